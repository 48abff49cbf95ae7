// The clock-output core routing node: which fan-outs of the core routing node it takes, and the
// internal errors of a device without the core's side.
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "host/fpp/fpp_device.h"
#include "tests/support/host_fixture.h"

class HssiClkoutCoreRoutingTest : public HostTest {};

// Of the core routing node's three fan-outs, the first reaches CLKMUX_0, a clock mux able to
// drive periphery clocks; the node takes the other two (CLKMUX_1 holds NOT_PCLK, LAB_0 is no mux).
TEST_F(HssiClkoutCoreRoutingTest, AvoidsClockMuxesThatDrivePeripheryClocks) {
  FPP_DEVICE device;
  FPP_RR_NODE* core = fpp_make_core_routing(&device);
  FPP_RR_NODE* node = hssi_create_and_connect_hssi_clkout_core_routing_node(&device);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->name(), "hssi clkout core routing");
  EXPECT_EQ(node->location(), nullptr);
  EXPECT_EQ(node->capacity(), INT_MAX);
  EXPECT_EQ(node->base_cost(), FPP_RR_NODE::max_base_cost());
  EXPECT_EQ(node->fanout(), (std::vector<FPP_RR_NODE*>{core->fanout()[1], core->fanout()[2]}));
}

TEST_F(HssiClkoutCoreRoutingTest, DeviceWithoutTheCoreSideIsAnInternalError) {
  struct CASE {
    const char* text;
    std::function<FPP_DEVICE*(FPP_DEVICE&)> setup;
  };
  const CASE cases[] = {
      {"fpp_device != NULL", [](FPP_DEVICE&) -> FPP_DEVICE* { return nullptr; }},
      {"core_routing != NULL", [](FPP_DEVICE& d) { return &d; }},
      {"!core_routing->fanout().empty()",
       [](FPP_DEVICE& d) {
         d.set_core_routing_node(FPP_RR_NODE::create(&d, "core routing"));
         return &d;
       }},
      // Every fan-out of the core routing node reaches a periphery-clock mux.
      {"!hssi_clkout_core_node->fanout().empty()",
       [](FPP_DEVICE& d) {
         FPP_RR_NODE* core = fpp_make_core_routing(&d);
         core->remove_fanout(core->fanout()[2]);
         core->remove_fanout(core->fanout()[1]);
         return &d;
       }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    FPP_DEVICE device;
    FPP_DEVICE* given = c.setup(device);
    HOST_INTERNAL_ERROR e = expect_internal_error([&] { hssi_create_and_connect_hssi_clkout_core_routing_node(given); });
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.domain(), "HSSI");
    EXPECT_EQ(e.source(), "periph/hssi/hssi_fpp_clkout_core_routing");
  }
}

// The core's symbols must exist before the node is made.
TEST_F(HssiClkoutCoreRoutingTest, CoreSymbolsMustBeKnown) {
  // Symbols live as long as the process: a new one has made none yet.
  in_own_process([&] {
    FPP_DEVICE device;
    FPP_RR_NODE* core = FPP_RR_NODE::create(&device, "core routing");
    core->add_fanout(FPP_RR_NODE::create(&device));
    device.set_core_routing_node(core);
    ASSERT_FALSE(FPP_SYMBOL::lookup("CLKMUX_GROUP"));
    EXPECT_EQ(expect_internal_error([&] { hssi_create_and_connect_hssi_clkout_core_routing_node(&device); }).text(),
              "CLKMUX_GROUP != FPP_NULL");
    FPP_SYMBOL::use("CLKMUX_GROUP");
    ASSERT_FALSE(FPP_SYMBOL::lookup("NOT_PCLK"));
    EXPECT_EQ(expect_internal_error([&] { hssi_create_and_connect_hssi_clkout_core_routing_node(&device); }).text(), "NOT_PCLK != FPP_NULL");
    FPP_SYMBOL::use("NOT_PCLK");
    EXPECT_EQ(hssi_create_and_connect_hssi_clkout_core_routing_node(&device)->fanout(), core->fanout());
  });
}
