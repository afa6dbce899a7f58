// Arena pools and the current pool.
//
// Every byte the record library hands out (nodes, copied texts, record
// buffers) comes from the current pool: an arena that bumps a pointer through
// a chain of blocks and gives memory back only a block or a pool at a time.
// A pool carries its own table of three entries; callers reach them through
// the pool that current_pool() returns, and every entry works on currentPool.
#pragma once

#include <cstdint>

// One block of a pool; its data area follows the record in the same piece of
// memory.
struct PoolBlock {
    char* dataStart;       ///< first byte of the data area, right behind this record
    char* nextFree;        ///< next byte to hand out
    char* dataEnd;         ///< one past the last byte of the data area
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

Pool* pool_create(uint16_t blockSize, uint16_t nodeSize);
Pool* current_pool();
Pool* set_current_pool(Pool* pool);

void* pool_alloc(uint32_t size);
int16_t pool_reset();
void pool_destroy();
void pool_check();
