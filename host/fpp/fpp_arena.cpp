#include "host/fpp/fpp_arena.h"

#include <mutex>

#include "host/base/sanitizer.h"
#include "host/fpp/fpp_large_pages.h"

namespace fpp_arena_chunks {
namespace {

constexpr bool k_heap = k_address_sanitizer;

static_assert(fpp_large_pages::k_page % k_bytes == 0, "a block holds whole chunks");

std::mutex& pool_mutex() {
  static std::mutex* m = new std::mutex();  // never destroyed, like the pool
  return *m;
}

POOL& pool() {
  static POOL* p = new POOL();  // never destroyed: an arena of a static object may end after it would
  return *p;
}

}  // namespace

void* POOL::take() {
  if (!m_free.empty()) {
    void* chunk = m_free.back();
    m_free.pop_back();
    return chunk;
  }
  if (m_next == m_end) {
    // Room to give back every chunk of the new block too, so that giving one back never allocates.
    m_free.reserve(m_made + fpp_large_pages::k_page / k_bytes);
    m_next = static_cast<std::byte*>(fpp_large_pages::map(fpp_large_pages::k_page));
    m_end = m_next + fpp_large_pages::k_page;
  }
  void* chunk = m_next;
  m_next += k_bytes;
  ++m_made;
  return chunk;
}

void POOL::give(void* chunk) { m_free.push_back(chunk); }

void* take() {
  if constexpr (k_heap) return ::operator new(k_bytes, std::align_val_t(k_bytes));
  std::lock_guard<std::mutex> lock(pool_mutex());
  return pool().take();
}

void give(void* chunk) {
  if constexpr (k_heap) {
    ::operator delete(chunk, std::align_val_t(k_bytes));
    return;
  }
  std::lock_guard<std::mutex> lock(pool_mutex());
  pool().give(chunk);
}

}  // namespace fpp_arena_chunks
