// The transceiver device model: sections and graph nodes, port records, marks, the port tables
// and the queries, on generated TERMOLAV and RW devices and on small hand-made devices.
#include "periph/hssi/hssi_device_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/base/cfg.h"
#include "host/devices/rw_generator.h"
#include "host/devices/rw_numbers.h"
#include "periph/hssi/hssi_device_data_checker.h"
#include "tests/hssi/hssi_device_fixtures.h"
#include "tests/hssi/hssi_framework_fixture.h"
#include "tests/support/host_fixture.h"

namespace {

using IP = HINF_ELEMENT_IPORT_INFO;
using OP = HINF_ELEMENT_OPORT_INFO;
using IPS = std::set<IP>;
using OPS = std::set<OP>;

IP ip(int element, int type, int index = 0) {
  return {static_cast<DEV_ELEMENT_ENUM>(element), static_cast<DB_INPUT_PORT_TYPE>(type), static_cast<uint16_t>(index)};
}
OP op(int element, int type, int index = 0) {
  return {static_cast<DEV_ELEMENT_ENUM>(element), static_cast<DB_OUTPUT_PORT_TYPE>(type), static_cast<uint16_t>(index)};
}
DEV_ELEMENT_ENUM E(int element) { return static_cast<DEV_ELEMENT_ENUM>(element); }

std::string text_of(const IP& p) { return std::to_string(p.element) + "/" + std::to_string(p.port_type) + "/" + std::to_string(p.index); }
std::string text_of(const OP& p) { return std::to_string(p.element) + "/" + std::to_string(p.port_type) + "/" + std::to_string(p.index); }

// Keeps a node for the placer: on a path from an output port to an input port.
bool kept(uint32_t flags) { return (flags & 0x480000) == 0x480000 || (flags & 0x300000) == 0x300000; }

constexpr uint32_t CORE_MARKS = HSSI_RG_DRIVEN_BY_CORE | HSSI_RG_DRIVES_CORE | HSSI_RG_NEXT_TO_CORE;

}  // namespace

class HssiDeviceInfoTest : public HostTest {
 protected:
  using EDIT = std::function<void(DEV_DEVICE&, HINF_DEVICE_DATA&)>;

  void SetUp() override {
    HostTest::SetUp();
    msg_debug_enable("HSSI", 2);
    msg_debug_capture(true);
  }

  // Generates a TERMOLAV device and its tables, lets `edit` change them, and builds the view.
  HSSI_DEVICE_INFO& build_tv(const TV_CONFIG& config, bool rw, bool bundles, const EDIT& edit = {},
                             const ZTL_BOOL_VECTOR& enabled = all_elements_enabled()) {
    info.reset();
    device = generate_tv_device(config);
    data = make_tv_device_data(config);
    if (edit) edit(*device, *data);
    return build(device.get(), data.get(), rw, bundles, enabled);
  }

  // Generates an RW device and its tables and builds the view in RW mode with logical bundles.
  HSSI_DEVICE_INFO& build_rw(const RW_CONFIG& config) {
    info.reset();
    device = rw_generate_device(config, "RW-TEST", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(603), DEV_FAMILY_RW),
                                std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6031)));
    data = std::make_unique<HINF_DEVICE_DATA>(DEV_FAMILY_RW, DEV_FAMILY_RW);
    rw_fill_device_data(data.get());
    return build(device.get(), data.get(), true, true);
  }

  HSSI_DEVICE_INFO& build(DEV_DEVICE* dev, HINF_DEVICE_DATA* tables, bool rw, bool bundles,
                          const ZTL_BOOL_VECTOR& enabled = all_elements_enabled()) {
    info = std::make_unique<HSSI_DEVICE_INFO>(dev, tables, rw, bundles);
    info->init(enabled);
    return *info;
  }

  const HSSI_ROUTING_GRAPH& graph() const { return info->get_routing_graph(); }
  uint32_t flags_of(uint32_t gid) const {
    const uint32_t id = graph().find_node_id(gid);
    EXPECT_NE(id, HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) << gid;
    return id == HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID ? 0 : graph().get_node_flags(id);
  }
  DEV_ELEMENT_ENUM element_of(uint32_t gid) const { return hssi_get_element_of_gid(info->get_die_info(), gid); }

  // Routing-element gids of a generated device's instances of an element.
  std::vector<uint32_t> instances(DEV_ELEMENT_ENUM element) const {
    std::vector<uint32_t> gids;
    const DEV_DIE_INFO* die = info->get_die_info();
    for (int i = 0; i < die->get_num_instances(element); ++i) gids.push_back(static_cast<uint32_t>(die->get_instance_global_id(element, i)));
    return gids;
  }

  // The records of a block port, over every block of the element.
  std::vector<const HSSI_PORT_RECORD*> iport_records(int element, int type) const {
    std::vector<const HSSI_PORT_RECORD*> out;
    for (const HSSI_PORT_RECORD& r : info->get_iport_records()) {
      if (element_of(r.m_blk_gid) == element && r.get_iport_type() == type) out.push_back(&r);
    }
    return out;
  }
  std::vector<const HSSI_PORT_RECORD*> oport_records(int element, int type) const {
    std::vector<const HSSI_PORT_RECORD*> out;
    for (const HSSI_PORT_RECORD& r : info->get_oport_records()) {
      if (element_of(r.m_blk_gid) == element && r.get_oport_type() == type) out.push_back(&r);
    }
    return out;
  }

  std::unique_ptr<DEV_DEVICE> device;
  std::unique_ptr<HINF_DEVICE_DATA> data;
  std::unique_ptr<HSSI_DEVICE_INFO> info;
};

// ---------------------------------------------------------------------------------------------
// Sections and graph nodes

TEST_F(HssiDeviceInfoTest, SectionsOfTheGeneratedDevice) {
  build_tv({}, false, false);
  struct CASE {
    int element;
    int section;  // -1: not assigned
    bool leaf;    // one of the section's elements
  };
  const CASE cases[] = {
      {DEV_ELEMENT_HSSI_STRIP, 2, false},  {DEV_ELEMENT_HSSI_PCS_CHANNEL, 2, false}, {tv::E_PMA_TRIPLET, 2, false},
      {DEV_ELEMENT_HSSI_PMA_TX_CGB, 2, true}, {DEV_ELEMENT_IO_PAD, 3, true},        {DEV_ELEMENT_HSSI_REFCLK_DIVIDER, 2, true},
      {DEV_ELEMENT_CORE_CLOCK_BUFFER, 0, true}, {tv::E_HWIRE, 2, false},           {tv::E_IPIN2, 2, false},
      {tv::E_IPIN0, 0, false},             {tv::E_CSRC, 1, false},                 {tv::E_CSINK, 1, false},
      {tv::E_CORE_MAPPED, 1, false},       {DEV_ELEMENT_HSSI_SUPERBLOCK, -1, false}, {DEV_ELEMENT_TEST_ATOM, -1, false},
      {DEV_ELEMENT_IO_INPUT_BUFFER, 3, true}, {DEV_ELEMENT_IO_OUTPUT_BUFFER, 3, true}, {tv::E_IPIN3, 3, false},
      {DEV_ELEMENT_IO_PIN_GROUP, 2, false},
  };
  const auto& map = info->get_element_section_map();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.element);
    const auto it = map.find(E(c.element));
    EXPECT_EQ(it == map.end() ? -1 : static_cast<int>(it->second), c.section);
    for (int s = 0; s < HINF_DEVICE_SECTION_MAX; ++s) {
      EXPECT_EQ(info->is_element_in_section(E(c.element), static_cast<HINF_DEVICE_SECTION_ENUM>(s)), c.leaf && s == c.section);
    }
  }
  using SET = std::set<DEV_ELEMENT_ENUM>;
  EXPECT_EQ(info->get_section_re_types(HINF_DEVICE_SECTION_HSSI), (SET{tv::E_HWIRE, tv::E_HLINE, tv::E_TRIPLET_RE, tv::E_IQDRV}));
  EXPECT_EQ(info->get_section_port_re_types(HINF_DEVICE_SECTION_HSSI), (SET{tv::E_IPIN2, tv::E_OPIN2}));
  EXPECT_EQ(info->get_section_port_re_types(HINF_DEVICE_SECTION_0), (SET{tv::E_IPIN0}));
  EXPECT_EQ(info->get_section_port_re_types(HINF_DEVICE_SECTION_3), (SET{tv::E_IPIN3, tv::E_OPIN3}));
  EXPECT_EQ(info->get_section_re_types(HINF_DEVICE_SECTION_CORE_INTERFACE), (SET{tv::E_CSRC, tv::E_CSINK, tv::E_CORE_MAPPED}));
  EXPECT_TRUE(info->is_section2_element(DEV_ELEMENT_HSSI_8G_TX_PCS));
  EXPECT_TRUE(info->is_built());

  for (int section : {-1, static_cast<int>(HINF_DEVICE_SECTION_MAX)}) {
    const auto s = static_cast<HINF_DEVICE_SECTION_ENUM>(section);
    for (const std::function<void()>& call : std::vector<std::function<void()>>{[&] { info->is_element_in_section(DEV_ELEMENT_IO_PAD, s); },
                                                                                 [&] { info->get_section_elements(s); }}) {
      const HOST_INTERNAL_ERROR e = expect_internal_error(call);
      EXPECT_EQ(e.text(), "section_enum >= 0 && section_enum < HINF_DEVICE_SECTION_MAX");
      EXPECT_EQ(e.source(), "periph/hssi/hssi_device_info");
    }
  }
}

// The strip listed a second time (in section 0) stays in section 2 and adds nothing; the wire
// type, found in the strip's blocks and (edited) in the core clock buffer's, ends in section 0,
// and each wire keeps one node with the flags of its first addition.
TEST_F(HssiDeviceInfoTest, FirstEntryWinsAndRoutingTypesTakeTheLastSection) {
  const uint32_t plain_nodes = build_tv({}, false, false).get_routing_graph().get_num_nodes();
  build_tv({}, false, false, [](DEV_DEVICE& dev, HINF_DEVICE_DATA& tables) {
    tables.section_table().push_back({HINF_DEVICE_SECTION_0, {DEV_ELEMENT_HSSI_STRIP}, {}});
    dev.get_die_info()->get_dygr_die_info()->get_place_info()->add_block_type(DEV_ELEMENT_CORE_CLOCK_BUFFER)->set_blc_re_type(tv::E_HWIRE);
  });
  const auto& map = info->get_element_section_map();
  EXPECT_EQ(map.at(DEV_ELEMENT_HSSI_STRIP), HINF_DEVICE_SECTION_HSSI);
  EXPECT_EQ(map.at(tv::E_HWIRE), HINF_DEVICE_SECTION_0);
  EXPECT_EQ(info->get_section_re_types(HINF_DEVICE_SECTION_0).count(tv::E_HWIRE), 1u);
  EXPECT_EQ(info->get_section_re_types(HINF_DEVICE_SECTION_HSSI).count(tv::E_HWIRE), 1u);
  EXPECT_EQ(graph().get_num_nodes(), plain_nodes);
  const std::vector<uint32_t> wires = instances(tv::E_HWIRE);
  ASSERT_FALSE(wires.empty());
  for (uint32_t gid : wires) EXPECT_EQ(flags_of(gid) & 0x3Fu, HSSI_RG_SECTION_HSSI) << gid;
}

// Core-interface sinks get nodes only in rows that may hold a core interface; the spare sink in
// the row named "OTHER" gets none.
TEST_F(HssiDeviceInfoTest, CoreInterfaceSinksAreFilteredByLocation) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_device_info_show_transient_data_for_init", "on");
    build_tv({}, false, false);
    const DYGR_ROUTE_INFO* route = info->get_route_info();
    int sinks = 0;
    for (uint32_t gid : instances(tv::E_CSINK)) {
      if (route->get_route_record(static_cast<int>(gid)).get_y() == 6) {
        EXPECT_EQ(graph().find_node_id(gid), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
        continue;
      }
      ++sinks;
      const uint32_t id = graph().find_node_id(gid);
      ASSERT_NE(id, HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
      EXPECT_EQ(graph().get_node_flags(id) & 0x80003Fu, 0x800002u);
      EXPECT_EQ(graph().get_fanout_size(id), 0u);
      EXPECT_GT(graph().get_fanin_size(id), 0u);
    }
    EXPECT_EQ(sinks, 6);
    for (uint32_t gid : instances(tv::E_CSRC)) {
      EXPECT_EQ(flags_of(gid) & 0x80003Fu, 0x2u);
      EXPECT_GT(graph().get_fanout_size(graph().find_node_id(gid)), 0u);
    }
    const std::string dump = std::string("Valid locations for core interface:\n") + "  0000\n" +
                             "  0100\n  0100\n  0100\n  0100\n  0100\n  0100\n" + "  nx: 4 ny: 7 valid location count: 6\n" +
                             "Valid core interface elements:\n" + "  " + dstr_get_debug_string(tv::E_CSRC) + "\n  " +
                             dstr_get_debug_string(tv::E_CSINK) + "\n";
    EXPECT_NE(msg_debug_captured().find(dump), std::string::npos) << msg_debug_captured();
  });
}

// Without block-interface information nothing is filtered by location and nothing is listed.
TEST_F(HssiDeviceInfoTest, WithoutBlockInterfaceInformation) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_device_info_show_transient_data_for_init", "on");
    MINI_DEVICE mini;
    const int sink = mini.re(tv::E_CSINK);
    mini.finish();
    build(mini.device.get(), &mini.data, false, false);
    EXPECT_EQ(flags_of(mini.gid(sink)) & 0x80003Fu, 0x800002u);
    EXPECT_EQ(msg_debug_captured().find("Valid"), std::string::npos);
  });
}

// A sink whose position lies outside the grid gets no node, even where its row-major index
// would name a valid location ((0, 4) in a 3 x 4 grid would read the bit of (1, 0)).
TEST_F(HssiDeviceInfoTest, CoreInterfaceSinksOutsideTheGridGetNoNode) {
  MINI_DEVICE mini;
  mini.name_grid(3, 4, [](int x, int y) { return x == 1 && y == 0 ? "" : "HSSI"; });
  mini.data.core_interface_info().interface_names = {"CORE_IF"};
  const int inside = mini.re_at(tv::E_CSINK, 1, 0);
  const int outside = mini.re_at(tv::E_CSINK, 0, 4);
  const int negative = mini.re_at(tv::E_CSINK, -1, 2);
  mini.finish();
  build(mini.device.get(), &mini.data, false, false);
  EXPECT_EQ(flags_of(mini.gid(inside)) & 0x80003Fu, 0x800002u);
  EXPECT_EQ(graph().find_node_id(mini.gid(outside)), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
  EXPECT_EQ(graph().find_node_id(mini.gid(negative)), HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
}

TEST_F(HssiDeviceInfoTest, PlacementGridLimits) {
  struct CASE {
    int nx, ny;
    const char* error;  // null: builds
  };
  const CASE cases[] = {{4, 16384, "Device dimensions are too big for a bitset to be effective"},
                        {16384, 7, "Device dimensions are too big for a bitset to be effective"},
                        {4, 16383, nullptr},
                        {0, 7, "transient_data->m_nx > 0 && transient_data->m_ny > 0"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny));
    const EDIT edit = [&](DEV_DEVICE& dev, HINF_DEVICE_DATA&) {
      dev.get_die_info()->get_dygr_die_info()->get_place_info()->set_grid(c.nx, c.ny);
    };
    if (c.error == nullptr) {
      EXPECT_TRUE(build_tv({}, false, false, edit).is_built());
    } else {
      EXPECT_EQ(expect_internal_error([&] { build_tv({}, false, false, edit); }).text(), c.error);
    }
  }
  // The generator's own variant.
  TV_CONFIG config;
  config.faults = {TV_FAULT::GRID_TOO_LARGE};
  EXPECT_EQ(expect_internal_error([&] { build_tv(config, false, false); }).text(),
            "Device dimensions are too big for a bitset to be effective");
}

TEST_F(HssiDeviceInfoTest, BrokenTablesAndPortsAreInternalErrors) {
  struct CASE {
    TV_FAULT fault;
    const char* text;
  };
  for (const CASE& c : {CASE{TV_FAULT::SECTION_OUT_OF_RANGE, "section_enum >= 0 && section_enum < HINF_DEVICE_SECTION_MAX"},
                        CASE{TV_FAULT::PORT_OF_UNKNOWN_KIND, "Unknown port type"}}) {
    SCOPED_TRACE(c.text);
    TV_CONFIG config;
    config.faults = {c.fault};
    const HOST_INTERNAL_ERROR e = expect_internal_error([&] { build_tv(config, false, false); });
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.domain(), "HSSI");
    EXPECT_EQ(e.source(), "periph/hssi/hssi_device_info");
  }
}

// ---------------------------------------------------------------------------------------------
// Port records, reduction and marks

TEST_F(HssiDeviceInfoTest, PortRecordsOfTheGeneratedDevice) {
  build_tv({}, false, false);
  for (const std::vector<HSSI_PORT_RECORD>* records : {&info->get_iport_records(), &info->get_oport_records()}) {
    for (size_t i = 1; i < records->size(); ++i) EXPECT_LT((*records)[i - 1].m_re_gid, (*records)[i].m_re_gid);
  }
  for (const HSSI_PORT_RECORD& r : info->get_iport_records()) {
    EXPECT_EQ(info->find_iport_record(r.m_re_gid), &r);
    EXPECT_EQ(info->find_oport_record(r.m_re_gid), nullptr);
    EXPECT_NE(flags_of(r.m_re_gid) & HSSI_RG_IPORT_RE, 0u);
  }
  for (const HSSI_PORT_RECORD& r : info->get_oport_records()) EXPECT_NE(flags_of(r.m_re_gid) & HSSI_RG_OPORT_RE, 0u);
  // Gids below, between and above the records name none (the output records start past gid 0).
  const auto beside_the_records = [](const std::vector<HSSI_PORT_RECORD>& records, auto find) {
    ASSERT_GT(records.size(), 32u);
    if (records.front().m_re_gid > 0) {
      EXPECT_EQ(find(records.front().m_re_gid - 1), nullptr);
    }
    EXPECT_EQ(find(records.back().m_re_gid + 1), nullptr);
    for (size_t i = 1; i < records.size(); ++i) {
      if (records[i].m_re_gid - records[i - 1].m_re_gid > 1) {
        EXPECT_EQ(find(records[i].m_re_gid - 1), nullptr) << records[i].m_re_gid;
      }
    }
  };
  beside_the_records(info->get_iport_records(), [&](uint32_t gid) { return info->find_iport_record(gid); });
  beside_the_records(info->get_oport_records(), [&](uint32_t gid) { return info->find_oport_record(gid); });
  ASSERT_GT(info->get_oport_records().front().m_re_gid, 0u);

  // The two-bit input 9653 of each RX PLD-PCS interface: two records, both on bus nodes.
  const auto bus = iport_records(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 9653);
  ASSERT_EQ(bus.size(), 12u);
  std::multiset<int> indices;
  for (const HSSI_PORT_RECORD* r : bus) {
    indices.insert(r->m_index);
    EXPECT_NE(flags_of(r->m_re_gid) & HSSI_RG_BUS_PORT_RE, 0u);
    EXPECT_EQ(element_of(r->m_blk_gid), DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE);
  }
  EXPECT_EQ(indices, (std::multiset<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
  for (const HSSI_PORT_RECORD* r : iport_records(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 6843)) {
    EXPECT_EQ(flags_of(r->m_re_gid) & HSSI_RG_BUS_PORT_RE, 0u);
  }
  EXPECT_EQ(oport_records(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 7829).size(), 6u);
  // Declared ports without a routed bit have no records.
  EXPECT_TRUE(iport_records(DEV_ELEMENT_HSSI_PMA_TX_CGB, 9606).empty());
  const HSSI_PORT_RECORD unset = hssi_default_oport_record();
  EXPECT_EQ(unset.get_oport_type(), DB_MAX_OUTPUT_PORT_TYPE);
  EXPECT_EQ(unset.m_index, 0);
}

// A four-bit bus gives four records; two ports that share a routing element give one record; an
// input-port routing element that passes the signal on (one fan-in, one fan-out) is not removed
// as a wire, so the port stays in the tables.
TEST_F(HssiDeviceInfoTest, BusesSharedRoutingElementsAndPassThroughPorts) {
  MINI_DEVICE mini;
  mini.element(DEV_ELEMENT_HSSI_8G_RX_PCS, {{DYGR_PORT_OUTPUT, 4778}});
  mini.element(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE,
               {{DYGR_PORT_INPUT, 9653, 4}, {DYGR_PORT_INPUT, 6843, 1, 10}, {DYGR_PORT_INPUT, 6867, 1, 10}});
  mini.element(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, {{DYGR_PORT_INPUT, 6843}});
  const int x = mini.block(DEV_ELEMENT_HSSI_8G_RX_PCS);
  const int a = mini.block(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE);
  const int b = mini.block(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE);
  mini.chain({mini.out(x, 4778), mini.wire(), mini.in(a, 6843), mini.wire(), mini.in(b, 6843)});
  mini.finish();
  build(mini.device.get(), &mini.data, false, false);

  const auto bus = iport_records(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 9653);
  ASSERT_EQ(bus.size(), 4u);
  for (int bit = 0; bit < 4; ++bit) {
    EXPECT_EQ(bus[bit]->m_index, bit);
    EXPECT_NE(flags_of(bus[bit]->m_re_gid) & HSSI_RG_BUS_PORT_RE, 0u);
  }
  EXPECT_EQ(iport_records(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 6843).size(), 1u);
  EXPECT_TRUE(iport_records(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 6867).empty());
  EXPECT_EQ(flags_of(mini.gid(mini.in(a, 6843))) & (HSSI_RG_REDUCED | HSSI_RG_BUS_PORT_RE), 0u);
  EXPECT_EQ(*info->find_oport_dst_iport_set(op(1882, 4778)), IPS{ip(1896, 6843)});
}

TEST_F(HssiDeviceInfoTest, EliminatedElementsHaveNoRecords) {
  ZTL_BOOL_VECTOR enabled = all_elements_enabled();
  enabled.set(DEV_ELEMENT_HSSI_PMA_TX_CGB, false);
  enabled.set(DEV_ELEMENT_HSSI_SUPERBLOCK, false);  // no section-2 element: not eliminated
  build_tv({}, false, false, {}, enabled);
  for (uint32_t e = 0; e < DEV_ELEMENT_MAX; ++e) EXPECT_EQ(info->get_eliminated_elements().test(e), e == DEV_ELEMENT_HSSI_PMA_TX_CGB) << e;
  EXPECT_TRUE(iport_records(DEV_ELEMENT_HSSI_PMA_TX_CGB, 6801).empty());
  EXPECT_TRUE(oport_records(DEV_ELEMENT_HSSI_PMA_TX_CGB, 4194).empty());
  EXPECT_EQ(info->find_oport_dst_iport_set(op(1892, 4194)), nullptr);
  ASSERT_NE(info->find_oport_dst_iport_set(op(1851, 6890)), nullptr);
  EXPECT_TRUE(info->find_oport_dst_iport_set(op(1851, 6890))->empty());
  EXPECT_TRUE(info->iport_lacks_route_info(ip(1892, 6801)));
}

// Released port records come back as the build made them, also once the graph is cleared (as
// the device creation leaves the model), with eliminated elements still left out.
TEST_F(HssiDeviceInfoTest, ReleasedPortRecordsAreCollectedAgain) {
  ZTL_BOOL_VECTOR enabled = all_elements_enabled();
  enabled.set(DEV_ELEMENT_HSSI_PMA_TX_CGB, false);
  build_tv({}, false, false, {}, enabled);
  using FIELDS = std::tuple<uint32_t, uint32_t, int32_t, uint16_t, uint16_t>;
  const auto fields = [](const std::vector<HSSI_PORT_RECORD>& records) {
    std::vector<FIELDS> out;
    for (const HSSI_PORT_RECORD& r : records) out.emplace_back(r.m_re_gid, r.m_blk_gid, r.m_port_type, r.m_index, r.m_re_element);
    return out;
  };
  const std::vector<FIELDS> iports = fields(info->get_iport_records());
  const std::vector<FIELDS> oports = fields(info->get_oport_records());
  ASSERT_FALSE(iports.empty());
  ASSERT_FALSE(oports.empty());
  const uint32_t some_iport = std::get<0>(iports[iports.size() / 2]);

  info->get_routing_graph().clear();
  info->release_port_records();
  // A search asks first: it collects them all again.
  const HSSI_PORT_RECORD* found = info->find_iport_record(some_iport);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->m_re_gid, some_iport);
  EXPECT_EQ(fields(info->get_iport_records()), iports);
  EXPECT_EQ(fields(info->get_oport_records()), oports);
  EXPECT_TRUE(iport_records(DEV_ELEMENT_HSSI_PMA_TX_CGB, 6801).empty());

  // A listing asks first.
  info->release_port_records();
  EXPECT_EQ(fields(info->get_oport_records()), oports);
  EXPECT_EQ(info->find_oport_record(some_iport), nullptr);
}

TEST_F(HssiDeviceInfoTest, WireReductionIsOnByDefault) {
  build_tv({}, false, false);
  int reduced = 0;
  for (uint32_t id = 0; id < graph().get_num_nodes(); ++id) {
    if (graph().get_node_flags(id) & HSSI_RG_REDUCED) {
      ++reduced;
      EXPECT_EQ(element_of(graph().get_node_gid(id)), tv::E_HWIRE);
    }
  }
  EXPECT_GT(reduced, 0);
  const std::string& out = msg_debug_captured();
  for (const char* line : {"Number of nodes without any fanins and fanouts: ", "Number of nodes with 1 fanin and 1 fanout: ",
                           "Number of passes made to reduce graph: 2", "Number of nodes reduced: "}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

TEST_F(HssiDeviceInfoTest, WireReductionCanBeSwitchedOff) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_device_info_remove_wire_routing", "off");
    build_tv({}, false, false);
    for (uint32_t id = 0; id < graph().get_num_nodes(); ++id) EXPECT_EQ(graph().get_node_flags(id) & HSSI_RG_REDUCED, 0u);
    EXPECT_EQ(msg_debug_captured().find("Number of"), std::string::npos);
    // The tables do not depend on it: ports joined by plain wires still reach each other.
    EXPECT_EQ(*info->find_oport_dst_iport_set(op(1882, 4778)), IPS{ip(1896, 6842)});
  });
}

// In RW mode nodes next to the core are marked on the graph as built, before the wires are
// reduced, and so keep their place; in TV mode no node carries these marks.
TEST_F(HssiDeviceInfoTest, CoreMarksOnlyInRwModeAndBeforeReduction) {
  MINI_DEVICE mini;
  mini.element(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, {{DYGR_PORT_INPUT, 9680}, {DYGR_PORT_OUTPUT, 7851}});
  const int a = mini.block(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE);
  const int from_core = mini.wire();
  const int to_core = mini.wire();
  mini.chain({mini.re(tv::E_CSRC), from_core, mini.in(a, 9680)});
  mini.chain({mini.out(a, 7851), to_core, mini.re(tv::E_CSINK)});
  mini.finish();

  build(mini.device.get(), &mini.data, false, false);
  for (uint32_t id = 0; id < graph().get_num_nodes(); ++id) EXPECT_EQ(graph().get_node_flags(id) & CORE_MARKS, 0u);
  EXPECT_NE(flags_of(mini.gid(from_core)) & HSSI_RG_REDUCED, 0u);

  build(mini.device.get(), &mini.data, true, false);
  EXPECT_EQ(flags_of(mini.gid(from_core)) & (CORE_MARKS | HSSI_RG_REDUCED), 0x5000000u);
  EXPECT_EQ(flags_of(mini.gid(to_core)) & (CORE_MARKS | HSSI_RG_REDUCED), 0x6000000u);
  EXPECT_EQ(flags_of(mini.gid(mini.in(a, 9680))) & CORE_MARKS, 0u);
}

// The cone marks decide what the device builder keeps: nodes on paths between ports. The core
// interface is off any such path in TV mode; a bundled port's routing is left to the bundle.
TEST_F(HssiDeviceInfoTest, ConeMarksKeepTheNodesBetweenPorts) {
  build_tv({}, false, false);
  for (DEV_ELEMENT_ENUM core : {tv::E_CSRC, tv::E_CSINK}) {
    for (uint32_t gid : instances(core)) {
      if (graph().find_node_id(gid) != HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) {
        EXPECT_FALSE(kept(flags_of(gid))) << gid;
      }
    }
  }
  // The mux after each RX PCS-PMA interface's clock output feeds the IQTXRX drivers and the core.
  for (const HSSI_PORT_RECORD* r : oport_records(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, 7795)) {
    const uint32_t id = graph().find_node_id(r->m_re_gid);
    ASSERT_EQ(graph().get_fanout_size(id), 1u);
    EXPECT_TRUE(kept(graph().get_node_flags(graph().get_fanout(id, 0))));
  }
  const std::vector<const HSSI_PORT_RECORD*> pcs_out = oport_records(DEV_ELEMENT_HSSI_PMA_RX_DESER, 4198);
  ASSERT_FALSE(pcs_out.empty());
  EXPECT_TRUE(kept(flags_of(pcs_out.front()->m_re_gid)));

  build_tv({}, false, true);
  EXPECT_FALSE(kept(flags_of(oport_records(DEV_ELEMENT_HSSI_PMA_RX_DESER, 4198).front()->m_re_gid)));
  EXPECT_TRUE(kept(flags_of(oport_records(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, 7837).front()->m_re_gid)));
}

// ---------------------------------------------------------------------------------------------
// Port tables and queries

TEST_F(HssiDeviceInfoTest, PortTablesOfTheGeneratedDevice) {
  build_tv({}, false, false);
  struct OCASE {
    OP port;
    const IPS* expected;  // null: no entry
  };
  const IPS cdr_to_cgb = {ip(1892, 6799), ip(1892, 6801)};
  const IPS xn = {ip(1892, 6813), ip(1892, 6815)};
  const IPS none;
  const IPS pld_bus = {ip(1898, 6888, 0), ip(1898, 6888, 1)};
  const IPS tx_clock = {ip(518, 71), ip(819, 5432), ip(1851, 3169), ip(1896, 6867)};
  const IPS rx_pcs = {ip(1896, 6842)};
  const OCASE outputs[] = {
      {op(1882, 4778), &rx_pcs}, {op(1851, 6890), &cdr_to_cgb}, {op(1892, 7776), &xn},  {op(1898, 7851), &none},
      {op(1896, 7829), &pld_bus}, {op(1897, 7837), &tx_clock},  {op(1892, 10551), nullptr}, {op(1882, 4778, 1), nullptr},
  };
  for (const OCASE& c : outputs) {
    SCOPED_TRACE(text_of(c.port));
    const IPS* actual = info->find_oport_dst_iport_set(c.port);
    ASSERT_EQ(actual == nullptr, c.expected == nullptr);
    if (actual != nullptr) {
      EXPECT_EQ(*actual, *c.expected);
    }
  }
  const OPS feedback = {op(1890, 7765), op(1893, 7787), op(1895, 7795), op(1897, 7837)};
  EXPECT_EQ(*info->find_iport_src_oport_set(ip(1851, 3169)), feedback);
  EXPECT_TRUE(info->find_iport_src_oport_set(ip(1898, 9680))->empty());  // fed by the core only
  EXPECT_EQ(info->find_iport_src_oport_set(ip(1892, 9606)), nullptr);

  struct CORE_CASE {
    int element, type, index;
    bool input;
    bool driven;
  };
  const CORE_CASE core[] = {
      {1896, 6867, 0, true, true},  {1896, 9653, 1, true, true},  {1898, 6888, 0, true, true}, {1898, 9680, 0, true, true},
      {1896, 6842, 0, true, false}, {1892, 6801, 0, true, false}, {1895, 7795, 0, false, true}, {1896, 7829, 0, false, true},
      {1898, 7851, 0, false, true}, {1897, 7837, 0, false, true}, {1882, 4778, 0, false, false}, {1893, 7787, 0, false, false},
  };
  for (const CORE_CASE& c : core) {
    SCOPED_TRACE(std::to_string(c.element) + "/" + std::to_string(c.type));
    const auto index = static_cast<uint16_t>(c.index);
    if (c.input) {
      EXPECT_EQ(info->is_iport_driven_by_core(E(c.element), static_cast<DB_INPUT_PORT_TYPE>(c.type), index), c.driven);
    } else {
      EXPECT_EQ(info->is_oport_driven_by_core(E(c.element), static_cast<DB_OUTPUT_PORT_TYPE>(c.type), index), c.driven);
    }
  }
}

// A strip of 150 channels: each CGB's xN output reaches the strip's xN line and through it 300
// inputs, a search too large to repeat for every CGB, so the key's records are searched
// together; the tables are those of a small strip.
TEST_F(HssiDeviceInfoTest, PortTablesOfALargeStrip) {
  TV_CONFIG config;
  config.triplets_per_strip = 50;
  build_tv(config, false, false);
  EXPECT_EQ(*info->find_oport_dst_iport_set(op(1892, 7776)), (IPS{ip(1892, 6813), ip(1892, 6815)}));
  EXPECT_EQ(*info->find_iport_src_oport_set(ip(1892, 6813)), (OPS{op(1892, 7776)}));
  EXPECT_EQ(*info->find_oport_dst_iport_set(op(1851, 6890)), (IPS{ip(1892, 6799), ip(1892, 6801)}));
  EXPECT_TRUE(info->is_oport_driven_by_core(E(1897), static_cast<DB_OUTPUT_PORT_TYPE>(7837), 0));
}

TEST_F(HssiDeviceInfoTest, ReachabilityWithPortRotation) {
  build_tv({}, false, false);
  struct REACH {
    OP o;
    IP i;
    bool use_output_rotation;
    bool expected;
  };
  const REACH reach[] = {
      {op(1851, 6890), ip(1892, 6801), false, true},   // direct
      {op(819, 10644), ip(1892, 6801), false, true},   // reaches 9605, interchangeable with 6801
      {op(819, 10644), ip(1892, 6813), false, true},   // the x6 bundle key 6813 is rotatable too
      {op(819, 10644), ip(1893, 3077), false, false},  // the serializer's clock input is not
      {op(1898, 7851), ip(518, 71), false, false},     // reaches nothing
      // The output group {(1897, 7837), (1898, 7851)} spans two elements: each partner's type is
      // taken on the output port's own element, and 1898 has no 7837.
      {op(1898, 7851), ip(518, 71), true, false},
      {op(1898, 7851), ip(1896, 6842), true, false},
      {op(1892, 10551), ip(1893, 3077), true, false},  // no entry
  };
  for (const REACH& c : reach) {
    SCOPED_TRACE(text_of(c.o) + " -> " + text_of(c.i) + (c.use_output_rotation ? " rotated" : ""));
    EXPECT_EQ(info->can_oport_reach_iport(c.o, c.i, c.use_output_rotation), c.expected);
  }
  struct DRIVEN {
    IP i;
    OP o;
    bool expected;
  };
  const DRIVEN driven[] = {
      {ip(1892, 6801), op(1851, 6890), true},
      {ip(1892, 6801), op(819, 10644), true},  // through the source set of 9605
      {ip(1892, 6813), op(819, 10644), true},
      {ip(1893, 3077), op(819, 10644), false},
      {ip(1892, 9606), op(819, 10644), false},  // no routed bit, no entry
  };
  for (const DRIVEN& c : driven) {
    SCOPED_TRACE(text_of(c.i) + " <- " + text_of(c.o));
    EXPECT_EQ(info->can_iport_be_driven_by_oport(c.i, c.o), c.expected);
  }
  EXPECT_TRUE(info->has_port_connection_info(op(1898, 7851), ip(1896, 6867)));
  EXPECT_FALSE(info->has_port_connection_info(op(1892, 10551), ip(1896, 6867)));

  // A look-up that answers 6813 with the CGB's clock group, from which 6813 is taken out: the
  // port is then not rotatable.
  build_tv({}, false, false, [](DEV_DEVICE&, HINF_DEVICE_DATA& d) {
    auto& ports = d.iport_rotation_infos()[0].iports;
    ports.erase(std::remove_if(ports.begin(), ports.end(), [](const HINF_ROTATED_IPORT& p) { return p.port_type == 6813; }), ports.end());
    d.set_iport_rotation_lookup(E(1892), static_cast<DB_INPUT_PORT_TYPE>(6813), 0, 0);
  });
  ASSERT_NE(data->find_iport_rotation_info(E(1892), static_cast<DB_INPUT_PORT_TYPE>(6813), 0), nullptr);
  EXPECT_FALSE(info->can_oport_reach_iport(op(819, 10644), ip(1892, 6813), false));
  EXPECT_FALSE(info->can_iport_be_driven_by_oport(ip(1892, 6813), op(819, 10644)));
  EXPECT_TRUE(info->can_oport_reach_iport(op(819, 10644), ip(1892, 6801), false));
  EXPECT_FALSE(info->iport_lacks_route_info(ip(1892, 6801)));
  EXPECT_TRUE(info->iport_lacks_route_info(ip(1892, 9606)));
  EXPECT_TRUE(info->iport_lacks_route_info(ip(518, 71)));  // not a transceiver block
  EXPECT_FALSE(info->oport_lacks_route_info(op(1882, 4778)));
  EXPECT_TRUE(info->oport_lacks_route_info(op(1892, 10551)));
}

// An output rotation group over two elements, {(1897, 7837), (1898, 7851)}: for (1898, 7851) the
// partner's type is taken on 1898, so 1898's own 7837 counts and 1897's does not; a port that the
// look-up answers with the group without being listed in it does not rotate.
TEST_F(HssiDeviceInfoTest, OutputRotationGroupsSpanningTwoElements) {
  MINI_DEVICE mini;
  const auto a = E(1898);
  const auto b = E(1897);
  const auto sink = DEV_ELEMENT_HSSI_8G_TX_PCS;
  mini.element(a, {{DYGR_PORT_OUTPUT, 7851}, {DYGR_PORT_OUTPUT, 7837}, {DYGR_PORT_OUTPUT, 7792}});
  mini.element(b, {{DYGR_PORT_OUTPUT, 7837}});
  mini.element(sink, {{DYGR_PORT_INPUT, 6843}, {DYGR_PORT_INPUT, 6353}});
  const int x = mini.block(a);
  const int y = mini.block(b);
  const int z = mini.block(sink);
  mini.chain({mini.out(x, 7837), mini.wire(), mini.in(z, 6843)});
  mini.chain({mini.out(y, 7837), mini.wire(), mini.in(z, 6353)});
  mini.finish();
  mini.data.oport_rotation_infos() = {{HINF_CLUSTER_TYPE_ENUM{}, {op(1897, 7837), op(1898, 7851)}}};
  mini.data.set_oport_rotation_lookup(a, static_cast<DB_OUTPUT_PORT_TYPE>(7792), 0, 0);
  build(mini.device.get(), &mini.data, false, false);

  EXPECT_TRUE(info->find_oport_dst_iport_set(op(1898, 7851))->empty());
  EXPECT_TRUE(info->can_oport_reach_iport(op(1898, 7851), ip(sink, 6843), true));
  EXPECT_FALSE(info->can_oport_reach_iport(op(1898, 7851), ip(sink, 6843), false));
  EXPECT_FALSE(info->can_oport_reach_iport(op(1898, 7851), ip(sink, 6353), true));
  EXPECT_FALSE(info->can_oport_reach_iport(op(1898, 7792), ip(sink, 6843), true));
}

TEST_F(HssiDeviceInfoTest, LogicalBundlesAndUniqueCorePorts) {
  struct CASE {
    const char* name;
    bool bundles;
    bool disable_re_reduction;
    bool rotate_6833;  // a rotation group holds the RX PCS-PMA interface's input 6833
    bool rx_pcs_bundle;
    bool cgb_bundle;
    bool unique_from_core;
  };
  const CASE cases[] = {
      {"bundles", true, false, false, true, true, true},
      {"rotation group", true, false, true, false, true, true},
      {"off", false, false, false, false, false, false},
      {"reduction disabled", true, true, false, true, true, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    cfg_set_value("hssi_disable_re_reduction", c.disable_re_reduction ? "on" : "off");
    build_tv({}, false, c.bundles, [&](DEV_DEVICE&, HINF_DEVICE_DATA& tables) {
      if (c.rotate_6833) tables.iport_rotation_infos().push_back({DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, {{static_cast<DB_INPUT_PORT_TYPE>(6833), 0}}, {}});
    });
    EXPECT_EQ(info->is_oport_in_logical_bundle(DEV_ELEMENT_HSSI_PMA_RX_DESER, static_cast<DB_OUTPUT_PORT_TYPE>(4198), 0), c.rx_pcs_bundle);
    EXPECT_EQ(info->is_iport_in_logical_bundle(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, static_cast<DB_INPUT_PORT_TYPE>(6833), 0),
              c.rx_pcs_bundle);
    EXPECT_EQ(info->is_oport_in_logical_bundle(DEV_ELEMENT_HSSI_PMA_TX_CGB, static_cast<DB_OUTPUT_PORT_TYPE>(4194), 0), c.cgb_bundle);
    EXPECT_EQ(info->is_iport_in_logical_bundle(DEV_ELEMENT_HSSI_PMA_TX_SER, static_cast<DB_INPUT_PORT_TYPE>(3077), 0), c.cgb_bundle);
    // Ports in rotation groups or reaching several ports never are.
    EXPECT_FALSE(info->is_iport_in_logical_bundle(DEV_ELEMENT_HSSI_PMA_TX_CGB, static_cast<DB_INPUT_PORT_TYPE>(6801), 0));
    EXPECT_FALSE(info->is_oport_in_logical_bundle(DEV_ELEMENT_CDR_PLL, DB_OPORT_CLKCDR, 0));
    // The core feeds 9680 and both bits of 9653 without a branch; 6867 also from a transceiver clock.
    EXPECT_EQ(info->is_iport_unique_from_core(ip(1898, 9680)), c.unique_from_core);
    EXPECT_EQ(info->is_iport_unique_from_core(ip(1896, 9653, 1)), c.unique_from_core);
    EXPECT_FALSE(info->is_iport_unique_from_core(ip(1896, 6867)));
    EXPECT_TRUE(info->get_oports_unique_to_core().empty());  // every sink is shared
  }
}

// Hand-made chains to and from the core: a branch into an element-1505 (or from an element-1506)
// routing element does not count, a branch into a wire does; a loop ends the walk.
TEST_F(HssiDeviceInfoTest, UniqueChainsToAndFromTheCore) {
  MINI_DEVICE mini;
  const auto tx_pld = DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE;
  mini.element(tx_pld, {{DYGR_PORT_OUTPUT, 7851}, {DYGR_PORT_OUTPUT, 7792}, {DYGR_PORT_INPUT, 9680}, {DYGR_PORT_INPUT, 6883}});
  mini.element(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, {{DYGR_PORT_OUTPUT, 7837}});
  mini.element(DEV_ELEMENT_HSSI_8G_RX_PCS, {{DYGR_PORT_OUTPUT, 4778}});
  mini.element(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, {{DYGR_PORT_INPUT, 6843}, {DYGR_PORT_INPUT, 6867}});
  const int a = mini.block(tx_pld);
  const int d = mini.block(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE);
  const int p1 = mini.block(DEV_ELEMENT_HSSI_8G_RX_PCS);
  const int p2 = mini.block(DEV_ELEMENT_HSSI_8G_RX_PCS);
  const int q = mini.block(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE);
  // 7851: a private sink behind a plain wire; 7792: a mux that also feeds a dead-end wire.
  mini.chain({mini.out(a, 7851), mini.wire(), mini.re(tv::E_CSINK)});
  const int mux = mini.wire();
  mini.chain({mini.out(a, 7792), mux, mini.re(tv::E_CSINK)});
  mini.edge(mux, mini.wire());
  // 9680: from the core through a mux whose other fan-out is an ignored fabric element; 6883:
  // through a mux whose other fan-out is a wire.
  const int mux_9680 = mini.wire();
  mini.chain({mini.re(tv::E_CSRC), mux_9680, mini.in(a, 9680)});
  mini.edge(mux_9680, mini.re(MINI_DEVICE::FANOUT_IGNORED));
  const int mux_6883 = mini.wire();
  mini.chain({mini.re(tv::E_CSRC), mux_6883, mini.in(a, 6883)});
  mini.edge(mux_6883, mini.wire());
  // 7837: into a loop x -> y -> x, where y is an ignored fan-in of x.
  const int x = mini.wire();
  const int y = mini.re(MINI_DEVICE::FANIN_IGNORED);
  mini.chain({mini.out(d, 7837), x, y, x});
  // The two 8G RX PCS blocks reach different inputs one to one.
  mini.chain({mini.out(p1, 4778), mini.wire(), mini.in(q, 6843)});
  mini.chain({mini.out(p2, 4778), mini.wire(), mini.in(q, 6867)});
  mini.finish();
  build(mini.device.get(), &mini.data, false, true);

  EXPECT_EQ(info->get_oports_unique_to_core(), OPS{op(tx_pld, 7851)});
  EXPECT_EQ(info->get_iports_unique_from_core(), IPS{ip(tx_pld, 9680)});
  const uint32_t x_id = graph().find_node_id(mini.gid(x));
  EXPECT_NE(msg_debug_captured().find("node id " + std::to_string(x_id) + " is  in a loop"), std::string::npos);
  EXPECT_TRUE(info->get_bundle_oports().empty());
  EXPECT_TRUE(info->get_bundle_iports().empty());
}

TEST_F(HssiDeviceInfoTest, SharedCoreInputsOfTheGeneratedDevice) {
  build_tv({}, false, true);
  EXPECT_EQ(info->get_num_shared_pld_iports(), 0u);  // TV mode builds no groups

  build_tv({}, true, true);
  const IPS pair = {ip(1898, 6888, 0), ip(1898, 6888, 1)};
  for (const IP& p : pair) {
    ASSERT_NE(info->find_shared_pld_iport_group(p), nullptr);
    EXPECT_EQ(*info->find_shared_pld_iport_group(p), pair);
    EXPECT_EQ(info->get_shared_pld_iport(p), ip(1898, 6888, 0));
  }
  const IP alone = ip(1898, 9680);
  EXPECT_EQ(&info->get_shared_pld_iport(alone), &alone);

  // A core-driven hub that reaches all eight PLD-PCS input bits of every channel joins them, and
  // the pair above, into one group; its wires are bypassed, so the hub feeds the ports directly.
  TV_CONFIG hub;
  hub.strips = 2;
  hub.core_hub = true;
  build_tv(hub, true, true);
  const IPS eight = {ip(1896, 6842), ip(1896, 6867), ip(1896, 9653, 0), ip(1896, 9653, 1),
                     ip(1898, 6883), ip(1898, 6888, 0), ip(1898, 6888, 1), ip(1898, 9680)};
  EXPECT_EQ(info->get_num_shared_pld_iports(), 8u);
  for (const IP& p : eight) {
    ASSERT_NE(info->find_shared_pld_iport_group(p), nullptr);
    EXPECT_EQ(*info->find_shared_pld_iport_group(p), eight);
    EXPECT_EQ(info->get_shared_pld_iport(p), ip(1896, 6842));
  }
  uint32_t widest = 0;
  for (uint32_t id = 1; id < graph().get_num_nodes(); ++id) {
    if (graph().get_fanout_size(id) > graph().get_fanout_size(widest)) widest = id;
  }
  ASSERT_EQ(graph().get_fanout_size(widest), 8u * 12u);
  for (uint32_t i = 0; i < 8u * 12u; ++i) EXPECT_NE(graph().get_node_flags(graph().get_fanout(widest, i)) & HSSI_RG_IPORT_RE, 0u);
}

// Muxes driven by the core feed {6888[0], 6888[1]} and {6888[1], 9680}: one group of three.
TEST_F(HssiDeviceInfoTest, SharedCoreInputGroupsGrowByUnion) {
  MINI_DEVICE mini;
  const auto tx_pld = DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE;
  mini.element(tx_pld, {{DYGR_PORT_INPUT, 6888, 2}, {DYGR_PORT_INPUT, 9680}});
  const int a = mini.block(tx_pld);
  const int m1 = mini.wire();
  const int m2 = mini.wire();
  mini.edge(mini.re(tv::E_CSRC), m1);
  mini.edge(mini.re(tv::E_CSRC), m2);
  mini.edge(m1, mini.in(a, 6888, 0));
  mini.edge(m1, mini.in(a, 6888, 1));
  mini.edge(m2, mini.in(a, 6888, 1));
  mini.edge(m2, mini.in(a, 9680));
  mini.finish();
  build(mini.device.get(), &mini.data, true, true);
  const IPS all = {ip(tx_pld, 6888, 0), ip(tx_pld, 6888, 1), ip(tx_pld, 9680)};
  EXPECT_EQ(info->get_num_shared_pld_iports(), 3u);
  for (const IP& p : all) {
    ASSERT_NE(info->find_shared_pld_iport_group(p), nullptr);
    EXPECT_EQ(*info->find_shared_pld_iport_group(p), all);
    EXPECT_EQ(info->get_shared_pld_iport(p), ip(tx_pld, 6888, 0));
  }
}

// A test-atom block standing in for an 8G TX PCS: its ports go to the test-atom tables (keyed by
// the element it stands for), which also hold the reverse of each other; a test-atom output that
// reaches a test-atom routing element drives every input and counts as reaching the core.
TEST_F(HssiDeviceInfoTest, TestAtomTables) {
  MINI_DEVICE mini;
  const auto tx_pcs = DEV_ELEMENT_HSSI_8G_TX_PCS;
  const auto tx_pma = DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE;
  const auto tx_pld = DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE;
  mini.element(tx_pcs, {{DYGR_PORT_OUTPUT, 4778}, {DYGR_PORT_INPUT, 6353}});
  mini.element(DEV_ELEMENT_TEST_ATOM, {{DYGR_PORT_OUTPUT, 4778}, {DYGR_PORT_INPUT, 6353}});
  mini.element(tx_pma, {{DYGR_PORT_INPUT, 6843}});
  mini.element(tx_pld, {{DYGR_PORT_OUTPUT, 7792}, {DYGR_PORT_INPUT, 9680}});
  const int p = mini.block(tx_pcs);
  const int t = mini.block(DEV_ELEMENT_TEST_ATOM);
  const int q = mini.block(tx_pma);
  const int r = mini.block(tx_pld);
  mini.chain({mini.out(p, 4778), mini.wire(), mini.in(q, 6843)});
  mini.chain({mini.out(t, 4778), mini.wire(), mini.in(r, 9680)});
  mini.chain({mini.out(r, 7792), mini.wire(), mini.in(t, 6353)});
  mini.finish();
  mini.die->set_string_data(t, DEV_DIE_STRING_TEST_ATOM_ELEMENT, dstr_get_debug_string(tx_pcs));
  EXPECT_EQ(hssi_translate_element_of_gid(mini.die, static_cast<uint32_t>(t)), tx_pcs);

  build(mini.device.get(), &mini.data, false, false);
  EXPECT_EQ(*info->find_oport_dst_iport_set(op(tx_pcs, 4778)), IPS{ip(tx_pma, 6843)});
  EXPECT_TRUE(info->find_oport_dst_iport_set(op(tx_pld, 7792))->empty());  // reaches the test atom only
  EXPECT_EQ(*info->find_te_test_oport_dst_iport_set(op(tx_pcs, 4778)), IPS{ip(tx_pld, 9680)});
  EXPECT_EQ(*info->find_te_test_iport_src_oport_set(ip(tx_pcs, 6353)), OPS{op(tx_pld, 7792)});
  // Each table also holds the reverse of the other.
  EXPECT_EQ(*info->find_te_test_iport_src_oport_set(ip(tx_pld, 9680)), OPS{op(tx_pcs, 4778)});
  EXPECT_EQ(*info->find_te_test_oport_dst_iport_set(op(tx_pld, 7792)), IPS{ip(tx_pcs, 6353)});
  EXPECT_TRUE(info->te_test_iport_has_src_oport(op(tx_pld, 7792), ip(tx_pcs, 6353)));
  EXPECT_FALSE(info->te_test_iport_has_src_oport(op(tx_pcs, 4778), ip(tx_pcs, 6353)));
  EXPECT_TRUE(info->te_test_oport_reaches_iport(op(tx_pcs, 4778), ip(tx_pld, 9680)));
  EXPECT_FALSE(info->te_test_oport_reaches_iport(op(tx_pcs, 4778), ip(tx_pma, 6843)));
  EXPECT_FALSE(info->is_te_test_driving_oport(tx_pcs, static_cast<DB_OUTPUT_PORT_TYPE>(4778), 0));

  // With a test-atom routing element behind the test atom's output, that output drives.
  MINI_DEVICE driving;
  driving.element(DEV_ELEMENT_TEST_ATOM, {{DYGR_PORT_OUTPUT, 4778}});
  driving.element(tx_pma, {{DYGR_PORT_INPUT, 6843}});
  const int t2 = driving.block(DEV_ELEMENT_TEST_ATOM);
  const int q2 = driving.block(tx_pma);
  const int fan = driving.wire();
  driving.chain({driving.out(t2, 4778), fan, driving.in(q2, 6843)});
  driving.edge(fan, driving.re(MINI_DEVICE::TE_RE));
  driving.finish();
  driving.die->set_string_data(t2, DEV_DIE_STRING_TEST_ATOM_ELEMENT, dstr_get_debug_string(tx_pcs));
  build(driving.device.get(), &driving.data, false, false);
  EXPECT_TRUE(info->is_te_test_driving_oport(tx_pcs, static_cast<DB_OUTPUT_PORT_TYPE>(4778), 0));
  EXPECT_TRUE(info->is_oport_driven_by_core(tx_pcs, static_cast<DB_OUTPUT_PORT_TYPE>(4778), 0));
  EXPECT_TRUE(info->te_test_oport_reaches_iport(op(tx_pcs, 4778), ip(tx_pld, 9680)));
  EXPECT_EQ(*info->find_te_test_oport_dst_iport_set(op(tx_pcs, 4778)), IPS{ip(tx_pma, 6843)});

  // Without the test atom among the enabled elements its blocks (here under the strip) are
  // eliminated and there are no test-atom tables.
  ZTL_BOOL_VECTOR enabled = all_elements_enabled();
  enabled.set(DEV_ELEMENT_TEST_ATOM, false);
  build(mini.device.get(), &mini.data, false, false, enabled);
  EXPECT_TRUE(info->is_element_eliminated(DEV_ELEMENT_TEST_ATOM));
  EXPECT_TRUE(info->get_te_test_oport_dst_iport_map().empty());
  EXPECT_TRUE(info->get_te_test_iport_src_oport_map().empty());
  EXPECT_TRUE(info->find_oport_dst_iport_set(op(tx_pld, 7792))->empty());
}

// A test-atom routing element on the way (one fan-in, one fan-out) is not removed as a wire: the
// test atom's output still reaches it and drives.
TEST_F(HssiDeviceInfoTest, TestAtomRoutingElementsSurviveWireReduction) {
  MINI_DEVICE mini;
  const auto tx_pma = DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE;
  mini.element(DEV_ELEMENT_TEST_ATOM, {{DYGR_PORT_OUTPUT, 4778}});
  mini.element(tx_pma, {{DYGR_PORT_INPUT, 6843}});
  const int t = mini.block(DEV_ELEMENT_TEST_ATOM);
  const int q = mini.block(tx_pma);
  const int te_re = mini.re(MINI_DEVICE::TE_RE);
  mini.chain({mini.out(t, 4778), mini.wire(), te_re, mini.wire(), mini.in(q, 6843)});
  mini.finish();
  mini.die->set_string_data(t, DEV_DIE_STRING_TEST_ATOM_ELEMENT, dstr_get_debug_string(DEV_ELEMENT_HSSI_8G_TX_PCS));
  build(mini.device.get(), &mini.data, false, false);
  EXPECT_EQ(flags_of(mini.gid(te_re)) & (HSSI_RG_TE_TEST_RE | HSSI_RG_REDUCED), HSSI_RG_TE_TEST_RE);
  EXPECT_TRUE(info->is_te_test_driving_oport(DEV_ELEMENT_HSSI_8G_TX_PCS, static_cast<DB_OUTPUT_PORT_TYPE>(4778), 0));
}

// A test atom standing for the hard IP (an element that sorts after the test atom): the real hard
// IP's port with the same key follows the test atom's in the record order but stays out of the
// test-atom table.
TEST_F(HssiDeviceInfoTest, TestAtomGroupsTakeOnlyTestAtomBlocks) {
  MINI_DEVICE mini;
  const auto hip = DEV_ELEMENT_HSSI_GEN3_PCIE_HIP;
  const auto tx_pld = DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE;
  mini.element(DEV_ELEMENT_TEST_ATOM, {{DYGR_PORT_OUTPUT, 7047}});
  mini.element(hip, {{DYGR_PORT_OUTPUT, 7047}});
  mini.element(tx_pld, {{DYGR_PORT_INPUT, 6883}, {DYGR_PORT_INPUT, 9680}});
  const int t = mini.block(DEV_ELEMENT_TEST_ATOM);
  const int h = mini.block(hip);
  const int r = mini.block(tx_pld);
  mini.chain({mini.out(t, 7047), mini.wire(), mini.in(r, 9680)});
  mini.chain({mini.out(h, 7047), mini.wire(), mini.in(r, 6883)});
  mini.finish();
  mini.die->set_string_data(t, DEV_DIE_STRING_TEST_ATOM_ELEMENT, dstr_get_debug_string(hip));
  build(mini.device.get(), &mini.data, false, false);
  EXPECT_EQ(*info->find_te_test_oport_dst_iport_set(op(hip, 7047)), IPS{ip(tx_pld, 9680)});
  EXPECT_EQ(*info->find_oport_dst_iport_set(op(hip, 7047)), IPS{ip(tx_pld, 6883)});
}

TEST_F(HssiDeviceInfoTest, ListingsUseTheirTexts) {
  // The options it sets are read once per process.
  in_own_process([&] {
    for (const char* option : {"hssi_device_info_show_oport_dst_iport_set", "hssi_device_info_show_port_driven_by_core",
                               "hssi_device_info_show_unique_oport_to_dst_iport_map", "hssi_device_info_show_port_with_route_info"}) {
      cfg_set_value(option, "on");
    }
    build_tv({}, false, true);
    const std::string& out = msg_debug_captured();
    const std::string rx_pcs = dstr_get_debug_string(DEV_ELEMENT_HSSI_8G_RX_PCS);
    const std::string rx_pld = dstr_get_debug_string(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE);
    for (const std::string& text :
         {"(" + rx_pcs + ", OPORT_4778, 0) -> (" + rx_pld + ", IPORT_6842, 0)", std::string("Input ports driven by core routing elements"),
          "  " + rx_pld + ":\n    (IPORT_6867, 0)\n", std::string("Output ports driven by core routing elements"),
          std::string("Output port to input port unique mappings:"), std::string("Output port to core unique mappings:"),
          "OPORT has route info (" + rx_pcs + ", OPORT_4778, 0)", "IPORT has route info (" + rx_pld + ", IPORT_9653, 1)"}) {
      EXPECT_NE(out.find(text), std::string::npos) << text;
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Through the family utility

class HssiDeviceInfoUtilTest : public HssiFrameworkTest {};

TEST_F(HssiDeviceInfoUtilTest, TheUtilityBuildsTheViewOfTheCurrentDevice) {
  use_part("TV-S1");
  HSSI_UTIL* util = hssi_get_util();
  util->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, false, false);
  HSSI_DEVICE_INFO* first = util->get_device_info();
  EXPECT_TRUE(first->is_built());
  EXPECT_GT(first->get_routing_graph().get_num_nodes(), 0u);
  EXPECT_TRUE(first->is_section2_element(DEV_ELEMENT_HSSI_PMA_TX_CGB));
  // The owner that is done with it clears the graph and marks it unbuilt; the next request builds
  // a new view.
  first->get_routing_graph().clear();
  first->set_built(false);
  util->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, false, false);
  EXPECT_TRUE(util->get_device_info()->is_built());
  EXPECT_GT(util->get_device_info()->get_routing_graph().get_num_nodes(), 0u);
}

// The generated RW device in RW mode: its port tables answer what the netlist operations ask of
// it, and its tables pass the device-data checker.
TEST_F(HssiDeviceInfoTest, PortTablesOfTheGeneratedRwDevice) {
  RW_CONFIG config;
  config.strips = 2;
  HSSI_DEVICE_INFO& rw_info = build_rw(config);
  EXPECT_TRUE(HSSI_DEVICE_DATA_CHECKER(data.get(), &rw_info).run());

  auto dst = [&](int element, int oport) {
    const HSSI_DEVICE_INFO::IPORT_SET* set =
        rw_info.find_oport_dst_iport_set({static_cast<DEV_ELEMENT_ENUM>(element), static_cast<DB_OUTPUT_PORT_TYPE>(oport), 0});
    std::set<std::pair<int, int>> out;
    if (set != nullptr) {
      for (const HINF_ELEMENT_IPORT_INFO& p : *set) out.insert({p.element, p.port_type});
    }
    return out;
  };
  using SET = std::set<std::pair<int, int>>;
  EXPECT_EQ(dst(DEV_ELEMENT_HSSI_PMA_RX_BUF, rw::OPORT_RDLPBKP),
            (SET{{DEV_ELEMENT_CMU_FPLL, rw::IPORT_LC_REFCLK}, {rw::E_CDR_PLL, rw::IPORT_CDR_REFCLK}, {rw::E_CDR_PLL, rw::IPORT_CDR_RDLPBKP},
                 {rw::E_LC_PLL, rw::IPORT_LC_REFCLK}}));
  // The divider's clock also reaches the core clock buffer (its core-clock path).
  EXPECT_EQ(dst(DEV_ELEMENT_HSSI_REFCLK_DIVIDER, DB_OPORT_REFCLKOUT),
            (SET{{DEV_ELEMENT_CMU_FPLL, rw::IPORT_LC_REFCLK}, {rw::E_CDR_PLL, rw::IPORT_CDR_REFCLK}, {rw::E_LC_PLL, rw::IPORT_LC_REFCLK},
                 {DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_IPORT_CLKBUF_IN}}));
  EXPECT_EQ(dst(DEV_ELEMENT_HSSI_FXMM_INTERFACE, DB_OPORT_FXMM_OUT),
            (SET{{DEV_ELEMENT_CMU_FPLL, DB_IPORT_FPLL_FXMMCLK}, {DEV_ELEMENT_HSSI_PMA_RX_BUF, 3361}, {rw::E_CDR_PLL, 3361},
                 {DEV_ELEMENT_HSSI_PMA_TX_BUF, 3361}, {rw::E_LC_PLL, 3361}, {rw::E_MASTER_CGB, 3361}}));
  EXPECT_EQ(dst(DEV_ELEMENT_HSSI_PMA_RX_DESER, 7765), (SET{{DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_IPORT_CLKBUF_IN}}));
  EXPECT_EQ(dst(DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_OPORT_CLKBUF_OUT),
            (SET{{DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 6867}, {DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 9680}}));
  EXPECT_TRUE(rw_info.is_section2_element(rw::E_CDR_PLL));
  EXPECT_TRUE(rw_info.is_section2_element(DEV_ELEMENT_HSSI_PMA_UC));
}

// Port bits away from their block and a port that matches no netlist port, on the generated RW
// device: every bit of a bus port has its own record, on the routing element at the block's
// position moved by that bit's offsets (-bit, +bit), fed by the core like bit 0; the unmatched
// port of the TX buffer has no record, no route information and no place in the port tables,
// although the serializer drives its routing element.
TEST_F(HssiDeviceInfoTest, OffsetPortBitsAndUnmatchedPortsOfTheRwDevice) {
  RW_CONFIG config;
  config.strips = 2;
  config.offset_bus_bits = true;
  config.unmatched_ports = true;
  build_rw(config);
  const DYGR_PLACE_INFO* place = info->get_place_info();
  const DYGR_ROUTE_INFO* route = info->get_route_info();

  for (const auto& [element, type] : {std::pair{DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, 6888}, std::pair{DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, 9653}}) {
    SCOPED_TRACE(testing::Message() << "element " << element << ", port " << type);
    const auto records = iport_records(element, type);
    ASSERT_EQ(records.size(), 2u * static_cast<std::size_t>(config.channels()));
    std::set<uint32_t> gids;
    std::multiset<int> bits;
    for (const HSSI_PORT_RECORD* r : records) {
      gids.insert(r->m_re_gid);
      bits.insert(r->m_index);
      const DYGR_PLACE_BLOCK* block = place->get_block(static_cast<int>(r->m_blk_gid));
      const DYGR_ROUTE_RECORD re = route->get_route_record(static_cast<int>(r->m_re_gid));
      ASSERT_TRUE(re);
      EXPECT_EQ(re.get_x(), block->get_x() - r->m_index);
      EXPECT_EQ(re.get_y(), block->get_y() + r->m_index);
      EXPECT_EQ(re.get_sub_position(), block->get_sub_location());
      EXPECT_NE(flags_of(r->m_re_gid) & HSSI_RG_BUS_PORT_RE, 0u);
    }
    EXPECT_EQ(gids.size(), records.size());
    EXPECT_EQ(bits.count(1), static_cast<std::size_t>(config.channels()));
    for (int bit : {0, 1}) {
      EXPECT_FALSE(info->iport_lacks_route_info(ip(element, type, bit))) << bit;
      EXPECT_TRUE(info->is_iport_driven_by_core(E(element), static_cast<DB_INPUT_PORT_TYPE>(type), static_cast<uint16_t>(bit))) << bit;
    }
  }

  EXPECT_TRUE(iport_records(DEV_ELEMENT_HSSI_PMA_TX_BUF, rw::IPORT_UNMATCHED).empty());
  EXPECT_EQ(iport_records(DEV_ELEMENT_HSSI_PMA_TX_BUF, rw::IPORT_DATA_IN).size(), static_cast<std::size_t>(config.channels()));
  EXPECT_TRUE(info->iport_lacks_route_info(ip(DEV_ELEMENT_HSSI_PMA_TX_BUF, rw::IPORT_UNMATCHED)));
  EXPECT_EQ(*info->find_oport_dst_iport_set(op(DEV_ELEMENT_HSSI_PMA_TX_SER, 4778)), IPS{ip(DEV_ELEMENT_HSSI_PMA_TX_BUF, rw::IPORT_DATA_IN)});
}
