// The legality checker on generated TERMOLAV parts: its construction and family dispatch, the
// PLL frequency rule's arithmetic, the LC PLL maximum of a position, the production-location
// check after a real placement (production and engineering-sample parts) and the dead triplets of
// the engineering-sample part.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/base/cfg.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_kolvanev_coreclk.h"
#include "host/netlist/wys_info.h"
#include "host/device/dygr_route_info.h"
#include "host/device/dygr_place_info.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

constexpr uint32_t k_data_rate_mismatch = 14981;
constexpr uint32_t k_lc_pll_too_fast = 11574;
constexpr uint32_t k_even_lc_pll = 178016;

class LegalityCheckerTest : public TvDesignTest {
 protected:
  void TearDown() override {
    delete_legality_checker();
    TvDesignTest::TearDown();
  }
  static int posted(uint32_t id) {
    return static_cast<int>(std::count_if(msg_log().begin(), msg_log().end(), [&](const MSG_RECORD& m) { return m.id == id; }));
  }
  static const MSG_RECORD* find(uint32_t id) {
    for (const MSG_RECORD& m : msg_log())
      if (m.id == id) return &m;
    return nullptr;
  }
  // Places the loaded design (the verifier must find nothing).
  void place_design() {
    m_module->reset_design();
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    ASSERT_TRUE(m_module->create_design());
    FPP_PLACE_RESULT result;
    ASSERT_TRUE(fpp_place_design(m_module.get(), &result)) << result.failed_cell;
    const std::vector<FPP_VIOLATION> violations = FPP_PLACEMENT_VERIFIER().verify(*m_module->get_fpp_device(), *design());
    ASSERT_TRUE(violations.empty()) << fpp_format_violations(violations);
  }
  void run_production_check() {
    get_legality_checker()->check_lc_pll_production_locations(m_module.get(), m_module->get_fpp_device(), design(),
                                                               m_module->get_symbol_table());
  }
};

constexpr const char* k_one_channel = R"(design d -part TV-S1
tv_duplex d|ch0 d|rc0 d|lc0
)";

}  // namespace

TEST_F(LegalityCheckerTest, TakesTheDeviceAndDispatchesByBaseFamily) {
  load(k_one_channel);
  // RW, RK (whose module runs the RW steps) and TERMOLAV run the checker's own walk; KOLVANEV the
  // library's rules on the flow's netlist; any other family stops.
  for (DEV_FAMILY_ENUM family : {DEV_FAMILY_RW, DEV_FAMILY_RK, DEV_FAMILY_TERMOLAV}) {
    delete_legality_checker();
    use_families(family, family);
    EXPECT_EQ(get_legality_checker()->base_family(), family);
    get_legality_checker()->check_coreclk_connections();
  }
  EXPECT_TRUE(CUT_KOLVANEV_HSSI_PCS_CORECLK_LEGALITY::checked_netlists().empty());
  delete_legality_checker();
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  get_legality_checker()->check_coreclk_connections();
  HSSI::hssi_legality_checker_are_coreclk_connections_valid();
  EXPECT_EQ(CUT_KOLVANEV_HSSI_PCS_CORECLK_LEGALITY::checked_netlists(),
            (std::vector<const CDB_ATOM_NETLIST*>{m_design.netlist.get(), m_design.netlist.get()}));
  // The export does nothing for the families whose modules run the check themselves.
  delete_legality_checker();
  use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  HSSI::hssi_legality_checker_are_coreclk_connections_valid();
  EXPECT_EQ(CUT_KOLVANEV_HSSI_PCS_CORECLK_LEGALITY::checked_netlists().size(), 2u);
  delete_legality_checker();
  use_families(DEV_FAMILY_NONE, DEV_FAMILY_NONE);
  EXPECT_EQ(expect_internal_error([&] { get_legality_checker()->check_coreclk_connections(); }).text(), "Unknown base_family enum");

  delete_legality_checker();
  DMGR_UTILITY::set_current_device(nullptr);
  EXPECT_EQ(expect_internal_error([&] { get_legality_checker(); }).text(), "m_dev_device != NULL");
}

TEST_F(LegalityCheckerTest, PllFrequencyAgainstDataRate) {
  load(k_one_channel);
  CDB_ATOM_NETLIST* netlist = m_design.netlist.get();
  CDB_ATOM_NODE* pll = wys_create_atom(netlist, "f|pll", static_cast<CDB_ATOM_TYPE>(157));
  CDB_ATOM_NODE* cgb = wys_create_atom(netlist, "f|cgb", static_cast<CDB_ATOM_TYPE>(154));
  CDB_ATOM_NODE* master = wys_create_atom(netlist, "f|master", static_cast<CDB_ATOM_TYPE>(154));
  CGA_INTERFACE* cga = cga_current_interface();
  HSSI_LEGALITY_CHECKER* checker = get_legality_checker();
  struct CASE {
    const char* pll_mhz;
    const char* rate_mbps;
    int divider_select;          // of the CGB (8947)
    int master_divider_select;   // -1: no master CGB
    bool fits;
    int proposed_mhz, proposed_mbps;  // the warning's %3 and %4
  };
  const CASE cases[] = {
      {"5000", "10000", 0, -1, true, 0, 0},
      {"5060", "10000", 0, -1, false, 5000, 10120},
      {"5049", "10000", 0, -1, true, 0, 0},         // within 1%
      {"5000", "5000", 1, -1, true, 0, 0},          // select 1: twice
      {"10000", "5000", 2, -1, true, 0, 0},         // select 2: four times
      {"9000", "5000", 2, -1, false, 10000, 4500},
      {"10000", "2500", 3, -1, true, 0, 0},         // select 3: eight times
      {"14000", "7000", 1, 1, true, 0, 0},          // the master's divider multiplies too
      {"14000", "28000", 0, -1, true, 0, 0},        // 28 Gbps: beyond 32 bits in bps
      {"14000", "28100", 0, -1, true, 0, 0},
      {"13000", "28100", 0, -1, false, 14050, 26000},
  };
  for (const CASE& c : cases) {
    msg_log_clear();
    cga->set_time_data(pll, CGA_TIME_OUTPUT_CLOCK_FREQUENCY, BIG_TIME(std::string(c.pll_mhz) + " MHz"));
    cga->set_time_data(cgb, static_cast<CGA_TIME_DATA_ENUM>(90), BIG_TIME(std::string(c.rate_mbps) + " Mbps"));
    cga->set_enum_data(cgb, static_cast<CGA_ENUM_DATA_ENUM>(8947), c.divider_select);
    cga->set_enum_data(master, static_cast<CGA_ENUM_DATA_ENUM>(8947), c.master_divider_select);
    EXPECT_EQ(checker->check_refclk_pll_frequency(pll, "ch", cgb, c.master_divider_select >= 0 ? master : nullptr), c.fits)
        << c.pll_mhz << " MHz for " << c.rate_mbps << " Mbps";
    EXPECT_EQ(posted(k_data_rate_mismatch), c.fits ? 0 : 1);
    if (!c.fits && find(k_data_rate_mismatch) != nullptr) {
      const std::string& text = find(k_data_rate_mismatch)->text;
      EXPECT_NE(text.find("PLL:< f|pll > and HSSI channel < ch >"), std::string::npos) << text;
      EXPECT_NE(text.find("to " + std::to_string(c.proposed_mhz) + " MHz"), std::string::npos) << text;
      EXPECT_NE(text.find("data rate to " + std::to_string(c.proposed_mbps) + " Mbps"), std::string::npos) << text;
    }
  }
  // The frequency falls back to parameter 40 when parameter 5 reads 0; a rate of 0 always fits.
  cga->set_time_data(pll, CGA_TIME_OUTPUT_CLOCK_FREQUENCY, BIG_TIME("0 MHz"));
  cga->set_time_data(pll, static_cast<CGA_TIME_DATA_ENUM>(40), BIG_TIME("5000 MHz"));
  cga->set_time_data(cgb, static_cast<CGA_TIME_DATA_ENUM>(90), BIG_TIME("10000 Mbps"));
  cga->set_enum_data(cgb, static_cast<CGA_ENUM_DATA_ENUM>(8947), 0);
  EXPECT_TRUE(checker->check_refclk_pll_frequency(pll, "ch", cgb, nullptr));
  cga->set_time_data(cgb, static_cast<CGA_TIME_DATA_ENUM>(90), BIG_TIME("0 Mbps"));
  EXPECT_TRUE(checker->check_refclk_pll_frequency(pll, "ch", cgb, nullptr));
  msg_log_clear();
  EXPECT_FALSE(checker->check_refclk_pll_frequency(nullptr, "ch", cgb, nullptr));
  EXPECT_FALSE(checker->check_refclk_pll_frequency(pll, "ch", nullptr, nullptr));
  EXPECT_TRUE(msg_log().empty());
}

TEST_F(LegalityCheckerTest, LcPllMaximumOfAPosition) {
  load(k_one_channel);
  HSSI_LEGALITY_CHECKER* checker = get_legality_checker();
  auto maximum = [&](bool bottom, bool left, bool restricted) {
    BIG_TIME result;
    EXPECT_TRUE(checker->get_lc_pll_max_frequency(result, BIG_TIME::MHZ, bottom, left, restricted));
    return result.to_string_without_unit(BIG_TIME::MHZ);
  };
  EXPECT_EQ(maximum(true, true, false), "12500");
  EXPECT_EQ(maximum(false, true, false), "14100");
  EXPECT_EQ(maximum(true, false, true), "10312");
  EXPECT_EQ(maximum(false, true, true), "12500");
  EXPECT_EQ(maximum(false, false, true), "11300");
  // Speed grade 3 allows the extended range; it is no dash-one grade, so the 14.1G option alone
  // changes nothing. Restricted variants keep the model's value.
  cfg_set_value("hssi_enable_14p1g_for_all_dash_one_hrb_plls", "on");
  EXPECT_EQ(maximum(true, true, false), "12500");
  cfg_set_value("hssi_enable_extended_hrb_pll_range", "on");
  EXPECT_EQ(maximum(true, true, false), "15100");
  EXPECT_EQ(maximum(true, false, true), "10312");
}

// Without its feedback output in use an LC PLL's VCO runs at its output frequency times its L
// counter, and that is what the maximum judges: 5000 MHz is over a bottom PLL's 12500 MHz at L 3
// and under it at L 2.
TEST_F(LegalityCheckerTest, LcPllMaximumJudgesTheVcoFrequency) {
  for (const auto& [l, over] : {std::pair{3, true}, std::pair{2, false}}) {
    SCOPED_TRACE(l);
    TearDown();
    m_design = DESIGN_FILE();
    SetUp();
    load(std::string(k_one_channel) + "param d|lc0|pll time 5 {5000 MHz}\nparam d|lc0|pll int 343 " + std::to_string(l) + "\n");
    build_linked();
    FPP_CELL* pll = cell("d|lc0|pll");
    EXPECT_EQ(get_legality_checker()->check_lc_pll_max_frequency(PCC_MODULE::get_atom_from_fpp_cell(pll), pll, nullptr, true, true, false), over);
  }
}

// TV-S1's LC PLLs sit in the transceiver column at rows 0 and 3: row 0 is an even position (judged
// as a bottom PLL, at most 12500 MHz), row 3 an odd one (judged as a top PLL, 14100 MHz).
TEST_F(LegalityCheckerTest, ProductionLocationsJudgeThePlacedPosition) {
  load(R"(design d -part TV-S1
tv_duplex d|ch0 d|rc0 d|lc0
tv_duplex d|ch3 d|rc0 d|lc1
param d|lc0|pll time 5 {13000 MHz}
param d|lc1|pll time 5 {13000 MHz}
)");
  place_design();
  const FPP_CELL* lc0 = cell("d|lc0|pll");
  const FPP_CELL* lc1 = cell("d|lc1|pll");
  ASSERT_NE(lc0->location(), nullptr);
  ASSERT_NE(lc1->location(), nullptr);
  ASSERT_NE(lc0->location()->y(), lc1->location()->y());
  const FPP_CELL* bottom = lc0->location()->y() == 0 ? lc0 : lc1;
  msg_log_clear();
  run_production_check();
  ASSERT_EQ(posted(k_lc_pll_too_fast), 1);
  EXPECT_NE(find(k_lc_pll_too_fast)->text.find("\"" + bottom->name() + "\" uses an output frequency of 13000 MHz that exceeds the maximum "
                                               "frequency of 12500 MHz in the targeted speed grade \"3\" for a Bottom"),
            std::string::npos)
      << find(k_lc_pll_too_fast)->text;
  // Once run to its end, the check does not run again in the process.
  msg_log_clear();
  run_production_check();
  EXPECT_TRUE(msg_log().empty());
}

TEST_F(LegalityCheckerTest, ProductionLocationsWaitForEveryLcPll) {
  load(R"(design d -part TV-S1
tv_duplex d|ch0 d|rc0 d|lc0
param d|lc0|pll time 5 {20000 MHz}
)");
  place_design();
  // An unplaced LC PLL leaves the check to a later call.
  FPP_LOCATION* location = cell("d|lc0|pll")->location();
  design()->place(cell("d|lc0|pll"), nullptr);
  run_production_check();
  EXPECT_EQ(posted(k_lc_pll_too_fast), 0);
  design()->place(cell("d|lc0|pll"), location);
  run_production_check();
  EXPECT_EQ(posted(k_lc_pll_too_fast), 1);
  // The bypass option makes the maximum rule report nothing, whatever the frequency.
  cfg_set_value("ftv_module_hssi_bypass_lc_pll_production_location_warning", "on");
  CUT_MSGR msgr(0);
  EXPECT_FALSE(get_legality_checker()->check_lc_pll_max_frequency(atom("d|lc0|pll"), cell("d|lc0|pll"), &msgr, true, true, false));
  EXPECT_TRUE(msgr.empty());
}

// Defaults pass: an LC PLL that sets nothing runs at 5000 MHz with L 1 and the other VCO.
TEST_F(LegalityCheckerTest, UnsetLcPllParametersPass) {
  load(k_one_channel);
  place_design();
  run_production_check();
  EXPECT_EQ(posted(k_lc_pll_too_fast), 0);
  EXPECT_EQ(posted(k_even_lc_pll), 0);
}

// TV-S4-ES: an affected engineering-sample part of 1517 pins "A" with four dead triplets (the last
// four). An LC PLL with the 14G VCO on an even position gets the warning and no maximum test.
TEST_F(LegalityCheckerTest, EngineeringSamplePartWarnsOnEvenPositions) {
  load(R"(design d -part TV-S4-ES
tv_duplex d|ch0 d|rc0 d|lc0
param d|lc0|pll time 5 {20000 MHz}
param d|lc0|pll enum 12866 0
assign d|ch0|tx_pad LOCATION PIN_S0_CH0_TXP
)");
  const std::vector<int> dead = get_legality_checker()->find_dead_pma_triplets(4);
  ASSERT_EQ(dead.size(), 4u);
  const DYGR_PLACE_INFO* place = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
  for (std::size_t i = 0; i < dead.size(); ++i) EXPECT_EQ(dead[i], place->get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, 4 + static_cast<int>(i)));
  EXPECT_EQ(expect_internal_error([&] { get_legality_checker()->find_dead_pma_triplets(8); }).text(),
            "In W7RB 9TKXPB3 device, 4 or 8 PMA Triplet should be disabled");
  place_design();
  ASSERT_EQ(cell("d|lc0|pll")->location()->y(), 0);
  run_production_check();
  EXPECT_EQ(posted(k_lc_pll_too_fast), 0);
  ASSERT_EQ(posted(k_even_lc_pll), 1);
  EXPECT_NE(find(k_even_lc_pll)->text.find("d|lc0|pll"), std::string::npos) << find(k_even_lc_pll)->text;
  // Nothing routes through the dead triplets: the routing rule passes.
  EXPECT_TRUE(get_legality_checker()->check_es_triplet_routing(m_module.get(), m_module->get_fpp_device(), design(), m_module->get_symbol_table()));
}
