// The KOLVANEV module's atom merging after placement: TX CGB atoms that share a block with a
// master CGB take its clock selection, then the equivalent atoms of each mergeable block type are
// merged, every merge logged for the logging database and the reconfiguration operation.
#include "periph/hssi/hssi_module_kv.h"

#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/pcc/pcc_merge_log.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_kv_merge"

namespace {

// The block types whose atoms merge, in merge order; the FXMM interface (1066) merges with its
// inputs united. The TX serializer never merges here.
constexpr int k_merge_elements[] = {1851, 1892, 1888, 1887, 1066, 1157};

}  // namespace

bool HSSI_MODULE_KV::merge_atoms() {
  CUT_KOLVANEV_HSSI_MERGE_LEGALITY checker;
  hssi_run_logged_merges(this, [&](PCC_MERGE_LOG* log) {
    fixup_merged_atom_mappings();
    for (int e : k_merge_elements) {
      const FPP_SYMBOL location_symbol = element_symbol(e);
      if (location_symbol == FPP_NULL) hssi_internal_error("location_symbol != FPP_NULL", HSSI_SOURCE, __LINE__);
      merge_atoms_with_custom_checker(location_symbol, &checker, log, nullptr, e == 1066);
    }
  });
  return true;
}

void HSSI_MODULE_KV::fixup_merged_atom_mappings() {
  const std::vector<DB_INPUT_PORT_TYPE> inputs = {hssi_kv::iport(6801), hssi_kv::iport(6799), hssi_kv::iport(6800), hssi_kv::iport(6803)};
  for (FPP_LOCATION* location : m_fpp_device->get_locations(element_symbol(1892))) {
    const std::vector<FPP_CELL*>& cells = location->get_cells();
    if (cells.size() < 2) continue;
    // The master: a PLL channel's CGB, or one that drives other CGBs.
    FPP_CELL* master = nullptr;
    for (FPP_CELL* cell : cells) {
      if (cell->ancestor(CDR_PLL_CHANNEL_CLUSTER) != nullptr || !find_slave_cgb_cells(cell, false).empty()) {
        master = cell;
        break;
      }
    }
    if (master == nullptr) continue;
    const CDB_ATOM_NODE* master_atom = PCC_MODULE::get_atom_from_fpp_cell(master);
    if (master_atom == nullptr) hssi_internal_error("master_atom != NULL", HSSI_SOURCE, __LINE__);
    for (FPP_CELL* cell : cells) {
      if (cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) == nullptr) continue;
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
      if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
      if (atom != master_atom) hssi_align_cgb_with_master(get_amu(), master_atom, atom, inputs);
    }
  }
}
