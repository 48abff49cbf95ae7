#include "host/netlist/cut_rw_hssi_pma_util.h"

#include "host/assign/acf.h"

#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"

namespace {

int current_silicon_rev() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_basic_info() == nullptr) return 0;
  return CUT_RW_HSSI_PMA_UTIL::get_silicon_rev(device->get_basic_info()->get_device_enum());
}

void set_unused_block_parameters(CDB_ATOM_NODE* atom) {
  if (atom == nullptr) return;
  cga_current_interface()->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(CUT_RW_HSSI_PARAM_SILICON_REV), current_silicon_rev());
}

}  // namespace

void CUT_RW_HSSI_PMA_UTIL::set_atom_parameters_for_hssi_pma_aux_atom(CDB_ATOM_NODE* atom) const { set_unused_block_parameters(atom); }

void CUT_RW_HSSI_PMA_UTIL::set_atom_parameters_for_hssi_pma_uc_atom(CDB_ATOM_NODE* atom) const { set_unused_block_parameters(atom); }

int CUT_RW_HSSI_PMA_UTIL::get_silicon_rev(DEV_DEVICE_ENUM device) { return device == DEV_DEVICE_NONE ? 0 : 1; }

namespace {
std::vector<const CDB_ATOM_NETLIST*>& propagated() {
  static std::vector<const CDB_ATOM_NETLIST*> log;
  return log;
}
}  // namespace

void CUT_RW_HSSI_PMA_UTIL::pre_solver_parameter_propagation(const CDB_ATOM_NETLIST* netlist) const { propagated().push_back(netlist); }
const std::vector<const CDB_ATOM_NETLIST*>& CUT_RW_HSSI_PMA_UTIL::propagation_log() { return propagated(); }
void CUT_RW_HSSI_PMA_UTIL::clear_propagation_log() { propagated().clear(); }

HDB_OPTION* CUT_RW_HSSI_PMA_UTIL::get_xcvr_zsf_assignment(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM setting) const {
  return atom != nullptr ? CUT_ACF_ASSIGNMENT_UTIL::get_option_from_acf(atom, setting) : nullptr;
}

bool CUT_RW_HSSI_PMA_UTIL::set_param_of_hssi_atoms_before_placement(CDB_ATOM_NETLIST* netlist) const {
  if (netlist == nullptr) return false;
  const int revision = current_silicon_rev();
  const CGA_ENUM_DATA_ENUM parameter = static_cast<CGA_ENUM_DATA_ENUM>(CUT_RW_HSSI_PARAM_SILICON_REV);
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    const std::string type = WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type());
    if (type.rfind("hssi_pma_", 0) != 0) continue;
    int value = 0;
    if (!cga_current_interface()->get_enum_data(atom, parameter, &value)) cga_current_interface()->set_enum_data(atom, parameter, revision);
  }
  return true;
}
