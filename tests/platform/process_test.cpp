// Child programs: the status platform_run reports, what it refuses to start,
// the argument vector a child gets, the order of output, and the hand-over.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "scratch.h"

namespace {

void write_script(const std::string& name, const std::string& body, mode_t mode = 0755)
{
    write_file(name, "#!/bin/sh\n" + body + "\n", mode);
}

int16_t run(const char* program)
{
    const char* const argv[] = {"load ", nullptr};
    return platform_run(program, argv);
}

TEST(RunProgram, ReportsTheStatusOfEachKindOfEnd)
{
    struct Case {
        const char* body;
        int16_t status;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -KILL $$", SIGKILL << 8},
        {"kill -TERM $$", SIGTERM << 8},
        {"kill -SEGV $$", SIGSEGV << 8},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        write_script("load.exe", c.body);
        int16_t status = run("load.exe");
        EXPECT_EQ(status, c.status) << c.body;
    }
}

TEST(RunProgram, GivesMinusOneWhenTheProgramCannotStart)
{
    ScratchDir dir;
    write_script("noexec", "exit 0", 0644);
    write_file("garbage", "this is not a program\n", 0755);
    struct Case {
        const char* program;
        int error;
    };
    const Case cases[] = {
        {"load.exe", ENOENT},  // not in the current directory
        {"sh", ENOENT},        // on PATH, but PATH is never searched
        {"noexec", EACCES},
        {"garbage", ENOEXEC},  // never handed to a shell instead
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(run(c.program), -1) << c.program;
        EXPECT_EQ(errno, c.error) << c.program;
    }
}

TEST(RunProgram, PassesTheArgumentVectorUnchangedAndWaits)
{
    ScratchDir dir;
    write_script("load.exe", "sleep 0.2; printf '[%s]' \"$@\" > args.out");
    const char* const argv[] = {"load ", "loaddata", "my family; rm -rf *.ged", "", "$(echo x) `y`", nullptr};
    ASSERT_EQ(platform_run("load.exe", argv), 0);
    EXPECT_EQ(read_file("args.out"), "[loaddata][my family; rm -rf *.ged][][$(echo x) `y`]");
}

// A caller that inherited SIGCHLD ignored, or SA_NOCLDWAIT set (as some
// service managers and shells hand them on), would have its children reaped
// by the system; the status is still that of the child, not -1 for a child
// that ran, and the caller's setting is put back after each run.
TEST(RunProgram, ReportsTheStatusWhenChildrenWouldBeReapedUnasked)
{
    struct Case {
        const char* what;
        void (*handler)(int);
        int flags;
    };
    const Case cases[] = {
        {"SIGCHLD ignored", SIG_IGN, 0},
        {"SA_NOCLDWAIT", SIG_DFL, SA_NOCLDWAIT},
    };
    ScratchDir dir;
    write_script("load.exe", "exit 3");
    for (const Case& c : cases) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            struct sigaction setting {};
            setting.sa_handler = c.handler;
            setting.sa_flags = c.flags;
            sigemptyset(&setting.sa_mask);
            sigaction(SIGCHLD, &setting, nullptr);
            int16_t first = run("load.exe");
            int16_t second = run("load.exe");
            struct sigaction after {};
            sigaction(SIGCHLD, nullptr, &after);
            bool restored = after.sa_handler == c.handler && (after.sa_flags & SA_NOCLDWAIT) == c.flags;
            _exit(first != 3 || second != 3 ? 100 : restored ? 0 : 101);
        }
        int waitStatus;
        waitpid(pid, &waitStatus, 0);
        ASSERT_TRUE(WIFEXITED(waitStatus)) << c.what;
        EXPECT_EQ(WEXITSTATUS(waitStatus), 0) << c.what;
    }
}

// Output written before a child runs comes before the child's own, also when
// standard output is a file and therefore fully buffered.
TEST(RunProgram, FlushesStandardOutputFirst)
{
    ScratchDir dir;
    write_script("load.exe", "printf child");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (std::freopen("out.txt", "w", stdout) == nullptr)
            _exit(100);
        std::printf("before|");
        int16_t status = run("load.exe");
        std::printf("|after");
        std::fflush(stdout);
        _exit(status);
    }
    int waitStatus;
    waitpid(pid, &waitStatus, 0);
    ASSERT_TRUE(WIFEXITED(waitStatus));
    EXPECT_EQ(WEXITSTATUS(waitStatus), 0);
    EXPECT_EQ(read_file("out.txt"), "before|child|after");
}

// The hand-over runs in a child process: the exit code tells which program
// took over (or 100 when platform_replace returned).
int replace_in_child(std::string& output)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen("out.txt", "w", stdout) == nullptr)
            _exit(101);
        std::printf("before|");
        const char* const argv[] = {"load ", nullptr};
        platform_replace("match", argv);
        std::printf("returned %d", errno);
        std::fflush(stdout);
        _exit(100);
    }
    int waitStatus;
    waitpid(pid, &waitStatus, 0);
    output = read_file("out.txt");
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

TEST(ReplaceProgram, TriesTheDosExtensionsInOrder)
{
    struct Case {
        std::vector<std::pair<const char*, mode_t>> programs;
        int exitCode;
        std::string output;
    };
    // each program exits with a code of its own and prints how many arguments
    // followed its argv[0] (none: "load " is the only one)
    const Case cases[] = {
        {{{"match", 0755}, {"match.com", 0755}, {"match.exe", 0755}}, 1, "before|args 0"},
        {{{"match.com", 0755}, {"match.exe", 0755}, {"match.bat", 0755}}, 2, "before|args 0"},
        {{{"match.exe", 0755}, {"match.bat", 0755}}, 3, "before|args 0"},
        {{{"match.bat", 0755}}, 4, "before|args 0"},
        {{{"match", 0644}, {"match.exe", 0755}}, 3, "before|args 0"},
        {{}, 100, "before|returned " + std::to_string(ENOENT)},
        {{{"match", 0644}}, 100, "before|returned " + std::to_string(EACCES)},
        {{{"Match.exe", 0755}, {"match.txt", 0755}}, 100, "before|returned " + std::to_string(ENOENT)},
    };
    const std::pair<std::string, int> codes[] = {
        {"match", 1}, {"match.com", 2}, {"match.exe", 3}, {"match.bat", 4}, {"Match.exe", 5}, {"match.txt", 6}};
    for (const Case& c : cases) {
        ScratchDir dir;
        for (const auto& [name, mode] : c.programs)
            for (const auto& [known, code] : codes)
                if (known == name)
                    write_script(name, "printf 'args %s' \"$#\"; exit " + std::to_string(code), mode);
        std::string output;
        EXPECT_EQ(replace_in_child(output), c.exitCode) << c.programs.size();
        EXPECT_EQ(output, c.output) << c.programs.size();
    }
}

TEST(ErrorText, IsTheSystemsTextForErrno)
{
    errno = ENOENT;
    EXPECT_STREQ(platform_error_text(), "No such file or directory");
}

}  // namespace
