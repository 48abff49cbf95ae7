// Location assignments on PLLs and pins through hssi-fit (the flow's verifier checks every
// placement): a LOCATION naming a PLL's placer location fixes the PLL there, and the floorplanner's
// rules judge it as the PLL's user location: the hard IP's LC PLL must be one the hard IP is routed
// from (else 15271 names one that is), a channel's CDR PLL must agree with the channel's pins, and
// the x1 PLLs of one channel sit in one transceiver bank (16058). Channels pinned into one bank
// take at most two PLLs of a kind there (11686 before placement in strip mode, 11706 after the
// failed placement otherwise).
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

// A channel on an LC PLL and on a CDR PLL used as transmit PLL (over the strip's x6 line), both
// located: in one bank they place; with the CDR PLL in the next strip's bank, 16058 names both and
// a CDR PLL site that reaches the channel the LC PLL reaches.
TEST(TvPllLocation, X1PllsOfOneChannelShareABank) {
  const auto design = [](const std::string& cdr_location) {
    return "design bank -part TV-S2\n"
           "tv_refclk bank|rc0\n"
           "tv_txpll bank|lc0 bank|rc0 lc\n"
           "tv_txpll bank|cp1 bank|rc0 cdr\n"
           "tv_duplex bank|a bank|rc0 bank|lc0\n"
           "connect bank|cp1|pll:6890 bank|a|cgb:6799\n"
           "connect bank|a|tx_ser:7787 bank|cp1|pll:3169\n"
           "assign bank|lc0|pll LOCATION S0_T0_LC_PLL\n"
           "assign bank|cp1|pll LOCATION " +
           cdr_location + "\n";
  };
  RUN run = compile(design("S0_CH1_CDR_PLL"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("messages: 0 errors, 0 warnings, 0 infos"), std::string::npos) << run.output;
  EXPECT_NE(run.report.find(placed("bank|lc0|pll", "LC_PLL", "S0_T0_LC_PLL")), std::string::npos) << run.report;
  EXPECT_NE(run.report.find(placed("bank|cp1|pll", "CDR_PLL", "S0_CH1_CDR_PLL")), std::string::npos) << run.report;

  run = compile(design("S1_CH1_CDR_PLL"));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Error (16058): PLLs that use the x1 clock network and drive the same HSSI channel must be placed in the same "
                            "transceiver bank. PLL \"bank|lc0|pll\" and PLL \"bank|cp1|pll\" use the x1 clock network and drive the same "
                            "HSSI channel, however the PLLs are not assigned to the same transceiver bank. In the Assignment Editor, change "
                            "the location assignment of the second specified PLL to location \"S0_CH0_CDR_PLL\""),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("messages: 1 errors, 0 warnings"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("step pre_placement_legality_checks: failed"), std::string::npos) << run.output;
}

// Channels pinned to strip 0's bank, each on a transmit PLL of its own, `count` of them, on
// `part`: PLL kind `kind` of tv_duplex's -pll, a channel per triplet when `spread`.
std::string bank_design(const std::string& part, const std::string& kind, int count, bool spread) {
  std::string text = "design six -part " + part + "\ntv_refclk six|rc0\n";
  for (int i = 0; i < count; ++i) {
    const std::string ch = "six|ch" + std::to_string(i);
    const std::string pin = "PIN_S0_CH" + std::to_string(spread ? 3 * i : i);
    text += "tv_duplex " + ch + " six|rc0 six|p" + std::to_string(i) + " -pll " + kind + "\n";
    text += "assign " + ch + "|tx_pad LOCATION " + pin + "_TXP\nassign " + ch + "|rx_pad LOCATION " + pin + "_RXP\n";
  }
  return text;
}

const char* const k_bank_signals =
    "Signal six|ch0|tx_pad assigned to Pin S0_CH0_TXP;  Signal six|ch1|tx_pad assigned to Pin S0_CH1_TXP;  Signal six|ch2|tx_pad assigned to Pin S0_CH2_TXP;  ";

TEST(TvPllLocation, TwoPllsOfAKindPerBank) {
  // Two LC PLLs in one bank, a triplet each, place on both kinds of part.
  for (const char* part : {"TV-S2", "TV-S2-NA"}) {
    SCOPED_TRACE(part);
    const RUN run = compile(bank_design(part, "lc", 2, true));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("messages: 0 errors, 0 warnings, 0 infos"), std::string::npos) << run.output;
    EXPECT_NE(run.report.find(placed("six|p1|pll", "LC_PLL", "S0_T1_LC_PLL")), std::string::npos) << run.report;
  }
  // Three PLLs of a kind in one bank: in strip mode an error before placement; with PMA AUX
  // blocks a warning queued in the first run of the checks, posted once after the failed placement.
  struct CASE {
    const char* part;
    const char* kind;
    const char* line;
  };
  const std::string lc = "Your design contains more than two HRB (LC) PLLs in the same HSSI transceiver bank";
  const std::string cmu = "Your design contains more than two CMU PLLs in the same HSSI transceiver bank";
  const std::string strip_mode = ". Your design contains an illegal constraint in transceiver bank: ";
  const std::string queued = ". Illegal constraint in six pack: ";
  for (const CASE& c : {CASE{"TV-S2-NA", "lc", "Error (11686): "}, CASE{"TV-S2-NA", "cdr", "Error (11686): "}, CASE{"TV-S2", "lc", "Critical Warning (11706): "},
                        CASE{"TV-S2", "cdr", "Critical Warning (11706): "}}) {
    SCOPED_TRACE(std::string(c.part) + " " + c.kind);
    const RUN run = compile(bank_design(c.part, c.kind, 3, false));
    EXPECT_EQ(run.status, 1) << run.output;
    const bool warning = std::string(c.line).find("Warning") != std::string::npos;
    const std::string text = std::string(c.line) + (std::string(c.kind) == "lc" ? lc : cmu) + (warning ? queued : strip_mode) + k_bank_signals;
    const std::size_t at = run.output.find(text);
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(c.line, at + 1), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(warning ? "step place: failed" : "step pre_placement_legality_checks: failed"), std::string::npos) << run.output;
  }
}

// Three LC PLLs pinned into TV-S1's bank, the first of them also clocking the ATT channel: the ATT
// channel leads its PLL's transceiver group, the group counts as ATT channels, and the bank's LC
// limit does not apply in either mode; the part's two LC PLL sites refuse the design. Without the
// ATT channel the limit is reported as well.
TEST(TvPllLocation, AttChannelInTheBankLiftsTheLcPllLimit) {
  struct CASE {
    const char* part;
    bool att;
    const char* bank_message;  // null: none
  };
  for (const CASE& c : {CASE{"TV-S1", true, nullptr}, CASE{"TV-S1-NA", true, nullptr}, CASE{"TV-S1", false, "Critical Warning (11706): "},
                        CASE{"TV-S1-NA", false, "Error (11686): "}}) {
    SCOPED_TRACE(std::string(c.part) + (c.att ? " with ATT" : " without ATT"));
    const RUN run = compile(bank_design(c.part, "lc", 3, false) + (c.att ? "tv_att_channel six|att six|rc0 six|p0\n" : ""));
    EXPECT_EQ(run.status, 1) << run.output;
    if (c.bank_message != nullptr) {
      EXPECT_NE(run.output.find(c.bank_message), std::string::npos) << run.output;
      continue;
    }
    EXPECT_EQ(run.output.find("(11706)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("(11686)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Error (170001): Can't place LC PLL six|p2|pll: 3 instances need LC PLL locations, and the part has 2"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("messages: 1 errors, 0 warnings"), std::string::npos) << run.output;
  }
}

// Channels bonded through their PCSs, assigned in strip mode (TV-S1-NA): in ascending, contiguous
// channels they place; a gap gets 13148, a descending order 13118 and no contiguity error.
TEST(TvPllLocation, PcsBondedChannelsAscendWithoutGaps) {
  struct CASE {
    const char* name;
    int channels[3];
    const char* error;  // null: places
  };
  const std::string names = "Channels pb|g|ch0|tx_pad pb|g|ch1|tx_pad pb|g|ch2|tx_pad  ";
  for (const CASE& c : {CASE{"ascending", {0, 1, 2}, nullptr}, CASE{"gap", {0, 1, 3}, "Error (13148): "}, CASE{"descending", {2, 1, 0}, "Error (13118): "}}) {
    SCOPED_TRACE(c.name);
    std::string text = "design pb -part TV-S1-NA\ntv_refclk pb|rc0\ntv_txpll pb|lc0 pb|rc0 lc\ntv_bonded_group pb|g pb|rc0 pb|lc0 3\n";
    for (int i = 0; i < 3; ++i) {
      const std::string pin = "PIN_S0_CH" + std::to_string(c.channels[i]);
      text += "assign pb|g|ch" + std::to_string(i) + "|tx_pad LOCATION " + pin + "_TXP\nassign pb|g|ch" + std::to_string(i) + "|rx_pad LOCATION " + pin + "_RXP\n";
    }
    const RUN run = compile(text);
    if (c.error == nullptr) {
      ASSERT_EQ(run.status, 0) << run.output;
      for (int i = 0; i < 3; ++i) {
        const std::string channel = std::to_string(c.channels[i]);
        EXPECT_NE(run.report.find(placed("pb|g|ch" + std::to_string(i) + "|tx_pad", "IO_PAD", "S0_CH" + channel + "_TXP")), std::string::npos) << run.report;
      }
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.error + names), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("messages: 1 errors"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("step pre_placement_legality_checks: failed"), std::string::npos) << run.output;
  }
}

// The queued six-pack warning of the first run waits for the failed placement beside the capacity
// errors of the later runs, and is posted after them: errors first.
TEST(TvPllLocation, QueuedBankWarningFollowsTheCapacityErrors) {
  const RUN run = compile(bank_design("TV-S2", "lc", 3, false) + "bonded_group six|g six|rc0 six|cdr 9 -pll cdr\n");
  EXPECT_EQ(run.status, 1) << run.output;
  const std::size_t capacity = run.output.find("Error (11997): Design has 13 tx channels, 13 rx channels, exceeds the capacity of targeted device, 12 channels.");
  const std::size_t bank = run.output.find("Critical Warning (11706): ");
  ASSERT_NE(capacity, std::string::npos) << run.output;
  ASSERT_NE(bank, std::string::npos) << run.output;
  EXPECT_LT(capacity, bank) << run.output;
}

}  // namespace
