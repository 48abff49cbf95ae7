// Devices for the device-model tests: TERMOLAV devices from the generator, and small hand-made
// devices for the cases a generated device does not hold (test atoms, chains to the core, shared
// core inputs, buses, ports that share a routing element).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/base/ztl_bool_vector.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/device/hinf_device_data.h"
#include "host/devices/tv_generator.h"
#include "host/devices/tv_numbers.h"

inline std::unique_ptr<DEV_DEVICE> generate_tv_device(const TV_CONFIG& config) {
  return tv_generate_device(config, "TV-TEST", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV),
                            std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011)));
}

// The TERMOLAV interface tables for a configuration (its table faults applied).
inline std::unique_ptr<HINF_DEVICE_DATA> make_tv_device_data(const TV_CONFIG& config) {
  auto data = std::make_unique<HINF_DEVICE_DATA>(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  tv_fill_device_data(data.get());
  tv_apply_device_data_faults(config, data.get());
  return data;
}

inline ZTL_BOOL_VECTOR all_elements_enabled() {
  ZTL_BOOL_VECTOR bits(DEV_ELEMENT_MAX);
  bits.fill_all(true);
  return bits;
}

// A hand-made device: one transceiver strip (element 706, section 2) with leaf blocks, each in a
// row of its own in column 1, whose routed port bits have routing elements at the block's
// position; and routing elements joined edge by edge. Section 1 holds the core sources (kind 3)
// and the core-interface sinks; section 3 the routing elements of kind 9 (the fabric elements
// 1505 and 1506); the strip's section also takes the test-atom routing elements (kind 8).
// There is no block-interface information, so no core-interface element is filtered by location.
class MINI_DEVICE {
 public:
  static constexpr DEV_ELEMENT_ENUM FANOUT_IGNORED = static_cast<DEV_ELEMENT_ENUM>(1505);
  static constexpr DEV_ELEMENT_ENUM FANIN_IGNORED = static_cast<DEV_ELEMENT_ENUM>(1506);
  static constexpr DEV_ELEMENT_ENUM TE_RE = static_cast<DEV_ELEMENT_ENUM>(1916);
  static constexpr int KIND_FABRIC = 9;
  static constexpr int KIND_TE_RE = 8;

  struct PORT {
    DYGR_PORT_KIND kind;
    int type;
    int width = 1;
    int base = -1;  // element index of bit 0; -1: after the previous port
  };

  MINI_DEVICE() : m_die(std::make_unique<DEV_DIE_INFO>()) {
    m_place = m_die->get_dygr_die_info()->get_place_info();
    m_route = m_die->get_dygr_die_info()->route_info_data();
    m_die->add_element_desc(DEV_ELEMENT_HSSI_STRIP)->set_bool_data(DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS, true);
    for (DEV_ELEMENT_ENUM re : {tv::E_IPIN2, tv::E_OPIN2, tv::E_HWIRE}) m_die->add_element_desc(re);
    direct(tv::E_CSRC, tv::KIND_CORE_SOURCE);
    direct(tv::E_CSINK, tv::KIND_CORE_SINK);
    direct(FANOUT_IGNORED, KIND_FABRIC);
    direct(FANIN_IGNORED, KIND_FABRIC);
    direct(TE_RE, KIND_TE_RE);
    DYGR_BLK_TYPE_INFO* strip = m_place->add_block_type(DEV_ELEMENT_HSSI_STRIP);
    strip->set_blc_re_type(tv::E_HWIRE);
    strip->add_physical_implementation();
    m_strip = m_place->add_block(DEV_ELEMENT_HSSI_STRIP, 1, 0, 99, -1);

    data.section_table() = {{HINF_DEVICE_SECTION_HSSI, {DEV_ELEMENT_HSSI_STRIP}, {KIND_TE_RE}},
                            {HINF_DEVICE_SECTION_CORE_INTERFACE, {}, {tv::KIND_CORE_SOURCE}},
                            {HINF_DEVICE_SECTION_3, {}, {KIND_FABRIC}}};
    data.core_interface_info().kinds = {tv::KIND_CORE_SOURCE, tv::KIND_CORE_SINK};
    data.core_interface_info().core_interface_elements = {tv::E_CSINK};
  }

  // Declares a leaf element with its ports (inputs use routing elements E_IPIN2, outputs E_OPIN2;
  // every bit routed).
  void element(DEV_ELEMENT_ENUM element, const std::vector<PORT>& ports) {
    m_die->add_element_desc(element);
    DYGR_BLK_PHYSICAL_IMPLEMENTATION* impl = m_place->add_block_type(element)->add_physical_implementation();
    int next = 0;
    for (const PORT& p : ports) {
      const int base = p.base >= 0 ? p.base : next;
      impl->port_info_list().emplace_back(p.kind, p.type, p.kind == DYGR_PORT_INPUT ? tv::E_IPIN2 : tv::E_OPIN2, p.width, base,
                                          DYGR_ROUTE_TYPE_ROUTED);
      next = std::max(next, base + p.width);
    }
  }

  // A block of a declared element under the strip; returns its gid.
  int block(DEV_ELEMENT_ENUM element) {
    const int row = m_rows++;
    const int gid = m_place->add_block(element, 1, row, 0, m_strip);
    for (const DYGR_BLK_PORT_INFO& p : m_place->get_block_type(element)->get_physical_implementation_list().front()->get_port_info_list()) {
      for (int bit = 0; bit < p.get_bus_width(); ++bit) {
        const int index = p.get_element_base_index() + bit;
        auto [it, fresh] = m_port_res.try_emplace({gid, p.get_element(), index}, -1);
        if (fresh) it->second = m_route->add_re(0, p.get_element(), 1, row, 0, index);
      }
    }
    return gid;
  }

  // The routing element of a block's port bit (a handle until `finish`).
  int port(int block_gid, DYGR_PORT_KIND kind, int type, int bit = 0) const {
    for (const DYGR_BLK_PORT_INFO& p : m_place->get_block(block_gid)->get_physical_implementation()->get_port_info_list()) {
      if (p.get_type() == kind && p.get_port_type_index() == type) {
        return m_port_res.at({block_gid, p.get_element(), p.get_element_base_index() + bit});
      }
    }
    return -1;
  }
  int in(int block_gid, int type, int bit = 0) const { return port(block_gid, DYGR_PORT_INPUT, type, bit); }
  int out(int block_gid, int type, int bit = 0) const { return port(block_gid, DYGR_PORT_OUTPUT, type, bit); }

  // A routing element of its own (a wire, a core source or sink, ...), in column 2; or at a
  // position given.
  int re(DEV_ELEMENT_ENUM element) { return m_route->add_re(0, element, 2, m_res++, 0, 0); }
  int re_at(DEV_ELEMENT_ENUM element, int x, int y) { return m_route->add_re(0, element, x, y, 1, 0); }
  int wire() { return re(tv::E_HWIRE); }
  // A routing element of its own with an index, and the name the database gives (element, index).
  int named_re(DEV_ELEMENT_ENUM element, int index, const std::string& name) {
    m_route->set_blc_identifier(element, index, name);
    return m_route->add_re(0, element, 2, m_res++, 0, index);
  }
  // The block element that owns the REs of a type.
  void block_element_of_res(DEV_ELEMENT_ENUM re_type, DEV_ELEMENT_ENUM block_element) { m_route->set_blc_element(re_type, block_element); }
  void edge(int from, int to) { m_route->add_fanout(from, to); }
  void chain(const std::vector<int>& handles) {
    for (std::size_t i = 1; i < handles.size(); ++i) edge(handles[i - 1], handles[i]);
  }

  // A grid of nx by ny positions with block-interface names (core interface type) instead of
  // the default grid without names.
  void name_grid(int nx, int ny, const std::function<std::string(int x, int y)>& name) {
    m_nx = nx;
    m_ny = ny;
    m_names = name;
  }

  // Makes the device; after this, `gid` turns handles into routing-element gids.
  void finish() {
    if (m_names) {
      m_place->set_grid(m_nx, m_ny);
      DYGR_BLK_INTERFACES_INFO* names = m_place->create_blk_interfaces_info();
      for (int x = 0; x < m_nx; ++x) {
        for (int y = 0; y < m_ny; ++y) names->set_interface_name(x, y, m_names(x, y));
      }
    } else {
      m_place->set_grid(3, std::max(m_rows, m_res) + 1);
    }
    m_place->finish();
    m_route->finish();
    device = std::make_unique<DEV_DEVICE>("MINI", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV),
                                          std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011)));
    die = m_die.get();
    device->set_die_info(std::move(m_die));
  }
  uint32_t gid(int handle) const { return static_cast<uint32_t>(m_route->gid_of_handle(handle)); }

  DEV_DIE_INFO* die = nullptr;
  std::unique_ptr<DEV_DEVICE> device;
  HINF_DEVICE_DATA data{DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV};

 private:
  void direct(DEV_ELEMENT_ENUM element, int kind) {
    DEV_ELEMENT_DESC* desc = m_die->add_element_desc(element);
    desc->set_bool_data(DEV_ELEMENT_BOOL_DIRECT, true);
    desc->set_int_data(DEV_ELEMENT_INT_KIND, kind);
  }

  std::unique_ptr<DEV_DIE_INFO> m_die;
  DYGR_PLACE_INFO* m_place;
  DYGR_ROUTE_INFO* m_route;
  int m_strip;
  int m_rows = 1;
  int m_res = 0;
  int m_nx = 0;
  int m_ny = 0;
  std::function<std::string(int, int)> m_names;
  std::map<std::tuple<int, int, int>, int> m_port_res;  // (block gid, routing element, index) -> handle
};
