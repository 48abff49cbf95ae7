// The placement framework stand-in: symbols, device containment and routing, design trees,
// payloads and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_symbol.h"
#include "tests/support/host_fixture.h"

namespace {

// Each test builds a small graph by hand and compares the framework's answers with lists written
// out in full, so the order of results is checked as well as their content. Symbols act as types,
// ports and values throughout: they label locations, routing nodes, cells and link ends, and serve
// as filters in the queries. The device side covers containment and routing, the design side trees
// and links, and placement ties the two together, since a location lists its cells and a cell
// knows its location. Calls that must be refused are expected to raise an internal error in the
// FPP domain.
constinit FPP_SYMBOL s_file_scope_symbol;  // usable before any initialiser has run

}  // namespace

TEST(FppSymbol, InterningAndNull) {
  EXPECT_FALSE(s_file_scope_symbol);
  // A lookup does not create the name, so this must run before the first use of it; a name
  // interned earlier in the process would make the check fail.
  EXPECT_EQ(FPP_SYMBOL::lookup("FPP_TEST_NEW_NAME"), FPP_NULL);
  const FPP_SYMBOL a = FPP_SYMBOL::use("FPP_TEST_NEW_NAME");
  EXPECT_TRUE(a);
  EXPECT_EQ(a.text(), "FPP_TEST_NEW_NAME");
  EXPECT_EQ(FPP_SYMBOL::lookup("FPP_TEST_NEW_NAME"), a);
  EXPECT_EQ(FPP_SYMBOL::create("FPP_TEST_NEW_NAME"), a);  // names are unique
  EXPECT_LT(a, FPP_SYMBOL::use("FPP_TEST_LATER_NAME"));   // ids follow creation order
  EXPECT_EQ(FPP_SYMBOL::use(""), FPP_NULL);
  EXPECT_EQ(FPP_SYMBOL::NULL_VALUE.text(), "");
}

class FppDeviceTest : public HostTest {
 protected:
  FPP_DEVICE device;
  FPP_SYMBOL T = FPP_SYMBOL::use("T"), U = FPP_SYMBOL::use("U");
};

// Locations form a DAG: a location shared by two parents is listed once, and the queries
// include the location itself.
TEST_F(FppDeviceTest, ContainmentQueries) {
  FPP_LOCATION* top = device.create_location(T, "top");
  FPP_LOCATION* left = device.create_location(U, "left");
  FPP_LOCATION* right = device.create_location(U, "right");
  FPP_LOCATION* shared = device.create_location(T, "shared", 77);
  top->add_child(left);
  top->add_child(right);
  left->add_child(shared);
  right->add_child(shared);

  std::vector<FPP_LOCATION*> all;
  top->get_descendants(FPP_NULL, all);
  // The walk is depth-first in child order: shared is reached through left and therefore comes
  // before right, and it is not listed again under right.
  EXPECT_EQ(all, (std::vector<FPP_LOCATION*>{top, left, shared, right}));
  std::vector<FPP_LOCATION*> of_t;
  top->get_descendants(T, of_t);
  // The type filters the result, not the walk: shared is found although the locations between it
  // and top are of type U.
  EXPECT_EQ(of_t, (std::vector<FPP_LOCATION*>{top, shared}));
  EXPECT_EQ(top->child(U), left);
  // Both parents match, and the one that was linked first wins.
  EXPECT_EQ(shared->parent(U), left);
  // The search starts at the location itself, so a location of the wanted type is its own answer.
  EXPECT_EQ(shared->parent(T), shared);
  std::vector<FPP_LOCATION*> ancestors;
  shared->get_ancestors_with_type(U, ancestors);
  EXPECT_EQ(ancestors, (std::vector<FPP_LOCATION*>{left, right}));

  EXPECT_EQ(device.get_locations(U), (std::vector<FPP_LOCATION*>{left, right}));
  EXPECT_EQ(device.get_locations().size(), 4u);
  EXPECT_EQ(device.find_location_by_gid(77), shared);
  EXPECT_EQ(device.find_location_by_gid(78), nullptr);
}

TEST_F(FppDeviceTest, RoutingNodesAndResources) {
  FPP_LOCATION* loc = device.create_location(T, "loc");
  FPP_RR_NODE* port = device.create_rr_node(loc, U, 5);
  FPP_RR_NODE* wire = device.create_rr_node(nullptr, FPP_NULL);
  device.connect(port, wire);
  device.connect(port, wire);  // a parallel edge is a second path
  EXPECT_EQ(loc->rr_node(U), port);
  EXPECT_EQ(loc->rr_node(T), nullptr);
  EXPECT_EQ(port->fanout(), (std::vector<FPP_RR_NODE*>{wire, wire}));
  EXPECT_EQ(wire->fanin(), (std::vector<FPP_RR_NODE*>{port, port}));
  EXPECT_EQ(wire->location(), nullptr);
  EXPECT_EQ(port->capacity(), 1);
  EXPECT_EQ(port->gid(), 5);
  // The location already has a node for U, so a second one is refused even though no gid is given.
  EXPECT_EQ(expect_internal_error([&] { device.create_rr_node(loc, U); }).domain(), "FPP");  // one node per port

  loc->add_resource(T, U);
  EXPECT_TRUE(loc->has_resource(T));
  EXPECT_TRUE(loc->has_resource(T, U));
  // An explicit null is compared as a value rather than taken as "any value", unlike the call with
  // one argument.
  EXPECT_FALSE(loc->has_resource(T, FPP_NULL));
  EXPECT_FALSE(loc->has_resource(U));
}

// The design is a fixture member and outlives any device declared in a test body, so such tests
// must take their cells off the device before they return.
class FppDesignTest : public HostTest {
 protected:
  FPP_DESIGN design;
  FPP_SYMBOL T = FPP_SYMBOL::use("T"), U = FPP_SYMBOL::use("U"), P = FPP_SYMBOL::use("P"), Q = FPP_SYMBOL::use("Q");
};

TEST_F(FppDesignTest, TreeQueriesAndPayloads) {
  FPP_CELL* root = design.create_cell(T, "root", 10);
  FPP_CELL* a = design.create_cell(U, "a", 11);
  FPP_CELL* b = design.create_cell(T, "b");
  FPP_CELL* c = design.create_cell(U, "c");
  root->add_child(a);
  root->add_child(b);
  b->add_child(c);
  std::vector<FPP_CELL*> of_u;
  root->get_descendants(U, of_u);
  EXPECT_EQ(of_u, (std::vector<FPP_CELL*>{a, c}));
  EXPECT_EQ(root->descendant(T), root);
  // Both b and root have type T; the nearest one is returned.
  EXPECT_EQ(c->ancestor(T), b);
  EXPECT_EQ(c->ancestor(FPP_SYMBOL::use("NONE_SUCH")), nullptr);
  // Here root contains b and b contains c, so this would close a ring.
  EXPECT_EQ(expect_internal_error([&] { c->add_child(root); }).domain(), "FPP");  // no cycles
  // A child that has a parent moves: it leaves the old parent's children.
  b->add_child(a);
  EXPECT_EQ(a->parent(), b);
  EXPECT_EQ(root->children(), (std::vector<FPP_CELL*>{b}));
  // The moved cell goes to the end of the new parent's list, behind c.
  EXPECT_EQ(b->children(), (std::vector<FPP_CELL*>{c, a}));

  EXPECT_EQ(design.get_cell_by_payload(11), a);
  EXPECT_EQ(design.get_cell_by_payload(12), nullptr);
  // The name is new, but payload 10 already belongs to root, and a payload identifies one cell.
  EXPECT_EQ(expect_internal_error([&] { design.create_cell(T, "dup", 10); }).domain(), "FPP");
  EXPECT_LT(root->id(), a->id());
}

TEST_F(FppDesignTest, LinksByPortAndPlacement) {
  FPP_CELL* x = design.create_cell(T, "x");
  FPP_CELL* y = design.create_cell(T, "y");
  FPP_LINK* xy = design.create_link(x, P, y, Q);
  FPP_LINK* yx = design.create_link(y, P, x, Q);
  FPP_LINK* self = design.create_link(x, P, x, P);
  // The link from x to itself appears once, although both of its ends are on x.
  EXPECT_EQ(x->get_links(), (std::vector<FPP_LINK*>{xy, yx, self}));
  // The filter looks at the port on x's own end: yx arrives at Q and is left out, while xy counts
  // by its source port P.
  EXPECT_EQ(x->get_links(P), (std::vector<FPP_LINK*>{xy, self}));
  EXPECT_EQ(x->get_links(Q), (std::vector<FPP_LINK*>{yx}));

  FPP_DEVICE device;
  FPP_LOCATION* l1 = device.create_location(T, "l1");
  FPP_LOCATION* l2 = device.create_location(T, "l2");
  design.place(x, l1);
  design.place(y, l1);
  // Placing does not check occupancy; two cells may share a location and are listed in placement
  // order.
  EXPECT_EQ(l1->get_cells(), (std::vector<FPP_CELL*>{x, y}));
  design.place(x, l2);
  EXPECT_EQ(l1->get_cells(), (std::vector<FPP_CELL*>{y}));
  EXPECT_EQ(x->location(), l2);
  design.place(y, nullptr);
  EXPECT_TRUE(l1->get_cells().empty());
  design.place(x, nullptr);  // the device goes first here
}

// A location's cells live in its device's list pool: lists that grow and shrink in turn, each
// taking blocks that others gave back, keep their cells in placement order.
TEST_F(FppDesignTest, CellsOfLocationsKeepPlacementOrder) {
  FPP_DEVICE device;
  std::vector<FPP_LOCATION*> locations;
  for (int i = 0; i < 4; ++i) locations.push_back(device.create_location(T, "l" + std::to_string(i)));
  // A plain vector per location mirrors every placement, giving the order the pooled lists must
  // match.
  std::vector<std::vector<FPP_CELL*>> expected(locations.size());
  std::vector<FPP_CELL*> cells;
  for (int i = 0; i < 60; ++i) {
    FPP_CELL* cell = design.create_cell(T, "c" + std::to_string(i));
    // Since 7 % 4 is 3, successive cells go to locations 0, 3, 2, 1 and round again, so all four
    // lists grow in turn.
    const std::size_t at = static_cast<std::size_t>(i * 7 % 4);
    design.place(cell, locations[at]);
    expected[at].push_back(cell);
    cells.push_back(cell);
    // Every third cell moves on to the next location, out of the middle of its list.
    if (i % 3 == 2) {
      // With i = 2 this picks cell 1, with i = 5 cell 2, with i = 8 cell 4: always a cell already
      // placed, and never the same one twice.
      FPP_CELL* moved = cells[static_cast<std::size_t>(i / 2)];
      // The old index has to be found before the move, because placing the cell changes its
      // location. Cell 1, for example, goes from location 3 to (3 + 1) % 4 = 0.
      const std::size_t from = static_cast<std::size_t>(std::find(locations.begin(), locations.end(), moved->location()) - locations.begin());
      const std::size_t to = (from + 1) % locations.size();
      design.place(moved, locations[to]);
      expected[from].erase(std::find(expected[from].begin(), expected[from].end(), moved));
      expected[to].push_back(moved);
    }
  }
  for (std::size_t l = 0; l < locations.size(); ++l) EXPECT_EQ(locations[l]->get_cells(), expected[l]) << l;
  // The local device is destroyed before the fixture's design, so no cell may still be placed on
  // it when the test ends.
  for (FPP_CELL* cell : cells) design.place(cell, nullptr);
  for (const FPP_LOCATION* location : locations) EXPECT_TRUE(location->get_cells().empty());
}
