// match_quality: the CSV it reads (quotes, commas, line ends), which rows
// count as predicted pairs, the exact figures, and the command line's output
// and exit statuses on hand-made files.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quality.h"

namespace {

using quality::Pair;
using quality::Row;

// The columns stand in the exact order that predicted_pairs demands. Being a char array, it must
// be wrapped in std::string before a literal can be added with +.
const char kHeader[] = "score,status,id1,id2,file1,xref1,file2,xref2,name1,name2,life1,life2\r\n";

std::vector<Row> csv(const std::string& text) {
    std::vector<Row> rows;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A parse failure is reported with its message and the test goes on with the rows read so far.
    EXPECT_TRUE(quality::parse_csv(text, &rows, &error)) << error;
    return rows;
}

TEST(QualityCsv, ReadsQuotedFieldsAndEitherLineEnd) {
    struct Case {
        const char* text;
        std::vector<Row> rows;
    };
    // The less obvious cases: a comma before the line end leaves an empty last field, a CR LF
    // inside quotes is kept as data, ",," is three empty fields, empty lines vanish, and a line of
    // "" is a row with one empty field while an empty text has no rows.
    const Case cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"\"Smith, John\",x\n", {{"Smith, John", "x"}}},
        {"\"say \"\"hi\"\"\",\n", {{"say \"hi\"", ""}}},
        {"\"two\r\nlines\",z\r\n", {{"two\r\nlines", "z"}}},
        {",,\n", {{"", "", ""}}},
        {"a\n\n\nb\n", {{"a"}, {"b"}}},
        {"\"\"\n", {{""}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(csv(c.text), c.rows) << c.text;
}

TEST(QualityCsv, RefusesBrokenQuoting) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"a,b\n\"open,c\nd\n", "line 2: unterminated quoted field"},
        {"a,b\"c\n", "line 1: quote inside an unquoted field"},
        {"x\n\"done\"later\n", "line 2: text after a closing quote"},
    };
    for (const Case& c : cases) {
        std::vector<Row> rows;
        std::string error;
        EXPECT_FALSE(quality::parse_csv(c.text, &rows, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// Five truth pairs; match.csv has three right matched pairs, one wrong one,
// a probable row that is right but does not count, and a repeated row.
const std::string kMatch = std::string(kHeader) +
                           "97,matched,1,7,A.ged,@I1@,B.ged,@I9@,John /Smith/,John /Smyth/,1801-1870,1801-\r\n"
                           "95,matched,2,8,A.ged,@I2@,B.ged,@I4@,\"Mary, called Polly\",Mary,1803,1803\r\n"
                           "90,matched,3,9,A.ged,@I3@,B.ged,@I5@,\"Ann \"\"Nan\"\"\",Ann,,\r\n"
                           "90,matched,3,9,A.ged,@I3@,B.ged,@I5@,\"Ann \"\"Nan\"\"\",Ann,,\r\n"
                           "88,matched,4,10,A.ged,'@I4@,B.ged,'@I6@,Tom,Thomas,,\r\n"
                           "70,probable,5,11,A.ged,@I5@,B.ged,@I7@,Jane,Jane,,\r\n";
// Differs from kMatch in two places: I4 belongs to I8 here but is matched with I6 there, and I5,I7
// is only probable there. So the matched rows give one wrong pair and two missed ones.
const std::string kTruth = "xref1,xref2\n@I1@,@I9@\n@I2@,@I4@\n@I3@,@I5@\n@I4@,@I8@\n@I5@,@I7@\n";

TEST(QualityScore, CountsDistinctMatchedPairsOnly) {
    std::set<Pair> predicted, truth;
    std::string error;
    ASSERT_TRUE(quality::predicted_pairs(csv(kMatch), "", "", &predicted, &error)) << error;
    ASSERT_TRUE(quality::truth_pairs(csv(kTruth), &truth, &error)) << error;
    // Six rows shrink to four pairs: the repeated I3,I5 merges in the set and the probable I5,I7
    // is left out. The cells '@I4@ and '@I6@ are not quoted, so it is bare_xref that strips their
    // apostrophes.
    EXPECT_EQ(predicted, (std::set<Pair>{{"I1", "I9"}, {"I2", "I4"}, {"I3", "I5"}, {"I4", "I6"}}));
    quality::Score s = quality::score(predicted, truth);
    // Three of four predicted pairs are right, 0.75, and three of five true ones are found, 0.6,
    // so F1 is 0.9 / 1.35 = 0.6667.
    EXPECT_EQ(quality::format_score(s),
              "precision 0.7500  recall 0.6000  F1 0.6667  (predicted 4, true 5, correct 3)\n");
}

TEST(QualityScore, FullFiguresFromEitherTruthForm) {
    // The same five truth pairs as two xrefs a line, blanks and a CR between.
    const std::string febrl = "@I1@ @I9@\n@I2@  @I4@\r\n@I3@\t@I5@\n\n@I4@ @I8@\n@I5@ @I7@\n";
    std::set<Pair> truth, fromCsv;
    std::string error;
    ASSERT_TRUE(quality::read_truth(febrl, &truth, &error)) << error;
    // kTruth begins with xref1,xref2, so this call takes the CSV branch of read_truth while the
    // one above takes the branch that splits at blanks.
    ASSERT_TRUE(quality::read_truth(kTruth, &fromCsv, &error)) << error;
    EXPECT_EQ(truth, fromCsv);
    // This failing read clears truth and leaves only I1,I9 in it, which is why the good text is
    // read again before the figures are computed.
    EXPECT_FALSE(quality::read_truth("@I1@ @I9@\n@I2@\n", &truth, &error));
    EXPECT_EQ(error, "line 2 is not two xrefs");
    ASSERT_TRUE(quality::read_truth(febrl, &truth, &error)) << error;
    std::vector<quality::Scored> scored;
    ASSERT_TRUE(quality::scored_pairs(csv(kMatch), "", "", &scored, &error)) << error;
    // The bands count rows, so the repeated row makes four in 90-99, while the line for matched
    // and probable counts five distinct pairs. The Brier sum is 0.0009 + 0.0025 + 0.01 + 0.01 +
    // 0.7744 + 0.09 = 0.8878, and divided by 6 it is 0.1480.
    EXPECT_EQ(quality::format_full(scored, truth),
              "matched             precision 0.7500  recall 0.6000  F1 0.6667  (predicted 4, true 5, correct 3)\n"
              "matched + probable  precision 0.8000  recall 0.8000  F1 0.8000  (predicted 5, true 5, correct 4)\n"
              "band    pairs   true  share  middle  within 10\n"
              " 70-79       1      1  1.000  0.750   (few)\n"
              " 80-89       1      0  0.000  0.850   (few)\n"
              " 90-99       4      4  1.000  0.950   (few)\n"
              "Brier score 0.1480 over 6 reported pairs\n");
}

TEST(QualityScore, EdgeFigures) {
    struct Case {
        std::set<Pair> predicted, truth;
        const char* line;
    };
    // Two empty sets score 1, but a single empty set scores 0 on every figure. In the fourth case
    // both sets have a pair and share none, so precision and recall are both 0 and F1 must not
    // become 0 / 0.
    const Case cases[] = {
        {{}, {}, "precision 1.0000  recall 1.0000  F1 1.0000  (predicted 0, true 0, correct 0)\n"},
        {{}, {{"a", "b"}}, "precision 0.0000  recall 0.0000  F1 0.0000  (predicted 0, true 1, correct 0)\n"},
        {{{"a", "b"}}, {}, "precision 0.0000  recall 0.0000  F1 0.0000  (predicted 1, true 0, correct 0)\n"},
        {{{"a", "c"}}, {{"a", "b"}}, "precision 0.0000  recall 0.0000  F1 0.0000  (predicted 1, true 1, correct 0)\n"},
        {{{"a", "b"}, {"c", "d"}}, {{"a", "b"}, {"c", "d"}},
         "precision 1.0000  recall 1.0000  F1 1.0000  (predicted 2, true 2, correct 2)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(quality::format_score(quality::score(c.predicted, c.truth)), c.line);
}

TEST(QualityScore, OnlyRowsOfTheNamedFilesCount) {
    std::string text = std::string(kHeader) +
                       "97,matched,1,7,trees/A.ged,I1,B.ged,I9,x,y,,\r\n"
                       "97,matched,2,8,other.ged,I2,B.ged,I4,x,y,,\r\n"
                       "97,matched,3,9,A.ged,I3,C.ged,I5,x,y,,\r\n";
    std::set<Pair> predicted;
    std::string error;
    // Both names must fit. The first row does, because trees/A.ged is compared by its last
    // component; the second fails on file1 and the third on file2.
    ASSERT_TRUE(quality::predicted_pairs(csv(text), "A.ged", "B.ged", &predicted, &error)) << error;
    EXPECT_EQ(predicted, (std::set<Pair>{{"I1", "I9"}}));
}

TEST(QualityScore, RefusesFilesOfAnotherShape) {
    struct Case {
        std::string text;
        bool match;  ///< read as match.csv, else as truth
        const char* error;
    };
    // An empty text has no rows at all and must give the header error, not an access to a first
    // row. The row numbers in the messages count the header, so the first data row is row 2.
    const Case cases[] = {
        {"score,status\r\n", true, "the header is not score,status,id1,id2,file1,xref1,file2,xref2,name1,name2,life1,life2"},
        {"", true, "the header is not score,status,id1,id2,file1,xref1,file2,xref2,name1,name2,life1,life2"},
        {std::string(kHeader) + "97,matched,1,7,A.ged,I1,B.ged,I9\r\n", true, "row 2 has 8 fields, not 12"},
        {std::string(kHeader) + "97,maybe,1,7,A.ged,I1,B.ged,I9,x,y,,\r\n", true, "row 2 has the status \"maybe\""},
        {"xref2,xref1\n", false, "the header is not xref1,xref2"},
        {"xref1,xref2\nI1\n", false, "row 2 has 1 fields, not 2"},
    };
    for (const Case& c : cases) {
        std::set<Pair> pairs;
        std::string error;
        bool ok = c.match ? quality::predicted_pairs(csv(c.text), "", "", &pairs, &error)
                          : quality::truth_pairs(csv(c.text), &pairs, &error);
        // EXPECT lets the remaining cases run after one fails, and the text printed tells which
        // case it was.
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// The command line
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "match_quality_test.XXXXXX").string();
        // mkdtemp writes the unique name over the six X's in place, so it needs a writable string
        // that ends in them. Each object gets its own directory, and tests running at the same
        // time do not share files.
        path_ = ::mkdtemp(tmpl.data());
    }
    // Also removes the captured output files. Pass a TempDir by reference: a copy would delete the
    // directory at its own end, while the first object still uses it.
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string write(const char* name, const std::string& text) const {
        // The stream is a temporary, closed and flushed at the end of this statement, so the file
        // is complete before its path is handed on. Binary mode keeps the CR LF bytes as written.
        std::ofstream(path_ / name, std::ios::binary) << text;
        return (path_ / name).string();
    }
    std::string path(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct Outcome {
    // The exit status, or -1 when the program did not exit normally, for example when a signal
    // ended it.
    int status;
    std::string out, err;
};

std::string read_file(const std::string& p) {
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the program in a child process and returns its status and both output streams. args is
// taken by value because execv wants pointers to non-const characters.
Outcome run_quality(const TempDir& dir, std::vector<std::string> args) {
    // Each call uses the same two names; opening them with "w" empties them, so nothing remains
    // from an earlier run in the same directory.
    std::string out = dir.path("stdout"), err = dir.path("stderr");
    pid_t pid = ::fork();
    if (pid == 0) {
        std::string prog = MATCH_QUALITY_PATH;
        // Holds bare pointers into prog and args, so neither may change or go away before execv.
        // The list must end with a null pointer.
        std::vector<char*> argv{prog.data()};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Redirected before execv, so the new program inherits the files as its standard streams.
        // _exit leaves the child at once, without running the exit handlers it copied from the
        // test process.
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(127);
        ::execv(prog.c_str(), argv.data());
        // Reached only when execv fails, since it does not return otherwise. The tests expect 0, 1
        // or 2, so 127 shows up as a mismatch.
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The files are read only after waitpid has seen the child end, so they hold its whole output.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

TEST(QualityCommandLine, PrintsTheFiguresAndChecksTheMinimums) {
    TempDir dir;
    std::string m = dir.write("match.csv", kMatch), t = dir.write("truth.csv", kTruth);
    const std::string line = "precision 0.7500  recall 0.6000  F1 0.6667  (predicted 4, true 5, correct 3)\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // A minimum is met by an equal figure: precision 0.75 passes --min-precision 0.75. Falling
    // below gives status 1 and one message per minimum, with the figures still on stdout. With
    // X.ged no row counts, yet the status is 0 because no minimum was asked for.
    const Case cases[] = {
        {{m, t}, 0, line, ""},
        {{"--min-f1", "0.66", "--min-precision", "0.75", m, t}, 0, line, ""},
        {{"--min-f1", "0.95", m, t}, 1, line, "match_quality: F1 0.6667 is below 0.9500\n"},
        {{"--min-f1", "0.95", "--min-precision", "0.98", m, t}, 1, line,
         "match_quality: F1 0.6667 is below 0.9500\nmatch_quality: precision 0.7500 is below 0.9800\n"},
        {{"--errors", m, t}, 0, line + "wrong I4,I6\nmissed I4,I8\nmissed I5,I7\n", ""},
        {{"--file1", "A.ged", "--file2", "X.ged", m, t}, 0,
         "precision 0.0000  recall 0.0000  F1 0.0000  (predicted 0, true 5, correct 0)\n", ""},
    };
    for (const Case& c : cases) {
        Outcome r = run_quality(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(QualityCommandLine, RefusesWrongArgumentsAndFiles) {
    TempDir dir;
    std::string m = dir.write("match.csv", kMatch), t = dir.write("truth.csv", kTruth);
    std::string bad = dir.write("bad.csv", "xref1,xref2\n\"I1,I2\n");
    // Only the path is made, no file, so that opening it fails.
    std::string missing = dir.path("missing.csv");
    const std::string usage =
        "usage: match_quality [--file1 NAME] [--file2 NAME] [--min-f1 X] [--min-precision X] [--errors]\n"
        "                     [--full] MATCH_CSV TRUTH_CSV\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Wrong arguments bring the usage text after the message; a file that cannot be read or parsed
    // brings the message alone. The last case passes the truth file as MATCH_CSV, where its header
    // is refused.
    const Case cases[] = {
        {{m}, "match_quality: wants MATCH_CSV and TRUTH_CSV\n" + usage},
        {{m, t, t}, "match_quality: too many files\n" + usage},
        {{"--min-f1", "2", m, t}, "match_quality: --min-f1 wants a number from 0 to 1\n" + usage},
        {{"--verbose", m, t}, "match_quality: unknown option --verbose\n" + usage},
        {{m, t, "--file1"}, "match_quality: missing value after --file1\n" + usage},
        {{missing, t}, "match_quality: cannot read " + missing + ": No such file or directory\n"},
        {{m, bad}, "match_quality: " + bad + ": line 2: unterminated quoted field\n"},
        {{t, t}, "match_quality: " + t +
                     ": the header is not score,status,id1,id2,file1,xref1,file2,xref2,name1,name2,life1,life2\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run_quality(dir, c.args);
        // Status 2 keeps a wrong call or file apart from status 1, a figure below its minimum.
        // Stdout must stay empty, so no figures may be printed before the error is found.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
