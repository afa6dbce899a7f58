// Namesakes of one family (rivals.h): who they are, and the odds each pair
// shares with its rivals.
#include "rivals.h"
#include "workers.h"

#include <algorithm>
#include <cmath>
#include <tuple>

// Odds beyond 2^ODDS_BITS_MAX count as that: the pair's share is then as
// small as a score shows anyway.
static constexpr double ODDS_BITS_MAX = 60.0;

namespace {

bool namesakes(const Person& x, const Person& y)
{
    return !x.givenKey.empty() && !x.surname.empty() && x.givenKey == y.givenKey
           && x.surname == y.surname;
}

bool by_persons(const MatchPair& x, const MatchPair& y)
{
    return x.a != y.a ? x.a < y.a : x.b < y.b;
}

}  // namespace

FamilyNamesakes match_family_namesakes(const Database& db)
{
    FamilyNamesakes n;
    size_t count = db.persons.size();
    n.begin.assign(count + 1, 0);
    n.group.assign(count, -1);
    // The siblings of one name: the persons of one parents' family, sorted
    // by name, in runs of two or more.
    std::vector<int32_t> children;
    for (size_t i = 0; i < count; ++i) {
        const Person& x = db.persons[i];
        if (x.parentFamily >= 0 && !x.givenKey.empty() && !x.surname.empty())
            children.push_back(static_cast<int32_t>(i));
    }
    auto key = [&db](int32_t p) {
        const Person& x = db.persons[static_cast<size_t>(p)];
        return std::tie(x.parentFamily, x.givenKey, x.surname);
    };
    std::sort(children.begin(), children.end(),
              [&key](int32_t x, int32_t y) { return key(x) < key(y) || (key(x) == key(y) && x < y); });
    int32_t groups = 0;
    for (size_t k = 0; k < children.size();) {
        size_t end = k + 1;
        while (end < children.size() && key(children[end]) == key(children[k]))
            ++end;
        if (end - k > 1) {
            for (size_t m = k; m < end; ++m)
                n.group[static_cast<size_t>(children[m])] = groups;
            ++groups;
        }
        k = end;
    }
    std::vector<int32_t> found;
    for (size_t i = 0; i < count; ++i) {
        int32_t p = static_cast<int32_t>(i);
        const Person& self = db.persons[i];
        n.begin[i] = static_cast<uint32_t>(n.persons.size());
        if (self.givenKey.empty() || self.surname.empty())
            continue;
        found.clear();
        auto consider = [&](int32_t other) {
            if (other >= 0 && other != p && namesakes(self, db.persons[static_cast<size_t>(other)])
                && (n.group[i] < 0 || n.group[static_cast<size_t>(other)] != n.group[i]))
                found.push_back(other);
        };
        consider(match_father(db, p));
        consider(match_mother(db, p));
        match_each_child(db, p, consider);
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        n.persons.insert(n.persons.end(), found.begin(), found.end());
    }
    n.begin[count] = static_cast<uint32_t>(n.persons.size());
    return n;
}

namespace {

// A pair among the pairs of one person with a group of siblings of the
// other tree: the group, the pair, and the odds it takes from the others of
// the group as their rival (0 where its sibling is matched elsewhere).
struct GroupEntry {
    int32_t group;
    uint32_t pair;
    double odds;
};

// Adds to rivals, for each entry of one person's (sorted by group), the
// odds of the others of its group: summed before it and after it, so that
// a pair alone in its group gets exactly nothing.
void add_group_rivals(const std::vector<GroupEntry>& entries, std::vector<double>* rivals)
{
    for (size_t k = 0; k < entries.size();) {
        size_t end = k + 1;
        while (end < entries.size() && entries[end].group == entries[k].group)
            ++end;
        double before = 0.0;
        for (size_t m = k; m < end; ++m) {
            (*rivals)[entries[m].pair] += before;
            before += entries[m].odds;
        }
        double after = 0.0;
        for (size_t m = end; m-- > k;) {
            (*rivals)[entries[m].pair] += after;
            after += entries[m].odds;
        }
        k = end;
    }
}

}  // namespace

void match_share_with_rivals(const FamilyNamesakes& n1, const FamilyNamesakes& n2,
                             std::vector<MatchPair>* pairList, const std::vector<MatchPair>& chosen,
                             int threshold)
{
    std::vector<MatchPair>& pairs = *pairList;
    auto grouped = [](const FamilyNamesakes& n) {
        return std::any_of(n.group.begin(), n.group.end(), [](int32_t g) { return g >= 0; });
    };
    if (n1.persons.empty() && n2.persons.empty() && !grouped(n1) && !grouped(n2))
        return;
    std::vector<int32_t> of1(n1.begin.size() - 1, -1), of2(n2.begin.size() - 1, -1);
    for (const MatchPair& p : chosen) {
        if (p.score < threshold && !p.decided)
            continue;
        of1[static_cast<size_t>(p.a)] = p.b;
        of2[static_cast<size_t>(p.b)] = p.a;
    }
    // The odds of a pair, read before any pair is lowered: the same result
    // whatever the order.
    auto odds_of = [](const MatchPair& p) {
        return std::exp2(std::min(match_total_weight(p) - MATCH_PRIOR_BITS, ODDS_BITS_MAX));
    };
    auto odds = [&](int32_t a, int32_t b) {  // 0 for two persons that are no pair
        MatchPair key{a, b, 0, 0, 0, 0, 0, 0};
        auto it = std::lower_bound(pairs.begin(), pairs.end(), key, by_persons);
        if (it == pairs.end() || it->a != a || it->b != b)
            return 0.0;
        return odds_of(*it);
    };
    std::vector<double> rivals(pairs.size(), 0.0);
    // The siblings of one name: the rivals of a pair (a, b) among b's are
    // a's pairs with the others of b's group, summed group by group over
    // a's pairs (the pairs are sorted by a); among a's, likewise over b's
    // pairs, sorted by b. Linear in the pairs, however large the groups.
    std::vector<GroupEntry> entries;
    for (size_t i = 0; i < pairs.size();) {
        size_t end = i;
        entries.clear();
        for (; end < pairs.size() && pairs[end].a == pairs[i].a; ++end) {
            const MatchPair& p = pairs[end];
            int32_t g = n2.group[static_cast<size_t>(p.b)];
            int32_t to = of2[static_cast<size_t>(p.b)];
            if (g >= 0)
                entries.push_back({g, static_cast<uint32_t>(end), to < 0 || to == p.a ? odds_of(p) : 0.0});
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const GroupEntry& x, const GroupEntry& y) { return x.group < y.group; });
        add_group_rivals(entries, &rivals);
        i = end;
    }
    // The pairs of a grouped a by b (counting, so that each b's keep the
    // order of the pairs), then each b's by group, stably, instead of a sort
    // of them all by b and group (10 000 persons per side: 2.4 instead of
    // 3.2 million instructions for this step, callgrind; the sort grows
    // faster than the pairs).
    std::vector<uint32_t> startB(n2.begin.size(), 0);
    for (const MatchPair& p : pairs)
        if (n1.group[static_cast<size_t>(p.a)] >= 0)
            ++startB[static_cast<size_t>(p.b) + 1];
    for (size_t b = 1; b < startB.size(); ++b)
        startB[b] += startB[b - 1];
    std::vector<uint32_t> byB(startB.back());
    {
        std::vector<uint32_t> next(startB.begin(), startB.end() - 1);
        for (size_t i = 0; i < pairs.size(); ++i)
            if (n1.group[static_cast<size_t>(pairs[i].a)] >= 0)
                byB[next[static_cast<size_t>(pairs[i].b)]++] = static_cast<uint32_t>(i);
    }
    for (size_t b = 0; b + 1 < startB.size(); ++b)
        if (startB[b + 1] - startB[b] > 1)
            std::stable_sort(byB.begin() + startB[b], byB.begin() + startB[b + 1], [&](uint32_t x, uint32_t y) {
                return n1.group[static_cast<size_t>(pairs[x].a)] < n1.group[static_cast<size_t>(pairs[y].a)];
            });
    for (size_t k = 0; k < byB.size();) {
        size_t end = k;
        entries.clear();
        for (; end < byB.size() && pairs[byB[end]].b == pairs[byB[k]].b; ++end) {
            const MatchPair& p = pairs[byB[end]];
            int32_t to = of1[static_cast<size_t>(p.a)];
            entries.push_back({n1.group[static_cast<size_t>(p.a)], byB[end],
                               to < 0 || to == p.b ? odds_of(p) : 0.0});
        }
        add_group_rivals(entries, &rivals);
        k = end;
    }
    std::vector<float> lower(pairs.size());
    run_in_chunks<char>(pairs.size(), [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t i = begin; i < end; ++i) {
            const MatchPair& p = pairs[i];
            if (p.decided)
                continue;
            size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
            // The parents and children of one name, one by one.
            double r = rivals[i];
            for (uint32_t k = n2.begin[b]; k < n2.begin[b + 1]; ++k) {
                int32_t other = n2.persons[k];
                int32_t to = of2[static_cast<size_t>(other)];
                if (to < 0 || to == p.a)
                    r += odds(p.a, other);
            }
            for (uint32_t k = n1.begin[a]; k < n1.begin[a + 1]; ++k) {
                int32_t other = n1.persons[k];
                int32_t to = of1[static_cast<size_t>(other)];
                if (to < 0 || to == p.b)
                    r += odds(other, p.b);
            }
            if (r > 0.0)
                lower[i] = static_cast<float>(std::log2(1.0 + r));
        }
    });
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (lower[i] == 0.0f)
            continue;
        MatchPair& p = pairs[i];
        p.relational -= lower[i];
        p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
    }
}
