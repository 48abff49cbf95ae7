// The device builder: which routing-graph nodes it keeps, and the calls it makes on its interface
// in TV and RW mode, recorded over generated TERMOLAV devices.
#include "periph/hssi/hssi_device_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "periph/hssi/hssi_device_builder_if.h"
#include "periph/hssi/hssi_routing_graph.h"
#include "tests/hssi/hssi_device_builder_fixture.h"

namespace {

// Every call the builder makes, in order.
class RECORDING_BUILDER_IF : public HSSI_DEVICE_BUILDER_IF {
 public:
  struct CALL {
    std::string kind;
    uint32_t a = 0;  // the first gid
    uint32_t b = 0;  // the second gid, when there is one
    int port_type = 0;
    uint16_t index = 0;
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
    bool is_bus = false;
  };

  void create_location(uint32_t gid) override { calls.push_back({"create_location", gid}); }
  void create_rr_node(uint32_t gid) override { calls.push_back({"create_rr_node", gid}); }
  void create_iport_rr_node(uint32_t block, uint32_t re, DB_INPUT_PORT_TYPE type, uint16_t index, bool is_bus) override {
    calls.push_back({"create_iport_rr_node", block, re, type, index, DEV_ELEMENT_INVALID, is_bus});
  }
  void create_oport_rr_node(uint32_t block, uint32_t re, DB_OUTPUT_PORT_TYPE type, uint16_t index, bool is_bus) override {
    calls.push_back({"create_oport_rr_node", block, re, type, index, DEV_ELEMENT_INVALID, is_bus});
  }
  void add_fanout(uint32_t src, uint32_t dst) override { calls.push_back({"add_fanout", src, dst}); }
  void create_pld_interface() override { calls.push_back({"create_pld_interface"}); }
  void create_pld_to_hssi_input(uint32_t gid, const HINF_ELEMENT_IPORT_INFO& p) override {
    calls.push_back({"create_pld_to_hssi_input", gid, 0, p.port_type, p.index, p.element});
  }
  void create_hssi_to_pld_output(uint32_t gid, const HINF_ELEMENT_OPORT_INFO& p) override {
    calls.push_back({"create_hssi_to_pld_output", gid, 0, p.port_type, p.index, p.element});
  }
  void connect_to_pld_interface(uint32_t gid) override { calls.push_back({"connect_to_pld_interface", gid}); }
  void connect_to_core_routing(uint32_t gid) override { calls.push_back({"connect_to_core_routing", gid}); }
  void create_logical_bundle_link(uint32_t src, uint32_t dst) override { calls.push_back({"create_logical_bundle_link", src, dst}); }
  void create_output_crossbars() override { calls.push_back({"create_output_crossbars"}); }
  void create_cluster_location(const HINF_CLUSTER_INFO& info) override {
    calls.push_back({"create_cluster_location", static_cast<uint32_t>(info.type)});
  }

  std::vector<const CALL*> of(const std::string& kind) const {
    std::vector<const CALL*> out;
    for (const CALL& c : calls) {
      if (c.kind == kind) out.push_back(&c);
    }
    return out;
  }
  std::vector<std::string> kinds_in_order() const {
    std::vector<std::string> out;
    for (const CALL& c : calls) {
      if (out.empty() || out.back() != c.kind) out.push_back(c.kind);
    }
    return out;
  }

  std::vector<CALL> calls;
};

}  // namespace

class HssiDeviceBuilderCallsTest : public HssiDeviceBuilderTest {
 protected:
  void record(bool use_common_hssi_to_pld_in = false) {
    EXPECT_TRUE(HSSI_DEVICE_BUILDER(data, info, &recorder, use_common_hssi_to_pld_in).build());
  }

  const HSSI_ROUTING_GRAPH& graph() const { return info->get_routing_graph(); }
  uint32_t flags_of(uint32_t gid) const {
    const uint32_t id = graph().find_node_id(gid);
    return id == HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID ? 0 : graph().get_node_flags(id);
  }
  std::set<uint32_t> gids_of(const std::string& kind, bool second = false) const {
    std::set<uint32_t> gids;
    for (const RECORDING_BUILDER_IF::CALL* c : recorder.of(kind)) gids.insert(second ? c->b : c->a);
    return gids;
  }
  const HSSI_PORT_RECORD* oport_record(DEV_ELEMENT_ENUM element, int type) const {
    for (const HSSI_PORT_RECORD& r : info->get_oport_records()) {
      if (element_of(r.m_blk_gid) == element && r.get_oport_type() == type) return &r;
    }
    return nullptr;
  }

  RECORDING_BUILDER_IF recorder;
};

// A node is kept when it carries both marks of one of the two cone pairs.
TEST(HssiDeviceBuilderKeepRule, BothMarksOfOnePair) {
  struct CASE {
    uint32_t flags;
    bool kept;
  };
  const CASE cases[] = {
      {0x480000, true},             // output fan-out cone, section input fan-in cone
      {0x300000, true},             // input fan-in cone, section output fan-out cone
      {0x480000 | 0x10000, true},   // a port routing element is kept by the same rule
      {0x400000 | 0x200000, false}, // one mark of each pair
      {0x80000 | 0x100000, false},
      {0x400000 | 0x2000000, false},
      {0, false},
  };
  for (const CASE& c : cases) EXPECT_EQ(hssi_device_builder_keeps_node(c.flags), c.kept) << std::hex << c.flags;
}

// TV mode: locations, cluster infos, then the routing network of the kept nodes; the interface
// hears nothing of the core links, bundles or the PLD interface.
TEST_F(HssiDeviceBuilderCallsTest, TvModeAnnouncesTheKeptNetwork) {
  use_tv(TV_CONFIG(), false);
  record();
  // Port nodes come between the other nodes and the edges, input and output ports in turns.
  std::vector<std::string> phases;
  for (const RECORDING_BUILDER_IF::CALL& c : recorder.calls) {
    const bool port = c.kind == "create_iport_rr_node" || c.kind == "create_oport_rr_node";
    const std::string phase = port ? "port nodes" : c.kind;
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"create_location", "create_cluster_location", "create_rr_node", "port nodes", "add_fanout",
                                              "create_output_crossbars"}));
  // Each kind of port node in gid order, and an output port's node only once every input port at
  // or below its gid has one (so an element listed both ways is an input port node).
  std::vector<uint32_t> iport_gids;
  std::vector<uint32_t> oport_gids;
  bool interleaved = false;
  for (const RECORDING_BUILDER_IF::CALL& c : recorder.calls) {
    if (c.kind == "create_iport_rr_node") {
      if (!oport_gids.empty()) {
        interleaved = true;
        EXPECT_LT(*std::max_element(oport_gids.begin(), oport_gids.end()), c.b) << "input port " << c.b;
      }
      iport_gids.push_back(c.b);
    } else if (c.kind == "create_oport_rr_node") {
      oport_gids.push_back(c.b);
    }
  }
  EXPECT_TRUE(std::is_sorted(iport_gids.begin(), iport_gids.end()));
  EXPECT_TRUE(std::is_sorted(oport_gids.begin(), oport_gids.end()));
  EXPECT_TRUE(interleaved);

  // Every enabled block of a transceiver leaf element, each once, in ascending element order: the
  // strip's 127 transceiver blocks (8 of them its ATT pair's, 2 its third-kind PLLs, 6 its
  // channels' FXMM interfaces, 6 its RX pins' reference-clock dividers). The pads and I/O buffers of its pins and of the general-purpose
  // pins (81 blocks) are the I/O module's and get none here.
  std::vector<int> elements;
  for (const auto* c : recorder.of("create_location")) elements.push_back(element_of(c->a));
  EXPECT_EQ(elements.size(), 127u);
  EXPECT_EQ(gids_of("create_location").size(), 127u);
  EXPECT_TRUE(std::is_sorted(elements.begin(), elements.end()));
  for (int io : {DEV_ELEMENT_IO_PAD, DEV_ELEMENT_IO_INPUT_BUFFER, DEV_ELEMENT_IO_OUTPUT_BUFFER}) {
    EXPECT_EQ(std::count(elements.begin(), elements.end(), io), 0) << io;
  }

  std::vector<uint32_t> cluster_types;
  for (const auto* c : recorder.of("create_cluster_location")) cluster_types.push_back(c->a);
  EXPECT_EQ(cluster_types, (std::vector<uint32_t>{3, 7, 12, 13, 8, 5}));

  // Routing nodes only for kept routing elements between ports: no port routing element, no
  // plain wire (bypassed in the graph), no core source or sink.
  const std::set<uint32_t> rr_nodes = gids_of("create_rr_node");
  std::set<int> rr_node_elements;
  for (uint32_t gid : rr_nodes) {
    EXPECT_TRUE(hssi_device_builder_keeps_node(flags_of(gid))) << gid;
    EXPECT_EQ(flags_of(gid) & (HSSI_RG_IPORT_RE | HSSI_RG_OPORT_RE | HSSI_RG_REDUCED), 0u) << gid;
    rr_node_elements.insert(element_of(gid));
  }
  EXPECT_EQ(rr_node_elements.count(tv::E_HWIRE), 1u);  // the muxes
  EXPECT_EQ(rr_node_elements.count(tv::E_HLINE), 1u);
  for (DEV_ELEMENT_ENUM absent : {tv::E_CSRC, tv::E_CSINK, tv::E_IPIN2, tv::E_OPIN2}) EXPECT_EQ(rr_node_elements.count(absent), 0u) << absent;

  // Port nodes carry the record's port, index and bus flag; port routing elements get their
  // own edges.
  const std::set<uint32_t> sources = gids_of("add_fanout");
  for (const char* kind : {"create_iport_rr_node", "create_oport_rr_node"}) {
    for (const auto* c : recorder.of(kind)) EXPECT_TRUE(hssi_device_builder_keeps_node(flags_of(c->b))) << c->b;
  }
  const auto iports = recorder.of("create_iport_rr_node");
  const auto bus = std::find_if(iports.begin(), iports.end(), [](const auto* c) { return c->port_type == 6888 && c->index == 1; });
  ASSERT_NE(bus, iports.end());
  EXPECT_TRUE((*bus)->is_bus);
  const auto single = std::find_if(iports.begin(), iports.end(), [](const auto* c) { return c->port_type == 6833; });
  ASSERT_NE(single, iports.end());
  EXPECT_FALSE((*single)->is_bus);
  const HSSI_PORT_RECORD* serializer_out = oport_record(DEV_ELEMENT_HSSI_PMA_TX_SER, 4778);
  ASSERT_NE(serializer_out, nullptr);
  EXPECT_EQ(gids_of("create_oport_rr_node", true).count(serializer_out->m_re_gid), 1u);
  EXPECT_EQ(sources.count(serializer_out->m_re_gid), 1u);
  EXPECT_EQ(rr_nodes.count(serializer_out->m_re_gid), 0u);

  // The TX PLD-PCS interface's 7851 output reaches only the core: neither its port nor the
  // wire behind it is kept, so neither gets a node or an edge.
  const HSSI_PORT_RECORD* to_core = oport_record(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 7851);
  ASSERT_NE(to_core, nullptr);
  EXPECT_FALSE(hssi_device_builder_keeps_node(flags_of(to_core->m_re_gid)));
  EXPECT_EQ(gids_of("create_oport_rr_node", true).count(to_core->m_re_gid), 0u);
  EXPECT_EQ(sources.count(to_core->m_re_gid), 0u);

  // Every edge of every kept node, in graph order, and no other.
  std::map<uint32_t, std::vector<uint32_t>> edges;
  for (const auto* c : recorder.of("add_fanout")) edges[c->a].push_back(c->b);
  for (uint32_t id = 0; id < graph().get_num_nodes(); ++id) {
    const uint32_t gid = graph().get_node_gid(id);
    std::vector<uint32_t> expected;
    if (hssi_device_builder_keeps_node(graph().get_node_flags(id))) {
      for (uint32_t i = 0; i < graph().get_fanout_size(id); ++i) expected.push_back(graph().get_fanout_gid(id, i));
    }
    EXPECT_EQ(edges[gid], expected) << gid;
  }
}

// Blocks of elements that the design does not use, and disabled blocks, get no location.
TEST_F(HssiDeviceBuilderCallsTest, EliminatedElementsAndDisabledBlocksGetNoLocation) {
  std::unique_ptr<DEV_DEVICE> device = generate_tv_device(TV_CONFIG());
  std::unique_ptr<HINF_DEVICE_DATA> tables = make_tv_device_data(TV_CONFIG());
  const DYGR_PLACE_INFO* place = device->get_die_info()->get_dygr_die_info()->get_place_info();
  const int disabled = place->get_global_id(DEV_ELEMENT_HSSI_PMA_TX_SER, 1);
  device->get_die_info()->set_enabled(disabled, false);
  ZTL_BOOL_VECTOR enabled = all_elements_enabled();
  enabled.set(DEV_ELEMENT_CDR_PLL, false);
  HSSI_DEVICE_INFO view(device.get(), tables.get(), false, false);
  view.init(enabled);
  data = tables.get();
  info = &view;
  record();
  std::map<int, int> per_element;
  for (const auto* c : recorder.of("create_location")) ++per_element[element_of(c->a)];
  EXPECT_EQ(per_element.count(DEV_ELEMENT_CDR_PLL), 0u);
  EXPECT_EQ(per_element[DEV_ELEMENT_HSSI_PMA_TX_SER], 5);
  EXPECT_EQ(gids_of("create_location").count(static_cast<uint32_t>(disabled)), 0u);
  EXPECT_EQ(per_element[DEV_ELEMENT_HSSI_PMA_TX_CGB], 6);
}

// RW mode: the PLD interface once, one PLD-to-HSSI input at most per core-driven node, one
// HSSI-to-PLD output per distinct port behind a core-driving node, and the bundle links.
TEST_F(HssiDeviceBuilderCallsTest, RwModeLinksTheCore) {
  use_tv(TV_CONFIG(), true);
  record();
  const std::vector<std::string> kinds = recorder.kinds_in_order();
  const auto after = [&](const std::string& a, const std::string& b) {
    return std::find(kinds.begin(), kinds.end(), a) < std::find(kinds.begin(), kinds.end(), b);
  };
  EXPECT_EQ(recorder.of("create_pld_interface").size(), 1u);
  EXPECT_TRUE(after("add_fanout", "create_pld_interface"));
  EXPECT_TRUE(after("create_pld_interface", "create_pld_to_hssi_input"));
  EXPECT_TRUE(after("create_hssi_to_pld_output", "create_logical_bundle_link"));
  EXPECT_EQ(kinds.back(), "create_output_crossbars");

  const auto inputs = recorder.of("create_pld_to_hssi_input");
  ASSERT_FALSE(inputs.empty());
  EXPECT_EQ(gids_of("create_pld_to_hssi_input").size(), inputs.size());
  for (const auto* c : inputs) {
    constexpr uint32_t marks = HSSI_RG_DRIVEN_BY_CORE | HSSI_RG_SECTION_IPORT_FANIN_CONE;
    EXPECT_EQ(flags_of(c->a) & marks, marks) << c->a;
    // The two bits of the TX PLD-PCS interface's 6888 bus share their core source: bit 0 stands
    // for both.
    EXPECT_FALSE(c->port_type == 6888 && c->index == 1);
  }
  EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [](const auto* c) { return c->port_type == 6888 && c->index == 0; }));

  std::set<std::tuple<uint32_t, int, int, int>> outputs;
  for (const auto* c : recorder.of("create_hssi_to_pld_output")) {
    EXPECT_TRUE(outputs.insert({c->a, c->element, c->port_type, c->index}).second) << c->a;
    constexpr uint32_t marks = HSSI_RG_DRIVES_CORE | HSSI_RG_SECTION_OPORT_FANOUT_CONE;
    EXPECT_EQ(flags_of(c->a) & marks, marks) << c->a;
  }
  std::set<int> output_ports;
  for (const auto& o : outputs) output_ports.insert(std::get<2>(o));
  EXPECT_EQ(output_ports, (std::set<int>{7795, 7829, 7837, 7851}));
  const auto core = recorder.of("connect_to_core_routing");
  EXPECT_FALSE(core.empty());
  EXPECT_EQ(gids_of("connect_to_core_routing").size(), core.size());
  EXPECT_TRUE(recorder.of("connect_to_pld_interface").empty());

  // Bundle links join blocks of one channel, among them the one-to-one PMA connections. The PCS
  // outputs share their interface's input with the other PCS kinds, so they form no bundle.
  std::set<std::pair<int, int>> linked_elements;
  for (const auto* c : recorder.of("create_logical_bundle_link")) {
    linked_elements.insert({element_of(c->a), element_of(c->b)});
    const DYGR_PLACE_INFO* place = info->get_place_info();
    EXPECT_EQ(place->get_block(static_cast<int>(c->a))->get_y(), place->get_block(static_cast<int>(c->b))->get_y());
  }
  EXPECT_EQ(linked_elements.count({DEV_ELEMENT_HSSI_PMA_RX_DESER, DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE}), 1u);
  EXPECT_EQ(linked_elements.count({DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, DEV_ELEMENT_HSSI_PMA_TX_SER}), 1u);
  EXPECT_EQ(linked_elements.count({DEV_ELEMENT_HSSI_8G_RX_PCS, DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE}), 0u);
}

// With the common HSSI-to-PLD input, every core-driving node is connected to it exactly once,
// and no per-port output is made.
TEST_F(HssiDeviceBuilderCallsTest, CommonHssiToPldInputConnectsEveryCoreDrivingNodeOnce) {
  use_tv(TV_CONFIG(), true);
  record(true);
  std::vector<uint32_t> expected;
  for (uint32_t id = 0; id < graph().get_num_nodes(); ++id) {
    const uint32_t marks = HSSI_RG_DRIVES_CORE | HSSI_RG_SECTION_OPORT_FANOUT_CONE;
    if ((graph().get_node_flags(id) & marks) == marks) expected.push_back(graph().get_node_gid(id));
  }
  ASSERT_FALSE(expected.empty());
  std::vector<uint32_t> connected;
  for (const auto* c : recorder.of("connect_to_pld_interface")) connected.push_back(c->a);
  EXPECT_EQ(connected, expected);
  EXPECT_TRUE(recorder.of("create_hssi_to_pld_output").empty());
  for (const auto* c : recorder.of("connect_to_core_routing")) {
    EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), c->a)) << c->a;
  }
  EXPECT_EQ(gids_of("connect_to_core_routing").size(), recorder.of("connect_to_core_routing").size());
}

// RW core links on a hand-made device.
// Inputs: core mux m1 reaches only the 8G TX PCS input 6353, which the core feeds by a unique
// path (it passes its signal on to input 6843 of the TX PCS-PMA interface); mux m3 feeds 6843,
// which has three sources. Both muxes lie in 6843's fan-in cone; only m3 gets a PLD input.
// Outputs: the core-driving node d is fed by output 7851 of two TX PLD-PCS blocks and by output
// 7829 of an RX PLD-PCS block, and reaches the fixed core clock input (element 518, input 71):
// one HSSI-to-PLD output per distinct port and one link to the core routing; in common mode one
// link to the PLD interface and one to the core routing.
TEST_F(HssiDeviceBuilderCallsTest, RwCoreLinksOnAHandMadeDevice) {
  const auto tx_pcs = DEV_ELEMENT_HSSI_8G_TX_PCS;
  const auto tx_pma = DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE;
  const auto tx_pld = DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE;
  const auto rx_pld = DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE;
  const auto core_clock = DEV_ELEMENT_CORE_CLOCK_BUFFER;
  MINI_DEVICE mini;
  mini.element(tx_pcs, {{DYGR_PORT_INPUT, 6353}});
  mini.element(tx_pma, {{DYGR_PORT_INPUT, 6843}});
  mini.element(tx_pld, {{DYGR_PORT_OUTPUT, 7851}});
  mini.element(rx_pld, {{DYGR_PORT_OUTPUT, 7829}});
  mini.element(core_clock, {{DYGR_PORT_INPUT, 71}});
  const int p = mini.block(tx_pcs);
  const int q = mini.block(tx_pma);
  const int a1 = mini.block(tx_pld);
  const int a2 = mini.block(tx_pld);
  const int c = mini.block(rx_pld);
  const int k = mini.block(core_clock);
  const int m1 = mini.wire();
  const int m3 = mini.wire();
  mini.chain({mini.re(tv::E_CSRC), m1, mini.in(p, 6353), mini.in(q, 6843)});
  mini.chain({mini.wire(), mini.in(q, 6843)});
  mini.chain({mini.re(tv::E_CSRC), m3, mini.in(q, 6843)});
  const int d = mini.wire();
  for (int source : {mini.out(a1, 7851), mini.out(a2, 7851), mini.out(c, 7829)}) mini.chain({source, mini.wire(), d});
  mini.edge(d, mini.re(tv::E_CSINK));
  mini.edge(d, mini.in(k, 71));
  mini.finish();
  HSSI_DEVICE_INFO view(mini.device.get(), &mini.data, true, true);
  view.init(all_elements_enabled());
  ASSERT_TRUE(view.is_iport_unique_from_core({tx_pcs, static_cast<DB_INPUT_PORT_TYPE>(6353), 0}));
  data = &mini.data;
  info = &view;

  using CORE_CALL = std::tuple<std::string, uint32_t, int, int>;  // kind, gid, element, port type
  const auto core_calls = [&] {
    std::vector<CORE_CALL> calls;
    for (const RECORDING_BUILDER_IF::CALL& call : recorder.calls) {
      if (call.kind == "create_pld_to_hssi_input" || call.kind == "create_hssi_to_pld_output" || call.kind == "connect_to_core_routing" ||
          call.kind == "connect_to_pld_interface") {
        calls.emplace_back(call.kind, call.a, call.element, call.port_type);
      }
    }
    return calls;
  };
  const uint32_t d_gid = mini.gid(d);
  record();
  EXPECT_EQ(core_calls(), (std::vector<CORE_CALL>{{"create_pld_to_hssi_input", mini.gid(m3), tx_pma, 6843},
                                                   {"create_hssi_to_pld_output", d_gid, tx_pld, 7851},
                                                   {"create_hssi_to_pld_output", d_gid, rx_pld, 7829},
                                                   {"connect_to_core_routing", d_gid, 0, 0}}));
  recorder.calls.clear();
  record(true);
  EXPECT_EQ(core_calls(), (std::vector<CORE_CALL>{{"create_pld_to_hssi_input", mini.gid(m3), tx_pma, 6843},
                                                   {"connect_to_pld_interface", d_gid, 0, 0},
                                                   {"connect_to_core_routing", d_gid, 0, 0}}));
}

// The graph must have nodes: a view whose graph was cleared cannot be built from.
TEST_F(HssiDeviceBuilderCallsTest, EmptyGraphIsAnInternalError) {
  use_tv(TV_CONFIG(), false);
  info->get_routing_graph().clear();
  HOST_INTERNAL_ERROR e = expect_internal_error([&] { record(); });
  EXPECT_EQ(e.text(), "!(m_nodes.empty())");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_routing_graph");
  EXPECT_TRUE(recorder.of("create_rr_node").empty());
}
