// GedNode: one line of a record, linked into a tree by pointers.
//
// The level of a line is not stored; it is the node's depth. Nodes are taken
// from the current pool and never freed one by one.
#pragma once

#include <cstdint>

struct GedNode {
    const char* text;  ///< the line without its level number; not owned, may be shared
    GedNode* parent;   ///< the node one level up; null for a top-level node
    GedNode* child;    ///< first node one level down; null for a leaf
    GedNode* sibling;  ///< next node under the same parent; null for the last
    uint16_t length;   ///< length of text without its NUL (saturates at 65535)
};

// Creation
GedNode* ged_new_node(const char* text, GedNode* child, GedNode* sibling);
GedNode* ged_new_node_copy(const char* text, GedNode* child, GedNode* sibling);

// Accessors; each returns null for a null argument
const char* ged_text(GedNode* node);
GedNode* ged_parent(GedNode* node);
GedNode* ged_child(GedNode* node);
GedNode* ged_sibling(GedNode* node);
GedNode* ged_last_sibling(GedNode* node);

// Neighbours
GedNode* ged_prev_sibling(GedNode* node);
GedNode* ged_next_node(GedNode* node);
GedNode* ged_prev_node(GedNode* node);

// Edits
GedNode* ged_add_child(GedNode* parent, GedNode* node, int16_t count);
GedNode* ged_add_sibling(GedNode* node, GedNode* newNode, int16_t count);
GedNode* ged_detach(GedNode* node);
void ged_remove_node(GedNode* node);
void ged_merge_into_parent(GedNode* node);
