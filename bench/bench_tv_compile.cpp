// tv_compile/<strips>: a whole TERMOLAV compile of a fully used generated design: TV-S<N> with, per strip, an LC PLL
// on its reference clock with an x6-bonded group of duplex channels (every channel of the strip),
// a PMA AUX block and two accepted supply voltages. Timed, as the flow runs them: the module and
// its device (the core routing, the I/O module's pins, create_device and its checks), the design
// (the I/O module's cells, create_design and the steps up to the optional constraints), the
// placement with the module's callbacks, and the post-placement pass (modify_placement,
// post_process_legal_placement, annotation and report). Not timed: reading the design file
// afresh for each iteration (the pass rewrites the netlist), then evicting the caches, the
// placement verifier that checks every placement (a failed check stops the benchmark), and the
// clean-up.
// place/<strips>: the placement step alone (with the module's callbacks) of a whole compile of a
// sparse design: every other strip of TV-S<N> used in the same way, each with its reference
// clock assigned to its dedicated pin; the steps before and after it run untimed.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/compile_bench.h"
#include "bench/tv_design_bench.h"
#include "periph/hssi/hssi_module.h"

namespace {

void tv_compile(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_MODULE>(state, tv_bonded_design_text(strips), "bench_tv_compile_s" + std::to_string(strips) + ".hssi",
                                 DEV_FAMILY_TERMOLAV, 6.0 * strips);
}

// The placement step alone of a whole compile of the sparse design (every other strip used,
// each with its reference clock assigned to its pin).
void place(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  run_compile_bench<HSSI_MODULE>(state, tv_sparse_design_text(strips), "bench_place_sparse_s" + std::to_string(strips) + ".hssi",
                                 DEV_FAMILY_TERMOLAV, 6.0 * ((strips + 1) / 2), true);
}

}  // namespace

BENCHMARK(tv_compile)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(place)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
