// kv_compile/<strips>: a whole KOLVANEV compile of a fully used generated design: KV-S<N> with, per
// strip, a CDR PLL used as transmit PLL on the strip's reference clock and a control-plane bonded
// group of five duplex channels on it (the five channels and the PLL's channel use every channel
// site of the strip). Timed, as the flow runs them: the module and its device (the core routing,
// the I/O module's pins, create_device and its checks), the design (the I/O module's cells,
// create_design and the steps up to the optional constraints), the placement with the module's
// callbacks, and the post-placement pass (the control-plane bonding fix-up with its contiguity
// check among them). Not timed: reading the design file afresh for each iteration (the pass
// rewrites the netlist), evicting the caches, the placement verifier that checks every placement
// (a failed check stops the benchmark), and the clean-up.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/compile_bench.h"
#include "periph/hssi/hssi_module_kv.h"

namespace {

std::string kv_bonded_design_text(int strips) {
  return "design kv_full -part KV-S" + std::to_string(strips) + "\nfor {set s 0} {$s < " + std::to_string(strips) +
         "} {incr s} {\n"
         "  kv_refclk kv_full|s${s}_rc\n"
         "  kv_txpll kv_full|s${s}_pll kv_full|s${s}_rc cdr\n"
         "  kv_bonded_group kv_full|s${s}_g kv_full|s${s}_rc kv_full|s${s}_pll 5\n"
         "}\n";
}

void kv_compile(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_MODULE_KV>(state, kv_bonded_design_text(strips), "bench_kv_compile_s" + std::to_string(strips) + ".hssi",
                                    DEV_FAMILY_KOLVANEV, 5.0 * strips);
}

}  // namespace

BENCHMARK(kv_compile)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
