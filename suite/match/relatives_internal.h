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

// Fewer pairs than this in either pool, of a stratum and a relation, and the
// priors stand as they are: a small database (the example trees) says too
// little to move them. (Since the model weighs what namesakes share as
// namesakes, few pairs of two persons matched elsewhere reach a probable
// score: 3 000 persons per side give some 40 of them with spouses, 10 000
// some 50 to 100.)
inline constexpr uint64_t RELATION_MIN_PAIRS = 25;

// The child a family leaves (relational_child_left.cpp): what the gaps
// between matched brothers and sisters show of it under the matching m.
struct ChildLeft {
    double bits = 0.0;    ///< log2 of the share of pairs of one person over that of siblings; 0: unknown
    double share = -1.0;  ///< of the gaps of one unmatched child on each side, those of one child renamed; -1: unknown
};
ChildLeft match_child_left_bits(const RelativeLists& r1, const RelativeLists& r2, const Matching& m);
// Whether a pair is of a child left: either parent's level REL_AGREE_LEFT.
bool match_is_child_left(const RelativeLists& r1, const RelativeLists& r2, const MatchPair& p,
                         uint8_t parentsDiffer, const Matching& m);
// The weight in [lo, hi] of the child left that makes its pairs of two
// unmatched persons (left: their places in pairs) one person as often, on
// average, as share says, with every other weight as w has it.
double match_child_left_calibrated(const RelativeLists& r1, const RelativeLists& r2,
                                   const std::vector<MatchPair>& pairs,
                                   const std::vector<uint8_t>& parentsDiffer,
                                   const std::vector<size_t>& left, const Matching& m,
                                   const RelationalWeights& w, double share, double lo, double hi);
