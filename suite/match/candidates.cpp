// The candidate pass: every person of database 2 against its candidates in
// database 1 (block.h), each pair's fields compared (compare.h) and weighed
// (model.h). Names and places are numbered first, each distinct one once,
// so that a comparison already made for two names is looked up, not made
// again; the outcomes are those of the compare functions, bit for bit.
#include "arrays.h"
#include "candidate_numbers.h"
#include "match.h"
#include "workers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

// Pairs whose own data gives less than this are dropped: relatives alone
// must not pair two persons that nothing of their own ties together, and a
// pair this weak is, with a conflict, at most probable anyway. 5 bits keeps
// what 3 kept on gedgen pairs (bench/quality/run.sh) with a quarter fewer
// pairs held (300 000 persons per side: 3.6 million instead of 4.9).
static constexpr double CANDIDATE_FLOOR = 5.0;
// How far below the floor a pair's bound (match_card_below) must
// fall for the pair to be dropped unweighed: the bound and the weight add
// their terms in another order, a few units of the last place apart.
static constexpr double BOUND_SLACK = 1e-6;

// ---- Candidates ----

namespace {

// How many candidates ahead the pass asks for the names and the score card
// of a candidate (the names twice as far). 1 000 000 persons per side, the
// machine shared: the scoring stage took 71-77 processor seconds with 8,
// 81-87 with 4, 75-89 with 16 (runs in turn).
constexpr size_t CANDIDATE_PREFETCH = 8;
// The model is estimated from the candidates of about this many persons of
// database 2, and of at most this many pairs: enough for every level that
// matters, and a bounded cost whatever the size of the databases.
constexpr size_t MODEL_SAMPLE_PERSONS = 4000;
constexpr size_t MODEL_SAMPLE_PAIRS = 250000;
// Random pairs for u.
constexpr size_t MODEL_RANDOM_PAIRS = 30000;
// Pairs of each kind of namesakes for their u (match_namesake_outcomes).
constexpr size_t MODEL_NAMESAKE_PAIRS = 15000;

// What a candidate pass reads: the databases, the index of database 1, the
// numbered names and the score cards.
struct PassInput {
    const Database& d1;
    const Database& d2;
    const BlockIndex& byKey;
    const NameIds& ids;
    const CandidateLines& lines;
    const Cards& cards;
    std::atomic<size_t>* compared;  ///< pairs blocking brought together, counted by the passes
    SharedOutcomes<uint8_t>* nearness;  ///< of given names' words (NameNearness), for every thread
};

// One pass over count persons of database 2 (person(k) gives the index of
// the k-th): each of their candidates compared, its outcomes handed to
// visit(i, j, outcomes, out) with the chunk's list of results.
// A candidate past the bounds that its names alone give, in the order of the
// candidates: the rest of it is taken up once all of the person's candidates
// are this far.
struct PassPair {
    int32_t i;
    GivenOutcome given;
    SurnameOutcome surname;
    bool further;  ///< a rule beyond the names may apply (match_names_further)
    MatchCardDates dates;
};
// How many such pairs ahead the second step asks for the persons of database
// 1 whose names it reads (the first step reads a person only where its
// caches lack a comparison of names) and for their places.
constexpr size_t PASSED_PREFETCH = 4;

// What one thread of a pass keeps from chunk to chunk: its lists and its
// caches of name outcomes (what a cache holds never changes a result).
struct PassState {
    BlockScratch blocking;
    std::vector<int32_t> found;
    std::vector<PassPair> passed;  ///< one person's candidates past the first bounds
    OutcomeCache<GivenOutcome> givenCache;
    OutcomeCache<SurnameOutcome> surnameCache;
    OutcomeCache<uint8_t> closeCache;  // NameNearness
    PlaceComparer places;
};

// Persons of database 2 per chunk of a pass. The sample of the model is some
// 4 000 persons: in chunks of the workers' usual 2 048 it ran on two threads
// (100 000 persons per side: 0.21 s for the sample, against 0.95 s for all
// the candidates). With each thread's caches kept from chunk to chunk, small
// chunks cost little more than taking them (10 000 persons per side,
// callgrind: the passes' instructions 4 % more than in chunks of 2 048, the
// caches' misses of persons run by other threads).
constexpr size_t PASS_CHUNK_PERSONS = 64;
// The scoring pass, in the order of scoring_order, takes larger chunks: a
// thread's next chunk is some way on, so its caches of lookups and of name
// outcomes start over at each chunk.
constexpr size_t SCORING_CHUNK_PERSONS = 512;

// The order in which the scoring pass takes the persons of database 2:
// persons alike in the names that most blocks are keyed by (the surname's
// Soundex, then the canonical given name, then the birth year) one after
// the other, so that their candidates, which are mostly the same persons of
// database 1, and the index entries that bring them are still in the
// processor's caches from the person before. Each pair is scored as in any
// order; only where its memory is read from changes.
std::vector<int32_t> scoring_order(const Database& d2)
{
    std::vector<std::pair<uint64_t, int32_t>> keyed(d2.persons.size());
    run_in_chunks<char>(keyed.size(), [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t j = begin; j < end; ++j) {
            const Person& p = d2.persons[j];
            uint64_t year = static_cast<uint16_t>(p.birth.date().yearLo);
            uint64_t surname = match_hash_text(p.soundex) >> 40;         // 24 bits
            uint64_t given = match_hash_text(p.givenKey) & 0xFFFFFF;      // 24 bits
            keyed[j] = {surname << 40 | given << 16 | year, static_cast<int32_t>(j)};
        }
    });
    parallel_sort(&keyed, std::less<std::pair<uint64_t, int32_t>>());
    std::vector<int32_t> order(keyed.size());
    for (size_t k = 0; k < keyed.size(); ++k)
        order[k] = keyed[k].second;
    return order;
}

// Passes that visit every candidate skip none.
struct SkipNone {
    char person(size_t) const { return 0; }
    bool first(int32_t, size_t, SurnameOutcome, char, MatchCardDates*) const { return false; }
    bool operator()(int32_t, size_t, GivenOutcome, SurnameOutcome, CardNames, MatchCardDates*) const
    {
        return false;
    }
};

// skip(i, j, given, surname, known, dates) tells which pairs need no more
// (they are not visited), as their names are known (match_card_below,
// dates what it compared of the pair's dates before; skip.first the same
// before the given names are compared, with what skip.person(j) made once
// for the person): with the
// surnames compared, before the given names are; where a rule beyond the
// names may still change their outcomes, before those rules; then with the
// names' last outcomes.
template <typename T, typename PersonOf, typename Visit, typename Skip = SkipNone>
std::vector<std::vector<T>> candidate_pass(const PassInput& in, const char* stage, size_t count,
                                           const PersonOf& person, const Visit& visit,
                                           size_t chunkPersons = PASS_CHUNK_PERSONS,
                                           const Skip& skip = Skip())
{
    const NameIds& ids = in.ids;
    const CandidateLines& lines = in.lines;
    const Cards& cards = in.cards;
    std::atomic<size_t> done{0};
    std::vector<std::unique_ptr<PassState>> states(WorkerPool::instance().threads());
    return run_in_chunks<T>(count, [&](size_t begin, size_t end, std::vector<T>* out) {
        std::unique_ptr<PassState>& state = states[WorkerPool::thread_number()];
        if (!state)
            state = std::make_unique<PassState>(
                PassState{{}, {}, {}, {}, {}, {},
                          PlaceComparer{&cards.placeKeys, &cards.towns, &cards.addresses, &cards.ids}});
        std::vector<int32_t>& found = state->found;
        std::vector<PassPair>& passed = state->passed;
        OutcomeCache<GivenOutcome>& givenCache = state->givenCache;
        OutcomeCache<SurnameOutcome>& surnameCache = state->surnameCache;
        OutcomeCache<uint8_t>& closeCache = state->closeCache;
        PlaceComparer& places = state->places;
        // Persons with one given name each are compared by the numbers of
        // their names and the cache of single names: pairs of single names
        // repeat far more than pairs of whole given names.
        auto compare_given = [&](const NameIdsOf& x, const NameIdsOf& y, const Person& a,
                                 const Person& b) {
            auto close = [&](uint32_t u, uint32_t v) {
                return closeCache.get(u, v, [&] {
                    return in.nearness->get(u, v, [&] {
                        return match_names_nearness(ids.wordText[u], ids.wordText[v]);
                    });
                });
            };
            if (x.first && y.first)
                return match_given_outcome(GivenNumbers{&x.first, &x.key, 1, &ids.wordText},
                                           GivenNumbers{&y.first, &y.key, 1, &ids.wordText},
                                           close);
            return givenCache.get(x.given, y.given, [&] {
                const GivenWords& gx = ids.givenWords[x.given];
                const GivenWords& gy = ids.givenWords[y.given];
                if (gx.byText || gy.byText)
                    return match_compare_given(a, b);
                return match_given_outcome(
                    GivenNumbers{gx.word, gx.canon, gx.count, &ids.wordText},
                    GivenNumbers{gy.word, gy.canon, gy.count, &ids.wordText}, close);
            });
        };
        for (size_t k = begin; k < end; ++k) {
            size_t j = person(k);
            match_block_candidates(in.byKey, in.d2, static_cast<int32_t>(j), &state->blocking, &found);
            in.compared->fetch_add(found.size(), std::memory_order_relaxed);
            // The next person's lookups asked for while this one's
            // candidates are compared: the index waits on memory.
            bool ahead = k + 1 < end;
            if (ahead)
                match_block_ahead(in.byKey, in.d2, static_cast<int32_t>(person(k + 1)), &state->blocking);
            const auto personBound = skip.person(j);
            for (size_t f = 0; f < found.size(); ++f) {
                if (ahead && f == found.size() / 2)
                    match_block_ahead_more(in.byKey, state->blocking);
                // Two steps: the line of a candidate far ahead, then (with
                // its names at hand) the slots of its name comparisons.
                if (f + 2 * CANDIDATE_PREFETCH < found.size())
                    __builtin_prefetch(
                        &lines.of1[static_cast<size_t>(found[f + 2 * CANDIDATE_PREFETCH])]);
                if (f + CANDIDATE_PREFETCH < found.size()) {
                    size_t ahead = static_cast<size_t>(found[f + CANDIDATE_PREFETCH]);
                    const NameIdsOf& x = lines.of1[ahead].names;
                    const NameIdsOf& y = lines.of2[j].names;
                    if (x.first && y.first)
                        closeCache.prefetch(x.first, y.first);
                    else
                        givenCache.prefetch(x.given, y.given);
                    surnameCache.prefetch(x.surname, y.surname);
                }
                int32_t i = found[f];
                const Person& a = in.d1.persons[static_cast<size_t>(i)];
                const Person& b = in.d2.persons[j];
                const NameIdsOf& x = lines.of1[static_cast<size_t>(i)].names;
                const NameIdsOf& y = lines.of2[j].names;
                SurnameOutcome surname = surnameCache.get(
                    x.surname, y.surname, [&] { return match_compare_surnames(a, b); });
                MatchCardDates dates{};  // as the bounds compare them
                if (skip.first(i, j, surname, personBound, &dates))
                    continue;
                GivenOutcome given = compare_given(x, y, a, b);
                bool further = match_names_further_may_apply(x.further, y.further, given, surname);
                if (further && skip(i, j, given, surname, CardNames::may_change, &dates))
                    continue;
                passed.push_back({i, given, surname, further, dates});
            }
            // Then the pairs past those bounds, in the same order: the persons
            // themselves only where a rule beyond the names can apply (most
            // pairs: none), asked for from memory a few pairs ahead.
            const Person& b = in.d2.persons[j];
            for (size_t k2 = 0; k2 < passed.size(); ++k2) {
                if (k2 + PASSED_PREFETCH < passed.size()) {
                    const PassPair& ahead = passed[k2 + PASSED_PREFETCH];
                    size_t at = static_cast<size_t>(ahead.i);
                    if (ahead.further) {
                        const char* person = reinterpret_cast<const char*>(&in.d1.persons[at]);
                        __builtin_prefetch(person);
                        __builtin_prefetch(person + 64);
                    }
                    __builtin_prefetch(&cards.of1[at]);
                }
                PassPair& p = passed[k2];
                if (p.further)
                    match_names_further(in.d1.persons[static_cast<size_t>(p.i)], b, &p.given,
                                        &p.surname);
                if (skip(p.i, j, p.given, p.surname, CardNames::compared, &p.dates))
                    continue;
                visit(p.i, j, match_card_outcomes(lines.of1[static_cast<size_t>(p.i)].facts,
                                                  cards.of1[static_cast<size_t>(p.i)],
                                                  lines.of2[j].facts, cards.of2[j], p.given,
                                                  p.surname, &places),
                      out);
            }
            passed.clear();
        }
        match_progress(stage, done += end - begin, count);
    }, chunkPersons);
}

}  // namespace

std::vector<MatchPair> match_candidates(const Database& d1, const Database& d2,
                                        const MatchSettings& settings)
{
    MatchModel model;
    return match_candidates(d1, d2, settings, &model);
}

std::vector<MatchPair> match_candidates(const Database& d1, const Database& d2,
                                        const MatchSettings& settings, MatchModel* model,
                                        NameWeights* nameWeightsOut,
                                        const std::function<void()>& scoring)
{
    (void)settings;
    // The weights and the numbers of the names are made beside the index.
    NameWeights weights;
    NameIds ids;
    Cards cards;
    CandidateLines lines;
    lines.of1.resize(d1.persons.size());
    lines.of2.resize(d2.persons.size());
    std::thread names([&] { ids = match_name_ids(d1, d2, &lines); });
    std::thread scoreCards([&] { cards = match_place_cards(d1, d2, &lines); });
    std::thread nameWeights([&] { weights = match_name_weights(d2, d1); });
    BlockIndex byKey = match_block_index(d1);
    match_trace("index of database 1");
    // With MATCH_TIMES, the size of the index: the entries of each table
    // (the keys, then the parts of the large blocks, and so on).
    if (std::getenv("MATCH_TIMES")) {
        std::fprintf(stderr, "match: index: entries");
        for (const BlockTable& t : byKey.tables)
            std::fprintf(stderr, " %zu", t.size());
        std::fprintf(stderr, "\n");
    }
    names.join();
    scoreCards.join();
    nameWeights.join();
    match_names_prepare();  // the shared tables exist before the workers read them
    malloc_trim(0);  // what the numberings freed, before the peak of the pairs
    std::atomic<size_t> compared{0};
    // Pairs of given names' words met, about one per person (1 000 000
    // persons per side: 1.3 million).
    SharedOutcomes<uint8_t> nearness(std::max(d1.persons.size(), d2.persons.size()));
    PassInput in{d1, d2, byKey, ids, lines, cards, &compared, &nearness};

    // The model, estimated from the candidates of persons spread evenly over
    // database 2 (all of them in a small database).
    size_t stride = std::max<size_t>(1, d2.persons.size() / MODEL_SAMPLE_PERSONS);
    size_t sampled = (d2.persons.size() + stride - 1) / stride;
    auto sample = candidate_pass<SampledPair>(
        in, "sampling candidates", sampled, [stride](size_t k) { return k * stride; },
        [&](int32_t i, size_t j, const PairOutcomes& o, std::vector<SampledPair>* out) {
            out->push_back({o, weights.given[j], weights.surname[j], weights.givenWithSurname[j], i,
                            static_cast<int32_t>(j)});
        });
    match_trace("candidates sampled");
    size_t sampledCompared = compared.load();
    // At most MODEL_SAMPLE_PAIRS, ending with a whole person: the sampled
    // persons before it (those without candidates too) are what the sample
    // stands for.
    // Counted first, so that the pairs kept are copied once into a list of
    // their own size; the parts are then given back before the random
    // pairs (100 000 persons per side: 10 MB less at the peak of the model,
    // and no slower than growing the list pair by pair).
    size_t covered = sampled, kept = 0;
    int32_t lastB = -1;
    for (const auto& part : sample) {
        for (size_t i = 0; i < part.size() && covered == sampled; ++i) {
            if (kept >= MODEL_SAMPLE_PAIRS && part[i].b != lastB)
                covered = static_cast<size_t>(part[i].b) / stride;
            else
                ++kept, lastB = part[i].b;
        }
    }
    std::vector<SampledPair> seen;
    seen.reserve(kept);
    for (auto& part : sample) {
        size_t take = std::min(part.size(), kept - seen.size());
        seen.insert(seen.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(take));
        match_free_now(&part);
    }
    sample.clear();
    malloc_trim(0);  // the parts were spread over the workers' malloc arenas
    // Random pairs for u: a fixed stream, so that the same databases give
    // the same model (every pair of databases small enough).
    size_t n1 = d1.persons.size(), n2 = d2.persons.size();
    size_t randomCount = std::min<size_t>(MODEL_RANDOM_PAIRS, n1 * n2);
    auto randomParts = run_in_chunks<PairOutcomes>(randomCount, [&](size_t begin, size_t end,
                                                                    std::vector<PairOutcomes>* out) {
        PlaceComparer places{&cards.placeKeys, &cards.towns, &cards.addresses, &cards.ids};
        for (size_t r = begin; r < end; ++r) {
            size_t i = r / n2, j = r % n2;
            if (randomCount < n1 * n2) {
                uint64_t h = match_hash_mix(0x9E3779B97F4A7C15ull, r);
                i = static_cast<size_t>(h % n1);
                j = static_cast<size_t>(match_hash_mix(h, r) % n2);
            }
            const Person& a = d1.persons[i];
            const Person& b = d2.persons[j];
            GivenOutcome given = match_compare_given(a, b);
            SurnameOutcome surname = match_compare_surnames(a, b);
            match_names_further(a, b, &given, &surname);
            out->push_back(match_card_outcomes(lines.of1[i].facts, cards.of1[i], lines.of2[j].facts,
                                               cards.of2[j], given, surname, &places));
        }
    });
    std::vector<PairOutcomes> random;
    random.reserve(randomCount);
    for (const auto& part : randomParts)
        random.insert(random.end(), part.begin(), part.end());
    randomParts.clear();
    match_trace("random pairs compared");
    NamesakeOutcomes namesakes = match_namesake_outcomes(d1, d2, MODEL_NAMESAKE_PAIRS);
    match_trace("namesakes compared");
    *model = match_estimate_model(seen, random, namesakes, d1.persons.size(), d2.persons.size(),
                                  static_cast<double>(d2.persons.size())
                                      / static_cast<double>(std::max<size_t>(covered, 1)),
                                  match_prior_model());
    match_free_now(&seen);
    match_trace("model estimated");
    // A developer's aid beside MATCH_TIMES: the estimated model on standard
    // error (field, then level: weight in bits, m and u).
    if (std::getenv("MATCH_MODEL")) {
        std::fprintf(stderr, "model: %zu pairs, true share %.4f, prior bits %.2f, shifts %.2f %.2f\n",
                     model->sampled, model->trueShare, model->priorBits, model->sameShift[0], model->sameShift[1]);
        for (int f = 0; f < MODEL_FIELDS; ++f) {
            std::fprintf(stderr, "field %d:", f);
            for (int l = 1; l < MODEL_LEVELS; ++l)
                if (model->m[f][l] > 0)
                    std::fprintf(stderr, " %d:%.1f|%.1f|%.1f|%.1f(%.3f/%.4f)", l, model->weight[f][l],
                                 model->weightNamed[NAMES_BOTH][f][l],
                                 model->weightNamed[NAMES_SURNAME][f][l],
                                 model->weightNamed[NAMES_GIVEN][f][l], model->m[f][l],
                                 model->u[f][l]);
            std::fprintf(stderr, "\n");
        }
    }

    if (scoring)
        scoring();
    const MatchModel& m = *model;
    // What the model's passes freed goes back before the scoring, whose
    // caches and lists come on top of everything held (100 000 persons per
    // side: peak 148.4 MiB, 151.8 without it).
    malloc_trim(0);
    std::vector<int32_t> order = scoring_order(d2);
    CardBounds bounds = match_card_bounds(m);
    // A pair whose bound falls below the floor falls below it weighed (the
    // slack is far above the rounding of the sums).
    struct Hopeless {
        const CandidateLines& lines;
        const Cards& cards;
        const NameWeights& weights;
        const MatchModel& m;
        const CardBounds& bounds;
        // The bound's names part for a person, before its given names are
        // compared: one for all its candidates.
        CardNamesFirst person(size_t j) const
        {
            return match_card_names_first(m, bounds, weights.given[j], weights.surname[j],
                                          weights.givenWithSurname[j]);
        }
        bool first(int32_t i, size_t j, SurnameOutcome surname, const CardNamesFirst& names,
                   MatchCardDates* dates) const
        {
            return match_card_below_first(lines.of1[static_cast<size_t>(i)].facts,
                                          lines.of2[j].facts, surname, names, m, bounds,
                                          CANDIDATE_FLOOR - BOUND_SLACK, cards.ids, dates);
        }
        bool operator()(int32_t i, size_t j, GivenOutcome given, SurnameOutcome surname,
                        CardNames known, MatchCardDates* dates) const
        {
            return match_card_below(lines.of1[static_cast<size_t>(i)].facts, lines.of2[j].facts,
                                    given, surname, known, m, bounds, weights.given[j],
                                    weights.surname[j], weights.givenWithSurname[j],
                                    CANDIDATE_FLOOR - BOUND_SLACK, cards.ids, dates);
        }
    } hopeless{lines, cards, weights, m, bounds};
    std::vector<std::vector<MatchPair>> chunks = candidate_pass<MatchPair>(
        in, "comparing candidates", d2.persons.size(),
        [&order](size_t k) { return static_cast<size_t>(order[k]); },
        [&](int32_t i, size_t j, const PairOutcomes& o, std::vector<MatchPair>* out) {
            PairEvidence e = match_weigh(o, m, weights.given[j], weights.surname[j],
                                         weights.givenWithSurname[j]);
            if (e.weight < CANDIDATE_FLOOR)
                return;
            MatchPair p{};
            p.a = i;
            p.b = static_cast<int32_t>(j);
            p.weight = static_cast<float>(e.weight);
            p.agrees = static_cast<uint16_t>(e.agrees);
            p.conflicts = static_cast<uint16_t>(e.conflicts);
            p.score = static_cast<int16_t>(match_score_percent(p.weight));
            out->push_back(p);
        },
        SCORING_CHUNK_PERSONS, hopeless);
    match_trace("candidates scored");
    // With MATCH_TIMES or MATCH_CANDIDATES, how many candidates blocking
    // gave: what the scoring costs, and what grows if blocking goes wrong.
    if (std::getenv("MATCH_TIMES") || std::getenv("MATCH_CANDIDATES")) {
        size_t scored = compared.load() - sampledCompared;
        std::fprintf(stderr, "match: candidates: %zu pairs, %.1f per person of database 2\n", scored,
                     d2.persons.empty() ? 0.0
                                        : static_cast<double>(scored) / static_cast<double>(d2.persons.size()));
    }
    // A developer's aid for measuring blocking (pair completeness): with
    // MATCH_CANDIDATES in the environment, every pair blocking brings
    // together, before any weight, as "candidate XREF1 XREF2" lines on
    // standard error.
    if (std::getenv("MATCH_CANDIDATES")) {
        auto all = candidate_pass<std::pair<int32_t, int32_t>>(
            in, "listing candidates", d2.persons.size(), [](size_t k) { return k; },
            [](int32_t i, size_t j, const PairOutcomes&, std::vector<std::pair<int32_t, int32_t>>* out) {
                out->emplace_back(i, static_cast<int32_t>(j));
            });
        for (const auto& part : all)
            for (auto [i, j] : part) {
                std::string_view x1 = d1.persons[static_cast<size_t>(i)].xref;
                std::string_view x2 = d2.persons[static_cast<size_t>(j)].xref;
                std::fprintf(stderr, "candidate %.*s %.*s\n", static_cast<int>(x1.size()), x1.data(),
                             static_cast<int>(x2.size()), x2.data());
            }
    }
    if (nameWeightsOut)
        *nameWeightsOut = std::move(weights);
    byKey = BlockIndex();  // room for the pairs
    nearness = SharedOutcomes<uint8_t>(0);
    ids = NameIds();
    lines = CandidateLines();
    cards = Cards();
    std::vector<int32_t>().swap(order);
    // Spread by a in chunk order (counting), then each person's run of
    // database 1 sorted by b: the pairs sorted by (a, b). The runs are short
    // (a few kept pairs each).
    std::vector<uint32_t> at(d1.persons.size() + 1, 0);
    for (const auto& c : chunks)
        for (const MatchPair& p : c)
            ++at[static_cast<size_t>(p.a) + 1];
    for (size_t i = 1; i < at.size(); ++i)
        at[i] += at[i - 1];
    std::vector<MatchPair> pairs(at.back());
    {
        std::vector<uint32_t> next(at.begin(), at.end() - 1);
        for (auto& c : chunks) {
            for (const MatchPair& p : c)
                pairs[next[static_cast<size_t>(p.a)]++] = p;
            std::vector<MatchPair>().swap(c);
        }
    }
    run_in_chunks<char>(d1.persons.size(), [&](size_t begin, size_t end, std::vector<char>*) {
        for (size_t i = begin; i < end; ++i)
            std::sort(pairs.begin() + at[i], pairs.begin() + at[i + 1],
                      [](const MatchPair& x, const MatchPair& y) { return x.b < y.b; });
    }, 8192);
    // The index and the chunks were spread over the workers' malloc arenas;
    // their pages go back now rather than stay on top of what comes next.
    malloc_trim(0);
    return pairs;
}

