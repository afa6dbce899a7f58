// The databases of a workspace, shared by load.exe (which writes them) and
// match (which reads them). The format is described in docs/database.md.
//
// Database 1 is data/indi, data/fam and data/master; database 2 is
// data/2indi, data/2fam and data/2master. The master file holds the committed
// lengths of the other two: a reader never looks at bytes beyond them, so a
// load that died mid-write is invisible.
#pragma once

#include <cstdint>
#include <cstdio>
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

// ---- Reading in batches ----
//
// A batch holds many records at once, in pools of its own, so that other
// threads may walk the trees of one batch while this thread reads the next
// (walking a tree touches no pool). The record library has one current pool
// per process, so only one thread at a time may read: call db_read_batch and
// db_for_each_record from one thread only.

// One file of a database open for reading its committed records.
struct DbCursor {
    FILE* stream = nullptr;
    std::string path;        ///< as db_path gives it, for messages
    uint64_t committed = 0;  ///< bytes of the file that belong to the database
    bool done = false;       ///< every record has been read (or reading failed)
    DbCursor() = default;
    DbCursor(const DbCursor&) = delete;
    DbCursor& operator=(const DbCursor&) = delete;
    ~DbCursor();
};

// Opens one file of the database. False with error set (and done) when the
// file cannot be read as committed.
bool db_cursor_open(const DbInfo& info, DbKind kind, DbCursor* cursor, std::string* error);

struct Pool;

struct DbBatch {
    std::vector<GedNode*> records;  ///< the records of the last read, in file order
    size_t bytes = 0;               ///< a read stops once this much text is held
    Pool* nodePool = nullptr;       ///< the trees' nodes
    Pool* bufferPool = nullptr;     ///< holds buffer
    char* buffer = nullptr;         ///< the texts: bytes plus room for one record of DB_RECORD_LIMIT
    DbBatch() = default;
    DbBatch(const DbBatch&) = delete;
    DbBatch& operator=(const DbBatch&) = delete;
    ~DbBatch();  ///< gives the pools back
};

// Makes the pools of a batch that stops at about bytes of text (the buffer's
// pages are touched only as records fill them). False without memory.
bool db_batch_open(DbBatch* batch, size_t bytes);

// Empties the batch (the trees of its last read are gone) and reads the next
// records into it until it holds batch->bytes of text or the file ends
// (cursor->done). Each record is read with the budget DB_RECORD_LIMIT, as
// db_for_each_record reads it. The caller's current pool is current again
// afterwards. False with error set when a record cannot be read; the records
// before it are in the batch.
bool db_read_batch(DbCursor* cursor, DbBatch* batch, std::string* error);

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
