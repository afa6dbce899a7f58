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

// ICU's transform that folds a name to plain Latin letters: Any-Latin turns
// other scripts into Latin letters, Latin-ASCII strips diacritics and spells
// out letters such as ß, ø and æ.
#define MATCH_FOLDING_TRANSFORM "Any-Latin; Latin-ASCII; Any-Lower"
// What the transform makes of each code point from U+0080 up to (not
// including) MATCH_LATIN_FOLDS_END, UTF-8, made at build time
// (icu_tables_gen): Latin letters with diacritics are most of what our names
// hold beyond ASCII, and a name of them needs no ICU at run time.
inline constexpr char32_t MATCH_LATIN_FOLDS_END = 0x250;
extern const char* const match_latin_folds[MATCH_LATIN_FOLDS_END - 0x80];

// Builds the tables the functions of this section share (the variant table
// and its near forms), so that threads may call them afterwards. They are
// also built on first use, and ICU's transliterator, which few names need,
// only then (safely on any thread).
void match_names_prepare();

// The words of a text, split at blanks (several blanks in a row part two
// words as one does), appended to words in order.
inline void match_words(std::string_view text, std::vector<std::string_view>* words)
{
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(' ', i);
        if (j == std::string_view::npos)
            j = text.size();
        if (j > i)
            words->push_back(text.substr(i, j - i));
        i = j + 1;
    }
}

// Lower case ASCII letters and single blanks: diacritics stripped and other
// scripts transliterated (ICU), every other character a word break.
std::string match_fold(std::string_view utf8);

// The parts of a GEDCOM NAME value ("John Henry /Smith/ Jr"), folded, as
// real trees write them. Without slashes the whole value is given names.
// Placeholders such as "NN" or "Unknown" give an empty part. Underscores
// count as blanks, capitals as small letters. Titles of address, rank and
// office are dropped; epithets, regnal numbers, territorial designations
// and the names in brackets or quotes are taken apart:
//   "Louis I 'the Pious', King of the Franks //": given "louis", regnal "i",
//       epithet "pious", territory "franks"
//   "Isabel (Isabella) (Infanta) of ARAGON //": given "isabel", alternates
//       {"isabella"}, territory "aragon"
//   "John Francis \"Honey Fitz\" /Fitzgerald/": given "john francis",
//       alternates {"honey fitz"}
// A NAME without a surname but with a territorial designation gives the
// designation as its surname (territorialSurname): royal and medieval lines
// are known by it.
struct NameParts {
    std::string given;    ///< folded given names, blank-separated
    std::string surname;  ///< folded surname, particles kept ("van der berg"), or the designation
    std::vector<std::string> alternates;         ///< names in brackets or quotes: other given names, nicknames
    std::vector<std::string> surnameAlternates;  ///< "/Smith (Smyth)/": the bracketed surnames
    std::string epithet;                         ///< "pious" of "the Pious"
    std::string regnal;                          ///< "iii"
    std::string territory;                       ///< "aragon" of "of Aragon", "Duke of Aragon"
    bool territorialSurname = false;             ///< surname is the territory (none written)
};
NameParts match_split_name(std::string_view gedcomName);

// A folded name in one common romanisation: the letters that systems write
// differently made one (x as ks, j as y, kh as ch, sch as sh, w as v, the
// Dutch ij as y, and -off, -ow as -ov), so that Ivanoff, Iwanow and Ivanov,
// Mikhail and Michail, Alexander and Aleksander, Meijer and Meyer meet.
std::string match_romanisation_key(std::string_view folded);

// Whether a UTF-8 text holds Hebrew or Arabic letters.
bool match_is_abjad(std::string_view utf8);

// The consonant skeleton of a name in Hebrew or Arabic script: each letter
// transliterated by ICU on its own, then put in its class of sound
// (match_latin_skeletons); the letters that also stand for vowels (alef,
// ayin, vav, yod, waw, ya) and a final he, ha or ta marbuta left out. Words
// blank-separated.
std::string match_script_skeleton(std::string_view utf8);

// The skeletons a folded Latin name may have in those scripts: its
// consonants in their classes, vowels left out; a v may be written as the
// letter for b or for w, and a j as the letter for g or as a yod (a vowel
// letter, left out), so each v or j gives two readings (at most four).
// "yitzchak" -> {"SHK"}, "david" -> {"DBD", "DD"}, "josef" -> {"SP", "GSP"}.
// Classes: S sibilants (s z sh sch tz ts), H (h ch kh), K (k q c ck), P (p
// f ph), B (b v), T (t th), D (d dh), G (g gh j); l m n r as they are.
std::vector<std::string> match_latin_skeletons(std::string_view folded);

// ---- Stable identifiers ----

// The identifier a program writes beside a person, as a key comparable
// across files, or "" when the line is none or its value is unusable:
//   _UID, UID (GEDCOM 7): 32 hex digits, upper case, without braces, dashes
//       or the 4-digit checksum some programs append ("U:" first)
//   _FSFTID, _FSID, FSID: the FamilySearch id, upper case ("F:" first)
std::string match_stable_id(std::string_view tag, std::string_view value);

// The common form of a folded given name from our table of variants and
// nicknames ("kate", "katharina" -> "catherine"); the name itself when the
// table does not know it.
std::string_view match_given_canonical(std::string_view folded);
// The common form of a folded given name that is in the table, or one slip
// of the pen from names of the table that share one common form (a letter
// left out, added or changed, or two neighbours swapped, in a name of four
// letters or more: "sohpie" -> "sophia"); "" when there is none.
std::string_view match_given_canonical_near(std::string_view folded);
// The common form of the second name a short form of our table also stands
// for ("hal": "henry", beside its own row's "harold"); "" for other names.
std::string_view match_given_second_form(std::string_view folded);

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
    bool swappable;  ///< a numeric date whose day and month may be the other way round
};

// What a DATE value says, read as real exports write it. Forms read, with
// qualifiers in GEDCOM's words and in English, German, French, Dutch,
// Spanish, Italian and the Scandinavian languages, with or without a period
// ("ABT", "Abt.", "circa", "c.", "ca.", "Est.", "Cal.", "um", "vers",
// "omkring", "Bef.", "vor", "Aft.", "nach", ...):
//   GEDCOM 5.5.1:  12 MAR 1842, MAR 1842, 1842, 1741/42, ABT/EST/CAL/BEF/AFT x,
//                  BET x AND y, FROM x TO y, INT x (phrase), @#DJULIAN@ x
//   GEDCOM 7:      JULIAN/GREGORIAN x, HEBREW 1 TSH 5600 and FRENCH_R 1 VEND 8
//                  (as the Gregorian days they fall on), x BCE (not compared)
//   numeric:       19/08/1990, 08/19/1990, 19.08.1990, 1990-08-19, 1990/08/19;
//                  when day and month are both 12 or less the day is taken
//                  first and the date is swappable
//   with words:    21MAR1900, 1 Mai 1820, 1. März 1820, Dec 12, 1901,
//                  12th of December 1901, 12 de marzo de 1842, 3 janv. 1850,
//                  1901 Dec 12 (month names and abbreviations of eleven locales)
//   alternatives:  EITHER 1705 OR 1706, 1705 or 1706 (a range over both)
//   year ranges:   1840-1845
// Anything else reads as DateKind::none.
MatchDate match_parse_date(std::string_view value);
