// Routing graph and device info over generated TERMOLAV devices TV-S1 to TV-S256:
//   routing_graph_build/<strips>   add the device model's nodes and build the edges from the
//                                  device's route records;
//   routing_graph_search/<strips>  the device model's port searches: from every output-port routing
//                                  element a fan-out search to the input ports, from every
//                                  input-port routing element a fan-in search to the output ports,
//                                  one visited set cleared between searches;
//   boost_csr_search/<strips>      the same searches over the very same edges on a Boost
//                                  compressed-sparse-row graph with Boost's depth-first visit;
//   device_info_init/<strips>      the whole build of HSSI_DEVICE_INFO, each on evicted caches and
//                                  deleted untimed, as the device step builds it once;
//   device_info_init_rw/<strips>   the same in RW mode with logical port bundles, on devices
//                                  with a core-driven hub wire that reaches eight inputs of every
//                                  channel (a node with thousands of fan-outs, and one shared
//                                  core-input group across the device).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <boost/property_map/property_map.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/cold_caches.h"
#include "host/base/ztl_bool_vector.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/device/hinf_device_data.h"
#include "host/devices/tv_generator.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_routing_graph.h"

namespace {

constexpr int STRIP_COUNTS[] = {1, 4, 16, 64, 256};

// A generated device with its interface tables and its device info (built once, kept).
struct DEVICE_CASE {
  std::unique_ptr<DEV_DEVICE> device;
  std::unique_ptr<HINF_DEVICE_DATA> data;
  std::unique_ptr<HSSI_DEVICE_INFO> info;
};

ZTL_BOOL_VECTOR all_elements() {
  ZTL_BOOL_VECTOR bits(DEV_ELEMENT_MAX);
  bits.fill_all(true);
  return bits;
}

DEVICE_CASE& device_case(int strips, bool core_hub = false) {
  static std::map<std::pair<int, bool>, std::unique_ptr<DEVICE_CASE>> cases;
  std::unique_ptr<DEVICE_CASE>& c = cases[{strips, core_hub}];
  if (!c) {
    c = std::make_unique<DEVICE_CASE>();
    TV_CONFIG config;
    config.strips = strips;
    config.core_hub = core_hub;
    const std::string name = "TV-S" + std::to_string(strips);
    c->device = tv_generate_device(config, name, std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(60000 + strips), DEV_FAMILY_TERMOLAV),
                                   std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(600000 + strips)));
    c->data = std::make_unique<HINF_DEVICE_DATA>(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
    tv_fill_device_data(c->data.get());
    c->info = std::make_unique<HSSI_DEVICE_INFO>(c->device.get(), c->data.get(), false, false);
    c->info->init(all_elements());
  }
  return *c;
}

// Reads fan-outs from the device's route records.
class ROUTE_RECORDS : public HSSI_ROUTE_RECORD_READER {
 public:
  explicit ROUTE_RECORDS(const DYGR_ROUTE_INFO* route_info) : m_route_info(route_info) {}
  HSSI_ROUTE_FANOUTS get_fanouts(uint32_t record_index) const override {
    const DYGR_FANOUT_RANGE fanouts = m_route_info->get_fanouts(static_cast<int>(record_index));
    return {record_index, fanouts.offsets, fanouts.count};
  }

 private:
  const DYGR_ROUTE_INFO* m_route_info;
};

// The nodes the device model adds, with their section and core-interface flags, in the order it
// adds them (grouped by routing-element type, each type's instances in gid order).
std::vector<std::pair<uint32_t, uint32_t>> model_nodes(DEVICE_CASE& c) {
  const HSSI_ROUTING_GRAPH& g = c.info->get_routing_graph();
  const DEV_DIE_INFO* die = c.info->get_die_info();
  std::vector<std::pair<int, std::pair<uint32_t, uint32_t>>> keyed;
  for (uint32_t id = 0; id < g.get_num_nodes(); ++id) {
    const uint32_t gid = g.get_node_gid(id);
    keyed.push_back({hssi_get_element_of_gid(die, gid), {gid, g.get_node_flags(id) & (0x3Fu | HSSI_RG_CORE_INTERFACE_SINK)}});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<uint32_t, uint32_t>> nodes;
  for (const auto& k : keyed) nodes.push_back(k.second);
  return nodes;
}

void routing_graph_build(benchmark::State& state) {
  DEVICE_CASE& c = device_case(static_cast<int>(state.range(0)));
  const std::vector<std::pair<uint32_t, uint32_t>> nodes = model_nodes(c);
  const ROUTE_RECORDS routes(c.info->get_route_info());
  uint32_t built = 0;
  for (auto _ : state) {
    HSSI_ROUTING_GRAPH graph;
    for (const auto& [gid, flags] : nodes) graph.add_node(gid, flags);
    graph.build(routes);
    built = graph.get_num_nodes();
    benchmark::DoNotOptimize(built);
  }
  state.counters["nodes"] = built;
}

// The graph's own searches; answers the number of stop nodes found.
uint64_t run_graph_searches(const HSSI_DEVICE_INFO& info, HSSI_ROUTING_GRAPH_VISITED_SET& visited, std::vector<uint32_t>& found) {
  const HSSI_ROUTING_GRAPH& g = info.get_routing_graph();
  uint64_t total = 0;
  for (const HSSI_PORT_RECORD& r : info.get_oport_records()) {
    visited.clear();
    found.clear();
    g.find_fanout_re_gids(&found, r.m_re_gid, HSSI_RG_IPORT_RE, &visited);
    total += found.size();
  }
  for (const HSSI_PORT_RECORD& r : info.get_iport_records()) {
    visited.clear();
    found.clear();
    g.find_fanin_re_gids(&found, r.m_re_gid, HSSI_RG_OPORT_RE, &visited);
    total += found.size();
  }
  return total;
}

void routing_graph_search(benchmark::State& state) {
  DEVICE_CASE& c = device_case(static_cast<int>(state.range(0)));
  HSSI_ROUTING_GRAPH_VISITED_SET visited(c.info->get_routing_graph());
  std::vector<uint32_t> found;
  uint64_t total = 0;
  for (auto _ : state) {
    total = run_graph_searches(*c.info, visited, found);
    benchmark::DoNotOptimize(total);
  }
  state.counters["found"] = static_cast<double>(total);
  state.counters["searches"] = static_cast<double>(c.info->get_oport_records().size() + c.info->get_iport_records().size());
}

// The same edges in Boost's compressed-sparse-row form: one graph of the fan-outs, one of the
// fan-ins, vertex i being node id i.
using CSR = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, boost::no_property, boost::no_property, uint32_t,
                                               uint32_t>;

struct BOOST_CASE {
  std::unique_ptr<CSR> fanouts;
  std::unique_ptr<CSR> fanins;
  std::vector<uint32_t> flags;
  std::vector<uint32_t> gids;
  std::vector<uint32_t> oport_ids;  // start vertices, in the order of the graph's searches
  std::vector<uint32_t> iport_ids;
};

BOOST_CASE& boost_case(int strips) {
  static std::map<int, std::unique_ptr<BOOST_CASE>> cases;
  std::unique_ptr<BOOST_CASE>& b = cases[strips];
  if (!b) {
    const HSSI_DEVICE_INFO& info = *device_case(strips).info;
    const HSSI_ROUTING_GRAPH& g = info.get_routing_graph();
    b = std::make_unique<BOOST_CASE>();
    const uint32_t n = g.get_num_nodes();
    std::vector<std::pair<uint32_t, uint32_t>> out_edges, in_edges;
    for (uint32_t id = 0; id < n; ++id) {
      for (uint32_t i = 0; i < g.get_fanout_size(id); ++i) out_edges.emplace_back(id, g.get_fanout(id, i));
      for (uint32_t i = 0; i < g.get_fanin_size(id); ++i) in_edges.emplace_back(id, g.get_fanin(id, i));
      b->flags.push_back(g.get_node_flags(id));
      b->gids.push_back(g.get_node_gid(id));
    }
    for (const HSSI_PORT_RECORD& r : info.get_oport_records()) b->oport_ids.push_back(g.find_node_id(r.m_re_gid));
    for (const HSSI_PORT_RECORD& r : info.get_iport_records()) b->iport_ids.push_back(g.find_node_id(r.m_re_gid));
    b->fanouts = std::make_unique<CSR>(boost::edges_are_sorted, out_edges.begin(), out_edges.end(), n);
    b->fanins = std::make_unique<CSR>(boost::edges_are_sorted, in_edges.begin(), in_edges.end(), n);
  }
  return *b;
}

// Lists the stop vertices it discovers and remembers every discovered vertex, so that the colour
// map can be reset to white for what was touched only (the visited set's clear).
struct STOP_VISITOR : boost::default_dfs_visitor {
  const uint32_t* flags = nullptr;
  const uint32_t* gids = nullptr;
  uint32_t stop_mask = 0;
  std::vector<uint32_t>* found = nullptr;
  std::vector<uint32_t>* touched = nullptr;
  void discover_vertex(uint32_t v, const CSR&) const {
    touched->push_back(v);
    if (flags[v] & stop_mask) found->push_back(gids[v]);
  }
};

uint64_t run_boost_searches(BOOST_CASE& b, std::vector<boost::default_color_type>& colors, std::vector<uint32_t>& found,
                            std::vector<uint32_t>& touched) {
  auto color_map = boost::make_iterator_property_map(colors.begin(), boost::get(boost::vertex_index, *b.fanouts));
  uint64_t total = 0;
  const uint32_t* flags = b.flags.data();
  const auto search = [&](const CSR& graph, uint32_t start, uint32_t stop_mask) {
    for (uint32_t v : touched) colors[v] = boost::white_color;
    touched.clear();
    found.clear();
    STOP_VISITOR visitor;
    visitor.flags = flags;
    visitor.gids = b.gids.data();
    visitor.stop_mask = stop_mask;
    visitor.found = &found;
    visitor.touched = &touched;
    boost::depth_first_visit(graph, start, visitor, color_map, [flags, stop_mask](uint32_t v, const CSR&) { return (flags[v] & stop_mask) != 0; });
    total += found.size();
  };
  for (uint32_t id : b.oport_ids) search(*b.fanouts, id, HSSI_RG_IPORT_RE);
  for (uint32_t id : b.iport_ids) search(*b.fanins, id, HSSI_RG_OPORT_RE);
  return total;
}

void boost_csr_search(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  BOOST_CASE& b = boost_case(strips);
  std::vector<boost::default_color_type> colors(b.flags.size(), boost::white_color);
  std::vector<uint32_t> found, touched;
  // Both must find the same stop nodes, or the comparison means nothing.
  {
    const HSSI_DEVICE_INFO& info = *device_case(strips).info;
    HSSI_ROUTING_GRAPH_VISITED_SET visited(info.get_routing_graph());
    std::vector<uint32_t> graph_found;
    if (run_graph_searches(info, visited, graph_found) != run_boost_searches(b, colors, found, touched)) {
      state.SkipWithError("the Boost searches found other nodes than the graph's own");
      return;
    }
  }
  uint64_t total = 0;
  for (auto _ : state) {
    total = run_boost_searches(b, colors, found, touched);
    benchmark::DoNotOptimize(total);
  }
  state.counters["found"] = static_cast<double>(total);
}

void device_info_init(benchmark::State& state) {
  DEVICE_CASE& c = device_case(static_cast<int>(state.range(0)));
  const ZTL_BOOL_VECTOR enabled = all_elements();
  uint32_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    evict_caches();
    state.ResumeTiming();
    auto info = std::make_unique<HSSI_DEVICE_INFO>(c.device.get(), c.data.get(), false, false);
    info->init(enabled);
    nodes = info->get_routing_graph().get_num_nodes();
    benchmark::DoNotOptimize(nodes);
    state.PauseTiming();
    info.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
}

void device_info_init_rw(benchmark::State& state) {
  DEVICE_CASE& c = device_case(static_cast<int>(state.range(0)), true);
  const ZTL_BOOL_VECTOR enabled = all_elements();
  std::size_t shared = 0;
  for (auto _ : state) {
    state.PauseTiming();
    evict_caches();
    state.ResumeTiming();
    auto info = std::make_unique<HSSI_DEVICE_INFO>(c.device.get(), c.data.get(), true, true);
    info->init(enabled);
    shared = info->get_num_shared_pld_iports();
    benchmark::DoNotOptimize(shared);
    state.PauseTiming();
    info.reset();
    state.ResumeTiming();
  }
  state.counters["shared_iports"] = static_cast<double>(shared);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int strips : STRIP_COUNTS) b->Arg(strips);
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(routing_graph_build)->Apply(sizes);
BENCHMARK(routing_graph_search)->Apply(sizes);
BENCHMARK(boost_csr_search)->Apply(sizes);
BENCHMARK(device_info_init)->Apply(sizes);
BENCHMARK(device_info_init_rw)->Apply(sizes);

BENCHMARK_MAIN();
