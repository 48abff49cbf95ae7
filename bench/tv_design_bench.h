// Set-up and tear-down shared by the benchmarks that run on a generated TERMOLAV design: the
// design text is read once, the part becomes the current device and the families and netlist are
// set; at the end the design's counters are reported and the module and
// device data are released.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "bench/cold_caches.h"
#include "host/devices/part_table.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_util.h"

// Reads `text` as a design file into `design` and makes it the compilation's design on its part;
// answers false (the benchmark skipped) when the file does not read. The script runs in this
// process: the isolated reader forks, and a fork of a process that already holds the earlier
// runs' freed heap leaves that heap copy-on-write, so the timed loop would pay a write-protect
// fault per page it reuses (about 220 faults and several ms of system time per iteration at 256
// strips). A compilation reads its design once, before it builds the device and the design.
inline bool read_generated_tv_design(benchmark::State& state, const std::string& path, const std::string& text,
                                     DESIGN_FILE* design) {
  msg_set_output(nullptr);
  std::string error;
  const bool read = hssi_design_file_read_text(text, path, design, &error, DESIGN_FILE_LIMITS(), false);
  if (!read) {
    state.SkipWithError(error.c_str());
    return false;
  }
  make_current_device(*find_part(design->part));
  PFLOW_ENV::get()->set_base_family(DEV_FAMILY_TERMOLAV);
  PFLOW_ENV::get()->set_user_family(DEV_FAMILY_TERMOLAV);
  PFLOW_ENV::get()->set_netlist(design->netlist.get());
  return true;
}

// A TERMOLAV design on TV-S<strips> that uses every channel: per strip an LC PLL on its reference
// clock with an x6-bonded group of duplex channels, a PMA AUX block, two accepted supply voltages
// of the first channel's TX buffer, and `per_strip` (design-file lines using ${s}) after them.
// With `stride` 2 only every other strip (0, 2, 4, ...) is used.
inline std::string tv_bonded_design_text(int strips, const std::string& per_strip = "", int stride = 1) {
  return "design tv_full -part TV-S" + std::to_string(strips) + "\nfor {set s 0} {$s < " + std::to_string(strips) +
         "} {incr s " + std::to_string(stride) + "} {\n"
         "  tv_txpll tv_full|s${s}_pll tv_full|s${s}_rc lc\n"
         "  tv_bonded_group tv_full|s${s}_g tv_full|s${s}_rc tv_full|s${s}_pll 6\n"
         "  pma_aux tv_full|s${s}_aux\n"
         "  supply_voltages tv_full|s${s}_g|ch0|tx_buf 9 14\n" +
         per_strip + "}\n";
}

// A sparse TERMOLAV design on TV-S<strips>: every other strip used as tv_bonded_design_text uses
// each, its reference-clock pad assigned to the strip's dedicated pin. The used strips' clusters
// do not come first in the device's order of free locations, so the placer's candidates must
// come from what is free near them, not from a scan of the device.
inline std::string tv_sparse_design_text(int strips) {
  return tv_bonded_design_text(strips, "  assign tv_full|s${s}_rc|pad LOCATION PIN_S${s}_REFCLK_P\n", 2);
}

// A module of type M on the current device after its device step, with the core's routing and
// the I/O module's pins made first, as the flow does.
template <class M>
M* make_tv_bench_module(benchmark::State& state) {
  auto* module = new M();
  fpp_make_core_routing(module->get_fpp_device());
  CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
  if (!module->create_device()) state.SkipWithError("create_device failed");
  return module;
}

// Starts a fresh placer design holding the I/O module's cells, with the timer paused and the caches
// cold.
inline void start_tv_bench_design(benchmark::State& state, HSSI_MODULE* module, const DESIGN_FILE& design) {
  state.PauseTiming();
  module->reset_design();
  CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), design.netlist.get());
  evict_caches();
  state.ResumeTiming();
}

// Reports the design's size counters, then releases the module, the flow's state and the device.
inline void finish_tv_design_bench(benchmark::State& state, int strips, const DESIGN_FILE& design, std::size_t cells,
                                   std::size_t links, HSSI_MODULE* module) {
  state.counters["channels"] = 6.0 * strips;
  state.counters["atoms"] = static_cast<double>(design.atom_count);
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["links"] = static_cast<double>(links);
  state.SetComplexityN(state.range(0));
  module->cleanup_device();
  delete module;
  PFLOW_ENV::get()->reset();
  hssi_destroy_device_data();
  DMGR_UTILITY::set_current_device(nullptr);
}
