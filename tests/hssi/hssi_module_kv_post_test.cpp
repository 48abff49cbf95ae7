// The KOLVANEV module's post-placement passes on read designs: the xN CGB classification that
// steers the rotation fix-ups, the rotation of clock inputs and outputs after placement, and the
// final checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "host/base/cfg.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pflow_env.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/base/big_time.h"
#include "host/netlist/cga.h"
#include "tests/hssi/hssi_kv_module_fixture.h"

class KvPostTest : public KvDesignTest {
 protected:
  // The module is made, its device step runs with the design step.
  void load(const std::string& text) { read(text); }
  // The device step, then the flow's design side: the I/O module's cells and the module's step.
  bool design_step() { return module->create_device() && KvDesignTest::design_step(); }
  FPP_LOCATION* location(const std::string& name) const {
    for (FPP_LOCATION* l : module->get_fpp_device()->get_locations()) {
      if (l->name() == name) return l;
    }
    return nullptr;
  }
  // The strip (element 706) that holds the location's block.
  int strip_of(const FPP_LOCATION* l) const { return place()->get_hierarchy_info()->find_parent(l->gid(), element(706)); }
  int chip_voltage(int supply, int region) const {
    int value = 0;
    return m_design.chip->find_power_region_voltage(supply, region, &value) ? value : -1;
  }
  // A supply location of the supply (KV_POWER_SUPPLY_SYMBOLS order: 18, 9, 23, 22, 21) for the
  // strip of the location, as the power restriction makes them.
  void add_supply_location(std::size_t supply_index, const FPP_LOCATION* in_strip, const std::string& name) {
    module->get_fpp_device()->create_location(HSSI_MODULE_KV::power_supply_symbols()[supply_index], name, strip_of(in_strip));
  }
};

// Which TX CGB is an xN non-bonded slave: fed on an xN input by another CGB, driving no CGB
// itself, with xN clock source 4. Every other atom, a master, a CGB fed by nothing (or only by
// itself or a constant) and a slave with another xN source are not.
TEST_F(KvPostTest, XnNonBondedSlaveCgbClassification) {
  load(R"(design d -part KV-S1
atom d|master hssi_kv_pma_tx_cgb
atom d|slave hssi_kv_pma_tx_cgb
atom d|bonded hssi_kv_pma_tx_cgb
atom d|self hssi_kv_pma_tx_cgb
atom d|tied hssi_kv_pma_tx_cgb
atom d|lone hssi_kv_pma_tx_cgb
atom d|mux hssi_kv_pma_cdr_refclk_select_mux
connect d|master:7776 d|slave:6815
connect d|master:7776 d|bonded:6813
connect d|self:7776 d|self:6814
tie d|tied:6813 vcc
param d|slave enum 5024 4
param d|bonded enum 5024 1
param d|self enum 5024 4
param d|tied enum 5024 4
param d|lone enum 5024 4
)");
  // Every CGB but `lone` has an xN output term (the shapes give each CGB one), without fan-out
  // unless it drives a CGB.
  for (const char* path : {"d|slave", "d|bonded", "d|tied"}) m_amu->create_oterm(atom(path), static_cast<DB_OUTPUT_PORT_TYPE>(7776), 0);
  const std::pair<const char*, bool> cases[] = {
      {"d|slave", true},    {"d|master", false},  // drives CGBs
      {"d|bonded", false},                       // xN clock source 1
      {"d|self", false},                         // fed (and driving) only itself
      {"d|tied", false},                         // xN input tied to VCC
      {"d|lone", false},                         // no xN output term
      {"d|mux", false},                          // not a TX CGB
  };
  for (const auto& [path, slave] : cases) EXPECT_EQ(module->is_xn_non_bonded_slave_cgb(atom(path)), slave) << path;
  EXPECT_THROW(module->is_xn_non_bonded_slave_cgb(nullptr), HOST_INTERNAL_ERROR);
  // The deferred ports follow the classification.
  EXPECT_TRUE(module->port_needs_post_processing(atom("d|slave"), static_cast<DB_INPUT_PORT_TYPE>(6815)));
  EXPECT_FALSE(module->port_needs_post_processing(atom("d|bonded"), static_cast<DB_INPUT_PORT_TYPE>(6815)));
  EXPECT_TRUE(module->port_needs_post_processing(atom("d|bonded"), static_cast<DB_INPUT_PORT_TYPE>(6800)));
  EXPECT_TRUE(module->port_needs_post_processing(atom("d|mux"), static_cast<DB_INPUT_PORT_TYPE>(6749)));
  EXPECT_FALSE(module->port_needs_post_processing(atom("d|slave"), static_cast<DB_INPUT_PORT_TYPE>(6749)));
}

// Supply voltages of the placed strips: the reduced supply 21 (also written for 19 and 20) while
// no buffer of the region runs above 3200 Mbps, the device's default otherwise, and a cell's power
// requirement as the region's voltage; two voltages asked of one region are reported, not
// overwritten.
TEST_F(KvPostTest, VoltagesPerSupplyAndRegion) {
  load(R"(design d -part KV-S1
kv_refclk d|rc0
kv_txpll d|pll0 d|rc0 cdr
kv_duplex d|ch0 d|rc0 d|pll0
kv_duplex d|ch1 d|rc0 d|pll0
)");
  ASSERT_TRUE(design_step());
  FPP_LOCATION* tx0 = location("S0_CH0_HSSI_PMA_TX_BUF");
  FPP_LOCATION* tx1 = location("S0_CH1_HSSI_PMA_TX_BUF");
  ASSERT_NE(tx0, nullptr);
  ASSERT_NE(tx1, nullptr);
  add_supply_location(4, tx0, "S0_VCC_21");  // supply 21
  add_supply_location(1, tx0, "S0_VCC_9");   // supply 9
  const int region = tx0->x() != 0 ? 2 : 1;
  auto set_rate = [&](const char* path, const char* rate) {
    m_amu->set_time_data(atom(path), static_cast<CGA_TIME_DATA_ENUM>(7500), BIG_TIME(rate, true));
  };

  // No placed cell: supply 21 still takes the reduced voltage; supply 9 is not needed.
  EXPECT_TRUE(module->set_voltage_database_entries());
  EXPECT_EQ(chip_voltage(21, region), 950);
  EXPECT_EQ(chip_voltage(19, region), 950);
  EXPECT_EQ(chip_voltage(20, region), 950);
  EXPECT_EQ(chip_voltage(9, region), -1);

  // A buffer at exactly 3200 Mbps keeps the reduced voltage; supply 9 takes the device default.
  ASSERT_TRUE(cell("d|ch0|tx_buf")->place(tx0));
  set_rate("d|ch0|tx_buf", "3200 Mbps");
  EXPECT_TRUE(module->set_voltage_database_entries());
  EXPECT_EQ(chip_voltage(21, region), 950);
  EXPECT_EQ(chip_voltage(9, region), 1000);

  // One faster buffer in the region: the default voltage for 21, 19 and 20.
  ASSERT_TRUE(cell("d|ch1|tx_buf")->place(tx1));
  set_rate("d|ch1|tx_buf", "6000 Mbps");
  EXPECT_TRUE(module->set_voltage_database_entries());
  EXPECT_EQ(chip_voltage(21, region), 1000);
  EXPECT_EQ(chip_voltage(19, region), 1000);
  EXPECT_EQ(chip_voltage(20, region), 1000);

  // A requirement names the region's voltage of supply 9; a second voltage is reported.
  const FPP_SYMBOL s9 = HSSI_MODULE_KV::power_supply_symbols()[1];
  cell("d|ch0|tx_buf")->add_requirement(s9, FPP_SYMBOL::use("1_1V"));
  EXPECT_TRUE(module->set_voltage_database_entries());
  EXPECT_EQ(chip_voltage(9, region), 1100);
  cell("d|ch1|tx_buf")->add_requirement(s9, FPP_SYMBOL::use("1_0V"));
  msg_log_clear();
  EXPECT_FALSE(module->set_voltage_database_entries());
  EXPECT_EQ(chip_voltage(9, region), 1100);
  ASSERT_EQ(msg_log().size(), 1u);
  // The region's conflict names both buffers with their voltages, the supply by its user name and
  // the region by the buffers' pins.
  EXPECT_EQ(msg_log()[0].id, 178053);
  EXPECT_EQ(msg_log()[0].text, "Can't set the VCC_HSSI_TX voltage of the power region of S0_CH1_TXP and S0_CH0_TXP: d|ch1|tx_buf requires "
                               "1.0V, but d|ch0|tx_buf, in the same power region, requires 1.1V, and a power region has one voltage per supply");
}

// With no voltage asked, supply 9 (and on family 17 supply 23 too) takes the device's default,
// every other supply the part's: a part whose own default differs from the device's tells them
// apart.
TEST_F(KvPostTest, DefaultVoltagesOfDeviceAndPart) {
  struct CASE {
    const char* part;
    int supply_23;  // mV
  };
  for (const CASE& c : {CASE{"KV-S1", 1100}, CASE{"KV-S1-F17", 1000}}) {
    SCOPED_TRACE(c.part);
    load(std::string("design d -part ") + c.part + "\nkv_refclk d|rc0\nkv_txpll d|pll0 d|rc0 cdr\nkv_duplex d|ch0 d|rc0 d|pll0\n");
    ASSERT_TRUE(design_step());
    DEV_PART_INFO* part = DMGR_UTILITY::get_current_device()->get_part_info();
    ASSERT_NE(part, nullptr);
    for (int s : {9, 22, 23}) part->set_default_voltage(static_cast<DEV_POWER_SUPPLY_ENUM>(s), static_cast<DEV_VOLTAGE_ENUM>(14));
    FPP_LOCATION* tx0 = location("S0_CH0_HSSI_PMA_TX_BUF");
    ASSERT_NE(tx0, nullptr);
    for (std::size_t supply_index : {1u, 2u, 3u}) add_supply_location(supply_index, tx0, "S0_VCC_" + std::to_string(supply_index));
    ASSERT_TRUE(cell("d|ch0|tx_buf")->place(tx0));
    EXPECT_TRUE(module->set_voltage_database_entries());
    const int region = tx0->x() != 0 ? 2 : 1;
    EXPECT_EQ(chip_voltage(9, region), 1000);
    EXPECT_EQ(chip_voltage(22, region), 1100);
    EXPECT_EQ(chip_voltage(23, region), c.supply_23);
    module->cleanup_design();
  }
}
