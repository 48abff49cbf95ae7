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

#define HSSI_SOURCE "periph/hssi/hssi_module"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// FXMM interfaces

int HSSI_MODULE::get_fxmm_channel_id(const FPP_LOCATION* location, int modulus) {
  static const bool use_pad_channel_id = cfg_is_on("ftv_module_hssi_fxmm_use_pad_hssi_channel_id", false);
  if (location == nullptr) return -1;
  if (use_pad_channel_id) {
    const FPP_LOCATION* channel = location->ancestor(HSSI_RX_CHANNEL_CLUSTER);
    if (channel == nullptr) channel = location->ancestor(HSSI_TX_CHANNEL_CLUSTER);
    if (channel == nullptr) return -1;
    const std::vector<FPP_LOCATION*> pads = channel->descendants(IO_PAD);
    if (pads.empty()) return -1;
    const int pad_gid = pads.front()->gid();
    if (pad_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("pad_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
    const DEV_PAD_INFO* pad_info = get_pad_info();
    const DEV_PAD* pad = pad_info != nullptr ? pad_info->get_pad_by_global_id(pad_gid) : nullptr;
    if (pad == nullptr) hssi_internal_error("pad != NULL", HSSI_SOURCE, __LINE__);
    if (!pad->is_valid_int_enum(DEV_PAD_INT_CHANNEL_NUMBER)) return -1;
    return pad->get_int_data(DEV_PAD_INT_CHANNEL_NUMBER) % modulus;
  }
  const int gid = location->gid();
  if (gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = get_block_hierarchy_info();
  const DYGR_PLACE_INFO* place_info = get_place_info();
  HSSI_ASSERT(hierarchy != NULL && place_info != NULL);
  for (const DEV_ELEMENT_ENUM channel_element : {element(830), element(831)}) {
    const int channel_gid = hierarchy->find_parent(gid, channel_element);
    if (channel_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    const int triplet_gid = hierarchy->get_parent(channel_gid);
    if (triplet_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("triplet_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
    // The channel's number is the count of the triplet's blocks of its element that come before it.
    int channel_id = 0;
    for (int child_gid = hierarchy->get_first_child(triplet_gid); child_gid != channel_gid; child_gid = hierarchy->get_next_sibling(child_gid)) {
      if (child_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("child_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
      const DYGR_PLACE_BLOCK* child = place_info->get_block(child_gid);
      if (child != nullptr && child->element == channel_element) ++channel_id;
    }
    return channel_id;
  }
  return -1;
}

void HSSI_MODULE::unify_fxmm_interface_inputs(const std::vector<FPP_CELL*>& cells, DB_INPUT_PORT_TYPE port) {
  if (cells.empty()) return;
  const CDB_ATOM_NODE* first_atom = get_atom_from_fpp_cell(cells.front());
  if (first_atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
  const CDB_ATOM_TYPE atom_type = first_atom->get_atom_type();
  const WYS_PORT_MAP_ENTRY* input_port_map = WYS_INFO::get_input_port(atom_type, port);
  if (input_port_map == nullptr || input_port_map->size <= 0) {
    hssi_internal_error("input_port_map != NULL && input_port_map->size > 0", HSSI_SOURCE, __LINE__);
  }
  const std::size_t max_port_width = static_cast<std::size_t>(input_port_map->size);
  // A bit beyond the port's width has no slot.
  auto slot_of = [&](const CDB_ATOM_ITERM* iterm) {
    const std::size_t iterm_index = iterm->get_literal_index();
    if (iterm_index >= max_port_width) {
      hssi_internal_error(stl_sprintf("Input %s lies beyond the %d bits of the FXMM interface port", iterm->get_string_hpath().c_str(),
                                      static_cast<int>(max_port_width)),
                          HSSI_SOURCE, __LINE__);
    }
    return iterm_index;
  };

  // The union of the group's driven bits.
  std::vector<CDB_ATOM_ITERM*> unified(max_port_width, nullptr);
  for (FPP_CELL* cell : cells) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
    if (atom->get_atom_type() != atom_type) hssi_internal_error("atom_type == atom->get_atom_type()", HSSI_SOURCE, __LINE__);
    for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (iterm == nullptr || !iterm->is_used_as(port) || iterm->get_source() == nullptr) continue;
      const std::size_t slot = slot_of(iterm);
      // One output driving the bit of several interfaces is one source wherever it is placed.
      if (unified[slot] != nullptr && unified[slot]->get_source() != iterm->get_source() &&
          !same_source_and_location(m_fpp_design.get(), unified[slot], iterm)) {
        hssi_internal_error("Multiple sources are mapped to the same input of an FXMM interface atom", HSSI_SOURCE, __LINE__);
      }
      unified[slot] = iterm;
    }
  }

  // Every atom takes the union's driver on each bit it leaves undriven. An atom keeps no term for
  // a bit it never used, which counts as an undriven bit.
  std::vector<CDB_ATOM_ITERM*> atom_iterm_list;
  for (FPP_CELL* cell : cells) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    atom_iterm_list.assign(max_port_width, nullptr);
    std::vector<bool> driven(max_port_width, false);
    for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (iterm == nullptr || !iterm->is_used_as(port)) continue;
      const std::size_t slot = slot_of(iterm);
      if (iterm->get_source() != nullptr) {
        driven[slot] = true;
        continue;
      }
      if (atom_iterm_list.at(slot) != nullptr) hssi_internal_error("atom_iterm_list.at(iterm_index) == NULL", HSSI_SOURCE, __LINE__);
      atom_iterm_list[slot] = iterm;
    }
    for (std::size_t i = 0; i < max_port_width; ++i) {
      if (driven[i] || unified[i] == nullptr || unified[i]->get_atom() == atom) continue;
      get_amu()->copy_driver(unified[i], atom, port, static_cast<uint16_t>(i));
    }
  }
}
