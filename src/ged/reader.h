// Record reader: one record from a stream into a caller's buffer, then a
// GedNode tree split in place over that buffer.
//
// Line format. Before each level number every character that is not a digit
// is passed over (blank lines, indentation, the LF of CR LF, lines that do not
// begin with a digit). A level number is a run of digits; blanks and tabs
// after it do not belong to the text; the text runs to a CR or LF that is not
// directly followed by "+". A break followed by "+" continues the line: both
// stay in the text. A record is its first line and every following line with
// a deeper level; the first line of the same or a shallower level is left on
// the stream for the next call. A line more than one level deeper than the
// last line kept is dropped without notice. Levels count from the record's
// first line, which may have any level.
//
// What a caller may rely on:
// - The stream must be readable and used by this thread only (characters
//   are read with getc_unlocked). Stepping back over the next record's level
//   number pushes its characters back with ungetc, falling back to a relative
//   fseek where that cannot serve, so the stream should also be seekable.
// - budget is the size of the buffer. Every stored byte is paid for with one
//   unit before it is stored, and a byte is stored only when a unit is left
//   after paying, so the final NUL always fits: nothing is ever written at or
//   beyond buffer + budget, and the stored text always ends with a NUL. The
//   buffer must also have room for the next record's level number, which is
//   stored, paid for, and taken out again (paid back) when that line turns
//   out to belong to the next record. A dropped line stays paid for.
// - Node texts are NUL-terminated pieces of the buffer, never copies; the
//   buffer must live as long as the tree. Nodes come from the current pool.
// - Status (written through status): GED_READ_BUDGET when a byte did not fit,
//   else GED_READ_SHORT when the last line read stored at most one character
//   after its level number (also when nothing was left to read: the tree is
//   then one node with an empty text), else GED_READ_END when that line ended
//   at the end of the stream, else GED_READ_MORE.
// - Stream position: after a record that ended at a line of the next record,
//   just after the break that ended the last line read (at the character the
//   reader looked at after it); after the end of the stream, at its end, where
//   every further call gives one empty node and GED_READ_SHORT. After
//   GED_READ_BUDGET the position is not defined. A call that is not at the
//   end of the stream always consumes at least the first level number (unless
//   the budget cannot hold a digit), so reading on while the status is
//   GED_READ_MORE always comes to the end of the stream.
//
// Choices of this library:
// - Level numbers are 16-bit: a level above 32767 counts as 32767 (it
//   saturates; nothing overflows), in the stream and in the buffer alike.
// - When the budget runs out, the lines read whole stay in the tree, and so
//   does the line whose text was being read, cut short at the last byte that
//   fitted. A level number that did not fit (or the NUL that follows a level
//   number at the end of the stream) is taken out again and paid back: a
//   truncated level number would put a line at a wrong level, so that line is
//   left out of the tree altogether.
// - NUL bytes are passed over wherever they stand (inside a level number, a
//   text, or between a break and its "+"), as if the stream did not hold
//   them: a NUL in the buffer would end both the text and the record early,
//   silently losing every line after it. (NULs directly after the break that
//   ends a record are not given back by the step back.)
#pragma once

#include <cstdint>
#include <cstdio>

#include "node.h"

// Read statuses
inline constexpr int16_t GED_READ_SHORT = 0;   ///< last line had at most one character, or nothing left
inline constexpr int16_t GED_READ_BUDGET = 1;  ///< budget used up; the record is incomplete
inline constexpr int16_t GED_READ_MORE = 2;    ///< last line ended at a line break; more may follow
inline constexpr int16_t GED_READ_END = 3;     ///< last line ended at the end of the stream

// Level values used inside the reader.
inline constexpr int16_t GED_LEVEL_FIRST_LIMIT = -1;   ///< limit for a record's first line: every level is greater
inline constexpr int16_t GED_LEVEL_NO_BUDGET = -99;    ///< ged_read_level: the budget ran out
inline constexpr int16_t GED_LEVEL_MAX = 32767;        ///< larger level numbers saturate here

// One record from stream into buffer (budget bytes), then its tree. Null, with
// nothing read and status untouched, for a null stream, buffer or status or a
// budget below 1; null also when a node cannot be made or linked (the nodes
// made stay in the pool). The tree is returned whatever the status.
GedNode* ged_read_record(FILE* stream, char* buffer, int32_t budget, int16_t* status);

// Stage one. Reads one record's lines at *cursor, paying from *budget; writes
// the status; returns the write position, which is left on the final NUL.
char* ged_read_lines(FILE* stream, char** cursor, int32_t* budget, int16_t* status);

// Reads one level number into the buffer (characters before it are passed
// over and cost nothing). Returns the level; 0 when the stream ended before
// any digit; GED_LEVEL_NO_BUDGET when a digit (or the NUL stored after a level
// number that ends the stream) did not fit, its digits taken out again. When
// a level not greater than limit was read, the stream is set back to where
// this call began and the digits are taken out and paid back. Leaves the
// write position on a NUL.
int16_t ged_read_level(FILE* stream, char** cursor, int32_t* budget, int16_t limit);

// Reads the rest of one line (with its break and any break-and-"+" pairs)
// into the buffer, ends it with an unpaid NUL left under the write position,
// and writes the line's status.
void ged_read_line_rest(FILE* stream, char** cursor, int32_t* budget, int16_t* status);

// Stage two. Builds the tree over the NUL-terminated text at *cursor: each
// line becomes the last child of the nearest line before it one level
// shallower; the first line not deeper than the first ends it. Null when a
// line is more than one level deeper than the line before it, or when a node
// cannot be made or linked.
GedNode* ged_build_tree(char** cursor);

// The next line's text: blanks and tabs skipped, ended in place with a NUL at
// the first CR or LF not followed by "+" (the cursor moves past it) or at the
// NUL that ends the text (the cursor stays on it).
char* ged_split_line(char** cursor);

// The next level number in the buffer (non-digits before it skipped, stopping
// at a NUL; saturating at GED_LEVEL_MAX); the cursor is left after its
// digits. 0 when no digit is left.
int16_t ged_parse_level(char** cursor);
