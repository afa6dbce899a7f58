// The databases of a workspace, shared by load.exe (which writes them) and
// match (which reads them). The format is described in docs/database.md.
//
// Database 1 is data/indi, data/fam, data/misc and data/master; database 2
// is data/2indi, data/2fam, data/2misc and data/2master. The master file
// holds the committed lengths of the other three: a reader never looks at
// bytes beyond them, so a load that died mid-write is invisible.
//
// The indi file holds the persons (INDI), the fam file the families (FAM),
// the misc file every other record of the loaded files: each file's header,
// sources, notes, media, repositories, submitters, shared notes and any
// other level-0 record (custom _XXX ones too), each kind with ids of its own
// letter (DB_OTHER_KINDS). match reads the first two only; merge reads all
// three, the misc file with db_for_each_other.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../../src/ged/node.h"
#include "../../src/platform/platform.h"

// The files of a database: persons, families, and the other records.
enum class DbKind { indi, fam, misc };

// ---- The kinds of the other records ----
//
// Every level-0 record of a loaded file that is neither INDI nor FAM goes to
// the misc file, its kind decided by its tag: one of the tags below, or, for
// any other tag (_XXX records, SUBN, a tag of a later GEDCOM), the last kind,
// "other". Each kind numbers its records from 1 with ids of its letter:
// @S3@ is the third source, @X2@ the second record of another tag.
struct DbOtherKind {
    const char* tag;   ///< the level-0 tag; null for the last kind (any other tag)
    char letter;       ///< of its ids
    const char* name;  ///< for messages and the log
};

inline constexpr int DB_OTHER_KINDS = 8;
inline constexpr DbOtherKind DB_OTHER[DB_OTHER_KINDS] = {
    {"HEAD", 'H', "headers"},      {"SOUR", 'S', "sources"},       {"NOTE", 'N', "notes"},
    {"OBJE", 'O', "media"},        {"REPO", 'R', "repositories"},  {"SUBM", 'U', "submitters"},
    {"SNOTE", 'T', "shared notes"}, {nullptr, 'X', "other records"},
};

// The kind (index into DB_OTHER) of a level-0 tag that is neither INDI nor
// FAM: the kind of that tag, else the last ("other").
int db_other_kind(std::string_view tag);

// The kind whose ids have letter; -1 for none.
int db_other_kind_of_letter(char letter);

enum class DbState {
    ok,       ///< master read, lengths consistent with the files
    missing,  ///< no master file: nothing was ever loaded
    damaged,  ///< master unreadable or of another format version, or a file shorter than its committed length
};

// One GEDCOM file loaded into a database: one load, committed once. Its
// records are the bytes it appended to each file, right after those of the
// load before it; a checksum of each range lets a reader see that the bytes
// are still the ones committed.
struct DbSource {
    std::string file;       ///< the file name exactly as given to load.exe
    int32_t persons = 0;    ///< INDI records stored from it
    int32_t families = 0;   ///< FAM records stored from it
    uint64_t indiBytes = 0; ///< bytes it appended to the indi file
    uint64_t famBytes = 0;  ///< bytes it appended to the fam file
    uint64_t indiSum = 0;   ///< DbChecksum of those bytes
    uint64_t famSum = 0;
    int32_t others = 0;     ///< other records (misc file) stored from it, of every kind
    uint64_t miscBytes = 0; ///< bytes it appended to the misc file
    uint64_t miscSum = 0;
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
    uint64_t miscLength = 0;        ///< committed bytes of the misc file
    std::array<int32_t, DB_OTHER_KINDS> others{};     ///< other records committed, by kind
    std::array<int32_t, DB_OTHER_KINDS> nextOther{};  ///< id the next record of each kind gets
};

// The committed bytes of one file of the database.
uint64_t db_committed_length(const DbInfo& info, DbKind kind);

// Paths of the files of database number (1 or 2), relative to the workspace.
std::string db_path(int number, DbKind kind);
std::string db_master_path(int number);

// Reads the master of database number. On damaged, error names the file and
// what is wrong. A master of the earlier format (version 1, which had no
// checksums) is damaged too, the message saying to load the database again.
DbState db_read_info(int number, DbInfo* info, std::string* error);

// Reads every committed byte of the three files and checks each load's range
// against its checksum in the master. False with error naming the file and
// the load whose bytes differ. A reader calls it before it trusts a record.
bool db_verify(const DbInfo& info, std::string* error);

// The checksum of the master's ranges: XXH3, 64 bits (xxHash's), of the
// bytes in order, fed in pieces of any size. (XXH3 rather than zlib's
// CRC-32, which was a tenth of each run of load.exe: perf, 100 000 persons.)
class DbChecksum {
public:
    DbChecksum();
    ~DbChecksum();
    DbChecksum(const DbChecksum&) = delete;
    DbChecksum& operator=(const DbChecksum&) = delete;
    void add(const char* data, std::size_t size);
    uint64_t value() const;

private:
    void* state_;  ///< xxHash's state, owned
};

// The checksum of data in one piece.
uint64_t db_checksum(const char* data, std::size_t size);

// Calls visit for every committed record of one file of the database, in file
// order, each read with the record library into a pool made for the call. The
// tree is valid only during the call. visit returns false to stop early.
// Returns false with error set when the file cannot be read as committed, or
// when a record is not of the file's kind with an id of the database
// (db_check_record).
bool db_for_each_record(const DbInfo& info, DbKind kind,
                        const std::function<bool(GedNode* record)>& visit,
                        std::string* error);

// The other records, as db_for_each_record(info, DbKind::misc, ...) reads
// them, each with its kind (index into DB_OTHER) and its id: how merge reads
// the sources, notes, media and the rest, in the order they were loaded.
// The tree is as stored: the first line "@<letter><id>@ <tag> [value]", the
// lines of the source record below it with their pointers rewritten, and
// the two lines of our own at the end. In every file, a pointer value is a
// database id ("@I3@", "@F2@", "@S7@": its letter tells the kind, the kind
// names the file), or DB_VOID for a pointer to nothing; an id of an other
// record is read with db_parse_other_id. A record's first line is checked
// as db_check_record does (its kind and id), and db_check_other_ids checks
// the ids of all of them against the master.
bool db_for_each_other(const DbInfo& info,
                       const std::function<bool(int kind, int32_t id, GedNode* record)>& visit,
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
//
// A stored record: its first line "0 @I<n>@ INDI" (persons, in the indi
// file), "0 @F<n>@ FAM" (families, in the fam file) or "0 @<letter><n>@ <tag>"
// with the value the line had (other records, in the misc file), then the
// lines of the source record, then the two lines of our own (DB_TAG_SOURCE,
// DB_TAG_XREF).
// db_append_record_head, db_append_id and db_append_record_tail write them;
// db_parse_id and db_check_record read them.

// The last two lines of every stored record: the GEDCOM file it came from, as
// given to load.exe, and its xref in that file.
inline constexpr const char* DB_TAG_SOURCE = "_TIV_SRC";
inline constexpr const char* DB_TAG_XREF = "_TIV_XREF";

// The version of the format the master's VERS line gives: 2 since each load
// is committed once with a checksum of its bytes, 3 since every record is
// kept (the misc file), 4 since the checksums are XXH3. A master of an
// earlier version is refused with a message that says to load the database
// again.
inline constexpr uint64_t DB_VERSION = 4;

// The value of a pointer to nothing (GEDCOM 7): stored as it is, never taken
// for a record of the file.
inline constexpr const char* DB_VOID = "@VOID@";

// The budget db_for_each_record reads one stored record with. load.exe never
// stores a record that would not fit in it.
inline constexpr int32_t DB_RECORD_LIMIT = 16 * 1024 * 1024;

// The letter of the ids of a kind: 'I' for persons, 'F' for families (the
// misc file's records have the letters of DB_OTHER).
inline constexpr char db_letter(DbKind kind) { return kind == DbKind::indi ? 'I' : 'F'; }

// Appends "@I<id>@" or "@F<id>@".
void db_append_id(std::string* out, DbKind kind, int32_t id);

// Appends the id of an other record: "@<letter of kind><id>@".
void db_append_other_id(std::string* out, int kind, int32_t id);

// Appends the first line of a stored record: "0 @I<id>@ <tag>" and a line
// end (tag as the source record had it; none when empty).
void db_append_record_head(std::string* out, DbKind kind, int32_t id, std::string_view tag);

// The same for an other record: "0 @<letter><id>@ <tag and value>".
void db_append_other_head(std::string* out, int kind, int32_t id, std::string_view tag);

// Appends the two last lines of a stored record: the GEDCOM file (a line
// break in its name going on in a "2 CONT" line) and the record's xref there
// ("1 _TIV_XREF" alone for a record that had none).
void db_append_record_tail(std::string* out, std::string_view file, std::string_view xref);

// The n of "@I<n>@" (kind indi) or "@F<n>@" (kind fam); -1 when text is no
// such id.
int32_t db_parse_id(std::string_view text, DbKind kind);

// The n of "@<letter><n>@" for the letter of an other kind, with *kind set;
// -1 when text is no such id.
int32_t db_parse_other_id(std::string_view text, int* kind);

// Checks that record, read from the file of kind, is a stored record of
// that kind ("0 @I<n>@ INDI" in the indi file, "0 @F<n>@ FAM" in the fam
// file, in the misc file an id of an other kind with a tag of that kind)
// with an id below the master's next id, and sets *id (and, in the misc
// file, *other to its kind). False with *what saying what is wrong.
bool db_check_record(const DbInfo& info, DbKind kind, GedNode* record, int32_t* id,
                     std::string* what, int* other = nullptr);

// Checks the ids of every committed record of one file, in any order: as
// many as the master commits, each once. False with error naming the file.
bool db_check_ids(const DbInfo& info, DbKind kind, std::vector<int32_t> ids, std::string* error);

// The same for the misc file: ids[k] the ids of kind k read, each kind as
// many as the master commits, each once.
bool db_check_other_ids(const DbInfo& info,
                        std::array<std::vector<int32_t>, DB_OTHER_KINDS> ids, std::string* error);

// The temporary name a new master is written to before it is renamed over
// the old one. It has an extension, so no del pattern of the front end takes
// it for part of a database.
std::string db_master_temp_path(int number);

// A database with nothing committed: lengths and counts 0, ids from 1.
void db_empty_info(int number, DbInfo* info);

// Cuts the three files back to their committed lengths, dropping what
// an interrupted load left behind them; a missing file with a committed
// length of 0 is fine. False with error set when a file cannot be cut or is
// shorter than committed.
bool db_cut_uncommitted(const DbInfo& info, std::string* error);

// Cuts the files of database number back to the lengths given, as
// db_cut_uncommitted does.
bool db_cut_files(int number, uint64_t indiLength, uint64_t famLength, uint64_t miscLength,
                  std::string* error);

// The commit point: writes info to the temporary master, forces it to disk
// and renames it over the master (platform_write_file). The data it
// describes must already be on disk. False with error set (and the old
// master untouched) on failure.
bool db_commit(const DbInfo& info, std::string* error);

// ---- The lock ----
//
// One writer at a time (src/platform: the workspace lock). load.exe and the
// front end hold it exclusively for all the steps of a change; match holds
// it shared while it reads, so it never reads a load in progress and no load
// starts under it.

struct DbLock {
    PlatformLock lock;
    DbLock() = default;
    DbLock(const DbLock&) = delete;
    DbLock& operator=(const DbLock&) = delete;
    ~DbLock() { platform_unlock(&lock); }
};

// Takes the lock without waiting; holder names the program for whoever
// finds it taken. False with error set: "data/tivmor.lck: the databases are
// in use by <holder>; try again when it has ended" when another has it.
// *busy (when given) tells the two failures apart: another holds the lock,
// or the lock file cannot be made or opened.
bool db_lock(bool exclusive, const char* holder, DbLock* lock, std::string* error,
             bool* busy = nullptr);

// A file name as the master and the maps of load.exe write it: control
// characters and '%' as %XX, every other byte as it is, so that any name fits
// on one line.
std::string db_escape_name(std::string_view name);
