// Reading the committed records of a database with the record library: one
// file at a time, or in ranges of whole records on several threads at once,
// never a byte beyond the committed length.


#include "db.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "../../src/ged/pool.h"
#include "../../src/ged/reader.h"
#include "../../src/ged/text.h"
#include "../../src/platform/platform.h"

// ---- Reading committed records ----

namespace {

// The pools of one read: a buffer pool holding the record buffer, and a node
// pool for the trees, emptied after every record.
constexpr uint16_t NODE_BLOCK_SIZE = 32000;

bool open_pools(uint32_t bufferSize, Pool** bufferPool, Pool** nodePool, char** buffer)
{
    Pool* saved = currentPool;
    *bufferPool = pool_create(64, sizeof(GedNode));
    *nodePool = pool_create(NODE_BLOCK_SIZE, sizeof(GedNode));
    *buffer = nullptr;
    if (*bufferPool != nullptr) {
        set_current_pool(*bufferPool);
        *buffer = static_cast<char*>(current_pool()->alloc(bufferSize));
    }
    set_current_pool(saved);
    return *nodePool != nullptr && *buffer != nullptr;
}

void close_pools(Pool** bufferPool, Pool** nodePool)
{
    Pool* saved = currentPool;
    bool savedGone = saved != nullptr && (saved == *bufferPool || saved == *nodePool);
    for (Pool** p : {nodePool, bufferPool})
        if (*p != nullptr) {
            set_current_pool(*p);
            (*p)->destroy();
            *p = nullptr;
        }
    set_current_pool(savedGone ? nullptr : saved);
}

// One file of a database open for reading its committed records.
struct Cursor {
    const DbInfo* info = nullptr;
    DbKind kind = DbKind::indi;
    FILE* stream = nullptr;
    std::string path;        ///< as db_path gives it, for messages
    uint64_t committed = 0;  ///< reading stops at a record that begins here or later
    bool done = false;       ///< nothing to read
    bool* lent = nullptr;    ///< set while the stream holds its thread's range buffer
    Cursor() = default;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor()
    {
        if (stream != nullptr)
            std::fclose(stream);
        if (lent != nullptr)
            *lent = false;
    }
};

// Opens one file of the database. False with error set when the file cannot
// be read as committed.
bool open_cursor(const DbInfo& info, DbKind kind, Cursor* cursor, std::string* error)
{
    cursor->info = &info;
    cursor->kind = kind;
    cursor->path = db_path(info.number, kind);
    cursor->committed = db_committed_length(info, kind);
    cursor->done = cursor->committed == 0;
    if (cursor->done)
        return true;
    cursor->stream = platform_open_prefix(cursor->path.c_str(), cursor->committed);
    if (cursor->stream == nullptr) {
        *error = cursor->path + ": cannot be read as committed: " + std::strerror(errno);
        cursor->done = true;
        return false;
    }
    return true;
}

enum class ReadOne { record, end, failed };

// The next committed record of cursor into buffer (budget bytes), its nodes
// from the current pool.
ReadOne read_one(Cursor* cursor, char* buffer, int32_t budget, GedNode** record,
                 std::string* error)
{
    long at = std::ftell(cursor->stream);
    if (at < 0 || static_cast<uint64_t>(at) >= cursor->committed)
        return ReadOne::end;
    int16_t status = GED_READ_SHORT;
    *record = ged_read_record(cursor->stream, buffer, budget, &status);
    if (status == GED_READ_BUDGET || *record == nullptr) {
        *error = cursor->path + ": the record at byte " + std::to_string(at) +
                 (status == GED_READ_BUDGET ? " is longer than the record limit"
                                            : " cannot be read");
        return ReadOne::failed;
    }
    if (((*record)->text == nullptr || (*record)->text[0] == '\0') && (*record)->child == nullptr)
        return ReadOne::end;  // only blank text was left
    int32_t id = 0;
    std::string what;
    if (!db_check_record(*cursor->info, cursor->kind, *record, &id, &what)) {
        *error = cursor->path + ": damaged: the record at byte " + std::to_string(at) + ": " + what;
        return ReadOne::failed;
    }
    return ReadOne::record;
}

}  // namespace

bool db_for_each_record(const DbInfo& info, DbKind kind,
                        const std::function<bool(GedNode* record)>& visit,
                        std::string* error)
{
    Cursor cursor;
    if (!open_cursor(info, kind, &cursor, error))
        return false;
    if (cursor.done)
        return true;
    Pool *bufferPool = nullptr, *nodePool = nullptr;
    char* buffer = nullptr;
    Pool* saved = currentPool;
    bool ok = open_pools(DB_RECORD_LIMIT, &bufferPool, &nodePool, &buffer);
    if (!ok)
        *error = cursor.path + ": no memory for the record buffer";
    set_current_pool(nodePool);
    for (GedNode* record = nullptr; ok; current_pool()->reset()) {
        ReadOne got = read_one(&cursor, buffer, DB_RECORD_LIMIT, &record, error);
        ok = got != ReadOne::failed;
        if (got != ReadOne::record || !visit(record))
            break;
    }
    set_current_pool(saved);
    close_pools(&bufferPool, &nodePool);
    return ok;
}

bool db_for_each_other(const DbInfo& info,
                       const std::function<bool(int kind, int32_t id, GedNode* record)>& visit,
                       std::string* error)
{
    return db_for_each_record(
        info, DbKind::misc,
        [&](GedNode* record) {
            // read_one has checked the record: its first word is a valid id
            std::string_view line(record->text);
            int kind = -1;
            int32_t id = db_parse_other_id(line.substr(0, line.find(' ')), &kind);
            return visit(kind, id, record);
        },
        error);
}

// ---- Reading on several threads ----

namespace {

// A bump arena of one thread: blocks kept from record to record, handed out
// again from the first after a reset.
struct ThreadArena {
    struct Block {
        std::unique_ptr<char[]> memory;
        size_t size;
    };
    std::vector<Block> blocks;
    size_t current = 0;  ///< block being handed out
    size_t used = 0;     ///< bytes of it handed out

    void* take(size_t size)
    {
        while (current < blocks.size() && blocks[current].size - used < size) {
            ++current;
            used = 0;
        }
        if (current == blocks.size()) {
            size_t bytes = std::max(THREAD_BLOCK_SIZE, size);
            blocks.push_back({std::unique_ptr<char[]>(new (std::nothrow) char[bytes]), bytes});
            if (!blocks.back().memory) {
                blocks.pop_back();
                return nullptr;
            }
        }
        void* piece = blocks[current].memory.get() + used;
        used += size;
        return piece;
    }
    void reset()
    {
        current = 0;
        used = 0;
    }
    static constexpr size_t THREAD_BLOCK_SIZE = 256 * 1024;
};

thread_local ThreadArena threadArena;

void* thread_alloc(uint32_t size)
{
    if (size > POOL_MAX_REQUEST)
        return nullptr;
    size_t rounded = (static_cast<size_t>(size) + POOL_GRAIN - 1) / POOL_GRAIN * POOL_GRAIN;
    return threadArena.take(rounded);
}

int16_t thread_reset()
{
    threadArena.reset();
    return 1;
}

void thread_destroy()
{
    threadArena.reset();
    currentPool = nullptr;
}

// The record buffer of each reading thread: its pages are touched only as
// far as records fill it.
thread_local std::unique_ptr<char[]> threadBuffer;

// The stream buffer of each thread's range reads, kept from range to range.
// The bounded stream's own is 8 KiB: reading the person files of 100 000
// persons per side took some 17 000 reads of the files that way.
constexpr size_t RANGE_BUFFER = 64 * 1024;
thread_local std::unique_ptr<char[]> rangeBuffer;
thread_local bool rangeBufferLent = false;

// Gives the cursor's stream, before anything is read from it, the thread's
// range buffer for a range of span bytes: sized to the range when that is
// smaller, and left alone when the range fits the stream's own buffer or
// the thread's buffer is with a stream still open.
void lend_range_buffer(Cursor* cursor, uint64_t span)
{
    if (rangeBufferLent || span <= 8 * 1024)
        return;
    if (!rangeBuffer)
        rangeBuffer.reset(new (std::nothrow) char[RANGE_BUFFER]);
    size_t size = static_cast<size_t>(std::min<uint64_t>(RANGE_BUFFER, span));
    if (rangeBuffer && std::setvbuf(cursor->stream, rangeBuffer.get(), _IOFBF, size) == 0) {
        rangeBufferLent = true;
        cursor->lent = &rangeBufferLent;
    }
}

// The level digit of the first "\n0 " at or after from, before limit; limit
// when there is none.
uint64_t next_record_break(FILE* stream, uint64_t from, uint64_t limit)
{
    char window[64 * 1024];
    uint64_t at = from;
    while (at < limit && std::fseek(stream, static_cast<long>(at), SEEK_SET) == 0) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof window, limit - at));
        size_t got = std::fread(window, 1, want, stream);
        if (got < 3)
            break;
        for (size_t i = 0; i + 2 < got; ++i)
            if (window[i] == '\n' && window[i + 1] == '0' && window[i + 2] == ' ')
                return at + i + 1;
        at += got - 2;  // a break may straddle two windows
    }
    return limit;
}

}  // namespace

Pool* db_thread_pool()
{
    static Pool table{thread_alloc, thread_reset, thread_destroy, 0, sizeof(GedNode), nullptr};
    return &table;
}

bool db_split_file(const DbInfo& info, DbKind kind, size_t parts, std::vector<uint64_t>* starts,
                   std::string* error)
{
    starts->clear();
    Cursor cursor;
    if (!open_cursor(info, kind, &cursor, error))
        return false;
    if (cursor.done)
        return true;
    starts->push_back(0);
    for (size_t i = 1; i < parts; ++i) {
        uint64_t target = cursor.committed / parts * i;
        if (target <= starts->back())
            continue;
        uint64_t start = next_record_break(cursor.stream, target, cursor.committed);
        if (start >= cursor.committed)
            break;
        starts->push_back(start);
    }
    return true;
}

bool db_read_range(const DbInfo& info, DbKind kind, uint64_t begin, uint64_t end,
                   const std::function<bool(GedNode* record)>& visit, std::string* error)
{
    Cursor cursor;
    if (!open_cursor(info, kind, &cursor, error))
        return false;
    if (cursor.done)
        return true;
    cursor.committed = std::min(cursor.committed, end);
    if (begin < cursor.committed)
        lend_range_buffer(&cursor, cursor.committed - begin);
    if (!threadBuffer)
        threadBuffer.reset(new (std::nothrow) char[DB_RECORD_LIMIT]);
    if (!threadBuffer) {
        *error = cursor.path + ": no memory for the record buffer";
        return false;
    }
    if (std::fseek(cursor.stream, static_cast<long>(begin), SEEK_SET) != 0) {
        *error = cursor.path + ": cannot be read as committed: " + std::strerror(errno);
        return false;
    }
    for (GedNode* record = nullptr;; current_pool()->reset()) {
        // The reader passes over what comes before a level number (the
        // break of the last line read, blank lines); passed over here, the
        // position tells where the next record begins.
        int c;
        while ((c = std::getc(cursor.stream)) != EOF && (c < '0' || c > '9')) {
        }
        if (c == EOF)
            return true;
        std::ungetc(c, cursor.stream);
        ReadOne got = read_one(&cursor, threadBuffer.get(), DB_RECORD_LIMIT, &record, error);
        if (got == ReadOne::failed)
            return false;
        if (got != ReadOne::record || !visit(record))
            return true;
    }
}
