#include "periph/hssi/hssi_reconfig_merge_log.h"

#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_reconfig_op.h"

#define HSSI_SOURCE "periph/hssi/hssi_reconfig_merge_log"

HSSI_RECONFIG_MERGE_LOG::HSSI_RECONFIG_MERGE_LOG() : m_op(HSSI_RECONFIG_OP::get_op()) {}

HSSI_RECONFIG_MERGE_LOG::~HSSI_RECONFIG_MERGE_LOG() = default;

void HSSI_RECONFIG_MERGE_LOG::update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) {
  (void)module;
  m_cells_to_merge.clear();
  for (const FPP_CELL* cell : cells) {
    const CDB_ATOM_NODE* atom = cell != nullptr ? PCC_MODULE::get_atom_from_fpp_cell(cell) : nullptr;
    if (atom != nullptr) m_cells_to_merge.emplace_back(atom->get_id(), atom->get_string_hpath());
  }
}

void HSSI_RECONFIG_MERGE_LOG::update_merged_cell(PCC_MODULE* module, FPP_CELL* merged) {
  (void)module;
  if (m_op == nullptr) return;
  if (merged == nullptr) hssi_internal_error("update_merged_cell(..) needs to know the merged cell", HSSI_SOURCE, __LINE__);
  CDB_ATOM_NODE* kept = PCC_MODULE::get_atom_from_fpp_cell(merged);
  if (kept == nullptr) hssi_internal_error("update_merged_cell(..) needs to know the merged atom", HSSI_SOURCE, __LINE__);
  for (const auto& [id, name] : m_cells_to_merge) {
    if (id != kept->get_id()) m_op->update_merged_atom(kept, id, name);
  }
}
