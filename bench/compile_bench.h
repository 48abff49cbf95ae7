// The loop shared by the benchmarks that time a whole compile: each iteration reads the design
// afresh (untimed), evicts the caches, then times the module's construction and the flow's
// steps (netlist steps, device with the core routing and the I/O module's pins, design with the
// I/O module's cells, the steps before placement, the placement, the post-placement steps), or
// the placement alone; the placement verifier and the clean-up are untimed, and a failed compile
// or check stops the benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/cold_caches.h"
#include "host/devices/part_table.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pcc_strip_clusters.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio.h"
#include "host/periph/cio_module.h"
#include "host/periph/rcf.h"
#include "periph/hssi/hssi_util.h"

// The flow environment of a read design, as the flow sets it: the design's chip entry and
// boundary-port manager (made when the design has none), an atom-modification utility, the
// default I/O-standard changer and the router constraints, and the family.
class BENCH_DESIGN_ENV {
 public:
  BENCH_DESIGN_ENV(DESIGN_FILE& design, DEV_FAMILY_ENUM family) : m_amu(design.netlist.get()) {
    if (!design.chip) design.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(design.netlist.get());
    if (!design.bpm) design.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
    PFLOW_ENV* env = PFLOW_ENV::get();
    env->set_base_family(family);
    env->set_user_family(family);
    env->set_netlist(design.netlist.get());
    env->set_chip_db_entry(design.chip.get());
    env->set_amu(&m_amu);
    env->set_bpm(design.bpm.get());
    env->set_default_io_std_changer(&m_io_std_changer);
    env->set_dynamic_router_constraints(&m_router_constraints);
  }
  BENCH_DESIGN_ENV(const BENCH_DESIGN_ENV&) = delete;
  BENCH_DESIGN_ENV& operator=(const BENCH_DESIGN_ENV&) = delete;

 private:
  AMM_ATOM_MOD_UTILITY m_amu;
  CIO_DEFAULT_IO_STD_CHANGER m_io_std_changer;
  RCF_INTERFACE_WRAPPER m_router_constraints;
};

// The steps of one compile after the module exists, in the flow's order; false when one fails.
// With `placement_only` set, the timer runs for the placement alone: it is paused for the steps
// before and after it, and the caches are evicted right before it, as the steps before it would
// have pushed its data out. `post_placement_only` does the same for the module's post-placement
// step.
template <class M>
bool bench_compile_steps(M* module, FPP_PLACE_RESULT* placed, benchmark::State* placement_only = nullptr,
                         benchmark::State* post_placement_only = nullptr) {
  benchmark::State* paused = placement_only != nullptr ? placement_only : post_placement_only;
  if (paused != nullptr) paused->PauseTiming();
  // A failed step ends the compile with the timer running again, as the caller expects it.
  auto fail = [&] {
    if (paused != nullptr) paused->ResumeTiming();
    return false;
  };
  FPP_DEVICE* device = module->get_fpp_device();
  fpp_make_core_routing(device);
  CIO_PERIPH_MODULE::create_device(device, DMGR_UTILITY::get_current_device());
  if (!module->netlist_read_assignments() || !module->netlist_legalize_without_design() || !module->create_device() ||
      !module->validate_device() || !module->alter_device()) {
    return fail();
  }
  pcc_make_strip_clusters(device, DMGR_UTILITY::get_current_device());
  module->reset_design();
  CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), PFLOW_ENV::get()->netlist());
  CIO_PERIPH_MODULE::place_assigned_pads(module->get_fpp_design(), device);
  if (!module->create_design() || !module->validate_design() || !module->alter_design() || !module->netlist_legalize_with_design() ||
      !module->auto_promote_io_std() || !module->pre_placement_legality_checks() || !module->add_optional_constraints()) {
    return fail();
  }
  if (placement_only != nullptr) {
    evict_caches();
    placement_only->ResumeTiming();
  }
  const bool place = fpp_place_design(module, placed);
  if (placement_only != nullptr) placement_only->PauseTiming();
  const bool modified = place && module->modify_placement();
  if (post_placement_only != nullptr) {
    evict_caches();
    post_placement_only->ResumeTiming();
  }
  const bool post = modified && module->post_process_legal_placement();
  if (post_placement_only != nullptr) post_placement_only->PauseTiming();
  const bool after = post && module->post_placement_annotation_op() && module->generate_post_placement_report();
  if (placement_only != nullptr) placement_only->ResumeTiming();
  if (post_placement_only != nullptr) post_placement_only->ResumeTiming();
  return after;
}

// Times whole compiles of the design text with a module of type M for the family; `channels` is
// reported as a counter. The design's part becomes the current device first.
// With `placement_only` set only the placement is timed, with `post_placement_only` only the
// module's post-placement step.
template <class M>
void run_compile_bench(benchmark::State& state, const std::string& text, const std::string& path, DEV_FAMILY_ENUM family,
                       double channels, bool placement_only = false, bool post_placement_only = false) {
  msg_set_output(nullptr);
  {
    // Makes the part current once and checks that the text reads.
    DESIGN_FILE first;
    std::string error;
    if (!hssi_design_file_read_text(text, path, &first, &error, DESIGN_FILE_LIMITS(), false)) {
      state.SkipWithError(error.c_str());
      return;
    }
    make_current_device(*find_part(first.part));
  }
  std::size_t cells = 0;
  std::size_t links = 0;
  std::size_t atoms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh netlist: the last iteration's steps rewrote their own.
    auto design = std::make_unique<DESIGN_FILE>();
    std::string error;
    if (!hssi_design_file_read_text(text, path, design.get(), &error, DESIGN_FILE_LIMITS(), false)) {
      state.SkipWithError(error.c_str());
      break;
    }
    BENCH_DESIGN_ENV design_env(*design, family);
    PFLOW_ENV* env = PFLOW_ENV::get();
    atoms = design->atom_count;
    evict_caches();  // a compilation runs once: no step finds its data warm from the last run
    M* module = placement_only || post_placement_only ? new M() : nullptr;
    state.ResumeTiming();

    if (module == nullptr) module = new M();
    FPP_PLACE_RESULT placed;
    const bool compiled =
        bench_compile_steps(module, &placed, placement_only ? &state : nullptr, post_placement_only ? &state : nullptr);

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
  state.counters["channels"] = channels;
  state.counters["atoms"] = static_cast<double>(atoms);
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["links"] = static_cast<double>(links);
  state.SetComplexityN(state.range(0));
  hssi_destroy_device_data();
  DMGR_UTILITY::set_current_device(nullptr);
}
