// Fixture of the KOLVANEV module tests: a module on a generated KV part with the core's routing
// and the I/O module's locations, and lookups of the part's blocks and symbols.
#pragma once

#include <memory>
#include <string>

#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/amm.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "tests/hssi/hssi_framework_fixture.h"

namespace kv_test {

inline constexpr DEV_ELEMENT_ENUM element(int e) { return static_cast<DEV_ELEMENT_ENUM>(e); }

}  // namespace kv_test

using kv_test::element;

class HssiModuleKvTest : public HssiFrameworkTest {
 protected:
  // Makes the part current and runs the host's I/O device side and the module's device step.
  HSSI_MODULE_KV* device_step(const std::string& part) {
    use_part(part);
    make_module();
    EXPECT_TRUE(module->create_device());
    return module.get();
  }
  // A module on the current device with the core's routing and the I/O module's locations.
  void make_module() {
    module.reset(new HSSI_MODULE_KV());
    fpp_make_core_routing(module->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
  }
  void TearDown() override {
    module.reset();
    HssiFrameworkTest::TearDown();
  }
  const DYGR_PLACE_INFO* place() const { return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info(); }
  FPP_SYMBOL sym(const char* text) const { return FPP_SYMBOL::use(text); }
  FPP_SYMBOL esym(int e) const { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element(e)); }
  // Whether the block and every block above it are enabled.
  bool enabled_path(int gid) const {
    const DEV_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info();
    for (int g = gid; g != DEV_ILLEGAL_GLOBAL_ID; g = place()->get_hierarchy_info()->get_parent(g)) {
      if (!die->is_global_id_enabled(g)) return false;
    }
    return true;
  }

  MODULE_PTR<HSSI_MODULE_KV> module;
};

// A module on a read design's part, with the flow's environment for the design.
class KvDesignTest : public HssiModuleKvTest {
 protected:
  void TearDown() override {
    if (module) module->cleanup_design();
    if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
    HssiModuleKvTest::TearDown();
  }
  // Reads the design onto its part and runs the module's device step.
  void load(const std::string& text) {
    read(text);
    ASSERT_TRUE(module->create_device());
  }
  // Reads the design onto its part and makes the module with the flow's environment for it.
  void read(const std::string& text) {
    std::string error;
    ASSERT_TRUE(hssi_design_file_read_text(text, "test.hssi", &m_design, &error)) << error;
    use_part(m_design.part);
    use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
    PFLOW_ENV::get()->set_netlist(m_design.netlist.get());
    PFLOW_ENV::get()->set_chip_db_entry(m_design.chip.get());
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_design.netlist.get());
    PFLOW_ENV::get()->set_amu(m_amu.get());
    make_module();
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
