// Text fields of a node: cross-reference, tag and value located in place,
// word comparison, and rewriting a node's text with one field replaced.
#pragma once

#include <cstdint>

#include "node.h"

const char* ged_xref(GedNode* node);
const char* ged_tag(GedNode* node);
const char* ged_value(GedNode* node);

int16_t tag_compare(const char* a, const char* b);
int16_t ged_compare_tags(GedNode* a, GedNode* b);
int16_t ged_tags_match(GedNode* a, GedNode* b);

const char* ged_set_text(GedNode* node, const char* newText);
const char* ged_set_tag(GedNode* node, const char* newTag);
const char* ged_set_value(GedNode* node, const char* newValue);
const char* ged_set_xref(GedNode* node, const char* word);

GedNode* ged_prune(GedNode* node, int16_t flag);
