// The placement framework's device side as the device steps use it: the location DAG, payloads,
// resources, routing nodes, destination searches and the device dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_device_dump.h"
#include "tests/support/host_fixture.h"

class FppDeviceSideTest : public HostTest {
 protected:
  FPP_DEVICE device;
  FPP_SYMBOL CLUSTER = FPP_SYMBOL::use("TEST_CLUSTER"), BLOCK = FPP_SYMBOL::use("TEST_BLOCK"), WIDE = FPP_SYMBOL::use("TEST_WIDE");
  FPP_SYMBOL P = FPP_SYMBOL::use("TEST_PORT_P"), Q = FPP_SYMBOL::use("TEST_PORT_Q");
  static std::vector<FPP_SYMBOL> attributes_of(const FPP_RR_NODE* node) { return {node->attributes().begin(), node->attributes().end()}; }
};

// A block location shared by two cluster locations (a channel in a hard-IP width location and in
// a six-pack): every query lists it once and includes the location asked.
TEST_F(FppDeviceSideTest, LocationDag) {
  FPP_LOCATION* wide = device.create_location(WIDE, "wide");
  FPP_LOCATION* c1 = FPP_LOCATION::create(&device, "c1", CLUSTER);
  FPP_LOCATION* c2 = device.create_location(CLUSTER, "c2");
  FPP_LOCATION* b = device.create_location(BLOCK, "b");
  FPP_LOCATION* other = device.create_location(BLOCK, "other");
  wide->add_child(c1);
  wide->add_child(c2);
  c1->add_child(b);
  c2->add_child(b);
  c2->add_child(other);
  c2->add_child(b);  // a child added again changes nothing
  EXPECT_EQ(c2->children(), (std::vector<FPP_LOCATION*>{b, other}));
  EXPECT_EQ(b->parents(), (std::vector<FPP_LOCATION*>{c1, c2}));

  EXPECT_EQ(wide->descendants(BLOCK), (std::vector<FPP_LOCATION*>{b, other}));
  EXPECT_EQ(wide->descendants(FPP_NULL), (std::vector<FPP_LOCATION*>{wide, c1, b, c2, other}));
  EXPECT_EQ(b->descendants(BLOCK), std::vector<FPP_LOCATION*>{b});
  std::vector<FPP_LOCATION*> ancestors;
  b->get_ancestors_with_type(CLUSTER, ancestors);
  EXPECT_EQ(ancestors, (std::vector<FPP_LOCATION*>{c1, c2}));
  ancestors.clear();
  b->get_ancestors_with_type(BLOCK, ancestors);
  EXPECT_EQ(ancestors, std::vector<FPP_LOCATION*>{b});
  EXPECT_EQ(b->ancestor(WIDE), wide);
  EXPECT_EQ(b->ancestor(BLOCK), b);
  EXPECT_TRUE(b->has_parent(CLUSTER));
  EXPECT_FALSE(b->has_parent(WIDE)) << "has_parent asks about direct parents";
  EXPECT_FALSE(b->has_parent(BLOCK));
  EXPECT_TRUE(b->has_type(BLOCK));
  EXPECT_EQ(wide->child(BLOCK), b);

  EXPECT_EQ(expect_internal_error([&] { b->add_child(wide); }).domain(), "FPP");  // a cycle
  EXPECT_EQ(expect_internal_error([&] { b->add_child(b); }).domain(), "FPP");
  FPP_DEVICE elsewhere;
  EXPECT_EQ(expect_internal_error([&] { b->add_child(elsewhere.create_location(BLOCK, "x")); }).domain(), "FPP");

  // The list of a type is a copy: adding locations of that type while walking it is safe.
  for (FPP_LOCATION* l : device.get_locations(BLOCK)) device.create_location(BLOCK, std::string(l->name()) + "_copy");
  EXPECT_EQ(device.get_locations(BLOCK).size(), 4u);
  EXPECT_EQ(device.get_locations(BLOCK)[2]->name(), "b_copy");
}

// Walks longer than a handful of locations give the same answers: forty blocks under two clusters
// that share every other block, under one wide location; and a chain of twenty clusters.
TEST_F(FppDeviceSideTest, LongWalks) {
  FPP_LOCATION* wide = device.create_location(WIDE, "wide");
  FPP_LOCATION* c1 = device.create_location(CLUSTER, "c1");
  FPP_LOCATION* c2 = device.create_location(CLUSTER, "c2");
  wide->add_child(c1);
  wide->add_child(c2);
  std::vector<FPP_LOCATION*> blocks;
  for (int i = 0; i < 40; ++i) {
    blocks.push_back(device.create_location(BLOCK, "b" + std::to_string(i)));
    c1->add_child(blocks.back());
    if (i % 2 == 0) c2->add_child(blocks.back());
  }
  EXPECT_EQ(wide->descendants(BLOCK), blocks);
  EXPECT_EQ(wide->descendants(FPP_NULL).size(), 43u);
  EXPECT_EQ(wide->child(BLOCK), blocks.front());
  EXPECT_EQ(c2->descendants(BLOCK).size(), 20u);

  FPP_LOCATION* top = c1;
  std::vector<FPP_LOCATION*> chain{blocks[0], c1};
  for (int i = 0; i < 20; ++i) {
    FPP_LOCATION* up = device.create_location(CLUSTER, "up" + std::to_string(i));
    up->add_child(top);
    chain.push_back(up);
    top = up;
  }
  std::vector<FPP_LOCATION*> ancestors;
  blocks[0]->get_ancestors_with_type(FPP_NULL, ancestors);
  // Breadth first: the block, its parents c1 and c2, their parents up0 and wide, then the chain.
  EXPECT_EQ(ancestors.size(), 24u);
  EXPECT_EQ(ancestors[1], c1);
  EXPECT_EQ(ancestors[2], c2);
  EXPECT_EQ(ancestors.back(), top);
  EXPECT_EQ(blocks[0]->ancestor(WIDE), wide);
  EXPECT_EQ(blocks[1]->ancestor(WIDE), wide);
  EXPECT_EQ(expect_internal_error([&] { blocks[0]->add_child(top); }).domain(), "FPP");  // a cycle through the chain
}

// Location names live in the device's name store: each keeps its text, also as a C string, while
// thousands more are added across the store's chunks, one longer than a chunk among them.
TEST_F(FppDeviceSideTest, LocationNamesLast) {
  std::vector<std::string> names;
  std::vector<FPP_LOCATION*> locations;
  for (int i = 0; i < 6000; ++i) {
    names.push_back(i == 3000 ? std::string(70000, 'x') : "S" + std::to_string(i) + "_CH" + std::to_string(i % 6) + "_HSSI_PMA_TX_SER");
    // The text passed is a temporary: the location keeps a copy.
    locations.push_back(device.create_location(BLOCK, std::string(names.back())));
  }
  FPP_LOCATION* unnamed = device.create_location(BLOCK, "");
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(locations[i]->name(), names[i]) << i;
    ASSERT_STREQ(locations[i]->cname(), names[i].c_str()) << i;
  }
  EXPECT_TRUE(unnamed->name().empty());
  EXPECT_STREQ(unnamed->cname(), "");
}

// Payloads: a location's may repeat (several power locations carry their strip's gid) and the
// first given is found; a routing node's is unique, so that one routing element cannot lose its
// connections to a second node.
TEST_F(FppDeviceSideTest, Payloads) {
  FPP_LOCATION* first = device.create_location(CLUSTER, "first", 7);
  FPP_LOCATION* second = device.create_location(CLUSTER, "second");
  second->set_payload(7);
  EXPECT_EQ(device.get_location_by_payload(7), first);
  first->set_payload(8);
  EXPECT_EQ(device.get_location_by_payload(7), second);
  EXPECT_EQ(device.get_location_by_payload(8), first);
  second->set_payload(FPP_NO_GID);
  EXPECT_EQ(device.get_location_by_payload(7), nullptr);
  EXPECT_EQ(device.get_location_by_payload(FPP_NO_GID), nullptr);

  FPP_RR_NODE* a = device.create_rr_node(nullptr, FPP_NULL, 100);
  FPP_RR_NODE* b = FPP_RR_NODE::create(first, P);
  EXPECT_EQ(device.get_rr_node_by_payload(100), a);
  EXPECT_EQ(expect_internal_error([&] { b->set_payload(100); }).domain(), "FPP");
  EXPECT_EQ(b->payload(), FPP_NO_GID);
  a->set_payload(101);
  b->set_payload(100);
  EXPECT_EQ(device.get_rr_node_by_payload(100), b);
  EXPECT_EQ(device.get_rr_node_by_payload(101), a);
  EXPECT_EQ(expect_internal_error([&] { device.create_rr_node(nullptr, FPP_NULL, 101); }).domain(), "FPP");
}

// Payloads of both kinds of gid (place blocks have bit 31 set) and far beyond the device's own,
// and three locations with one payload: the first given is found while it keeps it.
TEST_F(FppDeviceSideTest, PayloadsOfEveryRange) {
  const int block = static_cast<int>(0x80000005u);
  const int far = 0x7ffffff0;
  FPP_LOCATION* a = device.create_location(CLUSTER, "a", block);
  FPP_LOCATION* b = device.create_location(CLUSTER, "b", block);
  FPP_LOCATION* c = device.create_location(CLUSTER, "c", block);
  FPP_LOCATION* d = device.create_location(CLUSTER, "d", far);
  EXPECT_EQ(device.get_location_by_payload(5), nullptr);
  EXPECT_EQ(device.get_location_by_payload(far), d);
  a->set_payload(FPP_NO_GID);
  EXPECT_EQ(device.get_location_by_payload(block), b);
  c->set_payload(FPP_NO_GID);
  b->set_payload(FPP_NO_GID);
  EXPECT_EQ(device.get_location_by_payload(block), nullptr);

  FPP_RR_NODE* n = device.create_rr_node(nullptr, FPP_NULL, far);
  EXPECT_EQ(device.get_rr_node_by_payload(far), n);
  EXPECT_EQ(device.get_rr_node_by_payload(far - 1), nullptr);
  // Routing-element gids in windows with gaps between them: gids beside, between and past the
  // indexed ones name no node.
  FPP_RR_NODE* low = device.create_rr_node(nullptr, FPP_NULL, 5000);
  FPP_RR_NODE* high = device.create_rr_node(nullptr, FPP_NULL, 70000);
  EXPECT_EQ(device.get_rr_node_by_payload(5000), low);
  EXPECT_EQ(device.get_rr_node_by_payload(70000), high);
  for (int gid : {0, 4999, 5001, 6000, 40000, 69999, 70001, 200000}) EXPECT_EQ(device.get_rr_node_by_payload(gid), nullptr) << gid;
  EXPECT_EQ(expect_internal_error([&] { device.create_rr_node(nullptr, FPP_NULL, far); }).domain(), "FPP");

  // A resource belongs to the device of the first location it is added to.
  FPP_RESOURCE* r = FPP_RESOURCE::create_constant(FPP_SYMBOL::use("TEST_RESOURCE"), FPP_NULL, 1);
  a->add_resource(r, true);
  FPP_DEVICE other;
  FPP_LOCATION* elsewhere = other.create_location(CLUSTER, "elsewhere");
  EXPECT_EQ(expect_internal_error([&] { elsewhere->add_resource(r, false); }).domain(), "FPP");
}

// Many payloads: runs of gids, both kinds, gids that differ only in high bits. Payloads given up,
// moved and given again through several growths of the index: every gid finds its object and no
// other, and a shared location payload passes to the next location in the order given.
TEST_F(FppDeviceSideTest, ManyPayloadsGivenUpAndMoved) {
  std::vector<int> gids;
  for (int i = 0; i < 3000; ++i) gids.push_back(i);
  for (int i = 0; i < 500; ++i) gids.push_back(static_cast<int>(0x80000000u + static_cast<unsigned>(i)));
  for (int i = 1; i < 64; ++i) gids.push_back(i << 24);
  std::vector<FPP_RR_NODE*> nodes;
  for (int gid : gids) nodes.push_back(device.create_rr_node(nullptr, FPP_NULL, gid));
  // Every third node gives up its payload, every third after it takes a new one.
  for (std::size_t i = 0; i < nodes.size(); i += 3) nodes[i]->set_payload(FPP_NO_GID);
  for (std::size_t i = 1; i < nodes.size(); i += 3) nodes[i]->set_payload(nodes[i]->payload() ^ 0x40000000);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int gid = gids[i];
    if (i % 3 == 0) {
      EXPECT_EQ(device.get_rr_node_by_payload(gid), nullptr) << gid;
      EXPECT_EQ(nodes[i]->payload(), FPP_NO_GID);
    } else if (i % 3 == 1) {
      EXPECT_EQ(device.get_rr_node_by_payload(gid), nullptr) << gid;
      EXPECT_EQ(device.get_rr_node_by_payload(gid ^ 0x40000000), nodes[i]) << gid;
    } else {
      EXPECT_EQ(device.get_rr_node_by_payload(gid), nodes[i]) << gid;
    }
  }
  // A payload given up can be taken by another node.
  nodes[1]->set_payload(gids[0]);
  EXPECT_EQ(device.get_rr_node_by_payload(gids[0]), nodes[1]);

  // Locations: 2000 payloads, each shared by two locations; the first of each pair gives it up.
  std::vector<FPP_LOCATION*> firsts, seconds;
  for (int i = 0; i < 2000; ++i) firsts.push_back(device.create_location(CLUSTER, "f" + std::to_string(i), i * 7));
  for (int i = 0; i < 2000; ++i) seconds.push_back(device.create_location(CLUSTER, "s" + std::to_string(i), i * 7));
  for (int i = 0; i < 2000; i += 2) firsts[i]->set_payload(FPP_NO_GID);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(device.get_location_by_payload(i * 7), i % 2 == 0 ? seconds[i] : firsts[i]) << i;
  for (int i = 0; i < 2000; i += 2) seconds[i]->set_payload(FPP_NO_GID);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(device.get_location_by_payload(i * 7), i % 2 == 0 ? nullptr : firsts[i]) << i;
}
// Resources: constants, options and simple resources offer their values; a resource shared by
// several locations is freed once with the device (the sanitizer checks the frees).
TEST_F(FppDeviceSideTest, Resources) {
  const FPP_SYMBOL supply = FPP_SYMBOL::use("TEST_SUPPLY"), v1 = FPP_SYMBOL::use("TEST_V1"), v2 = FPP_SYMBOL::use("TEST_V2");
  FPP_LOCATION* owner = device.create_location(CLUSTER, "owner");
  FPP_LOCATION* user = device.create_location(BLOCK, "user");
  FPP_RESOURCE* voltage = FPP_RESOURCE::create_option(supply, {v1, v2}, 1);
  owner->add_resource(voltage, true);
  user->add_resource(voltage, false);
  EXPECT_TRUE(user->has_resource(supply, v2));
  EXPECT_FALSE(user->has_resource(supply, FPP_SYMBOL::use("TEST_V3")));
  ASSERT_EQ(user->resources().size(), 1u);
  EXPECT_FALSE(user->resources()[0].owned);
  EXPECT_TRUE(owner->resources()[0].owned);

  const FPP_SYMBOL any = FPP_SYMBOL::use("TEST_ANY"), pads = FPP_SYMBOL::use("TEST_PADS");
  owner->add_resource(FPP_RESOURCE::create_constant(any, FPP_NULL, 1), true);
  owner->add_resource(FPP_RESOURCE::create_simple(pads, v1, 2, 1), true);
  EXPECT_FALSE(owner->has_merge_resource()) << "an option, a constant and a simple resource merge nothing";
  FPP_RESOURCE* group = FPP_RESOURCE::create_merge(FPP_SYMBOL::use("MERGE_GROUP"), false);
  owner->add_resource(group, true);
  EXPECT_TRUE(owner->has_merge_resource());
  EXPECT_FALSE(user->has_merge_resource());
  user->add_resource(group, false);
  EXPECT_TRUE(user->has_merge_resource()) << "a shared merge resource counts as the location's own";
  EXPECT_TRUE(owner->has_resource(any, v1)) << "a constant without value offers any";
  EXPECT_TRUE(owner->has_resource(pads, v1));
  EXPECT_FALSE(owner->has_resource(pads, v2));
  EXPECT_TRUE(owner->has_resource(FPP_SYMBOL::use("MERGE_GROUP")));
  EXPECT_EQ(owner->resources()[2].resource->count(), 2);
  EXPECT_EQ(expect_internal_error([&] { FPP_RESOURCE::create_constant(FPP_NULL, v1, 1); }).domain(), "FPP");
}

// A location's resource list keeps each resource with its owner flag, in the order given, also a
// resource given twice; the resource lists the location once. Resources are numbered per device:
// two devices' lists each find their own.
TEST_F(FppDeviceSideTest, ResourceListsKeepOwnersPerDevice) {
  FPP_DEVICE other;
  FPP_LOCATION* here = device.create_location(CLUSTER, "here");
  FPP_LOCATION* there = other.create_location(CLUSTER, "there");
  std::vector<FPP_LOCATION::RESOURCE_REF> expected_here, expected_there;
  for (int i = 0; i < 20; ++i) {
    const FPP_SYMBOL name = FPP_SYMBOL::use("TEST_R" + std::to_string(i));
    FPP_RESOURCE* mine = FPP_RESOURCE::create_constant(name, FPP_NULL, i);
    FPP_RESOURCE* theirs = FPP_RESOURCE::create_simple(name, FPP_NULL, 2, i);
    here->add_resource(mine, i % 2 == 0);
    there->add_resource(theirs, i % 3 == 0);
    expected_here.push_back({mine, i % 2 == 0});
    expected_there.push_back({theirs, i % 3 == 0});
  }
  here->add_resource(expected_here[1].resource, true);  // shared first, then owned here as well
  expected_here.push_back({expected_here[1].resource, true});
  for (const auto& [location, expected] : {std::pair{here, &expected_here}, std::pair{there, &expected_there}}) {
    ASSERT_EQ(location->resources().size(), expected->size());
    for (std::size_t i = 0; i < expected->size(); ++i) {
      EXPECT_EQ(location->resources()[i].resource, (*expected)[i].resource) << location->name() << i;
      EXPECT_EQ(location->resources()[i].owned, (*expected)[i].owned) << location->name() << i;
      EXPECT_EQ((*expected)[i].resource->locations(), std::vector<const FPP_LOCATION*>{location}) << location->name() << i;
    }
  }
  EXPECT_EQ(there->resources().begin()->resource->kind(), FPP_RESOURCE::SIMPLE);
  EXPECT_TRUE(here->has_resource(FPP_SYMBOL::use("TEST_R19")));
  EXPECT_FALSE(here->has_resource(FPP_SYMBOL::use("TEST_R20")));
  FPP_RESOURCE* loose = FPP_RESOURCE::create_merge(FPP_SYMBOL::use("TEST_M"), true);
  EXPECT_TRUE(loose->locations().empty()) << "a resource given to no location lists none";
  here->add_resource(loose, true);  // the device frees it
}

// Capacities and attributes of many nodes, given in an order other than the nodes' (the device
// finds each node's record by its id): each node keeps its own, the others keep the defaults.
TEST_F(FppDeviceSideTest, CapacitiesAndAttributesOfManyNodes) {
  std::vector<FPP_RR_NODE*> nodes;
  for (int i = 0; i < 3000; ++i) nodes.push_back(FPP_RR_NODE::create(&device));
  const FPP_SYMBOL first = FPP_SYMBOL::use("TEST_ATTR_FIRST"), second = FPP_SYMBOL::use("TEST_ATTR_SECOND");
  for (std::size_t i = nodes.size(); i-- > 0;) {
    if (i % 3 == 0) nodes[i]->set_capacity(static_cast<int>(i) + 2);
    if (i % 5 == 0) nodes[i]->add_attribute(i % 2 == 0 ? first : second);
  }
  for (std::size_t i = 0; i < nodes.size(); i += 5) {
    nodes[i]->add_attribute(first);
    nodes[i]->add_attribute(second);
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i]->capacity(), i % 3 == 0 ? static_cast<int>(i) + 2 : 1) << i;
    const std::vector<FPP_SYMBOL> expected = i % 5 != 0 ? std::vector<FPP_SYMBOL>{}
                                             : i % 2 == 0 ? std::vector<FPP_SYMBOL>{first, second}
                                                          : std::vector<FPP_SYMBOL>{second, first};
    EXPECT_EQ(attributes_of(nodes[i]), expected) << i;
  }
}

// Routing nodes: defaults, cost bounds, attributes as a set, fan-in mirroring and removal of
// every parallel edge, ports per location.
TEST_F(FppDeviceSideTest, RoutingNodes) {
  FPP_LOCATION* loc = device.create_location(BLOCK, "loc");
  FPP_LOCATION* parent = device.create_location(CLUSTER, "parent");
  parent->add_child(loc);
  FPP_RR_NODE* port = FPP_RR_NODE::create(loc, P);
  FPP_RR_NODE* crossbar = FPP_RR_NODE::create(&device, "loc_output_crossbar_0");
  FPP_RR_NODE* sink = FPP_RR_NODE::create(&device);
  EXPECT_EQ(port->capacity(), 1);
  EXPECT_EQ(port->base_cost(), 1);
  EXPECT_EQ(crossbar->name(), "loc_output_crossbar_0");
  EXPECT_EQ(loc->rr_node(P), port);
  EXPECT_TRUE(loc->has_port(P, false));
  EXPECT_FALSE(parent->has_port(P, false));
  EXPECT_TRUE(parent->has_port(P, true));
  EXPECT_FALSE(parent->has_port(Q, true));
  EXPECT_EQ(expect_internal_error([&] { FPP_RR_NODE::create(loc, P); }).domain(), "FPP");  // one node per port

  crossbar->set_base_cost(FPP_RR_NODE::max_base_cost());
  EXPECT_EQ(crossbar->base_cost(), FPP_RR_NODE::max_base_cost());
  EXPECT_EQ(expect_internal_error([&] { crossbar->set_base_cost(FPP_RR_NODE::max_base_cost() + 1); }).domain(), "FPP");
  const FPP_SYMBOL no_rotate = FPP_SYMBOL::use("HSSI_NO_ROTATE_OPORT");
  crossbar->add_attribute(no_rotate);
  crossbar->add_attribute(no_rotate);
  EXPECT_EQ(attributes_of(crossbar), std::vector<FPP_SYMBOL>{no_rotate});
  EXPECT_TRUE(crossbar->has_attribute(no_rotate));

  port->add_fanout(sink);
  port->add_fanout(crossbar);
  port->add_fanout(sink);
  crossbar->add_fanout(sink);
  EXPECT_EQ(sink->fanin(), (std::vector<FPP_RR_NODE*>{port, port, crossbar}));
  port->remove_fanout(sink);
  EXPECT_EQ(port->fanout(), std::vector<FPP_RR_NODE*>{crossbar});
  EXPECT_EQ(sink->fanin(), std::vector<FPP_RR_NODE*>{crossbar});
  port->remove_fanout(sink);  // nothing left to remove
  EXPECT_EQ(sink->fanin(), std::vector<FPP_RR_NODE*>{crossbar});

  // Capacities: any int, kept apart from the attributes the node already has.
  crossbar->set_capacity(2147483647);
  sink->set_capacity(0);
  port->set_capacity(1);
  EXPECT_EQ(crossbar->capacity(), 2147483647);
  EXPECT_EQ(sink->capacity(), 0);
  EXPECT_EQ(port->capacity(), 1);
  EXPECT_EQ(attributes_of(crossbar), std::vector<FPP_SYMBOL>{no_rotate});
  EXPECT_TRUE(sink->attributes().empty());
  crossbar->set_capacity(1);
  EXPECT_EQ(crossbar->capacity(), 1);

  // A list taken before an edge is added or removed sees the change, and iterators of two calls
  // walk one list.
  const FPP_RR_NODE_LIST sink_fanout = sink->fanout();
  sink->add_fanout(port);
  sink->add_fanout(crossbar);
  EXPECT_EQ(sink_fanout, (std::vector<FPP_RR_NODE*>{port, crossbar}));
  EXPECT_EQ(std::find(sink->fanout().begin(), sink->fanout().end(), crossbar) - sink->fanout().begin(), 1);
  EXPECT_EQ(sink_fanout.ids()[1], static_cast<uint32_t>(crossbar->id()));
  sink->remove_fanout(port);
  EXPECT_EQ(sink_fanout.front(), crossbar);
  EXPECT_EQ(std::vector<FPP_RR_NODE*>(sink_fanout.rbegin(), sink_fanout.rend()), std::vector<FPP_RR_NODE*>{crossbar});
}

// Edge lists grow in the device's edge pool: lists that grow in turn (their old blocks reused by
// others) and a hub past a slab's share keep every edge in order, and removing edges keeps the
// rest.
TEST_F(FppDeviceSideTest, EdgeListsKeepOrderAsTheyGrow) {
  FPP_RR_NODE* hub = FPP_RR_NODE::create(&device, "hub");
  std::vector<FPP_RR_NODE*> leaves;
  std::vector<std::vector<FPP_RR_NODE*>> expected_fanin;
  for (int i = 0; i < 40; ++i) leaves.push_back(FPP_RR_NODE::create(&device));
  expected_fanin.resize(leaves.size());
  std::vector<FPP_RR_NODE*> expected_hub;
  for (int round = 0; round < 400; ++round) {
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      if (round % (i % 7 + 1) != 0) continue;
      FPP_RR_NODE* from = leaves[(i * 13 + static_cast<std::size_t>(round)) % leaves.size()];
      from->add_fanout(leaves[i]);
      expected_fanin[i].push_back(from);
      hub->add_fanout(leaves[i]);
      expected_hub.push_back(leaves[i]);
    }
  }
  ASSERT_GT(expected_hub.size(), 5000u);  // past the largest block cut from a slab
  EXPECT_EQ(hub->fanout(), expected_hub);
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    std::vector<FPP_RR_NODE*> got(leaves[i]->fanin().begin(), leaves[i]->fanin().end());
    std::vector<FPP_RR_NODE*> without_hub;
    for (FPP_RR_NODE* n : got) {
      if (n != hub) without_hub.push_back(n);
    }
    EXPECT_EQ(without_hub, expected_fanin[i]) << "leaf " << i;
    EXPECT_EQ(static_cast<std::size_t>(std::count(got.begin(), got.end(), hub)),
              static_cast<std::size_t>(std::count(expected_hub.begin(), expected_hub.end(), leaves[i])));
  }
  hub->remove_fanout(leaves[0]);
  expected_hub.erase(std::remove(expected_hub.begin(), expected_hub.end(), leaves[0]), expected_hub.end());
  EXPECT_EQ(hub->fanout(), expected_hub);
  EXPECT_EQ(std::count(leaves[0]->fanin().begin(), leaves[0]->fanin().end(), hub), 0);
  const std::vector<FPP_RR_NODE*> copy = hub->fanout();  // a copy to change edges while walking
  EXPECT_EQ(copy, expected_hub);

  // Lists that shrink move to smaller blocks and give theirs back; lists that grow again take
  // them. The hub keeps only leaf 1, leaf 1 loses every fan-in but the hub's, leaf 2 all.
  for (std::size_t i = 3; i < leaves.size(); ++i) hub->remove_fanout(leaves[i]);
  expected_hub.erase(std::remove_if(expected_hub.begin(), expected_hub.end(),
                                    [&](FPP_RR_NODE* n) { return std::find(leaves.begin() + 3, leaves.end(), n) != leaves.end(); }),
                     expected_hub.end());
  for (FPP_RR_NODE* from : expected_fanin[1]) from->remove_fanout(leaves[1]);
  for (FPP_RR_NODE* n : std::vector<FPP_RR_NODE*>(leaves[2]->fanin())) n->remove_fanout(leaves[2]);
  expected_hub.erase(std::remove(expected_hub.begin(), expected_hub.end(), leaves[2]), expected_hub.end());
  EXPECT_EQ(hub->fanout(), expected_hub);
  EXPECT_TRUE(leaves[2]->fanin().empty());
  EXPECT_EQ(leaves[1]->fanin(), std::vector<FPP_RR_NODE*>(expected_hub.size(), hub));
  for (int round = 0; round < 300; ++round) {
    for (std::size_t i = 3; i < leaves.size(); ++i) {
      leaves[i]->add_fanout(leaves[2]);
      hub->add_fanout(leaves[i]);
      expected_hub.push_back(leaves[i]);
    }
  }
  EXPECT_EQ(hub->fanout(), expected_hub);
  EXPECT_EQ(leaves[2]->fanin().size(), 300 * (leaves.size() - 3));
  EXPECT_EQ(leaves[2]->fanin()[0], leaves[3]);
  EXPECT_EQ(leaves[2]->fanin().back(), leaves.back());
  for (std::size_t i = 3; i < leaves.size(); ++i) {
    std::vector<FPP_RR_NODE*> want = expected_fanin[i];
    want.insert(want.end(), 300, hub);
    EXPECT_EQ(std::vector<FPP_RR_NODE*>(leaves[i]->fanin()), want) << "leaf " << i;
  }
}

// An edge list too long for a node's own size field keeps its size in the device: it grows past
// that bound, shrinks back below it and grows past it again with every entry in order, and the
// node at the other end of each edge sees the same edges.
TEST_F(FppDeviceSideTest, EdgeListsPastTheNodesSizeField) {
  FPP_RR_NODE* hub = FPP_RR_NODE::create(&device, "hub");
  FPP_RR_NODE* a = FPP_RR_NODE::create(&device, "a");
  FPP_RR_NODE* b = FPP_RR_NODE::create(&device, "b");
  constexpr std::size_t n = 70000;  // past 65535
  for (std::size_t i = 0; i < n; ++i) hub->add_fanout(i % 2 == 0 ? a : b);
  a->add_fanout(b);
  ASSERT_EQ(hub->fanout().size(), n);
  EXPECT_EQ(hub->fanout()[65534], a);
  EXPECT_EQ(hub->fanout()[65535], b);
  EXPECT_EQ(hub->fanout().back(), b);
  EXPECT_EQ(a->fanin().size(), n / 2);
  ASSERT_EQ(b->fanin().size(), n / 2 + 1);
  EXPECT_EQ(b->fanin().back(), a);
  EXPECT_EQ(a->fanout(), std::vector<FPP_RR_NODE*>{b});

  hub->remove_fanout(b);
  EXPECT_EQ(hub->fanout(), std::vector<FPP_RR_NODE*>(n / 2, a));
  EXPECT_EQ(b->fanin(), std::vector<FPP_RR_NODE*>{a});
  for (std::size_t i = 0; i < 40000; ++i) hub->add_fanout(b);
  ASSERT_EQ(hub->fanout().size(), n / 2 + 40000);
  EXPECT_EQ(hub->fanout()[n / 2 - 1], a);
  EXPECT_EQ(hub->fanout()[n / 2], b);
  EXPECT_EQ(b->fanin().size(), 40001u);
  EXPECT_EQ(a->fanin().size(), n / 2);
}

// Thousands of locations, past a page of the location tree: each keeps its type, its parent and
// its children, and is found by id in the device's list.
TEST_F(FppDeviceSideTest, ManyLocationsKeepTheirTree) {
  std::vector<FPP_LOCATION*> made;
  for (int i = 0; i < 9000; ++i) {
    made.push_back(device.create_location(i % 3 == 0 ? CLUSTER : BLOCK, "l" + std::to_string(i)));
    if (i % 3 != 0) made[static_cast<std::size_t>(i - i % 3)]->add_child(made.back());
  }
  ASSERT_EQ(device.locations().size(), made.size());
  EXPECT_EQ(device.get_locations(CLUSTER).size(), 3000u);
  for (std::size_t i : {0u, 4094u, 4095u, 4096u, 4097u, 8191u, 8192u, 8999u}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(device.locations()[i], made[i]);
    EXPECT_EQ(made[i]->id(), static_cast<int>(i));
    EXPECT_EQ(made[i]->type(), i % 3 == 0 ? CLUSTER : BLOCK);
    FPP_LOCATION* cluster = made[i - i % 3];
    EXPECT_EQ(cluster->children(), (std::vector<FPP_LOCATION*>{made[i - i % 3 + 1], made[i - i % 3 + 2]}));
    EXPECT_EQ(made[i]->parent(CLUSTER), cluster);
  }
}

// A location's lists (parents, children, resources, port nodes) and a resource's locations live
// in the device's list pools: lists that grow in turn, each taking blocks that others gave back,
// keep every entry in order.
TEST_F(FppDeviceSideTest, LocationListsKeepOrderAsTheyGrow) {
  const FPP_SYMBOL name = FPP_SYMBOL::use("TEST_SHARED");
  std::vector<FPP_LOCATION*> clusters;
  std::vector<FPP_RESOURCE*> shared;
  for (int c = 0; c < 6; ++c) {
    clusters.push_back(device.create_location(CLUSTER, "cluster_" + std::to_string(c)));
    shared.push_back(FPP_RESOURCE::create_constant(name, FPP_NULL, 1));
  }
  std::vector<std::vector<FPP_LOCATION*>> children(clusters.size());
  std::vector<std::vector<FPP_SYMBOL>> ports(clusters.size());
  std::vector<std::vector<const FPP_LOCATION*>> users(clusters.size());
  for (int round = 0; round < 40; ++round) {
    for (std::size_t c = 0; c < clusters.size(); ++c) {
      if (round % (c + 1) != 0) continue;
      FPP_LOCATION* block = device.create_location(BLOCK, "b" + std::to_string(round) + "_" + std::to_string(c));
      clusters[c]->add_child(block);
      clusters[(c + 1) % clusters.size()]->add_child(block);
      children[c].push_back(block);
      children[(c + 1) % clusters.size()].push_back(block);
      block->add_resource(shared[c], false);
      users[c].push_back(block);
      const FPP_SYMBOL port = FPP_SYMBOL::use("TEST_PORT_" + std::to_string(round));
      device.create_rr_node(clusters[c], port);
      ports[c].push_back(port);
      EXPECT_EQ(block->parents(), (std::vector<FPP_LOCATION*>{clusters[c], clusters[(c + 1) % clusters.size()]}));
    }
  }
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    EXPECT_EQ(clusters[c]->children(), children[c]) << c;
    EXPECT_EQ(shared[c]->locations(), users[c]) << c;
    ASSERT_EQ(clusters[c]->port_nodes().size(), ports[c].size()) << c;
    for (std::size_t i = 0; i < ports[c].size(); ++i) {
      EXPECT_EQ(clusters[c]->port_nodes()[i].first, ports[c][i]);
      EXPECT_EQ(clusters[c]->rr_node(ports[c][i]), clusters[c]->port_nodes()[i].second);
    }
  }
}

// A node named after its payload reads the device's namer when first asked; a new payload keeps
// the old name, a set name replaces it, and a node without namer or payload has none.
TEST_F(FppDeviceSideTest, NodesNamedAfterTheirPayload) {
  int asked = 0;
  device.set_payload_namer([&asked](int gid) {
    ++asked;
    return "RE#" + std::to_string(gid);
  });
  FPP_RR_NODE* node = FPP_RR_NODE::create(&device);
  node->set_payload(7);
  node->name_after_payload();
  FPP_RR_NODE* unnamed = FPP_RR_NODE::create(&device);
  unnamed->name_after_payload();  // no payload: no name
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(node->name(), "RE#7");
  EXPECT_EQ(node->name(), "RE#7");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(unnamed->name(), "");
  node->set_payload(9);
  EXPECT_EQ(node->name(), "RE#7");
  EXPECT_EQ(device.get_rr_node_by_payload(9), node);
  node->set_name("crossbar");
  EXPECT_EQ(node->name(), "crossbar");
  node->name_after_payload();
  EXPECT_EQ(node->name(), "RE#9");
  node->set_name("");
  EXPECT_EQ(node->name(), "");
}

// Nodes of two devices made in turn, over several of each device's storage chunks: each node
// keeps its name, payload and edges in its own device.
TEST_F(FppDeviceSideTest, NodesOfTwoDevicesKeepToTheirOwn) {
  FPP_DEVICE other;
  std::vector<FPP_RR_NODE*> mine;
  std::vector<FPP_RR_NODE*> theirs;
  for (int i = 0; i < 3000; ++i) {
    mine.push_back(FPP_RR_NODE::create(&device, "m" + std::to_string(i)));
    theirs.push_back(FPP_RR_NODE::create(&other, "t" + std::to_string(i)));
    mine.back()->set_payload(i);
    theirs.back()->set_payload(i);
    if (i > 0) {
      mine[i - 1]->add_fanout(mine.back());
      theirs[i - 1]->add_fanout(theirs.back());
    }
  }
  for (int i : {0, 909, 910, 911, 1820, 2999}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mine[i]->name(), "m" + std::to_string(i));
    EXPECT_EQ(theirs[i]->name(), "t" + std::to_string(i));
    EXPECT_EQ(device.get_rr_node_by_payload(i), mine[i]);
    EXPECT_EQ(other.get_rr_node_by_payload(i), theirs[i]);
    if (i > 0) {
      ASSERT_EQ(mine[i]->fanin().size(), 1u);
      EXPECT_EQ(*mine[i]->fanin().begin(), mine[i - 1]);
      EXPECT_EQ(*theirs[i]->fanin().begin(), theirs[i - 1]);
    }
  }
  EXPECT_EQ(device.rr_nodes().size(), 3000u);
  EXPECT_EQ(other.rr_nodes().size(), 3000u);
  // A node's id is its place in its device's list, in every chunk.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(mine[i]->id(), i);
    ASSERT_EQ(theirs[i]->id(), i);
    ASSERT_EQ(device.rr_nodes()[i], mine[i]);
  }
}

// Destinations: depth-first in fan-out order through free nodes, a node with a location ends its
// branch, each destination once, bounded by depth (along the shortest path) and count.
TEST_F(FppDeviceSideTest, Destinations) {
  FPP_LOCATION* l1 = device.create_location(BLOCK, "l1");
  FPP_LOCATION* l2 = device.create_location(BLOCK, "l2");
  FPP_LOCATION* l3 = device.create_location(BLOCK, "l3");
  FPP_RR_NODE* start = FPP_RR_NODE::create(&device, "start");
  FPP_RR_NODE* a = FPP_RR_NODE::create(&device, "a");
  FPP_RR_NODE* b = FPP_RR_NODE::create(&device, "b");
  FPP_RR_NODE* d1 = FPP_RR_NODE::create(l1, P);
  FPP_RR_NODE* d2 = FPP_RR_NODE::create(l2, P);
  FPP_RR_NODE* d3 = FPP_RR_NODE::create(l3, P);
  FPP_RR_NODE* beyond = FPP_RR_NODE::create(l3, Q);
  // start -> a -> b -> d3; start -> d2; a -> d1; b -> a (a loop); d1 -> beyond; start -> b.
  start->add_fanout(a);
  start->add_fanout(d2);
  start->add_fanout(b);
  a->add_fanout(b);
  a->add_fanout(d1);
  b->add_fanout(a);
  b->add_fanout(d3);
  d1->add_fanout(beyond);
  EXPECT_EQ(fpp_get_destinations(start, 50, 100), (std::vector<FPP_RR_NODE*>{d3, d1, d2}));
  EXPECT_EQ(fpp_get_destinations(start, 1, 100), std::vector<FPP_RR_NODE*>{d2});
  // d3 lies two steps away through b even though the first path found (through a) is longer.
  EXPECT_EQ(fpp_get_destinations(start, 2, 100), (std::vector<FPP_RR_NODE*>{d1, d2, d3}));
  EXPECT_EQ(fpp_get_destinations(start, 50, 2), (std::vector<FPP_RR_NODE*>{d3, d1}));
  EXPECT_TRUE(fpp_get_destinations(d3, 50, 100).empty());
  EXPECT_EQ(fpp_get_destinations(d1, 50, 100), std::vector<FPP_RR_NODE*>{beyond}) << "a start with a location is still searched";
  EXPECT_TRUE(fpp_get_destinations(nullptr, 50, 100).empty());

  // The core's routing: of its three fan-outs only the first reaches a clock mux that can drive
  // periphery clocks (CLKMUX_1 holds NOT_PCLK); a device holds it once.
  FPP_RR_NODE* core = fpp_make_core_routing(&device);
  EXPECT_EQ(fpp_make_core_routing(&device), core);
  EXPECT_EQ(device.core_routing_node(), core);
  std::vector<std::string> reached;
  for (FPP_RR_NODE* f : core->fanout()) {
    for (FPP_RR_NODE* dst : fpp_get_destinations(f, 50, 1000000)) reached.push_back(std::string(dst->location()->name()));
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"CLKMUX_0", "CLKMUX_1", "LAB_0"}));
  EXPECT_FALSE(device.get_locations(FPP_SYMBOL::lookup("CLKMUX_GROUP"))[0]->has_resource(FPP_SYMBOL::lookup("NOT_PCLK")));
}

// The dump: one line per location beginning "location <type> <name>", hierarchy and resources on
// their own lines, one line per node beginning "rrnode", in creation order.
TEST_F(FppDeviceSideTest, Dump) {
  FPP_LOCATION* cluster = device.create_location(CLUSTER, "cluster_0");
  FPP_LOCATION* blk = device.create_location(BLOCK, "S0_CH0_BLOCK", static_cast<int>(0x80000004));
  blk->set_exact_coordinate(1, 0, 4);
  blk->allow_mergable_cells(true);
  cluster->add_child(blk);
  cluster->add_resource(FPP_RESOURCE::create_constant(FPP_SYMBOL::use("TEST_DEDICATED"), FPP_NULL, 1), true);
  FPP_RR_NODE* port = device.create_rr_node(blk, P, 12);
  FPP_RR_NODE* crossbar = FPP_RR_NODE::create(&device, "cluster_0_output_crossbar_0");
  crossbar->set_capacity(2);
  crossbar->add_attribute(FPP_SYMBOL::use("HSSI_NO_ROTATE_OPORT"));
  crossbar->set_coords(1, 0, 40);
  port->add_fanout(crossbar);
  EXPECT_EQ(fpp_dump_device(device),
            "fpp-device locations 2 rrnodes 2\n"
            "location TEST_CLUSTER cluster_0 id=0 payload=- mergeable=0\n"
            "  child 1 S0_CH0_BLOCK\n"
            "  resource constant TEST_DEDICATED value=- amount=1 owned\n"
            "location TEST_BLOCK S0_CH0_BLOCK id=1 payload=0x80000004 xyz=1,0,4 mergeable=1\n"
            "rrnode 0 location=1 port=TEST_PORT_P payload=0x0000000c capacity=1 cost=1 fanout=1\n"
            "rrnode 1 payload=- capacity=2 cost=1 coords=1,0,40 attributes=HSSI_NO_ROTATE_OPORT name=\"cluster_0_output_crossbar_0\"\n");
}
