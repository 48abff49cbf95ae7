// Block pool for small fixed records: hands out pieces cut from larger blocks and frees them all
// at once. Nothing is given back before release().
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include "host/base/mem.h"

// One block of the pool: its data array and the part not yet handed out.
struct ZTL_MEM_BLOCK {
  ZTL_MEM_BLOCK* next = nullptr;
  char* data = nullptr;      // start of the data array
  char* free_pos = nullptr;  // first byte not handed out
  uint32_t free_bytes = 0;

  uint32_t size() const { return static_cast<uint32_t>(free_pos - data) + free_bytes; }
};

class ZTL_MEM_POOL {
 public:
  ZTL_MEM_POOL() = default;
  ~ZTL_MEM_POOL() { release(); }
  ZTL_MEM_POOL(const ZTL_MEM_POOL&) = delete;
  ZTL_MEM_POOL& operator=(const ZTL_MEM_POOL&) = delete;

  // Returns `size` bytes (rounded up to a multiple of 8, 8-byte aligned) that stay valid until
  // release().
  void* allocate(uint32_t size) {
    if (size > UINT32_MAX - 7) throw std::bad_alloc();
    const uint32_t s = (size + 7u) & ~7u;

    if (m_head != nullptr && m_head->free_bytes >= s) return cut(m_head, s);

    ZTL_MEM_BLOCK* const old_head = m_head;
    ZTL_MEM_BLOCK* const second = old_head != nullptr ? old_head->next : nullptr;
    if (second != nullptr && second->free_bytes >= s) {
      // The second block serves the request and moves to the front.
      void* p = cut(second, s);
      m_head = second;
      old_head->next = nullptr;
      reinsert(old_head);
      return p;
    }

    uint32_t bytes = s;
    if (s < m_block_size) {
      bytes = size_class(m_block_size);
      if (--m_countdown == 0) {
        m_countdown = m_countdown_reset;
        m_block_size = std::min(m_block_size * 2, m_max_block_size);
      }
    }
    ZTL_MEM_BLOCK* const block = make_block(bytes);
    void* p = cut(block, s);

    if (block->free_bytes <= m_retire_threshold) {
      append(block);
      return p;
    }
    block->next = second;
    m_head = block;
    if (second == nullptr) m_tail = block;
    if (old_head != nullptr) {
      old_head->next = nullptr;
      reinsert(old_head);
    }
    return p;
  }

  // Frees every block, in list order. The pool can be used again afterwards.
  void release() {
    ZTL_MEM_BLOCK* block = m_head;
    while (block != nullptr) {
      ZTL_MEM_BLOCK* next = block->next;
      mem_free(block->data);
      mem_delete_wrapper(block);
      block = next;
    }
    m_head = nullptr;
    m_tail = nullptr;
  }

  // Size of a block made for the block size `s`: allocator-friendly size classes.
  static uint32_t size_class(uint32_t s) {
    auto round_up = [](uint32_t v, uint32_t step) { return (v + step - 1) / step * step; };
    if (s <= 8) return 8;
    if (s <= 64) return round_up(s, 8);
    if (s <= 128) return round_up(s, 16);
    if (s <= 256) return round_up(s, 32);
    if (s <= 512) return round_up(s, 64);
    if (s <= 1024) return round_up(s, 128);
    if (s <= 1792) return 1792;
    if (s <= 2688) return 2688;
    if (s <= 4032) return 4032;
    if (s <= 5376) return 5376;
    if (s <= 8128) return 8128;
    return round_up(s, 16);
  }

  // The block size that the next block made for a small request is sized from.
  uint32_t block_size() const { return m_block_size; }
  // The block list, head first: the head serves requests; the others follow by decreasing free
  // space, nearly full blocks at the tail.
  const ZTL_MEM_BLOCK* first_block() const { return m_head; }

 private:
  static MEM_TRACKER* data_tracker() {
    static MEM_TRACKER* const t = mem_get_tracker("HSSI", "ZTL_MEM_POOL data");
    return t;
  }
  static MEM_TRACKER* block_tracker() {
    static MEM_TRACKER* const t = MEM_TRACKER_THUNK<ZTL_MEM_BLOCK>::get("HSSI");
    return t;
  }

  static ZTL_MEM_BLOCK* make_block(uint32_t bytes) {
    char* data = static_cast<char*>(mem_alloc(bytes, data_tracker(), "ztl_mem_pool_sys"));
    ZTL_MEM_BLOCK* block;
    try {
      block = mem_new_wrapper<ZTL_MEM_BLOCK>(block_tracker(), "ztl_mem_pool_sys");
    } catch (...) {
      mem_free(data);
      throw;
    }
    block->data = data;
    block->free_pos = data;
    block->free_bytes = bytes;
    return block;
  }

  static void* cut(ZTL_MEM_BLOCK* block, uint32_t s) {
    char* p = block->free_pos;
    block->free_pos += s;
    block->free_bytes -= s;
    return p;
  }

  void append(ZTL_MEM_BLOCK* block) {
    block->next = nullptr;
    if (m_tail != nullptr) {
      m_tail->next = block;
    } else {
      m_head = block;
    }
    m_tail = block;
  }

  // Puts a block that left the front back into the list: one with useful free space goes before
  // the first later block that has no more; a nearly full one goes to the tail.
  void reinsert(ZTL_MEM_BLOCK* block) {
    if (block->free_bytes > m_retire_threshold) {
      for (ZTL_MEM_BLOCK* b = m_head; b->next != nullptr; b = b->next) {
        if (b->next->free_bytes <= block->free_bytes) {
          block->next = b->next;
          b->next = block;
          return;
        }
      }
    }
    append(block);
  }

  uint8_t m_countdown = 4;  // new blocks until the block size doubles
  uint8_t m_countdown_reset = 4;
  uint32_t m_block_size = 256;
  uint32_t m_max_block_size = 4096;
  uint32_t m_retire_threshold = 7;  // blocks with at most this many free bytes go to the tail
  ZTL_MEM_BLOCK* m_head = nullptr;
  ZTL_MEM_BLOCK* m_tail = nullptr;
};
