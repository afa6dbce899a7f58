// Tree copy without recursion: two cursors, one in the source and one in
// the copy, move in step; each new copy is linked where the copy cursor is
// the last child or the last sibling, so linking takes constant time.
#include "copy.h"

GedNode* ged_copy_tree(GedNode* root, GedNodeMaker makeNode) {
    if (root == nullptr || makeNode == nullptr) return nullptr;
    GedNode* top = makeNode(root->text, nullptr, nullptr);
    if (top == nullptr) return nullptr;
    GedNode* source = root;
    GedNode* copy = top;
    for (;;) {
        while (source->child != nullptr) {
            source = source->child;
            GedNode* made = makeNode(source->text, nullptr, nullptr);
            if (made == nullptr) return nullptr;
            copy = ged_add_child(copy, made, -1);
        }
        while (source->sibling == nullptr && source != root) {
            source = source->parent;
            copy = copy->parent;
        }
        if (source == root) return top;
        source = source->sibling;
        GedNode* made = makeNode(source->text, nullptr, nullptr);
        if (made == nullptr) return nullptr;
        copy = ged_add_sibling(copy, made, -1);
    }
}

GedNode* ged_copy_tree_shared(GedNode* root) { return ged_copy_tree(root, ged_new_node); }

GedNode* ged_copy_tree_dup(GedNode* root) { return ged_copy_tree(root, ged_new_node_copy); }
