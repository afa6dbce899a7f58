// GedNode creation in pool memory, neighbours and edits. Edits only relink
// pointers; nothing here frees memory.
#include "node.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "pool.h"

// Creation

uint16_t ged_text_length(const char* text) {
    // strlen must not be given null, so a missing text counts as length 0.
    if (text == nullptr) return 0;
    std::size_t length = std::strlen(text);
    // A text of 70000 characters is stored as 65535; the cast alone would wrap it to 4464.
    return length > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(length);
}

// Sets the parent link from chain to the end of its siblings; parent may be null, which makes them
// top-level nodes.
static void adopt_chain(GedNode* parent, GedNode* chain) {
    for (GedNode* node = chain; node != nullptr; node = node->sibling) node->parent = parent;
}

GedNode* ged_new_node(const char* text, GedNode* child, GedNode* sibling) {
    Pool* pool = current_pool();
    if (pool == nullptr) return nullptr;
    // A pool made with a nodeSize too small for a GedNode must not make the
    // node overrun its piece.
    uint32_t size = pool->nodeSize < sizeof(GedNode) ? sizeof(GedNode) : pool->nodeSize;
    void* memory = pool->alloc(size);
    if (memory == nullptr) return nullptr;
    // Pool memory is not cleared and this form of new sets no field, so all five must be assigned
    // below.
    GedNode* node = new (memory) GedNode;
    node->text = text;
    node->length = ged_text_length(text);
    node->child = child;
    node->sibling = sibling;
    adopt_chain(node, child);
    node->parent = nullptr;
    return node;
}

GedNode* ged_new_node_copy(const char* text, GedNode* child, GedNode* sibling) {
    Pool* pool = current_pool();
    if (pool == nullptr) return nullptr;
    if (text == nullptr) return ged_new_node(nullptr, child, sibling);
    std::size_t length = std::strlen(text);
    // The size passed on is 32 bits wide: a length of 4294967295 plus 1 would wrap to a request of
    // 0 bytes.
    if (length >= UINT32_MAX) return nullptr;
    char* copy = static_cast<char*>(pool->alloc(static_cast<uint32_t>(length + 1)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length + 1);
    return ged_new_node(copy, child, sibling);
}

// Accessors

const char* ged_text(GedNode* node) { return node ? node->text : nullptr; }
GedNode* ged_parent(GedNode* node) { return node ? node->parent : nullptr; }
GedNode* ged_child(GedNode* node) { return node ? node->child : nullptr; }
GedNode* ged_sibling(GedNode* node) { return node ? node->sibling : nullptr; }

GedNode* ged_last_sibling(GedNode* node) {
    if (node == nullptr) return nullptr;
    while (node->sibling != nullptr) node = node->sibling;
    return node;
}

// Neighbours

GedNode* ged_prev_sibling(GedNode* node) {
    if (node == nullptr || node->parent == nullptr) return nullptr;
    GedNode* prev = node->parent->child;
    if (prev == node) return nullptr;
    // Stops at the chain's end too, should node be missing from it.
    while (prev != nullptr && prev->sibling != node) prev = prev->sibling;
    return prev;
}

GedNode* ged_next_node(GedNode* node) {
    if (node == nullptr) return nullptr;
    // With A holding B and C, and D after A, repeated calls from A give B, C, D: down first, then
    // across, then up until a sibling turns up.
    if (node->child != nullptr) return node->child;
    while (node != nullptr && node->sibling == nullptr) node = node->parent;
    return node ? node->sibling : nullptr;
}

GedNode* ged_prev_node(GedNode* node) {
    if (node == nullptr) return nullptr;
    GedNode* prev = ged_prev_sibling(node);
    if (prev == nullptr) return node->parent;
    while (prev->child != nullptr) prev = ged_last_sibling(prev->child);
    return prev;
}

// Edits

GedNode* ged_add_child(GedNode* parent, GedNode* node, int16_t count) {
    if (parent == nullptr) return nullptr;
    // The count starts at the first child, so count 0 puts node second.
    if (parent->child != nullptr) return ged_add_sibling(parent->child, node, count);
    parent->child = node;
    if (node != nullptr) {
        node->parent = parent;
        node->sibling = nullptr;
    }
    return node;
}

GedNode* ged_add_sibling(GedNode* node, GedNode* newNode, int16_t count) {
    if (node == nullptr) return newNode;
    if (count < 0) node = ged_last_sibling(node);  // no limit
    // A negative count skips this loop. In the chain A, B, C, starting at A with count 1, newNode
    // lands between B and C.
    for (int16_t moves = count; moves > 0 && node->sibling != nullptr; --moves) node = node->sibling;
    if (newNode == nullptr) return nullptr;
    // Must be read before node->sibling is overwritten, or newNode would become its own sibling.
    newNode->sibling = node->sibling;
    newNode->parent = node->parent;
    node->sibling = newNode;
    return newNode;
}

// Takes node out of its parent's chain; its own links are left alone.
static void unlink_from_chain(GedNode* node) {
    GedNode* parent = node->parent;
    if (parent == nullptr) return;
    // A first child has no previous sibling to relink, so the parent's own link has to move on.
    if (parent->child == node) {
        parent->child = node->sibling;
        return;
    }
    GedNode* prev = ged_prev_sibling(node);
    if (prev != nullptr) prev->sibling = node->sibling;
}

GedNode* ged_detach(GedNode* node) {
    if (node == nullptr || node->parent == nullptr || node->parent->child == nullptr) return nullptr;
    // Unlinking reads node's parent and sibling, so both are cleared only afterwards.
    unlink_from_chain(node);
    GedNode* top = node->parent;
    while (top->parent != nullptr) top = top->parent;
    node->parent = nullptr;
    node->sibling = nullptr;
    return top;
}

void ged_remove_node(GedNode* node) {
    if (node == nullptr) return;
    GedNode* first = node->child;
    if (first == nullptr) {
        unlink_from_chain(node);
        *node = GedNode{nullptr, nullptr, nullptr, nullptr, 0};
        return;
    }
    // Reusing node's record keeps the links that lead to it valid, so no previous sibling has to
    // be found, even at top level.
    node->text = first->text;
    node->length = first->length;
    node->child = first->child;
    adopt_chain(node, first->child);
    GedNode* later = first->sibling;
    if (later != nullptr) {
        adopt_chain(node->parent, later);
        // The tail must take node's old sibling before that link is replaced. If N has children A,
        // B, C and sibling S, the chain becomes N (now with A's text), B, C, S.
        ged_last_sibling(later)->sibling = node->sibling;
        node->sibling = later;
    }
}

void ged_merge_into_parent(GedNode* node) {
    if (node == nullptr || node->parent == nullptr || node->parent->child == nullptr) return;
    GedNode* parent = node->parent;
    parent->text = node->text;
    parent->length = node->length;
    if (node->child != nullptr) {
        adopt_chain(parent, node->child);
        // With parent's children X, N, Y and N's children a, b, the chain becomes a, b, X, N, Y,
        // and unlinking N leaves a, b, X, Y.
        ged_last_sibling(node->child)->sibling = parent->child;
        parent->child = node->child;
    }
    unlink_from_chain(node);
}
