// The routing graph on hand-made route records: build, lookups, searches, cone marks, wire
// reduction and the visited set.
#include "periph/hssi/hssi_routing_graph.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "tests/support/host_fixture.h"

namespace {

// Route records keyed by record index (gid with bit 31 cleared); fan-outs are stored as offsets
// from a base gid, as the device's records hold them.
class FIXTURE_ROUTES : public HSSI_ROUTE_RECORD_READER {
 public:
  void add(uint32_t src_gid, const std::vector<uint32_t>& dst_gids, uint32_t base_gid = 1000) {
    RECORD& record = m_records[src_gid & 0x7FFFFFFFu];
    record.base = base_gid;
    for (uint32_t dst : dst_gids) record.offsets.push_back(static_cast<int32_t>(dst - base_gid));
  }
  HSSI_ROUTE_FANOUTS get_fanouts(uint32_t record_index) const override {
    const auto it = m_records.find(record_index);
    if (it == m_records.end()) return {};
    return {it->second.base, it->second.offsets.data(), static_cast<uint32_t>(it->second.offsets.size())};
  }

 private:
  struct RECORD {
    uint32_t base = 0;
    std::vector<int32_t> offsets;
  };
  std::map<uint32_t, RECORD> m_records;
};

std::vector<uint32_t> fanout_gids(const HSSI_ROUTING_GRAPH& g, uint32_t gid) {
  std::vector<uint32_t> out;
  const uint32_t id = g.find_node_id(gid);
  for (uint32_t i = 0; i < g.get_fanout_size(id); ++i) out.push_back(g.get_fanout_gid(id, i));
  return out;
}

std::vector<uint32_t> fanin_gids(const HSSI_ROUTING_GRAPH& g, uint32_t gid) {
  std::vector<uint32_t> out;
  const uint32_t id = g.find_node_id(gid);
  for (uint32_t i = 0; i < g.get_fanin_size(id); ++i) out.push_back(g.get_node_gid(g.get_fanin(id, i)));
  return out;
}

using GIDS = std::vector<uint32_t>;

}  // namespace

class HssiRoutingGraphTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    msg_debug_enable("HSSI", 2);
    msg_debug_capture(true);
  }
  HSSI_ROUTING_GRAPH graph;
  FIXTURE_ROUTES routes;
};

// Nodes are added out of order and twice; the build sorts, keeps the first addition of a gid,
// reads each node's record (bit 31 cleared), drops fan-outs that leave the graph and lists
// fan-ins by ascending source.
TEST_F(HssiRoutingGraphTest, BuildSortsDeduplicatesAndLinks) {
  graph.add_node(30, 0x4);
  graph.add_node(10, 0x4);
  graph.add_node(20, 0x1);
  graph.add_node(0x80000040u, 0);
  graph.add_node(20, 0x4);  // a second addition of 20: the first one's flags survive
  graph.add_node(50, 0x2 | HSSI_RG_CORE_INTERFACE_SINK);
  routes.add(10, {30, 20, 99, 20});  // 99 is not in the graph; 20 is named twice
  routes.add(30, {20, 50});
  routes.add(0x40, {10}, 7);            // the record of 0x80000040, with another base gid
  routes.add(50, {10});                 // a core-interface sink: its record is not read
  graph.build(routes);

  ASSERT_EQ(graph.get_num_nodes(), 5u);
  const GIDS sorted = {10, 20, 30, 50, 0x80000040u};
  for (uint32_t id = 0; id < 5; ++id) EXPECT_EQ(graph.get_node_gid(id), sorted[id]);
  EXPECT_EQ(graph.get_node_flags(graph.find_node_id(20)), 0x1u);

  EXPECT_EQ(fanout_gids(graph, 10), (GIDS{30, 20, 20}));
  EXPECT_EQ(fanin_gids(graph, 20), (GIDS{10, 10, 30}));
  EXPECT_EQ(fanin_gids(graph, 10), (GIDS{0x80000040u}));
  EXPECT_EQ(fanout_gids(graph, 50), GIDS{});
  EXPECT_EQ(fanin_gids(graph, 50), (GIDS{30}));
  EXPECT_EQ(fanin_gids(graph, 30), (GIDS{10}));

  EXPECT_EQ(graph.find_node_id(99), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
  EXPECT_EQ(graph.find_node_id(0), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);  // the sentinel's gid
  EXPECT_EQ(graph.find_node_id(0xFFFFFFFFu), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
}

// Gids in dense windows, far apart and at both ends of the 32-bit range, added in a scrambled
// order with repeats: every gid is found at its sorted place, its first addition survives, and
// nothing else is found.
TEST_F(HssiRoutingGraphTest, LookupsAcrossSparseGidSpans) {
  std::mt19937 rng(11);
  std::vector<uint32_t> gids = {0u, 1u, 0xFFFFFFFEu, 0x80000000u, 0x7FFFFFFFu};
  for (uint32_t window : {0x1000u, 0x5000u, 0x12345000u}) {
    for (uint32_t i = 0; i < 300; ++i) gids.push_back(window + i * (1 + i % 3));
  }
  std::vector<std::pair<uint32_t, uint32_t>> additions;  // gid, flags (the addition's number)
  for (uint32_t gid : gids) additions.emplace_back(gid, static_cast<uint32_t>(additions.size()));
  for (int i = 0; i < 200; ++i) additions.emplace_back(gids[rng() % gids.size()], 0xFFFFu);
  std::shuffle(additions.begin(), additions.end(), rng);
  std::map<uint32_t, uint32_t> first_flags;
  for (const auto& [gid, flags] : additions) {
    graph.add_node(gid, flags);
    first_flags.emplace(gid, flags);
  }
  graph.build(routes);

  ASSERT_EQ(graph.get_num_nodes(), first_flags.size());
  uint32_t id = 0;
  for (const auto& [gid, flags] : first_flags) {
    ASSERT_EQ(graph.find_node_id(gid), id) << gid;
    EXPECT_EQ(graph.get_node_flags(id), flags) << gid;
    for (uint32_t near : {gid - 1, gid + 1}) {
      if (first_flags.count(near) == 0) {
        EXPECT_EQ(graph.find_node_id(near), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) << near;
      }
    }
    ++id;
  }
  EXPECT_EQ(graph.find_node_id(0xFFFFFFFFu), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
}

TEST_F(HssiRoutingGraphTest, EmptyAndClearedGraphs) {
  EXPECT_EQ(graph.find_node_id(1), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
  EXPECT_EQ(expect_internal_error([&] { graph.get_num_nodes(); }).text(), "!(m_nodes.empty())");
  graph.add_node(1, 0);
  // Filled but not built.
  EXPECT_EQ(graph.find_node_id(1), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
  EXPECT_EQ(expect_internal_error([&] { HSSI_ROUTING_GRAPH_VISITED_SET set(graph); }).text(), "!(m_nodes.empty())");
  graph.build(routes);
  EXPECT_EQ(graph.find_node_id(1), 0u);
  EXPECT_EQ(expect_internal_error([&] { graph.add_node(2, 0); }).text(), "!is_built()");

  graph.clear();
  EXPECT_EQ(graph.find_node_id(1), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
  EXPECT_EQ(expect_internal_error([&] { graph.get_num_nodes(); }).text(), "!(m_nodes.empty())");
  // A new filling starts from nothing.
  graph.add_node(5, 0);
  graph.build(routes);
  EXPECT_EQ(graph.get_num_nodes(), 1u);
  EXPECT_EQ(graph.find_node_id(1), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);

  // A graph built without nodes has none, and its visited sets are empty.
  HSSI_ROUTING_GRAPH none;
  none.build(routes);
  EXPECT_EQ(none.get_num_nodes(), 0u);
  HSSI_ROUTING_GRAPH_VISITED_SET set(none);
  EXPECT_EQ(set.get_max_size(), 0u);
}

TEST_F(HssiRoutingGraphTest, InvalidArgumentsAreInternalErrors) {
  graph.add_node(1, 0);
  graph.add_node(2, 0);
  routes.add(1, {2});
  graph.build(routes);
  HSSI_ROUTING_GRAPH_VISITED_SET set(graph);
  std::vector<uint32_t> list;
  HSSI_ROUTING_GRAPH other;
  other.add_node(1, 0);
  other.build(routes);
  HSSI_ROUTING_GRAPH_VISITED_SET small(other);

  struct CASE {
    const char* text;
    std::function<void()> body;
  };
  const std::vector<CASE> cases = {
      {"fanin_id < get_fanin_size(node_id)", [&] { graph.get_fanin(1, 1); }},
      {"fanout_id < get_fanout_size(node_id)", [&] { graph.get_fanout(0, 1); }},
      {"fanout_id < get_fanout_size(node_id)", [&] { graph.get_fanout_gid(1, 0); }},
      {"node_id < get_num_nodes()", [&] { graph.get_node_gid(2); }},  // the sentinel is no node
      {"node_id < get_num_nodes()", [&] { graph.add_node_flags_by_id(7, 1); }},
      {"node_id != HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID", [&] { graph.add_node_flags(3, 1); }},
      {"fanin_re_gid_list != NULL && visited_set != NULL", [&] { graph.find_fanin_re_gids(nullptr, 1, 0, &set); }},
      {"fanin_re_gid_list != NULL && visited_set != NULL", [&] { graph.find_fanin_re_gids(&list, 1, 0, nullptr); }},
      {"fanout_re_gid_list != NULL && visited_set != NULL", [&] { graph.find_fanout_re_gids(&list, 99, 0, nullptr); }},
      {"visited_set != NULL", [&] { graph.mark_fanin_cone(1, 1, nullptr); }},
      {"visited_set != NULL", [&] { graph.mark_fanout_cone(1, 1, nullptr); }},
      {"visited_set != NULL", [&] { graph.collect_fanin_cone(1, nullptr); }},
      // A visited set or bit vector sized for another graph.
      {"visited_set->get_max_size() == get_num_nodes()", [&] { graph.find_fanout_re_gids(&list, 1, 0, &small); }},
      {"cone_bits->size() >= get_num_nodes()",
       [&] {
         ZTL_BOOL_VECTOR bits(1);
         graph.collect_fanin_cone(2, &bits);
       }},
      {"node_id < m_visited_node_id_list_max_size", [&] { set.test_and_insert(2); }},
      {"!is_built()", [&] { graph.build(routes); }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    const HOST_INTERNAL_ERROR e = expect_internal_error(c.body);
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.domain(), "HSSI");
    EXPECT_EQ(e.source(), "periph/hssi/hssi_routing_graph");
  }
}

// a -> b -> c(stop) ; b -> d -> e(stop) ; a -> e ; f(stop) -> a
TEST_F(HssiRoutingGraphTest, SearchesStopAtFlaggedNodesAndShareTheVisitedSet) {
  enum : uint32_t { A = 1, B, C, D, E, F };
  const uint32_t stop = 0x10000;
  for (uint32_t gid : {A, B, D}) graph.add_node(gid, 0);
  for (uint32_t gid : {C, E, F}) graph.add_node(gid, stop);
  routes.add(A, {B, E});
  routes.add(B, {C, D});
  routes.add(D, {E});
  routes.add(F, {A});
  graph.build(routes);
  HSSI_ROUTING_GRAPH_VISITED_SET set(graph);
  std::vector<uint32_t> list;

  graph.find_fanout_re_gids(&list, A, stop, &set);
  EXPECT_EQ(list, (GIDS{C, E}));  // depth-first: E is found below D before A's own edge to E
  EXPECT_EQ(set.size(), 5u);
  // The start node is tested too; nodes visited before are skipped.
  list.clear();
  graph.find_fanout_re_gids(&list, E, stop, &set);
  EXPECT_EQ(list, GIDS{});
  set.clear();
  EXPECT_EQ(set.size(), 0u);
  for (uint32_t id = 0; id < graph.get_num_nodes(); ++id) EXPECT_FALSE(set.is_visited(id));
  graph.find_fanout_re_gids(&list, E, stop, &set);
  EXPECT_EQ(list, (GIDS{E}));

  // Two searches without a clear: the second lists only what the first did not reach.
  set.clear();
  list.clear();
  graph.find_fanin_re_gids(&list, C, stop, &set);
  EXPECT_EQ(list, (GIDS{C}));
  list.clear();
  graph.find_fanin_re_gids(&list, D, stop, &set);
  EXPECT_EQ(list, (GIDS{F}));
  graph.find_fanin_re_gids(&list, B, stop, &set);
  EXPECT_EQ(list, (GIDS{F}));
  // A gid outside the graph finds nothing.
  set.clear();
  list.clear();
  graph.find_fanin_re_gids(&list, 77, stop, &set);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(set.size(), 0u);
}

TEST_F(HssiRoutingGraphTest, ConeMarksAndCollection) {
  // 1 -> 3, 2 -> 3 -> 4 -> 5, 6 -> 4
  for (uint32_t gid = 1; gid <= 6; ++gid) graph.add_node(gid, 0);
  routes.add(1, {3});
  routes.add(2, {3});
  routes.add(3, {4});
  routes.add(4, {5});
  routes.add(6, {4});
  graph.build(routes);
  HSSI_ROUTING_GRAPH_VISITED_SET set(graph);
  const auto flags_of = [&](uint32_t gid) { return graph.get_node_flags(graph.find_node_id(gid)); };

  graph.mark_fanin_cone(3, 0x80000, &set);
  graph.mark_fanin_cone(4, 0x80000, &set);  // one set: the union, each node once
  EXPECT_EQ(set.size(), 5u);
  graph.mark_fanout_cone(2, 0x400000, &set);  // 2 was visited: nothing more is marked
  for (uint32_t gid : {1u, 2u, 3u, 4u, 6u}) EXPECT_EQ(flags_of(gid), 0x80000u) << gid;
  EXPECT_EQ(flags_of(5), 0u);
  set.clear();
  graph.mark_fanout_cone(2, 0x400000, &set);
  for (uint32_t gid : {2u, 3u, 4u}) EXPECT_EQ(flags_of(gid), 0x480000u) << gid;
  EXPECT_EQ(flags_of(5), 0x400000u);
  EXPECT_EQ(flags_of(1), 0x80000u);
  graph.mark_fanout_cone(99, 0x1, &set);  // not in the graph: nothing
  EXPECT_EQ(set.size(), 4u);
  // The same walks from a node id.
  set.clear();
  graph.mark_fanin_cone_of_node(graph.find_node_id(4), 0x1, &set);
  graph.mark_fanout_cone_of_node(graph.find_node_id(5), 0x2, &set);
  for (uint32_t gid : {1u, 2u, 3u, 4u, 6u}) EXPECT_EQ(flags_of(gid) & 0x3u, 0x1u) << gid;
  EXPECT_EQ(flags_of(5) & 0x3u, 0x2u);

  ZTL_BOOL_VECTOR bits(graph.get_num_nodes());
  graph.collect_fanin_cone(3, &bits);
  std::string text;
  for (uint32_t id = 0; id < bits.size(); ++id) text += bits.test(id) ? '1' : '0';
  EXPECT_EQ(text, "111000");
  graph.collect_fanin_cone(5, &bits);
  text.clear();
  for (uint32_t id = 0; id < bits.size(); ++id) text += bits.test(id) ? '1' : '0';
  EXPECT_EQ(text, "111111");
}

// The walks, by gid and by node id, must give exactly the order and results of the recursive
// depth-first form, also across searches that share one visited set.
TEST_F(HssiRoutingGraphTest, SearchesMatchTheRecursiveFormOnRandomGraphs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    HSSI_ROUTING_GRAPH g;
    FIXTURE_ROUTES r;
    const uint32_t n = 60;
    for (uint32_t gid = 0; gid < n; ++gid) {
      g.add_node(gid * 3, (rng() % 5 == 0) ? 0x10000u : 0u);
      GIDS dsts;
      for (uint32_t k = rng() % 4; k > 0; --k) dsts.push_back((rng() % n) * 3);
      r.add(gid * 3, dsts);
    }
    g.build(r);

    std::vector<bool> seen(n);
    const std::function<void(uint32_t, bool, GIDS&)> recurse = [&](uint32_t id, bool forward, GIDS& out) {
      if (seen[id]) return;
      seen[id] = true;
      if (g.get_node_flags(id) & 0x10000u) {
        out.push_back(g.get_node_gid(id));
        return;
      }
      const uint32_t size = forward ? g.get_fanout_size(id) : g.get_fanin_size(id);
      for (uint32_t i = 0; i < size; ++i) recurse(forward ? g.get_fanout(id, i) : g.get_fanin(id, i), forward, out);
    };

    HSSI_ROUTING_GRAPH_VISITED_SET set(g);
    HSSI_ROUTING_GRAPH_VISITED_SET id_set(g);
    for (const bool forward : {true, false}) {
      GIDS expected;
      GIDS actual;
      std::vector<uint32_t> ids;
      std::fill(seen.begin(), seen.end(), false);
      set.clear();
      id_set.clear();
      for (uint32_t start = 0; start < n; start += 7) {
        recurse(start, forward, expected);
        if (forward) {
          g.find_fanout_re_gids(&actual, start * 3, 0x10000u, &set);
          g.find_fanout_node_ids(&ids, start, 0x10000u, &id_set);
        } else {
          g.find_fanin_re_gids(&actual, start * 3, 0x10000u, &set);
          g.find_fanin_node_ids(&ids, start, 0x10000u, &id_set);
        }
        ASSERT_EQ(actual, expected) << "round " << round << " start " << start;
        GIDS id_gids;
        for (uint32_t id : ids) id_gids.push_back(g.get_node_gid(id));
        ASSERT_EQ(id_gids, expected) << "round " << round << " start " << start;
      }
      for (uint32_t id = 0; id < n; ++id) EXPECT_EQ(set.is_visited(id), seen[id]);
    }
  }
}

// A path of a million nodes: searches and cone marks walk it without exhausting the stack.
TEST_F(HssiRoutingGraphTest, VeryLongPathsDoNotExhaustTheStack) {
  const uint32_t n = 1000000;
  // Record i fans out to gid i + 1.
  struct CHAIN : HSSI_ROUTE_RECORD_READER {
    uint32_t n;
    const int32_t one = 1;
    explicit CHAIN(uint32_t count) : n(count) {}
    HSSI_ROUTE_FANOUTS get_fanouts(uint32_t i) const override {
      if (i + 1 >= n) return {};
      return {i, &one, 1};
    }
  } chain(n);
  for (uint32_t gid = n; gid-- > 0;) graph.add_node(gid, gid + 1 == n ? 0x20000u : 0u);
  graph.build(chain);
  HSSI_ROUTING_GRAPH_VISITED_SET set(graph);
  std::vector<uint32_t> list;
  graph.find_fanout_re_gids(&list, 0, 0x20000u, &set);
  EXPECT_EQ(list, (GIDS{n - 1}));
  set.clear();
  graph.mark_fanin_cone(n - 1, 0x200000u, &set);
  EXPECT_EQ(set.size(), n);
  EXPECT_EQ(graph.get_node_flags(0), 0x200000u);
  ZTL_BOOL_VECTOR bits(n);
  graph.collect_fanin_cone(n - 1, &bits);
  EXPECT_TRUE(bits.test(0));
}

// w -> x -> y -> z with x and y plain section-2 wires: both are bypassed in the first pass; a
// second pass finds nothing more.
TEST_F(HssiRoutingGraphTest, ReduceBypassesWireChains) {
  enum : uint32_t { W = 1, X, Y, Z, LONE };
  graph.add_node(W, 0x4);
  graph.add_node(X, 0x4);
  graph.add_node(Y, 0x4);
  graph.add_node(Z, 0x4);
  graph.add_node(LONE, 0x4);
  routes.add(W, {X});
  routes.add(X, {Y});
  routes.add(Y, {Z});
  graph.build(routes);
  graph.reduce(0x4);

  EXPECT_EQ(msg_debug_captured(),
            "Number of nodes without any fanins and fanouts: 1\n"
            "Number of nodes with 1 fanin and 1 fanout: 2\n"
            "Number of passes made to reduce graph: 2\n"
            "Number of nodes reduced: 2\n");
  EXPECT_EQ(fanout_gids(graph, W), (GIDS{Z}));
  EXPECT_EQ(fanin_gids(graph, Z), (GIDS{W}));
  EXPECT_EQ(graph.get_node_flags(graph.find_node_id(X)), 0x4u | HSSI_RG_REDUCED);
  // A reduced node keeps its own lists but nobody refers to it: searches from elsewhere skip it.
  EXPECT_EQ(fanout_gids(graph, X), (GIDS{Y}));
  HSSI_ROUTING_GRAPH_VISITED_SET set(graph);
  std::vector<uint32_t> list;
  graph.find_fanout_re_gids(&list, W, 0x4, &set);  // W itself stops
  EXPECT_EQ(list, (GIDS{W}));
  set.clear();
  list.clear();
  graph.mark_fanout_cone(W, 0x400000, &set);
  EXPECT_EQ(set.size(), 2u);  // W and Z
}

TEST_F(HssiRoutingGraphTest, ReduceKeepsNodesNextToTheCorePortsAndNodesOutsideTheMask) {
  // a -> b -> c -> d -> e -> f -> t -> g ; c is next to the core, d lies in another section, e and
  // f are port routing elements, t a test-atom routing element.
  enum : uint32_t { A = 1, B, C, D, E, F, T, G };
  graph.add_node(A, 0x4);
  graph.add_node(B, 0x4);
  graph.add_node(C, 0x4 | 0x5000000);
  graph.add_node(D, 0x1);
  graph.add_node(E, 0x4 | HSSI_RG_IPORT_RE);
  graph.add_node(F, 0x4 | HSSI_RG_OPORT_RE);
  graph.add_node(T, 0x4 | HSSI_RG_TE_TEST_RE);
  graph.add_node(G, 0x4);
  for (uint32_t gid = A; gid < G; ++gid) routes.add(gid, {gid + 1});
  graph.build(routes);
  graph.reduce(0x4);
  EXPECT_EQ(fanout_gids(graph, A), (GIDS{C}));
  EXPECT_EQ(fanout_gids(graph, C), (GIDS{D}));
  EXPECT_EQ(fanin_gids(graph, C), (GIDS{A}));
  for (uint32_t gid : {C, D, E, F, T}) EXPECT_EQ(graph.get_node_flags(graph.find_node_id(gid)) & HSSI_RG_REDUCED, 0u) << gid;
  EXPECT_EQ(fanout_gids(graph, E), (GIDS{F}));
  EXPECT_EQ(fanout_gids(graph, F), (GIDS{T}));
  EXPECT_NE(msg_debug_captured().find("Number of passes made to reduce graph: 2\nNumber of nodes reduced: 1\n"), std::string::npos);

  // Nothing to reduce: one pass.
  msg_debug_clear_captured();
  graph.reduce(0x4);
  EXPECT_NE(msg_debug_captured().find("Number of passes made to reduce graph: 1\nNumber of nodes reduced: 0\n"), std::string::npos);
}

// Reduction rewrites the one list entry of each neighbour that names the bypassed node. Checked
// against the literal rule (replace every entry of the node in the source's fan-outs and the
// destination's fan-ins) on random graphs with hubs of many fan-outs and fan-ins, parallel edges,
// self-loops and two-node rings, where a wrong entry would show.
TEST_F(HssiRoutingGraphTest, ReduceMatchesTheLiteralRuleAroundHubs) {
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    HSSI_ROUTING_GRAPH g;
    FIXTURE_ROUTES r;
    const uint32_t n = 40 + static_cast<uint32_t>(rng() % 40);
    std::vector<std::vector<uint32_t>> out(n);  // by node id (gid - 1)
    const uint32_t hub = 0;
    for (uint32_t v = 0; v < n; ++v) {
      // Most nodes are single wires; every third hangs off the hub, and some feed the hub back.
      if (v != hub && v % 3 == 0) out[hub].push_back(v);
      const uint32_t k = rng() % 6 == 0 ? 2 + rng() % 3 : 1;
      for (uint32_t i = 0; i < k; ++i) out[v].push_back(rng() % 5 == 0 ? hub : static_cast<uint32_t>(rng() % n));
      if (rng() % 10 == 0) out[v].push_back(v);  // self-loop
    }
    for (uint32_t v = 0; v < n; ++v) {
      g.add_node(v + 1, rng() % 7 == 0 ? 0x1u : 0x4u);
      std::vector<uint32_t> gids;
      for (uint32_t d : out[v]) gids.push_back(d + 1);
      r.add(v + 1, gids);
    }
    g.build(r);

    // The literal rule on copies of the lists.
    std::vector<std::vector<uint32_t>> fo(n), fi(n);
    std::vector<uint32_t> flags(n);
    for (uint32_t id = 0; id < n; ++id) {
      for (uint32_t i = 0; i < g.get_fanout_size(id); ++i) fo[id].push_back(g.get_fanout(id, i));
      for (uint32_t i = 0; i < g.get_fanin_size(id); ++i) fi[id].push_back(g.get_fanin(id, i));
      flags[id] = g.get_node_flags(id);
    }
    for (bool changed = true; changed;) {
      changed = false;
      for (uint32_t id = 0; id < n; ++id) {
        if (fi[id].size() != 1 || fo[id].size() != 1 || (flags[id] & 0x4) == 0 || (flags[id] & HSSI_RG_REDUCED) != 0) continue;
        const uint32_t src = fi[id][0];
        const uint32_t dst = fo[id][0];
        for (uint32_t& e : fo[src]) e = e == id ? dst : e;
        for (uint32_t& e : fi[dst]) e = e == id ? src : e;
        flags[id] |= HSSI_RG_REDUCED;
        changed = true;
      }
    }

    g.reduce(0x4);
    for (uint32_t id = 0; id < n; ++id) {
      SCOPED_TRACE("round " + std::to_string(round) + " node " + std::to_string(id));
      std::vector<uint32_t> got_out, got_in;
      for (uint32_t i = 0; i < g.get_fanout_size(id); ++i) got_out.push_back(g.get_fanout(id, i));
      for (uint32_t i = 0; i < g.get_fanin_size(id); ++i) got_in.push_back(g.get_fanin(id, i));
      EXPECT_EQ(got_out, fo[id]);
      EXPECT_EQ(got_in, fi[id]);
      EXPECT_EQ(g.get_node_flags(id), flags[id]);
    }
  }
}

TEST_F(HssiRoutingGraphTest, GidRangesAreCountedWhenAsked) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_routing_graph_show_number_of_gid_ranges", "on");
    for (uint32_t gid : {21u, 10u, 12u, 11u, 20u, 11u}) graph.add_node(gid, 0);
    graph.build(routes);
    EXPECT_EQ(msg_debug_captured(), "Number of GID ranges: 2\n");
  });
}

TEST_F(HssiRoutingGraphTest, GidRangesAreSilentByDefault) {
  graph.add_node(1, 0);
  graph.build(routes);
  EXPECT_EQ(msg_debug_captured(), "");
}
