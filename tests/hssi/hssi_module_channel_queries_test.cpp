// The TV module's bonded-channel and channel-location queries and its TX channel duplication,
// on designs that the design builder made on generated TV parts.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/netlist/cga.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "periph/hssi/hssi_msgs.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

// The 8G TX PCS's bonding role and its slave flag, as set_master writes them ({2, 1}: slave).
std::pair<int, int> role(const CDB_ATOM_NODE* atom) {
  int value = -1;
  int flag = -1;
  cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(4889), &value);
  cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(4891), &flag);
  return {value, flag};
}

}  // namespace

class TvChannelQueryTest : public TvDesignTest {
 protected:
  // The copy of an atom: another atom of its type whose name starts with the original's.
  CDB_ATOM_NODE* copy_of(const std::string& path) const {
    const CDB_ATOM_NODE* original = atom(path);
    for (CDB_ATOM_NODE* a : m_design.netlist->nodes(CDB_TRAVERSE))
      if (a != original && a->get_atom_type() == original->get_atom_type() && a->get_string_hpath().rfind(path, 0) == 0) return a;
    return nullptr;
  }
};

// Cost: the utility's for a covered location, 10000 otherwise; sorting keeps equal costs in order.
TEST_F(TvChannelQueryTest, ChannelCostAndStableOrdering) {
  load("design d -part TV-S1\ntv_duplex d|ch0 d|rc0 d|lc0\n");
  build_linked();
  auto* m = m_module.get();
  const std::vector<FPP_LOCATION*> channels = bonding_channels();
  ASSERT_GE(channels.size(), 4u);
  HSSI_CP_BONDING_UTIL* util = m->get_cp_bonding_util_of_location(channels[0]->id());
  util->clear_channel_flags();
  util->set_channel_used(channels[1]->id());
  for (FPP_LOCATION* l : channels) EXPECT_EQ(m->get_channel_location_cost(l, false), util->get_channel_cost(l->id())) << l->name();
  FPP_LOCATION* uncovered = m->get_fpp_device()->get_locations(m->HSSI_REFCLK_CLUSTER).front();
  EXPECT_EQ(m->get_channel_location_cost(uncovered, false), 10000);

  // Channels 0 and 2 are equally far from the used channel 1: they keep their order.
  std::vector<FPP_LOCATION*> order = {channels[3], channels[2], channels[0], uncovered};
  std::stable_sort(order.begin(), order.end(), HSSI_MODULE::CHANNEL_COST_LESS{m, false});
  EXPECT_EQ(order, (std::vector<FPP_LOCATION*>{channels[2], channels[0], channels[3], uncovered}));
}

// A bonded group of four placed on channels 0, 1, 3, 4 spans five and is reported by its master
// (ch0, at the far end of the chain from its head ch3); placed on 0-3 it is not; unplaced it is
// skipped.
TEST_F(TvChannelQueryTest, NonContiguousBondedGroups) {
  load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 4\n");
  build_linked();
  auto* m = m_module.get();
  const std::vector<FPP_LOCATION*> channels = bonding_channels();
  ASSERT_GE(channels.size(), 5u);
  auto run = [&] {
    std::vector<CDB_ATOM_NODE*> out;
    m->collect_non_contiguous_bonded_groups(out, m->HSSI_TX_CHANNEL_CLUSTER, DEV_ELEMENT_HSSI_8G_TX_PCS, static_cast<DB_INPUT_PORT_TYPE>(6553),
                                            static_cast<DB_INPUT_PORT_TYPE>(6554));
    return out;
  };
  EXPECT_TRUE(run().empty());
  auto place = [&](std::vector<int> slots) {
    for (int i = 0; i < 4; ++i) design()->place(tx("d|g|ch" + std::to_string(i)), channels[static_cast<std::size_t>(slots[static_cast<std::size_t>(i)])]);
  };
  place({0, 1, 3, 4});
  EXPECT_EQ(run(), std::vector<CDB_ATOM_NODE*>{atom("d|g|ch0|tx_pcs")});
  place({0, 1, 2, 3});
  EXPECT_TRUE(run().empty());
}

// A channel location whose CGB location holds the master CGB is a master location; one holding a
// slave CGB (no links on 7776) is not. A placed channel names its location in a sub-message.
TEST_F(TvChannelQueryTest, MasterCgbLocationAndLocationSubmessage) {
  load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 2\n");
  build_linked();
  auto* m = m_module.get();
  const std::vector<FPP_LOCATION*> channels = bonding_channels();
  const FPP_SYMBOL cgb_type = element_symbol(1892);
  design()->place(cell("d|g|ch0|cgb"), channels[0]->child(cgb_type));
  design()->place(cell("d|g|ch1|cgb"), channels[1]->child(cgb_type));
  EXPECT_TRUE(m->channel_location_has_master_cgb(channels[0]));
  EXPECT_FALSE(m->channel_location_has_master_cgb(channels[1]));
  EXPECT_FALSE(m->channel_location_has_master_cgb(channels[2]));

  std::unique_ptr<MSG_POST> msg(hssi_make_msg_cell_location("x", "y"));
  m->add_cell_location_submessage(msg.get(), tx("d|g|ch0"));
  EXPECT_TRUE(msg->sub_messages().empty());  // unplaced
  FPP_CELL* named = m->get_channel_io_pad_cell(tx("d|g|ch0"));
  if (named == nullptr) named = tx("d|g|ch0");
  FPP_LOCATION* where = named == tx("d|g|ch0") ? channels[0] : m->get_fpp_device()->get_locations(named->type()).front();
  design()->place(named, where);
  m->add_cell_location_submessage(msg.get(), tx("d|g|ch0"));
  ASSERT_EQ(msg->sub_messages().size(), 1u);
  EXPECT_EQ(msg->sub_messages()[0]->text(), named->user_cdesc() + " was placed in location " + std::string(where->name()));
}

// Duplicating a bonded TX channel between two neighbours: the copy's CGB region is recorded and
// its inputs mirror the master CGB's (logical ties included); data inputs are cut, inputs fed by
// other copies stay; the copy's PCS is spliced into the bonding chain as a slave; the flag is set.
TEST_F(TvChannelQueryTest, DuplicateTxChannelBetweenNeighbours) {
  load(R"(design d -part TV-S1
tv_bonded_group d|g d|rc0 d|lc0 3
tie d|g|ch0|cgb:6814 logical_vcc
)");
  build_linked();
  auto* m = m_module.get();
  const FPP_BBOX region(1, 2, 3, 4);
  m->collect_hssi_atoms();
  const std::size_t atoms_before = m->m_hssi_atoms.size();
  m->duplicate_tx_channel_cluster(atom("d|g|ch0|cgb"), region, tx("d|g|ch1"), tx("d|g|ch2"));
  EXPECT_TRUE(HSSI_MODULE::has_duplicated_tx_channel());
  CDB_ATOM_NODE* cgb = copy_of("d|g|ch2|cgb");
  CDB_ATOM_NODE* pcs = copy_of("d|g|ch2|tx_pcs");
  CDB_ATOM_NODE* ser = copy_of("d|g|ch2|tx_ser");
  CDB_ATOM_NODE* pldif = copy_of("d|g|ch2|tx_pldif");
  ASSERT_NE(cgb, nullptr);
  ASSERT_NE(pcs, nullptr);
  m->collect_hssi_atoms();
  EXPECT_GT(m->m_hssi_atoms.size(), atoms_before);
  // Region of the copy's CGB.
  ASSERT_EQ(m->m_tx_channel_duplicates.count(static_cast<int>(cgb->get_id())), 1u);
  EXPECT_EQ(m->m_tx_channel_duplicates.at(static_cast<int>(cgb->get_id())).second, region);
  // The copy's CGB takes the master's clock and its logical tie, not the slave's master link.
  const CDB_ATOM_ITERM* clock = cgb->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6801), 0);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->get_source()->get_atom(), atom("d|lc0|pll"));
  ASSERT_NE(cgb->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6814), 0), nullptr);
  EXPECT_EQ(cgb->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6814), 0)->get_tie(), CDB_ITERM_TIE_LOGICAL_VCC);
  const CDB_ATOM_ITERM* from_master = cgb->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6815), 0);
  EXPECT_TRUE(from_master == nullptr || from_master->get_source() == nullptr);
  // Inside the copy: the CGB still feeds the serializer copy; the serializer's data input is cut.
  ASSERT_NE(ser, nullptr);
  EXPECT_EQ(ser->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3077), 0)->get_source()->get_atom(), cgb);
  const CDB_ATOM_ITERM* data = ser->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6353), 0);
  EXPECT_TRUE(data == nullptr || data->get_source() == nullptr || data->get_source()->get_atom() != atom("d|g|ch2|tx_pcspma"));
  // The PCS copy: a slave between ch1 and ch2 in the chain, its input 6545 tied to logical VCC.
  EXPECT_EQ(role(pcs), std::make_pair(2, 1));
  EXPECT_EQ(pcs->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6553), 0)->get_source()->get_atom(), atom("d|g|ch1|tx_pcs"));
  EXPECT_EQ(atom("d|g|ch2|tx_pcs")->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6553), 0)->get_source()->get_atom(), pcs);
  EXPECT_EQ(pcs->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6545), 0)->get_tie(), CDB_ITERM_TIE_LOGICAL_VCC);
  ASSERT_NE(pldif, nullptr);
  EXPECT_EQ(pldif->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6879), 0)->get_tie(), CDB_ITERM_TIE_LOGICAL_VCC);
}

// With one neighbour the copy becomes a slave without chain insertion; no channel at all is an
// internal error.
TEST_F(TvChannelQueryTest, DuplicateWithOneNeighbour) {
  load("design d -part TV-S1\ntv_bonded_group d|g d|rc0 d|lc0 2\n");
  build_linked();
  auto* m = m_module.get();
  EXPECT_EQ(expect_internal_error([&] { m->duplicate_tx_channel_cluster(atom("d|g|ch0|cgb"), FPP_BBOX(), nullptr, nullptr); }).text(),
            "Cannot duplicate a NULL channel");
  m->duplicate_tx_channel_cluster(atom("d|g|ch0|cgb"), FPP_BBOX(), tx("d|g|ch1"), nullptr);
  CDB_ATOM_NODE* pcs = copy_of("d|g|ch1|tx_pcs");
  ASSERT_NE(pcs, nullptr);
  EXPECT_EQ(role(pcs), std::make_pair(2, 1));
  const CDB_ATOM_ITERM* chain = pcs->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(6553), 0);
  EXPECT_TRUE(chain == nullptr || chain->get_source() == nullptr);
}
