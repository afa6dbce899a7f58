// Internal to suite/match: what the keys of a person (block_keys.cpp) and
// the splitting of a large block (block_split.cpp) share: the kinds of key,
// what one person's keys are made of, and the values of the facets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block_keys.h"
#include "people.h"

// Years either side of the birth span that a lookup reaches: a year written
// a few years off still meets its candidates.
inline constexpr int BLOCK_YEAR_SLACK = 3;
// Dates spanning more years than this get no keys that name a year.
inline constexpr int BLOCK_YEAR_SPAN = 4;
// A given name longer than this is no name to block on (its code would cost
// more than it tells).
inline constexpr size_t BLOCK_NAME_MAX = 64;

enum KeyKind : uint64_t {
    KEY_SOUNDEX = 1,      ///< surname Soundex, given initial, birth decade
    KEY_DM = 2,           ///< surname Daitch-Mokotoff code, given initial, birth decade
    KEY_GIVEN = 3,        ///< canonical given name, surname initial, birth year
    KEY_ALL_SOUNDEX = 4,  ///< surname Soundex, given initial: the pass without dates
    KEY_ALL_DM = 5,       ///< Daitch-Mokotoff code, given initial: the pass without dates
    KEY_SPOUSE_NAMES = 6, ///< Soundex of a spouse's given name and surname: the own names replaced or misspelt
    KEY_DEATH = 7,        ///< given and surname initials, death year
    KEY_YEAR = 8,         ///< surname Soundex, birth year: given names that differ in initial
    KEY_BIRTH_DATE = 9,   ///< the full birth date, day and month in either order
    KEY_NAMES = 10,       ///< Soundex of surname and of a given name, in either field
    KEY_GIVEN_YEAR = 11,  ///< Soundex of the given name, sex, birth year: surname replaced or missing
    KEY_PLACE_YEAR = 12,  ///< town and year of birth, for persons without a name
    KEY_DEATH_DATE = 14,  ///< the full death date, day and month in either order
    KEY_GIVEN_DEATH = 15, ///< Soundex of the given name, sex, death year
    KEY_ID = 13,          ///< the stable identifier (_UID, FamilySearch id)
    KEY_ADDRESS = 16,     ///< house number and Soundex of the street: names replaced or missing
    KEY_ALL_GIVEN = 18,   ///< canonical given name, surname initial: the pass without dates
    KEY_TOWN_YEAR = 19,   ///< town and year of birth, given initial: the surname replaced or misspelt
    KEY_PARENTS = 20,     ///< given initial, Soundex of the father's and the mother's given names
    KEY_DAY_MONTH = 21,   ///< day and month of birth, century, Soundex of the given name: the year slipped
    KEY_LAST = KEY_DAY_MONTH,
};
static_assert(KEY_LAST <= BLOCK_KIND_BITS, "a key's kind fits its low bits");

// What the keys of one person are made of.
struct KeyParts {
    bool hasSurname, hasGiven;
    uint64_t soundex, dm0, dm1, given;
    uint64_t initials[26];  ///< initial of the given name as written and of its canonical form; every letter for a name in Hebrew or Arabic script
    int initialCount;
    uint64_t surnameInitial;
    bool born, died;       ///< a usable birth (or christening) and death (or burial) span
    int bornLo, bornHi, diedLo, diedHi;
    uint64_t givenSoundex;  ///< Soundex of the first given name (0: none)
    uint64_t names;         ///< the two Soundex codes in either order (0: a name missing)
    uint64_t birthDate;     ///< the full birth date (0: none)
    uint64_t deathDate;     ///< the full death date (0: none)
    uint64_t town;          ///< town of birth of a person without a name (0: none or named)
    uint64_t birthTown;     ///< town of birth (or christening) of anyone (0: none)
    char sex;               ///< 'M', 'F' or 'U'
};

// The parts of the keys of person p.
KeyParts block_key_parts(const Person& p);

// A facet's value as the 32 bits kept, never BLOCK_FACET_MISSING.
uint32_t block_facet_value(uint64_t h);

// The canonical given names of a person's father, mother and spouses, each
// joined with the relation; returns how many (at most BLOCK_KIN_MAX).
int block_kin_names(const Database& db, int32_t person, uint32_t* out);
