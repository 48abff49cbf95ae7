// The RW module's create-time features on generated RW devices: PCI Express hard IP, test atoms,
// routing cost, PMA aux merging, RJ channels and CDR PLLs used as transmit PLLs. Each test reads a design text, builds the module's device
// and design as the flow does (core routing and the I/O module's pins first) and checks what the
// feature added to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_rw_hssi_pma_util.h"
#include "host/netlist/design_file.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_translator.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_merge_pma_aux.h"
#include "periph/hssi/hssi_fpp_rr_adjust.h"
#include "periph/hssi/hssi_fpp_te_test.h"
#include "periph/hssi/hssi_rw_fpp_cdr_pll.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_rw_fpp_pcie_hip.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_rw_fpp_rj.h"
#include "tests/hssi/hssi_framework_fixture.h"
#include "tests/hssi/hssi_rw_features_fixture.h"

namespace {

const char* const k_hip_and_test_design = R"(design feat -part RW-S2
rw_duplex feat|ch0 feat|rc0 feat|pll0
atom feat|hip hssi_pcie_hip_rw
atom feat|hip_lbt hssi_pcie_hip_rw
param feat|hip_lbt enum 8114 1
atom feat|hip_off hssi_pcie_hip_rw
param feat|hip_off enum 8114 0
atom feat|t_pma hssi_te_test
param feat|t_pma string 50 hssi_pma_test
atom feat|t_pcs hssi_te_test
param feat|t_pcs string 50 Hssi_PCS_Test
atom feat|t_none hssi_te_test
)";

// The five netlist operations all run, whatever the earlier ones answered, and the step answers
// their conjunction: a preprocessing refusal (a test atom without IP type) leaves the PMA parameter
// rules to run, and a false from the PMA parameter rules, the last operation, fails the step.
TEST_F(RwFeaturesTest, NetlistStepsAllRunAndAnswerTheirConjunction) {
  struct CASE {
    const char* name;
    const char* extra;  // design lines after the duplex channel
    bool pma_fails;
    bool answer;
  };
  const CASE cases[] = {{"all succeed", "", false, true},
                        {"preprocessing refuses", "atom d|bare hssi_te_test\n", false, false},
                        {"PMA parameter rules fail", "", true, false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    read(std::string("design d -part RW-S1\nrw_duplex d|ch0 d|rc0 d|lc0\n") + c.extra);
    ASSERT_TRUE(m_module->netlist_read_assignments());
    CUT_RW_HSSI_PMA_UTIL::fail_before_placement(c.pma_fails);
    msg_log_clear();
    const bool answer = m_module->netlist_legalize_without_design();
    CUT_RW_HSSI_PMA_UTIL::fail_before_placement(false);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(std::count_if(msg_log().begin(), msg_log().end(), [](const auto& m) { return m.id == 178022u; }), *c.extra != '\0' ? 1 : 0);
    // The insertion ran (a PMA microcontroller beside the reference clock), and so did the PMA
    // rules, after it: every PMA atom, the inserted ones included, carries the silicon revision.
    int inserted = 0;
    int pma = 0;
    for (CDB_ATOM_NODE* atom : m_design.netlist->nodes(CDB_TRAVERSE)) {
      if (atom->get_string_hpath().find("FITTER_INSERTED") != std::string::npos) ++inserted;
      const std::string type = WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type());
      if (type.rfind("hssi_pma_", 0) != 0) continue;
      ++pma;
      int revision = 0;
      EXPECT_TRUE(cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(CUT_RW_HSSI_PARAM_SILICON_REV), &revision))
          << atom->get_string_hpath();
      EXPECT_EQ(revision, 1) << atom->get_string_hpath();
    }
    EXPECT_GT(inserted, 0);
    EXPECT_GT(pma, inserted);
  }
}

// Only the LbT-capable site with a placer location offers LBT_HIP (tile 0's second site; the
// capable hard IP outside the tiles has no location); only the hard IP whose parameter 8114 reads
// 1 requires it.
TEST_F(RwFeaturesTest, HardIpLbtResourceAndRequirement) {
  read(k_hip_and_test_design);
  create_device();
  const FPP_SYMBOL lbt = FPP_SYMBOL::use("LBT_HIP");
  EXPECT_EQ(locations_with(lbt), std::vector<std::string>{"S0_PCIE_HIP1"});
  EXPECT_EQ(location("LOOSE_PCIE_HIP"), nullptr);
  EXPECT_NE(location("S1_PCIE_HIP1"), nullptr);
  create_design();
  EXPECT_TRUE(cell("feat|hip_lbt")->has_requirement(lbt, FPP_NULL));
  EXPECT_FALSE(cell("feat|hip")->has_requirement(lbt));
  EXPECT_FALSE(cell("feat|hip_off")->has_requirement(lbt));
  HSSI_RW_FPP_PCIE_HIP* hip = feature<HSSI_RW_FPP_PCIE_HIP>();
  ASSERT_NE(hip, nullptr);
  EXPECT_EQ(expect_internal_error([&] { hip->atom_uses_lbt(nullptr); }).text(), "atom != NULL");
}

// Test sites offer their die text lower-cased; a test cell requires its IP type lower-cased; a
// site without the text offers nothing and a cell without the parameter requires nothing.
TEST_F(RwFeaturesTest, TestAtomIpTypesIgnoreCase) {
  read(k_hip_and_test_design);
  create_device();
  const FPP_SYMBOL type = FPP_SYMBOL::use("HSSI_TE_TEST_ATOM_IP_TYPE");
  EXPECT_EQ(locations_with(type, FPP_SYMBOL::use("hssi_pcs_test")), (std::vector<std::string>{"S0_TE_TEST0", "S1_TE_TEST0"}));
  EXPECT_EQ(locations_with(type, FPP_SYMBOL::use("hssi_pma_test")), (std::vector<std::string>{"S0_TE_TEST1", "S1_TE_TEST1"}));
  EXPECT_FALSE(location("S0_TE_TEST2")->has_resource(type));
  create_design();
  EXPECT_TRUE(cell("feat|t_pcs")->has_requirement(type, FPP_SYMBOL::use("hssi_pcs_test")));
  EXPECT_TRUE(cell("feat|t_pma")->has_requirement(type, FPP_SYMBOL::use("hssi_pma_test")));
  EXPECT_FALSE(cell("feat|t_none")->has_requirement(type));
}

// Every placer node in the fan-in cone of a listed port (the LC PLL's reference-clock input, the
// PLD interfaces' core-clock inputs) costs 200 more, once, whatever the number of cones it lies
// in (the core-clock line feeds every PLD interface); a node outside every cone keeps its cost;
// a second run adds to the current cost.
TEST_F(RwFeaturesTest, RoutingCostRisesOnceInTheListedPortsCones) {
  read("design feat -part RW-S1\nrw_bonded_group feat|g feat|rc0 feat|pll0 2\n");
  create_device();
  FPP_DEVICE* device = m_module->get_fpp_device();
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  const FPP_SYMBOL lc_refclk = translator->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(3156), 0);
  const FPP_SYMBOL lc_pll = translator->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(1948));
  const FPP_SYMBOL core_clk = translator->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6867), 0);
  const FPP_SYMBOL loopback = translator->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(7764), 0);
  const FPP_SYMBOL data_in = translator->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6353), 0);
  // The module's own run: the listed ports cost 1 + 200, a port outside every cone 1.
  int lc_inputs = 0;
  for (FPP_RR_NODE* node : device->rr_nodes()) {
    // The CDR PLLs' reference-clock inputs share the LC PLL's port type but lie in no listed cone.
    const bool lc_input = node->port() == lc_refclk && node->location()->type() == lc_pll;
    lc_inputs += lc_input ? 1 : 0;
    if (lc_input || node->port() == core_clk || node->port() == loopback) {
      EXPECT_EQ(node->base_cost(), 1 + HSSI_FPP_RR_ADJUST::k_cost_step) << node->location()->name();
    }
    if (node->port() == data_in || (node->port() == lc_refclk && node->location()->type() != lc_pll)) {
      EXPECT_EQ(node->base_cost(), 1) << node->location()->name();
    }
  }
  EXPECT_EQ(lc_inputs, 1);  // RW-S1: one tile, one LC PLL
  std::map<int, int> before;
  for (FPP_RR_NODE* node : device->rr_nodes()) before[node->id()] = node->base_cost();
  HSSI_FPP_RR_ADJUST* adjust = feature<HSSI_FPP_RR_ADJUST>();
  ASSERT_NE(adjust, nullptr);
  ASSERT_TRUE(adjust->create_device());
  int raised = 0;
  for (FPP_RR_NODE* node : device->rr_nodes()) {
    const int delta = node->base_cost() - before[node->id()];
    EXPECT_TRUE(delta == 0 || delta == HSSI_FPP_RR_ADJUST::k_cost_step) << node->id();
    if (delta != 0) ++raised;
  }
  // The LC PLL's input, the reference-clock line, two divider and six RX-buffer loop-back
  // outputs; the twelve PLD interfaces' core-clock inputs and the core-clock line (the clock
  // buffer's output feeding it has no placer node).
  EXPECT_EQ(raised, 23);
}

// Cells whose atoms share a location index share a group numbered from 21 with the set's size
// as count; each cell without an index has a group of its own from 1; PMA aux and PM_UC cells
// with one index share one group.
TEST_F(RwFeaturesTest, PmaAuxMergeGroups) {
  read(R"(design feat -part RW-S1
atom feat|aux_a hssi_pma_aux
atom feat|aux_b hssi_pma_aux
atom feat|aux_c hssi_pma_aux
atom feat|aux_d hssi_pma_aux
atom feat|uc_a hssi_pma_uc
atom feat|uc_b hssi_pma_uc
)");
  const std::map<std::string, int> index = {{"feat|aux_a", 7}, {"feat|aux_b", 7}, {"feat|aux_d", 9}, {"feat|uc_a", 9}};
  for (const auto& [path, gid] : index) m_design.netlist->find_atom(path)->set_location_index(gid);
  create_device();
  create_design();
  const FPP_SYMBOL merge = FPP_SYMBOL::use("MERGE_GROUP");
  struct ROW {
    const char* atom;
    int group;
    int count;
  };
  const ROW rows[] = {{"feat|aux_a", 21, 2}, {"feat|aux_b", 21, 2}, {"feat|aux_c", 1, 1},
                      {"feat|aux_d", 22, 2}, {"feat|uc_a", 22, 2},  {"feat|uc_b", 2, 1}};
  for (const ROW& row : rows) {
    FPP_CELL* c = cell(row.atom);
    ASSERT_NE(c, nullptr) << row.atom;
    const FPP_REQUIREMENT* r = c->find_requirement(merge, FPP_VAL(row.group));
    ASSERT_NE(r, nullptr) << row.atom;
    EXPECT_EQ(r->count, row.count) << row.atom;
  }
}

// Unlocated cells count from 1 and skip the located groups' numbers: with 3 located groups (21
// to 23), the 21st unlocated cell gets 24, never 21.
TEST_F(RwFeaturesTest, UnlocatedMergeValuesStayApartFromLocatedGroups) {
  struct ROW {
    int k;
    int located;
    int value;
  };
  const ROW rows[] = {{1, 0, 1}, {20, 3, 20}, {21, 0, 21}, {21, 3, 24}, {22, 3, 25}, {40, 1, 41}};
  for (const ROW& row : rows) {
    EXPECT_EQ(HSSI_FPP_MERGE_PMA_AUX::unlocated_group_value(row.k, row.located), row.value) << row.k << " " << row.located;
    const int last_located = HSSI_FPP_MERGE_PMA_AUX::k_first_located_group + row.located - 1;
    const int v = row.value;
    EXPECT_TRUE(v < HSSI_FPP_MERGE_PMA_AUX::k_first_located_group || v > last_located) << row.k;
  }
}

// ---------------------------------------------------------------------------------------------
// RJ channels

// Three duplex channels on RW-S2 (tile 0) and one on tile 1; `rj` lists the channels whose CDR
// PLL asks for RJ.
std::string rj_design(const std::vector<int>& rj) {
  std::string text = "design feat -part RW-S2\nrw_txpll feat|pll0 feat|rc0\n";
  for (int c = 0; c < 4; ++c) text += "rw_duplex feat|c" + std::to_string(c) + " feat|rc0 feat|pll0\n";
  for (int c : rj) text += "param feat|c" + std::to_string(c) + "|cdr enum 8618 1\n";
  return text;
}

class RwRjTest : public RwFeaturesTest {
 protected:
  void build(const std::vector<int>& rj) {
    read(rj_design(rj));
    create_device();
    create_design();
    m_rj = feature<HSSI_RW_FPP_RJ>();
    ASSERT_NE(m_rj, nullptr);
  }
  FPP_SYMBOL type(HINF_CLUSTER_TYPE_ENUM t) const { return m_module->get_symbol_table()->lookup(t); }
  // The channel cell of a design channel ("feat|c0") of the cluster type.
  FPP_CELL* channel(int c, HINF_CLUSTER_TYPE_ENUM t) const { return cell("feat|c" + std::to_string(c) + "|rx_buf")->ancestor(type(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL))->descendant(type(t)); }
  FPP_LOCATION* rx_location(int device_channel) const { return location("HSSI_RX_CHANNEL_CLUSTER_" + std::to_string(device_channel)); }
  FPP_LOCATION* tx_location(int device_channel) const { return location("HSSI_TX_CHANNEL_CLUSTER_" + std::to_string(device_channel)); }
  // Places the receive (and transmit) channel cell of a design channel on a device channel.
  void put(int c, int device_channel, bool with_tx = false) {
    ASSERT_TRUE(channel(c, HINF_CLUSTER_TYPE_RX_CHANNEL)->place(rx_location(device_channel)));
    if (with_tx) {
      ASSERT_TRUE(channel(c, HINF_CLUSTER_TYPE_TX_CHANNEL)->place(tx_location(device_channel)));
    }
  }
  FPP_SYMBOL channel_type(const char* value) const { return FPP_SYMBOL::use(value); }

  HSSI_RW_FPP_RJ* m_rj = nullptr;
};

// Each tile holds one stored triplet, channels 0 to 2 (their pins are RJ-capable), cut from that
// tile's receive buffers; channels 3 to 5 hold no RJ-capable pin and are not stored.
TEST_F(RwRjTest, TripletsPerTileFromItsOwnBuffers) {
  build({0});
  ASSERT_EQ(m_rj->triplets().size(), 2u);
  for (int tile = 0; tile < 2; ++tile) {
    const HSSI_RW_FPP_RJ::TRIPLET& t = *m_rj->triplets()[tile];
    ASSERT_EQ(t.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(t[k].first, rx_location(6 * tile + k)) << tile << " " << k;
      EXPECT_EQ(t[k].second, tx_location(6 * tile + k)) << tile << " " << k;
      EXPECT_EQ(m_rj->triplet_of(rx_location(6 * tile + k)), &t);
      EXPECT_EQ(m_rj->triplet_of(tx_location(6 * tile + k)), &t);
      EXPECT_EQ(m_rj->triplet_of(rx_location(6 * tile + 3 + k)), nullptr);
    }
  }
  // The pin resource sits on the channel, duplex and pin-group locations above an RJ pad only.
  EXPECT_TRUE(rx_location(2)->has_resource(m_rj->rj_pin_symbol()));
  EXPECT_TRUE(tx_location(2)->has_resource(m_rj->rj_pin_symbol()));
  EXPECT_FALSE(rx_location(3)->has_resource(m_rj->rj_pin_symbol()));
  // Every duplex location and its halves share one channel-type option.
  for (int c : {0, 4}) {
    const FPP_SYMBOL t = channel_type("HSSI_CHANNEL_TYPE");
    EXPECT_TRUE(rx_location(c)->has_resource(t, channel_type("HSSI_CHANNEL_TYPE_RJ")));
    EXPECT_TRUE(tx_location(c)->has_resource(t, channel_type("HSSI_CHANNEL_TYPE_RM")));
  }
}

// A duplex channel whose receive half is RJ requires RJ of the duplex cell and both halves (they
// share one option resource) and an RJ pin of all three; every other channel requires RM and no pin.
TEST_F(RwRjTest, RjReceiveHalfMakesTheWholeDuplexChannelRj) {
  build({1});
  EXPECT_TRUE(m_rj->has_rj_channels());
  const FPP_SYMBOL t = channel_type("HSSI_CHANNEL_TYPE");
  const FPP_SYMBOL rj = channel_type("HSSI_CHANNEL_TYPE_RJ");
  const FPP_SYMBOL rm = channel_type("HSSI_CHANNEL_TYPE_RM");
  for (HINF_CLUSTER_TYPE_ENUM k : {HINF_CLUSTER_TYPE_RX_CHANNEL, HINF_CLUSTER_TYPE_TX_CHANNEL, HINF_CLUSTER_TYPE_DUPLEX_CHANNEL}) {
    EXPECT_TRUE(channel(1, k)->has_requirement(t, rj)) << k;
    EXPECT_FALSE(channel(1, k)->has_requirement(t, rm)) << k;
    EXPECT_TRUE(channel(0, k)->has_requirement(t, rm)) << k;
  }
  for (HINF_CLUSTER_TYPE_ENUM k : {HINF_CLUSTER_TYPE_RX_CHANNEL, HINF_CLUSTER_TYPE_TX_CHANNEL, HINF_CLUSTER_TYPE_DUPLEX_CHANNEL}) {
    EXPECT_TRUE(channel(1, k)->has_requirement(m_rj->rj_pin_symbol(), FPP_NULL)) << k;
    EXPECT_FALSE(channel(0, k)->has_requirement(m_rj->rj_pin_symbol())) << k;
  }
  // Every receive and transmit channel cell answers through the feature: the module refuses to
  // register one a second time.
  for (int c : {0, 1}) {
    for (HINF_CLUSTER_TYPE_ENUM k : {HINF_CLUSTER_TYPE_RX_CHANNEL, HINF_CLUSTER_TYPE_TX_CHANNEL}) {
      EXPECT_EQ(expect_internal_error([&] { m_module->register_can_likely_place_feature(channel(c, k), m_rj); }).text(),
                "it == m_can_likely_place_map.end()")
          << c << " " << k;
    }
  }
}

// Without an RJ channel nothing is required and no cell is registered: the module answers true.
TEST_F(RwRjTest, DesignWithoutRjChannels) {
  build({});
  EXPECT_FALSE(m_rj->has_rj_channels());
  FPP_CELL* rx = channel(0, HINF_CLUSTER_TYPE_RX_CHANNEL);
  EXPECT_FALSE(rx->has_requirement(channel_type("HSSI_CHANNEL_TYPE")));
  put(1, 0);
  put(2, 1);
  int cost = 0;
  MSG_POST* message = nullptr;
  EXPECT_TRUE(m_module->can_likely_place(channel(3, HINF_CLUSTER_TYPE_RX_CHANNEL), rx_location(2), &cost, &message));
  EXPECT_EQ(message, nullptr);
}

// The triplet rule as a table: placed channels, the candidate, and the answer with the load-time
// limit (2, or 3 with "rw_hssi_rj_can_use_all_channel" given before load).
TEST_F(RwRjTest, TripletRule) {
  const int limit = HSSI_RW_FPP_RJ::triplet_channel_limit();
  struct ROW {
    const char* what;
    std::vector<int> rj;                  // design channels that are RJ
    std::vector<std::pair<int, int>> at;  // (design channel, device channel) placed first
    int candidate;                        // design channel asked about
    int device_channel;                   // at this device channel
    int used;                             // channels the triplet would use
    bool any_rj;
  };
  const ROW rows[] = {
      {"three used, one RJ", {0}, {{0, 0}, {1, 1}}, 2, 2, 3, true},
      {"three used, the candidate RJ", {2}, {{0, 0}, {1, 1}}, 2, 2, 3, true},
      {"two used, one RJ", {0}, {{0, 0}}, 1, 1, 2, true},
      {"three used, none RJ", {3}, {{0, 0}, {1, 1}}, 2, 2, 3, false},
      {"outside every stored triplet", {0}, {{1, 3}, {2, 4}}, 3, 5, 0, false},
      {"the candidate's own place counts once", {0}, {{0, 0}, {1, 1}}, 1, 1, 2, true},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.what);
    TearDown();
    SetUp();
    build(row.rj);
    for (auto [c, d] : row.at) put(c, d);
    const bool expected = !row.any_rj || row.used <= limit;
    FPP_CELL* rx = channel(row.candidate, HINF_CLUSTER_TYPE_RX_CHANNEL);
    EXPECT_EQ(m_rj->check_triplet(rx, rx_location(row.device_channel), nullptr), expected);
    int cost = 0;
    MSG_POST* message = nullptr;
    EXPECT_EQ(m_module->can_likely_place(rx, rx_location(row.device_channel), &cost, &message), expected);
    EXPECT_EQ(message == nullptr, expected);
    delete message;
    CUT_MSGR msgr(0);
    m_rj->check_triplet(rx, rx_location(row.device_channel), &msgr);
    EXPECT_EQ(msgr.size(), expected ? 0u : 1u);  // cleared on acceptance
    msgr.clear();
  }
}

// A refusal carries one error whose info lines name every channel considered, in pair order,
// receive before transmit, with the pin and its RJ or RM kind.
TEST_F(RwRjTest, RefusalExplainsEveryChannelOfTheTriplet) {
  if (HSSI_RW_FPP_RJ::triplet_channel_limit() == 3) GTEST_SKIP() << "three channels are allowed";
  build({0});
  put(0, 0, true);
  put(1, 1);
  int cost = 0;
  MSG_POST* message = nullptr;
  EXPECT_FALSE(m_module->can_likely_place(channel(2, HINF_CLUSTER_TYPE_RX_CHANNEL), rx_location(2), &cost, &message));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->id(), 13054u);
  EXPECT_EQ(message->text(), "Design requires 3 channels in a triplet, but only 2 channels are allowed when there are RJ channels");
  std::vector<std::string> lines;
  for (const MSG_POST* sub : message->sub_messages()) {
    EXPECT_EQ(sub->id(), 13055u);
    lines.push_back(sub->text());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Channel feat|c0|rx_pad at location S0_CH0_RXP (GXB_RX_CH0P_CLK) is a RJ RX channel",
                       "Channel feat|c0|tx_pad at location S0_CH0_TXP (GXB_TX_CH0P) is a RJ TX channel",
                       "Channel feat|c1|rx_pad at location S0_CH1_RXP (GXB_RX_CH1P_CLK) is a RM RX channel",
                       "Channel feat|c2|rx_pad at location S0_CH2_RXP (GXB_RX_CH2P_CLK) is a RM RX channel",
                   }));
  delete message;
}

// A transmit-side output port of the device data makes the channels its links reach RJ.
TEST_F(RwRjTest, TransmitSideLinksMarkTheirChannelsRj) {
  read(rj_design({}));
  hssi_get_device_data()->rj_tx_oports().push_back({DEV_ELEMENT_HSSI_PMA_LC_PLL_RW, static_cast<DB_OUTPUT_PORT_TYPE>(10644), 0});
  create_device();
  create_design();
  HSSI_RW_FPP_RJ* rj = feature<HSSI_RW_FPP_RJ>();
  ASSERT_NE(rj, nullptr);
  EXPECT_TRUE(rj->has_rj_channels());
  for (int c = 0; c < 4; ++c) {
    EXPECT_TRUE(cell("feat|c" + std::to_string(c) + "|cgb")->ancestor(m_module->get_symbol_table()->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL))->has_requirement(rj->rj_pin_symbol(), FPP_NULL)) << c;
  }
}

// ---------------------------------------------------------------------------------------------
// CDR PLL used as transmit PLL

// Each channel's CDR PLL sits in a CDR PLL cluster site inside its receive channel. The CDR PLLs
// of a tile's channels 1 and 4 drive the tile's x6 line into every TX CGB of the tile; the others
// reach only their own channel's TX CGB.
struct CDR_SITE_CASE {
  const char* design;
  bool tx_cgb_locations;  // whether the design's TX CGB gives the device TX CGB locations
};

TEST_F(RwFeaturesTest, CdrPllSitesThatReachAnotherChannelsTxCgb) {
  // With TX CGB locations a site qualifies when it reaches the TX CGB of another duplex channel;
  // without them (no TX CGB in the design) when it reaches two or more TX CGB blocks. Either way
  // the sites of channels 1 and 4 do, the others do not.
  const CDR_SITE_CASE cases[] = {{"design feat -part RW-S1\nrw_duplex feat|ch0 feat|rc0 feat|lc0\n", true},
                                 {"design feat -part RW-S1\nrw_refclk feat|rc0\n", false}};
  for (const CDR_SITE_CASE& c : cases) {
    SCOPED_TRACE(c.design);
    read(c.design);
    create_device();
    FPP_DEVICE* device = m_module->get_fpp_device();
    EXPECT_EQ(device->get_locations(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB)).empty(),
              !c.tx_cgb_locations);
    const FPP_SYMBOL site_type = m_module->get_symbol_table()->lookup(HINF_CLUSTER_TYPE_CDR_PLL);
    const FPP_SYMBOL rx_type = m_module->get_symbol_table()->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL);
    const FPP_SYMBOL cmu = m_module->get_common_symbols()->CDR_PLL_AS_CMU;
    EXPECT_EQ(device->get_locations(site_type).size(), 6u);
    for (int ch = 0; ch < 6; ++ch) {
      FPP_LOCATION* cdr = location("S0_CH" + std::to_string(ch) + "_CDR_PLL");
      ASSERT_NE(cdr, nullptr);
      FPP_LOCATION* site = cdr->ancestor(site_type);
      ASSERT_NE(site, nullptr) << ch;
      // The site sits in its channel's receive channel, which holds the CDR PLL through it.
      FPP_LOCATION* rx_buf = location("S0_CH" + std::to_string(ch) + "_HSSI_PMA_RX_BUF");
      ASSERT_NE(rx_buf, nullptr);
      ASSERT_NE(site->ancestor(rx_type), nullptr) << ch;
      EXPECT_EQ(site->ancestor(rx_type), rx_buf->ancestor(rx_type)) << ch;
      EXPECT_EQ(site->has_resource(cmu), ch == 1 || ch == 4) << ch;
    }
  }
  HSSI_RW_FPP_CDR_PLL* cdr_pll = feature<HSSI_RW_FPP_CDR_PLL>();
  ASSERT_NE(cdr_pll, nullptr);
  EXPECT_EQ(expect_internal_error([&] { cdr_pll->find_block_port_re_gid(-1, 2, 6801, 0); }).text(), "block_gid != DEV_ILLEGAL_GLOBAL_ID");
  EXPECT_EQ(cdr_pll->find_block_port_re_gid(location("S0_CH0_CDR_PLL")->gid(), 2, 6801, 0), -1);  // a CDR PLL has no such input
}

// A CDR PLL whose clock output loops into its own feedback input forms a CDR PLL cluster: outside
// a receive channel (a CDR PLL used as transmit PLL) it requires CDR_PLL_AS_CMU. A duplex
// channel's CDR PLL (its feedback from the serializer) stays a cell of its receive channel, and a
// CDR PLL cluster inside a receive channel requires nothing.
TEST_F(RwFeaturesTest, CdrPllCellsOutsideReceiveChannelsRequireTheSite) {
  read(R"(design feat -part RW-S1
rw_duplex feat|ch0 feat|rc0 feat|lc0
atom feat|cpll hssi_pma_cdr_pll_rw
connect feat|rc0|div:7790 feat|cpll:3156
connect feat|cpll:6890 feat|cpll:3169
connect feat|cpll:6890 feat|ch0|cgb:6799
)");
  create_device();
  create_design();
  FPP_DESIGN* design = m_module->get_fpp_design();
  const FPP_SYMBOL site_type = m_module->get_symbol_table()->lookup(HINF_CLUSTER_TYPE_CDR_PLL);
  const FPP_SYMBOL rx_type = m_module->get_symbol_table()->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL);
  const FPP_SYMBOL cmu = m_module->get_common_symbols()->CDR_PLL_AS_CMU;
  ASSERT_EQ(design->get_cells(site_type).size(), 1u);
  FPP_CELL* alone = cell("feat|cpll")->ancestor(site_type);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->ancestor(rx_type), nullptr);
  EXPECT_TRUE(alone->has_requirement(cmu, FPP_NULL));
  FPP_CELL* rx = cell("feat|ch0|cdr")->ancestor(rx_type);
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(cell("feat|ch0|cdr")->ancestor(site_type), nullptr);
  FPP_CELL* inside = design->create_cell(site_type, "inside");
  rx->add_child(inside);
  ASSERT_TRUE(feature<HSSI_RW_FPP_CDR_PLL>()->create_design());
  EXPECT_FALSE(inside->has_requirement(cmu));
}

}  // namespace
