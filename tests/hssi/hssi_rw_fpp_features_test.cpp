// The RW module's create-time features on generated RW devices: PCI Express hard IP, test atoms,
// routing cost and PMA aux merging. Each test reads a design text, builds the module's device
// and design as the flow does (core routing and the I/O module's pins first) and checks what the
// feature added to them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pcc_translator.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_merge_pma_aux.h"
#include "periph/hssi/hssi_fpp_rr_adjust.h"
#include "periph/hssi/hssi_fpp_te_test.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_rw_fpp_pcie_hip.h"
#include "tests/hssi/hssi_framework_fixture.h"

namespace {

class RwFeaturesTest : public HssiFrameworkTest {
 protected:
  void TearDown() override {
    m_module.reset();
    while (HSSI_ERROR_MESSAGE::get_singleton() != nullptr) HSSI_ERROR_MESSAGE::release();
    HssiFrameworkTest::TearDown();
  }

  // Reads the design and makes its part current; `before_design` may edit the netlist.
  void read(const std::string& text) {
    std::string error;
    ASSERT_TRUE(hssi_design_file_read_text(text, "features.hssi", &m_design, &error, DESIGN_FILE_LIMITS(), false)) << error;
    use_part(m_design.part);
    PFLOW_ENV* env = PFLOW_ENV::get();
    env->set_netlist(m_design.netlist.get());
    env->set_chip_db_entry(m_design.chip.get());
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_design.netlist.get());
    env->set_amu(m_amu.get());
    env->set_bpm(m_design.bpm.get());
    m_module.reset(new HSSI_RW_FPP_MODULE());
  }

  // The device step with the core routing and the I/O module's pins before it.
  void create_device() {
    FPP_DEVICE* device = m_module->get_fpp_device();
    fpp_make_core_routing(device);
    CIO_PERIPH_MODULE::create_device(device, DMGR_UTILITY::get_current_device());
    ASSERT_TRUE(m_module->netlist_read_assignments());
    ASSERT_TRUE(m_module->create_device());
  }

  // The design step with the I/O module's cells before it.
  void create_design() {
    m_module->reset_design();
    CIO_PERIPH_MODULE::create_design(m_module->get_fpp_design(), m_design.netlist.get());
    ASSERT_TRUE(m_module->create_design());
  }

  FPP_LOCATION* location(const std::string& name) const {
    for (FPP_LOCATION* l : m_module->get_fpp_device()->get_locations()) {
      if (l->name() == name) return l;
    }
    return nullptr;
  }
  FPP_CELL* cell(const std::string& atom_path) const {
    const CDB_ATOM_NODE* atom = m_design.netlist->find_atom(atom_path);
    return atom != nullptr ? m_module->get_fpp_design()->get_cell_by_payload(atom->get_id()) : nullptr;
  }
  template <class F>
  F* feature() const {
    for (HSSI_FPP_FEATURE* f : m_module->features()) {
      if (auto* typed = dynamic_cast<F*>(f)) return typed;
    }
    return nullptr;
  }
  std::vector<std::string> locations_with(FPP_SYMBOL resource, FPP_SYMBOL value = FPP_NULL) const {
    std::vector<std::string> out;
    for (FPP_LOCATION* l : m_module->get_fpp_device()->get_locations()) {
      if (value ? l->has_resource(resource, value) : l->has_resource(resource)) out.push_back(l->name());
    }
    return out;
  }

  DESIGN_FILE m_design;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
  MODULE_PTR<HSSI_RW_FPP_MODULE> m_module;
};

const char* const k_hip_and_test_design = R"(design feat -part RW-S2
rw_duplex feat|ch0 feat|rc0 feat|pll0
atom feat|hip hssi_pcie_hip_rw
atom feat|hip_lbt hssi_pcie_hip_rw
param feat|hip_lbt enum 8114 1
atom feat|hip_off hssi_pcie_hip_rw
param feat|hip_off enum 8114 0
atom feat|t_pma hssi_te_test
param feat|t_pma string 50 hssi_pma_test
atom feat|t_pcs hssi_te_test
param feat|t_pcs string 50 Hssi_PCS_Test
atom feat|t_none hssi_te_test
)";

// Only the LbT-capable site with a placer location offers LBT_HIP (tile 0's second site; the
// capable hard IP outside the tiles has no location); only the hard IP whose parameter 8114 reads
// 1 requires it.
TEST_F(RwFeaturesTest, HardIpLbtResourceAndRequirement) {
  read(k_hip_and_test_design);
  create_device();
  const FPP_SYMBOL lbt = FPP_SYMBOL::use("LBT_HIP");
  EXPECT_EQ(locations_with(lbt), std::vector<std::string>{"S0_PCIE_HIP1"});
  EXPECT_EQ(location("LOOSE_PCIE_HIP"), nullptr);
  EXPECT_NE(location("S1_PCIE_HIP1"), nullptr);
  create_design();
  EXPECT_TRUE(cell("feat|hip_lbt")->has_requirement(lbt, FPP_NULL));
  EXPECT_FALSE(cell("feat|hip")->has_requirement(lbt));
  EXPECT_FALSE(cell("feat|hip_off")->has_requirement(lbt));
  HSSI_RW_FPP_PCIE_HIP* hip = feature<HSSI_RW_FPP_PCIE_HIP>();
  ASSERT_NE(hip, nullptr);
  EXPECT_EQ(expect_internal_error([&] { hip->atom_uses_lbt(nullptr); }).text(), "atom != NULL");
}

// Test sites offer their die text lower-cased; a test cell requires its IP type lower-cased; a
// site without the text offers nothing and a cell without the parameter requires nothing.
TEST_F(RwFeaturesTest, TestAtomIpTypesIgnoreCase) {
  read(k_hip_and_test_design);
  create_device();
  const FPP_SYMBOL type = FPP_SYMBOL::use("HSSI_TE_TEST_ATOM_IP_TYPE");
  EXPECT_EQ(locations_with(type, FPP_SYMBOL::use("hssi_pcs_test")), (std::vector<std::string>{"S0_TE_TEST0", "S1_TE_TEST0"}));
  EXPECT_EQ(locations_with(type, FPP_SYMBOL::use("hssi_pma_test")), (std::vector<std::string>{"S0_TE_TEST1", "S1_TE_TEST1"}));
  EXPECT_FALSE(location("S0_TE_TEST2")->has_resource(type));
  create_design();
  EXPECT_TRUE(cell("feat|t_pcs")->has_requirement(type, FPP_SYMBOL::use("hssi_pcs_test")));
  EXPECT_TRUE(cell("feat|t_pma")->has_requirement(type, FPP_SYMBOL::use("hssi_pma_test")));
  EXPECT_FALSE(cell("feat|t_none")->has_requirement(type));
}

// Every placer node in the fan-in cone of a listed port (the LC PLL's reference-clock input, the
// master CGBs' clock input) costs 200 more, once, whatever the number of cones it lies in (the
// LC line and the LC PLL's output feed both master CGBs); a node outside every cone keeps its
// cost; a second run adds to the current cost.
TEST_F(RwFeaturesTest, RoutingCostRisesOnceInTheListedPortsCones) {
  read("design feat -part RW-S1\nrw_bonded_group feat|g feat|rc0 feat|pll0 2\n");
  create_device();
  FPP_DEVICE* device = m_module->get_fpp_device();
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  const FPP_SYMBOL lc_refclk = translator->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(9631), 0);
  const FPP_SYMBOL mcgb_clk = translator->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(9633), 0);
  const FPP_SYMBOL loopback = translator->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(7764), 0);
  const FPP_SYMBOL data_in = translator->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6353), 0);
  // The module's own run: the listed ports cost 1 + 200, a port outside every cone 1.
  for (FPP_RR_NODE* node : device->rr_nodes()) {
    if (node->port() == lc_refclk || node->port() == mcgb_clk || node->port() == loopback) {
      EXPECT_EQ(node->base_cost(), 1 + HSSI_FPP_RR_ADJUST::k_cost_step) << node->location()->name();
    }
    if (node->port() == data_in) {
      EXPECT_EQ(node->base_cost(), 1) << node->location()->name();
    }
  }
  std::map<int, int> before;
  for (FPP_RR_NODE* node : device->rr_nodes()) before[node->id()] = node->base_cost();
  HSSI_FPP_RR_ADJUST* adjust = feature<HSSI_FPP_RR_ADJUST>();
  ASSERT_NE(adjust, nullptr);
  ASSERT_TRUE(adjust->create_device());
  int raised = 0;
  for (FPP_RR_NODE* node : device->rr_nodes()) {
    const int delta = node->base_cost() - before[node->id()];
    EXPECT_TRUE(delta == 0 || delta == HSSI_FPP_RR_ADJUST::k_cost_step) << node->id();
    if (delta != 0) ++raised;
  }
  // The LC PLL's input, the reference-clock line, two divider and six RX-buffer loop-back
  // outputs; two master CGB inputs, the LC line and the LC PLL's output.
  EXPECT_EQ(raised, 14);
}

// Cells whose atoms share a location index share a group numbered from 21 with the set's size
// as count; each cell without an index has a group of its own from 1; PMA aux and PM_UC cells
// with one index share one group.
TEST_F(RwFeaturesTest, PmaAuxMergeGroups) {
  read(R"(design feat -part RW-S1
atom feat|aux_a hssi_pma_aux
atom feat|aux_b hssi_pma_aux
atom feat|aux_c hssi_pma_aux
atom feat|aux_d hssi_pma_aux
atom feat|uc_a hssi_pma_uc
atom feat|uc_b hssi_pma_uc
)");
  const std::map<std::string, int> index = {{"feat|aux_a", 7}, {"feat|aux_b", 7}, {"feat|aux_d", 9}, {"feat|uc_a", 9}};
  for (const auto& [path, gid] : index) m_design.netlist->find_atom(path)->set_location_index(gid);
  create_device();
  create_design();
  const FPP_SYMBOL merge = FPP_SYMBOL::use("MERGE_GROUP");
  struct ROW {
    const char* atom;
    int group;
    int count;
  };
  const ROW rows[] = {{"feat|aux_a", 21, 2}, {"feat|aux_b", 21, 2}, {"feat|aux_c", 1, 1},
                      {"feat|aux_d", 22, 2}, {"feat|uc_a", 22, 2},  {"feat|uc_b", 2, 1}};
  for (const ROW& row : rows) {
    FPP_CELL* c = cell(row.atom);
    ASSERT_NE(c, nullptr) << row.atom;
    const FPP_REQUIREMENT* r = c->find_requirement(merge, FPP_VAL(row.group));
    ASSERT_NE(r, nullptr) << row.atom;
    EXPECT_EQ(r->count, row.count) << row.atom;
  }
}

// Unlocated cells count from 1 and skip the located groups' numbers: with 3 located groups (21
// to 23), the 21st unlocated cell gets 24, never 21.
TEST_F(RwFeaturesTest, UnlocatedMergeValuesStayApartFromLocatedGroups) {
  struct ROW {
    int k;
    int located;
    int value;
  };
  const ROW rows[] = {{1, 0, 1}, {20, 3, 20}, {21, 0, 21}, {21, 3, 24}, {22, 3, 25}, {40, 1, 41}};
  for (const ROW& row : rows) {
    EXPECT_EQ(HSSI_FPP_MERGE_PMA_AUX::unlocated_group_value(row.k, row.located), row.value) << row.k << " " << row.located;
    const int last_located = HSSI_FPP_MERGE_PMA_AUX::k_first_located_group + row.located - 1;
    const int v = row.value;
    EXPECT_TRUE(v < HSSI_FPP_MERGE_PMA_AUX::k_first_located_group || v > last_located) << row.k;
  }
}

}  // namespace
