// floorplan_checks/<strips>: the floorplanner's two runs before placement (the checks and the
// placer-guide run: design analysis with every location constraint, clock, bonding and capacity
// rules, the floorplan report) on the fully used design of bench_tv_compile with every pin
// assigned: each strip's reference clock and every channel's receive and transmit pins. Each
// iteration makes a fresh placer design with the I/O module's cells and the assigned pads placed,
// runs create_design (untimed, with cold caches after it), times the two runs, and gives back
// what the design step took (untimed).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/tv_design_bench.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_module.h"

namespace {

void floorplan_checks(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  DESIGN_FILE design;
  const std::string text = tv_bonded_design_text(strips,
                                                 "  assign tv_full|s${s}_rc|pad LOCATION PIN_S${s}_REFCLK_P\n"
                                                 "  for {set c 0} {$c < 6} {incr c} {\n"
                                                 "    assign tv_full|s${s}_g|ch${c}|rx_pad LOCATION PIN_S${s}_CH${c}_RXP\n"
                                                 "    assign tv_full|s${s}_g|ch${c}|tx_pad LOCATION PIN_S${s}_CH${c}_TXP\n"
                                                 "  }\n");
  if (!read_generated_tv_design(state, "bench_floorplan_checks_s" + std::to_string(strips) + ".hssi", text, &design)) return;
  AMM_ATOM_MOD_UTILITY amu(design.netlist.get());
  PFLOW_ENV::get()->set_amu(&amu);
  auto* module = make_tv_bench_module<HSSI_MODULE>(state);
  std::size_t cells = 0;
  std::size_t links = 0;
  for (auto _ : state) {
    state.PauseTiming();
    module->reset_design();
    CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), design.netlist.get());
    CIO_PERIPH_MODULE::place_assigned_pads(module->get_fpp_design(), module->get_fpp_device());
    HSSI_ERROR_MESSAGE* holder = module->create_design() ? HSSI_ERROR_MESSAGE::get_singleton() : nullptr;
    if (holder == nullptr) {
      state.SkipWithError("create_design failed");
      break;
    }
    evict_caches();
    state.ResumeTiming();
    const bool checked = holder->pre_placement_checks();
    holder->add_optional_constraints();
    state.PauseTiming();
    if (!checked) {
      state.SkipWithError("the floorplanner's checks failed");
      break;
    }
    cells = module->get_fpp_design()->get_cells().size();
    links = module->get_fpp_design()->get_links().size();
    module->cleanup_design();
    state.ResumeTiming();
  }
  finish_tv_design_bench(state, strips, design, cells, links, module);
}

}  // namespace

BENCHMARK(floorplan_checks)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
