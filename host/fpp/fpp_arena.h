// Chunked storage with fixed addresses for the placement framework's objects.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

// Stable, contiguous storage for the objects of a device or design (locations, routing nodes,
// cells, links): objects are made in chunks and live until the arena ends, so walks over them
// stay in few cache lines and making one costs no allocation of its own.
template <class T>
class FPP_ARENA {
 public:
  FPP_ARENA() = default;
  FPP_ARENA(const FPP_ARENA&) = delete;
  FPP_ARENA& operator=(const FPP_ARENA&) = delete;
  ~FPP_ARENA() {
    for (std::size_t i = 0; i < m_count; ++i) slot(i)->~T();
  }
  // Room for the next object: the caller constructs it there with placement new, then hands it
  // to add(), so an object whose constructor throws is never destroyed.
  void* next() {
    if (m_count == m_chunks.size() * CHUNK) m_chunks.emplace_back(new STORAGE[CHUNK]);
    return slot(m_count);
  }
  T* add(T* object) {
    ++m_count;
    return object;
  }

 private:
  static constexpr std::size_t CHUNK = 512;
  struct STORAGE {
    alignas(T) std::byte bytes[sizeof(T)];
  };
  T* slot(std::size_t i) { return reinterpret_cast<T*>(m_chunks[i / CHUNK][i % CHUNK].bytes); }
  std::vector<std::unique_ptr<STORAGE[]>> m_chunks;
  std::size_t m_count = 0;
};

// The same for objects that find their owner through their own address instead of a pointer
// each: chunks are aligned to their size and start with the owner, so an object's chunk, and the
// owner, is its address rounded down. Made for the device's routing nodes, its most numerous
// objects.
template <class T, class OWNER>
class FPP_OWNED_ARENA {
 public:
  explicit FPP_OWNED_ARENA(OWNER* owner) : m_owner(owner) {}
  FPP_OWNED_ARENA(const FPP_OWNED_ARENA&) = delete;
  FPP_OWNED_ARENA& operator=(const FPP_OWNED_ARENA&) = delete;
  ~FPP_OWNED_ARENA() {
    for (std::size_t i = 0; i < m_count; ++i) slot(i)->~T();
    for (std::byte* chunk : m_chunks) ::operator delete(chunk, std::align_val_t(k_chunk_bytes));
  }
  void* next() {
    if (m_count == m_chunks.size() * k_per_chunk) {
      auto* chunk = static_cast<std::byte*>(::operator new(k_chunk_bytes, std::align_val_t(k_chunk_bytes)));
      *reinterpret_cast<OWNER**>(chunk) = m_owner;
      m_chunks.push_back(chunk);
    }
    return slot(m_count);
  }
  T* add(T* object) {
    ++m_count;
    return object;
  }
  static OWNER* owner_of(const T* object) {
    const auto chunk = reinterpret_cast<std::uintptr_t>(object) & ~(std::uintptr_t{k_chunk_bytes} - 1);
    return *reinterpret_cast<OWNER* const*>(chunk);
  }

 private:
  static constexpr std::size_t k_chunk_bytes = std::size_t(1) << 16;
  // The owner's pointer takes the first slot's place, rounded up to the objects' alignment.
  static constexpr std::size_t k_header = (sizeof(OWNER*) + alignof(T) - 1) / alignof(T) * alignof(T);
  static constexpr std::size_t k_per_chunk = (k_chunk_bytes - k_header) / sizeof(T);
  static_assert(alignof(T) <= k_chunk_bytes && k_per_chunk > 0, "an object fits a chunk");
  T* slot(std::size_t i) { return reinterpret_cast<T*>(m_chunks[i / k_per_chunk] + k_header + (i % k_per_chunk) * sizeof(T)); }
  OWNER* m_owner;
  std::vector<std::byte*> m_chunks;
  std::size_t m_count = 0;
};

template <class T>
class FPP_LIST_POOL;

// A list whose entries live in a block of an FPP_LIST_POOL, in the order added: the small,
// numerous lists of the device (a routing node's fan-outs and fan-ins, a location's parents,
// children, resources and port nodes) without a heap block and a vector's header each. Only the
// pool that owns the block changes it. Not copyable: a caller that changes the list while it walks
// it takes a copy as a vector (`std::vector<T> copy = list;`).
template <class T>
class FPP_POOL_LIST {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = const T*;
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using reverse_iterator = const_reverse_iterator;

  FPP_POOL_LIST() = default;
  FPP_POOL_LIST(const FPP_POOL_LIST&) = delete;
  FPP_POOL_LIST& operator=(const FPP_POOL_LIST&) = delete;

  const_iterator begin() const { return m_data; }
  const_iterator end() const { return m_data + m_size; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  const T& operator[](std::size_t i) const { return m_data[i]; }
  const T& front() const { return m_data[0]; }
  const T& back() const { return m_data[m_size - 1]; }
  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }
  friend bool operator==(const FPP_POOL_LIST& a, const std::vector<T>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  friend class FPP_LIST_POOL<T>;
  T* m_data = nullptr;
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;  // a power of two, or 0
};

// The blocks of FPP_POOL_LISTs: power-of-two sizes cut from slabs, a list's old block kept for
// reuse by its size when the list grows. Everything is freed with the pool, all at once, so the
// entries must need no destructor.
template <class T>
class FPP_LIST_POOL {
  static_assert(std::is_trivially_destructible_v<T> && sizeof(T) >= sizeof(void*), "a free block holds the next free block's address");

 public:
  FPP_LIST_POOL() = default;
  FPP_LIST_POOL(const FPP_LIST_POOL&) = delete;
  FPP_LIST_POOL& operator=(const FPP_LIST_POOL&) = delete;

  void append(FPP_POOL_LIST<T>& list, const T& value) {
    if (list.m_size == list.m_capacity) {
      const unsigned size_log2 = list.m_capacity == 0 ? 0 : static_cast<unsigned>(std::countr_zero(list.m_capacity)) + 1;
      T* block = take(size_log2);
      if (list.m_size != 0) std::copy(list.m_data, list.m_data + list.m_size, block);
      if (list.m_capacity != 0) give(list.m_data, size_log2 - 1);
      list.m_data = block;
      list.m_capacity = uint32_t(1) << size_log2;
    }
    list.m_data[list.m_size++] = value;
  }
  // Removes every entry equal to `value`, keeping the order of the others.
  void remove(FPP_POOL_LIST<T>& list, const T& value) {
    list.m_size = static_cast<uint32_t>(std::remove(list.m_data, list.m_data + list.m_size, value) - list.m_data);
  }

 private:
  // Slabs grow with the pool, from k_first_slab entries up to k_slab, so that a small device
  // takes little and a large one few slabs.
  static constexpr std::size_t k_first_slab = std::size_t(1) << 8;
  static constexpr std::size_t k_slab = std::size_t(1) << 15;
  T* take(unsigned size_log2) {
    if (size_log2 >= 32) throw std::length_error("pool list too long");
    if (T* block = m_free[size_log2]; block != nullptr) {
      std::memcpy(static_cast<void*>(&m_free[size_log2]), static_cast<const void*>(block), sizeof(T*));
      return block;
    }
    const std::size_t size = std::size_t(1) << size_log2;
    if (size > k_slab / 8) {
      m_slabs.emplace_back(new T[size]);
      return m_slabs.back().get();
    }
    if (m_left < size) {
      const std::size_t slab = std::min(k_slab, std::max(k_first_slab, m_slab_total));
      m_slabs.emplace_back(new T[slab]);
      m_next = m_slabs.back().get();
      m_left = slab;
      m_slab_total += slab;
    }
    T* block = m_next;
    m_next += size;
    m_left -= size;
    return block;
  }
  void give(T* block, unsigned size_log2) {
    std::memcpy(static_cast<void*>(block), static_cast<const void*>(&m_free[size_log2]), sizeof(T*));
    m_free[size_log2] = block;
  }

  std::vector<std::unique_ptr<T[]>> m_slabs;
  T* m_next = nullptr;
  std::size_t m_left = 0;
  std::size_t m_slab_total = 0;
  T* m_free[32] = {};  // free blocks by log2 of their size, chained through their first bytes
};
