#pragma once
// Merge log of the periphery module layer: the host's atom-merging routine tells a log, for every
// merge it makes, which placer cells are about to be merged and then which cell survives.

#include <vector>

class FPP_CELL;
class PCC_MODULE;

class PCC_MERGE_LOG {
 public:
  virtual ~PCC_MERGE_LOG() = default;
  // Before a merge: the cells that are about to become one. The base log records nothing.
  virtual void update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) {
    (void)module;
    (void)cells;
  }
  // After the merge: the cell that remains.
  virtual void update_merged_cell(PCC_MODULE* module, FPP_CELL* merged) {
    (void)module;
    (void)merged;
  }
};
