// Matching: which pairs blocking lets through, the one-to-one assignment, and
// what the evidence of relatives changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string_view>

#include "fixture.h"
#include "generated.h"
#include "gen.h"
#include "workers.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

std::vector<std::pair<int32_t, int32_t>> pairs_of(const std::vector<MatchPair>& pairs)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const MatchPair& p : pairs)
        out.emplace_back(p.a, p.b);
    return out;
}

std::string indi(int id, const std::string& lines)
{
    return "0 @I" + std::to_string(id) + "@ INDI\n" + lines;
}

}  // namespace

TEST(Blocking, CandidatesMeetDespiteSpellingAndMissingDates)
{
    struct Case {
        const char* what;
        const char* a;
        const char* b;
        bool candidates;
    };
    const Case cases[] = {
        {"same name and year", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n", true},
        {"soundex differs, Daitch-Mokotoff agrees", "1 NAME Moritz /Kohn/\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Moritz /Cohn/\n1 BIRT\n2 DATE 1842\n", true},
        {"surname form of a wife, same given name and year",
         "1 NAME Jana /Novak/\n1 BIRT\n2 DATE 1901\n", "1 NAME Jana /Novakova/\n1 BIRT\n2 DATE 1901\n",
         true},
        {"nickname", "1 NAME Kate /Miller/\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Catherine /Miller/\n1 BIRT\n2 DATE 1842\n", true},
        {"birth year shifted across a decade", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1839\n",
         "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1841\n", true},
        {"no date on one side", "1 NAME Anne /Miller/\n",
         "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n", true},
        {"no date on the other side", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Anne /Miller/\n", true},
        {"no dates at all", "1 NAME Anne /Miller/\n", "1 NAME Anne /Miller/\n", true},
        {"christening only", "1 NAME Anne /Miller/\n1 CHR\n2 DATE 1842\n",
         "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n", true},
        // The passes that do not need the surname's code and the decade:
        // the names in either field, the given name with the birth year, the
        // full birth date, town and year for persons without a name.
        {"sixty years apart", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1902\n", true},
        {"another surname", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n",
         "1 NAME Anne /Baker/\n1 BIRT\n2 DATE 1842\n", true},
        {"names swapped", "1 NAME Miller /Anne/\n", "1 NAME Anne /Miller/\n", true},
        {"other names, same full birth date", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 12 MAR 1842\n",
         "1 NAME Rose /Baker/\n1 BIRT\n2 DATE 12 MAR 1842\n", true},
        {"other names, day and month swapped", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 3 DEC 1842\n",
         "1 NAME Rose /Baker/\n1 BIRT\n2 DATE 12 MAR 1842\n", true},
        {"other names, another day of the year", "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 12 MAR 1842\n",
         "1 NAME Rose /Baker/\n1 BIRT\n2 DATE 4 DEC 1842\n", false},
        {"other names and no date, the same house", "1 NAME Kyle /Brain/\n1 RESI\n2 ADDR 256 Coghill Close\n",
         "1 NAME Rosie /Reid/\n1 RESI\n2 ADDR 256 Coghil Close\n", true},
        {"other names and no date, another house", "1 NAME Kyle /Brain/\n1 RESI\n2 ADDR 256 Coghill Close\n",
         "1 NAME Rosie /Reid/\n1 RESI\n2 ADDR 258 Coghill Close\n", false},
        {"no names, one town and year", "1 BIRT\n2 DATE 1842\n2 PLAC Salem, Essex\n",
         "1 BIRT\n2 DATE 1843\n2 PLAC Salem\n", true},
        {"no names, other towns", "1 BIRT\n2 DATE 1842\n2 PLAC Salem, Essex\n",
         "1 BIRT\n2 DATE 1842\n2 PLAC Boston\n", false},
        // A surname misspelt past both its codes (Hillman: H455 and 586;
        // Hiltman: H435 and 5836): without a date on the side looking, the
        // given name with the surname's initial; with dates, the town and
        // year of birth with the given initial (Agnes and Agneta: other
        // codes, one initial).
        {"surname past its codes, no dates", "1 NAME Agnes /Hillman/\n", "1 NAME Agnes /Hiltman/\n",
         true},
        {"surname past its codes, a date on the other side only",
         "1 NAME Agnes /Hillman/\n1 BIRT\n2 DATE 1842\n", "1 NAME Agnes /Hiltman/\n", true},
        {"surname past its codes and its initial, no dates", "1 NAME Agnes /Hillman/\n",
         "1 NAME Agnes /Billman/\n", false},
        {"other surname and given name, one town and year",
         "1 NAME Agnes /Hillman/\n1 BIRT\n2 DATE 1842\n2 PLAC Leeds, Yorkshire\n",
         "1 NAME Agneta /Billman/\n1 BIRT\n2 DATE 1843\n2 PLAC Leeds\n", true},
        {"other surname and given name, one town, years apart",
         "1 NAME Agnes /Hillman/\n1 BIRT\n2 DATE 1842\n2 PLAC Leeds, Yorkshire\n",
         "1 NAME Agneta /Billman/\n1 BIRT\n2 DATE 1845\n2 PLAC Leeds\n", false},
        {"other surname and given initial, one town and year",
         "1 NAME Agnes /Hillman/\n1 BIRT\n2 DATE 1842\n2 PLAC Leeds, Yorkshire\n",
         "1 NAME Bettina /Billman/\n1 BIRT\n2 DATE 1842\n2 PLAC Leeds\n", false},
    };
    for (const Case& c : cases) {
        Database d1, d2;
        make_database(1, indi(1, c.a), &d1);
        make_database(2, indi(1, c.b), &d2);
        BlockIndex index = match_block_index(d1);
        std::vector<uint64_t> probe;
        std::vector<int32_t> found;
        match_block_candidates(index, d2, 0, &probe, &found);
        EXPECT_EQ(found.size(), c.candidates ? 1u : 0u) << c.what;
    }
}

// Namesakes without dates, in numbers far beyond what a lookup takes whole:
// the block is split by further keys, not dropped, so the dateless John
// Smith whose wife is Mary still meets his record among 400 others of his
// name (born over a century, or undated, none with a wife Mary); and among
// persons alike in every key a lookup takes a window of the block, of a
// size that does not grow with the block, while every person of the block
// is the candidate of someone.
TEST(Blocking, ALargeBlockIsSplitNotDropped)
{
    struct Case {
        const char* what;
        const char* others;  ///< the lines of each of the 400 namesakes after NAME and SEX
    };
    const Case cases[] = {
        {"namesakes with birth years", "1 BIRT\n2 DATE %YEAR%\n"},
        {"namesakes without dates", ""},
        {"namesakes with another wife", "1 FAMS @F%N%@\n"},
    };
    for (const Case& c : cases) {
        std::string tree1, families;
        for (int i = 0; i < 400; ++i) {
            std::string lines = c.others;
            for (auto [from, to] : {std::pair<std::string, std::string>{"%YEAR%", std::to_string(1800 + i % 100)},
                                    {"%N%", std::to_string(i + 10)}}) {
                for (size_t at; (at = lines.find(from)) != std::string::npos;)
                    lines.replace(at, from.size(), to);
            }
            tree1 += indi(i + 10, "1 NAME John /Smith/\n1 SEX M\n" + lines);
            if (lines.find("FAMS") != std::string::npos)
                families += "0 @F" + std::to_string(i + 10) + "@ FAM\n1 HUSB @I" + std::to_string(i + 10)
                            + "@\n1 WIFE @I" + std::to_string(i + 1000) + "@\n";
            if (lines.find("FAMS") != std::string::npos)
                tree1 += indi(i + 1000, "1 NAME Ellen /Jones/\n1 SEX F\n1 FAMS @F" + std::to_string(i + 10) + "@\n");
        }
        const std::string couple = indi(1, "1 NAME John /Smith/\n1 SEX M\n1 FAMS @F1@\n")
                                   + indi(2, "1 NAME Mary /Brown/\n1 SEX F\n1 FAMS @F1@\n");
        const std::string family = "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n";
        Database d1, d2;
        make_database(1, tree1 + couple + families + family, &d1);
        make_database(2, couple + family, &d2);
        int32_t john = -1;
        for (size_t i = 0; i < d1.persons.size(); ++i)
            if (d1.persons[i].id == 1)
                john = static_cast<int32_t>(i);
        ASSERT_GE(john, 0);
        BlockIndex index = match_block_index(d1);
        std::vector<uint64_t> probe;
        std::vector<int32_t> found;
        match_block_candidates(index, d2, 0, &probe, &found);
        EXPECT_TRUE(std::binary_search(found.begin(), found.end(), john)) << c.what;
        EXPECT_LT(found.size(), 401u) << c.what << ": the block is split, not taken whole";
    }
}

TEST(Blocking, PersonsAlikeInEveryKeyMeetAWindowOfTheirBlock)
{
    for (int n : {2000, 4000}) {
        std::string tree;
        for (int i = 1; i <= n; ++i)
            tree += indi(i, "1 NAME Anna /Berg/\n1 SEX F\n");
        Database d1, d2;
        make_database(1, tree, &d1);
        make_database(2, tree, &d2);
        BlockIndex index = match_block_index(d1);
        std::vector<uint64_t> probe;
        std::vector<int32_t> found;
        std::vector<char> met(d1.persons.size(), 0);
        size_t most = 0;
        for (int32_t b = 0; b < static_cast<int32_t>(d2.persons.size()); ++b) {
            match_block_candidates(index, d2, b, &probe, &found);
            most = std::max(most, found.size());
            for (int32_t a : found)
                met[static_cast<size_t>(a)] = 1;
        }
        EXPECT_GE(most, MATCH_BLOCK_WINDOW) << n;
        EXPECT_LT(most, MATCH_BLOCK_WINDOW + MATCH_BLOCK_WINDOW / 2) << n;
        EXPECT_EQ(std::count(met.begin(), met.end(), 1), n);
    }
}

// The index is built on the workers; the candidates of every person are the
// same when the pool's threads are all busy elsewhere and the calling thread
// builds it alone. Persons of few names, so that blocks split at several
// depths: by the birth year, the sex, the spouse's name, the town.
TEST(Blocking, CandidatesDoNotDependOnTheThreads)
{
    static const char* const given[] = {"John", "Jon", "James", "Mary", "Maria"};
    static const char* const surnames[] = {"Smith", "Smyth", "Schmidt"};
    static const char* const towns[] = {"", "2 PLAC Leeds\n", "2 PLAC York, Yorkshire\n"};
    auto tree = [&](int salt) {
        std::string text, families;
        for (int i = 0; i < 3000; ++i) {
            int k = (i * 7 + salt) % 3000;
            std::string lines = std::string("1 NAME ") + given[k % 5] + " /" + surnames[(k / 5) % 3] + "/\n";
            if (k % 4)
                lines += std::string("1 SEX ") + (k % 5 < 3 ? "M" : "F") + "\n";
            if (k % 3)
                lines += "1 BIRT\n2 DATE " + std::to_string(1800 + k % 40) + "\n" + towns[k % 3];
            if (k % 5 < 3 && k % 2) {
                lines += "1 FAMS @F" + std::to_string(i + 1) + "@\n";
                families += "0 @F" + std::to_string(i + 1) + "@ FAM\n1 HUSB @I" + std::to_string(i + 1)
                            + "@\n1 WIFE @I" + std::to_string(i + 4001) + "@\n";
                text += indi(i + 4001, std::string("1 NAME ") + given[3 + k % 2] + " /Brown/\n1 FAMS @F"
                                           + std::to_string(i + 1) + "@\n");
            }
            text += indi(i + 1, lines);
        }
        return text + families;
    };
    Database d1, d2;
    make_database(1, tree(0), &d1);
    make_database(2, tree(3), &d2);
    BlockIndex shared = match_block_index(d1);
    ASSERT_GE(shared.tables.size(), 3u) << "blocks split at two depths at least";
    // Every thread of the pool held in a pass of its own until the index is built.
    std::atomic<unsigned> held{0};
    std::atomic<bool> release{false};
    unsigned threads = WorkerPool::instance().threads();
    std::thread holder([&] {
        WorkerPool::instance().run(threads, [&](size_t) {
            ++held;
            while (!release)
                std::this_thread::yield();
        });
    });
    while (held < threads)
        std::this_thread::yield();
    BlockIndex alone = match_block_index(d1);
    release = true;
    holder.join();
    ASSERT_EQ(alone.tables.size(), shared.tables.size());
    std::vector<uint64_t> probe;
    std::vector<int32_t> x, y;
    size_t differ = 0, total = 0;
    for (int32_t b = 0; b < static_cast<int32_t>(d2.persons.size()); ++b) {
        match_block_candidates(shared, d2, b, &probe, &x);
        match_block_candidates(alone, d2, b, &probe, &y);
        differ += x != y;
        total += x.size();
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(total, 0u);
}

// A thread keeps where the keys it looked up lately lie in the index, from
// one person to the next: the candidates of every person are those of a
// lookup that keeps nothing, whatever persons came before, taken in file
// order or scattered. Few names, so that lookups repeat and blocks split at
// several depths.
TEST(Blocking, CandidatesDoNotDependOnTheLookupsBefore)
{
    static const char* const given[] = {"John", "Jon", "James", "Mary", "Maria", "Anna"};
    static const char* const surnames[] = {"Smith", "Smyth", "Schmidt", "Berg"};
    auto tree = [&](int salt) {
        std::string text;
        for (int i = 0; i < 4000; ++i) {
            int k = (i * 11 + salt) % 4000;
            std::string lines = std::string("1 NAME ") + given[k % 6] + " /" + surnames[(k / 6) % 4] + "/\n";
            if (k % 4)
                lines += std::string("1 SEX ") + (k % 6 < 3 ? "M" : "F") + "\n";
            if (k % 3)
                lines += "1 BIRT\n2 DATE " + std::to_string(1800 + k % 30) + (k % 2 ? "\n2 PLAC Leeds\n" : "\n");
            text += indi(i + 1, lines);
        }
        return text;
    };
    Database d1, d2;
    make_database(1, tree(0), &d1);
    make_database(2, tree(5), &d2);
    BlockIndex index = match_block_index(d1);
    ASSERT_GE(index.tables.size(), 3u) << "blocks split at two depths at least";
    int32_t n = static_cast<int32_t>(d2.persons.size());
    std::vector<std::vector<int32_t>> fresh(static_cast<size_t>(n));
    std::vector<uint64_t> probe;
    for (int32_t b = 0; b < n; ++b)
        match_block_candidates(index, d2, b, &probe, &fresh[static_cast<size_t>(b)]);
    for (int32_t step : {1, 7919}) {
        BlockScratch scratch;
        std::vector<int32_t> found;
        size_t differ = 0, total = 0;
        for (int32_t k = 0; k < n; ++k) {
            int32_t b = static_cast<int32_t>(static_cast<int64_t>(k) * step % n);
            match_block_candidates(index, d2, b, &scratch, &found);
            differ += found != fresh[static_cast<size_t>(b)];
            total += found.size();
        }
        EXPECT_EQ(differ, 0u) << step;
        EXPECT_GT(total, static_cast<size_t>(n)) << step;
    }
}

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

// Two cousins of one name and year in database 1, sons of two brothers; in
// database 2 only the son of Paul. Their own data cannot tell them apart;
// their fathers can.
TEST(RelationalEvidence, MatchedParentsPickTheRightCousin)
{
    const std::string one =
        indi(1, "1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 FAMC @F1@\n")
        + indi(2, "1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 FAMC @F2@\n")
        + indi(3, "1 NAME Peter /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1815\n2 PLAC York\n1 FAMS @F1@\n")
        + indi(4, "1 NAME Paul /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1820\n2 PLAC Leeds\n1 FAMS @F2@\n")
        + "0 @F1@ FAM\n1 HUSB @I3@\n1 CHIL @I1@\n0 @F2@ FAM\n1 HUSB @I4@\n1 CHIL @I2@\n";
    const std::string two =
        indi(1, "1 NAME Paul /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1820\n2 PLAC Leeds\n1 FAMS @F1@\n")
        + indi(2, "1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 FAMC @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n";
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchSettings s = match_default_settings();

    std::vector<MatchPair> with = match_databases(d1, d2, s);
    EXPECT_EQ(pairs_of(with), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {3, 0}}));
    ASSERT_EQ(with.size(), 2u);
    EXPECT_GT(with[0].relational, 0.0);
    // Paul's son was first taken for Peter's: the later round that moves him
    // must reach Paul's pair too, which ends with one matched child (+4 bits)
    // and not the conflict of a child matched elsewhere.
    EXPECT_EQ(with[1].relational, 4.0f);

    s.relational = false;
    std::vector<MatchPair> without = match_databases(d1, d2, s);
    EXPECT_EQ(pairs_of(without), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {3, 0}}));
}

// A John Smith without dates, one of hundreds of John Smiths in database 1,
// whose wife and son are matched: the genealogist's certain pair is matched,
// however many namesakes he has, on small databases whose relational
// weights are the priors as on large ones.
TEST(RelationalEvidence, ADatelessManIsMatchedThroughHisWifeAndSon)
{
    const std::string family = indi(1, "1 NAME John /Smith/\n1 SEX M\n1 FAMS @F1@\n")
                               + indi(2, "1 NAME Mary /Brown/\n1 SEX F\n1 BIRT\n2 DATE 1822\n1 FAMS @F1@\n")
                               + indi(3, "1 NAME Thomas /Smith/\n1 SEX M\n1 BIRT\n2 DATE 12 MAR 1845\n1 FAMC @F1@\n")
                               + "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n";
    for (int namesakes : {0, 250, 400}) {
        SCOPED_TRACE(namesakes);
        std::string tree1;
        for (int i = 0; i < namesakes; ++i)
            tree1 += indi(i + 10, "1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE " + std::to_string(1800 + i % 100) + "\n");
        Database d1, d2;
        make_database(1, tree1 + family, &d1);
        make_database(2, family, &d2);
        MatchSettings s = match_default_settings();
        std::vector<MatchPair> pairs = match_databases(d1, d2, s);
        std::vector<std::pair<int32_t, int32_t>> ids;
        for (const MatchPair& p : pairs)
            if (p.score >= s.threshold)
                ids.emplace_back(d1.persons[static_cast<size_t>(p.a)].id, d2.persons[static_cast<size_t>(p.b)].id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {3, 3}}));
    }
}

// Mary, known by name only, has a father matched elsewhere: the pair drops.
TEST(RelationalEvidence, ConflictingParentsLowerAPair)
{
    const std::string one =
        indi(1, "1 NAME Mary /Brown/\n1 SEX F\n1 FAMC @F1@\n")
        + indi(2, "1 NAME George /Brown/\n1 SEX M\n1 BIRT\n2 DATE 1790\n2 PLAC Bath\n1 FAMS @F1@\n")
        + indi(3, "1 NAME Henry /Brown/\n1 SEX M\n1 BIRT\n2 DATE 1795\n2 PLAC Wells\n")
        + "0 @F1@ FAM\n1 HUSB @I2@\n1 CHIL @I1@\n";
    const std::string two =
        indi(1, "1 NAME Mary /Brown/\n1 SEX F\n1 FAMC @F1@\n")
        + indi(2, "1 NAME George /Brown/\n1 SEX M\n1 BIRT\n2 DATE 1790\n2 PLAC Bath\n")
        + indi(3, "1 NAME Henry /Brown/\n1 SEX M\n1 BIRT\n2 DATE 1795\n2 PLAC Wells\n1 FAMS @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I3@\n1 CHIL @I1@\n";
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchSettings s = match_default_settings();
    std::vector<MatchPair> with = match_databases(d1, d2, s);
    s.relational = false;
    std::vector<MatchPair> without = match_databases(d1, d2, s);
    // Mary is a pair on her own data; her fathers, each matched elsewhere,
    // say she is two persons.
    EXPECT_EQ(pairs_of(with), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}}));
    EXPECT_EQ(pairs_of(without), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}}));
}

// A wife with no surname and no dates, and their only child likewise. The
// wife meets her counterpart through her husband's surname, taken as her
// married one; no block brings the children together, but the matched
// parents do, and with the family's evidence all three are matched.
TEST(RelationalEvidence, MatchedRelativesBringInWhomBlockingMisses)
{
    const std::string tree =
        indi(1, "1 NAME John /Miller/\n1 SEX M\n1 BIRT\n2 DATE 12 MAR 1850\n1 FAMS @F1@\n")
        + indi(2, "1 NAME Mary Ann Jane\n1 SEX F\n1 FAMS @F1@\n")
        + indi(3, "1 NAME Rose\n1 SEX F\n1 FAMC @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n";
    Database d1, d2;
    make_database(1, tree, &d1);
    make_database(2, tree, &d2);
    MatchSettings s = match_default_settings();
    ASSERT_EQ(pairs_of(match_candidates(d1, d2, s)),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    std::vector<MatchPair> pairs = match_databases(d1, d2, s);
    ASSERT_EQ(pairs_of(pairs), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}}));
    for (const MatchPair& p : pairs)
        EXPECT_GE(p.score, s.threshold) << p.a;
}

// A husband and a wife each matched on their own, but married to other
// persons in database 2: each pair, matched, puts the other below the
// threshold with a spouse conflict, and unmatched lets it back. The rounds
// alternate from the first one; stopping at the cycle must leave what all
// ten rounds leave (an even number of rounds after the first: both matched,
// no relational evidence).
TEST(RelationalEvidence, AlternatingRoundsEndAsTheLastRoundWould)
{
    const std::string one =
        indi(1, "1 NAME John /Miller/\n1 SEX M\n1 BIRT\n2 DATE ABT 1850\n1 FAMS @F1@\n")
        + indi(2, "1 NAME Mary /Miller/\n1 SEX F\n1 BIRT\n2 DATE ABT 1852\n1 FAMS @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n";
    const std::string two =
        indi(1, "1 NAME John /Millar/\n1 SEX M\n1 BIRT\n2 DATE ABT 1850\n1 FAMS @F1@\n")
        + indi(2, "1 NAME Mary /Millar/\n1 SEX F\n1 BIRT\n2 DATE ABT 1852\n1 FAMS @F2@\n")
        + indi(3, "1 NAME Zelda /Quark/\n1 SEX F\n1 FAMS @F1@\n")
        + indi(4, "1 NAME Xavier /Yodel/\n1 SEX M\n1 FAMS @F2@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I3@\n0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @I2@\n";
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchSettings s = match_default_settings();
    // A threshold between each pair's score on its own and its score with the
    // spouse conflict: on their own both pairs are matched; with the other
    // matched, neither is.
    s.threshold = 100;
    std::vector<MatchPair> own = match_assign(match_candidates(d1, d2, s), s.threshold);
    ASSERT_EQ(pairs_of(own), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    std::vector<MatchPair> pairs = match_databases(d1, d2, s);
    ASSERT_EQ(pairs_of(pairs), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    for (const MatchPair& p : pairs) {
        EXPECT_GE(p.score, s.threshold) << p.a;
        EXPECT_EQ(p.relational, 0.0f) << p.a;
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

// Two Robert Atkinsons of one year, each tree naming his father. Fathers of
// one name (and so matched) lift the pair; fathers of other names, left
// unmatched, lower it by the learned weight of parents of other names; a
// variant of the name is no difference.
TEST(RelationalEvidence, FathersOfOtherNamesLowerAPair)
{
    auto tree = [](const std::string& father) {
        return indi(1, "1 NAME Robert /Atkinson/\n1 SEX M\n1 BIRT\n2 DATE 1850\n2 PLAC Kendal\n"
                       "1 FAMC @F1@\n")
               + indi(2, "1 NAME " + father + " /Atkinson/\n1 SEX M\n1 FAMS @F1@\n")
               + "0 @F1@ FAM\n1 HUSB @I2@\n1 CHIL @I1@\n";
    };
    struct Case {
        const char* father;
        int sign;  ///< of Robert's relational evidence
    };
    const Case cases[] = {{"John", 1}, {"Johnny", 1}, {"William", -1}};
    MatchSettings s = match_default_settings();
    std::vector<double> totals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.father);
        Database d1, d2;
        make_database(1, tree("John"), &d1);
        make_database(2, tree(c.father), &d2);
        std::vector<MatchPair> pairs = match_databases(d1, d2, s);
        ASSERT_FALSE(pairs.empty());
        ASSERT_EQ(pairs[0].a, 0);
        ASSERT_EQ(pairs[0].b, 0);
        EXPECT_EQ(pairs[0].relational > 0.0f ? 1 : pairs[0].relational < 0.0f ? -1 : 0, c.sign);
        if (c.sign < 0) {
            // The weight is what the estimate gives for these databases.
            MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
            std::vector<MatchPair> candidates = match_candidates(d1, d2, s);
            std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, candidates);
            RelationalWeights w = match_relational_weights(
                r1, r2, candidates, differ, match_assign(candidates, s.threshold), s.threshold, s.probable);
            double fathers = w.weight[0][RELATION_FATHER][REL_NAMES_DIFFER];
            EXPECT_LT(fathers, 0.0);
            EXPECT_EQ(pairs[0].relational, static_cast<float>(fathers));
        }
        totals.push_back(match_total_weight(pairs[0]));
    }
    EXPECT_GT(totals[0], totals[2]);
}

// With nothing to learn from, every relation weighs the priors (parents of
// other names -4 bits); fathers named the same are no parents of other
// names.
TEST(RelationalEvidence, ParentsOfOtherNamesFallBackOnThePriors)
{
    const std::string one = indi(1, "1 NAME Ann /Reed/\n1 FAMC @F1@\n")
                            + indi(2, "1 NAME Thomas /Reed/\n1 SEX M\n1 FAMS @F1@\n")
                            + indi(3, "1 NAME Sarah /Reed/\n1 SEX F\n1 FAMS @F1@\n")
                            + "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n";
    const std::string two = indi(1, "1 NAME Ann /Reed/\n1 FAMC @F1@\n")
                            + indi(2, "1 NAME Thomas /Reed/\n1 SEX M\n1 FAMS @F1@\n")
                            + indi(3, "1 NAME Martha /Reed/\n1 SEX F\n1 FAMS @F1@\n")
                            + "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n";
    Database d1, d2;
    make_database(1, one, &d1);
    make_database(2, two, &d2);
    MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
    std::vector<MatchPair> pairs = {{0, 0, 5.0f, 0.0f, 0, 0, 50, 0}};
    std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
    EXPECT_EQ(differ, std::vector<uint8_t>{MATCH_MOTHERS_DIFFER});
    RelationalWeights w = match_relational_weights(r1, r2, pairs, differ, {}, 80, 50);
    const RelationalWeights& priors = match_prior_relational_weights();
    for (int stratum = 0; stratum < 2; ++stratum)
        for (int r = 0; r < RELATIONS; ++r)
            for (int l = 0; l < REL_LEVELS; ++l)
                EXPECT_EQ(w.weight[stratum][r][l], priors.weight[stratum][r][l]) << r << " " << l;
    EXPECT_EQ(priors.weight[0][RELATION_MOTHER][REL_NAMES_DIFFER], -4.0);
}

// A GEDCOM text as the databases hold it: the persons first, then the
// families, numbered @I1@, @I2@, ... and @F1@, ... in the order they stand
// (the generator's second tree puts families among the persons and numbers
// both apart, shuffled).
std::string as_loaded(const std::string& text)
{
    std::vector<std::string> records[3];  // other, persons, families
    std::map<std::string, std::string> to;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\n0 ", at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string record = text.substr(at, end - at);
        at = end;
        size_t close = record.rfind("0 @", 0) == 0 ? record.find('@', 3) : std::string::npos;
        std::string tag = close == std::string::npos ? "" : record.substr(close + 2, 4);
        int kind = tag == "INDI" ? 1 : tag == "FAM\n" ? 2 : 0;
        if (kind) {
            std::string n = std::to_string(records[kind].size() + 1);
            to[record.substr(2, close - 1)] = (kind == 1 ? "@I" : "@F") + n + "@";
        }
        records[kind].push_back(record);
    }
    std::string in;
    for (int kind : {0, 1, 2})
        for (const std::string& r : records[kind])
            if (kind || r.rfind("0 TRLR", 0) != 0)
                in += r;
    in += "0 TRLR\n";
    std::string out;
    for (size_t at = 0; at < in.size();) {
        size_t open = in.find('@', at);
        size_t close = open == std::string::npos ? open : in.find('@', open + 1);
        if (close == std::string::npos) {
            out.append(in, at, std::string::npos);
            break;
        }
        auto it = to.find(in.substr(open, close - open + 1));
        out.append(in, at, open - at);
        out += it != to.end() ? it->second : in.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

// On a generated pair of trees the relational weights are learned where
// there are pairs enough to learn from (the spouses, here), the priors stand
// elsewhere: matched relatives are evidence for a pair, relatives matched
// elsewhere against it, and more matched children never weigh less than
// fewer.
TEST(RelationalEvidence, WeightsAreLearnedFromTheDatabases)
{
    GeneratedPair trees = generated_pair(5000, 31, 0.1);
    Database d1, d2;
    make_database(1, as_loaded(trees.a), &d1);
    make_database(2, as_loaded(trees.b), &d2);
    MatchSettings s = match_default_settings();
    MatchRelatives r1 = match_relatives(d1), r2 = match_relatives(d2);
    std::vector<MatchPair> pairs = match_candidates(d1, d2, s);
    std::vector<uint8_t> differ = match_parents_differ(d1, d2, r1, r2, pairs);
    RelationalWeights w = match_relational_weights(r1, r2, pairs, differ,
                                                   match_assign(pairs, s.threshold), s.threshold,
                                                   s.probable);
    const RelationalWeights& priors = match_prior_relational_weights();
    EXPECT_NE(w.weight[0][RELATION_SPOUSE][REL_AGREE], priors.weight[0][RELATION_SPOUSE][REL_AGREE]);
    EXPECT_EQ(w.weight[1][RELATION_FATHER][REL_AGREE], priors.weight[1][RELATION_FATHER][REL_AGREE]);
    for (int stratum = 0; stratum < 2; ++stratum) {
        for (int r = 0; r < RELATIONS; ++r) {
            const double* l = w.weight[stratum][r];
            EXPECT_EQ(l[REL_NONE], 0.0);
            EXPECT_GE(l[REL_AGREE], 0.0);
            EXPECT_LE(l[REL_ELSEWHERE], 0.0);
            EXPECT_LE(l[REL_NAMES_DIFFER], 0.0);
            EXPECT_LE(l[REL_UNLINKED], 0.0);
        }
        const double* child = w.weight[stratum][RELATION_CHILD];
        EXPECT_LE(child[REL_AGREE], child[REL_AGREE_2]);
        EXPECT_LE(child[REL_AGREE_2], child[REL_AGREE_3]);
    }
    EXPECT_GT(w.weight[0][RELATION_SPOUSE][REL_AGREE], 2.0);
    EXPECT_LT(w.weight[0][RELATION_SPOUSE][REL_ELSEWHERE], -2.0);
    // Siblings share their parents, a man's two wives their husband: matched
    // relatives say more of two persons whose given names agree than of two
    // whose given names conflict.
    for (int r = 0; r < RELATIONS; ++r)
        for (int l : {REL_AGREE, REL_AGREE_2, REL_AGREE_3})
            EXPECT_GE(w.weight[0][r][l], w.weight[1][r][l]) << r << " " << l;
}

// A Robert Atkinson known by his name and place, against a database holding
// one Robert Atkinson, or a father and son both of that name and nothing to
// tell them apart: then the name cannot say which, and the pair is not
// matched. When the son is matched by his own evidence he is no rival, and
// the father is matched again.
TEST(FamilyNamesakes, ANameGivenTwiceInOneFamilyDoesNotDecideAlone)
{
    const std::string robert = "1 NAME Robert /Atkinson/\n1 SEX M\n1 RESI\n2 PLAC Kendal\n";
    const std::string one = indi(1, robert);
    const std::string oneWithSon =
        indi(1, robert + "1 FAMS @F1@\n")
        + indi(2, robert + "1 BIRT\n2 DATE 12 MAR 1850\n2 PLAC Kendal\n1 FAMC @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n";
    const std::string twoWithSon = oneWithSon;
    const std::string twoWithDatelessSon =
        indi(1, robert + "1 FAMS @F1@\n") + indi(2, robert + "1 FAMC @F1@\n")
        + "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n";
    struct Case {
        const char* what;
        std::string one, two;
        bool matched;  ///< database 1's first Robert matched to database 2's first
    };
    const Case cases[] = {
        {"one Robert", one, indi(1, robert), true},
        {"father and son, nothing apart", one, twoWithDatelessSon, false},
        {"the son matched on his own", oneWithSon, twoWithSon, true},
    };
    MatchSettings s = match_default_settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database d1, d2;
        make_database(1, c.one, &d1);
        make_database(2, c.two, &d2);
        std::vector<MatchPair> pairs = match_databases(d1, d2, s);
        bool matched = false;
        for (const MatchPair& p : pairs)
            if (p.a == 0 && p.b == 0 && p.score >= s.threshold)
                matched = true;
        EXPECT_EQ(matched, c.matched);
        if (!c.matched) {
            // Probable: a person is to judge it.
            ASSERT_FALSE(pairs.empty());
            EXPECT_GE(pairs[0].score, s.probable);
            EXPECT_LT(pairs[0].score, s.threshold);
        }
    }
}
