// The TERMOLAV device step: the placer's device that HSSI_MODULE::create_device builds on
// generated devices (clusters, routing networks, hard-IP, xN and power locations), its options,
// and the internal errors of broken device data.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/device/dygr_route_info.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_device_info.h"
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

class TvCreateDeviceTest : public TvModuleTest {};

TEST_F(TvCreateDeviceTest, TvS1Locations) {
  TEST_TV_MODULE* module = create_device(config(1));
  const std::map<std::string, std::size_t> counts = {
      {"HSSI_TX_CHANNEL_CLUSTER", 6}, {"HSSI_RX_CHANNEL_CLUSTER", 6}, {"CDR_PLL_MUX_CLUSTER", 6},   {"HSSI_REFCLK_CLUSTER", 1},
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
  // One group per PCS kind; each chain runs from the far end of the upward side (channel 5) to
  // channel 0.
  ASSERT_EQ(module->get_cp_bonding_utils().size(), 2u);
  EXPECT_EQ(module->m_location_to_cp_bonding_util.size(), 12u);
  const HSSI_CP_BONDING_UTIL* tx_group = module->get_cp_bonding_utils()[0];
  EXPECT_EQ(tx_group->num_channels(), 6);
  for (int c = 0; c < 6; ++c) {
    const FPP_LOCATION* tx = location("HSSI_TX_CHANNEL_CLUSTER_" + std::to_string(c));
    EXPECT_EQ(tx_group->channel_index(tx->id()), 5 - c);
    EXPECT_EQ(module->get_cp_bonding_util_of_location(tx->id()), tx_group);
  }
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
    const std::vector<FPP_RR_NODE*>& re_fanout = port->fanout().front()->fanout();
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
  cfg_set_value("ftv_module_hssi_pcie_hip_x1_lc_pll_index", "2");
  cfg_set_value("ftv_module_hssi_pcie_hip_x8_lc_pll_index", "0");
  create_device(config(2));
  EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X1_CLUSTER_0")).back(), "S1_T0_LC_PLL");
  EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X2_CLUSTER_0")).back(), "S0_T1_LC_PLL");
  EXPECT_EQ(child_names(location("HSSI_PCIE_HIP_X8_CLUSTER_0")).back(), "S0_T0_LC_PLL");
}

TEST_F(TvCreateDeviceTest, LcPllIndexOutOfRangeIsRefused) {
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
    // Of the clock input's sources only the one serving input 6815 is kept off xN routes.
    int marked = 0;
    for (const FPP_RR_NODE* source : cgb->rr_node(iport_symbol(6801))->fanin()) {
      if (!source->has_attribute(no_xn)) continue;
      ++marked;
      EXPECT_EQ(m_module->input_re_gid_to_input_port_index_pair(cgb->gid(), source->gid()).first, 6815);
    }
    EXPECT_EQ(marked, 1) << cgb->name();
    // The xN line reaches every CGB of the strip (the CGB itself too).
    const std::vector<FPP_RR_NODE*>& x6 = cgb->rr_node(sym("OPORT_X6_ONLY_BONDING"))->fanout();
    ASSERT_EQ(x6.size(), 6u) << cgb->name();
    for (const FPP_RR_NODE* n : x6) {
      EXPECT_EQ(n->port(), x6_in);
      EXPECT_EQ(n->location()->y() / 6, cgb->y() / 6);
    }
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

TEST_F(TvCreateDeviceTest, PowerRestrictionLocations) {
  create_device(config(2));
  // Five supplies times two strips, each with its strip's gid and the supply's legal voltages.
  const std::map<std::string, std::string> voltages = {{"POWER_SUPPLY_18", "1_0V,1_1V"}, {"POWER_SUPPLY_9", "1_0V,1_1V"},
                                                        {"POWER_SUPPLY_23", "1_0V"},      {"POWER_SUPPLY_22", "1_0V"},
                                                        {"POWER_SUPPLY_21", "1_0V"}};
  std::vector<std::string> names;
  for (const FPP_LOCATION* l : device()->locations()) {
    if (l->name().rfind("POWER_SUPPLY_", 0) == 0) names.push_back(l->name());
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
    const char* name;
    int strip;
    int supplies;
  };
  for (const RESTRICTED& r : {RESTRICTED{"HSSI_TX_CHANNEL_CLUSTER_7", 1, 4}, RESTRICTED{"S1_CH1_HSSI_PMA_RX_BUF", 1, 4},
                              RESTRICTED{"S0_HSSI_GEN3_PCIE_HIP", 0, 1}, RESTRICTED{"S1_CH0_CDR_PLL", 1, 3},
                              RESTRICTED{"HSSI_REFCLK_CLUSTER_1", 1, 3}, RESTRICTED{"S0_T1_LC_PLL", 0, 3}}) {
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

TEST_F(TvCreateDeviceTest, SecondDeviceStepRebuildsTheView) {
  TEST_TV_MODULE* module = create_device(config(1));
  const std::size_t first_size = device()->locations().size();
  EXPECT_TRUE(module->cleanup_device());
  module->replace_fpp_device();
  EXPECT_TRUE(module->create_device());
  EXPECT_EQ(device()->locations().size(), first_size);
  EXPECT_EQ(module->get_cp_bonding_utils().size(), 2u);
  EXPECT_FALSE(hssi_get_util()->get_device_info()->is_built());
}

TEST_F(TvCreateDeviceTest, DedicatedRefclkConstraint) {
  create_device(config(2));
  for (const FPP_LOCATION* divider : locations("HSSI_REFCLK_DIVIDER")) EXPECT_EQ(resources_named(divider, "HSSI_DEDICATED_REFCLK"), 1);
}

TEST_F(TvCreateDeviceTest, DedicatedRefclkConstraintOffIsReadOnce) {
  cfg_set_value("hssi_module_add_dedicated_refclk_constraint", "off");
  create_device(config(1));
  cfg_set_value("hssi_module_add_dedicated_refclk_constraint", "on");
  m_module->cleanup_device();
  m_module->replace_fpp_device();
  m_module->create_device();
  for (const FPP_LOCATION* divider : locations("HSSI_REFCLK_DIVIDER")) EXPECT_EQ(resources_named(divider, "HSSI_DEDICATED_REFCLK"), 0);
}

// Reference-clock blocks count when they are enabled and have an enabled divider location.
TEST_F(TvCreateDeviceTest, RefclkDividerLocations) {
  for (TV_FAULT fault : {TV_FAULT::DISABLED_REFCLK_BLOCK, TV_FAULT::DISABLED_REFCLK_DIVIDER}) {
    TEST_TV_MODULE* module = create_device(config(2, {fault}));
    EXPECT_EQ(module->get_num_refclk_locations(), 1);
    EXPECT_EQ(module->get_refclk_divider_location(0), nullptr);
    ASSERT_NE(module->get_refclk_divider_location(1), nullptr);
    EXPECT_EQ(module->get_refclk_divider_location(1)->name(), "S1_HSSI_REFCLK_DIVIDER");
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
