#include "periph/hssi/hssi_module_shared.h"

#include <algorithm>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_shared"

bool hssi_user_requirement_text(const HSSI_SUPPLY_REQUIREMENTS& supplies, FPP_SYMBOL dedicated_refclk, FPP_SYMBOL name, std::string* text) {
  if (name == dedicated_refclk && text != nullptr) {
    *text = "a dedicated reference clock input";
    return true;
  }
  return hssi_user_supply_text(supplies, name, text);
}

void hssi_explain_family_resource_failure(PCC_MODULE* module, const PCC_MERGE_LEGALITY& checker, const std::vector<DEV_ELEMENT_ENUM>& merge_elements,
                                          FPP_SYMBOL merge_group, FPP_SYMBOL fxmm_interface_group, HSSI_SUPPLY_REQUIREMENTS supplies,
                                          const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override,
                                          const std::function<MSG_POST*()>& family_message) {
  const PCC_MERGE_ATOM_GROUPS groups("HSSI", &checker, merge_elements.data(), merge_elements.data() + merge_elements.size());
  const HSSI_RESOURCE_FAILURE_RULES rules{&groups, merge_group, fxmm_interface_group, std::move(supplies)};
  hssi_explain_resource_failure(module, rules, failure, msg_override, family_message);
}

void hssi_align_cgbs_with_masters(FPP_DEVICE* device, FPP_SYMBOL cgb_type, FPP_SYMBOL tx_channel_cluster, AMM_ATOM_MOD_UTILITY* amu,
                                  const std::vector<DB_INPUT_PORT_TYPE>& inputs, const std::function<bool(FPP_CELL*)>& is_master) {
  for (FPP_LOCATION* location : device->get_locations(cgb_type)) {
    const std::vector<FPP_CELL*>& cells = location->get_cells();
    if (cells.size() < 2) continue;
    const auto master = std::find_if(cells.begin(), cells.end(), is_master);
    if (master == cells.end()) continue;
    const CDB_ATOM_NODE* master_atom = PCC_MODULE::get_atom_from_fpp_cell(*master);
    if (master_atom == nullptr) hssi_internal_error("master_atom != NULL", HSSI_SOURCE, __LINE__);
    for (FPP_CELL* cell : cells) {
      if (cell == *master || cell->ancestor(tx_channel_cluster) == nullptr) continue;
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
      if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
      hssi_align_cgb_with_master(amu, master_atom, atom, inputs);
    }
  }
}

void hssi_merge_atoms_of_types(PCC_MODULE* module, const PCC_MERGE_LEGALITY& checker, PCC_MERGE_LOG* log, const std::vector<FPP_SYMBOL>& types,
                               FPP_SYMBOL fxmm_type) {
  for (const FPP_SYMBOL type : types) {
    if (type == FPP_NULL) hssi_internal_error("location_symbol != FPP_NULL", HSSI_SOURCE, __LINE__);
    module->merge_atoms_with_custom_checker(type, &checker, log, nullptr, type == fxmm_type);
  }
}
