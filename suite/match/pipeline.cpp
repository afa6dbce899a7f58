// The whole matching: candidates (blocking, comparison, the model), the
// relational rounds, the final one-to-one assignment.
#include "decisions.h"
#include "match.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

void match_apply_decisions(const Database& d1, const Database& d2,
                           const MatchDecisions& decisions, std::vector<MatchPair>* pairs)
{
    if (decisions.same.empty() && decisions.different.empty())
        return;
    pairs->erase(std::remove_if(pairs->begin(), pairs->end(),
                                [&](const MatchPair& p) { return decisions.is_different(p.a, p.b); }),
                 pairs->end());
    std::vector<MatchPair> added;
    NameWeights weights;
    for (const DecidedPair& d : decisions.same) {
        auto it = std::lower_bound(pairs->begin(), pairs->end(), d, [](const MatchPair& p, const DecidedPair& x) {
            return p.a != x.a ? p.a < x.a : p.b < x.b;
        });
        if (it != pairs->end() && it->a == d.a && it->b == d.b) {
            it->decided = 1;
            continue;
        }
        // A pair blocking did not bring together: its own evidence, as the
        // candidates have it.
        if (weights.given.empty())
            weights = match_name_weights(d2);
        const Person& a = d1.persons[static_cast<size_t>(d.a)];
        const Person& b = d2.persons[static_cast<size_t>(d.b)];
        PairEvidence e = match_score_persons(a, b, weights.given[static_cast<size_t>(d.b)],
                                             weights.surname[static_cast<size_t>(d.b)]);
        MatchPair p{d.a, d.b, static_cast<float>(e.weight), 0.0f,
                    static_cast<uint16_t>(e.agrees), static_cast<uint16_t>(e.conflicts), 0, 1};
        p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
        added.push_back(p);
    }
    if (added.empty())
        return;
    pairs->insert(pairs->end(), added.begin(), added.end());
    std::sort(pairs->begin(), pairs->end(), [](const MatchPair& x, const MatchPair& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
}

std::vector<MatchPair> match_databases(const Database& d1, const Database& d2,
                                       const MatchSettings& settings,
                                       const MatchDecisions* decisions)
{
    // The lists of relatives of each database are made beside the candidates
    // (100 000 persons per side: beside the first assignment, which is
    // shorter, the first round waited about 0.01 s for them; here they add
    // some 9 MB to the peak of memory).
    MatchRelatives rel1, rel2;
    std::thread lists1, lists2;
    if (settings.relational) {
        lists1 = std::thread([&] { rel1 = match_relatives(d1); });
        lists2 = std::thread([&] { rel2 = match_relatives(d2); });
    }
    std::vector<MatchPair> pairs = match_candidates(d1, d2, settings);
    if (decisions)
        match_apply_decisions(d1, d2, *decisions, &pairs);
    if (settings.relational) {
        std::vector<MatchPair> chosen = match_assign(pairs, settings.threshold);
        match_trace("first assignment");
        lists1.join();
        lists2.join();
        match_relational_rounds(rel1, rel2, &pairs, std::move(chosen), settings.threshold);
    }
    std::vector<MatchPair> chosen = match_assign(pairs, settings.probable);
    match_trace("final assignment");
    return chosen;
}
