// The core-clock rules after a whole TERMOLAV compile through hssi-fit (the placement verifier checks
// every placement the flow makes): an 8G RX PCS whose core clock comes over the core from another
// channel's receive clock output gets the critical warning when that channel is in another
// transceiver group, and not when the 0PPM core-clock assignment, the phase-compensation FIFO or
// the PLD interface's clock option excuses it.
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

const char* const k_warning = "Warning (178012): Core clock source from 8G RX PCS atom tv_coreclk|b|rx_pcs does not have the same 0ppm source with respect to the PCS internal clock";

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
