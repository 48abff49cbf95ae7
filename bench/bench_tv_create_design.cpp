// The TERMOLAV module's whole design step (HSSI_MODULE::create_design) on fully used generated
// TERMOLAV designs: TV-S<N> with an x6-bonded group of duplex channels on each strip's LC PLL, a
// PMA AUX block and an FXMM interface per strip. The design file is generated and read once and
// the device step runs once; each iteration starts a fresh placer design with the I/O module's
// cells (not timed), times the step, and gives back what the step took (not timed).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/tv_design_bench.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/amm.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module.h"

namespace {

std::string full_design_text(int strips) {
  return "design tv_full -part TV-S" + std::to_string(strips) +
         "\n"
         "for {set s 0} {$s < " +
         std::to_string(strips) +
         "} {incr s} {\n"
         "  tv_txpll tv_full|s${s}_pll tv_full|s${s}_rc lc\n"
         "  tv_bonded_group tv_full|s${s}_g tv_full|s${s}_rc tv_full|s${s}_pll 6\n"
         "  pma_aux tv_full|s${s}_aux\n"
         "  fxmm tv_full|s${s}_fx tv_full|s${s}_g|ch0|tx_buf tv_full|s${s}_g|ch0|rx_buf\n"
         "  supply_voltages tv_full|s${s}_g|ch0|tx_buf 9 14\n"
         "}\n";
}

void tv_create_design(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  DESIGN_FILE design;
  if (!read_generated_tv_design(state, "bench_tv_create_design_s" + std::to_string(strips) + ".hssi", full_design_text(strips), &design)) {
    return;
  }
  AMM_ATOM_MOD_UTILITY amu(design.netlist.get());
  PFLOW_ENV::get()->set_amu(&amu);
  auto* module = new HSSI_MODULE();
  fpp_make_core_routing(module->get_fpp_device());
  CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
  if (!module->create_device()) state.SkipWithError("create_device failed");
  std::size_t cells = 0;
  std::size_t links = 0;
  for (auto _ : state) {
    state.PauseTiming();
    module->reset_design();
    CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), design.netlist.get());
    state.ResumeTiming();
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
