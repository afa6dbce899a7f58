// GedNode: one line of a record, linked into a tree by pointers.
//
// The level of a line is not stored; it is the node's depth. Nodes are taken
// from the current pool and never freed one by one: a node lives until the
// pool that was current at its creation is reset or destroyed. No operation
// here allocates except creation, and none prints.
//
// Invariants the operations keep and rely on: the children of a node form
// one chain (child, then sibling links), each with that node as parent; a
// node whose parent is set is found in its parent's chain; top-level nodes
// have a null parent and may stand side by side in one sibling chain.
#pragma once

#include <cstdint>

struct GedNode {
    const char* text;  ///< the line without its level number; NUL-terminated, not owned, may be shared
    GedNode* parent;   ///< the node one level up; null for a top-level node
    GedNode* child;    ///< first node one level down; null for a leaf
    GedNode* sibling;  ///< next node under the same parent; null for the last
    uint16_t length;   ///< strlen(text) whenever the library sets text; a longer text saturates at 65535
};

// Creation
//
// Both take the node from the current pool's alloc entry (making the default
// pool if there is none), asking the pool's nodeSize, never less than a
// GedNode. A null text gives a node without text (length 0; nothing is
// copied). The chain starting at child gets the new node as parent; sibling
// and the nodes after it keep theirs; the new node's parent is null. Null,
// with nothing changed, when no memory is to be had.

// The length stored for text: its strlen, saturating at 65535; 0 for null.
uint16_t ged_text_length(const char* text);
// A node over text itself (not copied).
GedNode* ged_new_node(const char* text, GedNode* child, GedNode* sibling);
// A node over a copy of text in the current pool. If the node cannot be made
// after the copy was, the copy stays in the pool, unreferenced.
GedNode* ged_new_node_copy(const char* text, GedNode* child, GedNode* sibling);

// Accessors; each returns null for a null argument
const char* ged_text(GedNode* node);
GedNode* ged_parent(GedNode* node);
GedNode* ged_child(GedNode* node);
GedNode* ged_sibling(GedNode* node);
// The last node of the sibling chain starting at node (node itself when it
// has no next sibling).
GedNode* ged_last_sibling(GedNode* node);

// Neighbours; each returns null for a null argument. None needs a stack.

// The node before node in its parent's chain; null for a first child and for
// every top-level node (top-level chains have no parent to search).
GedNode* ged_prev_sibling(GedNode* node);
// Pre-order successor. The climb stops at no root of its own: from the last
// node of a top-level tree it gives the next top-level node, if any.
GedNode* ged_next_node(GedNode* node);
// Pre-order predecessor within node's tree: the last descendant of the
// previous sibling, or the parent (null for a top-level node).
GedNode* ged_prev_node(GedNode* node);

// Edits: they only relink pointers; count is as for ged_add_sibling and every
// caller in the program passes -1 (last).

// Links node under parent and returns it; null (nothing linked) for a null
// parent. A childless parent gets node as its only child (node's own sibling
// link is cut; null node: parent stays childless, null returned). Otherwise
// node goes after child count+1, or last when there are fewer children
// (count -1: last); never before the first child.
GedNode* ged_add_child(GedNode* parent, GedNode* node, int16_t count);
// Links newNode after the node reached by moving at most count sibling links
// from node (negative: no limit, so the last sibling); newNode takes that
// node's parent and its former next sibling, keeps its own children, and
// loses its own former sibling link. Returns newNode. A null node links
// nothing and returns newNode; a null newNode changes nothing and returns null.
GedNode* ged_add_sibling(GedNode* node, GedNode* newNode, int16_t count);
// Unlinks node with its subtree from its parent's chain; node becomes the
// root of a tree of its own (null parent and sibling). Returns the topmost
// ancestor of its former tree; null, with nothing changed, for a null node, a
// node without parent, or a parent without children.
GedNode* ged_detach(GedNode* node);
// Takes one node out, its children taking its place in order. With children,
// node's own record takes over its first child (text, length, children); the
// later children follow it as siblings, the last of them leading on to node's
// former sibling; the first child's record is left out of the tree. Without
// children, node is unlinked from its parent's chain and all its fields are
// cleared (a top-level node is only cleared: a node before it in a top-level
// chain still leads to it). A null node: nothing happens.
void ged_remove_node(GedNode* node);
// The parent takes node's text (shared) and length, and node's children
// become the parent's first children, followed by the parent's other
// children; node itself is unlinked (its fields are left as they were). A
// childless node is simply unlinked, its siblings staying with the parent.
// Nothing happens for a null node, a node without parent, or a parent
// without children.
void ged_merge_into_parent(GedNode* node);
