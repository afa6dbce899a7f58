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

constexpr uint32_t NONE = UINT32_MAX;

// Pairs by person: begin (persons + 1) and the indices of the pairs.
void index_by(const std::vector<MatchPair>& pairs, bool second, std::vector<uint32_t>* begin,
              std::vector<uint32_t>* of)
{
    auto person = [second](const MatchPair& p) { return static_cast<size_t>(second ? p.b : p.a); };
    size_t persons = 0;
    for (const MatchPair& p : pairs)
        persons = std::max(persons, person(p) + 1);
    begin->assign(persons + 1, 0);
    for (const MatchPair& p : pairs)
        ++(*begin)[person(p) + 1];
    for (size_t i = 1; i < begin->size(); ++i)
        (*begin)[i] += (*begin)[i - 1];
    of->resize(pairs.size());
    std::vector<uint32_t> next(begin->begin(), begin->end() - 1);
    for (size_t i = 0; i < pairs.size(); ++i)
        (*of)[next[person(pairs[i])]++] = static_cast<uint32_t>(i);
}

}  // namespace

MatchAssignment::MatchAssignment(const std::vector<MatchPair>& pairs, int minScore)
    : minScore_(minScore), rank_(pairs.size()), taken_(pairs.size())
{
    // The entries are made and sorted on the workers (100 000 persons per
    // side, the last assignment's sort: 0.025 s comparing doubles, 0.017 s
    // the integers, about 0.005 s on the workers).
    constexpr size_t ENTRY_CHUNK = 32768;
    auto parts = run_in_chunks<Entry>(
        pairs.size(),
        [&](size_t begin, size_t end, std::vector<Entry>* out) {
            for (size_t i = begin; i < end; ++i)
                if (takes(pairs[i], minScore)) {
                    out->push_back(entry_of(pairs[i], i));
                    rank_[i] = out->back().rank;
                }
        },
        ENTRY_CHUNK);
    size_t entries = 0;
    for (const auto& part : parts)
        entries += part.size();
    std::vector<Entry> order;
    order.reserve(entries);
    size_t top1 = 0, top2 = 0;  // above every person index of order
    for (auto& part : parts) {
        for (const Entry& e : part) {
            top1 = std::max(top1, static_cast<size_t>(e.persons >> 32) + 1);
            top2 = std::max(top2, static_cast<size_t>(e.persons & 0xFFFFFFFFu) + 1);
        }
        order.insert(order.end(), part.begin(), part.end());
        std::vector<Entry>().swap(part);
    }
    parallel_sort(&order, before);
    // Greedy by total weight: each pair taken unless a pair before it that
    // shares a person was.
    std::vector<char> used2(top2);
    takenOf1_.assign(top1, NONE);
    for (const Entry& e : order) {
        size_t a = static_cast<size_t>(e.persons >> 32), b = static_cast<size_t>(e.persons & 0xFFFFFFFFu);
        if (takenOf1_[a] != NONE || used2[b])
            continue;
        takenOf1_[a] = e.at;
        used2[b] = 1;
        taken_[e.at] = 1;
    }
}

void MatchAssignment::index_persons(const std::vector<MatchPair>& pairs)
{
    index_by(pairs, false, &begin1_, &of1_);
    index_by(pairs, true, &begin2_, &of2_);
    queued_.assign(pairs.size(), 0);
    if (takenOf1_.size() < begin1_.size() - 1)
        takenOf1_.resize(begin1_.size() - 1, NONE);
}

void MatchAssignment::update(const std::vector<MatchPair>& pairs, const std::vector<uint32_t>& changed)
{
    if (changed.empty())
        return;
    if (begin1_.empty())
        index_persons(pairs);
    // A pair is chosen when no pair before it that shares a person is. The
    // changed pairs are decided again, and with them every pair sharing a
    // person with one (a pair that fell behind another gives way to it);
    // then, in the order of the choice, each pair whose choice changed has
    // the pairs after it that share a person decided again. Every pair
    // before the one being decided has its final choice by then, so the
    // outcome is that of the greedy pass over the whole order (1 000 000
    // persons per side: going through the 750 000 pairs that may be chosen
    // each round took about half of a round's 0.06 s, for the few thousand
    // pairs a round changes, timed around it).
    auto key = [&](uint32_t i) { return Entry{rank_[i], entry_of(pairs[i], i).persons, i}; };
    auto later = [](const Entry& x, const Entry& y) { return before(y, x); };
    std::vector<Entry> heap;
    auto queue = [&](uint32_t i) {
        queued_[i] = 1;
        heap.push_back(key(i));
        std::push_heap(heap.begin(), heap.end(), later);
    };
    auto decide_again = [&](uint32_t j) {
        if (!queued_[j] && (taken_[j] || takes(pairs[j], minScore_)))
            queue(j);
    };
    auto each_sharing = [&](uint32_t i, const auto& visit) {
        size_t a = static_cast<size_t>(pairs[i].a), b = static_cast<size_t>(pairs[i].b);
        for (uint32_t k = begin1_[a]; k < begin1_[a + 1]; ++k)
            if (of1_[k] != i)
                visit(of1_[k]);
        for (uint32_t k = begin2_[b]; k < begin2_[b + 1]; ++k)
            if (of2_[k] != i)
                visit(of2_[k]);
    };
    for (uint32_t i : changed)
        rank_[i] = takes(pairs[i], minScore_) ? entry_of(pairs[i], i).rank : 0;
    for (uint32_t i : changed) {
        if (!queued_[i])
            queue(i);
        each_sharing(i, decide_again);
    }
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Entry e = heap.back();
        heap.pop_back();
        queued_[e.at] = 0;
        bool take = takes(pairs[e.at], minScore_);
        if (take)
            each_sharing(e.at, [&](uint32_t j) {
                if (taken_[j] && before(key(j), e))
                    take = false;
            });
        if (take == static_cast<bool>(taken_[e.at]))
            continue;
        taken_[e.at] = take;
        size_t a = static_cast<size_t>(pairs[e.at].a);
        if (take)
            takenOf1_[a] = e.at;
        else if (takenOf1_[a] == e.at)
            takenOf1_[a] = NONE;
        each_sharing(e.at, [&](uint32_t j) {
            if (before(e, key(j)))
                decide_again(j);
        });
    }
}

std::vector<MatchPair> MatchAssignment::choose(const std::vector<MatchPair>& pairs) const
{
    // What is taken is noted by person of database 1 (each one at most once)
    // and collected in their order, which is the order by (a, b) (the pass
    // read the pair list at random before, and sorted what it took: 100 000
    // persons per side, 0.013 s of each assignment's 0.024 s, timed around
    // each step).
    size_t count = 0;
    for (uint32_t at : takenOf1_)
        count += at != NONE;
    std::vector<MatchPair> chosen;
    chosen.reserve(count);
    for (uint32_t at : takenOf1_)
        if (at != NONE)
            chosen.push_back(pairs[at]);
    return chosen;
}
