// match, relational rounds: the evidence of matched relatives.
//
// A pair gains when the fathers, mothers, spouses or children of its two
// persons are matched to each other, and loses when they are matched to
// somebody else. Which relatives are matched depends on the assignment,
// which depends on the scores: the rounds recompute the relational evidence
// from the assignment and assign again until the assignment is stable (or
// alternates, or a bound of rounds is reached). Deterministic: each round
// follows from the one before, whatever the threads.
#pragma once

#include <cstdint>
#include <vector>

#include "assign.h"
#include "people.h"

// Parents, spouses and children of every person, computed once for all
// rounds: a round then reads small arrays instead of the persons and their
// families (looking up the parents alone was 2 % of the processor time of
// a match at 100 000 persons per side, perf record).
struct RelativeLists {
    std::vector<int32_t> father, mother;            ///< by person, -1: none
    std::vector<uint32_t> spouseBegin, childBegin;  ///< by person, one extra at the end
    std::vector<int32_t> spouses, children;
};

// For each person, the persons whose relational evidence reads who that
// person is matched to: its children (it is their parent), its spouses, its
// parents (it is their child). A round then recomputes only the pairs with a
// person whose relative changed partner; the others keep what they had, bit
// for bit. Every relationship of every family is listed, so the lists hold
// at least what relational_evidence reads. 300 000 persons per side: the ten
// rounds took 3.7 s recomputing every one of 3.6 million pairs each time, and
// 1.8 s this way, most of it now the assignments (timed around them).
struct Dependents {
    std::vector<uint32_t> begin;  ///< by person, one more at the end
    std::vector<int32_t> persons;
};

// Both, for one database.
struct MatchRelatives {
    RelativeLists lists;
    Dependents dependents;
};
MatchRelatives match_relatives(const Database& db);

// For each pair, the parents that both trees name with given names that
// differ (match_compare_given gives "different names": not a variant, a
// nickname, a typo or another of their names): bit 1 the fathers, bit 2
// the mothers. Such parents, unless matched to each other after all, say
// the two are of different families (cousins of one name).
inline constexpr uint8_t MATCH_FATHERS_DIFFER = 1, MATCH_MOTHERS_DIFFER = 2;
std::vector<uint8_t> match_parents_differ(const Database& d1, const Database& d2,
                                          const MatchRelatives& r1, const MatchRelatives& r2,
                                          const std::vector<MatchPair>& pairs);

// What parents of names that differ, not matched to each other, weigh
// (bits, at most 0): log2(m / u), m being how often the pairs of an
// assignment show it, u how often the pairs of two persons each matched to
// somebody else do (namesakes that blocking brought together, surely not
// one person), both among pairs whose two trees name that parent, drawn
// towards priors that a small database falls back on.
struct ParentNameWeights {
    double father;
    double mother;
};
ParentNameWeights match_parent_name_weights(const MatchRelatives& r1, const MatchRelatives& r2,
                                            const std::vector<MatchPair>& pairs,
                                            const std::vector<uint8_t>& parentsDiffer,
                                            const std::vector<MatchPair>& chosen, int threshold);

// The relational rounds over pairs (their relational evidence and score
// rewritten), starting from the assignment chosen (pairs at threshold or
// more count as matched). parentsDiffer: match_parents_differ of the pairs,
// weighed by names.
void match_relational_rounds(const MatchRelatives& r1, const MatchRelatives& r2,
                             std::vector<MatchPair>* pairs,
                             const std::vector<uint8_t>& parentsDiffer,
                             const ParentNameWeights& names, std::vector<MatchPair> chosen,
                             int threshold);
