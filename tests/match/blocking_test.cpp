// Blocking: which pairs of persons meet as candidates, however the names
// are spelt, however large a block of namesakes, and whatever the threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <thread>

#include "fixture.h"
#include "matching_helpers.h"
#include "workers.h"

// One person of each database (their records' lines), and whether they
// meet as candidates.
struct MeetCase {
    const char* what;
    const char* a;
    const char* b;
    bool candidates;
};

// The candidates that blocking finds in a database of the one person a
// (its record's lines) for the one person b of database 2.
static std::vector<int32_t> candidates_of_one(const char* a, const char* b)
{
    Database d1, d2;
    make_database(1, indi(1, a), &d1);
    make_database(2, indi(1, b), &d2);
    BlockIndex index = match_block_index(d1);
    std::vector<uint64_t> probe;
    std::vector<int32_t> found;
    match_block_candidates(index, d2, 0, &probe, &found);
    return found;
}

TEST(Blocking, CandidatesMeetDespiteSpellingAndMissingDates)
{
    const MeetCase cases[] = {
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
        // A later given name meets the first, or a later one, of the other
        // side; an initial does not.
        {"first given name left out", "1 NAME Peter Ernest /Tyson/\n", "1 NAME Ernest /Tyson/\n", true},
        {"first given name added", "1 NAME Ernest /Tyson/\n1 BIRT\n2 DATE 1848\n",
         "1 NAME Peter Ernest /Tyson/\n", true},
        {"other first given names, one second", "1 NAME Walter Nicholas /Wright/\n",
         "1 NAME Daniel Nicholas /Wright/\n", true},
        {"a later initial only", "1 NAME Peter E. /Tyson/\n", "1 NAME Ernest /Tyson/\n", false},
        // The day and month of birth with the given name, in one century:
        // the year's digits transposed where the surname was changed too.
        {"another surname, the year's digits transposed",
         "1 NAME Robert /Thompson/\n1 BIRT\n2 DATE 11 JUL 1880\n",
         "1 NAME Robert /Baker/\n1 BIRT\n2 DATE 11 JUL 1808\n", true},
        {"another surname, the same day a century before",
         "1 NAME Robert /Thompson/\n1 BIRT\n2 DATE 11 JUL 1880\n",
         "1 NAME Robert /Baker/\n1 BIRT\n2 DATE 11 JUL 1780\n", false},
        // Other names and no dates, one stable identifier: a FamilySearch id
        // beside a _UID on either side meets the same id alone.
        {"one FamilySearch id beside a _UID",
         "1 NAME Anne /Miller/\n1 _UID 8F1A2B3C4D5E6F708192A3B4C5D6E7F8\n1 _FSID KWCB-QZ2\n",
         "1 NAME Rose /Baker/\n1 _FSFTID KWCB-QZ2\n", true},
        {"one FamilySearch id, a _UID beside it on the other side",
         "1 NAME Anne /Miller/\n1 _FSID KWCB-QZ2\n",
         "1 NAME Rose /Baker/\n1 _FSID KWCB-QZ2\n1 _UID 8F1A2B3C4D5E6F708192A3B4C5D6E7F8\n", true},
        {"other FamilySearch ids",
         "1 NAME Anne /Miller/\n1 _UID 8F1A2B3C4D5E6F708192A3B4C5D6E7F8\n1 _FSID KWCB-QZ2\n",
         "1 NAME Rose /Baker/\n1 _FSFTID LZ7T-9Q1\n", false},
    };
    for (const MeetCase& c : cases)
        EXPECT_EQ(candidates_of_one(c.a, c.b).size(), c.candidates ? 1u : 0u) << c.what;
}

// A surname on one side only, where one side has no birth year: the given
// name alone brings the two together. A person of database 1 without a
// surname meets a person of that given name with a surname only where the
// latter has no year (the keys by the year meet the rest); one of database
// 2 without a surname reads the given name whatever the dates.
TEST(Blocking, ASurnameOnOneSideOnlyMeetsWithoutADate)
{
    const char* anna = "1 NAME Anna\n1 SEX F\n";
    const char* anna1850 = "1 NAME Anna\n1 SEX F\n1 BIRT\n2 DATE 1850\n";
    const char* janssen = "1 NAME Anna /Janssen/\n1 SEX F\n";
    const char* janssen1864 = "1 NAME Anna /Janssen/\n1 SEX F\n1 BIRT\n2 DATE 1864\n";
    const MeetCase cases[] = {
        {"no surname nor date, the other with both", anna, janssen1864, false},
        {"with both, the other without surname nor date", janssen1864, anna, true},
        {"no surname, the other without a date", anna1850, janssen, true},
        {"no date, the other without a surname", janssen, anna1850, true},
        {"no surname on either side, a date on one", anna, anna1850, true},
        {"no surname on either side, a date on the other", anna1850, anna, true},
        {"no surname nor date, another given name", "1 NAME Marta\n1 SEX F\n", janssen1864, false},
        {"no date, another given name without a surname", janssen, "1 NAME Marta\n1 SEX F\n", false},
        {"no surname, both dated years apart", anna1850, janssen1864, false},
        {"no surname in database 2, both dated years apart", janssen1864, anna1850, true},
    };
    for (const MeetCase& c : cases)
        EXPECT_EQ(candidates_of_one(c.a, c.b), c.candidates ? std::vector<int32_t>{0} : std::vector<int32_t>{})
            << c.what;
}

// A person whose own names were replaced or misspelt past their codes is
// met by the names of the family: a spouse's given name and surname, or
// both parents' given names with the person's given initial; a person
// without a surname by the father's.
TEST(Blocking, CandidatesMeetByTheNamesOfTheirFamily)
{
    struct Side {
        const char* self;     ///< lines of the person looked for, @I1@
        const char* husband;  ///< name of @I2@: her husband, or the father
        const char* mother;   ///< name of @I3@ (empty: no NAME), or null: no mother
    };
    struct Case {
        const char* what;
        bool child;  ///< @I1@ the child of @I2@ and @I3@, else the wife of @I2@
        Side a, b;
        bool candidates;
    };
    const Case cases[] = {
        {"a wife without a surname, her husband's names the same", false,
         {"1 NAME Kari\n1 SEX F\n", "Ivar /Kristensen/", nullptr},
         {"1 NAME Birgit /Larsson/\n1 SEX F\n", "Ivar /Kristensen/", nullptr}, true},
        {"her husband's given name misspelt, one Soundex", false,
         {"1 NAME Kari\n1 SEX F\n", "Ivar /Kristensen/", nullptr},
         {"1 NAME Birgit /Larsson/\n1 SEX F\n", "Iver /Kristensen/", nullptr}, true},
        {"her husband's surname past its codes", false,
         {"1 NAME Kari\n1 SEX F\n", "Ivar /Kristensen/", nullptr},
         {"1 NAME Birgit /Larsson/\n1 SEX F\n", "Ivar /Christensen/", nullptr}, false},
        {"a child's surname replaced, the parents' given names and the initial the same", true,
         {"1 NAME Hans /Olsen/\n", "Peder /Olsen/", "Marit /Berg/"},
         {"1 NAME Henrik /Dahl/\n", "Peder /Dahl/", "Marit /Dahl/"}, true},
        {"another initial", true, {"1 NAME Hans /Olsen/\n", "Peder /Olsen/", "Marit /Berg/"},
         {"1 NAME Ole /Dahl/\n", "Peder /Dahl/", "Marit /Dahl/"}, false},
        {"the mother's name unknown on one side", true,
         {"1 NAME Hans /Olsen/\n", "Peder /Olsen/", "Marit /Berg/"},
         {"1 NAME Henrik /Dahl/\n", "Peder /Dahl/", ""}, false},
        // Without a surname of its own, a person takes the father's (the
        // given name spelt another way: the same one alone would meet).
        {"a child without a surname, the father's surname the same", true,
         {"1 NAME Benjamin\n", "Mathew /Fihser/", "Angela /Rossi/"},
         {"1 NAME Benjamyn /Fisher/\n", "Mattjew /Fisher/", "Angela /Fisher/"}, true},
        {"a child without a surname, another father's surname", true,
         {"1 NAME Benjamin\n", "Mathew /Rossi/", "Angela /Rossi/"},
         {"1 NAME Benjamyn /Fisher/\n", "Mattjew /Fisher/", "Angela /Fisher/"}, false},
    };
    auto tree = [](const Side& s, bool child) {
        std::string family = "0 @F1@ FAM\n1 HUSB @I2@\n";
        std::string text = indi(1, std::string(s.self) + (child ? "1 FAMC @F1@\n" : "1 FAMS @F1@\n"))
                           + indi(2, "1 NAME " + std::string(s.husband) + "\n1 SEX M\n1 FAMS @F1@\n");
        if (s.mother) {
            text += indi(3, (*s.mother ? "1 NAME " + std::string(s.mother) + "\n" : std::string())
                                + "1 SEX F\n1 FAMS @F1@\n");
            family += "1 WIFE @I3@\n";
        }
        return text + family + (child ? "1 CHIL @I1@\n" : "1 WIFE @I1@\n");
    };
    auto index_of = [](const Database& d, int id) {
        for (size_t i = 0; i < d.persons.size(); ++i)
            if (d.persons[i].id == id)
                return static_cast<int32_t>(i);
        return int32_t{-1};
    };
    for (const Case& c : cases) {
        Database d1, d2;
        make_database(1, tree(c.a, c.child), &d1);
        make_database(2, tree(c.b, c.child), &d2);
        ASSERT_GE(index_of(d2, 1), 0) << c.what;
        BlockIndex index = match_block_index(d1);
        std::vector<uint64_t> probe;
        std::vector<int32_t> found;
        match_block_candidates(index, d2, index_of(d2, 1), &probe, &found);
        EXPECT_EQ(found, c.candidates ? std::vector<int32_t>{index_of(d1, 1)} : std::vector<int32_t>{})
            << c.what;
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

// An entry of the index holds its person in the bits of the key that its
// bucket gives: persons far into a database whose few keys need only a few
// buckets (the persons before them have no name and no date) are still
// found as themselves, the namesakes each once and the one with another
// name not at all.
TEST(Blocking, PersonsFarIntoTheDatabaseAreFoundAsThemselves)
{
    for (int before : {0, 700, 5000}) {
        std::string tree;
        for (int i = 1; i <= before; ++i)
            tree += indi(i, "1 SEX M\n");
        for (int i = 1; i <= 3; ++i)
            tree += indi(before + i, "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n");
        tree += indi(before + 4, "1 NAME Rose /Baker/\n1 BIRT\n2 DATE 1907\n");
        Database d1, d2;
        make_database(1, tree, &d1);
        make_database(2, indi(1, "1 NAME Anne /Miller/\n1 BIRT\n2 DATE 1842\n"), &d2);
        BlockIndex index = match_block_index(d1);
        std::vector<uint64_t> probe;
        std::vector<int32_t> found;
        match_block_candidates(index, d2, 0, &probe, &found);
        EXPECT_EQ(found, (std::vector<int32_t>{before, before + 1, before + 2})) << before;
        BlockScratch scratch;
        match_block_candidates(index, d2, 0, &scratch, &found);
        EXPECT_EQ(found, (std::vector<int32_t>{before, before + 1, before + 2})) << before;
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
// one person to the next, and makes the next person's keys ahead: the
// candidates of every person are those of a lookup that keeps nothing,
// whatever persons came before, taken in file order or scattered. Few names, so that lookups repeat and blocks split at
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
        auto at = [&](int32_t k) { return static_cast<int32_t>(static_cast<int64_t>(k) * step % n); };
        for (int32_t k = 0; k < n; ++k) {
            int32_t b = at(k);
            match_block_candidates(index, d2, b, &scratch, &found);
            differ += found != fresh[static_cast<size_t>(b)];
            total += found.size();
            // The keys of the next person made ahead; every third time those
            // of the one after it, which the next lookup must not take.
            int32_t ahead = k + 1 + (k % 3 == 0);
            if (ahead < n) {
                match_block_ahead(index, d2, at(ahead), &scratch);
                match_block_ahead_more(index, scratch);
            }
        }
        EXPECT_EQ(differ, 0u) << step;
        EXPECT_GT(total, static_cast<size_t>(n)) << step;
    }
}
