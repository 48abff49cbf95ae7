// The placement-framework adapter of the device builder: block locations and their resources,
// port and routing nodes, rotation groups, output crossbars, the core side of RW mode, clustered
// locations, and the internal errors of broken device data. Generated TERMOLAV devices, built with
// and without a module.
#include "periph/hssi/hssi_fpp_device_builder_if.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/fpp/fpp_device_dump.h"
#include "tests/hssi/hssi_device_builder_fixture.h"

namespace {

std::vector<std::string> names_of(const std::vector<FPP_LOCATION*>& locations) {
  std::vector<std::string> names;
  for (const FPP_LOCATION* l : locations) names.push_back(std::string(l->name()));
  return names;
}

std::vector<std::string> names_of(const std::vector<FPP_RR_NODE*>& nodes) {
  std::vector<std::string> names;
  for (const FPP_RR_NODE* n : nodes) names.push_back(n->location() != nullptr ? std::string(n->location()->name()) + "." + n->port().text() : n->name());
  return names;
}

FPP_SYMBOL sym(const char* name) { return FPP_SYMBOL::lookup(name); }

}  // namespace

class HssiFppDeviceBuilderIfTest : public HssiDeviceBuilderTest {
 protected:
  // The gid of the block of an element in a row of the grid (channel c sits in row c).
  uint32_t block(DEV_ELEMENT_ENUM element, int row) const {
    const DYGR_PLACE_INFO* place = info->get_place_info();
    for (int i = 0; i < place->get_num_element(element); ++i) {
      const int gid = place->get_global_id(element, i);
      if (place->get_block(gid)->get_y() == row) return static_cast<uint32_t>(gid);
    }
    ADD_FAILURE() << "no block of " << element << " in row " << row;
    return 0;
  }
  // The routing element of a block's port bit.
  uint32_t iport_re(uint32_t block_gid, int type, int index = 0) const {
    for (const HSSI_PORT_RECORD& r : info->get_iport_records()) {
      if (r.m_blk_gid == block_gid && r.get_iport_type() == type && r.m_index == index) return r.m_re_gid;
    }
    ADD_FAILURE() << "no input " << type << " on " << block_gid;
    return 0;
  }
  uint32_t oport_re(uint32_t block_gid, int type) const {
    for (const HSSI_PORT_RECORD& r : info->get_oport_records()) {
      if (r.m_blk_gid == block_gid && r.get_oport_type() == type) return r.m_re_gid;
    }
    ADD_FAILURE() << "no output " << type << " on " << block_gid;
    return 0;
  }
  FPP_LOCATION* location(const FPP_DEVICE& device, uint32_t block_gid) const {
    return device.get_location_by_payload(static_cast<int>(block_gid));
  }
  FPP_RR_NODE* node(const FPP_DEVICE& device, uint32_t re_gid) const { return device.get_rr_node_by_payload(static_cast<int>(re_gid)); }
  FPP_LOCATION* named(const FPP_DEVICE& device, const std::string& type, const std::string& name) const {
    for (FPP_LOCATION* l : device.get_locations(sym(type.c_str()))) {
      if (l->name() == name) return l;
    }
    ADD_FAILURE() << "no location " << name;
    return nullptr;
  }
  FPP_RR_NODE* node_named(const FPP_DEVICE& device, const std::string& name) const {
    for (FPP_RR_NODE* n : device.rr_nodes()) {
      if (n->name() == name) return n;
    }
    ADD_FAILURE() << "no node " << name;
    return nullptr;
  }
};

// ---------------------------------------------------------------------------------------------
// The same device with and without a module

class HssiFppDeviceBuilderIfPartTest : public HssiFppDeviceBuilderIfTest, public ::testing::WithParamInterface<int> {};

// The module's operations and the adapter's own rules make the same placer device, object for
// object and in the same order, on devices with and without hard IPs.
TEST_P(HssiFppDeviceBuilderIfPartTest, ModuleAndOwnRulesBuildTheSameDevice) {
  TV_CONFIG config;
  config.strips = GetParam();
  use_tv(config, false);
  build(own_device(), nullptr, false);
  make_module();
  build(module->get_fpp_device(), module.get(), false);
  const std::string own_dump = fpp_dump_device(own);
  EXPECT_EQ(fpp_dump_device(*module->get_fpp_device()), own_dump);
  EXPECT_EQ(own.get_locations(sym("HSSI_TX_CHANNEL_CLUSTER")).size(), 6u * config.strips);
  EXPECT_EQ(own.get_locations(element_symbol(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP)).size(), config.strips == 4 ? 2u : 0u);
  EXPECT_NE(own_dump.find("name=\"HSSI_RX_CHANNEL_CLUSTER_0_output_crossbar_0\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Parts, HssiFppDeviceBuilderIfPartTest, ::testing::Values(1, 4), [](const auto& p) {
  return "TV_S" + std::to_string(p.param);
});

// ---------------------------------------------------------------------------------------------
// Block locations

TEST_F(HssiFppDeviceBuilderIfTest, BlockLocationsCarryGidNameCoordinateAndMergeResources) {
  use_tv(TV_CONFIG(), false);
  build(own_device(), nullptr, false);
  const DEV_DIE_INFO* die = info->get_die_info();

  struct CASE {
    DEV_ELEMENT_ENUM element;
    int row;
    std::vector<std::string> resources;  // "name:merge flag"
  };
  const CASE cases[] = {
      {DEV_ELEMENT_HSSI_PMA_TX_CGB, 1, {"MERGE_GROUP:0"}},
      {DEV_ELEMENT_HSSI_PMA_AUX, 0, {"MERGE_GROUP:0"}},
      {DEV_ELEMENT_HSSI_FXMM_INTERFACE, 0, {"MERGE_GROUP:0", "HSSI_FXMM_INTERFACE_GROUP:1"}},
      {DEV_ELEMENT_CDR_PLL, 2, {}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(dstr_get_debug_string(c.element));
    const uint32_t gid = block(c.element, c.row);
    FPP_LOCATION* loc = location(own, gid);
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->type(), element_symbol(c.element));
    EXPECT_EQ(loc->name(), die->get_name(static_cast<int>(gid)));
    const DYGR_PLACE_BLOCK* b = info->get_place_info()->get_block(static_cast<int>(gid));
    EXPECT_TRUE(loc->has_exact_coordinate());
    EXPECT_EQ(std::vector<int>({loc->x(), loc->y(), loc->z()}), std::vector<int>({b->get_x(), b->get_y(), b->get_sub_location()}));
    std::vector<std::string> resources;
    for (const FPP_LOCATION::RESOURCE_REF& r : loc->resources()) {
      EXPECT_TRUE(r.owned);
      resources.push_back(r.resource->name().text() + ":" + std::to_string(r.resource->merge_flag()));
    }
    EXPECT_EQ(resources, c.resources);
    EXPECT_EQ(loc->allows_mergable_cells(), !c.resources.empty());
  }

  // A second call for a gid makes nothing; a gid without an element makes nothing.
  HSSI_FPP_DEVICE_BUILDER_IF adapter(data, info, nullptr, &symbols, &own, false, false, false);
  const std::size_t count = own.locations().size();
  adapter.create_location(block(DEV_ELEMENT_CDR_PLL, 2));
  adapter.create_location(0x7ffffff0u);
  EXPECT_EQ(own.locations().size(), count);
}

// An FXMM interface block that the tables do not list as mergeable still gets its interface group
// (and nothing else), and forbids mergeable cells.
TEST_F(HssiFppDeviceBuilderIfTest, FxmmInterfaceGroupDoesNotDependOnMerging) {
  use_tv(TV_CONFIG(), false, [](HINF_DEVICE_DATA* tables) {
    std::vector<DEV_ELEMENT_ENUM>& mergeable = tables->mergeable_elements();
    mergeable.erase(std::remove(mergeable.begin(), mergeable.end(), DEV_ELEMENT_HSSI_FXMM_INTERFACE), mergeable.end());
  });
  build(own_device(), nullptr, false);
  FPP_LOCATION* loc = location(own, block(DEV_ELEMENT_HSSI_FXMM_INTERFACE, 0));
  ASSERT_NE(loc, nullptr);
  std::vector<std::string> resources;
  for (const FPP_LOCATION::RESOURCE_REF& r : loc->resources()) {
    resources.push_back(r.resource->name().text() + ":" + std::to_string(r.resource->merge_flag()));
  }
  EXPECT_EQ(resources, std::vector<std::string>{"HSSI_FXMM_INTERFACE_GROUP:1"});
  EXPECT_FALSE(loc->allows_mergable_cells());
}

// ---------------------------------------------------------------------------------------------
// Ports and routing nodes

// TV mode: the routed ports of a CGB's rotation group share one node of the group's capacity;
// the routing elements of ports other than the preferred one cost more.
TEST_F(HssiFppDeviceBuilderIfTest, TvRotationGroupSharesOneNode) {
  use_tv(TV_CONFIG(), false);
  build(own_device(), nullptr, false);
  const uint32_t cgb = block(DEV_ELEMENT_HSSI_PMA_TX_CGB, 0);
  FPP_RR_NODE* group = location(own, cgb)->rr_node(sym("IPORT_6801"));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->capacity(), 9);
  for (int port : {6801, 6799, 9605, 6815}) {
    SCOPED_TRACE(port);
    FPP_RR_NODE* re = node(own, iport_re(cgb, port));
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(re->location(), nullptr);
    EXPECT_EQ(re->fanout(), std::vector<FPP_RR_NODE*>{group});
    EXPECT_EQ(re->base_cost(), port == 6801 ? 1 : 5);
  }
  for (const char* absent : {"IPORT_6799", "IPORT_9605"}) EXPECT_EQ(location(own, cgb)->rr_node(sym(absent)), nullptr);
}

// RW mode: one crossbar per group, named after the block's location, feeds a node per port of the
// group; each routing element feeds its own port's node and the crossbar.
TEST_F(HssiFppDeviceBuilderIfTest, RwRotationGroupGetsAnInputCrossbar) {
  use_tv(TV_CONFIG(), true);
  make_module();
  build(module->get_fpp_device(), module.get(), true);
  const FPP_DEVICE& device = *module->get_fpp_device();
  const uint32_t cgb = block(DEV_ELEMENT_HSSI_PMA_TX_CGB, 1);
  FPP_LOCATION* loc = location(device, cgb);
  // The crossbar's number counts the crossbars made before it; the CGB's is the only one named
  // after its location.
  FPP_RR_NODE* crossbar = nullptr;
  for (FPP_RR_NODE* n : device.rr_nodes()) {
    if (n->name().rfind(std::string(loc->name()) + "_input_crossbar_", 0) == 0) {
      EXPECT_EQ(crossbar, nullptr);
      crossbar = n;
    }
  }
  ASSERT_NE(crossbar, nullptr);
  EXPECT_EQ(crossbar->capacity(), 9);
  EXPECT_TRUE(crossbar->has_attribute(sym("HSSI_NO_ROTATE_IPORT")));
  const std::string at = std::string(loc->name()) + ".";
  EXPECT_EQ(names_of(crossbar->fanout()), (std::vector<std::string>{at + "IPORT_6801", at + "IPORT_6799", at + "IPORT_6800", at + "IPORT_9605",
                                                                     at + "IPORT_9606", at + "IPORT_6813", at + "IPORT_6814", at + "IPORT_6815",
                                                                     at + "IPORT_6816"}));
  for (FPP_RR_NODE* port : crossbar->fanout()) EXPECT_EQ(port->fanin().front(), crossbar);
  for (int port : {6801, 6799, 9605, 6815}) {
    FPP_RR_NODE* re = node(device, iport_re(cgb, port));
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(names_of(re->fanout()), (std::vector<std::string>{at + "IPORT_" + std::to_string(port), crossbar->name()}));
  }
}

// An output port with one location of its type and no rotation group is the routing element's
// node itself; a rotated output gets a node of its own behind the port's node, and the cluster's
// output crossbar joins the group's ports.
TEST_F(HssiFppDeviceBuilderIfTest, OutputPortsAndOutputCrossbars) {
  use_tv(TV_CONFIG(), false);
  build(own_device(), nullptr, false);
  const uint32_t serializer = block(DEV_ELEMENT_HSSI_PMA_TX_SER, 0);
  FPP_RR_NODE* serial_out = node(own, oport_re(serializer, 4778));
  ASSERT_NE(serial_out, nullptr);
  EXPECT_EQ(serial_out, location(own, serializer)->rr_node(sym("OPORT_4778")));

  const uint32_t rx_pma_if = block(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, 0);
  const uint32_t rx_pld_if = block(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 0);
  FPP_RR_NODE* clock_re = node(own, oport_re(rx_pma_if, 7795));
  FPP_RR_NODE* clock_port = location(own, rx_pma_if)->rr_node(sym("OPORT_7795"));
  FPP_RR_NODE* partner_port = location(own, rx_pld_if)->rr_node(sym("OPORT_7829"));
  ASSERT_NE(clock_re, nullptr);
  ASSERT_NE(clock_port, nullptr);
  ASSERT_NE(partner_port, nullptr);
  EXPECT_EQ(clock_re->location(), nullptr);

  FPP_RR_NODE* crossbar = node_named(own, "HSSI_RX_CHANNEL_CLUSTER_0_output_crossbar_0");
  ASSERT_NE(crossbar, nullptr);
  EXPECT_EQ(crossbar->capacity(), 2);
  EXPECT_TRUE(crossbar->has_attribute(sym("HSSI_NO_ROTATE_OPORT")));
  EXPECT_EQ(clock_port->fanout(), (std::vector<FPP_RR_NODE*>{clock_re, crossbar}));
  EXPECT_EQ(crossbar->fanout(), (std::vector<FPP_RR_NODE*>{clock_re, partner_port->fanout().front()}));
  EXPECT_EQ(partner_port->fanout().back(), crossbar);
  // Six RX and six TX channel clusters, one crossbar each, numbered across the groups.
  EXPECT_NE(node_named(own, "HSSI_TX_CHANNEL_CLUSTER_5_output_crossbar_11"), nullptr);
}

// A port listed twice in its output rotation group joins the crossbar once: the crossbar never
// feeds itself.
TEST_F(HssiFppDeviceBuilderIfTest, PortListedTwiceJoinsTheOutputCrossbarOnce) {
  use_tv(TV_CONFIG(), false, [](HINF_DEVICE_DATA* tables) {
    std::vector<HINF_ELEMENT_OPORT_INFO>& rx = tables->oport_rotation_infos().front().m_oports;
    rx.push_back(rx.front());
  });
  build(own_device(), nullptr, false);
  FPP_RR_NODE* crossbar = node_named(own, "HSSI_RX_CHANNEL_CLUSTER_0_output_crossbar_0");
  ASSERT_NE(crossbar, nullptr);
  EXPECT_EQ(crossbar->capacity(), 3);
  EXPECT_EQ(crossbar->fanout().size(), 2u);
  EXPECT_EQ(std::count(crossbar->fanout().begin(), crossbar->fanout().end(), crossbar), 0);
  const FPP_RR_NODE* clock_port = location(own, block(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, 0))->rr_node(sym("OPORT_7795"));
  EXPECT_EQ(std::count(clock_port->fanout().begin(), clock_port->fanout().end(), crossbar), 1);
}

// The module's own operations: a block's location and a routing element's node are made once
// per gid, named after it and placed where the device database puts it.
TEST_F(HssiFppDeviceBuilderIfTest, ModuleMakesLocationsAndNodesOncePerGid) {
  use_tv(TV_CONFIG(), false);
  make_module();
  const uint32_t cgb = block(DEV_ELEMENT_HSSI_PMA_TX_CGB, 2);
  const int gid = static_cast<int>(cgb);
  const FPP_SYMBOL type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  FPP_LOCATION* loc = module->create_location_with_gid(type, gid, false);
  EXPECT_EQ(module->create_location_with_gid(type, gid, true), loc);
  EXPECT_EQ(loc->name(), "S0_CH2_HSSI_PMA_TX_CGB");
  EXPECT_EQ(loc->payload(), gid);
  EXPECT_TRUE(loc->allows_mergable_cells());
  EXPECT_EQ(std::vector<int>({loc->x(), loc->y(), loc->z()}), std::vector<int>({0, 2, 4}));

  const int re = static_cast<int>(iport_re(cgb, 6813));
  FPP_RR_NODE* node = module->create_or_get_node(re, loc, FPP_SYMBOL::use("IPORT_6813"));
  EXPECT_EQ(module->create_or_get_node(re, nullptr, FPP_NULL), node);
  EXPECT_EQ(node->location(), loc);
  EXPECT_EQ(node->payload(), re);
  EXPECT_EQ(node->name(), info->get_die_info()->get_name(re));
  EXPECT_EQ(std::vector<int>({node->x(), node->y(), node->z()}), std::vector<int>({0, 2, 4}));

  HOST_INTERNAL_ERROR e = expect_internal_error([&] { module->create_location_with_gid(type, DEV_ILLEGAL_GLOBAL_ID, true); });
  EXPECT_EQ(e.text(), "gid != DEV_ILLEGAL_GLOBAL_ID");
  EXPECT_EQ(e.source(), "host/pcc/pcc_module");
}

// RW mode: the core drives shared input ports through one crossbar per port whose capacity counts
// the sharing elements; outputs reach the core through one node per port; the core routing node
// is fed only while "hssi_enable_core_routing_node" is on.
TEST_F(HssiFppDeviceBuilderIfTest, RwCoreSide) {
  use_tv(TV_CONFIG(), true);
  for (bool core_routing : {true, false}) {
    SCOPED_TRACE(core_routing);
    cfg_set_value("hssi_enable_core_routing_node", core_routing ? "on" : "off");
    make_module();
    build(module->get_fpp_device(), module.get(), true);
    const FPP_DEVICE& device = *module->get_fpp_device();
    ASSERT_EQ(device.get_locations(sym("HSSI_PLD_INTERFACE")).size(), 1u);
    FPP_LOCATION* pld = device.get_locations(sym("HSSI_PLD_INTERFACE")).front();
    EXPECT_EQ(pld->name(), "HSSI_PLD_INTERFACE");
    EXPECT_EQ(pld->rr_node(sym("HSSI_TO_PLD_IN"))->capacity(), INT_MAX);

    FPP_RR_NODE* crossbar = node_named(device, "PLD_TO_HSSI_OUT-HSSI_TX_PLD_PCS_INTERFACE-IPORT_6888-0-crossbar");
    ASSERT_NE(crossbar, nullptr);
    EXPECT_EQ(crossbar->capacity(), 6);
    std::vector<std::string> sources;
    for (const std::string& name : names_of(crossbar->fanin())) sources.push_back(name.substr(name.rfind('-')));
    EXPECT_EQ(sources, (std::vector<std::string>{"-0", "-1", "-2", "-3", "-4", "-5"}));
    EXPECT_EQ(crossbar->fanout().size(), 6u);

    FPP_RR_NODE* to_pld = pld->rr_node(sym("HSSI_TO_PLD_IN-HSSI_RX_PCS_PMA_INTERFACE-OPORT_7795-0"));
    ASSERT_NE(to_pld, nullptr);
    EXPECT_EQ(to_pld->capacity(), INT_MAX);
    EXPECT_FALSE(to_pld->fanin().empty());
    EXPECT_EQ(device.core_routing_node()->fanin().empty(), !core_routing);
  }
}

// A logical bundle link between two blocks is one edge however often it is announced.
TEST_F(HssiFppDeviceBuilderIfTest, LogicalBundleLinkIsMadeOnce) {
  use_tv(TV_CONFIG(), false);
  build(own_device(), nullptr, false);
  HSSI_FPP_DEVICE_BUILDER_IF adapter(data, info, nullptr, &symbols, &own, false, false, false);
  const uint32_t src = block(DEV_ELEMENT_HSSI_8G_RX_PCS, 0);
  const uint32_t dst = block(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 0);
  adapter.create_logical_bundle_link(src, dst);
  adapter.create_logical_bundle_link(src, dst);
  adapter.create_logical_bundle_link(src, 0x7ffffff0u);  // no location: nothing
  FPP_RR_NODE* out = location(own, src)->rr_node(sym("HSSI_OPORT_LOGICAL_BUNDLE"));
  FPP_RR_NODE* in = location(own, dst)->rr_node(sym("HSSI_IPORT_LOGICAL_BUNDLE"));
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(out->fanout(), std::vector<FPP_RR_NODE*>{in});
  EXPECT_EQ(out->capacity(), 1);
  EXPECT_EQ(in->capacity(), INT_MAX);
}

// ---------------------------------------------------------------------------------------------
// Clustered locations

// Each connected pair of blocks lands in one location per cluster type, numbered per type; a
// block with a parent cluster type joins through that cluster (an I/O buffer through the I/O
// module's cluster of its pins); a CGB joins its channel's TX cluster; the reference-clock cluster
// holds the divider and its pins' I/O cluster.
TEST_F(HssiFppDeviceBuilderIfTest, ClusterLocationsOfTheGeneratedDevice) {
  use_tv(TV_CONFIG(), false);
  build(own_device(), nullptr, false);
  EXPECT_EQ(names_of(own.get_locations(sym("CDR_PLL_MUX_CLUSTER"))).back(), "CDR_PLL_MUX_CLUSTER_5");
  EXPECT_EQ(names_of(named(own, "CDR_PLL_MUX_CLUSTER", "CDR_PLL_MUX_CLUSTER_0")->children()),
            (std::vector<std::string>{"S0_CH0_HSSI_PMA_CDR_REFCLK_SELECT_MUX", "S0_CH0_CDR_PLL"}));
  EXPECT_EQ(names_of(named(own, "HSSI_RX_CHANNEL_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER_0")->children()),
            (std::vector<std::string>{"S0_CH0_RX_IO_PINS", "S0_CH0_HSSI_PMA_RX_BUF", "CDR_PLL_MUX_CLUSTER_0",
                                      "S0_CH0_HSSI_PMA_RX_DESER", "S0_CH0_HSSI_RX_PCS_PMA_INTERFACE", "S0_CH0_HSSI_8G_RX_PCS",
                                      "S0_CH0_HSSI_RX_PLD_PCS_INTERFACE", "S0_CH0_HSSI_10G_RX_PCS", "S0_CH0_HSSI_RX_PCS_3"}));
  EXPECT_EQ(names_of(named(own, "HSSI_TX_CHANNEL_CLUSTER", "HSSI_TX_CHANNEL_CLUSTER_3")->children()),
            (std::vector<std::string>{"S0_CH3_HSSI_TX_PLD_PCS_INTERFACE", "S0_CH3_HSSI_8G_TX_PCS", "S0_CH3_HSSI_TX_PCS_PMA_INTERFACE",
                                      "S0_CH3_HSSI_10G_TX_PCS", "S0_CH3_HSSI_TX_PCS_3", "S0_CH3_HSSI_PMA_TX_SER",
                                      "S0_CH3_HSSI_PMA_TX_BUF", "S0_CH3_TX_IO_PINS", "S0_CH3_HSSI_PMA_TX_CGB"}));
  // A reference clock on each channel's RX pins (their I/O cluster also the RX channel cluster's)
  // and one on the strip's dedicated pins, each with the divider its pins feed.
  std::vector<std::vector<std::string>> refclks;
  for (const FPP_LOCATION* l : own.get_locations(sym("HSSI_REFCLK_CLUSTER"))) refclks.push_back(names_of(l->children()));
  EXPECT_EQ(refclks, (std::vector<std::vector<std::string>>{
                         {"S0_CH0_RX_IO_PINS", "S0_CH0_HSSI_REFCLK_DIVIDER"}, {"S0_CH1_RX_IO_PINS", "S0_CH1_HSSI_REFCLK_DIVIDER"},
                         {"S0_CH2_RX_IO_PINS", "S0_CH2_HSSI_REFCLK_DIVIDER"}, {"S0_CH3_RX_IO_PINS", "S0_CH3_HSSI_REFCLK_DIVIDER"},
                         {"S0_CH4_RX_IO_PINS", "S0_CH4_HSSI_REFCLK_DIVIDER"}, {"S0_CH5_RX_IO_PINS", "S0_CH5_HSSI_REFCLK_DIVIDER"},
                         {"S0_REFCLK_IO_PINS", "S0_HSSI_REFCLK_DIVIDER"}}));
  EXPECT_EQ(named(own, "IO_CLUSTER", "S0_CH0_RX_IO_PINS")->parents().size(), 2u);
  EXPECT_EQ(names_of(named(own, "IO_CLUSTER", "S0_REFCLK_IO_PINS")->children()),
            (std::vector<std::string>{"S0_REFCLK_P", "S0_REFCLK_N", "S0_REFCLK_IO_INPUT_BUFFER"}));
  // Without bonded-pad resources (TV), no cluster counts its pads.
  EXPECT_FALSE(named(own, "HSSI_RX_CHANNEL_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER_0")->has_resource(sym("HSSI_BONDED_IO_PADS")));
}

// The cluster infos are applied in list order: the CDR PLL clusters come first so that the RX
// channel cluster takes the CDR PLL in through its cluster. Listed after it, the RX cluster holds
// the CDR PLL block itself and the later CDR PLL cluster stays outside.
TEST_F(HssiFppDeviceBuilderIfTest, ClusterInfoOrderDecidesTheHierarchy) {
  use_tv(TV_CONFIG(), false, [](HINF_DEVICE_DATA* tables) {
    std::vector<HINF_CLUSTER_INFO>& infos = tables->cluster_infos();
    std::rotate(infos.begin(), infos.begin() + 1, infos.begin() + 2);  // RX channel before CDR PLL
  });
  build(own_device(), nullptr, false);
  const std::vector<std::string> rx = names_of(named(own, "HSSI_RX_CHANNEL_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER_0")->children());
  EXPECT_NE(std::find(rx.begin(), rx.end(), "S0_CH0_CDR_PLL"), rx.end());
  EXPECT_EQ(std::find(rx.begin(), rx.end(), "CDR_PLL_MUX_CLUSTER_0"), rx.end());
  FPP_LOCATION* cdr_pll = location(own, block(DEV_ELEMENT_CDR_PLL, 0));
  EXPECT_EQ(names_of(cdr_pll->parents()), (std::vector<std::string>{"HSSI_RX_CHANNEL_CLUSTER_0", "CDR_PLL_MUX_CLUSTER_0"}));
}

// A connection that joins blocks already in two different clusters of the type breaks the
// device data: the 8G RX PCS bonding chain links neighbouring channels.
TEST_F(HssiFppDeviceBuilderIfTest, BlocksOfTwoClustersCannotBeJoined) {
  TV_CONFIG config;
  config.faults = {TV_FAULT::CLUSTER_JOINS_RX_CHANNELS};
  use_tv(config, false);
  for (bool with_module : {false, true}) {
    SCOPED_TRACE(with_module);
    HOST_INTERNAL_ERROR e = expect_internal_error([&] {
      if (with_module) {
        make_module();
        build(module->get_fpp_device(), module.get(), false);
      } else {
        build(own_device(), nullptr, false);
      }
    });
    EXPECT_EQ(e.text(), "Non-matching Parents for blocks to be clustered");
    EXPECT_EQ(e.source(), with_module ? "host/pcc/pcc_module" : "periph/hssi/hssi_fpp_device_builder_if");
  }
}

// Sibling blocks: in TV mode a block of a listed element that shares its device parent with a
// clustered leaf joins the cluster even without a connection of its own; RW mode skips this.
TEST_F(HssiFppDeviceBuilderIfTest, SiblingBlocksJoinOnlyInTvMode) {
  use_tv(TV_CONFIG(), false, [](HINF_DEVICE_DATA* tables) {
    // The RX cluster's connections of the third RX PCS kind name ports it does not have: the
    // element stays listed, but no connection reaches its blocks.
    for (HINF_CLUSTER_CONNECTION& c : tables->cluster_infos()[1].connections) {
      if (c.src_element == DEV_ELEMENT_HSSI_RX_PCS_3) c.src_oport = static_cast<DB_OUTPUT_PORT_TYPE>(1);
      if (c.dst_element == DEV_ELEMENT_HSSI_RX_PCS_3) c.dst_iport = static_cast<DB_INPUT_PORT_TYPE>(1);
    }
  });
  for (bool skip_sibling_blocks : {false, true}) {
    SCOPED_TRACE(skip_sibling_blocks);
    FPP_DEVICE device;
    HSSI_FPP_DEVICE_BUILDER_IF adapter(data, info, nullptr, &symbols, &device, false, skip_sibling_blocks, false);
    HSSI_DEVICE_BUILDER(data, info, &adapter, false).build();
    const std::vector<std::string> rx = names_of(named(device, "HSSI_RX_CHANNEL_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER_2")->children());
    EXPECT_EQ(std::count(rx.begin(), rx.end(), "S0_CH2_HSSI_RX_PCS_3"), skip_sibling_blocks ? 0 : 1);
    EXPECT_EQ(std::count(rx.begin(), rx.end(), "S0_CH2_HSSI_10G_RX_PCS"), 1);
  }
}

// RW mode: a cluster with bonded pads offers their count; one without pads offers nothing.
TEST_F(HssiFppDeviceBuilderIfTest, ClustersCountTheirBondedPads) {
  use_tv(TV_CONFIG(), true);
  make_module();
  build(module->get_fpp_device(), module.get(), true);
  const FPP_DEVICE& device = *module->get_fpp_device();
  for (const char* type : {"HSSI_RX_CHANNEL_CLUSTER", "HSSI_TX_CHANNEL_CLUSTER", "HSSI_REFCLK_CLUSTER", "CDR_PLL_MUX_CLUSTER"}) {
    SCOPED_TRACE(type);
    const FPP_LOCATION* cluster = device.get_locations(sym(type)).front();
    const auto bonded = std::find_if(cluster->resources().begin(), cluster->resources().end(),
                                     [](const FPP_LOCATION::RESOURCE_REF& r) { return r.resource->name() == sym("HSSI_BONDED_IO_PADS"); });
    if (std::string(type) == "CDR_PLL_MUX_CLUSTER") {
      EXPECT_EQ(bonded, cluster->resources().end());
      continue;
    }
    ASSERT_NE(bonded, cluster->resources().end());
    EXPECT_EQ(bonded->resource->kind(), FPP_RESOURCE::SIMPLE);
    EXPECT_EQ(bonded->resource->count(), 2);
    EXPECT_EQ(bonded->resource->amount(), 1);
  }
}

// Merge rule: unless "relax_periphery_merging_restrictions" is on (the default), a cluster that
// takes in a block forbidding mergeable cells forbids them too. Here a cluster of a CGB and its
// serializer (both mergeable) takes in the TX buffer (not mergeable).
class HssiFppDeviceBuilderIfMergeRuleTest : public HssiFppDeviceBuilderIfTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HssiFppDeviceBuilderIfMergeRuleTest, ClusterTakingAnUnmergeableBlock) {
  // The option it sets is read once per process.
  in_own_process([&] {
    const bool relax = GetParam();
    cfg_set_value("relax_periphery_merging_restrictions", relax ? "on" : "off");
    use_tv(TV_CONFIG(), false, [](HINF_DEVICE_DATA* tables) {
      const auto none = HINF_CLUSTER_TYPE_NONE;
      tables->cluster_infos() = {{HINF_CLUSTER_TYPE_DUPLEX_CHANNEL,
                                  {{DEV_ELEMENT_HSSI_PMA_TX_CGB, static_cast<DB_OUTPUT_PORT_TYPE>(4194), none, DEV_ELEMENT_HSSI_PMA_TX_SER,
                                    static_cast<DB_INPUT_PORT_TYPE>(3077), none},
                                   {DEV_ELEMENT_HSSI_PMA_TX_SER, static_cast<DB_OUTPUT_PORT_TYPE>(4778), none, DEV_ELEMENT_HSSI_PMA_TX_BUF,
                                    static_cast<DB_INPUT_PORT_TYPE>(6353), none}}}};
    });
    for (bool with_module : {false, true}) {
      SCOPED_TRACE(with_module);
      FPP_DEVICE* device = with_module ? make_module()->get_fpp_device() : own_device();
      build(device, with_module ? module.get() : nullptr, false);
      FPP_LOCATION* cluster = named(*device, "HSSI_DUPLEX_CHANNEL_CLUSTER", "HSSI_DUPLEX_CHANNEL_CLUSTER_0");
      EXPECT_EQ(cluster->children().size(), 3u);
      EXPECT_EQ(cluster->allows_mergable_cells(), relax);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Relax, HssiFppDeviceBuilderIfMergeRuleTest, ::testing::Bool(), [](const auto& p) {
  return p.param ? std::string("On") : std::string("Off");
});

// ---------------------------------------------------------------------------------------------
// Internal errors of broken device data

TEST_F(HssiFppDeviceBuilderIfTest, BrokenDeviceDataIsAnInternalError) {
  use_tv(TV_CONFIG(), false);
  const uint32_t cgb = block(DEV_ELEMENT_HSSI_PMA_TX_CGB, 0);
  const uint32_t serializer = block(DEV_ELEMENT_HSSI_PMA_TX_SER, 0);
  const FPP_SYMBOL other_type = FPP_SYMBOL::use("OTHER_TYPE");
  struct CASE {
    const char* text;
    bool input_crossbars;
    std::function<void(HSSI_FPP_DEVICE_BUILDER_IF&, FPP_DEVICE&)> run;
  };
  const CASE cases[] = {
      {"gid != DEV_ILLEGAL_GLOBAL_ID", false, [](auto& a, auto&) { a.create_location(0xffffffffu); }},
      // A core source's gid has an element but no place block.
      {"place_block != NULL", false,
       [&](auto& a, auto&) { a.create_location(static_cast<uint32_t>(info->get_die_info()->get_instance_global_id(tv::E_CSRC, 0))); }},
      // The block's location is not of the port's location type.
      {"!ancestors.empty()", false,
       [&](auto& a, auto& d) {
         d.create_location(other_type, "serializer", static_cast<int>(serializer));
         a.create_oport_rr_node(serializer, oport_re(serializer, 4778), static_cast<DB_OUTPUT_PORT_TYPE>(4778), 0, false);
       }},
      {"ancestor_location != NULL", true,
       [&](auto& a, auto& d) {
         d.create_location(other_type, "cgb", static_cast<int>(cgb));
         a.create_iport_rr_node(cgb, iport_re(cgb, 6801), static_cast<DB_INPUT_PORT_TYPE>(6801), 0, false);
       }},
      // Two locations of the port's type above the block both lack the port's node.
      {"!found_parent_with_missing_inclk", false,
       [&](auto& a, auto& d) {
         a.create_location(serializer);
         FPP_LOCATION* twin = d.create_location(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_SER), "twin");
         twin->add_child(d.get_location_by_payload(static_cast<int>(serializer)));
         a.create_iport_rr_node(serializer, iport_re(serializer, 3077), static_cast<DB_INPUT_PORT_TYPE>(3077), 0, false);
       }},
      // A rotated port's node made before the group's crossbar has no crossbar in front of it.
      {"logical_rr_node->fanin().size() == 1", true,
       [&](auto& a, auto& d) {
         a.create_location(cgb);
         FPP_RR_NODE::create(d.get_location_by_payload(static_cast<int>(cgb)), FPP_SYMBOL::use("IPORT_6799"));
         a.create_iport_rr_node(cgb, iport_re(cgb, 6799), static_cast<DB_INPUT_PORT_TYPE>(6799), 0, false);
       }},
      // An output port's node that stands for another routing element already.
      {"port_rr_node->gid() == FPP_NO_GID", false,
       [&](auto& a, auto& d) {
         a.create_location(serializer);
         FPP_RR_NODE* taken = FPP_RR_NODE::create(d.get_location_by_payload(static_cast<int>(serializer)), FPP_SYMBOL::use("OPORT_4778"));
         taken->set_payload(static_cast<int>(iport_re(serializer, 3077)));
         a.create_oport_rr_node(serializer, oport_re(serializer, 4778), static_cast<DB_OUTPUT_PORT_TYPE>(4778), 0, false);
       }},
      {"m_module != NULL", true, [](auto& a, auto&) { a.create_pld_interface(); }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    FPP_DEVICE device;
    HSSI_FPP_DEVICE_BUILDER_IF adapter(data, info, nullptr, &symbols, &device, c.input_crossbars, false, false);
    HOST_INTERNAL_ERROR e = expect_internal_error([&] { c.run(adapter, device); });
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.domain(), "HSSI");
    EXPECT_EQ(e.source(), "periph/hssi/hssi_fpp_device_builder_if");
  }
}

// An output rotation group without a cluster type must name its ports.
TEST_F(HssiFppDeviceBuilderIfTest, OutputRotationGroupWithoutPortsIsAnInternalError) {
  use_tv(TV_CONFIG(), false, [](HINF_DEVICE_DATA* tables) { tables->oport_rotation_infos().push_back({HINF_CLUSTER_TYPE_NONE, {}}); });
  HOST_INTERNAL_ERROR e = expect_internal_error([&] { build(own_device(), nullptr, false); });
  EXPECT_EQ(e.text(), "!(oport_rotation_info_iter->m_oports.empty())");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_fpp_device_builder_if");
}
