/*
 * Gives each placement step a neutral answer through two shared helpers: true for the steps that
 * report success, null for the choice of a next cell. Arguments are left untouched, so a cost or
 * message passed in keeps its value.
 */
#include "periph/hssi/hssi_fpp_feature.h"

#include "host/fpp/fpp_design.h"
#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_module_base.h"

bool HSSI_FPP_FEATURE::create_device() { return hssi_return_true(); }
bool HSSI_FPP_FEATURE::create_design() { return hssi_return_true(); }
bool HSSI_FPP_FEATURE::alter_device() { return hssi_return_true(); }
bool HSSI_FPP_FEATURE::cleanup_device() { return hssi_return_true(); }
bool HSSI_FPP_FEATURE::post_process_legal_placement() { return hssi_return_true(); }

FPP_CELL* HSSI_FPP_FEATURE::next_cell_to_place(FPP_CELL* /*sample*/, const std::vector<FPP_CELL*>& /*suggested*/) {
  return hssi_return_null();
}

bool HSSI_FPP_FEATURE::sort_locations(FPP_CELL* /*sample*/, std::vector<FPP_LOCATION*>& /*candidates*/) { return hssi_return_true(); }

bool HSSI_FPP_FEATURE::can_likely_place(FPP_CELL* /*cell*/, FPP_LOCATION* /*location*/, int* /*cost*/, MSG_POST** /*message*/) {
  return hssi_return_true();
}

bool HSSI_FPP_FEATURE::move(FPP_CELL* /*cell*/, FPP_LOCATION* /*from*/, FPP_LOCATION* /*to*/) { return hssi_return_true(); }

CDB_ATOM_NODE* HSSI_FPP_FEATURE::get_atom_of_cell(const FPP_CELL* cell) const { return PCC_MODULE::get_atom_from_fpp_cell(cell); }

// Stops at the first cell without a location; the design pointer is tested first, as a feature may
// be asked before the module has set it.
bool HSSI_FPP_FEATURE::are_all_cells_placed() const {
  if (m_fpp_design == nullptr) return false;
  for (const FPP_CELL* cell : m_fpp_design->get_cells()) {
    if (cell->location() == nullptr) return false;
  }
  return true;
}
