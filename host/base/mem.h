// Memory service: a tracking allocator with one tracker per (domain, type) and live counts per
// domain, so that a test can show that nothing is left allocated under a domain.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

struct MEM_TRACKER {
  std::string domain;
  std::string type_name;
  long live = 0;   // allocations not yet freed
  long total = 0;  // allocations ever made
};

// Returns the tracker of (domain, type name), creating it on first use. Trackers live as long as
// the process.
MEM_TRACKER* mem_get_tracker(const char* domain, const char* type_name);

// Raw tracked memory. Every block carries a small header that names its tracker, so that
// mem_free needs nothing but the pointer.
void* mem_alloc(std::size_t size, MEM_TRACKER* tracker, const char* source);
void mem_free(void* p) noexcept;

// Live allocations under a domain (all types), and the per-type breakdown for reports.
long mem_live_count(const char* domain);
std::vector<std::pair<std::string, long>> mem_live_by_type(const char* domain);

// A memory-tracking domain: opened by the constructor, closed by the destructor.
class MEM_INITIALIZER {
 public:
  explicit MEM_INITIALIZER(const char* domain);
  ~MEM_INITIALIZER();
  MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
  MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;

 private:
  std::string m_domain;
};
bool mem_domain_is_open(const char* domain);

// Per-type tracker of one domain.
template <class T>
struct MEM_TRACKER_THUNK {
  static MEM_TRACKER* get(const char* domain) { return mem_get_tracker(domain, typeid(T).name()); }
};

template <class T, class... Args>
T* mem_new_wrapper(MEM_TRACKER* tracker, const char* source, Args&&... args) {
  void* p = mem_alloc(sizeof(T), tracker, source);
  try {
    return ::new (p) T(std::forward<Args>(args)...);
  } catch (...) {
    mem_free(p);
    throw;
  }
}

// Destroys an object made by mem_new_wrapper; a polymorphic object may be passed through any of
// its bases (its virtual destructor runs and the whole block is freed).
template <class T>
void mem_delete_wrapper(T* p) {
  if (p == nullptr) return;
  void* block;
  if constexpr (std::is_polymorphic_v<T>) {
    block = dynamic_cast<void*>(p);
  } else {
    block = static_cast<void*>(p);
  }
  p->~T();
  mem_free(block);
}

template <class T>
T* mem_new_array_wrapper(MEM_TRACKER* tracker, const char* source, std::size_t n) {
  static_assert(std::is_trivially_destructible_v<T>, "arrays hold plain records");
  auto* header = static_cast<std::size_t*>(mem_alloc(sizeof(std::size_t) * 2 + sizeof(T) * n, tracker, source));
  header[0] = n;
  T* first = reinterpret_cast<T*>(header + 2);
  for (std::size_t i = 0; i < n; ++i) ::new (first + i) T();
  return first;
}

template <class T>
void mem_delete_array_wrapper(T* p) {
  if (p == nullptr) return;
  mem_free(reinterpret_cast<std::size_t*>(p) - 2);
}

// Containers and strings use the standard allocator; the tracked allocations are the objects.
template <class T>
using MEM_STL_ALLOCATOR = std::allocator<T>;

// Class-level operators for host base classes whose objects the host deletes with plain delete
// (modules, messages): they route through the tracked allocator under the "HOST" domain unless
// the object was made by mem_new_wrapper with its own tracker.
#define MEM_TRACKED_CLASS_OPERATORS                                                        \
  static void* operator new(std::size_t size) {                                            \
    return mem_alloc(size, mem_get_tracker("HOST", "untyped"), __FILE__);                  \
  }                                                                                        \
  static void* operator new(std::size_t, void* where) noexcept { return where; }           \
  static void operator delete(void* p) noexcept { mem_free(p); }                           \
  static void operator delete(void*, void*) noexcept {}
