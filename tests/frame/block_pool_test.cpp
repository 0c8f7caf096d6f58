/*
 * Tests BlockPool, which hands out memory from a table of blocks. Init sets the size and number of
 * first blocks, the size of later blocks and the initial table length. Alloc serves requests from
 * the current block and moves to the next block, or adds a later one, when the rest does not fit.
 * FreeAll releases everything. Calling Init again on a pool keeps existing blocks whose sizes
 * still match.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frame/block_pool.h"

namespace {

unsigned char* At(const BlockPool& pool, uint32_t block, uint32_t offset) {
  // Returns the address of a byte at an offset inside a given block, for comparison with Alloc
  // results.
  return pool.GetBlock(block).data + offset;
}

TEST(BlockPool, NothingBeforeInitOrAfterFreeAll) {
  BlockPool pool;
  // Before Init there is nothing to allocate from, and a zero-byte request also returns null.
  EXPECT_EQ(pool.Alloc(1), nullptr);
  EXPECT_EQ(pool.Alloc(0), nullptr);
  ASSERT_EQ(pool.Init(100, 2, 64, 5), 1);
  EXPECT_NE(pool.Alloc(10), nullptr);
  pool.FreeAll();
  EXPECT_EQ(pool.Alloc(1), nullptr);
  EXPECT_EQ(pool.TableLength(), 5u) << "the table keeps its length";
  EXPECT_EQ(pool.GetBlock(0).data, nullptr);
  // OR-ing the counters equals 0 only when every one of them is 0.
  EXPECT_EQ(pool.FirstBlockSize() | pool.FirstBlockCount() | pool.LaterBlockSize() |
                pool.Position() | pool.CurrentBlock() | pool.Capacity() | pool.BlockCount(),
            0u);
}

// First blocks of 100 bytes (two) and later blocks of 64.
class SmallPool : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pool_.Init(100, 2, 64, 0), 1); }
  BlockPool pool_;
};

TEST_F(SmallPool, RequestsThatDoNotFitSkipTheRestOfABlock) {
  // After 60 bytes, 40 remain in block 0, too few for the next 60.
  EXPECT_EQ(pool_.Alloc(60), At(pool_, 0, 0));
  EXPECT_EQ(pool_.Alloc(60), At(pool_, 1, 0)) << "the last 40 bytes of block 0 are skipped";
  EXPECT_EQ(pool_.BlockCount(), 2u);
  void* third = pool_.Alloc(60);
  EXPECT_EQ(pool_.BlockCount(), 3u);
  EXPECT_EQ(third, At(pool_, 2, 0));
  EXPECT_EQ(pool_.GetBlock(2).size, 64u);
  // Capacity is 100 + 100 + 64 = 264. Position counts the skipped bytes as well: 100 + 100 + 60 =
  // 260.
  EXPECT_EQ(pool_.Capacity(), 264u);
  EXPECT_EQ(pool_.Position(), 260u);
  EXPECT_EQ(pool_.Alloc(4), At(pool_, 2, 60));
}

TEST_F(SmallPool, AnExactFitFillsTheBlock) {
  EXPECT_EQ(pool_.Alloc(30), At(pool_, 0, 0));
  EXPECT_EQ(pool_.Alloc(70), At(pool_, 0, 30));
  // A request that ends exactly at a block's end moves the current block on to the next one.
  EXPECT_EQ(pool_.CurrentBlock(), 1u);
  EXPECT_EQ(pool_.Alloc(1), At(pool_, 1, 0));
}

TEST_F(SmallPool, LaterBlockSizeLimitsRequestsOnceFirstBlocksAreUsed) {
  pool_.Alloc(100);
  pool_.Alloc(100);
  // Only later blocks of 64 bytes remain, so 65 fails without adding a block.
  EXPECT_EQ(pool_.Alloc(65), nullptr);
  EXPECT_EQ(pool_.BlockCount(), 2u);
  void* block = pool_.Alloc(64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block, At(pool_, 2, 0));
  EXPECT_EQ(pool_.Alloc(0xFFFFFFFFu), nullptr) << "no wrap-around into a fit";
  void* next = pool_.Alloc(8);
  // The 64-byte request filled block 2, so the next one opens block 3.
  EXPECT_EQ(next, At(pool_, 3, 0)) << "still usable after failures";
}

TEST_F(SmallPool, ReinitWithSameSizesKeepsAllMemory) {
  for (int i = 0; i < 5; ++i) pool_.Alloc(64);
  ASSERT_EQ(pool_.BlockCount(), 5u);
  BlockPool::Block blocks[5];
  for (uint32_t i = 0; i < 5; ++i) blocks[i] = pool_.GetBlock(i);

  ASSERT_EQ(pool_.Init(100, 2, 64, 0), 1);
  EXPECT_EQ(pool_.Position(), 0u);
  EXPECT_EQ(pool_.BlockCount(), 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(pool_.GetBlock(i).data, blocks[i].data);
  // Init with the same sizes resets the position but keeps all five blocks, starting again from
  // block 0.
  EXPECT_EQ(pool_.Alloc(10), blocks[0].data);
  // The kept later blocks are used again before any new one is made.
  pool_.Alloc(90);
  pool_.Alloc(100);
  // Requests of 10 + 90 fill block 0 and 100 fills block 1, so 64 reuses kept block 2 instead of
  // adding a new one.
  EXPECT_EQ(pool_.Alloc(64), blocks[2].data);
  EXPECT_EQ(pool_.BlockCount(), 5u);
}

TEST_F(SmallPool, ReinitWithOtherSizes) {
  pool_.Alloc(100);
  pool_.Alloc(100);
  pool_.Alloc(64);
  unsigned char* first = pool_.GetBlock(0).data;

  // Same first size, one more first block: block 0 and 1 stay, the later block goes.
  ASSERT_EQ(pool_.Init(100, 3, 32, 0), 1);
  // With the first size unchanged, blocks 0 and 1 stay and the old later block is dropped; a third
  // 100-byte first block takes its place.
  EXPECT_EQ(pool_.GetBlock(0).data, first);
  EXPECT_EQ(pool_.BlockCount(), 3u);
  EXPECT_EQ(pool_.Capacity(), 300u);
  EXPECT_EQ(pool_.GetBlock(2).size, 100u);
  EXPECT_EQ(pool_.GetBlock(3).data, nullptr);

  // A new first size replaces the first blocks with one 50-byte block.
  ASSERT_EQ(pool_.Init(50, 1, 32, 0), 1);
  EXPECT_EQ(pool_.BlockCount(), 1u);
  EXPECT_EQ(pool_.Capacity(), 50u);
  EXPECT_EQ(pool_.GetBlock(0).size, 50u);
  EXPECT_EQ(pool_.GetBlock(1).data, nullptr);
}

TEST(BlockPool, TableGrowsByHalfPlusOne) {
  BlockPool pool;
  ASSERT_EQ(pool.Init(16, 4, 16, 4), 1);
  EXPECT_EQ(pool.TableLength(), 4u);
  // Block count reached -> table length.
  const uint32_t expected[][2] = {{4, 4}, {5, 7}, {7, 7}, {8, 11}, {11, 11}, {12, 17}};
  for (const auto& e : expected) {
    while (pool.BlockCount() < e[0]) ASSERT_NE(pool.Alloc(16), nullptr);
    EXPECT_EQ(pool.TableLength(), e[1]) << "with " << e[0] << " blocks";
  }
  // Every block is distinct and holds its 16 bytes.
  for (uint32_t i = 0; i < pool.BlockCount(); ++i) {
    ASSERT_NE(pool.GetBlock(i).data, nullptr);
    memset(pool.GetBlock(i).data, int(i), 16);
  }
  for (uint32_t i = 0; i < pool.BlockCount(); ++i) EXPECT_EQ(pool.GetBlock(i).data[15], i);
}

// A request that skips the rest of the first blocks lands in the new later block, never in a
// first block too small for it.
TEST(BlockPool, LargeRequestGetsTheNewBlock) {
  BlockPool pool;
  // All three first blocks exist right after Init, since the block count reaches 4 with a single
  // later block.
  ASSERT_EQ(pool.Init(100, 3, 512, 0), 1);
  unsigned char* small = static_cast<unsigned char*>(pool.Alloc(10));
  memset(small, 0xAB, 10);
  // No 100-byte first block can hold 295 bytes, so the request skips past them into later block 3.
  unsigned char* large = static_cast<unsigned char*>(pool.Alloc(295));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(pool.BlockCount(), 4u);
  EXPECT_EQ(large, At(pool, 3, 0));
  EXPECT_EQ(pool.CurrentBlock(), 3u);
  memset(large, 0xCD, 295);
  // The large block does not overlap the small one.
  EXPECT_EQ(small[9], 0xAB);
  EXPECT_EQ(pool.Alloc(10), At(pool, 3, 295));
}

TEST(BlockPool, NoFirstBlocks) {
  BlockPool pool;
  // With no first blocks, each Alloc adds a 32-byte later block and the table grows 0 to 1 and
  // then 1 to 2.
  ASSERT_EQ(pool.Init(0, 0, 32, 0), 1);
  EXPECT_EQ(pool.TableLength(), 0u);
  void* first = pool.Alloc(20);
  EXPECT_EQ(first, At(pool, 0, 0));
  EXPECT_EQ(pool.TableLength(), 1u);
  void* second = pool.Alloc(20);
  EXPECT_EQ(second, At(pool, 1, 0));
  EXPECT_EQ(pool.TableLength(), 2u);
}

TEST(BlockPool, SizesThatCannotBeServedFailInit) {
  struct Case {
    uint32_t firstSize, firstCount, laterSize;
  };
  // Each case has either a zero first size with first blocks requested, or a total first size of
  // 2^32 bytes (0x80000000 × 2 and 0x10000 × 0x10000), which is beyond 32 bits.
  const Case cases[] = {{0, 2, 64}, {0x80000000u, 2, 64}, {0x10000, 0x10000, 64}};
  for (const Case& c : cases) {
    BlockPool pool;
    ASSERT_EQ(pool.Init(16, 1, 16, 0), 1);
    EXPECT_EQ(pool.Init(c.firstSize, c.firstCount, c.laterSize, 0), 0) << c.firstSize;
    // The earlier successful Init does not survive a failed one.
    EXPECT_EQ(pool.Alloc(1), nullptr) << "a failed Init leaves an empty pool";
    EXPECT_EQ(pool.BlockCount(), 0u);
  }
  BlockPool noLater;
  ASSERT_EQ(noLater.Init(8, 1, 0, 0), 1);
  EXPECT_NE(noLater.Alloc(8), nullptr);
  // The single 8-byte first block is full and the later size is 0, so no block can be added.
  EXPECT_EQ(noLater.Alloc(1), nullptr) << "no later blocks to add";
}

}  // namespace
