// match, the genealogical facts: pairs that cannot be one person.
//
// Put together with both families, the two records of a pair would make one
// person with the parents and the children of both. That person is refused
// when the dates say it cannot be: born after one of their own children, or
// less than MATCH_PARENT_MIN_AGE years before one; a child born after their
// death (more than a year after it, for a father); born less than
// MATCH_PARENT_MIN_AGE years after a parent, or after a parent's death (more
// than a year after a father's). Only the relatives of the other side are
// read against each record, and a rule that either record breaks with its
// own relatives is not read at all, nor are the dates of a record born after
// its own christening, death or burial: a tree that contradicts itself says
// nothing about the pair. The other hard rules (a sex conflict, an
// impossible life span of the two records) are the model's (model.h).
//
// Every date counts across its whole span: "ABT 1850" as 1850 give or take
// MATCH_FACT_ABOUT_SLACK, "BEF 1850" with no earliest year, "AFT 1850" with
// no latest, a range as its two ends, a dual year as both years; a
// christening or a death bounds a birth from above, a burial a death. A pair
// is refused only when every reading of its dates conflicts, and one wrong
// date among many relatives does not refuse it: of several children, two
// must conflict; of two parents with dates, both. Where the two records'
// years of birth cannot both be right, one of them is wrong, and the pair is
// refused only when neither record's dates fit the other's relatives.
#pragma once

#include <cstdint>
#include <vector>

#include "model.h"
#include "people.h"

// Youngest age at which a person has a child, in whole years of birth: a
// birth year at least this far after the parent's.
inline constexpr int MATCH_PARENT_MIN_AGE = 12;
// How far "ABT", "EST" and "CAL" may be from their year, for these rules:
// wider than the comparison of two dates (compare.h), as a researcher's
// estimate can be a decade out.
inline constexpr int MATCH_FACT_ABOUT_SLACK = 10;

// What the rules read of one person and their parents and children, in years
// (int16_t: the dates' own width). An unknown lower bound is INT16_MIN and an
// unknown upper bound INT16_MAX, so that no comparison with it holds.
struct LifeBounds {
    int16_t bornLo;        ///< earliest year of birth
    int16_t bornHi;        ///< latest year of birth
    int16_t diedHi;        ///< latest year of death
    /// the children's earliest years of birth: the second latest of them
    /// (the latest, for one child)
    int16_t childBornLo;
    /// the children's latest years of birth: the second earliest of them
    /// (the earliest, for one child)
    int16_t childBornHi;
    int16_t fatherBornLo;  ///< the father's earliest year of birth
    int16_t fatherDiedHi;  ///< the father's latest year of death
    int16_t motherBornLo;
    int16_t motherDiedHi;
    char sex;  ///< 'M', 'F' or 'U'
    /// the groups of rules the person breaks with their own parents and
    /// children (as a parent, as a child: bits 1 and 2)
    uint8_t selfConflicts;
};

// The bounds of every person of a database, by person index.
std::vector<LifeBounds> match_life_bounds(const Database& db);

// Whether a (database 1) and b (database 2) cannot be one person.
bool match_impossible_as_one(const LifeBounds& a, const LifeBounds& b);

// Whether pair is refused: its persons cannot be one, and it is neither
// decided the same (MatchPair::decided) nor a pair of one stable identifier,
// which a person or a program has vouched for whatever the dates say (as
// the model's own hard rules are lifted).
bool match_refused(const std::vector<LifeBounds>& bounds1, const std::vector<LifeBounds>& bounds2,
                   const MatchPair& pair);
// The same with the fathers (fathers), the mothers (mothers) of the pair
// read across both trees, as the parents of one person: matched to each
// other, each tree's dates of them are one person's, one of two that
// disagree wrong, and either may be; so each bound is the looser of the two
// trees' (where only one tree dates the parent, that one).
bool match_refused_across(const LifeBounds& a, const LifeBounds& b, const MatchPair& pair,
                          bool fathers, bool mothers);
// Removes from pairs (kept in their order) every pair refused.
void match_refuse_impossible(const std::vector<LifeBounds>& bounds1,
                             const std::vector<LifeBounds>& bounds2,
                             std::vector<MatchPair>* pairs);
