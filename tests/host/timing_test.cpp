// The timing netlist stand-in (nodes per term, edges, the path-delay sum with unknown values, the
// builder over an atom netlist) and the speed grades and corners of the RW parts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/device/dev_operating_conditions.h"
#include "host/device/hinf_device_data.h"
#include "host/devices/part_table.h"
#include "host/devices/rw_timing.h"
#include "host/netlist/cdb.h"
#include "host/periph/tdb.h"
#include "tests/support/host_fixture.h"

namespace {

using TimingTest = HostTest;

CDB_ATOM_NODE* atom(CDB_ATOM_NETLIST& n, const char* name) {
  return n.create_atom(name, CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_INVALID);
}

// The sum adds each value over the path in any order; a value unknown on one edge is unknown in
// the sum, the others still add up.
TEST_F(TimingTest, PathSumKeepsUnknownValues) {
  CDB_ATOM_NETLIST n;
  TDB_NETLIST t;
  TDB_NODE* a = t.create_intermediate_node("a");
  TDB_NODE* b = t.create_intermediate_node("b");
  TDB_NODE* c = t.create_intermediate_node("c");
  TAPI_TIMING_EDGE_DELAYS d1 = TAPI_TIMING_EDGE_DELAYS::of(1e-12f, 3e-12f);
  TAPI_TIMING_EDGE_DELAYS d2 = TAPI_TIMING_EDGE_DELAYS::of(2e-12f, 5e-12f);
  d2.values[5] = TDB_NO_DELAY;
  TDB_EDGE* e1 = t.create_edge(a, b, d1);
  TDB_EDGE* e2 = t.create_edge(b, c, d2);
  const TDB_UTILITY utility(1000);
  for (const std::vector<TDB_EDGE*>& path : {std::vector<TDB_EDGE*>{e1, e2}, std::vector<TDB_EDGE*>{e2, e1}}) {
    const TAPI_TIMING_EDGE_DELAYS sum = utility.sum_delays_on_path(path);
    EXPECT_FLOAT_EQ(sum.values[0], 3e-12f);
    EXPECT_FLOAT_EQ(sum.values[4], 8e-12f);
    EXPECT_EQ(sum.values[5], TDB_NO_DELAY);
  }
  EXPECT_EQ(b->fanin(), std::vector<TDB_EDGE*>{e1});
  EXPECT_EQ(b->fanout(), std::vector<TDB_EDGE*>{e2});
  EXPECT_EQ(utility.get_setting(), 1000);
}

// The builder: a node per output and driven input term, a cell edge where the model answers, and
// a route of two hops through one intermediate node; an open input gets no node.
TEST_F(TimingTest, BuilderFromAtomNetlist) {
  CDB_ATOM_NETLIST n;
  CDB_ATOM_NODE* src = atom(n, "src");
  CDB_ATOM_NODE* dst = atom(n, "dst");
  CDB_ATOM_OTERM* o = src->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(5101));
  CDB_ATOM_ITERM* i = dst->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(2101));
  CDB_ATOM_ITERM* open = dst->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(2102));
  CDB_ATOM_OTERM* dst_out = dst->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(5101));
  o->insert_fanout(i);
  TDB_BUILD_MODEL model;
  model.cell_delay = [](const CDB_ATOM_ITERM*, const CDB_ATOM_OTERM*, TAPI_TIMING_EDGE_DELAYS* d) {
    *d = TAPI_TIMING_EDGE_DELAYS::of(7e-12f, 9e-12f);
    return true;
  };
  model.route_delays = [](const CDB_ATOM_OTERM*, const CDB_ATOM_ITERM*) {
    return std::vector<TAPI_TIMING_EDGE_DELAYS>{TAPI_TIMING_EDGE_DELAYS::of(1e-12f, 2e-12f), TAPI_TIMING_EDGE_DELAYS::of(3e-12f, 4e-12f)};
  };
  TDB_NETLIST t;
  tdb_build_from_atom_netlist(&n, model, &t);
  EXPECT_EQ(t.node_count(), 4u);  // two output terms, one input term, one hop
  EXPECT_EQ(t.edge_count(), 3u);
  EXPECT_EQ(t.get_tdb_node_from_iterm(open), nullptr);
  TDB_NODE* in = t.get_tdb_node_from_iterm(i);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->get_iterm(), i);
  ASSERT_EQ(in->fanin().size(), 1u);
  const TDB_NODE* hop = in->fanin()[0]->get_src();
  EXPECT_EQ(hop->get_kind(), TDB_NODE::INTERMEDIATE);
  EXPECT_EQ(hop->fanin()[0]->get_src(), t.get_tdb_node_from_oterm(o));
  ASSERT_EQ(in->fanout().size(), 1u);
  EXPECT_EQ(in->fanout()[0]->get_dst(), t.get_tdb_node_from_oterm(dst_out));
  EXPECT_FLOAT_EQ(TDB_UTILITY(1000).sum_delays_on_path({in->fanin()[0], hop->fanin()[0]}).values[4], 6e-12f);
}

// RW-S1 to RW-S4 carry the four speed grades of the deskew table with their corners, a larger RW
// part RW-S1's; a TERMOLAV part keeps grade 3 and the default corners. RW tables give the bonding
// record and the TX CGB's input select.
TEST_F(TimingTest, RwPartSpeedGradesAndCorners) {
  struct CASE {
    const char* part;
    int speed, slow, fast;
  };
  const CASE cases[] = {{"RW-S1", 47, 100, -40}, {"RW-S2", 12, 100, -40}, {"RW-S3", 16, 85, 0},
                        {"RW-S4", 6, 0, -40},    {"RW-S9", 47, 100, -40}, {"TV-S1", 3, 85, 0}};
  for (const CASE& c : cases) {
    const PART_RECORD* part = find_part(c.part);
    ASSERT_NE(part, nullptr);
    make_current_device(*part);
    EXPECT_EQ(DEV_PART_MANAGER::get_speed_of(part->part), c.speed) << c.part;
    const DEV_OPERATING_CONDITIONS conditions;
    EXPECT_EQ(DEV_OPERATING_CONDITIONS::get_temperature_from_timing_model_enum(conditions.get_default_slow_timing_corner(part->part)), c.slow)
        << c.part;
    EXPECT_EQ(DEV_OPERATING_CONDITIONS::get_temperature_from_timing_model_enum(conditions.get_default_fast_timing_corner(part->part)), c.fast)
        << c.part;
  }
  make_current_device(*find_part("RW-S1"));
  HINF_DEVICE_DATA* data = hinf_device_data_create(DEV_FAMILY_RW, DEV_FAMILY_RW);
  ASSERT_NE(data->get_bonding_chain_port_record(), nullptr);
  EXPECT_EQ(data->get_bonding_chain_port_record()->port_types[2], 7569);
  const HINF_IPORT_ROTATION_INFO* cgb = data->find_iport_rotation_info(DEV_ELEMENT_HSSI_PMA_TX_CGB, static_cast<CGA_ENUM_DATA_ENUM>(8951));
  ASSERT_NE(cgb, nullptr);
  EXPECT_EQ(cgb->iports.size(), cgb->select_values.size());
  EXPECT_EQ(data->find_iport_rotation_info(DEV_ELEMENT_HSSI_PMA_TX_CGB, static_cast<CGA_ENUM_DATA_ENUM>(1)), nullptr);
  hinf_device_data_destroy(data);
  DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace
