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

// Relational evidence (bits). A matched father or mother is strong: two
// strangers of one name and year rarely have parents that match too. A
// parent matched elsewhere says the two are from different families.
static constexpr double REL_PARENT_AGREE = 4.0;
static constexpr double REL_PARENT_CONFLICT = -5.0;
// Parents that both trees name, of names that differ, and that are not
// matched to each other (match_parent_name_weights): the priors, as if
// PARENT_NAMES_PRIOR_PAIRS pairs of each kind had shown them. Beyond typos
// and variants a parent's given name is rarely written otherwise (one in
// twenty), while two namesakes' fathers mostly have other names (four in
// five): -4 bits.
static constexpr double PARENT_NAMES_M = 0.05;
static constexpr double PARENT_NAMES_U = 0.8;
static constexpr double PARENT_NAMES_PRIOR_PAIRS = 50.0;
// Parents of other names are never evidence for a pair, and never more
// against it than a parent matched elsewhere.
static constexpr double PARENT_NAMES_MIN = REL_PARENT_CONFLICT;
static constexpr double REL_SPOUSE_AGREE = 4.0;
static constexpr double REL_SPOUSE_CONFLICT = -4.0;
// Each matched child, up to REL_CHILD_CAP of them: children are often
// incomplete in one tree, so one matched child already says much.
static constexpr double REL_CHILD_AGREE = 2.0;
static constexpr int REL_CHILD_CAP = 3;
static constexpr double REL_CHILD_CONFLICT = -3.0;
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

double parent_evidence(int32_t pa, int32_t pb, const Matching& m, double namesDiffer)
{
    if (pa < 0 || pb < 0)
        return 0.0;
    int32_t to = m.of1[static_cast<size_t>(pa)];
    if (to == pb)
        return REL_PARENT_AGREE;
    if (to >= 0 && m.of2[static_cast<size_t>(pb)] >= 0)
        return REL_PARENT_CONFLICT;
    return namesDiffer;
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

double relational_evidence(const RelativeLists& r1, const RelativeLists& r2, const MatchPair& p,
                           uint8_t parentsDiffer, const ParentNameWeights& names,
                           const Matching& m)
{
    size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
    double w = parent_evidence(r1.father[a], r2.father[b], m,
                               parentsDiffer & MATCH_FATHERS_DIFFER ? names.father : 0.0)
               + parent_evidence(r1.mother[a], r2.mother[b], m,
                                 parentsDiffer & MATCH_MOTHERS_DIFFER ? names.mother : 0.0);
    bool all = false;
    int spouses = set_agreement(spouses_of(r1, p.a), spouses_of(r2, p.b), m, &all);
    if (spouses > 0)
        w += REL_SPOUSE_AGREE;
    else if (all)
        w += REL_SPOUSE_CONFLICT;
    int children = set_agreement(children_of(r1, p.a), children_of(r2, p.b), m, &all);
    if (children > 0)
        w += REL_CHILD_AGREE * std::min(children, REL_CHILD_CAP);
    else if (all)
        w += REL_CHILD_CONFLICT;
    return w;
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

ParentNameWeights match_parent_name_weights(const MatchRelatives& r1, const MatchRelatives& r2,
                                            const std::vector<MatchPair>& pairs,
                                            const std::vector<uint8_t>& parentsDiffer,
                                            const std::vector<MatchPair>& chosen, int threshold)
{
    Matching m = matching_of(chosen, r1.lists.father.size(), r2.lists.father.size(), threshold);
    // Per parent (father, mother): pairs of the assignment, those of them
    // with names that differ; pairs of persons matched elsewhere, the same.
    // Counts, summed in chunk order: the same whatever the threads.
    struct Counts {
        uint64_t n[2][4];
    };
    auto parts = run_in_chunks<Counts>(pairs.size(), [&](size_t begin, size_t end,
                                                          std::vector<Counts>* out) {
        Counts c{};
        for (size_t i = begin; i < end; ++i) {
            const MatchPair& p = pairs[i];
            size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
            bool same = m.of1[a] == p.b;
            bool apart = !same && m.of1[a] >= 0 && m.of2[b] >= 0;
            if (!same && !apart)
                continue;
            const int32_t parents1[2] = {r1.lists.father[a], r1.lists.mother[a]};
            const int32_t parents2[2] = {r2.lists.father[b], r2.lists.mother[b]};
            for (int k = 0; k < 2; ++k) {
                if (parents1[k] < 0 || parents2[k] < 0)
                    continue;
                bool differ = (parentsDiffer[i] & (k == 0 ? MATCH_FATHERS_DIFFER : MATCH_MOTHERS_DIFFER))
                              && m.of1[static_cast<size_t>(parents1[k])] != parents2[k];
                ++c.n[k][same ? 0 : 2];
                if (differ)
                    ++c.n[k][same ? 1 : 3];
            }
        }
        out->push_back(c);
    });
    Counts total{};
    for (const auto& part : parts)
        for (const Counts& c : part)
            for (int k = 0; k < 2; ++k)
                for (int j = 0; j < 4; ++j)
                    total.n[k][j] += c.n[k][j];
    auto weight = [](const uint64_t* n) {
        double mShare = (static_cast<double>(n[1]) + PARENT_NAMES_PRIOR_PAIRS * PARENT_NAMES_M)
                        / (static_cast<double>(n[0]) + PARENT_NAMES_PRIOR_PAIRS);
        double uShare = (static_cast<double>(n[3]) + PARENT_NAMES_PRIOR_PAIRS * PARENT_NAMES_U)
                        / (static_cast<double>(n[2]) + PARENT_NAMES_PRIOR_PAIRS);
        return std::clamp(std::log2(mShare / uShare), PARENT_NAMES_MIN, 0.0);
    };
    ParentNameWeights w{weight(total.n[0]), weight(total.n[1])};
    if (std::getenv("MATCH_MODEL"))
        std::fprintf(stderr, "parents of other names: father %.2f bits (%llu/%llu matched, %llu/%llu apart), mother %.2f bits (%llu/%llu, %llu/%llu)\n",
                     w.father, (unsigned long long)total.n[0][1], (unsigned long long)total.n[0][0],
                     (unsigned long long)total.n[0][3], (unsigned long long)total.n[0][2], w.mother,
                     (unsigned long long)total.n[1][1], (unsigned long long)total.n[1][0],
                     (unsigned long long)total.n[1][3], (unsigned long long)total.n[1][2]);
    return w;
}

void match_relational_rounds(const MatchRelatives& r1, const MatchRelatives& r2,
                             std::vector<MatchPair>* pairList,
                             const std::vector<uint8_t>& parentsDiffer,
                             const ParentNameWeights& names, std::vector<MatchPair> chosen,
                             int threshold)
{
    std::vector<MatchPair>& pairs = *pairList;
    size_t n1 = r1.lists.father.size(), n2 = r2.lists.father.size();
    std::vector<char> dirty1(n1), dirty2(n2);
    // Before the first round nobody is matched: every pair's relational
    // evidence is what relational_evidence gives for no matches, that of
    // parents whose names differ.
    Matching was{std::vector<int32_t>(n1, -1),
                 std::vector<int32_t>(n2, -1)};
    run_in_chunks<char>(pairs.size(), [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t i = begin; i < end; ++i) {
            if (!parentsDiffer[i])
                continue;
            MatchPair& p = pairs[i];
            p.relational = static_cast<float>(relational_evidence(r1.lists, r2.lists, p, parentsDiffer[i], names, was));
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
                    relational_evidence(r1.lists, r2.lists, p, parentsDiffer[i], names, m));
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
}
