// The transmit-deskew operation (construction, init, work, destruction) on generated bonded
// groups over the RW tables (RW-S1 current): `tx_deskew/<channels>`, one group of 6 to 48
// channels; `tx_deskew_groups/<groups>`, 8 to 64 groups of six channels. A group's channels are
// chained through their 8G TX PCS bonding outputs and clocked by one master CGB over the xN line
// (a route of three hops into each CGB); the timing netlist is built once per size and not timed.
#include <benchmark/benchmark.h>

#include "bench/cold_caches.h"

#include <memory>
#include <string>
#include <vector>

#include "host/devices/part_table.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/tdb.h"
#include "periph/hssi/hssi_netlist_util.h"
#include "periph/hssi/hssi_rw_tx_deskew_op.h"

namespace {

struct DESIGN {
  CDB_ATOM_NETLIST netlist;
  TDB_NETLIST timing;
  TDC_ACCESSORIES accessories{&timing};
  std::vector<CDB_ATOM_NODE*> serializers;

  CDB_ATOM_NODE* atom(const std::string& name, int element) {
    return netlist.create_atom(name, CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, static_cast<DEV_ELEMENT_ENUM>(element));
  }
  static void wire(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport) {
    src->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(oport))->insert_fanout(dst->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(iport)));
  }
  static void set_enum(CDB_ATOM_NODE* a, int parameter, int value) {
    cga_current_interface()->set_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(parameter), value);
  }
};

std::unique_ptr<DESIGN> make_design(int groups, int channels) {
  auto d = std::make_unique<DESIGN>();
  for (int g = 0; g < groups; ++g) {
    const std::string gp = "g" + std::to_string(g) + "|";
    CDB_ATOM_NODE* mcgb = d->atom(gp + "mcgb", 1947);
    DESIGN::set_enum(mcgb, 8679, 0);
    CDB_ATOM_NODE* previous = nullptr;
    for (int c = 0; c < channels; ++c) {
      const std::string cp = gp + "ch" + std::to_string(c) + "|";
      CDB_ATOM_NODE* pcs = d->atom(cp + "pcs", 1883);
      CDB_ATOM_NODE* pma_if = d->atom(cp + "pma_if", 1897);
      CDB_ATOM_NODE* ser = d->atom(cp + "ser", 1893);
      CDB_ATOM_NODE* cgb = d->atom(cp + "cgb", 1892);
      CDB_ATOM_NODE* buf = d->atom(cp + "buf", 1891);
      DESIGN::wire(pcs, 4778, pma_if, 6843);
      DESIGN::wire(pma_if, 7835, ser, 6353);
      DESIGN::wire(cgb, 4194, ser, 3077);
      DESIGN::wire(ser, 4778, buf, 6353);
      DESIGN::wire(mcgb, 7776, cgb, 6813);
      cgb->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(9471));
      DESIGN::set_enum(cgb, 8951, 3);
      DESIGN::set_enum(buf, 7738, 0);
      if (previous != nullptr) {
        DESIGN::wire(previous, 7569, pcs, 6553);
        DESIGN::wire(pcs, 7568, previous, 6554);
      }
      previous = pcs;
      d->serializers.push_back(ser);
    }
  }
  // Cell delays through the CGB (2 ps per channel number, so that the channels differ) and routes
  // of three hops.
  TDB_BUILD_MODEL model;
  model.cell_delay = [](const CDB_ATOM_ITERM* in, const CDB_ATOM_OTERM*, TAPI_TIMING_EDGE_DELAYS* delays) {
    const float ps = static_cast<float>(20 + 2 * (in->get_atom()->get_id() % 50));
    *delays = TAPI_TIMING_EDGE_DELAYS::of((ps - 1) * 1e-12f, (ps + 1) * 1e-12f);
    return true;
  };
  model.route_delays = [](const CDB_ATOM_OTERM*, const CDB_ATOM_ITERM*) {
    return std::vector<TAPI_TIMING_EDGE_DELAYS>(3, TAPI_TIMING_EDGE_DELAYS::of(9e-12f, 11e-12f));
  };
  tdb_build_from_atom_netlist(&d->netlist, model, &d->timing);
  return d;
}

void run(benchmark::State& state, int groups, int channels) {
  make_current_device(*find_part("RW-S1"));
  PFLOW_ENV::get()->reset();
  hssi_install_netlist_util_factory();
  std::unique_ptr<DESIGN> design = make_design(groups, channels);
  tdc_set_accessories(&design->accessories);
  for (auto _ : state) {
    state.PauseTiming();
    evict_caches();
    state.ResumeTiming();
    HSSI_RW_TX_DESKEW_OP op(&design->netlist);
    if (!op.init()) {
      state.SkipWithError("no bonded interface");
      break;
    }
    op.work();
  }
  int setting = 0;
  cga_current_interface()->get_enum_data(design->serializers.front(), static_cast<CGA_ENUM_DATA_ENUM>(8957), &setting);
  if (setting < 1) state.SkipWithError("no deskew setting written");
  tdc_set_accessories(nullptr);
  state.SetComplexityN(static_cast<int64_t>(groups) * channels);
}

void tx_deskew(benchmark::State& state) { run(state, 1, static_cast<int>(state.range(0))); }
void tx_deskew_groups(benchmark::State& state) { run(state, static_cast<int>(state.range(0)), 6); }

}  // namespace

BENCHMARK(tx_deskew)->Arg(6)->Arg(12)->Arg(24)->Arg(48)->MinTime(0.2)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oNSquared);
BENCHMARK(tx_deskew_groups)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->MinTime(0.2)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
