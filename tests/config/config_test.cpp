// The configuration read in-process: what Settings holds for found and
// missing keys, that no pool is left current, that reading again replaces
// the earlier copies (the sanitizer build would report the old ones lost), a
// configuration pool that cannot be made, and the record read's failures.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "config/config.h"
#include "ged/pool.h"
#include "ged/walk.h"

// pool_create is wrapped at link time (see CMakeLists.txt): while
// failConfigPool is set it answers null for the configuration pool's size and
// counts those calls; every other pool, the default pool among them, is made.
bool failConfigPool = false;
int configPoolsRefused = 0;

extern "C" {
Pool* __real__Z11pool_creatett(uint16_t blockSize, uint16_t nodeSize);

Pool* __wrap__Z11pool_creatett(uint16_t blockSize, uint16_t nodeSize)
{
    if (failConfigPool && blockSize == CONFIG_BUDGET) {
        ++configPoolsRefused;
        return nullptr;
    }
    return __real__Z11pool_creatett(blockSize, nodeSize);
}
}

namespace {

namespace fs = std::filesystem;

class ConfigDir : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = fs::temp_directory_path() / "tivmor-config.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    void write_config(const std::string& text) { std::ofstream("configm", std::ios::binary) << text; }

    // Reads configm; returns what the read showed on standard output.
    std::string read()
    {
        testing::internal::CaptureStdout();
        read_config();
        return testing::internal::GetCapturedStdout();
    }

private:
    fs::path dir_;
    fs::path previous_;
};

std::string status_line(const std::string& message)
{
    return "\r" + std::string(66, ' ') + "\r" + message;
}

std::string shown(const char* setting)
{
    if (setting == nullptr)
        return "(none)";
    std::string text(1, '[');
    text.append(setting).push_back(']');
    return text;
}

TEST_F(ConfigDir, FoundKeysAreCopiesMissingKeysHoldNone)
{
    write_config("0 HEAD\n1 DIR_EXE C:\\tivmor \n1 DEBUG\n");
    EXPECT_EQ(read(), "");
    EXPECT_EQ(shown(settings.dirExe), "[C:\\tivmor ]");
    EXPECT_EQ(shown(settings.logging), "(none)");
    EXPECT_EQ(shown(settings.debug), "[]");
    EXPECT_EQ(currentPool, nullptr);
}

TEST_F(ConfigDir, ReadingAgainReplacesEverySetting)
{
    write_config("0 HEAD\n1 DIR_EXE one\n1 LOGGING one.log\n1 DEBUG 1\n");
    read();
    write_config("0 HEAD\n1 LOGGING two.log\n");
    read();
    EXPECT_EQ(shown(settings.dirExe), "(none)");
    EXPECT_EQ(shown(settings.logging), "[two.log]");
    EXPECT_EQ(shown(settings.debug), "(none)");
    std::filesystem::remove("configm");
    EXPECT_EQ(read(), "\r" + std::string(66, ' ') + "\rCouldn't open config file for reading.\r" + std::string(66, ' ')
                          + "\rCannot read GEDCOM file.\n");
    EXPECT_EQ(shown(settings.logging), "(none)");
    EXPECT_EQ(currentPool, nullptr);
}

// Without a pool of its own the read goes on in the default pool, finds the
// keys, and gives that pool back (the sanitizer build would report it lost).
TEST_F(ConfigDir, WithoutItsPoolTheReadGoesOnInTheDefaultPool)
{
    write_config("0 HEAD\n1 DIR_EXE d\n1 LOGGING log.txt\n1 DEBUG 1\n");
    set_current_pool(nullptr);
    failConfigPool = true;
    configPoolsRefused = 0;
    std::string out = read();
    failConfigPool = false;
    EXPECT_EQ(configPoolsRefused, 1);
    EXPECT_EQ(out, status_line("Could not create a pool to read in header from temple file."));
    EXPECT_EQ(shown(settings.dirExe), "[d]");
    EXPECT_EQ(shown(settings.logging), "[log.txt]");
    EXPECT_EQ(shown(settings.debug), "[1]");
    EXPECT_EQ(currentPool, nullptr);
}

// A pool that has no memory to give.
void* no_memory(uint32_t) { return nullptr; }
int16_t reset_nothing() { return 1; }
void destroy_nothing() {}

// The tree the record read returns, printed indented; "(none)" for none.
std::string tree_of(GedNode* root)
{
    if (root == nullptr)
        return "(none)";
    FILE* stream = std::tmpfile();
    ged_print_tree(root, stream);
    std::string text(static_cast<std::size_t>(std::ftell(stream)), '\0');
    std::rewind(stream);
    std::size_t got = std::fread(text.data(), 1, text.size(), stream);
    text.resize(got);
    std::fclose(stream);
    return text;
}

// No buffer, no stream or a used-up budget show the message; the part of a
// record read before the budget ran out is still returned.
TEST(ConfigRecord, ShowsWhyItCouldNotReadTheRecordWhole)
{
    const std::string cannotRead = status_line("Cannot read GEDCOM file.\n");
    const std::string record = "0 HEAD\n1 LOGGING early\n1 NOTE " + std::string(460, 'x') + "\n1 DEBUG late\n";
    struct Case {
        const char* what;
        bool memory;  ///< false: the current pool gives nothing
        bool stream;  ///< false: no stream
        std::string text;
        std::string out;
        std::string tree;
    };
    const Case cases[] = {
        {"a record that fits", true, true, "0 HEAD\n1 LOGGING x\n0 NEXT\n", "", "HEAD\n  LOGGING x\n"},
        {"no memory for the buffer", false, true, "0 HEAD\n1 LOGGING x\n", cannotRead, "(none)"},
        {"no stream", true, false, "", cannotRead, "(none)"},
        {"over the budget", true, true, record, cannotRead,
         "HEAD\n  LOGGING early\n  NOTE " + std::string(449 - 30, 'x') + "\n"},
    };
    for (const Case& c : cases) {
        Pool empty{no_memory, reset_nothing, destroy_nothing, 2, sizeof(GedNode), nullptr};
        Pool* pool = pool_create(CONFIG_BUDGET, sizeof(GedNode));
        set_current_pool(c.memory ? pool : &empty);
        FILE* stream = nullptr;
        if (c.stream) {
            stream = std::tmpfile();
            std::fwrite(c.text.data(), 1, c.text.size(), stream);
            std::rewind(stream);
        }
        testing::internal::CaptureStdout();
        GedNode* root = read_config_record(CONFIG_BUDGET, stream);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.what;
        EXPECT_EQ(tree_of(root), c.tree) << c.what;
        if (stream != nullptr)
            std::fclose(stream);
        set_current_pool(pool);
        pool->destroy();
    }
}

}  // namespace
