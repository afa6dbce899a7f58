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
