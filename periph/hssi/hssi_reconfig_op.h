// The reconfiguration operation: traces the netlist's FXMM reconfiguration interfaces to their
// controllers, groups them, and after placement writes the physical interface and channel
// numbers into the controllers' memories. One process-wide operation at most. Its grouping and
// mapping are not built yet: `build` finds no controller groups and `work` has nothing to do.
#pragma once

#include <string>
#include <vector>

#include "host/base/mem.h"
#include "host/base/mem.h"
#include "host/netlist/cdb.h"

// The FXMM interfaces that share one reconfiguration controller.
class HSSI_RECONFIG_CONTROLLER_GROUP {
 public:
  HSSI_RECONFIG_CONTROLLER_GROUP();
  virtual ~HSSI_RECONFIG_CONTROLLER_GROUP() = default;
  MEM_TRACKED_CLASS_OPERATORS
  // Process-wide: 0 for the first group made, one more for each later one.
  int get_id() const { return m_id; }

 private:
  static int s_next_id;
  int m_id;
};

class HSSI_RECONFIG_OP {
 public:
  // The process-wide operation, or null; makes nothing.
  static HSSI_RECONFIG_OP* get_op();
  // Makes the process-wide operation unless one exists.
  static void create();
  // Deletes the process-wide operation; an internal error when there is none.
  static void destroy();

  HSSI_RECONFIG_OP() = default;
  virtual ~HSSI_RECONFIG_OP();
  HSSI_RECONFIG_OP(const HSSI_RECONFIG_OP&) = delete;
  HSSI_RECONFIG_OP& operator=(const HSSI_RECONFIG_OP&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // Reads the netlist's interfaces and controllers into groups and validates them.
  bool build();
  // The group that holds the FXMM interface atom, or null.
  HSSI_RECONFIG_CONTROLLER_GROUP* find_controller_group_of_fxmm_atom(CDB_ATOM_ID atom_id) const;
  // Runs the mappers and writes every group's memory words; true when there was nothing to do.
  bool work();
  // After a post-placement merge: `removed` (atom id and instance name) was merged into `kept`.
  void update_merged_atom(CDB_ATOM_NODE* kept, CDB_ATOM_ID removed_id, const std::string& removed_name);

 private:
  static HSSI_RECONFIG_OP* s_reconfig_op;
  std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*> m_controller_groups;  // owned
};
