// Pools: layout, rounding, first fit, large requests, reset, destroy, the
// current pool, and the stop on broken bookkeeping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "tree_helpers.h"

namespace {

// Each test starts with no current pool, and TearDown frees just the one that is current when the
// test ends. A test that makes a pool without making it current must therefore hand it to
// set_current_pool before it returns, or the pool leaks.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { set_current_pool(nullptr); }
    void TearDown() override {
        if (currentPool != nullptr) pool_destroy();
    }
};

// Walks the chain from firstBlock, so the block laid out together with the pool counts too: a
// fresh pool gives 1.
int block_count(const Pool* pool) {
    int count = 0;
    for (const PoolBlock* block = pool->firstBlock; block; block = block->nextBlock) ++count;
    return count;
}

// The capacity of the block, used or not; how far nextFree has moved plays no part.
std::ptrdiff_t area_size(const PoolBlock* block) { return block->dataEnd - block->dataStart; }

TEST_F(PoolTest, CreationLaysOutPoolBlockAndDataAreaInOnePiece) {
    // Both sizes are odd on purpose, to show the raise to the next even number: 449 becomes 450
    // and 17 becomes 18.
    Pool* pool = pool_create(449, 17);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->blockSize, 450);
    EXPECT_EQ(pool->nodeSize, 18);
    EXPECT_EQ(pool->alloc, &pool_alloc);
    EXPECT_EQ(pool->reset, &pool_reset);
    EXPECT_EQ(pool->destroy, &pool_destroy);
    PoolBlock* first = pool->firstBlock;
    // The three parts lie back to back: the Pool, then its first PoolBlock, then the data area.
    // The address checks leave no room for a gap between them.
    EXPECT_EQ(reinterpret_cast<char*>(first), reinterpret_cast<char*>(pool) + sizeof(Pool));
    EXPECT_EQ(first->dataStart, reinterpret_cast<char*>(first) + sizeof(PoolBlock));
    EXPECT_EQ(first->nextFree, first->dataStart);
    EXPECT_EQ(area_size(first), 450);
    EXPECT_EQ(first->nextBlock, nullptr);
    EXPECT_EQ(currentPool, nullptr) << "creation must not make the pool current";
    // Only now does the pool become current, after the check that creation left currentPool alone,
    // so that TearDown releases it.
    set_current_pool(pool);
}

TEST_F(PoolTest, SizesThatCannotBeRaisedToEvenIn16BitsAreRefused) {
    // 65535 is odd and the next even number, 65536, no longer fits in 16 bits, where it would wrap
    // to 0. The largest size that works is 65534, which is even already and stays as it is.
    EXPECT_EQ(pool_create(65535, sizeof(GedNode)), nullptr);
    EXPECT_EQ(pool_create(1000, 65535), nullptr);
    Pool* pool = pool_create(65534, 65534);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(area_size(pool->firstBlock), 65534);
    set_current_pool(pool);
}

// Each request is rounded up to a multiple of 8: the next piece starts that
// far on, and every piece keeps a GedNode aligned.
TEST_F(PoolTest, RequestsAreRoundedUpToTheGrain) {
    struct Case { uint32_t size; std::ptrdiff_t used; };
    // The second number is the distance to the next piece: 9 needs two grains and uses 16, and 450
    // lies between 448 and 456 and uses 456. The block size of 1000 leaves room for both pieces in
    // each case.
    const Case cases[] = {{1, 8}, {2, 8}, {3, 8}, {8, 8}, {9, 16}, {17, 24}, {450, 456}};
    for (const Case& c : cases) {
        Pool* pool = set_current_pool(pool_create(1000, sizeof(GedNode)));
        char* a = static_cast<char*>(pool->alloc(c.size));
        // The one-byte request is a probe: it lands where nextFree stood after the first request,
        // so b - a is what that request really used.
        char* b = static_cast<char*>(pool->alloc(1));
        EXPECT_EQ(a, pool->firstBlock->dataStart) << c.size;
        EXPECT_EQ(b - a, c.used) << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(GedNode), 0u) << c.size;
        pool_destroy();
    }
}

// The grain never costs a request its place: what fits in the bytes left in
// a block is served there, and such a piece ends the block.
TEST_F(PoolTest, RequestFittingTheLastBytesOfABlockIsServedThere) {
    // secondAt is the offset of the second piece in the first block; -1 marks a case where it must
    // go to a new block instead.
    struct Case { uint16_t blockSize; uint32_t first; uint32_t second; std::ptrdiff_t secondAt; int blocks; };
    // In the first case 440 is a multiple of 8 and leaves 10 bytes. Rounding 10 up gives 16, which
    // is too much, but the 10 bytes asked for do fit, so the piece is served at 440 and nextFree
    // stops at dataEnd rather than at 456.
    const Case cases[] = {
        {450, 440, 10, 440, 1},  // 10 bytes left: the second piece takes them all
        {450, 450, 0, 450, 1},   // the whole area; a 0-byte request then gets its end
        {450, 0, 450, 0, 1},
        {450, 448, 2, 448, 1},
        {450, 448, 3, -1, 2},    // does not fit: a new block
        {10, 10, 0, 10, 1},
    };
    for (const Case& c : cases) {
        Pool* pool = set_current_pool(pool_create(c.blockSize, sizeof(GedNode)));
        PoolBlock* first = pool->firstBlock;
        EXPECT_EQ(pool->alloc(c.first), first->dataStart) << c.blockSize << "/" << c.first;
        char* second = static_cast<char*>(pool->alloc(c.second));
        EXPECT_EQ(block_count(pool), c.blocks) << c.blockSize << "/" << c.first << "/" << c.second;
        if (c.secondAt >= 0) {
            EXPECT_EQ(second - first->dataStart, c.secondAt) << c.blockSize << "/" << c.first << "/" << c.second;
            // A second piece with a size ends the block in these cases. One of 0 bytes moves
            // nothing, so nextFree stays at the offset that was handed out.
            EXPECT_EQ(first->nextFree, c.second ? first->dataEnd : first->dataStart + c.secondAt);
        } else {
            EXPECT_EQ(second, first->nextBlock->dataStart);
        }
        pool_destroy();
    }
}

TEST_F(PoolTest, AfterResetAnyRequestUpToTheBlockSizeStartsTheFirstBlock) {
    Pool* pool = set_current_pool(pool_create(450, sizeof(GedNode)));
    pool->alloc(300);
    // The first 300 bytes use 304, which leaves 146, so this request needs a second block. Reset
    // then has both a chain to shorten and a first block to rewind.
    pool->alloc(300);
    ASSERT_EQ(block_count(pool), 2);
    EXPECT_EQ(pool->reset(), 1);
    EXPECT_EQ(pool->alloc(450), pool->firstBlock->dataStart);
    EXPECT_EQ(block_count(pool), 1);
}

TEST_F(PoolTest, ZeroByteRequestGivesNextFreeWithoutMovingItEvenWhenFull) {
    Pool* pool = set_current_pool(pool_create(16, sizeof(GedNode)));
    // 16 is a multiple of 8 and equals the block size, so nextFree now stands exactly on dataEnd.
    // The 0-byte requests return that address, which marks a place but has no byte behind it to
    // write to.
    ASSERT_NE(pool->alloc(16), nullptr);
    char* end = pool->firstBlock->dataEnd;
    EXPECT_EQ(pool->alloc(0), end);
    EXPECT_EQ(pool->alloc(0), end);
    EXPECT_EQ(block_count(pool), 1);
}

TEST_F(PoolTest, FirstFitServesFromTheOldestBlockWithRoom) {
    Pool* pool = set_current_pool(pool_create(1000, sizeof(GedNode)));
    char* a = static_cast<char*>(pool->alloc(600));
    char* b = static_cast<char*>(pool->alloc(600));
    // The first block has 400 bytes left after a, too few for b but enough for c. The search
    // begins at the first block again, so c lands behind a although b's block is newer and also
    // has 400 bytes free.
    char* c = static_cast<char*>(pool->alloc(300));
    ASSERT_EQ(block_count(pool), 2);
    PoolBlock* second = pool->firstBlock->nextBlock;
    EXPECT_EQ(a, pool->firstBlock->dataStart);
    EXPECT_EQ(b, second->dataStart);
    EXPECT_EQ(area_size(second), 1000);
    EXPECT_EQ(c, a + 600);
    EXPECT_EQ(second->nextFree, b + 600);
}

TEST_F(PoolTest, RequestLargerThanTheBlockSizeGetsABlockOfExactlyItsSize) {
    Pool* pool = set_current_pool(pool_create(1000, sizeof(GedNode)));
    pool->alloc(100);
    // 1200 is a multiple of 8, so the new area is exactly as large as the request and is full at
    // once. A size off the grain would get an area rounded up to it.
    char* big = static_cast<char*>(pool->alloc(1200));
    ASSERT_EQ(block_count(pool), 2);
    PoolBlock* second = pool->firstBlock->nextBlock;
    EXPECT_EQ(big, second->dataStart);
    EXPECT_EQ(area_size(second), 1200);
    EXPECT_EQ(second->nextFree, second->dataEnd);
}

// A request of 32 768 bytes or more gets a block of its own even where an
// ordinary block would have room, and later small requests still use the
// room of the ordinary blocks.
TEST_F(PoolTest, LargeRequestAlwaysGetsABlockOfItsOwn) {
    Pool* pool = set_current_pool(pool_create(60000, sizeof(GedNode)));
    char* big = static_cast<char*>(pool->alloc(40000));
    // One byte over 3 MiB: 3145729 is rounded up to 3145736, which is why the area measured below
    // ends in + 8 and not + 1.
    char* huge = static_cast<char*>(pool->alloc(3 * 1024 * 1024 + 1));
    char* small = static_cast<char*>(pool->alloc(10));
    ASSERT_EQ(block_count(pool), 3);
    PoolBlock* second = pool->firstBlock->nextBlock;
    PoolBlock* third = second->nextBlock;
    EXPECT_EQ(big, second->dataStart);
    EXPECT_EQ(area_size(second), 40000);
    EXPECT_EQ(huge, third->dataStart);
    EXPECT_EQ(area_size(third), 3 * 1024 * 1024 + 8);
    EXPECT_EQ(small, pool->firstBlock->dataStart);
    huge[3 * 1024 * 1024] = 'x';  // the whole request is usable
}

TEST_F(PoolTest, RequestJustBelowTheLargeSizeUsesTheOrdinaryBlocks) {
    Pool* pool = set_current_pool(pool_create(60000, sizeof(GedNode)));
    // The size is compared with the limit before it is rounded. 32767 counts as ordinary although
    // it uses 32768 bytes once rounded; rounding first would send it to a block of its own.
    EXPECT_EQ(pool->alloc(POOL_LARGE_REQUEST - 1), pool->firstBlock->dataStart);
    EXPECT_EQ(block_count(pool), 1);
    EXPECT_EQ(pool->firstBlock->nextFree - pool->firstBlock->dataStart, POOL_LARGE_REQUEST);
}

TEST_F(PoolTest, RequestsBeyondTheLargestServedFailWithoutTouchingThePool) {
    Pool* pool = set_current_pool(pool_create(1000, sizeof(GedNode)));
    char* before = pool->firstBlock->nextFree;
    // Sizes this close to the top of 32 bits cannot be rounded in 32 bits: UINT32_MAX - 6 plus 7
    // wraps to 0 and would look like a tiny request. They have to be refused before any rounding.
    // POOL_MAX_REQUEST + 1 tests the limit itself.
    for (uint32_t size : {UINT32_MAX, UINT32_MAX - 1, UINT32_MAX - 6, POOL_MAX_REQUEST + 1}) {
        EXPECT_EQ(pool->alloc(size), nullptr) << size;
    }
    EXPECT_EQ(block_count(pool), 1);
    EXPECT_EQ(pool->firstBlock->nextFree, before);
}

TEST_F(PoolTest, ResetLeavesOnlyTheFirstBlockHandingOutFromItsStart) {
    Pool* pool = set_current_pool(pool_create(1000, sizeof(GedNode)));
    pool->alloc(900);
    pool->alloc(900);
    // The third block is one made for a large request, so reset is shown to drop both kinds of
    // added block.
    pool->alloc(40000);
    ASSERT_EQ(block_count(pool), 3);
    EXPECT_EQ(pool->reset(), 1);
    EXPECT_EQ(block_count(pool), 1);
    EXPECT_EQ(pool->alloc(1000), pool->firstBlock->dataStart);
}

TEST_F(PoolTest, WithoutACurrentPoolAllocGivesNullAndResetZero) {
    Pool* pool = pool_create(1000, sizeof(GedNode));
    // The entries take no pool argument and work on currentPool, so calling through pool->alloc
    // does not select that pool. With none current the call fails, and unlike current_pool() it
    // makes no default pool.
    EXPECT_EQ(pool->alloc(8), nullptr);
    EXPECT_EQ(pool->reset(), 0);
    EXPECT_EQ(pool->firstBlock->nextFree, pool->firstBlock->dataStart);
    EXPECT_EQ(currentPool, nullptr);
    set_current_pool(pool);
}

TEST_F(PoolTest, CurrentPoolMakesOneDefaultPoolWhenThereIsNone) {
    Pool* pool = current_pool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(currentPool, pool);
    EXPECT_EQ(pool->blockSize, 1000);
    EXPECT_EQ(pool->nodeSize, sizeof(GedNode));
    EXPECT_EQ(current_pool(), pool);
    // This only detaches the default pool and frees nothing, so the pointer kept in pool stays
    // valid. The fresh pool is destroyed first, then the old one is made current again for
    // TearDown.
    set_current_pool(nullptr);
    Pool* fresh = current_pool();
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(currentPool, fresh);
    pool_destroy();
    set_current_pool(pool);
}

TEST_F(PoolTest, EveryTableEntryWorksOnTheCurrentPool) {
    Pool* other = pool_create(1000, sizeof(GedNode));
    Pool* current = set_current_pool(pool_create(1000, sizeof(GedNode)));
    EXPECT_EQ(other->alloc(8), current->firstBlock->dataStart);
    EXPECT_EQ(other->firstBlock->nextFree, other->firstBlock->dataStart);
    // This frees the pool that is current, not the one it is called through. From here on the
    // pointer named current dangles, while other is intact and can be made current.
    other->destroy();
    EXPECT_EQ(currentPool, nullptr);
    set_current_pool(other);
}

TEST_F(PoolTest, DestroyLeavesNoCurrentPool) {
    set_current_pool(pool_create(1000, sizeof(GedNode)));
    // 5000 is more than the block size and adds a second block, so destroy has a chain to release
    // and not just the first piece.
    current_pool()->alloc(5000);
    current_pool()->destroy();
    EXPECT_EQ(currentPool, nullptr);
}

// Broken bookkeeping stops the process at the next alloc or reset.
using PoolDeathTest = PoolTest;

// StrEq compares the whole of what the child process wrote to stderr, so any further output before
// the exit fails the tests too.
const char* const violation = "Memory Violation!  Exiting\n";

// A block size of 0 is accepted at creation but gives an area whose dataEnd equals dataStart,
// which counts as broken. The stop comes at the first use, even for a request of 0 bytes.
TEST_F(PoolDeathTest, EmptyFirstBlockStopsEachEntryAtItsFirstUse) {
    struct Case { const char* entry; void (*use)(Pool*); };
    const Case cases[] = {
        {"alloc", [](Pool* pool) { pool->alloc(8); }},
        {"alloc of 0", [](Pool* pool) { pool->alloc(0); }},
        {"reset", [](Pool* pool) { pool->reset(); }},
        {"destroy", [](Pool* pool) { pool->destroy(); }},
    };
    for (const Case& c : cases) {
        // The statement runs in a child process, so the pool made there never becomes current in
        // the test itself and TearDown finds nothing to free.
        EXPECT_EXIT(
            {
                Pool* pool = set_current_pool(pool_create(0, sizeof(GedNode)));
                c.use(pool);
            },
            ::testing::ExitedWithCode(POOL_VIOLATION_STATUS), ::testing::StrEq(violation))
            << c.entry;
    }
}

TEST_F(PoolDeathTest, EachBrokenInvariantOfAnyBlockStopsTheNextAlloc) {
    struct Case { const char* name; void (*breakIt)(PoolBlock*); };
    // Each entry breaks one rule and leaves the others intact. That is why the third also moves
    // nextFree back to dataStart: otherwise it would lie past dataEnd and repeat the first case.
    const Case cases[] = {
        {"nextFree past dataEnd", [](PoolBlock* b) { b->nextFree = b->dataEnd + 2; }},
        {"nextFree before dataStart", [](PoolBlock* b) { b->nextFree = b->dataStart - 2; }},
        {"dataEnd at dataStart", [](PoolBlock* b) { b->dataEnd = b->dataStart; b->nextFree = b->dataStart; }},
        {"dataStart not behind the record", [](PoolBlock* b) { b->dataStart += 8; }},
    };
    for (const Case& c : cases) {
        // Two requests of 100 bytes fill two blocks of 100. Breaking the second one shows that the
        // check goes on past an intact first block.
        for (int blockIndex : {0, 1}) {
            EXPECT_EXIT(
                {
                    Pool* pool = set_current_pool(pool_create(100, sizeof(GedNode)));
                    pool->alloc(100);
                    pool->alloc(100);
                    PoolBlock* block = blockIndex == 0 ? pool->firstBlock : pool->firstBlock->nextBlock;
                    c.breakIt(block);
                    pool->alloc(8);
                },
                ::testing::ExitedWithCode(POOL_VIOLATION_STATUS), ::testing::StrEq(violation))
                << c.name << " in block " << blockIndex;
        }
    }
}

}  // namespace
