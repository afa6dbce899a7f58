// match.html from the C++ side: the page's data for a small pair of
// databases, asserted whole, with names and places that must stay text; and
// the file written around it. How the page shows the data is tested in a
// browser (page_test.py).
#include <gtest/gtest.h>

#include <filesystem>

#include "decisions.h"
#include "fixture.h"
#include "page_data.h"
#include "report_html.h"

namespace {

// Database 1: Anne Müller (her given name is markup), her father John, her
// daughter Jane whom database 2 lacks (born in a place, christened on a
// date), and Robert Lee. Database 2: Ann
// Muller (a place holding "</script>" and U+2028), her father John, and Bob
// Lee, probable only. The files' names hold quotes and a comma.
const char* kOne =
    "0 @I1@ INDI\n1 NAME <img src=x onerror=alert(1)> Anne /Müller/\n1 SEX F\n1 BIRT\n"
    "2 DATE 12 MAR 1842\n2 PLAC Salem, Essex\n1 DEAT\n2 DATE 1901\n1 FAMC @F1@\n1 FAMS @F2@\n"
    "1 _TIV_SRC one \"a\", b.ged\n1 _TIV_XREF @P1@\n"
    "0 @I2@ INDI\n1 NAME John /Müller/\n1 SEX M\n1 BIRT\n2 DATE 1810\n1 FAMS @F1@\n"
    "1 _TIV_SRC one \"a\", b.ged\n1 _TIV_XREF @P2@\n"
    "0 @I3@ INDI\n1 NAME Jane /Baker/\n1 SEX F\n1 BIRT\n2 PLAC Salem, Essex\n1 CHR\n2 DATE 1870\n"
    "1 FAMC @F2@\n"
    "1 _TIV_SRC one \"a\", b.ged\n1 _TIV_XREF @P3@\n"
    "0 @I4@ INDI\n1 NAME Robert /Lee/\n1 SEX M\n1 BIRT\n2 DATE 1850\n"
    "1 _TIV_SRC one \"a\", b.ged\n1 _TIV_XREF @P4@\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n1 CHIL @I1@\n0 @F2@ FAM\n1 WIFE @I1@\n1 CHIL @I3@\n";
const char* kTwo =
    "0 @I1@ INDI\n1 NAME John /Muller/\n1 SEX M\n1 BIRT\n2 DATE ABT 1810\n1 FAMS @F1@\n"
    "1 _TIV_SRC two.ged\n1 _TIV_XREF @X1@\n"
    "0 @I2@ INDI\n1 NAME <img src=x onerror=alert(1)> Ann /Muller/\n1 SEX F\n1 BIRT\n"
    "2 DATE ABT 1842\n2 PLAC Salem</script>\xE2\x80\xA8\x01\n1 DEAT\n2 DATE 1901\n1 FAMC @F1@\n"
    "1 _TIV_SRC two.ged\n1 _TIV_XREF @X2@\n"
    "0 @I4@ INDI\n1 NAME Bob /Lee/\n1 BIRT\n2 DATE 1853\n1 _TIV_SRC two.ged\n1 _TIV_XREF @X4@\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n";

struct Pair {
    Database d1, d2;
    MatchSettings settings = match_default_settings();
    std::vector<MatchPair> pairs;
    Pair()
    {
        make_database(1, kOne, &d1, "one \"a\", b.ged");
        make_database(2, kTwo, &d2, "two.ged");
        pairs = match_databases(d1, d2, settings);
    }
};

}  // namespace

TEST(PageData, SmallPairGivesTheGoldenData)
{
    Pair p;
    std::string data = match_html_data(p.d1, p.d2, p.pairs, p.settings, "match.csv");
    expect_golden(data + "\n", "page_data.json");
    // Nothing in it can end or change the script element it stands in, nor
    // break a line of JavaScript.
    EXPECT_EQ(data.find('<'), std::string::npos);
    EXPECT_EQ(data.find("\xE2\x80\xA8"), std::string::npos);
    for (char c : data)
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a control character";
}

// A string of the data: what JSON must escape, what could end or change the
// script element, the line ends older parsers see in U+2028 and U+2029,
// and the other bytes as they are (a euro sign shares their lead byte).
TEST(PageData, StringsAreEscapedForTheScriptElement)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"M\xc3\xbcller", "\"M\xc3\xbcller\""},
        {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
        {"a\nb\rc\td\x01" "e\x1f", "\"a\\nb\\rc\\td\\u0001e\\u001f\""},
        {"</script><!--", "\"\\u003c/script>\\u003c!--\""},
        {"x\xe2\x80\xa8y\xe2\x80\xa9z", "\"x\\u2028y\\u2029z\""},
        {"5 \xe2\x82\xac, \xe2\x80", "\"5 \xe2\x82\xac, \xe2\x80\""},
    };
    for (const auto& [in, out] : cases) {
        std::string text = "[";
        match_page::append_string(&text, in);
        EXPECT_EQ(text, "[" + out) << in;
    }
}

TEST(PageData, CarriesTheDecisionsMatchFollowed)
{
    // Robert Lee and Bob Lee decided the same (probable only by score); a
    // row whose person is gone; two rows deciding one pair both ways.
    Pair p;
    std::vector<DecisionRow> rows;
    std::string error;
    ASSERT_TRUE(match_parse_decisions(
        "decision,file1,xref1,file2,xref2,note\r\n"
        "same,\"one \"\"a\"\", b.ged\",\"'@P4@\",two.ged,\"'@X4@\",\"'=sure\"\r\n"
        "different,gone.ged,@Q1@,two.ged,@X1@,\r\n"
        "same,\"one \"\"a\"\", b.ged\",@P2@,two.ged,@X1@,\r\n"
        "different,\"one \"\"a\"\", b.ged\",@P2@,two.ged,@X1@,\r\n",
        &rows, &error))
        << error;
    MatchDecisions decisions = match_resolve_decisions(p.d1, p.d2, rows);
    std::vector<MatchPair> pairs = match_databases(p.d1, p.d2, p.settings, &decisions);
    std::string data = match_html_data(p.d1, p.d2, pairs, p.settings, "match.csv", &decisions);
    size_t at = data.find(",\"decided\":");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(data.substr(at, data.find("]]", at) + 2 - at),
              ",\"decided\":[[\"same\",\"one \\\"a\\\", b.ged\",\"@P4@\",\"two.ged\",\"@X4@\",\"=sure\",2],"
              "[\"different\",\"gone.ged\",\"@Q1@\",\"two.ged\",\"@X1@\",\"\",3]]");
    // The pair of the Lees is matched by the decision on line 2.
    EXPECT_NE(data.find(",1,3,8,2]"), std::string::npos) << data.substr(data.find("\"pairs\""));
    EXPECT_NE(data.find("\"summary\":{\"matched\":3,"), std::string::npos);
}

TEST(PageFile, IsThePageAroundTheDataRenamedIntoPlace)
{
    ScratchDir dir;
    Pair p;
    std::string path = dir.path + "/match.html", error;
    write_file(path, "old contents\n");
    ASSERT_TRUE(match_write_html(path.c_str(), p.d1, p.d2, p.pairs, p.settings, "match.csv", &error))
        << error;
    std::string page = read_file(path);
    std::string head(match_page_head, match_page_head_size);
    std::string tail(match_page_tail, match_page_tail_size);
    EXPECT_EQ(page, head + match_html_data(p.d1, p.d2, p.pairs, p.settings, "match.csv") + tail);
    EXPECT_EQ(head.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(head.substr(head.size() - 50), "\n<script id=\"tivmor-data\" type=\"application/json\">");
    EXPECT_EQ(tail.substr(0, 18), "</script>\n<script>");
    EXPECT_NE(head.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                        "script-src 'sha256-"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    EXPECT_FALSE(match_write_html("/nonexistent-dir/match.html", p.d1, p.d2, p.pairs, p.settings,
                                  "match.csv", &error));
    EXPECT_EQ(error, "/nonexistent-dir/match.html.tmp: No such file or directory");
}

TEST(PageFile, MatchSaysWhenThePageCannotBeWritten)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.path + "/data");
    std::filesystem::copy_file(EXAMPLES_DIR "/ruth.ged", dir.path + "/ruth.ged");
    std::filesystem::copy_file(EXAMPLES_DIR "/daniel.ged", dir.path + "/daniel.ged");
    load_into(dir.path, "ruth.ged", 1);
    load_into(dir.path, "daniel.ged", 2);
    std::filesystem::create_directory(dir.path + "/match.html.tmp");
    RunResult r = run_program(dir.path, MATCH_BINARY, {"load "});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "match: cannot write match.html: match.html.tmp: Is a directory\n");
    EXPECT_EQ(r.out, read_file(GOLDEN_DIR "/examples.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/match.html"));
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/match.csv"));
}
