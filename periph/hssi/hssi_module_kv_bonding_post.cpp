// HSSI_MODULE_KV: the control-plane bonding fix-up after placement (the slaves' sides, the PIPE
// interfaces' consumption, the bonding chains rewired in placement order, then the dummy channels
// or the bonded-channel contiguity check) and the bonding-group queries they share.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_bonding_log.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Once cells are placed, the fix-up marks the placed slaves of each 8G PCS master as above or
// below it, carries the RX setting over to the PIPE interface, and reconnects the bonding inputs
// so that signals pass between neighbours in device order. Netlist walks over atom terms give a
// group's members; device walks over block gids give their order, which m_chain_positions holds
// for one fix-up. The steps depend on their order: sides before the PIPE copy, and rewiring before
// dummy channels and the check. The contiguity check follows the rewired chains and compares a
// group's channel count with the distance it covers on the device.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_bonding_post"

using namespace hssi_kv;

namespace {

// The 8G PCS bonding bundles, paired by position: a PCS's bottom inputs are fed from the top
// outputs of the PCS below it, its top inputs from the bottom outputs of the PCS above it.
constexpr DB_INPUT_PORT_TYPE k_tx_bottom_inputs[] = {iport(6553), iport(6524), iport(6561), iport(6579)};
// The first entry has a second role: rewire_control_plane_bonding_chain uses element 0 of a bundle
// to find the members of a group. The chain port 6554 must therefore stay first here, as 6553 must
// in the bottom bundles; the order of the remaining entries only has to match between the two
// arrays.
constexpr DB_INPUT_PORT_TYPE k_tx_top_inputs[] = {iport(6554), iport(6525), iport(6562), iport(6580)};
// Call sites take the length with std::size, so a port added here is rewired with the rest. Its
// partner belongs at the same index of the top bundle.
constexpr DB_INPUT_PORT_TYPE k_rx_bottom_inputs[] = {iport(6553), iport(6487), iport(6524), iport(6527), iport(6529), iport(6547), iport(6537), iport(6543)};
constexpr DB_INPUT_PORT_TYPE k_rx_top_inputs[] = {iport(6554), iport(6488), iport(6525), iport(6528), iport(6530), iport(6548), iport(6538), iport(6544)};
// The chain ports that identify the neighbours: up 7569 into 6553, down 7568 into 6554.
constexpr DB_OUTPUT_PORT_TYPE k_up_oport = oport(7569);
// Matches element 0 of both bottom bundles. is_block_reachable_along_chain compares its arguments
// with these constants to pick the indexed lookup, so a caller that passes another pair gets the
// slower block-by-block walk.
constexpr DB_INPUT_PORT_TYPE k_up_iport = iport(6553);
constexpr DB_OUTPUT_PORT_TYPE k_down_oport = oport(7568);
constexpr DB_INPUT_PORT_TYPE k_down_iport = iport(6554);
// Parameter ids are kept as plain ints and cast where they are used: the two consumption ids to
// CGA_ENUM_DATA_ENUM, the channel number to CGA_INT_DATA_ENUM.
constexpr int k_pipe_consumption = 4952;
constexpr int k_rx_pcs_consumption = 4832;
constexpr int k_channel_number = 510;

// Numbers the begin and end trace lines of the contiguity check so that they can be paired in a
// log. It counts over the whole process, not per module object, and a check skipped by
// configuration does not advance it.
uint32_t s_check_contiguity_runs = 0;

// The atom must define the parameter: a missing value trips the assert, so a caller can't mistake
// it for a consumption of 0.
int read_consumption(const CDB_ATOM_NODE* atom, int parameter) {
  int value = 0;
  const bool found_consumption = cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), &value);
  HSSI_ASSERT(found_consumption);
  return value;
}

// The atom that drives the atom's input (index 0, through hierarchy ports), or null.
CDB_ATOM_NODE* chain_source(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE chain_iport) {
  // A missing input term and a term without a source both give null, which the chain walks take as
  // the end of the chain.
  const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(chain_iport, 0);
  const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(CDB_TRAVERSE) : nullptr;
  return source != nullptr ? source->get_atom() : nullptr;
}

// Shared by the netlist walks. `line` is the caller's, so the error points at the walk that met
// the ring and not at this helper.
[[noreturn]] void chain_returns(const CDB_ATOM_NODE* start, const CDB_ATOM_NODE* returned_to, const CDB_ATOM_NODE* from, int line) {
  hssi_internal_error(stl_sprintf("Control-plane bonding chain of %s returns to %s from %s", start->get_string_hpath().c_str(),
                                  returned_to->get_string_hpath().c_str(), from->get_string_hpath().c_str()),
                      HSSI_SOURCE, line);
}

// The head of the atom's netlist chain along `chain_iport` (the atom itself when nothing drives
// that input). Every atom of a walk remembers its head, so one run walks each chain once.
CDB_ATOM_NODE* chain_head(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE chain_iport, std::unordered_map<const CDB_ATOM_NODE*, CDB_ATOM_NODE*>& heads) {
  std::vector<const CDB_ATOM_NODE*> path;
  std::unordered_set<const CDB_ATOM_NODE*> passed;
  CDB_ATOM_NODE* head = nullptr;
  for (CDB_ATOM_NODE* current = atom; head == nullptr;) {
    // Meeting an atom from an earlier walk ends this one early: its head is also the head of the
    // atoms passed so far.
    if (const auto it = heads.find(current); it != heads.end()) {
      head = it->second;
      break;
    }
    path.push_back(current);
    passed.insert(current);
    CDB_ATOM_NODE* next = chain_source(current, chain_iport);
    if (next == nullptr) {
      head = current;
    } else {
      // Without this test a closed ring would keep the loop running, since none of its atoms lacks
      // a driver and `heads` is filled only after the loop.
      if (passed.count(next) != 0) chain_returns(atom, next, current, __LINE__);
      current = next;
    }
  }
  for (const CDB_ATOM_NODE* passed_atom : path) heads[passed_atom] = head;
  return head;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bonding-group queries.

HSSI_CP_BONDING_UTIL* HSSI_MODULE_KV::find_group_cp_bonding_util(const std::vector<FPP_CELL*>& cells) const {
  for (const FPP_CELL* cell : cells) {
    if (cell->location() == nullptr) continue;
    if (HSSI_CP_BONDING_UTIL* util = cp_bonding_util_of_location(cell->location()->id())) return util;
  }
  return nullptr;
}

FPP_CELL* HSSI_MODULE_KV::get_unique_descendant_cell_of_element(FPP_CELL* cell, DEV_ELEMENT_ENUM e) {
  return get_unique_descendant_cell(cell, element_symbol(e));
}

// A chain that comes back to an atom it passed is an internal error naming the atoms, instead of
// a walk that never ends.
CDB_ATOM_NODE* HSSI_MODULE_KV::collect_chain_clusters(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE chain_iport, FPP_SYMBOL cluster_type,
                                                      std::vector<FPP_CELL*>* cluster_list) {
  if (atom == nullptr) hssi_internal_error("Expect valid atom", HSSI_SOURCE, __LINE__);
  std::unordered_set<const CDB_ATOM_NODE*> passed{atom};
  for (CDB_ATOM_NODE* current = atom;;) {
    if (cluster_list != nullptr) {
      // An atom's id doubles as the payload of its cell, which is how the code here gets from the
      // netlist back to the placement.
      FPP_CELL* cell = m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(current->get_id()));
      if (cell == nullptr) hssi_internal_error("Expect PCS atom to have a corresponding FPP_CELL", HSSI_SOURCE, __LINE__);
      FPP_CELL* cluster = cell->ancestor(cluster_type);
      if (cluster == nullptr) hssi_internal_error("Expect PCS atom to have a ancestor FPP_CELL of type " + cluster_type.text(), HSSI_SOURCE, __LINE__);
      cluster_list->push_back(cluster);
    }
    CDB_ATOM_NODE* next = chain_source(current, chain_iport);
    if (next == nullptr) return current;
    if (!passed.insert(next).second) chain_returns(atom, next, current, __LINE__);
    current = next;
  }
}

// ---------------------------------------------------------------------------------------------
// The control-plane bonding fix-up.

bool HSSI_MODULE_KV::fixup_netlist_for_control_plane_bonding() {
  if (is_debug()) hssi_debug_printf("%s fixup_netlist_for_control_plane_bonding", trace_prefix());
  // The index is rebuilt on demand by chain_position. Clearing it here limits its entries to one
  // fix-up; the TX and RX steps below then share it, which works because a block gid belongs to
  // one block and so to one element type.
  m_chain_positions.clear();
  HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL tx_util(get_amu());
  HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL rx_util(get_amu());
  set_slave_positions(DEV_ELEMENT_HSSI_8G_TX_PCS, k_up_oport, k_up_iport, k_down_oport, k_down_iport, &tx_util);
  set_slave_positions(DEV_ELEMENT_HSSI_8G_RX_PCS, k_up_oport, k_up_iport, k_down_oport, k_down_iport, &rx_util);
  // Has to follow the RX call above: it copies the RX PCS consumption as it stands at this point.
  fixup_pipe_ctrl_plane_bonding_consumption();
  // The "dn" arguments name the side of the inputs, not the direction of the signal: bottom inputs
  // are fed by the output that leads up from the channel below. Hence k_up_oport goes with the
  // bottom bundle and k_down_oport with the top one.
  rewire_control_plane_bonding_chain(DEV_ELEMENT_HSSI_8G_TX_PCS, k_up_oport, static_cast<int>(std::size(k_tx_bottom_inputs)), k_tx_bottom_inputs,
                                     k_down_oport, static_cast<int>(std::size(k_tx_top_inputs)), k_tx_top_inputs, &tx_util);
  rewire_control_plane_bonding_chain(DEV_ELEMENT_HSSI_8G_RX_PCS, k_up_oport, static_cast<int>(std::size(k_rx_bottom_inputs)), k_rx_bottom_inputs,
                                     k_down_oport, static_cast<int>(std::size(k_rx_top_inputs)), k_rx_top_inputs, &rx_util);
  bool inserted = false;
  // Comes after the rewiring, so the chains already run in placement order when dummy channels are
  // added.
  insert_dummy_channels(&inserted);
  // The contiguity check answers for the fix-up; with dummy channels inserted the next round
  // checks the placement that holds them.
  const bool result = inserted || check_contiguity_of_bonded_channels();
  if (is_debug()) hssi_debug_printf("%s fixup_netlist_for_control_plane_bonding .. DONE", trace_prefix());
  return result;
}

// Group members come from the netlist, their side from the device. Starting at a placed master,
// both netlist directions are collected into one list, and the direction in which a slave was
// found is then ignored, because placement may have put it on the other side. Unplaced masters and
// slaves are skipped and keep their settings.
void HSSI_MODULE_KV::set_slave_positions(DEV_ELEMENT_ENUM pcs_type, DB_OUTPUT_PORT_TYPE up_oport, DB_INPUT_PORT_TYPE up_iport,
                                         DB_OUTPUT_PORT_TYPE down_oport, DB_INPUT_PORT_TYPE down_iport,
                                         HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util) {
  std::vector<CDB_ATOM_NODE*> chained;
  for (FPP_CELL* cell : m_fpp_design->get_cells(element_symbol(pcs_type))) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    HSSI_ASSERT(atom != NULL);
    if (!param_util->is_master(atom) || cell->location() == nullptr) continue;
    const int master_blk_gid = cell->location()->gid();
    FPP_CELL* master_channel_cluster_cell = cell->parent();
    HSSI_ASSERT(master_channel_cluster_cell != NULL);
    chained.clear();
    collect_chained_atoms(&chained, atom, up_oport, up_iport);
    collect_chained_atoms(&chained, atom, down_oport, down_iport);
    for (CDB_ATOM_NODE* slave : chained) {
      FPP_CELL* slave_cell = m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(slave->get_id()));
      HSSI_ASSERT(slave_cell != NULL);
      if (slave_cell->location() == nullptr) continue;
      FPP_CELL* slave_channel_cluster_cell = slave_cell->parent();
      HSSI_ASSERT(slave_channel_cluster_cell != NULL);
      const int slave_blk_gid = slave_cell->location()->gid();
      // A slave that the device chain reaches going up from the master is marked slave_down: the
      // mark says where the master lies as seen from the slave. With the master at position 2, a
      // slave at 4 gets set_slave_down and one at 1 gets set_slave_up.
      if (is_block_reachable_along_chain(master_blk_gid, up_oport, 0, slave_blk_gid, pcs_type, up_iport, 0)) {
        param_util->set_slave_down(slave);
      } else if (is_block_reachable_along_chain(master_blk_gid, down_oport, 0, slave_blk_gid, pcs_type, down_iport, 0)) {
        param_util->set_slave_up(slave);
      } else {
        // Reached when the two blocks lie on different device chains, which leaves no side to
        // choose.
        hssi_internal_error("Cannot determine if slave channel location is above or below the master channel location", HSSI_SOURCE, __LINE__);
      }
    }
  }
}

// Positions are computed for the whole chain at the first question about any of its blocks. If the
// walk down from block 13 finds 12 then 11 and the walk up finds 14, the list becomes 11, 12, 13,
// 14: the positions are 0 to 3 and 11, the lowest gid in chain order, serves as the chain's
// identity.
const HSSI_MODULE_KV::CHAIN_POSITION& HSSI_MODULE_KV::chain_position(DEV_ELEMENT_ENUM e, int blk_gid) {
  if (const auto it = m_chain_positions.find(blk_gid); it != m_chain_positions.end()) return it->second;
  // The whole chain through the block, from its lowest channel to its highest.
  std::vector<int> chain;
  find_chained_blocks(&chain, e, blk_gid, k_down_oport, k_down_iport);
  // The downward walk lists the nearest block first; reversing it puts the lowest one at the
  // front, so that positions grow upwards.
  std::reverse(chain.begin(), chain.end());
  chain.push_back(blk_gid);
  find_chained_blocks(&chain, e, blk_gid, k_up_oport, k_up_iport);
  // try_emplace keeps the first position if a block turns up twice in the list, as it would on a
  // ring.
  for (std::size_t i = 0; i < chain.size(); ++i) m_chain_positions.try_emplace(chain[i], CHAIN_POSITION{chain.front(), static_cast<int>(i)});
  return m_chain_positions.at(blk_gid);
}

// Along the two chain port pairs the answer comes from the chain's position index (each chain is
// walked once per fix-up); any other pair is followed block by block.
bool HSSI_MODULE_KV::is_block_reachable_along_chain(int start_blk_gid, DB_OUTPUT_PORT_TYPE op, uint16_t oindex, int target_blk_gid, DEV_ELEMENT_ENUM e,
                                                    DB_INPUT_PORT_TYPE ip, uint16_t iindex) {
  const bool up = op == k_up_oport && ip == k_up_iport;
  const bool down = op == k_down_oport && ip == k_down_iport;
  if ((up || down) && oindex == 0 && iindex == 0) {
    // Both results are copied, so the first does not depend on its map entry while the second
    // lookup may add a chain.
    const CHAIN_POSITION start = chain_position(e, start_blk_gid);
    const CHAIN_POSITION target = chain_position(e, target_blk_gid);
    // The comparison is strict, so a block does not reach itself. From position 2, position 5 is
    // reachable up but not down, and a block on another chain is reachable neither way.
    return start.chain == target.chain && (up ? target.position > start.position : target.position < start.position);
  }
  std::unordered_set<int> passed{start_blk_gid};
  std::vector<int> dst_blk_gid_list;
  for (int current = start_blk_gid;;) {
    dst_blk_gid_list.clear();
    find_blk_destinations(current, op, oindex, e, ip, iindex, 7, dst_blk_gid_list);
    if (dst_blk_gid_list.empty()) return false;
    // The walk follows a single path, so a port that leads to several blocks of this type would
    // leave the next step undefined.
    HSSI_ASSERT(dst_blk_gid_list.size() == 1);
    current = dst_blk_gid_list.front();
    if (current == target_blk_gid) return true;
    if (!passed.insert(current).second) return false;  // a ring in the device data
  }
}

// Follows the output side from driver to load, the opposite direction to chain_source. The
// starting atom is not added, and the list is appended to rather than cleared, so two calls can
// gather both directions around a master.
void HSSI_MODULE_KV::collect_chained_atoms(std::vector<CDB_ATOM_NODE*>* chained_atom_list, CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE op,
                                           DB_INPUT_PORT_TYPE ip) {
  if (chained_atom_list == nullptr || atom == nullptr) hssi_internal_error("chained_atom_list != NULL && atom != NULL", HSSI_SOURCE, __LINE__);
  std::unordered_set<const CDB_ATOM_NODE*> passed{atom};
  for (CDB_ATOM_NODE* current = atom;;) {
    const CDB_ATOM_OTERM* oterm = current->get_output_term_by_type(op, 0);
    CDB_ATOM_NODE* next = oterm != nullptr ? hssi_get_atom_via_oterm_iterm(oterm, ip) : nullptr;
    if (next == nullptr) return;
    if (!passed.insert(next).second) chain_returns(atom, next, current, __LINE__);
    chained_atom_list->push_back(next);
    current = next;
  }
}

void HSSI_MODULE_KV::fixup_pipe_ctrl_plane_bonding_consumption() {
  const FPP_SYMBOL rx_pcs_type = element_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS);
  std::vector<FPP_CELL*> rx_pcs_cells;
  for (FPP_CELL* cell : m_fpp_design->get_cells(element_symbol(1886))) {
    CDB_ATOM_NODE* pipe_atom = get_atom_from_fpp_cell(cell);
    HSSI_ASSERT(pipe_atom != NULL);
    // Zero means that the PIPE interface is left as it is, even if the RX PCS beside it has
    // another value.
    if (read_consumption(pipe_atom, k_pipe_consumption) == 0) continue;
    FPP_CELL* channel_cluster = cell->parent();
    HSSI_ASSERT(channel_cluster != NULL);
    rx_pcs_cells.clear();
    // The PIPE cell's parent stands for its channel, and the first RX PCS under it supplies the
    // value. A channel without one keeps its PIPE setting.
    channel_cluster->get_descendants(rx_pcs_type, rx_pcs_cells);
    if (rx_pcs_cells.empty()) continue;
    CDB_ATOM_NODE* rx_pcs_atom = get_atom_from_fpp_cell(rx_pcs_cells.front());
    HSSI_ASSERT(rx_pcs_atom != NULL);
    const int consumption = read_consumption(rx_pcs_atom, k_rx_pcs_consumption);
    // The value is written to a different parameter without translation, so it must lie in the
    // range 0 to 3 that both are taken to share.
    if (consumption < 0 || consumption > 3) hssi_internal_error("Unknown 8G RX PCS control plane bonding consumption", HSSI_SOURCE, __LINE__);
    get_amu()->set_enum_data(pipe_atom, static_cast<CGA_ENUM_DATA_ENUM>(k_pipe_consumption), consumption);
  }
}

// Takes a master and its netlist chain, sorts the members by device position and relinks them in
// both directions. Say the netlist chain is M, A, B and the positions are M 4, A 6, B 5. The order
// becomes M, B, A: bottom inputs of B are fed from M and those of A from B, then, with the list
// reversed, top inputs of B are fed from A and those of M from B. The inputs at the two outer ends
// lose their drivers.
void HSSI_MODULE_KV::rewire_control_plane_bonding_chain(DEV_ELEMENT_ENUM pcs_type, DB_OUTPUT_PORT_TYPE dn_oport, int dn_iport_bundle_size,
                                                        const DB_INPUT_PORT_TYPE* dn_iport_bundle, DB_OUTPUT_PORT_TYPE up_oport,
                                                        int up_iport_bundle_size, const DB_INPUT_PORT_TYPE* up_iport_bundle,
                                                        HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util) {
  HSSI_ASSERT(dn_iport_bundle_size > 0 && up_iport_bundle_size > 0);
  HSSI_ASSERT(dn_iport_bundle != NULL && up_iport_bundle != NULL);
  // Read from the configuration once per process; a later change of the option has no effect here.
  static const bool display = cfg_is_on("hssi_display_control_plane_bonding_atoms_rearrangement", false);
  const auto print = [](const char* title, const std::vector<CDB_ATOM_NODE*>& atoms) {
    hssi_debug_printf("-------------------------------------------------------------------");
    hssi_debug_printf("%s", title);
    hssi_debug_printf("-------------------------------------------------------------------");
    for (const CDB_ATOM_NODE* a : atoms) hssi_debug_printf("(Atom ID: %d) %s", static_cast<int>(a->get_id()), a->get_string_hpath().c_str());
  };
  std::vector<CDB_ATOM_NODE*> chained;
  std::vector<CDB_ATOM_NODE*> ordered;
  for (FPP_CELL* cell : m_fpp_design->get_cells(element_symbol(pcs_type))) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    HSSI_ASSERT(atom != NULL);
    if (!param_util->is_master(atom) || cell->location() == nullptr) continue;
    // The master goes in first because collect_chained_atoms leaves out its starting atom. Both
    // directions must be collected before any rewiring, since the walk reads the very connections
    // that the rewiring replaces.
    chained.assign(1, atom);
    collect_chained_atoms(&chained, atom, up_oport, up_iport_bundle[0]);
    collect_chained_atoms(&chained, atom, dn_oport, dn_iport_bundle[0]);
    if (display) print("| Control plane bonding unsorted bonded atom list:                |", chained);
    order_atoms_by_chain_location(&ordered, pcs_type, cell->location()->gid(), chained);
    if (display && !ordered.empty()) print("| Control plane bonding sorted bonded atom list:                  |", ordered);
    // A chain with an atom that is unplaced or off the master's device chain keeps its wiring.
    const bool on_chain = !ordered.empty() && ordered.size() == chained.size();
    PCC_BONDED_GROUP record{atom->get_string_hpath(), {}};
    // The group is recorded whether or not it is rewired: in device order when it will be,
    // otherwise in the order the netlist walk found it.
    for (const CDB_ATOM_NODE* a : on_chain ? ordered : chained) record.chain.push_back(a->get_string_hpath());
    pcc_record_bonded_group(std::move(record));
    if (!on_chain) continue;
    rewire_bonding_bundle(ordered, dn_iport_bundle_size, dn_iport_bundle);
    // The same linking routine serves both directions. It feeds an atom from the one before it in
    // the list, so the reversed list makes the channel above the source.
    std::reverse(ordered.begin(), ordered.end());
    rewire_bonding_bundle(ordered, up_iport_bundle_size, up_iport_bundle);
  }
}

// Returns the atoms on the master's device chain from lowest to highest. Unplaced atoms and those
// on other chains are left out without an error; the caller finds out by comparing sizes.
void HSSI_MODULE_KV::order_atoms_by_chain_location(std::vector<CDB_ATOM_NODE*>* ordered_atom_list, DEV_ELEMENT_ENUM e, int master_blk_gid,
                                                   const std::vector<CDB_ATOM_NODE*>& atoms) {
  HSSI_ASSERT(ordered_atom_list != NULL);
  ordered_atom_list->clear();
  const int chain = chain_position(e, master_blk_gid).chain;
  std::vector<std::pair<int, CDB_ATOM_NODE*>> placed;
  for (CDB_ATOM_NODE* atom : atoms) {
    const FPP_CELL* cell = m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom->get_id()));
    if (cell == nullptr || cell->location() == nullptr) continue;
    const CHAIN_POSITION& at = chain_position(e, cell->location()->gid());
    if (at.chain == chain) placed.emplace_back(at.position, atom);
  }
  // Atoms with equal positions keep the order in which they were passed in.
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : placed) ordered_atom_list->push_back(entry.second);
}

// A group of one (a master without a placed slave) keeps its bonding inputs, and a bundle input
// that no atom of the group has a driver on is left alone: there is no chain to make of either.
void HSSI_MODULE_KV::rewire_bonding_bundle(const std::vector<CDB_ATOM_NODE*>& ordered_atom_list, int iport_bundle_size,
                                           const DB_INPUT_PORT_TYPE* iport_bundle) {
  HSSI_ASSERT(iport_bundle_size > 0 && iport_bundle != NULL);
  if (ordered_atom_list.size() < 2) return;
  // The first atom's type gives the port widths for the group. That fits because the members come
  // from the bonding chain of one PCS element type.
  const CDB_ATOM_TYPE type = ordered_atom_list.front()->get_atom_type();
  for (int b = 0; b < iport_bundle_size; ++b) {
    const DB_INPUT_PORT_TYPE ip = iport_bundle[b];
    const int width = WYS_INFO::get_input_port_map_value(type, ip, 1).size;
    for (int bit = 0; bit < width; ++bit) {
      const uint16_t index = static_cast<uint16_t>(bit);
      // The netlist itself tells which output belongs to this input bit: the first member with a
      // driver on it gives the port type and index, and the same output is then used on each link.
      // Which atom drives it doesn't matter, as the new source is the preceding atom in the list.
      const CDB_ATOM_OTERM* driver = nullptr;
      for (const CDB_ATOM_NODE* atom : ordered_atom_list) {
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(ip, index);
        if (iterm != nullptr && iterm->get_source() != nullptr) {
          driver = iterm->get_source();
          break;
        }
      }
      if (driver != nullptr) chain_bonding_signal(ordered_atom_list, driver->get_port_type(), driver->get_literal_index(), ip, index);
    }
  }
}

void HSSI_MODULE_KV::chain_bonding_signal(const std::vector<CDB_ATOM_NODE*>& ordered_atom_list, DB_OUTPUT_PORT_TYPE op, uint16_t oindex,
                                          DB_INPUT_PORT_TYPE ip, uint16_t iindex) {
  if (ordered_atom_list.empty()) return;
  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  CDB_ATOM_ITERM* head_iterm = ordered_atom_list.front()->get_input_term_by_type(ip, iindex);
  // The atom now at the front may have been in the middle of the old chain. Its old driver has to
  // go, or the new chain would have an input at its start and could close into a ring.
  if (head_iterm != nullptr && head_iterm->get_source() != nullptr) amu->disconnect(head_iterm);
  for (std::size_t i = 1; i < ordered_atom_list.size(); ++i) {
    CDB_ATOM_NODE* prev = ordered_atom_list[i - 1];
    CDB_ATOM_NODE* atom = ordered_atom_list[i];
    // The stand-in's atoms carry only the terms their design connects: an end of the old chain
    // gets the term its new place needs when its type has the port.
    CDB_ATOM_OTERM* prev_oterm = prev->get_output_term_by_type(op, oindex);
    if (prev_oterm == nullptr && WYS_INFO::accepts_output(prev->get_atom_type(), op, oindex)) prev_oterm = amu->create_oterm(prev, op, oindex);
    HSSI_ASSERT(prev_oterm != NULL);
    CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(ip, iindex);
    if (iterm == nullptr && WYS_INFO::accepts_input(atom->get_atom_type(), ip, iindex)) iterm = amu->get_or_create_iterm(atom, ip, iindex);
    HSSI_ASSERT(iterm != NULL);
    // Links that are already right are left untouched, so a group placed in netlist order sees no
    // reconnection here.
    if (iterm->get_source() == prev_oterm) continue;
    amu->disconnect(iterm);
    if (iterm->is_inverted()) {
      // The new link is meant to pass the signal as driven, so an inversion left on the input is
      // removed; the assert limits this to ports that are active high.
      HSSI_ASSERT(atom->is_active_high(ip));
      iterm->clear_invert();
    }
    amu->connect(prev_oterm, iterm);
  }
}

// ---------------------------------------------------------------------------------------------
// The bonded-channel contiguity check.

bool HSSI_MODULE_KV::check_contiguity_of_bonded_channels() {
  // With this option on, the check passes without looking at any chain, and the fix-up then
  // succeeds whatever the spacing.
  if (cfg_is_on("ftv_module_hssi_allow_non_contiguous_bonded_channels", false)) return true;
  const int run = static_cast<int>(++s_check_contiguity_runs);
  hssi_debug_printf("%s check_contiguity_of_bonded_channels begin (%d)", trace_prefix(), run);
  std::vector<CDB_ATOM_NODE*> reported;
  HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL tx_util(get_amu());
  // The head is sought through the bottom input 6553, so it is the lowest channel of the chain;
  // the members are then gathered through the top input 6554, from the lowest upwards. Swapping
  // the two ports would start from the other end, but passing the same one twice would gather just
  // the head.
  check_contiguity_of_bonded_chains(&reported, HSSI_TX_CHANNEL_CLUSTER, &tx_util, DEV_ELEMENT_HSSI_8G_TX_PCS, k_down_iport, k_up_iport);
  if (!reported.empty()) {
    MSG_POST* msg = hssi_make_msg_enforce_contiguity_of_bonded_channels();
    for (CDB_ATOM_NODE* atom : reported) {
      if (atom == nullptr) hssi_internal_error("Expect to find a valid ATOM", HSSI_SOURCE, __LINE__);
      FPP_CELL* atom_cell = m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom->get_id()));
      FPP_CELL* tx_channel_cluster_cell = atom_cell != nullptr ? atom_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) : nullptr;
      if (tx_channel_cluster_cell == nullptr) hssi_internal_error("Expect to find a tx_channel_cluster_cell for an ATOM", HSSI_SOURCE, __LINE__);
      // Two kinds of atom reach this list: a PCS head whose own chain has gaps, and a CGB that
      // stands for a chain pulled in through a CGB group. The kind decides which name the message
      // shows.
      const int kind = atom->get_default_dev_element();
      if (kind == DEV_ELEMENT_HSSI_8G_TX_PCS) {
        // A channel without a pad (a dummy channel, or one whose pad the netlist lacks) is named
        // by its PCS.
        FPP_CELL* pad = get_channel_io_pad_cell(tx_channel_cluster_cell);
        msg->add_msg(hssi_make_msg_representative_atom_in_discontiguous_bonded_channel_group(pad != nullptr ? pad->name() : atom->get_string_hpath()));
      } else if (kind == DEV_ELEMENT_HSSI_PMA_TX_CGB) {
        FPP_CELL* cgb_cell = tx_channel_cluster_cell->descendant(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB));
        if (cgb_cell == nullptr) hssi_internal_error("Expect to find a valid CGB cell", HSSI_SOURCE, __LINE__);
        FPP_CELL* master_cgb_cell = master_cgb_of(cgb_cell);
        HSSI_ASSERT(master_cgb_cell != NULL);
        msg->add_msg(hssi_make_msg_representative_atom_in_discontiguous_bonded_channel_group(master_cgb_cell->name()));
      } else {
        hssi_debug_printf("Unknown atom type is found");
      }
    }
    // The detail messages hang on this one, so it is posted after the loop and then deleted here.
    msg->post();
    delete msg;
  }
  hssi_debug_printf("%s check_contiguity_of_bonded_channels end (%d)", trace_prefix(), run);
  return reported.empty();
}

// The span of the cells on one span utility: from the first used channel to the last, 0 when no
// cell is placed on it. (The cells' own channels, not the utility's flags: one utility spans a
// whole device chain, and clearing it for every group would cost the device per group.)
int HSSI_MODULE_KV::group_channel_span(const HSSI_CP_BONDING_UTIL* util, const std::vector<FPP_CELL*>& cells) const {
  // Starting at num_channels and -1 lets the first placed cell set both ends, and a `last` that is
  // still -1 afterwards shows that none was found.
  int first = util->num_channels();
  int last = -1;
  for (const FPP_CELL* cell : cells) {
    if (cell->location() == nullptr || cp_bonding_util_of_location(cell->location()->id()) != util) continue;
    const int index = util->channel_index(cell->location()->id());
    first = std::min(first, index);
    last = std::max(last, index);
  }
  return last < 0 ? 0 : last - first + 1;
}

// A CGB that no other CGB clocks is its group's master.
FPP_CELL* HSSI_MODULE_KV::master_cgb_of(FPP_CELL* cgb_cell) {
  std::vector<FPP_CELL*> sources;
  hssi_find_link_sources(cgb_cell, m_symbol_table->lookup(iport(6814)), element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB), m_symbol_table->lookup(oport(7776)),
                         sources);
  return sources.empty() ? cgb_cell : get_driving_tx_cgb_cell(cgb_cell);
}

// Checks a bonded chain in two stages. First the PCS chain must cover as many channels as it has
// members; if not, its head is reported and the second stage is skipped. Then the channels clocked
// by the same master CGB are measured as a group. For a PCS chain on channels 0 and 1 whose CGB
// group covers 0, 1 and 4, the first stage gives 2 against 2, the second 5 against 3, and the
// chain of channel 4 is reported through a CGB.
void HSSI_MODULE_KV::check_contiguity_of_bonded_chains(std::vector<CDB_ATOM_NODE*>* reported, FPP_SYMBOL cluster_type,
                                                       HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util, DEV_ELEMENT_ENUM pcs_element,
                                                       DB_INPUT_PORT_TYPE chain_iport, DB_INPUT_PORT_TYPE head_iport) {
  const FPP_SYMBOL cgb_type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  // The chain heads of the run: each atom's head is found once, and each head is handled once.
  std::unordered_map<const CDB_ATOM_NODE*, CDB_ATOM_NODE*> heads;
  std::unordered_set<const CDB_ATOM_NODE*> handled;
  std::vector<FPP_CELL*> chain_clusters;
  std::vector<FPP_CELL*> cgb_channels;
  std::vector<FPP_CELL*> extra;
  for (FPP_CELL* pcs_cell : m_fpp_design->get_cells(element_symbol(pcs_element))) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(pcs_cell);
    if (atom == nullptr) hssi_internal_error("Expect to find a ATOM for pcs_cell", HSSI_SOURCE, __LINE__);
    if (!param_util->is_bonded(atom)) continue;
    CDB_ATOM_NODE* head = chain_head(atom, head_iport, heads);
    // A head without a span utility answers the same for every member: it is handled once too.
    if (!handled.insert(head).second) continue;
    chain_clusters.clear();
    collect_chain_clusters(head, chain_iport, cluster_type, &chain_clusters);
    const HSSI_CP_BONDING_UTIL* util = find_group_cp_bonding_util(chain_clusters);
    if (util == nullptr) continue;
    const int span = group_channel_span(util, chain_clusters);
    const int n = static_cast<int>(chain_clusters.size());
    if (span != n) {
      hssi_debug_printf("BONDED CHANNEL PCS COUNT Netlist %d, Device DISTANCE %d", n, span);
      reported->push_back(head);
      continue;
    }
    // The channels whose CGBs the master CGB of this channel clocks.
    FPP_CELL* channel = pcs_cell->ancestor(cluster_type);
    FPP_CELL* cgb_cell = channel != nullptr ? channel->descendant(cgb_type) : nullptr;
    HSSI_ASSERT(cgb_cell != NULL);
    FPP_CELL* master_cgb_cell = master_cgb_of(cgb_cell);
    HSSI_ASSERT(master_cgb_cell != NULL);
    const std::vector<FPP_CELL*> slaves = find_slave_cgb_cells(master_cgb_cell, true);
    // A CGB that no CGB clocks and that clocks none (a dummy channel's copy of a PLL channel's
    // master) forms no CGB group: there is nothing to span.
    if (slaves.empty() && master_cgb_cell == cgb_cell) continue;
    // If this channel's CGB has another CGB as its master, that master has at least this one
    // slave, so an empty list here contradicts the lookup above.
    if (slaves.empty()) hssi_internal_error("Expect master CGB cell to have at least one slave CGB", HSSI_SOURCE, __LINE__);
    const std::unordered_set<const FPP_CELL*> in_chain(chain_clusters.begin(), chain_clusters.end());
    cgb_channels.clear();
    extra.clear();
    for (FPP_CELL* slave : slaves) {
      // The list may hold the master itself; it is passed over so that the count and the span are
      // taken from slave entries.
      if (slave == master_cgb_cell) continue;
      FPP_CELL* slave_channel = slave->ancestor(cluster_type);
      if (slave_channel == nullptr) continue;
      cgb_channels.push_back(slave_channel);
      // Channels that share the clock but are not on this PCS chain. They are collected before the
      // span is known, and used only if the CGB group turns out to have a gap.
      if (in_chain.count(slave_channel) == 0) extra.push_back(slave_channel);
    }
    const HSSI_CP_BONDING_UTIL* cgb_util = cgb_channels.empty() ? nullptr : find_group_cp_bonding_util(cgb_channels);
    if (cgb_util == nullptr) continue;
    const int cgb_span = group_channel_span(cgb_util, cgb_channels);
    if (cgb_span == static_cast<int>(cgb_channels.size())) continue;
    hssi_debug_printf("BONDED CHANNEL CGB COUNT Netlist %d, Device DISTANCE %d", static_cast<int>(cgb_channels.size()), cgb_span);
    for (FPP_CELL* extra_channel : extra) {
      // A channel written without its PCS is on no PCS chain: there is no chain of it to report.
      FPP_CELL* extra_pcs = extra_channel->descendant(element_symbol(pcs_element));
      if (extra_pcs == nullptr) {
        hssi_debug_printf("%s channel %s of the CGB group has no PCS", trace_prefix(), extra_channel->cname());
        continue;
      }
      CDB_ATOM_NODE* extra_pcs_atom = get_atom_from_fpp_cell(extra_pcs);
      if (extra_pcs_atom == nullptr) hssi_internal_error("Expect to find a ATOM for pcs_cell", HSSI_SOURCE, __LINE__);
      CDB_ATOM_NODE* extra_head = chain_head(extra_pcs_atom, head_iport, heads);
      // A chain already dealt with is not reported again, and marking it here also keeps the outer
      // loop from taking it up later. Several extra channels on one PCS chain thus give a single
      // report.
      if (!handled.insert(extra_head).second) continue;
      FPP_CELL* head_cell = m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(extra_head->get_id()));
      if (head_cell == nullptr) {
        hssi_debug_printf("Empty PCS chain cell is found");
        continue;
      }
      FPP_CELL* head_channel = head_cell->ancestor(cluster_type);
      if (head_channel == nullptr) hssi_internal_error("Expect PCS chain to have a HSSI_TX_CHANNEL_CLUSTER ancestor", HSSI_SOURCE, __LINE__);
      FPP_CELL* head_cgb = head_channel->descendant(cgb_type);
      if (head_cgb == nullptr) hssi_internal_error("Expect to find a CGB cell for PCS chain", HSSI_SOURCE, __LINE__);
      // The CGB atom is stored, not the PCS head, so that the message names the master CGB of that
      // channel.
      reported->push_back(get_atom_from_fpp_cell(head_cgb));
    }
  }
}

// An atom without the parameter is an internal error, since a default of 0 would look like a real
// channel number. The cast to unsigned means that a negative stored value would compare as a very
// large one.
unsigned HSSI_MODULE_KV::atom_channel_number(const CDB_ATOM_NODE* atom) {
  int value = 0;
  if (!cga_current_interface()->get_int_data(atom, static_cast<CGA_INT_DATA_ENUM>(k_channel_number), &value)) {
    hssi_internal_error(stl_sprintf("Channel number not defined on atom %d", static_cast<int>(atom->get_id())), HSSI_SOURCE, __LINE__);
  }
  return static_cast<unsigned>(value);
}

// Orders atoms by ascending channel number in the form a sort expects: for equal numbers neither
// atom is less than the other. Both atoms must have the number defined.
bool HSSI_MODULE_KV::channel_number_less(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return atom_channel_number(a) < atom_channel_number(b); }
