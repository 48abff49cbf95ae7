/*
 * Sorts netlist atoms into merge groups and passes group numbers on to placer cells as MERGE_GROUP
 * requirements. add_atoms_from_design must run first, since add_requirement looks up the atom's
 * group in the table it fills. A group number is an index into m_groups and m_group_elements, and
 * the two lookup maps store the same numbers, so the four containers change together. When the
 * placer can't meet such a requirement, create_error_msg words the failure.
 */
#include "host/pcc/pcc_merge_atom_groups.h"

#include <algorithm>
#include <cstdarg>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pflow_env.h"

namespace {

const uint32_t k_merge_msg_ids[] = {170003u};
const MSG_POST_TYPE k_merge_msg_types[] = {MSG_POST_TYPE_ERROR};
// The count is the length of both tables, whose entries pair up by position: a new message id
// needs its type at the same index and a larger count.
const MSG_ID_REGISTRAR k_merge_msg_registrar(k_merge_msg_ids, k_merge_msg_types, 1);

void pcc_debug(const char* format, ...) HOST_PRINTF_FORMAT(1, 2);
void pcc_debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  msg_local_vdebug("PCC", 1, format, args);
  va_end(args);
}

}  // namespace

bool PCC_MERGE_LEGALITY::can_merge(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  return a != nullptr && b != nullptr && a->get_atom_type() == b->get_atom_type();
}

std::size_t PCC_MERGE_LEGALITY::merge_key(const CDB_ATOM_NODE* atom) const { return static_cast<std::size_t>(atom->get_atom_type()); }

// m_checker may point at this object's own m_default_checker. A null begin or end leaves the
// element list empty, so no atom is grouped.
PCC_MERGE_ATOM_GROUPS::PCC_MERGE_ATOM_GROUPS(const std::string& name, const PCC_MERGE_LEGALITY* checker, const DEV_ELEMENT_ENUM* begin,
                                             const DEV_ELEMENT_ENUM* end)
    : m_name(name), m_checker(checker != nullptr ? checker : &m_default_checker), m_merge_group(FPP_SYMBOL::use("MERGE_GROUP")) {
  if (begin != nullptr && end != nullptr) m_elements.assign(begin, end);
}

FPP_RESOURCE* PCC_MERGE_ATOM_GROUPS::create_resource_for_merging(bool flag, FPP_SYMBOL name) { return FPP_RESOURCE::create_merge(name, flag); }

void PCC_MERGE_ATOM_GROUPS::add_atoms_from_design(CDB_ATOM_NETLIST* netlist) {
  if (netlist == nullptr) return;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    // Atoms already in a group are skipped, so a second call adds just the new ones and keeps
    // earlier group numbers.
    if (atom == nullptr || m_group_of.count(atom->get_id()) != 0) continue;
    const DEV_ELEMENT_ENUM element = atom->get_default_dev_element();
    if (std::find(m_elements.begin(), m_elements.end(), element) == m_elements.end()) continue;
    const std::size_t key = m_checker->merge_key(atom) * 0x9e3779b97f4a7c15ull + static_cast<std::size_t>(element);
    std::vector<int>& candidates = m_groups_by_key[key];
    int group = -1;
    for (std::size_t i = 0; i < candidates.size() && group < 0; ++i) {
      const int g = candidates[i];
      // The key is a hash, so groups of another element can land in the same bucket; the element
      // itself has to be compared.
      if (m_group_elements[static_cast<std::size_t>(g)] != element) continue;
      // The first atom stands for its whole group, so a custom can_merge has to give the same
      // answer for any member.
      const CDB_ATOM_NODE* first = netlist->find_atom(m_groups[static_cast<std::size_t>(g)].front());
      if (m_checker->can_merge(first, atom)) group = g;
    }
    if (group < 0) {
      // The new group's number is the size before it is added: with two groups present, the third
      // becomes number 2.
      group = static_cast<int>(m_groups.size());
      m_groups.emplace_back();
      m_group_elements.push_back(element);
      candidates.push_back(group);
    }
    m_groups[group].push_back(atom->get_id());
    m_group_of.emplace(atom->get_id(), group);
  }
}

int PCC_MERGE_ATOM_GROUPS::group_of(uint32_t atom_id) const {
  auto it = m_group_of.find(atom_id);
  return it == m_group_of.end() ? -1 : it->second;
}

bool PCC_MERGE_ATOM_GROUPS::add_requirement(FPP_CELL* cell) {
  // The payload is read as an atom id, so a cell without one, such as a cluster, gets no
  // requirement here; the overload below takes the atom explicitly.
  if (cell == nullptr || cell->payload() == FPP_NO_PAYLOAD) return false;
  const int group = group_of(static_cast<uint32_t>(cell->payload()));
  if (group < 0) return false;
  FPP_REQUIREMENT requirement(m_merge_group, FPP_NULL, 1, 0);
  requirement.group = group;
  cell->add_requirement(requirement);
  return true;
}

bool PCC_MERGE_ATOM_GROUPS::add_requirement(FPP_CELL* cell, CDB_ATOM_NODE* atom, int count) {
  if (cell == nullptr || atom == nullptr) return false;
  const int group = group_of(atom->get_id());
  if (group < 0) return false;
  FPP_REQUIREMENT requirement(m_merge_group, FPP_NULL, count, 0);
  requirement.group = group;
  cell->add_requirement(requirement);
  return true;
}

void PCC_MERGE_ATOM_GROUPS::clear() {
  // Group numbers restart at 0 afterwards, so requirements given earlier must not be mixed with
  // those of newly built groups.
  m_groups.clear();
  m_group_elements.clear();
  m_group_of.clear();
  m_groups_by_key.clear();
}

void PCC_MERGE_ATOM_GROUPS::print_debug_msgs() const {
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  for (std::size_t g = 0; g < m_groups.size(); ++g) {
    std::string atoms;
    for (uint32_t id : m_groups[g]) {
      // An atom that can't be found, or a missing netlist, falls back to the bare id.
      const CDB_ATOM_NODE* atom = netlist != nullptr ? netlist->find_atom(id) : nullptr;
      atoms += " " + (atom != nullptr ? atom->get_string_hpath() : std::to_string(id));
    }
    pcc_debug("merge group %s_%zu:%s", m_name.c_str(), g, atoms.c_str());
  }
}

MSG_POST* PCC_MERGE_ATOM_GROUPS::create_error_msg(PCC_MODULE* module, const FPP_FAILED_CONSTRAINT& failure) const {
  if (failure.cell == nullptr) return nullptr;
  const std::string name = module != nullptr ? module->user_name(failure.cell, true) : failure.cell->name();
  MSG_POST* msg = new MSG_E(nullptr);
  msg->fill_args("Can't place %1!s!: it cannot share any of the %2!d! locations tried with the cells placed there/EPCC_MERGE_GROUP_CONFLICT",
                 name.c_str(), static_cast<int>(failure.tried_locations.size()));
  msg->set_id(170003u);
  return msg;
}
