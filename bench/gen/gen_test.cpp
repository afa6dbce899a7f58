// gedgen's invariants: a seed gives the same bytes; every link points at a
// record of the right kind and is mirrored on the other side; the truth file
// pairs persons that exist in both trees and are the same person; noise
// changes records only when asked; bad command lines are refused.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gen.h"
#include "tables.h"

namespace {

// Helpers: files, processes and a small GEDCOM line reader
std::string read_stream(FILE* f) {
    std::string s;
    // The writer leaves the position at the end, where a read would find nothing. C also requires
    // repositioning between writing to a stream and reading from it.
    std::rewind(f);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

std::string read_file(const std::filesystem::path& p) {
    // Binary mode keeps line ends as they are for byte comparisons. A file that can't be opened
    // gives an empty string rather than an error, so a caller that needs the file has to check for
    // that.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string single_tree(int32_t persons, uint64_t seed) {
    gen::Population pop = gen::build_population(persons, seed);
    FILE* f = std::tmpfile();
    // EXPECT rather than ASSERT, here and in the other helpers that return a value: ASSERT returns
    // without one and compiles only in void functions.
    EXPECT_EQ(gen::write_single(pop, f), 0);
    std::string s = read_stream(f);
    std::fclose(f);
    return s;
}

struct PairText {
    std::string a, b, truth;
};

PairText pair_trees(int32_t persons, uint64_t seed, double noise) {
    // The population is larger than one tree, since each researcher knows just a part of it. The
    // same seed drives both the population and the two writers, so three arguments fix all three
    // texts.
    gen::Population pop = gen::build_population(gen::pair_population_size(persons), seed);
    FILE* a = std::tmpfile();
    FILE* b = std::tmpfile();
    FILE* t = std::tmpfile();
    EXPECT_EQ(gen::write_pair(pop, seed, noise, {a, b, t}), 0);
    PairText out{read_stream(a), read_stream(b), read_stream(t)};
    std::fclose(a);
    std::fclose(b);
    std::fclose(t);
    return out;
}

struct Line {
    // xref stays empty unless the line defines a record; a pointer such as the one in "1 FAMS
    // @F1@" is in value.
    int level;
    std::string xref, tag, value;
};

struct Record {
    std::string type;         ///< INDI, FAM, HEAD...
    std::vector<Line> lines;  ///< the lines below level 0
};

// Records by xref, and the order of level-0 tags; fails the test on a line
// that is not "level [@xref@] tag [value]" with the level at most one deeper.
struct Tree {
    std::map<std::string, Record> records;
    std::vector<std::string> order;  ///< xref or tag of each level-0 line
};

Tree parse(const std::string& text) {
    Tree t;
    std::istringstream in(text);
    std::string raw;
    // Starting at -1 forces the first line to level 0.
    int previous = -1;
    // Points into t.records. Later insertions don't move the elements of a std::map, so the
    // pointer stays good while the tree grows.
    Record* current = nullptr;
    while (std::getline(in, raw)) {
        EXPECT_FALSE(raw.empty());
        // getline splits at LF and would leave a CR at the end of the line, so this catches CRLF
        // output.
        EXPECT_EQ(raw.find('\r'), std::string::npos);
        // The length is in bytes, level and tag included; a Hebrew, Arabic or Cyrillic letter
        // counts as two.
        EXPECT_LE(raw.size(), 255u) << raw;
        std::istringstream ls(raw);
        Line l;
        ls >> l.level;
        // A level may rise by one or fall by any amount: 2 may follow 1, and 0 may follow 3, but 3
        // may not follow 1.
        EXPECT_LE(l.level, previous + 1) << raw;
        previous = l.level;
        std::string word;
        ls >> word;
        // Looks at the second word alone, so "0 @I1@ INDI" gives an xref, while in "1 HUSB @I1@"
        // the second word is the tag.
        if (word.size() > 2 && word.front() == '@' && word.back() == '@') {
            l.xref = word;
            ls >> word;
        }
        l.tag = word;
        // Takes the rest of the line with its inner blanks, after skipping those in front. On a
        // line without a value the read fails and value stays empty, which is accepted.
        std::getline(ls >> std::ws, l.value);
        if (l.level == 0) {
            // Records without an xref, such as HEAD and TRLR, are stored under their tag. A second
            // one with the same key fails the check below, and its lines join those of the first.
            std::string key = l.xref.empty() ? l.tag : l.xref;
            EXPECT_EQ(t.records.count(key), 0u) << "duplicate record " << key;
            t.order.push_back(key);
            current = &t.records[key];
            current->type = l.tag;
        } else if (current) {
            current->lines.push_back(l);
        }
    }
    return t;
}

// The values of the record's own lines with this tag, in file order. Level 1 is required so that a
// tag nested under an event or a name isn't taken for one of the person or family.
std::vector<std::string> values(const Record& r, const std::string& tag) {
    std::vector<std::string> v;
    for (const Line& l : r.lines)
        if (l.level == 1 && l.tag == tag) v.push_back(l.value);
    return v;
}

// Every FAMC/FAMS/HUSB/WIFE/CHIL names a record of the right type, and each
// link is mirrored: FAMS <-> HUSB/WIFE, FAMC <-> CHIL.
void expect_consistent_links(const Tree& t) {
    // False for an unknown xref as well as for a wrong type, so the ASSERTs that use it also
    // protect the at() calls that follow them.
    auto has = [&t](const std::string& x, const char* type) {
        auto it = t.records.find(x);
        return it != t.records.end() && it->second.type == type;
    };
    auto count = [](const std::vector<std::string>& v, const std::string& x) {
        return std::count(v.begin(), v.end(), x);
    };
    for (const auto& [x, r] : t.records) {
        if (r.type == "INDI") {
            for (const auto& f : values(r, "FAMC")) {
                ASSERT_TRUE(has(f, "FAM")) << x << " FAMC " << f;
                // Exactly one, so a child listed twice in the family fails just like a missing
                // one.
                EXPECT_EQ(count(values(t.records.at(f), "CHIL"), x), 1) << x << " FAMC " << f;
            }
            for (const auto& f : values(r, "FAMS")) {
                ASSERT_TRUE(has(f, "FAM")) << x << " FAMS " << f;
                const Record& fam = t.records.at(f);
                // Adding both roles accepts either one, but a person who is husband and wife of
                // the same family gives 2 and fails.
                EXPECT_EQ(count(values(fam, "HUSB"), x) + count(values(fam, "WIFE"), x), 1) << x << " FAMS " << f;
            }
        } else if (r.type == "FAM") {
            // The way back from the family. The INDI branch alone would miss a family that names a
            // person who has no link to it.
            for (const char* tag : {"HUSB", "WIFE"})
                for (const auto& p : values(r, tag)) {
                    ASSERT_TRUE(has(p, "INDI")) << x << " " << tag << " " << p;
                    EXPECT_EQ(count(values(t.records.at(p), "FAMS"), x), 1) << x << " " << tag << " " << p;
                }
            for (const auto& p : values(r, "CHIL")) {
                ASSERT_TRUE(has(p, "INDI")) << x << " CHIL " << p;
                EXPECT_EQ(count(values(t.records.at(p), "FAMC"), x), 1) << x << " CHIL " << p;
            }
        }
    }
}

// HEAD first with CHAR UTF-8, one SUBM, TRLR last.
void expect_frame(const Tree& t) {
    // Stops here on an empty or cut tree, since front() and back() need at least one element.
    ASSERT_GE(t.order.size(), 3u);
    EXPECT_EQ(t.order.front(), "HEAD");
    EXPECT_EQ(t.order.back(), "TRLR");
    const Record& head = t.records.at("HEAD");
    // Comparing whole vectors also fails when CHAR appears twice.
    EXPECT_EQ(values(head, "CHAR"), std::vector<std::string>{"UTF-8"});
    EXPECT_EQ(t.records.at("@U1@").type, "SUBM");
}

size_t count_type(const Tree& t, const char* type) {
    size_t n = 0;
    for (const auto& [x, r] : t.records) n += r.type == type;
    return n;
}

std::vector<std::pair<std::string, std::string>> truth_rows(const std::string& csv) {
    std::istringstream in(csv);
    std::string row;
    // Takes the header off, so the loop below sees data rows alone. An empty file leaves row empty
    // and fails the comparison.
    std::getline(in, row);
    EXPECT_EQ(row, "xref1,xref2");
    std::vector<std::pair<std::string, std::string>> rows;
    while (std::getline(in, row)) {
        size_t comma = row.find(',');
        EXPECT_NE(comma, std::string::npos) << row;
        // If the comma is missing, npos + 1 wraps to 0 and both halves become the whole row, so
        // the test goes on after the failure reported above.
        rows.emplace_back(row.substr(0, comma), row.substr(comma + 1));
    }
    return rows;
}

// The lines of a person that describe it, without its links and name parts.
std::vector<std::string> facts(const Record& r) {
    std::vector<std::string> v;
    for (const Line& l : r.lines) {
        // Links hold xrefs, which tree B numbers in its own way, so they would differ even for
        // identical persons. The name as a whole is still compared through NAME.
        if (l.tag == "FAMC" || l.tag == "FAMS" || l.tag == "GIVN" || l.tag == "SURN") continue;
        v.push_back(std::to_string(l.level) + " " + l.tag + " " + l.value);
    }
    return v;
}

// Runs the built gedgen; returns the exit status and puts stderr in *err.
int run_gedgen(const std::vector<std::string>& args, std::string* err) {
    // The process id keeps test processes that run at the same time from writing to one file.
    std::filesystem::path errFile = std::filesystem::temp_directory_path() /
                                    ("gedgen_err_" + std::to_string(::getpid()));
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string prog = GEDGEN_PATH;
        argv.push_back(prog.data());
        // execv wants pointers to writable characters and args is const. The copies must live
        // until the call, because argv holds pointers into them.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!std::freopen(errFile.c_str(), "w", stderr)) _exit(127);
        ::execv(prog.c_str(), argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and the flushing of
        // buffers inherited from the parent, which could print test output twice. 127 is none of
        // the statuses the tests expect.
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    *err = read_file(errFile);
    std::filesystem::remove(errFile);
    // A gedgen killed by a signal gives -1, so a crash can't pass for an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TempDir {
public:
    TempDir() {
        // mkdtemp writes the final name over the X's, so it needs this modifiable string and not a
        // literal.
        std::string tmpl = (std::filesystem::temp_directory_path() / "gedgen_test.XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    // Deletes the directory with its files, also when a failed ASSERT leaves the test early.
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The tests

TEST(GedgenSingle, SameSeedGivesSameBytesAndOtherSeedsOtherTrees) {
    std::string first = single_tree(500, 42);
    // Each call builds its population anew, so state carried over from one call to the next would
    // show up here as a difference.
    EXPECT_EQ(single_tree(500, 42), first);
    EXPECT_NE(single_tree(500, 43), first);
}

// The whole output of a small tree, kept as a file: the same bytes with
// every compiler and standard library, and the format a reviewer can read.
TEST(GedgenSingle, SmallTreeIsExactlyTheKeptOne) {
    std::string expected = read_file(std::filesystem::path(GEDGEN_TESTDATA) / "single_12_seed5.ged");
    // read_file returns an empty string for a missing file; stopping here tells that apart from a
    // changed tree.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(single_tree(12, 5), expected);
}

TEST(GedgenSingle, TreesHaveTheRequestedPersonsAndConsistentLinks) {
    // 2 is the smallest population allowed and 3 the first odd one. The count also serves as the
    // seed, so the four trees don't share one.
    for (int32_t persons : {2, 3, 150, 2000}) {
        SCOPED_TRACE(persons);
        Tree t = parse(single_tree(persons, static_cast<uint64_t>(persons)));
        expect_frame(t);
        EXPECT_EQ(count_type(t, "INDI"), static_cast<size_t>(persons));
        EXPECT_GE(count_type(t, "FAM"), 1u);
        expect_consistent_links(t);
    }
}

// The population itself is a possible one: every child is born at least 12
// years after each parent whose birth is known, whether or not the couple's
// wedding is on record.
TEST(GedgenPopulation, ChildrenAreBornAfterTheirParentsGrewUp) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        gen::Population pop = gen::build_population(20000, seed);
        size_t checked = 0, early = 0;
        for (const gen::Family& f : pop.families)
            for (int32_t child : f.children)
                for (int32_t parent : {f.husband, f.wife}) {
                    int32_t p = pop.persons[static_cast<size_t>(parent)].birth.date.year;
                    int32_t c = pop.persons[static_cast<size_t>(child)].birth.date.year;
                    // Year 0 means no date known; taken as a number it would give a huge or
                    // negative age.
                    if (!p || !c) continue;
                    ++checked;
                    // Adds 1 for a parent too young: born 1800 with a child in 1811 counts as
                    // early, with a child in 1812 not.
                    early += c - p < 12;
                }
        // Guards against passing with nothing compared, as would happen if birth years went
        // missing.
        EXPECT_GT(checked, 10000u);
        EXPECT_EQ(early, 0u);
    }
}

TEST(GedgenPair, TreesOverlapPartlyAndTruthNamesPersonsOfBoth) {
    for (double noise : {0.0, 0.1, 1.0}) {
        SCOPED_TRACE(noise);
        PairText p = pair_trees(1000, 11, noise);
        Tree a = parse(p.a), b = parse(p.b);
        expect_frame(a);
        expect_frame(b);
        expect_consistent_links(a);
        expect_consistent_links(b);
        auto rows = truth_rows(p.truth);
        std::set<std::string> seen1, seen2;
        for (const auto& [x1, x2] : rows) {
            // The lookup goes through count first, so an unknown xref becomes a failed comparison
            // that names it instead of an exception from at().
            EXPECT_EQ(a.records.count(x1) ? a.records.at(x1).type : "", "INDI") << x1;
            EXPECT_EQ(b.records.count(x2) ? b.records.at(x2).type : "", "INDI") << x2;
            // insert reports false for a repeated xref. Checked on both sides, this makes the
            // truth a one-to-one pairing.
            EXPECT_TRUE(seen1.insert(x1).second) << x1;
            EXPECT_TRUE(seen2.insert(x2).second) << x2;
        }
        size_t inA = count_type(a, "INDI"), inB = count_type(b, "INDI");
        EXPECT_GT(inA, 750u);
        EXPECT_LT(inA, 1250u);
        EXPECT_GT(inB, 750u);
        EXPECT_LT(inB, 1250u);
        // Each researcher knows persons the other does not.
        EXPECT_LT(rows.size(), inA - 50);
        EXPECT_LT(rows.size(), inB - 50);
        // By the rates in gen.h, tree A holds 0.7 * 0.9 + 0.15 = 78% of the population and both
        // trees 0.7 * 0.81 = 57%, so about 73% of A should be paired. Half leaves room for chance.
        EXPECT_GT(rows.size(), inA / 2);
    }
}

// Without noise the two records of a truth row tell the same facts; with
// noise a share of them differ, more at a higher level.
TEST(GedgenPair, NoiseLevelScalesHowManyPairedRecordsDiffer) {
    struct Case {
        double noise;
        double minShare, maxShare;
    };
    // The bounds at noise 0 are both zero, so a single differing pair fails. The others are wide
    // because the share depends on the draws of this seed.
    for (Case c : {Case{0.0, 0.0, 0.0}, Case{0.1, 0.15, 0.75}, Case{1.0, 0.85, 1.0}}) {
        SCOPED_TRACE(c.noise);
        PairText p = pair_trees(1000, 3, c.noise);
        Tree a = parse(p.a), b = parse(p.b);
        auto rows = truth_rows(p.truth);
        // Also keeps the share below from dividing by zero.
        ASSERT_FALSE(rows.empty());
        size_t differ = 0;
        for (const auto& [x1, x2] : rows) differ += facts(a.records.at(x1)) != facts(b.records.at(x2));
        double share = static_cast<double>(differ) / static_cast<double>(rows.size());
        EXPECT_GE(share, c.minShare);
        EXPECT_LE(share, c.maxShare);
    }
}

TEST(GedgenPair, TreeBHasItsOwnRecordOrderAndXrefs) {
    PairText p = pair_trees(300, 5, 0.0);
    Tree b = parse(p.b);
    // B interleaves families with persons instead of listing persons first.
    size_t firstFam = 0;
    while (b.records.at(b.order[firstFam]).type != "FAM") ++firstFam;
    size_t lastIndi = b.order.size() - 1;
    while (b.records.at(b.order[lastIndi]).type != "INDI") --lastIndi;
    EXPECT_LT(firstFam, lastIndi);
    size_t sameXref = 0;
    auto rows = truth_rows(p.truth);
    for (const auto& [x1, x2] : rows) sameXref += x1 == x2;
    // Two separate numberings still agree on a few persons by chance, so a tenth is tolerated
    // rather than none.
    EXPECT_LT(sameXref, rows.size() / 10);
}

TEST(GedgenTables, DiacriticsAreDroppedOrTranscribed) {
    struct Case {
        const char* name;
        bool transcribe;
        const char* expected;
    };
    // The flag matters where a letter has two spellings: ü becomes u or ue. ß becomes ss even
    // without it, and a plain ASCII name comes back unchanged.
    for (Case c : {Case{"Müller", false, "Muller"}, Case{"Müller", true, "Mueller"},
                   Case{"Dvořák", false, "Dvorak"}, Case{"Weiß", false, "Weiss"},
                   Case{"Sørensen", true, "Soerensen"}, Case{"Åberg", true, "Aaberg"},
                   Case{"Łukasz", false, "Lukasz"}, Case{"Smith", true, "Smith"}}) {
        EXPECT_EQ(gen::drop_diacritics(c.name, c.transcribe), c.expected) << c.name;
    }
}

TEST(GedgenCommandLine, WritesTheFilesItIsAskedFor) {
    TempDir dir;
    std::string err;
    EXPECT_EQ(run_gedgen({"single", "--persons", "12", "--seed", "5", "--out", (dir / "s.ged").string()}, &err), 0);
    EXPECT_EQ(err, "");
    // Ties the command to the library: the file must hold the very bytes the functions give for
    // the same count and seed, so an option parsed wrongly shows up here.
    EXPECT_EQ(read_file(dir / "s.ged"), single_tree(12, 5));
    EXPECT_EQ(run_gedgen({"pair", "--persons", "200", "--seed", "9", "--noise", "0.1", "--out1",
                          (dir / "a.ged").string(), "--out2", (dir / "b.ged").string(), "--truth",
                          (dir / "t.csv").string()},
                         &err),
              0);
    EXPECT_EQ(err, "");
    PairText p = pair_trees(200, 9, 0.1);
    EXPECT_EQ(read_file(dir / "a.ged"), p.a);
    EXPECT_EQ(read_file(dir / "b.ged"), p.b);
    EXPECT_EQ(read_file(dir / "t.csv"), p.truth);
}

TEST(GedgenCommandLine, RefusesWrongCommandLinesAndUnwritableFiles) {
    // Spelled out in full, so a change to the help text has to be made here too. It follows the
    // message for a wrong command line, but not the one for a file that can't be written.
    const std::string usage =
        "usage: gedgen single --persons N [--seed S] --out FILE\n"
        "       gedgen pair --persons N [--seed S] [--noise X] --out1 A.ged --out2 B.ged --truth T.csv\n"
        "  N: 2..10000000 persons (per tree for pair); S: a 64-bit seed (1);\n"
        "  X: noise level 0..1 scaling every noise rate (0.1, moderate)\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 2 is for a wrong command line, 1 for a failed write. "12x" checks that trailing
    // characters are refused, "-1" that a negative seed doesn't wrap to a large one. /dev/full can
    // be opened but fails on writing, which tests errors that appear after the open.
    const Case cases[] = {
        {{}, 2, "gedgen: no command\n" + usage},
        {{"triple"}, 2, "gedgen: unknown command triple\n" + usage},
        {{"single", "--out", "x.ged"}, 2, "gedgen: --persons is required\n" + usage},
        {{"single", "--persons", "1", "--out", "x.ged"}, 2, "gedgen: --persons wants a number from 2 to 10000000\n" + usage},
        {{"single", "--persons", "12x", "--out", "x.ged"}, 2, "gedgen: --persons wants a number from 2 to 10000000\n" + usage},
        {{"single", "--persons", "12", "--seed", "-1", "--out", "x.ged"}, 2,
         "gedgen: --seed wants a number from 0 to 18446744073709551615\n" + usage},
        {{"single", "--persons", "12"}, 2, "gedgen: --out is required\n" + usage},
        {{"single", "--persons", "12", "--noise", "0.1", "--out", "x.ged"}, 2, "gedgen: unknown option --noise\n" + usage},
        {{"single", "--persons"}, 2, "gedgen: missing value after --persons\n" + usage},
        {{"pair", "--persons", "12", "--noise", "1.5", "--out1", "a", "--out2", "b", "--truth", "t"}, 2,
         "gedgen: --noise wants a number from 0 to 1\n" + usage},
        {{"pair", "--persons", "12", "--out1", "a", "--out2", "b"}, 2,
         "gedgen: --out1, --out2 and --truth are required\n" + usage},
        {{"single", "--persons", "12", "--out", "/nonexistent-dir/x.ged"}, 1,
         "gedgen: cannot write /nonexistent-dir/x.ged: No such file or directory\n"},
        {{"single", "--persons", "12", "--out", "/dev/full"}, 1, "gedgen: cannot write /dev/full: No space left on device\n"},
    };
    for (const Case& c : cases) {
        std::string err;
        // The empty command line has no args[0] to print, hence the separate label.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_EQ(run_gedgen(c.args, &err), c.status);
        EXPECT_EQ(err, c.err);
    }
}

// The forms of real exports (forms.h): none without noise; at full noise
// persons of both trees share _UIDs, and names in other scripts, married
// names, designations and dates in other forms and languages appear.
TEST(GedgenPair, RealExportFormsAppearWithNoise) {
    for (double noise : {0.0, 1.0}) {
        SCOPED_TRACE(noise);
        PairText p = pair_trees(1000, 4, noise);
        Tree a = parse(p.a), b = parse(p.b);
        size_t sharedUid = 0, differentUid = 0;
        for (const auto& [x1, x2] : truth_rows(p.truth)) {
            // Persons without a _UID in either tree are skipped below, so the two counters cover
            // pairs that can be compared.
            auto ua = values(a.records.at(x1), "_UID"), ub = values(b.records.at(x2), "_UID");
            if (ua.empty() || ub.empty()) continue;
            (ua[0].substr(0, 32) == ub[0].substr(0, 32) ? sharedUid : differentUid)++;
        }
        auto count = [&p](const char* text) {
            size_t n = 0;
            for (const std::string* s : {&p.a, &p.b})
                for (size_t at = s->find(text); at != std::string::npos; at = s->find(text, at + 1)) ++n;
            return n;
        };
        // The leading line feed ties a form to the start of a line. \xD7, \xD8 and \xD0 are first
        // bytes of Hebrew, Arabic and Cyrillic letters in UTF-8, so those three find names that
        // begin in such a script. "/19" finds slash dates with a year from 1900 on, or with 19 as
        // the day in second place.
        const char* forms[] = {"\n2 _MARNM ", "\n2 TYPE married\n", " of_", "\n1 NAME \xD7",
                               "\n1 NAME \xD8", "\n1 NAME \xD0", "DATE EITHER ", "DATE Abt. ",
                               " März ", "/19", "\n1 _FSFTID "};
        for (const char* form : forms) {
            SCOPED_TRACE(form);
            if (noise == 0.0) EXPECT_EQ(count(form), 0u);
            else EXPECT_GT(count(form), 0u);
        }
        if (noise == 0.0) {
            EXPECT_EQ(sharedUid + differentUid, 0u);
        } else {
            // At level 1 the rates in apply_forms give 0.3 * 0.8 * 0.8 = 19% of the pairs a _UID
            // shared by both trees.
            EXPECT_GT(sharedUid, 100u);
            EXPECT_GT(differentUid, 100u);
        }
    }
}

// The residences and the harder deviations of phenomena.h: at noise 0 the
// paired persons carry the same residence on both sides and nothing else
// differs; with noise some residences are left out or moved, and some call
// names differ beyond a variant.
TEST(GedgenPair, ResidencesAndHarderDeviations) {
    for (double noise : {0.0, 1.0}) {
        SCOPED_TRACE(noise);
        PairText p = pair_trees(1000, 4, noise);
        Tree a = parse(p.a), b = parse(p.b);
        auto residence = [](const Record& r) {
            // Writing k + 1 < size instead of k < size - 1 keeps an empty record from wrapping to
            // a huge bound. PLAC must follow RESI directly; the first such place is returned.
            for (size_t k = 0; k + 1 < r.lines.size(); ++k)
                if (r.lines[k].level == 1 && r.lines[k].tag == "RESI" && r.lines[k + 1].tag == "PLAC")
                    return r.lines[k + 1].value;
            return std::string();
        };
        auto address = [](const Record& r) {
            // Here the match is two lines below RESI, so one line, such as the place, stands
            // between them.
            for (size_t k = 0; k + 2 < r.lines.size(); ++k)
                if (r.lines[k].level == 1 && r.lines[k].tag == "RESI" && r.lines[k + 2].tag == "ADDR")
                    return r.lines[k + 2].value;
            return std::string();
        };
        size_t both = 0, differ = 0, oneSide = 0, pairs = 0;
        size_t addressBoth = 0, addressDiffer = 0;
        for (const auto& [x1, x2] : truth_rows(p.truth)) {
            std::string ra = residence(a.records.at(x1)), rb = residence(b.records.at(x2));
            ++pairs;
            // A pair falls into one of three groups: same residence, different ones, or one on a
            // single side. Pairs with none are counted in pairs alone.
            if (!ra.empty() && !rb.empty()) (ra == rb ? both : differ)++;
            else if (!ra.empty() || !rb.empty()) ++oneSide;
            std::string aa = address(a.records.at(x1)), ab = address(b.records.at(x2));
            if (!aa.empty() && !ab.empty()) (aa == ab ? addressBoth : addressDiffer)++;
        }
        // Integer division: with 700 pairs more than 233 must agree without noise, and more than
        // 87 at full noise, where some are left out or moved.
        EXPECT_GT(both, pairs / (noise == 0.0 ? 3 : 8));
        // A street address for some residences: the household's, which
        // others of the house share.
        EXPECT_GT(addressBoth, both / 6);
        EXPECT_LT(addressBoth, both / 2);
        // Counts the persons of tree A at each address, to see whether households share one.
        std::map<std::string, int> atAddress;
        for (const auto& [xref, r] : a.records)
            if (std::string s = address(r); !s.empty()) ++atAddress[s];
        size_t shared = 0;
        // Adds one per address with several persons, not one per person.
        for (const auto& [s, n] : atAddress) shared += n > 1;
        if (noise == 0.0) {
            EXPECT_GT(shared, 10u);
            // One sum for three counters: without noise, any difference between paired residences
            // or addresses fails.
            EXPECT_EQ(differ + oneSide + addressDiffer, 0u);
        } else {
            EXPECT_GT(differ, 10u);
            EXPECT_GT(oneSide, 50u);
            EXPECT_GT(addressDiffer, 5u);
        }
    }
}

}  // namespace
