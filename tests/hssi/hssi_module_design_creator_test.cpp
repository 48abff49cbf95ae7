// The TV design creator's operations, each run on a design that the design builder made from a
// design file on a generated TV part: duplex and bonding links, PLL channel clusters, port
// restrictions, merge-group propagation and the manual PLL merge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/base/cfg.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

// A reference clock, an LC PLL, a CDR PLL used as a transmit PLL, three bonded channels on the LC
// PLL and one channel on the CDR PLL.
constexpr const char* k_bonded_design = R"(design d -part TV-S1
tv_refclk d|rc0
tv_txpll d|lc0 d|rc0 lc
tv_txpll d|cmu d|rc0 cdr
tv_bonded_group d|bg d|rc0 d|lc0 3
tv_duplex d|ch3 d|rc0 d|cmu
)";

// Two unclustered master CGBs: d|m0 on the LC PLL and d|m1 on the CDR PLL.
const std::string k_two_masters = R"(design d -part TV-S1
tv_refclk d|rc0
tv_txpll d|lc0 d|rc0 lc
tv_txpll d|cmu d|rc0 cdr
atom d|m0 hssi_pma_tx_cgb
atom d|m1 hssi_pma_tx_cgb
connect d|lc0|pll:10644 d|m0:6801
connect d|cmu|pll:6890 d|m1:6801
)";

// d|m0 clocks channels a and b (bonded slaves), d|m1 clocks channel c. The PLLs take their
// feedback from channel a's and c's serializer.
const std::string k_pll_channel_design = k_two_masters + R"(foreach ch {a b} { tv_duplex d|$ch d|rc0 - -master d|m0; param d|$ch|tx_pcs enum 4889 2 }
tv_duplex d|c d|rc0 - -master d|m1
connect d|a|tx_ser:7787 d|lc0|pll:5432
connect d|c|tx_ser:7787 d|cmu|pll:3169
)";

}  // namespace

// Every TX-to-RX duplex link gets its return link; each channel's pair is linked both ways.
TEST_F(TvDesignTest, DuplexLinksBothWays) {
  load(k_bonded_design);
  build_linked();
  auto* m = m_module.get();
  ASSERT_EQ(design()->get_cells(m->HSSI_RX_CHANNEL_CLUSTER).size(), 4u);
  for (const char* ch : {"d|bg|ch0", "d|bg|ch1", "d|bg|ch2", "d|ch3"}) expect_duplex_pair(ch);
  // A second run adds nothing: the return links exist.
  const std::size_t links = design()->get_links().size();
  m_creator->create_rx_duplex_return_links(m->HSSI_RX_CHANNEL_CLUSTER);
  EXPECT_EQ(design()->get_links().size(), links);
  EXPECT_EQ(expect_internal_error([&] { m_creator->create_rx_duplex_return_links(m->HSSI_TX_CHANNEL_CLUSTER); }).text(),
            "cluster_type == m_hssi_module->HSSI_RX_CHANNEL_CLUSTER");
}

// An RX channel whose duplex input comes from anything but a TX channel is an internal error.
TEST_F(TvDesignTest, DuplexReturnFromNonTxSourceIsInternalError) {
  load(k_bonded_design);
  build_linked();
  auto* m = m_module.get();
  FPP_CELL* rx = cluster_of("d|ch3|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER);
  design()->get_links();
  rx->remove_all_links(m->OPORT_RX_DUPLEX_OUT, m->IPORT_TX_DUPLEX_IN);
  FPP_LINK::create(cell("d|rc0|div"), m->OPORT_TX_DUPLEX_OUT, rx, m->IPORT_RX_DUPLEX_IN, 0);
  for (FPP_LINK* l : rx->get_links(m->IPORT_RX_DUPLEX_IN))
    if (l->source_cell() != cell("d|rc0|div")) design()->remove_link(l);
  EXPECT_EQ(expect_internal_error([&] { m_creator->create_rx_duplex_return_links(m->HSSI_RX_CHANNEL_CLUSTER); }).text(),
            "src_cell->type() == src_cluster_type");
}

// Control-plane bonding: the master and the unbonded channel link to themselves, the master's
// cluster links to each slave's, the group holds the chain in order and every member maps to it;
// slaves get no self link.
TEST_F(TvDesignTest, ControlPlaneBondingGroups) {
  load(k_bonded_design);
  build_linked();
  auto* m = m_module.get();
  const HINF_CP_BONDING_PORTS& ports = m->get_device_data()->find_cp_bonding_info(DEV_ELEMENT_HSSI_8G_TX_PCS)->get_ports()[0];
  ASSERT_TRUE(m_creator->create_links_for_control_plane_bonding(DEV_ELEMENT_HSSI_8G_TX_PCS, ports.oport2, ports.iport2, ports.oport1, ports.iport1));
  FPP_CELL* tx[4];
  const char* paths[4] = {"d|bg|ch0|tx_pcs", "d|bg|ch1|tx_pcs", "d|bg|ch2|tx_pcs", "d|ch3|tx_pcs"};
  for (int i = 0; i < 4; ++i) tx[i] = cluster_of(paths[i], m->HSSI_TX_CHANNEL_CLUSTER);
  EXPECT_EQ(destinations(tx[0], m->OPORT_CP_BONDING), (std::vector<FPP_CELL*>{tx[0], tx[1], tx[2]}));
  EXPECT_EQ(destinations(tx[1], m->OPORT_CP_BONDING), std::vector<FPP_CELL*>{});
  EXPECT_EQ(destinations(tx[2], m->OPORT_CP_BONDING), std::vector<FPP_CELL*>{});
  EXPECT_EQ(destinations(tx[3], m->OPORT_CP_BONDING), std::vector<FPP_CELL*>{tx[3]});
  ASSERT_EQ(m->m_bonded_groups.size(), 1u);
  EXPECT_EQ(*m->m_bonded_groups[0], (std::vector<FPP_CELL*>{tx[0], tx[1], tx[2]}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->m_cell_to_bonded_group.at(tx[i]->id()), m->m_bonded_groups[0]) << i;
  EXPECT_EQ(m->m_cell_to_bonded_group.count(tx[3]->id()), 0u);
}

// An x24 group over four strips: one group of 24 clusters in chain order; a master without
// slaves still makes a one-element group.
TEST_F(TvDesignTest, ControlPlaneBondingX24AndLoneMaster) {
  load(R"(design d -part TV-S4
tv_bonded_group d|g d|rc0 d|lc0 24
tv_duplex d|solo d|rc0 d|lc0
param d|solo|tx_pcs enum 4889 1
)");
  build_linked();
  auto* m = m_module.get();
  const HINF_CP_BONDING_PORTS& ports = m->get_device_data()->find_cp_bonding_info(DEV_ELEMENT_HSSI_8G_TX_PCS)->get_ports()[0];
  ASSERT_TRUE(m_creator->create_links_for_control_plane_bonding(DEV_ELEMENT_HSSI_8G_TX_PCS, ports.oport2, ports.iport2, ports.oport1, ports.iport1));
  ASSERT_EQ(m->m_bonded_groups.size(), 2u);
  const std::vector<FPP_CELL*>& group = *m->m_bonded_groups[0];
  ASSERT_EQ(group.size(), 24u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(group[i], cluster_of("d|g|ch" + std::to_string(i) + "|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER)) << i;
  FPP_CELL* solo = cluster_of("d|solo|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER);
  EXPECT_EQ(*m->m_bonded_groups[1], std::vector<FPP_CELL*>{solo});
  EXPECT_EQ(m->m_cell_to_bonded_group.at(solo->id()), m->m_bonded_groups[1]);
  EXPECT_EQ(destinations(solo, m->OPORT_CP_BONDING), std::vector<FPP_CELL*>{solo});
}

// A bonding chain that comes back to its master is the user's netlist: the master and the PCS it
// came back to are named, and the links step fails instead of following the chain for ever.
TEST_F(TvDesignTest, CyclicBondingChainIsNamedNotFollowedForever) {
  load(std::string(k_bonded_design) + "connect d|bg|ch2|tx_pcs:7569 d|bg|ch0|tx_pcs:6553\n");
  build_linked();
  auto* m = m_module.get();
  const HINF_CP_BONDING_PORTS& ports = m->get_device_data()->find_cp_bonding_info(DEV_ELEMENT_HSSI_8G_TX_PCS)->get_ports()[0];
  msg_log_clear();
  EXPECT_FALSE(
      m_creator->create_links_for_control_plane_bonding(DEV_ELEMENT_HSSI_8G_TX_PCS, ports.oport2, ports.iport2, ports.oport1, ports.iport1));
  ASSERT_EQ(msg_log().size(), 1u);
  EXPECT_EQ(msg_log()[0].id, 178023u);
  EXPECT_EQ(msg_log()[0].text,
            "Can't place d|bg|ch0|tx_pcs: the PCS bonding chain that starts at this channel leads back to d|bg|ch0|tx_pcs, so the chain has no end");
}

// PLL channel clusters: one per unclustered CGB, named from the type, the count and the PLL;
// the LC PLL itself or the CDR PLL's mux cluster first, then the CGB and the feedback copy of the
// serializer; the PLL's feedback comes from the copy; slave clocks go through the logical clock
// input with xN routes forbidden and x6-only links; bonded slaves' PLD clocks are copied.
TEST_F(TvDesignTest, PllChannelClusters) {
  load(k_pll_channel_design + std::string("atom d|ck core_clkbuf\n"));
  build_linked();
  auto* m = m_module.get();
  link_pld_clock("d|ck", "d|a|tx_pldif");
  ASSERT_TRUE(m_creator->create_pll_channel_clusters());

  const std::vector<FPP_CELL*>& lc = design()->get_cells(m->LC_PLL_CHANNEL_CLUSTER);
  ASSERT_EQ(lc.size(), 1u);
  EXPECT_EQ(lc[0]->name(), "LC_PLL_CHANNEL_CLUSTER0~d|lc0|pll");
  ASSERT_EQ(lc[0]->children().size(), 3u);
  EXPECT_EQ(lc[0]->children()[0], cell("d|lc0|pll"));
  EXPECT_EQ(lc[0]->children()[1], cell("d|m0"));
  FPP_CELL* feedback = lc[0]->children()[2];
  EXPECT_EQ(feedback->name(), "LC_PLL_CHANNEL_CLUSTER0~d|lc0|pll~FEEDBACK");
  EXPECT_EQ(feedback->type(), element_symbol(1893));
  const FPP_SYMBOL fb_out = m->get_symbol_table()->lookup(DB_OPORT_TX_SER_FBCLK);
  EXPECT_EQ(destinations(feedback, fb_out), std::vector<FPP_CELL*>{cell("d|lc0|pll")});
  // The serializer keeps only its clock into its own PCS-PMA interface.
  EXPECT_EQ(destinations(cell("d|a|tx_ser"), fb_out), std::vector<FPP_CELL*>{cell("d|a|tx_pcspma")});

  const FPP_SYMBOL to_slave = m->get_symbol_table()->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  const FPP_SYMBOL clkcdr = m->get_symbol_table()->lookup_logical_iport(m->get_device_data()->get_tx_cgb_clkcdr_rotated_iports());
  EXPECT_EQ(destinations(cell("d|m0"), to_slave), (std::vector<FPP_CELL*>{cell("d|a|cgb"), cell("d|b|cgb")}));
  EXPECT_EQ(destinations(cell("d|m0"), m->OPORT_X6_ONLY_BONDING), (std::vector<FPP_CELL*>{cell("d|a|cgb"), cell("d|b|cgb")}));
  for (const char* slave : {"d|a|cgb", "d|b|cgb"}) {
    EXPECT_EQ(cell(slave)->port_restrictions(clkcdr), (std::vector<FPP_PORT_RESTRICTION>{{m->HSSI_NO_XN_ROUTE, 0}})) << slave;
  }
  // Channel a's TX PLD clock driver now drives the PLL channel too.
  std::vector<FPP_CELL*> pld_sources;
  for (const FPP_LINK* l : lc[0]->links())
    if (l->destination_cell() == lc[0]) pld_sources.push_back(l->source_cell());
  ASSERT_EQ(pld_sources.size(), 1u);
  EXPECT_EQ(pld_sources, std::vector<FPP_CELL*>{cell("d|ck")});

  const std::vector<FPP_CELL*>& cdr = design()->get_cells(m->CDR_PLL_CHANNEL_CLUSTER);
  ASSERT_EQ(cdr.size(), 1u);
  EXPECT_EQ(cdr[0]->name(), "CDR_PLL_CHANNEL_CLUSTER0~d|cmu|pll");
  ASSERT_GE(cdr[0]->children().size(), 2u);
  EXPECT_EQ(cdr[0]->children()[0], cell("d|cmu|pll")->parent());
  EXPECT_EQ(cdr[0]->children()[0]->type(), m->CDR_PLL_MUX_CLUSTER);
  EXPECT_EQ(cdr[0]->children()[1], cell("d|m1"));
}

// A CGB inside a TX channel, or fed by no PLL, gets no PLL channel; a second unclustered CGB on
// one LC PLL fails with the message naming the PLL.
TEST_F(TvDesignTest, PllChannelClusterEdgeCases) {
  load(std::string(k_bonded_design) + R"(atom d|lone hssi_pma_tx_cgb
atom d|x0 hssi_pma_tx_cgb
atom d|x1 hssi_pma_tx_cgb
connect d|lc0|pll:10644 d|x0:6801
)");
  build_linked();
  auto* m = m_module.get();
  ASSERT_TRUE(m_creator->create_pll_channel_clusters());
  // Only x0: the bonded group's CGBs sit in TX channels, lone has no PLL.
  ASSERT_EQ(design()->get_cells(m->LC_PLL_CHANNEL_CLUSTER).size(), 1u);
  EXPECT_EQ(cell("d|x0")->parent(), design()->get_cells(m->LC_PLL_CHANNEL_CLUSTER)[0]);
  EXPECT_EQ(cell("d|lone")->parent(), nullptr);
  EXPECT_EQ(cell("d|bg|ch0|cgb")->parent()->type(), m->HSSI_TX_CHANNEL_CLUSTER);
  // Without feedback the CGB's clock links stay as they were.
  EXPECT_EQ(destinations(cell("d|x0"), m->OPORT_X6_ONLY_BONDING), std::vector<FPP_CELL*>{});

  // A second unclustered CGB on the same LC PLL.
  FPP_LINK::create(cell("d|lc0|pll"), m->get_symbol_table()->lookup(DB_OPORT_LC_PLL_CLK), cell("d|x1"),
                   m->get_symbol_table()->lookup_logical_iport(m->get_device_data()->get_tx_cgb_clkcdr_rotated_iports()), 0);
  msg_log_clear();
  EXPECT_FALSE(m_creator->create_pll_channel_clusters());
  ASSERT_EQ(msg_log().size(), 1u);
  EXPECT_EQ(msg_log()[0].id, 12876u);
  EXPECT_NE(msg_log()[0].text.find("\"d|lc0|pll\""), std::string::npos) << msg_log()[0].text;
}

// A CGB that a third-kind PLL clocks gets no PLL channel cluster: the PLL is its transmit PLL and
// is_cgb_fed_by_pll_1902 tells it apart from an LC-fed CGB, a channel's CGB on the same PLL and a
// cell that is no CGB.
TEST_F(TvDesignTest, ThirdKindPllMakesNoPllChannel) {
  load(R"(design d -part TV-S1
tv_refclk d|rc0
tv_txpll d|p3 d|rc0 pll3
tv_txpll d|lc0 d|rc0 lc
atom d|m3 hssi_pma_tx_cgb
atom d|m0 hssi_pma_tx_cgb
connect d|p3|pll:7916 d|m3:6801
connect d|lc0|pll:10644 d|m0:6801
tv_duplex d|a d|rc0 d|lc0 -master d|m0
tv_duplex d|c d|rc0 d|p3
)");
  build_linked();
  auto* m = m_module.get();
  ASSERT_TRUE(m_creator->create_pll_channel_clusters());
  EXPECT_EQ(cell("d|m3")->parent(), nullptr);
  ASSERT_EQ(design()->get_cells(m->LC_PLL_CHANNEL_CLUSTER).size(), 1u);
  EXPECT_EQ(cell("d|m0")->parent(), design()->get_cells(m->LC_PLL_CHANNEL_CLUSTER)[0]);
  EXPECT_TRUE(design()->get_cells(m->CDR_PLL_CHANNEL_CLUSTER).empty());

  struct CASE {
    const char* cgb;
    bool fed_by_third_kind;
    const char* pll;
  };
  for (const CASE& c : {CASE{"d|m3", true, "d|p3|pll"}, CASE{"d|c|cgb", true, "d|p3|pll"}, CASE{"d|m0", false, "d|lc0|pll"}}) {
    SCOPED_TRACE(c.cgb);
    EXPECT_EQ(m->is_cgb_fed_by_pll_1902(cell(c.cgb)), c.fed_by_third_kind);
    std::vector<FPP_CELL*> plls;
    m->find_tx_pll_cells_of_cgb(cell(c.cgb), &plls);
    EXPECT_EQ(plls, std::vector<FPP_CELL*>{cell(c.pll)});
  }
  EXPECT_FALSE(m->is_cgb_fed_by_pll_1902(cell("d|p3|pll")));
  EXPECT_EQ(expect_internal_error([&] { m->is_cgb_fed_by_pll_1902(nullptr); }).text(), "cell");
}

// After a TX channel duplication in the process, PLL channels are still made but PLD-interface
// links are not copied.
TEST_F(TvDesignTest, PllChannelAfterDuplicationCopiesNoPldLinks) {
  load(k_pll_channel_design + std::string("atom d|ck core_clkbuf\n"));
  build_linked();
  auto* m = m_module.get();
  link_pld_clock("d|ck", "d|a|tx_pldif");
  TEST_TV_DESIGN_MODULE::s_tx_channel_duplicated = true;
  ASSERT_TRUE(m_creator->create_pll_channel_clusters());
  const std::vector<FPP_CELL*>& lc = design()->get_cells(m->LC_PLL_CHANNEL_CLUSTER);
  ASSERT_EQ(lc.size(), 1u);
  for (const FPP_LINK* l : lc[0]->links()) EXPECT_NE(l->destination_cell(), lc[0]) << l->cname();
}

namespace {

// Slaves that run through 10G TX PCSs: d|m0 clocks channel a (bonded slave, 7913 = 2), d|m1
// clocks channel c (not bonded). Each slave's TX PLD interface takes a core clock.
const std::string k_10g_pll_channel_design = k_two_masters + R"(tv_duplex d|a d|rc0 - -master d|m0 -pcs 10g
param d|a|tx_pcs enum 7913 2
tv_duplex d|c d|rc0 - -master d|m1 -pcs 10g
connect d|a|tx_ser:7787 d|lc0|pll:5432
connect d|c|tx_ser:7787 d|cmu|pll:3169
atom d|cka core_clkbuf
atom d|ckc core_clkbuf
atom d|ckr core_clkbuf
)";

// The core-clock sources of a PLL channel cluster's links into it.
std::vector<FPP_CELL*> pld_sources_of(FPP_CELL* pll_channel) {
  std::vector<FPP_CELL*> out;
  for (const FPP_LINK* l : pll_channel->links())
    if (l->destination_cell() == pll_channel) out.push_back(l->source_cell());
  return out;
}

}  // namespace

// A 10G TX PCS bonding chain: the master's cluster links to itself and to each slave's in chain
// order, the group holds them, and the 8G TX PCS record finds no chain in these channels.
TEST_F(TvDesignTest, TenGigTxPcsBondingChain) {
  load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 3 -pcs 10g\ntv_duplex d|x d|rc0 d|lc0 -pcs 10g\n");
  build_linked();
  auto* m = m_module.get();
  EXPECT_EQ(atom("d|g|ch1|tx_pcs")->get_default_dev_element(), DEV_ELEMENT_HSSI_10G_TX_PCS);
  const HINF_CP_BONDING_PORTS& ports = m->get_device_data()->find_cp_bonding_info(DEV_ELEMENT_HSSI_10G_TX_PCS)->get_ports()[0];
  ASSERT_TRUE(m_creator->create_links_for_control_plane_bonding(DEV_ELEMENT_HSSI_8G_TX_PCS, ports.oport2, ports.iport2, ports.oport1, ports.iport1));
  EXPECT_TRUE(m->m_bonded_groups.empty());
  ASSERT_TRUE(m_creator->create_links_for_control_plane_bonding(DEV_ELEMENT_HSSI_10G_TX_PCS, ports.oport2, ports.iport2, ports.oport1, ports.iport1));
  std::vector<FPP_CELL*> tx;
  for (const char* ch : {"d|g|ch0", "d|g|ch1", "d|g|ch2"}) tx.push_back(cluster_of(std::string(ch) + "|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER));
  FPP_CELL* x = cluster_of("d|x|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER);
  EXPECT_EQ(destinations(tx[0], m->OPORT_CP_BONDING), tx);
  EXPECT_EQ(destinations(tx[1], m->OPORT_CP_BONDING), std::vector<FPP_CELL*>{});
  EXPECT_EQ(destinations(x, m->OPORT_CP_BONDING), std::vector<FPP_CELL*>{x});
  ASSERT_EQ(m->m_bonded_groups.size(), 1u);
  EXPECT_EQ(*m->m_bonded_groups[0], tx);
  for (FPP_CELL* c : tx) EXPECT_EQ(m->m_cell_to_bonded_group.at(c->id()), m->m_bonded_groups[0]);
}

// A bonded 10G TX PCS in the first slave's channel copies that channel's PLD clock links to the
// PLL channel; an unbonded one does not (nor does the RX side, whose 8G RX PCS is unbonded).
TEST_F(TvDesignTest, PllChannelCopiesPldLinksOfABonded10gSlave) {
  load(k_10g_pll_channel_design);
  build_linked();
  auto* m = m_module.get();
  link_pld_clock("d|cka", "d|a|tx_pldif");
  link_pld_clock("d|ckc", "d|c|tx_pldif");
  ASSERT_TRUE(m_creator->create_pll_channel_clusters());
  ASSERT_EQ(design()->get_cells(m->LC_PLL_CHANNEL_CLUSTER).size(), 1u);
  ASSERT_EQ(design()->get_cells(m->CDR_PLL_CHANNEL_CLUSTER).size(), 1u);
  EXPECT_EQ(pld_sources_of(design()->get_cells(m->LC_PLL_CHANNEL_CLUSTER)[0]), std::vector<FPP_CELL*>{cell("d|cka")});
  EXPECT_EQ(pld_sources_of(design()->get_cells(m->CDR_PLL_CHANNEL_CLUSTER)[0]), std::vector<FPP_CELL*>{});
}

// With both reroute options on, the PLD clock links of the first slave's TX and RX channels are
// copied whether their PCSs are bonded or not.
TEST_F(TvDesignTest, PllChannelRerouteOptionsCopyTxAndRxPldLinks) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_module_hssi_always_reroute_tx_pld_clk_to_pll_channel", "on");
    cfg_set_value("ftv_module_hssi_always_reroute_rx_pld_clk_to_pll_channel", "on");
    load(k_10g_pll_channel_design);
    build_linked();
    auto* m = m_module.get();
    link_pld_clock("d|cka", "d|a|tx_pldif");
    link_pld_clock("d|ckc", "d|c|tx_pldif");
    FPP_CELL* rx_pld = cell("d|c|rx_pldif");
    FPP_LINK::create(cell("d|ckr"), FPP_SYMBOL::use("OPORT_22"), rx_pld, m->iport_enum_to_symbol(rx_pld->type(), static_cast<DB_INPUT_PORT_TYPE>(6867), 0).second, 0);
    ASSERT_TRUE(m_creator->create_pll_channel_clusters());
    EXPECT_EQ(pld_sources_of(design()->get_cells(m->LC_PLL_CHANNEL_CLUSTER)[0]), std::vector<FPP_CELL*>{cell("d|cka")});
    EXPECT_EQ(pld_sources_of(design()->get_cells(m->CDR_PLL_CHANNEL_CLUSTER)[0]), (std::vector<FPP_CELL*>{cell("d|ckc"), cell("d|ckr")}));
  });
}

// Merge-group requirements go from the first child of the type to clusters without one.
TEST_F(TvDesignTest, MergeGroupRequirementPropagation) {
  load(k_bonded_design);
  build_linked();
  auto* m = m_module.get();
  FPP_CELL* mux0 = cell("d|bg|ch0|cdr")->parent();
  FPP_CELL* mux1 = cell("d|bg|ch1|cdr")->parent();
  cell("d|bg|ch0|cdr")->add_requirement(m->MERGE_GROUP, FPP_NULL, 3);
  cell("d|bg|ch1|cdr")->add_requirement(m->MERGE_GROUP, FPP_NULL, 3);
  mux1->add_requirement(m->MERGE_GROUP, FPP_NULL, 1);
  m_creator->propagate_merge_group_requirement(m->CDR_PLL_MUX_CLUSTER, element_symbol(1851));
  EXPECT_EQ(mux0->requirement(m->MERGE_GROUP, FPP_NULL).count, 3);
  EXPECT_EQ(mux1->requirement(m->MERGE_GROUP, FPP_NULL).count, 1);  // kept its own
  EXPECT_FALSE(cell("d|ch3|cdr")->parent()->has_requirement(m->MERGE_GROUP));
}

// Output links of one type and port go; the count is printed.
TEST_F(TvDesignTest, RemoveOutputLinks) {
  load(k_bonded_design);
  build_linked();
  auto* m = m_module.get();
  const FPP_SYMBOL to_slave = m->get_symbol_table()->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  ASSERT_EQ(destinations(cell("d|bg|ch0|cgb"), to_slave).size(), 2u);
  m_creator->remove_output_links(design(), element_symbol(1892), to_slave);
  EXPECT_EQ(destinations(cell("d|bg|ch0|cgb"), to_slave).size(), 0u);
  EXPECT_EQ(cell("d|bg|ch1|cgb")->get_links(to_slave).size(), 0u);
}

// Port restrictions: CPRI channels and PMA-direct deserializers restrict core clock buffers of
// clock type 0 or 6 to core routing; no-rotate restrictions go on the rotation group's ports of
// clusters holding the elements.
TEST_F(TvDesignTest, PortRestrictions) {
  load(std::string(k_bonded_design) + R"(atom d|ck0 core_clkbuf
atom d|ck1 core_clkbuf
atom d|ck2 core_clkbuf
atom d|ck3 core_clkbuf
param d|ck1 enum 41 3
param d|ch3|rx_deser bool 671 1
foreach ch {d|bg|ch0 d|bg|ch1} { param $ch|rx_pcs enum 4784 2; param $ch|rx_pcs enum 4810 2 }
param d|bg|ch2|rx_pcs enum 4784 1
)");
  build_linked();
  auto* m = m_module.get();
  // The clock buffers' links, as the builder's core-side links would make them.
  const FPP_SYMBOL_PAIR clock_in = m->iport_enum_to_symbol(element_symbol(518), DB_IPORT_CLKBUF_IN, 0);
  const FPP_SYMBOL pcspma_port = m->oport_enum_to_symbol(element_symbol(1895), static_cast<DB_OUTPUT_PORT_TYPE>(7795), 0).second;
  const FPP_SYMBOL deser_port = m->get_symbol_table()->lookup(static_cast<DB_OUTPUT_PORT_TYPE>(7765));
  FPP_LINK::create(cell("d|bg|ch0|rx_pcspma"), pcspma_port, cell("d|ck0"), clock_in.second, 0);
  FPP_LINK::create(cell("d|bg|ch1|rx_pcspma"), pcspma_port, cell("d|ck1"), clock_in.second, 0);
  FPP_LINK::create(cell("d|bg|ch2|rx_pcspma"), pcspma_port, cell("d|ck3"), clock_in.second, 0);
  FPP_LINK::create(cell("d|ch3|rx_deser"), deser_port, cell("d|ck2"), clock_in.second, 0);
  auto restrictions_on_clock_buffer = [&](const char* path) {
    FPP_CELL* buffer = cell(path);
    FPP_CELL* top = buffer != nullptr ? buffer->top_ancestor() : nullptr;
    std::vector<FPP_PORT_RESTRICTION> all;
    if (top == nullptr) return all;
    for (const auto& [port, list] : top->restricted_ports()) all.insert(all.end(), list.begin(), list.end());
    return all;
  };
  m_creator->add_cpri_restrictions(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS, DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE,
                                   static_cast<DB_OUTPUT_PORT_TYPE>(7795), 0);
  m_creator->add_pma_direct_restrictions(DEV_ELEMENT_HSSI_PMA_RX_DESER, static_cast<DB_OUTPUT_PORT_TYPE>(7765));
  const std::vector<FPP_PORT_RESTRICTION> core = {{m->CORE_ROUTING, 0}};
  EXPECT_EQ(restrictions_on_clock_buffer("d|ck0"), core);                                // CPRI, clock type 0
  EXPECT_EQ(restrictions_on_clock_buffer("d|ck1"), std::vector<FPP_PORT_RESTRICTION>{});  // clock type 3
  EXPECT_EQ(restrictions_on_clock_buffer("d|ck2"), core);                                // PMA direct
  EXPECT_EQ(restrictions_on_clock_buffer("d|ck3"), std::vector<FPP_PORT_RESTRICTION>{});  // not CPRI

  // No-rotate: every RX channel holds an 8G RX PCS; none holds a 10G one.
  const FPP_SYMBOL no_rotate = FPP_SYMBOL::use("HSSI_NO_ROTATE_OPORT");
  m_creator->add_no_rotate_restrictions_for_elements(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS, DEV_ELEMENT_HSSI_10G_RX_PCS);
  for (FPP_CELL* rx : design()->get_cells(m->HSSI_RX_CHANNEL_CLUSTER)) {
    std::vector<FPP_CELL*> members;
    rx->get_descendants(FPP_NULL, members);
    for (const FPP_CELL* c : members)
      for (const auto& [port, list] : c->restricted_ports())
        for (const FPP_PORT_RESTRICTION& r : list) EXPECT_NE(r.restriction, no_rotate) << c->name();
  }
  m_creator->add_no_rotate_restrictions_for_element(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS);
  m_creator->add_no_rotate_restrictions_for_element(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS);
  const FPP_SYMBOL_PAIR pcspma_out = m->oport_enum_to_symbol(element_symbol(1895), static_cast<DB_OUTPUT_PORT_TYPE>(7795), 0);
  for (const char* ch : {"d|bg|ch0", "d|ch3"}) {
    EXPECT_EQ(cell(std::string(ch) + "|rx_pcspma")->port_restrictions(pcspma_out.second),
              (std::vector<FPP_PORT_RESTRICTION>{{no_rotate, 0}, {no_rotate, 0}}))
        << ch;
  }
}

// A CPRI channel whose interface port has no rotation group is an internal error.
TEST_F(TvDesignTest, CpriWithoutRotationGroupIsInternalError) {
  load(std::string(k_bonded_design) + "param d|ch3|rx_pcs enum 4784 3\nparam d|ch3|rx_pcs enum 4810 2\n");
  build_linked();
  EXPECT_EQ(expect_internal_error([&] {
              m_creator->add_cpri_restrictions(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS, DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE,
                                               static_cast<DB_OUTPUT_PORT_TYPE>(7796), 0);
            }).text(),
            "oport_rotation_info != NULL");
}

// Smoke check: the design dump after each operation, in the creator's order, on a small design,
// against tests/golden/tv_design_ops.txt (HSSI_REGEN_GOLDEN=1 rewrites it; see
// scripts/regen-golden.sh). The tests above check what the operations mean.
TEST_F(TvDesignTest, DumpAfterEachOperationMatchesGolden) {
  // The dump names atoms by their ids, which the netlist numbers per process.
  in_own_process([&] {
    load(std::string(k_bonded_design) + R"(atom d|x0 hssi_pma_tx_cgb
connect d|cmu|pll:6890 d|x0:6801
supply_voltages d|ch3|tx_buf 9 14
pma_aux d|aux
)");
    auto* m = m_module.get();
    std::string text;
    auto step = [&](const char* name) { text += std::string("== ") + name + "\n" + dump(); };
    build_linked();
    step("cells, clusters, duplex links");
    m_creator->create_pll_channel_clusters();
    step("PLL channel clusters");
    m_creator->propagate_merge_group_requirement(m->CDR_PLL_MUX_CLUSTER, element_symbol(1851));
    const HINF_CP_BONDING_PORTS& ports = m->get_device_data()->find_cp_bonding_info(DEV_ELEMENT_HSSI_8G_TX_PCS)->get_ports()[0];
    m_creator->create_links_for_control_plane_bonding(DEV_ELEMENT_HSSI_8G_TX_PCS, ports.oport2, ports.iport2, ports.oport1, ports.iport1);
    step("control-plane bonding");
    m->create_special_cells_for_power_restrictions();
    step("power requirements");
    m_creator->remove_output_links(design(), element_symbol(1892), m->get_symbol_table()->lookup(static_cast<DB_OUTPUT_PORT_TYPE>(7772)));
    m_creator->add_no_rotate_restrictions_for_element(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS);
    step("no-rotate restrictions");
    m->add_dedicated_refclk_constraint();
    step("dedicated reference clocks");

    const char* dir = std::getenv("HSSI_SOURCE_DIR");
    ASSERT_NE(dir, nullptr);
    const std::string path = std::string(dir) + "/tests/golden/tv_design_ops.txt";
    if (std::getenv("HSSI_REGEN_GOLDEN") != nullptr) std::ofstream(path) << text;
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, golden);
  });
}
