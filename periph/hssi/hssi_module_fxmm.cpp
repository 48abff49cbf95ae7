/*
 * Gives the module's FXMM interface functions their context: each one forwards to a shared
 * function and adds the module's own device, or its placer design and netlist-editing object, to
 * the caller's arguments. No state is kept and no result is altered on the way.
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

#define HSSI_SOURCE "periph/hssi/hssi_module_fxmm"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// FXMM interfaces

int HSSI_MODULE::get_fxmm_channel_id(const FPP_LOCATION* location, int modulus) { return hssi_get_fxmm_channel_id(m_device, location, modulus); }

// The shared function gets a plain pointer to the design, so ownership stays with the module, and
// the design must have been created before this is called. The cells and the port pass through
// unchanged.
void HSSI_MODULE::unify_fxmm_interface_inputs(const std::vector<FPP_CELL*>& cells, DB_INPUT_PORT_TYPE port) {
  // The object from get_amu() is also the one through which the hard-IP code writes atom
  // parameters, so this step is given access to the netlist as well as to the placer's cells.
  hssi_unify_fxmm_interface_inputs(m_fpp_design.get(), get_amu(), cells, port);
}
