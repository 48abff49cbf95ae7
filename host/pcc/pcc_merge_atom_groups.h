// Merge groups of the periphery module layer: atoms of mergeable elements that a legality
// checker accepts as interchangeable may share one placer location. The cells of a group carry
// the group's MERGE_GROUP requirement (null value, the group in FPP_REQUIREMENT::group); a
// location offers merging through a merge resource.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "host/device/dev_element.h"
#include "host/fpp/fpp_symbol.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class FPP_CELL;
class FPP_RESOURCE;
class MSG_POST;
class PCC_MODULE;
struct FPP_FAILED_CONSTRAINT;

// Decides whether two atoms may be merged into one. The default accepts atoms of one atom type.
class PCC_MERGE_LEGALITY {
 public:
  virtual ~PCC_MERGE_LEGALITY() = default;
  virtual bool can_merge(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
  // A key that is equal for any two atoms that can_merge accepts (the grouping compares an atom
  // only with groups of its key). The default: the atom type.
  virtual std::size_t merge_key(const CDB_ATOM_NODE* atom) const;
};

class PCC_MERGE_ATOM_GROUPS {
 public:
  // Groups named "<name>_<n>"; only atoms of the elements in [begin, end) are grouped. A null
  // checker means the default one.
  PCC_MERGE_ATOM_GROUPS(const std::string& name, const PCC_MERGE_LEGALITY* checker, const DEV_ELEMENT_ENUM* begin,
                        const DEV_ELEMENT_ENUM* end);

  // A merge resource named by the symbol, to be added to a location that cells of a merge group
  // may share. The flag is recorded with the resource.
  static FPP_RESOURCE* create_resource_for_merging(bool flag, FPP_SYMBOL name);

  // Groups the netlist's atoms of the mergeable elements (every atom, child netlists included,
  // in the netlist's order): an atom joins the first group of its element whose first atom the
  // checker accepts it with, else it starts a group. Only groups of the atom's merge key are
  // asked.
  void add_atoms_from_design(CDB_ATOM_NETLIST* netlist);
  // Gives the cell the MERGE_GROUP requirement of its atom's group; nothing when the atom is in
  // no group. Returns whether it added one.
  bool add_requirement(FPP_CELL* cell);
  // Gives the cell the MERGE_GROUP requirement of `atom`'s group with the count; false when the
  // atom is in no group.
  bool add_requirement(FPP_CELL* cell, CDB_ATOM_NODE* atom, int count);
  // The error that explains a failed MERGE_GROUP requirement (EPCC_MERGE_GROUP_CONFLICT, 170003):
  // the cell, by the module's user name, could share none of the locations tried with the cells
  // there. A new message the caller owns; null without a cell.
  MSG_POST* create_error_msg(PCC_MODULE* module, const FPP_FAILED_CONSTRAINT& failure) const;
  // Forgets every group (requirements already given stay).
  void clear();
  // One debug line per group ("PCC" domain, level 1): its name and atoms.
  void print_debug_msgs() const;

  // The group of an atom (by id), or -1; the groups' atom ids.
  int group_of(uint32_t atom_id) const;
  const std::vector<std::vector<uint32_t>>& groups() const { return m_groups; }
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
  const PCC_MERGE_LEGALITY* m_checker;
  PCC_MERGE_LEGALITY m_default_checker;
  std::vector<DEV_ELEMENT_ENUM> m_elements;
  std::vector<std::vector<uint32_t>> m_groups;
  std::vector<DEV_ELEMENT_ENUM> m_group_elements;
  std::unordered_map<uint32_t, int> m_group_of;
  // The groups by (element, merge key) hash, in creation order.
  std::unordered_map<std::size_t, std::vector<int>> m_groups_by_key;
  FPP_SYMBOL m_merge_group;
};
