// The chunk pool behind the placement framework's owned arenas.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "host/fpp/fpp_arena.h"

namespace {

using fpp_arena_chunks::k_bytes;

TEST(FppArenaChunks, DistinctAlignedChunksAcrossBlocksAndReuseOfGivenBack) {
  fpp_arena_chunks::POOL pool;
  // 40 chunks span two 2 MB blocks of 32 chunks each.
  std::vector<void*> chunks;
  for (int i = 0; i < 40; ++i) {
    void* chunk = pool.take();
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(chunk) % k_bytes, 0u) << "chunk " << i;
    std::memset(chunk, i, k_bytes);  // the whole chunk is writable
    chunks.push_back(chunk);
  }
  EXPECT_EQ(std::set<void*>(chunks.begin(), chunks.end()).size(), chunks.size());
  for (int i = 0; i < 40; ++i) {
    const auto* bytes = static_cast<const unsigned char*>(chunks[static_cast<std::size_t>(i)]);
    EXPECT_EQ(bytes[0], i);
    EXPECT_EQ(bytes[k_bytes - 1], i) << "chunks do not overlap";
  }
  // Chunks given back are taken again before any new one is carved.
  const std::set<void*> given = {chunks[3], chunks[17], chunks[35]};
  for (void* chunk : given) pool.give(chunk);
  std::set<void*> again;
  for (int i = 0; i < 3; ++i) again.insert(pool.take());
  EXPECT_EQ(again, given);
  void* fresh = pool.take();
  EXPECT_EQ(std::set<void*>(chunks.begin(), chunks.end()).count(fresh), 0u);
}

TEST(FppArenaChunks, TakeAndGiveRoundTrip) {
  void* chunk = fpp_arena_chunks::take();
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(chunk) % k_bytes, 0u);
  std::memset(chunk, 0xab, k_bytes);
  fpp_arena_chunks::give(chunk);
}

}  // namespace
