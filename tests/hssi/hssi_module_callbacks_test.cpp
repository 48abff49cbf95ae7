// The TV module's placer callbacks (next cell, candidate order) and the channel services behind
// them, on designs that the design builder made on generated TV parts.
#include <gtest/gtest.h>

#include "host/base/cfg.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

class TvCallbackTest : public TvDesignTest {
 protected:
  // A bonded group of three (ch0 is the master) and a lone duplex channel on TV-S1.
  void load_group() {
    load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 3\ntv_duplex d|x d|rc0 d|lc0\n");
    build_linked();
    group = register_group({tx("d|g|ch0"), tx("d|g|ch1"), tx("d|g|ch2")});
    channels = bonding_channels();
    ASSERT_GE(channels.size(), 6u);
  }
  // What the design creator records for a bonded group: the group under each member's id.
  std::vector<FPP_CELL*>* register_group(std::vector<FPP_CELL*> cells) {
    auto* g = hssi_new<std::vector<FPP_CELL*>>("tests/hssi", std::move(cells));
    m_module->m_bonded_groups.push_back(g);
    for (FPP_CELL* c : *g) m_module->m_cell_to_bonded_group[c->id()] = g;
    return g;
  }
  std::vector<int> sorted_indices(FPP_CELL* sample, std::vector<FPP_LOCATION*> candidates, const std::vector<FPP_LOCATION*>& by) {
    m_module->sort_locations(sample, candidates);
    std::vector<int> out;
    for (FPP_LOCATION* l : candidates) out.push_back(static_cast<int>(std::find(by.begin(), by.end(), l) - by.begin()));
    return out;
  }
  std::vector<FPP_LOCATION*> pick(const std::vector<FPP_LOCATION*>& from, std::initializer_list<int> indices) {
    std::vector<FPP_LOCATION*> out;
    for (int i : indices) out.push_back(from[static_cast<std::size_t>(i)]);
    return out;
  }
  std::vector<FPP_LOCATION*> rx_partners_of(const std::vector<FPP_LOCATION*>& tx_locations) {
    std::vector<FPP_LOCATION*> out;
    for (FPP_LOCATION* l : tx_locations) out.push_back(m_module->get_paired_channel_location(l));
    return out;
  }

  std::vector<FPP_CELL*>* group = nullptr;
  std::vector<FPP_LOCATION*> channels;
};

// Channel partners: cells through their duplex links, locations through the duplex routing node.
TEST_F(TvCallbackTest, ChannelPartnersCellsAndLocations) {
  load_group();
  auto* m = m_module.get();
  EXPECT_EQ(m->get_paired_channel_cell(tx("d|g|ch1")), rx("d|g|ch1"));
  EXPECT_EQ(m->get_paired_channel_cell(rx("d|x")), tx("d|x"));
  EXPECT_EQ(m->get_paired_channel_cell(cluster_of("d|rc0|div", m->HSSI_REFCLK_CLUSTER)), nullptr);
  for (FPP_LOCATION* channel : channels) {
    FPP_LOCATION* partner = m->get_paired_channel_location(channel);
    ASSERT_NE(partner, nullptr) << channel->name();
    EXPECT_EQ(partner->type(), m->HSSI_RX_CHANNEL_CLUSTER);
    EXPECT_EQ(m->get_paired_channel_location(partner), channel);
  }
  // A second duplex partner is an internal error.
  FPP_LINK::create(tx("d|g|ch1"), m->OPORT_TX_DUPLEX_OUT, rx("d|g|ch2"), m->IPORT_RX_DUPLEX_IN);
  EXPECT_EQ(expect_internal_error([&] { m->get_paired_channel_cell(tx("d|g|ch1")); }).text(),
            "Unable to find unique RX from the TX of a duplex channel cell");
  const HOST_INTERNAL_ERROR e = expect_internal_error(
      [&] { m->get_paired_channel_location(m->get_fpp_device()->get_locations(m->HSSI_REFCLK_CLUSTER).front()); });
  EXPECT_EQ(e.text(), "src_loc->type() == HSSI_TX_CHANNEL_CLUSTER");
}

// The pad of a channel is its first pad without a NEGATIVE_PAD requirement; the bonded group of a
// member comes back as design elements.
TEST_F(TvCallbackTest, ChannelPadAndDesignElementGroup) {
  load_group();
  auto* m = m_module.get();
  EXPECT_EQ(m->get_channel_io_pad_cell(tx("d|g|ch1")), cell("d|g|ch1|tx_pad"));
  cell("d|g|ch1|tx_pad")->add_requirement(FPP_SYMBOL::use("NEGATIVE_PAD"), FPP_SYMBOL::use("ANY"));
  EXPECT_EQ(m->get_channel_io_pad_cell(tx("d|g|ch1")), nullptr);
  EXPECT_EQ(expect_internal_error([&] { m->get_channel_io_pad_cell(cell("d|g|ch1|cgb")); }).text().rfind("channel_cell->type() ==", 0), 0u);

  const HSSI_DESIGN_ELEMENT_GROUP* g = m->get_design_element_group(tx("d|g|ch2"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(*g, (HSSI_DESIGN_ELEMENT_GROUP{tx("d|g|ch0"), tx("d|g|ch1"), tx("d|g|ch2")}));
  EXPECT_EQ(m->get_design_element_group(tx("d|x")), nullptr);
  // One object per group, whatever member asks: a second group has its own, and asking for it
  // leaves the first as it was.
  EXPECT_EQ(m->get_design_element_group(tx("d|g|ch0")), g);
  register_group({tx("d|x")});
  const HSSI_DESIGN_ELEMENT_GROUP* other = m->get_design_element_group(tx("d|x"));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, g);
  EXPECT_EQ(*other, HSSI_DESIGN_ELEMENT_GROUP{tx("d|x")});
  EXPECT_EQ(*g, (HSSI_DESIGN_ELEMENT_GROUP{tx("d|g|ch0"), tx("d|g|ch1"), tx("d|g|ch2")}));
}

// After a slave of a bonded group is placed (or its RX half), the master's TX channel is next
// while it is unplaced; nothing is suggested for cells outside a group or for other kinds.
TEST_F(TvCallbackTest, NextCellToPlaceIsTheUnplacedMaster) {
  load_group();
  auto* m = m_module.get();
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  EXPECT_EQ(m->next_cell_to_place(tx("d|g|ch1"), {}), tx("d|g|ch0"));
  EXPECT_NE(msg_debug_captured().find("next_cell_to_place to place was not found in the suggested cells list."), std::string::npos);
  EXPECT_EQ(m->next_cell_to_place(rx("d|g|ch2"), {tx("d|x"), tx("d|g|ch0")}), tx("d|g|ch0"));
  EXPECT_NE(msg_debug_captured().find("next_cell_to_place to place was found in the suggested cells list."), std::string::npos);
  struct CASE {
    const char* what;
    FPP_CELL* placed;
  };
  for (const CASE& c : {CASE{"no cell", nullptr}, CASE{"lone channel", tx("d|x")},
                        CASE{"reference clock", cluster_of("d|rc0|div", m->HSSI_REFCLK_CLUSTER)}}) {
    EXPECT_EQ(m->next_cell_to_place(c.placed, {}), nullptr) << c.what;
  }
  design()->place(tx("d|g|ch0"), channels[0]);
  EXPECT_EQ(m->next_cell_to_place(tx("d|g|ch1"), {}), nullptr);
  msg_debug_capture(false);
}

TEST_F(TvCallbackTest, NextCellToPlaceCanBeSwitchedOff) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_module_hssi_enable_next_cell_to_place", "off");
    load_group();
    EXPECT_EQ(m_module->next_cell_to_place(tx("d|g|ch1"), {}), nullptr);
  });
}

// Bonded channels go by their distance to the group's placed channels; equal costs keep the order
// they came in; a channel no bonding group covers goes last.
TEST_F(TvCallbackTest, SortByBondingCostKeepsOrderAmongEquals) {
  load_group();
  auto* m = m_module.get();
  design()->place(tx("d|g|ch0"), channels[2]);
  // Channels 3 and 1 are one away from the used channel 2, 0 two away, 5 three away.
  EXPECT_EQ(sorted_indices(tx("d|g|ch1"), pick(channels, {5, 0, 3, 1}), channels), (std::vector<int>{3, 1, 0, 5}));
  m->m_location_to_cp_bonding_util.erase(channels[3]->id());
  EXPECT_EQ(sorted_indices(tx("d|g|ch1"), pick(channels, {3, 5, 0, 1}), channels), (std::vector<int>{1, 0, 5, 3}));
}

// An RX channel outside every group is ordered by the cost of each candidate's TX partner
// location when its own TX partner is in a group.
TEST_F(TvCallbackTest, RxSampleGoesThroughItsTxPartner) {
  load_group();
  design()->place(tx("d|g|ch0"), channels[2]);
  const std::vector<FPP_LOCATION*> rx_channels = rx_partners_of(channels);
  EXPECT_EQ(sorted_indices(rx("d|g|ch1"), pick(rx_channels, {5, 0, 3, 1}), rx_channels), (std::vector<int>{3, 1, 0, 5}));
}

// A channel hosting the master CGB: in an LC PLL channel it is cheaper than its neighbours; in a
// CDR PLL channel it is unusable for a duplex sample (its receiver serves as the PLL).
class TvMasterChannelTest : public TvCallbackTest {
 protected:
  std::vector<int> order_with_master_in(const char* pll_channel_type) {
    load_group();
    FPP_CELL* pll_channel = design()->create_cell(FPP_SYMBOL::use(pll_channel_type), "pll_channel");
    pll_channel->add_child(tx("d|g|ch0"));
    design()->place(cell("d|g|ch0|cgb"), channels[2]->child(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB)));
    return sorted_indices(tx("d|g|ch1"), pick(channels, {0, 4, 2}), channels);
  }
};

TEST_F(TvMasterChannelTest, LcPllChannelHostingTheMasterGoesFirst) {
  EXPECT_EQ(order_with_master_in("LC_PLL_CHANNEL_CLUSTER"), (std::vector<int>{2, 0, 4}));
}

TEST_F(TvMasterChannelTest, CdrPllChannelHostingTheMasterIsUnusableForADuplexSample) {
  EXPECT_EQ(order_with_master_in("CDR_PLL_CHANNEL_CLUSTER"), (std::vector<int>{0, 4, 2}));
}

// Reference clocks: dedicated pins first, RX pins after them only while no channel the clock
// drives is placed; unchanged unless both kinds are candidates.
TEST_F(TvCallbackTest, ReferenceClockCandidates) {
  load_group();
  auto* m = m_module.get();
  FPP_DEVICE* dev = m->get_fpp_device();
  const FPP_SYMBOL IO_CLUSTER = FPP_SYMBOL::use("IO_CLUSTER");
  // Hand-made candidates: two dedicated pins, two RX pins (their I/O cluster also under an RX
  // channel), one without pins.
  auto refclk = [&](const std::string& name, bool rx_pin) {
    FPP_LOCATION* l = dev->create_location(m->HSSI_REFCLK_CLUSTER, name);
    FPP_LOCATION* io = dev->create_location(IO_CLUSTER, name + "_io");
    l->add_child(io);
    if (rx_pin) dev->create_location(m->HSSI_RX_CHANNEL_CLUSTER, name + "_rx")->add_child(io);
    return l;
  };
  FPP_LOCATION* d1 = refclk("d1", false);
  FPP_LOCATION* r1 = refclk("r1", true);
  FPP_LOCATION* d2 = refclk("d2", false);
  FPP_LOCATION* r2 = refclk("r2", true);
  FPP_LOCATION* bare = dev->create_location(m->HSSI_REFCLK_CLUSTER, "bare");
  FPP_CELL* rc0 = cluster_of("d|rc0|div", m->HSSI_REFCLK_CLUSTER);
  m->m_refclk_rx_clusters[rc0->id()] = {rx("d|g|ch1")};

  std::vector<FPP_LOCATION*> all = {r1, d1, bare, r2, d2};
  m->sort_locations(rc0, all);
  EXPECT_EQ(all, (std::vector<FPP_LOCATION*>{d1, d2, r1, r2}));
  std::vector<FPP_LOCATION*> rx_only = {r2, r1, bare};
  m->sort_locations(rc0, rx_only);
  EXPECT_EQ(rx_only, (std::vector<FPP_LOCATION*>{r2, r1, bare}));

  design()->place(rx("d|g|ch1"), rx_partners_of(channels)[1]);
  all = {r1, d1, bare, r2, d2};
  m->sort_locations(rc0, all);
  EXPECT_EQ(all, (std::vector<FPP_LOCATION*>{d1, d2}));

  // A pin under neither a reference clock nor an RX channel.
  FPP_LOCATION* other = dev->create_location(FPP_SYMBOL::use("OTHER"), "other");
  other->add_child(dev->create_location(IO_CLUSTER, "other_io"));
  std::vector<FPP_LOCATION*> odd = {d1, other};
  EXPECT_EQ(expect_internal_error([&] { m->sort_io_locations_for_refclk(odd, false); }).text(),
            "HSSI_MODULE::sort_io_locations_for_refclk Incorrect HSSI_REFCLK_CLUSTER found.");
}

// The device's own reference-clock locations: the strip's dedicated pins first, then the six RX
// pins in the device's order while no channel the clock drives is placed; the dedicated pins
// alone once one is.
TEST_F(TvCallbackTest, ReferenceClockCandidatesOfTheDevice) {
  load_group();
  auto* m = m_module.get();
  FPP_CELL* rc0 = cluster_of("d|rc0|div", m->HSSI_REFCLK_CLUSTER);
  m->m_refclk_rx_clusters[rc0->id()] = {rx("d|g|ch1")};
  const std::vector<FPP_LOCATION*> all = m->get_fpp_device()->get_locations(m->HSSI_REFCLK_CLUSTER);
  ASSERT_EQ(all.size(), 7u);
  auto pins_of = [&](const std::vector<FPP_LOCATION*>& locations) {
    std::vector<std::string> out;
    for (const FPP_LOCATION* l : locations) out.push_back(std::string(l->child(FPP_SYMBOL::use("IO_CLUSTER"))->name()));
    return out;
  };
  std::vector<FPP_LOCATION*> candidates = all;
  m->sort_locations(rc0, candidates);
  EXPECT_EQ(pins_of(candidates), (std::vector<std::string>{"S0_REFCLK_IO_PINS", "S0_CH0_RX_IO_PINS", "S0_CH1_RX_IO_PINS", "S0_CH2_RX_IO_PINS",
                                                           "S0_CH3_RX_IO_PINS", "S0_CH4_RX_IO_PINS", "S0_CH5_RX_IO_PINS"}));
  design()->place(rx("d|g|ch1"), rx_partners_of(channels)[1]);
  candidates = all;
  m->sort_locations(rc0, candidates);
  EXPECT_EQ(pins_of(candidates), (std::vector<std::string>{"S0_REFCLK_IO_PINS"}));
}
