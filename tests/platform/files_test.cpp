// The file operations behind the database commit, and the bounded stream
// that hides what lies beyond a committed length.

#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tivmor-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string read_all(FILE* f)
{
    std::string out;
    int c;
    while ((c = std::getc(f)) != EOF)
        out += static_cast<char>(c);
    return out;
}

}  // namespace

TEST_F(FilesTest, SizesTruncationDirectoriesAndRemoval)
{
    std::string file = path("indi"), sub = path("data");
    write_file(file, "0123456789");
    EXPECT_EQ(platform_file_size(file.c_str()), 10);
    EXPECT_EQ(platform_truncate(file.c_str(), 4), 0);
    EXPECT_EQ(read_file(file), "0123");
    EXPECT_EQ(platform_file_size(path("none").c_str()), -1);

    EXPECT_EQ(platform_make_dir(sub.c_str()), 0);
    EXPECT_EQ(platform_make_dir(sub.c_str()), 0);  // already there
    EXPECT_EQ(platform_file_size(sub.c_str()), -1);  // not a regular file
    EXPECT_NE(platform_make_dir(file.c_str()), 0);   // a file is in the way
    EXPECT_EQ(errno, ENOTDIR);

    EXPECT_EQ(platform_remove(file.c_str()), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(platform_remove(file.c_str()), 0);  // already gone
    EXPECT_NE(platform_remove(sub.c_str()), 0);   // never a directory
}

TEST_F(FilesTest, APrefixStreamEndsAtItsLengthAndSeeksWithinIt)
{
    std::string file = path("indi");
    write_file(file, "0 A\n1 B\n0 TAIL");
    FILE* f = platform_open_prefix(file.c_str(), 8);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "0 A\n1 B\n");
    EXPECT_EQ(std::ftell(f), 8);
    ASSERT_EQ(std::fseek(f, 4, SEEK_SET), 0);
    EXPECT_EQ(std::getc(f), '1');
    EXPECT_EQ(std::ungetc('1', f), '1');
    EXPECT_EQ(std::ftell(f), 4);
    EXPECT_EQ(read_all(f), "1 B\n");
    EXPECT_NE(std::fseek(f, 9, SEEK_SET), 0);
    std::fclose(f);

    f = platform_open_prefix(file.c_str(), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::getc(f), EOF);
    std::fclose(f);

    EXPECT_EQ(platform_open_prefix(file.c_str(), 16), nullptr);  // shorter than promised
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(platform_open_prefix(path("none").c_str(), 0), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FilesTest, OnlyATerminalIsATerminal)
{
    std::string file = path("log");
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(platform_is_terminal(f));
    std::fclose(f);
    EXPECT_FALSE(platform_is_terminal(nullptr));
}

// Memory given back reads as zeros and can be written again; only whole
// pages inside the range go, so the bytes of the pages it starts and ends
// in are the caller's as before (a buffer inside a heap has neighbours
// there). Page-aligned and not, a range of less than a page, none at all.
TEST(ReleasedPages, WholePagesInsideReadAsZerosTheRestIsKept)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        size_t from, size;  ///< from the start of a page-aligned buffer of 8 pages
    };
    const Case cases[] = {{0, 8 * page}, {page + 100, 3 * page}, {100, page / 2}, {3 * page, 0}};
    for (const Case& c : cases) {
        void* raw = nullptr;
        ASSERT_EQ(posix_memalign(&raw, page, 8 * page), 0);
        auto* bytes = static_cast<unsigned char*>(raw);
        std::fill(bytes, bytes + 8 * page, 0xAB);
        platform_release_pages(bytes + c.from, c.size);
        size_t first = (c.from + page - 1) / page * page, last = (c.from + c.size) / page * page;
        std::string wrong;
        for (size_t i = 0; i < 8 * page; ++i) {
            unsigned char want = i >= first && i < last ? 0 : 0xAB;
            if (bytes[i] != want && wrong.empty())
                wrong = "byte " + std::to_string(i) + " is " + std::to_string(bytes[i]);
        }
        EXPECT_EQ(wrong, "") << c.from << "+" << c.size;
        std::fill(bytes, bytes + 8 * page, 0x5C);
        EXPECT_EQ(std::count(bytes, bytes + 8 * page, 0x5C), static_cast<std::ptrdiff_t>(8 * page));
        std::free(raw);
    }
}
