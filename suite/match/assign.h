// match, assignment: a one-to-one choice among scored pairs, each person of
// either database in at most one chosen pair.
//
// The choice is deterministic: best total weight first, ties by the lower
// index in database 1, then database 2, whatever the threads. Decisions a
// person has made about pairs (this pair is one person, that pair is not)
// are meant to come in here, as pairs taken before any score and pairs never
// taken, so that one-to-one still holds around them.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "model.h"

// The pairs of pairs scoring minScore or more chosen one to one, sorted by
// (a, b). A pair decided the same (MatchPair::decided) is taken whatever its
// score and before every other; pairs decided different are not in the list
// at all (match_databases leaves them out).
std::vector<MatchPair> match_assign(const std::vector<MatchPair>& pairs, int minScore);

// The same choice kept up across rounds in which few pairs change: what each
// pair's choice was is kept, and a round decides again only the pairs it
// changed and those whose choice a changed decision can reach (the pairs
// sharing a person with one, then theirs, ...), in the order of the choice,
// instead of going through every pair again. pairs must not move or grow
// between the calls (its pairs' weights, scores and decisions may change,
// through update). choose() gives what match_assign(pairs, minScore) gives.
class MatchAssignment {
public:
    /// rounds: update will be called (without, it only costs)
    MatchAssignment(const std::vector<MatchPair>& pairs, int minScore, bool rounds = true);
    /// changed: the indices of the pairs changed since the last call, ascending
    void update(const std::vector<MatchPair>& pairs, const std::vector<uint32_t>& changed);
    std::vector<MatchPair> choose(const std::vector<MatchPair>& pairs) const;

    struct Entry {
        uint64_t rank;     ///< descending in the total weight
        uint64_t persons;  ///< a, then b
        uint32_t at;       ///< index in pairs
    };

private:
    void choose_all(const std::vector<MatchPair>& pairs);
    void index_persons(const std::vector<MatchPair>& pairs);

    int minScore_;
    std::vector<uint64_t> rank_;      ///< by pair: Entry::rank, where it may be chosen
    std::vector<char> taken_;         ///< by pair: chosen
    std::vector<uint32_t> takenOf1_;  ///< by database 1 person: its pair chosen, or none
    std::vector<uint32_t> takenOf2_;  ///< the same by database 2 person
    // By person of each database, the pairs it is in (made by the first
    // update; of1_ or of2_ empty where the pairs are in that person's
    // order): where a changed choice leads.
    std::vector<uint32_t> begin1_, of1_, begin2_, of2_;
    std::vector<char> queued_;  ///< by pair: waiting to be decided again
    std::jthread indexing_;     ///< making the pairs by person
};
