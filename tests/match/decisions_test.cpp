// decisions.csv: what the reader takes from a file and how it names what is
// wrong; how rows are resolved against the databases; and match following
// them end to end.
#include <gtest/gtest.h>

#include <filesystem>

#include "decisions.h"
#include "fixture.h"

namespace {

// Checks decisions.csv at three stages: match_parse_decisions turns text into rows or one error,
// match_resolve_decisions settles those rows against two databases, and the match program follows
// them in a scratch directory. Rows are compared as text, which this helper makes: the line
// number, the decision, then both files and xrefs and the note between bars. A note's own line
// breaks are kept, so one row may fill two lines of that text.
std::string rows_text(const std::vector<DecisionRow>& rows)
{
    std::string out;
    for (const DecisionRow& r : rows)
        out += std::to_string(r.line) + (r.decision == Decision::same ? " same " : " different ")
               + r.file1 + "|" + r.xref1 + "|" + r.file2 + "|" + r.xref2 + "|" + r.note + "\n";
    return out;
}

}  // namespace

TEST(Decisions, ReadsTheRowsItIsGiven)
{
    // The rows field holds what rows_text must give for the parsed text, an empty string where no
    // row is expected.
    struct Case {
        const char* what;
        std::string text;
        const char* rows;
    };
    const Case cases[] = {
        {"LF, no note", "decision,file1,xref1,file2,xref2\nsame,a.ged,@I1@,b.ged,@P2@\n",
         "2 same a.ged|@I1@|b.ged|@P2@|\n"},
        {"BOM, CR LF, case, blanks, no final line end",
         "\xEF\xBB\xBF" "Decision,FILE1,xref1,file2,xref2,note\r\n  Different ,a.ged, @I1@ ,b.ged,@P2@,x\r\n"
         "\r\nSAME,a.ged,@I3@,b.ged,@P4@,y",
         "2 different a.ged|@I1@|b.ged|@P2@|x\n4 same a.ged|@I3@|b.ged|@P4@|y\n"},
        {"columns in another order, quoted fields over lines",
         "note,xref2,file2,xref1,file1,decision\n\"one, \"\"two\"\"\nthree\",@P2@,\"b b.ged\",@I1@,a.ged,same\n"
         "x,@P5@,b.ged,@I6@,a.ged,different\n",
         "2 same a.ged|@I1@|b b.ged|@P2@|one, \"two\"\nthree\n4 different a.ged|@I6@|b.ged|@P5@|x\n"},
        {"cells neutralised against formulas",
         "decision,file1,xref1,file2,xref2,note\nsame,'=a.ged,'@I1@,'-b.ged,'@P2@,'+1\n"
         "same,'a.ged,@I3@,b.ged,@P4@,''=\n",
         "2 same =a.ged|@I1@|-b.ged|@P2@|+1\n3 same 'a.ged|@I3@|b.ged|@P4@|''=\n"},
        {"rows of match.csv, decided and not",
         "score,status,id1,id2,file1,xref1,file2,xref2,name1,name2,life1,life2\r\n"
         "100,matched,@I1@,@I57@,ruth.ged,'@I1@,daniel.ged,'@P157@,A,B,,\r\n"
         "62,different,@I2@,@I56@,ruth.ged,'@I2@,daniel.ged,'@P156@,A,B,\"b. 1, d. 2\",\r\n"
         "55,probable,@I3@,@I55@,ruth.ged,'@I3@,daniel.ged,'@P155@,A,B,,\r\n"
         "51,same,@I4@,@I54@,ruth.ged,'@I4@,daniel.ged,'@P154@,A,B,,\r\n",
         "3 different ruth.ged|@I2@|daniel.ged|@P156@|\n5 same ruth.ged|@I4@|daniel.ged|@P154@|\n"},
        {"empty file", "", ""},
        {"header only", "decision,file1,xref1,file2,xref2,note\r\n", ""},
    };
    for (const Case& c : cases) {
        // Rows and error are new for each case, so nothing left by one text can show up in the
        // result of the next.
        std::vector<DecisionRow> rows;
        std::string error;
        EXPECT_TRUE(match_parse_decisions(c.text, &rows, &error)) << c.what << ": " << error;
        EXPECT_EQ(rows_text(rows), c.rows) << c.what;
    }
}

TEST(Decisions, NamesTheLineAndTheFault)
{
    const std::string header = "decision,file1,xref1,file2,xref2,note\n";
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {header + "same,a.ged,@I1@,b.ged,@P2@,\"open\nstill open\n", "line 2: a quoted field is not closed"},
        {header + "same,a.ged,@I1@,b.ged,@P2@,\"x\"y\n", "line 2: text after the closing quote of field 6"},
        {header + "same,a.ged,@I1@,b.ged,@P2@,say \"hi\"\n",
         "line 2: a quote inside field 6, which does not begin with one"},
        {header + "same,a.ged,@I1@,b.ged,@P2@,\nmaybe,a.ged,@I1@,b.ged,@P2@,\n",
         "line 3: unknown decision \"maybe\" (same or different)"},
        {header + "matched,a.ged,@I1@,b.ged,@P2@,\n", "line 2: unknown decision \"matched\" (same or different)"},
        {"decision,file1,xref1,file2,note\nsame,a.ged,@I1@,b.ged,\n",
         "line 1: the header has no column xref2 (decision,file1,xref1,file2,xref2,note)"},
        {"\n\nfile1,xref1,file2,xref2\n", "line 3: the header has no column decision (decision,file1,xref1,file2,xref2,note)"},
        {header + "same,a.ged,@I1@,b.ged,@P2@\n", "line 2: 5 fields where the header has 6"},
        {header + "same,a.ged,@I1@,b.ged,@P2@,yes, really\n", "line 2: 7 fields where the header has 6"},
        {header + "same,a.ged,,b.ged,@P2@,\n", "line 2: column xref1 is empty"},
        {header + "same,a.ged,@I1@,b.ged,@P2@,\"two\nlines\"\nsame,\xC3(.ged,@I1@,b.ged,@P2@,\n",
         "line 4: not UTF-8 text"},
    };
    for (const Case& c : cases) {
        std::vector<DecisionRow> rows;
        std::string error;
        EXPECT_FALSE(match_parse_decisions(c.text, &rows, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Decisions, ResolvedAgainstTheDatabases)
{
    Database d1, d2;
    // Decisions name persons by _TIV_SRC and _TIV_XREF, the file and the xref there, not by the
    // database's own @I1@. The A and B xrefs differ from the ids, so a lookup by the wrong one
    // would fail.
    make_database(1,
                  "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 _TIV_SRC one.ged\n1 _TIV_XREF @A1@\n"
                  "0 @I2@ INDI\n1 NAME Bob /Lee/\n1 _TIV_SRC one.ged\n1 _TIV_XREF @A2@\n"
                  "0 @I3@ INDI\n1 NAME Cy /Lee/\n1 _TIV_SRC one.ged\n1 _TIV_XREF @A3@\n",
                  &d1, "one.ged");
    make_database(2,
                  "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 _TIV_SRC two.ged\n1 _TIV_XREF @B1@\n"
                  "0 @I2@ INDI\n1 NAME Bob /Lee/\n1 _TIV_SRC two.ged\n1 _TIV_XREF @B2@\n"
                  "0 @I3@ INDI\n1 NAME Cy /Lee/\n1 _TIV_SRC two.ged\n1 _TIV_XREF @B3@\n",
                  &d2, "two.ged");
    std::vector<DecisionRow> rows;
    std::string error;
    ASSERT_TRUE(match_parse_decisions("decision,file1,xref1,file2,xref2\n"
                                      "same,one.ged,@A1@,two.ged,B1\n"          // 2: used (@ signs added)
                                      "different,one.ged,@A1@,two.ged,@B2@\n"   // 3: used
                                      "same,one.ged,@A2@,two.ged,@B2@\n"        // 4: contradicts 5
                                      "same,one.ged,@A2@,two.ged,@B3@\n"        // 5: contradicts 4
                                      "different,one.ged,@A3@,two.ged,@B1@\n"   // 6: contradicts 8
                                      "same,one.ged,@A9@,two.ged,@B1@\n"        // 7: missing in 1
                                      "same,one.ged,@A3@,two.ged,@B1@\n"        // 8: contradicts 2, 6
                                      "same,two.ged,@A3@,one.ged,@B3@\n",       // 9: missing in both
                                      &rows, &error))
        << error;
    MatchDecisions m = match_resolve_decisions(d1, d2, rows);
    // Each outcome is written as line:fate:other line, the last 0 where no other row is involved.
    std::string fates;
    for (const DecisionOutcome& o : m.rows)
        fates += std::to_string(o.row.line) + ":" + std::to_string(static_cast<int>(o.fate)) + ":"
                 + std::to_string(o.otherLine) + " ";
    // used 0, missing1 1, missing2 2, missing_both 3, contradicts 4
    EXPECT_EQ(fates, "2:4:8 3:0:0 4:4:5 5:4:4 6:4:8 7:1:0 8:4:2 9:3:0 ");
    ASSERT_EQ(m.same.size(), 0u);
    ASSERT_EQ(m.different.size(), 1u);
    EXPECT_TRUE(m.is_different(0, 1));
    EXPECT_FALSE(m.is_different(0, 0));
}

TEST(Decisions, MatchFollowsThemAndStopsOnAMalformedFile)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.path + "/data");
    // The examples are copied so that the loads and both runs of match work inside the scratch
    // directory.
    for (const char* f : {"ruth.ged", "daniel.ged"})
        std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + f, dir.path + "/" + f);
    load_into(dir.path, "ruth.ged", 1);
    load_into(dir.path, "daniel.ged", 2);
    // Thomas Ashworth is I57 of database 2 by his score; decided, he is
    // not, and he is the same as Friedrich Brückner (I50), who scores 0.
    const std::string decisions = "decision,file1,xref1,file2,xref2,note\n"
                                  "different,ruth.ged,@I1@,daniel.ged,@P157@,\n"
                                  "same,ruth.ged,@I1@,daniel.ged,@P150@,\n"
                                  "same,ruth.ged,@I404@,daniel.ged,@P150@,gone\n";
    write_file(dir.path + "/decisions.csv", decisions);
    RunResult r = run_program(dir.path, MATCH_BINARY, {"match", "load "});
    EXPECT_EQ(r.status, 0) << r.err;
    // Decisions use the xrefs of the files (@P157@), the report the ids of the database (I57). A
    // row whose person isn't found is listed as not used, and the run still ends with status 0.
    EXPECT_NE(r.out.find("Decisions in decisions.csv: 2 used, 1 not used\n"
                         "-------------------------------------------------------------------------------\n"
                         "\n"
                         "  line 2: different: I1 Thomas Ashworth = I57 Thomas Ashworth\n"
                         "  line 3: same: I1 Thomas Ashworth = I50 Friedrich Brückner\n"
                         "  line 4: same: not used: database 1 holds no ruth.ged @I404@\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("      decided: the same, decisions.csv line 3\n"), std::string::npos);
    std::string csv = read_file(dir.path + "/match.csv");
    // The decided pair is matched in spite of its score of 0. The leading line break ties the
    // search to the start of a row.
    EXPECT_NE(csv.find("\n0,matched,\"'@I1@\",\"'@I50@\",ruth.ged,\"'@I1@\",daniel.ged,\"'@P150@\","),
              std::string::npos);
    // The pair decided different must have no row at all, whatever its status.
    EXPECT_EQ(csv.find(",\"'@I1@\",\"'@I57@\","), std::string::npos);
    // Its rows read back as decisions once their status is changed.
    std::vector<DecisionRow> again;
    std::string error;
    std::string edited = csv;
    // The 11 characters replaced are the line break, the 0, "matched" and two commas. Were that
    // text absent, replace would throw on the position npos.
    edited.replace(edited.find("\n0,matched,"), 11, "\n0,same,");
    ASSERT_TRUE(match_parse_decisions(edited, &again, &error)) << error;
    // One row comes back because the others still have a status that decides nothing.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(rows_text(again), "2 same ruth.ged|@I1@|daniel.ged|@P150@|\n");
    // The run must leave the user's decisions.csv byte for byte as it was.
    EXPECT_EQ(read_file(dir.path + "/decisions.csv"), decisions);

    // Removed so that its absence after the second run proves that run wrote none.
    std::filesystem::remove(dir.path + "/match.csv");
    write_file(dir.path + "/decisions.csv", decisions + "same,ruth.ged,@I2@\n");
    r = run_program(dir.path, MATCH_BINARY, {"match", "load "});
    // One malformed row stops the whole run, the good rows before it included: status 7, nothing
    // on standard output and a single line on standard error.
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "match: decisions.csv line 5: 3 fields where the header has 6\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/match.csv"));
}
