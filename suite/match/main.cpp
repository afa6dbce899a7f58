// match: the match report between database 1 and database 2 of the current
// directory. The front end starts it with the single argument "load ";
// arguments are not used. Exit statuses are listed in match.h.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <malloc.h>
#include <string>
#include <thread>

#include "decisions.h"
#include "match.h"
#include "report_html.h"

namespace {

// A message with the control characters of outside text shown as escapes.
std::string visible(const std::string& text)
{
    std::string out = text;
    match_make_visible(&out, 0);
    return out;
}

constexpr int MATCH_TRIM_THRESHOLD = 1 << 30;
constexpr int MATCH_HEAPS = 8;

// Tells which database cannot be matched and how to fill it; returns the
// exit status it calls for (0 when the database is usable).
int check_database(LoadResult result, int number, const std::string& error)
{
    const char* load = number == 1 ? "tivmor -n1 file.ged" : "tivmor -n2 file.ged";
    switch (result) {
    case LoadResult::ok:
        return MATCH_EXIT_OK;
    case LoadResult::missing:
        std::fprintf(stderr, "match: database %d has not been loaded yet.\n"
                             "  Load a GEDCOM file into it with: %s\n",
                     number, load);
        return MATCH_EXIT_NO_DATA;
    case LoadResult::empty:
        std::fprintf(stderr, "match: database %d holds no persons.\n"
                             "  Load a GEDCOM file into it with: %s\n",
                     number, load);
        return MATCH_EXIT_NO_DATA;
    case LoadResult::damaged:
        std::fprintf(stderr, "match: database %d is damaged: %s\n"
                             "  Load it anew with: %s\n",
                     number, visible(error).c_str(), load);
        return MATCH_EXIT_DAMAGED;
    }
    return MATCH_EXIT_DAMAGED;
}


// Memory that cannot be had, on any of the threads, stops match with its own
// status and one line; match.csv is then never renamed into place.
[[noreturn]] void out_of_memory()
{
    std::fputs("match: not enough memory to match the databases\n", stderr);
    std::_Exit(MATCH_EXIT_MEMORY);
}

}  // namespace

int main()
{
    std::set_new_handler(out_of_memory);
    // Freed memory stays with the process until match trims it itself
    // between its steps: glibc otherwise gives the top of the heap back and
    // takes it again over and over while the databases are read, and with
    // other threads running each of those calls stalls them all (100 000
    // persons per side: reading took 0.47 instead of 0.56 s, medians of 7
    // runs in turn).
    mallopt(M_TRIM_THRESHOLD, MATCH_TRIM_THRESHOLD);
    // Fewer heaps than threads: what a pass frees stays in the heap of the
    // thread that freed it until match trims them, and with one heap per
    // worker the peak held more of it (100 000 persons per side: peak 169.6
    // MiB with a heap per thread, 161.6 MiB with eight; wall time the same,
    // processor time 5 % more; 300 000: 430 against 417 MiB, wall medians
    // 10.9 s both; 7-9 runs in turn).
    mallopt(M_ARENA_MAX, MATCH_HEAPS);
    match_trace("start");
    MatchSettings settings = match_read_settings("configm", stderr);
    std::vector<DecisionRow> decisionRows;
    std::string decisionsError;
    if (match_read_decisions(MATCH_DECISIONS_FILE, &decisionRows, &decisionsError)
        == DecisionsRead::malformed) {
        std::fprintf(stderr, "match: %s\n", decisionsError.c_str());
        return MATCH_EXIT_DECISIONS;
    }
    // A shared hold on the workspace lock for the whole read: no load
    // changes the databases meanwhile, and none in progress is read.
    DbLock lock;
    std::string lockError;
    bool busy = false;
    if (!db_lock(false, nullptr, &lock, &lockError, &busy) && busy) {
        std::fprintf(stderr, "match: %s\n", visible(lockError).c_str());
        return MATCH_EXIT_BUSY;
    }
    Database d1, d2;
    LoadResult results[2];
    std::string errors[2];
    match_load_databases(&d1, &d2, results, errors);
    match_trace("databases read");
    int s1 = check_database(results[0], 1, errors[0]);
    int s2 = check_database(results[1], 2, errors[1]);
    if (s1 != MATCH_EXIT_OK || s2 != MATCH_EXIT_OK)
        return s1 == MATCH_EXIT_DAMAGED || s2 == MATCH_EXIT_DAMAGED ? MATCH_EXIT_DAMAGED
                                                                    : MATCH_EXIT_NO_DATA;

    MatchDecisions decisions = match_resolve_decisions(d1, d2, decisionRows);
    std::vector<MatchPair> pairs = match_databases(d1, d2, settings, &decisions);
    match_trace("matched");
    // The candidates and the lists of the rounds are gone: their pages go
    // back before the report is formatted, the last large step.
    malloc_trim(0);
    std::string error;
    CsvOutput csv;
    if (!match_csv_begin("match.csv", &csv, &error)) {
        std::fprintf(stderr, "match: cannot write match.csv: %s\n", error.c_str());
        return MATCH_EXIT_CSV;
    }
    // The rows of match.csv, and match.html, are written beside the report
    // (100 000 persons per side: 0.19 s for the report and match.csv instead
    // of 0.08 and then 0.16 s).
    bool csvWritten = false, pageWritten = false;
    std::string pageError;
    std::thread rows([&] { csvWritten = match_csv_end(&csv, d1, d2, pairs, settings, &error); });
    std::thread page([&] {
        pageWritten = match_write_html("match.html", d1, d2, pairs, settings, "match.csv",
                                       &pageError, &decisions);
    });
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    match_progress_end();
    match_write_report(stdout, d1, d2, pairs, settings, "match.csv", &decisions);
    rows.join();
    page.join();
    match_trace("report and match.csv written");
    if (!csvWritten) {
        std::fflush(stdout);
        std::fprintf(stderr, "match: cannot write match.csv: %s\n", error.c_str());
        return MATCH_EXIT_CSV;
    }
    if (!pageWritten) {
        std::fflush(stdout);
        std::fprintf(stderr, "match: cannot write match.html: %s\n", pageError.c_str());
        return MATCH_EXIT_CSV;
    }
    return std::fflush(stdout) == 0 ? MATCH_EXIT_OK : MATCH_EXIT_CSV;
}
