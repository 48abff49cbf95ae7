/*
 * Turns shared device locations into placement groups. create_design walks the cells twice,
 * because a requirement carries the full number of cells at its location and that number is known
 * only after the walk over the elements has ended: the first walk fills the two location maps, the
 * second turns them into MERGE_GROUP requirements. post_process_legal_placement uses nothing from
 * that step and only writes debug lines.
 */
#include "periph/hssi/hssi_fpp_merge_pma_aux.h"

#include "host/base/cfg.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_utils.h"

namespace {

constexpr CGA_ENUM_DATA_ENUM k_pm_uc_powerdown_mode = static_cast<CGA_ENUM_DATA_ENUM>(8967);

}  // namespace

int HSSI_FPP_MERGE_PMA_AUX::unlocated_group_value(int k, int located_groups) {
  // 1..20 as the numbering has it; from there on past the last located group's number, which
  // the located groups would otherwise share from 21 on.
  if (k < k_first_located_group) return k;
  // With 3 located groups numbered 21 to 23, the 20th cell without a location gets 20 and the 21st
  // gets 21 + 3 = 24, the first number that is still free.
  return k + located_groups;
}

bool HSSI_FPP_MERGE_PMA_AUX::create_design() {
  const FPP_SYMBOL merge_group = FPP_SYMBOL::use("MERGE_GROUP");
  const std::vector<DEV_ELEMENT_ENUM>& elements = m_device_data->get_pma_aux_merge_elements();
  m_location_count.clear();
  m_location_group.clear();
  int next_group = k_first_located_group;
  for (DEV_ELEMENT_ENUM element : elements) {
    const std::vector<FPP_CELL*>& cells = m_fpp_design->get_cells(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cells[i]);
      if (atom == nullptr || atom->get_location_index() == -1) continue;
      const int location = atom->get_location_index();
      hssi_debug_printf("No %d Cell %s is PLACED, GID: %d", static_cast<int>(i), cells[i]->name().c_str(), location);
      // The first cell at a location opens its group with count 1 and takes the next number. Later
      // cells only raise the count, so a location met again under another element keeps its group.
      auto [it, inserted] = m_location_count.try_emplace(location, 1);
      if (inserted) {
        m_location_group[location] = next_group++;
      } else {
        ++it->second;
      }
    }
  }
  const int located_groups = next_group - k_first_located_group;
  int unlocated = 0;
  for (DEV_ELEMENT_ENUM element : elements) {
    const std::vector<FPP_CELL*>& cells = m_fpp_design->get_cells(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cells[i]);
      if (atom == nullptr) continue;
      const int location = atom->get_location_index();
      if (location == -1) {
        hssi_debug_printf("No %d Cell %s is UNPLACED, GID: %d", static_cast<int>(i), cells[i]->name().c_str(), location);
        // The counter runs on across the elements and is raised before use, so the first such cell
        // gets 1 and no two of them share a value.
        cells[i]->add_requirement(FPP_REQUIREMENT(merge_group, FPP_VAL(unlocated_group_value(++unlocated, located_groups)), 1, 0));
      } else {
        hssi_debug_printf("No %d Cell %s is PLACED, GID: %d", static_cast<int>(i), cells[i]->name().c_str(), location);
        // If the first location seen holds three cells, each of them gets value 21 with count 3.
        cells[i]->add_requirement(FPP_REQUIREMENT(merge_group, FPP_VAL(m_location_group[location]), m_location_count[location], 0));
      }
    }
  }
  m_location_count.clear();
  m_location_group.clear();
  return true;
}

bool HSSI_FPP_MERGE_PMA_AUX::post_process_legal_placement() {
  static const bool enabled = cfg_is_on("hssi_rw_fpp_module_enable_a2c", true);
  if (!enabled) return true;
  const DEV_ELEMENT_ENUM pm_uc = m_device_data->get_pm_uc_element();
  for (DEV_ELEMENT_ENUM element : m_device_data->get_pma_aux_merge_elements()) {
    const std::vector<FPP_CELL*>& cells = m_fpp_design->get_cells(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cells[i]);
      if (atom == nullptr || atom->get_location_index() == -1) continue;
      const int location = atom->get_location_index();
      hssi_debug_printf("No %d Cell %s is PLACED, GID: %d", static_cast<int>(i), cells[i]->name().c_str(), location);
      if (element != pm_uc) continue;
      // A mode other than 0 or 1 prints nothing, and an atom whose mode cannot be read is passed
      // over.
      int mode = -1;
      if (!cga_current_interface()->get_enum_data(atom, k_pm_uc_powerdown_mode, &mode)) continue;
      if (mode == 1) hssi_debug_printf("PM_UC %s is Powered Down, GID: %d", cells[i]->name().c_str(), location);
      if (mode == 0) hssi_debug_printf("PM_UC %s is Powered Up, GID: %d", cells[i]->name().c_str(), location);
    }
  }
  return true;
}
