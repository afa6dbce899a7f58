// Path patterns and search: find the n-th node below a root by its tags.
#pragma once

#include <cstdint>

#include "node.h"

GedNode* ged_make_path(const char* text);
GedNode* ged_find(GedNode* root, GedNode* pattern, int16_t n);
GedNode* ged_find_path(GedNode* root, const char* text, int16_t n);
GedNode* ged_find_xref(GedNode* root, const char* text);
int16_t visit_match_xref(int16_t depth, GedNode* node, void* text, void* unused);
