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
#include <string_view>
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

// The chunks of the owned arenas below: 64 KB each, aligned to 64 KB. They are carved out of
// 2 MB blocks that the kernel may back with large pages, so that filling a device's arenas costs
// a page fault per 2 MB rather than per 4 KB, and walks over them few address-translation misses.
// A chunk given back is kept for the next arena; the blocks stay mapped until the process ends.
// Built with AddressSanitizer, chunks come from the ordinary heap, so that a use after an arena
// ends is still caught.
namespace fpp_arena_chunks {
inline constexpr std::size_t k_bytes = std::size_t(1) << 16;
void* take();
void give(void* chunk);

// The pool behind take() and give() outside AddressSanitizer builds.
class POOL {
 public:
  POOL() = default;
  POOL(const POOL&) = delete;
  POOL& operator=(const POOL&) = delete;
  void* take();
  void give(void* chunk);

 private:
  std::vector<void*> m_free;    // chunks given back, taken again first
  std::byte* m_next = nullptr;  // the unused rest of the newest block
  std::byte* m_end = nullptr;
  std::size_t m_made = 0;       // chunks carved so far; m_free has room for all of them
};
}  // namespace fpp_arena_chunks

// The same for objects that find their owner and their index through their own address instead
// of fields of their own: chunks are aligned to their size and start with the owner and the index
// of the chunk's first object, so an object's chunk is its address rounded down. Made for the
// device's routing nodes, its most numerous objects.
template <class T, class OWNER>
class FPP_OWNED_ARENA {
 public:
  explicit FPP_OWNED_ARENA(OWNER* owner) : m_owner(owner) {}
  FPP_OWNED_ARENA(const FPP_OWNED_ARENA&) = delete;
  FPP_OWNED_ARENA& operator=(const FPP_OWNED_ARENA&) = delete;
  ~FPP_OWNED_ARENA() {
    for (std::size_t i = 0; i < m_count; ++i) slot(i)->~T();
    for (std::byte* chunk : m_chunks) fpp_arena_chunks::give(chunk);
  }
  void* next() {
    if (m_count == m_chunks.size() * k_per_chunk) {
      if (m_count + k_per_chunk > std::size_t{UINT32_MAX}) throw std::length_error("too many objects in an arena");
      m_chunks.reserve(m_chunks.size() + 1);
      auto* chunk = static_cast<std::byte*>(fpp_arena_chunks::take());
      new (chunk) HEADER{m_owner, static_cast<uint32_t>(m_count)};
      m_chunks.push_back(chunk);
    }
    return slot(m_count);
  }
  T* add(T* object) {
    ++m_count;
    return object;
  }
  // The object of an index below size(), through the table of chunks: no table per object.
  T* at(std::size_t i) const { return slot(i); }
  std::size_t size() const { return m_count; }
  static OWNER* owner_of(const T* object) { return header_of(object)->owner; }
  // The object's index: the count of objects made before it.
  static uint32_t index_of(const T* object) {
    const HEADER* header = header_of(object);
    const auto offset = static_cast<std::size_t>(reinterpret_cast<const std::byte*>(object) - reinterpret_cast<const std::byte*>(header));
    return header->first + static_cast<uint32_t>((offset - k_header) / sizeof(T));
  }

 private:
  struct HEADER {
    OWNER* owner;
    uint32_t first;  // the index of the chunk's first object
  };
  static constexpr std::size_t k_chunk_bytes = fpp_arena_chunks::k_bytes;
  // The header takes the first slot's place, rounded up to the objects' alignment.
  static constexpr std::size_t k_header = (sizeof(HEADER) + alignof(T) - 1) / alignof(T) * alignof(T);
  static constexpr std::size_t k_per_chunk = (k_chunk_bytes - k_header) / sizeof(T);
  static_assert(alignof(T) <= k_chunk_bytes && alignof(HEADER) <= k_chunk_bytes && k_per_chunk > 0, "an object fits a chunk");
  static const HEADER* header_of(const T* object) {
    const auto chunk = reinterpret_cast<std::uintptr_t>(object) & ~(std::uintptr_t{k_chunk_bytes} - 1);
    return reinterpret_cast<const HEADER*>(chunk);
  }
  T* slot(std::size_t i) const { return reinterpret_cast<T*>(m_chunks[i / k_per_chunk] + k_header + (i % k_per_chunk) * sizeof(T)); }
  OWNER* m_owner;
  std::vector<std::byte*> m_chunks;
  std::size_t m_count = 0;
};

// A random-access iterator that yields values, not references: GET(source, position) is the
// value at a position (an index, or a pointer into a list of ids).
template <class V, class SOURCE, class POS, V (*GET)(const SOURCE*, POS)>
class FPP_VALUE_ITERATOR {
 public:
  using iterator_concept = std::random_access_iterator_tag;
  using iterator_category = std::input_iterator_tag;
  using value_type = V;
  using difference_type = std::ptrdiff_t;
  using reference = V;

  FPP_VALUE_ITERATOR() = default;
  FPP_VALUE_ITERATOR(const SOURCE* source, POS pos) : m_source(source), m_pos(pos) {}
  V operator*() const { return GET(m_source, m_pos); }
  // Member access of a value that is a record (`it->owned`), through a copy of the value.
  struct ARROW {
    V value;
    const V* operator->() const { return &value; }
  };
  ARROW operator->() const { return ARROW{**this}; }
  V operator[](difference_type n) const { return *(*this + n); }
  FPP_VALUE_ITERATOR& operator++() { ++m_pos; return *this; }
  FPP_VALUE_ITERATOR operator++(int) { FPP_VALUE_ITERATOR old = *this; ++m_pos; return old; }
  FPP_VALUE_ITERATOR& operator--() { --m_pos; return *this; }
  FPP_VALUE_ITERATOR operator--(int) { FPP_VALUE_ITERATOR old = *this; --m_pos; return old; }
  FPP_VALUE_ITERATOR& operator+=(difference_type n) { m_pos += n; return *this; }
  FPP_VALUE_ITERATOR& operator-=(difference_type n) { m_pos -= n; return *this; }
  friend FPP_VALUE_ITERATOR operator+(FPP_VALUE_ITERATOR it, difference_type n) { return it += n; }
  friend FPP_VALUE_ITERATOR operator+(difference_type n, FPP_VALUE_ITERATOR it) { return it += n; }
  friend FPP_VALUE_ITERATOR operator-(FPP_VALUE_ITERATOR it, difference_type n) { return it -= n; }
  friend difference_type operator-(const FPP_VALUE_ITERATOR& a, const FPP_VALUE_ITERATOR& b) { return static_cast<difference_type>(a.m_pos - b.m_pos); }
  friend bool operator==(const FPP_VALUE_ITERATOR& a, const FPP_VALUE_ITERATOR& b) { return a.m_pos == b.m_pos; }
  friend auto operator<=>(const FPP_VALUE_ITERATOR& a, const FPP_VALUE_ITERATOR& b) { return a.m_pos <=> b.m_pos; }

 private:
  const SOURCE* m_source = nullptr;
  POS m_pos{};
};

// The objects of an FPP_OWNED_ARENA in index order, as pointers: a view that reads the arena's
// chunk table instead of keeping a pointer per object. It sees objects added later; its iterators
// stay valid while objects are added.
template <class T, class OWNER>
class FPP_ARENA_VIEW {
 public:
  using ARENA = FPP_OWNED_ARENA<T, OWNER>;
  static T* get(const ARENA* arena, std::size_t index) { return arena->at(index); }
  using iterator = FPP_VALUE_ITERATOR<T*, ARENA, std::size_t, &FPP_ARENA_VIEW::get>;
  using value_type = T*;
  using size_type = std::size_t;
  using const_iterator = iterator;

  explicit FPP_ARENA_VIEW(const ARENA& arena) : m_arena(&arena) {}
  iterator begin() const { return iterator(m_arena, 0); }
  iterator end() const { return iterator(m_arena, m_arena->size()); }
  std::size_t size() const { return m_arena->size(); }
  bool empty() const { return size() == 0; }
  T* operator[](std::size_t i) const { return m_arena->at(i); }
  T* front() const { return m_arena->at(0); }
  T* back() const { return m_arena->at(size() - 1); }
  operator std::vector<T*>() const { return std::vector<T*>(begin(), end()); }

 private:
  const ARENA* m_arena;
};

// A vector whose elements never move: pages of 2^PAGE_BITS elements, made as it grows, so that
// growing copies nothing and the last page is the only one partly unused.
template <class T, unsigned PAGE_BITS>
class FPP_PAGED_VECTOR {
 public:
  FPP_PAGED_VECTOR() = default;
  FPP_PAGED_VECTOR(const FPP_PAGED_VECTOR&) = delete;
  FPP_PAGED_VECTOR& operator=(const FPP_PAGED_VECTOR&) = delete;

  T& push_back(const T& value) {
    if ((m_size & k_mask) == 0) m_pages.emplace_back(new T[k_page]);
    T& slot = m_pages.back()[m_size & k_mask];
    slot = value;
    ++m_size;
    return slot;
  }
  T& operator[](std::size_t i) { return m_pages[i >> PAGE_BITS][i & k_mask]; }
  const T& operator[](std::size_t i) const { return m_pages[i >> PAGE_BITS][i & k_mask]; }
  std::size_t size() const { return m_size; }
  template <class F>
  void for_each(F&& f) {
    for (std::size_t i = 0; i < m_size; ++i) f((*this)[i]);
  }

 private:
  static constexpr std::size_t k_page = std::size_t(1) << PAGE_BITS;
  static constexpr std::size_t k_mask = k_page - 1;
  std::vector<std::unique_ptr<T[]>> m_pages;
  std::size_t m_size = 0;
};

// Stored entries seen as values: GET(source, entry) makes the value of each (a location's port
// entries as (port, node) pairs). Valid until the list it views changes.
template <class V, class SOURCE, class E, V (*GET)(const SOURCE*, const E*)>
class FPP_MAPPED_LIST {
 public:
  using iterator = FPP_VALUE_ITERATOR<V, SOURCE, const E*, GET>;
  using const_iterator = iterator;
  using value_type = V;
  using size_type = std::size_t;

  FPP_MAPPED_LIST(const SOURCE* source, const E* data, std::size_t size) : m_source(source), m_data(data), m_size(size) {}
  iterator begin() const { return iterator(m_source, m_data); }
  iterator end() const { return iterator(m_source, m_data + m_size); }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  V operator[](std::size_t i) const { return GET(m_source, m_data + i); }
  V front() const { return (*this)[0]; }
  V back() const { return (*this)[m_size - 1]; }
  operator std::vector<V>() const { return std::vector<V>(begin(), end()); }
  friend bool operator==(const FPP_MAPPED_LIST& a, const std::vector<V>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  const SOURCE* m_source;
  const E* m_data;
  std::size_t m_size;
};

// Lists of small entries (a routing node's fan-outs and fan-ins as node ids, a location's port
// nodes) addressed by 32-bit offsets instead of pointers. A list is the offset of its block and its size, kept by its owner;
// its block holds bit_ceil(size) entries (none for an empty list), so the list needs no field for
// its capacity. Blocks are cut from slabs, and a list's old block is kept for reuse by its size.
// Offsets run through the slabs in pages of k_page entries: a table of pages finds an entry.
// Everything is freed with the pool, all at once.
template <class T>
class FPP_OFFSET_POOL {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) >= sizeof(uint32_t), "a free block holds the next free block's offset");

 public:
  FPP_OFFSET_POOL() { std::fill(std::begin(m_free), std::end(m_free), k_none); }
  FPP_OFFSET_POOL(const FPP_OFFSET_POOL&) = delete;
  FPP_OFFSET_POOL& operator=(const FPP_OFFSET_POOL&) = delete;

  // The entries of the list at `at` of `size` entries: null for an empty list. Valid until the
  // list changes; other lists' changes move nothing.
  const T* data(uint32_t at, uint32_t size) const { return size == 0 ? nullptr : entry(at); }

  void append(uint32_t& at, uint32_t& size, const T& value) {
    if (std::has_single_bit(size) || size == 0) {  // the block is full
      if (size == UINT32_MAX / 2 + 1) throw std::length_error("pool list too long");
      const unsigned size_log2 = size == 0 ? 0 : static_cast<unsigned>(std::countr_zero(size)) + 1;
      const uint32_t block = take(size_log2);
      if (size != 0) {
        std::copy(entry(at), entry(at) + size, entry(block));
        give(at, size_log2 - 1);
      }
      at = block;
    }
    entry(at)[size++] = value;
  }
  // Removes every entry equal to `value`, keeping the order of the others. The list moves to a
  // smaller block when it fits one.
  void remove(uint32_t& at, uint32_t& size, const T& value) {
    if (size == 0) return;
    T* data = entry(at);
    const auto kept = static_cast<uint32_t>(std::remove(data, data + size, value) - data);
    if (kept == size) return;
    const unsigned old_log2 = block_log2(size);
    if (kept == 0) {
      give(at, old_log2);
      at = 0;
    } else if (const unsigned new_log2 = block_log2(kept); new_log2 < old_log2) {
      const uint32_t block = take(new_log2);
      std::copy(entry(at), entry(at) + kept, entry(block));
      give(at, old_log2);
      at = block;
    }
    size = kept;
  }

 private:
  static constexpr unsigned k_page_bits = 10;
  static constexpr uint32_t k_page = uint32_t(1) << k_page_bits;
  // Slabs grow with the pool, from one page up to k_slab entries, so that a small device takes
  // little and a large one few slabs. A block larger than k_slab / 8 gets a slab of its own.
  static constexpr uint32_t k_slab = uint32_t(1) << 15;
  static constexpr uint32_t k_none = UINT32_MAX;  // the end of a chain of free blocks

  // log2 of the block of a list of `size` entries (size > 0).
  static unsigned block_log2(uint32_t size) { return static_cast<unsigned>(std::bit_width(size - 1)); }
  T* entry(uint32_t at) const { return m_pages[at >> k_page_bits] + (at & (k_page - 1)); }

  uint32_t take(unsigned size_log2) {
    if (uint32_t block = m_free[size_log2]; block != k_none) {
      std::memcpy(&m_free[size_log2], static_cast<const void*>(entry(block)), sizeof(uint32_t));
      return block;
    }
    const uint32_t size = uint32_t(1) << size_log2;
    if (size > k_slab / 8) return add_slab(size);
    if (m_left < size) {
      const uint32_t slab = std::min(k_slab, std::max(k_page, m_end));
      m_next = add_slab(slab);
      m_left = slab;
    }
    const uint32_t block = m_next;
    m_next += size;
    m_left -= size;
    return block;
  }
  void give(uint32_t block, unsigned size_log2) {
    std::memcpy(static_cast<void*>(entry(block)), &m_free[size_log2], sizeof(uint32_t));
    m_free[size_log2] = block;
  }
  // A new slab of `size` entries (rounded up to whole pages): its offset.
  uint32_t add_slab(uint32_t size) {
    const std::size_t pages = (std::size_t{size} + k_page - 1) / k_page;
    if (std::size_t{m_end} + pages * k_page > std::size_t{UINT32_MAX}) throw std::length_error("edge pool full");
    m_slabs.emplace_back(new T[pages * k_page]);
    for (std::size_t p = 0; p < pages; ++p) m_pages.push_back(m_slabs.back().get() + p * k_page);
    const uint32_t at = m_end;
    m_end += static_cast<uint32_t>(pages * k_page);
    return at;
  }

  std::vector<std::unique_ptr<T[]>> m_slabs;
  std::vector<T*> m_pages;
  uint32_t m_end = 0;   // the offset past the last slab
  uint32_t m_next = 0;  // the next block of the current slab
  uint32_t m_left = 0;  // entries left in the current slab
  uint32_t m_free[32];  // free blocks by log2 of their size, chained through their first entries
};

// The pool of id lists.
using FPP_ID_POOL = FPP_OFFSET_POOL<uint32_t>;

template <class T>
class FPP_LIST_POOL;

// A list whose entries live in a block of an FPP_LIST_POOL, in the order added: the small,
// numerous lists of the device (a location's parents, children, resources and port nodes) without
// a heap block and a vector's header each. Only the pool that owns the block changes it. Not copyable: a caller that changes the list while it walks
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

// Texts that keep their address for as long as the store lasts (the device's location names),
// packed into chunks without a heap block or a string header each. Each text is stored with a
// terminating null, so its view's data is also a C string. A text never straddles two chunks; one
// longer than a chunk gets a chunk of its own.
class FPP_TEXT_STORE {
 public:
  FPP_TEXT_STORE() = default;
  FPP_TEXT_STORE(const FPP_TEXT_STORE&) = delete;
  FPP_TEXT_STORE& operator=(const FPP_TEXT_STORE&) = delete;

  // A lasting copy of the text, followed by a null.
  std::string_view add(std::string_view text) {
    if (text.empty()) return std::string_view("", 0);
    const std::size_t need = text.size() + 1;
    if (need > m_left) {
      const std::size_t size = std::max(k_chunk, need);
      m_chunks.emplace_back(new char[size]);
      m_next = m_chunks.back().get();
      m_left = size;
    }
    std::memcpy(m_next, text.data(), text.size());
    m_next[text.size()] = '\0';
    const std::string_view copy(m_next, text.size());
    m_next += need;
    m_left -= need;
    return copy;
  }

 private:
  static constexpr std::size_t k_chunk = std::size_t(1) << 16;
  std::vector<std::unique_ptr<char[]>> m_chunks;
  char* m_next = nullptr;
  std::size_t m_left = 0;
};
