// Test fixtures: databases built straight from GEDCOM text, and a scratch
// workspace directory with helpers to run the built programs in it.
#pragma once

#include <string>

#include "match.h"

// A database whose persons and families are the INDI and FAM records of
// gedcom (database ids as xrefs, as load.exe writes them), loaded from one
// file named source.
void make_database(int number, const std::string& gedcom, Database* db,
                   const std::string& source = "");

// A temporary directory, removed with everything in it at the end of the test.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// What a program run in a directory left: its exit status and its output.
struct RunResult {
    int status;       ///< exit status, or -1 when it did not exit normally
    std::string out;  ///< standard output
    std::string err;  ///< standard error
};
RunResult run_program(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& args);

// Loads file into database number of the workspace dir as the front end
// does: two runs of the built load.exe, then the foreign files deleted.
void load_into(const std::string& dir, const std::string& file, int number);

// Expects text to equal the golden file name of tests/match/golden. With
// MATCH_UPDATE_GOLDEN=1 in the environment the file is written instead (for
// a deliberate change of the report, to be reviewed in the diff).
void expect_golden(const std::string& text, const std::string& name);
