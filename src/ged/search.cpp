// Path patterns, the n-th match search, and the cross-reference search.
#include "search.h"

#include "text.h"
#include "walk.h"

// Patterns

static const char* skip_word(const char* p) {
    while (*p != '\0' && !ged_is_space(*p)) ++p;
    return p;
}

GedNode* ged_make_path(const char* text) {
    if (text == nullptr) return nullptr;
    GedNode* top = ged_new_node_copy(text, nullptr, nullptr);
    if (top == nullptr) return nullptr;
    GedNode* last = top;
    const char* word = skip_word(ged_skip_space(text));
    for (word = ged_skip_space(word); *word != '\0'; word = ged_skip_space(skip_word(word))) {
        GedNode* node = ged_new_node_copy(word, nullptr, nullptr);
        if (node == nullptr) break;
        last = ged_add_child(last, node, -1);
    }
    return top;
}

// Search
//
// One pass in document order with three cursors: the tree node under test,
// the pattern node it is tested against, and the node whose children are
// being scanned. Going down in the tree goes down in the pattern; climbing
// back climbs both, so no stack is needed. The pattern node given counts as
// the top even when it has a parent, so the climb ends at the root's level
// and never reaches the records beside the root.

// The pattern node one level up, null above the top.
static GedNode* pattern_up(GedNode* pattern, GedNode* top) {
    return pattern == top ? nullptr : pattern->parent;
}

GedNode* ged_find(GedNode* root, GedNode* pattern, int16_t n) {
    if (pattern == nullptr) return n < 2 ? root : nullptr;
    GedNode* tree = ged_child(root);
    if (tree == nullptr) return nullptr;
    GedNode* const top = pattern;
    GedNode* scanned = root;
    int32_t left = n < 1 ? 1 : n;
    for (;;) {
        while (tree != nullptr && !ged_tags_match(tree, pattern)) tree = tree->sibling;
        if (tree != nullptr && pattern->child != nullptr) {
            pattern = pattern->child;
            scanned = tree;
            tree = tree->child;
            continue;
        }
        if (tree != nullptr) {
            if (--left <= 0) return tree;
        } else {
            tree = scanned;
            pattern = pattern_up(pattern, top);
        }
        // tree stays non-null while the parent links are intact; the tests
        // of it only guard against a tree whose links are not.
        while (tree != nullptr && tree->sibling == nullptr && pattern != nullptr) {
            tree = tree->parent;
            pattern = pattern_up(pattern, top);
        }
        if (pattern == nullptr || tree == nullptr) return nullptr;
        tree = tree->sibling;
        scanned = tree->parent;
    }
}

GedNode* ged_find_path(GedNode* root, const char* text, int16_t n) {
    GedNode* pattern = ged_make_path(text);
    // A path that could not be made finds nothing; only a null path stands
    // for the root itself.
    if (text != nullptr && pattern == nullptr) return nullptr;
    return ged_find(root, pattern, n);
}

// Cross-references

GedNode* ged_find_xref(GedNode* root, const char* text) {
    if (root == nullptr || text == nullptr) return nullptr;
    return ged_walk(root, 0, 1, visit_match_xref, const_cast<char*>(text), nullptr);
}

int16_t visit_match_xref(int16_t, GedNode* node, void* text, void*) {
    return tag_compare(ged_xref(node), static_cast<const char*>(text)) == 0 ? 0 : 1;
}
