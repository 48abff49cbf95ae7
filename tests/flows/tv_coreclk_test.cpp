// The core-clock rules after a whole TERMOLAV compile through hssi-fit (the placement verifier checks
// every placement the flow makes): a PCS whose core clock comes over the core from another
// channel's clock output, from a core register or from a general-purpose PLL on the wrong reference
// gets the critical warning, and not when the 0PPM core-clock assignment on its channel's pin, the
// phase-compensation FIFO or the PLD interface's clock option excuses it.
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
};

// Runs hssi-fit on the design text (written in the test's folder) with `args`.
RUN compile(const std::string& text, const std::string& args = "") {
  const fs::path dir = fs::path(::testing::TempDir()) / ("tv_coreclk_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path design = dir / "design.hssi";
  std::ofstream(design) << text;
  RUN run;
  run.output = design_dump::run_and_read(design.string(), &run.status, args).output;
  return run;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Channel b's 8G RX PCS takes its core clock from channel a's receive clock output, over the core.
// With `groups` 2 the channels have an LC PLL and a reference clock each (two transceiver groups),
// with 1 they share them (one group).
std::string design(int groups, const std::string& extra) {
  std::string text = "design tv_coreclk -part TV-S2\n";
  if (groups == 2) {
    text +=
        "foreach {ch s} {a 0 b 1} {\n"
        "  tv_refclk tv_coreclk|rc$s\n"
        "  tv_txpll tv_coreclk|lc$s tv_coreclk|rc$s lc\n"
        "  tv_duplex tv_coreclk|$ch tv_coreclk|rc$s tv_coreclk|lc$s\n"
        "}\n";
  } else {
    text +=
        "tv_refclk tv_coreclk|rc0\n"
        "tv_txpll tv_coreclk|lc0 tv_coreclk|rc0 lc\n"
        "foreach ch {a b} { tv_duplex tv_coreclk|$ch tv_coreclk|rc0 tv_coreclk|lc0 }\n";
  }
  return text + "connect tv_coreclk|a|rx_pldif:7829 tv_coreclk|b|rx_pldif:6867\n" + extra + "\n";
}

const char* const k_warning = "Critical Warning (178012): Core clock source from 8G RX PCS atom tv_coreclk|b|rx_pcs does not have the same 0ppm source with respect to the PCS internal clock";

TEST(TvCoreClock, ClockFromAnotherGroupWarnsUnlessExcused) {
  struct CASE {
    const char* name;
    int groups;
    const char* extra;
    const char* reason;  // null: no warning
  };
  const CASE cases[] = {
      {"another group", 2, "", "Input port coreclk from atom tv_coreclk|b|rx_pcs is fed by output port clkout from different channel."},
      {"rate match on", 2, "param tv_coreclk|b|rx_pcs enum 4799 1",
       "Input port coreclk from atom tv_coreclk|b|rx_pcs is fed by output port clkout from different channel with rate match turn on."},
      // The assignment counts on the clock source of the PCS (its channel's RX pin), not elsewhere.
      {"0PPM on another pin", 2, "assign tv_coreclk|a|rx_pad TRB_0PPM_CORE_CLOCK ON",
       "Input port coreclk from atom tv_coreclk|b|rx_pcs is fed by output port clkout from different channel."},
      {"same group", 1, "", nullptr},
      {"0PPM assignment", 2, "assign tv_coreclk|b|rx_pad TRB_0PPM_CORE_CLOCK ON", nullptr},
      {"0PPM assignment, rate match on", 2, "param tv_coreclk|b|rx_pcs enum 4799 1\nassign tv_coreclk|b|rx_pad TRB_0PPM_CORE_CLOCK ON", nullptr},
      {"phase-compensation FIFO", 2, "param tv_coreclk|b|rx_pcs enum 4810 2", nullptr},
      {"clock option of the PLD interface", 2, "param tv_coreclk|b|rx_pldif bool 676 1", nullptr},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const RUN run = compile(design(c.groups, c.extra));
    // The rules are advisory: the compile places, and the verifier accepts it.
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("result: success"), std::string::npos) << run.output;
    if (c.reason == nullptr) {
      EXPECT_EQ(count(run.output, "(178012)"), 0u) << run.output;
      continue;
    }
    // One warning, for b's PCS only: a's own core clock is its own.
    EXPECT_EQ(count(run.output, "(178012)"), 1u) << run.output;
    EXPECT_EQ(count(run.output, std::string(k_warning) + " because " + c.reason), 1u) << run.output;
    EXPECT_EQ(count(run.output, "tv_coreclk|a|rx_pcs does not"), 0u) << run.output;
  }
}

// Channels a and b on a reference clock and an LC PLL each (two transceiver groups), b's TX PCS of
// kind `pcs` and its RX PCS of kind `rx_pcs` (8g or 10g), and a core register tv_coreclk|reg.
std::string two_groups(const std::string& pcs, const std::string& rx_pcs = "8g") {
  return "design tv_coreclk -part TV-S2\n"
         "foreach {ch s} {a 0 b 1} {\n"
         "  tv_refclk tv_coreclk|rc$s\n"
         "  tv_txpll tv_coreclk|lc$s tv_coreclk|rc$s lc\n"
         "}\n"
         "tv_duplex tv_coreclk|a tv_coreclk|rc0 tv_coreclk|lc0\n"
         "tv_duplex tv_coreclk|b tv_coreclk|rc1 tv_coreclk|lc1 -pcs " +
         pcs + " -rx_pcs " + rx_pcs + "\natom tv_coreclk|reg core_ff\n";
}

// The rules are advisory: the run places, and b's PCS `pcs` (of kind `kind`) gets the warning for
// `reason`, or none when `reason` is null.
void expect_finding(const RUN& run, const char* kind, const std::string& pcs, const char* reason) {
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("result: success"), std::string::npos) << run.output;
  if (reason == nullptr) {
    EXPECT_EQ(count(run.output, "(178012)"), 0u) << run.output;
    return;
  }
  EXPECT_EQ(count(run.output, "(178012)"), 1u) << run.output;
  const std::string warning = std::string("Critical Warning (178012): Core clock source from ") + kind + " atom tv_coreclk|b|" + pcs +
                              " does not have the same 0ppm source with respect to the PCS internal clock because " + reason;
  EXPECT_EQ(count(run.output, warning), 1u) << run.output;
}

// The transmit rules: channel b's TX PCS takes its core clock from `source`. The 0PPM walk goes from
// the TX PLD interface through the PCS, the PCS-PMA interface, the serializer, the TX buffer and
// the output buffer to b's TX pin, where the assignment counts.
std::string tx_design(const std::string& pcs, const std::string& source, const std::string& extra) {
  const std::string port = pcs == "8g" ? "6888" : "9680";
  return two_groups(pcs) + "connect " + source + " tv_coreclk|b|tx_pldif:" + port + "\n" + extra + "\n";
}

TEST(TvCoreClock, TransmitClockFromElsewhereWarnsUnlessExcused) {
  struct CASE {
    const char* name;
    const char* pcs;
    const char* source;
    std::string extra;
    const char* kind;    // the warning's PCS kind
    const char* reason;  // null: no warning
  };
  const char* const reg = "tv_coreclk|reg:5112";
  const char* const ten_g = "param tv_coreclk|b|tx_pcs enum 7974 3\n";
  const CASE cases[] = {
      {"8G, core register", "8g", reg, "", "8G TX PCS",
       "Input port coreclk of 8G TX PCS atom tv_coreclk|b|tx_pcs is connected to 8G TX PCS atom from different channel which are not "
       "sharing same TX PLL."},
      // The assignment counts on b's TX pin only.
      {"8G, 0PPM on another pin", "8g", reg, "assign tv_coreclk|a|tx_pad TRB_0PPM_CORE_CLOCK ON", "8G TX PCS",
       "Input port coreclk of 8G TX PCS atom tv_coreclk|b|tx_pcs is connected to 8G TX PCS atom from different channel which are not "
       "sharing same TX PLL."},
      {"8G, 0PPM on its TX pin", "8g", reg, "assign tv_coreclk|b|tx_pad TRB_0PPM_CORE_CLOCK ON", nullptr, nullptr},
      {"8G, its own channel's clock output", "8g", "tv_coreclk|b|rx_pldif:7829", "", nullptr, nullptr},
      {"8G, phase-compensation FIFO", "8g", reg, "param tv_coreclk|b|tx_pcs enum 4871 2", nullptr, nullptr},
      {"10G, core register", "10g", reg, ten_g, "10G TX PCS",
       "Output port tx_clk_out from 10G TX PCS atom tv_coreclk|b|tx_pcs is fed by tv_coreclk|reg."},
      {"10G, 0PPM on its TX pin", "10g", reg, std::string(ten_g) + "assign tv_coreclk|b|tx_pad TRB_0PPM_CORE_CLOCK ON", nullptr, nullptr},
      // Another group's transmit clock output, at equal gearbox widths.
      {"10G, another group's clock output", "10g", "tv_coreclk|a|tx_pcspma:7837", ten_g, "10G TX PCS",
       "Input port coreclk of 10G TX PCS tv_coreclk|b|tx_pcsis connected to 10G TX PCS atom from different channel which are not "
       "sharing the same TX PLL."},
      // The rules judge FIFO mode 3 only.
      {"10G, FIFO mode 0", "10g", reg, "", nullptr, nullptr},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    expect_finding(compile(tx_design(c.pcs, c.source, c.extra)), c.kind, "tx_pcs", c.reason);
  }
}

// Another channel's receive clock output reaches a TX PLD interface's core clock directly only
// inside one channel, and the two duplex channels cannot share one: the placer names that
// connection, not the duplex pairing it runs into.
TEST(TvCoreClock, TransmitClockFromAnotherChannelsOutputNamesTheConnection) {
  const RUN run = compile(tx_design("8g", "tv_coreclk|a|rx_pldif:7829", ""));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(count(run.output, "Error ("), 1u) << run.output;
  EXPECT_NE(run.output.find("Error (170001): Can't place tv_coreclk|b|tx_pldif: cannot route the connection from tv_coreclk|a|rx_pldif"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("(178003)"), std::string::npos) << run.output;
}

// A general-purpose PLL in the core (`core_pll`) clocks channel b's PCS: the rules follow the PLL's
// reference back through its reference-clock select to the clock output that feeds it.
TEST(TvCoreClock, CorePllIsJudgedByItsReference) {
  struct CASE {
    const char* name;
    const char* pcs;
    const char* reference;  // the output term on the PLL's reference-clock select
    const char* extra;
    const char* kind;
    const char* reason;  // null: no warning
  };
  const CASE cases[] = {
      {"8G RX, own receive clock", "8g", "tv_coreclk|b|rx_pldif:7829", "", nullptr, nullptr},
      {"8G RX, another group's receive clock", "8g", "tv_coreclk|a|rx_pldif:7829", "", "8G RX PCS",
       "vel_pll ? feeds rx_pld_clk from 8g_rx_pcs atom tv_coreclk|b|rx_pcs and the refclk source is not from rx_clk_out."},
      {"8G RX, another group's, 0PPM", "8g", "tv_coreclk|a|rx_pldif:7829", "assign tv_coreclk|b|rx_pad TRB_0PPM_CORE_CLOCK ON", nullptr,
       nullptr},
      // 10G TX in FIFO mode 3 at equal widths: a reference from the channel that is not its TX PCS.
      {"10G TX, own transmit clock output", "10g", "tv_coreclk|b|tx_pcspma:7837", "param tv_coreclk|b|tx_pcs enum 7974 3", "10G TX PCS",
       "refclk source of PLL atom tv_coreclk|b|tx_pcspma is not from input port txpldclk from tv_coreclk|b|tx_pcs."},
      {"10G TX, own transmit clock output, 0PPM", "10g", "tv_coreclk|b|tx_pcspma:7837",
       "param tv_coreclk|b|tx_pcs enum 7974 3\nassign tv_coreclk|b|tx_pad TRB_0PPM_CORE_CLOCK ON", nullptr, nullptr},
      {"10G TX, another group's clock output", "10g", "tv_coreclk|a|tx_pcspma:7837", "param tv_coreclk|b|tx_pcs enum 7974 3", nullptr,
       nullptr},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const bool rx = std::string(c.name).find(" RX") != std::string::npos;
    const RUN run = compile(two_groups(c.pcs) + "core_pll tv_coreclk|gp " + c.reference + "\nconnect tv_coreclk|gp|pll:5120 tv_coreclk|b|" +
                            (rx ? "rx_pldif:6867" : "tx_pldif:9680") + "\n" + c.extra + "\n");
    expect_finding(run, c.kind, rx ? "rx_pcs" : "tx_pcs", c.reason);
  }
}

// The 10G receive rules on channel b's 10G RX PCS. Its core clock enters b's RX PLD interface on
// 9653; the 0PPM walk goes up from the PLD interface's 9615 through the PCS's 9295, the PCS-PMA
// interface, the deserializer, the CDR and the RX buffer to b's RX pin.
TEST(TvCoreClock, TenGigReceiveClockWarnsUnlessExcused) {
  struct CASE {
    const char* name;
    const char* source;  // the core clock on b's rx_pldif:9653, none when null
    std::string extra;
    const char* reason;  // null: no warning
  };
  const char* const reg = "tv_coreclk|reg:5112";
  const char* const mode4 = "param tv_coreclk|b|rx_pcs enum 7898 4\n";
  const char* const from_a = "Input port coreclk from atom tv_coreclk|b|rx_pcs is fed by output port clkout from different channel.";
  const CASE cases[] = {
      {"core register", reg, "", "rx_pld_clk source of 10G RX PCS atom tv_coreclk|b|rx_pcs is not derived from a GPLL with rx_clk_out as reference clock."},
      {"core register, 0PPM on its RX pin", reg, "assign tv_coreclk|b|rx_pad TRB_0PPM_CORE_CLOCK ON", nullptr},
      {"core register, 0PPM on another pin", reg, "assign tv_coreclk|a|rx_pad TRB_0PPM_CORE_CLOCK ON",
       "rx_pld_clk source of 10G RX PCS atom tv_coreclk|b|rx_pcs is not derived from a GPLL with rx_clk_out as reference clock."},
      {"core register, clock option of the PLD interface", reg, "param tv_coreclk|b|rx_pldif bool 941 1", nullptr},
      {"FIFO mode 4, another group's clock output", "tv_coreclk|a|rx_pldif:7829", mode4, from_a},
      {"FIFO mode 4, another group's clock output, 0PPM", "tv_coreclk|a|rx_pldif:7829",
       std::string(mode4) + "assign tv_coreclk|b|rx_pad TRB_0PPM_CORE_CLOCK ON", nullptr},
      {"FIFO mode 4, widths 0 and 5", "tv_coreclk|a|rx_pldif:7829", std::string(mode4) + "param tv_coreclk|b|rx_pcs enum 7874 5",
       "rx_pld_clk of 10G_RX_PCS atom tv_coreclk|b|rx_pcs is fed from tv_coreclk|a|rx_pldif."},
      {"FIFO mode 4, its own clock output", "tv_coreclk|b|rx_pldif:7829", mode4, nullptr},
      // Other FIFO modes accept a PLD interface's clock output.
      {"FIFO mode 0, another group's clock output", "tv_coreclk|a|rx_pldif:7829", "", nullptr},
      // FIFO mode 7 takes the verdict of the channel's 10G TX PCS; b's is an 8G TX PCS.
      {"FIFO mode 7 without a 10G TX PCS", nullptr, "param tv_coreclk|b|rx_pcs enum 7898 7",
       "10g RX PCS atom tv_coreclk|b|rx_pcs did not find any 10G TX PCS atom from same channel."},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = two_groups("8g", "10g");
    if (c.source != nullptr) text += "connect " + std::string(c.source) + " tv_coreclk|b|rx_pldif:9653\n";
    expect_finding(compile(text + c.extra + "\n"), "10G RX PCS", "rx_pcs", c.reason);
  }
}

// A 10G RX PCS in FIFO mode 7 is judged by the 10G TX PCS placed in its channel: b's RX PCS passes
// with b's passing TX PCS and takes the reason of b's failing one. Channel a's 10G TX PCS, first in
// the netlist, fails in both runs and is never asked for b.
TEST(TvCoreClock, TenGigReceiveInFifoMode7TakesItsChannelsTransmitVerdict) {
  const std::string reg = "tv_coreclk|reg:5112";
  const std::string base = "design tv_coreclk -part TV-S2\n"
                           "foreach {ch s} {a 0 b 1} {\n"
                           "  tv_refclk tv_coreclk|rc$s\n"
                           "  tv_txpll tv_coreclk|lc$s tv_coreclk|rc$s lc\n"
                           "}\n"
                           "tv_duplex tv_coreclk|a tv_coreclk|rc0 tv_coreclk|lc0 -pcs 10g\n"
                           "tv_duplex tv_coreclk|b tv_coreclk|rc1 tv_coreclk|lc1 -pcs 10g -rx_pcs 10g\n"
                           "atom tv_coreclk|reg core_ff\n"
                           "param tv_coreclk|a|tx_pcs enum 7974 3\n"
                           "connect " + reg + " tv_coreclk|a|tx_pldif:9680\n"
                           "param tv_coreclk|b|rx_pcs enum 7898 7\n";
  auto reason = [](const char* ch) {
    return std::string(" does not have the same 0ppm source with respect to the PCS internal clock because Output port tx_clk_out from 10G TX PCS atom "
                       "tv_coreclk|") +
           ch + "|tx_pcs is fed by tv_coreclk|reg.";
  };
  {
    SCOPED_TRACE("b's TX PCS passes");
    const RUN run = compile(base);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(count(run.output, "(178012)"), 1u) << run.output;
    EXPECT_EQ(count(run.output, "Core clock source from 10G TX PCS atom tv_coreclk|a|tx_pcs" + reason("a")), 1u) << run.output;
  }
  {
    SCOPED_TRACE("b's TX PCS fails");
    const RUN run = compile(base + "param tv_coreclk|b|tx_pcs enum 7974 3\nconnect " + reg + " tv_coreclk|b|tx_pldif:9680\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(count(run.output, "(178012)"), 3u) << run.output;
    EXPECT_EQ(count(run.output, "Core clock source from 10G TX PCS atom tv_coreclk|b|tx_pcs" + reason("b")), 1u) << run.output;
    EXPECT_EQ(count(run.output, "Core clock source from 10G RX PCS atom tv_coreclk|b|rx_pcs" + reason("b")), 1u) << run.output;
  }
}

// With "ftv_dump_generated_0ppm_asgns" on, a finding's debug output names the assignment that would
// excuse it, on the clock source the rules looked for.
TEST(TvCoreClock, DumpOptionWritesTheExcusingAssignment) {
  const fs::path log = fs::path(::testing::TempDir()) / ("tv_coreclk_debug_" + std::to_string(getpid()) + ".log");
  const RUN run = compile(design(2, ""), "--set ftv_dump_generated_0ppm_asgns=on --debug-log '" + log.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  std::ifstream in(log);
  std::stringstream all;
  all << in.rdbuf();
  const std::string debug = all.str();
  fs::remove(log);
  EXPECT_EQ(count(debug, "set_instance_assignment -name TRB_0PPM_CORE_CLOCK ON -to tv_coreclk|b|rx_pad"), 1u) << debug;
  EXPECT_EQ(count(debug, "Start checking core clk connections....."), 1u);
  EXPECT_EQ(count(debug, "End checking core clk connections....."), 1u);
}

}  // namespace
