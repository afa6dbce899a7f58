/*
 * Gives the tests two kinds of input: a Database filled in memory from GEDCOM text, and programs
 * run in a directory with their output caught. make_database takes the text through a temporary
 * file, the record reader and the match_add calls to linked families. load_into drives
 * run_program, which returns what read_file finds in two capture files. An ASSERT here ends only
 * the helper it stands in, so the calling test goes on after it.
 */
#include "fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../src/ged/pool.h"
#include "../../src/ged/reader.h"
#include "../../src/ged/text.h"

void make_database(int number, const std::string& gedcom, Database* db, const std::string& source)
{
    db->number = number;
    db->info = DbInfo{};
    db->info.number = number;
    db->info.sources.push_back(DbSource{source.empty() ? std::to_string(number) + ".ged" : source, 0, 0});
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(gedcom.c_str(), f);
    std::rewind(f);
    Pool* pool = pool_create(30000, sizeof(GedNode));
    Pool* previous = set_current_pool(pool);
    (void)previous;
    std::vector<int32_t> byId;
    std::vector<std::string> fams;
    int16_t status = GED_READ_MORE;
    while (status == GED_READ_MORE) {
        char* buffer = static_cast<char*>(pool->alloc(20000));
        GedNode* root = ged_read_record(f, buffer, 20000, &status);
        // A null record or one with empty text ends the loop too, whatever the status says.
        if (!root || !ged_text(root)[0])
            break;
        const char* tag = ged_tag(root);
        // rfind from position 0 is a prefix test: the tag need only start with INDI.
        if (std::string(tag).rfind("INDI", 0) == 0)
            match_add_person(db, root);
        else if (std::string(tag).rfind("FAM", 0) == 0)
            match_add_family(db, root, &byId);
        // The database keeps copies: the record's memory goes back, so the
        // pool stays one block however long the tree.
        pool->reset();
    }
    // Runs once the loop has added the records, so a family may stand before its persons in the
    // text.
    match_link_families(db);
    pool->destroy();
    set_current_pool(nullptr);
    std::fclose(f);
    db->info.persons = static_cast<int32_t>(db->persons.size());
    db->info.families = static_cast<int32_t>(db->families.size());
    db->info.sources[0].persons = db->info.persons;
    db->info.sources[0].families = db->info.families;
}

ScratchDir::ScratchDir()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array. On failure
    // path stays empty and the destructor removes nothing.
    char pattern[] = "/tmp/match-test.XXXXXX";
    char* made = mkdtemp(pattern);
    path = made ? made : "";
}

ScratchDir::~ScratchDir()
{
    if (!path.empty())
        std::filesystem::remove_all(path);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

RunResult run_program(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& args)
{
    // Files rather than pipes take the output, so the child can't block on a full pipe while the
    // parent waits.
    std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr))
            _exit(127);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves output buffered by the parent before the
        // fork unflushed here.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(outPath), read_file(errPath)};
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

void load_into(const std::string& dir, const std::string& file, int number)
{
    const char* modes[2][2] = {{"loaddata", "loadfam"}, {"loaddat2", "loadfam2"}};
    // number must be 1 or 2, as it picks the row: 2 runs loaddat2, then loadfam2.
    for (const char* mode : modes[number - 1]) {
        RunResult r = run_program(dir, LOAD_BINARY, {"load ", mode, file, ""});
        ASSERT_EQ(r.status, 0) << mode << " " << file << ": " << r.err;
    }
    std::filesystem::remove(dir + "/data/foreign1");
    std::filesystem::remove(dir + "/data/foreign2");
}

void expect_golden(const std::string& text, const std::string& name)
{
    std::string path = std::string(GOLDEN_DIR) + "/" + name;
    const char* update = std::getenv("MATCH_UPDATE_GOLDEN");
    // The comparison below then reads back the text just written.
    if (update && std::string(update) == "1")
        write_file(path, text);
    EXPECT_EQ(text, read_file(path)) << name;
}
