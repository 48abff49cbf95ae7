// The KOLVANEV module's atom merging after placement: TX CGB atoms that share a block with a
// master CGB take its clock selection, then the equivalent atoms of each mergeable block type are
// merged, every merge logged for the logging database and the reconfiguration operation.
#include "periph/hssi/hssi_module_kv.h"

#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/pcc/pcc_merge_log.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_shared.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_kv_merge"

namespace {

// The block types whose atoms merge, in merge order; the FXMM interface (1066) merges with its
// inputs united. The TX serializer never merges here.
constexpr int k_merge_elements[] = {1851, 1892, 1888, 1887, 1066, 1157};

}  // namespace

bool HSSI_MODULE_KV::merge_atoms() {
  CUT_KOLVANEV_HSSI_MERGE_LEGALITY checker;
  std::vector<FPP_SYMBOL> types;
  for (int e : k_merge_elements) types.push_back(element_symbol(e));
  hssi_run_logged_merges(this, [&](PCC_MERGE_LOG* log) {
    fixup_merged_atom_mappings();
    hssi_merge_atoms_of_types(this, checker, log, types, element_symbol(1066));
  });
  return true;
}

void HSSI_MODULE_KV::fixup_merged_atom_mappings() {
  const std::vector<DB_INPUT_PORT_TYPE> inputs = {hssi_kv::iport(6801), hssi_kv::iport(6799), hssi_kv::iport(6800), hssi_kv::iport(6803)};
  // The master: a PLL channel's CGB, or one that drives other CGBs.
  hssi_align_cgbs_with_masters(m_fpp_device.get(), element_symbol(1892), HSSI_TX_CHANNEL_CLUSTER, get_amu(), inputs, [&](FPP_CELL* cell) {
    return cell->ancestor(CDR_PLL_CHANNEL_CLUSTER) != nullptr || !find_slave_cgb_cells(cell, false).empty();
  });
}
