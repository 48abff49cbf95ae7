// The KOLVANEV design step (HSSI_MODULE_KV::create_design) on generated KV-S<N> parts of 4 to 256
// strips, each strip used by a reference clock, a CDR PLL used as transmit PLL and four duplex
// channels on it. Each iteration times one create_design on a fresh design of a module whose
// device step ran before; the module, its device step, the I/O module's cells and the
// reconfiguration operation's end are not timed.
#include <benchmark/benchmark.h>

#include "bench/cold_caches.h"

#include <memory>
#include <string>

#include "host/devices/part_table.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_reconfig_op.h"

namespace {

std::string design_text(int strips) {
  std::string text = "design b -part KV-S" + std::to_string(strips) + "\n";
  for (int s = 0; s < strips; ++s) {
    const std::string strip = "b|s" + std::to_string(s);
    text += "kv_txpll " + strip + "|pll " + strip + "|rc cdr\n";
    for (int c = 0; c < 4; ++c) text += "kv_duplex " + strip + "|ch" + std::to_string(c) + " " + strip + "|rc " + strip + "|pll\n";
  }
  return text;
}

void kv_create_design(benchmark::State& state) {
  msg_set_output(nullptr);
  const int strips = static_cast<int>(state.range(0));
  DESIGN_FILE design;
  std::string error;
  if (!hssi_design_file_read_text(design_text(strips), "bench.hssi", &design, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  make_current_device(*find_part(design.part));
  PFLOW_ENV::get()->set_base_family(DEV_FAMILY_KOLVANEV);
  PFLOW_ENV::get()->set_user_family(DEV_FAMILY_KOLVANEV);
  PFLOW_ENV::get()->set_netlist(design.netlist.get());
  PFLOW_ENV::get()->set_chip_db_entry(design.chip.get());
  AMM_ATOM_MOD_UTILITY amu(design.netlist.get());
  PFLOW_ENV::get()->set_amu(&amu);
  auto* module = new HSSI_MODULE_KV();
  fpp_make_core_routing(module->get_fpp_device());
  CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
  module->create_device();
  std::size_t cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    module->cleanup_design();
    if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
    module->reset_design();
    CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), design.netlist.get());
    evict_caches();
    state.ResumeTiming();
    benchmark::DoNotOptimize(module->create_design());
    state.PauseTiming();
    cells = module->get_fpp_design()->get_cells().size();
    state.ResumeTiming();
  }
  module->cleanup_design();
  if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
  delete static_cast<PCC_MODULE*>(module);
  state.counters["channels"] = 4.0 * strips;
  state.counters["cells"] = static_cast<double>(cells);
  state.SetComplexityN(state.range(0));
  PFLOW_ENV::get()->set_amu(nullptr);
  PFLOW_ENV::get()->set_netlist(nullptr);
  PFLOW_ENV::get()->set_chip_db_entry(nullptr);
  DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace

BENCHMARK(kv_create_design)->RangeMultiplier(4)->Range(4, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
