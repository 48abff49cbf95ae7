// Cold caches for the design-side benchmarks. A compilation runs each step once, on data that the
// steps before it (reading the design, building the device) have pushed out of the caches; a
// benchmark that repeats a step on the same data instead keeps a small design cache-resident from
// one iteration to the next while a large one is not, which measures the cache size rather than
// the step. `evict_caches()`, called with the timer paused, writes a buffer larger than the
// last-level cache so that every iteration starts as the compilation's one run does. Set
// HSSI_BENCH_WARM=1 to skip it and measure with warm caches.
//
// Its first call also keeps freed memory in the process (see bench_keep_freed_memory).
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

// Each iteration frees what the previous one made and allocates it again. By default glibc hands
// part of the freed memory back to the kernel, and how much depends on the size of what was
// freed (it raises its trim and mmap thresholds after the first large blocks): a 256-strip device
// lost about 15 MB per iteration while a 64-strip one lost nothing, so the larger step alone paid
// page faults in the timed region to get the memory back. With trimming and mmap off every
// iteration reuses the same memory at every size, and the timer measures the step's own work.
inline void bench_keep_freed_memory() {
  static const bool kept = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
  }();
  benchmark::DoNotOptimize(kept);
}

inline bool bench_keeps_caches_warm() {
  static const bool warm = [] {
    const char* value = std::getenv("HSSI_BENCH_WARM");
    return value != nullptr && value[0] != '\0' && value[0] != '0';
  }();
  return warm;
}

inline void evict_caches() {
  bench_keep_freed_memory();
  if (bench_keeps_caches_warm()) return;
  // 256 MiB: well above the last-level cache of the machines the benchmarks run on (smaller
  // buffers still left part of a 64-strip design cached on the reference machine).
  static std::vector<unsigned char> buffer(std::size_t{256} << 20);
  static unsigned char round = 0;
  ++round;
  for (std::size_t i = 0; i < buffer.size(); i += 64) buffer[i] = static_cast<unsigned char>(buffer[i] + round);
  benchmark::DoNotOptimize(buffer.data());
  benchmark::ClobberMemory();
}
