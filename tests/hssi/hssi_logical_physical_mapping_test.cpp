// The logical-to-physical port mapping: recording, swaps with their select-parameter rewrites,
// the TX CGB's pre-rotation parameter view, fixed CGB ports, merged slaves and the verification.
#include "periph/hssi/hssi_logical_physical_mapping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/netlist/amm.h"
#include "host/netlist/cut_clk_sel_mapper.h"
#include "host/netlist/wys_info.h"
#include "tests/hssi/hssi_framework_fixture.h"

namespace {

DB_INPUT_PORT_TYPE ip(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
using PAIRS = std::vector<std::pair<int, int>>;

// The mapping parameter of a reference-clock input, and the select value of a port.
CGA_ENUM_DATA_ENUM refclk_mapping_param(int port) {
  return CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().get_refclk_input_mapping_parameter(nullptr, ip(port));
}
int refclk_value(int port) {
  return CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_from_input_port(static_cast<CDB_CDR_REFCLK_SELECT_ENUM*>(nullptr),
                                                                              CDB_ATOM_TYPE_NONE, 7, ip(port), 0);
}
int cgb_value(int port) {
  return CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_from_input_port_for_logical_to_physical_params(CDB_ATOM_TYPE_NONE, 7,
                                                                                                            ip(port), 0);
}
CGA_ENUM_DATA_ENUM param_id(int id) { return static_cast<CGA_ENUM_DATA_ENUM>(id); }

class LogicalPhysicalMappingTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    use_part("TV-S1");
    m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_netlist.get());
    PFLOW_ENV::get()->set_netlist(m_netlist.get());
    PFLOW_ENV::get()->set_amu(m_amu.get());
    m_map = HSSI_LOGICAL_PHYSICAL_MAPPING::get();
  }
  void TearDown() override {
    HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();
    HssiFrameworkTest::TearDown();
  }

  CDB_ATOM_NODE* make(CDB_ATOM_TYPE type, const std::string& name) { return wys_create_atom(m_netlist.get(), name, type); }
  static int param(const CDB_ATOM_NODE* atom, int id) {
    int value = -1;
    EXPECT_TRUE(cga_current_interface()->get_enum_data(atom, param_id(id), &value)) << id;
    return value;
  }
  PAIRS pairs(const CDB_ATOM_NODE* atom) const {
    const auto& all = m_map->get_previously_updated_atoms();
    const auto it = all.find(atom->get_id());
    return it == all.end() ? PAIRS{} : it->second;
  }
  // Identity pairs for the ports, then recording off, as the rotation pass leaves the mapping.
  void record(const CDB_ATOM_NODE* atom, std::initializer_list<int> ports) {
    for (int p : ports) m_map->ensure_port_mapping(atom->get_id(), ip(p));
  }

  std::unique_ptr<CDB_ATOM_NETLIST> m_netlist;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
  HSSI_LOGICAL_PHYSICAL_MAPPING* m_map = nullptr;
};

TEST_F(LogicalPhysicalMappingTest, SwapsOfAReferenceClockMuxMoveThePairAndItsMappingParameter) {
  CDB_ATOM_NODE* mux = make(CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM, "mux");
  record(mux, {6726, 6726, 6728});
  EXPECT_EQ(pairs(mux), (PAIRS{{6726, 6726}, {6728, 6728}}));  // ensure adds nothing twice
  m_map->set_recording(false);

  m_map->record_port_swap(mux, ip(6726), ip(6727));
  EXPECT_EQ(pairs(mux), (PAIRS{{6726, 6727}, {6728, 6728}}));
  EXPECT_EQ(param(mux, refclk_mapping_param(6726)), refclk_value(6727));
  // The next swap finds the logical port by its physical one.
  m_map->record_port_swap(mux, ip(6727), ip(6728));
  EXPECT_EQ(pairs(mux), (PAIRS{{6726, 6728}, {6728, 6728}}));
  EXPECT_EQ(param(mux, refclk_mapping_param(6726)), refclk_value(6728));
  EXPECT_EQ(m_amu->journal().size(), 2u);

  // A swap onto the physical port the pair already has changes no parameter.
  m_map->record_port_swap(mux, ip(6728), ip(6728));
  EXPECT_EQ(m_amu->journal().size(), 2u);
  // The user's own select parameter is not what the mapping writes.
  EXPECT_EQ(param(mux, CGA_ENUM_CDR_REFCLK_SELECT), refclk_value(6726));
}

TEST_F(LogicalPhysicalMappingTest, LcMuxSwapWritesItsMappingParameterWhileRecording) {
  CDB_ATOM_NODE* mux = make(CDB_ATOM_TERMOLAV_HSSI_PMA_LC_REFCLK_SELECT_MUX_ENUM, "lcmux");
  m_map->record_port_swap(mux, ip(6727), ip(6727));
  EXPECT_EQ(pairs(mux), (PAIRS{{6727, 6727}}));
  EXPECT_EQ(param(mux, refclk_mapping_param(6727)), refclk_value(6727));
}

TEST_F(LogicalPhysicalMappingTest, SwapAfterRecordingOnAnAtomWithoutPairsIsAnInternalError) {
  CDB_ATOM_NODE* mux = make(CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM, "mux");
  m_map->set_recording(false);
  EXPECT_EQ(expect_internal_error([&] { m_map->record_port_swap(mux, ip(6726), ip(6727)); }).text(),
            "m_previously_updated_atoms.find(atom_id) != m_previously_updated_atoms.end()");
  EXPECT_TRUE(pairs(mux).empty());
  // A logical port without a pair is an error too, not a silent insert.
  m_map->set_recording(true);
  record(mux, {6728});
  m_map->set_recording(false);
  EXPECT_EQ(expect_internal_error([&] { m_map->update_port_mapping(mux->get_id(), ip(6726), ip(6727)); }).text(),
            "Logical to Physical mappings was not found.");
}

TEST_F(LogicalPhysicalMappingTest, OnlyTheThreeKindsAndTheirListedPortsAreMapped) {
  CDB_ATOM_NODE* pll = make(static_cast<CDB_ATOM_TYPE>(157), "pll");
  m_map->record_port_swap(pll, ip(9625), ip(9626));
  EXPECT_TRUE(pairs(pll).empty());

  CDB_ATOM_NODE* kv_mux = make(CDB_ATOM_KOLVANEV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM, "kvmux");
  CDB_ATOM_NODE* kv_cgb = make(CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM, "kvcgb");
  CDB_ATOM_NODE* cgb = make(CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM, "cgb");
  CDB_ATOM_NODE* mux = make(CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM, "mux");
  const struct {
    CDB_ATOM_NODE* atom;
    int port;
    bool mapped;
  } cases[] = {
      {kv_mux, 6745, true}, {kv_mux, 6741, false}, {kv_mux, 6746, false}, {kv_cgb, 6802, true}, {kv_cgb, 6805, false},
      {cgb, 9606, true},    {cgb, 6803, false},    {mux, 6728, true},     {mux, 6729, false},   {pll, 9625, false},
  };
  for (const auto& c : cases) EXPECT_EQ(m_map->is_mapped_port(c.atom, ip(c.port)), c.mapped) << c.atom->get_string_hpath() << " " << c.port;

  // A swap from a port outside the KOLVANEV mux's list changes nothing.
  m_map->record_port_swap(kv_mux, ip(6746), ip(6745));
  EXPECT_TRUE(pairs(kv_mux).empty());
  EXPECT_TRUE(m_amu->journal().empty());

  // After recording, a CGB needs recorded pairs to be mapped at all.
  m_map->set_recording(false);
  EXPECT_FALSE(m_map->is_mapped_port(cgb, ip(9606)));
  EXPECT_FALSE(m_map->is_mapped_port(kv_cgb, ip(6802)));
  EXPECT_TRUE(m_map->is_mapped_port(kv_mux, ip(6745)));
}

TEST_F(LogicalPhysicalMappingTest, CgbSwapsUseTheSelectParametersReadBeforeTheFirstSwap) {
  CDB_ATOM_NODE* cgb = make(CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM, "cgb");
  // Select parameter 5027 names the logical input 6801 before the rotation.
  m_amu->set_enum_data(cgb, param_id(5027), cgb_value(6801));
  record(cgb, {6801});
  m_map->set_recording(false);

  m_map->record_port_swap(cgb, ip(6801), ip(9605));
  EXPECT_EQ(param(cgb, 5027), cgb_value(9605));
  // 5027 now names 9605, but the second swap of logical 6801 still finds 5027, not the default
  // parameter of 6801 (5029).
  m_map->record_port_swap(cgb, ip(9605), ip(9606));
  EXPECT_EQ(pairs(cgb), (PAIRS{{6801, 9606}}));
  EXPECT_EQ(param(cgb, 5027), cgb_value(9606));
  EXPECT_EQ(param(cgb, 5029), CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_NONE);
  // Without a select parameter naming it, a port takes the mapper's parameter.
  EXPECT_EQ(m_map->get_cgb_select_parameter(cgb, ip(6800)), param_id(5028));
}

TEST_F(LogicalPhysicalMappingTest, FixedCgbPortsDependOnTheBondedMode) {
  CDB_ATOM_NODE* bonded = make(CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM, "bonded");
  CDB_ATOM_NODE* single = make(CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM, "single");
  m_amu->set_enum_data(bonded, CGA_ENUM_TX_CGB_BONDING_MODE, 1);
  const struct {
    CDB_ATOM_NODE* atom;
    int port;
    bool fixed;
  } cases[] = {{bonded, 6804, false}, {bonded, 6805, true}, {bonded, 6813, true},  {bonded, 6816, true}, {bonded, 6828, true},
               {bonded, 6829, false}, {single, 6805, true}, {single, 6813, false}, {single, 6816, false}, {single, 6817, true}};
  for (const auto& c : cases) EXPECT_EQ(m_map->is_cgb_fixed_port(c.atom, ip(c.port)), c.fixed) << c.atom->get_string_hpath() << " " << c.port;

  // A move between two fixed ports rewrites nothing; the same move on a non-bonded CGB does.
  m_amu->clear_journal();
  m_map->remap_tx_cgb_select(bonded, ip(6815), ip(6816));
  EXPECT_TRUE(m_amu->journal().empty());
  m_map->remap_tx_cgb_select(single, ip(6815), ip(6816));
  EXPECT_EQ(param(single, 5033), cgb_value(6816));
  EXPECT_EQ(expect_internal_error([&] { m_map->is_cgb_fixed_port(make(static_cast<CDB_ATOM_TYPE>(157), "pll"), ip(6813)); }).text(),
            "atom->is_hssi_pma_tx_cgb()");
}

TEST_F(LogicalPhysicalMappingTest, MergedSlaveTakesTheMastersLogicalPort) {
  CDB_ATOM_NODE* master = make(CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM, "master");
  CDB_ATOM_NODE* slave = make(CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM, "slave");
  CDB_ATOM_NODE* lone = make(CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM, "lone");
  m_map->add_port_mapping(master->get_id(), ip(6726), ip(6727));
  // A slave without pairs of its own takes nothing.
  m_map->copy_port_mapping_from_master(master->get_id(), lone->get_id(), ip(6727));
  EXPECT_TRUE(pairs(lone).empty());

  record(slave, {6728});
  m_map->copy_port_mapping_from_master(master->get_id(), slave->get_id(), ip(6727));
  EXPECT_EQ(pairs(slave), (PAIRS{{6728, 6728}, {6726, 6727}}));
  EXPECT_EQ(expect_internal_error([&] { m_map->copy_port_mapping_from_master(master->get_id(), slave->get_id(), ip(6728)); }).text(),
            "Port type not found on master atom during logical to physical mapping.");
}

TEST_F(LogicalPhysicalMappingTest, VerificationFailsOnARepeatedSelectValue) {
  CDB_ATOM_NODE* mux = make(CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM, "mux");
  CDB_ATOM_NODE* cgb = make(CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM, "cgb");
  // Nothing rotated: every mapping parameter names none.
  EXPECT_TRUE(m_map->verify_logical_to_physical_mapping(mux));
  EXPECT_TRUE(m_map->verify_logical_to_physical_mapping(cgb));
  EXPECT_TRUE(m_map->verify_logical_to_physical_mapping(make(static_cast<CDB_ATOM_TYPE>(157), "pll")));

  // Two logical inputs exchanged: distinct values pass.
  record(mux, {6726, 6727});
  m_map->set_recording(false);
  m_map->record_port_swap(mux, ip(6726), ip(6727));
  m_map->record_port_swap(mux, ip(6727), ip(6726));
  EXPECT_EQ(pairs(mux), (PAIRS{{6726, 6726}, {6727, 6727}}));
  EXPECT_TRUE(m_map->verify_logical_to_physical_mapping(mux));
  // Two logical inputs on one physical port fail.
  m_amu->set_enum_data(mux, refclk_mapping_param(6728), refclk_value(6726));
  EXPECT_FALSE(m_map->verify_logical_to_physical_mapping(mux));

  // The CGB checks its dynamically switched inputs only (the first five of its list).
  m_amu->set_enum_data(cgb, param_id(5033), cgb_value(9605));  // 6815's parameter
  m_amu->set_enum_data(cgb, param_id(5031), cgb_value(9605));  // 9605's parameter
  EXPECT_TRUE(m_map->verify_logical_to_physical_mapping(cgb));
  m_amu->set_enum_data(cgb, param_id(5029), cgb_value(9605));  // 6801's parameter
  EXPECT_FALSE(m_map->verify_logical_to_physical_mapping(cgb));

  hssi_get_device_data()->set_max_dynamically_switched_iports(0);
  EXPECT_EQ(expect_internal_error([&] { m_map->verify_logical_to_physical_mapping(cgb); }).text(), "max_dynamically_switched_iports > 0");
  hssi_get_device_data()->set_max_dynamically_switched_iports(10);
  EXPECT_EQ(expect_internal_error([&] { m_map->verify_logical_to_physical_mapping(cgb); }).text(),
            "max_rotated_iports <= rotated_iports.size()");
}

TEST_F(LogicalPhysicalMappingTest, DestroyEndsTheMappingAndTheNextUseStartsAfresh) {
  EXPECT_EQ(HSSI_LOGICAL_PHYSICAL_MAPPING::get(), m_map);
  HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();
  HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();  // a second call does nothing
  HSSI_LOGICAL_PHYSICAL_MAPPING* fresh = HSSI_LOGICAL_PHYSICAL_MAPPING::get();
  EXPECT_TRUE(fresh->is_recording());
  EXPECT_TRUE(fresh->get_previously_updated_atoms().empty());
}

}  // namespace
