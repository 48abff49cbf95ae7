#include "periph/hssi/hssi_core_clock_op.h"

#include <gtest/gtest.h>

#include "host/base/cfg.h"
#include "tests/hssi/hssi_netlist_ops_fixture.h"

class HssiCoreClockOpTest : public NETLIST_OPS_TEST {
 protected:
  bool run(bool allow_cclk = true) {
    HSSI_CORE_CLOCK_OP op(&dev.m.data, dev.info.get(), nl(), allow_cclk);
    return op.work();
  }
  // A fresh netlist; the TX interface's outputs 7837 (priority 5, types 0 and 6) and 10609
  // (priority 3, type 1) are auto-promoted.
  void start_case(const char* use_priority) {
    cfg_set_value("hssi_core_clock_promote_if_cclk_use_priority", use_priority);
    reset_netlist();
    const auto tx_output = [](int port, int priority, std::vector<int> types) {
      return HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO{DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, static_cast<DB_OUTPUT_PORT_TYPE>(port), 0,
                                                 priority, std::move(types)};
    };
    dev.m.data.auto_promoted_clock_oport_infos() = {tx_output(7837, 5, {0, 6}), tx_output(10609, 3, {1})};
  }

  NETLIST_OPS_DEVICE dev;
};

// The walk replaces black boxes with atoms by their contents, visits empty black boxes, keeps
// top-only atoms out of child netlists, skips deleted atoms and sees atoms added while it runs.
TEST_F(HssiCoreClockOpTest, WalkDescendsIntoBlackBoxes) {
  CDB_ATOM_NODE* a = atom("a", 51);
  CDB_ATOM_NODE* bb = atom("bb", 5);
  CDB_ATOM_NETLIST* child = nl()->get_or_create_child_netlist(bb);
  wys_create_atom(child, "bb|x", static_cast<CDB_ATOM_TYPE>(51));
  CDB_ATOM_NODE* inner = wys_create_atom(child, "bb|inner", static_cast<CDB_ATOM_TYPE>(5));
  wys_create_atom(child->get_or_create_child_netlist(inner), "bb|inner|y", static_cast<CDB_ATOM_TYPE>(51));
  child->create_atom("bb|top_only", static_cast<CDB_ATOM_TYPE>(51), static_cast<CDB_ATOM_BASIC_TYPE>(51), DEV_ELEMENT_INVALID,
                     CDB_ATOM_KIND_TOP_ONLY);
  CDB_ATOM_NODE* empty = atom("empty_bb", 5);
  nl()->get_or_create_child_netlist(empty);
  nl()->create_atom("top_only", static_cast<CDB_ATOM_TYPE>(51), static_cast<CDB_ATOM_BASIC_TYPE>(51), DEV_ELEMENT_INVALID,
                      CDB_ATOM_KIND_TOP_ONLY);
  CDB_ATOM_NODE* gone = atom("gone", 51);
  nl()->delete_atom(gone);
  atom("z", 51);

  std::vector<std::string> seen;
  hssi_for_each_atom(nl(), [&](CDB_ATOM_NODE* x) {
    seen.push_back(x->get_string_hpath());
    if (x == a) wys_create_atom(nl(), "added", static_cast<CDB_ATOM_TYPE>(51));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "bb|x", "bb|inner|y", "empty_bb", "top_only", "z", "added"}));
}

TEST_F(HssiCoreClockOpTest, MasterOptionOffChangesNothing) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_enable_core_clock_op", "off");
    CDB_ATOM_NODE* deser = atom("deser", 162);
    CDB_ATOM_ITERM* t = wire(deser, 7765, atom("clkbuf", 50), 71);
    CDB_ATOM_ITERM* cdr_fb = in(atom("cdr", 152), 3169);
    EXPECT_TRUE(run(false));
    EXPECT_TRUE(CCLK_PROMOTION_RULE::rules().empty());
    EXPECT_EQ(t->get_global(), CDB_ITERM_GLOBAL_NONE);
    EXPECT_EQ(cdr_fb->get_global(), CDB_ITERM_GLOBAL_NONE);
  });
}

// Atom strategy: a direct destination of a transceiver clock output gets global type 2, another
// load of an output that does not reach the core gets 1, a term that already has a type keeps
// it; transceiver inputs outside the clock buffer's reach get 2 (the rotated 8471 is within it).
TEST_F(HssiCoreClockOpTest, AtomStrategySetsGlobalTypes) {
  cfg_set_value("hssi_enable_core_clock_promote_if_cclk", "off");
  CDB_ATOM_NODE* deser = atom("deser", 162);
  CDB_ATOM_ITERM* direct = wire(deser, 7765, atom("clkbuf", 50), 71);
  CDB_ATOM_ITERM* kept = wire(deser, 7765, atom("clkbuf2", 50), 71);
  kept->set_global(CDB_ITERM_GLOBAL_GLOBAL);
  // A core load inside a black box, reached through a hierarchy port.
  CDB_ATOM_NODE* bb = atom("bb", 5);
  CDB_ATOM_NETLIST* child = nl()->get_or_create_child_netlist(bb);
  CDB_ATOM_NODE* port = wys_create_atom(child, "bb|port", static_cast<CDB_ATOM_TYPE>(6));
  CDB_ATOM_NODE* ff = wys_create_atom(child, "bb|ff", static_cast<CDB_ATOM_TYPE>(51));
  CDB_ATOM_ITERM* boundary = wire(deser, 7765, bb, 2101);
  cdb_hier_set_equivalent(boundary, out(port, 5101));
  CDB_ATOM_ITERM* core_load = wire(port, 5101, ff, 7439);
  CDB_ATOM_NODE* cdr = atom("cdr", 152);
  CDB_ATOM_ITERM* refclk = wire(atom("clkbuf3", 50), 22, cdr, 3156);
  CDB_ATOM_ITERM* rotated = in(cdr, 8471);
  CDB_ATOM_ITERM* feedback = in(cdr, 3169);

  EXPECT_TRUE(run());
  EXPECT_EQ(direct->get_global(), CDB_ITERM_GLOBAL_REGIONAL);
  EXPECT_EQ(kept->get_global(), CDB_ITERM_GLOBAL_GLOBAL);
  EXPECT_EQ(core_load->get_global(), CDB_ITERM_GLOBAL_GLOBAL);
  EXPECT_EQ(refclk->get_global(), CDB_ITERM_GLOBAL_NONE);
  EXPECT_EQ(rotated->get_global(), CDB_ITERM_GLOBAL_NONE);
  EXPECT_EQ(feedback->get_global(), CDB_ITERM_GLOBAL_REGIONAL);
  // The blanket rules of the two reference-clock muxes are made whatever the strategy.
  EXPECT_EQ(rule_texts(), (std::vector<std::string>{"element 1888 iports {} HSSI flag 1 types -1 priority -1 group -1",
                                                    "element 1949 iports {} HSSI flag 1 types -1 priority -1 group -1"}));
}

// Of two auto-promoted outputs of one atom, the second is handled only when the first was not
// taken or priorities are in use. The first also drives an output buffer, which stays unpromoted.
TEST_F(HssiCoreClockOpTest, AutoPromotedOutputsStopAtTheFirstTaken) {
  cfg_set_value("hssi_enable_core_clock_promote_if_cclk", "off");
  struct CASE {
    const char* use_priority;
    CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM second;
  };
  for (const CASE& c : {CASE{"off", CDB_ITERM_GLOBAL_NONE}, CASE{"on", CDB_ITERM_GLOBAL_GLOBAL}}) {
    SCOPED_TRACE(c.use_priority);
    start_case(c.use_priority);
    CDB_ATOM_NODE* tx = atom("tx", 169);
    CDB_ATOM_ITERM* first = wire(tx, 7837, atom("ff1", 51), 7439);
    CDB_ATOM_ITERM* pin = wire(tx, 7837, atom("obuf", 202), 9);
    CDB_ATOM_ITERM* second = wire(tx, 10609, atom("ff2", 51), 7439);
    EXPECT_TRUE(run());
    EXPECT_EQ(first->get_global(), CDB_ITERM_GLOBAL_GLOBAL);
    EXPECT_EQ(pin->get_global(), CDB_ITERM_GLOBAL_NONE);  // an output buffer is never a candidate
    EXPECT_EQ(second->get_global(), c.second);
  }
}

// Core-clock strategy: the rules handed over. Without priorities every output rule has priority
// -1; with them the record's priority is passed and a core-driven output's types end in -1.
TEST_F(HssiCoreClockOpTest, CclkStrategyHandsOverRules) {
  struct CASE {
    const char* use_priority;
    std::vector<std::string> rules;
  };
  const CASE cases[] = {
      {"off",
       {"element 1888 iports {} HSSI flag 1 types -1 priority -1 group -1",
        "element 1949 iports {} HSSI flag 1 types -1 priority -1 group -1",
        "iterm clkbuf:71/0 HSSI flag 1 types -1 priority -1 group -1",
        "oterm deser:7765/0 HSSI flag 0 types 0,1,6 priority -1 group -1",
        "oterm tx:7837/0 HSSI flag 1 types 0,6 priority -1 group -1",
        "iterms cdr:3169/0 HSSI flag 0 types -1 priority -1 group -1"}},
      {"on",
       {"element 1888 iports {} HSSI flag 1 types -1 priority -1 group -1",
        "element 1949 iports {} HSSI flag 1 types -1 priority -1 group -1",
        "iterm clkbuf:71/0 HSSI flag 1 types -1 priority -1 group -1",
        "oterm deser:7765/0 HSSI flag 0 types 0,1,6 priority -1 group -1",
        "oterm tx:7837/0 HSSI flag 1 types 0,6,-1 priority 5 group -1",
        "oterm tx:10609/0 HSSI flag 1 types 1,-1 priority 3 group -1",
        "iterms cdr:3169/0 HSSI flag 0 types -1 priority -1 group -1"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.use_priority);
    start_case(c.use_priority);
    CDB_ATOM_NODE* deser = atom("deser", 162);
    CDB_ATOM_ITERM* direct = wire(deser, 7765, atom("clkbuf", 50), 71);
    CDB_ATOM_ITERM* core_load = wire(deser, 7765, atom("ff", 51), 7439);
    CDB_ATOM_NODE* tx = atom("tx", 169);
    wire(tx, 7837, atom("ff1", 51), 7439);
    wire(tx, 10609, atom("ff2", 51), 7439);
    in(atom("cdr", 152), 3169);
    EXPECT_TRUE(run());
    EXPECT_EQ(rule_texts(), c.rules);
    // This strategy leaves the terms' global types to the core-clock module.
    EXPECT_EQ(direct->get_global(), CDB_ITERM_GLOBAL_NONE);
    EXPECT_EQ(core_load->get_global(), CDB_ITERM_GLOBAL_NONE);
  }
}
