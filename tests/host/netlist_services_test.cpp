// The netlist services that the pre-placement netlist operations call: the calibration path
// walk, atom comparison with the RW merge rules, the bus operations of the modification utility,
// the name service, the core-clock rule store and the I/O-standard changer.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "host/assign/hdb.h"
#include "host/netlist/amm.h"
#include "host/netlist/cal_util.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/wys_info.h"
#include "host/periph/cclk.h"
#include "host/periph/cio.h"
#include "tests/support/host_fixture.h"

namespace {

DB_INPUT_PORT_TYPE in(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
DB_OUTPUT_PORT_TYPE out(int p) { return static_cast<DB_OUTPUT_PORT_TYPE>(p); }
CDB_ATOM_TYPE T(int t) { return static_cast<CDB_ATOM_TYPE>(t); }

class NetlistServicesTest : public HostTest {
 protected:
  CDB_ATOM_NODE* atom(const std::string& path, int type) { return wys_create_atom(&netlist, path, T(type)); }
  CDB_ATOM_ITERM* wire(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport, int bit = 0) {
    CDB_ATOM_ITERM* t = dst->add_iterm(in(iport), static_cast<uint16_t>(bit));
    src->add_oterm(out(oport))->insert_fanout(t);
    return t;
  }
  static std::vector<std::string> paths(const std::vector<CDB_ATOM_NODE*>& atoms) {
    std::vector<std::string> p;
    for (const CDB_ATOM_NODE* a : atoms) p.push_back(a->get_string_hpath());
    return p;
  }

  CDB_ATOM_NETLIST netlist;
  AMM_ATOM_MOD_UTILITY amu{&netlist};
};

}  // namespace

// From an FXMM interface: forward to its RX buffer, back to the input buffer and its pad; and
// forward to the TX buffer, its output buffer and pad. A step that reaches nothing ends the walk.
TEST_F(NetlistServicesTest, CalibrationPathWalk) {
  CDB_ATOM_NODE* fxmm = atom("fxmm", 119);
  CDB_ATOM_NODE* rx = atom("rx", 161);
  CDB_ATOM_NODE* tx = atom("tx", 168);
  wire(fxmm, 4620, rx, 3361);
  wire(fxmm, 4620, tx, 3361);
  CDB_ATOM_NODE* ibuf = atom("ibuf", 201);
  wire(ibuf, 114, rx, 2897);
  wire(atom("rx_pad", 207), 116, ibuf, 10);
  CDB_ATOM_NODE* obuf = atom("obuf", 202);
  wire(tx, 9546, obuf, 9);
  wire(obuf, 114, atom("tx_pad", 207), 2101);

  std::deque<CAL_UTIL_PATH_STEP> receive = {{DB_MAX_INPUT_PORT_TYPE, out(4620), 0, T(161)},
                                            {in(2897), DB_MAX_OUTPUT_PORT_TYPE, 0, T(201)},
                                            {in(10), DB_MAX_OUTPUT_PORT_TYPE, 0, T(207)}};
  std::deque<CAL_UTIL_PATH_STEP> transmit = {{DB_MAX_INPUT_PORT_TYPE, out(4620), 0, T(168)},
                                             {DB_MAX_INPUT_PORT_TYPE, out(9546), 0, T(202)},
                                             {DB_MAX_INPUT_PORT_TYPE, out(114), 0, T(207)}};
  std::vector<CDB_ATOM_NODE*> found;
  EXPECT_TRUE(cal_util_get_atom_nodes(fxmm, receive, &found));
  EXPECT_TRUE(cal_util_get_atom_nodes(fxmm, transmit, &found));
  EXPECT_EQ(paths(found), (std::vector<std::string>{"rx", "ibuf", "rx_pad", "tx", "obuf", "tx_pad"}));

  std::deque<CAL_UTIL_PATH_STEP> broken = {{DB_MAX_INPUT_PORT_TYPE, out(4620), 0, T(152)}, receive[1]};
  std::vector<CDB_ATOM_NODE*> none;
  EXPECT_TRUE(cal_util_get_atom_nodes(fxmm, broken, &none));
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(cal_util_get_atom_nodes(nullptr, receive, &none));
}

// Two FXMM interfaces under the RW rules: parameters must match; the clock 3351 must carry the
// same signal (check type 0), but not with check type 1 (parameters only).
TEST_F(NetlistServicesTest, CompareAtomsWithRwMergeRules) {
  CUT_RW_HSSI_MERGE_LEGALITY rules;
  CDB_ATOM_NODE* clk = atom("clk", 51);
  CDB_ATOM_NODE* other_clk = atom("other_clk", 51);
  CDB_ATOM_NODE* a = atom("a", 119);
  CDB_ATOM_NODE* b = atom("b", 119);
  wire(clk, 5112, a, 3351);
  CDB_ATOM_ITERM* b_clk = wire(clk, 5112, b, 3351);
  wire(clk, 5112, a, 3360);  // not valid for compare: may differ
  b->add_iterm(in(3360))->set_tie(CDB_ITERM_TIE_GND);
  EXPECT_TRUE(rules.are_atoms_equivalent({a, b}, 0, nullptr));

  other_clk->add_oterm(out(5112))->insert_fanout(b_clk);
  EXPECT_FALSE(rules.are_two_atoms_equivalent(a, b, 0, nullptr));
  EXPECT_TRUE(rules.are_atoms_equivalent({a, b}, 1, nullptr));

  cga_current_interface()->set_enum_data(b, static_cast<CGA_ENUM_DATA_ENUM>(40), 4);
  EXPECT_FALSE(rules.are_atoms_equivalent({a, b}, 1, nullptr));
  EXPECT_FALSE(rules.are_atoms_equivalent({a, atom("ff", 51)}, 1, nullptr));
  EXPECT_FALSE(rules.are_atoms_equivalent({a, nullptr}, 1, nullptr));

  EXPECT_TRUE(rules.is_user_input_for_compare(T(119), in(3354)));
  EXPECT_TRUE(rules.is_ignore_input_for_compare(T(119), in(3383)));
  EXPECT_FALSE(rules.is_valid_for_compare(T(119), in(3360), 0, 3));
  EXPECT_TRUE(rules.is_valid_for_compare(T(51), in(7439), 0, 3));
}

TEST_F(NetlistServicesTest, BusOperations) {
  CDB_ATOM_NODE* a = atom("a", 111);
  CDB_ATOM_NODE* b = atom("b", 111);
  EXPECT_TRUE(amu.declare_iports(b, {in(2115), in(2116)}));
  EXPECT_TRUE(amu.connect_bus(a, {out(5110), out(5111)}, b, {in(2115), in(2116)}));
  EXPECT_EQ(b->get_input_term_by_type(in(2116))->get_source(), a->get_output_term_by_type(out(5111)));
  // Refused and unchanged: lists of different length, a port the type lacks.
  EXPECT_FALSE(amu.connect_bus(a, {out(5110)}, b, {in(2115), in(2116)}));
  EXPECT_FALSE(amu.declare_iports(b, {in(2115), in(7439)}));
  EXPECT_EQ(b->get_iterms().size(), 2u);
  EXPECT_EQ(amu.journal(), (std::vector<std::string>{"declare_iports b 2115,2116", "connect_bus a 5110,5111 -> b 2115,2116",
                                                     "connect_bus a 5110 -> b 2115,2116 : refused",
                                                     "declare_iports b 2115,7439 : refused"}));
}

// New instance names go below the action point's root (the top when it has none); a netlist
// whose name service was removed has none.
TEST_F(NetlistServicesTest, NameServiceOfInsertedInstances) {
  HDB_NAME_SERVICE* ns = netlist.get_name_service();
  ASSERT_NE(ns, nullptr);
  HDB_ACTION_PT_INSTANCE* ap = ns->get_current_action_point_instance();
  const auto child = [&](const std::string& name) {
    return HDB_INSTANCE_NAME::create_child(ap->get_rooted_at(), name, static_cast<HDB_INSTANCE_NAME_FLAG>(0x4000), 0, true,
                                           ap->get_source_components());
  };
  EXPECT_EQ(child("X")->get_string_hpath(), "X");
  ap->set_rooted_at(HDB_INSTANCE_NAME::get("top|part"));
  EXPECT_EQ(child("X")->get_string_hpath(), "top|part|X");
  CDB_ATOM_NODE* bb = atom("bb", 5);
  EXPECT_EQ(netlist.get_or_create_child_netlist(bb)->get_name_service(), ns);
  netlist.remove_name_service();
  EXPECT_EQ(netlist.get_name_service(), nullptr);
}

TEST_F(NetlistServicesTest, CoreClockCandidatesAndStandardChanges) {
  CCLK_PROMOTION_RULE::clear_rules();
  CIO_IO_STANDARD_CHANGER::clear_change_log();
  CDB_ATOM_NODE* src = atom("src", 51);
  CDB_ATOM_ITERM* to_core = wire(src, 5112, atom("ff", 51), 7439);
  CDB_ATOM_ITERM* to_obuf = wire(src, 5112, atom("obuf", 202), 9);
  CDB_ATOM_ITERM* open = atom("ff2", 51)->add_iterm(in(7439));
  EXPECT_TRUE(CCLK::is_iterm_valid_clock_autopromotion_candidate(to_core));
  EXPECT_FALSE(CCLK::is_iterm_valid_clock_autopromotion_candidate(to_obuf));
  EXPECT_FALSE(CCLK::is_iterm_valid_clock_autopromotion_candidate(open));
  EXPECT_EQ(CCLK_PROMOTION_RULE::get_ordered_clock_type_vector(false), (std::vector<int>{6, 1, 0}));

  CDB_ATOM_NODE* pad = atom("pad", 207);
  EXPECT_TRUE(CIO_IO_STANDARD_CHANGER::change_io_standard_and_legalize(pad, 1, nullptr, 50));
  EXPECT_TRUE(CIO_IO_STANDARD_CHANGER::change_io_standard_and_legalize(pad, 1, nullptr, 51));
  EXPECT_FALSE(CIO_IO_STANDARD_CHANGER::change_io_standard_and_legalize(src, 1, nullptr, 50));
  EXPECT_EQ(CIO_IO_STANDARD_CHANGER::change_log(), (std::vector<std::string>{"pad unset -> 50 reason 1", "pad 50 -> 51 reason 1"}));
}
