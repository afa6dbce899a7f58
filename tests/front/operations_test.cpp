// Each option end to end: its status lines, the command lines it runs (seen in
// what data/ keeps), every load.exe run in order with its arguments, the
// closing message, and the stops of a failed run or command line.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workspace.h"

namespace {

const std::string reading = status_line("Reading in Individuals...");
const std::string families = status_line("Loading Families...");
const std::string base1 = status_line("Loading in data base 1.  Please wait...");
const std::string base2 = status_line("Loading in data base 2.  Please wait...");

std::string added(const std::string& file, int base)
{
    return status_line("\a\nAdded " + file + " to data base " + std::to_string(base) + ".\n");
}

std::string created(const std::string& file1, const std::string& file2)
{
    return status_line("\a\nCreated new data bases for " + file1 + " & " + file2 + ".\n");
}

// status is the number shown in the message, not the front end's own exit status, which is 50 for
// these stops.
std::string failed(const std::string& program, int status)
{
    // the message ends in a line end, and the stop adds its own
    return "\a\aError in " + program + " program.  Error: " + std::to_string(status) + "\n\n";
}

// listing is taken by value, so the edits stay in this copy. Removal comes before the changes, so
// a name in both ends up present with its new content. Erasing a name that is not there does
// nothing.
Listing with(Listing listing, const std::vector<std::string>& removed, const Listing& changed)
{
    for (const std::string& name : removed)
        listing.erase(name);
    for (const auto& [name, content] : changed)
        listing[name] = content;
    return listing;
}

struct OperationCase {
    const char* name;
    std::vector<std::string> args;
    // Exit codes for the successive load.exe runs, parted by blanks: "0 4" lets the first succeed
    // and the second end with 4. With null the runs succeed.
    const char* exits;  ///< STANDIN_EXITS
    std::string out;
    std::string err;
    int status;
    std::string runs;
    Listing data;  ///< data/ afterwards, from the seed
};

// The workspace comes from the caller so that it can be filled first. data/ is compared as a full
// listing, so a file deleted or left behind by mistake shows up as well as a wrong content.
void check(const OperationCase& c, Workspace& ws)
{
    RunResult r = ws.run(c.args, c.exits);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(ws.runs(), c.runs) << c.name;
    EXPECT_EQ(ws.data(), c.data) << c.name;
}

// Loading one file takes two runs, individuals before families, with program words ending in 2 for
// database 2.
const std::string loaded1 = load_run("loaddata", "f.ged") + load_run("loadfam", "f.ged");
const std::string loaded2 = load_run("loaddat2", "f.ged") + load_run("loadfam2", "f.ged");

TEST(Operations, EachOptionsCommandLinesAndLoadOrder)
{
    // The seeded database files hold "old", and each load adds its own word. So "old" before
    // loaddata shows that -a1 kept the earlier data, and loaddata alone that -n1 deleted it first.
    // The file other tells the deletes apart: -n1 and -n2 leave it, -nb takes it. No foreign files
    // appear in these results, since they are deleted once their loads have succeeded.
    const OperationCase cases[] = {
        {"add to database 1", {"-a1", "f.ged"}, nullptr,
         reading + families + families + added("f.ged", 1), "", 0, loaded1,
         with(seeded(), {}, {{"indi", "old\nloaddata\n"}, {"fam", "old\nloadfam\n"}})},
        {"add to database 2", {"-a2", "f.ged"}, nullptr,
         reading + families + families + added("f.ged", 2), "", 0, loaded2,
         with(seeded(), {}, {{"2indi", "old\nloaddat2\n"}, {"2fam", "old\nloadfam2\n"}})},
        {"database 1 anew: f*. i*. m*. deleted, nothing else", {"-n1", "f.ged"}, nullptr,
         reading + families + families + added("f.ged", 1), "", 0, loaded1,
         with(seeded(), {"mnames"}, {{"indi", "loaddata\n"}, {"fam", "loadfam\n"}})},
        {"database 2 anew: 2*. deleted, nothing else", {"-n2", "f.ged"}, nullptr,
         reading + families + families + added("f.ged", 2), "", 0, loaded2,
         with(seeded(), {}, {{"2indi", "loaddat2\n"}, {"2fam", "loadfam2\n"}})},
        {"both anew: every extension-less file deleted", {"-nb", "a.ged", "b.ged"}, nullptr,
         base1 + base2 + created("a.ged", "b.ged"), "", 0,
         load_run("loaddata", "a.ged") + load_run("loadfam", "a.ged") + load_run("loaddat2", "b.ged")
             + load_run("loadfam2", "b.ged"),
         with(seeded(), {"mnames", "other"},
              {{"indi", "loaddata\n"}, {"fam", "loadfam\n"}, {"2indi", "loaddat2\n"}, {"2fam", "loadfam2\n"}})},
        {"help", {"-h"}, nullptr, helpText, "", 0, "", seeded()},
        {"help with further words", {"-H", "x.ged", "y"}, nullptr, helpText, "", 0, "", seeded()},
        {"upper case option", {"-A1", "f.ged"}, nullptr,
         reading + families + families + added("f.ged", 1), "", 0, loaded1,
         with(seeded(), {}, {{"indi", "old\nloaddata\n"}, {"fam", "old\nloadfam\n"}})},
        {"mixed case -nB", {"-nB", "a.ged", "b.ged"}, nullptr,
         base1 + base2 + created("a.ged", "b.ged"), "", 0,
         load_run("loaddata", "a.ged") + load_run("loadfam", "a.ged") + load_run("loaddat2", "b.ged")
             + load_run("loadfam2", "b.ged"),
         with(seeded(), {"mnames", "other"},
              {{"indi", "loaddata\n"}, {"fam", "loadfam\n"}, {"2indi", "loaddat2\n"}, {"2fam", "loadfam2\n"}})},
        {"second file of -a1 ignored", {"-a1", "f.ged", "g.ged"}, nullptr,
         reading + families + families + added("f.ged", 1), "", 0, loaded1,
         with(seeded(), {}, {{"indi", "old\nloaddata\n"}, {"fam", "old\nloadfam\n"}})},
        {"file name kept as typed, never seen by a shell", {"-a2", "My Family;$(rm -rf data) *.GED"}, nullptr,
         reading + families + families + added("My Family;$(rm -rf data) *.GED", 2), "", 0,
         load_run("loaddat2", "My Family;$(rm -rf data) *.GED") + load_run("loadfam2", "My Family;$(rm -rf data) *.GED"),
         with(seeded(), {}, {{"2indi", "old\nloaddat2\n"}, {"2fam", "old\nloadfam2\n"}})},
    };
    // A workspace per case, as the log of runs and data/ must begin anew or one case's files would
    // show up in the next.
    for (const OperationCase& c : cases) {
        Workspace ws;
        ws.seed_data();
        check(c, ws);
    }
}

// The code of load.exe goes into the message, while the front end ends with 50 whatever that code
// was, 3 or 255. A failure undoes nothing: what was deleted stays deleted, and what an earlier run
// loaded stays loaded.
TEST(Operations, FailedLoadStopsAtOnceWithStatus50)
{
    // The foreign files are deleted after the second run of a pair, so when that run fails, as
    // with "0 4", they are still there. With "0 0 5" the first pair is complete and its foreign
    // files are gone, while database 2 has been deleted and not filled again.
    const OperationCase cases[] = {
        {"first run of -a2 rejects the file", {"-a2", "bad.ged"}, "3", reading + failed("load.exe", 3), "", 50,
         load_run("loaddat2", "bad.ged"), seeded()},
        {"second run of -a1 fails: foreign files stay", {"-a1", "f.ged"}, "0 4",
         reading + families + failed("load.exe", 4), "", 50, loaded1,
         with(seeded(), {}, {{"indi", "old\nloaddata\n"}, {"foreign1", ""}, {"foreign2", ""}})},
        {"exit code 255 of load.exe", {"-n1", "f.ged"}, "255", reading + failed("load.exe", 255), "", 50,
         load_run("loaddata", "f.ged"), with(seeded(), {"indi", "fam", "mnames"}, {})},
        {"first run of -nb fails after the delete", {"-nb", "a.ged", "b.ged"}, "9", base1 + failed("load.exe", 9), "", 50,
         load_run("loaddata", "a.ged"), with(seeded(), {"indi", "fam", "mnames", "2indi", "2fam", "other"}, {})},
        {"third run of -nb fails: database 1 loaded, foreign files deleted once", {"-nb", "a.ged", "b.ged"}, "0 0 5",
         base1 + base2 + failed("load.exe", 5), "", 50,
         load_run("loaddata", "a.ged") + load_run("loadfam", "a.ged") + load_run("loaddat2", "b.ged"),
         with(seeded(), {"mnames", "other", "2indi", "2fam"}, {{"indi", "loaddata\n"}, {"fam", "loadfam\n"}})},
    };
    for (const OperationCase& c : cases) {
        Workspace ws;
        ws.seed_data();
        check(c, ws);
    }
}

TEST(Operations, LoadExeThatCannotStartOrDiesIsAFailedRun)
{
    struct Case {
        const char* name;
        const char* script;  ///< body of a load.exe script, or null for none at all
        std::string out;
    };
    // A load.exe that cannot be started, missing or not executable, gives -1. A signal's number is
    // moved up by 8 bits, 9 << 8 = 2304, so death by signal 9 cannot be taken for exit code 9.
    const Case cases[] = {
        {"no load.exe", nullptr, reading + failed("load.exe", -1)},
        {"load.exe not executable", "", reading + failed("load.exe", -1)},
        {"load.exe killed by a signal", "kill -KILL $$", reading + failed("load.exe", 9 << 8)},
    };
    for (const Case& c : cases) {
        Workspace ws;
        ws.seed_data();
        ws.remove("load.exe");
        // Null leaves no file at all, an empty text puts a file there that cannot be executed, and
        // other text becomes a script that runs. The null test has to come before the look at the
        // first character.
        if (c.script != nullptr && *c.script != '\0')
            ws.script("load.exe", c.script);
        else if (c.script != nullptr)
            ws.write("load.exe", "not a program\n");
        RunResult r = ws.run({"-a1", "f.ged"});
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 50) << c.name;
        // -a1 deletes nothing beforehand and the program stops at its first load, so data/ must be
        // exactly as seeded.
        EXPECT_EQ(ws.data(), seeded()) << c.name;
    }
}

// A command line that had to succeed stops the program with 255, unlike the 50 of a failed
// program. The reason goes to standard error, and the closing message is not printed.
TEST(Operations, RequiredCommandLineThatFailsStopsWith255)
{
    const std::string noFile = "No such file or directory\n";
    {
        Workspace ws;
        ws.remove("tivmor.doc");
        RunResult r = ws.run({"-h"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, noFile);
        EXPECT_EQ(r.status, 255);
    }
    {
        // no data/ at all: the front end makes it to hold the lock in, and
        // the load goes on
        Workspace ws;
        ws.remove("data");
        RunResult r = ws.run({"-a1", "f.ged"});
        EXPECT_EQ(r.out, reading + families + families + added("f.ged", 1));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(ws.runs(), loaded1);
    }
    {
        // a load.exe that succeeds but leaves no foreign files
        Workspace ws;
        ws.seed_data();
        // This script logs just its first argument, so the runs below read loaddata and loadfam
        // instead of load_run's longer form. It puts nothing into data/.
        ws.script("load.exe", "echo \"$1\" >> runs.log");
        RunResult r = ws.run({"-nb", "a.ged", "b.ged"});
        // The line for database 2 is already out when the delete of the foreign files fails, so
        // base2 is expected although loaddat2 does not run.
        EXPECT_EQ(r.out, base1 + base2);
        EXPECT_EQ(r.err, noFile);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(ws.runs(), "loaddata\nloadfam\n");
        // -nb deletes the files of both databases before its first load, and this script fills
        // none of them again, so all six names are gone.
        EXPECT_EQ(ws.data(), with(seeded(), {"indi", "fam", "mnames", "2indi", "2fam", "other"}, {}));
    }
    {
        // only one of the two foreign files there: the first is deleted
        Workspace ws;
        ws.script("load.exe", "touch data/foreign1");
        RunResult r = ws.run({"-a2", "f.ged"});
        EXPECT_EQ(r.out, reading + families + families);
        EXPECT_EQ(r.err, noFile);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(ws.data(), Listing{});
    }
}

// The plain deletes of -n1 and -n2 find nothing in an empty data/ and the
// program goes on; the f*. delete of -n1 takes the foreign files with it,
// -n2 leaves them. A load.exe that leaves no foreign files shows which.
TEST(Operations, PlainDeletesFindingNothingAndTheForeignFiles)
{
    {
        Workspace ws;
        RunResult r = ws.run({"-n1", "f.ged"});
        EXPECT_EQ(r.out, reading + families + families + added("f.ged", 1));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(ws.runs(), loaded1);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(ws.data(), (Listing{{"indi", "loaddata\n"}, {"fam", "loadfam\n"}}));
    }
    struct Case {
        const char* option;
        std::string out;
        std::string err;
        int status;
    };
    // Both cases begin with the foreign files in place. -n2 deletes 2*. and leaves them for the
    // later delete, which succeeds. With -n1 the f*. delete has taken them already, so the later
    // one finds nothing and the program stops with 255. data/ ends empty either way.
    const Case cases[] = {
        {"-n2", reading + families + families + added("f.ged", 2), "", 0},
        {"-n1", reading + families + families, "No such file or directory\n", 255},
    };
    for (const Case& c : cases) {
        Workspace ws;
        ws.write("data/foreign1", "");
        ws.write("data/foreign2", "");
        ws.script("load.exe", "exit 0");
        RunResult r = ws.run({c.option, "f.ged"});
        EXPECT_EQ(r.out, c.out) << c.option;
        EXPECT_EQ(r.err, c.err) << c.option;
        EXPECT_EQ(r.status, c.status) << c.option;
        EXPECT_EQ(ws.data(), Listing{}) << c.option;
    }
}

// The names are 204 and 304 characters long, so the -nb message carries 508 characters of names.
// None may be cut, neither there nor in the arguments of load.exe.
TEST(Operations, ClosingMessagesShowLongNamesInFull)
{
    const std::string name1 = std::string(200, 'a') + ".ged";
    const std::string name2 = std::string(300, 'b') + ".ged";
    {
        Workspace ws;
        RunResult r = ws.run({"-nb", name1, name2});
        EXPECT_EQ(r.out, base1 + base2 + created(name1, name2));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(ws.runs(), load_run("loaddata", name1) + load_run("loadfam", name1) + load_run("loaddat2", name2)
                                 + load_run("loadfam2", name2));
    }
    {
        Workspace ws;
        RunResult r = ws.run({"-a2", name2});
        EXPECT_EQ(r.out, reading + families + families + added(name2, 2));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(ws.runs(), load_run("loaddat2", name2) + load_run("loadfam2", name2));
    }
}

// The status of match comes through unchanged: 7 stays 7, where a failed load.exe would have
// turned into 50.
TEST(HandOver, MatchTakesOverWithLoadAloneAndGivesItsStatus)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* program;  ///< the name the stand-in match is installed under
        const char* exits;
        int status;
    };
    const Case cases[] = {
        {"status 0", {"-m"}, "match", nullptr, 0},
        {"status 7", {"-M"}, "match", "7", 7},
        {"further words not passed on", {"-m", "x.ged", "y.ged"}, "match", "3", 3},
        {"match.exe as on DOS", {"-m"}, "match.exe", "5", 5},
        {"match.bat as on DOS", {"-m"}, "match.bat", nullptr, 0},
    };
    for (const Case& c : cases) {
        Workspace ws;
        ws.seed_data();
        // Renamed rather than copied: with the plain match still there, the run could succeed
        // without the other name being tried.
        if (std::string(c.program) != "match")
            fs::rename(ws / "match", ws / c.program);
        RunResult r = ws.run(c.args, c.exits);
        EXPECT_EQ(r.out, status_line("\nExecuting MATCH.EXE\n")) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        // [load ] is all that is logged, so x.ged and y.ged from the command line have not been
        // handed on.
        EXPECT_EQ(ws.runs(), "match [load ]\n") << c.name;
        EXPECT_EQ(ws.data(), seeded()) << c.name;
    }
}

TEST(HandOver, NoMatchToStartIsAFailureWithStatus50)
{
    Workspace ws;
    ws.remove("match");
    // A name that merely begins with match must not be taken for the program.
    ws.write("match.txt", "");
    RunResult r = ws.run({"-m"});
    EXPECT_EQ(r.out, status_line("\nExecuting MATCH.EXE\n") + failed("match", -1));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 50);
    EXPECT_EQ(ws.runs(), "");
}

// configm is read before the hand-over as before every operation: without it
// its two status lines come first, and match still takes over.
TEST(HandOver, ReadsConfigmFirst)
{
    Workspace ws;
    ws.remove("configm");
    RunResult r = ws.run({"-m"}, "6");
    EXPECT_EQ(r.out, noConfigLines + status_line("\nExecuting MATCH.EXE\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(ws.runs(), "match [load ]\n");
}

// The road of one -a1 run from the configuration read to the closing message.
TEST(WholeRoad, AddFamilyGedToDatabase1)
{
    Workspace ws;
    ws.write("configm", "0 CONFIG\n1 DIR_EXE /opt/tivmor\n1 LOGGING road.log\n1 DEBUG 1\n");
    // A foreign1 left from before must not upset the run; at the end it is gone together with the
    // files the loads made.
    ws.write("data/foreign1", "left over\n");
    RunResult r = ws.run({"-a1", "family.ged"});
    EXPECT_EQ(r.out, status_line("Reading in Individuals...") + status_line("Loading Families...")
                         + status_line("Loading Families...")
                         + status_line("\a\nAdded family.ged to data base 1.\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Written out in full here instead of built with load_run, so a mistake in that helper cannot
    // hide by standing on both sides of the comparison.
    EXPECT_EQ(ws.runs(), "load.exe [load ][loaddata][family.ged][road.log]\n"
                         "load.exe [load ][loadfam][family.ged][road.log]\n");
    // data/ was not seeded, so indi and fam hold the new words without "old" before them.
    EXPECT_EQ(ws.data(), (Listing{{"indi", "loaddata\n"}, {"fam", "loadfam\n"}}));
}

}  // namespace
