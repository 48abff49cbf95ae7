// The host's placer on generated TERMOLAV devices of 1 to 256 strips, with a module that only
// answers the host defaults. The design uses the whole device: a cell for every transmit and
// receive channel cluster and every location below one, and a link for every pair of port nodes
// that the device's routing joins (each port node in at most one link, each link routable on its
// own). The placer's device comes from the TERMOLAV device step, made once per size.
//   place_whole_device/<strips>  one whole placement (making the design is not timed); the
//                           placement of a compiled design is bench_tv_compile's place/<strips>
//   route_links/<strips>    the placer's router over the placed design's links, in the order the
//                           placer routed them, each iteration on evicted caches as in a
//                           placement, which routes each link once (cold_caches.h)
//   boost_dijkstra/<strips> Boost's Dijkstra search over the same nodes, edges, costs, sources
//                           and targets in the same order, as a fair baseline: maps set once and
//                           after each search reset only where the search went, stopping when the
//                           target is settled (see below); caches evicted as for route_links
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/detail/d_ary_heap.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/cold_caches.h"
#include "host/devices/part_table.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_util.h"

namespace {

class DEFAULT_MODULE : public PCC_MODULE {
 public:
  const std::string& name() const override { return m_name; }
  // Notes the cells in the order the placer places them (and counts removals) while `record` is
  // set; the answer stays the host default.
  bool move(FPP_CELL* cell, FPP_LOCATION* from, FPP_LOCATION* to) override {
    if (record && from == nullptr && to != nullptr) placed.push_back(cell);
    if (record && to == nullptr) ++removed;
    return true;
  }
  std::string m_name = "DEFAULT_MODULE";
  bool record = false;
  std::vector<FPP_CELL*> placed;
  int removed = 0;
};

// A generated device with its placer device, and the design that uses all of it.
struct BENCH_DEVICE {
  explicit BENCH_DEVICE(int strips) {
    msg_set_output(nullptr);
    make_current_device(*find_part("TV-S" + std::to_string(strips)));
    PFLOW_ENV::get()->set_base_family(DEV_FAMILY_TERMOLAV);
    PFLOW_ENV::get()->set_user_family(DEV_FAMILY_TERMOLAV);
    tv = std::make_unique<HSSI_MODULE>();
    fpp_make_core_routing(tv->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(tv->get_fpp_device(), DMGR_UTILITY::get_current_device());
    tv->create_device();
    module = std::make_unique<DEFAULT_MODULE>();
    plan();
  }
  ~BENCH_DEVICE() {
    module.reset();
    tv->cleanup_device();
    tv.reset();
    hssi_destroy_device_data();
    DMGR_UTILITY::set_current_device(nullptr);
  }
  FPP_DEVICE* device() const { return tv->get_fpp_device(); }

  // The cells (one per location of the channel clusters, children below their parents) and the
  // links between port nodes of those locations.
  void plan() {
    const FPP_SYMBOL tx = FPP_SYMBOL::lookup("HSSI_TX_CHANNEL_CLUSTER");
    const FPP_SYMBOL rx = FPP_SYMBOL::lookup("HSSI_RX_CHANNEL_CLUSTER");
    std::unordered_set<const FPP_LOCATION*> taken;
    for (FPP_LOCATION* l : device()->locations()) {
      if (l->type() != tx && l->type() != rx) continue;
      roots.push_back(l);
      taken.insert(l);
      std::vector<FPP_LOCATION*> stack{l};
      while (!stack.empty()) {
        FPP_LOCATION* p = stack.back();
        stack.pop_back();
        for (FPP_LOCATION* c : p->children()) {
          if (!taken.insert(c).second) continue;
          tree.emplace_back(c, p);
          stack.push_back(c);
        }
      }
    }
    // Links: each port node once, and only pairs that the router can join beside the others.
    FPP_ROUTER router(*device());
    std::unordered_set<const FPP_RR_NODE*> used;
    std::vector<FPP_RR_NODE*> path;
    for (FPP_RR_NODE* from : device()->rr_nodes()) {
      if (from->location() == nullptr || !taken.count(from->location()) || used.count(from)) continue;
      for (FPP_RR_NODE* to : fpp_get_destinations(from, 6, 8)) {
        if (!taken.count(to->location()) || to->location() == from->location() || used.count(to)) continue;
        const int net = static_cast<int>(links.size());
        if (!router.find(from, to, net, {}, nullptr, path)) continue;
        router.commit(net, path);
        used.insert(from);
        used.insert(to);
        links.push_back({from, to});
        break;
      }
    }
  }

  // A fresh design of the plan, in the module.
  FPP_DESIGN* make_design() {
    module->reset_design();
    FPP_DESIGN* design = module->get_fpp_design();
    std::unordered_map<const FPP_LOCATION*, FPP_CELL*> cell_at;
    for (FPP_LOCATION* l : roots) cell_at[l] = design->create_cell(l->type(), std::string(l->name()));
    for (const auto& [child, parent] : tree) {
      FPP_CELL* c = design->create_cell(child->type(), std::string(child->name()));
      cell_at.at(parent)->add_child(c);
      cell_at[child] = c;
    }
    for (const LINK& l : links) {
      FPP_LINK::create(cell_at.at(l.from->location()), l.from->port(), cell_at.at(l.to->location()), l.to->port());
    }
    return design;
  }

  struct LINK {
    FPP_RR_NODE* from;
    FPP_RR_NODE* to;
  };
  std::unique_ptr<HSSI_MODULE> tv;
  std::unique_ptr<DEFAULT_MODULE> module;
  std::vector<FPP_LOCATION*> roots;
  std::vector<std::pair<FPP_LOCATION*, FPP_LOCATION*>> tree;  // (child, parent), parents first
  std::vector<LINK> links;
};

void counters(benchmark::State& state, const BENCH_DEVICE& b) {
  state.counters["channels"] = 6.0 * static_cast<double>(state.range(0));
  state.counters["cells"] = static_cast<double>(b.roots.size() + b.tree.size());
  state.counters["links"] = static_cast<double>(b.links.size());
  state.counters["rr_nodes"] = static_cast<double>(b.device()->rr_nodes().size());
  state.SetComplexityN(state.range(0));
}

void place_whole_device(benchmark::State& state) {
  BENCH_DEVICE b(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    FPP_DESIGN* design = b.make_design();
    FPP_PLACE_RESULT result;
    state.ResumeTiming();
    const bool placed = fpp_place_design(b.module.get(), b.device(), design, &result);
    state.PauseTiming();
    if (!placed) state.SkipWithError(("placement failed at " + result.failed_cell).c_str());
    state.ResumeTiming();
  }
  counters(state, b);
}

// The (source, target) node pairs of the placed design's links in the order the placer routed
// them, and their nets. The placer places a cluster at a time and then routes every link of its
// cells (in the order it placed them, each cell's links in order) whose other end is placed, in
// this cluster or an earlier one; the module's move notes give that order. Empty when the
// placement failed or took a cluster back (its order would not be one run's).
struct ROUTE_JOBS {
  std::vector<int> from, to;  // node ids
  std::vector<int> net;
};
ROUTE_JOBS placed_jobs(BENCH_DEVICE& b) {
  FPP_DESIGN* design = b.make_design();
  FPP_PLACE_RESULT result;
  b.module->placed.clear();
  b.module->removed = 0;
  b.module->record = true;
  const bool placed = fpp_place_design(b.module.get(), b.device(), design, &result);
  b.module->record = false;
  if (!placed || b.module->removed != 0) return {};
  // The cluster (counted in placing order) of each cell, by cell id.
  std::vector<int> cluster;
  std::unordered_map<const FPP_CELL*, int> cluster_of_root;
  for (const FPP_CELL* cell : b.module->placed) {
    const auto id = static_cast<std::size_t>(cell->id());
    if (cluster.size() <= id) cluster.resize(id + 1, -1);
    cluster[id] = cluster_of_root.try_emplace(cell->top_ancestor(), static_cast<int>(cluster_of_root.size())).first->second;
  }
  ROUTE_JOBS jobs;
  std::unordered_set<const FPP_LINK*> routed;
  std::unordered_map<uint64_t, int> nets;
  for (const FPP_CELL* cell : b.module->placed) {
    for (const FPP_LINK* l : cell->links()) {
      const FPP_CELL* other = l->source_cell() == cell ? l->destination_cell() : l->source_cell();
      if (cluster[static_cast<std::size_t>(other->id())] > cluster[static_cast<std::size_t>(cell->id())] || !routed.insert(l).second) continue;
      jobs.from.push_back(l->source_cell()->location()->rr_node(l->source_port())->id());
      jobs.to.push_back(l->destination_cell()->location()->rr_node(l->destination_port())->id());
      const uint64_t key = (static_cast<uint64_t>(l->source_cell()->id()) << 32) | l->source_port().id();
      jobs.net.push_back(nets.try_emplace(key, static_cast<int>(nets.size())).first->second);
    }
  }
  if (jobs.from.size() != design->get_links().size()) return {};
  return jobs;
}

// Routes every job once, after the router forgets what it committed; the number routed. Out of
// line so that a profile of the benchmark can tell the timed loop from the setup.
__attribute__((noinline)) std::size_t route_all(FPP_ROUTER& router, const ROUTE_JOBS& jobs, std::vector<FPP_RR_NODE*>& path) {
  router.clear();
  std::size_t routed = 0;
  for (std::size_t i = 0; i < jobs.from.size(); ++i) {
    if (!router.find(jobs.from[i], jobs.to[i], jobs.net[i], {}, -1, path)) continue;
    router.commit(jobs.net[i], path);
    ++routed;
  }
  return routed;
}

void route_links(benchmark::State& state) {
  BENCH_DEVICE b(static_cast<int>(state.range(0)));
  const ROUTE_JOBS jobs = placed_jobs(b);
  if (jobs.from.empty()) state.SkipWithError("placement failed");
  FPP_ROUTER router(*b.device());
  std::vector<FPP_RR_NODE*> path;
  // The router makes its records of the nodes as its searches first meet them: here, untimed.
  std::size_t routed = route_all(router, jobs, path);
  for (auto _ : state) {
    state.PauseTiming();
    evict_caches();
    state.ResumeTiming();
    routed = route_all(router, jobs, path);
  }
  if (routed != jobs.from.size()) state.SkipWithError("a link was not routed");
  counters(state, b);
}

// Boost's Dijkstra search as `dijkstra_shortest_paths_no_init` runs it (its 4-ary indirect heap,
// its relaxing breadth-first visitor, `breadth_first_visit`), with two changes that make it a
// fair baseline for many short searches: the heap's position map is made once instead of per
// search (Boost makes and fills one of every vertex per call), and the search ends when its
// target is settled (an exception per search would cost more than the search itself).
using GRAPH = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, int64_t>>;
using HEAP = boost::d_ary_heap_indirect<std::size_t, 4, std::size_t*, int64_t*, std::less<int64_t>>;

// The heap as the breadth-first search sees it: empty once the target is settled.
struct UNTIL_SETTLED {
  using value_type = std::size_t;
  HEAP& heap;
  const bool& settled;
  bool empty() const { return settled || heap.empty(); }
  std::size_t top() const { return heap.top(); }
  void pop() { heap.pop(); }
  void push(std::size_t v) { heap.push(v); }
};

// Notes every vertex the search reaches (to reset only those afterwards) and when the target is
// settled.
struct STOP_AT_TARGET : boost::default_dijkstra_visitor {
  STOP_AT_TARGET(std::size_t target, std::vector<std::size_t>* touched, bool* settled)
      : target(target), touched(touched), settled(settled) {}
  template <class G>
  void discover_vertex(std::size_t v, const G&) const {
    touched->push_back(v);
  }
  template <class G>
  void examine_vertex(std::size_t v, const G&) const {
    if (v == target) *settled = true;
  }
  std::size_t target;
  std::vector<std::size_t>* touched;
  bool* settled;
};

void boost_dijkstra(benchmark::State& state) {
  BENCH_DEVICE b(static_cast<int>(state.range(0)));
  const ROUTE_JOBS jobs = placed_jobs(b);
  if (jobs.from.empty()) state.SkipWithError("placement failed");
  const auto nodes = b.device()->rr_nodes();
  GRAPH g(nodes.size());
  for (const FPP_RR_NODE* u : nodes) {
    for (const FPP_RR_NODE* v : u->fanout()) boost::add_edge(u->id(), v->id(), v->base_cost(), g);
  }
  constexpr int64_t k_inf = std::numeric_limits<int64_t>::max();
  std::vector<int64_t> dist(nodes.size(), k_inf);
  std::vector<std::size_t> pred(nodes.size());
  std::vector<std::size_t> in_heap(nodes.size(), static_cast<std::size_t>(-1));
  std::vector<boost::default_color_type> color(nodes.size(), boost::white_color);
  const auto weight = boost::get(boost::edge_weight, g);
  std::vector<std::size_t> touched;
  std::size_t reached = 0;
  for (auto _ : state) {
    state.PauseTiming();
    evict_caches();
    state.ResumeTiming();
    reached = 0;
    for (std::size_t i = 0; i < jobs.from.size(); ++i) {
      const auto source = static_cast<std::size_t>(jobs.from[i]);
      const auto target = static_cast<std::size_t>(jobs.to[i]);
      dist[source] = 0;
      pred[source] = source;
      bool settled = false;
      HEAP heap(dist.data(), in_heap.data());
      UNTIL_SETTLED queue{heap, settled};
      boost::detail::dijkstra_bfs_visitor<STOP_AT_TARGET, HEAP, decltype(weight), std::size_t*, int64_t*,
                                          boost::closed_plus<int64_t>, std::less<int64_t>>
          visitor(STOP_AT_TARGET(target, &touched, &settled), heap, weight, pred.data(), dist.data(),
                  boost::closed_plus<int64_t>(k_inf), std::less<int64_t>(), int64_t{0});
      boost::breadth_first_visit(g, &source, &source + 1, queue, visitor, color.data());
      if (settled) ++reached;
      for (const std::size_t v : touched) {
        dist[v] = k_inf;
        color[v] = boost::white_color;
      }
      touched.clear();
    }
  }
  if (reached != jobs.from.size()) state.SkipWithError("a target was not reached");
  counters(state, b);
}

}  // namespace

BENCHMARK(place_whole_device)->RangeMultiplier(4)->Range(1, 256)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(route_links)->RangeMultiplier(4)->Range(1, 256)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(boost_dijkstra)->RangeMultiplier(4)->Range(1, 256)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_MAIN();
