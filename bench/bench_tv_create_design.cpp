// The TERMOLAV module's whole design step (HSSI_MODULE::create_design) on fully used generated
// TERMOLAV designs: TV-S<N> with an x6-bonded group of duplex channels on each strip's LC PLL, a
// PMA AUX block and an FXMM interface per strip. The design file is generated and read once and
// the device step runs once; each iteration starts a fresh placer design with the I/O module's
// cells (not timed), times the step, and gives back what the step took (not timed).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/tv_design_bench.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module.h"

namespace {

void tv_create_design(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  DESIGN_FILE design;
  const std::string text = tv_bonded_design_text(strips, "  fxmm tv_full|s${s}_fx tv_full|s${s}_g|ch0|tx_buf tv_full|s${s}_g|ch0|rx_buf\n");
  if (!read_generated_tv_design(state, "bench_tv_create_design_s" + std::to_string(strips) + ".hssi", text, &design)) return;
  AMM_ATOM_MOD_UTILITY amu(design.netlist.get());
  PFLOW_ENV::get()->set_amu(&amu);
  auto* module = make_tv_bench_module<HSSI_MODULE>(state);
  std::size_t cells = 0;
  std::size_t links = 0;
  for (auto _ : state) {
    start_tv_bench_design(state, module, design);
    if (!module->create_design()) state.SkipWithError("create_design failed");
    state.PauseTiming();
    cells = module->get_fpp_design()->get_cells().size();
    links = module->get_fpp_design()->get_links().size();
    module->cleanup_design();
    state.ResumeTiming();
  }
  finish_tv_design_bench(state, strips, design, cells, links, module);
}

}  // namespace

BENCHMARK(tv_create_design)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
