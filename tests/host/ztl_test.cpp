/*
 * Exercises the small containers and helpers of the host base layer: a bit vector, a pooled
 * allocator, a hash set of 32-bit keys, a chained hash map, enum holders and table growth
 * functions. Helper functions turn a container's whole state into text, pairs or a multiset, so a
 * test compares everything at once and also sees changes it did not ask for. Memory is checked
 * through the live count kept under the "HSSI" tag, read before the objects exist and again once
 * they have released their storage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/base/mem.h"
#include "host/base/ztl_bool_vector.h"
#include "host/base/ztl_enum.h"
#include "host/base/ztl_hash.h"
#include "host/base/ztl_hash_set_lite.h"
#include "host/base/ztl_mem_pool.h"
#include "tests/support/host_fixture.h"

namespace {

class ZtlTest : public HostTest {};

// ---------------------------------------------------------------------------------------------
// ZTL_BOOL_VECTOR

// The bits of the vector as text, bit 0 first.
std::string bits(const ZTL_BOOL_VECTOR& v) {
  // Reads only below the size, so stale bits in spare capacity do not show here;
  // expect_clear_beyond_size covers those.
  std::string out;
  for (uint32_t i = 0; i < v.size(); ++i) out += v.test(i) ? '1' : '0';
  return out;
}

// Every bit from the size to the end of the allocated words must be clear.
void expect_clear_beyond_size(const ZTL_BOOL_VECTOR& v) {
  for (uint32_t i = v.size(); i < v.capacity_words() * 32; ++i) {
    // Bit 37, for example, is bit 5 of word 1: 37 >> 5 is 1 and 37 & 31 is 5. A failed ASSERT
    // leaves this helper only, and the calling test goes on.
    ASSERT_EQ((v.data()[i >> 5] >> (i & 31)) & 1u, 0u) << "bit " << i << " above size " << v.size();
  }
}

TEST_F(ZtlTest, BoolVectorBitStringPutsLastCharacterAtBitZero) {
  // The 35 characters need a second word: the last one lands at bit 0 and the first at bit 34,
  // which is bit 2 of word 1.
  const std::string long_text = "1" + std::string(32, '0') + "01";  // bits 1 and 34 set
  const struct {
    std::string text;
    std::string expected;  // bit 0 first
  } cases[] = {
      {"0110", "0110"},
      {"0001", "1000"},
      {"1", "1"},
      {"", ""},
      {long_text, std::string(long_text.rbegin(), long_text.rend())},
  };
  for (const auto& c : cases) {
    // With 100 set bits to start from, every case shrinks the vector, so ones left behind by the
    // assignment are caught beyond the new size.
    ZTL_BOOL_VECTOR v(100);
    v.fill_all(true);  // the assignment replaces whatever was there
    v = c.text.c_str();
    EXPECT_EQ(v.size(), c.text.size()) << c.text;
    EXPECT_EQ(bits(v), c.expected) << c.text;
    expect_clear_beyond_size(v);
  }
}

TEST_F(ZtlTest, BoolVectorBadBitStringIsInternalErrorAndKeepsContents) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {nullptr, "bit_str != 0"},
      {"01x1", "Invalid character seen in ZTL_BOOL_VECTOR::operator ="},
      {"0 1", "Invalid character seen in ZTL_BOOL_VECTOR::operator ="},
  };
  for (const auto& c : cases) {
    ZTL_BOOL_VECTOR v;
    // "101" reads the same in both directions, so the expected text below does not depend on the
    // bit order.
    v = "101";
    // No change may stick until the whole text is accepted. "01x1" has valid characters on both
    // sides of the bad one, so a partial write is possible from whichever end the text is read.
    HOST_INTERNAL_ERROR e = expect_internal_error([&] { v = c.text; });
    EXPECT_EQ(e.text(), c.error);
    EXPECT_EQ(e.domain(), "HSSI");
    EXPECT_EQ(e.source(), "ztl_bool_vector_sys");
    EXPECT_EQ(bits(v), "101");
  }
}

TEST_F(ZtlTest, BoolVectorResizeClearsReExposedBitsAndFillsGrowth) {
  ZTL_BOOL_VECTOR v(70);
  v.fill_all(true);
  // Bits 5 to 69 have to be cleared while shrinking, since the next growth to 70 exposes the same
  // positions again and asks for zeros.
  v.resize(5);
  EXPECT_EQ(bits(v), "11111");
  expect_clear_beyond_size(v);
  v.resize(70, false);
  EXPECT_EQ(bits(v), "11111" + std::string(65, '0'));

  // The fill starts in the middle of word 2, at bit 70, and must leave bits 64 to 69 of that word
  // at 0.
  v.resize(100, true);
  EXPECT_EQ(bits(v), "11111" + std::string(65, '0') + std::string(30, '1'));
  // There is no partly used last word here: 64 & 31 is 0, the value for which a mask of the
  // remaining bits is easily built wrong. Bits 70 to 99 held ones, and the growth to 96 shows
  // whether they are gone.
  v.resize(64);  // ends exactly on a word boundary
  EXPECT_EQ(bits(v), "11111" + std::string(59, '0'));
  expect_clear_beyond_size(v);
  v.resize(96, false);
  EXPECT_EQ(bits(v), "11111" + std::string(91, '0'));
}

// New words from reserve start clear, so push back, grow-with-clear and fill_all with spare
// capacity never expose stale bits.
TEST_F(ZtlTest, BoolVectorSpareCapacityStaysClear) {
  ZTL_BOOL_VECTOR reserved;
  reserved.reserve(100);
  // 100 bits round up to 4 words of 32. Reserving changes the capacity and leaves the size at 0.
  EXPECT_EQ(reserved.capacity_words(), 4u);
  EXPECT_EQ(reserved.size(), 0u);
  reserved.resize(100);
  EXPECT_EQ(bits(reserved), std::string(100, '0'));

  ZTL_BOOL_VECTOR pushed;
  std::string expected;
  for (uint32_t i = 0; i < 100; ++i) {
    // The pattern repeats every 3 bits and so never lines up with the 32-bit words. Checking after
    // each push covers every step at which the storage grows.
    const bool value = i % 3 != 1;
    pushed.push_back(value);
    expected += value ? '1' : '0';
    ASSERT_EQ(bits(pushed), expected);
    expect_clear_beyond_size(pushed);
  }
  EXPECT_GE(pushed.capacity_words() * 32, 100u);

  ZTL_BOOL_VECTOR spare(40);
  spare.reserve(128);
  // Only 40 of the 128 reserved bits belong to the vector, so the fill must stop inside word 1 and
  // leave bits 40 to 127 clear.
  spare.fill_all(true);
  EXPECT_EQ(bits(spare), std::string(40, '1'));
  expect_clear_beyond_size(spare);
  spare.resize(128);
  EXPECT_EQ(bits(spare), std::string(40, '1') + std::string(88, '0'));
}

TEST_F(ZtlTest, BoolVectorSetRangeMatchesBitByBit) {
  const struct {
    uint32_t first;
    uint32_t last;
    bool value;
  } cases[] = {
      {0, 99, true},  {0, 99, false}, {3, 3, true},   {5, 30, true},  {31, 32, true},
      {30, 65, false}, {32, 63, true}, {64, 99, true}, {10, 9, true},  // empty range
  };
  for (const auto& c : cases) {
    ZTL_BOOL_VECTOR v(100);
    std::string expected(100, '0');
    // Every third bit is set beforehand, so the clearing cases have ones to remove and bits
    // outside the range have a mixed pattern to keep.
    for (uint32_t i = 0; i < 100; i += 3) {
      v.set(i);
      expected[i] = '1';
    }
    // Both ends are inclusive: 31..32 joins the top bit of word 0 to the bottom bit of word 1,
    // 30..65 has partial words around a whole one, and 32..63 is exactly word 1. A first bit above
    // the last changes nothing.
    v.set_range(c.first, c.last, c.value);
    for (uint32_t i = c.first; i <= c.last && i < 100; ++i) expected[i] = c.value ? '1' : '0';
    EXPECT_EQ(bits(v), expected) << c.first << ".." << c.last << " = " << c.value;
    expect_clear_beyond_size(v);
  }

  ZTL_BOOL_VECTOR v(100);
  // 100 equals the size and is therefore one past the last valid bit.
  HOST_INTERNAL_ERROR e = expect_internal_error([&] { v.set_range(90, 100, true); });
  EXPECT_EQ(e.text(), "last < m_size");
  EXPECT_EQ(e.source(), "ztl_bool_vector_sys");
}

TEST_F(ZtlTest, BoolVectorCopyIsDeepAndClearFreesTheWords) {
  const long baseline = mem_live_count("HSSI");
  ZTL_BOOL_VECTOR a;
  a = "1011";
  ZTL_BOOL_VECTOR b(a);
  b.set(2);
  // The rightmost character of "1011" is bit 0, so read from bit 0 it is "1101"; setting bit 2 in
  // the copy alone gives "1111".
  EXPECT_EQ(bits(a), "1101");
  EXPECT_EQ(bits(b), "1111");
  a = b;
  a.set(0, false);
  EXPECT_EQ(bits(b), "1111");
  ZTL_BOOL_VECTOR c(std::move(a));
  EXPECT_EQ(bits(c), "0111");
  // The moved-from vector is left empty. It is still in scope at the final count, which matches
  // the baseline only if it owns no words any more.
  EXPECT_EQ(a.size(), 0u);

  b.clear();
  c.clear();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.capacity_words(), 0u);
  EXPECT_EQ(mem_live_count("HSSI"), baseline);
}

// ---------------------------------------------------------------------------------------------
// ZTL_MEM_POOL

// (size, free bytes) of every block, head first.
std::vector<std::pair<uint32_t, uint32_t>> blocks(const ZTL_MEM_POOL& pool) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const ZTL_MEM_BLOCK* b = pool.first_block(); b != nullptr; b = b->next) out.emplace_back(b->size(), b->free_bytes);
  return out;
}

TEST_F(ZtlTest, PoolSizeClasses) {
  // Many pairs sit on both sides of a class boundary: 64 is served as it is, while 65 moves up to
  // 80. A request of 0 still takes the smallest class, 8.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 8},       {1, 8},       {8, 8},       {9, 16},      {64, 64},     {65, 80},     {128, 128},
      {129, 160},   {256, 256},   {257, 320},   {512, 512},   {513, 640},   {1024, 1024}, {1025, 1792},
      {1792, 1792}, {1793, 2688}, {2048, 2688}, {2689, 4032}, {4096, 5376}, {5377, 8128}, {8129, 8144},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(ZTL_MEM_POOL::size_class(request), expected) << request;
}

// Requests are rounded up to a multiple of 8 before anything else, so a 300-byte request at or
// above the block size gets a block of exactly 304 bytes.
TEST_F(ZtlTest, PoolSmallRequestGetsCurrentBlockSizeLargeGetsExactly304For300) {
  ZTL_MEM_POOL small;
  small.allocate(16);
  // A request below the block size opens a whole block of 256 bytes, and 256 - 16 = 240 stay free
  // for later pieces.
  EXPECT_EQ(blocks(small), (std::vector<std::pair<uint32_t, uint32_t>>{{256, 240}}));

  ZTL_MEM_POOL large;
  large.allocate(300);
  EXPECT_EQ(blocks(large), (std::vector<std::pair<uint32_t, uint32_t>>{{304, 0}}));
  EXPECT_EQ(large.block_size(), 256u);  // exact blocks do not count toward growth
}

TEST_F(ZtlTest, PoolKeepsHeadThenBlocksByFreeSpaceThenFullBlocks) {
  using LIST = std::vector<std::pair<uint32_t, uint32_t>>;
  // Behind the head, blocks run from most to least free space, so when the second block is too
  // small for a request, those after it are too small as well.
  ZTL_MEM_POOL pool;
  pool.allocate(16);  // A
  EXPECT_EQ(blocks(pool), (LIST{{256, 240}}));
  pool.allocate(304);  // B: exact and full, goes to the tail
  EXPECT_EQ(blocks(pool), (LIST{{256, 240}, {304, 0}}));
  pool.allocate(248);  // C: new head; A goes before the first block with no more free space
  EXPECT_EQ(blocks(pool), (LIST{{256, 8}, {256, 240}, {304, 0}}));
  pool.allocate(200);  // served by A, which becomes the head; C follows it
  EXPECT_EQ(blocks(pool), (LIST{{256, 40}, {256, 8}, {304, 0}}));
  pool.allocate(40);  // fits the head exactly
  EXPECT_EQ(blocks(pool), (LIST{{256, 0}, {256, 8}, {304, 0}}));
  pool.allocate(5);  // 8 bytes from C; the full A goes to the tail
  // The two 256-byte blocks look alike now: the first is C, which served the request, and the last
  // is A, placed behind the block that was already full.
  EXPECT_EQ(blocks(pool), (LIST{{256, 0}, {304, 0}, {256, 0}}));
}

// A block returning to the list goes before the blocks that have as much free space as it.
TEST_F(ZtlTest, PoolReturningBlockGoesBeforeEqualFreeSpace) {
  ZTL_MEM_POOL pool;
  // Size and free space cannot tell these blocks apart, as all of them end up at 256 with 8 free,
  // so the order is compared by data address.
  auto order = [&] {
    std::vector<void*> out;
    for (const ZTL_MEM_BLOCK* b = pool.first_block(); b != nullptr; b = b->next) out.push_back(b->data);
    return out;
  };
  void* a = pool.allocate(16);  // each block is named by the first piece cut from it
  void* d = pool.allocate(248);
  pool.allocate(232);  // A serves it and returns to the head with 8 free; D has 8 free
  EXPECT_EQ(order(), (std::vector<void*>{a, d}));
  void* e = pool.allocate(248);  // new head E; A returns before D
  EXPECT_EQ(order(), (std::vector<void*>{e, a, d}));
  EXPECT_EQ(blocks(pool), (std::vector<std::pair<uint32_t, uint32_t>>{{256, 8}, {256, 8}, {256, 8}}));
}

TEST_F(ZtlTest, PoolBlockSizeDoublesEveryFourBlocksUpToMaximum) {
  ZTL_MEM_POOL pool;
  std::vector<char*> pieces;
  for (int i = 0; i < 200; ++i) {
    char* p = static_cast<char*>(pool.allocate(248));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    // Each piece gets its own fill value. The bytes are read back only after all allocations, so a
    // later piece overlapping an earlier one is noticed at either edge.
    std::memset(p, i, 248);
    pieces.push_back(p);
    uint32_t made = 0;
    for (const ZTL_MEM_BLOCK* b = pool.first_block(); b != nullptr; b = b->next) ++made;
    // The size is 256 shifted left once per four blocks: 3 blocks still give 256, 4 give 512, and
    // from 16 on it stays at 4096. Requests of 248 are below the smallest block size, so no exact
    // block disturbs the count.
    ASSERT_EQ(pool.block_size(), std::min<uint32_t>(4096, 256u << std::min<uint32_t>(made / 4, 4)));
  }
  EXPECT_EQ(pool.block_size(), 4096u);
  uint32_t largest = 0;
  for (const auto& [size, free_bytes] : blocks(pool)) largest = std::max(largest, size);
  // The block size is the amount asked for, and the block takes the whole size class: 4096 becomes
  // 5376.
  EXPECT_EQ(largest, ZTL_MEM_POOL::size_class(4096));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_EQ(pieces[i][0], static_cast<char>(i)) << "piece " << i << " was overwritten";
    ASSERT_EQ(pieces[i][247], static_cast<char>(i)) << "piece " << i << " was overwritten";
  }
}

TEST_F(ZtlTest, PoolReleaseFreesEveryBlockAndPoolIsReusable) {
  const long baseline = mem_live_count("HSSI");
  ZTL_MEM_POOL pool;
  for (int i = 0; i < 50; ++i) pool.allocate(100);
  EXPECT_GT(mem_live_count("HSSI"), baseline);
  // Releasing gives back whole blocks, so pieces need no freeing of their own, and pointers handed
  // out earlier must not be used afterwards.
  pool.release();
  EXPECT_EQ(pool.first_block(), nullptr);
  EXPECT_EQ(mem_live_count("HSSI"), baseline);
  pool.allocate(8);
  EXPECT_NE(pool.first_block(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// ZTL_HASH_SET_LITE

std::multiset<uint32_t> keys_of(const ZTL_HASH_SET_LITE& set) {
  // A multiset makes a key stored twice visible, which a plain set would hide, and it makes the
  // comparison independent of bucket order.
  std::multiset<uint32_t> out;
  for (auto it = set.begin(); it != set.end(); ++it) out.insert(*it);
  return out;
}

TEST_F(ZtlTest, HashSetInsertRejectsDuplicates) {
  ZTL_HASH_SET_LITE set;
  EXPECT_FALSE(set.contains(7));
  EXPECT_TRUE(set.insert(7));
  EXPECT_FALSE(set.insert(7));
  EXPECT_EQ(set.size(), 1u);
  EXPECT_TRUE(set.insert(7 + 61));  // same bucket
  // 0 is an ordinary key and not a marker for an empty place.
  EXPECT_TRUE(set.insert(0));
  EXPECT_FALSE(set.insert(7 + 61));
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(keys_of(set), (std::multiset<uint32_t>{0, 7, 68}));
  EXPECT_FALSE(set.contains(8));
}

TEST_F(ZtlTest, HashSetRehashKeepsEveryKey) {
  ZTL_HASH_SET_LITE set(61);
  // 61 * 4 / 5 is 48 in integer arithmetic.
  EXPECT_EQ(set.grow_threshold(), 48u);
  std::multiset<uint32_t> expected;
  for (uint32_t i = 0; i < 1000; ++i) {
    // Modulo 61 these keys leave only 0 to 4, so they crowd into five buckets until the first
    // rehash spreads them.
    const uint32_t key = i * 61 + (i % 5);  // many keys share buckets at the start
    ASSERT_TRUE(set.insert(key));
    expected.insert(key);
    // Growth has to happen within the insert that would pass the threshold, so the limit holds
    // after every call.
    ASSERT_LE(set.size(), set.grow_threshold());
  }
  EXPECT_GT(set.bucket_count(), 1000u);
  EXPECT_EQ(set.grow_threshold(), set.bucket_count() * 4 / 5);
  EXPECT_EQ(keys_of(set), expected);

  // The given count is taken literally, even though 1000 keys then share 7 chains; no key may be
  // lost in the relinking.
  set.rehash(7);  // an explicit count, smaller than the contents
  EXPECT_EQ(set.bucket_count(), 7u);
  EXPECT_EQ(keys_of(set), expected);
  for (uint32_t key : expected) ASSERT_TRUE(set.contains(key));
}

TEST_F(ZtlTest, HashSetRehashBeforeFirstInsertOnlySetsCounts) {
  const long baseline = mem_live_count("HSSI");
  ZTL_HASH_SET_LITE set(10);
  // 0 asks for the next grown size instead of giving a literal count.
  set.rehash(0);
  EXPECT_EQ(set.bucket_count(), ztl_hash_lite_50_percent_increase_size(10));
  EXPECT_EQ(set.grow_threshold(), set.bucket_count() * 4 / 5);
  // Neither construction nor this rehash allocates anything, so the first insert has to create the
  // buckets for the new count.
  EXPECT_EQ(mem_live_count("HSSI"), baseline);
  EXPECT_TRUE(set.insert(3));
  EXPECT_TRUE(set.contains(3));
}

TEST_F(ZtlTest, HashSetEraseReturnsSuccessorThenEnd) {
  ZTL_HASH_SET_LITE set(7);
  set.insert(1);
  set.insert(8);  // bucket 1, in front of 1
  set.insert(3);  // bucket 3
  // 1 and 8 both leave 1 modulo 7 and share a chain. A new node goes to its front, so iteration
  // meets 8 before 1.
  auto it = set.begin();
  ASSERT_EQ(*it, 8u);
  it = set.erase(it);  // successor in the same chain
  ASSERT_NE(it, set.end());
  EXPECT_EQ(*it, 1u);
  it = set.erase(it);  // successor in the next non-empty bucket
  ASSERT_NE(it, set.end());
  EXPECT_EQ(*it, 3u);
  it = set.erase(it);  // last node of the last non-empty bucket
  EXPECT_EQ(it, set.end());
  EXPECT_EQ(set.size(), 0u);
  // Erasing the end iterator is allowed and does nothing.
  EXPECT_EQ(set.erase(set.end()), set.end());
  EXPECT_TRUE(set.insert(8));
  EXPECT_EQ(keys_of(set), (std::multiset<uint32_t>{8}));
}

TEST_F(ZtlTest, HashSetEraseWhileIteratingAndReuseErasedNodes) {
  // The test watches the total number of blocks made and not the live ones, because a block freed
  // and allocated again would leave the live count unchanged.
  MEM_TRACKER* blocks_tracker = MEM_TRACKER_THUNK<ZTL_MEM_BLOCK>::get("HSSI");
  ZTL_HASH_SET_LITE set;
  for (uint32_t key = 100; key < 116; ++key) set.insert(key);  // 16 nodes fill one 256-byte block
  const long blocks_made = blocks_tracker->total;

  uint32_t visited = 0;
  // The loop continues from the iterator erase returns; the one passed in refers to a node that is
  // gone and cannot be advanced.
  for (auto it = set.begin(); it != set.end(); ++visited) it = set.erase(it);
  EXPECT_EQ(visited, 16u);
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.begin(), set.end());

  // The second 16 keys fit exactly into the erased nodes. A single node not reused would need
  // another block and raise the total.
  for (uint32_t key = 200; key < 216; ++key) set.insert(key);
  EXPECT_EQ(blocks_tracker->total, blocks_made) << "erased nodes were not reused";
  EXPECT_EQ(set.size(), 16u);
  EXPECT_FALSE(set.contains(100));
}

TEST_F(ZtlTest, HashSetStaleOrForeignIteratorIsInternalError) {
  const char* text = "(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())";
  {
    ZTL_HASH_SET_LITE set(7);
    set.insert(1);
    auto stale = set.begin();
    // Seven buckets have a threshold of 7 * 4 / 5 = 5, so the sixth key forces a rehash and the
    // count of 7 remembered by the iterator no longer matches.
    for (uint32_t key = 2; key < 10; ++key) set.insert(key);  // rehashes
    HOST_INTERNAL_ERROR e = expect_internal_error([&] { set.erase(stale); });
    EXPECT_EQ(e.text(), text);
    EXPECT_EQ(e.domain(), "HSSI");
    EXPECT_EQ(e.source(), "ztl_hash_set_lite_sys");
    EXPECT_TRUE(set.contains(1));
  }
  {
    // Both sets have 7 buckets and hold the same key, so neither the bucket count nor the key can
    // reveal that the iterator belongs to the other set.
    ZTL_HASH_SET_LITE set(7), other(7);
    set.insert(1);
    other.insert(1);
    HOST_INTERNAL_ERROR e = expect_internal_error([&] { set.erase(other.begin()); });
    EXPECT_EQ(e.text(), text);
    EXPECT_TRUE(other.contains(1));
  }
  {
    ZTL_HASH_SET_LITE set(7);
    set.insert(1);
    set.insert(8);
    auto copy = set.find(1);
    // The bucket count stays at 7 between the two calls, so it cannot expose the second one; an
    // iterator that was used to erase must not pass as valid again.
    set.erase(copy);
    HOST_INTERNAL_ERROR e = expect_internal_error([&] { set.erase(copy); });  // already erased
    EXPECT_EQ(e.text(), text);
    EXPECT_EQ(keys_of(set), (std::multiset<uint32_t>{8}));
  }
}

// An insert in front of the iterator's node must not be lost when the node is erased.
TEST_F(ZtlTest, HashSetEraseAfterInsertInFrontOfNode) {
  ZTL_HASH_SET_LITE set(7);
  set.insert(1);
  auto it = set.find(1);
  set.insert(8);  // same bucket, now in front of 1
  // The node headed its chain when the iterator was taken, and now 8 comes before it. The
  // predecessor has to be found at the time of erasing, or unlinking 1 would drop 8 too.
  set.erase(it);
  EXPECT_EQ(keys_of(set), (std::multiset<uint32_t>{8}));
  EXPECT_EQ(set.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// ZTL_HASH

TEST_F(ZtlTest, TextHashValues) {
  // Starting from 0, each character c turns h into h ^ ((h << 5) + (h >> 2) + c). For "ab", 97
  // gives 3104 + 24 + 98 = 3226, and 97 ^ 3226 is 3323. A null text hashes like an empty one.
  const std::pair<const char*, uint32_t> cases[] = {
      {"", 0u},
      {nullptr, 0u},
      {"a", 97u},
      {"ab", 3323u},            // 97 ^ ((97 << 5) + (97 >> 2) + 98)
      {"\xff", 0xFFFFFFFFu},    // bytes count as signed values
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ZTL_HASH_TRAITS<const char*>::hash(text), expected) << (text != nullptr ? text : "(null)");
  }
}

TEST_F(ZtlTest, TextHashMatchesWholeTextsAndKeepsCallersPointer) {
  ZTL_TEXT_HASH map;
  static const char* const alpha = "alpha";
  map[alpha] = 5;
  EXPECT_EQ(map["beta"], 0);  // a new key starts at 0
  EXPECT_EQ(map.size(), 2u);

  const std::string copy = "alpha";  // same text, other storage
  const ZTL_TEXT_HASH::NODE* node = map.find(copy.c_str());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->value, 5);
  // Since the map holds the caller's pointer, the text must stay alive and unchanged for as long
  // as its entry is used.
  EXPECT_EQ(node->key, alpha);  // the key is not copied
  // Shorter and longer texts with a common beginning are different keys: matching covers the whole
  // text.
  EXPECT_EQ(map.find("alph"), nullptr);
  EXPECT_EQ(map.find("alphab"), nullptr);
  EXPECT_EQ(map.find(""), nullptr);
  map[copy.c_str()] += 1;
  EXPECT_EQ(map.find(alpha)->value, 6);
  EXPECT_EQ(map.size(), 2u);
}

TEST_F(ZtlTest, TextHashInsertListSkipsEntryZero) {
  static const char* const names[] = {"unused", "channels", "pll", "data_rate"};
  ZTL_TEXT_HASH map;
  // The count leaves out entry 0, so 3 goes with an array of four. Each name gets its index as
  // value, which is never the 0 that a new key starts with.
  map.insert_list(names, 3);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.find("unused"), nullptr);
  EXPECT_EQ(map.find("channels")->value, 1);
  EXPECT_EQ(map.find("pll")->value, 2);
  EXPECT_EQ(map.find("data_rate")->value, 3);
}

TEST_F(ZtlTest, TextHashGrowsKeepingEntriesAndResetsCollisions) {
  ZTL_TEXT_HASH tiny(1);
  tiny["a"];
  EXPECT_EQ(tiny.collision_count(), 0u);
  tiny["b"];
  tiny["c"];
  EXPECT_EQ(tiny.collision_count(), 2u);
  tiny["d"];  // fourth entry needs 5 buckets: rehash
  EXPECT_GE(tiny.bucket_count(), 5u);
  // Collisions are counted for the current table only, so a rehash starts the count again.
  EXPECT_EQ(tiny.collision_count(), 0u);

  ZTL_TEXT_HASH map;
  // The table wants a quarter more buckets than entries: 48 entries need 60, which 61 covers,
  // while 52 need 65 and trigger growth.
  map.reserve(48);
  EXPECT_EQ(map.bucket_count(), 61u);
  map.reserve(52);
  EXPECT_EQ(map.bucket_count(), ztl_hash_50_percent_increase_size(61));
  map.reserve(1000);
  EXPECT_GE(map.bucket_count(), 1250u);

  std::vector<std::string> texts;
  // All texts are built before the first one is used as a key. The map keeps their c_str()
  // pointers, and a vector that grew later could move the strings and leave those pointers
  // dangling.
  for (int i = 0; i < 2000; ++i) texts.push_back("name_" + std::to_string(i));
  for (int i = 0; i < 2000; ++i) map[texts[i].c_str()] = i;
  EXPECT_EQ(map.size(), 2000u);
  EXPECT_GE(map.bucket_count(), 2500u);
  for (int i = 0; i < 2000; ++i) {
    const auto* node = map.find(texts[i].c_str());
    ASSERT_NE(node, nullptr) << texts[i];
    ASSERT_EQ(node->value, i);
  }
}

TEST_F(ZtlTest, PointerHashHoldsOrderedMapValues) {
  const long baseline = mem_live_count("HSSI");
  {
    // Only the addresses serve as keys; the integers are never read and need no values.
    int atoms[200];
    ZTL_HASH<const int*, std::map<int, int>> map(61);
    for (int i = 0; i < 200; ++i) {
      // The first access creates an empty std::map and the second must reach the same one. Going
      // from 61 buckets to 200 entries also makes the values survive a rehash.
      map[&atoms[i]][i] = 2 * i;
      map[&atoms[i]][-1] = i;
    }
    EXPECT_EQ(map.size(), 200u);
    for (int i = 0; i < 200; ++i) {
      const auto* node = map.find(&atoms[i]);
      ASSERT_NE(node, nullptr);
      ASSERT_EQ(node->value, (std::map<int, int>{{-1, i}, {i, 2 * i}}));
    }
    const int other = 0;
    EXPECT_EQ(map.find(&other), nullptr);
  }
  EXPECT_EQ(mem_live_count("HSSI"), baseline);
}

// ---------------------------------------------------------------------------------------------
// Enum holders, growth functions, memory

enum class POWER_MODE { UP = 0, DOWN = 1, UNKNOWN = 2 };

TEST_F(ZtlTest, EnumHolderValueThroughBaseAndDeleteThroughBase) {
  const long baseline = mem_live_count("HSSI");
  auto* holder =
      mem_new_wrapper<ZTL_ENUM_TYPE<POWER_MODE>>(MEM_TRACKER_THUNK<ZTL_ENUM_TYPE<POWER_MODE>>::get("HSSI"), "test", POWER_MODE::DOWN);
  ZTL_ENUM_BASE* base = holder;
  EXPECT_EQ(base->get_int_value(), 1);
  base->set_int_value(2);
  EXPECT_EQ(holder->get_value(), POWER_MODE::UNKNOWN);
  holder->set_value(POWER_MODE::UP);
  EXPECT_EQ(base->get_int_value(), 0);
  // Deleting through the base pointer must destroy the derived holder and take its allocation off
  // the count, although the static type here is only the base.
  mem_delete_wrapper(base);
  EXPECT_EQ(mem_live_count("HSSI"), baseline);
}

TEST_F(ZtlTest, GrowthFunctions) {
  // The result is the smallest prime not below n, so a prime returns itself. 4294967291 is the
  // largest prime in 32 bits; above it the answer is UINT32_MAX, which is a limit and not a prime.
  const std::pair<uint32_t, uint32_t> primes[] = {
      {0, 2}, {2, 2}, {3, 3}, {4, 5}, {60, 61}, {62, 67}, {97, 97}, {4294967291u, 4294967291u}, {4294967292u, UINT32_MAX},
  };
  for (const auto& [n, expected] : primes) EXPECT_EQ(ztl_hash_lite_get_next_prime(n), expected) << n;

  for (uint32_t n : {0u, 1u, 2u, 61u, 1000u, 1000000u, 2000000000u}) {
    for (uint32_t grown : {ztl_hash_lite_50_percent_increase_size(n), ztl_hash_50_percent_increase_size(n)}) {
      // Growth must add more than half and at most about double: for 61 the result has to lie
      // between 92 and 124. The bounds are computed in 64 bits so that they cannot wrap.
      EXPECT_GE(uint64_t{grown}, uint64_t{n} + n / 2 + 1) << n;
      EXPECT_LE(uint64_t{grown}, uint64_t{n} * 2 + 2) << n;
    }
  }
  // At the top of the range the growth saturates instead of wrapping around.
  EXPECT_EQ(ztl_hash_lite_50_percent_increase_size(3000000000u), 4294967291u);
  EXPECT_EQ(ztl_hash_50_percent_increase_size(4294967291u), UINT32_MAX);
  EXPECT_EQ(ztl_hash_50_percent_increase_size(UINT32_MAX), UINT32_MAX);
}

TEST_F(ZtlTest, NothingStaysAllocatedUnderHssi) {
  const long baseline = mem_live_count("HSSI");
  {
    ZTL_BOOL_VECTOR bits_vector(1971);
    bits_vector.push_back(true);
    ZTL_MEM_POOL pool;
    // 5000 bytes get an exact block and 16 bytes an ordinary one, so the pool's destructor meets
    // both kinds.
    pool.allocate(5000);
    pool.allocate(16);
    ZTL_HASH_SET_LITE set;
    for (uint32_t key = 0; key < 500; ++key) set.insert(key * 7);
    // Erasing everything and inserting one key leaves the set with both unused and linked nodes
    // when it is destroyed.
    for (auto it = set.begin(); it != set.end();) it = set.erase(it);
    set.insert(3);
    ZTL_TEXT_HASH texts;
    static const char* const names[] = {"", "a", "b", "c"};
    texts.insert_list(names, 3);
    // Shows that these containers are counted under the tag at all; without it the final
    // comparison could hold for no reason.
    EXPECT_GT(mem_live_count("HSSI"), baseline);
  }
  EXPECT_EQ(mem_live_count("HSSI"), baseline);
}

}  // namespace
