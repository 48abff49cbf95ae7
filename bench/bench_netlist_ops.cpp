// The RW family's pre-placement netlist operations, in the order the RW module runs them (atom
// insertion, default I/O standards, core-clock promotion, preprocessing), on generated RW-S<N>
// parts with a generated design of six duplex channels per strip (the argument is the channel
// count). Each iteration times the operations on a freshly generated netlist; generating it and
// building the transceiver view are not timed.
#include <benchmark/benchmark.h>

#include "bench/cold_caches.h"

#include <memory>
#include <string>
#include <vector>

#include "host/assign/acf.h"
#include "host/base/gen.h"
#include "host/devices/part_table.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cclk.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_core_clock_op.h"
#include "periph/hssi/hssi_default_io_std_op.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fxmm_util.h"
#include "periph/hssi/hssi_insert_atoms_op.h"
#include "periph/hssi/hssi_netlist_util.h"
#include "periph/hssi/hssi_preprocess_netlist.h"
#include "periph/hssi/hssi_util.h"

namespace {

constexpr int CHANNELS_PER_STRIP = 6;

struct DESIGN {
  std::unique_ptr<CDB_ATOM_NETLIST> netlist = std::make_unique<CDB_ATOM_NETLIST>();
  std::unique_ptr<CDB_CHIP_DB_ENTRY> chip;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu;
  BPM_BOUNDARY_PORT_MANAGER bpm;

  CDB_ATOM_NODE* atom(const std::string& path, int type) { return wys_create_atom(netlist.get(), path, static_cast<CDB_ATOM_TYPE>(type)); }
  static void wire(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport) {
    src->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(oport))->insert_fanout(dst->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(iport)));
  }
};

// Per strip: one reference-clock pin driving every channel's CDR PLL directly (each strip's
// buffer gets a divider). Per channel: RX pin, input buffer, RX buffer, CDR PLL, deserializer,
// PCS-PMA interface; TX PCS-PMA interface, serializer (feeding back into the CDR PLL), TX
// buffer, output buffer, pin; a receive FXMM interface (RX buffer and CDR PLL) and a transmit one
// (TX buffer) in one reconfiguration group, which preprocessing merges, pairing the transmitter
// with the receive pair blocks behind the RX buffer; a core register taking
// the deserializer's and the TX interface's clocks. Each strip is a design partition.
// The reconfiguration group of every channel, on both of its interfaces.
void assign_reconfig_groups(int channels) {
  ACF_REVISION_MANAGER* revision = ACF_MANAGER::create_acf_manager()->open_project("netlist_ops");
  for (int c = 0; c < channels; ++c) {
    const std::string cp = "s" + std::to_string(c / CHANNELS_PER_STRIP) + "|ch" + std::to_string(c % CHANNELS_PER_STRIP) + "|";
    for (const char* name : {"rx_fxmm", "tx_fxmm"}) {
      revision->set_instance_assignment(HDB_INSTANCE_NAME::get(cp + name), ACF_XCVR_RECONFIG_GROUP, cp + "group");
    }
  }
}

std::unique_ptr<DESIGN> make_design(int channels) {
  auto d = std::make_unique<DESIGN>();
  d->chip = std::make_unique<CDB_CHIP_DB_ENTRY>(d->netlist.get());
  d->amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(d->netlist.get());
  for (int s = 0; s * CHANNELS_PER_STRIP < channels; ++s) {
    const std::string sp = "s" + std::to_string(s) + "|";
    d->bpm.add_partition("s" + std::to_string(s), 0);
    CDB_ATOM_NODE* rc_pad = d->atom(sp + "rc0|pad", 207);
    CDB_ATOM_NODE* rc_ibuf = d->atom(sp + "rc0|ibuf", 201);
    DESIGN::wire(rc_pad, 116, rc_ibuf, 10);
    for (int j = 0; j < CHANNELS_PER_STRIP; ++j) {
      const std::string cp = sp + "ch" + std::to_string(j) + "|";
      CDB_ATOM_NODE* rxp = d->atom(cp + "rx_pad", 207);
      CDB_ATOM_NODE* rx_ibuf = d->atom(cp + "rx_ibuf", 201);
      CDB_ATOM_NODE* rx_buf = d->atom(cp + "rx_buf", 161);
      CDB_ATOM_NODE* cdr = d->atom(cp + "cdr", 10);
      CDB_ATOM_NODE* deser = d->atom(cp + "deser", 162);
      CDB_ATOM_NODE* rx_if = d->atom(cp + "rx_pma_if", 163);
      CDB_ATOM_NODE* tx_if = d->atom(cp + "tx_pma_if", 169);
      CDB_ATOM_NODE* ser = d->atom(cp + "ser", 170);
      CDB_ATOM_NODE* tx_buf = d->atom(cp + "tx_buf", 168);
      CDB_ATOM_NODE* obuf = d->atom(cp + "tx_obuf", 202);
      CDB_ATOM_NODE* txp = d->atom(cp + "tx_pad", 207);
      CDB_ATOM_NODE* rx_fxmm = d->atom(cp + "rx_fxmm", 119);
      CDB_ATOM_NODE* tx_fxmm = d->atom(cp + "tx_fxmm", 119);
      CDB_ATOM_NODE* ff = d->atom(cp + "core_ff", 51);
      DESIGN::wire(rxp, 116, rx_ibuf, 10);
      DESIGN::wire(rx_ibuf, 114, rx_buf, 2897);
      DESIGN::wire(rx_buf, 4778, cdr, 2897);
      DESIGN::wire(rc_ibuf, 114, cdr, 3156);
      DESIGN::wire(cdr, 4270, deser, 3079);
      DESIGN::wire(deser, 4198, rx_if, 6834);
      DESIGN::wire(deser, 7765, ff, 7439);
      DESIGN::wire(tx_if, 7837, ff, 2120);
      DESIGN::wire(tx_if, 7835, ser, 6353);
      DESIGN::wire(ser, 7787, cdr, 3169);
      DESIGN::wire(ser, 4778, tx_buf, 6353);
      DESIGN::wire(tx_buf, 9546, obuf, 9);
      DESIGN::wire(obuf, 114, txp, 2101);
      for (CDB_ATOM_NODE* target : {rx_buf, cdr}) DESIGN::wire(rx_fxmm, 4620, target, 3361);
      DESIGN::wire(tx_fxmm, 4620, tx_buf, 3361);
      // The receive pair blocks with both pairing inputs grounded, so that merging the channel's
      // two interfaces pairs its transmitter with its receiver.
      CDB_ATOM_NODE* pair_src = d->atom(cp + "pair_src", 699);
      CDB_ATOM_NODE* pair_sink = d->atom(cp + "pair_sink", 700);
      DESIGN::wire(rx_buf, 5116, pair_src, 2118);
      DESIGN::wire(pair_src, 5117, pair_sink, 2119);
      pair_src->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(9052));
      pair_sink->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(8155))->set_tie(CDB_ITERM_TIE_GND);
      tx_buf->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(682))->set_tie(CDB_ITERM_TIE_GND);
    }
  }
  return d;
}

void netlist_ops(benchmark::State& state) {
  msg_set_output(nullptr);
  const int channels = static_cast<int>(state.range(0));
  make_current_device(*find_part("RW-S" + std::to_string(channels / CHANNELS_PER_STRIP)));
  PFLOW_ENV* env = PFLOW_ENV::get();
  env->set_base_family(DEV_FAMILY_RW);
  env->set_user_family(DEV_FAMILY_RW);
  hssi_install_netlist_util_factory();
  assign_reconfig_groups(channels);
  // The transceiver view, once: every generated design of a size uses the same elements.
  std::vector<std::unique_ptr<DESIGN>> designs;
  designs.push_back(make_design(channels));
  hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), designs.back()->netlist.get(), true, true);
  HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
  HINF_DEVICE_DATA* data = hssi_get_device_data();
  GEN_PROFILER::reset();
  std::size_t atoms = 0;
  std::size_t edits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The last design goes before the next is made, so that a run holds one design whatever its
    // number of iterations.
    if (designs.back()->amu->journal().size() != 0) {
      designs.clear();
      designs.push_back(make_design(channels));
    }
    DESIGN* d = designs.back().get();
    env->set_netlist(d->netlist.get());
    env->set_chip_db_entry(d->chip.get());
    env->set_amu(d->amu.get());
    env->set_bpm(&d->bpm);
    CCLK_PROMOTION_RULE::clear_rules();
    CIO_IO_STANDARD_CHANGER::clear_change_log();
    msg_log_clear();  // the stand-in's message log would otherwise keep every earlier run's messages
    evict_caches();
    state.ResumeTiming();

    bool ok = HSSI_INSERT_ATOMS_OP(data, info, d->netlist.get(), d->amu.get(), &d->bpm).work();
    ok = HSSI_DEFAULT_IO_STD_OP(data, d->chip.get(), d->netlist.get(), d->amu.get(), false).work() && ok;
    ok = HSSI_CORE_CLOCK_OP(data, info, d->netlist.get(), true).work() && ok;
    ok = HSSI_PREPROCESS_NETLIST(data, info, d->netlist.get(), d->amu.get(), &d->bpm).work() && ok;
    benchmark::DoNotOptimize(ok);

    state.PauseTiming();
    if (!ok) state.SkipWithError("an operation failed");
    atoms = 0;
    for (CDB_ATOM_NODE* atom : d->netlist->nodes()) atoms += atom != nullptr ? 1 : 0;
    edits = d->amu->journal().size();
    state.ResumeTiming();
  }
  env->reset();
  designs.clear();
  HSSI_FXMM_UTIL::delete_instance();
  CUT_HSSI_NETLIST_UTIL::set_factory(nullptr);
  ACF_MANAGER::destroy_acf_manager();
  // Time per operation and iteration, from the operations' profiler labels.
  for (const auto& [label, entry] : GEN_PROFILER::entries()) {
    if (entry.calls > 0) state.counters[label.substr(0, label.find("::"))] = 1e3 * entry.seconds / static_cast<double>(entry.calls);
  }
  GEN_PROFILER::reset();
  state.counters["atoms"] = static_cast<double>(atoms);
  state.counters["edits"] = static_cast<double>(edits);
  state.SetComplexityN(channels);
  hssi_destroy_util();
  hssi_destroy_device_data();
  DMGR_UTILITY::set_current_device(nullptr);
}

// Baseline on the same designs: one walk that reads every atom and the sources of its input
// terms, as each operation's pass does. Its time per atom grows with the netlist as the
// operations' does once the netlist no longer fits the caches: that growth is the memory's.
void netlist_walk(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<DESIGN>> designs;
  std::size_t seen = 0;
  for (auto _ : state) {
    state.PauseTiming();
    designs.clear();
    designs.push_back(make_design(channels));
    evict_caches();
    state.ResumeTiming();
    hssi_for_each_atom(designs.back()->netlist.get(), [&](CDB_ATOM_NODE* atom) {
      seen += static_cast<std::size_t>(atom->get_default_dev_element());
      for (const CDB_ATOM_ITERM* t : atom->get_iterms()) seen += t != nullptr && t->get_source() != nullptr ? 1 : 0;
    });
  }
  benchmark::DoNotOptimize(seen);
  state.SetComplexityN(channels);
}

}  // namespace

// 16, 64, 256 and 1024 strips.
// At least half a second of timed work per size, so that the small sizes run enough iterations to
// average out the machine's load.
BENCHMARK(netlist_ops)->Arg(96)->Arg(384)->Arg(1536)->Arg(6144)->MinTime(0.5)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(netlist_walk)->Arg(96)->Arg(384)->Arg(1536)->Arg(6144)->MinTime(0.5)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
