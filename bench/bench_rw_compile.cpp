// A whole RW compile of a fully used generated design: RW-S<N> (N six-channel tiles) with, per
// tile, a reference clock, an LC PLL on it and a duplex channel on every channel of the tile
// (rw_compile), or a PCS-bonded group of six channels on a master CGB (rw_compile_bonded). The
// timed steps and what is left untimed are those of bench/compile_bench.h. rw_post times the
// module's post-placement step alone on the fully used design, with per tile a core register on
// the divider's clock and one channel whose clock input the router rotates; rw_power_post times
// the power-supply feature's post-placement step alone.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/compile_bench.h"
#include "host/fpp/fpp_device.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_fpp_power_supply.h"
#include "periph/hssi/hssi_rw_fpp_module.h"

namespace {

std::string rw_full_design_text(int tiles) {
  return "design rw_full -part RW-S" + std::to_string(tiles) + "\nfor {set s 0} {$s < " + std::to_string(tiles) +
         "} {incr s} {\n"
         "  rw_txpll rw_full|s${s}_pll rw_full|s${s}_rc\n"
         "  for {set c 0} {$c < 6} {incr c} {\n"
         "    rw_duplex rw_full|s${s}_ch$c rw_full|s${s}_rc rw_full|s${s}_pll\n"
         "  }\n"
         "}\n";
}

std::string rw_bonded_design_text(int tiles) {
  return "design rw_bonded -part RW-S" + std::to_string(tiles) + "\nfor {set s 0} {$s < " + std::to_string(tiles) +
         "} {incr s} {\n"
         "  rw_bonded_group rw_bonded|s${s}_g rw_bonded|s${s}_rc rw_bonded|s${s}_pll 6\n"
         "}\n";
}

std::string rw_post_design_text(int tiles) {
  return "design rw_post -part RW-S" + std::to_string(tiles) + "\nfor {set s 0} {$s < " + std::to_string(tiles) +
         "} {incr s} {\n"
         "  rw_txpll rw_post|s${s}_pll rw_post|s${s}_rc\n"
         "  atom rw_post|s${s}_ff reg\n"
         "  connect rw_post|s${s}_rc|div:7790 rw_post|s${s}_ff:21\n"
         "  rw_duplex rw_post|s${s}_ch0 rw_post|s${s}_rc rw_post|s${s}_pll -clock_input 6801\n"
         "  for {set c 1} {$c < 6} {incr c} {\n"
         "    rw_duplex rw_post|s${s}_ch$c rw_post|s${s}_rc rw_post|s${s}_pll\n"
         "  }\n"
         "}\n";
}

void rw_post(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_RW_FPP_MODULE>(state, rw_post_design_text(tiles), "bench_rw_post_s" + std::to_string(tiles) + ".hssi",
                                        DEV_FAMILY_RW, 6.0 * tiles, false, true);
}

void rw_compile(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_RW_FPP_MODULE>(state, rw_full_design_text(tiles), "bench_rw_compile_s" + std::to_string(tiles) + ".hssi",
                                        DEV_FAMILY_RW, 6.0 * tiles);
}

// Per tile a reference clock, an LC PLL and two duplex channels; with `rj`, both channels' CDR
// PLLs ask for RJ, so they go to the tile's first triplet (the RJ-capable pins), and the PLL drives
// no more than the two channels its 16G output reaches. Without `rj` the same channels are RM.
std::string rw_rj_design_text(int tiles, bool rj) {
  std::string text = "design rw_rj -part RW-S" + std::to_string(tiles) + "\nfor {set s 0} {$s < " + std::to_string(tiles) +
                     "} {incr s} {\n"
                     "  rw_txpll rw_rj|s${s}_pll rw_rj|s${s}_rc\n"
                     "  for {set c 0} {$c < 2} {incr c} {\n"
                     "    rw_duplex rw_rj|s${s}_ch$c rw_rj|s${s}_rc rw_rj|s${s}_pll\n";
  if (rj) text += "    param rw_rj|s${s}_ch$c|cdr enum 8618 1\n";
  text += "  }\n}\n";
  return text;
}

void place(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_RW_FPP_MODULE>(state, rw_rj_design_text(tiles, false), "bench_rw_place_s" + std::to_string(tiles) + ".hssi",
                                        DEV_FAMILY_RW, 2.0 * tiles, true);
}

void place_rj(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_RW_FPP_MODULE>(state, rw_rj_design_text(tiles, true), "bench_rw_place_rj_s" + std::to_string(tiles) + ".hssi",
                                        DEV_FAMILY_RW, 2.0 * tiles, true);
}

// The RW module's device step alone on RW-S<N> with every element enabled (no netlist): the basic
// model's locations and routing, then the features' resources (RJ pins, channel types and
// triplets, CDR PLL sites, hard-IP and test sites, routing cost). The module, the core routing,
// the I/O module's pins and the transceiver view (netlist_read_assignments) are made untimed.
void rw_create_device(benchmark::State& state) {
  msg_set_output(nullptr);
  const PART_RECORD* part = find_part("RW-S" + std::to_string(state.range(0)));
  make_current_device(*part);
  PFLOW_ENV::get()->set_base_family(DEV_FAMILY_RW);
  PFLOW_ENV::get()->set_user_family(DEV_FAMILY_RW);
  std::size_t locations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* module = new HSSI_RW_FPP_MODULE();
    fpp_make_core_routing(module->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
    module->netlist_read_assignments();
    evict_caches();
    state.ResumeTiming();
    benchmark::DoNotOptimize(module->create_device());
    state.PauseTiming();
    locations = module->get_fpp_device()->locations().size();
    module->cleanup_device();
    delete module;
    state.ResumeTiming();
  }
  state.counters["channels"] = 6.0 * static_cast<double>(state.range(0));
  state.counters["locations"] = static_cast<double>(locations);
  state.SetComplexityN(state.range(0));
  hssi_destroy_device_data();
  DMGR_UTILITY::set_current_device(nullptr);
}

void rw_compile_bonded(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_RW_FPP_MODULE>(state, rw_bonded_design_text(tiles), "bench_rw_compile_bonded_s" + std::to_string(tiles) + ".hssi",
                                        DEV_FAMILY_RW, 6.0 * tiles);
}


// The power-supply feature's post-placement step alone on a placed RW-S<N> design with a
// PCS-bonded group of six channels on a master CGB per tile (an xN group per tile), the first
// channel's TX buffer of each tile accepting only 1.1 V: region atoms, PM_UC and PMA aux
// decisions, strip tiles, initial voltages, the xN solver, the enabled pairs, the 0 and -1
// settings, the atom parameters and the chip-voltage update. The design is read, compiled,
// placed and verified once per size, untimed.
void rw_power_post(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  const std::string text = rw_bonded_design_text(tiles) + "for {set s 0} {$s < " + std::to_string(tiles) +
                           "} {incr s} { supply_voltages rw_bonded|s${s}_g|ch0|tx_buf 19 14 }\n";
  msg_set_output(nullptr);
  DESIGN_FILE design;
  std::string error;
  if (!hssi_design_file_read_text(text, "bench_rw_power_post.hssi", &design, &error, DESIGN_FILE_LIMITS(), false)) {
    state.SkipWithError(error.c_str());
    return;
  }
  make_current_device(*find_part(design.part));
  BENCH_DESIGN_ENV design_env(design, DEV_FAMILY_RW);
  auto* module = new HSSI_RW_FPP_MODULE();
  FPP_PLACE_RESULT placed;
  const bool compiled = bench_compile_steps(module, &placed);
  HSSI_FPP_POWER_SUPPLY* power = nullptr;
  for (HSSI_FPP_FEATURE* f : module->features()) {
    if (auto* p = dynamic_cast<HSSI_FPP_POWER_SUPPLY*>(f)) power = p;
  }
  if (!compiled || power == nullptr || !FPP_PLACEMENT_VERIFIER().verify(*module->get_fpp_device(), *module->get_fpp_design()).empty()) {
    state.SkipWithError("the compile failed or broke the device's rules");
  } else {
    for (auto _ : state) {
      state.PauseTiming();
      evict_caches();
      state.ResumeTiming();
      if (!power->post_process_legal_placement()) {
        state.SkipWithError("the power-supply step failed");
        break;
      }
    }
  }
  state.counters["channels"] = 6.0 * tiles;
  state.counters["voltages"] = static_cast<double>(design.chip->power_region_voltages().size());
  state.SetComplexityN(state.range(0));
  module->cleanup_design();
  module->cleanup_device();
  delete module;
  PFLOW_ENV::get()->reset();
  hssi_destroy_device_data();
  DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace

BENCHMARK(rw_compile)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(place)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(place_rj)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(rw_create_device)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(rw_compile_bonded)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(rw_post)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(rw_power_post)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
