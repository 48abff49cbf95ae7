// The TERMOLAV control-plane bonding fix-up on bonded groups that the design builder made on
// generated TV parts, with the channels put by hand where a case needs them: the 10G TX PCS master
// and its compensation counters, the bonding budget, the slaves' sides, the PIPE interfaces'
// consumption and the chain rewired in placement order.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/base/cfg.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "periph/hssi/hssi_port_rotation_tv.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

constexpr int k_10g_role = 7913;
constexpr int k_8g_tx_role = 4889;
constexpr int k_comp_cnt = 12048;

int enum_param(const CDB_ATOM_NODE* a, int id) {
  int value = -1;
  return cga_current_interface()->get_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(id), &value) ? value : -1;
}
int int_param(const CDB_ATOM_NODE* a, int id) {
  int value = -1;
  return cga_current_interface()->get_int_data(a, static_cast<CGA_INT_DATA_ENUM>(id), &value) ? value : -1;
}
void set_enum(CDB_ATOM_NODE* a, int id, int value) { cga_current_interface()->set_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(id), value); }

// The atom that drives the input (port, bit 0), or null.
const CDB_ATOM_NODE* driver(const CDB_ATOM_NODE* a, int port) {
  const CDB_ATOM_ITERM* in = a->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port), 0);
  return in != nullptr && in->get_source() != nullptr ? in->get_source()->get_atom() : nullptr;
}

}  // namespace

class TvCpBondingFixupTest : public TvDesignTest {
 protected:
  // The linked design with its bonded groups (one per bonding chain of the netlist).
  void build_groups() {
    build_linked();
    for (const HINF_CP_BONDING_INFO& info : m_module->get_device_data()->get_cp_bonding_infos()) {
      const HINF_CP_BONDING_PORTS& p = info.get_ports()[0];
      ASSERT_TRUE(m_creator->create_links_for_control_plane_bonding(info.get_element(), p.oport2, p.iport2, p.oport1, p.iport1));
    }
    m_rotation = std::make_unique<HSSI_TERMOLAV_PORT_ROTATION>(m_module.get());
  }
  void TearDown() override {
    m_rotation.reset();
    TvDesignTest::TearDown();
  }

  // A 10G TX PCS atom in the channel's TX channel cluster, master (role 1) or slave (role 3).
  CDB_ATOM_NODE* add_10g_tx_pcs(const std::string& channel, bool master) {
    CDB_ATOM_NODE* a = m_design.netlist->create_atom(channel + "|tx10g", static_cast<CDB_ATOM_TYPE>(111), CDB_ATOM_BASIC_TYPE_NONE,
                                                     DEV_ELEMENT_HSSI_10G_TX_PCS);
    set_enum(a, k_10g_role, master ? 1 : 3);
    tx(channel)->add_child(m_module->create_cell(element_symbol(DEV_ELEMENT_HSSI_10G_TX_PCS), a));
    return a;
  }
  // Puts the group's TX channel clusters on the bonding channels of the given indices.
  void place_channels(const std::string& group, const std::vector<int>& slots) {
    const std::vector<FPP_LOCATION*> channels = bonding_channels();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      design()->place(tx(group + "|ch" + std::to_string(i)), channels.at(static_cast<std::size_t>(slots[i])));
    }
  }
  // Puts the channels' 8G TX PCS blocks on the PCS locations of the given bonding channels.
  void place_pcs(const std::string& group, const std::vector<int>& slots) {
    const std::vector<FPP_LOCATION*> channels = bonding_channels();
    const FPP_SYMBOL pcs = element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      design()->place(cell(group + "|ch" + std::to_string(i) + "|tx_pcs"), channels.at(static_cast<std::size_t>(slots[i]))->child(pcs));
    }
  }
  static int posted(uint32_t id) {
    return static_cast<int>(std::count_if(msg_log().begin(), msg_log().end(), [&](const MSG_RECORD& m) { return m.id == id; }));
  }

  std::vector<int> counters_on(const std::string& part);

  std::unique_ptr<HSSI_TERMOLAV_PORT_ROTATION> m_rotation;
};

// The new master is the channel from which the farthest used channel is nearest; of equal
// distances the first in group order wins, unless a later one has its TX CGB in use. The master
// role moves, and each channel's counter is the distance of the farthest channel minus its own
// distance to the master (standard row: the farthest gets 0, the master d).
TEST_F(TvCpBondingFixupTest, NewMasterAndCompensationCounters) {
  load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 4\n");
  build_groups();
  std::vector<CDB_ATOM_NODE*> pcs;
  for (int i = 0; i < 4; ++i) pcs.push_back(add_10g_tx_pcs("d|g|ch" + std::to_string(i), i == 0));
  struct CASE {
    const char* what;
    std::vector<int> slots;
    bool master_cgb_on_ch3;
    int new_master;
    std::vector<int> counters;
  };
  const CASE cases[] = {
      {"tie between ch1 and ch2 keeps ch1", {0, 1, 2, 3}, false, 1, {1, 2, 1, 0}},
      {"strictly nearest wins", {0, 2, 3, 4}, false, 1, {0, 2, 1, 0}},
      {"a channel whose TX CGB is in use wins", {0, 1, 2, 3}, true, 3, {0, 1, 2, 3}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 4; ++i) set_enum(pcs[static_cast<std::size_t>(i)], k_10g_role, i == 0 ? 1 : 3);
    place_channels("d|g", c.slots);
    if (c.master_cgb_on_ch3) {
      // The group's master CGB (the one that drives the others) sits in ch3's channel.
      design()->place(cell("d|g|ch0|cgb"), bonding_channels()[3]->child(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB)));
    }
    EXPECT_TRUE(m_rotation->set_10g_tx_pcs_control_plane_bonding_master());
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(enum_param(pcs[static_cast<std::size_t>(i)], k_10g_role), i == c.new_master ? 1 : 3) << i;
      EXPECT_EQ(int_param(pcs[static_cast<std::size_t>(i)], k_comp_cnt), c.counters[static_cast<std::size_t>(i)]) << i;
    }
  }
  EXPECT_EQ(posted(178015), 0);
}

// The counters of four channels on neighbouring sites (ch0 the master before, ch1 after the fix-up)
// on the given part.
std::vector<int> TvCpBondingFixupTest::counters_on(const std::string& part) {
  load("design d -part " + part + "\ntv_bonded_group d|g d|rc0 d|lc0 4\n");
  build_groups();
  std::vector<CDB_ATOM_NODE*> pcs;
  for (int i = 0; i < 4; ++i) pcs.push_back(add_10g_tx_pcs("d|g|ch" + std::to_string(i), i == 0));
  place_channels("d|g", {0, 1, 2, 3});
  EXPECT_TRUE(m_rotation->set_10g_tx_pcs_control_plane_bonding_master());
  EXPECT_EQ(enum_param(pcs[1], k_10g_role), 1);
  std::vector<int> counters;
  for (const CDB_ATOM_NODE* a : pcs) counters.push_back(int_param(a, k_comp_cnt));
  return counters;
}

// An engineering-sample part takes the engineering-sample row: each counter one more than the
// standard row's {1, 2, 1, 0} (the farthest channel 1, the master d + 1)...
TEST_F(TvCpBondingFixupTest, EngineeringSamplePartTakesTheSampleRow) {
  EXPECT_EQ(counters_on("TV-S1-ES"), (std::vector<int>{2, 3, 2, 1}));
}
// ... unless the zero-count check is off.
TEST_F(TvCpBondingFixupTest, EngineeringSampleRowNeedsTheZeroCountCheck) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_module_hssi_10g_tx_pcs_check_for_comp_cnt_zero_bug", "off");
    EXPECT_EQ(counters_on("TV-S1-ES"), (std::vector<int>{1, 2, 1, 0}));
  });
}

// With the default budget (2 per channel, 24 in all) a group spanning 24 or 25 channels passes and
// one spanning 26 is reported with both end channels; the next group is still given its master
// and counters.
TEST_F(TvCpBondingFixupTest, SpanOverBudgetIsReportedAndOtherGroupsGoOn) {
  load("design d -part TV-S5\ntv_bonded_group d|a d|rc0 d|lc0 2\ntv_bonded_group d|b d|rc0 d|lc0 2\n");
  build_groups();
  ASSERT_GE(bonding_channels().size(), 29u);
  std::vector<CDB_ATOM_NODE*> a = {add_10g_tx_pcs("d|a|ch0", true), add_10g_tx_pcs("d|a|ch1", false)};
  std::vector<CDB_ATOM_NODE*> b = {add_10g_tx_pcs("d|b|ch0", true), add_10g_tx_pcs("d|b|ch1", false)};
  place_channels("d|b", {27, 28});
  for (const auto& [last, passes] : std::vector<std::pair<int, bool>>{{23, true}, {24, true}, {25, false}}) {
    SCOPED_TRACE(last);
    for (CDB_ATOM_NODE* x : b) cga_current_interface()->set_int_data(x, static_cast<CGA_INT_DATA_ENUM>(k_comp_cnt), -7);
    place_channels("d|a", {0, last});
    const int before = posted(178015);
    EXPECT_EQ(m_rotation->set_10g_tx_pcs_control_plane_bonding_master(), passes);
    EXPECT_EQ(posted(178015) - before, passes ? 0 : 1);
    // Group b: its first channel stays master; the farther channel gets 0, the master 1.
    EXPECT_EQ(enum_param(b[0], k_10g_role), 1);
    EXPECT_EQ(int_param(b[0], k_comp_cnt), 1);
    EXPECT_EQ(int_param(b[1], k_comp_cnt), 0);
  }
  const MSG_RECORD& m = msg_log().back();
  ASSERT_EQ(m.id, 178015u);
  const std::vector<FPP_LOCATION*> channels = bonding_channels();
  const std::size_t last_at = m.text.find("placed at " + std::string(channels[25]->name()) + ")");
  const std::size_t first_at = m.text.find("placed at " + std::string(channels[0]->name()) + ")");
  EXPECT_NE(last_at, std::string::npos) << m.text;
  EXPECT_NE(first_at, std::string::npos) << m.text;
  EXPECT_LT(last_at, first_at) << "last channel first: " << m.text;
}

// Slaves learn their side from the device's chain direction: a slave that the master's chain
// through 7568 reaches is on the first side (3), one reached through 7569 on the second (2).
TEST_F(TvCpBondingFixupTest, SlaveSidesFollowTheChainDirection) {
  load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 3\n");
  build_groups();
  place_pcs("d|g", {2, 3, 1});
  const HINF_CP_BONDING_INFO* info = m_module->get_device_data()->find_cp_bonding_info(DEV_ELEMENT_HSSI_8G_TX_PCS);
  ASSERT_NE(info, nullptr);
  m_rotation->set_control_plane_bonding_slave_sides(*info);
  // 7568 leads from a channel to the next bonding channel (index + 1), 7569 to the previous one.
  EXPECT_EQ(enum_param(atom("d|g|ch0|tx_pcs"), k_8g_tx_role), 1);
  EXPECT_EQ(enum_param(atom("d|g|ch1|tx_pcs"), k_8g_tx_role), 3);
  EXPECT_EQ(enum_param(atom("d|g|ch2|tx_pcs"), k_8g_tx_role), 2);
}

// The chain is rewired in placement order (both directions), and left alone when a chained atom
// is not on the master's block chain (here: unplaced).
TEST_F(TvCpBondingFixupTest, ChainIsRewiredInPlacementOrderOnlyWhenEveryAtomIsOnIt) {
  load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 3\n");
  build_groups();
  const HINF_CP_BONDING_INFO* info = m_module->get_device_data()->find_cp_bonding_info(DEV_ELEMENT_HSSI_8G_TX_PCS);
  ASSERT_NE(info, nullptr);
  CDB_ATOM_NODE* ch0 = atom("d|g|ch0|tx_pcs");
  CDB_ATOM_NODE* ch1 = atom("d|g|ch1|tx_pcs");
  CDB_ATOM_NODE* ch2 = atom("d|g|ch2|tx_pcs");
  // The netlist's chain: ch0 -> ch1 -> ch2 on 7569/6553, back on 7568/6554.
  ASSERT_EQ(driver(ch1, 6553), ch0);
  ASSERT_EQ(driver(ch2, 6553), ch1);

  place_pcs("d|g", {2, 3});  // ch2 unplaced
  m_rotation->fixup_control_plane_bonding_chain(*info);
  EXPECT_EQ(driver(ch1, 6553), ch0);
  EXPECT_EQ(driver(ch2, 6553), ch1);
  EXPECT_EQ(driver(ch0, 6554), ch1);
  EXPECT_EQ(driver(ch1, 6554), ch2);

  // Placed on bonding channels 2 (ch0), 3 (ch1) and 1 (ch2): the device's order is ch1, ch0, ch2
  // along 7569 (towards lower indices) and ch2, ch0, ch1 along 7568.
  place_pcs("d|g", {2, 3, 1});
  m_rotation->fixup_control_plane_bonding_chain(*info);
  EXPECT_EQ(driver(ch1, 6553), nullptr);
  EXPECT_EQ(driver(ch0, 6553), ch1);
  EXPECT_EQ(driver(ch2, 6553), ch0);
  EXPECT_EQ(driver(ch2, 6554), nullptr);
  EXPECT_EQ(driver(ch0, 6554), ch2);
  EXPECT_EQ(driver(ch1, 6554), ch0);
  // Every output still drives one input of the chain.
  for (const CDB_ATOM_NODE* a : {ch0, ch1, ch2}) {
    for (int port : {7569, 7568}) {
      const CDB_ATOM_OTERM* out = a->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port), 0);
      if (out != nullptr) {
        EXPECT_LE(out->raw_iterm_fanout().size(), 1u) << a->get_string_hpath() << " " << port;
      }
    }
  }
}

// A chain in the netlist that comes back to an atom ends with an internal error naming the atoms,
// instead of a walk that never ends.
TEST_F(TvCpBondingFixupTest, CyclicChainIsAnInternalErrorNamingTheAtoms) {
  load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 3\n");
  build_groups();
  CDB_ATOM_NODE* ch2 = atom("d|g|ch2|tx_pcs");
  CDB_ATOM_OTERM* out = m_amu->create_oterm(ch2, static_cast<DB_OUTPUT_PORT_TYPE>(7569), 0);
  ASSERT_TRUE(m_amu->connect(out, atom("d|g|ch0|tx_pcs"), static_cast<DB_INPUT_PORT_TYPE>(6553), 0));
  place_pcs("d|g", {2, 3, 1});
  const HINF_CP_BONDING_INFO* info = m_module->get_device_data()->find_cp_bonding_info(DEV_ELEMENT_HSSI_8G_TX_PCS);
  try {
    m_rotation->set_control_plane_bonding_slave_sides(*info);
    FAIL() << "no internal error";
  } catch (const HOST_INTERNAL_ERROR& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("returns to d|g|ch0|tx_pcs after d|g|ch2|tx_pcs"), std::string::npos) << text;
  }
}

// A PIPE interface that consumes bonding signals takes its channel's 8G RX PCS consumption; one
// whose consumption is 0 is left alone; an unknown consumption is an internal error.
TEST_F(TvCpBondingFixupTest, PipeConsumptionIsCopiedOnlyWhenItsOwnIsNotZero) {
  load("design d -part TV-S1\ntv_duplex d|a d|rc0 d|lc0\ntv_duplex d|b d|rc0 d|lc0\n");
  build_groups();
  const DEV_ELEMENT_ENUM pipe_element = static_cast<DEV_ELEMENT_ENUM>(1886);
  auto add_pipe = [&](const std::string& channel, int consumption) {
    CDB_ATOM_NODE* a = m_design.netlist->create_atom(channel + "|pipe", static_cast<CDB_ATOM_TYPE>(110), CDB_ATOM_BASIC_TYPE_NONE, pipe_element);
    set_enum(a, 4952, consumption);
    rx(channel)->add_child(m_module->create_cell(element_symbol(pipe_element), a));
    return a;
  };
  CDB_ATOM_NODE* consuming = add_pipe("d|a", 1);
  CDB_ATOM_NODE* idle = add_pipe("d|b", 0);
  set_enum(atom("d|a|rx_pcs"), 4832, 3);
  set_enum(atom("d|b|rx_pcs"), 4832, 2);
  m_rotation->fixup_8g_rx_pcs_control_plane_bonding_consumption();
  EXPECT_EQ(enum_param(consuming, 4952), 3);
  EXPECT_EQ(enum_param(idle, 4952), 0);

  set_enum(atom("d|a|rx_pcs"), 4832, 4);
  EXPECT_THROW(m_rotation->fixup_8g_rx_pcs_control_plane_bonding_consumption(), HOST_INTERNAL_ERROR);
}

// The composite fix-up runs each of its steps on a group: the 10G master moves to the central
// channel with its counters, the 8G slaves learn their sides, the PIPE interface takes its
// channel's consumption and the 8G chain follows the placement; a contiguous group inserts no
// dummy channel and posts no contiguity error.
TEST_F(TvCpBondingFixupTest, CompositeFixupRunsEveryStep) {
  load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 3\n");
  build_groups();
  std::vector<CDB_ATOM_NODE*> pcs10;
  for (int i = 0; i < 3; ++i) pcs10.push_back(add_10g_tx_pcs("d|g|ch" + std::to_string(i), i == 1));
  CDB_ATOM_NODE* pipe = m_design.netlist->create_atom("d|g|ch0|pipe", static_cast<CDB_ATOM_TYPE>(110), CDB_ATOM_BASIC_TYPE_NONE,
                                                      static_cast<DEV_ELEMENT_ENUM>(1886));
  set_enum(pipe, 4952, 1);
  rx("d|g|ch0")->add_child(m_module->create_cell(element_symbol(1886), pipe));
  set_enum(atom("d|g|ch0|rx_pcs"), 4832, 3);
  // ch0 on bonding channel 2 between ch1 (3) and ch2 (1).
  place_channels("d|g", {2, 3, 1});
  place_pcs("d|g", {2, 3, 1});
  CDB_ATOM_NODE* ch0 = atom("d|g|ch0|tx_pcs");
  CDB_ATOM_NODE* ch1 = atom("d|g|ch1|tx_pcs");
  CDB_ATOM_NODE* ch2 = atom("d|g|ch2|tx_pcs");
  const uint32_t insertions = HSSI_MODULE::dummy_channel_insertion_runs();
  const uint32_t checks = HSSI_MODULE::contiguity_check_runs();

  EXPECT_TRUE(m_rotation->fixup_netlist_for_control_plane_bonding());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(enum_param(pcs10[static_cast<std::size_t>(i)], k_10g_role), i == 0 ? 1 : 3) << i;
    EXPECT_EQ(int_param(pcs10[static_cast<std::size_t>(i)], k_comp_cnt), i == 0 ? 1 : 0) << i;
  }
  EXPECT_EQ(enum_param(ch1, k_8g_tx_role), 3);
  EXPECT_EQ(enum_param(ch2, k_8g_tx_role), 2);
  EXPECT_EQ(enum_param(pipe, 4952), 3);
  EXPECT_EQ(driver(ch0, 6553), ch1);
  EXPECT_EQ(driver(ch2, 6553), ch0);
  EXPECT_EQ(HSSI_MODULE::dummy_channel_insertion_runs(), insertions + 1);
  EXPECT_EQ(HSSI_MODULE::contiguity_check_runs(), checks + 1);
  EXPECT_EQ(posted(178018), 0);
}
