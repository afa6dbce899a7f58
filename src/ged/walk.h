// Tree walks, prints and dumps: one iterative walker and its visitors.
#pragma once

#include <cstdint>
#include <cstdio>

#include "node.h"

using GedVisitor = int16_t (*)(int16_t depth, GedNode* node, void* a, void* b);

GedNode* ged_walk(GedNode* node, int16_t depth, int16_t flag, GedVisitor visitor, void* a, void* b);

GedNode* ged_print_tree(GedNode* node, FILE* stream);
int16_t visit_print_indented(int16_t depth, GedNode* node, void* stream, void* width);

GedNode* ged_dump(GedNode* node, FILE* stream);
int16_t visit_print_line(int16_t depth, GedNode* node, void* stream, void* unused);

GedNode* ged_dump_texts(GedNode* node, FILE* stream, int16_t depth);
int16_t visit_print_text_line(int16_t depth, GedNode* node, void* stream, void* unused);

char* ged_dump_to_buffer(GedNode* node, char* buffer, uint16_t budget, int16_t depth);
int16_t visit_write_line(int16_t depth, GedNode* node, void* position, void* budget);

// The texts of the node's ancestors and its own, root first, joined by "-->",
// on standard output, with no line end.
void ged_print_path(GedNode* node);
