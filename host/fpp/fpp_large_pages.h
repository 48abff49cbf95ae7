// An allocator for large arrays read at scattered places (the router's node records): blocks of
// 1 MB and more are mapped on their own, rounded up to whole 2 MB pages, aligned to 2 MB and
// marked for the kernel's large pages, so that walking them costs few address-translation
// misses. Smaller blocks come from the ordinary heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace fpp_large_pages {
inline constexpr std::size_t k_page = std::size_t(2) << 20;
inline constexpr std::size_t k_least = std::size_t(1) << 20;

inline void* map(std::size_t bytes) {
  const std::size_t size = (bytes + k_page - 1) & ~(k_page - 1);
  // Map one page more than needed and trim both ends to the aligned range.
  void* raw = mmap(nullptr, size + k_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + k_page - 1) & ~(k_page - 1);
  if (aligned != start) munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (tail != start + size + k_page) munmap(reinterpret_cast<void*>(tail), start + size + k_page - tail);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: without it the block still works
#endif
  return reinterpret_cast<void*>(aligned);
}

inline void unmap(void* p, std::size_t bytes) { munmap(p, (bytes + k_page - 1) & ~(k_page - 1)); }
}  // namespace fpp_large_pages

template <class T>
struct FPP_LARGE_PAGE_ALLOCATOR {
  using value_type = T;
  FPP_LARGE_PAGE_ALLOCATOR() = default;
  template <class U>
  FPP_LARGE_PAGE_ALLOCATOR(const FPP_LARGE_PAGE_ALLOCATOR<U>&) {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < fpp_large_pages::k_least) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(fpp_large_pages::map(bytes));
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < fpp_large_pages::k_least) {
      ::operator delete(p);
    } else {
      fpp_large_pages::unmap(p, bytes);
    }
  }
  template <class U>
  bool operator==(const FPP_LARGE_PAGE_ALLOCATOR<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const FPP_LARGE_PAGE_ALLOCATOR<U>&) const {
    return false;
  }
};
