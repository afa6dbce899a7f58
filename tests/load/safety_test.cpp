// load.exe against what a hostile or careless user can do around it: a
// second writer, the GEDCOM file changed between the two runs, inputs that
// are no file or no GEDCOM, and LOGGING values that name something else.
// Each case gets the whole message and status, and the database as it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "db.h"
#include "load.h"
#include "scratch.h"

using scratch::Result;
using scratch::Workspace;
namespace fs = std::filesystem;

namespace {

const char kA[] = "0 HEAD\n0 @X@ INDI\n1 NAME Anne\n1 FAMS @Y@\n0 @Y@ FAM\n1 WIFE @X@\n0 TRLR\n";
const char kB[] = "0 HEAD\n0 @X@ INDI\n1 NAME Bert\n1 FAMS @Y@\n0 @Y@ FAM\n1 HUSB @X@\n0 TRLR\n";

// Runs f with the current directory in the workspace.
template <typename F>
void inside(const Workspace& ws, F f)
{
    fs::path home = fs::current_path();
    fs::current_path(ws.dir);
    f();
    fs::current_path(home);
}

}  // namespace

TEST(LoadSafety, ASecondWriterIsRefusedNamingTheHolder)
{
    Workspace ws;
    ws.write("a.ged", kA);
    DbLock lock;
    std::string error;
    inside(ws, [&] { ASSERT_TRUE(db_lock(true, "tivmor -A1", &lock, &error)) << error; });
    const auto before = ws.data();
    const std::string holder = "tivmor -A1 (process " + std::to_string(getpid()) + ")";
    Result r = ws.load("loaddata", "a.ged", "");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "load.exe: data/tivmor.lck: the databases are in use by " + holder +
                         "; try again when it has ended\n");
#ifdef TIVMOR_EXE
    ws.write("configm", "0 X\n");
    Result front = ws.run(TIVMOR_EXE, {"tivmor", "-a1", "a.ged"});
    EXPECT_EQ(front.status, 50);
    EXPECT_EQ(front.out, "\a\aThe databases are in use by " + holder +
                             ".  Try again when it has ended.\n");
    EXPECT_EQ(front.err, "");
#endif
    EXPECT_EQ(ws.data(), before);
    // Let go, the next load goes through, and leaves the lock file empty.
    platform_unlock(&lock.lock);
    EXPECT_EQ(ws.load("loaddata", "a.ged", "").status, 0);
    EXPECT_EQ(ws.read("data/tivmor.lck"), "");
}

TEST(LoadSafety, RunTwoRefusesAFileThatIsNotTheOneRunOneRead)
{
    struct Case {
        const char* what;
        void (*change)(const Workspace& ws);
    } cases[] = {
        {"replaced by a rename",
         [](const Workspace& ws) {
             ws.write("b.ged", kB);
             fs::rename(ws.dir / "b.ged", ws.dir / "a.ged");
         }},
        {"overwritten in place, same size",
         [](const Workspace& ws) {
             std::string text = kA;
             text.replace(text.find("Anne"), 4, "Anna");
             FILE* f = std::fopen((ws.dir / "a.ged").c_str(), "r+");
             std::fwrite(text.data(), 1, text.size(), f);
             std::fclose(f);
         }},
    };
    for (const Case& c : cases) {
        Workspace ws;
        ws.write("a.ged", kA);
        ASSERT_EQ(ws.load("loaddata", "a.ged", "").status, 0);
        const auto before = ws.data();
        c.change(ws);
        Result r = ws.load("loadfam", "a.ged", "");
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err, "load.exe: a.ged: not the file the individuals were read from (it was "
                         "replaced or changed since); run the whole load again\n")
            << c.what;
        EXPECT_EQ(ws.data(), before) << c.what;
        // Nothing was committed; the whole load again stores the new file.
        EXPECT_FALSE(ws.exists("data/master")) << c.what;
        EXPECT_EQ(ws.load("loaddata", "a.ged", "").status, 0);
        EXPECT_EQ(ws.load("loadfam", "a.ged", "").status, 0);
        inside(ws, [&] {
            DbInfo info;
            std::string error;
            ASSERT_EQ(db_read_info(1, &info, &error), DbState::ok) << error;
            EXPECT_EQ(info.persons, 1);
            EXPECT_EQ(info.families, 1);
        });
    }
}

TEST(LoadSafety, WhatIsNoFileOrNoGedcomIsRefusedAtOnce)
{
    Workspace ws;
    ASSERT_EQ(mkfifo((ws.dir / "pipe.ged").c_str(), 0600), 0);
    // 5 GB of NUL bytes, sparse: refused from its first bytes, never read whole.
    {
        FILE* f = std::fopen((ws.dir / "zeros.ged").c_str(), "wb");
        std::fclose(f);
        fs::resize_file(ws.dir / "zeros.ged", 5ull << 30);
    }
    // What looks like a GEDZIP archive whose gedcom.ged is stored as it is:
    // the GEDCOM text behind a zip header, but no archive around it.
    ws.write("tree.gdz", std::string("PK\x03\x04\x0a\0\0\0\0\0", 10) + "gedcom.ged" + kA);
    ws.write("junk.ged", std::string(100000, 'x') + kA);
    ws.write("ten.ged", "10 HEAD\n0 TRLR\n");  // once looped for ever
    const std::string notRegular =
        ": not a regular file (a pipe or a device): each of the two runs of a load reads the "
        "file, so give a file on disk\n";
    struct Case {
        const char* file;
        std::string err;
    } cases[] = {
        {"pipe.ged", "load.exe: pipe.ged" + notRegular},
        {"/dev/zero", "load.exe: /dev/zero" + notRegular},
        {"zeros.ged", "load.exe: zeros.ged: not a GEDCOM file (no record in its first 65536 bytes)\n"},
        {"tree.gdz", "load.exe: tree.gdz: a GEDZIP archive that cannot be read: Not a zip archive\n"},
        {"junk.ged", "load.exe: junk.ged: not a GEDCOM file (no record in its first 65536 bytes)\n"},
        {"ten.ged", "load.exe: ten.ged:1: not a GEDCOM file (it does not begin with a HEAD record)\n"},
    };
    const auto before = ws.data();
    for (const Case& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        Result r = ws.load("loaddata", c.file, "");
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_EQ(r.err, c.err) << c.file;
        EXPECT_LT(seconds, 2.0) << c.file;
        EXPECT_EQ(ws.data(), before) << c.file;
    }
#ifdef TIVMOR_EXE
    // The front end, given a pipe as bash's <(...) gives it: refused in run 1.
    fs::copy_file(LOAD_EXE, ws.dir / "load.exe");
    ws.write("configm", "0 X\n");
    Result front = ws.run(TIVMOR_EXE, {"tivmor", "-a1", "pipe.ged"});
    EXPECT_EQ(front.status, 50);
    EXPECT_EQ(front.err, "load.exe: pipe.ged" + notRegular);
    EXPECT_EQ(ws.data(), before);
#endif
}

TEST(LoadSafety, TheLogIsAPlainFileOfItsOwn)
{
    Workspace ws;
    ws.write("a.ged", kA);
    ASSERT_EQ(ws.load("loaddata", "a.ged", "").status, 0);
    ASSERT_EQ(ws.load("loadfam", "a.ged", "").status, 0);
    fs::create_symlink("data/indi", ws.dir / "link.log");
    fs::create_hard_link(ws.dir / "a.ged", ws.dir / "same.log");
    fs::create_hard_link(ws.dir / "data/master", ws.dir / "master.log");
    ASSERT_EQ(mkfifo((ws.dir / "fifo.log").c_str(), 0600), 0);
    const std::string notPlain =
        " is not a regular file (a link, a FIFO or a device): the log must be a plain file\n";
    struct Case {
        const char* logging;
        std::string err;
    } cases[] = {
        {"link.log", "load.exe: LOGGING value link.log" + notPlain},
        {"fifo.log", "load.exe: LOGGING value fifo.log" + notPlain},
        {"same.log", "load.exe: LOGGING value same.log names the GEDCOM file\n"},
        {"master.log", "load.exe: LOGGING value master.log names a file of the workspace\n"},
    };
    const auto before = ws.data();
    const std::string ged = ws.read("a.ged");
    for (const Case& c : cases) {
        Result r = ws.load("loaddata", "a.ged", c.logging);
        EXPECT_EQ(r.status, 1) << c.logging;
        EXPECT_EQ(r.err, c.err) << c.logging;
        EXPECT_EQ(ws.data(), before) << c.logging;
        EXPECT_EQ(ws.read("a.ged"), ged) << c.logging;
    }
}

// A record of LOAD_RECORD_LIMIT bytes (level numbers and line ends
// included) is read, one byte more is refused, whatever kind it is.
TEST(LoadSafety, TheRecordLimitIsExact)
{
    auto record = [](const std::string& first, std::size_t size) {
        std::string head = first + "\n1 NOTE ";
        return head + std::string(size - head.size() - 1, 'x') + "\n";
    };
    const std::size_t limit = LOAD_RECORD_LIMIT;
    Workspace ws;
    ws.write("fit.ged", "0 HEAD\n" + record("0 @A@ INDI", limit) + record("0 @F@ FAM", limit) +
                            record("0 @N@ NOTE", limit) + "0 TRLR\n");
    EXPECT_EQ(ws.load("loaddata", "fit.ged", "").status, 0);
    EXPECT_EQ(ws.load("loadfam", "fit.ged", "").status, 0);
    for (const char* first : {"0 @A@ INDI", "0 @F@ FAM", "0 @N@ NOTE"}) {
        ws.write("over.ged", "0 HEAD\n" + record(first, limit + 1) + "0 TRLR\n");
        Result r = ws.load("loaddata", "over.ged", "");
        EXPECT_EQ(r.status, 2) << first;
        EXPECT_EQ(r.err, "load.exe: over.ged:2: record longer than 8388608 bytes, the longest "
                         "load.exe reads\n")
            << first;
    }
}

// Not enough memory is a message and status 4 (LOAD_EXIT_MEMORY), the
// database as it was. (Not under AddressSanitizer, which needs far more
// address space than any limit that would let the test run.)
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOAD_TEST_UNDER_ASAN 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(LOAD_TEST_UNDER_ASAN)
TEST(LoadSafety, NotEnoughMemoryIsAMessageAndStatusFour)
{
    Workspace ws;
    std::string text = "0 HEAD\n";
    for (int i = 0; text.size() < (64u << 20); ++i)
        text += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME Person /Family/\n1 NOTE " +
                std::string(200, 'n') + "\n";
    ws.write("big.ged", text + "0 TRLR\n");
    const auto before = ws.data();
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit limit = {150u << 20, 150u << 20};
        setrlimit(RLIMIT_AS, &limit);
        if (chdir(ws.dir.c_str()) != 0)
            _exit(126);
        int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        execl(LOAD_EXE, "load ", "loaddata", "big.ged", "", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(ws.read(".stderr"), "load.exe: big.ged: not enough memory to load it\n");
    fs::remove(ws.dir / ".stderr");
    EXPECT_EQ(ws.data(), before);
}
#endif
