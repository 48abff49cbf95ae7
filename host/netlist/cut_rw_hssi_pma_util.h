#pragma once
// PMA parameter rules of the RW family's transceivers, as the compiler utility library gives
// them: the parameters of fitter-inserted PMA auxiliary and micro-controller blocks and the
// silicon revision of a device.

#include <vector>

#include "host/assign/acf_variable_type.h"
#include "host/device/dev_device.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class HDB_OPTION;
class CUT_HSSI_NETLIST_UTIL;

// Enumerated parameter that carries the silicon revision on transceiver atoms.
inline constexpr int CUT_RW_HSSI_PARAM_SILICON_REV = 7571;

class CUT_RW_HSSI_PMA_UTIL {
 public:
  // `netlist_util` (may be null) gives the clustering of the netlist to the rules that need it.
  explicit CUT_RW_HSSI_PMA_UTIL(CUT_HSSI_NETLIST_UTIL* netlist_util) : m_netlist_util(netlist_util) {}

  // An inserted block that the design does not use gets the current device's silicon revision
  // (enumerated parameter 7571). Nothing for a null atom.
  void set_atom_parameters_for_hssi_pma_aux_atom(CDB_ATOM_NODE* atom) const;
  void set_atom_parameters_for_hssi_pma_uc_atom(CDB_ATOM_NODE* atom) const;

  // The silicon revision of a device: 0 for no device; every stand-in device is of revision 1.
  static int get_silicon_rev(DEV_DEVICE_ENUM device);

  CUT_HSSI_NETLIST_UTIL* get_netlist_util() const { return m_netlist_util; }

  // Before the post-fit solver runs: the stand-in's rules hold no parameters to propagate, so the
  // call only records the netlist (propagation_log), which shows the order of the steps.
  void pre_solver_parameter_propagation(const CDB_ATOM_NETLIST* netlist) const;
  static const std::vector<const CDB_ATOM_NETLIST*>& propagation_log();
  // The PMA parameters that the rules fix before placement: every PMA atom (a type named
  // "hssi_pma_...") without a silicon revision gets the current device's. False for a null
  // netlist.
  bool set_param_of_hssi_atoms_before_placement(CDB_ATOM_NETLIST* netlist) const;
  static void clear_propagation_log();
  // The user's transceiver setting of the atom: its instance assignment of that variable, or null.
  HDB_OPTION* get_xcvr_zsf_assignment(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM setting) const;

 private:
  CUT_HSSI_NETLIST_UTIL* m_netlist_util;
};
