// Loading the 48 definitions from trans.dat and trans2.dat: which record each
// one comes from, the links it is left with, the pools and file order, and
// every stop of the loader with its exact output and status.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRANS_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TRANS_TEST_ASAN 1
#endif
#ifdef TRANS_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "harness.h"
#include "trans/trans.h"

namespace {

struct Name {
    const char* tag;
    GedNode** variable;
};

const Name names[] = {
    {"CHIL_PATH", &chilPath},
    {"MODIFY_INDI_TRANS", &modifyIndiTrans},
    {"HUSB_PATH", &husbPath},
    {"INDI_RET_TRANS", &indiRetTrans},
    {"WIFE_PATH", &wifePath},
    {"DELETE_FAM_TRANS", &deleteFamTrans},
    {"SEX_PATH", &sexPath},
    {"DELETE_INDI_TRANS", &deleteIndiTrans},
    {"$RFN_PATH", &rfnPath},
    {"$STATUS_PATH", &statusPath},
    {"$DATA_FAM_PATH", &dataFamPath},
    {"EVEN_PATH", &evenPath},
    {"$DATA_PATH", &dataPath},
    {"DATE_PATH", &datePath},
    {"FAMS_PATH", &famsPath},
    {"MARR_PATH", &marrPath},
    {"FAMC_PATH", &famcPath},
    {"NAME_PATH", &namePath},
    {"FORM_PATH", &formPath},
    {"BROWSE_indi_1", &browseIndi1},
    {"FAM_RET_TRANS", &famRetTrans},
    {"BROWSE_indi_2", &browseIndi2},
    {"BROWSE_indi_3", &browseIndi3},
    {"MODIFY_FAM_TRANS", &modifyFamTrans},
    {"BROWSE_fam_1", &browseFam1},
    {"BROWSE_TEMPLE", &browseTemple},
    {"BROWSE_fam_2", &browseFam2},
    {"SUBM_RET_TRANS", &submRetTrans},
    {"BROWSE_fam_3", &browseFam3},
    {"SUBN_RET_TRANS", &subnRetTrans},
    {"OBTAIN_SUBM_INDI_1", &obtainSubmIndi1},
    {"OBTAIN_SUBM_INDI_2", &obtainSubmIndi2},
    {"FAM_FORM_PATH", &famFormPath},
    {"SUBN_PATH", &subnPath},
    {"SUBM_PATH", &submPath},
    {"BROWSE_PATH", &browsePath},
    {"NEW_FAM_RECORD", &newFamRecord},
    {"$KEY_PATH", &keyPath},
    {"DATA_$POSTINGS_PATH", &dataPostingsPath},
    {"OBTAIN_SUBM_FAM_1", &obtainSubmFam1},
    {"OBTAIN_SUBM_FAM_2", &obtainSubmFam2},
    {"INDI2_RET_EXPANDED", &indi2RetExpanded},
    {"BAPL_PATH", &baplPath},
    {"ENDL_PATH", &endlPath},
    {"BROWSE_TEMPLE_2", &browseTemple2},
    {"FAM_SUBN_TEMP", &famSubnTemp},
    {"TEMP_PATH", &tempPath},
    {"RLS_TRANS", &rlsTrans},
};
constexpr int NAME_COUNT = 48;
static_assert(sizeof names / sizeof names[0] == NAME_COUNT);

// "D<number> <source>": the generic definition of names[index].
std::string generic(int index, const std::string& source) {
    std::string text = "D";
    text.append(std::to_string(index + 1)).append(" ").append(source);
    return text;
}

// "0 TAG" and "1 D<number> <source>" for the names [from, to); every such
// record fits in 45 bytes.
std::string records(int from, int to, const std::string& source, const std::string& lineEnd = "\n") {
    std::string text;
    for (int i = from; i < to; ++i)
        text.append("0 ").append(names[i].tag).append(lineEnd).append("1 ").append(generic(i, source)).append(lineEnd);
    return text;
}

// A record of 108 bytes: more than trans2.dat's records may hold, well
// within trans.dat's.
const std::string longChilPath =
    "0 CHIL_PATH\n"
    "1 FAM\n"
    "2 CHIL @I1@\n"
    "3 NOTE a record longer than forty-five bytes\n"
    "1 ALSO second child stays behind\n";
const std::string longChilPathDefinition =
    "FAM\n"
    "  CHIL @I1@\n"
    "    NOTE a record longer than forty-five bytes\n";

// The definition of each name as render() shows it: "D<number> <source>"
// unless overridden.
std::string expected_report(const std::vector<std::string>& sources, const std::map<int, std::string>& overrides) {
    std::string report;
    for (int i = 0; i < NAME_COUNT; ++i) {
        auto found = overrides.find(i);
        report.append(names[i].tag).append("\n");
        if (found != overrides.end())
            report.append(found->second);
        else
            report.append(generic(i, sources[static_cast<std::size_t>(i)])).append("\n");
    }
    return report;
}

std::vector<std::string> sources_split_at(int firstOfTrans2) {
    std::vector<std::string> sources;
    for (int i = 0; i < NAME_COUNT; ++i) sources.push_back(i < firstOfTrans2 ? "trans" : "trans2");
    return sources;
}

// Loads in the child, then prints every definition with render(); tells
// of a definition set before loading, and under ASan checks that
// tempGedAskPool's memory was given back and the transaction pool's was not.
void load_and_report() {
    for (const Name& name : names)
        if (*name.variable) std::printf("%s set before loading\n", name.tag);
    load_transactions();
    for (const Name& name : names) std::printf("%s\n%s", name.tag, render(*name.variable).c_str());
#ifdef TRANS_TEST_ASAN
    if (createdPools.size() == 2) {
        if (!__asan_address_is_poisoned(createdPools[1])) std::printf("tempGedAskPool still allocated\n");
        if (__asan_address_is_poisoned(createdPools[0])) std::printf("transaction pool given back\n");
    }
#endif
}

const std::string loadEvents =
    "fopen trans.dat rb\n"
    "pool_create 7000\n"
    "fclose trans.dat\n"
    "fopen trans2.dat rb\n"
    "pool_create 660\n"
    "fclose trans2.dat\n";

struct LoadCase {
    const char* what;
    std::string trans;
    std::string trans2;
    std::string report;
};

// Each definition is the first child of the first record with its name,
// trans.dat's records before trans2.dat's, with no parent and no sibling;
// its nodes outlive tempGedAskPool (under ASan a read of freed memory would
// stop the child). trans.dat is closed before trans2.dat is opened.
TEST(LoadingDefinitions, EachComesFromTheFirstRecordWithItsName) {
    const LoadCase cases[] = {
        {"split across both files, with duplicates and near-miss names",
         "0 RFN_PATH\n1 decoy without dollar\n0 BROWSE_INDI_1\n1 decoy in upper case\n" + longChilPath +
             records(1, 24, "trans") + "0 SUBN_RET_TRANS\n1 D30 trans\n0 HUSB_PATH\n1 D3 again\n",
         records(24, NAME_COUNT, "trans2") + "0 MODIFY_INDI_TRANS\n1 D2 trans2\n0 OBTAIN_SUBM_FAM_1\n1 D40 again\n",
         expected_report(sources_split_at(24), {{0, longChilPathDefinition}, {29, "D30 trans\n"}})},
        {"trans.dat empty: all from trans2.dat", "", records(0, NAME_COUNT, "trans2"),
         expected_report(sources_split_at(0), {})},
        {"trans2.dat empty, trans.dat with CR LF line ends", records(0, NAME_COUNT, "trans", "\r\n"), "",
         expected_report(sources_split_at(NAME_COUNT), {})},
        {"several children: only the first is taken",
         "0 CHIL_PATH\n1 FIRST\n2 UNDER first\n1 SECOND\n1 THIRD\n" + records(1, NAME_COUNT, "trans"), "",
         expected_report(sources_split_at(NAME_COUNT), {{0, "FIRST\n  UNDER first\n"}})},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ChildRun run = run_in_child({{"trans.dat", c.trans}, {"trans2.dat", c.trans2}}, load_and_report);
        EXPECT_EQ(run.out, c.report);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.events, loadEvents);
    }
}

struct StopCase {
    const char* what;
    std::vector<Fixture> files;
    int failPoolCreateAt;
    std::string out;
    int status;
    std::string events;
};

const std::string nullStop = "\a\a\nError. NULL in function: load_transactions\n\n";
const std::string readStop = "\a\aCannot read node from file.\n\n";
const std::string eventsUpToTrans2 = "fopen trans.dat rb\npool_create 7000\nfclose trans.dat\nfopen trans2.dat rb\n";

// Every failure stops the program with its message and status; a missing
// trans.dat stops it before any pool is made.
TEST(LoadingDefinitions, StopsWithTheStatusOfTheStepThatFailed) {
    const std::string trans = records(0, 24, "trans");
    const std::string trans2 = records(24, NAME_COUNT, "trans2");
    const StopCase cases[] = {
        {"no trans.dat", {{"trans2.dat", trans2}}, 0, "\a\aCouldn't open trans.dat for reading.\n\n", 52,
         "fopen trans.dat rb failed\n"},
        {"no trans2.dat", {{"trans.dat", trans}}, 0, "\a\aCouldn't open trans2.dat for reading.\n\n", 54,
         "fopen trans.dat rb\npool_create 7000\nfclose trans.dat\nfopen trans2.dat rb failed\n"},
        {"no transaction pool", {{"trans.dat", trans}, {"trans2.dat", trans2}}, 1,
         "\a\aCould not create a transaction pool.\n\n", 53, "fopen trans.dat rb\npool_create 7000 failed\n"},
        {"no tempGedAskPool", {{"trans.dat", trans}, {"trans2.dat", trans2}}, 2,
         "\a\aCould not create tempGedAskPool pool.\n\n", 55, eventsUpToTrans2 + "pool_create 660 failed\n"},
        {"a record without children",
         {{"trans.dat", records(0, 4, "trans") + "0 WIFE_PATH\n" + records(5, 24, "trans")}, {"trans2.dat", trans2}},
         0, nullStop, 50, eventsUpToTrans2 + "pool_create 660\n"},
        {"a name in neither file", {{"trans.dat", trans}, {"trans2.dat", records(24, NAME_COUNT - 1, "trans2")}},
         0, nullStop, 50, eventsUpToTrans2 + "pool_create 660\n"},
        {"both files empty", {{"trans.dat", ""}, {"trans2.dat", ""}}, 0, nullStop, 50,
         eventsUpToTrans2 + "pool_create 660\n"},
        {"a record of trans2.dat over 45 bytes",
         {{"trans.dat", records(1, 24, "trans")}, {"trans2.dat", longChilPath + trans2}}, 0, readStop, 4,
         eventsUpToTrans2},
        {"a record of trans.dat over 170 bytes",
         {{"trans.dat", longChilPath + "1 NOTE " + std::string(70, 'x') + "\n" + records(1, 24, "trans")},
          {"trans2.dat", trans2}},
         0, readStop, 4, "fopen trans.dat rb\npool_create 7000\n"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        ChildRun run = run_in_child(c.files, load_transactions, c.failPoolCreateAt);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.events, c.events);
    }
}

// The pool that was current before the load is no longer current and is not
// destroyed (destroying it would zero its texts); no pool is current after
// the load, so the caller's next allocation gets a fresh pool.
TEST(LoadingDefinitions, LeavesNoPoolCurrentAndTheCallersPoolAlone) {
    ChildRun run = run_in_child(
        {{"trans.dat", records(0, 24, "trans")}, {"trans2.dat", records(24, NAME_COUNT, "trans2")}}, [] {
            Pool* callers = pool_create(1000, sizeof(GedNode));
            set_current_pool(callers);
            GedNode* kept = ged_new_node_copy("KEPT text", nullptr, nullptr);
            load_transactions();
            std::printf("%s|%s|%s", currentPool ? "a pool is current" : "no pool current", render(kept).c_str(),
                        render(chilPath).c_str());
        });
    EXPECT_EQ(run.out, "no pool current|KEPT text\n|D1 trans\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.events, "pool_create 1000\n" + loadEvents);
}

}  // namespace
