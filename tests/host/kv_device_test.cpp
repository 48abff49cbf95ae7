// The KOLVANEV generator: its part names, the rules every generated size keeps, and the fault
// variants that each break exactly one rule.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/devices/kv_generator.h"
#include "host/devices/part_table.h"
#include "tests/support/host_fixture.h"

namespace {

// Builds devices in memory from a configuration and checks them in two ways: by counting their
// elements and by running the rule checker, which returns one text per broken rule and nothing for
// a valid device. Part names are tested separately, from parsing through the part table to the
// current device. The fault test relies on the size test: a reported rule can be blamed on the
// injected fault only if fault-free devices report none. The device and part numbers passed here
// are fixed, so the configuration alone makes one generated device differ from another.
std::unique_ptr<DEV_DEVICE> generate(const KV_CONFIG& config) {
  return kv_generate_device(config, "KV-TEST", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(602), DEV_FAMILY_KOLVANEV),
                            std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6021)));
}

// The element is a plain int so that tests can pass raw element numbers as well as enumerators;
// the cast happens here.
int count(const DEV_DEVICE& device, int element) {
  return device.get_die_info()->get_dygr_die_info()->get_place_info()->get_num_element(static_cast<DEV_ELEMENT_ENUM>(element));
}

class KvDevice : public HostTest {};

TEST_F(KvDevice, PartNames) {
  struct ROW {
    const char* name;
    bool ok;
    int strips;
    bool f17;
    bool es;
  };
  // The rows cover both ends of the strip range, 1 and 1024, and the values just outside it. A
  // leading zero, an unknown suffix, a different prefix and ES placed before F17 are all refused.
  for (const ROW& r : {ROW{"KV-S1", true, 1, false, false}, ROW{"KV-S2", true, 2, false, false}, ROW{"KV-S2-F17", true, 2, true, false},
                       ROW{"KV-S64-ES", true, 64, false, true}, ROW{"KV-S1024", true, 1024, false, false}, ROW{"KV-S0", false, 0, false, false},
                       ROW{"KV-S02", false, 0, false, false}, ROW{"KV-S1025", false, 0, false, false}, ROW{"KV-S2-ES-F17", false, 0, false, false},
                       ROW{"KV-S2-XX", false, 0, false, false}, ROW{"TV-S2", false, 0, false, false}}) {
    KV_CONFIG config;
    ASSERT_EQ(kv_parse_part_name(r.name, &config), r.ok) << r.name;
    // For a refused name only the return value is checked, not what the parser left in the
    // configuration.
    if (!r.ok) continue;
    EXPECT_EQ(config.strips, r.strips) << r.name;
    EXPECT_EQ(config.f17, r.f17) << r.name;
    EXPECT_EQ(config.engineering_sample, r.es) << r.name;
  }
  const PART_RECORD* f17 = find_part("KV-S2-F17");
  ASSERT_NE(f17, nullptr);
  EXPECT_EQ(f17->family, DEV_FAMILY_KOLVANEV_F17);
  // The F17 parts have a family of their own that still maps to the common base family.
  EXPECT_EQ(DEV_FAMILY_MANAGER::get_base_family_enum(f17->family), DEV_FAMILY_KOLVANEV);
  const PART_RECORD* es = find_part("KV-S2-ES");
  ASSERT_NE(es, nullptr);
  EXPECT_TRUE(es->part_record.traits.test(DEV_PART_TRAIT_ENGINEERING_SAMPLE));
  // The ES and F17 variants have their own device entries and do not share one with the plain part
  // or with each other.
  EXPECT_NE(es->device, find_part("KV-S2")->device);
  EXPECT_NE(f17->device, es->device);
  make_current_device(*f17);
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  ASSERT_NE(device->get_die_info(), nullptr);
  EXPECT_EQ(device->get_basic_info()->get_family_enum(), DEV_FAMILY_KOLVANEV_F17);
  EXPECT_TRUE(kv_check_device(*device).empty());
  // The current device is shared state, so it is cleared here to keep it from carrying over into a
  // later test.
  DMGR_UTILITY::set_current_device(nullptr);
}

TEST_F(KvDevice, EverySizeKeepsTheRules) {
  for (int strips : {1, 2, 3, 5}) {
    KV_CONFIG config;
    config.strips = strips;
    const auto device = generate(config);
    // Comparing with an empty vector, rather than calling empty(), makes a failure print the
    // broken rules.
    EXPECT_EQ(kv_check_device(*device), std::vector<std::string>{}) << strips;
    // Two triplets per strip, each with its PLL aux and output counter; a hard IP of element 1854
    // on every other strip with nine channels above its first (none of the TERMOLAV element).
    int hips = 0;
    // A strip has six channels, so nine are available only if at least two strips remain. One
    // strip gives 0; three give 1, as s = 2 leaves only 6 channels; five give 2, from s = 0 and s
    // = 2.
    for (int s = 0; s < strips; s += 2) hips += (strips - s) * 6 >= 9 ? 1 : 0;
    EXPECT_EQ(count(*device, DEV_ELEMENT_HSSI_PLL_AUX), 2 * strips);
    EXPECT_EQ(count(*device, DEV_ELEMENT_PLL_OUTPUT_COUNTER), 2 * strips);
    EXPECT_EQ(count(*device, DEV_ELEMENT_HD_VELPE2_HIP_TOP), hips);
    EXPECT_EQ(count(*device, DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), 0);
    EXPECT_EQ(count(*device, 1885), 6 * strips);
    // This element occurs once per device, whatever the number of strips.
    EXPECT_EQ(count(*device, 163), 1);
    // The third-kind TX PLL with its reference-clock select in every triplet; none of the
    // TERMOLAV-only blocks.
    EXPECT_EQ(count(*device, DEV_ELEMENT_HSSI_TX_PLL_3), 2 * strips);
    EXPECT_EQ(count(*device, 1907), 2 * strips);
    for (int element : {DEV_ELEMENT_LC_PLL, DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, DEV_ELEMENT_HSSI_10G_TX_PCS, DEV_ELEMENT_HSSI_RX_PCS_3,
                        DEV_ELEMENT_HSSI_PMA_RX_ATT}) {
      EXPECT_EQ(count(*device, element), 0) << element;
    }
  }
  // Two columns of four strips: the xN clock climbs within its column only (K15).
  KV_CONFIG two;
  two.strips = 8;
  two.columns = 2;
  EXPECT_EQ(kv_check_device(*generate(two)), std::vector<std::string>{});
}

TEST_F(KvDevice, EachFaultBreaksItsRule) {
  struct ROW {
    KV_FAULT fault;
    // The trailing space is part of the match: without it "K1" would also accept texts of K10, K14
    // and K15.
    const char* rule;
  };
  for (const ROW& r : {ROW{KV_FAULT::HIP_RESET_PAD_UNKNOWN, "K1 "}, ROW{KV_FAULT::PLL_AUX_MISSING, "K2 "}, ROW{KV_FAULT::PLL_AUX_UNFED, "K2 "},
                       ROW{KV_FAULT::PCS_SIBLING_MISSING, "K3 "}, ROW{KV_FAULT::CGB_SER_UNLINKED, "K4 "}, ROW{KV_FAULT::COUNTER_UNROUTED, "K5 "},
                       ROW{KV_FAULT::CDR_MISSES_STRIP_LINE, "K6 "}, ROW{KV_FAULT::PCS_CHAIN_FORKS, "K9 "},
                       ROW{KV_FAULT::CLOCK_BUFFER_WITHOUT_TAP, "K10 "}, ROW{KV_FAULT::TX_PLL_3_UNFED, "K14 "},
                       ROW{KV_FAULT::PIPE_UNWIRED, "K3 "}, ROW{KV_FAULT::X6_STOPS_SHORT, "K15 "}}) {
    KV_CONFIG config;
    // By the count in the size test, four strips hold two hard IPs, while a single strip would
    // have none for a hard IP fault to act on.
    config.strips = 4;
    config.faults = {r.fault};
    const std::vector<std::string> broken = kv_check_device(*generate(config));
    // An empty result must stop the test here, because the loop below would pass without checking
    // anything.
    ASSERT_FALSE(broken.empty()) << r.rule;
    // Every text has to begin with the expected rule, so a fault that also breaks a second rule
    // fails the test.
    for (const std::string& text : broken) EXPECT_EQ(text.rfind(r.rule, 0), 0u) << text;
  }
}

}  // namespace
