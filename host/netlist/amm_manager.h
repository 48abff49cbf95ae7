#pragma once
// The atom-modification manager: tells whether the compilation may modify an atom in a given way.
// An incremental compilation keeps atoms of its preserved partitions as they were fitted; the
// stand-in holds the ids of such atoms (`preserve`) and refuses every modification of them.

#include <unordered_set>

#include "host/netlist/cdb.h"

// Kinds of modification the plug-in asks about (open enumeration).
enum AMM_MODIFICATION_KIND : int { AMM_MODIFICATION_ROTATE_PORTS = 24 };

class AMM_ATOM_MOD_MANAGER {
 public:
  // Whether the atom may be modified in that way: true unless the atom is preserved.
  bool can_modify(const CDB_ATOM_NODE* atom, int kind) const;
  void preserve(CDB_ATOM_ID id) { m_preserved.insert(id); }

 private:
  std::unordered_set<CDB_ATOM_ID> m_preserved;
};
