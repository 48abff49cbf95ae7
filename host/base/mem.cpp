/*
 * Counts live and total allocations by domain and type. Allocation puts a header before each
 * block, and freeing steps back to it to find the tracker to decrement. The live queries sum or
 * list those counters, while open domains are recorded separately and do not affect counting.
 */
#include "host/base/mem.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace {

struct alignas(16) BLOCK_HEADER {
  MEM_TRACKER* tracker;
  std::size_t size;
};
static_assert(sizeof(BLOCK_HEADER) == 16, "keeps the object 16-byte aligned");

// Function-local statics: usable from static initialisers of other libraries.
std::map<std::pair<std::string, std::string>, std::unique_ptr<MEM_TRACKER>>& trackers() {
  // Never deleted, so tracker pointers held in block headers stay valid for frees during static
  // destruction.
  static auto* t = new std::map<std::pair<std::string, std::string>, std::unique_ptr<MEM_TRACKER>>;
  return *t;
}

std::multiset<std::string>& open_domains() {
  static auto* d = new std::multiset<std::string>;
  return *d;
}

}  // namespace

MEM_TRACKER* mem_get_tracker(const char* domain, const char* type_name) {
  auto key = std::make_pair(std::string(domain), std::string(type_name));
  auto& slot = trackers()[key];
  if (!slot) {
    slot = std::make_unique<MEM_TRACKER>();
    slot->domain = key.first;
    slot->type_name = key.second;
  }
  return slot.get();
}

void* mem_alloc(std::size_t size, MEM_TRACKER* tracker, const char* /*source*/) {
  void* raw = std::malloc(sizeof(BLOCK_HEADER) + size);
  if (raw == nullptr) throw std::bad_alloc();
  auto* header = static_cast<BLOCK_HEADER*>(raw);
  header->tracker = tracker;
  header->size = size;
  if (tracker != nullptr) {
    ++tracker->live;
    ++tracker->total;
  }
  // The caller's pointer lies 16 bytes into the malloc block: a 40-byte request takes 56.
  return header + 1;
}

void mem_free(void* p) noexcept {
  if (p == nullptr) return;
  auto* header = static_cast<BLOCK_HEADER*>(p) - 1;
  // A block allocated with a null tracker is counted nowhere.
  if (header->tracker != nullptr) --header->tracker->live;
  std::free(header);
}

long mem_live_count(const char* domain) {
  long n = 0;
  for (const auto& [key, tracker] : trackers()) {
    if (key.first == domain) n += tracker->live;
  }
  return n;
}

std::vector<std::pair<std::string, long>> mem_live_by_type(const char* domain) {
  std::vector<std::pair<std::string, long>> out;
  for (const auto& [key, tracker] : trackers()) {
    // Types whose blocks are all freed are left out; the rest come sorted by type name.
    if (key.first == domain && tracker->live != 0) out.emplace_back(key.second, tracker->live);
  }
  return out;
}

MEM_INITIALIZER::MEM_INITIALIZER(const char* domain) : m_domain(domain) {
  open_domains().insert(m_domain);
}

MEM_INITIALIZER::~MEM_INITIALIZER() {
  auto& d = open_domains();
  auto it = d.find(m_domain);
  // Erasing by iterator removes one entry; erasing by value would close every nested opening.
  // Opened twice and closed once, a domain stays open.
  if (it != d.end()) d.erase(it);
}

bool mem_domain_is_open(const char* domain) { return open_domains().count(domain) != 0; }
