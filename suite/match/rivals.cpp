// Namesakes of one family (rivals.h): who they are, and the odds each pair
// shares with its rivals.
#include "rivals.h"
#include "workers.h"

#include <algorithm>
#include <cmath>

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
    std::vector<int32_t> found;
    for (size_t i = 0; i < count; ++i) {
        int32_t p = static_cast<int32_t>(i);
        const Person& self = db.persons[i];
        n.begin[i] = static_cast<uint32_t>(n.persons.size());
        if (self.givenKey.empty() || self.surname.empty())
            continue;
        found.clear();
        auto consider = [&](int32_t other) {
            if (other >= 0 && other != p && namesakes(self, db.persons[static_cast<size_t>(other)]))
                found.push_back(other);
        };
        consider(match_father(db, p));
        consider(match_mother(db, p));
        match_each_child(db, p, consider);
        if (self.parentFamily >= 0) {
            const Family& f = db.families[static_cast<size_t>(self.parentFamily)];
            for (uint32_t k = 0; k < f.childCount; ++k)
                consider(db.children[f.childBegin + k]);
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        n.persons.insert(n.persons.end(), found.begin(), found.end());
    }
    n.begin[count] = static_cast<uint32_t>(n.persons.size());
    return n;
}

void match_share_with_rivals(const FamilyNamesakes& n1, const FamilyNamesakes& n2,
                             std::vector<MatchPair>* pairList, const std::vector<MatchPair>& chosen,
                             int threshold)
{
    std::vector<MatchPair>& pairs = *pairList;
    if (n1.persons.empty() && n2.persons.empty())
        return;
    std::vector<int32_t> of1(n1.begin.size() - 1, -1), of2(n2.begin.size() - 1, -1);
    for (const MatchPair& p : chosen) {
        if (p.score < threshold && !p.decided)
            continue;
        of1[static_cast<size_t>(p.a)] = p.b;
        of2[static_cast<size_t>(p.b)] = p.a;
    }
    // The odds of a pair, if it is one (0 otherwise), read before any pair
    // is lowered: the same result whatever the order.
    auto odds = [&](int32_t a, int32_t b) {
        MatchPair key{a, b, 0, 0, 0, 0, 0, 0};
        auto it = std::lower_bound(pairs.begin(), pairs.end(), key, by_persons);
        if (it == pairs.end() || it->a != a || it->b != b)
            return 0.0;
        return std::exp2(std::min(match_total_weight(*it) - MATCH_PRIOR_BITS, ODDS_BITS_MAX));
    };
    std::vector<float> lower(pairs.size());
    run_in_chunks<char>(pairs.size(), [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t i = begin; i < end; ++i) {
            const MatchPair& p = pairs[i];
            if (p.decided)
                continue;
            size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
            double rivals = 0.0;
            for (uint32_t k = n2.begin[b]; k < n2.begin[b + 1]; ++k) {
                int32_t other = n2.persons[k];
                int32_t to = of2[static_cast<size_t>(other)];
                if (to < 0 || to == p.a)
                    rivals += odds(p.a, other);
            }
            for (uint32_t k = n1.begin[a]; k < n1.begin[a + 1]; ++k) {
                int32_t other = n1.persons[k];
                int32_t to = of1[static_cast<size_t>(other)];
                if (to < 0 || to == p.b)
                    rivals += odds(other, p.b);
            }
            if (rivals > 0.0)
                lower[i] = static_cast<float>(std::log2(1.0 + rivals));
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
