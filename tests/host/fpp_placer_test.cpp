// The host's placer on hand-made devices and designs with a fake module: legal placements (each
// checked by the verifier), the callbacks in the host's order, failures of kind 0 and 1 with
// their detail codes, the module's explanation replacing the placer's text.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/base/cfg.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "tests/host/fpp_placer_fixture.h"

namespace {

constexpr uint32_t k_placer_msg = 170001;

// Two columns of three locations of the type, C<x>R<y> at (x, y), column by column.
std::vector<FPP_LOCATION*> two_columns(FPP_DEVICE* device, FPP_SYMBOL type) {
  std::vector<FPP_LOCATION*> grid;
  for (int x = 0; x < 2; ++x) {
    for (int y = 0; y < 3; ++y) {
      grid.push_back(device->create_location(type, "C" + std::to_string(x) + "R" + std::to_string(y)));
      grid.back()->set_exact_coordinate(x, y, 0);
    }
  }
  return grid;
}

}  // namespace

// Clusters go to the first free location of their type, their cells below it; links are routed
// by cost through free nodes, and parallel links of one net share their nodes.
TEST_F(PlacerTest, PlacesClustersAndRoutesLinks) {
  make_channels(3);
  FPP_CELL* tx = channel("tx");
  FPP_CELL* rx = channel("rx");
  FPP_LINK* link = FPP_LINK::create(tx, O, rx, I);
  FPP_LINK* twin = FPP_LINK::create(tx, O, rx, I);
  FPP_PLACE_RESULT result;
  ASSERT_TRUE(place(&result));
  EXPECT_EQ(violations(), "");
  EXPECT_TRUE(result.placed);
  EXPECT_EQ(result.cells_placed, 6);
  EXPECT_EQ(result.links_routed, 2);
  EXPECT_EQ(tx->location(), channels[0]);
  EXPECT_EQ(rx->location(), channels[1]);
  EXPECT_EQ(tx->children()[0]->location()->name(), "CH0.LANE0");
  EXPECT_EQ(tx->children()[1]->location()->name(), "CH0.LANE1");
  EXPECT_EQ(node_names(fpp_get_route(link)), (std::vector<std::string>{"CH0.O", "W0", "CH1.I"}));
  EXPECT_EQ(fpp_get_route(twin), fpp_get_route(link));
  EXPECT_TRUE(msg_log().empty());
}

// The cheapest route wins over the shorter one.
TEST_F(PlacerTest, RoutesByBaseCost) {
  make_channels(2);
  FPP_RR_NODE* a = device()->create_rr_node(nullptr, FPP_NULL);
  FPP_RR_NODE* b = device()->create_rr_node(nullptr, FPP_NULL);
  a->set_name("A");
  b->set_name("B");
  device()->connect(outs[0], a);
  device()->connect(a, b);
  device()->connect(b, ins[1]);
  wires[0]->set_base_cost(5);
  FPP_CELL* tx = channel("tx");
  FPP_CELL* rx = channel("rx");
  FPP_LINK* link = FPP_LINK::create(tx, O, rx, I);
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(node_names(fpp_get_route(link)), (std::vector<std::string>{"CH0.O", "A", "B", "CH1.I"}));
}

// adjust_flexibility for every cluster first; then per cluster sort_locations, can_likely_place
// and move for each cell placed, adjust_flexibility again for the unplaced clusters linked to
// it, and next_cell_to_place with the clusters the placed one leads to.
TEST_F(PlacerTest, CallbacksInHostOrder) {
  make_channels(2);
  FPP_CELL* tx = channel("tx");
  FPP_CELL* rx = cell(CH, "rx");
  FPP_LINK::create(tx, O, rx, I);
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(module->calls, (std::vector<std::string>{
                               "adjust_flexibility tx 2",
                               "adjust_flexibility rx 2",
                               "sort_locations tx [CH0 CH1]",
                               "can_likely_place tx CH0",
                               "can_likely_place tx.a CH0.LANE0",
                               "can_likely_place tx.b CH0.LANE1",
                               "move tx - CH0",
                               "move tx.a - CH0.LANE0",
                               "move tx.b - CH0.LANE1",
                               "adjust_flexibility rx 2",
                               "next_cell_to_place tx [rx]",
                               "sort_locations rx [CH1]",
                               "can_likely_place rx CH1",
                               "move rx - CH1",
                           }));
}

// The least flexible cluster goes first (as the module adjusted it); then the module's hint.
TEST_F(PlacerTest, FlexibilityAndHintChooseTheOrder) {
  make_channels(3);
  FPP_CELL* a = cell(CH, "a");
  FPP_CELL* b = cell(CH, "b");
  FPP_CELL* c = cell(CH, "c");
  module->on_flexibility = [&](FPP_CELL* cell, int& f) { f = cell == c ? 1 : 3; };
  module->on_next = [&](FPP_CELL* placed, const std::vector<FPP_CELL*>&) { return placed == c ? b : nullptr; };
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(c->location(), channels[0]);
  EXPECT_EQ(b->location(), channels[1]);
  EXPECT_EQ(a->location(), channels[2]);
}

// The module's order is the order tried; a refusal moves on to the next candidate.
TEST_F(PlacerTest, SortAndRefusalSteerTheCandidates) {
  make_channels(3);
  FPP_CELL* a = cell(CH, "a");
  module->on_sort = [](FPP_CELL*, std::vector<FPP_LOCATION*>& c) { std::reverse(c.begin(), c.end()); };
  module->on_can_likely_place = [](FPP_CELL*, FPP_LOCATION* l, MSG_POST**) { return l->name() != "CH2"; };
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(a->location(), channels[1]);
  EXPECT_EQ(module->calls_of("can_likely_place"), (std::vector<std::string>{"can_likely_place a CH2", "can_likely_place a CH1"}));
}

// The cells below a cluster's root are put to the module where they would go: a lane refused
// on every lane of a channel moves the cluster to the next channel, and a cluster refused everywhere fails as that refusal,
// with the module's message under the placer's.
TEST_F(PlacerTest, RefusalOfAnInnerCellMovesTheCluster) {
  make_channels(2);
  FPP_CELL* a = channel("a");
  module->on_can_likely_place = [](FPP_CELL* cell, FPP_LOCATION* l, MSG_POST**) { return !(cell->name() == "a.b" && l->name().rfind("CH0.", 0) == 0); };
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(a->location(), channels[1]);
  TearDown();
  SetUp();
  make_channels(1);
  channel("b");
  module->on_can_likely_place = [](FPP_CELL* cell, FPP_LOCATION*, MSG_POST** m) {
    if (cell->name() != "b.a") return true;
    *m = new MSG_I(nullptr);
    (*m)->fill_args("Not here/IHSSI_ALREADY_PLACED_AT_THIS_LOCATION");
    (*m)->set_id(184055);
    return false;
  };
  EXPECT_FALSE(place());
  ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
  EXPECT_EQ(msg_log()[0].text, "Can't place LANE b.a: the placement module refused every LANE location");
  ASSERT_FALSE(msg_log()[0].subs.empty());
  EXPECT_EQ(msg_log()[0].subs[0].id, 184055u);
}

// Candidates the module leaves out are not tried: with only the last channel kept, the cell goes
// there; with none kept it cannot be placed.
TEST_F(PlacerTest, SortLocationsMayLeaveCandidatesOut) {
  make_channels(3);
  FPP_CELL* a = cell(CH, "a");
  module->on_sort = [](FPP_CELL*, std::vector<FPP_LOCATION*>& c) { c.erase(c.begin(), c.end() - 1); };
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(a->location(), channels[2]);
  EXPECT_EQ(module->calls_of("can_likely_place"), (std::vector<std::string>{"can_likely_place a CH2"}));
  cell(CH, "b");
  module->on_sort = [](FPP_CELL*, std::vector<FPP_LOCATION*>& c) { c.clear(); };
  EXPECT_FALSE(place());
}

TEST_F(PlacerTest, SortLocationsThatChangesTheCandidatesIsAnInternalError) {
  make_channels(3);
  cell(CH, "a");
  module->on_sort = [&](FPP_CELL*, std::vector<FPP_LOCATION*>& c) { c.back() = c.front(); };
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { place(); });
  EXPECT_EQ(e.text(), "sort_locations changed the set of candidate locations of a");
  EXPECT_EQ(e.domain(), "FPP");
}

// Merging, regions and pre-placed cells.
TEST_F(PlacerTest, MergingRegionsAndFixedCells) {
  make_channels(3);
  const FPP_SYMBOL MG = FPP_SYMBOL::use("MERGE_GROUP");
  for (FPP_LOCATION* ch : channels) ch->child(CLK)->add_resource(FPP_RESOURCE::create_merge(MG, true), true);
  auto clock = [&](const std::string& name, int group) {
    FPP_CELL* k = cell(CLK, name);
    FPP_REQUIREMENT r(MG, FPP_NULL, 1, 0);
    r.group = group;
    k->add_requirement(r);
    return k;
  };
  FPP_CELL* k1 = clock("k1", 1);
  FPP_CELL* k2 = clock("k2", 1);
  FPP_CELL* k3 = clock("k3", 2);
  FPP_CELL* plain = cell(CLK, "plain");  // no merge requirement: alone
  FPP_CELL* fixed = cell(CH, "fixed");
  design()->place(fixed, channels[0]);
  FPP_CELL* boxed = cell(CH, "boxed");
  boxed->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(2, 0, 2, 5), "right"));
  FPP_CELL* free_cell = cell(CH, "free");
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(k1->location()->name(), "CH0.CLK");
  EXPECT_EQ(k2->location(), k1->location());
  EXPECT_EQ(k3->location()->name(), "CH1.CLK");
  EXPECT_EQ(plain->location()->name(), "CH2.CLK");
  EXPECT_EQ(fixed->location(), channels[0]);
  EXPECT_EQ(boxed->location(), channels[2]);
  EXPECT_EQ(free_cell->location(), channels[1]);
}

// Cells of one merge group on one location become one atom, so a port of theirs is one signal:
// k1 and k2 on CH0.CLK reach rx's inputs I and J over the one-signal wire W0.
TEST_F(PlacerTest, MergedCellsDriveOneSignal) {
  make_channels(2);
  const FPP_SYMBOL MG = FPP_SYMBOL::use("MERGE_GROUP"), K = FPP_SYMBOL::use("K"), J = FPP_SYMBOL::use("J");
  FPP_LOCATION* clk = channels[0]->child(CLK);
  clk->add_resource(FPP_RESOURCE::create_merge(MG, true), true);
  device()->connect(device()->create_rr_node(clk, K), wires[0]);
  device()->connect(wires[0], device()->create_rr_node(channels[1], J));
  FPP_CELL* rx = cell(CH, "rx");
  design()->place(rx, channels[1]);
  std::vector<FPP_LINK*> links;
  for (const auto& [name, port] : {std::pair("k1", I), std::pair("k2", J)}) {
    FPP_CELL* k = cell(CLK, name);
    FPP_REQUIREMENT r(MG, FPP_NULL, 1, 0);
    r.group = 1;
    k->add_requirement(r);
    links.push_back(FPP_LINK::create(k, K, rx, port));
  }
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  for (const FPP_LINK* link : links) {
    EXPECT_EQ(link->source_cell()->location(), clk);
    EXPECT_EQ(node_names(fpp_get_route(link)).at(1), "W0");
  }
}

// A cell that may not share the only location left with the cells placed there, because they
// differ on a merge resource (another group, or the requirement on one side only), fails naming
// that resource, and the location counts as tried; a location without merge resource is simply
// taken.
TEST_F(PlacerTest, MergeConflictNamesTheMergeResource) {
  const FPP_SYMBOL MG = FPP_SYMBOL::use("MERGE_GROUP");
  const FPP_SYMBOL IG = FPP_SYMBOL::use("INTERFACE_GROUP");
  struct CASE {
    const char* name;
    int second_group;  // -1: no MERGE_GROUP requirement
    int second_interface;
    FPP_SYMBOL named;
  };
  const CASE cases[] = {
      {"another merge group", 2, 7, MG},
      {"no merge requirement", -1, 7, MG},
      {"another interface group", 1, 8, IG},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    make_channels(1);
    FPP_LOCATION* clk = channels[0]->child(CLK);
    clk->add_resource(FPP_RESOURCE::create_merge(MG, false), true);
    clk->add_resource(FPP_RESOURCE::create_merge(IG, true), true);
    auto clock = [&](const std::string& name, int group, int interface_group) {
      FPP_CELL* k = cell(CLK, name);
      if (group >= 0) {
        FPP_REQUIREMENT r(MG, FPP_NULL, 1, 0);
        r.group = group;
        k->add_requirement(r);
      }
      k->add_requirement(FPP_REQUIREMENT(IG, FPP_VAL(interface_group), 1, 0));
      return k;
    };
    clock("k1", 1, 7);
    clock("k2", c.second_group, c.second_interface);
    FPP_PLACE_RESULT result;
    EXPECT_FALSE(place(&result));
    EXPECT_EQ(result.failed_cell, "k2");
    EXPECT_EQ(result.failure.kind, FPP_FAILED_CONSTRAINT::REQUIREMENT);
    EXPECT_EQ(result.failure.detail, FPP_DETAIL_MERGE_CONFLICT);
    EXPECT_EQ(result.failure.requirement, c.named);
    EXPECT_EQ(result.failure.tried_locations, std::vector<FPP_LOCATION*>{clk});
    ASSERT_FALSE(msg_log().empty());
    EXPECT_EQ(msg_log().at(0).text, "Can't place CLK k2: no CLK location can hold it with the cells placed there: they differ in " + c.named.text());
    ASSERT_EQ(msg_log().at(0).subs.size(), 1u);
    EXPECT_EQ(msg_log().at(0).subs[0].text, "Locations tried: CH0.CLK");
  }
}

// Constant values, shared amounts and option narrowing: what fits is placed and verified; what
// cannot fit fails with kind 0, the requirement, detail 1, and the placer's own message.
TEST_F(PlacerTest, Requirements) {
  const FPP_SYMBOL R = FPP_SYMBOL::use("R"), V1 = FPP_SYMBOL::use("V1"), V2 = FPP_SYMBOL::use("V2");
  struct CASE {
    const char* name;
    std::function<void()> device;  // resources on CH0 and CH1
    std::vector<FPP_SYMBOL> values;           // one cluster per value, requiring (R, value)
    bool fits;
    FPP_SYMBOL failed_value;
    const char* reason = nullptr;  // a count's reason, when the count before the search finds it
  };
  // One resource, made when the case runs, owned by CH0 and shared by CH1.
  auto shared = [this](std::function<FPP_RESOURCE*()> make) {
    return [this, make]() {
      FPP_RESOURCE* r = make();
      channels[0]->add_resource(r, true);
      channels[1]->add_resource(r, false);
    };
  };
  const std::vector<CASE> cases = {
      {"constant value", [&]() { for (int i = 0; i < 2; ++i) channels[i]->add_resource(R, V1, 1); }, {V1, V1}, true, FPP_NULL},
      {"constant other value", [&]() { for (int i = 0; i < 2; ++i) channels[i]->add_resource(R, V1, 1); }, {V2}, false, V2,
       "1 instance needs CH locations offering R=V2, and the part has 0"},
      {"shared amount 2", shared([&] { return FPP_RESOURCE::create_constant(R, FPP_NULL, 2); }), {V1, V2}, true, FPP_NULL},
      {"shared amount 1", shared([&] { return FPP_RESOURCE::create_constant(R, FPP_NULL, 1); }), {V1, V2}, false, V2},
      {"option one value", shared([&] { return FPP_RESOURCE::create_option(R, {V1, V2}, 9); }), {V1, V1}, true, FPP_NULL},
      // An option's amount is not a count of cells: two cells take an option of amount 1 alike.
      {"option of amount 1", shared([&] { return FPP_RESOURCE::create_option(R, {V1, V2}, 1); }), {V1, V1}, true, FPP_NULL},
      {"option of amount 1 narrowed", shared([&] { return FPP_RESOURCE::create_option(R, {V1, V2}, 1); }), {V1, V2}, false, V2,
       "2 settings of R are asked for (V1 by c0; V2 by c1), and the places they may go have 1, each of which takes one setting"},
      {"option narrowed", shared([&] { return FPP_RESOURCE::create_option(R, {V1, V2}, 9); }), {V1, V2}, false, V2,
       "2 settings of R are asked for (V1 by c0; V2 by c1), and the places they may go have 1, each of which takes one setting"},
      // Cells that agree on one option take no units of it: a setting of amount 1 serves them all.
      {"option amount 1, one value", shared([&] { return FPP_RESOURCE::create_option(R, {V1, V2}, 1); }), {V1, V1}, true, FPP_NULL},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    make_channels(2);
    c.device();
    std::vector<FPP_CELL*> cells;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      cells.push_back(cell(CH, "c" + std::to_string(i)));
      cells.back()->add_requirement(R, c.values[i]);
    }
    FPP_PLACE_RESULT result;
    EXPECT_EQ(place(&result), c.fits);
    if (c.fits) {
      EXPECT_EQ(violations(), "");
      continue;
    }
    ASSERT_EQ(module->failures.size(), 1u);
    const FPP_FAILED_CONSTRAINT& f = module->failures[0];
    EXPECT_EQ(f.kind, FPP_FAILED_CONSTRAINT::REQUIREMENT);
    EXPECT_EQ(f.requirement, R);
    EXPECT_EQ(f.requirement_value, c.failed_value);
    EXPECT_EQ(f.detail, FPP_DETAIL_REQUIREMENT);
    EXPECT_EQ(f.cell, cells.back());
    EXPECT_EQ(result.failed_cell, cells.back()->name());
    ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
    EXPECT_EQ(msg_log()[0].text, "Can't place CH " + cells.back()->name() + ": " +
                                     (c.reason != nullptr ? std::string(c.reason) : "no free CH location offers R=" + c.failed_value.text()));
  }
}

// A multi-value resource shared by CH0 and CH1: each placed requirement narrows it to the values
// it lists; a cell fits while a value it lists keeps a count of at least 1, and takes no units.
TEST_F(PlacerTest, MultiValueRequirementsNarrowASharedResource) {
  const FPP_SYMBOL R = FPP_SYMBOL::use("R"), V1 = FPP_SYMBOL::use("V1"), V2 = FPP_SYMBOL::use("V2"), V3 = FPP_SYMBOL::use("V3");
  struct CASE {
    const char* name;
    std::vector<std::vector<FPP_SYMBOL>> lists;  // one cell per list
    bool fits;
    std::vector<int> counts;  // of V1, V2, V3 afterwards
  };
  const std::vector<CASE> cases = {
      {"common value", {{V1, V2}, {V2, V3}}, true, {0, 1, 0}},
      {"one cell narrows", {{V3, V1}}, true, {1, 0, 1}},
      {"no common value", {{V1}, {V2, V3}}, false, {}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    make_channels(2);
    FPP_RESOURCE* r = FPP_RESOURCE::create_multivalue(R, {V1, V2, V3}, 1);
    channels[0]->add_resource(r, true);
    channels[1]->add_resource(r, false);
    for (std::size_t i = 0; i < c.lists.size(); ++i) cell(CH, "c" + std::to_string(i))->add_requirement(FPP_REQUIREMENT(R, c.lists[i], 1, 0));
    FPP_PLACE_RESULT result;
    EXPECT_EQ(place(&result), c.fits);
    if (!c.fits) {
      ASSERT_EQ(module->failures.size(), 1u);
      EXPECT_EQ(module->failures[0].requirement, R);
      EXPECT_EQ(module->failures[0].kind, FPP_FAILED_CONSTRAINT::REQUIREMENT);
      continue;
    }
    EXPECT_EQ(violations(), "");
    EXPECT_EQ((std::vector<int>{r->value_count(V1), r->value_count(V2), r->value_count(V3)}), c.counts);
  }
}

// A cluster whose cells do not fit under any location, and a type without free locations.
TEST_F(PlacerTest, ShapeAndOccupancyFailures) {
  make_channels(2);
  FPP_CELL* big = channel("big");
  cell(LANE, "big.c", big);  // three lanes: a channel has two (the device's four lanes pass the count)
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  EXPECT_EQ(result.failure.kind, FPP_FAILED_CONSTRAINT::REQUIREMENT);
  EXPECT_EQ(result.failure.detail, FPP_DETAIL_CLUSTER_SHAPE);
  EXPECT_EQ(result.failure.tried_locations, (std::vector<FPP_LOCATION*>{channels[0], channels[1]}));
  EXPECT_TRUE(big->location() == nullptr && big->children()[0]->location() == nullptr);  // undone

  TearDown();
  SetUp();
  make_channels(1);
  cell(CH, "one");
  cell(CH, "two");
  EXPECT_FALSE(place(&result));
  EXPECT_EQ(result.failed_cell, "two");
  EXPECT_EQ(result.failure.detail, FPP_DETAIL_NO_FREE_LOCATION);
  // Counted before the search: what is short, how many need it, and who.
  EXPECT_EQ(msg_log().at(0).text, "Can't place CH two: 2 instances need CH locations, and the part has 1");
  ASSERT_EQ(msg_log().at(0).subs.size(), 1u);  // no location was tried
  EXPECT_EQ(msg_log().at(0).subs[0].text, "Instances that need one: one, two. The part's CH locations: CH0");

  // Kept to a region whose one location a cell placed before holds: the part has that location,
  // but not free, and the count says both (not "the part has 0").
  TearDown();
  SetUp();
  make_channels(2);
  design()->place(cell(CH, "early"), channels[0]);
  cell(CH, "late")->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(0, 0, 0, 5), "left"));
  EXPECT_FALSE(place(&result));
  EXPECT_EQ(result.failed_cell, "late");
  EXPECT_EQ(msg_log().at(0).text,
            "Can't place CH late: 1 instance needs CH locations in its region, and the part has 0 free ones and 1 held by an instance placed before");
  ASSERT_EQ(msg_log().at(0).subs.size(), 1u);
  EXPECT_EQ(msg_log().at(0).subs[0].text,
            "Instances that need one: late. The part's CH locations in its region: none free; held by instances placed before: CH0 (early)");
}

// Where the module has no word for a type or a requirement, the failure texts take the user
// descriptions the translator keeps (the count's and the search's texts alike); a symbol with
// neither keeps its name (the tests above).
TEST_F(PlacerTest, FailureTextsNameTypesAndRequirementsByTheirDescriptions) {
  struct DESCRIBED {
    FPP_SYMBOL symbol;
    DESCRIBED(FPP_SYMBOL s, const char* text) : symbol(s) { pcc_register_user_description(s, text); }
    ~DESCRIBED() { pcc_register_user_description(symbol, ""); }
  };
  const FPP_SYMBOL R = FPP_SYMBOL::use("FAST_LANES");
  const DESCRIBED ch(CH, "channel");
  const DESCRIBED fast(R, "fast lanes");
  make_channels(2);
  channels[0]->add_resource(R, FPP_NULL, 1);
  cell(CH, "a")->add_requirement(R, FPP_NULL);
  cell(CH, "b")->add_requirement(R, FPP_NULL);
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  ASSERT_FALSE(msg_log().empty());
  EXPECT_EQ(msg_log().at(0).text, "Can't place channel b: 2 instances need channel locations offering fast lanes, and the part has 1");
  ASSERT_FALSE(msg_log().at(0).subs.empty());
  EXPECT_EQ(msg_log().at(0).subs[0].text, "Instances that need one: a, b. The part's channel locations offering fast lanes: CH0");

  // The search's own text: both channels offer the lanes, but they share one.
  TearDown();
  SetUp();
  make_channels(2);
  FPP_RESOURCE* lanes = FPP_RESOURCE::create_constant(R, FPP_NULL, 1);
  channels[0]->add_resource(lanes, true);
  channels[1]->add_resource(lanes, false);
  cell(CH, "c")->add_requirement(R, FPP_NULL);
  cell(CH, "d")->add_requirement(R, FPP_NULL);
  EXPECT_FALSE(place(&result));
  ASSERT_FALSE(msg_log().empty());
  EXPECT_EQ(msg_log().at(0).text, "Can't place channel d: no free channel location offers fast lanes");
}

// A cluster whose linked end is placed, and whose only reachable location is taken, is also tried
// on the free locations beyond it; each try places and unplaces it (the free set changes under
// the walk), and the failure names the link and every location tried.
TEST_F(PlacerTest, TriesBeyondTheReachedLocations) {
  make_channels(4);
  FPP_CELL* tx = cell(CH, "tx");
  FPP_CELL* blocker = cell(CH, "blocker");
  FPP_CELL* rx = cell(CH, "rx");
  design()->place(tx, channels[0]);
  design()->place(blocker, channels[1]);
  FPP_LINK* link = FPP_LINK::create(tx, O, rx, I);
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  EXPECT_EQ(result.failed_cell, "rx");
  EXPECT_EQ(result.failure.kind, FPP_FAILED_CONSTRAINT::LINK);
  EXPECT_EQ(result.failure.link, link);
  EXPECT_EQ(result.failure.tried_locations, (std::vector<FPP_LOCATION*>{channels[2], channels[3]}));
  EXPECT_EQ(rx->location(), nullptr);
}

// A link that cannot be routed: kind 1, the link, and the detail that says why.
TEST_F(PlacerTest, UnroutableLinks) {
  const FPP_SYMBOL SLOW = FPP_SYMBOL::use("SLOW"), X = FPP_SYMBOL::use("X");
  struct CASE {
    const char* name;
    std::function<void(FPP_CELL* tx, FPP_CELL* rx)> setup;
    FPP_SYMBOL src_port;
    bool rx_first;
    int detail;
  };
  auto cut = [&](FPP_CELL*, FPP_CELL*) {
    wires[0]->remove_fanout(ins[1]);
    wires[1]->remove_fanout(ins[0]);
  };
  // Each case blocks every channel's way, so that moving the end placed first does not help.
  const std::vector<CASE> cases = {
      {"no path, destination placed last", cut, O, false, FPP_DETAIL_TO_CELL},
      {"no path, source placed last", cut, O, true, FPP_DETAIL_FROM_CELL},
      {"node taken by another signal",
       [&](FPP_CELL*, FPP_CELL*) {
         for (FPP_RR_NODE* w : wires) w->set_capacity(0);
       },
       O, false, FPP_DETAIL_TO_CELL},
      {"only restricted nodes",
       [&](FPP_CELL* tx, FPP_CELL*) {
         for (FPP_RR_NODE* w : wires) w->add_attribute(SLOW);
         tx->add_port_restriction(O, SLOW);
       },
       O, false, FPP_DETAIL_RESTRICTED},
      {"no port node", [&](FPP_CELL*, FPP_CELL*) {}, X, false, FPP_DETAIL_NO_PORT_NODE},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    make_channels(2);
    FPP_CELL* tx = cell(CH, "tx");
    FPP_CELL* rx = cell(CH, "rx");
    FPP_LINK* link = FPP_LINK::create(tx, c.src_port, rx, I);
    c.setup(tx, rx);
    if (c.rx_first) module->on_flexibility = [&](FPP_CELL* cell, int& f) { f = cell == rx ? 1 : 2; };
    FPP_PLACE_RESULT result;
    EXPECT_FALSE(place(&result));
    ASSERT_EQ(module->failures.size(), 1u);
    const FPP_FAILED_CONSTRAINT& f = module->failures[0];
    EXPECT_EQ(f.kind, FPP_FAILED_CONSTRAINT::LINK);
    EXPECT_EQ(f.link, link);
    EXPECT_EQ(f.detail, c.detail);
    EXPECT_EQ(f.cell, c.rx_first ? tx : rx);
    EXPECT_TRUE(fpp_get_route(link).empty());
    ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
    // The link by its ends' user names, never by the framework's port names.
    EXPECT_NE(msg_log()[0].text.find("cannot route the connection from tx"), std::string::npos) << msg_log()[0].text;
    EXPECT_NE(msg_log()[0].text.find(" to rx"), std::string::npos) << msg_log()[0].text;
    EXPECT_EQ(msg_log()[0].text.find(link->cname()), std::string::npos) << msg_log()[0].text;
  }
}

// A failed link into a cell the module made on its own (no atom in it, as a core interface) is
// told by the user's atom at the link's other end.
TEST_F(PlacerTest, FailedLinkIntoAModuleCellNamesTheUsersAtom) {
  make_channels(2);
  wires[0]->remove_fanout(ins[1]);
  wires[1]->remove_fanout(ins[0]);
  FPP_CELL* tx = design()->create_cell(CH, "user|tx", 1);
  FPP_CELL* core = cell(CH, "CORE_INTERFACE");
  FPP_LINK::create(tx, O, core, I);
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
  EXPECT_EQ(msg_log()[0].text.rfind("Can't place CH user|tx: cannot route the connection from user|tx at CH0 to CORE_INTERFACE", 0), 0u)
      << msg_log()[0].text;
  EXPECT_EQ(result.failed_cell, "CORE_INTERFACE");
  EXPECT_EQ(result.failed_cell_user_name, "CH user|tx");
}

// The module's explanation: its message replaces the placer's; the first flag silences the
// placer; the port-signal message follows either; a refusal's message goes under the placer's.
TEST_F(PlacerTest, FailureMessages) {
  struct CASE {
    const char* name;
    bool override_message;
    bool suppress;
    bool port_signal;
    bool refusal;
    std::vector<uint32_t> ids;
  };
  const std::vector<CASE> cases = {
      {"placer's own text", false, false, false, false, {k_placer_msg}},
      {"override", true, false, false, false, {178007}},
      {"suppressed", false, true, false, false, {}},
      {"override and port signal", true, false, true, false, {178007, 178014}},
      {"refusal under the placer's text", false, false, false, true, {k_placer_msg}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    make_channels(1);
    if (!c.refusal) cell(CH, "a");  // takes the only channel
    cell(CH, "b");
    module->on_user_error = [&](const FPP_FAILED_CONSTRAINT&, FPP_MSG_OVERRIDE& o) {
      if (c.override_message) {
        o.message = new MSG_E(nullptr);
        o.message->fill_args("Module text for %1!s!/EHSSI_POWER_REQUIREMENT_NOT_MET", "b");
        o.message->set_id(178007);
      }
      o.suppress_placer_text = c.suppress;
    };
    if (c.port_signal) {
      module->on_port_signal = [](FPP_CELL*) {
        MSG_POST* m = new MSG_E(nullptr);
        m->fill_args("Partitions/EHSSI_ZIC_CANNOT_MERGE_ACROSS_PARTITIONS");
        m->set_id(178014);
        return m;
      };
    }
    if (c.refusal) {
      module->on_can_likely_place = [](FPP_CELL* cell, FPP_LOCATION*, MSG_POST** m) {
        if (cell->name() != "b") return true;
        *m = new MSG_I(nullptr);
        (*m)->fill_args("Not here/IHSSI_ALREADY_PLACED_AT_THIS_LOCATION");
        (*m)->set_id(184055);
        return false;
      };
    }
    EXPECT_FALSE(place());
    EXPECT_EQ(ids(msg_log()), c.ids);
    EXPECT_EQ(module->calls_of("user_error_port_signal"), std::vector<std::string>{"user_error_port_signal b"});
    if (c.override_message) {
      EXPECT_EQ(msg_log()[0].text, "Module text for b");
    }
    if (c.refusal) {
      EXPECT_EQ(msg_log()[0].text, "Can't place CH b: the placement module refused every CH location");
      // The module's refusal, then the locations tried.
      ASSERT_EQ(msg_log()[0].subs.size(), 2u);
      EXPECT_EQ(msg_log()[0].subs[0].id, 184055u);
      EXPECT_EQ(msg_log()[0].subs[1].id, 170004u);
      EXPECT_EQ(msg_log()[0].subs[1].text, "Locations tried: CH0");
    }
  }
}

// A search that runs out reports the first dead end the module explained as its refusal, when
// there is one, as things then stood: the first dead end here (b, whose candidates the module
// leaves out while a holds CH0) was only the search's order, which going back undid; c is refused
// everywhere with the module's reason. Without a reason the first dead end stands.
TEST_F(PlacerTest, ExhaustedSearchReportsTheExplainedRefusal) {
  for (const bool explained : {true, false}) {
    SCOPED_TRACE(explained ? "explained" : "unexplained");
    TearDown();
    SetUp();
    make_channels(3);
    FPP_CELL* a = cell(CH, "a");
    FPP_CELL* b = cell(CH, "b");
    cell(CH, "c");
    module->on_sort = [&](FPP_CELL* sample, std::vector<FPP_LOCATION*>& c) {
      if (sample == b && a->location() == channels[0]) c.clear();
    };
    module->on_can_likely_place = [&](FPP_CELL* cell, FPP_LOCATION*, MSG_POST** m) {
      if (cell->name() != "c") return true;
      if (explained) {
        *m = new MSG_I(nullptr);
        (*m)->fill_args("Not here/IHSSI_ALREADY_PLACED_AT_THIS_LOCATION");
        (*m)->set_id(184055);
      }
      return false;
    };
    FPP_PLACE_RESULT result;
    EXPECT_FALSE(place(&result));
    ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
    if (explained) {
      EXPECT_EQ(msg_log()[0].text, "Can't place CH c: the placement module refused every CH location");
      ASSERT_FALSE(msg_log()[0].subs.empty());
      EXPECT_EQ(msg_log()[0].subs[0].id, 184055u);
      EXPECT_EQ(result.failed_cell, "c");
      // a and b stand where they stood when c was refused.
      EXPECT_EQ(a->location(), channels[1]);
      EXPECT_EQ(b->location(), channels[0]);
    } else {
      EXPECT_EQ(msg_log()[0].text, "Can't place CH b: no free CH location");
      EXPECT_EQ(result.failed_cell, "b");
    }
  }
}

// Failure texts speak the user's words: a tried location that holds one pin by that pin (the
// negative pad of a pair does not count), one of several pins and no block by the span of its
// pins, a pinless one by the device block it holds, in "Locations tried" and in the link
// sub-message alike; the cell that could not be
// placed, and a link's other end, as the module names them (here the host default: type, name).
TEST_F(PlacerTest, FailureTextsNameLocationsByPinAndCellsByTheModule) {
  make_channels(3);
  const FPP_SYMBOL IO_PAD = FPP_SYMBOL::use("IO_PAD");
  const auto add_pad = [&](FPP_LOCATION* parent, const std::string& name, bool negative) {
    FPP_LOCATION* pad = device()->create_location(IO_PAD, name);
    if (negative) pad->add_resource(FPP_SYMBOL::use("NEGATIVE_PAD"));
    parent->add_child(pad);
  };
  add_pad(channels[0], "CH0_P", false);  // one pin: named by it
  add_pad(channels[0], "CH0_N", true);
  add_pad(channels[1], "CH1_A", false);  // two pins and no block: the span of its pins
  add_pad(channels[1], "CH1_B", false);
  FPP_LOCATION* block = device()->create_location(FPP_SYMBOL::use("BLOCK"), "CH2_BLOCK");
  block->set_payload(7);
  channels[2]->add_child(block);         // no pad, one block: named by the block
  cell(CH, "b");
  module->on_can_likely_place = [](FPP_CELL*, FPP_LOCATION*, MSG_POST**) { return false; };
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
  ASSERT_EQ(msg_log()[0].subs.size(), 1u);
  EXPECT_EQ(msg_log()[0].subs[0].text, "Locations tried: CH0_P, the pins CH1_A to CH1_B, CH2_BLOCK");
  EXPECT_EQ(result.failed_cell, "b");
  EXPECT_EQ(result.failed_cell_user_name, "CH b");

  // The link sub-message: a cell of the module's design by the module's user name, a cell of a
  // design that no module owns by its name.
  FPP_CELL* tx = cell(CH, "tx");
  tx->place(channels[2]);
  FPP_LINK* link = FPP_LINK::create(tx, O, cell(CH, "rx"), I);
  FPP_DESIGN loose;
  FPP_CELL* a = loose.create_cell(CH, "a");
  FPP_LINK* loose_link = FPP_LINK::create(a, O, loose.create_cell(CH, "z"), I);
  std::unique_ptr<MSG_POST> msg(new MSG_E(nullptr));
  fpp_add_link_submsg_describing_src_or_dst(msg.get(), link->destination_cell(), link);
  fpp_add_link_submsg_describing_src_or_dst(msg.get(), tx, link);
  fpp_add_link_submsg_describing_src_or_dst(msg.get(), a, loose_link);
  ASSERT_EQ(msg->sub_messages().size(), 3u);
  EXPECT_EQ(msg->sub_messages()[0]->text(), "The connection comes from CH tx (placed in location CH2_BLOCK)");
  EXPECT_EQ(msg->sub_messages()[1]->text(), "The connection goes to CH rx (not placed)");
  EXPECT_EQ(msg->sub_messages()[2]->text(), "The connection goes to z (not placed)");
}

// The router's capacities: a node takes as many signals as its capacity, a signal's own uses do
// not count twice, and giving a route back frees its nodes.
TEST_F(PlacerTest, RouterCapacities) {
  make_channels(2);
  wires[0]->set_capacity(2);
  outs[0]->set_capacity(3);
  ins[1]->set_capacity(3);
  FPP_ROUTER router(*device());
  std::vector<FPP_RR_NODE*> a, b, c;
  ASSERT_TRUE(router.find(outs[0], ins[1], 1, {}, nullptr, a));
  router.commit(1, a);
  router.commit(1, a);  // the same signal again
  ASSERT_TRUE(router.find(outs[0], ins[1], 2, {}, nullptr, b));
  router.commit(2, b);
  EXPECT_FALSE(router.has_room(wires[0], 3));
  EXPECT_TRUE(router.has_room(wires[0], 2));
  EXPECT_FALSE(router.find(outs[0], ins[1], 3, {}, nullptr, c));
  router.release(1, a);
  EXPECT_FALSE(router.find(outs[0], ins[1], 3, {}, nullptr, c));  // signal 1 still holds one use
  router.release(1, a);
  ASSERT_TRUE(router.find(outs[0], ins[1], 3, {}, nullptr, c));
  router.commit(3, c);
  EXPECT_FALSE(router.has_room(wires[0], 1));
  router.clear();
  EXPECT_TRUE(router.has_room(wires[0], 1));
}

// Nodes added to the device after the router first read it: the router reads them on its next
// search and keeps what it committed. A path handed back that is not the last one found is
// released node by node.
TEST_F(PlacerTest, RouterKeepsItsCommitmentsWhenTheDeviceGrows) {
  make_channels(2);
  outs[0]->set_capacity(3);
  ins[1]->set_capacity(3);
  FPP_ROUTER router(*device());
  std::vector<FPP_RR_NODE*> a, other, b;
  ASSERT_TRUE(router.find(outs[0], ins[1], 1, {}, nullptr, a));
  router.commit(1, a);
  ASSERT_TRUE(router.find(outs[1], ins[0], 2, {}, nullptr, other));  // a is no longer the last path found
  FPP_RR_NODE* extra = device()->create_rr_node(nullptr, FPP_NULL);
  device()->connect(extra, wires[0]);
  EXPECT_FALSE(router.find(outs[0], ins[1], 3, {}, nullptr, b));  // wires[0] is still net 1's
  EXPECT_FALSE(router.has_room(wires[0], 3));
  EXPECT_TRUE(router.has_room(extra, 3));
  router.release(1, a);
  ASSERT_TRUE(router.find(outs[0], ins[1], 3, {}, nullptr, b));
  EXPECT_EQ(b, a);
  router.commit(3, b);
  router.clear();
  EXPECT_TRUE(router.has_room(wires[0], 1));
}

// A node the router already left gains a fan-out to a node made after its search: the next
// search takes the new way when the old one is held.
TEST_F(PlacerTest, RouterFollowsNewFanoutsOfNodesItAlreadyLeft) {
  make_channels(2);
  outs[0]->set_capacity(2);
  ins[1]->set_capacity(2);
  FPP_ROUTER router(*device());
  std::vector<FPP_RR_NODE*> a, b;
  ASSERT_TRUE(router.find(outs[0], ins[1], 1, {}, nullptr, a));
  router.commit(1, a);
  EXPECT_FALSE(router.find(outs[0], ins[1], 2, {}, nullptr, b));  // W0 is net 1's
  FPP_RR_NODE* bypass = device()->create_rr_node(nullptr, FPP_NULL);
  device()->connect(outs[0], bypass);
  device()->connect(bypass, ins[1]);
  ASSERT_TRUE(router.find(outs[0], ins[1], 2, {}, nullptr, b));
  EXPECT_EQ(b, (std::vector<FPP_RR_NODE*>{outs[0], bypass, ins[1]}));
}

// Two routes of equal cost: the router takes the one through the lower node id, whatever the
// order of the fan-outs (its records follow the order its searches meet the nodes, not the ids).
TEST_F(PlacerTest, RouterBreaksTiesByNodeId) {
  for (const bool low_first : {true, false}) {
    SCOPED_TRACE(low_first ? "lower id listed first" : "lower id listed last");
    TearDown();
    SetUp();
    make_channels(2);
    FPP_RR_NODE* low = device()->create_rr_node(nullptr, FPP_NULL);
    FPP_RR_NODE* high = device()->create_rr_node(nullptr, FPP_NULL);
    device()->connect(outs[0], low_first ? low : high);
    device()->connect(outs[0], low_first ? high : low);
    device()->connect(low, ins[0]);
    device()->connect(high, ins[0]);
    FPP_ROUTER router(*device());
    std::vector<FPP_RR_NODE*> path;
    ASSERT_TRUE(router.find(outs[0], ins[0], 1, {}, nullptr, path));
    EXPECT_EQ(path, (std::vector<FPP_RR_NODE*>{outs[0], low, ins[0]}));
    router.commit(1, path);
    // The same search by ids (the net may use its own nodes again).
    ASSERT_TRUE(router.find(outs[0]->id(), ins[0]->id(), 1, {}, -1, path));
    EXPECT_EQ(path, (std::vector<FPP_RR_NODE*>{outs[0], low, ins[0]}));
  }
}

// A device whose routing arrays grow large enough to be mapped on pages of their own (40000
// nodes): a route along a long chain, kept while the device grows and the router reads its
// nodes again.
TEST_F(PlacerTest, RouterOnALargeDevice) {
  make_channels(2);
  outs[0]->set_capacity(3);
  ins[1]->set_capacity(3);
  constexpr int k_chain = 40000;
  std::vector<FPP_RR_NODE*> chain;
  for (int i = 0; i < k_chain; ++i) {
    chain.push_back(device()->create_rr_node(nullptr, FPP_NULL));
    device()->connect(i == 0 ? outs[0] : chain[static_cast<std::size_t>(i) - 1], chain.back());
  }
  device()->connect(chain.back(), ins[1]);
  FPP_ROUTER router(*device());
  std::vector<FPP_RR_NODE*> path;
  ASSERT_TRUE(router.find(outs[0], ins[1], 1, {}, nullptr, path));
  // The short way through W0 wins over the chain, and the router holds records of the few nodes
  // its search met, not of the chain.
  EXPECT_EQ(path, (std::vector<FPP_RR_NODE*>{outs[0], wires[0], ins[1]}));
  EXPECT_LT(router.records(), 10u);
  router.commit(1, path);
  ASSERT_TRUE(router.find(outs[0], ins[1], 2, {}, nullptr, path));
  ASSERT_EQ(path.size(), static_cast<std::size_t>(k_chain) + 2);
  EXPECT_EQ(path[1], chain.front());
  EXPECT_EQ(path[path.size() - 2], chain.back());
  router.commit(2, path);
  for (int i = 0; i < k_chain; ++i) device()->create_rr_node(nullptr, FPP_NULL);  // read again on the next search
  EXPECT_FALSE(router.find(outs[0], ins[1], 3, {}, nullptr, path));  // both ways are taken
  EXPECT_LT(router.records(), static_cast<std::size_t>(k_chain) + 10);  // no search met the new nodes
  EXPECT_FALSE(router.has_room(chain[k_chain / 2], 3));
  EXPECT_TRUE(router.has_room(chain[k_chain / 2], 2));
  router.clear();
  EXPECT_TRUE(router.find(outs[0], ins[1], 3, {}, nullptr, path));
}

// A cluster that cannot reach its placed neighbour moves that neighbour to its next free
// location and tries again; when no move helps, the neighbour returns and the cluster's own
// failure is reported.
TEST_F(PlacerTest, MovesAPlacedNeighbourWhenALinkCannotBeRouted) {
  const FPP_SYMBOL R = FPP_SYMBOL::use("R");
  struct CASE {
    const char* name;
    int channels;
    bool a_avoids_ch1;  // a's region leaves CH0 and CH1 out, so no move of a helps
  };
  for (const CASE& c : {CASE{"the move helps", 3, false}, CASE{"no move helps", 4, true}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    make_channels(c.channels);
    // b needs CH2 (only CH2 offers R); a is placed first, on CH0, from where no wire leads to CH2.
    // Kept to CH2 and CH3, a first takes CH2, the one place for b, and CH3 does not reach CH2.
    channels[2]->add_resource(R, FPP_NULL, 1);
    FPP_CELL* a = channel("a");
    FPP_CELL* b = channel("b");
    b->add_requirement(R);
    if (c.a_avoids_ch1) a->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(2, 0, 3, 9), "far"));
    FPP_LINK* link = FPP_LINK::create(a, O, b, I);
    module->on_flexibility = [&](FPP_CELL* cell, int& f) { f = cell == a ? 1 : 2; };
    FPP_PLACE_RESULT result;
    const bool placed = place(&result);
    if (!c.a_avoids_ch1) {
      ASSERT_TRUE(placed);
      EXPECT_EQ(violations(), "");
      EXPECT_EQ(a->location(), channels[1]);
      EXPECT_EQ(b->location(), channels[2]);
      EXPECT_EQ(node_names(fpp_get_route(link)), (std::vector<std::string>{"CH1.O", "W1", "CH2.I"}));
      // The module heard of a leaving CH0 (its cells too) before it went to CH1.
      const std::vector<std::string> moves = module->calls_of("move");
      const auto left = std::find(moves.begin(), moves.end(), "move a CH0 -");
      ASSERT_NE(left, moves.end());
      EXPECT_NE(std::find(left, moves.end(), "move a - CH1"), moves.end());
      EXPECT_EQ(result.cells_placed, 6);
      EXPECT_TRUE(msg_log().empty());
      continue;
    }
    EXPECT_FALSE(placed);
    EXPECT_EQ(a->location(), channels[2]);  // back where it was
    EXPECT_EQ(b->location(), nullptr);
    for (const FPP_CELL* lane : a->children()) EXPECT_NE(lane->location(), nullptr);
    EXPECT_EQ(result.failed_cell, "b");
    EXPECT_EQ(result.failure.detail, FPP_DETAIL_REQUIREMENT);  // b's own failure: CH2 is taken by a
    EXPECT_EQ(result.cells_placed, 3);
    ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
  }
}

// A link whose port is restricted to CORE_ROUTING must pass the device's core routing node, even
// where a cheaper route leaves it out: only CH1 reaches the core and the core reaches CH2, so
// the two cells go there, not to CH0 and CH1, which W0 joins.
TEST_F(PlacerTest, CoreRoutingDecidesThePlacement) {
  make_channels(3);
  FPP_RR_NODE* core = device()->create_rr_node(nullptr, FPP_NULL);
  core->set_name("CORE");
  core->set_capacity(100);
  device()->connect(outs[1], core);
  device()->connect(core, ins[2]);
  device()->set_core_routing_node(core);
  FPP_CELL* tx = cell(CH, "tx");
  FPP_CELL* rx = cell(CH, "rx");
  FPP_LINK* link = FPP_LINK::create(tx, O, rx, I);
  tx->add_port_restriction(O, FPP_SYMBOL::use("CORE_ROUTING"));
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(tx->location(), channels[1]);
  EXPECT_EQ(rx->location(), channels[2]);
  EXPECT_EQ(node_names(fpp_get_route(link)), (std::vector<std::string>{"CH1.O", "CORE", "CH2.I"}));
}

// A route never passes another location's port node, however cheap that would be: from CH0 to
// CH2 (the one location that offers R) the cheap way runs through CH1's input node, so the route
// takes the dearer wires A, B.
TEST_F(PlacerTest, RoutesAvoidOtherLocationsPortNodes) {
  make_channels(3);
  channels[2]->add_resource(FPP_SYMBOL::use("R"), FPP_NULL, 1);
  FPP_RR_NODE* a = device()->create_rr_node(nullptr, FPP_NULL);
  FPP_RR_NODE* b = device()->create_rr_node(nullptr, FPP_NULL);
  a->set_name("A");
  b->set_name("B");
  a->set_base_cost(10);
  device()->connect(ins[1], ins[2]);  // CH0.O -> W0 -> CH1.I -> CH2.I
  device()->connect(outs[0], a);
  device()->connect(a, b);
  device()->connect(b, ins[2]);
  FPP_CELL* tx = cell(CH, "tx");
  FPP_CELL* rx = cell(CH, "rx");
  rx->add_requirement(FPP_SYMBOL::use("R"));
  FPP_LINK* link = FPP_LINK::create(tx, O, rx, I);
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(tx->location(), channels[0]);
  EXPECT_EQ(node_names(fpp_get_route(link)), (std::vector<std::string>{"CH0.O", "A", "B", "CH2.I"}));
}

// A cluster with a cell placed before the run stays where that cell is, whatever the search
// undoes: a's lane is fixed on CH0, from where no wire reaches CH2, the one place for b. Moving
// a to CH1 would place b, but a may not move, so b cannot be placed and a's lane is still on CH0.
TEST_F(PlacerTest, PrePlacedCellsStayWhenTheSearchUndoesTheirCluster) {
  make_channels(3);
  const FPP_SYMBOL R = FPP_SYMBOL::use("R");
  channels[2]->add_resource(R, FPP_NULL, 1);
  FPP_CELL* a = channel("a");
  design()->place(a->children()[0], device()->get_locations(LANE)[0]);
  FPP_CELL* b = cell(CH, "b");
  b->add_requirement(R);
  FPP_LINK::create(a, O, b, I);
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  EXPECT_EQ(result.failed_cell, "b");
  EXPECT_EQ(a->children()[0]->location()->name(), "CH0.LANE0");
  EXPECT_EQ(a->location(), channels[0]);
  EXPECT_EQ(b->location(), nullptr);
  const std::string report = violations();
  EXPECT_EQ(report.find("fixed"), std::string::npos) << report;
}

// Two cells placed before the run on one location that may not hold both (two pads assigned to
// one pin): the later one fails before anything is placed, naming the other; two cells that may
// merge there stay together.
TEST_F(PlacerTest, CellsFixedTogetherOnALocation) {
  make_channels(2);
  FPP_CELL* a = cell(CH, "a");
  FPP_CELL* b = cell(CH, "b");
  FPP_CELL* c = cell(CH, "c");
  design()->place(a, channels[1]);
  design()->place(b, channels[1]);
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  EXPECT_EQ(result.failed_cell, "b");
  EXPECT_EQ(result.failure.detail, FPP_DETAIL_FIXED_TOGETHER);
  ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
  EXPECT_EQ(msg_log()[0].text, "Can't place CH b: it and CH a are both fixed to CH1, which cannot hold both");
  EXPECT_EQ(c->location(), nullptr);
  EXPECT_TRUE(module->calls_of("move").empty());

  TearDown();
  SetUp();
  make_channels(1);
  const FPP_SYMBOL MG = FPP_SYMBOL::use("MERGE_GROUP");
  channels[0]->child(CLK)->add_resource(FPP_RESOURCE::create_merge(MG, true), true);
  std::vector<FPP_CELL*> clocks;
  for (const char* name : {"k1", "k2"}) {
    clocks.push_back(cell(CLK, name));
    FPP_REQUIREMENT r(MG, FPP_NULL, 1, 0);
    r.group = 1;
    clocks.back()->add_requirement(r);
    design()->place(clocks.back(), channels[0]->child(CLK));
  }
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
}

// A chain x0 -> x1 -> x2 -> x3 around a ring of four channels, x3 needing CH0's resource and x0
// placed first.
class PlacerChainTest : public PlacerTest {
 protected:
  std::vector<FPP_CELL*> ring_chain() {
    make_channels(4);
    channels[0]->add_resource(FPP_SYMBOL::use("R"), FPP_NULL, 1);
    std::vector<FPP_CELL*> x;
    for (int i = 0; i < 4; ++i) x.push_back(cell(CH, "x" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) FPP_LINK::create(x[i], O, x[i + 1], I);
    x[3]->add_requirement(FPP_SYMBOL::use("R"));
    FPP_CELL* first = x[0];
    module->on_flexibility = [first](FPP_CELL* c, int& f) { f = c == first ? 1 : 2; };
    return x;
  }
};

// A chain x0 -> x1 -> x2 -> x3 around a ring of four channels, x3 needing CH0's resource: placed
// first on CH0, x0 leaves x3 nowhere, and only moving x0, three links away, helps. The search
// goes back through the choices that blocked x3 (each fixed by the one before) to x0's.
TEST_F(PlacerChainTest, GoesBackToTheChoiceThatBlocks) {
  const std::vector<FPP_CELL*> x = ring_chain();
  FPP_PLACE_RESULT result;
  ASSERT_TRUE(place(&result));
  EXPECT_EQ(violations(), "");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x[i]->location(), channels[(i + 1) % 4]) << i;
  EXPECT_EQ(result.cells_placed, 4);
  EXPECT_EQ(result.links_routed, 3);
  EXPECT_TRUE(msg_log().empty());
  // The module heard of x0 leaving CH0 before it went to CH1.
  const std::vector<std::string> moves = module->calls_of("move");
  const auto left = std::find(moves.begin(), moves.end(), "move x0 CH0 -");
  ASSERT_NE(left, moves.end());
  EXPECT_NE(std::find(left, moves.end(), "move x0 - CH1"), moves.end());
}

// Past its budget the search gives up, which is not saying that no placement exists: its own
// error, no explanation asked of the module, the result marked as given up.
TEST_F(PlacerChainTest, GivesUpPastItsBudget) {
  cfg_set_value("fpp_placer_search_budget", "3");
  const std::vector<FPP_CELL*> x = ring_chain();
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  EXPECT_TRUE(result.failed);
  EXPECT_TRUE(result.gave_up);
  EXPECT_EQ(result.failed_cell, "x3");
  EXPECT_TRUE(module->calls_of("user_error").empty());
  ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{170005u});
  EXPECT_EQ(msg_log()[0].text, "Placement gave up on CH x3 after 3 attempts: the search's budget ran out before it found a placement or ruled one "
            "out, so the design may still have a legal placement; the option \"fpp_placer_search_budget\" sets a larger budget");
}

// Going back to a choice puts the depth-first order back as it was then: p leads to e and x;
// e, x and then y (from the queue) are placed, the module refuses y while e is on CH1, and the
// search goes back through x to e. With e moved, x follows p again before y, which would
// otherwise come first as the less flexible.
TEST_F(PlacerTest, GoingBackRestoresTheDepthFirstOrder) {
  make_channels(4);
  FPP_RR_NODE* hub = device()->create_rr_node(nullptr, FPP_NULL);
  hub->set_name("HUB");
  for (int i = 0; i < 4; ++i) {
    device()->connect(outs[i], hub);
    device()->connect(hub, ins[i]);
  }
  FPP_CELL* p = cell(CH, "p");
  FPP_CELL* e = cell(CH, "e");
  FPP_CELL* x = cell(CH, "x");
  FPP_CELL* y = cell(CH, "y");
  FPP_LINK::create(p, O, e, I);
  FPP_LINK::create(p, O, x, I);
  module->on_flexibility = [&](FPP_CELL* c, int& f) { f = c == p ? 1 : c == y ? 2 : 3; };
  module->on_can_likely_place = [&](FPP_CELL* c, FPP_LOCATION*, MSG_POST**) { return c != y || e->location() != channels[1]; };
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(p->location(), channels[0]);
  EXPECT_EQ(e->location(), channels[2]);
  EXPECT_EQ(x->location(), channels[1]);
  EXPECT_EQ(y->location(), channels[3]);
  // After e left CH1 for CH2 the module was offered x as p's successor again.
  const std::vector<std::string>& calls = module->calls;
  const auto moved = std::find(calls.begin(), calls.end(), "move e - CH2");
  ASSERT_NE(moved, calls.end());
  EXPECT_NE(std::find(moved, calls.end(), "next_cell_to_place p [x]"), calls.end());
}

// The module's flexibility follows the placement: asked again for b once a, which b links to, is
// placed, its lower answer puts b before c (asked once, before anything was placed, c would go
// first).
TEST_F(PlacerTest, AsksFlexibilityAgainWhenALinkedClusterIsPlaced) {
  make_channels(3);
  FPP_CELL* a = cell(CH, "a");
  FPP_CELL* b = cell(CH, "b");
  FPP_CELL* c = cell(CH, "c");
  FPP_LINK::create(b, O, a, I);  // b leads to a: a's placement does not make b its successor
  module->on_flexibility = [&](FPP_CELL* cell, int& f) {
    if (cell == a) f = 1;
    if (cell == c) f = 2;
    if (cell == b) f = a->location() != nullptr ? 1 : 3;
  };
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(a->location(), channels[0]);
  EXPECT_EQ(c->location(), channels[1]);  // b must reach a: only CH2 does (W2 leads from CH2 to CH0)
  EXPECT_EQ(b->location(), channels[2]);
  const std::vector<std::string> calls = module->calls_of("adjust_flexibility");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "adjust_flexibility b 3"), calls.end());
  const std::vector<std::string> sorts = module->calls_of("sort_locations");
  ASSERT_EQ(sorts.size(), 3u);
  EXPECT_EQ(sorts[1], "sort_locations b [CH2]");
}

// A macrocell's members are placed one after another, in the column of those placed, nearest
// their rows: b follows a (pre-placed in column 1, row 2) before c, which design order puts
// first, and takes row 1 of column 1 over the free locations that come before it in device order.
// With column 1 full, b fails with the macrocell's detail although column 0 is free.
TEST_F(PlacerTest, MacrocellMembersPlacedTogether) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "column full" : "column free");
    TearDown();
    SetUp();
    const std::vector<FPP_LOCATION*> grid = two_columns(device(), CH);
    FPP_CELL* c = cell(CH, "c");
    FPP_CELL* a = cell(CH, "a");
    FPP_CELL* b = cell(CH, "b");
    design()->place(a, grid[5]);
    if (full) {
      design()->place(cell(CH, "d0"), grid[3]);
      design()->place(cell(CH, "d1"), grid[4]);
    }
    FPP_MACROCELL* macrocell = FPP_MACROCELL::create(design(), "group");
    macrocell->add_child(a);
    macrocell->add_child(b);
    FPP_PLACE_RESULT result;
    if (full) {
      EXPECT_FALSE(place(&result));
      EXPECT_EQ(result.failed_cell, "b");
      ASSERT_FALSE(module->failures.empty());
      EXPECT_EQ(module->failures.back().detail, FPP_DETAIL_MACROCELL);
      EXPECT_EQ(b->location(), nullptr);
      continue;
    }
    ASSERT_TRUE(place(&result));
    EXPECT_EQ(violations(), "");
    EXPECT_EQ(b->location(), grid[4]);
    EXPECT_EQ(c->location(), grid[0]);
    EXPECT_EQ(module->calls_of("sort_locations"), (std::vector<std::string>{"sort_locations a [C1R2]",
                                                                            "sort_locations b [C0R0 C0R1 C0R2 C1R0 C1R1]",
                                                                            "sort_locations c [C0R0 C0R1 C0R2 C1R0]"}));
  }
}

// Going back over a choice that has no other location hands what blocked the later choice on to
// the choices before it: a is placed first (CH0), then b, whose lane is fixed on CH1, then c,
// which a keeps out, either through its link (from CH0 it reaches only CH1, b's) or through the
// module, which refuses c while a sits on CH0 (every earlier choice may be the cause). c's dead end
// goes back to b, which has nowhere else to go, and on to a; once a moves past CH1, all place, and
// b's fixed lane never left CH1.
TEST_F(PlacerTest, GoingBackOverAChoiceWithoutAlternativesHandsItsConflictsOn) {
  for (const bool refusal : {false, true}) {
    SCOPED_TRACE(refusal ? "the module refuses c" : "c's link");
    TearDown();
    SetUp();
    make_channels(4);
    FPP_CELL* a = cell(CH, "a");
    FPP_CELL* b = channel("b");
    FPP_CELL* c = cell(CH, "c");
    design()->place(b->children()[0], channels[1]->children()[0]);
    if (refusal) {
      module->on_can_likely_place = [&](FPP_CELL* x, FPP_LOCATION*, MSG_POST**) { return x != c || a->location() != channels[0]; };
    } else {
      FPP_LINK::create(a, O, c, I);
    }
    module->on_flexibility = [&](FPP_CELL* x, int& f) { f = x == a ? 1 : x == b ? 2 : 3; };
    module->on_next = [&](FPP_CELL*, const std::vector<FPP_CELL*>&) { return b; };
    ASSERT_TRUE(place());
    EXPECT_EQ(violations(), "");
    EXPECT_EQ(a->location(), channels[2]);
    EXPECT_EQ(b->location(), channels[1]);
    EXPECT_EQ(b->children()[0]->location(), channels[1]->children()[0]);
    EXPECT_EQ(c->location(), refusal ? channels[0] : channels[3]);
    EXPECT_TRUE(msg_log().empty());
  }
}

// A cluster that links to nothing placed and finds the only location offering its requirement
// taken cannot tell which earlier choice took it, so it goes back over each: b takes CH1 first
// (the module's order), c needs R, which only CH1 offers, and b moves on to CH0.
TEST_F(PlacerTest, UnlinkedClusterWhoseLocationIsTakenGoesBackOverEveryChoice) {
  make_channels(3);
  const FPP_SYMBOL R = FPP_SYMBOL::use("R");
  channels[1]->add_resource(R, FPP_NULL, 1);
  FPP_CELL* b = cell(CH, "b");
  FPP_CELL* c = cell(CH, "c");
  c->add_requirement(R);
  module->on_flexibility = [&](FPP_CELL* x, int& f) { f = x == b ? 1 : 2; };
  module->on_sort = [&](FPP_CELL* x, std::vector<FPP_LOCATION*>& l) {
    if (x == b) std::stable_partition(l.begin(), l.end(), [&](const FPP_LOCATION* at) { return at == channels[1]; });
  };
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(b->location(), channels[0]);
  EXPECT_EQ(c->location(), channels[1]);
}

// A link whose reach walk runs past its limit narrows nothing: from a (fixed on CH0) a chain of
// 300 wires leads to CH11, the one channel offering R, which c needs. Had the part of the walk
// done so far narrowed c's candidates, c would be tried on them and on the first few beyond,
// never on CH11.
TEST_F(PlacerTest, LinkBeyondTheReachWalkDoesNotNarrowTheCandidates) {
  make_channels(12);
  const FPP_SYMBOL R = FPP_SYMBOL::use("R");
  channels[11]->add_resource(R, FPP_NULL, 1);
  FPP_RR_NODE* from = outs[0];
  for (int i = 0; i < 300; ++i) {
    FPP_RR_NODE* wire = device()->create_rr_node(nullptr, FPP_NULL);
    wire->set_name("CHAIN" + std::to_string(i));
    device()->connect(from, wire);
    from = wire;
  }
  device()->connect(from, ins[11]);
  FPP_CELL* a = cell(CH, "a");
  design()->place(a, channels[0]);
  FPP_CELL* c = cell(CH, "c");
  c->add_requirement(R);
  FPP_LINK* link = FPP_LINK::create(a, O, c, I);
  ASSERT_TRUE(place());
  EXPECT_EQ(violations(), "");
  EXPECT_EQ(c->location(), channels[11]);
  EXPECT_EQ(fpp_get_route(link).size(), 302u);
}

// The tries beyond the reached locations at the first dead end keep to a macrocell's column: b
// belongs with a (fixed in column 1), and the only location its link from p reaches is in column
// 0, so b cannot place, and is not left there.
TEST_F(PlacerTest, TriesBeyondTheReachKeepToTheMacrocellsColumn) {
  const std::vector<FPP_LOCATION*> grid = two_columns(device(), CH);
  FPP_RR_NODE* out = device()->create_rr_node(grid[3], O);
  FPP_RR_NODE* wire = device()->create_rr_node(nullptr, FPP_NULL);
  device()->connect(out, wire);
  device()->connect(wire, device()->create_rr_node(grid[0], I));
  FPP_CELL* p = cell(CH, "p");
  FPP_CELL* a = cell(CH, "a");
  FPP_CELL* d = cell(CH, "d");
  FPP_CELL* b = cell(CH, "b");
  design()->place(p, grid[3]);
  design()->place(d, grid[4]);
  design()->place(a, grid[5]);
  FPP_LINK::create(p, O, b, I);
  FPP_MACROCELL* macrocell = FPP_MACROCELL::create(design(), "group");
  macrocell->add_child(a);
  macrocell->add_child(b);
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  EXPECT_EQ(result.failed_cell, "b");
  EXPECT_EQ(b->location(), nullptr);
  ASSERT_FALSE(module->failures.empty());
  EXPECT_EQ(module->failures.back().detail, FPP_DETAIL_MACROCELL);
}

// One column of `rows` locations of the type at x = 0, each with an output and an input node,
// and a wire from every output to every other location's input.
static std::vector<FPP_LOCATION*> one_column(FPP_DEVICE* device, FPP_SYMBOL type, int rows, FPP_SYMBOL out, FPP_SYMBOL in) {
  std::vector<FPP_LOCATION*> column;
  std::vector<FPP_RR_NODE*> outs;
  std::vector<FPP_RR_NODE*> ins;
  for (int y = 0; y < rows; ++y) {
    column.push_back(device->create_location(type, "R" + std::to_string(y)));
    column.back()->set_exact_coordinate(0, y, 0);
    outs.push_back(device->create_rr_node(column.back(), out));
    ins.push_back(device->create_rr_node(column.back(), in));
  }
  for (int a = 0; a < rows; ++a) {
    for (int b = 0; b < rows; ++b) {
      if (a == b) continue;
      FPP_RR_NODE* wire = device->create_rr_node(nullptr, FPP_NULL);
      device->connect(outs[a], wire);
      device->connect(wire, ins[b]);
    }
  }
  return column;
}

// The members of a macrocell whose type has the directive MACROCELL_CONTIGUOUS go to neighbouring
// rows of their column, and where the order of the macrocell continues past an end, there first;
// without the directive only the column and the nearness hold.
// - Blocked: x holds row 2 of seven. First fit puts m0 and m1 on rows 0 and 1, where m2 has no
//   neighbouring row; the search goes back until the group fits rows 3 to 6 (without the
//   directive m2 and m3 take rows 3 and 4, apart from the others).
// - Order: m0 is fixed on row 2 and m1 needs R, which only row 3 offers. Rows 1 and 4 both
//   neighbour the group, and the module lists row 1 first; m2 follows m1 upward, and m3 after it
//   (without the directive, the nearest rows in the module's order: 1, then 0).
TEST_F(PlacerTest, ContiguousMacrocellKeepsItsMembersInNeighbouringRowsInOrder) {
  const FPP_SYMBOL G = FPP_SYMBOL::use("G");
  const FPP_SYMBOL R = FPP_SYMBOL::use("R");
  struct CASE {
    const char* name;
    bool blocked;
    bool contiguous;
    std::vector<int> rows;  // of m0..m3
  };
  for (const CASE& c : {CASE{"blocked", true, true, {3, 4, 5, 6}}, CASE{"blocked, column only", true, false, {0, 1, 3, 4}},
                        CASE{"order", false, true, {2, 3, 4, 5}}, CASE{"order, column only", false, false, {2, 3, 1, 0}}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::vector<FPP_LOCATION*> column = one_column(device(), CH, c.blocked ? 7 : 6, O, I);
    std::vector<FPP_CELL*> m;
    for (int i = 0; i < 4; ++i) m.push_back(cell(CH, "m" + std::to_string(i)));
    if (c.blocked) {
      design()->place(cell(CH, "x"), column[2]);
    } else {
      design()->place(m[0], column[2]);
      column[3]->add_resource(R, FPP_NULL, 1);
      m[1]->add_requirement(R);
    }
    FPP_MACROCELL* macrocell = FPP_MACROCELL::create(design(), "group");
    macrocell->set_type(G);
    for (FPP_CELL* member : m) macrocell->add_child(member);
    if (c.contiguous) fpp_directive_type2bool_set(design(), FPP_PLACER::MACROCELL_CONTIGUOUS, G);
    ASSERT_TRUE(place());
    EXPECT_EQ(violations(), "");
    std::vector<int> rows;
    for (const FPP_CELL* member : m) rows.push_back(member->location()->y());
    EXPECT_EQ(rows, c.rows);
  }
}

// A row between members of a contiguous macrocell may hold, instead of a member, a cell that
// links to the members on both sides of it (a clock source inside the group): m0 is fixed on row
// 1, p on row 2 and y on row 0, so m1 has a place only on row 3, across p.
// - p links to m0 and m1: m1 takes row 3.
// - p links to m0 alone: m1 has no row, and the failure names the macrocell and the rows.
// - m2 is fixed on row 4, apart from m0: the design keeps the members apart, and m1 goes where
//   the column lets it (row 3, next to m2).
TEST_F(PlacerTest, ContiguousMacrocellRowMayHoldACellLinkedToBothSides) {
  const FPP_SYMBOL G = FPP_SYMBOL::use("G");
  for (const char* name : {"bridged", "not bridged", "fixed apart"}) {
    SCOPED_TRACE(name);
    const std::string c = name;
    TearDown();
    SetUp();
    const std::vector<FPP_LOCATION*> column = one_column(device(), CH, 5, O, I);
    FPP_CELL* m0 = cell(CH, "m0");
    FPP_CELL* m1 = cell(CH, "m1");
    FPP_CELL* p = cell(CH, "p");
    design()->place(m0, column[1]);
    design()->place(p, column[2]);
    design()->place(cell(CH, "y"), column[0]);
    FPP_LINK::create(p, O, m0, I);
    if (c == "bridged") FPP_LINK::create(p, O, m1, I);
    FPP_MACROCELL* macrocell = FPP_MACROCELL::create(design(), "group");
    macrocell->set_type(G);
    macrocell->add_child(m0);
    macrocell->add_child(m1);
    if (c == "fixed apart") {
      FPP_CELL* m2 = cell(CH, "m2");
      design()->place(m2, column[4]);
      macrocell->add_child(m2);
    }
    fpp_directive_type2bool_set(design(), FPP_PLACER::MACROCELL_CONTIGUOUS, G);
    FPP_PLACE_RESULT result;
    if (c == "not bridged") {
      EXPECT_FALSE(place(&result));
      EXPECT_EQ(result.failed_cell, "m1");
      EXPECT_EQ(m1->location(), nullptr);
      ASSERT_FALSE(module->failures.empty());
      EXPECT_EQ(module->failures.back().detail, FPP_DETAIL_MACROCELL);
      ASSERT_FALSE(msg_log().empty());
      EXPECT_EQ(msg_log()[0].text, "Can't place CH m1: no free CH location lies next to the cells of its macrocell in their column");
      continue;
    }
    ASSERT_TRUE(place(&result));
    EXPECT_EQ(violations(), "");
    EXPECT_EQ(m1->location(), column[3]);
  }
}

// A search that runs out for reasons that rest on places alone (locations held, resources,
// regions) reports the conflict that ended it, with the cluster in its way where it stood; the
// first dead end (w, while z held the only channel offering T) was only the search's order. p and
// q both need S, which CH0 and CH1 share: of one unit the design cannot place, of two it does.
TEST_F(PlacerTest, ExhaustedSearchReportsTheConflictThatEndedIt) {
  const FPP_SYMBOL S = FPP_SYMBOL::use("S"), T = FPP_SYMBOL::use("T");
  for (const int units : {1, 2}) {
    SCOPED_TRACE(units);
    TearDown();
    SetUp();
    make_channels(4);
    FPP_RESOURCE* s = FPP_RESOURCE::create_constant(S, FPP_NULL, units);
    channels[0]->add_resource(s, true);
    channels[1]->add_resource(s, false);
    channels[2]->add_resource(T, FPP_NULL, 1);
    FPP_CELL* z = cell(CH, "z");
    FPP_CELL* w = cell(CH, "w");
    w->add_requirement(T);
    FPP_CELL* p = cell(CH, "p");
    p->add_requirement(S);
    FPP_CELL* q = cell(CH, "q");
    q->add_requirement(S);
    module->on_flexibility = [&](FPP_CELL* x, int& f) { f = x == z ? 1 : x == w ? 2 : x == p ? 3 : 4; };
    module->on_sort = [&](FPP_CELL* x, std::vector<FPP_LOCATION*>& l) {
      if (x == z) std::stable_partition(l.begin(), l.end(), [&](const FPP_LOCATION* at) { return at == channels[2]; });
    };
    FPP_PLACE_RESULT result;
    EXPECT_EQ(place(&result), units == 2);
    if (units == 2) {
      EXPECT_EQ(violations(), "");
      continue;
    }
    EXPECT_EQ(result.failed_cell, "q");
    ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
    EXPECT_EQ(msg_log()[0].text, "Can't place CH q: no free CH location offers S");
    ASSERT_FALSE(msg_log()[0].subs.empty());
    EXPECT_EQ(msg_log()[0].subs[0].id, 170007u);
    EXPECT_EQ(msg_log()[0].subs[0].text, "In its way: p at CH0; the search found that no placement avoids such a conflict");
    EXPECT_EQ(p->location(), channels[0]);
    EXPECT_EQ(q->location(), nullptr);
  }
}

// What a choice that ran out learned is not tried again: A and D both need S (CH0 and CH1 share
// its one unit); E needs T, which CH4 and CH5 offer, so B on CH4 with C on CH5 leaves E none. After
// D's dead end sends the search back to A, B returns to CH4 and C is tried on CH5 again but not
// put there: that conflict was learned. The design cannot place, for A and D.
TEST_F(PlacerTest, ALearnedConflictIsNotRepeated) {
  const FPP_SYMBOL S = FPP_SYMBOL::use("S"), T = FPP_SYMBOL::use("T");
  make_channels(7);
  FPP_RESOURCE* s = FPP_RESOURCE::create_constant(S, FPP_NULL, 1);
  channels[0]->add_resource(s, true);
  channels[1]->add_resource(s, false);
  channels[4]->add_resource(T, FPP_NULL, 1);
  channels[5]->add_resource(T, FPP_NULL, 1);
  FPP_CELL* a = cell(CH, "A");
  a->add_requirement(S);
  FPP_CELL* b = cell(CH, "B");
  FPP_CELL* c = cell(CH, "C");
  cell(CH, "E")->add_requirement(T);
  cell(CH, "D")->add_requirement(S);
  const std::vector<std::string> order = {"A", "B", "C", "E", "D"};
  module->on_flexibility = [&](FPP_CELL* x, int& f) { f = static_cast<int>(std::find(order.begin(), order.end(), x->name()) - order.begin()) + 1; };
  module->on_sort = [&](FPP_CELL* x, std::vector<FPP_LOCATION*>& l) {
    const FPP_LOCATION* first = x == b ? channels[4] : x == c ? channels[5] : nullptr;
    std::stable_partition(l.begin(), l.end(), [&](const FPP_LOCATION* at) { return at == first; });
  };
  FPP_PLACE_RESULT result;
  EXPECT_FALSE(place(&result));
  const std::vector<std::string> calls = module->calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "can_likely_place C CH5"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "move C - CH5"), 1);
  EXPECT_EQ(result.failed_cell, "D");
  ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
  EXPECT_EQ(msg_log()[0].text, "Can't place CH D: no free CH location offers S");
  ASSERT_FALSE(msg_log()[0].subs.empty());
  EXPECT_EQ(msg_log()[0].subs[0].text, "In its way: A at CH0; the search found that no placement avoids such a conflict");
}

// A cluster is tried in each arrangement of its cells under a location before the location is
// given up: p (only CH0 offers its T) puts its lane p.a on CH0.LANE0 first, which q needs (R);
// with r needing CH0.LANE1 (S) as well, no arrangement leaves room and the search says so
// without giving up, showing its dead end as it stood.
TEST_F(PlacerTest, TriesEveryArrangementOfAClusterUnderItsLocation) {
  const FPP_SYMBOL R = FPP_SYMBOL::use("R"), S = FPP_SYMBOL::use("S"), T = FPP_SYMBOL::use("T");
  for (const bool r_too : {false, true}) {
    SCOPED_TRACE(r_too ? "r needs the other lane" : "q alone");
    TearDown();
    SetUp();
    make_channels(2);
    channels[0]->add_resource(T, FPP_NULL, 1);
    channels[0]->children()[0]->add_resource(R, FPP_NULL, 1);
    channels[0]->children()[1]->add_resource(S, FPP_NULL, 1);
    FPP_CELL* p = cell(CH, "p");
    p->add_requirement(T);
    FPP_CELL* lane = cell(LANE, "p.a", p);
    FPP_CELL* q = cell(LANE, "q");
    q->add_requirement(R);
    FPP_CELL* r = r_too ? cell(LANE, "r") : nullptr;
    if (r != nullptr) r->add_requirement(S);
    module->on_flexibility = [&](FPP_CELL* x, int& f) { f = x == p ? 1 : x == q ? 2 : 3; };
    FPP_PLACE_RESULT result;
    if (!r_too) {
      ASSERT_TRUE(place(&result));
      EXPECT_EQ(violations(), "");
      EXPECT_EQ(p->location(), channels[0]);
      EXPECT_EQ(lane->location(), channels[0]->children()[1]);
      EXPECT_EQ(q->location(), channels[0]->children()[0]);
      EXPECT_TRUE(msg_log().empty());
      continue;
    }
    EXPECT_FALSE(place(&result));
    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(result.gave_up);
    ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
    EXPECT_EQ(msg_log()[0].text, "Can't place LANE q: no free LANE location offers R");
    // The dead end shown has p back in the arrangement it had there.
    EXPECT_EQ(p->location(), channels[0]);
    EXPECT_EQ(lane->location(), channels[0]->children()[0]);
    EXPECT_EQ(r->location(), nullptr);
  }
}

// A cluster that feeds several others through one port is kept off locations that reach fewer of
// their locations than there are of them: s feeds d1 and d2, and of the six channels only CH3's
// output reaches two inputs (CH4's and CH5's). s is ruled out of CH0..CH2 at its own choice, so
// neither d1 nor d2 is ever put where s's first places would have led it. With CH3 taken, s
// cannot place, and the text says why.
TEST_F(PlacerTest, ACellFeedingSeveralClustersGoesWhereItReachesThemAll) {
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "CH3 taken" : "CH3 free");
    TearDown();
    SetUp();
    make_channels(6);
    FPP_RR_NODE* extra = device()->create_rr_node(nullptr, FPP_NULL);
    extra->set_name("X");
    device()->connect(outs[3], extra);
    device()->connect(extra, ins[5]);
    FPP_CELL* s = cell(CH, "s");
    FPP_CELL* d1 = cell(CH, "d1");
    FPP_CELL* d2 = cell(CH, "d2");
    FPP_LINK::create(s, O, d1, I);
    FPP_LINK::create(s, O, d2, I);
    if (taken) design()->place(cell(CH, "x"), channels[3]);
    module->on_flexibility = [&](FPP_CELL* c, int& f) { f = c == s ? 1 : 2; };
    FPP_PLACE_RESULT result;
    if (!taken) {
      ASSERT_TRUE(place(&result));
      EXPECT_EQ(violations(), "");
      EXPECT_EQ(s->location(), channels[3]);
      EXPECT_EQ(d1->location(), channels[4]);
      EXPECT_EQ(d2->location(), channels[5]);
      EXPECT_EQ(module->calls_of("move"), (std::vector<std::string>{"move s - CH3", "move d1 - CH4", "move d2 - CH5"}));
      continue;
    }
    EXPECT_FALSE(place(&result));
    EXPECT_FALSE(result.gave_up);
    EXPECT_EQ(result.failed_cell, "s");
    EXPECT_TRUE(module->calls_of("move").empty());
    ASSERT_EQ(ids(msg_log()), std::vector<uint32_t>{k_placer_msg});
    EXPECT_EQ(msg_log()[0].text, "Can't place CH s: 2 instances fed by s need CH locations of their own that s reaches, and it reaches 1 from CH0");
  }
}
