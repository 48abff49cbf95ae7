// The TERMOLAV device generator's self-check: the rules R1 to R36 that a device must obey for the
// device steps to run, checked over several generated sizes, and the fault variants that each
// break one rule on purpose (so that every check is shown to fail when it should).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/device/hinf_device_data.h"
#include "host/devices/part_table.h"
#include "host/devices/tv_generator.h"
#include "host/devices/tv_numbers.h"
#include "host/fpp/fpp_device.h"
#include "tests/support/host_fixture.h"

namespace {

using namespace tv;

DEV_ELEMENT_ENUM E(int e) { return static_cast<DEV_ELEMENT_ENUM>(e); }

std::unique_ptr<DEV_DEVICE> generate(const TV_CONFIG& config) {
  return tv_generate_device(config, "TV-TEST", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV),
                            std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011)));
}

// Reads a generated device the way the device steps do and collects every broken rule as
// "R<n>: what".
class RULES {
 public:
  RULES(const DEV_DEVICE& device, const HINF_DEVICE_DATA& data)
      : m_die(*device.get_die_info()),
        m_place(*m_die.get_dygr_die_info()->get_place_info()),
        m_route(*m_die.get_dygr_die_info()->route_info_data()),
        m_pads(*device.get_pad_info()),
        m_data(data) {
    for (int r = 0; r < m_route.get_num_records(); ++r) {
      const DYGR_ROUTE_RECORD rec = m_route.get_route_record(m_route.get_record_global_id(r));
      for (uint32_t i = 0; i < rec.get_num_fanouts(); ++i) {
        ++m_fanins[rec.get_fanout_gid(i)];
        m_fanin_gids[rec.get_fanout_gid(i)].push_back(m_route.get_record_global_id(r));
      }
    }
  }

  std::vector<std::string> check() {
    check_grid();
    check_sections();        // R1, R2, R16, R19
    check_port_elements();   // R3, R5, R8
    check_positions();       // R4
    check_block_searches();  // R6, R13
    check_cluster_infos();   // R7, R15 and the cluster connections
    check_channels();        // R9 to R12
    check_rotation_groups(); // R17
    check_pads();            // R18
    check_core_routing();    // R14
    check_gids();            // R20
    check_port_directions(); // R21
    check_refclk_routes();   // R22
    check_power_regions();   // R23
    check_pin_groups();      // R24
    check_att_channels();    // R25
    check_tx_plls_3();       // R26
    check_pma_channels();    // R27
    check_cgb_bundles();     // R28
    check_10g_bonding();     // R29
    check_hip_lanes();       // R30
    check_triplet_segments();  // R31
    check_aux_feeds();       // R32
    check_dead_triplets();   // R33
    check_cgb_x6_lines();    // R34
    check_rx_pin_refclks();  // R35
    check_hip_reset_route(); // R36
    return m_violations;
  }

 private:
  void fail(const std::string& text) { m_violations.push_back(text); }

  DEV_ELEMENT_ENUM element_of(int gid) const {
    const DEV_ELEMENT_DESC* d = m_die.get_element_desc(gid);
    return d != nullptr ? d->get_element_enum() : DEV_ELEMENT_INVALID;
  }

  std::vector<int> blocks(int element) const {
    std::vector<int> out;
    for (int i = 0; i < m_place.get_num_element(E(element)); ++i) out.push_back(m_place.get_global_id(E(element), i));
    return out;
  }

  // Every block below the block, in pre-order.
  std::vector<int> subtree(int gid) const {
    std::vector<int> out;
    m_place.get_hierarchy_info()->get_child_blocks(gid, DEV_ELEMENT_INVALID, out, true);
    return out;
  }

  const DYGR_BLK_PORT_INFO* port_info(int block_gid, int kind, int type) const {
    const DYGR_PLACE_BLOCK* b = m_place.get_block(block_gid);
    if (b == nullptr || b->implementation == nullptr) return nullptr;
    for (const DYGR_BLK_PORT_INFO& p : b->implementation->get_port_info_list()) {
      if (p.get_type() == kind && p.get_port_type_index() == type) return &p;
    }
    return nullptr;
  }

  // The routing element of a port bit of a block (the resolution the device model makes), or -1.
  int port_re(int block_gid, int kind, int type, int bit = 0) const {
    const DYGR_BLK_PORT_INFO* p = port_info(block_gid, kind, type);
    if (p == nullptr || p->get_route_type(bit) != DYGR_ROUTE_TYPE_ROUTED) return -1;
    const DYGR_PLACE_BLOCK* b = m_place.get_block(block_gid);
    return m_route.get_global_id(p->get_element(), b->x + p->get_x_offset(bit), b->y + p->get_y_offset(bit), b->sub_location,
                                 p->get_element_base_index() + bit);
  }

  bool is_port_re(int gid) const {
    const DEV_ELEMENT_ENUM e = m_route.get_route_record(gid).get_element_type();
    return e == E_IPIN2 || e == E_OPIN2 || e == E_IPIN0 || e == E_IPIN3 || e == E_OPIN3;
  }

  // The blocks of `dst_element` whose input `dst_port` the output port reaches, each with the
  // number of paths of at most `depth` fan-out steps; a path ends at the first port element.
  std::map<int, int> reach(int src_block, int src_port, int dst_element, int dst_port, int depth) const {
    std::map<int, int> found;
    const int start = port_re(src_block, DYGR_PORT_OUTPUT, src_port);
    if (start == -1) return found;
    walk(start, 0, depth, dst_element, dst_port, found);
    return found;
  }

  void walk(int re, int steps, int depth, int dst_element, int dst_port, std::map<int, int>& found) const {
    if (steps > 0 && is_port_re(re)) {
      const DYGR_ROUTE_RECORD rec = m_route.get_route_record(re);
      const int blk = m_place.get_global_id(E(dst_element), rec.get_x(), rec.get_y(), rec.get_sub_position());
      if (blk != -1 && port_re(blk, DYGR_PORT_INPUT, dst_port) == re) ++found[blk];
      return;
    }
    if (steps == depth) return;
    const DYGR_ROUTE_RECORD rec = m_route.get_route_record(re);
    for (uint32_t i = 0; i < rec.get_num_fanouts(); ++i) walk(static_cast<int>(rec.get_fanout_gid(i)), steps + 1, depth, dst_element, dst_port, found);
  }

  void check_grid() {
    if (m_place.get_nx() < 1 || m_place.get_ny() < 1 || m_place.get_nx() > 16383 || m_place.get_ny() > 16383) {
      fail("grid: the placement grid must be 1..16383 on each side");
    }
  }

  void check_sections() {
    // R1: the routing-element types found in each section-table entry's blocks are disjoint.
    std::map<int, int> section_of_re_type;
    // Elements listed by entries after the strip's: the strip's walk would take their blocks below
    // a strip first. An entry before it (the I/O pads and buffers) keeps its elements.
    std::set<int> listed_later;
    std::set<int> listed_before;  // elements of earlier entries: a later entry's walk skips their blocks
    bool strip_listed = false;
    for (const HINF_SECTION_INFO& entry : m_data.get_section_table()) {
      if (entry.section < 0 || entry.section >= HINF_DEVICE_SECTION_MAX) fail("sections: section " + std::to_string(entry.section) + " out of range");
      std::set<int> re_types;
      for (DEV_ELEMENT_ENUM listed : entry.elements) {
        if (listed == DEV_ELEMENT_HSSI_STRIP) strip_listed = true;
        else if (strip_listed) listed_later.insert(listed);
        for (int top : blocks(listed)) {
          std::vector<int> all = subtree(top);
          all.push_back(top);
          for (int b : all) {
            if (listed_before.count(m_place.get_block(b)->element) != 0) continue;
            const DYGR_BLK_TYPE_INFO* type = m_place.get_block_type(m_place.get_block(b)->element);
            if (type != nullptr && type->get_blc_re_type() != DEV_ELEMENT_INVALID) re_types.insert(type->get_blc_re_type());
            if (m_place.get_block(b)->implementation == nullptr) continue;
            for (const DYGR_BLK_PORT_INFO& p : m_place.get_block(b)->implementation->get_port_info_list()) {
              if (p.get_route_type(0) == DYGR_ROUTE_TYPE_ROUTED) re_types.insert(p.get_element());
            }
          }
        }
      }
      for (int kind : entry.kinds) {
        for (const DEV_ELEMENT_DESC* d : m_die.get_element_descs()) {
          if (d->get_bool_data(DEV_ELEMENT_BOOL_DIRECT) && d->get_int_data(DEV_ELEMENT_INT_KIND) == kind) re_types.insert(d->get_element_enum());
        }
        // R16: the core-interface sinks must not be listed by kind.
        for (DEV_ELEMENT_ENUM sink : m_data.get_core_interface_info().core_interface_elements) {
          const DEV_ELEMENT_DESC* d = m_die.get_element_desc_by_enum(sink);
          if (d != nullptr && d->get_int_data(DEV_ELEMENT_INT_KIND) == kind) fail("R16: core-interface sink kind in the section table");
        }
      }
      listed_before.insert(entry.elements.begin(), entry.elements.end());
      for (int t : re_types) {
        auto [it, inserted] = section_of_re_type.emplace(t, entry.section);
        if (!inserted && it->second != entry.section) fail("R1: routing-element type " + std::to_string(t) + " in two sections");
      }
    }
    for (DEV_ELEMENT_ENUM sink : m_data.get_core_interface_info().core_interface_elements) section_of_re_type.emplace(sink, 1);
    for (int r = 0; r < m_route.get_num_records(); ++r) {
      const int type = m_route.get_route_record(m_route.get_record_global_id(r)).get_element_type();
      if (section_of_re_type.count(type) == 0) fail("R1: routing-element type " + std::to_string(type) + " in no section");
    }
    // R2 and R19: blocks of sections listed after the strip's, and superblocks, are not below a strip.
    for (int strip : blocks(DEV_ELEMENT_HSSI_STRIP)) {
      for (int b : subtree(strip)) {
        const int e = m_place.get_block(b)->element;
        if (listed_later.count(e) != 0) fail("R2: block of element " + std::to_string(e) + " below a strip");
        if (e == DEV_ELEMENT_HSSI_SUPERBLOCK) fail("R19: superblock below a strip");
      }
    }
  }

  void check_port_elements() {
    // R3: port elements are sources or sinks.
    for (int r = 0; r < m_route.get_num_records(); ++r) {
      const int gid = m_route.get_record_global_id(r);
      const DYGR_ROUTE_RECORD rec = m_route.get_route_record(gid);
      const bool has_fanins = m_fanins.count(static_cast<uint32_t>(gid)) != 0;
      const int type = rec.get_element_type();
      if ((type == E_OPIN2 || type == E_OPIN3) && has_fanins) fail("R3: output-port element with fan-ins");
      if ((type == E_IPIN2 || type == E_IPIN0 || type == E_IPIN3) && rec.get_num_fanouts() != 0) fail("R3: input-port element with fan-outs");
    }
    // R5: every routed bit of a block that is not a pad resolves to its own element at the block's
    // position; a pad serves one direction (a hard IP's reset pad none); ports are inputs or outputs.
    // The general-purpose pins (pin groups outside the strips) have no routing at all, but for the
    // output of a reset pin group's input buffer (R36).
    std::set<std::string> reset_pads;
    for (int hip : blocks(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP)) reset_pads.insert(m_die.get_string_data(hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME));
    int port_elements = 0;
    for (uint32_t i = 0; i < m_place.block_count(); ++i) {
      const int gid = DYGR_PLACE_INFO::gid_of(i);
      const DYGR_PLACE_BLOCK* b = m_place.get_block(gid);
      if (b->implementation == nullptr) continue;
      if (is_general_purpose(gid)) {
        const bool reset_buffer = b->element == DEV_ELEMENT_IO_INPUT_BUFFER && reset_pin_groups().count(m_place.get_hierarchy_info()->get_parent(gid)) != 0;
        for (const DYGR_BLK_PORT_INFO& p : b->implementation->get_port_info_list()) {
          for (int bit = 0; bit < p.get_bus_width(); ++bit) {
            if (m_route.get_global_id(p.get_element(), b->x + p.get_x_offset(bit), b->y + p.get_y_offset(bit), b->sub_location,
                                      p.get_element_base_index() + bit) == -1) {
              continue;
            }
            if (reset_buffer && p.get_type() == DYGR_PORT_OUTPUT && p.get_port_type_index() == OPORT_IBUF_OUT && bit == 0) {
              ++port_elements;
            } else {
              fail("R5: routed port of the general-purpose pin block " + m_die.get_name(gid));
            }
          }
        }
        continue;
      }
      int resolved = 0;
      for (const DYGR_BLK_PORT_INFO& p : b->implementation->get_port_info_list()) {
        if (p.get_type() != DYGR_PORT_INPUT && p.get_type() != DYGR_PORT_OUTPUT) fail("R5: a port of kind " + std::to_string(p.get_type()));
        for (int bit = 0; bit < p.get_bus_width(); ++bit) {
          if (p.get_route_type(bit) != DYGR_ROUTE_TYPE_ROUTED) continue;
          const int re = m_route.get_global_id(p.get_element(), b->x + p.get_x_offset(bit), b->y + p.get_y_offset(bit), b->sub_location,
                                               p.get_element_base_index() + bit);
          if (re == -1) {
            if (b->element != DEV_ELEMENT_IO_PAD) fail("R5: unresolved port bit of " + m_die.get_name(gid));
            continue;
          }
          ++resolved;
          const DYGR_ROUTE_RECORD rec = m_route.get_route_record(re);
          if (rec.get_x() != b->x || rec.get_y() != b->y || rec.get_sub_position() != b->sub_location) fail("R5: port element away from its block");
          // R8: no routing elements on the inputs the module maps to duplex ports, nor on the reset input.
          static const std::set<std::pair<int, int>> unrouted = {{1882, 6473}, {1882, 6509}, {1883, 6575}, {1889, 6781}, {1962, 5996}};
          if (unrouted.count({b->element, p.get_port_type_index()}) != 0 || p.get_port_type_index() == 9284 || p.get_port_type_index() == 9491) {
            fail("R8: routed duplex or reset input on " + m_die.get_name(gid));
          }
        }
      }
      port_elements += resolved;
      const int directions = reset_pads.count(m_die.get_name(gid)) != 0 ? 0 : 1;
      if (b->element == DEV_ELEMENT_IO_PAD && resolved != directions) fail("R5: pad " + m_die.get_name(gid) + " serves " + std::to_string(resolved) + " directions");
    }
    int records = 0;
    for (DEV_ELEMENT_ENUM e : {E_IPIN2, E_OPIN2, E_IPIN0, E_IPIN3, E_OPIN3}) records += m_route.get_num_instances(e);
    if (records != port_elements) fail("R5: port elements that no block port names");
  }

  void check_positions() {
    // R4: wires, lines and drivers sit where no block sits.
    for (int r = 0; r < m_route.get_num_records(); ++r) {
      const int gid = m_route.get_record_global_id(r);
      if (is_port_re(gid)) continue;
      const DYGR_ROUTE_RECORD rec = m_route.get_route_record(gid);
      if (m_place.get_block_global_id(rec.get_x(), rec.get_y(), rec.get_sub_position()) != -1) fail("R4: routing element on a block position");
    }
  }

  void check_block_searches() {
    // R6: the block-to-block searches of the device steps find their blocks on one path each.
    auto unique = [&](const std::map<int, int>& found, const std::string& what) {
      for (const auto& [blk, paths] : found) {
        if (paths != 1) fail("R6: " + what + " reaches " + m_die.get_name(blk) + " on " + std::to_string(paths) + " paths");
      }
    };
    for (int pcs : {1882, 1883}) {
      for (int b : blocks(pcs)) {
        auto up = reach(b, 7569, pcs, 6553, 7);
        auto down = reach(b, 7568, pcs, 6554, 7);
        unique(up, "bonding up");
        unique(down, "bonding down");
        if (up.size() > 1 || down.size() > 1) fail("R6: bonding reaches two neighbours");
      }
    }
    for (int b : blocks(DEV_ELEMENT_CDR_PLL)) {
      auto own = reach(b, 6890, DEV_ELEMENT_HSSI_PMA_TX_CGB, 6801, 3);
      unique(own, "CDR PLL clock");
      if (own.size() != 1) fail("R6: CDR PLL reaches " + std::to_string(own.size()) + " CGB clock inputs");
    }
    for (int b : blocks(DEV_ELEMENT_LC_PLL)) {
      auto cgbs = reach(b, 10644, DEV_ELEMENT_HSSI_PMA_TX_CGB, 9605, 2);
      unique(cgbs, "LC PLL clock");
      // R10 and R13: an LC PLL feeds the CGBs of its own triplet, at most three.
      if (cgbs.empty() || cgbs.size() > 3) fail("R13: LC PLL feeds " + std::to_string(cgbs.size()) + " CGBs");
      const int triplet = m_place.get_hierarchy_info()->get_parent(b);
      if (triplet == -1) fail("R10: LC PLL without triplet");
      for (const auto& [cgb, paths] : cgbs) {
        if (m_place.get_hierarchy_info()->find_parent(cgb, E_PMA_TRIPLET) != triplet) fail("R10: LC PLL feeds another triplet's CGB");
      }
    }
    // R13: a hard IP starts nine chained channels that meet exactly three LC PLLs.
    for (int hip : blocks(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP)) {
      auto tx0 = reach(hip, 7047, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 6883, 5);
      unique(tx0, "hard IP");
      if (tx0.size() != 1) {
        fail("R13: hard IP reaches " + std::to_string(tx0.size()) + " TX channels");
        continue;
      }
      const int pcs_channel = m_place.get_hierarchy_info()->get_parent(tx0.begin()->first);
      int tx_pcs = -1;
      std::vector<int> children;
      m_place.get_hierarchy_info()->get_child_blocks(pcs_channel, DEV_ELEMENT_HSSI_8G_TX_PCS, children, false);
      if (!children.empty()) tx_pcs = children.front();
      std::vector<int> lc_plls;
      // Positions 0 to 8; no step beyond the last.
      for (int position = 0; position < 9 && tx_pcs != -1; ++position) {
        const int triplet = m_place.get_hierarchy_info()->find_parent(tx_pcs, E_PMA_TRIPLET);
        std::vector<int> plls;
        m_place.get_hierarchy_info()->get_child_blocks(triplet, DEV_ELEMENT_LC_PLL, plls, false);
        if (!plls.empty() && (lc_plls.empty() || lc_plls.back() != plls.front())) lc_plls.push_back(plls.front());
        if (position == 8) break;
        auto up = reach(tx_pcs, 7569, DEV_ELEMENT_HSSI_8G_TX_PCS, 6553, 7);
        if (up.size() != 1) {
          fail("R13: hard IP bonding chain ends at position " + std::to_string(position));
          break;
        }
        tx_pcs = up.begin()->first;
      }
      if (lc_plls.size() != 3) fail("R13: hard IP channels meet " + std::to_string(lc_plls.size()) + " LC PLLs");
    }
  }

  void check_cluster_infos() {
    // R15: the cluster types' names.
    const std::map<int, std::string> names = {{3, "CDR_PLL_MUX_CLUSTER"}, {5, "HSSI_REFCLK_CLUSTER"}, {6, "IO_CLUSTER"}, {7, "HSSI_RX_CHANNEL_CLUSTER"}, {8, "HSSI_TX_CHANNEL_CLUSTER"},
                                              {12, "HSSI_TX_ATT_CHANNEL_CLUSTER"}, {13, "HSSI_RX_ATT_CHANNEL_CLUSTER"}};
    for (const auto& [type, name] : names) {
      if (hinf_get_debug_string(static_cast<HINF_CLUSTER_TYPE_ENUM>(type)) != name) fail("R15: cluster type " + std::to_string(type));
    }
    // R7: a cluster type comes before the types that name it as a parent (the I/O clusters, which
    // the I/O module makes before the transceiver clusters, come first). Every connection exists
    // in the device on single paths, and joins blocks of one channel or strip.
    std::set<int> seen = {HINF_CLUSTER_TYPE_IO};
    for (const HINF_CLUSTER_INFO& info : m_data.get_cluster_infos()) {
      for (const HINF_CLUSTER_CONNECTION& c : info.connections) {
        for (int parent : {static_cast<int>(c.src_parent_type), static_cast<int>(c.dst_parent_type)}) {
          if (parent != 0 && seen.count(parent) == 0) fail("R7: cluster type " + std::to_string(parent) + " comes after its user");
        }
        int pairs = 0;
        for (int src : blocks(c.src_element)) {
          for (const auto& [dst, paths] : reach(src, c.src_oport, c.dst_element, c.dst_iport, 8)) {
            ++pairs;
            if (paths != 1) fail("cluster: connection on several paths");
            if (m_place.get_block(src)->y != m_place.get_block(dst)->y) {
              fail("cluster: connection " + std::to_string(c.src_element) + "." + std::to_string(c.src_oport) + " joins blocks of two channels");
            }
          }
        }
        if (pairs == 0) fail("cluster: connection " + std::to_string(c.src_element) + "." + std::to_string(c.src_oport) + " missing");
      }
      seen.insert(info.type);
    }
  }

  void check_channels() {
    // R9: every enabled PCS channel has enabled children, one 8G RX PCS and one 8G TX PCS.
    for (int pcs : blocks(DEV_ELEMENT_HSSI_PCS_CHANNEL)) {
      if (!m_die.is_global_id_enabled(pcs)) continue;
      std::map<int, int> count;
      for (int c : subtree(pcs)) {
        if (!m_die.is_global_id_enabled(c)) fail("R9: disabled block " + m_die.get_name(c) + " in an enabled channel");
        ++count[m_place.get_block(c)->element];
      }
      for (int kind : {DEV_ELEMENT_HSSI_8G_RX_PCS, DEV_ELEMENT_HSSI_8G_TX_PCS, DEV_ELEMENT_HSSI_10G_RX_PCS, DEV_ELEMENT_HSSI_10G_TX_PCS,
                       DEV_ELEMENT_HSSI_RX_PCS_3, DEV_ELEMENT_HSSI_TX_PCS_3}) {
        if (count[kind] != 1) fail("R9: channel " + m_die.get_name(pcs) + " lacks a PCS of element " + std::to_string(kind));
      }
    }
    // R10: every CDR PLL outside a dead channel is enabled. R11: RX and TX channels give the
    // IQTXRX clocks, through a driver with one fan-out, a line that no other driver drives. R12:
    // one serializer per TX channel; each divider beside one pin group of two pads.
    for (int b : blocks(DEV_ELEMENT_CDR_PLL)) {
      const int pma = m_place.get_hierarchy_info()->find_parent(b, E_PMA_CHANNEL);
      if (!m_die.is_global_id_enabled(b) && (pma == -1 || m_die.is_global_id_enabled(pma))) fail("R10: disabled CDR PLL");
    }
    for (auto [channel, element, port] : {std::tuple{E_PMA_RX_CHANNEL, DEV_ELEMENT_HSSI_PMA_RX_DESER, 7765}, std::tuple{E_PMA_TX_CHANNEL, DEV_ELEMENT_HSSI_PMA_TX_SER, 7787}}) {
      for (int ch : blocks(channel)) {
        std::vector<int> found;
        m_place.get_hierarchy_info()->get_child_blocks(ch, element, found, false);
        if (found.size() != 1) {
          fail("R12: channel " + m_die.get_name(ch) + " has " + std::to_string(found.size()) + " clock blocks");
          continue;
        }
        const int re = port_re(found.front(), DYGR_PORT_OUTPUT, port);
        int drivers = 0;
        const DYGR_ROUTE_RECORD rec = m_route.get_route_record(re);
        for (uint32_t i = 0; rec && i < rec.get_num_fanouts(); ++i) {
          const DYGR_ROUTE_RECORD d = m_route.get_route_record(static_cast<int>(rec.get_fanout_gid(i)));
          if (d.get_element_type() == E_IQDRV && d.get_num_fanouts() == 1) ++drivers;
        }
        if (drivers != 1) fail("R11: " + m_die.get_name(found.front()) + " drives no single IQTXRX driver");
      }
    }
    std::map<uint32_t, int> drivers_of_line;
    for (int r = 0; r < m_route.get_num_records(); ++r) {
      const DYGR_ROUTE_RECORD rec = m_route.get_route_record(m_route.get_record_global_id(r));
      if (rec.get_element_type() != E_IQDRV) continue;
      for (uint32_t i = 0; i < rec.get_num_fanouts(); ++i) ++drivers_of_line[rec.get_fanout_gid(i)];
    }
    for (const auto& [line, drivers] : drivers_of_line) {
      if (drivers != 1) fail("R11: an IQTXRX line driven by " + std::to_string(drivers) + " drivers");
    }
    for (int divider : blocks(DEV_ELEMENT_HSSI_REFCLK_DIVIDER)) {
      std::vector<int> groups;
      m_place.get_hierarchy_info()->get_child_blocks(m_place.get_hierarchy_info()->get_parent(divider), DEV_ELEMENT_IO_PIN_GROUP, groups, false);
      for (int group : groups) {
        std::vector<int> pads;
        m_place.get_hierarchy_info()->get_child_blocks(group, DEV_ELEMENT_IO_PAD, pads, true);
        if (pads.size() != 2) fail("R12: reference-clock pins with " + std::to_string(pads.size()) + " pads");
      }
      if (groups.size() != 1) fail("R12: " + m_die.get_name(divider) + " beside " + std::to_string(groups.size()) + " pin groups");
    }
  }

  void check_rotation_groups() {
    for (auto [cluster, element, port] : {std::tuple{7, 1895, 7795}, std::tuple{8, 1897, 7837}}) {
      const HINF_OPORT_ROTATION_INFO* group = m_data.find_first_oport_rotation_info(static_cast<HINF_CLUSTER_TYPE_ENUM>(cluster));
      if (group == nullptr || m_data.find_oport_rotation_info(E(element), static_cast<DB_OUTPUT_PORT_TYPE>(port), 0) != group) {
        fail("R17: rotation group of cluster type " + std::to_string(cluster) + " lacks (" + std::to_string(element) + "," + std::to_string(port) + ",0)");
      }
    }
  }

  void check_pads() {
    std::set<std::string> names;
    for (int i = 0; i < m_pads.get_num_pads(); ++i) {
      const DEV_PAD* pad = m_pads.get_pad(i);
      const std::string name = pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME);
      if (!pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME) || name.empty() || !names.insert(name).second) fail("R18: pad name '" + name + "'");
      if (element_of(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) != DEV_ELEMENT_IO_PAD) fail("R18: pad without its pad block");
    }
    for (int hip : blocks(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP)) {
      if (names.count(m_die.get_string_data(hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME)) == 0) fail("R18: hard IP reset pad not found by name");
    }
  }

  void check_core_routing() {
    // R14: the core's routing node offers the clock outputs a way into the core that avoids the
    // clock muxes able to drive periphery clocks.
    FPP_DEVICE device;
    const FPP_RR_NODE* core = fpp_make_core_routing(&device);
    const FPP_SYMBOL clkmux = FPP_SYMBOL::lookup("CLKMUX_GROUP");
    const FPP_SYMBOL not_pclk = FPP_SYMBOL::lookup("NOT_PCLK");
    if (!clkmux || !not_pclk || core == nullptr || core->fanout().empty()) {
      fail("R14: no core routing node with fan-outs");
      return;
    }
    int avoiding = 0;
    for (const FPP_RR_NODE* f : core->fanout()) {
      bool reaches_pclk_mux = false;
      for (const FPP_RR_NODE* d : fpp_get_destinations(f, 50, 1000000)) {
        reaches_pclk_mux |= d->location()->has_type(clkmux) && !d->location()->has_resource(not_pclk);
      }
      avoiding += reaches_pclk_mux ? 0 : 1;
    }
    if (avoiding == 0 || avoiding == static_cast<int>(core->fanout().size())) fail("R14: core routing does not tell clock muxes apart");
  }

  void check_port_directions() {
    // R21: the ports that the module maps or follows by number are declared on their element, in
    // their direction: the duplex ports of the PCS and PMA blocks and the clock and bonding ports.
    struct PORT {
      int element, type, kind;
    };
    constexpr int I = DYGR_PORT_INPUT, O = DYGR_PORT_OUTPUT;
    static const PORT ports[] = {
        {1882, 6473, I},  {1882, 6509, I}, {1882, 7522, O}, {1883, 6575, I}, {1883, 7576, O}, {1889, 6781, I},  {833, 6473, I},
        {833, 9284, I},   {834, 9491, I},  {834, 10469, O}, {836, 10228, O}, {837, 9284, I},  {837, 10477, O},  {1893, 7788, O},
        {1897, 7791, O},  {1897, 10609, O}, {1882, 7569, O}, {1882, 6553, I}, {1882, 7568, O}, {1882, 6554, I}, {1883, 7569, O},
        {1883, 6553, I},  {1883, 7568, O}, {1883, 6554, I}, {1851, 6890, O}, {1851, 3169, I}, {819, 10644, O}, {819, 5432, I},
        {1892, 7776, O},  {1892, 6801, I}, {1892, 9605, I}, {1893, 7787, O}, {1894, 7790, O}, {1894, 6782, I}, {1887, 7731, O},
        {1962, 7047, O},  {1962, 5996, I}, {1902, 7916, O}, {1902, 6988, I}, {1892, 6800, I}, {1967, 7764, O}, {1969, 9600, I},
        {1066, 4620, O}, {1066, 3362, I}, {1889, 3361, I}, {1851, 3361, I}, {1891, 3361, I}, {819, 3361, I}};
    std::set<int> present;
    for (const DEV_ELEMENT_DESC* d : m_die.get_element_descs()) {
      if (m_place.get_num_element(d->get_element_enum()) > 0) present.insert(d->get_element_enum());
    }
    for (const PORT& p : ports) {
      if (present.count(p.element) == 0) continue;
      const std::string what = std::to_string(p.element) + "." + std::to_string(p.type);
      const DYGR_BLK_PORT_INFO* declared = port_info(m_place.get_global_id(E(p.element), 0), p.kind, p.type);
      if (declared != nullptr) continue;
      const DYGR_BLK_PORT_INFO* opposite = port_info(m_place.get_global_id(E(p.element), 0), p.kind == I ? O : I, p.type);
      fail(opposite != nullptr ? "R21: " + what + " declared as " + (p.kind == I ? "an output" : "an input") : "R21: " + what + " not declared");
    }
  }

  void check_refclk_routes() {
    // R22: every CDR, LC and ATT mux selects its own strip's divider on its first reference input, and
    // every LC PLL takes a reference clock from its triplet's LC mux and from its strip's divider.
    auto strip_of = [&](int gid) { return m_place.get_hierarchy_info()->find_parent(gid, DEV_ELEMENT_HSSI_STRIP); };
    std::map<int, int> divider_of_strip;
    for (int d : blocks(DEV_ELEMENT_HSSI_REFCLK_DIVIDER)) {
      if (element_of(m_place.get_hierarchy_info()->get_parent(d)) == E_PMA_TRIPLET) divider_of_strip[strip_of(d)] = d;
    }
    auto reached_from_divider = [&](int strip, int element, int port, int target) {
      const auto found = reach(divider_of_strip[strip], 7790, element, port, 3);
      return found.count(target) != 0;
    };
    for (int mux_element : {1888, 1949, 1965}) {
      for (int mux : blocks(mux_element)) {
        if (!reached_from_divider(strip_of(mux), mux_element, 6726, mux)) fail("R22: " + m_die.get_name(mux) + " misses its strip's reference clock");
      }
    }
    for (int pll : blocks(DEV_ELEMENT_LC_PLL)) {
      std::vector<int> muxes;
      m_place.get_hierarchy_info()->get_child_blocks(m_place.get_hierarchy_info()->get_parent(pll), DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, muxes, false);
      const bool from_mux = muxes.size() == 1 && reach(muxes.front(), 4513, DEV_ELEMENT_LC_PLL, IPORT_LC_PLL_REFCLK0, 3).count(pll) != 0;
      if (!from_mux || !reached_from_divider(strip_of(pll), DEV_ELEMENT_LC_PLL, IPORT_LC_PLL_REFCLK1, pll)) {
        fail("R22: " + m_die.get_name(pll) + " without its reference-clock routes");
      }
    }
  }

  void check_power_regions() {
    // R23: a strip lies in power region 1 (x 0) or 2; a part of two strips or more has both.
    std::set<int> regions;
    for (int strip : blocks(DEV_ELEMENT_HSSI_STRIP)) regions.insert(m_place.get_block(strip)->x == 0 ? 1 : 2);
    if (blocks(DEV_ELEMENT_HSSI_STRIP).size() > 1 && regions.size() != 2) fail("R23: the strips lie in one power region");
  }

  bool is_general_purpose(int gid) const {
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    const int group = element_of(gid) == DEV_ELEMENT_IO_PIN_GROUP ? gid : h->find_parent(gid, DEV_ELEMENT_IO_PIN_GROUP);
    return group != -1 && h->find_parent(group, DEV_ELEMENT_HSSI_STRIP) == -1;
  }

  void check_pin_groups() {
    // R24: every pad of a strip but a hard IP's reset pad (R36) sits in a pin group of two pads (P, then
    // N) and one I/O buffer that serves them bit by bit: an input buffer takes pad k's output at
    // its input bit k, an output buffer's output bit k reaches pad k's input. A general-purpose
    // pin group outside the strips holds one pad with an input and an output buffer.
    std::set<std::string> reset_pads;
    for (int hip : blocks(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP)) reset_pads.insert(m_die.get_string_data(hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME));
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    for (int pad : blocks(DEV_ELEMENT_IO_PAD)) {
      if (reset_pads.count(m_die.get_name(pad)) != 0) continue;
      if (h->get_parent(pad) == -1 || element_of(h->get_parent(pad)) != DEV_ELEMENT_IO_PIN_GROUP) fail("R24: pad " + m_die.get_name(pad) + " in no pin group");
    }
    for (int group : blocks(DEV_ELEMENT_IO_PIN_GROUP)) {
      std::vector<int> pads, ibufs, obufs;
      for (int b = h->get_first_child(group); b != -1; b = h->get_next_sibling(b)) {
        const DEV_ELEMENT_ENUM e = element_of(b);
        (e == DEV_ELEMENT_IO_PAD ? pads : e == DEV_ELEMENT_IO_INPUT_BUFFER ? ibufs : obufs).push_back(b);
      }
      const std::string name = m_die.get_name(group);
      if (is_general_purpose(group)) {
        if (pads.size() != 1 || ibufs.size() != 1 || obufs.size() != 1) fail("R24: general-purpose pin group " + name + " is not a pad with two buffers");
        continue;
      }
      if (pads.size() != 2 || ibufs.size() + obufs.size() != 1) {
        fail("R24: pin group " + name + " has " + std::to_string(pads.size()) + " pads and " + std::to_string(ibufs.size() + obufs.size()) + " buffers");
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        const bool served = !ibufs.empty() ? served_bit(port_re(pads[k], DYGR_PORT_OUTPUT, OPORT_PAD_OUT), port_re(ibufs[0], DYGR_PORT_INPUT, IPORT_IBUF_IN, k))
                                           : served_bit(port_re(obufs[0], DYGR_PORT_OUTPUT, OPORT_OBUF_OUT, k), port_re(pads[k], DYGR_PORT_INPUT, IPORT_PAD_IN));
        if (!served) fail("R24: pin group " + name + " does not serve pad " + m_die.get_name(pads[k]) + " at bit " + std::to_string(k));
      }
    }
  }

  void check_att_channels() {
    // R25: the device holds one ATT reference-clock select, receiver and transmitter, all in its
    // last strip and in a row above every channel of that strip's column (so the floorplanner's
    // location-ordered channel numbering puts the ATT transmitter after every standard one); the
    // select drives the receiver, and the receiver's 7764 reaches the transmit buffer alone; the
    // ATT transmitter clocks that buffer and is reached on 6801 by every LC PLL of its strip and by
    // no other.
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    const std::vector<int> strips = blocks(DEV_ELEMENT_HSSI_STRIP);
    const std::vector<int> mux = blocks(DEV_ELEMENT_HSSI_CDR_ATT_REFCLK_SELECT_MUX), rx = blocks(DEV_ELEMENT_HSSI_PMA_RX_ATT),
                           tx = blocks(DEV_ELEMENT_HSSI_PMA_TX_ATT), transmitter = blocks(DEV_ELEMENT_HSSI_ATT_TX_ELEMENT);
    if (mux.size() != 1 || rx.size() != 1 || tx.size() != 1 || transmitter.size() != 1) {
      fail("R25: the device has " + std::to_string(tx.size()) + " ATT transmit buffers, " + std::to_string(transmitter.size()) +
           " ATT transmitters and " + std::to_string(rx.size()) + " ATT receivers");
      return;
    }
    if (reach(transmitter[0], 4194, DEV_ELEMENT_HSSI_PMA_TX_ATT, 3077, 3).count(tx[0]) == 0) fail("R25: " + m_die.get_name(tx[0]) + " without its ATT transmitter");
    const std::string last_strip = "S" + std::to_string(strips.size() - 1) + "_";
    for (int lc : blocks(DEV_ELEMENT_LC_PLL)) {
      const bool own = m_die.get_name(lc).rfind(last_strip, 0) == 0;
      if ((reach(lc, 10644, DEV_ELEMENT_HSSI_ATT_TX_ELEMENT, 6801, 3).count(transmitter[0]) != 0) != own) {
        fail("R25: " + m_die.get_name(lc) + (own ? " does not reach " : " reaches ") + m_die.get_name(transmitter[0]));
      }
    }
    for (int b : {mux[0], rx[0], tx[0], transmitter[0]}) {
      if (strips.empty() || h->get_parent(b) != strips.back()) fail("R25: " + m_die.get_name(b) + " outside the last strip");
    }
    const DYGR_PLACE_BLOCK* att = m_place.get_block(tx[0]);
    for (int buf : blocks(DEV_ELEMENT_HSSI_PMA_TX_BUF)) {
      const DYGR_PLACE_BLOCK* b = m_place.get_block(buf);
      if (b->x == att->x && b->y >= att->y) fail("R25: " + m_die.get_name(tx[0]) + " not above channel " + m_die.get_name(buf));
    }
    if (reach(mux[0], 4513, DEV_ELEMENT_HSSI_PMA_RX_ATT, 3156, 3).count(rx[0]) == 0) fail("R25: " + m_die.get_name(rx[0]) + " without its reference-clock select");
    const auto paired = reach(rx[0], 7764, DEV_ELEMENT_HSSI_PMA_TX_ATT, 9600, 3);
    if (paired.size() != 1 || paired.begin()->first != tx[0] || paired.begin()->second != 1) {
      fail("R25: " + m_die.get_name(rx[0]) + " does not drive the ATT transmitter alone");
    }
  }

  void check_tx_plls_3() {
    // R26: every triplet holds one PLL of the third kind; it takes its triplet's LC mux on 6988 and
    // clocks the three CGBs of its own triplet, and no other, on 6800.
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    for (int triplet : blocks(E_PMA_TRIPLET)) {
      std::vector<int> plls, muxes, cgbs;
      h->get_child_blocks(triplet, DEV_ELEMENT_HSSI_TX_PLL_3, plls, false);
      h->get_child_blocks(triplet, DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, muxes, false);
      h->get_child_blocks(triplet, DEV_ELEMENT_HSSI_PMA_TX_CGB, cgbs, true);
      if (plls.size() != 1 || muxes.size() != 1) {
        fail("R26: triplet " + m_die.get_name(triplet) + " without its third-kind TX PLL");
        continue;
      }
      const std::string name = m_die.get_name(plls[0]);
      if (reach(muxes[0], 4513, DEV_ELEMENT_HSSI_TX_PLL_3, 6988, 3).count(plls[0]) == 0) fail("R26: " + name + " without its reference clock");
      std::vector<int> fed;
      for (const auto& [cgb, paths] : reach(plls[0], 7916, DEV_ELEMENT_HSSI_PMA_TX_CGB, 6800, 3)) fed.push_back(cgb);
      std::sort(cgbs.begin(), cgbs.end());
      if (fed != cgbs) fail("R26: " + name + " does not clock its triplet's CGBs alone");
    }
  }

  void check_cgb_bundles() {
    // R28: a CGB's output 7776 reaches the bundle inputs 6813 and 6815 of exactly its own strip's
    // CGBs and 6814 and 6816 of exactly the next strip's CGBs, each on one path.
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    const std::vector<int> strips = blocks(DEV_ELEMENT_HSSI_STRIP);
    std::map<int, std::vector<int>> cgbs_of_strip;
    for (int strip : strips) {
      h->get_child_blocks(strip, DEV_ELEMENT_HSSI_PMA_TX_CGB, cgbs_of_strip[strip], true);
      std::sort(cgbs_of_strip[strip].begin(), cgbs_of_strip[strip].end());
    }
    for (std::size_t s = 0; s < strips.size(); ++s) {
      const std::vector<int> own = cgbs_of_strip[strips[s]];
      const bool has_next = s + 1 < strips.size() && column_of(strips[s + 1]) == column_of(strips[s]);
      const std::vector<int> next = has_next ? cgbs_of_strip[strips[s + 1]] : std::vector<int>();
      for (int cgb : own) {
        for (auto [port, expected] : {std::pair{6813, &own}, std::pair{6815, &own}, std::pair{6814, &next}, std::pair{6816, &next}}) {
          std::vector<int> fed;
          for (const auto& [dst, paths] : reach(cgb, 7776, DEV_ELEMENT_HSSI_PMA_TX_CGB, port, 3)) {
            if (paths == 1) fed.push_back(dst);
          }
          if (fed != *expected) fail("R28: " + m_die.get_name(cgb) + " does not reach input " + std::to_string(port) + " of the CGBs it should, once each");
        }
      }
    }
  }

  void check_cgb_x6_lines() {
    // R34: a master CGB can clock its strip's other CGBs without an xN bundle: some clock input
    // of the CGB's rotation group other than 6815 and 6816 is reached from every own-strip CGB's
    // 7776 (the x6 bundle 6813), so that a slave whose xN inputs are barred still gets a route.
    std::set<int> rotated;
    for (const HINF_ROTATED_IPORT& p : m_data.get_tx_cgb_clkcdr_rotated_iports()) {
      if (p.port_type != 6815 && p.port_type != 6816) rotated.insert(p.port_type);
    }
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    for (int strip : blocks(DEV_ELEMENT_HSSI_STRIP)) {
      std::vector<int> own;
      h->get_child_blocks(strip, DEV_ELEMENT_HSSI_PMA_TX_CGB, own, true);
      std::sort(own.begin(), own.end());
      for (int cgb : own) {
        std::set<int> fed;
        for (int port : rotated) {
          for (const auto& [dst, paths] : reach(cgb, 7776, DEV_ELEMENT_HSSI_PMA_TX_CGB, port, 3)) fed.insert(dst);
        }
        if (!std::includes(fed.begin(), fed.end(), own.begin(), own.end())) fail("R34: " + m_die.get_name(cgb) + " clocks its strip's CGBs only over xN bundles");
      }
    }
  }

  void check_10g_bonding() {
    // R29: the 10G TX PCS bonding chain: each 10G TX PCS reaches the next channel's on 7569 to
    // 6553 and the previous channel's on 7568 to 6554 in its column, and no other.
    std::map<std::pair<int, int>, int> by_row;  // (column, row) -> PCS
    for (int pcs : blocks(DEV_ELEMENT_HSSI_10G_TX_PCS)) by_row[{column_of(pcs), m_place.get_block(pcs)->y}] = pcs;
    for (const auto& [row, pcs] : by_row) {
      for (auto [oport, iport, step] : {std::tuple{7569, 6553, 1}, std::tuple{7568, 6554, -1}}) {
        std::map<int, int> expected;
        const std::pair<int, int> next{row.first, row.second + step};
        if (by_row.count(next) != 0) expected[by_row.at(next)] = 1;
        if (reach(pcs, oport, DEV_ELEMENT_HSSI_10G_TX_PCS, iport, 7) != expected) {
          fail("R29: " + m_die.get_name(pcs) + " does not bond to its neighbour on " + std::to_string(oport) + " alone");
        }
      }
    }
  }

  // Whether `re` has one driver, a routing element of the PMA triplet named `name` (up to '[') at
  // the triplet's position, which `line` alone drives.
  bool fed_through_segment(int re, int triplet, const char* name, int line) const {
    const auto fanins = m_fanin_gids.find(static_cast<uint32_t>(re));
    if (re == -1 || fanins == m_fanin_gids.end() || fanins->second.size() != 1) return false;
    const int segment = fanins->second.front();
    const DYGR_ROUTE_RECORD rec = m_route.get_route_record(segment);
    std::string segment_name = m_route.get_blc_identifiers(rec.get_element_type(), rec.get_index());
    segment_name = segment_name.substr(0, segment_name.find('['));
    const DYGR_PLACE_BLOCK* b = m_place.get_block(triplet);
    const auto lines = m_fanin_gids.find(static_cast<uint32_t>(segment));
    return m_route.get_blc_element(rec.get_element_type()) == E_PMA_TRIPLET && segment_name == name && rec.get_x() == b->x && rec.get_y() == b->y &&
           lines != m_fanin_gids.end() && lines->second == std::vector<int>{line};
  }

  // A strip's line by name ("RC_LINE", "XN_LINE"), at the strip block's row in its column.
  int strip_line(int strip, const char* name) const {
    for (int i = 0; i < m_route.get_num_instances(E_HLINE); ++i) {
      const int gid = m_route.get_instance_global_id(E_HLINE, i);
      const DYGR_ROUTE_RECORD rec = m_route.get_route_record(gid);
      if (rec.get_y() == m_place.get_block(strip)->y && (rec.get_x() >= 10 ? 1 : 0) == column_of(strip) &&
          m_route.get_blc_identifiers(E_HLINE, rec.get_index()) == name) {
        return gid;
      }
    }
    return -1;
  }

  void check_triplet_segments() {
    // R31: the PMA triplet's own routing elements. Every CDR and LC mux takes each reference input
    // that has a strip to serve it (6726 its own, 6727 the one below, 6728 the one above) from one
    // REF_IQCLK_RE of its own triplet, which that strip's reference line alone drives; the CGBs of
    // a strip above strip 0 take their bundle inputs 6814 and 6816 from the HFCLKP_X6_UP_IN of
    // their strip's first triplet, which the strip below's xN line alone drives.
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    std::vector<int> strips = blocks(DEV_ELEMENT_HSSI_STRIP);
    std::sort(strips.begin(), strips.end(), [&](int a, int b) {
      return std::pair(column_of(a), m_place.get_block(a)->y) < std::pair(column_of(b), m_place.get_block(b)->y);
    });
    auto index_of = [&](int gid) {
      return static_cast<int>(std::find(strips.begin(), strips.end(), h->find_parent(gid, DEV_ELEMENT_HSSI_STRIP)) - strips.begin());
    };
    const int n = static_cast<int>(strips.size());
    for (int mux_element : {1888, 1949}) {
      for (int mux : blocks(mux_element)) {
        const int s = index_of(mux);
        for (int k = 0; k < 3; ++k) {
          const int from = k == 0 ? s : k == 1 ? s - 1 : s + 1;
          if (from < 0 || from >= n || column_of(strips[from]) != column_of(strips[s])) continue;
          if (!fed_through_segment(port_re(mux, DYGR_PORT_INPUT, 6726 + k), h->find_parent(mux, E_PMA_TRIPLET), "REF_IQCLK_RE", strip_line(strips[from], "RC_LINE"))) {
            fail("R31: " + m_die.get_name(mux) + " input " + std::to_string(6726 + k) + " not fed by its triplet's REF_IQCLK_RE alone");
          }
        }
      }
    }
    for (int s = 1; s < n; ++s) {
      if (column_of(strips[s - 1]) != column_of(strips[s])) continue;
      std::vector<int> triplets;
      h->get_child_blocks(strips[s], E_PMA_TRIPLET, triplets, true);
      std::sort(triplets.begin(), triplets.end(), [&](int a, int b) { return m_place.get_block(a)->y < m_place.get_block(b)->y; });
      std::vector<int> cgbs;
      h->get_child_blocks(strips[s], DEV_ELEMENT_HSSI_PMA_TX_CGB, cgbs, true);
      for (int cgb : cgbs) {
        for (int port : {6814, 6816}) {
          if (triplets.empty() || !fed_through_segment(port_re(cgb, DYGR_PORT_INPUT, port), triplets.front(), "HFCLKP_X6_UP_IN", strip_line(strips[s - 1], "XN_LINE"))) {
            fail("R31: " + m_die.get_name(cgb) + " input " + std::to_string(port) + " not fed by its strip's HFCLKP_X6_UP_IN alone");
          }
        }
      }
    }
  }

  void check_dead_triplets() {
    // R33: a triplet's PMA channel blocks are all enabled or all disabled, and nothing inside a
    // disabled PMA channel block is enabled.
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    for (int triplet : blocks(E_PMA_TRIPLET)) {
      std::vector<int> channels;
      h->get_child_blocks(triplet, E_PMA_CHANNEL, channels, false);
      int disabled = 0;
      for (int pma : channels) {
        if (m_die.is_global_id_enabled(pma)) continue;
        ++disabled;
        std::vector<int> inside;
        h->get_child_blocks(pma, DEV_ELEMENT_INVALID, inside, true);
        for (int gid : inside) {
          if (m_die.is_global_id_enabled(gid)) fail("R33: " + m_die.get_name(gid) + " enabled in a dead channel");
        }
      }
      if (disabled != 0 && disabled != static_cast<int>(channels.size())) {
        fail("R33: " + m_die.get_name(triplet) + " has " + std::to_string(disabled) + " disabled PMA channel blocks");
      }
    }
  }

  // Each hard IP's reset pin group (the pin group of its reset pad), by hard IP; none for a reset
  // pad outside every pin group.
  std::map<int, int> reset_pin_group_of_hip() const {
    std::map<std::string, int> pad_by_name;
    for (int pad : blocks(DEV_ELEMENT_IO_PAD)) pad_by_name[m_die.get_name(pad)] = pad;
    std::map<int, int> out;
    for (int hip : blocks(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP)) {
      const auto pad = pad_by_name.find(m_die.get_string_data(hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME));
      const int group = pad != pad_by_name.end() ? m_place.get_hierarchy_info()->get_parent(pad->second) : -1;
      if (group != -1 && element_of(group) == DEV_ELEMENT_IO_PIN_GROUP) out[hip] = group;
    }
    return out;
  }
  std::set<int> reset_pin_groups() const {
    std::set<int> out;
    for (const auto& [hip, group] : reset_pin_group_of_hip()) out.insert(group);
    return out;
  }

  void check_hip_reset_route() {
    // R36: each hard IP's reset pad sits in a general-purpose pin group (R24 checks its form) of
    // its own. On a part without PMA AUX blocks the group's input buffer's output reaches the hard
    // IP's input 8282, and no other hard IP's, on one path; on a part with them neither that
    // output nor a hard IP's input 8282 has routing (the module links the pad to input 5996).
    const bool pma_aux = !blocks(DEV_ELEMENT_HSSI_PMA_AUX).empty();
    const std::map<int, int> groups = reset_pin_group_of_hip();
    std::set<int> seen;
    for (int hip : blocks(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP)) {
      const std::string name = m_die.get_name(hip);
      if (groups.count(hip) == 0 || !is_general_purpose(groups.at(hip)) || !seen.insert(groups.at(hip)).second) {
        fail("R36: " + name + " reset pad " + m_die.get_string_data(hip, DEV_DIE_STRING_HIP_RESET_PAD_NAME) + " outside a reset pin group of its own");
        continue;
      }
      std::vector<int> ibufs;
      m_place.get_hierarchy_info()->get_child_blocks(groups.at(hip), DEV_ELEMENT_IO_INPUT_BUFFER, ibufs, false);
      if (pma_aux) {
        if (port_re(hip, DYGR_PORT_INPUT, 8282) != -1) fail("R36: " + name + " has a routed input 8282 beside its PMA AUX blocks");
        for (int ibuf : ibufs) {
          if (port_re(ibuf, DYGR_PORT_OUTPUT, OPORT_IBUF_OUT) != -1) fail("R36: " + m_die.get_name(ibuf) + " has a routed output beside the PMA AUX blocks");
        }
        continue;
      }
      const std::map<int, int> reached = ibufs.size() == 1 ? reach(ibufs[0], OPORT_IBUF_OUT, DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, 8282, 3) : std::map<int, int>();
      if (reached != std::map<int, int>{{hip, 1}}) fail("R36: " + name + " input 8282 not reached from its reset pin group alone");
    }
  }

  void check_rx_pin_refclks() {
    // R35: a channel's RX pin can carry a reference clock: its input buffer reaches, beside its
    // channel's RX buffer, exactly one reference-clock divider, the one beside its pin group, which
    // is no triplet's own (not a dedicated one); that divider reaches its own strip's LC PLLs on
    // 9626 as the strip's dedicated divider does. Its P pad is flagged as a reference-clock pin
    // that is not dedicated.
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    std::set<int> flagged;
    for (int i = 0; i < m_pads.get_num_pads(); ++i) {
      const DEV_PAD* pad = m_pads.get_pad(i);
      if (pad->is_valid_bool_enum(DEV_PAD_BOOL_REFCLK_CAPABLE) && pad->get_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE) &&
          pad->is_valid_bool_enum(DEV_PAD_BOOL_DEDICATED_REFCLK) && !pad->get_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK)) {
        flagged.insert(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
      }
    }
    for (int rx : blocks(E_PMA_RX_CHANNEL)) {
      std::vector<int> groups, buffers, pads;
      h->get_child_blocks(rx, DEV_ELEMENT_IO_PIN_GROUP, groups, false);
      if (groups.size() != 1) continue;  // R24's
      h->get_child_blocks(groups.front(), DEV_ELEMENT_IO_INPUT_BUFFER, buffers, false);
      h->get_child_blocks(groups.front(), DEV_ELEMENT_IO_PAD, pads, false);
      if (buffers.size() != 1 || pads.empty()) continue;
      const std::map<int, int> dividers = reach(buffers.front(), OPORT_IBUF_OUT, DEV_ELEMENT_HSSI_REFCLK_DIVIDER, IPORT_REFCLK_DIV_IN, 3);
      const std::string name = m_die.get_name(groups.front());
      if (dividers.size() != 1 || dividers.begin()->second != 1 || h->get_parent(dividers.begin()->first) != rx) {
        fail("R35: " + name + " reaches " + std::to_string(dividers.size()) + " dividers, not the one beside it alone");
        continue;
      }
      const int divider = dividers.begin()->first;
      const int strip = h->find_parent(rx, DEV_ELEMENT_HSSI_STRIP);
      const std::map<int, int> plls = reach(divider, 7790, DEV_ELEMENT_LC_PLL, IPORT_LC_PLL_REFCLK1, 3);
      for (int pll : blocks(DEV_ELEMENT_LC_PLL)) {
        if ((h->find_parent(pll, DEV_ELEMENT_HSSI_STRIP) == strip) != (plls.count(pll) != 0)) {
          fail("R35: " + m_die.get_name(divider) + " does not reach its own strip's LC PLLs alone");
          break;
        }
      }
      if (flagged.count(pads.front()) == 0) fail("R35: " + m_die.get_name(pads.front()) + " not flagged as a reference-clock pin");
    }
  }

  void check_aux_feeds() {
    // R32: a strip's PMA AUX reaches the auxiliary input 6782 of exactly its own strip's RX and TX
    // buffers, reference-clock dividers and ATT receiver and transmitter, each on one path.
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    std::map<int, int> fed;  // buffer -> paths from any aux
    for (int aux : blocks(DEV_ELEMENT_HSSI_PMA_AUX)) {
      const int strip = h->find_parent(aux, DEV_ELEMENT_HSSI_STRIP);
      for (int element : {1889, 1891, 1894, 1967, 1969}) {
        for (const auto& [buffer, paths] : reach(aux, 7731, element, 6782, 3)) {
          fed[buffer] += paths;
          if (h->find_parent(buffer, DEV_ELEMENT_HSSI_STRIP) != strip) fail("R32: " + m_die.get_name(aux) + " reaches " + m_die.get_name(buffer));
        }
      }
    }
    // Without PMA AUX blocks nothing feeds them.
    const int expected = blocks(DEV_ELEMENT_HSSI_PMA_AUX).empty() ? 0 : 1;
    for (int element : {1889, 1891, 1894, 1967, 1969}) {
      for (int buffer : blocks(element)) {
        if (fed[buffer] != expected) fail("R32: " + m_die.get_name(buffer) + " input 6782 reached on " + std::to_string(fed[buffer]) + " paths");
      }
    }
  }

  void check_hip_lanes() {
    // R30: a hard IP's lane k joins one channel both ways, the strip's channel k for lanes 0 to 3
    // and k + 1 for lanes 4 to 7 (they pass over the fifth channel, where an eight-lane hard IP's
    // master channel sits): the channel's RX PLD interface reaches input 6009 + k and output
    // 7047 + k reaches the channel's TX PLD interface.
    for (int hip : blocks(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP)) {
      const int y0 = m_place.get_block(hip)->y;
      for (int k = 0; k < 8; ++k) {
        const int row = y0 + (k < 4 ? k : k + 1);
        std::set<int> rx_rows, tx_rows;
        for (int rx : blocks(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE)) {
          if (reach(rx, 7801, DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, 6009 + k, 3).count(hip) != 0) rx_rows.insert(m_place.get_block(rx)->y);
        }
        for (const auto& [tx, paths] : reach(hip, 7047 + k, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 6883, 3)) tx_rows.insert(m_place.get_block(tx)->y);
        if (rx_rows != std::set<int>{row} || tx_rows != std::set<int>{row}) fail("R30: " + m_die.get_name(hip) + " lane " + std::to_string(k) + " does not join its channel " + std::to_string(row - y0) + " alone");
      }
    }
  }

  void check_pma_channels() {
    // R27: every PMA RX and TX channel sits in a PMA channel block (830) of its triplet with the
    // channel's FXMM interface; the block's number among its triplet's PMA channel blocks is the
    // channel's place in the triplet; the FXMM interface reaches the clock inputs 3361 of its own
    // channel's RX buffer, CDR PLL and TX buffer and of nothing else. The strip's FXMM interface
    // reaches its LC PLLs'.
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = m_place.get_hierarchy_info();
    for (int channel : blocks(E_PMA_RX_CHANNEL)) {
      const int pma = h->get_parent(channel);
      if (element_of(pma) != E_PMA_CHANNEL) {
        fail("R27: " + m_die.get_name(channel) + " outside a PMA channel block");
        continue;
      }
      const int triplet = h->get_parent(pma);
      int index = 0;
      for (int b = h->get_first_child(triplet); b != -1 && b != pma; b = h->get_next_sibling(b)) index += element_of(b) == E_PMA_CHANNEL ? 1 : 0;
      if (index != m_place.get_block(pma)->y - m_place.get_block(triplet)->y) fail("R27: " + m_die.get_name(pma) + " is not its triplet's channel " + std::to_string(index));
      std::vector<int> tx, fxmm, clocked;
      h->get_child_blocks(pma, E_PMA_TX_CHANNEL, tx, false);
      h->get_child_blocks(pma, DEV_ELEMENT_HSSI_FXMM_INTERFACE, fxmm, false);
      if (tx.size() != 1 || fxmm.size() != 1) {
        fail("R27: " + m_die.get_name(pma) + " lacks its TX channel or FXMM interface");
        continue;
      }
      for (int element : {DEV_ELEMENT_HSSI_PMA_RX_BUF, DEV_ELEMENT_CDR_PLL, DEV_ELEMENT_HSSI_PMA_TX_BUF}) {
        std::vector<int> found;
        h->get_child_blocks(pma, E(element), found, true);
        clocked.insert(clocked.end(), found.begin(), found.end());
      }
      std::sort(clocked.begin(), clocked.end());
      std::vector<int> reached;
      for (int element : {DEV_ELEMENT_HSSI_PMA_RX_BUF, DEV_ELEMENT_CDR_PLL, DEV_ELEMENT_HSSI_PMA_TX_BUF}) {
        for (const auto& [b, paths] : reach(fxmm[0], 4620, element, 3361, 3)) reached.push_back(b);
      }
      std::sort(reached.begin(), reached.end());
      if (reached != clocked || clocked.size() != 3) fail("R27: " + m_die.get_name(fxmm[0]) + " does not reach its own channel's clock inputs alone");
    }
    for (int strip : blocks(DEV_ELEMENT_HSSI_STRIP)) {
      std::vector<int> fxmm, plls;
      h->get_child_blocks(strip, DEV_ELEMENT_HSSI_FXMM_INTERFACE, fxmm, false);
      h->get_child_blocks(strip, DEV_ELEMENT_LC_PLL, plls, true);
      if (fxmm.size() != 1 || reach(fxmm[0], 4620, DEV_ELEMENT_LC_PLL, 3361, 3).size() != plls.size()) fail("R27: strip " + m_die.get_name(strip) + " without an FXMM interface for its LC PLLs");
    }
  }

  // Whether `from` reaches `to` over plain wires.
  bool served_bit(int from, int to) const {
    if (from == -1 || to == -1) return false;
    for (int re = from, steps = 0; steps < 8; ++steps) {
      const DYGR_ROUTE_RECORD rec = m_route.get_route_record(re);
      for (uint32_t i = 0; i < rec.get_num_fanouts(); ++i) {
        if (static_cast<int>(rec.get_fanout_gid(i)) == to) return true;
      }
      if (rec.get_num_fanouts() != 1 || rec.get_element_type() == E_IPIN2 || rec.get_element_type() == E_IPIN3) return false;
      re = static_cast<int>(rec.get_fanout_gid(0));
    }
    return false;
  }

  void check_gids() {
    // R20: block and routing-element gids are told apart by bit 31; -1 names nothing.
    for (uint32_t i = 0; i < m_place.block_count(); ++i) {
      if ((static_cast<uint32_t>(DYGR_PLACE_INFO::gid_of(i)) & 0x80000000u) == 0) fail("R20: block gid without bit 31");
    }
    for (int r = 0; r < m_route.get_num_records(); ++r) {
      if ((static_cast<uint32_t>(m_route.get_record_global_id(r)) & 0x80000000u) != 0) fail("R20: routing-element gid with bit 31");
    }
    if (m_die.get_element_desc(-1) != nullptr || m_die.is_global_id_enabled(-1) || !m_die.get_name(-1).empty() ||
        m_pads.get_pad_by_global_id(-1) != nullptr || m_route.get_route_record(-1) || m_place.get_block(-1) != nullptr) {
      fail("R20: gid -1 names something");
    }
  }

  // The transceiver column of a block: 1 for the second column (x 10 and above), else 0.
  int column_of(int gid) const { return m_place.get_block(gid)->x >= 10 ? 1 : 0; }

  const DEV_DIE_INFO& m_die;
  const DYGR_PLACE_INFO& m_place;
  const DYGR_ROUTE_INFO& m_route;
  const DEV_PAD_INFO& m_pads;
  const HINF_DEVICE_DATA& m_data;
  std::map<uint32_t, int> m_fanins;
  std::map<uint32_t, std::vector<int>> m_fanin_gids;
  std::vector<std::string> m_violations;
};

std::vector<std::string> violations(const TV_CONFIG& config) {
  std::unique_ptr<DEV_DEVICE> device = generate(config);
  HINF_DEVICE_DATA data(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  tv_fill_device_data(&data);
  tv_apply_device_data_faults(config, &data);
  return RULES(*device, data).check();
}

TV_CONFIG config(int strips, int triplets = 2, int wire_len = 1, int hip_every = 2) {
  TV_CONFIG c;
  c.strips = strips;
  c.triplets_per_strip = triplets;
  c.wire_len = wire_len;
  c.hip_every = hip_every;
  return c;
}

std::string describe(const TV_CONFIG& c) {
  return "S=" + std::to_string(c.strips) + " T=" + std::to_string(c.triplets_per_strip) + " L=" + std::to_string(c.wire_len) +
         " hip_every=" + std::to_string(c.hip_every);
}

}  // namespace

class TvDeviceTest : public HostTest {};

// Every rule holds on every size and shape of the generator, and the device has the counts the
// generator's layout gives.
TEST_F(TvDeviceTest, RulesHoldOverGeneratedSizes) {
  for (const TV_CONFIG& c : {config(1), config(2), config(3), config(4), config(7), config(4, 1), config(2, 3), config(1, 3), config(3, 2, 2),
                             config(4, 2, 1, 1), config(2, 2, 1, 0)}) {
    std::unique_ptr<DEV_DEVICE> device = generate(c);
    HINF_DEVICE_DATA data(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
    tv_fill_device_data(&data);
    EXPECT_EQ(RULES(*device, data).check(), std::vector<std::string>()) << describe(c);

    // Counts: 76 blocks per triplet, 4 pin-group blocks, 2 PMA channel and FXMM blocks and the RX
    // pin's divider per channel and 8 more per strip, 12 ATT blocks on the device, two general-purpose pins of 4 blocks
    // per row, one core clock input per strip, two superblocks, a hard IP and its reset pin group
    // (the group, its pad and two buffers) per hard-IP strip; 116 port elements (6 of them the
    // transmit clock walk's: the TX PLD interface's 6842, 9615 and 9711, the PCS-PMA interface's
    // 6833 and 9616, the 10G TX PCS's 10239; 2 the 10G RX PCS's 9295 and the RX PLD interface's
    // 9615; 22 of them the FXMM interface's output, its 18 core-driven
    // inputs and the 3361 inputs it reaches, 2 the
    // CGB's bundle inputs 6814 and 6816, 4 the 10G TX PCS bonding ports, 1 the RX PLD interface's
    // hard-IP lane output 7801, 2 the RX and TX buffers' auxiliary inputs 6782, 2 the serializer's
    // clock 7789 and the PCS-PMA interface's 6844, 3 the RX pin's divider's), 5 muxes, 2
    // core-interface elements, 1 FXMM wire and 35 other wires per channel (4 of them the transmit
    // clock walk's, 2 the 10G RX PCS's data path), 6 bonding wires per
    // channel pair, 23 elements per triplet (8 of them its lines: LC, reference and one IQTXRX
    // line per driver; 5 the third-kind PLL's and its CGB
    // inputs' ports, 1 its clock wire, 1 the LC PLL's 3361) and the LC PLL's 3052, 2 wires per triplet, 34 per strip (20
    // of them the FXMM interface's output, its 18 core-driven inputs and its wire) and 24 ATT ports on
    // the device, 4 wires per strip and 9 ATT wires on the device, 69 per hard IP (its 16 lane ports, 12 reset outputs
    // into the core and their wires, its 9296 and 716 and the wires from 9296 to three LC PLLs and from
    // 8 TX PLD interfaces to 716), the spare core sink, a
    // reference-clock segment per triplet and strip line that reaches it (own, below, above) and
    // an x6 up segment per strip above strip 0. Six pads per channel (two of them
    // general-purpose), two per strip, four ATT pads on the device, one per hard IP.
    const int S = c.strips, T = c.triplets_per_strip, C = c.channels(), L = c.wire_len;
    int hips = 0;
    for (int s = 0; s < S; ++s) hips += c.has_hip(s) ? 1 : 0;
    const DYGR_DIE_INFO* dygr = device->get_die_info()->get_dygr_die_info();
    EXPECT_EQ(dygr->get_place_info()->block_count(), static_cast<std::size_t>(S * (76 * T + 8) + 12 + 6 * C + 9 * C + S + 2 + 5 * hips)) << describe(c);
    EXPECT_EQ(dygr->route_info_data()->get_num_records(),
              C * 126 + (35 * C + 6 * (C - 1) + 4 * S + 9 + 39 * hips + 2 * C / 3) * L + 30 * C / 3 + 34 * S + 24 + 30 * hips + 1 + T * (3 * S - 2) + (S - 1))
        << describe(c);
    EXPECT_EQ(device->get_pad_info()->get_num_pads(), 6 * C + 2 * S + 4 + hips) << describe(c);
    EXPECT_EQ(dygr->get_place_info()->get_ny(), C + 1);
  }
}

// An engineering-sample part of the affected devices has four dead triplets, the last ones: their
// PMA channel blocks and everything inside them are disabled, the other triplets' are not, and
// every rule holds. Without the trait, on another device or with four triplets or fewer, none.
TEST_F(TvDeviceTest, EngineeringSamplePartHasDeadTriplets) {
  PART_RECORD es = *find_part("TV-S3");
  es.device = static_cast<DEV_DEVICE_ENUM>(495);
  es.part = static_cast<DEV_PART_ENUM>(4951);
  es.part_record.traits.set(DEV_PART_TRAIT_ENGINEERING_SAMPLE);
  es.part_record.pin_count = 1517;
  es.part_record.package_suffix = "A";
  make_current_device(es);
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DEV_DIE_INFO* die = device->get_die_info();
  const DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
  std::vector<int> disabled_per_triplet;
  for (int i = 0; i < place->get_num_element(E_PMA_TRIPLET); ++i) {
    std::vector<int> channels;
    place->get_hierarchy_info()->get_child_blocks(place->get_global_id(E_PMA_TRIPLET, i), E_PMA_CHANNEL, channels, false);
    disabled_per_triplet.push_back(static_cast<int>(std::count_if(channels.begin(), channels.end(), [&](int g) { return !die->is_global_id_enabled(g); })));
  }
  EXPECT_EQ(disabled_per_triplet, (std::vector<int>{0, 0, 3, 3, 3, 3}));
  EXPECT_FALSE(die->is_global_id_enabled(place->get_global_id(DEV_ELEMENT_HSSI_PMA_TX_CGB, 17)));
  EXPECT_TRUE(die->is_global_id_enabled(place->get_global_id(DEV_ELEMENT_HSSI_PMA_TX_CGB, 5)));
  HINF_DEVICE_DATA data(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  tv_fill_device_data(&data);
  EXPECT_EQ(RULES(*device, data).check(), std::vector<std::string>());

  // By the package: 1517 "A" 4, 1152 "A" 8, 1152 "B" 4; other packages, devices and
  // production parts none; never every triplet.
  const auto dead = [&](int device, bool es, int pins, const char* suffix, int strips) {
    return tv_dead_triplets_of_part(static_cast<DEV_DEVICE_ENUM>(device), es, pins, suffix, config(strips));
  };
  EXPECT_EQ(dead(503, true, 1517, "A", 3), 4);
  EXPECT_EQ(dead(493, true, 1152, "A", 5), 8);
  EXPECT_EQ(dead(495, true, 1152, "B", 3), 4);
  EXPECT_EQ(dead(495, true, 1152, "F", 3), 0);
  EXPECT_EQ(dead(495, false, 1517, "A", 3), 0);
  EXPECT_EQ(dead(504, true, 1517, "A", 3), 0);
  EXPECT_EQ(dead(492, true, 1517, "A", 3), 0);
  EXPECT_EQ(dead(495, true, 1517, "A", 2), 0);
  EXPECT_EQ(dead(495, true, 1152, "A", 4), 0);
  TV_CONFIG all_dead = config(2);
  all_dead.dead_triplets = 4;
  EXPECT_EQ(tv_check_config(all_dead), "dead triplets must leave a working triplet");
  DMGR_UTILITY::set_current_device(nullptr);
}

// Each fault variant breaks the rule it is made for (or the check the device step makes).
TEST_F(TvDeviceTest, FaultVariantsBreakTheirRule) {
  struct CASE {
    TV_FAULT fault;
    const char* violation;  // the start of an expected violation
  };
  const CASE cases[] = {
      {TV_FAULT::GRID_TOO_LARGE, "grid:"},
      {TV_FAULT::PORT_OF_UNKNOWN_KIND, "R5: a port of kind 3"},
      {TV_FAULT::MISSING_RX_PCS, "R9: channel S0_CH1_HSSI_PCS_CHANNEL lacks a PCS of element 1882"},
      {TV_FAULT::MISSING_10G_TX_PCS, "R9: channel S0_CH1_HSSI_PCS_CHANNEL lacks a PCS of element 836"},
      {TV_FAULT::DUPLEX_OUTPUT_AS_INPUT, "R21: 1882.7522 declared as an input"},
      {TV_FAULT::LC_PLL_WITHOUT_REFCLK, "R22: S0_T0_LC_PLL without its reference-clock routes"},
      {TV_FAULT::STRIPS_IN_ONE_REGION, "R23: the strips lie in one power region"},
      {TV_FAULT::DISABLED_TX_PCS, "R9: disabled block S0_CH1_HSSI_8G_TX_PCS"},
      {TV_FAULT::DUPLICATE_BONDING_PATH, "R6: bonding up reaches S0_CH3_HSSI_8G_TX_PCS on 2 paths"},
      {TV_FAULT::HIP_REACHES_TWO_CHANNELS, "R13: hard IP reaches 2 TX channels"},
      {TV_FAULT::HIP_SHIFTED, "R13: hard IP channels meet 4 LC PLLs"},
      {TV_FAULT::IQ_DRIVERS_SHARE_LINE, "R11: an IQTXRX line driven by 2 drivers"},
      {TV_FAULT::HIP_RX_LANES_SWAPPED, "R30: S0_HSSI_GEN3_PCIE_HIP lane 1 does not join its channel 1 alone"},
      {TV_FAULT::REFCLK_WITH_ONE_PAD, "R12: reference-clock pins with 1 pads"},
      {TV_FAULT::PAD_OUTSIDE_PIN_GROUP, "R24: pad S0_CH0_RXN in no pin group"},
      {TV_FAULT::TX_PLL_3_FEEDS_NEXT_TRIPLET, "R26: S0_T0_HSSI_TX_PLL_3 does not clock its triplet's CGBs alone"},
      {TV_FAULT::PMA_CHANNEL_MISSING, "R27: S0_CH1_PMA_RX_CHANNEL outside a PMA channel block"},
      {TV_FAULT::FXMM_REACHES_NEIGHBOUR, "R27: S0_CH0_HSSI_FXMM_INTERFACE does not reach its own channel's clock inputs alone"},
      {TV_FAULT::ATT_PAIR_BROKEN, "R25: S1_HSSI_PMA_RX_ATT does not drive the ATT transmitter alone"},
      {TV_FAULT::CGB_BUNDLE_FROM_OWN_STRIP, "R28: S0_CH0_HSSI_PMA_TX_CGB does not reach input 6814"},
      {TV_FAULT::BONDING_10G_SKIPS_CHANNEL, "R29: S0_CH1_HSSI_10G_TX_PCS does not bond to its neighbour on 7569 alone"},
      {TV_FAULT::REF_SEGMENT_BYPASSED, "R31: S0_CH3_HSSI_PMA_CDR_REFCLK_SELECT_MUX input 6726 not fed by its triplet's REF_IQCLK_RE alone"},
      {TV_FAULT::X6_UP_IN_BYPASSED, "R31: S1_CH0_HSSI_PMA_TX_CGB input 6816 not fed by its strip's HFCLKP_X6_UP_IN alone"},
      {TV_FAULT::AUX_REACHES_NEXT_STRIP, "R32: S0_HSSI_PMA_AUX reaches S1_CH0_HSSI_PMA_RX_BUF"},
      {TV_FAULT::RX_PIN_DIVIDER_ON_NEXT_STRIP, "R35: S0_CH0_HSSI_REFCLK_DIVIDER does not reach its own strip's LC PLLs alone"},
      {TV_FAULT::HIP_RESET_PAD_OUTSIDE_PIN_GROUP, "R36: S0_HSSI_GEN3_PCIE_HIP reset pad S0_PERST outside a reset pin group of its own"},
      {TV_FAULT::TRIPLET_HALF_DEAD, "R33: S0_T0_PMA_TRIPLET has 1 disabled PMA channel blocks"},
      {TV_FAULT::CGB_ROTATION_LACKS_X6_BUNDLES, "R34: S0_CH0_HSSI_PMA_TX_CGB clocks its strip's CGBs only over xN bundles"},
      {TV_FAULT::SECTION_OUT_OF_RANGE, "sections: section 6"},
      {TV_FAULT::ROTATION_GROUP_LACKS_7795, "R17: rotation group of cluster type 7"},
      {TV_FAULT::CLUSTER_JOINS_RX_CHANNELS, "cluster: connection 1882.7569 joins blocks of two channels"},
  };
  for (const CASE& k : cases) {
    TV_CONFIG c = config(2);
    c.faults = {k.fault};
    const std::vector<std::string> found = violations(c);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& v) { return v.rfind(k.violation, 0) == 0; }))
        << "expected '" << k.violation << "', found:\n" << ::testing::PrintToString(found);
  }
}

// Two columns and parts without PMA AUX blocks: every rule holds; the second column's blocks sit
// at x 12 (its hard IP at x 10) in the rows of the first, nothing bonds or reaches across
// the column boundary, and its pins end in "R". Without PMA AUX blocks there is no such block and
// each strip's triplets sit under one six-pack block of the strip.
TEST_F(TvDeviceTest, TwoColumnsAndNoPmaAux) {
  const auto make = [](int strips, int columns, bool pma_aux) {
    TV_CONFIG c = config(strips);
    c.columns = columns;
    c.pma_aux = pma_aux;
    return c;
  };
  for (const TV_CONFIG& c : {make(4, 2, true), make(3, 2, true), make(2, 1, false), make(4, 2, false)}) {
    SCOPED_TRACE(describe(c) + " columns=" + std::to_string(c.columns) + (c.pma_aux ? "" : " no PMA AUX"));
    std::unique_ptr<DEV_DEVICE> device = generate(c);
    HINF_DEVICE_DATA data(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
    tv_fill_device_data(&data);
    EXPECT_EQ(RULES(*device, data).check(), std::vector<std::string>());
    const DEV_DIE_INFO* die = device->get_die_info();
    const DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* h = place->get_hierarchy_info();
    const int first_right = c.columns == 2 ? 3 * c.triplets_per_strip * ((c.strips + 1) / 2) : c.channels();
    EXPECT_EQ(place->get_nx(), c.columns == 2 ? 13 : 4);
    // The columns share their rows: channel i of the second column sits in its column's row.
    // The device's one ATT channel pair takes a row of its own above the channels.
    const int strips_in_first_column = c.columns == 2 ? (c.strips + 1) / 2 : c.strips;
    EXPECT_EQ(place->get_ny(), strips_in_first_column * 3 * c.triplets_per_strip + 1);
    for (int i = 0; i < place->get_num_element(E_PMA_CHANNEL); ++i) {
      const DYGR_PLACE_BLOCK* b = place->get_block(place->get_global_id(E_PMA_CHANNEL, i));
      EXPECT_EQ(b->x, i < first_right ? 0 : 12) << i;
      EXPECT_EQ(b->y, i < first_right ? i : i - first_right) << i;
    }
    // The ATT transmitter: in the last strip's column, in the row above that column's channels.
    ASSERT_EQ(place->get_num_element(DEV_ELEMENT_HSSI_PMA_TX_ATT), 1);
    const DYGR_PLACE_BLOCK* att = place->get_block(place->get_global_id(DEV_ELEMENT_HSSI_PMA_TX_ATT, 0));
    EXPECT_EQ(att->x, c.columns == 2 ? 12 : 0);
    EXPECT_EQ(att->y, c.columns == 2 ? c.channels() - first_right : c.channels());
    std::vector<int> hip_x;
    for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP); ++i) {
      hip_x.push_back(place->get_block(place->get_global_id(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, i))->x);
    }
    // Strips 0 and 2 hold hard IPs when their nine channels lie in their column (not strip 2 of
    // a three-strip part, the second column's only strip).
    EXPECT_EQ(hip_x, (c.strips == 4 ? std::vector<int>{2, 10} : std::vector<int>{2}));
    // The bonding chain of the 8G TX PCS ends at the column's last channel.
    const DYGR_ROUTE_INFO* route = die->get_dygr_die_info()->route_info_data();
    if (c.columns == 2) {
      const int last_left = place->get_global_id(DEV_ELEMENT_HSSI_8G_TX_PCS, first_right - 1);
      const int first = place->get_global_id(DEV_ELEMENT_HSSI_8G_TX_PCS, first_right);
      EXPECT_EQ(place->get_block(first)->x, 12);
      const DYGR_BLK_PORT_INFO* out7569 = nullptr;
      for (const DYGR_BLK_PORT_INFO& p : place->get_block(last_left)->implementation->get_port_info_list()) {
        if (p.get_type() == DYGR_PORT_OUTPUT && p.get_port_type_index() == 7569) out7569 = &p;
      }
      ASSERT_NE(out7569, nullptr);
      const DYGR_PLACE_BLOCK* b = place->get_block(last_left);
      const int re = route->get_global_id(out7569->get_element(), b->x, b->y, b->sub_location, out7569->get_element_base_index());
      EXPECT_EQ(re == -1 ? 0u : route->get_route_record(re).get_num_fanouts(), 0u);
      std::set<std::string> pin_names;
      for (int i = 0; i < device->get_pad_info()->get_num_pads(); ++i) pin_names.insert(device->get_pad_info()->get_pad(i)->get_string_data(DEV_PAD_STRING_USER_PIN_NAME));
      const std::string right = std::to_string((c.strips + 1) / 2);
      for (const std::string& name : {std::string("REFCLK0L"), "REFCLK" + right + "R", "REFCLK" + right + "R_N", "GXB_ATT_RX" + std::to_string(c.strips - 1) + "P",
                                      "GXB_TX_CH" + std::to_string(first_right) + "P"}) {
        EXPECT_EQ(pin_names.count(name), 1u) << name;
      }
    }
    EXPECT_EQ(place->get_num_element(DEV_ELEMENT_HSSI_PMA_AUX), c.pma_aux ? c.strips : 0);
    EXPECT_EQ(place->get_num_element(E_SIX_PACK), c.pma_aux ? 0 : c.strips);
    for (int i = 0; i < place->get_num_element(E_PMA_TRIPLET) && !c.pma_aux; ++i) {
      const int triplet = place->get_global_id(E_PMA_TRIPLET, i);
      const int six_pack = h->get_parent(triplet);
      ASSERT_EQ(place->get_block(six_pack)->element, E_SIX_PACK);
      EXPECT_EQ(h->get_parent(six_pack), h->find_parent(triplet, DEV_ELEMENT_HSSI_STRIP));
      EXPECT_EQ(die->get_name(six_pack), "S" + std::to_string(i / 2) + "_SIX_PACK0");
    }
  }
  TV_CONFIG parsed;
  ASSERT_TRUE(tv_parse_part_name("TV-S4-2C", &parsed));
  EXPECT_EQ(parsed.strips, 4);
  EXPECT_EQ(parsed.columns, 2);
  ASSERT_TRUE(tv_parse_part_name("TV-S3-NA", &parsed));
  EXPECT_EQ(parsed.columns, 1);
  EXPECT_FALSE(parsed.pma_aux);
  for (const char* bad : {"TV-S1-2C", "TV-S4-2", "TV-S4-2C-NA", "TV-S-NA", "TV-S4-XX"}) EXPECT_FALSE(tv_parse_part_name(bad, &parsed)) << bad;
  // A reset pin that reaches another hard IP's input 8282 breaks the reset route rule.
  TV_CONFIG broken = make(4, 1, false);
  broken.faults = {TV_FAULT::HIP_RESET_TO_NEXT_HIP};
  EXPECT_EQ(violations(broken), (std::vector<std::string>{"R36: S0_HSSI_GEN3_PCIE_HIP input 8282 not reached from its reset pin group alone"}));
}
