// The reconfiguration operation on placed TERMOLAV designs: the operation's build (discovery of
// the controllers, their interface cell groups, the memory files' checks and copies) and its work
// (physical mapping, the words written, the RAM slices reloaded), timed together.
//   reconfig/<interfaces>: one controller over that many FXMM interfaces, one per duplex channel;
//   reconfig_controllers/<n>: n controllers of four interfaces each.
// Not timed: the design (x6-bonded groups of duplex channels on every strip of the generated part)
// is read, its device and design steps run and it is placed once, and the placement verifier
// checks it; every iteration then makes a fresh operation.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/tv_design_bench.h"
#include "host/base/fio.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/periph/cio.h"
#include "host/periph/cio_module.h"
#include "host/periph/rcf.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_reconfig_op.h"

namespace {

namespace fs = std::filesystem;

std::string word(unsigned long long value) {
  std::string out;
  for (int i = 31; i >= 0; --i) out += ((value >> i) & 1) != 0 ? '1' : '0';
  return out;
}

// A memory of four words per interface, interface i on physical interface i.
void write_memory(const fs::path& path, int interfaces) {
  std::ofstream out(path);
  out << "width 32\ndepth " << 4 * interfaces << "\n";
  for (int a = 0; a < 4 * interfaces; ++a) out << a << " " << word(a % 4 == 0 ? static_cast<unsigned long long>(a / 4) << 3 : 0) << "\n";
}

// The design: `controllers` controllers of `per_controller` interfaces, one interface per channel
// in strip order; each controller's memory file written beside it.
std::string design_text(const fs::path& dir, int controllers, int per_controller) {
  const int channels = controllers * per_controller;
  const int strips = (channels + 5) / 6;
  std::string text = tv_bonded_design_text(strips);
  for (int c = 0; c < controllers; ++c) {
    const std::string mif = (dir / ("ctrl" + std::to_string(c) + ".mif")).string();
    write_memory(mif, per_controller);
    std::string list;
    for (int i = 0; i < per_controller; ++i) {
      const int ch = c * per_controller + i;
      const std::string g = "tv_full|s" + std::to_string(ch / 6) + "_g|ch" + std::to_string(ch % 6);
      text += "fxmm tv_full|fx" + std::to_string(ch) + " " + g + "|tx_buf " + g + "|rx_buf " + g + "|cdr\n";
      list += " tv_full|fx" + std::to_string(ch) + " " + std::to_string(i);
    }
    text += "tv_reconfig_controller tv_full|rc" + std::to_string(c) + " " + mif + " {" + list + "}\n";
  }
  return text;
}

void run(benchmark::State& state, int controllers, int per_controller) {
  const fs::path dir = fs::temp_directory_path() / ("bench_reconfig_" + std::to_string(::getpid()) + "_" + std::to_string(controllers) + "_" +
                                                    std::to_string(per_controller));
  fs::create_directories(dir);
  gen_set_db_dir_path((dir / "db").string());
  const std::string text = design_text(dir, controllers, per_controller);
  DESIGN_FILE design;
  if (!read_generated_tv_design(state, (dir / "design.hssi").string(), text, &design)) return;
  if (!design.chip) design.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(design.netlist.get());
  if (!design.bpm) design.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
  AMM_ATOM_MOD_UTILITY amu(design.netlist.get());
  CIO_DEFAULT_IO_STD_CHANGER io_std_changer;
  RCF_INTERFACE_WRAPPER router_constraints;
  PFLOW_ENV* env = PFLOW_ENV::get();
  env->set_chip_db_entry(design.chip.get());
  env->set_amu(&amu);
  env->set_bpm(design.bpm.get());
  env->set_default_io_std_changer(&io_std_changer);
  env->set_dynamic_router_constraints(&router_constraints);
  auto* module = make_tv_bench_module<HSSI_MODULE>(state);
  module->reset_design();
  CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), design.netlist.get());
  CIO_PERIPH_MODULE::place_assigned_pads(module->get_fpp_design(), module->get_fpp_device());
  FPP_PLACE_RESULT placed;
  if (!module->create_design() || !module->validate_design() || !module->alter_design() || !module->pre_placement_legality_checks() ||
      !fpp_place_design(module, &placed)) {
    state.SkipWithError(("the design does not place: " + placed.failed_cell).c_str());
  } else if (!FPP_PLACEMENT_VERIFIER().verify(*module->get_fpp_device(), *module->get_fpp_design()).empty()) {
    state.SkipWithError("the placement breaks the device's rules");
  }
  std::size_t groups = 0;
  for (auto _ : state) {
    if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
    HSSI_RECONFIG_OP::create();
    HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
    if (!op->build() || !op->work()) {
      state.SkipWithError("the reconfiguration operation failed");
      break;
    }
    state.PauseTiming();
    groups = op->get_controller_group_vec() != nullptr ? op->get_controller_group_vec()->size() : 0;
    HSSI_RECONFIG_OP::destroy();
    state.ResumeTiming();
  }
  state.counters["controllers"] = static_cast<double>(groups);
  state.counters["interfaces"] = static_cast<double>(controllers * per_controller);
  state.SetComplexityN(controllers * per_controller);
  module->cleanup_design();
  module->cleanup_device();
  delete module;
  env->reset();
  hssi_destroy_device_data();
  DMGR_UTILITY::set_current_device(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

void reconfig(benchmark::State& state) { run(state, 1, static_cast<int>(state.range(0))); }
void reconfig_controllers(benchmark::State& state) { run(state, static_cast<int>(state.range(0)), 4); }

}  // namespace

BENCHMARK(reconfig)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(reconfig_controllers)->RangeMultiplier(4)->Range(1, 64)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
