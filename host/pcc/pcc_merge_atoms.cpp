// Post-placement atom merging of the periphery module layer and the log database's merge log.
#include <algorithm>
#include <map>
#include <utility>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_merge_log.h"
#include "host/pcc/pcc_module.h"

namespace {

// FXMM interfaces merge with their inputs united: each input bit keeps the driver of the first
// atom of the group that drives it, the kept atom first; the other atoms' different drivers of
// that bit are cut (the checker accepted the difference).
void unite_fxmm_inputs(AMM_ATOM_MOD_UTILITY* amu, const std::vector<CDB_ATOM_NODE*>& atoms) {
  std::map<std::pair<DB_INPUT_PORT_TYPE, uint16_t>, const CDB_ATOM_ITERM*> driver;
  std::vector<CDB_ATOM_ITERM*> cut;
  for (const CDB_ATOM_NODE* atom : atoms) {
    for (CDB_ATOM_ITERM* t : atom->get_iterms()) {
      if (!t->is_connected()) continue;
      const auto [it, first] = driver.try_emplace({t->get_any_usage_as(), t->get_literal_index()}, t);
      if (!first && (it->second->get_source() != t->get_source() || it->second->get_tie() != t->get_tie())) cut.push_back(t);
    }
  }
  for (CDB_ATOM_ITERM* t : cut) amu->disconnect(t);
}

}  // namespace

bool PCC_MODULE::merge_atoms_with_custom_checker(FPP_SYMBOL location_type, const PCC_MERGE_LEGALITY* checker, PCC_MERGE_LOG* log,
                                                 const std::vector<FPP_LOCATION*>* locations, bool fxmm) {
  const PCC_MERGE_LEGALITY default_checker;
  if (checker == nullptr) checker = &default_checker;
  const std::vector<FPP_LOCATION*> all = locations != nullptr ? *locations : m_fpp_device->get_locations(location_type);
  bool ok = true;
  for (FPP_LOCATION* location : all) {
    if (location == nullptr || location->get_cells().size() < 2) continue;
    // Groups of (cell, atom), each led by its first member.
    std::vector<std::vector<std::pair<FPP_CELL*, CDB_ATOM_NODE*>>> groups;
    for (FPP_CELL* cell : location->get_cells()) {
      CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
      if (atom == nullptr) continue;
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return checker->can_merge(g.front().second, atom); });
      if (group == groups.end()) {
        groups.push_back({{cell, atom}});
      } else {
        group->push_back({cell, atom});
      }
    }
    for (const auto& group : groups) {
      if (group.size() < 2) continue;
      std::vector<FPP_CELL*> cells;
      std::vector<CDB_ATOM_NODE*> atoms;
      for (const auto& [cell, atom] : group) {
        cells.push_back(cell);
        atoms.push_back(atom);
      }
      if (log != nullptr) log->update_cells_to_merge(this, cells);
      // The kept atom takes over every used output of the others: it gets the terms it lacks.
      for (std::size_t i = 1; m_amu != nullptr && i < atoms.size(); ++i) {
        for (const CDB_ATOM_OTERM* o : atoms[i]->get_oterms()) {
          if (o == nullptr || o->raw_iterm_fanout().empty()) continue;
          if (atoms.front()->get_output_term_by_type(o->get_port_type(), o->get_literal_index()) == nullptr) {
            m_amu->create_oterm(atoms.front(), o->get_port_type(), o->get_literal_index());
          }
        }
      }
      if (fxmm && m_amu != nullptr) unite_fxmm_inputs(m_amu, atoms);
      CDB_ATOM_NODE* merged = nullptr;
      if (m_amu == nullptr || !m_amu->merge_atoms(atoms, atoms.front(), &merged)) {
        ok = false;
        continue;
      }
      if (log != nullptr) log->update_merged_cell(this, cells.front());
    }
  }
  return ok;
}

void PCC_LOGDB_MERGE_LOG::update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) {
  (void)module;
  m_pending.clear();
  for (const FPP_CELL* cell : cells) {
    const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    m_pending.push_back(atom != nullptr ? atom->get_string_hpath() : cell->name());
  }
}

void PCC_LOGDB_MERGE_LOG::update_merged_cell(PCC_MODULE* module, FPP_CELL* merged) {
  (void)module;
  PCC_LOGDB_MERGE_RECORD record;
  record.location = merged != nullptr && merged->location() != nullptr ? merged->location()->name() : std::string();
  const CDB_ATOM_NODE* kept = PCC_MODULE::get_atom_from_fpp_cell(merged);
  record.kept = kept != nullptr ? kept->get_string_hpath() : std::string();
  for (const std::string& name : m_pending) {
    if (name != record.kept) record.merged.push_back(name);
  }
  m_pending.clear();
  records().push_back(std::move(record));
}

std::vector<PCC_LOGDB_MERGE_RECORD>& PCC_LOGDB_MERGE_LOG::records() {
  static std::vector<PCC_LOGDB_MERGE_RECORD> list;
  return list;
}
