#include "host/device/dygr_route_info.h"

#include <algorithm>
#include <utility>

#include "host/msg/msg.h"

#define DYGR_SOURCE "host/device/dygr_route_info"

namespace {

void check(bool condition, const char* text, int line) {
  if (!condition) MSG_INTERNAL_ERROR::report(text, "DEV", DYGR_SOURCE, line);
}

// The position key: grid cell (x, y), element, sub-position, 16 bits each. File-local, so that
// the sort and the searches inline it.
inline uint64_t pack_position(int element, int x, int y, int sub_position) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(x)) << 48) | (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(element)) << 16) | static_cast<uint16_t>(sub_position);
}

inline uint64_t position_of(const DYGR_RE_DATA& d) { return pack_position(d.element, d.x, d.y, d.sub_position); }

}  // namespace

DYGR_ROUTE_INFO::DYGR_ROUTE_INFO() = default;
DYGR_ROUTE_INFO::~DYGR_ROUTE_INFO() = default;

uint64_t DYGR_ROUTE_INFO::key_of(DEV_ELEMENT_ENUM element, int x, int y, int sub_position) { return pack_position(element, x, y, sub_position); }

int DYGR_ROUTE_INFO::add_re(int window, DEV_ELEMENT_ENUM element, int x, int y, int sub_position, int index, int rank_class) {
  check(window >= 0 && element > DEV_ELEMENT_INVALID && element < DEV_ELEMENT_MAX, "window >= 0 && element is valid", __LINE__);
  check(rank_class >= 0 && rank_class <= 0xff, "rank_class >= 0 && rank_class <= 255", __LINE__);
  if (static_cast<std::size_t>(window) >= m_class_counts.size()) m_class_counts.resize(static_cast<std::size_t>(window) + 1);
  std::vector<uint32_t>& classes = m_class_counts[window];
  if (static_cast<std::size_t>(rank_class) >= classes.size()) classes.resize(static_cast<std::size_t>(rank_class) + 1, 0);
  m_pending.push_back({static_cast<uint32_t>(window), classes[rank_class]++, index, static_cast<uint16_t>(element), static_cast<int16_t>(x),
                       static_cast<int16_t>(y), static_cast<int16_t>(sub_position), static_cast<uint8_t>(rank_class)});
  return static_cast<int>(m_pending.size()) - 1;
}

void DYGR_ROUTE_INFO::add_fanout(int from_handle, int to_handle) {
  const int n = static_cast<int>(m_pending.size());
  check(from_handle >= 0 && from_handle < n && to_handle >= 0 && to_handle < n, "fan-out between known REs", __LINE__);
  m_edges.emplace_back(from_handle, to_handle);
}

void DYGR_ROUTE_INFO::add_child(int parent_handle, int child_handle) {
  const int n = static_cast<int>(m_pending.size());
  check(parent_handle >= 0 && parent_handle < n && child_handle >= 0 && child_handle < n, "child of a known RE", __LINE__);
  m_children.emplace_back(static_cast<uint32_t>(parent_handle), static_cast<uint32_t>(child_handle));
}

void DYGR_ROUTE_INFO::get_children(int gid, std::vector<int>& out) const {
  out.clear();
  const auto parent = static_cast<uint32_t>(gid) & 0x7fffffffu;
  auto it = std::lower_bound(m_children.begin(), m_children.end(), parent, [](const auto& c, uint32_t p) { return c.first < p; });
  for (; it != m_children.end() && it->first == parent; ++it) out.push_back(static_cast<int>(it->second));
}

void DYGR_ROUTE_INFO::remove_fanout(int from_handle, int to_handle) {
  m_edges.erase(std::remove(m_edges.begin(), m_edges.end(), std::make_pair(from_handle, to_handle)), m_edges.end());
}

void DYGR_ROUTE_INFO::finish() {
  const std::size_t n = m_pending.size();
  const std::size_t windows = m_class_counts.size();

  // Inside a window the REs follow (rank class, creation order): each class starts after the
  // classes below it, and an RE's rank is its class's start plus its place in the class. The
  // window size fits the largest window.
  m_windows.assign(windows, {0, 0});
  uint32_t first = 0;
  uint32_t largest = 0;
  for (std::size_t w = 0; w < windows; ++w) {
    uint32_t count = 0;
    for (uint32_t& c : m_class_counts[w]) {
      const uint32_t in_class = c;
      c = count;  // from here on: the class's first rank
      count += in_class;
    }
    m_windows[w] = {first, count};
    first += count;
    largest = std::max(largest, count);
  }
  m_window_shift = 12;
  while ((1u << m_window_shift) < largest) ++m_window_shift;
  check(static_cast<uint64_t>(windows) << m_window_shift <= 0x80000000ull, "routing-element gids fit below bit 31", __LINE__);

  // The record-to-window table: blocks of about the average window's size (at least 64 records),
  // each naming the window of its first record. The table then holds one or two entries per
  // window, and a look-up passes about one window start on average.
  const uint64_t average = windows > 0 ? n / windows : 0;
  m_block_shift = 6;
  while (m_block_shift < 31 && (uint64_t{2} << m_block_shift) <= average) ++m_block_shift;
  m_block_windows.assign((n >> m_block_shift) + 1, 0);
  for (uint32_t b = 0, w = 0; b < m_block_windows.size(); ++b) {
    const uint64_t r = static_cast<uint64_t>(b) << m_block_shift;
    while (w + 1 < windows && m_windows[w + 1].first <= r) ++w;
    m_block_windows[b] = w;
  }

  // Records in gid order: record index = window's first record + rank.
  m_handle_gids.resize(n);
  m_records.assign(n, DYGR_RE_DATA{});
  for (std::size_t h = 0; h < n; ++h) {
    const PENDING_RE& p = m_pending[h];
    const uint32_t rank = m_class_counts[p.window][p.rank_class] + p.rank_in_class;
    const uint32_t r = m_windows[p.window].first + rank;
    const uint32_t gid = (p.window << m_window_shift) + rank;
    m_handle_gids[h] = gid;
    DYGR_RE_DATA& d = m_records[r];
    d.index = p.index;
    d.element = p.element;
    d.x = p.x;
    d.y = p.y;
    d.sub_position = p.sub;
  }
  m_pending.clear();
  m_pending.shrink_to_fit();
  m_class_counts.clear();
  m_class_counts.shrink_to_fit();

  // Fan-outs grouped by record, each group in the order the fan-outs were added. The same pass
  // over the records files them by element.
  check(m_edges.size() < 0xffffffffull, "fan-outs fit 32-bit starts", __LINE__);
  m_fanout_starts.assign(n + 1, 0);
  for (const auto& e : m_edges) ++m_fanout_starts[record_of(m_handle_gids[e.first]) + 1];
  m_instance_starts.assign(DEV_ELEMENT_MAX + 1, 0);
  for (std::size_t r = 0; r < n; ++r) {
    m_fanout_starts[r + 1] += m_fanout_starts[r];
    ++m_instance_starts[m_records[r].element + 1];
  }
  for (std::size_t e = 1; e < m_instance_starts.size(); ++e) m_instance_starts[e] += m_instance_starts[e - 1];
  m_instance_gids.assign(n, 0);
  {
    std::vector<uint32_t> cursor(m_instance_starts.begin(), m_instance_starts.end() - 1);
    for (std::size_t w = 0; w < windows; ++w) {
      const auto [first_record, count] = m_windows[w];
      for (uint32_t local = 0; local < count; ++local) {
        m_instance_gids[cursor[m_records[first_record + local].element]++] = (static_cast<uint32_t>(w) << m_window_shift) + local;
      }
    }
  }
  // Each record's start serves as its fill cursor, ending at the next record's start; the starts
  // then move up by one record.
  m_offsets.assign(m_edges.size(), 0);
  for (const auto& e : m_edges) {
    const uint32_t from = m_handle_gids[e.first];
    m_offsets[m_fanout_starts[record_of(from)]++] = static_cast<int32_t>(m_handle_gids[e.second] - from);
  }
  for (std::size_t r = n; r-- > 1;) m_fanout_starts[r] = m_fanout_starts[r - 1];
  if (n > 0) m_fanout_starts[0] = 0;
  m_edges.clear();
  m_edges.shrink_to_fit();
  for (auto& c : m_children) c = {m_handle_gids[c.first], m_handle_gids[c.second]};
  std::stable_sort(m_children.begin(), m_children.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The position index holds record indices only (4 bytes per RE): a look-up reads the position
  // from the records. Made straight into the grid cells' ranges (no second copy of the list).
  m_cells.fill(
      m_by_position, n, [](std::size_t r) { return static_cast<uint32_t>(r); },
      [this](uint32_t r) { return std::pair<uint16_t, uint16_t>(static_cast<uint16_t>(m_records[r].x), static_cast<uint16_t>(m_records[r].y)); },
      [this](uint32_t a, uint32_t b) { return position_less(a, b); });
  m_cell_keys.resize(m_by_position.size());
  // REs of one key lie next to each other in position order.
  m_unique_positions = true;
  for (std::size_t i = 0; i < m_by_position.size(); ++i) {
    const DYGR_RE_DATA& d = m_records[m_by_position[i]];
    m_cell_keys[i] = cell_key(d.element, d.sub_position, d.index);
    if (i > 0 && m_cell_keys[i] == m_cell_keys[i - 1] && position_of(d) == key_of_record(m_by_position[i - 1])) m_unique_positions = false;
  }
}

uint64_t DYGR_ROUTE_INFO::key_of_record(uint32_t r) const { return position_of(m_records[r]); }

bool DYGR_ROUTE_INFO::position_less(uint32_t a, uint32_t b) const {
  const DYGR_RE_DATA& p = m_records[a];
  const DYGR_RE_DATA& q = m_records[b];
  const uint64_t ka = position_of(p);
  const uint64_t kb = position_of(q);
  if (ka != kb) return ka < kb;
  if (p.index != q.index) return p.index < q.index;
  return a < b;  // records are in gid order
}

int DYGR_ROUTE_INFO::get_global_id(DEV_ELEMENT_ENUM element, int x, int y, int sub_position, int index) const {
  std::size_t first = 0;
  std::size_t last = m_by_position.size();
  if (m_cells.range(static_cast<uint16_t>(x), static_cast<uint16_t>(y), &first, &last)) {
    // Within a cell the entries differ by element, sub-position and index: search their copy.
    const uint64_t key = cell_key(element, sub_position, index);
    const auto begin = m_cell_keys.begin();
    const auto it = std::lower_bound(begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(last), key);
    if (it == begin + static_cast<std::ptrdiff_t>(last) || *it != key) return -1;
    return get_record_global_id(static_cast<int>(m_by_position[static_cast<std::size_t>(it - begin)]));
  }
  const uint64_t key = key_of(element, x, y, sub_position);
  const auto end = m_by_position.end();
  // The first record of the position and index: the one with the least gid.
  const auto before = [this, key, index](uint32_t r) {
    const DYGR_RE_DATA& d = m_records[r];
    const uint64_t k = position_of(d);
    return k != key ? k < key : d.index < index;
  };
  auto it = std::partition_point(m_by_position.begin(), end, before);
  if (it == end || key_of_record(*it) != key || m_records[*it].index != index) return -1;
  return get_record_global_id(static_cast<int>(*it));
}

bool DYGR_ROUTE_INFO::is_global_id_at(int gid, DEV_ELEMENT_ENUM element, int x, int y, int sub_position, int index) const {
  const auto fits16 = [](int v) { return v == static_cast<int16_t>(v); };
  const bool exact = m_unique_positions && gid >= 0 && element == static_cast<uint16_t>(element) && fits16(x) && fits16(y) && fits16(sub_position);
  if (!exact) return get_global_id(element, x, y, sub_position, index) == gid;
  const int r = record_of(static_cast<uint32_t>(gid));
  if (r < 0) return false;
  const DYGR_RE_DATA& d = m_records[static_cast<std::size_t>(r)];
  return d.element == element && d.x == x && d.y == y && d.sub_position == sub_position && d.index == index;
}

DYGR_ROUTE_RECORD DYGR_ROUTE_INFO::get_route_record(int gid) const {
  const int r = record_of(static_cast<uint32_t>(gid));
  return r < 0 ? DYGR_ROUTE_RECORD() : DYGR_ROUTE_RECORD(&m_records[r], static_cast<uint32_t>(gid) & 0x7fffffffu, &m_fanout_starts[r], m_offsets.data());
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
  if (element < 0 || static_cast<std::size_t>(element) + 1 >= m_instance_starts.size()) return 0;
  return static_cast<int>(m_instance_starts[element + 1] - m_instance_starts[element]);
}

int DYGR_ROUTE_INFO::get_instance_global_id(DEV_ELEMENT_ENUM element, int index) const {
  if (index < 0 || index >= get_num_instances(element)) return -1;
  return static_cast<int>(m_instance_gids[m_instance_starts[element] + static_cast<uint32_t>(index)]);
}

DYGR_DIE_INFO::DYGR_DIE_INFO() : m_place(std::make_unique<DYGR_PLACE_INFO>()), m_route(std::make_unique<DYGR_ROUTE_INFO>()) {}
DYGR_DIE_INFO::~DYGR_DIE_INFO() = default;
