// Arena pools and the current pool.
//
// Every byte the record library hands out (nodes, copied texts, record
// buffers) comes from the current pool: an arena that bumps a pointer through
// a chain of blocks and gives memory back only a block or a pool at a time.
// A pool carries its own table of three entries; callers reach them through
// the pool that current_pool() returns, and every entry works on currentPool,
// whichever pool's table was used.
//
// What a caller may rely on:
// - One piece of memory per pool: the Pool record, its first PoolBlock and
//   that block's data area, in this order. Every further block is one piece:
//   its PoolBlock record followed by its data area.
// - Pieces handed out carry no header and are never given back one by one.
//   Sizes are rounded up to a multiple of POOL_GRAIN (8: even, and enough for
//   a GedNode or any pointer-sized field), so every piece lies at a multiple
//   of 8 from the start of its data area and is aligned for such fields. A
//   request that fits in the bytes a block has left but whose rounded size
//   does not is still served there and fills the block; so any request of
//   at most blockSize bytes fits an empty first block.
// - First fit: a request goes to the oldest block with room for it; when none
//   has room a new block of blockSize bytes (or of the request's own size, if
//   larger) is appended. Requests of POOL_LARGE_REQUEST bytes or more always
//   get a block of their own, exactly their (rounded) size.
// - Requests above POOL_MAX_REQUEST bytes, and any request when no memory is
//   to be had, give null and leave the pool as it was.
// - Every alloc and reset first checks the bookkeeping of all blocks of the
//   current pool; a broken block ends the process with
//   "Memory Violation!  Exiting\n" on standard error and POOL_VIOLATION_STATUS.
#pragma once

#include <cstdint>

// One block of a pool; its data area follows the record in the same piece of
// memory.
struct PoolBlock {
    char* dataStart;       ///< first byte of the data area, right behind this record
    char* nextFree;        ///< next byte to hand out; dataStart <= nextFree <= dataEnd
    char* dataEnd;         ///< one past the last byte of the data area; above dataStart
    PoolBlock* nextBlock;  ///< following block of the same pool, oldest first; null for the last
};

// One pool; its first block follows the record in the same piece of memory.
struct Pool {
    void* (*alloc)(uint32_t size);  ///< pool_alloc: take memory from the current pool
    int16_t (*reset)();             ///< pool_reset: empty the current pool down to its first block
    void (*destroy)();              ///< pool_destroy: empty the current pool and give it back
    uint16_t blockSize;             ///< data-area size of a new block; always even
    uint16_t nodeSize;              ///< bytes node creation asks for per GedNode; always even
    PoolBlock* firstBlock;          ///< the block record right behind this one; never changes
};

// The process-wide current pool; null (none) at start.
extern Pool* currentPool;

// Exit status of the stop on broken pool bookkeeping ("Memory Violation!  Exiting\n").
inline constexpr int POOL_VIOLATION_STATUS = 51;

// Every size handed out is a multiple of this.
inline constexpr uint32_t POOL_GRAIN = 8;
// Requests of this many bytes or more get a block of their own.
inline constexpr uint32_t POOL_LARGE_REQUEST = 32768;
// The largest request served (the largest buffer a record reader can fill).
inline constexpr uint32_t POOL_MAX_REQUEST = 0x7fffffff;

// Creation and the current pool

// A new pool with blockSize and nodeSize raised to even; not made current.
// Null when no memory is to be had, or when either size is 65535 (its even
// successor does not fit in 16 bits). A block size of 0 makes a pool whose
// empty first block stops the program at its first alloc or reset.
Pool* pool_create(uint16_t blockSize, uint16_t nodeSize);

// The current pool. With none, creates a default pool (1000-byte blocks, one
// GedNode per node) and makes it current; null, with still none current, when
// that fails.
Pool* current_pool();

// Makes pool current (null: none) and returns it. The pool that was current
// before is left untouched.
Pool* set_current_pool(Pool* pool);

// The three entries (reach them through current_pool()->alloc etc.)

// size bytes (rounded up to POOL_GRAIN) from the current pool, not cleared;
// null with no current pool, for sizes above POOL_MAX_REQUEST, or without
// memory. A request of 0 gives the first block's nextFree and moves nothing.
void* pool_alloc(uint32_t size);

// Empties the current pool down to its first block: that block is handed out
// again from its start (its bytes keep their contents); every later block is
// zero-filled and freed. 1, or 0 (nothing changed) with no current pool.
int16_t pool_reset();

// Resets the current pool, zero-fills and frees its own piece of memory, and
// sets currentPool to null, so a later current_pool() makes a fresh default
// pool. Does nothing with no current pool.
void pool_destroy();

// Returns only when every block of the current pool keeps the invariants of
// PoolBlock and its dataStart lies right behind its record; otherwise writes
// "Memory Violation!  Exiting\n" to standard error and ends the process with
// POOL_VIOLATION_STATUS. Nothing to check with no current pool.
void pool_check();
