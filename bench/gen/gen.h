// gedgen: seeded synthetic GEDCOM trees for benchmarks and match-quality
// tests. One seed gives the same bytes on every compiler and library: all
// randomness comes from our own xoshiro256** stream and integer arithmetic,
// never from <random>'s distributions, whose output differs between
// standard libraries.
//
// A population is the truth: persons and families over several generations.
// write_single puts it out as one tree; write_pair puts out two overlapping
// trees as two researchers would write them, with a truth file of the persons
// both contain.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gen {

// Random numbers
// xoshiro256** seeded through splitmix64: fast, well tested, and defined
// bit for bit, so a seed means the same stream everywhere.
struct Rng {
    uint64_t s[4];  ///< generator state, never all zero
};
Rng rng_seeded(uint64_t seed);
uint64_t rng_next(Rng* rng);
uint32_t rng_below(Rng* rng, uint32_t n);              ///< 0..n-1; 0 when n is 0
int32_t rng_range(Rng* rng, int32_t lo, int32_t hi);   ///< lo..hi inclusive
bool rng_chance(Rng* rng, uint32_t perMillion);        ///< true with that rate

// The population
enum class Precision : uint8_t {
    Exact,      ///< 12 MAR 1843
    MonthYear,  ///< MAR 1843
    Year,       ///< 1843
    About,      ///< ABT 1843
    Before,     ///< BEF 1843
};

struct Date {
    int16_t year = 0;          ///< 0: no date known
    uint8_t month = 0;         ///< 1..12
    uint8_t day = 0;           ///< 1..28 (we never need the end of a month)
    Precision precision = Precision::Exact;
};

struct Place {
    int32_t town = -1;  ///< index into the town table; -1: no place known
};

struct Event {
    bool present = false;  ///< the event is recorded at all
    Date date;
    Place place;
};

struct Person {
    char sex = 'M';                 ///< 'M' or 'F'
    uint8_t origin = 0;             ///< name table the names came from
    std::vector<int32_t> given;     ///< given names (indexes into the origin's table), first is the call name
    int32_t surname = -1;           ///< index into the origin's surname table
    Event birth, christening, death, burial;
    int32_t famc = -1;              ///< family the person is a child of; -1: none
    std::vector<int32_t> fams;      ///< families the person is a spouse in, in order of marriage
    int32_t note = -1;              ///< biography note (index into the note texts); -1: none
    int32_t lineage = 0;            ///< founder couple the person descends from or married into
};

struct Family {
    int32_t husband = -1;           ///< person index
    int32_t wife = -1;              ///< person index
    std::vector<int32_t> children;  ///< person indexes, oldest first
    Event marriage;                 ///< as the trees may tell it (date or place left out)
    int32_t marriageYear = 0;       ///< the year the couple married, known or not
};

struct Population {
    std::vector<Person> persons;
    std::vector<Family> families;
    int32_t lineages = 0;           ///< number of founder couples
};

// Builds a population of exactly `persons` persons (at least 2) from `seed`:
// founder couples born from 1700 on, their descendants and the spouses who
// married in, generation by generation.
Population build_population(int32_t persons, uint64_t seed);

// Names and places
const char* given_name(const Person& p, size_t i);   ///< UTF-8
const char* surname(const Person& p);                ///< UTF-8
struct Town {
    const char* town;
    const char* county;
    const char* country;
};
const Town& town(int32_t index);
const char* note_text(int32_t index);
int32_t note_count();

// Writing
// Both writers produce GEDCOM 5.5.1 in UTF-8 with LF line ends. They return
// 0, or -1 when a write failed (the caller names the file).
int write_single(const Population& pop, FILE* out);

// Noise rates at noise level 1, in parts per million; every rate is scaled by
// the level (0..1) given to write_pair. 0.1 is a moderate level.
struct NoiseRates {
    uint32_t givenVariant = 400000;   ///< Catharina -> Katharina
    uint32_t nickname = 200000;       ///< William -> Bill
    uint32_t surnameVariant = 300000; ///< Smith -> Smyth
    uint32_t diacritics = 500000;     ///< Müller -> Muller or Mueller
    uint32_t typo = 300000;           ///< one letter dropped, doubled, swapped or replaced
    uint32_t middleDropped = 300000;  ///< Johann Georg -> Johann
    uint32_t sexMissing = 100000;     ///< no SEX line
    uint32_t eventMissing = 200000;   ///< an event left out altogether
    uint32_t dateMissing = 200000;    ///< an event without its date
    uint32_t dateShifted = 250000;    ///< year, month or day off
    uint32_t dateVaguer = 400000;     ///< exact date given as year, month-year or ABT
    uint32_t placeMissing = 200000;   ///< an event without its place
    uint32_t placeRewritten = 500000; ///< abbreviated, shortened, with the church, or another country name
};

struct PairFiles {
    FILE* out1;   ///< tree A
    FILE* out2;   ///< tree B
    FILE* truth;  ///< CSV: xref1,xref2
};

// Two trees from one population: each lineage is known to both researchers
// (70%), to A only or to B only (15% each); within a shared lineage each
// researcher misses a person with 10% chance. Tree A lists persons in
// population order as @I1@...; tree B shuffles its records, interleaves
// INDI and FAM, and numbers them in its own order. The truth has one row per
// person in both trees, in A's order, with the xrefs as written (@I7@).
// noise is 0..1. Returns 0, or 1, 2 or 3: the first of out1, out2 and
// truth whose write failed.
int write_pair(const Population& pop, uint64_t seed, double noise, const PairFiles& files);

// The number of population persons that gives trees of about `persons` each.
int32_t pair_population_size(int32_t persons);

}  // namespace gen
