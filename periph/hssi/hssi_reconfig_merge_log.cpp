/*
 * Brackets each merge with two calls that share state: update_cells_to_merge() stores atom ids and
 * instance names in two parallel lists, and update_merged_cell() reports them against the
 * surviving atom and empties the lists. The calls must alternate, since ids still present at the
 * start of the first call mean the previous merge was not closed. Ids and names are taken
 * beforehand, so the second call looks up only the survivor's atom.
 */
#include "periph/hssi/hssi_reconfig_merge_log.h"

#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_reconfig_op.h"

#define HSSI_SOURCE "periph/hssi/hssi_reconfig_merge_log"

HSSI_RECONFIG_MERGE_LOG::HSSI_RECONFIG_MERGE_LOG() : m_reconfig_op(HSSI_RECONFIG_OP::get_op()) {}

HSSI_RECONFIG_MERGE_LOG::~HSSI_RECONFIG_MERGE_LOG() = default;

void HSSI_RECONFIG_MERGE_LOG::update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) {
  (void)module;
  if (!m_cell_atom_ids.empty()) {
    hssi_internal_error("Multiple update_cells_to_merge() called without calling update_merged_cell()", HSSI_SOURCE, __LINE__);
  }
  if (m_reconfig_op == nullptr) return;
  for (const FPP_CELL* cell : cells) {
    if (cell == nullptr) hssi_internal_error("cell != NULL", HSSI_SOURCE, __LINE__);
    const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (atom == nullptr) {
      hssi_internal_error("update_cells_to_merge(..) needs an atom payload to log the instance names", HSSI_SOURCE, __LINE__);
    }
    m_cell_atom_ids.push_back(atom->get_id());
    m_cell_instance_names.push_back(atom->get_instance_name());
  }
}

void HSSI_RECONFIG_MERGE_LOG::update_merged_cell(PCC_MODULE* module, FPP_CELL* merged) {
  (void)module;
  if (m_reconfig_op == nullptr) return;
  if (merged == nullptr) hssi_internal_error("update_merged_cell(..) needs to know the merged cell", HSSI_SOURCE, __LINE__);
  const CDB_ATOM_NODE* kept = PCC_MODULE::get_atom_from_fpp_cell(merged);
  if (kept == nullptr) hssi_internal_error("update_merged_cell(..) needs to know the merged atom", HSSI_SOURCE, __LINE__);
  for (std::size_t i = 0; i < m_cell_atom_ids.size(); ++i) {
    // The survivor is itself among the remembered cells: with ids 7, 9, 12 and survivor 9, the
    // operation gets (9, 7) and (9, 12).
    if (m_cell_atom_ids[i] == kept->get_id()) continue;
    m_reconfig_op->update_merge_decisions(kept->get_id(), m_cell_atom_ids[i], m_cell_instance_names[i]);
    m_merge_decision_recorded = true;
  }
  m_cell_atom_ids.clear();
  m_cell_instance_names.clear();
}
