// The IQTXRX clock-routing builder's design side: link classes, the restrictions and pseudo-port
// self links before placement, and the routing-constraint text after placement, on a generated
// TERMOLAV device with a small hand-made design.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/periph/rcf.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "tests/hssi/hssi_tv_module_fixture.h"

namespace {

constexpr DEV_ELEMENT_ENUM k_deser = static_cast<DEV_ELEMENT_ENUM>(1890);        // RX driver 7765, unrotated
constexpr DEV_ELEMENT_ENUM k_rx_pcs_pma = static_cast<DEV_ELEMENT_ENUM>(1895);   // RX driver 7795, rotated
constexpr DEV_ELEMENT_ENUM k_ser = static_cast<DEV_ELEMENT_ENUM>(1893);          // TX driver 7787, unrotated
constexpr DEV_ELEMENT_ENUM k_cdr_pll = static_cast<DEV_ELEMENT_ENUM>(1851);      // receiver 3169
constexpr DEV_ELEMENT_ENUM k_lc_pll = static_cast<DEV_ELEMENT_ENUM>(819);        // receiver 5432

// The helper of the TV module, with the channel pairs the test gives.
class PAIRING_HELPER : public HSSI_BUILDER_IQTXRX_PCLK_HELPER {
 public:
  using HSSI_BUILDER_IQTXRX_PCLK_HELPER::HSSI_BUILDER_IQTXRX_PCLK_HELPER;
  FPP_CELL* get_paired_channel_cell(FPP_CELL* cell) override {
    for (const auto& [a, b] : pairs) {
      if (cell == a) return b;
      if (cell == b) return a;
    }
    return nullptr;
  }
  std::vector<std::pair<FPP_CELL*, FPP_CELL*>> pairs;
};

// A router interface that refuses every text.
class REFUSING_RCF : public RCF_INTERFACE_WRAPPER {
 public:
  bool parse_rcf_string(const std::string&) override { return false; }
};

}  // namespace

class TvIqtxrxDesignTest : public TvModuleTest {
 protected:
  void SetUp() override {
    TvModuleTest::SetUp();
    create_device(config(1));
    m_helper = std::make_unique<PAIRING_HELPER>(m_module.get());
    PFLOW_ENV::get()->set_netlist(&m_netlist);
  }
  void TearDown() override {
    m_design.reset();
    m_helper.reset();
    TvModuleTest::TearDown();
  }
  HSSI_BUILDER_IQTXRX_PCLK* builder() const { return m_module->get_builder_iqtxrx_pclk(); }

  FPP_SYMBOL type_of(DEV_ELEMENT_ENUM element) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }
  FPP_SYMBOL oport(DEV_ELEMENT_ENUM element, int port) {
    return m_helper->oport_enum_to_symbol(element, static_cast<DB_OUTPUT_PORT_TYPE>(port), 0).second;
  }
  FPP_SYMBOL iport(DEV_ELEMENT_ENUM element, int port) {
    return m_helper->iport_enum_to_symbol(element, static_cast<DB_INPUT_PORT_TYPE>(port), 0).second;
  }
  // A cell of the element's type standing for a new atom of that name (with the output term).
  FPP_CELL* cell(DEV_ELEMENT_ENUM element, const std::string& name, FPP_CELL* parent = nullptr, int oport_type = -1) {
    CDB_ATOM_NODE* atom = m_netlist.create_atom(name, static_cast<CDB_ATOM_TYPE>(0), static_cast<CDB_ATOM_BASIC_TYPE>(0), element);
    if (oport_type >= 0) atom->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(oport_type));
    FPP_CELL* c = m_design->create_cell(type_of(element), name, atom->get_id());
    if (parent != nullptr) parent->add_child(c);
    return c;
  }
  FPP_CELL* channel(const char* type, const std::string& name) { return m_design->create_cell(sym(type), name); }
  FPP_SYMBOL pseudo(const FPP_CELL* c, const char* symbol) { return FPP_SYMBOL::lookup(c->type().text() + "." + symbol); }
  // The cell's live links to its own pseudo ports.
  int self_links(const FPP_CELL* c) {
    int n = 0;
    for (const FPP_LINK* l : c->get_links()) n += l->source_cell() == c && l->destination_cell() == c ? 1 : 0;
    return n;
  }
  bool has_self_link(const FPP_CELL* c, FPP_SYMBOL src_port, const char* symbol) {
    return m_design->find_link(c, src_port, c, pseudo(c, symbol)) != nullptr;
  }
  bool no_route_on(const FPP_CELL* c, FPP_SYMBOL port) {
    for (const FPP_PORT_RESTRICTION& r : c->port_restrictions(port)) {
      if (r.restriction == sym("HSSI_NO_IQTXRX_ROUTE")) return true;
    }
    return false;
  }
  // The receive channel's IQTXRX driver node (CH0 of the triplet for channel 0).
  FPP_RR_NODE* rx_driver(int channel_index) {
    return builder()->find_iqtxrx_drv_rr_node_for_channel(device(), location("HSSI_RX_CHANNEL_CLUSTER_" + std::to_string(channel_index)),
                                                          "CH%d_IQTXRXCLK_A_RE");
  }

  CDB_ATOM_NETLIST m_netlist;
  std::unique_ptr<FPP_DESIGN> m_design = std::make_unique<FPP_DESIGN>();
  std::unique_ptr<PAIRING_HELPER> m_helper;
};

TEST_F(TvIqtxrxDesignTest, LinkClasses) {
  FPP_CELL* rx = channel("HSSI_RX_CHANNEL_CLUSTER", "rx");
  FPP_CELL* deser = cell(k_deser, "deser", rx);
  FPP_CELL* pcs_pma = cell(k_rx_pcs_pma, "pcs_pma", rx);
  FPP_CELL* ser = cell(k_ser, "ser");
  FPP_CELL* cdr = cell(k_cdr_pll, "cdr");
  FPP_CELL* lc = cell(k_lc_pll, "lc");
  FPP_CELL* other = m_design->create_cell(sym("IO_PAD"), "pad");
  struct CASE {
    FPP_LINK* link;
    int expected;
  };
  const CASE cases[] = {
      {FPP_LINK::create(deser, oport(k_deser, 7765), cdr, iport(k_cdr_pll, 3169)), 1},    // RX, unrotated port
      {FPP_LINK::create(pcs_pma, oport(k_rx_pcs_pma, 7795), lc, iport(k_lc_pll, 5432)), 2},  // RX, port of the rotation group
      {FPP_LINK::create(ser, oport(k_ser, 7787), lc, iport(k_lc_pll, 5432)), 4},          // TX, unrotated port
      {FPP_LINK::create(deser, oport(k_deser, 7765), other, iport(k_cdr_pll, 3169)), 0},  // destination is no receiver
      {FPP_LINK::create(deser, oport(k_deser, 7765), cdr, iport(k_cdr_pll, 9284)), 0},    // not the receiving port
      {FPP_LINK::create(cdr, oport(k_deser, 7765), lc, iport(k_lc_pll, 5432)), 0},        // source is no driver
  };
  for (const CASE& c : cases) EXPECT_EQ(builder()->classify_link(c.link, device(), m_helper.get()), c.expected) << c.link->cname();
  EXPECT_EQ(builder()->channel_usage(rx, device(), m_helper.get(), true), 3);  // the deserializer's and the interface's
}

TEST_F(TvIqtxrxDesignTest, RestrictionSymbols) {
  struct CASE {
    int link_class, usage;
    const char* expected;  // null: no restriction
  };
  const CASE cases[] = {
      {1, 1, "IPORT_IQTXRX_A_DRIVER_ENABLE"}, {2, 3, "IPORT_IQTXRX_A_DRIVER_DISABLE"}, {4, 4, "IPORT_IQTXRX_B_DRIVER_ENABLE"},
      {8, 9, "IPORT_IQTXRX_B_DRIVER_DISABLE"}, {1, 5, nullptr},                          {8, 13, nullptr},
      {2, 6, "IPORT_IQTXRX_A_DRIVER_DISABLE"},
  };
  for (const CASE& c : cases) {
    const FPP_SYMBOL s = builder()->restriction_symbol(c.link_class, c.usage);
    EXPECT_EQ(s ? s.text() : std::string("null"), c.expected != nullptr ? c.expected : "null") << c.link_class << " " << c.usage;
  }
  EXPECT_EQ(expect_internal_error([&] { builder()->restriction_symbol(3, 3); }).text(), "There can only be one output source for a link");
  EXPECT_EQ(expect_internal_error([&] { builder()->restriction_symbol(1, 4); }).text(),
            "The output for the link must be included in the output set for the channel");
}

// A receive channel's driver: its IQTXRX link stays and gets the self link to the ENABLE pseudo
// port; every other link is made again and its destination port kept off the lines. An IQTXRX
// link that shares its port pair with a removed link is made again too.
TEST_F(TvIqtxrxDesignTest, ReceiveChannelRestrictions) {
  FPP_CELL* rx = channel("HSSI_RX_CHANNEL_CLUSTER", "rx");
  FPP_CELL* deser = cell(k_deser, "deser", rx);
  FPP_CELL* cdr = cell(k_cdr_pll, "cdr");
  FPP_CELL* pad = m_design->create_cell(sym("IO_PAD"), "pad");
  FPP_CELL* core = m_design->create_cell(FPP_SYMBOL::use("CORE_BLOCK"), "core");
  const FPP_SYMBOL clock = oport(k_deser, 7765);
  const FPP_SYMBOL refclk = iport(k_cdr_pll, 3169);
  FPP_LINK* iqtxrx = FPP_LINK::create(deser, clock, cdr, refclk);
  FPP_LINK* same_ports = FPP_LINK::create(deser, clock, pad, refclk);        // class 0 on the IQTXRX link's ports
  FPP_LINK* to_core = FPP_LINK::create(deser, oport(k_deser, 7766), core, FPP_SYMBOL::use("CORE_IN"), 3);
  FPP_LINK* into = FPP_LINK::create(core, FPP_SYMBOL::use("CORE_OUT"), deser, iport(k_deser, 100));  // entering the driver

  EXPECT_TRUE(builder()->create_design(device(), m_design.get(), m_helper.get()));
  EXPECT_TRUE(same_ports->is_removed());
  EXPECT_TRUE(to_core->is_removed());
  EXPECT_TRUE(into->is_removed());
  EXPECT_NE(m_design->find_link(deser, clock, cdr, refclk), nullptr) << "the IQTXRX link is lost";
  EXPECT_FALSE(no_route_on(cdr, refclk));
  EXPECT_TRUE(has_self_link(deser, clock, "IPORT_IQTXRX_A_DRIVER_ENABLE"));
  EXPECT_EQ(self_links(deser), 1);
  // Made again (with link type 0), destination kept off the lines.
  const FPP_LINK* again = m_design->find_link(deser, oport(k_deser, 7766), core, FPP_SYMBOL::use("CORE_IN"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->type(), 0);
  EXPECT_NE(m_design->find_link(deser, clock, pad, refclk), nullptr);
  EXPECT_NE(m_design->find_link(core, FPP_SYMBOL::use("CORE_OUT"), deser, iport(k_deser, 100)), nullptr);
  EXPECT_TRUE(no_route_on(pad, refclk));
  EXPECT_TRUE(no_route_on(core, FPP_SYMBOL::use("CORE_IN")));
  EXPECT_TRUE(no_route_on(deser, iport(k_deser, 100)));
  (void)iqtxrx;
}

// A rotated-port link ties to DISABLE; a channel pair that uses both unrotated drivers gets no
// self link; a driver outside every channel takes only its own links' classes, whatever the
// cells before it used.
TEST_F(TvIqtxrxDesignTest, UsageOfChannelPairsAndLoneCells) {
  FPP_CELL* rx = channel("HSSI_RX_CHANNEL_CLUSTER", "rx");
  FPP_CELL* tx = channel("HSSI_TX_CHANNEL_CLUSTER", "tx");
  m_helper->pairs.emplace_back(rx, tx);
  FPP_CELL* paired_deser = cell(k_deser, "paired_deser", rx);
  FPP_CELL* lone_deser = cell(k_deser, "lone_deser");
  FPP_CELL* ser = cell(k_ser, "ser", tx);
  FPP_CELL* rx2 = channel("HSSI_RX_CHANNEL_CLUSTER", "rx2");
  FPP_CELL* rotated = cell(k_rx_pcs_pma, "pcs_pma", rx2);
  FPP_CELL* cdr = cell(k_cdr_pll, "cdr");
  FPP_CELL* lc = cell(k_lc_pll, "lc");
  FPP_LINK::create(paired_deser, oport(k_deser, 7765), cdr, iport(k_cdr_pll, 3169));
  FPP_LINK::create(lone_deser, oport(k_deser, 7765), cdr, iport(k_cdr_pll, 3169));
  FPP_LINK::create(ser, oport(k_ser, 7787), lc, iport(k_lc_pll, 5432));
  FPP_LINK::create(rotated, oport(k_rx_pcs_pma, 7795), lc, iport(k_lc_pll, 5432));
  ASSERT_EQ(builder()->channel_usage(rx, device(), m_helper.get(), true), 5);

  EXPECT_TRUE(builder()->create_design(device(), m_design.get(), m_helper.get()));
  EXPECT_EQ(self_links(paired_deser), 0);
  EXPECT_EQ(self_links(ser), 0);
  EXPECT_TRUE(has_self_link(lone_deser, oport(k_deser, 7765), "IPORT_IQTXRX_A_DRIVER_ENABLE"));
  EXPECT_TRUE(has_self_link(rotated, oport(k_rx_pcs_pma, 7795), "IPORT_IQTXRX_A_DRIVER_DISABLE"));
  EXPECT_EQ(self_links(rotated), 1);
}

// ---------------------------------------------------------------------------------------------
// Routing constraints

class TvIqtxrxConstraintTest : public TvIqtxrxDesignTest {
 protected:
  // One receive driver signal with two destinations (the CDR PLL and the LC PLL), routed through
  // the channel's driver; the deserializer's atom is named `deser_name`.
  void make_routed_signal(const std::string& deser_name) {
    FPP_CELL* rx = channel("HSSI_RX_CHANNEL_CLUSTER", "rx");
    FPP_CELL* deser = cell(k_deser, deser_name, rx, 7765);
    FPP_CELL* cdr = cell(k_cdr_pll, "top|cdr", nullptr);
    FPP_CELL* lc = cell(k_lc_pll, "top|lc", nullptr);
    FPP_RR_NODE* driver = rx_driver(0);
    ASSERT_NE(driver, nullptr);
    const std::vector<FPP_RR_NODE*> route{driver, driver->fanout().front()};
    FPP_LINK::create(deser, oport(k_deser, 7765), cdr, iport(k_cdr_pll, 3169))->set_route(route);
    FPP_LINK::create(deser, oport(k_deser, 7765), lc, iport(k_lc_pll, 5432))->set_route(route);
    // Not routed: no constraint.
    FPP_LINK::create(deser, oport(k_deser, 7765), cell(k_cdr_pll, "top|cdr2"), iport(k_cdr_pll, 3169));
    // A self link to the pseudo port is no destination, even when routed.
    FPP_LINK::create(deser, oport(k_deser, 7765), deser, pseudo_port("IPORT_IQTXRX_A_DRIVER_ENABLE"))->set_route(route);
  }
  FPP_SYMBOL pseudo_port(const char* symbol) { return FPP_SYMBOL::use(type_of(k_deser).text() + "." + symbol); }
  bool write() { return builder()->write_routing_constraints(device(), m_design.get(), m_helper.get()); }
  const std::string& text() const { return builder()->get_routing_constraints(); }
  std::string driver_name() { return driver_name_of(rx_driver(0)); }
  static std::string driver_name_of(const FPP_RR_NODE* driver) {
    const DYGR_ROUTE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    const DYGR_ROUTE_RECORD record = info->get_route_record(driver->gid());
    return info->get_blc_identifiers(record.get_element_type(), record.get_index());
  }
  static std::string header() { return "section global_data {\n\tdevice = TV-TEST;\n}\n\n"; }
};

TEST_F(TvIqtxrxConstraintTest, OneSignalTwoDestinations) {
  make_routed_signal("top|rx0|deser");
  EXPECT_TRUE(write());
  const std::string d = driver_name();
  EXPECT_EQ(d.rfind("CH0_IQTXRXCLK_A_RE", 0), 0u) << d;
  EXPECT_EQ(text(), header() + "signal_name = top|rx0|deser:7765/0 {\n"
                               "\tzero_or_more, *;\n\t" + d + ";\n\tzero_or_more, *;\n\tdest = ( top|cdr , IPORT_3169 );\n\n"
                               "\tbranch_anywhere;\n"
                               "\tzero_or_more, *;\n\t" + d + ";\n\tzero_or_more, *;\n\tdest = ( top|lc , IPORT_5432 );\n\n"
                               "}\n\n");
}

// A design without IQTXRX links: the header alone, and nothing for the router.
TEST_F(TvIqtxrxConstraintTest, NoSignalNothingForTheRouter) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_hssi_builder_iqtxrx_pclk_load_rcf_for_vpr", "on");
    RCF_INTERFACE_WRAPPER rcf;
    PFLOW_ENV::get()->set_dynamic_router_constraints(&rcf);
    cell(k_deser, "lone", nullptr, 7765);
    EXPECT_TRUE(write());
    EXPECT_EQ(text(), header());
    EXPECT_EQ(rcf.parse_count(), 0);
  });
}

// Instance names holding the syntax's delimiters are quoted: the router reads back exactly the
// signal and destinations that were meant, and no more.
TEST_F(TvIqtxrxConstraintTest, HostileInstanceNamesCannotChangeTheConstraints) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_hssi_builder_iqtxrx_pclk_load_rcf_for_vpr", "on");
    RCF_INTERFACE_WRAPPER rcf;
    PFLOW_ENV::get()->set_dynamic_router_constraints(&rcf);
    const std::string hostile = "top|a} signal_name = evil { dest = ( x , y );\n|\"q\\";
    make_routed_signal(hostile);
    EXPECT_TRUE(write());
    ASSERT_EQ(rcf.parse_count(), 1);
    ASSERT_EQ(rcf.get_signals().size(), 1u) << rcf.last_error() << "\n" << text();
    const RCF_SIGNAL& signal = rcf.get_signals()[0];
    EXPECT_EQ(signal.name, hostile + ":7765/0");
    ASSERT_EQ(signal.destinations.size(), 2u);
    EXPECT_EQ(signal.destinations[0].atom, "top|cdr");
    EXPECT_EQ(signal.destinations[0].path, (std::vector<std::string>{driver_name()}));
    EXPECT_FALSE(signal.destinations[0].branch_anywhere);
    EXPECT_EQ(signal.destinations[1].atom, "top|lc");
    EXPECT_EQ(signal.destinations[1].port, "IPORT_5432");
    EXPECT_TRUE(signal.destinations[1].branch_anywhere);
  });
}

// The router refusing the text is reported to the user, and the step fails; no internal error.
TEST_F(TvIqtxrxConstraintTest, RefusedTextIsAUserError) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_hssi_builder_iqtxrx_pclk_load_rcf_for_vpr", "on");
    REFUSING_RCF rcf;
    PFLOW_ENV::get()->set_dynamic_router_constraints(&rcf);
    make_routed_signal("top|rx0|deser");
    EXPECT_FALSE(write());
    ASSERT_EQ(msg_log().size(), 1u);
    EXPECT_EQ(msg_log()[0].type, MSG_POST_TYPE_ERROR);
    EXPECT_EQ(msg_log()[0].id_name, "EHSSI_HSSI_INSTANCE_NAME");
    EXPECT_EQ(msg_log()[0].text.rfind("Cannot parse auto-generated RCF constraints for IQTXRX", 0), 0u) << msg_log()[0].text;
  });
}

TEST_F(TvIqtxrxConstraintTest, LoadingWithoutARouterIsAnInternalError) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_hssi_builder_iqtxrx_pclk_load_rcf_for_vpr", "on");
    make_routed_signal("top|rx0|deser");
    EXPECT_EQ(expect_internal_error([&] { write(); }).text(), "hard_rcf != NULL");
  });
}

TEST_F(TvIqtxrxConstraintTest, WrittenToTheFile) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_hssi_builder_iqtxrx_pclk_write_rcf_to_file", "on");
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("iqtxrx_rcf_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "db");
    std::filesystem::current_path(dir);
    // Into the database directory, replacing an older file there; nothing in the working directory.
    gen_set_db_dir_path((dir / "db").string());
    { std::ofstream(dir / "db" / "ftv_hssi_iqtxrx_pclk.rcf") << "an older, longer file that must not survive\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"; }
    make_routed_signal("top|rx0|deser");
    EXPECT_TRUE(write());
    std::ifstream file(dir / "db" / "ftv_hssi_iqtxrx_pclk.rcf");
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_FALSE(std::filesystem::exists(dir / "ftv_hssi_iqtxrx_pclk.rcf"));
    gen_reset_dir_paths();
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(content.str(), text());
    EXPECT_EQ(content.str().rfind(header(), 0), 0u);
    EXPECT_NE(content.str().find("signal_name = top|rx0|deser:7765/0 {"), std::string::npos);
  });
}

// A port of the RX clock rotation group may have been rotated: the signal is the output of the
// atom placed where the route starts, not the cell's own atom's.
TEST_F(TvIqtxrxConstraintTest, RotatedPortNamesTheAtomWhereTheRouteStarts) {
  constexpr DEV_ELEMENT_ENUM k_pld_pcs = static_cast<DEV_ELEMENT_ENUM>(1896);
  FPP_CELL* rx = channel("HSSI_RX_CHANNEL_CLUSTER", "rx");
  FPP_CELL* pcs_pma = cell(k_rx_pcs_pma, "top|rx0|pcs_pma", rx, 7795);
  FPP_CELL* placed = cell(k_pld_pcs, "top|rx0|pld_pcs", nullptr, 7829);
  FPP_CELL* cdr = cell(k_cdr_pll, "top|cdr");
  FPP_LOCATION* pld_location = location("HSSI_RX_CHANNEL_CLUSTER_0")->child(type_of(k_pld_pcs));
  ASSERT_NE(pld_location, nullptr);
  m_design->place(placed, pld_location);
  // The routing node of the placed block's output 7829, bit 0.
  FPP_RR_NODE* start = device()->get_rr_node_by_payload(HSSI_BUILDER_IQTXRX_PCLK::port_global_id(pld_location->gid(), DYGR_PORT_OUTPUT, 7829, 0));
  ASSERT_NE(start, nullptr);
  FPP_LINK::create(pcs_pma, oport(k_rx_pcs_pma, 7795), cdr, iport(k_cdr_pll, 3169))->set_route({start, rx_driver(0)});
  EXPECT_TRUE(write());
  EXPECT_NE(text().find("signal_name = top|rx0|pld_pcs:7829/0 {\n"), std::string::npos) << text();
  EXPECT_EQ(text().find("pcs_pma"), std::string::npos) << text();
}

// A reference-clock mux destination is named by its PLL_REFCLK_SELECT descendant's atom (none:
// no destination); a serializer's signal also reaches what other cells at its location drive.
TEST_F(TvIqtxrxConstraintTest, RefclkMuxDestinationAndSharedSerializerLocation) {
  constexpr DEV_ELEMENT_ENUM k_refclk_mux = static_cast<DEV_ELEMENT_ENUM>(1907);
  FPP_CELL* tx = channel("HSSI_TX_CHANNEL_CLUSTER", "tx");
  FPP_CELL* ser = cell(k_ser, "top|tx0|ser", tx, 7787);
  FPP_CELL* sharer = m_design->create_cell(type_of(k_ser), "sharer");  // no atom
  FPP_LOCATION* ser_location = location("HSSI_TX_CHANNEL_CLUSTER_0")->child(type_of(k_ser));
  ASSERT_NE(ser_location, nullptr);
  m_design->place(ser, ser_location);
  m_design->place(sharer, ser_location);
  FPP_RR_NODE* driver = builder()->find_iqtxrx_drv_rr_node_for_channel(device(), location("HSSI_TX_CHANNEL_CLUSTER_0"), "CH%d_IQTXRXCLK_B_RE");
  ASSERT_NE(driver, nullptr);
  const FPP_SYMBOL mux_input = iport(k_refclk_mux, DB_IPORT_IQTXRXCLKIN);
  FPP_CELL* mux = m_design->create_cell(type_of(k_refclk_mux), "mux");
  m_netlist.create_atom("top|refsel", static_cast<CDB_ATOM_TYPE>(0), static_cast<CDB_ATOM_BASIC_TYPE>(0), k_lc_pll);  // the select cell's atom
  FPP_CELL* select = m_design->create_cell(sym("PLL_REFCLK_SELECT"), "select", m_netlist.find_atom("top|refsel")->get_id());
  mux->add_child(select);
  FPP_CELL* bare_mux = m_design->create_cell(type_of(k_refclk_mux), "bare_mux");
  FPP_LINK::create(sharer, oport(k_ser, 7787), mux, mux_input)->set_route({driver});
  FPP_LINK::create(sharer, oport(k_ser, 7787), bare_mux, mux_input)->set_route({driver});
  EXPECT_TRUE(write());
  EXPECT_EQ(text(), header() + "signal_name = top|tx0|ser:7787/0 {\n\tzero_or_more, *;\n\t" + driver_name_of(driver) +
                        ";\n\tzero_or_more, *;\n\tdest = ( top|refsel , IPORT_7018 );\n\n}\n\n");
}
