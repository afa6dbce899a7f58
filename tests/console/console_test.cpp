// The console routines: the status line's bytes, bounded formatting, and the
// fatal stops' whole output and exit status (each stop runs in a child).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "ged/node.h"
#include "ged/pool.h"

namespace {

namespace fs = std::filesystem;

// The status tells apart how a child ended: 200 for a body that returned, 201 for a failed setup,
// 202 and 203 for checks that failed inside a body, and -1 for a child that did not exit by
// itself, such as one killed by a signal.
struct ChildResult {
    std::string out;
    std::string err;
    int status;  ///< exit status; 200 when the body returned
};

// A file that cannot be opened reads as an empty string, so a child whose setup failed shows in
// its status and not here.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs body in a child process with standard output and standard error sent
// to files, in a scratch directory of its own.
ChildResult in_child(const std::function<void()>& body)
{
    // mkdtemp replaces the six X in place, so the string must be writable and the path is taken
    // from it only afterwards.
    std::string pattern = fs::temp_directory_path() / "tivmor-console.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    fs::path dir = pattern;
    // Text still buffered here would be copied into the child by fork and flushed a second time,
    // into the child's output file.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        // Both files are opened before chdir and then take the places of descriptors 1 and 2,
        // which catches stdio output as well as direct writes.
        int o = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(201);
        body();
        // _exit does not flush stdio buffers, so without this the output of a body that returns
        // could be lost.
        std::fflush(stdout);
        // _exit also keeps the child from returning into the test runner, where it would go on
        // with the remaining tests as a second process.
        _exit(200);
    }
    int waitStatus = 0;
    // The files are read only once the child has ended, when its output is complete.
    waitpid(pid, &waitStatus, 0);
    ChildResult result{slurp(dir / "out"), slurp(dir / "err"), WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1};
    fs::remove_all(dir);
    return result;
}

const std::string blanks66(66, ' ');

TEST(StatusLine, BlanksSixtySixColumnsThenShowsTheMessageAsIs)
{
    // The 80 x's are longer than the blanked 66 columns and must not be cut; the last message has
    // conversion specifiers that must come out unchanged.
    const std::string messages[] = {"", "Reading in Individuals...", std::string(80, 'x'), "\a\nAdded f.ged to data base 1.\n",
                                    "100% %s %d"};
    for (const std::string& message : messages) {
        ChildResult r = in_child([&] { show_status(message.c_str()); });
        EXPECT_EQ(r.out, "\r" + blanks66 + "\r" + message);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 200);
    }
}

TEST(MessageFormat, CutsAtTheBufferAndNeverWritesPastIt)
{
    struct Case {
        std::size_t size;
        const char* name;
        int16_t number;
        std::string expected;
    };
    // "Error in %s program.  Error: %d\n" with load.exe and 3 is 37 characters
    static const std::string longName(200, 'n');
    // The size includes the terminating null: 38 holds all 37 characters, 37 loses the line end,
    // 10 leaves the nine of "Error in ", and 1 leaves an empty string. With size 100 the long name
    // gets 99 - 9 = 90 characters.
    const Case cases[] = {
        {100, "load.exe", 3, "Error in load.exe program.  Error: 3\n"},
        {100, "match", -1, "Error in match program.  Error: -1\n"},
        {100, "load.exe", -32768, "Error in load.exe program.  Error: -32768\n"},
        {38, "load.exe", 3, "Error in load.exe program.  Error: 3\n"},
        {37, "load.exe", 3, "Error in load.exe program.  Error: 3"},
        {10, "load.exe", 3, "Error in "},
        {1, "load.exe", 3, ""},
        {100, longName.c_str(), 7, "Error in " + std::string(90, 'n')},
    };
    for (const Case& c : cases) {
        char buffer[128];
        // The largest size is 100, so at least 28 filler bytes lie behind the allowed part to
        // reveal a write past it.
        std::memset(buffer, '#', sizeof buffer);
        char* result = format_message(buffer, c.size, "Error in %s program.  Error: %d\n", c.name, c.number);
        EXPECT_EQ(result, buffer);
        EXPECT_EQ(std::string(buffer), c.expected) << c.size;
        for (std::size_t i = c.size; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '#') << "written past " << c.size << " at " << i;
    }
    // With size 0 not even the terminating null may be written.
    char untouched = '#';
    EXPECT_EQ(format_message(&untouched, 0, "%s", "x"), &untouched);
    EXPECT_EQ(untouched, '#');
}

TEST(FatalStop, TwoBellsTheMessageALineEndAndTheStatus)
{
    struct Case {
        const char* message;
        int16_t status;
        int exitStatus;
    };
    // Only the low eight bits of an exit status reach the parent, so -1 arrives as 255.
    const Case cases[] = {
        {"Error in load.exe program.  Error: 3\n", 50, 50},
        {"", 0, 0},
        {"Cannot read node from file.\n", 4, 4},
        {"stop", -1, 255},
    };
    for (const Case& c : cases) {
        ChildResult r = in_child([&] { fatal_error(c.message, nullptr, c.status); });
        EXPECT_EQ(r.out, std::string("\a\a") + c.message + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.exitStatus);
    }
}

// A status line right before the stop: the bells continue its line.
TEST(FatalStop, ContinuesTheStatusLine)
{
    ChildResult r = in_child([] {
        show_status("Reading in Individuals...");
        fatal_error("Error in load.exe program.  Error: 3\n", nullptr, 50);
    });
    // Of the two line ends, the first belongs to the message and the second is added by the stop.
    EXPECT_EQ(r.out, "\r" + blanks66 + "\rReading in Individuals...\a\aError in load.exe program.  Error: 3\n\n");
    EXPECT_EQ(r.status, 50);
}

// ROOT / MID / NODE with NODE's children A (with child A1) and B: the path
// runs root first, and the tree print of NODE continues the path's line.
TEST(FatalStop, WithANodeShowsItsPathAndTree)
{
    ChildResult r = in_child([] {
        // The pool is made current inside the child, so the parent's current pool stays as it was.
        set_current_pool(pool_create(1000, sizeof(GedNode)));
        GedNode* a = ged_new_node("A", nullptr, nullptr);
        ged_add_child(a, ged_new_node("A1", nullptr, nullptr), -1);
        GedNode* node = ged_new_node("NODE", nullptr, nullptr);
        ged_add_child(node, a, -1);
        ged_add_child(node, ged_new_node("B", nullptr, nullptr), -1);
        GedNode* mid = ged_new_node("MID", nullptr, nullptr);
        ged_add_child(mid, node, -1);
        GedNode* root = ged_new_node("ROOT", nullptr, nullptr);
        ged_add_child(root, mid, -1);
        fatal_error("Bad record", node, 4);
    });
    EXPECT_EQ(r.out, "\a\aBad record\nROOT-->MID-->NODENODE\n  A\n    A1\n  B\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 4);
}

TEST(NullCheck, PassesAPointerThroughAndStopsOnNull)
{
    int value = 5;
    ChildResult kept = in_child([&] {
        // A failed expectation in the child would not reach the parent's test result, so the body
        // reports through its exit status.
        if (check_not_null(&value, "load_transactions") != &value)
            _exit(202);
    });
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(kept.status, 200);

    ChildResult stopped = in_child([] { check_not_null(nullptr, "load_transactions"); });
    EXPECT_EQ(stopped.out, "\a\a\nError. NULL in function: load_transactions\n\n");
    EXPECT_EQ(stopped.err, "");
    EXPECT_EQ(stopped.status, 50);
}

TEST(RequiredCommand, SilentOnSuccessSystemTextAnd255OnFailure)
{
    struct Case {
        const char* commandLine;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {"del data\\foreign1", "", 200},
        {"type note.txt", "", 200},
        {"del data\\foreign2", "No such file or directory\n", 255},
        {"type missing.doc", "No such file or directory\n", 255},
        {"dir data", "Invalid argument\n", 255},
    };
    for (const Case& c : cases) {
        ChildResult r = in_child([&] {
            // Paths are relative to the child's own scratch directory, so each case starts with
            // fresh files.
            fs::create_directory("data");
            std::ofstream("data/foreign1") << "x";
            std::ofstream("note.txt") << "note\n";
            show_status("Loading Families...");
            run_command(c.commandLine);
            // Reached only if run_command returns. It fails both when del left foreign1 in place
            // and when another command removed it.
            if (fs::exists("data/foreign1") == (std::strcmp(c.commandLine, "del data\\foreign1") == 0))
                _exit(203);
        });
        std::string typed = std::strcmp(c.commandLine, "type note.txt") == 0 ? "note\n" : "";
        EXPECT_EQ(r.out, "\r" + blanks66 + "\rLoading Families..." + typed) << c.commandLine;
        EXPECT_EQ(r.err, c.err) << c.commandLine;
        EXPECT_EQ(r.status, c.status) << c.commandLine;
    }
}

}  // namespace
