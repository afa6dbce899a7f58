// Tree copy: a node and its descendants, sharing or duplicating their texts.
//
// The copy has the shape, order and texts of the source: the copy of the
// root has no parent and no sibling (the root's siblings are never copied),
// every other copy has the copy of its source's parent as parent, and each
// length is measured anew by the constructor. The walk follows parent links
// of both trees: no recursion, no stack. The source is never changed.
#pragma once

#include "node.h"

// A node constructor with the signature of ged_new_node.
using GedNodeMaker = GedNode* (*)(const char* text, GedNode* child, GedNode* sibling);

// The copy of root made with makeNode (always called with a null child and
// sibling), or null for a null root or makeNode. When makeNode gives null the
// result is null at once; the copies made so far stay in the pool, linked to
// each other but to nothing the caller holds.
GedNode* ged_copy_tree(GedNode* root, GedNodeMaker makeNode);
// With ged_new_node: each copy points to its source's text.
GedNode* ged_copy_tree_shared(GedNode* root);
// With ged_new_node_copy: each copy has a copy of its text in the current pool.
GedNode* ged_copy_tree_dup(GedNode* root);
