// merge OUT.ged: the merged tree of database 1 and database 2 of the current
// directory. Exit statuses are listed in merge.h.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <new>
#include <string>
#include <thread>

#include "../../src/ged/pool.h"
#include "../../src/platform/platform.h"
#include "merge.h"

namespace {

// A message with the control characters of outside text shown as escapes.
std::string visible(const std::string& text)
{
    std::string out = text;
    match_make_visible(&out, 0);
    return out;
}

// The files of the workspace that merge must not write over.
constexpr const char* WORKSPACE_FILES[] = {"configm",  "tivmor.doc", "match.csv", "decisions.csv",
                                           "match.html", "tivmor",   "load.exe",  "match",
                                           "merge"};

// Whether path names a file of the workspace that merge must not write over:
// by its name, or, when it exists, by being one of them or a file in data/
// whatever path leads to it.
bool workspace_file(std::string_view path)
{
    std::string_view name = path;
    while (name.substr(0, 2) == "./")
        name.remove_prefix(2);
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower == "data" || lower.rfind("data/", 0) == 0)
        return true;
    for (const char* own : WORKSPACE_FILES)
        if (lower == own)
            return true;
    PlatformFileId id;
    if (platform_file_id(std::string(path).c_str(), &id) != 0)
        return false;
    if (platform_dir_holds("data", id))
        return true;
    for (const char* own : WORKSPACE_FILES) {
        PlatformFileId other;
        if (platform_file_id(own, &other) == 0 && other == id)
            return true;
    }
    return false;
}

// Says why a database cannot be merged; the exit status it calls for.
int check_database(LoadResult result, int number, const std::string& error)
{
    const char* load = number == 1 ? "tivmor -n1 file.ged" : "tivmor -n2 file.ged";
    switch (result) {
    case LoadResult::ok:
        return MERGE_EXIT_OK;
    case LoadResult::missing:
    case LoadResult::empty:
        if (number == 2)
            return MERGE_EXIT_OK;  // database 1 alone is written back
        std::fprintf(stderr,
                     result == LoadResult::missing
                         ? "merge: database 1 has not been loaded yet.\n"
                           "  Load a GEDCOM file into it with: %s\n"
                         : "merge: database 1 holds no records.\n"
                           "  Load a GEDCOM file into it with: %s\n",
                     load);
        return MERGE_EXIT_NO_DATA;
    case LoadResult::damaged:
        std::fprintf(stderr, "merge: database %d is damaged: %s\n  Load it anew with: %s\n", number,
                     visible(error).c_str(), load);
        return MERGE_EXIT_DAMAGED;
    }
    return MERGE_EXIT_DAMAGED;
}

// Whether a database holds a record other than the loaded files' headers.
bool holds_records(const DbInfo& info)
{
    if (info.persons > 0 || info.families > 0)
        return true;
    for (int k = 0; k < DB_OTHER_KINDS; ++k)
        if (info.others[k] > 0 && !(DB_OTHER[k].tag && std::string_view(DB_OTHER[k].tag) == "HEAD"))
            return true;
    return false;
}

// "22 DEC 2026" for a time in seconds since 1970, or "".
std::string gedcom_date(int64_t seconds)
{
    if (seconds < 0)
        return std::string();
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return std::string();
    return std::to_string(tm.tm_mday) + " " + months[tm.tm_mon] + " "
           + std::to_string(tm.tm_year + 1900);
}

// Writes the tree to path through path.tmp, forced to disk and renamed.
bool write_tree(const std::string& path, const MergeInput& input, MergeCounts* counts,
                std::string* error)
{
    std::string temp = path + ".tmp";
    PlatformAtomicFile file;
    if (platform_atomic_open(path.c_str(), temp.c_str(), &file) != 0) {
        *error = temp + ": " + platform_error_text();
        return false;
    }
    static char buffer[1 << 16];
    std::setvbuf(file.stream, buffer, _IOFBF, sizeof buffer);
    if (const char* failed = platform_atomic_finish(&file, merge_write(input, file.stream, counts))) {
        *error = std::string(failed) + ": " + platform_error_text();
        return false;
    }
    return true;
}

// Memory that cannot be had, on any of the threads, stops merge with its own
// status and one line; the output is then never renamed into place.
[[noreturn]] void out_of_memory()
{
    std::fputs("merge: not enough memory to merge the databases\n", stderr);
    std::_Exit(MERGE_EXIT_MEMORY);
}

}  // namespace

int main(int argc, char** argv)
{
    // As in match: freed memory stays until merge trims it between its
    // steps, so that reading on several threads does not stall on the heap.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::set_new_handler(out_of_memory);
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: merge OUT.ged\n"
                             "  writes database 1 with what database 2 adds to OUT.ged\n");
        return MERGE_EXIT_USAGE;
    }
    std::string outPath = argv[1];
    if (workspace_file(outPath)) {
        std::fprintf(stderr, "merge: %s is a file of the workspace; name another output file.\n",
                     outPath.c_str());
        return MERGE_EXIT_USAGE;
    }
    MatchSettings settings = match_read_settings("configm", stderr);
    std::vector<DecisionRow> rows;
    std::string error;
    if (match_read_decisions(MATCH_DECISIONS_FILE, &rows, &error) == DecisionsRead::malformed) {
        std::fprintf(stderr, "merge: %s\n", visible(error).c_str());
        return MERGE_EXIT_DECISIONS;
    }
    // A shared hold on the workspace lock for the whole read, as match has.
    DbLock lock;
    std::string lockError;
    bool busy = false;
    if (!db_lock(false, nullptr, &lock, &lockError, &busy) && busy) {
        std::fprintf(stderr, "merge: %s\n", visible(lockError).c_str());
        return MERGE_EXIT_BUSY;
    }

    Database d1, d2;
    LoadResult results[2];
    std::string errors[2];
    match_trace("start");
    match_load_databases(&d1, &d2, results, errors);
    match_trace("databases read");
    // A database of records but no persons (media, submitters, notes...) is
    // merged too: empty is one that holds nothing but the files' headers.
    for (int k = 0; k < 2; ++k)
        if (results[k] == LoadResult::empty && holds_records(k == 0 ? d1.info : d2.info))
            results[k] = LoadResult::ok;
    int s1 = check_database(results[0], 1, errors[0]);
    int s2 = check_database(results[1], 2, errors[1]);
    if (s1 != MERGE_EXIT_OK || s2 != MERGE_EXIT_OK)
        return s1 == MERGE_EXIT_DAMAGED || s2 == MERGE_EXIT_DAMAGED ? MERGE_EXIT_DAMAGED
                                                                    : MERGE_EXIT_NO_DATA;
    bool second = results[1] == LoadResult::ok;
    if (!second) {
        d2 = Database();
        d2.number = 2;
        db_empty_info(2, &d2.info);
    }

    MergeInput input{nullptr, nullptr, nullptr, nullptr, {}, {}, TIVMOR_VERSION};
    if (second) {
        MatchDecisions decisions = match_resolve_decisions(d1, d2, rows);
        std::vector<MatchPair> pairs = match_databases(d1, d2, settings, &decisions);
        match_trace("matched");
        input.matched = merge_matched_pairs(pairs, settings);
        input.loadDate2 = gedcom_date(platform_file_time(db_master_path(2).c_str()));
    }
    // What the writer needs of the databases is kept, the rest goes back
    // before the records are read: the records are about as large as the
    // database files, and match's view of the databases larger.
    MergeTree t1 = merge_tree_of(d1), t2 = merge_tree_of(d2);
    DbInfo info1 = d1.info, info2 = d2.info;
    d1 = Database();
    d2 = Database();
    malloc_trim(0);
    RecordSet r1, r2;
    std::string error2;
    bool read2 = true;
    Pool* saved = set_current_pool(db_thread_pool());
    std::thread second_reader([&] {
        if (second)
            read2 = merge_read_records(info2, &r2, &error2);
    });
    bool read1 = merge_read_records(info1, &r1, &error);
    second_reader.join();
    set_current_pool(saved);
    if (!read1) {
        std::fprintf(stderr, "merge: database 1 is damaged: %s\n", error.c_str());
        return MERGE_EXIT_DAMAGED;
    }
    if (!read2) {
        std::fprintf(stderr, "merge: database 2 is damaged: %s\n", error2.c_str());
        return MERGE_EXIT_DAMAGED;
    }
    match_trace("records read");
    input.d1 = &t1;
    input.d2 = &t2;
    input.r1 = &r1;
    input.r2 = &r2;
    MergeCounts counts;
    if (!write_tree(outPath, input, &counts, &error)) {
        std::fprintf(stderr, "merge: cannot write %s\n", visible(error).c_str());
        return MERGE_EXIT_OUTPUT;
    }
    match_trace("tree written");
    std::printf("merge: %s written.\n", outPath.c_str());
    std::printf("  Persons  %8zu of database 1 + %8zu of database 2 - %8zu matched = %8zu\n",
                counts.persons1, counts.persons2, counts.personsMatched, counts.personsOut);
    std::printf("  Families %8zu of database 1 + %8zu of database 2 - %8zu merged  = %8zu\n",
                counts.families1, counts.families2, counts.familiesMerged, counts.familiesOut);
    if (!second)
        std::printf("  Database 2 is empty: database 1 is written back as it is.\n");
    if (counts.droppedPointers)
        std::printf(counts.droppedPointers == 1
                        ? "  %zu pointer to a record that neither database holds was left out.\n"
                        : "  %zu pointers to records that neither database holds were left out.\n",
                    counts.droppedPointers);
    return std::fflush(stdout) == 0 ? MERGE_EXIT_OK : MERGE_EXIT_OUTPUT;
}
