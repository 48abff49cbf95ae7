#pragma once
// Merge log of the periphery module layer: the host's atom-merging routine tells a log, for every
// merge it makes, which placer cells are about to be merged and then which cell survives.

#include <string>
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

// The merge log of the log database: every merge, with the names of the atoms merged away (taken
// before the merge) and of the atom kept, goes to a process-wide list that reports read.
struct PCC_LOGDB_MERGE_RECORD {
  std::string location;             // the location's name
  std::string kept;                 // the kept atom's hierarchical name
  std::vector<std::string> merged;  // the atoms merged into it
};

class PCC_LOGDB_MERGE_LOG : public PCC_MERGE_LOG {
 public:
  void update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) override;
  void update_merged_cell(PCC_MODULE* module, FPP_CELL* merged) override;

  // Every merge recorded in this process, in order; `clear` forgets them.
  static std::vector<PCC_LOGDB_MERGE_RECORD>& records();

 private:
  std::vector<std::string> m_pending;  // names of the cells' atoms about to be merged
};
