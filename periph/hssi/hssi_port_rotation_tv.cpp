/*
 * Makes the atom netlist agree with the placed and routed transceiver design. Where a route enters
 * or leaves a block on another port than the netlist names, the term moves to the routed port and
 * the atom's select parameters follow. Clock-input moves run from the device's rotation records
 * through the routed links to rotate_iterm, which edits at once or keeps the move in
 * m_buffered_swaps; unbuffer_swaps commits the kept moves, and report_moves must come last because
 * it reads and clears what was noted. Output rotation reconnects fan-outs, and the FXMM fix-up
 * permutes bus bits by their drivers' channels. Control-plane bonding picks masters, marks slave
 * sides and rewires the chains in placement order, in that sequence.
 */
#include "periph/hssi/hssi_port_rotation_tv.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/netlist/amm.h"
#include "host/netlist/amm_manager.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_clk_sel_mapper.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_port_rotation_log.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_port_rotation_tv"

namespace {

// The port-group argument of the clock-select mapper lookups here, in both directions. A value
// turned into a port and a port turned back into a value must use one group to refer to the same
// select.
constexpr int k_clock_port_group = 7;

// The CGB's xN inputs move together with the other ports of their row; the first port is the key.
constexpr std::array<std::array<int, 6>, 4> k_bundle_rows = {{{6814, 6810, 6818, 6822, 6806, 6826},
                                                              {6813, 6809, 6817, 6821, 6805, 6825},
                                                              {6815, 6811, 6819, 6823, 6807, 6827},
                                                              {6816, 6812, 6820, 6824, 6808, 6828}}};

// Finds a row by its first port only. For example 6815 gives row 2, while 6811, which sits in the
// same row, gives -1; a caller must therefore hold the key port and test for a negative result.
int bundle_row_of(int key) {
  for (std::size_t i = 0; i < k_bundle_rows.size(); ++i)
    if (k_bundle_rows[i][0] == key) return static_cast<int>(i);
  return -1;
}

// The reference-clock muxes' select value v (3 to 26) names k_refclk_select_iports[v - 3].
constexpr int k_refclk_first_select = 3;
// The position carries the meaning, since the ports are not in numeric order: value 3 is index 0
// and names 6727, value 15 is index 12 and names 6730, value 26 is index 23 and names 6741.
// Adding, removing or reordering an entry changes what the later select values stand for.
constexpr std::array<int, 24> k_refclk_select_iports = {6727, 6726, 6728, 6729, 6731, 6732, 6733, 6734, 6735, 6736, 6737, 6738,
                                                        6730, 6739, 6740, 6742, 6743, 6744, 6745, 6746, 6747, 6748, 6749, 6741};

// Takes a plain int so that the entries of the port tables and the port enum's values can both be
// traced by name.
const char* iport_name(int port) { return DBS_TRANSLATOR::get_iport_type_name(static_cast<DB_INPUT_PORT_TYPE>(port)); }

// An input term that carries a signal: it exists, is connected and is not tied to VCC or GND.
bool is_live(const CDB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected() && !iterm->is_vcc() && !iterm->is_gnd(); }

// The atom-modification manager's permission to rotate the atom's ports (none: allowed).
bool may_rotate_ports(const CDB_ATOM_NODE* atom) {
  // Without a manager there is nothing that freezes atoms, so the rotation is allowed.
  const AMM_ATOM_MOD_MANAGER* manager = PFLOW_ENV::get()->amm();
  return manager == nullptr || manager->can_modify(atom, AMM_MODIFICATION_ROTATE_PORTS);
}

// The setting is read on the first call and kept for the rest of the process, so a later change
// has no effect. It matters only for an input that already sits on its routed port: when it is on,
// no port mapping is recorded for an atom that may not be modified. A real move asks
// may_rotate_ports whatever this returns.
bool dont_rotate_ports_on_post_fit_atoms() {
  static const bool on = cfg_is_on("zic_dont_rotate_ports_on_post_fit_xcvr_atoms", true);
  return on;
}

// The x1 clock-source value of the port: the mapper's answer for the TX CGB.
int map_x1_clock_source(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port, uint16_t index, int old_value) {
  // The null pointer carries no data; its type picks the mapper overload for the x1 clock source.
  // The old value goes in as well, because the answer for a port can depend on the select that the
  // atom had.
  return CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_from_input_port(static_cast<CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_SEL_ENUM*>(nullptr),
                                                                              type, k_clock_port_group, port, index, old_value);
}

}  // namespace

// The block types of a link's source and destination elements; an element or port that names
// nothing, or an element without a block type, is an internal error.
std::pair<FPP_SYMBOL, FPP_SYMBOL> HSSI_PORT_ROTATION::link_block_types(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type,
                                                                     DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type) const {
  // The checks here and below lean on hssi_internal_error not coming back: the code after a failed
  // check goes on to use the very value that was found bad.
  if (src_dev_type == DEV_ELEMENT_INVALID || src_port_type == DB_MAX_OUTPUT_PORT_TYPE) {
    hssi_internal_error("src_dev_type != DEV_ELEMENT_INVALID && src_port_type != DB_MAX_OUTPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  }
  if (dst_dev_type == DEV_ELEMENT_INVALID || dst_port_type == DB_MAX_INPUT_PORT_TYPE) {
    hssi_internal_error("dst_dev_type != DEV_ELEMENT_INVALID && dst_port_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  }
  const FPP_SYMBOL src_blk_type = m_module->dev_element_enum_to_symbol(src_dev_type);
  if (src_blk_type == FPP_NULL) hssi_internal_error("src_blk_type != FPP_NULL", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL dst_blk_type = m_module->dev_element_enum_to_symbol(dst_dev_type);
  if (dst_blk_type == FPP_NULL) hssi_internal_error("dst_blk_type != FPP_NULL", HSSI_SOURCE, __LINE__);
  return {src_blk_type, dst_blk_type};
}

// ---------------------------------------------------------------------------------------------
// HSSI_TERMOLAV_PORT_ROTATION

HSSI_TERMOLAV_PORT_ROTATION::HSSI_TERMOLAV_PORT_ROTATION(HSSI_MODULE* module) : HSSI_PORT_ROTATION(module) {
  hssi_debug_printf(" HSSI_TERMOLAV_PORT_ROTATION constructor...");
}

HSSI_TERMOLAV_PORT_ROTATION::~HSSI_TERMOLAV_PORT_ROTATION() { hssi_debug_printf(" HSSI_TERMOLAV_PORT_ROTATION destructor..."); }

// Tells the input ports whose moves are held back until the links have been walked. The range 6726
// to 6749 is exactly the set of ports in k_refclk_select_iports, and 6813 to 6816 are the keys of
// k_bundle_rows. The ranges have gaps, so a port such as 6802 is not buffered.
bool HSSI_TERMOLAV_PORT_ROTATION::is_buffered_iport_type(DB_INPUT_PORT_TYPE t) {
  return (t >= 6726 && t <= 6749) || (t >= 6799 && t <= 6801) || t == 6803 || (t >= 6813 && t <= 6816) || t == 9605 || t == 9606;
}

// A select value that maps to no single input port names two sources at once.
// fixup_params_for_deferred_atoms uses this answer to choose between its one-port and its two-port
// path.
bool HSSI_TERMOLAV_PORT_ROTATION::is_cgb_clock_source_without_iport(int x1_clock_source_sel) {
  return CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_to_input_port(CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM, k_clock_port_group,
                                                                            x1_clock_source_sel) == DB_MAX_INPUT_PORT_TYPE;
}

// Walks the links of the rotatable input groups, then completes the port mapping, then commits the
// buffered moves and reports. The commit has to wait for the end of the walk: inputs of one atom
// can trade places, and the full set of its moves is known only when its links have been seen.
void HSSI_TERMOLAV_PORT_ROTATION::fixup_netlist_for_clock_input_rotation() {
  hssi_debug_printf("%s fixup_netlist_for_clock_input_rotation", HSSI_MODULE::debug_prefix());
  const HINF_DEVICE_DATA* data = m_hssi_module->get_device_data();
  HSSI_ASSERT(data != NULL);
  const HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  HSSI_ASSERT(device_info != NULL);
  for (const HINF_IPORT_ROTATION_INFO& entry : data->get_iport_rotation_infos()) {
    // A group whose element lies outside the HSSI section of the device is left as the netlist has
    // it.
    if (!device_info->is_element_in_section(entry.element, HINF_DEVICE_SECTION_HSSI)) continue;
    // The source ports that reach some rotatable port of the group, in the record's order.
    std::set<HINF_ELEMENT_OPORT_INFO> sources;
    for (const HINF_ROTATED_IPORT& iport : entry.iports) {
      // A null set means that the device knows no source for this port, so the port adds nothing
      // to the sources but is still tried as a destination below.
      if (const HSSI_DEVICE_INFO::OPORT_SET* set = device_info->find_iport_src_oport_set({entry.element, iport.port_type, iport.index})) {
        sources.insert(set->begin(), set->end());
      }
    }
    // Tries each collected source with each port of the group, not just with the ports it was
    // found for. The netlist may hold the signal on a port other than the routed one, so the term
    // has to be looked for on the whole group. Two sources and three ports make six calls.
    for (const HINF_ELEMENT_OPORT_INFO& src : sources) {
      for (const HINF_ROTATED_IPORT& iport : entry.iports) {
        fixup_netlist_for_link_routing_in_input_port_rotation(src.element, src.port_type, src.index, entry.element, iport.port_type,
                                                              iport.index);
      }
    }
  }

  HSSI_LOGICAL_PHYSICAL_MAPPING* mapping = HSSI_LOGICAL_PHYSICAL_MAPPING::get();
  // Gives the connected rotatable inputs a mapping entry when the mapping knows of atoms updated
  // earlier, then stops the recording. This stands before unbuffer_swaps, so a term whose move is
  // buffered is still met on its old port here.
  if (!mapping->get_previously_updated_atoms().empty()) {
    const FPP_SYMBOL cdr_refclk_blk_type = m_hssi_module->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX);
    if (cdr_refclk_blk_type == FPP_NULL) hssi_internal_error("cdr_refclk_blk_type != FPP_NULL", HSSI_SOURCE, __LINE__);
    record_connected_iports(cdr_refclk_blk_type, data->get_cdr_refclk_select_mux_rotated_iports());
    const FPP_SYMBOL tx_cgb_blk_type = m_hssi_module->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
    if (tx_cgb_blk_type == FPP_NULL) hssi_internal_error("tx_cgb_blk_type != FPP_NULL", HSSI_SOURCE, __LINE__);
    record_connected_iports(tx_cgb_blk_type, data->get_tx_cgb_clkcdr_rotated_iports());
    mapping->set_recording(false);
  }
  // Commits the buffered moves first, because the commit notes further moves and writes the
  // deferred select values. A report made earlier would miss both.
  unbuffer_swaps();
  report_moves();
  hssi_debug_printf("%s fixup_netlist_for_clock_input_rotation .. DONE", HSSI_MODULE::debug_prefix());
}

// Handles one pair of source port and destination port over all cells of the destination's type.
// For an input driven by that source it finds the routed link between the two placed parent cells,
// asks routed_input on which port the route enters, and moves the term if that differs from the
// netlist. The parameters and the logical-to-physical mapping are then updated to match.
void HSSI_PORT_ROTATION::fixup_netlist_for_link_routing_in_input_port_rotation(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type,
                                                                             uint16_t src_port_index, DEV_ELEMENT_ENUM dst_dev_type,
                                                                             DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_port_index) {
  const bool check_post_fit = dont_rotate_ports_on_post_fit_atoms();
  const auto [src_blk_type, dst_blk_type] = link_block_types(src_dev_type, src_port_type, dst_dev_type, dst_port_type);

  // Both pairs hold the type of the enclosing cell that carries the links and the port's symbol on
  // that cell. They are used below with ancestor() and with get_links() respectively.
  const FPP_SYMBOL_PAIR src_pair = m_module->oport_enum_to_symbol(src_blk_type, src_port_type, src_port_index);
  const FPP_SYMBOL_PAIR dst_pair = m_module->iport_enum_to_symbol(dst_blk_type, dst_port_type, dst_port_index);
  // The die data may be missing without harm as long as no link needs it; the assertion further
  // down catches the first link that does.
  const DYGR_DIE_INFO* die = m_module->get_device() != nullptr ? m_module->get_device()->get_die_info()->get_dygr_die_info() : nullptr;
  const DYGR_ROUTE_INFO* route_info = die != nullptr ? die->get_route_info() : nullptr;
  const DYGR_PLACE_INFO* place_info = die != nullptr ? die->get_place_info() : nullptr;
  // A copy: the walk edits atoms, not cells, but the list must not move under it.
  const std::vector<FPP_CELL*> cells = m_design->get_cells(dst_blk_type);
  for (FPP_CELL* cell : cells) {
    if (cell == nullptr) hssi_internal_error("cell != NULL", HSSI_SOURCE, __LINE__);
    CDB_ATOM_NODE* dst_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (dst_atom == nullptr) hssi_internal_error("dst_atom != NULL", HSSI_SOURCE, __LINE__);
    CDB_ATOM_ITERM* dst_iterm = dst_atom->get_input_term_by_type(dst_port_type, dst_port_index);
    // An open input or one on VCC or GND has no routed signal to compare.
    if (!is_live(dst_iterm)) continue;
    // A term tied to a logical constant has no source and so no link to follow.
    if (dst_iterm->is_tied()) continue;
    const CDB_ATOM_OTERM* src_oterm = dst_iterm->get_source(CDB_TRAVERSE);
    if (src_oterm == nullptr) hssi_internal_error("src_oterm != NULL", HSSI_SOURCE, __LINE__);
    CDB_ATOM_NODE* src_atom = src_oterm->get_atom();
    if (src_atom == nullptr) hssi_internal_error("src_atom != NULL", HSSI_SOURCE, __LINE__);
    // The same input port can be fed by another kind of source or by another bit of this one. Such
    // a term belongs to the call made for its own source, so it is passed over, not reported.
    if (src_atom->get_default_dev_element() != src_dev_type || !src_oterm->is_used_as(src_port_type) ||
        src_oterm->get_literal_index() != src_port_index) {
      continue;
    }
    // The snapshot has to be taken before the first edit of the atom. It is taken even if no move
    // follows, which costs nothing in the report because that goes by the noted moves.
    note_parameters_before_rotation(dst_atom);
    // A cell's payload is the id of its atom, which is how the walk gets from the netlist driver
    // back to the placed cell.
    FPP_CELL* src_cell = m_design->get_cell_by_payload(static_cast<int>(src_atom->get_id()));
    if (src_cell == nullptr) hssi_internal_error("src_cell != NULL", HSSI_SOURCE, __LINE__);
    if (src_cell->type() != src_blk_type) hssi_internal_error("Incorrect Source type", HSSI_SOURCE, __LINE__);
    FPP_CELL* src_parent_cell = src_cell->ancestor(src_pair.first);
    if (src_parent_cell == nullptr) hssi_internal_error("src_parent_cell != NULL", HSSI_SOURCE, __LINE__);
    FPP_CELL* dst_parent_cell = cell->ancestor(dst_pair.first);
    if (dst_parent_cell == nullptr) hssi_internal_error("dst_parent_cell != NULL", HSSI_SOURCE, __LINE__);
    // Without four known locations there is no placement to match, so an unplaced end leaves the
    // netlist unchanged.
    if (src_cell->location() == nullptr || src_parent_cell->location() == nullptr || cell->location() == nullptr ||
        dst_parent_cell->location() == nullptr) {
      continue;
    }

    for (FPP_LINK* link : dst_parent_cell->get_links(dst_pair.second)) {
      if (link->destination_cell() != dst_parent_cell || link->destination_port() != dst_pair.second) {
        hssi_internal_error("link.dst() == dst_parent_cell && link.dst_port() == dst_parent_type_port_symbol_pair.second", HSSI_SOURCE,
                            __LINE__);
      }
      const FPP_CELL* link_src = link->source_cell();
      // A link may name another cell object than the one reached through the netlist. It counts as
      // the same source when the type and the location are equal, since both cells then stand for
      // the same physical block.
      const bool same_source = link_src == src_parent_cell ||
                               (link_src->type() == src_parent_cell->type() && link_src->location() == src_parent_cell->location());
      if (!same_source || link->source_port() != src_pair.second) continue;

      // The route runs from source to destination, so its first node must lie at the source parent
      // and its last at the destination parent. Two nodes are the minimum for that.
      const std::vector<FPP_RR_NODE*>& rr_nodes = fpp_get_route(link);
      if (rr_nodes.size() < 2) hssi_internal_error("rr_nodes.size() >= 2", HSSI_SOURCE, __LINE__);
      if (rr_nodes.front()->location() != src_parent_cell->location()) hssi_internal_error("Incorrect Source location", HSSI_SOURCE, __LINE__);
      if (rr_nodes.back()->location() != dst_parent_cell->location()) hssi_internal_error("Incorrect Dest location", HSSI_SOURCE, __LINE__);
      // The routing element that enters the block is the node before the port's node; a node
      // without one stands between it and a single crossbar fan-out.
      std::size_t re_position = rr_nodes.size() - 2;
      int dst_re_gid = PCC_MODULE::get_gid_from_fpp_rr_node(rr_nodes[re_position]);
      if (dst_re_gid == DEV_ILLEGAL_GLOBAL_ID && rr_nodes[re_position]->fanout().size() == 1 && rr_nodes.size() >= 3) {
        // One step back is enough, and the size test keeps the position in range: a route of three
        // nodes goes from position 1 to 0, while a route of two already starts at 0 and has
        // nothing before it.
        re_position -= 1;
        dst_re_gid = PCC_MODULE::get_gid_from_fpp_rr_node(rr_nodes[re_position]);
      }
      if (dst_re_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("dst_re_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);

      HSSI_ASSERT(route_info != NULL && place_info != NULL);
      const std::pair<DB_INPUT_PORT_TYPE, uint16_t> routed = routed_input(route_info, place_info, dst_re_gid, dst_dev_type, cell->location());
      // The element found does not serve an input of this cell's block, so the link says nothing
      // about the port and the term stays.
      if (routed.first == DB_MAX_INPUT_PORT_TYPE) continue;

      // Netlist and route agree. The port is still recorded as mapped to itself, so that the
      // mapping also covers inputs that did not have to move.
      if (routed.first == dst_port_type && routed.second == dst_port_index) {
        if (check_post_fit && !may_rotate_ports(dst_atom)) {
          hssi_debug_printf("ZIC: Skip rotating ports on post-fit atom %d", static_cast<int>(dst_atom->get_id()));
        } else {
          HSSI_LOGICAL_PHYSICAL_MAPPING::get()->record_port_swap(dst_atom, dst_port_type, dst_port_type);
        }
        continue;
      }

      hssi_debug_printf("%s %s (Atom ID %d) %s needs its iterms rotated to match placement", trace_prefix(),
                        WYS_INFO::get_wysiwyg_string_name(dst_atom->get_atom_type(), PFLOW_ENV::get()->user_family()),
                        static_cast<int>(dst_atom->get_id()), dst_atom->get_string_hpath().c_str());
      // The refusal is posted as a message and the walk goes on; neither the terms nor the
      // parameters of the atom are touched.
      if (!may_rotate_ports(dst_atom)) {
        refuse_rotation(dst_atom, dst_port_type, routed.first);
        continue;
      }
      trace_indent(true);
      // The bundle table holds one port per column and no bit numbers, hence the demand that both
      // indexes are 0.
      if (rotates_as_bundle(dst_atom, dst_port_type)) {
        if (dst_port_index != 0 || routed.second != 0) hssi_internal_error("No support for fixup of bus ports", HSSI_SOURCE, __LINE__);
        const int current_bundle_type_index = bundle_row_of(dst_port_type);
        const int routed_bundle_type_index = bundle_row_of(routed.first);
        if (current_bundle_type_index < 0 || routed_bundle_type_index < 0) {
          hssi_internal_error("current_bundle_type_index >= 0 && routed_bundle_type_index >= 0", HSSI_SOURCE, __LINE__);
        }
        // Ports trade by column, from the netlist's row to the routed row. For example a move from
        // 6813 (row 1) to 6815 (row 2) also takes 6809 to 6811, 6817 to 6819, 6821 to 6823, 6805
        // to 6807 and 6825 to 6827.
        const std::array<int, 6>& current_row = k_bundle_rows[static_cast<std::size_t>(current_bundle_type_index)];
        const std::array<int, 6>& routed_row = k_bundle_rows[static_cast<std::size_t>(routed_bundle_type_index)];
        for (std::size_t column = 0; column < current_row.size(); ++column) {
          hssi_debug_printf("%s rotate iterm from %s %d --> %s %d", trace_prefix(), iport_name(current_row[column]), 0,
                            iport_name(routed_row[column]), 0);
          move_bus(dst_atom, static_cast<DB_INPUT_PORT_TYPE>(current_row[column]), static_cast<DB_INPUT_PORT_TYPE>(routed_row[column]));
        }
      } else {
        hssi_debug_printf("%s rotate iterm from %s %d --> %s %d", trace_prefix(), iport_name(dst_port_type), dst_port_index,
                          iport_name(routed.first), routed.second);
        move_input(dst_atom, dst_port_type, dst_port_index, routed.first, routed.second);
      }
      trace_indent(false);
      // Must follow the move. The move may have put the atom into m_buffered_swaps, and the
      // parameter fix-up looks there to decide whether it writes a select now or leaves it to
      // unbuffer_swaps.
      fixup_atom_parameters_for_iterm_rotation(dst_atom, dst_port_type, dst_port_index, routed.first, routed.second);
      HSSI_LOGICAL_PHYSICAL_MAPPING::get()->record_port_swap(dst_atom, dst_port_type, routed.first);
    }
  }
}

// Turns the routing element through which a route enters into the input port and bit of the
// destination block. It returns DB_MAX_INPUT_PORT_TYPE when neither the element nor one of its
// fan-outs belongs to an input of the block at dst_location.
std::pair<DB_INPUT_PORT_TYPE, uint16_t> HSSI_PORT_ROTATION::routed_input(const DYGR_ROUTE_INFO* route_info, const DYGR_PLACE_INFO* place_info,
                                                                      int entry_gid, DEV_ELEMENT_ENUM dst_dev_type,
                                                                      const FPP_LOCATION* dst_location) const {
  // The top bit is cleared for the record lookup alone. The port lookup further down gets the id
  // unchanged.
  const DYGR_ROUTE_RECORD entry = route_info->get_route_record(static_cast<uint32_t>(entry_gid) & 0x7fffffffu);
  if (!entry) hssi_internal_error("re != NULL", HSSI_SOURCE, __LINE__);
  // The entry element itself when it serves an input of the block, else the first of its fan-outs
  // that does.
  std::vector<int> candidates = {entry_gid};
  for (uint32_t i = 0; i < entry.get_num_fanouts(); ++i) candidates.push_back(static_cast<int>(entry.get_fanout_gid(i)));
  for (const int re_gid : candidates) {
    if (re_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("dst_re_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
    const DYGR_ROUTE_RECORD re = route_info->get_route_record(static_cast<uint32_t>(re_gid) & 0x7fffffffu);
    if (!re) hssi_internal_error("re != NULL", HSSI_SOURCE, __LINE__);
    // The block is found from the element's own coordinates and sub-position, then checked twice:
    // the element must be of a kind that serves this block's inputs, and the block must stand at
    // the destination cell's location. The second check keeps a neighbouring block, reached
    // through another fan-out, from being taken for the destination.
    const int dst_blk_gid = place_info->get_global_id(dst_dev_type, re.get_x(), re.get_y(), re.get_sub_position());
    if (dst_blk_gid == DEV_ILLEGAL_GLOBAL_ID || !m_module->is_blk_input_re_dev_type(dst_blk_gid, re.get_element_type())) continue;
    if (m_module->get_fpp_device()->get_location_by_payload(dst_blk_gid) != dst_location) continue;
    const std::pair<DB_INPUT_PORT_TYPE, uint16_t> routed = m_module->input_re_gid_to_input_port_index_pair(dst_blk_gid, re_gid);
    // At this point the element is known to be an input of the right block, so a lookup without a
    // port means inconsistent device data and not just an element to skip.
    if (routed.first == DB_MAX_INPUT_PORT_TYPE) {
      hssi_internal_error("routed_iport_index_pair.first != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    }
    return routed;
  }
  return {DB_MAX_INPUT_PORT_TYPE, 0};
}

// Only the key ports 6813 to 6816 start a bundle move. The other five ports of a row travel with
// their key and are not recognised here, which keeps a row from being moved once per port.
bool HSSI_PORT_ROTATION::rotates_as_bundle(const CDB_ATOM_NODE* /*atom*/, DB_INPUT_PORT_TYPE port) { return port >= 6813 && port <= 6816; }

void HSSI_PORT_ROTATION::move_input(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_port, uint16_t old_index, DB_INPUT_PORT_TYPE new_port,
                                    uint16_t new_index) {
  rotate_iterm(atom, old_port, old_index, new_port, new_index);
}

void HSSI_PORT_ROTATION::move_bus(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_port, DB_INPUT_PORT_TYPE new_port) {
  rotate_iterm_bus(atom, old_port, new_port);
}

void HSSI_PORT_ROTATION::refuse_rotation(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, DB_INPUT_PORT_TYPE routed_port) {
  // The incremental compilation keeps this atom's post-fit netlist, which no longer matches its
  // placement: the user's partitions prevent the fix-up.
  MSG_POST* msg = hssi_make_msg_zic_cannot_merge_across_partitions();
  // The message names the input by its present port and by the port the route uses, so that the
  // user can see which connection is stuck.
  msg->add_msg(hssi_make_msg_hssi_instance_name(stl_sprintf("Input %s of %s must move to %s to match its placement, but its partition keeps the post-fit netlist",
                                                            iport_name(port), atom->get_string_hpath().c_str(), iport_name(routed_port))));
  msg->post();
  // The message was made here and is deleted here once it has been posted.
  hssi_delete_msg(msg);
}

const char* HSSI_PORT_ROTATION::trace_prefix() const { return HSSI_MODULE::debug_prefix(); }

void HSSI_PORT_ROTATION::trace_indent(bool in) const {
  // The indent is kept by HSSI_MODULE and shared by its traces, so a call with true needs a
  // matching call with false on the same path.
  if (in) {
    HSSI_MODULE::debug_indent();
  } else {
    HSSI_MODULE::debug_unindent();
  }
}

// Makes sure that each live rotatable input of the given block type has a mapping entry, including
// inputs that no routed link led to. It changes no terms and its result is true for any input.
bool HSSI_TERMOLAV_PORT_ROTATION::record_connected_iports(FPP_SYMBOL blk_type, const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& iports) {
  HSSI_LOGICAL_PHYSICAL_MAPPING* mapping = HSSI_LOGICAL_PHYSICAL_MAPPING::get();
  for (FPP_CELL* cell : m_design->get_cells(blk_type)) {
    if (cell == nullptr) hssi_internal_error("cell != NULL", HSSI_SOURCE, __LINE__);
    const CDB_ATOM_NODE* dst_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (dst_atom == nullptr) hssi_internal_error("dst_atom != NULL", HSSI_SOURCE, __LINE__);
    for (const HINF_ROTATED_IPORT& iport : iports) {
      if (!is_live(dst_atom->get_input_term_by_type(iport.port_type, iport.index))) continue;
      // The mapping is keyed by atom and port type without a bit number, so a second bit of a port
      // could not be told from the first.
      if (iport.index != 0) hssi_internal_error("iport_info_iter->m_info.m_index == 0", HSSI_SOURCE, __LINE__);
      mapping->ensure_port_mapping(dst_atom, iport.port_type);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Output-port rotation

void HSSI_TERMOLAV_PORT_ROTATION::fixup_netlist_for_output_port_rotation() {
  // For each rotation record, gathers the destinations of all its outputs first and then tries
  // each output with each destination. The union is needed because the netlist may drive an input
  // from one output of the group while the route leaves from another, whose own destination list
  // need not be the one at hand.
  hssi_debug_printf("%s fixup_netlist_for_output_port_rotation", HSSI_MODULE::debug_prefix());
  const HINF_DEVICE_DATA* data = m_hssi_module->get_device_data();
  HSSI_ASSERT(data != NULL);
  const HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  HSSI_ASSERT(device_info != NULL);
  std::set<HINF_ELEMENT_IPORT_INFO> dst_iports;
  for (const HINF_OPORT_ROTATION_INFO& entry : data->get_oport_rotation_infos()) {
    // The set is reused between records, and destinations left from one group must not be paired
    // with the outputs of the next.
    dst_iports.clear();
    for (const HINF_ELEMENT_OPORT_INFO& oport : entry.m_oports) {
      const HSSI_DEVICE_INFO::IPORT_SET* dsts = device_info->find_oport_dst_iport_set(oport);
      if (dsts == nullptr) continue;
      // Only transceiver blocks have cells of their own; the core's inputs are the core's.
      for (const HINF_ELEMENT_IPORT_INFO& iport : *dsts) {
        if (device_info->is_element_in_section(iport.element, HINF_DEVICE_SECTION_HSSI)) dst_iports.insert(iport);
      }
    }
    for (const HINF_ELEMENT_OPORT_INFO& oport : entry.m_oports) {
      for (const HINF_ELEMENT_IPORT_INFO& iport : dst_iports) {
        fixup_output_port_links(oport.element, oport.port_type, oport.index, iport.element, iport.port_type, iport.index);
      }
    }
  }
  hssi_debug_printf("%s fixup_netlist_for_output_port_rotation .. DONE", HSSI_MODULE::debug_prefix());
}

// Adds the links of all rotatable clock inputs to the list. Links from other sources may come
// along; the routine that receives the list drops those whose source cell or source port does not
// match.
void HSSI_TERMOLAV_PORT_ROTATION::output_rotation_fallback_links(FPP_CELL* dst_parent_cell, FPP_SYMBOL dst_blk_type, std::vector<FPP_LINK*>& links) {
  // The destination's input may have been rotated: its links sit on another port of the group.
  for (const HINF_ROTATED_IPORT& rotated : m_hssi_module->get_device_data()->get_tx_cgb_clkcdr_rotated_iports()) {
    const FPP_SYMBOL port = m_module->iport_enum_to_symbol(dst_blk_type, rotated.port_type, rotated.index).second;
    for (FPP_LINK* link : dst_parent_cell->get_links(port)) links.push_back(link);
  }
}

// Finds the destination cells whose input is driven by the given output and hands their links on
// for the comparison with the route. Unlike the walk for inputs, a cell without an atom, an input
// without a term or a term without a source is simply skipped.
void HSSI_PORT_ROTATION::fixup_output_port_links(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_port_index,
                                                 DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_port_index) {
  const auto [src_blk_type, dst_blk_type] = link_block_types(src_dev_type, src_port_type, dst_dev_type, dst_port_type);
  const FPP_SYMBOL_PAIR src_pair = m_module->oport_enum_to_symbol(src_blk_type, src_port_type, src_port_index);
  const FPP_SYMBOL_PAIR dst_pair = m_module->iport_enum_to_symbol(dst_blk_type, dst_port_type, dst_port_index);

  // A copy: the reconnections edit atoms, not cells, but the list must not move under the walk.
  const std::vector<FPP_CELL*> cells = m_design->get_cells(dst_blk_type);
  for (FPP_CELL* dst_cell : cells) {
    CDB_ATOM_NODE* dst_atom = PCC_MODULE::get_atom_from_fpp_cell(dst_cell);
    if (dst_atom == nullptr) continue;
    CDB_ATOM_ITERM* dst_iterm = dst_atom->get_input_term_by_type(dst_port_type, dst_port_index);
    if (dst_iterm == nullptr) continue;
    const CDB_ATOM_OTERM* src_oterm = dst_iterm->get_source(CDB_TRAVERSE);
    if (src_oterm == nullptr) continue;
    CDB_ATOM_NODE* src_atom = src_oterm->get_atom();
    if (src_atom == nullptr) hssi_internal_error("src_atom != NULL", HSSI_SOURCE, __LINE__);
    // The driver must match in element type, port type and bit. An input fed by another output of
    // the same group is dealt with in the call for that output.
    if (src_atom->get_default_dev_element() != src_dev_type || !src_oterm->is_used_as(src_port_type) ||
        src_oterm->get_literal_index() != src_port_index) {
      continue;
    }
    FPP_CELL* src_cell = m_design->get_cell_by_payload(static_cast<int>(src_atom->get_id()));
    if (src_cell == nullptr) hssi_internal_error("src_cell != NULL", HSSI_SOURCE, __LINE__);
    if (src_cell->type() != src_blk_type) hssi_internal_error("Incorrect Source type", HSSI_SOURCE, __LINE__);
    FPP_CELL* src_parent_cell = src_cell->ancestor(src_pair.first);
    FPP_CELL* dst_parent_cell = dst_cell->ancestor(dst_pair.first);
    if (src_parent_cell == nullptr || dst_parent_cell == nullptr) {
      hssi_internal_error("src_parent_cell != NULL && dst_parent_cell != NULL", HSSI_SOURCE, __LINE__);
    }
    if (src_cell->location() == nullptr || src_parent_cell->location() == nullptr || dst_cell->location() == nullptr ||
        dst_parent_cell->location() == nullptr) {
      continue;
    }
    // A local copy, because the fallback may append links of other ports to it.
    std::vector<FPP_LINK*> links = dst_parent_cell->get_links(dst_pair.second);
    // The fallback is for an input without links on its netlist port. A cell whose location has no
    // global id is left with the empty list, so nothing is reconnected for it.
    if (links.empty() && dst_cell->location()->gid() != DEV_ILLEGAL_GLOBAL_ID) output_rotation_fallback_links(dst_parent_cell, dst_blk_type, links);
    fixup_netlist_for_link_routing_in_output_port_rotation(links, src_atom, src_parent_cell, src_pair.second, src_port_type, src_port_index,
                                                           dst_parent_cell, dst_iterm);
  }
}

void HSSI_PORT_ROTATION::fixup_netlist_for_link_routing_in_output_port_rotation(const std::vector<FPP_LINK*>& links, CDB_ATOM_NODE* src_atom,
                                                                                FPP_CELL* src_parent_cell, FPP_SYMBOL src_port_symbol,
                                                                                DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                                                FPP_CELL* dst_parent_cell, CDB_ATOM_ITERM* dst_iterm) {
  // Compares, for each link that starts at the given source port, the output the netlist uses with
  // the output the route leaves from. If they differ, the destination term is reconnected to the
  // atom that is placed at the routed output's block.
  const HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  HSSI_ASSERT(device_info != NULL);
  for (FPP_LINK* link : links) {
    if (link->source_cell() != src_parent_cell || link->source_port() != src_port_symbol) continue;
    const std::vector<FPP_RR_NODE*>& rr_nodes = fpp_get_route(link);
    if (rr_nodes.size() < 2) hssi_internal_error("rr_nodes.size() >= 2", HSSI_SOURCE, __LINE__);
    if (rr_nodes.front()->location() != src_parent_cell->location()) hssi_internal_error("Incorrect Source location", HSSI_SOURCE, __LINE__);
    if (rr_nodes.back()->location() != dst_parent_cell->location()) hssi_internal_error("Incorrect Dest location", HSSI_SOURCE, __LINE__);
    // The first routing element on the way out is the output port the route really leaves.
    const int re_gid = hssi_get_first_rr_node_gid(rr_nodes);
    // A route without a known first element, an element without an output-port record and a record
    // without a location give no port to compare with, so the connection stays as it is.
    if (re_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    const HSSI_PORT_RECORD* record = device_info->find_oport_record(static_cast<uint32_t>(re_gid));
    if (record == nullptr) continue;
    const FPP_LOCATION* routed_location = m_hssi_module->get_fpp_device()->get_location_by_payload(static_cast<int>(record->m_blk_gid));
    if (routed_location == nullptr) continue;
    const DB_OUTPUT_PORT_TYPE routed_port_type = record->get_oport_type();
    const uint16_t routed_index = record->m_index;
    // The netlist already names the routed port type and bit.
    if (routed_port_type == src_port_type && routed_index == src_index) continue;

    // The routed output may lie on another block than the present driver. Its atom has to exist
    // already: this step can move a connection but cannot make the atom that would drive it.
    CDB_ATOM_NODE* routed_atom = hssi_get_atom_at_location(routed_location);
    if (routed_atom == nullptr) {
      hssi_internal_error(
          "HSSI_PORT_ROTATION::fixup_netlist_for_link_routing_in_output_port_rotation() does not support creating new atoms when doing output "
          "port rotation",
          HSSI_SOURCE, __LINE__);
    }
    hssi_debug_printf("%s %s (Atom ID %d) %s needs its oterms rotated to match placement", HSSI_MODULE::debug_prefix(),
                      WYS_INFO::get_wysiwyg_string_name(src_atom->get_atom_type(), PFLOW_ENV::get()->user_family()),
                      static_cast<int>(src_atom->get_id()), src_atom->get_string_hpath().c_str());
    HSSI_MODULE::debug_indent();
    hssi_debug_printf("%s rotate oterm from atom %s, port %s %d --> atom %s, port %s %d", HSSI_MODULE::debug_prefix(),
                      src_atom->get_string_hpath().c_str(), DBS_TRANSLATOR::get_oport_type_name(src_port_type), src_index,
                      routed_atom->get_string_hpath().c_str(), DBS_TRANSLATOR::get_oport_type_name(routed_port_type), routed_index);
    // Only this one destination term changes its driver. Other fan-outs of the old output keep it
    // until their own links are walked.
    m_hssi_module->reconnect_fanout(dst_iterm, routed_atom, routed_port_type, routed_index);
    HSSI_MODULE::debug_unindent();
  }
}

// ---------------------------------------------------------------------------------------------
// FXMM interface fix-up

namespace {

// The FXMM interface's bus inputs, in the order they are handled.
constexpr std::array<DB_INPUT_PORT_TYPE, 2> k_fxmm_bus_ports = {static_cast<DB_INPUT_PORT_TYPE>(3353), static_cast<DB_INPUT_PORT_TYPE>(3350)};
// A bus port has 90 blocks; a channel owns 27 consecutive ones.
constexpr int k_fxmm_blocks = 90;
// Three channels take 81 of the 90 blocks: channel 0 has blocks 0 to 26, channel 1 has 27 to 53
// and channel 2 has 54 to 80. The last nine blocks belong to none of them.
constexpr int k_fxmm_blocks_per_channel = 27;
constexpr int k_fxmm_channel_id_modulus = 3;

CDB_ATOM_NODE* fxmm_atom_of(const FPP_CELL* cell) {
  CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  // Callers pass cells of the FXMM interface type, so another atom, or none, means that the cells
  // and the netlist no longer agree.
  if (atom == nullptr || !atom->is_hssi_fxmm_if()) hssi_internal_error("atom != NULL && atom->is_hssi_fxmm_interface()", HSSI_SOURCE, __LINE__);
  return atom;
}

// Shared by the dumps before and after the fix-up, so that numbers do not repeat: the first run
// uses 1 and 2, the second 3 and 4.
int fxmm_dump_counter = 0;

// The module's own netlist dump.
void dump_netlist(PCC_MODULE* module, const std::string& tag, int id) {
  // A module that is not derived from HSSI_MODULE_BASE has no such dump, and the request is then
  // silently dropped.
  if (auto* hssi_module = dynamic_cast<HSSI_MODULE_BASE*>(module)) hssi_module->dump_atom_netlist(tag, id);
}

}  // namespace

bool HSSI_TERMOLAV_PORT_ROTATION::are_fxmm_interface_sources_placed() {
  return fxmm_interface_sources_placed(m_hssi_module->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE));
}

void HSSI_TERMOLAV_PORT_ROTATION::fixup_fxmm_interface() {
  fixup_fxmm_interfaces(m_hssi_module->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE));
}

// The precondition of fixup_fxmm_interfaces, which derives the bit positions from the locations of
// the drivers. It answers true when there is nothing to wait for, as on a device without the
// interface type, and false as soon as one interface cell or one driver's cell lacks a location.
bool HSSI_PORT_ROTATION::fxmm_interface_sources_placed(FPP_SYMBOL fxmm_type) {
  if (fxmm_type == FPP_NULL) return true;
  for (const FPP_CELL* cell : m_design->get_cells(fxmm_type)) {
    if (cell->location() == nullptr) return false;
    for (const DB_INPUT_PORT_TYPE port : k_fxmm_bus_ports) {
      const CDB_ATOM_NODE* atom = fxmm_atom_of(cell);
      for (const CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
        if (iterm == nullptr || !iterm->is_used_as(port) || iterm->get_source() == nullptr) continue;
        const FPP_CELL* src_cell = m_design->get_cell_by_payload(static_cast<int>(iterm->get_source()->get_atom()->get_id()));
        // A driver without a cell is not placed by the fitter and so is not waited for;
        // remap_fxmm_interface_bus leaves its bits where they are.
        if (src_cell != nullptr && src_cell->location() == nullptr) return false;
      }
    }
  }
  return true;
}

// Works location by location in two steps. First the bits of each cell go to the slice of their
// driver's channel, then the inputs of the cells sharing the location are unified. The second step
// needs the final bit positions of all these cells, so it may not be merged into the first loop.
void HSSI_PORT_ROTATION::fixup_fxmm_interfaces(FPP_SYMBOL location_symbol) {
  static const bool dump = cfg_is_on("ftv_module_hssi_fixup_fxmm_interface_dump_netlist", false);
  if (dump) dump_netlist(m_module, "hssi_before_fixup_fxmm_interface", ++fxmm_dump_counter);
  // A missing block type is an error here although fxmm_interface_sources_placed accepts it, so a
  // caller must not run the fix-up on a device without the interface.
  if (location_symbol == FPP_NULL) hssi_internal_error("location_symbol != FPP_NULL", HSSI_SOURCE, __LINE__);
  for (const FPP_LOCATION* location : m_module->get_fpp_device()->get_locations(location_symbol)) {
    // A copy: the cells at the location do not change, but their list is the location's own.
    const std::vector<FPP_CELL*> cells = location->get_cells();
    if (cells.empty()) continue;
    for (FPP_CELL* cell : cells) {
      for (const DB_INPUT_PORT_TYPE port : k_fxmm_bus_ports) remap_fxmm_interface_bus(cell, port);
    }
    for (const DB_INPUT_PORT_TYPE port : k_fxmm_bus_ports) hssi_unify_fxmm_interface_inputs(m_design, m_amu, cells, port);
  }
  // The bit moves went to the fitter's report apart from the clock-input moves.
  m_moves.clear();
  if (dump) dump_netlist(m_module, "hssi_after_fixup_fxmm_interface", ++fxmm_dump_counter);
}

// Moves each driven bit of the port into the slice that belongs to the channel of its driver and
// keeps the offset within the slice. A bit that is already in the right slice computes to its own
// index, so a second run moves nothing.
void HSSI_PORT_ROTATION::remap_fxmm_interface_bus(FPP_CELL* cell, DB_INPUT_PORT_TYPE port) {
  CDB_ATOM_NODE* atom = fxmm_atom_of(cell);
  const WYS_PORT_MAP_ENTRY* input_port_map = WYS_INFO::get_input_port(atom->get_atom_type(), port);
  if (input_port_map == nullptr || input_port_map->size <= 0) {
    hssi_internal_error("input_port_map != NULL && input_port_map->size > 0", HSSI_SOURCE, __LINE__);
  }
  const int max_port_width = input_port_map->size;
  if (max_port_width % k_fxmm_blocks != 0) hssi_internal_error("max_port_width % max_blocks == 0", HSSI_SOURCE, __LINE__);
  // The width is a whole number of bits per block. For example a port of 180 bits has 2 per block,
  // which makes a slice of 27 * 2 = 54 bits.
  const int slice_width = k_fxmm_blocks_per_channel * (max_port_width / k_fxmm_blocks);
  // Decided before any term moves, and made as one permutation: bits that trade places keep
  // their signals.
  std::vector<TERM_MOVE> moves;
  for (const CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
    if (iterm == nullptr || !iterm->is_used_as(port) || iterm->get_source() == nullptr) continue;
    const FPP_CELL* src_cell = m_design->get_cell_by_payload(static_cast<int>(iterm->get_source()->get_atom()->get_id()));
    // Without a cell for the driver, or without a channel for its location, there is no slice to
    // choose and the bit keeps its index.
    if (src_cell == nullptr) continue;
    const int channel_id = hssi_get_fxmm_channel_id(m_module->get_device(), src_cell->location(), k_fxmm_channel_id_modulus);
    if (channel_id < 0) continue;
    // With slices of 54 bits, bit 10 driven from channel 1 goes to 54 + 10 = 64, and bit 60 driven
    // from channel 2 goes to 108 + 60 % 54 = 114. The remainder makes the result independent of
    // the slice the bit starts in.
    const int new_port_index = slice_width * channel_id + iterm->get_literal_index() % slice_width;
    if (new_port_index >= max_port_width) hssi_internal_error("new_port_index < max_port_width", HSSI_SOURCE, __LINE__);
    if (new_port_index == iterm->get_literal_index()) continue;
    pcc_record_fxmm_bit_move({atom->get_string_hpath(), iterm->get_source()->get_atom()->get_string_hpath(), iport_name(port),
                              iterm->get_literal_index(), static_cast<uint16_t>(new_port_index)});
    moves.push_back({port, iterm->get_literal_index(), port, static_cast<uint16_t>(new_port_index)});
  }
  move_iterms(atom, moves);
}

// ---------------------------------------------------------------------------------------------
// Term moves of HSSI_PORT_ROTATION (the swap buffering and its conflict-free commit). A term on an
// ordered input is found through the atom's slot for that port, so every move that re-types a term
// onto or off an ordered input also moves it between the slots.

void HSSI_PORT_ROTATION::rotate_iterm(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport_type, uint16_t old_iport_index,
                                      DB_INPUT_PORT_TYPE new_iport_type, uint16_t new_iport_index) {
  // Moves one term to another input of its atom. What happens depends on the new place: an open or
  // grounded term there trades places with it, a term with the same signal makes it redundant, a
  // term with another signal is an internal error, and an empty place simply receives it.
  if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
  if (old_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("old_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  if (new_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("new_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  CDB_ATOM_ITERM* old_iterm = atom->get_input_term_by_type(old_iport_type, old_iport_index);
  // An input without a driver has no signal to carry, so there is nothing to move and nothing to
  // note.
  if (old_iterm == nullptr || old_iterm->get_source() == nullptr) return;
  CDB_ATOM_ITERM* new_iterm = atom->get_input_term_by_type(new_iport_type, new_iport_index);

  // A buffered move ends here without an edit and without a note; both follow in
  // commit_sorted_swaps.
  if (buffer_move(atom, {old_iport_type, old_iport_index, old_iterm, new_iport_type, new_iport_index, new_iterm})) return;

  if (new_iterm != nullptr) {
    if (!new_iterm->is_connected() || new_iterm->is_logical_gnd()) {
      // The two terms trade places (their ordered slots included) and the open one takes the old port.
      atom->swap_input_term_positions(old_iterm, new_iterm);
      new_iterm->set_usage(old_iport_type, old_iport_index);
    } else if (new_iterm->get_source() == old_iterm->get_source()) {
      // The new input already carries the same signal: the moving term is redundant.
      m_amu->release_iterm(old_iterm, false);
    } else {
      // Releasing the moving term would silently drop the user's connection from its source.
      hssi_internal_error(stl_sprintf("Input %s of %s cannot move to %s %d, which another source drives", old_iterm->get_string_hpath().c_str(),
                                      atom->get_string_hpath().c_str(), iport_name(new_iport_type), new_iport_index),
                          HSSI_SOURCE, __LINE__);
    }
  } else {
    // No term is declared on the new place. An ordered input is held in a slot per port type, so
    // leaving one means emptying its slot and arriving at one means filling it. A slot has no bit
    // number, hence the demand for index 0 on either side.
    const int count = atom->get_ordered_input_count();
    const int old_position = atom->get_ordered_input_position(old_iport_type);
    const int new_position = atom->get_ordered_input_position(new_iport_type);
    const bool old_ordered = old_position >= 0 && old_position < count;
    if (old_ordered) {
      if (old_iport_index != 0) hssi_internal_error("old_iport_index == 0", HSSI_SOURCE, __LINE__);
      atom->set_input_term(old_position, nullptr);
    }
    if (new_position >= 0 && new_position < count) {
      if (new_iport_index != 0) hssi_internal_error("new_iport_index == 0", HSSI_SOURCE, __LINE__);
      atom->set_input_term(new_position, old_iterm);
    } else if (old_ordered) {
      // The term has just lost its slot and the new port has none. Without this call the atom
      // would no longer hold the term at all. A term that had no slot before is still among the
      // fan-ins and needs no second entry.
      atom->add_fanin_term(old_iterm);
    }
  }
  // The test keeps out a term that was released above because the new input already had its
  // signal. Setting its usage would put two terms on one port.
  if (old_iterm->is_connected()) old_iterm->set_usage(new_iport_type, new_iport_index);
  note_move(atom, old_iport_type, old_iport_index, new_iport_type, new_iport_index);
}

// Returns true when the move was stored, in which case the caller must leave the term alone until
// unbuffer_swaps.
bool HSSI_PORT_ROTATION::buffer_move(CDB_ATOM_NODE* atom, const HSSI_PORT_SWAP& swap) {
  // Tested before the map is touched. Indexing m_buffered_swaps creates an entry, and the mere
  // existence of an entry makes fixup_atom_parameters_for_iterm_rotation treat the atom as
  // deferred.
  if (!is_buffered_iport(atom, swap.old_iport_type)) return false;
  hssi_debug_printf("Buffering the following atom - %s", atom->get_string_hpath().c_str());
  std::vector<HSSI_PORT_SWAP>& swaps = m_buffered_swaps[atom];
  const bool known = std::any_of(swaps.begin(), swaps.end(), [&](const HSSI_PORT_SWAP& s) {
    return s.old_iport_type == swap.old_iport_type && s.new_iport_type == swap.new_iport_type;
  });
  if (known) return false;
  swaps.push_back(swap);
  return true;
}

// Moves the live bits of one port to the same bits of another, directly and without the buffer.
// Both ports must have the same width on this atom type, since a bit keeps its number.
void HSSI_PORT_ROTATION::rotate_iterm_bus(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport_type, DB_INPUT_PORT_TYPE new_iport_type) {
  if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
  if (old_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("old_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  if (new_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("new_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  const WYS_PORT_MAP_ENTRY old_port_map_value = WYS_INFO::get_input_port_map_value(atom->get_atom_type(), old_iport_type);
  const WYS_PORT_MAP_ENTRY new_port_map_value = WYS_INFO::get_input_port_map_value(atom->get_atom_type(), new_iport_type);
  if (old_port_map_value.size <= 0) hssi_internal_error("old_port_map_value.size > 0", HSSI_SOURCE, __LINE__);
  if (old_port_map_value.size != new_port_map_value.size) {
    hssi_internal_error("old_port_map_value.size == new_port_map_value.size", HSSI_SOURCE, __LINE__);
  }
  // Collect first: a bit moved onto the new port must not be met again as an old one.
  std::vector<CDB_ATOM_ITERM*> moving;
  for (int i = 0; i < old_port_map_value.size; ++i) {
    CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(old_iport_type, static_cast<uint16_t>(i));
    // Open bits and bits on VCC or GND stay behind on the old port.
    if (is_live(iterm)) moving.push_back(iterm);
  }
  const int count = atom->get_ordered_input_count();
  const int old_position = atom->get_ordered_input_position(old_iport_type);
  const int new_position = atom->get_ordered_input_position(new_iport_type);
  for (CDB_ATOM_ITERM* iterm : moving) {
    // An open term declared on the new bit takes the vacated bit, so that no bit has two terms.
    CDB_ATOM_ITERM* vacant = atom->get_input_term_by_type(new_iport_type, iterm->get_literal_index());
    if (vacant != nullptr && vacant->is_connected()) vacant = nullptr;
    if (vacant != nullptr) vacant->set_usage(old_iport_type, iterm->get_literal_index());
    // The slot of the old port passes to the open term that was on the new one, or becomes empty
    // when there was none. Leaving the moved term in it would let a lookup of the old port still
    // find it.
    if (old_position >= 0 && old_position < count) atom->set_input_term(old_position, vacant);
    if (new_position >= 0 && new_position < count && iterm->get_literal_index() == 0) atom->set_input_term(new_position, iterm);
    iterm->set_usage(new_iport_type, iterm->get_literal_index());
    note_move(atom, old_iport_type, iterm->get_literal_index(), new_iport_type, iterm->get_literal_index());
  }
}

// Carries out a set of moves as if they happened at once. Terms are first looked up on their old
// places, then conflicts are settled, then slots are cleared, and only then are terms given their
// new places. That is what lets bit 3 go to 5 while bit 5 goes to 3, which two separate moves
// could not do.
void HSSI_PORT_ROTATION::move_iterms(CDB_ATOM_NODE* atom, const std::vector<TERM_MOVE>& moves) {
  if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
  struct PLACE {
    DB_INPUT_PORT_TYPE type;
    uint16_t index;
    // Orders places by port and then by bit, as the map and the set need. There is no equality
    // operator, so two places are compared further down by asking that neither is less than the
    // other.
    bool operator<(const PLACE& o) const { return type != o.type ? type < o.type : index < o.index; }
  };
  struct MOVING {
    CDB_ATOM_ITERM* iterm;
    PLACE from, to;
  };
  const std::string& name = atom->get_string_hpath();
  std::vector<MOVING> moving;
  std::map<PLACE, std::size_t> by_source;  // old place to its entry in `moving`
  std::set<PLACE> targets;
  for (const TERM_MOVE& move : moves) {
    if (move.old_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("old_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    if (move.new_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("new_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(move.old_iport_type, move.old_iport_index);
    // A move of an undriven input is dropped before it enters the maps, so its places count
    // neither as vacated nor as taken.
    if (iterm == nullptr || iterm->get_source() == nullptr) continue;
    const PLACE from{move.old_iport_type, move.old_iport_index};
    const PLACE to{move.new_iport_type, move.new_iport_index};
    // A term can go to one place only, and a place can take one term only. These two checks make
    // the moves a one-to-one mapping, on which the chain search below depends.
    if (by_source.count(from) != 0) {
      hssi_internal_error(stl_sprintf("Input %s %d of %s moves to two inputs", iport_name(from.type), from.index, name.c_str()), HSSI_SOURCE,
                          __LINE__);
    }
    if (!targets.insert(to).second) {
      hssi_internal_error(stl_sprintf("Two inputs of %s move to %s %d", name.c_str(), iport_name(to.type), to.index), HSSI_SOURCE, __LINE__);
    }
    by_source.emplace(from, moving.size());
    moving.push_back({iterm, from, to});
  }
  // Terms that sit on a target and do not move: an open or grounded one takes the place at the
  // end of the chain of vacated places that leads to it (a place that no move fills); a driven one
  // with the moving term's signal absorbs it; any other signal would be lost.
  std::vector<std::pair<CDB_ATOM_ITERM*, PLACE>> displaced;
  std::vector<bool> absorbed(moving.size(), false);
  for (std::size_t m = 0; m < moving.size(); ++m) {
    CDB_ATOM_ITERM* occupant = atom->get_input_term_by_type(moving[m].to.type, moving[m].to.index);
    // An occupant that is itself moving away is no obstacle, and an empty target needs no
    // decision.
    if (occupant == nullptr || by_source.count(moving[m].to) != 0) continue;
    if (!occupant->is_connected() || occupant->is_logical_gnd()) {
      // Sources and targets are unique and the occupant's place is no source, so the chain ends.
      PLACE free = moving[m].from;
      // Follows the moves backwards to the place that stays empty. With moves 1 to 2 and 2 to 3
      // and an open term on 3, the search starts at 2, finds that 1 fills it, goes on to 1, finds
      // that nothing fills it, and gives the open term place 1.
      while (targets.count(free) != 0) {
        const auto filler = std::find_if(moving.begin(), moving.end(), [&](const MOVING& e) { return !(e.to < free) && !(free < e.to); });
        free = filler->from;
      }
      displaced.emplace_back(occupant, free);
    } else if (occupant->get_source() == moving[m].iterm->get_source()) {
      // The occupant stays and goes on carrying the signal; the moving term is released in the
      // last phase instead of being placed.
      absorbed[m] = true;
    } else {
      hssi_internal_error(stl_sprintf("Input %s %d of %s cannot move to %s %d, which another source drives", iport_name(moving[m].from.type),
                                      moving[m].from.index, name.c_str(), iport_name(moving[m].to.type), moving[m].to.index),
                          HSSI_SOURCE, __LINE__);
    }
  }
  // Every place involved gives up its ordered slot before any term arrives.
  const int count = atom->get_ordered_input_count();
  // Gives the slot of an ordered input, or -1 for a port without one, so that callers need a
  // single test.
  auto ordered_position = [&](DB_INPUT_PORT_TYPE type) {
    const int position = atom->get_ordered_input_position(type);
    return position >= 0 && position < count ? position : -1;
  };
  // Puts a term on its place: into the slot of an ordered input, else among the atom's fan-ins.
  // The usage is set in either case, because lookups by port and bit go by it.
  auto arrive = [&](CDB_ATOM_ITERM* iterm, const PLACE& place) {
    const int position = ordered_position(place.type);
    if (position >= 0) {
      if (place.index != 0) hssi_internal_error("new_iport_index == 0", HSSI_SOURCE, __LINE__);
      atom->set_input_term(position, iterm);
    } else {
      atom->add_fanin_term(iterm);
    }
    iterm->set_usage(place.type, place.index);
  };
  // Clearing the slots in a loop of its own matters when two ordered inputs trade places: clearing
  // and filling in one loop would let the second move wipe the slot that the first had just
  // filled. The comparison leaves a slot alone if it holds some other term.
  for (std::size_t m = 0; m < moving.size(); ++m) {
    const int from_position = ordered_position(moving[m].from.type);
    if (from_position >= 0 && moving[m].from.index == 0 && atom->get_ordered_input(from_position) == moving[m].iterm) {
      atom->set_input_term(from_position, nullptr);
    }
  }
  // Displaced terms have kept their old usage up to here, so that usage still leads to the slot
  // they must give up.
  for (const auto& entry : displaced) {
    const int position = ordered_position(entry.first->get_any_usage_as());
    if (position >= 0 && atom->get_ordered_input(position) == entry.first) atom->set_input_term(position, nullptr);
  }
  for (std::size_t m = 0; m < moving.size(); ++m) {
    if (absorbed[m]) {
      // An absorbed term is not noted as a move, since the signal was already on the target and
      // that term stayed where it was.
      m_amu->release_iterm(moving[m].iterm, false);
      continue;
    }
    arrive(moving[m].iterm, moving[m].to);
    note_move(atom, moving[m].from.type, moving[m].from.index, moving[m].to.type, moving[m].to.index);
  }
  // Displaced terms carry no user signal, so they go to their free places without a note in the
  // report.
  for (const auto& [iterm, place] : displaced) arrive(iterm, place);
}

// Applies the stored moves atom by atom: sort, fix the parameters, commit. The map is emptied only
// at the end, when no atom is deferred any longer.
void HSSI_PORT_ROTATION::unbuffer_swaps() {
  for (auto& [atom, buffered] : m_buffered_swaps) {
    const std::vector<HSSI_PORT_SWAP> swaps = buffered;
    hssi_debug_printf("Currently un-buffering the following atom  = %s, it has a total of %d swaps", atom->get_string_hpath().c_str(),
                      static_cast<int>(swaps.size()));
    // sort_swaps also checks the moves for conflicts, so a set that cannot be carried out stops
    // here before a parameter is written.
    const std::vector<HSSI_PORT_SWAP> sorted = sort_swaps(atom, swaps);
    // Stands before the commit because the fix-up looks at the selected inputs on their old ports.
    // It gets the moves as stored, without the closing moves that sort_swaps adds, since those
    // carry terms that no link asked to move.
    fixup_params_for_deferred_atoms(atom, swaps);
    commit_sorted_swaps(sorted, atom);
  }
  m_buffered_swaps.clear();
}

// Turns the stored moves of one atom into a closed permutation of ports. Moves with a new source
// and a new target are accepted, a second signal for a taken target is either dropped or an error,
// and closing moves are added until each touched port both gives and receives once.
std::vector<HSSI_PORT_SWAP> HSSI_PORT_ROTATION::sort_swaps(CDB_ATOM_NODE* atom, const std::vector<HSSI_PORT_SWAP>& swaps) {
  std::set<int> touched;
  std::set<int> old_types;
  std::set<int> new_types;
  std::vector<HSSI_PORT_SWAP> sorted;
  for (const HSSI_PORT_SWAP& swap : swaps) {
    const bool old_known = old_types.count(swap.old_iport_type) != 0;
    const bool new_known = new_types.count(swap.new_iport_type) != 0;
    if (!old_known && !new_known) {
      touched.insert(swap.old_iport_type);
      touched.insert(swap.new_iport_type);
      old_types.insert(swap.old_iport_type);
      new_types.insert(swap.new_iport_type);
      sorted.push_back(swap);
      continue;
    }
    // One port would have to go to two places. Both cannot hold the term, so this is an internal
    // error and not a case for a choice.
    if (old_known) {
      if (swap.old_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
      hssi_debug_printf("ERROR: Port %s already rotated to some port.", iport_name(swap.old_iport_type));
      hssi_internal_error("Port already rotated to some port.", HSSI_SOURCE, __LINE__);
    }
    // Two inputs rotate onto one port. When they carry one signal the second term is redundant and
    // is tied off; two different signals cannot share the port, and tying one off would silently
    // disconnect the user's connection.
    const auto first = std::find_if(sorted.begin(), sorted.end(), [&](const HSSI_PORT_SWAP& s) { return s.new_iport_type == swap.new_iport_type; });
    // Sameness is judged by the driver of the two terms. A missing term on either side counts as
    // different, because nothing then shows that the signals agree.
    const bool same_signal = first != sorted.end() && first->old_iterm != nullptr && swap.old_iterm != nullptr &&
                             first->old_iterm->get_source() == swap.old_iterm->get_source();
    if (!same_signal) {
      hssi_internal_error(stl_sprintf("Inputs %s and %s of %s, driven by different sources, both rotate to %s",
                                      first != sorted.end() ? iport_name(first->old_iport_type) : "?", iport_name(swap.old_iport_type),
                                      atom->get_string_hpath().c_str(), iport_name(swap.new_iport_type)),
                          HSSI_SOURCE, __LINE__);
    }
    // The redundant term stays on its old port without a driver and tied to GND. Its move is not
    // added to the sorted list, so the port does not count as touched through it.
    m_amu->release_iterm(swap.old_iterm, false);
    swap.old_iterm->set_tie(CDB_ITERM_TIE_GND);
  }

  // Closing moves: a port that receives a term and gives none away hands its own term (if any)
  // to a port that gives its term away and receives none.
  std::vector<int> receivers;
  std::vector<int> givers;
  // With moves 6727 to 6728 and 6728 to 6729, port 6729 only receives and port 6727 only gives.
  // The closing move then takes whatever was on 6729 to 6727, and the three ports form a ring.
  for (int t : touched) {
    if (old_types.count(t) == 0) receivers.push_back(t);
    if (new_types.count(t) == 0) givers.push_back(t);
  }
  // Each accepted move adds one new source type and one new target type, so the two sets have
  // equal size and so have the two lists. Different sizes would mean that the bookkeeping above is
  // broken.
  if (receivers.size() != givers.size()) hssi_internal_error("Incorrect number of ports found during port rotation.", HSSI_SOURCE, __LINE__);
  // Looks up the bit and the term of a port in the stored moves, where it may appear on either
  // side. The term may be null: a receiving port without a declared term yields a closing move
  // that commit_sorted_swaps skips.
  auto part_of = [&](int type, DB_INPUT_PORT_TYPE& port, uint16_t& index, CDB_ATOM_ITERM*& iterm) {
    for (const HSSI_PORT_SWAP& s : swaps) {
      if (s.old_iport_type == type) {
        port = s.old_iport_type;
        index = s.old_iport_index;
        iterm = s.old_iterm;
        return;
      }
      if (s.new_iport_type == type) {
        port = s.new_iport_type;
        index = s.new_iport_index;
        iterm = s.new_iterm;
        return;
      }
    }
    hssi_internal_error("Found mis-match in port types during port rotation.", HSSI_SOURCE, __LINE__);
  };
  // Both lists are in ascending port order, because the touched ports are kept in an ordered set,
  // so the pairing is the same from run to run.
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    HSSI_PORT_SWAP closing;
    part_of(receivers[i], closing.old_iport_type, closing.old_iport_index, closing.old_iterm);
    part_of(givers[i], closing.new_iport_type, closing.new_iport_index, closing.new_iterm);
    sorted.push_back(closing);
  }
  return sorted;
}

// Writes the sorted moves to the atom. The terms were captured as pointers when the moves were
// stored and are not looked up by port here, so a move cannot pick up a term that an earlier one
// has just placed.
void HSSI_PORT_ROTATION::commit_sorted_swaps(const std::vector<HSSI_PORT_SWAP>& sorted_swaps, CDB_ATOM_NODE* atom) {
  hssi_debug_printf("commit_sorted_swaps:");
  // Every port that a swap touches gives up its slot first, so that no term is found twice.
  for (const HSSI_PORT_SWAP& swap : sorted_swaps) {
    for (const DB_INPUT_PORT_TYPE port : {swap.old_iport_type, swap.new_iport_type}) {
      const int position = atom->get_ordered_input_position(port);
      if (position >= 0 && position < atom->get_ordered_input_count()) atom->set_input_term(position, nullptr);
    }
  }
  for (const HSSI_PORT_SWAP& swap : sorted_swaps) {
    // A closing move whose receiving port had no term has nothing to hand over.
    if (swap.old_iterm == nullptr) continue;
    if (swap.old_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("old_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    if (swap.new_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("new_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    hssi_debug_printf("\told_iterm = %s", iport_name(swap.old_iport_type));
    hssi_debug_printf("\tnew_iterm = %s", iport_name(swap.new_iport_type));
    HSSI_ASSERT(swap.old_iterm->get_atom() == atom);
    // The term keeps its own bit number on the new port; only the port type changes.
    const uint16_t bit = swap.old_iterm->get_literal_index();
    const int position = atom->get_ordered_input_position(swap.new_iport_type);
    if (position >= 0 && position < atom->get_ordered_input_count()) atom->set_input_term(position, swap.old_iterm);
    swap.old_iterm->set_usage(swap.new_iport_type, bit);
    // Closing moves are noted too when they carry a term, so the report can list a port that no
    // link led to.
    note_move(atom, swap.old_iport_type, bit, swap.new_iport_type, bit);
  }
}

void HSSI_PORT_ROTATION::note_parameters_before_rotation(const CDB_ATOM_NODE* atom) {
  // Keeps the first snapshot of an atom. Several links may lead to one atom, and a later snapshot
  // would already contain the values written for the earlier ones.
  if (m_parameters_before.count(atom->get_id()) == 0) m_parameters_before.emplace(atom->get_id(), atom->params().entries);
}

// Writes one record per noted move, with the old place as the logical port and the new place as
// the physical one. An atom with several moves shows the same parameter changes in each of its
// records, because the comparison is made per atom. Both lists are emptied afterwards, ready for
// another run.
void HSSI_PORT_ROTATION::report_moves() {
  for (const MOVE& move : m_moves) {
    PCC_PORT_ROTATION rotation;
    rotation.instance = move.atom->get_string_hpath();
    rotation.logical_port = stl_sprintf("%s/%d", iport_name(move.from), move.from_bit);
    rotation.physical_port = stl_sprintf("%s/%d", iport_name(move.to), move.to_bit);
    const auto before = m_parameters_before.find(move.atom->get_id());
    if (before != m_parameters_before.end()) {
      // The rotation writes enumerated parameters only.
      for (const CGA_PARAM_STORE::ENTRY& entry : move.atom->params().entries) {
        if (entry.kind != CGA_KIND_ENUM) continue;
        // A parameter is left out when the snapshot holds the same id with the same value. One
        // that was not set before the rotation has no match there and is therefore listed as
        // changed.
        const bool unchanged = std::any_of(before->second.begin(), before->second.end(), [&](const CGA_PARAM_STORE::ENTRY& old) {
          return old.kind == CGA_KIND_ENUM && old.id == entry.id && std::get<long long>(old.value) == std::get<long long>(entry.value);
        });
        if (!unchanged) rotation.parameters.push_back(CGA_PARAM_STORE::entry_text(entry));
      }
    }
    pcc_record_port_rotation(std::move(rotation));
  }
  m_moves.clear();
  m_parameters_before.clear();
}

// ---------------------------------------------------------------------------------------------
// Select-parameter fix-ups of HSSI_PORT_ROTATION.

namespace {

void write_enum(AMM_ATOM_MOD_UTILITY* amu, CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM id, int value, const char* failure) {
  HSSI_ASSERT(amu != NULL);
  // A refused write would leave the select pointing at a port that no longer has the signal, so it
  // stops the run with the caller's text.
  if (!amu->set_enum_data(atom, id, value)) hssi_internal_error(failure, HSSI_SOURCE, __LINE__);
}

// The TX CGB's xN clock-source value in bonded mode, by the new input port.
int xn_clock_source_value(DB_INPUT_PORT_TYPE port) {
  // The values do not follow the order of the port numbers (6813 gives 1, 6814 gives 3), so they
  // cannot be computed from the port.
  switch (static_cast<int>(port)) {
    case 6813: return 1;
    case 6814: return 3;
    case 6815: return 2;
    case 6816: return 0;
    default: hssi_internal_error("Unrecognised port type", HSSI_SOURCE, __LINE__);
  }
}

}  // namespace

void HSSI_PORT_ROTATION::fixup_atom_parameters_for_iterm_rotation(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport_type,
                                                                  uint16_t old_iport_index, DB_INPUT_PORT_TYPE new_iport_type,
                                                                  uint16_t new_iport_index) {
  (void)old_iport_index;
  // Writes the select parameter that names the port a term has moved to. The element type decides
  // which parameter that is, and the value comes from the new port. The old port matters only for
  // the TX CGB, where it decides between the xN and the x1 select.
  if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
  if (old_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("old_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  if (new_iport_type == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("new_iport_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  hssi_debug_printf("Fixup_atom_parameters_for_iterm_rotation:");
  hssi_debug_printf("\tatom      = %s", atom->get_string_hpath().c_str());
  hssi_debug_printf("\told_iterm = %s", iport_name(old_iport_type));
  hssi_debug_printf("\tnew_iterm = %s", iport_name(new_iport_type));
  const CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER mapper;
  const CDB_ATOM_TYPE type = atom->get_atom_type();
  // True when an earlier move of this atom, usually the one just made by the caller, went into the
  // buffer.
  const bool buffered = m_buffered_swaps.count(atom) != 0;
  // Maps the new port with the mapper of the parameter's value type and writes the parameter.
  auto write_mapped = [&](auto* value_type, int unrecognised, CGA_ENUM_DATA_ENUM id, const char* failure) {
    // The typed null pointer selects the mapper overload, and each value type has its own value
    // for an unknown port, so the caller passes that along for the check.
    const int value = mapper.map_from_input_port(value_type, type, k_clock_port_group, new_iport_type, new_iport_index);
    if (value == unrecognised) hssi_internal_error("Unrecognised port type", HSSI_SOURCE, __LINE__);
    write_enum(m_amu, atom, id, value, failure);
  };
  switch (static_cast<int>(atom->get_default_dev_element())) {
    case DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX:
    case DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX:
      // Several inputs of one mux may move, but its select names just one of them. Writing on each
      // move would leave the select at whichever came last, so the choice is made later from the
      // full list of moves.
      if (buffered) return;  // the deferred fix-up sets it
      hssi_debug_printf("\nCurrent atom is NOT buffered, hence performing the parameter updates");
      write_mapped(static_cast<CDB_CDR_REFCLK_SELECT_ENUM*>(nullptr), CDB_CDR_REFCLK_SELECT_UNKNOWN,
                   atom->is_hssi_pma_cdr_refclk_select_mux() ? CGA_ENUM_CDR_REFCLK_SELECT : CGA_ENUM_LC_REFCLK_SELECT,
                   "Failed setting CGA enum data for CDR_REFCLK_SELECT_MUX atom");
      return;
    // This and the next two elements have no branch in fixup_params_for_deferred_atoms, so their
    // select is written at once and does not depend on the buffer.
    case DEV_ELEMENT_HSSI_CDR_ATT_REFCLK_SELECT_MUX:
      write_mapped(static_cast<CDB_CDR_ATT_REFCLK_SEL_ENUM*>(nullptr), CDB_CDR_ATT_REFCLK_SEL_UNKNOWN, CGA_ENUM_CDR_ATT_REFCLK_SEL,
                   "Failed setting CGA enum data for CDR_ATT atom");
      return;
    case DEV_ELEMENT_LC_PLL:
      write_mapped(static_cast<CDB_REFCLK_SEL_ENUM*>(nullptr), CDB_REFCLK_SEL_UNKNOWN, CGA_ENUM_LC_PLL_REFCLK_SEL,
                   "Failed setting CGA enum data for LC_PLL atom");
      return;
    case DEV_ELEMENT_HSSI_PMA_AUX:
      write_mapped(static_cast<CDB_CAL_CLK_SOURCE_ENUM*>(nullptr), CDB_CAL_CLK_SOURCE_UNKNOWN, CGA_ENUM_PMA_AUX_CAL_CLK_SEL,
                   "Failed setting CGA enum data for HSSI_PMA_AUX atom");
      return;
    case DEV_ELEMENT_HSSI_PMA_TX_CGB: {
      const CGB_SELECT select = tx_cgb_select_for_move(atom, old_iport_type);
      if (select == CGB_SELECT_NONE) return;
      if (select == CGB_SELECT_XN) {
        // The xN select can be written at once: its inputs move as a bundle through
        // rotate_iterm_bus, which does not buffer.
        write_enum(m_amu, atom, CGA_ENUM_XN_CLOCK_SOURCE_SEL, xn_clock_source_value(new_iport_type), "Failed setting CGA enum data for CGB atom");
        return;
      }
      int autil_old_enum_value = 0;
      // The present value is needed because the mapper takes it together with the new port.
      if (!cga_current_interface()->get_enum_data(atom, CGA_ENUM_X1_CLOCK_SOURCE_SEL, &autil_old_enum_value)) {
        hssi_internal_error("cga_iface->get_enum_data(atom, enum_to_change, &autil_old_enum_value)", HSSI_SOURCE, __LINE__);
      }
      hssi_debug_printf("Old Enum Value = %s", astr_get_debug_string(CGA_ENUM_X1_CLOCK_SOURCE_SEL, autil_old_enum_value).c_str());
      if (buffered) return;  // the deferred fix-up sets it
      if (m_module->is_debug()) hssi_debug_printf("Changing the value of x1_clock_source_sel enum");
      const int value = map_x1_clock_source(type, new_iport_type, new_iport_index, autil_old_enum_value);
      if (value == CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_UNKNOWN) hssi_internal_error("Unrecognised port type", HSSI_SOURCE, __LINE__);
      HSSI_ASSERT(m_amu != NULL);
      m_amu->set_enum_data(atom, CGA_ENUM_X1_CLOCK_SOURCE_SEL, value);
      return;
    }
    default:
      hssi_internal_error("Unrecognised atom type", HSSI_SOURCE, __LINE__);
  }
}

// Chooses the select that a TX CGB move has to update. An input of 6813 to 6816 updates the xN
// select in bonded mode and the x1 select otherwise; the remaining accepted ports update the x1
// select in either mode.
HSSI_PORT_ROTATION::CGB_SELECT HSSI_PORT_ROTATION::tx_cgb_select_for_move(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport_type) {
  const int old_type = old_iport_type;
  const bool xn_port = old_type >= 6813 && old_type <= 6816;
  if (!((old_type >= 6799 && old_type <= 6801) || xn_port || old_type == 9605 || old_type == 9606)) {
    hssi_internal_error("Unrecognised port type", HSSI_SOURCE, __LINE__);
  }
  return xn_port && CUT_TERMOLAV_HSSI_PMA_UTIL::is_tx_cgb_bonded_mode(atom) ? CGB_SELECT_XN : CGB_SELECT_X1;
}

bool HSSI_PORT_ROTATION::is_deferred_refclk_mux(const CDB_ATOM_NODE* atom) const {
  return atom->get_atom_type() == CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM ||
         atom->get_atom_type() == CDB_ATOM_TERMOLAV_HSSI_PMA_LC_REFCLK_SELECT_MUX_ENUM;
}

bool HSSI_PORT_ROTATION::is_deferred_tx_cgb(const CDB_ATOM_NODE* atom) const {
  // Both tests are needed as written: the atom must be a TX CGB and also of the one atom type that
  // the deferred fix-up maps with.
  return atom->is_hssi_pma_tx_cgb() && atom->get_atom_type() == CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM;
}

DB_INPUT_PORT_TYPE HSSI_PORT_ROTATION::refclk_select_to_iport(int value) {
  // Value 3 is index 0. Values below 3 and above 26 fall outside the table and give
  // DB_MAX_INPUT_PORT_TYPE, which the caller treats as an error.
  const int i = value - k_refclk_first_select;
  if (i < 0 || i >= static_cast<int>(k_refclk_select_iports.size())) return DB_MAX_INPUT_PORT_TYPE;
  return static_cast<DB_INPUT_PORT_TYPE>(k_refclk_select_iports[static_cast<std::size_t>(i)]);
}

// Rewrites the clock select of an atom whose moves were buffered. It starts from the select value
// the atom still has, works out which input that value names, looks for a move of that input, and
// writes the value of the port it goes to. Moves of inputs that are not selected do not change the
// parameter.
void HSSI_PORT_ROTATION::fixup_params_for_deferred_atoms(CDB_ATOM_NODE* atom, const std::vector<HSSI_PORT_SWAP>& swaps) {
  const CDB_ATOM_TYPE type = atom->get_atom_type();
  const CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER mapper;
  if (is_deferred_refclk_mux(atom)) {
    // Both mux types share the value table and the mapper overload and differ only in the
    // parameter that holds the value.
    const CGA_ENUM_DATA_ENUM enum_to_change = type == CDB_ATOM_TERMOLAV_HSSI_PMA_LC_REFCLK_SELECT_MUX_ENUM ? CGA_ENUM_LC_REFCLK_SELECT : CGA_ENUM_CDR_REFCLK_SELECT;
    int autil_original_enum_value = 0;
    if (!cga_current_interface()->get_enum_data(atom, enum_to_change, &autil_original_enum_value)) {
      hssi_internal_error("cga_iface->get_enum_data(atom, enum_to_change, &autil_original_enum_value)", HSSI_SOURCE, __LINE__);
    }
    hssi_debug_printf("The Original Enum Value on the cdr-ref-clk-mux = %d", autil_original_enum_value);
    const DB_INPUT_PORT_TYPE original = refclk_select_to_iport(autil_original_enum_value);
    if (original == DB_MAX_INPUT_PORT_TYPE) hssi_internal_error("Incorrect value of the CDR_REFCLK_SELECT ENUM", HSSI_SOURCE, __LINE__);
    // For example value 4 names port 6726. If the moves contain 6726 to 6730, the mapper is asked
    // for the value of 6730; if 6726 is not among the old ports, the select already names the
    // right input and is kept.
    const auto moved = std::find_if(swaps.begin(), swaps.end(), [&](const HSSI_PORT_SWAP& s) { return s.old_iport_type == original; });
    if (moved == swaps.end()) {
      hssi_debug_printf("The original iport was not moved, hence parameter was not updated");
      return;
    }
    hssi_debug_printf("The original iport was moved, hence parameter will now be updated");
    hssi_debug_printf("\tThe original_iterm = %s and it was moved to = %s", iport_name(original), iport_name(moved->new_iport_type));
    const int value = mapper.map_from_input_port(static_cast<CDB_CDR_REFCLK_SELECT_ENUM*>(nullptr), type, k_clock_port_group,
                                                 moved->new_iport_type, 0);
    if (value == CDB_CDR_REFCLK_SELECT_UNKNOWN) hssi_internal_error("Unrecognised port type", HSSI_SOURCE, __LINE__);
    write_enum(m_amu, atom, enum_to_change, value, "Failed setting CGA enum data for CDR_REFCLK_SELECT_MUX atom");
    return;
  }
  if (is_deferred_tx_cgb(atom)) {
    int autil_original_enum_value = 0;
    if (!cga_current_interface()->get_enum_data(atom, CGA_ENUM_X1_CLOCK_SOURCE_SEL, &autil_original_enum_value)) {
      hssi_internal_error("cga_iface->get_enum_data(atom, enum_to_change, &autil_original_enum_value)", HSSI_SOURCE, __LINE__);
    }
    hssi_debug_printf("The Original Enum Value on the tx-cgb = %d", autil_original_enum_value);
    // A dual value names two clocks at once, so it has to be split, each half moved on its own,
    // and the halves joined again.
    const bool dual = is_cgb_clock_source_without_iport(autil_original_enum_value);
    DB_INPUT_PORT_TYPE selected = DB_MAX_INPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE gen2_port = DB_MAX_INPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE gen3_port = DB_MAX_INPUT_PORT_TYPE;
    std::vector<int> x1_clk_sel_vector;
    bool gen3_mode = false;
    if (!dual) {
      selected = mapper.map_to_input_port(type, k_clock_port_group, autil_original_enum_value);
    } else {
      hssi_debug_printf("The x1-clock-select is a dual source select.");
      const bool result = mapper.tx_cgb_extract_single_source_selectors(autil_original_enum_value, x1_clk_sel_vector);
      if (!(result && x1_clk_sel_vector.size() == 2)) {
        hssi_internal_error("result == true && x1_clk_sel_vector.size() == 2", HSSI_SOURCE, __LINE__);
      }
      // The order of the extracted selectors matters: the first is treated as the Gen2 source and
      // the second as the Gen3 source, and get_dual_clk_sel expects them back in that order.
      gen2_port = mapper.map_to_input_port(type, k_clock_port_group, x1_clk_sel_vector[0]);
      gen3_port = mapper.map_to_input_port(type, k_clock_port_group, x1_clk_sel_vector[1]);
      if (gen2_port == DB_MAX_INPUT_PORT_TYPE || gen3_port == DB_MAX_INPUT_PORT_TYPE) {
        hssi_internal_error("original_gen2_port != DB_MAX_INPUT_PORT_TYPE && original_gen3_port != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE,
                            __LINE__);
      }
      // A dual value alone does not prove that two clocks are used. Only when both named inputs
      // are live is it handled as two sources. The inputs are looked up on their old ports, which
      // is why this has to run before the moves are committed.
      gen3_mode = is_live(atom->get_input_term_by_type(gen2_port, 0)) && is_live(atom->get_input_term_by_type(gen3_port, 0));
      hssi_debug_printf(gen3_mode ? "This is really a dual-selector for Gen3" : "Even though this is a dual selector, it is in Gen2 mode.");
    }
    DB_INPUT_PORT_TYPE new_selected = DB_MAX_INPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE new_gen2 = DB_MAX_INPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE new_gen3 = DB_MAX_INPUT_PORT_TYPE;
    // sort_swaps has already rejected a port that moves twice, so at most one move matches each
    // selected port.
    for (const HSSI_PORT_SWAP& swap : swaps) {
      if (!dual) {
        if (swap.old_iport_type == selected) new_selected = swap.new_iport_type;
      } else if (swap.old_iport_type == gen2_port) {
        new_gen2 = swap.new_iport_type;
      } else if (swap.old_iport_type == gen3_port) {
        new_gen3 = swap.new_iport_type;
      }
    }
    // Stays in force when none of the selected inputs moved, so the write at the end then repeats
    // the present value.
    int value = autil_original_enum_value;
    if (!dual && new_selected != DB_MAX_INPUT_PORT_TYPE) {
      value = map_x1_clock_source(type, new_selected, 0, autil_original_enum_value);
      hssi_debug_printf("The new single source x1-clock-select value = %d", value);
    } else if (dual && (new_gen2 != DB_MAX_INPUT_PORT_TYPE || new_gen3 != DB_MAX_INPUT_PORT_TYPE)) {
      // A source that did not move keeps the selector extracted from the old value; only the moved
      // one is mapped anew.
      int gen2_selector = x1_clk_sel_vector[0];
      int gen3_selector = x1_clk_sel_vector[1];
      if (new_gen2 != DB_MAX_INPUT_PORT_TYPE) gen2_selector = map_x1_clock_source(type, new_gen2, 0, gen2_selector);
      if (new_gen3 != DB_MAX_INPUT_PORT_TYPE) gen3_selector = map_x1_clock_source(type, new_gen3, 0, gen3_selector);
      if (!gen3_mode) {
        hssi_debug_printf("It is really only Gen2 mode, so we will make the call to the original function");
        value = map_x1_clock_source(type, new_gen2, 0, autil_original_enum_value);
      } else {
        hssi_debug_printf("It really Gen3 mode, so we will make the call to the new function");
        // Joins the two single selectors into the one value that names both inputs.
        value = mapper.get_dual_clk_sel(gen2_selector, gen3_selector);
      }
      hssi_debug_printf("The new dual source x1-clock-select value = %d", value);
    }
    if (value == CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_UNKNOWN) hssi_internal_error("Unrecognised port type", HSSI_SOURCE, __LINE__);
    HSSI_ASSERT(m_amu != NULL);
    m_amu->set_enum_data(atom, CGA_ENUM_X1_CLOCK_SOURCE_SEL, value);
    return;
  }
  hssi_debug_printf("The atom type is not supported for fixup_params_for_deferred_atoms");
}

// ---------------------------------------------------------------------------------------------
// Control-plane bonding fix-up

namespace {

constexpr int k_8g_rx_pcs_consumption = 4832;
constexpr int k_pipe_consumption = 4952;
constexpr int k_10g_tx_pcs_comp_cnt = 12048;
constexpr DEV_ELEMENT_ENUM k_pipe_interface = static_cast<DEV_ELEMENT_ENUM>(1886);
// Compensation counters by distance from the farthest channel: standard and engineering-sample
// parts.
constexpr std::array<int, 13> k_comp_cnt_standard = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Each entry is one above the standard table's, so the smallest counter is 1 and not 0. Both
// tables cover distances 0 to 12, which is what a limit of 24 at 2 per channel allows.
constexpr std::array<int, 13> k_comp_cnt_engineering_sample = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

int enum_parameter(const CDB_ATOM_NODE* atom, int parameter) {
  int value = 0;
  const bool found_consumption = cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), &value);
  // The parameter has to exist on the atom; the 0 above is not meant as a default.
  HSSI_ASSERT(found_consumption);
  return value;
}

}  // namespace

// The order counts. The 10G masters are settled first, because the later steps start from the
// atoms marked as masters. The slave sides follow, then the pipe interfaces copy their value from
// the RX PCS, and last the chains are rewired. The result reports only whether the counters of all
// 10G groups could be computed.
bool HSSI_TERMOLAV_PORT_ROTATION::fixup_netlist_for_control_plane_bonding() {
  const std::vector<HINF_CP_BONDING_INFO>& entries = m_hssi_module->get_device_data()->get_cp_bonding_infos();
  const bool result = set_10g_tx_pcs_control_plane_bonding_master();
  for (const HINF_CP_BONDING_INFO& entry : entries) set_control_plane_bonding_slave_sides(entry);
  fixup_8g_rx_pcs_control_plane_bonding_consumption();
  for (const HINF_CP_BONDING_INFO& entry : entries) fixup_control_plane_bonding_chain(entry);
  bool inserted = false;
  m_hssi_module->insert_dummy_channels(&inserted);
  // The contiguity of the bonded channels is checked only when no dummy channels were put in.
  if (!inserted) m_hssi_module->check_contiguity_of_bonded_channels();
  return result;
}

bool HSSI_TERMOLAV_PORT_ROTATION::set_10g_tx_pcs_control_plane_bonding_master() {
  // These settings are read once per process. With the defaults a channel may lie at most 24 / 2 =
  // 12 channels from the master, which is the last index of the counter tables; other settings can
  // allow distances that the assertion below then rejects.
  static const int latency = cfg_get_int_value("ftv_module_hssi_10g_tx_pcs_control_plane_bonding_latency_per_channel", 2);
  static const int max_cp_count = cfg_get_int_value("ftv_module_hssi_10g_tx_pcs_control_plane_bonding_max_cp_count", 24);
  static const bool check_comp_cnt_zero_bug = cfg_is_on("ftv_module_hssi_10g_tx_pcs_check_for_comp_cnt_zero_bug", true);
  const FPP_SYMBOL pcs_symbol = m_hssi_module->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_10G_TX_PCS);
  HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* hssi_10g_tx_pcs_param_util = hssi_get_util()->find_ctrl_plane_bonding_param_util(DEV_ELEMENT_HSSI_10G_TX_PCS);
  HSSI_ASSERT(hssi_10g_tx_pcs_param_util != NULL);
  // The shifted table needs both an engineering-sample part and the setting; with either missing,
  // the standard one is used.
  const std::array<int, 13>& comp_cnt_array =
      hssi_get_util()->is_engineering_sample_part() && check_comp_cnt_zero_bug ? k_comp_cnt_engineering_sample : k_comp_cnt_standard;
  const std::size_t comp_cnt_array_size = comp_cnt_array.size();
  bool result = true;
  for (const std::vector<FPP_CELL*>* group : m_hssi_module->get_bonded_groups()) {
    // The first channel stands for the group: if it has no 10G TX PCS, the group is not bonded
    // through that block.
    if (group->empty() || group->front()->descendant(pcs_symbol) == nullptr) continue;
    HSSI_CP_BONDING_UTIL* util = m_hssi_module->find_cp_bonding_util_of_group(*group);
    if (util == nullptr) continue;
    // The flags may still hold the channels of an earlier use, which would stretch the span, so
    // they are cleared before this group's channels are marked.
    util->clear_channel_flags();
    m_hssi_module->mark_group_channels_used(*group);
    const int span = util->get_used_channel_span();
    // A master in the middle has about half the span on either side, so this tests the best case.
    // With the defaults a span of 24 gives 12 * 2 = 24 and passes, while 26 gives 13 * 2 = 26 and
    // is reported. Other groups are still processed.
    if ((span / 2) * latency > max_cp_count) {
      post_cannot_compute_comp_cnt(*group, util);
      result = false;
      continue;
    }

    // The new master: the channel from which the farthest used channel is nearest, a channel
    // whose TX CGB is in use before one whose is not; ties keep the earlier channel.
    FPP_CELL* new_master = nullptr;
    bool new_master_cgb_in_use = false;
    int min_distance_to_edge = INT_MAX;
    for (FPP_CELL* cell : *group) {
      if (cell->location() == nullptr) continue;
      const int to_last = util->get_distance_to_last_used(cell->location()->id());
      const int from_first = util->get_distance_from_first_used(cell->location()->id());
      // A negative distance marks a channel that has no place relative to the used range, so it
      // cannot be the master.
      if (to_last < 0 || from_first < 0) continue;
      // The farther end decides. In a row of five used channels the middle one has distance 2 and
      // the outer ones have 4.
      const int d = std::max(to_last, from_first);
      if (d * latency > max_cp_count) continue;
      const bool cgb_in_use = m_hssi_module->channel_location_has_master_cgb(cell->location());
      // A TX CGB in use outranks distance. After a channel without one at distance 3, a channel
      // with one at distance 5 takes over; a later one with a CGB at distance 4 replaces that, but
      // one without at distance 2 does not.
      if ((cgb_in_use != new_master_cgb_in_use && cgb_in_use) || (cgb_in_use == new_master_cgb_in_use && d < min_distance_to_edge)) {
        new_master = cell;
        new_master_cgb_in_use = cgb_in_use;
        min_distance_to_edge = d;
      }
    }
    // No placed channel qualified, so the group keeps its present master and counters.
    if (new_master == nullptr) continue;

    FPP_CELL* current_master = m_hssi_module->find_master_channel_of_group(*group, pcs_symbol, hssi_10g_tx_pcs_param_util);
    if (current_master == nullptr) hssi_internal_error("Cannot find the control plane bonding master for 10G TX PCS", HSSI_SOURCE, __LINE__);
    // The old mark is taken away before the new one is set, so that two masters do not exist in
    // the group at any time.
    if (new_master != current_master) {
      hssi_10g_tx_pcs_param_util->set_master(PCC_MODULE::get_atom_from_fpp_cell(current_master->descendant(pcs_symbol)), false);
      hssi_10g_tx_pcs_param_util->set_master(PCC_MODULE::get_atom_from_fpp_cell(new_master->descendant(pcs_symbol)), true);
    }
    for (FPP_CELL* cell : *group) {
      if (cell->location() == nullptr) continue;
      const int distance_to_new_master = util->get_channel_distance(cell->location()->id(), new_master->location()->id());
      HSSI_ASSERT(distance_to_new_master >= 0 && distance_to_new_master <= min_distance_to_edge);
      HSSI_ASSERT(min_distance_to_edge - distance_to_new_master < static_cast<int>(comp_cnt_array_size));
      FPP_CELL* pcs_cell = cell->descendant(pcs_symbol);
      HSSI_ASSERT(pcs_cell != NULL);
      CDB_ATOM_NODE* pcs_atom = PCC_MODULE::get_atom_from_fpp_cell(pcs_cell);
      HSSI_ASSERT(pcs_atom != NULL);
      // The counter falls with the distance from the master, so that nearer channels wait longer.
      // With the farthest channel at 2, five channels at distances 2, 1, 0, 1, 2 use indexes 0, 1,
      // 2, 1, 0, which are also the standard values; the engineering-sample values are 1, 2, 3, 2,
      // 1.
      m_amu->set_int_data(pcs_atom, static_cast<CGA_INT_DATA_ENUM>(k_10g_tx_pcs_comp_cnt),
                          comp_cnt_array[static_cast<std::size_t>(min_distance_to_edge - distance_to_new_master)]);
    }
  }
  return result;
}

// Names the two ends of the group in the message, since it is the distance between them that is
// too large. The ends are the channels whose distance to the last or from the first used channel
// is 0, and for a single used channel both are the same.
void HSSI_TERMOLAV_PORT_ROTATION::post_cannot_compute_comp_cnt(const std::vector<FPP_CELL*>& group, HSSI_CP_BONDING_UTIL* util) {
  FPP_CELL* last_channel = nullptr;
  FPP_CELL* first_channel = nullptr;
  for (FPP_CELL* cell : group) {
    if (cell->location() == nullptr) continue;
    if (util->get_distance_to_last_used(cell->location()->id()) == 0) last_channel = cell;
    if (util->get_distance_from_first_used(cell->location()->id()) == 0) first_channel = cell;
  }
  HSSI_ASSERT(last_channel != NULL && first_channel != NULL);
  // The pad's location when the pad is placed, else the channel's, else "unknown".
  auto location_text = [this](FPP_CELL* channel) -> std::string {
    FPP_CELL* pad = m_hssi_module->get_channel_io_pad_cell(channel);
    if (pad != nullptr && pad->location() != nullptr) return std::string(pad->location()->name());
    return channel->location() != nullptr ? std::string(channel->location()->name()) : std::string("unknown");
  };
  CUT_MSGR msgr;
  msgr.add(hssi_make_msg_cannot_compute_comp_cnt_10g(m_hssi_module->user_name(last_channel, false), location_text(last_channel),
                                                     m_hssi_module->user_name(first_channel, false), location_text(first_channel)));
  msgr.post();
}

// Follows a bonding chain in the netlist from atom to atom, out of oport and into iport, and
// appends the atoms nearest first until an output leads nowhere. The start itself is not appended;
// a caller that wants it in the list has to put it there.
void HSSI_TERMOLAV_PORT_ROTATION::collect_chained_atoms(CDB_ATOM_NODE* start, DB_OUTPUT_PORT_TYPE oport, DB_INPUT_PORT_TYPE iport,
                                                        std::vector<CDB_ATOM_NODE*>& out) {
  // A chain that comes back to an atom it passed would never end.
  std::set<CDB_ATOM_ID> passed{start->get_id()};
  for (CDB_ATOM_NODE* atom = start;;) {
    // Bit 0 stands for the whole port when the chain is followed.
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(oport, 0);
    CDB_ATOM_NODE* next = oterm != nullptr ? CUT_ATOM_UTIL::get_atom_via_oterm_iterm(oterm, iport) : nullptr;
    if (next == nullptr) return;
    if (!passed.insert(next->get_id()).second) {
      hssi_internal_error(stl_sprintf("Control-plane bonding chain from %s through %s returns to %s after %s", start->get_string_hpath().c_str(),
                                      DBS_TRANSLATOR::get_oport_type_name(oport), next->get_string_hpath().c_str(),
                                      atom->get_string_hpath().c_str()),
                          HSSI_SOURCE, __LINE__);
    }
    out.push_back(next);
    atom = next;
  }
}

// Gives the entry's parameter utility and its first set of ports. The first set is enough for
// following a chain; the further sets matter when fixup_control_plane_bonding_chain rewires the
// inputs.
HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* HSSI_TERMOLAV_PORT_ROTATION::cp_bonding_entry_util(const HINF_CP_BONDING_INFO& entry,
                                                                                     const HINF_CP_BONDING_PORTS** first) {
  const HINF_CONST_ARRAY_WRAPPER<HINF_CP_BONDING_PORTS> ports = entry.get_ports();
  if (ports.size() == 0) hssi_internal_error("m_size > 0", HSSI_SOURCE, __LINE__);
  *first = &ports[0];
  HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util = hssi_get_util()->find_ctrl_plane_bonding_param_util(entry.get_element());
  HSSI_ASSERT(param_util != NULL);
  return param_util;
}

namespace {

// The blocks chained to a master's block on its two sides (`side1` through oport1 into iport1,
// `side2` through oport2 into iport2), nearest first. The two sides are walked a block at a time
// in turn and only until every block of `wanted` was passed or both ends were reached: one chain
// may run the whole device, while a bonded group's blocks lie near its master.
void walk_chain_around(HSSI_MODULE* module, DEV_ELEMENT_ENUM element, int master_gid, const HINF_CP_BONDING_PORTS& ports,
                       std::unordered_set<int> wanted, std::vector<int>& side1, std::vector<int>& side2) {
  // The master is where the walk starts and is not met on the way, so leaving it in the set would
  // drive the walk to both ends of the device.
  wanted.erase(master_gid);
  // Shared by both sides, so a ring is noticed as well when one side runs into blocks that the
  // other has passed.
  std::unordered_set<int> passed{master_gid};
  int ends[2] = {master_gid, master_gid};
  bool open[2] = {true, true};
  std::vector<int> next;
  while (!wanted.empty() && (open[0] || open[1])) {
    // Taking turns keeps the walk short on both sides. With two wanted blocks on one side and none
    // on the other, two rounds are made, and the other side's list also has up to two blocks that
    // nobody asked for; callers therefore look for their own blocks in the lists.
    for (int s = 0; s < 2; ++s) {
      if (!open[s]) continue;
      next.clear();
      module->find_dst_blocks_from_block_port(ends[s], s == 0 ? ports.oport1 : ports.oport2, 0, element, s == 0 ? ports.iport1 : ports.iport2, 0,
                                              7, next);
      if (next.empty()) {
        open[s] = false;
        continue;
      }
      // A block's bonding output leads to one block of the same element at most, so the chain does
      // not branch.
      HSSI_ASSERT(next.size() == 1);
      if (!passed.insert(next.front()).second) {
        const DEV_DIE_INFO* die = module->get_dev_die_info();
        hssi_internal_error(stl_sprintf("Chain of %s blocks from %s returns to %s", dstr_get_debug_string(element), die->get_name(master_gid).c_str(),
                                        die->get_name(next.front()).c_str()),
                            HSSI_SOURCE, __LINE__);
      }
      ends[s] = next.front();
      (s == 0 ? side1 : side2).push_back(ends[s]);
      // A block that lies on neither side is never erased, and the walk then ends when both sides
      // have run out.
      wanted.erase(ends[s]);
    }
  }
}

}  // namespace

// Tells each slave of a placed master on which side of it the slave stands. The netlist gives only
// the members of the group; the side comes from the chain of physical blocks, because placement
// need not follow the direction in which the netlist connects the atoms.
void HSSI_TERMOLAV_PORT_ROTATION::set_control_plane_bonding_slave_sides(const HINF_CP_BONDING_INFO& entry) {
  const HINF_CP_BONDING_PORTS* first_ports = nullptr;
  HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util = cp_bonding_entry_util(entry, &first_ports);
  const HINF_CP_BONDING_PORTS& first = *first_ports;
  const DEV_ELEMENT_ENUM element = entry.get_element();
  const FPP_SYMBOL blk_type = m_hssi_module->dev_element_enum_to_symbol(element);
  std::vector<CDB_ATOM_NODE*> chained;
  std::vector<int> first_side_blocks;
  std::vector<int> second_side_blocks;
  for (FPP_CELL* cell : std::vector<FPP_CELL*>(m_design->get_cells(blk_type))) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    HSSI_ASSERT(atom != NULL);
    // An unplaced master has no block to start the walk from.
    if (!param_util->is_master(atom) || cell->location() == nullptr) continue;
    FPP_CELL* master_channel_cluster_cell = cell->parent();
    HSSI_ASSERT(master_channel_cluster_cell != NULL);
    chained.clear();
    // Both directions are followed into one list, since the netlist direction of a slave does not
    // decide its side.
    collect_chained_atoms(atom, first.oport2, first.iport2, chained);
    collect_chained_atoms(atom, first.oport1, first.iport1, chained);
    // The master's block chain on both sides, walked once per master as far as its slaves.
    const int master_gid = cell->location()->gid();
    first_side_blocks.clear();
    second_side_blocks.clear();
    std::unordered_set<int> slave_blocks;
    for (CDB_ATOM_NODE* slave_atom : chained) {
      const FPP_CELL* slave_cell = m_design->get_cell_by_payload(slave_atom->get_id());
      if (slave_cell != nullptr && slave_cell->location() != nullptr) slave_blocks.insert(slave_cell->location()->gid());
    }
    // The two lists are passed crosswise on purpose: the walk through oport1 fills the second side
    // and the walk through oport2 fills the first. Swapping the arguments would mark each slave
    // with the opposite side.
    walk_chain_around(m_hssi_module, element, master_gid, first, std::move(slave_blocks), second_side_blocks, first_side_blocks);
    for (CDB_ATOM_NODE* slave_atom : chained) {
      FPP_CELL* slave_cell = m_design->get_cell_by_payload(slave_atom->get_id());
      HSSI_ASSERT(slave_cell != NULL);
      // An unplaced slave has no side yet and keeps its parameter.
      if (slave_cell->location() == nullptr) continue;
      FPP_CELL* slave_channel_cluster_cell = slave_cell->parent();
      HSSI_ASSERT(slave_channel_cluster_cell != NULL);
      const int slave_gid = slave_cell->location()->gid();
      if (std::find(first_side_blocks.begin(), first_side_blocks.end(), slave_gid) != first_side_blocks.end()) {
        param_util->set_slave_first_side(slave_atom);
      } else if (std::find(second_side_blocks.begin(), second_side_blocks.end(), slave_gid) != second_side_blocks.end()) {
        param_util->set_slave_second_side(slave_atom);
      } else {
        // The walk ended without meeting this slave's block, so the slave is placed where the
        // master's bonding signals cannot reach it.
        hssi_internal_error("Cannot determine if slave channel location is above or below the master channel location", HSSI_SOURCE, __LINE__);
      }
    }
  }
}

// Copies the bonding consumption of the 8G RX PCS to the pipe interface in the same channel, so
// that the two agree after the slave sides have been set.
void HSSI_TERMOLAV_PORT_ROTATION::fixup_8g_rx_pcs_control_plane_bonding_consumption() {
  const FPP_SYMBOL rx_pcs_type = m_hssi_module->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS);
  for (FPP_CELL* cell : m_design->get_cells(m_hssi_module->dev_element_enum_to_symbol(k_pipe_interface))) {
    CDB_ATOM_NODE* pipe_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    HSSI_ASSERT(pipe_atom != NULL);
    // An interface whose value is 0 is left alone, as is one whose channel has no 8G RX PCS.
    if (enum_parameter(pipe_atom, k_pipe_consumption) == 0) continue;
    FPP_CELL* channel_cluster = cell->parent();
    HSSI_ASSERT(channel_cluster != NULL);
    FPP_CELL* rx_pcs_cell = channel_cluster->descendant(rx_pcs_type);
    if (rx_pcs_cell == nullptr) continue;
    CDB_ATOM_NODE* rx_pcs_atom = PCC_MODULE::get_atom_from_fpp_cell(rx_pcs_cell);
    HSSI_ASSERT(rx_pcs_atom != NULL);
    const int consumption = enum_parameter(rx_pcs_atom, k_8g_rx_pcs_consumption);
    // The number is carried over unchanged from one parameter's enumeration to the other's, so it
    // is first held to the range 0 to 3.
    if (consumption < 0 || consumption > 3) hssi_internal_error("Unknown 8G RX PCS control plane bonding consumption", HSSI_SOURCE, __LINE__);
    m_amu->set_enum_data(pipe_atom, static_cast<CGA_ENUM_DATA_ENUM>(k_pipe_consumption), consumption);
  }
}

// Reconnects the bonding chain of each placed master so that neighbours in the netlist are
// neighbours on the device. The members come from the netlist, their order from the walk over the
// physical blocks, and rewire_ordered_atoms is then run once per direction.
void HSSI_TERMOLAV_PORT_ROTATION::fixup_control_plane_bonding_chain(const HINF_CP_BONDING_INFO& entry) {
  const HINF_CP_BONDING_PORTS* first_ports = nullptr;
  HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util = cp_bonding_entry_util(entry, &first_ports);
  const HINF_CP_BONDING_PORTS& first = *first_ports;
  const DEV_ELEMENT_ENUM element = entry.get_element();
  std::vector<DB_INPUT_PORT_TYPE> first_direction_iports;
  std::vector<DB_INPUT_PORT_TYPE> second_direction_iports;
  // Each set of ports adds one input for each direction, so the two lists have the same length and
  // cover the whole bundle.
  for (const HINF_CP_BONDING_PORTS& quadruple : entry.get_ports()) {
    first_direction_iports.push_back(quadruple.iport1);
    second_direction_iports.push_back(quadruple.iport2);
  }
  for (FPP_CELL* cell : std::vector<FPP_CELL*>(m_design->get_cells(m_hssi_module->dev_element_enum_to_symbol(element)))) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    HSSI_ASSERT(atom != NULL);
    if (!param_util->is_master(atom) || cell->location() == nullptr) continue;
    // The master belongs to the chain, so it is in the list before the slaves are appended.
    std::vector<CDB_ATOM_NODE*> chained{atom};
    collect_chained_atoms(atom, first.oport1, first.iport1, chained);
    collect_chained_atoms(atom, first.oport2, first.iport2, chained);
    std::map<int, std::vector<CDB_ATOM_NODE*>> atoms_by_block;
    std::unordered_set<int> chained_blocks;
    for (CDB_ATOM_NODE* chained_atom : chained) {
      const FPP_CELL* chained_cell = m_design->get_cell_by_payload(chained_atom->get_id());
      // An unplaced atom gets no block. It is then missing from the ordered list, and the size
      // test below keeps the chain from being rewired.
      if (chained_cell == nullptr || chained_cell->location() == nullptr) continue;
      atoms_by_block[chained_cell->location()->gid()].push_back(chained_atom);
      chained_blocks.insert(chained_cell->location()->gid());
    }
    // The blocks from the chain's first-direction end to its second-direction end, as far as the
    // chained atoms' blocks reach.
    std::vector<int> block_order;
    std::vector<int> second_side;
    walk_chain_around(m_hssi_module, element, cell->location()->gid(), first, std::move(chained_blocks), block_order, second_side);
    // The walk lists blocks from the master outwards, so the first side has to be turned round.
    // With first side B1, B2 and second side B3 the order becomes B2, B1, master, B3.
    std::reverse(block_order.begin(), block_order.end());
    block_order.push_back(cell->location()->gid());
    block_order.insert(block_order.end(), second_side.begin(), second_side.end());
    std::vector<CDB_ATOM_NODE*> ordered_atom_list;
    for (int gid : block_order) {
      const auto it = atoms_by_block.find(gid);
      if (it != atoms_by_block.end()) ordered_atom_list.insert(ordered_atom_list.end(), it->second.begin(), it->second.end());
    }
    // A chained atom off the master's block chain leaves the chain as the netlist has it.
    const bool on_chain = !ordered_atom_list.empty() && ordered_atom_list.size() == chained.size();
    PCC_BONDED_GROUP record{atom->get_string_hpath(), {}};
    // The record shows the order the chain will have: the placement order if it is rewired, else
    // the order collected from the netlist.
    for (const CDB_ATOM_NODE* chained_atom : on_chain ? ordered_atom_list : chained) record.chain.push_back(chained_atom->get_string_hpath());
    pcc_record_bonded_group(std::move(record));
    if (!on_chain) {
      hssi_debug_printf("%s %s: %d of %d chained atoms on the bonding chain, not rewired", HSSI_MODULE::debug_prefix(), atom->get_string_hpath().c_str(),
                        static_cast<int>(ordered_atom_list.size()), static_cast<int>(chained.size()));
      continue;
    }
    // The list runs in the second direction, so each atom's second-direction inputs come from the
    // atom before it. For the first direction the same holds with the list reversed.
    rewire_ordered_atoms(ordered_atom_list, second_direction_iports);
    std::reverse(ordered_atom_list.begin(), ordered_atom_list.end());
    rewire_ordered_atoms(ordered_atom_list, first_direction_iports);
  }
}

// Connects a bundle of inputs along the list, bit by bit: the first atom's input is released and
// each later atom is fed by the one before. With an old chain A to B to C and the new order B, A,
// C, the input of B is released, A is connected to B, and C moves from B to A.
void HSSI_TERMOLAV_PORT_ROTATION::rewire_ordered_atoms(const std::vector<CDB_ATOM_NODE*>& ordered, const std::vector<DB_INPUT_PORT_TYPE>& iport_bundle) {
  const std::size_t iport_bundle_size = iport_bundle.size();
  HSSI_ASSERT(iport_bundle_size > 0);
  if (ordered.empty()) return;
  CDB_ATOM_NODE* head = ordered.front();
  for (const DB_INPUT_PORT_TYPE iport : iport_bundle) {
    const WYS_PORT_MAP_ENTRY* port_map = WYS_INFO::get_input_port(head->get_atom_type(), iport);
    const int width = port_map != nullptr ? port_map->size : 1;
    for (int bit = 0; bit < width; ++bit) {
      const uint16_t index = static_cast<uint16_t>(bit);
      // The chain's output port: what drives the first atom of the list that has a driver.
      DB_OUTPUT_PORT_TYPE oport = DB_MAX_OUTPUT_PORT_TYPE;
      uint16_t oport_index = 0;
      // The output that feeds this bit is read from an existing connection. That has to happen
      // before the release below, which may remove the very connection it is found on.
      for (const CDB_ATOM_NODE* atom : ordered) {
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport, index);
        if (iterm != nullptr && iterm->get_source() != nullptr) {
          oport = iterm->get_source()->get_port_type();
          oport_index = iterm->get_source()->get_literal_index();
          break;
        }
      }
      // No atom of the chain has this bit driven (the design leaves it unconnected): nothing to move.
      if (oport == DB_MAX_OUTPUT_PORT_TYPE) continue;
      // The first atom has no predecessor in this direction, so a driver left on its input would
      // close the chain into a ring or tie it to a former neighbour.
      if (CDB_ATOM_ITERM* head_iterm = head->get_input_term_by_type(iport, index); head_iterm != nullptr && head_iterm->get_source() != nullptr) {
        m_amu->release_iterm(head_iterm);
      }
      for (std::size_t i = 1; i < ordered.size(); ++i) {
        CDB_ATOM_NODE* prev = ordered[i - 1];
        CDB_ATOM_NODE* atom = ordered[i];
        // The stand-in's atoms carry only the terms their design connects: an end of the old chain
        // gets the term that its new place needs.
        CDB_ATOM_OTERM* prev_oterm = prev->get_output_term_by_type(oport, oport_index);
        // A term is made only for a port that the atom type really has; otherwise the assertion
        // below reports it. The same holds for the input term further down.
        if (prev_oterm == nullptr && WYS_INFO::get_output_port(prev->get_atom_type(), oport) != nullptr) {
          prev_oterm = m_amu->create_oterm(prev, oport, oport_index);
        }
        HSSI_ASSERT(prev_oterm != NULL);
        CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport, index);
        if (iterm == nullptr && WYS_INFO::get_input_port(atom->get_atom_type(), iport) != nullptr) {
          iterm = m_amu->get_or_create_iterm(atom, iport, index);
        }
        HSSI_ASSERT(iterm != NULL);
        // A connection that is already right is not taken apart, so a chain placed in netlist
        // order keeps its links.
        if (iterm->get_source() == prev_oterm) continue;
        // The input gives up its old driver before it gets the new one, since a term has a single
        // source.
        m_amu->disconnect(iterm);
        m_amu->connect(prev_oterm, iterm);
      }
    }
  }
}
