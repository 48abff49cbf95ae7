// HSSI_ROUTING_GRAPH: a compact directed graph over the device's transceiver routing elements,
// keyed by routing-element gid. Nodes sit in one vector sorted by gid (plus a closing sentinel);
// fan-ins and fan-outs are flat vectors of 32-bit node ids indexed by per-node start positions.
// The device model adds nodes, builds the edges from the device's route records, marks nodes with
// flag bits, removes plain wires and answers port-to-port questions with depth-first searches that
// stop at flagged nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/base/ztl_bool_vector.h"

inline constexpr uint32_t HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID = 0xFFFFFFFFu;

// Node flags. Bits 0 to 5 are the device sections (1 << section); bits 16 to 28 are marks.
enum HSSI_ROUTING_GRAPH_FLAG : uint32_t {
  HSSI_RG_SECTION_CORE_INTERFACE = 0x2,   // section 1
  HSSI_RG_SECTION_HSSI = 0x4,             // section 2, the transceiver blocks
  HSSI_RG_IPORT_RE = 0x10000,             // routing element at a block's input port
  HSSI_RG_OPORT_RE = 0x20000,             // routing element at a block's output port
  HSSI_RG_BUS_PORT_RE = 0x40000,          // the port is a bus (width 2 or more)
  HSSI_RG_SECTION_IPORT_FANIN_CONE = 0x80000,
  HSSI_RG_SECTION_OPORT_FANOUT_CONE = 0x100000,
  HSSI_RG_IPORT_FANIN_CONE = 0x200000,
  HSSI_RG_OPORT_FANOUT_CONE = 0x400000,
  HSSI_RG_CORE_INTERFACE_SINK = 0x800000,  // build reads no fan-outs for the node
  HSSI_RG_DRIVEN_BY_CORE = 0x1000000,
  HSSI_RG_DRIVES_CORE = 0x2000000,
  HSSI_RG_NEXT_TO_CORE = 0x4000000,       // reduce never removes the node
  HSSI_RG_REDUCED = 0x8000000,
  HSSI_RG_TE_TEST_RE = 0x10000000,        // instance of a test-atom routing element
};

// One node: 16 bytes, the unit of every walk over the graph. Measure before growing it.
struct HSSI_ROUTING_GRAPH_NODE {
  uint32_t m_re_gid = 0;
  uint32_t m_flags = 0;
  uint32_t m_fanin_start = 0;
  uint32_t m_fanout_start = 0;
};
static_assert(sizeof(HSSI_ROUTING_GRAPH_NODE) == 16, "the routing-graph node is a hot record");

// The fan-outs of one route record: destination gid i is base_gid + offsets[i] (modulo 2^32).
struct HSSI_ROUTE_FANOUTS {
  uint32_t base_gid = 0;
  const int32_t* offsets = nullptr;
  uint32_t count = 0;
};

// Where `build` reads the route records. The device model passes its device's route information;
// tests pass small hand-made tables.
class HSSI_ROUTE_RECORD_READER {
 public:
  virtual ~HSSI_ROUTE_RECORD_READER() = default;
  // The fan-outs of the route record with that index (a routing-element gid with bit 31 cleared),
  // in record order; none (count 0) when there is no such record.
  virtual HSSI_ROUTE_FANOUTS get_fanouts(uint32_t record_index) const = 0;
};

class HSSI_ROUTING_GRAPH;

// Scratch record of searches over one built graph: which node ids have been visited, and the list
// of them, so that clearing costs what was visited rather than the size of the graph.
class HSSI_ROUTING_GRAPH_VISITED_SET {
 public:
  explicit HSSI_ROUTING_GRAPH_VISITED_SET(const HSSI_ROUTING_GRAPH& graph);
  ~HSSI_ROUTING_GRAPH_VISITED_SET();
  HSSI_ROUTING_GRAPH_VISITED_SET(const HSSI_ROUTING_GRAPH_VISITED_SET&) = delete;
  HSSI_ROUTING_GRAPH_VISITED_SET& operator=(const HSSI_ROUTING_GRAPH_VISITED_SET&) = delete;

  // True when the id was visited already; otherwise records it and answers false.
  bool test_and_insert(uint32_t node_id) {
    if (!(node_id < m_visited_node_id_list_max_size)) fail("node_id < m_visited_node_id_list_max_size", __LINE__);
    if (m_visited_bits.test(node_id)) return true;
    if (!(m_visited_node_id_list_size < m_visited_node_id_list_max_size)) {
      fail("m_visited_node_id_list_size < m_visited_node_id_list_max_size", __LINE__);
    }
    m_visited_bits.set(node_id);
    m_visited_node_id_list[m_visited_node_id_list_size++] = node_id;
    return false;
  }
  bool is_visited(uint32_t node_id) const;
  // Forgets exactly the listed ids.
  void clear();

  uint32_t get_max_size() const { return m_visited_node_id_list_max_size; }
  uint32_t size() const { return m_visited_node_id_list_size; }
  uint32_t get_visited_node_id(uint32_t i) const;

 private:
  friend class HSSI_ROUTING_GRAPH;
  [[noreturn]] static void fail(const char* text, int line);
  // One open node of a depth-first walk: the next edge position to follow and the end of its
  // edge range. Kept here so that repeated searches reuse the storage.
  struct FRAME {
    uint32_t next;
    uint32_t end;
  };

  ZTL_BOOL_VECTOR m_visited_bits;
  uint32_t* m_visited_node_id_list = nullptr;
  uint32_t m_visited_node_id_list_max_size = 0;
  uint32_t m_visited_node_id_list_size = 0;
  std::vector<FRAME> m_stack;
};

class HSSI_ROUTING_GRAPH {
 public:
  HSSI_ROUTING_GRAPH() = default;
  virtual ~HSSI_ROUTING_GRAPH();
  HSSI_ROUTING_GRAPH(const HSSI_ROUTING_GRAPH&) = delete;
  HSSI_ROUTING_GRAPH& operator=(const HSSI_ROUTING_GRAPH&) = delete;

  // Building and editing.
  // Appends a node; a gid may be added several times (the first addition survives `build`).
  void add_node(uint32_t re_gid, uint32_t flags);
  // Sorts the nodes by gid, keeps one node per gid, closes the vector with the sentinel and reads
  // the fan-outs of every node from the route records (fan-outs to gids outside the graph are
  // dropped). Fan-outs keep record order; fan-ins are in ascending source node id.
  void build(const HSSI_ROUTE_RECORD_READER& routes);
  // Releases every node and edge (their storage too): the graph is as constructed.
  void clear();
  void add_node_flags(uint32_t re_gid, uint32_t flags);
  void add_node_flags_by_id(uint32_t node_id, uint32_t flags);
  // Bypasses nodes with one fan-in and one fan-out whose flags meet the mask (and that are neither
  // next to the core, nor port routing elements, nor reduced already), and prints the reduction
  // statistics.
  void reduce(uint32_t flag_mask);
  // With the option "hssi_routing_graph_show_number_of_gid_ranges", prints the number of runs of
  // consecutive gids among the nodes.
  void dump_gid_ranges() const;

  // Lookups; none allocates.
  bool is_built() const { return m_built; }
  uint32_t find_node_id(uint32_t re_gid) const;
  // Real nodes (the sentinel excluded); the graph must be built.
  uint32_t get_num_nodes() const {
    if (!m_built) fail("!(m_nodes.empty())", __LINE__);
    return static_cast<uint32_t>(m_nodes.size() - 1);
  }
  uint32_t get_node_gid(uint32_t node_id) const { return node(node_id).m_re_gid; }
  uint32_t get_node_flags(uint32_t node_id) const { return node(node_id).m_flags; }
  uint32_t get_fanin_size(uint32_t node_id) const {
    check_node_id(node_id, __LINE__);
    return m_nodes[node_id + 1].m_fanin_start - m_nodes[node_id].m_fanin_start;
  }
  uint32_t get_fanout_size(uint32_t node_id) const {
    check_node_id(node_id, __LINE__);
    return m_nodes[node_id + 1].m_fanout_start - m_nodes[node_id].m_fanout_start;
  }
  uint32_t get_fanin(uint32_t node_id, uint32_t fanin_id) const {
    if (!(fanin_id < get_fanin_size(node_id))) fail("fanin_id < get_fanin_size(node_id)", __LINE__);
    return m_fanin_node_ids[m_nodes[node_id].m_fanin_start + fanin_id];
  }
  uint32_t get_fanout(uint32_t node_id, uint32_t fanout_id) const {
    if (!(fanout_id < get_fanout_size(node_id))) fail("fanout_id < get_fanout_size(node_id)", __LINE__);
    return m_fanout_node_ids[m_nodes[node_id].m_fanout_start + fanout_id];
  }
  uint32_t get_fanout_gid(uint32_t node_id, uint32_t fanout_id) const {
    return m_nodes[get_fanout(node_id, fanout_id)].m_re_gid;
  }

  // Searches. Depth-first from the gid's node through fan-ins (fan-outs); a node whose flags meet
  // the stop mask is listed and not passed. Nodes already in the visited set are skipped, so
  // several searches with one set accumulate without duplicates. A gid outside the graph finds
  // nothing.
  void find_fanin_re_gids(std::vector<uint32_t>* fanin_re_gid_list, uint32_t re_gid, uint32_t stop_mask,
                          HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const;
  void find_fanout_re_gids(std::vector<uint32_t>* fanout_re_gid_list, uint32_t re_gid, uint32_t stop_mask,
                           HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const;
  // The same searches from a node id, listing node ids: callers that keep node ids and index
  // their own tables by node id look nothing up by gid.
  void find_fanin_node_ids(std::vector<uint32_t>* fanin_node_id_list, uint32_t node_id, uint32_t stop_mask,
                           HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const;
  void find_fanout_node_ids(std::vector<uint32_t>* fanout_node_id_list, uint32_t node_id, uint32_t stop_mask,
                            HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const;
  // ORs the flags into every node of the cone of the gid's node, the node itself included.
  void mark_fanin_cone(uint32_t re_gid, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set);
  void mark_fanout_cone(uint32_t re_gid, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set);
  // The same from a node id.
  void mark_fanin_cone_of_node(uint32_t node_id, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set);
  void mark_fanout_cone_of_node(uint32_t node_id, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set);
  // Sets, in a caller-owned vector of at least node-count bits, the bit of every node of the
  // fan-in cone of the gid's node, the node included.
  void collect_fanin_cone(uint32_t re_gid, ZTL_BOOL_VECTOR* cone_bits) const;

 private:
  enum class DIRECTION { FANIN, FANOUT };

  [[noreturn]] static void fail(const char* text, int line);
  void check_node_id(uint32_t node_id, int line) const {
    if (!(node_id < get_num_nodes())) fail("node_id < get_num_nodes()", line);
  }
  const HSSI_ROUTING_GRAPH_NODE& node(uint32_t node_id) const {
    check_node_id(node_id, __LINE__);
    return m_nodes[node_id];
  }
  void check_visited_set(const HSSI_ROUTING_GRAPH_VISITED_SET* visited_set, int line) const;
  // Binary search over the real nodes, narrowed by the gid buckets; the sentinel is never found.
  uint32_t find_node_id_in(uint32_t re_gid) const;
  // Splits the gid span of the real nodes into about one bucket per node and records where each
  // bucket's nodes start, so that a lookup searches only its bucket.
  void build_gid_buckets();
  // The depth-first walk shared by the searches and cone operations. Visits nodes in the order of
  // the recursive form (pre-order, edges in list order) with an explicit stack, so path length is
  // bounded by memory rather than by the call stack. `seen` answers whether a node was visited
  // before and records it otherwise; `visit` is called once per newly visited node and answers
  // whether to go on through its edges.
  using FRAME = HSSI_ROUTING_GRAPH_VISITED_SET::FRAME;
  template <DIRECTION D, class SEEN, class VISIT>
  void walk(uint32_t start_node_id, std::vector<FRAME>& stack, SEEN&& seen, VISIT&& visit) const;
  // The searches' walk: lists each node that meets the stop mask, by gid or by node id.
  template <DIRECTION D, bool NODE_IDS>
  void find_stops(std::vector<uint32_t>* list, uint32_t start_node_id, uint32_t stop_mask, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set) const;
  template <DIRECTION D>
  void mark_cone(uint32_t start_node_id, uint32_t flags, HSSI_ROUTING_GRAPH_VISITED_SET* visited_set);

  std::vector<HSSI_ROUTING_GRAPH_NODE> m_nodes;
  std::vector<uint32_t> m_fanin_node_ids;
  std::vector<uint32_t> m_fanout_node_ids;
  // Lookup aid: node ids of bucket b are [m_gid_bucket_starts[b], m_gid_bucket_starts[b + 1]),
  // bucket b holding the gids g with (g - m_min_gid) >> m_gid_bucket_shift == b.
  std::vector<uint32_t> m_gid_bucket_starts;
  // The stack of collect_fanin_cone, kept between calls so that a walk allocates only when it
  // goes deeper than every walk before it.
  mutable std::vector<FRAME> m_collect_stack;
  uint32_t m_min_gid = 0;
  uint32_t m_max_gid = 0;
  uint32_t m_gid_bucket_shift = 0;
  bool m_built = false;
};
