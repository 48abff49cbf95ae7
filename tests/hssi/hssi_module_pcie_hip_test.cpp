// The TV module's PCI Express hard-IP cells on designs that the design builder made on generated
// TV parts: the hard-IP cluster and its members, the LbT requirement with the reset controller,
// the PINPERSTN link and the reset-wiring messages.
#include <gtest/gtest.h>

#include "host/netlist/cga.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

// A hard IP on COUNT channels with its parameters: one channel on its own PLL, or the slaves
// ch1..chCOUNT of a bonded group whose master CGB sits in ch0.
std::string hip_design(int count, const std::string& extra) {
  std::string text = "design d -part TV-S2\n";
  text += count == 1 ? "tv_duplex d|g|ch1 d|rc0 d|lc0\n" : "tv_bonded_group d|g d|rc0 d|lc0 " + std::to_string(count + 1) + "\n";
  text += "pcie_hip d|hip";
  for (int i = 1; i <= count; ++i) text += " d|g|ch" + std::to_string(i);
  return text + "\nparam d|hip enum 12398 0\nparam d|hip enum 12070 0\nparam d|hip enum 12457 0\n" + extra;
}

}  // namespace

class TvPcieHipTest : public TvDesignTest {
 protected:
  FPP_SYMBOL sym(DB_OUTPUT_PORT_TYPE p) const { return m_module->get_symbol_table()->lookup(p); }
  FPP_SYMBOL sym(DB_INPUT_PORT_TYPE p) const { return m_module->get_symbol_table()->lookup(p); }
  static DB_OUTPUT_PORT_TYPE oport(int p) { return static_cast<DB_OUTPUT_PORT_TYPE>(p); }
  static DB_INPUT_PORT_TYPE iport(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
  // An x8 hard IP whose bonded group runs on a new transmit PLL at `pll` of kind `kind`, built and
  // linked.
  void load_x8_hip_on(const std::string& pll, const std::string& kind) {
    std::string text = hip_design(8, "");
    const std::string group = "tv_bonded_group d|g d|rc0 d|lc0 9";
    text.replace(text.find(group), group.size(), "tv_bonded_group d|g d|rc0 " + pll + " 9 -pll " + kind);
    load(text);
    build_linked();
  }
  int param(const char* path, int id) const {
    int value = -1;
    cga_current_interface()->get_enum_data(atom(path), static_cast<CGA_ENUM_DATA_ENUM>(id), &value);
    return value;
  }
};

// Four channels: an X4 cluster named after its type and index, holding the hard IP, the four RX
// and four TX channels and the LC PLL; LbT adds the requirement and sets the reset controller;
// the PINPERSTN pin gets a link from its pad.
TEST_F(TvPcieHipTest, X4ClusterWithLbtAndPinperstn) {
  load(hip_design(4, "param d|hip enum 12398 1\nhip_reset_controller d|rst d|hip\nhip_perst_pin d|perst d|hip\n"));
  build_linked();
  auto* m = m_module.get();
  msg_log_clear();
  ASSERT_TRUE(m->create_special_cells_for_pcie_hip());
  EXPECT_TRUE(msg_log().empty());
  ASSERT_EQ(design()->get_cells(m->HSSI_PCIE_HIP_X4_CLUSTER).size(), 1u);
  FPP_CELL* cluster = design()->get_cells(m->HSSI_PCIE_HIP_X4_CLUSTER)[0];
  EXPECT_EQ(cluster->name(), "HSSI_PCIE_HIP_X4_CLUSTER_0");
  std::vector<FPP_CELL*> expected = {cell("d|hip")};
  for (int i = 1; i <= 4; ++i) expected.push_back(cluster_of("d|g|ch" + std::to_string(i) + "|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER));
  for (int i = 1; i <= 4; ++i) expected.push_back(cluster_of("d|g|ch" + std::to_string(i) + "|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER));
  expected.push_back(cell("d|lc0|pll"));
  EXPECT_EQ(cluster->children(), expected);
  EXPECT_EQ(cell("d|hip")->requirement(m->LBT_HIP, FPP_NULL).count, 1);
  EXPECT_EQ(param("d|rst", 637), 1);
  EXPECT_EQ(destinations(cell("d|perst|pad"), m->OPORT_PINPERSTN), std::vector<FPP_CELL*>{cell("d|hip")});
}

// A hard IP whose channel a third-kind PLL clocks: the X1 cluster holds the hard IP and the two
// channel clusters, and the PLL stays outside it.
TEST_F(TvPcieHipTest, X1ClusterOnAThirdKindPllLeavesThePllOut) {
  load("design d -part TV-S2\ntv_txpll d|p3 d|rc0 pll3\ntv_duplex d|g|ch1 d|rc0 d|p3\npcie_hip d|hip d|g|ch1\n"
       "param d|hip enum 12398 0\nparam d|hip enum 12070 0\nparam d|hip enum 12457 0\n");
  build_linked();
  auto* m = m_module.get();
  ASSERT_TRUE(m->create_special_cells_for_pcie_hip());
  ASSERT_EQ(design()->get_cells(m->HSSI_PCIE_HIP_X1_CLUSTER).size(), 1u);
  FPP_CELL* cluster = design()->get_cells(m->HSSI_PCIE_HIP_X1_CLUSTER)[0];
  EXPECT_EQ(cluster->children(), (std::vector<FPP_CELL*>{cell("d|hip"), cluster_of("d|g|ch1|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER),
                                                         cluster_of("d|g|ch1|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER)}));
  EXPECT_EQ(cell("d|p3|pll")->parent(), nullptr);
}

// Lanes that make no 1, 2, 4 or 8 channels are the user's netlist: the hard IP is named (178041)
// and the step fails. The design file's shape refuses a hard IP on three channels; a netlist can
// still wire one.
TEST_F(TvPcieHipTest, LaneCountsOutsideTheWidthsAreNamed) {
  struct CASE {
    const char* name;
    std::string text;
    bool drop_rx_lane;  // remove lane 1's RX link from the placer design
    const char* expected;
  };
  const CASE cases[] = {
      {"three channels",
       "design d -part TV-S2\ntv_bonded_group d|g d|rc0 d|lc0 4\npcie_hip d|hip d|g|ch1 d|g|ch2\n"
       "connect d|g|ch3|rx_pldif:7801 d|hip:6011\nconnect d|hip:7049 d|g|ch3|tx_pldif:6883\n",
       false, "178041 Can't place d|hip: this PCI Express hard IP has 3 receive and 3 transmit lanes connected; it takes 1, 2, 4 or 8 channels, each on both its receive and transmit lane"},
      {"RX and TX counts differ", hip_design(2, ""), true,
       "178041 Can't place d|hip: this PCI Express hard IP has 1 receive and 2 transmit lanes connected; it takes 1, 2, 4 or 8 channels, each on both its receive and transmit lane"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.text);
    build_linked();
    if (c.drop_rx_lane) {
      FPP_LINK* lane = design()->find_link(cell("d|g|ch2|rx_pldif"), sym(oport(7801)), cell("d|hip"), sym(iport(6010)));
      ASSERT_NE(lane, nullptr);
      design()->remove_link(lane);
    }
    msg_log_clear();
    EXPECT_FALSE(m_module->create_special_cells_for_pcie_hip());
    ASSERT_EQ(msg_log().size(), 1u);
    EXPECT_EQ(std::to_string(msg_log()[0].id) + " " + msg_log()[0].text, c.expected);
    EXPECT_TRUE(design()->get_cells(FPP_SYMBOL::use("HSSI_PCIE_HIP_X2_CLUSTER")).empty());
  }
}

// Lanes whose first channel holds the master CGB of their group are clocked by that channel's own
// PLL: the cluster takes the PLL beside the lanes, and on x8 no channel besides.
TEST_F(TvPcieHipTest, LanesThatAreTheirOwnMastersTakeTheirPll) {
  struct CASE {
    const char* name;
    std::string channels;
    std::string hip;
    int lanes;
  };
  const CASE cases[] = {
      {"bonded x4, master in lane 0", "tv_bonded_group d|g d|rc0 d|lc0 4\n", "d|g|ch0 d|g|ch1 d|g|ch2 d|g|ch3", 4},
      {"bonded x8, master in lane 0", "tv_bonded_group d|g d|rc0 d|lc0 8\n", "d|g|ch0 d|g|ch1 d|g|ch2 d|g|ch3 d|g|ch4 d|g|ch5 d|g|ch6 d|g|ch7", 8},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    load("design d -part TV-S2\n" + c.channels + "pcie_hip d|hip " + c.hip + "\n");
    build_linked();
    auto* m = m_module.get();
    ASSERT_TRUE(m->create_special_cells_for_pcie_hip());
    const FPP_SYMBOL type = c.lanes == 2 ? FPP_SYMBOL::use("HSSI_PCIE_HIP_X2_CLUSTER") : c.lanes == 4 ? m->HSSI_PCIE_HIP_X4_CLUSTER : m->HSSI_PCIE_HIP_X8_CLUSTER;
    ASSERT_EQ(design()->get_cells(type).size(), 1u);
    const FPP_CELL* cluster = design()->get_cells(type)[0];
    // The hard IP, both sides of every lane, and the LC PLL.
    EXPECT_EQ(cluster->children().size(), static_cast<std::size_t>(2 * c.lanes + 2));
    EXPECT_EQ(cell("d|lc0|pll")->parent(), cluster);
    EXPECT_EQ(cluster_of("d|g|ch0|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER)->parent(), cluster);
  }
}

// Lanes on unbonded channels (each CGB on the PLL's x1 clock) are refused naming the hard IP and
// the first lane's CGB.
TEST_F(TvPcieHipTest, UnbondedLanesAreRefused) {
  for (int lanes : {2, 4}) {
    SCOPED_TRACE(lanes);
    TearDown();
    m_design = DESIGN_FILE();
    SetUp();
    std::string text = "design d -part TV-S2\n";
    std::string hip = "pcie_hip d|hip";
    for (int i = 0; i < lanes; ++i) {
      text += "tv_duplex d|ch" + std::to_string(i) + " d|rc0 d|lc0\n";
      hip += " d|ch" + std::to_string(i);
    }
    load(text + hip + "\n");
    build_linked();
    msg_log_clear();
    EXPECT_FALSE(m_module->create_special_cells_for_pcie_hip());
    ASSERT_EQ(msg_log().size(), 1u);
    EXPECT_EQ(msg_log()[0].text, "Can't place d|hip: the CGB d|ch0|cgb of its first lane takes its bonding clock from no master CGB, but the " +
                                     std::to_string(lanes) + " lanes of a PCI Express hard IP are bonded on one master CGB");
  }
}

// Reset wiring: each case's result and message; LbT without a reset controller posts its message
// but passes; the autonomous mode needs a reset controller.
TEST_F(TvPcieHipTest, ResetWiring) {
  struct CASE {
    const char* name;
    std::string extra;
    bool ok;
    uint32_t message;  // 0: none
  };
  const CASE cases[] = {
      {"perst from a pad", "hip_perst_pin d|perst d|hip\n", true, 0},
      {"perst from core logic, HRC off", "atom d|ff core_ff\nconnect d|ff:5112 d|hip:5996\n", false, 11863},
      {"perst from core logic, HRC on", "atom d|ff core_ff\nconnect d|ff:5112 d|hip:5996\nparam d|hip enum 12457 1\n", false, 11848},
      {"perst tied to GND, HRC off", "tie d|hip:5996 gnd\n", true, 0},
      {"perst tied to GND, HRC on", "tie d|hip:5996 gnd\nparam d|hip enum 12457 1\n", false, 11848},
      {"LbT without reset controller", "param d|hip enum 12398 1\n", true, 15112},
      {"LbT, protocol mode 2", "param d|hip enum 12398 1\nparam d|hip enum 12070 2\n", true, 0},
      {"autonomous without reset controller", "assign -global AUTONOMOUS_PCIE_HIP on -type bool\n", false, 16366},
      {"autonomous with reset controller", "assign -global AUTONOMOUS_PCIE_HIP on -type bool\nhip_reset_controller d|rst d|hip\n", true, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    m_design = DESIGN_FILE();
    SetUp();
    load(hip_design(1, c.extra));
    build_linked();
      msg_log_clear();
    EXPECT_EQ(m_module->create_special_cells_for_pcie_hip(), c.ok);
    if (c.message == 0) {
      EXPECT_TRUE(msg_log().empty()) << msg_log().front().text;
    } else {
      ASSERT_EQ(msg_log().size(), 1u);
      EXPECT_EQ(msg_log()[0].id, c.message);
      EXPECT_NE(msg_log()[0].text.find("d|hip"), std::string::npos) << msg_log()[0].text;
    }
    // The first step that fails leaves the hard IP without its LbT requirement.
    if (c.ok) {
      EXPECT_EQ(design()->get_cells(m_module->HSSI_PCIE_HIP_X1_CLUSTER).size(), 1u);
    }
    EXPECT_EQ(cell("d|hip")->has_requirement(m_module->LBT_HIP), c.extra.find("12398 1") != std::string::npos && c.ok);
  }
}

// Eight channels: the X8 cluster also takes the master channel (outside the lanes) and its RX
// partner, then the LC PLL.
TEST_F(TvPcieHipTest, X8ClusterTakesTheMasterChannel) {
  load(hip_design(8, ""));
  build_linked();
  auto* m = m_module.get();
  // The builder links every lane that the design connects: lane i between channel i + 1's PLD
  // interfaces and the hard IP, both ways.
  for (int i = 0; i < 8; ++i) {
    const std::string ch = "d|g|ch" + std::to_string(i + 1);
    EXPECT_NE(design()->find_link(cell(ch + "|rx_pldif"), sym(oport(7801)), cell("d|hip"), sym(iport(6009 + i))), nullptr) << i;
    EXPECT_NE(design()->find_link(cell("d|hip"), sym(oport(7047 + i)), cell(ch + "|tx_pldif"), sym(iport(6883))), nullptr) << i;
  }
  ASSERT_TRUE(m->create_special_cells_for_pcie_hip());
  ASSERT_EQ(design()->get_cells(m->HSSI_PCIE_HIP_X8_CLUSTER).size(), 1u);
  FPP_CELL* cluster = design()->get_cells(m->HSSI_PCIE_HIP_X8_CLUSTER)[0];
  EXPECT_EQ(cluster->name(), "HSSI_PCIE_HIP_X8_CLUSTER_0");
  const std::vector<FPP_CELL*>& children = cluster->children();
  ASSERT_EQ(children.size(), 20u);
  EXPECT_EQ(children[0], cell("d|hip"));
  EXPECT_EQ(children[1], cluster_of("d|g|ch1|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER));
  EXPECT_EQ(children[9], cluster_of("d|g|ch1|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER));
  EXPECT_EQ(children[17], cluster_of("d|g|ch0|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER));
  EXPECT_EQ(children[18], cluster_of("d|g|ch0|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER));
  EXPECT_EQ(children[19], cell("d|lc0|pll"));
}

// Eight channels on a CDR PLL used as transmit PLL: the PLL's mux cluster goes under the master
// channel's RX channel inside the X8 cluster, not into the cluster itself.
TEST_F(TvPcieHipTest, X8ClusterPutsACdrPllUnderTheMasterRxChannel) {
  load_x8_hip_on("d|cmu", "cdr");
  auto* m = m_module.get();
  ASSERT_TRUE(m->create_special_cells_for_pcie_hip());
  ASSERT_EQ(design()->get_cells(m->HSSI_PCIE_HIP_X8_CLUSTER).size(), 1u);
  const std::vector<FPP_CELL*>& children = design()->get_cells(m->HSSI_PCIE_HIP_X8_CLUSTER)[0]->children();
  ASSERT_EQ(children.size(), 19u);
  FPP_CELL* master_rx = cluster_of("d|g|ch0|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER);
  EXPECT_EQ(children[17], cluster_of("d|g|ch0|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER));
  EXPECT_EQ(children[18], master_rx);
  FPP_CELL* pll = cell("d|cmu|pll")->parent();
  ASSERT_NE(pll, nullptr);
  EXPECT_EQ(pll->type(), m->CDR_PLL_MUX_CLUSTER);
  EXPECT_EQ(pll->parent(), master_rx);
}

// Eight channels on a third-kind transmit PLL: the cluster holds the hard IP and its lanes only;
// the master channel, its RX partner and the PLL stay outside.
TEST_F(TvPcieHipTest, X8ClusterLeavesAThirdKindPllAndTheMasterOut) {
  load_x8_hip_on("d|p3", "pll3");
  auto* m = m_module.get();
  ASSERT_TRUE(m->create_special_cells_for_pcie_hip());
  ASSERT_EQ(design()->get_cells(m->HSSI_PCIE_HIP_X8_CLUSTER).size(), 1u);
  FPP_CELL* cluster = design()->get_cells(m->HSSI_PCIE_HIP_X8_CLUSTER)[0];
  ASSERT_EQ(cluster->children().size(), 17u);
  EXPECT_EQ(cluster->children()[0], cell("d|hip"));
  FPP_CELL* master_tx = cluster_of("d|g|ch0|tx_pcs", m->HSSI_TX_CHANNEL_CLUSTER);
  FPP_CELL* master_rx = cluster_of("d|g|ch0|rx_pcs", m->HSSI_RX_CHANNEL_CLUSTER);
  EXPECT_FALSE(cluster->is_ancestor_of(master_tx));
  EXPECT_FALSE(cluster->is_ancestor_of(master_rx));
  EXPECT_FALSE(cluster->is_ancestor_of(cell("d|p3|pll")));
  EXPECT_TRUE(m->is_cgb_fed_by_pll_1902(cell("d|g|ch0|cgb")));
}
