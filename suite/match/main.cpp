// match: the match report between database 1 and database 2 of the current
// directory. The front end starts it with the single argument "load ";
// arguments are not used. Exit statuses are listed in match.h.
#include <cstdio>
#include <malloc.h>
#include <string>

#include "match.h"

namespace {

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
                     number, error.c_str(), load);
        return MATCH_EXIT_DAMAGED;
    }
    return MATCH_EXIT_DAMAGED;
}

}  // namespace

int main()
{
    MatchSettings settings = match_read_settings("configm", stderr);
    Database d1, d2;
    std::string error1, error2;
    LoadResult r1 = match_load_database(1, &d1, &error1);
    LoadResult r2 = match_load_database(2, &d2, &error2);
    int s1 = check_database(r1, 1, error1);
    int s2 = check_database(r2, 2, error2);
    if (s1 != MATCH_EXIT_OK || s2 != MATCH_EXIT_OK)
        return s1 == MATCH_EXIT_DAMAGED || s2 == MATCH_EXIT_DAMAGED ? MATCH_EXIT_DAMAGED
                                                                    : MATCH_EXIT_NO_DATA;

    std::vector<MatchPair> pairs = match_databases(d1, d2, settings);
    // The candidates and the lists of the rounds are gone: their pages go
    // back before the report is formatted, the last large step.
    malloc_trim(0);
    std::string error;
    if (!match_write_csv("match.csv", d1, d2, pairs, settings, &error)) {
        std::fprintf(stderr, "match: cannot write match.csv: %s\n", error.c_str());
        return MATCH_EXIT_CSV;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    match_write_report(stdout, d1, d2, pairs, settings, "match.csv");
    return std::fflush(stdout) == 0 ? MATCH_EXIT_OK : MATCH_EXIT_CSV;
}
