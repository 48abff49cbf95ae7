// HSSI_MODULE_KV: the routing networks of the device step, the channel-level routing (duplex
// pairs, clock outputs to the core, PLL channels, routing elements into the IQTXRX clock inputs)
// and the control-plane bonding chains of the device.
#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <unordered_set>

#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_utils.h"

// The path given to hssi_internal_error, next to __LINE__, by the explicit checks below, and to
// hssi_new as the origin of an allocation.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_routing"

namespace {

// The three casts let the routing tables below hold plain integers where the routing calls want
// the enum types. They do no range check, so a wrong number in a table compiles silently.
constexpr DEV_ELEMENT_ENUM element(int e) { return static_cast<DEV_ELEMENT_ENUM>(e); }
constexpr DB_INPUT_PORT_TYPE iport(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
constexpr DB_OUTPUT_PORT_TYPE oport(int p) { return static_cast<DB_OUTPUT_PORT_TYPE>(p); }
// Bit index 0 is the default; of the destinations listed below, just the reference IQ clocks pass
// another index.
MCF_DESTINATION_PORT dst(int e, int p, int index = 0) { return {element(e), iport(p), static_cast<uint16_t>(index)}; }

// A block output port bit.
struct OPORT_RECORD {
  int element;
  int port;
  int index;
};

// The PCS clock-output groups: the transmit group, then the receive group.
const std::vector<std::vector<OPORT_RECORD>>& pcs_clock_output_groups() {
  // Built on the first call and kept for the life of the process, so the pointers that
  // find_pcs_clock_output_group hands out stay valid.
  static const std::vector<std::vector<OPORT_RECORD>> groups = {{{1897, 7837, 0}, {1898, 7851, 0}}, {{1895, 7795, 0}, {1896, 7829, 0}}};
  return groups;
}

// The group that holds the record, or null.
const std::vector<OPORT_RECORD>* find_pcs_clock_output_group(const OPORT_RECORD& record) {
  // Element, port and index must all match. {1897, 7837, 0} is found in the first group, while
  // {1893, 7787, 0} is in neither and gives null.
  for (const std::vector<OPORT_RECORD>& group : pcs_clock_output_groups()) {
    for (const OPORT_RECORD& r : group) {
      if (r.element == record.element && r.port == record.port && r.index == record.index) return &group;
    }
  }
  return nullptr;
}

// The verdict of find_re_blocks for the routing element at which create_re_routing_recur last
// recognised a destination block; it keeps its value from one walk to the next. The counter
// tells a walk whether it recognised a destination.
bool s_re_blocks_flag = false;
long s_re_blocks_flag_writes = 0;

// Walks that start at different blocks can arrive at the same pair of nodes. The search through
// the present fan-outs keeps such a pair at one edge, at a cost linear in the fan-out count.
void add_fanout_once(FPP_RR_NODE* from, FPP_RR_NODE* to) {
  const FPP_RR_NODE_LIST& fanouts = from->fanout();
  if (std::find(fanouts.begin(), fanouts.end(), to) == fanouts.end()) from->add_fanout(to);
}

}  // namespace

// An existing node is reused, so routing steps that name the same port of the same location meet
// in one node. Callers that must not create a port use rr_node directly instead.
FPP_RR_NODE* HSSI_MODULE_KV::port_node(FPP_LOCATION* location, FPP_SYMBOL port) {
  FPP_RR_NODE* node = location->rr_node(port);
  return node != nullptr ? node : FPP_RR_NODE::create(location, port);
}

// Any type other than the 8G receive PCS is taken as a transmit block, so callers must pass a PCS
// location. The bonding code asserts on the result before it uses it.
FPP_LOCATION* HSSI_MODULE_KV::pcs_channel_cluster(FPP_LOCATION* pcs_location) const {
  const bool rx = pcs_location->type() == element_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS);
  return pcs_location->ancestor(rx ? HSSI_RX_CHANNEL_CLUSTER : HSSI_TX_CHANNEL_CLUSTER);
}

// Filled by create_cp_bonding_utils_for_pcs with the ids of the chain clusters; an id that was not
// entered there gives null, not an error.
HSSI_CP_BONDING_UTIL* HSSI_MODULE_KV::cp_bonding_util_of_location(int location_id) const {
  const auto it = m_cp_bonding_util_by_location.find(location_id);
  return it != m_cp_bonding_util_by_location.end() ? it->second : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Routing networks.

void HSSI_MODULE_KV::create_routing_networks() {
  GEN_PROFILER profiler("HSSI_MODULE_KV::create_routing_networks");
  if (is_debug()) hssi_debug_printf("%s create_routing_networks", trace_prefix());
  // The memoised walks hold node pointers and the block verdicts hold results of the earlier
  // device step, so both go before new routing starts.
  m_re_walks.clear();
  m_re_blocks.clear();

  // Reference clocks from the dividers into the CDR muxes and the PMA aux reference IQ clocks.
  std::vector<MCF_DESTINATION_PORT> refclk;
  // Nineteen input ports of one element; 6741 is not among them. The IQ clock inputs are appended
  // to the same list, so it ends with 19 + HSSI_KV_NUMBER_OF_REF_IQCLKS destinations reached from
  // one source port.
  for (int p : {6728, 6729, 6731, 6732, 6733, 6734, 6735, 6736, 6737, 6738, 6730, 6726, 6727, 6739, 6740, 6742, 6743, 6744, 6745}) {
    refclk.push_back(dst(1888, p));
  }
  for (int i = 0; i < HSSI_KV_NUMBER_OF_REF_IQCLKS; ++i) refclk.push_back(dst(1887, 6724, i));
  create_blk_to_blk_routing_from_mcf(element(1894), oport(7790), 0, refclk, 35, false, false);
  // The same four inputs are the targets of two sources: the CDR PLL here and HSSI_TX_PLL_3
  // further down. A change to this list alters both networks.
  const std::vector<MCF_DESTINATION_PORT> cgb_x1 = {dst(1892, 6801), dst(1892, 6799), dst(1892, 6800), dst(1892, 6803)};
  create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_CDR_PLL, oport(6890), 0, cgb_x1, 5, false, false);
  create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_HSSI_PMA_TX_CGB, oport(7776), 0, {dst(1892, 6814), dst(1892, 6813), dst(1892, 6815), dst(1892, 6816)}, 40,
                                     false, false);
  // The duplex edges between transmit and receive clusters must exist before
  // create_routing_for_pll_channels runs, because it follows them to find the receive channel.
  create_routing_for_duplex_channels();

  hssi_debug_printf("creating mcf routing RXDATA -> EMSIPRXOUT");
  // One output port fans out to eight inputs, 6009 to 6016. The opposite direction below is the
  // mirror case: eight outputs, 7047 to 7054, each routed by its own call to the single input
  // 6883.
  std::vector<MCF_DESTINATION_PORT> hip_rx;
  for (int p = 6009; p <= 6016; ++p) hip_rx.push_back(dst(1854, p));
  create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, oport(7801), 0, hip_rx, 5, false, false);
  for (int p = 7047; p <= 7054; ++p) {
    create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_HD_VELPE2_HIP_TOP, oport(p), 0, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, iport(6883), 0, 5, false, false);
  }
  create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_HSSI_PMA_AUX, oport(7731), 0, {dst(1889, 6782), dst(1891, 6782), dst(1894, 6782)}, 35, false, false);
  create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_HSSI_PMA_AUX, oport(7729), 0, {dst(1157, 6986)}, 5, false, false);
  create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_HSSI_PMA_AUX, oport(7730), 0, {dst(1157, 6987)}, 5, false, false);
  create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_HSSI_FXMM_INTERFACE, oport(4620), 0, {dst(1889, 3361), dst(1891, 3361), dst(1851, 3361)}, 40, false,
                                     false);

  // Clock outputs into the IQTXRX clock inputs; the PCS clock outputs of a group stand for the
  // group on their cluster.
  const std::vector<MCF_DESTINATION_PORT> iqtxrx = {dst(1907, 7018), dst(1853, 5928), dst(1851, 3169)};
  // The first two records belong to a PCS clock-output group and go through
  // create_blk_routing_from_mcf, which hangs the route on the ancestor named by
  // oport_enum_to_symbol. The records of 1893, 1890 and 1892 are in no group and take the
  // block-to-block call. Destinations, depth and flags are the same for both branches.
  for (const OPORT_RECORD& r : {OPORT_RECORD{1897, 7837, 0}, {1895, 7795, 0}, {1893, 7787, 0}, {1890, 7765, 0}, {1892, 10551, 0}}) {
    const auto index = static_cast<uint16_t>(r.index);
    if (find_pcs_clock_output_group(r) != nullptr) {
      create_blk_routing_from_mcf(element(r.element), oport(r.port), index, iqtxrx, 35, true, false);
    } else {
      create_blk_to_blk_routing_from_mcf(element(r.element), oport(r.port), index, iqtxrx, 35, true, false);
    }
  }
  // The counter output has its own method because its node also gets a name and is attached behind
  // the port's "~phys" node where there is one. Both destinations are also in the reference clock
  // list above.
  create_pll_output_counter_routing(DEV_ELEMENT_PLL_OUTPUT_COUNTER, oport(4427), 0, {dst(1888, 6727), dst(1888, 6726)}, 35);
  create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_HSSI_TX_PLL_3, oport(7916), 0, cgb_x1, 10, false, false);

  // Transceiver clock outputs to the periphery clock buffers.
  if (m_enable_hssi_to_clkbuf || m_enable_pma_clock_to_clkbuf) {
    const std::vector<MCF_DESTINATION_PORT> clkbuf = {dst(518, 71)};
    std::vector<OPORT_RECORD> sources = {{1893, 7787, 0}, {1890, 7765, 0}};
    if (!m_enable_pma_clock_to_clkbuf) sources = {{1896, 7829, 0}, {1898, 7851, 0}, {1897, 7837, 0}, {1895, 7795, 0}, {1893, 7787, 0}, {1890, 7765, 0}};
    for (const OPORT_RECORD& r : sources) {
      // The last flag asks for routing-element nodes: the walk ends at the node already attached
      // to the destination's input element and does not make a port node on the destination block.
      create_blk_to_pclk_clkbuf_routing_from_mcf(element(r.element), oport(r.port), static_cast<uint16_t>(r.index), clkbuf, 35, true, true);
    }
  }
  // The core's clock network into the transceiver inputs it may drive.
  std::vector<MCF_DESTINATION_PORT> from_clock = {dst(1898, 6888), dst(1896, 6867)};
  if (m_enable_all_clkbuf_to_hssi) {
    for (const MCF_DESTINATION_PORT& d : {dst(1887, 6722), dst(1066, 3361), dst(1066, 3352), dst(1891, 6770), dst(1854, 5936)}) from_clock.push_back(d);
  }
  // The null last argument stands where create_re_to_blk_routing passes its list of start rows, so
  // no rows are named here.
  create_re_to_blk_routing_from_mcf(element(299), from_clock, 9, false, false, nullptr);

  create_routing_for_control_plane_bonding();
  create_cp_bonding_utils();
  // This step attaches output ports that already have a node and creates none, so it has to follow
  // the routing steps above that make those nodes.
  if (m_enable_hssi_to_clkbuf && !m_enable_pma_clock_to_clkbuf) create_routing_for_clkout_to_core();
  // Capacities come last: both setters look up the port nodes with rr_node and assert that they
  // exist. The ports named here, 6801 and 6813, are destinations of the routing calls above.
  set_tx_cgb_capacity(iport(6801));
  set_tx_cgb_capacity(iport(6813));
  set_refclk_mux_capacity();
  if (is_debug()) hssi_debug_printf("%s create_routing_networks .. DONE", trace_prefix());
}

// For every enabled block of the element with a location and a routing element at the output
// bit: the node that `walk` gives for that routing element becomes a fan-out of the port node of
// the location's ancestor that oport_enum_to_symbol names (a block without it is skipped).
void HSSI_MODULE_KV::route_block_outputs(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index, int max_rr_depth,
                                         const std::function<FPP_RR_NODE*(int re_gid)>& walk) {
  // Both sentinels are rejected before the block loop, so a bad table entry is reported even on a
  // device where no block of the element is enabled.
  if (src_dev_type == DEV_ELEMENT_INVALID || src_port_type == DB_MAX_OUTPUT_PORT_TYPE) {
    hssi_internal_error("src_dev_type != DEV_ELEMENT_INVALID && src_port_type != DB_MAX_OUTPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
  }
  HSSI_ASSERT(max_rr_depth > 0);
  for_each_source_re(src_dev_type, src_port_type, src_index, [&](int src_blk_gid, int re_gid) {
    // Blocks without a location, or whose location has no ancestor of the wanted type, are left
    // before the walk runs, so they cost no routing work.
    FPP_LOCATION* src_loc = m_fpp_device->get_location_by_payload(src_blk_gid);
    if (src_loc == nullptr) return;
    const FPP_SYMBOL_PAIR pair = oport_enum_to_symbol(src_loc->type(), src_port_type, src_index);
    FPP_LOCATION* ancestor = get_ancestor(src_loc, pair.first);
    if (ancestor == nullptr) return;
    // Once: several walks (the IQTXRX and the clock-buffer routing) start at the same element.
    if (FPP_RR_NODE* node = walk(re_gid)) add_fanout_once(port_node(ancestor, pair.second), node);
  });
}

// Every enabled block of the element whose output bit has a routing element, with that element.
void HSSI_MODULE_KV::for_each_source_re(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                        const std::function<void(int src_blk_gid, int re_gid)>& body) {
  const DYGR_PLACE_INFO* place = place_info();
  std::vector<int> re_gids;
  for (int i = 0; i < place->get_num_element(src_dev_type); ++i) {
    const int src_blk_gid = place->get_global_id(src_dev_type, i);
    HSSI_ASSERT(src_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
    if (!is_enabled(src_blk_gid)) continue;
    // The list holds the routing elements of the port by bit, and src_index picks one. An empty
    // list means that the port is not routed and the block is passed over. A list that is not
    // empty but too short is an error: with one entry, index 0 passes and index 1 asserts.
    get_blk_output_re_gids(src_blk_gid, src_port_type, re_gids);
    if (re_gids.empty()) continue;
    HSSI_ASSERT(src_index < re_gids.size());
    body(src_blk_gid, re_gids[src_index]);
  }
}

// Differs from the clock-buffer variant below just in the walk handed to route_block_outputs;
// block selection, port lookup and the single-edge rule are shared.
void HSSI_MODULE_KV::create_blk_routing_from_mcf(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                 const std::vector<MCF_DESTINATION_PORT>& destinations, int max_rr_depth, bool stop_at_direct,
                                                 bool re_nodes) {
  route_block_outputs(src_dev_type, src_port_type, src_index, max_rr_depth, [&](int re_gid) {
    return create_re_to_blk_routing_from_mcf_recursive(re_gid, destinations, max_rr_depth, stop_at_direct, re_nodes);
  });
}

void HSSI_MODULE_KV::create_blk_to_pclk_clkbuf_routing_from_mcf(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                                const std::vector<MCF_DESTINATION_PORT>& destinations, int max_rr_depth,
                                                                bool stop_at_direct, bool re_nodes) {
  GEN_PROFILER profiler("HSSI_MODULE_KV::create_blk_to_pclk_clkbuf_routing_from_mcf");
  // The memoised walks answer for one destination list and one pair of flags.
  m_re_walks.clear();
  route_block_outputs(src_dev_type, src_port_type, src_index, max_rr_depth, [&](int re_gid) {
    // Each source block starts with an empty path, while m_re_walks is kept between blocks, so a
    // later block profits from the elements that an earlier one has already walked.
    std::vector<int> path;
    return create_re_routing_recur(re_gid, destinations, max_rr_depth, path, true, stop_at_direct, re_nodes);
  });
  // Cleared again on the way out, so that answers for this destination list cannot be picked up by
  // a later use with another list and the node pointers are not kept.
  m_re_walks.clear();
}

// The walk is memoised per (routing element, remaining depth) for one destination list: a walk
// reached again answers its node and leaves the clock-buffer flag where its first walk left it.
// An element on the current path is not entered again, so a ring ends the walk where it closes.
// The cost is linear in the elements and fan-outs within the depth, not in the paths.
FPP_RR_NODE* HSSI_MODULE_KV::create_re_routing_recur(int re_gid, const std::vector<MCF_DESTINATION_PORT>& destinations, int max_rr_depth,
                                                     std::vector<int>& path, bool start, bool stop_at_direct, bool re_nodes) {
  HSSI_ASSERT(max_rr_depth >= 0);
  // The first element is neither looked up nor stored. It skips the destination match below, so
  // its answer can differ from that of the same element reached in the middle of a walk at the
  // same depth.
  if (!start) {
    const auto it = m_re_walks.find(re_walk_key(re_gid, max_rr_depth));
    if (it != m_re_walks.end()) {
      // A stored flag of 0 or 1 puts the earlier verdict back, which the caller reads right after
      // this return. The value -1 leaves the current verdict alone.
      if (it->second.flag >= 0) s_re_blocks_flag = it->second.flag != 0;
      return it->second.node;
    }
  }
  // Compared at the end of the walk to learn whether the verdict was written here or in the
  // recursive calls below.
  const long writes_before = s_re_blocks_flag_writes;
  const DYGR_ROUTE_INFO* route = m_device->get_die_info()->get_dygr_die_info()->get_route_info();
  // Without route information an empty record is used, so that case and an unknown element both
  // end in the internal error on the next line.
  const DYGR_ROUTE_RECORD re = route != nullptr ? route->get_route_record(re_gid) : DYGR_ROUTE_RECORD();
  if (!re) hssi_internal_error("re != NULL", HSSI_SOURCE, __LINE__);
  const DEV_ELEMENT_ENUM re_type = re.get_element_type();
  const DYGR_PLACE_INFO* place = place_info();
  FPP_RR_NODE* re_gid_rr = nullptr;
  for (const MCF_DESTINATION_PORT& d : destinations) {
    if (d.dst_dev_type == DEV_ELEMENT_INVALID || d.dst_port_type == DB_MAX_INPUT_PORT_TYPE) {
      hssi_internal_error("itr->dst_dev_type != DEV_ELEMENT_INVALID && itr->dst_port_type != DB_MAX_INPUT_PORT_TYPE", HSSI_SOURCE, __LINE__);
    }
    // The list is still validated for the first element, but not matched: that element is the
    // output of the source block, not an input of a destination.
    if (start) continue;
    // A destination block is looked for at the routing element's own x, y and sub-position. It
    // counts when it is enabled and the routing elements of its input port have this element's
    // type. These cheap tests come before the costly search in find_re_blocks.
    const int dst_blk_gid = place->get_global_id(d.dst_dev_type, re.get_x(), re.get_y(), re.get_sub_position());
    if (dst_blk_gid == DEV_ILLEGAL_GLOBAL_ID || !is_enabled(dst_blk_gid) || get_blk_input_re_dev_type(dst_blk_gid, d.dst_port_type) != re_type) continue;
    // The verdict is written on the match of block and type, before the exact bit is tested. An
    // element of the right type at a destination block therefore changes the flag even if it does
    // not drive the wanted input bit.
    s_re_blocks_flag = find_re_blocks(re_gid);
    ++s_re_blocks_flag_writes;
    if (!is_blk_input_re_gid(dst_blk_gid, d.dst_port_type, d.dst_index, re_gid)) continue;
    // In this mode a missing node stays missing: the result is then null and the caller adds no
    // edge towards this element.
    if (re_nodes) {
      re_gid_rr = m_fpp_device->get_rr_node_by_payload(re_gid);
      continue;
    }
    FPP_LOCATION* dst_loc = m_fpp_device->get_location_by_payload(dst_blk_gid);
    HSSI_ASSERT(dst_loc != NULL);
    const FPP_SYMBOL_PAIR pair = iport_enum_to_symbol(dst_loc->type(), d.dst_port_type, d.dst_index);
    FPP_LOCATION* dst_sub_cluster_loc = get_ancestor(dst_loc, pair.first);
    HSSI_ASSERT(dst_sub_cluster_loc != NULL);
    // When port nodes are built, one routing element may match at most one destination of the
    // list; a second match would silently replace the first node.
    HSSI_ASSERT(re_gid_rr == NULL);
    re_gid_rr = port_node(dst_sub_cluster_loc, pair.second);
    HSSI_ASSERT(re_gid_rr != NULL);
  }
  // The depth counts fan-out steps. Started with 35, the first fan-outs are walked with 34, and an
  // element reached with 0 is still matched against the destinations but not expanded. With
  // stop_at_direct, elements of type 46 or 47 are also end points: they can match, but nothing
  // behind them is searched.
  if (max_rr_depth > 0 && (!stop_at_direct || (re_type != 46 && re_type != 47))) {
    for (uint32_t i = 0; i < re.get_num_fanouts(); ++i) {
      const int dst_re_gid = static_cast<int>(re.get_fanout_gid(i));
      HSSI_ASSERT(dst_re_gid != DEV_ILLEGAL_GLOBAL_ID);
      if (std::find(path.begin(), path.end(), dst_re_gid) != path.end()) continue;
      // The element is on the path just while its own subtree is walked. The pop must stay paired
      // with the push, or siblings would be taken for members of a ring.
      path.push_back(dst_re_gid);
      FPP_RR_NODE* node = create_re_routing_recur(dst_re_gid, destinations, max_rr_depth - 1, path, false, stop_at_direct, re_nodes);
      path.pop_back();
      // A found node is linked only if the verdict left by the recursive call is true. The flag
      // must be read here, before the next fan-out can overwrite it.
      if (!s_re_blocks_flag || node == nullptr) continue;
      // An element that already answered with a block's port node cannot also serve as a
      // pass-through. Allowed are no node yet, or the element's own node, which is what the second
      // and later successful fan-outs find.
      if (!(re_gid_rr == NULL || re_gid_rr == m_fpp_device->get_rr_node_by_payload(re_gid))) {
        hssi_internal_error("re_gid_rr == NULL || re_gid_rr == m_fpp_device->get_rr_node_by_payload(re_gid)", HSSI_SOURCE, __LINE__);
      }
      // The node is created after a fan-out has led somewhere, so elements that lead to no
      // destination leave none in the device.
      re_gid_rr = create_rr_node_for_re(re_gid);
      add_fanout_once(re_gid_rr, node);
    }
  }
  if (!start) {
    // Stores the verdict as 0 or 1 if the counter moved during this walk, otherwise -1. The memo
    // hit at the top relies on this to restore the flag or to leave it as it was.
    const int flag = s_re_blocks_flag_writes != writes_before ? (s_re_blocks_flag ? 1 : 0) : -1;
    m_re_walks[re_walk_key(re_gid, max_rr_depth)] = {re_gid_rr, flag};
  }
  return re_gid_rr;
}

// Tells whether the fan-in of the element's 958 children holds one of two pairs of element types:
// 962 together with 951, or 957 together with 944. Finding 962 and 944 alone, for example, gives
// false, because they belong to different pairs.
bool HSSI_MODULE_KV::find_re_blocks(int re_gid) {
  HSSI_ASSERT(re_gid != DEV_ILLEGAL_GLOBAL_ID);
  // The answer depends on the element alone: each element is asked once per device step.
  const auto cached = m_re_blocks.find(re_gid);
  if (cached != m_re_blocks.end()) return cached->second;
  std::vector<int> lists[4];
  const int types[4] = {951, 944, 957, 962};
  // The position in types is the position in lists, and the pair test below uses those positions;
  // reordering one without the other changes the verdict.
  for (int k = 0; k < 4; ++k) collect_fanin_blocks_of_element(re_gid, element(types[k]), 35, lists[k], element(958));
  const bool found = (!lists[3].empty() && !lists[0].empty()) || (!lists[2].empty() && !lists[1].empty());
  m_re_blocks[re_gid] = found;
  return found;
}

// The search starts from the element's children of the given type, not from the element itself,
// and adds the finds of all of them to one list. An unknown or invalid element returns with the
// list untouched, which find_re_blocks reads as nothing found.
void HSSI_MODULE_KV::collect_fanin_blocks_of_element(int re_gid, DEV_ELEMENT_ENUM re_type, int max_depth, std::vector<int>& out,
                                                     DEV_ELEMENT_ENUM child_element) {
  const DYGR_ROUTE_INFO* route = m_device->get_die_info()->get_dygr_die_info()->get_route_info();
  const DYGR_ROUTE_RECORD re = route != nullptr ? route->get_route_record(re_gid) : DYGR_ROUTE_RECORD();
  if (!re || re.get_element_type() == DEV_ELEMENT_INVALID) return;
  const DEV_DIE_INFO* die = m_device->get_die_info();
  // The element's children in the die information (elements inside a routing element), not the
  // place hierarchy, whose gids are another kind.
  std::vector<int> children;
  die->get_children(re_gid, children);
  for (int child : children) {
    if (child == DEV_ILLEGAL_GLOBAL_ID) continue;
    const DEV_ELEMENT_DESC* desc = die->get_element_desc(child);
    if (desc != nullptr && desc->get_element_enum() == child_element) collect_fanin_blocks_of_type(child, re_type, max_depth, out);
  }
}

// The visited set is new for each call, so what the search from one child has seen does not cut
// short the search from the next. Depth counting starts at 1, and the limit must be positive.
void HSSI_MODULE_KV::collect_fanin_blocks_of_type(int gid, DEV_ELEMENT_ENUM re_type, int max_depth, std::vector<int>& out) {
  HSSI_ASSERT(max_depth > 0);
  std::unordered_set<int> visited;
  collect_res_in_fanin_by_type_recur(gid, re_type, 1, max_depth, out, visited);
}

void HSSI_MODULE_KV::create_pll_output_counter_routing(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                       const std::vector<MCF_DESTINATION_PORT>& destinations, int max_rr_depth) {
  // The method serves one output port. The check turns a call for another element or port into an
  // error at once, before any block is walked.
  if (!(src_dev_type == DEV_ELEMENT_PLL_OUTPUT_COUNTER && src_port_type == 4427)) {
    hssi_internal_error("src_dev_type == DEV_ELEMENT_PLL_OUTPUT_COUNTER && src_port_type == DB_OPORT_DIVCLK", HSSI_SOURCE, __LINE__);
  }
  HSSI_ASSERT(max_rr_depth > 0);
  for_each_source_re(src_dev_type, src_port_type, src_index, [&](int src_blk_gid, int re_gid) {
    // Must be read before the walk, since the walk may create the node of this very element. If
    // the node was there already, the walk still adds its routes, but naming and attaching to the
    // port are left out.
    const bool existed = m_fpp_device->get_rr_node_by_payload(re_gid) != nullptr;
    FPP_RR_NODE* node = create_re_to_blk_routing_from_mcf_recursive(re_gid, destinations, max_rr_depth, false, false);
    if (existed || node == nullptr) return;
    // The node takes the die's name of its routing element; this happens even if the port ancestor
    // below is not found.
    node->set_name(m_device->get_die_info()->get_name(re_gid));
    FPP_LOCATION* src_loc = m_fpp_device->get_location_by_payload(src_blk_gid);
    HSSI_ASSERT(src_loc != NULL);
    const FPP_SYMBOL_PAIR pair = oport_enum_to_symbol(src_loc->type(), src_port_type, src_index);
    FPP_LOCATION* ancestor = get_ancestor(src_loc, pair.first);
    if (ancestor == nullptr) return;
    // No clock module of the stand-in makes the counter's DIVCLK port: the module makes it here.
    FPP_RR_NODE* divclk = port_node(ancestor, pair.second);
    FPP_RR_NODE* target = divclk;
    // Normally the port node itself drives the routing element. If it has exactly two fan-outs and
    // one is named like the port plus "~phys", the route starts behind that one: port "X" with
    // fan-outs "X~phys" and "Y" gives "X~phys". With one or three fan-outs the port node is kept,
    // whatever their names.
    if (divclk->fanout().size() == 2) {
      for (FPP_RR_NODE* fanout : divclk->fanout()) {
        if (fanout->name() == divclk->name() + "~phys") target = fanout;
      }
    }
    target->add_fanout(node);
  });
}

// Sets the capacity of one input port on each location of the transmit CGB type. The port must
// already have its node on all of these locations, so a call before the routing steps ends in an
// assertion.
void HSSI_MODULE_KV::set_tx_cgb_capacity(DB_INPUT_PORT_TYPE port) {
  const FPP_SYMBOL tx_cgb_symbol = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  HSSI_ASSERT(tx_cgb_symbol != FPP_NULL);
  // Cluster type and port name follow from the block type, so one lookup with bit 0 serves all
  // locations.
  const FPP_SYMBOL_PAIR pair = iport_enum_to_symbol(tx_cgb_symbol, port, 0);
  for (FPP_LOCATION* location : m_fpp_device->get_locations(tx_cgb_symbol)) {
    FPP_LOCATION* current_sub_cluster_loc = get_ancestor(location, pair.first);
    HSSI_ASSERT(current_sub_cluster_loc != NULL);
    if (is_debug()) {
      hssi_debug_printf("Name of parent = %s", pair.first.text().c_str());
      hssi_debug_printf("Name of port = %s", pair.second.text().c_str());
      hssi_debug_printf("Name of dst_sub_clust_loc = %s", current_sub_cluster_loc->cname());
    }
    FPP_RR_NODE* current_rr_node = current_sub_cluster_loc->rr_node(pair.second);
    // A missing node is an error and is not created here, because a new node would have a capacity
    // but no routing.
    HSSI_ASSERT(current_rr_node != NULL);
    current_rr_node->set_capacity(4);
  }
}

// Works like set_tx_cgb_capacity, but for the fixed port 6728 of the reference clock mux. It
// depends in the same way on the reference clock routing having made the node.
void HSSI_MODULE_KV::set_refclk_mux_capacity() {
  const FPP_SYMBOL refclk_mux_symbol = element_symbol(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX);
  HSSI_ASSERT(refclk_mux_symbol != FPP_NULL);
  const FPP_SYMBOL_PAIR pair = iport_enum_to_symbol(refclk_mux_symbol, iport(6728), 0);
  for (FPP_LOCATION* location : m_fpp_device->get_locations(refclk_mux_symbol)) {
    FPP_LOCATION* current_sub_cluster_loc = get_ancestor(location, pair.first);
    HSSI_ASSERT(current_sub_cluster_loc != NULL);
    hssi_debug_printf("Name of parent = %s", pair.first.text().c_str());
    hssi_debug_printf("Name of port = %s", pair.second.text().c_str());
    hssi_debug_printf("Name of dst_sub_clust_loc = %s", current_sub_cluster_loc->cname());
    FPP_RR_NODE* current_rr_node = current_sub_cluster_loc->rr_node(pair.second);
    HSSI_ASSERT(current_rr_node != NULL);
    hssi_debug_printf("Current Capacity of the RR_NODE = %d", current_rr_node->capacity());
    // The value equals the number of mux input ports listed in create_routing_networks, although
    // just the node of port 6728 is changed here.
    current_rr_node->set_capacity(19);
  }
}

// ---------------------------------------------------------------------------------------------
// Channel-level routing.

void HSSI_MODULE_KV::create_routing_for_duplex_channels() {
  if (is_debug()) hssi_debug_printf("%s create_routing_for_duplex_channels", trace_prefix());
  const DYGR_PLACE_INFO* place = place_info();
  const DEV_DIE_INFO* die = m_device->get_die_info();
  const FPP_SYMBOL rx_pcs_type = dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS);
  const FPP_SYMBOL tx_pcs_type = dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS);
  // For each enabled PCS channel the child blocks are searched for one receive and one transmit
  // PCS, and their channel clusters are then joined by two edges, one in each direction.
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HSSI_PCS_CHANNEL); ++i) {
    const int pcs_channel_gid = place->get_global_id(DEV_ELEMENT_HSSI_PCS_CHANNEL, i);
    HSSI_ASSERT(pcs_channel_gid != DEV_ILLEGAL_GLOBAL_ID);
    if (!is_enabled(pcs_channel_gid)) continue;
    FPP_LOCATION* rx_channel_cluster_loc = nullptr;
    FPP_LOCATION* tx_channel_cluster_loc = nullptr;
    // A channel without children would skip the loop and fail later at the cluster assertions; it
    // is reported here first.
    if (hierarchy()->get_first_child(pcs_channel_gid) == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("rx_channel_cluster_loc != NULL", HSSI_SOURCE, __LINE__);
    for (int subblk_gid = hierarchy()->get_first_child(pcs_channel_gid); subblk_gid != DEV_ILLEGAL_GLOBAL_ID;
         subblk_gid = hierarchy()->get_next_sibling(subblk_gid)) {
      // An enabled channel is required to have enabled children throughout, so a disabled one
      // stops the step and is not skipped.
      if (!is_enabled(subblk_gid)) hssi_internal_error("m_dev_die_info->is_global_id_enabled(subblk_gid)", HSSI_SOURCE, __LINE__);
      const DEV_ELEMENT_DESC* element_desc = die->get_element_desc(subblk_gid);
      HSSI_ASSERT(element_desc != NULL);
      FPP_LOCATION* location = m_fpp_device->get_location_by_payload(subblk_gid);
      // Children that have no location are passed over. If that happens to one of the two PCS
      // blocks, the assertions after the loop catch it.
      if (location == nullptr) continue;
      if (location->type() == rx_pcs_type) {
        // A second receive PCS in the same channel would make the pairing ambiguous, so it is an
        // error; the transmit branch keeps the same rule.
        HSSI_ASSERT(rx_channel_cluster_loc == NULL);
        rx_channel_cluster_loc = location->ancestor(HSSI_RX_CHANNEL_CLUSTER);
        HSSI_ASSERT(rx_channel_cluster_loc != NULL);
      } else if (location->type() == tx_pcs_type) {
        HSSI_ASSERT(tx_channel_cluster_loc == NULL);
        tx_channel_cluster_loc = location->ancestor(HSSI_TX_CHANNEL_CLUSTER);
        HSSI_ASSERT(tx_channel_cluster_loc != NULL);
      }
    }
    HSSI_ASSERT(rx_channel_cluster_loc != NULL);
    HSSI_ASSERT(tx_channel_cluster_loc != NULL);
    // The four duplex ports are created directly, without a lookup for existing nodes, so this
    // method is meant to run once per device.
    FPP_RR_NODE* tx_out_rr = FPP_RR_NODE::create(tx_channel_cluster_loc, OPORT_TX_DUPLEX_OUT);
    HSSI_ASSERT(tx_out_rr != NULL);
    FPP_RR_NODE* rx_in_rr = FPP_RR_NODE::create(rx_channel_cluster_loc, IPORT_RX_DUPLEX_IN);
    HSSI_ASSERT(rx_in_rr != NULL);
    tx_out_rr->add_fanout(rx_in_rr);
    FPP_RR_NODE* rx_out_rr = FPP_RR_NODE::create(rx_channel_cluster_loc, OPORT_RX_DUPLEX_OUT);
    HSSI_ASSERT(rx_out_rr != NULL);
    FPP_RR_NODE* tx_in_rr = FPP_RR_NODE::create(tx_channel_cluster_loc, IPORT_TX_DUPLEX_IN);
    HSSI_ASSERT(tx_in_rr != NULL);
    rx_out_rr->add_fanout(tx_in_rr);
  }
  if (is_debug()) hssi_debug_printf("%s create_routing_for_duplex_channels .. DONE", trace_prefix());
}

void HSSI_MODULE_KV::create_routing_for_clkout_to_core() {
  // Without part information the part counts as generic, and a generic part skips the trait test
  // and is not treated as an engineering sample.
  const DEV_PART_ENUM part = m_device->get_part_info() != nullptr ? m_device->get_part_info()->get_part() : DEV_PART_GENERIC;
  const bool engineering_sample = part != DEV_PART_GENERIC && DEV_PART_MANAGER::test_part_trait_of(part, DEV_PART_TRAIT_ENGINEERING_SAMPLE);
  const bool no_pma_clock = engineering_sample || PFLOW_ENV::get()->user_family() == DEV_FAMILY_KOLVANEV_F17;
  // One node stands for the whole clock-output routing to the core. It must exist before the loop,
  // where the output ports become its fan-ins.
  m_hssi_clkout_core_routing_node = hssi_create_and_connect_hssi_clkout_core_routing_node(m_fpp_device.get());
  HSSI_ASSERT(m_hssi_clkout_core_routing_node != NULL);
  const OPORT_RECORD records[] = {{1896, 7829, 0}, {1898, 7851, 0}, {1897, 7837, 0}, {1895, 7795, 0}, {1893, 7787, 0}, {1890, 7765, 0}};
  for (const OPORT_RECORD& r : records) {
    // Recognised by port number: the last two records are the PMA clocks, the first four the PCS
    // clocks. The distinction matters twice, for devices without the PMA connection and for the
    // bottom triplet.
    const bool pma_clock = r.port == 7787 || r.port == 7765;
    if (no_pma_clock && pma_clock) {
      if (is_debug()) hssi_debug_printf("%s This device does not have HSSI PMA clock to core connection", trace_prefix());
      continue;
    }
    const FPP_SYMBOL type = element_symbol(r.element);
    const FPP_SYMBOL_PAIR pair = oport_enum_to_symbol(type, oport(r.port), static_cast<uint16_t>(r.index));
    for (FPP_LOCATION* location : m_fpp_device->get_locations(type)) {
      FPP_LOCATION* port_location = location->ancestor(pair.first);
      // A block sits under a receive or a transmit channel cluster, and the receive side is tried
      // first. A block under neither, or without the port's ancestor, is left out.
      FPP_LOCATION* channel = location->ancestor(HSSI_RX_CHANNEL_CLUSTER);
      if (channel == nullptr) channel = location->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      if (port_location == nullptr || channel == nullptr) continue;
      // In the bottom triplet the PMA clocks are not connected to the core, while the PCS clocks
      // of the same channels still are.
      if (is_in_bottom_triplet(channel)) {
        if (is_debug()) hssi_debug_printf("%s %s is located within the bottom triplet", trace_prefix(), port_location->cname());
        if (pma_clock) continue;
      } else if (is_debug()) {
        hssi_debug_printf("%s %s is located above the bottom triplet", trace_prefix(), port_location->cname());
      }
      // A port without a node is skipped and not created, so just the outputs that earlier steps
      // have given a node are tied to the core node.
      if (FPP_RR_NODE* node = port_location->rr_node(pair.second)) node->add_fanout(m_hssi_clkout_core_routing_node);
    }
  }
}

void HSSI_MODULE_KV::create_routing_for_pll_channels(FPP_SYMBOL cluster_type) {
  const FPP_SYMBOL tx_cgb_type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  for (FPP_LOCATION* pll_channel : m_fpp_device->get_locations(cluster_type)) {
    // The transmit CGB is the way from a PLL channel to its transmit channel: it must be a child
    // of the PLL cluster and have a transmit channel cluster as ancestor.
    FPP_LOCATION* tx_cgb_location = pll_channel->child(tx_cgb_type);
    HSSI_ASSERT(tx_cgb_location != NULL);
    FPP_LOCATION* tx_channel = tx_cgb_location->ancestor(HSSI_TX_CHANNEL_CLUSTER);
    // A missing transmit channel already asserts inside this call, before the search for the
    // receive channel.
    connect_pll_channel_to_channel(pll_channel, tx_channel);
    std::vector<FPP_LOCATION*> rx_channels;
    // The receive channel has no direct tie to the PLL channel, so it is found over the duplex
    // edge that create_routing_for_duplex_channels made from the transmit output to the receive
    // input.
    if (tx_channel != nullptr) find_rr_destinations(tx_channel, OPORT_TX_DUPLEX_OUT, HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN, rx_channels, 1);
    // Exactly one neighbour is required: none means that the duplex edge is missing, and two would
    // leave the choice open.
    if (rx_channels.size() != 1) hssi_internal_error("Unable to find unique adjacent RX-channel loc", HSSI_SOURCE, __LINE__);
    connect_pll_channel_to_channel(pll_channel, rx_channels.front());
  }
}

// Gives the PLL channel cluster the clock inputs of a channel: whatever drives the channel's port
// node also drives a node for the same port on the PLL cluster. Just the fan-ins present at the
// time of the call are mirrored, so the channel's clock inputs must be routed before.
void HSSI_MODULE_KV::connect_pll_channel_to_channel(FPP_LOCATION* pll_channel_cluster_location, FPP_LOCATION* hssi_channel_cluster_location) {
  HSSI_ASSERT(pll_channel_cluster_location != NULL && hssi_channel_cluster_location != NULL);
  for (const auto& [e, q] : {std::pair{1898, 6888}, std::pair{1896, 6867}}) {
    const FPP_SYMBOL type = element_symbol(e);
    FPP_LOCATION* child = hssi_channel_cluster_location->child(type);
    // The pair list covers both directions, but a channel normally has the matching block of one,
    // so a missing child is not an error.
    if (child == nullptr) continue;
    const FPP_SYMBOL port = iport_enum_to_symbol(type, iport(q), 0).second;
    FPP_RR_NODE* channel_node = child->rr_node(port);
    if (channel_node == nullptr) continue;
    FPP_RR_NODE* copy = port_node(pll_channel_cluster_location, port);
    // The fan-in list is copied first, so the edges added in the loop cannot disturb the
    // iteration.
    const std::vector<FPP_RR_NODE*> sources = channel_node->fanin();
    for (FPP_RR_NODE* source : sources) add_fanout_once(source, copy);
  }
}

// The rows of two element types are merged into one set, which removes duplicates and sorts them:
// rows 12, 5 and 12 become 5, 12. They are handed over as the start rows of the routing from
// element 886.
void HSSI_MODULE_KV::create_re_to_blk_routing() {
  std::set<int> rows;
  collect_re_to_blk_sources(place_info(), element(1907), rows);
  collect_re_to_blk_sources(place_info(), element(884), rows);
  const std::vector<int> start_rows(rows.begin(), rows.end());
  create_re_to_blk_routing_from_mcf(element(886), {dst(1907, 7018), dst(884, 5928)}, 8, true, false, &start_rows);
}

// The second 16-bit field of a block's place record is its row (y).
void HSSI_MODULE_KV::collect_re_to_blk_sources(const DYGR_PLACE_INFO* place, DEV_ELEMENT_ENUM e, std::set<int>& rows) {
  for (int i = 0; i < place->get_num_element(e); ++i) {
    const DYGR_PLACE_BLOCK* block = place->get_block(place->get_global_id(e, i));
    if (block != nullptr) rows.insert(block->y);
  }
}

// ---------------------------------------------------------------------------------------------
// Control-plane bonding chains of the device.

void HSSI_MODULE_KV::create_routing_for_control_plane_bonding() {
  if (is_debug()) hssi_debug_printf("%s create_routing_for_control_plane_bonding", trace_prefix());
  // Transmit and receive chains are built apart: each pass links blocks of its own type, so no
  // bonding edge joins a transmit hub to a receive hub here.
  create_cp_bonding_routing_for_pcs(DEV_ELEMENT_HSSI_8G_TX_PCS);
  create_cp_bonding_routing_for_pcs(DEV_ELEMENT_HSSI_8G_RX_PCS);
  if (is_debug()) hssi_debug_printf("%s create_routing_for_control_plane_bonding .. DONE", trace_prefix());
}

// Two passes over the same blocks. The first gives each enabled block its bonding nodes, the
// second links the hubs. Merging them would let a block look for the hub of a neighbour that has
// not been created yet.
void HSSI_MODULE_KV::create_cp_bonding_routing_for_pcs(DEV_ELEMENT_ENUM pcs_blk_type) {
  HSSI_ASSERT(pcs_blk_type == DEV_ELEMENT_HSSI_8G_TX_PCS || pcs_blk_type == DEV_ELEMENT_HSSI_8G_RX_PCS);
  const DYGR_PLACE_INFO* place = place_info();
  const int count = place->get_num_element(pcs_blk_type);
  // Every node exists before any chaining starts.
  for (int i = 0; i < count; ++i) {
    const int hssi_8g_pcs_blk_gid = place->get_global_id(pcs_blk_type, i);
    HSSI_ASSERT(hssi_8g_pcs_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
    if (is_enabled(hssi_8g_pcs_blk_gid)) create_cp_bonding_rr_node(static_cast<unsigned>(hssi_8g_pcs_blk_gid));
  }
  for (int i = 0; i < count; ++i) {
    const int hssi_8g_pcs_blk_gid = place->get_global_id(pcs_blk_type, i);
    HSSI_ASSERT(hssi_8g_pcs_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
    if (!is_enabled(hssi_8g_pcs_blk_gid)) continue;
    // The two port pairs, 7569 to 6553 and 7568 to 6554, lead to the neighbours on the two sides
    // of the block. Each call adds at most one edge.
    connect_cp_bonding_neighbours(static_cast<unsigned>(hssi_8g_pcs_blk_gid), oport(7569), 0, pcs_blk_type, iport(6553), 0);
    connect_cp_bonding_neighbours(static_cast<unsigned>(hssi_8g_pcs_blk_gid), oport(7568), 0, pcs_blk_type, iport(6554), 0);
  }
}

// Builds the local part of a chain: the cluster's bonding output feeds a hub, and the hub feeds
// the bonding input. With an edge from hub A to hub B, a route runs from the output of A over both
// hubs to the input of B. It creates without looking for existing nodes, so call it once per
// block.
void HSSI_MODULE_KV::create_cp_bonding_rr_node(unsigned gid) {
  const int hssi_8g_pcs_blk_gid = static_cast<int>(gid);
  HSSI_ASSERT(hssi_8g_pcs_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
  FPP_LOCATION* hssi_8g_pcs_loc = m_fpp_device->get_location_by_payload(hssi_8g_pcs_blk_gid);
  HSSI_ASSERT(hssi_8g_pcs_loc != NULL);
  FPP_LOCATION* channel_cluster_loc = pcs_channel_cluster(hssi_8g_pcs_loc);
  HSSI_ASSERT(channel_cluster_loc != NULL);
  FPP_RR_NODE* bonding_in = FPP_RR_NODE::create(channel_cluster_loc, IPORT_CP_BONDING);
  FPP_RR_NODE* bonding_out = FPP_RR_NODE::create(channel_cluster_loc, OPORT_CP_BONDING);
  // The hub is created on the device and not at a location, so it has no port symbol; it is found
  // again through the cluster's OPORT_CP_BONDING node.
  FPP_RR_NODE* hub = FPP_RR_NODE::create(m_fpp_device.get());
  hub->add_fanout(bonding_in);
  bonding_out->add_fanout(hub);
}

void HSSI_MODULE_KV::connect_cp_bonding_neighbours(unsigned gid, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index, DEV_ELEMENT_ENUM dst_dev_type,
                                                   DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_index) {
  const int hssi_8g_pcs_blk_gid = static_cast<int>(gid);
  HSSI_ASSERT(hssi_8g_pcs_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
  HSSI_ASSERT(src_port_type != DB_MAX_OUTPUT_PORT_TYPE);
  HSSI_ASSERT(dst_dev_type != DEV_ELEMENT_INVALID && dst_port_type != DB_MAX_INPUT_PORT_TYPE);
  const auto cluster_of = [this](FPP_LOCATION* pcs_location) { return pcs_channel_cluster(pcs_location); };
  // The source hub is fetched before the neighbour search, so the nodes of this block must exist
  // even if it turns out to be the end of a chain.
  FPP_RR_NODE* src_hub = hssi_cp_bonding_hub_of_block(m_fpp_device.get(), hssi_8g_pcs_blk_gid, cluster_of, OPORT_CP_BONDING, true);
  std::vector<int> dst_blk_gids;
  find_blk_destinations(hssi_8g_pcs_blk_gid, src_port_type, src_index, dst_dev_type, dst_port_type, dst_index, 7, dst_blk_gids);
  // No destination marks the end of a chain and one is the neighbour; more than one would make the
  // chain branch, which the bonding code does not allow.
  HSSI_ASSERT(dst_blk_gids.size() == 0 || dst_blk_gids.size() == 1);
  // A disabled neighbour ends the chain like a missing one. This matters because disabled blocks
  // were given no hub.
  if (dst_blk_gids.empty() || !is_enabled(dst_blk_gids.front())) return;
  src_hub->add_fanout(hssi_cp_bonding_hub_of_block(m_fpp_device.get(), dst_blk_gids.front(), cluster_of, OPORT_CP_BONDING, false));
}

// Both calls use the same ports in the same order and differ in the element and its cluster type.
// The first port pair leads to the lower end of a chain and the second to the upper end, so
// swapping the pairs would reverse the order of the channels.
void HSSI_MODULE_KV::create_cp_bonding_utils() {
  create_cp_bonding_utils_for_pcs(DEV_ELEMENT_HSSI_8G_TX_PCS, oport(7568), iport(6554), oport(7569), iport(6553), HSSI_TX_CHANNEL_CLUSTER);
  create_cp_bonding_utils_for_pcs(DEV_ELEMENT_HSSI_8G_RX_PCS, oport(7568), iport(6554), oport(7569), iport(6553), HSSI_RX_CHANNEL_CLUSTER);
}

// Makes one bonding object per chain and enters it in m_cp_bonding_util_by_location under each
// cluster id of the chain, from where cp_bonding_util_of_location reads it.
void HSSI_MODULE_KV::create_cp_bonding_utils_for_pcs(DEV_ELEMENT_ENUM e, DB_OUTPUT_PORT_TYPE first_oport, DB_INPUT_PORT_TYPE first_iport,
                                                     DB_OUTPUT_PORT_TYPE second_oport, DB_INPUT_PORT_TYPE second_iport, FPP_SYMBOL cluster_type) {
  std::unordered_set<int> visited;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(element_symbol(e))) {
    // The set is also handed to hssi_cp_bonding_chain_cluster_ids below; a location whose id is
    // already in it is skipped, which keeps a chain from being built again from another member.
    if (!visited.insert(location->id()).second) continue;
    const int gid = location->gid();
    // The chain from its far end on the first ports' side (reversed) through the block to its
    // far end on the second ports' side: from the lowest channel to the highest.
    std::vector<int> chain;
    // For a chain A, B, C, D met first at C, this search yields B, A. Reversing gives A, B, then C
    // is appended, and the second search adds D. The reversal has to come before both appends,
    // since it turns the whole vector. A block without neighbours becomes a chain of one.
    find_chained_blocks(&chain, e, gid, first_oport, first_iport);
    std::reverse(chain.begin(), chain.end());
    chain.push_back(gid);
    find_chained_blocks(&chain, e, gid, second_oport, second_iport);
    const std::vector<int> ids = hssi_cp_bonding_chain_cluster_ids(m_fpp_device.get(), m_device->get_die_info(), chain, cluster_type, &visited);
    auto* util = hssi_new<HSSI_CP_BONDING_UTIL>(HSSI_SOURCE, ids);
    m_cp_bonding_utils.push_back(util);
    // The ids of one chain share the same object, so a change made through one channel is seen by
    // the others.
    for (int id : ids) m_cp_bonding_util_by_location[id] = util;
  }
}
