// The IQTXRX clock-routing builder's device side: ENABLE and DISABLE nodes of the channel
// locations, the driver search, the line marks and the routing-element name rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/device/dygr_route_info.h"
#include "host/devices/tv_numbers.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "tests/hssi/hssi_tv_module_fixture.h"

namespace {

constexpr const char* k_rx_format = "CH%d_IQTXRXCLK_A_RE";

FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }
FPP_SYMBOL oport_symbol(int port) { return PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(port), 0); }

DYGR_ROUTE_INFO* route_info() { return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->route_info_data(); }

}  // namespace

class TvIqtxrxTest : public TvModuleTest {
 protected:
  HSSI_BUILDER_IQTXRX_PCLK* builder() const { return m_module->get_builder_iqtxrx_pclk(); }
  // TV-S1's device made by a module without a builder, and a builder of the test's own that the
  // device step has not run.
  HSSI_BUILDER_IQTXRX_PCLK& device_without_builder() {
    cfg_set_value("ftv_module_hssi_enable_builder_iqtxrx_pclk", "off");
    create_device(config(1));
    HINF_DEVICE_DATA* data = hssi_get_device_data();
    m_rx_type = sym("HSSI_RX_CHANNEL_CLUSTER");
    m_tx_type = sym("HSSI_TX_CHANNEL_CLUSTER");
    m_own_builder = std::make_unique<HSSI_BUILDER_IQTXRX_PCLK>(HSSI_MODULE_SYMBOL_TABLE::get(), data, &m_rx_type, &m_tx_type,
                                                               data->find_first_oport_rotation_info(HINF_CLUSTER_TYPE_RX_CHANNEL),
                                                               data->find_first_oport_rotation_info(HINF_CLUSTER_TYPE_TX_CHANNEL));
    return *m_own_builder;
  }
  void TearDown() override {
    m_own_builder.reset();
    TvModuleTest::TearDown();
  }
  // The channel location's DISABLE and ENABLE nodes of a driver port's location.
  static const FPP_RR_NODE* pseudo_node(const FPP_LOCATION* channel, DEV_ELEMENT_ENUM element, const char* symbol) {
    const FPP_LOCATION* port_location = channel->child(element_symbol(element));
    return port_location == nullptr ? nullptr : port_location->rr_node(FPP_SYMBOL::lookup(port_location->type().text() + "." + symbol));
  }

  FPP_SYMBOL m_rx_type;
  FPP_SYMBOL m_tx_type;
  std::unique_ptr<HSSI_BUILDER_IQTXRX_PCLK> m_own_builder;
};

TEST_F(TvIqtxrxTest, EnableAndDisableNodes) {
  create_device(config(1));
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const FPP_LOCATION* rx = location("HSSI_RX_CHANNEL_CLUSTER_" + std::to_string(c));
    FPP_RR_NODE* driver = builder()->find_iqtxrx_drv_rr_node_for_channel(device(), const_cast<FPP_LOCATION*>(rx), k_rx_format);
    ASSERT_NE(driver, nullptr);
    // The channel's own driver: CH<k> of its triplet, fed by its deserializer's clock output.
    EXPECT_TRUE(HSSI_BUILDER_IQTXRX_PCLK::is_routing_element_named(driver->gid(), "CH" + std::to_string(c % 3) + "_IQTXRXCLK_A_RE"));
    EXPECT_TRUE(HSSI_BUILDER_IQTXRX_PCLK::is_iqtxrx_driver_element(driver->gid()));
    const FPP_RR_NODE* line = driver->fanout().front();
    EXPECT_TRUE(line->has_attribute(FPP_SYMBOL::lookup("HSSI_NO_IQTXRX_ROUTE")));
    EXPECT_FALSE(HSSI_BUILDER_IQTXRX_PCLK::is_iqtxrx_driver_element(line->gid()));
    // Every driver port under the RX channel (after rotation-group expansion: 1895/7795,
    // 1896/7829 and 1890/7765) gets the pair; the TX side's ports are not under it.
    for (DEV_ELEMENT_ENUM e : {DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, DEV_ELEMENT_HSSI_PMA_RX_DESER}) {
      const FPP_RR_NODE* enable = pseudo_node(rx, e, "IPORT_IQTXRX_A_DRIVER_ENABLE");
      const FPP_RR_NODE* disable = pseudo_node(rx, e, "IPORT_IQTXRX_A_DRIVER_DISABLE");
      ASSERT_NE(enable, nullptr) << e;
      ASSERT_NE(disable, nullptr) << e;
      EXPECT_EQ(enable->fanin(), (std::vector<FPP_RR_NODE*>{const_cast<FPP_RR_NODE*>(line)}));
      EXPECT_EQ(disable->fanin(), (std::vector<FPP_RR_NODE*>{driver}));
    }
    const FPP_LOCATION* tx = location("HSSI_TX_CHANNEL_CLUSTER_" + std::to_string(c));
    EXPECT_EQ(pseudo_node(tx, DEV_ELEMENT_HSSI_PMA_TX_SER, "IPORT_IQTXRX_A_DRIVER_ENABLE"), nullptr);
    EXPECT_NE(pseudo_node(tx, DEV_ELEMENT_HSSI_PMA_TX_SER, "IPORT_IQTXRX_B_DRIVER_ENABLE"), nullptr);
  }
}

// Identifiers are compared before their first '[' and without regard to case.
TEST_F(TvIqtxrxTest, LineNamesWithBusSuffixAndCase) {
  use_config(config(1));
  // The generator names its lines "IQTXRXCLK_RE[0]" to "IQTXRXCLK_RE[5]" (element indices 5 to 10);
  // one of them in lower case.
  route_info()->set_blc_identifier(tv::E_HLINE, 5, "iqtxrxclk_re[3]");
  make_module();
  EXPECT_TRUE(m_module->create_device());
  int marked = 0;
  for (const FPP_RR_NODE* n : device()->rr_nodes()) marked += n->has_attribute(FPP_SYMBOL::lookup("HSSI_NO_IQTXRX_ROUTE")) ? 1 : 0;
  EXPECT_EQ(marked, 12);  // six lines per triplet
  EXPECT_FALSE(HSSI_BUILDER_IQTXRX_PCLK::is_routing_element_named(-1, ""));
}

// The driver search tries CH0, CH1, CH2 in turn: a channel whose driver is named CH1 finds it.
TEST_F(TvIqtxrxTest, DriverFoundUnderTheNextNumber) {
  use_config(config(1));
  route_info()->set_blc_identifier(tv::E_IQDRV, 0, "CH1_IQTXRXCLK_A_RE");
  EXPECT_TRUE(make_module()->create_device());
  const FPP_RR_NODE* port = location("S0_CH0_HSSI_PMA_RX_DESER")->rr_node(oport_symbol(7765));
  FPP_RR_NODE* driver = builder()->find_iqtxrx_drv_rr_node_for_channel(device(), location("HSSI_RX_CHANNEL_CLUSTER_0"), k_rx_format);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->fanin().front(), port);
  EXPECT_EQ(route_info()->get_route_record(driver->gid()).get_index(), 0);
}

// A channel without a driver still gets its nodes, fed from the port's own node.
TEST_F(TvIqtxrxTest, WithoutDriverThePortFeedsBothNodes) {
  use_config(config(1));
  for (int k = 0; k < 3; ++k) route_info()->set_blc_identifier(tv::E_IQDRV, k, "UNNAMED_DRIVER");
  EXPECT_TRUE(make_module()->create_device());
  const FPP_LOCATION* rx = location("HSSI_RX_CHANNEL_CLUSTER_2");
  EXPECT_EQ(builder()->find_iqtxrx_drv_rr_node_for_channel(device(), const_cast<FPP_LOCATION*>(rx), k_rx_format), nullptr);
  FPP_RR_NODE* port = rx->child(element_symbol(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE))->rr_node(oport_symbol(7795));
  const FPP_RR_NODE* enable = pseudo_node(rx, DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, "IPORT_IQTXRX_A_DRIVER_ENABLE");
  const FPP_RR_NODE* disable = pseudo_node(rx, DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, "IPORT_IQTXRX_A_DRIVER_DISABLE");
  EXPECT_EQ(enable->fanin(), (std::vector<FPP_RR_NODE*>{port}));
  EXPECT_EQ(disable->fanin(), (std::vector<FPP_RR_NODE*>{port}));
}

// The search does not pass the core routing: a driver behind it is not found.
TEST_F(TvIqtxrxTest, SearchStopsAtTheCoreRouting) {
  create_device(config(1));
  FPP_LOCATION* rx = location("HSSI_RX_CHANNEL_CLUSTER_0");
  FPP_RR_NODE* driver = builder()->find_iqtxrx_drv_rr_node_for_channel(device(), rx, k_rx_format);
  ASSERT_NE(driver, nullptr);
  FPP_RR_NODE* port = location("S0_CH0_HSSI_PMA_RX_DESER")->rr_node(oport_symbol(7765));
  port->remove_fanout(driver);
  port->add_fanout(device()->core_routing_node());
  device()->core_routing_node()->add_fanout(driver);
  EXPECT_EQ(builder()->find_iqtxrx_drv_rr_node_for_channel(device(), rx, k_rx_format), nullptr);
}

// While the device step runs, the search also stops at the module's shared clock-output core
// routing node: a driver behind it is not found, so the channel's nodes hang on the port itself.
// Outside the step the same search passes that node.
TEST_F(TvIqtxrxTest, SearchStopsAtTheClockOutputCoreRoutingDuringTheDeviceStep) {
  HSSI_BUILDER_IQTXRX_PCLK& builder = device_without_builder();
  FPP_LOCATION* rx = location("HSSI_RX_CHANNEL_CLUSTER_0");
  FPP_RR_NODE* driver = builder.find_iqtxrx_drv_rr_node_for_channel(device(), rx, k_rx_format);
  ASSERT_NE(driver, nullptr);
  FPP_RR_NODE* port = location("S0_CH0_HSSI_PMA_RX_DESER")->rr_node(oport_symbol(7765));
  FPP_RR_NODE* stop = m_module->get_clkout_core_routing_node();
  port->remove_fanout(driver);
  port->add_fanout(stop);
  stop->add_fanout(driver);
  EXPECT_EQ(builder.find_iqtxrx_drv_rr_node_for_channel(device(), rx, k_rx_format), driver);

  hssi_builder_iqtxrx_pclk_create_device(&builder, device(), m_module.get());
  const FPP_RR_NODE* disable = pseudo_node(rx, DEV_ELEMENT_HSSI_PMA_RX_DESER, "IPORT_IQTXRX_A_DRIVER_DISABLE");
  ASSERT_NE(disable, nullptr);
  EXPECT_EQ(disable->fanin(), (std::vector<FPP_RR_NODE*>{port}));
  // The next channel's driver is not behind the node: it feeds that channel's DISABLE node.
  const FPP_LOCATION* rx1 = location("HSSI_RX_CHANNEL_CLUSTER_1");
  const FPP_RR_NODE* disable1 = pseudo_node(rx1, DEV_ELEMENT_HSSI_PMA_RX_DESER, "IPORT_IQTXRX_A_DRIVER_DISABLE");
  ASSERT_NE(disable1, nullptr);
  EXPECT_EQ(disable1->fanin().size(), 1u);
  EXPECT_TRUE(HSSI_BUILDER_IQTXRX_PCLK::is_iqtxrx_driver_element(disable1->fanin().front()->gid()));
}

TEST_F(TvIqtxrxTest, DriverWithTwoFanoutsIsAnInternalError) {
  HSSI_BUILDER_IQTXRX_PCLK& builder = device_without_builder();
  FPP_RR_NODE* driver = builder.find_iqtxrx_drv_rr_node_for_channel(device(), location("HSSI_RX_CHANNEL_CLUSTER_1"), k_rx_format);
  ASSERT_NE(driver, nullptr);
  driver->add_fanout(device()->core_routing_node());
  EXPECT_EQ(expect_internal_error([&] { hssi_builder_iqtxrx_pclk_create_device(&builder, device(), m_module.get()); }).text(),
            "Each IQTXRX driver can only drive one line due to assumptions in the blockage model");
}

TEST_F(TvIqtxrxTest, ConstructionNeedsBothRotationGroups) {
  use_config(config(1));
  const FPP_SYMBOL rx = FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER");
  const HINF_OPORT_ROTATION_INFO* group = hssi_get_device_data()->find_first_oport_rotation_info(HINF_CLUSTER_TYPE_TX_CHANNEL);
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { HSSI_BUILDER_IQTXRX_PCLK(nullptr, hssi_get_device_data(), &rx, &rx, nullptr, group); });
  EXPECT_EQ(e.text(), "rx_pcs_clock_oport_rotation_info != NULL && tx_pcs_clock_oport_rotation_info != NULL");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_builder_iqtxrx_pclk");
}
