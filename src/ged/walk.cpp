// The walker, its visitors, and the path print of the fatal stop.
#include "walk.h"

#include <cstddef>

// The walk

static int16_t saturated_depth(int32_t depth) {
    if (depth > INT16_MAX) return INT16_MAX;
    if (depth < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(depth);
}

GedNode* ged_walk(GedNode* node, int16_t depth, int16_t flag, GedVisitor visitor, void* a, void* b) {
    if (visitor == nullptr) return nullptr;
    // Levels below the first node are counted here, so that a tree deeper
    // than 16 bits can hold still climbs back to where it started.
    int32_t below = 0;
    while (node != nullptr) {
        if (visitor(saturated_depth(int32_t{depth} + below), node, a, b) == 0) return node;
        if (node->child != nullptr) {
            node = node->child;
            ++below;
            continue;
        }
        while (node->sibling == nullptr && below > 0) {
            node = node->parent;
            --below;
        }
        if (below == 0 && flag == 0) return nullptr;
        node = node->sibling;
    }
    return nullptr;
}

// Prints

static const char* shown_text(const GedNode* node) { return node->text ? node->text : ""; }

GedNode* ged_print_tree(GedNode* node, FILE* stream) {
    int16_t indentWidth = 2;
    ged_walk(node, 0, 0, visit_print_indented, stream, &indentWidth);
    return nullptr;
}

int16_t visit_print_indented(int16_t depth, GedNode* node, void* stream, void* width) {
    auto* out = static_cast<FILE*>(stream);
    if (out == nullptr) return 1;
    int32_t blanks = width ? int32_t{depth} * *static_cast<int16_t*>(width) : 0;
    for (int32_t i = 0; i < blanks; ++i) std::fputs(" ", out);
    std::fprintf(out, "%s\n", shown_text(node));
    std::fflush(out);
    return 1;
}

// Dumps to a stream

GedNode* ged_dump(GedNode* node, FILE* stream) {
    return ged_walk(node, 0, 0, visit_print_line, stream, nullptr);
}

int16_t visit_print_line(int16_t depth, GedNode* node, void* stream, void*) {
    auto* out = static_cast<FILE*>(stream);
    if (out == nullptr) return 1;
    std::fprintf(out, "%d %s\n", depth, shown_text(node));
    std::fflush(out);
    return 1;
}

GedNode* ged_dump_texts(GedNode* node, FILE* stream, int16_t depth) {
    return ged_walk(node, depth, 0, visit_print_text_line, stream, nullptr);
}

int16_t visit_print_text_line(int16_t depth, GedNode* node, void* stream, void*) {
    auto* out = static_cast<FILE*>(stream);
    if (out == nullptr) return 1;
    if (node->text != nullptr) std::fprintf(out, "%d %s\n", depth, node->text);
    std::fflush(out);
    return 1;
}

// Dump into a buffer

// strlen, but looking at no more than limit characters.
static std::size_t bounded_length(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return length;
}

char* ged_dump_to_buffer(GedNode* node, char* buffer, uint16_t budget, int16_t depth) {
    if (buffer == nullptr) return nullptr;
    char* position = buffer;
    ged_walk(node, depth, 0, visit_write_line, &position, &budget);
    return position;
}

int16_t visit_write_line(int16_t depth, GedNode* node, void* position, void* budget) {
    if (node->text == nullptr) return 1;
    auto* left = static_cast<uint16_t*>(budget);
    // Charged with the stored length, but never less than what would really
    // be written: a text set behind the library's back cannot overrun.
    std::size_t length = bounded_length(node->text, *left);
    if (length < node->length) length = node->length;
    if (*left <= length) {
        *left = 0;
        return 1;
    }
    *left = static_cast<uint16_t>(*left - length);
    auto* at = static_cast<char**>(position);
    *at += std::sprintf(*at, "%d %s\n", depth, node->text);
    return 1;
}

// Path print
//
// The path is printed root first without recursion or memory: the parent
// links from the node up are reversed into a chain from the root down, and
// put back as the chain is printed.

void ged_print_path(GedNode* node) {
    GedNode* below = nullptr;
    while (node != nullptr) {
        GedNode* up = node->parent;
        node->parent = below;
        below = node;
        node = up;
    }
    GedNode* above = nullptr;
    for (GedNode* level = below; level != nullptr;) {
        if (above != nullptr) std::fputs("-->", stdout);
        std::fputs(shown_text(level), stdout);
        GedNode* down = level->parent;
        level->parent = above;
        above = level;
        level = down;
    }
}
