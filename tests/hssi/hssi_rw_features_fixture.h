// Fixture of the RW features' tests: reads a design text onto its generated RW part and builds
// the module's device and design as the flow does (core routing and the I/O module's pins first).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/design_file.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "tests/hssi/hssi_framework_fixture.h"

class RwFeaturesTest : public HssiFrameworkTest {
 protected:
  void TearDown() override {
    m_module.reset();
    while (HSSI_ERROR_MESSAGE::get_singleton() != nullptr) HSSI_ERROR_MESSAGE::release();
    HssiFrameworkTest::TearDown();
  }

  // Reads the design (replacing one read before) and makes its part current.
  void read(const std::string& text) {
    m_amu.reset();
    m_design = DESIGN_FILE();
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
      if (value ? l->has_resource(resource, value) : l->has_resource(resource)) out.push_back(std::string(l->name()));
    }
    return out;
  }

  DESIGN_FILE m_design;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
  MODULE_PTR<HSSI_RW_FPP_MODULE> m_module;
};
