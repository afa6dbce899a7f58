// load.exe: the GEDCOM importer of the suite.
//
// The front end runs it twice per GEDCOM file, with the arguments "load ",
// the mode, the file exactly as typed and the LOGGING setting:
//
//   loaddata / loaddat2  run 1 for database 1 / 2: reads the individuals,
//                        gives each a database id, writes data/foreign1 (the
//                        file's INDI xrefs -> ids) and data/foreign2 (its FAM
//                        xrefs -> family ids reserved for run 2), appends the
//                        persons with their links rewritten, and commits.
//   loadfam / loadfam2   run 2: reads the families, resolves HUSB, WIFE and
//                        CHIL through the two maps, appends and commits.
//
// Run 1 appends the persons beyond the committed length and leaves what it
// did in the maps; run 2 appends the families and commits both at once, so a
// load becomes visible whole or not at all (see suite/db/db.h). Each run
// holds the workspace lock (db_lock), taking it over from a front end that
// runs it while holding it. Exit status 0 on success; otherwise one line on standard
// error names the file (and the line where there is one) and the status says
// what kind of failure it was (LOAD_EXIT_*).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Exit statuses
inline constexpr int LOAD_EXIT_OK = 0;
inline constexpr int LOAD_EXIT_USAGE = 1;     ///< wrong argument count, unknown mode, bad LOGGING
inline constexpr int LOAD_EXIT_INPUT = 2;     ///< GEDCOM file missing, unreadable, not GEDCOM, record too long
inline constexpr int LOAD_EXIT_DATABASE = 3;  ///< database damaged, in use, maps missing or foreign, cannot write
inline constexpr int LOAD_EXIT_MEMORY = 4;    ///< not enough memory for the file or its records

// The longest record load.exe reads, in bytes of its UTF-8 text (level
// numbers and line ends included). Longer records stop the load.
inline constexpr int32_t LOAD_RECORD_LIMIT = 8 * 1024 * 1024;

// ---- Character sets ----

// A GEDCOM file turned into the text every later step reads: UTF-8 in NFC,
// LF line ends, no BOM and no NUL bytes. Not copyable: text may point into
// converted.
struct Decoded {
    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    std::string_view text;  ///< the final text: the raw bytes themselves when they needed no change, else converted
    std::string converted;  ///< the text when it had to change; empty otherwise
    std::string charset;   ///< what it was read as: "UTF-8", "ANSEL", "CP1252", "UTF-16LE"...
    std::string note;      ///< why that charset, when it was not simply declared (for the log)
    int64_t replaced = 0;  ///< bytes or sequences that were not valid and became U+FFFD
    int64_t firstBadLine = 0;  ///< line of the first of them (1-based), 0 when none
    int64_t nuls = 0;          ///< NUL bytes left out
    int64_t firstNulLine = 0;  ///< line of the first of them (1-based), 0 when none
};

// The charset comes from a byte-order mark (UTF-8, UTF-16 LE/BE), then from
// the pattern of the first bytes (UTF-16 without a mark), then from HEAD.CHAR
// (ASCII, UTF-8, ANSEL, ANSI/CP1252, ISO-8859-1, IBMPC, MACINTOSH). With no
// or an unknown CHAR, valid UTF-8 is read as UTF-8 and anything else as
// CP1252. Never fails: bytes that do not decode become U+FFFD and are counted.
// A file already in final form (UTF-8 in NFC with LF ends, by far the most
// common case) is not copied: out->text is then a view of raw, which must
// outlive it.
void decode_gedcom(std::string_view raw, Decoded* out);

// ANSEL (with the GEDCOM additions) to UTF-8: ANSEL writes combining marks
// before their base letter, Unicode after it, so they are moved behind it
// and composed with it (NFC). Line ends and NUL bytes stay as they are, and
// so do marks with no letter after them; bytes without a meaning become
// U+FFFD and are counted.
std::string ansel_to_utf8(std::string_view ansel, int64_t* replaced);

// ---- The program ----

// Runs load.exe with its argument vector (argv[0] is "load ") and returns
// the exit status.
int load_main(int argc, const char* const* argv);
