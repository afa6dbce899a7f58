// Tree copy: a node and its descendants, sharing or duplicating their texts.
#pragma once

#include "node.h"

// A node constructor with the signature of ged_new_node.
using GedNodeMaker = GedNode* (*)(const char* text, GedNode* child, GedNode* sibling);

GedNode* ged_copy_tree(GedNode* root, GedNodeMaker makeNode);
GedNode* ged_copy_tree_shared(GedNode* root);
GedNode* ged_copy_tree_dup(GedNode* root);
