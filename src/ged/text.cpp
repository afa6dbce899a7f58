// Text fields located in place, word comparison, text rewriting and pruning.
#include "text.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "pool.h"

// Locators

const char* ged_xref(GedNode* node) {
    if (node == nullptr || node->text == nullptr) return nullptr;
    const char* open = ged_skip_space(node->text);
    if (*open != '@') return nullptr;
    const char* p = open + 1;
    while (*p != '\0' && *p != '@' && !ged_is_space(*p)) ++p;
    return *p == '@' ? open : nullptr;
}

const char* ged_tag(GedNode* node) {
    if (node == nullptr || node->text == nullptr) return nullptr;
    const char* xref = ged_xref(node);
    if (xref == nullptr) return ged_skip_space(node->text);
    return ged_skip_space(std::strchr(xref + 1, '@') + 1);
}

// A tag runs over the printable ASCII characters 33..127.
static const char* tag_end(const char* tag) {
    while (static_cast<signed char>(*tag) > 32) ++tag;
    return tag;
}

const char* ged_value(GedNode* node) {
    const char* tag = ged_tag(node);
    return tag ? ged_skip_space(tag_end(tag)) : nullptr;
}

// Word comparison

static bool word_ended(char c) { return c == '\0' || ged_is_space(c); }

int16_t tag_compare(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return 1;
    while (*a == *b && !word_ended(*a)) {
        ++a;
        ++b;
    }
    return (*a == *b || (word_ended(*a) && word_ended(*b))) ? 0 : 1;
}

int16_t ged_compare_tags(GedNode* a, GedNode* b) { return tag_compare(ged_tag(a), ged_tag(b)); }

int16_t ged_tags_match(GedNode* a, GedNode* b) { return ged_compare_tags(a, b) == 0 ? 1 : 0; }

// Rewriting
//
// A new text is assembled from kept pieces of the old one and the caller's
// string; the node takes it only once it is complete, so a failed request
// leaves the node as it was.

namespace {

struct Piece {
    const char* start;
    std::size_t length;
};

Piece span(const char* start, const char* end) { return {start, static_cast<std::size_t>(end - start)}; }
Piece whole(const char* text) { return {text, std::strlen(text)}; }

// [start, end) less its last character when that is white space: the room
// the new blank takes.
Piece before_blank(const char* start, const char* end) {
    if (end > start && ged_is_space(end[-1])) --end;
    return span(start, end);
}

}  // namespace

// Takes `size` bytes from the current pool and joins the pieces into them,
// a blank between each two (also next to an empty piece); null without
// memory or for a size beyond 32 bits.
static char* join(std::size_t size, std::initializer_list<Piece> pieces) {
    Pool* pool = current_pool();
    if (pool == nullptr || size > UINT32_MAX) return nullptr;
    char* text = static_cast<char*>(pool->alloc(static_cast<uint32_t>(size)));
    if (text == nullptr) return nullptr;
    char* out = text;
    bool first = true;
    for (const Piece& piece : pieces) {
        if (!first) *out++ = ' ';
        first = false;
        std::memcpy(out, piece.start, piece.length);
        out += piece.length;
    }
    *out = '\0';
    return text;
}

static const char* take_text(GedNode* node, const char* text) {
    if (text == nullptr) return nullptr;
    node->text = text;
    node->length = ged_text_length(text);
    return text;
}

const char* ged_set_text(GedNode* node, const char* newText) {
    if (node == nullptr || newText == nullptr) return nullptr;
    Piece text = whole(newText);
    return take_text(node, join(text.length + 1, {text}));
}

const char* ged_set_tag(GedNode* node, const char* newTag) {
    if (node == nullptr || newTag == nullptr || node->text == nullptr) return nullptr;
    const char* xref = ged_xref(node);
    const char* tag = ged_tag(node);
    Piece value = whole(ged_value(node));
    Piece xrefPart = xref ? before_blank(xref, tag) : Piece{xref, 0};
    Piece name = whole(newTag);
    std::size_t size = xrefPart.length + value.length + name.length + 3;
    char* text = xref ? (value.length ? join(size, {xrefPart, name, value}) : join(size, {xrefPart, name}))
                      : (value.length ? join(size, {name, value}) : join(size, {name}));
    return take_text(node, text);
}

const char* ged_set_value(GedNode* node, const char* newValue) {
    if (node == nullptr || newValue == nullptr || node->text == nullptr) return nullptr;
    const char* value = ged_value(node);
    Piece head = *value != '\0' ? before_blank(node->text, value) : whole(node->text);
    Piece added = whole(newValue);
    return take_text(node, join(added.length + head.length + 2, {head, added}));
}

const char* ged_set_xref(GedNode* node, const char* word) {
    if (node == nullptr || word == nullptr || node->text == nullptr) return nullptr;
    Piece rest = whole(ged_tag(node));
    Piece xref = whole(word);
    return take_text(node, join(rest.length + xref.length + 2, {xref, rest}));
}

// Pruning
//
// A post-order walk over parent links: a node is judged once all its
// children have been, so a parent whose children all went is judged as the
// leaf it has become.

static bool value_empty(GedNode* node) {
    const char* value = ged_value(node);
    return value == nullptr || *value == '\0';
}

static GedNode* first_leaf(GedNode* node) {
    while (node->child != nullptr) node = node->child;
    return node;
}

// Prunes the tree under top; false when top itself is left as a leaf
// without value (then detached if it has a parent).
static bool prune_tree(GedNode* top) {
    GedNode* node = first_leaf(top);
    for (;;) {
        bool empty = node->child == nullptr && value_empty(node);
        if (node == top) {
            if (empty) ged_detach(top);
            return !empty;
        }
        GedNode* next = node->sibling;
        GedNode* parent = node->parent;
        if (empty) ged_detach(node);
        node = next ? first_leaf(next) : parent;
    }
}

// A tree that ends as a leaf without value is detached when it has a parent
// and the walk goes on; without a parent it cannot go, and the walk stops
// there with null. node's own tree ending so gives null either way.
GedNode* ged_prune(GedNode* node, int16_t flag) {
    if (node == nullptr) return nullptr;
    GedNode* result = node;
    for (GedNode* top = node; top != nullptr;) {
        // Both taken before top may be detached.
        GedNode* next = flag ? top->sibling : nullptr;
        bool detachable = top->parent != nullptr;
        if (!prune_tree(top)) {
            if (!detachable) return nullptr;
            if (top == node) result = nullptr;
        }
        top = next;
    }
    return result;
}
