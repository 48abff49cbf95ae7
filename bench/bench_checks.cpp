// The pre-placement checks on the fully used design of bench_tv_compile (TV-S<N>, every channel in
// an x6-bonded group on its strip's LC PLL, a PMA AUX block per strip), after the module's device
// and design steps (untimed):
// - connectivity/<strips>: the TERMOLAV connectivity check's walk over the atom netlist;
// - planner/<strips>: the channel placement planner's records of the design's channels and the
//   device's channel locations (with the map of PMA AUX locations), its CSV file and its matching
//   (its standard output goes to /dev/null while it runs);
// - floorplan_model/<strips>: the floorplanner's model build (HSSI_ERROR_MESSAGE::get making the
//   holder: design channels, transceiver groups, device channels, PMA AUX blocks and strips); the
//   holder that create_design took is given back first, and each model is released untimed.
// Each timed iteration starts with cold caches.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/tv_design_bench.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "periph/hssi/hssi_channel_placement_planner.h"
#include "periph/hssi/hssi_connectivity_check.h"
#include "periph/hssi/hssi_error_message.h"

namespace {

struct CHECK_BENCH {
  DESIGN_FILE design;
  HSSI_MODULE* module = nullptr;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu;

  bool set_up(benchmark::State& state, int strips, const char* name) {
    const std::string path = std::string("bench_") + name + "_s" + std::to_string(strips) + ".hssi";
    if (!read_generated_tv_design(state, path, tv_bonded_design_text(strips), &design)) return false;
    if (!design.chip) design.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(design.netlist.get());
    if (!design.bpm) design.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
    amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(design.netlist.get());
    PFLOW_ENV* env = PFLOW_ENV::get();
    env->set_chip_db_entry(design.chip.get());
    env->set_amu(amu.get());
    env->set_bpm(design.bpm.get());
    module = make_tv_bench_module<HSSI_MODULE>(state);
    module->reset_design();
    CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), design.netlist.get());
    if (!module->create_design()) {
      state.SkipWithError("create_design failed");
      return false;
    }
    return true;
  }
  void finish(benchmark::State& state, int strips) {
    const std::size_t cells = module->get_fpp_design()->get_cells().size();
    const std::size_t links = module->get_fpp_design()->get_links().size();
    module->cleanup_design();
    finish_tv_design_bench(state, strips, design, cells, links, module);
  }
};

void connectivity(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  CHECK_BENCH bench;
  if (!bench.set_up(state, strips, "connectivity")) return;
  for (auto _ : state) {
    state.PauseTiming();
    evict_caches();
    state.ResumeTiming();
    HSSI_CONNECTIVITY_CHECK_TV check(bench.module->get_device_data(), hssi_get_util()->get_device_info(), bench.design.netlist.get());
    if (!check.check_hssi_connectivity()) {
      state.SkipWithError("the design fails the connectivity check");
      break;
    }
  }
  bench.finish(state, strips);
}

void planner(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  CHECK_BENCH bench;
  if (!bench.set_up(state, strips, "planner")) return;
  const std::string csv = "bench_planner_s" + std::to_string(strips) + ".csv";
  std::fflush(stdout);
  const int saved_stdout = dup(STDOUT_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY);
  std::size_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    evict_caches();
    std::fflush(stdout);
    dup2(null_fd, STDOUT_FILENO);
    state.ResumeTiming();
    HSSI_CHANNEL_PLACEMENT_PLANNER cpp({bench.module, bench.module->get_fpp_design(), bench.module->get_fpp_device()});
    cpp.build_channel_records(bench.module->get_fpp_design()->get_cells());
    cpp.build_location_records(bench.module->get_fpp_device()->get_locations(FPP_NULL));
    cpp.write_channel_planner_csv(csv);
    cpp.match_channels_to_locations();
    state.PauseTiming();
    std::fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    records = cpp.channel_records().size() + cpp.location_records().size();
    state.ResumeTiming();
  }
  close(null_fd);
  close(saved_stdout);
  std::remove(csv.c_str());
  state.counters["records"] = static_cast<double>(records);
  bench.finish(state, strips);
}

void floorplan_model(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  CHECK_BENCH bench;
  if (!bench.set_up(state, strips, "floorplan_model")) return;
  // create_design's reference: the first get of each iteration builds a new model.
  HSSI_ERROR_MESSAGE::release();
  HSSI_MODULE* module = bench.module;
  std::size_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    evict_caches();
    state.ResumeTiming();
    HSSI_ERROR_MESSAGE* holder = HSSI_ERROR_MESSAGE::get(module, module->get_fpp_design(), module->get_fpp_device());
    state.PauseTiming();
    groups = holder->get_fplan()->m_interfaces.size();
    HSSI_ERROR_MESSAGE::release();
    state.ResumeTiming();
  }
  if (groups != static_cast<std::size_t>(strips)) state.SkipWithError("the model does not hold one group per strip");
  state.counters["groups"] = static_cast<double>(groups);
  // The module's cleanup_design gives back the reference of this one.
  HSSI_ERROR_MESSAGE::get(module, module->get_fpp_design(), module->get_fpp_device());
  bench.finish(state, strips);
}

}  // namespace

BENCHMARK(connectivity)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(planner)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(floorplan_model)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
