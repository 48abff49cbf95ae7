// The device-data checker on generated devices and on interface tables with faults.
#include "periph/hssi/hssi_device_data_checker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/base/cfg.h"
#include "periph/hssi/hssi_device_info.h"
#include "tests/hssi/hssi_device_fixtures.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr const char* FAILED =
    "HSSI device data checks failed, either the device model needs to be updated or the HSSI pre-fitter device data needs to be updated\n";

std::string name(int element) { return dstr_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(element)); }

HINF_CLUSTER_CONNECTION connection(int src, int oport, int dst, int iport, int src_parent = 0, int dst_parent = 0) {
  return {static_cast<DEV_ELEMENT_ENUM>(src), static_cast<DB_OUTPUT_PORT_TYPE>(oport), static_cast<HINF_CLUSTER_TYPE_ENUM>(src_parent),
          static_cast<DEV_ELEMENT_ENUM>(dst), static_cast<DB_INPUT_PORT_TYPE>(iport), static_cast<HINF_CLUSTER_TYPE_ENUM>(dst_parent)};
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

class HssiDeviceDataCheckerTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    msg_debug_enable("HSSI", 2);
    msg_debug_capture(true);
  }

  // Checks TV-S1 against its tables as `edit` changes them; the debug output of the check is in
  // `out`.
  bool check_tv(const std::function<void(HINF_DEVICE_DATA&)>& edit = {}) {
    device = generate_tv_device(TV_CONFIG());
    data = make_tv_device_data(TV_CONFIG());
    if (edit) edit(*data);
    info = std::make_unique<HSSI_DEVICE_INFO>(device.get(), data.get(), false, false);
    info->init(all_elements_enabled());
    msg_debug_clear_captured();
    const bool result = HSSI_DEVICE_DATA_CHECKER(data.get(), info.get()).run();
    out = msg_debug_captured();
    return result;
  }

  std::unique_ptr<DEV_DEVICE> device;
  std::unique_ptr<HINF_DEVICE_DATA> data;
  std::unique_ptr<HSSI_DEVICE_INFO> info;
  std::string out;
};

TEST_F(HssiDeviceDataCheckerTest, ConsistentDataPassesSilently) {
  EXPECT_TRUE(check_tv());
  EXPECT_EQ(out, "");
}

// An element named by three connections that the device does not have (TV-S1 has no hard IP), and
// one outside the element range: one line each, in element order, and no port lines for them.
TEST_F(HssiDeviceDataCheckerTest, MissingElementsAreReportedOnce) {
  EXPECT_FALSE(check_tv([](HINF_DEVICE_DATA& d) {
    auto& tx = d.cluster_infos()[2].connections;
    tx.push_back(connection(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, 7047, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 6883));
    tx.push_back(connection(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, 7047, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 9680));
    tx.push_back(connection(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 7792, DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, 5996));
    tx.push_back(connection(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 7792, 5000, 1));
  }));
  const std::string line = " is not defined in the device model or there are no elements of this type on the device\n";
  EXPECT_EQ(out, "  Element " + name(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP) + line + "  Element " + name(5000) + line + FAILED);
}

TEST_F(HssiDeviceDataCheckerTest, UndefinedPortsAreReported) {
  const std::string cgb = name(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const std::string divider = name(DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  struct CASE {
    std::function<void(HINF_DEVICE_DATA&)> edit;
    std::string line;
  };
  const CASE cases[] = {
      {[](HINF_DEVICE_DATA& d) { d.cluster_infos()[2].connections.push_back(connection(1892, 4194, 1892, 7000)); },
       "  Input port IPORT_7000 on element " + cgb + " found in cluster info HSSI_TX_ATT_CHANNEL_CLUSTER is not defined in the device model\n"},
      // 6801 is an input of the CGB, not an output.
      {[](HINF_DEVICE_DATA& d) { d.cluster_infos()[0].connections.push_back(connection(1892, 6801, 1893, 3077)); },
       "  Output port OPORT_6801 on element " + cgb + " found in cluster info CDR_PLL_MUX_CLUSTER is not defined in the device model\n"},
      {[](HINF_DEVICE_DATA& d) { d.iport_rotation_infos()[0].iports.push_back({static_cast<DB_INPUT_PORT_TYPE>(7002), 0}); },
       "  Rotated input port IPORT_7002 on element " + cgb + " is not defined in the device model\n"},
      {[](HINF_DEVICE_DATA& d) {
         d.set_refclk_divider_ports(static_cast<DB_INPUT_PORT_TYPE>(7003),
                                    DBS_TRANSLATOR::get_oport_symbol_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(7004)));
       },
       "  Input port IPORT_7003 on element " + divider + " is not defined in the device model\n" + "  Output port OPORT_7004 on element " +
           divider + " is not defined in the device model\n"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(check_tv(c.edit));
    EXPECT_EQ(out, c.line + FAILED);
  }
}

// A reference-clock divider block type without a physical implementation: the divider is
// reported missing and its ports are not looked at.
TEST_F(HssiDeviceDataCheckerTest, DividerWithoutImplementationIsMissing) {
  MINI_DEVICE mini;
  mini.element(DEV_ELEMENT_HSSI_PMA_AUX, {{DYGR_PORT_OUTPUT, 7731}});
  mini.block(DEV_ELEMENT_HSSI_PMA_AUX);
  mini.finish();
  DYGR_PLACE_INFO* place = mini.die->get_dygr_die_info()->get_place_info();
  place->add_block_type(DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  mini.data.set_refclk_divider_ports(DB_IPORT_REFCLK_AUX_IN, DBS_TRANSLATOR::get_oport_symbol_by_type(DB_OPORT_REFCLKOUT));
  HSSI_DEVICE_INFO info(mini.device.get(), &mini.data, false, false);
  info.init(all_elements_enabled());
  msg_debug_clear_captured();
  EXPECT_FALSE(HSSI_DEVICE_DATA_CHECKER(&mini.data, &info).run());
  EXPECT_EQ(msg_debug_captured(), "  Element " + name(DEV_ELEMENT_HSSI_REFCLK_DIVIDER) +
                                      " is not defined in the device model or there are no elements of this type on the device\n" + FAILED);
}

// With the test option, a connection that the port tables do not hold is listed; the result does
// not change.
TEST_F(HssiDeviceDataCheckerTest, ClusterConnectionTestListsMissingConnections) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_device_data_checker_test_cluster_connections", "on");
    EXPECT_TRUE(check_tv([](HINF_DEVICE_DATA& d) { d.cluster_infos()[2].connections.push_back(connection(1892, 10551, 1893, 3077)); }));
    EXPECT_EQ(count_of(out, "Missing cluster connection"), 1);
    EXPECT_NE(out.find("\tMissing cluster connection from (" + name(DEV_ELEMENT_HSSI_PMA_TX_CGB) + ", OPORT_10551) to (" +
                       name(DEV_ELEMENT_HSSI_PMA_TX_SER) + ", IPORT_3077)"),
              std::string::npos);
    for (const char* type : {"CDR_PLL_MUX_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER", "HSSI_TX_CHANNEL_CLUSTER", "HSSI_REFCLK_CLUSTER"}) {
      EXPECT_NE(out.find(std::string("Cluster type: ") + type), std::string::npos) << type;
    }
    EXPECT_EQ(out.find(FAILED), std::string::npos);
  });
}

// The Tcl dump: the netlist-clustering list first, then the cluster list; a bus port is written
// with its bit 0 in escaped brackets.
TEST_F(HssiDeviceDataCheckerTest, TclScriptDump) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_device_data_checker_dump_cluster_connections_tcl_script", "on");
    EXPECT_TRUE(check_tv([](HINF_DEVICE_DATA& d) {
      d.netlist_clustering_infos() = {{HINF_CLUSTER_TYPE_CDR_PLL, {connection(1888, 4513, 1851, 3156)}}};
      d.cluster_infos() = {{HINF_CLUSTER_TYPE_TX_CHANNEL, {connection(1896, 7829, 1898, 6888, 0, HINF_CLUSTER_TYPE_RX_CHANNEL)}}};
    }));
    const std::string none = hinf_get_debug_string(HINF_CLUSTER_TYPE_NONE);
    const std::string expected =
        std::string("set clustering_connections_dict [dict create]\n") +
        "dict set clustering_connections_dict \"CDR_PLL_MUX_CLUSTER\" { \\\n" + "\t{ { \"" + name(1888) +
        "\" \"OPORT_4513\" \"" + none + "\" } { \"" + name(1851) + "\" \"IPORT_3156\" \"" + none + "\" } } \\\n" + "}\n" +
        "dict set clustering_connections_dict \"HSSI_TX_CHANNEL_CLUSTER\" { \\\n" + "\t{ { \"" + name(1896) +
        "\" \"OPORT_7829\" \"" + none + "\" } { \"" + name(1898) + "\" \"IPORT_6888\\[0\\]\" \"HSSI_RX_CHANNEL_CLUSTER\" } } \\\n" + "}\n";
    EXPECT_EQ(out, expected);
  });
}
