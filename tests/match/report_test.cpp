// The report and match.csv, asserted whole on a small pair of databases.
#include <gtest/gtest.h>

#include <cstdio>

#include "fixture.h"
#include "report_parts.h"

namespace {

std::string report_text(const Database& d1, const Database& d2, const std::vector<MatchPair>& pairs,
                        const MatchSettings& s)
{
    FILE* f = std::tmpfile();
    match_write_report(f, d1, d2, pairs, s, "match.csv");
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

// Database 1: Anne, her father John and her daughter Jane. Database 2: Anne
// (spelt Ann, born ABT 1842 in Boston), John, and a son Peter that database 1
// lacks; Robert Lee is probable only.
const char* kOne =
    "0 @I1@ INDI\n1 NAME Anne /Miller/\n1 SEX F\n1 BIRT\n2 DATE 12 MAR 1842\n"
    "2 PLAC Salem, Essex, Massachusetts\n1 DEAT\n2 DATE 1901\n1 FAMC @F1@\n1 FAMS @F2@\n"
    "1 _TIV_SRC ruth, \"senior\".ged\n1 _TIV_XREF @P1@\n"
    "0 @I2@ INDI\n1 NAME John /Miller/\n1 SEX M\n1 BIRT\n2 DATE 1810\n2 PLAC Salem\n1 FAMS @F1@\n"
    "1 _TIV_SRC ruth, \"senior\".ged\n1 _TIV_XREF @P2@\n"
    "0 @I3@ INDI\n1 NAME Jane /Baker/\n1 SEX F\n1 BIRT\n2 DATE 1870\n1 FAMC @F2@\n"
    "1 _TIV_SRC ruth, \"senior\".ged\n1 _TIV_XREF @P3@\n"
    "0 @I4@ INDI\n1 NAME Robert /Lee/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 _TIV_SRC ruth, \"senior\".ged\n1 _TIV_XREF @P4@\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n1 CHIL @I1@\n0 @F2@ FAM\n1 WIFE @I1@\n1 CHIL @I3@\n";
const char* kTwo =
    "0 @I1@ INDI\n1 NAME John /Miller/\n1 SEX M\n1 BIRT\n2 DATE ABT 1810\n1 FAMS @F1@\n"
    "1 _TIV_SRC two.ged\n1 _TIV_XREF @X1@\n"
    "0 @I2@ INDI\n1 NAME Ann /Miller/\n1 SEX F\n1 BIRT\n2 DATE ABT 1842\n"
    "2 PLAC Boston, Suffolk, Massachusetts\n1 DEAT\n2 DATE 1901\n1 FAMC @F1@\n"
    "1 _TIV_SRC two.ged\n1 _TIV_XREF @X2@\n"
    "0 @I3@ INDI\n1 NAME Peter /Miller/\n1 SEX M\n1 BIRT\n2 DATE 1845\n1 FAMC @F1@\n"
    "1 _TIV_SRC two.ged\n1 _TIV_XREF @X3@\n"
    "0 @I4@ INDI\n1 NAME Bob /Lee/\n1 BIRT\n2 DATE 1853\n1 _TIV_SRC two.ged\n1 _TIV_XREF @X4@\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n1 CHIL @I3@\n";

void make_pair_of_databases(Database* d1, Database* d2)
{
    make_database(1, kOne, d1, "ruth, \"senior\".ged");
    make_database(2, kTwo, d2, "two.ged");
}

}  // namespace

TEST(CsvField, QuotesOnlyWhatNeedsIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
        // What a spreadsheet would run as a formula: a ' before it, quoted.
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
        {"'quoted", "'quoted"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(match_csv_field(in), out) << in;
}

TEST(Report, ControlCharactersReachTheTerminalOnlyAsEscapes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Anne Miller\n", "Anne Miller\n"},
        {"J\xc3\xb6rg", "J\xc3\xb6rg"},  // letters beyond ASCII stay
        {"x\x1b]0;owned\x07y", "x\\x1B]0;owned\\x07y"},
        {"a\tb\rc\x7f", "a\\x09b\\x0Dc\\x7F"},
        {"C1 \xc2\x9b" "2J", "C1 \\u009B2J"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = "kept\x1b" + in;
        match_make_visible(&text, 5);  // from offset 5 on only
        EXPECT_EQ(text, "kept\x1b" + out) << in;
    }
}

// Long texts are passed over eight bytes at a time: controls at the edges of
// those words, a C1 control split across two of them, and the bytes that
// only look like the start of one (line breaks, the 0xC2 of a pound sign).
TEST(Report, ControlCharactersAnywhereInALongText)
{
    const std::string a7(7, 'a'), a8(8, 'a'), a40(40, 'a'), b40(40, 'b');
    const std::string plain = std::string(30, '\n') + "\xc2\xa3 J\xc3\xb6rg\n" + std::string(50, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {a40 + "\x1b" + b40, a40 + "\\x1B" + b40},
        {a8 + "\x07" + b40, a8 + "\\x07" + b40},
        {a7 + "\x07" + b40, a7 + "\\x07" + b40},
        {a7 + "\xc2\x9b" + b40, a7 + "\\u009B" + b40},
        {plain, plain},
        {plain + "\x7f", plain + "\\x7F"},
        {a40 + std::string(1, '\0') + b40 + "\r", a40 + "\\x00" + b40 + "\\x0D"},
        {a40 + "\xc2", a40 + "\xc2"},  // a lead byte cut off at the end: no control
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        match_make_visible(&text, 0);
        EXPECT_EQ(text, out) << in;
    }
}

// Lines of the report: broken at blanks within 79 columns counted in
// characters, indented, the lines after the first hung further; runs of
// blanks fold into one, a word longer than a line is cut, and KEEP holds
// its words together and is put out as a blank.
TEST(Report, TextIsWrappedToTheWidth)
{
    std::string words;  // "w01 w02 ... w40": four columns a word
    for (int k = 1; k <= 40; ++k)
        words += (k > 1 ? " w" : "w") + std::string(k < 10 ? "0" : "") + std::to_string(k);
    auto run = [](int from, int to) {
        std::string text;
        for (int k = from; k <= to; ++k)
            text += (k > from ? " w" : "w") + std::string(k < 10 ? "0" : "") + std::to_string(k);
        return text;
    };
    const std::string o73(73, 'o');
    std::string umlauts;  // 73 characters, 146 bytes
    for (int k = 0; k < 73; ++k)
        umlauts += "\xc3\xb6";
    struct Case {
        std::string text;
        size_t indent, hang;
        std::string out;
    };
    const Case cases[] = {
        {"agrees: given name, surname", 6, 4, "      agrees: given name, surname\n"},
        {words, 6, 4,
         "      " + run(1, 18) + "\n          " + run(19, 35) + "\n          " + run(36, 40) + "\n"},
        {"  " + run(1, 10) + "   " + run(11, 40) + " ", 6, 4,
         "      " + run(1, 18) + "\n          " + run(19, 35) + "\n          " + run(36, 40) + "\n"},
        {words, 0, 0, run(1, 20) + "\n" + run(21, 40) + "\n"},
        {o73, 6, 4, "      " + o73 + "\n"},
        {"x " + o73, 6, 4, "      x\n          " + std::string(69, 'o') + "\n          oooo\n"},
        {umlauts + " z", 6, 4, "      " + umlauts + "\n          z\n"},
        {run(1, 16) + " father\x01I2\x01=\x01I7", 6, 4,
         "      " + run(1, 16) + "\n          father I2 = I7\n"},
        {"   ", 6, 4, ""},
        {"", 6, 4, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        match_report::put_wrapped(&out, c.text, c.indent, c.hang);
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(Report, WholeReportOfASmallPair)
{
    Database d1, d2;
    make_pair_of_databases(&d1, &d2);
    MatchSettings s = match_default_settings();
    std::vector<MatchPair> pairs = match_databases(d1, d2, s);
    expect_golden(report_text(d1, d2, pairs, s), "small.txt");
}

TEST(Report, CsvHasEveryPairAndNoTemporaryFile)
{
    ScratchDir dir;
    Database d1, d2;
    make_pair_of_databases(&d1, &d2);
    MatchSettings s = match_default_settings();
    std::vector<MatchPair> pairs = match_databases(d1, d2, s);
    std::string path = dir.path + "/match.csv", error;
    write_file(path, "old contents\n");
    ASSERT_TRUE(match_write_csv(path.c_str(), d1, d2, pairs, s, &error)) << error;
    expect_golden(read_file(path), "small.csv");
    EXPECT_EQ(read_file(path + ".tmp"), "");
    FILE* gone = std::fopen((path + ".tmp").c_str(), "r");
    EXPECT_EQ(gone, nullptr);
    if (gone)
        std::fclose(gone);
}

TEST(Report, CsvInAMissingDirectoryIsAnError)
{
    Database d1, d2;
    make_pair_of_databases(&d1, &d2);
    MatchSettings s = match_default_settings();
    std::string error;
    EXPECT_FALSE(match_write_csv("/nonexistent-dir/match.csv", d1, d2, {}, s, &error));
    EXPECT_EQ(error, "/nonexistent-dir/match.csv.tmp: No such file or directory");
}
