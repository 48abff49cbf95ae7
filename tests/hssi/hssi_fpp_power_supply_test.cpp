// The RW power-supply feature's device and design steps on generated RW devices: the power nets
// as HSSI_POWER_REGION locations with one multi-value resource per supply, shared by the blocks
// and clusters of the tiles they feed; the voltage requirements of the cells; the process-wide
// instance; the refusals and the steps that have nothing to do.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/device/dev_pkg_info.h"
#include "host/device/dev_power.h"
#include "host/devices/part_table.h"
#include "host/devices/rw_generator.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/periph/cio.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_fpp_power_supply.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "tests/hssi/hssi_rw_features_fixture.h"

namespace {

class PowerSupplyTest : public RwFeaturesTest {
 protected:
  HSSI_FPP_POWER_SUPPLY* power() const { return feature<HSSI_FPP_POWER_SUPPLY>(); }
  // The supply's resource on a location, or null.
  static const FPP_RESOURCE* resource(const FPP_LOCATION* location, int supply) {
    for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
      if (ref.resource->name() == HSSI_FPP_POWER_SUPPLY::power_supply_symbol(supply)) return ref.resource;
    }
    return nullptr;
  }
  static std::vector<std::string> names(const std::vector<FPP_SYMBOL>& symbols) {
    std::vector<std::string> out;
    for (FPP_SYMBOL s : symbols) out.push_back(s.text());
    return out;
  }
  const FPP_REQUIREMENT* requirement(const std::string& atom_path, int supply) const {
    for (const FPP_REQUIREMENT& r : cell(atom_path)->requirements()) {
      if (r.name == HSSI_FPP_POWER_SUPPLY::power_supply_symbol(supply)) return &r;
    }
    return nullptr;
  }
};

// RW-S4: per tile a transmit (19) and a receive (21) net, per pair of tiles a high-supply (22)
// net, per column a strip-supply (23) net rooted in its side region. Every block of a tile shares
// its nets' resources for the supplies it draws, and a cluster location its first child's.
TEST_F(PowerSupplyTest, PackageNetsBecomeSharedMultiValueResources) {
  ASSERT_NO_FATAL_FAILURE(read("design p -part RW-S4\nrw_duplex p|a p|rc0 p|lc0\n"));
  ASSERT_NO_FATAL_FAILURE(create_device());
  const auto& nets = power()->power_nets();
  std::set<std::string> net_names;
  for (const auto& [name, net] : nets) net_names.insert(name);
  EXPECT_EQ(net_names, (std::set<std::string>{"VCCA_L", "VCCA_R", "VCCH_T0", "VCCH_T2", "VCCR_T0", "VCCR_T1", "VCCR_T2", "VCCR_T3", "VCCT_T0",
                                              "VCCT_T1", "VCCT_T2", "VCCT_T3"}));
  const HSSI_FPP_POWER_NET& high = nets.at("VCCH_T2");
  EXPECT_EQ(high.power_supply, 22);
  EXPECT_EQ(high.fanout_regions, (std::vector<std::string>{"HSSI_TILE_2", "HSSI_TILE_3"}));
  EXPECT_EQ(high.pin_regions, (std::vector<DEV_POWER_REGION_ENUM>{static_cast<DEV_POWER_REGION_ENUM>(22)}));
  EXPECT_EQ(nets.at("VCCA_R").pin_regions.front(), 18);
  EXPECT_EQ(power()->side_region_strips(), (std::map<std::string, int>{{"HSSI_LEFT", 0}, {"HSSI_RIGHT", 1}}));
  EXPECT_EQ(power()->element_supplies().at(DEV_ELEMENT_HSSI_PMA_TX_BUF), (std::set<int>{19, 22, 23}));
  EXPECT_EQ(power()->element_supplies().at(DEV_ELEMENT_HSSI_PMA_RX_BUF), (std::set<int>{21, 22, 23}));

  // Tile 3's TX buffer takes tile 3's transmit resource and the pair's high-supply resource; the
  // resource lists the supply's valid voltages.
  const FPP_LOCATION* tx_buf = location("S3_CH2_HSSI_PMA_TX_BUF");
  ASSERT_NE(tx_buf, nullptr);
  const FPP_RESOURCE* transmit = resource(tx_buf, 19);
  ASSERT_NE(transmit, nullptr);
  EXPECT_EQ(transmit, resource(nets.at("VCCT_T3").location, 19));
  EXPECT_EQ(transmit->kind(), FPP_RESOURCE::MULTIVALUE);
  EXPECT_EQ(names(transmit->values()), (std::vector<std::string>{"1_0V", "1_1V"}));
  EXPECT_EQ(resource(tx_buf, 22), resource(nets.at("VCCH_T2").location, 22));
  EXPECT_EQ(resource(tx_buf, 21), nullptr);
  EXPECT_EQ(resource(location("S3_CH2_HSSI_PMA_RX_BUF"), 21), resource(nets.at("VCCR_T3").location, 21));
  // The TX channel cluster above it shares the same resource.
  int sharing_parents = 0;
  for (const FPP_LOCATION* parent : tx_buf->parents()) sharing_parents += resource(parent, 19) == transmit ? 1 : 0;
  EXPECT_GE(sharing_parents, 1);
  // Blocks of other tiles do not.
  EXPECT_NE(resource(location("S2_CH2_HSSI_PMA_TX_BUF"), 19), transmit);
}

TEST_F(PowerSupplyTest, SingleStripDeviceHasOnlyTheLeftSide) {
  ASSERT_NO_FATAL_FAILURE(read("design p -part RW-S1\nrw_duplex p|a p|rc0 p|lc0\n"));
  ASSERT_NO_FATAL_FAILURE(create_device());
  EXPECT_EQ(power()->side_region_strips(), (std::map<std::string, int>{{"HSSI_LEFT", 0}}));
}

// A package net's rows: each new supply makes a location of its own (X, X_1, X_2), a row of a
// supply met before adds its region to that supply's record, a row naming no known region or no
// named tile adds nothing, and a stop supply (74) ends the net's rows. A net without usable rows
// makes nothing.
TEST_F(PowerSupplyTest, NetRowsMakeOneLocationPerSupply) {
  ASSERT_NO_FATAL_FAILURE(read("design p -part RW-S2\nrw_duplex p|a p|rc0 p|lc0\n"));
  DEV_PKG_INFO* package = dev_get_pkg_info(DMGR_UTILITY::get_current_device());
  const int pin = package->add_pin("PX", {});
  package->set_pin_int_data(pin, DEV_PIN_INT_POWER_REGION, 21);
  package->add_pkg_net("NET_X", "X", {"PX"},
                       {{"HSSI_TILE_1", "POWER_SUPPLY_19"},
                        {"HSSI_TILE_0", "POWER_SUPPLY_21"},
                        {"NO_SUCH_REGION", "POWER_SUPPLY_22"},
                        {"POWER_REGION_99", "POWER_SUPPLY_22"},
                        {"HSSI_TILE_0", "POWER_SUPPLY_19"},
                        {"HSSI_TILE_1", "POWER_SUPPLY_22"},
                        {"HSSI_TILE_0", "POWER_SUPPLY_74"},
                        {"HSSI_TILE_1", "POWER_SUPPLY_21"}});
  package->add_pkg_net("NET_Y", "Y", {"PX"}, {{"POWER_REGION_99", "POWER_SUPPLY_19"}, {"NO_SUCH_REGION", "POWER_SUPPLY_19"}});
  ASSERT_NO_FATAL_FAILURE(create_device());
  const auto& nets = power()->power_nets();
  ASSERT_EQ(nets.count("X"), 1u);
  ASSERT_EQ(nets.count("X_1"), 1u);
  ASSERT_EQ(nets.count("X_2"), 1u);
  EXPECT_EQ(nets.count("X_3"), 0u);
  EXPECT_EQ(nets.at("X").fanout_regions, (std::vector<std::string>{"HSSI_TILE_1", "HSSI_TILE_0"}));
  EXPECT_EQ(nets.at("X_1").power_supply, 21);
  EXPECT_EQ(nets.at("X_1").fanout_regions, (std::vector<std::string>{"HSSI_TILE_0"}));
  EXPECT_EQ(nets.at("X_2").fanout_regions, (std::vector<std::string>{"HSSI_TILE_1"}));
  EXPECT_EQ(nets.at("X_2").pin_regions.front(), 21);
  EXPECT_EQ(nets.count("Y"), 0u);
  EXPECT_EQ(location("Y"), nullptr);
  // Tile 0's TX buffer now shares two transmit resources: its own net's and X's.
  int transmit = 0;
  for (const FPP_LOCATION::RESOURCE_REF& ref : location("S0_CH0_HSSI_PMA_TX_BUF")->resources()) {
    transmit += ref.resource->name() == HSSI_FPP_POWER_SUPPLY::power_supply_symbol(19) ? 1 : 0;
  }
  EXPECT_EQ(transmit, 2);
}

// The model pairs the strips with two side regions; a device with a third strip is refused when
// the device is modelled, not half-way through a post-placement step.
TEST_F(PowerSupplyTest, ThirdStripIsRefusedAtTheDeviceStep) {
  ASSERT_NO_FATAL_FAILURE(read("design p -part RW-S4\nrw_duplex p|a p|rc0 p|lc0\n"));
  const PART_RECORD* part = find_part("RW-S4");
  RW_CONFIG config;
  ASSERT_TRUE(rw_parse_part_name("RW-S4", &config));
  config.faults = {RW_FAULT::THIRD_POWER_STRIP};
  DMGR_UTILITY::set_current_device(rw_generate_device(config, part->name, std::make_unique<DEV_BASIC_INFO>(part->device, part->family),
                                                      std::make_unique<DEV_PART_INFO>(part->part)));
  m_module.reset(new HSSI_RW_FPP_MODULE());
  try {
    create_device();
    FAIL() << "no internal error";
  } catch (const HOST_INTERNAL_ERROR& e) {
    EXPECT_EQ(e.text(), "The power-supply model handles at most 2 transceiver strips; the device has 3");
  }
}

// A requirement per supply with two valid voltages, listing what the atom accepts; none for the
// single-voltage strip supply; the cluster copies its first child's; a cell without atom asks
// nothing.
TEST_F(PowerSupplyTest, CellsRequireTheVoltagesTheirAtomsAccept) {
  ASSERT_NO_FATAL_FAILURE(read("design p -part RW-S2\n"
                               "rw_duplex p|a p|rc0 p|lc0\n"
                               "rw_duplex p|b p|rc0 p|lc0\n"
                               "supply_voltages p|a|tx_buf 19 14\n"
                               "supply_voltages p|a|rx_buf 22 26,22\n"));
  ASSERT_NO_FATAL_FAILURE(create_device());
  ASSERT_NO_FATAL_FAILURE(create_design());
  ASSERT_NE(requirement("p|a|tx_buf", 19), nullptr);
  EXPECT_EQ(names(requirement("p|a|tx_buf", 19)->values), (std::vector<std::string>{"1_1V"}));
  EXPECT_EQ(names(requirement("p|b|tx_buf", 19)->values), (std::vector<std::string>{"1_0V", "1_1V"}));
  EXPECT_EQ(names(requirement("p|a|rx_buf", 22)->values), (std::vector<std::string>{"2_5V", "1_8V"}));
  EXPECT_EQ(requirement("p|a|tx_buf", 23), nullptr);
  EXPECT_EQ(requirement("p|a|tx_buf", 21), nullptr);
  // The TX channel cluster of a takes its TX buffer's requirement.
  const FPP_CELL* cluster = cell("p|a|tx_buf")->parent();
  while (cluster != nullptr && cluster->type() != m_module->get_symbol_table()->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL)) cluster = cluster->parent();
  ASSERT_NE(cluster, nullptr);
  int copies = 0;
  for (const FPP_REQUIREMENT& r : cluster->requirements()) {
    if (r.name != HSSI_FPP_POWER_SUPPLY::power_supply_symbol(19)) continue;
    ++copies;
    EXPECT_EQ(names(r.values), (std::vector<std::string>{"1_1V"}));
  }
  EXPECT_EQ(copies, 1);

  // The step again with a TX buffer cell that stands for no atom: it is passed over.
  const FPP_SYMBOL tx_buf_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_BUF);
  FPP_CELL* bare = m_module->get_fpp_design()->create_cell(tx_buf_type, "no_atom");
  EXPECT_TRUE(power()->create_design());
  EXPECT_TRUE(bare->requirements().empty());
}

TEST_F(PowerSupplyTest, SymbolsAndTheNewestInstance) {
  EXPECT_FALSE(HSSI_FPP_POWER_SUPPLY::power_supply_symbol(82));
  EXPECT_FALSE(HSSI_FPP_POWER_SUPPLY::voltage_symbol(40));
  const FPP_SYMBOL supply = HSSI_FPP_POWER_SUPPLY::power_supply_symbol(81);
  EXPECT_EQ(supply.text(), "POWER_SUPPLY_81");
  EXPECT_EQ(HSSI_FPP_POWER_SUPPLY::power_supply_symbol(81), supply);
  EXPECT_EQ(HSSI_FPP_POWER_SUPPLY::voltage_symbol(14).text(), "1_1V");

  auto* older = new HSSI_FPP_POWER_SUPPLY();
  auto* newer = new HSSI_FPP_POWER_SUPPLY();
  EXPECT_EQ(hssi_fpp_power_supply_instance(), newer);
  delete older;  // the newer one stays published
  EXPECT_EQ(hssi_fpp_power_supply_instance(), newer);
  delete newer;
  EXPECT_EQ(hssi_fpp_power_supply_instance(), nullptr);
}

// A feature whose device step never ran (as in a module that skips it) has no model to settle
// after placement: it answers true and writes nothing.
TEST_F(PowerSupplyTest, PostPlacementWithoutDeviceStepWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(read("design p -part RW-S1\n"));
  FPP_DESIGN empty;
  HSSI_FPP_POWER_SUPPLY fresh;
  fresh.m_env = PFLOW_ENV::get();
  fresh.m_fpp_design = &empty;
  fresh.m_fpp_device = m_module->get_fpp_device();
  fresh.m_chip_db_entry = m_design.chip.get();
  EXPECT_TRUE(fresh.post_process_legal_placement());
  EXPECT_TRUE(m_design.chip->power_region_voltages().empty());
  EXPECT_EQ(fresh.get_block_supply_voltage(static_cast<DEV_POWER_SUPPLY_ENUM>(19), 0), DEV_VOLTAGE_INVALID);
}

// After placement, a strip whose only strip-supply (23) users are its PMA aux and PM_UC atoms
// powers its PM_UC down (8967 = 1) and, unless the I/O column beside it needs the aux, its strip
// supply too (0 in its side region); with a channel on the strip, or with the column's need, the
// strip stays powered (900 mV). An EMIF query that cannot be answered is an internal error.
class PowerStripTest : public PowerSupplyTest {
 protected:
  void TearDown() override {
    EMIF::set_io_columns_require_hssi_aux(true, false, false);
    CIO::reset_update_chip_voltage();
    PowerSupplyTest::TearDown();
  }
  // Places the design (checked by the verifier) and runs the module's post-placement step.
  bool place_and_settle(const std::string& text) {
    read(text);
    create_device();
    create_design();
    FPP_PLACEMENT_VERIFIER verifier;
    verifier.record_fixed(*m_module->get_fpp_design());
    EXPECT_TRUE(fpp_place_design(m_module.get()));
    EXPECT_EQ(fpp_format_violations(verifier.verify(*m_module->get_fpp_device(), *m_module->get_fpp_design())), "");
    return m_module->post_process_legal_placement();
  }
  int pm_uc_mode() const {
    int mode = -1;
    cga_current_interface()->get_enum_data(m_design.netlist->find_atom("p|uc"), static_cast<CGA_ENUM_DATA_ENUM>(8967), &mode);
    return mode;
  }
  int voltage(int supply, int region) const { return m_design.chip->get_power_region_voltage(supply, region, 0); }
};

const char* const k_aux_only = "design p -part RW-S1\natom p|aux hssi_pma_aux\natom p|uc hssi_pma_uc\n";

TEST_F(PowerStripTest, StripWithOnlyAuxBlocksPowersDown) {
  ASSERT_TRUE(place_and_settle(k_aux_only));
  EXPECT_EQ(pm_uc_mode(), 1);
  EXPECT_EQ(power()->strip_powered_up(), (std::map<int, bool>{{0, false}}));
  ASSERT_EQ(power()->aux_tile_powered_up().size(), 1u);
  EXPECT_FALSE(power()->aux_tile_powered_up().begin()->second);
  EXPECT_EQ(voltage(23, 17), 0);
  EXPECT_EQ(CIO::update_chip_voltage_calls(), 1);
}

TEST_F(PowerStripTest, ColumnNeedKeepsTheAuxStripPowered) {
  EMIF::set_io_columns_require_hssi_aux(true, false, true);  // only the right column, one strip
  ASSERT_TRUE(place_and_settle(k_aux_only));
  EXPECT_EQ(pm_uc_mode(), 1);
  EXPECT_EQ(power()->strip_powered_up(), (std::map<int, bool>{{0, true}}));
  EXPECT_EQ(voltage(23, 17), 900);
}

TEST_F(PowerStripTest, ChannelOnTheStripKeepsItPowered) {
  ASSERT_TRUE(place_and_settle(std::string(k_aux_only) + "rw_duplex p|a p|rc0 p|lc0\n"));
  EXPECT_EQ(pm_uc_mode(), 0);
  EXPECT_EQ(power()->strip_powered_up(), (std::map<int, bool>{{0, true}}));
  EXPECT_EQ(voltage(23, 17), 900);
}

// Two strips (RW-S2's two columns) whose only strip-supply users are PMA aux blocks: each powers up
// exactly when the I/O column on its own side needs the aux, the first strip for the left column,
// the second (the largest id) for the right.
struct COLUMN_NEED {
  bool left, right;
};
class PowerTwoStripsTest : public PowerStripTest, public ::testing::WithParamInterface<COLUMN_NEED> {};

TEST_P(PowerTwoStripsTest, EachStripFollowsItsOwnColumnsNeed) {
  const COLUMN_NEED& c = GetParam();
  EMIF::set_io_columns_require_hssi_aux(true, c.left, c.right);
  ASSERT_TRUE(place_and_settle("design p -part RW-S2\natom p|aux0 hssi_pma_aux\natom p|aux1 hssi_pma_aux\natom p|aux2 hssi_pma_aux\n"
                               "atom p|uc hssi_pma_uc\n"));
  EXPECT_EQ(power()->strip_powered_up(), (std::map<int, bool>{{0, c.left}, {1, c.right}}));
  EXPECT_EQ(voltage(23, 17), c.left ? 900 : 0);
  EXPECT_EQ(voltage(23, 18), c.right ? 900 : 0);
}

INSTANTIATE_TEST_SUITE_P(Needs, PowerTwoStripsTest,
                         ::testing::Values(COLUMN_NEED{false, false}, COLUMN_NEED{true, false}, COLUMN_NEED{false, true}, COLUMN_NEED{true, true}),
                         [](const ::testing::TestParamInfo<COLUMN_NEED>& i) {
                           return std::string(i.param.left ? "left" : "no_left") + "_" + (i.param.right ? "right" : "no_right");
                         });

TEST_F(PowerStripTest, FailedChipVoltageUpdateFailsTheStep) {
  CIO::set_update_chip_voltage_result(false);
  EXPECT_FALSE(place_and_settle(std::string(k_aux_only) + "rw_duplex p|a p|rc0 p|lc0\n"));
  EXPECT_EQ(voltage(19, 20), 1000);  // the voltages are written all the same
}

TEST_F(PowerStripTest, UnansweredColumnQueryIsAnInternalError) {
  EMIF::set_io_columns_require_hssi_aux(false, false, false);
  try {
    place_and_settle(k_aux_only);
    FAIL() << "no internal error";
  } catch (const HOST_INTERNAL_ERROR& e) {
    EXPECT_EQ(e.text(), "EMIF::do_io_columns_require_hssi_aux() called before all the I/O cells were placed");
  }
}

}  // namespace
