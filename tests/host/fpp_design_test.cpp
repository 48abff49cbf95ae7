// The placement framework's design side: requirements, links and their removal, port
// restrictions, cell removal, directives, macrocells, regions and placement checkpoints.
#include <gtest/gtest.h>

#include <climits>

#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_design_dump.h"
#include "host/fpp/fpp_device.h"
#include "tests/support/host_fixture.h"

class FppDesignSideTest : public HostTest {
 protected:
  FPP_DEVICE device;  // declared first: the design ends before it
  FPP_DESIGN design;
  FPP_SYMBOL T = FPP_SYMBOL::use("T"), U = FPP_SYMBOL::use("U"), P = FPP_SYMBOL::use("P"), Q = FPP_SYMBOL::use("Q");
  FPP_SYMBOL R = FPP_SYMBOL::use("R");
};

// Requirements are one record per (name, value): adding accumulates, removing subtracts and drops
// the record at zero; integer and symbol values are different values.
TEST_F(FppDesignSideTest, RequirementCounts) {
  FPP_CELL* c = design.create_cell(T, "c");
  c->add_requirement(FPP_REQUIREMENT(R, FPP_NULL, 1, 0));
  c->add_requirement(FPP_REQUIREMENT(R, FPP_NULL, 2, 0));
  c->add_requirement(FPP_REQUIREMENT(R, FPP_VAL(INT_MAX), 1, 0));
  c->add_requirement(FPP_REQUIREMENT(R, FPP_VAL(7), 1, 0));
  ASSERT_EQ(c->requirements().size(), 3u);
  EXPECT_EQ(c->requirement(R, FPP_NULL).count, 3);
  EXPECT_EQ(c->requirement(R, FPP_VAL(INT_MAX)).count, 1);
  EXPECT_FALSE(c->has_requirement(R, FPP_VAL(8)));
  EXPECT_EQ(c->requirement(R, FPP_VAL(8)).count, 0);

  EXPECT_TRUE(c->remove_requirement(FPP_REQUIREMENT(R, FPP_NULL, 1, 0)));
  EXPECT_EQ(c->requirement(R, FPP_NULL).count, 2);
  EXPECT_TRUE(c->remove_requirement(FPP_REQUIREMENT(R, FPP_NULL, 2, 0)));
  EXPECT_FALSE(c->has_requirement(R, FPP_NULL));
  EXPECT_TRUE(c->has_requirement(R));  // the integer values remain
  EXPECT_FALSE(c->remove_requirement(FPP_REQUIREMENT(R, FPP_NULL, 1, 0)));
  EXPECT_EQ(c->requirements().front().value, FPP_VAL(INT_MAX));  // first-added order kept
}

// create_unless_exists matches the four ends; removal keeps the index right when two equal links
// exist, and remove_all_links takes a port pair in both directions.
TEST_F(FppDesignSideTest, LinkCreationAndRemoval) {
  FPP_CELL* a = design.create_cell(T, "a");
  FPP_CELL* b = design.create_cell(U, "b");
  FPP_LINK* ab = FPP_LINK::create(a, P, b, Q);
  EXPECT_EQ(FPP_LINK::create_unless_exists(a, P, b, Q), ab);
  FPP_LINK* ab2 = FPP_LINK::create(a, P, b, Q);  // plain create makes a parallel link
  FPP_LINK* ba = FPP_LINK::create_unless_exists(b, P, a, Q);
  FPP_LINK* other = FPP_LINK::create_unless_exists(a, Q, b, P);
  EXPECT_NE(ba, ab);
  EXPECT_EQ(std::string(ab->cname()), "a.P -> b.Q");

  design.remove_link(ab);
  EXPECT_TRUE(ab->is_removed());
  EXPECT_EQ(FPP_LINK::create_unless_exists(a, P, b, Q), ab2);  // the twin takes the index
  EXPECT_EQ(design.get_links(), (std::vector<FPP_LINK*>{ab2, ba, other}));

  EXPECT_EQ(a->remove_all_links(P, Q), 2);  // ab2 (a -> b) and ba (b -> a)
  EXPECT_EQ(a->links(), (std::vector<FPP_LINK*>{other}));
  EXPECT_EQ(b->links(), (std::vector<FPP_LINK*>{other}));
  EXPECT_FALSE(a->has_link(P));
  EXPECT_TRUE(a->has_link(Q));
  EXPECT_EQ(design.get_links(), (std::vector<FPP_LINK*>{other}));
  EXPECT_NE(FPP_LINK::create_unless_exists(a, P, b, Q), ab2);  // gone: a new one is made
}

// find_link reads whichever end lists fewer links: the first live link of the four ends comes
// back from either side, a reversed or other-port link never does, nor a cell of another design.
TEST_F(FppDesignSideTest, FindLinkFromEitherEnd) {
  FPP_CELL* hub = design.create_cell(T, "hub");
  FPP_CELL* leaf = design.create_cell(U, "leaf");
  std::vector<FPP_CELL*> fan;
  for (int i = 0; i < 4; ++i) {
    fan.push_back(design.create_cell(U, "f" + std::to_string(i)));
    FPP_LINK::create(hub, P, fan.back(), Q);
  }
  FPP_LINK::create(leaf, P, hub, Q);  // reversed: never a match for hub -> leaf
  FPP_LINK* first = FPP_LINK::create(hub, P, leaf, Q);
  FPP_LINK* twin = FPP_LINK::create(hub, P, leaf, Q);
  EXPECT_EQ(design.find_link(hub, P, leaf, Q), first);  // leaf's list is the shorter
  EXPECT_EQ(design.find_link(hub, P, fan[2], Q), hub->links()[2]);
  EXPECT_EQ(design.find_link(hub, Q, leaf, Q), nullptr);
  for (int i = 0; i < 4; ++i) FPP_LINK::create(leaf, Q, fan[i], P);
  EXPECT_EQ(design.find_link(hub, P, leaf, Q), first);  // now hub's list is the shorter
  design.remove_link(first);
  EXPECT_EQ(design.find_link(hub, P, leaf, Q), twin);
  FPP_DESIGN other;
  FPP_CELL* stranger = other.create_cell(T, "s");
  EXPECT_EQ(design.find_link(stranger, P, leaf, Q), nullptr);
}

// Every restriction call is recorded; setting compatible restrictions replaces a port's list.
TEST_F(FppDesignSideTest, PortRestrictions) {
  FPP_CELL* a = design.create_cell(T, "a");
  FPP_CELL* n = design.create_cell(T, "n");
  a->add_port_restriction(P, R);
  a->add_port_restriction(P, R);
  a->add_port_restriction(Q, U, 3);
  EXPECT_EQ(a->port_restrictions(P), (std::vector<FPP_PORT_RESTRICTION>{{R, 0}, {R, 0}}));
  EXPECT_EQ(a->port_restrictions(Q), (std::vector<FPP_PORT_RESTRICTION>{{U, 3}}));
  n->add_port_restriction(P, U);
  n->set_compatible_port_restrictions(P, a->port_restrictions(P));
  EXPECT_EQ(n->port_restrictions(P), a->port_restrictions(P));
  n->set_compatible_port_restrictions(P, {});
  EXPECT_TRUE(n->restricted_ports().empty());
}

// A removed cell leaves no trace in the design's indexes, links or tree.
TEST_F(FppDesignSideTest, RemoveCell) {
  FPP_CELL* top = design.create_cell(T, "top");
  FPP_CELL* mid = design.create_cell(U, "mid", 5);
  FPP_CELL* leaf = design.create_cell(U, "leaf");
  top->add_child(mid);
  mid->add_child(leaf);
  FPP_LINK* link = FPP_LINK::create(top, P, mid, Q);
  FPP_MACROCELL* macro = FPP_MACROCELL::create(&design, "m");
  macro->add_child(mid);
  design.place(mid, device.create_location(U, "site"));

  design.remove_cell(mid);
  EXPECT_FALSE(mid->is_alive());
  EXPECT_TRUE(link->is_removed());
  EXPECT_TRUE(top->children().empty());
  EXPECT_EQ(leaf->parent(), nullptr);
  EXPECT_EQ(design.get_cells(U), (std::vector<FPP_CELL*>{leaf}));
  EXPECT_EQ(design.get_cells(), (std::vector<FPP_CELL*>{top, leaf}));
  EXPECT_EQ(design.get_cell_by_payload(5), nullptr);
  EXPECT_TRUE(macro->children().empty());
  EXPECT_TRUE(device.locations().back()->get_cells().empty());
  EXPECT_NE(design.create_cell(U, "again", 5), nullptr);  // the payload is free again
}

// Payloads of any size find their cell: small ones, one past what a few cells would index
// densely, a huge and a negative one; each is unique while its cell lives and free once it goes.
TEST_F(FppDesignSideTest, PayloadIndex) {
  const FPP_PAYLOAD payloads[] = {0, 3, 70000, FPP_PAYLOAD{1} << 40, -7, 65535};
  std::vector<FPP_CELL*> cells;
  for (FPP_PAYLOAD p : payloads) cells.push_back(design.create_cell(T, "c" + std::to_string(p), p));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(payloads[i]);
    EXPECT_EQ(design.get_cell_by_payload(payloads[i]), cells[i]);
    EXPECT_THROW(design.create_cell(U, "twin", payloads[i]), HOST_INTERNAL_ERROR);
  }
  EXPECT_EQ(design.get_cell_by_payload(4), nullptr);
  EXPECT_EQ(design.get_cell_by_payload(FPP_NO_PAYLOAD), nullptr);
  // Enough cells that 70000 now lies in the dense range: the earlier entry is still found, and
  // a new cell cannot take it.
  for (int i = 0; i < 9000; ++i) design.create_cell(U, "filler", 100 + i);
  design.create_cell(U, "beyond", 80000);
  EXPECT_EQ(design.get_cell_by_payload(70000), cells[2]);
  EXPECT_THROW(design.create_cell(U, "twin", 70000), HOST_INTERNAL_ERROR);
  for (std::size_t i = 0; i < cells.size(); ++i) design.remove_cell(cells[i]);
  for (FPP_PAYLOAD p : payloads) {
    EXPECT_EQ(design.get_cell_by_payload(p), nullptr);
    EXPECT_NE(design.create_cell(T, "again", p), nullptr);
  }
}

// Removing many cells keeps the others in creation order, in every list, also for a list read
// before the removals.
TEST_F(FppDesignSideTest, RemovalsKeepCreationOrder) {
  std::vector<FPP_CELL*> all, kept_u;
  for (int i = 0; i < 300; ++i) {
    FPP_CELL* c = design.create_cell(i % 3 == 0 ? T : U, "c" + std::to_string(i));
    all.push_back(c);
  }
  const std::vector<FPP_CELL*>& u_list = design.get_cells(U);
  std::vector<FPP_CELL*> kept;
  for (int i = 0; i < 300; ++i) {
    if (i % 2 == 0) {
      design.remove_cell(all[i]);
    } else {
      kept.push_back(all[i]);
      if (i % 3 != 0) kept_u.push_back(all[i]);
    }
  }
  EXPECT_EQ(design.get_cells(), kept);
  EXPECT_EQ(design.get_cells(U), kept_u);
  EXPECT_EQ(&design.get_cells(U), &u_list);
  EXPECT_EQ(design.get_cells(T).size(), 50u);
}

TEST_F(FppDesignSideTest, DirectivesRegionsAndMacrocells) {
  const FPP_SYMBOL rx = FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER");
  EXPECT_FALSE(fpp_directive_type2bool_get(&design, FPP_PLACER::DFS_SKIP_DOWNSTREAM, rx));
  fpp_directive_type2bool_set(&design, FPP_PLACER::DFS_SKIP_DOWNSTREAM, rx);
  fpp_directive_type2bool_set(&design, FPP_PLACER::DFS_SKIP_DOWNSTREAM, rx);
  EXPECT_TRUE(fpp_directive_type2bool_get(&design, FPP_PLACER::DFS_SKIP_DOWNSTREAM, rx));
  EXPECT_EQ(design.get_directive(FPP_PLACER::DFS_SKIP_DOWNSTREAM).size(), 1u);

  FPP_CELL* c = design.create_cell(T, "c");
  EXPECT_EQ(c->region(), nullptr);
  c->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(1, 2, 3, 4), ""));
  ASSERT_NE(c->region(), nullptr);
  EXPECT_EQ(c->region()->box, FPP_BBOX(1, 2, 3, 4));
  EXPECT_TRUE(FPP_BBOX::huge_box().contains(-100000, 100000));

  FPP_MACROCELL* m = FPP_MACROCELL::create(&design, "group");
  m->set_type(U);
  m->add_child(c);
  m->add_child(c);
  EXPECT_EQ(m->children().size(), 1u);
  EXPECT_EQ(design.get_macrocells(), (std::vector<FPP_MACROCELL*>{m}));
  EXPECT_GT(m->id(), c->id());
}

// Undo restores the placements of its checkpoint and closes the later ones; commit keeps them.
TEST_F(FppDesignSideTest, MementoCheckpoints) {
  FPP_MEMENTO_MANAGER* mm = FPP_MEMENTO_MANAGER::get_instance();
  FPP_LOCATION* l1 = device.create_location(T, "l1");
  FPP_LOCATION* l2 = device.create_location(T, "l2");
  FPP_CELL* c = design.create_cell(T, "c");
  FPP_CELL* d = design.create_cell(T, "d");
  design.place(c, l1);  // before any checkpoint: not recorded

  const int outer = mm->checkpoint();
  design.place(c, l2);
  const int inner = mm->checkpoint();
  d->place(l1);
  mm->undo(inner);
  EXPECT_EQ(d->location(), nullptr);
  EXPECT_EQ(c->location(), l2);
  EXPECT_EQ(mm->open_count(), 1);

  d->place(l2);
  const int later = mm->checkpoint();
  c->place(nullptr);
  mm->commit(later);
  EXPECT_EQ(c->location(), nullptr);
  mm->undo(outer);  // takes back the committed change too
  EXPECT_EQ(c->location(), l1);
  EXPECT_EQ(d->location(), nullptr);
  EXPECT_EQ(l1->get_cells(), (std::vector<FPP_CELL*>{c}));
  EXPECT_EQ(mm->open_count(), 0);

  // A design that ends takes its records with it.
  const int h = mm->checkpoint();
  {
    FPP_DESIGN other;
    FPP_CELL* o = other.create_cell(T, "o");
    o->place(l2);
  }
  c->place(l2);
  mm->undo(h);
  EXPECT_EQ(c->location(), l1);
  EXPECT_TRUE(l2->get_cells().empty());
}

// A checkpoint also takes back the region constraints set since: a new one goes, a replaced one
// comes back. FPP_CELL::place refuses a location of another type.
TEST_F(FppDesignSideTest, MementoRegionsAndRefusedPlacements) {
  FPP_MEMENTO_MANAGER* mm = FPP_MEMENTO_MANAGER::get_instance();
  FPP_CELL* c = design.create_cell(T, "c");
  FPP_CELL* d = design.create_cell(T, "d");
  d->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(0, 0, 1, 1), "old"));
  const int h = mm->checkpoint();
  c->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(2, 2, 3, 3), "new"));
  d->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(4, 4, 5, 5), "replaced"));
  mm->undo(h);
  EXPECT_EQ(c->region(), nullptr);
  ASSERT_NE(d->region(), nullptr);
  EXPECT_EQ(d->region()->box, FPP_BBOX(0, 0, 1, 1));
  EXPECT_EQ(d->region()->name, "old");

  FPP_LOCATION* t = device.create_location(T, "t");
  FPP_LOCATION* u = device.create_location(U, "u");
  EXPECT_FALSE(c->place(u));
  EXPECT_EQ(c->location(), nullptr);
  EXPECT_TRUE(c->place(t));
  EXPECT_EQ(t->get_cells(), (std::vector<FPP_CELL*>{c}));
}

// A cell that moves between the locations of two devices under a checkpoint comes back to each in
// turn: every record finds its location on the right device.
TEST_F(FppDesignSideTest, MementoAcrossTwoDevices) {
  FPP_MEMENTO_MANAGER* mm = FPP_MEMENTO_MANAGER::get_instance();
  FPP_DEVICE second;
  FPP_LOCATION* here = device.create_location(T, "here");
  device.create_location(T, "pad");  // so that the two locations' ids differ
  FPP_LOCATION* there = second.create_location(T, "there");
  FPP_CELL* c = design.create_cell(T, "c");
  FPP_CELL* d = design.create_cell(T, "d");
  const int outer = mm->checkpoint();
  c->place(here);
  c->place(there);
  d->place(here);
  const int inner = mm->checkpoint();
  c->place(nullptr);
  d->place(there);
  mm->undo(inner);
  EXPECT_EQ(c->location(), there);
  EXPECT_EQ(d->location(), here);
  c->place(here);
  mm->undo(outer);
  EXPECT_EQ(c->location(), nullptr);
  EXPECT_EQ(d->location(), nullptr);
  EXPECT_TRUE(here->get_cells().empty());
  EXPECT_TRUE(there->get_cells().empty());
}

// Placements and region changes of two designs interleave under nested checkpoints; the design
// that ends first takes its records (region ones too) and every later undo still restores the
// other design's placements and regions in order.
TEST_F(FppDesignSideTest, MementoInterleavedRegionsSurviveAnEndedDesign) {
  FPP_MEMENTO_MANAGER* mm = FPP_MEMENTO_MANAGER::get_instance();
  FPP_LOCATION* l1 = device.create_location(T, "l1");
  FPP_LOCATION* l2 = device.create_location(T, "l2");
  FPP_CELL* c = design.create_cell(T, "c");
  c->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(0, 0, 1, 1), "r0"));
  const int outer = mm->checkpoint();
  const int inner_before_other = mm->checkpoint();
  {
    FPP_DESIGN other;
    FPP_CELL* o = other.create_cell(T, "o");
    o->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(9, 9, 9, 9), "o1"));
    c->place(l1);
    o->place(l2);
    c->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(1, 1, 2, 2), "r1"));
    o->clear_region();
    const int inner = mm->checkpoint();
    c->place(l2);
    c->clear_region();
    mm->commit(inner);
  }
  EXPECT_TRUE(l2->get_cells() == (std::vector<FPP_CELL*>{c}));
  const int last = mm->checkpoint();
  c->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(3, 3, 4, 4), "r2"));
  mm->undo(last);
  EXPECT_EQ(c->region(), nullptr);
  mm->commit(inner_before_other);  // keeps the changes for the outer checkpoint
  EXPECT_EQ(mm->open_count(), 1);
  mm->undo(outer);
  EXPECT_EQ(c->location(), nullptr);
  EXPECT_TRUE(l1->get_cells().empty());
  EXPECT_TRUE(l2->get_cells().empty());
  ASSERT_NE(c->region(), nullptr);
  EXPECT_EQ(c->region()->name, "r0");
}

// Constraint propagation: a placed cell on a location of its type inside its region, and unplaced
// cells whose regions hold a location of their type, pass; a region without such a location, or
// the stand-in's refusal switch, fails.
TEST_F(FppDesignSideTest, ConstraintPropagation) {
  FPP_LOCATION* t = device.create_location(T, "t");
  t->set_exact_coordinate(5, 5, 0);
  FPP_CELL* c = design.create_cell(T, "c");
  FPP_CELL* d = design.create_cell(T, "d");
  EXPECT_TRUE(c->place(t));
  d->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(0, 0, 9, 9), ""));
  EXPECT_TRUE(fpp_propagate_constraints(&design, &device, false));
  d->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(6, 6, 9, 9), ""));
  EXPECT_FALSE(fpp_propagate_constraints(&design, &device, false));
  d->clear_region();
  c->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(0, 0, 1, 1), ""));
  EXPECT_FALSE(fpp_propagate_constraints(&design, &device, false));
  c->clear_region();
  EXPECT_TRUE(fpp_propagate_constraints(&design, &device, false));
  cfg_set_value("host_refuse_constraint_propagation", "on");
  EXPECT_FALSE(fpp_propagate_constraints(&design, &device, false));
}

// The design dump names each cell's owner and atom, each link's ends by id, and what is attached
// to a cell; removed cells and links are left out.
TEST_F(FppDesignSideTest, DumpNamesOwnersAndLinks) {
  FPP_CELL* top = design.create_cell(T, "top");
  FPP_CELL* leaf = design.create_cell(U, "leaf", 42);
  FPP_CELL* gone = design.create_cell(U, "gone");
  top->add_child(leaf);
  FPP_REQUIREMENT merge(R, FPP_NULL, 1, 0);
  merge.group = 3;
  leaf->add_requirement(merge);
  leaf->add_requirement(FPP_REQUIREMENT(R, FPP_VAL(INT_MAX), 2, 0));
  leaf->add_port_restriction(P, Q);
  top->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(1, 2, 3, 4), "r"));
  FPP_LINK::create(leaf, P, top, Q);
  FPP_LINK::create(gone, P, top, Q);
  FPP_MACROCELL::create(&design, "m")->add_child(leaf);
  fpp_directive_type2bool_set(&design, FPP_PLACER::DFS_SKIP_DOWNSTREAM, T);
  design.remove_cell(gone);
  EXPECT_EQ(fpp_dump_design(design),
            "fpp-design cells 2 links 1\n"
            "cell 0 T top atom=- parent=-\n"
            "  region 1,2 3,4 r\n"
            "cell 1 U leaf atom=42 parent=0\n"
            "  requirement R - count=1 group=3\n"
            "  requirement R 2147483647 count=2\n"
            "  restriction P Q\n"
            "link 3 1.P -> 0.Q type=0\n"
            "macrocell 5 - m cells=1\n"
            "directive DFS_SKIP_DOWNSTREAM T\n");
}

// Routes share one pool: routes that change size leave unused runs behind, and the compaction
// that follows keeps every link's route, a removed link's included; a route set from the pool
// itself survives the pool's growth.
TEST_F(FppDesignSideTest, RoutesSurviveThePoolsCompaction) {
  FPP_LOCATION* site = device.create_location(T, "site");
  std::vector<FPP_RR_NODE*> nodes;
  for (int i = 0; i < 8; ++i) nodes.push_back(device.create_rr_node(site, FPP_SYMBOL::use("N" + std::to_string(i))));
  FPP_CELL* a = design.create_cell(T, "a");
  FPP_CELL* b = design.create_cell(U, "b");
  std::vector<FPP_LINK*> links;
  std::vector<std::vector<FPP_RR_NODE*>> expected;
  for (int i = 0; i < 64; ++i) {
    links.push_back(FPP_LINK::create(a, P, b, FPP_SYMBOL::use("Q" + std::to_string(i))));
    expected.emplace_back();
  }
  const auto route_of = [&](int link, int round) {
    std::vector<FPP_RR_NODE*> route;
    for (int k = 0; k <= (link + round) % 5; ++k) route.push_back(nodes[static_cast<std::size_t>((link * 3 + round + k) % 8)]);
    if ((link + round) % 7 == 0) route.clear();  // some links lose their route
    return route;
  };
  FPP_LINK* removed = links[5];
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 64; ++i) {
      if (links[static_cast<std::size_t>(i)] == removed && round > 10) continue;
      expected[static_cast<std::size_t>(i)] = route_of(i, round);
      links[static_cast<std::size_t>(i)]->set_route(expected[static_cast<std::size_t>(i)]);
    }
    if (round == 10) {
      ASSERT_FALSE(removed->route().empty());
      design.remove_link(removed);
    }
  }
  for (int i = 0; i < 64; ++i) EXPECT_EQ(links[static_cast<std::size_t>(i)]->route(), expected[static_cast<std::size_t>(i)]) << i;

  // Set from its own run: a longer copy made of the link's own nodes.
  FPP_LINK* l = links[1];
  l->set_route(std::vector<FPP_RR_NODE*>(nodes.begin(), nodes.begin() + 3));
  const FPP_ROUTE own = l->route();
  links[2]->set_route(own.begin(), own.size());
  EXPECT_EQ(links[2]->route(), (std::vector<FPP_RR_NODE*>{nodes[0], nodes[1], nodes[2]}));
  l->set_route({});
  EXPECT_TRUE(l->route().empty());
}

// A cell finds its design through its address, past the first block of cells and with two
// designs made side by side; restrictions and regions kept aside stay with their own cell.
TEST_F(FppDesignSideTest, CellsKnowTheirDesignAndSideData) {
  FPP_DESIGN other;
  std::vector<FPP_CELL*> mine;
  std::vector<FPP_CELL*> theirs;
  for (int i = 0; i < 1500; ++i) {
    mine.push_back(design.create_cell(T, "m" + std::to_string(i)));
    theirs.push_back(other.create_cell(T, "o" + std::to_string(i)));
  }
  for (std::size_t i = 0; i < mine.size(); ++i) {
    ASSERT_EQ(mine[i]->design(), &design) << i;
    ASSERT_EQ(theirs[i]->design(), &other) << i;
  }
  mine[1000]->add_port_restriction(P, R, 2);
  mine[1000]->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(1, 2, 3, 4), "r"));
  theirs[1000]->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(5, 6, 7, 8), "s"));
  EXPECT_EQ(mine[1000]->port_restrictions(P), (std::vector<FPP_PORT_RESTRICTION>{{R, 2}}));
  EXPECT_TRUE(theirs[1000]->restricted_ports().empty());
  EXPECT_TRUE(mine[999]->restricted_ports().empty());
  ASSERT_NE(mine[1000]->region(), nullptr);
  EXPECT_EQ(mine[1000]->region()->box, FPP_BBOX(1, 2, 3, 4));
  EXPECT_EQ(theirs[1000]->region()->box, FPP_BBOX(5, 6, 7, 8));
  EXPECT_EQ(mine[1001]->region(), nullptr);
  mine[1000]->clear_region();
  EXPECT_EQ(mine[1000]->region(), nullptr);
  EXPECT_NE(theirs[1000]->region(), nullptr);
}

// The cells' compact lists hold any element type: growth, copies, moves and erasures keep the
// elements and their order, and an element of the list itself can be appended while it grows.
TEST(FppDesignList, KeepsElementsThroughGrowthCopiesAndErasures) {
  FPP_DESIGN_LIST<std::string> list;
  for (int i = 0; i < 5; ++i) list.push_back("element number " + std::to_string(i));
  list.push_back(list[1]);  // the 6th: grows from 4 to 8 while reading its own element
  EXPECT_EQ(list.back(), "element number 1");
  FPP_DESIGN_LIST<std::string> copy = list;
  list.erase(list.begin() + 1);
  list.erase(list.begin(), list.begin() + 2);
  EXPECT_EQ(list, (std::vector<std::string>{"element number 3", "element number 4", "element number 1"}));
  EXPECT_EQ(copy.size(), 6u);
  FPP_DESIGN_LIST<std::string> moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // NOLINT: the moved-from list is empty by contract
  EXPECT_EQ(moved[5], "element number 1");
  moved = list;
  EXPECT_EQ(moved, list);
  const std::vector<std::string> plain = moved;
  EXPECT_EQ(plain.size(), 3u);
}

// A list of pointers keeps a single element in the pointer's place: it survives moves, copies,
// erasure and the growth out of that place (reading its own element), and the moved-from list
// is empty and usable.
TEST(FppDesignList, PointerListInPlaceAndOnTheHeap) {
  int a = 0, b = 0, c = 0;
  FPP_DESIGN_LIST<int*> list;
  list.push_back(&a);
  EXPECT_EQ(list, (std::vector<int*>{&a}));
  FPP_DESIGN_LIST<int*> moved = std::move(list);
  EXPECT_TRUE(list.empty());  // NOLINT: the moved-from list is empty by contract
  list.push_back(&c);
  EXPECT_EQ(moved, (std::vector<int*>{&a}));
  moved.push_back(moved[0]);  // leaves the pointer's place while reading from it
  moved.push_back(&b);
  EXPECT_EQ(moved, (std::vector<int*>{&a, &a, &b}));
  moved.erase(moved.begin(), moved.begin() + 2);
  const FPP_DESIGN_LIST<int*> copy = moved;
  EXPECT_EQ(copy, (std::vector<int*>{&b}));
  moved.pop_back();
  moved.push_back(&c);
  EXPECT_EQ(moved, list);
  list.pop_back();
  list.push_back(&b);
  list = std::move(moved);
  EXPECT_EQ(list, (std::vector<int*>{&c}));
}
