// A whole TERMOLAV compile of a fully used generated design: TV-S<N> with, per strip, an LC PLL
// on its reference clock with an x6-bonded group of duplex channels (every channel of the strip),
// a PMA AUX block and two accepted supply voltages. Timed, as the flow runs them: the module and
// its device (the core routing, the I/O module's pins, create_device and its checks), the design
// (the I/O module's cells, create_design and the steps up to the optional constraints), the
// placement with the module's callbacks, and the post-placement pass (modify_placement,
// post_process_legal_placement, annotation and report). Not timed: reading the design file
// afresh for each iteration (the pass rewrites the netlist), then evicting the caches, the
// placement verifier that checks every placement (a failed check stops the benchmark), and the
// clean-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/tv_design_bench.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cdb.h"
#include "host/periph/cio.h"
#include "host/periph/cio_module.h"
#include "host/periph/rcf.h"
#include "periph/hssi/hssi_module.h"

namespace {

// The steps of one compile after the module exists, in the flow's order; false when one fails.
bool compile(HSSI_MODULE* module, FPP_PLACE_RESULT* placed) {
  FPP_DEVICE* device = module->get_fpp_device();
  fpp_make_core_routing(device);
  CIO_PERIPH_MODULE::create_device(device, DMGR_UTILITY::get_current_device());
  if (!module->netlist_read_assignments() || !module->netlist_legalize_without_design() || !module->create_device() ||
      !module->validate_device() || !module->alter_device()) {
    return false;
  }
  module->reset_design();
  CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), PFLOW_ENV::get()->netlist());
  CIO_PERIPH_MODULE::place_assigned_pads(module->get_fpp_design(), device);
  return module->create_design() && module->validate_design() && module->alter_design() && module->netlist_legalize_with_design() &&
         module->auto_promote_io_std() && module->pre_placement_legality_checks() && module->add_optional_constraints() &&
         fpp_place_design(module, placed) && module->modify_placement() && module->post_process_legal_placement() &&
         module->post_placement_annotation_op() && module->generate_post_placement_report();
}

void tv_compile(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  const std::string path = "bench_tv_compile_s" + std::to_string(strips) + ".hssi";
  const std::string text = tv_bonded_design_text(strips);
  {
    // Makes the part current once and checks that the text reads.
    DESIGN_FILE first;
    if (!read_generated_tv_design(state, path, text, &first)) return;
    PFLOW_ENV::get()->reset();
  }
  CIO_DEFAULT_IO_STD_CHANGER io_std_changer;
  RCF_INTERFACE_WRAPPER router_constraints;
  std::size_t cells = 0;
  std::size_t links = 0;
  std::size_t atoms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh netlist: the last iteration's pass rewrote its own.
    auto design = std::make_unique<DESIGN_FILE>();
    std::string error;
    if (!hssi_design_file_read_text(text, path, design.get(), &error, DESIGN_FILE_LIMITS(), false)) {
      state.SkipWithError(error.c_str());
      break;
    }
    if (!design->chip) design->chip = std::make_unique<CDB_CHIP_DB_ENTRY>(design->netlist.get());
    if (!design->bpm) design->bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
    AMM_ATOM_MOD_UTILITY amu(design->netlist.get());
    PFLOW_ENV* env = PFLOW_ENV::get();
    env->set_base_family(DEV_FAMILY_TERMOLAV);
    env->set_user_family(DEV_FAMILY_TERMOLAV);
    env->set_netlist(design->netlist.get());
    env->set_chip_db_entry(design->chip.get());
    env->set_amu(&amu);
    env->set_bpm(design->bpm.get());
    env->set_default_io_std_changer(&io_std_changer);
    env->set_dynamic_router_constraints(&router_constraints);
    atoms = design->atom_count;
    evict_caches();  // a compilation runs once: no step finds its data warm from the last run
    state.ResumeTiming();

    auto* module = new HSSI_MODULE();
    FPP_PLACE_RESULT placed;
    const bool compiled = compile(module, &placed);

    state.PauseTiming();
    FPP_PLACEMENT_VERIFIER verifier;
    const bool legal = compiled && verifier.verify(*module->get_fpp_device(), *module->get_fpp_design()).empty();
    cells = module->get_fpp_design()->get_cells().size();
    links = module->get_fpp_design()->get_links().size();
    module->cleanup_design();
    module->cleanup_device();
    delete module;
    env->reset();
    if (!compiled || !legal) {
      state.SkipWithError(compiled ? "the placement breaks the device's rules" : ("the compile failed at " + placed.failed_cell).c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["channels"] = 6.0 * strips;
  state.counters["atoms"] = static_cast<double>(atoms);
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["links"] = static_cast<double>(links);
  state.SetComplexityN(state.range(0));
  hssi_destroy_device_data();
  DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace

BENCHMARK(tv_compile)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
