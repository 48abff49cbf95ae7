// The transmit-deskew operation: bonded interfaces found along the 8G TX PCS bonding chains, the
// settings table and its delay map per speed grade and corners, the timing walk through the CGB,
// master-CGB and reference-clock stages, the setting choice and its write, and what it does with
// unknown delays, rings, preserved serializers, a CDR PLL as transmit PLL and unknown speed grades.
#include "periph/hssi/hssi_rw_tx_deskew_op.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/device/dev_operating_conditions.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_hssi_netlist_util.h"
#include "host/periph/tdb.h"
#include "periph/hssi/hssi_netlist_util.h"
#include "tests/hssi/hssi_framework_fixture.h"

class HSSI_RW_TX_DESKEW_OP_TEST_PEER {
 public:
  using IMPL = HSSI_RW_TX_DESKEW_OP_IMPL;
  static const std::vector<IMPL::CHANNELS*>& interfaces(const IMPL& op) { return op.m_bonded_interfaces; }
  static const std::vector<int32_t>& delays(const IMPL& op, int power_mode) { return op.m_setting_delays[power_mode]; }
  static void set_delays(IMPL& op, int power_mode, std::vector<int32_t> delays) { op.m_setting_delays[power_mode] = std::move(delays); }
  static void build_map(IMPL& op) { op.build_setting_delay_map(); }
  static const HSSI_RW_TX_DESKEW_OP_DESKEW_SETTINGS_DELAY* row(const IMPL& op, int speed, int temperature, int power_mode) {
    return op.find_deskew_settings_delay_for_operating_conditions(static_cast<DEV_SPEED_GRADE_ENUM>(speed), temperature,
                                                                  static_cast<CDB_PM_POWER_MODE_ENUM>(power_mode));
  }
  static void set_deskew(const IMPL& op, const CUT_HSSI_CLUSTER* channel, int extra_ps) { op.compute_and_set_deskew_for_channel(channel, extra_ps); }
  static bool bound(const IMPL& op) { return op.m_tdb_netlist != nullptr || op.m_tdb_utility != nullptr || op.m_amu != nullptr; }
};

namespace {

using PEER = HSSI_RW_TX_DESKEW_OP_TEST_PEER;

constexpr auto TEST_FAMILY = static_cast<DEV_FAMILY_ENUM>(87);
constexpr auto TEST_DEVICE = static_cast<DEV_DEVICE_ENUM>(8701);
constexpr auto TEST_PART = static_cast<DEV_PART_ENUM>(87011);

constexpr int E_TX_PCS = 1883, E_TX_BUF = 1891, E_CGB = 1892, E_SER = 1893, E_DIVIDER = 1894, E_MCGB = 1947;
constexpr int E_FPLL = 1342, E_LC_PLL = 1948, E_CDR_PLL = 1946, E_IBUF = 606;
constexpr int OUT_UP = 7569, IN_FROM_BELOW = 6553, OUT_DOWN = 7568, IN_FROM_ABOVE = 6554;
constexpr int CGB_CLOCK = 9471, CGB_X1 = 6801, CGB_XN = 6813, MCGB_IN = 9633, PLL_REFCLK = 3156, DIV_IN = 9632, DIV_IN_B = 9634;
constexpr int OUT_CLK = 5101;  // the clock output of masters, PLLs, dividers and buffers

// The test family's tables: the transmit channel cluster (TX PCS and CGB into the serializer, the
// serializer into the TX buffer), the bonding-chain record, and the input selects.
void fill_test_family(HINF_DEVICE_DATA* data) {
  auto e = [](int v) { return static_cast<DEV_ELEMENT_ENUM>(v); };
  auto ip = [](int v) { return static_cast<DB_INPUT_PORT_TYPE>(v); };
  auto op = [](int v) { return static_cast<DB_OUTPUT_PORT_TYPE>(v); };
  constexpr auto NONE = HINF_CLUSTER_TYPE_NONE;
  data->netlist_clustering_infos() = {{HINF_CLUSTER_TYPE_TX_CHANNEL,
                                       {{e(E_TX_PCS), op(4778), NONE, e(E_SER), ip(6353), NONE},
                                        {e(E_CGB), op(4194), NONE, e(E_SER), ip(3077), NONE},
                                        {e(E_SER), op(4778), NONE, e(E_TX_BUF), ip(6353), NONE}}}};
  data->set_bonding_chain_port_record({{OUT_DOWN, IN_FROM_ABOVE, OUT_UP, IN_FROM_BELOW}});
  auto select = [&](int element, int parameter, std::vector<std::pair<int, int>> ports) {
    HINF_IPORT_ROTATION_INFO info{e(element), {}, {ip(ports.front().first), 0}};
    info.select_parameter = parameter;
    for (auto [port, value] : ports) {
      info.iports.push_back({ip(port), 0});
      info.select_values.push_back(value);
    }
    data->iport_select_infos().push_back(info);
  };
  select(E_CGB, 8951, {{CGB_X1, 0}, {CGB_XN, 3}});
  select(E_MCGB, 8679, {{MCGB_IN, 0}});
  select(E_DIVIDER, 8748, {{DIV_IN, 0}});
  select(E_DIVIDER, 7815, {{DIV_IN, 0}, {DIV_IN_B, 1}});
  select(E_DIVIDER, 7816, {{DIV_IN, 0}, {DIV_IN_B, 1}});
}

struct CHANNEL {
  CDB_ATOM_NODE* pcs;
  CDB_ATOM_NODE* cgb;
  CDB_ATOM_NODE* ser;
  CDB_ATOM_NODE* buf;
};

}  // namespace

class HssiRwTxDeskewOpTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    hinf_register_device_data_filler(TEST_FAMILY, fill_test_family);
    hssi_install_netlist_util_factory();
    use_part_timing(12, DEV_TIMING_MODEL_SLOW_100C, DEV_TIMING_MODEL_FAST_M40C);
  }
  void TearDown() override {
    tdc_set_accessories(nullptr);
    HssiFrameworkTest::TearDown();
  }

  // Makes a device of the test family current, whose part has the speed grade and corners.
  static void use_part_timing(int speed, DEV_TIMING_MODEL_ENUM slow, DEV_TIMING_MODEL_ENUM fast) {
    DEV_PART_MANAGER::PART_RECORD record;
    record.speed_grade = static_cast<DEV_SPEED_GRADE_ENUM>(speed);
    DEV_PART_MANAGER::register_part(TEST_PART, record);
    DEV_OPERATING_CONDITIONS::register_part(TEST_PART, slow, fast);
    DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>("T", std::make_unique<DEV_BASIC_INFO>(TEST_DEVICE, TEST_FAMILY),
                                                                  std::make_unique<DEV_PART_INFO>(TEST_PART)));
  }

  CDB_ATOM_NODE* atom(const std::string& name, int element) {
    return netlist.create_atom(name, CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, static_cast<DEV_ELEMENT_ENUM>(element));
  }
  static CDB_ATOM_OTERM* out(CDB_ATOM_NODE* a, int port) { return a->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(port)); }
  static CDB_ATOM_ITERM* in(CDB_ATOM_NODE* a, int port) { return a->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(port)); }
  static void connect(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport) { out(src, oport)->insert_fanout(in(dst, iport)); }
  static void set_enum(CDB_ATOM_NODE* a, int parameter, int value) {
    cga_current_interface()->set_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(parameter), value);
  }
  static int deskew_of(const CHANNEL& c) {
    int value = -1;
    cga_current_interface()->get_enum_data(c.ser, static_cast<CGA_ENUM_DATA_ENUM>(8957), &value);
    return value;
  }

  // A transmit channel: its TX PCS, CGB (x1 input selected), serializer and TX buffer.
  CHANNEL channel(const std::string& name) {
    CHANNEL c{atom(name + "|pcs", E_TX_PCS), atom(name + "|cgb", E_CGB), atom(name + "|ser", E_SER), atom(name + "|buf", E_TX_BUF)};
    connect(c.pcs, 4778, c.ser, 6353);
    connect(c.cgb, 4194, c.ser, 3077);
    connect(c.ser, 4778, c.buf, 6353);
    out(c.cgb, CGB_CLOCK);
    set_enum(c.cgb, 8951, 0);
    set_enum(c.buf, 7738, 0);
    return c;
  }
  // Bonds `upper` above `lower` in both directions.
  static void bond(const CHANNEL& lower, const CHANNEL& upper) {
    connect(lower.pcs, OUT_UP, upper.pcs, IN_FROM_BELOW);
    connect(upper.pcs, OUT_DOWN, lower.pcs, IN_FROM_ABOVE);
  }

  // Timing: an edge between two terms' nodes whose early and late delays average `ps`.
  void timing_edge(TDB_NODE* src, TDB_NODE* dst, double ps) {
    timing.create_edge(src, dst, TAPI_TIMING_EDGE_DELAYS::of(static_cast<float>((ps - 2) * 1e-12), static_cast<float>((ps + 2) * 1e-12)));
  }
  void wire(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport, double ps) {
    connect(src, oport, dst, iport);
    timing_edge(timing.get_or_create_node(out(src, oport)), timing.get_or_create_node(in(dst, iport)), ps);
  }
  void cell(CDB_ATOM_NODE* a, int iport, int oport, double ps) {
    timing_edge(timing.get_or_create_node(in(a, iport)), timing.get_or_create_node(out(a, oport)), ps);
  }

  void install_timing() {
    accessories = TDC_ACCESSORIES(&timing);
    tdc_set_accessories(&accessories);
  }

  // Names of the interfaces' channels (the TX PCS paths), interface by interface.
  static std::vector<std::vector<std::string>> interface_names(const HSSI_RW_TX_DESKEW_OP_IMPL& op) {
    std::vector<std::vector<std::string>> out;
    for (const auto* channels : PEER::interfaces(op)) {
      out.emplace_back();
      for (const CUT_HSSI_CLUSTER* c : *channels) out.back().push_back(c->find_atom(static_cast<DEV_ELEMENT_ENUM>(E_TX_PCS))->get_string_hpath());
    }
    return out;
  }

  CDB_ATOM_NETLIST netlist;
  TDB_NETLIST timing;
  TDC_ACCESSORIES accessories;
};

// ch1-ch2-ch3-ch4 with ch1 at the bottom and ch2 listed first: one interface, up from ch2 (ch3,
// ch4), down (ch1), then ch2. An unbonded channel, and a channel whose bonding output feeds two
// inputs (the walk ends there), form none. A second init is an internal error.
TEST_F(HssiRwTxDeskewOpTest, BondedInterfacesFollowTheChainUpThenDown) {
  CHANNEL ch2 = channel("ch2"), ch1 = channel("ch1"), ch3 = channel("ch3"), ch4 = channel("ch4");
  bond(ch1, ch2);
  bond(ch2, ch3);
  bond(ch3, ch4);
  channel("lone");
  CHANNEL fork = channel("fork"), left = channel("left"), right = channel("right");
  connect(fork.pcs, OUT_UP, left.pcs, IN_FROM_BELOW);
  connect(fork.pcs, OUT_UP, right.pcs, IN_FROM_BELOW);
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  EXPECT_TRUE(op.init());
  EXPECT_EQ(interface_names(op), (std::vector<std::vector<std::string>>{{"ch3|pcs", "ch4|pcs", "ch1|pcs", "ch2|pcs"}}));
  EXPECT_EQ(expect_internal_error([&] { op.init(); }).text(), "m_netlist_util == NULL && m_device_data == NULL && m_bonded_interfaces.empty()");
}

// A design without transmit channels, and one with only unbonded channels, has no interface; work()
// then writes nothing, also with a timing netlist, and binds nothing.
TEST_F(HssiRwTxDeskewOpTest, NoBondedChannelNoInterface) {
  {
    atom("core|reg", 1338);
    HSSI_RW_TX_DESKEW_OP op(&netlist);
    EXPECT_FALSE(op.init());
  }
  CHANNEL a = channel("a");
  channel("b");
  install_timing();
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  EXPECT_FALSE(op.init());
  op.work();
  EXPECT_EQ(deskew_of(a), -1);
  EXPECT_FALSE(PEER::bound(op));
}

// A bonding chain that comes back to a channel it passed (a ring a -> b -> c -> a through the up
// outputs) ends there: one interface b, c, a.
TEST_F(HssiRwTxDeskewOpTest, CyclicChainEnds) {
  CHANNEL a = channel("a"), b = channel("b"), c = channel("c");
  connect(a.pcs, OUT_UP, b.pcs, IN_FROM_BELOW);
  connect(b.pcs, OUT_UP, c.pcs, IN_FROM_BELOW);
  connect(c.pcs, OUT_UP, a.pcs, IN_FROM_BELOW);
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  EXPECT_TRUE(op.init());
  EXPECT_EQ(interface_names(op), (std::vector<std::vector<std::string>>{{"b|pcs", "c|pcs", "a|pcs"}}));
}

// The delay map of the two worked examples (speed grades 12 and 47 at 100 and -40 degrees), the
// same for every power mode and on a second build; other grades and corners give growing maps.
TEST_F(HssiRwTxDeskewOpTest, DelayMapOfSpeedGradesAndCorners) {
  struct CASE {
    int speed;
    DEV_TIMING_MODEL_ENUM slow, fast;
    std::vector<int32_t> expected;  // empty: only checked for shape
  };
  const CASE cases[] = {
      {12, DEV_TIMING_MODEL_SLOW_100C, DEV_TIMING_MODEL_FAST_M40C, {0, 47, 94, 140, 186, 233, 279, 323, 370, 417, 460, 571, 686, 801, 918}},
      {47, DEV_TIMING_MODEL_SLOW_100C, DEV_TIMING_MODEL_FAST_M40C, {0, 23, 46, 68, 91, 114, 137, 159, 182, 205, 226, 284, 345, 405, 466}},
      {16, DEV_TIMING_MODEL_SLOW_85C, DEV_TIMING_MODEL_FAST_0C, {}},
      {6, DEV_TIMING_MODEL_SLOW_0C, DEV_TIMING_MODEL_FAST_M40C, {}},
  };
  for (const CASE& c : cases) {
    use_part_timing(c.speed, c.slow, c.fast);
    HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
    PEER::build_map(op);
    const std::vector<int32_t> first = PEER::delays(op, 0);
    ASSERT_EQ(first.size(), 15u) << c.speed;
    if (!c.expected.empty()) {
      EXPECT_EQ(first, c.expected) << c.speed;
    }
    EXPECT_EQ(first[0], 0) << c.speed;
    for (std::size_t s = 1; s < first.size(); ++s) {
      EXPECT_GT(first[s], first[s - 1]) << c.speed << " setting " << s + 1;
    }
    EXPECT_EQ(PEER::delays(op, 1), first) << c.speed;
    EXPECT_EQ(PEER::delays(op, 2), first) << c.speed;
    PEER::build_map(op);
    EXPECT_EQ(PEER::delays(op, 0), first) << c.speed;
  }
}

// The row search takes the nearest temperature, the earlier row on a tie (0 before 100 and -40),
// and nothing for a speed grade the table does not list.
TEST_F(HssiRwTxDeskewOpTest, RowSearchNearestTemperature) {
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  const std::pair<int, int> cases[] = {{50, 0}, {-20, 0}, {51, 100}, {85, 100}, {-100, -40}, {0, 0}, {100, 100}};
  for (auto [asked, found] : cases) {
    for (int pm = 0; pm < 3; ++pm) {
      const auto* row = PEER::row(op, 12, asked, pm);
      ASSERT_NE(row, nullptr) << asked;
      EXPECT_EQ(row->temperature, found) << asked;
      EXPECT_EQ(row->power_mode, pm);
      EXPECT_EQ(row->speed_grade, 12);
    }
  }
  EXPECT_EQ(PEER::row(op, 47, 0, 0)->delays[1][0], 20392);
  EXPECT_EQ(PEER::row(op, 16, -40, 1)->delays[14][1], 1692264);
  EXPECT_EQ(PEER::row(op, 3, 0, 0), nullptr);
}

// The setting nearest the extra delay, the lower one on a tie; beyond the largest delay setting
// 15; with a zero extra delay setting 1.
TEST_F(HssiRwTxDeskewOpTest, SettingChoice) {
  CHANNEL ch = channel("ch");
  CHANNEL other = channel("other");
  bond(ch, other);
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  ASSERT_TRUE(op.init());
  const CUT_HSSI_CLUSTER* cluster = nullptr;
  for (const CUT_HSSI_CLUSTER* c : *PEER::interfaces(op).front()) {
    if (c->find_atom(ch.ser)) cluster = c;
  }
  ASSERT_NE(cluster, nullptr);
  PEER::build_map(op);  // speed grade 12: 0, 47, 94, ... 918
  const std::pair<int, int> cases[] = {{0, 1}, {23, 1}, {24, 2}, {30, 2}, {15, 1}, {70, 2}, {71, 3}, {917, 15}, {5000, 15}};
  for (auto [extra, setting] : cases) {
    PEER::set_deskew(op, cluster, extra);
    EXPECT_EQ(deskew_of(ch), setting) << extra;
  }
  PEER::set_delays(op, 0, {0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440, 480, 520, 560});
  PEER::set_deskew(op, cluster, 20);
  EXPECT_EQ(deskew_of(ch), 1);
  PEER::set_deskew(op, cluster, 60);
  EXPECT_EQ(deskew_of(ch), 2);
  // A power mode outside 0 to 2 is an internal error; a power mode without a map writes nothing.
  set_enum(ch.buf, 7738, 3);
  EXPECT_EQ(expect_internal_error([&] { PEER::set_deskew(op, cluster, 0); }).text(), "power_mode >= 0 && power_mode < CDB_PM_POWER_MODE_MAX");
  set_enum(ch.buf, 7738, 1);
  PEER::set_delays(op, 1, {});
  PEER::set_deskew(op, cluster, 0);
  EXPECT_EQ(deskew_of(ch), 2);
}

// Three channels on one master CGB whose clock outputs see 120, 150 and 135 ps: extra delays 30,
// 0 and 15 give settings 2, 1 and 1. Only the CGB stage counts: the master's own input and the
// route into it are not measured. After work() nothing stays bound.
TEST_F(HssiRwTxDeskewOpTest, WorkedExampleOnACommonMasterCgb) {
  CHANNEL a = channel("a"), b = channel("b"), c = channel("c");
  bond(a, b);
  bond(b, c);
  CDB_ATOM_NODE* mcgb = atom("mcgb", E_MCGB);
  CDB_ATOM_NODE* pll = atom("pll", E_LC_PLL);
  wire(pll, OUT_CLK, mcgb, MCGB_IN, 500);
  cell(mcgb, MCGB_IN, OUT_CLK, 300);
  set_enum(mcgb, 8679, 0);
  const double routes[] = {100, 130, 115};
  const CHANNEL* channels[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    set_enum(channels[i]->cgb, 8951, 3);
    wire(mcgb, OUT_CLK, channels[i]->cgb, CGB_XN, routes[i]);
    cell(channels[i]->cgb, CGB_XN, CGB_CLOCK, 20);
  }
  install_timing();
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  ASSERT_TRUE(op.init());
  op.work();
  EXPECT_EQ(deskew_of(a), 2);
  EXPECT_EQ(deskew_of(b), 1);
  EXPECT_EQ(deskew_of(c), 1);
  EXPECT_FALSE(PEER::bound(op));
}

// Channels on different sources add the source's select stage and the PLL's reference-clock
// select stage; the PLL's own delay and the route from the select atom into the PLL do not count.
// a's LC PLL measures its divider's input 9632 (parameter 8748); b's fractional PLL, whose divider
// has the switch-over source 1, the input that parameter 7816 selects (9634).
TEST_F(HssiRwTxDeskewOpTest, SeparateSourcesAddMasterAndReferenceClockStages) {
  CHANNEL a = channel("a"), b = channel("b");
  bond(a, b);
  CDB_ATOM_NODE* pad_a = atom("pad_a", E_IBUF);
  CDB_ATOM_NODE* pad_b = atom("pad_b", E_IBUF);
  struct SOURCE {
    const CHANNEL* ch;
    int pll_element;
    CDB_ATOM_NODE* pad;
  };
  const SOURCE sources[] = {{&a, E_LC_PLL, pad_a}, {&b, E_FPLL, pad_b}};
  for (const SOURCE& s : sources) {
    const std::string n = s.ch->pcs->get_string_hpath().substr(0, 1);
    CDB_ATOM_NODE* mcgb = atom(n + "|mcgb", E_MCGB);
    CDB_ATOM_NODE* pll = atom(n + "|pll", s.pll_element);
    CDB_ATOM_NODE* divider = atom(n + "|div", E_DIVIDER);
    set_enum(s.ch->cgb, 8951, 3);
    wire(mcgb, OUT_CLK, s.ch->cgb, CGB_XN, 20);
    cell(s.ch->cgb, CGB_XN, CGB_CLOCK, 10);
    set_enum(mcgb, 8679, 0);
    wire(pll, OUT_CLK, mcgb, MCGB_IN, 5);
    cell(mcgb, MCGB_IN, OUT_CLK, 40);
    cell(pll, PLL_REFCLK, OUT_CLK, 1000);        // the PLL itself: not counted
    wire(divider, OUT_CLK, pll, PLL_REFCLK, 900);  // into the PLL: not counted
    set_enum(divider, 8748, 0);
    set_enum(divider, 7815, 0);
    set_enum(divider, 7816, 1);
    set_enum(divider, 7802, 1);
    wire(s.pad, OUT_CLK, divider, DIV_IN, 2000);   // the input 7816 does not select
    cell(divider, DIV_IN, OUT_CLK, 100);
    wire(s.pad, OUT_CLK + 1, divider, DIV_IN_B, 7);
    cell(divider, DIV_IN_B, OUT_CLK, 30);
  }
  install_timing();
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  ASSERT_TRUE(op.init());
  op.work();
  // a: 10 + 20 + 40 + 5 + (100 + 2000) = 2175 ps; b: 10 + 20 + 40 + 5 + (30 + 7) = 112 ps.
  // b lags 2063 ps: beyond setting 15 (918 ps).
  EXPECT_EQ(deskew_of(a), 1);
  EXPECT_EQ(deskew_of(b), 15);
  // With b's switch-over source 0 both measure input 9632: equal delays, both setting 1.
  set_enum(netlist.find_atom("b|div"), 7802, 0);
  op.work();
  EXPECT_EQ(deskew_of(b), 1);
  // Any other switch-over value is an internal error.
  set_enum(netlist.find_atom("b|div"), 7802, 2);
  EXPECT_EQ(expect_internal_error([&] { op.work(); }).text(),
            "Unknown switch over refclk source setting in HSSI_RW_TX_DESKEW_OP_IMPL::find_refclk_and_pll_delay()");
  EXPECT_FALSE(PEER::bound(op));
}

// A CDR PLL used as transmit PLL behind one channel's master CGB: its stage counts nothing, the
// other stages are measured and the settings written. Another PLL kind stays an internal error.
TEST_F(HssiRwTxDeskewOpTest, CdrPllAsTransmitPll) {
  CHANNEL a = channel("a"), b = channel("b");
  bond(a, b);
  const int plls[] = {E_CDR_PLL, E_LC_PLL};
  const double master_delays[] = {40, 120};
  const CHANNEL* chans[] = {&a, &b};
  CDB_ATOM_NODE* cdr = nullptr;
  for (int i = 0; i < 2; ++i) {
    const std::string n = i == 0 ? "a" : "b";
    CDB_ATOM_NODE* mcgb = atom(n + "|mcgb", E_MCGB);
    CDB_ATOM_NODE* pll = atom(n + "|pll", plls[i]);
    if (i == 0) cdr = pll;
    set_enum(chans[i]->cgb, 8951, 3);
    wire(mcgb, OUT_CLK, chans[i]->cgb, CGB_XN, 20);
    cell(chans[i]->cgb, CGB_XN, CGB_CLOCK, 10);
    set_enum(mcgb, 8679, 0);
    wire(pll, OUT_CLK, mcgb, MCGB_IN, 5);
    cell(mcgb, MCGB_IN, OUT_CLK, master_delays[i]);
  }
  install_timing();
  {
    HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
    ASSERT_TRUE(op.init());
    op.work();  // a: 75 ps, b: 155 ps (its LC PLL has no reference clock: no stage)
    EXPECT_EQ(deskew_of(a), 3);  // 80 ps: nearest 94 (setting 3) against 47
    EXPECT_EQ(deskew_of(b), 1);
  }
  ASSERT_NE(cdr, nullptr);
  connect(atom("other_pll", 1902), OUT_CLK, netlist.find_atom("a|mcgb"), MCGB_IN);
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  ASSERT_TRUE(op.init());
  EXPECT_EQ(expect_internal_error([&] { op.work(); }).text(), "Unknown PLL type in HSSI_RW_TX_DESKEW_OP_IMPL::find_refclk_and_pll_delay()");
}

// A channel whose CGB stage has no usable delay (every late value unknown, or every value) is not
// written and does not spoil the others: the latest known channel sets the extra delays.
TEST_F(HssiRwTxDeskewOpTest, UnknownDelayLeavesTheChannelAndSparesTheOthers) {
  std::vector<std::vector<CHANNEL>> groups;
  for (bool all_unknown : {false, true}) {
    const std::string g = all_unknown ? "g2|" : "g1|";
    groups.push_back({channel(g + "a"), channel(g + "b"), channel(g + "c")});
    const std::vector<CHANNEL>& ch = groups.back();
    bond(ch[0], ch[1]);
    bond(ch[1], ch[2]);
    CDB_ATOM_NODE* mcgb = atom(g + "mcgb", E_MCGB);
    const double routes[] = {100, 0, 130};
    for (int i = 0; i < 3; ++i) {
      set_enum(ch[i].cgb, 8951, 3);
      wire(mcgb, OUT_CLK, ch[i].cgb, CGB_XN, routes[i]);
      if (i != 1) cell(ch[i].cgb, CGB_XN, CGB_CLOCK, 0);
    }
    const TAPI_TIMING_EDGE_DELAYS bad = all_unknown ? TAPI_TIMING_EDGE_DELAYS::unknown() : TAPI_TIMING_EDGE_DELAYS::of(10e-12f, TDB_NO_DELAY);
    timing.create_edge(timing.get_or_create_node(in(ch[1].cgb, CGB_XN)), timing.get_or_create_node(out(ch[1].cgb, CGB_CLOCK)), bad);
  }
  install_timing();
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  ASSERT_TRUE(op.init());
  ASSERT_EQ(PEER::interfaces(op).size(), 2u);
  op.work();
  for (const std::vector<CHANNEL>& ch : groups) {
    EXPECT_EQ(deskew_of(ch[0]), 2) << ch[0].ser->get_string_hpath();  // lags 30 ps behind c
    EXPECT_EQ(deskew_of(ch[1]), -1) << ch[1].ser->get_string_hpath();
    EXPECT_EQ(deskew_of(ch[2]), 1) << ch[2].ser->get_string_hpath();
  }
}

// A serializer that may not be modified keeps its setting: without an error when it already holds
// the chosen one, with the internal error when it differs, unless the option says to ignore that.
TEST_F(HssiRwTxDeskewOpTest, PreservedSerializer) {
  CHANNEL a = channel("a"), b = channel("b");
  bond(a, b);
  CDB_ATOM_NODE* mcgb = atom("mcgb", E_MCGB);
  const double routes[] = {100, 130};
  const CHANNEL* chans[] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    set_enum(chans[i]->cgb, 8951, 3);
    wire(mcgb, OUT_CLK, chans[i]->cgb, CGB_XN, routes[i]);
    cell(chans[i]->cgb, CGB_XN, CGB_CLOCK, 20);
  }
  install_timing();
  a.ser->set_modifiable(false);
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  ASSERT_TRUE(op.init());
  set_enum(a.ser, 8957, 2);  // a lags 30 ps: setting 2 already
  op.work();
  EXPECT_EQ(deskew_of(a), 2);
  EXPECT_EQ(deskew_of(b), 1);
  set_enum(a.ser, 8957, 5);
  EXPECT_EQ(expect_internal_error([&] { op.work(); }).text(), "static_cast<int>(min_delay_setting) == old_dskew");
  cfg_set_value("hssi_ignore_skew_mismatches_in_preserved_blocks", "on");
  op.work();
  EXPECT_EQ(deskew_of(a), 5);
}

// When the CGB's output node is reached from its input only through an intermediate node, the
// CGB's own stage counts 0; the route into it still counts.
TEST_F(HssiRwTxDeskewOpTest, IntermediateNodeInsideTheAtomCountsNothing) {
  CHANNEL a = channel("a"), b = channel("b");
  bond(a, b);
  CDB_ATOM_NODE* mcgb = atom("mcgb", E_MCGB);
  set_enum(a.cgb, 8951, 3);
  set_enum(b.cgb, 8951, 3);
  wire(mcgb, OUT_CLK, a.cgb, CGB_XN, 100);
  wire(mcgb, OUT_CLK, b.cgb, CGB_XN, 100);
  cell(a.cgb, CGB_XN, CGB_CLOCK, 30);  // a: 130 ps
  TDB_NODE* mid = timing.create_intermediate_node("b|cgb internal");
  timing_edge(timing.get_tdb_node_from_iterm(in(b.cgb, CGB_XN)), mid, 400);
  timing_edge(mid, timing.get_or_create_node(out(b.cgb, CGB_CLOCK)), 400);  // b: 100 ps
  install_timing();
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  ASSERT_TRUE(op.init());
  op.work();
  EXPECT_EQ(deskew_of(a), 1);
  EXPECT_EQ(deskew_of(b), 2);  // lags 30 ps
}

// A part whose speed grade the table does not know: with no bonded interface work() succeeds and
// writes nothing; with one, the delay map cannot be made: a warning names the interface and the
// speed grade, and no setting is written.
TEST_F(HssiRwTxDeskewOpTest, UnknownSpeedGrade) {
  use_part_timing(3, DEV_TIMING_MODEL_SLOW_85C, DEV_TIMING_MODEL_FAST_0C);
  CHANNEL a = channel("a");
  install_timing();
  {
    HSSI_RW_TX_DESKEW_OP op(&netlist);
    EXPECT_FALSE(op.init());
    op.work();
    EXPECT_EQ(deskew_of(a), -1);
  }
  CHANNEL b = channel("b");
  bond(a, b);
  HSSI_RW_TX_DESKEW_OP op(&netlist);
  EXPECT_TRUE(op.init());
  op.work();
  EXPECT_EQ(deskew_of(a), -1);
  EXPECT_EQ(deskew_of(b), -1);
  std::vector<std::string> warnings;
  for (const MSG_RECORD& m : msg_log()) {
    if (m.id == 178031) warnings.push_back(m.text);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("The transmit deskew settings of the 2 bonded channels of "), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("has speed grade 3, for which the Fitter has no deskew delays"), std::string::npos) << warnings[0];
}

// Without timing accessories, or accessories without a timing netlist, work() changes nothing and
// binds nothing.
TEST_F(HssiRwTxDeskewOpTest, NoTimingNetlist) {
  CHANNEL a = channel("a"), b = channel("b");
  bond(a, b);
  HSSI_RW_TX_DESKEW_OP_IMPL op(&netlist);
  ASSERT_TRUE(op.init());
  op.work();
  TDC_ACCESSORIES empty;
  tdc_set_accessories(&empty);
  op.work();
  EXPECT_EQ(deskew_of(a), -1);
  EXPECT_EQ(deskew_of(b), -1);
  EXPECT_FALSE(PEER::bound(op));
}
