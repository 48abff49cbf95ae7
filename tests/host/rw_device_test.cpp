// The RW device generator's self-check: the rules W1 to W9 that an RW device and its interface
// tables must obey for the netlist operations and device steps to find what they look for, checked
// over several generated shapes, and the fault variants that each break one rule on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/assign/dloc.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/device/hinf_device_data.h"
#include "host/devices/part_table.h"
#include "host/devices/rw_generator.h"
#include "host/devices/rw_numbers.h"
#include "tests/support/host_fixture.h"

namespace {

using namespace rw;

DEV_ELEMENT_ENUM E(int e) { return static_cast<DEV_ELEMENT_ENUM>(e); }

std::unique_ptr<DEV_DEVICE> generate(const RW_CONFIG& config) {
  return rw_generate_device(config, "RW-TEST", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(603), DEV_FAMILY_RW),
                            std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6031)));
}

using PORT = std::pair<int, int>;  // (block gid, port type)

class RULES {
 public:
  RULES(const RW_CONFIG& config, const DEV_DEVICE& device, const HINF_DEVICE_DATA& data)
      : m_cfg(config),
        m_die(*device.get_die_info()),
        m_place(*m_die.get_dygr_die_info()->get_place_info()),
        m_route(*m_die.get_dygr_die_info()->route_info_data()),
        m_pads(*device.get_pad_info()),
        m_data(data) {}

  std::vector<std::string> check() {
    check_structure();      // W1
    check_cluster_rules();  // W2
    check_fxmm();           // W3
    check_aux();            // W4
    check_refclk_paths();   // W5
    check_core_clocks();    // W6
    check_auto_enabled();   // W7
    check_pads();           // W8
    check_pin_ports();      // W9
    return m_violations;
  }

 private:
  void fail(const std::string& text) { m_violations.push_back(text); }
  std::string name(int gid) const { return m_die.get_name(gid); }

  std::vector<int> blocks(int element) const {
    std::vector<int> out;
    for (int i = 0; i < m_place.get_num_element(E(element)); ++i) out.push_back(m_place.get_global_id(E(element), i));
    return out;
  }
  std::vector<int> children(int gid, int element = 0) const {
    std::vector<int> out;
    m_place.get_hierarchy_info()->get_child_blocks(gid, E(element), out, false);
    return out;
  }
  int child(int gid, int element) const {
    const std::vector<int> list = children(gid, element);
    return list.size() == 1 ? list.front() : -1;
  }
  // Blocks below the block at any depth (pins sit in pin groups inside their channel).
  std::vector<int> descendants(int gid, int element) const {
    std::vector<int> out;
    m_place.get_hierarchy_info()->get_child_blocks(gid, E(element), out, true);
    return out;
  }
  int descendant(int gid, int element) const {
    const std::vector<int> list = descendants(gid, element);
    return list.size() == 1 ? list.front() : -1;
  }
  int element_of(int gid) const { return m_place.get_block(gid)->element; }

  // The routing element of a port bit of a block, or -1.
  int port_re(int gid, int kind, int type, int bit = 0) const {
    const DYGR_PLACE_BLOCK* b = m_place.get_block(gid);
    for (const DYGR_BLK_PORT_INFO& p : b->implementation->get_port_info_list()) {
      if (p.get_type() != kind || p.get_port_type_index() != type) continue;
      return m_route.get_global_id(p.get_element(), b->x, b->y, b->sub_location, p.get_element_base_index() + bit);
    }
    return -1;
  }

  // The input ports (block, port type) that an output port reaches through routing elements that
  // are not port elements.
  std::set<PORT> reach(int gid, int type) const {
    std::set<PORT> found;
    const int start = port_re(gid, DYGR_PORT_OUTPUT, type);
    if (start == -1) return found;
    std::vector<int> stack{start};
    std::set<int> seen{start};
    while (!stack.empty()) {
      const DYGR_ROUTE_RECORD rec = m_route.get_route_record(stack.back());
      stack.pop_back();
      for (uint32_t i = 0; i < rec.get_num_fanouts(); ++i) {
        const int next = static_cast<int>(rec.get_fanout_gid(i));
        if (!seen.insert(next).second) continue;
        const DYGR_ROUTE_RECORD r = m_route.get_route_record(next);
        if (r.get_element_type() == E_IPIN || r.get_element_type() == E_CORE_IPIN) {
          const int blk = m_place.get_block_global_id(r.get_x(), r.get_y(), r.get_sub_position());
          for (const DYGR_BLK_PORT_INFO& p : m_place.get_block(blk)->implementation->get_port_info_list()) {
            const int first = p.get_element_base_index();
            if (p.get_type() == DYGR_PORT_INPUT && r.get_index() >= first && r.get_index() < first + p.get_bus_width()) {
              found.insert({blk, p.get_port_type_index()});
            }
          }
        } else {
          stack.push_back(next);
        }
      }
    }
    return found;
  }
  bool reaches(int src, int oport, int dst, int iport) const { return src != -1 && dst != -1 && reach(src, oport).count({dst, iport}) > 0; }

  void check_structure() {
    const std::vector<int> strips = blocks(DEV_ELEMENT_HSSI_STRIP);
    if (static_cast<int>(strips.size()) != m_cfg.strips) fail("W1: " + std::to_string(strips.size()) + " strips");
    const int leaves[] = {DEV_ELEMENT_IO_INPUT_BUFFER, DEV_ELEMENT_HSSI_PMA_RX_BUF, E_CDR_PLL, DEV_ELEMENT_HSSI_PMA_RX_DESER,
                          DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, DEV_ELEMENT_HSSI_8G_RX_PCS, DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE,
                          DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, DEV_ELEMENT_HSSI_8G_TX_PCS, DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE,
                          DEV_ELEMENT_HSSI_PMA_TX_SER, DEV_ELEMENT_HSSI_PMA_TX_CGB, DEV_ELEMENT_HSSI_PMA_TX_BUF,
                          DEV_ELEMENT_IO_OUTPUT_BUFFER, DEV_ELEMENT_HSSI_FXMM_INTERFACE};
    for (int strip : strips) {
      const std::vector<int> channels = children(strip, E_CHANNEL);
      if (static_cast<int>(channels.size()) != m_cfg.channels_per_strip) fail("W1: " + name(strip) + " holds " + std::to_string(channels.size()) + " channels");
      for (int ch : channels) {
        for (int e : leaves) {
          if (descendant(ch, e) == -1) fail("W1: " + name(ch) + " lacks one " + dstr_get_debug_string(E(e)));
        }
        if (descendants(ch, DEV_ELEMENT_IO_PAD).size() != 4) fail("W1: " + name(ch) + " lacks a pad");
        if (children(ch, DEV_ELEMENT_IO_PIN_GROUP).size() != 2) fail("W1: " + name(ch) + " lacks a pin group");
      }
      const struct {
        int element;
        int count;
      } per_strip[] = {{DEV_ELEMENT_HSSI_PMA_AUX, m_cfg.aux_per_strip}, {DEV_ELEMENT_HSSI_PMA_UC, m_cfg.uc_per_strip},
                       {E_REFCLK_INPUT, m_cfg.refclks_per_strip}, {E_LC_PLL, 1}, {E_MASTER_CGB, 2}, {DEV_ELEMENT_HSSI_FXMM_INTERFACE, 1}};
      for (const auto& [element, count] : per_strip) {
        if (static_cast<int>(children(strip, element).size()) != count) fail("W1: " + name(strip) + " count of " + std::to_string(element));
      }
      for (int r : children(strip, E_REFCLK_INPUT)) {
        if (descendants(r, DEV_ELEMENT_IO_PAD).size() != 2 || descendant(r, DEV_ELEMENT_IO_INPUT_BUFFER) == -1 ||
            child(r, DEV_ELEMENT_HSSI_REFCLK_DIVIDER) == -1) {
          fail("W1: " + name(r) + " is incomplete");
        }
      }
    }
    // An element the device has no block of has no descriptor either.
    for (int e : {DEV_ELEMENT_HSSI_PMA_AUX, DEV_ELEMENT_HSSI_PMA_UC}) {
      const bool has_desc = m_die.get_element_desc_by_enum(E(e)) != nullptr;
      if (has_desc != !blocks(e).empty()) fail("W1: descriptor of " + std::to_string(e) + " disagrees with its blocks");
    }
  }

  // Every clustering connection of both lists: each block of its source element that has the
  // output's routing element reaches the destination input of a block of the destination element
  // in the same channel or reference-clock input. The receive pair blocks have no sites: their
  // netlist-clustering connections have no device path to check, but no placement rule names them.
  void check_cluster_rules() {
    std::vector<HINF_CLUSTER_CONNECTION> all;
    for (const auto* list : {&m_data.get_netlist_clustering_infos(), &m_data.get_cluster_infos()}) {
      for (const HINF_CLUSTER_INFO& info : *list) all.insert(all.end(), info.connections.begin(), info.connections.end());
    }
    const auto siteless = [](DEV_ELEMENT_ENUM e) { return e == E_RX_PAIR_SOURCE || e == E_RX_PAIR_SINK; };
    for (const HINF_CLUSTER_INFO& info : m_data.get_cluster_infos()) {
      for (const HINF_CLUSTER_CONNECTION& k : info.connections) {
        if (siteless(k.src_element) || siteless(k.dst_element)) fail("W2: a placement cluster rule names a receive pair block");
      }
    }
    for (const HINF_CLUSTER_CONNECTION& k : all) {
      if (siteless(k.src_element) || siteless(k.dst_element)) continue;
      const std::string what = std::to_string(k.src_element) + "." + std::to_string(k.src_oport) + " -> " +
                               std::to_string(k.dst_element) + "." + std::to_string(k.dst_iport);
      int sources = 0;
      for (int src : blocks(k.src_element)) {
        if (port_re(src, DYGR_PORT_OUTPUT, k.src_oport) == -1) continue;
        // The channel or reference-clock input of the source (a pin's is its pin group's parent).
        int group = m_place.get_hierarchy_info()->get_parent(src);
        if (element_of(group) == DEV_ELEMENT_IO_PIN_GROUP) group = m_place.get_hierarchy_info()->get_parent(group);
        const std::vector<int> dsts = descendants(group, k.dst_element);
        if (dsts.empty()) continue;
        ++sources;
        const std::set<PORT> reached = reach(src, k.src_oport);
        if (std::none_of(dsts.begin(), dsts.end(), [&](int d) { return reached.count({d, k.dst_iport}) > 0; })) {
          fail("W2: " + what + " has no path from " + name(src));
        }
      }
      if (sources == 0) fail("W2: " + what + " has no source block");
    }
  }

  // Each channel's FXMM interface reaches the reconfiguration input of its RX buffer, CDR PLL and
  // TX buffer; each strip's reaches its LC PLL and master CGB.
  void check_fxmm() {
    for (int ch : blocks(E_CHANNEL)) {
      const int fxmm = child(ch, DEV_ELEMENT_HSSI_FXMM_INTERFACE);
      for (int e : {DEV_ELEMENT_HSSI_PMA_RX_BUF, E_CDR_PLL, DEV_ELEMENT_HSSI_PMA_TX_BUF}) {
        if (!reaches(fxmm, OPORT_FXMM, child(ch, e), IPORT_RECONFIG)) fail("W3: FXMM of " + name(ch) + " misses " + std::to_string(e));
      }
    }
    for (int strip : blocks(DEV_ELEMENT_HSSI_STRIP)) {
      const int fxmm = child(strip, DEV_ELEMENT_HSSI_FXMM_INTERFACE);
      for (int e : {E_LC_PLL, E_MASTER_CGB}) {
        for (int block : children(strip, e)) {
          if (!reaches(fxmm, OPORT_FXMM, block, IPORT_RECONFIG)) fail("W3: FXMM of " + name(strip) + " misses " + name(block));
        }
      }
    }
  }

  // Every PMA auxiliary block of a strip feeds every divider of the strip.
  void check_aux() {
    for (int strip : blocks(DEV_ELEMENT_HSSI_STRIP)) {
      for (int r : children(strip, E_REFCLK_INPUT)) {
        const int divider = child(r, DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
        for (int aux : children(strip, DEV_ELEMENT_HSSI_PMA_AUX)) {
          if (!reaches(aux, DB_OPORT_PMA_AUX_OUT, divider, DB_IPORT_REFCLK_AUX_IN)) fail("W4: " + name(divider) + " misses " + name(aux));
        }
      }
    }
  }

  // The inserted atoms' clock outputs reach what the insertion tables promise: an RX buffer's
  // loop-back output its own CDR PLL's loop-back input and every CDR PLL's reference-clock input of
  // the strip; a divider's clock output those and the LC PLL's.
  void check_refclk_paths() {
    for (int strip : blocks(DEV_ELEMENT_HSSI_STRIP)) {
      const std::vector<int> channels = children(strip, E_CHANNEL);
      for (int ch : channels) {
        const int rx_buf = child(ch, DEV_ELEMENT_HSSI_PMA_RX_BUF);
        if (!reaches(rx_buf, OPORT_RDLPBKP, child(ch, E_CDR_PLL), IPORT_CDR_RDLPBKP)) fail("W5: loop-back of " + name(rx_buf));
        for (int other : channels) {
          if (!reaches(rx_buf, OPORT_RDLPBKP, child(other, E_CDR_PLL), IPORT_CDR_REFCLK)) fail("W5: reference clock of " + name(rx_buf));
        }
      }
      for (int r : children(strip, E_REFCLK_INPUT)) {
        const int divider = child(r, DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
        if (!reaches(divider, DB_OPORT_REFCLKOUT, child(strip, E_LC_PLL), IPORT_LC_REFCLK)) fail("W5: " + name(divider) + " misses the LC PLL");
        for (int ch : channels) {
          if (!reaches(divider, DB_OPORT_REFCLKOUT, child(ch, E_CDR_PLL), IPORT_CDR_REFCLK)) fail("W5: " + name(divider) + " misses " + name(ch));
        }
      }
    }
  }

  // The channels' clock outputs reach their strip's core clock buffer, whose output reaches the
  // core-clock inputs of the strip's PLD interfaces.
  void check_core_clocks() {
    const std::vector<int> buffers = blocks(DEV_ELEMENT_CORE_CLOCK_BUFFER);
    const std::vector<int> strips = blocks(DEV_ELEMENT_HSSI_STRIP);
    if (buffers.size() != strips.size()) fail("W6: one core clock buffer per strip");
    for (std::size_t s = 0; s < std::min(buffers.size(), strips.size()); ++s) {
      for (int ch : children(strips[s], E_CHANNEL)) {
        const std::pair<int, int> clocks[] = {{DEV_ELEMENT_HSSI_PMA_RX_DESER, 7765}, {DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, 7795},
                                              {DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, 7837}, {DEV_ELEMENT_HSSI_PMA_TX_SER, 7787},
                                              {DEV_ELEMENT_HSSI_PMA_TX_CGB, 10551}};
        for (const auto& [element, port] : clocks) {
          if (!reaches(child(ch, element), port, buffers[s], DB_IPORT_CLKBUF_IN)) fail("W6: " + name(child(ch, element)) + " misses the core");
        }
        if (!reaches(buffers[s], DB_OPORT_CLKBUF_OUT, child(ch, DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE), 6867)) fail("W6: core clock misses " + name(ch));
      }
    }
  }

  // The netlist operations insert atoms of these elements; the transceiver view must enable them
  // although the user's netlist has none.
  void check_auto_enabled() {
    const std::vector<DEV_ELEMENT_ENUM>& extra = m_data.get_extra_enabled_elements();
    for (DEV_ELEMENT_ENUM e : {DEV_ELEMENT_HSSI_PMA_AUX, DEV_ELEMENT_HSSI_PMA_UC, DEV_ELEMENT_HSSI_PMA_RX_BUF, DEV_ELEMENT_HSSI_REFCLK_DIVIDER,
                              E_CDR_PLL}) {
      if (std::find(extra.begin(), extra.end(), e) == extra.end()) fail("W7: inserted element " + std::to_string(e) + " is not enabled");
    }
  }

  // Pads: every pad block has one pad record with its name; RX pins may carry a reference clock,
  // reference-clock pins are dedicated ones, TX pins neither.
  void check_pads() {
    std::set<std::string> names;
    for (int gid : blocks(DEV_ELEMENT_IO_PAD)) {
      const DEV_PAD* pad = m_pads.get_pad_by_global_id(gid);
      if (pad == nullptr) {
        fail("W8: " + name(gid) + " has no pad");
        continue;
      }
      if (!names.insert(pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME)).second) fail("W8: pad name " + name(gid) + " twice");
      const std::string n = name(gid);
      const bool capable = pad->is_valid_bool_enum(DEV_PAD_BOOL_REFCLK_CAPABLE) && pad->get_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE);
      const bool dedicated = pad->is_valid_bool_enum(DEV_PAD_BOOL_DEDICATED_REFCLK) && pad->get_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK);
      const bool rx = n.find("_RX") != std::string::npos;
      const bool refclk = n.find("_REFCLK") != std::string::npos;
      if (capable != (rx || refclk) || dedicated != refclk) fail("W8: pad data of " + n);
    }
  }

  // A channel's pins meet its PMA buffers on the ports that the FXMM interface's receive and
  // transmit paths walk: the receive pin's input buffer drives the RX buffer's 2897, the TX
  // buffer drives the output buffer from 9546 and has no output 4778.
  void check_pin_ports() {
    for (int ch : blocks(E_CHANNEL)) {
      const int rx_buf = child(ch, DEV_ELEMENT_HSSI_PMA_RX_BUF), tx_buf = child(ch, DEV_ELEMENT_HSSI_PMA_TX_BUF);
      if (!reaches(descendant(ch, DEV_ELEMENT_IO_INPUT_BUFFER), OPORT_BUF_OUT, rx_buf, IPORT_RX_PIN)) fail("W9: receive pin of " + name(ch));
      if (!reaches(tx_buf, OPORT_TX_PIN, descendant(ch, DEV_ELEMENT_IO_OUTPUT_BUFFER), IPORT_OBUF_IN) ||
          port_re(tx_buf, DYGR_PORT_OUTPUT, OPORT_DATA_OUT) != -1) {
        fail("W9: transmit pin of " + name(ch));
      }
    }
  }

  const RW_CONFIG& m_cfg;
  const DEV_DIE_INFO& m_die;
  const DYGR_PLACE_INFO& m_place;
  const DYGR_ROUTE_INFO& m_route;
  const DEV_PAD_INFO& m_pads;
  const HINF_DEVICE_DATA& m_data;
  std::vector<std::string> m_violations;
};

std::vector<std::string> violations(const RW_CONFIG& config) {
  std::unique_ptr<DEV_DEVICE> device = generate(config);
  HINF_DEVICE_DATA data(DEV_FAMILY_RW, DEV_FAMILY_RW);
  rw_fill_device_data(&data);
  rw_apply_device_data_faults(config, &data);
  return RULES(config, *device, data).check();
}

RW_CONFIG config(int strips, int channels = 6, int aux = 2, int uc = 2, int refclks = 2) {
  RW_CONFIG c;
  c.strips = strips;
  c.channels_per_strip = channels;
  c.aux_per_strip = aux;
  c.uc_per_strip = uc;
  c.refclks_per_strip = refclks;
  return c;
}

std::string describe(const RW_CONFIG& c) {
  return "S=" + std::to_string(c.strips) + " C=" + std::to_string(c.channels_per_strip) + " aux=" + std::to_string(c.aux_per_strip) +
         " uc=" + std::to_string(c.uc_per_strip) + " refclks=" + std::to_string(c.refclks_per_strip);
}

}  // namespace

class RwDeviceTest : public HostTest {};

// Every rule holds on every shape of the generator, and the device has the counts its layout gives:
// per channel 20 blocks, 68 port elements, 3 core-interface elements and 20 wires; per strip 8
// blocks, one per auxiliary block and microcontroller and five per reference-clock input, 26 port
// elements, one per auxiliary block and six per reference-clock input, 14 lines, one FXMM wire,
// two master-CGB feedback wires, four fractional-PLL output wires, and per reference-clock input two wires, a core-interface sink
// and one wire from each auxiliary block; 4 bonding wires per pair of neighbouring channels of a column (two columns of
// strips from two strips on).
TEST_F(RwDeviceTest, RulesHoldOverGeneratedShapes) {
  for (const RW_CONFIG& c : {config(1), config(2), config(3, 4), config(2, 1), config(2, 6, 0, 0), config(1, 6, 8, 8, 1), config(4, 2, 1, 3, 3)}) {
    std::unique_ptr<DEV_DEVICE> device = generate(c);
    HINF_DEVICE_DATA data(DEV_FAMILY_RW, DEV_FAMILY_RW);
    rw_fill_device_data(&data);
    EXPECT_EQ(RULES(c, *device, data).check(), std::vector<std::string>()) << describe(c);

    const int S = c.strips, C = c.channels(), A = c.aux_per_strip, U = c.uc_per_strip, R = c.refclks_per_strip;
    const DYGR_DIE_INFO* dygr = device->get_die_info()->get_dygr_die_info();
    // Per channel 22 blocks (two pin groups among them) and three general-purpose pins of 4 blocks;
    // per strip two hard-IP and three test sites, its CMU fractional PLL, its named power tile and
    // two core clock muxes; one disabled hard IP in no strip.
    EXPECT_EQ(dygr->get_place_info()->block_count(), static_cast<std::size_t>(34 * C + S * (15 + A + U + 6 * R) + 1)) << describe(c);
    EXPECT_EQ(device->get_die_info()->get_num_instances(DEV_ELEMENT_HSSI_PCIE_HIP_RW), 2 * S + 1) << describe(c);
    EXPECT_EQ(device->get_die_info()->get_num_instances(DEV_ELEMENT_TEST_ATOM), 3 * S) << describe(c);
    EXPECT_EQ(device->get_die_info()->get_num_instances(DEV_ELEMENT_HSSI_PMA_AUX), S * A) << describe(c);
    EXPECT_EQ(device->get_die_info()->get_num_instances(DEV_ELEMENT_HSSI_PMA_UC), S * U) << describe(c);
    EXPECT_EQ(device->get_pad_info()->get_num_pads(), 7 * C + 2 * S * R) << describe(c);
    const int port_res = 68 * C + S * (29 + A + 6 * R);
    const int columns = S >= 2 ? 2 : 1;
    // Per channel 24 wires and lines of its own (the CDR PLL's loop into its feedback input one).
    EXPECT_EQ(dygr->route_info_data()->get_num_records(), port_res + 24 * C + 4 * (C - columns) + S * (21 + 3 * R + R * A)) << describe(c);
  }
}

// Each fault variant breaks the rule it is made for.
TEST_F(RwDeviceTest, FaultVariantsBreakTheirRule) {
  struct CASE {
    RW_FAULT fault;
    const char* violation;  // the start of an expected violation
  };
  const CASE cases[] = {
      {RW_FAULT::FXMM_MISSES_RX_BUF, "W3: FXMM of S0_CH0_CHANNEL misses 1889"},
      {RW_FAULT::DIVIDER_WITHOUT_AUX, "W4: S0_REFCLK0_HSSI_REFCLK_DIVIDER misses S0_HSSI_PMA_AUX0"},
      {RW_FAULT::RX_BUF_WITHOUT_LOOPBACK, "W5: loop-back of S0_CH0_HSSI_PMA_RX_BUF"},
      {RW_FAULT::UC_NOT_AUTO_ENABLED, "W7: inserted element 1953"},
      {RW_FAULT::CLUSTER_RULE_WITHOUT_PATH, "W2: 1889.7764 -> 1890.3079 has no path from S0_CH0_HSSI_PMA_RX_BUF"},
  };
  for (const CASE& k : cases) {
    RW_CONFIG c = config(2);
    c.faults = {k.fault};
    const std::vector<std::string> found = violations(c);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& v) { return v.rfind(k.violation, 0) == 0; }))
        << "expected '" << k.violation << "', found:\n" << ::testing::PrintToString(found);
  }
}

// RW-S<N> part names: the part is generated on request with its own device and part numbers, and its pads
// name locations for assignments; anything else is not an RW part.
TEST_F(RwDeviceTest, PartNames) {
  RW_CONFIG c;
  EXPECT_TRUE(rw_parse_part_name("RW-S12", &c));
  EXPECT_EQ(c.strips, 12);
  for (const char* bad : {"RW-S0", "RW-S01", "RW-S1025", "RW-S", "RW-Sx", "TV-S2", "rw-s2"}) EXPECT_FALSE(rw_parse_part_name(bad, &c)) << bad;
  EXPECT_NE(rw_check_config(config(1, 0)), "");
  EXPECT_NE(rw_check_config(config(1, 6, 21)), "");

  const PART_RECORD* part = find_part("RW-S3");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->family, DEV_FAMILY_RW);
  EXPECT_EQ(part->device, 70003);
  EXPECT_EQ(part->part, 700003);
  EXPECT_EQ(find_part("RW-S3"), part);
  make_current_device(*part);
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  EXPECT_EQ(device->get_die_info()->get_dygr_die_info()->get_place_info()->get_num_element(DEV_ELEMENT_HSSI_STRIP), 3);
  DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
  int gid = -1;
  ASSERT_TRUE(dloc_get_translator(part->part)->parse("PIN_S2_CH5_RXP", &element, &gid));
  EXPECT_EQ(element, DEV_ELEMENT_IO_PAD);
  EXPECT_EQ(device->get_die_info()->get_name(gid), "S2_CH5_RXP");
}

// The table queries the netlist operations make: rotated input ports widen a set by the other
// members of each port's rotation group and keep ports without a group; auto-promoted clock
// records are found by element, port and index only.
TEST_F(RwDeviceTest, TableQueries) {
  HINF_DEVICE_DATA data(DEV_FAMILY_RW, DEV_FAMILY_RW);
  rw_fill_device_data(&data);
  std::set<HINF_ELEMENT_IPORT_INFO> result{{DEV_ELEMENT_HSSI_PMA_AUX, static_cast<DB_INPUT_PORT_TYPE>(1), 0}};
  data.add_rotated_iports(&result, {{E_CDR_PLL, IPORT_CDR_RDLPBKP, 0}, {DEV_ELEMENT_HSSI_PMA_TX_BUF, IPORT_DATA_IN, 0}});
  EXPECT_EQ(result, (std::set<HINF_ELEMENT_IPORT_INFO>{{DEV_ELEMENT_HSSI_PMA_AUX, static_cast<DB_INPUT_PORT_TYPE>(1), 0},
                                                       {DEV_ELEMENT_HSSI_PMA_TX_BUF, IPORT_DATA_IN, 0},
                                                       {E_CDR_PLL, IPORT_CDR_REFCLK, 0},
                                                       {E_CDR_PLL, IPORT_CDR_RDLPBKP, 0}}));

  const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO* deser =
      data.find_auto_promoted_clock_oport_info(DEV_ELEMENT_HSSI_PMA_RX_DESER, static_cast<DB_OUTPUT_PORT_TYPE>(7765), 0);
  ASSERT_NE(deser, nullptr);
  EXPECT_EQ(deser->priority, 1);
  EXPECT_EQ(deser->clock_types, (std::vector<int>{1, 2}));
  EXPECT_EQ(data.find_auto_promoted_clock_oport_info(DEV_ELEMENT_HSSI_PMA_RX_DESER, static_cast<DB_OUTPUT_PORT_TYPE>(7765), 1), nullptr);
  EXPECT_EQ(data.find_auto_promoted_clock_oport_info(DEV_ELEMENT_HSSI_PMA_RX_DESER, static_cast<DB_OUTPUT_PORT_TYPE>(4198), 0), nullptr);
  EXPECT_EQ(DBS_TRANSLATOR::get_output_port_type_by_symbol(data.get_rx_buf_oport().symbol), OPORT_RDLPBKP);
  EXPECT_EQ(DBS_TRANSLATOR::get_output_port_type_by_symbol(data.get_refclk_divider_clock_oport().symbol), DB_OPORT_REFCLKOUT);
}
