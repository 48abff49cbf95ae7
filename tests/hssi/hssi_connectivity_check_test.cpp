// The connectivity check on a hand-made device: the RW variant's rules (FXMM interface clock
// channel, I/O input buffers feeding a receiver and the core, fan-out classes through the core)
// and the TV variant's, each against a small netlist built term by term.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/msg/msg.h"
#include "host/netlist/wys_info.h"
#include "periph/hssi/hssi_connectivity_check.h"
#include "periph/hssi/hssi_device_info.h"
#include "tests/hssi/hssi_device_fixtures.h"
#include "tests/hssi/hssi_framework_fixture.h"
#include "tests/hssi/hssi_netlist_terms.h"

namespace {

constexpr DEV_ELEMENT_ENUM RX_BUF = DEV_ELEMENT_HSSI_PMA_RX_BUF;  // 1889
constexpr DEV_ELEMENT_ENUM CDR = DEV_ELEMENT_CDR_PLL;
constexpr DEV_ELEMENT_ENUM LC_PLL = DEV_ELEMENT_LC_PLL;
constexpr DEV_ELEMENT_ENUM LC_MUX = DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX;
constexpr DEV_ELEMENT_ENUM CDR_MUX = DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX;
constexpr DEV_ELEMENT_ENUM FXMM = DEV_ELEMENT_HSSI_FXMM_INTERFACE;

constexpr uint32_t E_OUTPUT_TO_CORE_PIN = 11216;
constexpr uint32_t E_INPUT_FROM_CORE_PIN = 11215;
constexpr uint32_t E_IO_BUFFER = 16242;
constexpr uint32_t E_FXMM_MISSING_CLKCHNL = 16131;
constexpr uint32_t E_FXMM_ILLEGAL_PAIR = 16072;
constexpr uint32_t E_FXMM_MISSING_MUX = 16073;
constexpr uint32_t E_FXMM_MISSING_PLL = 16074;

// The device: an RX buffer whose output reaches a CDR PLL's 2897 and the core; a CDR PLL whose
// output 4270 reaches nothing; the CDR PLL's 3156 driven by the core; the PLLs, muxes and FXMM
// interface without routes of their own but in the transceiver section.
class ConnectivityCheckTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    using P = MINI_DEVICE::PORT;
    m_mini.element(RX_BUF, {P{DYGR_PORT_INPUT, 6353}, P{DYGR_PORT_INPUT, 2897}, P{DYGR_PORT_OUTPUT, 4778}});
    m_mini.element(CDR, {P{DYGR_PORT_INPUT, 2897}, P{DYGR_PORT_INPUT, 3156}, P{DYGR_PORT_OUTPUT, 4270}});
    for (DEV_ELEMENT_ENUM e : {LC_PLL, LC_MUX, CDR_MUX, FXMM}) m_mini.element(e, {P{DYGR_PORT_INPUT, 3361}, P{DYGR_PORT_OUTPUT, 4513}});
    const int rx_buf = m_mini.block(RX_BUF);
    const int cdr = m_mini.block(CDR);
    for (DEV_ELEMENT_ENUM e : {LC_PLL, LC_MUX, CDR_MUX, FXMM}) m_mini.block(e);
    m_mini.chain({m_mini.out(rx_buf, 4778), m_mini.wire(), m_mini.in(cdr, 2897)});
    m_mini.chain({m_mini.out(rx_buf, 4778), m_mini.re(tv::E_CSINK)});
    m_mini.chain({m_mini.re(tv::E_CSRC), m_mini.in(cdr, 3156)});
    HINF_FXMM_CLOCK_INFO& fxmm = m_mini.data.fxmm_clock_info();
    fxmm.plls[0] = LC_PLL;
    fxmm.muxes[0] = LC_MUX;
    fxmm.plls[1] = CDR;
    fxmm.muxes[1] = CDR_MUX;
    fxmm.fxmm_oport = static_cast<DB_OUTPUT_PORT_TYPE>(4620);
    fxmm.fed_iport = static_cast<DB_INPUT_PORT_TYPE>(3361);
    fxmm.mux_to_pll_oport = {{LC_MUX, static_cast<DB_OUTPUT_PORT_TYPE>(4513)}, {CDR_MUX, static_cast<DB_OUTPUT_PORT_TYPE>(4513)}};
    fxmm.pll_from_mux_iport = {{LC_PLL, static_cast<DB_INPUT_PORT_TYPE>(9625)}, {CDR, static_cast<DB_INPUT_PORT_TYPE>(3156)}};
    m_mini.finish();
    m_info = std::make_unique<HSSI_DEVICE_INFO>(m_mini.device.get(), &m_mini.data, true, true);
    m_info->init(all_elements_enabled());
  }

  CDB_ATOM_NODE* atom(const std::string& name, int type) { return wys_create_atom(&m_netlist, name, static_cast<CDB_ATOM_TYPE>(type)); }
  static void connect(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport) { out(src, oport)->insert_fanout(in(dst, iport)); }
  bool run_rw() { return HSSI_CONNECTIVITY_CHECK_RW(&m_mini.data, m_info.get(), &m_netlist).run(); }
  bool run_tv() { return HSSI_CONNECTIVITY_CHECK_TV(&m_mini.data, m_info.get(), &m_netlist).run(); }
  static std::vector<uint32_t> ids() {
    std::vector<uint32_t> out;
    for (const MSG_RECORD& m : msg_log()) out.push_back(m.id);
    return out;
  }

  MINI_DEVICE m_mini;
  std::unique_ptr<HSSI_DEVICE_INFO> m_info;
  CDB_ATOM_NETLIST m_netlist;
};

}  // namespace

// A receiver pin's input buffer (into the RX buffer's 2897) that also feeds core logic: one error
// per core destination, naming the pad; one that feeds only the receiver, or only the core, passes.
TEST_F(ConnectivityCheckTest, RwInputBufferFeedingReceiverAndCore) {
  CDB_ATOM_NODE* pad = atom("p|pad", 207);
  CDB_ATOM_NODE* ibuf = atom("p|ibuf", 201);
  CDB_ATOM_NODE* rx_buf = atom("p|rx_buf", 161);
  connect(pad, 116, ibuf, 10);
  connect(ibuf, 114, rx_buf, 2897);
  // The device knows no route from the buffer into 2897: the fan-in is an error unless the
  // input's global-signal setting is on (neither none nor regional), which skips it.
  EXPECT_FALSE(run_rw());
  EXPECT_EQ(ids(), std::vector<uint32_t>{E_INPUT_FROM_CORE_PIN});
  msg_log_clear();
  in(rx_buf, 2897)->set_global(CDB_ITERM_GLOBAL_GLOBAL);
  EXPECT_TRUE(run_rw());
  CDB_ATOM_NODE* ff1 = atom("p|ff1", 51);
  CDB_ATOM_NODE* ff2 = atom("p|ff2", 51);
  connect(ibuf, 114, ff1, 7439);
  connect(ibuf, 114, ff2, 2120);
  EXPECT_FALSE(run_rw());
  ASSERT_EQ(ids(), (std::vector<uint32_t>{E_IO_BUFFER, E_IO_BUFFER}));
  EXPECT_NE(msg_log()[0].text.find("p|pad"), std::string::npos) << msg_log()[0].text;
  EXPECT_NE(msg_log()[1].text.find("p|ff2"), std::string::npos) << msg_log()[1].text;
  // Only core logic, or the RX buffer on another input than its pin input: no receiver
  // connection, no error.
  msg_log_clear();
  in(rx_buf, 2897)->disconnect();
  EXPECT_TRUE(run_rw());
  EXPECT_TRUE(msg_log().empty());
  connect(ibuf, 114, rx_buf, 6353);
  in(rx_buf, 6353)->set_global(CDB_ITERM_GLOBAL_GLOBAL);
  EXPECT_TRUE(run_rw());
  EXPECT_TRUE(msg_log().empty());
}

// The RX buffer's output reaches the core and the CDR PLL's 2897, not its 3156; the CDR PLL's
// 4270 reaches nothing. Fan-in from the core: 3156 is core-driven, 2897 is not.
TEST_F(ConnectivityCheckTest, FanoutAndFaninAgainstTheDevice) {
  CDB_ATOM_NODE* rx_buf = atom("c|rx_buf", 161);
  CDB_ATOM_NODE* cdr = atom("c|cdr", 152);
  CDB_ATOM_NODE* ff = atom("c|ff", 51);
  connect(rx_buf, 4778, cdr, 2897);
  connect(rx_buf, 4778, ff, 7439);
  connect(ff, 5112, cdr, 3156);
  EXPECT_TRUE(run_tv());
  EXPECT_TRUE(msg_log().empty());
  // An output that cannot reach the core, and a core signal into an input the core cannot drive.
  CDB_ATOM_NODE* ff2 = atom("c|ff2", 51);
  connect(cdr, 4270, ff2, 7439);
  CDB_ATOM_NODE* rx_buf2 = atom("c|rx_buf2", 161);
  connect(ff, 5112, rx_buf2, 6353);
  EXPECT_FALSE(run_tv());
  ASSERT_EQ(ids(), (std::vector<uint32_t>{E_OUTPUT_TO_CORE_PIN, E_INPUT_FROM_CORE_PIN}));
  const MSG_RECORD& to_core = msg_log()[0];
  // The ports and kinds as the design wrote them: the port's number and the atoms' types.
  EXPECT_NE(to_core.text.find("Output port \"4270\" of \"hssi_pma_cdr_pll\" cannot connect to PLD port \"7439\" of \"core_ff\""), std::string::npos)
      << to_core.text;
  EXPECT_NE(to_core.text.find("c|ff2"), std::string::npos) << to_core.text;
  // The details: both HDL names, and no accepted ports (the device knows no destination of 4270).
  ASSERT_GE(to_core.subs.size(), 2u);
  EXPECT_NE(to_core.subs[0].text.find("c|cdr"), std::string::npos);
  EXPECT_NE(to_core.subs[1].text.find("c|ff2"), std::string::npos);
  const MSG_RECORD& from_core = msg_log()[1];
  EXPECT_NE(from_core.text.find("c|ff"), std::string::npos) << from_core.text;
}

// Each pair of the FXMM interface's clock channel must have its PLL and its mux both fed or both
// not: the first inconsistent pair is reported, by whether the missing side exists.
TEST_F(ConnectivityCheckTest, RwFxmmInterfaceClockChannel) {
  struct CASE {
    const char* name;
    bool feed_pll, feed_mux, mux_drives_pll;
    uint32_t error;  // 0: passes
  };
  const CASE cases[] = {
      {"both", true, true, true, 0},
      {"pll only, its mux exists", true, false, true, E_FXMM_ILLEGAL_PAIR},
      {"pll only, no mux", true, false, false, E_FXMM_MISSING_MUX},
      {"mux only, its pll exists", false, true, true, E_FXMM_ILLEGAL_PAIR},
      {"mux only, no pll", false, true, false, E_FXMM_MISSING_PLL},
  };
  int n = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    CDB_ATOM_NETLIST netlist;
    const std::string prefix = "f" + std::to_string(n++) + "|";
    CDB_ATOM_NODE* fxmm = wys_create_atom(&netlist, prefix + "fxmm", static_cast<CDB_ATOM_TYPE>(119));
    CDB_ATOM_NODE* pll = wys_create_atom(&netlist, prefix + "pll", static_cast<CDB_ATOM_TYPE>(157));
    CDB_ATOM_NODE* mux = wys_create_atom(&netlist, prefix + "mux", static_cast<CDB_ATOM_TYPE>(158));
    // A fan-out outside the pairs keeps the output used.
    CDB_ATOM_NODE* rx_buf = wys_create_atom(&netlist, prefix + "rx_buf", static_cast<CDB_ATOM_TYPE>(161));
    connect(fxmm, 4620, rx_buf, 3361);
    if (c.feed_pll) connect(fxmm, 4620, pll, 3361);
    if (c.feed_mux) connect(fxmm, 4620, mux, 3361);
    if (c.mux_drives_pll) connect(mux, 4513, pll, 9625);
    msg_log_clear();
    EXPECT_EQ(HSSI_CONNECTIVITY_CHECK_RW(&m_mini.data, m_info.get(), &netlist).run(), c.error == 0);
    if (c.error == 0) {
      EXPECT_TRUE(msg_log().empty());
    } else {
      ASSERT_EQ(ids(), std::vector<uint32_t>{c.error});
      EXPECT_NE(msg_log()[0].text.find(prefix + "fxmm"), std::string::npos) << msg_log()[0].text;
    }
  }
  // An interface whose clock output drives nothing.
  CDB_ATOM_NETLIST netlist;
  wys_create_atom(&netlist, "lonely|fxmm", static_cast<CDB_ATOM_TYPE>(119));
  msg_log_clear();
  EXPECT_FALSE(HSSI_CONNECTIVITY_CHECK_RW(&m_mini.data, m_info.get(), &netlist).run());
  EXPECT_EQ(ids(), std::vector<uint32_t>{E_FXMM_MISSING_CLKCHNL});
  // The rule is for FXMM interfaces only.
  CDB_ATOM_NODE* pll = wys_create_atom(&netlist, "lonely|pll", static_cast<CDB_ATOM_TYPE>(157));
  CUT_MSGR msgr(0);
  EXPECT_EQ(expect_internal_error([&] { HSSI_CONNECTIVITY_CHECK_RW(&m_mini.data, m_info.get(), &netlist).check_fxmm_interface_atom(&msgr, pll); })
                .text(),
            "atom->is_hssi_fxmm_if()");
}

TEST_F(ConnectivityCheckTest, NoNetlistPasses) {
  EXPECT_TRUE(HSSI_CONNECTIVITY_CHECK_RW(&m_mini.data, m_info.get(), nullptr).run());
  EXPECT_TRUE(HSSI_CONNECTIVITY_CHECK_TV(&m_mini.data, m_info.get(), nullptr).run());
}
