// match, relational rounds: the evidence of matched relatives.
//
// A pair gains when the fathers, mothers, spouses or children of its two
// persons are matched to each other, and loses when they are matched to
// somebody else, when its parents have other names, or when both trees name
// a relative and the two are not linked. What each weighs is learned from
// the two databases on every run (match_relational_weights), today's
// constants being the priors a small database keeps. Which relatives are matched depends on the assignment,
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
    std::vector<char> sex;  ///< by person: 'M', 'F', or 'U' where not known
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

// The relations a pair's evidence reads, and the level of each under an
// assignment: none (either tree names no such relative), agree (matched to
// each other; for children, one, two, or three and more of them), elsewhere
// (both trees name them and they are matched to other persons), names
// differ (parents of given names that differ, not matched to each other),
// unlinked (both trees name them, not matched to each other otherwise);
// for spouses, agreement of the only spouse (each of the two persons has one
// spouse in each tree, the one the other is matched to, and has no other;
// the given names of the two or of their spouses do not conflict); for the
// father, agreement of the child left (the given names conflict, father and
// mother are matched to each other, and in each tree, among the father's
// children in the family's order, the pair's person is the only one not
// matched elsewhere between the nearest siblings before and after it that
// are matched into the other family, those being matched to each other or
// both the family's end: of the family's children these two are the ones
// the assignment left in one place).
enum Relation : uint8_t { RELATION_FATHER, RELATION_MOTHER, RELATION_SPOUSE, RELATION_CHILD, RELATIONS };
enum RelationLevel : uint8_t {
    REL_NONE, REL_AGREE, REL_ELSEWHERE, REL_NAMES_DIFFER, REL_UNLINKED, REL_AGREE_2, REL_AGREE_3,
    REL_AGREE_ONLY, REL_AGREE_LEFT, REL_LEVELS,
};

// What each level of each relation weighs (bits), apart for three strata of
// pairs (match_stratum_of): those whose sexes conflict (a husband and his
// wife share their children), those whose given names conflict (siblings
// share their parents, a man's two wives their husband), and the others.
// REL_NONE weighs 0.
enum RelationalStratum : uint8_t { STRATUM_NAMES_AGREE, STRATUM_GIVEN_CONFLICT, STRATUM_SEX_CONFLICT, STRATA };
struct RelationalWeights {
    double weight[STRATA][RELATIONS][REL_LEVELS];
};
// The priors: the weights a database too small to learn from is matched
// with.
const RelationalWeights& match_prior_relational_weights();
// The weights estimated from the pairs: log2(m / u) of each level, m being
// how often the pairs of the assignment chosen (at threshold or more) show
// it, u how often the pairs of a person matched to somebody else (surely not
// one person) with an own score of rivalScore or more do, among pairs whose
// two trees both name that relative (where the given names or the sexes
// conflict, pairs of which only one person is matched elsewhere: two members
// of one family both matched elsewhere are no sample of the pairs the
// assignment leaves open); drawn towards the priors, which stand
// where either kind of pair is too few. Where the given names do not
// conflict, the u of agreement is the chance that two persons at random have
// relatives matched to each other, as the own evidence and the prior are
// taken against persons at random (namesakes of one family, who share their
// parents, share their odds instead: rivals.h).
// Where only the given names conflict, a matched spouse or matched
// children are weighed against persons at random too (a wife of one family
// is one person's, whatever her given name in either tree; only a man's
// second wife shares his matched spouse with her), but never beyond 12 bits.
// Agreement never weighs less than 0, the other levels never more; no
// weight learned so goes beyond 12 bits either way, or log2 of the persons of
// the smaller database where that is more.
//
// The only spouse matched (REL_AGREE_ONLY) is learned otherwise: of the
// pairs of two persons whose only spouses are matched to each other (one
// pair for each couple of one spouse each whose partners are matched), the
// share that are one person, by expectation-maximisation over their own
// evidence, drawn towards nine in ten as if five pairs had shown it. Its
// weight takes a pair from the prior odds of a pair at random (priorOddsBits,
// the model's log2 of them) to that share: few such pairs are of two
// persons, a man's wife in one tree and his other wife in the other, and the
// pair's own evidence tells those apart. Never less than the weight of a
// spouse matched; where the given names agree, never more than the bound
// above (the pair's own evidence rarely needs more, and namesakes at scale
// must not gain), where they conflict not bounded but by the share. The u of
// a spouse matched (REL_AGREE) leaves such pairs out.
//
// The child left (REL_AGREE_LEFT, given names in conflict only) weighs as a
// parent matched (whose m and u count the pairs of either level), plus
// log2(m / u) of the families: m the share of the children matched to each
// other (and renamed ones) that are a child left, u the share of the pairs
// of siblings (one child of a matched family in each tree, not each other)
// that are. A gap between children matched to each other with one child
// unmatched on each side holds a child renamed, or two siblings each of
// whom only one tree holds; the latter are taken to come as often as the
// sexes of such children conflict, over the share of pairs of siblings
// whose sexes do (where no sexes are known: as the gaps with one such child
// on either side alone say, independently). Never beyond 12 bits, never
// below a parent matched; with fewer than 25 gaps of matched parents with
// children, a parent matched. pairs: sorted by persons, as
// match_candidates gives them.
RelationalWeights match_relational_weights(const MatchRelatives& r1, const MatchRelatives& r2,
                                           const std::vector<MatchPair>& pairs,
                                           const std::vector<uint8_t>& parentsDiffer,
                                           const std::vector<MatchPair>& chosen, int threshold,
                                           int rivalScore, double priorOddsBits);

// The relational rounds over pairs (their relational evidence and score
// rewritten), starting from the assignment chosen (pairs at threshold or
// more count as matched); the assignment they end with. parentsDiffer:
// match_parents_differ of the pairs.
std::vector<MatchPair> match_relational_rounds(const MatchRelatives& r1, const MatchRelatives& r2,
                             std::vector<MatchPair>* pairs,
                             const std::vector<uint8_t>& parentsDiffer,
                             const RelationalWeights& weights, std::vector<MatchPair> chosen,
                             int threshold);
