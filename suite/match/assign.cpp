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
    return MatchAssignment(pairs, minScore).choose(pairs);
}

namespace {

using Entry = MatchAssignment::Entry;

// Sort positions, not pairs: the pair list is the largest thing in memory.
// The persons ride along for the ties (every pair held to CONFLICT_CAP ties
// with every other), so that the sort never reaches back into the pair list:
// 300 000 persons per side, the last assignment took 0.45 s with the ties
// looked up there and 0.24 s without (timed around it). The order as two
// integers: the total weight descending, then the persons. Comparing them is
// cheaper than comparing the doubles and then the persons.
uint64_t rank_of(double total)
{
    if (total == 0.0)
        total = 0.0;  // -0 and +0 are one weight
    uint64_t bits;
    std::memcpy(&bits, &total, sizeof bits);
    uint64_t ascending = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    return ~ascending;
}

bool takes(const MatchPair& p, int minScore)
{
    return p.score >= minScore || p.decided;
}

Entry entry_of(const MatchPair& p, size_t at)
{
    return {p.decided ? 0 : rank_of(match_total_weight(p)),
            (static_cast<uint64_t>(static_cast<uint32_t>(p.a)) << 32) | static_cast<uint32_t>(p.b),
            static_cast<uint32_t>(at)};
}

bool before(const Entry& x, const Entry& y)
{
    return x.rank != y.rank ? x.rank < y.rank : x.persons < y.persons;
}

void raise_tops(const Entry& e, int32_t* top1, int32_t* top2)
{
    *top1 = std::max(*top1, static_cast<int32_t>(e.persons >> 32) + 1);
    *top2 = std::max(*top2, static_cast<int32_t>(e.persons & 0xFFFFFFFFu) + 1);
}

}  // namespace

MatchAssignment::MatchAssignment(const std::vector<MatchPair>& pairs, int minScore)
    : minScore_(minScore)
{
    // The entries are made and sorted on the workers (100 000 persons per
    // side, the last assignment's sort: 0.025 s comparing doubles, 0.017 s
    // the integers, about 0.005 s on the workers).
    constexpr size_t ENTRY_CHUNK = 32768;
    auto parts = run_in_chunks<Entry>(
        pairs.size(),
        [&](size_t begin, size_t end, std::vector<Entry>* out) {
            for (size_t i = begin; i < end; ++i)
                if (takes(pairs[i], minScore))
                    out->push_back(entry_of(pairs[i], i));
        },
        ENTRY_CHUNK);
    size_t entries = 0;
    for (const auto& part : parts)
        entries += part.size();
    order_.reserve(entries);
    for (auto& part : parts) {
        for (const Entry& e : part)
            raise_tops(e, &top1_, &top2_);
        order_.insert(order_.end(), part.begin(), part.end());
        std::vector<Entry>().swap(part);
    }
    parallel_sort(&order_, before);
}

void MatchAssignment::update(const std::vector<MatchPair>& pairs, const std::vector<uint32_t>& changed)
{
    if (changed.empty())
        return;
    // The changed pairs leave the order and come back in at their new
    // places: one pass over the order, not a sort of it (1 000 000 persons
    // per side, a relational round changes some thousands of 750 000).
    changed_.resize(pairs.size());
    std::vector<Entry> fresh;
    for (uint32_t i : changed) {
        changed_[i] = 1;
        if (takes(pairs[i], minScore_)) {
            fresh.push_back(entry_of(pairs[i], i));
            raise_tops(fresh.back(), &top1_, &top2_);
        }
    }
    std::sort(fresh.begin(), fresh.end(), before);
    spare_.clear();
    spare_.reserve(order_.size() + fresh.size());
    auto next = fresh.begin();
    for (const Entry& e : order_) {
        if (changed_[e.at])
            continue;
        for (; next != fresh.end() && before(*next, e); ++next)
            spare_.push_back(*next);
        spare_.push_back(e);
    }
    spare_.insert(spare_.end(), next, fresh.end());
    order_.swap(spare_);
    for (uint32_t i : changed)
        changed_[i] = 0;
}

std::vector<MatchPair> MatchAssignment::choose(const std::vector<MatchPair>& pairs) const
{
    // The greedy pass reads only the entries; what it takes is noted by
    // person of database 1 (each one at most once) and collected in their
    // order, which is the order by (a, b) (the pass read the pair list at
    // random before, and sorted what it took: 100 000 persons per side,
    // 0.013 s of each assignment's 0.024 s, timed around each step).
    constexpr uint32_t NONE = UINT32_MAX;
    std::vector<char> used2(static_cast<size_t>(top2_));
    std::vector<uint32_t> takenOf1(static_cast<size_t>(top1_), NONE);
    size_t count = 0;
    for (const Entry& e : order_) {
        size_t a = static_cast<size_t>(e.persons >> 32), b = static_cast<size_t>(e.persons & 0xFFFFFFFFu);
        if (takenOf1[a] != NONE || used2[b])
            continue;
        takenOf1[a] = e.at;
        used2[b] = 1;
        ++count;
    }
    std::vector<MatchPair> chosen;
    chosen.reserve(count);
    for (uint32_t at : takenOf1)
        if (at != NONE)
            chosen.push_back(pairs[at]);
    return chosen;
}
