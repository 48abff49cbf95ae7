/*
 * Matches hard-IP cells that need a special ability with the sites that have it, through one
 * symbol used on both sides. create_device offers it as a resource on capable sites, and
 * create_design asks for it on the cells that atom_uses_lbt picks. That virtual test is the
 * family-specific part: the base class answers false, so it adds no requirement, while the RW
 * class reads a parameter of the atom.
 */
#include "periph/hssi/hssi_rw_fpp_pcie_hip.h"

#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"

#define HSSI_SOURCE "periph/hssi/hssi_rw_fpp_pcie_hip"

namespace {

constexpr CGA_ENUM_DATA_ENUM k_hip_lbt_enable = static_cast<CGA_ENUM_DATA_ENUM>(8114);

}  // namespace

HSSI_FPP_PCIE_HIP::HSSI_FPP_PCIE_HIP() : m_lbt_hip_symbol(FPP_SYMBOL::use("LBT_HIP")) {}

bool HSSI_FPP_PCIE_HIP::is_lbt_capable_location(unsigned gid) {
  const DEV_DIE_INFO* die = m_device_info->get_die_info();
  bool capable = false;
  const int id = static_cast<int>(gid);
  // The die is asked whether it holds this item before the value is read; a missing die or item
  // leaves the site not capable.
  if (die != nullptr && die->can_give_bool_data(id, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE)) {
    capable = die->get_bool_data(id, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE);
  }
  return capable;
}

bool HSSI_FPP_PCIE_HIP::atom_uses_lbt(CDB_ATOM_NODE* /*atom*/) { return false; }

bool HSSI_FPP_PCIE_HIP::create_device() {
  const DEV_ELEMENT_ENUM hip = m_device_data->get_pcie_hip_element();
  if (hip == DEV_ELEMENT_INVALID) return true;
  const DYGR_PLACE_INFO* place = m_device_info->get_place_info();
  const int count = place->get_num_element(hip);
  for (int i = 0; i < count; ++i) {
    const int gid = place->get_global_id(hip, i);
    FPP_LOCATION* location = m_fpp_device->get_location_by_payload(gid);
    // Instances without a placer location are passed over, as there is nothing to attach the
    // resource to.
    if (location == nullptr || !is_lbt_capable_location(static_cast<unsigned>(gid))) continue;
    location->add_resource(FPP_RESOURCE::create_constant(m_lbt_hip_symbol, FPP_NULL, 1), true);
  }
  return true;
}

bool HSSI_FPP_PCIE_HIP::create_design() {
  const DEV_ELEMENT_ENUM hip = m_device_data->get_pcie_hip_element();
  if (hip == DEV_ELEMENT_INVALID) return true;
  for (FPP_CELL* cell : m_fpp_design->get_cells(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(hip))) {
    CDB_ATOM_NODE* atom = get_atom_of_cell(cell);
    // The null test must stay in front, because the RW override asserts on a null atom.
    if (atom != nullptr && atom_uses_lbt(atom)) cell->add_requirement(FPP_REQUIREMENT(m_lbt_hip_symbol, FPP_NULL, 1, 0));
  }
  return true;
}

bool HSSI_RW_FPP_PCIE_HIP::atom_uses_lbt(CDB_ATOM_NODE* atom) {
  HSSI_ASSERT(atom != NULL);
  int value = 0;
  // A parameter that cannot be read counts as not requested, the same as any value other than 1.
  return cga_current_interface()->get_enum_data(atom, k_hip_lbt_enable, &value) && value == 1;
}
