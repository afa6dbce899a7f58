// Internal to suite/match: the names and places of both databases numbered
// for the candidate pass (candidates.cpp), each distinct one once, so that a
// comparison already made for two names is looked up by their numbers, not
// made again; and the caches of those lookups. The numbers only stand for
// the texts: what they give are the compare functions' outcomes (compare.h).
#pragma once

#include <atomic>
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
    std::vector<GivenWords> givenWords;      ///< by given-name number
    std::vector<std::string_view> wordText;  ///< by word number
};

// What the candidate pass reads first of each person of a pair, in one line
// of the caches: the numbers of its names and the facts of its score card.
// Most pairs are told from these alone (match_card_below) and go no further:
// read apart, as the names' numbers and the whole card, they were two or
// three lines of memory a pair (1 000 000 persons per side: 147 million
// pairs, each person of database 1 read at random).
struct alignas(64) CandidateLine {
    NameIdsOf names;
    MatchCardFacts facts;
};
static_assert(sizeof(CandidateLine) == 64, "a person's line is one line of the caches");
struct CandidateLines {
    LargeArray<CandidateLine> of1, of2;  ///< by person index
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
// codes, all that the name comparisons look at. Each person's numbers go to
// the names of its line (lines sized to the databases).
NameIds match_name_ids(const Database& d1, const Database& d2, CandidateLines* lines);

// The places of both databases numbered (from 1), each distinct folded
// place once, with the number of its first part (the town), and the score
// card of every person: its places here, its facts in its line (lines sized
// to the databases).
struct Cards {
    std::vector<std::string_view> placeKeys{std::string_view()};  ///< by number
    std::vector<uint32_t> towns{0};                                ///< by number
    std::vector<const EventAddress*> addresses{nullptr};           ///< by number
    StableIdNumbers ids{std::array<uint32_t, 2>{0, 0}};            ///< by number
    LargeArray<MatchCardPlaces> of1, of2;                           ///< by person index
};

Cards match_place_cards(const Database& d1, const Database& d2, CandidateLines* lines);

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

// The outcomes of comparisons of two numbered words, shared by every thread:
// a pair of words is compared once, by the first thread to meet it, as far
// as the slots keep it (direct-mapped, a slot the last pair that hashed to
// it). A thread's own cache above (OutcomeCache) meets again only what that
// thread met: 1 000 000 persons per side, 6.8 million comparisons of given
// names' words in the threads' caches' misses for 1.3 million pairs of
// words. A slot is one word, both numbers and the outcome, read and written
// whole without a lock: a thread reads an empty slot, another pair's or
// this pair's, whose outcome is the same whoever wrote it; so what the slots
// hold never changes a result.
template <typename Outcome>
class SharedOutcomes {
    static_assert(sizeof(Outcome) == 1, "an outcome is a byte of the slot");

public:
    /// Numbers of ID_BITS bits at most are kept; pairs of larger ones are
    /// compared each time.
    static constexpr int ID_BITS = 28;

    /// About as many slots as twice `pairs` (from 2^MIN_BITS to 2^MAX_BITS).
    explicit SharedOutcomes(size_t pairs)
    {
        while (bits_ < MAX_BITS && (size_t{1} << bits_) < 2 * pairs)
            ++bits_;
        slots_.assign(size_t{1} << bits_, 0);
    }

    template <typename Compare>
    Outcome get(uint32_t idA, uint32_t idB, const Compare& compare)
    {
        if ((idA | idB) >> ID_BITS)
            return compare();
        // ids start at 1: a key is never 0, the empty slot's
        uint64_t key = (static_cast<uint64_t>(idA) << ID_BITS | idB) << 8;
        std::atomic_ref<uint64_t> slot(slots_[static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_))]);
        uint64_t held = slot.load(std::memory_order_relaxed);
        if ((held & ~uint64_t{0xFF}) == key)
            return static_cast<Outcome>(held & 0xFF);
        Outcome outcome = compare();
        slot.store(key | static_cast<uint8_t>(outcome), std::memory_order_relaxed);
        return outcome;
    }

    size_t slots() const { return slots_.size(); }

private:
    // 2^21 slots, 16 MB, at 1 000 000 persons per side.
    static constexpr int MIN_BITS = 12, MAX_BITS = 21;
    int bits_ = MIN_BITS;
    LargeArray<uint64_t> slots_;
};
