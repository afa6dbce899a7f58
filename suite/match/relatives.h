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

// The relational rounds over pairs (their relational evidence and score
// rewritten), starting from the assignment chosen (pairs at threshold or
// more count as matched).
void match_relational_rounds(const MatchRelatives& r1, const MatchRelatives& r2,
                             std::vector<MatchPair>* pairs, std::vector<MatchPair> chosen,
                             int threshold);
