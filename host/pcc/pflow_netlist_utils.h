#pragma once
// Atom look-ups and names of the current netlist, as the fitter's periphery flow hands them out.

#include <string>

#include "host/netlist/cdb.h"

class HDB_INSTANCE_NAME;

class PFLOW_NETLIST_UTILS {
 public:
  explicit PFLOW_NETLIST_UTILS(const CDB_ATOM_NETLIST* netlist = nullptr) : m_netlist(netlist) {}
  void set_netlist(const CDB_ATOM_NETLIST* netlist) { m_netlist = netlist; }

  // The atom of an id, or null when the netlist has no such atom (any more).
  CDB_ATOM_NODE* get_atom(CDB_ATOM_ID id) const;
  // The atom's name: its hierarchical path with every level that has a unit written
  // "UNIT:NAME" ("top|vel_xcvr_reconfig:rc|lif"); "" for an unknown atom.
  std::string get_atom_name(CDB_ATOM_ID id) const;
  // The atom's instance name, or null.
  HDB_INSTANCE_NAME* get_instance_name(CDB_ATOM_ID id) const;
  // The name of an instance as get_atom_name writes it.
  static std::string name_with_units(const HDB_INSTANCE_NAME* name);

 private:
  const CDB_ATOM_NETLIST* m_netlist;
};
