// The TV module's design-side operations and the manual PLL merge, on designs that the design
// builder made on generated TV parts: reference-clock maps, dedicated reference clocks, PMA AUX
// copies, power-supply requirements, the merge list.
#include <gtest/gtest.h>

#include "host/assign/acf.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

constexpr const char* k_design = R"(design d -part TV-S1
tv_refclk d|rc0
tv_refclk d|rc1
tv_txpll d|lc0 d|rc0 lc
tv_txpll d|cmu d|rc1 cdr
tv_duplex d|ch0 d|rc0 d|lc0
tv_duplex d|ch1 d|rc0 d|lc0
tv_duplex d|ch2 d|rc1 d|cmu
)";

}  // namespace

// Reference-clock maps: TX channels under the clock of their PLL, RX channels under the clock of
// their CDR; refilled, not grown, on a second call.
TEST_F(TvDesignTest, ChannelRefclkMappings) {
  load(k_design);
  build_linked();
  auto* m = m_module.get();
  m->collect_channel_refclk_mappings();
  const int rc0 = cell("d|rc0|div")->parent()->id();
  const int rc1 = cell("d|rc1|div")->parent()->id();
  auto tx = [&](const char* ch) { return cluster_of(std::string(ch) + "|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER); };
  auto rx = [&](const char* ch) { return cluster_of(std::string(ch) + "|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER); };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(m->m_refclk_tx_clusters.size(), 2u);
    EXPECT_EQ(m->m_refclk_tx_clusters[rc0], (std::vector<FPP_CELL*>{tx("d|ch0"), tx("d|ch1")}));
    EXPECT_EQ(m->m_refclk_tx_clusters[rc1], (std::vector<FPP_CELL*>{tx("d|ch2")}));
    EXPECT_EQ(m->m_refclk_rx_clusters.size(), 2u);
    EXPECT_EQ(m->m_refclk_rx_clusters[rc0], (std::vector<FPP_CELL*>{rx("d|ch0"), rx("d|ch1")}));
    EXPECT_EQ(m->m_refclk_rx_clusters[rc1], (std::vector<FPP_CELL*>{rx("d|ch2")}));
    m->collect_channel_refclk_mappings();
  }
}

// Dedicated reference clocks: one requirement per unassigned positive pad; an assigned pad and
// a negative pad add none.
TEST_F(TvDesignTest, DedicatedRefclkConstraint) {
  load(std::string(k_design) + "assign d|rc1|pad LOCATION PIN_REFCLK1\n");
  build_linked();
  auto* m = m_module.get();
  m->add_dedicated_refclk_constraint();
  EXPECT_EQ(cell("d|rc0|div")->requirement(m->HSSI_DEDICATED_REFCLK, FPP_NULL).count, 1);
  EXPECT_FALSE(cell("d|rc1|div")->has_requirement(m->HSSI_DEDICATED_REFCLK));
  cell("d|rc0|pad")->add_requirement(FPP_SYMBOL::use("NEGATIVE_PAD"), FPP_NULL, 1);
  m->add_dedicated_refclk_constraint();
  EXPECT_EQ(cell("d|rc0|div")->requirement(m->HSSI_DEDICATED_REFCLK, FPP_NULL).count, 1);
}

// PMA AUX copies: a divider without an aux input gets a copy of the aux block of its channels,
// linked into the reference-clock cluster, with the merge requirement of the original's group; a
// divider whose aux input is driven gets none. The aux block feeds channel 0's RX and TX buffers,
// and the design builder links it into them, inside their channel clusters.
TEST_F(TvDesignTest, PmaAuxCopies) {
  load(std::string(k_design) + "pma_aux d|aux d|ch0|rx_buf d|ch0|tx_buf\npma_aux d|aux1 d|rc1|div\n");
  build_linked();
  auto* m = m_module.get();
  const FPP_SYMBOL aux_out = m->get_symbol_table()->lookup(DB_OPORT_PMA_AUX_OUT);
  FPP_CELL* rx_buf = cell("d|ch0|rx_buf");
  FPP_CELL* tx_buf = cell("d|ch0|tx_buf");
  ASSERT_EQ(destinations(cell("d|aux"), aux_out), (std::vector<FPP_CELL*>{rx_buf, tx_buf}));
  EXPECT_EQ(rx_buf->ancestor(m->HSSI_RX_CHANNEL_CLUSTER), cluster_of("d|ch0|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER));
  EXPECT_EQ(tx_buf->ancestor(m->HSSI_TX_CHANNEL_CLUSTER), cluster_of("d|ch0|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER));
  m->collect_hssi_atoms();
  const std::vector<DEV_ELEMENT_ENUM>& mergeable = m->get_device_data()->get_mergeable_elements();
  PCC_MERGE_ATOM_GROUPS groups("HSSI", nullptr, mergeable.data(), mergeable.data() + mergeable.size());
  groups.add_atoms_from_design(m_design.netlist.get());
  ASSERT_TRUE(m->add_pma_aux_merge_groups(&groups));
  std::vector<FPP_CELL*> aux_cells = design()->get_cells(element_symbol(1887));
  ASSERT_EQ(aux_cells.size(), 3u);
  FPP_CELL* copy = aux_cells.back();
  CDB_ATOM_NODE* copy_atom = PCC_MODULE::get_atom_from_fpp_cell(copy);
  ASSERT_NE(copy_atom, nullptr);
  EXPECT_NE(copy_atom, atom("d|aux"));
  FPP_CELL* rc0 = cell("d|rc0|div")->parent();
  EXPECT_EQ(destinations(copy, aux_out), std::vector<FPP_CELL*>{rc0});
  EXPECT_EQ(atom("d|rc0|div")->get_input_term_by_type(DB_IPORT_REFCLK_AUX_IN, 0)->get_source()->get_atom(), copy_atom);
  EXPECT_TRUE(copy->has_requirement(m->MERGE_GROUP));
  EXPECT_GE(copy->requirement(m->MERGE_GROUP, FPP_NULL).group, 0);
  // rc1's divider is driven by aux1 already: no copy for it (three aux cells: aux, aux1, the copy).
}

// Power requirements: an atom that accepts every legal voltage gets none; one that accepts one
// gets that voltage; one that accepts two of three is held to the first in the device's order;
// reference-clock clusters never; a TX channel without TX buffer is skipped.
TEST_F(TvDesignTest, PowerRestrictionRequirements) {
  load(std::string(k_design) + R"(supply_voltages d|ch0|tx_buf 9 14
supply_voltages d|ch1|tx_buf 9 10,14
supply_voltages d|ch2|rx_buf 21 12,14
supply_voltages d|ch2|tx_buf 21 12,14
)");
  // Supply 21 takes three voltages on this part.
  DMGR_UTILITY::get_current_device()->get_basic_info()->set_legal_voltages(static_cast<DEV_POWER_SUPPLY_ENUM>(21),
                                                                            {static_cast<DEV_VOLTAGE_ENUM>(10), static_cast<DEV_VOLTAGE_ENUM>(12),
                                                                             static_cast<DEV_VOLTAGE_ENUM>(14)});
  build_linked();
  auto* m = m_module.get();
  ASSERT_TRUE(m->create_special_cells_for_power_restrictions());
  const FPP_SYMBOL s9 = HSSI_MODULE::s_power_supply_symbols[1];
  const FPP_SYMBOL s21 = HSSI_MODULE::s_power_supply_symbols[4];
  const FPP_SYMBOL v12 = FPP_SYMBOL::lookup(dstr_get_debug_string(static_cast<DEV_VOLTAGE_ENUM>(12)));
  const FPP_SYMBOL v14 = FPP_SYMBOL::lookup(dstr_get_debug_string(static_cast<DEV_VOLTAGE_ENUM>(14)));
  // Supply 9 feeds TX buffers and TX channels: both carry ch0's single voltage.
  EXPECT_EQ(cell("d|ch0|tx_buf")->requirement(s9, v14).count, 1);
  EXPECT_EQ(cluster_of("d|ch0|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER)->requirement(s9, v14).count, 1);
  EXPECT_FALSE(cell("d|ch1|tx_buf")->has_requirement(s9));
  // Two of three legal voltages: the first of them in the device's order.
  EXPECT_EQ(cell("d|ch2|rx_buf")->requirement(s21, v12).count, 1);
  EXPECT_EQ(cluster_of("d|ch2|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER)->requirement(s21, v12).count, 1);
  EXPECT_EQ(cell("d|ch2|tx_buf")->requirements().size(), 1u);
  for (FPP_CELL* rc : design()->get_cells(m->HSSI_REFCLK_CLUSTER)) EXPECT_TRUE(rc->requirements().empty()) << rc->name();
}

// The manual merge list: the kept PLL takes the others' fan-outs; their FXMM links are cut; a
// reference-clock mux that drives only a merged PLL goes, one that drives another atom stays.
TEST_F(TvDesignTest, ManualPllMerge) {
  load(R"(design d -part TV-S1
tv_refclk d|rc0
tv_txpll d|p1 d|rc0 cdr
tv_txpll d|p2 d|rc0 cdr
tv_txpll d|p3 d|rc0 cdr
atom d|c1 hssi_pma_tx_cgb
atom d|c2 hssi_pma_tx_cgb
atom d|c3 hssi_pma_tx_cgb
connect d|p1|pll:6890 d|c1:6801
connect d|p2|pll:6890 d|c2:6801
connect d|p3|pll:6890 d|c3:6801
atom d|other hssi_pma_cdr_pll
connect d|p3|mux:4513 d|other:3156
fxmm d|fx d|p1|pll d|p2|pll
fxmm d|fy d|c3
)");
  auto* m = m_module.get();
  EXPECT_FALSE(m_creator->apply_manual_pll_list("d|nothing,d|p2|pll", true));
  EXPECT_NE(atom("d|p2|pll"), nullptr);

  ASSERT_TRUE(m_creator->apply_manual_pll_list("d|p1|pll,d|p2|pll,d|p3|pll,", true));
  EXPECT_EQ(atom("d|p2|pll"), nullptr);
  EXPECT_EQ(atom("d|p3|pll"), nullptr);
  EXPECT_EQ(atom("d|p2|mux"), nullptr);  // drove only p2
  EXPECT_NE(atom("d|p3|mux"), nullptr);  // also drives d|other
  EXPECT_EQ(atom("d|other")->get_input_term_by_type(DB_IPORT_CDR_PLL_REFCLK, 0)->get_source()->get_atom(), atom("d|p3|mux"));
  for (const char* cgb : {"d|c1", "d|c2", "d|c3"}) {
    EXPECT_EQ(atom(cgb)->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6801), 0)->get_source()->get_atom(), atom("d|p1|pll")) << cgb;
  }
  // FXMM d|fx reached the listed PLLs: cut; d|fy reached c3, a fan-out of a listed PLL: cut too.
  EXPECT_EQ(atom("d|p1|pll")->get_input_term_by_type(DB_IPORT_RECONFIG_IN, 0)->get_source(), nullptr);
  EXPECT_EQ(atom("d|c3")->get_input_term_by_type(DB_IPORT_RECONFIG_IN, 0)->get_source(), nullptr);
  (void)m;
}

// Disconnect-only: the FXMM links go, the atoms stay. The interface's own inputs from a listed
// atom are cut too; one from an atom outside the list stays.
TEST_F(TvDesignTest, ManualFxmmDisconnection) {
  load(R"(design d -part TV-S1
tv_refclk d|rc0
tv_txpll d|p1 d|rc0 cdr
tv_txpll d|p2 d|rc0 cdr
tv_txpll d|p3 d|rc0 cdr
fxmm d|fx d|p2|pll
connect d|p2|pll:6891 d|fx:3360
connect d|p3|pll:6891 d|fx:3363
)");
  ASSERT_TRUE(m_creator->apply_manual_pll_list("d|p1|pll,d|p2|pll", false));
  EXPECT_NE(atom("d|p2|pll"), nullptr);
  EXPECT_EQ(atom("d|p2|pll")->get_input_term_by_type(DB_IPORT_RECONFIG_IN, 0)->get_source(), nullptr);
  EXPECT_EQ(atom("d|fx")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3360), 0)->get_source(), nullptr);
  const CDB_ATOM_OTERM* kept = atom("d|fx")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3363), 0)->get_source();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->get_atom(), atom("d|p3|pll"));
}
