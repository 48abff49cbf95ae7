// The design builder with its placement-framework adapter (TERMOLAV flags) on fully used
// generated TERMOLAV designs: TV-S<N> with a duplex channel on each of its 6N channels, one
// reference clock and one LC PLL per strip. The design file is generated here, read once, and the
// module's device step runs once; each iteration times one build into a fresh placer design that
// already holds the I/O module's cells.
#include <benchmark/benchmark.h>

#include "bench/tv_design_bench.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "host/devices/part_table.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_design_builder.h"
#include "periph/hssi/hssi_fpp_design_builder_if.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_util.h"

namespace {

// A design file that uses every channel of TV-S<strips>: per strip a reference clock, an LC PLL
// and six duplex channels.
std::string full_design_text(int strips) {
  return "design tv_full -part TV-S" + std::to_string(strips) +
         "\n"
         "for {set s 0} {$s < " +
         std::to_string(strips) +
         "} {incr s} {\n"
         "  txpll tv_full|s${s}_pll tv_full|s${s}_rc lc\n"
         "  for {set c 0} {$c < 6} {incr c} {\n"
         "    duplex tv_full|s${s}_ch$c tv_full|s${s}_rc tv_full|s${s}_pll\n"
         "  }\n"
         "}\n";
}

void design_build(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  DESIGN_FILE design;
  if (!read_generated_tv_design(state, "bench_design_build_tv_s" + std::to_string(strips) + ".hssi", full_design_text(strips), &design)) return;
  auto* module = make_tv_bench_module<HSSI_MODULE>(state);
  std::size_t cells = 0;
  std::size_t links = 0;
  for (auto _ : state) {
    start_tv_bench_design(state, module, design);
    HSSI_FPP_DESIGN_BUILDER_IF adapter(module, module->get_common_symbols(), module->get_fpp_design(), nullptr, false);
    HSSI_DESIGN_BUILDER builder(design.netlist.get(), module->get_device_data(), hssi_get_util()->get_device_info(), &adapter, module,
                                false, false);
    benchmark::DoNotOptimize(builder.build());
    state.PauseTiming();
    cells = module->get_fpp_design()->get_cells().size();
    links = module->get_fpp_design()->get_links().size();
    state.ResumeTiming();
  }
  finish_tv_design_bench(state, strips, design, cells, links, module);
}

}  // namespace

BENCHMARK(design_build)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
