/*
 * Walks the device's routing graph depth-first from one block output port to the blocks whose
 * input port it can reach, and repeats that walk hop by hop to follow chains of blocks. The find
 * overloads put the wanted port types and the caller's result lists into the member m_search,
 * start_dst_block_search adds the device data and limits, and search_dst_blocks recurses on it.
 * Since that state belongs to the module, one search has to finish before the next is started. The
 * remaining methods are small lookups for a clock divider's location, the clkout node, symbols and
 * bonding utilities.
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

#define HSSI_SOURCE "periph/hssi/hssi_module_routing_search"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// Routing-resource searches

void HSSI_MODULE::find_dst_blocks_from_block_port(int src_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                  DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_index,
                                                  int max_rr_depth, std::vector<int>& dst_blk_gids) {
  // Matches are appended through the pointer stored here, so blocks already in dst_blk_gids stay
  // there. Slot 1 may still hold values of an earlier two-port search; ports = 1 keeps the loops
  // from reading it.
  m_search.dst_port_types[0] = dst_port_type;
  m_search.found[0] = &dst_blk_gids;
  m_search.ports = 1;
  start_dst_block_search(src_blk_gid, src_port_type, src_index, dst_dev_type, dst_index, max_rr_depth);
}

// One walk serves both port types: a block is tested against both when it is reached, and lands in
// both lists if the element feeds both inputs.
void HSSI_MODULE::find_dst_blocks_from_block_port(int src_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                  DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE first_port_type,
                                                  DB_INPUT_PORT_TYPE second_port_type, uint16_t dst_index, int max_rr_depth,
                                                  std::vector<int>& first_blk_gids, std::vector<int>& second_blk_gids) {
  // With one list for both, the caller could not tell which input port a block was reached
  // through.
  HSSI_ASSERT(&first_blk_gids != &second_blk_gids);
  m_search.dst_port_types[0] = first_port_type;
  m_search.dst_port_types[1] = second_port_type;
  m_search.found[0] = &first_blk_gids;
  m_search.found[1] = &second_blk_gids;
  m_search.ports = 2;
  start_dst_block_search(src_blk_gid, src_port_type, src_index, dst_dev_type, dst_index, max_rr_depth);
}

void HSSI_MODULE::start_dst_block_search(int src_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                         DEV_ELEMENT_ENUM dst_dev_type, uint16_t dst_index, int max_rr_depth) {
  HSSI_ASSERT(src_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
  HSSI_ASSERT(src_port_type != DB_MAX_OUTPUT_PORT_TYPE);
  for (int port = 0; port < m_search.ports; ++port) {
    const DB_INPUT_PORT_TYPE dst_port_type = m_search.dst_port_types[port];
    HSSI_ASSERT(dst_dev_type != DEV_ELEMENT_INVALID && dst_port_type != DB_MAX_INPUT_PORT_TYPE);
  }
  HSSI_ASSERT(max_rr_depth > 0);
  get_blk_output_re_gids(src_blk_gid, src_port_type, m_search.re_gids);
  // A port without routing elements is an ordinary empty result and leaves the lists untouched,
  // while an index beyond the port's elements fails the assertion.
  if (m_search.re_gids.empty()) return;
  HSSI_ASSERT(src_index < m_search.re_gids.size());
  const DYGR_DIE_INFO* die = get_dygr_die_info();
  // A missing die becomes a null route_info, so the one assertion below covers both cases before
  // die is dereferenced for the place info.
  m_search.route_info = die != nullptr ? die->get_route_info() : nullptr;
  HSSI_ASSERT(m_search.route_info != NULL);
  m_search.place_info = die->get_place_info();
  m_search.die = get_dev_die_info();
  m_search.dst_dev_type = dst_dev_type;
  m_search.dst_index = dst_index;
  // The start element is not entered in the path, so a loop in the graph can lead back to it. It
  // is then tested like other elements, which lets a block be found as its own destination.
  m_search.path.clear();
  // The depth counts fan-out steps from the start: with 7, an element seven steps away is still
  // tested for a block, but its fan-outs are not followed.
  search_dst_blocks(m_search.re_gids[src_index], max_rr_depth, true);
}

// One step of the block search. Only a block of the destination element ends a branch: a disabled
// one without being taken, an enabled one after its input port was tested; positions without such
// a block are passed through until the depth runs out.
void HSSI_MODULE::search_dst_blocks(int re_gid, int max_rr_depth, bool is_start) {
  HSSI_ASSERT(max_rr_depth >= 0);
  const DYGR_ROUTE_RECORD re = m_search.route_info->get_route_record(re_gid);
  HSSI_ASSERT(re);
  const int blk_gid = m_search.place_info->get_global_id(m_search.dst_dev_type, re.get_x(), re.get_y(), re.get_sub_position());
  // Unlike the port test below, this also applies to the start element: a disabled
  // destination-type block at the start position ends the whole search. An enabled one is stepped
  // out of, which chains need when their blocks are of one type.
  if (blk_gid != DEV_ILLEGAL_GLOBAL_ID && !m_search.die->is_global_id_enabled(blk_gid)) return;
  if (!is_start && blk_gid != DEV_ILLEGAL_GLOBAL_ID) {
    for (int port = 0; port < m_search.ports; ++port) {
      const DB_INPUT_PORT_TYPE port_type = m_search.dst_port_types[port];
      // A mismatch of element type rules out this port type but not the other one, so the loop
      // goes on.
      if (get_blk_input_re_dev_type(blk_gid, port_type) != re.get_element_type()) continue;
      // Duplicates are kept: if two routes lead to the same input, the block is appended twice.
      if (is_blk_input_re_gid(blk_gid, port_type, m_search.dst_index, re_gid)) m_search.found[port]->push_back(blk_gid);
    }
    return;
  }
  if (max_rr_depth == 0) return;
  for (uint32_t i = 0; i < re.get_num_fanouts(); ++i) {
    const int dst_re_gid = static_cast<int>(re.get_fanout_gid(i));
    HSSI_ASSERT(dst_re_gid != DEV_ILLEGAL_GLOBAL_ID);
    std::vector<int>& path = m_search.path;
    // The path holds just the current branch. Skipping its members breaks cycles, while an element
    // removed by pop_back can be reached again through another branch.
    if (std::find(path.begin(), path.end(), dst_re_gid) != path.end()) continue;
    path.push_back(dst_re_gid);
    search_dst_blocks(dst_re_gid, max_rr_depth - 1, false);
    path.pop_back();
  }
}

// Follows the chain from output index 0 to input index 0, looking up to 7 routing steps ahead for
// the next block. If A drives B, B drives C and C drives nothing, the list gains B and C; the
// starting block A is not added.
void HSSI_MODULE::collect_chained_block_gids(std::vector<int>* chained_gid_list, DEV_ELEMENT_ENUM dst_dev_type, int blk_gid,
                                             DB_OUTPUT_PORT_TYPE oport_type, DB_INPUT_PORT_TYPE iport_type) {
  HSSI_ASSERT(chained_gid_list != NULL);
  // A chain that comes back to a block it passed would never end.
  std::unordered_set<int> passed{blk_gid};
  std::vector<int> dst_blk_gid_list;
  for (int current = blk_gid;;) {
    // The search appends, so without this the previous hop's block would still be in the list and
    // break the single-block assertion.
    dst_blk_gid_list.clear();
    find_dst_blocks_from_block_port(current, oport_type, 0, dst_dev_type, iport_type, 0, 7, dst_blk_gid_list);
    if (dst_blk_gid_list.empty()) return;
    HSSI_ASSERT(dst_blk_gid_list.size() == 1);
    current = dst_blk_gid_list.front();
    // The set is seeded with blk_gid, so A to B and back to A is caught on the second hop, as is a
    // loop among later blocks.
    if (!passed.insert(current).second) {
      const DEV_DIE_INFO* die = get_dev_die_info();
      hssi_internal_error(stl_sprintf("Chain of %s blocks from %s returns to %s", dstr_get_debug_string(dst_dev_type), die->get_name(blk_gid).c_str(),
                                      die->get_name(current).c_str()),
                          HSSI_SOURCE, __LINE__);
    }
    chained_gid_list->push_back(current);
  }
}

// Goes from the index to the reference clock block and then through that block's children to the
// first enabled one whose location has the divider type. Null means that device data is absent,
// the block does not exist or is disabled, or no child fits, so callers have to check.
FPP_LOCATION* HSSI_MODULE::get_refclk_divider_location(int i) {
  const DYGR_PLACE_INFO* place_info = get_place_info();
  const DEV_DIE_INFO* die = get_dev_die_info();
  if (place_info == nullptr || die == nullptr) return nullptr;
  const int refclk_gid = place_info->get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, i);
  if (refclk_gid == DEV_ILLEGAL_GLOBAL_ID || !die->is_global_id_enabled(refclk_gid)) return nullptr;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = get_block_hierarchy_info();
  const FPP_SYMBOL divider_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  for (int child = hierarchy->get_first_child(refclk_gid); child != DEV_ILLEGAL_GLOBAL_ID; child = hierarchy->get_next_sibling(child)) {
    // A disabled child is passed over and its siblings are still tried.
    if (!die->is_global_id_enabled(child)) continue;
    FPP_LOCATION* location = m_fpp_device->get_location_by_payload(child);
    if (location != nullptr && location->type() == divider_type) return location;
  }
  return nullptr;
}

// The node is created on the first call and cached, so later calls return the same pointer.
// m_fpp_device has to be set before that first call.
FPP_RR_NODE* HSSI_MODULE::get_clkout_core_routing_node() {
  if (m_hssi_clkout_core_routing_node == nullptr) {
    m_hssi_clkout_core_routing_node = hssi_create_and_connect_hssi_clkout_core_routing_node(m_fpp_device.get());
    HSSI_ASSERT(m_hssi_clkout_core_routing_node != NULL);
  }
  return m_hssi_clkout_core_routing_node;
}

FPP_SYMBOL HSSI_MODULE::lookup_or_create_symbol(const char* symbol_name) {
  HSSI_ASSERT(symbol_name != NULL);
  const FPP_SYMBOL symbol = FPP_SYMBOL::lookup(symbol_name);
  return symbol != FPP_NULL ? symbol : FPP_SYMBOL::create(symbol_name);
}

// Null for a location without an entry. Using find instead of the index operator keeps the map
// unchanged, as a const method must.
HSSI_CP_BONDING_UTIL* HSSI_MODULE::get_cp_bonding_util_of_location(int location_id) const {
  const auto it = m_location_to_cp_bonding_util.find(location_id);
  return it == m_location_to_cp_bonding_util.end() ? nullptr : it->second;
}
