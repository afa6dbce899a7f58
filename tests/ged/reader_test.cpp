// The record reader: records, statuses and stream positions read by read from
// memory streams; the buffer as stage one leaves it; the tree stage two builds
// over a given text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ged/ged.h"
#include "tree_helpers.h"

using namespace std::string_literals;

namespace {

// A read-only stream over a copy of `data`.
struct MemStream {
    // The stream reads straight from this string, so it must stay unchanged and in place until the
    // stream is closed. The destructor body closes the stream before the members are destroyed.
    std::string data;
    FILE* stream;
    explicit MemStream(std::string text) : data(std::move(text)) {
        data.push_back('\0');  // fmemopen wants a buffer even for an empty stream
        // The length leaves out the NUL added above, so the stream ends where the given text ends.
        stream = fmemopen(data.data(), data.size() - 1, "r");
    }
    ~MemStream() { std::fclose(stream); }
    // A copy would hold the same FILE and close it a second time.
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;
};

// Puts a missing tree into words, so that a null result can be compared with the tables like any
// other.
std::string shown(GedNode* root) { return root ? render(root, true) : "(null)"; }

// Every text of the tree is a NUL-terminated piece of the buffer.
void expect_texts_in(GedNode* node, const std::vector<char>& buffer) {
    // The loop follows the siblings and the recursion the children; a null root has nothing to
    // check and passes.
    for (; node != nullptr; node = node->sibling) {
        const char* begin = buffer.data();
        const char* end = begin + buffer.size();
        // This has to stop the call before the search below: with a text outside the buffer, end -
        // node->text would not be a usable length.
        ASSERT_TRUE(node->text >= begin && node->text < end) << "text outside the buffer";
        EXPECT_NE(std::memchr(node->text, '\0', static_cast<size_t>(end - node->text)), nullptr);
        expect_texts_in(node->child, buffer);
    }
}

constexpr long ANY_POSITION = -1;  // the position after a read that ran out of budget is not defined

struct Read {
    std::string tree;  // render() of the root, "(null)" for none
    // In the cases below, 1 means the budget ran out, 2 that the reader stopped with something
    // still unread behind the record's last line end, 3 that the stream ended right after a line
    // with text, and 0 that a level had no text behind it or that no record was found.
    int16_t status;
    long position;  // ftell after the read
};

struct RecordCase {
    const char* name;
    std::string input;
    // Both the size of the buffer and the number of units the reader may spend; it applies afresh
    // to each read of the case.
    int32_t budget;
    std::vector<Read> reads;
};

// GoogleTest finds this by the argument's type and prints the name in messages instead of the raw
// bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordReads : public testing::TestWithParam<RecordCase> {};

// The reads of a case from stream, one after the other, each into a buffer
// of exactly the budget (ASan sees any overrun).
void expect_reads(const RecordCase& c, FILE* stream) {
    // The reads share one stream, so each starts where the one before stopped. A wrong position
    // therefore also spoils the trees that follow.
    for (size_t i = 0; i < c.reads.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i + 1));
        const Read& want = c.reads[i];
        // The filler is not NUL, so a terminator the reader forgot to write is not there by
        // chance. The status starts at -1, which no case expects, to show up a status that was
        // never set.
        std::vector<char> buffer(static_cast<size_t>(c.budget), '\x7f');
        int16_t status = -1;
        GedNode* root = ged_read_record(stream, buffer.data(), c.budget, &status);
        EXPECT_EQ(shown(root), want.tree);
        EXPECT_EQ(status, want.status);
        if (want.position != ANY_POSITION) {
            EXPECT_EQ(std::ftell(stream), want.position);
        }
        // The texts point into buffer, so the tree has to be checked before the buffer goes at the
        // end of this pass.
        expect_texts_in(root, buffer);
    }
}

TEST_P(RecordReads, GiveTreesStatusesAndPositions) {
    const RecordCase& c = GetParam();
    ScopedPool pool;
    MemStream in(c.input);
    expect_reads(c, in.stream);
}

// A CR ends a line by itself. The LF of a CR LF is still unread at that point, so the last record
// of such a stream gives 2 instead of 3, and a '+' behind the LF no longer continues the line. A
// line may go at most one level below the last line kept: after level 0, lines at 2 and 3 are
// dropped. Levels above 32767 become 32767, so 40000 and 40001 count as equal and start separate
// records.
const RecordCase recordCases[] = {
    {"LfRecordsThenNothing", "0 HEAD\n1 SOUR X\n2 VERS 1\n1 DEST Y\n0 TRLR\n", 450,
     {{"0 HEAD\n1 SOUR X\n2 VERS 1\n1 DEST Y\n", 2, 34}, {"0 TRLR\n", 3, 41}, {"0 \n", 0, 41}}},
    {"CrLfRecordsEndOneReadLater", "0 HEAD\r\n1 SOUR X\r\n2 VERS 1\r\n1 DEST Y\r\n0 TRLR\r\n", 450,
     {{"0 HEAD\n1 SOUR X\n2 VERS 1\n1 DEST Y\n", 2, 37}, {"0 TRLR\n", 2, 46}, {"0 \n", 0, 46}}},
    {"CrRecords", "0 A\r1 B\r0 C\r", 450, {{"0 A\n1 B\n", 2, 8}, {"0 C\n", 3, 12}}},
    {"PlusContinuesLine", "1 NOTE abc\n+def\n", 450, {{"0 NOTE abc\n+def\n", 3, 16}, {"0 \n", 0, 16}}},
    {"PlusAfterCrContinuesLine", "0 A\r+b\r+\r", 450, {{"0 A\r+b\r+\n", 3, 9}}},
    {"PlusAfterCrLfIsPassedOver", "1 NOTE abc\r\n+def 2 x\r\n", 450,
     {{"0 NOTE abc\n1 x\n", 2, 22}, {"0 \n", 0, 22}}},
    {"TooDeepLinesDropped", "0 INDI\n2 NAME\n3 GIVN\n1 SEX\n", 450, {{"0 INDI\n1 SEX\n", 3, 27}}},
    {"DroppedLastLineGivesStatus", "0 INDI\n1 SEX M\n3\n0 FAM\n", 450,
     {{"0 INDI\n1 SEX M\n", 0, 17}, {"0 FAM\n", 3, 23}}},
    {"IndentationAndEmptyLinesPassedOver", "  0 INDI\n\n\n   1 SEX\n", 450, {{"0 INDI\n1 SEX\n", 3, 20}}},
    {"LinesWithoutDigitPassedOver", "0 A\nxyz\n1 B\n", 450, {{"0 A\n1 B\n", 3, 12}}},
    {"LevelOnlyLine", "0 INDI\n1\n0 FAM\n", 450, {{"0 INDI\n1 \n", 0, 9}, {"0 FAM\n", 3, 15}}},
    {"StreamEndsAfterLevel", "0 INDI\n1", 450, {{"0 INDI\n1 \n", 0, 8}, {"0 \n", 0, 8}}},
    {"NextRecordLevelEndsStream", "0 A\n0", 450, {{"0 A\n", 2, 4}, {"0 \n", 0, 5}}},
    {"TrailingBlanksStayLeadingGo", "0 \t INDI  \n1\tX\t\n", 450, {{"0 INDI  \n1 X\t\n", 3, 16}}},
    {"RecordStartingAtLevelTwo", "2 X\n3 Y\n2 Z\n", 450, {{"0 X\n1 Y\n", 2, 8}, {"0 Z\n", 3, 12}}},
    {"EmptyStream", "", 450, {{"0 \n", 0, 0}, {"0 \n", 0, 0}}},
    {"LongRunBeforeNextRecord", "0 A\r\n   ..........................\r\n 0 B\r\n", 450,
     {{"0 A\n", 2, 4}, {"0 B\n", 2, 42}}},
    {"NoDigitAtAll", "abc\n", 450, {{"0 \n", 0, 4}}},
    {"NulBytesPassedOver", "0 A\0B\n\0" "1\0 C\0\n\0+D\n"s, 450, {{"0 AB\n1 C\n+D\n", 3, 17}}},
    {"NulBytesInsideLevelPassedOver", "10 A\n1\0" "1 B\n1\0" "0 C\n"s, 450,
     {{"0 A\n1 B\n", 2, 11}, {"0 C\n", 3, 17}}},
    {"LongLinesBrokenAnywhere",
     "0 ABCDEFGHIJKLMNOPQRSTUVWXYZ\r1 abcdefghijklmnop\0qrstuvwxyz0123\n2 0123456789abcdefghij\r\n0 Z\n"s, 450,
     {{"0 ABCDEFGHIJKLMNOPQRSTUVWXYZ\n1 abcdefghijklmnopqrstuvwxyz0123\n2 0123456789abcdefghij\n", 2, 86},
      {"0 Z\n", 3, 91}}},
    {"HugeLevelsSaturate", "40000 A\n40001 B\n0 C\n99999 D\n1 E\n", 450,
     {{"0 A\n", 2, 8}, {"0 B\n", 2, 16}, {"0 C\n1 E\n", 3, 32}, {"0 \n", 0, 32}}},

    // Budgets: every stored character costs one unit, one unit is kept for
    // the NUL, and the next record's first digit must fit as well.
    {"BudgetExactAtEnd", "0 A\n1 B\n", 9, {{"0 A\n1 B\n", 3, 8}}},
    {"BudgetOneShortAtEnd", "0 A\n1 B\n", 8, {{"0 A\n1 B\n", 1, ANY_POSITION}}},
    {"BudgetExactBeforeNextRecord", "0 A\n1 B\n0 Z\n", 10, {{"0 A\n1 B\n", 2, 8}, {"0 Z\n", 3, 12}}},
    {"BudgetMissesNextRecordDigit", "0 A\n1 B\n0 Z\n", 9, {{"0 A\n1 B\n", 1, ANY_POSITION}}},
    {"BudgetExactForLevelAtEnd", "0 A\n1", 7, {{"0 A\n1 \n", 0, 5}}},
    {"BudgetMissesNulAfterLevel", "0 A\n1", 6, {{"0 A\n", 1, ANY_POSITION}}},
    {"BudgetCutsTextShort", "0 HEAD\n1 NOTE abcdef\n", 17, {{"0 HEAD\n1 NOTE ab\n", 1, ANY_POSITION}}},
    {"BudgetCutsLevelLeavesLineOut", "0 A\n1 B\n10 C\n", 10, {{"0 A\n1 B\n", 1, ANY_POSITION}}},
    {"BudgetMissesPlus", "0 A\n+b\n", 5, {{"0 A\n", 1, ANY_POSITION}}},
    {"BudgetOfOne", "0 A\n", 1, {{"0 \n", 1, ANY_POSITION}}},
    {"BudgetRunsOutInDroppedLine", "0 A\n2 BBBB\n", 9, {{"0 A\n", 1, ANY_POSITION}}},
};

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Reader, RecordReads, testing::ValuesIn(recordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The same reads whatever the stream's buffer (none, a few bytes, the
// default): the plain bytes of a line taken from the buffer at once stop
// where the buffer, the line or the budget ends, as byte by byte.
TEST(RecordReader, ReadsAlikeThroughAnyStreamBuffer) {
    for (const RecordCase& c : recordCases)
        for (size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", stream buffer of " + std::to_string(size));
            ScopedPool pool;
            // One byte more than needed, so the vector is not empty for size 0. It is declared
            // before the stream because locals are destroyed in reverse order: the stream must be
            // closed while its buffer still exists.
            std::vector<char> own(size + 1);
            MemStream in(c.input);
            // setvbuf has to come before the first read from the stream, which is why each pass
            // opens a new one.
            if (size == 0)
                ASSERT_EQ(std::setvbuf(in.stream, nullptr, _IONBF, 0), 0);
            else
                ASSERT_EQ(std::setvbuf(in.stream, own.data(), _IOFBF, size), 0);
            expect_reads(c, in.stream);
        }
}

TEST(RecordReader, RefusesNullStreamBufferStatusAndBudgetBelowOne) {
    ScopedPool pool;
    MemStream in("0 A\n");
    char buffer[16];
    // A value the reader does not give in these tests, so the check below shows that a refused
    // call leaves the status alone.
    int16_t status = 42;
    EXPECT_EQ(ged_read_record(nullptr, buffer, 16, &status), nullptr);
    EXPECT_EQ(ged_read_record(in.stream, nullptr, 16, &status), nullptr);
    EXPECT_EQ(ged_read_record(in.stream, buffer, 0, &status), nullptr);
    EXPECT_EQ(ged_read_record(in.stream, buffer, -5, &status), nullptr);
    EXPECT_EQ(ged_read_record(in.stream, buffer, 16, nullptr), nullptr);
    EXPECT_EQ(status, 42);
    // The refused calls took no byte from the stream, so the valid call that follows still finds
    // the whole record.
    EXPECT_EQ(std::ftell(in.stream), 0);
    EXPECT_EQ(shown(ged_read_record(in.stream, buffer, 16, &status)), "0 A\n");
    EXPECT_EQ(status, 3);
}

TEST(RecordReader, TreeTextsArePiecesOfTheBuffer) {
    ScopedPool pool;
    MemStream in("0 HEAD\n1 SOUR X\n");
    char buffer[64];
    int16_t status;
    GedNode* root = ged_read_record(in.stream, buffer, sizeof buffer, &status);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->child, nullptr);
    // The text starts behind the level and the blank, at offset 2. The first line takes 7 bytes,
    // so the second starts at 7 and its text at 9. The lengths count the text without its level or
    // line end: 4 for HEAD, 6 for SOUR X.
    EXPECT_EQ(root->text, buffer + 2);
    EXPECT_EQ(root->child->text, buffer + 9);
    EXPECT_EQ(root->length, 4);
    EXPECT_EQ(root->child->length, 6);
}

// Stage one: the buffer bytes up to the final NUL, the write position
// returned, the units left and the status.
struct LinesCase {
    const char* name;
    std::string input;
    int32_t budget;
    std::string stored;  // with the final NUL
    // What is left of the budget after the stored characters; the unit kept for the final NUL is
    // not taken off.
    int32_t budgetLeft;
    int16_t status;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class StoredLines : public testing::TestWithParam<LinesCase> {};

TEST_P(StoredLines, FillTheBufferAndPay) {
    const LinesCase& c = GetParam();
    MemStream in(c.input);
    std::vector<char> buffer(static_cast<size_t>(c.budget), '\x7f');
    char* cursor = buffer.data();
    int32_t budget = c.budget;
    int16_t status = -1;
    char* end = ged_read_lines(in.stream, &cursor, &budget, &status);
    // The write position comes back twice, as the result and through cursor, and both point at the
    // final NUL rather than behind it.
    EXPECT_EQ(end, cursor);
    EXPECT_EQ(end - buffer.data(), static_cast<long>(c.stored.size()) - 1);
    // Built with an explicit length, since a stored text may hold a NUL before its end and a plain
    // C string would stop there.
    EXPECT_EQ(std::string(buffer.data(), c.stored.size()), c.stored);
    EXPECT_EQ(budget, c.budgetLeft);
    EXPECT_EQ(status, c.status);
}

// Eight characters from a budget of 9 leave 1, the unit for the NUL. A dropped line is removed
// from the buffer but not refunded: three lines of 4 characters take 12 from 50 and leave 38,
// although only 8 characters remain stored. A level that does not fit is refunded: the 1 of level
// 10 was paid, the 0 found no room, and the budget goes back to 2.
const LinesCase linesCases[] = {
    {"NextRecordReplacesLastBreak", "0 A\n1 B\n0 Z\n", 10, "0 A\n1 B\0"s, 2, 2},
    {"EndOfStreamKeepsLastBreak", "0 A\n1 B\n", 9, "0 A\n1 B\n\0"s, 1, 3},
    {"CrLfEndKeepsCr", "1 N a\n+b\r\n", 20, "1 N a\n+b\r\0"s, 11, 2},
    {"LevelAtEndGetsPaidNul", "0 A\n1", 7, "0 A\n1\0\0"s, 1, 0},
    {"DroppedLineStaysPaid", "0 A\n2 B\n1 C\n", 50, "0 A\n1 C\n\0"s, 38, 3},
    {"LevelThatDidNotFitIsPaidBack", "0 A\n1 B\n10 C\n", 10, "0 A\n1 B\n\0"s, 2, 1},
    {"NothingFitsButTheNul", "7 X\n", 1, "\0"s, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Reader, StoredLines, testing::ValuesIn(linesCases),
                         [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

// Stage two over texts given by hand.
struct TreeCase {
    const char* name;
    std::string text;
    std::string tree;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class BuiltTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(BuiltTrees, FollowTheLevels) {
    const TreeCase& c = GetParam();
    ScopedPool pool;
    // The lines are split in place, which writes into the text, so the constant case is copied
    // first. The copy must live until the tree has been rendered, because the nodes point into it.
    std::string text = c.text;
    char* cursor = text.data();
    EXPECT_EQ(shown(ged_build_tree(&cursor)), c.tree);
}

const TreeCase treeCases[] = {
    {"ChildrenAndClimbs", "0 A\n1 B\n2 C\n3 D\n1 E\n2 F", "0 A\n1 B\n2 C\n3 D\n1 E\n2 F\n"},
    {"EndsAtFirstLineNotDeeper", "1 A\n+b\n2 C\r1 D\n2 E", "0 A\n+b\n1 C\n"},
    {"TooDeepGivesNull", "0 A\n1 B\n3 C\n", "(null)"},
    {"NonDigitsBeforeLevelSkipped", "\t x 5 X\n", "0 X\n"},
    {"EmptyText", "", "0 \n"},
};

INSTANTIATE_TEST_SUITE_P(Reader, BuiltTrees, testing::ValuesIn(treeCases),
                         [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(RecordReader, SplitsLinesInPlace) {
    struct Row {
        std::string text, line, rest;
    };
    // Leading blanks and tabs are skipped, a vertical tab is not. The line ends at the first break
    // without a '+' behind it; that break becomes NUL and the cursor moves one character past it,
    // so after a CR LF the LF is left at the head of the rest.
    const Row rows[] = {
        {" \tA B\r\nC", "A B", "\nC"},
        {"A\n+B\r+C\nD", "A\n+B\r+C", "D"},
        {"\vA\n", "\vA", ""},
        {"A", "A", ""},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text = row.text;
        char* cursor = text.data();
        char* line = ged_split_line(&cursor);
        EXPECT_EQ(std::string(line), row.line);
        EXPECT_EQ(std::string(cursor), row.rest);
        // The line must not start before the text, even when the text is empty.
        EXPECT_GE(line, text.data());
    }
    EXPECT_EQ(ged_split_line(nullptr), nullptr);
}

TEST(RecordReader, ParsesLevelsFromTheBuffer) {
    struct Row {
        std::string text;
        int16_t level;
        std::string rest;
    };
    // Whatever comes before the first digit is skipped, line breaks included, and the cursor stops
    // right behind the last digit. Too large a number still has its digits consumed but gives
    // 32767. Without a digit the whole text is used up and the level is 0, the same value as a
    // real level 0.
    const Row rows[] = {
        {"  12a", 12, "a"},
        {"x\n3", 3, ""},
        {"32767 X", 32767, " X"},
        {"99999999999 X", 32767, " X"},
        {"abc", 0, ""},
        {"", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text = row.text;
        char* cursor = text.data();
        EXPECT_EQ(ged_parse_level(&cursor), row.level);
        EXPECT_EQ(std::string(cursor), row.rest);
    }
}

TEST(RecordReader, LevelAtOrAboveLimitStepsBackAndPaysBack) {
    MemStream in("x\n 3 A\n");
    char buffer[16] = {};
    char* cursor = buffer;
    int32_t budget = 16;
    // Level 3 is not deeper than the limit 3, so the call only reports it: stream, cursor and
    // budget return to where they were, before the x that had been skipped, and the digit is gone
    // from the buffer.
    EXPECT_EQ(ged_read_level(in.stream, &cursor, &budget, 3), 3);
    EXPECT_EQ(cursor, buffer);
    EXPECT_EQ(budget, 16);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(std::ftell(in.stream), 0);
    // With limit 2 the same level is deeper and is kept: one digit is stored for one unit, and the
    // stream stands behind it at 4, after x, the line break, the blank and the 3.
    EXPECT_EQ(ged_read_level(in.stream, &cursor, &budget, 2), 3);
    EXPECT_EQ(cursor, buffer + 1);
    EXPECT_EQ(budget, 15);
    EXPECT_EQ(std::string(buffer), "3");
    EXPECT_EQ(std::ftell(in.stream), 4);
}

}  // namespace
