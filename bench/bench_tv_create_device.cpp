// The TERMOLAV device step (HSSI_MODULE::create_device) on generated devices of 1 to 256 strips
// (6 to 1536 channels). Each iteration times one create_device of a freshly made module; making
// the module (which builds the transceiver view) and deleting it are not timed.
#include <benchmark/benchmark.h>

#include "bench/cold_caches.h"

#include <string>

#include "host/devices/part_table.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_util.h"

namespace {

void use_part(int strips) {
  const PART_RECORD* part = find_part("TV-S" + std::to_string(strips));
  make_current_device(*part);
  PFLOW_ENV::get()->set_base_family(DEV_FAMILY_TERMOLAV);
  PFLOW_ENV::get()->set_user_family(DEV_FAMILY_TERMOLAV);
}

void tv_create_device(benchmark::State& state) {
  msg_set_output(nullptr);
  use_part(static_cast<int>(state.range(0)));
  std::size_t locations = 0;
  std::size_t rr_nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* module = new HSSI_MODULE();
    fpp_make_core_routing(module->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
    evict_caches();
    state.ResumeTiming();
    benchmark::DoNotOptimize(module->create_device());
    state.PauseTiming();
    locations = module->get_fpp_device()->locations().size();
    rr_nodes = module->get_fpp_device()->rr_nodes().size();
    module->cleanup_device();
    delete module;
    state.ResumeTiming();
  }
  state.counters["channels"] = 6.0 * static_cast<double>(state.range(0));
  state.counters["locations"] = static_cast<double>(locations);
  state.counters["rr_nodes"] = static_cast<double>(rr_nodes);
  state.SetComplexityN(state.range(0));
  hssi_destroy_device_data();
  DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace

BENCHMARK(tv_create_device)->RangeMultiplier(4)->Range(1, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
