// The RW bonding feature on generated RW devices: the device index (strips, tiles, positions,
// master-CGB pairs, chains), the bonded groups and their sections, the user errors with the state
// they leave, the placer hooks, and the deskew settings after a verified placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/devices/rw_generator.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/design_file.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_bonding.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "tests/hssi/hssi_framework_fixture.h"

namespace {

class RwBondingTest : public HssiFrameworkTest {
 protected:
  void TearDown() override {
    if (m_module) {
      m_module->cleanup_design();
      m_module->cleanup_device();
    }
    m_module.reset();
    while (HSSI_ERROR_MESSAGE::get_singleton() != nullptr) HSSI_ERROR_MESSAGE::release();
    HssiFrameworkTest::TearDown();
  }

  // Reads the design onto its part (generated with the faults given) and runs the module's steps
  // up to and including create_device.
  void load(const std::string& text, const std::vector<RW_FAULT>& faults = {}) {
    std::string error;
    ASSERT_TRUE(hssi_design_file_read_text(text, "test.hssi", &m_design, &error)) << error;
    use_part(m_design.part);
    if (!faults.empty()) {
      const PART_RECORD* part = find_part(m_design.part);
      RW_CONFIG config;
      ASSERT_TRUE(rw_parse_part_name(m_design.part, &config));
      config.faults = faults;
      DMGR_UTILITY::set_current_device(rw_generate_device(config, part->name, std::make_unique<DEV_BASIC_INFO>(part->device, part->family),
                                                          std::make_unique<DEV_PART_INFO>(part->part)));
    }
    PFLOW_ENV::get()->set_netlist(m_design.netlist.get());
    PFLOW_ENV::get()->set_chip_db_entry(m_design.chip.get());
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_design.netlist.get());
    PFLOW_ENV::get()->set_amu(m_amu.get());
    m_module.reset(new HSSI_RW_FPP_MODULE());
    fpp_make_core_routing(m_module->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(m_module->get_fpp_device(), DMGR_UTILITY::get_current_device());
    ASSERT_TRUE(m_module->netlist_read_assignments());
    ASSERT_TRUE(m_module->create_device());
  }
  bool create_design() {
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    return m_module->create_design();
  }
  // Places the design, checks the placement with the verifier, and runs the post-placement step.
  void place() {
    FPP_PLACEMENT_VERIFIER verifier;
    verifier.record_fixed(*design());
    ASSERT_TRUE(fpp_place_design(m_module.get()));
    const std::vector<FPP_VIOLATION> violations = verifier.verify(*m_module->get_fpp_device(), *design());
    ASSERT_TRUE(violations.empty()) << fpp_format_violations(violations);
    ASSERT_TRUE(m_module->post_process_legal_placement());
  }

  HSSI_FPP_BONDING* bonding() const { return dynamic_cast<HSSI_FPP_BONDING*>(m_module->features().at(4)); }
  const HSSI_FPP_BONDING_DEVICE_INFO& device_info() const { return *bonding()->device_info(); }
  const HSSI_FPP_BONDING_DESIGN_INFO& design_info() const { return *bonding()->design_info(); }
  FPP_DESIGN* design() const { return m_module->get_fpp_design(); }
  FPP_DEVICE* device() const { return m_module->get_fpp_device(); }
  CDB_ATOM_NODE* atom(const std::string& path) const { return m_design.netlist->find_atom(path); }
  FPP_CELL* cell(const std::string& path) const { return design()->get_cell_by_payload(atom(path)->get_id()); }
  FPP_LOCATION* location(const std::string& name) const {
    for (FPP_LOCATION* l : device()->get_locations()) {
      if (l->name() == name) return l;
    }
    return nullptr;
  }
  FPP_SYMBOL cluster(HINF_CLUSTER_TYPE_ENUM type) const { return m_module->get_symbol_table()->lookup(type); }
  // The TX channel cluster cell of a channel instance.
  FPP_CELL* tx_channel(const std::string& channel) const { return cell(channel + "|tx_pcs")->ancestor(cluster(HINF_CLUSTER_TYPE_TX_CHANNEL)); }
  int deskew(const std::string& channel) const {
    int value = -1;
    cga_current_interface()->get_enum_data(atom(channel + "|tx_ser"), static_cast<CGA_ENUM_DATA_ENUM>(8957), &value);
    return value;
  }

  DESIGN_FILE m_design;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
  MODULE_PTR<HSSI_RW_FPP_MODULE> m_module;
};

// A chain of COUNT RW duplex channels d|ch0 ... on one reference clock and LC PLL, each clocked
// by the master CGB that `master_of` names for it ("" for the LC PLL directly).
std::string chain_design(const std::string& part, int count, const std::string& masters_tcl, const std::string& extra = "") {
  return "design d -part " + part +
         "\n"
         "rw_refclk d|rc0\nrw_txpll d|lc0 d|rc0\n"
         "foreach m {m0 m1} { atom d|$m hssi_pma_master_cgb_rw; connect d|lc0|pll:10644 d|$m:9633 }\n" +
         masters_tcl + "\nfor {set i 0} {$i < " + std::to_string(count) +
         "} {incr i} {\n"
         "  set m [master_of $i]\n"
         "  if {$m eq \"\"} { rw_duplex d|ch$i d|rc0 d|lc0 } else { rw_duplex d|ch$i d|rc0 d|lc0 -master d|$m }\n"
         "  if {$i > 0} {\n"
         "    connect d|ch[expr {$i - 1}]|tx_pcs:7569 d|ch$i|tx_pcs:6553\n"
         "    connect d|ch$i|tx_pcs:7568 d|ch[expr {$i - 1}]|tx_pcs:6554\n"
         "  }\n"
         "}\n"
         "if {![driven d|lc0|pll:5432]} { connect d|ch0|tx_ser:7787 d|lc0|pll:5432 }\n" +
         extra;
}

}  // namespace

// The device index on RW-S6 (two columns of three tiles): every TX channel location's strip,
// tile and positions, the six-pack index, the chain maps and links, and each tile's master-CGB
// pair, upper first.
TEST_F(RwBondingTest, DeviceIndexOfStripsTilesPositionsAndMasterCgbPairs) {
  load("design d -part RW-S6\nrw_bonded_group d|g d|rc0 d|lc0 2\n");
  const HSSI_FPP_BONDING_DEVICE_INFO& info = device_info();
  ASSERT_EQ(info.m_segments_on_chip.size(), 2u);
  const FPP_SYMBOL tx_channel = cluster(HINF_CLUSTER_TYPE_TX_CHANNEL);
  int channels = 0;
  for (int strip = 0; strip < 2; ++strip) {
    const std::vector<FPP_LOCATION*>& segment = info.m_segments_on_chip[strip];
    ASSERT_EQ(segment.size(), 18u) << strip;
    for (int k = 0; k < 18; ++k) {
      FPP_LOCATION* loc = segment[k];
      EXPECT_EQ(loc->type(), tx_channel);
      EXPECT_EQ(loc->y(), 18 * strip + k) << loc->name();  // bottom first
      HSSI_FPP_BONDING_LOCATION_INDEX index;
      ASSERT_TRUE(info.find_loc_index(loc, &index)) << loc->name();
      EXPECT_EQ(index.strip_index, strip);
      EXPECT_EQ(index.tile_index, k / 6);
      EXPECT_EQ(index.position_in_tile, k % 6);
      EXPECT_EQ(index.position_in_chain, k);
      EXPECT_EQ(info.m_loc_to_6pack_index_map.at(loc), k / 6 + 210 * strip);
      // Up and down maps and the chain of the duplex parents stay inside the strip.
      FPP_LOCATION* up = k + 1 < 18 ? segment[k + 1] : nullptr;
      EXPECT_EQ(info.m_tx_channel_loc_to_up_map.count(loc) ? info.m_tx_channel_loc_to_up_map.at(loc) : nullptr, up) << loc->name();
      if (up != nullptr) {
        EXPECT_EQ(info.m_tx_channel_loc_to_down_map.at(up), loc);
      }
      EXPECT_EQ(loc->parents().front()->next_chain(), up != nullptr ? up->parents().front() : nullptr) << loc->name();
      ++channels;
    }
  }
  EXPECT_EQ(channels, 36);
  ASSERT_EQ(info.m_mcgb_locs.size(), 12u);
  for (int s = 0; s < 6; ++s) {
    const int strip = s / 3;
    const int tile = s % 3;
    for (const auto& [name, position] : {std::pair{"MASTER_CGB1", 4}, std::pair{"MASTER_CGB0", 1}}) {
      FPP_LOCATION* mcgb = location("S" + std::to_string(s) + "_" + name);
      ASSERT_NE(mcgb, nullptr);
      HSSI_FPP_BONDING_LOCATION_INDEX index;
      ASSERT_TRUE(info.find_loc_index(mcgb, &index)) << mcgb->name();
      EXPECT_EQ(index.strip_index, strip) << mcgb->name();
      EXPECT_EQ(index.tile_index, tile) << mcgb->name();
      EXPECT_EQ(index.position_in_tile, position) << mcgb->name();
      EXPECT_EQ(index.position_in_chain, position) << mcgb->name();
      EXPECT_EQ(info.m_loc_to_6pack_index_map.at(mcgb), tile + 210 * strip);
    }
  }
  // The symbols are set afresh for every device step: three, however often it runs.
  bonding()->init_symbols();
  EXPECT_EQ(bonding()->bonding_cell_types().size(), 3u);
}

// The delay estimate between a master CGB and a channel, and the setting it gives: the examples
// (230 two tiles above the lower master CGB at position 5; 30 at position 0 next to the upper
// one) and the other cases of the table.
TEST_F(RwBondingTest, DelayEstimateTableAndSettings) {
  load("design d -part RW-S6\nrw_bonded_group d|g d|rc0 d|lc0 2\n");
  const HSSI_FPP_BONDING_DEVICE_INFO& info = device_info();
  const std::vector<FPP_LOCATION*>& strip0 = info.m_segments_on_chip[0];
  struct ROW {
    const char* mcgb;
    int channel;  // position in strip 0
    int delay;
  };
  const ROW rows[] = {
      {"S0_MASTER_CGB0", 17, 230},  // lower, two tiles below: 200 - 60 + 30 * (4 / 3) + 30 * (5 / 2)
      {"S0_MASTER_CGB1", 0, 30},    // upper, own tile, position 0
      {"S0_MASTER_CGB1", 3, 0},     // upper, own tile, positions 3 to 5
      {"S0_MASTER_CGB0", 2, 0},     // lower, own tile, positions 0 to 2
      {"S0_MASTER_CGB0", 5, 30},
      {"S1_MASTER_CGB1", 6, 30},    // own tile of tile 1
      {"S2_MASTER_CGB1", 0, 230},   // upper, two tiles above: 200 - 60 + 30 * (4 / 3) + 30 * (5 / 2)
      {"S2_MASTER_CGB0", 5, 140},   // lower, two tiles above: 200 - 60 + 0 + 0
      {"S1_MASTER_CGB0", 12, 70},   // lower, one tile below: 100 - 60 + 30 + 0
  };
  for (const ROW& row : rows) {
    EXPECT_EQ(bonding()->get_mcgb_to_channel_delay(location(row.mcgb), strip0[row.channel]), row.delay) << row.mcgb << " " << row.channel;
  }
  // A master CGB of the other strip is an internal error.
  EXPECT_EQ(expect_internal_error([&] { bonding()->get_mcgb_to_channel_delay(location("S3_MASTER_CGB0"), strip0[0]); }).text(),
            "mcgb_bonding_loc_index.strip_index == tx_ch_bonding_loc_index.strip_index");
  EXPECT_EQ(expect_internal_error([&] { bonding()->get_mcgb_to_channel_delay(location("S0_LC_PLL"), strip0[0]); }).text(),
            "found_mcgb_index && found_tx_ch_index");
  // (maximum - delay + 70) / 140 + 1, at most 14.
  const int settings[][3] = {{30, 30, 1}, {30, 0, 1}, {230, 0, 3}, {230, 230, 1}, {210, 0, 3}, {209, 0, 2}, {3000, 0, 14}, {1890, 0, 14}, {1749, 0, 13}};
  for (const auto& s : settings) EXPECT_EQ(HSSI_FPP_BONDING::deskew_setting(s[0], s[1]), s[2]) << s[0] << " " << s[1];
}

// Device faults: a tile whose TX CGBs meet the lower master CGB first stops the walk; a master
// CGB reached by two paths counts once (the pair stays upper first).
TEST_F(RwBondingTest, MasterCgbPairOrderAndTwoPaths) {
  const std::string text = "design d -part RW-S2\nrw_bonded_group d|g d|rc0 d|lc0 2\n";
  EXPECT_EQ(expect_internal_error([&] { load(text, {RW_FAULT::MCGB_PAIR_REVERSED}); }).text(), "y_up > y_dn");
  m_module->cleanup_device();
  m_module.reset();
  load(text, {RW_FAULT::MCGB_TWO_PATHS});
  HSSI_FPP_BONDING_LOCATION_INDEX index;
  ASSERT_TRUE(device_info().find_loc_index(location("S0_MASTER_CGB1"), &index));
  EXPECT_EQ(index.position_in_tile, 4);
  ASSERT_TRUE(device_info().find_loc_index(location("S0_MASTER_CGB0"), &index));
  EXPECT_EQ(index.position_in_tile, 1);
}

// A PCS-bonded chain of twelve channels over two tiles on one master CGB: one group, bottom
// first, one section, span 209, registered with the module; after a verified placement every
// serializer has its setting, the highest next to the master CGB, except a preserved one, which
// keeps its own.
TEST_F(RwBondingTest, TwelveChannelGroupOverTwoTiles) {
  load("design d -part RW-S4\nrw_bonded_group d|g d|rc0 d|lc0 12\nparam d|g|ch11|tx_ser enum 8957 9\n");
  atom("d|g|ch11|tx_ser")->set_modifiable(false);
  const int first_group_id = HSSI_FPP_BONDING::s_next_group_id;
  ASSERT_TRUE(create_design());
  const HSSI_FPP_BONDING_DESIGN_INFO& info = design_info();
  ASSERT_EQ(info.m_ordered_boning_group_vec.size(), 1u);
  const HSSI_FPP_BONDING_GROUP& group = *info.m_ordered_boning_group_vec[0];
  EXPECT_EQ(group.m_group_id, first_group_id);
  EXPECT_TRUE(group.m_is_pcs_bonding);
  EXPECT_TRUE(group.m_is_duplex);
  EXPECT_EQ(group.m_num_of_span, 209);
  ASSERT_EQ(group.m_num_of_channels, 12u);
  const FPP_SYMBOL duplex = cluster(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  for (int i = 0; i < 12; ++i) {
    const std::string ch = "d|g|ch" + std::to_string(i);
    EXPECT_EQ(group.m_tx_channel_cells[i], tx_channel(ch)) << ch;
    EXPECT_EQ(group.m_ordered_top_cells[i], cell(ch + "|tx_pcs")->ancestor(duplex)) << ch;
    EXPECT_EQ(info.m_cell2group.at(group.m_ordered_top_cells[i]), &group);
    if (i > 0) {
      EXPECT_EQ(group.m_down_cell_map.at(group.m_tx_channel_cells[i]), group.m_tx_channel_cells[i - 1]);
    }
  }
  // Then the master CGB's and the PLL's top cells.
  ASSERT_EQ(group.m_ordered_top_cells.size(), 14u);
  EXPECT_EQ(group.m_ordered_top_cells[12], cell("d|g|mcgb")->top_ancestor());
  EXPECT_EQ(group.m_ordered_top_cells[13], cell("d|lc0|pll")->top_ancestor());
  ASSERT_EQ(group.m_sections.size(), 1u);
  EXPECT_EQ(group.m_sections[0]->m_mcgb_cell, cell("d|g|mcgb"));
  EXPECT_EQ(group.m_sections[0]->m_pll_cell, cell("d|lc0|pll"));
  EXPECT_EQ(group.m_sections[0]->m_start_index, 0);
  EXPECT_EQ(group.m_sections[0]->m_size, 12);
  const HSSI_DESIGN_ELEMENT_GROUP* registered = m_module->get_design_element_group(group.m_ordered_top_cells[5]);
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(registered->size(), 12u);

  // The placer hooks: before placement the group's bottom channel is proposed; a cell outside
  // every group gets nothing; sort_locations keeps the order.
  EXPECT_EQ(bonding()->next_cell_to_place(group.m_ordered_top_cells[7], {}), group.m_ordered_top_cells[0]);
  EXPECT_EQ(bonding()->next_cell_to_place(cell("d|rc0|div"), {}), nullptr);
  std::vector<FPP_LOCATION*> candidates = {location("S0_MASTER_CGB1"), location("S0_MASTER_CGB0")};
  const std::vector<FPP_LOCATION*> before = candidates;
  EXPECT_TRUE(bonding()->sort_locations(group.m_ordered_top_cells[0], candidates));
  EXPECT_EQ(candidates, before);

  ASSERT_NO_FATAL_FAILURE(place());
  EXPECT_EQ(bonding()->next_cell_to_place(group.m_ordered_top_cells[7], {}), nullptr);  // all placed
  FPP_LOCATION* mcgb = cell("d|g|mcgb")->location();
  int max_delay = 0;
  std::vector<int> delays;
  for (int i = 0; i < 12; ++i) {
    delays.push_back(bonding()->get_mcgb_to_channel_delay(mcgb, group.m_tx_channel_cells[i]->location()));
    max_delay = std::max(max_delay, delays.back());
  }
  int nearest = 0;
  int farthest = 0;
  EXPECT_EQ(deskew("d|g|ch11"), 9);  // preserved
  for (int i = 0; i < 11; ++i) {
    const std::string ch = "d|g|ch" + std::to_string(i);
    EXPECT_EQ(deskew(ch), HSSI_FPP_BONDING::deskew_setting(max_delay, delays[i])) << ch;
    if (delays[i] < delays[nearest]) nearest = i;
    if (delays[i] > delays[farthest]) farthest = i;
  }
  EXPECT_GT(max_delay, 0);
  EXPECT_EQ(deskew("d|g|ch" + std::to_string(farthest)), 1);
  EXPECT_GT(deskew("d|g|ch" + std::to_string(nearest)), 1);
}

// A chain whose upper channels take a second master CGB has two sections; the second starts at
// its first channel's position.
TEST_F(RwBondingTest, SecondMasterCgbStartsASection) {
  load(chain_design("RW-S2", 6, "proc master_of {i} { expr {$i < 2 ? \"m0\" : \"m1\"} }"));
  ASSERT_TRUE(create_design());
  ASSERT_EQ(design_info().m_ordered_boning_group_vec.size(), 1u);
  const HSSI_FPP_BONDING_GROUP& group = *design_info().m_ordered_boning_group_vec[0];
  ASSERT_EQ(group.m_sections.size(), 2u);
  EXPECT_EQ(group.m_sections[0]->m_mcgb_cell, cell("d|m0"));
  EXPECT_EQ(group.m_sections[0]->m_start_index, 0);
  EXPECT_EQ(group.m_sections[0]->m_size, 2);
  EXPECT_EQ(group.m_sections[1]->m_mcgb_cell, cell("d|m1"));
  EXPECT_EQ(group.m_sections[1]->m_start_index, 2);
  EXPECT_EQ(group.m_sections[1]->m_size, 4);
  EXPECT_GT(group.m_sections[1]->m_sec_id, group.m_sections[0]->m_sec_id);
  // Master CGB and PLL top cells, each section's: m0 and its PLL, m1 and its PLL.
  ASSERT_EQ(group.m_ordered_top_cells.size(), 10u);
  EXPECT_EQ(group.m_ordered_top_cells[6], cell("d|m0")->top_ancestor());
  EXPECT_EQ(group.m_ordered_top_cells[7], cell("d|lc0|pll")->top_ancestor());
  EXPECT_EQ(group.m_ordered_top_cells[8], cell("d|m1")->top_ancestor());
  EXPECT_EQ(group.m_ordered_top_cells[9], cell("d|lc0|pll")->top_ancestor());
}

// Channels that share a master CGB without a PCS chain form a PMA group, ordered by cell id, not
// registered, and get no deskew setting; with "hssi_pma_bonding_contiguous_placement" off there
// is none. A master CGB of one channel makes no group.
TEST_F(RwBondingTest, PmaGroupsShareAMasterCgb) {
  const std::string text =
      "design d -part RW-S4\nrw_refclk d|rc0\nrw_txpll d|lc0 d|rc0\n"
      "foreach m {m0 m1} { atom d|$m hssi_pma_master_cgb_rw; connect d|lc0|pll:10644 d|$m:9633 }\n"
      "foreach i {2 0 1} { rw_duplex d|ch$i d|rc0 d|lc0 -master d|m0 }\n"
      "rw_duplex d|solo d|rc0 d|lc0 -master d|m1\n"
      "connect d|ch0|tx_ser:7787 d|lc0|pll:5432\n";
  load(text);
  ASSERT_TRUE(create_design());
  ASSERT_EQ(design_info().m_ordered_boning_group_vec.size(), 1u);
  const HSSI_FPP_BONDING_GROUP& group = *design_info().m_ordered_boning_group_vec[0];
  EXPECT_FALSE(group.m_is_pcs_bonding);
  ASSERT_EQ(group.m_num_of_channels, 3u);
  for (std::size_t i = 1; i < 3; ++i) EXPECT_LT(group.m_tx_channel_cells[i - 1]->id(), group.m_tx_channel_cells[i]->id());
  EXPECT_EQ(group.m_tx_channel_cells[0], tx_channel("d|ch2"));  // made first
  ASSERT_EQ(group.m_sections.size(), 1u);
  EXPECT_EQ(group.m_sections[0]->m_size, 3);
  EXPECT_EQ(group.m_sections[0]->m_pll_cell, cell("d|lc0|pll"));
  EXPECT_EQ(m_module->get_design_element_group(group.m_ordered_top_cells[0]), nullptr);
  ASSERT_NO_FATAL_FAILURE(place());
  for (const char* ch : {"d|ch0", "d|ch1", "d|ch2", "d|solo"}) EXPECT_EQ(deskew(ch), -1) << ch;

  m_module->cleanup_design();
  m_module->reset_design();
  cfg_set_value("hssi_pma_bonding_contiguous_placement", "off");
  ASSERT_TRUE(create_design());
  EXPECT_TRUE(design_info().m_ordered_boning_group_vec.empty());
}

// The four user errors: the message, the step's answer, whether bonding stays enabled, and the
// groups made so far.
TEST_F(RwBondingTest, UserErrorsAndTheStateTheyLeave) {
  struct CASE {
    const char* name;
    std::string design;
    std::vector<std::string> messages;
    bool enabled_after;
  };
  const std::vector<CASE> cases = {
      {"no master CGB", chain_design("RW-S2", 3, "proc master_of {i} { expr {$i == 1 ? \"\" : \"m0\"} }"),
       {"EHSSI_HSSI_NO_MASTER_CGB_FOR_PCS_BONDING_CHANNELS: Find 0 master CGB(s) for PMA or PMA/PCS bonding channel: d|ch1|tx_pcs"}, false},
      {"master CGB without PLL",
       chain_design("RW-S2", 3, "atom d|m2 hssi_pma_master_cgb_rw\nproc master_of {i} { return m2 }"),
       {"EHSSI_HSSI_MULTI_PLL_OF_MASTER_CGB_FOR_PCS_BONDING_CHANNELS: Find multiple PLLs driving d|m2 master CGB(s) for PMA or PMA/PCS bonding channel."},
       false},
      {"feedback PLL over seven channels", "design d -part RW-S4\nrw_bonded_group d|g d|rc0 d|lc0 7 -feedback\n",
       {"EHSSI_HSSI_PLL_FEEDBACK_PCS_BONDING_CHANNELS_EXCEED_TILE_SIZE: At least 7 PCS bonding channels (for example, d|g|ch6|tx_pcs) are driven "
        "by feedback compensation PLL, which exceeds tile size 6"},
       false},
      {"master CGBs of two types",
       chain_design("RW-S2", 4, "connect d|m0:9472 d|lc0|pll:5432\nproc master_of {i} { expr {$i < 2 ? \"m0\" : \"m1\"} }"),
       {"EHSSI_HSSI_PCS_BONDING_CHANNELS_HAS_DIFFERENT_MASTER_CGB_TYPES: PCS bonded channels are driven by the following master CGBs,but they "
        "are different type of PLLs (with/without feedback compensation):",
        "  EHSSI_HSSI_INSTANCE_NAME: d|m0", "  EHSSI_HSSI_INSTANCE_NAME: d|m1"},
       true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(load(c.design));
    ASSERT_TRUE(HSSI_FPP_BONDING::s_bonding_enabled);
    msg_log_clear();
    EXPECT_FALSE(create_design());
    std::vector<std::string> posted;
    for (const MSG_RECORD& m : msg_log()) {
      posted.push_back(m.id_name + ": " + m.text);
      for (const MSG_RECORD& sub : m.subs) posted.push_back("  " + sub.id_name + ": " + sub.text);
    }
    EXPECT_EQ(posted, c.messages);
    EXPECT_EQ(HSSI_FPP_BONDING::s_bonding_enabled, c.enabled_after);
    // The failing group stays in the design info, incomplete: no channels were handed to it.
    ASSERT_EQ(design_info().m_ordered_boning_group_vec.size(), 1u);
    EXPECT_EQ(design_info().m_ordered_boning_group_vec[0]->m_num_of_channels, 0u);
  }
}

// An 8G TX PCS outside a transmit channel, alone or chained to a complete channel's PCS, is named
// before any group is built (each such PCS once); the complete channel is not named.
TEST_F(RwBondingTest, PcsOutsideATransmitChannelIsNamedBeforeGroups) {
  const std::string duplex = "design d -part RW-S2\nrw_duplex d|a d|rc0 d|lc0\n";
  const std::string refused = "EHSSI_UNCLUSTERED_HSSI_CELL: Can't place d|%s: this 8G transmit PCS block is not part of a complete "
                              "transceiver channel, reference clock or PLL";
  const auto named = [&](const std::string& path) {
    std::string text = refused;
    return text.replace(text.find("%s"), 2, path);
  };
  struct CASE {
    const char* name;
    std::string design;
    std::vector<std::string> messages;
  };
  const std::vector<CASE> cases = {
      {"alone", duplex + "atom d|pcs hssi_8g_tx_pcs\n", {named("pcs")}},
      {"at the bottom of a chain", duplex + "atom d|pcs hssi_8g_tx_pcs\nconnect d|pcs:7569 d|a|tx_pcs:6553\nconnect d|a|tx_pcs:7568 d|pcs:6554\n",
       {named("pcs")}},
      {"two", duplex + "atom d|p0 hssi_8g_tx_pcs\natom d|p1 hssi_8g_tx_pcs\n", {named("p0"), named("p1")}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(load(c.design));
    msg_log_clear();
    EXPECT_FALSE(create_design());
    std::vector<std::string> posted;
    for (const MSG_RECORD& m : msg_log()) posted.push_back(m.id_name + ": " + m.text);
    std::sort(posted.begin(), posted.end());
    EXPECT_EQ(posted, c.messages);
    EXPECT_FALSE(HSSI_FPP_BONDING::s_bonding_enabled);
    EXPECT_TRUE(design_info().m_ordered_boning_group_vec.empty());
  }
}

// With the protocol mode of a master CGB between 2 and 5, a master CGB without one PLL is taken
// with no PLL instead of being an error.
TEST_F(RwBondingTest, ProtocolModeAcceptsAMasterCgbWithoutOnePll) {
  load(chain_design("RW-S2", 3, "atom d|m2 hssi_pma_master_cgb_rw\nparam d|m2 enum 8669 3\nproc master_of {i} { return m2 }"));
  ASSERT_TRUE(create_design());
  ASSERT_EQ(design_info().m_ordered_boning_group_vec.size(), 1u);
  EXPECT_EQ(design_info().m_ordered_boning_group_vec[0]->m_sections.at(0)->m_pll_cell, nullptr);
}

// A PCS chain closed into a ring is the user's netlist: named once (the walk's start and the PCS
// it came back to) and refused, with bonding off and no group left, whether the ring is met on
// the way up from a bottom or has no bottom at all.
TEST_F(RwBondingTest, CyclicPcsChainIsNamedAndRefused) {
  struct CASE {
    const char* name;
    std::string extra;
    const char* back_to;
  };
  const std::vector<CASE> cases = {
      {"up from the bottom", "connect d|ch0|tx_pcs:7568 d|ch2|tx_pcs:6554\n", "d|ch0|tx_pcs"},
      {"no bottom", "connect d|ch2|tx_pcs:7569 d|ch0|tx_pcs:6553\nconnect d|ch0|tx_pcs:7568 d|ch2|tx_pcs:6554\n", "d|ch0|tx_pcs"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(load(chain_design("RW-S2", 3, "proc master_of {i} { return m0 }", c.extra)));
    msg_log_clear();
    EXPECT_FALSE(create_design());
    std::vector<std::string> posted;
    for (const MSG_RECORD& m : msg_log()) posted.push_back(m.id_name + ": " + m.text);
    EXPECT_EQ(posted, std::vector<std::string>{"EHSSI_PCS_BONDING_CHAIN_RING: Can't place d|ch0|tx_pcs: the PCS bonding chain that starts at this "
                                               "channel leads back to " + std::string(c.back_to) + ", so the chain has no end"});
    EXPECT_FALSE(HSSI_FPP_BONDING::s_bonding_enabled);
  }
}

// Options: with "hssi_advanced_bonding" off the device step builds no index and the design step
// no groups; group ids keep growing from one design to the next.
TEST_F(RwBondingTest, DisabledBondingBuildsNothingAndIdsKeepGrowing) {
  cfg_set_value("hssi_advanced_bonding", "off");
  load("design d -part RW-S2\nrw_bonded_group d|g d|rc0 d|lc0 3\n");
  EXPECT_EQ(bonding()->device_info(), nullptr);
  ASSERT_TRUE(create_design());
  EXPECT_EQ(bonding()->design_info(), nullptr);
  TearDown();
  SetUp();
  load("design d -part RW-S2\nrw_bonded_group d|g d|rc0 d|lc0 3\n");
  ASSERT_TRUE(create_design());
  const int first = design_info().m_ordered_boning_group_vec.at(0)->m_group_id;
  m_module->cleanup_design();
  m_module->reset_design();
  ASSERT_TRUE(create_design());
  EXPECT_EQ(design_info().m_ordered_boning_group_vec.at(0)->m_group_id, first + 1);
}

// The low-power-clock check: a bonded channel whose transmit FIFO clock comes from a clock mux
// without NOT_LARGE_PCLK warns once per clock source, however many channels it clocks; a source
// on a mux that offers NOT_LARGE_PCLK, or an unplaced one, raises nothing. The check answers true.
TEST_F(RwBondingTest, LowPowerClockWarnsOncePerSource) {
  load("design d -part RW-S2\nrw_bonded_group d|g d|rc0 d|lc0 3\n");
  ASSERT_TRUE(create_design());
  const FPP_SYMBOL clkmux = FPP_SYMBOL::use("CLKMUX_GROUP");
  FPP_LOCATION* plain = device()->create_location(clkmux, "TEST_CLKMUX_PLAIN");
  FPP_LOCATION* large = device()->create_location(clkmux, "TEST_CLKMUX_LARGE");
  large->add_resource(FPP_SYMBOL::use("NOT_LARGE_PCLK"));
  FPP_CELL* slow = design()->create_cell(clkmux, "slow_clock");
  FPP_CELL* fast = design()->create_cell(clkmux, "fast_clock");
  FPP_CELL* loose = design()->create_cell(clkmux, "unplaced_clock");
  design()->place(slow, plain);
  design()->place(fast, large);
  const FPP_SYMBOL fifo_clock = PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(2578), 0);
  const FPP_SYMBOL out = FPP_SYMBOL::use("OPORT_22");
  FPP_CELL* sources[] = {slow, slow, fast};
  for (int i = 0; i < 3; ++i) {
    FPP_CELL* pld = cell("d|g|ch" + std::to_string(i) + "|tx_pldif");
    FPP_LINK::create(sources[i], out, pld, fifo_clock);
    if (i == 2) FPP_LINK::create(loose, out, pld, fifo_clock);  // only the first link counts
  }
  msg_log_clear();
  EXPECT_TRUE(bonding()->hssi_check_lpclk_usage_for_pcs_bonding());
  ASSERT_EQ(msg_log().size(), 1u);
  EXPECT_EQ(msg_log()[0].id_name, "WHSSI_HSSI_PCS_BOND_NO_LPCLK");
  EXPECT_NE(msg_log()[0].text.find("< slow_clock >"), std::string::npos) << msg_log()[0].text;
}

// The group the placer continues with: the last partly placed group, else the first group with
// nothing placed, else none. Each row lists, per group of two top cells, how many are placed.
TEST_F(RwBondingTest, ChooseGroupContinuesTheLastPartlyPlacedGroup) {
  load("design d -part RW-S1\nrw_duplex d|ch0 d|rc0 d|lc0\n");
  struct ROW {
    std::vector<int> placed;
    int chosen;  // index of the chosen group, -1 for none
  };
  const ROW rows[] = {{{1, 1, 0}, 1}, {{2, 0, 0}, 1}, {{1, 0, 0}, 0}, {{2, 1, 0}, 1}, {{0, 0, 0}, 0}, {{2, 2, 2}, -1}};
  const FPP_SYMBOL type = FPP_SYMBOL::use("TEST_TOP");
  int made = 0;
  for (const ROW& row : rows) {
    HSSI_FPP_BONDING_DESIGN_INFO info;
    std::vector<HSSI_FPP_BONDING_GROUP*> groups;
    for (int placed : row.placed) {
      HSSI_FPP_BONDING_GROUP* group = info.get_new_hssi_fpp_bonding_group();
      for (int k = 0; k < 2; ++k) {
        const std::string name = "top" + std::to_string(made++);
        FPP_CELL* top = design()->create_cell(type, name);
        if (k < placed) design()->place(top, device()->create_location(type, name + "_SITE"));
        group->m_ordered_top_cells.push_back(top);
      }
      groups.push_back(group);
    }
    EXPECT_EQ(info.choose_group(), row.chosen < 0 ? nullptr : groups[static_cast<std::size_t>(row.chosen)]) << row.chosen;
  }
}
