// Chunked storage with fixed addresses for the placement framework's objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <memory>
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
