// The KOLVANEV control-plane bonding parameter utilities and the design's bonding links and
// groups, on hand-made 8G PCS atoms and channel-cluster cells.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "periph/hssi/hssi_utils.h"
#include "tests/hssi/hssi_kv_module_fixture.h"
#include "tests/hssi/hssi_netlist_terms.h"

namespace {

constexpr int TX_CONSUMPTION = 4889, TX_FLAG = 4891, RX_CONSUMPTION = 4832, RX_FLAG = 4831;

class HssiKvCpBondingTest : public HssiModuleKvTest {
 protected:
  void SetUp() override {
    HssiModuleKvTest::SetUp();
    use_part("KV-S1");
    PFLOW_ENV::get()->set_netlist(&netlist);
    module.reset(new HSSI_MODULE_KV());
  }
  void TearDown() override {
    module.reset();
    PFLOW_ENV::get()->set_netlist(nullptr);
    HssiModuleKvTest::TearDown();
  }
  CDB_ATOM_NODE* pcs(const std::string& name, int element_enum, int consumption) {
    CDB_ATOM_NODE* atom = netlist.create_atom(name, CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, element(element_enum));
    if (consumption >= 0) cga_current_interface()->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(element_enum == 1883 ? TX_CONSUMPTION : RX_CONSUMPTION), consumption);
    return atom;
  }
  static int param(const CDB_ATOM_NODE* atom, int id) {
    int value = -1;
    return cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(id), &value) ? value : -1;
  }
  // A TX channel cluster cell holding the PCS cell of the atom.
  FPP_CELL* channel(CDB_ATOM_NODE* atom) {
    FPP_CELL* pcs_cell = module->create_cell(esym(1883), atom);
    FPP_CELL* cluster = module->create_cell(sym("HSSI_TX_CHANNEL_CLUSTER"), atom->get_string_hpath() + "~channel");
    cluster->add_child(pcs_cell);
    return cluster;
  }
  static void chain(CDB_ATOM_NODE* from, int oport, CDB_ATOM_NODE* to, int iport) { out(from, oport)->insert_fanout(in(to, iport)); }
  bool link_tx() {
    HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL util(module->get_amu());
    return module->create_links_for_control_plane_bonding(DEV_ELEMENT_HSSI_8G_TX_PCS, static_cast<DB_OUTPUT_PORT_TYPE>(7569), static_cast<DB_INPUT_PORT_TYPE>(6553),
                                                         static_cast<DB_OUTPUT_PORT_TYPE>(7568), static_cast<DB_INPUT_PORT_TYPE>(6554), &util);
  }
  std::vector<FPP_CELL*> bonding_destinations(FPP_CELL* cluster) const {
    std::vector<FPP_CELL*> out_cells;
    hssi_find_link_destinations(cluster, sym("OPORT_CP_BONDING"), sym("HSSI_TX_CHANNEL_CLUSTER"), sym("IPORT_CP_BONDING"), out_cells);
    return out_cells;
  }

  CDB_ATOM_NETLIST netlist;
};

TEST_F(HssiKvCpBondingTest, ParameterUtilityCases) {
  AMM_ATOM_MOD_UTILITY amu(&netlist);
  HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL tx(&amu);
  HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL rx(&amu);
  struct READ {
    int consumption;
    bool master, bonded;
  };
  for (const READ& r : {READ{0, false, false}, READ{1, true, true}, READ{2, false, true}, READ{3, false, true}}) {
    CDB_ATOM_NODE* t = pcs("tx" + std::to_string(r.consumption), 1883, r.consumption);
    CDB_ATOM_NODE* x = pcs("rx" + std::to_string(r.consumption), 1882, r.consumption);
    EXPECT_EQ(tx.is_master(t), r.master) << r.consumption;
    EXPECT_EQ(tx.is_bonded(t), r.bonded) << r.consumption;
    EXPECT_EQ(rx.is_master(x), r.master) << r.consumption;
    EXPECT_EQ(rx.is_bonded(x), r.bonded) << r.consumption;
  }
  struct WRITE {
    const char* name;
    int operation;  // 0 slave down, 1 slave up, 2 master, 3 not master
    int consumption, flag;  // -1: not written
  };
  for (const WRITE& w : {WRITE{"down", 0, 3, -1}, WRITE{"up", 1, 2, -1}, WRITE{"master", 2, 1, 0}, WRITE{"slave", 3, 2, 1}}) {
    for (const bool is_tx : {true, false}) {
      HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL& util = is_tx ? static_cast<HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL&>(tx) : rx;
      CDB_ATOM_NODE* atom = pcs(std::string(w.name) + (is_tx ? "_tx" : "_rx"), is_tx ? 1883 : 1882, -1);
      if (w.operation == 0) util.set_slave_down(atom);
      if (w.operation == 1) util.set_slave_up(atom);
      if (w.operation >= 2) util.set_type(atom, w.operation == 2);
      EXPECT_EQ(param(atom, is_tx ? TX_CONSUMPTION : RX_CONSUMPTION), w.consumption) << w.name;
      EXPECT_EQ(param(atom, is_tx ? TX_FLAG : RX_FLAG), w.flag) << w.name;
      // Each kind keeps to its own parameters.
      EXPECT_EQ(param(atom, is_tx ? RX_CONSUMPTION : TX_CONSUMPTION), -1) << w.name;
      EXPECT_EQ(param(atom, is_tx ? RX_FLAG : TX_FLAG), -1) << w.name;
    }
  }
  CDB_ATOM_NODE* bare = pcs("bare", 1883, -1);
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { tx.is_bonded(bare); });
  EXPECT_EQ(e.text(), "found_consumption");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_module_kv_cp_bonding");
}

// A master with slaves on both sides, a master whose chain ends at once and an unbonded PCS:
// self links for the masters and the unbonded PCS only, a link from each master to each of its
// slaves, and per master one group: the master, the up-chain slaves nearest first, then the
// down-chain slaves nearest first.
TEST_F(HssiKvCpBondingTest, LinksAndGroups) {
  std::vector<CDB_ATOM_NODE*> a;
  const int roles[] = {2, 2, 1, 3, 3, 0, 1};  // channel 2 masters 0, 1, 3, 4; 5 unbonded; 6 a lone master
  for (int i = 0; i < 7; ++i) a.push_back(pcs("pcs" + std::to_string(i), 1883, roles[i]));
  chain(a[2], 7569, a[3], 6553);
  chain(a[3], 7569, a[4], 6553);
  chain(a[2], 7568, a[1], 6554);
  chain(a[1], 7568, a[0], 6554);
  std::vector<FPP_CELL*> k;
  for (CDB_ATOM_NODE* atom : a) k.push_back(channel(atom));
  ASSERT_TRUE(link_tx());

  EXPECT_EQ(bonding_destinations(k[2]), (std::vector<FPP_CELL*>{k[2], k[3], k[4], k[1], k[0]}));
  EXPECT_EQ(bonding_destinations(k[5]), std::vector<FPP_CELL*>{k[5]});
  EXPECT_EQ(bonding_destinations(k[6]), std::vector<FPP_CELL*>{k[6]});
  for (int slave : {0, 1, 3, 4}) EXPECT_TRUE(bonding_destinations(k[slave]).empty()) << slave;

  ASSERT_EQ(module->bonded_cell_lists().size(), 2u);
  const HSSI_DESIGN_ELEMENT_GROUP* group = module->bonded_cell_lists()[0];
  EXPECT_EQ(*group, (HSSI_DESIGN_ELEMENT_GROUP{k[2], k[3], k[4], k[1], k[0]}));
  for (int member : {0, 1, 2, 3, 4}) EXPECT_EQ(module->get_design_element_group(k[member]), group) << member;
  EXPECT_EQ(*module->get_design_element_group(k[6]), HSSI_DESIGN_ELEMENT_GROUP{k[6]});
  EXPECT_EQ(module->get_design_element_group(k[5]), nullptr);
  EXPECT_TRUE(module->cleanup_design());
  EXPECT_TRUE(module->bonded_cell_lists().empty());
  EXPECT_EQ(module->get_design_element_group(k[2]), nullptr);
}

// A netlist chain that loops back or forks is the user's netlist: named (178023 and 178024) and the
// links step fails instead of walking for ever or taking one branch silently.
TEST_F(HssiKvCpBondingTest, LoopingAndForkingChainsAreErrors) {
  struct CASE {
    const char* name;
    std::vector<std::pair<int, int>> up_links;  // (from, to) over 7569 -> 6553
    uint32_t id;
    const char* message;
  };
  const CASE cases[] = {
      {"loop", {{0, 1}, {1, 2}, {2, 0}}, 178023, "Can't place loop0: the PCS bonding chain that starts at this channel leads back to loop0, so the chain has no end"},
      {"fork", {{0, 1}, {0, 2}}, 178024, "Can't place fork0: its PCS bonding output drives both fork1 and fork2, so the bonding chain forks"},
  };
  for (const CASE& c : cases) {
    std::vector<CDB_ATOM_NODE*> a;
    for (int i = 0; i < 3; ++i) a.push_back(pcs(std::string(c.name) + std::to_string(i), 1883, i == 0 ? 1 : 3));
    for (const auto& [from, to] : c.up_links) chain(a[static_cast<std::size_t>(from)], 7569, a[static_cast<std::size_t>(to)], 6553);
    for (CDB_ATOM_NODE* atom : a) channel(atom);
    msg_log_clear();
    EXPECT_FALSE(link_tx()) << c.name;
    ASSERT_EQ(msg_log().size(), 1u) << c.name;
    EXPECT_EQ(msg_log()[0].id, c.id) << c.name;
    EXPECT_EQ(msg_log()[0].text, c.message) << c.name;
    module->cleanup_design();
    module->reset_design();
  }
}

// A PCS outside every channel cluster (written without the rest of its channel) is named, each
// one, and no link is made, not even for the PCS that sits in its channel: bonded or not, a lone
// PCS would stop the chain walk that reaches it.
TEST_F(HssiKvCpBondingTest, PcsOutsideAChannelIsNamedBeforeAnyLink) {
  CDB_ATOM_NODE* master = pcs("m", 1883, 1);
  CDB_ATOM_NODE* lone_slave = pcs("lone_slave", 1883, 3);
  CDB_ATOM_NODE* lone = pcs("lone", 1883, 0);
  chain(master, 7569, lone_slave, 6553);
  FPP_CELL* k = channel(master);
  for (CDB_ATOM_NODE* atom : {lone_slave, lone}) module->create_cell(esym(1883), atom);
  msg_log_clear();
  EXPECT_FALSE(link_tx());
  std::vector<std::string> texts;
  for (const auto& m : msg_log()) {
    EXPECT_EQ(m.id, 178021u);
    texts.push_back(m.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Can't place lone_slave: this 8G transmit PCS block is not part of a complete transceiver channel, reference clock or PLL",
                       "Can't place lone: this 8G transmit PCS block is not part of a complete transceiver channel, reference clock or PLL"}));
  EXPECT_TRUE(bonding_destinations(k).empty());
  EXPECT_TRUE(module->bonded_cell_lists().empty());
}

}  // namespace
