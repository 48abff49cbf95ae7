// Whole KOLVANEV compilations through hssi-fit: what the design step made (read back from
// --dump-design), where the placer put it, and the netlist that the manual PLL merge leaves.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/flows/design_dump_reader.h"

using namespace design_dump;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Two duplex channels on a CDR PLL used as transmit PLL: the PLL, its mux and the central CGB
// form one CDR PLL channel cluster, which the placer puts on a channel site of its own; every
// cell is placed and the run (with the placement verifier) succeeds.
TEST(KvCompile, CdrPllUsedAsTransmitPll) {
  int status = -1;
  const DUMP d = run_and_read(std::string(HSSI_SOURCE_DIR) + "/examples/kv_cdr_pll_channel.hssi", &status);
  EXPECT_EQ(status, 0) << d.output;
  const std::string t = "kv_cdr_pll_channel|";
  ASSERT_EQ(d.of_type("CDR_PLL_CHANNEL_CLUSTER").size(), 1u);
  const int pll_channel = d.of_type("CDR_PLL_CHANNEL_CLUSTER")[0];
  for (const char* a : {"pll0|pll", "pll0|mux", "pll0|cgb"}) EXPECT_EQ(d.root_of(t + a), pll_channel) << a;
  const int mux_cluster = d.cells.at(d.id_of(t + "pll0|pll")).parent;
  EXPECT_EQ(d.cells.at(mux_cluster).type, "CDR_PLL_MUX_CLUSTER");
  EXPECT_EQ(d.cells.at(d.id_of(t + "pll0|mux")).parent, mux_cluster);
  const int refclk = d.root_of(t + "rc0|div");
  EXPECT_EQ(d.cells.at(refclk).type, "HSSI_REFCLK_CLUSTER");
  EXPECT_EQ(d.root_of(t + "rc0|pad"), refclk);
  // The central CGB's clock goes to both channels' CGBs; the channels' pads left GPIO.
  EXPECT_EQ(d.destinations(d.id_of(t + "pll0|cgb"), "OPORT_7776").size(), 2u);
  for (const char* ch : {"ch0", "ch1"}) {
    SCOPED_TRACE(ch);
    const std::string c = t + ch + "|";
    const int tx = d.root_of(c + "tx_pcs");
    EXPECT_EQ(d.cells.at(tx).type, "HSSI_TX_CHANNEL_CLUSTER");
    EXPECT_EQ(d.root_of(c + "cgb"), tx);
    EXPECT_EQ(d.root_of(c + "tx_pad"), tx);
    EXPECT_TRUE(has(d.cells.at(d.cells.at(d.id_of(c + "tx_pad")).parent).requirements, "HSSI"));
    const int rx = d.root_of(c + "rx_pcs");
    EXPECT_EQ(d.cells.at(rx).type, "HSSI_RX_CHANNEL_CLUSTER");
    EXPECT_EQ(d.destinations(tx, "OPORT_TX_DUPLEX_OUT"), std::vector<int>{rx});
    // The channel's CGB sits beside the PLL channel's, never on it.
    const std::string cgb = location_of(d.output, c + "cgb");
    EXPECT_NE(cgb, "");
    EXPECT_NE(cgb, location_of(d.output, t + "pll0|cgb"));
  }
  // The detail floorplan keeps channel 1 free for the CDR PLL between ch0 (channel 0) and ch1
  // (channel 2).
  EXPECT_EQ(location_of(d.output, t + "ch0|cgb"), "S0_CH0_HSSI_PMA_TX_CGB");
  EXPECT_EQ(location_of(d.output, t + "ch1|cgb"), "S0_CH2_HSSI_PMA_TX_CGB");
  EXPECT_EQ(location_of(d.output, t + "pll0|pll"), "S0_CH1_CDR_PLL");
  EXPECT_EQ(location_of(d.output, t + "pll0|cgb"), "S0_CH1_HSSI_PMA_TX_CGB");
  EXPECT_NE(d.output.find("\nplaced cells: 40\n"), std::string::npos) << d.output;
  EXPECT_NE(d.output.find("\nresult: success\n"), std::string::npos);
}

// "fkv_merge_plls" merges pll1 and pll2 into pll0: the written netlist keeps pll0, which now
// clocks all three channels (each on one x1 input); pll1's mux, which drove pll1 alone, goes with it, while pll0's mux,
// which also drove pll2, stays and still drives pll0. The merged design places.
TEST(KvCompile, ManualPllMerge) {
  const std::string dir = ::testing::TempDir() + "/kv_manual_merge";
  std::filesystem::create_directories(dir);
  const std::string netlist = dir + "/merged.hssi";
  const std::string t = "kv_merge_plls|";
  int status = -1;
  const DUMP d = run_and_read(std::string(HSSI_SOURCE_DIR) + "/tests/flows/designs/kv_merge_plls.hssi", &status,
                              "--set 'fkv_merge_plls=" + t + "pll0|pll," + t + "pll1|pll," + t + "pll2|pll' --write-netlist '" + netlist + "'");
  EXPECT_EQ(status, 0) << d.output;
  const std::string text = read_file(netlist);
  ASSERT_FALSE(text.empty());
  const auto atom_line = [&](const std::string& name) { return text.find("\natom " + t + name + " ") != std::string::npos; };
  EXPECT_TRUE(atom_line("pll0|pll"));
  EXPECT_TRUE(atom_line("pll0|mux"));
  EXPECT_FALSE(atom_line("pll1|pll"));
  EXPECT_FALSE(atom_line("pll1|mux"));
  EXPECT_FALSE(atom_line("pll2|pll"));
  // Each channel's CGB takes the PLL on the x1 clock input that the router reached (the rotation
  // after placement moves it there from 6801).
  for (const char* ch : {"ch0", "ch1", "ch2"}) {
    int inputs = 0;
    for (const char* port : {"6799", "6800", "6801", "6803"}) {
      inputs += text.find("\nconnect " + t + "pll0|pll:6890 " + t + ch + "|cgb:" + port + "\n") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(inputs, 1) << ch;
  }
  EXPECT_NE(text.find("\nconnect " + t + "pll0|mux:4513 " + t + "pll0|pll:3156\n"), std::string::npos);
  // One transmit PLL left: the design holds four CDR PLL mux clusters (three receive CDRs and pll0).
  EXPECT_EQ(d.of_type("CDR_PLL_MUX_CLUSTER").size(), 4u);
  EXPECT_NE(d.output.find("\nresult: success\n"), std::string::npos) << d.output;
}
