// match, normalisation: names and dates as the later stages compare them.
//
// Every function here looks at one value of one person and nothing else: a
// NAME folded and split into given names and surname, a given name's common
// form from our table of variants, a surname's core and phonetic codes, a
// DATE read with its precision. The load (people.h) runs them once per
// distinct value; blocking (block.h) and the comparisons (compare.h) read
// what they gave. They are pure and, once match_names_prepare has run, safe
// to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Names ----

// Builds the tables the functions of this section share (the transliterator,
// the folding table, the variant table), so that threads may call them
// afterwards. They are also built on first use.
void match_names_prepare();

// Lower case ASCII letters and single blanks: diacritics stripped and other
// scripts transliterated (ICU), every other character a word break.
std::string match_fold(std::string_view utf8);

// The parts of a GEDCOM NAME value ("John Henry /Smith/ Jr"), folded. Without
// slashes the whole value is given names. Placeholders such as "NN" or
// "Unknown" give an empty part; titles are dropped from the given names.
struct NameParts {
    std::string given;    ///< folded given names, blank-separated
    std::string surname;  ///< folded surname, particles kept ("van der berg")
};
NameParts match_split_name(std::string_view gedcomName);

// The common form of a folded given name from our table of variants and
// nicknames ("kate", "katharina" -> "catherine"); the name itself when the
// table does not know it.
std::string_view match_given_canonical(std::string_view folded);

// The surname without leading particles ("van der berg" -> "berg"), blanks
// removed: the form phonetic codes are taken from.
std::string match_surname_core(std::string_view foldedSurname);

// American Soundex of a folded name ("" for a name without letters).
std::string match_soundex(std::string_view folded);

// Daitch-Mokotoff codes of a folded name: six digits each, sorted, without
// duplicates, at most MATCH_DM_MAX_CODES.
inline constexpr size_t MATCH_DM_MAX_CODES = 8;
std::vector<uint32_t> match_daitch_mokotoff(std::string_view folded);

// ---- Dates ----

enum class DateKind : uint8_t {
    none,    ///< no date, or nothing we can read
    exact,   ///< a single date: year, month-year or day-month-year
    about,   ///< ABT, EST, CAL
    before,  ///< BEF, TO
    after,   ///< AFT, FROM without TO
    range,   ///< BET ... AND ..., FROM ... TO ...
};

// A GEDCOM date value with its precision. A dual year (1741/42) spans both
// years.
struct MatchDate {
    int16_t yearLo;  ///< earliest year the date states (0 with kind none)
    int16_t yearHi;  ///< latest year the date states
    int8_t month;    ///< 1..12 for a single date that names its month, else 0
    int8_t day;      ///< 1..31 for a single date that names its day, else 0
    DateKind kind;
};

MatchDate match_parse_date(std::string_view value);
