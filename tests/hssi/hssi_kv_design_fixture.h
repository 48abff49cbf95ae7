// Fixture of the KOLVANEV module's design-side tests: a design file read onto its part, the
// module's device step, and the flow's design side on demand.
#pragma once

#include <memory>
#include <string>

#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "tests/hssi/hssi_kv_module_fixture.h"

class KvDesignTest : public HssiModuleKvTest {
 protected:
  void TearDown() override {
    if (module) module->cleanup_design();
    if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
    HssiModuleKvTest::TearDown();
  }
  // Reads the design onto its part and runs the module's device step.
  void load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(hssi_design_file_read_text(text, "test.hssi", &m_design, &error)) << error;
    use_part(m_design.part);
    use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
    PFLOW_ENV::get()->set_netlist(m_design.netlist.get());
    PFLOW_ENV::get()->set_chip_db_entry(m_design.chip.get());
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_design.netlist.get());
    PFLOW_ENV::get()->set_amu(m_amu.get());
    make_module();
    ASSERT_TRUE(module->create_device());
  }
  // The flow's design side: the I/O module's cells, then the module's design step.
  bool design_step() {
    module->reset_design();
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    return module->create_design();
  }
  FPP_DESIGN* design() const { return module->get_fpp_design(); }
  CDB_ATOM_NODE* atom(const std::string& path) const { return m_design.netlist->find_atom(path); }
  FPP_CELL* cell(const std::string& path) const {
    CDB_ATOM_NODE* a = atom(path);
    return a != nullptr ? design()->get_cell_by_payload(a->get_id()) : nullptr;
  }

  DESIGN_FILE m_design;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
};
