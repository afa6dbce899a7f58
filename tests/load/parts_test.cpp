// load.exe's parts in-process: the xref table, the record scanner's view of
// the text, and the maps between the two runs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "maps.h"
#include "scanner.h"
#include "scratch.h"
#include "xref.h"

using namespace loader;
namespace fs = std::filesystem;

// Numbered xrefs go to arrays, the rest to the hash table; wherever a key
// went, it is found again, and two spellings of one number are two keys.
TEST(XrefTable, EveryKeyIsFoundWhereverItWent)
{
    XrefTable table;
    std::vector<std::pair<std::string, int32_t>> keys = {
        {"@I1@", 1},        {"@I01@", 2},      {"@I001@", 3},      {"@I70000@", 4},
        {"@I999999999@", 5}, {"@I12345678901@", 6}, {"@F1@", -7},  {"@P 1@", 8},
        {"@a-long-xref-of-more-than-sixteen-bytes@", 9}, {"@@", 10}, {"@I@", 11},
    };
    for (int i = 2; i < 3000; ++i)
        keys.push_back({"@I" + std::to_string(i) + "@", 100 + i});
    for (const auto& [key, id] : keys) {
        bool fresh = false;
        int32_t* slot = table.insert(key, &fresh);
        ASSERT_TRUE(fresh) << key;
        *slot = id;
    }
    for (const auto& [key, id] : keys) {
        EXPECT_EQ(table.find(key), id) << key;
        bool fresh = true;
        EXPECT_EQ(*table.insert(key, &fresh), id) << key;
        EXPECT_FALSE(fresh) << key;
    }
    for (const char* absent : {"@I0@", "@I3000@", "@I0001@", "@F2@", "@P1@", "@X@", ""})
        EXPECT_EQ(table.find(absent), 0) << absent;
}

// The scanner's decisions, each from the first line alone.
TEST(Scanner, RecordKindsAndFirstLines)
{
    EXPECT_EQ(record_kind("INDI"), RecordKind::person);
    EXPECT_EQ(record_kind("FAM"), RecordKind::family);
    EXPECT_EQ(record_kind("TRLR"), RecordKind::trailer);
    for (const char* other : {"FAMILY", "fam", "NOTE", "SOUR", "HEAD", "trlr", "INDI2", ""})
        EXPECT_EQ(record_kind(other), RecordKind::other) << other;

    struct Case {
        const char* line;
        const char* xref;
        const char* tag;
        bool blank;
    } cases[] = {
        {"@I1@ INDI", "@I1@", "INDI", false},
        {"INDI", "", "INDI", false},
        {"@I 1@ INDI", "@I 1@", "INDI", true},
        {"@F 1 2@ FAM extra", "@F 1 2@", "FAM", true},
        {"@I1@  INDI\tx", "@I1@", "INDI", false},
        {"@open INDI", "", "@open", false},
    };
    for (const Case& c : cases) {
        std::string text = std::string("0 ") + c.line + "\n1 NAME x\n";
        TextLine line;
        bool passed = true;
        ASSERT_TRUE(next_record_line(text, 0, &line, &passed)) << c.line;
        EXPECT_FALSE(passed);
        std::string scratch;
        std::string_view xref, tag;
        first_line_words(text, line, &scratch, &xref, &tag);
        EXPECT_EQ(xref, c.xref) << c.line;
        EXPECT_EQ(tag, c.tag) << c.line;
        GedNode node{};
        std::string own = c.line;
        node.text = own.c_str();
        EXPECT_EQ(first_words(&node, &xref, &tag), c.blank) << c.line;
        EXPECT_EQ(tag, c.tag) << c.line;
    }
}

// Where run 2 looks for what it stores: level-0 lines that are not plainly
// a person's, a "+" line never one, the lines in between passed over.
TEST(Scanner, RunTwoPassesOverThePersons)
{
    const std::string text =
        "0 HEAD\n0 @I1@ INDI\n1 NOTE x\n+0 @F9@ FAM\n0 @F1@ FAM\n1 HUSB @I1@\n00 @F2@ FAM\n"
        "0 @I2@ INDI\n0 INDI\n0 TRLR\n";
    bool passed = true;
    EXPECT_EQ(next_not_person(text, 0, &passed), 0u);
    EXPECT_FALSE(passed);
    EXPECT_EQ(next_not_person(text, text.find("0 @I1@"), &passed), text.find("0 @F1@"));
    EXPECT_TRUE(passed);
    EXPECT_EQ(next_not_person(text, text.find("1 HUSB"), &passed), text.find("00 @F2@"));
    EXPECT_TRUE(passed);  // the HUSB line
    EXPECT_EQ(next_not_person(text, text.find("00 @F2@"), &passed), text.find("00 @F2@"));
    EXPECT_FALSE(passed);
    EXPECT_EQ(next_not_person(text, text.find("0 @I2@"), &passed), text.find("0 TRLR"));
    EXPECT_EQ(next_not_person(text, text.size(), &passed), std::string_view::npos);
    EXPECT_EQ(count_newlines(text.data(), text.data() + text.size()), 10);
}

// The maps as run 1 writes them and run 2 reads them: the LOAD line back as
// it was, every FAM record in order, and refusals of maps of another load.
TEST(Maps, WhatRunOneWritesRunTwoReads)
{
    scratch::Workspace ws;
    fs::path home = fs::current_path();
    fs::current_path(ws.dir);
    PendingLoad pending;
    pending.baseIndi = 12;
    pending.basePersons = 1;
    pending.baseNextPerson = 2;
    pending.baseLoads = 1;
    pending.indiBytes = 300;
    pending.indiSum = 0xfedcba9876543210ull;
    pending.persons = 2;
    pending.nextPerson = 4;
    pending.nextFamily = 4;
    pending.input = {7, 8, 900, 0x0123456789abcdefull};
    IdList ids;
    ids.add("@P1@", 2);
    ids.add("@F1@", -1);
    ids.add("@F1@", -2);  // a repeated xref: a family of its own
    ids.add("", -3);      // and one without an xref
    ids.add("@P2@", 3);
    Failure failure;
    ASSERT_TRUE(write_map(DbKind::indi, 1, "t.ged", pending, ids, &failure)) << failure.message;
    ASSERT_TRUE(write_map(DbKind::fam, 1, "t.ged", pending, ids, &failure)) << failure.message;
    EXPECT_EQ(scratch::read_file("data/foreign2").substr(0, 26), "TIVMOR MAP 1 FAM t.ged\nLOA");
    EXPECT_FALSE(fs::exists("data/foreign1.new"));

    const Mode& mode = *find_mode("loadfam");
    XrefTable table;
    std::vector<FamilySlot> families;
    PendingLoad back, backFam;
    OtherIds others;
    ASSERT_TRUE(read_map(DbKind::indi, mode, "t.ged", &back, &table, &others, nullptr, &failure))
        << failure.message;
    ASSERT_TRUE(read_map(DbKind::fam, mode, "t.ged", &backFam, &table, &others, &families, &failure))
        << failure.message;
    EXPECT_TRUE(back == pending);
    EXPECT_TRUE(backFam == pending);
    EXPECT_EQ(table.find("@P1@"), 2);
    EXPECT_EQ(table.find("@P2@"), 3);
    EXPECT_EQ(table.find("@F1@"), -1);  // pointers name the first
    ASSERT_EQ(families.size(), 3u);
    EXPECT_EQ(families[0].xref, "@F1@");
    EXPECT_EQ(families[1].xref, "@F1@");
    EXPECT_EQ(families[1].id, 2);
    EXPECT_EQ(families[2].xref, "");
    EXPECT_EQ(families[2].id, 3);
    DbInfo info;
    db_empty_info(1, &info);
    info.indiLength = 12;
    info.persons = 1;
    info.nextPerson = 2;
    info.sources.resize(1);
    EXPECT_TRUE(pending.based_on(info));
    info.famLength = 5;
    EXPECT_FALSE(pending.based_on(info));

    // Another file's maps, or ones cut short, are refused.
    XrefTable other;
    EXPECT_FALSE(read_map(DbKind::indi, mode, "u.ged", &back, &other, &others, nullptr, &failure));
    EXPECT_EQ(failure.message, "data/foreign1: not the maps of a loaddata run of u.ged into database 1");
    std::string map = scratch::read_file("data/foreign1");
    scratch::write_file("data/foreign1", map.substr(0, map.size() - 6));
    EXPECT_FALSE(read_map(DbKind::indi, mode, "t.ged", &back, &other, &others, nullptr, &failure));
    EXPECT_EQ(failure.message, "data/foreign1: damaged");
    fs::current_path(home);
}
