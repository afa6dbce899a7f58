// The weight of the child a family leaves: the child not accounted for
// between brothers and sisters matched to each other, learned from how
// often such gaps hold one child renamed (relatives.h).
#include "match.h"
#include "relatives_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Whether the pair is of a child left (either parent's level REL_AGREE_LEFT);
// a cheap test of the parents first, as most pairs have none matched.
bool match_is_child_left(const RelativeLists& r1, const RelativeLists& r2, const MatchPair& p,
                         uint8_t parentsDiffer, const Matching& m)
{
    if (match_stratum_of(p) != STRATUM_GIVEN_CONFLICT)
        return false;
    size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
    auto matched = [&m](int32_t x, int32_t y) { return x >= 0 && y >= 0 && m.of1[static_cast<size_t>(x)] == y; };
    if (!matched(r1.father[a], r2.father[b]) && !matched(r1.mother[a], r2.mother[b]))
        return false;
    Levels l = match_relation_levels(r1, r2, p, parentsDiffer, m);
    return l.of[RELATION_FATHER] == REL_AGREE_LEFT || l.of[RELATION_MOTHER] == REL_AGREE_LEFT;
}

// The weight of the child left that makes the chance its pairs of two
// unmatched persons are one person, on average over them, the share of one
// person that the families show (share): each pair with its own evidence and
// its other relations as weights has them. Pairs whose own evidence says
// little beyond their given names then stand where the families put them,
// and the own evidence still orders them (a child of the year of its
// counterpart above one of another decade).
double match_child_left_calibrated(const RelativeLists& r1, const RelativeLists& r2,
                                   const std::vector<MatchPair>& pairs,
                                   const std::vector<uint8_t>& parentsDiffer,
                                   const std::vector<size_t>& left, const Matching& m,
                                   const RelationalWeights& w, double share, double lo, double hi)
{
    std::vector<MatchPair> others;  // each with its relational evidence but the child left's
    others.reserve(left.size());
    for (size_t i : left) {
        MatchPair p = pairs[i];
        Levels l = match_relation_levels(r1, r2, p, parentsDiffer[i], m);
        double other = 0.0;
        for (int r = 0; r < RELATIONS; ++r)
            if (l.of[r] != REL_AGREE_LEFT)
                other += w.weight[STRATUM_GIVEN_CONFLICT][r][l.of[r]];
        p.relational = static_cast<float>(other);
        others.push_back(p);
    }
    auto mean_chance = [&](double x) {
        double sum = 0.0;
        for (MatchPair p : others) {
            p.relational = static_cast<float>(p.relational + x);
            sum += 1.0 / (1.0 + std::exp2(MATCH_PRIOR_BITS - match_total_weight(p)));
        }
        return sum / static_cast<double>(others.size());
    };
    if (mean_chance(lo) >= share)
        return lo;
    if (mean_chance(hi) <= share)
        return hi;
    for (int step = 0; step < 50; ++step) {
        double mid = 0.5 * (lo + hi);
        (mean_chance(mid) < share ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The child left between matched siblings, against the other children of
// its family: the children of each matched person with children in both
// trees (each family once for each matched parent), cut into gaps by the
// children matched to each other (both lists in the families' order; a
// family whose matched children stand in another order in the other tree
// is left out), and how many gaps hold no child, or one child, unmatched on
// either side (children matched outside the family do not count). A gap
// with one child unmatched on each side holds either one child renamed in
// one tree, or two siblings each of whom only one tree holds; the latter
// come as often as a child one tree lacks on each side would together
// (gaps with one such child on one side only, assumed independent), or,
// where the sexes of such children are known, as often as their sexes
// conflict over the share of pairs of siblings whose sexes do: a child
// renamed keeps its sex, two siblings have the other sex about half the
// time, and a gap is no family (a child one tree lacks leaves no place
// that the other tree's lacking child would take by chance: gedgen, 10 000
// persons per side, noise 0.5, the independence of gaps took two persons
// for one child renamed in a sixth of the pairs it let through).
// Returns log2 of the share of pairs of one person that are the child left
// over the share of pairs of siblings that are: 0 where the families say
// nothing.
ChildLeft match_child_left_bits(const RelativeLists& r1, const RelativeLists& r2, const Matching& m)
{
    double f[2][2] = {};   // gaps by [db 1 children unmatched][db 2]: none, one
    double same = 0.0;      // pairs of children matched to each other
    double siblings = 0.0;  // other pairs of one child of each side
    std::vector<uint32_t> to2;  // by matched child of database 1: its place in database 2's list
    // Of the gaps of one unmatched child on each side, those whose sexes
    // are known and those whose sexes conflict; of the pairs of siblings,
    // the same.
    double gapsSexed = 0.0, gapsSexesDiffer = 0.0, pairsSexed = 0.0, pairsSexesDiffer = 0.0;
    auto known = [](char sex) { return sex == 'M' || sex == 'F'; };
    for (size_t x = 0; x < m.of1.size(); ++x) {
        int32_t y = m.of1[x];
        if (y < 0)
            continue;
        size_t b = static_cast<size_t>(y);
        const int32_t* kids1 = r1.children.data() + r1.childBegin[x];
        const int32_t* kids2 = r2.children.data() + r2.childBegin[b];
        uint32_t n1 = r1.childBegin[x + 1] - r1.childBegin[x], n2 = r2.childBegin[b + 1] - r2.childBegin[b];
        if (n1 == 0 || n2 == 0)
            continue;
        // The children matched to each other, in database 1's order, with
        // their places in database 2's list.
        to2.clear();
        std::vector<uint32_t> at1;
        for (uint32_t i = 0; i < n1; ++i) {
            int32_t to = m.of1[static_cast<size_t>(kids1[i])];
            if (to < 0)
                continue;
            const int32_t* j = std::find(kids2, kids2 + n2, to);
            if (j == kids2 + n2)
                continue;
            at1.push_back(i);
            to2.push_back(static_cast<uint32_t>(j - kids2));
        }
        double males[2] = {}, females[2] = {};
        for (uint32_t i = 0; i < n1; ++i) {
            char sex = r1.sex[static_cast<size_t>(kids1[i])];
            males[0] += sex == 'M';
            females[0] += sex == 'F';
        }
        for (uint32_t j = 0; j < n2; ++j) {
            char sex = r2.sex[static_cast<size_t>(kids2[j])];
            males[1] += sex == 'M';
            females[1] += sex == 'F';
        }
        pairsSexed += (males[0] + females[0]) * (males[1] + females[1]);
        pairsSexesDiffer += males[0] * females[1] + females[0] * males[1];
        same += static_cast<double>(at1.size());
        siblings += static_cast<double>(n1) * n2 - static_cast<double>(at1.size());
        if (!std::is_sorted(to2.begin(), to2.end()))
            continue;
        // Each gap: from after one matched child (or the start) to before the
        // next (or the end), on both sides.
        for (size_t g = 0; g <= at1.size(); ++g) {
            uint32_t lo1 = g == 0 ? 0 : at1[g - 1] + 1, hi1 = g == at1.size() ? n1 : at1[g];
            uint32_t lo2 = g == 0 ? 0 : to2[g - 1] + 1, hi2 = g == at1.size() ? n2 : to2[g];
            int k1 = 0, k2 = 0;
            char sex1 = 'U', sex2 = 'U';
            for (uint32_t i = lo1; i < hi1; ++i)
                if (m.of1[static_cast<size_t>(kids1[i])] < 0) {
                    ++k1;
                    sex1 = r1.sex[static_cast<size_t>(kids1[i])];
                }
            for (uint32_t j = lo2; j < hi2; ++j)
                if (m.of2[static_cast<size_t>(kids2[j])] < 0) {
                    ++k2;
                    sex2 = r2.sex[static_cast<size_t>(kids2[j])];
                }
            if (k1 <= 1 && k2 <= 1)
                f[k1][k2] += 1.0;
            if (k1 == 1 && k2 == 1 && known(sex1) && known(sex2)) {
                gapsSexed += 1.0;
                gapsSexesDiffer += sex1 != sex2;
            }
        }
    }
    if (f[0][0] + f[0][1] + f[1][0] + f[1][1] < static_cast<double>(RELATION_MIN_PAIRS) || f[0][0] == 0.0
        || f[1][1] == 0.0 || siblings == 0.0)
        return {};
    double apart = std::min(f[1][0] * f[0][1] / f[0][0], f[1][1]);
    if (gapsSexed > 0.0 && pairsSexesDiffer > 0.0)
        apart = f[1][1] * std::min(1.0, gapsSexesDiffer / gapsSexed / (pairsSexesDiffer / pairsSexed));
    double renamed = f[1][1] - apart;
    // As if one gap of each kind had been seen: no share is 0.
    double mShare = (renamed + 1.0) / (same + renamed + 1.0);
    double uShare = (apart + 1.0) / (siblings + 1.0);
    ChildLeft out;
    out.bits = std::log2(mShare / uShare);
    out.share = renamed / f[1][1];
    return out;
}
