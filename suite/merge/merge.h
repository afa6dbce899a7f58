// merge: one GEDCOM tree out of the two databases of a workspace.
//
// The persons are paired as match pairs them (suite/match's library, with
// the same configm settings and decisions.csv). The tree written holds every
// record of database 1 as stored, the persons of database 2 that are not
// matched and its families (linked to database 1's persons where those are
// matched; a family whose members all lie in one family of database 1 is
// that family), its other records but those that database 1 holds as they
// are (a source both trees cite), and on matched persons and families what
// database 2 adds: facts, names and links, a fact that conflicts kept beside
// database 1's with a NOTE. Everything from database 2 cites one SOUR record per file of
// database 2. GEDCOM 5.5.1, UTF-8, CR LF line ends, every line within 255
// bytes (CONC and CONT as needed); the same databases give the same bytes.
//
// The program `merge OUT.ged` (main.cpp) writes OUT.ged through a temporary
// file renamed over it. Exit statuses:
//   0  the tree was written
//   1  no output file named, more than one, or one that is part of the
//      workspace (configm, tivmor.doc, match.csv, decisions.csv, a program,
//      anything in data/)
//   2  database 1 is missing or holds no records (nothing but the loaded
//      files' headers)
//   3  a database file is damaged or cannot be read (the message names it)
//   4  the output file cannot be written
//   5  another program is changing the databases (the message names it)
//   6  not enough memory
//   7  decisions.csv is malformed (the message gives its line)
//   51 the record library found its pool bookkeeping broken
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../db/db.h"
#include "decisions.h"
#include "match.h"

inline constexpr int MERGE_EXIT_OK = 0;
inline constexpr int MERGE_EXIT_USAGE = 1;
inline constexpr int MERGE_EXIT_NO_DATA = 2;
inline constexpr int MERGE_EXIT_DAMAGED = 3;
inline constexpr int MERGE_EXIT_OUTPUT = 4;
inline constexpr int MERGE_EXIT_BUSY = 5;
inline constexpr int MERGE_EXIT_MEMORY = 6;
inline constexpr int MERGE_EXIT_DECISIONS = 7;

// ---- The stored records ----

// One line of a stored record.
struct StoredLine {
    int level;               ///< depth in the record, 0 for the first line
    std::string_view xref;   ///< the xref of a level-0 line ("@I17@"), else empty
    std::string_view tag;
    std::string_view value;  ///< after the blank that follows the tag, exactly as stored
    bool delimited;          ///< a blank followed the tag (the value may still be empty)
};

// Every record of one database, kept as its lines: each line is the level,
// a blank and the text as the record library read it, ended by a NUL (the
// text never holds one).
struct RecordSet {
    struct Record {
        uint64_t begin, end;    ///< the record's lines in text
        std::string_view xref;  ///< its database id
        std::string_view tag;   ///< INDI, FAM, SOUR...
    };
    std::string text;
    std::vector<Record> records;                           ///< in file order, kind by kind
    std::unordered_map<std::string_view, uint32_t> byXref;  ///< database id -> record
    /// the same for ids of a capital letter and a number ("@I17@"), by
    /// letter and number (UINT32_MAX: none): the ids of persons and families
    std::vector<uint32_t> byNumber[26];

    // The record whose database id is xref, or UINT32_MAX.
    uint32_t find(std::string_view xref) const;
};

// Reads every record the database holds (every kind, each file in order),
// with db_read_range: the two databases may be read on two threads at once
// with db_thread_pool() current. False with error set when a file cannot be
// read as committed.
bool merge_read_records(const DbInfo& info, RecordSet* set, std::string* error);

// The lines of record r.
void merge_record_lines(const RecordSet& set, uint32_t r, std::vector<StoredLine>* lines);

// Whether a value is a pointer to a record ("@X1@", not "@#DJULIAN@").
bool merge_is_pointer(std::string_view value);

// Finds the records of database 2 that database 1 holds too: a repository,
// a note, a media object or a source whose lines are those of one of
// database 1's, its pointers leading to the same records (or to records of
// database 2 found the same before it), apart from the databases' own lines
// and CHAN and RIN. Sets into2[r] to that record of r1 for each record r of
// r2 whose into2[r] is still -1; into2 holds a place for every record of r2.
void merge_same_records(const RecordSet& r1, const RecordSet& r2, std::vector<int64_t>* into2);

// ---- Writing GEDCOM lines ----

// Appends one GEDCOM line (CR LF ended) to out: a value that would make the
// line longer than MERGE_LINE_LIMIT bytes goes on in CONC lines one level
// down, each split between two characters that are not blanks (readers may
// drop blanks at the end of a line) and never inside a UTF-8 sequence; a
// line break inside the value goes on in a CONT line.
inline constexpr size_t MERGE_LINE_LIMIT = 255;
void merge_put_line(std::string* out, int level, std::string_view xref, std::string_view tag,
                    std::string_view value, bool delimited = true);

// A text of our own as a GEDCOM value: '@' doubled.
std::string merge_escape_text(std::string_view text);

// ---- The merge ----

// What merge_write counted.
struct MergeCounts {
    size_t persons1, persons2, personsMatched, personsOut;
    size_t families1, families2, familiesMerged, familiesOut;
    size_t records1, records2, recordsOut;  ///< records of every kind, HEAD and TRLR aside
    size_t droppedPointers;                 ///< pointers to records no database holds, left out
};

// What the writer needs of a database besides its records: the persons'
// ids and links and the families, as match read them (indices as in
// Database), and the files loaded. Much smaller than the Database, which
// can go before the records are read.
struct MergeTree {
    struct Member {
        int32_t id;            ///< n of @I<n>@
        int32_t parentFamily;  ///< as Person::parentFamily
        uint32_t spouseBegin;  ///< as Person::spouseBegin
        uint32_t spouseCount;
    };
    std::vector<Member> persons;
    std::vector<Family> families;
    std::vector<int32_t> children;
    std::vector<int32_t> spouseFamilies;
    std::vector<DbSource> sources;
};
MergeTree merge_tree_of(const Database& db);

// What merge_write needs besides the records.
struct MergeInput {
    const MergeTree* d1;
    const MergeTree* d2;      ///< may hold nothing
    const RecordSet* r1;
    const RecordSet* r2;
    std::vector<std::pair<int32_t, int32_t>> matched;  ///< person indices (d1, d2), one to one
    std::string loadDate2;    ///< "22 DEC 2026": when database 2 was loaded, or empty
    std::string version;      ///< Tivmor's version, for the HEAD
};

// Writes the whole tree as GEDCOM text to out, in pieces as it goes. False
// when a write fails.
bool merge_write(const MergeInput& input, FILE* out, MergeCounts* counts);

// The matched pairs of match_databases' result: those at or above the
// threshold, and those decided the same.
std::vector<std::pair<int32_t, int32_t>> merge_matched_pairs(const std::vector<MatchPair>& pairs,
                                                             const MatchSettings& settings);
