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
    return MatchAssignment(pairs, minScore, false).choose(pairs);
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

uint64_t persons_of(const MatchPair& p)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.a)) << 32) | static_cast<uint32_t>(p.b);
}

Entry entry_of(const MatchPair& p, size_t at)
{
    return {p.decided ? 0 : rank_of(match_total_weight(p)), persons_of(p), static_cast<uint32_t>(at)};
}

bool before(const Entry& x, const Entry& y)
{
    return x.rank != y.rank ? x.rank < y.rank : x.persons < y.persons;
}

constexpr uint32_t NONE = UINT32_MAX;
// More than one in so many pairs changed: all are chosen again.
constexpr size_t CHANGED_FOR_ALL = 16;

// Pairs by person: begin (persons + 1) and the indices of the pairs, left
// empty where they are the pairs' own order (pairs sorted by that person, as
// those of the relational rounds are by a).
void index_by(const std::vector<MatchPair>& pairs, bool second, std::vector<uint32_t>* begin,
              std::vector<uint32_t>* of)
{
    auto person = [second](const MatchPair& p) { return static_cast<size_t>(second ? p.b : p.a); };
    size_t persons = 0;
    bool sorted = true;
    for (size_t i = 0; i < pairs.size(); ++i) {
        persons = std::max(persons, person(pairs[i]) + 1);
        sorted = sorted && (i == 0 || person(pairs[i - 1]) <= person(pairs[i]));
    }
    begin->assign(persons + 1, 0);
    for (const MatchPair& p : pairs)
        ++(*begin)[person(p) + 1];
    for (size_t i = 1; i < begin->size(); ++i)
        (*begin)[i] += (*begin)[i - 1];
    if (sorted)
        return;
    of->resize(pairs.size());
    std::vector<uint32_t> next(begin->begin(), begin->end() - 1);
    for (size_t i = 0; i < pairs.size(); ++i)
        (*of)[next[person(pairs[i])]++] = static_cast<uint32_t>(i);
}

}  // namespace

MatchAssignment::MatchAssignment(const std::vector<MatchPair>& pairs, int minScore, bool rounds)
    : minScore_(minScore)
{
    // The pairs by person, which only the changes one by one read, are made
    // meanwhile on a thread of their own (made in the round that first
    // needed them, that round took 0.05 s more at 1 000 000 persons per side
    // and 0.007 s more at 100 000, timed around it): the persons of the
    // pairs never change.
    if (rounds)
        indexing_ = std::jthread([this, &pairs] { index_persons(pairs); });
    choose_all(pairs);
}

void MatchAssignment::choose_all(const std::vector<MatchPair>& pairs)
{
    int minScore = minScore_;
    rank_.assign(pairs.size(), 0);
    taken_.assign(pairs.size(), 0);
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
    takenOf1_.assign(top1, NONE);
    takenOf2_.assign(top2, NONE);
    for (const Entry& e : order) {
        size_t a = static_cast<size_t>(e.persons >> 32), b = static_cast<size_t>(e.persons & 0xFFFFFFFFu);
        if (takenOf1_[a] != NONE || takenOf2_[b] != NONE)
            continue;
        takenOf1_[a] = e.at;
        takenOf2_[b] = e.at;
        taken_[e.at] = 1;
    }
}

void MatchAssignment::index_persons(const std::vector<MatchPair>& pairs)
{
    index_by(pairs, false, &begin1_, &of1_);
    index_by(pairs, true, &begin2_, &of2_);
    queued_.assign(pairs.size(), 0);
}

void MatchAssignment::update(const std::vector<MatchPair>& pairs, const std::vector<uint32_t>& changed)
{
    if (changed.empty())
        return;
    // Many changed (the first round after a change of the weights changes
    // some in ten pairs): all are chosen again, in order, as the sort on the
    // workers is quicker than deciding so many again one by one.
    if (changed.size() > pairs.size() / CHANGED_FOR_ALL) {
        choose_all(pairs);
        return;
    }
    if (indexing_.joinable())
        indexing_.join();
    if (begin1_.empty())
        index_persons(pairs);
    // a pair changed may be the first that may be chosen of its persons
    if (takenOf1_.size() < begin1_.size() - 1)
        takenOf1_.resize(begin1_.size() - 1, NONE);
    if (takenOf2_.size() < begin2_.size() - 1)
        takenOf2_.resize(begin2_.size() - 1, NONE);
    // A pair is chosen when no pair before it that shares a person is. The
    // changed pairs are decided again, and with each one that was chosen
    // every pair sharing a person with it (it may have fallen behind one it
    // held back); then, in the order of the choice, a pair newly chosen has
    // the pair after it chosen with either of its persons decided again, a
    // pair no longer chosen the pairs after it that share a person. Every
    // pair before the one being decided has its final choice by then, and
    // the pair chosen with each of its persons says whether one holds it
    // back: the outcome is that of the greedy pass over the whole order
    // (1 000 000 persons per side: going through the 750 000 pairs that may
    // be chosen each round took about half of a round's 0.06 s, for the few
    // thousand pairs a round changes, timed around it).
    auto key = [&](uint32_t i) { return Entry{rank_[i], persons_of(pairs[i]), i}; };
    auto later = [](const Entry& x, const Entry& y) { return before(y, x); };
    std::vector<Entry> heap;
    auto decide_again = [&](uint32_t j) {
        if (queued_[j] || (!taken_[j] && !takes(pairs[j], minScore_)))
            return;
        queued_[j] = 1;
        heap.push_back(key(j));
        std::push_heap(heap.begin(), heap.end(), later);
    };
    auto each_sharing = [&](uint32_t i, const auto& visit) {
        size_t a = static_cast<size_t>(pairs[i].a), b = static_cast<size_t>(pairs[i].b);
        for (uint32_t k = begin1_[a]; k < begin1_[a + 1]; ++k) {
            uint32_t j = of1_.empty() ? k : of1_[k];
            if (j != i)
                visit(j);
        }
        for (uint32_t k = begin2_[b]; k < begin2_[b + 1]; ++k) {
            uint32_t j = of2_.empty() ? k : of2_[k];
            if (j != i)
                visit(j);
        }
    };
    // The pair chosen with a person that holds e back, if any.
    auto held_back = [&](const Entry& e, uint32_t with) {
        return with != NONE && with != e.at && before(key(with), e);
    };
    for (uint32_t i : changed)
        rank_[i] = takes(pairs[i], minScore_) ? entry_of(pairs[i], i).rank : 0;
    for (uint32_t i : changed) {
        if (taken_[i])
            each_sharing(i, decide_again);
        if (!queued_[i]) {  // whether it may be chosen or not
            queued_[i] = 1;
            heap.push_back(key(i));
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Entry e = heap.back();
        heap.pop_back();
        queued_[e.at] = 0;
        size_t a = static_cast<size_t>(pairs[e.at].a), b = static_cast<size_t>(pairs[e.at].b);
        bool take = takes(pairs[e.at], minScore_) && !held_back(e, takenOf1_[a])
                    && !held_back(e, takenOf2_[b]);
        if (take == static_cast<bool>(taken_[e.at]))
            continue;
        taken_[e.at] = take;
        if (take) {
            for (uint32_t with : {takenOf1_[a], takenOf2_[b]})
                if (with != NONE && with != e.at)
                    decide_again(with);  // after e: no longer chosen
            takenOf1_[a] = e.at;
            takenOf2_[b] = e.at;
        } else {
            if (takenOf1_[a] == e.at)
                takenOf1_[a] = NONE;
            if (takenOf2_[b] == e.at)
                takenOf2_[b] = NONE;
            each_sharing(e.at, [&](uint32_t j) {
                if (before(e, key(j)))
                    decide_again(j);
            });
        }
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
