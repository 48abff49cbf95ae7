// Chained hash map with a pluggable hash/equality policy. The default instance maps
// zero-terminated texts to 32-bit integers; the texts are not copied, so they must outlive the map
// (static texts). A pointer-keyed instance maps objects by identity.
#pragma once

#include <concepts>
#include <cstdint>

#include "host/base/gen.h"
#include "host/base/mem.h"

// A bucket count about half as large again as n, always above n until the 32-bit range ends.
uint32_t ztl_hash_50_percent_increase_size(uint32_t n);

// Hash and equality of a key type: static `uint32_t hash(KEY)` and `bool equal(KEY, KEY)`.
template <class KEY>
struct ZTL_HASH_TRAITS;

// Texts compare by content. A null text hashes as the empty text and equals only null.
template <>
struct ZTL_HASH_TRAITS<const char*> {
  static uint32_t hash(const char* text) {
    uint32_t h = 0;
    if (text == nullptr) return h;
    for (const char* p = text; *p != '\0'; ++p) {
      const auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
      h ^= (h << 5) + (h >> 2) + c;
    }
    return h;
  }
  static bool equal(const char* a, const char* b) { return gen_strcmp(a, b) == 0; }
};

// Other pointers compare by identity; the address bits are mixed so that aligned addresses spread
// over the buckets.
template <class T>
struct ZTL_HASH_TRAITS<T*> {
  static uint32_t hash(T* p) {
    uint64_t v = reinterpret_cast<uintptr_t>(p);
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return static_cast<uint32_t>(v);
  }
  static bool equal(T* a, T* b) { return a == b; }
};

template <class KEY, class VALUE>
struct ZTL_HASH_NODE {
  explicit ZTL_HASH_NODE(const KEY& k) : key(k) {}

  KEY key;
  VALUE value{};  // 0 for integers when the node is made
  ZTL_HASH_NODE* next = nullptr;
  ZTL_HASH_NODE* prev = nullptr;
};

template <class KEY = const char*, class VALUE = int32_t, class TRAITS = ZTL_HASH_TRAITS<KEY>>
class ZTL_HASH {
 public:
  using NODE = ZTL_HASH_NODE<KEY, VALUE>;

  // A bucket count of 0 is taken as 1.
  explicit ZTL_HASH(uint32_t bucket_count = 61) : m_bucket_count(bucket_count != 0 ? bucket_count : 1) {}
  ~ZTL_HASH() {
    if (m_buckets != nullptr) {
      for (uint32_t b = 0; b < m_bucket_count; ++b) {
        NODE* n = m_buckets[b];
        while (n != nullptr) {
          NODE* next = n->next;
          mem_delete_wrapper(n);
          n = next;
        }
      }
      mem_delete_array_wrapper(m_buckets);
    }
  }
  ZTL_HASH(const ZTL_HASH&) = delete;
  ZTL_HASH& operator=(const ZTL_HASH&) = delete;

  // The value of the key; a missing key is added with a value-initialised value (0).
  VALUE& operator[](const KEY& key) {
    if (NODE* found = find(key)) return found->value;
    if (m_buckets == nullptr) m_buckets = allocate_buckets(m_bucket_count);
    NODE* node = mem_new_wrapper<NODE>(node_tracker(), "ztl_hash_sys", key);
    NODE** bucket = &m_buckets[TRAITS::hash(key) % m_bucket_count];
    if (*bucket != nullptr) ++m_collisions;
    push_front(bucket, node);
    ++m_count;
    reserve(m_count);
    return node->value;
  }

  // The node of the key, or null.
  NODE* find(const KEY& key) {
    if (m_buckets == nullptr) return nullptr;
    for (NODE* n = m_buckets[TRAITS::hash(key) % m_bucket_count]; n != nullptr; n = n->next) {
      if (TRAITS::equal(n->key, key)) return n;
    }
    return nullptr;
  }
  const NODE* find(const KEY& key) const { return const_cast<ZTL_HASH*>(this)->find(key); }

  // Grows the bucket count until n entries fill at most four fifths of the buckets.
  void reserve(uint32_t n) {
    const uint64_t needed = uint64_t{n / 4} * 5;
    if (m_bucket_count >= needed) return;
    uint32_t count = m_bucket_count;
    while (count < needed) {
      const uint32_t next = ztl_hash_50_percent_increase_size(count);
      if (next <= count) break;  // the 32-bit range is exhausted
      count = next;
    }
    rehash_to(count);
  }

  // Adds keys[1] .. keys[n], each with its index as value; keys[0] is not used.
  void insert_list(const KEY* keys, uint32_t n)
    requires std::constructible_from<VALUE, uint32_t>
  {
    for (uint32_t i = 1; i <= n; ++i) (*this)[keys[i]] = VALUE(i);
  }

  uint32_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  uint32_t bucket_count() const { return m_bucket_count; }
  // Inserts into non-empty buckets since the last rehash (statistics).
  uint32_t collision_count() const { return m_collisions; }

 private:
  static MEM_TRACKER* node_tracker() {
    static MEM_TRACKER* const t = MEM_TRACKER_THUNK<NODE>::get("HSSI");
    return t;
  }
  static MEM_TRACKER* bucket_tracker() {
    static MEM_TRACKER* const t = MEM_TRACKER_THUNK<ZTL_HASH>::get("HSSI");
    return t;
  }
  static NODE** allocate_buckets(uint32_t n) { return mem_new_array_wrapper<NODE*>(bucket_tracker(), "ztl_hash_sys", n); }

  static void push_front(NODE** bucket, NODE* node) {
    node->prev = nullptr;
    node->next = *bucket;
    if (*bucket != nullptr) (*bucket)->prev = node;
    *bucket = node;
  }

  void rehash_to(uint32_t count) {
    m_collisions = 0;
    if (m_buckets == nullptr) {
      m_bucket_count = count;
      return;
    }
    NODE** fresh = allocate_buckets(count);
    for (uint32_t b = 0; b < m_bucket_count; ++b) {
      NODE* n = m_buckets[b];
      while (n != nullptr) {
        NODE* next = n->next;
        push_front(&fresh[TRAITS::hash(n->key) % count], n);
        n = next;
      }
    }
    mem_delete_array_wrapper(m_buckets);
    m_buckets = fresh;
    m_bucket_count = count;
  }

  uint32_t m_bucket_count;
  uint32_t m_count = 0;
  NODE** m_buckets = nullptr;  // made on the first insert
  uint32_t m_collisions = 0;
};

// The text-keyed map.
using ZTL_TEXT_HASH = ZTL_HASH<const char*, int32_t>;
