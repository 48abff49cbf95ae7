#pragma once
// Placement information of a die: one record per place block, indexed by the block's global id
// with bit 31 cleared. A record holds the block's element, its physical implementation (the
// block's ports), its three coordinates (x, y and the sub-location within the tile, each a signed
// 16-bit value) and its place in the block hierarchy. The place information also knows the
// placement grid, the block-interface names of the grid and the block types of the elements.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/device/dev_element.h"
#include "host/device/dygr_cell_index.h"

// Direction of a block port.
enum DYGR_PORT_KIND : int { DYGR_PORT_OUTPUT = 1, DYGR_PORT_INPUT = 2 };
// Route type of a port bit that a routing element serves.
inline constexpr int DYGR_ROUTE_TYPE_ROUTED = 4;
// Block-interface type of the core interface.
inline constexpr int DYGR_INTERFACE_TYPE_CORE = 1;

// One port of a block's physical implementation. Bit i of the port is served by the routing
// element of element `get_element()` at the block's position moved by the bit's offsets, with the
// index `get_element_base_index() + i`, when its route type is DYGR_ROUTE_TYPE_ROUTED.
class DYGR_BLK_PORT_INFO {
 public:
  DYGR_BLK_PORT_INFO(int kind, int port_type_index, DEV_ELEMENT_ENUM element, int bus_width, int base_index, int route_type)
      : m_kind(kind), m_port_type_index(port_type_index), m_element(element), m_base_index(base_index),
        m_route_types(static_cast<std::size_t>(bus_width > 0 ? bus_width : 0), route_type),
        m_x_offsets(m_route_types.size(), 0), m_y_offsets(m_route_types.size(), 0) {}

  bool matches_wysiwyg_port() const { return m_wysiwyg; }
  int get_type() const { return m_kind; }  // DYGR_PORT_KIND
  int get_port_type_index() const { return m_port_type_index; }
  int get_bus_width() const { return static_cast<int>(m_route_types.size()); }
  DEV_ELEMENT_ENUM get_element() const { return m_element; }
  int get_element_base_index() const { return m_base_index; }
  // Per bit; 0 for a bit outside the bus.
  int get_route_type(int bit) const { return in_bus(bit) ? m_route_types[bit] : 0; }
  int get_x_offset(int bit) const { return in_bus(bit) ? m_x_offsets[bit] : 0; }
  int get_y_offset(int bit) const { return in_bus(bit) ? m_y_offsets[bit] : 0; }

  void set_type(int kind) { m_kind = kind; }
  void set_matches_wysiwyg_port(bool on) { m_wysiwyg = on; }
  void set_bit(int bit, int route_type, int x_offset, int y_offset) {
    if (!in_bus(bit)) return;
    m_route_types[bit] = route_type;
    m_x_offsets[bit] = x_offset;
    m_y_offsets[bit] = y_offset;
  }

 private:
  bool in_bus(int bit) const { return bit >= 0 && bit < get_bus_width(); }

  int m_kind;
  int m_port_type_index;
  DEV_ELEMENT_ENUM m_element;
  int m_base_index;
  bool m_wysiwyg = true;
  std::vector<int> m_route_types;
  std::vector<int> m_x_offsets;
  std::vector<int> m_y_offsets;
};

class DYGR_BLK_PHYSICAL_IMPLEMENTATION {
 public:
  explicit DYGR_BLK_PHYSICAL_IMPLEMENTATION(DEV_ELEMENT_ENUM element) : m_element(element) {}
  DEV_ELEMENT_ENUM get_element_enum() const { return m_element; }
  const std::vector<DYGR_BLK_PORT_INFO>& get_port_info_list() const { return m_ports; }
  std::vector<DYGR_BLK_PORT_INFO>& port_info_list() { return m_ports; }

 private:
  DEV_ELEMENT_ENUM m_element;
  std::vector<DYGR_BLK_PORT_INFO> m_ports;
};

// The block type of an element: the routing-element type inside its blocks (0: none) and its
// physical implementations.
class DYGR_BLK_TYPE_INFO {
 public:
  explicit DYGR_BLK_TYPE_INFO(DEV_ELEMENT_ENUM element) : m_element(element) {}
  DEV_ELEMENT_ENUM get_element_enum() const { return m_element; }
  DEV_ELEMENT_ENUM get_blc_re_type() const { return m_re_type; }
  const std::vector<const DYGR_BLK_PHYSICAL_IMPLEMENTATION*>& get_physical_implementation_list() const { return m_list; }

  void set_blc_re_type(DEV_ELEMENT_ENUM re_type) { m_re_type = re_type; }
  DYGR_BLK_PHYSICAL_IMPLEMENTATION* add_physical_implementation();

 private:
  DEV_ELEMENT_ENUM m_element;
  DEV_ELEMENT_ENUM m_re_type = DEV_ELEMENT_INVALID;
  std::vector<std::unique_ptr<DYGR_BLK_PHYSICAL_IMPLEMENTATION>> m_impls;
  std::vector<const DYGR_BLK_PHYSICAL_IMPLEMENTATION*> m_list;
};

// A place block. Hierarchy links are gids, -1 for none.
struct DYGR_PLACE_BLOCK {
  int16_t x = 0;
  int16_t y = 0;
  int16_t sub_location = 0;
  DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
  const DYGR_BLK_PHYSICAL_IMPLEMENTATION* implementation = nullptr;
  int32_t parent = -1;
  int32_t first_child = -1;
  int32_t next_sibling = -1;

  DEV_ELEMENT_ENUM get_element_enum() const { return element; }
  const DYGR_BLK_PHYSICAL_IMPLEMENTATION* get_physical_implementation() const { return implementation; }
  int get_x() const { return x; }
  int get_y() const { return y; }
  int get_sub_location() const { return sub_location; }
};

class DYGR_PLACE_INFO;

// Parent and child relations of place blocks; every answer for a gid that names no block is -1
// (or nothing).
class DYGR_PLACE_BLOCK_HIERARCHY_INFO {
 public:
  explicit DYGR_PLACE_BLOCK_HIERARCHY_INFO(const DYGR_PLACE_INFO* place) : m_place(place) {}
  int get_parent(int gid) const;
  int get_first_child(int gid) const;
  int get_next_sibling(int gid) const;
  // The nearest proper ancestor of the block whose element is `element`, or -1.
  int find_parent(int gid, DEV_ELEMENT_ENUM element) const;
  // Replaces `list` with the block's children of the element (DEV_ELEMENT_INVALID: of any element),
  // in hierarchy order; with `recursive`, with all such descendants in pre-order.
  void get_child_blocks(int gid, DEV_ELEMENT_ENUM element, std::vector<int>& list, bool recursive) const;

 private:
  const DYGR_PLACE_INFO* m_place;
};

// Interface names of the grid positions.
class DYGR_BLK_INTERFACES_INFO {
 public:
  DYGR_BLK_INTERFACES_INFO(int nx, int ny) : m_nx(nx), m_ny(ny), m_name_ids(static_cast<std::size_t>(nx) * ny, 0), m_names{""} {}
  // The name of (x, y) for an interface type; "" outside the grid, for other types, or unnamed.
  const char* get_interface_name(int x, int y, int interface_type) const;
  void set_interface_name(int x, int y, const std::string& name);

 private:
  int m_nx;
  int m_ny;
  std::vector<uint16_t> m_name_ids;  // x * ny + y
  std::vector<std::string> m_names;
};

class DYGR_PLACE_INFO {
 public:
  DYGR_PLACE_INFO();
  ~DYGR_PLACE_INFO();
  DYGR_PLACE_INFO(const DYGR_PLACE_INFO&) = delete;
  DYGR_PLACE_INFO& operator=(const DYGR_PLACE_INFO&) = delete;

  // The record of a block, or null for a global id that names no record.
  const DYGR_PLACE_BLOCK* get_block(int gid) const;
  // Sets the record of a block, growing the table as needed (hand-made tables; a generated
  // device adds its blocks with add_block).
  void set_block(int gid, const DYGR_PLACE_BLOCK& block);
  std::size_t block_count() const { return m_blocks.size(); }

  static uint32_t index_of(int gid) { return static_cast<uint32_t>(gid) & 0x7fffffffu; }
  static int gid_of(uint32_t index) { return static_cast<int>(index | 0x80000000u); }

  // Blocks of an element in instance order; the gid of instance i, -1 outside the list.
  int get_num_element(DEV_ELEMENT_ENUM element) const;
  int get_global_id(DEV_ELEMENT_ENUM element, int index) const;
  // The block of the element at the position, or -1.
  int get_global_id(DEV_ELEMENT_ENUM element, int x, int y, int sub_location) const;
  // The block of any element at the position, or -1.
  int get_block_global_id(int x, int y, int sub_location) const;

  int get_nx() const { return m_nx; }
  int get_ny() const { return m_ny; }
  // Null when the die has no block-interface information.
  const DYGR_BLK_INTERFACES_INFO* get_blk_interfaces_info() const { return m_interfaces.get(); }
  // The block type of an element, or null.
  const DYGR_BLK_TYPE_INFO* get_block_type(DEV_ELEMENT_ENUM element) const;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* get_hierarchy_info() const { return &m_hierarchy; }
  // Every element that has a block type, ascending.
  std::vector<DEV_ELEMENT_ENUM> get_block_type_elements() const;

  // Building (device generators).
  void set_grid(int nx, int ny) {
    m_nx = nx;
    m_ny = ny;
  }
  DYGR_BLK_INTERFACES_INFO* create_blk_interfaces_info();
  DYGR_BLK_TYPE_INFO* add_block_type(DEV_ELEMENT_ENUM element);
  // Appends a block as the last child of `parent_gid` (-1: a top-level block) and returns its gid.
  // Its implementation is the first of its element's block type, when there is one.
  int add_block(DEV_ELEMENT_ENUM element, int x, int y, int sub_location, int parent_gid);
  // Builds the position index; called once when every block is added.
  void finish();

 private:
  static uint64_t position_key(int x, int y, int sub_location);
  uint64_t position_key_of(uint32_t index) const {
    const DYGR_PLACE_BLOCK& b = m_blocks[index];
    return position_key(b.x, b.y, b.sub_location);
  }

  std::vector<DYGR_PLACE_BLOCK> m_blocks;
  std::vector<int32_t> m_last_child;                 // by block index, while building
  std::vector<std::vector<int32_t>> m_instances;     // by element
  std::vector<uint32_t> m_by_position;               // block indices by (x, y, sub-location, index)
  DYGR_CELL_INDEX m_cells;  // of m_by_position
  std::vector<uint16_t> m_sub_by_position;           // the sub-location of each entry of m_by_position
  std::vector<std::unique_ptr<DYGR_BLK_TYPE_INFO>> m_block_types;  // by element, sparse
  std::unique_ptr<DYGR_BLK_INTERFACES_INFO> m_interfaces;
  DYGR_PLACE_BLOCK_HIERARCHY_INFO m_hierarchy{this};
  int m_nx = 0;
  int m_ny = 0;
};
