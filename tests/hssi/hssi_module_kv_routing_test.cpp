// The KOLVANEV device step's clustered locations and routing networks on generated KV parts:
// cluster membership, duplex pairs, control-plane bonding chains and their span utilities, the
// clock outputs to the core, collapsed-port capacities and the PLL channels' PLD clock inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/devices/kv_generator.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "tests/hssi/hssi_kv_module_fixture.h"

namespace {

class HssiKvRoutingTest : public HssiModuleKvTest {
 protected:
  const DEV_DIE_INFO* die() const { return DMGR_UTILITY::get_current_device()->get_die_info(); }
  int element_of(const FPP_LOCATION* location) const { return die()->get_element_desc(location->payload())->get_element_enum(); }
  // The channel row of a channel-level location: the row of its RX or TX PLD-PCS interface or,
  // for a PLL channel, of its TX CGB.
  int row_of(const FPP_LOCATION* cluster) const {
    for (int e : {1896, 1898, 1892}) {
      if (const FPP_LOCATION* l = cluster->child(esym(e))) return place()->get_block(l->payload())->y;
    }
    return -1;
  }
  std::vector<FPP_LOCATION*> locations(const char* type) const { return module->get_fpp_device()->get_locations(sym(type)); }
  // The cluster of the type whose interface (or CGB) block sits in the row.
  FPP_LOCATION* cluster_in_row(const char* type, int row) const {
    for (FPP_LOCATION* l : locations(type)) {
      if (row_of(l) == row) return l;
    }
    return nullptr;
  }
  // The node of a block's input port as the device step makes it: on the location's ancestor
  // that the module maps the port to; null when there is none.
  FPP_RR_NODE* input_node(int blk, int port) const {
    return mapped_node(blk, [&](FPP_SYMBOL type) { return module->iport_enum_to_symbol(type, static_cast<DB_INPUT_PORT_TYPE>(port), 0); });
  }
  template <class MAP>
  FPP_RR_NODE* mapped_node(int blk, MAP&& map) const {
    FPP_LOCATION* location = module->get_fpp_device()->get_location_by_payload(blk);
    if (location == nullptr) return nullptr;
    const FPP_SYMBOL_PAIR pair = map(location->type());
    FPP_LOCATION* ancestor = module->get_ancestor(location, pair.first);
    return ancestor != nullptr ? ancestor->rr_node(pair.second) : nullptr;
  }
  // The routing elements of an element type, in gid order.
  std::vector<int> res_of(int re_type) const {
    const DYGR_ROUTE_INFO* route = die()->get_dygr_die_info()->route_info_data();
    std::vector<int> gids;
    for (int i = 0; i < route->get_num_instances(element(re_type)); ++i) gids.push_back(route->get_instance_global_id(element(re_type), i));
    return gids;
  }
  std::vector<int> blocks_of(int e) const {
    std::vector<int> gids;
    for (int i = 0; i < place()->get_num_element(element(e)); ++i) gids.push_back(place()->get_global_id(element(e), i));
    return gids;
  }
  int strip_of(int blk) const { return place()->get_hierarchy_info()->find_parent(blk, DEV_ELEMENT_HSSI_STRIP); }
  // The node of a block's output port on the location's ancestor the module maps it to.
  FPP_RR_NODE* output_node(int blk, int port) const {
    return mapped_node(blk, [&](FPP_SYMBOL type) { return module->oport_enum_to_symbol(type, static_cast<DB_OUTPUT_PORT_TYPE>(port), 0); });
  }
  // Whether `to` is reached from `from` along fan-outs within `depth` edges.
  static bool reaches(const FPP_RR_NODE* from, const FPP_RR_NODE* to, int depth) {
    std::vector<const FPP_RR_NODE*> level{from};
    std::set<const FPP_RR_NODE*> seen{from};
    for (int d = 0; d < depth && !level.empty(); ++d) {
      std::vector<const FPP_RR_NODE*> next;
      for (const FPP_RR_NODE* n : level) {
        for (const FPP_RR_NODE* f : n->fanout()) {
          if (f == to) return true;
          if (seen.insert(f).second) next.push_back(f);
        }
      }
      level.swap(next);
    }
    return false;
  }
  static bool fans_out_to(const FPP_RR_NODE* from, const FPP_RR_NODE* to) {
    return from != nullptr && std::find(from->fanout().begin(), from->fanout().end(), to) != from->fanout().end();
  }
};

// Every channel-level cluster of KV-S2 holds exactly the blocks of its kind from one channel.
TEST_F(HssiKvRoutingTest, ClusterMembershipCases) {
  device_step("KV-S2");
  struct ROW {
    const char* type;
    std::multiset<int> elements;  // the leaf blocks it holds, by element
  };
  const ROW rows[] = {
      {"CDR_PLL_MUX_CLUSTER", {1888, 1851}},
      {"HSSI_RX_CHANNEL_CLUSTER", {606, 1889, 1851, 1888, 1890, 1895, 1882, 1896, 1884, 1885, 1886}},
      {"HSSI_TX_CHANNEL_CLUSTER", {1898, 1883, 1897, 1893, 1891, 607, 1892}},
      {"CDR_PLL_CHANNEL_CLUSTER", {1851, 1888, 1892, 1893}},
  };
  for (const ROW& r : rows) {
    const std::vector<FPP_LOCATION*> clusters = locations(r.type);
    ASSERT_EQ(clusters.size(), 12u) << r.type;
    std::set<int> rows_seen;
    for (FPP_LOCATION* cluster : clusters) {
      std::multiset<int> held;
      std::set<int> block_rows;
      for (FPP_LOCATION* d : cluster->descendants(FPP_NULL)) {
        if (d == cluster || d->payload() == FPP_NO_GID || !d->children().empty()) continue;
        const int e = element_of(d);
        if (e == 609) continue;  // the I/O module's pads under the buffers
        held.insert(e);
        block_rows.insert(place()->get_block(d->payload())->y);
      }
      EXPECT_EQ(held, r.elements) << cluster->name();
      EXPECT_EQ(block_rows.size(), 1u) << cluster->name();
      rows_seen.insert(*block_rows.begin());
    }
    EXPECT_EQ(rows_seen.size(), 12u) << r.type;  // one cluster per channel
  }
}

TEST_F(HssiKvRoutingTest, DuplexPairingCases) {
  device_step("KV-S2");
  for (int row = 0; row < 12; ++row) {
    FPP_LOCATION* rx = cluster_in_row("HSSI_RX_CHANNEL_CLUSTER", row);
    FPP_LOCATION* tx = cluster_in_row("HSSI_TX_CHANNEL_CLUSTER", row);
    ASSERT_TRUE(rx != nullptr && tx != nullptr) << row;
    EXPECT_EQ(module->get_paired_channel_location(rx), tx) << row;
    EXPECT_EQ(module->get_paired_channel_location(tx), rx) << row;
  }
  // A TX location without its RX partner pairs with none; one with two partners is an error, in
  // either direction.
  FPP_LOCATION* tx0 = cluster_in_row("HSSI_TX_CHANNEL_CLUSTER", 0);
  FPP_LOCATION* rx0 = cluster_in_row("HSSI_RX_CHANNEL_CLUSTER", 0);
  FPP_RR_NODE* tx_out = tx0->rr_node(sym("OPORT_TX_DUPLEX_OUT"));
  tx_out->remove_fanout(rx0->rr_node(sym("IPORT_RX_DUPLEX_IN")));
  EXPECT_EQ(module->get_paired_channel_location(tx0), nullptr);
  tx_out->add_fanout(cluster_in_row("HSSI_RX_CHANNEL_CLUSTER", 1)->rr_node(sym("IPORT_RX_DUPLEX_IN")));
  tx_out->add_fanout(cluster_in_row("HSSI_RX_CHANNEL_CLUSTER", 2)->rr_node(sym("IPORT_RX_DUPLEX_IN")));
  EXPECT_EQ(expect_internal_error([&] { module->get_paired_channel_location(tx0); }).text(), "Unable to find unique RX from the TX of a duplex channel location");
  rx0->rr_node(sym("OPORT_RX_DUPLEX_OUT"))->add_fanout(cluster_in_row("HSSI_TX_CHANNEL_CLUSTER", 3)->rr_node(sym("IPORT_TX_DUPLEX_IN")));
  EXPECT_EQ(expect_internal_error([&] { module->get_paired_channel_location(rx0); }).text(), "Unable to find unique TX from the RX of a duplex channel location");
}

// Each PCS's channel cluster has the node triple O -> M -> I; the M nodes follow the device's
// chains over every channel (across strips), so a bonding output reaches the bonding input of
// every channel of its kind and of no other kind.
TEST_F(HssiKvRoutingTest, ControlPlaneBondingRoutingFollowsTheChains) {
  device_step("KV-S2");
  for (const char* type : {"HSSI_TX_CHANNEL_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER"}) {
    std::map<int, FPP_RR_NODE*> hub_of_row;
    for (int row = 0; row < 12; ++row) {
      FPP_LOCATION* cluster = cluster_in_row(type, row);
      FPP_RR_NODE* o = cluster->rr_node(sym("OPORT_CP_BONDING"));
      FPP_RR_NODE* i = cluster->rr_node(sym("IPORT_CP_BONDING"));
      ASSERT_TRUE(o != nullptr && i != nullptr) << cluster->name();
      ASSERT_EQ(o->fanout().size(), 1u) << cluster->name();
      hub_of_row[row] = o->fanout().front();
      EXPECT_EQ(hub_of_row[row]->location(), nullptr);
      EXPECT_TRUE(fans_out_to(hub_of_row[row], i)) << cluster->name();
    }
    for (int row = 0; row < 12; ++row) {
      std::set<FPP_RR_NODE*> expected{cluster_in_row(type, row)->rr_node(sym("IPORT_CP_BONDING"))};
      if (row > 0) expected.insert(hub_of_row[row - 1]);
      if (row < 11) expected.insert(hub_of_row[row + 1]);
      const std::set<FPP_RR_NODE*> fanouts(hub_of_row[row]->fanout().begin(), hub_of_row[row]->fanout().end());
      EXPECT_EQ(fanouts, expected) << type << " row " << row;
    }
    std::set<FPP_LOCATION*> reached;
    for (FPP_RR_NODE* d : fpp_get_destinations(cluster_in_row(type, 0)->rr_node(sym("OPORT_CP_BONDING")), 100, 100000)) {
      EXPECT_EQ(d->port(), sym("IPORT_CP_BONDING"));
      EXPECT_EQ(d->location()->type(), sym(type));
      reached.insert(d->location());
    }
    EXPECT_EQ(reached.size(), 12u) << type;
  }
}

// One span utility per chain, its channels from the lowest to the highest, every channel cluster
// mapped to it; a forked chain in the device data stops the device step.
TEST_F(HssiKvRoutingTest, BondingSpanUtilitiesPerChain) {
  device_step("KV-S2");
  ASSERT_EQ(module->cp_bonding_utils().size(), 2u);
  for (const char* type : {"HSSI_TX_CHANNEL_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER"}) {
    HSSI_CP_BONDING_UTIL* util = module->cp_bonding_util_of_location(cluster_in_row(type, 0)->id());
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(util->num_channels(), 12);
    for (int row = 0; row < 12; ++row) {
      const int id = cluster_in_row(type, row)->id();
      EXPECT_EQ(module->cp_bonding_util_of_location(id), util) << row;
      EXPECT_EQ(util->channel_index(id), row) << row;
    }
  }
  EXPECT_NE(module->cp_bonding_util_of_location(cluster_in_row("HSSI_TX_CHANNEL_CLUSTER", 0)->id()),
            module->cp_bonding_util_of_location(cluster_in_row("HSSI_RX_CHANNEL_CLUSTER", 0)->id()));
}

TEST_F(HssiKvRoutingTest, ForkedBondingChainIsAnError) {
  KV_CONFIG config;
  config.strips = 1;
  config.faults = {KV_FAULT::PCS_CHAIN_FORKS};
  DMGR_UTILITY::set_current_device(kv_generate_device(config, "KV-FORK", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(602), DEV_FAMILY_KOLVANEV),
                                                      std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6021))));
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  make_module();
  EXPECT_EQ(expect_internal_error([&] { module->create_device(); }).text(), "dst_blk_gids.size() == 0 || dst_blk_gids.size() == 1");
}

// Which clock outputs reach the core clock-out node: the PCS clock outputs of every channel; the
// PMA clock outputs (serializer 7787, deserializer 7765) only above a strip's bottom triplet and
// neither on an engineering sample nor on user family 17.
TEST_F(HssiKvRoutingTest, ClockOutToCoreExclusionCases) {
  // The IQTXRX restriction, last in the device step, lets go of the clock-out node it shares.
  cfg_set_value("ftv_module_hssi_kv_iqtxrx_pclk_restrictions", "off");
  struct CASE {
    const char* part;
    bool pma_above_bottom_triplet;
  };
  for (const CASE& c : {CASE{"KV-S2", true}, CASE{"KV-S2-ES", false}, CASE{"KV-S2-F17", false}}) {
    SCOPED_TRACE(c.part);
    device_step(c.part);
    FPP_RR_NODE* core = module->hssi_clkout_core_routing_node();
    ASSERT_NE(core, nullptr);
    int pcs_links = 0, pma_links = 0;
    for (int row = 0; row < 12; ++row) {
      FPP_LOCATION* rx = cluster_in_row("HSSI_RX_CHANNEL_CLUSTER", row);
      FPP_LOCATION* tx = cluster_in_row("HSSI_TX_CHANNEL_CLUSTER", row);
      EXPECT_TRUE(fans_out_to(rx->rr_node(sym("OPORT_RX_PCS_CLOCK_OUT")), core)) << row;
      EXPECT_TRUE(fans_out_to(tx->rr_node(sym("OPORT_TX_PCS_CLOCK_OUT")), core)) << row;
      pcs_links += 2;
      const bool expected = c.pma_above_bottom_triplet && row % 6 >= 3;
      const FPP_LOCATION* ser = tx->child(esym(1893));
      const FPP_LOCATION* deser = rx->child(esym(1890));
      const bool ser_linked = fans_out_to(ser->rr_node(PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(element(1893), static_cast<DB_OUTPUT_PORT_TYPE>(7787), 0).second), core);
      const bool deser_linked = fans_out_to(deser->rr_node(PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(element(1890), static_cast<DB_OUTPUT_PORT_TYPE>(7765), 0).second), core);
      EXPECT_EQ(ser_linked, expected) << row;
      EXPECT_EQ(deser_linked, expected) << row;
      pma_links += ser_linked + deser_linked;
    }
    EXPECT_EQ(pma_links, c.pma_above_bottom_triplet ? 12 : 0);
    EXPECT_EQ(pcs_links, 24);
    module.reset();
    hssi_destroy_util();
  }
}

// The PMA clock outputs to the clock buffers leave out the core clock-out routing; so do both
// clock-buffer options off.
TEST_F(HssiKvRoutingTest, ClockBufferOptionsLeaveTheCoreNodeOut) {
  for (const auto& [option, value] : {std::pair{"ftv_module_hssi_enable_pma_clock_to_clkbuf", "on"}, std::pair{"ftv_module_hssi_enable_hssi_to_clkbuf", "off"}}) {
    cfg_set_value(option, value);
    device_step("KV-S1");
    EXPECT_EQ(module->hssi_clkout_core_routing_node(), nullptr) << option;
    cfg_set_value(option, value == std::string("on") ? "off" : "on");
  }
}

TEST_F(HssiKvRoutingTest, CollapsedPortCapacities) {
  device_step("KV-S2");
  const FPP_SYMBOL x1 = PCC_TRANSLATOR::get()->iport_enum_to_symbol_pair(element(1892), static_cast<DB_INPUT_PORT_TYPE>(6801), 0).second;
  const FPP_SYMBOL bundle = PCC_TRANSLATOR::get()->iport_enum_to_symbol_pair(element(1892), static_cast<DB_INPUT_PORT_TYPE>(6814), 0).second;
  const FPP_SYMBOL refclk = PCC_TRANSLATOR::get()->iport_enum_to_symbol_pair(element(1888), static_cast<DB_INPUT_PORT_TYPE>(6728), 0).second;
  for (FPP_LOCATION* cgb : module->get_fpp_device()->get_locations(esym(1892))) {
    ASSERT_NE(cgb->rr_node(x1), nullptr) << cgb->name();
    ASSERT_NE(cgb->rr_node(bundle), nullptr) << cgb->name();
    EXPECT_EQ(cgb->rr_node(x1)->capacity(), 4);
    EXPECT_EQ(cgb->rr_node(bundle)->capacity(), 4);
  }
  for (FPP_LOCATION* mux : locations("CDR_PLL_MUX_CLUSTER")) {
    ASSERT_NE(mux->rr_node(refclk), nullptr) << mux->name();
    EXPECT_EQ(mux->rr_node(refclk)->capacity(), 19);
    // The strip's divider reaches the collapsed reference-clock port of every CDR mux.
    EXPECT_FALSE(mux->rr_node(refclk)->fanin().empty());
  }
}

// A PLL channel sees the drivers of its channel's PLD clock inputs; a PLL channel whose TX
// channel has no RX partner stops the step.
TEST_F(HssiKvRoutingTest, PllChannelCopiesThePldClockDrivers) {
  device_step("KV-S1");
  FPP_LOCATION* pll = locations("CDR_PLL_CHANNEL_CLUSTER").front();
  FPP_LOCATION* tx = pll->child(esym(1892))->ancestor(sym("HSSI_TX_CHANNEL_CLUSTER"));
  const FPP_SYMBOL port = PCC_TRANSLATOR::get()->iport_enum_to_symbol_pair(element(1898), static_cast<DB_INPUT_PORT_TYPE>(6888), 0).second;
  FPP_RR_NODE* driver_a = FPP_RR_NODE::create(module->get_fpp_device(), "driver a");
  FPP_RR_NODE* driver_b = FPP_RR_NODE::create(module->get_fpp_device(), "driver b");
  FPP_LOCATION* interface = tx->child(esym(1898));
  FPP_RR_NODE* channel_port = interface->rr_node(port) != nullptr ? interface->rr_node(port) : FPP_RR_NODE::create(interface, port);
  driver_a->add_fanout(channel_port);
  driver_b->add_fanout(channel_port);
  module->connect_pll_channel_to_channel(pll, tx);
  FPP_RR_NODE* copy = pll->rr_node(port);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(fans_out_to(driver_a, copy));
  EXPECT_TRUE(fans_out_to(driver_b, copy));
  EXPECT_EQ(copy->fanin().size(), channel_port->fanin().size());

  FPP_LOCATION* rx = module->get_paired_channel_location(tx);
  tx->rr_node(sym("OPORT_TX_DUPLEX_OUT"))->remove_fanout(rx->rr_node(sym("IPORT_RX_DUPLEX_IN")));
  EXPECT_EQ(expect_internal_error([&] { module->create_routing_for_pll_channels(sym("CDR_PLL_CHANNEL_CLUSTER")); }).text(),
            "Unable to find unique adjacent RX-channel loc");
}

// The core's clock network (one routing element per strip) reaches the clock inputs of its own
// strip's PLD-PCS interfaces, and with every clock buffer allowed into the transceivers also the
// PMA aux, TX buffer, FXMM and hard-IP clock inputs; the other strip's inputs never.
TEST_F(HssiKvRoutingTest, CoreClockNetworkReachesTheStripsClockInputs) {
  struct INPUT {
    int element;
    int port;
    bool always;
  };
  const INPUT inputs[] = {{1898, 6888, true}, {1896, 6867, true}, {1887, 6722, false}, {1891, 6770, false},
                          {1066, 3361, false}, {1066, 3352, false}, {1854, 5936, false}};
  for (const bool all : {true, false}) {
    SCOPED_TRACE(all ? "all clock buffers" : "PLD-PCS interfaces only");
    cfg_set_value("ftv_module_hssi_enable_all_clkbuf_to_hssi", all ? "on" : "off");
    device_step("KV-S2");
    const std::vector<int> networks = res_of(299);
    ASSERT_EQ(networks.size(), 2u);
    std::map<int, int> reached_per_element;
    for (const INPUT& in : inputs) {
      for (int blk : blocks_of(in.element)) {
        FPP_RR_NODE* port = input_node(blk, in.port);
        for (int s = 0; s < 2; ++s) {
          // The networks follow the strips, each beside its strip's core clock buffer.
          FPP_RR_NODE* node = module->get_fpp_device()->get_rr_node_by_payload(networks[s]);
          ASSERT_NE(node, nullptr);
          const bool own_strip = strip_of(blk) == place()->get_global_id(DEV_ELEMENT_HSSI_STRIP, s);
          const bool linked = port != nullptr && fans_out_to(node, port);
          EXPECT_EQ(linked, own_strip && (in.always || all)) << in.element << " " << in.port << " " << die()->get_name(blk);
          reached_per_element[in.element] += linked;
        }
      }
    }
    // Two strips of six channels, a PMA aux per strip, a hard IP in strip 0, an FXMM interface
    // per channel and per strip.
    EXPECT_EQ(reached_per_element[1898], 12);
    EXPECT_EQ(reached_per_element[1896], 12);
    EXPECT_EQ(reached_per_element[1887], all ? 2 : 0);
    EXPECT_EQ(reached_per_element[1891], all ? 12 : 0);
    EXPECT_EQ(reached_per_element[1066], all ? 2 * 14 : 0);
    EXPECT_EQ(reached_per_element[1854], all ? 1 : 0);
    module.reset();
    hssi_destroy_util();
  }
  cfg_set_value("ftv_module_hssi_enable_all_clkbuf_to_hssi", "on");
}

// Each triplet's IQTXRX clock feed (element 886, index: the triplet's row, a row the module
// starts from) reaches the clock inputs of its own triplet's blocks 1907 (7018), 884 and 1853
// (5928; 1853's through the walk from the channel clocks).
TEST_F(HssiKvRoutingTest, IqtxrxClockFeedsReachTheirTripletsClockInputs) {
  device_step("KV-S2");
  const std::vector<int> feeds = res_of(886);
  ASSERT_EQ(feeds.size(), 4u);
  const DYGR_ROUTE_INFO* route = die()->get_dygr_die_info()->route_info_data();
  int links = 0;
  for (int feed : feeds) {
    FPP_RR_NODE* node = module->get_fpp_device()->get_rr_node_by_payload(feed);
    ASSERT_NE(node, nullptr);
    const int row = route->get_route_record(feed).get_index();
    for (const auto& [e, port] : {std::pair{1907, 7018}, std::pair{884, 5928}, std::pair{1853, 5928}}) {
      for (int blk : blocks_of(e)) {
        FPP_RR_NODE* in = input_node(blk, port);
        ASSERT_NE(in, nullptr) << die()->get_name(blk);
        EXPECT_EQ(in->location()->payload(), blk);
        const bool linked = fans_out_to(node, in);
        EXPECT_EQ(linked, place()->get_block(blk)->y == row) << die()->get_name(blk);
        links += linked;
      }
    }
    EXPECT_EQ(node->fanout().size(), 3u);
  }
  EXPECT_EQ(links, 12);
}

// The transceiver clock outputs reach their own strip's periphery clock buffer (the node of its
// input 71) by the options: every clock output that the device routes there by default, only the
// PMA clocks with "ftv_module_hssi_enable_pma_clock_to_clkbuf", none with both options off. A
// clock buffer whose input holds no clock-network element is no periphery clock buffer: strip 0's
// on the variant without it gets nothing.
TEST_F(HssiKvRoutingTest, ClockOutputsReachTheirStripsClockBuffer) {
  struct SOURCE {
    int element;
    int port;
    bool pma;
  };
  // The PCS clock outputs of a group (7795 with 7829, 7837 with 7851) share their cluster's port:
  // the distinct port nodes are counted.
  const SOURCE sources[] = {{1895, 7795, false}, {1897, 7837, false}, {1893, 7787, true}, {1890, 7765, true}, {1896, 7829, false}, {1898, 7851, false}};
  struct CASE {
    const char* name;
    const char* hssi_to_clkbuf;
    const char* pma_to_clkbuf;
    bool tap_in_strip0;
    std::size_t pcs_per_strip;  // RX and TX channel clusters whose PCS clock port reaches the buffer
    std::size_t pma_per_strip;  // serializers and deserializers whose clock reaches it
  };
  for (const CASE& c : {CASE{"default", "on", "off", true, 12, 12}, CASE{"pma only", "on", "on", true, 0, 12}, CASE{"off", "off", "off", true, 0, 0},
                        CASE{"strip 0 without tap", "on", "off", false, 12, 12}}) {
    SCOPED_TRACE(c.name);
    cfg_set_value("ftv_module_hssi_enable_hssi_to_clkbuf", c.hssi_to_clkbuf);
    cfg_set_value("ftv_module_hssi_enable_pma_clock_to_clkbuf", c.pma_to_clkbuf);
    if (c.tap_in_strip0) {
      device_step("KV-S2");
    } else {
      KV_CONFIG config;
      config.strips = 2;
      config.faults = {KV_FAULT::CLOCK_BUFFER_WITHOUT_TAP};
      DMGR_UTILITY::set_current_device(kv_generate_device(config, "KV-NOTAP",
                                                          std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(602), DEV_FAMILY_KOLVANEV),
                                                          std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6021))));
      use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
      make_module();
      ASSERT_TRUE(module->create_device());
    }
    FPP_RR_NODE* buffers[2];
    for (int s = 0; s < 2; ++s) {
      FPP_LOCATION* buffer = module->get_fpp_device()->get_location_by_payload(place()->get_global_id(DEV_ELEMENT_CORE_CLOCK_BUFFER, s));
      ASSERT_NE(buffer, nullptr);
      buffers[s] = buffer->rr_node(PCC_TRANSLATOR::get()->iport_enum_to_symbol(DB_IPORT_CLKBUF_IN, 0));
      ASSERT_NE(buffers[s], nullptr);
    }
    std::map<int, std::pair<std::set<FPP_RR_NODE*>, std::set<FPP_RR_NODE*>>> linked;  // strip -> (PCS, PMA) port nodes reaching its buffer
    for (const SOURCE& src : sources) {
      for (int blk : blocks_of(src.element)) {
        FPP_RR_NODE* out = output_node(blk, src.port);
        ASSERT_NE(out, nullptr) << die()->get_name(blk);
        const int strip = place()->get_global_id(DEV_ELEMENT_HSSI_STRIP, 0) == strip_of(blk) ? 0 : 1;
        EXPECT_FALSE(reaches(out, buffers[1 - strip], 6)) << die()->get_name(blk);
        if (!reaches(out, buffers[strip], 6)) continue;
        (src.pma ? linked[strip].second : linked[strip].first).insert(out);
      }
    }
    for (int s = 0; s < 2; ++s) {
      const bool tapped = s == 1 || c.tap_in_strip0;
      EXPECT_EQ(linked[s].first.size(), tapped ? c.pcs_per_strip : 0u) << s;
      EXPECT_EQ(linked[s].second.size(), tapped ? c.pma_per_strip : 0u) << s;
    }
    module.reset();
    hssi_destroy_util();
  }
  cfg_set_value("ftv_module_hssi_enable_hssi_to_clkbuf", "on");
  cfg_set_value("ftv_module_hssi_enable_pma_clock_to_clkbuf", "off");
}

// A PLL output counter's clock routing hangs under its port node, unless the port node carries
// exactly two fan-outs and one of them is its physical sibling ("<port name>~phys"): then it
// hangs under the sibling. The sibling is made by hand here, as a framework node would be.
TEST_F(HssiKvRoutingTest, OutputCounterRoutingHangsUnderThePhysicalSibling) {
  struct CASE {
    const char* name;
    std::vector<bool> phys;  // the port node's fan-outs made beforehand: whether each is the sibling
    int parent;              // the fan-out the routing hangs under; -1: the port node
  };
  const CASE cases[] = {{"sibling and one other", {true, false}, 0}, {"other and sibling", {false, true}, 1},
                        {"sibling alone", {true}, -1},           {"two without a sibling", {false, false}, -1},
                        {"sibling among three", {true, false, false}, -1}, {"no fan-out", {}, -1}};
  const std::vector<MCF_DESTINATION_PORT> muxes = {{element(1888), static_cast<DB_INPUT_PORT_TYPE>(6727), 0},
                                                   {element(1888), static_cast<DB_INPUT_PORT_TYPE>(6726), 0}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    use_part("KV-S1");
    make_module();
    DYGR_DIE_INFO* dygr = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    if (!dygr->is_data_loaded(DYGR_DATA_ROUTE)) dygr->load_data(DYGR_DATA_ROUTE);
    module->create_leaf_locations();
    module->create_clustered_locations();
    module->create_pll_aux_locations();
    FPP_DEVICE* device = module->get_fpp_device();
    struct COUNTER {
      FPP_RR_NODE* port;
      std::vector<FPP_RR_NODE*> made;
    };
    std::vector<COUNTER> counters;
    for (int blk : blocks_of(1905)) {
      FPP_LOCATION* location = device->get_location_by_payload(blk);
      ASSERT_NE(location, nullptr) << die()->get_name(blk);
      const FPP_SYMBOL_PAIR pair = module->oport_enum_to_symbol(location->type(), static_cast<DB_OUTPUT_PORT_TYPE>(4427), 0);
      FPP_LOCATION* ancestor = module->get_ancestor(location, pair.first);
      ASSERT_NE(ancestor, nullptr);
      FPP_RR_NODE* port = ancestor->rr_node(pair.second) != nullptr ? ancestor->rr_node(pair.second) : FPP_RR_NODE::create(ancestor, pair.second);
      COUNTER counter{port, {}};
      for (bool phys : c.phys) {
        counter.made.push_back(FPP_RR_NODE::create(device, phys ? port->name() + "~phys" : port->name() + "~other"));
        port->add_fanout(counter.made.back());
      }
      counters.push_back(counter);
    }
    ASSERT_EQ(counters.size(), 2u);  // one counter per triplet
    module->create_pll_output_counter_routing(DEV_ELEMENT_PLL_OUTPUT_COUNTER, static_cast<DB_OUTPUT_PORT_TYPE>(4427), 0, muxes, 35);
    for (const COUNTER& counter : counters) {
      FPP_RR_NODE* parent = c.parent < 0 ? counter.port : counter.made[c.parent];
      // The parent gained the counter's routing element, which leads on to a CDR mux input; no
      // other node of the counter gained anything.
      const std::size_t before = c.parent < 0 ? c.phys.size() : 0;
      ASSERT_EQ(parent->fanout().size(), before + 1);
      FPP_RR_NODE* re = parent->fanout().back();
      EXPECT_EQ(re->location(), nullptr);
      EXPECT_FALSE(re->name().empty());
      const std::vector<int> mux_blocks = blocks_of(1888);
      const bool reaches_mux = std::any_of(mux_blocks.begin(), mux_blocks.end(), [&](int mux) {
        return reaches(re, input_node(mux, 6727), 35) || reaches(re, input_node(mux, 6726), 35);
      });
      EXPECT_TRUE(reaches_mux);
      if (c.parent >= 0) {
        EXPECT_EQ(counter.port->fanout().size(), c.phys.size());
      }
      for (std::size_t i = 0; i < counter.made.size(); ++i) {
        if (static_cast<int>(i) != c.parent) {
          EXPECT_TRUE(counter.made[i]->fanout().empty()) << i;
        }
      }
    }
    module.reset();
    hssi_destroy_util();
  }
}

}  // namespace
