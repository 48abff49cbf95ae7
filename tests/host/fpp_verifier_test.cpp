// The placement verifier catches each kind of violation in a hand-placed design that is legal
// until one thing is broken.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/fpp_placer_fixture.h"

class VerifierTest : public PlacerTest {
 protected:
  // tx (two lanes) at CH0, rx at CH1, tx.O -> rx.I routed over W0: legal.
  void SetUp() override {
    PlacerTest::SetUp();
    make_channels(2);
    tx = channel("tx");
    rx = cell(CH, "rx");
    design()->place(tx, channels[0]);
    design()->place(tx->children()[0], device()->get_locations(LANE)[0]);
    design()->place(tx->children()[1], device()->get_locations(LANE)[1]);
    design()->place(rx, channels[1]);
    link = FPP_LINK::create(tx, O, rx, I);
    link->set_route({outs[0], wires[0], ins[1]});
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const FPP_VIOLATION& v : verifier.verify(*device(), *design())) out.push_back(v.kind);
    return out;
  }

  FPP_CELL* tx = nullptr;
  FPP_CELL* rx = nullptr;
  FPP_LINK* link = nullptr;
};

TEST_F(VerifierTest, LegalPlacementPasses) { EXPECT_EQ(violations(), ""); }

TEST_F(VerifierTest, CatchesEachViolation) {
  const FPP_SYMBOL R = FPP_SYMBOL::use("R"), V1 = FPP_SYMBOL::use("V1"), V2 = FPP_SYMBOL::use("V2"), SLOW = FPP_SYMBOL::use("SLOW");
  struct CASE {
    const char* kind;
    std::function<void()> breaks;
  };
  const std::vector<CASE> cases = {
      {"unplaced", [&]() { cell(CH, "loose"); }},
      {"type", [&]() { design()->place(rx, channels[1]->child(CLK)); }},
      {"shape", [&]() { design()->place(tx->children()[1], device()->get_locations(LANE)[2]); }},
      {"occupancy", [&]() { design()->place(cell(CH, "extra"), channels[0]); }},
      {"requirement", [&]() { tx->add_requirement(R); }},
      {"amount",
       [&]() {
         FPP_RESOURCE* r = FPP_RESOURCE::create_constant(R, FPP_NULL, 1);
         channels[0]->add_resource(r, true);
         channels[1]->add_resource(r, false);
         tx->add_requirement(R);
         rx->add_requirement(R);
       }},
      {"option",
       [&]() {
         FPP_RESOURCE* r = FPP_RESOURCE::create_option(R, {V1, V2}, 9);
         channels[0]->add_resource(r, true);
         channels[1]->add_resource(r, false);
         tx->add_requirement(R, V1);
         rx->add_requirement(R, V2);
       }},
      {"multivalue",  // the two cells' lists of a shared multi-value resource have no value in common
       [&]() {
         FPP_RESOURCE* r = FPP_RESOURCE::create_multivalue(R, {V1, V2}, 1);
         channels[0]->add_resource(r, true);
         channels[1]->add_resource(r, false);
         tx->add_requirement(FPP_REQUIREMENT(R, std::vector<FPP_SYMBOL>{V1}, 1, 0));
         rx->add_requirement(FPP_REQUIREMENT(R, std::vector<FPP_SYMBOL>{V2, SLOW}, 1, 0));
       }},
      {"region", [&]() { rx->set_region(FPP_REGION_CONSTRAINT(FPP_BBOX(0, 0, 0, 9), "left")); }},
      {"fixed",
       [&]() {
         verifier.record_fixed(*design());
         design()->place(rx, channels[0]);  // also shares CH0: occupancy too
       }},
      {"amount",  // two resources of one name on CH0, neither with room for two units
       [&]() {
         channels[0]->add_resource(R, FPP_NULL, 1);
         channels[0]->add_resource(R, FPP_NULL, 1);
         tx->add_requirement(R, FPP_NULL, 2);
       }},
      {"route", [&]() { link->set_route({}); }},
      {"route", [&]() { link->set_route({outs[0], ins[1]}); }},                 // no such edge
      {"route", [&]() { link->set_route({outs[1], wires[1], ins[0]}); }},     // wrong ends
      {"route",
       [&]() {  // through another location's port node
         device()->connect(wires[0], outs[1]);
         device()->connect(outs[1], ins[1]);
         link->set_route({outs[0], wires[0], outs[1], ins[1]});
       }},
      {"restriction",
       [&]() {
         wires[0]->add_attribute(SLOW);
         rx->add_port_restriction(I, SLOW);
       }},
      {"restriction", [&]() { tx->add_port_restriction(O, FPP_SYMBOL::use("CORE_ROUTING")); }},
      {"macrocell",
       [&]() {  // tx's cluster (by its lane) at CH0 and rx at CH1 lie in two columns
         FPP_MACROCELL* macrocell = FPP_MACROCELL::create(design(), "group");
         macrocell->add_child(tx->children()[1]);
         macrocell->add_child(rx);
       }},
      {"capacity",
       [&]() {  // a second signal over W0
         FPP_LINK* other = FPP_LINK::create(rx, O, rx, I);
         other->set_route({outs[0], wires[0], ins[1]});
       }},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.kind);
    TearDown();
    SetUp();
    ASSERT_EQ(violations(), "");
    c.breaks();
    const std::vector<std::string> found = kinds();
    EXPECT_NE(std::find(found.begin(), found.end(), c.kind), found.end()) << violations();
  }
}

// Two resources of one name on a location: a requirement may take either, so the verifier finds
// the assignment the placer may have made (here tx, first in design order, must take CH0's own
// resource, because rx on CH1 needs the one both share), for counted units and for an option's
// settings; a design that no assignment fits is still reported.
TEST_F(VerifierTest, TwoResourcesOfOneNameOnALocation) {
  const FPP_SYMBOL R = FPP_SYMBOL::use("R"), V1 = FPP_SYMBOL::use("V1"), V2 = FPP_SYMBOL::use("V2");
  struct CASE {
    const char* name;
    std::function<FPP_RESOURCE*()> make;
    FPP_SYMBOL tx_value, rx_value;
    bool extra;  // tx requires two units: more than either resource holds
    const char* found;
  };
  const std::vector<CASE> cases = {
      {"units", [] { return FPP_RESOURCE::create_constant(FPP_SYMBOL::use("R"), FPP_NULL, 1); }, FPP_NULL, FPP_NULL, false, ""},
      {"settings", [] { return FPP_RESOURCE::create_option(FPP_SYMBOL::use("R"), {FPP_SYMBOL::use("V1"), FPP_SYMBOL::use("V2")}, 1); }, V2, V1,
       false, ""},
      {"units over", [] { return FPP_RESOURCE::create_constant(FPP_SYMBOL::use("R"), FPP_NULL, 1); }, FPP_NULL, FPP_NULL, true, "amount"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    FPP_RESOURCE* shared = c.make();
    channels[0]->add_resource(shared, true);
    channels[1]->add_resource(shared, false);
    channels[0]->add_resource(c.make(), true);  // CH0's own
    tx->add_requirement(R, c.tx_value);
    rx->add_requirement(R, c.rx_value);
    if (c.extra) tx->add_requirement(R, c.tx_value);
    const std::vector<std::string> found = kinds();
    if (*c.found == 0) {
      EXPECT_EQ(violations(), "");
    } else {
      EXPECT_NE(std::find(found.begin(), found.end(), c.found), found.end()) << violations();
    }
  }
}

// Location chains: a chain of one location type passes; a link to a location of another type, or
// a location that follows two others, is reported; a ring is refused when it is made, and null
// attributes and restrictions mark nothing.
TEST_F(VerifierTest, LocationChains) {
  const std::vector<FPP_LOCATION*> chs = {channels[0], channels[1], device()->create_location(CH, "CH2"), device()->create_location(CH, "CH3")};
  chs[0]->set_next_chain(chs[1]);
  chs[1]->set_next_chain(chs[2]);
  EXPECT_EQ(chs[0]->next_chain(), chs[1]);
  EXPECT_TRUE(kinds().empty()) << violations();
  EXPECT_EQ(expect_internal_error([&] { chs[2]->set_next_chain(chs[0]); }).text(), "l != this");
  EXPECT_EQ(chs[2]->next_chain(), nullptr);
  chs[3]->set_next_chain(chs[1]);  // CH1 now follows CH0 and CH3
  EXPECT_EQ(kinds(), std::vector<std::string>{"chain"});
  chs[3]->set_next_chain(device()->get_locations(LANE)[0]);
  EXPECT_EQ(kinds(), std::vector<std::string>{"chain"});  // CH3 -> a lane
  chs[3]->set_next_chain(nullptr);
  EXPECT_TRUE(kinds().empty());
  // The null symbol is no attribute and restricts nothing.
  outs[0]->add_attribute(FPP_SYMBOL());
  EXPECT_TRUE(outs[0]->attributes().empty());
  tx->add_port_restriction(O, FPP_SYMBOL());
  EXPECT_TRUE(tx->port_restrictions(O).empty());
}
