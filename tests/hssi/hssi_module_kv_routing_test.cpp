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

}  // namespace
