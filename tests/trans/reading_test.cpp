// Reading transaction files: record lists, joining two of them, the record
// read that must succeed, and the file open that must succeed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "trans/trans.h"

namespace {

// A stream holding text, positioned at its start.
FILE* stream_of(const std::string& text) {
    FILE* stream = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    return stream;
}

// A pool that has no memory to give: its entries hand out nothing.
void* no_memory(uint32_t) { return nullptr; }
int16_t reset_nothing() { return 1; }
void destroy_nothing() {}
Pool emptyPool{no_memory, reset_nothing, destroy_nothing, 2, sizeof(GedNode), nullptr};

struct GrammarCase {
    const char* what;
    std::string text;
    std::string tree;
};

// The records of a file become the root's children in file order; reading
// stops at the end of the stream or at a record read with status 0, which is
// dropped.
TEST(RecordLists, HoldTheRecordsOfTheFileInOrder) {
    const GrammarCase cases[] = {
        {"two records", "0 A\n1 a\n2 deeper\n0 B x\n1 b\n", "grammar\n  A\n    a\n      deeper\n  B x\n    b\n"},
        {"CR LF line ends: the final empty read is dropped", "0 A\r\n1 a\r\n0 B\r\n1 b\r\n",
         "grammar\n  A\n    a\n  B\n    b\n"},
        {"no line end at the end", "0 A\n1 a", "grammar\n  A\n    a\n"},
        {"an empty file", "", "grammar\n"},
        {"a record ending in a line without text ends the list", "0 A\n1 a\n0 B\n1\n0 C\n1 c\n",
         "grammar\n  A\n    a\n"},
    };
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedPool pool;
        FILE* stream = stream_of(c.text);
        EXPECT_EQ(render(read_grammar(stream, 170)), c.tree);
        std::fclose(stream);
    }
}

struct JoinCase {
    const char* what;
    std::vector<const char*> first;
    std::vector<const char*> second;
    std::string joined;
};

GedNode* list_of(const std::vector<const char*>& records) {
    GedNode* root = ged_new_node_copy("grammar", nullptr, nullptr);
    for (const char* text : records) ged_add_child(root, ged_new_node_copy(text, nullptr, nullptr), -1);
    return root;
}

// The second list's records follow the first's, each with the first root as
// parent (render flags any other), and leave the second root empty.
TEST(RecordLists, JoinAppendsTheSecondListToTheFirst) {
    const JoinCase cases[] = {
        {"both lists hold records", {"A", "B"}, {"C", "D", "E"}, "grammar\n  A\n  B\n  C\n  D\n  E\n"},
        {"first list empty", {}, {"C", "D"}, "grammar\n  C\n  D\n"},
        {"second list empty", {"A"}, {}, "grammar\n  A\n"},
        {"both empty", {}, {}, "grammar\n"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedPool pool;
        GedNode* first = list_of(c.first);
        GedNode* second = list_of(c.second);
        EXPECT_EQ(join_record_lists(first, second), first);
        EXPECT_EQ(render(first), c.joined);
        EXPECT_EQ(render(second), "grammar\n");
    }
}

struct ReadStopCase {
    const char* what;
    std::function<void()> body;
};

// A record that cannot be read whole, or a list whose root cannot be made,
// stops the program with status 4.
TEST(RecordReads, StopWhenTheRecordCannotBeReadWhole) {
    const ReadStopCase cases[] = {
        {"budget used up",
         [] {
             set_current_pool(pool_create(1000, sizeof(GedNode)));
             int16_t status = 2;
             read_record_or_die(stream_of("0 A\n1 abcdefgh\n"), &status, 8);
         }},
        {"no memory for the buffer",
         [] {
             set_current_pool(&emptyPool);
             int16_t status = 2;
             read_record_or_die(stream_of("0 A\n"), &status, 45);
         }},
        {"a budget of nothing",
         [] {
             set_current_pool(pool_create(1000, sizeof(GedNode)));
             int16_t status = 2;
             read_record_or_die(stream_of("0 A\n"), &status, 0);
         }},
        {"no memory for the root of the list",
         [] {
             set_current_pool(&emptyPool);
             read_grammar(stream_of("0 A\n"), 170);
         }},
    };
    for (const ReadStopCase& c : cases) {
        SCOPED_TRACE(c.what);
        ChildRun run = run_in_child({}, c.body);
        EXPECT_EQ(run.out, "\a\aCannot read node from file.\n\n");
        EXPECT_EQ(run.status, 4);
    }
}

TEST(RecordReads, ReturnTheRecordAndTheReaderStatus) {
    ScopedPool pool;
    FILE* stream = stream_of("0 A\n1 a\n0 B\n");
    int16_t status = 0;
    EXPECT_EQ(render(read_record_or_die(stream, &status, 45)), "A\n  a\n");
    EXPECT_EQ(status, GED_READ_MORE);
    EXPECT_EQ(render(read_record_or_die(stream, &status, 45)), "B\n");
    EXPECT_EQ(status, GED_READ_END);
    std::fclose(stream);
}

TEST(FileOpens, GiveTheOpenStream) {
    ChildRun run = run_in_child({{"present.dat", "0 A\n"}}, [] {
        FILE* stream = open_file_or_die("present.dat", "rb");
        char line[8] = {};
        if (std::fgets(line, sizeof line, stream)) std::printf("%s", line);
        std::fclose(stream);
    });
    EXPECT_EQ(run.out, "0 A\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.events, "fopen present.dat rb\nfclose present.dat\n");
}

// The message holds the whole path, however long.
TEST(FileOpens, StopNamingTheWholePathWhenTheFileCannotBeOpened) {
    const std::string longPath = "no_such_dir/" + std::string(200, 'p') + ".dat";
    for (const std::string& path : {std::string("missing.dat"), longPath}) {
        SCOPED_TRACE(path);
        ChildRun run = run_in_child({}, [&] { open_file_or_die(path.c_str(), "rb"); });
        EXPECT_EQ(run.out, "\a\a\nCould not open file: " + path + "\n\n");
        EXPECT_EQ(run.status, 50);
        EXPECT_EQ(run.events, "fopen " + path + " rb failed\n");
    }
}

}  // namespace
