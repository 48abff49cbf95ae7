#pragma once
// PMA parameter rules of the RW family's transceivers, as the compiler utility library gives
// them: the parameters of fitter-inserted PMA auxiliary and micro-controller blocks and the
// silicon revision of a device.

#include <vector>

#include "host/assign/acf_variable_type.h"
#include "host/base/big_time.h"
#include "host/device/dev_device.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class HDB_OPTION;
class CUT_HSSI_NETLIST_UTIL;

// Enumerated parameter that carries the silicon revision on transceiver atoms.
inline constexpr int CUT_RW_HSSI_PARAM_SILICON_REV = 7571;
// The stand-in's voltage rules read and write these atom parameters, each the base plus the
// supply's value: the voltages the atom accepts (string, "10,14": the voltages' values; the
// TERMOLAV rules' parameter), the voltage the user's assignment sets (integer, a voltage's value),
// the supply's voltage after placement (integer, millivolts) and the atom's power mode for it
// (enumerated: the voltage's position among the supply's valid voltages). The atom's data rate is
// the time parameter CUT_RW_HSSI_PARAM_DATA_RATE ("0 Mbps" when it has none).
inline constexpr int CUT_RW_HSSI_PARAM_ACCEPTED_VOLTAGES_BASE = 7000;
inline constexpr int CUT_RW_HSSI_PARAM_USER_VOLTAGE_BASE = 7200;
inline constexpr int CUT_RW_HSSI_PARAM_SUPPLY_MV_BASE = 7300;
inline constexpr int CUT_RW_HSSI_PARAM_POWER_MODE_BASE = 7400;
inline constexpr int CUT_RW_HSSI_PARAM_DATA_RATE = 7500;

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
  // netlist, and, after the work, while a test has made it answer false (fail_before_placement).
  bool set_param_of_hssi_atoms_before_placement(CDB_ATOM_NETLIST* netlist) const;
  static void fail_before_placement(bool fail);
  static void clear_propagation_log();
  // The voltages of the supply that the atom can work with: true with them (the user's voltage
  // alone when the user set one the atom accepts); false when the user's voltage is not among
  // those the atom accepts (the list then holds the accepted ones, the valid settings for its
  // data rate) or when it accepts no valid voltage of the supply (the list then is empty).
  // `data_rate` receives the atom's data rate, `user_voltage` the user's voltage (0: none).
  bool get_power_supply_voltage_for_hssi_atom(const CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply, std::vector<DEV_VOLTAGE_ENUM>& voltages,
                                              BIG_TIME& data_rate, DEV_VOLTAGE_ENUM& user_voltage) const;
  // After placement: the supply's voltage in millivolts, and the power mode that follows it.
  // False for a null atom.
  bool set_power_supply_voltage_param_for_hssi_atom(CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply, int millivolts) const;
  bool set_power_mode_param_for_hssi_atom(CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply, int millivolts) const;

  // The user's transceiver setting of the atom: its instance assignment of that variable, or null.
  HDB_OPTION* get_xcvr_zsf_assignment(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM setting) const;

 private:
  CUT_HSSI_NETLIST_UTIL* m_netlist_util;
};
