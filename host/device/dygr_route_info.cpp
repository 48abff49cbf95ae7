#include "host/device/dygr_route_info.h"

#include <algorithm>

#include "host/msg/msg.h"

#define DYGR_SOURCE "host/device/dygr_route_info"

namespace {

void check(bool condition, const char* text, int line) {
  if (!condition) MSG_INTERNAL_ERROR::report(text, "DEV", DYGR_SOURCE, line);
}

}  // namespace

DYGR_ROUTE_INFO::DYGR_ROUTE_INFO() = default;
DYGR_ROUTE_INFO::~DYGR_ROUTE_INFO() = default;

uint64_t DYGR_ROUTE_INFO::key_of(DEV_ELEMENT_ENUM element, int x, int y, int sub_position) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(element)) << 48) | (static_cast<uint64_t>(static_cast<uint16_t>(x)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(sub_position);
}

int DYGR_ROUTE_INFO::add_re(int window, DEV_ELEMENT_ENUM element, int x, int y, int sub_position, int index, int rank_class) {
  check(window >= 0 && element > DEV_ELEMENT_INVALID && element < DEV_ELEMENT_MAX, "window >= 0 && element is valid", __LINE__);
  m_pending.push_back({window, rank_class, element, x, y, sub_position, index});
  return static_cast<int>(m_pending.size()) - 1;
}

void DYGR_ROUTE_INFO::add_fanout(int from_handle, int to_handle) {
  const int n = static_cast<int>(m_pending.size());
  check(from_handle >= 0 && from_handle < n && to_handle >= 0 && to_handle < n, "fan-out between known REs", __LINE__);
  m_edges.emplace_back(from_handle, to_handle);
}

void DYGR_ROUTE_INFO::remove_fanout(int from_handle, int to_handle) {
  m_edges.erase(std::remove(m_edges.begin(), m_edges.end(), std::make_pair(from_handle, to_handle)), m_edges.end());
}

void DYGR_ROUTE_INFO::finish() {
  const std::size_t n = m_pending.size();
  int windows = 0;
  for (const PENDING_RE& p : m_pending) windows = std::max(windows, p.window + 1);

  // Rank inside the window by (class, creation order); the window size fits the largest window.
  std::vector<uint32_t> order(n);
  for (std::size_t h = 0; h < n; ++h) order[h] = static_cast<uint32_t>(h);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const PENDING_RE& pa = m_pending[a];
    const PENDING_RE& pb = m_pending[b];
    return pa.window != pb.window ? pa.window < pb.window : pa.rank_class < pb.rank_class;
  });
  std::vector<uint32_t> count(static_cast<std::size_t>(windows), 0);
  std::vector<uint32_t> rank(n);
  for (uint32_t h : order) rank[h] = count[m_pending[h].window]++;
  uint32_t largest = 0;
  for (uint32_t c : count) largest = std::max(largest, c);
  m_window_shift = 12;
  while ((1u << m_window_shift) < largest) ++m_window_shift;
  check(static_cast<uint64_t>(windows) << m_window_shift <= 0x80000000ull, "routing-element gids fit below bit 31", __LINE__);

  m_windows.assign(static_cast<std::size_t>(windows), {0, 0});
  uint32_t first = 0;
  for (int w = 0; w < windows; ++w) {
    m_windows[w] = {first, count[w]};
    first += count[w];
  }

  // Records in gid order: record index = window's first record + rank.
  m_handle_gids.resize(n);
  std::vector<uint32_t> record_of_handle(n);
  m_records.assign(n, DYGR_RE_DATA{});
  m_record_gids.assign(n, 0);
  for (std::size_t h = 0; h < n; ++h) {
    const PENDING_RE& p = m_pending[h];
    const uint32_t r = m_windows[p.window].first + rank[h];
    const uint32_t gid = (static_cast<uint32_t>(p.window) << m_window_shift) + rank[h];
    record_of_handle[h] = r;
    m_handle_gids[h] = gid;
    m_record_gids[r] = gid;
    DYGR_RE_DATA& d = m_records[r];
    d.base_gid = gid;
    d.index = p.index;
    d.element = static_cast<uint16_t>(p.element);
    d.x = static_cast<int16_t>(p.x);
    d.y = static_cast<int16_t>(p.y);
    d.sub_position = static_cast<int16_t>(p.sub);
  }

  // Fan-outs grouped by record, each group in the order the fan-outs were added.
  std::vector<uint32_t> fanouts(n + 1, 0);
  for (const auto& e : m_edges) ++fanouts[record_of_handle[e.first] + 1];
  for (std::size_t r = 0; r < n; ++r) {
    check(fanouts[r + 1] <= 0xffff, "fan-out count fits a route record", __LINE__);
    m_records[r].fanout_count = static_cast<uint16_t>(fanouts[r + 1]);
    fanouts[r + 1] += fanouts[r];
    m_records[r].fanout_begin = fanouts[r];
  }
  m_offsets.assign(m_edges.size(), 0);
  for (const auto& e : m_edges) {
    const uint32_t r = record_of_handle[e.first];
    m_offsets[fanouts[r]++] = static_cast<int32_t>(m_handle_gids[e.second] - m_records[r].base_gid);
  }

  m_keys.clear();
  m_keys.reserve(n);
  m_instances.assign(DEV_ELEMENT_MAX, {});
  for (std::size_t r = 0; r < n; ++r) {
    const DYGR_RE_DATA& d = m_records[r];
    const auto element = static_cast<DEV_ELEMENT_ENUM>(d.element);
    m_keys.push_back({key_of(element, d.x, d.y, d.sub_position), d.index, static_cast<int32_t>(m_record_gids[r])});
    m_instances[element].push_back(m_record_gids[r]);
  }
  std::sort(m_keys.begin(), m_keys.end());

  m_pending.clear();
  m_pending.shrink_to_fit();
  m_edges.clear();
  m_edges.shrink_to_fit();
}

int DYGR_ROUTE_INFO::record_of(uint32_t gid) const {
  gid &= 0x7fffffffu;
  const uint32_t w = gid >> m_window_shift;
  const uint32_t local = gid & ((1u << m_window_shift) - 1);
  if (w >= m_windows.size() || local >= m_windows[w].second) return -1;
  return static_cast<int>(m_windows[w].first + local);
}

int DYGR_ROUTE_INFO::get_global_id(DEV_ELEMENT_ENUM element, int x, int y, int sub_position, int index) const {
  const KEY probe{key_of(element, x, y, sub_position), index, INT32_MIN};
  auto it = std::lower_bound(m_keys.begin(), m_keys.end(), probe);
  return it != m_keys.end() && it->position == probe.position && it->index == index ? it->gid : -1;
}

DYGR_ROUTE_RECORD DYGR_ROUTE_INFO::get_route_record(int gid) const {
  const int r = record_of(static_cast<uint32_t>(gid));
  return r < 0 ? DYGR_ROUTE_RECORD() : DYGR_ROUTE_RECORD(&m_records[r], m_offsets.data());
}

DYGR_LOCATION DYGR_ROUTE_INFO::get_driver_location(int gid, bool) const {
  const DYGR_ROUTE_RECORD r = get_route_record(gid);
  if (!r) return {};
  return {r.get_x(), r.get_y(), r.get_sub_position()};
}

std::string DYGR_ROUTE_INFO::get_blc_identifiers(DEV_ELEMENT_ENUM element, int index) const {
  auto it = m_names.find({element, index});
  return it == m_names.end() ? std::string() : it->second;
}

DEV_ELEMENT_ENUM DYGR_ROUTE_INFO::get_blc_element(DEV_ELEMENT_ENUM re_type) const {
  auto it = m_blc_elements.find(re_type);
  return it == m_blc_elements.end() ? DEV_ELEMENT_INVALID : it->second;
}

int DYGR_ROUTE_INFO::get_num_instances(DEV_ELEMENT_ENUM element) const {
  if (element < 0 || element >= static_cast<int>(m_instances.size())) return 0;
  return static_cast<int>(m_instances[element].size());
}

int DYGR_ROUTE_INFO::get_instance_global_id(DEV_ELEMENT_ENUM element, int index) const {
  if (index < 0 || index >= get_num_instances(element)) return -1;
  return static_cast<int>(m_instances[element][index]);
}

DYGR_DIE_INFO::DYGR_DIE_INFO() : m_place(std::make_unique<DYGR_PLACE_INFO>()), m_route(std::make_unique<DYGR_ROUTE_INFO>()) {}
DYGR_DIE_INFO::~DYGR_DIE_INFO() = default;
