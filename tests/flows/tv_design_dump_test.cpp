// What the placer's design after TERMOLAV's create_design holds, read back from hssi-fit's
// --dump-design: which cells each transceiver cluster owns, the duplex links between the
// channels' clusters, the pads' pin requirements, the restrictions, and the PLL channel cluster
// with the PLL's feedback copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/flows/design_dump_reader.h"

using namespace design_dump;

TEST(TvDesignDump, ExampleChannelsReferenceClockAndDuplexLinks) {
  int status = -1;
  const DUMP d = run_and_read(std::string(HSSI_SOURCE_DIR) + "/examples/tv_duplex.hssi", &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(d.of_type("HSSI_TX_CHANNEL_CLUSTER").size(), 5u);
  ASSERT_EQ(d.of_type("HSSI_RX_CHANNEL_CLUSTER").size(), 5u);
  ASSERT_EQ(d.of_type("HSSI_REFCLK_CLUSTER").size(), 1u);
  // Five receive CDRs and the CDR PLL cp0, each with its reference-clock mux.
  EXPECT_EQ(d.of_type("CDR_PLL_MUX_CLUSTER").size(), 6u);
  const std::string t = "tv_duplex|";

  // The reference clock's pad, buffer and divider in the one reference-clock cluster.
  const int refclk = d.of_type("HSSI_REFCLK_CLUSTER")[0];
  for (const char* a : {"rc0|pad", "rc0|ibuf", "rc0|div"}) EXPECT_EQ(d.root_of(t + a), refclk) << a;

  for (const char* ch : {"ch0", "ch1", "ch2", "ch3", "ch4"}) {
    SCOPED_TRACE(ch);
    const std::string c = t + ch + "|";
    const int tx = d.root_of(c + "tx_pcs");
    const int rx = d.root_of(c + "rx_pcs");
    ASSERT_GE(tx, 0);
    ASSERT_GE(rx, 0);
    EXPECT_EQ(d.cells.at(tx).type, "HSSI_TX_CHANNEL_CLUSTER");
    EXPECT_EQ(d.cells.at(rx).type, "HSSI_RX_CHANNEL_CLUSTER");
    // Each channel's blocks and pads belong to its own clusters.
    for (const char* a : {"tx_pldif", "tx_pcspma", "cgb", "tx_ser", "tx_buf", "tx_obuf", "tx_pad"}) EXPECT_EQ(d.root_of(c + a), tx) << a;
    for (const char* a : {"rx_pad", "rx_ibuf", "rx_buf", "cdrmux", "cdr", "rx_deser", "rx_pcspma", "rx_pldif"}) EXPECT_EQ(d.root_of(c + a), rx) << a;
    EXPECT_EQ(d.cells.at(d.id_of(c + "cdr")).parent, d.cells.at(d.id_of(c + "cdrmux")).parent);
    // The duplex links join the channel's two clusters, one each way.
    EXPECT_EQ(d.destinations(tx, "OPORT_TX_DUPLEX_OUT"), std::vector<int>{rx});
    EXPECT_EQ(d.destinations(rx, "OPORT_RX_DUPLEX_OUT"), std::vector<int>{tx});
    // The pads' I/O clusters ask for a transceiver pin, not a general-purpose one.
    for (const char* pad : {"tx_pad", "rx_pad"}) {
      const DUMP_CELL& io = d.cells.at(d.cells.at(d.id_of(c + pad)).parent);
      EXPECT_EQ(io.type, "IO_CLUSTER");
      EXPECT_TRUE(has(io.requirements, "HSSI")) << pad;
      EXPECT_FALSE(has(io.requirements, "GPIO")) << pad;
    }
    // The CGB's clock input keeps off the IQTXRX routes.
    EXPECT_TRUE(has(d.cells.at(d.id_of(c + "cgb")).restrictions, "IPORT_6801 HSSI_NO_IQTXRX_ROUTE"));
  }
  // The reference clock feeds the five CDRs' muxes and the muxes of both transmit PLLs.
  EXPECT_EQ(d.destinations(d.id_of(t + "rc0|div"), "OPORT_7790").size(), 7u);
  // The FXMM interface requires its (ungrouped) controller group.
  EXPECT_TRUE(has(d.cells.at(d.id_of(t + "fx0")).requirements, "HSSI_FXMM_INTERFACE_GROUP"));
}

// The example's CDR PLL cp0 drives the central CGB cp0|cgb, and ch3's serializer feeds it back:
// one CDR PLL channel cluster holds the PLL's mux cluster, the central CGB and a copy of the
// feedback serializer, which alone feeds the PLL's feedback input; the CGB then clocks ch3 and ch4
// through their logical clock input, off the xN routes and with an x6-only bonding link each. The
// LC PLL's CGBs sit in channel clusters, so they make no PLL channel.
TEST(TvDesignDump, ExampleCdrPllChannelCluster) {
  int status = -1;
  const DUMP d = run_and_read(std::string(HSSI_SOURCE_DIR) + "/examples/tv_duplex.hssi", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(d.of_type("LC_PLL_CHANNEL_CLUSTER").empty());
  const std::vector<int> clusters = d.of_type("CDR_PLL_CHANNEL_CLUSTER");
  ASSERT_EQ(clusters.size(), 1u);
  const int pll_channel = clusters[0];
  const std::string t = "tv_duplex|";
  EXPECT_EQ(d.cells.at(pll_channel).name, "CDR_PLL_CHANNEL_CLUSTER0~" + t + "cp0|pll");
  EXPECT_EQ(d.cells.at(pll_channel).parent, -1);

  const int pll = d.id_of(t + "cp0|pll");
  const int mux_cluster = d.cells.at(pll).parent;
  ASSERT_GE(mux_cluster, 0);
  EXPECT_EQ(d.cells.at(mux_cluster).type, "CDR_PLL_MUX_CLUSTER");
  EXPECT_EQ(d.cells.at(d.id_of(t + "cp0|mux")).parent, mux_cluster);
  const int cgb = d.id_of(t + "cp0|cgb");
  const int feedback = d.id_of(d.cells.at(pll_channel).name + "~FEEDBACK");
  ASSERT_GE(feedback, 0);
  EXPECT_EQ(d.cells.at(feedback).type, "HSSI_PMA_TX_SER");
  EXPECT_EQ(d.children_of(pll_channel), (std::vector<int>{cgb, mux_cluster, feedback}));

  // The feedback copy replaces ch3's serializer as the PLL's feedback; ch3's serializer stays in
  // its own channel.
  EXPECT_EQ(d.sources(pll, "IPORT_3169"), std::vector<int>{feedback});
  const int ch3_ser = d.id_of(t + "ch3|tx_ser");
  EXPECT_EQ(d.destinations(ch3_ser, "OPORT_7787"), std::vector<int>{d.id_of(t + "ch3|tx_pcspma")});
  EXPECT_EQ(d.cells.at(d.root_of(t + "ch3|tx_ser")).type, "HSSI_TX_CHANNEL_CLUSTER");

  // The central CGB clocks the two channels' CGBs through the logical clock input, with the xN
  // routes barred and an x6-only bonding link beside each clock link.
  const std::vector<int> slaves = {d.id_of(t + "ch3|cgb"), d.id_of(t + "ch4|cgb")};
  EXPECT_EQ(d.destinations(cgb, "OPORT_7776"), slaves);
  EXPECT_EQ(d.destinations(cgb, "OPORT_X6_ONLY_BONDING"), slaves);
  for (const int slave : slaves) {
    EXPECT_EQ(d.sources(slave, "IPORT_6801"), std::vector<int>{cgb});
    EXPECT_EQ(d.sources(slave, "IPORT_X6_ONLY_BONDING"), std::vector<int>{cgb});
    EXPECT_TRUE(has(d.cells.at(slave).restrictions, "IPORT_6801 HSSI_NO_XN_ROUTE")) << d.cells.at(slave).name;
  }
  // The LC PLL clocks its channels' CGBs directly, with no such restriction.
  for (const char* ch : {"ch0|cgb", "ch1|cgb", "ch2|cgb"}) {
    const DUMP_CELL& c = d.cells.at(d.id_of(t + ch));
    EXPECT_FALSE(has(c.restrictions, "IPORT_6801 HSSI_NO_XN_ROUTE")) << ch;
    EXPECT_EQ(d.sources(d.id_of(t + ch), "IPORT_6801"), std::vector<int>{d.id_of(t + "lc0|pll")}) << ch;
  }
  // ch3 and ch4 are not bonded, so no PLD-interface clock link is copied onto the PLL channel.
  for (const DUMP_LINK& l : d.links) EXPECT_NE(l.dst, pll_channel) << l.src_port << " -> " << l.dst_port;
}

// A central CGB outside the channels makes an LC PLL channel cluster: the PLL, the CGB and a
// copy of the feedback serializer, which now feeds the PLL's feedback input alone.
TEST(TvDesignDump, PllChannelClusterWithFeedbackCopy) {
  int status = -1;
  const DUMP d = run_and_read(std::string(HSSI_SOURCE_DIR) + "/tests/flows/designs/tv_pll_channel_feedback.hssi", &status);
  EXPECT_EQ(status, 0);
  const std::vector<int> clusters = d.of_type("LC_PLL_CHANNEL_CLUSTER");
  ASSERT_EQ(clusters.size(), 1u);
  const int pll_channel = clusters[0];
  const std::string t = "tv_pll_channel|";
  EXPECT_EQ(d.cells.at(d.id_of(t + "lc0|pll")).parent, pll_channel);
  EXPECT_EQ(d.cells.at(d.id_of(t + "lc0|cgb")).parent, pll_channel);
  const int feedback = d.id_of(d.cells.at(pll_channel).name + "~FEEDBACK");
  ASSERT_GE(feedback, 0);
  EXPECT_EQ(d.cells.at(feedback).type, "HSSI_PMA_TX_SER");
  EXPECT_EQ(d.cells.at(feedback).parent, pll_channel);
  const int pll = d.id_of(t + "lc0|pll");
  std::vector<int> feeding;
  for (const DUMP_LINK& l : d.links)
    if (l.dst == pll && l.dst_port == "IPORT_5432") feeding.push_back(l.src);
  EXPECT_EQ(feeding, std::vector<int>{feedback});
  // With the feedback, the slave clocks may use x6 lines only.
  for (const char* ch : {"ch0|cgb", "ch1|cgb"}) EXPECT_TRUE(has(d.cells.at(d.id_of(t + ch)).restrictions, "IPORT_6801 HSSI_NO_XN_ROUTE")) << ch;
  // The bonded channels stay in channel clusters of their own.
  EXPECT_EQ(d.of_type("HSSI_TX_CHANNEL_CLUSTER").size(), 2u);
}

// With "hssi_enable_directive" on, the two unbonded channels of the shared-reference-clock example
// share one unbonded macrocell with both LC PLLs and the reference clock's cluster, and the
// placement (checked by the flow's verifier, which keeps a macrocell's clusters in one column)
// succeeds; with the option off the design has no macrocell.
TEST(TvDesignDump, ChannelGroupMacrocellWithItsReferenceClock) {
  const std::string example = std::string(HSSI_SOURCE_DIR) + "/examples/tv_shared_refclk.hssi";
  int status = -1;
  const DUMP d = run_and_read(example, &status, "--set hssi_enable_directive=on");
  EXPECT_EQ(status, 0) << d.output;
  EXPECT_NE(d.output.find("result: success"), std::string::npos) << d.output;
  ASSERT_EQ(d.macrocells.size(), 1u);
  EXPECT_EQ(d.macrocells[0].type, "HSSI_CHANNEL_UNBONDED_GROUP");
  std::vector<int> expected;
  for (const char* a : {"ch0|tx_pcs", "ch1|tx_pcs", "lc0|pll", "lc1|pll", "rc0|pad"}) expected.push_back(d.root_of(std::string("tv_shared_refclk|") + a));
  std::vector<int> cells = d.macrocells[0].cells;
  std::sort(cells.begin(), cells.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cells, expected);
  EXPECT_EQ(d.cells.at(d.root_of("tv_shared_refclk|rc0|pad")).type, "HSSI_REFCLK_CLUSTER");

  const DUMP off = run_and_read(example, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(off.macrocells.empty());
}
