// The command interpreter: DOS wildcard names, what "del" deletes and keeps,
// "type", and the command lines it refuses.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

struct NameCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(DosWildcard, MatchesNamesAsDosDoes)
{
    const NameCase cases[] = {
        // a trailing '.' takes only names without an extension
        {"f*.", "fam", true},
        {"f*.", "f", true},
        {"f*.", "foreign1", true},
        {"f*.", "fam.idx", false},
        {"f*.", "indi", false},
        {"*.", "2fam", true},
        {"*.", "x.ged", false},
        {"*.", ".profile", false},
        // without regard to case, both ways
        {"f*.", "FAM", true},
        {"F*.", "fam", true},
        {"foreign1", "FOREIGN1", true},
        // a plain name is that name, whole
        {"foreign1", "foreign1", true},
        {"foreign1", "foreign10", false},
        {"foreign1", "foreign", false},
        {"foreign1", "foreign1.bak", false},
        // '?' is exactly one character
        {"f?m", "fam", true},
        {"f?m", "fm", false},
        {"f?m", "faam", false},
        {"2???.", "2fam", true},
        // '*' inside and at the ends, also over dots when no trailing '.'
        {"*", "any.thing", true},
        {"*1", "foreign1", true},
        {"f*1", "f1", true},
        {"*.ged", "Family.GED", true},
        {"*.ged", "family.ged.bak", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXcYb", false},
        // ".*" also takes a name without an extension
        {"*.*", "fam", true},
        {"*.*", "fam.idx", true},
        {"fam.*", "fam", true},
        {"fam.*", "fam.idx", true},
        {"fam.*", "family", false},
        // empty pattern
        {"", "", true},
        {"", "x", false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(platform_name_matches(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

// data/ with database files, files with extensions, a directory and a
// symbolic link whose names match the patterns too, and a file outside data/
// that the link points at.
void make_data_dir()
{
    fs::create_directory("data");
    for (const char* name : {"fam", "FOREIGN1", "indi", "indi.idx", "m", "2x", "2y.dat", "other"})
        write_file(std::string("data/") + name, name);
    fs::create_directory("data/fdir");
    write_file("data/fdir/inner", "inner");
    write_file("keep", "keep");
    fs::create_symlink("../keep", "data/flink");
}

std::set<std::string> names_in(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

struct DelCase {
    const char* commandLine;
    int status;                ///< 0, or 1 for a failure
    int error;                 ///< errno after a failure
    std::set<std::string> left;  ///< what stays in data/
};

const std::set<std::string> allFiles = {"fam", "FOREIGN1", "indi", "indi.idx", "m",
                                        "2x",  "2y.dat",   "other", "fdir", "flink"};

TEST(DelCommand, DeletesMatchingRegularFilesOnly)
{
    const DelCase cases[] = {
        {"del data\\f*.", 0, 0, {"indi", "indi.idx", "m", "2x", "2y.dat", "other", "fdir", "flink"}},
        {"del data\\i*.", 0, 0, {"fam", "FOREIGN1", "indi.idx", "m", "2x", "2y.dat", "other", "fdir", "flink"}},
        {"del data\\2*.", 0, 0, {"fam", "FOREIGN1", "indi", "indi.idx", "m", "2y.dat", "other", "fdir", "flink"}},
        {"del data\\*.", 0, 0, {"indi.idx", "2y.dat", "fdir", "flink"}},
        {"del data\\*.*", 0, 0, {"fdir", "flink"}},
        {"del data\\foreign1", 0, 0, {"fam", "indi", "indi.idx", "m", "2x", "2y.dat", "other", "fdir", "flink"}},
        {"DEL data/indi.idx", 0, 0, {"fam", "FOREIGN1", "indi", "m", "2x", "2y.dat", "other", "fdir", "flink"}},
        {"  del\tdata\\m  ", 0, 0, {"fam", "FOREIGN1", "indi", "indi.idx", "2x", "2y.dat", "other", "fdir", "flink"}},
        // nothing matched: a quiet failure that leaves everything
        {"del data\\z*.", 1, ENOENT, allFiles},
        {"del data\\foreign2", 1, ENOENT, allFiles},
        {"del nodir\\f*.", 1, ENOENT, allFiles},
        {"del data\\", 1, ENOENT, allFiles},
        // only a directory or a link matched
        {"del data\\fdir", 1, EISDIR, allFiles},
        {"del data\\flink", 1, EISDIR, allFiles},
        // refused command lines
        {"del", 1, EINVAL, allFiles},
        {"del data\\fam data\\m", 1, EINVAL, allFiles},
        {"del data\\fam;rm -rf data", 1, EINVAL, allFiles},
        {"rm data\\fam", 1, EINVAL, allFiles},
        {"", 1, EINVAL, allFiles},
    };
    for (const DelCase& c : cases) {
        ScratchDir dir;
        make_data_dir();
        errno = 0;
        int status = platform_command(c.commandLine);
        int error = errno;
        EXPECT_EQ(status, c.status) << c.commandLine;
        if (c.status != 0) {
            EXPECT_EQ(error, c.error) << c.commandLine;
        }
        EXPECT_EQ(names_in("data"), c.left) << c.commandLine;
        EXPECT_EQ(read_file("keep"), "keep") << c.commandLine;
        EXPECT_EQ(names_in("data/fdir"), std::set<std::string>{"inner"}) << c.commandLine;
    }
}

TEST(DelCommand, PrintsNothingEvenWhenNothingMatches)
{
    ScratchDir dir;
    make_data_dir();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    platform_command("del data\\z*.");
    platform_command("del data\\f*.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Runs one command line with standard output sent to a file; returns what it
// wrote there.
std::string run_to_file(const char* commandLine, int& status, int& error)
{
    std::fflush(stdout);
    int saved = dup(1);
    int fd = open("stdout.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    errno = 0;
    status = platform_command(commandLine);
    error = errno;
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return read_file("stdout.out");
}

TEST(TypeCommand, CopiesTheFileByteForByte)
{
    ScratchDir dir;
    const std::string content("line 1\r\nline 2\n\0binary\xff tail", 27);
    write_file("tivmor.doc", content);
    fs::create_directory("docs");
    write_file("docs/help.txt", "in a folder\n");
    int status, error;
    EXPECT_EQ(run_to_file("type tivmor.doc", status, error), content);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_to_file("TYPE docs\\help.txt", status, error), "in a folder\n");
    EXPECT_EQ(status, 0);
    write_file("empty.doc", "");
    EXPECT_EQ(run_to_file("type empty.doc", status, error), "");
    EXPECT_EQ(status, 0);
}

TEST(TypeCommand, FailsWithErrnoForWhatItCannotRead)
{
    struct Case {
        const char* commandLine;
        int error;
    };
    const Case cases[] = {
        {"type missing.doc", ENOENT},
        {"type docs", EISDIR},
        {"type", EINVAL},
        {"type a.doc b.doc", EINVAL},
    };
    ScratchDir dir;
    fs::create_directory("docs");
    for (const Case& c : cases) {
        int status, error;
        EXPECT_EQ(run_to_file(c.commandLine, status, error), "") << c.commandLine;
        EXPECT_EQ(status, 1) << c.commandLine;
        EXPECT_EQ(error, c.error) << c.commandLine;
    }
}

}  // namespace
