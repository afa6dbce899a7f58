// The program end to end: the example trees loaded with the built load.exe
// and matched (the whole report against its golden file), the settings, and
// the ways match refuses to run, each with its whole output and status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "fixture.h"

namespace {

// Runs the built match program in a scratch directory and checks its whole output, its exit status
// and the files it leaves. Each program test makes its own workspace with an empty data directory
// and the two example trees, loads files as database 1 or 2, sometimes damages or locks the
// result, and then runs match. Loads must come before the damage, and both before the run.
// Refusals are told apart by status: 2 for a database not loaded or without persons, 3 for a
// damaged one, 5 for one in use. The settings test starts no program and calls the reader of
// configm directly.
struct Workspace {
    ScratchDir dir;
    Workspace()
    {
        std::filesystem::create_directory(dir.path + "/data");
        std::filesystem::copy_file(EXAMPLES_DIR "/ruth.ged", dir.path + "/ruth.ged");
        std::filesystem::copy_file(EXAMPLES_DIR "/daniel.ged", dir.path + "/daniel.ged");
    }
    RunResult match() { return run_program(dir.path, MATCH_BINARY, {"load "}); }
    bool has(const std::string& name) { return std::filesystem::exists(dir.path + "/" + name); }
};

// A header and a trailer with no INDI record between them, so that a load succeeds and yet gives a
// database of no persons.
const char* kNoPersons = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n0 TRLR\n";

}  // namespace

// The golden files hold for ruth.ged as database 1 and daniel.ged as database 2; loading them the
// other way round would call for other files.
TEST(MatchProgram, ExampleTreesGiveTheGoldenReport)
{
    Workspace ws;
    load_into(ws.dir.path, "ruth.ged", 1);
    load_into(ws.dir.path, "daniel.ged", 2);
    RunResult r = ws.match();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    expect_golden(r.out, "examples.txt");
    expect_golden(read_file(ws.dir.path + "/match.csv"), "examples.csv");
    // The report is first written under this name, so a finished run must leave nothing there.
    EXPECT_FALSE(ws.has("match.csv.tmp"));
    // A second run gives the same bytes.
    RunResult again = ws.match();
    // By now match.csv from the first run exists, so this also shows that an earlier report does
    // not change what match prints.
    EXPECT_EQ(again.out, r.out);
}

// With MATCH_CANDIDATES, the pairs blocking brings together and those that
// matched relatives bring in after them, on standard error, one a line.
TEST(MatchProgram, ListsTheCandidatesOfBlockingAndOfRelatives)
{
    Workspace ws;
    // The father and his wife without surnames or dates, their given names
    // spelt another way on one side: no block brings them in.
    auto tree = [](const char* husband, const char* wife) {
        // The man stands in two families: F1 holds him and his daughter Rose, F2 him and his wife.
        // Rose alone has a surname, a date and a place, so she is the one blocking can pair, and
        // the others are reached through her.
        return "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n"
               "0 @I1@ INDI\n1 NAME " + std::string(husband) + "\n1 SEX M\n1 FAMS @F1@\n1 FAMS @F2@\n"
               "0 @I2@ INDI\n1 NAME Rose /Miller/\n1 SEX F\n1 BIRT\n2 DATE 12 MAR 1880\n2 PLAC Kendal\n"
               "1 FAMC @F1@\n"
               "0 @I3@ INDI\n1 NAME " + std::string(wife) + "\n1 SEX F\n1 FAMS @F2@\n"
               "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n0 @F2@ FAM\n1 HUSB @I1@\n1 WIFE @I3@\n0 TRLR\n";
    };
    write_file(ws.dir.path + "/one.ged", tree("John Henry", "Mary Ann Jane"));
    write_file(ws.dir.path + "/two.ged", tree("Jonn Henry", "Marry Ann Jane"));
    load_into(ws.dir.path, "one.ged", 1);
    load_into(ws.dir.path, "two.ged", 2);
    // Set in the test's own process for match to inherit, and removed straight after the run so
    // that later tests do not get candidate lines on standard error.
    setenv("MATCH_CANDIDATES", "1", 1);
    RunResult r = ws.match();
    unsetenv("MATCH_CANDIDATES");
    EXPECT_EQ(r.status, 0);
    // The first line counts blocking's pairs alone: 1 pair over the 3 persons of database 2 is
    // 0.33, printed as 0.3. The pairs follow in the order they came in, not by number: Rose, then
    // her father through her, then his wife through him.
    EXPECT_EQ(r.err,
              "match: candidates: 1 pairs, 0.3 per person of database 2\n"
              "candidate @I2@ @I2@\n"
              "candidate @I1@ @I1@ relatives\n"
              "candidate @I3@ @I3@ relatives\n");
}

TEST(MatchProgram, RefusesWithoutUsableDatabases)
{
    struct Case {
        const char* what;
        const char* one;  // file loaded into database 1, or null
        const char* two;
        int status;
        const char* err;
    };
    // With nothing loaded, both databases are named in one run, so match must not stop at the
    // first one missing. A database loaded without persons gets a message of its own, different
    // from one not loaded.
    const Case cases[] = {
        {"nothing loaded", nullptr, nullptr, 2,
         "match: database 1 has not been loaded yet.\n"
         "  Load a GEDCOM file into it with: tivmor -n1 file.ged\n"
         "match: database 2 has not been loaded yet.\n"
         "  Load a GEDCOM file into it with: tivmor -n2 file.ged\n"},
        {"database 2 missing", "ruth.ged", nullptr, 2,
         "match: database 2 has not been loaded yet.\n"
         "  Load a GEDCOM file into it with: tivmor -n2 file.ged\n"},
        {"database 1 without persons", "none.ged", "daniel.ged", 2,
         "match: database 1 holds no persons.\n"
         "  Load a GEDCOM file into it with: tivmor -n1 file.ged\n"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        write_file(ws.dir.path + "/none.ged", kNoPersons);
        // A null leaves that database unloaded, while the data directory is there all the same;
        // the refusal therefore does not depend on the directory being absent.
        if (c.one)
            load_into(ws.dir.path, c.one, 1);
        if (c.two)
            load_into(ws.dir.path, c.two, 2);
        RunResult r = ws.match();
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_FALSE(ws.has("match.csv")) << c.what;
    }
}

TEST(MatchProgram, NamesADamagedDatabaseFile)
{
    Workspace ws;
    load_into(ws.dir.path, "ruth.ged", 1);
    load_into(ws.dir.path, "daniel.ged", 2);
    // The files of database 2 carry a 2 before their names, as in data/2indi and data/2master;
    // those of database 1 have no number, as in data/indi.
    std::string indi = ws.dir.path + "/data/2indi";
    // Taken before the cut, because the message gives the length committed in the master and not
    // the length found: a file of 1000 bytes cut to 500 is reported as shorter than 1000.
    std::uintmax_t size = std::filesystem::file_size(indi);
    std::filesystem::resize_file(indi, size / 2);
    RunResult r = ws.match();
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "match: database 2 is damaged: data/2indi: shorter than the "
                         + std::to_string(size) + " bytes committed in data/2master\n"
                         "  Load it anew with: tivmor -n2 file.ged\n");
    EXPECT_FALSE(ws.has("match.csv"));
}

// The families' file is opened beside the persons': cut short, it is named,
// but only when the persons' file is sound; a cut persons' file is named
// first.
TEST(MatchProgram, NamesThePersonsFileBeforeTheFamiliesFile)
{
    struct Case {
        const char* what;
        std::vector<std::string> cut;  ///< files of data/ cut to half their size
        std::string named;             ///< the file the message names
    };
    const Case cases[] = {
        {"families' file", {"2fam"}, "2fam"},
        {"both files", {"2indi", "2fam"}, "2indi"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        load_into(ws.dir.path, "ruth.ged", 1);
        load_into(ws.dir.path, "daniel.ged", 2);
        std::uintmax_t namedSize = 0;
        for (const std::string& file : c.cut) {
            std::string path = ws.dir.path + "/data/" + file;
            std::uintmax_t size = std::filesystem::file_size(path);
            // Where both files are cut, the size expected in the message is that of the file
            // named, so the other one's size is passed over.
            if (file == c.named)
                namedSize = size;
            std::filesystem::resize_file(path, size / 2);
        }
        RunResult r = ws.match();
        EXPECT_EQ(r.status, 3) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "match: database 2 is damaged: data/" + c.named + ": shorter than the "
                             + std::to_string(namedSize) + " bytes committed in data/2master\n"
                             "  Load it anew with: tivmor -n2 file.ged\n")
            << c.what;
        EXPECT_FALSE(ws.has("match.csv")) << c.what;
    }
}

// Whatever is changed in the files behind the master's back, match believes
// none of it: status 3 naming the file, no report, no match.csv.
TEST(MatchProgram, TrustsNothingTheFilesSay)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        // Called with the path of the data directory after both loads and before match runs.
        std::function<void(const std::string& data)> damage;
        const char* err;
    };
    // Overwrites one byte and keeps the file's length, so a check of the length alone would not
    // notice. The position must lie within the file, since the index is not checked, and the new
    // byte must differ from the old one or nothing is damaged.
    auto flip = [](const std::string& path, std::uintmax_t at, char to) {
        std::string bytes = read_file(path);
        bytes[at] = to;
        write_file(path, bytes);
    };
    // The first four cases leave the master as it was and change a record file; the bigger file is
    // longer than the length committed, so it is refused for its bytes and not for its size. The
    // last case changes the master itself, which is then the file named.
    const Case cases[] = {
        {"a bit flipped in a record",
         [&](const std::string& d) { flip(d + "/2indi", 40, 'x'); },
         "match: database 2 is damaged: data/2indi: damaged: the records of daniel.ged are not "
         "the bytes committed in data/2master\n"},
        {"NUL bytes in a record",
         [&](const std::string& d) { flip(d + "/fam", 20, '\0'); },
         "match: database 1 is damaged: data/fam: damaged: the records of ruth.ged are not the "
         "bytes committed in data/master\n"},
        {"the persons' file in place of the families'",
         [&](const std::string& d) { fs::copy_file(d + "/indi", d + "/fam", fs::copy_options::overwrite_existing); },
         "match: database 1 is damaged: data/fam: damaged: the records of ruth.ged are not the "
         "bytes committed in data/master\n"},
        {"a file replaced by a bigger one",
         [&](const std::string& d) { write_file(d + "/2fam", read_file(d + "/fam") + read_file(d + "/fam") + read_file(d + "/2fam")); },
         "match: database 2 is damaged: data/2fam: damaged: the records of daniel.ged are not "
         "the bytes committed in data/2master\n"},
        {"a length lowered in the master",
         [&](const std::string& d) {
             std::string m = read_file(d + "/master");
             // The key with its space is 12 characters long, so this is the place of the first
             // digit of the length.
             std::size_t at = m.find("INDI_LENGTH ") + 12;
             // The first digit becomes 1, or 2 where it is 1 already: 4321 turns into 1321, and
             // 1500 into 2500. The number thus changes whatever it was and keeps its count of
             // digits, but no longer agrees with the totals.
             m.replace(at, 1, m[at] == '1' ? "2" : "1");
             write_file(d + "/master", m);
         },
         "match: database 1 is damaged: data/master: the loads do not add up to the totals\n"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        load_into(ws.dir.path, "ruth.ged", 1);
        load_into(ws.dir.path, "daniel.ged", 2);
        c.damage(ws.dir.path + "/data");
        RunResult r = ws.match();
        EXPECT_EQ(r.status, 3) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        // The cases leave out the closing line of advice; it is added here for the database that
        // the expected message names.
        const char* load = std::string(c.err).find("database 2") != std::string::npos
                               ? "  Load it anew with: tivmor -n2 file.ged\n"
                               : "  Load it anew with: tivmor -n1 file.ged\n";
        EXPECT_EQ(r.err, std::string(c.err) + load) << c.what;
        EXPECT_FALSE(ws.has("match.csv")) << c.what;
    }
}

// A load in progress holds the workspace lock: match does not read under it.
TEST(MatchProgram, DoesNotReadWhileALoadHoldsTheLock)
{
    Workspace ws;
    load_into(ws.dir.path, "ruth.ged", 1);
    load_into(ws.dir.path, "daniel.ged", 2);
    std::filesystem::path home = std::filesystem::current_path();
    // The lock is taken at data/tivmor.lck relative to the current directory, and db_lock is given
    // no path, so the test has to stand in the workspace while it takes it.
    std::filesystem::current_path(ws.dir.path);
    DbLock lock;
    std::string error;
    ASSERT_TRUE(db_lock(true, "load.exe loaddata", &lock, &error)) << error;
    // Back before match is run, so that the rest of the test process does not depend on a scratch
    // directory.
    std::filesystem::current_path(home);
    RunResult r = ws.match();
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    // The holder named is this test: the text is the one passed to db_lock and the process number
    // is its own.
    EXPECT_EQ(r.err, "match: data/tivmor.lck: the databases are in use by load.exe loaddata "
                     "(process " + std::to_string(getpid()) + "); try again when it has ended\n");
    // Once the lock is released the same workspace matches normally, so the refusal came from the
    // lock and left nothing behind that blocks a later run.
    platform_unlock(&lock.lock);
    EXPECT_EQ(ws.match().status, 0);
}

// match.csv is written under its temporary name without following a link
// planted there.
TEST(MatchProgram, ALinkAtTheTemporaryNameIsNotWrittenThrough)
{
    Workspace ws;
    load_into(ws.dir.path, "ruth.ged", 1);
    load_into(ws.dir.path, "daniel.ged", 2);
    const std::string indi = read_file(ws.dir.path + "/data/indi");
    // A relative target is resolved from the directory the link stands in, so this points at the
    // workspace's data/indi. Writing through it would replace the persons of database 1 with the
    // report.
    std::filesystem::create_symlink("data/indi", ws.dir.path + "/match.csv.tmp");
    RunResult r = ws.match();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(ws.dir.path + "/data/indi"), indi);
    // The existence test follows links, and data/indi is still there, so a link left in place
    // would be found and fail this.
    EXPECT_FALSE(ws.has("match.csv.tmp"));
    expect_golden(read_file(ws.dir.path + "/match.csv"), "examples.csv");
}

TEST(MatchSettings, DefaultsAndValuesFromConfigm)
{
    struct Case {
        const char* what;
        const char* configm;  // null: no file
        int threshold, probable;
        bool relational;
        const char* warnings;
    };
    // Each bad value falls back to its own default with a warning, while absent keys do so
    // silently. The space after 60 and the CR at a line's end are not part of the value. In the
    // last case 70 is a valid number but above the threshold of 60, so it is lowered to 60 and not
    // set to the default 50.
    const Case cases[] = {
        {"no configm", nullptr, 80, 50, true, ""},
        {"no keys", "0 CONFIG\n1 LOGGING load.log\n", 80, 50, true, ""},
        {"all three", "0 CONFIG\n1 MATCH_THRESHOLD 90\n1 MATCH_PROBABLE 60 \n1 MATCH_RELATIONAL 0\n",
         90, 60, false, ""},
        {"CR LF lines", "0 CONFIG\r\n1 MATCH_THRESHOLD 70\r\n1 MATCH_RELATIONAL 1\r\n", 70, 50, true, ""},
        {"only level 1 counts", "0 CONFIG\n1 OTHER\n2 MATCH_THRESHOLD 90\n", 80, 50, true, ""},
        {"bad values", "0 CONFIG\n1 MATCH_THRESHOLD high\n1 MATCH_PROBABLE 101\n1 MATCH_RELATIONAL yes\n",
         80, 50, true,
         "match: configm: MATCH_THRESHOLD \"high\" is not a whole number from 0 to 100; using 80\n"
         "match: configm: MATCH_PROBABLE \"101\" is not a whole number from 0 to 100; using 50\n"
         "match: configm: MATCH_RELATIONAL \"yes\" is neither 1 nor 0; using 1\n"},
        {"probable above threshold", "0 CONFIG\n1 MATCH_THRESHOLD 60\n1 MATCH_PROBABLE 70\n", 60, 60,
         true, "match: configm: MATCH_PROBABLE 70 is above MATCH_THRESHOLD 60; using 60\n"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that the case without a file does not find the configm
        // of another.
        ScratchDir dir;
        std::string path = dir.path + "/configm";
        if (c.configm)
            write_file(path, c.configm);
        FILE* warnings = std::tmpfile();
        MatchSettings s = match_read_settings(path.c_str(), warnings);
        // The warnings were written to this same stream, which must be repositioned before it can
        // be read from the start.
        std::rewind(warnings);
        std::string text;
        // An int, because EOF has to stay distinct from every character value.
        int ch;
        while ((ch = std::fgetc(warnings)) != EOF)
            text += static_cast<char>(ch);
        std::fclose(warnings);
        EXPECT_EQ(s.threshold, c.threshold) << c.what;
        EXPECT_EQ(s.probable, c.probable) << c.what;
        EXPECT_EQ(s.relational, c.relational) << c.what;
        EXPECT_EQ(text, c.warnings) << c.what;
    }
}
