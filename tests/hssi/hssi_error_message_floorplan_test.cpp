// The floorplanner's detail floorplan: the capacity of a strip or PMA AUX block, the distribution
// of reference-clock groups over strips, the triplet-sharing estimate, packs and their layout,
// the running positions of a strip, the HCLK rule of a strip's slots, and the attempt committed or
// undone on TERMOLAV designs.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/base/cfg.h"
#include "host/device/dev_device.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

// Two bonded x6 groups, one per PMA AUX block of TV-S2, each on its own reference clock.
constexpr const char* k_two_bonded = R"(design d -part TV-S2
for {set s 0} {$s < 2} {incr s} {
  tv_txpll d|s${s}_pll d|s${s}_rc lc
  tv_bonded_group d|s${s}_g d|s${s}_rc d|s${s}_pll 6
}
)";

HSSI_FPLAN_USAGE usage(int tx, int triplets, int cdr = 0, int lc = 0, int fpll = 0) {
  HSSI_FPLAN_USAGE u;
  u.m_tx_channels = tx;
  u.m_rx_channels = tx;
  u.m_triplets = triplets;
  u.m_cmu_plls = cdr;
  u.m_lc_plls = lc;
  u.m_fplls = fpll;
  return u;
}

}  // namespace

class DetailFloorplanTest : public TvDesignTest {
 protected:
  void TearDown() override {
    for (HSSI_FPLAN_INTERFACE* g : m_groups) delete g;
    for (HSSI_FPLAN_CHANNEL* c : m_records) delete c;
    for (HSSI_REFCLK_TO_INTERFACE* r : m_refclks) delete r;
    delete_legality_checker();
    TvDesignTest::TearDown();
  }
  bool run_create_design() {
    m_module->reset_design();
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    return m_module->create_design();
  }
  HSSI_FPLAN_IMPL* fplan() const { return m_module->m_hssi_err_msg->get_fplan(); }
  // A bonded group of four on TV-S2-2C, whose floorplan has a strip per column.
  void load_two_columns() {
    load(R"(design d -part TV-S2-2C
tv_txpll d|pll d|rc lc
tv_bonded_group d|g d|rc d|pll 4
)");
    ASSERT_TRUE(run_create_design());
    ASSERT_EQ(fplan()->m_strips.size(), 2u);
  }
  // A group of the floorplanner whose usage is the one given (the usage cache answers for it),
  // with one transmit channel record per TX channel on the FXMM key (group id, merge id).
  HSSI_FPLAN_INTERFACE* fake_group(const HSSI_FPLAN_USAGE& u, int fxmm = 0, int master_cgbs = 0) {
    HSSI_FPLAN_IMPL* f = fplan();
    auto* g = new HSSI_FPLAN_INTERFACE(f);
    FPP_CELL* cell = design()->create_cell(f->HSSI_TX_CHANNEL_CLUSTER, "fake" + std::to_string(m_groups.size()));
    for (int i = 0; i < std::max(1, u.m_tx_channels); ++i) {
      auto* ch = new HSSI_FPLAN_CHANNEL(cell, 1, 2);
      ch->m_fxmm_group_id = fxmm;
      ch->m_fxmm_merge_id = 0;
      ch->m_pma_aux_ibuf = cell;
      ch->m_interface = g;
      ch->m_plls = {cell};
      g->m_channels.push_back(ch);
      m_records.push_back(ch);
    }
    for (int i = 0; i < master_cgbs; ++i) g->m_master_cgbs.push_back(cell);
    f->m_usage_cache[g] = u;
    m_groups.push_back(g);
    return g;
  }
  HSSI_REFCLK_TO_INTERFACE* refclk(std::vector<HSSI_FPLAN_INTERFACE*> groups) {
    auto* r = new HSSI_REFCLK_TO_INTERFACE();
    r->m_interfaces = std::move(groups);
    for (HSSI_FPLAN_INTERFACE* g : r->m_interfaces) r->m_usage.add(fplan()->usage_of(g));
    m_refclks.push_back(r);
    return r;
  }
  std::vector<HSSI_FPLAN_INTERFACE*> m_groups;
  std::vector<HSSI_FPLAN_CHANNEL*> m_records;
  std::vector<HSSI_REFCLK_TO_INTERFACE*> m_refclks;
};

// The fallback distribution, when a group fits no strip: each group goes to the strip with the
// smaller transmit load, the current one while the loads are equal, and the group that fits
// nowhere leaves a warning-level result.
TEST_F(DetailFloorplanTest, FallbackTakesTheLighterStrip) {
  ASSERT_NO_FATAL_FAILURE(load_two_columns());
  HSSI_FPLAN_IMPL* f = fplan();
  HSSI_REFCLK_TO_INTERFACE* a = refclk({fake_group(usage(2, 1), 1)});
  HSSI_REFCLK_TO_INTERFACE* b = refclk({fake_group(usage(1, 1), 2)});
  HSSI_REFCLK_TO_INTERFACE* c = refclk({fake_group(usage(1, 1), 3)});
  HSSI_REFCLK_TO_INTERFACE* d = refclk({fake_group(usage(1, 1), 4)});
  HSSI_REFCLK_TO_INTERFACE* too_big = refclk({fake_group(usage(13, 5), 5)});
  std::vector<HSSI_REFCLK_TO_INTERFACE*> list{a, b, c, d, too_big};
  f->assign_refclk_groups_to_strips(list);
  EXPECT_EQ(f->result(), 1);
  // a: loads 0 and 0, the first strip; b: the empty second strip; c: 2 against 1, stays there;
  // d: 2 against 2, stays there too.
  EXPECT_EQ(f->m_strips[0]->m_assigned_refclk_groups, (std::vector<HSSI_REFCLK_TO_INTERFACE*>{a}));
  EXPECT_EQ(f->m_strips[1]->m_assigned_refclk_groups, (std::vector<HSSI_REFCLK_TO_INTERFACE*>{b, c, d}));
  for (HSSI_FPLAN_LOC* strip : f->m_strips) strip->clear_assignments();
}

// The capacity of a node: channels (half of them in half mode, less the ATT transmitters), hard
// IPs, ATT channels, PLLs per triplet, and 2 when only the triplets are short.
TEST(FitsUsage, CountsEachResource) {
  struct CASE {
    int records, att, hips;
    bool half;
    HSSI_FPLAN_USAGE u;
    int expected;
  };
  HSSI_FPLAN_USAGE hip = usage(1, 1);
  hip.m_hips = 1;
  HSSI_FPLAN_USAGE att = usage(0, 0);
  att.m_tx_att_channels = 2;
  const CASE cases[] = {
      {12, 0, 0, false, usage(12, 4), 1},      // every channel, e = 4 triplets
      {12, 0, 0, false, usage(12, 5), 2},      // one triplet short
      {12, 0, 0, false, usage(13, 5), 0},      // a channel too many
      {12, 0, 0, false, usage(3, 1, 0, 5), 0}, // LC PLLs beyond e
      {12, 1, 0, true, usage(5, 1), 1},        // half mode: 6 - 1 ATT = 5
      {12, 1, 0, true, usage(6, 2), 0},
      {12, 0, 0, false, hip, 0},               // no hard-IP location
      {12, 0, 1, false, hip, 1},
      {12, 1, 0, false, att, 0},               // two ATT transmitters on one
      {4, 3, 0, true, usage(1, 1), 0},         // more ATT than half the records: no room
  };
  for (const CASE& c : cases) {
    HSSI_FPLAN_LOC node;
    node.m_channels.assign(static_cast<std::size_t>(c.records), nullptr);
    node.m_tx_att_count = c.att;
    node.m_hip_locations.assign(static_cast<std::size_t>(c.hips), nullptr);
    EXPECT_EQ(node.fits_usage(c.u, c.half), c.expected) << c.records << " records, tx " << c.u.m_tx_channels;
  }
}

// Two bonded groups of four on TV-S2 (no PMA AUX cell: one merge id) both go to its one strip; the
// strip keeps their summed usage and one total per merge id. A small group on that id fits (one
// key, two blocks); a group on a second id fits the strip's twelve TX channels but makes as many
// keys as blocks, and the first id's eight channels exceed either block (six, and seven with the
// ATT transmitter).
TEST_F(DetailFloorplanTest, GroupsGoToTheFirstStripThatTakesThem) {
  load(R"(design d -part TV-S2
for {set s 0} {$s < 2} {incr s} {
  tv_txpll d|s${s}_pll d|s${s}_rc lc
  tv_bonded_group d|s${s}_g d|s${s}_rc d|s${s}_pll 4
}
)");
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  std::vector<HSSI_REFCLK_TO_INTERFACE*> list;
  for (HSSI_FPLAN_INTERFACE* g : f->m_interfaces) f->add_to_refclk_group(list, g);
  ASSERT_EQ(list.size(), 2u);
  f->assign_refclk_groups_to_strips(list);
  HSSI_FPLAN_LOC* strip = f->m_strips.front();
  EXPECT_EQ(strip->m_assigned_refclk_groups, list);
  EXPECT_EQ(strip->get_tx_load(), 8);
  ASSERT_EQ(strip->m_merge_totals.size(), 1u);
  EXPECT_EQ(strip->m_merge_totals.begin()->second.m_tx_channels, 8);
  EXPECT_EQ(f->result(), 0);
  std::vector<HSSI_FPLAN_INTERFACE*> collected;
  strip->collect_interfaces(collected, f->m_interfaces[1]->pma_aux_merge_id());
  EXPECT_EQ(collected, f->m_interfaces);
  collected.clear();
  strip->collect_interfaces(collected, 99);
  EXPECT_TRUE(collected.empty());
  HSSI_FPLAN_INTERFACE* small = fake_group(usage(1, 1));
  small->m_channels.back()->m_pma_aux_merge_id = strip->m_merge_totals.begin()->first;
  EXPECT_EQ(f->check_pma_aux_capacity(strip, refclk({small})), 1);
  HSSI_FPLAN_INTERFACE* extra = fake_group(usage(3, 1));
  extra->m_channels.back()->m_pma_aux_merge_id = 99;
  EXPECT_EQ(f->check_pma_aux_capacity(strip, refclk({extra})), 0);
  // The fallback pass meets it too and leaves a warning-level result.
  list.push_back(m_refclks.back());
  f->assign_refclk_groups_to_strips(list);
  EXPECT_EQ(f->result(), 1);
  for (HSSI_REFCLK_TO_INTERFACE*& r : list) {
    if (std::find(m_refclks.begin(), m_refclks.end(), r) == m_refclks.end()) delete r;
  }
  strip->clear_assignments();
}

// The triplet estimate: one FXMM key without CDR PLLs gives twice the strip's triplets; groups of
// one key with partial triplets pair up (and the pair is kept), a receive group adds its triplets.
TEST_F(DetailFloorplanTest, SharedTripletEstimate) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  HSSI_FPLAN_LOC strip;
  HSSI_FPLAN_INTERFACE* a = fake_group(usage(2, 1), 1);
  HSSI_FPLAN_INTERFACE* b = fake_group(usage(1, 1), 1);
  strip.m_assigned_refclk_groups = {refclk({a, b})};
  std::map<int64_t, std::vector<HSSI_FPLAN_INTERFACE*>> pairs;
  EXPECT_EQ(f->estimate_shared_triplets(&strip, nullptr, pairs, 4), 8);
  EXPECT_TRUE(pairs.empty());
  // A second key: a and b (2 + 1 TX, no LC PLL) share one triplet.
  HSSI_FPLAN_INTERFACE* c = fake_group(usage(1, 1), 2);
  EXPECT_EQ(f->estimate_shared_triplets(&strip, refclk({c}), pairs, 4), 1);
  ASSERT_EQ(pairs.count(a->fxmm_key()), 1u);
  EXPECT_EQ(pairs[a->fxmm_key()].size(), 2u);
  // Two LC PLLs with three TX channels in all: not worth sharing.
  pairs.clear();
  HSSI_FPLAN_INTERFACE* d = fake_group(usage(2, 1, 0, 1), 3);
  HSSI_FPLAN_INTERFACE* e = fake_group(usage(1, 1, 0, 1), 3);
  strip.m_assigned_refclk_groups = {refclk({d, e})};
  EXPECT_EQ(f->estimate_shared_triplets(&strip, refclk({c}), pairs, 4), 0);
  EXPECT_TRUE(pairs.empty());
}

// Two groups placed together: the triplets they need, or 0 when sharing saves nothing or breaks a
// six-pack's PLL limits.
TEST_F(DetailFloorplanTest, MergedTriplets) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  EXPECT_EQ(f->merged_triplets(fake_group(usage(2, 1, 1)), fake_group(usage(1, 1, 1))), 1);
  EXPECT_EQ(f->merged_triplets(fake_group(usage(2, 1, 0, 1)), fake_group(usage(1, 1, 0, 1))), 0);
  EXPECT_EQ(f->merged_triplets(fake_group(usage(4, 2)), fake_group(usage(4, 2))), 0);
  EXPECT_EQ(f->merged_triplets(fake_group(usage(3, 1)), fake_group(usage(3, 1))), 0);
  // Two groups of two take two triplets together as apart: nothing saved.
  EXPECT_EQ(f->merged_triplets(fake_group(usage(2, 1)), fake_group(usage(2, 1))), 0);
}

// The target of a triplet index: the middle record of the triplet (records alternate TX and RX),
// and the strip's last but one record past its end.
TEST_F(DetailFloorplanTest, TripletTargetLocations) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  ASSERT_FALSE(f->m_strips.empty());
  const HSSI_FPLAN_LOC* strip = f->m_strips[0];
  const int n = strip->num_channels();
  ASSERT_GT(n, 16);
  for (const auto& [i, record] : std::vector<std::pair<int, int>>{{0, 2}, {2, 2}, {3, 8}, {7, 14}, {1000, n - 2}}) {
    ASSERT_NE(strip->get_channel(record), nullptr);
    EXPECT_EQ(f->get_triplet_location(0, i), strip->get_channel(record)->m_location) << i;
  }
  EXPECT_EQ(f->get_triplet_location(-1, 0), nullptr);
  EXPECT_EQ(f->get_triplet_location(0, -1), nullptr);
}

// A pack with a bonded group takes other groups up to twelve TX channels; the supply voltages of
// two groups agree unless both last channels ask a supply for different first values.
TEST_F(DetailFloorplanTest, PackLimitsAndSupplyVoltages) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  for (const auto& [bonded_tx, other_tx, expected] : std::vector<std::tuple<int, int, bool>>{{8, 5, false}, {7, 5, true}, {8, 4, true}}) {
    HSSI_FPLAN_PACK* bonded = f->single_pack(fake_group(usage(bonded_tx, 3), 0, 1));
    HSSI_FPLAN_PACK* other = f->single_pack(fake_group(usage(other_tx, 2)));
    EXPECT_EQ(bonded->can_merge(other, false, f), expected) << bonded_tx << " + " << other_tx;
    delete bonded;
    delete other;
  }
  const char* supply = astr_get_debug_string(static_cast<DEV_POWER_SUPPLY_ENUM>(21));
  ASSERT_TRUE(supply != nullptr && *supply != '\0');
  const auto with_supply = [&](const char* value) {
    HSSI_FPLAN_INTERFACE* g = fake_group(usage(1, 1));
    if (value != nullptr) g->m_channels.back()->m_cell->add_requirement(FPP_SYMBOL::use(supply), FPP_SYMBOL::use(value));
    return g;
  };
  EXPECT_TRUE(HSSI_FPLAN_INTERFACE::same_supply_voltages(with_supply("v_a"), with_supply("v_a")));
  EXPECT_FALSE(HSSI_FPLAN_INTERFACE::same_supply_voltages(with_supply("v_a"), with_supply("v_b")));
  EXPECT_TRUE(HSSI_FPLAN_INTERFACE::same_supply_voltages(with_supply("v_a"), with_supply(nullptr)));
}

// Packs on a strip of its own channel locations: a reference clock of three TX channels over two
// groups is one pack of one triplet; a group of two takes a face partner of one (3 > 2), a group
// of one does not; the layout fits only within the strip's positions.
TEST_F(DetailFloorplanTest, PacksAndTheirLayout) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  HSSI_FPLAN_LOC strip;
  std::vector<HSSI_FPLAN_CHANNEL*> records;
  FPP_CELL* cell = design()->create_cell(f->HSSI_TX_CHANNEL_CLUSTER, "record");
  for (int i = 0; i < 24; ++i) {
    records.push_back(new HSSI_FPLAN_CHANNEL(cell, 1, i % 2 == 0 ? 2 : 1));
    m_records.push_back(records.back());
  }
  std::vector<HSSI_FPLAN_PACK*> packs;
  EXPECT_FALSE(strip.build_packs(nullptr, packs, f));  // no records of its own
  EXPECT_TRUE(packs.empty());
  strip.m_channels = records;
  strip.m_assigned_refclk_groups = {refclk({fake_group(usage(2, 1)), fake_group(usage(1, 1))})};
  ASSERT_TRUE(strip.build_packs(nullptr, packs, f));
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_EQ(packs[0]->m_triplets, 1);
  EXPECT_EQ(packs[0]->m_groups.size(), 2u);
  delete_packs(packs);
  // Face pairing through make_pack.
  HSSI_FPLAN_INTERFACE* two = fake_group(usage(2, 1, 1));
  HSSI_FPLAN_INTERFACE* one = fake_group(usage(1, 1, 1));
  std::vector<HSSI_FPLAN_INTERFACE*> face{one}, single, whole;
  HSSI_FPLAN_PACK* p = strip.make_pack(two, face, single, whole, f);
  EXPECT_EQ(p->m_groups, (std::vector<HSSI_FPLAN_INTERFACE*>{two, one}));
  EXPECT_EQ(p->m_triplets, 1);
  EXPECT_TRUE(face.empty());
  delete p;
  HSSI_FPLAN_INTERFACE* lone = fake_group(usage(1, 1, 1));
  face = {one};
  p = strip.make_pack(lone, face, single, whole, f);
  EXPECT_EQ(p->m_groups.size(), 1u);
  EXPECT_EQ(face.size(), 1u);
  delete p;
  // Layout: 24 interleaved records offer 12 positions; groups of 6, 4 and 3 (13) do not fit.
  strip.m_assigned_refclk_groups.clear();
  std::vector<HSSI_FPLAN_PACK*> layout;
  for (int tx : {6, 6}) layout.push_back(f->single_pack(fake_group(usage(tx, 2))));
  EXPECT_TRUE(strip.assign_pack_positions(layout, f));
  EXPECT_EQ(strip.m_group_positions, (std::vector<int>{0, 6}));
  delete_packs(layout);
  strip.m_group_positions.clear();
  strip.m_placed_groups.clear();
  for (int tx : {6, 4, 3}) layout.push_back(f->single_pack(fake_group(usage(tx, (tx + 2) / 3))));
  EXPECT_FALSE(strip.assign_pack_positions(layout, f));
  delete_packs(layout);
  // Two one-triplet packs that cannot share a six-pack (two LC PLLs each) leave the rest of the
  // first one's six-pack empty; two that can go side by side.
  for (const auto& [lc, second] : std::vector<std::pair<int, int>>{{2, 6}, {1, 3}}) {
    strip.m_group_positions.clear();
    strip.m_placed_groups.clear();
    for (int i = 0; i < 2; ++i) layout.push_back(f->single_pack(fake_group(usage(3, 1, 0, lc))));
    EXPECT_TRUE(strip.assign_pack_positions(layout, f));
    EXPECT_EQ(strip.m_group_positions, (std::vector<int>{0, second})) << lc << " LC PLLs";
    delete_packs(layout);
  }
  // The strip's 12 positions hold four triplets: four groups of three fit, five do not.
  for (const auto& [groups, fits] : std::vector<std::pair<int, bool>>{{4, true}, {5, false}}) {
    strip.m_assigned_refclk_groups.clear();
    for (int i = 0; i < groups; ++i) strip.m_assigned_refclk_groups.push_back(refclk({fake_group(usage(3, 1))}));
    std::vector<HSSI_FPLAN_PACK*> built;
    EXPECT_EQ(strip.build_packs(nullptr, built, f), fits) << groups << " groups";
    delete_packs(built);
  }
  strip.m_assigned_refclk_groups.clear();
  // Splitting to absorb an excess frees the split packs (the sanitizer's leak check sees any).
  std::vector<HSSI_FPLAN_PACK*> split;
  HSSI_FPLAN_PACK* pair = f->single_pack(fake_group(usage(1, 1, 1)));
  pair->add_group(fake_group(usage(1, 1, 1)), f);
  split.push_back(pair);
  f->repack(split, 1, -1);
  int groups = 0;
  for (const HSSI_FPLAN_PACK* q : split) groups += static_cast<int>(q->m_groups.size());
  EXPECT_EQ(groups, 2);
  delete_packs(split);
}

// Running positions: a group on another FXMM key starts at the next multiple of three; with
// spread on and an even triplet count it also skips the second triplet of its six-pack.
TEST_F(DetailFloorplanTest, RunningPositions) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  HSSI_FPLAN_LOC strip;
  std::vector<HSSI_FPLAN_CHANNEL*> slots;
  std::vector<int> positions;
  std::vector<HSSI_FPLAN_INTERFACE*> placed;
  int pos = 0;
  const auto place = [&](HSSI_FPLAN_INTERFACE* g, bool spread) {
    strip.place_group(g, pos, positions, false, spread, placed, slots, false, -1, f);
    placed.push_back(g);
  };
  place(fake_group(usage(2, 1), 1), false);
  place(fake_group(usage(1, 1), 2), false);
  EXPECT_EQ(positions, (std::vector<int>{0, 3}));
  EXPECT_EQ(pos, 4);
  place(fake_group(usage(4, 2), 3), true);
  EXPECT_EQ(positions, (std::vector<int>{0, 3, 6}));
  pos = 1;
  place(fake_group(usage(4, 2), 4), true);
  EXPECT_EQ(positions.back(), 6);  // 1 -> 3, and 3 is the middle of a six-pack: 6
  // Slot mode: an unbonded group of four never crosses a six-pack boundary.
  slots.assign(12, nullptr);
  slots[0] = slots[1] = slots[2] = slots[3] = f->m_interfaces[0]->m_channels[0];
  positions.clear();
  strip.place_group(fake_group(usage(4, 2), 5), pos, positions, false, false, placed, slots, true, -1, f);
  EXPECT_EQ(positions, (std::vector<int>{6}));
  // A window that ends on a six-pack boundary does not cross it: with positions 0 and 1 held,
  // the group of four takes 2 to 5.
  HSSI_FPLAN_CHANNEL* held = new HSSI_FPLAN_CHANNEL(design()->create_cell(f->HSSI_TX_CHANNEL_CLUSTER, "held"), 1, 2);
  m_records.push_back(held);
  slots.assign(12, nullptr);
  slots[0] = slots[1] = held;
  positions.clear();
  strip.place_group(fake_group(usage(4, 2), 7), pos, positions, false, false, placed, slots, true, -1, f);
  EXPECT_EQ(positions, (std::vector<int>{2}));
  EXPECT_THROW(strip.place_group(fake_group(usage(1, 1), 6), pos, positions, false, false, placed, slots, true, 2, f), std::exception);
}

// The attempt on TV-S2's two bonded groups: the check run floorplans the strip but places
// nothing; the placer-guide run commits every channel of both groups, each on a channel location
// of its type, with target locations for the placer guide and one suggestion line per channel;
// a later run makes no second attempt.
TEST_F(DetailFloorplanTest, PlacerGuideRunCommitsTheFloorplan) {
  cfg_set_value("hssi_debug_msg", "on");
  cfg_set_value("hssi_debug_dump_detail_floorplan", "on");
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_ERROR_MESSAGE* holder = m_module->m_hssi_err_msg;
  HSSI_FPLAN_IMPL* f = fplan();
  const auto placed_channels = [&] {
    int n = 0;
    for (const HSSI_FPLAN_INTERFACE* g : f->m_interfaces) {
      for (const HSSI_FPLAN_CHANNEL* ch : g->m_channels) {
        if (ch->m_cell->location() == nullptr) continue;
        EXPECT_EQ(ch->m_cell->location()->type(), ch->m_cell->type()) << ch->m_name;
        ++n;
      }
    }
    return n;
  };
  msg_debug_clear_captured();
  ASSERT_TRUE(holder->pre_placement_checks());
  EXPECT_EQ(placed_channels(), 0);
  EXPECT_FALSE(f->detail_floorplan_done());
  EXPECT_EQ(msg_debug_captured().find("Detail floorplan for HSSI"), std::string::npos);
  ASSERT_TRUE(holder->add_optional_constraints());
  EXPECT_TRUE(f->detail_floorplan_done());
  EXPECT_EQ(placed_channels(), 12);
  EXPECT_FALSE(f->m_name_to_location.empty());
  const std::string& log = msg_debug_captured();
  EXPECT_NE(log.find("Setup FPP Placer Guide\nDetail floorplan for HSSI\n"), std::string::npos) << log;
  std::size_t lines = 0;
  // One suggestion per channel, after the commit, each naming the pin of the location its
  // channel took.
  const std::size_t committed_at = log.find("Detail floorplan for HSSI\n");
  for (std::size_t at = log.find("\nassign "); at != std::string::npos; at = log.find("\nassign ", at + 1)) {
    EXPECT_GT(at, committed_at);
    ++lines;
  }
  EXPECT_EQ(lines, 12u);
  for (const HSSI_FPLAN_INTERFACE* g : f->m_interfaces) {
    for (const HSSI_FPLAN_CHANNEL* ch : g->m_channels) {
      const FPP_CELL* pad = f->find_positive_pad_cell(ch->m_cell);
      const FPP_LOCATION* pin = f->find_positive_pad_location(ch->m_cell->location());
      ASSERT_TRUE(pad != nullptr && pin != nullptr) << ch->m_name;
      EXPECT_NE(log.find("\nassign " + std::string(pad->name()) + " LOCATION PIN_" + std::string(pin->name()) + "\n"), std::string::npos) << ch->m_name << "\n" << log;
    }
  }
  // Distinct locations, and no second attempt.
  std::set<const FPP_LOCATION*> locations;
  for (const HSSI_FPLAN_INTERFACE* g : f->m_interfaces) {
    for (const HSSI_FPLAN_CHANNEL* ch : g->m_channels) locations.insert(ch->m_cell->location());
  }
  EXPECT_EQ(locations.size(), 12u);
  msg_debug_clear_captured();
  EXPECT_TRUE(holder->add_optional_constraints());
  EXPECT_EQ(msg_debug_captured().find("Detail floorplan for HSSI"), std::string::npos);
  msg_debug_capture(false);
}

// A refused constraint propagation undoes the whole attempt: no placement and no target is left,
// and the attempt counts as made.
TEST_F(DetailFloorplanTest, RefusedPropagationUndoesEverything) {
  cfg_set_value("hssi_debug_msg", "on");
  cfg_set_value("hssi_debug_dump_detail_floorplan", "on");
  cfg_set_value("host_refuse_constraint_propagation", "on");
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_ERROR_MESSAGE* holder = m_module->m_hssi_err_msg;
  HSSI_FPLAN_IMPL* f = fplan();
  std::vector<const FPP_LOCATION*> before;
  for (const FPP_CELL* c : design()->get_cells()) before.push_back(c->location());
  ASSERT_TRUE(holder->pre_placement_checks());
  msg_debug_clear_captured();
  ASSERT_TRUE(holder->add_optional_constraints());
  const std::string log = msg_debug_captured();
  EXPECT_NE(log.find("Undo detail floorplan for HSSI\n"), std::string::npos);
  // The undone attempt suggests no assignment and says so.
  EXPECT_EQ(log.find("\nassign "), std::string::npos) << log;
  EXPECT_NE(log.find("Detail floorplan for HSSI undone: the placer refused its constraints, so no location assignment is suggested\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(f->detail_floorplan_done());
  EXPECT_TRUE(f->m_name_to_location.empty());
  std::size_t i = 0;
  for (const FPP_CELL* c : design()->get_cells()) {
    EXPECT_EQ(c->location(), before[i]) << c->name();
    EXPECT_EQ(c->region(), nullptr) << c->name();
    ++i;
  }
  msg_debug_capture(false);
}

// Disabled, the run floorplans nothing and says so.
TEST_F(DetailFloorplanTest, DisabledFloorplan) {
  cfg_set_value("hssi_debug_msg", "on");
  cfg_set_value("hssi_disable_floorplan", "on");
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  msg_debug_clear_captured();
  ASSERT_TRUE(m_module->m_hssi_err_msg->add_optional_constraints());
  const std::string& log = msg_debug_captured();
  EXPECT_NE(log.find("No location constraint is found in HSSI Error Message Check\nHSSI Floorplan disabled\n"), std::string::npos) << log;
  EXPECT_FALSE(fplan()->detail_floorplan_done());
  for (const FPP_CELL* c : design()->get_cells()) EXPECT_EQ(c->location() != nullptr && c->type() == fplan()->HSSI_TX_CHANNEL_CLUSTER, false);
  msg_debug_capture(false);
}

// The HCLK rule of a strip's slots: the two outer channels of a triplet, held by two groups that
// each clock a PIPE interface (a hard IP's group, or one with a PLL channel), must take their
// HCLK from one PLL (an LC PLL, else a fractional PLL, driving the PIPE interface of each
// channel's partner). Each case fills slots 0 and 2 (or 0 and 1) of a strip of six positions.
TEST_F(DetailFloorplanTest, HclkOfATripletsOuterChannelsComesFromOnePll) {
  load(k_two_bonded);
  ASSERT_TRUE(run_create_design());
  HSSI_FPLAN_IMPL* f = fplan();
  FPP_DESIGN* d = design();
  PCC_TRANSLATOR* t = PCC_TRANSLATOR::get();
  const FPP_SYMBOL pipe = t->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(1884));
  const FPP_SYMBOL hclk_in = t->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(8093), 0);
  const FPP_SYMBOL hclk_out = t->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(8347), 0);
  FPP_CELL* lc_a = d->create_cell(f->LC_PLL, "lc_a");
  FPP_CELL* lc_b = d->create_cell(f->LC_PLL, "lc_b");
  FPP_CELL* fpll = d->create_cell(f->FRACTIONAL_PLL, "fpll");
  enum KIND { HIP, PLL_CHANNEL, PLAIN };
  // A channel of a group of its own named `name`, whose partner holds a PIPE interface that
  // `hclk` drives (no link when null; no PIPE interface and no partner with `partner` false).
  const auto channel = [&](const std::string& name, KIND kind, FPP_CELL* hclk, bool partner = true) {
    HSSI_FPLAN_INTERFACE* g = fake_group(usage(1, 1));
    g->m_ip_name = name;
    if (kind == HIP) g->m_flags |= 0x02;
    if (kind == PLL_CHANNEL) g->m_pll_channel = 0;
    HSSI_FPLAN_CHANNEL* ch = g->m_channels.front();
    if (!partner) return ch;
    FPP_CELL* rx = d->create_cell(f->HSSI_RX_CHANNEL_CLUSTER, name + "_rx");
    FPP_CELL* interface = d->create_cell(pipe, name + "_pipe");
    rx->add_child(interface);
    if (hclk != nullptr) d->create_link(hclk, hclk_out, interface, hclk_in);
    ch->m_paired_cell = rx;
    return ch;
  };
  struct CASE {
    const char* name;
    HSSI_FPLAN_CHANNEL* first;
    HSSI_FPLAN_CHANNEL* other;
    int other_slot;
    bool error;
  };
  HSSI_FPLAN_CHANNEL* hip_a = channel("hip_a", HIP, lc_a);
  const CASE cases[] = {
      {"one PLL", hip_a, channel("same", PLL_CHANNEL, lc_a), 2, false},
      {"no PIPE clock", hip_a, channel("plain", PLAIN, lc_b), 2, false},
      {"undriven PIPE interface", hip_a, channel("undriven", HIP, nullptr), 2, false},
      {"no partner", hip_a, channel("alone", HIP, lc_b, false), 2, false},
      {"neighbouring slots", hip_a, channel("inner", HIP, lc_b), 1, false},
      {"one group", hip_a, hip_a, 2, false},
      {"two LC PLLs", hip_a, channel("hip_b", HIP, lc_b), 2, true},
      {"LC and fractional PLL", channel("pll_channel", PLL_CHANNEL, lc_a), channel("fractional", HIP, fpll), 2, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HSSI_FPLAN_CHANNEL*> slots(6, nullptr);
    slots[0] = c.first;
    slots[static_cast<std::size_t>(c.other_slot)] = c.other;
    std::map<int, int> halves;
    msg_log_clear();
    EXPECT_FALSE(f->apply_location_constraints(slots, 6, {}, halves, 0));
    std::vector<std::string> errors;
    for (const MSG_RECORD& r : msg_log()) {
      if (r.id == 15272) errors.push_back(r.text);
    }
    if (!c.error) {
      EXPECT_TRUE(errors.empty());
      EXPECT_EQ(f->result(), 0);
      continue;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Transceiver group: " + c.first->m_interface->m_ip_name + " and " + c.other->m_interface->m_ip_name +
                                  " have to share the same HCLK signal",
                              0),
              0u)
        << errors[0];
    EXPECT_EQ(f->result(), 2);
  }
}

// The RJ side rule: an RJ group whose reference clock is held on the right side (x above 10) is
// refused with 13117, which says that side has no RJ location, only when the right strip indeed
// has no RJ channel; a group on the left side is never refused.
TEST_F(DetailFloorplanTest, RjSideRuleNeedsARightStripWithoutRj) {
  ASSERT_NO_FATAL_FAILURE(load_two_columns());
  HSSI_FPLAN_IMPL* f = fplan();
  ASSERT_FALSE(f->right_strip_has_rj());
  HSSI_FPLAN_INTERFACE* rj = fake_group(usage(1, 1));
  rj->m_channels.front()->m_flags |= 0x04;
  rj->m_channels.front()->m_name = "rj_channel";
  rj->m_refclk_atoms.insert(atom("d|rc|pad"));
  const auto side_errors = [&](int x) {
    msg_log_clear();
    f->check_group_side(rj, x);
    std::vector<std::string> texts;
    for (const MSG_RECORD& r : msg_log()) {
      if (r.id == 13117) texts.push_back(r.text);
    }
    return texts;
  };
  EXPECT_TRUE(side_errors(0).empty());
  const std::vector<std::string> errors = side_errors(12);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("d|rc|pad is constrained to the right side of the device"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("rj_channel has to be placed to right side of device"), std::string::npos) << errors[0];
  EXPECT_EQ(f->result(), 2);
  // A right strip with an RJ channel takes the group.
  HSSI_FPLAN_CHANNEL* right = f->m_strips[1]->get_channel(0);
  ASSERT_NE(right, nullptr);
  right->m_flags |= 0x04;
  EXPECT_TRUE(f->right_strip_has_rj());
  EXPECT_TRUE(side_errors(12).empty());
  right->m_flags &= static_cast<uint8_t>(~0x04);
}
