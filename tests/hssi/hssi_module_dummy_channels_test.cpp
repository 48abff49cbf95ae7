// The TV module's dummy-channel insertion and bonded-channel contiguity check, on designs that the
// design builder made on generated TV parts, with the CGBs and channels put by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/base/cfg.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "periph/hssi/hssi_port_rotation_tv.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

void set_enum(CDB_ATOM_NODE* a, int id, int value) { cga_current_interface()->set_enum_data(a, static_cast<CGA_ENUM_DATA_ENUM>(id), value); }

// An LC PLL whose central CGB (in an LC PLL channel cluster) clocks the CGBs of ch0 and ch1;
// with `feedback`, ch0's serializer closes the PLL's feedback loop.
std::string pll_channel_design(bool feedback) {
  std::string text =
      "design d -part TV-S1\n"
      "tv_refclk d|rc0\n"
      "tv_txpll d|lc0 d|rc0 lc\n"
      "atom d|lc0|cgb hssi_pma_tx_cgb\n"
      "connect d|lc0|pll:10644 d|lc0|cgb:6801\n"
      "tv_duplex d|ch0 d|rc0 - -master d|lc0|cgb\n"
      "tv_duplex d|ch1 d|rc0 - -master d|lc0|cgb\n"
      "tv_duplex d|other d|rc0 d|lc1\n";
  if (feedback) text += "connect d|ch0|tx_ser:7787 d|lc0|pll:5432\n";
  return text;
}

}  // namespace

class TvDummyChannelTest : public TvDesignTest {
 protected:
  void build() {
    build_linked();
    ASSERT_TRUE(m_creator->create_pll_channel_clusters());
    ASSERT_NE(cell("d|lc0|cgb")->ancestor(m_module->LC_PLL_CHANNEL_CLUSTER), nullptr);
  }
  FPP_LOCATION* cgb_location(int channel) { return bonding_channels().at(static_cast<std::size_t>(channel))->child(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB)); }
  // Master CGB on bonding channel 2, ch0's and ch1's CGBs on the given channels.
  void place_cgbs(int ch0, int ch1) {
    design()->place(cell("d|lc0|cgb"), cgb_location(2));
    design()->place(cell("d|ch0|cgb"), cgb_location(ch0));
    design()->place(cell("d|ch1|cgb"), cgb_location(ch1));
  }
  bool insert() {
    bool inserted = false;
    m_module->insert_dummy_channels(&inserted);
    return inserted;
  }
  // The copies of the atom: other atoms of its type whose names start with its own.
  int copies_of(const std::string& path) const {
    const CDB_ATOM_NODE* original = atom(path);
    int n = 0;
    for (CDB_ATOM_NODE* a : m_design.netlist->nodes(CDB_TRAVERSE))
      if (a != original && a->get_atom_type() == original->get_atom_type() && a->get_string_hpath().rfind(path, 0) == 0) ++n;
    return n;
  }
  static int posted(uint32_t id) {
    return static_cast<int>(std::count_if(msg_log().begin(), msg_log().end(), [&](const MSG_RECORD& m) { return m.id == id; }));
  }
  // The PLL-channel design with ch0 and ch1 bonded through their 8G TX PCS blocks (ch0 the master)
  // and both channels' PLD-interface clocks 6888 and 9680 taken from one source each, placed with ch0 on bonding channel 3 and ch1 on 1, the master CGB
  // between them on 2; then the control-plane bonding fix-up runs.
  void run_fixup_on_the_bonded_pair_around_the_pll_channel() {
    load(pll_channel_design(false) +
         "param d|ch0|tx_pcs enum 4889 1\nparam d|ch1|tx_pcs enum 4889 2\n"
         "connect d|ch0|tx_pcs:7569 d|ch1|tx_pcs:6553\nconnect d|ch1|tx_pcs:7568 d|ch0|tx_pcs:6554\n");
    // Two outputs of another channel's RX PLD interface stand for the core clocks.
    for (int port : {7801, 7829}) {
      m_clocks.push_back(m_amu->create_oterm(atom("d|other|rx_pldif"), static_cast<DB_OUTPUT_PORT_TYPE>(port), 0));
      ASSERT_NE(m_clocks.back(), nullptr) << port;
      for (const char* ch : {"d|ch0", "d|ch1"}) {
        ASSERT_TRUE(m_amu->connect(m_clocks.back(), atom(std::string(ch) + "|tx_pldif"), static_cast<DB_INPUT_PORT_TYPE>(port == 7801 ? 6888 : 9680), 0));
      }
    }
    build();
    set_enum(atom("d|lc0|cgb"), 5020, 1);
    const std::vector<FPP_LOCATION*> channels = bonding_channels();
    const FPP_SYMBOL pcs = element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS);
    for (const auto& [ch, slot] : {std::pair<std::string, std::size_t>{"d|ch0", 3}, std::pair<std::string, std::size_t>{"d|ch1", 1}}) {
      design()->place(tx(ch), channels[slot]);
      design()->place(cell(ch + "|tx_pcs"), channels[slot]->child(pcs));
    }
    place_cgbs(3, 1);
    msg_log_clear();
    HSSI_TERMOLAV_PORT_ROTATION rotation(m_module.get());
    EXPECT_TRUE(rotation.fixup_netlist_for_control_plane_bonding());
  }
  // The atom whose path ends with the suffix, or null.
  const CDB_ATOM_NODE* atom_ending_with(const std::string& suffix) const {
    for (CDB_ATOM_NODE* a : m_design.netlist->nodes(CDB_TRAVERSE)) {
      const std::string path = a->get_string_hpath();
      if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) return a;
    }
    return nullptr;
  }
  std::vector<CDB_ATOM_OTERM*> m_clocks;
};

// Slaves on one side of a master whose PLL is fed back from a TX serializer: no copy while a data
// channel's CGB shares the master's location or while the master is not in bonded mode; then one
// copy, of the nearest slave's channel, whose CGB region is the master's location.
TEST_F(TvDummyChannelTest, OneSideWithSerializerFeedCopiesTheNearestSlavesChannel) {
  load(pll_channel_design(true));
  build();
  place_cgbs(4, 3);  // ch1 is the nearer slave
  design()->place(cell("d|other|cgb"), cgb_location(2));
  set_enum(atom("d|lc0|cgb"), 5020, 1);
  const uint32_t runs = HSSI_MODULE::dummy_channel_insertion_runs();
  EXPECT_FALSE(insert()) << "a data channel shares the master's channel";
  EXPECT_EQ(HSSI_MODULE::dummy_channel_insertion_runs(), runs + 1);

  design()->place(cell("d|other|cgb"), cgb_location(5));
  set_enum(atom("d|lc0|cgb"), 5020, 0);
  EXPECT_FALSE(insert()) << "master not in bonded mode";
  EXPECT_EQ(copies_of("d|ch1|tx_pcs") + copies_of("d|ch0|tx_pcs"), 0);

  set_enum(atom("d|lc0|cgb"), 5020, 1);
  EXPECT_TRUE(insert());
  EXPECT_EQ(copies_of("d|ch1|tx_pcs"), 1);
  EXPECT_EQ(copies_of("d|ch0|tx_pcs"), 0);
  ASSERT_EQ(m_module->m_tx_channel_duplicates.size(), 1u);
  const FPP_LOCATION* master = cgb_location(2);
  EXPECT_EQ(m_module->m_tx_channel_duplicates.begin()->second.second, FPP_BBOX(master->x(), master->y(), master->x(), master->y()));
}

// Without the serializer feed, slaves on one side give no copy; slaves on both sides give one,
// spliced as a slave between the two neighbours' PCS blocks.
TEST_F(TvDummyChannelTest, WithoutSerializerFeedOnlySlavesOnBothSidesGetACopy) {
  load(pll_channel_design(false));
  build();
  set_enum(atom("d|lc0|cgb"), 5020, 1);
  place_cgbs(3, 4);
  EXPECT_FALSE(insert());
  EXPECT_EQ(copies_of("d|ch0|tx_pcs") + copies_of("d|ch1|tx_pcs"), 0);

  place_cgbs(3, 1);
  EXPECT_TRUE(insert());
  EXPECT_EQ(copies_of("d|ch0|tx_pcs") + copies_of("d|ch1|tx_pcs"), 1);
  // The neighbour above (greater y) feeds the copy's first-direction input.
  const bool ch0_above = cgb_location(3)->y() > cgb_location(2)->y();
  const CDB_ATOM_NODE* above = atom(ch0_above ? "d|ch0|tx_pcs" : "d|ch1|tx_pcs");
  const CDB_ATOM_NODE* below = atom(ch0_above ? "d|ch1|tx_pcs" : "d|ch0|tx_pcs");
  const CDB_ATOM_ITERM* from_above = below->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6553), 0);
  ASSERT_NE(from_above, nullptr);
  ASSERT_NE(from_above->get_source(), nullptr);
  const CDB_ATOM_NODE* copy = from_above->get_source()->get_atom();
  EXPECT_NE(copy, above);
  EXPECT_EQ(copy->get_atom_type(), above->get_atom_type());
  const CDB_ATOM_ITERM* copy_in = copy->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6553), 0);
  ASSERT_NE(copy_in, nullptr);
  ASSERT_NE(copy_in->get_source(), nullptr);
  EXPECT_EQ(copy_in->get_source()->get_atom(), above);
}

// Two discontiguous groups give one error with one sub-message each, the 8G TX PCS group before
// the 10G one; a channel without a pad is named by its channel cell. The check answers true when
// the groups are contiguous.
TEST_F(TvDummyChannelTest, ContiguityNamesEachDiscontiguousGroup8GFirst) {
  load("design d -part TV-S1\ntv_bonded_group d|t d|rc0 d|lc0 2\ntv_bonded_group d|e d|rc0 d|lc0 2\n");
  // Group e's master channel loses its transmit pins.
  for (const char* gone : {"d|e|ch0|tx_pad", "d|e|ch0|tx_obuf"}) ASSERT_TRUE(m_amu->delete_atom(atom(gone)));
  build_linked();
  // Group e is bonded through 10G TX PCS blocks only (made before group t's in the design).
  std::vector<CDB_ATOM_NODE*> e;
  for (int i = 0; i < 2; ++i) {
    const std::string ch = "d|e|ch" + std::to_string(i);
    set_enum(atom(ch + "|tx_pcs"), 4889, 0);
    CDB_ATOM_NODE* a = m_design.netlist->create_atom(ch + "|tx10g", static_cast<CDB_ATOM_TYPE>(111), CDB_ATOM_BASIC_TYPE_NONE,
                                                     DEV_ELEMENT_HSSI_10G_TX_PCS);
    set_enum(a, 7913, i == 0 ? 1 : 3);
    tx(ch)->add_child(m_module->create_cell(element_symbol(DEV_ELEMENT_HSSI_10G_TX_PCS), a));
    e.push_back(a);
  }
  ASSERT_TRUE(m_amu->connect(m_amu->create_oterm(e[0], static_cast<DB_OUTPUT_PORT_TYPE>(7569), 0), e[1], static_cast<DB_INPUT_PORT_TYPE>(6553), 0));
  ASSERT_TRUE(m_amu->connect(m_amu->create_oterm(e[1], static_cast<DB_OUTPUT_PORT_TYPE>(7568), 0), e[0], static_cast<DB_INPUT_PORT_TYPE>(6554), 0));

  const std::vector<FPP_LOCATION*> channels = bonding_channels();
  auto place = [&](const std::string& group, int a, int b) {
    design()->place(tx(group + "|ch0"), channels[static_cast<std::size_t>(a)]);
    design()->place(tx(group + "|ch1"), channels[static_cast<std::size_t>(b)]);
  };
  place("d|e", 0, 1);
  place("d|t", 2, 3);
  EXPECT_TRUE(m_module->check_contiguity_of_bonded_channels());
  EXPECT_EQ(posted(178018), 0);

  place("d|e", 0, 2);
  place("d|t", 3, 5);
  EXPECT_FALSE(m_module->check_contiguity_of_bonded_channels());
  ASSERT_EQ(posted(178018), 1);
  const MSG_RECORD& m = msg_log().back();
  ASSERT_EQ(m.subs.size(), 2u);
  // Each group is named by its master channel's pad (ch0, not the chain's head ch1); e's ch0 has
  // none, so the user's instance of its master PCS names it (not its cluster).
  EXPECT_EQ(m.subs[0].text, m_module->get_channel_io_pad_cell(tx("d|t|ch0"))->name());
  EXPECT_EQ(m.subs[1].text, "d|e|ch0|tx10g");

  // Switched off: true, no run counted, nothing posted.
  cfg_set_value("ftv_module_hssi_allow_non_contiguous_bonded_channels", "on");
  const uint32_t runs = HSSI_MODULE::contiguity_check_runs();
  EXPECT_TRUE(m_module->check_contiguity_of_bonded_channels());
  EXPECT_EQ(HSSI_MODULE::contiguity_check_runs(), runs);
  EXPECT_EQ(posted(178018), 1);
}

// Through the control-plane bonding fix-up: with a copy inserted into the PLL channel the
// contiguity check does not run (the pair has its gap there until the copy is placed). The copy's
// serializer is marked (668 = 1) and its PLD interface takes both clocks from where the slave
// channel's take them.
TEST_F(TvDummyChannelTest, FixupWithACopySkipsTheContiguityCheck) {
  const uint32_t checks = HSSI_MODULE::contiguity_check_runs();
  ASSERT_NO_FATAL_FAILURE(run_fixup_on_the_bonded_pair_around_the_pll_channel());
  EXPECT_EQ(copies_of("d|ch0|tx_pcs") + copies_of("d|ch1|tx_pcs"), 1);
  EXPECT_EQ(HSSI_MODULE::contiguity_check_runs(), checks);
  EXPECT_EQ(posted(178018), 0);
  const CDB_ATOM_NODE* ser = atom_ending_with("|tx_ser_DUP");
  const CDB_ATOM_NODE* pldif = atom_ending_with("|tx_pldif_DUP");
  ASSERT_NE(ser, nullptr);
  ASSERT_NE(pldif, nullptr);
  int marked = -1;
  EXPECT_TRUE(cga_current_interface()->get_enum_data(ser, static_cast<CGA_ENUM_DATA_ENUM>(668), &marked));
  EXPECT_EQ(marked, 1);
  EXPECT_FALSE(cga_current_interface()->get_enum_data(atom("d|ch1|tx_ser"), static_cast<CGA_ENUM_DATA_ENUM>(668), &marked) && marked == 1);
  for (int bit : {0, 1}) {
    const CDB_ATOM_ITERM* in = pldif->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(bit == 0 ? 6888 : 9680), 0);
    ASSERT_NE(in, nullptr) << bit;
    EXPECT_EQ(in->get_source(), m_clocks[static_cast<std::size_t>(bit)]) << bit;
  }
}

// With insertion switched off the fix-up inserts nothing, so the check runs and reports the gap.
TEST_F(TvDummyChannelTest, FixupWithoutACopyChecksContiguity) {
  cfg_set_value("ftv_module_hssi_allow_dummy_channel_insertion", "off");
  const uint32_t checks = HSSI_MODULE::contiguity_check_runs();
  ASSERT_NO_FATAL_FAILURE(run_fixup_on_the_bonded_pair_around_the_pll_channel());
  EXPECT_EQ(copies_of("d|ch0|tx_pcs") + copies_of("d|ch1|tx_pcs"), 0);
  EXPECT_EQ(HSSI_MODULE::contiguity_check_runs(), checks + 1);
  EXPECT_EQ(posted(178018), 1);
}
