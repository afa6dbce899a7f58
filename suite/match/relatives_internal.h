// Internal to suite/match: what the relational rounds (relatives.cpp) and the
// estimate of the relational weights (relational_weights.cpp) share: who is
// matched to whom under an assignment, and the level of each relation of a
// pair under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "match.h"

// Who each person is matched to in the current assignment (-1: nobody).
struct Matching {
    std::vector<int32_t> of1;  ///< database 1 person -> database 2 person
    std::vector<int32_t> of2;  ///< database 2 person -> database 1 person
    /// by database 1 person: matched in a pair whose given names or sexes
    /// conflict (1) or not (0)
    std::vector<char> conflict1;
};

// The Matching of the pairs of chosen scored at threshold or above, or
// decided, among n1 and n2 persons.
Matching match_matching_of(const std::vector<MatchPair>& chosen, size_t n1, size_t n2, int threshold);

// The level of each relation of a pair under an assignment.
struct Levels {
    uint8_t of[RELATIONS];
};

Levels match_relation_levels(const RelativeLists& r1, const RelativeLists& r2, const MatchPair& p,
                             uint8_t parentsDiffer, const Matching& m);

// The stratum of a pair (RelationalStratum): whether its sexes conflict,
// else whether its given names do. Siblings share their parents, a man's two
// wives their husband, a husband and his wife their children, so among pairs
// of other given names or of a man and a woman matched relatives say less. (1 000 000 persons per
// side: a husband and a wife of one name, their children matched to each
// other and weighed against persons at random, came to the score of 70 that
// a conflict of sexes allows at most; of those scored 70 to 79 with matched
// relatives and given names that agree, a quarter were one person.)
int match_stratum_of(const MatchPair& p);
