// match, the report: the text report on standard output and match.csv,
// both from the same chosen pairs.
//
// Both depend on nothing but the databases, the pairs and the settings (no
// dates, paths or timings), so the same match gives the same bytes. The
// report fits an 80-column terminal; match.csv is RFC 4180 with the columns
// score,status,id1,id2,file1,xref1,file2,xref2,name1,name2,life1,life2 and is
// written under a temporary name and renamed (platform_atomic_open). Text
// from the databases reaches the terminal only with its control characters
// shown as escapes (match_make_visible), and match.csv only with
// formula-looking cells neutralised (match_csv_field). A further writer (a page, say)
// reads the same pairs in the same order through match_split_pairs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "../../src/platform/platform.h"
#include "model.h"
#include "people.h"

struct MatchSettings;
struct MatchDecisions;

// The pairs as the report lists them: matched ones (score at the threshold
// or more, or decided the same) in the order of database 1's ids, probable
// ones best first.
void match_split_pairs(const Database& d1, const std::vector<MatchPair>& pairs,
                       const MatchSettings& settings, std::vector<MatchPair>* matched,
                       std::vector<MatchPair>* probable);

// The report; csvName is named in it. With decisions that hold rows, a
// section before the pairs says what became of each row (used, or why not,
// with its line), and each pair decided the same says so below its evidence.
void match_write_report(FILE* out, const Database& d1, const Database& d2,
                        const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                        const char* csvName, const MatchDecisions* decisions = nullptr);

// match.csv: written to a temporary name beside path and renamed over it.
// Returns false with error set when it cannot be written.
bool match_write_csv(const char* path, const Database& d1, const Database& d2,
                     const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                     std::string* error);

// match_write_csv in two steps, so that the rows can be written on one
// thread while the report is formatted on another: begin creates the
// temporary file (the usual failure, found before anything is reported),
// end writes the rows, closes it and renames it over path.
struct CsvOutput {
    std::string path, temp;
    PlatformAtomicFile file;
};
bool match_csv_begin(const char* path, CsvOutput* out, std::string* error);
bool match_csv_end(CsvOutput* out, const Database& d1, const Database& d2,
                   const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                   std::string* error);

// One field of match.csv: a cell that a spreadsheet would take for a
// formula (it begins with =, +, -, @, a tab or a carriage return) is
// neutralised as OWASP advises, a single quote put before it and the cell
// quoted; then quoted as RFC 4180 wants it (only when it needs it). A reader
// of match.csv drops a leading ' of a quoted cell again.
std::string match_csv_field(std::string_view text);

// Makes the text from offset from on safe for a terminal: every control
// character but the line break (C0, DEL, and the C1 controls U+0080..U+009F
// written in UTF-8) becomes a visible escape, \x1B for ESC, \u009B for
// U+009B. Text without them is left as it is.
void match_make_visible(std::string* text, size_t from);

// The events of a person's birth and death lines, as the report's columns
// and the page's cards show them: christening and burial stand in for a
// birth or death with neither date nor place.
const MatchEvent& match_birth_event(const Person& p);
const MatchEvent& match_death_event(const Person& p);

// Bits beside the MatchField ones for the conflicts of a pair: a parent that
// both databases name but whom match did not pair with the other.
inline constexpr uint32_t MATCH_CONFLICT_FATHER = 1u << MATCH_FIELD_COUNT;
inline constexpr uint32_t MATCH_CONFLICT_MOTHER = 1u << (MATCH_FIELD_COUNT + 1);
// The parents' conflicts of pair (MATCH_CONFLICT_FATHER, _MOTHER); of1 gives
// for each person of database 1 the person of database 2 it is matched
// with, -1 for none.
uint32_t match_parent_conflicts(const Database& d1, const Database& d2, const MatchPair& pair,
                                const std::vector<int32_t>& of1);

// The life dates of a person as the report and match.csv show them:
// "b. 12 MAR 1842, d. 1901" (christening and burial stand in for missing
// birth and death).
std::string match_life_text(const Person& p);
// The same appended to out.
void match_append_life_text(std::string* out, const Person& p);

// The relatives of a person as the report and the page list them: parents,
// spouses and children, in that order, each with its role.
enum class RelativeRole : uint8_t { father, mother, husband, wife, spouse, son, daughter, child };
inline constexpr int MATCH_ROLE_COUNT = 8;
// "father", "wife", "son", ...
const char* match_role_name(RelativeRole role);
struct MatchRelative {
    int32_t person;
    RelativeRole role;
};
// The relatives of person into out (cleared first).
void match_relatives_of(const Database& db, int32_t person, std::vector<MatchRelative>* out);
// Whether person is among relatives.
bool match_has_relative(const std::vector<MatchRelative>& relatives, int32_t person);
