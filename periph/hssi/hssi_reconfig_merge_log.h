// The merge log of one post-placement merge run: tells the reconfiguration operation, for every
// merge, which atom was kept and which atoms were merged into it (with the instance names they
// had), so that its cells follow the merge.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pcc/pcc_merge_log.h"

class HDB_INSTANCE_NAME;
class HSSI_RECONFIG_OP;

class HSSI_RECONFIG_MERGE_LOG : public PCC_MERGE_LOG {
 public:
  // Takes the current reconfiguration operation (none: both calls do nothing).
  HSSI_RECONFIG_MERGE_LOG();
  ~HSSI_RECONFIG_MERGE_LOG() override;
  // Remembers the atom ids and instance names of the cells about to be merged.
  void update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) override;
  // Hands the kept atom and every remembered atom other than it to the operation.
  void update_merged_cell(PCC_MODULE* module, FPP_CELL* merged) override;
  // Whether a decision has been handed to the operation.
  bool merge_decision_recorded() const { return m_merge_decision_recorded; }

 private:
  HSSI_RECONFIG_OP* m_reconfig_op;
  std::vector<uint64_t> m_cell_atom_ids;
  std::vector<HDB_INSTANCE_NAME*> m_cell_instance_names;
  bool m_merge_decision_recorded = false;
};
