// The TERMOLAV device step: the placer's device that HSSI_MODULE::create_device builds on
// generated devices (clusters, routing networks, hard-IP, xN and power locations), its options,
// and the internal errors of broken device data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/base/cfg.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_device_dump.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_module_device_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_util.h"
#include "tests/hssi/hssi_tv_module_fixture.h"

namespace {

FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }
FPP_SYMBOL oport_symbol(int port) { return PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(port), 0); }
FPP_SYMBOL iport_symbol(int port) { return PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(port), 0); }

// The PCS channel block of a channel cluster (the parent block of its 8G PCS).
int pcs_channel_of(const FPP_LOCATION* cluster, DEV_ELEMENT_ENUM pcs) {
  const FPP_LOCATION* block = cluster->child(element_symbol(pcs));
  const DYGR_PLACE_INFO* place = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
  return block == nullptr ? -1 : place->get_hierarchy_info()->get_parent(block->gid());
}

}  // namespace

// Runs single steps of the device creator, for device shapes that the whole step never builds.
class HSSI_MODULE_DEVICE_CREATOR_TEST_PEER {
 public:
  explicit HSSI_MODULE_DEVICE_CREATOR_TEST_PEER(HSSI_MODULE* module) : m_creator(module) {}
  void add_merge_group_resources(FPP_SYMBOL location_type) { m_creator.add_merge_group_resources(location_type, false); }
  void create_lc_pll_channel_clusters() { m_creator.create_lc_pll_channel_clusters(); }

 private:
  HSSI_MODULE_DEVICE_CREATOR m_creator;
};

class TvCreateDeviceTest : public TvModuleTest {};

TEST_F(TvCreateDeviceTest, TvS1Locations) {
  TEST_TV_MODULE* module = create_device(config(1));
  const std::map<std::string, std::size_t> counts = {
      {"HSSI_TX_CHANNEL_CLUSTER", 6}, {"HSSI_RX_CHANNEL_CLUSTER", 6}, {"CDR_PLL_MUX_CLUSTER", 6},   {"HSSI_REFCLK_CLUSTER", 7},
      {"CDR_PLL_CHANNEL_CLUSTER", 6}, {"LC_PLL_CHANNEL_CLUSTER", 2},  {"HSSI_SIX_PACK_CLUSTER", 1}, {"HSSI_SUPERBLOCK", 1},
      {"POWER_SUPPLY_18", 1},         {"POWER_SUPPLY_9", 1},          {"POWER_SUPPLY_21", 1},       {"HSSI_PCIE_HIP_X1_CLUSTER", 0},
  };
  for (const auto& [type, count] : counts) EXPECT_EQ(locations(type).size(), count) << type;

  // A CDR PLL channel cluster: the CDR PLL's mux cluster, the CGB its clock output reaches and that
  // CGB's serializer; an LC PLL channel cluster: the LC PLL, the first CGB of its triplet, the
  // serializer. Each PLL and mux cluster holds one merge resource.
  const FPP_LOCATION* cdr_cluster = location("CDR_PLL_CHANNEL_CLUSTER_2");
  EXPECT_EQ(child_names(cdr_cluster), (std::vector<std::string>{"CDR_PLL_MUX_CLUSTER_2", "S0_CH2_HSSI_PMA_TX_CGB", "S0_CH2_HSSI_PMA_TX_SER"}));
  EXPECT_EQ(block_under(cdr_cluster, DEV_ELEMENT_CDR_PLL), "S0_CH2_CDR_PLL");
  EXPECT_EQ(child_names(location("LC_PLL_CHANNEL_CLUSTER_1")),
            (std::vector<std::string>{"S0_T1_LC_PLL", "S0_CH3_HSSI_PMA_TX_CGB", "S0_CH3_HSSI_PMA_TX_SER"}));
  for (const char* type : {"CDR_PLL_MUX_CLUSTER", "CDR_PLL_CHANNEL_CLUSTER", "LC_PLL_CHANNEL_CLUSTER"}) {
    for (const FPP_LOCATION* l : locations(type)) EXPECT_EQ(resources_named(l, "MERGE_GROUP"), 1) << l->name();
  }
  // Only the enabled superblock has a location.
  EXPECT_EQ(locations("HSSI_SUPERBLOCK").front()->name(), "SUPERBLOCK_0");

  EXPECT_EQ(module->get_num_refclk_locations(), 1);
  ASSERT_EQ(module->get_rx_pin_refclk_pad_ids().size(), 6u);
  for (int gid : module->get_rx_pin_refclk_pad_ids()) EXPECT_EQ(device()->get_location_by_payload(gid)->name().substr(7), "RXP");

  // The routing graph is freed and the device view marked unbuilt: the next step rebuilds it.
  HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
  EXPECT_FALSE(info->is_built());
  EXPECT_FALSE(info->get_routing_graph().is_built());
}

// Dead triplets (an engineering-sample part): the device step makes no location for a block of a
// dead channel and no channel cluster on it; the live channels keep theirs.
TEST_F(TvCreateDeviceTest, DeadTripletsGetNoChannelClusters) {
  TV_CONFIG c = config(2);
  c.dead_triplets = 1;
  create_device(c);
  EXPECT_EQ(locations("HSSI_TX_CHANNEL_CLUSTER").size(), 9u);
  EXPECT_EQ(locations("HSSI_RX_CHANNEL_CLUSTER").size(), 9u);
  auto named = [&](const std::string& name) {
    const std::vector<FPP_LOCATION*>& all = device()->locations();
    return std::count_if(all.begin(), all.end(), [&](const FPP_LOCATION* l) { return l->name() == name; });
  };
  EXPECT_EQ(named("S1_CH5_HSSI_PMA_TX_CGB"), 0);
  EXPECT_EQ(named("S1_CH3_HSSI_PMA_RX_BUF"), 0);
  EXPECT_EQ(named("S1_CH3_HSSI_8G_TX_PCS"), 0);
  EXPECT_EQ(named("S1_CH2_HSSI_PMA_TX_CGB"), 1);
}

TEST_F(TvCreateDeviceTest, DuplexAndBondingRouting) {
  create_device(config(1));
  const FPP_SYMBOL tx_out = sym("OPORT_TX_DUPLEX_OUT"), rx_in = sym("IPORT_RX_DUPLEX_IN");
  const FPP_SYMBOL rx_out = sym("OPORT_RX_DUPLEX_OUT"), tx_in = sym("IPORT_TX_DUPLEX_IN");
  const FPP_SYMBOL bonding_in = sym("IPORT_CP_BONDING"), bonding_out = sym("OPORT_CP_BONDING");
  int hub_links = 0;
  for (const FPP_LOCATION* tx : locations("HSSI_TX_CHANNEL_CLUSTER")) {
    // The duplex pair joins the TX and RX clusters of one PCS channel, both ways.
    ASSERT_NE(tx->rr_node(tx_out), nullptr);
    ASSERT_EQ(tx->rr_node(tx_out)->fanout().size(), 1u);
    const FPP_RR_NODE* partner_in = tx->rr_node(tx_out)->fanout().front();
    const FPP_LOCATION* rx = partner_in->location();
    EXPECT_EQ(partner_in->port(), rx_in);
    EXPECT_EQ(pcs_channel_of(rx, DEV_ELEMENT_HSSI_8G_RX_PCS), pcs_channel_of(tx, DEV_ELEMENT_HSSI_8G_TX_PCS)) << tx->name();
    ASSERT_NE(rx->rr_node(rx_out), nullptr);
    EXPECT_EQ(rx->rr_node(rx_out)->fanout(), (std::vector<FPP_RR_NODE*>{tx->rr_node(tx_in)}));

    // One bonding hub per channel: OPORT_CP_BONDING feeds it, it feeds IPORT_CP_BONDING and the
    // hubs of the neighbouring channels.
    ASSERT_EQ(tx->rr_node(bonding_out)->fanout().size(), 1u);
    const FPP_RR_NODE* hub = tx->rr_node(bonding_out)->fanout().front();
    EXPECT_EQ(hub->location(), nullptr);
    EXPECT_EQ(hub->fanout().front(), tx->rr_node(bonding_in));
    hub_links += static_cast<int>(hub->fanout().size()) - 1;
  }
  // Six channels in a chain: the end channels have one neighbour each.
  EXPECT_EQ(hub_links, 10);
  const FPP_RR_NODE* bottom_hub = location("HSSI_TX_CHANNEL_CLUSTER_0")->rr_node(bonding_out)->fanout().front();
  ASSERT_EQ(bottom_hub->fanout().size(), 2u);
  // Its neighbour is the hub of channel 1, which enters channel 1's cluster.
  EXPECT_EQ(bottom_hub->fanout()[1]->fanout().front()->location()->name(), "HSSI_TX_CHANNEL_CLUSTER_1");

  // An RX hub also serves the channel's CDR PLL mux cluster.
  const FPP_LOCATION* rx0 = location("HSSI_RX_CHANNEL_CLUSTER_0");
  const FPP_LOCATION* mux0 = rx0->child(sym("CDR_PLL_MUX_CLUSTER"));
  const FPP_RR_NODE* rx_hub = rx0->rr_node(bonding_out)->fanout().front();
  EXPECT_EQ(rx_hub->fanout()[1], mux0->rr_node(sym("IPORT_CDR_PLL_CP_BONDING")));
  EXPECT_EQ(mux0->rr_node(sym("OPORT_CDR_PLL_CP_BONDING"))->fanout(), (std::vector<FPP_RR_NODE*>{const_cast<FPP_RR_NODE*>(rx_hub)}));
}

TEST_F(TvCreateDeviceTest, ControlPlaneBondingGroups) {
  TEST_TV_MODULE* module = create_device(config(1));
  // One group per PCS kind (8G TX, 8G RX, 10G TX); each chain runs from the far end of the upward
  // side (channel 5) to channel 0. The 10G TX group, made last, takes over the TX channels' map
  // entries from the 8G TX group.
  ASSERT_EQ(module->get_cp_bonding_utils().size(), 3u);
  EXPECT_EQ(module->m_location_to_cp_bonding_util.size(), 12u);
  const HSSI_CP_BONDING_UTIL* tx_group = module->get_cp_bonding_utils()[2];
  for (const HSSI_CP_BONDING_UTIL* group : {static_cast<const HSSI_CP_BONDING_UTIL*>(module->get_cp_bonding_utils()[0]), tx_group}) {
    EXPECT_EQ(group->num_channels(), 6);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(group->channel_index(location("HSSI_TX_CHANNEL_CLUSTER_" + std::to_string(c))->id()), 5 - c);
  }
  for (int c = 0; c < 6; ++c) EXPECT_EQ(module->get_cp_bonding_util_of_location(location("HSSI_TX_CHANNEL_CLUSTER_" + std::to_string(c))->id()), tx_group);
  EXPECT_EQ(module->get_cp_bonding_util_of_location(location("HSSI_RX_CHANNEL_CLUSTER_3")->id()), module->get_cp_bonding_utils()[1]);
}

TEST_F(TvCreateDeviceTest, ClockOutputsReachTheCore) {
  TEST_TV_MODULE* module = create_device(config(1));
  FPP_RR_NODE* no_pclk = module->get_clkout_core_routing_node();
  FPP_RR_NODE* all_clocks = device()->core_routing_node();
  for (const FPP_LOCATION* rx_pma_if : locations("HSSI_RX_PCS_PMA_INTERFACE")) {
    // The RX clock output reaches the fixed core clock input: only through the no-PCLK node. Its
    // port node lost the crossbar fan-out and keeps the routing element's node.
    const FPP_RR_NODE* port = rx_pma_if->rr_node(oport_symbol(7795));
    ASSERT_EQ(port->fanout().size(), 1u) << rx_pma_if->name();
    const FPP_RR_NODE_LIST& re_fanout = port->fanout().front()->fanout();
    EXPECT_NE(std::find(re_fanout.begin(), re_fanout.end(), no_pclk), re_fanout.end());
    EXPECT_EQ(std::find(re_fanout.begin(), re_fanout.end(), all_clocks), re_fanout.end());
  }
  for (const FPP_LOCATION* tx_pld_if : locations("HSSI_TX_PLD_PCS_INTERFACE")) {
    // 7851 reaches the core but no input: its routing element gets a node behind the port node and
    // its crossbar, leading to the core routing for all clocks.
    const FPP_RR_NODE* port = tx_pld_if->rr_node(oport_symbol(7851));
    ASSERT_EQ(port->fanout().size(), 2u);
    const FPP_RR_NODE* crossbar = port->fanout()[0];
    const FPP_RR_NODE* re_node = port->fanout()[1];
    EXPECT_NE(re_node->payload(), FPP_NO_GID);
    EXPECT_EQ(crossbar->fanout().back(), re_node);
    EXPECT_EQ(re_node->fanout(), (std::vector<FPP_RR_NODE*>{all_clocks}));
  }
  for (const FPP_LOCATION* tx_pma_if : locations("HSSI_TX_PCS_PMA_INTERFACE")) {
    for (const FPP_RR_NODE* f : tx_pma_if->rr_node(oport_symbol(7837))->fanout()) EXPECT_NE(f->payload(), FPP_NO_GID);
  }
}

TEST_F(TvCreateDeviceTest, PllChannelClustersCopyTheChannelInputs) {
  create_device(config(1));
  for (const char* type : {"CDR_PLL_CHANNEL_CLUSTER", "LC_PLL_CHANNEL_CLUSTER"}) {
    for (const FPP_LOCATION* pll : locations(type)) {
      const FPP_LOCATION* tx = pll->child(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB))->ancestor(sym("HSSI_TX_CHANNEL_CLUSTER"));
      const FPP_LOCATION* rx = tx->rr_node(sym("OPORT_TX_DUPLEX_OUT"))->fanout().front()->location();
      // The channel ports with a node: 6888 of the TX and 6867 of the RX PLD-PCS interface. Each
      // copy is fed by the channel port's own sources.
      for (const auto& [channel, element, port] : {std::tuple{tx, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 6888},
                                                   std::tuple{rx, DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 6867}}) {
        const FPP_RR_NODE* original = channel->child(element_symbol(element))->rr_node(iport_symbol(port));
        const FPP_RR_NODE* copy = pll->rr_node(iport_symbol(port));
        ASSERT_NE(copy, nullptr) << pll->name() << " " << port;
        EXPECT_EQ(copy->fanin(), original->fanin()) << pll->name() << " " << port;
      }
      EXPECT_EQ(pll->rr_node(iport_symbol(9680)), nullptr);
    }
  }
}

TEST_F(TvCreateDeviceTest, HardIpWidthLocations) {
  TEST_TV_MODULE* module = create_device(config(2));
  // The walk goes up from the hard IP's TX channel 0; LC PLL 0 for x1, LC PLL 1 for the others.
  auto channels = [](std::initializer_list<int> positions) {
    std::vector<std::string> names{"S0_HSSI_GEN3_PCIE_HIP"};
    for (int p : positions) {
      names.push_back("HSSI_TX_CHANNEL_CLUSTER_" + std::to_string(p));
      names.push_back("HSSI_RX_CHANNEL_CLUSTER_" + std::to_string(p));
    }
    return names;
  };
  auto with = [](std::vector<std::string> names, const char* last) {
    names.push_back(last);
    return names;
  };
  EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X1_CLUSTER_0")), with(channels({0, 1}), "S0_T0_LC_PLL"));
  EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X2_CLUSTER_0")), with(channels({0, 1, 4}), "S0_T1_LC_PLL"));
  EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X4_CLUSTER_0")), with(channels({0, 1, 2, 3, 4}), "S0_T1_LC_PLL"));
  EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X8_CLUSTER_0")), with(channels({0, 1, 2, 3, 4, 5, 6, 7, 8}), "S0_T1_LC_PLL"));

  // The first hard IP may configure the device; its reset pin is routed from its pad.
  const FPP_LOCATION* hip = location("S0_HSSI_GEN3_PCIE_HIP");
  EXPECT_EQ(resources_named(hip, "LBT_HIP"), 1);
  const FPP_RR_NODE* perst = location("S0_PERST")->rr_node(sym("OPORT_PINPERSTN"));
  ASSERT_NE(perst, nullptr);
  EXPECT_EQ(perst->fanout(), (std::vector<FPP_RR_NODE*>{hip->rr_node(iport_symbol(5996))}));
  EXPECT_EQ(module->get_hip_pad_location_names(), (std::map<int, std::string>{{hip->gid(), "S0_PERST"}}));

  // The LC PLL of triplet 0 feeds channel 0, which sits in the x2 location: one LC PLL channel
  // cluster per CGB it drives; the other triplets get one each.
  EXPECT_EQ(locations("LC_PLL_CHANNEL_CLUSTER").size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(child_names(location("LC_PLL_CHANNEL_CLUSTER_" + std::to_string(i))).front(), "S0_T0_LC_PLL");
    EXPECT_EQ(child_names(location("LC_PLL_CHANNEL_CLUSTER_" + std::to_string(i)))[1], "S0_CH" + std::to_string(i) + "_HSSI_PMA_TX_CGB");
  }
  EXPECT_EQ(child_names(location("LC_PLL_CHANNEL_CLUSTER_3")).front(), "S0_T1_LC_PLL");
}

// The walk takes nine channels and needs no tenth above them.
TEST_F(TvCreateDeviceTest, HardIpOnTheLastNineChannels) {
  TV_CONFIG c = config(1);
  c.triplets_per_strip = 3;
  create_device(c);
  EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X8_CLUSTER_0")).size(), 1u + 18u + 1u);
}

TEST_F(TvCreateDeviceTest, LcPllIndexOptions) {
  // The options it sets are read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_module_hssi_pcie_hip_x1_lc_pll_index", "2");
    cfg_set_value("ftv_module_hssi_pcie_hip_x8_lc_pll_index", "0");
    create_device(config(2));
    EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X1_CLUSTER_0")).back(), "S1_T0_LC_PLL");
    EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X2_CLUSTER_0")).back(), "S0_T1_LC_PLL");
    EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X8_CLUSTER_0")).back(), "S0_T0_LC_PLL");
  });
}

TEST_F(TvCreateDeviceTest, LcPllIndexOutOfRangeIsRefused) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_module_hssi_pcie_hip_x4_lc_pll_index", "3");
    use_config(config(2));
    TEST_TV_MODULE* module = make_module();
    try {
      module->create_device();
      ADD_FAILURE() << "an LC PLL index of 3 was taken";
    } catch (const CFG_BAD_VALUE& e) {
      EXPECT_EQ(e.name(), "ftv_module_hssi_pcie_hip_x4_lc_pll_index");
      EXPECT_STREQ(e.what(), "option ftv_module_hssi_pcie_hip_x4_lc_pll_index=3: an LC PLL index of a PCI Express hard-IP location is 0, 1 or 2");
    }
  });
}

TEST_F(TvCreateDeviceTest, XnSixPacksAndLines) {
  create_device(config(2));
  // One six-pack per strip: the strip's TX channels with their RX partners.
  ASSERT_EQ(locations("HSSI_SIX_PACK_CLUSTER").size(), 2u);
  const std::vector<std::string> six_pack_1 = child_names(location("HSSI_SIX_PACK_CLUSTER_1"));
  ASSERT_EQ(six_pack_1.size(), 12u);
  EXPECT_EQ(six_pack_1[0], "HSSI_TX_CHANNEL_CLUSTER_6");
  EXPECT_EQ(six_pack_1[1], "HSSI_RX_CHANNEL_CLUSTER_6");

  const FPP_SYMBOL no_xn = sym("HSSI_NO_XN_ROUTE");
  const FPP_SYMBOL x6_in = sym("IPORT_X6_ONLY_BONDING");
  for (const FPP_LOCATION* cgb : locations("HSSI_PMA_TX_CGB")) {
    const int strip = cgb->y() / 6;
    // Of the clock input's sources only those serving the xN inputs 6815 (from the own strip's
    // line) and 6816 (from the strip below's) are kept off xN routes.
    std::set<int> marked;
    for (const FPP_RR_NODE* source : cgb->rr_node(iport_symbol(6801))->fanin()) {
      if (source->has_attribute(no_xn)) marked.insert(m_module->input_re_gid_to_input_port_index_pair(cgb->gid(), source->gid()).first);
    }
    EXPECT_EQ(marked, strip == 0 ? std::set<int>{6815} : (std::set<int>{6815, 6816})) << cgb->name();
    // The xN line reaches 6813 of every CGB of the strip (the CGB itself too) and 6814 of every
    // CGB of the next strip.
    const std::vector<FPP_RR_NODE*>& x6 = cgb->rr_node(sym("OPORT_X6_ONLY_BONDING"))->fanout();
    std::map<int, int> per_strip;
    for (const FPP_RR_NODE* n : x6) {
      EXPECT_EQ(n->port(), x6_in);
      ++per_strip[n->location()->y() / 6];
    }
    EXPECT_EQ(per_strip, strip == 0 ? (std::map<int, int>{{0, 6}, {1, 6}}) : (std::map<int, int>{{1, 6}})) << cgb->name();
  }
}

// A strip whose CDR PLLs reach no CGB makes no six-pack and uses no name number.
TEST_F(TvCreateDeviceTest, SixPackNeedsACgb) {
  create_device(config(2, {TV_FAULT::STRIP0_WITHOUT_X6_LINE}));
  ASSERT_EQ(locations("HSSI_SIX_PACK_CLUSTER").size(), 1u);
  EXPECT_EQ(child_names(location("HSSI_SIX_PACK_CLUSTER_0"))[0], "HSSI_TX_CHANNEL_CLUSTER_6");
}

// An LC PLL that does not reach the first CGB of its triplet gets no LC PLL channel cluster.
TEST_F(TvCreateDeviceTest, LcPllChannelClusterNeedsTheFirstCgb) {
  create_device(config(1, {TV_FAULT::LC_PLL_MISSES_FIRST_CGB}));
  ASSERT_EQ(locations("LC_PLL_CHANNEL_CLUSTER").size(), 1u);
  EXPECT_EQ(child_names(location("LC_PLL_CHANNEL_CLUSTER_0")).front(), "S0_T1_LC_PLL");
}

// An LC PLL whose first CGB has a clock-output node without fan-outs gets no LC PLL channel
// cluster. The device builder makes a port node only on a path that leads somewhere, so the test
// cuts the fan-outs on a built device and runs the step again: only the other triplet's LC PLL
// gets a second cluster.
TEST_F(TvCreateDeviceTest, LcPllChannelClusterNeedsAFirstCgbWithFanouts) {
  TEST_TV_MODULE* module = create_device(config(1));
  FPP_RR_NODE* cgb_out = location("S0_CH0_HSSI_PMA_TX_CGB")->rr_node(module->get_symbol_table()->lookup(DB_OPORT_TX_CGB_TO_SLAVE));
  ASSERT_NE(cgb_out, nullptr);
  ASSERT_FALSE(cgb_out->fanout().empty());
  for (FPP_RR_NODE* to : std::vector<FPP_RR_NODE*>(cgb_out->fanout())) cgb_out->remove_fanout(to);
  ASSERT_EQ(locations("LC_PLL_CHANNEL_CLUSTER").size(), 2u);
  HSSI_MODULE_DEVICE_CREATOR_TEST_PEER(module).create_lc_pll_channel_clusters();
  const std::vector<FPP_LOCATION*> clusters = locations("LC_PLL_CHANNEL_CLUSTER");
  ASSERT_EQ(clusters.size(), 3u);
  EXPECT_EQ(child_names(clusters.back()), (std::vector<std::string>{"S0_T1_LC_PLL", "S0_CH3_HSSI_PMA_TX_CGB", "S0_CH3_HSSI_PMA_TX_SER"}));
  std::vector<FPP_LOCATION*> t0_clusters;
  location("S0_T0_LC_PLL")->get_ancestors_with_type(sym("LC_PLL_CHANNEL_CLUSTER"), t0_clusters);
  EXPECT_EQ(t0_clusters.size(), 1u);
}

// Merge groups: a location that already carries a MERGE_GROUP resource keeps it and gets no
// second one (here every location the device step gave one, run through the step again); a
// location without one gets one.
TEST_F(TvCreateDeviceTest, MergeGroupResourceIsAddedOnce) {
  TEST_TV_MODULE* module = create_device(config(1));
  const FPP_SYMBOL type = sym("CDR_PLL_CHANNEL_CLUSTER");
  FPP_LOCATION* kept = location("CDR_PLL_CHANNEL_CLUSTER_0");
  ASSERT_EQ(resources_named(kept, "MERGE_GROUP"), 1);
  auto merge_group = [](const FPP_LOCATION* l) {
    for (const FPP_LOCATION::RESOURCE_REF& r : l->resources()) {
      if (r.resource->name().text() == "MERGE_GROUP") return r.resource;
    }
    return static_cast<FPP_RESOURCE*>(nullptr);
  };
  const FPP_RESOURCE* first = merge_group(kept);
  FPP_LOCATION* fresh = device()->create_location(type, "fresh");
  HSSI_MODULE_DEVICE_CREATOR_TEST_PEER(module).add_merge_group_resources(type);
  const std::vector<FPP_LOCATION*> all = locations("CDR_PLL_CHANNEL_CLUSTER");
  ASSERT_EQ(all.size(), 7u);
  for (const FPP_LOCATION* l : all) EXPECT_EQ(resources_named(l, "MERGE_GROUP"), 1) << l->name();
  EXPECT_EQ(merge_group(kept), first);
  ASSERT_EQ(fresh->resources().size(), 1u);
  EXPECT_TRUE(fresh->resources().front().owned);
}

TEST_F(TvCreateDeviceTest, PowerRestrictionLocations) {
  create_device(config(2));
  // Five supplies times two strips, each with its strip's gid and the supply's legal voltages.
  const std::map<std::string, std::string> voltages = {{"POWER_SUPPLY_18", "1_0V,1_1V"}, {"POWER_SUPPLY_9", "1_0V,1_1V"},
                                                        {"POWER_SUPPLY_23", "1_0V"},      {"POWER_SUPPLY_22", "1_0V"},
                                                        {"POWER_SUPPLY_21", "1_0V"}};
  std::vector<std::string> names;
  for (const FPP_LOCATION* l : device()->locations()) {
    if (std::string(l->name()).rfind("POWER_SUPPLY_", 0) == 0) names.push_back(std::string(l->name()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"POWER_SUPPLY_18_0", "POWER_SUPPLY_18_1", "POWER_SUPPLY_9_0", "POWER_SUPPLY_9_1",
                                             "POWER_SUPPLY_23_0", "POWER_SUPPLY_23_1", "POWER_SUPPLY_22_0", "POWER_SUPPLY_22_1",
                                             "POWER_SUPPLY_21_0", "POWER_SUPPLY_21_1"}));
  for (const auto& [supply, options] : voltages) {
    for (const FPP_LOCATION* l : locations(supply)) {
      ASSERT_EQ(l->resources().size(), 1u);
      const FPP_RESOURCE* r = l->resources().front().resource;
      std::string text;
      for (FPP_SYMBOL o : r->options()) text += (text.empty() ? "" : ",") + o.text();
      EXPECT_EQ(text, options) << l->name();
      EXPECT_EQ(location(supply + "_" + std::to_string(l->y() / 6))->gid(), l->gid());
    }
  }
  // Every restricted location holds the resources of its own strip only, one per supply feeding
  // its type: channel clusters 4 (9, 23, 22, 21), buffers too, the hard IP 1 (18), CDR PLLs 3.
  std::map<const FPP_RESOURCE*, int> strip_of_resource;
  for (const FPP_LOCATION* l : device()->locations()) {
    if (l->name().rfind("POWER_SUPPLY_", 0) == 0) strip_of_resource[l->resources().front().resource] = l->y() / 6;
  }
  struct RESTRICTED {
    std::string name;
    int strip;
    int supplies;
  };
  // The reference-clock clusters of strip 1's dedicated pins and of an RX pin of strip 1.
  auto refclk_of = [&](const std::string& divider) { return std::string(location(divider)->ancestor(sym("HSSI_REFCLK_CLUSTER"))->name()); };
  for (const RESTRICTED& r : {RESTRICTED{"HSSI_TX_CHANNEL_CLUSTER_7", 1, 4}, RESTRICTED{"S1_CH1_HSSI_PMA_RX_BUF", 1, 4},
                              RESTRICTED{"S0_HSSI_GEN3_PCIE_HIP", 0, 1}, RESTRICTED{"S1_CH0_CDR_PLL", 1, 3},
                              RESTRICTED{refclk_of("S1_HSSI_REFCLK_DIVIDER"), 1, 3}, RESTRICTED{refclk_of("S1_CH2_HSSI_REFCLK_DIVIDER"), 1, 3},
                              RESTRICTED{"S0_T1_LC_PLL", 0, 3}}) {
    int found = 0;
    for (const FPP_LOCATION::RESOURCE_REF& ref : location(r.name)->resources()) {
      if (strip_of_resource.count(ref.resource) == 0) continue;
      ++found;
      EXPECT_FALSE(ref.owned);
      EXPECT_EQ(strip_of_resource[ref.resource], r.strip) << r.name;
    }
    EXPECT_EQ(found, r.supplies) << r.name;
  }
}

TEST_F(TvCreateDeviceTest, GpioResourceOnly) {
  cfg_set_value("ftv_periphery_placement_module_hssi_enable_gpio_resource_only", "on");
  use_config(config(1));
  TEST_TV_MODULE* module = make_module();
  DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
  die->unload_data(DYGR_DATA_ROUTE);
  const std::size_t locations_before = device()->locations().size();
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  EXPECT_TRUE(module->create_device());
  EXPECT_EQ(msg_debug_captured(),
            "HSSI_MODULE :: create_device\nHSSI_MODULE :: Loading ROUTE info\nHSSI_MODULE :: skipped non gpio resource steps\n"
            "HSSI_MODULE :: create_device .. DONE\n");
  EXPECT_TRUE(die->is_data_loaded(DYGR_DATA_ROUTE));
  EXPECT_EQ(device()->locations().size(), locations_before);
  // The view the constructor built is left as it was; the end steps still count.
  EXPECT_TRUE(hssi_get_util()->get_device_info()->is_built());
  EXPECT_EQ(module->get_num_refclk_locations(), 0);
  EXPECT_EQ(module->get_rx_pin_refclk_pad_ids().size(), 6u);
}

// With the module's debug option the steps print their start and end lines, in step order.
TEST_F(TvCreateDeviceTest, DebugLinesFollowTheStepOrder) {
  cfg_set_value("ftv_module_hssi_debug", "on");
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  create_device(config(1));
  std::vector<std::string> steps;
  std::string captured = msg_debug_captured();
  for (std::size_t start = 0, end; (end = captured.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = captured.substr(start, end - start);
    if (line.rfind("HSSI_MODULE :: create_", 0) == 0 && line.find(" .. DONE") == std::string::npos) steps.push_back(line.substr(15));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"create_device", "create_clustered_locations", "create_routing_networks",
                                             "create_routing_for_duplex_channels", "create_routing_for_control_plane_bonding",
                                             "create_special_locations_for_pcie_hip", "create_special_locations_for_xn_restrictions",
                                             "create_routing_xn_attributes", "create_special_locations_for_power_restrictions"}));
  EXPECT_NE(captured.find("HSSI_MODULE :: create_routing_networks .. DONE\n"), std::string::npos);
}

// A second device step rebuilds the view and comes to the first one's results: the same
// locations, bonding groups, hard-IP reset pad names and flagged pads.
TEST_F(TvCreateDeviceTest, SecondDeviceStepRebuildsTheView) {
  TEST_TV_MODULE* module = create_device(config(2));
  const std::size_t first_size = device()->locations().size();
  const auto first_pads = module->get_hip_pad_location_names();
  const auto first_flagged = module->get_rx_pin_refclk_pad_ids();
  ASSERT_EQ(first_pads.size(), 1u);
  EXPECT_TRUE(module->cleanup_device());
  module->replace_fpp_device();
  // A hard IP that has a pad-location name keeps it: the second step finds the same pad, so the
  // first name is made to differ from it.
  const int hip = first_pads.begin()->first;
  EXPECT_EQ(first_pads.begin()->second, "S0_PERST");
  module->m_hip_pad_location_names[hip] = "FIRST_RUN_PAD";
  EXPECT_TRUE(module->create_device());
  EXPECT_EQ(device()->locations().size(), first_size);
  EXPECT_EQ(module->get_cp_bonding_utils().size(), 3u);
  EXPECT_EQ(module->get_hip_pad_location_names(), (std::map<int, std::string>{{hip, "FIRST_RUN_PAD"}}));
  EXPECT_EQ(module->get_rx_pin_refclk_pad_ids(), first_flagged);
  EXPECT_FALSE(hssi_get_util()->get_device_info()->is_built());
}

// Only the strips' own dividers are dedicated, not those of the RX pins.
TEST_F(TvCreateDeviceTest, DedicatedRefclkConstraint) {
  create_device(config(2));
  int dedicated = 0;
  for (const FPP_LOCATION* divider : locations("HSSI_REFCLK_DIVIDER")) {
    const bool rx_pin = divider->name().find("_CH") != std::string::npos;
    EXPECT_EQ(resources_named(divider, "HSSI_DEDICATED_REFCLK"), rx_pin ? 0 : 1) << divider->name();
    dedicated += rx_pin ? 0 : 1;
  }
  EXPECT_EQ(dedicated, 2);
}

TEST_F(TvCreateDeviceTest, DedicatedRefclkConstraintOffIsReadOnce) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_module_add_dedicated_refclk_constraint", "off");
    create_device(config(1));
    cfg_set_value("hssi_module_add_dedicated_refclk_constraint", "on");
    m_module->cleanup_device();
    m_module->replace_fpp_device();
    m_module->create_device();
    for (const FPP_LOCATION* divider : locations("HSSI_REFCLK_DIVIDER")) EXPECT_EQ(resources_named(divider, "HSSI_DEDICATED_REFCLK"), 0);
  });
}

// Reference-clock blocks count when they are enabled and have an enabled divider location.
TEST_F(TvCreateDeviceTest, RefclkDividerLocations) {
  for (TV_FAULT fault : {TV_FAULT::DISABLED_REFCLK_BLOCK, TV_FAULT::DISABLED_REFCLK_DIVIDER}) {
    TEST_TV_MODULE* module = create_device(config(2, {fault}));
    EXPECT_EQ(module->get_num_refclk_locations(), 1);
    // Block 827 is the PMA triplet: a strip's first triplet holds its divider, the second none.
    EXPECT_EQ(module->get_refclk_divider_location(0), nullptr);
    EXPECT_EQ(module->get_refclk_divider_location(1), nullptr);
    ASSERT_NE(module->get_refclk_divider_location(2), nullptr);
    EXPECT_EQ(module->get_refclk_divider_location(2)->name(), "S1_HSSI_REFCLK_DIVIDER");
    for (const FPP_LOCATION* divider : locations("HSSI_REFCLK_DIVIDER")) {
      EXPECT_EQ(resources_named(divider, "HSSI_DEDICATED_REFCLK"), divider->name() == "S1_HSSI_REFCLK_DIVIDER" ? 1 : 0);
    }
    m_module.reset();
    hssi_destroy_device_data();
  }
}

TEST_F(TvCreateDeviceTest, IqtxrxBuilderOff) {
  cfg_set_value("ftv_module_hssi_enable_builder_iqtxrx_pclk", "off");
  TEST_TV_MODULE* module = create_device(config(1));
  EXPECT_EQ(module->get_builder_iqtxrx_pclk(), nullptr);
  for (const FPP_RR_NODE* n : device()->rr_nodes()) {
    EXPECT_FALSE(n->has_attribute(sym("HSSI_NO_IQTXRX_ROUTE")));
    if (n->location() != nullptr) {
      EXPECT_EQ(n->port().text().find("IQTXRX"), std::string::npos);
    }
  }
}

// Device data that breaks what the steps rely on stops the step with an internal error of the
// step that found it.
TEST_F(TvCreateDeviceTest, BrokenDeviceDataIsAnInternalError) {
  struct CASE {
    TV_FAULT fault;
    int strips;
    const char* text;
  };
  const CASE cases[] = {
      {TV_FAULT::MISSING_RX_PCS, 1, "rx_channel_cluster_loc != NULL"},
      {TV_FAULT::DISABLED_TX_PCS, 1, "m_dev_die_info->is_global_id_enabled(subblk_gid)"},
      {TV_FAULT::DUPLICATE_BONDING_PATH, 1, "dst_blk_gids.size() == 0 || dst_blk_gids.size() == 1"},
      {TV_FAULT::HIP_REACHES_TWO_CHANNELS, 2, "Unable to find unique TX-channel 0 from PCIE HIP"},
      {TV_FAULT::HIP_SHIFTED, 2, "lc_pll_locs.size() == 3"},
      {TV_FAULT::REFCLK_WITH_ONE_PAD, 1, "child_locs.size() == 2"},
      {TV_FAULT::ROTATION_GROUP_LACKS_7795, 1, "The request port must be part of a rotated output port group"},
      {TV_FAULT::BONDING_RING, 1, "Chain of HSSI_8G_TX_PCS blocks from S0_CH0_HSSI_8G_TX_PCS returns to S0_CH0_HSSI_8G_TX_PCS"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    use_config(config(c.strips, {c.fault}));
    TEST_TV_MODULE* module = make_module();
    const HOST_INTERNAL_ERROR e = expect_internal_error([&] { module->create_device(); });
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.domain(), "HSSI");
    m_module.reset();
    hssi_destroy_device_data();
  }
}

// ---------------------------------------------------------------------------------------------
// The device dump checked for meaning

namespace {

// Reads the text dump of the placer's device (host/fpp/fpp_device_dump) and checks it against
// the part's numbers; every broken expectation is one line of the result.
class DEVICE_DUMP_CHECKER {
 public:
  DEVICE_DUMP_CHECKER(const std::string& dump, const TV_CONFIG& config) : m_config(config) { parse(dump); }

  std::vector<std::string> check() {
    check_ids();
    check_counts();
    check_channel_clusters();
    check_io_clusters();
    check_power_strips();
    check_hard_ips();
    check_lc_pll_refclk_routes();
    check_refclk_clusters();
    check_transmit_clock_routes();
    check_att_channels();
    check_fxmm_interfaces();
    check_x6_bonding();
    return m_violations;
  }

 private:
  struct RESOURCE {
    std::string kind, name;
    bool owned = false;
    int owner = -1;  // for a shared resource; -2 when the dump names none
  };
  struct LOCATION {
    std::string type, name;
    int x = -1;
    bool has_xyz = false;
    std::vector<std::pair<int, std::string>> children;
    std::vector<RESOURCE> resources;
  };
  struct NODE {
    int location = -1;
    std::string port;
    std::vector<int> fanout;
    bool no_xn_route = false;
  };

  void fail(const std::string& text) { m_violations.push_back(text); }

  static std::string field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const std::size_t begin = at + key.size() + 2;
    return line.substr(begin, line.find(' ', begin) - begin);
  }
  static std::vector<int> ints(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) out.push_back(std::stoi(item));
    return out;
  }

  void parse(const std::string& dump) {
    std::stringstream in(dump);
    std::string line;
    std::getline(in, line);
    std::sscanf(line.c_str(), "fpp-device locations %d rrnodes %d", &m_declared_locations, &m_declared_nodes);
    while (std::getline(in, line)) {
      std::stringstream words(line);
      std::string word;
      words >> word;
      if (word == "location") {
        LOCATION l;
        words >> l.type >> l.name;
        const std::string xyz = field(line, "xyz");
        l.has_xyz = !xyz.empty();
        if (l.has_xyz) l.x = ints(xyz).front();
        m_ids.push_back(std::stoi(field(line, "id")));
        m_locations.push_back(l);
      } else if (word == "child") {
        int id = -1;
        std::string name;
        words >> id >> name;
        m_locations.back().children.emplace_back(id, name);
      } else if (word == "resource") {
        RESOURCE r;
        words >> r.kind >> r.name;
        r.owned = line.find(" owned") != std::string::npos;
        if (!r.owned) {
          const std::string owner = field(line, "owner");
          r.owner = owner.empty() || owner == "-" ? -2 : std::stoi(owner);
        }
        m_locations.back().resources.push_back(r);
      } else if (word == "rrnode") {
        NODE n;
        const std::string location = field(line, "location");
        if (!location.empty()) n.location = std::stoi(location);
        n.port = field(line, "port");
        n.fanout = ints(field(line, "fanout"));
        n.no_xn_route = field(line, "attributes").find("HSSI_NO_XN_ROUTE") != std::string::npos;
        m_nodes.push_back(n);
      }
    }
  }

  bool is_location(int id) const { return id >= 0 && id < static_cast<int>(m_locations.size()); }

  // Every id resolves: location ids count up from 0, children and node locations name existing
  // locations (by the right name), fan-outs existing nodes (never the node itself), and a shared
  // resource the location that owns one of its kind and name.
  void check_ids() {
    if (static_cast<int>(m_locations.size()) != m_declared_locations || static_cast<int>(m_nodes.size()) != m_declared_nodes) {
      fail("ids: the header's counts differ from the dump");
    }
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
      if (m_ids[i] != static_cast<int>(i)) fail("ids: location " + m_locations[i].name + " has id " + std::to_string(m_ids[i]));
    }
    for (const LOCATION& l : m_locations) {
      for (const auto& [id, name] : l.children) {
        if (!is_location(id) || m_locations[id].name != name) fail("ids: child " + std::to_string(id) + " of " + l.name);
      }
      for (const RESOURCE& r : l.resources) {
        if (r.owned) continue;
        const bool owner_holds = is_location(r.owner) && std::any_of(m_locations[r.owner].resources.begin(), m_locations[r.owner].resources.end(),
                                                                     [&](const RESOURCE& o) { return o.owned && o.kind == r.kind && o.name == r.name; });
        if (!owner_holds) fail("ids: shared " + r.name + " of " + l.name + " without its owner");
      }
    }
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
      const NODE& n = m_nodes[i];
      if (n.location != -1 && !is_location(n.location)) fail("ids: rrnode " + std::to_string(i) + " at an unknown location");
      for (int f : n.fanout) {
        if (f < 0 || f >= static_cast<int>(m_nodes.size()) || f == static_cast<int>(i)) fail("ids: rrnode " + std::to_string(i) + " fans out to " + std::to_string(f));
      }
    }
  }

  int hips() const {
    int n = 0;
    for (int s = 0; s < m_config.strips; ++s) n += m_config.has_hip(s) ? 1 : 0;
    return n;
  }

  std::vector<int> of_type(const std::string& type) const {
    std::vector<int> out;
    for (std::size_t i = 0; i < m_locations.size(); ++i) {
      if (m_locations[i].type == type) out.push_back(static_cast<int>(i));
    }
    return out;
  }

  // Locations per channel, triplet (LC PLL), strip (reference clock, power supplies) and hard
  // IP, as the part's numbers say (a reference clock per strip and one per channel's RX pin, one
  // ATT channel pair on the device).
  void check_counts() {
    const int C = m_config.channels(), T = m_config.triplets_per_strip * m_config.strips, S = m_config.strips, H = hips();
    const std::map<std::string, int> expected = {
        {"HSSI_TX_CHANNEL_CLUSTER", C}, {"HSSI_RX_CHANNEL_CLUSTER", C}, {"CDR_PLL", C},          {"CDR_PLL_MUX_CLUSTER", C},
        {"HSSI_8G_TX_PCS", C},          {"HSSI_10G_TX_PCS", C},         {"HSSI_TX_PCS_3", C},    {"HSSI_8G_RX_PCS", C},
        {"HSSI_10G_RX_PCS", C},         {"HSSI_RX_PCS_3", C},           {"LC_PLL", T},           {"HSSI_PMA_LC_REFCLK_SELECT_MUX", T},
        {"HSSI_REFCLK_CLUSTER", S + C}, {"HSSI_REFCLK_DIVIDER", S + C},     {"POWER_SUPPLY_18", S},  {"POWER_SUPPLY_9", S},
        {"POWER_SUPPLY_23", S},         {"POWER_SUPPLY_22", S},         {"POWER_SUPPLY_21", S},  {"HSSI_GEN3_PCIE_HIP", H},
        {"HSSI_PCIE_HIP_X8_CLUSTER", H}, {"IO_PAD", 6 * C + 2 * S + 4 + H},  {"IO_CLUSTER", 4 * C + S + 2 + H},
        {"IO_INPUT_BUFFER", 3 * C + S + 1 + H}, {"IO_OUTPUT_BUFFER", 3 * C + 1 + H}, {"HSSI_TX_ATT_CHANNEL_CLUSTER", 1},
        {"HSSI_RX_ATT_CHANNEL_CLUSTER", 1}, {"HSSI_TX_PLL_3", T}, {"HSSI_FXMM_INTERFACE", C + S},         {"HSSI_PMA_TX_ATT", 1}, {"HSSI_PMA_RX_ATT", 1}, {"HSSI_CDR_ATT_REFCLK_SELECT_MUX", 1}};
    for (const auto& [type, count] : expected) {
      const int found = static_cast<int>(of_type(type).size());
      if (found != count) fail("counts: " + std::to_string(found) + " " + type + " locations, expected " + std::to_string(count));
    }
  }

  // The block names below a location (its leaves, through every level of children).
  std::vector<std::string> leaf_names(int id) const {
    std::vector<std::string> out;
    std::vector<int> stack{id};
    while (!stack.empty()) {
      const int l = stack.back();
      stack.pop_back();
      if (m_locations[l].children.empty() && m_locations[l].has_xyz) out.push_back(m_locations[l].name);
      for (const auto& child : m_locations[l].children) stack.push_back(child.first);
    }
    return out;
  }
  // "S<s>_CH<j>" of a block name, "S<s>" of a strip-level name.
  static std::string channel_of(const std::string& name) { return name.substr(0, name.find('_', name.find('_') + 1)); }
  static std::string strip_of(const std::string& name) { return name.substr(0, name.find('_')); }

  // A channel cluster holds the blocks of one channel: its pads and one block of each PCS kind.
  void check_channel_clusters() {
    for (const auto& [type, pcs_kinds] : std::map<std::string, std::vector<std::string>>{
             {"HSSI_TX_CHANNEL_CLUSTER", {"HSSI_8G_TX_PCS", "HSSI_10G_TX_PCS", "HSSI_TX_PCS_3"}},
             {"HSSI_RX_CHANNEL_CLUSTER", {"HSSI_8G_RX_PCS", "HSSI_10G_RX_PCS", "HSSI_RX_PCS_3"}}}) {
      for (int id : of_type(type)) {
        const std::vector<std::string> leaves = leaf_names(id);
        std::set<std::string> channels;
        std::set<std::string> kinds;
        for (const std::string& leaf : leaves) {
          channels.insert(channel_of(leaf));
          for (const std::string& kind : pcs_kinds) {
            if (leaf.size() > kind.size() && leaf.compare(leaf.size() - kind.size(), kind.size(), kind) == 0) kinds.insert(kind);
          }
        }
        if (channels.size() != 1) fail("channels: " + m_locations[id].name + " joins " + std::to_string(channels.size()) + " channels");
        if (kinds.size() != pcs_kinds.size()) fail("channels: " + m_locations[id].name + " lacks a PCS kind");
      }
    }
  }

  bool has_resource(int id, const std::string& name) const {
    return std::any_of(m_locations[id].resources.begin(), m_locations[id].resources.end(), [&](const RESOURCE& r) { return r.name == name; });
  }

  // The I/O clusters: each channel cluster, ATT channel cluster and reference-clock cluster holds
  // one (a reference clock on an RX pin that of the RX pin), of its own channel's or strip's two pads (P, then N with NEGATIVE_PAD) and one buffer (an input buffer
  // for RX and reference-clock pins, an output buffer for TX pins), offering HSSI and the
  // differential direction; the others are general-purpose pins of one pad with both buffers that
  // offer GPIO, two per channel row and each hard IP's reset pin "S<s>_PERST".
  void check_io_clusters() {
    std::set<std::string> reset_pads;
    for (int s = 0; s < m_config.strips; ++s) {
      if (m_config.has_hip(s)) reset_pads.insert("S" + std::to_string(s) + "_PERST");
    }
    struct KIND {
      const char* buffer;
      const char* pad_p;
      const char* pad_n;
      const char* differential;  // "" for none
    };
    const std::map<std::string, KIND> kinds = {{"HSSI_RX_CHANNEL_CLUSTER", {"IO_INPUT_BUFFER", "RXP", "RXN", "DIFF_IO_IN"}},
                                               {"HSSI_TX_CHANNEL_CLUSTER", {"IO_OUTPUT_BUFFER", "TXP", "TXN", "DIFF_IO_OUT"}},
                                               {"HSSI_REFCLK_CLUSTER", {"IO_INPUT_BUFFER", "REFCLK_P", "REFCLK_N", ""}},
                                               {"HSSI_RX_ATT_CHANNEL_CLUSTER", {"IO_INPUT_BUFFER", "ATT_RXP", "ATT_RXN", "DIFF_IO_IN"}},
                                               {"HSSI_TX_ATT_CHANNEL_CLUSTER", {"IO_OUTPUT_BUFFER", "ATT_TXP", "ATT_TXN", "DIFF_IO_OUT"}}};
    std::map<int, std::string> owner_type;
    for (const auto& [type, pin_kind] : kinds) {
      for (int id : of_type(type)) {
        int io = 0;
        for (const auto& child : m_locations[id].children) {
          if (m_locations[child.first].type != "IO_CLUSTER") continue;
          ++io;
          owner_type[child.first] = type;
          const bool rx_pin = type == "HSSI_REFCLK_CLUSTER" && child.second.find("_RX_IO_PINS") != std::string::npos;
          const KIND& kind = rx_pin ? kinds.at("HSSI_RX_CHANNEL_CLUSTER") : pin_kind;
          const bool per_strip = (type == "HSSI_REFCLK_CLUSTER" && !rx_pin) || type.find("_ATT_") != std::string::npos;
          const std::string prefix = per_strip ? strip_of(child.second) + "_" : channel_of(child.second) + "_";
          const LOCATION& l = m_locations[child.first];
          std::vector<std::string> pads, buffers;
          for (const auto& [c, name] : l.children) (m_locations[c].type == "IO_PAD" ? pads : buffers).push_back(name);
          if (pads.size() != 2) {
            fail("io: " + l.name + " holds " + std::to_string(pads.size()) + " pads");
            continue;
          }
          if (pads[0] != prefix + kind.pad_p || pads[1] != prefix + kind.pad_n) fail("io: " + l.name + " holds " + pads[0] + " and " + pads[1]);
          if (buffers.size() != 1 || m_locations[l.children.back().first].type != kind.buffer) fail("io: " + l.name + " lacks its " + kind.buffer);
          if (!has_resource(child.first, "HSSI") || has_resource(child.first, "GPIO")) fail("io: " + l.name + " does not offer HSSI alone");
          if (*kind.differential != '\0' && !has_resource(child.first, kind.differential)) fail("io: " + l.name + " lacks " + kind.differential);
          if (!has_resource(l.children[1].first, "NEGATIVE_PAD") || has_resource(l.children[0].first, "NEGATIVE_PAD")) {
            fail("io: " + l.name + " marks the wrong negative pad");
          }
        }
        if (io != 1) fail("io: " + m_locations[id].name + " holds " + std::to_string(io) + " I/O clusters");
      }
    }
    int general = 0;
    for (int id : of_type("IO_CLUSTER")) {
      if (owner_type.count(id) != 0) continue;
      const LOCATION& l = m_locations[id];
      std::multiset<std::string> types;
      for (const auto& child : l.children) types.insert(m_locations[child.first].type);
      if (types != std::multiset<std::string>{"IO_PAD", "IO_INPUT_BUFFER", "IO_OUTPUT_BUFFER"} || !has_resource(id, "GPIO") || has_resource(id, "HSSI")) {
        fail("io: " + l.name + " outside the transceiver clusters is no general-purpose pin");
      }
      ++general;
      for (const auto& child : l.children) reset_pads.erase(child.second);
    }
    if (general != 2 * m_config.channels() + hips()) fail("io: " + std::to_string(general) + " general-purpose pins");
    for (const std::string& pad : reset_pads) fail("io: reset pad " + pad + " in no general-purpose pin");
  }

  // One location per supply and strip, on the strip: the odd strips in power region 1 (x 0), the
  // even ones in region 2; every supply shared by a block names its owner (checked with the ids).
  void check_power_strips() {
    int region1 = 0, region2 = 0;
    for (int id : of_type("POWER_SUPPLY_18")) (m_locations[id].x == 0 ? region1 : region2) += 1;
    const int odd = m_config.strips / 2;
    if (region1 != odd || region2 != m_config.strips - odd) {
      fail("power: " + std::to_string(region1) + " strips in region 1 and " + std::to_string(region2) + " in region 2");
    }
  }

  // A hard IP's x8 location spans its strip and the next; LBT_HIP marks the hard IPs that can
  // configure the device: the first, third, ... in strip order.
  void check_hard_ips() {
    for (int id : of_type("HSSI_PCIE_HIP_X8_CLUSTER")) {
      std::set<std::string> strips;
      for (const std::string& leaf : leaf_names(id)) strips.insert(strip_of(leaf));
      if (strips.size() != 2) fail("hip: " + m_locations[id].name + " spans " + std::to_string(strips.size()) + " strips");
    }
    int index = 0;
    for (int id : of_type("HSSI_GEN3_PCIE_HIP")) {
      const bool lbt = std::any_of(m_locations[id].resources.begin(), m_locations[id].resources.end(), [](const RESOURCE& r) { return r.name == "LBT_HIP"; });
      if (lbt != (index % 2 == 0)) fail("hip: " + m_locations[id].name + (lbt ? " has" : " lacks") + " LBT_HIP");
      ++index;
    }
  }

  // Every LC PLL belongs to an LC PLL channel cluster and its reference inputs are reached from
  // its strip's reference-clock divider.
  void check_lc_pll_refclk_routes() {
    std::set<int> clustered;
    for (int id : of_type("LC_PLL_CHANNEL_CLUSTER")) {
      for (const auto& child : m_locations[id].children) clustered.insert(child.first);
    }
    std::map<std::string, int> divider_of_strip;
    for (int id : of_type("HSSI_REFCLK_DIVIDER")) {
      if (m_locations[id].name.find("_CH") == std::string::npos) divider_of_strip[strip_of(m_locations[id].name)] = id;
    }
    for (int pll : of_type("LC_PLL")) {
      const std::string& name = m_locations[pll].name;
      if (clustered.count(pll) == 0) fail("lc: " + name + " in no LC PLL channel cluster");
      const auto divider = divider_of_strip.find(strip_of(name));
      if (divider == divider_of_strip.end() || !reaches(divider->second, pll)) fail("lc: " + name + " without a reference-clock route");
    }
  }

  // Reference clocks: one location per strip on its dedicated pins, holding the strip's divider,
  // which carries HSSI_DEDICATED_REFCLK; one per channel on its RX pins, sharing the I/O cluster of
  // the channel's RX channel cluster and holding the channel's own divider, which does not. Every
  // divider reaches its own strip's LC PLLs and no other strip's.
  void check_refclk_clusters() {
    std::set<int> rx_channel_pins;
    for (int id : of_type("HSSI_RX_CHANNEL_CLUSTER")) {
      for (const auto& child : m_locations[id].children) {
        if (m_locations[child.first].type == "IO_CLUSTER") rx_channel_pins.insert(child.first);
      }
    }
    int dedicated = 0, on_rx_pins = 0;
    for (int id : of_type("HSSI_REFCLK_CLUSTER")) {
      int io = -1, divider = -1;
      for (const auto& child : m_locations[id].children) {
        if (m_locations[child.first].type == "IO_CLUSTER") io = child.first;
        if (m_locations[child.first].type == "HSSI_REFCLK_DIVIDER") divider = child.first;
      }
      if (io == -1 || divider == -1) {
        fail("refclk: " + m_locations[id].name + " lacks its pins or its divider");
        continue;
      }
      const bool rx_pin = rx_channel_pins.count(io) != 0;
      (rx_pin ? on_rx_pins : dedicated) += 1;
      const std::string& name = m_locations[divider].name;
      const std::string& pins = m_locations[io].name;
      if (name != (rx_pin ? channel_of(pins) : strip_of(pins)) + "_HSSI_REFCLK_DIVIDER") fail("refclk: " + pins + " beside " + name);
      if (has_resource(divider, "HSSI_DEDICATED_REFCLK") == rx_pin) fail("refclk: " + name + (rx_pin ? " is" : " is not") + " dedicated");
      for (int pll : of_type("LC_PLL")) {
        if ((strip_of(m_locations[pll].name) == strip_of(name)) != reaches(divider, pll)) {
          fail("refclk: " + name + " does not reach its own strip's LC PLLs alone");
          break;
        }
      }
    }
    if (dedicated != m_config.strips || on_rx_pins != m_config.channels()) {
      fail("refclk: " + std::to_string(dedicated) + " dedicated and " + std::to_string(on_rx_pins) + " RX-pin reference clocks");
    }
  }

  // Every LC PLL reaches the CGBs of its triplet's three channels, every third-kind PLL those and
  // no other; every CDR PLL reaches, over its strip's xN line, the CGB of another channel of its
  // strip.
  void check_transmit_clock_routes() {
    std::map<std::string, int> cgb_of_channel;
    for (int id : of_type("HSSI_PMA_TX_CGB")) cgb_of_channel[channel_of(m_locations[id].name)] = id;
    for (int pll : of_type("LC_PLL")) {
      const std::string& name = m_locations[pll].name;  // S<s>_T<t>_LC_PLL
      const int t = std::stoi(name.substr(name.find("_T") + 2));
      for (int k = 0; k < 3; ++k) {
        const auto cgb = cgb_of_channel.find(strip_of(name) + "_CH" + std::to_string(3 * t + k));
        if (cgb == cgb_of_channel.end() || !reaches(pll, cgb->second)) fail("tx clock: " + name + " misses the CGB of its channel " + std::to_string(k));
      }
    }
    for (int pll : of_type("HSSI_TX_PLL_3")) {
      const std::string& name = m_locations[pll].name;  // S<s>_T<t>_HSSI_TX_PLL_3
      const int t = std::stoi(name.substr(name.find("_T") + 2));
      std::set<std::string> expected, found;
      for (int k = 0; k < 3; ++k) expected.insert(strip_of(name) + "_CH" + std::to_string(3 * t + k));
      for (const auto& [channel, cgb] : cgb_of_channel) {
        if (reaches(pll, cgb)) found.insert(channel);
      }
      if (found != expected) fail("tx clock: " + name + " does not clock its triplet's CGBs alone");
    }
    for (int pll : of_type("CDR_PLL")) {
      const std::string& name = m_locations[pll].name;
      const int j = std::stoi(name.substr(name.find("_CH") + 3));
      const auto other = cgb_of_channel.find(strip_of(name) + "_CH" + std::to_string(j == 0 ? 1 : 0));
      if (other == cgb_of_channel.end() || !reaches(pll, other->second)) fail("tx clock: " + name + " reaches no other channel's CGB");
    }
    // A master CGB whose slaves' xN routes are barred (a PLL channel fed back from a serializer)
    // still clocks every other CGB of its strip: over an x6 bundle input into their clock input.
    for (const auto& [channel, cgb] : cgb_of_channel) {
      for (const auto& [other_channel, other] : cgb_of_channel) {
        if (other == cgb || strip_of(other_channel) != strip_of(channel) || reached_from(cgb, true).count(other) != 0) continue;
        fail("tx clock: " + m_locations[cgb].name + " does not clock " + m_locations[other].name + " past the nodes barred from xN routes");
        break;
      }
    }
  }

  // The ATT receiver cluster holds its strip's reference-clock select and receiver, the
  // transmitter cluster its strip's transmitter and transmit buffer; the receiver drives its own
  // strip's transmit buffer, and no other receiver does.
  void check_att_channels() {
    std::map<std::string, int> rx_of_strip;
    for (const auto& [type, leaves] : std::map<std::string, std::vector<std::string>>{
             {"HSSI_RX_ATT_CHANNEL_CLUSTER", {"HSSI_CDR_ATT_REFCLK_SELECT_MUX", "HSSI_PMA_RX_ATT"}}, {"HSSI_TX_ATT_CHANNEL_CLUSTER", {"HSSI_ATT_TX_ELEMENT", "HSSI_PMA_TX_ATT"}}}) {
      for (int id : of_type(type)) {
        std::set<std::string> found;
        for (const auto& [child, name] : m_locations[id].children) {
          if (m_locations[child].type != "IO_CLUSTER") found.insert(name);
        }
        const std::string strip = found.empty() ? "" : strip_of(*found.begin());
        std::set<std::string> expected;
        for (const std::string& leaf : leaves) expected.insert(strip + "_" + leaf);
        if (found != expected) fail("att: " + m_locations[id].name + " does not hold its strip's ATT blocks");
      }
    }
    for (int rx : of_type("HSSI_PMA_RX_ATT")) rx_of_strip[strip_of(m_locations[rx].name)] = rx;
    for (int tx : of_type("HSSI_PMA_TX_ATT")) {
      std::vector<int> sources;
      for (const auto& [strip, rx] : rx_of_strip) {
        if (reaches(rx, tx)) sources.push_back(rx);
      }
      const auto own = rx_of_strip.find(strip_of(m_locations[tx].name));
      if (sources.size() != 1 || own == rx_of_strip.end() || sources.front() != own->second) {
        fail("att: " + m_locations[tx].name + " is not paired with its strip's ATT receiver alone");
      }
    }
  }

  // A channel's FXMM interface reaches its own channel's RX buffer, CDR PLL and TX buffer and no
  // other channel's; a strip's reaches the strip's LC PLLs.
  void check_fxmm_interfaces() {
    std::map<int, std::string> owner_of;  // clocked location -> "S<s>_CH<j>" or "S<s>"
    for (const char* type : {"HSSI_PMA_RX_BUF", "CDR_PLL", "HSSI_PMA_TX_BUF"}) {
      for (int id : of_type(type)) owner_of[id] = channel_of(m_locations[id].name);
    }
    for (int id : of_type("LC_PLL")) owner_of[id] = strip_of(m_locations[id].name);
    for (int fxmm : of_type("HSSI_FXMM_INTERFACE")) {
      const std::string& name = m_locations[fxmm].name;
      const std::string owner = name.find("_CH") != std::string::npos ? channel_of(name) : strip_of(name);
      const std::set<int> reached = reached_from(fxmm);
      bool alone = true;
      for (const auto& [id, of] : owner_of) alone = alone && (reached.count(id) != 0) == (of == owner);
      if (!alone) fail("fxmm: " + name + " does not clock its own blocks alone");
    }
  }

  // Every CGB's x6-only bonding output reaches the x6-only bonding inputs of its own strip's CGBs
  // and of the next strip's, each once (the bundle inputs 6813 and 6814 that its output 7776
  // reaches).
  void check_x6_bonding() {
    std::map<int, std::vector<int>> cgbs_of_strip;
    for (int id : of_type("HSSI_PMA_TX_CGB")) cgbs_of_strip[std::stoi(strip_of(m_locations[id].name).substr(1))].push_back(id);
    int outputs = 0;
    for (const NODE& n : m_nodes) {
      if (n.port != "OPORT_X6_ONLY_BONDING" || !is_location(n.location)) continue;
      ++outputs;
      const std::string& name = m_locations[n.location].name;
      const int s = std::stoi(strip_of(name).substr(1));
      std::vector<int> expected = cgbs_of_strip[s];
      if (cgbs_of_strip.count(s + 1) != 0) expected.insert(expected.end(), cgbs_of_strip[s + 1].begin(), cgbs_of_strip[s + 1].end());
      std::vector<int> found;
      for (int f : n.fanout) {
        if (m_nodes[f].port == "IPORT_X6_ONLY_BONDING") found.push_back(m_nodes[f].location);
      }
      std::sort(expected.begin(), expected.end());
      std::sort(found.begin(), found.end());
      if (found != expected) fail("x6: " + name + " does not reach its own and the next strip's CGBs once each");
    }
    if (outputs != static_cast<int>(of_type("HSSI_PMA_TX_CGB").size())) fail("x6: " + std::to_string(outputs) + " CGBs with an x6-only bonding output");
  }

  // The locations that nodes of location `from` reach within a few steps. For a clock input
  // (`clock_input`): only nodes of the CGB's clock input (the rotation group's node IPORT_6801)
  // count, and no node marked HSSI_NO_XN_ROUTE is entered.
  std::set<int> reached_from(int from, bool clock_input = false) const {
    std::set<int> out;
    std::vector<std::pair<int, int>> stack;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
      if (m_nodes[i].location == from) stack.emplace_back(static_cast<int>(i), 0);
    }
    std::set<int> seen;
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      if ((clock_input && m_nodes[node].no_xn_route) || !seen.insert(node).second) continue;
      if (depth > 0 && m_nodes[node].location != -1) {
        if (!clock_input || m_nodes[node].port == "IPORT_6801") out.insert(m_nodes[node].location);
        continue;
      }
      if (depth == 6) continue;
      for (int f : m_nodes[node].fanout) stack.emplace_back(f, depth + 1);
    }
    return out;
  }

  // Whether a node of location `from` reaches a node of location `to` within a few steps.
  bool reaches(int from, int to) const { return reached_from(from).count(to) != 0; }

  TV_CONFIG m_config;
  int m_declared_locations = -1;
  int m_declared_nodes = -1;
  std::vector<int> m_ids;
  std::vector<LOCATION> m_locations;
  std::vector<NODE> m_nodes;
  std::vector<std::string> m_violations;
};

}  // namespace

// The module's own results of the device step against the part's numbers: one bonding group per
// PCS chain (8G TX, 8G RX, 10G TX) over every channel, the hard IPs' reset pads, one reference clock per
// strip, every RXP pad flagged as a possible reference clock.
std::vector<std::string> module_violations(const HSSI_MODULE& module, const TV_CONFIG& c) {
  std::vector<std::string> out;
  if (module.get_cp_bonding_utils().size() != 3) out.push_back("module: " + std::to_string(module.get_cp_bonding_utils().size()) + " bonding groups");
  for (const HSSI_CP_BONDING_UTIL* util : module.get_cp_bonding_utils()) {
    if (util->num_channels() != c.channels()) out.push_back("module: a bonding group of " + std::to_string(util->num_channels()) + " channels");
  }
  std::vector<std::string> reset_pads, expected_pads;
  for (const auto& [gid, pad] : module.get_hip_pad_location_names()) reset_pads.push_back(pad);
  for (int s = 0; s < c.strips; ++s) {
    if (c.has_hip(s)) expected_pads.push_back("S" + std::to_string(s) + "_PERST");
  }
  if (reset_pads != expected_pads) out.push_back("module: hard-IP reset pads");
  if (module.get_num_refclk_locations() != c.strips) out.push_back("module: " + std::to_string(module.get_num_refclk_locations()) + " reference clocks");
  if (module.get_rx_pin_refclk_pad_ids().size() != static_cast<std::size_t>(c.channels())) out.push_back("module: flagged pads");
  return out;
}

// The dump of TV-S1, S2, S4 and S7 holds what the part's numbers say; the module's own results of
// the step (bonding groups, hard-IP pads, reference-clock counts, flagged pads) agree with them.
TEST_F(TvCreateDeviceTest, DumpMeansWhatThePartSays) {
  for (int strips : {1, 2, 4, 7}) {
    SCOPED_TRACE("TV-S" + std::to_string(strips));
    const TV_CONFIG c = config(strips);
    TEST_TV_MODULE* module = create_device(c);
    EXPECT_EQ(DEVICE_DUMP_CHECKER(fpp_dump_device(*device()), c).check(), std::vector<std::string>());
    EXPECT_EQ(module_violations(*module, c), std::vector<std::string>());
    // The TX channels share the last TX chain's group (the 10G TX PCS chain's).
    for (const FPP_LOCATION* channel : locations("HSSI_TX_CHANNEL_CLUSTER")) {
      EXPECT_EQ(module->get_cp_bonding_util_of_location(channel->id()), module->get_cp_bonding_utils().back()) << channel->name();
    }
    m_module.reset();
    hssi_destroy_device_data();
  }
}

// Every fault variant is caught: by the device step's internal error, or by the dump checker and
// the module's results. (DUPLEX_OUTPUT_AS_INPUT changes a declared-only port,
// PMA_CHANNEL_MISSING the block hierarchy and HIP_RX_LANES_SWAPPED which port of the hard IP a
// lane enters, none of which the device step reads; the device database's rules R21, R27 and R30
// catch them.)
TEST_F(TvCreateDeviceTest, DumpCheckerCatchesEveryFaultVariant) {
  struct CASE {
    TV_FAULT fault;
    const char* found;  // the start of the internal error's text or of a violation
  };
  const CASE cases[] = {
      {TV_FAULT::GRID_TOO_LARGE, "Device dimensions are too big for a bitset to be effective"},
      {TV_FAULT::PORT_OF_UNKNOWN_KIND, "Unknown port type"},
      {TV_FAULT::MISSING_RX_PCS, "rx_channel_cluster_loc != NULL"},
      {TV_FAULT::DISABLED_TX_PCS, "m_dev_die_info->is_global_id_enabled(subblk_gid)"},
      {TV_FAULT::DUPLICATE_BONDING_PATH, "dst_blk_gids.size() == 0 || dst_blk_gids.size() == 1"},
      {TV_FAULT::HIP_REACHES_TWO_CHANNELS, "Unable to find unique TX-channel 0 from PCIE HIP"},
      {TV_FAULT::HIP_SHIFTED, "lc_pll_locs.size() == 3"},
      {TV_FAULT::REFCLK_WITH_ONE_PAD, "child_locs.size() == 2"},
      {TV_FAULT::BONDING_RING, "Chain of HSSI_8G_TX_PCS blocks"},
      {TV_FAULT::WIRE_SELF_LOOP, "ids: rrnode 225 fans out to 225"},
      {TV_FAULT::HIP_RESET_PAD_OUTSIDE_PIN_GROUP, "io: reset pad S0_PERST in no general-purpose pin"},
      {TV_FAULT::DISABLED_REFCLK_BLOCK, "module: 1 reference clocks"},
      {TV_FAULT::DISABLED_REFCLK_DIVIDER, "counts: 13 HSSI_REFCLK_DIVIDER locations, expected 14"},
      {TV_FAULT::STRIP0_WITHOUT_X6_LINE, "tx clock: S0_CH0_CDR_PLL reaches no other channel's CGB"},
      {TV_FAULT::LC_PLL_MISSES_FIRST_CGB, "tx clock: S0_T0_LC_PLL misses the CGB of its channel 0"},
      {TV_FAULT::MISSING_10G_TX_PCS, "channels: HSSI_TX_CHANNEL_CLUSTER_1 lacks a PCS kind"},
      {TV_FAULT::LC_PLL_WITHOUT_REFCLK, "lc: S0_T0_LC_PLL without a reference-clock route"},
      {TV_FAULT::STRIPS_IN_ONE_REGION, "power: 0 strips in region 1 and 2 in region 2"},
      {TV_FAULT::PAD_OUTSIDE_PIN_GROUP, "child_locs.size() == 2"},
      {TV_FAULT::TX_PLL_3_FEEDS_NEXT_TRIPLET, "tx clock: S0_T0_HSSI_TX_PLL_3 does not clock its triplet's CGBs alone"},
      {TV_FAULT::FXMM_REACHES_NEIGHBOUR, "fxmm: S0_CH0_HSSI_FXMM_INTERFACE does not clock its own blocks alone"},
      {TV_FAULT::ATT_PAIR_BROKEN, "att: S1_HSSI_PMA_TX_ATT is not paired with its strip's ATT receiver alone"},
      {TV_FAULT::CGB_BUNDLE_FROM_OWN_STRIP, "x6: S0_CH0_HSSI_PMA_TX_CGB does not reach its own and the next strip's CGBs once each"},
      {TV_FAULT::BONDING_10G_SKIPS_CHANNEL, "module: 4 bonding groups"},
      {TV_FAULT::RX_PIN_DIVIDER_ON_NEXT_STRIP, "refclk: S0_CH0_HSSI_REFCLK_DIVIDER does not reach its own strip's LC PLLs alone"},
      {TV_FAULT::CGB_ROTATION_LACKS_X6_BUNDLES, "tx clock: S0_CH0_HSSI_PMA_TX_CGB does not clock S0_CH1_HSSI_PMA_TX_CGB past the nodes barred"},
      {TV_FAULT::SECTION_OUT_OF_RANGE, "section_enum >= 0 && section_enum < HINF_DEVICE_SECTION_MAX"},
      {TV_FAULT::ROTATION_GROUP_LACKS_7795, "The request port must be part of a rotated output port group"},
      {TV_FAULT::CLUSTER_JOINS_RX_CHANNELS, "Non-matching Parents for blocks to be clustered"},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.found);
    const TV_CONFIG c = config(2, {k.fault});
    std::vector<std::string> found;
    try {
      use_config(c);
      TEST_TV_MODULE* module = make_module();
      module->create_device();
      found = DEVICE_DUMP_CHECKER(fpp_dump_device(*device()), c).check();
      const std::vector<std::string> own = module_violations(*module, c);
      found.insert(found.end(), own.begin(), own.end());
    } catch (const HOST_INTERNAL_ERROR& e) {
      found.push_back(e.text());
    }
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& v) { return v.rfind(k.found, 0) == 0; }))
        << "expected '" << k.found << "', found:\n" << ::testing::PrintToString(found);
    m_module.reset();
    hssi_destroy_device_data();
  }
}
