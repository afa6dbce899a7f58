// The relational rounds: the evidence of matched fathers, mothers, spouses
// and children, recomputed from each assignment until the assignment is
// stable.
#include "match.h"
#include "workers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
static constexpr LevelPrior PARENT_PRIORS[REL_LEVELS] = {
    {0, 0}, {0.85, 6.0}, {0.02, -5.0}, {0.05, -4.0}, {0.1, 0.0}, {0, 0}, {0, 0}};
static constexpr LevelPrior SPOUSE_PRIORS[REL_LEVELS] = {
    {0, 0}, {0.8, 8.0}, {0.03, -4.0}, {0, 0}, {0.15, 0.0}, {0, 0}, {0, 0}};
static constexpr LevelPrior CHILD_PRIORS[REL_LEVELS] = {
    {0, 0}, {0.2, 4.0}, {0.02, -3.0}, {0, 0}, {0.2, 0.0}, {0.2, 6.0}, {0.3, 8.0}};
// Where the given names or the sexes conflict (siblings share their
// parents, and a brother and a sister or two brothers of one family have
// their parents matched as one person's would be; a husband and his wife
// their children), agreement weighs less: +4 for a parent or a spouse, +2,
// +4, +6 for matched children.
static constexpr LevelPrior PARENT_PRIORS_CONFLICT[REL_LEVELS] = {
    {0, 0}, {0.85, 4.0}, {0.02, -5.0}, {0.05, -4.0}, {0.1, 0.0}, {0, 0}, {0, 0}};
static constexpr LevelPrior SPOUSE_PRIORS_CONFLICT[REL_LEVELS] = {
    {0, 0}, {0.8, 4.0}, {0.03, -4.0}, {0, 0}, {0.15, 0.0}, {0, 0}, {0, 0}};
static constexpr LevelPrior CHILD_PRIORS_CONFLICT[REL_LEVELS] = {
    {0, 0}, {0.2, 2.0}, {0.02, -3.0}, {0, 0}, {0.2, 0.0}, {0.2, 4.0}, {0.3, 6.0}};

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
// Fewer pairs than this in either pool, of a stratum and a relation, and the
// priors stand as they are: a small database (the example trees) says too
// little to move them. (Since the model weighs what namesakes share as
// namesakes, few pairs of two persons matched elsewhere reach a probable
// score: 3 000 persons per side give some 40 of them with spouses, 10 000
// some 50 to 100.)
static constexpr uint64_t RELATION_MIN_PAIRS = 25;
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
// Rounds of relational evidence: the assignment is normally stable after two
// or three; the bound only stops an oscillation.
static constexpr int REL_MAX_ROUNDS = 10;
// Sets of relatives longer than this are searched sorted.
static constexpr ptrdiff_t SHORT_SET = 16;

namespace {



RelativeLists relative_lists(const Database& db)
{
    RelativeLists r;
    size_t n = db.persons.size();
    r.father.resize(n);
    r.mother.resize(n);
    r.spouseBegin.resize(n + 1);
    r.childBegin.resize(n + 1);
    // Counted first, so that the lists are made at their size.
    size_t spouses = 0, children = 0;
    for (size_t i = 0; i < n; ++i) {
        int32_t p = static_cast<int32_t>(i);
        r.father[i] = match_father(db, p);
        r.mother[i] = match_mother(db, p);
        r.spouseBegin[i] = static_cast<uint32_t>(spouses);
        r.childBegin[i] = static_cast<uint32_t>(children);
        match_each_spouse(db, p, [&](int32_t) { ++spouses; });
        match_each_child(db, p, [&](int32_t) { ++children; });
    }
    r.spouseBegin[n] = static_cast<uint32_t>(spouses);
    r.childBegin[n] = static_cast<uint32_t>(children);
    r.spouses.reserve(spouses);
    r.children.reserve(children);
    for (size_t i = 0; i < n; ++i) {
        match_each_spouse(db, static_cast<int32_t>(i), [&](int32_t s) { r.spouses.push_back(s); });
        match_each_child(db, static_cast<int32_t>(i), [&](int32_t c) { r.children.push_back(c); });
    }
    return r;
}

struct Span {
    const int32_t* begin;
    const int32_t* end;
    bool empty() const { return begin == end; }
};

Span spouses_of(const RelativeLists& r, int32_t p)
{
    return {r.spouses.data() + r.spouseBegin[static_cast<size_t>(p)],
            r.spouses.data() + r.spouseBegin[static_cast<size_t>(p) + 1]};
}

Span children_of(const RelativeLists& r, int32_t p)
{
    return {r.children.data() + r.childBegin[static_cast<size_t>(p)],
            r.children.data() + r.childBegin[static_cast<size_t>(p) + 1]};
}

// Who each person is matched to in the current assignment (-1: nobody).
struct Matching {
    std::vector<int32_t> of1;  ///< database 1 person -> database 2 person
    std::vector<int32_t> of2;  ///< database 2 person -> database 1 person
};

Matching matching_of(const std::vector<MatchPair>& chosen, size_t n1, size_t n2, int threshold)
{
    Matching m{std::vector<int32_t>(n1, -1), std::vector<int32_t>(n2, -1)};
    for (const MatchPair& p : chosen) {
        if (p.score < threshold && !p.decided)
            continue;
        m.of1[static_cast<size_t>(p.a)] = p.b;
        m.of2[static_cast<size_t>(p.b)] = p.a;
    }
    return m;
}

uint8_t parent_level(int32_t pa, int32_t pb, const Matching& m, bool namesDiffer)
{
    if (pa < 0 || pb < 0)
        return REL_NONE;
    int32_t to = m.of1[static_cast<size_t>(pa)];
    if (to == pb)
        return REL_AGREE;
    if (to >= 0 && m.of2[static_cast<size_t>(pb)] >= 0)
        return REL_ELSEWHERE;
    return namesDiffer ? REL_NAMES_DIFFER : REL_UNLINKED;
}

// Whether x is in v: v as it is when short, a sorted copy (made once per
// call of set_agreement) when long, so that two families of many children
// cost their sizes, not their product.
struct Members {
    Span v;
    std::vector<int32_t> sorted;
    explicit Members(Span s) : v(s)
    {
        if (s.end - s.begin > SHORT_SET) {
            sorted.assign(s.begin, s.end);
            std::sort(sorted.begin(), sorted.end());
        }
    }
    bool contains(int32_t x) const
    {
        if (sorted.empty())
            return std::find(v.begin, v.end, x) != v.end;
        return std::binary_search(sorted.begin(), sorted.end(), x);
    }
};

// How many of as are matched into bs, and whether, both being known, one of
// them is matched to somebody outside the other set: then none agreeing is a
// conflict (her husband in one tree is another woman's husband in the other).
int set_agreement(Span as, Span bs, const Matching& m, bool* elsewhere)
{
    int agree = 0;
    bool outside = false;
    Members inA(as), inB(bs);
    for (const int32_t* x = as.begin; x != as.end; ++x) {
        int32_t to = m.of1[static_cast<size_t>(*x)];
        if (to >= 0 && inB.contains(to))
            ++agree;
        else if (to >= 0)
            outside = true;
    }
    for (const int32_t* y = bs.begin; y != bs.end; ++y) {
        int32_t to = m.of2[static_cast<size_t>(*y)];
        if (to >= 0 && !inA.contains(to))
            outside = true;
    }
    *elsewhere = outside && !as.empty() && !bs.empty();
    return agree;
}

uint8_t set_level(Span as, Span bs, const Matching& m)
{
    if (as.empty() || bs.empty())
        return REL_NONE;
    bool elsewhere = false;
    int agree = set_agreement(as, bs, m, &elsewhere);
    if (agree > 0)
        return agree == 1 ? REL_AGREE : agree == 2 ? REL_AGREE_2 : REL_AGREE_3;
    return elsewhere ? REL_ELSEWHERE : REL_UNLINKED;
}

// The level of each relation of a pair under an assignment.
struct Levels {
    uint8_t of[RELATIONS];
};

Levels relation_levels(const RelativeLists& r1, const RelativeLists& r2, const MatchPair& p,
                       uint8_t parentsDiffer, const Matching& m)
{
    size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
    Levels l;
    l.of[RELATION_FATHER] = parent_level(r1.father[a], r2.father[b], m, parentsDiffer & MATCH_FATHERS_DIFFER);
    l.of[RELATION_MOTHER] = parent_level(r1.mother[a], r2.mother[b], m, parentsDiffer & MATCH_MOTHERS_DIFFER);
    uint8_t spouse = set_level(spouses_of(r1, p.a), spouses_of(r2, p.b), m);
    // A spouse is matched or not: the number of matched spouses is no level.
    l.of[RELATION_SPOUSE] = spouse == REL_AGREE_2 || spouse == REL_AGREE_3 ? uint8_t{REL_AGREE} : spouse;
    l.of[RELATION_CHILD] = set_level(children_of(r1, p.a), children_of(r2, p.b), m);
    return l;
}

// The stratum of a pair: whether its given names or its sexes conflict.
// Siblings share their parents, a man's two wives their husband, a husband
// and his wife their children, so among pairs of other given names or of a
// man and a woman matched relatives say much less. (1 000 000 persons per
// side: a husband and a wife of one name, their children matched to each
// other and weighed against persons at random, came to the score of 70 that
// a conflict of sexes allows at most; of those scored 70 to 79 with matched
// relatives and given names that agree, a quarter were one person.)
int stratum_of(const MatchPair& p)
{
    return (p.conflicts & (FIELD_GIVEN | FIELD_SEX)) ? 1 : 0;
}

double relational_evidence(const RelativeLists& r1, const RelativeLists& r2, const MatchPair& p,
                           uint8_t parentsDiffer, const RelationalWeights& weights,
                           const Matching& m)
{
    Levels l = relation_levels(r1, r2, p, parentsDiffer, m);
    const auto& w = weights.weight[stratum_of(p)];
    double sum = 0.0;
    for (int r = 0; r < RELATIONS; ++r)
        sum += w[r][l.of[r]];
    return sum;
}

Dependents dependents_of(const Database& db)
{
    Dependents d;
    std::vector<std::pair<int32_t, int32_t>> edges;  // (person, dependent)
    for (const Family& f : db.families) {
        const int32_t* kids = db.children.data() + f.childBegin;
        for (int32_t partner : {f.husband, f.wife}) {
            if (partner < 0)
                continue;
            int32_t other = partner == f.husband ? f.wife : f.husband;
            if (other >= 0 && other != partner)
                edges.emplace_back(partner, other);
            for (uint32_t k = 0; k < f.childCount; ++k) {
                edges.emplace_back(partner, kids[k]);
                edges.emplace_back(kids[k], partner);
            }
        }
    }
    d.begin.assign(db.persons.size() + 1, 0);
    for (const auto& e : edges)
        ++d.begin[static_cast<size_t>(e.first) + 1];
    for (size_t i = 1; i < d.begin.size(); ++i)
        d.begin[i] += d.begin[i - 1];
    d.persons.resize(edges.size());
    std::vector<uint32_t> at(d.begin.begin(), d.begin.end() - 1);
    for (const auto& e : edges)
        d.persons[at[static_cast<size_t>(e.first)]++] = e.second;
    return d;
}

// Marks in dirty the dependents of every person whose partner differs
// between was and now.
void mark_dirty(const std::vector<int32_t>& was, const std::vector<int32_t>& now,
                const Dependents& dependents, std::vector<char>* dirty)
{
    std::fill(dirty->begin(), dirty->end(), 0);
    for (size_t x = 0; x < now.size(); ++x) {
        if (was[x] == now[x])
            continue;
        for (uint32_t k = dependents.begin[x]; k < dependents.begin[x + 1]; ++k)
            (*dirty)[static_cast<size_t>(dependents.persons[k])] = 1;
    }
}

bool same_pairs(const std::vector<MatchPair>& x, const std::vector<MatchPair>& y)
{
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].a != y[i].a || x[i].b != y[i].b)
            return false;
    return true;
}

}  // namespace

MatchRelatives match_relatives(const Database& db)
{
    return MatchRelatives{relative_lists(db), dependents_of(db)};
}

std::vector<uint8_t> match_parents_differ(const Database& d1, const Database& d2,
                                          const MatchRelatives& r1, const MatchRelatives& r2,
                                          const std::vector<MatchPair>& pairs)
{
    std::vector<uint8_t> out(pairs.size());
    auto differ = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0)
            return false;
        const Person& px = d1.persons[static_cast<size_t>(x)];
        const Person& py = d2.persons[static_cast<size_t>(y)];
        if (px.givenKey == py.givenKey)
            return false;
        GivenOutcome given = match_compare_given(px, py);
        if (given != GivenOutcome::differ)
            return false;
        SurnameOutcome surname = match_compare_surnames(px, py);
        match_names_further(px, py, &given, &surname);
        return given == GivenOutcome::differ;
    };
    run_in_chunks<char>(pairs.size(), [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t i = begin; i < end; ++i) {
            size_t a = static_cast<size_t>(pairs[i].a), b = static_cast<size_t>(pairs[i].b);
            uint8_t bits = 0;
            if (differ(r1.lists.father[a], r2.lists.father[b]))
                bits |= MATCH_FATHERS_DIFFER;
            if (differ(r1.lists.mother[a], r2.lists.mother[b]))
                bits |= MATCH_MOTHERS_DIFFER;
            out[i] = bits;
        }
    });
    return out;
}

// A pair's score on its own evidence.
static int own_score(MatchPair p)
{
    p.relational = 0.0f;
    return match_score_percent(match_total_weight(p));
}

const RelationalWeights& match_prior_relational_weights()
{
    static const RelationalWeights priors = [] {
        RelationalWeights w{};
        for (int stratum = 0; stratum < 2; ++stratum)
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
                                           int rivalScore)
{
    Matching m = matching_of(chosen, r1.lists.father.size(), r2.lists.father.size(), threshold);
    // The pairs of the assignment (pool 0) and the pairs of two persons each
    // matched to somebody else (pool 1): per stratum and relation, how many
    // have the relation on both sides, and how many show each level. Counts,
    // summed in chunk order: the same whatever the threads.
    struct Counts {
        uint64_t n[2][2][RELATIONS][REL_LEVELS];  ///< [pool][stratum][relation][level]; level 0: all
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
            bool apart = !same && (stratum_of(p) ? either && !both : either) && own_score(p) >= rivalScore;
            if (!same && !apart)
                continue;
            Levels l = relation_levels(r1.lists, r2.lists, p, parentsDiffer[i], m);
            auto& n = c.n[same ? 0 : 1][stratum_of(p)];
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
        for (const Counts& c : part)
            for (int pool = 0; pool < 2; ++pool)
                for (int stratum = 0; stratum < 2; ++stratum)
                    for (int r = 0; r < RELATIONS; ++r)
                        for (int l = 0; l < REL_LEVELS; ++l)
                            total.n[pool][stratum][r][l] += c.n[pool][stratum][r][l];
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
        std::vector<uint32_t> of1, of2;
        for (int r = 0; r < RELATIONS; ++r) {
            uint64_t with1 = counts(r1.lists, n1, r, &of1), with2 = counts(r2.lists, n2, r, &of2);
            double sum = 0.0;
            for (size_t x = 0; x < n1; ++x) {
                int32_t y = m.of1[x];
                if (y >= 0)
                    sum += static_cast<double>(of1[x]) * static_cast<double>(of2[static_cast<size_t>(y)]);
            }
            if (with1 && with2)
                random[r] = sum / (static_cast<double>(with1) * static_cast<double>(with2));
        }
    }
    double bound = std::max(RELATION_WEIGHT_MAX,
                            std::log2(static_cast<double>(std::min(r1.lists.father.size(),
                                                                   r2.lists.father.size()))));
    RelationalWeights w = match_prior_relational_weights();
    bool show = std::getenv("MATCH_MODEL") != nullptr;
    for (int stratum = 0; stratum < 2; ++stratum)
        for (int r = 0; r < RELATIONS; ++r) {
            const LevelPrior* prior = priors_of(stratum, r);
            const auto& same = total.n[0][stratum][r];
            const auto& apart = total.n[1][stratum][r];
            bool learn = same[0] >= RELATION_MIN_PAIRS && apart[0] >= RELATION_MIN_PAIRS;
            for (int l = 1; l < REL_LEVELS; ++l) {
                if (prior[l].m == 0.0 || !learn)
                    continue;
                double u0 = prior[l].m / std::exp2(prior[l].weight);
                double mShare = (static_cast<double>(same[l]) + RELATION_PRIOR_PAIRS * prior[l].m)
                                / (static_cast<double>(same[0]) + RELATION_PRIOR_PAIRS);
                double uShare = (static_cast<double>(apart[l]) + RELATION_PRIOR_PAIRS * u0)
                                / (static_cast<double>(apart[0]) + RELATION_PRIOR_PAIRS);
                if (r == RELATION_SPOUSE && l == REL_UNLINKED)
                    uShare = std::max(uShare, 1.0 - linked[0] * linked[1]);
                // Agreement is never evidence against, anything else never
                // evidence for.
                bool agree = l == REL_AGREE || l == REL_AGREE_2 || l == REL_AGREE_3;
                // Where the given names do not conflict, agreement is
                // weighed against persons at random, as the pair's own
                // evidence is: k matched children by the chance of one to the
                // power k. (Namesakes of one family, who share their parents,
                // share their odds: rivals.h.) Where they conflict, against
                // the pairs of persons matched elsewhere: siblings share their
                // parents, and their own evidence is weighed against namesakes.
                if (agree && stratum == 0 && random[r] > 0.0)
                    uShare = std::pow(random[r], l == REL_AGREE_3 ? 3 : l == REL_AGREE_2 ? 2 : 1);
                double x = std::log2(mShare / uShare);
                w.weight[stratum][r][l] = agree ? std::clamp(x, 0.0, bound) : std::clamp(x, -bound, 0.0);
            }
            // More matched children never weigh less than fewer.
            auto& child = w.weight[stratum][r];
            if (r == RELATION_CHILD) {
                child[REL_AGREE_2] = std::max(child[REL_AGREE_2], child[REL_AGREE]);
                child[REL_AGREE_3] = std::max(child[REL_AGREE_3], child[REL_AGREE_2]);
            }
            if (show) {
                static const char* const names[RELATIONS] = {"father", "mother", "spouse", "children"};
                std::fprintf(stderr, "relation %s%s: pairs %llu/%llu;", names[r],
                             stratum ? " (given names or sexes conflict)" : "",
                             static_cast<unsigned long long>(same[0]),
                             static_cast<unsigned long long>(apart[0]));
                for (int l = 1; l < REL_LEVELS; ++l)
                    if (prior[l].m != 0.0)
                        std::fprintf(stderr, " %d: %llu/%llu %.2f", l,
                                     static_cast<unsigned long long>(same[l]),
                                     static_cast<unsigned long long>(apart[l]), child[l]);
                std::fprintf(stderr, "\n");
            }
        }
    return w;
}

std::vector<MatchPair> match_relational_rounds(const MatchRelatives& r1, const MatchRelatives& r2,
                             std::vector<MatchPair>* pairList,
                             const std::vector<uint8_t>& parentsDiffer,
                             const RelationalWeights& weights,
                             std::vector<MatchPair> chosen, int threshold)
{
    std::vector<MatchPair>& pairs = *pairList;
    size_t n1 = r1.lists.father.size(), n2 = r2.lists.father.size();
    std::vector<char> dirty1(n1), dirty2(n2);
    // Every pair's relational evidence from the assignment the rounds start
    // with; the first round then recomputes nothing and assigns. (300 000
    // persons per side: starting from nobody matched, the first round
    // recomputed most pairs again, 0.1 s of each call, timed around it.)
    Matching was = matching_of(chosen, n1, n2, threshold);
    run_in_chunks<char>(pairs.size(), [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t i = begin; i < end; ++i) {
            MatchPair& p = pairs[i];
            p.relational = static_cast<float>(
                relational_evidence(r1.lists, r2.lists, p, parentsDiffer[i], weights, was));
            p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
        }
    });
    std::vector<MatchPair> before;  // the assignment two rounds back
    bool endNext = false;
    for (int round = 0; round < REL_MAX_ROUNDS; ++round) {
        match_progress("relational evidence", static_cast<size_t>(round), REL_MAX_ROUNDS);
        Matching m = matching_of(chosen, n1, n2,
                                 threshold);
        mark_dirty(was.of1, m.of1, r1.dependents, &dirty1);
        mark_dirty(was.of2, m.of2, r2.dependents, &dirty2);
        run_in_chunks<char>(pairs.size(), [&](size_t begin, size_t end, std::vector<char>*) {
            for (size_t i = begin; i < end; ++i) {
                MatchPair& p = pairs[i];
                if (!dirty1[static_cast<size_t>(p.a)] && !dirty2[static_cast<size_t>(p.b)])
                    continue;
                p.relational = static_cast<float>(
                    relational_evidence(r1.lists, r2.lists, p, parentsDiffer[i], weights, m));
                p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
            }
        });
        std::vector<MatchPair> next = match_assign(pairs, threshold);
        bool stable = same_pairs(next, chosen);
        // Every pair's evidence follows from the assignment before it, so
        // an assignment that comes back after two rounds alternates with
        // the one between from then on: the rounds left would end in this
        // one's state when an even number of them are left, else in the
        // next one's. (300 000 persons per side: twenty pairs flip from
        // the fourth round on, and the six rounds after it took 0.3 s.)
        bool cycle = !stable && !endNext && same_pairs(next, before);
        match_trace("relational round");
        before.swap(chosen);
        chosen.swap(next);
        was = std::move(m);
        if (stable || endNext)
            break;
        if (cycle) {
            if ((REL_MAX_ROUNDS - 1 - round) % 2 == 0)
                break;
            endNext = true;
        }
    }
    return chosen;
}
