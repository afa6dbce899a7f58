// match, blocking: which persons of database 1 a person of database 2 is
// compared with at all.
//
// Every person of database 1 is filed under keys made of its normalised
// names and dates (normalise.h); a person of database 2 looks up the keys it
// would meet a match under, and the persons filed under any of them are its
// candidates. A key shared by many persons is not cut off but split by
// further keys (the given name's code, the birth year, the sex, the names
// of parents and spouses...), so that each lookup takes a small group and
// the cost stays linear in the persons, while namesakes that share those
// further keys still meet however many they are. The index is read-only
// once built, so any number of threads may look up in it at once; the
// candidates of a person do not depend on the threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "arrays.h"
#include "people.h"

// The hashes the keys are made of (also good for tables of names).
inline uint64_t match_hash_mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

inline uint64_t match_hash_text(std::string_view s)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

// The keys of database 1 sorted, each with the person filed under it, with a
// table of where each run of keys with the same top bits (a bucket) begins:
// a lookup reads one table entry and a run of one or two keys instead of
// binary searching the whole index. An entry is one word: the key without
// the bits its bucket already gives, then the person in those bits (there
// are at least as many buckets as persons), so that the entries sort as
// (key, person) and a lookup reads the persons with the keys.
struct BlockTable {
    int shift = 64;                   ///< a key's bucket is key >> shift
    LargeArray<uint32_t> start;       ///< by bucket, one more at the end: first entry of the bucket
    ShrinkableArray<uint64_t> entries;  ///< key << (64 - shift) | person, sorted

    size_t size() const { return entries.size(); }
    int32_t person(size_t entry) const
    {
        return static_cast<int32_t>(entries[entry] & ((uint64_t{1} << (64 - shift)) - 1));
    }
};
// The keys of database 1 (tables[0]), then the parts of its large blocks
// filed under one further key each (tables[1]), the parts of those still
// large (tables[2]), and so on.
struct BlockIndex {
    std::vector<BlockTable> tables;
    size_t persons = 0;  ///< of database 1
};

// What a lookup takes of a block it cannot split further (its persons are
// alike in every key, or the person looking has no value to split by): a
// window of this many, from a place the person looking sets.
inline constexpr uint32_t MATCH_BLOCK_WINDOW = 256;

// The index of every person of database 1, built on the workers; the same
// index whatever the threads.
BlockIndex match_block_index(const Database& d1);

// What a thread keeps from one person's lookups to the next: scratch space,
// and where the keys it looked up lately lie in the index. Persons alike,
// taken one after the other, look up many of the same keys; what this holds
// never changes a candidate.
struct BlockScratch {
    struct Recent {
        uint64_t key;
        uint32_t begin;      ///< first entry of the key in its table
        uint32_t count : 24; ///< entries filed under it
        uint32_t depth : 8;  ///< the table; BLOCK_RECENT_EMPTY: a free slot
    };
    struct Lookup {
        uint64_t key;
        bool swapped;         ///< for the person with given name and surname swapped
        uint32_t begin, end;  ///< the key's entries in its table, once looked up
    };
    static constexpr int RECENT_BITS = 12;
    std::vector<uint64_t> probe;
    std::vector<Recent> recent;       ///< direct-mapped by key
    std::vector<Lookup> level, next;  ///< the keys of one table, and of the next
    std::vector<uint64_t> seen;       ///< a bit per person of database 1, all clear between calls
    std::vector<uint64_t> nextProbe;  ///< the keys of nextPerson, made ahead
    int32_t nextPerson = -1;
};

// The candidates in database 1 of person `person` of database 2 (d2): person
// indices, ascending, each once. probe (or scratch) is scratch space the
// caller keeps between calls.
void match_block_candidates(const BlockIndex& index, const Database& d2, int32_t person,
                            std::vector<uint64_t>* probe, std::vector<int32_t>* found);
void match_block_candidates(const BlockIndex& index, const Database& d2, int32_t person,
                            BlockScratch* scratch, std::vector<int32_t>* found);
// Ahead of match_block_candidates for `person` with the same scratch: its
// keys made and what their lookups read first asked for from memory
// (match_block_ahead), then what that leads to (match_block_ahead_more), while
// the caller does other work between the calls.
void match_block_ahead(const BlockIndex& index, const Database& d2, int32_t person,
                       BlockScratch* scratch);
void match_block_ahead_more(const BlockIndex& index, const BlockScratch& scratch);
