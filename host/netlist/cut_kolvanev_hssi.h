#pragma once
// The compiler utility library's KOLVANEV transceiver operations that the KV module calls on the
// atom netlist, and the host's post-fit parameter solver.

#include <string>

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;

// The family's netlist check before the design is built. The stand-in's KOLVANEV atoms carry
// nothing it would fix: it walks the netlist, counts the transceiver atoms it checked (atom types
// 550 to 569) and answers true; a null netlist answers false.
class CUT_KOLVANEV_HSSI_NETLIST_OP {
 public:
  CUT_KOLVANEV_HSSI_NETLIST_OP(CDB_ATOM_NETLIST* netlist, AMM_ATOM_MOD_UTILITY* amu) : m_netlist(netlist), m_amu(amu) {}
  bool check_and_fix_netlist();
  int get_checked_count() const { return m_checked; }

 private:
  CDB_ATOM_NETLIST* m_netlist;
  AMM_ATOM_MOD_UTILITY* m_amu;
  int m_checked = 0;
};

// The host's post-fit parameter solver on a chip entry: `solve` hands the chip's atom netlist to
// the logical-netlist solver (LAMPAS) under the name "HSSI_POST_FIT" and answers its result; no
// netlist answers false.
class CUT_HSSI_PARAMETER_SOLVER {
 public:
  static CUT_HSSI_PARAMETER_SOLVER* create_solver(CDB_CHIP_DB_ENTRY* chip);
  static void destroy_solver(CUT_HSSI_PARAMETER_SOLVER* solver);
  virtual ~CUT_HSSI_PARAMETER_SOLVER() = default;
  virtual bool solve(bool post_fit);
  static const char* solver_name() { return "HSSI_POST_FIT"; }

 protected:
  explicit CUT_HSSI_PARAMETER_SOLVER(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}

 private:
  CDB_CHIP_DB_ENTRY* m_chip;
};
