// Helpers shared by the record library's tests: a pool made current for the
// length of a test, trees built from (depth, text) lines with plain links,
// and a rendering of a tree that shows every link the library may get wrong.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ged/ged.h"

// A pool of its own, current for the scope; destroyed at its end.
struct ScopedPool {
    Pool* pool;
    explicit ScopedPool(uint16_t blockSize = 1000, uint16_t nodeSize = sizeof(GedNode))
        : pool(pool_create(blockSize, nodeSize)) {
        set_current_pool(pool);
    }
    ~ScopedPool() {
        set_current_pool(pool);
        pool_destroy();
        set_current_pool(nullptr);
    }
    ScopedPool(const ScopedPool&) = delete;
    ScopedPool& operator=(const ScopedPool&) = delete;
};

// Makes the current pool's alloc entry give out after `allocs` more
// requests, as a pool without memory would; the entry is put back at the
// end of the scope.
struct AllocLimit {
    static inline int left = 0;
    static void* limited(uint32_t size) { return left-- > 0 ? pool_alloc(size) : nullptr; }
    explicit AllocLimit(int allocs) {
        left = allocs;
        current_pool()->alloc = limited;
    }
    ~AllocLimit() { current_pool()->alloc = pool_alloc; }
    AllocLimit(const AllocLimit&) = delete;
    AllocLimit& operator=(const AllocLimit&) = delete;
};

// A plain node from the current pool, linked by hand (so that building a
// fixture does not depend on the edits under test).
inline GedNode* plain_node(const char* text) {
    auto* node = static_cast<GedNode*>(current_pool()->alloc(sizeof(GedNode)));
    *node = GedNode{text, nullptr, nullptr, nullptr, static_cast<uint16_t>(std::char_traits<char>::length(text))};
    return node;
}

// Builds from lines in document order; depth 0 lines form a top-level chain.
// Returns the first top-level node; `all` (optional) receives every node.
inline GedNode* build(std::initializer_list<std::pair<int, const char*>> lines,
                      std::vector<GedNode*>* all = nullptr) {
    std::vector<GedNode*> last;  // last node made at each depth
    GedNode* first = nullptr;
    for (const auto& [depth, text] : lines) {
        GedNode* node = plain_node(text);
        if (all) all->push_back(node);
        last.resize(static_cast<std::size_t>(depth));
        if (depth > 0) {
            GedNode* parent = last[static_cast<std::size_t>(depth) - 1];
            node->parent = parent;
            if (parent->child == nullptr) parent->child = node;
            else ged_last_sibling(parent->child)->sibling = node;
        } else if (first == nullptr) {
            first = node;
        } else {
            ged_last_sibling(first)->sibling = node;
        }
        last.push_back(node);
    }
    return first;
}

// One line per node in document order, "depth text", the node and, when
// `siblings`, the nodes after it. A node whose parent link does not point to
// the node above it is marked " !parent"; a length that differs from its
// text's is shown as " !length=N".
inline void render_into(std::string& out, GedNode* node, int depth, GedNode* parent, bool siblings) {
    for (; node != nullptr; node = siblings ? node->sibling : nullptr) {
        out += std::to_string(depth) + " " + (node->text ? node->text : "(null)");
        if (node->parent != parent) out += " !parent";
        if (node->text && node->length != std::char_traits<char>::length(node->text))
            out += " !length=" + std::to_string(node->length);
        out += "\n";
        render_into(out, node->child, depth + 1, node, true);
    }
}

inline std::string render(GedNode* node, bool siblings = false) {
    std::string out;
    render_into(out, node, 0, node ? node->parent : nullptr, siblings);
    return out;
}

// Everything a function writes to a FILE*, read back as a string.
template <typename F>
std::string captured(F write) {
    std::FILE* stream = std::tmpfile();
    write(stream);
    std::fflush(stream);
    std::string text;
    std::rewind(stream);
    for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
    std::fclose(stream);
    return text;
}
