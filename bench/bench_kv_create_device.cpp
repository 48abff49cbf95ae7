// The KOLVANEV device step (HSSI_MODULE_KV::create_device) on generated KV-S<N> devices of 4 to
// 256 strips. Each iteration times one create_device of a freshly made module on the I/O module's
// locations; making the module, the I/O device side and deleting the module are not timed. The
// routing data stays loaded between iterations (the first iteration of a size loads it).
#include <benchmark/benchmark.h>

#include "bench/cold_caches.h"

#include <string>

#include "host/devices/part_table.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module_kv.h"

namespace {

void kv_create_device(benchmark::State& state) {
  msg_set_output(nullptr);
  make_current_device(*find_part("KV-S" + std::to_string(state.range(0))));
  PFLOW_ENV::get()->set_base_family(DEV_FAMILY_KOLVANEV);
  PFLOW_ENV::get()->set_user_family(DEV_FAMILY_KOLVANEV);
  std::size_t locations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* module = new HSSI_MODULE_KV();
    fpp_make_core_routing(module->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
    evict_caches();
    state.ResumeTiming();
    benchmark::DoNotOptimize(module->create_device());
    state.PauseTiming();
    locations = module->get_fpp_device()->locations().size();
    delete static_cast<PCC_MODULE*>(module);
    state.ResumeTiming();
  }
  state.counters["channels"] = 6.0 * static_cast<double>(state.range(0));
  state.counters["locations"] = static_cast<double>(locations);
  state.SetComplexityN(state.range(0));
  DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace

BENCHMARK(kv_create_device)->RangeMultiplier(4)->Range(4, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
