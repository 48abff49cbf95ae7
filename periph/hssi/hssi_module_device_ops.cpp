/*
 * Answers questions about the placer's device and the pad table for the rest of the module. Two
 * steps scan the device data and leave their results in members, a count of reference-clock
 * divider locations and a set of pad ids, so they have to run before those members are read. The
 * other two keep no results: one hands out the routing node of a location's port, making it on
 * first use, and one tells whether a power supply concerns a location type.
 */
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_internal.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/msg/msg.h"
#include "host/fpp/fpp_placer.h"
#include "host/assign/hdb.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/assign/acf_variable_type.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_merge_log.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_channel_placement_planner.h"
#include "periph/hssi/hssi_connectivity_check.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_design_creator.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_device_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_port_rotation.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_device_ops"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// Device-side operations

FPP_RR_NODE* HSSI_MODULE::get_or_create_port_rr_node(FPP_LOCATION* location, FPP_SYMBOL port) {
  // Looking up first keeps a single node for a port of a location, so callers can ask in any order
  // and still link to the same node.
  if (FPP_RR_NODE* existing = location->rr_node(port)) return existing;
  FPP_RR_NODE* port_rr_node = FPP_RR_NODE::create(location, port);
  HSSI_ASSERT(port_rr_node != NULL);
  return port_rr_node;
}

void HSSI_MODULE::count_refclk_divider_locations() {
  // Reset before counting, so that a second call does not add to the first.
  m_num_refclk_locations = 0;
  const DYGR_PLACE_INFO* place_info = get_place_info();
  // Without placement data the count is 0, and the member stays at zero.
  const int count = place_info != nullptr ? place_info->get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK) : 0;
  for (int i = 0; i < count; ++i) {
    // Not every element index needs to have a location: with 6 elements of which 2 give null, the
    // result is 4.
    if (get_refclk_divider_location(i) != nullptr) ++m_num_refclk_locations;
  }
}

// Adds to the set without clearing it; a repeated call over the same pads leaves it unchanged.
void HSSI_MODULE::collect_flagged_pad_ids() {
  const DEV_PAD_INFO* pads = get_pad_info();
  if (pads == nullptr) return;
  for (int i = 0; i < pads->get_num_pads(); ++i) {
    const DEV_PAD* pad = pads->get_pad(i);
    if (pad == nullptr) continue;
    // Each value is read only after its validity test. A pad that lacks the dedicated flag is
    // skipped and not taken as "not dedicated"; only pads that are reference-clock capable and
    // explicitly not dedicated get in.
    if (pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID) && pad->is_valid_bool_enum(DEV_PAD_BOOL_REFCLK_CAPABLE) &&
        pad->get_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE) && pad->is_valid_bool_enum(DEV_PAD_BOOL_DEDICATED_REFCLK) &&
        !pad->get_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK)) {
      m_rx_pin_refclk_pad_ids.insert(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    }
  }
}

bool HSSI_MODULE::is_location_type_on_power_supply(DEV_POWER_SUPPLY_ENUM power_supply, FPP_SYMBOL location_type) const {
  HSSI_ASSERT(power_supply != DEV_POWER_SUPPLY_INVALID);
  HSSI_ASSERT(location_type != FPP_NULL);
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  const bool tx_buffer = location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_BUF);
  const bool rx_buffer = location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_RX_BUF);
  const bool channel = location_type == HSSI_TX_CHANNEL_CLUSTER || location_type == HSSI_RX_CHANNEL_CLUSTER;
  // The supply is compared by number. For example, supply 9 with an LC PLL location gives false,
  // while supply 21 with the same location gives true.
  switch (static_cast<int>(power_supply)) {
    case 9:
      return tx_buffer || rx_buffer || channel;
    case 18:
      return location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP);
    case 21:
    case 22:
    case 23:
      return tx_buffer || rx_buffer || channel || location_type == HSSI_REFCLK_CLUSTER ||
             location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_CDR_PLL) ||
             location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_LC_PLL);
    default:
      // No value is returned after this call, so the branch counts on the internal error not
      // coming back.
      hssi_internal_error("Unknown power_type", HSSI_SOURCE, __LINE__);
  }
}
