// match's reading of the databases on damaged files, in-process. The input
// is a master, an indi file and a fam file, separated by the bytes "\n##\n"
// (a part that is missing is empty); its first byte chooses whether the
// master is taken as it is, or made anew for the two files with their true
// lengths and checksums (the files then reach the checks of the records
// themselves, as from a writer that lies). Both databases get the same
// files. The promise: match_load_databases comes back, with each database
// damaged (an error naming a file) or read; read ones are matched and
// reported in full (to /dev/null). No crash, no sanitizer report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "match.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "dbread_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

void put(const std::string& path, std::string_view bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        fail("cannot write", path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A master that commits indi and fam whole as one load: as many persons and
// families as level-0 lines, ids up to one past them.
std::string true_master(int number, std::string_view indi, std::string_view fam, uint8_t spare)
{
    auto records = [](std::string_view text) {
        int32_t n = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '0' && (i == 0 || text[i - 1] == '\n'))
                ++n;
        return n;
    };
    DbInfo info;
    db_empty_info(number, &info);
    info.indiLength = indi.size();
    info.famLength = fam.size();
    info.persons = records(indi);
    info.families = records(fam);
    info.nextPerson = info.persons + 1 + (spare & 3);
    info.nextFamily = info.families + 1 + ((spare >> 2) & 3);
    DbSource s;
    s.file = "f.ged";
    s.persons = info.persons;
    s.families = info.families;
    s.indiBytes = indi.size();
    s.famBytes = fam.size();
    s.indiSum = db_checksum(indi.data(), indi.size());
    s.famSum = db_checksum(fam.data(), fam.size());
    info.sources.push_back(s);
    std::string error;
    if (!db_commit(info, &error))
        fail("cannot write the master:", error);
    std::string path = db_master_path(number), text;
    FILE* f = std::fopen(path.c_str(), "rb");
    for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;)
        text += static_cast<char>(c);
    if (f != nullptr)
        std::fclose(f);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string base = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    static std::string dir = base + "/dbread_fuzz-" + std::to_string(getpid());
    fs::create_directories(dir + "/data");
    fs::current_path(dir);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t mode = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        size_t cut = i < 2 ? rest.find("\n##\n") : std::string_view::npos;
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 4);
    }
    for (int number : {1, 2}) {
        put(db_path(number, DbKind::indi), parts[1]);
        put(db_path(number, DbKind::fam), parts[2]);
        if (mode & 1)
            true_master(number, parts[1], parts[2], static_cast<uint8_t>(mode >> 1));
        else
            put(db_master_path(number), parts[0]);
    }
    Database d1, d2;
    LoadResult results[2];
    std::string errors[2];
    match_load_databases(&d1, &d2, results, errors);
    for (int k = 0; k < 2; ++k)
        if (results[k] == LoadResult::damaged && errors[k].empty())
            fail("a damaged database without a message");
    if (results[0] == LoadResult::ok && results[1] == LoadResult::ok) {
        MatchSettings settings = match_default_settings();
        std::vector<MatchPair> pairs = match_databases(d1, d2, settings);
        static FILE* sink = std::fopen("/dev/null", "w");
        match_write_report(sink, d1, d2, pairs, settings, "match.csv");
        std::string error;
        if (!match_write_csv("match.csv", d1, d2, pairs, settings, &error))
            fail("match.csv cannot be written:", error);
    }
    return 0;
}
