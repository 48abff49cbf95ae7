// PCC_MODULE: routing over the die's routing data (the route-data operations) and the port
// queries of block routing elements.
#include <algorithm>
#include <map>
#include <unordered_set>

#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_module.h"

#define PCC_SOURCE "host/pcc/pcc_module_routing"

#define PCC_CHECK(cond, text)                                                  \
  do {                                                                         \
    if (!(cond)) MSG_INTERNAL_ERROR::report(text, "PCC", PCC_SOURCE, __LINE__); \
  } while (0)

namespace {

// Routing-element types at which a walk that stops at direct elements ends.
constexpr int RE_TYPE_DIRECT_A = 46;
constexpr int RE_TYPE_DIRECT_B = 47;

const DEV_DIE_INFO* die_of(const DEV_DEVICE* device) { return device != nullptr ? device->get_die_info() : nullptr; }

// Yields null when there is no device or no die, so callers need only the one null test on the
// block.
const DYGR_PLACE_BLOCK* block_of(const DEV_DEVICE* device, int gid) {
  const DEV_DIE_INFO* die = die_of(device);
  return die != nullptr ? die->get_dygr_die_info()->get_place_info()->get_block(gid) : nullptr;
}

}  // namespace

// Answers true as soon as one port of the given kind has this element type. A block without a
// physical implementation has no port list to search, so it gives false, as does an unknown block.
bool PCC_MODULE::is_blk_port_re_dev_type(int blk_gid, DEV_ELEMENT_ENUM re_type, int port_kind) const {
  const DYGR_PLACE_BLOCK* block = block_of(m_device, blk_gid);
  if (re_type == DEV_ELEMENT_INVALID || block == nullptr || block->get_physical_implementation() == nullptr) return false;
  const auto& ports = block->get_physical_implementation()->get_port_info_list();
  return std::any_of(ports.begin(), ports.end(), [&](const DYGR_BLK_PORT_INFO& p) { return p.get_type() == port_kind && p.get_element() == re_type; });
}

bool PCC_MODULE::is_blk_input_re_dev_type(int blk_gid, DEV_ELEMENT_ENUM re_type) const {
  return is_blk_port_re_dev_type(blk_gid, re_type, DYGR_PORT_INPUT);
}

namespace {

// The (port type, bit) of the block's port of that kind whose bit the routing element serves, or
// (-1, 0).
template <class GET_RES>
std::pair<int, uint16_t> port_of_re(const DYGR_PLACE_BLOCK* block, int kind, int re_gid, GET_RES&& get_res) {
  if (re_gid == DEV_ILLEGAL_GLOBAL_ID || block == nullptr || block->get_physical_implementation() == nullptr) return {-1, 0};
  std::vector<int> re_gids;
  for (const DYGR_BLK_PORT_INFO& port : block->get_physical_implementation()->get_port_info_list()) {
    if (port.get_type() != kind) continue;
    // The element's position in the list filled here is the port bit: with a list of 900, 901,
    // 902, element 902 gives bit 2.
    get_res(port.get_port_type_index(), re_gids);
    const auto bit = std::find(re_gids.begin(), re_gids.end(), re_gid);
    if (bit != re_gids.end()) return {port.get_port_type_index(), static_cast<uint16_t>(bit - re_gids.begin())};
  }
  return {-1, 0};
}

}  // namespace

// A failed search comes back as DB_MAX_INPUT_PORT_TYPE with bit 0. Bit 0 is also a valid answer,
// so callers must test the port type and not the bit.
std::pair<DB_INPUT_PORT_TYPE, uint16_t> PCC_MODULE::input_re_gid_to_input_port_index_pair(int blk_gid, int re_gid) const {
  const auto [port, bit] = port_of_re(block_of(m_device, blk_gid), DYGR_PORT_INPUT, re_gid, [&](int type, std::vector<int>& res) {
    get_blk_input_re_gids(blk_gid, static_cast<DB_INPUT_PORT_TYPE>(type), res);
  });
  return port < 0 ? std::make_pair(DB_MAX_INPUT_PORT_TYPE, uint16_t{0}) : std::make_pair(static_cast<DB_INPUT_PORT_TYPE>(port), bit);
}

std::pair<DB_OUTPUT_PORT_TYPE, uint16_t> PCC_MODULE::output_re_gid_to_output_port_index_pair(int blk_gid, int re_gid) const {
  const auto [port, bit] = port_of_re(block_of(m_device, blk_gid), DYGR_PORT_OUTPUT, re_gid, [&](int type, std::vector<int>& res) {
    get_blk_output_re_gids(blk_gid, static_cast<DB_OUTPUT_PORT_TYPE>(type), res);
  });
  return port < 0 ? std::make_pair(DB_MAX_OUTPUT_PORT_TYPE, uint16_t{0}) : std::make_pair(static_cast<DB_OUTPUT_PORT_TYPE>(port), bit);
}

FPP_RR_NODE* PCC_MODULE::create_rr_node_for_re(int re_gid) {
  PCC_CHECK(re_gid != DEV_ILLEGAL_GLOBAL_ID, "re_gid != DEV_ILLEGAL_GLOBAL_ID");
  return create_or_get_node(re_gid, nullptr, FPP_NULL);
}

namespace {

// Walks can reach the same pair of nodes more than once, through a deeper second visit or another
// start, so the list is searched first to keep each edge single.
void add_fanout_once(FPP_RR_NODE* from, FPP_RR_NODE* to) {
  const auto& fanouts = from->fanout();
  if (std::find(fanouts.begin(), fanouts.end(), to) == fanouts.end()) from->add_fanout(to);
}

}  // namespace

// Walks the fan-outs depth first and builds nodes while returning, so only elements that lead to a
// destination get a node. The result is the start's node, or null when no destination was reached.
// max_depth counts fan-out steps: with 2, a route from S through A to B is found. With 0 the
// result is null, since the start itself is not tested as a destination.
FPP_RR_NODE* PCC_MODULE::create_re_to_blk_routing_from_mcf_recursive(int re_gid, const std::vector<MCF_DESTINATION_PORT>& destinations,
                                                                      int max_depth, bool stop_at_direct, bool re_nodes) {
  const DEV_DIE_INFO* die = die_of(m_device);
  const DYGR_ROUTE_INFO* route = die != nullptr ? die->get_dygr_die_info()->get_route_info() : nullptr;
  PCC_CHECK(route != nullptr, "route information of the die");
  PCC_CHECK(max_depth >= 0, "max_rr_depth >= 0");
  for (const MCF_DESTINATION_PORT& d : destinations) {
    PCC_CHECK(d.dst_dev_type != DEV_ELEMENT_INVALID && d.dst_port_type != DB_MAX_INPUT_PORT_TYPE,
              "itr->dst_dev_type != DEV_ELEMENT_INVALID && itr->dst_port_type != DB_MAX_INPUT_PORT_TYPE");
  }
  const DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
  // Per element: the largest remaining depth it was walked with, and its node when it reached a
  // destination then. A shallower visit finds nothing a deeper one missed.
  struct SEEN {
    int depth;
    FPP_RR_NODE* node;
  };
  std::unordered_map<int, SEEN> seen;
  // Holds the elements between the start and the current one, so that the walk cannot run round a
  // loop. Each push is matched by a pop after the recursive call.
  std::vector<int> path;
  auto walk = [&](auto&& self, int re, int depth, bool is_start) -> FPP_RR_NODE* {
    const DYGR_ROUTE_RECORD record = route->get_route_record(re);
    PCC_CHECK(record, "re != NULL");
    // The block at the element's position (one look-up for every destination): a destination
    // ends the walk here when it names that block's element.
    const int blk = is_start ? DEV_ILLEGAL_GLOBAL_ID : place->get_block_global_id(record.get_x(), record.get_y(), record.get_sub_position());
    // A position without a block, or with a disabled one, is treated as plain routing and the walk
    // goes on through it.
    if (blk != DEV_ILLEGAL_GLOBAL_ID && die->is_global_id_enabled(blk)) {
      const DEV_ELEMENT_ENUM blk_element = place->get_block(blk)->get_element_enum();
      // Kept apart from the result, because an element of a destination port's type ends the walk
      // even when it serves another bit or has no location. The walk then returns null instead of
      // continuing through that element.
      bool ends = false;
      FPP_RR_NODE* reached = nullptr;
      for (const MCF_DESTINATION_PORT& d : destinations) {
        if (d.dst_dev_type != blk_element) continue;
        if (get_blk_input_re_dev_type(blk, d.dst_port_type) != record.get_element_type()) continue;
        ends = true;
        if (!is_blk_input_re_gid(blk, d.dst_port_type, d.dst_index, re)) continue;
        // With re_nodes the route ends at the element's own node; otherwise it ends at the node of
        // the input port on the placed block.
        if (re_nodes) {
          reached = create_rr_node_for_re(re);
        } else {
          FPP_LOCATION* location = m_fpp_device->get_location_by_payload(blk);
          if (location == nullptr) continue;
          // The first symbol of the pair selects the ancestor location that carries the port, and
          // the second names the port on it.
          const FPP_SYMBOL_PAIR mapped = iport_enum_to_symbol(location->type(), d.dst_port_type, d.dst_index);
          FPP_LOCATION* ancestor = get_ancestor(location, mapped.first);
          if (ancestor == nullptr) continue;
          reached = ancestor->rr_node(mapped.second);
          if (reached == nullptr) reached = FPP_RR_NODE::create(ancestor, mapped.second);
        }
        // The first destination that yields a node wins; later ones in the list are not tried for
        // this element.
        break;
      }
      if (ends) return reached;
    }
    // Tested after the destination check, so an element reached with the last step can still be a
    // destination.
    if (depth == 0) return nullptr;
    const int type = record.get_element_type();
    // The start is exempt, so a walk may begin at a direct element. A direct element that is
    // itself a destination has already returned above.
    if (stop_at_direct && !is_start && (type == RE_TYPE_DIRECT_A || type == RE_TYPE_DIRECT_B)) return nullptr;
    // A result found with 3 steps left serves a later visit with 2. A visit with 5 walks the
    // element again, because it may reach further.
    if (auto it = seen.find(re); it != seen.end() && it->second.depth >= depth) return it->second.node;
    FPP_RR_NODE* node = nullptr;
    for (uint32_t i = 0; i < record.get_num_fanouts(); ++i) {
      const int next = static_cast<int>(record.get_fanout_gid(i));
      PCC_CHECK(next != DEV_ILLEGAL_GLOBAL_ID, "dst_re_gid != DEV_ILLEGAL_GLOBAL_ID");
      // Skips an element that drives itself and any element already on the current path.
      if (next == re || std::find(path.begin(), path.end(), next) != path.end()) continue;
      path.push_back(next);
      FPP_RR_NODE* found = self(self, next, depth - 1, false);
      path.pop_back();
      if (found == nullptr) continue;
      // Created at the first successful fan-out, so dead ends leave no node behind.
      if (node == nullptr) node = create_rr_node_for_re(re);
      add_fanout_once(node, found);
    }
    // Any entry replaced here came from a shallower walk, as a deeper or equal one would have been
    // returned above. A null node is stored too, which spares repeating a fruitless search.
    seen[re] = SEEN{depth, node};
    return node;
  };
  // The start goes on the path by hand, since the walk only pushes the fan-outs it enters.
  path.push_back(re_gid);
  return walk(walk, re_gid, max_depth, true);
}

// Tries the same output bit on every block of the source type and returns how many blocks got
// connected, not how many edges were added. Blocks that are disabled, unplaced in the device model
// or without a route are passed over.
int PCC_MODULE::create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_port, uint16_t src_index,
                                                   const std::vector<MCF_DESTINATION_PORT>& destinations, int max_depth, bool stop_at_direct,
                                                   bool re_nodes) {
  PCC_CHECK(src_element != DEV_ELEMENT_INVALID && src_port != DB_MAX_OUTPUT_PORT_TYPE,
            "src_dev_type != DEV_ELEMENT_INVALID && src_port_type != DB_MAX_OUTPUT_PORT_TYPE");
  PCC_CHECK(max_depth > 0, "max_rr_depth > 0");
  const DEV_DIE_INFO* die = die_of(m_device);
  PCC_CHECK(die != nullptr, "die_info != NULL");
  const DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
  std::vector<int> re_gids;
  int connected = 0;
  for (int i = 0; i < place->get_num_element(src_element); ++i) {
    const int blk = place->get_global_id(src_element, i);
    PCC_CHECK(blk != DEV_ILLEGAL_GLOBAL_ID, "src_blk_gid != DEV_ILLEGAL_GLOBAL_ID");
    if (!die->is_global_id_enabled(blk)) continue;
    FPP_LOCATION* location = m_fpp_device->get_location_by_payload(blk);
    get_blk_output_re_gids(blk, src_port, re_gids);
    if (location == nullptr || re_gids.empty()) continue;
    // A block with no elements for this port was skipped above, but a non-empty list too short for
    // the index is an internal error.
    PCC_CHECK(src_index < re_gids.size(), "src_port_index < src_re_gids.size()");
    if (re_gids[src_index] == DEV_ILLEGAL_GLOBAL_ID) continue;
    const FPP_SYMBOL_PAIR mapped = oport_enum_to_symbol(location->type(), src_port, src_index);
    FPP_LOCATION* ancestor = get_ancestor(location, mapped.first);
    if (ancestor == nullptr) continue;
    // The walk comes before the port node is made, so an output that reaches no destination gets
    // no node.
    FPP_RR_NODE* next = create_re_to_blk_routing_from_mcf_recursive(re_gids[src_index], destinations, max_depth, stop_at_direct, re_nodes);
    if (next == nullptr) continue;
    FPP_RR_NODE* port_node = ancestor->rr_node(mapped.second);
    if (port_node == nullptr) port_node = FPP_RR_NODE::create(ancestor, mapped.second);
    add_fanout_once(port_node, next);
    ++connected;
  }
  return connected;
}

int PCC_MODULE::create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_port, uint16_t src_index,
                                                   DEV_ELEMENT_ENUM dst_element, DB_INPUT_PORT_TYPE dst_port, uint16_t dst_index, int max_depth,
                                                   bool stop_at_direct, bool re_nodes) {
  return create_blk_to_blk_routing_from_mcf(src_element, src_port, src_index, {MCF_DESTINATION_PORT{dst_element, dst_port, dst_index}}, max_depth,
                                            stop_at_direct, re_nodes);
}

// Returns the number of start elements that reach at least one destination. A null start_indexes
// admits every element of the type, while an empty list admits none.
int PCC_MODULE::create_re_to_blk_routing_from_mcf(DEV_ELEMENT_ENUM re_type, const std::vector<MCF_DESTINATION_PORT>& destinations, int max_depth,
                                                  bool stop_at_direct, bool re_nodes, const std::vector<int>* start_indexes) {
  const DEV_DIE_INFO* die = die_of(m_device);
  const DYGR_ROUTE_INFO* route = die != nullptr ? die->get_dygr_die_info()->get_route_info() : nullptr;
  PCC_CHECK(route != nullptr, "route information of the die");
  PCC_CHECK(max_depth > 0, "max_rr_depth > 0");
  int connected = 0;
  // One lookup per element: the list may be as long as the device has rows.
  std::unordered_set<int> starts;
  if (start_indexes != nullptr) starts.insert(start_indexes->begin(), start_indexes->end());
  for (int i = 0; i < route->get_num_instances(re_type); ++i) {
    const int re = route->get_instance_global_id(re_type, i);
    // The list is matched against the index held in the route record, not against the loop
    // position or the global id.
    if (start_indexes != nullptr && starts.count(route->get_route_record(re).get_index()) == 0) continue;
    if (create_re_to_blk_routing_from_mcf_recursive(re, destinations, max_depth, stop_at_direct, re_nodes) != nullptr) ++connected;
  }
  return connected;
}

// Inverts the fan-out lists once and keeps the result for later calls. The drivers of row r are
// drivers[begin[r]] up to, but not including, drivers[begin[r + 1]]. The cache is keyed by the
// route-info pointer alone, so a changed pointer causes a rebuild, but altered contents behind the
// same pointer do not.
const PCC_MODULE::FANIN_INDEX& PCC_MODULE::fanin_index() const {
  const DEV_DIE_INFO* die = die_of(m_device);
  const DYGR_ROUTE_INFO* route = die != nullptr ? die->get_dygr_die_info()->get_route_info() : nullptr;
  PCC_CHECK(route != nullptr, "route information of the die");
  if (m_fanin.route == route) return m_fanin;
  FANIN_INDEX index;
  index.route = route;
  const int n = route->get_num_records();
  // The extra entry gives the last row an end, so begin[row + 1] is valid for each row.
  std::vector<uint32_t> counts(static_cast<std::size_t>(n) + 1, 0);
  auto for_each_edge = [&](auto&& body) {
    for (int r = 0; r < n; ++r) {
      const int gid = route->get_record_global_id(r);
      const DYGR_ROUTE_RECORD record = route->get_route_record(gid);
      for (uint32_t i = 0; i < record.get_num_fanouts(); ++i) {
        const uint32_t to_gid = record.get_fanout_gid(i);
        // An id with the top bit set would turn negative as an int, so it counts as having no
        // target, like an id without a record.
        const int to = to_gid < 0x80000000u ? route->get_record_index(static_cast<int>(to_gid)) : -1;
        if (to >= 0) body(gid, static_cast<uint32_t>(to));
      }
    }
  };
  // Each count goes one slot up, so that the running sum yields start positions. With three rows
  // and edges into rows 0, 2 and 2, the counts 0, 1, 0, 2 become 0, 1, 1, 3: row 0 starts at 0,
  // row 1 is empty and row 2 holds two drivers.
  for_each_edge([&](int, uint32_t to) { ++counts[to + 1]; });
  for (int r = 0; r < n; ++r) counts[r + 1] += counts[r];
  // The starts must be copied before the second pass, which uses counts as write positions and
  // moves them forward.
  index.begin = counts;
  index.drivers.assign(counts.back(), DEV_ILLEGAL_GLOBAL_ID);
  // Both passes must see exactly the same edges, or a driver would land in another row's range.
  for_each_edge([&](int from, uint32_t to) { index.drivers[counts[to]++] = from; });
  m_fanin = std::move(index);
  return m_fanin;
}

// Appends to out without clearing it, and leaves the drivers it met in visited, so elements the
// caller has already marked are neither reported nor walked. The start is not marked here and can
// be reported if a loop leads back to it.
void PCC_MODULE::collect_res_in_fanin_by_type_recur(int re_gid, DEV_ELEMENT_ENUM re_type, int depth, int max_depth, std::vector<int>& out,
                                                    std::unordered_set<int>& visited) const {
  PCC_CHECK(max_depth > 0, "max_depth > 0");
  const FANIN_INDEX& index = fanin_index();
  const DYGR_ROUTE_INFO* route = die_of(m_device)->get_dygr_die_info()->get_route_info();
  // Breadth first, level by level, so that an element is entered at its smallest distance.
  std::vector<int> level{re_gid};
  std::vector<int> next;
  // Both bounds are included: depth 1 with max_depth 3 looks at three levels of drivers, and a
  // depth above max_depth looks at none.
  for (int d = depth; d <= max_depth && !level.empty(); ++d) {
    next.clear();
    for (int gid : level) {
      const int row = gid >= 0 ? route->get_record_index(gid) : -1;
      if (row < 0) continue;
      for (uint32_t k = index.begin[row]; k < index.begin[row + 1]; ++k) {
        const int driver = index.drivers[k];
        if (!visited.insert(driver).second) continue;
        // A match does not stop the search; its own drivers are examined at the next level as
        // well.
        if (route->get_route_record(driver).get_element_type() == re_type) out.push_back(driver);
        next.push_back(driver);
      }
    }
    level.swap(next);
  }
}
