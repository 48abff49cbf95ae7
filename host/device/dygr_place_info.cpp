/*
 * Builds and queries a table of place blocks that are linked into trees and can be found by gid,
 * by element and instance number, or by position. While building, block types come first, then
 * add_block appends records and links each one to its parent, and finish sorts the block indices
 * by position. Position look-ups read only what finish made, so they find nothing before it. The
 * hierarchy queries walk the parent, child and sibling gids stored in the records.
 */
#include "host/device/dygr_place_info.h"

#include <algorithm>
#include <utility>

DYGR_BLK_PHYSICAL_IMPLEMENTATION* DYGR_BLK_TYPE_INFO::add_physical_implementation() {
  // Each implementation is allocated on its own, so the raw pointers kept in m_list and in the
  // blocks stay valid when m_impls grows.
  m_impls.push_back(std::make_unique<DYGR_BLK_PHYSICAL_IMPLEMENTATION>(m_element));
  m_list.push_back(m_impls.back().get());
  return m_impls.back().get();
}

int DYGR_PLACE_BLOCK_HIERARCHY_INFO::get_parent(int gid) const {
  const DYGR_PLACE_BLOCK* b = m_place->get_block(gid);
  return b != nullptr ? b->parent : -1;
}

int DYGR_PLACE_BLOCK_HIERARCHY_INFO::get_first_child(int gid) const {
  const DYGR_PLACE_BLOCK* b = m_place->get_block(gid);
  return b != nullptr ? b->first_child : -1;
}

int DYGR_PLACE_BLOCK_HIERARCHY_INFO::get_next_sibling(int gid) const {
  const DYGR_PLACE_BLOCK* b = m_place->get_block(gid);
  return b != nullptr ? b->next_sibling : -1;
}

int DYGR_PLACE_BLOCK_HIERARCHY_INFO::find_parent(int gid, DEV_ELEMENT_ENUM element) const {
  // The loop ends at -1 and not at any negative value, because gids made by gid_of have bit 31 set
  // and are negative themselves.
  for (int p = get_parent(gid); p != -1; p = get_parent(p)) {
    if (m_place->get_block(p)->element == element) return p;
  }
  return -1;
}

void DYGR_PLACE_BLOCK_HIERARCHY_INFO::get_child_blocks(int gid, DEV_ELEMENT_ENUM element, std::vector<int>& list,
                                                       bool recursive) const {
  list.clear();
  if (m_place->get_block(gid) == nullptr) return;
  // Pre-order with an explicit stack: children in hierarchy order, each subtree before the next.
  std::vector<int> stack;
  for (int c = get_first_child(gid); c != -1; c = get_next_sibling(c)) stack.push_back(c);
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    const int b = stack.back();
    stack.pop_back();
    // The element filters only what is listed; a block of another element is still expanded below,
    // so its matching descendants are found.
    if (element == DEV_ELEMENT_INVALID || m_place->get_block(b)->element == element) list.push_back(b);
    if (!recursive) continue;
    // Only the children pushed from here on are reversed, which leaves waiting siblings in place.
    // With children B and C, and D under B, the stack goes from C, B to C, D and the order is B,
    // D, C.
    const std::size_t mark = stack.size();
    for (int c = get_first_child(b); c != -1; c = get_next_sibling(c)) stack.push_back(c);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
}

const char* DYGR_BLK_INTERFACES_INFO::get_interface_name(int x, int y, int interface_type) const {
  if (interface_type != DYGR_INTERFACE_TYPE_CORE || x < 0 || y < 0 || x >= m_nx || y >= m_ny) return "";
  // Names are stored by column: with m_ny = 10, position (2, 3) reads slot 23. The pointer refers
  // into m_names, so adding a new name later can invalidate it.
  return m_names[m_name_ids[static_cast<std::size_t>(x) * m_ny + y]].c_str();
}

void DYGR_BLK_INTERFACES_INFO::set_interface_name(int x, int y, const std::string& name) {
  if (x < 0 || y < 0 || x >= m_nx || y >= m_ny) return;
  // Equal names share one entry, so a position stores only a 16-bit id.
  auto it = std::find(m_names.begin(), m_names.end(), name);
  if (it == m_names.end()) it = m_names.insert(m_names.end(), name);
  m_name_ids[static_cast<std::size_t>(x) * m_ny + y] = static_cast<uint16_t>(it - m_names.begin());
}

DYGR_PLACE_INFO::DYGR_PLACE_INFO() : m_instances(DEV_ELEMENT_MAX), m_block_types(DEV_ELEMENT_MAX) {}

DYGR_PLACE_INFO::~DYGR_PLACE_INFO() = default;

const DYGR_PLACE_BLOCK* DYGR_PLACE_INFO::get_block(int gid) const {
  // Bit 31 is dropped, so 5 and 0x80000005 name the same record. -1 becomes index 0x7fffffff,
  // which lies past the end of any smaller table and gives null.
  uint32_t index = index_of(gid);
  return index < m_blocks.size() ? &m_blocks[index] : nullptr;
}

void DYGR_PLACE_INFO::set_block(int gid, const DYGR_PLACE_BLOCK& block) {
  uint32_t index = index_of(gid);
  // Growing fills the gap with default records: index 7 in an empty table makes eight. It can also
  // move the table, so pointers from get_block must not be kept across it.
  if (index >= m_blocks.size()) m_blocks.resize(static_cast<std::size_t>(index) + 1);
  m_blocks[index] = block;
}

int DYGR_PLACE_INFO::get_num_element(DEV_ELEMENT_ENUM element) const {
  if (element < 0 || element >= DEV_ELEMENT_MAX) return 0;
  return static_cast<int>(m_instances[element].size());
}

int DYGR_PLACE_INFO::get_global_id(DEV_ELEMENT_ENUM element, int index) const {
  if (index < 0 || index >= get_num_element(element)) return -1;
  return m_instances[element][index];
}

uint64_t DYGR_PLACE_INFO::position_key(int x, int y, int sub_location) {
  // Each coordinate is cut to 16 unsigned bits before the shift, so a negative one cannot spill
  // its sign into the fields above; -1 sorts as 0xffff. Position (2, 3, 1) gives 0x200030001.
  return (static_cast<uint64_t>(static_cast<uint16_t>(x)) << 32) | (static_cast<uint64_t>(static_cast<uint16_t>(y)) << 16) |
         static_cast<uint16_t>(sub_location);
}

int DYGR_PLACE_INFO::get_block_global_id(int x, int y, int sub_location) const {
  std::size_t first = 0;
  std::size_t last = m_by_position.size();
  if (m_cells.range(static_cast<uint16_t>(x), static_cast<uint16_t>(y), &first, &last)) {
    // Within a cell the entries differ by sub-location alone: search their copy, not the blocks.
    const auto sub = static_cast<uint16_t>(sub_location);
    const auto begin = m_sub_by_position.begin();
    // When blocks share a position, lower_bound stops at the first, which is the one with the
    // lowest index because finish breaks ties that way.
    const auto it = std::lower_bound(begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(last), sub);
    return it != begin + static_cast<std::ptrdiff_t>(last) && *it == sub ? gid_of(m_by_position[static_cast<std::size_t>(it - begin)]) : -1;
  }
  // Reached when no cell index exists: before finish, or when the grid is too large for the number
  // of blocks. The whole list is then searched by the full key.
  const uint64_t key = position_key(x, y, sub_location);
  const auto end = m_by_position.end();
  auto it = std::partition_point(m_by_position.begin(), end, [this, key](uint32_t b) { return position_key_of(b) < key; });
  return it != end && position_key_of(*it) == key ? gid_of(*it) : -1;
}

int DYGR_PLACE_INFO::get_global_id(DEV_ELEMENT_ENUM element, int x, int y, int sub_location) const {
  const int gid = get_block_global_id(x, y, sub_location);
  return gid != -1 && get_block(gid)->element == element ? gid : -1;
}

const DYGR_BLK_TYPE_INFO* DYGR_PLACE_INFO::get_block_type(DEV_ELEMENT_ENUM element) const {
  if (element < 0 || element >= DEV_ELEMENT_MAX) return nullptr;
  return m_block_types[element].get();
}

std::vector<DEV_ELEMENT_ENUM> DYGR_PLACE_INFO::get_block_type_elements() const {
  std::vector<DEV_ELEMENT_ENUM> out;
  for (int e = 0; e < DEV_ELEMENT_MAX; ++e) {
    if (m_block_types[e]) out.push_back(static_cast<DEV_ELEMENT_ENUM>(e));
  }
  return out;
}

DYGR_BLK_INTERFACES_INFO* DYGR_PLACE_INFO::create_blk_interfaces_info() {
  // Takes the grid size as it is now, so set_grid has to come first. A second call destroys the
  // earlier object and its names.
  m_interfaces = std::make_unique<DYGR_BLK_INTERFACES_INFO>(m_nx, m_ny);
  return m_interfaces.get();
}

DYGR_BLK_TYPE_INFO* DYGR_PLACE_INFO::add_block_type(DEV_ELEMENT_ENUM element) {
  auto& slot = m_block_types.at(element);
  // A repeated call returns the existing type, so implementations added through it accumulate.
  if (!slot) slot = std::make_unique<DYGR_BLK_TYPE_INFO>(element);
  return slot.get();
}

int DYGR_PLACE_INFO::add_block(DEV_ELEMENT_ENUM element, int x, int y, int sub_location, int parent_gid) {
  const auto index = static_cast<uint32_t>(m_blocks.size());
  const int gid = gid_of(index);
  DYGR_PLACE_BLOCK block;
  block.x = static_cast<int16_t>(x);
  block.y = static_cast<int16_t>(y);
  block.sub_location = static_cast<int16_t>(sub_location);
  block.element = element;
  // The implementation is picked once, here, so a type's first implementation must be added before
  // its blocks.
  if (const DYGR_BLK_TYPE_INFO* type = get_block_type(element); type != nullptr && !type->get_physical_implementation_list().empty()) {
    block.implementation = type->get_physical_implementation_list().front();
  }
  block.parent = parent_gid;
  m_blocks.push_back(block);
  m_last_child.resize(m_blocks.size(), -1);
  if (parent_gid != -1) {
    const uint32_t p = index_of(parent_gid);
    // Remembering the last child lets a block be appended without walking all its siblings.
    int32_t& last = m_last_child.at(p);
    // A parent whose children were set otherwise (set_block, or before finish) is walked once.
    if (last == -1) {
      for (int32_t c = m_blocks[p].first_child; c != -1; c = m_blocks[index_of(c)].next_sibling) last = c;
    }
    if (last == -1) {
      m_blocks[p].first_child = gid;
    } else {
      m_blocks[index_of(last)].next_sibling = gid;
    }
    last = gid;
  }
  m_instances.at(element).push_back(gid);
  return gid;
}

void DYGR_PLACE_INFO::finish() {
  m_last_child.clear();
  m_last_child.shrink_to_fit();
  m_blocks.shrink_to_fit();
  for (std::vector<int32_t>& gids : m_instances) gids.shrink_to_fit();
  // The position index holds block indices only; a look-up reads the position from the blocks.
  m_cells.fill(
      m_by_position, m_blocks.size(), [](std::size_t i) { return static_cast<uint32_t>(i); },
      [this](uint32_t i) { return std::pair<uint16_t, uint16_t>(static_cast<uint16_t>(m_blocks[i].x), static_cast<uint16_t>(m_blocks[i].y)); },
      [this](uint32_t a, uint32_t b) {
        const uint64_t ka = position_key_of(a);
        const uint64_t kb = position_key_of(b);
        // Ties fall back to the block index, which makes the order of blocks at one position
        // fixed.
        return ka != kb ? ka < kb : a < b;
      });
  // Copied in the same order as m_by_position, so an entry found here gives the block at the same
  // place there.
  m_sub_by_position.resize(m_by_position.size());
  for (std::size_t i = 0; i < m_by_position.size(); ++i) m_sub_by_position[i] = static_cast<uint16_t>(m_blocks[m_by_position[i]].sub_location);
}
