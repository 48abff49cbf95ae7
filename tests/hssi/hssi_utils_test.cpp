/*
 * Checks the hssi_* helper functions and PCC_MERGE_LOG_GROUP against small netlists, devices,
 * placements and cell designs that the cases build for themselves. The netlist cases share the
 * layout in DESIGN, and several others walk a table of inputs and expected results. Some helpers
 * take their input from process-wide state (the ACF manager, the current device, the flow
 * environment), so a case sets that state before the call and the fixture clears it afterwards.
 * Wrong calls run inside expect_internal_error, and the text compared is the condition that
 * failed, so rewording a check in the helpers breaks these cases.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/assign/acf.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/cdb.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_utils.h"
#include "tests/support/host_fixture.h"

namespace {

// Port numbers are cast straight to the enumeration. What counts for the cases is that the number
// used to connect a term is the one used later to look it up.
DB_INPUT_PORT_TYPE in(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
DB_OUTPUT_PORT_TYPE out(int p) { return static_cast<DB_OUTPUT_PORT_TYPE>(p); }
constexpr CDB_ATOM_TYPE k_ff = static_cast<CDB_ATOM_TYPE>(51);
constexpr CDB_ATOM_TYPE k_bbox = static_cast<CDB_ATOM_TYPE>(5);
constexpr CDB_ATOM_TYPE k_port = static_cast<CDB_ATOM_TYPE>(6);

// Repeated calls may name the same output, as drv 7001 does for ff_top and bb. The cases below
// expect both to be reached through output 7001, so a second add_oterm must not lose the fan-out
// added by the first.
void connect(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport) {
  src->add_oterm(out(oport))->insert_fanout(dst->add_iterm(in(iport)));
}

// Keeps the iteration order of the set, so comparing the result with a list checks the order of
// the walk as well as the members.
std::vector<std::string> names(const HSSI_ATOM_SET& set) {
  std::vector<std::string> result;
  for (const CDB_ATOM_NODE* a : set) result.push_back(a->get_string_hpath());
  return result;
}

class HssiUtilsTest : public HostTest {
 protected:
  // These three are global and would carry over into the next case. PFLOW_ENV in particular may
  // hold a pointer to a netlist that was local to the test body and is already destroyed. The base
  // class comes last, after the state added here is gone. This also runs when an ASSERT ends a
  // case early.
  void TearDown() override {
    ACF_MANAGER::destroy_acf_manager();
    DMGR_UTILITY::set_current_device(nullptr);
    PFLOW_ENV::get()->reset();
    HostTest::TearDown();
  }
};

// drv feeds, on output 7001, a register at top and a black box whose input continues at a port
// inside; the port feeds a second, nested black box (continuing at another port that feeds a
// register twice, on two inputs) and a register that is also fed on output 7002. Output 7003 has
// no fan-out at all; an input of a fed register is tied.
struct DESIGN {
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE *drv, *ff_top, *ff1, *ff2;

  DESIGN() {
    drv = wys_create_atom(&top, "drv", k_port);
    ff_top = wys_create_atom(&top, "ff_top", k_ff);
    CDB_ATOM_NODE* bb = wys_create_atom(&top, "bb", k_bbox);
    // Atoms inside a black box live in a child netlist of their own, so nothing connects them
    // directly to drv; the links across the boundary are made further down.
    CDB_ATOM_NETLIST* l1 = top.get_or_create_child_netlist(bb);
    CDB_ATOM_NODE* p1 = wys_create_atom(l1, "bb|p", k_port);
    CDB_ATOM_NODE* bb2 = wys_create_atom(l1, "bb|bb2", k_bbox);
    ff1 = wys_create_atom(l1, "bb|ff1", k_ff);
    CDB_ATOM_NETLIST* l2 = l1->get_or_create_child_netlist(bb2);
    CDB_ATOM_NODE* p2 = wys_create_atom(l2, "bb|bb2|p", k_port);
    ff2 = wys_create_atom(l2, "bb|bb2|ff2", k_ff);
    connect(drv, 7001, ff_top, 7439);
    connect(drv, 7001, bb, 1);
    connect(p1, 1, bb2, 1);
    connect(p1, 1, ff1, 7439);
    connect(p2, 1, ff2, 7439);
    // A second path from the same output to the same register. A walk meets ff2 twice, on 7439 and
    // on 2120, and must still list it once.
    connect(p2, 1, ff2, 2120);
    // Output 7002 reaches ff1 on input 2120, while 7001 reaches it on 7439. The two outputs give
    // different results when asked for singly and a duplicate when asked for together.
    drv->add_oterm(out(7002))->insert_fanout(bb->add_iterm(in(2)));
    connect(p1, 2, ff1, 2120);
    // The input of a black box and the output of the port inside it are separate terms. Marking
    // them equivalent is what joins the two levels: without these three calls ff1 and ff2 could
    // not be reached from drv, nor drv from them.
    cdb_hier_set_equivalent(bb->get_input_term_by_type(in(1)), p1->get_output_term_by_type(out(1)));
    cdb_hier_set_equivalent(bb->get_input_term_by_type(in(2)), p1->get_output_term_by_type(out(2)));
    cdb_hier_set_equivalent(bb2->get_input_term_by_type(in(1)), p2->get_output_term_by_type(out(1)));
    drv->add_oterm(out(7003));
    // A tied input has no driver, so a search for destinations on input 2120 must leave ff_top out
    // although the register has that input.
    ff_top->add_iterm(in(2120))->set_tie(CDB_ITERM_TIE_GND);
  }
};

TEST_F(HssiUtilsTest, AtomDestinationsCrossNestedHierarchyBoundaries) {
  DESIGN d;
  struct CASE {
    DB_OUTPUT_PORT_TYPE oport;
    DB_INPUT_PORT_TYPE iport;
    bool registers_in_bb_only;
    std::vector<std::string> expected;
  };
  // The expected order is depth first. Output 7001 gives ff_top, then leads through bb and p1 into
  // bb2, where p2 feeds ff2 on both inputs, and then to ff1. Output 7002 meets ff1 again, which
  // adds nothing. With input 2120 asked for, ff2 comes by way of 7001 and ff1 by way of 7002.
  const CASE cases[] = {
      // Any port: every atom fed, once each, in walk order.
      {DB_MAX_OUTPUT_PORT_TYPE, DB_MAX_INPUT_PORT_TYPE, false, {"ff_top", "bb|bb2|ff2", "bb|ff1"}},
      {out(7002), DB_MAX_INPUT_PORT_TYPE, false, {"bb|ff1"}},
      {DB_MAX_OUTPUT_PORT_TYPE, in(2120), false, {"bb|bb2|ff2", "bb|ff1"}},
      {out(7003), DB_MAX_INPUT_PORT_TYPE, false, {}},
      {DB_MAX_OUTPUT_PORT_TYPE, DB_MAX_INPUT_PORT_TYPE, true, {"bb|bb2|ff2", "bb|ff1"}},
  };
  for (const CASE& c : cases) {
    HSSI_ATOM_SET dsts;
    // Left empty except in the last row, where it keeps paths that start with "bb|" and so drops
    // ff_top. The other rows show that an empty filter rejects nothing.
    CUT_ATOM_FILTER filter;
    if (c.registers_in_bb_only)
      filter = [](const CDB_ATOM_NODE* a) { return a->get_string_hpath().rfind("bb|", 0) == 0; };
    hssi_get_atom_destinations(d.drv, dsts, c.oport, c.iport, filter);
    EXPECT_EQ(names(dsts), c.expected) << c.oport << " " << c.iport;
  }
  // The result set must come in empty: the helper refuses to add to earlier results.
  HSSI_ATOM_SET filled;
  filled.insert(d.ff1);
  EXPECT_EQ(expect_internal_error([&] {
              hssi_get_atom_destinations(d.drv, filled, DB_MAX_OUTPUT_PORT_TYPE, DB_MAX_INPUT_PORT_TYPE);
            }).text(),
            "atom_dsts.empty()");
  HOST_INTERNAL_ERROR e = expect_internal_error([&] {
    // An empty set gets past that first check, so the error seen here comes from the null atom.
    HSSI_ATOM_SET empty;
    hssi_get_atom_destinations(nullptr, empty, DB_MAX_OUTPUT_PORT_TYPE, DB_MAX_INPUT_PORT_TYPE);
  });
  EXPECT_EQ(e.text(), "current_atom");
  EXPECT_EQ(e.domain(), "HSSI");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_utils");
}

TEST_F(HssiUtilsTest, AtomLookupsForwardWithTheirFixedArguments) {
  DESIGN d;
  EXPECT_EQ(hssi_get_atom_via_atom_oterm(d.drv, out(7001)), d.ff_top);
  // Without the last argument the lookup stops at the port inside bb that drives ff1. With true it
  // goes on across the boundary to drv.
  EXPECT_EQ(hssi_get_atom_via_atom_iterm_oterm(d.ff1, in(7439), DB_MAX_OUTPUT_PORT_TYPE)->get_string_hpath(), "bb|p");
  EXPECT_EQ(hssi_get_atom_via_atom_iterm_oterm(d.ff1, in(7439), DB_MAX_OUTPUT_PORT_TYPE, true), d.drv);
  // Input 7439 of ff1 is fed from output 7001 of drv, so asking for 7002 finds nothing even though
  // drv is the driver.
  EXPECT_EQ(hssi_get_atom_via_atom_iterm_oterm(d.ff1, in(7439), out(7002), true), nullptr);
  // Crosses two boundaries on the way back: p2 to the input of bb2, then p1 to the input of bb,
  // then drv.
  EXPECT_EQ(hssi_get_atom_via_iterm_oterm(d.ff2->get_input_term_by_type(in(2120))), d.drv);
  // ff2 is the one match: ff1 has its input 2120 on output 7002, and that of ff_top is tied.
  EXPECT_EQ(hssi_get_atom_via_oterm_iterm(d.drv->get_output_term_by_type(out(7001)), in(2120)), d.ff2);
  // The two calls differ in the element type alone. With DEV_ELEMENT_INVALID there is no match;
  // with 1338 the same path ends at ff2.
  EXPECT_EQ(hssi_get_atom_via_driver_atom_iterm(d.drv, out(7001), DEV_ELEMENT_INVALID, in(2120)), nullptr);
  EXPECT_EQ(hssi_get_atom_via_driver_atom_iterm(d.drv, out(7001), static_cast<DEV_ELEMENT_ENUM>(1338), in(2120)),
            d.ff2);
}

TEST_F(HssiUtilsTest, PartPredicates) {
  struct CASE {
    const char* name;
    int device_enum;
    int family;
    bool has_part;
    int part;
    int speed_grade;
    int family_variant;
    bool engineering_sample;
    bool extended_hrb, dash_one, restricted, affected_es, production;
  };
  // Rows vary one condition against another. The two ES rows at 503 and 504 mark the upper end of
  // the affected range, and the row at 500 shows that the range without the ES trait is not
  // enough. The generic part has grade 2 and variant 12, which give true elsewhere, yet with part
  // 0 the grade and variant predicates answer false.
  const CASE cases[] = {
      {"sg2 production", 600, 49, true, 7001, 2, 1, false, true, true, false, false, true},
      {"sg7 variant 13", 600, 49, true, 7002, 7, 13, false, true, true, true, false, true},
      {"sg3 ES in range", 493, 49, true, 7003, 3, 0, true, true, false, false, true, false},
      {"ES at 503", 503, 49, true, 7004, 17, 16, true, true, false, true, true, false},
      {"ES at 504", 504, 49, true, 7005, 4, 12, true, false, false, true, false, false},
      {"no ES trait in range", 500, 49, true, 7006, 1, 15, false, false, false, true, false, true},
      {"generic part", 495, 49, true, 0, 2, 12, false, false, false, false, false, true},
      {"other family", 600, 42, true, 7007, 8, 0, false, true, false, false, false, false},
      {"no part info", 495, 49, false, 0, 0, 0, false, false, false, false, false, false},
  };
  for (const CASE& c : cases) {
    DEV_PART_MANAGER::PART_RECORD record;
    record.speed_grade = static_cast<DEV_SPEED_GRADE_ENUM>(c.speed_grade);
    record.family_variant = static_cast<DEV_FAMILY_VARIANT_ENUM>(c.family_variant);
    if (c.engineering_sample) record.traits.set(DEV_PART_TRAIT_ENGINEERING_SAMPLE);
    // The record goes in under the part number, and the device below carries just that number, so
    // the predicates have to look the grade, variant and traits up here.
    DEV_PART_MANAGER::register_part(static_cast<DEV_PART_ENUM>(c.part), record);
    DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>(
        c.name, std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(c.device_enum), static_cast<DEV_FAMILY_ENUM>(c.family)),
        c.has_part ? std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(c.part)) : nullptr));
    EXPECT_EQ(hssi_speed_grade_allows_extended_hrb_range(), c.extended_hrb) << c.name;
    EXPECT_EQ(hssi_is_dash_one_speed_grade(false), c.dash_one) << c.name;
    // With the argument true the answer is false in every row, even for grades 2 and 7, which give
    // true with false.
    EXPECT_FALSE(hssi_is_dash_one_speed_grade(true)) << c.name;
    EXPECT_EQ(hssi_is_restricted_family_variant(), c.restricted) << c.name;
    EXPECT_EQ(hssi_is_affected_es_device(), c.affected_es) << c.name;
    EXPECT_EQ(hssi_is_tv_production_part(), c.production) << c.name;
  }
  // Starts non-empty to show that the helper overwrites the string when there is no grade, and
  // does not leave it as it was.
  std::string grade = "x";
  hssi_get_speed_grade_string(grade);  // the last case has no part: no grade
  EXPECT_EQ(grade, "");
  // Part 7004 was registered by the loop above with grade 17, and this check depends on that
  // record still being there.
  DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>(
      "sg17", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(503), DEV_FAMILY_TERMOLAV),
      std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(7004))));
  hssi_get_speed_grade_string(grade);
  EXPECT_EQ(grade, "17");

  // Without a device the grade is 0, the production test is false and the timing info is null, but
  // the ES check treats it as an internal error. A device without basic info then gets past its
  // first check and fails the second.
  DMGR_UTILITY::set_current_device(nullptr);
  EXPECT_EQ(hssi_get_speed_grade(), 0);
  EXPECT_FALSE(hssi_is_tv_production_part());
  EXPECT_EQ(hssi_get_timing_info(), nullptr);
  EXPECT_EQ(expect_internal_error([] { hssi_is_affected_es_device(); }).text(), "m_dev_device != NULL");
  DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>("bare", nullptr, nullptr));
  EXPECT_EQ(expect_internal_error([] { hssi_is_affected_es_device(); }).text(), "m_dev_basic_info != NULL");
}

TEST_F(HssiUtilsTest, GlobalAssignmentFlagsUnderTheReadLock) {
  const ACF_VARIABLE_TYPE_ENUM v = ACF_AUTONOMOUS_PCIE_HIP;
  // Both start as true so that an untouched output can be told from one set to false.
  bool is_set = true, value = true;
  // No manager, then no open project: outputs untouched.
  hssi_get_global_assignment_flags(v, is_set, value);
  EXPECT_TRUE(is_set && value);
  ACF_MANAGER* acf = ACF_MANAGER::create_acf_manager();
  hssi_get_global_assignment_flags(v, is_set, value);
  EXPECT_TRUE(is_set && value);

  ACF_REVISION_MANAGER* rev = acf->open_project("p");
  struct CASE {
    const char* name;
    const char* assigned;  // null: not assigned
    bool held_before;      // the caller holds a read lock already
    bool writer;           // a writer holds the revision: no read lock to be had
    bool is_set, value;
  };
  // An empty assignment counts as not set, whereas "off" is set with the value false.
  const CASE cases[] = {
      {"unassigned", nullptr, false, false, false, false},
      {"on", "on", false, false, true, true},
      {"off", "off", false, false, true, false},
      {"empty", "", false, false, false, false},
      {"lock already held", "on", true, false, true, true},
      {"lock refused", "on", false, true, true, true},  // outputs stay as they start: true
  };
  for (const CASE& c : cases) {
    // Reopening the project gives the case a fresh revision, free of the previous assignment and
    // locks. The old pointer must not be used after this, so rev is taken again.
    ACF_MANAGER::get_acf_manager()->close_project();
    rev = acf->open_project("p");
    if (c.assigned != nullptr) rev->set_global_assignment(v, c.assigned);
    if (c.held_before) {
      ASSERT_TRUE(rev->read_lock());
    }
    if (c.writer) {
      ASSERT_TRUE(rev->write_lock());
    }
    is_set = true;
    value = true;
    hssi_get_global_assignment_flags(v, is_set, value);
    EXPECT_EQ(is_set, c.is_set) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    // Only a lock taken by the call is given back.
    EXPECT_EQ(rev->is_read_locked(), c.held_before) << c.name;
    EXPECT_EQ(rev->is_write_locked(), c.writer) << c.name;
  }
}

TEST_F(HssiUtilsTest, TimeValuesNormaliseToMegahertzByValue) {
  struct CASE {
    const char* text;
    bool data_rate;
    const char* shown;  // after normalisation, in its unit
    BIG_TIME::TIME_UNIT unit;
  };
  // A data rate is halved as well as scaled: 6.5536 Gbps is 6553.6 Mbps, which gives 3276.8 MHz,
  // and 2500 Kbps is 2.5 Mbps, which gives 1.25 MHz. A frequency is scaled alone, so 156250 kHz
  // gives 156.25 MHz.
  const CASE cases[] = {
      {"10000 Mbps", true, "5000 MHz", BIG_TIME::MHZ},   // rate to the clock at half of it
      {"6.5536 Gbps", true, "3276.8 MHz", BIG_TIME::MHZ},
      {"2500 Kbps", true, "1.25 MHz", BIG_TIME::MHZ},
      {"5 GHz", false, "5000 MHz", BIG_TIME::MHZ},        // by value, not relabelled as 5 MHz
      {"644531250 Hz", false, "644.53125 MHz", BIG_TIME::MHZ},
      {"156250 kHz", false, "156.25 MHz", BIG_TIME::MHZ},
      {"625 MHz", false, "625 MHz", BIG_TIME::MHZ},       // already in MHz: unchanged
      {"800 ps", false, "800 ps", BIG_TIME::PS},          // not a rate: unchanged
  };
  for (const CASE& c : cases) {
    BIG_TIME t(c.text, c.data_rate);
    ASSERT_TRUE(t.is_valid()) << c.text;
    hssi_convert_big_time_unit(t);
    // Text and unit are both compared, since a changed unit with an unconverted number would be
    // wrong by a power of ten.
    EXPECT_EQ(t.to_string(), c.shown) << c.text;
    EXPECT_EQ(t.get_unit(), c.unit) << c.text;
  }
}

TEST_F(HssiUtilsTest, LinkFindersAndAncestors) {
  FPP_DESIGN design;
  const FPP_SYMBOL ch = FPP_SYMBOL::use("TEST_CHANNEL"), pll = FPP_SYMBOL::use("TEST_PLL");
  const FPP_SYMBOL cgb = FPP_SYMBOL::use("TEST_CGB"), cluster = FPP_SYMBOL::use("TEST_CLUSTER");
  const FPP_SYMBOL clk = FPP_SYMBOL::use("TEST_CLK"), in0 = FPP_SYMBOL::use("TEST_IN0"), in1 = FPP_SYMBOL::use("TEST_IN1");
  FPP_CELL* p = design.create_cell(pll, "pll");
  FPP_CELL* g0 = design.create_cell(cgb, "g0");
  FPP_CELL* g1 = design.create_cell(cgb, "g1");
  FPP_CELL* c0 = design.create_cell(ch, "c0");
  design.create_link(p, clk, g0, in0);
  design.create_link(p, clk, c0, in0);  // other destination type
  design.create_link(p, clk, g1, in1);  // other destination port
  design.create_link(p, clk, g1, in0);
  design.create_link(g0, clk, p, clk);  // enters p at the same port
  std::vector<FPP_CELL*> found;
  // Of the five links, two leave p at clk and enter a TEST_CGB cell at in0. The link from g0 into
  // p uses the same port of p but in the other direction, and must not count.
  hssi_find_link_destinations(p, clk, cgb, in0, found);
  EXPECT_EQ(found, (std::vector<FPP_CELL*>{g0, g1}));
  found.clear();
  // Results follow the order of the cells passed in, and a source is repeated for each cell it
  // feeds, so p appears three times.
  hssi_find_link_sources_of_cells({g1, g0, c0}, in0, pll, clk, found);
  EXPECT_EQ(found, (std::vector<FPP_CELL*>{p, p, p}));
  EXPECT_EQ(expect_internal_error([&] { hssi_find_link_destinations(p, clk, FPP_NULL, in0, found); }).text(),
            "dst_cell_type != FPP_NULL && dst_port_type != FPP_NULL");
  EXPECT_EQ(expect_internal_error([&] { hssi_find_link_sources(nullptr, in0, pll, clk, found); }).text(),
            "dst_cell != NULL");

  FPP_CELL* top = design.create_cell(cluster, "top");
  // g1 is left outside the cluster on purpose, to show how the two ancestor helpers differ.
  hssi_add_children_to_cluster(top, {g0, c0});
  std::vector<FPP_CELL*> cells = {g0, g1, c0};
  std::vector<FPP_CELL*> ancestors;
  // Collecting skips g1, which has no TEST_CLUSTER ancestor, and adds top once for g0 and once for
  // c0 without merging the two.
  hssi_collect_ancestor_cells(&ancestors, cells, cluster);
  EXPECT_EQ(ancestors, (std::vector<FPP_CELL*>{top, top}));
  // Input and output must be different vectors, because the helper reads one while it fills the
  // other.
  EXPECT_EQ(expect_internal_error([&] { hssi_collect_ancestor_cells(&cells, cells, cluster); }).text(),
            "cluster_cell_list != NULL && cluster_cell_list != &cell_list");
  // Replacing is strict where collecting is not: a cell without such an ancestor is an internal
  // error.
  EXPECT_EQ(expect_internal_error([&] { hssi_replace_cells_by_ancestors(&cells, cluster); }).text(),
            "cluster_cell != NULL");
  std::vector<FPP_CELL*> inside = {c0, g0};
  hssi_replace_cells_by_ancestors(&inside, cluster);
  EXPECT_EQ(inside, (std::vector<FPP_CELL*>{top, top}));
  EXPECT_EQ(expect_internal_error([&] { hssi_add_children_to_cluster(top, {g1, nullptr}); }).text(),
            "child_cell != NULL");
}

TEST_F(HssiUtilsTest, LocationsRoutingNodesAndBlockOrder) {
  CDB_ATOM_NETLIST netlist;
  CDB_ATOM_NODE* atom = wys_create_atom(&netlist, "a", k_ff);
  // The cell made below carries just the id of the atom, and the lookup is passed nothing but a
  // location. The netlist that turns the id back into an atom has to be set here first.
  PFLOW_ENV::get()->set_netlist(&netlist);
  FPP_DEVICE device;
  FPP_LOCATION* loc = device.create_location(FPP_SYMBOL::use("TEST_LOC"), "loc", 5);
  {
    FPP_DESIGN design;
    FPP_CELL* empty = design.create_cell(FPP_SYMBOL::use("TEST_CELL"), "no atom");
    FPP_CELL* cell = design.create_cell(FPP_SYMBOL::use("TEST_CELL"), "a", atom->get_id());
    EXPECT_EQ(hssi_get_atom_at_location(loc), nullptr);
    // The cell without an atom is placed first, so the lookup has to pass over it to find the atom
    // of the second.
    design.place(empty, loc);
    design.place(cell, loc);
    EXPECT_EQ(hssi_get_atom_at_location(loc), atom);
  }
  EXPECT_EQ(expect_internal_error([] { hssi_get_atom_at_location(nullptr); }).text(), "location != NULL");

  FPP_RR_NODE* none1 = device.create_rr_node(nullptr, FPP_NULL);
  FPP_RR_NODE* none2 = device.create_rr_node(nullptr, FPP_NULL);
  FPP_RR_NODE* with_id = device.create_rr_node(nullptr, FPP_NULL, 42);
  FPP_RR_NODE* node = device.create_rr_node(nullptr, FPP_NULL);
  device.connect(none1, node);
  EXPECT_EQ(hssi_get_rr_node_gid(node), -1);  // no id, nor on its fan-in
  device.connect(with_id, node);
  // The node with the id now sits between two fan-ins without one, so the search must look beyond
  // the first and may not stop at the last.
  device.connect(none2, node);
  EXPECT_EQ(hssi_get_rr_node_gid(node), 42);
  EXPECT_EQ(hssi_get_rr_node_gid(with_id), 42);
  EXPECT_EQ(hssi_get_first_rr_node_gid({none1, none2}), -1);

  // Blocks compare by the first number, then the second, then the third. Block 3 comes before
  // block 2 because -1 is less than 3; block 2 before block 0 because -2 is less than 1; block 0
  // before block 1 because 0 is less than 2.
  DYGR_PLACE_INFO place;
  place.set_block(0, {3, 1, 0});
  place.set_block(1, {3, 1, 2});
  place.set_block(2, {3, -2, 5});
  place.set_block(3, {-1, 9, 9});
  const int high = static_cast<int>(0x80000000u);  // bit 31 is not part of the index
  EXPECT_TRUE(hssi_block_location_less(&place, 0, 1 | high));
  EXPECT_FALSE(hssi_block_location_less(&place, 1, 0));
  EXPECT_TRUE(hssi_block_location_less(&place, 2, 0));
  EXPECT_TRUE(hssi_block_location_less(&place, 3 | high, 2));
  // A block is not less than itself, as a strict ordering for sorting requires.
  EXPECT_FALSE(hssi_block_location_less(&place, 1, 1));
  // Block 4 was never set, so it has no location to compare.
  EXPECT_EQ(expect_internal_error([&] { hssi_block_location_less(&place, 0, 4); }).text(), "a != NULL && b != NULL");
}

// Records every update it gets, tagged with its own name, into a shared log.
class RECORDING_LOG : public PCC_MERGE_LOG {
 public:
  // The log is borrowed: the vector must outlive the recorder, and several recorders may write to
  // the same one, which is how the order between them becomes visible.
  RECORDING_LOG(const char* name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
  void update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) override {
    std::string line = m_name + " cells";
    for (const FPP_CELL* c : cells) line += " " + c->name();
    m_log->push_back(line + (module == nullptr ? " (no module)" : ""));
  }
  void update_merged_cell(PCC_MODULE*, FPP_CELL* merged) override { m_log->push_back(m_name + " merged " + merged->name()); }

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

TEST_F(HssiUtilsTest, MergeLogGroupForwardsToMembersInOrder) {
  FPP_DESIGN design;
  FPP_CELL* a = design.create_cell(FPP_SYMBOL::use("TEST_CELL"), "a");
  FPP_CELL* b = design.create_cell(FPP_SYMBOL::use("TEST_CELL"), "b");
  std::vector<std::string> log;
  {
    // A group without members accepts updates and passes them to nobody.
    PCC_MERGE_LOG_GROUP empty;
    empty.update_cells_to_merge(nullptr, {a, b});
    empty.update_merged_cell(nullptr, a);
  }
  RECORDING_LOG logdb("logdb", &log), reconfig("reconfig", &log);
  auto group = std::make_unique<PCC_MERGE_LOG_GROUP>();
  group->add_log(&logdb);
  group->add_log(&reconfig);
  // Calls go through the base class, the way a caller that knows just a PCC_MERGE_LOG would make
  // them. Both members get the first update before either gets the second.
  PCC_MERGE_LOG* as_base = group.get();
  as_base->update_cells_to_merge(nullptr, {a, b});
  as_base->update_merged_cell(nullptr, a);
  EXPECT_EQ(log, (std::vector<std::string>{"logdb cells a b (no module)", "reconfig cells a b (no module)",
                                            "logdb merged a", "reconfig merged a"}));
  group.reset();  // the members outlive the group
  reconfig.update_merged_cell(nullptr, b);
  EXPECT_EQ(log.back(), "reconfig merged b");
}

}  // namespace
