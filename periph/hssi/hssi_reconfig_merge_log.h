// The merge log of one post-placement merge run: tells the reconfiguration operation which atoms
// a merge removed and which one it kept, so that its controller groups follow the merge.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/netlist/cdb.h"
#include "host/pcc/pcc_merge_log.h"

class HSSI_RECONFIG_OP;

class HSSI_RECONFIG_MERGE_LOG : public PCC_MERGE_LOG {
 public:
  // Takes the current reconfiguration operation (none is allowed).
  HSSI_RECONFIG_MERGE_LOG();
  ~HSSI_RECONFIG_MERGE_LOG() override;
  // Remembers the atom ids and instance names of the cells about to be merged.
  void update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) override;
  // Hands the kept atom and every remembered atom other than it to the operation.
  void update_merged_cell(PCC_MODULE* module, FPP_CELL* merged) override;

 private:
  HSSI_RECONFIG_OP* m_op;
  std::vector<std::pair<CDB_ATOM_ID, std::string>> m_cells_to_merge;
};
