// The whole load on arbitrary bytes, in-process: the bytes are the GEDCOM
// file, load_main runs 1 and 2 into an empty workspace, and the database is
// read back as match reads it. The promises:
// - each run ends with one of load.exe's statuses;
// - a load whose two runs succeed leaves a database that its readers take
//   whole: the master reads, every load's bytes match their checksums,
//   every record is of its file's kind with an id the master gave, and the
//   ids are as many as the master commits, each once;
// - a load that fails leaves no database at all (nothing committed).
// The workspace lives in /dev/shm where there is one, so that the syncs of
// a commit cost little.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db.h"
#include "load.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "load_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

int run(const char* mode)
{
    const char* argv[] = {"load ", mode, "in.ged", "", nullptr};
    return load_main(4, argv);
}

// Every committed record of one file passes the reader's checks; their ids
// (of the other records, by kind in *others).
std::vector<int32_t> ids_of(const DbInfo& info, DbKind kind,
                            std::array<std::vector<int32_t>, DB_OTHER_KINDS>* others = nullptr)
{
    std::vector<int32_t> ids;
    std::string error;
    bool ok = db_for_each_record(
        info, kind,
        [&](GedNode* record) {
            int32_t id = 0;
            int other = -1;
            std::string what;
            if (!db_check_record(info, kind, record, &id, &what, &other))
                fail("a stored record fails its check:", what);
            if (others != nullptr)
                (*others)[static_cast<std::size_t>(other)].push_back(id);
            else
                ids.push_back(id);
            return true;
        },
        &error);
    if (!ok)
        fail("a committed file cannot be read:", error);
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string base = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    static std::string dir = base + "/load_fuzz-" + std::to_string(getpid());
    fs::create_directories(dir);
    fs::current_path(dir);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code ignored;
    fs::remove_all("data", ignored);
    {
        FILE* f = std::fopen("in.ged", "wb");
        if (f == nullptr)
            fail("cannot write in.ged");
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    int first = run("loaddata");
    int second = first == LOAD_EXIT_OK ? run("loadfam") : -1;
    for (int status : {first, second})
        if (status != -1 && (status < LOAD_EXIT_OK || status > LOAD_EXIT_MEMORY))
            fail("a status load.exe does not have:", std::to_string(status));
    DbInfo info;
    std::string error;
    DbState state = db_read_info(1, &info, &error);
    if (second != LOAD_EXIT_OK) {
        if (state != DbState::missing)
            fail("a failed load left a database behind");
        return 0;
    }
    if (state != DbState::ok)
        fail("a load left a database its readers refuse:", error);
    if (!db_verify(info, &error))
        fail("a load's bytes do not match their checksums:", error);
    for (DbKind kind : {DbKind::indi, DbKind::fam})
        if (!db_check_ids(info, kind, ids_of(info, kind), &error))
            fail("the ids of a load do not fit its master:", error);
    std::array<std::vector<int32_t>, DB_OTHER_KINDS> others;
    ids_of(info, DbKind::misc, &others);
    if (!db_check_other_ids(info, others, &error))
        fail("the ids of the other records do not fit the master:", error);
    return 0;
}
