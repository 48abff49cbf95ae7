// A whole RW compile of a fully used generated design: RW-S<N> (N six-channel tiles) with, per
// tile, a reference clock, an LC PLL on it and a duplex channel on every channel of the tile. The
// timed steps and what is left untimed are those of bench/compile_bench.h.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/compile_bench.h"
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

void rw_compile(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_RW_FPP_MODULE>(state, rw_full_design_text(tiles), "bench_rw_compile_s" + std::to_string(tiles) + ".hssi",
                                        DEV_FAMILY_RW, 6.0 * tiles);
}

}  // namespace

BENCHMARK(rw_compile)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
