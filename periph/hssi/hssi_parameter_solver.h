// The post-fit parameter solver of the RW family: after placement it lets the host's PMA rules
// propagate parameters and the logical-netlist solver make the transceiver atoms' parameters
// consistent, answering the solver's questions about the user's transceiver settings.
#pragma once

#include <cstdint>

class CDB_ATOM_NETLIST;
class CUT_HSSI_NETLIST_UTIL;
class CUT_RW_HSSI_PMA_UTIL;

class HSSI_PARAMETER_SOLVER {
 public:
  // The process-wide solver, made on first use; rebuilt for the flow's current netlist when that
  // is another netlist than the one it was built for (also one made at the same address).
  static HSSI_PARAMETER_SOLVER* get_solver();
  // Deletes the solver with the utilities it made; nothing when there is none.
  static void destroy_solver();

  // Made only through get_solver (public for the tracking allocator).
  HSSI_PARAMETER_SOLVER() = default;
  virtual ~HSSI_PARAMETER_SOLVER();
  HSSI_PARAMETER_SOLVER(const HSSI_PARAMETER_SOLVER&) = delete;
  HSSI_PARAMETER_SOLVER& operator=(const HSSI_PARAMETER_SOLVER&) = delete;

  // Propagates and solves (unless "hssi_disable_atom_solver" is on) and passes the solver's
  // answer on; true when nothing was solved. Dumps the netlist when
  // "hssi_dump_fitter_atom_solver_netlist" is on.
  bool solve_post_fit_atom_parameters();

  CDB_ATOM_NETLIST* get_netlist() const { return m_netlist; }
  CUT_RW_HSSI_PMA_UTIL* get_pma_util() const { return m_pma_util; }

 private:
  // Builds the PMA rules, with a clustering utility, for the flow's current netlist.
  void init();
  // Frees the PMA rules and the clustering utility they were made with.
  void release();

  CDB_ATOM_NETLIST* m_netlist = nullptr;
  CUT_RW_HSSI_PMA_UTIL* m_pma_util = nullptr;
  // The clustering utility the PMA rules were made with (freed with them), and the serial number
  // of the netlist they were built for, which tells a new netlist made at a freed one's address
  // apart from it.
  CUT_HSSI_NETLIST_UTIL* m_netlist_util = nullptr;
  uint64_t m_netlist_serial = 0;

  static HSSI_PARAMETER_SOLVER* s_solver;
};
