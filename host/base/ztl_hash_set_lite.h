// Light hash set of unsigned 32-bit keys. Nodes come from a block pool and erased nodes go to a
// free list, so the set never frees a single node; everything goes at once when the set ends.
#pragma once

#include <cstdint>
#include <new>

#include "host/base/mem.h"
#include "host/base/ztl_mem_pool.h"
#include "host/msg/msg.h"

// Smallest prime at or above n (2 for n up to 2); UINT32_MAX beyond the largest 32-bit prime.
uint32_t ztl_hash_lite_get_next_prime(uint32_t n);
// A bucket count about half as large again as n, always above n until the 32-bit range ends.
uint32_t ztl_hash_lite_50_percent_increase_size(uint32_t n);

struct ZTL_HASH_SET_LITE_NODE {
  uint32_t key;
  ZTL_HASH_SET_LITE_NODE* next;
};
// Nodes are cut from the pool in 16-byte pieces; measure before making the node larger.
static_assert(sizeof(ZTL_HASH_SET_LITE_NODE) == 16, "hash set node must stay 16 bytes");

class ZTL_HASH_SET_LITE {
  using NODE = ZTL_HASH_SET_LITE_NODE;

 public:
  // Forward iterator over the keys, bucket by bucket. It stays usable across inserts that do not
  // rehash; erase() needs one made at the set's current bucket count.
  class iterator {
   public:
    iterator() = default;
    uint32_t operator*() const { return m_node->key; }
    iterator& operator++() {
      if (m_node->next != nullptr) {
        m_node = m_node->next;
      } else {
        *this = m_set->first_from(m_bucket + 1);
      }
      return *this;
    }
    bool operator==(const iterator& other) const { return m_node == other.m_node; }

   private:
    friend class ZTL_HASH_SET_LITE;
    iterator(const ZTL_HASH_SET_LITE* set, NODE* node, uint32_t bucket)
        : m_set(set), m_node(node), m_bucket(bucket), m_bucket_cnt(set->m_bucket_count) {}

    const ZTL_HASH_SET_LITE* m_set = nullptr;
    NODE* m_node = nullptr;
    uint32_t m_bucket = 0;
    uint32_t m_bucket_cnt = 0;  // the set's bucket count when the iterator was made
  };

  // The set grows when its element count exceeds four fifths of the bucket count. A bucket count
  // of 0 is taken as 1.
  explicit ZTL_HASH_SET_LITE(uint32_t bucket_count = 61)
      : m_bucket_count(bucket_count != 0 ? bucket_count : 1), m_threshold(four_fifths(m_bucket_count)) {}
  ~ZTL_HASH_SET_LITE() {
    if (m_pool != nullptr) {
      m_count = 0;
      m_free_list = nullptr;
      m_pool->release();
      mem_delete_wrapper(m_pool);
      m_pool = nullptr;
    }
    mem_delete_array_wrapper(m_buckets);
    m_buckets = nullptr;
  }
  ZTL_HASH_SET_LITE(const ZTL_HASH_SET_LITE&) = delete;
  ZTL_HASH_SET_LITE& operator=(const ZTL_HASH_SET_LITE&) = delete;

  // Adds the key; false when it is already there.
  bool insert(uint32_t key) {
    if (m_buckets == nullptr) {
      m_buckets = allocate_buckets(m_bucket_count);
      m_pool = mem_new_wrapper<ZTL_MEM_POOL>(pool_tracker(), "ztl_hash_set_lite_sys");
    }
    NODE** bucket = &m_buckets[key % m_bucket_count];
    for (NODE* n = *bucket; n != nullptr; n = n->next) {
      if (n->key == key) return false;
    }
    NODE* node;
    if (m_free_list != nullptr) {
      node = m_free_list;
      m_free_list = node->next;
    } else {
      node = ::new (m_pool->allocate(sizeof(NODE))) NODE;
    }
    node->key = key;
    node->next = *bucket;
    *bucket = node;
    if (++m_count > m_threshold) rehash(0);
    return true;
  }

  iterator find(uint32_t key) const {
    if (m_buckets == nullptr) return end();
    const uint32_t b = key % m_bucket_count;
    for (NODE* n = m_buckets[b]; n != nullptr; n = n->next) {
      if (n->key == key) return iterator(this, n, b);
    }
    return end();
  }
  bool contains(uint32_t key) const { return find(key) != end(); }

  // Removes the iterator's key and returns the iterator to the key after it (end() after the
  // last). An end iterator returns end().
  iterator erase(iterator it) {
    if (it.m_node == nullptr) return end();
    if (!(it.m_set == this && it.m_bucket_cnt == m_bucket_count)) {
      internal_error("(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())", __LINE__);
    }
    // The link to the node is looked up in its chain (short on average) rather than kept in the
    // iterator: an insert at the front of the chain or an erase before the node would leave a
    // remembered predecessor stale.
    NODE** link = &m_buckets[it.m_bucket];
    while (*link != nullptr && *link != it.m_node) link = &(*link)->next;
    if (*link == nullptr) {
      // The node is no longer in the set: the iterator outlived an erase of its key.
      internal_error("(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())", __LINE__);
    }
    NODE* const node = it.m_node;
    iterator successor = node->next != nullptr ? iterator(this, node->next, it.m_bucket) : first_from(it.m_bucket + 1);
    *link = node->next;
    node->key = 0;
    node->next = m_free_list;
    m_free_list = node;
    --m_count;
    return successor;
  }

  // Sets a new bucket count (0: grow by about a half) and moves every key to its new bucket.
  void rehash(uint32_t new_bucket_count) {
    const uint32_t old_count = m_bucket_count;
    m_bucket_count = new_bucket_count != 0 ? new_bucket_count : ztl_hash_lite_50_percent_increase_size(old_count);
    m_threshold = four_fifths(m_bucket_count);
    if (m_buckets == nullptr) return;
    NODE** fresh = allocate_buckets(m_bucket_count);
    for (uint32_t b = 0; b < old_count; ++b) {
      NODE* n = m_buckets[b];
      while (n != nullptr) {
        NODE* next = n->next;
        NODE** target = &fresh[n->key % m_bucket_count];
        n->next = *target;
        *target = n;
        n = next;
      }
    }
    mem_delete_array_wrapper(m_buckets);
    m_buckets = fresh;
  }

  iterator begin() const { return first_from(0); }
  iterator end() const { return iterator(this, nullptr, m_bucket_count); }

  uint32_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  uint32_t bucket_count() const { return m_bucket_count; }
  uint32_t grow_threshold() const { return m_threshold; }

 private:
  static uint32_t four_fifths(uint32_t n) { return static_cast<uint32_t>(uint64_t{n} * 4 / 5); }

  static MEM_TRACKER* bucket_tracker() {
    static MEM_TRACKER* const t = MEM_TRACKER_THUNK<ZTL_HASH_SET_LITE>::get("HSSI");
    return t;
  }
  static MEM_TRACKER* pool_tracker() {
    static MEM_TRACKER* const t = MEM_TRACKER_THUNK<ZTL_MEM_POOL>::get("HSSI");
    return t;
  }
  static NODE** allocate_buckets(uint32_t n) {
    return mem_new_array_wrapper<NODE*>(bucket_tracker(), "ztl_hash_set_lite_sys", n);
  }

  [[noreturn]] static void internal_error(const char* text, int line) {
    MSG_INTERNAL_ERROR::report(text, "HSSI", "ztl_hash_set_lite_sys", line);
  }

  // The first key in bucket b or a later one.
  iterator first_from(uint32_t b) const {
    if (m_buckets != nullptr) {
      for (; b < m_bucket_count; ++b) {
        if (m_buckets[b] != nullptr) return iterator(this, m_buckets[b], b);
      }
    }
    return end();
  }

  uint32_t m_count = 0;
  uint32_t m_bucket_count;
  uint32_t m_threshold;
  NODE** m_buckets = nullptr;      // null until the first insert
  NODE* m_free_list = nullptr;     // erased nodes, reused by insert
  ZTL_MEM_POOL* m_pool = nullptr;  // made with the bucket array
};
