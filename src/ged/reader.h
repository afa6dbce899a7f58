// Record reader: one record from a stream into a caller's buffer, then a
// GedNode tree split in place over that buffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "node.h"

// Read statuses
inline constexpr int16_t GED_READ_SHORT = 0;   ///< last line had at most one character, or nothing left
inline constexpr int16_t GED_READ_BUDGET = 1;  ///< budget used up; the record is incomplete
inline constexpr int16_t GED_READ_MORE = 2;    ///< last line ended at a line break; more may follow
inline constexpr int16_t GED_READ_END = 3;     ///< last line ended at the end of the stream

GedNode* ged_read_record(FILE* stream, char* buffer, int32_t budget, int16_t* status);
char* ged_read_lines(FILE* stream, char** cursor, int32_t* budget, int16_t* status);
int16_t ged_read_level(FILE* stream, char** cursor, int32_t* budget, int16_t limit);
void ged_read_line_rest(FILE* stream, char** cursor, int32_t* budget, int16_t* status);
GedNode* ged_build_tree(char** cursor);
char* ged_split_line(char** cursor);
int16_t ged_parse_level(char** cursor);
