/*
 * Appends each netlist it is given, repeats included, to one process-wide list, and then passes.
 */
#include "host/netlist/cut_kolvanev_coreclk.h"

bool CUT_KOLVANEV_HSSI_PCS_CORECLK_LEGALITY::are_coreclk_connections_valid() {
  checked_netlists().push_back(m_netlist);
  return true;
}

std::vector<const CDB_ATOM_NETLIST*>& CUT_KOLVANEV_HSSI_PCS_CORECLK_LEGALITY::checked_netlists() {
  static std::vector<const CDB_ATOM_NETLIST*> netlists;
  return netlists;
}
