// Reading both databases the way match does (ranges of each file read and
// normalised on the workers at once, joined in file order) against the plain
// way: every record read and added one after the other. Both must give the
// same persons, families and links, field by field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "fixture.h"
#include "gen.h"

namespace {

std::string event_text(const MatchEvent& e)
{
    char date[64];
    const MatchDate& d = e.date();
    std::snprintf(date, sizeof date, "%d..%d/%d/%d/%d", d.yearLo, d.yearHi, d.month, d.day,
                  static_cast<int>(d.kind));
    return std::string(date) + "|" + std::string(e.dateText()) + "|" + std::string(e.place()) + "|"
           + std::string(e.placeKey());
}

// Every field of a person, as one line.
std::string person_text(const Person& p)
{
    std::string s = std::to_string(p.id) + "|" + std::to_string(p.source) + "|" + p.sex + "|"
                    + std::string(p.xref) + "|" + std::string(p.name) + "|" + std::string(p.given)
                    + "|" + std::string(p.givenKey) + "|" + std::string(p.surname) + "|"
                    + std::string(p.soundex) + "|" + std::to_string(p.dmCodes[0]) + ","
                    + std::to_string(p.dmCodes[1]);
    for (const MatchEvent* e : {&p.birth, &p.christening, &p.death, &p.burial})
        s += "|" + event_text(*e);
    return s + "|" + std::to_string(p.parentFamily) + "|" + std::to_string(p.spouseBegin) + "+"
           + std::to_string(p.spouseCount);
}

// Every person, family and link of a database, a line each.
std::vector<std::string> database_lines(const Database& db)
{
    std::vector<std::string> lines;
    for (const Person& p : db.persons)
        lines.push_back("person " + person_text(p));
    for (const Family& f : db.families) {
        std::string s = "family " + std::to_string(f.id) + " " + std::to_string(f.husband) + " "
                        + std::to_string(f.wife) + " children";
        for (uint32_t k = 0; k < f.childCount; ++k)
            s += " " + std::to_string(db.children[f.childBegin + k]);
        lines.push_back(s);
    }
    std::string spouses = "spouse families";
    for (int32_t f : db.spouseFamilies)
        spouses += " " + std::to_string(f);
    lines.push_back(spouses);
    return lines;
}

// Database number of the current directory read record by record.
void read_plainly(int number, Database* db)
{
    std::string error;
    db->number = number;
    ASSERT_EQ(db_read_info(number, &db->info, &error), DbState::ok) << error;
    ASSERT_TRUE(db_for_each_record(
        db->info, DbKind::indi, [db](GedNode* r) { match_add_person(db, r); return true; }, &error))
        << error;
    std::vector<int32_t> byId;
    ASSERT_TRUE(db_for_each_record(
        db->info, DbKind::fam, [&](GedNode* r) { match_add_family(db, r, &byId); return true; },
        &error))
        << error;
    match_link_families(db);
}

// Runs in dir and goes back to where it was.
struct InDirectory {
    std::filesystem::path home = std::filesystem::current_path();
    explicit InDirectory(const std::string& dir) { std::filesystem::current_path(dir); }
    ~InDirectory() { std::filesystem::current_path(home); }
};

}  // namespace

TEST(MatchLoading, RangesReadAtOnceGiveWhatReadingRecordByRecordGives)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.path + "/data");
    {
        gen::Population pop = gen::build_population(gen::pair_population_size(12000), 17);
        FILE* a = std::fopen((dir.path + "/A.ged").c_str(), "wb");
        FILE* b = std::fopen((dir.path + "/B.ged").c_str(), "wb");
        FILE* t = std::fopen((dir.path + "/T.csv").c_str(), "wb");
        ASSERT_TRUE(a && b && t);
        ASSERT_EQ(gen::write_pair(pop, 17, 0.3, {a, b, t}), 0);
        std::fclose(a);
        std::fclose(b);
        std::fclose(t);
    }
    load_into(dir.path, "A.ged", 1);
    load_into(dir.path, "B.ged", 2);
    InDirectory in(dir.path);
    // Each file is large enough to be read in many ranges.
    for (const char* file : {"data/indi", "data/fam", "data/2indi", "data/2fam"})
        EXPECT_GT(std::filesystem::file_size(file), 512u * 1024) << file;

    Database d1, d2;
    LoadResult results[2];
    std::string errors[2];
    match_load_databases(&d1, &d2, results, errors);
    ASSERT_EQ(results[0], LoadResult::ok) << errors[0];
    ASSERT_EQ(results[1], LoadResult::ok) << errors[1];
    for (const Database* db : {&d1, &d2}) {
        SCOPED_TRACE(db->number);
        Database plain;
        read_plainly(db->number, &plain);
        EXPECT_EQ(db->persons.size(), static_cast<size_t>(db->info.persons));
        EXPECT_EQ(db->families.size(), static_cast<size_t>(db->info.families));
        std::vector<std::string> got = database_lines(*db), want = database_lines(plain);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "line " << i;
    }
}

// A NAME is normalised by its two sides, each once per distinct text, and
// the sides of one NAME meet those of others in the caches: the given side
// of "Isabel of Aragon //" (a designation, no surname) beside the surname of
// "/Aragon/", a placeholder, a NAME without slashes or without the closing
// one, text after the surname. Every person must read as its NAME read whole
// says, whichever persons came before it.
TEST(MatchLoading, NamesReadBySidesGiveWhatTheWholeNameGives)
{
    const char* names[] = {
        "John Henry /Smith/",           "John Henry /Smyth (Smith)/",  "John /Smith/ Jr",
        "John Henry /Smith/ Jr",        "Isabel of Aragon //",         "Isabel of Aragon /Smith/",
        "Isabel /Aragon/",              "Isabel (Isabella) of ARAGON //", "Richard, Duke of York //",
        "Richard /York/",               "NN /Smith/",                  "John /NN/",
        "John of Kent /NN/",            "Mary_Ann /Lee/",              "Mary Ann /Lee_Smith/",
        "Louis I 'the Pious', King of the Franks //", "Louis /Franks/", "Kate /van der Berg/",
        "Kate",                         "Kate /Berg",                  "Kate /van der Berg",
        "/Smith/",                      "Henry III /Plantagenet/",     "Henry /Plantagenet/ III",
        "William, Earl of Pembroke //", "William /Pembroke/",          "Seamus /O'Brien/",
        "Jürgen /Müller/",              "Jurgen /Muller/",             "Ivan /Иванов/",
        "Richard //",                   "Richard // of Kent",          "Richard /Smith/ of Kent",
    };
    std::string gedcom;
    int id = 0;
    // Each NAME twice, apart, so that the second one is read from the caches.
    for (int round = 0; round < 2; ++round)
        for (const char* name : names)
            gedcom += "0 @I" + std::to_string(++id) + "@ INDI\n1 NAME " + name + "\n";
    Database db;
    make_database(1, gedcom, &db);
    ASSERT_EQ(db.persons.size(), 2 * std::size(names));
    for (size_t i = 0; i < db.persons.size(); ++i) {
        const char* name = names[i % std::size(names)];
        SCOPED_TRACE(name);
        const Person& p = db.persons[i];
        NameParts parts = match_split_name(name);
        std::string core = match_surname_core(parts.surname);
        std::vector<uint32_t> dm = match_daitch_mokotoff(core);
        std::string alternates, surnames;
        for (const std::string& a : parts.alternates)
            alternates += (alternates.empty() ? "" : "|") + a;
        for (const std::string& a : parts.surnameAlternates)
            surnames += (surnames.empty() ? "" : "|") + a;
        std::string first = parts.given.substr(0, parts.given.find(' '));
        auto fields = [](const Person& q) {
            return std::string(q.given) + "|" + std::string(q.givenKey) + "|" + std::string(q.surname)
                   + "|" + std::string(q.soundex) + "|" + std::to_string(q.dmCodes[0]) + ","
                   + std::to_string(q.dmCodes[1]) + "|" + (q.territorial ? "T" : "-") + "|"
                   + std::string(q.alternates()) + "|" + std::string(q.otherSurnames());
        };
        std::string want = parts.given + "|" + std::string(match_given_canonical(first)) + "|"
                           + parts.surname + "|" + match_soundex(core) + "|"
                           + std::to_string(dm.size() > 0 ? dm[0] : 0) + ","
                           + std::to_string(dm.size() > 1 ? dm[1] : 0) + "|"
                           + (parts.territorialSurname ? "T" : "-") + "|" + alternates + "|" + surnames;
        EXPECT_EQ(fields(p), want);
    }
}

// A name in Hebrew script keeps the consonants of each side, and the
// surname's phonetic codes are those of its consonants, wherever the side
// was first read.
TEST(MatchLoading, SkeletonsOfEachSideWhateverCameBefore)
{
    Database alone, mixed;
    make_database(1, "0 @I1@ INDI\n1 NAME יצחק /כהן/\n", &alone);
    make_database(1,
                  "0 @I1@ INDI\n1 NAME David /כהן/\n"
                  "0 @I2@ INDI\n1 NAME יצחק /Cohen/\n"
                  "0 @I3@ INDI\n1 NAME יצחק /כהן/\n",
                  &mixed);
    auto forms = [](const Person& p) {
        return std::string(p.given) + "|" + std::string(p.surname) + "|" + std::to_string(p.dmCodes[0])
               + "," + std::to_string(p.dmCodes[1]) + "|" + std::string(p.givenSkeleton()) + "|"
               + std::string(p.surnameSkeleton());
    };
    ASSERT_EQ(alone.persons.size(), 1u);
    ASSERT_EQ(mixed.persons.size(), 3u);
    EXPECT_FALSE(alone.persons[0].givenSkeleton().empty());
    EXPECT_FALSE(alone.persons[0].surnameSkeleton().empty());
    EXPECT_EQ(alone.persons[0].dmCodes[0], match_daitch_mokotoff("kahan")[0]);
    EXPECT_EQ(forms(mixed.persons[2]), forms(alone.persons[0]));
    EXPECT_EQ(mixed.persons[0].surnameSkeleton(), alone.persons[0].surnameSkeleton());
    EXPECT_EQ(mixed.persons[0].dmCodes[0], alone.persons[0].dmCodes[0]);
    EXPECT_EQ(mixed.persons[1].givenSkeleton(), alone.persons[0].givenSkeleton());
    EXPECT_TRUE(mixed.persons[1].surnameSkeleton().empty());
}
