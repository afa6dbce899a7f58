// The record scanner: how load.exe goes through the decoded text, reading
// with the record library the records it stores and finding the others by
// their first lines alone, unread. What kind a record is, for either run, is
// decided here (record_kind), from its level-0 tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common.h"
#include "ged/node.h"
#include "ged/pool.h"

namespace loader {

// ---- What a record is ----

// The kinds of level-0 record a load tells apart: run 1 stores persons and
// reserves ids for families and other records, run 2 stores families and
// other records (their kinds: db_other_kind, db.h); the trailer is counted
// and not stored.
enum class RecordKind { person, family, trailer, other };

// The kind of a level-0 record by its tag (the tag as the record library
// reads it, case and all).
RecordKind record_kind(std::string_view tag);

// ---- Counting and words ----

// Line breaks in [p, end).
int64_t count_newlines(const char* p, const char* end);

// The word that begins at p (up to a blank or a line end); empty for null.
std::string_view word_at(const char* p);

// The xref ("@...@", or empty) and tag of a record's first line. An xref
// with blanks in it ("@I 1@") is taken whole, up to its closing "@", rather
// than cut at the first blank (which would make "1@" the tag and the record
// vanish); true when that was done.
bool first_words(GedNode* first, std::string_view* xref, std::string_view* tag);

// ---- Reading records with the record library ----

// One record of the input, read with the record library.
struct InputRecord {
    GedNode* root = nullptr;
    int64_t line = 0;      ///< line of its first line in the file (1-based)
    int level = 0;         ///< level number of its first line
    std::string_view xref; ///< "@...@" of its first line, or empty
    std::string_view tag;  ///< tag of its first line
    std::string_view source;  ///< its text as the reader went over it
    bool blankInXref = false; ///< its xref holds a blank (first_words)
};

// Reads the decoded text record by record: a record buffer held for the
// whole run in a pool of its own, the nodes in a pool emptied before every
// record. Line numbers are counted from the text as the reader moves on.
class InputReader {
public:
    InputReader(const std::string& file, std::string_view text) : file_(file), text_(text) {}
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;
    ~InputReader();

    bool open(Failure* failure);

    // Back to the start of the text for another pass.
    bool rewind(Failure* failure);

    std::size_t position() const { return pos_; }

    // Goes on at at, the first digit of a record further on, passing over
    // what lies between unread.
    bool skip_to(std::size_t at, Failure* failure);

    // The next record, or false at the end of the text (failure->status
    // stays 0) or on a failure.
    bool next(InputRecord* record, Failure* failure);

private:
    int64_t count_lines(std::size_t upTo);

    const std::string& file_;
    std::string_view text_;
    Pool* bufferPool_ = nullptr;
    Pool* nodePool_ = nullptr;
    char* buffer_ = nullptr;
    FILE* stream_ = nullptr;
    std::size_t pos_ = 0;      ///< where the stream stands in text_
    std::size_t counted_ = 0;  ///< line breaks counted up to here
    int64_t line_ = 1;         ///< line number at counted_
};

// ---- Finding records without the reader ----

// One line of the text as the reader finds it.
struct TextLine {
    std::size_t digits;  ///< where its level number begins
    std::size_t rest;    ///< where the line goes on behind the level number
    std::size_t end;     ///< one past its line break, or the end of the text
    bool zero;           ///< its level number is 0
};

// The next line from pos, a position between lines; false at the end.
bool next_line(std::string_view text, std::size_t pos, TextLine* line);

// The next line of level 0 from from, a position between lines; false at
// the end. *passed tells whether any line was passed over to get there.
bool next_record_line(std::string_view text, std::size_t from, TextLine* line, bool* passed);

// Where the next record that run 2 may store begins: the first digit of the
// next level-0 line that is not plainly a person's ("0 [@xref@ ]INDI"), or
// npos; *passed as above.
std::size_t next_not_person(std::string_view text, std::size_t from, bool* passed);

// The xref and tag of a record's first line, as the record library finds
// them in the text the reader would give that line; views into *scratch.
void first_line_words(std::string_view text, const TextLine& line, std::string* scratch,
                      std::string_view* xref, std::string_view* tag);

}  // namespace loader
