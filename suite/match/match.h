// match: the report of the persons found in both databases of a workspace.
//
// The module reads database 1 and database 2 (suite/db), normalises names and
// dates, finds candidate pairs by blocking on phonetic surname codes, scores
// them with Fellegi-Sunter style weights, adds the evidence of matched
// relatives until the pairing is stable, keeps a one-to-one assignment, and
// writes the report on standard output and every reported pair to match.csv.
//
// The program `match` (main.cpp) takes no arguments beyond its name (the front
// end passes "load "). Exit statuses:
//   0  the report was written, match.csv beside it
//   2  a database is missing or holds no persons (the message says which and
//      how to load it)
//   3  a database file is damaged or cannot be read (the message names it)
//   4  match.csv or the report on standard output cannot be written
//   51 the record library found its pool bookkeeping broken
//
// Every function is deterministic: the same databases and settings give the
// same report byte for byte, whatever the compiler. Reading the databases,
// the index, the scoring, the relational rounds and the formatting run on up
// to MATCH_MAX_WORKERS threads (workers.h); what they give does not depend on
// the threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "../db/db.h"

// ---- Exit statuses of the program ----

inline constexpr int MATCH_EXIT_OK = 0;
inline constexpr int MATCH_EXIT_NO_DATA = 2;
inline constexpr int MATCH_EXIT_DAMAGED = 3;
inline constexpr int MATCH_EXIT_CSV = 4;

// ---- Tracing ----

// A developer's aid for finding where the time goes: when the environment
// has MATCH_TIMES, each call prints the seconds since the first call and the
// step on standard error. Nothing else ever depends on it.
void match_trace(const char* step);

// ---- Settings (configm) ----

// Optional level-1 lines below the first line of configm. A missing file or
// key gives the default; an unusable value is named on the warning stream and
// the default is kept.
struct MatchSettings {
    int threshold;    ///< MATCH_THRESHOLD: a pair with this score or more is matched (default 80)
    int probable;     ///< MATCH_PROBABLE: lower bound of probable pairs (default 50)
    bool relational;  ///< MATCH_RELATIONAL 1/0: use the evidence of matched relatives (default 1)
};

MatchSettings match_default_settings();
MatchSettings match_read_settings(const char* path, FILE* warnings);

// ---- Names: normalisation, variants, phonetic codes, similarity ----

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

// Edit distance (optimal string alignment: insert, delete, substitute, swap
// neighbours) of a and b; any value above limit is returned as limit + 1.
int match_edit_distance(std::string_view a, std::string_view b, int limit);

// Jaro-Winkler similarity in [0, 1] (prefix scale 0.1, prefix up to 4).
double match_jaro_winkler(std::string_view a, std::string_view b);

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

// ---- The databases as match sees them ----

// A DATE value as stored, with what it means; and a PLAC value with its
// folded form. Dates and places repeat across persons, so each distinct one
// is kept once (EventStore) and the persons' events point to it.
struct EventDate {
    MatchDate date;
    std::string_view text;  ///< the DATE value as stored, for the report
};
struct EventPlace {
    std::string_view text;  ///< the PLAC value as stored
    std::string_view key;   ///< folded parts, comma-separated ("salem,essex,massachusetts")
};
// Records kept in large blocks that never move. Large, so that they come
// from blocks of memory of their own and not from among the normalisation
// caches, which are dropped after the load: mixed with them, what the caches
// leave free could not be given back.
template <typename T>
struct RecordBlocks {
    static constexpr size_t BLOCK = 8192;
    struct Free {
        void operator()(T* block) const { std::allocator<T>().deallocate(block, BLOCK); }
    };
    std::vector<std::unique_ptr<T, Free>> blocks;  ///< raw until records fill them
    size_t used = BLOCK;                            ///< records in the last block
    const T* add(const T& record)
    {
        static_assert(std::is_trivially_destructible_v<T>, "records are never destroyed one by one");
        if (used == BLOCK) {
            blocks.emplace_back(std::allocator<T>().allocate(BLOCK));
            used = 0;
        }
        return new (blocks.back().get() + used++) T(record);
    }
};
struct EventStore {
    RecordBlocks<EventDate> dates;
    RecordBlocks<EventPlace> places;
};

// One event of a person: its date and place (none when null).
struct MatchEvent {
    const EventDate* when;
    const EventPlace* where;

    const MatchDate& date() const { return when ? when->date : noDate; }
    std::string_view dateText() const { return when ? when->text : std::string_view(); }
    std::string_view place() const { return where ? where->text : std::string_view(); }
    std::string_view placeKey() const { return where ? where->key : std::string_view(); }
    static constexpr MatchDate noDate{0, 0, 0, 0, DateKind::none};
};

struct Person {
    int32_t id;                 ///< n of the database id @I<n>@
    uint16_t source;            ///< index into Database::info.sources
    char sex;                   ///< 'M', 'F' or 'U'
    std::string_view xref;      ///< the xref in the loaded GEDCOM file
    std::string_view name;      ///< display name: the NAME value without slashes
    std::string_view given;     ///< folded given names
    std::string_view givenKey;  ///< canonical form of the first given name
    std::string_view surname;   ///< folded surname
    std::string_view soundex;   ///< Soundex of the surname core
    uint32_t dmCodes[2];        ///< first two Daitch-Mokotoff codes of the surname core (0: none)
    MatchEvent birth, christening, death, burial;
    int32_t parentFamily;       ///< index of the first family the person is a child of, or -1
    uint32_t spouseBegin;       ///< first entry in Database::spouseFamilies
    uint32_t spouseCount;       ///< families the person is a partner in
};

struct Family {
    int32_t id;           ///< n of the database id @F<n>@
    int32_t husband;      ///< person index or -1
    int32_t wife;         ///< person index or -1
    uint32_t childBegin;  ///< first entry in Database::children
    uint32_t childCount;
};

// Stable storage for the texts the persons point to.
struct TextStore {
    std::deque<std::string> blocks;  ///< each block is filled up to its capacity, never moved
};
std::string_view text_store_add(TextStore* store, std::string_view text);

struct LoadCaches;

struct Database {
    int number;                           ///< 1 or 2
    DbInfo info;                          ///< the master file
    std::vector<Person> persons;          ///< in file order
    std::vector<Family> families;         ///< in file order
    std::vector<int32_t> children;        ///< person indices, by family
    std::vector<int32_t> spouseFamilies;  ///< family indices, by person
    TextStore text;                       ///< what the string_views point into
    std::vector<std::unique_ptr<EventStore>> events;  ///< what the persons' events point to
    std::shared_ptr<LoadCaches> caches;   ///< normalisation caches while loading; null after
};

enum class LoadResult { ok, missing, empty, damaged };

// Reads databases 1 and 2 of the current directory into d1 and d2, with
// results[k] and, on damaged, errors[k] naming the file and what is wrong,
// for database k + 1.
void match_load_databases(Database* d1, Database* d2, LoadResult results[2],
                          std::string errors[2]);

// Adds one INDI or FAM record to db, as match_load_databases does; for tests.
// Families must come after the persons they name; match_link_families ends
// the load.
void match_add_person(Database* db, GedNode* record);
void match_add_family(Database* db, GedNode* record,
                      std::vector<int32_t>* personIndexById);
void match_link_families(Database* db);

// Relatives of a person, as person indices.
int32_t match_father(const Database& db, int32_t person);
int32_t match_mother(const Database& db, int32_t person);
// visit(other) for each spouse of person (the other partner of each family
// the person is a partner in), then for each child of those families; no
// list is made (the rounds and the report walk them for every pair).
template <typename Visit>
void match_each_spouse(const Database& db, int32_t person, const Visit& visit)
{
    const Person& p = db.persons[static_cast<size_t>(person)];
    for (uint32_t k = 0; k < p.spouseCount; ++k) {
        const Family& f = db.families[static_cast<size_t>(db.spouseFamilies[p.spouseBegin + k])];
        int32_t other = f.husband == person ? f.wife : f.husband;
        if (other >= 0 && other != person)
            visit(other);
    }
}
template <typename Visit>
void match_each_child(const Database& db, int32_t person, const Visit& visit)
{
    const Person& p = db.persons[static_cast<size_t>(person)];
    for (uint32_t k = 0; k < p.spouseCount; ++k) {
        const Family& f = db.families[static_cast<size_t>(db.spouseFamilies[p.spouseBegin + k])];
        for (uint32_t c = 0; c < f.childCount; ++c)
            visit(db.children[f.childBegin + c]);
    }
}

// ---- Scoring ----

// The fields a pair can agree or conflict on, as bits.
enum MatchField : uint32_t {
    FIELD_GIVEN = 1u << 0,
    FIELD_SURNAME = 1u << 1,
    FIELD_SEX = 1u << 2,
    FIELD_BIRTH_DATE = 1u << 3,
    FIELD_BIRTH_PLACE = 1u << 4,
    FIELD_CHR_DATE = 1u << 5,
    FIELD_CHR_PLACE = 1u << 6,
    FIELD_DEATH_DATE = 1u << 7,
    FIELD_DEATH_PLACE = 1u << 8,
    FIELD_BURIAL_DATE = 1u << 9,
    FIELD_BURIAL_PLACE = 1u << 10,
};
inline constexpr int MATCH_FIELD_COUNT = 11;
const char* match_field_name(int bit);  ///< "given name", "birth date", ...

// The weight of agreement on each person's given name (canonical form) and
// surname: rare names agreeing is stronger evidence than common ones. Taken
// from how often each occurs in the database.
struct NameWeights {
    std::vector<float> given;    ///< by person index
    std::vector<float> surname;  ///< by person index
};
NameWeights match_name_weights(const Database& db);

// Agreement weight of a value that count of persons persons carry.
double match_agree_weight(uint32_t count, uint32_t persons);

struct PairEvidence {
    double weight;       ///< log2 likelihood ratio, in bits
    uint32_t agrees;     ///< MatchField bits that agree
    uint32_t conflicts;  ///< MatchField bits that conflict
};

// Weight of the dates of one event of two persons (bits; 0 when either is
// missing), and whether they agree or conflict.
double match_date_weight(const MatchDate& a, const MatchDate& b, bool* agree, bool* conflict);

// Weight of two places (folded, as in MatchEvent::placeKey): the towns
// agree, or one place is the other with less detail (0), or they differ.
double match_place_weight(std::string_view a, std::string_view b, bool* agree, bool* conflict);

// The evidence of two persons' own data; givenAgree and surnameAgree are the
// weights of agreement on b's names (match_name_weights).
PairEvidence match_score_persons(const Person& a, const Person& b, double givenAgree,
                                 double surnameAgree);

// How two persons' names compare, before any weight is put on it: the string
// likeness tests, the slow part of scoring. Each depends only on the folded
// given names (or the folded surname) of the two, so match_candidates works
// it out once per pair of distinct names.
enum class GivenOutcome : uint8_t {
    missing,               ///< either has no given name
    same,                  ///< first given names canonically equal
    close,                 ///< a typo or a spelling variant of each other
    other,                 ///< the first ones differ, another one agrees
    differ,                ///< different names
    same_second_differs,   ///< same first name, both have a second one and they differ
    close_second_differs,  ///< close first names, both have a second one and they differ
};
enum class SurnameOutcome : uint8_t { missing, same, close, differ };
GivenOutcome match_compare_given(const Person& a, const Person& b);
// Whether two single folded given names are one name spelt two ways: a typo
// or a variant that sounds alike (Konrad, Conrad). Persons with one given
// name each and different canonical forms compare as close exactly when
// this holds for their names, and as different otherwise.
bool match_names_close(std::string_view a, std::string_view b);
SurnameOutcome match_compare_surnames(const Person& a, const Person& b);

// match_score_persons with the names already compared: the same evidence,
// bit for bit, for the outcomes match_compare_given and
// match_compare_surnames give.
PairEvidence match_score_compared(const Person& a, const Person& b, double givenAgree,
                                  double surnameAgree, GivenOutcome given, SurnameOutcome surname);

// ---- Score cards ----
//
// What scoring reads of a person, packed into about 50 bytes with the places as
// numbers, so that the candidate pass reads one small record of each person
// of a pair instead of two persons and their place texts (the pass waits on
// memory more than it computes). match_score_cards gives what
// match_score_compared gives for the persons, bit for bit.

// How two folded places compare (match_place_weight).
enum class PlaceOutcome : uint8_t {
    missing,  ///< either is empty
    same,     ///< the towns agree
    close,    ///< the towns are spelt alike
    within,   ///< one is the other with less detail
    differ,
};
PlaceOutcome match_place_outcome(std::string_view a, std::string_view b);

struct MatchScoreCard {
    MatchDate dates[4];   ///< birth, christening, death, burial
    uint32_t places[4];   ///< their places by number (0: none)
    char sex;
};
MatchScoreCard match_score_card(const Person& p, const uint32_t places[4]);

// The outcomes of places by number: their folded texts and the numbers of
// their first parts (the towns), with the outcomes of recent pairs kept in
// slots (one comparer per thread; what it keeps never changes a result).
struct PlaceComparer {
    static constexpr int SLOT_BITS = 12;
    const std::vector<std::string_view>* keys;  ///< folded place by number; [0] is none
    const std::vector<uint32_t>* towns;         ///< the number of each place's town
    std::vector<uint64_t> slots = std::vector<uint64_t>(size_t{1} << SLOT_BITS, 0);
    std::vector<PlaceOutcome> outcomes = std::vector<PlaceOutcome>(size_t{1} << SLOT_BITS);
    PlaceOutcome compare(uint32_t a, uint32_t b);
};

PairEvidence match_score_cards(const MatchScoreCard& a, const MatchScoreCard& b,
                               double givenAgree, double surnameAgree, GivenOutcome given,
                               SurnameOutcome surname, PlaceComparer* places);

// A weight in bits as the score 0..100 the report shows: the chance in
// percent that a candidate pair is the same person.
int match_score_percent(double weight);

// ---- Matching ----

struct MatchPair;

// The weight of a pair's own and relational evidence together, with the
// limit that a conflict of given names sets.
double match_total_weight(const MatchPair& pair);

// 24 bytes: a large match holds millions of these while it runs.
struct MatchPair {
    int32_t a;           ///< person index in database 1
    int32_t b;           ///< person index in database 2
    float weight;        ///< own evidence, bits
    float relational;    ///< evidence of relatives, bits
    uint16_t agrees;     ///< MatchField bits
    uint16_t conflicts;  ///< MatchField bits
    int16_t score;       ///< 0..100 of weight + relational
};

// Candidate pairs with their own evidence, each pair once, weights at or
// above a floor (pairs below it cannot be matched). Sorted by (a, b).
std::vector<MatchPair> match_candidates(const Database& d1, const Database& d2,
                                        const MatchSettings& settings);

// A one-to-one choice among pairs: best score first (ties by the lower
// index in database 1, then database 2); pairs below minScore are left out.
// Returns the chosen pairs sorted by (a, b).
std::vector<MatchPair> match_assign(const std::vector<MatchPair>& pairs, int minScore);

// The whole matching: candidates, relational evidence iterated until the
// assignment is stable, the final one-to-one assignment of every pair of
// probable score or more. Sorted by (a, b).
std::vector<MatchPair> match_databases(const Database& d1, const Database& d2,
                                       const MatchSettings& settings);

// ---- Report and match.csv ----

// The report; csvName is named in it.
void match_write_report(FILE* out, const Database& d1, const Database& d2,
                        const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                        const char* csvName);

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
    FILE* file = nullptr;
};
bool match_csv_begin(const char* path, CsvOutput* out, std::string* error);
bool match_csv_end(CsvOutput* out, const Database& d1, const Database& d2,
                   const std::vector<MatchPair>& pairs, const MatchSettings& settings,
                   std::string* error);

// One field quoted as RFC 4180 wants it (only when it needs it).
std::string match_csv_field(std::string_view text);

// The life dates of a person as the report and match.csv show them:
// "b. 12 MAR 1842, d. 1901" (christening and burial stand in for missing
// birth and death).
std::string match_life_text(const Person& p);
