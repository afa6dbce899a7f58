// The front end: the option table and usage text, and the database operations
// that main dispatches to. One operation per run.
//
// The program never opens a database file itself: it clears files in data/
// with "del" command lines, has ./load.exe fill a database (two runs per GEDCOM
// file, each with its load mode), shows tivmor.doc with "type" and hands the
// process over to ./match. An operation that changes a database holds the
// workspace lock (data/tivmor.lck) for all its steps. A failed step stops the program at once through
// fatal_error or run_command; nothing already done is undone.
#pragma once

#include <cstdint>

// Option codes; the table is searched in this order.
inline constexpr int16_t OPTION_NONE = -1;  ///< not in the table: usage text
inline constexpr int16_t OPTION_HELP = 1;   ///< "-H": show tivmor.doc
inline constexpr int16_t OPTION_ADD1 = 2;   ///< "-A1": add a GEDCOM file to database 1
inline constexpr int16_t OPTION_ADD2 = 3;   ///< "-A2": add a GEDCOM file to database 2
inline constexpr int16_t OPTION_NEW1 = 4;   ///< "-N1": database 1 anew from one file
inline constexpr int16_t OPTION_NEW2 = 5;   ///< "-N2": database 2 anew from one file
inline constexpr int16_t OPTION_BOTH = 6;   ///< "-NB": both databases anew, one file each
inline constexpr int16_t OPTION_MATCH = 7;  ///< "-M": hand over to match

// The two load modes of one database, in the order of its two load.exe runs,
// and the closing message of a file added to it.
struct LoadModes {
    const char* individuals;  ///< mode of the first run ("loaddata" or "loaddat2")
    const char* families;     ///< mode of the second run ("loadfam" or "loadfam2")
    const char* closing;      ///< format of the closing message, "%s" the file name
};

inline constexpr LoadModes DATABASE1_MODES = {"loaddata", "loadfam", "\a\nAdded %s to data base 1.\n"};
inline constexpr LoadModes DATABASE2_MODES = {"loaddat2", "loadfam2", "\a\nAdded %s to data base 2.\n"};

// Exit status of a child program that failed or could not be started.
inline constexpr int16_t CHILD_FAILED_STATUS = 50;

// The option code of an already folded option text: a whole-text,
// case-sensitive comparison with the table; OPTION_NONE when no row matches.
int16_t decode_option(const char* option);

// Folds "a".."z" to capitals in place; every other byte stays.
void fold_option(char* option);

// The fifteen pieces of the usage text on standard output, then exit status 0.
[[noreturn]] void print_usage();

// Returns when status is 0; otherwise stops with "Error in %s program.  Error:
// %d\n" (program name, status) through fatal_error, exit status 50.
void check_child_status(int16_t status, const char* program);

// Takes the workspace lock (PLATFORM_LOCK_PATH) for the operation of option
// (as typed, folded), held until the program ends and passed on to every
// load.exe run. When another program holds it, stops with "The databases are
// in use by <holder>.  Try again when it has ended." through fatal_error,
// exit status 50.
void lock_workspace(const char* option);

// One run of ./load.exe with "load ", the mode, the file and the LOGGING
// setting (empty when configm gave none), waited for and checked.
void run_load(const char* mode, const char* file);

// "Reading in Individuals...", both runs of the database's modes, each followed
// by "Loading Families...", then data\foreign1 and data\foreign2 deleted (both
// must exist).
void load_gedcom(const char* file, const LoadModes& modes);

// Every extension-less file of data/ deleted, then file1 loaded into
// database 1 and file2 into database 2, with the foreign files deleted between
// and after.
void rebuild_databases(const char* file1, const char* file2);

// Plain deletes of a database's files: a failure or nothing found is no error.
void clear_database1();
void clear_database2();

// "type tivmor.doc"; stops with the system's error text and 255 when it fails.
void show_help();

// "\nExecuting MATCH.EXE\n", then ./match (or match.com, match.exe, match.bat)
// takes over the process with the argument list "load " alone. When none can
// be started: "Error in match program.  Error: -1\n", exit status 50.
[[noreturn]] void hand_over_to_match();

// The whole program; returns the exit status of a run that ends normally.
int tivmor_main(int argc, char** argv);
