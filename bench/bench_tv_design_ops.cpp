// The TERMOLAV design creator's operations together, on fully used generated TERMOLAV designs:
// TV-S<N> with an x6-bonded group of duplex channels on each strip's LC PLL and one PMA AUX
// block per strip. The design file is generated and read once, the device step runs once; each
// iteration builds the design's cells and clusters afresh (not timed) and times the operations in
// the order the creator runs them.
#include <benchmark/benchmark.h>

#include "bench/tv_design_bench.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "host/devices/part_table.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pcc_cluster_info.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_design_builder.h"
#include "periph/hssi/hssi_fpp_design_builder_if.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_design_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_util.h"

namespace {

// The module with its design-scoped groups released between iterations.
class BENCH_TV_MODULE : public HSSI_MODULE {
 public:
  // Frees each bonded group's vector before emptying the list that holds the pointers, so none is
  // lost. A second call finds both containers empty and does nothing, which lets the benchmark
  // call it at the start of the first iteration too. The cells that the vectors point to are not
  // deleted here.
  void release_groups() {
    m_cell_to_bonded_group.clear();
    for (std::vector<FPP_CELL*>*& group : m_bonded_groups) hssi_delete(group);
    m_bonded_groups.clear();
  }
};

// Not inlined, so that a profiler can take the timed part alone.
[[gnu::noinline]] void run_operations(BENCH_TV_MODULE* module, HSSI_MODULE_DESIGN_CREATOR* creator, PCC_MERGE_ATOM_GROUPS* groups) {
  // Device elements and ports get their symbols from the module's table, while cluster types are
  // looked up by name with FPP_SYMBOL::lookup.
  HSSI_MODULE_SYMBOL_TABLE* symbols = module->get_symbol_table();
  creator->create_rx_duplex_return_links(FPP_SYMBOL::lookup("HSSI_RX_CHANNEL_CLUSTER"));
  creator->create_pll_channel_clusters();
  // These two calls form a chain: CDR_PLL_MUX_CLUSTER is paired with the CDR PLL element first,
  // then serves as the second argument for CDR_PLL_CHANNEL_CLUSTER. Keep them in this order.
  creator->propagate_merge_group_requirement(FPP_SYMBOL::lookup("CDR_PLL_MUX_CLUSTER"), symbols->lookup(DEV_ELEMENT_CDR_PLL));
  creator->propagate_merge_group_requirement(FPP_SYMBOL::lookup("CDR_PLL_CHANNEL_CLUSTER"), FPP_SYMBOL::lookup("CDR_PLL_MUX_CLUSTER"));
  creator->propagate_merge_group_requirement(FPP_SYMBOL::lookup("LC_PLL_CHANNEL_CLUSTER"), symbols->lookup(DEV_ELEMENT_LC_PLL));
  for (const HINF_CP_BONDING_INFO& info : module->get_device_data()->get_cp_bonding_infos()) {
    // Takes just the first port set of each bonding info, so the list must not be empty. The
    // second output and input pair is passed ahead of the first.
    const HINF_CP_BONDING_PORTS& p = info.get_ports()[0];
    creator->create_links_for_control_plane_bonding(info.get_element(), p.oport2, p.iport2, p.oport1, p.iport1);
  }
  module->create_special_cells_for_power_restrictions();
  // Adds to the caller's groups object, which is built anew for each iteration, so merge groups do
  // not pile up from one iteration to the next.
  module->add_pma_aux_merge_groups(groups);
  creator->remove_output_links(module->get_fpp_design(), symbols->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB),
                               symbols->lookup(static_cast<DB_OUTPUT_PORT_TYPE>(7772)));
  creator->add_cpri_restrictions(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS, DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE,
                                 static_cast<DB_OUTPUT_PORT_TYPE>(7795), 0);
  creator->add_cpri_restrictions(HINF_CLUSTER_TYPE_TX_CHANNEL, DEV_ELEMENT_HSSI_8G_TX_PCS, DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE,
                                 static_cast<DB_OUTPUT_PORT_TYPE>(7837), 0);
  creator->add_pma_direct_restrictions(DEV_ELEMENT_HSSI_PMA_RX_DESER, static_cast<DB_OUTPUT_PORT_TYPE>(7765));
  creator->add_pma_direct_restrictions(DEV_ELEMENT_HSSI_PMA_TX_SER, static_cast<DB_OUTPUT_PORT_TYPE>(7787));
  creator->add_no_rotate_restrictions_for_element(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_RX_PCS_3);
  creator->add_no_rotate_restrictions_for_element(HINF_CLUSTER_TYPE_TX_CHANNEL, DEV_ELEMENT_HSSI_TX_PCS_3);
  creator->add_no_rotate_restrictions_for_elements(HINF_CLUSTER_TYPE_RX_CHANNEL, DEV_ELEMENT_HSSI_8G_RX_PCS, DEV_ELEMENT_HSSI_10G_RX_PCS);
  creator->add_no_rotate_restrictions_for_elements(HINF_CLUSTER_TYPE_TX_CHANNEL, DEV_ELEMENT_HSSI_8G_TX_PCS, DEV_ELEMENT_HSSI_10G_TX_PCS);
  // The mappings are collected before the constraint step that follows, once the links and
  // restrictions above are in place.
  module->collect_channel_refclk_mappings();
  module->add_dedicated_refclk_constraint();
}

void tv_design_ops(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  DESIGN_FILE design;
  if (!read_generated_tv_design(state, "bench_tv_design_ops_s" + std::to_string(strips) + ".hssi", tv_bonded_design_text(strips), &design)) return;
  // Registered with the environment by address, so this local has to outlive every step of the
  // loop that may reach it through PFLOW_ENV.
  AMM_ATOM_MOD_UTILITY amu(design.netlist.get());
  PFLOW_ENV::get()->set_amu(&amu);
  auto* module = make_tv_bench_module<BENCH_TV_MODULE>(state);
  const std::vector<DEV_ELEMENT_ENUM>& mergeable = module->get_device_data()->get_mergeable_elements();
  std::size_t cells = 0;
  std::size_t links = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The old groups hold pointers to cells of the previous design, so they go before that design
    // is reset. Cleaning up at the start of an iteration leaves the last design in place after the
    // loop.
    module->release_groups();
    module->reset_design();
    CIO_PERIPH_MODULE::create_design(module->get_fpp_design(), design.netlist.get());
    {
      // The inner scope destroys the builder and its adapter before clustering starts, while the
      // timer is still paused.
      HSSI_FPP_DESIGN_BUILDER_IF adapter(module, module->get_common_symbols(), module->get_fpp_design(), nullptr, false);
      HSSI_DESIGN_BUILDER builder(design.netlist.get(), module->get_device_data(), hssi_get_util()->get_device_info(), &adapter, module,
                                  false, false);
      builder.build();
    }
    HSSI_MODULE_DESIGN_CREATOR creator(module);
    std::vector<PCC_CLUSTER_INFO> infos;
    creator.init_clustering_rules(&infos);
    // The restrict state is set up once around the whole clustering loop and removed after it, so
    // every rule in infos runs under it.
    module->init_restrict();
    for (const PCC_CLUSTER_INFO& info : infos) module->cluster_cells(info);
    module->remove_restrict();
    // The mergeable elements are passed as a begin and end pointer pair into the device data's own
    // vector, so the module must stay alive while groups is used.
    PCC_MERGE_ATOM_GROUPS groups("HSSI", nullptr, mergeable.data(), mergeable.data() + mergeable.size());
    module->collect_hssi_atoms();
    // Eviction comes last in the preparation, since any set-up after it would warm the caches
    // again before the timed operations.
    evict_caches();
    state.ResumeTiming();
    run_operations(module, &creator, &groups);
    state.PauseTiming();
    cells = module->get_fpp_design()->get_cells().size();
    links = module->get_fpp_design()->get_links().size();
    state.ResumeTiming();
  }
  // The loop releases groups only at the start of an iteration, so those of the last one are still
  // held here and are freed before the module is handed on.
  module->release_groups();
  finish_tv_design_bench(state, strips, design, cells, links, module);
}

}  // namespace

// Runs 16, 64 and 256 strips; at six channels a strip that is 96, 384 and 1536 channels. The times
// are fitted to a linear cost.
BENCHMARK(tv_design_ops)->RangeMultiplier(4)->Range(16, 256)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
