// The front end's logic: option decoding, the usage text, the operations on
// the two databases and main's dispatch.

#include "front.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../config/config.h"
#include "../console/console.h"
#include "../platform/platform.h"

// ---- Options and usage ----
//
// The option is compared whole after folding; anything not in the table ends
// in the usage text and status 0, which is not an error.

namespace {

struct OptionRow {
    const char* text;  ///< the option after folding to upper case
    int16_t code;      ///< its option code
};

const OptionRow optionTable[] = {
    {"-H", OPTION_HELP},  {"-A1", OPTION_ADD1}, {"-A2", OPTION_ADD2}, {"-N1", OPTION_NEW1},
    {"-N2", OPTION_NEW2}, {"-NB", OPTION_BOTH}, {"-M", OPTION_MATCH},
};

}  // namespace

int16_t decode_option(const char* option)
{
    if (option == nullptr)
        return OPTION_NONE;
    for (const OptionRow& row : optionTable)
        if (std::strcmp(option, row.text) == 0)
            return row.code;
    return OPTION_NONE;
}

void fold_option(char* option)
{
    for (char* c = option; *c != '\0'; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
}

void print_usage()
{
    static const char* const pieces[] = {
        "Tivmor  (Version .21)\n",
        "Correct input: Tivmor {-a1|-a2|-n1|-n2} file.ged\n",
        "or: Tivmor {-h|-m}\n",
        "or: Tivmor -nb file1.ged file2.ged\nYou may use upper or lower case.\n",
        "   -h = Additional help.\n",
        "  -a1 = add a gedcom file to database 1.\n",
        "  -a2 = add a gedcom file to database 2.\n",
        "  -n1 = Start a new data base 1 with only file.ged in it.\n",
        "  -n2 = Start a new data base 2 with only file.ged in it.\n",
        "  -nb = Start a new data base 1 & 2 with only file1.ged &\n",
        "        file2.ged in it.\n",
        "   -m = Display match report.\n",
        "Example:\n\nTivmor -n2 myfamily.ged\n\n",
        "The above example deletes the data in data base 2 and then loads\n",
        "myfamily.ged into it.\n",
    };
    for (const char* piece : pieces)
        std::fputs(piece, stdout);
    std::exit(0);
}

// ---- Child programs ----
//
// A child that ends with a nonzero status, or cannot be started at all (-1),
// stops the program with status 50 before anything else happens.

void check_child_status(int16_t status, const char* program)
{
    if (status == 0)
        return;
    char message[100];
    format_message(message, sizeof message, "Error in %s program.  Error: %d\n", program, status);
    fatal_error(message, nullptr, CHILD_FAILED_STATUS);
}

// ---- The workspace lock ----
//
// An operation that changes a database holds the workspace lock for all its
// steps, from the first delete to the last load.exe run, which it passes the
// lock on to; a second operation meanwhile is refused, naming the holder.

namespace {

PlatformLock workspaceLock;

void unlock_workspace()
{
    platform_unlock(&workspaceLock);
}

}  // namespace

void lock_workspace(const char* option)
{
    platform_make_dir("data");
    char heldBy[200];
    std::string holder = std::string("tivmor ") + option;
    PlatformLockResult got = platform_lock(true, holder.c_str(), &workspaceLock, heldBy, sizeof heldBy);
    if (got == PlatformLockResult::taken) {
        std::atexit(unlock_workspace);
        return;
    }
    std::string message =
        got == PlatformLockResult::busy
            ? std::string("The databases are in use by ") +
                  (heldBy[0] != '\0' ? heldBy : "another program") +
                  ".  Try again when it has ended."
            : std::string("The databases cannot be locked (") + PLATFORM_LOCK_PATH + ": " +
                  platform_error_text() + ").";
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    fatal_error(message.c_str(), nullptr, CHILD_FAILED_STATUS);
}

// Every run gets its four arguments: a LOGGING key that configm lacks gives an
// empty last argument rather than none.
void run_load(const char* mode, const char* file)
{
    const char* logging = settings.logging != nullptr ? settings.logging : "";
    const char* const argv[] = {"load ", mode, file, logging, nullptr};
    check_child_status(platform_run_locked("load.exe", argv, workspaceLock), "load.exe");
}

// A match that cannot be started is a failure like a load.exe that cannot:
// ending with status 0 and no word would report it as success.
void hand_over_to_match()
{
    show_status("\nExecuting MATCH.EXE\n");
    const char* const argv[] = {"load ", nullptr};
    platform_replace("match", argv);
    check_child_status(-1, "match");
    std::exit(CHILD_FAILED_STATUS);  // not reached: the status is never 0
}

// ---- Database operations ----
//
// Plain deletes may find nothing and the program goes on; the deletes of the
// foreign files and the help file's "type" must succeed or the program stops
// with 255. A stop leaves data/ as far as it got.

namespace {

void delete_foreign_files()
{
    run_command("del data\\foreign1");
    run_command("del data\\foreign2");
}

}  // namespace

void clear_database1()
{
    platform_command("del data\\f*.");
    platform_command("del data\\i*.");
    platform_command("del data\\m*.");
}

void clear_database2()
{
    platform_command("del data\\2*.");
}

void show_help()
{
    run_command("type tivmor.doc");
}

void load_gedcom(const char* file, const LoadModes& modes)
{
    show_status("Reading in Individuals...");
    for (const char* mode : {modes.individuals, modes.families}) {
        run_load(mode, file);
        show_status("Loading Families...");
    }
    delete_foreign_files();
}

void rebuild_databases(const char* file1, const char* file2)
{
    struct Run {
        const char* mode;
        const char* file;
    };
    const Run runs[] = {
        {DATABASE1_MODES.individuals, file1},
        {DATABASE1_MODES.families, file1},
        {DATABASE2_MODES.individuals, file2},
        {DATABASE2_MODES.families, file2},
    };
    platform_command("del data\\*.");
    show_status("Loading in data base 1.  Please wait...");
    for (int run = 0; run < 4; ++run) {
        if (run == 2) {
            show_status("Loading in data base 2.  Please wait...");
            delete_foreign_files();
        }
        run_load(runs[run].mode, runs[run].file);
    }
    delete_foreign_files();
}

// ---- main ----
//
// Argument checks, the configuration read (for every option that gets past
// the checks, before the operation is chosen), then one operation.

namespace {

// Room for a closing message: at least 150 characters, and enough for the
// file names in full however long they are (the formats themselves are short).
std::vector<char> closing_buffer(const char* file1, const char* file2 = "")
{
    return std::vector<char>(std::max<std::size_t>(150, 64 + std::strlen(file1) + std::strlen(file2)));
}

// The add and new-database operations end alike: the file loaded with the
// database's modes, then its closing message.
void add_file(const char* file, const LoadModes& modes)
{
    load_gedcom(file, modes);
    std::vector<char> message = closing_buffer(file);
    show_status(format_message(message.data(), message.size(), modes.closing, file));
}

}  // namespace

int tivmor_main(int argc, char** argv)
{
    if (argc < 2)
        print_usage();
    fold_option(argv[1]);
    int16_t option = decode_option(argv[1]);
    if (option != OPTION_HELP && option != OPTION_MATCH && argc < 3)
        print_usage();
    read_config();
    if (option >= OPTION_ADD1 && option <= OPTION_BOTH && (option != OPTION_BOTH || argc >= 4))
        lock_workspace(argv[1]);
    switch (option) {
    case OPTION_HELP:
        show_help();
        return 0;
    case OPTION_NEW1:
        clear_database1();
        [[fallthrough]];
    case OPTION_ADD1:
        add_file(argv[2], DATABASE1_MODES);
        return 0;
    case OPTION_NEW2:
        clear_database2();
        [[fallthrough]];
    case OPTION_ADD2:
        add_file(argv[2], DATABASE2_MODES);
        return 0;
    case OPTION_BOTH: {
        if (argc < 4)
            print_usage();
        rebuild_databases(argv[2], argv[3]);
        std::vector<char> message = closing_buffer(argv[2], argv[3]);
        show_status(format_message(message.data(), message.size(),
                                   "\a\nCreated new data bases for %s & %s.\n", argv[2], argv[3]));
        return 0;
    }
    case OPTION_MATCH:
        hand_over_to_match();
    default:
        print_usage();
    }
}
