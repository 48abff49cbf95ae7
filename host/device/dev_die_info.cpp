/*
 * Answers questions about a die's elements by global id, sending each gid to one of two stores:
 * block gids, marked by their top bit, go to the place data, and the rest go to the route data.
 * Names, disabled ids, data items and locations sit in the die's own tables beside those stores,
 * keyed by gid or block index. Descriptors are found by element number, so a gid is first resolved
 * to its element. The pad table keeps its own index from gid to pad, filled as pads are added.
 */
#include "host/device/dev_die_info.h"

#include <algorithm>
#include <cstdint>

#include "host/device/dygr_route_info.h"
#include "host/msg/msg.h"

namespace {

// The illegal id is excluded before the bit test, so it never counts as a block whatever its top
// bit. 0x80000005 is a block gid, 0x00000005 a routing one.
bool is_block_gid(int gid) { return gid != DEV_ILLEGAL_GLOBAL_ID && (static_cast<uint32_t>(gid) & 0x80000000u) != 0; }

// Whether a pad's gid is filed in the pad table by block index (block gids of a plausible block
// count); any other gid goes to the map.
bool in_block_table(int gid) { return is_block_gid(gid) && (static_cast<uint32_t>(gid) & 0x7fffffffu) < (1u << 24); }

}  // namespace

DEV_DIE_INFO::DEV_DIE_INFO() : m_desc_by_element(DEV_ELEMENT_MAX, nullptr), m_dygr(std::make_unique<DYGR_DIE_INFO>()) {}

DEV_DIE_INFO::~DEV_DIE_INFO() = default;

// Adding an element again returns its existing descriptor, so the order list holds each element
// once, at its first position. Descriptors are allocated one by one, so the raw pointers in the
// other two tables survive growth of the owning list.
DEV_ELEMENT_DESC* DEV_DIE_INFO::add_element_desc(DEV_ELEMENT_ENUM element) {
  if (element <= DEV_ELEMENT_INVALID || element >= DEV_ELEMENT_MAX) {
    MSG_INTERNAL_ERROR::report("element > DEV_ELEMENT_INVALID && element < DEV_ELEMENT_MAX", "DEV", "host/device/dev_die_info", __LINE__);
  }
  if (m_desc_by_element[element] != nullptr) return const_cast<DEV_ELEMENT_DESC*>(m_desc_by_element[element]);
  m_descs.push_back(std::make_unique<DEV_ELEMENT_DESC>(element));
  m_desc_order.push_back(m_descs.back().get());
  m_desc_by_element[element] = m_descs.back().get();
  return m_descs.back().get();
}

// Null means either a number outside the table or an element this die has no descriptor for.
const DEV_ELEMENT_DESC* DEV_DIE_INFO::get_element_desc_by_enum(DEV_ELEMENT_ENUM element) const {
  if (element < 0 || element >= DEV_ELEMENT_MAX) return nullptr;
  return m_desc_by_element[element];
}

const DEV_ELEMENT_DESC* DEV_DIE_INFO::get_element_desc(int gid) const {
  if (gid == DEV_ILLEGAL_GLOBAL_ID) return nullptr;
  if (is_block_gid(gid)) {
    const DYGR_PLACE_BLOCK* b = m_dygr->get_place_info()->get_block(gid);
    return b != nullptr ? get_element_desc_by_enum(b->element) : nullptr;
  }
  const DYGR_ROUTE_RECORD r = m_dygr->route_info_data()->get_route_record(gid);
  return r ? get_element_desc_by_enum(r.get_element_type()) : nullptr;
}

int DEV_DIE_INFO::get_num_instances(DEV_ELEMENT_ENUM element) const {
  const int blocks = m_dygr->get_place_info()->get_num_element(element);
  // Route data is consulted only when no block has this element. get_instance_global_id makes the
  // same choice, so an index below this count refers to the same store there.
  return blocks != 0 ? blocks : m_dygr->route_info_data()->get_num_instances(element);
}

int DEV_DIE_INFO::get_instance_global_id(DEV_ELEMENT_ENUM element, int index) const {
  if (m_dygr->get_place_info()->get_num_element(element) != 0) return m_dygr->get_place_info()->get_global_id(element, index);
  return m_dygr->route_info_data()->get_instance_global_id(element, index);
}

bool DEV_DIE_INFO::exists(int gid) const {
  if (gid == DEV_ILLEGAL_GLOBAL_ID) return false;
  if (is_block_gid(gid)) return m_dygr->get_place_info()->get_block(gid) != nullptr;
  return static_cast<bool>(m_dygr->route_info_data()->get_route_record(gid));
}

void DEV_DIE_INFO::get_children(int gid, std::vector<int>& out) const {
  // Cleared before the existence test, so a reused vector comes back empty for an unknown gid.
  out.clear();
  if (!exists(gid)) return;
  if (is_block_gid(gid)) {
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = m_dygr->get_place_info()->get_hierarchy_info();
    for (int child = hierarchy->get_first_child(gid); child != DEV_ILLEGAL_GLOBAL_ID; child = hierarchy->get_next_sibling(child)) out.push_back(child);
    return;
  }
  m_dygr->route_info_data()->get_children(gid, out);
}

bool DEV_DIE_INFO::is_global_id_enabled(int gid) const {
  // The search needs m_disabled sorted by unsigned gid, an order set_enabled maintains. A gid that
  // does not exist is reported as not enabled even though it is not listed.
  return exists(gid) && !std::binary_search(m_disabled.begin(), m_disabled.end(), static_cast<uint32_t>(gid));
}

void DEV_DIE_INFO::set_enabled(int gid, bool enabled) {
  const auto g = static_cast<uint32_t>(gid);
  // One search gives both the membership test and the insertion point that keeps the list sorted:
  // disabling 7 in {4, 9} finds 9 and inserts before it, giving {4, 7, 9}. Repeating a call
  // changes nothing.
  auto it = std::lower_bound(m_disabled.begin(), m_disabled.end(), g);
  const bool listed = it != m_disabled.end() && *it == g;
  if (!enabled && !listed) m_disabled.insert(it, g);
  if (enabled && listed) m_disabled.erase(it);
}

std::string DEV_DIE_INFO::get_name(int gid) const {
  if (!exists(gid)) return std::string();
  if (is_block_gid(gid)) {
    const uint32_t index = DYGR_PLACE_INFO::index_of(gid);
    // The name table reaches only as far as the highest block named so far, so a later block has
    // an empty name.
    if (index >= m_block_names.size()) return std::string();
    const NAME_SPAN& name = m_block_names[index];
    return std::string(m_block_name_text, name.begin, name.length);
  }
  const DYGR_ROUTE_RECORD r = m_dygr->route_info_data()->get_route_record(gid);
  // Routing elements store no name; it is built from the record, for example "RE5@3,4,0#7" for
  // type 5 at x 3, y 4, sub-position 0, index 7.
  return "RE" + std::to_string(r.get_element_type()) + "@" + std::to_string(r.get_x()) + "," + std::to_string(r.get_y()) + "," +
         std::to_string(r.get_sub_position()) + "#" + std::to_string(r.get_index());
}

void DEV_DIE_INFO::set_block_name(int gid, const std::string& name) {
  if (!is_block_gid(gid)) return;
  const uint32_t index = DYGR_PLACE_INFO::index_of(gid);
  if (index >= m_block_names.size()) m_block_names.resize(static_cast<std::size_t>(index) + 1);
  // A name given again leaves its old text in the pool (the generators name a block once).
  if (m_block_name_text.size() + name.size() > UINT32_MAX) {
    MSG_INTERNAL_ERROR::report("block names fit their pool", "DEV", "host/device/dev_die_info", __LINE__);
  }
  // The span must be taken before the text is appended, because its start is the pool's current
  // size. With "ab" in the pool, "xyz" gets {2, 3} and the pool becomes "abxyz". Both fields are
  // 32 bits wide, hence the size limit above.
  m_block_names[index] = {static_cast<uint32_t>(m_block_name_text.size()), static_cast<uint32_t>(name.size())};
  m_block_name_text += name;
}

void DEV_DIE_INFO::shrink_block_names() {
  m_block_names.shrink_to_fit();
  m_block_name_text.shrink_to_fit();
}

// Tells a stored false from a missing entry; get_bool_data returns false for both.
bool DEV_DIE_INFO::can_give_bool_data(int gid, int id) const { return m_bool_data.count({static_cast<uint32_t>(gid), id}) != 0; }

bool DEV_DIE_INFO::get_bool_data(int gid, int id) const {
  auto it = m_bool_data.find({static_cast<uint32_t>(gid), id});
  return it != m_bool_data.end() && it->second;
}

// Likewise separates a stored empty string from a missing one.
bool DEV_DIE_INFO::can_give_string_data(int gid, int id) const { return m_string_data.count({static_cast<uint32_t>(gid), id}) != 0; }

std::string DEV_DIE_INFO::get_string_data(int gid, int id) const {
  auto it = m_string_data.find({static_cast<uint32_t>(gid), id});
  return it != m_string_data.end() ? it->second : std::string();
}

DEV_LOCATION DEV_DIE_INFO::get_location(int gid) const {
  auto it = m_location_items.find(static_cast<uint32_t>(gid));
  return it != m_location_items.end() ? DEV_LOCATION(it->second) : DEV_LOCATION();
}

const std::vector<std::vector<int>>& DEV_ELEMENT_DESC::get_2d_int_data(int id) const {
  // Static, so the reference returned for an unknown id stays valid after the call.
  static const std::vector<std::vector<int>> none;
  for (const auto& item : m_2d_ints.items()) {
    if (item.first == id) return item.second;
  }
  return none;
}

const DEV_PAD* DEV_PAD_INFO::get_pad(int index) const {
  if (index < 0 || index >= get_num_pads()) return nullptr;
  return &m_pads[static_cast<std::size_t>(index)];
}

const DEV_PAD* DEV_PAD_INFO::get_pad_by_global_id(int gid) const {
  // Slots are pad index plus one, leaving 0 to mean no pad: slot 3 is m_pads[2].
  uint32_t slot = 0;
  if (in_block_table(gid)) {
    const uint32_t b = DYGR_PLACE_INFO::index_of(gid);
    if (b < m_pad_of_block.size()) slot = m_pad_of_block[b];
  } else if (auto it = m_pad_of_other_gid.find(gid); it != m_pad_of_other_gid.end()) {
    slot = it->second;
  }
  return slot != 0 ? &m_pads[slot - 1] : nullptr;
}

DEV_PAD* DEV_PAD_INFO::add_pad(const DEV_PAD& pad) {
  m_pads.push_back(pad);
  DEV_PAD* added = &m_pads.back();
  // Taken after the push, so the size is already the new pad's index plus one.
  const auto slot = static_cast<uint32_t>(m_pads.size());
  // The gid is read here once, so a pad must carry it before being added; setting it later through
  // the returned pointer does not file the pad. A pad without one is reachable by index only.
  if (added->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) {
    const int gid = added->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID);
    bool unique = true;
    if (in_block_table(gid)) {
      const uint32_t b = DYGR_PLACE_INFO::index_of(gid);
      // The table grows to the block index plus one, with new entries 0 for no pad. Block indices
      // of 2^24 and above go to the map instead, which bounds this growth.
      if (b >= m_pad_of_block.size()) m_pad_of_block.resize(static_cast<std::size_t>(b) + 1, 0);
      unique = m_pad_of_block[b] == 0;
      if (unique) m_pad_of_block[b] = slot;
    } else {
      // emplace leaves an existing entry alone, so in both tables the first pad filed under a gid
      // keeps it.
      unique = m_pad_of_other_gid.emplace(gid, slot).second;
    }
    if (!unique) MSG_INTERNAL_ERROR::report("one pad per global id", "DEV", "host/device/dev_die_info", __LINE__);
  }
  return added;
}
