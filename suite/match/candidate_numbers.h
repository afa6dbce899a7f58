// Internal to suite/match: the names and places of both databases numbered
// for the candidate pass (candidates.cpp), each distinct one once, so that a
// comparison already made for two names is looked up by their numbers, not
// made again; and the caches of those lookups. The numbers only stand for
// the texts: what they give are the compare functions' outcomes (compare.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "arrays.h"
#include "match.h"
#include "slots.h"

// One person's names as numbers, side by side so that a pair reads one cache
// line of each person for all its name comparisons.
struct NameIdsOf {
    uint32_t given;    ///< the given names with their canonical form
    uint32_t surname;  ///< the surname with its phonetic codes
    /// The given name and its canonical form, numbered as words, for persons
    /// with exactly one given name (0 for the others): most persons.
    uint32_t first, key;
    MatchFurtherInputs further;  ///< for match_names_further_may_apply
};
// The words of a given name by number (numbered as the single given names
// are), each with the number of its canonical form: persons with several
// given names are compared by these numbers, without their texts, as
// match_compare_given compares them.
static constexpr int GIVEN_WORDS_MAX = 4;
struct GivenWords {
    uint8_t count;   ///< words; 0 for an empty given name
    bool byText;     ///< more words than are kept: compare the texts
    uint32_t word[GIVEN_WORDS_MAX], canon[GIVEN_WORDS_MAX];
};

struct NameIds {
    LargeArray<NameIdsOf> of1, of2;          ///< by person index
    std::vector<GivenWords> givenWords;      ///< by given-name number
    std::vector<std::string_view> wordText;  ///< by word number
};

// The given names of a person by the numbers of their words, for
// match_given_outcome.
struct GivenNumbers {
    const uint32_t* words;
    const uint32_t* canons;
    size_t n;
    const std::vector<std::string_view>* texts;  ///< word text by number
    size_t count() const { return n; }
    uint32_t word(size_t i) const { return words[i]; }
    uint32_t canon(size_t i) const { return canons[i]; }
    std::string_view text(size_t i) const { return (*texts)[words[i]]; }
};

// The folded names of both databases numbered (from 1), each distinct name
// once: a given name with its canonical form, a surname with its phonetic
// codes, all that the name comparisons look at.
NameIds match_name_ids(const Database& d1, const Database& d2);

// The places of both databases numbered (from 1), each distinct folded
// place once, with the number of its first part (the town), and the score
// card of every person.
struct Cards {
    std::vector<std::string_view> placeKeys{std::string_view()};  ///< by number
    std::vector<uint32_t> towns{0};                                ///< by number
    std::vector<const EventAddress*> addresses{nullptr};           ///< by number
    StableIdNumbers ids{std::array<uint32_t, 2>{0, 0}};            ///< by number
    LargeArray<MatchScoreCard> of1, of2;                            ///< by person index
};

Cards match_place_cards(const Database& d1, const Database& d2);

// The outcomes of recent name comparisons of one worker, direct-mapped: a
// slot keeps the last pair of names that hashed to it. A miss costs only the
// comparison, so what the cache holds never changes a result; the table
// grows with the pairs its thread meets, to at most 2^14 slots whatever the
// size of the databases (slots.h). Persons of one block share their surname
// and often their given name; the pairs of whole given names repeat less
// (100 000 persons per side: 2.6 million misses for 3.7 million scored
// pairs, hence the cache of single names below).
template <typename Outcome>
struct OutcomeCache {
    RecentSlots<Outcome, 10, 14> slots;

    static uint64_t key_of(uint32_t idA, uint32_t idB)
    {
        return (static_cast<uint64_t>(idA) << 32) | idB;  // ids start at 1: never 0
    }
    void prefetch(uint32_t idA, uint32_t idB) const { slots.prefetch(key_of(idA, idB)); }

    template <typename Compare>
    Outcome get(uint32_t idA, uint32_t idB, const Compare& compare)
    {
        return slots.get(key_of(idA, idB), compare);
    }
};
