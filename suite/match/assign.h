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
#include <vector>

#include "model.h"

// The pairs of pairs scoring minScore or more chosen one to one, sorted by
// (a, b). A pair decided the same (MatchPair::decided) is taken whatever its
// score and before every other; pairs decided different are not in the list
// at all (match_databases leaves them out).
std::vector<MatchPair> match_assign(const std::vector<MatchPair>& pairs, int minScore);

// The same choice kept up across rounds in which few pairs change: the
// pairs in the order of the choice are kept, and a round re-places only the
// pairs whose weight or score it changed, instead of ordering every pair
// again. pairs must not move or grow between the calls (its pairs' weights,
// scores and decisions may change, through update). choose() gives what
// match_assign(pairs, minScore) gives.
class MatchAssignment {
public:
    MatchAssignment(const std::vector<MatchPair>& pairs, int minScore);
    /// changed: the indices of the pairs changed since the last call, ascending
    void update(const std::vector<MatchPair>& pairs, const std::vector<uint32_t>& changed);
    std::vector<MatchPair> choose(const std::vector<MatchPair>& pairs) const;

    struct Entry {
        uint64_t rank;     ///< descending in the total weight
        uint64_t persons;  ///< a, then b
        uint32_t at;       ///< index in pairs
    };

private:
    int minScore_;
    std::vector<Entry> order_;    ///< the pairs that may be chosen, best first
    std::vector<Entry> spare_;    ///< the order being made by update
    std::vector<char> changed_;   ///< by pair: re-placed by the update running
    int32_t top1_ = 0, top2_ = 0;  ///< above every person index of order_
};
