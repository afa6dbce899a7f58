// One run of load.exe: what both runs share (the run's state, its
// preparation, the appending of stored records) and the two runs themselves,
// run_individuals (run1.cpp) and run_families (run2.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common.h"
#include "db.h"
#include "input.h"
#include "log.h"
#include "scanner.h"

namespace loader {

struct Counters;

struct Run {
    const Mode* mode;
    std::string file;
    Log log;
    Progress progress;
    DbInfo info;
    DbLock lock;     ///< the workspace, held for the whole run
    InputBytes raw;  ///< the file as it is; kept while input.text points into it
    Decoded input;
};

// Opens the log, makes sure data/ is there, takes the workspace lock, reads
// the master; then reads and converts the GEDCOM file. What an interrupted
// load left behind the committed lengths is the run's to cut.
bool prepare(Run* run, const std::string& logging, Failure* failure);

// The first record must be the HEAD.
bool check_head(const Run& run, const InputRecord& record, Failure* failure);

// Checks one stored record against the limit readers use.
bool fits(const Run& run, const InputRecord& record, std::size_t stored, Failure* failure);

// "2 with the xref of an earlier record, 1 without an xref" (the parts
// that are not 0), for a run's summary.
std::string kept_apart(int64_t repeated, int64_t noXref);

// "@I5@..@I9@" for count ids from first; "none" for none.
std::string id_range(char letter, int32_t first, int32_t count);

// Whether a run read its file through: false when the record reader stopped
// on a failure, or when the file held no record at all (none), which failure
// then says.
bool read_through(const Run& run, bool none, Failure* failure);

// What the log says of the xref of a person (letter 'I') or family ('F')
// stored under id: that it holds a blank (taken whole); that there is none
// (counted in noXref: nothing can point to the record); or that an earlier
// record has it (counted in repeated), earlier being that record's id,
// persons above 0 and families below (0: no earlier record).
void log_xref(Run* run, const InputRecord& record, char letter, int32_t id, int32_t earlier,
              int64_t* noXref, int64_t* repeated);

// The end of a run's summary line: "links skipped: 2", then the pointers
// stored as @VOID@, the unreadable lines skipped and the lines changed, each
// where there are any.
std::string links_summary(const Counters& counters);

// Appends stored records to a database file and forces them to disk; until
// the master is replaced they lie beyond the committed length.
struct Appender {
    std::string path;
    FILE* file = nullptr;
    uint64_t bytes = 0;
    uint64_t started = 0;  ///< bytes the disk has been asked to start writing
    DbChecksum sum;        ///< of the bytes written
    std::unique_ptr<char[]> buffer;  ///< the stream's; freed only after it is closed

    Appender() = default;
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;
    ~Appender();

    bool open(const std::string& to, Failure* failure);
    bool write(const std::string& data, Failure* failure)
    {
        return write(data.data(), data.size(), failure);
    }
    bool write(const char* data, std::size_t size, Failure* failure);
    bool finish(Failure* failure);
};

// Run 1: the individuals.
bool run_individuals(Run* run, Failure* failure);

// Run 2: the families.
bool run_families(Run* run, Failure* failure);

}  // namespace loader
