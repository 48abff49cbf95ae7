// The compiler utility library's core-clock legality rules of the KOLVANEV family. The stand-in
// has no KOLVANEV transceiver blocks to judge: it records each check (its netlist) and passes.
#pragma once

#include <vector>

class CDB_ATOM_NETLIST;

class CUT_KOLVANEV_HSSI_PCS_CORECLK_LEGALITY {
 public:
  explicit CUT_KOLVANEV_HSSI_PCS_CORECLK_LEGALITY(CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}
  // Records the check and answers true.
  bool are_coreclk_connections_valid();

  // The netlists checked in this process, in order.
  static std::vector<const CDB_ATOM_NETLIST*>& checked_netlists();

 private:
  CDB_ATOM_NETLIST* m_netlist;
};
