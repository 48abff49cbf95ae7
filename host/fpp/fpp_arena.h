// Chunked storage with fixed addresses for the placement framework's objects.
#pragma once

#include <cstddef>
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
