// The KOLVANEV module's design step: the clustering rules, the clusters a CDR PLL used as
// transmit PLL makes, the floorplanner and reconfiguration operation across design steps, the
// PMA aux copies of the reference-clock dividers, and the pre-placement checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pcc_cluster_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "tests/hssi/hssi_kv_module_fixture.h"

namespace {

// A CDR PLL drives a central CGB that clocks two duplex channels.
const std::string k_pll_channel = R"(design d -part KV-S1
kv_refclk d|rc0
kv_txpll d|pll0 d|rc0 cdr
atom d|pll0|cgb hssi_kv_pma_tx_cgb
connect d|pll0|pll:6890 d|pll0|cgb:6801
kv_duplex d|ch0 d|rc0 - -master d|pll0|cgb
kv_duplex d|ch1 d|rc0 - -master d|pll0|cgb
)";

}  // namespace

// The rule table with the default options: three cluster rules, then the link rules, with the
// table-driven expansions (rule 6 source-major, 1907's expansion inputs split in two).
TEST_F(KvDesignTest, ClusteringRulesWithDefaultOptions) {
  load(k_pll_channel);
  std::vector<PCC_CLUSTER_INFO> rules;
  module->init_clustering_rules(&rules);
  ASSERT_EQ(rules.size(), 15u);
  EXPECT_EQ(rules[0].type(), sym("CDR_PLL_MUX_CLUSTER"));
  EXPECT_EQ(rules[1].type(), sym("HSSI_RX_CHANNEL_CLUSTER"));
  EXPECT_EQ(rules[2].type(), sym("HSSI_TX_CHANNEL_CLUSTER"));
  for (std::size_t i = 3; i < rules.size(); ++i) EXPECT_FALSE(rules[i].type()) << i;
  const std::size_t sizes[] = {1, 14, 7, 4, 19, 28, 10, 19, 4, 4, 16, 7, 7, 3, 4};
  for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].connections().size(), sizes[i]) << "rule " << i + 1;
  // The cluster rules' connections make clusters; every connection of the other rules is a link.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    for (const PCC_CLUSTERING_CONNECTION& c : rules[i].connections()) EXPECT_EQ(c.required, i >= 3) << "rule " << i + 1;
  }
  // Rule 6 begins with 1897.o7837 to 1907's 3300, then 7018, then 1853 and the CDR PLL.
  const std::vector<PCC_CLUSTERING_CONNECTION>& r6 = rules[5].connections();
  EXPECT_EQ(r6[0].src_type, esym(1897));
  EXPECT_EQ(r6[0].dst_type, esym(1907));
  EXPECT_EQ(static_cast<int>(r6[0].iport), 3300);
  EXPECT_EQ(static_cast<int>(r6[1].iport), 7018);
  EXPECT_EQ(r6[2].dst_type, esym(1853));
  EXPECT_EQ(r6[4].src_type, esym(1898));
  EXPECT_TRUE(r6[0].required);
  // Rule 4's PCS duplex connections use bit 0 on both ends.
  EXPECT_EQ(rules[3].connections()[2].oindex, 0);
  EXPECT_EQ(rules[3].connections()[2].iindex, 0);
}

// Both clock-buffer options off leave rule 7 out, so rule 8 follows rule 6; the PMA clock option
// alone gives rule 7 its two connections; without all-clock-buffers-to-HSSI rule 12 has two.
TEST_F(KvDesignTest, ClusteringRulesFollowTheClockBufferOptions) {
  struct CASE {
    const char* hssi_to_clkbuf;
    const char* pma_clock_to_clkbuf;
    const char* all_clkbuf_to_hssi;
    std::size_t rules;
    std::size_t rule7;
    std::size_t rule12;
  };
  for (const CASE& c : {CASE{"off", "off", "on", 14, 0, 7}, CASE{"off", "on", "on", 15, 2, 7}, CASE{"on", "on", "off", 15, 2, 2}}) {
    SCOPED_TRACE(std::string(c.hssi_to_clkbuf) + c.pma_clock_to_clkbuf + c.all_clkbuf_to_hssi);
    cfg_set_value("ftv_module_hssi_enable_hssi_to_clkbuf", c.hssi_to_clkbuf);
    cfg_set_value("ftv_module_hssi_enable_pma_clock_to_clkbuf", c.pma_clock_to_clkbuf);
    cfg_set_value("ftv_module_hssi_enable_all_clkbuf_to_hssi", c.all_clkbuf_to_hssi);
    load(k_pll_channel);
    std::vector<PCC_CLUSTER_INFO> rules;
    module->init_clustering_rules(&rules);
    ASSERT_EQ(rules.size(), c.rules);
    if (c.rule7 == 0) {
      EXPECT_EQ(rules[6].connections().size(), 19u);  // rule 8 directly after rule 6
      EXPECT_EQ(rules[6].connections()[0].src_type, esym(1905));
    } else {
      EXPECT_EQ(rules[6].connections().size(), c.rule7);
    }
    EXPECT_EQ(rules[c.rules - 4].connections().size(), c.rule12);
    module->cleanup_device();
  }
}

// A CDR PLL used as transmit PLL: its mux cluster and the central CGB form a CDR PLL channel
// cluster named after the PLL, each channel keeps its own blocks, the reference clock's pad and
// divider form its cluster, and the checks before placement pass.
TEST_F(KvDesignTest, CdrPllUsedAsTransmitPllMakesAPllChannelCluster) {
  load(k_pll_channel);
  ASSERT_TRUE(design_step());
  FPP_CELL* pll = cell("d|pll0|pll");
  ASSERT_NE(pll, nullptr);
  FPP_CELL* mux_cluster = pll->parent();
  ASSERT_NE(mux_cluster, nullptr);
  EXPECT_EQ(mux_cluster->type(), sym("CDR_PLL_MUX_CLUSTER"));
  EXPECT_EQ(cell("d|pll0|mux")->parent(), mux_cluster);
  FPP_CELL* pll_channel = mux_cluster->parent();
  ASSERT_NE(pll_channel, nullptr);
  EXPECT_EQ(pll_channel->type(), sym("CDR_PLL_CHANNEL_CLUSTER"));
  EXPECT_EQ(pll_channel->name(), "CDR_PLL_CHANNEL_CLUSTER0~d|pll0|pll");
  EXPECT_EQ(cell("d|pll0|cgb")->parent(), pll_channel);
  // The PLL channel merges as its mux cluster does: it carries the mux cluster's merge group.
  ASSERT_TRUE(mux_cluster->has_requirement(sym("MERGE_GROUP"), FPP_SYMBOL::NULL_VALUE));
  ASSERT_TRUE(pll_channel->has_requirement(sym("MERGE_GROUP"), FPP_SYMBOL::NULL_VALUE));
  EXPECT_EQ(pll_channel->requirement(sym("MERGE_GROUP"), FPP_SYMBOL::NULL_VALUE).group,
            mux_cluster->requirement(sym("MERGE_GROUP"), FPP_SYMBOL::NULL_VALUE).group);
  EXPECT_EQ(design()->get_cells(sym("CDR_PLL_CHANNEL_CLUSTER")).size(), 1u);
  EXPECT_EQ(cell("d|rc0|div")->parent()->type(), sym("HSSI_REFCLK_CLUSTER"));
  EXPECT_EQ(cell("d|rc0|pad")->top_ancestor(), cell("d|rc0|div")->parent());
  for (const char* ch : {"d|ch0|", "d|ch1|"}) {
    SCOPED_TRACE(ch);
    const std::string c = ch;
    FPP_CELL* tx = cell(c + "tx_pcs")->parent();
    FPP_CELL* rx = cell(c + "rx_pcs")->parent();
    EXPECT_EQ(tx->type(), sym("HSSI_TX_CHANNEL_CLUSTER"));
    EXPECT_EQ(rx->type(), sym("HSSI_RX_CHANNEL_CLUSTER"));
    for (const char* a : {"cgb", "tx_ser", "tx_buf", "tx_pad"}) EXPECT_EQ(cell(c + a)->top_ancestor(), tx) << a;
    for (const char* a : {"rx_pad", "rx_buf", "cdr", "cdrmux", "rx_deser", "rx_pldif"}) EXPECT_EQ(cell(c + a)->top_ancestor(), rx) << a;
    // The duplex links, one each way, and the central CGB's clock into the channel's CGB.
    EXPECT_EQ(tx->get_links(sym("OPORT_TX_DUPLEX_OUT")).size(), 1u);
    EXPECT_EQ(rx->get_links(sym("OPORT_RX_DUPLEX_OUT")).size(), 1u);
    ASSERT_EQ(module->find_slave_cgb_cells(cell("d|pll0|cgb"), true).size(), 2u);
    // The receiver's PCS duplex connection is its one RX_DUPLEX_OUT link: the step adds none beside it.
    std::vector<FPP_CELL*> members;
    rx->get_descendants(FPP_NULL, members);
    std::size_t rx_out = 0;
    for (const FPP_CELL* m : members) {
      for (const FPP_LINK* link : m->links()) rx_out += link->source_cell() == m && link->source_port() == sym("OPORT_RX_DUPLEX_OUT") ? 1 : 0;
    }
    EXPECT_EQ(rx_out, 1u);
    // The pads inside the channels changed GPIO for HSSI.
    FPP_CELL* io = cell(c + "tx_pad")->parent();
    EXPECT_FALSE(io->has_requirement(sym("GPIO")));
    EXPECT_TRUE(io->has_requirement(sym("HSSI")));
  }
  // The reference clock drives both channels' receive CDRs; the PLL channel is no channel cluster.
  ASSERT_EQ(module->rx_refclk_channels().size(), 1u);
  EXPECT_EQ(module->rx_refclk_channels().begin()->second.size(), 2u);
  EXPECT_TRUE(module->pre_placement_legality_checks());
}

// The floorplanner is taken once per design step: a second step without a cleanup between gives
// the first reference back, so one cleanup releases the floorplanner.
TEST_F(KvDesignTest, SecondDesignStepDoesNotKeepTheFloorplanner) {
  load(k_pll_channel);
  ASSERT_TRUE(design_step());
  ASSERT_NE(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
  ASSERT_TRUE(design_step());
  module->cleanup_design();
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
}

// The reconfiguration operation is reused only on the netlist it was built for: unchanged, the
// second design step keeps it; after the netlist changed, it is built again; after a manual
// merge, which builds none, the stale one is gone.
TEST_F(KvDesignTest, ReconfigurationOperationIsReusedOnlyOnItsNetlist) {
  load(R"(design d -part KV-S1
kv_duplex d|ch0 d|rc0 d|pll0 -pll cdr
kv_duplex d|ch1 d|rc0 d|pll1 -pll cdr
)");
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  const auto dropped = [] { return msg_debug_captured().find("reconfiguration operation built for another netlist: destroyed") != std::string::npos; };
  ASSERT_TRUE(design_step());
  HSSI_RECONFIG_OP* first = HSSI_RECONFIG_OP::get_op();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(design_step());
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), first);
  EXPECT_FALSE(dropped());

  // The netlist changed since the build (a connection made): the operation is built again.
  m_amu->connect(atom("d|rc0|div")->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(7790), 0), atom("d|pll1|mux"),
                 static_cast<DB_INPUT_PORT_TYPE>(6727), 0);
  ASSERT_TRUE(design_step());
  EXPECT_TRUE(dropped());
  EXPECT_NE(HSSI_RECONFIG_OP::get_op(), nullptr);

  // A manual merge changes the netlist and builds no operation: none is left for the
  // post-placement step.
  cfg_set_value("fkv_merge_plls", "d|pll0|pll,d|pll1|pll");
  ASSERT_TRUE(design_step());
  EXPECT_EQ(atom("d|pll1|pll"), nullptr);
  EXPECT_EQ(atom("d|pll1|mux"), nullptr);
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
  msg_debug_capture(false);
}

// A reference-clock divider that nothing drives on 6782 gets a copy of the PMA aux block of the
// channels it clocks; the copy's clock is linked into the divider, where the device routes the
// PMA aux line, and the copy carries the original's merge group.
TEST_F(KvDesignTest, PmaAuxCopyFeedsTheDivider) {
  load(k_pll_channel + R"(atom d|aux hssi_pma_aux
connect d|aux:7731 d|ch0|rx_buf:6782
connect d|aux:7731 d|ch1|rx_buf:6782
)");
  ASSERT_TRUE(design_step());
  CDB_ATOM_NODE* divider = atom("d|rc0|div");
  const CDB_ATOM_ITERM* in = divider->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6782), 0);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(in->get_source(), nullptr);
  CDB_ATOM_NODE* copy = in->get_source()->get_atom();
  EXPECT_NE(copy, atom("d|aux"));
  EXPECT_EQ(copy->get_atom_type(), atom("d|aux")->get_atom_type());
  FPP_CELL* copy_cell = design()->get_cell_by_payload(copy->get_id());
  ASSERT_NE(copy_cell, nullptr);
  std::vector<FPP_CELL*> destinations;
  for (const FPP_LINK* link : copy_cell->links()) {
    if (link->source_cell() == copy_cell) destinations.push_back(link->destination_cell());
  }
  EXPECT_EQ(destinations, std::vector<FPP_CELL*>{cell("d|rc0|div")});
  EXPECT_TRUE(copy_cell->has_requirement(sym("MERGE_GROUP")));
  // A second design step finds the divider driven and makes no second copy.
  const auto count = [&] {
    std::size_t n = 0;
    for (CDB_ATOM_NODE* a : m_design.netlist->nodes(CDB_TRAVERSE)) n += a != nullptr ? 1 : 0;
    return n;
  };
  const std::size_t atoms = count();
  ASSERT_TRUE(design_step());
  EXPECT_EQ(count(), atoms);
}

// The checks before placement on designs that do not fit or have core-driven reference clocks:
// one capacity message per kind over its capacity, and one source message per illegal input,
// named by the CDR PLL the mux feeds.
TEST_F(KvDesignTest, PrePlacementChecksReportEachFinding) {
  std::string seven = "design d -part KV-S1\n";
  for (int i = 0; i < 7; ++i) seven += "kv_duplex d|ch" + std::to_string(i) + " d|rc0 d|pll0 -pll cdr\n";
  load(seven);
  ASSERT_TRUE(design_step());
  msg_log_clear();
  EXPECT_FALSE(module->pre_placement_legality_checks());
  std::vector<std::string> posted;
  for (const MSG_RECORD& r : msg_log()) posted.push_back(std::to_string(r.id) + " " + r.text);
  EXPECT_EQ(posted, (std::vector<std::string>{
                        "178000 Design requires 7 Receiver channel -- too many to fit in the 6 locations available in the selected device",
                        "178000 Design requires 7 Transmitter channel -- too many to fit in the 6 locations available in the selected device"}));
  module->cleanup_design();
  module->cleanup_device();

  load(k_pll_channel + R"(atom d|core_ff core_ff
connect d|core_ff:5112 d|ch0|cdrmux:6727
connect d|core_ff:5112 d|ch0|cdrmux:6728
connect d|core_ff:5112 d|pll0|mux:6729
connect d|core_ff:5112 d|ch1|cdrmux:6745
kv_refclk d|rc1
connect d|rc1|div:7790 d|ch1|cdrmux:6744
)");
  ASSERT_TRUE(design_step());
  msg_log_clear();
  EXPECT_FALSE(module->pre_placement_legality_checks());
  posted.clear();
  // Each message carries the source atom and the mux under test as its location context.
  for (const MSG_RECORD& r : msg_log()) {
    std::string atoms;
    for (const std::string& atom : r.atoms) atoms += " [" + atom + "]";
    posted.push_back(std::to_string(r.id) + " " + r.text + atoms);
  }
  const std::string tail = " - source is not a HSSI reference clock pin or a ff-PLL counter clock output [d|core_ff]";
  EXPECT_EQ(posted, (std::vector<std::string>{
                        "178008 Illegal connection from source d|core_ff:5112/0 to the reference clock input of d|pll0|pll" + tail + " [d|pll0|mux]",
                        "178008 Illegal connection from source d|core_ff:5112/0 to the reference clock input of d|ch0|cdr" + tail + " [d|ch0|cdrmux]",
                        "178008 Illegal connection from source d|core_ff:5112/0 to the reference clock input of d|ch0|cdr" + tail + " [d|ch0|cdrmux]",
                        "178008 Illegal connection from source d|core_ff:5112/0 to the reference clock input of d|ch1|cdr" + tail + " [d|ch1|cdrmux]"}));
  // With the skip option only the cluster check runs: nothing is reported.
  cfg_set_value("ftv_module_hssi_skip_pre_placement_legality_checks", "on");
  msg_log_clear();
  EXPECT_TRUE(module->pre_placement_legality_checks());
  EXPECT_TRUE(msg_log().empty());
}

// Without PLL channel clusters a central CGB stays outside every cluster; it is accepted because it
// clocks other CGBs (its slave links), so the checks pass without a message.
TEST_F(KvDesignTest, CentralCgbWithSlavesPassesWithoutPllChannelClusters) {
  cfg_set_value("ftv_module_hssi_create_pll_channel_cluster_cells", "off");
  load(k_pll_channel + "kv_duplex d|ch2 d|rc0 - -master d|pll0|cgb\n");
  ASSERT_TRUE(design_step());
  ASSERT_EQ(cell("d|pll0|cgb")->parent(), nullptr);
  EXPECT_TRUE(design()->get_cells(sym("CDR_PLL_CHANNEL_CLUSTER")).empty());
  msg_log_clear();
  EXPECT_TRUE(module->pre_placement_legality_checks());
  EXPECT_TRUE(msg_log().empty());
}
