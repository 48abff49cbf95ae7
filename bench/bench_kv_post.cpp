// The KOLVANEV module's post-placement step (HSSI_MODULE_KV::post_process_legal_placement) alone,
// on placed KV-S<N> designs of 4 to 256 strips: per strip a reference clock, a CDR PLL used as
// transmit PLL, two duplex channels and a bonded pair on it, so that the step rotates clock inputs,
// merges, numbers the reconfiguration interfaces and runs its checks over every strip. The rest of
// the compile and the placement verifier are untimed (bench/compile_bench.h).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/compile_bench.h"
#include "periph/hssi/hssi_module_kv.h"

namespace {

std::string kv_post_design_text(int strips) {
  return "design kv_post -part KV-S" + std::to_string(strips) + "\nfor {set s 0} {$s < " + std::to_string(strips) +
         "} {incr s} {\n"
         "  refclk kv_post|s${s}_rc\n"
         "  txpll kv_post|s${s}_pll kv_post|s${s}_rc cdr\n"
         "  duplex kv_post|s${s}_ch0 kv_post|s${s}_rc kv_post|s${s}_pll\n"
         "  duplex kv_post|s${s}_ch1 kv_post|s${s}_rc kv_post|s${s}_pll\n"
         "  bonded_group kv_post|s${s}_bg kv_post|s${s}_rc kv_post|s${s}_pll 2\n"
         "}\n";
}

void kv_post(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_MODULE_KV>(state, kv_post_design_text(strips), "bench_kv_post_s" + std::to_string(strips) + ".hssi",
                                    DEV_FAMILY_KOLVANEV, 4.0 * strips, false, true);
}

}  // namespace

BENCHMARK(kv_post)->RangeMultiplier(4)->Range(4, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
