// The relational rounds: the evidence of matched fathers, mothers, spouses
// and children, recomputed from each assignment until the assignment is
// stable.
#include "assign.h"
#include "match.h"
#include "relatives_internal.h"
#include "workers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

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
    r.sex.resize(n);
    r.spouseBegin.resize(n + 1);
    r.childBegin.resize(n + 1);
    // Counted first, so that the lists are made at their size.
    size_t spouses = 0, children = 0;
    for (size_t i = 0; i < n; ++i) {
        int32_t p = static_cast<int32_t>(i);
        r.father[i] = match_father(db, p);
        r.mother[i] = match_mother(db, p);
        r.sex[i] = db.persons[i].sex;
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

// The nearest sibling of person on one side (step -1 before, +1 after)
// in its father's children, in the family's order, matched to a child of
// partner's father, not partner, in the other tree: an anchor (-1: none
// before the end), and whether every sibling between them is matched to
// somebody outside the other family (then person is the only one of the
// gap unaccounted for). of: this tree's side of the matching; otherKids:
// the children of partner's father in the other tree.
struct Anchor {
    int32_t sibling;  ///< -1: the end of the family
    bool alone;
};
Anchor anchor_of(Span kids, const int32_t* at, int step, int32_t partner, const std::vector<int32_t>& of,
                 const Members& otherKids)
{
    for (const int32_t* c = at + step; c >= kids.begin && c < kids.end; c += step) {
        int32_t to = of[static_cast<size_t>(*c)];
        if (to >= 0 && to != partner && otherKids.contains(to))
            return {*c, true};
        if (to < 0 || to == partner)
            return {-1, false};
    }
    return {-1, true};
}

// Whether person and partner are the children the assignment left between
// matched siblings, among the children of their fathers (parent
// RELATION_FATHER) or of their mothers: in each tree the only child
// unaccounted for between the nearest siblings before and after it that are
// matched into the other family (or its ends), those being matched to each
// other. Children are listed in the family's order (of birth, as trees
// write them), so a child renamed in one tree sits where its matched
// brothers and sisters leave a place for it; a sibling's place is another
// one. (gedgen, 10 000 persons per side, noise 1: of the pairs of
// conflicting given names whose parents are matched, 17 of 253 between
// matched siblings so were two persons, 78 of 78 whose matched siblings
// stand in another order; the family's one child left, every other child
// matched, caught half of those left so.)
bool left_between(const RelativeLists& r1, const RelativeLists& r2, int32_t a, int32_t b, const Matching& m,
                  int parent)
{
    const std::vector<int32_t>& of1 = parent == RELATION_FATHER ? r1.father : r1.mother;
    const std::vector<int32_t>& of2 = parent == RELATION_FATHER ? r2.father : r2.mother;
    int32_t f1 = of1[static_cast<size_t>(a)], f2 = of2[static_cast<size_t>(b)];
    Span kids1 = children_of(r1, f1), kids2 = children_of(r2, f2);
    const int32_t* at1 = std::find(kids1.begin, kids1.end, a);
    const int32_t* at2 = std::find(kids2.begin, kids2.end, b);
    if (at1 == kids1.end || at2 == kids2.end)
        return false;
    Members in1(kids1), in2(kids2);
    for (int step : {-1, 1}) {
        Anchor x = anchor_of(kids1, at1, step, b, m.of1, in2);
        Anchor y = anchor_of(kids2, at2, step, a, m.of2, in1);
        if (!x.alone || !y.alone)
            return false;
        if (x.sibling < 0 ? y.sibling >= 0 : m.of1[static_cast<size_t>(x.sibling)] != y.sibling)
            return false;
    }
    return true;
}

double relational_evidence(const RelativeLists& r1, const RelativeLists& r2, const MatchPair& p,
                           uint8_t parentsDiffer, const RelationalWeights& weights,
                           const Matching& m)
{
    Levels l = match_relation_levels(r1, r2, p, parentsDiffer, m);
    const auto& w = weights.weight[match_stratum_of(p)];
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

// Marks in dirty the dependents of person x, whose partner changed, and the
// children of its parents (whether a child is the one its family has left
// reads its siblings).
void mark_dirty(int32_t x, const RelativeLists& lists, const Dependents& dependents, std::vector<char>* dirty)
{
    size_t at = static_cast<size_t>(x);
    for (uint32_t k = dependents.begin[at]; k < dependents.begin[at + 1]; ++k)
        (*dirty)[static_cast<size_t>(dependents.persons[k])] = 1;
    for (int32_t parent : {lists.father[at], lists.mother[at]})
        if (parent >= 0)
            for (uint32_t k = lists.childBegin[static_cast<size_t>(parent)];
                 k < lists.childBegin[static_cast<size_t>(parent) + 1]; ++k)
                (*dirty)[static_cast<size_t>(lists.children[k])] = 1;
}

bool counted(const MatchPair& p, int threshold)
{
    return p.score >= threshold || p.decided;
}

// From the matching of was to that of now (both assignments sorted by
// persons, as match_matching_of counts their pairs), in place: only the
// pairs that one holds and the other does not are looked at, never every
// person (1 000 000 persons per side: making each round's matching anew and
// comparing it with the last one's person by person took 0.015 s of a
// round's 0.06 s, timed around it, for the few thousand persons a round
// changes). The persons whose partner changed mark what they touch in
// dirty1 and dirty2 (cleared first).
void follow_matching(const std::vector<MatchPair>& was, const std::vector<MatchPair>& now, int threshold,
                     const MatchRelatives& r1, const MatchRelatives& r2, Matching* m,
                     std::vector<char>* dirty1, std::vector<char>* dirty2)
{
    std::fill(dirty1->begin(), dirty1->end(), 0);
    std::fill(dirty2->begin(), dirty2->end(), 0);
    std::vector<MatchPair> gone, come;
    auto x = was.begin(), y = now.begin();
    while (x != was.end() || y != now.end()) {
        if (x != was.end() && !counted(*x, threshold)) {
            ++x;
        } else if (y != now.end() && !counted(*y, threshold)) {
            ++y;
        } else if (y == now.end() || (x != was.end() && (x->a != y->a ? x->a < y->a : x->b < y->b))) {
            gone.push_back(*x++);
        } else if (x == was.end() || (y->a != x->a ? y->a < x->a : y->b < x->b)) {
            come.push_back(*y++);
        } else {
            ++x;
            ++y;
        }
    }
    for (const MatchPair& p : gone) {
        m->of1[static_cast<size_t>(p.a)] = -1;
        m->of2[static_cast<size_t>(p.b)] = -1;
        m->conflict1[static_cast<size_t>(p.a)] = 0;
    }
    for (const MatchPair& p : come) {
        m->of1[static_cast<size_t>(p.a)] = p.b;
        m->of2[static_cast<size_t>(p.b)] = p.a;
        m->conflict1[static_cast<size_t>(p.a)] = match_stratum_of(p) != STRATUM_NAMES_AGREE;
    }
    for (const std::vector<MatchPair>* changed : {&gone, &come})
        for (const MatchPair& p : *changed) {
            mark_dirty(p.a, r1.lists, r1.dependents, dirty1);
            mark_dirty(p.b, r2.lists, r2.dependents, dirty2);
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

Matching match_matching_of(const std::vector<MatchPair>& chosen, size_t n1, size_t n2, int threshold)
{
    Matching m{std::vector<int32_t>(n1, -1), std::vector<int32_t>(n2, -1), std::vector<char>(n1, 0)};
    for (const MatchPair& p : chosen) {
        if (p.score < threshold && !p.decided)
            continue;
        m.of1[static_cast<size_t>(p.a)] = p.b;
        m.of2[static_cast<size_t>(p.b)] = p.a;
        m.conflict1[static_cast<size_t>(p.a)] = match_stratum_of(p) != STRATUM_NAMES_AGREE;
    }
    return m;
}

Levels match_relation_levels(const RelativeLists& r1, const RelativeLists& r2, const MatchPair& p,
                       uint8_t parentsDiffer, const Matching& m)
{
    size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
    Levels l;
    l.of[RELATION_FATHER] = parent_level(r1.father[a], r2.father[b], m, parentsDiffer & MATCH_FATHERS_DIFFER);
    l.of[RELATION_MOTHER] = parent_level(r1.mother[a], r2.mother[b], m, parentsDiffer & MATCH_MOTHERS_DIFFER);
    // Siblings share both parents: where the given names conflict, matched
    // parents tell a child from its brothers and sisters only once those
    // around it are matched elsewhere. Both parents matched, or the one
    // that either tree names (the other tree's other parent not known: a
    // parent that both name and that is not matched says otherwise); the
    // level is that parent's, among that parent's children.
    if (match_stratum_of(p) == STRATUM_GIVEN_CONFLICT) {
        uint8_t father = l.of[RELATION_FATHER], mother = l.of[RELATION_MOTHER];
        if (father == REL_AGREE && (mother == REL_AGREE || mother == REL_NONE)
            && left_between(r1, r2, p.a, p.b, m, RELATION_FATHER))
            l.of[RELATION_FATHER] = REL_AGREE_LEFT;
        else if (father == REL_NONE && mother == REL_AGREE
                 && left_between(r1, r2, p.a, p.b, m, RELATION_MOTHER))
            l.of[RELATION_MOTHER] = REL_AGREE_LEFT;
    }
    Span s1 = spouses_of(r1, p.a), s2 = spouses_of(r2, p.b);
    uint8_t spouse = set_level(s1, s2, m);
    // A spouse is matched or not: the number of matched spouses is no level.
    if (spouse == REL_AGREE_2 || spouse == REL_AGREE_3)
        spouse = REL_AGREE;
    // The only spouses, where the given names of this pair or of the
    // spouses' agree: two couples each of whom only one tree holds, both
    // pairs' given names in conflict, would otherwise vouch for each other.
    if (spouse == REL_AGREE && s1.end - s1.begin == 1 && s2.end - s2.begin == 1
        && spouses_of(r1, *s1.begin).end - spouses_of(r1, *s1.begin).begin == 1
        && spouses_of(r2, *s2.begin).end - spouses_of(r2, *s2.begin).begin == 1
        && !(m.conflict1[static_cast<size_t>(*s1.begin)] && match_stratum_of(p) != STRATUM_NAMES_AGREE))
        spouse = REL_AGREE_ONLY;
    l.of[RELATION_SPOUSE] = spouse;
    l.of[RELATION_CHILD] = set_level(children_of(r1, p.a), children_of(r2, p.b), m);
    return l;
}

int match_stratum_of(const MatchPair& p)
{
    if (p.conflicts & FIELD_SEX)
        return STRATUM_SEX_CONFLICT;
    return (p.conflicts & FIELD_GIVEN) ? STRATUM_GIVEN_CONFLICT : STRATUM_NAMES_AGREE;
}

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
    Matching m = match_matching_of(chosen, n1, n2, threshold);
    run_in_chunks<char>(pairs.size(), [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t i = begin; i < end; ++i) {
            MatchPair& p = pairs[i];
            p.relational = static_cast<float>(
                relational_evidence(r1.lists, r2.lists, p, parentsDiffer[i], weights, m));
            p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
        }
    });
    // The order of the pairs for the assignment, kept from round to round:
    // a round changes the evidence of few pairs (1 000 000 persons per side:
    // sorting the 750 000 pairs that may be chosen again each round took
    // 0.05 s of its 0.1 s).
    MatchAssignment assignment(pairs, threshold);
    std::vector<uint32_t> changed;
    std::vector<MatchPair> before;  // the assignment two rounds back
    bool endNext = false;
    for (int round = 0; round < REL_MAX_ROUNDS; ++round) {
        match_progress("relational evidence", static_cast<size_t>(round), REL_MAX_ROUNDS);
        // before: the assignment of the round before (none before the
        // first, whose matching m is already)
        if (round > 0)
            follow_matching(before, chosen, threshold, r1, r2, &m, &dirty1, &dirty2);
        auto parts = run_in_chunks<uint32_t>(pairs.size(), [&](size_t begin, size_t end,
                                                                std::vector<uint32_t>* changed) {
            for (size_t i = begin; i < end; ++i) {
                MatchPair& p = pairs[i];
                if (!dirty1[static_cast<size_t>(p.a)] && !dirty2[static_cast<size_t>(p.b)])
                    continue;
                float relational = static_cast<float>(
                    relational_evidence(r1.lists, r2.lists, p, parentsDiffer[i], weights, m));
                if (std::memcmp(&relational, &p.relational, sizeof relational) == 0)
                    continue;  // the same bits: the same score, the same place
                p.relational = relational;
                p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
                changed->push_back(static_cast<uint32_t>(i));
            }
        });
        changed.clear();
        for (const auto& part : parts)
            changed.insert(changed.end(), part.begin(), part.end());
        assignment.update(pairs, changed);
        std::vector<MatchPair> next = assignment.choose(pairs);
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
