// The configuration read end to end: what configm gives the LOGGING argument
// of every load.exe run, and the status lines of its failures.

#include <string>

#include <gtest/gtest.h>

#include "workspace.h"

namespace {

// What a successful -a1 run of f.ged prints once the configuration has been read. The families
// line is printed twice, so it stands here twice.
const std::string a1Lines = status_line("Reading in Individuals...") + status_line("Loading Families...")
                            + status_line("Loading Families...") + status_line("\a\nAdded f.ged to data base 1.\n");
const std::string cannotRead = status_line("Cannot read GEDCOM file.\n");
// 468 bytes with its line end, more than the budget of 450 by itself, so a key that follows it in
// configm is out of reach.
const std::string longNote = "1 NOTE " + std::string(460, 'x') + "\n";

struct ConfigCase {
    const char* name;
    std::string configm;
    bool present;         ///< false: no configm at all
    std::string lines;    ///< status lines of the configuration read
    std::string logging;  ///< the last argument of both runs
};

TEST(Configuration, LoggingReachesEveryRunAsWritten)
{
    const ConfigCase cases[] = {
        {"three keys at level 1", "0 HEAD\n1 DIR_EXE d\n1 LOGGING log.txt\n1 DEBUG 1\n", true, "", "log.txt"},
        {"keys in any order among other lines", "0 HEAD\n1 DEBUG 1\n1 NAME x\n2 LOGGING no\n1 LOGGING yes\n", true, "", "yes"},
        {"trailing blanks kept", "0 HEAD\n1 LOGGING log.txt  \n", true, "", "log.txt  "},
        {"inner blanks kept", "0 HEAD\n1 LOGGING  a  b\n", true, "", "a  b"},
        {"CR LF line ends give no CR", "0 HEAD\r\n1 DIR_EXE d\r\n1 LOGGING log.txt\r\n1 DEBUG 1\r\n", true, "", "log.txt"},
        {"CR line ends", "0 HEAD\r1 LOGGING log.txt\r", true, "", "log.txt"},
        {"no final line end", "0 HEAD\n1 LOGGING log.txt", true, "", "log.txt"},
        {"key without value", "0 HEAD\n1 LOGGING\n", true, "", ""},
        {"key at level 2 not found", "0 HEAD\n1 SUB\n2 LOGGING deep\n", true, "", ""},
        {"lower-case key not found", "0 HEAD\n1 logging low\n", true, "", ""},
        {"longer tag not found", "0 HEAD\n1 LOGGINGX x\n", true, "", ""},
        {"first of two wins", "0 HEAD\n1 LOGGING first\n1 LOGGING second\n", true, "", "first"},
        {"second record never read", "0 HEAD\n1 DEBUG 1\n0 MORE\n1 LOGGING late\n", true, "", ""},
        {"record starting at level 1", "1 HEAD\n2 LOGGING two\n1 LOGGING one\n", true, "", "two"},
        {"empty configm", "", true, "", ""},
        {"over the budget: keys in the part read found",
         "0 HEAD\n1 LOGGING early\n" + longNote + "1 DEBUG late\n", true, cannotRead, "early"},
        {"over the budget: keys after it lost", "0 HEAD\n" + longNote + "1 LOGGING late\n", true, cannotRead, ""},
        {"no configm", "", false, status_line("Couldn't open config file for reading.") + cannotRead, ""},
    };
    for (const ConfigCase& c : cases) {
        Workspace ws;
        // A new workspace comes with a configm, so the case without one has to remove it. An empty
        // file is a different case and is read without complaint.
        if (c.present)
            ws.write("configm", c.configm);
        else
            ws.remove("configm");
        RunResult r = ws.run({"-a1", "f.ged"});
        EXPECT_EQ(r.out, c.lines + a1Lines) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(ws.runs(), load_run("loaddata", "f.ged", c.logging) + load_run("loadfam", "f.ged", c.logging))
            << c.name;
    }
}

TEST(Configuration, BudgetCountsTheNextRecordsLevelDigit)
{
    // 449 bytes of record text and its NUL fill the 450 exactly; one more
    // byte, or the digit of a following record's level, does not fit
    auto config = [](std::size_t textBytes, const char* after) {
        // head is 26 bytes: 7 for HEAD, 12 for LOGGING and 7 up to the note's text. For textBytes
        // = 449 that leaves 449 - 26 - 1 = 422 n's, the 1 being the line end, so textBytes counts
        // the whole first record.
        std::string head = "0 HEAD\n1 LOGGING x\n1 NOTE ";
        return head + std::string(textBytes - head.size() - 1, 'n') + "\n" + after;
    };
    struct Case {
        std::string configm;
        std::string lines;
    };
    // With the NUL, 449 + 1 = 450 fits and 450 + 1 = 451 does not. With the digit of NEXT as well,
    // 448 + 1 + 1 = 450 fits and 449 + 1 + 1 = 451 does not. The rest of the NEXT line cannot be
    // counted, or the third case would be over the limit too.
    const Case cases[] = {
        {config(449, ""), ""},
        {config(450, ""), cannotRead},
        {config(448, "0 NEXT\n"), ""},
        {config(449, "0 NEXT\n"), cannotRead},
    };
    for (const Case& c : cases) {
        Workspace ws;
        ws.write("configm", c.configm);
        RunResult r = ws.run({"-a1", "f.ged"});
        // The file size names the case in a failure; 449, 450, 455 and 456 are all different.
        EXPECT_EQ(r.out, c.lines + a1Lines) << c.configm.size();
        EXPECT_EQ(r.err, "") << c.configm.size();
        EXPECT_EQ(r.status, 0) << c.configm.size();
        // LOGGING stands before the long note, so x is found whether or not the record fits.
        EXPECT_EQ(ws.runs(), load_run("loaddata", "f.ged", "x") + load_run("loadfam", "f.ged", "x"))
            << c.configm.size();
    }
}

TEST(Configuration, HelpReadsConfigmToo)
{
    Workspace ws;
    ws.remove("configm");
    RunResult r = ws.run({"-h"});
    EXPECT_EQ(r.out, status_line("Couldn't open config file for reading.") + cannotRead + helpText);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
