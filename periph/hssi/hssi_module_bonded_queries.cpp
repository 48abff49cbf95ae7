/*
 * Answers questions about bonded channels and records which reference clocks feed which channels.
 * Bonding is followed in the netlist from atom to atom, while channel positions come from the
 * bonding utilities, whose per-channel flags are shared state: they must be cleared and set again
 * for a group before a span or cost read from them describes that group. sort_locations relies on
 * two results from here, the cost of a location and the maps from reference clock cluster to
 * driven channels, so the maps have to be filled before it can use them.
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

#define HSSI_SOURCE "periph/hssi/hssi_module_bonded_queries"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// Bonded-channel and channel-location queries

int HSSI_MODULE::get_channel_location_cost(FPP_LOCATION* location, bool use_paired) {
  // With use_paired the cost is read at the duplex partner's location, because sort_locations then
  // orders receive locations by the flags of a transmit group. A location without a partner is
  // costed by its own id.
  int id = location->id();
  if (use_paired) {
    if (FPP_LOCATION* paired = get_paired_channel_location(location)) id = paired->id();
  }
  HSSI_CP_BONDING_UTIL* util = get_cp_bonding_util_of_location(id);
  // A location that no bonding utility covers gets the fixed cost 10000. Since sort_locations
  // orders by ascending cost, it comes after each candidate with a lower cost.
  return util == nullptr ? 10000 : util->get_channel_cost(id);
}

// For each bonded PCS atom, walks along head_iport to the head of its chain, then from the head
// along along_iport to gather the channel clusters. The group is reported when the span of its
// used channels differs from its size: 4 clusters with a span of 5 put the group's master in
// `out`, 4 with a span of 4 add nothing.
void HSSI_MODULE::collect_non_contiguous_bonded_groups(std::vector<CDB_ATOM_NODE*>& out, FPP_SYMBOL cluster_type, DEV_ELEMENT_ENUM pcs_element,
                                                       DB_INPUT_PORT_TYPE along_iport, DB_INPUT_PORT_TYPE head_iport) {
  HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* ctrl_plane_bonding_param_util = hssi_get_util()->find_ctrl_plane_bonding_param_util(pcs_element);
  HSSI_ASSERT(ctrl_plane_bonding_param_util != NULL);
  std::unordered_set<const CDB_ATOM_NODE*> handled;
  for (FPP_CELL* pcs_cell : m_fpp_design->get_cells(m_symbol_table->lookup(pcs_element))) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(pcs_cell);
    if (atom == nullptr) hssi_internal_error("Expect to find a ATOM for pcs_cell", HSSI_SOURCE, __LINE__);
    if (!ctrl_plane_bonding_param_util->is_bonded(atom)) continue;
    CDB_ATOM_NODE* head = follow_bonding_chain(atom, head_iport, cluster_type, nullptr);
    // The head stands for the whole group, so further members that lead to the same head are
    // skipped and the group is reported at most once.
    if (handled.count(head) != 0) continue;
    std::vector<FPP_CELL*> group;
    follow_bonding_chain(head, along_iport, cluster_type, &group);
    HSSI_CP_BONDING_UTIL* util = find_cp_bonding_util_of_group(group);
    // A group without a utility cannot be measured. Its head is not added to `handled`, so the
    // next member repeats the walk and ends here again.
    if (util == nullptr) continue;
    // Marks left by an earlier group or by sort_locations would be counted in the span, so they
    // are cleared before this group is marked.
    util->clear_channel_flags();
    mark_group_channels_used(group);
    const int span = util->get_used_channel_span();
    if (span != static_cast<int>(group.size())) {
      hssi_debug_printf("BONDED CHANNEL COUNT Netlist %d, Device %d", static_cast<int>(group.size()), span);
      out.push_back(bonding_group_master(head, along_iport, ctrl_plane_bonding_param_util));
    }
    handled.insert(head);
  }
}

// Steps from atom to atom through input 0 of along_iport until the utility names one as master. A
// missing term, source or source atom ends the walk, and the head then stands in, so the caller
// still gets an atom to report.
CDB_ATOM_NODE* HSSI_MODULE::bonding_group_master(CDB_ATOM_NODE* head, DB_INPUT_PORT_TYPE along_iport,
                                                 const HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* util) {
  // The chain was walked from `head` before, which stops at a loop: this walk ends.
  for (CDB_ATOM_NODE* atom = head; atom != nullptr;) {
    if (util->is_master(atom)) return atom;
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(along_iport, 0);
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    atom = source != nullptr ? source->get_atom() : nullptr;
  }
  return head;
}

bool HSSI_MODULE::channel_location_has_master_cgb(FPP_LOCATION* channel_cluster_location) {
  HSSI_ASSERT(channel_cluster_location != NULL);
  // The pair gives both halves of the lookup: first is the type of the child location to search,
  // second is the port whose links are examined.
  const FPP_SYMBOL_PAIR pair = oport_enum_to_symbol(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB), DB_OPORT_TX_CGB_TO_SLAVE, 0);
  const FPP_LOCATION* tx_cgb_location = channel_cluster_location->child(pair.first);
  HSSI_ASSERT(tx_cgb_location != NULL);
  for (const FPP_CELL* cell : tx_cgb_location->get_cells()) {
    for (const FPP_LINK* link : cell->get_links(pair.second)) {
      // The cell must be the source of a link on the to-slave port. A CGB that merely sits at the
      // location without driving such a link does not count as a master.
      if (link->source_cell() == cell) return true;
    }
  }
  return false;
}

void HSSI_MODULE::add_cell_location_submessage(MSG_POST* msg, FPP_CELL* channel_cell) {
  HSSI_ASSERT(channel_cell != NULL);
  // A channel without pads (inside a hard IP, or one whose pad went to another channel) is located
  // by its own cell.
  FPP_CELL* cell = get_channel_io_pad_cell(channel_cell);
  if (cell == nullptr) cell = channel_cell;
  // An unplaced cell has no location to name, so the message is left as it was.
  if (cell->location() == nullptr) return;
  msg->add_msg(hssi_make_msg_cell_location(cell->user_cdesc(), fpp_location_user_name(cell->location())));
}

// Traces the PLL's reference clock inputs back to their source cells, through a select mux where
// there is one, and files channel_cell under the id of each reference clock cluster found.
// sort_locations later asks these maps whether a channel driven by the clock is already placed.
void HSSI_MODULE::record_pll_refclk_sources(FPP_CELL* pll_cell, FPP_CELL* channel_cell, bool is_rx) {
  CDB_ATOM_NODE* pll_atom = PCC_MODULE::get_atom_from_fpp_cell(pll_cell);
  if (pll_atom == nullptr) return;
  // The cells that drive `cell` at the inputs of the list.
  std::vector<FPP_CELL*> sources;
  auto add_sources = [&](FPP_CELL* cell, const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& inputs) {
    // Rotatable inputs share their group's logical port: each port is searched once.
    std::vector<FPP_SYMBOL> searched;
    for (const HINF_ROTATED_IPORT& input : inputs) {
      const FPP_SYMBOL port = iport_enum_to_symbol(cell->type(), input.port_type, 0).second;
      if (std::find(searched.begin(), searched.end(), port) != searched.end()) continue;
      searched.push_back(port);
      for (const FPP_LINK* link : cell->get_links(port)) {
        // Only links that end at this very port count, and a link from the cell to itself is no
        // outside source.
        if (link->destination_cell() == cell && link->destination_port() == port && link->source_cell() != cell) sources.push_back(link->source_cell());
      }
    }
  };
  // Gives null for an input that is absent, unconnected, tied or without a source, so callers test
  // one result.
  auto driver_of = [](const CDB_ATOM_ITERM* in) -> CDB_ATOM_NODE* {
    if (in == nullptr || !in->is_connected() || in->is_tied() || in->get_source() == nullptr) return nullptr;
    return in->get_source()->get_atom();
  };
  if (pll_atom->get_default_dev_element() == DEV_ELEMENT_LC_PLL) {
    for (const HINF_ROTATED_IPORT& input : m_data->get_lc_pll_refclk_rotated_iports()) {
      CDB_ATOM_NODE* source = driver_of(pll_atom->get_input_term_by_type(input.port_type, 0));
      if (source == nullptr) continue;
      FPP_CELL* mux_cell = source->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX
                               ? m_fpp_design->get_cell_by_payload(source->get_id())
                               : nullptr;
      if (mux_cell != nullptr) {
        add_sources(mux_cell, m_data->get_lc_refclk_select_mux_rotated_iports());
      } else {
        // Without a mux cell the clock reaches the PLL directly, so the links at the PLL's own
        // port give the source.
        const FPP_SYMBOL port = iport_enum_to_symbol(pll_cell->type(), input.port_type, 0).second;
        for (const FPP_LINK* link : pll_cell->get_links(port)) {
          if (link->destination_cell() == pll_cell && link->destination_port() == port) sources.push_back(link->source_cell());
        }
      }
    }
  } else if (pll_atom->get_default_dev_element() == DEV_ELEMENT_CDR_PLL) {
    // A CDR PLL is traced only through the cell of the atom driving its reference clock input.
    // When that atom has no cell, nothing is recorded.
    CDB_ATOM_NODE* source = driver_of(pll_atom->get_input_term_by_type(DB_IPORT_CDR_PLL_REFCLK, 0));
    FPP_CELL* mux_cell = source != nullptr ? m_fpp_design->get_cell_by_payload(source->get_id()) : nullptr;
    if (mux_cell != nullptr) add_sources(mux_cell, m_data->get_cdr_refclk_select_mux_rotated_iports());
  }
  for (const FPP_CELL* source : sources) {
    // Sources outside a reference clock cluster are dropped. A cluster found twice lists the
    // channel twice, which does not change the answer in sort_locations, as it only asks whether
    // any listed channel is placed.
    const FPP_CELL* refclk = source != nullptr ? source->ancestor(HSSI_REFCLK_CLUSTER) : nullptr;
    if (refclk == nullptr) continue;
    (is_rx ? m_refclk_rx_clusters : m_refclk_tx_clusters)[refclk->id()].push_back(channel_cell);
  }
}
