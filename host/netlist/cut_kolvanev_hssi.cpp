/*
 * Counts transceiver atoms in a netlist without changing them, and runs the logical-netlist solver
 * on a chip's netlist.
 */
#include "host/netlist/cut_kolvanev_hssi.h"

#include "host/netlist/cdb.h"
#include "host/periph/lampas.h"

bool CUT_KOLVANEV_HSSI_NETLIST_OP::check_and_fix_netlist() {
  // Reset first, so repeated checks do not add up and a null netlist leaves zero.
  m_checked = 0;
  if (m_netlist == nullptr) return false;
  for (CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE)) {
    const int type = atom->get_atom_type();
    if (type >= 550 && type <= 569) ++m_checked;
  }
  return true;
}

// The caller owns the solver and releases it through destroy_solver.
CUT_HSSI_PARAMETER_SOLVER* CUT_HSSI_PARAMETER_SOLVER::create_solver(CDB_CHIP_DB_ENTRY* chip) { return new CUT_HSSI_PARAMETER_SOLVER(chip); }

void CUT_HSSI_PARAMETER_SOLVER::destroy_solver(CUT_HSSI_PARAMETER_SOLVER* solver) { delete solver; }

// The flag has no effect on the result.
bool CUT_HSSI_PARAMETER_SOLVER::solve(bool) {
  CDB_ATOM_NETLIST* netlist = m_chip != nullptr ? m_chip->get_atom_netlist() : nullptr;
  return netlist != nullptr && LAMPAS::solve_logical_netlist(netlist, solver_name(), nullptr);
}
