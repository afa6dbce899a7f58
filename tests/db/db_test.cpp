// The database files: the master as the commit point, and reading exactly
// the committed records whatever lies behind them.

#include "db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ged/node.h"
#include "ged/pool.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh workspace directory of its own with data/ in it.
class DbTest : public ::testing::Test {
protected:
    // The working directory belongs to the whole process, and the tests name their files by
    // relative paths such as data/indi, so the current path is what ties a test to its own
    // database. home_ has to be taken before the switch, since TearDown needs it to get back.
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/tivmor-db-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        home_ = fs::current_path();
        fs::current_path(dir_);
        fs::create_directory("data");
    }
    void TearDown() override
    {
        // Step out before deleting, or the process would be left standing in a directory that is
        // gone and the next test could not ask for its current path.
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    fs::path dir_, home_;
};

// Replaces the whole file, so a test can write the same path again without old bytes staying
// behind. Binary mode keeps CR LF, NUL and a missing last line break as given. The temporary
// stream is closed at the end of the statement, so the bytes are out before the next call reads
// them.
void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file comes back as an empty string, the same as an empty one. Where existence matters
// a test has to ask the file system, as the check for data/2master.new does.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A record tree written back as level-numbered lines, the level being depth.
std::string lines_of(GedNode* root)
{
    std::string out;
    GedNode* node = root;
    int depth = 0;
    // A preorder walk without recursion: child first, then sibling, then back up through parent.
    // depth has to move with each step down or up, as it is the level that gets printed.
    while (node != nullptr) {
        out += std::to_string(depth) + " " + node->text + "\n";
        if (node->child != nullptr) {
            node = node->child;
            ++depth;
            continue;
        }
        // Climb to a node that has a next sibling, taking one off depth for each step. In Tom's
        // record of kIndi the walk leaves GIVN at depth 2, climbs to NAME at depth 1 and goes on
        // to _TIV_SRC, which so gets level 1.
        while (node != nullptr && node != root && node->sibling == nullptr) {
            node = node->parent;
            --depth;
        }
        // Stopping at root keeps the walk inside this one record: root's own sibling is not
        // followed, and a record of a single line ends here at once.
        node = (node == nullptr || node == root) ? nullptr : node->sibling;
    }
    return out;
}

// Every committed record of one file, as lines; "ERROR: ..." when reading fails.
std::string records_of(const DbInfo& info, DbKind kind)
{
    std::string all, error;
    bool ok = db_for_each_record(
        info, kind,
        [&](GedNode* record) {
            all += lines_of(record);
            return true;
        },
        &error);
    // Records gathered before a failure are dropped in favour of the error, so part of a file
    // cannot be mistaken for the whole.
    return ok ? all : "ERROR: " + error;
}

// An info for database 1 that agrees with itself: two persons leave 3 as the next id, one family
// leaves 2, and the one load accounts for both counts. It promises no bytes of data/indi yet; a
// test that reads records sets indiLength to match what it wrote.
DbInfo sample_info()
{
    DbInfo info;
    db_empty_info(1, &info);
    info.indiLength = 0;
    info.persons = 2;
    info.families = 1;
    info.nextPerson = 3;
    info.nextFamily = 2;
    // The load's byte counts and checksums are left at their defaults. Reading records works
    // without them; db_verify is what compares them, and its test fills them in.
    info.sources = {{"ruth.ged", 2, 1}};
    return info;
}

// The RECORDS lines of a master with no other records.
const char kNoRecords[] =
    "1 RECORDS H 0 1\n1 RECORDS S 0 1\n1 RECORDS N 0 1\n1 RECORDS O 0 1\n1 RECORDS R 0 1\n"
    "1 RECORDS U 0 1\n1 RECORDS T 0 1\n1 RECORDS X 0 1\n";

// 162 bytes in all, 82 for Anne and 80 for Tom. The array holds a closing NUL as well, hence
// sizeof kIndi - 1 where a committed length is set.
const char kIndi[] =
    "0 @I1@ INDI\n1 NAME Anne /Miller/\n1 FAMS @F1@\n1 _TIV_SRC ruth.ged\n1 _TIV_XREF @P1@\n"
    "0 @I2@ INDI\n1 NAME Tom /Miller/\n2 GIVN Tom\n1 _TIV_SRC ruth.ged\n1 _TIV_XREF @P2@\n";

}  // namespace

// A missing master is a state of its own and not an error: error stays empty, and info is still
// filled in as an empty database with the number asked for. The next ids begin at 1, not 0.
TEST_F(DbTest, NoMasterMeansNothingWasEverLoaded)
{
    DbInfo info;
    std::string error;
    EXPECT_EQ(db_read_info(2, &info, &error), DbState::missing);
    EXPECT_EQ(info.number, 2);
    EXPECT_EQ(info.persons, 0);
    EXPECT_EQ(info.nextPerson, 1);
    EXPECT_EQ(info.nextFamily, 1);
    // With a committed length of 0 the absent data/2indi is not missed: the result is no records
    // rather than a failure.
    EXPECT_EQ(records_of(info, DbKind::indi), "");
    EXPECT_EQ(error, "");
}

// Database 2 has its number in front of its file names. The info is made to add up, since
// db_read_info refuses a master whose loads do not: 1 + 1 persons, and 100 + 62 = 162 bytes.
TEST_F(DbTest, CommitWritesTheMasterAndReadsBackTheSame)
{
    write_file("data/2indi", kIndi);
    DbInfo info;
    db_empty_info(2, &info);
    info.indiLength = sizeof kIndi - 1;
    info.persons = 2;
    info.nextPerson = 3;
    // No family is stored, yet the next id is 7: ids may run ahead of the count, and reading back
    // has to accept such a gap.
    info.nextFamily = 7;
    // File names are kept byte for byte, even ones that would break a line.
    info.sources = {{"my tree.ged", 1, 0, 100, 0, 0xabcd, 0},
                    {"-a;$x \"q\" 100%\nz.ged", 1, 0, 62, 0, 0xffffffff, 0}};
    std::string error;
    ASSERT_TRUE(db_commit(info, &error)) << error;

    // The whole text is compared, so the order and spelling of the keys are fixed here. Checksums
    // take 16 hex digits, 0xabcd becoming 000000000000abcd. The file name ends its line because it
    // may hold blanks; a percent sign is written as %25 and a line break as %0A, while quotes, $
    // and ; stay as they are.
    EXPECT_EQ(read_file("data/2master"),
              "0 HEAD TIVMOR DATABASE\n1 VERS 4\n1 DB 2\n1 INDI_LENGTH 162\n1 FAM_LENGTH 0\n"
              "1 MISC_LENGTH 0\n1 PERSONS 2\n1 FAMILIES 0\n1 NEXT_PERSON 3\n1 NEXT_FAMILY 7\n" +
                  std::string(kNoRecords) +
                  "1 SOURCE 1 0 100 0 000000000000abcd 0000000000000000 0 0 0000000000000000 "
                  "my tree.ged\n"
                  "1 SOURCE 1 0 62 0 00000000ffffffff 0000000000000000 0 0 0000000000000000 "
                  "-a;$x \"q\" 100%25%0Az.ged\n"
                  "0 TRLR\n");
    EXPECT_FALSE(fs::exists("data/2master.new"));

    DbInfo back;
    ASSERT_EQ(db_read_info(2, &back, &error), DbState::ok) << error;
    EXPECT_EQ(back.indiLength, 162u);
    EXPECT_EQ(back.famLength, 0u);
    EXPECT_EQ(back.persons, 2);
    EXPECT_EQ(back.families, 0);
    EXPECT_EQ(back.nextPerson, 3);
    EXPECT_EQ(back.nextFamily, 7);
    ASSERT_EQ(back.sources.size(), 2u);
    EXPECT_EQ(back.sources[0].file, "my tree.ged");
    // %25 and %0A have to turn back into one character each, or the name read would differ from
    // the name committed.
    EXPECT_EQ(back.sources[1].file, "-a;$x \"q\" 100%\nz.ged");
    EXPECT_EQ(back.sources[1].persons, 1);
    EXPECT_EQ(back.sources[1].indiBytes, 62u);
    EXPECT_EQ(back.sources[1].indiSum, 0xffffffffu);
}

TEST_F(DbTest, DamagedMastersAreReportedNotGuessedAt)
{
    const std::string top = "0 HEAD TIVMOR DATABASE\n1 VERS 4\n1 DB 1\n";
    const std::string records = kNoRecords;
    const std::string good = top + "1 INDI_LENGTH 0\n1 FAM_LENGTH 0\n1 MISC_LENGTH 0\n"
                                   "1 PERSONS 0\n1 FAMILIES 0\n1 NEXT_PERSON 1\n1 NEXT_FAMILY 1\n" +
                             records + "0 TRLR\n";
    // A master of one load of a.ged that stored one source of 10 bytes.
    const std::string oneSource =
        top + "1 INDI_LENGTH 0\n1 FAM_LENGTH 0\n1 MISC_LENGTH 10\n1 PERSONS 0\n1 FAMILIES 0\n"
              "1 NEXT_PERSON 1\n1 NEXT_FAMILY 1\n1 RECORDS H 0 1\n1 RECORDS S 1 2\n" +
        records.substr(32) +
        "1 SOURCE 0 0 0 0 0000000000000000 0000000000000000 1 10 0000000000000000 a.ged\n"
        "0 TRLR\n";
    // The cases cut the masters by size: 7 characters are the TRLR line and 16 one RECORDS line,
    // so substr(32) above skips H and S. A RECORDS line ends in a count and the next id: "S 1 2"
    // fits one record, "S 2 3" claims two where the load stored one, and "S 1 1" claims a record
    // when no id was given. 2147483648 is one more than a 32-bit int holds.
    struct Case {
        std::string master;
        std::string error;
    } cases[] = {
        {"", "data/master: incomplete (a key is missing)"},
        {"garbage\n", "data/master: line 1: not a Tivmor database master"},
        {good.substr(0, good.size() - 7), "data/master: incomplete (no TRLR)"},
        {good.substr(0, good.size() - 1), "data/master: unfinished last line"},
        {good + "1 PERSONS 0\n", "data/master: line 20: text after TRLR"},
        {"0 HEAD TIVMOR DATABASE\n1 VERS 5\n", "data/master: line 2: unknown version"},
        // A database of the formats before checksums and before every record
        // was kept: loaded again, not guessed at.
        {"0 HEAD TIVMOR DATABASE\n1 VERS 1\n1 DB 1\n",
         "data/master: made by an earlier version of Tivmor (format 1); start the database anew "
         "and load its files again"},
        {"0 HEAD TIVMOR DATABASE\n1 VERS 2\n1 DB 1\n1 INDI_LENGTH 0\n1 FAM_LENGTH 0\n"
         "1 PERSONS 0\n1 FAMILIES 0\n1 NEXT_PERSON 1\n1 NEXT_FAMILY 1\n0 TRLR\n",
         "data/master: made by an earlier version of Tivmor (format 2); start the database anew "
         "and load its files again"},
        {"0 HEAD TIVMOR DATABASE\n1 VERS 3\n1 DB 1\n",
         "data/master: made by an earlier version of Tivmor (format 3); start the database anew "
         "and load its files again"},
        // The other records: every kind once, in order; their counts add up.
        {top + "1 RECORDS S 0 1\n", "data/master: line 4: bad RECORDS"},
        {top + "1 RECORDS H 0\n", "data/master: line 4: bad RECORDS"},
        {top + records + "1 RECORDS H 0 1\n", "data/master: line 12: bad RECORDS"},
        {good.substr(0, good.size() - 7 - 16) + "0 TRLR\n", "data/master: incomplete (a key is missing)"},
        {oneSource.substr(0, oneSource.find("1 RECORDS S")) + "1 RECORDS S 2 3\n" +
             oneSource.substr(oneSource.find("1 RECORDS N")),
         "data/master: the loads do not add up to the totals"},
        {oneSource.substr(0, oneSource.find("1 RECORDS S")) + "1 RECORDS S 1 1\n" +
             oneSource.substr(oneSource.find("1 RECORDS N")),
         "data/master: counts do not fit the ids"},
        {oneSource, "data/misc: shorter than the 10 bytes committed in data/master"},
        {"0 HEAD TIVMOR DATABASE\n1 DB 2\n", "data/master: line 2: master of another database"},
        {"0 HEAD TIVMOR DATABASE\n1 DB 1\n1 DB 1\n", "data/master: line 3: key given twice"},
        {"0 HEAD TIVMOR DATABASE\n1 PERSONS -1\n", "data/master: line 2: bad number"},
        {"0 HEAD TIVMOR DATABASE\n1 PERSONS 2147483648\n", "data/master: line 2: bad number"},
        {"0 HEAD TIVMOR DATABASE\n1 SOURCE 1 0 0 0 0000000000000000 0000000000000000 a%4\n",
         "data/master: line 2: bad SOURCE"},
        {"0 HEAD TIVMOR DATABASE\n1 SOURCE 1 0 a.ged\n", "data/master: line 2: bad SOURCE"},
        // A length lowered, or a count, no longer what the loads add up to.
        {top + "1 INDI_LENGTH 5\n1 FAM_LENGTH 0\n1 MISC_LENGTH 0\n"
               "1 PERSONS 1\n1 FAMILIES 0\n1 NEXT_PERSON 2\n1 NEXT_FAMILY 1\n" + records +
             "1 SOURCE 1 0 6 0 0000000000000000 0000000000000000 0 0 0000000000000000 a.ged\n0 TRLR\n",
         "data/master: the loads do not add up to the totals"},
        {"0 HEAD TIVMOR DATABASE\n1 COLOUR red\n", "data/master: line 2: unknown key"},
        {"0 HEAD TIVMOR DATABASE\n2 VERS 1\n", "data/master: line 2: unexpected line"},
        {top + "1 INDI_LENGTH 0\n1 FAM_LENGTH 0\n1 MISC_LENGTH 0\n"
               "1 PERSONS 5\n1 FAMILIES 0\n1 NEXT_PERSON 1\n1 NEXT_FAMILY 1\n" + records + "0 TRLR\n",
         "data/master: counts do not fit the ids"},
        // The master promises more than the file holds: a file was lost or cut.
        {top + "1 INDI_LENGTH 10\n1 FAM_LENGTH 0\n1 MISC_LENGTH 0\n"
               "1 PERSONS 0\n1 FAMILIES 0\n1 NEXT_PERSON 1\n1 NEXT_FAMILY 1\n" + records +
             "1 SOURCE 0 0 10 0 0000000000000000 0000000000000000 0 0 0000000000000000 a.ged\n0 TRLR\n",
         "data/indi: shorter than the 10 bytes committed in data/master"},
    };
    // Each round replaces the master and starts with a fresh info and error, so no message can
    // carry over. No data files exist here, which is why a master that promises 10 bytes is
    // reported.
    for (const Case& c : cases) {
        write_file("data/master", c.master);
        DbInfo info;
        std::string error;
        EXPECT_EQ(db_read_info(1, &info, &error), DbState::damaged) << c.master;
        EXPECT_EQ(error, c.error) << c.master;
    }
    // The base text itself must pass, or the cases above could be failing for a reason they share.
    write_file("data/master", good);
    DbInfo info;
    std::string error;
    EXPECT_EQ(db_read_info(1, &info, &error), DbState::ok) << error;
}

TEST_F(DbTest, ReadersSeeOnlyCommittedRecordsWhateverFollows)
{
    DbInfo info = sample_info();
    info.indiLength = sizeof kIndi - 1;
    // Behind the committed bytes: what a load killed mid-write leaves, and
    // junk that would otherwise become lines of the last record.
    const std::string tails[] = {"", "0 @I3@ INDI\n1 NAME Half", "1 NAME Tail\n2 x",
                                 std::string("\0\0\0\0", 4)};
    // The half record would otherwise show up as I3, and the lines "1 NAME Tail" and "2 x" would
    // hang themselves under I2. The four NULs need their explicit length, as a string made from
    // the literal alone would be empty.
    for (const std::string& tail : tails) {
        write_file("data/indi", kIndi + tail);
        EXPECT_EQ(records_of(info, DbKind::indi), kIndi) << tail;
    }
    // The fam file is empty as committed, even though bytes are there.
    write_file("data/fam", "0 @F1@ FAM\n");
    EXPECT_EQ(records_of(info, DbKind::fam), "");
}

// Stopping is no failure: the call returns true though the second record was not visited.
TEST_F(DbTest, AVisitorCanStopEarlyAndPoolsAreLeftAsTheyWere)
{
    write_file("data/indi", kIndi);
    DbInfo info = sample_info();
    info.indiLength = sizeof kIndi - 1;
    // A pool of the test's own is made current first, so the check afterwards has a definite value
    // to compare with, whatever was current before.
    Pool* mine = pool_create(500, sizeof(GedNode));
    set_current_pool(mine);
    int seen = 0;
    std::string error;
    EXPECT_TRUE(db_for_each_record(
        info, DbKind::indi,
        [&](GedNode*) {
            ++seen;
            return false;
        },
        &error));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(currentPool, mine);
    mine->destroy();
}

// The file has 12 of the 100 bytes committed. Its one line is a complete record, yet the result
// must be the error, as what is left cannot stand for the whole. The two messages tell a short
// file from one that is not there.
TEST_F(DbTest, AFileShorterThanCommittedCannotBeRead)
{
    write_file("data/indi", "0 @I1@ INDI\n");
    DbInfo info = sample_info();
    info.indiLength = 100;
    EXPECT_EQ(records_of(info, DbKind::indi),
              "ERROR: data/indi: cannot be read as committed: Input/output error");
    fs::remove("data/indi");
    EXPECT_EQ(records_of(info, DbKind::indi),
              "ERROR: data/indi: cannot be read as committed: No such file or directory");
}

// Cutting takes data/indi from 171 bytes back to 162 and data/fam from 5 to 0, each to its own
// committed length.
TEST_F(DbTest, CuttingDropsWhatLiesBeyondTheCommittedLengths)
{
    write_file("data/indi", std::string(kIndi) + "0 @I3@ IN");
    write_file("data/fam", "0 @F1");
    DbInfo info = sample_info();
    info.indiLength = sizeof kIndi - 1;
    std::string error;
    ASSERT_TRUE(db_cut_uncommitted(info, &error)) << error;
    EXPECT_EQ(read_file("data/indi"), kIndi);
    EXPECT_EQ(read_file("data/fam"), "");
    // Missing files with nothing committed are fine; missing committed data is not.
    fs::remove("data/fam");
    EXPECT_TRUE(db_cut_uncommitted(info, &error));
    fs::remove("data/indi");
    EXPECT_FALSE(db_cut_uncommitted(info, &error));
    EXPECT_EQ(error, "data/indi: shorter than the 162 bytes committed");
}

// ---- Reading in ranges on several threads ----

namespace {

// The records of [begin, end) as lines, read on this thread with the
// thread pool current; "ERROR: ..." when reading fails.
std::string range_records(const DbInfo& info, DbKind kind, uint64_t begin, uint64_t end)
{
    std::string all, error;
    // The thread pool is current for the length of the read, and the former one is put back on
    // success and failure alike.
    Pool* saved = set_current_pool(db_thread_pool());
    bool ok = db_read_range(
        info, kind, begin, end,
        [&](GedNode* record) {
            all += lines_of(record);
            return true;
        },
        &error);
    set_current_pool(saved);
    return ok ? all : "ERROR: " + error;
}

// Every range db_split_file gives, each read on a thread of its own, all at
// once; their records joined in order.
std::string split_records(const DbInfo& info, DbKind kind, size_t parts, size_t* ranges)
{
    std::vector<uint64_t> starts;
    std::string error;
    if (!db_split_file(info, kind, parts, &starts, &error))
        return "ERROR: " + error;
    *ranges = starts.size();
    // The last range has no following start, so this is its end. Two lengths are told apart here,
    // so kind must be indi or fam.
    uint64_t committed = kind == DbKind::indi ? info.indiLength : info.famLength;
    // Sized before any thread starts and not resized after. Each thread writes to its own element,
    // so no lock is needed, and joining by index gives file order however the threads finish.
    std::vector<std::string> texts(starts.size());
    std::vector<std::thread> threads;
    Pool* saved = set_current_pool(db_thread_pool());
    for (size_t i = 0; i < starts.size(); ++i)
        threads.emplace_back([&, i] {
            // i is captured by value because the loop goes on while the thread runs. Each range
            // ends where the next begins, so neighbours leave no gap and do not overlap.
            uint64_t end = i + 1 < starts.size() ? starts[i + 1] : committed;
            std::string err;
            bool ok = db_read_range(
                info, kind, starts[i], end,
                [&](GedNode* record) {
                    texts[i] += lines_of(record);
                    return true;
                },
                &err);
            // A failure is kept as text in the thread's own slot, where it shows up as a mismatch
            // in the joined result.
            if (!ok)
                texts[i] = "ERROR: " + err;
        });
    // The threads hold references to locals of this function, so they must be joined before texts
    // is read or anything goes out of scope.
    for (std::thread& t : threads)
        t.join();
    set_current_pool(saved);
    std::string all;
    for (const std::string& t : texts)
        all += t;
    return all;
}

}  // namespace

// Reading the whole file on one thread gives the yardstick. The joined ranges must equal it for
// each number of parts, which fails if a record is cut, lost or read twice.
TEST_F(DbTest, RangesReadOnManyThreadsGiveEveryRecordOnce)
{
    // Records of every shape the split must not cut into: continuation lines,
    // deeper levels, CR LF breaks, blank lines between records, a "0" inside
    // a text, and one record far longer than the others.
    std::string text;
    for (int i = 1; i <= 400; ++i) {
        std::string id = std::to_string(i);
        // Each shape comes up 80 times among the 400 records. The line "+0 not a record" is a
        // trap: a split that took any number equal to 0 for a level would begin a record inside a
        // note. The notes of 3000 characters hold nearly all of the file's bytes, so a cut by size
        // tends to land in one.
        switch (i % 5) {
        case 0: text += "0 @I" + id + "@ INDI\r\n1 NAME A /B" + id + "/\r\n2 GIVN A\r\n"; break;
        case 1: text += "0 @I" + id + "@ INDI\n1 NOTE x\n+0 not a record\n1 SEX M\n"; break;
        case 2: text += "\n\n0 @I" + id + "@ INDI\n1 NAME C 0 D\n"; break;
        case 3: text += "0 @I" + id + "@ INDI\n1 NOTE " + std::string(3000, 'n') + "\n"; break;
        default: text += "0 @I" + id + "@ INDI\n1 BIRT\n2 DATE 1 JAN 1900\n2 PLAC X\n"; break;
        }
    }
    write_file("data/indi", text + "0 @I999@ INDI\n1 NAME past the committed end\n");
    DbInfo info = sample_info();
    info.indiLength = text.size();
    // Ids from nextPerson on are refused by the reader, so 400 records need 401 here. persons may
    // stay at 2, as reading does not compare that count.
    info.nextPerson = 401;
    const std::string whole = records_of(info, DbKind::indi);
    // Two equal error texts would also pass the loop below, so make sure first that records were
    // read.
    ASSERT_EQ(whole.substr(0, 20), "0 @I1@ INDI\n1 NOTE x");
    for (size_t parts : {1, 2, 3, 7, 50, 1000}) {
        size_t ranges = 0;
        EXPECT_EQ(split_records(info, DbKind::indi, parts, &ranges), whole) << parts;
        EXPECT_LE(ranges, parts);
        // Fewer ranges than asked for are allowed, but not without limit: 7 parts must give
        // exactly 7, 50 exactly 50, and 1000 anything from 50 to 1000.
        EXPECT_GE(ranges, parts < 50 ? parts : 50u) << parts;
    }
    // Ranges by hand: the records whose first line begins in one, even where
    // the last runs past its end.
    uint64_t second = text.find("0 @I2@");  // after blank lines
    uint64_t third = text.find("0 @I3@");
    const std::string i2 = "0 @I2@ INDI\n1 NAME C 0 D\n";
    const std::string i3 = "0 @I3@ INDI\n1 NOTE " + std::string(3000, 'n') + "\n";
    // Begins two bytes early, on the blank lines, and still gives I2 alone: the end is exclusive
    // and I3 begins exactly there.
    EXPECT_EQ(range_records(info, DbKind::indi, second - 2, third), i2);
    // A record belongs to the range that holds its first byte, so this one byte of I3 brings in
    // all of its 3000 and more.
    EXPECT_EQ(range_records(info, DbKind::indi, second, third + 1), i2 + i3);
    EXPECT_EQ(range_records(info, DbKind::indi, third, third + 1), i3);
    EXPECT_EQ(range_records(info, DbKind::indi, second, second), "");
}

TEST_F(DbTest, SplittingAnEmptyOrUnreadableFile)
{
    DbInfo info = sample_info();
    // The 7 is there to show that old content is cleared and not added to.
    std::vector<uint64_t> starts{7};
    std::string error;
    EXPECT_TRUE(db_split_file(info, DbKind::indi, 4, &starts, &error));
    EXPECT_TRUE(starts.empty());
    // One record is one range, however many are asked for.
    write_file("data/indi", kIndi);
    info.indiLength = 12;  // "0 @I1@ INDI\n"
    ASSERT_TRUE(db_split_file(info, DbKind::indi, 4, &starts, &error));
    EXPECT_EQ(starts, std::vector<uint64_t>{0});
    // 1000 is beyond the 162 bytes in the file. The split and the range reader must both fail,
    // with the same message, instead of working with the bytes there are.
    info.indiLength = 1000;
    EXPECT_FALSE(db_split_file(info, DbKind::indi, 4, &starts, &error));
    EXPECT_EQ(error, "data/indi: cannot be read as committed: Input/output error");
    EXPECT_EQ(range_records(info, DbKind::indi, 0, 1000),
              "ERROR: data/indi: cannot be read as committed: Input/output error");
}

// What a reader checks before it trusts the files: each load's bytes
// against their checksum, every record's kind and id, and the ids against
// the master's counts.
TEST_F(DbTest, ReadersTrustNothingTheFilesSay)
{
    const std::string fam = "0 @F1@ FAM\n1 HUSB @I2@\n1 _TIV_SRC ruth.ged\n1 _TIV_XREF @F1@\n";
    const std::string indi = kIndi;
    DbInfo info;
    db_empty_info(1, &info);
    info.indiLength = indi.size();
    info.famLength = fam.size();
    info.persons = 2;
    info.families = 1;
    info.nextPerson = 3;
    info.nextFamily = 2;
    // One load holds everything, so its byte counts equal the committed lengths and its checksums
    // cover the whole committed part of each file.
    info.sources = {{"ruth.ged", 2, 1, indi.size(), fam.size(),
                     db_checksum(indi.data(), indi.size()), db_checksum(fam.data(), fam.size())}};
    write_file("data/indi", indi);
    write_file("data/fam", fam);
    std::string error;
    EXPECT_TRUE(db_verify(info, &error)) << error;
    EXPECT_EQ(records_of(info, DbKind::fam), "0 @F1@ FAM\n1 HUSB @I2@\n1 _TIV_SRC ruth.ged\n1 _TIV_XREF @F1@\n");
    // Bytes behind the committed length change nothing.
    write_file("data/indi", indi + "0 @I9@ INDI\n");
    EXPECT_TRUE(db_verify(info, &error)) << error;

    // The damage keeps the file lengths, so the checksum has to notice it. Position 20 turns Anne
    // into ABne, and the NULs fall on the blank and HUS of the HUSB line. The last two cases also
    // give what the record reader finds by itself: a person where a family belongs, and F7 when
    // nextFamily is 2.
    struct Case {
        const char* what;
        std::string indi, fam, verify, readFam;
    } cases[] = {
        {"a bit flipped", std::string(indi).replace(20, 1, "B"), fam,
         "data/indi: damaged: the records of ruth.ged are not the bytes committed in data/master", ""},
        {"NUL bytes", indi, std::string(fam).replace(12, 4, std::string(4, '\0')),
         "data/fam: damaged: the records of ruth.ged are not the bytes committed in data/master", ""},
        {"fam replaced by indi", indi, indi.substr(0, fam.size()),
         "data/fam: damaged: the records of ruth.ged are not the bytes committed in data/master",
         "ERROR: data/fam: damaged: the record at byte 0: not a family record of the database"},
        {"an id never given", indi, "0 @F7@ FAM\n" + fam.substr(11),
         "data/fam: damaged: the records of ruth.ged are not the bytes committed in data/master",
         "ERROR: data/fam: damaged: the record at byte 0: id 7 beyond the ids the master has given"},
    };
    for (const Case& c : cases) {
        write_file("data/indi", c.indi);
        write_file("data/fam", c.fam);
        EXPECT_FALSE(db_verify(info, &error)) << c.what;
        EXPECT_EQ(error, c.verify) << c.what;
        // An empty readFam means that the reader's answer is not checked for this case, not that
        // no records are expected.
        if (!c.readFam.empty()) {
            EXPECT_EQ(records_of(info, DbKind::fam), c.readFam) << c.what;
        }
    }
    // Order does not matter: 2 before 1 is accepted. {1, 1} has the right length and must fail on
    // the repeat; {1, 2, 3} has no repeat and must fail on the count.
    EXPECT_TRUE(db_check_ids(info, DbKind::indi, {2, 1}, &error)) << error;
    EXPECT_FALSE(db_check_ids(info, DbKind::indi, {1, 1}, &error));
    EXPECT_EQ(error, "data/indi: damaged: the id @I1@ is given twice");
    EXPECT_FALSE(db_check_ids(info, DbKind::indi, {1, 2, 3}, &error));
    EXPECT_EQ(error, "data/indi: damaged: 3 records where data/master commits 2");
}
