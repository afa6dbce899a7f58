// Round trip: a tree read from a stream, dumped with ged_dump and read again,
// has the same texts and shape, and dumps to the same bytes. Over a table of
// records and over seeded random streams of records, each also checked
// against the record it was written from.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ged/ged.h"
#include "tree_helpers.h"

namespace {

// A read-only stream over a copy of `data`.
struct MemStream {
    std::string data;
    FILE* stream;
    explicit MemStream(std::string text) : data(std::move(text)) {
        data.push_back('\0');
        stream = fmemopen(data.data(), data.size() - 1, "r");
    }
    ~MemStream() { std::fclose(stream); }
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;
};

std::string dumped(GedNode* root) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ged_dump(root, out);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

// Reads `count` records from `input`, their buffers kept alive in `buffers`;
// after them nothing but an empty record may be left.
std::vector<GedNode*> read_records(const std::string& input, size_t count, std::vector<std::vector<char>>& buffers) {
    MemStream in(input);
    const int32_t budget = static_cast<int32_t>(input.size()) + 16;
    std::vector<GedNode*> roots;
    int16_t status = GED_READ_MORE;
    for (size_t i = 0; i <= count; ++i) {
        buffers.emplace_back(static_cast<size_t>(budget));
        GedNode* root = ged_read_record(in.stream, buffers.back().data(), budget, &status);
        if (i == count) {
            EXPECT_EQ(render(root), "0 \n") << "more than " << count << " records";
            EXPECT_EQ(status, GED_READ_SHORT);
            break;
        }
        EXPECT_NE(root, nullptr);
        EXPECT_NE(status, GED_READ_BUDGET);
        if (root == nullptr) break;
        roots.push_back(root);
    }
    return roots;
}

// The round trip of one record's tree: dump, read the dump, compare.
void expect_round_trip(GedNode* root) {
    std::string dump = dumped(root);
    std::vector<std::vector<char>> buffers;
    std::vector<GedNode*> again = read_records(dump, 1, buffers);
    ASSERT_EQ(again.size(), 1u) << dump;
    EXPECT_EQ(render(again[0]), render(root));
    EXPECT_EQ(dumped(again[0]), dump);
}

struct RoundTripCase {
    const char* name;
    std::string input;
    size_t records;
    std::string tree;  // render() of the first record
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrips : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrips, KeepTextsAndShape) {
    const RoundTripCase& c = GetParam();
    ScopedPool pool;
    std::vector<std::vector<char>> buffers;
    std::vector<GedNode*> roots = read_records(c.input, c.records, buffers);
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(render(roots[0]), c.tree);
    for (GedNode* root : roots) expect_round_trip(root);
}

const RoundTripCase roundTripCases[] = {
    {"NestedRecord", "0 HEAD\n1 SOUR X\n2 VERS 1\n1 DEST Y\n", 1, "0 HEAD\n1 SOUR X\n2 VERS 1\n1 DEST Y\n"},
    {"LfContinuations", "0 @N1@ NOTE first\n+second\n+\n+third\n1 CONT x\n", 1,
     "0 @N1@ NOTE first\n+second\n+\n+third\n1 CONT x\n"},
    {"CrContinuationsWithCrLfEnds", "0 NOTE a\r+b\r\n1 X\r+\r\n", 1, "0 NOTE a\r+b\n1 X\r+\n"},
    {"ContinuationStartingTheText", "0 A\n1\n+after an empty start\n", 1, "0 A\n1 \n+after an empty start\n"},
    {"EmptyTextsAndTrailingBlanks", "0 A  \n1\n2  \n1 B\t \n", 1, "0 A  \n1 \n2 \n1 B\t \n"},
    {"DigitsAndControlsInText", "0 A\n1 12 13\n1 \v x\f\n", 1, "0 A\n1 12 13\n1 \v x\f\n"},
    {"RecordStartingDeep", "3 X\n4 Y\n5 Z\n4 W\n", 1, "0 X\n1 Y\n2 Z\n1 W\n"},
    {"SeveralRecords", "0 A\n1 B\n0 C\n1 D\n2 E\n0 F\n", 3, "0 A\n1 B\n"},
};

INSTANTIATE_TEST_SUITE_P(Reader, RoundTrips, testing::ValuesIn(roundTripCases),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// Random records. Texts never begin with a blank or tab (the reader drops
// those) and hold a CR or LF only as a continuation, followed by "+".
struct Line {
    int depth;
    std::string text;
};

class RecordMaker {
public:
    explicit RecordMaker(uint32_t seed) : random(seed) {}

    std::vector<Line> record() {
        std::vector<Line> lines{{0, text()}};
        for (uint32_t n = below(12); n > 0; --n) {
            int depth = 1 + static_cast<int>(below(static_cast<uint32_t>(lines.back().depth + 1)));
            lines.push_back({depth, text()});
        }
        return lines;
    }

    // The record as a stream would hold it: indentation, the level (from
    // `base`), a separator, the text and a line end, chosen at random.
    std::string written(const std::vector<Line>& lines, int base) {
        static const char* const indents[] = {"", "", "", "  ", "\t", "\n", "\r\n  "};
        static const char* const separators[] = {" ", " ", " ", "  ", "\t", " \t "};
        static const char* const ends[] = {"\n", "\n", "\r\n", "\r"};
        std::string out;
        for (const Line& line : lines) {
            out += pick(indents);
            out += std::to_string(base + line.depth);
            if (!line.text.empty() || below(2) == 0) out += pick(separators);
            out += line.text + pick(ends);
        }
        return out;
    }

private:
    std::mt19937 random;  // the engine's output is fixed by the standard

    uint32_t below(uint32_t n) { return static_cast<uint32_t>(random() % n); }

    template <size_t N>
    const char* pick(const char* const (&choices)[N]) {
        return choices[below(N)];
    }

    std::string text() {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz0123456789@@@@+++  \t\v\f/#\x7f\xc3\xa9";
        std::string out;
        for (uint32_t n = below(24); n > 0; --n) {
            uint32_t kind = below(12);
            if (kind == 0) {
                out += below(2) ? "\n+" : "\r+";
            } else {
                char c = alphabet[below(sizeof alphabet - 1)];
                if (out.empty() && (c == ' ' || c == '\t')) c = 'S';
                out += c;
            }
        }
        return out;
    }
};

std::string rendered(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& line : lines) out += std::to_string(line.depth) + " " + line.text + "\n";
    return out;
}

TEST(RoundTrip, HoldsForSeededRandomRecords) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ScopedPool pool;
        RecordMaker maker(seed);
        std::vector<std::vector<Line>> records;
        std::string stream;
        int base = static_cast<int>(seed % 3);
        for (int n = 0; n < 10; ++n) {
            records.push_back(maker.record());
            stream += maker.written(records.back(), base);
        }
        std::vector<std::vector<char>> buffers;
        std::vector<GedNode*> roots = read_records(stream, records.size(), buffers);
        ASSERT_EQ(roots.size(), records.size());
        for (size_t i = 0; i < roots.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i + 1));
            EXPECT_EQ(render(roots[i]), rendered(records[i]));
            expect_round_trip(roots[i]);
        }
    }
}

// The step back over the next record's level number pushes characters back
// onto the stream; with tiny stream buffers (or none) that crosses buffer
// refills. Records, statuses and positions must not depend on it.
TEST(RoundTrip, RecordsDoNotDependOnTheStreamBuffer) {
    struct Read {
        std::string tree;
        int16_t status;
        long position;
    };
    const int records = 20;
    auto read_through = [](FILE* stream) {  // every record, then two reads at the end
        std::vector<Read> reads;
        std::vector<char> buffer(4096);
        for (int i = 0; i < records + 2; ++i) {
            int16_t status = -1;
            GedNode* root = ged_read_record(stream, buffer.data(), 4096, &status);
            reads.push_back({render(root), status, std::ftell(stream)});
        }
        return reads;
    };
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ScopedPool pool;
        RecordMaker maker(seed);
        std::string stream;
        for (int n = 0; n < records; ++n) stream += maker.written(maker.record(), 1);
        MemStream memory(stream);
        std::vector<Read> want = read_through(memory.stream);
        EXPECT_EQ(want.back().tree, "0 \n");
        EXPECT_EQ(want.back().position, static_cast<long>(stream.size()));
        for (int size : {0, 1, 7, 64}) {
            SCOPED_TRACE("stream buffer " + std::to_string(size));
            FILE* file = std::tmpfile();
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(std::fwrite(stream.data(), 1, stream.size(), file), stream.size());
            std::rewind(file);
            std::vector<char> streamBuffer(static_cast<size_t>(size) + 1);
            if (size == 0) std::setvbuf(file, nullptr, _IONBF, 0);
            else std::setvbuf(file, streamBuffer.data(), _IOFBF, static_cast<size_t>(size));
            std::vector<Read> got = read_through(file);
            std::fclose(file);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].tree, want[i].tree) << "read " << i + 1;
                EXPECT_EQ(got[i].status, want[i].status) << "read " << i + 1;
                EXPECT_EQ(got[i].position, want[i].position) << "read " << i + 1;
            }
        }
    }
}

}  // namespace
