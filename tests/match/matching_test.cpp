// Matching: the one-to-one assignment, whole matches whose outcome is known
// in advance, and the candidates' evidence against scoring afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "assign.h"
#include "fixture.h"
#include "matching_helpers.h"
#include "workers.h"

TEST(Assignment, OneToOneBestFirst)
{
    struct Case {
        const char* what;
        std::vector<std::tuple<int32_t, int32_t, double>> pairs;  // a, b, weight
        int minScore;
        std::vector<std::pair<int32_t, int32_t>> chosen;
    };
    const Case cases[] = {
        {"nobody twice", {{0, 0, 10}, {0, 1, 12}, {1, 1, 11}, {1, 0, 9}}, 50, {{0, 1}, {1, 0}}},
        {"ties go to the lower ids", {{1, 0, 10}, {0, 0, 10}, {0, 1, 10}}, 50, {{0, 0}}},
        {"below the minimum left out", {{0, 0, 2}, {1, 1, 12}}, 50, {{1, 1}}},
        {"a weaker pair fills in", {{0, 0, 20}, {0, 1, 15}, {2, 1, 8}}, 50, {{0, 0}, {2, 1}}},
        {"empty", {}, 50, {}},
    };
    for (const Case& c : cases) {
        std::vector<MatchPair> pairs;
        for (const auto& [a, b, w] : c.pairs) {
            MatchPair p{};
            p.a = a;
            p.b = b;
            p.weight = static_cast<float>(w);
            p.agrees = FIELD_BIRTH_DATE;
            p.score = static_cast<int16_t>(match_score_percent(w));
            pairs.push_back(p);
        }
        EXPECT_EQ(pairs_of(match_assign(pairs, c.minScore)), c.chosen) << c.what;
    }
}


// The assignment kept up across rounds must choose what a fresh one chooses
// after every round of changes: pairs rising past others, falling below the
// minimum and coming back, ties by the persons, a pair decided the same.
// Some thousand pairs of a few hundred persons, so that the changed pairs
// land among many others and at both ends of the order.
TEST(Assignment, KeptAcrossRoundsChoosesAsAFreshOne)
{
    std::vector<MatchPair> pairs;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int32_t a = 0; a < 300; ++a)
        for (int32_t k = 0; k < 4; ++k) {
            MatchPair p{};
            p.a = a;
            p.b = static_cast<int32_t>(next(300));
            p.weight = static_cast<float>(next(8) * 2);  // few values: many ties
            p.agrees = FIELD_BIRTH_DATE;
            p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
            pairs.push_back(p);
        }
    std::sort(pairs.begin(), pairs.end(), [](const MatchPair& x, const MatchPair& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const MatchPair& x, const MatchPair& y) { return x.a == y.a && x.b == y.b; }),
                pairs.end());
    const int minScore = 50;
    MatchAssignment kept(pairs, minScore);
    ASSERT_EQ(pairs_of(kept.choose(pairs)), pairs_of(match_assign(pairs, minScore)));
    for (int round = 0; round < 12; ++round) {
        std::vector<uint32_t> changed;
        for (uint32_t i = 0; i < pairs.size(); ++i) {
            if (next(round == 5 ? 1 : 20) != 0)  // round 5 changes every pair
                continue;
            MatchPair& p = pairs[i];
            p.relational = static_cast<float>(static_cast<int>(next(13)) - 8);
            p.decided = round == 7 && next(10) == 0;
            p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
            changed.push_back(i);
        }
        kept.update(pairs, changed);
        std::vector<MatchPair> fresh = match_assign(pairs, minScore);
        ASSERT_FALSE(fresh.empty());
        EXPECT_EQ(pairs_of(kept.choose(pairs)), pairs_of(fresh)) << "round " << round;
    }
}

// A chain of pairs, each sharing a person with the next and a little weaker:
// the greedy choice takes every other one. A change at its head turns every
// choice down the chain, and turning it back restores them, as a fresh
// assignment has it.
TEST(Assignment, KeptAcrossRoundsFollowsAChangeDownAChain)
{
    const int links = 81;  // (0,0) (0,1) (1,1) (1,2) ...
    std::vector<MatchPair> pairs;
    for (int k = 0; k < links; ++k) {
        MatchPair p{};
        p.a = k / 2;
        p.b = (k + 1) / 2;
        p.weight = static_cast<float>(30.0 - 0.1 * k);
        p.agrees = FIELD_BIRTH_DATE;
        p.score = static_cast<int16_t>(match_score_percent(match_total_weight(p)));
        pairs.push_back(p);
    }
    const int minScore = 50;
    auto every_other = [&](int from) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int k = from; k < links; k += 2)
            out.emplace_back(pairs[static_cast<size_t>(k)].a, pairs[static_cast<size_t>(k)].b);
        return out;
    };
    MatchAssignment kept(pairs, minScore);
    ASSERT_EQ(pairs_of(kept.choose(pairs)), every_other(0));
    for (float head : {0.0f, 30.0f}) {
        pairs[0].weight = head;
        pairs[0].score = static_cast<int16_t>(match_score_percent(match_total_weight(pairs[0])));
        kept.update(pairs, {0});
        EXPECT_EQ(pairs_of(kept.choose(pairs)), every_other(head == 0.0f ? 1 : 0)) << head;
        EXPECT_EQ(pairs_of(kept.choose(pairs)), pairs_of(match_assign(pairs, minScore))) << head;
    }
}

// Three thousand persons of near-alike made-up names (Alab, Alac, ...), and
// the same persons again in reverse order under other ids: every one must
// meet and take its own copy, across more than one chunk of work, and the
// same way every time.
TEST(Matching, ACopyUnderOtherIdsPairsEveryPersonWithItself)
{
    const int n = 3000;
    auto record = [](int id, int i) {
        std::string given = std::string("Al") + static_cast<char>('a' + i % 26)
                            + static_cast<char>('a' + (i / 26) % 26);
        std::string surname = std::string("Born") + static_cast<char>('a' + (i / 7) % 26)
                              + static_cast<char>('a' + (i / 182) % 26);
        static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        return indi(id, "1 NAME " + given + " /" + surname + "/\n1 SEX " + (i % 2 ? "M" : "F")
                            + "\n1 BIRT\n2 DATE " + std::to_string(1 + i % 28) + " "
                            + months[i % 12] + " " + std::to_string(1700 + (i * 7) % 150) + "\n");
    };
    std::string one, two;
    for (int i = 0; i < n; ++i) {
        one += record(i + 1, i);
        two += record(i + 1, n - 1 - i);
    }
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchSettings s = match_default_settings();
    std::vector<MatchPair> pairs = match_databases(d1, d2, s);
    ASSERT_EQ(pairs.size(), static_cast<size_t>(n));
    size_t wrong = 0;
    for (const MatchPair& p : pairs)
        wrong += p.b != n - 1 - p.a || p.score < s.threshold;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(pairs_of(match_databases(d1, d2, s)), pairs_of(pairs));
}

// The candidate pass compares the names of each pair of distinct names once
// and keeps the outcome: whatever it keeps, every candidate must carry the
// evidence that scoring the two persons afresh gives. Names here are made to
// collide: single and double given names, variants, typos, shared surnames,
// persons without a given name or a surname, over more than one chunk.
TEST(Matching, CandidatesCarryTheEvidenceOfScoringThePairAfresh)
{
    static const char* const givens[] = {"Anne", "Ann", "Anna", "Ane", "Kate", "Catherine",
                                         "Anne Mary", "Anne Marie", "Mary Anne", "Mary", "",
                                         "John Henry", "Jon", "John", "Henry John", "Johann"};
    static const char* const surnames[] = {"Miller", "Muller", "Millar", "Kohn", "Cohn",
                                           "Smith", "Smyth", "", "van der Berg", "Berg"};
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    auto record = [](int id, int i, int shift) {
        // Three births in four with a day: the few names and two towns make
        // every person one of many namesakes, whom a year alone does not
        // tell apart. Every fourth person a made-up name of its own (Alab, Alac, ...), so
        // that far more pairs of names meet than any cache keeps.
        int k = i + shift;
        std::string given = i % 4 ? std::string(givens[(i * 7 + shift) % 16])
                                  : std::string("Al") + static_cast<char>('a' + k % 26)
                                        + static_cast<char>('a' + (k / 26) % 26);
        std::string surname = surnames[(i / 3 + shift) % 10];
        std::string name = given + (surname.empty() ? "" : " /" + surname + "/");
        return indi(id, (name.empty() ? std::string() : "1 NAME " + name + "\n") + "1 SEX "
                            + (i % 3 ? "M" : "F") + "\n1 BIRT\n2 DATE "
                            + (i % 4 != 1 ? std::to_string(1 + i % 28) + " "
                                                  + months[(i / 28) % 12] + " "
                                            : std::string())
                            + std::to_string(1800 + (i * 13) % 40) + "\n2 PLAC "
                            + (i % 2 ? "York" : "Yorke") + "\n");
    };
    const int n = 2600;
    std::string one, two;
    for (int i = 0; i < n; ++i) {
        one += record(i + 1, i, 0);
        two += record(i + 1, i, i % 5);
    }
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchModel model;
    std::vector<MatchPair> pairs = match_candidates(d1, d2, match_default_settings(), &model);
    // Namesakes who share a town and a sex are weighed as namesakes: the
    // pairs above the floor are those a day of birth or rarer names bring.
    ASSERT_GT(pairs.size(), static_cast<size_t>(n / 8));
    NameWeights w = match_name_weights(d2, d1);
    size_t differ = 0;
    for (const MatchPair& p : pairs) {
        auto b = static_cast<size_t>(p.b);
        PairEvidence e = match_score_persons(d1.persons[static_cast<size_t>(p.a)], d2.persons[b],
                                             w.given[b], w.surname[b], model,
                                             w.givenWithSurname[b]);
        differ += p.weight != static_cast<float>(e.weight) || p.agrees != e.agrees
                  || p.conflicts != e.conflicts;
    }
    EXPECT_EQ(differ, 0u);
}

// Persons with several given names are compared by the numbers of their
// words; each outcome must be what comparing the texts gives. Every pair
// shares surname and birth, so all of them are candidates.
TEST(Matching, SeveralGivenNamesCompareAsTheirTexts)
{
    const std::pair<const char*, const char*> givens[] = {
        {"Anne", "Mary Anne"},          {"Mary Anne", "Anne"},        {"Anne Mary", "Mary Anne"},
        {"Anne Mary", "Anne Marie"},    {"Anne Mary", "Anne Jane"},   {"Ann Mary", "Anne Jane"},
        {"John Henry", "Jon Henry"},    {"John Henry", "Henry"},      {"Henry", "John Henry"},
        {"Kate Emma", "Catherine Emma"}, {"Kate Emma", "Catherine Ada"}, {"Emma Kate", "Ada Catherine"},
        {"A B C D E", "A B C D E"},     {"A B C D E", "B A C D F"},   {"Jo Ann Lee Sue", "Ann Jo"},
        {"Anne", ""},                   {"", "Mary Anne"},            {"Rose", "Florence Rose"},
        {"Florence Rose", "Grace Rose"}, {"Grace Rose Ann", "Rose"},  {"Konrad Georg", "Conrad Georg"},
        {"Konrad Georg", "Conrad Jorg"}, {"Johann Georg", "Georg"},   {"Georg Johann", "Johann"},
        {"Anne Elisabeth", "Anne Elisabath"}, {"John Henry", "John Henri"}, {"Jon Henry", "John Henri"},
    };
    std::string one, two;
    int id = 0;
    for (auto [a, b] : givens) {
        ++id;
        auto person = [](int i, const char* given) {
            return indi(i, std::string("1 NAME ") + given + " /Miller/\n1 SEX F\n1 BIRT\n"
                               "2 DATE 1 JAN 1850\n");
        };
        one += person(id, a);
        two += person(id, b);
    }
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchModel model;
    std::vector<MatchPair> pairs = match_candidates(d1, d2, match_default_settings(), &model);
    NameWeights w = match_name_weights(d2, d1);
    for (size_t i = 0; i < d1.persons.size(); ++i) {
        const Person& a = d1.persons[i];
        const Person& b = d2.persons[i];
        std::string what = std::string(givens[i].first) + " / " + givens[i].second;
        PairEvidence e = match_score_persons(a, b, w.given[i], w.surname[i], model,
                                             w.givenWithSurname[i]);
        const MatchPair* found = nullptr;
        for (const MatchPair& p : pairs)
            if (p.a == static_cast<int32_t>(i) && p.b == static_cast<int32_t>(i))
                found = &p;
        if (found == nullptr) {
            // A pair below the floor is no candidate; it must score below it.
            EXPECT_LT(e.weight, 5.0) << what;
            continue;
        }
        EXPECT_EQ(found->weight, static_cast<float>(e.weight)) << what;
        EXPECT_EQ(found->agrees, e.agrees) << what;
        EXPECT_EQ(found->conflicts, e.conflicts) << what;
    }
}

// The workers' sort gives what std::sort gives, for sizes around where it
// splits the work and for one that leaves unequal parts.
TEST(Workers, ParallelSortGivesWhatSortGives)
{
    for (size_t n : {size_t{0}, size_t{5}, size_t{16383}, size_t{40000}, size_t{262147}}) {
        std::vector<std::pair<uint32_t, uint32_t>> v(n);
        uint64_t x = 88172645463325252ull;
        for (size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v[i] = {static_cast<uint32_t>(x % 1000), static_cast<uint32_t>(i)};  // unique
        }
        std::vector<std::pair<uint32_t, uint32_t>> want = v;
        std::sort(want.begin(), want.end());
        parallel_sort(&v, std::less<std::pair<uint32_t, uint32_t>>());
        EXPECT_EQ(v, want) << n;
    }
}
