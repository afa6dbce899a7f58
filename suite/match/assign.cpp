// One-to-one assignment of scored pairs (assign.h).
#include "assign.h"
#include "workers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// ---- One-to-one assignment ----

// Greedy by total weight: the best pair is taken first and both its persons
// leave the field. With scores as skewed as ours (a true pair usually far
// ahead of its rivals) this is what an optimal assignment gives, at n log n.
std::vector<MatchPair> match_assign(const std::vector<MatchPair>& pairs, int minScore)
{
    // Sort positions, not pairs: the pair list is the largest thing in memory.
    // The persons ride along for the ties (every pair held to CONFLICT_CAP
    // ties with every other), so that the sort never reaches back into the
    // pair list: 300 000 persons per side, the last assignment took 0.45 s
    // with the ties looked up there and 0.24 s without (timed around it).
    // The order as two integers: the total weight descending, then the
    // persons. Comparing them is cheaper than comparing the doubles and then
    // the persons. The entries are made and sorted on the workers (100 000
    // persons per side, the last assignment's sort: 0.025 s comparing
    // doubles, 0.017 s the integers, about 0.005 s on the workers).
    struct Entry {
        uint64_t rank;     ///< descending in the total weight
        uint64_t persons;  ///< a, then b
        uint32_t at;
    };
    auto rank_of = [](double total) {
        if (total == 0.0)
            total = 0.0;  // -0 and +0 are one weight
        uint64_t bits;
        std::memcpy(&bits, &total, sizeof bits);
        uint64_t ascending = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
        return ~ascending;
    };
    constexpr size_t ENTRY_CHUNK = 32768;
    auto parts = run_in_chunks<Entry>(
        pairs.size(),
        [&](size_t begin, size_t end, std::vector<Entry>* out) {
            for (size_t i = begin; i < end; ++i)
                if (pairs[i].score >= minScore || pairs[i].decided)
                    out->push_back({pairs[i].decided ? 0 : rank_of(match_total_weight(pairs[i])),
                                    (static_cast<uint64_t>(static_cast<uint32_t>(pairs[i].a)) << 32)
                                        | static_cast<uint32_t>(pairs[i].b),
                                    static_cast<uint32_t>(i)});
        },
        ENTRY_CHUNK);
    size_t entries = 0;
    for (const auto& part : parts)
        entries += part.size();
    std::vector<Entry> order;
    order.reserve(entries);
    int32_t top1 = 0, top2 = 0;
    for (auto& part : parts) {
        for (const Entry& e : part) {
            top1 = std::max(top1, static_cast<int32_t>(e.persons >> 32) + 1);
            top2 = std::max(top2, static_cast<int32_t>(e.persons & 0xFFFFFFFFu) + 1);
        }
        order.insert(order.end(), part.begin(), part.end());
        std::vector<Entry>().swap(part);
    }
    parallel_sort(&order, [](const Entry& x, const Entry& y) {
        return x.rank != y.rank ? x.rank < y.rank : x.persons < y.persons;
    });
    // The greedy pass reads only the entries; the pairs it takes are then
    // collected in their own order, which keeps them sorted by (a, b) when
    // the list was (the pass read the pair list at random before, and sorted
    // what it took: 100 000 persons per side, 0.013 s of each assignment's
    // 0.024 s, timed around each step).
    std::vector<char> used1(static_cast<size_t>(top1)), used2(static_cast<size_t>(top2));
    std::vector<char> taken(pairs.size());
    size_t count = 0;
    for (const Entry& e : order) {
        size_t a = static_cast<size_t>(e.persons >> 32), b = static_cast<size_t>(e.persons & 0xFFFFFFFFu);
        if (used1[a] || used2[b])
            continue;
        used1[a] = used2[b] = 1;
        taken[e.at] = 1;
        ++count;
    }
    std::vector<MatchPair> chosen;
    chosen.reserve(count);
    for (size_t i = 0; i < pairs.size(); ++i)
        if (taken[i])
            chosen.push_back(pairs[i]);
    auto byPersons = [](const MatchPair& x, const MatchPair& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    };
    if (!std::is_sorted(chosen.begin(), chosen.end(), byPersons))
        std::sort(chosen.begin(), chosen.end(), byPersons);
    return chosen;
}
