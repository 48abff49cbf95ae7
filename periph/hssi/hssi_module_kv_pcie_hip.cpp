// HSSI_MODULE_KV: the PCI Express hard-IP restriction. The device side gives every usable hard
// IP four cluster locations (x1, x2, x4, x8) over the channels each lane count may use, the LbT
// resource and the reset pad's routing; the design side clusters each hard IP with its lanes and
// master channel, requires LbT where the hard IP uses it and links the reset pin to its pad.
#include <algorithm>
#include <utility>

#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Ties each PCI Express hard IP to its transceiver channels, first on the device and then in the
// design. The device side walks the chain of 8G PCS blocks from lane 0 and adds the channels it
// meets to four nested choices of cluster location; the design side counts the lanes wired to a
// hard IP and builds the one cluster type that fits. The two sides meet through shared symbols:
// the cluster types, the LBT_HIP resource and requirement, and the reset port that both address as
// input 5996. Wiring that comes from the user's netlist is refused with a message, while broken
// internal expectations raise internal errors.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_pcie_hip"

using namespace hssi_kv;

namespace {

// Takes ownership: the message is gone after the call.
void post(MSG_POST* message) {
  message->post();
  delete message;
}

// Null is accepted and answers false, so callers can pass an atom lookup straight in.
bool is_hip_atom(const CDB_ATOM_NODE* atom) { return atom != nullptr && atom->get_default_dev_element() == DEV_ELEMENT_HD_VELPE2_HIP_TOP; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device side.

void HSSI_MODULE_KV::create_special_locations_for_pcie_hip() {
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_pcie_hip", trace_prefix());
  const DYGR_PLACE_INFO* place = place_info();
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HD_VELPE2_HIP_TOP); ++i) {
    const int pcie_hip_gid = place->get_global_id(DEV_ELEMENT_HD_VELPE2_HIP_TOP, i);
    HSSI_ASSERT(pcie_hip_gid != DEV_ILLEGAL_GLOBAL_ID);
    // This test has to come first, because the three steps below raise an internal error for a
    // disabled hard IP.
    if (!find_hip_tx_channel_zero(pcie_hip_gid)) continue;
    // The index is the position on the device, so a skipped hard IP leaves a gap in the cluster
    // names instead of shifting the later ones.
    create_pcie_hip_locations(pcie_hip_gid, i);
    add_lbt_hip_resource(pcie_hip_gid);
    add_pcie_hip_perstn_routing(pcie_hip_gid);
  }
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_pcie_hip .. DONE", trace_prefix());
}

int HSSI_MODULE_KV::hip_lane0_tx_interface(int pcie_hip_gid) {
  std::vector<int> dst_blk_gids;
  // Output 7047 is the first of the eight lane outputs that create_pcie_hip_cluster walks, which
  // makes its destination lane 0. Anything but exactly one destination stops with an internal
  // error.
  find_blk_destinations(pcie_hip_gid, oport(7047), 0, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, iport(6883), 0, 5, dst_blk_gids);
  if (dst_blk_gids.size() != 1) hssi_internal_error("Unable to find unique TX-channel 0 from PCIE HIP", HSSI_SOURCE, __LINE__);
  HSSI_ASSERT(dst_blk_gids[0] != DEV_ILLEGAL_GLOBAL_ID);
  return dst_blk_gids[0];
}

bool HSSI_MODULE_KV::find_hip_tx_channel_zero(int pcie_hip_gid) {
  // A disabled hard IP is skipped silently; one that is enabled but whose lane 0 interface is
  // disabled is skipped with a message. The order also keeps the lane search, which insists on a
  // unique result, away from disabled blocks.
  if (!is_enabled(pcie_hip_gid)) return false;
  if (!is_enabled(hip_lane0_tx_interface(pcie_hip_gid))) {
    post(hssi_make_msg_pcie_hip_not_functional_msg());
    return false;
  }
  return true;
}

FPP_LOCATION* HSSI_MODULE_KV::enabled_hip_location(int pcie_hip_gid) {
  if (!is_enabled(pcie_hip_gid)) hssi_internal_error("m_dev_die_info->is_global_id_enabled(pcie_hip_gid)", HSSI_SOURCE, __LINE__);
  FPP_LOCATION* pcie_hip_loc = m_fpp_device->get_location_by_payload(pcie_hip_gid);
  HSSI_ASSERT(pcie_hip_loc != NULL);
  return pcie_hip_loc;
}

void HSSI_MODULE_KV::create_pcie_hip_locations(int pcie_hip_gid, int index) {
  FPP_LOCATION* hip = enabled_hip_location(pcie_hip_gid);
  const FPP_SYMBOL types[] = {HSSI_PCIE_HIP_X1_CLUSTER, HSSI_PCIE_HIP_X2_CLUSTER, HSSI_PCIE_HIP_X4_CLUSTER, HSSI_PCIE_HIP_X8_CLUSTER};
  FPP_LOCATION* clusters[4];
  for (int k = 0; k < 4; ++k) {
    clusters[k] = create_location(types[k], stl_sprintf("%s_%d", types[k].text().c_str(), index), true);
    // The same hard-IP location becomes a child of all four clusters, so whichever lane count the
    // design uses finds it.
    clusters[k]->add_child(hip);
  }
  FPP_LOCATION* lane0 = m_fpp_device->get_location_by_payload(hip_lane0_tx_interface(pcie_hip_gid));
  FPP_LOCATION* tx_cluster = lane0 != nullptr ? lane0->ancestor(HSSI_TX_CHANNEL_CLUSTER) : nullptr;
  HSSI_ASSERT(tx_cluster != NULL);
  std::vector<FPP_LOCATION*> rx;
  // The RX channel of lane 0 is reached over the duplex connection of its TX channel, the same
  // pair of ports that the design side follows for an x8 master.
  find_rr_destinations(tx_cluster, OPORT_TX_DUPLEX_OUT, HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN, rx, 1);
  if (rx.size() != 1) hssi_internal_error("Unable to find unique adjacent RX-channel loc", HSSI_SOURCE, __LINE__);
  const auto single_pcs = [&](FPP_LOCATION* cluster, DEV_ELEMENT_ENUM pcs) {
    const std::vector<FPP_LOCATION*> child_locs = cluster->descendants(m_symbol_table->lookup(pcs));
    // A channel cluster must hold exactly one PCS of the kind, since the walk below starts from
    // its global id.
    HSSI_ASSERT(child_locs.size() == 1);
    return child_locs.front()->payload();
  };
  int e = single_pcs(tx_cluster, DEV_ELEMENT_HSSI_8G_TX_PCS);
  int r = single_pcs(rx.front(), DEV_ELEMENT_HSSI_8G_RX_PCS);
  // Which cluster sizes hold the channel at each position of the lane chain.
  static constexpr bool k_member[9][4] = {{true, true, true, true},   {true, true, true, true},   {false, false, true, true},
                                          {false, false, true, true}, {false, true, true, true},  {false, false, false, true},
                                          {false, false, false, true}, {false, false, false, true}, {false, false, false, true}};
  bool up = true;
  // The limit is the last position, not a count: 8 gives nine positions and 4 gives five. On the
  // smaller family the x8 cluster therefore receives positions 0 to 4 at most.
  const int max = PFLOW_ENV::get()->user_family() == DEV_FAMILY_KOLVANEV_F17 ? 4 : 8;
  // One step along the chain. It reads the direction by reference, so changing up redirects later
  // calls, and it reports an ambiguous step as illegal just like a missing one.
  const auto next = [&](int gid, DEV_ELEMENT_ENUM pcs) {
    std::vector<int> found;
    find_blk_destinations(gid, oport(up ? 7569 : 7568), 0, pcs, iport(up ? 6553 : 6554), 0, 7, found);
    return found.size() == 1 ? found.front() : DEV_ILLEGAL_GLOBAL_ID;
  };
  // Read by column, the table gives x1 positions 0 and 1, x2 positions 0, 1 and 4, x4 positions 0
  // to 4 and x8 positions 0 to 8. That is one channel more than the lane count in each case.
  for (int i = 0; i <= max; ++i) {
    // The chain ends at the first missing or disabled block on either the TX or the RX side.
    // Channels beyond such a gap join no cluster, even if they are enabled.
    if (e == DEV_ILLEGAL_GLOBAL_ID || r == DEV_ILLEGAL_GLOBAL_ID || !is_enabled(e) || !is_enabled(r)) break;
    FPP_LOCATION* tx_pcs = m_fpp_device->get_location_by_payload(e);
    if (tx_pcs == nullptr) hssi_internal_error("Expect enabled 8G TX PCS block to have a valid FPP location", HSSI_SOURCE, __LINE__);
    FPP_LOCATION* t = tx_pcs->ancestor(HSSI_TX_CHANNEL_CLUSTER);
    if (t == nullptr) hssi_internal_error("Expect TX_CHANNEL_CLUSTER to have a valid location", HSSI_SOURCE, __LINE__);
    FPP_LOCATION* rx_pcs = m_fpp_device->get_location_by_payload(r);
    if (rx_pcs == nullptr) hssi_internal_error("Expect 8G RX PCS block to have a valid FPP location", HSSI_SOURCE, __LINE__);
    FPP_LOCATION* rr = rx_pcs->ancestor(HSSI_RX_CHANNEL_CLUSTER);
    if (rr == nullptr) hssi_internal_error("Expect RX_CHANNEL_CLUSTER to have a valid location", HSSI_SOURCE, __LINE__);
    for (int k = 0; k < 4; ++k) {
      // TX and RX channel of a position go in together, so a cluster does not end up with half a
      // channel.
      if (!k_member[i][k]) continue;
      clusters[k]->add_child(t);
      clusters[k]->add_child(rr);
    }
    // The starting blocks are kept because e and r are overwritten by the first attempt, and the
    // retry in the other direction has to begin from the same place.
    const int first_e = e, first_r = r;
    e = next(first_e, DEV_ELEMENT_HSSI_8G_TX_PCS);
    r = next(first_r, DEV_ELEMENT_HSSI_8G_RX_PCS);
    // The direction is settled once, at lane 0, and only when neither side has a neighbour going
    // up. If just one side has none, the walk stops at the next check instead of turning round.
    if (i == 0 && e == DEV_ILLEGAL_GLOBAL_ID && r == DEV_ILLEGAL_GLOBAL_ID) {
      up = false;
      e = next(first_e, DEV_ELEMENT_HSSI_8G_TX_PCS);
      r = next(first_r, DEV_ELEMENT_HSSI_8G_RX_PCS);
    }
  }
}

void HSSI_MODULE_KV::add_lbt_hip_resource(int pcie_hip_gid) {
  FPP_LOCATION* hip = enabled_hip_location(pcie_hip_gid);
  const DEV_DIE_INFO* die = m_device->get_die_info();
  // The die data is asked whether it holds the flag before the flag is read; a hard IP without the
  // flag gets no resource.
  if (die->can_give_bool_data(pcie_hip_gid, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE) && die->get_bool_data(pcie_hip_gid, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE)) {
    // One unit per hard IP, which the requirement from add_lbt_hip_requirement uses up. A hard IP
    // cell with that requirement can then go only where this resource exists.
    hip->add_resource(FPP_RESOURCE::create_constant(LBT_HIP, FPP_SYMBOL::NULL_VALUE, 1), true);
  }
}

void HSSI_MODULE_KV::add_pcie_hip_perstn_routing(int pcie_hip_gid) {
  FPP_LOCATION* hip = enabled_hip_location(pcie_hip_gid);
  const DEV_DIE_INFO* die = m_device->get_die_info();
  // A hard IP without a reset pad name gets no routing, and no entry in m_perstn_pad_names either.
  // A name that is given must resolve to a pad with a location.
  if (!die->can_give_string_data(pcie_hip_gid, DEV_DIE_STRING_HIP_RESET_PAD_NAME)) return;
  const auto it = m_pad_by_name.find(die->get_string_data(pcie_hip_gid, DEV_DIE_STRING_HIP_RESET_PAD_NAME));
  const DEV_PAD* pad = it != m_pad_by_name.end() ? it->second : nullptr;
  HSSI_ASSERT(pad != 0);
  HSSI_ASSERT(pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
  FPP_LOCATION* pad_loc = m_fpp_device->get_location_by_payload(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
  HSSI_ASSERT(pad_loc != NULL);
  m_perstn_pad_names.emplace(pcie_hip_gid, pad_loc->name());
  FPP_RR_NODE* pad_node = port_node(pad_loc, OPORT_PINPERSTN);
  FPP_RR_NODE* hip_node = port_node(hip, iport_enum_to_symbol(hip->type(), iport(5996), 0).second);
  // This is the device counterpart of the link made by add_pcie_hip_perstn_links: same pad output,
  // same hard-IP input.
  pad_node->add_fanout(hip_node);
}

// ---------------------------------------------------------------------------------------------
// Design side.

bool HSSI_MODULE_KV::create_special_cells_for_pcie_hip() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_pcie_hip", trace_prefix());
  const FPP_SYMBOL hip_type = m_symbol_table->lookup(DEV_ELEMENT_HD_VELPE2_HIP_TOP);
  bool result = true;
  int index = 0;
  // The loop runs over a copy because create_pcie_hip_cluster adds cells to the design while it is
  // under way.
  for (FPP_CELL* cell : std::vector<FPP_CELL*>(m_fpp_design->get_cells())) {
    HSSI_ASSERT(cell != NULL);
    if (cell->type() != hip_type) continue;
    // After the first failure the remaining hard IPs are no longer processed, and the failure is
    // what gets returned.
    if (result) {
      result = create_pcie_hip_cluster(cell, index);
      if (result) result = add_lbt_hip_requirement(cell);
      if (result) result = add_pcie_hip_perstn_links(cell);
    }
    ++index;
  }
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_pcie_hip .. DONE", trace_prefix());
  return result;
}

void HSSI_MODULE_KV::find_tx_pll_cells_of_cgb(FPP_CELL* tx_cgb_cell, std::vector<FPP_CELL*>* tx_pll_cell_list) {
  if (!(tx_cgb_cell != NULL && tx_pll_cell_list != NULL)) hssi_internal_error("tx_cgb_cell != NULL && tx_pll_cell_list != NULL", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  if (tx_cgb_cell->type() != cgb_type) hssi_internal_error("tx_cgb_cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB)", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL x1_in = iport_enum_to_symbol(cgb_type, iport(6801), 0).second;
  const FPP_SYMBOL cdr_type = element_symbol(1851);
  std::vector<FPP_CELL*> sources;
  hssi_find_link_sources(tx_cgb_cell, x1_in, cdr_type, oport_enum_to_symbol(cdr_type, oport(6890), 0).second, sources);
  for (FPP_CELL* source : sources) {
    // Checked before the sources are replaced by their ancestors, so that a PLL outside a mux
    // cluster is reported here and not lost in the replacement.
    if (source->ancestor(CDR_PLL_MUX_CLUSTER) == nullptr) hssi_internal_error("cluster_cell != NULL", HSSI_SOURCE, __LINE__);
  }
  hssi_replace_cells_by_ancestors(&sources, CDR_PLL_MUX_CLUSTER);
  // Element 1902 is tried only when no 1851 source drives the input. A CGB fed by the first kind
  // thus yields mux clusters, and one fed by the second yields the PLL cells themselves.
  if (sources.empty()) {
    const FPP_SYMBOL pll3 = element_symbol(1902);
    hssi_find_link_sources(tx_cgb_cell, x1_in, pll3, oport_enum_to_symbol(pll3, oport(7916), 0).second, sources);
  }
  // The results are appended: what the caller's list already holds stays in it.
  tx_pll_cell_list->insert(tx_pll_cell_list->end(), sources.begin(), sources.end());
}

namespace {

// The user's instance of a design cell, as the hard IP's refusals name it.
std::string hip_atom_path(FPP_CELL* cell) {
  const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  // A cell without an atom is named by its own cell name instead.
  return atom != nullptr ? atom->get_string_hpath() : cell->name();
}

// Posts and frees the message, then returns false so that a caller can refuse in a single return
// statement.
bool post_hip_refusal(MSG_POST* msg) {
  msg->post();
  delete msg;
  return false;
}

}  // namespace

bool HSSI_MODULE_KV::create_pcie_hip_cluster(FPP_CELL* cell, int index) {
  const FPP_SYMBOL hip_type = m_symbol_table->lookup(DEV_ELEMENT_HD_VELPE2_HIP_TOP);
  if (cell->type() != hip_type) hssi_internal_error("cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HD_VELPE2_HIP_TOP)", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL rx_if = element_symbol(1896);
  const FPP_SYMBOL tx_if = element_symbol(1898);
  std::vector<FPP_CELL*> rx_channels, tx_channels;
  // Eight consecutive inputs are the RX lanes and the eight outputs below are the TX lanes.
  // Unconnected ones add nothing, so the list sizes are the lane counts. Walking the outputs in
  // rising order also puts the lowest connected lane at the front of tx_channels.
  for (int p = 6009; p <= 6016; ++p) {
    hssi_find_link_sources(cell, iport_enum_to_symbol(hip_type, iport(p), 0).second, rx_if, oport_enum_to_symbol(rx_if, oport(7801), 0).second, rx_channels);
  }
  for (int p = 7047; p <= 7054; ++p) {
    hssi_find_link_destinations(cell, oport_enum_to_symbol(hip_type, oport(p), 0).second, tx_if, iport_enum_to_symbol(tx_if, iport(6883), 0).second,
                                tx_channels);
  }
  // A lane's PLD interface outside a channel cluster lacks the rest of its channel.
  for (auto [interfaces, channel_type] : {std::pair{&rx_channels, HSSI_RX_CHANNEL_CLUSTER}, std::pair{&tx_channels, HSSI_TX_CHANNEL_CLUSTER}}) {
    for (FPP_CELL* lane : *interfaces) {
      if (lane->ancestor(channel_type) == nullptr) return post_hip_refusal(hssi_make_msg_unclustered_hssi_cell(hip_atom_path(lane), pcc_user_text(lane->type())));
    }
  }
  // From here on the lists hold whole channels. The loop above has made sure that each interface
  // has such an ancestor.
  hssi_replace_cells_by_ancestors(&rx_channels, HSSI_RX_CHANNEL_CLUSTER);
  hssi_replace_cells_by_ancestors(&tx_channels, HSSI_TX_CHANNEL_CLUSTER);
  // What the lanes are wired to comes from the user's netlist: a hard IP whose lanes or master
  // channel the cluster cannot be built from is refused naming it.
  const int lanes = static_cast<int>(rx_channels.size());
  // Four RX and four TX lanes make an x4 cluster; three of each, or four against two, are refused,
  // as is a hard IP with no lanes at all. The refusal also guarantees that tx_channels.front()
  // exists below.
  if (lanes != static_cast<int>(tx_channels.size()) || (lanes != 1 && lanes != 2 && lanes != 4 && lanes != 8)) {
    return post_hip_refusal(hssi_make_msg_pcie_hip_lanes_unusable(hip_atom_path(cell), lanes, static_cast<int>(tx_channels.size())));
  }
  const FPP_SYMBOL type = lanes == 1   ? HSSI_PCIE_HIP_X1_CLUSTER
                          : lanes == 2 ? HSSI_PCIE_HIP_X2_CLUSTER
                          : lanes == 4 ? HSSI_PCIE_HIP_X4_CLUSTER
                                       : HSSI_PCIE_HIP_X8_CLUSTER;
  FPP_CELL* tx_channel_cluster0_cell = tx_channels.front();
  const FPP_SYMBOL cgb_type = element_symbol(1892);
  std::vector<FPP_CELL*> cgbs;
  tx_channel_cluster0_cell->get_descendants(cgb_type, cgbs);
  if (cgbs.size() != 1) hssi_internal_error("No CGB in channel", HSSI_SOURCE, __LINE__);
  // A single lane is clocked by the CGB in its own channel, so that one stands as master. Wider
  // links follow the first channel's CGB back to the CGB that drives it.
  FPP_CELL* master_tx_cgb_cell = cgbs.front();
  if (lanes != 1) {
    std::vector<FPP_CELL*> masters;
    hssi_find_link_sources(cgbs.front(), iport_enum_to_symbol(cgb_type, iport(6814), 0).second, cgb_type,
                           oport_enum_to_symbol(cgb_type, oport(7776), 0).second, masters);
    // Exactly one driving CGB is accepted. None means that the lanes are not bonded, and the
    // message names the CGB where the search began.
    if (masters.size() != 1) return post_hip_refusal(hssi_make_msg_pcie_hip_lanes_not_bonded(hip_atom_path(cell), hip_atom_path(cgbs.front()), lanes));
    master_tx_cgb_cell = masters.front();
  }
  FPP_CELL* master_channel = master_tx_cgb_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
  if (master_channel == nullptr) hssi_internal_error("Master CGB is not clustered", HSSI_SOURCE, __LINE__);
  std::vector<FPP_CELL*> tx_cgb_src_cells;
  find_tx_pll_cells_of_cgb(master_tx_cgb_cell, &tx_cgb_src_cells);
  // The master must have one PLL, no more and no fewer, since the code below places a single PLL
  // with the cluster. The message carries the number found.
  if (tx_cgb_src_cells.size() != 1) {
    return post_hip_refusal(
        hssi_make_msg_pcie_hip_master_cgb_no_tx_pll(hip_atom_path(cell), hip_atom_path(master_tx_cgb_cell), static_cast<int>(tx_cgb_src_cells.size())));
  }
  FPP_CELL* pll = tx_cgb_src_cells.front();
  std::vector<FPP_CELL*> rx;
  // An x8 link takes the master's channel in addition to its eight lanes, so the RX partner of
  // that channel has to be found as well. It is looked up before the cluster is created, so that a
  // refusal leaves no half-built cluster in the design.
  if (lanes == 8) {
    hssi_find_link_destinations(master_channel, OPORT_TX_DUPLEX_OUT, HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN, rx);
    if (rx.size() != 1) return post_hip_refusal(hssi_make_msg_pcie_hip_x8_master_without_rx(hip_atom_path(cell), hip_atom_path(master_tx_cgb_cell)));
  }
  FPP_CELL* cluster = create_cell(type, stl_sprintf("%s_%d", type.text().c_str(), index));
  hssi_debug_printf("%s Created %s cluster for HIP %s", trace_prefix(), type.text().c_str(), cell->name().c_str());
  hssi_add_children_to_cluster(cluster, {cell});
  hssi_add_children_to_cluster(cluster, rx_channels);
  hssi_add_children_to_cluster(cluster, tx_channels);
  if (lanes == 8) {
    // Eight lanes plus the master make nine channels, the number of positions that a full x8
    // location offers.
    hssi_add_children_to_cluster(cluster, {master_channel});
    hssi_add_children_to_cluster(cluster, rx);
    // The PLL goes under the RX partner of the master channel rather than directly under the
    // cluster. One of type 819 is left where it is.
    if (pll->type() != element_symbol(819)) hssi_add_children_to_cluster(rx.front(), {pll});
  } else if (pll->parent() == nullptr) {
    // For the smaller links a PLL that already has a parent stays with it; only a loose one is
    // drawn into the cluster.
    hssi_add_children_to_cluster(cluster, {pll});
  }
  return true;
}

bool HSSI_MODULE_KV::add_lbt_hip_requirement(FPP_CELL* cell) {
  if (cell->type() != m_symbol_table->lookup(DEV_ELEMENT_HD_VELPE2_HIP_TOP)) {
    hssi_internal_error("cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HD_VELPE2_HIP_TOP)", HSSI_SOURCE, __LINE__);
  }
  CDB_ATOM_NODE* pcie_hip_atom = get_atom_from_fpp_cell(cell);
  if (!is_hip_atom(pcie_hip_atom)) hssi_internal_error("pcie_hip_atom != NULL && pcie_hip_atom->is_hd_velpe2_hip_top()", HSSI_SOURCE, __LINE__);
  int lbt = 0;
  // The setting is read from the netlist atom; failing to read it is an internal error and not
  // taken as zero.
  if (!cga_current_interface()->get_enum_data(pcie_hip_atom, static_cast<CGA_ENUM_DATA_ENUM>(3553), &lbt)) {
    hssi_internal_error("Failed getting CGA enum data for PCIe HIP atom", HSSI_SOURCE, __LINE__);
  }
  if (lbt == 1) {
    cell->add_requirement(FPP_REQUIREMENT(LBT_HIP, FPP_SYMBOL::NULL_VALUE, 1, 0));
    // The outcome does not reach the caller: a missing connection posts its message, yet this
    // method still returns true and the step goes on.
    check_lbt_tx_pll_reset_connection(pcie_hip_atom);
  }
  return true;
}

void HSSI_MODULE_KV::check_lbt_tx_pll_reset_connection(CDB_ATOM_NODE* atom) {
  if (!is_hip_atom(atom)) hssi_internal_error("pcie_hip_atom != NULL && pcie_hip_atom->is_hd_velpe2_hip_top()", HSSI_SOURCE, __LINE__);
  int lbt = 0, mode = 0;
  if (!cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(3553), &lbt)) {
    hssi_internal_error("Error: Unable to read PCIe HIP LBT mode parameter.", HSSI_SOURCE, __LINE__);
  }
  // The setting is read again here, so the method can be called for a hard IP that does not use
  // LbT and then does nothing.
  if (lbt != 1) return;
  if (!cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(3550), &mode)) {
    hssi_internal_error("Error: Unable to read PCIe HIP protocol mode parameter.", HSSI_SOURCE, __LINE__);
  }
  // Protocol modes other than 0 and 1 need no reset connection and leave without a message.
  if (mode != 0 && mode != 1) return;
  // The TX PLLs that a reset output reaches, by atom id so that the choice does not depend on
  // where atoms lie in memory.
  auto atom_search_predicate = [](const CDB_ATOM_NODE* a) { return a != nullptr && a->is_hssi_hip_reset_controller(); };
  HSSI_ATOM_SET found;
  // The nine outputs are tried in rising order and the search stops at the first that reaches a
  // match, so found holds the destinations of one output alone.
  for (int output = 6994; output <= 7002 && found.atoms().empty(); ++output) {
    hssi_get_atom_destinations(atom, found, oport(output), iport(5925), atom_search_predicate);
  }
  if (found.atoms().empty()) {
    post(hssi_make_msg_hssi_lbt_tx_pll_not_connect_to_hip_rst(atom->get_string_hpath()));
    return;
  }
  CDB_ATOM_NODE* first =
      *std::min_element(found.atoms().begin(), found.atoms().end(), [](const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return a->get_id() < b->get_id(); });
  // Just the atom with the lowest id is changed, even when the output reaches several.
  get_amu()->set_enum_data(first, static_cast<CGA_ENUM_DATA_ENUM>(637), 1);
}

bool HSSI_MODULE_KV::add_pcie_hip_perstn_links(FPP_CELL* cell) {
  if (cell->type() != m_symbol_table->lookup(DEV_ELEMENT_HD_VELPE2_HIP_TOP)) {
    hssi_internal_error("cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HD_VELPE2_HIP_TOP)", HSSI_SOURCE, __LINE__);
  }
  CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
  if (!is_hip_atom(atom)) hssi_internal_error("pcie_hip_atom != NULL && pcie_hip_atom->is_hd_velpe2_hip_top()", HSSI_SOURCE, __LINE__);
  const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport(5996), 0);
  int hard_reset = 0;
  if (!cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(3552), &hard_reset)) {
    hssi_internal_error("Illegal state - hrdrstctrl_en", HSSI_SOURCE, __LINE__);
  }
  const std::string wysiwyg = WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type());
  // An unconnected reset pin is accepted in both reset modes; there is simply no link to make.
  if (iterm == nullptr || !iterm->is_connected()) return true;
  if (iterm->is_vcc() || iterm->is_gnd()) {
    // A pin tied to a constant is refused only when the hard reset controller is on. With it off
    // the tie is accepted and no link is made.
    if (hard_reset != 1) return true;
    post(hssi_make_msg_pcie_hip_hrc_mode_pinperstn_incorrectly_connected_msg(wysiwyg, atom->get_string_hpath()));
    return false;
  }
  // The search goes on through the netlist to the real driver, which decides between an I/O pin
  // and user logic.
  const CDB_ATOM_OTERM* oterm = iterm->get_source(CDB_TRAVERSE);
  HSSI_ASSERT(oterm != 0);
  const CDB_ATOM_NODE* src_atom = oterm->get_atom();
  HSSI_ASSERT(src_atom != 0);
  // An input buffer without its pad is no I/O pin: it is refused below like user logic.
  const CDB_ATOM_NODE* pad_atom =
      src_atom->get_default_dev_element() == DEV_ELEMENT_IO_INPUT_BUFFER ? CUT_ATOM_IO::get_pad_from_buffer(src_atom, true) : nullptr;
  if (pad_atom != nullptr) {
    FPP_CELL* pad_cell = m_fpp_design->get_cell_by_payload(pad_atom->get_id());
    HSSI_ASSERT(pad_cell != 0 && pad_cell->type() == IO_PAD);
    // Only a reset that comes from a pad is linked, using the port pair that the device side has
    // wired, so the pad's placement follows the hard IP's.
    FPP_LINK::create(pad_cell, OPORT_PINPERSTN, cell, iport_enum_to_symbol(cell->type(), iport(5996), 0).second, 0);
    return true;
  }
  // Any other driver fails in both reset modes; the mode merely chooses the message.
  post(hard_reset == 1 ? hssi_make_msg_pcie_hip_hrc_mode_pinperstn_incorrectly_connected_msg(wysiwyg, atom->get_string_hpath())
                       : hssi_make_msg_pcie_hip_pinperstn_incorrectly_connected_msg(wysiwyg, atom->get_string_hpath()));
  return false;
}
