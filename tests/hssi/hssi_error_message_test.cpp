// The floorplanner's model on TERMOLAV designs: design channels and transceiver groups, the
// device's PMA AUX blocks and strips, the run results, the design-info and device reports, the
// reference-clock rule at create_design, the channel-group macrocells and the placer guide.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/msg/msg.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

constexpr uint32_t k_design_info = 11711;
constexpr uint32_t k_data_rate_mismatch = 14981;

// Two bonded x6 groups, one per PMA AUX block of TV-S2.
constexpr const char* k_two_bonded = R"(design d -part TV-S2
for {set s 0} {$s < 2} {incr s} {
  tv_txpll d|s${s}_pll d|s${s}_rc lc
  tv_bonded_group d|s${s}_g d|s${s}_rc d|s${s}_pll 6
}
)";

// Three duplex channels: ch0 and ch1 on one LC PLL, ch2 on a CDR PLL used as transmit PLL; two
// reference clocks.
constexpr const char* k_unbonded = R"(design d -part TV-S1
tv_refclk d|rc0
tv_refclk d|rc1
tv_txpll d|lc0 d|rc0 lc
tv_txpll d|cmu d|rc1 cdr
tv_duplex d|ch0 d|rc0 d|lc0
tv_duplex d|ch1 d|rc0 d|lc0
tv_duplex d|ch2 d|rc0 d|cmu
)";

// Two duplex channels on two LC PLLs sharing one reference clock.
constexpr const char* k_shared_refclk = R"(design d -part TV-S1
tv_refclk d|rc0
tv_txpll d|lc0 d|rc0 lc
tv_txpll d|lc1 d|rc0 lc
tv_duplex d|ch0 d|rc0 d|lc0
tv_duplex d|ch1 d|rc0 d|lc1
)";

}  // namespace

class FloorplannerTest : public TvDesignTest {
 protected:
  void TearDown() override {
    delete_legality_checker();
    TvDesignTest::TearDown();
  }
  bool run_create_design() {
    m_module->reset_design();
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    return m_module->create_design();
  }
  HSSI_FPLAN_IMPL* fplan() const { return m_module->m_hssi_err_msg->get_fplan(); }
  static std::vector<std::string> lines(uint32_t id) {
    std::vector<std::string> out;
    for (const MSG_RECORD& m : msg_log()) {
      if (m.id == id) out.push_back(m.text);
    }
    return out;
  }
  static int count_starting(const std::vector<std::string>& texts, const std::string& prefix) {
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
  }
  static int posted(uint32_t id) { return static_cast<int>(lines(id).size()); }
};

// Bonded groups: the six TX channels of a design element group form one group; RX channels with a
// partner join none and point back at it.
TEST_F(FloorplannerTest, BondedChannelsFormOneGroupPerDesignElementGroup) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  EXPECT_EQ(f->m_design_channels.size(), 24u);
  ASSERT_EQ(f->m_interfaces.size(), 2u);
  for (const HSSI_FPLAN_INTERFACE* g : f->m_interfaces) {
    ASSERT_EQ(g->m_channels.size(), 6u);
    EXPECT_TRUE(g->is_bonded());
    EXPECT_EQ(g->get_direction(), 3);
    EXPECT_EQ(g->m_master_cgbs.size(), 1u);
    EXPECT_EQ(g->m_master_channel, 0);
    EXPECT_EQ(g->m_refclk_atoms.size(), 1u);
    for (const HSSI_FPLAN_CHANNEL* ch : g->m_channels) {
      EXPECT_EQ(ch->m_direction, 2);
      EXPECT_EQ(ch->m_interface, g);
      ASSERT_NE(ch->m_partner, nullptr);
      EXPECT_EQ(ch->m_partner->m_partner, ch);
      EXPECT_EQ(ch->m_partner->m_interface, nullptr);
      EXPECT_EQ(ch->m_group, g->m_channels.front()->m_group);
    }
  }
  EXPECT_NE(f->m_interfaces[0]->m_channels.front()->m_group, f->m_interfaces[1]->m_channels.front()->m_group);
  HSSI_FPLAN_USAGE usage;
  f->get_interface_usage(f->m_interfaces[0], usage);
  EXPECT_EQ(usage.m_tx_channels, 6);
  EXPECT_EQ(usage.m_rx_channels, 6);
  EXPECT_EQ(usage.m_lc_plls, 1);
  EXPECT_EQ(usage.m_triplets, 2);
}

// Unbonded channels group by their transmit PLLs: the two on lc0 together, the CDR one alone.
TEST_F(FloorplannerTest, UnbondedChannelsGroupByTheirPlls) {
  load(k_unbonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  ASSERT_EQ(f->m_interfaces.size(), 2u);
  const HSSI_FPLAN_INTERFACE* lc = f->m_interfaces[0]->m_channels.size() == 2 ? f->m_interfaces[0] : f->m_interfaces[1];
  const HSSI_FPLAN_INTERFACE* cmu = lc == f->m_interfaces[0] ? f->m_interfaces[1] : f->m_interfaces[0];
  ASSERT_EQ(lc->m_channels.size(), 2u);
  ASSERT_EQ(cmu->m_channels.size(), 1u);
  EXPECT_FALSE(lc->is_bonded());
  EXPECT_EQ(lc->m_channels[0]->m_plls, lc->m_channels[1]->m_plls);
  EXPECT_EQ(lc->m_channels[0]->m_plls.front()->type(), f->LC_PLL);
  EXPECT_EQ(cmu->m_channels[0]->m_plls.front()->type(), f->CDR_PLL);
  EXPECT_EQ(cmu->count_plls_of_type(f->CDR_PLL), 1);
  // The CDR PLL used as transmit PLL takes a channel location of its own.
  HSSI_FPLAN_USAGE usage;
  f->get_interface_usage(cmu, usage);
  EXPECT_EQ(usage.m_cmu_plls, 1);
  EXPECT_EQ(usage.m_tx_channels, 2);
  EXPECT_EQ(usage.m_rx_channels, 2);
  // Its channel's transmit side is free for a transmit-only channel; this group has none.
  EXPECT_EQ(usage.m_lent_tx_sides, 1);
  EXPECT_EQ(usage.m_tx_only_channels, 0);
  EXPECT_EQ(usage.tx_sides_needed(), 2);
}

// The device model of TV-S2: one strip (every channel in the column at x 0) of two PMA AUX
// blocks, each with its strip's TX and RX channel locations in location order, the last one also
// with the device's ATT transmitter and receiver (which its AUX line reaches) after them; TX
// channels, the ATT one included, are numbered through the strip, so the ATT transmitter comes last.
TEST_F(FloorplannerTest, DeviceFloorplanHasOneStripOfPmaAuxBlocks) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  EXPECT_TRUE(f->pma_aux_mode());
  ASSERT_EQ(f->m_strips.size(), 1u);
  ASSERT_EQ(f->m_pma_aux_blocks.size(), 2u);
  EXPECT_EQ(f->m_strips[0]->m_children, f->m_pma_aux_blocks);
  EXPECT_EQ(f->m_strips[0]->num_channels(), 26);
  int expected_tx = 0;
  for (std::size_t b = 0; b < f->m_pma_aux_blocks.size(); ++b) {
    const HSSI_FPLAN_LOC* block = f->m_pma_aux_blocks[b];
    const bool last = b + 1 == f->m_pma_aux_blocks.size();
    ASSERT_EQ(block->m_channels.size(), last ? 14u : 12u);
    std::map<std::pair<int, int>, int> kinds;  // (class, direction) -> channels
    for (const HSSI_FPLAN_CHANNEL* ch : block->m_channels) {
      SCOPED_TRACE(ch->m_name);
      ++kinds[{ch->m_class, ch->m_direction}];
      EXPECT_EQ(ch->m_pma_aux_location->name(), "S" + std::to_string(b) + "_HSSI_PMA_AUX");
      if (ch->m_direction == 2) {
        EXPECT_EQ(f->get_tx_location_index(ch->m_location), expected_tx++);
      }
      ASSERT_NE(ch->m_partner, nullptr);
      EXPECT_EQ(ch->m_partner->m_location, ch->m_paired_location);
      EXPECT_EQ(ch->m_partner->m_class, ch->m_class);
      EXPECT_NE(ch->m_partner->m_direction, ch->m_direction);
    }
    std::map<std::pair<int, int>, int> expected{{{1, 1}, 6}, {{1, 2}, 6}};
    if (last) expected.insert({{{2, 1}, 1}, {{2, 2}, 1}});
    EXPECT_EQ(kinds, expected);
  }
  EXPECT_EQ(f->m_strips[0]->get_channel(26), nullptr);
  EXPECT_EQ(f->m_strips[0]->get_channel(0)->m_name, "GXB_TX_CH0P");
  EXPECT_EQ(f->m_strips[0]->get_channel(24)->m_name, "GXB_ATT_TX1P");
  EXPECT_EQ(f->get_tx_location_index(f->m_strips[0]->get_channel(24)->m_location), 12);
  EXPECT_EQ(f->m_strips[0]->get_channel(25)->m_name, "GXB_ATT_RX1P");
  // An LC PLL's x1 lines reach the three channels of its triplet.
  EXPECT_EQ(f->m_pack_size, 3);
}

// With "hssi_debug_msg" on, each run posts the design-info report (groups by reference clock)
// and the device floorplan; with it off and nothing found, nothing is posted.
TEST_F(FloorplannerTest, ReportsFollowTheDebugOption) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  msg_log_clear();
  EXPECT_TRUE(m_module->m_hssi_err_msg->pre_placement_checks());
  EXPECT_EQ(posted(k_design_info), 0);
  TearDown();
  SetUp();
  cfg_set_value("hssi_debug_msg", "on");
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  msg_log_clear();
  EXPECT_TRUE(m_module->m_hssi_err_msg->pre_placement_checks());
  const std::vector<std::string> report = lines(k_design_info);
  EXPECT_EQ(count_starting(report, "===========================HSSI DESIGN INFO"), 1);
  EXPECT_EQ(count_starting(report, "Reference Clocks: d|s"), 2);
  EXPECT_EQ(count_starting(report, "   Transceiver Group Info: type: duplex bonded, reference clk: d|s"), 2);
  EXPECT_EQ(count_starting(report, "      Channel d|s"), 12);
  EXPECT_EQ(count_starting(report, "===========================================HSSI Device Floorplan"), 1);
  // One strip: the first PMA AUX block's twelve channel locations, each channel's TX and RX
  // locations under its number (the device's ATT pair sits in the last block).
  EXPECT_EQ(count_starting(report, "Channel_"), 12);
  EXPECT_EQ(count_starting(report, "Channel_0: PIN_GXB_TX_CH0P(S0_CH0_TXP)"), 1);
  EXPECT_EQ(count_starting(report, "Channel_5: PIN_GXB_RX_CH5P_CLK(S0_CH5_RXP)"), 1);
  EXPECT_EQ(count_starting(report, "Channel_6"), 0);
  EXPECT_EQ(m_module->m_hssi_err_msg->get_fplan()->result(), 0);
}

// A finding makes both runs of a round print the design-info report; the guide run finds the same
// groups as the check run, so the user reads the report once.
TEST_F(FloorplannerTest, DesignInfoOfARoundIsPostedOnce) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  fplan()->set_result(1);
  msg_log_clear();
  m_module->m_hssi_err_msg->pre_placement_checks();
  m_module->m_hssi_err_msg->add_optional_constraints();
  const std::vector<std::string> report = lines(k_design_info);
  EXPECT_EQ(count_starting(report, "===========================HSSI DESIGN INFO"), 1);
  EXPECT_EQ(count_starting(report, "   Transceiver Group Info: type: duplex bonded"), 2);
  EXPECT_EQ(count_starting(report, "    pma_aux_ibuf:none(-1), fxmm_id: 0"), 2);
}

// A run's result is the worst finding: a warning after an error keeps the error.
TEST_F(FloorplannerTest, ResultIsTheWorstFinding) {
  load(k_unbonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  f->set_result(2);
  f->set_result(1);
  EXPECT_EQ(f->result(), 2);
  EXPECT_FALSE(m_module->m_hssi_err_msg->pre_placement_checks());
  EXPECT_EQ(f->run_counter(), 1);
}

// The reference-clock rule runs at create_design for a single-PLL group: a PLL whose frequency
// does not match its channel's data rate gets the warning naming the channel's pin.
TEST_F(FloorplannerTest, PllFrequencyAgainstDataRateAtCreateDesign) {
  load(std::string(k_unbonded) + "param d|lc0|pll time 5 {6000 MHz}\nparam d|ch0|cgb time 90 {10000 Mbps}\n");
  msg_log_clear();
  ASSERT_TRUE(run_create_design());
  const std::vector<std::string> warnings = lines(k_data_rate_mismatch);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings.front().find("PLL:< d|lc0|pll > and HSSI channel < d|ch0|tx_pad >"), std::string::npos) << warnings.front();
}

// get_pll_runs merges neighbouring runs that make a six-pack: runs 2, 4, 3, 3 become 6, 0, 6, 0.
TEST_F(FloorplannerTest, PllRunsAndUsageSums) {
  load(k_unbonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  FPP_DESIGN* d = design();
  const FPP_SYMBOL pll_type = f->LC_PLL;
  std::vector<FPP_CELL*> plls;
  for (int i = 0; i < 4; ++i) plls.push_back(d->create_cell(pll_type, "p" + std::to_string(i)));
  HSSI_FPLAN_INTERFACE group(f);
  std::vector<HSSI_FPLAN_CHANNEL> records;
  records.reserve(12);
  for (int run = 0, sizes[] = {2, 4, 3, 3}; run < 4; ++run) {
    for (int k = 0; k < sizes[run]; ++k) {
      records.emplace_back(plls[run], 1, 2);
      records.back().m_plls = {plls[run]};
    }
  }
  for (HSSI_FPLAN_CHANNEL& r : records) group.m_channels.push_back(&r);
  std::vector<int> sizes;
  EXPECT_EQ(f->get_pll_runs(&group, sizes), 2);
  EXPECT_EQ(sizes, (std::vector<int>{0, 0}));
  // Two records of one CDR PLL id count it once.
  FPP_CELL* cdr = d->create_cell(f->CDR_PLL, "cdr");
  HSSI_FPLAN_USAGE a, b;
  a.m_tx_channels = b.m_tx_channels = 3;
  a.m_rx_channels = b.m_rx_channels = 3;
  a.m_cmu_plls = b.m_cmu_plls = 1;
  a.m_ids = b.m_ids = {7};
  a.m_pll_cells = b.m_pll_cells = {cdr};
  a.m_lent_tx_sides = b.m_lent_tx_sides = 1;
  a.add(b);
  EXPECT_EQ(a.m_tx_channels, 5);
  EXPECT_EQ(a.m_rx_channels, 5);
  EXPECT_EQ(a.m_cmu_plls, 1);
  EXPECT_EQ(a.m_lent_tx_sides, 1);
  EXPECT_EQ(a.m_ids, (std::vector<int>{7}));
  // The shared CDR PLL's channel lends its transmit side to one of two transmit-only channels.
  HSSI_FPLAN_USAGE tx_only;
  tx_only.m_tx_channels = tx_only.m_tx_only_channels = 2;
  a.add(tx_only);
  EXPECT_EQ(a.m_tx_channels, 7);
  EXPECT_EQ(a.tx_sides_needed(), 6);
  EXPECT_EQ(b.tx_sides_needed(), 3);
}

// The placer guide: with a target, candidates in the target column come first by distance in y;
// a small group that drives a clock out puts its best cluster location first.
TEST_F(FloorplannerTest, PlacerGuideOrdersCandidates) {
  load(k_unbonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  FPP_DEVICE probe;
  const auto at = [&](const std::string& name, int x, int y) {
    FPP_LOCATION* l = FPP_LOCATION::create(&probe, name, FPP_SYMBOL::use("PROBE"));
    l->set_exact_coordinate(x, y, 0);
    return l;
  };
  FPP_LOCATION* target = at("T", 0, 30);
  FPP_CELL* sample = design()->create_cell(FPP_SYMBOL::use("PROBE"), "sample");
  f->m_name_to_location["sample"] = target;
  std::vector<FPP_LOCATION*> candidates{at("A", 83, 30), at("B", 0, 36), at("C", 0, 28)};
  const std::vector<FPP_LOCATION*> original = candidates;
  m_module->m_hssi_err_msg->set_sort_sample_cell(sample);
  m_module->m_hssi_err_msg->sort_locations(candidates);
  EXPECT_EQ(candidates, (std::vector<FPP_LOCATION*>{original[2], original[1], original[0]}));
  // A cell without a target keeps the placer's order.
  FPP_CELL* other = design()->create_cell(FPP_SYMBOL::use("PROBE"), "other");
  candidates = original;
  m_module->m_hssi_err_msg->set_sort_sample_cell(other);
  m_module->m_hssi_err_msg->sort_locations(candidates);
  EXPECT_EQ(candidates, original);
  // The cluster rule: the lowest candidate goes first when its name reads cluster 0, else the
  // highest.
  std::vector<FPP_LOCATION*> cluster{at("X_CLUSTER_1", 0, 10), at("Y_CLUSTER_1", 0, 20), at("Z_CLUSTER_0", 0, 5)};
  std::vector<FPP_LOCATION*> moved = cluster;
  f->move_cluster_location_first(moved);
  EXPECT_EQ(moved, (std::vector<FPP_LOCATION*>{cluster[2], cluster[1], cluster[0]}));
  std::vector<FPP_LOCATION*> high{at("X_CLUSTER_1", 0, 10), at("Y_CLUSTER_1", 0, 20), at("Z_CLUSTER_1", 0, 5)};
  moved = high;
  f->move_cluster_location_first(moved);
  EXPECT_EQ(moved, (std::vector<FPP_LOCATION*>{high[1], high[0], high[2]}));
}

// With "hssi_enable_directive" on, two unbonded channels sharing a reference clock share one
// unbonded macrocell with the reference clock's cluster; the design step's second call makes no
// second set.
TEST_F(FloorplannerTest, ChannelGroupMacrocells) {
  cfg_set_value("hssi_enable_directive", "on");
  load(k_shared_refclk);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  ASSERT_EQ(f->m_interfaces.size(), 2u);
  ASSERT_EQ(f->m_macrocells.size(), 1u);
  const FPP_MACROCELL* macrocell = f->m_macrocells.front();
  EXPECT_EQ(macrocell->type(), f->HSSI_CHANNEL_UNBONDED_GROUP);
  EXPECT_EQ(macrocell->name(), "HSSI_CHANNEL_UNBONDED_GROUP_" + std::to_string(macrocell->id()));
  const auto holds = [&](const FPP_CELL* c) {
    return std::find(macrocell->children().begin(), macrocell->children().end(), c) != macrocell->children().end();
  };
  for (const HSSI_FPLAN_INTERFACE* g : f->m_interfaces) EXPECT_TRUE(holds(g->m_channels.front()->m_cell));
  EXPECT_TRUE(holds(cell("d|rc0|pad")->top_ancestor()));
  EXPECT_EQ(design()->get_macrocells().size(), 1u);
  m_module->m_hssi_err_msg->create_channel_group_macrocells();
  EXPECT_EQ(design()->get_macrocells().size(), 1u);
}

// The pin and clock rules of a run, on designs whose assignments the flow has already applied.
class FloorplannerRulesTest : public FloorplannerTest {
 protected:
  bool run_create_design_with_pins() {
    m_module->reset_design();
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    CIO_PERIPH_MODULE::place_assigned_pads(design(), m_module->get_fpp_device());
    return m_module->create_design();
  }
  HSSI_ERROR_MESSAGE* holder() const { return m_module->m_hssi_err_msg; }
};

// An ATT group's reference clock on an even REFCLK pin while the next odd one is in use suggests
// the odd pin's location; odd pins, names without a number (too short for one included) and
// pins of standard groups are left alone. Each case's warning waits for a failed placement.
TEST_F(FloorplannerRulesTest, AttRefclkPinPairs) {
  load(k_unbonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  struct CASE {
    HSSI_FPLAN_IMPL::PIN_TABLES pins;
    std::vector<std::string> expected;
  };
  const auto pin = [](int kind, const std::string& location) { return std::make_pair(kind, std::make_pair(location, "rc_" + location)); };
  const std::vector<CASE> cases = {
      {{{"REFCLK8L", pin(2, "L8")}, {"REFCLK9L", pin(1, "L9")}},
       {"Reference clock pin rc_L8 for ATT channel is locked to L8, lock to L9 to use direct route between L9 and the RX channel."}},
      {{{"REFCLK10L", pin(2, "L10")}, {"REFCLK11L", pin(2, "L11")}},
       {"Reference clock pin rc_L10 for ATT channel is locked to L10, lock to L11 to use direct route between L11 and the RX channel."}},
      {{{"REFCLK9L", pin(2, "L9b")}, {"REFCLK10L", pin(1, "L10b")}}, {}},
      {{{"REFCLK", pin(2, "L")}, {"REFCLK1", pin(1, "L1")}, {"REFCLKXL", pin(2, "LX")}}, {}},
      {{{"REFCLK2L", pin(1, "L2")}, {"REFCLK3L", pin(1, "L3")}}, {}},
  };
  for (const CASE& c : cases) {
    msg_log_clear();
    f->check_att_refclk_pins(c.pins);
    f->post_queued_messages();
    EXPECT_EQ(lines(11931), c.expected) << c.pins.begin()->first;
  }
}

// An LC PLL's x1 clock line serves the three channels of its triplet: three channels on it pass;
// a fourth is refused before placement, in the first run only, and the run result stays failed.
static std::string channels_on_one_lc_pll(int channels) {
  return "design d -part TV-S1\ntv_refclk d|rc0\ntv_txpll d|lc0 d|rc0 lc\nfor {set c 0} {$c < " + std::to_string(channels) +
         "} {incr c} { tv_duplex d|ch$c d|rc0 d|lc0 }\n";
}

TEST_F(FloorplannerRulesTest, X1ClockLineServesItsTriplet) {
  load(channels_on_one_lc_pll(3));
  ASSERT_TRUE(run_create_design());
  EXPECT_TRUE(holder()->pre_placement_checks());
  EXPECT_EQ(posted(12759), 0);
  EXPECT_EQ(fplan()->result(), 0);
}

TEST_F(FloorplannerRulesTest, X1ClockLineCapacityInTheFirstRun) {
  load(channels_on_one_lc_pll(4));
  ASSERT_TRUE(run_create_design());
  EXPECT_FALSE(holder()->pre_placement_checks());
  const std::vector<std::string> expected{"PLL d|lc0|pll drives 4 transceiver channels, which exceeds x1 clock network capacity"};
  EXPECT_EQ(lines(12759), expected);
  holder()->add_optional_constraints();
  EXPECT_EQ(lines(12759), expected);
  EXPECT_EQ(fplan()->result(), 2);
}

// A receive pin that is not the partner of its transmit pin: the error names both pins and the
// receive pin that would match; both runs meet it, the user reads it once.
TEST_F(FloorplannerRulesTest, SplitPinPairIsReportedOnce) {
  load(R"(design d -part TV-S2
tv_refclk d|rc0
tv_txpll d|lc0 d|rc0 lc
tv_duplex d|a d|rc0 d|lc0
assign d|a|rx_pad LOCATION PIN_S1_CH4_RXP
assign d|a|tx_pad LOCATION PIN_S1_CH3_TXP
)");
  ASSERT_TRUE(run_create_design_with_pins());
  EXPECT_EQ(posted(15598), 0);
  EXPECT_FALSE(holder()->pre_placement_checks());
  holder()->add_optional_constraints();
  EXPECT_EQ(lines(15598), std::vector<std::string>{"Incompatible pin pair assignment. RX pin < d|a|rx_pad > is assigned to pin location S1_CH4_RXP; "
                                                   "TX pin < d|a|tx_pad > is assigned to pin location S1_CH3_TXP, but the pin locations are not "
                                                   "compatible. To correct the incompatibility, assign the specified RX pin to pin location "
                                                   "S1_CH3_RXP or remove the pin assignments."});
  // The channel stays recorded on its transmit location.
  const auto located = fplan()->m_channel_to_location;
  ASSERT_EQ(located.size(), 1u);
  EXPECT_EQ(fplan()->pad_location_name(located.begin()->second), "S1_CH3_TXP");
}

// One duplex channel on an LC PLL, on the part given.
static std::string one_channel(const std::string& part) {
  return "design d -part " + part + "\ntv_refclk d|rc0\ntv_txpll d|lc0 d|rc0 lc\ntv_duplex d|ch0 d|rc0 d|lc0\n";
}

// The device model of TV-S4-2C: two strips, the column at x 0 (strips S0 and S1) on the left and
// the one at x 12 (S2 and S3) on the right, each of two PMA AUX blocks; TX channels are numbered
// per strip, each strip has the hard IP of its column (x 2 left, x 10 right) on its lowest TX
// channel, the TX ATT count goes to the right strip, and each strip's locations lie in their
// column's strip cluster. An LC PLL of the right column answers only a right-side query.
TEST_F(FloorplannerTest, TwoColumnDeviceHasTwoStrips) {
  load(one_channel("TV-S4-2C"));
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  EXPECT_TRUE(f->pma_aux_mode());
  ASSERT_EQ(f->m_strips.size(), 2u);
  const FPP_SYMBOL strip_cluster = FPP_SYMBOL::use("HSSI_STRIP_CLUSTER");
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    const HSSI_FPLAN_LOC* strip = f->m_strips[s];
    ASSERT_EQ(strip->m_children.size(), 2u);
    EXPECT_EQ(strip->m_children[0]->get_channel(0)->m_pma_aux_location->name(), "S" + std::to_string(2 * s) + "_HSSI_PMA_AUX");
    EXPECT_EQ(strip->m_children[1]->get_channel(0)->m_pma_aux_location->name(), "S" + std::to_string(2 * s + 1) + "_HSSI_PMA_AUX");
    // The right column's last block also holds the device's ATT pair.
    ASSERT_EQ(strip->num_channels(), s == 0 ? 24 : 26);
    int tx = 0;
    for (int i = 0; i < strip->num_channels(); ++i) {
      const HSSI_FPLAN_CHANNEL* ch = strip->get_channel(i);
      EXPECT_EQ(ch->m_location->x(), s == 0 ? 0 : 12) << ch->m_name;
      const FPP_LOCATION* column = ch->m_location->ancestor(strip_cluster);
      ASSERT_NE(column, nullptr) << ch->m_name;
      EXPECT_EQ(column->name(), "HSSI_STRIP_CLUSTER_" + std::to_string(s));
      EXPECT_FALSE(ch->m_location->has_resource(f->HSSI_BONDED_IO_PADS));
      if (ch->m_direction == 2) {
        EXPECT_EQ(f->get_tx_location_index(ch->m_location), tx++);
      }
    }
    EXPECT_EQ(strip->get_channel(0)->m_name, s == 0 ? "GXB_TX_CH0P" : "GXB_TX_CH12P");
    ASSERT_EQ(strip->m_hip_locations.size(), 1u);
    EXPECT_EQ(strip->m_hip_locations[0], strip->get_channel(0)->m_location);
    EXPECT_EQ(strip->m_children[0]->m_hip_locations, strip->m_hip_locations);
    EXPECT_EQ(strip->m_tx_att_count, s == 0 ? 0 : 1);
  }
  // The first LC PLL of the right column reaches its triplet's three channels, the first of
  // them TX channel 0 of the right strip.
  const FPP_LOCATION* right_lc = nullptr;
  for (FPP_LOCATION* lc : m_module->get_fpp_device()->get_locations(f->LC_PLL)) {
    if (lc->x() == 12 && right_lc == nullptr) right_lc = lc;
  }
  ASSERT_NE(right_lc, nullptr);
  std::vector<FPP_LOCATION*> reached;
  EXPECT_EQ(f->lowest_reached_tx_index(const_cast<FPP_LOCATION*>(right_lc), reached, 0), -1);
  EXPECT_EQ(f->lowest_reached_tx_index(const_cast<FPP_LOCATION*>(right_lc), reached, 1), 0);
  EXPECT_EQ(reached.size(), 3u);
  EXPECT_EQ(f->m_pack_size, 3);
}

// TV-S2-NA has no PMA AUX block: the floorplan is in strip mode, one strip of every channel
// location in location order with the TX channels numbered through it, the macrocell bit forced
// on, the sample locations and the dedicated reference clock set, and the hard IP entered on its
// lowest TX channel, which offers its two bonded pads.
TEST_F(FloorplannerTest, DeviceWithoutPmaAuxFloorplansInStripMode) {
  load(one_channel("TV-S2-NA"));
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  EXPECT_FALSE(f->pma_aux_mode());
  EXPECT_TRUE(f->m_pma_aux_blocks.empty());
  EXPECT_NE(f->m_options & 0x08, 0);
  ASSERT_EQ(f->m_strips.size(), 1u);
  const HSSI_FPLAN_LOC* strip = f->m_strips[0];
  EXPECT_TRUE(strip->m_children.empty());
  ASSERT_EQ(strip->num_channels(), 26);
  int tx = 0;
  for (int i = 0; i < strip->num_channels(); ++i) {
    const HSSI_FPLAN_CHANNEL* ch = strip->get_channel(i);
    EXPECT_EQ(ch->m_pma_aux_location, nullptr);
    if (ch->m_direction == 2) {
      EXPECT_EQ(f->get_tx_location_index(ch->m_location), tx++);
    }
  }
  EXPECT_EQ(tx, 13);
  EXPECT_EQ(strip->get_channel(0)->m_name, "GXB_TX_CH0P");
  EXPECT_EQ(f->m_sample_tx_location, strip->get_channel(0)->m_location);
  EXPECT_NE(f->m_sample_rx_location, nullptr);
  EXPECT_TRUE(f->m_sample_rx_location->has_type(f->HSSI_RX_CHANNEL_CLUSTER));
  ASSERT_NE(f->m_dedicated_refclk_location, nullptr);
  const std::vector<FPP_LOCATION*> pads = f->m_dedicated_refclk_location->descendants(f->IO_PAD);
  ASSERT_FALSE(pads.empty());
  EXPECT_EQ(pads.front()->name(), "S0_REFCLK_P");
  ASSERT_EQ(strip->m_hip_locations.size(), 1u);
  EXPECT_EQ(strip->m_hip_locations[0], strip->get_channel(0)->m_location);
  ASSERT_TRUE(strip->m_hip_locations[0]->has_resource(f->HSSI_BONDED_IO_PADS));
  // The hard IP's reset pad, found back from its input 8282 through its reset pin group.
  ASSERT_EQ(f->m_hip_reset_pad.size(), 1u);
  const FPP_LOCATION* reset_pad = f->get_hip_reset_pad(strip->m_hip_locations[0]);
  ASSERT_NE(reset_pad, nullptr);
  EXPECT_EQ(reset_pad->name(), "S0_PERST");
  EXPECT_TRUE(reset_pad->has_type(f->IO_PAD));
  ASSERT_NE(reset_pad->parent(f->IO_CLUSTER), nullptr);
  EXPECT_EQ(reset_pad->parent(f->IO_CLUSTER)->name(), "S0_PERST_IO_PINS");
}

// In strip mode the constrained channels group by their six-pack block: channels pinned to the
// first strip's channels 1 and 4 share one, a channel pinned to the second strip has its own, and
// the groups come in block order.
TEST_F(FloorplannerRulesTest, StripModeGroupsPinnedChannelsBySixPack) {
  load(R"(design d -part TV-S2-NA
tv_refclk d|rc0
tv_txpll d|lc0 d|rc0 lc
tv_txpll d|lc1 d|rc0 lc
tv_txpll d|lc2 d|rc0 lc
tv_duplex d|a d|rc0 d|lc0
tv_duplex d|b d|rc0 d|lc1
tv_duplex d|c d|rc0 d|lc2
assign d|a|tx_pad LOCATION PIN_S1_CH2_TXP
assign d|b|tx_pad LOCATION PIN_S0_CH1_TXP
assign d|c|tx_pad LOCATION PIN_S0_CH4_TXP
)");
  ASSERT_TRUE(run_create_design_with_pins());
  holder()->pre_placement_checks();
  std::vector<std::pair<int64_t, std::vector<HSSI_FPLAN_CHANNEL*>>> six_packs;
  fplan()->group_constrained_channels(false, six_packs);
  ASSERT_EQ(six_packs.size(), 2u);
  EXPECT_LT(six_packs[0].first, six_packs[1].first);
  std::vector<std::string> names[2];
  for (int k = 0; k < 2; ++k) {
    for (const HSSI_FPLAN_CHANNEL* ch : six_packs[k].second) names[k].push_back(ch->m_name);
  }
  EXPECT_EQ(names[0], (std::vector<std::string>{"d|b|tx_pad", "d|c|tx_pad"}));
  EXPECT_EQ(names[1], (std::vector<std::string>{"d|a|tx_pad"}));
}

// Two channels of one reference clock pinned in the two columns of TV-S4-2C lie in two strip
// clusters: the error names both; pinned in one column, nothing.
TEST_F(FloorplannerRulesTest, ReferenceClockGroupAcrossColumns) {
  const auto design = [](const std::string& second_pin) {
    return "design d -part TV-S4-2C\ntv_refclk d|rc0\ntv_txpll d|lc0 d|rc0 lc\ntv_txpll d|lc1 d|rc0 lc\n"
           "tv_duplex d|a d|rc0 d|lc0\ntv_duplex d|b d|rc0 d|lc1\nassign d|a|tx_pad LOCATION PIN_S0_CH0_TXP\n"
           "assign d|b|tx_pad LOCATION PIN_" + second_pin + "\n";
  };
  load(design("S2_CH0_TXP"));
  ASSERT_TRUE(run_create_design_with_pins());
  msg_log_clear();
  EXPECT_FALSE(holder()->pre_placement_checks());
  const std::vector<std::string> errors = lines(11698);
  ASSERT_EQ(errors.size(), 1u);
  // The locations are named by the pins assigned, not by the channel clusters' names.
  EXPECT_NE(errors[0].find("d|a|tx_pad is assigned to S0_CH0_TXP, d|b|tx_pad is assigned to S2_CH0_TXP, two constraints are not at the same strip."),
            std::string::npos)
      << errors[0];
  EXPECT_EQ(fplan()->result(), 2);
  TearDown();
  SetUp();
  load(design("S1_CH0_TXP"));
  ASSERT_TRUE(run_create_design_with_pins());
  msg_log_clear();
  holder()->pre_placement_checks();
  EXPECT_EQ(posted(11698), 0);
}

// A PCI Express hard IP on channel d|a of TV-S4 (or another part of its layout), whose strips 0 and
// 2 each have a hard-IP site (the first one supports Linkboot), with its reset pin d|perst.
static std::string hip_on_channel(const std::string& extra, const std::string& part = "TV-S4") {
  return "design d -part " + part + "\ntv_refclk d|rc0\ntv_txpll d|lc0 d|rc0 lc\ntv_duplex d|a d|rc0 d|lc0\npcie_hip d|hip d|a\n"
         "param d|hip enum 12457 0\nhip_perst_pin d|perst d|hip\n" +
         extra;
}

// The reset pin must be the pin the device connects to the hard IP whose site the channel is on;
// a pin the hard IP cannot be reached from is illegal. Checked in the first run only, with the
// PMA AUX blocks (the expected pin found back from the hard IP's input 5996) and without them
// (strip mode: found back from its input 8282 through the reset pin group).
TEST_F(FloorplannerRulesTest, HardIpResetPin) {
  struct CASE {
    const char* name;
    const char* pin;
    bool channel_on_site;
    uint32_t id;  // 0: nothing
    const char* text;
  };
  const CASE cases[] = {
      {"its hard IP's pin", "S0_PERST", true, 0, nullptr},
      {"a reaching pin, channel not located", "S2_PERST", false, 0, nullptr},
      {"another hard IP's pin", "S2_PERST", true, 16023,
       "hard IP reset pin \"d|perst|pad\" is assigned to illegal pin \"S2_PERST\". Change the pin assignment to pin \"S0_PERST\". "},
      {"a general-purpose pin", "S0_GPIO0", true, 16023,
       "hard IP reset pin \"d|perst|pad\" is assigned to illegal pin \"S0_GPIO0\". Change the pin assignment to pin \"S0_PERST\". "},
      {"a general-purpose pin, channel not located", "S0_GPIO0", false, 12857, "HIP reset pin \"d|perst|pad\" is locked to \"S0_GPIO0\", which is illegal."},
  };
  for (const char* part : {"TV-S4", "TV-S4-NA"}) {
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(part) + ": " + c.name);
    std::string extra = std::string("assign d|perst|pad LOCATION PIN_") + c.pin + "\n";
    if (c.channel_on_site) extra += "assign d|a|tx_pad LOCATION PIN_S0_CH0_TXP\nassign d|a|rx_pad LOCATION PIN_S0_CH0_RXP\n";
    load(hip_on_channel(extra, part));
    ASSERT_TRUE(run_create_design_with_pins());
    ASSERT_EQ(fplan()->pma_aux_mode(), std::string(part) == "TV-S4");
    msg_log_clear();
    EXPECT_EQ(holder()->pre_placement_checks(), c.id == 0);
    holder()->add_optional_constraints();
    for (uint32_t id : {16023u, 12857u}) {
      const std::vector<std::string> expected = id == c.id ? std::vector<std::string>{c.text} : std::vector<std::string>{};
      EXPECT_EQ(lines(id), expected) << id;
    }
    EXPECT_EQ(fplan()->result(), c.id == 0 ? 0 : 2);
  }
  }
}

// A constrained channel of a hard-IP group must sit on a hard-IP site, listed when it does not; a
// hard IP that boots over its link (Linkboot) needs a site that supports it.
TEST_F(FloorplannerRulesTest, HardIpSites) {
  load(hip_on_channel("param d|hip enum 12398 1\nhip_reset_controller d|rst d|hip\n"));
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  ASSERT_EQ(f->m_strips.size(), 1u);
  const std::vector<FPP_LOCATION*> sites = f->m_strips.front()->m_hip_locations;
  ASSERT_EQ(sites.size(), 2u);
  HSSI_FPLAN_CHANNEL* channel = nullptr;
  for (HSSI_FPLAN_CHANNEL* ch : f->m_design_channels) {
    if (ch->m_direction == 2) channel = ch;
  }
  ASSERT_NE(channel, nullptr);
  FPP_LOCATION* elsewhere = nullptr;
  for (const HSSI_FPLAN_CHANNEL* ch : f->m_device_channels) {
    if (ch->m_direction == 2 && std::find(sites.begin(), sites.end(), ch->m_location) == sites.end()) elsewhere = ch->m_location;
  }
  ASSERT_NE(elsewhere, nullptr);
  msg_log_clear();
  f->check_hip_location(channel, elsewhere);
  EXPECT_EQ(lines(14530), std::vector<std::string>{channel->m_name + " is locked to a non-HIP location. The HIP locations are  S0_CH0_TXP S2_CH0_TXP."});
  f->check_hip_location(channel, sites[0]);
  EXPECT_EQ(posted(16141), 0);
  f->check_hip_location(channel, sites[1]);
  EXPECT_EQ(lines(16141), std::vector<std::string>{"Hard IP for PCI Express block \"" + channel->m_name +
                                                   "\" with Linkboot (LbT) enabled is assigned to pin \"S2_CH0_TXP\", which is a non-LbT Hard IP "
                                                   "for PCI Express location. Change the pin assignment to pin \" S0_CH0_TXP\". "});
  EXPECT_EQ(f->result(), 2);
}

// The group's LC PLL must reach its hard IP: not examined while the LC PLL has no location; located
// on an LC PLL the hard IP is routed from (one of its positions' triplets, S0_T0 on TV-S4), it
// passes; located where it cannot (S3_T1), with the hard IP's site unknown, the error suggests the
// upper LC PLL.
TEST_F(FloorplannerRulesTest, LcPllToHardIp) {
  load(hip_on_channel(""));
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  HSSI_FPLAN_INTERFACE* group = nullptr;
  for (HSSI_FPLAN_INTERFACE* g : f->m_interfaces) {
    if ((g->m_flags & 0x02) != 0) group = g;
  }
  ASSERT_NE(group, nullptr);
  FPP_CELL* pll = nullptr;
  for (FPP_CELL* p : group->m_channels.front()->m_plls) {
    if (p->type() == f->LC_PLL) pll = p;
  }
  ASSERT_NE(pll, nullptr);
  msg_log_clear();
  f->check_lc_pll_to_hip(group);
  EXPECT_EQ(posted(15271), 0);
  ASSERT_TRUE(pll->place(m_module->get_fpp_device()->get_locations(f->LC_PLL).front()));
  EXPECT_EQ(pll->location()->name(), "S0_T0_LC_PLL");
  f->check_lc_pll_to_hip(group);
  EXPECT_EQ(posted(15271), 0);
  ASSERT_TRUE(pll->place(nullptr));
  FPP_LOCATION* site = m_module->get_fpp_device()->get_locations(f->LC_PLL).back();
  ASSERT_TRUE(pll->place(site));
  EXPECT_EQ(site->name(), "S3_T1_LC_PLL");
  f->check_lc_pll_to_hip(group);
  EXPECT_EQ(lines(15271), std::vector<std::string>{"HRB (LC) PLL: < " + pll->name() +
                                                   " > is connected to a PCI Express Hard IP block in your design. The current location of HRB "
                                                   "(LC) PLL on the device: " +
                                                   std::string(site->name()) +
                                                   ", is not connected to a PCIe Hard IP block. Instead, place the HRB (LC) PLL at device "
                                                   "location: upper lc pll location within the same six pack."});
}

// The pins' I/O standards against the standards their pin groups take, in strip mode (TV-S1-NA):
// a data pin or a reference clock whose standard its kind of pin does not take is an error naming
// the legal ones by their user names; a standard the pins take passes.
TEST_F(FloorplannerRulesTest, IoStandardsOfThePins) {
  load(R"(design d -part TV-S1-NA
tv_refclk d|rc0
tv_txpll d|lc0 d|rc0 lc
tv_duplex d|a d|rc0 d|lc0
tv_duplex d|b d|rc0 d|lc0
assign d|rc0|pad IO_STANDARD {1.8 V}
assign d|a|tx_pad IO_STANDARD LVDS
assign d|a|rx_pad IO_STANDARD {High Speed Differential I/O}
assign d|b|tx_pad IO_STANDARD hssi_differential_io
)");
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  ASSERT_FALSE(f->pma_aux_mode());
  ASSERT_NE(f->m_sample_tx_location, nullptr);
  ASSERT_NE(f->m_dedicated_refclk_location, nullptr);
  std::string a_tx;
  for (const HSSI_FPLAN_CHANNEL* ch : f->m_design_channels) {
    if (ch->m_direction == 2 && ch->m_name.find("d|a|") != std::string::npos) a_tx = ch->m_name;
  }
  ASSERT_FALSE(a_tx.empty());
  msg_log_clear();
  EXPECT_FALSE(holder()->pre_placement_checks());
  std::vector<std::string> found = lines(16113);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "Signal \"" + a_tx +
                           "\" with I/O standard assignment \"LVDS\" is assigned to an HSSI TX pin, however the I/O standard is not compatible "
                           "with the HSSI TX pin. Legal I/O standards are \"High Speed Differential I/O\".",
                       "Signal \"d|rc0|pad\" with I/O standard assignment \"1.8 V\" is assigned to an HSSI referecne clock pin, however the I/O "
                       "standard is not compatible with the HSSI referecne clock pin. Legal I/O standards are \"High Speed Differential "
                       "I/O,LVDS,HCSL\"."}));
  EXPECT_EQ(f->result(), 2);
}
