// match, namesakes of one family: a pair is not decided by names alone.
//
// A family often gives a name twice: a son named after his father, a
// grandson after his grandfather, a child after a sibling who died young.
// When a person of one database could be either of two namesakes of one
// family in the other, and nothing tells them apart, the names say nothing
// about which of the two it is. So each pair's odds are shared with those of
// its rivals: the pairs of the same person with a namesake (the same given
// name, canonically, and surname) who is a parent, a child or a sibling of
// the other person and who is not matched to somebody else. With odds O of
// the pair and O' of its rivals, the three cases "this one", "the rival" and
// "neither" leave the pair the odds O / (1 + O'). A rival that the dates, the
// places or the relatives set apart has small odds and takes little.
#pragma once

#include <cstdint>
#include <vector>

#include "model.h"
#include "people.h"

// Each person's namesakes among their parents, children and siblings. The
// siblings are a group (the children of one family with one name, two or
// more), held once for the group, not by each of them: a family of n
// namesake children costs n, not n * n. The parents and children are listed
// by person, the siblings left out.
struct FamilyNamesakes {
    std::vector<uint32_t> begin;  ///< by person, one more at the end
    std::vector<int32_t> persons;
    std::vector<int32_t> group;   ///< by person: the group of siblings of one name, -1: none
};
FamilyNamesakes match_family_namesakes(const Database& db);

// Lowers the relational evidence (and the score) of every pair of pairs
// (sorted by (a, b)) that has rivals, by log2(1 + O') for the odds O' of its
// rivals (match_score_percent's odds of their total weights, as they are
// before any of them is lowered), those matched elsewhere in chosen (at
// threshold or more) left out.
void match_share_with_rivals(const FamilyNamesakes& n1, const FamilyNamesakes& n2,
                             std::vector<MatchPair>* pairs, const std::vector<MatchPair>& chosen,
                             int threshold);
