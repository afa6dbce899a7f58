// Tree walks, prints and dumps: one iterative walker and its visitors.
//
// The walk visits a node before its children and children in sibling order,
// climbing back through parent links: no recursion, no stack, no allocation.
// Prints and dumps flush their stream after every node.
#pragma once

#include <cstdint>
#include <cstdio>

#include "node.h"

// Called for each node with its depth and the walk's two contexts; nonzero
// to go on, 0 to stop the walk at this node.
using GedVisitor = int16_t (*)(int16_t depth, GedNode* node, void* a, void* b);

// Walks node and its descendants (flag 0), or also every sibling that follows
// node with its descendants (flag not 0; never the siblings before it), node
// and its followers at `depth`, each level below one more (saturating at
// 32767). Returns the node at which the visitor returned 0, or null when the
// walk ran to its end, node is null or visitor is null (nothing visited).
// The visitor must not unlink nodes the walk has yet to reach.
GedNode* ged_walk(GedNode* node, int16_t depth, int16_t flag, GedVisitor visitor, void* a, void* b);

// Prints node and its descendants, one per line: depth x 2 blanks, the text
// and "\n" (a null text prints as an empty one). Returns null. Here and in
// the dumps a null stream writes nothing.
GedNode* ged_print_tree(GedNode* node, FILE* stream);
// stream: FILE*; width: int16_t* blanks per level (null: no indent).
int16_t visit_print_indented(int16_t depth, GedNode* node, void* stream, void* width);

// Dumps node and its descendants as "%d %s\n" lines, depth counted from 0 at
// node (a null text is written as an empty one). Returns null.
GedNode* ged_dump(GedNode* node, FILE* stream);
int16_t visit_print_line(int16_t depth, GedNode* node, void* stream, void* unused);

// As ged_dump, depth counted from `depth`, skipping nodes whose text is null.
GedNode* ged_dump_texts(GedNode* node, FILE* stream, int16_t depth);
int16_t visit_print_text_line(int16_t depth, GedNode* node, void* stream, void* unused);

// Writes node and its descendants into buffer as "%d %s\n" lines, each line
// overwriting the NUL that ended the one before. budget counts text
// characters only: a node is written while the budget left is greater than
// its text's length, which is then charged; the first node that does not fit
// uses the budget up, so no later node is written. Nodes without text are
// skipped. Returns the position of the NUL ending the last line written, or
// buffer (left as it was) when none was. The buffer must hold the budget's
// characters plus, per line, the depth's digits, a blank and a line feed, and
// one NUL; a text longer than 65534 characters never fits any budget. A null
// buffer writes nothing and gives null.
char* ged_dump_to_buffer(GedNode* node, char* buffer, uint16_t budget, int16_t depth);
// position: char** write position; budget: uint16_t* budget left.
int16_t visit_write_line(int16_t depth, GedNode* node, void* position, void* budget);

// The texts of the node's ancestors and its own, root first, joined by "-->",
// on standard output, with no line end. Nothing for a null node; a null text
// prints as an empty one. Works without recursion, however deep the node.
void ged_print_path(GedNode* node);
