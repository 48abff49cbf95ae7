// detail_floorplan/<strips>: the floorplanner's detail floorplan on the fully used design of
// bench_tv_compile (per strip an x6-bonded group on its own reference clock and LC PLL): the
// distribution of the reference-clock groups over the floorplan's strips and PMA AUX blocks, each
// strip's floorplan, and the commit for the placer (placements, target locations, the placer's
// constraint propagation). detail_floorplan_na/<strips>: the same on TV-S<strips>-NA, whose one
// floorplan strip holds every channel (packs), with per strip a reference clock and two
// unbonded groups of three duplex channels, each on an LC PLL of its own (2 × strips groups).
// Each iteration makes a fresh placer design and floorplanner and its reference-clock groups
// (untimed), times the attempt and gives back what the design step took (untimed); an attempt
// that commits nothing skips the benchmark with an error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/tv_design_bench.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_module.h"

namespace {

std::string na_groups_design_text(int strips) {
  return "design na -part TV-S" + std::to_string(strips) + "-NA\nfor {set s 0} {$s < " + std::to_string(strips) +
         "} {incr s} {\n"
         "  tv_refclk na|rc$s\n"
         "  for {set g 0} {$g < 2} {incr g} {\n"
         "    tv_txpll na|s${s}g${g}_pll na|rc$s lc\n"
         "    for {set c 0} {$c < 3} {incr c} { tv_duplex na|s${s}g${g}_ch$c na|rc$s na|s${s}g${g}_pll }\n"
         "  }\n"
         "}\n";
}

void run_detail_floorplan(benchmark::State& state, const std::string& name, const std::string& text) {
  const int strips = static_cast<int>(state.range(0));
  DESIGN_FILE design;
  if (!read_generated_tv_design(state, name + "_s" + std::to_string(strips) + ".hssi", text, &design)) return;
  AMM_ATOM_MOD_UTILITY amu(design.netlist.get());
  PFLOW_ENV::get()->set_amu(&amu);
  auto* module = make_tv_bench_module<HSSI_MODULE>(state);
  std::size_t cells = 0;
  std::size_t links = 0;
  std::size_t placed = 0;
  std::size_t groups_count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    module->reset_design();
    CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), design.netlist.get());
    HSSI_ERROR_MESSAGE* holder = module->create_design() ? HSSI_ERROR_MESSAGE::get_singleton() : nullptr;
    if (holder == nullptr) {
      state.SkipWithError("create_design failed");
      break;
    }
    HSSI_FPLAN_IMPL* f = holder->get_fplan();
    std::vector<HSSI_REFCLK_TO_INTERFACE*> groups;
    for (HSSI_FPLAN_INTERFACE* g : f->m_interfaces) f->add_to_refclk_group(groups, g);
    groups_count = f->m_interfaces.size();
    evict_caches();
    state.ResumeTiming();
    f->detail_floorplan(groups, true);
    state.PauseTiming();
    placed = 0;
    for (const FPP_CELL* cell : module->get_fpp_design()->get_cells()) placed += cell->location() != nullptr ? 1 : 0;
    // An attempt that the constraint propagation refused is undone and places nothing: timing
    // it would not measure the floorplan's commit.
    const bool committed = f->detail_floorplan_done() && placed != 0;
    for (HSSI_FPLAN_LOC* strip : f->m_strips) strip->clear_assignments();
    for (HSSI_REFCLK_TO_INTERFACE*& r : groups) delete r;
    cells = module->get_fpp_design()->get_cells().size();
    links = module->get_fpp_design()->get_links().size();
    module->cleanup_design();
    state.ResumeTiming();
    if (!committed) {
      state.SkipWithError("the detail floorplan was not committed");
      break;
    }
  }
  state.counters["placed"] = static_cast<double>(placed);
  state.counters["groups"] = static_cast<double>(groups_count);
  finish_tv_design_bench(state, strips, design, cells, links, module);
}

void detail_floorplan(benchmark::State& state) {
  run_detail_floorplan(state, "bench_detail_floorplan", tv_bonded_design_text(static_cast<int>(state.range(0))));
}

void detail_floorplan_na(benchmark::State& state) {
  run_detail_floorplan(state, "bench_detail_floorplan_na", na_groups_design_text(static_cast<int>(state.range(0))));
}

}  // namespace

// An attempt that is undone skips every size with an error, and the benchmark library then cannot
// fit the curve: such a regression stops the run loudly.
BENCHMARK(detail_floorplan)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(detail_floorplan_na)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);

BENCHMARK_MAIN();
