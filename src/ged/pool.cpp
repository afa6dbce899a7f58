// Arena pools: one malloc per pool (record, first block, its data area), a
// pointer bump per request, memory back a block or a pool at a time.
#include "pool.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "node.h"

Pool* currentPool = nullptr;

// The data areas start right behind the records; keeping both record sizes
// multiples of the grain keeps every piece aligned for a GedNode.
static_assert(sizeof(Pool) % POOL_GRAIN == 0);
static_assert(sizeof(PoolBlock) % POOL_GRAIN == 0);
static_assert(alignof(GedNode) <= POOL_GRAIN);

static constexpr uint16_t DEFAULT_BLOCK_SIZE = 1000;

// Block records
//
// A block record sits at the start of its piece of memory; its data area of
// `size` bytes follows it directly.

static PoolBlock* init_block(void* memory, std::size_t size) {
    PoolBlock* block = new (memory) PoolBlock;
    block->dataStart = reinterpret_cast<char*>(block + 1);
    block->nextFree = block->dataStart;
    block->dataEnd = block->dataStart + size;
    block->nextBlock = nullptr;
    return block;
}

static std::size_t block_room(const PoolBlock* block) {
    return static_cast<std::size_t>(block->dataEnd - block->nextFree);
}

// Creation and the current pool

static uint16_t round_even(uint16_t size) {
    return static_cast<uint16_t>(size + (size & 1u));
}

Pool* pool_create(uint16_t blockSize, uint16_t nodeSize) {
    if (blockSize == UINT16_MAX || nodeSize == UINT16_MAX) return nullptr;
    blockSize = round_even(blockSize);
    nodeSize = round_even(nodeSize);
    void* memory = std::malloc(sizeof(Pool) + sizeof(PoolBlock) + blockSize);
    if (memory == nullptr) return nullptr;
    Pool* pool = new (memory) Pool;
    pool->alloc = pool_alloc;
    pool->reset = pool_reset;
    pool->destroy = pool_destroy;
    pool->blockSize = blockSize;
    pool->nodeSize = nodeSize;
    pool->firstBlock = init_block(pool + 1, blockSize);
    return pool;
}

Pool* current_pool() {
    if (currentPool == nullptr) {
        Pool* pool = pool_create(DEFAULT_BLOCK_SIZE, sizeof(GedNode));
        if (pool != nullptr) set_current_pool(pool);
    }
    return currentPool;
}

Pool* set_current_pool(Pool* pool) {
    currentPool = pool;
    return pool;
}

// Integrity check
//
// Addresses are compared as integers: a corrupted pointer may lie outside
// its block, where comparing pointers would have no defined order.

[[noreturn]] static void memory_violation() {
    std::fputs("Memory Violation!  Exiting\n", stderr);
    std::exit(POOL_VIOLATION_STATUS);
}

static bool block_intact(const PoolBlock* block) {
    auto start = reinterpret_cast<std::uintptr_t>(block->dataStart);
    auto next = reinterpret_cast<std::uintptr_t>(block->nextFree);
    auto end = reinterpret_cast<std::uintptr_t>(block->dataEnd);
    auto behind = reinterpret_cast<std::uintptr_t>(block) + sizeof(PoolBlock);
    return end > start && next >= start && next <= end && start == behind;
}

void pool_check() {
    if (currentPool == nullptr) return;
    for (const PoolBlock* block = currentPool->firstBlock; block != nullptr; block = block->nextBlock) {
        if (!block_intact(block)) memory_violation();
    }
}

// The three entries

// A new block of `size` data bytes linked behind `last`; null (chain
// unchanged) without memory.
static PoolBlock* append_block(PoolBlock* last, std::size_t size) {
    void* memory = std::malloc(sizeof(PoolBlock) + size);
    if (memory == nullptr) return nullptr;
    PoolBlock* block = init_block(memory, size);
    last->nextBlock = block;
    return block;
}

// First block with room for `size`, else the last block of the chain.
static PoolBlock* first_fit(PoolBlock* block, std::size_t size) {
    while (block_room(block) < size && block->nextBlock != nullptr) block = block->nextBlock;
    return block;
}

static PoolBlock* last_block(PoolBlock* block) {
    while (block->nextBlock != nullptr) block = block->nextBlock;
    return block;
}

// The block of the current pool that serves `size` bytes, appending one of
// `rounded` bytes or of blockSize, whichever is larger, when none has room;
// null without memory. A block fits when it holds the bytes asked for, even
// if rounding would take more than it has left.
static PoolBlock* block_for(std::size_t size, std::size_t rounded) {
    // A big piece gets a block of its own, so it never strands the room left
    // in the ordinary blocks.
    if (size >= POOL_LARGE_REQUEST) return append_block(last_block(currentPool->firstBlock), rounded);
    PoolBlock* block = first_fit(currentPool->firstBlock, size);
    if (block_room(block) >= size) return block;
    return append_block(block, rounded > currentPool->blockSize ? rounded : currentPool->blockSize);
}

void* pool_alloc(uint32_t size) {
    if (currentPool == nullptr) return nullptr;
    pool_check();
    if (size > POOL_MAX_REQUEST) return nullptr;
    std::size_t rounded = (std::size_t{size} + POOL_GRAIN - 1) / POOL_GRAIN * POOL_GRAIN;
    PoolBlock* block = block_for(size, rounded);
    if (block == nullptr) return nullptr;
    char* piece = block->nextFree;
    // A piece cut short by the end of its block fills the block, so no later
    // piece starts at an offset off the grain.
    block->nextFree += rounded < block_room(block) ? rounded : block_room(block);
    return piece;
}

int16_t pool_reset() {
    if (currentPool == nullptr) return 0;
    pool_check();
    PoolBlock* first = currentPool->firstBlock;
    first->nextFree = first->dataStart;
    PoolBlock* block = first->nextBlock;
    while (block != nullptr) {
        PoolBlock* next = block->nextBlock;
        std::memset(block, 0, static_cast<std::size_t>(block->dataEnd - reinterpret_cast<char*>(block)));
        std::free(block);
        block = next;
    }
    first->nextBlock = nullptr;
    return 1;
}

void pool_destroy() {
    if (currentPool == nullptr) return;
    pool_reset();
    Pool* pool = currentPool;
    std::memset(pool, 0, static_cast<std::size_t>(pool->firstBlock->dataEnd - reinterpret_cast<char*>(pool)));
    std::free(pool);
    currentPool = nullptr;
}
