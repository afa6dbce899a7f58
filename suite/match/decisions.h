// decisions.csv: the user's own judgement of pairs of persons, which match
// and merge both follow. The one reader of the file; its format is described
// in the README.
//
// A row names one person of each database by the GEDCOM file it was loaded
// from and that file's own xref, so that a decision survives loading either
// tree again. "same" makes the pair matched whatever its score; "different"
// keeps it from being matched or listed as probable. Rows that contradict
// each other, and rows naming persons the databases no longer hold, are not
// used; the report lists them with their lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "people.h"

// The file, in the current directory.
inline constexpr const char* MATCH_DECISIONS_FILE = "decisions.csv";

enum class Decision : uint8_t { same, different };

// One row as the file has it.
struct DecisionRow {
    int line;           ///< line of the file the row begins on (the header is line 1)
    Decision decision;  ///< the decision (or status) column
    std::string file1;  ///< GEDCOM file of the person of database 1, as given to load.exe
    std::string xref1;  ///< that person's xref in it, with its @ signs
    std::string file2;
    std::string xref2;
    std::string note;   ///< the note column, empty when the header has none
};

// Parses the text of a decisions file: UTF-8 (a byte-order mark is passed
// over), RFC 4180 fields, CR LF or LF line ends. The header names the
// columns, in any order and case: decision (or status, as match.csv has
// it), file1, xref1, file2, xref2 and optionally note; other columns are
// read past. Every row has as many fields as the header. A status of
// matched or probable (a row of match.csv left as match wrote it) is no
// decision and is passed over; blank lines too. A field that begins with a
// single quote followed by =, +, -, @, a tab or a CR is one neutralised
// against spreadsheet formulas: that quote is dropped. False with error set
// to "line N: what is wrong" at the first fault (bad quoting, an unknown
// decision, a missing column, a field left empty, bytes that are not UTF-8).
bool match_parse_decisions(std::string_view text, std::vector<DecisionRow>* rows,
                           std::string* error);

enum class DecisionsRead {
    ok,         ///< read and parsed
    missing,    ///< no such file: no decisions
    malformed,  ///< unreadable or not parsed; error names the file and the line
};

// Reads and parses the file at path; the file is never written. On
// malformed, error is "PATH line N: what is wrong" (or "PATH: system text").
DecisionsRead match_read_decisions(const char* path, std::vector<DecisionRow>* rows,
                                   std::string* error);

// A pair of persons (indices into the databases' persons) and the line that
// decided it.
struct DecidedPair {
    int32_t a;  ///< person index in database 1
    int32_t b;  ///< person index in database 2
    int line;   ///< line of decisions.csv
};

// What became of one row, for the report.
enum class DecisionFate : uint8_t {
    used,         ///< honoured
    missing1,     ///< database 1 holds no person of file1 with xref1
    missing2,     ///< database 2 holds no person of file2 with xref2
    missing_both,
    contradicts,  ///< another row decides otherwise (otherLine)
};
struct DecisionOutcome {
    DecisionRow row;
    DecisionFate fate;
    int32_t a, b;   ///< the persons, or -1 when not found
    int otherLine;  ///< with contradicts: the first line it contradicts
};

// The decisions resolved against the two databases, as the assignment and
// the report use them.
struct MatchDecisions {
    std::vector<DecidedPair> same;       ///< sorted by (a, b); a person on each side at most once
    std::vector<DecidedPair> different;  ///< sorted by (a, b), each pair once
    std::vector<DecisionOutcome> rows;   ///< every row, in file order

    bool empty() const { return rows.empty(); }
    // The line that made the pair the same, or 0.
    int same_line(int32_t a, int32_t b) const;
    // Whether the pair is decided different.
    bool is_different(int32_t a, int32_t b) const;
};

// Finds the persons the rows name (Person::source's file and Person::xref;
// when a file was loaded twice, its first load) and sorts out the rows
// that cannot be used: persons not found, a pair decided both ways, a
// person decided the same as two different persons of the other database
// (every row involved is left out).
MatchDecisions match_resolve_decisions(const Database& d1, const Database& d2,
                                       const std::vector<DecisionRow>& rows);
