#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/assign/hdb.h"
#include "host/base/fio.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_dumper.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/wys_info.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr CDB_ATOM_TYPE k_pad = static_cast<CDB_ATOM_TYPE>(207);
constexpr CDB_ATOM_TYPE k_ibuf = static_cast<CDB_ATOM_TYPE>(201);
constexpr CDB_ATOM_TYPE k_obuf = static_cast<CDB_ATOM_TYPE>(202);
constexpr CDB_ATOM_TYPE k_ff = static_cast<CDB_ATOM_TYPE>(51);
constexpr CDB_ATOM_TYPE k_bbox = static_cast<CDB_ATOM_TYPE>(5);
constexpr CDB_ATOM_TYPE k_port = static_cast<CDB_ATOM_TYPE>(6);
constexpr CDB_ATOM_TYPE k_rx_buf = static_cast<CDB_ATOM_TYPE>(161);
constexpr CDB_ATOM_TYPE k_fxmm = static_cast<CDB_ATOM_TYPE>(119);

DB_INPUT_PORT_TYPE in(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
DB_OUTPUT_PORT_TYPE out(int p) { return static_cast<DB_OUTPUT_PORT_TYPE>(p); }

std::vector<std::string> names(const CDB_RANGE<CDB_ATOM_ITERATOR>& range) {
  std::vector<std::string> result;
  for (const CDB_ATOM_NODE* a : range) result.push_back(a->get_string_hpath());
  return result;
}

std::vector<std::string> fanout_names(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE_MODE mode) {
  std::vector<std::string> result;
  for (const CDB_ATOM_ITERM* t : oterm->iterm_fanout(mode)) result.push_back(t->get_string_hpath());
  return result;
}

void connect(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport, int index = 0) {
  src->add_oterm(out(oport))->insert_fanout(dst->add_iterm(in(iport), static_cast<uint16_t>(index)));
}

class NetlistTest : public HostTest {};

// top: a, bb (black box) holding { x, TOP_ONLY atom, inner (black box) holding { y } }, an empty
// black box, a TOP_ONLY atom at top and a deleted atom.
TEST_F(NetlistTest, TraversingWalkDescendsIntoBlackBoxesAndSkipsTombstones) {
  CDB_ATOM_NETLIST top;
  wys_create_atom(&top, "a", k_ff);
  CDB_ATOM_NODE* bb = wys_create_atom(&top, "bb", k_bbox);
  CDB_ATOM_NODE* gone = wys_create_atom(&top, "gone", k_ff);
  CDB_ATOM_NETLIST* child = top.get_or_create_child_netlist(bb);
  wys_create_atom(child, "bb|x", k_ff);
  child->create_atom("bb|only_top", CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_INVALID,
                     CDB_ATOM_KIND_TOP_ONLY);
  CDB_ATOM_NODE* inner = wys_create_atom(child, "bb|inner", k_bbox);
  wys_create_atom(child->get_or_create_child_netlist(inner), "bb|inner|y", k_ff);
  CDB_ATOM_NODE* empty = wys_create_atom(&top, "empty", k_bbox);
  top.get_or_create_child_netlist(empty);
  top.create_atom("only_top", CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_INVALID,
                  CDB_ATOM_KIND_TOP_ONLY);
  top.delete_atom(gone);

  EXPECT_EQ(names(top.nodes(CDB_RAW)), (std::vector<std::string>{"a", "bb", "empty", "only_top"}));
  EXPECT_EQ(names(top.nodes(CDB_TRAVERSE)),
            (std::vector<std::string>{"a", "bb|x", "bb|inner|y", "empty", "only_top"}));
  // A walk started inside counts that netlist as its top.
  EXPECT_EQ(names(child->nodes(CDB_TRAVERSE)), (std::vector<std::string>{"bb|x", "bb|only_top", "bb|inner|y"}));
  EXPECT_EQ(top.size(), 4u);

  // Ids are unique across the tree and found in O(1) from any netlist of it.
  const CDB_ATOM_NODE* y = top.find_atom("bb|inner|y");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(top.find_atom(y->get_id()), y);
  EXPECT_EQ(child->find_atom(top.find_atom("a")->get_id()), top.find_atom("a"));
  EXPECT_EQ(top.find_atom("gone"), nullptr);

  CDB_ATOM_ITERATOR end = top.end_node_list();
  EXPECT_EQ(expect_internal_error([&] { (void)*end; }).text(),
            "m_current.it != m_current.netlist->end_raw_node_list()");
}

// src drives the black box's input, which continues inside at a port atom; the port feeds a
// nested black box and a register; the nested box's input continues at another port feeding a
// second register. A register at top is fed directly too.
struct HIERARCHY {
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE* src;
  CDB_ATOM_NODE *ff_top, *ff1, *ff2;
  CDB_ATOM_OTERM* src_out;

  HIERARCHY() {
    src = wys_create_atom(&top, "src", k_ibuf);
    CDB_ATOM_NODE* bb = wys_create_atom(&top, "bb", k_bbox);
    ff_top = wys_create_atom(&top, "ff_top", k_ff);
    CDB_ATOM_NETLIST* l1 = top.get_or_create_child_netlist(bb);
    CDB_ATOM_NODE* p1 = wys_create_atom(l1, "bb|p", k_port);
    CDB_ATOM_NODE* bb2 = wys_create_atom(l1, "bb|bb2", k_bbox);
    ff1 = wys_create_atom(l1, "bb|ff1", k_ff);
    CDB_ATOM_NETLIST* l2 = l1->get_or_create_child_netlist(bb2);
    CDB_ATOM_NODE* p2 = wys_create_atom(l2, "bb|bb2|p", k_port);
    ff2 = wys_create_atom(l2, "bb|bb2|ff2", k_ff);

    connect(src, 114, bb, 1);
    connect(src, 114, ff_top, 7439);
    connect(p1, 1, bb2, 1);
    connect(p1, 1, ff1, 7439);
    connect(p2, 1, ff2, 7439);
    cdb_hier_set_equivalent(bb->get_input_term_by_type(in(1)), p1->get_output_term_by_type(out(1)));
    cdb_hier_set_equivalent(bb2->get_input_term_by_type(in(1)), p2->get_output_term_by_type(out(1)));
    src_out = src->get_output_term_by_type(out(114));
  }
};

// Atoms made and deleted in turn across several storage slabs (16, 32, 64 atoms): each atom is
// aligned and whole, a new atom in a deleted one's place starts empty, and the atoms around it
// keep their names, terms and connections.
TEST_F(NetlistTest, AtomsMadeAndDeletedInTurnStayWholeAndApart) {
  CDB_ATOM_NETLIST top;
  std::vector<CDB_ATOM_NODE*> atoms;
  for (int i = 0; i < 120; ++i) atoms.push_back(wys_create_atom(&top, "ff" + std::to_string(i), k_ff));
  for (std::size_t i = 0; i + 1 < atoms.size(); ++i) connect(atoms[i], 1, atoms[i + 1], 3);
  for (std::size_t i = 1; i < atoms.size(); i += 3) {
    top.delete_atom(atoms[i]);
    atoms[i] = nullptr;
  }
  for (std::size_t i = 1; i < atoms.size(); i += 3) {
    atoms[i] = wys_create_atom(&top, "new" + std::to_string(i), k_ibuf);
    ASSERT_NE(atoms[i], nullptr);
    EXPECT_TRUE(atoms[i]->get_iterms().empty() && atoms[i]->get_oterms().empty()) << i;
  }
  EXPECT_EQ(top.size(), atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const CDB_ATOM_NODE* a = atoms[i];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(CDB_ATOM_NODE), 0u) << i;
    EXPECT_EQ(top.find_atom(a->get_id()), a) << i;
    if (i % 3 == 1) {
      EXPECT_EQ(a->get_atom_type(), k_ibuf) << i;
      continue;
    }
    EXPECT_EQ(a->get_string_hpath(), "ff" + std::to_string(i));
    EXPECT_EQ(a->get_atom_type(), k_ff) << i;
    // The link to the next atom survives when that atom does, and goes with it otherwise.
    if (i + 1 < atoms.size()) {
      const CDB_ATOM_OTERM* q = a->get_output_term_by_type(out(1));
      ASSERT_NE(q, nullptr) << i;
      EXPECT_EQ(fanout_names(q, CDB_RAW), i % 3 == 0 ? std::vector<std::string>{} : std::vector<std::string>{atoms[i + 1]->get_string_hpath() + ":3/0"}) << i;
    }
  }
}

TEST_F(NetlistTest, FanoutWalksThroughNestedHierarchyPortsAndBack) {
  HIERARCHY h;
  EXPECT_EQ(fanout_names(h.src_out, CDB_RAW), (std::vector<std::string>{"bb:1/0", "ff_top:7439/0"}));
  EXPECT_EQ(fanout_names(h.src_out, CDB_TRAVERSE),
            (std::vector<std::string>{"bb|bb2|ff2:7439/0", "bb|ff1:7439/0", "ff_top:7439/0"}));
  // Drivers are found through the same boundaries, outwards.
  EXPECT_EQ(h.ff2->get_input_term_by_type(in(7439))->get_source(CDB_TRAVERSE), h.src_out);
  EXPECT_EQ(h.ff2->get_input_term_by_type(in(7439))->get_source(CDB_RAW)->get_atom()->get_string_hpath(), "bb|bb2|p");

  // Post-increment yields the old position and advances the iterator itself.
  CDB_ATOM_FANOUT_ITERATOR it = h.src_out->begin_iterm_fanout(CDB_TRAVERSE);
  CDB_ATOM_FANOUT_ITERATOR old = it++;
  EXPECT_EQ((*old)->get_atom(), h.ff2);
  EXPECT_EQ((*it)->get_atom(), h.ff1);
  ++it;
  ++it;
  EXPECT_TRUE(it == h.src_out->end_iterm_fanout());
  HOST_INTERNAL_ERROR e = expect_internal_error([&] { ++it; });
  EXPECT_EQ(e.text(), "m_current.it != m_current.oterm->end_raw_iterm_fanout()");
  EXPECT_EQ(e.source(), "cdb_atom_oterm_sys");
}

TEST_F(NetlistTest, CyclicHierarchyPortsEndTheWalk) {
  // An inner port whose fan-out leads back to the boundary term it continues.
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE* src = wys_create_atom(&top, "src", k_ibuf);
  CDB_ATOM_NODE* bb = wys_create_atom(&top, "bb", k_bbox);
  CDB_ATOM_NODE* ff = wys_create_atom(&top, "ff", k_ff);
  connect(src, 114, bb, 1);
  connect(src, 114, ff, 7439);
  CDB_ATOM_NODE* loop = wys_create_atom(&top, "loop", k_port);
  connect(loop, 1, bb, 2);
  cdb_hier_set_equivalent(bb->get_input_term_by_type(in(1)), loop->get_output_term_by_type(out(1)));
  cdb_hier_set_equivalent(bb->get_input_term_by_type(in(2)), src->get_output_term_by_type(out(114)));
  // bb:1 -> loop's fan-out {bb:2} -> bb:2 continues at src's output, which is being walked.
  EXPECT_EQ(fanout_names(src->get_output_term_by_type(out(114)), CDB_TRAVERSE),
            (std::vector<std::string>{"bb:2/0", "ff:7439/0"}));
  EXPECT_NE(bb->get_input_term_by_type(in(2))->get_source(CDB_TRAVERSE), nullptr);
}

TEST_F(NetlistTest, TypedParametersReadOnlyWhatWasSet) {
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE* a = wys_create_atom(&top, "a", k_ff);
  CGA_INTERFACE* cga = cga_current_interface();
  int v = -1;
  EXPECT_FALSE(cga->get_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(41), &v));
  EXPECT_EQ(v, -1);
  ASSERT_TRUE(cga->set_int_data(a, static_cast<CGA_INT_DATA_ENUM>(41), 6));
  // Each kind has its own identifiers: an int 41 is no enum 41.
  EXPECT_FALSE(cga->get_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(41), &v));
  EXPECT_TRUE(cga->get_int_data(a, static_cast<CGA_INT_DATA_ENUM>(41), &v));
  EXPECT_EQ(v, 6);
  std::string s = "start";
  EXPECT_FALSE(cga->get_string_data(nullptr, CGA_STRING_TE_TEST_ATOM_IP_TYPE, &s));
  EXPECT_EQ(s, "start");
}

// Term look-ups by port and index, with ports that share their quick-check bit (5, 69 and 133
// agree modulo 64): a term is found only on its own port and index, also after another term on
// a port of the same bit is deleted.
TEST_F(NetlistTest, TermLookUpsByPortAndIndex) {
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE* a = wys_create_atom(&top, "a", k_ff);
  CDB_ATOM_ITERM* i69 = a->add_iterm(in(69), 1);
  CDB_ATOM_OTERM* o69 = a->add_oterm(out(69));
  CDB_ATOM_OTERM* o5 = a->add_oterm(out(5));
  EXPECT_EQ(a->add_iterm(in(69), 1), i69);
  EXPECT_EQ(a->add_oterm(out(5)), o5);
  struct CASE {
    int port;
    uint16_t index;
    bool input_found;
    bool output_found;
  };
  const CASE cases[] = {{69, 1, true, false}, {69, 0, false, true}, {5, 0, false, true}, {133, 0, false, false}, {5, 1, false, false}};
  for (const CASE& c : cases) {
    EXPECT_EQ(a->get_input_term_by_type(in(c.port), c.index) != nullptr, c.input_found) << c.port << "/" << c.index;
    EXPECT_EQ(a->get_output_term_by_type(out(c.port), c.index) != nullptr, c.output_found) << c.port << "/" << c.index;
  }
  EXPECT_TRUE(a->implements(in(69)));
  EXPECT_FALSE(a->implements(in(5)));
  // A re-typed input term is found on its new port only.
  i69->set_usage(in(7), 2);
  EXPECT_EQ(a->get_input_term_by_type(in(7), 2), i69);
  EXPECT_EQ(a->get_input_term_by_type(in(69), 1), nullptr);
  EXPECT_TRUE(a->implements(in(7)));
  // Swapped input terms are each found on their own port, also when re-typed after the swap.
  CDB_ATOM_ITERM* i3 = a->add_iterm(in(3));
  a->swap_input_term_positions(i69, i3);
  EXPECT_EQ(std::vector<CDB_ATOM_ITERM*>(a->get_iterms().begin(), a->get_iterms().end()), (std::vector<CDB_ATOM_ITERM*>{i3, i69}));
  EXPECT_EQ(a->get_input_term_by_type(in(3)), i3);
  EXPECT_EQ(a->get_input_term_by_type(in(7), 2), i69);
  i69->set_usage(in(8), 0);
  EXPECT_EQ(a->get_input_term_by_type(in(8)), i69);
  EXPECT_EQ(a->get_input_term_by_type(in(3)), i3);
  EXPECT_FALSE(a->implements(in(7)));
  a->delete_oterm(o5);
  EXPECT_EQ(a->get_output_term_by_type(out(5)), nullptr);
  EXPECT_EQ(a->get_output_term_by_type(out(69)), o69);
  a->delete_oterm(o69);
  EXPECT_EQ(a->get_output_term_by_type(out(69)), nullptr);
  EXPECT_EQ(a->add_oterm(out(133))->get_port_type(), out(133));
  EXPECT_EQ(a->get_output_term_by_type(out(69)), nullptr);
  // An atom's name is found again by its text, and not after the atom is deleted.
  EXPECT_EQ(top.find_atom(std::string("a")), a);
  top.delete_atom(a);
  EXPECT_EQ(top.find_atom(std::string("a")), nullptr);
  EXPECT_NE(wys_create_atom(&top, "a", k_ff), nullptr);
}

// The LC PLL's reference inputs 9625 and 9626 are ordered inputs: their terms sit in slots that
// only an explicit move changes.
TEST_F(NetlistTest, OrderedInputsAreFoundThroughTheirSlots) {
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE* pll = wys_create_atom(&top, "pll", static_cast<CDB_ATOM_TYPE>(157));
  ASSERT_EQ(pll->get_ordered_input_count(), 2);
  EXPECT_EQ(pll->get_ordered_input_position(in(9626)), 1);
  EXPECT_EQ(pll->get_ordered_input_position(in(5432)), -1);
  EXPECT_EQ(wys_create_atom(&top, "ff", k_ff)->get_ordered_input_count(), 0);

  CDB_ATOM_ITERM* r0 = pll->add_iterm(in(9625));
  CDB_ATOM_ITERM* other = pll->add_iterm(in(5432));
  EXPECT_EQ(pll->get_ordered_input(0), r0);
  EXPECT_EQ(pll->get_ordered_input(1), nullptr);
  EXPECT_EQ(pll->get_ordered_input(2), nullptr);
  // Re-typing alone leaves the slots: the term is not found on its new ordered port until it is
  // put into that port's slot, and no longer on its old one once taken out.
  r0->set_usage(in(9626), 0);
  EXPECT_EQ(pll->get_input_term_by_type(in(9626)), nullptr);
  pll->set_input_term(1, r0);
  EXPECT_EQ(pll->get_input_term_by_type(in(9626)), r0);
  EXPECT_EQ(pll->get_ordered_input(0), nullptr);  // a term holds one slot
  // A swap exchanges the slots with the places; the unordered fan-in is found by usage.
  CDB_ATOM_ITERM* r1 = pll->add_iterm(in(9625));
  pll->swap_input_term_positions(r0, r1);
  EXPECT_EQ(pll->get_ordered_input(0), r0);
  EXPECT_EQ(pll->get_ordered_input(1), r1);
  pll->add_fanin_term(r0);
  r0->set_usage(in(3361), 0);
  EXPECT_EQ(pll->get_ordered_input(0), nullptr);
  EXPECT_EQ(pll->get_input_term_by_type(in(3361)), r0);
  EXPECT_EQ(pll->get_input_term_by_type(in(5432)), other);
  EXPECT_THROW(pll->set_input_term(2, r1), HOST_INTERNAL_ERROR);
}

// Atoms are found by name per tree of netlists: two trees hold atoms of one name apart, a name
// made before its atom (a serial past the tree's table) is found once the atom is made, and a
// deleted atom's name is free for a new atom.
TEST_F(NetlistTest, AtomsAreFoundByNameInTheirOwnTree) {
  CDB_ATOM_NETLIST one;
  CDB_ATOM_NETLIST two;
  CDB_ATOM_NODE* a1 = wys_create_atom(&one, "tree|a", k_ff);
  EXPECT_EQ(two.find_atom(std::string("tree|a")), nullptr);
  CDB_ATOM_NODE* a2 = wys_create_atom(&two, "tree|a", k_ff);
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(one.find_atom(std::string("tree|a")), a1);
  EXPECT_EQ(two.find_atom(std::string("tree|a")), a2);
  EXPECT_EQ(wys_create_atom(&one, "tree|a", k_ff), nullptr);

  HDB_INSTANCE_NAME::get("tree|later");
  for (int i = 0; i < 300; ++i) HDB_INSTANCE_NAME::get("tree|x" + std::to_string(i));
  EXPECT_EQ(one.find_atom(std::string("tree|later")), nullptr);
  EXPECT_EQ(one.find_atom(std::string("tree|x299")), nullptr);
  CDB_ATOM_NODE* later = wys_create_atom(&one, "tree|x299", k_ff);
  EXPECT_EQ(one.find_atom(std::string("tree|x299")), later);
  EXPECT_EQ(one.find_atom(std::string("tree|never")), nullptr);

  one.delete_atom(a1);
  EXPECT_EQ(one.find_atom(std::string("tree|a")), nullptr);
  EXPECT_EQ(two.find_atom(std::string("tree|a")), a2);
  CDB_ATOM_NODE* again = wys_create_atom(&one, "tree|a", k_ff);
  EXPECT_EQ(one.find_atom(std::string("tree|a")), again);
  EXPECT_EQ(again->get_instance_name(), a2->get_instance_name());
}

// An atom's slots live in its terms and its type's ordered ports in a process-wide table: atoms of
// different types keep their own ports, a term of another atom never takes or leaves a slot, and
// term lists keep their order while they grow.
TEST_F(NetlistTest, SlotsPortsAndTermListsStayWithTheirAtom) {
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE* pll = wys_create_atom(&top, "pll", static_cast<CDB_ATOM_TYPE>(157));
  CDB_ATOM_NODE* cgb = wys_create_atom(&top, "cgb", static_cast<CDB_ATOM_TYPE>(154));
  CDB_ATOM_NODE* pll2 = wys_create_atom(&top, "pll2", static_cast<CDB_ATOM_TYPE>(157));
  EXPECT_EQ(pll->get_ordered_input_count(), 2);
  EXPECT_EQ(cgb->get_ordered_input_count(), 29);
  EXPECT_EQ(pll2->get_ordered_input_position(in(9626)), 1);
  EXPECT_EQ(cgb->get_ordered_input_position(in(6828)), 28);
  EXPECT_EQ(cgb->get_ordered_input_position(in(9626)), -1);

  CDB_ATOM_ITERM* p0 = pll->add_iterm(in(9625));
  CDB_ATOM_ITERM* q0 = pll2->add_iterm(in(9625));
  pll->add_fanin_term(q0);  // not pll's term: pll2 keeps it in its slot
  EXPECT_EQ(pll2->get_ordered_input(0), q0);
  EXPECT_THROW(pll->set_input_term(1, q0), HOST_INTERNAL_ERROR);
  EXPECT_EQ(pll->get_ordered_input(0), p0);
  EXPECT_EQ(pll->get_ordered_input(1), nullptr);

  // The CGB's last ordered port and many unordered terms, past several growths of the list.
  std::vector<CDB_ATOM_ITERM*> made;
  for (int i = 0; i < 40; ++i) made.push_back(cgb->add_iterm(in(100), static_cast<uint16_t>(i)));
  made.push_back(cgb->add_iterm(in(6828)));
  EXPECT_EQ(std::vector<CDB_ATOM_ITERM*>(cgb->get_iterms().begin(), cgb->get_iterms().end()), made);
  EXPECT_EQ(cgb->get_ordered_input(28), made.back());
  EXPECT_EQ(cgb->get_input_term_by_type(in(100), 39), made[39]);
  std::vector<CDB_ATOM_OTERM*> outs;
  for (int i = 0; i < 9; ++i) outs.push_back(cgb->add_oterm(out(200), static_cast<uint16_t>(i)));
  cgb->delete_oterm(outs[4]);
  outs[4] = nullptr;
  EXPECT_EQ(std::vector<CDB_ATOM_OTERM*>(cgb->get_oterms().begin(), cgb->get_oterms().end()), outs);

  // Active-low marks belong to their atom alone; clearing one never marked changes nothing.
  pll2->set_active_low(in(9625), false);
  pll->set_active_low(in(9625), true);
  EXPECT_FALSE(pll->is_active_high(in(9625)));
  EXPECT_TRUE(pll2->is_active_high(in(9625)));
  EXPECT_TRUE(pll2->active_low_usages().empty());
  pll->set_active_low(in(9625), false);
  EXPECT_TRUE(pll->is_active_high(in(9625)));
}

// One scripted pass of edits; the journal and the resulting netlist are compared.
TEST_F(NetlistTest, ModificationUtilityEditsAndJournal) {
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE* pad = wys_create_atom(&top, "top|pad", k_pad);
  CDB_ATOM_NODE* ibuf = wys_create_atom(&top, "top|ibuf", k_ibuf);
  CDB_ATOM_NODE* f1 = wys_create_atom(&top, "top|f1", k_ff);
  CDB_ATOM_NODE* f2 = wys_create_atom(&top, "top|f2", k_ff);
  AMM_ATOM_MOD_UTILITY amu(&top);

  CDB_ATOM_NODE* rx = amu.create_atom(k_rx_buf, out(5104), ibuf, "_RX");
  CDB_ATOM_NODE* rx2 = amu.create_atom(k_rx_buf, out(5104), ibuf, "_RX");
  ASSERT_NE(rx, nullptr);
  ASSERT_NE(rx2, nullptr);
  EXPECT_EQ(amu.create_atom(k_rx_buf, out(114), ibuf, "bad"), nullptr);  // no such output
  CDB_ATOM_OTERM* ibuf_out = amu.create_oterm(ibuf, out(114), 0);
  EXPECT_TRUE(amu.connect(pad->add_oterm(out(116)), ibuf, in(10), 0));
  EXPECT_TRUE(amu.connect(ibuf_out, f1, in(7439), 0));
  EXPECT_TRUE(amu.connect(ibuf_out, f2, in(7439), 0));
  // Moving the fan-out behind the new buffer, then re-sourcing one load back.
  EXPECT_TRUE(amu.move_fanouts(ibuf_out, rx->get_output_term_by_type(out(5104))));
  EXPECT_TRUE(amu.connect(ibuf_out, rx, in(2897), 0));
  EXPECT_TRUE(amu.connect(ibuf_out, f2->get_input_term_by_type(in(7439))));
  AMM_CONNECTION removed;
  EXPECT_TRUE(amu.disconnect(f1->get_input_term_by_type(in(7439)), &removed));
  EXPECT_FALSE(amu.disconnect(f1->get_input_term_by_type(in(7439))));
  EXPECT_EQ(removed.src_atom, rx);
  EXPECT_EQ(removed.src_port, out(5104));
  EXPECT_TRUE(amu.tie(rx->add_iterm(in(8491)), CDB_ITERM_TIE_GND));
  EXPECT_TRUE(amu.copy_driver(rx->get_input_term_by_type(in(8491)), rx2, DB_MAX_INPUT_PORT_TYPE, 0));
  EXPECT_TRUE(amu.set_enum_data(rx, static_cast<CGA_ENUM_DATA_ENUM>(8756), 1));
  ZTL_BOOL_VECTOR bits;
  bits = "00001000";
  EXPECT_TRUE(amu.set_bits_data(rx, static_cast<CGA_BITS_DATA_ENUM>(2920), bits));
  EXPECT_TRUE(amu.delete_atom(rx2));

  const std::vector<std::string> expected = {
      "create_atom hssi_pma_rx_buf top|ibuf_RX",
      "create_atom hssi_pma_rx_buf top|ibuf_RX~1",
      "create_atom hssi_pma_rx_buf top|bad : refused",
      "create_oterm top|ibuf:114/0",
      "connect top|pad:116/0 -> top|ibuf:10/0",
      "connect top|ibuf:114/0 -> top|f1:7439/0",
      "connect top|ibuf:114/0 -> top|f2:7439/0",
      "move_fanouts top|f1:7439/0 top|f2:7439/0 -> top|ibuf_RX:5104/0",
      "connect top|ibuf:114/0 -> top|ibuf_RX:2897/0",
      "connect top|ibuf:114/0 -> top|f2:7439/0",
      "disconnect top|f1:7439/0 (was top|ibuf_RX:5104/0)",
      "disconnect top|f1:7439/0 : refused",
      "tie top|ibuf_RX:8491/0 gnd",
      "copy_driver top|ibuf_RX:8491/0 -> top|ibuf_RX~1:8491/0 (gnd)",
      "set enum 8756 = 1 on top|ibuf_RX",
      "set bits 2920 = 00001000 on top|ibuf_RX",
      "delete_atom top|ibuf_RX~1",
  };
  EXPECT_EQ(amu.journal(), expected);
  EXPECT_EQ(CUT_ATOM_DUMPER::netlist_text(&top, false),
            "atom top|pad io_pad element 609\n"
            "  out 116/0 -> top|ibuf:10/0\n"
            "atom top|ibuf io_ibuf element 606\n"
            "  in 10/0 <- top|pad:116/0\n"
            "  out 114/0 -> top|ibuf_RX:2897/0 top|f2:7439/0\n"
            "atom top|f1 core_ff element 1338\n"
            "  in 7439/0 <- open\n"
            "atom top|f2 core_ff element 1338\n"
            "  in 7439/0 <- top|ibuf:114/0\n"
            "atom top|ibuf_RX hssi_pma_rx_buf element 1889\n"
            "  param enum 8756 = 1\n"
            "  param bits 2920 = 00001000\n"
            "  in 2897/0 <- top|ibuf:114/0\n"
            "  in 8491/0 <- gnd\n"
            "  out 5104/0 ->\n");
}

TEST_F(NetlistTest, MergeMovesFanoutsOrRefusesWithoutChange) {
  struct CASE {
    const char* name;
    bool other_has_extra_output;  // an output with fan-out that the kept atom lacks
    bool conflicting_input;       // the same input driven differently
    bool keep_listed;
    bool ok;
  };
  const CASE cases[] = {
      {"merge", false, false, true, true},
      {"missing output", true, false, true, false},
      {"conflicting input", false, true, true, false},
      {"keep not listed", false, false, false, false},
  };
  for (const CASE& c : cases) {
    CDB_ATOM_NETLIST top;
    CDB_ATOM_NODE* core = wys_create_atom(&top, "core", k_ff);
    CDB_ATOM_NODE* core2 = wys_create_atom(&top, "core2", k_ff);
    CDB_ATOM_NODE* a = wys_create_atom(&top, "fa", k_fxmm);
    CDB_ATOM_NODE* b = wys_create_atom(&top, "fb", k_fxmm);
    CDB_ATOM_NODE* ta = wys_create_atom(&top, "ta", k_rx_buf);
    CDB_ATOM_NODE* tb = wys_create_atom(&top, "tb", k_rx_buf);
    a->add_oterm(out(4620));
    connect(core, 5112, a, 3351);
    connect(c.conflicting_input ? core2 : core, 5112, b, 3351);
    connect(core2, 5112, b, 3360);  // keep's open input takes this driver
    connect(b, 4620, ta, 3361);
    connect(b, 4620, tb, 3361);
    if (c.other_has_extra_output) connect(b, 5199, tb, 2897);
    std::string before = CUT_ATOM_DUMPER::netlist_text(&top, false);
    AMM_ATOM_MOD_UTILITY amu(&top);
    CDB_ATOM_NODE* merged = nullptr;
    std::vector<CDB_ATOM_NODE*> list = c.keep_listed ? std::vector<CDB_ATOM_NODE*>{a, b} : std::vector<CDB_ATOM_NODE*>{b};
    EXPECT_EQ(amu.merge_atoms(list, a, &merged), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(CUT_ATOM_DUMPER::netlist_text(&top, false), before) << c.name;
      EXPECT_EQ(merged, nullptr) << c.name;
      continue;
    }
    EXPECT_EQ(merged, a);
    EXPECT_EQ(top.find_atom("fb"), nullptr);
    EXPECT_EQ(ta->get_input_term_by_type(in(3361))->get_source()->get_atom(), a);
    EXPECT_EQ(tb->get_input_term_by_type(in(3361))->get_source()->get_atom(), a);
    EXPECT_EQ(a->get_input_term_by_type(in(3360))->get_source()->get_atom(), core2);
    EXPECT_EQ(amu.journal().back(), "merge fa fb -> fa");
  }
}

TEST_F(NetlistTest, PadsOfBuffersAndSignals) {
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE* p = wys_create_atom(&top, "p", k_pad);
  CDB_ATOM_NODE* n = wys_create_atom(&top, "n", k_pad);
  CDB_ATOM_NODE* ibuf = wys_create_atom(&top, "ibuf", k_ibuf);
  CDB_ATOM_NODE* obuf = wys_create_atom(&top, "obuf", k_obuf);
  CDB_ATOM_NODE* single = wys_create_atom(&top, "single", k_ibuf);
  connect(p, 116, ibuf, 10, 0);
  connect(n, 116, ibuf, 10, 1);
  connect(p, 116, single, 10, 0);
  obuf->add_oterm(out(114), 1)->insert_fanout(n->add_iterm(in(2101)));
  EXPECT_EQ(CUT_ATOM_IO::get_pad_from_buffer(ibuf, true), p);
  EXPECT_EQ(CUT_ATOM_IO::get_pad_from_buffer(ibuf, false), n);
  EXPECT_EQ(CUT_ATOM_IO::get_pad_from_buffer(single, false), nullptr);
  EXPECT_EQ(CUT_ATOM_IO::get_pad_from_buffer(obuf, false), n);
  EXPECT_EQ(CUT_ATOM_IO::get_pad_from_buffer(obuf, true), nullptr);
  EXPECT_EQ(CUT_ATOM_IO::get_pad_from_buffer(p, true), nullptr);

  // Equal signals: same driver and inversion, or the same constant.
  CDB_ATOM_NODE* f = wys_create_atom(&top, "f", k_ff);
  connect(p, 116, f, 7439);
  connect(p, 116, f, 2120);
  CDB_ATOM_ITERM* a = f->get_input_term_by_type(in(7439));
  CDB_ATOM_ITERM* b = f->get_input_term_by_type(in(2120));
  EXPECT_TRUE(CUT_SIGNAL(a).is_equal_to(CUT_SIGNAL(b)));
  b->set_inverted(true);
  EXPECT_FALSE(CUT_SIGNAL(a).is_equal_to(CUT_SIGNAL(b)));
  a->set_tie(CDB_ITERM_TIE_VCC);
  b->set_tie(CDB_ITERM_TIE_VCC);
  EXPECT_TRUE(CUT_SIGNAL(a).is_equal_to(CUT_SIGNAL(b)));
  b->disconnect();
  EXPECT_FALSE(CUT_SIGNAL(b).is_equal_to(CUT_SIGNAL(b)));
}

TEST_F(NetlistTest, DumperWritesTheChipEntrysNetlist) {
  CDB_ATOM_NETLIST top;
  CDB_ATOM_NODE* bb = wys_create_atom(&top, "bb", k_bbox);
  wys_create_atom(top.get_or_create_child_netlist(bb), "bb|f", k_ff);
  CDB_CHIP_DB_ENTRY chip(&top);
  // The file goes into the database directory under the path's base name.
  gen_set_db_dir_path(::testing::TempDir());
  std::string path = ::testing::TempDir() + "netlist_test_dump.nld";
  ASSERT_TRUE(CUT_ATOM_DUMPER(&chip).dump_current_atom_netlist("elsewhere/netlist_test_dump.nld", true));
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "atom bb|f core_ff element 1338\n");
  std::remove(path.c_str());
  CDB_CHIP_DB_ENTRY none(nullptr);
  EXPECT_FALSE(CUT_ATOM_DUMPER(&none).dump_current_atom_netlist(path, true));
  gen_reset_dir_paths();
}

}  // namespace
