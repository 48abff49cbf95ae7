#include "periph/hssi/hssi_routing_graph.h"

#include <algorithm>

#include "host/base/cfg.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_routing_graph"

namespace {

constexpr uint32_t GID_INDEX_MASK = 0x7FFFFFFFu;
// Nodes that `reduce` never bypasses: those next to the core, those already reduced, port
// routing elements and test-atom routing elements (a bypassed one would vanish from every search
// that stops at it, and so from the port tables).
constexpr uint32_t KEEP_FLAGS = HSSI_RG_NEXT_TO_CORE | HSSI_RG_REDUCED | HSSI_RG_IPORT_RE | HSSI_RG_OPORT_RE | HSSI_RG_TE_TEST_RE;

// The shift that splits the gid span [min_gid, max_gid] into at most `n` buckets of equal width.
uint32_t bucket_shift_for(uint32_t min_gid, uint32_t max_gid, size_t n) {
  const uint64_t span = uint64_t{max_gid} - min_gid + 1;
  uint32_t shift = 0;
  while ((span >> shift) > n) ++shift;
  return shift;
}

// Stable sort by unsigned gid. Device gids are dense within windows, so a counting sort into
// about one bucket per node does nearly all the work in one linear pass; the few nodes that
// share a bucket are then ordered by a stable sort of the bucket alone.
void sort_nodes_by_gid(std::vector<HSSI_ROUTING_GRAPH_NODE>& nodes) {
  const auto less = [](const HSSI_ROUTING_GRAPH_NODE& a, const HSSI_ROUTING_GRAPH_NODE& b) { return a.m_re_gid < b.m_re_gid; };
  if (std::is_sorted(nodes.begin(), nodes.end(), less)) return;
  const auto [min_it, max_it] = std::minmax_element(nodes.begin(), nodes.end(), less);
  const uint32_t min_gid = min_it->m_re_gid;
  const uint32_t shift = bucket_shift_for(min_gid, max_it->m_re_gid, nodes.size());
  const auto num_buckets = static_cast<size_t>(((uint64_t{max_it->m_re_gid} - min_gid) >> shift) + 1);
  std::vector<uint32_t> starts(num_buckets + 1, 0);
  for (const HSSI_ROUTING_GRAPH_NODE& node : nodes) ++starts[((node.m_re_gid - min_gid) >> shift) + 1];
  for (size_t b = 0; b < num_buckets; ++b) starts[b + 1] += starts[b];
  std::vector<HSSI_ROUTING_GRAPH_NODE> sorted(nodes.size());
  std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
  for (const HSSI_ROUTING_GRAPH_NODE& node : nodes) sorted[fill[(node.m_re_gid - min_gid) >> shift]++] = node;
  for (size_t b = 0; b < num_buckets; ++b) {
    if (starts[b + 1] - starts[b] > 1) std::stable_sort(sorted.begin() + starts[b], sorted.begin() + starts[b + 1], less);
  }
  nodes.swap(sorted);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Visited set

HSSI_ROUTING_GRAPH_VISITED_SET::HSSI_ROUTING_GRAPH_VISITED_SET(const HSSI_ROUTING_GRAPH& graph) {
  const uint32_t n = graph.get_num_nodes();
  m_visited_bits.resize(n);
  m_visited_node_id_list = mem_new_array_wrapper<uint32_t>(hssi_tracker<HSSI_ROUTING_GRAPH_VISITED_SET>(), HSSI_SOURCE, n);
  m_visited_node_id_list_max_size = n;
}

HSSI_ROUTING_GRAPH_VISITED_SET::~HSSI_ROUTING_GRAPH_VISITED_SET() { mem_delete_array_wrapper(m_visited_node_id_list); }

void HSSI_ROUTING_GRAPH_VISITED_SET::fail(const char* text, int line) { hssi_internal_error(text, HSSI_SOURCE, line); }

bool HSSI_ROUTING_GRAPH_VISITED_SET::is_visited(uint32_t node_id) const {
  HSSI_ASSERT(node_id < m_visited_node_id_list_max_size);
  return m_visited_bits.test(node_id);
}

uint32_t HSSI_ROUTING_GRAPH_VISITED_SET::get_visited_node_id(uint32_t i) const {
  HSSI_ASSERT(i < m_visited_node_id_list_size);
  return m_visited_node_id_list[i];
}

void HSSI_ROUTING_GRAPH_VISITED_SET::clear() {
  for (uint32_t i = 0; i < m_visited_node_id_list_size; ++i) m_visited_bits.set(m_visited_node_id_list[i], false);
  m_visited_node_id_list_size = 0;
}

// ---------------------------------------------------------------------------------------------
// Graph: building and editing

HSSI_ROUTING_GRAPH::~HSSI_ROUTING_GRAPH() = default;

void HSSI_ROUTING_GRAPH::fail(const char* text, int line) { hssi_internal_error(text, HSSI_SOURCE, line); }

void HSSI_ROUTING_GRAPH::add_node(uint32_t re_gid, uint32_t flags) {
  // Nodes added to a built graph would break its order and its edge ranges.
  HSSI_ASSERT(!is_built());
  HSSI_ROUTING_GRAPH_NODE node;
  node.m_re_gid = re_gid;
  node.m_flags = flags;
  m_nodes.push_back(node);
}

void HSSI_ROUTING_GRAPH::build(const HSSI_ROUTE_RECORD_READER& routes) {
  HSSI_ASSERT(!is_built());
  // A stable sort, so that of several additions of one gid the first survives on every run.
  sort_nodes_by_gid(m_nodes);
  const auto last = std::unique(m_nodes.begin(), m_nodes.end(), [](const HSSI_ROUTING_GRAPH_NODE& a, const HSSI_ROUTING_GRAPH_NODE& b) {
    return a.m_re_gid == b.m_re_gid;
  });
  const auto num_nodes = static_cast<uint32_t>(last - m_nodes.begin());
  m_nodes.resize(num_nodes + 1);  // the last node is the sentinel
  m_nodes[num_nodes] = HSSI_ROUTING_GRAPH_NODE();
  m_nodes.shrink_to_fit();
  m_built = true;
  build_gid_buckets();

  dump_gid_ranges();

  // Fan-outs in record order; the fan-in start field counts fan-ins for now.
  for (HSSI_ROUTING_GRAPH_NODE& node : m_nodes) {
    node.m_fanin_start = 0;
    node.m_fanout_start = 0;
  }
  m_fanout_node_ids.clear();
  for (uint32_t id = 0; id < num_nodes; ++id) {
    HSSI_ROUTING_GRAPH_NODE& node = m_nodes[id];
    node.m_fanout_start = static_cast<uint32_t>(m_fanout_node_ids.size());
    if ((node.m_flags & HSSI_RG_CORE_INTERFACE_SINK) != 0) continue;
    const HSSI_ROUTE_FANOUTS fanouts = routes.get_fanouts(node.m_re_gid & GID_INDEX_MASK);
    for (uint32_t i = 0; i < fanouts.count; ++i) {
      const uint32_t dst_gid = fanouts.base_gid + static_cast<uint32_t>(fanouts.offsets[i]);
      const uint32_t dst_id = find_node_id_in(dst_gid);
      if (dst_id == HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) continue;
      m_fanout_node_ids.push_back(dst_id);
      ++m_nodes[dst_id].m_fanin_start;
    }
  }
  m_nodes[num_nodes].m_fanout_start = static_cast<uint32_t>(m_fanout_node_ids.size());
  m_fanout_node_ids.shrink_to_fit();

  // Counts to starts (the sentinel gets the total).
  uint32_t total = 0;
  for (HSSI_ROUTING_GRAPH_NODE& node : m_nodes) {
    const uint32_t count = node.m_fanin_start;
    node.m_fanin_start = total;
    total += count;
  }
  // Fill in source order, advancing each destination's start to its end ...
  m_fanin_node_ids.assign(total, 0);
  for (uint32_t src = 0; src < num_nodes; ++src) {
    for (uint32_t e = m_nodes[src].m_fanout_start; e < m_nodes[src + 1].m_fanout_start; ++e) {
      m_fanin_node_ids[m_nodes[m_fanout_node_ids[e]].m_fanin_start++] = src;
    }
  }
  // ... then restore the starts: each node starts where the previous one ends.
  for (uint32_t id = num_nodes; id-- > 1;) m_nodes[id].m_fanin_start = m_nodes[id - 1].m_fanin_start;
  if (num_nodes > 0) m_nodes[0].m_fanin_start = 0;
}

void HSSI_ROUTING_GRAPH::clear() {
  std::vector<HSSI_ROUTING_GRAPH_NODE>().swap(m_nodes);
  std::vector<uint32_t>().swap(m_fanin_node_ids);
  std::vector<uint32_t>().swap(m_fanout_node_ids);
  std::vector<uint32_t>().swap(m_gid_bucket_starts);
  m_min_gid = m_max_gid = m_gid_bucket_shift = 0;
  m_built = false;
}

void HSSI_ROUTING_GRAPH::add_node_flags(uint32_t re_gid, uint32_t flags) {
  const uint32_t node_id = find_node_id(re_gid);
  HSSI_ASSERT(node_id != HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
  m_nodes[node_id].m_flags |= flags;
}

void HSSI_ROUTING_GRAPH::add_node_flags_by_id(uint32_t node_id, uint32_t flags) {
  check_node_id(node_id, __LINE__);
  m_nodes[node_id].m_flags |= flags;
}

void HSSI_ROUTING_GRAPH::reduce(uint32_t flag_mask) {
  const uint32_t num_nodes = get_num_nodes();
  int isolated = 0;
  int one_in_one_out = 0;
  for (uint32_t id = 0; id < num_nodes; ++id) {
    const uint32_t fanins = get_fanin_size(id);
    const uint32_t fanouts = get_fanout_size(id);
    if (fanins == 0 && fanouts == 0) ++isolated;
    if (fanins == 1 && fanouts == 1) ++one_in_one_out;
  }
  hssi_debug_printf("Number of nodes without any fanins and fanouts: %d", isolated);
  hssi_debug_printf("Number of nodes with 1 fanin and 1 fanout: %d", one_in_one_out);

  // Every edge is listed twice, as a fan-out of its source and as a fan-in of its destination;
  // these tables pair the two entries, so that bypassing a node rewrites the one entry that
  // refers to it in each neighbour's list instead of scanning the whole list (a neighbour may
  // have thousands). A node with one fan-in and one fan-out is referred to by exactly one
  // fan-out entry and one fan-in entry, which bypassing keeps true.
  std::vector<uint32_t> fanin_pos_of_fanout(m_fanout_node_ids.size());
  std::vector<uint32_t> fanout_pos_of_fanin(m_fanin_node_ids.size());
  {
    std::vector<uint32_t> fill(num_nodes);
    for (uint32_t id = 0; id < num_nodes; ++id) fill[id] = m_nodes[id].m_fanin_start;
    for (uint32_t src = 0; src < num_nodes; ++src) {
      for (uint32_t e = m_nodes[src].m_fanout_start; e < m_nodes[src + 1].m_fanout_start; ++e) {
        const uint32_t pos = fill[m_fanout_node_ids[e]]++;
        fanin_pos_of_fanout[e] = pos;
        fanout_pos_of_fanin[pos] = e;
      }
    }
  }

  int passes = 0;
  int reduced = 0;
  bool changed = true;
  while (changed) {
    changed = false;
    ++passes;
    for (uint32_t id = 0; id < num_nodes; ++id) {
      HSSI_ROUTING_GRAPH_NODE& node = m_nodes[id];
      const HSSI_ROUTING_GRAPH_NODE& next = m_nodes[id + 1];
      if (next.m_fanin_start - node.m_fanin_start != 1 || next.m_fanout_start - node.m_fanout_start != 1) continue;
      if ((node.m_flags & flag_mask) == 0 || (node.m_flags & KEEP_FLAGS) != 0) continue;
      const uint32_t src = m_fanin_node_ids[node.m_fanin_start];
      const uint32_t dst = m_fanout_node_ids[node.m_fanout_start];
      // The entry for this node in the source's fan-outs, and in the destination's fan-ins.
      const uint32_t out_pos = fanout_pos_of_fanin[node.m_fanin_start];
      const uint32_t in_pos = fanin_pos_of_fanout[node.m_fanout_start];
      m_fanout_node_ids[out_pos] = dst;
      m_fanin_node_ids[in_pos] = src;
      // The two entries now list one edge, source to destination.
      fanin_pos_of_fanout[out_pos] = in_pos;
      fanout_pos_of_fanin[in_pos] = out_pos;
      node.m_flags |= HSSI_RG_REDUCED;
      ++reduced;
      changed = true;
    }
  }
  hssi_debug_printf("Number of passes made to reduce graph: %d", passes);
  hssi_debug_printf("Number of nodes reduced: %d", reduced);
}

void HSSI_ROUTING_GRAPH::dump_gid_ranges() const {
  static const bool show = cfg_is_on("hssi_routing_graph_show_number_of_gid_ranges", false);
  if (!show) return;
  const size_t num_nodes = m_nodes.empty() ? 0 : m_nodes.size() - 1;
  int ranges = 0;
  for (size_t id = 0; id < num_nodes; ++id) {
    if (id == 0 || m_nodes[id].m_re_gid != m_nodes[id - 1].m_re_gid + 1) ++ranges;
  }
  hssi_debug_printf("Number of GID ranges: %d", ranges);
}

// ---------------------------------------------------------------------------------------------
// Lookups and searches

void HSSI_ROUTING_GRAPH::build_gid_buckets() {
  const auto num_nodes = static_cast<uint32_t>(m_nodes.size() - 1);
  m_gid_bucket_starts.clear();
  if (num_nodes == 0) return;
  m_min_gid = m_nodes.front().m_re_gid;
  m_max_gid = m_nodes[num_nodes - 1].m_re_gid;
  m_gid_bucket_shift = bucket_shift_for(m_min_gid, m_max_gid, num_nodes);
  const auto num_buckets = static_cast<uint32_t>(((uint64_t{m_max_gid} - m_min_gid) >> m_gid_bucket_shift) + 1);
  m_gid_bucket_starts.assign(uint64_t{num_buckets} + 1, num_nodes);
  // Walk the buckets and the sorted nodes together: each bucket starts at its first node with a
  // gid in or above it.
  uint32_t id = 0;
  for (uint32_t b = 0; b < num_buckets; ++b) {
    while (id < num_nodes && ((m_nodes[id].m_re_gid - m_min_gid) >> m_gid_bucket_shift) < b) ++id;
    m_gid_bucket_starts[b] = id;
  }
  m_gid_bucket_starts.shrink_to_fit();
}

uint32_t HSSI_ROUTING_GRAPH::find_node_id_in(uint32_t re_gid) const {
  if (m_gid_bucket_starts.empty() || re_gid < m_min_gid || re_gid > m_max_gid) return HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID;
  const uint32_t bucket = (re_gid - m_min_gid) >> m_gid_bucket_shift;
  const auto first = m_nodes.begin() + m_gid_bucket_starts[bucket];
  const auto end = m_nodes.begin() + m_gid_bucket_starts[bucket + 1];
  const auto it = std::lower_bound(first, end, re_gid,
                                   [](const HSSI_ROUTING_GRAPH_NODE& node, uint32_t gid) { return node.m_re_gid < gid; });
  if (it == end || it->m_re_gid != re_gid) return HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID;
  return static_cast<uint32_t>(it - m_nodes.begin());
}

uint32_t HSSI_ROUTING_GRAPH::find_node_id(uint32_t re_gid) const {
  if (!m_built) return HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID;
  return find_node_id_in(re_gid);
}

void HSSI_ROUTING_GRAPH::check_visited_set(const HSSI_ROUTING_GRAPH_VISITED_SET* visited_set, int line) const {
  // A set made for another graph (or before this one was rebuilt) would be indexed out of range.
  if (!(visited_set->get_max_size() == get_num_nodes())) fail("visited_set->get_max_size() == get_num_nodes()", line);
}

template <HSSI_ROUTING_GRAPH::DIRECTION D, class SEEN, class VISIT>
void HSSI_ROUTING_GRAPH::walk(uint32_t start_node_id, std::vector<FRAME>& stack, SEEN&& seen, VISIT&& visit) const {
  const HSSI_ROUTING_GRAPH_NODE* nodes = m_nodes.data();
  const uint32_t* edges = D == DIRECTION::FANIN ? m_fanin_node_ids.data() : m_fanout_node_ids.data();
  const auto edge_range = [nodes](uint32_t id) -> FRAME {
    if constexpr (D == DIRECTION::FANIN) {
      return {nodes[id].m_fanin_start, nodes[id + 1].m_fanin_start};
    } else {
      return {nodes[id].m_fanout_start, nodes[id + 1].m_fanout_start};
    }
  };
  if (seen(start_node_id) || !visit(start_node_id)) return;
  stack.clear();
  stack.push_back(edge_range(start_node_id));
  while (!stack.empty()) {
    FRAME& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      continue;
    }
    const uint32_t child = edges[top.next++];
    if (seen(child) || !visit(child)) continue;
    const FRAME range = edge_range(child);
    if (range.next != range.end) stack.push_back(range);
  }
}

template <HSSI_ROUTING_GRAPH::DIRECTION D, bool NODE_IDS>
void HSSI_ROUTING_GRAPH::find_stops(std::vector<uint32_t>* list, uint32_t start_node_id, uint32_t stop_mask,
                                    HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const {
  check_visited_set(visited_set, __LINE__);
  walk<D>(
      start_node_id, visited_set->m_stack, [visited_set](uint32_t id) { return visited_set->test_and_insert(id); },
      [&](uint32_t id) {
        const HSSI_ROUTING_GRAPH_NODE& node = m_nodes[id];
        if ((node.m_flags & stop_mask) == 0) return true;
        list->push_back(NODE_IDS ? id : node.m_re_gid);
        return false;
      });
}

template <HSSI_ROUTING_GRAPH::DIRECTION D>
void HSSI_ROUTING_GRAPH::mark_cone(uint32_t start_node_id, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) {
  check_visited_set(visited_set, __LINE__);
  walk<D>(
      start_node_id, visited_set->m_stack, [visited_set](uint32_t id) { return visited_set->test_and_insert(id); },
      [this, flags](uint32_t id) {
        m_nodes[id].m_flags |= flags;
        return true;
      });
}

void HSSI_ROUTING_GRAPH::find_fanin_re_gids(std::vector<uint32_t>* fanin_re_gid_list, uint32_t re_gid, uint32_t stop_mask,
                                            HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const {
  HSSI_ASSERT(fanin_re_gid_list != NULL && visited_set != NULL);
  const uint32_t start = find_node_id(re_gid);
  if (start != HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) find_stops<DIRECTION::FANIN, false>(fanin_re_gid_list, start, stop_mask, visited_set);
}

void HSSI_ROUTING_GRAPH::find_fanout_re_gids(std::vector<uint32_t>* fanout_re_gid_list, uint32_t re_gid, uint32_t stop_mask,
                                             HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const {
  HSSI_ASSERT(fanout_re_gid_list != NULL && visited_set != NULL);
  const uint32_t start = find_node_id(re_gid);
  if (start != HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) find_stops<DIRECTION::FANOUT, false>(fanout_re_gid_list, start, stop_mask, visited_set);
}

void HSSI_ROUTING_GRAPH::find_fanin_node_ids(std::vector<uint32_t>* fanin_node_id_list, uint32_t node_id, uint32_t stop_mask,
                                             HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const {
  HSSI_ASSERT(fanin_node_id_list != NULL && visited_set != NULL);
  check_node_id(node_id, __LINE__);
  find_stops<DIRECTION::FANIN, true>(fanin_node_id_list, node_id, stop_mask, visited_set);
}

void HSSI_ROUTING_GRAPH::find_fanout_node_ids(std::vector<uint32_t>* fanout_node_id_list, uint32_t node_id, uint32_t stop_mask,
                                              HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const {
  HSSI_ASSERT(fanout_node_id_list != NULL && visited_set != NULL);
  check_node_id(node_id, __LINE__);
  find_stops<DIRECTION::FANOUT, true>(fanout_node_id_list, node_id, stop_mask, visited_set);
}

void HSSI_ROUTING_GRAPH::mark_fanin_cone(uint32_t re_gid, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) {
  HSSI_ASSERT(visited_set != NULL);
  const uint32_t start = find_node_id(re_gid);
  if (start != HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) mark_cone<DIRECTION::FANIN>(start, flags, visited_set);
}

void HSSI_ROUTING_GRAPH::mark_fanout_cone(uint32_t re_gid, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) {
  HSSI_ASSERT(visited_set != NULL);
  const uint32_t start = find_node_id(re_gid);
  if (start != HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) mark_cone<DIRECTION::FANOUT>(start, flags, visited_set);
}

void HSSI_ROUTING_GRAPH::mark_fanin_cone_of_node(uint32_t node_id, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) {
  HSSI_ASSERT(visited_set != NULL);
  check_node_id(node_id, __LINE__);
  mark_cone<DIRECTION::FANIN>(node_id, flags, visited_set);
}

void HSSI_ROUTING_GRAPH::mark_fanout_cone_of_node(uint32_t node_id, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) {
  HSSI_ASSERT(visited_set != NULL);
  check_node_id(node_id, __LINE__);
  mark_cone<DIRECTION::FANOUT>(node_id, flags, visited_set);
}

void HSSI_ROUTING_GRAPH::collect_fanin_cone(uint32_t re_gid, ZTL_BOOL_VECTOR* cone_bits) const {
  // The bit vector stands in for the visited set (and keeps the error text of one).
  if (cone_bits == NULL) fail("visited_set != NULL", __LINE__);
  const uint32_t start = find_node_id(re_gid);
  if (start == HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) return;
  // Bit tests are unchecked: a short vector would be written out of range.
  HSSI_ASSERT(cone_bits->size() >= get_num_nodes());
  walk<DIRECTION::FANIN>(
      start, m_collect_stack,
      [cone_bits](uint32_t id) {
        if (cone_bits->test(id)) return true;
        cone_bits->set(id);
        return false;
      },
      [](uint32_t) { return true; });
}
