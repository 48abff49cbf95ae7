// The KOLVANEV module's placer hooks: the CPRI six-pack rule, the reference-clock flexibility,
// the order of reference-clock pads and bonded channels, the pads' I/O standard; and its user
// texts: names of cells and the explanations of failed placements.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/fpp/fpp_module.h"
#include "host/fpp/fpp_placer.h"
#include "host/msg/msg.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "tests/hssi/hssi_kv_module_fixture.h"

namespace {

// A message as id and text, its sub-messages' ids after it.
std::string describe(const MSG_POST* msg) {
  if (msg == nullptr) return "none";
  std::string out = std::to_string(msg->id()) + " " + msg->text();
  for (const MSG_POST* sub : msg->sub_messages()) out += " +" + std::to_string(sub->id());
  return out;
}

// CPRI channels d|ch0 ... at the given rate, four by default at 6.144 Gbps.
std::string cpri_channels(const std::string& part, int count, const std::string& rate) {
  std::string text = "design d -part " + part + "\n";
  for (int i = 0; i < count; ++i) {
    const std::string ch = "d|ch" + std::to_string(i);
    text += "kv_duplex " + ch + " d|rc0 d|pll0 -pll cdr\nparam " + ch + "|rx_pcs enum 4784 2\nparam " + ch + "|tx_pcs enum 4867 2\n";
    text += "param " + ch + "|rx_buf time 7500 \"" + rate + "\"\nparam " + ch + "|tx_buf time 7500 \"" + rate + "\"\n";
  }
  return text;
}
std::string four_cpri_channels(const std::string& part) { return cpri_channels(part, 4, "6.144 Gbps"); }

class COUNTING_CHANGER : public CIO_DEFAULT_IO_STD_CHANGER {
 public:
  bool set_io_standard(CDB_ATOM_NODE* pad, int standard) override {
    calls.emplace_back(pad, standard);
    return true;
  }
  std::vector<std::pair<CDB_ATOM_NODE*, int>> calls;
};

}  // namespace

class KvHooksTest : public KvDesignTest {
 protected:
  FPP_CELL* tx(const std::string& ch) const { return cell(ch + "|tx_pcs")->parent(); }
  FPP_CELL* rx(const std::string& ch) const { return cell(ch + "|rx_pcs")->parent(); }
  // Places a channel cluster with its pad on the location's positive pad, as the placer would.
  void place_channel(FPP_CELL* cluster, FPP_LOCATION* location) {
    design()->place(cluster, location);
    std::vector<FPP_LOCATION*> pads;
    location->get_descendants(sym("IO_PAD"), pads);
    for (FPP_LOCATION* pad : pads) {
      if (pad->has_resource(sym("NEGATIVE_PAD"))) continue;
      design()->place(module->get_channel_io_pad_cell(cluster), pad);
      return;
    }
  }
  // The first six-pack location of the device with six transmit channels, in device order.
  std::vector<FPP_LOCATION*> full_six_pack() const {
    for (FPP_LOCATION* pack : module->get_fpp_device()->get_locations(sym("HSSI_SIX_PACK_CLUSTER"))) {
      std::vector<FPP_LOCATION*> txs;
      pack->get_descendants(sym("HSSI_TX_CHANNEL_CLUSTER"), txs);
      if (txs.size() == 6) return txs;
    }
    return {};
  }
  std::string explain(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE* flags = nullptr) {
    FPP_MSG_OVERRIDE o;
    module->user_error(failure, o);
    const std::string text = describe(o.message);
    if (flags != nullptr) *flags = o;
    delete o.message;
    if (flags != nullptr) flags->message = nullptr;
    return text;
  }
  static FPP_FAILED_CONSTRAINT routing(FPP_LINK* link, int detail, FPP_CELL* placing) {
    FPP_FAILED_CONSTRAINT f;
    f.kind = FPP_FAILED_CONSTRAINT::LINK;
    f.link = link;
    f.cell = placing;
    f.detail = detail;
    return f;
  }
  static FPP_LINK* link_between(const FPP_CELL* src, const FPP_CELL* dst) {
    for (FPP_LINK* l : src->links())
      if (l->source_cell() == src && l->destination_cell() == dst) return l;
    return nullptr;
  }
};

// In a six-pack of six transmit channels at most three channels may be used once a CPRI channel
// of 6.144 Gbps is among them; the other half of a used channel stays allowed at the limit.
TEST_F(KvHooksTest, CpriSixPackLimit) {
  load(four_cpri_channels("KV-S1-F17"));
  ASSERT_TRUE(design_step());
  const std::vector<FPP_LOCATION*> l = full_six_pack();
  ASSERT_EQ(l.size(), 6u);
  FPP_LOCATION* p0 = module->get_paired_channel_location(l[0]);
  ASSERT_NE(p0, nullptr);
  for (int i = 0; i < 3; ++i) design()->place(tx("d|ch" + std::to_string(i)), l[static_cast<std::size_t>(i)]);
  EXPECT_FALSE(module->can_likely_place(tx("d|ch3"), l[3], nullptr, nullptr));
  EXPECT_TRUE(module->can_likely_place(rx("d|ch0"), p0, nullptr, nullptr));
  EXPECT_FALSE(module->can_likely_place(rx("d|ch3"), module->get_paired_channel_location(l[3]), nullptr, nullptr));
  // Two channels in use: room for a third.
  design()->place(tx("d|ch2"), nullptr);
  EXPECT_TRUE(module->can_likely_place(tx("d|ch3"), l[3], nullptr, nullptr));
  // Four in use: even the other half of a used channel is refused.
  design()->place(tx("d|ch2"), l[2]);
  design()->place(tx("d|ch3"), l[3]);
  EXPECT_FALSE(module->can_likely_place(rx("d|ch0"), p0, nullptr, nullptr));
}

// A refusal explains itself when the placer asks why: the six-pack's limit, with where each
// channel that fills the six-pack sits.
TEST_F(KvHooksTest, CpriRefusalNamesTheSixPackAndItsChannels) {
  load(four_cpri_channels("KV-S1-F17"));
  ASSERT_TRUE(design_step());
  const std::vector<FPP_LOCATION*> l = full_six_pack();
  ASSERT_EQ(l.size(), 6u);
  for (int i = 0; i < 3; ++i) place_channel(tx("d|ch" + std::to_string(i)), l[static_cast<std::size_t>(i)]);
  place_channel(rx("d|ch0"), module->get_paired_channel_location(l[0]));
  MSG_POST* why = nullptr;
  EXPECT_FALSE(module->can_likely_place(tx("d|ch3"), l[3], nullptr, &why));
  ASSERT_NE(why, nullptr);
  EXPECT_EQ(why->id(), 12630u);
  // The six-pack is named by its channels' TX pins, not by the model's name for it.
  EXPECT_EQ(why->text(), "There are CPRI 6G channels at the six pack of S0_CH0_TXP, S0_CH1_TXP, S0_CH2_TXP, S0_CH3_TXP, S0_CH4_TXP, S0_CH5_TXP. "
                             "Only three channels can be placed inside six pack.");
  std::vector<std::string> subs;
  for (const MSG_POST* sub : why->sub_messages()) subs.push_back(std::to_string(sub->id()) + " " + sub->text());
  EXPECT_EQ(subs, (std::vector<std::string>{"178011 d|ch0|tx_pad was placed in location S0_CH0_TXP", "178011 d|ch0|rx_pad was placed in location S0_CH0_RXP",
                                            "178011 d|ch1|tx_pad was placed in location S0_CH1_TXP", "178011 d|ch2|tx_pad was placed in location S0_CH2_TXP"}));
  delete why;
  // An allowed location leaves the message alone.
  why = nullptr;
  EXPECT_TRUE(module->can_likely_place(rx("d|ch1"), module->get_paired_channel_location(l[1]), nullptr, &why));
  EXPECT_EQ(why, nullptr);
}

// After placement the same count judges every six-pack: over the limit with a fast CPRI channel
// the step fails with the six-pack's name and its channels; at the limit, without a fast CPRI
// channel or off family 17 it passes. A duplex channel counts once.
TEST_F(KvHooksTest, CpriSixPackCheckAfterPlacement) {
  struct CASE {
    const char* name;
    const char* part;
    const char* rate;
    int tx_placed;  // channels 0 .. n-1 placed on their transmit halves
    bool rx_of_ch0;  // channel 0's receive half placed too
    bool ok;
  };
  const CASE cases[] = {
      {"three fast channels", "KV-S1-F17", "6.144 Gbps", 3, true, true},
      {"four fast channels", "KV-S1-F17", "6.144 Gbps", 4, false, false},
      {"four slow CPRI channels", "KV-S1-F17", "4.9153 Gbps", 4, true, true},
      {"four fast channels off family 17", "KV-S1", "6.144 Gbps", 4, true, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    load(cpri_channels(c.part, 4, c.rate));
    ASSERT_TRUE(design_step());
    const std::vector<FPP_LOCATION*> l = full_six_pack();
    ASSERT_EQ(l.size(), 6u);
    for (int i = 0; i < c.tx_placed; ++i) place_channel(tx("d|ch" + std::to_string(i)), l[static_cast<std::size_t>(i)]);
    if (c.rx_of_ch0) place_channel(rx("d|ch0"), module->get_paired_channel_location(l[0]));
    msg_log_clear();
    EXPECT_EQ(module->check_cpri_six_pack_speed(), c.ok);
    if (c.ok) {
      EXPECT_TRUE(msg_log().empty());
    } else {
      ASSERT_EQ(msg_log().size(), 1u);
      EXPECT_EQ(msg_log()[0].id, 12630u);
      EXPECT_EQ(msg_log()[0].text, "There are CPRI 6G channels at the six pack of S0_CH0_TXP, S0_CH1_TXP, S0_CH2_TXP, S0_CH3_TXP, "
                                    "S0_CH4_TXP, S0_CH5_TXP. Only three channels can be placed inside six pack.");
      EXPECT_EQ(msg_log()[0].subs.size(), 4u);
    }
    module->cleanup_design();
  }
}

// Only the first six-pack over its limit is reported: on two strips, both full of fast channels,
// one message names the first.
TEST_F(KvHooksTest, CpriSixPackCheckStopsAtTheFirstOffender) {
  load(cpri_channels("KV-S2-F17", 8, "6.144 Gbps"));
  ASSERT_TRUE(design_step());
  const std::vector<FPP_LOCATION*> packs = module->get_fpp_device()->get_locations(sym("HSSI_SIX_PACK_CLUSTER"));
  ASSERT_EQ(packs.size(), 2u);
  int ch = 0;
  for (FPP_LOCATION* pack : packs) {
    std::vector<FPP_LOCATION*> txs;
    pack->get_descendants(sym("HSSI_TX_CHANNEL_CLUSTER"), txs);
    for (int i = 0; i < 4; ++i) design()->place(tx("d|ch" + std::to_string(ch++)), txs[static_cast<std::size_t>(i)]);
  }
  msg_log_clear();
  EXPECT_FALSE(module->check_cpri_six_pack_speed());
  ASSERT_EQ(msg_log().size(), 1u);
  EXPECT_NE(msg_log()[0].text.find("at the six pack of S0_CH0_TXP, "), std::string::npos) << msg_log()[0].text;
}

// The post-placement step runs the same check: a placement that a hand move put over the limit
// (the placer's hook keeps every placement it makes within it) fails the step with 12630.
TEST_F(KvHooksTest, PostPlacementStepFailsOnASixPackOverItsLimit) {
  // Two fast CPRI channels in strip 0's six-pack; ch2 and ch3, on a PLL of their own, in strip 1.
  std::string text = cpri_channels("KV-S2-F17", 2, "6.144 Gbps");
  text += "kv_duplex d|ch2 d|rc1 d|pll1 -pll cdr\nkv_duplex d|ch3 d|rc1 d|pll1\n";
  for (const char* at : {"ch0 S0_CH0", "ch1 S0_CH1", "ch2 S1_CH0", "ch3 S1_CH1"}) {
    const std::string ch(at, 3), pin(at + 4);
    text += "assign d|" + ch + "|tx_pad LOCATION PIN_" + pin + "_TXP\nassign d|" + ch + "|rx_pad LOCATION PIN_" + pin + "_RXP\n";
  }
  load(text);
  ASSERT_TRUE(design_step());
  CIO_PERIPH_MODULE::place_assigned_pads(design(), module->get_fpp_device());
  FPP_PLACE_RESULT result;
  ASSERT_TRUE(fpp_place_design(module.get(), &result)) << result.failed_cell;
  msg_log_clear();
  EXPECT_TRUE(module->check_cpri_six_pack_speed());
  // ch2's and ch3's transmit halves move into free channels of strip 0's six-pack: four used.
  std::vector<FPP_LOCATION*> free_tx;
  for (FPP_LOCATION* t : full_six_pack()) {
    FPP_LOCATION* r = module->get_paired_channel_location(t);
    if (t->get_cells().empty() && (r == nullptr || r->get_cells().empty())) free_tx.push_back(t);
  }
  ASSERT_GE(free_tx.size(), 2u);
  design()->place(tx("d|ch2"), free_tx[0]);
  design()->place(tx("d|ch3"), free_tx[1]);
  EXPECT_FALSE(module->post_process_legal_placement());
  bool reported = false;
  for (const auto& m : msg_log()) reported = reported || m.id == 12630u;
  EXPECT_TRUE(reported);
}

// The rule is family 17's and CPRI's: elsewhere every location is allowed.
TEST_F(KvHooksTest, SixPackRuleNeedsFamily17AndFastCpri) {
  for (const char* text : {"KV-S1", "slow"}) {
    SCOPED_TRACE(text);
    std::string text_of_design = four_cpri_channels(std::string(text) == "KV-S1" ? "KV-S1" : "KV-S1-F17");
    if (std::string(text) == "slow") {
      for (std::size_t at; (at = text_of_design.find("6.144")) != std::string::npos;) text_of_design.replace(at, 5, "3.072");
    }
    load(text_of_design);
    ASSERT_TRUE(design_step());
    const std::vector<FPP_LOCATION*> l = full_six_pack();
    ASSERT_EQ(l.size(), 6u);
    for (int i = 0; i < 3; ++i) design()->place(tx("d|ch" + std::to_string(i)), l[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(module->can_likely_place(tx("d|ch3"), l[3], nullptr, nullptr));
    module->cleanup_design();
  }
}

// A reference clock that drives placed channels counts as only as flexible as the blocks the
// other reference clocks leave it, never below 1; others are left alone.
TEST_F(KvHooksTest, ReferenceClockFlexibility) {
  load("design d -part KV-S1\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\nkv_duplex d|ch1 d|rc1 d|pll1 -pll cdr\n");
  ASSERT_TRUE(design_step());
  FPP_CELL* rc0 = cell("d|rc0|div")->parent();
  ASSERT_EQ(rc0->type(), sym("HSSI_REFCLK_CLUSTER"));
  const int blocks = module->refclk_block_count();
  const int tx_refclks = static_cast<int>(module->tx_refclk_channels().size());
  ASSERT_EQ(module->tx_refclk_channels().count(rc0->id()), 1u);
  int f = blocks + 10;
  module->adjust_flexibility(rc0, f);
  EXPECT_EQ(f, blocks + 10) << "nothing it drives is placed";
  FPP_CELL* driven = *module->tx_refclk_channels().at(rc0->id()).begin();
  design()->place(driven, module->get_fpp_device()->get_locations(driven->type()).front());
  module->adjust_flexibility(rc0, f);
  EXPECT_EQ(f, std::max(1, blocks - tx_refclks + 1));
  int low = blocks;
  module->adjust_flexibility(rc0, low);
  EXPECT_EQ(low, blocks);
  int other = 99;
  module->adjust_flexibility(tx("d|ch0"), other);
  EXPECT_EQ(other, 99);
}

// With more blocks than reference clocks the clock itself counts among the blocks it may take:
// three clocks on KV-S4 leave a placed one blocks - 3 + 1.
TEST_F(KvHooksTest, ReferenceClockFlexibilityCountsTheClockItself) {
  load("design d -part KV-S4\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\nkv_duplex d|ch1 d|rc1 d|pll1 -pll cdr\n"
       "kv_duplex d|ch2 d|rc2 d|pll2 -pll cdr\n");
  ASSERT_TRUE(design_step());
  FPP_CELL* rc0 = cell("d|rc0|div")->parent();
  const int blocks = module->refclk_block_count();
  ASSERT_EQ(module->tx_refclk_channels().size(), 3u);
  ASSERT_GE(blocks, 4) << "enough blocks that the floor of 1 does not decide";
  FPP_CELL* driven = *module->tx_refclk_channels().at(rc0->id()).begin();
  design()->place(driven, module->get_fpp_device()->get_locations(driven->type()).front());
  int f = blocks + 10;
  module->adjust_flexibility(rc0, f);
  EXPECT_EQ(f, blocks - 2);
}

// Dedicated reference-clock pads come first; the receive-channel pads follow unless the reference
// clock already drives a placed channel, when they are dropped.
TEST_F(KvHooksTest, ReferenceClockTakesDedicatedPadsFirst) {
  load("design d -part KV-S1\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\n");
  ASSERT_TRUE(design_step());
  FPP_CELL* rc0 = cell("d|rc0|div")->parent();
  std::vector<FPP_LOCATION*> all = module->get_fpp_device()->get_locations(sym("HSSI_REFCLK_CLUSTER"));
  std::vector<FPP_LOCATION*> dedicated, rx_pads;
  for (FPP_LOCATION* l : all) {
    const std::vector<FPP_LOCATION*> io = l->descendants(sym("IO_CLUSTER"));
    if (io.empty()) continue;
    (io.front()->ancestor(sym("HSSI_RX_CHANNEL_CLUSTER")) != nullptr ? rx_pads : dedicated).push_back(l);
  }
  ASSERT_FALSE(dedicated.empty());
  ASSERT_FALSE(rx_pads.empty()) << "the part offers RX pins as reference-clock inputs";
  // Mixed, receive-channel pads first.
  std::vector<FPP_LOCATION*> candidates = rx_pads;
  candidates.insert(candidates.end(), dedicated.begin(), dedicated.end());
  std::vector<FPP_LOCATION*> expected = dedicated;
  expected.insert(expected.end(), rx_pads.begin(), rx_pads.end());
  std::vector<FPP_LOCATION*> sorted = candidates;
  module->sort_io_locations_for_refclk(sorted, false);
  EXPECT_EQ(sorted, expected);
  sorted = candidates;
  module->sort_io_locations_for_refclk(sorted, true);
  EXPECT_EQ(sorted, dedicated);
  // One kind only: unchanged.
  sorted = rx_pads;
  module->sort_io_locations_for_refclk(sorted, true);
  EXPECT_EQ(sorted, rx_pads);
  // Through the hook, once a channel it drives is placed.
  FPP_CELL* driven = *module->rx_refclk_channels().at(rc0->id()).begin();
  design()->place(driven, module->get_fpp_device()->get_locations(driven->type()).front());
  sorted = candidates;
  module->sort_locations(rc0, sorted);
  for (FPP_LOCATION* l : sorted) EXPECT_NE(std::find(dedicated.begin(), dedicated.end(), l), dedicated.end()) << l->name();
}

// A bonded group's channel candidates go by their distance to the group's placed span, the
// unusable ones last; a channel outside every group keeps the floorplanner's order.
TEST_F(KvHooksTest, BondedChannelsSortByDistanceToTheSpan) {
  load("design d -part KV-S2\nkv_bonded_group d|g d|rc0 d|pll0 3 -pll cdr\nkv_duplex d|x d|rc0 d|pll0 -pll cdr\n");
  ASSERT_TRUE(design_step());
  FPP_CELL* master = tx("d|g|ch0");
  ASSERT_NE(module->get_design_element_group(master), nullptr);
  const std::vector<FPP_LOCATION*> sites = module->get_fpp_device()->get_locations(sym("HSSI_TX_CHANNEL_CLUSTER"));
  // The master on a channel that a bonding chain covers.
  FPP_LOCATION* home = nullptr;
  for (FPP_LOCATION* s : sites)
    if (module->cp_bonding_util_of_location(s->id()) != nullptr && home == nullptr) home = s;
  ASSERT_NE(home, nullptr);
  design()->place(master, home);
  std::vector<FPP_LOCATION*> candidates;
  for (FPP_LOCATION* s : sites)
    if (s != home) candidates.push_back(s);
  std::vector<FPP_LOCATION*> sorted = candidates;
  module->sort_locations(master, sorted);
  ASSERT_EQ(sorted.size(), candidates.size());
  std::vector<int> keys;
  for (FPP_LOCATION* s : sorted) keys.push_back(module->location_channel_key(s, false));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_LT(keys.front(), HSSI_CP_BONDING_UTIL::UNUSABLE_COST);
  EXPECT_EQ(module->location_channel_key(home, false), HSSI_CP_BONDING_UTIL::UNUSABLE_COST) << "the used channel";
  // Outside every group: only the floorplanner orders; the same candidates come back.
  std::vector<FPP_LOCATION*> free_order = candidates;
  module->sort_locations(tx("d|x"), free_order);
  std::vector<FPP_LOCATION*> a = free_order, b = candidates;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

// The pads inside channels and reference clocks get I/O standard 61; without a changer nothing
// happens.
TEST_F(KvHooksTest, AutoPromoteIoStandard) {
  load("design d -part KV-S1\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\natom d|gpio io_pad\n");
  ASSERT_TRUE(design_step());
  EXPECT_TRUE(module->auto_promote_io_std());
  COUNTING_CHANGER changer;
  PFLOW_ENV::get()->set_default_io_std_changer(&changer);
  EXPECT_TRUE(module->auto_promote_io_std());
  PFLOW_ENV::get()->set_default_io_std_changer(nullptr);
  std::vector<std::string> pads;
  for (const auto& [pad, standard] : changer.calls) {
    EXPECT_EQ(standard, 61);
    pads.push_back(pad->get_string_hpath());
  }
  std::sort(pads.begin(), pads.end());
  EXPECT_EQ(pads, (std::vector<std::string>{"d|ch0|rx_pad", "d|ch0|tx_pad", "d|rc0|pad"}));
}

// The names of cells in the user's words.
TEST_F(KvHooksTest, UserNames) {
  load("design d -part KV-S1\nkv_txpll d|pll0 d|rc0 cdr\natom d|pll0|cgb hssi_kv_pma_tx_cgb\nconnect d|pll0|pll:6890 d|pll0|cgb:6801\n"
       "kv_duplex d|ch0 d|rc0 - -master d|pll0|cgb\n");
  ASSERT_TRUE(design_step());
  EXPECT_EQ(module->user_name(tx("d|ch0"), true), "Transmitter channel for I/O d|ch0|tx_pad");
  EXPECT_EQ(module->user_name(tx("d|ch0"), false), "d|ch0|tx_pad");
  EXPECT_EQ(module->user_name(rx("d|ch0"), true), "Receiver channel for I/O d|ch0|rx_pad");
  EXPECT_EQ(module->user_name(cell("d|pll0|pll")->parent(), true), "Channel PLL (CMU) d|pll0|pll");
  EXPECT_EQ(module->user_name(cell("d|ch0|cdr")->parent(), true), "Channel PLL (CDR) d|ch0|cdr");
  EXPECT_EQ(module->user_name(cell("d|ch0|cgb"), false), cell("d|ch0|cgb")->name());
  std::string text = "unchanged";
  EXPECT_FALSE(module->user_type(sym("HSSI_NO_SUCH_CLUSTER"), &text));
  EXPECT_EQ(text, "unchanged");
}

// The explanations of routing failures in the user's words, by link and failure code.
TEST_F(KvHooksTest, RoutingFailureExplanations) {
  load("design d -part KV-S1\nkv_bonded_group d|g d|rc0 d|pll0 2 -pll cdr\n");
  ASSERT_TRUE(design_step());
  FPP_CELL* pll = cell("d|pll0|pll");
  FPP_CELL* ch0 = tx("d|g|ch0");
  FPP_CELL* ch1 = tx("d|g|ch1");
  FPP_LINK* x1 = link_between(pll, cell("d|g|ch0|cgb"));
  FPP_LINK* bonding = link_between(cell("d|g|ch0|cgb"), cell("d|g|ch1|cgb"));
  // A reference clock's link joins its cluster and the CDR's mux cluster.
  FPP_LINK* refclk = link_between(cell("d|rc0|div")->parent(), cell("d|g|ch0|cdrmux")->parent());
  FPP_LINK* duplex = link_between(ch0, rx("d|g|ch0"));
  FPP_LINK* cp_pair = FPP_LINK::create(ch0, sym("OPORT_CP_BONDING"), ch1, sym("IPORT_CP_BONDING"));
  FPP_LINK* cp_self = FPP_LINK::create(ch1, sym("OPORT_CP_BONDING"), ch1, sym("IPORT_CP_BONDING"));
  ASSERT_TRUE(x1 && bonding && refclk && duplex);
  FPP_CELL* pll_cluster = pll->top_ancestor();
  const std::string pll_name = module->user_name(pll->parent(), true);
  struct CASE {
    const char* what;
    FPP_FAILED_CONSTRAINT failure;
    std::string expected;
  };
  const CASE cases[] = {
      {"x1 clock, placing the channel", routing(x1, 7, ch0),
       "178001 Could not find x1 clock line from source " + pll_name + " to the Transmitter channel for I/O d|g|ch0|tx_pad +170002"},
      {"x1 clock, placing the PLL", routing(x1, 6, pll_cluster),
       "178001 Could not find x1 clock line from the " + pll_name + " to destination Transmitter channel for I/O d|g|ch0|tx_pad +170002"},
      {"x1 clock, restricted", routing(x1, 8, ch0), "none"},
      {"x1 clock, unexpected code", routing(x1, 9, ch0), "none"},
      {"bonding clock", routing(bonding, 6, ch0),
       "178004 Could not find location for destination d|g|ch1|cgb that enable routing of bonding clock lines +170002"},
      {"bonding clock, restricted", routing(bonding, 8, ch0), "none"},
      {"reference clock", routing(refclk, 7, rx("d|g|ch0")),
       "178002 Could not find reference clock network from source HSSI reference clock input d|rc0|pad to the Channel PLL (CDR) d|g|ch0|cdr "
       "+170002"},
      {"duplex", routing(duplex, 6, ch0),
       "178003 Could not find duplex location to place duplex channel consisting of the Transmitter channel for I/O d|g|ch0|tx_pad "
       "and destination Receiver channel for I/O d|g|ch0|rx_pad +170002"},
      {"duplex, code 2", routing(duplex, 2, ch0), "none"},
      {"duplex, unexpected code", routing(duplex, 1, ch0), "none"},
      {"control-plane bonding pair", routing(cp_pair, 7, ch1),
       "178006 Could not find locations for source Transmitter channel for I/O d|g|ch0|tx_pad and the Transmitter channel for I/O "
       "d|g|ch1|tx_pad that enable routing of control-plane bonding signals +170002"},
      {"control-plane bonding to itself", routing(cp_self, 9, ch1),
       "178005 Could not find location for the Transmitter channel for I/O d|g|ch1|tx_pad that enable routing of control-plane bonding "
       "signals +170002"},
  };
  for (const CASE& c : cases) EXPECT_EQ(explain(c.failure), c.expected) << c.what;
  // A placed channel adds where it sits.
  FPP_LOCATION* site = module->get_fpp_device()->get_locations(sym("IO_PAD")).front();
  design()->place(cell("d|g|ch1|tx_pad"), site);
  EXPECT_EQ(explain(routing(cp_self, 9, ch1)),
            "178005 Could not find location for the Transmitter channel for I/O d|g|ch1|tx_pad that enable routing of control-plane bonding "
            "signals +170002 +178011");
  // A reference clock blocked by restrictions only silences the placer.
  FPP_MSG_OVERRIDE flags;
  EXPECT_EQ(explain(routing(refclk, 8, rx("d|g|ch0")), &flags), "none");
  EXPECT_TRUE(flags.suppress_placer_text);
}

TEST_F(KvHooksTest, VerifiedOverridesTurnUnexpectedCodesIntoInternalErrors) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("fpp_verify_error_overrides", "on");
    load("design d -part KV-S1\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\n");
    ASSERT_TRUE(design_step());
    FPP_LINK* x1 = link_between(cell("d|pll0|pll"), cell("d|ch0|cgb"));
    FPP_LINK* duplex = link_between(tx("d|ch0"), rx("d|ch0"));
    FPP_LINK* refclk = link_between(cell("d|rc0|div")->parent(), cell("d|ch0|cdrmux")->parent());
    ASSERT_TRUE(x1 && duplex && refclk);
    EXPECT_EQ(expect_internal_error([&] { explain(routing(x1, 1, tx("d|ch0"))); }).text(), "Unexpected routing failure from TX-PLL");
    EXPECT_EQ(expect_internal_error([&] { explain(routing(refclk, 9, rx("d|ch0"))); }).text(), "Unexpected routing failure from REF_IQCLK");
    EXPECT_EQ(expect_internal_error([&] { explain(routing(duplex, 1, tx("d|ch0"))); }).text(), "Unexpected routing failure for duplex channels");
  });
}

// Failed requirements: CPRI and power in the user's words, merging across partitions replaced.
TEST_F(KvHooksTest, ResourceFailureExplanations) {
  load("design d -part KV-S1\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\n");
  ASSERT_TRUE(design_step());
  FPP_FAILED_CONSTRAINT f;
  f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
  f.cell = tx("d|ch0");
  f.detail = 1;
  f.requirement = sym("CPRI_CHANNEL_RESTRICTION");
  EXPECT_EQ(explain(f), "12841 Transmitter channel for I/O d|ch0|tx_pad is placed on a location that does not support CPRI or deterministic latency");
  f.cell = cell("d|ch0|tx_buf");
  f.requirement = HSSI_MODULE_KV::power_supply_symbols()[1];
  f.requirement_value = FPP_SYMBOL::use("1_0V");
  EXPECT_EQ(explain(f), "178007 Could not find location for d|ch0|tx_buf that satisfies the VCC_HSSI_TX requirement of 1.0V");
  f.requirement = sym("NO_SUCH_REQUIREMENT");
  EXPECT_EQ(explain(f), "none");
}

// The hard IP's reset pin that no tried pad reaches: one line per location, the cells already
// there, and the one pad location the die names.
TEST_F(KvHooksTest, ResetPinReport) {
  load("design d -part KV-S2\nkv_duplex d|ch0 d|rc0 d|pll0 -pll cdr\nkv_pcie_hip d|hip d|ch0\nhip_perst_pin d|perst d|hip\n");
  ASSERT_TRUE(design_step());
  const std::vector<FPP_LINK*> perst = cell("d|perst|pad")->get_links(sym("OPORT_PINPERSTN"));
  ASSERT_EQ(perst.size(), 1u);
  std::vector<FPP_LOCATION*> pads = module->get_fpp_device()->get_locations(sym("IO_PAD"));
  ASSERT_GE(pads.size(), 2u);
  design()->place(cell("d|ch0|tx_pad"), pads[1]);
  FPP_FAILED_CONSTRAINT f = routing(perst.front(), 6, cell("d|perst|pad")->top_ancestor());
  f.tried_locations = {pads[0], pads[1]};
  FPP_MSG_OVERRIDE o;
  module->user_error(f, o);
  ASSERT_NE(o.message, nullptr);
  EXPECT_EQ(o.message->id(), 10104u);
  EXPECT_EQ(o.message->text(), "Unable to find a path between I/O pad and PINPERST port of PCI Express Hard IP.");
  std::vector<std::string> subs;
  for (const MSG_POST* sub : o.message->sub_messages()) subs.push_back(std::to_string(sub->id()) + " " + sub->text());
  ASSERT_EQ(module->perstn_pad_names().size(), 1u);
  const std::vector<std::string> expected{
      "10151 \"" + std::string(pads[0]->name()) + "\" is not a legal location for \"d|perst|pad\" connected to PINPERSTN of PCI Express Hard IP.",
      "10151 \"" + std::string(pads[1]->name()) + "\" is not a legal location for \"d|perst|pad\" connected to PINPERSTN of PCI Express Hard IP.",
      "184055 Already placed at this location: d|ch0|tx_pad",
      "10371 1 potential location for I/O pad: " + module->perstn_pad_names().begin()->second + "."};
  EXPECT_EQ(subs, expected);
  delete o.message;
}
