// merge end to end: the built load.exe fills a scratch workspace and the
// built merge writes the tree, checked byte for byte (the example trees, the
// facts a matched pair adds), as a round trip of the loaded file (database 2
// empty), and in every way it refuses to run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <vector>

#include "fixture.h"
#include "merge.h"

namespace fs = std::filesystem;

namespace {

// Each test makes its own Workspace, so no test sees another's databases. The constructor only
// lays out the directory and copies the two example trees. A test then loads what it needs with
// load_into, calls fix_load_date if database 2 is loaded and its date reaches the output, and runs
// merge last.
struct Workspace {
    ScratchDir dir;
    Workspace()
    {
        fs::create_directory(dir.path + "/data");
        fs::copy_file(EXAMPLES_DIR "/ruth.ged", dir.path + "/ruth.ged");
        fs::copy_file(EXAMPLES_DIR "/daniel.ged", dir.path + "/daniel.ged");
    }
    // The arguments are taken by value because the program name is put in front of them: {"a.ged",
    // "b.ged"} is run as merge a.ged b.ged. The default applies only when no argument is given; an
    // explicit empty list runs merge with no output name, which the usage case below relies on.
    RunResult merge(std::vector<std::string> args = {"out.ged"})
    {
        args.insert(args.begin(), "merge");
        return run_program(dir.path, MERGE_BINARY, args);
    }
    bool has(const std::string& name) { return fs::exists(dir.path + "/" + name); }
    std::string file(const std::string& name) { return read_file(dir.path + "/" + name); }
    // The load date merge gives database 2's file: the time of its master,
    // set to 15 JAN 2026 so that the output does not depend on the day.
    void fix_load_date()
    {
        using namespace std::chrono;
        // Noon UTC rather than midnight, so that the local date is still 15 JAN in zones up to 12
        // hours behind UTC and in those less than 12 hours ahead.
        sys_seconds when = sys_days{year{2026} / January / 15} + hours{12};
        // last_write_time throws when the file is missing, so this must come after database 2 has
        // been loaded. Loading it again afterwards would call for setting the time again.
        fs::last_write_time(dir.path + "/data/2master", file_clock::from_sys(when));
    }
};

// The records of a GEDCOM text: each a list of (level, text after the
// level) lines, line ends and a byte-order mark aside.
using Lines = std::vector<std::pair<int, std::string>>;
// Cuts the text into lines and starts a new record at each level 0 line. Every record returned
// therefore has at least one line, its level 0 line first, which xref_of and tag_of count on when
// they read r[0].
std::vector<Lines> records_of(const std::string& text)
{
    std::vector<Lines> out;
    // Without this skip the first line would begin with a byte that is no digit and be dropped,
    // and the lines of HEAD below it would have no record to go to.
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
        // Stopping at either character handles LF, CR and CRLF alike: after the CR of a CRLF, the
        // LF ends an empty line, which the test below drops.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        std::string l = text.substr(at, end - at);
        at = end + 1;
        size_t digits = l.find_first_not_of("0123456789");
        // Skips empty lines, lines that do not start with a level, and lines that are a level and
        // no more. This also keeps std::stoi from being handed a text without digits.
        if (l.empty() || digits == 0 || digits == std::string::npos)
            continue;
        int level = std::stoi(l.substr(0, digits));
        // Several blanks after the level count as one, but blanks at the end of the line stay in
        // the text, so the round trip compares them too.
        std::string rest = l.substr(l.find_first_not_of(' ', digits));
        if (level == 0)
            out.emplace_back();
        // Lines before the first level 0 line belong to no record and are left out.
        if (!out.empty())
            out.back().emplace_back(level, rest);
    }
    return out;
}

// Gives the xref with its at signs, "@I1@" for "@I1@ INDI", and "" for a record without one, such
// as HEAD.
std::string xref_of(const Lines& r)
{
    return r[0].second[0] == '@' ? r[0].second.substr(0, r[0].second.find(' ')) : "";
}
// The tag is the word after the xref, if there is one: "@N1@ NOTE Shared note" gives "NOTE". For
// "TRLR", which has no blank, find returns npos and substr takes the whole text.
std::string tag_of(const Lines& r)
{
    std::string s = r[0].second;
    if (s[0] == '@')
        s = s.substr(s.find(' ') + 1);
    return s.substr(0, s.find(' '));
}

// "" when every record of source (HEAD and TRLR aside) is in written, the
// records of each tag in their order, line for line, with their xrefs
// renumbered one to one; else the first difference. (A pointer to no record
// of the file is left out with the lines below it.)
std::string round_trip_difference(const std::string& source, const std::string& written)
{
    // Grouping by tag keeps the file order within a tag but forgets the order between tags. That
    // is needed because merge may move records: the GEDCOM 7 test below has its second submitter
    // written after the families.
    auto by_tag = [](const std::vector<Lines>& all) {
        std::map<std::string, std::vector<Lines>> out;
        for (const Lines& r : all)
            if (tag_of(r) != "HEAD" && tag_of(r) != "TRLR")
                out[tag_of(r)].push_back(r);
        return out;
    };
    auto a = by_tag(records_of(source)), b = by_tag(records_of(written));
    // Two maps, one for each direction, make the renumbering one to one. They are filled for all
    // tags before any line is compared, because a record may point at one whose tag comes later in
    // the map.
    std::map<std::string, std::string> renamed, back;
    for (const auto& [tag, records] : a) {
        // A tag missing from the written text gets an empty list from operator[] and so is
        // reported as 0 written. Only the tags of source are gone through: a record merge adds
        // under a tag source lacks, such as its own submitter, is no difference.
        if (b[tag].size() != records.size())
            return std::to_string(records.size()) + " " + tag + " records, "
                   + std::to_string(b[tag].size()) + " written";
        for (size_t i = 0; i < records.size(); ++i) {
            std::string x = xref_of(records[i]), y = xref_of(b[tag][i]);
            // emplace does not overwrite, and its second member is false when the key is already
            // there. The first call thus catches an xref used twice in source, the second catches
            // two source records written under the same xref.
            if (!renamed.emplace(x, y).second || !back.emplace(y, x).second)
                return "xref " + x + " not renumbered one to one";
        }
    }
    for (const auto& [tag, records] : a) {
        for (size_t i = 0; i < records.size(); ++i) {
            Lines want;
            // The level of a pointer line that was left out, or -1. After "1 FAMS @VOID@" it is 1,
            // so a "2 NOTE" below is passed over; the next line of level 1 or less sets it back to
            // -1 and is compared again.
            int skipBelow = -1;
            for (const auto& [level, text] : records[i]) {
                if (skipBelow >= 0 && level > skipBelow)
                    continue;
                skipBelow = -1;
                std::string t = text;
                if (level == 0) {
                    // Only the xref is exchanged; the tag and any value after it must come back
                    // unchanged: "@N1@ NOTE Shared note" keeps everything from its first blank on.
                    t = renamed[xref_of(records[i])] + t.substr(t.find(' '));
                } else {
                    size_t blank = t.find(' ');
                    std::string value = blank == std::string::npos ? "" : t.substr(blank + 1);
                    if (merge_is_pointer(value)) {
                        // Looked up with find, not operator[], which would add an empty entry and
                        // make the unknown xref look known the next time it is met.
                        auto it = renamed.find(value);
                        if (it == renamed.end()) {
                            skipBelow = level;
                            continue;
                        }
                        // For "FAMS @F1@" the blank is at 4, so the first five characters, "FAMS
                        // ", are kept and the written xref is put after them.
                        t = t.substr(0, blank + 1) + it->second;
                    }
                }
                want.emplace_back(level, t);
            }
            const Lines& got = b[tag][i];
            // Running to the longer of the two lists reports a missing line as well as an extra
            // one, with "(nothing)" standing on the side that has run out.
            for (size_t k = 0; k < std::max(want.size(), got.size()); ++k) {
                std::string w = k < want.size() ? want[k].second : "(nothing)";
                std::string g = k < got.size() ? got[k].second : "(nothing)";
                // Levels are compared only where both sides have a line. When just the level
                // differs, the message shows the same text twice, which is how to recognise that
                // case.
                if (w != g || (k < want.size() && k < got.size() && want[k].first != got[k].first))
                    return "record " + xref_of(records[i]) + ": \"" + w + "\" written as \"" + g + "\"";
            }
        }
    }
    return "";
}

// Start of the small trees below, each of which adds its own TRLR. It names no submitter, so the
// expected outputs have merge's own, "0 @U1@ SUBM" with the name Tivmor.
const char* kHead = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n";

}  // namespace

TEST(MergeProgram, ExampleTreesGiveTheGoldenTree)
{
    Workspace ws;
    load_into(ws.dir.path, "ruth.ged", 1);
    load_into(ws.dir.path, "daniel.ged", 2);
    // The golden file holds database 2's load date in the source record merge adds, so the time
    // has to be set between loading and merging.
    ws.fix_load_date();
    RunResult r = ws.merge();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Each row adds up: 59 + 57 - 31 = 85 persons and 20 + 19 - 11 = 28 families. A pair is one
    // record in the output but is counted in both databases, hence the subtraction.
    EXPECT_EQ(r.out,
              "merge: out.ged written.\n"
              "  Persons        59 of database 1 +       57 of database 2 -       31 matched =       85\n"
              "  Families       20 of database 1 +       19 of database 2 -       11 merged  =       28\n");
    expect_golden(ws.file("out.ged"), "examples.ged");
    // The output is first written under the name with .tmp added, as the message for an output
    // that cannot be written shows; a successful run must not leave that file behind.
    EXPECT_FALSE(ws.has("out.ged.tmp"));
    std::string first = ws.file("out.ged");
    // The second run finds out.ged already there. It must replace it without complaint and give
    // the same bytes, so neither the old output nor anything the first run left may influence the
    // result.
    RunResult again = ws.merge();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(ws.file("out.ged"), first);
}

TEST(MergeProgram, DatabaseOneAloneIsWrittenBackLineForLine)
{
    // An example tree, and the sample trees of other programs where their
    // Debian packages are installed (gramps, libgedcom-perl). The trees are
    // compared as text, so they are UTF-8 or ASCII: daniel.ged is ANSEL, and
    // converting it is load.exe's part, tested there.
    std::vector<std::string> trees = {EXAMPLES_DIR "/ruth.ged"};
    // These trees are optional: where a path does not exist it is passed over, and the test still
    // runs with ruth.ged.
    for (const char* other : {"/usr/share/doc/gramps/example/gedcom/sample.ged",
                              "/usr/share/doc/libgedcom-perl/examples/royal.ged"})
        if (fs::exists(other))
            trees.push_back(other);
    for (const std::string& tree : trees) {
        Workspace ws;
        fs::copy_file(tree, ws.dir.path + "/tree.ged");
        load_into(ws.dir.path, "tree.ged", 1);
        RunResult r = ws.merge({"back.ged"});
        EXPECT_EQ(r.status, 0) << tree << ": " << r.err;
        EXPECT_NE(r.out.find("  Database 2 is empty: database 1 is written back as it is.\n"),
                  std::string::npos)
            << r.out;
        // The comparison goes through round_trip_difference and not byte for byte, because merge
        // writes its own HEAD, renumbers the xrefs and may order the records differently.
        EXPECT_EQ(round_trip_difference(read_file(tree), ws.file("back.ged")), "") << tree;
    }
}

TEST(MergeProgram, GedcomSevenFormsComeBackAsTheirFiveFiveOneForms)
{
    // A tree of GEDCOM 7 written back alone: the shared note as a NOTE record
    // and its pointer as a NOTE pointer, the @VOID@ pointers left out with
    // what is below them, the record without an xref given one, the
    // extension record kept, and the second submitter, whom records point
    // at, a record of its own beside the tree's submitter.
    Workspace ws;
    // The tree has two @VOID@ pointers, a FAMS with a NOTE below it and a CHIL with a PHRASE below
    // it. The summary must count 2: the lines that go with a pointer are not counted themselves.
    const std::string tree =
        "0 HEAD\n1 GEDC\n2 VERS 7.0\n1 SUBM @U1@\n"
        "0 @U1@ SUBM\n1 NAME First Submitter\n0 @U2@ SUBM\n1 NAME Second Submitter\n"
        "0 @I1@ INDI\n1 NAME John /Smith/\n1 SNOTE @N1@\n1 FAMS @VOID@\n"
        "2 NOTE Jane was his second wife.\n1 FAMS @F1@\n1 SUBM @U2@\n"
        "1 NOTE @@me and me@example.com\n"
        "0 @I2@ INDI\n1 NAME Jane /Doe/\n1 FAMS @F1@\n0 INDI\n1 NAME No /Xref/\n"
        "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @VOID@\n2 PHRASE Second child\n"
        "1 SUBM @U1@\n1 SUBM @U2@\n"
        "0 @N1@ SNOTE Shared note\n1 CONT on two lines\n"
        "0 @L1@ _LOC\n1 NAME Ulm\n2 _PARTY @F1@\n0 TRLR\n";
    write_file(ws.dir.path + "/seven.ged", tree);
    load_into(ws.dir.path, "seven.ged", 1);
    RunResult r = ws.merge();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "merge: out.ged written.\n"
              "  Persons         3 of database 1 +        0 of database 2 -        0 matched =        3\n"
              "  Families        1 of database 1 +        0 of database 2 -        0 merged  =        1\n"
              "  Database 2 is empty: database 1 is written back as it is.\n"
              "  2 pointers to records that neither database holds were left out.\n");
    // New xrefs take a letter for the kind of record and a number that counts up in output order,
    // so the INDI without an xref becomes @I3@ and the _LOC record, @L1@ in the file, becomes
    // @X1@. The pointer inside _LOC has to follow the renumbering as well. The doubled at sign
    // that opens a note stays doubled and the single one further on stays single.
    EXPECT_EQ(ws.file("out.ged"),
              "0 HEAD\r\n1 SOUR TIVMOR\r\n2 NAME Tivmor\r\n2 VERS " TIVMOR_VERSION "\r\n"
              "1 SUBM @U1@\r\n1 GEDC\r\n2 VERS 5.5.1\r\n2 FORM LINEAGE-LINKED\r\n1 CHAR UTF-8\r\n"
              "0 @U1@ SUBM\r\n1 NAME First Submitter\r\n"
              "0 @I1@ INDI\r\n1 NAME John /Smith/\r\n1 NOTE @N1@\r\n1 FAMS @F1@\r\n"
              "1 SUBM @U2@\r\n1 NOTE @@me and me@example.com\r\n"
              "0 @I2@ INDI\r\n1 NAME Jane /Doe/\r\n1 FAMS @F1@\r\n"
              "0 @I3@ INDI\r\n1 NAME No /Xref/\r\n"
              "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 WIFE @I2@\r\n1 SUBM @U1@\r\n1 SUBM @U2@\r\n"
              "0 @U2@ SUBM\r\n1 NAME Second Submitter\r\n"
              "0 @N1@ NOTE Shared note\r\n1 CONT on two lines\r\n"
              "0 @X1@ _LOC\r\n1 NAME Ulm\r\n2 _PARTY @F1@\r\n"
              "0 TRLR\r\n");
}

TEST(MergeProgram, ATreeWithoutPersonsIsWrittenBackToo)
{
    // Media and submitters only: nothing to match, every record written back.
    Workspace ws;
    // An xref need not begin with a letter: the medium @1@ is pointed at before its record
    // appears, and both must come out as @M1@.
    write_file(ws.dir.path + "/media.ged",
               "0 HEAD\n1 GEDC\n2 VERS 7.0\n1 SUBM @A@\n0 @A@ SUBM\n1 NAME Luther\n"
               "0 @B@ SUBM\n1 NAME Second\n1 OBJE @1@\n"
               "0 @1@ OBJE\n1 FILE a/relative/path\n2 FORM image/bmp\n0 TRLR\n");
    load_into(ws.dir.path, "media.ged", 1);
    RunResult r = ws.merge();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Zero persons is a successful run as long as database 1 holds some record. A tree with only a
    // header is refused with status 2, as a case further down checks.
    EXPECT_EQ(r.out,
              "merge: out.ged written.\n"
              "  Persons         0 of database 1 +        0 of database 2 -        0 matched =        0\n"
              "  Families        0 of database 1 +        0 of database 2 -        0 merged  =        0\n"
              "  Database 2 is empty: database 1 is written back as it is.\n");
    EXPECT_EQ(ws.file("out.ged"),
              "0 HEAD\r\n1 SOUR TIVMOR\r\n2 NAME Tivmor\r\n2 VERS " TIVMOR_VERSION "\r\n"
              "1 SUBM @U1@\r\n1 GEDC\r\n2 VERS 5.5.1\r\n2 FORM LINEAGE-LINKED\r\n1 CHAR UTF-8\r\n"
              "0 @U1@ SUBM\r\n1 NAME Luther\r\n"
              "0 @U2@ SUBM\r\n1 NAME Second\r\n1 OBJE @M1@\r\n"
              "0 @M1@ OBJE\r\n1 FILE a/relative/path\r\n2 FORM image/bmp\r\n"
              "0 TRLR\r\n");
}

TEST(MergeProgram, MatchedPairsGetWhatDatabaseTwoAdds)
{
    // Johann and Maria are in both trees. Database 2 adds a birthplace (below
    // database 1's birth), an occupation, a name, a death that conflicts, a
    // place of the marriage and a son: their family is database 1's.
    Workspace ws;
    // Johann's birth has no PLAC here and his death is 1910, so two.ged can both fill a gap and
    // contradict a fact. Maria's birth is the same in both trees and must come out without a
    // citation of database 2.
    write_file(ws.dir.path + "/one.ged",
               std::string(kHead)
                   + "0 @A1@ INDI\n1 NAME Johann /Weber/\n1 SEX M\n1 BIRT\n2 DATE 3 MAY 1850\n"
                     "1 DEAT\n2 DATE 1910\n1 FAMS @FA@\n"
                     "0 @A2@ INDI\n1 NAME Maria /Keller/\n1 SEX F\n1 BIRT\n2 DATE 12 JUN 1852\n"
                     "2 PLAC Ulm, Germany\n1 FAMS @FA@\n"
                     "0 @FA@ FAM\n1 HUSB @A1@\n1 WIFE @A2@\n1 MARR\n2 DATE 1875\n0 TRLR\n");
    write_file(ws.dir.path + "/two.ged",
               std::string(kHead)
                   + "0 @B1@ INDI\n1 NAME Johann /Weber/\n1 SEX M\n1 BIRT\n2 DATE 3 MAY 1850\n"
                     "2 PLAC Ulm, Germany\n1 DEAT\n2 DATE 1911\n1 OCCU Baker\n1 FAMS @FB@\n"
                     "0 @B2@ INDI\n1 NAME Maria /Keller/\n1 NAME Mary /Keller/\n1 SEX F\n1 BIRT\n"
                     "2 DATE 12 JUN 1852\n2 PLAC Ulm, Germany\n1 FAMS @FB@\n"
                     "0 @B3@ INDI\n1 NAME Karl /Weber/\n1 SEX M\n1 BIRT\n2 DATE 1877\n1 FAMC @FB@\n"
                     "0 @FB@ FAM\n1 HUSB @B1@\n1 WIFE @B2@\n1 CHIL @B3@\n1 MARR\n2 DATE 1875\n"
                     "2 PLAC Ulm, Germany\n0 TRLR\n");
    load_into(ws.dir.path, "one.ged", 1);
    load_into(ws.dir.path, "two.ged", 2);
    ws.fix_load_date();
    RunResult r = ws.merge();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // 2 + 3 - 2 = 3 persons: Johann, Maria and the son Karl. Both spouses of FB are matched to the
    // spouses of FA, so the families give 1 + 1 - 1 = 1.
    EXPECT_EQ(r.out,
              "merge: out.ged written.\n"
              "  Persons         2 of database 1 +        3 of database 2 -        2 matched =        3\n"
              "  Families        1 of database 1 +        1 of database 2 -        1 merged  =        1\n");
    // What database 2 adds to an existing event goes below that event with a SOUR line there. A
    // conflicting death becomes a second DEAT whose note gives both dates, and database 1's stays
    // first. Each record with a share from database 2 ends with a citation whose PAGE is the old
    // xref without at signs, such as B1. Database 1's records come first, then the source record,
    // then database 2's own.
    EXPECT_EQ(ws.file("out.ged"),
              "0 HEAD\r\n1 SOUR TIVMOR\r\n2 NAME Tivmor\r\n2 VERS " TIVMOR_VERSION "\r\n"
              "1 SUBM @U1@\r\n1 GEDC\r\n2 VERS 5.5.1\r\n2 FORM LINEAGE-LINKED\r\n1 CHAR UTF-8\r\n"
              "0 @U1@ SUBM\r\n1 NAME Tivmor\r\n"
              "0 @I1@ INDI\r\n1 NAME Johann /Weber/\r\n1 SEX M\r\n1 BIRT\r\n2 DATE 3 MAY 1850\r\n"
              "2 PLAC Ulm, Germany\r\n2 SOUR @S1@\r\n"
              "1 DEAT\r\n2 DATE 1910\r\n1 FAMS @F1@\r\n"
              "1 DEAT\r\n2 DATE 1911\r\n2 NOTE From database 2 (two.ged), where it differs from "
              "the DEAT of database 1: DATE 1911 against 1910.\r\n2 SOUR @S1@\r\n"
              "1 OCCU Baker\r\n2 SOUR @S1@\r\n1 SOUR @S1@\r\n2 PAGE B1\r\n"
              "0 @I2@ INDI\r\n1 NAME Maria /Keller/\r\n1 SEX F\r\n1 BIRT\r\n2 DATE 12 JUN 1852\r\n"
              "2 PLAC Ulm, Germany\r\n1 FAMS @F1@\r\n1 NAME Mary /Keller/\r\n2 SOUR @S1@\r\n"
              "1 SOUR @S1@\r\n2 PAGE B2\r\n"
              "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 WIFE @I2@\r\n1 MARR\r\n2 DATE 1875\r\n"
              "2 PLAC Ulm, Germany\r\n2 SOUR @S1@\r\n1 CHIL @I3@\r\n1 SOUR @S1@\r\n2 PAGE FB\r\n"
              "0 @S1@ SOUR\r\n1 TITL two.ged\r\n1 NOTE Database 2 of Tivmor, loaded 15 JAN 2026: "
              "what merge took from it cites this source.\r\n"
              "0 @I3@ INDI\r\n1 NAME Karl /Weber/\r\n1 SEX M\r\n1 BIRT\r\n2 DATE 1877\r\n"
              "1 FAMC @F1@\r\n1 SOUR @S1@\r\n2 PAGE B3\r\n"
              "0 TRLR\r\n");

    // Decided different, Johann of database 2 is a person of his own, and
    // his family is no longer database 1's.
    write_file(ws.dir.path + "/decisions.csv",
               "decision,file1,xref1,file2,xref2,note\r\ndifferent,one.ged,@A1@,two.ged,@B1@,\r\n");
    // No reload is needed: decisions.csv is read when merge runs. With the pair of Johanns parted,
    // 2 + 3 - 1 = 4 persons remain, and FB no longer shares both spouses with FA, so 1 + 1 - 0 = 2
    // families.
    r = ws.merge();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "merge: out.ged written.\n"
              "  Persons         2 of database 1 +        3 of database 2 -        1 matched =        4\n"
              "  Families        1 of database 1 +        1 of database 2 -        0 merged  =        2\n");
    // Maria is still matched, so the second family points at @I2@ of database 1, while database
    // 2's Johann and Karl take the next free numbers, @I3@ and @I4@.
    EXPECT_NE(ws.file("out.ged").find("0 @F2@ FAM\r\n1 HUSB @I3@\r\n1 WIFE @I2@\r\n1 CHIL @I4@\r\n"),
              std::string::npos);
}

TEST(MergeProgram, TwoFamiliesThatAreOneAddEachLineOnce)
{
    // Database 2 holds Johann and Maria's family twice (FB and FC): both are
    // database 1's family. The place of the marriage, which both give (FB
    // twice), and the divorce, which both give, are added once; what only FC
    // gives (a note, the date of the divorce) is added to what FB added. The
    // feast, the same in all three but for a pointer to nowhere below it
    // that is not written, adds nothing.
    Workspace ws;
    write_file(ws.dir.path + "/one.ged",
               std::string(kHead)
                   + "0 @A1@ INDI\n1 NAME Johann /Weber/\n1 SEX M\n1 BIRT\n2 DATE 3 MAY 1850\n"
                     "1 FAMS @FA@\n"
                     "0 @A2@ INDI\n1 NAME Maria /Keller/\n1 SEX F\n1 BIRT\n2 DATE 12 JUN 1852\n"
                     "1 FAMS @FA@\n"
                     "0 @FA@ FAM\n1 HUSB @A1@\n1 WIFE @A2@\n1 MARR\n2 DATE 1875\n"
                     "1 EVEN Feast\n2 PLAC Ulm\n3 NOTE @VOID@\n0 TRLR\n");
    // Johann and Maria each have two FAMS lines here, to FB and FC. Both families become @F1@, a
    // pointer database 1's persons already have, so neither person may get a second FAMS.
    write_file(ws.dir.path + "/two.ged",
               std::string(kHead)
                   + "0 @B1@ INDI\n1 NAME Johann /Weber/\n1 SEX M\n1 BIRT\n2 DATE 3 MAY 1850\n"
                     "1 FAMS @FB@\n1 FAMS @FC@\n"
                     "0 @B2@ INDI\n1 NAME Maria /Keller/\n1 SEX F\n1 BIRT\n2 DATE 12 JUN 1852\n"
                     "1 FAMS @FB@\n1 FAMS @FC@\n"
                     "0 @FB@ FAM\n1 HUSB @B1@\n1 WIFE @B2@\n1 MARR\n2 DATE 1875\n"
                     "2 PLAC Ulm, Germany\n1 MARR\n2 PLAC Ulm, Germany\n1 DIV Y\n"
                     "0 @FC@ FAM\n1 HUSB @B1@\n1 WIFE @B2@\n1 MARR\n2 PLAC Ulm, Germany\n"
                     "2 NOTE In the cathedral\n1 DIV Y\n2 DATE 1890\n1 NOTE Two copies\n"
                     "1 EVEN Feast\n2 PLAC Ulm\n3 NOTE @VOID@\n0 TRLR\n");
    load_into(ws.dir.path, "one.ged", 1);
    load_into(ws.dir.path, "two.ged", 2);
    ws.fix_load_date();
    RunResult r = ws.merge();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Families: 1 + 2 - 2 = 1, as both FB and FC go into FA. Two @VOID@ pointers are in the files
    // but only one is counted: the Feast of FC adds nothing to the output, so its pointer is never
    // up for writing.
    EXPECT_EQ(r.out,
              "merge: out.ged written.\n"
              "  Persons         2 of database 1 +        2 of database 2 -        2 matched =        2\n"
              "  Families        1 of database 1 +        2 of database 2 -        2 merged  =        1\n"
              "  1 pointer to a record that neither database holds was left out.\n");
    // FB is added first, then FC is compared with the result. The DIV that FB brought therefore
    // gets its DATE 1890 from FC below the SOUR line already there, without a second citation. At
    // the level of the family each of the two still gets a citation of its own, PAGE FB and PAGE
    // FC.
    EXPECT_EQ(ws.file("out.ged"),
              "0 HEAD\r\n1 SOUR TIVMOR\r\n2 NAME Tivmor\r\n2 VERS " TIVMOR_VERSION "\r\n"
              "1 SUBM @U1@\r\n1 GEDC\r\n2 VERS 5.5.1\r\n2 FORM LINEAGE-LINKED\r\n1 CHAR UTF-8\r\n"
              "0 @U1@ SUBM\r\n1 NAME Tivmor\r\n"
              "0 @I1@ INDI\r\n1 NAME Johann /Weber/\r\n1 SEX M\r\n1 BIRT\r\n2 DATE 3 MAY 1850\r\n"
              "1 FAMS @F1@\r\n1 SOUR @S1@\r\n2 PAGE B1\r\n"
              "0 @I2@ INDI\r\n1 NAME Maria /Keller/\r\n1 SEX F\r\n1 BIRT\r\n2 DATE 12 JUN 1852\r\n"
              "1 FAMS @F1@\r\n1 SOUR @S1@\r\n2 PAGE B2\r\n"
              "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 WIFE @I2@\r\n1 MARR\r\n2 DATE 1875\r\n"
              "2 PLAC Ulm, Germany\r\n2 SOUR @S1@\r\n2 NOTE In the cathedral\r\n"
              "1 EVEN Feast\r\n2 PLAC Ulm\r\n1 DIV Y\r\n2 SOUR @S1@\r\n2 DATE 1890\r\n"
              "1 SOUR @S1@\r\n2 PAGE FB\r\n1 NOTE Two copies\r\n1 SOUR @S1@\r\n2 PAGE FC\r\n"
              "0 @S1@ SOUR\r\n1 TITL two.ged\r\n1 NOTE Database 2 of Tivmor, loaded 15 JAN 2026: "
              "what merge took from it cites this source.\r\n"
              "0 TRLR\r\n");
}

TEST(MergeProgram, RecordsBothTreesHoldAreWrittenOnce)
{
    // Both trees cite the parish register of Ulm, kept in the town's archive
    // (another xref, another CHAN): database 2's repository and source are
    // database 1's, and its citations point at them. Its source of the same
    // title in another repository, and its note, are records of their own.
    Workspace ws;
    write_file(ws.dir.path + "/one.ged",
               std::string(kHead)
                   + "0 @A1@ INDI\n1 NAME Johann /Weber/\n1 SEX M\n1 BIRT\n2 DATE 3 MAY 1850\n"
                     "2 SOUR @SA@\n"
                     "0 @SA@ SOUR\n1 TITL Parish register of Ulm\n1 REPO @RA@\n"
                     "0 @RA@ REPO\n1 NAME Stadtarchiv Ulm\n0 TRLR\n");
    // SA and SB differ in their REPO lines, @RA@ against @RB@, until the repositories are known to
    // be the same; SC has the same title but leads to another archive. The CHAN of RB must not
    // keep it apart from RA.
    write_file(ws.dir.path + "/two.ged",
               std::string(kHead)
                   + "0 @B1@ INDI\n1 NAME Johann /Weber/\n1 SEX M\n1 BIRT\n2 DATE 3 MAY 1850\n"
                     "2 SOUR @SB@\n"
                     "0 @B2@ INDI\n1 NAME Karl /Weber/\n1 SEX M\n1 BIRT\n2 DATE 1877\n2 SOUR @SB@\n"
                     "3 PAGE folio 12\n2 SOUR @SC@\n1 NOTE @NB@\n"
                     "0 @RB@ REPO\n1 NAME Stadtarchiv Ulm\n1 CHAN\n2 DATE 1 JAN 2020\n"
                     "0 @RC@ REPO\n1 NAME Dekanat Ulm\n"
                     "0 @SB@ SOUR\n1 TITL Parish register of Ulm\n1 REPO @RB@\n"
                     "0 @SC@ SOUR\n1 TITL Parish register of Ulm\n1 REPO @RC@\n"
                     "0 @NB@ NOTE Baptised at the Minster\n0 TRLR\n");
    load_into(ws.dir.path, "one.ged", 1);
    load_into(ws.dir.path, "two.ged", 2);
    ws.fix_load_date();
    RunResult r = ws.merge();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "merge: out.ged written.\n"
              "  Persons         1 of database 1 +        2 of database 2 -        1 matched =        2\n"
              "  Families        0 of database 1 +        0 of database 2 -        0 merged  =        0\n");
    // Johann's birth cites SB, which is database 1's @S1@ and already cited there, so nothing is
    // added below it. The S numbers follow the output: @S1@ is the register, @S2@ stands for
    // two.ged itself and @S3@ is the register in the other archive, written after its repository
    // @R2@.
    EXPECT_EQ(ws.file("out.ged"),
              "0 HEAD\r\n1 SOUR TIVMOR\r\n2 NAME Tivmor\r\n2 VERS " TIVMOR_VERSION "\r\n"
              "1 SUBM @U1@\r\n1 GEDC\r\n2 VERS 5.5.1\r\n2 FORM LINEAGE-LINKED\r\n1 CHAR UTF-8\r\n"
              "0 @U1@ SUBM\r\n1 NAME Tivmor\r\n"
              "0 @I1@ INDI\r\n1 NAME Johann /Weber/\r\n1 SEX M\r\n1 BIRT\r\n2 DATE 3 MAY 1850\r\n"
              "2 SOUR @S1@\r\n1 SOUR @S2@\r\n2 PAGE B1\r\n"
              "0 @S1@ SOUR\r\n1 TITL Parish register of Ulm\r\n1 REPO @R1@\r\n"
              "0 @R1@ REPO\r\n1 NAME Stadtarchiv Ulm\r\n"
              "0 @S2@ SOUR\r\n1 TITL two.ged\r\n1 NOTE Database 2 of Tivmor, loaded 15 JAN 2026: "
              "what merge took from it cites this source.\r\n"
              "0 @I2@ INDI\r\n1 NAME Karl /Weber/\r\n1 SEX M\r\n1 BIRT\r\n2 DATE 1877\r\n"
              "2 SOUR @S1@\r\n3 PAGE folio 12\r\n2 SOUR @S3@\r\n1 NOTE @N1@\r\n1 SOUR @S2@\r\n"
              "2 PAGE B2\r\n"
              "0 @R2@ REPO\r\n1 NAME Dekanat Ulm\r\n"
              "0 @S3@ SOUR\r\n1 TITL Parish register of Ulm\r\n1 REPO @R2@\r\n"
              "0 @N1@ NOTE Baptised at the Minster\r\n"
              "0 TRLR\r\n");
}

TEST(MergeProgram, RefusesWhatItCannotDo)
{
    // One refusal each. The status tells the kinds apart: 1 for a wrong command line or output
    // name, 2 for nothing to merge, 3 for a damaged database, 4 for an output that cannot be
    // written and 7 for a bad decisions.csv.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* one;        // file loaded into database 1, or null
        const char* decisions;  // decisions.csv, or null
        bool damage;            // cut data/indi short
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"no output named", {}, "ruth.ged", nullptr, false, 1,
         "usage: merge OUT.ged\n  writes database 1 with what database 2 adds to OUT.ged\n"},
        {"two outputs", {"a.ged", "b.ged"}, "ruth.ged", nullptr, false, 1,
         "usage: merge OUT.ged\n  writes database 1 with what database 2 adds to OUT.ged\n"},
        {"a database file", {"./data/indi"}, "ruth.ged", nullptr, false, 1,
         "merge: ./data/indi is a file of the workspace; name another output file.\n"},
        {"the configuration", {"CONFIGM"}, "ruth.ged", nullptr, false, 1,
         "merge: CONFIGM is a file of the workspace; name another output file.\n"},
        {"nothing loaded", {"out.ged"}, nullptr, nullptr, false, 2,
         "merge: database 1 has not been loaded yet.\n"
         "  Load a GEDCOM file into it with: tivmor -n1 file.ged\n"},
        {"only a header loaded", {"out.ged"}, "header.ged", nullptr, false, 2,
         "merge: database 1 holds no records.\n"
         "  Load a GEDCOM file into it with: tivmor -n1 file.ged\n"},
        {"database 1 damaged", {"out.ged"}, "ruth.ged", nullptr, true, 3,
         "merge: database 1 is damaged: data/indi: shorter than the 12803 bytes committed in "
         "data/master\n  Load it anew with: tivmor -n1 file.ged\n"},
        {"output not writable", {"no/such/dir/out.ged"}, "ruth.ged", nullptr, false, 4,
         "merge: cannot write no/such/dir/out.ged.tmp: No such file or directory\n"},
        {"decisions.csv malformed", {"out.ged"}, "ruth.ged",
         "decision,file1,xref1,file2,xref2,note\nsame,ruth.ged,@I1@,daniel.ged,@P157@,\n"
         "maybe,ruth.ged,@I2@,daniel.ged,@P156@,\n",
         false, 7,
         "merge: decisions.csv line 3: unknown decision \"maybe\" (same or different)\n"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        // Written for every case though only one loads it; a header and a trailer make a file that
        // loads and yet leaves database 1 without records.
        write_file(ws.dir.path + "/header.ged", "0 HEAD\n1 GEDC\n2 VERS 7.0\n0 TRLR\n");
        if (c.one)
            load_into(ws.dir.path, c.one, 1);
        // The cut has to follow the load, since data/indi does not exist before it. 100 bytes is
        // well below the length recorded in data/master, which is what merge compares it with.
        if (c.damage)
            fs::resize_file(ws.dir.path + "/data/indi", 100);
        if (c.decisions)
            write_file(ws.dir.path + "/decisions.csv", c.decisions);
        RunResult r = ws.merge(c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        // A refusal goes to the error output alone, with no part of the summary printed, and
        // leaves neither an output nor a half-written .tmp file.
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_FALSE(ws.has("out.ged")) << c.what;
        EXPECT_FALSE(ws.has("out.ged.tmp")) << c.what;
        // The user's decisions must survive a refusal byte for byte, malformed line included.
        if (c.decisions) {
            EXPECT_EQ(ws.file("decisions.csv"), c.decisions) << c.what;
        }
    }
}

TEST(MergeProgram, NeverWritesOverTheDatabasesByAnotherPath)
{
    Workspace ws;
    load_into(ws.dir.path, "ruth.ged", 1);
    std::string master = ws.file("data/master");
    write_file(ws.dir.path + "/configm", "0 TIVMOR_CONFIG\n1 LOGGING\n");
    // The link targets are relative to the directory the link is in, so tree.ged leads to the
    // workspace's own data/master and here leads back to the workspace itself.
    fs::create_symlink("data/master", ws.dir.path + "/tree.ged");
    fs::create_symlink(".", ws.dir.path + "/here");
    // An absolute path, a link to the file and a path through a linked directory: none of them is
    // spelled like a workspace file, so comparing names as text would not be enough to refuse
    // them.
    for (std::string path : {ws.dir.path + "/data/master", std::string("tree.ged"),
                             std::string("here/configm")}) {
        RunResult r = ws.merge({path});
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.err, "merge: " + path + " is a file of the workspace; name another output file.\n");
    }
    // Status and message alone would not show a file that was cut or replaced before the refusal,
    // so the contents are compared with those from before the runs.
    EXPECT_EQ(ws.file("data/master"), master);
    EXPECT_EQ(ws.file("configm"), "0 TIVMOR_CONFIG\n1 LOGGING\n");
}
