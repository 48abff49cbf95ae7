#pragma once
// Routing information of a die: one route record per routing element (RE). An RE's gid has bit 31
// clear; the gids of a device lie in windows (one window of consecutive gids per group of REs the
// generator chose, for example one per transceiver strip), so the gid space has gaps. A record
// holds the RE's element type, position (x, y, sub-position) and index, and its fan-outs as a base
// gid plus signed 32-bit offsets, in the record's order.
//
// DYGR_DIE_INFO is the die's view of its placement and routing information; the routing
// information is data kind 2 and is available only once loaded.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/device/dev_element.h"
#include "host/device/dygr_cell_index.h"
#include "host/device/dygr_place_info.h"

// The stored route record. It is the hottest record of the device database (one per RE): keep it
// at 12 bytes and measure before growing it. Its gid is not stored: the record's place in its
// window gives it. Its fan-outs are kept apart (a start per record into one offset array), so
// that a graph build, which reads only fan-outs, streams 4 bytes per record.
struct DYGR_RE_DATA {
  int32_t index;
  uint16_t element;
  int16_t x;
  int16_t y;
  int16_t sub_position;
};
static_assert(sizeof(DYGR_RE_DATA) == 12, "route records are hot: measure before growing them");

// The fan-outs of one RE: fan-out i is the RE's gid + offsets[i] (modulo 2^32).
struct DYGR_FANOUT_RANGE {
  const int32_t* offsets = nullptr;
  uint32_t count = 0;
};

// A read-only view of one route record (invalid when the gid has no record).
class DYGR_ROUTE_RECORD {
 public:
  DYGR_ROUTE_RECORD() = default;
  // `fanout_start` points at the record's start in the offset array; the next record's follows it.
  DYGR_ROUTE_RECORD(const DYGR_RE_DATA* data, uint32_t gid, const uint32_t* fanout_start, const int32_t* offsets)
      : m_data(data), m_gid(gid), m_fanout_start(fanout_start), m_offsets(offsets) {}

  explicit operator bool() const { return m_data != nullptr; }
  uint32_t get_base_gid() const { return m_gid; }
  uint32_t get_num_fanouts() const { return m_fanout_start[1] - m_fanout_start[0]; }
  // The offsets of the fan-outs in order; fan-out i is base gid + offset i (modulo 2^32).
  const int32_t* get_fanout_offsets() const { return m_offsets + m_fanout_start[0]; }
  int32_t get_fanout_offset(uint32_t i) const { return get_fanout_offsets()[i]; }
  uint32_t get_fanout_gid(uint32_t i) const { return m_gid + static_cast<uint32_t>(get_fanout_offset(i)); }
  int get_x() const { return m_data->x; }
  int get_y() const { return m_data->y; }
  int get_sub_position() const { return m_data->sub_position; }
  DEV_ELEMENT_ENUM get_element_type() const { return static_cast<DEV_ELEMENT_ENUM>(m_data->element); }
  int get_index() const { return m_data->index; }

 private:
  const DYGR_RE_DATA* m_data = nullptr;
  uint32_t m_gid = 0;
  const uint32_t* m_fanout_start = nullptr;
  const int32_t* m_offsets = nullptr;
};

struct DYGR_LOCATION {
  int x = 0;
  int y = 0;
  int sub_position = 0;
};

class DYGR_ROUTE_INFO {
 public:
  DYGR_ROUTE_INFO();
  ~DYGR_ROUTE_INFO();
  DYGR_ROUTE_INFO(const DYGR_ROUTE_INFO&) = delete;
  DYGR_ROUTE_INFO& operator=(const DYGR_ROUTE_INFO&) = delete;

  // The RE of the element at the position with the index, or -1.
  int get_global_id(DEV_ELEMENT_ENUM element, int x, int y, int sub_position, int index) const;
  // Whether get_global_id(element, x, y, sub_position, index) gives `gid`. Where no two REs share
  // a position and index, the RE's own record answers it without a look-up.
  bool is_global_id_at(int gid, DEV_ELEMENT_ENUM element, int x, int y, int sub_position, int index) const;
  // The record of an RE gid (bit 31 is ignored); invalid when there is none.
  DYGR_ROUTE_RECORD get_route_record(int gid) const;
  // The fan-outs of an RE gid (bit 31 is ignored) without reading the rest of its record; none
  // when there is no record.
  DYGR_FANOUT_RANGE get_fanouts(int gid) const {
    const int r = record_of(static_cast<uint32_t>(gid));
    if (r < 0) return {};
    return {m_offsets.data() + m_fanout_starts[r], m_fanout_starts[r + 1] - m_fanout_starts[r]};
  }
  // Where the RE's driver sits: the record's position ((0, 0, 0) when there is no record).
  DYGR_LOCATION get_driver_location(int gid, bool use_die_coordinates) const;
  // The name of the RE of an element with an index ("IQTXRXCLK_RE", "CH0_IQTXRXCLK_A_RE"); ""
  // when the database names none.
  std::string get_blc_identifiers(DEV_ELEMENT_ENUM element, int index) const;
  // The block element that owns the REs of an RE type (the element of their block identifiers);
  // DEV_ELEMENT_INVALID when the database names none.
  DEV_ELEMENT_ENUM get_blc_element(DEV_ELEMENT_ENUM re_type) const;

  // REs of an element in gid order.
  int get_num_instances(DEV_ELEMENT_ENUM element) const;
  int get_instance_global_id(DEV_ELEMENT_ENUM element, int index) const;
  // Every RE gid, ascending.
  int get_num_records() const { return static_cast<int>(m_records.size()); }
  int get_record_global_id(int record_index) const {
    // The record's window is the last one that starts at or before it (an empty window starts
    // where the next one does); the walk starts at the window of the record's block's first
    // record and passes only the windows that start inside the block.
    const auto r = static_cast<uint32_t>(record_index);
    uint32_t w = m_block_windows[r >> m_block_shift];
    while (w + 1 < m_windows.size() && m_windows[w + 1].first <= r) ++w;
    return static_cast<int>((w << m_window_shift) + (r - m_windows[w].first));
  }
  // The record index of an RE gid (bit 31 is ignored), or -1: the inverse of get_record_global_id.
  int get_record_index(int gid) const { return record_of(static_cast<uint32_t>(gid)); }

  // Building (device generators). REs get handles in creation order; `finish` gives them gids:
  // window w starts at w * window size (the smallest power of two of at least 4096 that holds the
  // largest window), and inside a window gids follow (rank class, creation order). Rank classes
  // run from 0 to 255. Fan-outs keep their order.
  int add_re(int window, DEV_ELEMENT_ENUM element, int x, int y, int sub_position, int index, int rank_class = 0);
  void add_fanout(int from_handle, int to_handle);
  // Removes every fan-out from -> to (device variants with missing connections).
  void remove_fanout(int from_handle, int to_handle);
  // A child element of an RE (an element inside it), listed after the children added before.
  void add_child(int parent_handle, int child_handle);
  // After finish: the child elements of an RE gid in the order added (nothing for an RE without).
  void get_children(int gid, std::vector<int>& out) const;
  void set_blc_identifier(DEV_ELEMENT_ENUM element, int index, const std::string& name) { m_names[{element, index}] = name; }
  void set_blc_element(DEV_ELEMENT_ENUM re_type, DEV_ELEMENT_ENUM block_element) { m_blc_elements[re_type] = block_element; }
  // Every (element, index) the database names, with its name, by element and index.
  const std::map<std::pair<int, int>, std::string>& get_blc_identifier_table() const { return m_names; }
  void finish();
  // After finish: the gid of a handle, until release_handles.
  int gid_of_handle(int handle) const { return static_cast<int>(m_handle_gids[handle]); }
  // Drops the handle-to-gid table (4 bytes per RE) once the builder needs no handle.
  void release_handles() { std::vector<uint32_t>().swap(m_handle_gids); }
  uint32_t get_window_size() const { return 1u << m_window_shift; }

 private:
  // An RE before finish: its place in its window's rank class is known when it is added, so
  // finish places every RE in one pass without sorting.
  struct PENDING_RE {
    uint32_t window;
    uint32_t rank_in_class;  // REs of the same window and rank class added before it
    int32_t index;
    uint16_t element;
    int16_t x, y, sub;
    uint8_t rank_class;
  };
  // The order of the position look-up: grid cell (x, y), element, sub-position, index, gid.
  bool position_less(uint32_t a, uint32_t b) const;
  static uint64_t key_of(DEV_ELEMENT_ENUM element, int x, int y, int sub_position);
  uint64_t key_of_record(uint32_t r) const;
  // The record index of a gid, or -1.
  int record_of(uint32_t gid) const {
    gid &= 0x7fffffffu;
    const uint32_t w = gid >> m_window_shift;
    const uint32_t local = gid & ((1u << m_window_shift) - 1);
    if (w >= m_windows.size() || local >= m_windows[w].second) return -1;
    return static_cast<int>(m_windows[w].first + local);
  }

  // Built by finish.
  std::vector<DYGR_RE_DATA> m_records;     // ascending gid
  std::vector<uint32_t> m_fanout_starts;   // per record, plus the total; a record's fan-outs end where the next one's start
  std::vector<int32_t> m_offsets;
  std::vector<std::pair<uint32_t, uint32_t>> m_windows;  // (first record, record count) per window
  uint32_t m_window_shift = 12;
  // The window of the first record of each block of 2^m_block_shift records (see finish).
  std::vector<uint32_t> m_block_windows{0};
  uint32_t m_block_shift = 0;
  std::vector<uint32_t> m_by_position;     // record indices in position_less order
  DYGR_CELL_INDEX m_cells;                 // of m_by_position
  // Per entry of m_by_position, its order within its grid cell (element, sub-position, index) as
  // one number, so that a look-up searches these and reads one record.
  std::vector<uint64_t> m_cell_keys;
  // No two REs share element, position, sub-position and index (set by finish).
  bool m_unique_positions = false;
  static uint64_t cell_key(int element, int sub_position, int index) {
    return (uint64_t{static_cast<uint16_t>(element)} << 48) | (uint64_t{static_cast<uint16_t>(sub_position)} << 32) |
           (static_cast<uint32_t>(index) ^ 0x80000000u);
  }
  std::vector<uint32_t> m_instance_gids;     // grouped by element, each group in gid order
  std::vector<uint32_t> m_instance_starts;   // per element, plus the total
  std::vector<uint32_t> m_handle_gids;
  std::map<std::pair<int, int>, std::string> m_names;
  std::map<int, DEV_ELEMENT_ENUM> m_blc_elements;  // RE type -> owning block element
  std::vector<std::pair<uint32_t, uint32_t>> m_children;  // (parent, child): handles while building, gids by parent after finish
  // While building. The REs and fan-outs grow in blocks that never move (a device has millions
  // of them, and a vector's regrowth would copy them all and hold twice their room meanwhile).
  std::deque<PENDING_RE> m_pending;
  std::vector<std::vector<uint32_t>> m_class_counts;  // by window, by rank class
  std::deque<std::pair<int, int>> m_edges;
};

// Data kinds a die loads on request.
enum DYGR_DATA_KIND : int { DYGR_DATA_ROUTE = 2 };

// The die's placement and routing information. Placement information is always there; routing
// information once loaded (`load_data(DYGR_DATA_ROUTE)`, idempotent).
class DYGR_DIE_INFO {
 public:
  DYGR_DIE_INFO();
  ~DYGR_DIE_INFO();
  DYGR_DIE_INFO(const DYGR_DIE_INFO&) = delete;
  DYGR_DIE_INFO& operator=(const DYGR_DIE_INFO&) = delete;

  bool is_data_loaded(int kind) const { return kind == DYGR_DATA_ROUTE ? m_route_loaded : kind >= 0; }
  void load_data(int kind) {
    if (kind == DYGR_DATA_ROUTE) m_route_loaded = true;
  }
  // Marks the routing data unloaded again (a fresh device starts so).
  void unload_data(int kind) {
    if (kind == DYGR_DATA_ROUTE) m_route_loaded = false;
  }

  DYGR_PLACE_INFO* get_place_info() const { return m_place.get(); }
  // Null until the routing data is loaded.
  DYGR_ROUTE_INFO* get_route_info() const { return m_route_loaded ? m_route.get() : nullptr; }
  // The routing information whether loaded or not (the database's own readers and builders).
  DYGR_ROUTE_INFO* route_info_data() const { return m_route.get(); }

 private:
  std::unique_ptr<DYGR_PLACE_INFO> m_place;
  std::unique_ptr<DYGR_ROUTE_INFO> m_route;
  bool m_route_loaded = false;
};
