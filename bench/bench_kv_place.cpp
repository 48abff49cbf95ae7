// kv_place/<strips>: the placement step alone (with the KOLVANEV module's callbacks) of a whole
// compile of 16 bonded groups on KV-S<N>: each group its own reference clock, a CDR PLL used as
// transmit PLL and three duplex channels bonded on the first channel's CGB. The design stays the
// same while the part grows, so the time shows what the callbacks cost per candidate location
// (the channel order by bonded span, the reference-clock pad order, the CPRI rule). The steps
// before and after the placement run untimed, as does the placement verifier.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/compile_bench.h"
#include "periph/hssi/hssi_module_kv.h"

namespace {

constexpr int k_groups = 16;

std::string design_text(int strips) {
  std::string text = "design b -part KV-S" + std::to_string(strips) + "\n";
  for (int g = 0; g < k_groups; ++g) {
    const std::string group = "b|g" + std::to_string(g);
    text += "kv_bonded_group " + group + " " + group + "|rc " + group + "|pll 3 -pll cdr\n";
  }
  return text;
}

void kv_place(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_MODULE_KV>(state, design_text(strips), "bench_kv_place_s" + std::to_string(strips) + ".hssi", DEV_FAMILY_KOLVANEV,
                                    3.0 * k_groups, true);
}

}  // namespace

BENCHMARK(kv_place)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
