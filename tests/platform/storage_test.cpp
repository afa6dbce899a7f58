// Whole files written atomically, and the workspace lock: who gets it, who
// is refused with the holder's words, and how a child takes over its
// parent's hold without waiting for it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "scratch.h"

namespace fs = std::filesystem;

TEST(AtomicWrite, ReplacesWholeAndNeverWritesThroughALink)
{
    ScratchDir dir;
    write_file("target", "precious\n");
    write_file("out", "old\n");
    fs::create_symlink("target", "out.new");  // planted at the temporary name
    ASSERT_EQ(platform_write_file("out", "out.new", "new\n", 4), 0);
    EXPECT_EQ(read_file("out"), "new\n");
    EXPECT_EQ(read_file("target"), "precious\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status("out.new")));
    // A temporary that cannot be made leaves the file as it was.
    EXPECT_EQ(platform_write_file("out", "nodir/out.new", "x", 1), -1);
    EXPECT_EQ(read_file("out"), "new\n");
    // Abandoned: the temporary goes, the file stays.
    PlatformAtomicFile file;
    ASSERT_EQ(platform_atomic_open("out", "out.new", &file), 0);
    std::fputs("half", file.stream);
    platform_atomic_abandon(&file);
    EXPECT_EQ(read_file("out"), "new\n");
    EXPECT_FALSE(fs::exists("out.new"));
}

// Written back part by part, the file is still replaced only by the commit,
// whole; abandoned after a write-back, the temporary goes as before.
TEST(AtomicWrite, WritingBackEarlyReplacesNothingBeforeTheCommit)
{
    ScratchDir dir;
    write_file("out", "old\n");
    PlatformAtomicFile file;
    ASSERT_EQ(platform_atomic_open("out", "out.new", &file), 0);
    std::string expected;
    for (int part = 0; part < 3; ++part) {
        std::string text(100000, static_cast<char>('a' + part));
        std::fputs(text.c_str(), file.stream);
        expected += text;
        ASSERT_EQ(platform_atomic_write_back(&file), 0);
        EXPECT_EQ(read_file("out"), "old\n");
        EXPECT_EQ(read_file("out.new"), expected);  // flushed as far as written
    }
    ASSERT_EQ(platform_atomic_commit(&file), 0);
    EXPECT_EQ(read_file("out"), expected);
    EXPECT_FALSE(fs::exists("out.new"));

    ASSERT_EQ(platform_atomic_open("out", "out.new", &file), 0);
    std::fputs("half", file.stream);
    ASSERT_EQ(platform_atomic_write_back(&file), 0);
    platform_atomic_abandon(&file);
    EXPECT_EQ(read_file("out"), expected);
    EXPECT_FALSE(fs::exists("out.new"));
    // Nothing open: refused.
    errno = 0;
    EXPECT_EQ(platform_atomic_write_back(&file), -1);
    EXPECT_EQ(errno, EINVAL);
}

// How a writer ends its file: a write error or the writer's own word drops
// the temporary and names it, a rename that fails names the file; either way
// what was there stays, and errno tells why.
TEST(AtomicWrite, FinishingDropsAFailedWriteAndNamesWhatFailed)
{
    ScratchDir dir;
    write_file("out", "old\n");
    PlatformAtomicFile file;
    ASSERT_EQ(platform_atomic_open("out", "out.new", &file), 0);
    std::fputs("new\n", file.stream);
    EXPECT_EQ(platform_atomic_finish(&file), nullptr);
    EXPECT_EQ(read_file("out"), "new\n");
    EXPECT_FALSE(fs::exists("out.new"));

    // A write the system refuses: the file may grow to 1000 bytes only.
    {
        struct rlimit before;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit small = before;
        small.rlim_cur = 1000;
        auto signal = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(platform_atomic_open("out", "out.new", &file), 0);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string text(100000, 'x');
        std::fwrite(text.data(), 1, text.size(), file.stream);
        const char* failed = platform_atomic_finish(&file);
        int error = errno;
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signal);
        EXPECT_EQ(failed, file.temp);
        EXPECT_STREQ(failed, "out.new");
        EXPECT_EQ(error, EFBIG);
    }
    EXPECT_EQ(read_file("out"), "new\n");
    EXPECT_FALSE(fs::exists("out.new"));

    // The writer says it did not write it all: dropped, errno as it was.
    ASSERT_EQ(platform_atomic_open("out", "out.new", &file), 0);
    std::fputs("half", file.stream);
    errno = ENOMEM;
    EXPECT_STREQ(platform_atomic_finish(&file, false), "out.new");
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(read_file("out"), "new\n");
    EXPECT_FALSE(fs::exists("out.new"));

    // The rename fails: a directory, not empty, where the file should go.
    fs::create_directory("place");
    write_file("place/kept", "kept\n");
    ASSERT_EQ(platform_atomic_open("place", "place.new", &file), 0);
    std::fputs("new\n", file.stream);
    const char* failed = platform_atomic_finish(&file);
    int error = errno;
    EXPECT_EQ(failed, file.path);
    EXPECT_STREQ(failed, "place");
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(read_file("place/kept"), "kept\n");
    EXPECT_FALSE(fs::exists("place.new"));

    // Nothing open: refused.
    errno = 0;
    EXPECT_EQ(platform_atomic_finish(&file), file.temp);
    EXPECT_EQ(errno, EINVAL);
}

namespace {

// Runs f in a child process and returns its exit status.
template <typename F>
int in_child(F f)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(f());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0 taken, 1 busy, 2 failed, as a child sees the lock.
int try_lock(bool exclusive)
{
    return in_child([&] {
        PlatformLock lock;
        char words[100];
        return static_cast<int>(platform_lock(exclusive, "child", &lock, words, sizeof words));
    });
}

}  // namespace

TEST(WorkspaceLock, OneWriterOrManyReaders)
{
    ScratchDir dir;
    fs::create_directory("data");
    unsetenv(PLATFORM_LOCK_VARIABLE);
    PlatformLock writer;
    char words[100];
    ASSERT_EQ(platform_lock(true, "tivmor -A1", &writer, words, sizeof words), PlatformLockResult::taken);
    const std::string holder = "tivmor -A1 (process " + std::to_string(getpid()) + ")\n";
    EXPECT_EQ(read_file(PLATFORM_LOCK_PATH), holder);
    EXPECT_EQ(try_lock(true), 1);
    EXPECT_EQ(try_lock(false), 1);
    // The refused one is told who holds it.
    EXPECT_EQ(in_child([&] {
                  PlatformLock lock;
                  char seen[100];
                  platform_lock(true, "child", &lock, seen, sizeof seen);
                  return std::string(seen) == holder.substr(0, holder.size() - 1) ? 0 : 1;
              }),
              0);
    platform_unlock(&writer);
    EXPECT_EQ(read_file(PLATFORM_LOCK_PATH), "");  // the words go with the hold
    EXPECT_EQ(try_lock(true), 0);

    PlatformLock reader;
    ASSERT_EQ(platform_lock(false, nullptr, &reader, words, sizeof words), PlatformLockResult::taken);
    EXPECT_EQ(try_lock(false), 0);
    EXPECT_EQ(try_lock(true), 1);
    platform_unlock(&reader);
    EXPECT_EQ(try_lock(true), 0);
}

TEST(WorkspaceLock, AChildTakesOverItsParentsHoldAndNothingElse)
{
    ScratchDir dir;
    fs::create_directory("data");
    unsetenv(PLATFORM_LOCK_VARIABLE);
    PlatformLock parent;
    char words[100];
    ASSERT_EQ(platform_lock(true, "tivmor -A1", &parent, words, sizeof words), PlatformLockResult::taken);
    // What platform_run_locked sets up for the child: the descriptor kept
    // open across exec, its number in the variable.
    setenv(PLATFORM_LOCK_VARIABLE, std::to_string(parent.fd).c_str(), 1);
    EXPECT_EQ(in_child([] {
                  PlatformLock lock;
                  char seen[100];
                  PlatformLockResult got = platform_lock(true, "load.exe", &lock, seen, sizeof seen);
                  bool ok = got == PlatformLockResult::taken && lock.inherited;
                  platform_unlock(&lock);  // lets the parent's hold be
                  return ok ? 0 : 1;
              }),
              0);
    unsetenv(PLATFORM_LOCK_VARIABLE);
    EXPECT_EQ(try_lock(true), 1);  // the parent holds it still
    // A variable naming any other file is not the lock: the child locks as
    // any program does, and finds it taken.
    int other = open("other", O_RDWR | O_CREAT, 0644);
    setenv(PLATFORM_LOCK_VARIABLE, std::to_string(other).c_str(), 1);
    EXPECT_EQ(try_lock(true), 1);
    setenv(PLATFORM_LOCK_VARIABLE, "not a number", 1);
    EXPECT_EQ(try_lock(true), 1);
    unsetenv(PLATFORM_LOCK_VARIABLE);
    close(other);
    platform_unlock(&parent);
    EXPECT_EQ(try_lock(true), 0);
}
