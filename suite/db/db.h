// The databases of a workspace, shared by load.exe (which writes them) and
// match (which reads them). The format is described in docs/database.md.
//
// Database 1 is data/indi, data/fam and data/master; database 2 is
// data/2indi, data/2fam and data/2master. The master file holds the committed
// lengths of the other two: a reader never looks at bytes beyond them, so a
// load that died mid-write is invisible.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../../src/ged/node.h"

enum class DbKind { indi, fam };

enum class DbState {
    ok,       ///< master read, lengths consistent with the files
    missing,  ///< no master file: nothing was ever loaded
    damaged,  ///< master unreadable, or a file shorter than its committed length
};

// One GEDCOM file loaded into a database.
struct DbSource {
    std::string file;    ///< the file name exactly as given to load.exe
    int32_t persons;     ///< INDI records stored from it
    int32_t families;    ///< FAM records stored from it
};

// What the master file of a database says.
struct DbInfo {
    int number;                     ///< 1 or 2
    uint64_t indiLength;            ///< committed bytes of the indi file
    uint64_t famLength;             ///< committed bytes of the fam file
    int32_t persons;                ///< INDI records committed
    int32_t families;               ///< FAM records committed
    int32_t nextPerson;             ///< id the next stored person gets (I<n>)
    int32_t nextFamily;             ///< id the next stored family gets (F<n>)
    std::vector<DbSource> sources;  ///< loaded files, in load order
};

// Paths of the files of database number (1 or 2), relative to the workspace.
std::string db_path(int number, DbKind kind);
std::string db_master_path(int number);

// Reads the master of database number. On damaged, error names the file and
// what is wrong.
DbState db_read_info(int number, DbInfo* info, std::string* error);

// Calls visit for every committed record of one file of the database, in file
// order, each read with the record library into a pool made for the call. The
// tree is valid only during the call. visit returns false to stop early.
// Returns false with error set when the file cannot be read as committed.
bool db_for_each_record(const DbInfo& info, DbKind kind,
                        const std::function<bool(GedNode* record)>& visit,
                        std::string* error);

// ---- Reading on several threads ----
//
// The record library takes every node from the current pool, and there is
// one current pool per process. To read a file on several threads, each
// reading a range of it, the current pool is db_thread_pool() for as long as
// they run: a pool table whose entries work on an arena of the calling
// thread. The caller makes it current before the threads start and keeps it
// current until they have ended; nothing may change the current pool
// meanwhile.

struct Pool;

// The pool whose alloc entry takes memory from an arena of the calling
// thread, reset empties that arena (its memory is kept for the thread's next
// records) and destroy empties it and makes no pool current. An arena's
// memory goes back when its thread ends.
Pool* db_thread_pool();

// Where the records of one file may be divided among about parts readers:
// starts[0] is 0 and every further start is the level number of a level-0
// line that follows a line break, so that each range [starts[i],
// starts[i + 1]) (the last one to the committed length) holds whole records. Fewer ranges where records are
// long; none for an empty file. False with error set when the file cannot be
// read as committed.
bool db_split_file(const DbInfo& info, DbKind kind, size_t parts, std::vector<uint64_t>* starts,
                   std::string* error);

// Calls visit for every record whose first level number lies in [begin,
// end) of one file, as db_for_each_record reads them, with the nodes from the current pool (reset
// after each record) and a record buffer of the calling thread. Safe on
// several threads at once with db_thread_pool() current.
bool db_read_range(const DbInfo& info, DbKind kind, uint64_t begin, uint64_t end,
                   const std::function<bool(GedNode* record)>& visit, std::string* error);

// ---- The format, and the writing side (load.exe) ----

// The last two lines of every stored record: the GEDCOM file it came from, as
// given to load.exe, and its xref in that file.
inline constexpr const char* DB_TAG_SOURCE = "_TIV_SRC";
inline constexpr const char* DB_TAG_XREF = "_TIV_XREF";

// The budget db_for_each_record reads one stored record with. load.exe never
// stores a record that would not fit in it.
inline constexpr int32_t DB_RECORD_LIMIT = 16 * 1024 * 1024;

// The temporary name a new master is written to before it is renamed over
// the old one. It has an extension, so no del pattern of the front end takes
// it for part of a database.
std::string db_master_temp_path(int number);

// A database with nothing committed: lengths and counts 0, ids from 1.
void db_empty_info(int number, DbInfo* info);

// Cuts the indi and fam files back to their committed lengths, dropping what
// an interrupted load left behind them; a missing file with a committed
// length of 0 is fine. False with error set when a file cannot be cut or is
// shorter than committed.
bool db_cut_uncommitted(const DbInfo& info, std::string* error);

// The commit point: writes info to the temporary master, forces it to disk
// and renames it over the master. The data it describes must already be on
// disk. False with error set (and the old master untouched) on failure.
bool db_commit(const DbInfo& info, std::string* error);

// A file name as the master and the maps of load.exe write it: control
// characters and '%' as %XX, every other byte as it is, so that any name fits
// on one line.
std::string db_escape_name(std::string_view name);
