/*
 * Finds atoms of the current netlist by id and writes their hierarchical names, answering null or
 * an empty string when the netlist or atom is absent.
 */
#include "host/pcc/pflow_netlist_utils.h"

#include <vector>

#include "host/assign/hdb.h"
#include "host/pcc/pflow_env.h"

PFLOW_NETLIST_UTILS* PFLOW_ENV::netlist_utils() const {
  // All calls share this object and point it at the netlist of the moment, so fetch it again after
  // the netlist changes.
  static PFLOW_NETLIST_UTILS utils;
  if (m_netlist == nullptr) return nullptr;
  utils.set_netlist(m_netlist);
  return &utils;
}

CDB_ATOM_NODE* PFLOW_NETLIST_UTILS::get_atom(CDB_ATOM_ID id) const {
  return m_netlist != nullptr ? m_netlist->find_atom(id) : nullptr;
}

HDB_INSTANCE_NAME* PFLOW_NETLIST_UTILS::get_instance_name(CDB_ATOM_ID id) const {
  const CDB_ATOM_NODE* atom = get_atom(id);
  return atom != nullptr ? atom->get_instance_name() : nullptr;
}

std::string PFLOW_NETLIST_UTILS::name_with_units(const HDB_INSTANCE_NAME* name) {
  std::vector<const HDB_INSTANCE_NAME*> levels;
  // Levels are collected from leaf to root and then read backwards, since the path is written from
  // the top down.
  for (const HDB_INSTANCE_NAME* l = name; l != nullptr; l = l->get_parent()) levels.push_back(l);
  std::string out;
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    if (!out.empty()) out += '|';
    if (!(*it)->get_unit_name_str().empty()) out += (*it)->get_unit_name_str() + ":";
    out += (*it)->get_name();
  }
  return out;
}

std::string PFLOW_NETLIST_UTILS::get_atom_name(CDB_ATOM_ID id) const {
  const CDB_ATOM_NODE* atom = get_atom(id);
  return atom != nullptr ? name_with_units(atom->get_instance_name()) : std::string();
}
