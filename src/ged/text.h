// Text fields of a node: cross-reference, tag and value located in place,
// word comparison, and rewriting a node's text with one field replaced.
//
// A node's text is: optional white space, an optional cross-reference ("@",
// characters that are neither white space nor "@", "@"), optional white
// space, the tag (a word), optional white space, and the value (everything
// to the end, blanks included; possibly empty). The locators copy nothing and
// allocate nothing; they return positions inside the node's own text, running
// on to the end of that text. Words are compared exactly, case included.
#pragma once

#include <array>
#include <cstdint>

#include "node.h"

// Character classes
//
// White space wherever record texts are taken apart: blank, tab, line feed,
// vertical tab, form feed and carriage return (9 to 13 and 32). No byte from
// 128 up is white space.
enum GedCharClass : uint8_t {
    GED_SPACE = 1,  ///< one of the six white-space characters
};

inline constexpr std::array<uint8_t, 256> gedCharClass = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned char c : {'\t', '\n', '\v', '\f', '\r', ' '}) table[c] |= GED_SPACE;
    return table;
}();

inline bool ged_is_space(char c) { return (gedCharClass[static_cast<unsigned char>(c)] & GED_SPACE) != 0; }
// The first character at or after p that is not white space.
inline const char* ged_skip_space(const char* p) {
    while (ged_is_space(*p)) ++p;
    return p;
}

// Locators: null for a null node or a node with a null text.

// The "@" that opens the cross-reference; null when the text (after leading
// white space) does not start with "@" closed by another "@" before any white
// space or the end.
const char* ged_xref(GedNode* node);
// The first character of the tag: behind the cross-reference and the white
// space after it, or behind leading white space; the end of the text when
// nothing follows.
const char* ged_tag(GedNode* node);
// The first character of the value: the tag ends at the first byte that is
// not 33..127 (white space, a control character, the end, or a byte from 128
// up, which then starts the value), and the white space after it is skipped.
// An empty string (the text's NUL) when there is no value.
const char* ged_value(GedNode* node);

// Word comparison: 0 when the words at a and b (each up to white space or its
// end) are the same, 1 when they differ or either is null. Bytes from 128 up
// and control characters belong to the word.
int16_t tag_compare(const char* a, const char* b);
// tag_compare of the two nodes' tags; a null node or text counts as different.
int16_t ged_compare_tags(GedNode* a, GedNode* b);
// 1 when the two nodes have the same tag, 0 otherwise.
int16_t ged_tags_match(GedNode* a, GedNode* b);

// Rewriting
//
// Each builds a new text in one allocation from the current pool (making the
// default pool if there is none), sets the node's text and length to it, and
// returns it. The old text is not changed (other nodes may share it) and
// stays in the pool. Null, with the node unchanged, for a null node or string,
// no pool or no memory, and (all but ged_set_text) a null old text.

// A copy of newText; also gives a node without text one.
const char* ged_set_text(GedNode* node, const char* newText);
// Cross-reference (if any), a blank, newTag, then a blank and the old value
// when it is not empty. White space before the cross-reference is dropped; of
// wider white space between cross-reference and tag all but the last
// character stays.
const char* ged_set_tag(GedNode* node, const char* newTag);
// The head of the old text, a blank, newValue. With an old value the head is
// the text before it less the one white-space character the blank replaces;
// without one it is the whole old text, trailing white space included.
const char* ged_set_value(GedNode* node, const char* newValue);
// word, a blank, the old text from its tag on (the old cross-reference and
// the white space around it are dropped).
const char* ged_set_xref(GedNode* node, const char* word);

// Pruning
//
// Removes (detaches) from the tree under node every leaf whose value is
// empty or missing, over and over, so that a parent left as such a leaf goes
// too; with flag not 0 it does the same for each following sibling of node.
// Works without recursion and never touches a node outside those trees. A
// tree whose top ends as a leaf without value is detached too when it has a
// parent. The result is null for a null node, when node itself ends so, and
// when (with the flag) a following tree without parent ends so, which also
// ends the walk there; otherwise it is node.
GedNode* ged_prune(GedNode* node, int16_t flag);
