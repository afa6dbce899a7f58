// load.exe run as the front end runs it, in a scratch workspace: what it
// stores, what it logs, what it says, and that a failure leaves the database
// exactly as it was.

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "db.h"
#include "load.h"
#include "scratch.h"

using scratch::Result;
using scratch::Workspace;
namespace fs = std::filesystem;

namespace {

// A small tree with what real files hold: CR LF, a custom tag, CONT/CONC,
// pointers to a source and to an associate, a link to a family that is not
// there (with a line below it), a duplicate xref, a person without an xref
// (kept: GEDCOM 7 allows one that nothing points to).
const char kTree[] =
    "0 HEAD\r\n1 SOUR TEST\r\n1 CHAR UTF-8\r\n"
    "0 @P1@ INDI\r\n1 NAME Anne /Miller/\r\n1 _GODP yes\r\n1 FAMS @F1@\r\n"
    "1 FAMC @F9@\r\n2 PEDI birth\r\n1 NOTE first\r\n2 CONT second\r\n2 CONC third\r\n"
    "1 SOUR @S1@\r\n"
    "0 @P2@ INDI\r\n1 NAME Tom /Miller/\r\n1 FAMS @F1@\r\n1 ASSO @P1@\r\n2 RELA friend\r\n"
    "0 @P1@ INDI\r\n1 NAME Copy\r\n"
    "0 INDI\r\n1 NAME Nobody\r\n"
    "0 @P3@ INDI\r\n1 NAME Kid /Miller/\r\n1 FAMC @F1@\r\n"
    "0 @F1@ FAM\r\n1 HUSB @P2@\r\n1 WIFE @P1@\r\n1 CHIL @P3@\r\n1 CHIL @P8@\r\n1 MARR\r\n2 DATE ABT 1850\r\n"
    "0 @F1@ FAM\r\n1 HUSB @P3@\r\n"
    "0 @F2@ FAM\r\n1 NOTE no one\r\n"
    "0 @S1@ SOUR\r\n1 TITL Parish book\r\n"
    "0 TRLR\r\n";

// What data/indi must hold after kTree. Ids follow the order in the file, so the copy and the
// person without an xref take @I3@ and @I4@, and @P3@ becomes @I5@. The FAMC to the missing @F9@
// is gone together with its PEDI line, and the ASSO to @P1@ now names @I1@. Each record ends with
// the file it came from and its old xref, which is bare where there was none.
const char kIndi[] =
    "0 @I1@ INDI\n1 NAME Anne /Miller/\n1 _GODP yes\n1 FAMS @F1@\n"
    "1 NOTE first\n2 CONT second\n2 CONC third\n1 SOUR @S1@\n"
    "1 _TIV_SRC tree.ged\n1 _TIV_XREF @P1@\n"
    "0 @I2@ INDI\n1 NAME Tom /Miller/\n1 FAMS @F1@\n1 ASSO @I1@\n2 RELA friend\n"
    "1 _TIV_SRC tree.ged\n1 _TIV_XREF @P2@\n"
    "0 @I3@ INDI\n1 NAME Copy\n1 _TIV_SRC tree.ged\n1 _TIV_XREF @P1@\n"
    "0 @I4@ INDI\n1 NAME Nobody\n1 _TIV_SRC tree.ged\n1 _TIV_XREF\n"
    "0 @I5@ INDI\n1 NAME Kid /Miller/\n1 FAMC @F1@\n1 _TIV_SRC tree.ged\n1 _TIV_XREF @P3@\n";

// The second @F1@ is a family of its own; pointers to @F1@ name the first.
const char kFam[] =
    "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I1@\n1 CHIL @I5@\n1 MARR\n2 DATE ABT 1850\n"
    "1 _TIV_SRC tree.ged\n1 _TIV_XREF @F1@\n"
    "0 @F2@ FAM\n1 HUSB @I5@\n1 _TIV_SRC tree.ged\n1 _TIV_XREF @F1@\n"
    "0 @F3@ FAM\n1 NOTE no one\n1 _TIV_SRC tree.ged\n1 _TIV_XREF @F2@\n";

// The records that are neither persons nor families, in file order. HEAD had no xref and still
// gets an id of its own; TRLR is not stored, only counted in the log.
const char kMisc[] =
    "0 @H1@ HEAD\n1 SOUR TEST\n1 CHAR UTF-8\n1 _TIV_SRC tree.ged\n1 _TIV_XREF\n"
    "0 @S1@ SOUR\n1 TITL Parish book\n1 _TIV_SRC tree.ged\n1 _TIV_XREF @S1@\n";

// Every record kept, what is odd about each said with its line.
const char kLog[] =
    "tree.ged:19: INDI @P1@ has the xref of an earlier record: kept as @I3@; pointers to @P1@ "
    "go to the earlier one, @I1@\n"
    "tree.ged:21: INDI without an xref: kept as @I4@ (nothing can point to it)\n"
    "tree.ged:8: FAMC @F9@ in INDI @P1@ names no family of the file: line skipped\n"
    "tree.ged: loaddata, database 1: INDI 5 read = 5 stored (@I1@..@I5@; 1 with the xref of an "
    "earlier record, 1 without an xref); FAM 3 read, 3 ids reserved (@F1@..@F3@); other "
    "records: 1 ids reserved; links skipped: 1\n"
    "tree.ged:30: CHIL @P8@ in FAM @F1@ names no person of the file: line skipped\n"
    "tree.ged:33: FAM @F1@ has the xref of an earlier record: kept as @F2@; pointers to @F1@ go "
    "to the earlier one, @F1@\n"
    "tree.ged: loadfam, database 1: FAM 3 read = 3 stored (1 with the xref of an earlier "
    "record); other records 2 read = 2 stored: HEAD 1 (@H1@..@H1@), SOUR 1 (@S1@..@S1@); "
    "TRLR 1; links skipped: 1\n";

// The RECORDS lines of a master: committed[letter] records of that kind
// committed, numbered from 1, none of the other kinds.
std::string records(std::map<char, int> committed)
{
    // The map is taken by value because operator[] adds a zero for each letter not given. With
    // {{'H', 2}} the H line reads "H 2 3", two committed and 3 the next number, and every other
    // letter reads "0 1".
    std::string lines;
    for (char letter : std::string("HSNORUTX"))
        lines += std::string("1 RECORDS ") + letter + " " + std::to_string(committed[letter]) +
                 " " + std::to_string(committed[letter] + 1) + "\n";
    return lines;
}

// Builds the whole master file byte by byte, so any change to its format shows up here. The
// lengths are totals over all loads, and nextPerson and nextFamily are one past the last committed
// id. Mind the argument order: sources comes before misc, though the misc length is written
// earlier and the SOURCE lines come after the RECORDS lines.
std::string master(int db, uint64_t indi, uint64_t fam, int persons, int families,
                   int nextPerson, int nextFamily, const std::string& sources, uint64_t misc,
                   const std::string& recordLines)
{
    return "0 HEAD TIVMOR DATABASE\n1 VERS 4\n1 DB " + std::to_string(db) + "\n1 INDI_LENGTH " +
           std::to_string(indi) + "\n1 FAM_LENGTH " + std::to_string(fam) + "\n1 MISC_LENGTH " +
           std::to_string(misc) + "\n1 PERSONS " + std::to_string(persons) + "\n1 FAMILIES " +
           std::to_string(families) + "\n1 NEXT_PERSON " + std::to_string(nextPerson) +
           "\n1 NEXT_FAMILY " + std::to_string(nextFamily) + "\n" + recordLines + sources +
           "0 TRLR\n";
}

// The SOURCE line of one load that stored indi, fam and others records in misc.
std::string source(int persons, int families, const std::string& indi, const std::string& fam,
                   const std::string& file, int others, const std::string& misc)
{
    // Two sums of 16 hex digits, a blank and the NUL need 34 bytes, and a single sum needs 17, so
    // both buffers are large enough.
    char sums[40], miscSum[20];
    // The casts make the arguments fit %llx whatever type uint64_t is on the platform. The sums
    // cover only the bytes given, so a caller must pass what this one load added, not the whole
    // file.
    std::snprintf(sums, sizeof sums, "%016llx %016llx",
                  static_cast<unsigned long long>(db_checksum(indi.data(), indi.size())),
                  static_cast<unsigned long long>(db_checksum(fam.data(), fam.size())));
    std::snprintf(miscSum, sizeof miscSum, "%016llx",
                  static_cast<unsigned long long>(db_checksum(misc.data(), misc.size())));
    // The file name stands last on the line because it may contain blanks, as "one tree.ged" does.
    return "1 SOURCE " + std::to_string(persons) + " " + std::to_string(families) + " " +
           std::to_string(indi.size()) + " " + std::to_string(fam.size()) + " " + sums + " " +
           std::to_string(others) + " " + std::to_string(misc.size()) + " " + miscSum + " " +
           file + "\n";
}

// A stored HEAD of file, its lines below the first given.
std::string stored_head(int id, const std::string& lines, const std::string& file)
{
    // Each line given must end with a line end, and "" stands for a HEAD with nothing below it.
    // The _TIV_XREF is bare because a HEAD has no xref to remember.
    return "0 @H" + std::to_string(id) + "@ HEAD\n" + lines + "1 _TIV_SRC " + file +
           "\n1 _TIV_XREF\n";
}

// A map without its LOAD line (which holds the device and inode of the file).
std::string without_load(const std::string& map)
{
    // Searching with the line end in front finds LOAD only at the start of a line, not inside a
    // file name on the first line.
    std::size_t at = map.find("\nLOAD ");
    if (at == std::string::npos)
        return map;
    // Keeps everything up to and including the line end before LOAD, then goes on after the line
    // end that closes it. The LOAD line must therefore be followed by a line end.
    return map.substr(0, at + 1) + map.substr(map.find('\n', at + 1) + 1);
}

// A good load says nothing on either stream: what it has to report goes to the log, and progress
// is shown only on a terminal. The checks are EXPECTs, so the test goes on after a failure and
// shows what was stored.
void expect_clean(const Result& r)
{
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace

// Takes kTree through both runs and compares every file in data and the log byte for byte. The
// maps are looked at between the runs because they are how run 1 hands its numbering to run 2.
TEST(Load, BothRunsStoreEveryLineWithLinksRewrittenAndLogWhatTheySkip)
{
    Workspace ws;
    ws.write("tree.ged", kTree);
    expect_clean(ws.load("loaddata", "tree.ged"));
    // The second @P1@ and the person without an xref are not in the map, since no pointer can lead
    // to them; their ids 3 and 4 are simply missing, and END counts the three entries.
    EXPECT_EQ(without_load(ws.read("data/foreign1")),
              "TIVMOR MAP 1 INDI tree.ged\n@P1@ 1\n@P2@ 2\n@P3@ 5\nEND 3\n");
    // Unlike the persons' map, this one lists the duplicate @F1@ too, with id 2. The source has
    // its kind letter in its id, S1, because this map holds more than families, and the HEAD is
    // not in it.
    EXPECT_EQ(without_load(ws.read("data/foreign2")),
              "TIVMOR MAP 1 FAM tree.ged\n@F1@ 1\n@F1@ 2\n@F2@ 3\n@S1@ S1\nEND 4\n");
    expect_clean(ws.load("loadfam", "tree.ged"));

    // sizeof counts the NUL that ends a literal, hence the - 1. The maps are read back from the
    // disk because their LOAD lines differ from run to run; their other lines were checked above,
    // so here they only have to be present, as loadfam does not delete them.
    std::map<std::string, std::string> expected = {
        {"indi", kIndi},
        {"fam", kFam},
        {"misc", kMisc},
        {"master", master(1, sizeof kIndi - 1, sizeof kFam - 1, 5, 3, 6, 4,
                          source(5, 3, kIndi, kFam, "tree.ged", 2, kMisc), sizeof kMisc - 1,
                          records({{'H', 1}, {'S', 1}}))},
        {"foreign1", ws.read("data/foreign1")},
        {"foreign2", ws.read("data/foreign2")},
    };
    // Comparing the whole directory also catches a file too many, such as a temporary one left
    // behind.
    EXPECT_EQ(ws.data(), expected);
    EXPECT_EQ(ws.read("load.log"), kLog);

    // What match reads is what was stored.
    fs::current_path(ws.dir);
    // db_read_info is given a database number and no directory; it finds data below the current
    // directory, which is why the test moves into the workspace first.
    DbInfo info;
    std::string error;
    ASSERT_EQ(db_read_info(1, &info, &error), DbState::ok) << error;
    int records = 0;
    // The callback returns true each time, so the visit goes on to the end, and the count of 3
    // includes the family with the duplicate xref.
    EXPECT_TRUE(db_for_each_record(info, DbKind::fam, [&](GedNode*) { return ++records > 0; },
                                   &error));
    EXPECT_EQ(records, 3);
    // Leaves the workspace again, so that the process does not stay in a scratch directory.
    fs::current_path("/");
}

// Loads the same file twice into database 1 and once into database 2. Equal xrefs from two loads
// must stay two persons, each linked to the family of its own load, and database 2 must start
// again from 1 whatever database 1 holds.
TEST(Load, AddingContinuesTheNumberingAndDatabaseTwoIsSeparate)
{
    Workspace ws;
    ws.write("a.ged", "0 HEAD\n0 @X@ INDI\n1 FAMS @Y@\n0 @Y@ FAM\n1 HUSB @X@\n0 TRLR\n");
    // Each loadfam has to follow the loaddata of the same file and database, because it works from
    // the maps that run left. The third argument is empty, which turns logging off.
    for (const char* mode : {"loaddata", "loadfam", "loaddata", "loadfam", "loaddat2", "loadfam2"})
        expect_clean(ws.load(mode, "a.ged", ""));
    // The person is written in run 1, before any family is stored, and already names @F1@: run 1
    // reserves the family ids, and run 2 must give out the same ones.
    const std::string person1 = "0 @I1@ INDI\n1 FAMS @F1@\n1 _TIV_SRC a.ged\n1 _TIV_XREF @X@\n";
    const std::string person2 = "0 @I2@ INDI\n1 FAMS @F2@\n1 _TIV_SRC a.ged\n1 _TIV_XREF @X@\n";
    const std::string family1 = "0 @F1@ FAM\n1 HUSB @I1@\n1 _TIV_SRC a.ged\n1 _TIV_XREF @Y@\n";
    const std::string family2 = "0 @F2@ FAM\n1 HUSB @I2@\n1 _TIV_SRC a.ged\n1 _TIV_XREF @Y@\n";
    const std::string head1 = stored_head(1, "", "a.ged"), head2 = stored_head(2, "", "a.ged");
    EXPECT_EQ(ws.read("data/indi"), person1 + person2);
    EXPECT_EQ(ws.read("data/fam"), family1 + family2);
    EXPECT_EQ(ws.read("data/misc"), head1 + head2);
    // The two SOURCE lines describe one load each, with lengths and sums of that load's part
    // alone, while the lengths above them cover both. With two HEADs committed, the H line reads
    // "H 2 3".
    EXPECT_EQ(ws.read("data/master"),
              master(1, 2 * person1.size(), 2 * family1.size(), 2, 2, 3, 3,
                     source(1, 1, person1, family1, "a.ged", 1, head1) +
                         source(1, 1, person2, family2, "a.ged", 1, head2),
                     head1.size() + head2.size(), records({{'H', 2}})));
    EXPECT_EQ(ws.read("data/2indi"), person1);
    EXPECT_EQ(ws.read("data/2fam"), family1);
    EXPECT_EQ(ws.read("data/2misc"), head1);
    EXPECT_EQ(ws.read("data/2master"),
              master(2, person1.size(), family1.size(), 1, 1, 2, 2,
                     source(1, 1, person1, family1, "a.ged", 1, head1), head1.size(),
                     records({{'H', 1}})));
    EXPECT_FALSE(ws.exists("load.log"));  // empty LOGGING: no log
    // Blanks that configm kept after the value are no part of the name.
    expect_clean(ws.load("loaddat2", "a.ged", "mine.log  "));
    // Database 2 already holds one person and one family, so this run stores @I2@ and reserves
    // @F2@. The HEAD is not counted among the reserved ids; it gets its number in run 2.
    EXPECT_EQ(ws.read("mine.log"),
              "a.ged: loaddat2, database 2: INDI 1 read = 1 stored (@I2@..@I2@); "
              "FAM 1 read, 1 ids reserved (@F2@..@F2@); other records: 0 ids reserved; links "
              "skipped: 0\n");
}

// The names hold blanks, quotes, characters a shell would act on, a leading dash and a line end.
// Each must reach load.exe unchanged, open the right file and come back the same from the
// database.
TEST(Load, FileNamesAreDataAndLoadLikeAnyOther)
{
    for (std::string name : {"my tree.ged", "it's \"ours\".ged", "a;b$HOME`x`.ged", "-n1.ged",
                             "line\nbreak.ged"}) {
        Workspace ws;
        ws.write(name, "0 HEAD\n0 @I1@ INDI\n1 NAME A\n0 TRLR\n");
        expect_clean(ws.load("loaddata", name, ""));
        expect_clean(ws.load("loadfam", name, ""));
        std::string src = name;
        std::size_t nl = src.find('\n');
        // A line end in the name would otherwise break the record apart, so the store continues
        // the name on a CONT line one level below _TIV_SRC: "line", then "2 CONT break.ged".
        if (nl != std::string::npos)
            src.replace(nl, 1, "\n2 CONT ");
        EXPECT_EQ(ws.read("data/indi"),
                  "0 @I1@ INDI\n1 NAME A\n1 _TIV_SRC " + src + "\n1 _TIV_XREF @I1@\n")
            << name;
        fs::current_path(ws.dir);
        DbInfo info;
        std::string error;
        ASSERT_EQ(db_read_info(1, &info, &error), DbState::ok) << error;
        ASSERT_EQ(info.sources.size(), 1u);
        // The name read back from the master must be the original, line end included, although the
        // stored record had to spread it over two lines.
        EXPECT_EQ(info.sources[0].file, name);
        fs::current_path("/");
    }
}

// Each case fails in its own way and must give the exact message, the right exit status and an
// untouched data directory. Status 1 is a wrong call, 2 a GEDCOM file that cannot be used, 3 maps
// that are missing or do not fit.
TEST(Load, BadInputGetsOneLineAndLeavesTheDatabaseAsItWas)
{
    // The text alone is as long as the limit, so the tag and the line with the xref push the
    // record over it.
    const std::string longNote = "0 HEAD\n0 @I1@ INDI\n1 NOTE " + std::string(LOAD_RECORD_LIMIT, 'x') + "\n";
    struct Case {
        std::vector<std::string> args;  // after "load "
        int status;
        std::string err;
    } cases[] = {
        {{"loaddata", "none.ged", "load.log"}, 2,
         "load.exe: none.ged: cannot be opened: No such file or directory\n"},
        {{"loaddata", "dir.ged", "load.log"}, 2, "load.exe: dir.ged: cannot be read: Is a directory\n"},
        {{"loaddata", "empty.ged", "load.log"}, 2, "load.exe: empty.ged: not a GEDCOM file (it is empty)\n"},
        {{"loaddata", "text.ged", "load.log"}, 2,
         "load.exe: text.ged:2: not a GEDCOM file (it does not begin with a HEAD record)\n"},
        {{"loaddata", "blank.ged", "load.log"}, 2,
         "load.exe: blank.ged: not a GEDCOM file (it holds no records)\n"},
        {{"loaddata", "long.ged", "load.log"}, 2,
         "load.exe: long.ged:2: record longer than 8388608 bytes, the longest load.exe reads\n"},
        {{"loaddata", "longnote.ged", "load.log"}, 2,
         "load.exe: longnote.ged:2: record longer than 8388608 bytes, the longest load.exe reads\n"},
        {{"loadfam", "tree.ged", "load.log"}, 3,
         "load.exe: data/foreign1: cannot be opened: No such file or directory (loadfam needs the "
         "maps of a loaddata run of tree.ged)\n"},
        {{"loadfamily", "tree.ged", "load.log"}, 1,
         "load.exe: unknown mode loadfamily (loaddata, loadfam, loaddat2 or loadfam2)\n"},
        {{"loaddata", "tree.ged"}, 1,
         "load.exe: usage: load.exe MODE FILE LOGGING (MODE: loaddata, loadfam, loaddat2 or "
         "loadfam2; 2 arguments given)\n"},
        {{"loaddata", "tree.ged", "load.log", "x"}, 1,
         "load.exe: usage: load.exe MODE FILE LOGGING (MODE: loaddata, loadfam, loaddat2 or "
         "loadfam2; 4 arguments given)\n"},
        {{"loaddata", "tree.ged", "../load.log"}, 1,
         "load.exe: LOGGING value ../load.log is a path; give a plain file name (the log goes in "
         "the current directory)\n"},
        {{"loaddata", "tree.ged", "configm"}, 1,
         "load.exe: LOGGING value configm names a file of the workspace\n"},
        {{"loaddata", "tree.ged", "tree.ged"}, 1, "load.exe: LOGGING value tree.ged names the GEDCOM file\n"},
    };
    Workspace ws;
    ws.write("tree.ged", kTree);
    ws.write("empty.ged", "");
    ws.write("text.ged", "Dear cousin,\n1 NAME x\n");
    ws.write("blank.ged", " \n\n");
    ws.write("long.ged", longNote);
    ws.write("longnote.ged", "0 HEAD\n0 @N1@ NOTE " + std::string(LOAD_RECORD_LIMIT, 'x') + "\n0 TRLR\n");
    // Same bytes as tree.ged under another name, so when the maps are refused below it is not
    // because the records differ.
    ws.write("other.ged", kTree);
    // Stands in the way of the case that gives configm as the log name; the last check of the test
    // makes sure that nothing was written into it.
    ws.write("configm", "0 X\n");
    // A directory can be opened for reading, and only the read fails, which gives "cannot be read"
    // instead of "cannot be opened".
    fs::create_directory(ws.dir / "dir.ged");
    // A database with something in it; the front end has deleted the maps.
    expect_clean(ws.load("loaddata", "tree.ged", ""));
    expect_clean(ws.load("loadfam", "tree.ged", ""));
    fs::remove(ws.dir / "data/foreign1");
    fs::remove(ws.dir / "data/foreign2");
    // Taken after the maps are gone, so the loadfam case meets a missing data/foreign1, and any
    // map that a failing loaddata leaves behind counts as a change.
    auto before = ws.data();
    for (const Case& c : cases) {
        // The first element is argv[0], so the two-argument case really passes two and the message
        // must count them without it.
        std::vector<std::string> args = {"load "};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = ws.run(LOAD_EXE, args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(ws.data(), before) << c.err;
    }
    // Maps left by a load of another file, or into the other database.
    ws.write("data/foreign1", "TIVMOR MAP 1 INDI other.ged\nEND 0\n");
    ws.write("data/foreign2", "TIVMOR MAP 1 FAM other.ged\nEND 0\n");
    // The maps just written are part of data now, so the picture to compare with has to be taken
    // again.
    before = ws.data();
    for (const char* mode : {"loadfam", "loadfam2"}) {
        Result r = ws.load(mode, std::string(mode) == "loadfam" ? "tree.ged" : "other.ged");
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, std::string(mode) == "loadfam"
                             ? "load.exe: data/foreign1: not the maps of a loaddata run of "
                               "tree.ged into database 1\n"
                             : "load.exe: data/foreign1: not the maps of a loaddat2 run of "
                               "other.ged into database 2\n");
        EXPECT_EQ(ws.data(), before);
    }
    // Failures that got as far as the log are in it too.
    EXPECT_EQ(ws.read("load.log"),
              "load.exe: none.ged: cannot be opened: No such file or directory\n"
              "load.exe: dir.ged: cannot be read: Is a directory\n"
              "load.exe: empty.ged: not a GEDCOM file (it is empty)\n"
              "load.exe: text.ged:2: not a GEDCOM file (it does not begin with a HEAD record)\n"
              "load.exe: blank.ged: not a GEDCOM file (it holds no records)\n"
              "load.exe: long.ged:2: record longer than 8388608 bytes, the longest load.exe reads\n"
              "load.exe: longnote.ged:2: record longer than 8388608 bytes, the longest load.exe reads\n"
              "load.exe: data/foreign1: cannot be opened: No such file or directory (loadfam needs "
              "the maps of a loaddata run of tree.ged)\n"
              "load.exe: data/foreign1: not the maps of a loaddata run of tree.ged into database 1\n"
              "load.exe: data/foreign1: not the maps of a loaddat2 run of other.ged into database 2\n");
    EXPECT_EQ(ws.read("configm"), "0 X\n");
}

// The master decides what belongs to the database: bytes beyond the lengths it records do not
// count. The test grows the store files past those lengths in several ways and checks that the
// next load goes on from the committed end.
TEST(Load, WhatAnInterruptedLoadLeftIsCutOffAndADamagedMasterStopsTheLoad)
{
    Workspace ws;
    ws.write("a.ged", "0 HEAD\n0 @X@ INDI\n0 @Y@ FAM\n1 HUSB @X@\n0 TRLR\n");
    expect_clean(ws.load("loaddata", "a.ged", ""));
    expect_clean(ws.load("loadfam", "a.ged", ""));
    // These copies hold exactly one committed load; the checks below put the expected new records
    // behind them.
    const std::string stored = ws.read("data/indi"), storedFam = ws.read("data/fam");
    const std::string storedMisc = ws.read("data/misc");
    const std::string committed = ws.read("data/master");
    // Run 1 of a second load, never followed by run 2: nothing of it is
    // committed, and the next load cuts it off instead of adding to it.
    expect_clean(ws.load("loaddata", "a.ged", ""));
    // Run 1 has added a person to data/indi by now, but the master must stay the same to the byte,
    // since only run 2 commits.
    EXPECT_EQ(ws.read("data/master"), committed);
    // Three kinds of leftover: a person broken off in the middle of a line, a family broken off in
    // its first line, and a complete source record. The last shows that being well formed does not
    // save a record the master does not cover.
    ws.write("data/indi", ws.read("data/indi") + "0 @I3@ INDI\n1 NAME Half");
    ws.write("data/fam", storedFam + "0 @F9");
    ws.write("data/misc", storedMisc + "0 @S9@ SOUR\n");
    expect_clean(ws.load("loaddata", "a.ged", ""));
    // The new person is @I2@ again. Neither the abandoned run's @I2@ nor the half-written @I3@ has
    // used up a number, because numbering goes on from the committed master.
    EXPECT_EQ(ws.read("data/indi"),
              stored + "0 @I2@ INDI\n1 _TIV_SRC a.ged\n1 _TIV_XREF @X@\n");
    EXPECT_EQ(ws.read("data/fam"), storedFam);
    EXPECT_EQ(ws.read("data/misc"), storedMisc);
    expect_clean(ws.load("loadfam", "a.ged", ""));
    EXPECT_EQ(ws.read("data/fam"),
              storedFam + "0 @F2@ FAM\n1 HUSB @I2@\n1 _TIV_SRC a.ged\n1 _TIV_XREF @Y@\n");
    EXPECT_EQ(ws.read("data/misc"), storedMisc + stored_head(2, "", "a.ged"));
    // A run 2 again on the same maps would add the families twice: refused.
    auto before = ws.data();
    // The maps are still there and name the right file and database, so the refusal must rest on
    // the database having changed since they were made.
    Result again = ws.load("loadfam", "a.ged", "");
    EXPECT_EQ(again.status, 3);
    EXPECT_EQ(again.err,
              "load.exe: data/foreign1: not the maps of a load waiting for its families (database "
              "1 has changed since they were made, or they are another load's); run the whole "
              "load again\n");
    EXPECT_EQ(ws.data(), before);

    // A master of an older format is refused and not converted. The comparison after the run
    // includes this very file, so load.exe may not repair or replace it either.
    ws.write("data/master", "0 HEAD TIVMOR DATABASE\n1 VERS 2\n");
    before = ws.data();
    Result r = ws.load("loaddata", "a.ged", "");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err,
              "load.exe: data/master: made by an earlier version of Tivmor (format 2); start the "
              "database anew and load its files again (database 1 is damaged; start it anew)\n");
    EXPECT_EQ(ws.data(), before);
}

// The same load runs twice, once with standard output going to a file and once on a
// pseudo-terminal, and only the second may show percentages.
TEST(Load, ProgressShowsOnATerminalOnly)
{
    Workspace ws;
    std::string big = "0 HEAD\n";
    for (int i = 1; i <= 6000; ++i)
        big += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME Person " + std::to_string(i) +
               " /Miller/\n1 NOTE " + std::string(20, 'n') + "\n";
    big += "0 TRLR\n";
    // Makes sure the input is big enough for the test's purpose: 256u << 10 is 262144 bytes, and
    // the 6000 persons come to about 424000. Shortening the records or the loop ends the test here
    // and not in a confusing difference below.
    ASSERT_GE(big.size(), 256u << 10);
    ws.write("big.ged", big);
    expect_clean(ws.load("loaddata", "big.ged", ""));  // standard output is a file

    int master = -1;
    // The child gets the new terminal as its standard input, output and error, and the parent
    // reads from master whatever is shown there.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child leaves by _exit, so that it does not run the test program's exit handlers or
        // write out its buffered output a second time.
        if (chdir(ws.dir.c_str()) != 0)
            _exit(126);
        execl(LOAD_EXE, "load ", "loaddata", "big.ged", "", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buf[4096];
    ssize_t got;
    // Has to come before waitpid: a child that fills the terminal's buffer with nobody reading
    // would block and never exit. On Linux the read fails with EIO once the child's side is
    // closed, so an error ends the loop just as the end of a file would.
    while ((got = read(master, buf, sizeof buf)) > 0)
        shown.append(buf, static_cast<std::size_t>(got));
    int raw = 0;
    waitpid(pid, &raw, 0);
    close(master);
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    std::string expected;
    // Every percentage from 0 to 100 once and in order, each after a carriage return, 66 blanks
    // and another return that wipe the line. No line end is expected, so the terminal's turning of
    // LF into CR LF plays no part.
    for (int p = 0; p <= 100; ++p)
        expected += "\r" + std::string(66, ' ') + "\rLoading individuals: " + std::to_string(p) + "%";
    EXPECT_EQ(shown, expected);
}

#ifdef TIVMOR_EXE
// Runs the real front end over two files in one call and checks what it prints and all it leaves
// in data. The front end starts load.exe itself, so both programs are copied into the workspace,
// where DIR_EXE points.
TEST(Load, TheFrontEndLoadsBothDatabasesAndRemovesTheMaps)
{
    Workspace ws;
    fs::copy_file(TIVMOR_EXE, ws.dir / "tivmor");
    fs::copy_file(LOAD_EXE, ws.dir / "load.exe");
    ws.write("configm", "0 C\n1 DIR_EXE .\n1 LOGGING load.log\n1 DEBUG 0\n");
    ws.write("one tree.ged", "0 HEAD\n0 @A@ INDI\n1 FAMS @B@\n0 @B@ FAM\n1 WIFE @A@\n0 TRLR\n");
    ws.write("two.ged", "0 HEAD\n0 @C@ INDI\n0 TRLR\n");
    Result r = ws.run((ws.dir / "tivmor").string(), {"tivmor", "-nb", "one tree.ged", "two.ged"});
    const std::string blank = "\r" + std::string(66, ' ') + "\r";
    EXPECT_EQ(r.status, 0);
    // The front end prints its own messages even when the output is not a terminal, but no
    // percentages may appear between them, because load.exe finds no terminal there.
    EXPECT_EQ(r.out, blank + "Loading in data base 1.  Please wait..." + blank +
                         "Loading in data base 2.  Please wait..." + blank +
                         "\a\nCreated new data bases for one tree.ged & two.ged.\n");
    EXPECT_EQ(r.err, "");
    const std::string indi = "0 @I1@ INDI\n1 FAMS @F1@\n1 _TIV_SRC one tree.ged\n1 _TIV_XREF @A@\n";
    const std::string fam = "0 @F1@ FAM\n1 WIFE @I1@\n1 _TIV_SRC one tree.ged\n1 _TIV_XREF @B@\n";
    const std::string indi2 = "0 @I1@ INDI\n1 _TIV_SRC two.ged\n1 _TIV_XREF @C@\n";
    const std::string misc = stored_head(1, "", "one tree.ged"), misc2 = stored_head(1, "", "two.ged");
    // There is no foreign1 or foreign2 in this list, so the comparison fails if the front end
    // leaves the maps behind. The file 2fam must exist though two.ged has no family: it is empty,
    // its length in the master is 0 and the next family is 1.
    std::map<std::string, std::string> expected = {
        {"indi", indi},
        {"fam", fam},
        {"misc", misc},
        {"master", master(1, indi.size(), fam.size(), 1, 1, 2, 2,
                          source(1, 1, indi, fam, "one tree.ged", 1, misc), misc.size(),
                          records({{'H', 1}}))},
        {"2indi", indi2},
        {"2fam", ""},
        {"2misc", misc2},
        {"2master", master(2, indi2.size(), 0, 1, 0, 2, 1, source(1, 0, indi2, "", "two.ged", 1, misc2),
                           misc2.size(), records({{'H', 1}}))},
    };
    EXPECT_EQ(ws.data(), expected);
}
#endif

// Two lines have no place in the tree: level 3 right after level 1, and text without a level
// number. Both are left out and counted, while the CONT after the second one still belongs to the
// NOTE before it.
TEST(Load, LinesTheReaderCannotPlaceAreLoggedNotLostSilently)
{
    Workspace ws;
    ws.write("odd.ged",
             "0 HEAD\n0 @A@ INDI\n1 NAME A\n3 DEEP line\n1 NOTE Born in Ohio\nand raised there\n"
             "2 CONT more\n0 @B@ FAM\n1 HUSB @A@\n0 TRLR\n");
    expect_clean(ws.load("loaddata", "odd.ged"));
    expect_clean(ws.load("loadfam", "odd.ged"));
    EXPECT_EQ(ws.read("data/indi"),
              "0 @I1@ INDI\n1 NAME A\n1 NOTE Born in Ohio\n2 CONT more\n1 _TIV_SRC odd.ged\n"
              "1 _TIV_XREF @A@\n");
    EXPECT_EQ(ws.read("load.log"),
              "odd.ged:2: 1 line of INDI @A@ skipped: level more than one below the line before\n"
              "odd.ged:2: 1 line without a level number in INDI @A@ skipped\n"
              "odd.ged: loaddata, database 1: INDI 1 read = 1 stored (@I1@..@I1@); "
              "FAM 1 read, 1 ids reserved (@F1@..@F1@); other records: 0 ids reserved; links "
              "skipped: 0; unreadable lines skipped: 2\n"
              "odd.ged: loadfam, database 1: FAM 1 read = 1 stored; other records 1 read = 1 "
              "stored: HEAD 1 (@H1@..@H1@); TRLR 1; links skipped: 0\n");
}

// Person @A@ points forward to @B@ and @F@, and @B@ points back, so run 1 must know all xrefs
// before it can write the first person.
TEST(Load, PointersAreSettledWhereverTheirTargetsStand)
{
    Workspace ws;
    ws.write("p.ged",
             "0 HEAD\n0 @A@ INDI\n1 FAMC @X@\n2 SOUR @S@\n1 ASSO @B@\n2 SOUR @S@ \n1 FAMS @F@\n"
             "0 @B@ INDI\n1 ALIA @A@\n1 CHIL @A@\n1 FAMC @A@\n0 @F@ FAM\n1 HUSB @A@\n0 TRLR\n");
    expect_clean(ws.load("loaddata", "p.ged"));
    // Forward and backward pointers alike; a pointer to a source the file
    // lacks stored as a pointer to nothing (its value could otherwise be
    // taken for a database id); a link to nothing, or to the wrong kind,
    // left out with the lines below it.
    EXPECT_EQ(ws.read("data/indi"),
              "0 @I1@ INDI\n1 ASSO @I2@\n2 SOUR @VOID@\n1 FAMS @F1@\n1 _TIV_SRC p.ged\n"
              "1 _TIV_XREF @A@\n"
              "0 @I2@ INDI\n1 ALIA @I1@\n1 CHIL @I1@\n1 _TIV_SRC p.ged\n1 _TIV_XREF @B@\n");
    EXPECT_EQ(ws.read("load.log"),
              "p.ged:3: FAMC @X@ in INDI @A@ names no family of the file: line skipped\n"
              "p.ged:6: SOUR @S@ in INDI @A@ names no record of the file: stored as @VOID@\n"
              "p.ged:11: FAMC @A@ in INDI @B@ names no family of the file: line skipped\n"
              "p.ged: loaddata, database 1: INDI 2 read = 2 stored (@I1@..@I2@); "
              "FAM 1 read, 1 ids reserved (@F1@..@F1@); other records: 0 ids reserved; links "
              "skipped: 2; pointers to no record stored as @VOID@: 1\n");
}

TEST(Load, BothRunsFindEveryRecordWhereTheReaderFindsIt)
{
    // Families among the persons, a "+" line that only looks like a record,
    // records whose level number stands after other text, after blanks or
    // as "00", a person whose xref holds FAM, a FAMILY record, and a last
    // family without a final line end.
    Workspace ws;
    // Run 1 reserves the family ids and run 2 gives them out, so both must find the same families
    // in the same order. Were the one behind "hello" missed by only one of them, every later
    // family would be stored under an id that the persons' links do not mean.
    ws.write("t.ged",
             "0 HEAD\n0 @A@ INDI\n1 FAMS @F1@\n1 NOTE see\n+0 @F9@ FAM\n0 @F1@ FAM\n1 HUSB @A@\n"
             "1 CHIL @B@\n2 _NOTE kept\n0 @B@ INDI\n1 FAMC @F1@\n1 FAMS @F2@\nhello 0 @F2@ FAM\n"
             "1 WIFE @B@\n  3 STRAY\n  0 @FAM3@ INDI\n00 @F3@ FAM\n1 CHIL @FAM3@\n0 @F4@ FAMILY\n"
             "1 HUSB @A@\n0 @F5@ FAM\n1 NOTE last, no line end");
    expect_clean(ws.load("loaddata", "t.ged"));
    expect_clean(ws.load("loadfam", "t.ged"));
    // @F5@ is stored as @F4@: the record with xref @F4@ is a FAMILY, not a FAM, and takes no
    // family number. The "+0 @F9@ FAM" line takes none either, being a continuation of the NOTE
    // before it.
    EXPECT_EQ(ws.read("data/fam"),
              "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n2 _NOTE kept\n1 _TIV_SRC t.ged\n1 _TIV_XREF @F1@\n"
              "0 @F2@ FAM\n1 WIFE @I2@\n1 _TIV_SRC t.ged\n1 _TIV_XREF @F2@\n"
              "0 @F3@ FAM\n1 CHIL @I3@\n1 _TIV_SRC t.ged\n1 _TIV_XREF @F3@\n"
              "0 @F4@ FAM\n1 NOTE last, no line end\n1 _TIV_SRC t.ged\n1 _TIV_XREF @F5@\n");
    // A record with a tag of no known kind goes to misc under the letter X, and its pointers are
    // rewritten as in any other record: HUSB @A@ becomes @I1@.
    EXPECT_EQ(ws.read("data/misc"),
              "0 @H1@ HEAD\n1 _TIV_SRC t.ged\n1 _TIV_XREF\n"
              "0 @X1@ FAMILY\n1 HUSB @I1@\n1 _TIV_SRC t.ged\n1 _TIV_XREF @F4@\n");
    EXPECT_EQ(ws.read("load.log"),
              "t.ged: loaddata, database 1: INDI 3 read = 3 stored (@I1@..@I3@); FAM 4 "
              "read, 4 ids reserved (@F1@..@F4@); other records: 1 ids reserved; links skipped: 0\n"
              "t.ged:13: 1 line of FAM @F2@ skipped: level more than one below the line before\n"
              "t.ged: loadfam, database 1: FAM 4 read = 4 stored; other records 2 read = 2 "
              "stored: HEAD 1 (@H1@..@H1@), other tags 1 (@X1@..@X1@); TRLR 0; links skipped: 0; "
              "unreadable lines skipped: 1\n");
}

TEST(Load, XrefsMatchExactlyHoweverTheyAreNumbered)
{
    // @I01@ and @I001@ are not @I1@; a number far beyond the others, met
    // first, is still found (and its duplicate refused) once the numbers
    // below it have filled in; numbers too long for any table, and an xref
    // of another kind, are names of nothing.
    std::string tree = "0 HEAD\n0 @I70000@ INDI\n1 NAME Far\n0 @I01@ INDI\n0 @I001@ INDI\n";
    // Three persons come before these, so @I1@ gets id 4 and @I2300@ gets 2303. Old and new
    // numbers never agree, and a mix-up of the two shows at once.
    for (int i = 1; i <= 2300; ++i)
        tree += "0 @I" + std::to_string(i) + "@ INDI\n";
    tree += "0 @I70000@ INDI\n1 NAME Again\n0 @N7@ NOTE\n0 @F1@ FAM\n1 HUSB @I70000@\n1 WIFE @I01@\n"
            "1 CHIL @I001@\n1 CHIL @I1@\n1 CHIL @I999999999@\n1 CHIL @I12345678901@\n"
            "1 CHIL @N7@\n0 TRLR\n";
    Workspace ws;
    ws.write("n.ged", tree);
    expect_clean(ws.load("loaddata", "n.ged"));
    std::string map = "TIVMOR MAP 1 INDI n.ged\n@I70000@ 1\n@I01@ 2\n@I001@ 3\n";
    for (int i = 1; i <= 2300; ++i)
        map += "@I" + std::to_string(i) + "@ " + std::to_string(i + 3) + "\n";
    // END is 2303, the 3 early persons and the 2300 of the loop. The second @I70000@ is stored as
    // @I2304@ but has no entry.
    EXPECT_EQ(without_load(ws.read("data/foreign1")), map + "END 2303\n");
    expect_clean(ws.load("loadfam", "n.ged"));
    // @I01@, @I001@ and @I1@ lead to three different persons, ids 2, 3 and 4, so xrefs are
    // compared as text and not as numbers. The last three CHIL lines are left out, @N7@ among them
    // because it is a note and not a person.
    EXPECT_EQ(ws.read("data/fam"),
              "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n1 CHIL @I4@\n1 _TIV_SRC n.ged\n"
              "1 _TIV_XREF @F1@\n");
    EXPECT_EQ(ws.read("load.log"),
              "n.ged:2306: INDI @I70000@ has the xref of an earlier record: kept as @I2304@; "
              "pointers to @I70000@ go to the earlier one, @I1@\n"
              "n.ged: loaddata, database 1: INDI 2304 read = 2304 stored (@I1@..@I2304@; 1 with the "
              "xref of an earlier record); FAM 1 read, 1 ids reserved (@F1@..@F1@); other records: "
              "1 ids reserved; links skipped: 0\n"
              "n.ged:2314: CHIL @I999999999@ in FAM @F1@ names no person of the file: line skipped\n"
              "n.ged:2315: CHIL @I12345678901@ in FAM @F1@ names no person of the file: line "
              "skipped\n"
              "n.ged:2316: CHIL @N7@ in FAM @F1@ names no person of the file: line skipped\n"
              "n.ged: loadfam, database 1: FAM 1 read = 1 stored; other records 2 read = 2 "
              "stored: HEAD 1 (@H1@..@H1@), NOTE 1 (@N1@..@N1@); TRLR 1; links skipped: 3\n");
}

// Each note is 5242880 bytes, which keeps a record below the 8388608-byte limit while the two
// together pass 10 MB.
TEST(Load, AStoreOfManyMegabytesIsCommittedWhole)
{
    // Two persons of 5 MB each: the persons go to disk in parts while they
    // are written, and the commit still covers every byte.
    const std::string note(5 << 20, 'n');
    Workspace ws;
    ws.write("big.ged", "0 HEAD\n0 @A@ INDI\n1 NOTE " + note + "\n0 @B@ INDI\n1 NOTE " + note + "\n0 TRLR\n");
    expect_clean(ws.load("loaddata", "big.ged", ""));
    expect_clean(ws.load("loadfam", "big.ged", ""));
    const std::string indi = "0 @I1@ INDI\n1 NOTE " + note + "\n1 _TIV_SRC big.ged\n1 _TIV_XREF @A@\n" +
                             "0 @I2@ INDI\n1 NOTE " + note + "\n1 _TIV_SRC big.ged\n1 _TIV_XREF @B@\n";
    EXPECT_TRUE(ws.read("data/indi") == indi);  // not EXPECT_EQ: a failure would print 10 MB
    const std::string misc = stored_head(1, "", "big.ged");
    // The expected length and checksum are worked out from the whole text in memory, so a part
    // lost or written twice on the way to disk would not match the master.
    EXPECT_EQ(ws.read("data/master"),
              master(1, indi.size(), 0, 2, 0, 3, 1, source(2, 0, indi, "", "big.ged", 1, misc),
                     misc.size(), records({{'H', 1}})));
}

// Every line or record the load changes is said in the log with its line:
// an xref with a blank is taken whole (and pointers to it resolved), a line
// with text before its level number keeps the line without it, NUL bytes
// are left out and counted.
TEST(Load, NothingChangesSilently)
{
    const char text[] = "0 HEAD\n0 @A@ INDI\n-1 NOTE x\n1 NAME A\0B\n1 FAMS @F 1@\n"
                        "0 @I 1@ INDI\n1 FAMC @F 1@\n0 @F 1@ FAM\n1 HUSB @A@\n"
                        "1 CHIL @I 1@\n0 TRLR\n";
    Workspace ws;
    ws.write("s.ged", std::string(text, sizeof text - 1));
    expect_clean(ws.load("loaddata", "s.ged"));
    expect_clean(ws.load("loadfam", "s.ged"));
    // The blank survives only in _TIV_XREF, which keeps the xref as the file had it; the links to
    // and from these records use the new ids.
    EXPECT_EQ(ws.read("data/indi"),
              "0 @I1@ INDI\n1 NOTE x\n1 NAME AB\n1 FAMS @F1@\n1 _TIV_SRC s.ged\n1 _TIV_XREF @A@\n"
              "0 @I2@ INDI\n1 FAMC @F1@\n1 _TIV_SRC s.ged\n1 _TIV_XREF @I 1@\n");
    EXPECT_EQ(ws.read("data/fam"),
              "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n1 _TIV_SRC s.ged\n1 _TIV_XREF @F 1@\n");
    // Both runs read the whole file, so both report the NUL byte. An xref with a blank is reported
    // by the run that stores its record, @I 1@ in the first and @F 1@ in the second, and the
    // changed line of @A@ only in the first.
    EXPECT_EQ(ws.read("load.log"),
              "s.ged:4: 1 NUL byte left out (the first on this line)\n"
              "s.ged:3: a line of INDI @A@ kept without the text before its level number\n"
              "s.ged:6: INDI @I 1@: an xref with a blank in it, taken whole\n"
              "s.ged: loaddata, database 1: INDI 2 read = 2 stored (@I1@..@I2@); FAM 1 read, 1 ids "
              "reserved (@F1@..@F1@); other records: 0 ids reserved; links skipped: 0; lines "
              "changed: 1\n"
              "s.ged:4: 1 NUL byte left out (the first on this line)\n"
              "s.ged:8: FAM @F 1@: an xref with a blank in it, taken whole\n"
              "s.ged: loadfam, database 1: FAM 1 read = 1 stored; other records 1 read = 1 stored: "
              "HEAD 1 (@H1@..@H1@); TRLR 1; links skipped: 0\n");
}
