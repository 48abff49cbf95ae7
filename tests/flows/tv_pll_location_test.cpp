// Location assignments on PLLs through hssi-fit (the flow's verifier checks every placement): a
// LOCATION naming a PLL's placer location fixes the PLL there, and the floorplanner's rules judge
// it as the PLL's user location: the hard IP's LC PLL must be one the hard IP is routed from (else
// 15271 names one that is), a channel's CDR PLL must agree with the channel's pins.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/flows/design_dump_reader.h"

namespace {

namespace fs = std::filesystem;

struct RUN {
  int status = -1;
  std::string output;
  std::string report;  // the JSON report
};

RUN compile(const std::string& text) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("tv_pll_location_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path design = dir / "design.hssi";
  const fs::path report = dir / "report.json";
  std::ofstream(design) << text;
  fs::remove(report);
  RUN run;
  run.output = design_dump::run_and_read(design.string(), &run.status, "--report '" + report.string() + "'").output;
  std::ifstream in(report);
  std::stringstream all;
  all << in.rdbuf();
  run.report = all.str();
  return run;
}

std::string placed(const std::string& instance, const std::string& type, const std::string& location) {
  return "\"" + instance + "\", \"type\": \"" + type + "\", \"location\": \"" + location + "\"";
}

// One duplex channel on an LC PLL on TV-S2, the PLL assigned `location`.
std::string channel_design(const std::string& location) {
  return "design pl -part TV-S2\n"
         "tv_refclk pl|rc0\n"
         "tv_txpll pl|lc0 pl|rc0 lc\n"
         "tv_duplex pl|a pl|rc0 pl|lc0\n"
         "assign pl|lc0|pll LOCATION " +
         location + "\n";
}

TEST(TvPllLocation, AssignedLocationIsKeptOrIgnoredWithAWarning) {
  // Unassigned, the PLL goes to the first strip; assigned, it stays where the user put it.
  RUN run = compile(channel_design("S1_T1_LC_PLL"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.report.find(placed("pl|lc0|pll", "LC_PLL", "S1_T1_LC_PLL")), std::string::npos) << run.report;
  EXPECT_EQ(run.output.find("(170101)"), std::string::npos) << run.output;
  // A CDR PLL's site is no place for an LC PLL, and a name the part lacks is no location at all:
  // both are ignored, each with its reason, and the design still compiles.
  struct CASE {
    const char* location;
    const char* reason;
  };
  for (const CASE& c : {CASE{"S1_CH2_CDR_PLL", "the location is a site of another kind of PLL than the instance"},
                        CASE{"S9_T1_LC_PLL", "part TV-S2 has no such pin"}}) {
    SCOPED_TRACE(c.location);
    run = compile(channel_design(c.location));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("Warning (170101): Ignored location assignment ") + c.location + " to pl|lc0|pll"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    EXPECT_NE(run.report.find(placed("pl|lc0|pll", "LC_PLL", "S0_T0_LC_PLL")), std::string::npos) << run.report;
  }
}

// A one-lane hard IP on channel a, pinned to S0_CH0 of TV-S4-NA (strip mode): the hard IP is routed
// from the LC PLLs of its nine channel positions' triplets (S0_T0, S0_T1, S1_T0), of which its
// one-lane site takes S0_T0.
TEST(TvPllLocation, HardIpLcPllMustBeOneTheHardIpIsRoutedFrom) {
  const auto design = [](const std::string& location) {
    return "design hipl -part TV-S4-NA\n"
           "tv_refclk hipl|rc0\n"
           "tv_txpll hipl|lc0 hipl|rc0 lc\n"
           "tv_duplex hipl|a hipl|rc0 hipl|lc0\n"
           "pcie_hip hipl|hip hipl|a\n"
           "hip_perst_pin hipl|perst hipl|hip\n"
           "assign hipl|a|tx_pad LOCATION PIN_S0_CH0_TXP\n"
           "assign hipl|a|rx_pad LOCATION PIN_S0_CH0_RXP\n"
           "assign hipl|perst|pad LOCATION PIN_S0_PERST\n"
           "assign hipl|lc0|pll LOCATION " +
           location + "\n";
  };
  RUN run = compile(design("S0_T0_LC_PLL"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("(15271)"), std::string::npos) << run.output;
  EXPECT_NE(run.report.find(placed("hipl|lc0|pll", "LC_PLL", "S0_T0_LC_PLL")), std::string::npos) << run.report;
  EXPECT_NE(run.report.find(placed("hipl|hip", "HSSI_GEN3_PCIE_HIP", "S0_HSSI_GEN3_PCIE_HIP")), std::string::npos) << run.report;

  run = compile(design("S1_T1_LC_PLL"));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Error (15271): HRB (LC) PLL: < hipl|lc0|pll > is connected to a PCI Express Hard IP block in your design. The current "
                            "location of HRB (LC) PLL on the device: S1_T1_LC_PLL, is not connected to a PCIe Hard IP block. Instead, place the "
                            "HRB (LC) PLL at device location: S0_T0_LC_PLL."),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("step pre_placement_legality_checks: failed"), std::string::npos) << run.output;
}

// A channel's receive CDR PLL assigned to another channel's site than its pins' channel.
TEST(TvPllLocation, CdrPllAwayFromItsChannelsPins) {
  const RUN run = compile(
      "design pl -part TV-S2\n"
      "tv_refclk pl|rc0\n"
      "tv_txpll pl|lc0 pl|rc0 lc\n"
      "tv_duplex pl|a pl|rc0 pl|lc0\n"
      "assign pl|a|tx_pad LOCATION PIN_S0_CH0_TXP\n"
      "assign pl|a|rx_pad LOCATION PIN_S0_CH0_RXP\n"
      "assign pl|a|cdr LOCATION S0_CH2_CDR_PLL\n");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Error (11690): pl|a|cdr is assigned to S0_CH2_CDR_PLL, not compatible with previous location constraint"),
            std::string::npos)
      << run.output;
}

}  // namespace
