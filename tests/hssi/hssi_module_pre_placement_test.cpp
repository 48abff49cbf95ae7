// The TERMOLAV module's pre-placement checks after its design step: clustering, block capacities,
// the reference-clock sources of the PLLs, and the options that skip them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/msg/msg.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

// A reference clock, an LC PLL with two duplex channels, a core register.
const std::string k_design = R"(design d -part TV-S1
tv_duplex d|ch0 d|rc0 d|lc0
tv_duplex d|ch1 d|rc0 d|lc0
atom d|core_ff core_ff
)";

// The core register feeds a second input of ch0's CDR mux, of the LC mux and of the LC PLL.
const std::string k_illegal_sources = k_design + R"(connect d|core_ff:5112 d|ch0|cdrmux:6727
connect d|core_ff:5112 d|lc0|mux:6727
connect d|core_ff:5112 d|lc0|pll:9626
)";

// Seven duplex channels on a part with six.
std::string seven_channels() {
  std::string text = "design d -part TV-S1\n";
  for (int i = 0; i < 7; ++i) text += "tv_duplex d|ch" + std::to_string(i) + " d|rc0 d|lc0\n";
  return text;
}

}  // namespace

class TvPrePlacementTest : public TvDesignTest {
 protected:
  // The flow's order up to the checks: the I/O module's cells, the design step, the checks.
  bool run(const std::string& text) {
    prepare(text);
    return m_module->pre_placement_legality_checks();
  }
  void prepare(const std::string& text) {
    load(text);
    m_module->reset_design();
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    EXPECT_TRUE(m_module->create_design());
    msg_log_clear();
  }
  // The posted messages as "id text", in order.
  static std::vector<std::string> posted() {
    std::vector<std::string> out;
    for (const MSG_RECORD& r : msg_log()) out.push_back(std::to_string(r.id) + " " + r.text);
    return out;
  }
};

// A design that fits, with legal sources only, passes and posts nothing.
TEST_F(TvPrePlacementTest, LegalDesignPasses) {
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  EXPECT_TRUE(run(k_design));
  EXPECT_EQ(posted(), std::vector<std::string>{});
  const std::string& debug = msg_debug_captured();
  for (const char* line : {"check_for_unclustered_cells .. DONE", "check_block_capacities .. DONE", "check_connectivity_to_pld .. DONE",
                           "pre_placement_legality_checks .. DONE"}) {
    EXPECT_NE(debug.find(line), std::string::npos) << line;
  }
  msg_debug_capture(false);
}

// More channels than the part has: one message per kind over its capacity, in one posting.
TEST_F(TvPrePlacementTest, BlockCapacityExceeded) {
  EXPECT_FALSE(run(seven_channels()));
  EXPECT_EQ(posted(), (std::vector<std::string>{
                          "178000 Design requires 7 Receiver channel -- too many to fit in the 6 locations available in the selected device",
                          "178000 Design requires 7 Transmitter channel -- too many to fit in the 6 locations available in the selected device"}));
}

// Illegal sources on the CDR mux (named by its CDR PLL), the LC mux and the LC PLL are all
// reported together; the step fails.
TEST_F(TvPrePlacementTest, IllegalReferenceClockSources) {
  EXPECT_FALSE(run(k_illegal_sources));
  const std::string tail = " - source is not a HSSI reference clock pin or a ff-PLL counter clock output";
  EXPECT_EQ(posted(), (std::vector<std::string>{
                          "178008 Illegal connection from source d|core_ff:5112/0 to the reference clock input of d|ch0|cdr" + tail,
                          "178008 Illegal connection from source d|core_ff:5112/0 to the reference clock input of d|lc0|mux" + tail,
                          "178008 Illegal connection from source d|core_ff:5112/0 to the reference clock input of d|lc0|pll" + tail}));
}

// The options: each skips its own checks; the skip option leaves only the clustering check.
struct OPTION_CASE {
  const char* option;
  bool capacity_overflow;
  bool passes;
  std::vector<int> ids;
};

void PrintTo(const OPTION_CASE& c, std::ostream* os) { *os << c.option; }

class TvPrePlacementOptionTest : public TvPrePlacementTest, public ::testing::WithParamInterface<OPTION_CASE> {};

TEST_P(TvPrePlacementOptionTest, SkipsItsChecks) {
  // The option it sets is read once per process.
  in_own_process([&] {
    const OPTION_CASE& c = GetParam();
    cfg_set_value(c.option, "on");
    // The core flip-flop's clock reaches no reference-clock input through the device's core
    // routing: with the connectivity check on, every case would also fail there.
    cfg_set_value("hssi_enable_connectivity_check_tv", "off");
    EXPECT_EQ(run(c.capacity_overflow ? seven_channels() : k_illegal_sources), c.passes);
    std::vector<int> ids;
    for (const MSG_RECORD& r : msg_log()) ids.push_back(static_cast<int>(r.id));
    EXPECT_EQ(ids, c.ids);
  });
}

INSTANTIATE_TEST_SUITE_P(Options, TvPrePlacementOptionTest,
                         ::testing::Values(OPTION_CASE{"ftv_module_hssi_skip_pre_placement_legality_checks", true, true, {}},
                                           OPTION_CASE{"ftv_module_hssi_enable_cdr_lc_pll_pldclk", false, true, {}},
                                           OPTION_CASE{"ftv_module_hssi_enable_cdr_pll_pldclk", false, false, {178008, 178008}},
                                           OPTION_CASE{"ftv_module_hssi_enable_lc_pll_pldclk", false, false, {178008}}),
                         [](const ::testing::TestParamInfo<OPTION_CASE>& info) { return std::string(info.param.option); });

// A transceiver cell outside every transceiver cluster fails the checks, even with the checks
// skipped, with an error naming it; no internal error.
TEST_F(TvPrePlacementTest, UnclusteredCellIsNamedToTheUser) {
  cfg_set_value("ftv_module_hssi_skip_pre_placement_legality_checks", "on");
  prepare(k_design);
  design()->create_cell(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB), "stray_cgb");
  EXPECT_FALSE(m_module->pre_placement_legality_checks());
  EXPECT_EQ(posted(), std::vector<std::string>{
                          "178021 Can't place stray_cgb: this transmit clock divider block is not part of a complete transceiver channel, reference clock or PLL"});
}

// A transmit PLL of the third kind stands alone, as the LC PLL does; a stray CGB beside it is
// still caught.
TEST_F(TvPrePlacementTest, ThirdKindTransmitPllNeedsNoCluster) {
  prepare(k_design);
  design()->create_cell(element_symbol(DEV_ELEMENT_HSSI_TX_PLL_3), "tx_pll_3");
  EXPECT_TRUE(m_module->check_for_unclustered_cells());
  EXPECT_TRUE(msg_log().empty());
  design()->create_cell(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB), "stray_cgb");
  EXPECT_FALSE(m_module->check_for_unclustered_cells());
  EXPECT_EQ(posted().size(), 1u);
}

// With "hssi_ie_if_no_io_in_clusters" on, a reference-clock cluster without pads is an error of
// clustering, unless it lies inside an x8 hard-IP cluster.
TEST_F(TvPrePlacementTest, ReferenceClockClusterWithoutPads) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_ie_if_no_io_in_clusters", "on");
    prepare(k_design);
    FPP_CELL* bare = design()->create_cell(m_module->HSSI_REFCLK_CLUSTER, "bare_refclk");
    FPP_CELL* x8 = design()->create_cell(m_module->HSSI_PCIE_HIP_X8_CLUSTER, "x8");
    x8->add_child(bare);
    EXPECT_TRUE(m_module->check_for_unclustered_cells());
    design()->create_cell(m_module->HSSI_REFCLK_CLUSTER, "bare_refclk_2");
    EXPECT_EQ(expect_internal_error([&] { m_module->check_for_unclustered_cells(); }).text(),
              "Unclustered or incorrectly clustered HSSI cells in design");
  });
}
