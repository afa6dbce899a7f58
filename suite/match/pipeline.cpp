// The whole matching: candidates (blocking, comparison, the model), the
// relational rounds, the final one-to-one assignment.
#include "decisions.h"
#include "match.h"
#include "rivals.h"
#include "rules.h"
#include "workers.h"

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The size from which the steps after the candidates map their memory
// rather than take it from the heap: glibc's largest.
constexpr int MATCH_MAP_LATER = 32 << 20;

bool by_persons(const MatchPair& x, const MatchPair& y)
{
    return x.a != y.a ? x.a < y.a : x.b < y.b;
}

// Pairs not among pairs (both sorted by persons, each pair once) merged in,
// in order, from the back and in place: no buffer beside the pairs, and
// each pair moved once. With beside, the byte each pair carries there (the
// relatives' rounds' parentsDiffer) moves with it, those of the added taken
// from addedBeside.
void merge_in(std::vector<MatchPair>* pairs, const std::vector<MatchPair>& added,
              std::vector<uint8_t>* beside, const std::vector<uint8_t>* addedBeside)
{
    size_t n = pairs->size(), m = added.size();
    pairs->resize(n + m);
    if (beside)
        beside->resize(n + m);
    MatchPair* p = pairs->data();
    uint8_t* f = beside ? beside->data() : nullptr;
    size_t i = n, j = m, to = n + m;
    while (j > 0) {
        --to;
        if (i > 0 && by_persons(added[j - 1], p[i - 1])) {
            --i;
            p[to] = p[i];
            if (f)
                f[to] = f[i];
        } else {
            --j;
            p[to] = added[j];
            if (f)
                f[to] = (*addedBeside)[j];
        }
    }
}

// The same for pairs added in any order: sorted first, unless they come
// sorted (the relatives' do).
void add_sorted(std::vector<MatchPair>* pairs, std::vector<MatchPair>* added)
{
    if (!std::is_sorted(added->begin(), added->end(), by_persons))
        parallel_sort(added, by_persons);
    merge_in(pairs, *added, nullptr, nullptr);
}

// A pair's own evidence as the candidates have it, for pairs blocking did
// not bring together.
MatchPair scored_pair(const Database& d1, const Database& d2, int32_t a, int32_t b,
                      const MatchModel& model, const NameWeights& weights)
{
    PairEvidence e = match_score_persons(d1.persons[static_cast<size_t>(a)],
                                         d2.persons[static_cast<size_t>(b)],
                                         weights.given[static_cast<size_t>(b)],
                                         weights.surname[static_cast<size_t>(b)], model,
                                         weights.givenWithSurname[static_cast<size_t>(b)]);
    MatchPair p{a, b, static_cast<float>(e.weight), 0.0f, static_cast<uint16_t>(e.agrees),
                static_cast<uint16_t>(e.conflicts), 0, 0};
    p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
    return p;
}

// The pairs of parts sorted and each once: spread by their person of
// database 1 (counting, n1 persons), each person's run sorted by the other
// on the workers, the runs closed up without their repeats. The runs are
// short, a few relatives each (1 000 000 persons per side: 2.3 million
// pairs proposed; sorting them whole took 0.1 s of the stage, timed around
// it).
std::vector<std::pair<int32_t, int32_t>> sorted_unique(
    const std::vector<std::vector<std::pair<int32_t, int32_t>>>& parts, size_t n1)
{
    std::vector<uint32_t> at(n1 + 1, 0);
    for (const auto& part : parts)
        for (const auto& [a, b] : part)
            ++at[static_cast<size_t>(a) + 1];
    for (size_t i = 1; i < at.size(); ++i)
        at[i] += at[i - 1];
    std::vector<std::pair<int32_t, int32_t>> out(at.back());
    {
        std::vector<uint32_t> next(at.begin(), at.end() - 1);
        for (const auto& part : parts)
            for (const auto& p : part)
                out[next[static_cast<size_t>(p.first)]++] = p;
    }
    run_in_chunks<char>(n1, [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t i = begin; i < end; ++i)
            std::sort(out.begin() + at[i], out.begin() + at[i + 1]);
    }, 8192);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Relatives of two lists paired: each with each when the lists are short,
// else those of one canonical given name (a family of many children), and
// those whose given names begin with the same letter (a slip in the name:
// Edmht for Edith), at most RELATIVES_EACH_WITH_EACH of each kind for each;
// and those of the lists that are matched to nobody, each with each when
// they are few: once their brothers and sisters are matched, the children
// a large family has left are what its renamed child is among (gedgen,
// 10 000 persons per side, noise 1: a child of nine written with another
// given name, or its names swapped, was never a candidate).
constexpr size_t RELATIVES_EACH_WITH_EACH = 64;

// The first letter of a given name's canonical form (its UTF-8 bytes).
std::string_view initial_of(std::string_view key)
{
    if (key.empty())
        return key;
    auto lead = static_cast<unsigned char>(key[0]);
    size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return key.substr(0, std::min(n, key.size()));
}

template <typename Add>
void pair_lists(const Database& d1, const Database& d2, const int32_t* x, size_t nx,
                const int32_t* y, size_t ny, const std::vector<char>& matched1,
                const std::vector<char>& matched2, const Add& add)
{
    if (nx * ny <= RELATIVES_EACH_WITH_EACH) {
        for (size_t i = 0; i < nx; ++i)
            for (size_t j = 0; j < ny; ++j)
                add(x[i], y[j]);
        return;
    }
    size_t openX = 0, openY = 0;
    for (size_t i = 0; i < nx; ++i)
        openX += !matched1[static_cast<size_t>(x[i])];
    for (size_t j = 0; j < ny; ++j)
        openY += !matched2[static_cast<size_t>(y[j])];
    if (openX * openY <= RELATIVES_EACH_WITH_EACH)
        for (size_t i = 0; i < nx; ++i)
            if (!matched1[static_cast<size_t>(x[i])])
                for (size_t j = 0; j < ny; ++j)
                    if (!matched2[static_cast<size_t>(y[j])])
                        add(x[i], y[j]);
    std::unordered_multimap<std::string_view, int32_t> byName, byInitial;
    byName.reserve(ny);
    byInitial.reserve(ny);
    for (size_t j = 0; j < ny; ++j) {
        std::string_view key = d2.persons[static_cast<size_t>(y[j])].givenKey;
        if (!key.empty()) {
            byName.emplace(key, y[j]);
            byInitial.emplace(initial_of(key), y[j]);
        }
    }
    for (size_t i = 0; i < nx; ++i) {
        std::string_view key = d1.persons[static_cast<size_t>(x[i])].givenKey;
        if (key.empty())
            continue;
        for (const auto* by : {&byName, &byInitial}) {
            auto range = by->equal_range(by == &byName ? key : initial_of(key));
            size_t taken = 0;
            for (auto it = range.first; it != range.second && taken < RELATIVES_EACH_WITH_EACH;
                 ++it, ++taken)
                add(x[i], it->second);
        }
    }
}

// The pairs that the matched relatives of matched pairs bring together and
// blocking did not (a wife with no surname and no dates, whose husband is
// matched): the fathers, the mothers, the spouses and the children of each
// matched pair, paired, added with their own evidence, except pairs decided
// different; how many were added. The cost follows the relatives, never
// their product beyond a few. With MATCH_CANDIDATES in the environment, each
// pair added is listed on standard error as "candidate XREF1 XREF2
// relatives", beside the pairs of blocking. With parentsDiffer (by pair of
// pairs), the pairs added get theirs and the others keep what they had.
// chosen: the matched pairs that propose; assigned: the whole assignment,
// which says who is matched to nobody.
size_t add_relative_candidates(const Database& d1, const Database& d2, const MatchRelatives& rel1,
                               const MatchRelatives& rel2, std::vector<uint8_t>* parentsDiffer,
                               const std::vector<MatchPair>& chosen,
                               const std::vector<MatchPair>& assigned, int threshold, const MatchModel& model, const NameWeights& weights,
                               const MatchDecisions* decisions,
                               const std::vector<LifeBounds>& bounds1,
                               const std::vector<LifeBounds>& bounds2, std::vector<MatchPair>* pairs)
{
    const RelativeLists& r1 = rel1.lists;
    const RelativeLists& r2 = rel2.lists;
    std::vector<char> matched1(d1.persons.size()), matched2(d2.persons.size());
    std::vector<int32_t> to1(d1.persons.size(), -1);
    for (const MatchPair& p : assigned)
        if (p.score >= threshold) {
            matched1[static_cast<size_t>(p.a)] = 1;
            matched2[static_cast<size_t>(p.b)] = 1;
            to1[static_cast<size_t>(p.a)] = p.b;
        }
    auto matched = [&to1](int32_t x, int32_t y) { return x >= 0 && y >= 0 && to1[static_cast<size_t>(x)] == y; };
    // Proposed on the workers, chunk by chunk of the matched pairs, then
    // sorted, each pair once; scored on the workers. The same pairs whatever
    // the threads.
    auto parts = run_in_chunks<std::pair<int32_t, int32_t>>(
        chosen.size(), [&](size_t begin, size_t end, std::vector<std::pair<int32_t, int32_t>>* out) {
            auto add = [out](int32_t a, int32_t b) {
                if (a >= 0 && b >= 0)
                    out->emplace_back(a, b);
            };
            for (size_t i = begin; i < end; ++i) {
                const MatchPair& p = chosen[i];
                if (p.score < threshold)
                    continue;
                size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
                add(r1.father[a], r2.father[b]);
                add(r1.mother[a], r2.mother[b]);
                pair_lists(d1, d2, r1.spouses.data() + r1.spouseBegin[a],
                           r1.spouseBegin[a + 1] - r1.spouseBegin[a],
                           r2.spouses.data() + r2.spouseBegin[b],
                           r2.spouseBegin[b + 1] - r2.spouseBegin[b], matched1,
                           matched2, add);
                pair_lists(d1, d2, r1.children.data() + r1.childBegin[a],
                           r1.childBegin[a + 1] - r1.childBegin[a],
                           r2.children.data() + r2.childBegin[b],
                           r2.childBegin[b + 1] - r2.childBegin[b], matched1,
                           matched2, add);
            }
        });
    std::vector<std::pair<int32_t, int32_t>> proposed = sorted_unique(parts, d1.persons.size());
    parts.clear();
    // Both lists are sorted by persons: a chunk of the proposed looks its
    // first pair up and walks the pairs beside them from there (1 000 000
    // persons per side: 2.3 million pairs proposed against 0.8 million held,
    // each looked up on its own took most of this stage's 0.5 s, the
    // lookups missing the processor's caches at every step).
    auto scored = run_in_chunks<MatchPair>(proposed.size(), [&](size_t begin, size_t end,
                                                                std::vector<MatchPair>* out) {
        auto held = pairs->begin();
        for (size_t i = begin; i < end; ++i) {
            auto [a, b] = proposed[i];
            MatchPair key{a, b, 0, 0, 0, 0, 0, 0};
            held = i == begin ? std::lower_bound(pairs->begin(), pairs->end(), key, by_persons)
                              : std::lower_bound(held, std::min(held + 8, pairs->end()), key, by_persons);
            while (held != pairs->end() && by_persons(*held, key))  // more than 8 on
                held = std::lower_bound(held, pairs->end(), key, by_persons);
            if ((held != pairs->end() && held->a == a && held->b == b)
                || (decisions && decisions->is_different(a, b)))
                continue;
            // refused here rather than in a pass of their own, their
            // matched parents read across both trees
            MatchPair scored = scored_pair(d1, d2, a, b, model, weights);
            size_t x = static_cast<size_t>(a), y = static_cast<size_t>(b);
            if (!match_refused_across(bounds1[x], bounds2[y], scored, matched(r1.father[x], r2.father[y]),
                                      matched(r1.mother[x], r2.mother[y])))
                out->push_back(scored);
        }
    });
    size_t count = 0;
    for (const auto& part : scored)
        count += part.size();
    std::vector<MatchPair> added;
    added.reserve(count);
    for (const auto& part : scored)
        added.insert(added.end(), part.begin(), part.end());
    if (std::getenv("MATCH_CANDIDATES"))
        for (const MatchPair& p : added) {
            std::string_view x1 = d1.persons[static_cast<size_t>(p.a)].xref;
            std::string_view x2 = d2.persons[static_cast<size_t>(p.b)].xref;
            std::fprintf(stderr, "candidate %.*s %.*s relatives\n", static_cast<int>(x1.size()), x1.data(),
                         static_cast<int>(x2.size()), x2.data());
        }
    if (added.empty())
        return 0;
    size_t n = added.size();
    if (parentsDiffer) {
        std::vector<uint8_t> addedDiffer = match_parents_differ(d1, d2, rel1, rel2, added);
        merge_in(pairs, added, parentsDiffer, &addedDiffer);
    } else {
        add_sorted(pairs, &added);
    }
    return n;
}

// The pairs of chosen at threshold or more that before did not hold: the
// relatives of the others were proposed already.
std::vector<MatchPair> newly_matched(const std::vector<MatchPair>& chosen,
                                     const std::vector<MatchPair>& before, int threshold, size_t n1)
{
    std::vector<int32_t> was(n1, -1);
    for (const MatchPair& p : before)
        if (p.score >= threshold)
            was[static_cast<size_t>(p.a)] = p.b;
    std::vector<MatchPair> out;
    for (const MatchPair& p : chosen)
        if (p.score >= threshold && was[static_cast<size_t>(p.a)] != p.b)
            out.push_back(p);
    return out;
}

}  // namespace

void match_apply_decisions(const Database& d1, const Database& d2,
                           const MatchDecisions& decisions, std::vector<MatchPair>* pairs,
                           const MatchModel& model)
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
            weights = match_name_weights(d2, d1);
        MatchPair p = scored_pair(d1, d2, d.a, d.b, model, weights);
        p.decided = 1;
        added.push_back(p);
    }
    if (added.empty())
        return;
    add_sorted(pairs, &added);
}

std::vector<MatchPair> match_databases(const Database& d1, const Database& d2,
                                       const MatchSettings& settings,
                                       const MatchDecisions* decisions)
{
    // The lists of relatives of each database, and the bounds of each
    // person's life that the genealogical facts read, are made beside the
    // scoring of the candidates: started with the index they were held
    // through its peak of memory and the model's (100 000 persons per side:
    // some 12 MB of the peak), and beside the first assignment, which is
    // shorter, the first round waited about 0.01 s for them.
    MatchRelatives rel1, rel2;
    std::vector<LifeBounds> bounds1, bounds2;
    FamilyNamesakes namesakes1, namesakes2;
    std::jthread lists1, lists2;
    auto make_lists = [&] {
        lists1 = std::jthread([&] {
            bounds1 = match_life_bounds(d1);
            if (settings.relational) {
                rel1 = match_relatives(d1);
                namesakes1 = match_family_namesakes(d1);
            }
        });
        lists2 = std::jthread([&] {
            bounds2 = match_life_bounds(d2);
            if (settings.relational) {
                rel2 = match_relatives(d2);
                namesakes2 = match_family_namesakes(d2);
            }
        });
    };
    MatchModel model;
    NameWeights names;
    std::vector<MatchPair> pairs = match_candidates(d1, d2, settings, &model, &names, make_lists);
    // From here on the peak of memory is behind us, and the steps make and
    // drop the same large vectors round after round (the matchings, the
    // assignments, the report's pieces): they are taken from the heap, not
    // mapped afresh, zeroed page by page by the kernel and unmapped again
    // each time (main's trim threshold fixes the mapping threshold at its
    // default of 128 KiB). 100 000 persons per side: a quarter of the main
    // thread's time after the scoring was in page faults and unmapping, perf
    // record; the run 0.07 s shorter, the same peak, at 1 000 000 too.
    mallopt(M_MMAP_THRESHOLD, MATCH_MAP_LATER);
    if (decisions)
        match_apply_decisions(d1, d2, *decisions, &pairs, model);
    if (!lists1.joinable())  // a pass without candidates to score
        make_lists();
    lists1.join();
    lists2.join();
    match_refuse_impossible(bounds1, bounds2, &pairs);
    match_trace("genealogical facts");
    if (settings.relational) {
        std::vector<MatchPair> chosen = match_assign(pairs, settings.threshold);
        match_trace("first assignment");
        add_relative_candidates(d1, d2, rel1, rel2, nullptr, chosen, chosen, settings.threshold, model,
                                names, decisions, bounds1, bounds2, &pairs);
        std::vector<MatchPair> proposedFrom = chosen;  // the pairs whose relatives were proposed
        match_trace("candidates of matched relatives");
        std::vector<uint8_t> parentsDiffer = match_parents_differ(d1, d2, rel1, rel2, pairs);
        // The weights are estimated twice: from the first assignment, where
        // relatives are matched only as far as their own evidence goes, and
        // again from the assignment the rounds end with. After each pass the
        // relatives of the pairs its rounds matched are proposed too (a wife
        // without surname or dates whose husband was matched only for his
        // children's sake), and the last rounds run again when any were
        // added. (gedgen, 10 000 persons per side, noise 1, seeds 1 and 2:
        // recall 0.8606 and 0.8474 instead of 0.8268 and 0.8089, precision
        // 0.9980 and 0.9972 against 0.9981 and 0.9973; proposing again
        // after those rounds added nothing.) Only the pairs matched since
        // the last proposal propose: the relatives of the others were
        // proposed then.
        for (int pass = 0; pass < 2; ++pass) {
            RelationalWeights weights = match_relational_weights(
                rel1, rel2, pairs, parentsDiffer, chosen, settings.threshold, settings.probable,
                model.priorBits - MATCH_PRIOR_BITS);
            match_trace("relational weights");
            chosen = match_relational_rounds(rel1, rel2, &pairs, parentsDiffer, weights,
                                             std::move(chosen), settings.threshold);
            std::vector<MatchPair> fresh =
                newly_matched(chosen, proposedFrom, settings.threshold, d1.persons.size());
            proposedFrom.insert(proposedFrom.end(), fresh.begin(), fresh.end());
            if (add_relative_candidates(d1, d2, rel1, rel2, &parentsDiffer, fresh, chosen, settings.threshold,
                                        model, names, decisions, bounds1, bounds2, &pairs)) {
                match_trace("candidates of matched relatives");
                if (pass == 1)
                    chosen = match_relational_rounds(rel1, rel2, &pairs, parentsDiffer, weights,
                                                     std::move(chosen), settings.threshold);
            }
        }
        match_share_with_rivals(namesakes1, namesakes2, &pairs, chosen, settings.threshold);
        match_trace("namesakes of one family");
    }
    std::vector<MatchPair> chosen = match_assign(pairs, settings.probable);
    match_trace("final assignment");
    return chosen;
}
