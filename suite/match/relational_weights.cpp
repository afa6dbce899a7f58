// The estimate of the relational weights: on every run, from the pairs of
// the first assignment and the pairs of persons each matched elsewhere,
// drawn towards priors that a small database keeps (relatives.h).
#include "match.h"
#include "relatives_internal.h"
#include "workers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

// Relational evidence (bits): the weight of each level of each relation
// (relatives.h), log2(m / u), estimated on every run
// (match_relational_weights) and drawn towards the priors below, as if
// RELATION_PRIOR_PAIRS pairs of each kind had shown them. The priors: a
// matched father or mother is strong (two strangers of one name and year
// rarely have parents that match too), +6; a parent matched elsewhere says
// the two are from different families, -5; parents of names that differ
// (beyond typos and variants a parent's name is rarely written otherwise,
// one in twenty, while two namesakes' fathers mostly have other names, four
// in five), -4. A matched spouse +8 (a wife is one person's: of a hundred
// namesakes at most one has her matched to his wife), spouses matched
// elsewhere -4. A matched child +4, two +6, three or more +8 (children are
// often incomplete in one tree, so one matched child already says much);
// children matched elsewhere -3. Relatives that both trees name but that
// are not linked are no evidence before the estimate says otherwise. Where
// databases are large enough to learn from, agreement weighs about 12 bits
// against persons at random; the priors stay below that, for the small
// databases whose namesakes they must still tell apart (a dateless John
// Smith among hundreds, whose wife and son are matched, is matched).
struct LevelPrior {
    double m;       ///< prior share of the level among pairs of one person
    double weight;  ///< prior weight, bits: u is m / 2^weight
};
// The only spouse matched weighs as a spouse matched until it is learned.
static constexpr LevelPrior PARENT_PRIORS[REL_LEVELS] = {
    {0, 0}, {0.85, 6.0}, {0.02, -5.0}, {0.05, -4.0}, {0.1, 0.0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
static constexpr LevelPrior SPOUSE_PRIORS[REL_LEVELS] = {
    {0, 0}, {0.8, 8.0}, {0.03, -4.0}, {0, 0}, {0.15, 0.0}, {0, 0}, {0, 0}, {0.8, 8.0}};
static constexpr LevelPrior CHILD_PRIORS[REL_LEVELS] = {
    {0, 0}, {0.2, 4.0}, {0.02, -3.0}, {0, 0}, {0.2, 0.0}, {0.2, 6.0}, {0.3, 8.0}, {0, 0}, {0, 0}};
// Where the given names or the sexes conflict (siblings share their
// parents, and a brother and a sister or two brothers of one family have
// their parents matched as one person's would be; a husband and his wife
// their children), agreement weighs less: +4 for a parent or a spouse, +2,
// +4, +6 for matched children. Where only the given names conflict, a
// matched spouse and matched children are learned as where they agree
// (against persons at random), only bounded lower.
// The child left, its siblings matched elsewhere, weighs as a matched
// father until the families say more (match_child_left_bits; its share here only
// marks it a level of this stratum).
static constexpr LevelPrior PARENT_PRIORS_CONFLICT[REL_LEVELS] = {
    {0, 0}, {0.85, 4.0}, {0.02, -5.0}, {0.05, -4.0}, {0.1, 0.0}, {0, 0}, {0, 0}, {0, 0}, {0.3, 4.0}};
static constexpr LevelPrior SPOUSE_PRIORS_CONFLICT[REL_LEVELS] = {
    {0, 0}, {0.8, 4.0}, {0.03, -4.0}, {0, 0}, {0.15, 0.0}, {0, 0}, {0, 0}, {0.8, 4.0}};
static constexpr LevelPrior CHILD_PRIORS_CONFLICT[REL_LEVELS] = {
    {0, 0}, {0.2, 2.0}, {0.02, -3.0}, {0, 0}, {0.2, 0.0}, {0.2, 4.0}, {0.3, 6.0}, {0, 0}, {0, 0}};

static const LevelPrior* priors_of(int stratum, int relation)
{
    if (relation == RELATION_SPOUSE)
        return stratum ? SPOUSE_PRIORS_CONFLICT : SPOUSE_PRIORS;
    if (relation == RELATION_CHILD)
        return stratum ? CHILD_PRIORS_CONFLICT : CHILD_PRIORS;
    return stratum ? PARENT_PRIORS_CONFLICT : PARENT_PRIORS;
}
// Five pairs: once a database holds the 25 pairs of each kind that learning
// asks for (RELATION_MIN_PAIRS), what they show outweighs the priors.
static constexpr double RELATION_PRIOR_PAIRS = 5.0;
// No learned weight goes beyond the larger of this and what singles out one
// person of the smaller database (log2 of its persons), either way: a
// relation is one more piece of evidence, never the whole of it. Against
// persons at random a matched father or spouse weighs about log2 of the
// fathers or the spouses there are, so it grows with the databases as the
// prior odds fall; a fixed bound left the pairs that relatives vouch for
// too low at scale (300 000 persons per side: of the pairs scored 50 to 89
// with matched relatives and given names that agree, 94 % true; the
// father's learned weight 15.5, the spouse's 18.2, all held at 12).
static constexpr double RELATION_WEIGHT_MAX = 12.0;
// The only spouse matched: the prior share of one person among the pairs
// that show it, and the rounds of expectation-maximisation, which stop once
// the share moves by less than ONLY_SPOUSE_EM_SETTLED (gedgen, 10 000 to
// 300 000 persons per side: after 5 to 12 rounds).
static constexpr double ONLY_SPOUSE_PRIOR_SHARE = 0.9;
static constexpr int ONLY_SPOUSE_EM_ROUNDS = 200;
static constexpr double ONLY_SPOUSE_EM_SETTLED = 1e-9;
// Own evidence beyond this many bits either way counts as that: the
// posterior of such a pair is then 0 or 1 in a double anyway.
static constexpr double OWN_BITS_MAX = 60.0;

// A pair's score on its own evidence.
static int own_score(MatchPair p)
{
    p.relational = 0.0f;
    return match_score_percent(match_total_weight(p));
}

namespace {

// The pair of persons a and b, if it is a candidate (pairs sorted by
// persons).
const MatchPair* find_pair(const std::vector<MatchPair>& pairs, int32_t a, int32_t b)
{
    auto it = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(a, b),
                               [](const MatchPair& p, const std::pair<int32_t, int32_t>& k) {
                                   return p.a != k.first ? p.a < k.first : p.b < k.second;
                               });
    return it != pairs.end() && it->a == a && it->b == b ? &*it : nullptr;
}

int32_t only_spouse(const RelativeLists& r, int32_t p)
{
    size_t i = static_cast<size_t>(p);
    return r.spouseBegin[i + 1] - r.spouseBegin[i] == 1 ? r.spouses[r.spouseBegin[i]] : -1;
}

// The own evidence (bits of likelihood ratio, against persons at random) of
// each pair of two persons whose only spouses are matched to each other, by
// stratum: the partners of each matched pair of two persons of one spouse
// each, each of whom has no other spouse.
void only_spouse_pairs(const RelativeLists& r1, const RelativeLists& r2,
                       const std::vector<MatchPair>& pairs, const Matching& m,
                       double priorOddsBits, std::vector<double> (*bits)[STRATA])
{
    for (size_t x = 0; x < m.of1.size(); ++x) {
        int32_t y = m.of1[x];
        if (y < 0)
            continue;
        int32_t a = only_spouse(r1, static_cast<int32_t>(x)), b = only_spouse(r2, y);
        if (a < 0 || b < 0 || only_spouse(r1, a) != static_cast<int32_t>(x) || only_spouse(r2, b) != y)
            continue;
        const MatchPair* p = find_pair(pairs, a, b);
        if (!p)
            continue;
        if (m.conflict1[x] && match_stratum_of(*p) != STRATUM_NAMES_AGREE)
            continue;  // match_relation_levels: no pair of only spouses
        MatchPair own = *p;
        own.relational = 0.0f;
        double w = match_total_weight(own) - MATCH_PRIOR_BITS - priorOddsBits;
        (*bits)[match_stratum_of(own)].push_back(std::clamp(w, -OWN_BITS_MAX, OWN_BITS_MAX));
    }
}

// The share of one person among pairs whose own evidence is bits, the rest
// being two persons: expectation-maximisation of a mixture of the two, the
// share drawn towards prior as if pseudo pairs had shown it. The likelihood
// ratios are taken once: 100 000 persons per side, 44 000 pairs, taking
// them in every round cost 0.08 s of each estimate.
double share_of_one_person(const std::vector<double>& bits, double prior, double pseudo)
{
    std::vector<double> ratio(bits.size());
    for (size_t i = 0; i < bits.size(); ++i)
        ratio[i] = std::exp2(bits[i]);
    double share = prior;
    for (int round = 0; round < ONLY_SPOUSE_EM_ROUNDS; ++round) {
        double odds = share / (1.0 - share), sum = 0.0;
        for (double r : ratio)
            sum += odds * r / (1.0 + odds * r);
        double next = (sum + pseudo * prior) / (static_cast<double>(bits.size()) + pseudo);
        bool settled = std::abs(next - share) < ONLY_SPOUSE_EM_SETTLED;
        share = next;
        if (settled)
            break;
    }
    return share;
}

}  // namespace

const RelationalWeights& match_prior_relational_weights()
{
    static const RelationalWeights priors = [] {
        RelationalWeights w{};
        for (int stratum = 0; stratum < STRATA; ++stratum)
            for (int r = 0; r < RELATIONS; ++r) {
                const LevelPrior* prior = priors_of(stratum, r);
                for (int l = 0; l < REL_LEVELS; ++l)
                    w.weight[stratum][r][l] = prior[l].weight;
            }
        return w;
    }();
    return priors;
}

RelationalWeights match_relational_weights(const MatchRelatives& r1, const MatchRelatives& r2,
                                           const std::vector<MatchPair>& pairs,
                                           const std::vector<uint8_t>& parentsDiffer,
                                           const std::vector<MatchPair>& chosen, int threshold,
                                           int rivalScore, double priorOddsBits)
{
    Matching m = match_matching_of(chosen, r1.lists.father.size(), r2.lists.father.size(), threshold);
    // The child left and the only spouses walk the persons one by one; they
    // run beside the counts below (1 000 000 persons per side: some 0.2 s
    // of each estimate, one after the other).
    ChildLeft left;
    std::vector<double> onlySpouse[STRATA];
    std::thread persons([&] {
        left = match_child_left_bits(r1.lists, r2.lists, m);
        only_spouse_pairs(r1.lists, r2.lists, pairs, m, priorOddsBits, &onlySpouse);
    });
    // The pairs of the assignment (pool 0) and the pairs of two persons each
    // matched to somebody else (pool 1): per stratum and relation, how many
    // have the relation on both sides, and how many show each level. Counts,
    // summed in chunk order: the same whatever the threads.
    struct Counts {
        uint64_t n[2][STRATA][RELATIONS][REL_LEVELS];  ///< [pool][stratum][relation][level]; level 0: all
        std::vector<size_t> left;  ///< the pairs of two unmatched persons that are a child left
    };
    auto parts = run_in_chunks<Counts>(pairs.size(), [&](size_t begin, size_t end,
                                                          std::vector<Counts>* out) {
        Counts c{};
        for (size_t i = begin; i < end; ++i) {
            const MatchPair& p = pairs[i];
            size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
            bool same = m.of1[a] == p.b;
            // Either person matched to somebody else: the two are not one
            // person, whoever the other is matched to. Where the given
            // names or the sexes conflict, only one of them: such pairs are
            // mostly of one family (siblings, a husband and his wife), and
            // two of its members each matched elsewhere are of a family
            // both trees hold whole, whose relatives are all matched to
            // each other; the pairs the assignment leaves open are of a
            // person one tree lacks. (300 000 persons per side: fathers
            // matched to each other in 35 % of the pairs of two persons
            // both matched elsewhere, 16 % where one is, some 10 % among
            // pairs of two persons matched to nobody that were not one
            // person.)
            bool both = m.of1[a] >= 0 && m.of2[b] >= 0;
            bool either = m.of1[a] >= 0 || m.of2[b] >= 0;
            bool apart = !same && (match_stratum_of(p) ? either && !both : either) && own_score(p) >= rivalScore;
            if (!either && match_is_child_left(r1.lists, r2.lists, p, parentsDiffer[i], m))
                c.left.push_back(i);
            if (!same && !apart)
                continue;
            Levels l = match_relation_levels(r1.lists, r2.lists, p, parentsDiffer[i], m);
            auto& n = c.n[same ? 0 : 1][match_stratum_of(p)];
            for (int r = 0; r < RELATIONS; ++r) {
                if (l.of[r] == REL_NONE)
                    continue;
                ++n[r][0];
                ++n[r][l.of[r]];
            }
        }
        out->push_back(c);
    });
    Counts total{};
    for (const auto& part : parts)
        for (const Counts& c : part) {
            total.left.insert(total.left.end(), c.left.begin(), c.left.end());
            for (int pool = 0; pool < 2; ++pool)
                for (int stratum = 0; stratum < STRATA; ++stratum)
                    for (int r = 0; r < RELATIONS; ++r)
                        for (int l = 0; l < REL_LEVELS; ++l)
                            total.n[pool][stratum][r][l] += c.n[pool][stratum][r][l];
        }
    // Persons of one tree only have namesakes in the other whose spouses
    // are mostly not matched either; the pairs of two persons matched
    // elsewhere, whose spouses are, hardly show them. So the share of
    // unlinked spouses among strangers is also taken from two persons at
    // random: one minus the chance that both have a spouse matched.
    double linked[2] = {};
    for (int side = 0; side < 2; ++side) {
        const RelativeLists& r = side == 0 ? r1.lists : r2.lists;
        const std::vector<int32_t>& to = side == 0 ? m.of1 : m.of2;
        uint64_t have = 0, matched = 0;
        for (size_t i = 0; i + 1 < r.spouseBegin.size(); ++i) {
            if (r.spouseBegin[i] == r.spouseBegin[i + 1])
                continue;
            ++have;
            for (uint32_t k = r.spouseBegin[i]; k < r.spouseBegin[i + 1]; ++k)
                if (to[static_cast<size_t>(r.spouses[k])] >= 0) {
                    ++matched;
                    break;
                }
        }
        linked[side] = have ? static_cast<double>(matched) / static_cast<double>(have) : 0.0;
    }
    // The chance that two persons taken at random, one of each database,
    // each with a father, have fathers matched to each other: the matched
    // pairs (x, y) summed, as many persons as x is father of in database 1
    // times as many as y is father of in database 2, over all pairs of
    // persons with a father. Likewise mothers, spouses (as many as have x
    // as a spouse) and children (as many as are x's parents). The own
    // evidence of a pair is weighed against persons at random, its prior
    // being the chance of a pair at random; agreement of relatives is
    // weighed against the same (random[relation]).
    double random[RELATIONS] = {};
    {
        size_t n1 = r1.lists.father.size(), n2 = r2.lists.father.size();
        auto counts = [](const RelativeLists& r, size_t n, int relation, std::vector<uint32_t>* of) {
            of->assign(n, 0);
            uint64_t with = 0;
            for (size_t i = 0; i < n; ++i) {
                if (relation == RELATION_FATHER || relation == RELATION_MOTHER) {
                    int32_t x = relation == RELATION_FATHER ? r.father[i] : r.mother[i];
                    if (x >= 0) {
                        ++with;
                        ++(*of)[static_cast<size_t>(x)];
                    }
                    continue;
                }
                const std::vector<uint32_t>& begin = relation == RELATION_SPOUSE ? r.spouseBegin : r.childBegin;
                const std::vector<int32_t>& list = relation == RELATION_SPOUSE ? r.spouses : r.children;
                if (begin[i] == begin[i + 1])
                    continue;
                ++with;
                // A spouse has this person as a spouse, a child as a parent.
                for (uint32_t k = begin[i]; k < begin[i + 1]; ++k)
                    ++(*of)[static_cast<size_t>(list[k])];
            }
            return with;
        };
        // A relation to a worker: each sums in the order it always did
        // (1 000 000 persons per side: 0.12 to 0.15 s a call, one after the
        // other).
        WorkerPool::instance().run(RELATIONS, [&](size_t relation) {
            int r = static_cast<int>(relation);
            std::vector<uint32_t> of1, of2;
            uint64_t with1 = counts(r1.lists, n1, r, &of1), with2 = counts(r2.lists, n2, r, &of2);
            double sum = 0.0;
            for (size_t x = 0; x < n1; ++x) {
                int32_t y = m.of1[x];
                if (y < 0)
                    continue;
                sum += static_cast<double>(of1[x]) * static_cast<double>(of2[static_cast<size_t>(y)]);
                // The pair of only spouses of two matched persons shows the
                // level of its own, not a spouse matched: the u of the one
                // is without the other (1 000 000 persons per side: a spouse
                // of two weighed 3 to 4 bits less with it, and pairs that
                // their matched spouse had matched fell to probable).
                if (r == RELATION_SPOUSE) {
                    int32_t a = only_spouse(r1.lists, static_cast<int32_t>(x)), b = only_spouse(r2.lists, y);
                    if (a >= 0 && b >= 0 && only_spouse(r1.lists, a) == static_cast<int32_t>(x)
                        && only_spouse(r2.lists, b) == y)
                        sum -= 1.0;
                }
            }
            if (with1 && with2)
                random[r] = sum / (static_cast<double>(with1) * static_cast<double>(with2));
        });
    }
    double bound = std::max(RELATION_WEIGHT_MAX,
                            std::log2(static_cast<double>(std::min(r1.lists.father.size(),
                                                                   r2.lists.father.size()))));
    RelationalWeights w = match_prior_relational_weights();
    bool show = std::getenv("MATCH_MODEL") != nullptr;
    persons.join();
    if (show)
        std::fprintf(stderr, "child left: %.2f bits over a father matched, share %.4f\n", left.bits, left.share);
    for (int stratum = 0; stratum < STRATA; ++stratum)
        for (int r = 0; r < RELATIONS; ++r) {
            const LevelPrior* prior = priors_of(stratum, r);
            const auto& same = total.n[0][stratum][r];
            const auto& apart = total.n[1][stratum][r];
            bool learn = same[0] >= RELATION_MIN_PAIRS && apart[0] >= RELATION_MIN_PAIRS;
            // A spouse or children matched to each other where only the
            // given names conflict: the u of persons at random, so the pairs
            // of the assignment suffice. (Few pairs of given names that
            // conflict reach a probable score of their own, and so few are
            // ever matched elsewhere: gedgen, 10 000 persons per side, noise
            // 1, two or three such pairs with a spouse, against a hundred of
            // the assignment.)
            bool againstRandom = stratum == STRATUM_GIVEN_CONFLICT
                                 && (r == RELATION_SPOUSE || r == RELATION_CHILD);
            bool learnAgreement = againstRandom && same[0] >= RELATION_MIN_PAIRS;
            for (int l = 1; l < REL_LEVELS; ++l) {
                bool agree = l == REL_AGREE || l == REL_AGREE_2 || l == REL_AGREE_3;
                if (prior[l].m == 0.0 || l == REL_AGREE_ONLY || l == REL_AGREE_LEFT
                    || !(learn || (agree && learnAgreement)))
                    continue;
                double u0 = prior[l].m / std::exp2(prior[l].weight);
                // The child left is a parent matched, told apart further:
                // a parent matched is counted wherever either shows.
                uint64_t sameLevel = same[l], apartLevel = apart[l];
                if (l == REL_AGREE && r != RELATION_SPOUSE && r != RELATION_CHILD) {
                    sameLevel += same[REL_AGREE_LEFT];
                    apartLevel += apart[REL_AGREE_LEFT];
                }
                double mShare = (static_cast<double>(sameLevel) + RELATION_PRIOR_PAIRS * prior[l].m)
                                / (static_cast<double>(same[0]) + RELATION_PRIOR_PAIRS);
                double uShare = (static_cast<double>(apartLevel) + RELATION_PRIOR_PAIRS * u0)
                                / (static_cast<double>(apart[0]) + RELATION_PRIOR_PAIRS);
                if (r == RELATION_SPOUSE && l == REL_UNLINKED)
                    uShare = std::max(uShare, 1.0 - linked[0] * linked[1]);
                // Agreement is never evidence against, anything else never
                // evidence for.
                // Where the given names do not conflict, agreement is
                // weighed against persons at random, as the pair's own
                // evidence is: k matched children by the chance of one to the
                // power k. (Namesakes of one family, who share their parents,
                // share their odds: rivals.h.) Where they conflict, against
                // the pairs of persons matched elsewhere: siblings share their
                // parents, and their own evidence is weighed against namesakes.
                bool random_u = stratum == STRATUM_NAMES_AGREE || againstRandom;
                if (agree && random_u && random[r] > 0.0)
                    uShare = std::pow(random[r], l == REL_AGREE_3 ? 3 : l == REL_AGREE_2 ? 2 : 1);
                double x = std::log2(mShare / uShare);
                double most = againstRandom ? RELATION_WEIGHT_MAX : bound;
                w.weight[stratum][r][l] = agree ? std::clamp(x, 0.0, most) : std::clamp(x, -bound, 0.0);
            }
            // The only spouse matched, where the sexes do not conflict (a
            // husband and his wife are never each other's only spouse's
            // partners).
            double share = 0.0;
            if (r == RELATION_SPOUSE && stratum != STRATUM_SEX_CONFLICT
                && onlySpouse[stratum].size() >= RELATION_MIN_PAIRS) {
                share = share_of_one_person(onlySpouse[stratum], ONLY_SPOUSE_PRIOR_SHARE,
                                            RELATION_PRIOR_PAIRS);
                double x = std::log2(share / (1.0 - share)) - priorOddsBits;
                if (stratum == STRATUM_NAMES_AGREE)
                    x = std::min(x, bound);
                w.weight[stratum][r][REL_AGREE_ONLY] = std::max(x, w.weight[stratum][r][REL_AGREE]);
            }
            // The child left (given names in conflict, the parents
            // matched, the siblings around it matched elsewhere): a
            // parent matched,
            // and what the families say of the child left against its
            // siblings (gedgen, 10 000 persons per side: some 3 bits more at
            // noise 1, none at 0.1, where most such families hold two
            // siblings each of whom one tree lacks).
            if ((r == RELATION_FATHER || r == RELATION_MOTHER) && stratum == STRATUM_GIVEN_CONFLICT) {
                double agree = w.weight[stratum][r][REL_AGREE];
                w.weight[stratum][r][REL_AGREE_LEFT] =
                    std::clamp(agree + left.bits, agree, std::max(agree, RELATION_WEIGHT_MAX));
            }
            // More matched children never weigh less than fewer.
            auto& child = w.weight[stratum][r];
            if (r == RELATION_CHILD) {
                child[REL_AGREE_2] = std::max(child[REL_AGREE_2], child[REL_AGREE]);
                child[REL_AGREE_3] = std::max(child[REL_AGREE_3], child[REL_AGREE_2]);
            }
            if (show) {
                static const char* const names[RELATIONS] = {"father", "mother", "spouse", "children"};
                static const char* const strata[STRATA] = {"", " (given names conflict)",
                                                           " (sexes conflict)"};
                std::fprintf(stderr, "relation %s%s: pairs %llu/%llu;", names[r], strata[stratum],
                             static_cast<unsigned long long>(same[0]),
                             static_cast<unsigned long long>(apart[0]));
                for (int l = 1; l < REL_LEVELS; ++l)
                    if (prior[l].m != 0.0)
                        std::fprintf(stderr, " %d: %llu/%llu %.2f", l,
                                     static_cast<unsigned long long>(same[l]),
                                     static_cast<unsigned long long>(apart[l]), child[l]);
                if (share > 0.0)
                    std::fprintf(stderr, "; only spouse: %zu pairs, %.4f one person",
                                 onlySpouse[stratum].size(), share);
                std::fprintf(stderr, "\n");
            }
        }
    // The child left, once every other weight is known: where enough pairs
    // of two unmatched persons show it, as much as makes them one person as
    // often as the families say, never less than the weight above.
    if (left.share > 0.0 && total.left.size() >= RELATION_MIN_PAIRS) {
        auto& g = w.weight[STRATUM_GIVEN_CONFLICT];
        double lo = std::min(g[RELATION_FATHER][REL_AGREE_LEFT], g[RELATION_MOTHER][REL_AGREE_LEFT]);
        double x = match_child_left_calibrated(r1.lists, r2.lists, pairs, parentsDiffer, total.left, m, w,
                                         left.share, lo, std::max(lo, RELATION_WEIGHT_MAX));
        for (int r : {RELATION_FATHER, RELATION_MOTHER})
            g[r][REL_AGREE_LEFT] = std::max(g[r][REL_AGREE_LEFT], x);
        if (show)
            std::fprintf(stderr, "child left: %zu pairs unmatched, %.2f bits\n", total.left.size(), x);
    }
    return w;
}
