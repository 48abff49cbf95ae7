/*
 * Prepares each PCI Express hard IP of the design for placement. A hard IP is checked against the
 * reset assignment, then joined with the channels of its lanes, and where needed with the master
 * channel and the transmit PLL, in one cluster sized by its lane count. After that it may get an
 * LBT requirement and a link from its reset pad. Conditions that a user's netlist can cause post a
 * message and return false, while broken assumptions raise internal errors. The first failure ends
 * the work on later hard IPs.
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

#define HSSI_SOURCE "periph/hssi/hssi_module_hard_ip"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// PCI Express hard IP

bool HSSI_MODULE::create_special_cells_for_pcie_hip() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_pcie_hip", debug_prefix());
  const FPP_SYMBOL hip_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP);
  // A copy: the hard-IP clusters made below are new cells.
  const std::vector<FPP_CELL*> cells = m_fpp_design->get_cells(hip_type);
  // After a failure the loop still runs to its end, but no further hard IP is processed.
  bool result = true;
  int index = 0;
  for (FPP_CELL* cell : cells) {
    HSSI_ASSERT(cell != NULL);
    // Cells of another type are passed over and take no index.
    if (cell->type() != hip_type) continue;
    if (result) {
      // The order matters, as each step runs only if the one before succeeded: a hard IP that
      // fails the reset check gets no cluster, and one without a usable cluster gets neither
      // requirement nor reset link.
      result = check_autonomous_hip_reset(cell) && create_pcie_hip_cluster(cell, index) && add_lbt_hip_requirement(cell) &&
               connect_hip_pinperstn(cell);
    }
    // The index becomes the suffix of the cluster's name, so the first hard IP gets "_0" and the
    // second "_1", which keeps the names of equal-sized clusters apart.
    ++index;
  }
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_pcie_hip .. DONE", debug_prefix());
  return result;
}

bool HSSI_MODULE::check_autonomous_hip_reset(FPP_CELL* cell) {
  bool is_set = false;
  bool value = false;
  hssi_get_global_assignment_flags(ACF_AUTONOMOUS_PCIE_HIP, is_set, value);
  // The check applies only when the assignment is both present and on; otherwise any reset scheme
  // passes.
  if (!is_set || !value) return true;
  CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  // A cell without an atom cannot show a reset controller, so it falls through to the message and
  // is named by its cell name.
  if (atom != nullptr && find_hip_reset_controller(atom) != nullptr) return true;
  MSG_POST* msg = hssi_make_msg_hssi_autonomous_hip_with_soft_hip_rst(atom != nullptr ? atom->get_string_hpath() : cell->name());
  msg->post();
  delete msg;
  return false;
}

// Builds the cluster in three stages: collect the lanes' channels, find the master CGB that clocks
// the first lane, then decide whether that master's channel and its PLL must join. True means that
// the hard IP can go on to the next step.
bool HSSI_MODULE::create_pcie_hip_cluster(FPP_CELL* cell, int hip_index) {
  HSSI_ASSERT(cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP));
  const FPP_SYMBOL rx_pld = m_symbol_table->lookup(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE);
  const FPP_SYMBOL tx_pld = m_symbol_table->lookup(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE);
  std::vector<FPP_CELL*> rx_channels;
  std::vector<FPP_CELL*> tx_channels;
  for (int lane = 0; lane < 8; ++lane) {
    // The lane ports are numbered consecutively, so lane 3 uses input 6012 and output 7050. RX is
    // followed back to its source and TX forward to its destination. Going lane by lane puts the
    // first connected lane at the front, which the code below relies on.
    hssi_find_link_sources(cell, m_symbol_table->lookup(iport(6009 + lane)), rx_pld, m_symbol_table->lookup(oport(7801)), rx_channels);
    hssi_find_link_destinations(cell, m_symbol_table->lookup(oport(7047 + lane)), tx_pld, m_symbol_table->lookup(iport(6883)), tx_channels);
  }
  // Evaluated on its own line, so that a failure on the RX side does not keep the TX lanes from
  // being checked too.
  const bool rx_clustered = hssi_check_lanes_in_channels(rx_channels, HSSI_RX_CHANNEL_CLUSTER);
  if (!hssi_check_lanes_in_channels(tx_channels, HSSI_TX_CHANNEL_CLUSTER) || !rx_clustered) return false;
  // From here on the vectors hold channel clusters instead of PCS interface cells, so their sizes
  // count channels.
  hssi_replace_cells_by_ancestors(&rx_channels, HSSI_RX_CHANNEL_CLUSTER);
  hssi_replace_cells_by_ancestors(&tx_channels, HSSI_TX_CHANNEL_CLUSTER);
  // Lanes that do not pair up into 1, 2, 4 or 8 channels come from the user's netlist: named.
  const std::size_t lanes = rx_channels.size();
  // Three lanes on both sides are refused, and so are four RX with two TX. Zero is refused as
  // well, which is what makes front() valid further down.
  if (lanes != tx_channels.size() || (lanes != 1 && lanes != 2 && lanes != 4 && lanes != 8)) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    MSG_POST* msg = hssi_make_msg_pcie_hip_lanes_unusable(atom != nullptr ? atom->get_string_hpath() : cell->name(), static_cast<int>(lanes),
                                                          static_cast<int>(tx_channels.size()));
    msg->post();
    delete msg;
    return false;
  }
  // The last case needs no test of its own, because only 1, 2, 4 and 8 get this far.
  const FPP_SYMBOL type = lanes == 1 ? HSSI_PCIE_HIP_X1_CLUSTER
                          : lanes == 2 ? HSSI_PCIE_HIP_X2_CLUSTER
                          : lanes == 4 ? HSSI_PCIE_HIP_X4_CLUSTER
                                       : HSSI_PCIE_HIP_X8_CLUSTER;
  // The cluster exists from this point on, so a false return further down leaves it in the design
  // with the children added so far.
  FPP_CELL* cluster = create_cell(type, stl_sprintf("%s_%d", type.text().c_str(), hip_index));
  hssi_debug_printf("%s Created %s cluster for HIP %s", debug_prefix(), type.text().c_str(), cell->cname());
  hssi_add_children_to_cluster(cluster, {cell});
  hssi_add_children_to_cluster(cluster, rx_channels);
  hssi_add_children_to_cluster(cluster, tx_channels);

  FPP_CELL* tx_channel_cluster0_cell = tx_channels.front();
  HSSI_ASSERT(tx_channel_cluster0_cell != NULL);
  std::vector<FPP_CELL*> cgbs;
  tx_channel_cluster0_cell->get_descendants(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB), cgbs);
  if (cgbs.size() != 1) hssi_internal_error("No CGB in channel", HSSI_SOURCE, __LINE__);
  // The first lane's CGB is clocked by its group's master CGB, or is a master itself: the master
  // of a bonded group whose first channel is the first lane, or the lane's own CGB on unbonded
  // channels.
  FPP_CELL* master_tx_cgb_cell = cgbs.front();
  if (type != HSSI_PCIE_HIP_X1_CLUSTER) {
    std::vector<FPP_CELL*> masters;
    hssi_find_link_sources(cgbs.front(), cgb_clkcdr_iport(), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB),
                           m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE), masters);
    HSSI_ASSERT(masters.size() <= 1);
    if (!masters.empty()) master_tx_cgb_cell = masters.front();
    // Lanes on unbonded channels: the first lane's CGB is not the master of the second lane's.
    std::vector<FPP_CELL*> second_cgbs;
    std::vector<FPP_CELL*> second_masters;
    // Index 1 is valid because every type other than x1 has at least two lanes.
    tx_channels[1]->get_descendants(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB), second_cgbs);
    for (FPP_CELL* cgb : second_cgbs) {
      hssi_find_link_sources(cgb, cgb_clkcdr_iport(), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB),
                             m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE), second_masters);
    }
    // Refused only if both tests fail. With four unbonded lanes the first CGB has no master and is
    // not found among the second lane's masters, so the message is posted. If the first CGB is
    // itself the master, it is found there and passes.
    if (masters.empty() && std::find(second_masters.begin(), second_masters.end(), cgbs.front()) == second_masters.end()) {
      const auto path = [](FPP_CELL* c) {
        // A cell without an atom is named by its cell name, so the message can always be filled.
        const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(c);
        return atom != nullptr ? atom->get_string_hpath() : c->name();
      };
      MSG_POST* msg = hssi_make_msg_pcie_hip_lanes_not_bonded(path(cell), path(cgbs.front()), static_cast<int>(lanes));
      msg->post();
      delete msg;
      return false;
    }
  }
  // The master must sit in a TX channel, as this channel is compared with the lanes and may have
  // to join the cluster.
  FPP_CELL* master_channel = master_tx_cgb_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
  if (master_channel == nullptr) hssi_internal_error("Master CGB is not clustered", HSSI_SOURCE, __LINE__);
  std::vector<FPP_CELL*> tx_cgb_src_cells;
  find_tx_pll_cells_of_cgb(master_tx_cgb_cell, &tx_cgb_src_cells);
  HSSI_ASSERT(tx_cgb_src_cells.size() <= 1);
  // A master CGB that no transmit PLL clocks (its connection dropped) brings no PLL along.
  FPP_CELL* pll = tx_cgb_src_cells.empty() ? nullptr : tx_cgb_src_cells.front();
  // With a PLL of this type the cluster is complete as it stands: neither the PLL nor an outside
  // master is added, and the gap test is not made.
  if (pll != nullptr && pll->type() == m_symbol_table->lookup(k_tx_pll_1902)) return true;
  // A master among the lanes is in the cluster already: only the PLL joins it.
  const bool master_is_lane = std::find(tx_channels.begin(), tx_channels.end(), master_channel) != tx_channels.end();
  // Lanes bonded on a master outside them (x2, x4): the site's LC PLL clocks the master from a
  // channel position above the lanes on, and the group's other channels must fill the positions
  // between, as a bonded group's channels are contiguous. A group that lacks them cannot place.
  if (!master_is_lane && (type == HSSI_PCIE_HIP_X2_CLUSTER || type == HSSI_PCIE_HIP_X4_CLUSTER)) {
    // The master can be neither below the LC PLL's first position nor on a lane, hence the larger
    // of the two. For 2 lanes and a first position of 3 this gives 3, so one position lies
    // between. When the first position is not above the lane count, the gap is 0 and the test
    // below cannot fail.
    const int first_master_position = std::max(hssi_hip_lc_pll_first_position(static_cast<int>(lanes)), static_cast<int>(lanes));
    const int between = first_master_position - static_cast<int>(lanes);
    std::vector<FPP_CELL*> slave_cgbs;
    hssi_find_link_destinations(master_tx_cgb_cell, m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE),
                                m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB), cgb_clkcdr_iport(), slave_cgbs);
    // A set, so that a channel reached through more than one slave CGB fills only one position.
    std::unordered_set<FPP_CELL*> others;
    for (FPP_CELL* slave : slave_cgbs) {
      FPP_CELL* channel = slave->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      // The master's channel and the lanes have positions already, and a slave outside any TX
      // channel cluster fills none.
      if (channel != nullptr && channel != master_channel && std::find(tx_channels.begin(), tx_channels.end(), channel) == tx_channels.end()) {
        others.insert(channel);
      }
    }
    // Having exactly as many channels as positions is enough; more are accepted too.
    if (static_cast<int>(others.size()) < between) {
      const auto path = [](FPP_CELL* c) {
        const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(c);
        return atom != nullptr ? atom->get_string_hpath() : c->name();
      };
      MSG_POST* msg = hssi_make_msg_pcie_hip_bonded_group_gap(path(cell), static_cast<int>(lanes), path(master_tx_cgb_cell), first_master_position,
                                                             static_cast<int>(others.size()), between);
      msg->post();
      delete msg;
      return false;
    }
  }
  // Eight lanes with an outside master need a ninth channel, which joins the cluster as a whole:
  // the TX part here and its RX partner, found over the duplex link, below.
  if (type == HSSI_PCIE_HIP_X8_CLUSTER && !master_is_lane) {
    cluster->add_child(master_channel);
    std::vector<FPP_CELL*> rx;
    hssi_find_link_destinations(master_channel, OPORT_TX_DUPLEX_OUT, HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN, rx);
    if (rx.size() != 1) hssi_internal_error("Unable to find RX part of dummy x8 channel", HSSI_SOURCE, __LINE__);
    cluster->add_child(rx.front());
    // An LC PLL becomes a direct child of the cluster, whereas any other PLL goes inside the RX
    // part of the master's channel.
    if (pll != nullptr) (pll->type() == m_symbol_table->lookup(DEV_ELEMENT_LC_PLL) ? cluster : rx.front())->add_child(pll);
  } else if (pll != nullptr) {
    // Reached when the master is one of the lanes and also for x2 and x4 with an outside master.
    // In the latter case only the PLL joins, and the master's channel stays outside the cluster.
    cluster->add_child(pll);
  }
  return true;
}

// Returns true in every case that returns, so it never breaks the chain of steps; it has the form
// of the others only to take its place in it.
bool HSSI_MODULE::add_lbt_hip_requirement(FPP_CELL* cell) {
  HSSI_ASSERT(cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP));
  CDB_ATOM_NODE* pcie_hip_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  HSSI_ASSERT(pcie_hip_atom != 0 && pcie_hip_atom->is_hssi_gen3_pcie_hip());
  int lbt_mode = 0;
  if (!cga_current_interface()->get_enum_data(pcie_hip_atom, static_cast<CGA_ENUM_DATA_ENUM>(12398), &lbt_mode)) {
    hssi_internal_error("Failed getting CGA enum data for CGB atom", HSSI_SOURCE, __LINE__);
  }
  if (lbt_mode == 1) {
    // Asks for one unit of LBT_HIP, which restricts the hard IP to locations that offer this
    // resource. In other modes no requirement is added, so the hard IP is not tied to them.
    cell->add_requirement(LBT_HIP, FPP_NULL, 1);
    set_lbt_reset_controller(pcie_hip_atom);
  }
  return true;
}

void HSSI_MODULE::set_lbt_reset_controller(CDB_ATOM_NODE* pcie_hip_atom) {
  HSSI_ASSERT(pcie_hip_atom != 0 && pcie_hip_atom->is_hssi_gen3_pcie_hip());
  // The mode is read again although the caller has just tested it, so the function holds its own
  // precondition and does nothing for other modes.
  int lbt_mode = 0;
  if (!cga_current_interface()->get_enum_data(pcie_hip_atom, static_cast<CGA_ENUM_DATA_ENUM>(12398), &lbt_mode)) {
    hssi_internal_error("Error: Unable to read PCIe HIP LBT mode parameter.", HSSI_SOURCE, __LINE__);
  }
  if (lbt_mode != 1) return;
  int protocol_mode = 3;
  if (!cga_current_interface()->get_enum_data(pcie_hip_atom, static_cast<CGA_ENUM_DATA_ENUM>(12070), &protocol_mode)) {
    hssi_internal_error("Error: Unable to read PCIe HIP protocol mode parameter.", HSSI_SOURCE, __LINE__);
  }
  // Only protocol modes below 2 go on; for the others the controller keeps its setting.
  if (protocol_mode >= 2) return;
  if (CDB_ATOM_NODE* controller = find_hip_reset_controller(pcie_hip_atom)) {
    // Changes the parameter in the netlist atom itself, not in the placer's cell.
    get_amu()->set_enum_data(controller, static_cast<CGA_ENUM_DATA_ENUM>(637), 1);
    return;
  }
  // Without a controller the user gets a message, but nothing is returned, so the caller carries
  // on and still reports success.
  MSG_POST* msg = hssi_make_msg_hssi_lbt_tx_pll_not_connect_to_hip_rst(pcie_hip_atom->get_string_hpath());
  msg->post();
  delete msg;
}

// Finds the reset controller that any of the listed outputs drives, or null. Callers treat null
// differently: the autonomous check fails on it, while the LBT step posts a message.
CDB_ATOM_NODE* HSSI_MODULE::find_hip_reset_controller(const CDB_ATOM_NODE* pcie_hip_atom) const {
  static constexpr int k_reset_outputs[] = {6994, 6995, 6996, 6997, 6998, 6999, 7000, 7001, 7002, 10384, 10382, 10383};
  auto atom_search_predicate = [](const CDB_ATOM_NODE* atom) { return atom != nullptr && atom->is_hssi_hip_reset_controller(); };
  for (int output : k_reset_outputs) {
    HSSI_ATOM_SET found;
    hssi_get_atom_destinations(pcie_hip_atom, found, oport(output), iport(5925), atom_search_predicate);
    // The outputs are tried in the order of the list and the first with a match decides. If one
    // output drives several controllers, the first in the set's order is taken.
    if (!found.empty()) return *found.begin();
  }
  return nullptr;
}

// Links the reset pad to the hard IP in the placer's design, since the netlist connection runs
// through an input buffer. Which connections are acceptable depends on whether the hard reset
// controller is on.
bool HSSI_MODULE::connect_hip_pinperstn(FPP_CELL* cell) {
  HSSI_ASSERT(cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP));
  CDB_ATOM_NODE* pcie_hip_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  HSSI_ASSERT(pcie_hip_atom != 0 && pcie_hip_atom->is_hssi_gen3_pcie_hip());
  const CDB_ATOM_ITERM* perst = pcie_hip_atom->get_input_term_by_type(iport(5996), 0);
  int hard_reset_controller = 0;
  if (!cga_current_interface()->get_enum_data(pcie_hip_atom, static_cast<CGA_ENUM_DATA_ENUM>(12457), &hard_reset_controller)) {
    hssi_internal_error("Illegal state - hrdrstctrl_en", HSSI_SOURCE, __LINE__);
  }
  const std::string name = WYS_INFO::get_wysiwyg_string_name(pcie_hip_atom->get_atom_type(), PFLOW_ENV::get()->user_family());
  // Posts and frees the message and returns false, so that a caller can report and fail in a
  // single return statement.
  auto post = [&](MSG_POST* msg) {
    msg->post();
    delete msg;
    return false;
  };
  // An unconnected port is accepted in both modes, and no link is made.
  if (perst == nullptr || !perst->is_connected()) return true;
  if (perst->is_vcc() || perst->is_gnd()) {
    // A constant is an error only with the hard reset controller on; otherwise it passes.
    // Constants are settled here, before the code asks for a source atom.
    if (hard_reset_controller == 1) return post(hssi_make_msg_pcie_hip_hrc_mode_pinperstn_incorrectly_connected_msg(name, pcie_hip_atom->get_string_hpath()));
    return true;
  }
  const CDB_ATOM_OTERM* oterm = perst->get_source();
  HSSI_ASSERT(oterm != 0);
  const CDB_ATOM_NODE* src_atom = oterm->get_atom();
  HSSI_ASSERT(src_atom != 0);
  // An input buffer that no pad drives (its connection dropped) brings no pin: the port is
  // connected wrongly, as from any other source.
  CDB_ATOM_NODE* pad_atom = src_atom->is_io_ibuf() ? CUT_ATOM_IO::get_pad_from_buffer(src_atom, true) : nullptr;
  if (pad_atom != nullptr) {
    // The pad is known as an atom, and its id gives the cell that the link must start from; a pad
    // without an IO_PAD cell is an internal error.
    FPP_CELL* pad_cell = m_fpp_design->get_cell_by_payload(pad_atom->get_id());
    HSSI_ASSERT(pad_cell != 0 && pad_cell->type() == IO_PAD);
    FPP_LINK::create(pad_cell, OPORT_PINPERSTN, cell, m_symbol_table->lookup(iport(5996)), 0);
    return true;
  }
  // A source that is not a pad fails in either mode; the mode only selects which message is
  // posted.
  if (hard_reset_controller == 1) return post(hssi_make_msg_pcie_hip_hrc_mode_pinperstn_incorrectly_connected_msg(name, pcie_hip_atom->get_string_hpath()));
  return post(hssi_make_msg_pcie_hip_pinperstn_incorrectly_connected_msg(name, pcie_hip_atom->get_string_hpath()));
}
