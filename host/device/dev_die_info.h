// Device database: element descriptors, the die information (instances, names, enabled global
// ids, per-gid data) and the pads of a device.
//
// Global ids (gids) are 32-bit: a place block's gid has bit 31 set and indexes the placement
// records with it cleared; a routing element's gid has bit 31 clear. DEV_ILLEGAL_GLOBAL_ID (-1)
// names nothing: every look-up answers "none", "not enabled" or "no data" for it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/device/dev_element.h"

inline constexpr int DEV_ILLEGAL_GLOBAL_ID = -1;

// Data items of an element descriptor.
enum DEV_ELEMENT_INT_DATA_ENUM : int {
  DEV_ELEMENT_INT_KIND = 23,  // what kind of routing element the element is
};
enum DEV_ELEMENT_BOOL_DATA_ENUM : int {
  DEV_ELEMENT_BOOL_DIRECT = 1,          // instances are enumerated from the die, not placed
  DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS = 5,
};
enum DEV_ELEMENT_STRING_DATA_ENUM : int {
  DEV_ELEMENT_STRING_USER_NAME = 2,
};

// Per-gid data items of the die.
enum DEV_DIE_BOOL_DATA_ENUM : int {
  DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE = 6,
  // On a PLD-PCS interface block: the channel may not run CPRI (or PMA direct, where the die
  // decides that too). Blocks without the item are not restricted.
  DEV_DIE_BOOL_CHANNEL_RESTRICTED = 7,
  // Stand-in item, on a core clock mux: it drives a large periphery clock network rather than a
  // low-power one. Muxes without the item are low-power ones.
  DEV_DIE_BOOL_LARGE_PERIPHERY_CLOCK = 8,
};
enum DEV_DIE_STRING_DATA_ENUM : int {
  DEV_DIE_STRING_HIP_RESET_PAD_NAME = 12,
  DEV_DIE_STRING_TEST_ATOM_ELEMENT = 15,
  // Of a pin group: the debug strings of the I/O standards its pins take, joined by ",".
  DEV_DIE_STRING_IO_STANDARDS = 41,
};

// Data items of a pad.
enum DEV_PAD_INT_DATA_ENUM : int {
  DEV_PAD_INT_ELEMENT_GLOBAL_ID = 0,  // gid of the pad's place block
  DEV_PAD_INT_CHANNEL_NUMBER = 25,
  // The transceiver channel of a channel pin: the channel's index on the device (its row). The
  // reconfiguration mapping reads it modulo 3 (the channel's place in its PMA triplet).
  DEV_PAD_INT_HSSI_CHANNEL_ID = DEV_PAD_INT_CHANNEL_NUMBER,
};
enum DEV_PAD_BOOL_DATA_ENUM : int {
  DEV_PAD_BOOL_BONDED = 0,
  DEV_PAD_BOOL_REFCLK_CAPABLE = 73,
  DEV_PAD_BOOL_DEDICATED_REFCLK = 9,
};
enum DEV_PAD_STRING_DATA_ENUM : int {
  DEV_PAD_STRING_IC_DESIGN_NAME = 0,
  // The pin's name in the user's pin-out ("REFCLK0L", "GXB_RX_CH3P").
  DEV_PAD_STRING_USER_PIN_NAME = 4,
};

// Supply voltages. 0 is invalid; the other values are the device database's.
enum DEV_VOLTAGE_ENUM : int {
  DEV_VOLTAGE_INVALID = 0,
  DEV_VOLTAGE_AUTO = 36,
};

// A small table of typed data items (id -> value), in the order they were set.
template <class T>
class DEV_DATA_ITEMS {
 public:
  bool has(int id) const { return find(id) != nullptr; }
  // The value of a present item; T() when absent.
  T get(int id) const {
    const T* v = find(id);
    return v != nullptr ? *v : T();
  }
  void set(int id, T value) {
    for (auto& item : m_items) {
      if (item.first == id) {
        item.second = std::move(value);
        return;
      }
    }
    m_items.emplace_back(id, std::move(value));
  }
  const std::vector<std::pair<int, T>>& items() const { return m_items; }

 private:
  const T* find(int id) const {
    for (const auto& item : m_items) {
      if (item.first == id) return &item.second;
    }
    return nullptr;
  }
  std::vector<std::pair<int, T>> m_items;
};

// Typed data items by id, as element descriptors and pads carry them.
class DEV_DATA_HOLDER {
 public:
  bool is_valid_int_enum(int id) const { return m_ints.has(id); }
  int get_int_data(int id) const { return m_ints.get(id); }
  bool is_valid_bool_enum(int id) const { return m_bools.has(id); }
  bool get_bool_data(int id) const { return m_bools.get(id); }
  bool is_valid_string_enum(int id) const { return m_strings.has(id); }
  std::string get_string_data(int id) const { return m_strings.get(id); }

  void set_int_data(int id, int value) { m_ints.set(id, value); }
  void set_bool_data(int id, bool value) { m_bools.set(id, value); }
  void set_string_data(int id, const std::string& value) { m_strings.set(id, value); }

  const DEV_DATA_ITEMS<int>& int_items() const { return m_ints; }
  const DEV_DATA_ITEMS<bool>& bool_items() const { return m_bools; }
  const DEV_DATA_ITEMS<std::string>& string_items() const { return m_strings; }

 private:
  DEV_DATA_ITEMS<int> m_ints;
  DEV_DATA_ITEMS<bool> m_bools;
  DEV_DATA_ITEMS<std::string> m_strings;
};

// Two-dimensional integer data items of an element descriptor: DEV_ELEMENT_2D_INT_POWER_SUPPLIES
// lists the supplies a block of the element draws, one row (supply, 0) each.
inline constexpr int DEV_ELEMENT_2D_INT_POWER_SUPPLIES = 33;

// The descriptor of a device element: which data items it has.
class DEV_ELEMENT_DESC : public DEV_DATA_HOLDER {
 public:
  explicit DEV_ELEMENT_DESC(DEV_ELEMENT_ENUM element) : m_element(element) {}

  DEV_ELEMENT_ENUM get_element_enum() const { return m_element; }
  // A two-dimensional integer item, empty when the descriptor lacks it.
  const std::vector<std::vector<int>>& get_2d_int_data(int id) const;
  void set_2d_int_data(int id, std::vector<std::vector<int>> rows) { m_2d_ints.set(id, std::move(rows)); }

 private:
  DEV_ELEMENT_ENUM m_element;
  DEV_DATA_ITEMS<std::vector<std::vector<int>>> m_2d_ints;
};

// Items of a block's device location: DEV_LOCATION_STRIP_ID, the strip (column of transceivers) the
// block belongs to.
inline constexpr int DEV_LOCATION_STRIP_ID = 13;
class DEV_LOCATION {
 public:
  DEV_LOCATION() = default;
  explicit DEV_LOCATION(std::vector<std::pair<int, int>> items) : m_items(std::move(items)) {}
  // The item's value, 0 when the location lacks it.
  int get_item(int id) const {
    for (const auto& item : m_items) {
      if (item.first == id) return item.second;
    }
    return 0;
  }

 private:
  std::vector<std::pair<int, int>> m_items;
};

class DYGR_DIE_INFO;
class DYGR_PLACE_INFO;
class DYGR_ROUTE_INFO;

// The die: element descriptors in the device's order, the instances of every element (place
// blocks and routing elements from one table), gid names, which gids are enabled, per-gid data,
// and the die's placement and routing information.
class DEV_DIE_INFO {
 public:
  DEV_DIE_INFO();
  ~DEV_DIE_INFO();
  DEV_DIE_INFO(const DEV_DIE_INFO&) = delete;
  DEV_DIE_INFO& operator=(const DEV_DIE_INFO&) = delete;

  // Element descriptors in the device's order; the descriptor of an element, or null.
  const std::vector<const DEV_ELEMENT_DESC*>& get_element_descs() const { return m_desc_order; }
  const DEV_ELEMENT_DESC* get_element_desc_by_enum(DEV_ELEMENT_ENUM element) const;
  // The descriptor of a gid's element (a place block or a routing element), or null.
  const DEV_ELEMENT_DESC* get_element_desc(int gid) const;

  // Instances of an element: place blocks (from the placement information) or routing elements
  // (from the routing information), in instance order. A gid may be DEV_ILLEGAL_GLOBAL_ID.
  int get_num_instances(DEV_ELEMENT_ENUM element) const;
  int get_instance_global_id(DEV_ELEMENT_ENUM element, int index) const;

  // The children of a gid: a place block's child blocks in hierarchy order, a routing element's
  // child elements in the routing information's order (nothing for any other gid).
  void get_children(int gid, std::vector<int>& out) const;

  // Whether the gid names an existing block or routing element that is enabled.
  bool is_global_id_enabled(int gid) const;
  // The name of a gid: the block's name, "RE<element>@<x>,<y>,<sub>#<index>" for a routing
  // element, "" for anything else.
  std::string get_name(int gid) const;

  bool can_give_bool_data(int gid, int id) const;
  bool get_bool_data(int gid, int id) const;
  bool can_give_string_data(int gid, int id) const;
  std::string get_string_data(int gid, int id) const;
  // The device location of a block: the integer items the generator gave its gid (see
  // DEV_LOCATION); an empty location for any other gid.
  DEV_LOCATION get_location(int gid) const;

  DYGR_DIE_INFO* get_dygr_die_info() const { return m_dygr.get(); }

  // Building (device generators).
  DEV_ELEMENT_DESC* add_element_desc(DEV_ELEMENT_ENUM element);
  void set_enabled(int gid, bool enabled);
  void set_block_name(int gid, const std::string& name);
  // Gives back the spare room the block names grew with (once every block is named).
  void shrink_block_names();
  void set_bool_data(int gid, int id, bool value) { m_bool_data[{static_cast<uint32_t>(gid), id}] = value; }
  void set_string_data(int gid, int id, const std::string& value) { m_string_data[{static_cast<uint32_t>(gid), id}] = value; }
  void set_location_item(int gid, int id, int value) { m_location_items[static_cast<uint32_t>(gid)].emplace_back(id, value); }
  const std::map<std::pair<uint32_t, int>, bool>& bool_data() const { return m_bool_data; }
  const std::map<std::pair<uint32_t, int>, std::string>& string_data() const { return m_string_data; }
  const std::vector<uint32_t>& disabled_gids() const { return m_disabled; }

 private:
  bool exists(int gid) const;

  std::vector<std::unique_ptr<DEV_ELEMENT_DESC>> m_descs;
  std::vector<const DEV_ELEMENT_DESC*> m_desc_order;
  std::vector<const DEV_ELEMENT_DESC*> m_desc_by_element;  // DEV_ELEMENT_MAX entries
  std::vector<uint32_t> m_disabled;                        // sorted
  // Block names by block index, as spans of one text pool: a string per block cost about three
  // times its text on the largest parts.
  struct NAME_SPAN {
    uint32_t begin = 0;
    uint32_t length = 0;
  };
  std::vector<NAME_SPAN> m_block_names;
  std::string m_block_name_text;
  std::map<std::pair<uint32_t, int>, bool> m_bool_data;
  std::map<std::pair<uint32_t, int>, std::string> m_string_data;
  std::map<uint32_t, std::vector<std::pair<int, int>>> m_location_items;
  std::unique_ptr<DYGR_DIE_INFO> m_dygr;
};

// A pad of the device and its data.
class DEV_PAD : public DEV_DATA_HOLDER {};

class DEV_PAD_INFO {
 public:
  int get_num_pads() const { return static_cast<int>(m_pads.size()); }
  // The pad of an index, or null.
  const DEV_PAD* get_pad(int index) const;
  // The pad whose DEV_PAD_INT_ELEMENT_GLOBAL_ID is the gid, or null.
  const DEV_PAD* get_pad_by_global_id(int gid) const;

  // Adds a pad; its gid datum, when set, must be unique among the pads. Pads never move.
  DEV_PAD* add_pad(const DEV_PAD& pad);

 private:
  std::deque<DEV_PAD> m_pads;
  // Pad index + 1 by block index for block gids (0: none); a table, since nearly every pad sits
  // on a block. Other gids in a map.
  std::vector<uint32_t> m_pad_of_block;
  std::map<int, uint32_t> m_pad_of_other_gid;
};
