// Generation time of the TERMOLAV device database, from 1 to 256 strips (6 to 1536 channels).
#include <benchmark/benchmark.h>

#include "bench/cold_caches.h"

#include <memory>

#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/devices/tv_generator.h"

namespace {

// The basic and part info are made anew on every call because they are handed over as unique_ptr,
// so one pair could not serve several iterations.
std::unique_ptr<DEV_DEVICE> generate(const TV_CONFIG& config) {
  return tv_generate_device(config, "TV-BENCH", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV),
                            std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011)));
}

void device_gen(benchmark::State& state) {
  TV_CONFIG config;
  config.strips = static_cast<int>(state.range(0));
  std::unique_ptr<DEV_DEVICE> device;
  for (auto _ : state) {
    state.PauseTiming();
    // Destroys the previous iteration's device while the clock is stopped; otherwise the
    // assignment below would free it inside the timed region.
    device.reset();
    evict_caches();
    state.ResumeTiming();
    device = generate(config);
    benchmark::DoNotOptimize(device.get());
  }
  // Runs after the loop, so this build is untimed; the counters below read its device.
  device = generate(config);
  const DYGR_DIE_INFO* dygr = device->get_die_info()->get_dygr_die_info();
  state.counters["channels"] = config.channels();
  state.counters["blocks"] = static_cast<double>(dygr->get_place_info()->block_count());
  state.counters["routing_elements"] = dygr->route_info_data()->get_num_records();
  state.SetComplexityN(state.range(0));
}

}  // namespace

// Sizes are 1, 4, 16, 64 and 256 strips, and the linear fit is against strips, not channels.
BENCHMARK(device_gen)->RangeMultiplier(4)->Range(1, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
