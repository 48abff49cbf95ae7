// The TERMOLAV module's post-placement steps on placed designs: supply voltages, transmit-clock
// deskew, atom merging and the RX-pin reference-clock check. Designs that the placer places are
// checked by the placement verifier before a step runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/device/dygr_place_info.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/pcc/pcc_merge_log.h"
#include "host/netlist/cut_clk_sel_mapper.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "tests/hssi/hssi_device_fixtures.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

constexpr int k_supply_9 = 9;
constexpr int k_supply_19 = 19;
constexpr int k_supply_21 = 21;

class TvPostPlacementTest : public TvDesignTest {
 protected:
  void SetUp() override {
    TvDesignTest::SetUp();
    PCC_LOGDB_MERGE_LOG::records().clear();
    PFLOW_ENV::get()->set_chip_db_entry(&m_chip);
  }
  void TearDown() override {
    TvDesignTest::TearDown();
    PFLOW_ENV::get()->set_chip_db_entry(nullptr);
  }
  CDB_CHIP_DB_ENTRY m_chip;

  static std::string messages() {
    std::string text;
    for (const MSG_RECORD& m : msg_log()) text += m.text + "\n";
    return text;
  }
  static int posted(uint32_t id) {
    return static_cast<int>(std::count_if(msg_log().begin(), msg_log().end(), [&](const MSG_RECORD& m) { return m.id == id; }));
  }

  // The linked design with its power requirements, its pads inside transceiver clusters asking
  // for transceiver pins (as the design step makes them).
  void build_for_placement() {
    build_linked();
    ASSERT_TRUE(m_module->create_special_cells_for_power_restrictions());
    const FPP_SYMBOL gpio = FPP_SYMBOL::use("GPIO");
    const FPP_SYMBOL hssi = FPP_SYMBOL::use("HSSI");
    for (FPP_CELL* io : design()->get_cells(FPP_SYMBOL::use("IO_CLUSTER"))) {
      if (io->parent() == nullptr || !io->has_requirement(gpio)) continue;
      const FPP_REQUIREMENT gpio_requirement = io->requirement(gpio, FPP_NULL);
      io->remove_requirement(gpio_requirement);
      io->add_requirement(hssi, FPP_NULL, gpio_requirement.count);
    }
  }
  // Places the design; the verifier must find nothing.
  void place() {
    FPP_PLACE_RESULT result;
    ASSERT_TRUE(fpp_place_design(m_module.get(), &result)) << result.failed_cell << "\n" << messages();
    const std::vector<FPP_VIOLATION> violations = FPP_PLACEMENT_VERIFIER().verify(*m_module->get_fpp_device(), *design());
    ASSERT_TRUE(violations.empty()) << fpp_format_violations(violations);
  }

  // Builds the design with its one bonded group of `size` channels (control-plane bonding links
  // made) and places it.
  void place_bonded_group(const std::string& text, std::size_t size) {
    load(text);
    build_for_placement();
    const HINF_CP_BONDING_PORTS& ports = m_module->get_device_data()->find_cp_bonding_info(DEV_ELEMENT_HSSI_8G_TX_PCS)->get_ports()[0];
    ASSERT_TRUE(m_creator->create_links_for_control_plane_bonding(DEV_ELEMENT_HSSI_8G_TX_PCS, ports.oport2, ports.iport2, ports.oport1, ports.iport1));
    ASSERT_EQ(m_module->m_bonded_groups.size(), 1u);
    ASSERT_EQ(m_module->m_bonded_groups[0]->size(), size);
    place();
  }

  FPP_SYMBOL sym(int element) const { return element_symbol(element); }
  // The gid of the transceiver strip that holds a location's first block.
  int strip_of(const FPP_LOCATION* location) const {
    int gid = location->gid();
    if (gid == FPP_NO_GID) {
      for (FPP_LOCATION* d : location->descendants(FPP_NULL)) {
        if (d->gid() != FPP_NO_GID) {
          gid = d->gid();
          break;
        }
      }
    }
    return m_module->get_block_hierarchy_info()->find_parent(gid, DEV_ELEMENT_HSSI_STRIP);
  }
  // Keeps the cell on the location (a region of the location's own point).
  static void hold_at(FPP_CELL* cell, const FPP_LOCATION* location) {
    FPP_BBOX box(location->x(), location->y(), location->x(), location->y());
    for (const FPP_LOCATION* d : location->descendants(FPP_NULL)) {
      box.x1 = std::min(box.x1, d->x());
      box.y1 = std::min(box.y1, d->y());
      box.x2 = std::max(box.x2, d->x());
      box.y2 = std::max(box.y2, d->y());
    }
    cell->set_region(FPP_REGION_CONSTRAINT(box, "hold"));
  }
  // The power region (1 or 2) of the strip that holds the cell's location.
  int region_of(const FPP_CELL* cell) const { return m_module->get_power_region_of_location(cell->location()->descendants(FPP_NULL).back(), static_cast<DEV_POWER_SUPPLY_ENUM>(k_supply_21)); }

  CDB_CHIP_DB_ENTRY* chip() const { return m_module->get_chip_db_entry(); }
  int voltage(int supply, int region) const {
    int value = -1;
    return chip()->find_power_region_voltage(supply, region, &value) ? value : -1;
  }
  static int int_param(const CDB_ATOM_NODE* a, int id) {
    int value = -1;
    return cga_current_interface()->get_int_data(a, static_cast<CGA_INT_DATA_ENUM>(id), &value) ? value : -1;
  }
  static int enum_param(const CDB_ATOM_NODE* a, int id) {
    int value = -1;
    return cga_current_interface()->get_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(id), &value) ? value : -1;
  }
};

// A duplex channel on one strip of TV-S2: the used strip's region gets the default voltages of
// supplies 9, 21 and 19 (19 follows 21), the other region and the hard-IP supply 18 get nothing,
// and the channel's buffers take supply 21's voltage, no other supply's.
TEST_F(TvPostPlacementTest, UsedStripGetsDefaultsAndUnusedWritesNothing) {
  load("design d -part TV-S2\ntv_duplex d|ch0 d|rc0 d|lc0\n");
  build_for_placement();
  place();
  FPP_CELL* tx = cluster_of("d|ch0|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER);
  const int used = region_of(tx);
  const int unused = 3 - used;
  ASSERT_EQ(region_of(cluster_of("d|ch0|rx_buf", m_module->HSSI_RX_CHANNEL_CLUSTER)), used);
  ASSERT_EQ(region_of(cluster_of("d|rc0|div", m_module->HSSI_REFCLK_CLUSTER)), used);
  m_module->set_voltage_database_entries();
  EXPECT_EQ(voltage(k_supply_9, used), 1000);
  EXPECT_EQ(voltage(k_supply_21, used), 1000);
  EXPECT_EQ(voltage(k_supply_19, used), 1000);
  for (int supply : {9, 18, 19, 21, 22, 23}) EXPECT_EQ(voltage(supply, unused), -1) << supply;
  EXPECT_EQ(voltage(18, used), -1);
  for (const char* buffer : {"d|ch0|tx_buf", "d|ch0|rx_buf"}) {
    EXPECT_EQ(int_param(atom(buffer), CGA_INT_HSSI_SUPPLY_VOLTAGE_SETTING_BASE + k_supply_21), 10) << buffer;
    EXPECT_EQ(int_param(atom(buffer), CGA_INT_HSSI_SUPPLY_VOLTAGE_SETTING_BASE + k_supply_9), -1) << buffer;
  }
  EXPECT_TRUE(msg_log().empty()) << messages();
}

// Voltages per region, on TX buffers put by hand on three strips of one power region of TV-S5: a
// channel asking for 1_1V of supply 9 sets the region, a strip without a requirement follows it,
// and a channel asking for 1_0V on a third strip is reported instead of overwriting the region.
TEST_F(TvPostPlacementTest, RegionTakesOneVoltageAndAConflictIsReported) {
  load("design d -part TV-S5\ntv_duplex d|hi d|rc0 d|lc0\ntv_duplex d|free d|rc0 d|lc0\ntv_duplex d|lo d|rc0 d|lc0\n");
  build_for_placement();
  // The first TX buffer location of each of three strips of one region.
  std::map<int, std::map<int, FPP_LOCATION*>> by_region;
  for (FPP_LOCATION* l : m_module->get_fpp_device()->get_locations(sym(DEV_ELEMENT_HSSI_PMA_TX_BUF))) {
    by_region[m_module->get_power_region_of_location(l, static_cast<DEV_POWER_SUPPLY_ENUM>(k_supply_21))].emplace(strip_of(l), l);
  }
  const auto three = std::find_if(by_region.begin(), by_region.end(), [](const auto& r) { return r.first != 0 && r.second.size() >= 3; });
  ASSERT_NE(three, by_region.end());
  const int region = three->first;
  auto strip = three->second.begin();
  for (const char* channel : {"d|hi|tx_buf", "d|free|tx_buf", "d|lo|tx_buf"}) design()->place(cell(channel), (strip++)->second);
  const FPP_SYMBOL supply_9 = HSSI_MODULE::s_power_supply_symbols[1];
  cluster_of("d|hi|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER)->add_requirement(supply_9, FPP_SYMBOL::use("1_1V"), 1);
  cluster_of("d|lo|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER)->add_requirement(supply_9, FPP_SYMBOL::use("1_0V"), 1);
  m_module->set_voltage_database_entries();
  EXPECT_EQ(voltage(k_supply_9, region), 1100);
  EXPECT_EQ(voltage(k_supply_9, 3 - region), -1);
  ASSERT_EQ(posted(178007), 1) << messages();
  EXPECT_NE(messages().find("d|lo|tx_buf"), std::string::npos) << messages();
  // The supply and the voltage as the user knows them.
  EXPECT_NE(messages().find("the VCC_HSSI_TX requirement of 1.0V"), std::string::npos) << messages();
  // Every placed buffer took supply 21's voltage, the reported one too (supply 21 has no conflict).
  for (const char* buffer : {"d|hi|tx_buf", "d|free|tx_buf", "d|lo|tx_buf"}) {
    EXPECT_EQ(int_param(atom(buffer), CGA_INT_HSSI_SUPPLY_VOLTAGE_SETTING_BASE + k_supply_21), 10) << buffer;
  }
}

// Two cells of one strip that name different voltages contradict the placement's requirements.
TEST_F(TvPostPlacementTest, DifferentVoltagesOnOneStripAreAnInternalError) {
  load("design d -part TV-S1\ntv_duplex d|ch0 d|rc0 d|lc0\ntv_duplex d|ch1 d|rc0 d|lc0\n");
  build_for_placement();
  place();
  const FPP_SYMBOL supply_9 = HSSI_MODULE::s_power_supply_symbols[1];
  cluster_of("d|ch0|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER)->add_requirement(supply_9, FPP_SYMBOL::use("1_1V"), 1);
  cluster_of("d|ch1|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER)->add_requirement(supply_9, FPP_SYMBOL::use("1_1V"), 1);
  EXPECT_NO_THROW(m_module->set_voltage_database_entries());
  EXPECT_EQ(voltage(k_supply_9, region_of(cluster_of("d|ch0|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER))), 1100);
  cluster_of("d|ch1|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER)->remove_requirement(FPP_REQUIREMENT(supply_9, FPP_SYMBOL::use("1_1V"), 1));
  cluster_of("d|ch1|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER)->add_requirement(supply_9, FPP_SYMBOL::use("1_0V"), 1);
  try {
    m_module->set_voltage_database_entries();
    FAIL() << "no internal error";
  } catch (const HOST_INTERNAL_ERROR& e) {
    EXPECT_NE(std::string(e.what()).find("Placement inconsistent with HSSI power requirements"), std::string::npos) << e.what();
  }
}

// clk_divtx_deskew settings: the skew rounded to the deskew step of the transceiver voltage
// class (1000 mV: step 96, up to 6; 1100 mV: step 81, up to 12; above: step 70, up to 12).
TEST_F(TvPostPlacementTest, DeskewSettingRoundsToTheVoltageClassStep) {
  load("design d -part TV-S1\ntv_duplex d|ch0 d|rc0 d|lc0\n");
  build_for_placement();
  place();
  FPP_CELL* tx = cluster_of("d|ch0|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER);
  const int region = m_module->get_power_region_of_location(cell("d|ch0|cgb")->location(), static_cast<DEV_POWER_SUPPLY_ENUM>(k_supply_19));
  ASSERT_NE(region, 0);
  struct CASE {
    int voltage;
    int skew;
    int setting;
  };
  for (const CASE& c : {CASE{1000, 0, 0}, CASE{1000, 47, 0}, CASE{1000, 48, 1}, CASE{1000, 1000, 6}, CASE{1100, 40, 0}, CASE{1100, 41, 1},
                        CASE{1100, 1000, 12}, CASE{1200, 34, 0}, CASE{1200, 35, 1}, CASE{1200, 500, 7}, CASE{1200, 5000, 12}}) {
    chip()->set_power_region_voltage(k_supply_19, region, c.voltage);
    m_module->set_clk_divtx_deskew(tx, c.skew);
    EXPECT_EQ(int_param(atom("d|ch0|tx_ser"), 523), c.setting) << c.voltage << " mV, skew " << c.skew;
  }
}

// Merging: a CGB location holding a PLL channel's master CGB and two TX channel CGBs gives both
// channel CGBs the master's mode, clock input and settings, then merges the three into the
// master; serializers that share a location stay apart; a CGB location with one cell is left
// alone.
TEST_F(TvPostPlacementTest, MasterCgbSettingsAreCopiedThenCoLocatedAtomsMerge) {
  load(R"(design d -part TV-S1
tv_duplex d|ch0 d|rc0 d|lc0
tv_duplex d|ch1 d|rc0 d|lc0
tv_duplex d|ch2 d|rc0 d|lc0
atom d|pc|cgb hssi_pma_tx_cgb
connect d|lc0|pll:10644 d|pc|cgb:6801
param d|pc|cgb enum 5023 3
foreach p {5027 5028 5029 5030 5031 5032 5033 5034} { param d|pc|cgb enum $p 7 }
)");
  build_cells();
  FPP_CELL* pll_channel = design()->create_cell(m_module->LC_PLL_CHANNEL_CLUSTER, "pll_channel");
  pll_channel->add_child(cell("d|pc|cgb"));
  const std::vector<FPP_LOCATION*> cgbs = m_module->get_fpp_device()->get_locations(sym(DEV_ELEMENT_HSSI_PMA_TX_CGB));
  const std::vector<FPP_LOCATION*> sers = m_module->get_fpp_device()->get_locations(sym(DEV_ELEMENT_HSSI_PMA_TX_SER));
  ASSERT_GE(cgbs.size(), 2u);
  for (const char* c : {"d|pc|cgb", "d|ch0|cgb", "d|ch1|cgb"}) design()->place(cell(c), cgbs[0]);
  design()->place(cell("d|ch2|cgb"), cgbs[1]);
  for (const char* c : {"d|ch0|tx_ser", "d|ch1|tx_ser"}) design()->place(cell(c), sers[0]);
  ASSERT_NE(cell("d|ch0|cgb")->ancestor(m_module->HSSI_TX_CHANNEL_CLUSTER), nullptr);
  CDB_ATOM_OTERM* pll_clock = atom("d|lc0|pll")->get_output_term_by_type(DB_OPORT_LC_PLL_CLK, 0);
  ASSERT_NE(pll_clock, nullptr);
  // The channels' CGBs start on the PLL as the shape connects them; ch1's clock input is opened.
  ASSERT_TRUE(m_amu->release_iterm(atom("d|ch1|cgb")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6801), 0)));
  const int ch2_mode = enum_param(atom("d|ch2|cgb"), 5023);
  // The master's clock input carries a rotated port (logical 6815 on 6801); ch0 has a mapping of
  // its own and takes the master's pair with the clock.
  HSSI_LOGICAL_PHYSICAL_MAPPING* mapping = HSSI_LOGICAL_PHYSICAL_MAPPING::get();
  ASSERT_TRUE(mapping->add_port_mapping(atom("d|pc|cgb")->get_id(), static_cast<DB_INPUT_PORT_TYPE>(6815), static_cast<DB_INPUT_PORT_TYPE>(6801)));
  const CDB_ATOM_ID ch0_id = atom("d|ch0|cgb")->get_id();
  mapping->ensure_port_mapping(ch0_id, static_cast<DB_INPUT_PORT_TYPE>(6801));

  m_module->copy_master_cgb_settings();
  const std::vector<std::pair<int, int>>& ch0_pairs = mapping->get_previously_updated_atoms().at(ch0_id);
  EXPECT_NE(std::find(ch0_pairs.begin(), ch0_pairs.end(), std::pair<int, int>{6815, 6801}), ch0_pairs.end());
  for (const char* c : {"d|ch0|cgb", "d|ch1|cgb"}) {
    EXPECT_EQ(enum_param(atom(c), 5023), 3) << c;
    for (int p = 5027; p <= 5034; ++p) EXPECT_EQ(enum_param(atom(c), p), 7) << c << " " << p;
    const CDB_ATOM_ITERM* clock = atom(c)->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6801), 0);
    ASSERT_NE(clock, nullptr) << c;
    EXPECT_EQ(clock->get_source(), pll_clock) << c;
  }
  EXPECT_EQ(enum_param(atom("d|ch2|cgb"), 5023), ch2_mode);

  m_module->merge_hssi_atoms();
  EXPECT_NE(atom("d|pc|cgb"), nullptr);
  EXPECT_EQ(atom("d|ch0|cgb"), nullptr);
  EXPECT_EQ(atom("d|ch1|cgb"), nullptr);
  EXPECT_NE(atom("d|ch2|cgb"), nullptr);
  // The merged CGBs' serializers are clocked by the kept one.
  for (const char* c : {"d|ch0|tx_ser", "d|ch1|tx_ser"}) {
    ASSERT_NE(atom(c), nullptr) << c;
    EXPECT_EQ(atom(c)->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3077), 0)->get_source()->get_atom(), atom("d|pc|cgb")) << c;
  }
  const std::vector<PCC_LOGDB_MERGE_RECORD>& records = PCC_LOGDB_MERGE_LOG::records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].location, cgbs[0]->name());
  EXPECT_EQ(records[0].kept, "d|pc|cgb");
  EXPECT_EQ(records[0].merged, (std::vector<std::string>{"d|ch0|cgb", "d|ch1|cgb"}));
}

// A CGB location without a master (only TX channel CGBs) is left alone by the copy.
TEST_F(TvPostPlacementTest, CgbLocationWithoutMasterIsLeftAlone) {
  load("design d -part TV-S1\ntv_duplex d|ch0 d|rc0 d|lc0\ntv_duplex d|ch1 d|rc0 d|lc0\nparam d|ch0|cgb enum 5023 3\n");
  build_cells();
  const std::vector<FPP_LOCATION*> cgbs = m_module->get_fpp_device()->get_locations(sym(DEV_ELEMENT_HSSI_PMA_TX_CGB));
  for (const char* c : {"d|ch0|cgb", "d|ch1|cgb"}) design()->place(cell(c), cgbs[0]);
  const int mode = enum_param(atom("d|ch1|cgb"), 5023);
  ASSERT_NE(mode, 3);
  m_module->copy_master_cgb_settings();
  EXPECT_EQ(enum_param(atom("d|ch1|cgb"), 5023), mode);
}

// A PLL whose feedback reference comes from a serializer of another channel is moved to the
// serializer placed in its own PLL channel; a serializer without the output gets it made.
TEST_F(TvPostPlacementTest, PllFeedbackMovesToTheSerializerOfItsChannel) {
  load(R"(design d -part TV-S1
tv_duplex d|ch0 d|rc0 d|lc0
tv_duplex d|ch1 d|rc0 d|lc0
)");
  build_cells();
  // ch1's serializer loses its feedback output (its clock into its PCS-PMA interface), so that
  // it must be made.
  CDB_ATOM_OTERM* own = atom("d|ch1|tx_ser")->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(7787), 0);
  if (own != nullptr) {
    while (!own->raw_iterm_fanout().empty()) own->raw_iterm_fanout().front()->disconnect();
  }
  FPP_CELL* pll_channel = design()->create_cell(m_module->LC_PLL_CHANNEL_CLUSTER, "pll_channel");
  pll_channel->add_child(cell("d|lc0|pll"));
  // The PLL channel sits on a TX channel location; its serializer location holds ch1's serializer.
  FPP_LOCATION* channel = m_module->get_fpp_device()->get_locations(m_module->HSSI_TX_CHANNEL_CLUSTER).front();
  const std::vector<FPP_LOCATION*> sers = channel->descendants(sym(DEV_ELEMENT_HSSI_PMA_TX_SER));
  ASSERT_EQ(sers.size(), 1u);
  design()->place(pll_channel, channel);
  design()->place(cell("d|ch1|tx_ser"), sers[0]);
  m_module->reconnect_pll_reference_inputs(m_module->LC_PLL_CHANNEL_CLUSTER, DEV_ELEMENT_LC_PLL, static_cast<DB_INPUT_PORT_TYPE>(5432));
  const CDB_ATOM_OTERM* source = atom("d|lc0|pll")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(5432), 0)->get_source();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->get_atom(), atom("d|ch1|tx_ser"));
  EXPECT_EQ(source->get_port_type(), static_cast<DB_OUTPUT_PORT_TYPE>(7787));
}

// The merge step first moves a CDR PLL's feedback reference (a CDR PLL used as a transmit PLL,
// in its CDR PLL channel) to the serializer placed in that channel.
TEST_F(TvPostPlacementTest, MergingMovesTheCdrPllFeedbackToItsChannelsSerializer) {
  load(R"(design d -part TV-S1
tv_txpll d|cp0 d|rc0 cdr
tv_duplex d|ch0 d|rc0 d|cp0
tv_duplex d|ch1 d|rc0 d|cp0
)");
  build_cells();
  const CDB_ATOM_ITERM* feedback = atom("d|cp0|pll")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3169), 0);
  ASSERT_NE(feedback, nullptr);
  ASSERT_NE(feedback->get_source(), nullptr);
  ASSERT_EQ(feedback->get_source()->get_atom(), atom("d|ch0|tx_ser"));
  FPP_CELL* pll_channel = design()->create_cell(m_module->CDR_PLL_CHANNEL_CLUSTER, "pll_channel");
  pll_channel->add_child(cell("d|cp0|pll"));
  FPP_LOCATION* channel = m_module->get_fpp_device()->get_locations(m_module->HSSI_TX_CHANNEL_CLUSTER).front();
  const std::vector<FPP_LOCATION*> sers = channel->descendants(sym(DEV_ELEMENT_HSSI_PMA_TX_SER));
  ASSERT_EQ(sers.size(), 1u);
  design()->place(pll_channel, channel);
  design()->place(cell("d|ch1|tx_ser"), sers[0]);
  m_module->merge_hssi_atoms();
  const CDB_ATOM_OTERM* source = atom("d|cp0|pll")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3169), 0)->get_source();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->get_atom(), atom("d|ch1|tx_ser"));
  EXPECT_EQ(source->get_port_type(), static_cast<DB_OUTPUT_PORT_TYPE>(7787));
}

// Reference-clock pins placed on RX data-channel pins: rc0's pin has a location assignment, rc1's
// has none. On a production part only rc1 is an error; on an engineering-sample part both pins
// also get the sample error, unless the sample option allows them; a negative pad is not looked at.
TEST_F(TvPostPlacementTest, RxPinAsReferenceClockChecks) {
  load(R"(design d -part TV-S1
tv_refclk d|rc0
tv_refclk d|rc1
assign d|rc0|pad LOCATION PIN_S0_CH0_RXP
)");
  build_linked();
  std::vector<FPP_LOCATION*> rx_pins;
  for (FPP_LOCATION* l : m_module->get_fpp_device()->get_locations(m_module->IO_PAD)) {
    if (m_module->get_rx_pin_refclk_pad_ids().count(l->gid()) != 0) rx_pins.push_back(l);
  }
  ASSERT_GE(rx_pins.size(), 2u);
  FPP_CELL* pad0 = cell("d|rc0|pad");
  FPP_CELL* pad1 = cell("d|rc1|pad");
  ASSERT_NE(pad0->ancestor(m_module->HSSI_REFCLK_CLUSTER), nullptr);
  design()->place(pad0, rx_pins[0]);
  design()->place(pad1, rx_pins[1]);
  struct CASE {
    bool engineering_sample;
    bool allow_for_es;
    bool negative_pad1;
    bool result;
    int without_assignment;  // errors 11619
    int es_errors;           // errors 11640
  };
  const DEV_PART_ENUM part = DMGR_UTILITY::get_current_device()->get_part_info()->get_part();
  for (const CASE& c : {CASE{false, false, false, false, 1, 0}, CASE{true, false, false, false, 1, 2}, CASE{true, true, false, false, 1, 0},
                        CASE{true, false, true, false, 0, 1}, CASE{true, true, true, true, 0, 0}, CASE{false, false, true, true, 0, 0}}) {
    DEV_PART_MANAGER::PART_RECORD record;
    if (c.engineering_sample) record.traits.set(DEV_PART_TRAIT_ENGINEERING_SAMPLE);
    DEV_PART_MANAGER::register_part(part, record);
    cfg_set_value("ftv_hssi_rx_pin_as_refclk_for_es", c.allow_for_es ? "on" : "off");
    const FPP_REQUIREMENT negative(FPP_SYMBOL::use("NEGATIVE_PAD"), FPP_NULL, 1);
    if (c.negative_pad1 && !pad1->has_requirement(negative.name)) pad1->add_requirement(negative);
    if (!c.negative_pad1 && pad1->has_requirement(negative.name)) pad1->remove_requirement(negative);
    msg_log_clear();
    EXPECT_EQ(m_module->check_rx_pin_as_refclk_assignments(), c.result) << c.engineering_sample << c.allow_for_es << c.negative_pad1;
    EXPECT_EQ(posted(11619), c.without_assignment) << messages();
    EXPECT_EQ(posted(11640), c.es_errors) << messages();
    if (c.without_assignment != 0) {
      EXPECT_NE(messages().find("REFCLK pin \"d|rc1|pad\""), std::string::npos) << messages();
    }
  }
}

// Deskew per bonded group, on a placed x3 group whose master channel's serializer feeds the LC
// PLL back: each channel gets a setting (the group shares one strip, so no route from the master
// crosses a counted segment: every delay is 0 and every setting 0); without the feedback, or with
// a second PLL on the master CGB, the group gets none; a master CGB outside every strip adds no
// delay and no feedback.
TEST_F(TvPostPlacementTest, DeskewPerBondedGroup) {
  place_bonded_group("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 3\ntv_txpll d|lc1 d|rc0 lc\n", 3);
  auto* m = m_module.get();
  m->set_voltage_database_entries();
  auto settings = [&] {
    std::vector<int> out;
    for (int i = 0; i < 3; ++i) out.push_back(int_param(atom("d|g|ch" + std::to_string(i) + "|tx_ser"), 523));
    return out;
  };
  auto clear = [&] {
    for (int i = 0; i < 3; ++i) cga_current_interface()->set_int_data(atom("d|g|ch" + std::to_string(i) + "|tx_ser"), static_cast<CGA_INT_DATA_ENUM>(523), -1);
  };
  m->compute_clk_divtx_deskew();
  EXPECT_EQ(settings(), (std::vector<int>{0, 0, 0}));

  // A master CGB off every strip: no delay and no feedback.
  FPP_CELL* master_cgb = cell("d|g|ch0|cgb");
  FPP_CELL* slave_cgb = cell("d|g|ch1|cgb");
  bool fed_back = true;
  FPP_LOCATION* where = master_cgb->location();
  design()->place(master_cgb, nullptr);
  EXPECT_EQ(m->estimate_tx_clock_delay(&fed_back, cell("d|lc0|pll"), master_cgb, slave_cgb), 0);
  EXPECT_FALSE(fed_back);
  design()->place(master_cgb, where);
  EXPECT_EQ(m->estimate_tx_clock_delay(&fed_back, cell("d|lc0|pll"), master_cgb, slave_cgb), 0);
  EXPECT_TRUE(fed_back);

  // A second LC PLL on the master CGB (the first still fed back).
  clear();
  const FPP_SYMBOL clkcdr = m->iport_enum_to_symbol(master_cgb->type(), static_cast<DB_INPUT_PORT_TYPE>(6801), 0).second;
  FPP_LINK* second = FPP_LINK::create(cell("d|lc1|pll"), m->oport_enum_to_symbol(cell("d|lc1|pll")->type(), DB_OPORT_LC_PLL_CLK, 0).second, master_cgb, clkcdr, 0);
  std::vector<FPP_CELL*> plls;
  m->find_tx_pll_cells_of_cgb(master_cgb, &plls);
  ASSERT_EQ(plls, (std::vector<FPP_CELL*>{cell("d|lc0|pll"), cell("d|lc1|pll")}));
  m->compute_clk_divtx_deskew();
  EXPECT_EQ(settings(), (std::vector<int>{-1, -1, -1}));
  design()->remove_link(second);

  // Without the feedback link into the PLL.
  const FPP_SYMBOL feedback = m->iport_enum_to_symbol(cell("d|lc0|pll")->type(), static_cast<DB_INPUT_PORT_TYPE>(5432), 0).second;
  const std::vector<FPP_LINK*> feedback_links = cell("d|lc0|pll")->get_links(feedback);
  ASSERT_FALSE(feedback_links.empty());
  for (FPP_LINK* l : feedback_links) design()->remove_link(l);
  m->compute_clk_divtx_deskew();
  EXPECT_EQ(settings(), (std::vector<int>{-1, -1, -1}));
}

// Deskew on a bonded group that crosses a strip: seven channels of TV-S2 cannot sit in one strip
// of six, so the master CGB clocks the slaves of the next strip up through that strip's x6 up
// segment (one segment, 55 at the default voltage) and those of its own strip over its own xN
// line (none). The slowest channels, the next strip's, get setting 0; the others a skew of 55,
// which the step of 96 rounds to 1.
TEST_F(TvPostPlacementTest, DeskewEvensOutTheX6SegmentsOfAGroupAcrossStrips) {
  place_bonded_group("design d -part TV-S2\ntv_bonded_group d|g d|rc0 d|lc0 7\n", 7);
  auto* m = m_module.get();
  m->set_voltage_database_entries();
  m->compute_clk_divtx_deskew();

  FPP_CELL* master_cgb = cell("d|g|ch0|cgb");
  const int master_strip = strip_of(master_cgb->location());
  const FPP_SYMBOL to_slave = m->oport_enum_to_symbol(master_cgb->type(), DB_OPORT_TX_CGB_TO_SLAVE, 0).second;
  int near = 0;
  int far = 0;
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const std::string ch = "d|g|ch" + std::to_string(i);
    FPP_CELL* cgb = cell(ch + "|cgb");
    const bool same_strip = strip_of(cgb->location()) == master_strip;
    (same_strip ? near : far) += 1;
    // The route from the master passes the x6 up segment exactly when it leaves the master's strip.
    for (const FPP_LINK* link : master_cgb->get_links(to_slave)) {
      if (link->destination_cell() != cgb) continue;
      EXPECT_EQ(m->count_route_segments(fpp_get_route(link), DEV_ELEMENT_HSSI_REFCLK_BLOCK, "HFCLKP_X6_UP_IN"), same_strip ? 0 : 1);
    }
    bool fed_back = false;
    EXPECT_EQ(m->estimate_tx_clock_delay(&fed_back, cell("d|lc0|pll"), master_cgb, cgb), same_strip ? 0 : 55);
    EXPECT_TRUE(fed_back);
    EXPECT_EQ(int_param(atom(ch + "|tx_ser"), 523), same_strip ? 1 : 0);
  }
  EXPECT_GT(near, 0);
  EXPECT_GT(far, 0);
}

// Route segments are counted on routing elements whose block is of the element asked for and
// whose name, cut before '[', is the one asked for in any case; an x6 route over both kinds of
// segment adds them up rather than stopping the compile. On a hand-made device with named
// routing elements.
TEST_F(HssiFrameworkTest, RouteSegmentsAreCountedByElementAndName) {
  const auto refclk_block = static_cast<DEV_ELEMENT_ENUM>(827);
  MINI_DEVICE mini;
  const int up = mini.named_re(tv::E_TRIPLET_RE, 1, "HFCLKP_X6_UP_IN[3]");
  const int dn = mini.named_re(tv::E_TRIPLET_RE, 2, "hfclkp_x6_dn_in");
  const int ref = mini.named_re(tv::E_TRIPLET_RE, 3, "REF_IQCLK_RE");
  const int other = mini.named_re(tv::E_HWIRE, 4, "HFCLKP_X6_UP_IN");
  mini.block_element_of_res(tv::E_TRIPLET_RE, refclk_block);
  mini.block_element_of_res(tv::E_HWIRE, DEV_ELEMENT_HSSI_PCS_CHANNEL);
  mini.finish();
  DMGR_UTILITY::set_current_device(std::move(mini.device));
  use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  MODULE_PTR<TEST_TV_DESIGN_MODULE> m(new TEST_TV_DESIGN_MODULE());
  m->get_dygr_die_info()->load_data(DYGR_DATA_ROUTE);
  auto node = [&](int handle) {
    FPP_RR_NODE* n = FPP_RR_NODE::create(m->get_fpp_device());
    n->set_payload(static_cast<int>(mini.gid(handle)));
    return n;
  };
  FPP_RR_NODE* up_node = node(up);
  FPP_RR_NODE* dn_node = node(dn);
  const std::vector<FPP_RR_NODE*> route = {up_node, node(other), dn_node, node(ref), FPP_RR_NODE::create(m->get_fpp_device())};
  EXPECT_EQ(m->count_route_segments(route, refclk_block, "HFCLKP_X6_UP_IN"), 1);
  EXPECT_EQ(m->count_route_segments(route, refclk_block, "HFCLKP_X6_DN_IN"), 1);
  EXPECT_EQ(m->count_route_segments(route, refclk_block, "REF_IQCLK_RE"), 1);
  EXPECT_EQ(m->count_route_segments(route, refclk_block, "FFPLL_REF_IQCLK_RE"), 0);
  EXPECT_EQ(m->count_route_segments(route, DEV_ELEMENT_HSSI_PCS_CHANNEL, "HFCLKP_X6_UP_IN"), 1);
  EXPECT_EQ(m->count_route_segments(route, tv::E_TRIPLET_RE, "HFCLKP_X6_UP_IN"), 0) << "the block's element counts, not the RE type";
  EXPECT_EQ(expect_internal_error([&] { m->count_route_segments(route, refclk_block, nullptr); }).text(), "re_type_name != NULL");

  FPP_DESIGN* design = m->get_fpp_design();
  const FPP_SYMBOL cgb = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  FPP_CELL* master = design->create_cell(cgb, "master");
  FPP_CELL* slave = design->create_cell(cgb, "slave");
  FPP_LINK* link = FPP_LINK::create(master, m->oport_enum_to_symbol(cgb, DB_OPORT_TX_CGB_TO_SLAVE, 0).second, slave, FPP_SYMBOL::use("IPORT_6815"), 0);
  link->set_route({up_node, dn_node, up_node});
  EXPECT_EQ(m->estimate_x6_delay(master, slave, 55), 3 * 55);
  EXPECT_EQ(m->estimate_x6_delay(master, master, 55), 0);
  EXPECT_EQ(expect_internal_error([&] { m->estimate_x6_delay(nullptr, slave, 55); }).text(), "master_cgb_cell != NULL && slave_cgb_cell != NULL");
  m.reset();
}

// The post-placement pass on designs that the module's own design step made and the placer placed.
class TvPostPlacementPassTest : public TvPostPlacementTest {
 protected:
  void create_and_place() {
    m_module->reset_design();
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    ASSERT_TRUE(m_module->create_design()) << messages();
    place();
  }
  // Moves the reference clock's pad onto a free RX data-channel pin that no assignment names.
  void place_refclk_pad_on_free_rx_pin() {
    FPP_LOCATION* rx_pin = nullptr;
    for (FPP_LOCATION* l : m_module->get_fpp_device()->get_locations(m_module->IO_PAD)) {
      if (m_module->get_rx_pin_refclk_pad_ids().count(l->gid()) != 0 && l->get_cells().empty()) {
        rx_pin = l;
        break;
      }
    }
    ASSERT_NE(rx_pin, nullptr);
    design()->place(cell("d|rc0|pad"), rx_pin);
  }
};

constexpr const char* k_pass_design = R"(design d -part TV-S2
tv_refclk d|rc0
tv_duplex d|ch0 d|rc0 d|lc0
tv_duplex d|ch1 d|rc0 d|lc0
)";

// A placement that left a transceiver cell out: no netlist work (no voltage written, nothing
// merged), a false answer, and the core-clock check still runs (a base family it does not know
// stops it).
TEST_F(TvPostPlacementPassTest, IncompletePlacementDoesNoWorkAndAnswersFalse) {
  load(k_pass_design);
  create_and_place();
  FPP_CELL* rx_buf = cell("d|ch1|rx_buf");
  design()->place(rx_buf, nullptr);
  EXPECT_FALSE(m_module->post_process_legal_placement());
  EXPECT_TRUE(chip()->power_region_voltages().empty());
  EXPECT_TRUE(PCC_LOGDB_MERGE_LOG::records().empty());
  // The checker takes the base family when it is made.
  PFLOW_ENV::get()->set_base_family(DEV_FAMILY_NONE);
  delete_legality_checker();
  EXPECT_EQ(expect_internal_error([&] { m_module->post_process_legal_placement(); }).text(), "Unknown base_family enum");
}

// A complete placement: voltages written, the reconfiguration operation worked and ended, and the
// answer true; with the core-clock check's family unknown, it still runs last.
TEST_F(TvPostPlacementPassTest, CompletePlacementRunsEveryStep) {
  load(k_pass_design);
  create_and_place();
  ASSERT_NE(HSSI_RECONFIG_OP::get_op(), nullptr);
  EXPECT_TRUE(m_module->post_process_legal_placement()) << messages();
  EXPECT_FALSE(chip()->power_region_voltages().empty());
  const int region = region_of(cluster_of("d|ch0|tx_buf", m_module->HSSI_TX_CHANNEL_CLUSTER));
  EXPECT_EQ(voltage(k_supply_21, region), 1000);
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
  EXPECT_EQ(int_param(atom("d|ch0|tx_buf"), CGA_INT_HSSI_SUPPLY_VOLTAGE_SETTING_BASE + k_supply_21), 10);
}

// Merging off: no merge and no reconfiguration work; the operation stays for cleanup_design.
TEST_F(TvPostPlacementPassTest, MergingOffLeavesTheReconfigurationOperation) {
  cfg_set_value("ftv_module_hssi_enable_merging", "off");
  load(k_pass_design);
  create_and_place();
  if (HSSI_RECONFIG_OP::get_op() == nullptr) HSSI_RECONFIG_OP::create();
  EXPECT_TRUE(m_module->post_process_legal_placement()) << messages();
  EXPECT_NE(HSSI_RECONFIG_OP::get_op(), nullptr);
  EXPECT_TRUE(PCC_LOGDB_MERGE_LOG::records().empty());
}

// The result: a failed rotated-parameter verification of one atom is not hidden by a later sound
// one; a failed RX-pin check answers false after every netlist step has run.
TEST_F(TvPostPlacementPassTest, FailingChecksDecideTheAnswer) {
  load(k_pass_design);
  create_and_place();
  // Two inputs of ch0's CDR mux select one port: the verification fails, even though ch1's mux,
  // checked after it, is sound.
  CDB_ATOM_NODE* mux = atom("d|ch0|cdrmux");
  for (int value : {3, 4}) cga_current_interface()->set_enum_data(mux, static_cast<CGA_ENUM_DATA_ENUM>(CGA_ENUM_REFCLK_INPUT_MAPPING_BASE + value), 3);
  EXPECT_FALSE(m_module->verify_rotated_port_parameters());
  // The reference clock's pad sits on an RX data-channel pin without an assignment.
  ASSERT_NO_FATAL_FAILURE(place_refclk_pad_on_free_rx_pin());
  // Sound select parameters again (the pass's clock-input rotation rewrites them in any case): the
  // RX-pin check runs and fails the pass.
  for (int value : {3, 4}) cga_current_interface()->set_enum_data(mux, static_cast<CGA_ENUM_DATA_ENUM>(CGA_ENUM_REFCLK_INPUT_MAPPING_BASE + value), value);
  ASSERT_TRUE(m_module->verify_rotated_port_parameters());
  msg_log_clear();
  EXPECT_FALSE(m_module->post_process_legal_placement());
  EXPECT_EQ(posted(11619), 1) << messages();
  EXPECT_FALSE(chip()->power_region_voltages().empty());
}

// A failed rotated-parameter verification answers false and skips the RX-pin check: the reference
// clock's pad on an RX data-channel pin without an assignment posts nothing.
TEST_F(TvPostPlacementPassTest, FailedVerificationSkipsTheRxPinCheck) {
  load(k_pass_design);
  create_and_place();
  ASSERT_NO_FATAL_FAILURE(place_refclk_pad_on_free_rx_pin());
  ASSERT_FALSE(m_module->check_rx_pin_as_refclk_assignments());
  // Two unused inputs of the LC PLL's mux name one select value: no rotation moves or records them.
  CDB_ATOM_NODE* mux = atom("d|lc0|mux");
  for (int value : {4, 5}) cga_current_interface()->set_enum_data(mux, static_cast<CGA_ENUM_DATA_ENUM>(CGA_ENUM_REFCLK_INPUT_MAPPING_BASE + value), 4);
  msg_log_clear();
  EXPECT_FALSE(m_module->post_process_legal_placement());
  EXPECT_FALSE(m_module->verify_rotated_port_parameters());
  EXPECT_EQ(posted(11619), 0) << messages();
  // The netlist work before the checks was done.
  EXPECT_FALSE(chip()->power_region_voltages().empty());
}

// Merging on, but a bus source of the FXMM interface is unplaced (an I/O buffer, which the
// placement gate does not count): no FXMM fix-up, no merging and no reconfiguration work, so the
// operation stays for cleanup_design; the pass still answers true.
TEST_F(TvPostPlacementPassTest, UnplacedFxmmSourceSkipsMergingAndTheReconfigurationWork) {
  load(std::string(k_pass_design) + "fxmm d|fx0 d|ch0|tx_buf d|ch0|rx_buf\nconnect d|ch1|rx_ibuf:114 d|fx0:3353/5\n");
  create_and_place();
  ASSERT_NE(HSSI_RECONFIG_OP::get_op(), nullptr);
  design()->place(cell("d|ch1|rx_ibuf"), nullptr);
  EXPECT_TRUE(m_module->post_process_legal_placement()) << messages();
  EXPECT_NE(HSSI_RECONFIG_OP::get_op(), nullptr);
  EXPECT_TRUE(PCC_LOGDB_MERGE_LOG::records().empty());
}

// A legality checker whose rules record that they ran; the engineering-sample routing rule
// answers as scripted.
class RECORDING_LEGALITY_CHECKER : public HSSI_LEGALITY_CHECKER {
 public:
  void check_coreclk_connections() override { calls.push_back("coreclk"); }
  void check_lc_pll_production_locations(HSSI_MODULE_BASE*, FPP_DEVICE*, FPP_DESIGN*, HSSI_MODULE_SYMBOL_TABLE*) override {
    calls.push_back("lc_pll");
  }
  bool check_es_triplet_routing(HSSI_MODULE_BASE*, FPP_DEVICE*, FPP_DESIGN*, HSSI_MODULE_SYMBOL_TABLE*) override {
    calls.push_back("es_triplet");
    return es_triplet_answer;
  }
  bool es_triplet_answer = true;
  std::vector<std::string> calls;
};

// A reconfiguration operation whose build and work answer as scripted and count their calls.
class SCRIPTED_RECONFIG_OP : public HSSI_RECONFIG_OP {
 public:
  bool build() override {
    ++builds;
    return build_answer;
  }
  bool work() override {
    ++works;
    return work_answer;
  }
  static HSSI_RECONFIG_OP* make() { return hssi_new<SCRIPTED_RECONFIG_OP>("tests/hssi/hssi_module_post_placement_test"); }
  static inline bool build_answer = true;
  static inline bool work_answer = true;
  static inline int builds = 0;
  static inline int works = 0;
};

// The failure branches of the design step and the pass, with the scripted operation and the
// recording checker in place of the real ones.
class TvScriptedPassTest : public TvPostPlacementPassTest {
 protected:
  void SetUp() override {
    TvPostPlacementPassTest::SetUp();
    SCRIPTED_RECONFIG_OP::build_answer = SCRIPTED_RECONFIG_OP::work_answer = true;
    SCRIPTED_RECONFIG_OP::builds = SCRIPTED_RECONFIG_OP::works = 0;
    HSSI_RECONFIG_OP::set_maker(&SCRIPTED_RECONFIG_OP::make);
  }
  void TearDown() override {
    HSSI_RECONFIG_OP::set_maker(nullptr);
    TvPostPlacementPassTest::TearDown();
  }
  // Loads the design and installs the recording checker (it takes the current device).
  RECORDING_LEGALITY_CHECKER* load_with_checker(const std::string& text) {
    load(text);
    auto* checker = hssi_new<RECORDING_LEGALITY_CHECKER>("tests/hssi/hssi_module_post_placement_test");
    install_legality_checker(checker);
    return checker;
  }
  using CALLS = std::vector<std::string>;
};

// The operation's build fails: the design step answers false and leaves the operation for
// cleanup_design.
TEST_F(TvScriptedPassTest, FailedReconfigurationBuildFailsTheDesignStep) {
  SCRIPTED_RECONFIG_OP::build_answer = false;
  load(k_pass_design);
  m_module->reset_design();
  CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
  EXPECT_FALSE(m_module->create_design());
  EXPECT_EQ(SCRIPTED_RECONFIG_OP::builds, 1);
  EXPECT_NE(HSSI_RECONFIG_OP::get_op(), nullptr);
}

// The reconfiguration work fails: the voltages were written before it, the operation is
// destroyed, the answer is false, and the engineering-sample rule and the checks after it do not
// run; the LC PLL rule and the core-clock check do.
TEST_F(TvScriptedPassTest, FailedReconfigurationWorkFailsThePass) {
  SCRIPTED_RECONFIG_OP::work_answer = false;
  RECORDING_LEGALITY_CHECKER* checker = load_with_checker(k_pass_design);
  create_and_place();
  ASSERT_EQ(SCRIPTED_RECONFIG_OP::builds, 1);
  checker->calls.clear();
  EXPECT_FALSE(m_module->post_process_legal_placement());
  EXPECT_EQ(SCRIPTED_RECONFIG_OP::works, 1);
  EXPECT_EQ(HSSI_RECONFIG_OP::get_op(), nullptr);
  EXPECT_FALSE(chip()->power_region_voltages().empty());
  EXPECT_EQ(checker->calls, (CALLS{"lc_pll", "coreclk"}));
}

// The engineering-sample routing rule fails: the answer is false and the RX-pin check does not run
// (the reference clock's pad on an unassigned RX pin, which fails the pass after a sound rule,
// posts nothing); the core-clock check runs last.
TEST_F(TvScriptedPassTest, FailedEngineeringSampleRuleSkipsTheLaterChecks) {
  RECORDING_LEGALITY_CHECKER* checker = load_with_checker(k_pass_design);
  create_and_place();
  ASSERT_NO_FATAL_FAILURE(place_refclk_pad_on_free_rx_pin());
  checker->es_triplet_answer = false;
  checker->calls.clear();
  msg_log_clear();
  EXPECT_FALSE(m_module->post_process_legal_placement());
  EXPECT_EQ(posted(11619), 0) << messages();
  EXPECT_EQ(checker->calls, (CALLS{"lc_pll", "es_triplet", "coreclk"}));
}

// An incomplete placement runs only the core-clock check.
TEST_F(TvScriptedPassTest, IncompletePlacementRunsOnlyTheCoreClockCheck) {
  RECORDING_LEGALITY_CHECKER* checker = load_with_checker(k_pass_design);
  create_and_place();
  design()->place(cell("d|ch1|rx_buf"), nullptr);
  checker->calls.clear();
  EXPECT_FALSE(m_module->post_process_legal_placement());
  EXPECT_EQ(SCRIPTED_RECONFIG_OP::works, 0);
  EXPECT_EQ(checker->calls, (CALLS{"coreclk"}));
}

}  // namespace
