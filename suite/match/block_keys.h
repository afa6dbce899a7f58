// match, blocking's keys (internal to block.cpp and block_keys.cpp): the
// keys a person of database 1 is filed under and those a person of database
// 2 looks up, and the further keys a large block is split by.
//
// A key is a hash whose low bits name its kind; a probe key may carry
// BLOCK_PROBE_SWAPPED, meaning it looks for the person with given name and
// surname swapped, so a block it finds is split by the swapped names too.
#pragma once

#include <cstdint>
#include <vector>

#include "people.h"

inline constexpr uint64_t BLOCK_KIND_BITS = 31;     ///< the kind of a key, in its low bits
inline constexpr uint64_t BLOCK_PROBE_SWAPPED = 32; ///< on a probe key only
inline constexpr uint64_t BLOCK_LOW_BITS = 63;      ///< both of the above

// The keys under which person `person` of database 1 is filed (out is
// cleared).
void block_filed_keys(const Database& db, int32_t person, std::vector<uint64_t>* out);
// The keys person `person` of database 2 looks up (out is cleared).
void block_probe_keys(const Database& db, int32_t person, std::vector<uint64_t>* out);

// The further keys of a person, by which a block too large to take whole is
// split ("facets"): the given name's canonical form and its Soundex, the
// surname's Soundex, the sex, the birth year, the town of birth, and the
// given names of the parents and spouses. A value that is missing is filed
// as BLOCK_FACET_MISSING, which every lookup also reads: a person without
// the value is never split away from one with it.
enum BlockFacet : uint8_t {
    FACET_NONE = 0,
    FACET_GIVEN_CODE,  ///< Soundex of the first given name
    FACET_SURNAME_CODE,
    FACET_SEX,
    FACET_YEAR,        ///< birth (or christening) year
    FACET_TOWN,        ///< town of birth (or christening)
    FACET_KIN,         ///< canonical given names of the father, the mother, each spouse
};
inline constexpr uint32_t BLOCK_FACET_MISSING = 1;
inline constexpr int BLOCK_KIN_MAX = 4;  ///< kin values kept of one person (parents and two spouses)

// The values as 32-bit hashes: the facets of every person of database 1 are
// held while the index is built, at the peak of match's memory. Two values
// with one hash only join two parts of a block.
struct BlockFacets {
    uint32_t givenCode, surnameCode, town;
    uint32_t kin[BLOCK_KIN_MAX];
    uint8_t kinCount;
    char sex;            ///< 'M', 'F' or 'U'
    bool year;           ///< a birth year narrow enough to split by
    int16_t yearLo, yearHi;
};
// The facets of person `person` of db; with swapped, of the person with
// given name and surname swapped.
BlockFacets block_facets(const Database& db, int32_t person, bool swapped);

// A block of more persons of database 1 than block_split_run(key) is split
// by a further key. The keys that leave out a field a true pair shares
// (the surname's code with the year and not the given name's initial, the
// given name's code with the year and not the surname...) meet more persons
// who are not the one and are split sooner. Measured on gedgen pairs at
// noise 0.1, seed 1: with 24 and 8, 59 candidates a person at 100 000
// persons per side and 98 at 300 000, at pair completeness 0.9971 and
// 0.9965; the cap of 300 that dropped larger blocks gave 83 and 230, at
// 0.9963 and 0.9963. Lower limits (16 and 8, one step of the making) cost
// pair completeness for a few candidates less.
inline constexpr uint32_t BLOCK_SPLIT_RUN = 24;
inline constexpr uint32_t BLOCK_SPLIT_RUN_MIN = 8;
uint32_t block_split_run(uint64_t key);
// The facets a block may be split by, one after the other, at most.
inline constexpr int BLOCK_SPLIT_DEPTH = 4;
// The facet a block of key kind `kind` is split by at depth `depth` (from 0),
// FACET_NONE past the last.
BlockFacet block_split_facet(uint64_t kind, int depth);
// The key of the part of block `key` holding the persons whose facet has
// the value `value`.
uint64_t block_refined_key(uint64_t key, BlockFacet facet, uint64_t value);
// The values of facet a person of database 1 is filed under (one at least:
// BLOCK_FACET_MISSING when it has none).
void block_filed_values(const BlockFacets& f, BlockFacet facet, std::vector<uint64_t>* out);
// The values of facet a person of database 2 looks up (BLOCK_FACET_MISSING
// among them); false when it has no value of its own to split by.
bool block_probe_values(const BlockFacets& f, BlockFacet facet, std::vector<uint64_t>* out);
