// Path patterns and search: find the n-th node below a root by its tags.
//
// A path is a text of tags separated by white space. Its pattern is a chain
// of GedNodes, one per word, each the only child of the one before; the top
// node's text is a copy of the whole path, each further node's a copy from
// its word to the end. A match for a pattern of m words is a node m levels
// below the root whose ancestors below the root carry the pattern's tags in
// order (tags compared exactly, each up to white space); matches are counted
// in document order. The root's own tag is never compared and nothing outside
// the root's subtree is searched.
#pragma once

#include <cstdint>

#include "node.h"

// The pattern for text, its nodes and texts taken from the current pool and
// kept there until it is reset or destroyed. Null for a null text or when the
// top node cannot be made; when a later node cannot be made the pattern ends
// before it. A text without a word gives one node with an empty tag, which
// matches only a child whose tag is empty.
GedNode* ged_make_path(const char* text);
// The n-th match (counted from 1; n below 1 counts as 1) below root, or null.
// A null pattern gives root when n is below 2, else null. pattern counts as
// the top of its chain even when it has a parent. Iterative; it allocates
// nothing.
GedNode* ged_find(GedNode* root, GedNode* pattern, int16_t n);
// ged_find(root, ged_make_path(text), n): every call takes a new pattern
// (one copy of the text and one node per word) from the current pool. A null
// text gives root when n is below 2; a text whose pattern cannot be made for
// want of memory gives null (never the root, which the path does not name).
GedNode* ged_find_path(GedNode* root, const char* text, int16_t n);
// The first node, walking root, its subtree and then each following sibling
// of root with its subtree, whose cross-reference is the word text (with its
// two "@"); null for a null root or text or when there is none.
GedNode* ged_find_xref(GedNode* root, const char* text);
// ged_find_xref's visitor: 0 (stop) when the node's cross-reference is the
// word at text (a const char*), else 1.
int16_t visit_match_xref(int16_t depth, GedNode* node, void* text, void* unused);
