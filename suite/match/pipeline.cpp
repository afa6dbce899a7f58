// The whole matching: candidates (blocking, comparison, the model), the
// relational rounds, the final one-to-one assignment.
#include "match.h"

#include <thread>
#include <utility>
#include <vector>

std::vector<MatchPair> match_databases(const Database& d1, const Database& d2,
                                       const MatchSettings& settings)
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
