// The estimation of the model from the two databases (model.h): u from
// random pairs, u between those who share names from such pairs of one
// database, m and the number of true pairs by expectation-maximisation over
// a sample of the candidates, one person at most one other's.
#include "block.h"
#include "model.h"
#include "workers.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// How many pairs' worth the priors count for against what a sample shows:
// a small database keeps close to them, a large one learns its own.
constexpr double PRIOR_PAIRS_MATCH = 50.0;
// u comes from random pairs: the prior counts for this many of them, so
// that a database too small to give many pairs keeps near it (among the
// random pairs of small databases the true ones weigh too).
constexpr double PRIOR_PAIRS_RANDOM = 1000.0;
// uNamed comes from pairs of namesakes: the u of random pairs counts for
// this many of them.
constexpr double PRIOR_PAIRS_NAMESAKES = 200.0;
// Rounds of expectation-maximisation: the estimates settle within a few
// dozen.
constexpr int EM_ROUNDS = 40;
// The rounds end early once no m moves by more than this (and the number of
// true pairs by no more than this share of it).
constexpr double EM_SETTLED = 1e-5;
// No level's m or u below this: a level never seen in a sample still
// happens.
constexpr double MIN_PROBABILITY = 1e-5;
// m of the names is learned from the pairs that the other fields alone
// make this sure of (expectation-maximisation over all candidates learns
// the conflicts of names too rarely: gedgen, 10 000 persons per side, noise
// 1, m of given names that differ 0.035 where the true pairs show 0.071, of
// surnames 0.009 against 0.027) ...
constexpr double NAMES_APART_SURE = 0.99;
// ... once they stand for this many pairs of one person; fewer, and the
// names are learned with the other fields.
constexpr double NAMES_APART_MIN = 50.0;
// A pair whose other fields give less than this many bits is less sure of
// them than NAMES_APART_SURE, so its chance without the names is never read:
// left unreckoned (most pairs of a sample are strangers; the three chances
// of each were most of the estimate's powers of two).
constexpr double NAMES_APART_UNREAD = 6.0;
static_assert(64.0 / 65.0 < NAMES_APART_SURE, "2^6 / (1 + 2^6) is below the sure");
// The estimated share of true pairs is kept below this.
constexpr double MAX_TRUE_SHARE = 0.9;

}  // namespace

static_assert(MODEL_GIVEN == 0 && MODEL_SURNAME == 1, "the names come first");

namespace {

// The share of each level of each field among outcomes, drawn towards the
// shares of towards as if priorPairs pairs had shown them; levels that are
// no level of their field (neither m nor u in prior) are left as they are.
void draw_shares(const std::vector<PairOutcomes>& outcomes,
                 const double (&towards)[MODEL_FIELDS][MODEL_LEVELS], const MatchModel& prior,
                 double priorPairs, double (&out)[MODEL_FIELDS][MODEL_LEVELS])
{
    double count[MODEL_FIELDS][MODEL_LEVELS] = {}, total[MODEL_FIELDS] = {};
    for (const PairOutcomes& o : outcomes)
        for (int f = 0; f < MODEL_FIELDS; ++f)
            if (o.level[f]) {
                ++count[f][o.level[f]];
                ++total[f];
            }
    for (int f = 0; f < MODEL_FIELDS; ++f) {
        double sum = 0.0;
        for (int l = 1; l < MODEL_LEVELS; ++l)
            sum += towards[f][l];
        for (int l = 1; l < MODEL_LEVELS; ++l) {
            if (prior.m[f][l] <= 0.0 && prior.u[f][l] <= 0.0)
                continue;  // not a level of this field
            double share = sum > 0 ? towards[f][l] / sum : 0.0;
            out[f][l] = std::max(MIN_PROBABILITY,
                                 (count[f][l] + priorPairs * share) / (total[f] + priorPairs));
        }
    }
}

}  // namespace

// ---- Estimation ----

MatchModel match_estimate_model(const std::vector<SampledPair>& pairs,
                                const std::vector<PairOutcomes>& drawn,
                                const NamesakeOutcomes& namesakes, size_t persons1,
                                size_t persons2, double sampleScale,
                                const MatchModel& prior)
{
    // A random pair that shares a stable identifier is one person drawn by
    // chance, not two strangers: an identifier names one person (as among
    // namesakes, copy_of_one_person). Counted, the one such pair among the
    // 30 000 drawn at 10 000 persons a side took 3 bits off the weight of a
    // shared identifier (gedgen, noise 1).
    auto shared_id = [](const PairOutcomes& o) {
        return o.level[MODEL_STABLE_ID] == static_cast<int>(IdOutcome::same);
    };
    bool anyShared = std::any_of(drawn.begin(), drawn.end(), shared_id);
    std::vector<PairOutcomes> kept;
    if (anyShared)
        std::remove_copy_if(drawn.begin(), drawn.end(), std::back_inserter(kept), shared_id);
    const std::vector<PairOutcomes>& random = anyShared ? kept : drawn;
    MatchModel model = prior;
    model.sampled = pairs.size();
    double allPairs = static_cast<double>(persons1) * static_cast<double>(persons2);
    if (pairs.empty() || allPairs <= 0.0)
        return model;
    // u: how often each level shows for two persons taken at random, drawn
    // towards the prior a little.
    draw_shares(random, prior.u, prior, PRIOR_PAIRS_RANDOM, model.u);
    // uNamed: the same among those who share names, drawn towards u (a
    // database with few of them keeps to u).
    for (int c = 0; c < 3; ++c)
        draw_shares(namesakes.of[c], model.u, prior, PRIOR_PAIRS_NAMESAKES, model.uNamed[c]);
    match_model_weights(&model);
    // How often both names of random pairs differ, drawn towards what the
    // two rates alone say.
    double randomBoth = 0.0;
    {
        double both = 0.0, named = 0.0;
        for (const PairOutcomes& o : random)
            if (o.level[MODEL_GIVEN] && o.level[MODEL_SURNAME]) {
                named += 1.0;
                both += match_both_names_differ(o) ? 1.0 : 0.0;
            }
        double alone = model.u[MODEL_GIVEN][static_cast<int>(GivenOutcome::differ)]
                       * model.u[MODEL_SURNAME][static_cast<int>(SurnameOutcome::differ)];
        randomBoth = std::max(MIN_PROBABILITY,
                              (both + PRIOR_PAIRS_RANDOM * alone) / (named + PRIOR_PAIRS_RANDOM));
    }
    // m and the number of true pairs by expectation-maximisation over the
    // candidates (every true pair is taken to be among them); agreement on a
    // name is weighed per value, log2(m / u) with u the value's frequency
    // (match_agree_weight, whose m the level's m replaces).
    const int givenSame = static_cast<int>(GivenOutcome::same);
    const int surnameSame = static_cast<int>(SurnameOutcome::same);
    const double prior0 = 0.5 * static_cast<double>(std::min(persons1, persons2));
    double trueCount = prior0;
    std::vector<double> g(pairs.size());
    // The chance of each pair without the given name (0), without the
    // surname (1) and without either (2), and how much of each person the
    // pairs hold (by side).
    std::vector<float> apart[3];
    for (std::vector<float>& a : apart)
        a.resize(pairs.size());
    std::vector<float> heldBy[2] = {std::vector<float>(persons1), std::vector<float>(persons2)};
    // The pairs of each person of either side, in the order of pairs: the
    // scaling below runs person by person on the workers, each person's
    // chances added in the order a pass over all pairs adds them, so the
    // sums are the same to the last bit. A serial pass over all pairs, four
    // times a round, was most of the estimate (10 000 persons per side: 88 of
    // 121 million instructions).
    struct Groups {
        std::vector<uint32_t> begin, pair;
    };
    Groups groups[2];
    for (int side = 0; side < 2; ++side) {
        Groups& gr = groups[side];
        gr.begin.assign((side ? persons2 : persons1) + 1, 0);
        for (const SampledPair& p : pairs)
            ++gr.begin[static_cast<size_t>(side ? p.b : p.a) + 1];
        for (size_t i = 1; i < gr.begin.size(); ++i)
            gr.begin[i] += gr.begin[i - 1];
        std::vector<uint32_t> at(gr.begin.begin(), gr.begin.end() - 1);
        gr.pair.resize(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i)
            gr.pair[at[static_cast<size_t>(side ? pairs[i].b : pairs[i].a)]++] = static_cast<uint32_t>(i);
    }
    // Counts of one chunk of pairs, added up in chunk order so that the sums
    // are the same whatever the threads.
    struct Counts {
        double m[MODEL_FIELDS][MODEL_LEVELS];
        double total[MODEL_FIELDS];
        double trueSum;
        double named[2][MODEL_LEVELS];  ///< pairs sure without the name, by its level
        double sure[3], unsure[3];      ///< their chances of one person, and of two
        double bothDiffer;              ///< pairs sure without the names that differ on both
    };
    constexpr size_t EM_CHUNK = 16384;
    for (int round = 0; round < EM_ROUNDS; ++round) {
        double lambda = std::clamp(trueCount / allPairs, 1e-12, MAX_TRUE_SHARE);
        double priorLogit = std::log2(lambda / (1.0 - lambda));
        double shift[2] = {std::log2(model.m[MODEL_GIVEN][givenSame] / MATCH_NAME_M),
                           std::log2(model.m[MODEL_SURNAME][surnameSame] / MATCH_NAME_M)};
        // E: the chance that each pair is one person under the current model,
        // and its weight without each name (apart, below).
        run_in_chunks<char>(pairs.size(), [&](size_t begin, size_t end, std::vector<char>*) {
            for (size_t i = begin; i < end; ++i) {
                const SampledPair& p = pairs[i];
                const auto& weight = match_field_weights(model, p.outcomes);
                double w = priorLogit;
                double own[2] = {};
                for (int f = 0; f < MODEL_FIELDS; ++f) {
                    int l = p.outcomes.level[f];
                    double x;
                    if (f == MODEL_GIVEN && l == givenSame)
                        x = (p.outcomes.level[MODEL_SURNAME] == surnameSame ? p.givenWithSurname
                                                                            : p.givenAgree)
                            + shift[0];
                    else if (f == MODEL_SURNAME && l == surnameSame)
                        x = p.surnameAgree + shift[1];
                    else
                        x = weight[f][l];
                    if (f < 2)
                        own[f] = x;
                    w += x;
                }
                double both = match_both_names_differ(p.outcomes) ? model.bothNamesDiffer : 0.0;
                w += both;
                bool hard = p.outcomes.lifeSpan || p.outcomes.level[MODEL_SEX] == 2;
                for (int f = 0; f < 3; ++f) {
                    double rest = w - both - (f == 2 ? own[0] + own[1] : own[f]);
                    if (hard)
                        rest = std::min(rest, -10.0);
                    if (rest < NAMES_APART_UNREAD) {
                        apart[f][i] = 0.0f;
                        continue;
                    }
                    double odds = std::exp2(std::clamp(rest, -60.0, 60.0));
                    apart[f][i] = static_cast<float>(odds / (1.0 + odds));
                }
                if (hard)
                    w = std::min(w, -10.0);  // the hard rules: never one person here
                double odds = std::exp2(std::clamp(w, -60.0, 60.0));
                g[i] = odds / (1.0 + odds);
            }
        }, EM_CHUNK);
        // A person is one person of the other database at most: where the
        // chances of its pairs add up to more than one, they are scaled down
        // to one, on either side. Without this, a father and a son of one
        // name and place look like one person to the estimate as much as
        // each of them does with himself, and the conflicts of their dates
        // would be learned as what the same person shows.
        for (int side = 0; side < 2; ++side) {
            const Groups& gr = groups[side];
            std::vector<float>& held = heldBy[side];
            run_in_chunks<char>(gr.begin.size() - 1, [&](size_t begin, size_t end, std::vector<char>*) {
                for (size_t person = begin; person < end; ++person) {
                    double t = 0.0;
                    for (uint32_t k = gr.begin[person]; k < gr.begin[person + 1]; ++k)
                        t += g[gr.pair[k]];
                    if (t > 1.0)
                        for (uint32_t k = gr.begin[person]; k < gr.begin[person + 1]; ++k)
                            g[gr.pair[k]] /= t;
                    held[person] = static_cast<float>(std::min(t, 1.0));
                }
            }, EM_CHUNK);
        }
        // M: m of every level, and the number of true pairs, from the
        // chances, each drawn towards its prior.
        auto parts = run_in_chunks<Counts>(pairs.size(), [&](size_t begin, size_t end,
                                                             std::vector<Counts>* out) {
            Counts c{};
            for (size_t i = begin; i < end; ++i) {
                c.trueSum += g[i];
                for (int f = 0; f < MODEL_FIELDS; ++f) {
                    int l = pairs[i].outcomes.level[f];
                    if (l == 0)
                        continue;
                    c.m[f][l] += g[i];
                    c.total[f] += g[i];
                }
                // The names apart: each pair that the other fields alone
                // make sure of counts as far as the person's other pairs
                // leave room for it (twins, sure on all but the given
                // name, cross each other's pairs; the given names that
                // agree keep them to their own), its chance of two persons
                // as that many pairs at random.
                for (int f = 0; f < 2; ++f) {
                    int l = pairs[i].outcomes.level[f];
                    double h = apart[f][i];
                    if (l == 0 || h < NAMES_APART_SURE)
                        continue;
                    double held = std::max(heldBy[0][static_cast<size_t>(pairs[i].a)],
                                           heldBy[1][static_cast<size_t>(pairs[i].b)]);
                    double room = std::clamp(1.0 - held + g[i], 0.0, 1.0);
                    c.named[f][l] += room;
                    c.sure[f] += h * room;
                    c.unsure[f] += (1.0 - h) * room;
                }
                // Both names apart, for how often they differ together.
                const PairOutcomes& o = pairs[i].outcomes;
                if (o.level[MODEL_GIVEN] && o.level[MODEL_SURNAME] && apart[2][i] >= NAMES_APART_SURE) {
                    double held = std::max(heldBy[0][static_cast<size_t>(pairs[i].a)],
                                           heldBy[1][static_cast<size_t>(pairs[i].b)]);
                    double room = std::clamp(1.0 - held + g[i], 0.0, 1.0);
                    c.bothDiffer += match_both_names_differ(o) ? room : 0.0;
                    c.sure[2] += apart[2][i] * room;
                    c.unsure[2] += (1.0 - apart[2][i]) * room;
                }
            }
            out->push_back(c);
        }, EM_CHUNK);
        double mCount[MODEL_FIELDS][MODEL_LEVELS] = {}, mTotal[MODEL_FIELDS] = {};
        double trueSum = 0.0;
        double named[2][MODEL_LEVELS] = {}, sure[3] = {}, unsure[3] = {}, bothDiffer = 0.0;
        for (const auto& part : parts)
            for (const Counts& c : part) {
                trueSum += c.trueSum;
                bothDiffer += c.bothDiffer;
                sure[2] += c.sure[2];
                unsure[2] += c.unsure[2];
                for (int f = 0; f < 2; ++f) {
                    sure[f] += c.sure[f];
                    unsure[f] += c.unsure[f];
                    for (int l = 0; l < MODEL_LEVELS; ++l)
                        named[f][l] += c.named[f][l];
                }
                for (int f = 0; f < MODEL_FIELDS; ++f) {
                    mTotal[f] += c.total[f];
                    for (int l = 0; l < MODEL_LEVELS; ++l)
                        mCount[f][l] += c.m[f][l];
                }
            }
        // What the strangers among them show at random taken off.
        for (int f = 0; f < 2; ++f) {
            if (sure[f] < NAMES_APART_MIN)
                continue;
            for (int l = 1; l < MODEL_LEVELS; ++l)
                mCount[f][l] = std::max(0.0, named[f][l] - unsure[f] * model.u[f][l]);
            mTotal[f] = sure[f];
        }
        double change = 0.0;
        for (int f = 0; f < MODEL_FIELDS; ++f) {
            double mPrior = 0.0;
            for (int l = 1; l < MODEL_LEVELS; ++l)
                mPrior += prior.m[f][l];
            for (int l = 1; l < MODEL_LEVELS; ++l) {
                if (prior.m[f][l] <= 0.0 && prior.u[f][l] <= 0.0)
                    continue;
                double pm = mPrior > 0 ? prior.m[f][l] / mPrior : 0.0;
                double was = model.m[f][l];
                model.m[f][l] = std::max(MIN_PROBABILITY, (mCount[f][l] + PRIOR_PAIRS_MATCH * pm)
                                                              / (mTotal[f] + PRIOR_PAIRS_MATCH));
                change = std::max(change, std::abs(model.m[f][l] - was));
            }
        }
        // The sample stands for all of database 2; the count is drawn
        // towards half the smaller database as if PRIOR_PAIRS_MATCH pairs
        // had shown it.
        double sampledPairs = static_cast<double>(pairs.size());
        double was = trueCount;
        trueCount = std::max(1.0, (trueSum * sampleScale * sampledPairs + prior0 * PRIOR_PAIRS_MATCH)
                                      / (sampledPairs + PRIOR_PAIRS_MATCH));
        match_model_weights(&model);
        // How often both names differ together: among the pairs the other
        // fields make sure of (strangers among them taken off), drawn
        // towards what the two rates alone say, against the same among
        // random pairs. (gedgen, 10 000 persons per side, noise 1: both
        // differ in 1.0 % of the true pairs where the rates alone say 0.2 %,
        // 2.7 bits; it settles with the m it comes from.)
        {
            const int gd = static_cast<int>(GivenOutcome::differ);
            const int sd = static_cast<int>(SurnameOutcome::differ);
            double alone = model.m[MODEL_GIVEN][gd] * model.m[MODEL_SURNAME][sd];
            double seen = sure[2] >= NAMES_APART_MIN
                              ? std::max(0.0, bothDiffer - unsure[2] * randomBoth)
                              : 0.0;
            double mBoth = (seen + PRIOR_PAIRS_MATCH * alone)
                           / ((sure[2] >= NAMES_APART_MIN ? sure[2] : 0.0) + PRIOR_PAIRS_MATCH);
            double uAlone = model.u[MODEL_GIVEN][gd] * model.u[MODEL_SURNAME][sd];
            model.bothNamesDiffer = std::log2(std::max(mBoth, MIN_PROBABILITY) / std::max(alone, MIN_PROBABILITY))
                                    - std::log2(randomBoth / std::max(uAlone, MIN_PROBABILITY));
        }
        if (change < EM_SETTLED && std::abs(trueCount - was) < EM_SETTLED * was)
            break;
    }
    double lambda = std::clamp(trueCount / allPairs, 1e-12, MAX_TRUE_SHARE);
    model.trueShare = lambda;
    model.sameShift[0] = std::log2(model.m[MODEL_GIVEN][givenSame] / MATCH_NAME_M);
    model.sameShift[1] = std::log2(model.m[MODEL_SURNAME][surnameSame] / MATCH_NAME_M);
    // The score reads a weight against the fixed odds of MATCH_PRIOR_BITS: the
    // model's own prior odds go into every pair's weight instead.
    model.priorBits = MATCH_PRIOR_BITS + std::log2(lambda / (1.0 - lambda));
    return model;
}


// ---- Namesakes ----

namespace {

// A tree holds a person twice now and then (two records nobody merged): two
// of one database born or died on the same day, or with the same stable
// identifier, are taken for such a copy, not for two persons who share
// names, and are left out of the pairs (twins too, whose days agree: that
// leaves u of the same day among them as between persons at random).
bool copy_of_one_person(const PairOutcomes& o)
{
    return o.level[MODEL_BIRTH_DATE] == DL_SAME_DAY || o.level[MODEL_DEATH_DATE] == DL_SAME_DAY
           || o.level[MODEL_STABLE_ID] == static_cast<int>(IdOutcome::same);
}

// The persons of both databases grouped by a key of their names (keys[side]
// by person: 0 for none), each database apart, with up to count pairs of one
// group compared that the kind of names they share puts in names; drawn
// evenly from all pairs of a group, or all of them where there are no more
// than count.
void draw_namesakes(const Database* const (&dbs)[2], const std::vector<uint64_t> (&keys)[2],
                    MatchNames names, size_t count, uint64_t seed, std::vector<PairOutcomes>* out)
{
    // Each entry the database (top bit), 39 bits of the key's hash and the
    // person (24 bits): sorted, a run of one top 40 bits is a group. A rare
    // collision of hashes only adds a pair of strangers, whom the kind of
    // their names then mostly leaves out. (Sorting these integers instead of
    // records of key, database and person: 1 000 000 persons per side, the
    // three groupings 0.25 s less.)
    constexpr int PERSON_BITS = 24;
    constexpr uint64_t PERSON_MASK = (uint64_t{1} << PERSON_BITS) - 1;
    std::vector<uint64_t> entries;
    entries.reserve(keys[0].size() + keys[1].size());
    for (uint64_t side = 0; side < 2; ++side)
        for (size_t i = 0; i < keys[side].size() && i <= PERSON_MASK; ++i)
            if (keys[side][i])
                entries.push_back(side << 63 | (keys[side][i] >> (PERSON_BITS + 1)) << PERSON_BITS | i);
    parallel_sort(&entries, std::less<uint64_t>());
    // Each group with the number of pairs before it, so that a pair is
    // drawn evenly among all pairs.
    struct Group {
        size_t begin, size;
        double pairsBefore;
    };
    std::vector<Group> groups;
    double total = 0.0;
    for (size_t i = 0; i < entries.size();) {
        size_t j = i + 1;
        while (j < entries.size() && (entries[j] >> PERSON_BITS) == (entries[i] >> PERSON_BITS))
            ++j;
        if (j - i >= 2) {
            groups.push_back({i, j - i, total});
            total += 0.5 * static_cast<double>(j - i) * static_cast<double>(j - i - 1);
        }
        i = j;
    }
    if (groups.empty() || count == 0)
        return;
    auto compare = [&](uint64_t x, uint64_t y, std::vector<PairOutcomes>* to) {
        const Database& db = *dbs[x >> 63];
        const Person& a = db.persons[x & PERSON_MASK];
        const Person& b = db.persons[y & PERSON_MASK];
        GivenOutcome given = match_compare_given(a, b);
        SurnameOutcome surname = match_compare_surnames(a, b);
        match_names_further(a, b, &given, &surname);
        PairOutcomes o = match_outcomes_compared(a, b, given, surname);
        if (match_names_shared(o) == names && !copy_of_one_person(o))
            to->push_back(o);
    };
    if (total <= static_cast<double>(count)) {
        for (const Group& g : groups)
            for (size_t x = 0; x < g.size; ++x)
                for (size_t y = x + 1; y < g.size; ++y)
                    compare(entries[g.begin + x], entries[g.begin + y], out);
        return;
    }
    auto parts = run_in_chunks<PairOutcomes>(count, [&](size_t begin, size_t end,
                                                        std::vector<PairOutcomes>* part) {
        for (size_t r = begin; r < end; ++r) {
            uint64_t h = match_hash_mix(seed, r);
            double at = static_cast<double>(h >> 11) * 0x1.0p-53 * total;
            auto g = std::upper_bound(groups.begin(), groups.end(), at,
                                      [](double v, const Group& x) { return v < x.pairsBefore; }) - 1;
            uint64_t h2 = match_hash_mix(h, r);
            size_t x = static_cast<size_t>(h2 % g->size);
            size_t y = static_cast<size_t>(match_hash_mix(h2, r) % (g->size - 1));
            if (y >= x)
                ++y;
            compare(entries[g->begin + x], entries[g->begin + y], part);
        }
    });
    for (const auto& part : parts)
        out->insert(out->end(), part.begin(), part.end());
}

}  // namespace

NamesakeOutcomes match_namesake_outcomes(const Database& d1, const Database& d2, size_t count)
{
    const Database* const dbs[2] = {&d1, &d2};
    // The hashes of every person's given name and surname (0: none) and of
    // the two together, on the workers.
    std::vector<uint64_t> given[2], surname[2], both[2];
    for (int side = 0; side < 2; ++side) {
        const std::vector<Person>& persons = dbs[side]->persons;
        given[side].resize(persons.size());
        surname[side].resize(persons.size());
        both[side].resize(persons.size());
        run_in_chunks<char>(persons.size(), [&](size_t begin, size_t end, std::vector<char>*) {
            auto key = [](std::string_view t) { return t.empty() ? 0 : match_hash_text(t) | 1; };
            for (size_t i = begin; i < end; ++i) {
                uint64_t g = key(persons[i].givenKey), s = key(persons[i].surname);
                given[side][i] = g;
                surname[side][i] = s;
                both[side][i] = g && s ? match_hash_mix(g, s) | 1 : 0;
            }
        });
    }
    // The three kinds at once, each on the workers too: each is sorted and
    // grouped alone, and one after the other their sorts were most of the
    // step (1 000 000 persons per side).
    NamesakeOutcomes out;
    std::thread surnames([&] {
        draw_namesakes(dbs, surname, NAMES_SURNAME, count, 0x165667B19E3779F9ull,
                       &out.of[NAMES_SURNAME]);
    });
    std::thread givens([&] {
        draw_namesakes(dbs, given, NAMES_GIVEN, count, 0x27D4EB2F165667C5ull, &out.of[NAMES_GIVEN]);
    });
    draw_namesakes(dbs, both, NAMES_BOTH, count, 0xC2B2AE3D27D4EB4Full, &out.of[NAMES_BOTH]);
    surnames.join();
    givens.join();
    return out;
}
