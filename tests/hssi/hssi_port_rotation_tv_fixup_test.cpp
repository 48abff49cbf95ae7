// Output-port rotation and the FXMM interface fix-up of the TERMOLAV rotation, with the module's
// FXMM channel numbers, its FXMM input union and the shared same-source test. Cells are placed by
// hand at the generated device's own block locations and links take routes over its routing
// elements, so that each case shows one rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/netlist/amm.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_port_rotation_log.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_port_rotation_tv.h"
#include "periph/hssi/hssi_util.h"
#include "tests/hssi/hssi_tv_module_fixture.h"

namespace {

DB_INPUT_PORT_TYPE ip(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
DB_OUTPUT_PORT_TYPE op(int p) { return static_cast<DB_OUTPUT_PORT_TYPE>(p); }

constexpr int k_rx_pcs = 110;        // hssi_8g_rx_pcs, output 4778
constexpr int k_rx_buf = 161;        // hssi_pma_rx_buf, output 4778
constexpr int k_divider = 172;       // hssi_refclk_divider, output 7790
constexpr int k_fxmm = 119;          // hssi_fxmm_interface, buses 3353 and 3350 of 270 bits
constexpr int k_cgb = 154;           // hssi_pma_tx_cgb, output 7776
constexpr int k_tx_pma_if = 169;     // hssi_tx_pcs_pma_interface, output 7837
constexpr int k_tx_pld_if = 118;     // hssi_tx_pld_pcs_interface, output 7851
constexpr int k_rx_pld_if = 117;     // hssi_rx_pld_pcs_interface, input 6867

class TvFixupTest : public TvModuleTest {
 protected:
  void SetUp() override {
    TvModuleTest::SetUp();
    m_netlist = std::make_unique<CDB_ATOM_NETLIST>();
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_netlist.get());
    PFLOW_ENV::get()->set_netlist(m_netlist.get());
    PFLOW_ENV::get()->set_amu(m_amu.get());
    // TV-S2: two strips of six channels, each strip two triplets.
    create_device(config(2));
    pcc_clear_port_rotations();
    m_rotation = std::make_unique<HSSI_TERMOLAV_PORT_ROTATION>(m_module.get());
  }
  void TearDown() override {
    m_rotation.reset();
    HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();
    TvModuleTest::TearDown();
  }

  FPP_DESIGN* design() const { return m_module->get_fpp_design(); }
  // An atom of the type with a cell of its element, placed at the named block location (left
  // unplaced for "").
  CDB_ATOM_NODE* placed(int type, const std::string& name, const std::string& at) {
    CDB_ATOM_NODE* atom = wys_create_atom(m_netlist.get(), name, static_cast<CDB_ATOM_TYPE>(type));
    EXPECT_NE(atom, nullptr) << name;
    FPP_CELL* cell = design()->create_cell(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(atom->get_default_dev_element()), name,
                                           static_cast<FPP_PAYLOAD>(atom->get_id()));
    if (!at.empty()) cell->place(location(at));
    return atom;
  }
  FPP_CELL* cell_of(const CDB_ATOM_NODE* atom) const { return design()->get_cell_by_payload(static_cast<int>(atom->get_id())); }
  // The source's output (port, bit 0) drives the destination's input (port, bit).
  CDB_ATOM_ITERM* drive(CDB_ATOM_NODE* src, int oport, CDB_ATOM_NODE* dst, int iport, int bit = 0) {
    CDB_ATOM_OTERM* out = src->get_output_term_by_type(op(oport));
    if (out == nullptr) out = src->add_oterm(op(oport));
    CDB_ATOM_ITERM* in = dst->add_iterm(ip(iport), static_cast<uint16_t>(bit));
    EXPECT_TRUE(m_amu->connect(out, in));
    return in;
  }
  // The name of the atom that drives (port, bit), "" when the bit has no driven term.
  static std::string source_of(const CDB_ATOM_NODE* atom, int port, int bit) {
    const CDB_ATOM_ITERM* t = atom->get_input_term_by_type(ip(port), static_cast<uint16_t>(bit));
    return t != nullptr && t->get_source() != nullptr ? t->get_source()->get_atom()->get_string_hpath() : "";
  }
  // The bits of the port that are driven, in term order.
  static std::vector<int> driven_bits(const CDB_ATOM_NODE* atom, int port) {
    std::vector<int> bits;
    for (const CDB_ATOM_ITERM* t : atom->get_iterms()) {
      if (t->is_used_as(ip(port)) && t->get_source() != nullptr) bits.push_back(t->get_literal_index());
    }
    std::sort(bits.begin(), bits.end());
    return bits;
  }
  // The routing element of the block's output port.
  static int oport_re_gid(const FPP_LOCATION* block, int port) {
    for (const HSSI_PORT_RECORD& r : hssi_get_util()->get_device_info()->get_oport_records()) {
      if (static_cast<int>(r.m_blk_gid) == block->gid() && r.get_oport_type() == port && r.m_index == 0) return static_cast<int>(r.m_re_gid);
    }
    ADD_FAILURE() << "no routing element for output " << port << " of " << block->name();
    return -1;
  }

  std::unique_ptr<CDB_ATOM_NETLIST> m_netlist;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
  std::unique_ptr<HSSI_TERMOLAV_PORT_ROTATION> m_rotation;
};

// ---- Output-port rotation

class TvOutputRotationTest : public TvFixupTest {
 protected:
  // Channel 0's TX PCS-PMA interface drives its RX PLD-PCS interface's 6867 (a link the device's
  // output crossbar can also serve from the TX PLD-PCS interface's 7851).
  void SetUp() override {
    TvFixupTest::SetUp();
    m_tx_pma_if = placed(k_tx_pma_if, "r|ch0|tx_pcspma", "S0_CH0_HSSI_TX_PCS_PMA_INTERFACE");
    m_tx_pld_if = placed(k_tx_pld_if, "r|ch0|tx_pldif", "S0_CH0_HSSI_TX_PLD_PCS_INTERFACE");
    m_rx_pld_if = placed(k_rx_pld_if, "r|ch0|rx_pldif", "S0_CH0_HSSI_RX_PLD_PCS_INTERFACE");
    drive(m_tx_pma_if, 7837, m_rx_pld_if, 6867);
    m_link = link_into(linked_port());
  }
  // The input port whose symbol the link enters.
  virtual int linked_port() const { return 6867; }
  // A link from the TX PCS-PMA interface's 7837 into the RX PLD-PCS interface's port.
  FPP_LINK* link_into(int port) {
    const FPP_SYMBOL_PAIR src = m_module->oport_enum_to_symbol(cell_of(m_tx_pma_if)->type(), op(7837), 0);
    const FPP_SYMBOL_PAIR dst = m_module->iport_enum_to_symbol(cell_of(m_rx_pld_if)->type(), ip(port), 0);
    return FPP_LINK::create(cell_of(m_tx_pma_if)->ancestor(src.first), src.second, cell_of(m_rx_pld_if)->ancestor(dst.first), dst.second, 0);
  }
  // The link's route leaves through the routing element of the block's output port.
  void route_from(const std::string& block, int port, FPP_LINK* link = nullptr) {
    if (link == nullptr) link = m_link;
    FPP_DEVICE* device = m_module->get_fpp_device();
    const int re_gid = oport_re_gid(location(block), port);
    FPP_RR_NODE* re = device->get_rr_node_by_payload(re_gid);
    if (re == nullptr) {
      re = FPP_RR_NODE::create(device);
      re->set_payload(re_gid);
    }
    link->set_route({FPP_RR_NODE::create(link->source_cell()->location(), FPP_SYMBOL::use("TEST_ROUTE_START_" + block)), re,
                     FPP_RR_NODE::create(link->destination_cell()->location(), FPP_SYMBOL::use("TEST_ROUTE_END_" + block))});
  }

  // The RX PLD-PCS interface's 6867 is driven by the TX PLD-PCS interface's 7851.
  void expect_driven_by_tx_pld_if() const {
    const CDB_ATOM_OTERM* source = m_rx_pld_if->get_input_term_by_type(ip(6867))->get_source();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->get_atom(), m_tx_pld_if);
    EXPECT_TRUE(source->is_used_as(op(7851)));
  }

  CDB_ATOM_NODE* m_tx_pma_if = nullptr;
  CDB_ATOM_NODE* m_tx_pld_if = nullptr;
  CDB_ATOM_NODE* m_rx_pld_if = nullptr;
  FPP_LINK* m_link = nullptr;
};

TEST_F(TvOutputRotationTest, RouteFromTheNetlistPortChangesNothing) {
  route_from("S0_CH0_HSSI_TX_PCS_PMA_INTERFACE", 7837);
  m_amu->clear_journal();
  m_rotation->fixup_netlist_for_output_port_rotation();
  EXPECT_EQ(source_of(m_rx_pld_if, 6867, 0), "r|ch0|tx_pcspma");
  EXPECT_TRUE(m_amu->journal().empty());
}

TEST_F(TvOutputRotationTest, RouteFromAnotherBlockMovesTheInputToTheAtomPlacedThere) {
  route_from("S0_CH0_HSSI_TX_PLD_PCS_INTERFACE", 7851);
  m_rotation->fixup_netlist_for_output_port_rotation();
  expect_driven_by_tx_pld_if();
  // The output term was made for the move; the old source keeps no fan-out to the input.
  EXPECT_TRUE(m_tx_pma_if->get_output_term_by_type(op(7837))->raw_iterm_fanout().empty());
  // Nothing is left to move.
  m_amu->clear_journal();
  m_rotation->fixup_netlist_for_output_port_rotation();
  EXPECT_TRUE(m_amu->journal().empty());
}

// The post-placement pass rotates outputs: a route that leaves by the TX PLD-PCS interface's port
// moves the input onto the atom placed there, as the step alone does (the supply voltages, which
// need the chip's records this device has none of, are off).
TEST_F(TvOutputRotationTest, ThePostPlacementPassRotatesOutputs) {
  cfg_set_value("ftv_module_hssi_enable_power_restrictions", "off");
  route_from("S0_CH0_HSSI_TX_PLD_PCS_INTERFACE", 7851);
  m_module->post_process_legal_placement();
  expect_driven_by_tx_pld_if();
}

TEST_F(TvOutputRotationTest, RoutedBlockWithoutAnAtomIsAnInternalError) {
  // Channel 2's TX PLD-PCS interface holds no atom: the step does not make one.
  route_from("S0_CH2_HSSI_TX_PLD_PCS_INTERFACE", 7851);
  EXPECT_EQ(expect_internal_error([&] { m_rotation->fixup_netlist_for_output_port_rotation(); }).text(),
            "HSSI_PORT_ROTATION::fixup_netlist_for_link_routing_in_output_port_rotation() does not support creating new atoms when "
            "doing output port rotation");
  EXPECT_EQ(source_of(m_rx_pld_if, 6867, 0), "r|ch0|tx_pcspma");
}

// A destination whose input was rotated: its link sits on a port of the CGB clock-input group,
// not on the input's own port, and that link's route decides the move.
class TvOutputRotationFallbackTest : public TvOutputRotationTest {
 protected:
  int linked_port() const override { return 6799; }
};

TEST_F(TvOutputRotationFallbackTest, LinkOnARotatedPortMovesTheInput) {
  route_from("S0_CH0_HSSI_TX_PLD_PCS_INTERFACE", 7851);
  m_rotation->fixup_netlist_for_output_port_rotation();
  expect_driven_by_tx_pld_if();
}

// The rotated ports' links stand in only when the input's own port has none.
TEST_F(TvOutputRotationTest, OwnLinkKeepsTheRotatedPortsLinksOut) {
  route_from("S0_CH0_HSSI_TX_PCS_PMA_INTERFACE", 7837);
  route_from("S0_CH0_HSSI_TX_PLD_PCS_INTERFACE", 7851, link_into(6799));
  m_amu->clear_journal();
  m_rotation->fixup_netlist_for_output_port_rotation();
  EXPECT_EQ(source_of(m_rx_pld_if, 6867, 0), "r|ch0|tx_pcspma");
  EXPECT_TRUE(m_amu->journal().empty());
}

// ---- Clock-input rotation of the CGB's bundle inputs

// A CGB whose bundle input 6815 (from a master CGB's 7776) is routed into another input: a bundle
// row moves as a whole, so a route into an input outside the rows is refused.
TEST_F(TvFixupTest, BundleInputRoutedOutsideItsRowsIsAnInternalError) {
  CDB_ATOM_NODE* master = placed(k_cgb, "r|ch1|cgb", "S0_CH1_HSSI_PMA_TX_CGB");
  CDB_ATOM_NODE* slave = placed(k_cgb, "r|ch0|cgb", "S0_CH0_HSSI_PMA_TX_CGB");
  drive(master, 7776, slave, 6815);
  const FPP_SYMBOL_PAIR src = m_module->oport_enum_to_symbol(cell_of(master)->type(), op(7776), 0);
  const FPP_SYMBOL_PAIR dst = m_module->iport_enum_to_symbol(cell_of(slave)->type(), ip(6815), 0);
  FPP_CELL* src_parent = cell_of(master)->ancestor(src.first);
  FPP_CELL* dst_parent = cell_of(slave)->ancestor(dst.first);
  ASSERT_NE(src_parent, nullptr);
  ASSERT_NE(dst_parent, nullptr);
  FPP_LINK* link = FPP_LINK::create(src_parent, src.second, dst_parent, dst.second, 0);
  // The route enters the slave through the routing element of its input (port, bit).
  auto route_into = [&](int port, int bit) {
    int re_gid = -1;
    for (const HSSI_PORT_RECORD& r : hssi_get_util()->get_device_info()->get_iport_records()) {
      if (static_cast<int>(r.m_blk_gid) == dst_parent->location()->gid() && r.get_iport_type() == port && r.m_index == bit) {
        re_gid = static_cast<int>(r.m_re_gid);
      }
    }
    ASSERT_NE(re_gid, -1) << port << "/" << bit;
    FPP_DEVICE* device = m_module->get_fpp_device();
    FPP_RR_NODE* re = device->get_rr_node_by_payload(re_gid);
    if (re == nullptr) {
      re = FPP_RR_NODE::create(device);
      re->set_payload(re_gid);
    }
    const std::string tag = std::to_string(port) + "_" + std::to_string(bit);
    link->set_route({FPP_RR_NODE::create(src_parent->location(), FPP_SYMBOL::use("TEST_FROM_" + tag)), re,
                     FPP_RR_NODE::create(dst_parent->location(), FPP_SYMBOL::use("TEST_TO_" + tag))});
  };
  auto fixup = [&] {
    m_rotation->fixup_netlist_for_link_routing_in_input_port_rotation(DEV_ELEMENT_HSSI_PMA_TX_CGB, op(7776), 0, DEV_ELEMENT_HSSI_PMA_TX_CGB,
                                                                     ip(6815), 0);
  };
  route_into(9605, 0);
  EXPECT_EQ(expect_internal_error(fixup).text(), "current_bundle_type_index >= 0 && routed_bundle_type_index >= 0");
  // Into another row's key: the whole row moves, 6815 onto 6813.
  route_into(6813, 0);
  fixup();
  m_rotation->unbuffer_swaps();
  EXPECT_EQ(source_of(slave, 6813, 0), "r|ch1|cgb");
  EXPECT_EQ(source_of(slave, 6815, 0), "");
}

// ---- FXMM channel numbers

TEST_F(TvFixupTest, FxmmChannelIdCountsTheTripletsBlocksOfTheSameElement) {
  struct CASE {
    const char* location;
    int id;
  };
  // PCS blocks (831) and PMA blocks (830) alternate under a triplet: only blocks of the same
  // element count. The second triplet of a strip starts again at 0.
  const CASE cases[] = {{"S0_CH0_HSSI_8G_RX_PCS", 0},  {"S0_CH1_HSSI_8G_RX_PCS", 1},  {"S0_CH2_HSSI_8G_RX_PCS", 2},
                        {"S0_CH4_HSSI_8G_RX_PCS", 1},  {"S1_CH1_HSSI_PMA_RX_BUF", 1}, {"S1_CH2_HSSI_PMA_TX_CGB", 2},
                        {"S0_HSSI_REFCLK_DIVIDER", -1}};
  for (const CASE& c : cases) EXPECT_EQ(m_module->get_fxmm_channel_id(location(c.location), 3), c.id) << c.location;
  EXPECT_EQ(m_module->get_fxmm_channel_id(nullptr, 3), -1);
}

TEST_F(TvFixupTest, FxmmChannelIdFromTheChannelPadWhenAsked) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("ftv_module_hssi_fxmm_use_pad_hssi_channel_id", "on");
    // Strip 1's channel 1 is the device's channel 7: 7 mod 4 = 3, through the RX or the TX cluster.
    EXPECT_EQ(m_module->get_fxmm_channel_id(location("S1_CH1_HSSI_PMA_RX_BUF"), 4), 3);
    EXPECT_EQ(m_module->get_fxmm_channel_id(location("S1_CH1_HSSI_PMA_TX_CGB"), 4), 3);
    EXPECT_EQ(m_module->get_fxmm_channel_id(location("S1_CH1_HSSI_PMA_RX_BUF"), 3), 1);
    // Outside every channel cluster there is no channel.
    EXPECT_EQ(m_module->get_fxmm_channel_id(location("S0_HSSI_REFCLK_DIVIDER"), 4), -1);
  });
}

// ---- Same source and location

TEST_F(TvFixupTest, SameSourceNeedsOnePortBitTypeAndAMergeableLocation) {
  const std::string cgb_location = "S0_CH0_HSSI_PMA_TX_CGB";
  ASSERT_TRUE(location(cgb_location)->allows_mergable_cells());
  ASSERT_FALSE(location("S0_CH1_HSSI_8G_RX_PCS")->allows_mergable_cells());
  CDB_ATOM_NODE* cgb_a = placed(k_cgb, "a", cgb_location);
  CDB_ATOM_NODE* cgb_b = placed(k_cgb, "b", cgb_location);
  CDB_ATOM_NODE* cgb_c = placed(k_cgb, "c", "S0_CH1_HSSI_PMA_TX_CGB");
  CDB_ATOM_NODE* cgb_u = placed(k_cgb, "u", "");
  CDB_ATOM_NODE* pcs_a = placed(k_rx_pcs, "pa", "S0_CH1_HSSI_8G_RX_PCS");
  CDB_ATOM_NODE* pcs_b = placed(k_rx_pcs, "pb", "S0_CH1_HSSI_8G_RX_PCS");
  CDB_ATOM_NODE* fx = placed(k_fxmm, "fx", "S0_CH0_HSSI_FXMM_INTERFACE");
  CDB_ATOM_ITERM* from_a = drive(cgb_a, 7776, fx, 3353, 0);
  CDB_ATOM_ITERM* from_b = drive(cgb_b, 7776, fx, 3353, 1);
  CDB_ATOM_ITERM* from_b_4194 = drive(cgb_b, 4194, fx, 3353, 2);
  CDB_ATOM_ITERM* from_c = drive(cgb_c, 7776, fx, 3353, 3);
  CDB_ATOM_ITERM* from_u = drive(cgb_u, 7776, fx, 3353, 4);
  CDB_ATOM_ITERM* from_pa = drive(pcs_a, 4778, fx, 3353, 5);
  CDB_ATOM_ITERM* from_pb = drive(pcs_b, 4778, fx, 3353, 6);
  CDB_ATOM_ITERM* open = fx->add_iterm(ip(3353), 8);
  struct CASE {
    const char* what;
    const CDB_ATOM_ITERM* a;
    const CDB_ATOM_ITERM* b;
    bool same;
  };
  const CASE cases[] = {
      {"two CGBs merged at one location", from_a, from_b, true},
      {"another output port", from_a, from_b_4194, false},
      {"another location", from_a, from_c, false},
      {"an unplaced source", from_a, from_u, false},
      {"an unplaced first source", from_u, from_a, false},
      {"a location that does not merge", from_pa, from_pb, false},
      {"an open term", from_a, open, false},
      {"no term", from_a, nullptr, false},
  };
  for (const CASE& c : cases) EXPECT_EQ(same_source_and_location(design(), c.a, c.b), c.same) << c.what;
}

// ---- FXMM interface fix-up

TEST_F(TvFixupTest, BusBitsMoveIntoTheSliceOfTheSourceChannel) {
  CDB_ATOM_NODE* fx = placed(k_fxmm, "r|fx", "S0_CH0_HSSI_FXMM_INTERFACE");
  CDB_ATOM_NODE* pcs0 = placed(k_rx_pcs, "r|ch0|rx_pcs", "S0_CH0_HSSI_8G_RX_PCS");
  CDB_ATOM_NODE* pcs1 = placed(k_rx_pcs, "r|ch1|rx_pcs", "S0_CH1_HSSI_8G_RX_PCS");
  CDB_ATOM_NODE* pcs2 = placed(k_rx_pcs, "r|ch2|rx_pcs", "S0_CH2_HSSI_8G_RX_PCS");
  CDB_ATOM_NODE* buf7 = placed(k_rx_buf, "r|ch7|rx_buf", "S1_CH1_HSSI_PMA_RX_BUF");
  CDB_ATOM_NODE* divider = placed(k_divider, "r|rc|div", "S0_HSSI_REFCLK_DIVIDER");
  // 270 bits: 90 blocks of b = 3 bits, a channel's slice 81 bits.
  drive(pcs1, 4778, fx, 3353, 5);       // channel 1: 81 + 5
  drive(pcs2, 4778, fx, 3353, 90);      // channel 2: 162 + 90 mod 81
  drive(pcs0, 4778, fx, 3353, 100);     // channel 0: 100 mod 81
  drive(divider, 7790, fx, 3353, 7);    // no channel: stays
  drive(buf7, 4778, fx, 3350, 2);       // channel 1 of its triplet, on the other bus
  drive(pcs1, 4778, fx, 3350, 84);      // already in its slice: stays
  ASSERT_TRUE(m_rotation->are_fxmm_interface_sources_placed());
  m_rotation->fixup_fxmm_interface();

  EXPECT_EQ(source_of(fx, 3353, 86), "r|ch1|rx_pcs");
  EXPECT_EQ(source_of(fx, 3353, 171), "r|ch2|rx_pcs");
  EXPECT_EQ(source_of(fx, 3353, 19), "r|ch0|rx_pcs");
  EXPECT_EQ(source_of(fx, 3353, 7), "r|rc|div");
  EXPECT_EQ(driven_bits(fx, 3353), (std::vector<int>{7, 19, 86, 171}));
  EXPECT_EQ(source_of(fx, 3350, 83), "r|ch7|rx_buf");
  EXPECT_EQ(source_of(fx, 3350, 84), "r|ch1|rx_pcs");
  EXPECT_EQ(driven_bits(fx, 3350), (std::vector<int>{83, 84}));

  // The fitter's report lists each bit moved, apart from the clock-input rotations.
  const std::vector<PCC_FXMM_BIT_MOVE>& moves = pcc_fxmm_bit_moves();
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves[0].instance, "r|fx");
  EXPECT_EQ(moves[0].source, "r|ch1|rx_pcs");
  EXPECT_EQ(moves[0].port, "IPORT_3353");
  EXPECT_EQ(moves[0].from_bit, 5);
  EXPECT_EQ(moves[0].to_bit, 86);
  EXPECT_EQ(moves[3].source, "r|ch7|rx_buf");
  EXPECT_EQ(moves[3].port, "IPORT_3350");
  EXPECT_EQ(moves[3].to_bit, 83);
  EXPECT_TRUE(pcc_port_rotations().empty());
}

// Sources placed in each other's channels: their bits trade places, and a chain of moves ends with
// every bit in its source's slice, no connection lost.
TEST_F(TvFixupTest, BusBitsThatTradePlacesKeepTheirSources) {
  CDB_ATOM_NODE* fx = placed(k_fxmm, "r|fx", "S0_CH0_HSSI_FXMM_INTERFACE");
  CDB_ATOM_NODE* pcs0 = placed(k_rx_pcs, "r|ch0|rx_pcs", "S0_CH0_HSSI_8G_RX_PCS");
  CDB_ATOM_NODE* pcs1 = placed(k_rx_pcs, "r|ch1|rx_pcs", "S0_CH1_HSSI_8G_RX_PCS");
  CDB_ATOM_NODE* pcs2 = placed(k_rx_pcs, "r|ch2|rx_pcs", "S0_CH2_HSSI_8G_RX_PCS");
  drive(pcs1, 4778, fx, 3353, 5);    // to 86
  drive(pcs0, 4778, fx, 3353, 86);   // to 5
  drive(pcs2, 4778, fx, 3350, 10);   // to 172
  drive(pcs1, 4778, fx, 3350, 172);  // to 91
  drive(pcs0, 4778, fx, 3350, 91);   // to 10
  m_rotation->fixup_fxmm_interface();
  EXPECT_EQ(source_of(fx, 3353, 86), "r|ch1|rx_pcs");
  EXPECT_EQ(source_of(fx, 3353, 5), "r|ch0|rx_pcs");
  EXPECT_EQ(source_of(fx, 3350, 172), "r|ch2|rx_pcs");
  EXPECT_EQ(source_of(fx, 3350, 91), "r|ch1|rx_pcs");
  EXPECT_EQ(source_of(fx, 3350, 10), "r|ch0|rx_pcs");
  EXPECT_EQ(driven_bits(fx, 3353), (std::vector<int>{5, 86}));
  EXPECT_EQ(driven_bits(fx, 3350), (std::vector<int>{10, 91, 172}));
  // No term is left beyond the port's width.
  for (const CDB_ATOM_ITERM* t : fx->get_iterms()) EXPECT_LT(t->get_literal_index(), 270) << t->get_string_hpath();
  EXPECT_EQ(pcc_fxmm_bit_moves().size(), 5u);
}

TEST_F(TvFixupTest, UnplacedInterfacesOrBusSourcesHoldTheFixupBack) {
  // No interface: nothing to wait for.
  EXPECT_TRUE(m_rotation->are_fxmm_interface_sources_placed());
  CDB_ATOM_NODE* fx = placed(k_fxmm, "r|fx", "");
  EXPECT_FALSE(m_rotation->are_fxmm_interface_sources_placed());
  cell_of(fx)->place(location("S0_CH0_HSSI_FXMM_INTERFACE"));
  EXPECT_TRUE(m_rotation->are_fxmm_interface_sources_placed());
  CDB_ATOM_NODE* pcs = placed(k_rx_pcs, "r|ch1|rx_pcs", "");
  drive(pcs, 4778, fx, 3350, 1);
  EXPECT_FALSE(m_rotation->are_fxmm_interface_sources_placed());
  cell_of(pcs)->place(location("S0_CH1_HSSI_8G_RX_PCS"));
  EXPECT_TRUE(m_rotation->are_fxmm_interface_sources_placed());
  // A source without a cell (outside the transceiver design) does not count.
  CDB_ATOM_NODE* core = wys_create_atom(m_netlist.get(), "r|core", static_cast<CDB_ATOM_TYPE>(51));
  drive(core, 5112, fx, 3353, 0);
  EXPECT_TRUE(m_rotation->are_fxmm_interface_sources_placed());
}

TEST_F(TvFixupTest, InterfacesAtOneLocationTakeTheUnionOfTheirConnections) {
  CDB_ATOM_NODE* fx0 = placed(k_fxmm, "r|fx0", "S0_CH0_HSSI_FXMM_INTERFACE");
  CDB_ATOM_NODE* fx1 = placed(k_fxmm, "r|fx1", "S0_CH0_HSSI_FXMM_INTERFACE");
  CDB_ATOM_NODE* fx_other = placed(k_fxmm, "r|fx2", "S0_CH3_HSSI_FXMM_INTERFACE");
  CDB_ATOM_NODE* pcs0 = placed(k_rx_pcs, "r|ch0|rx_pcs", "S0_CH0_HSSI_8G_RX_PCS");
  CDB_ATOM_NODE* pcs1 = placed(k_rx_pcs, "r|ch1|rx_pcs", "S0_CH1_HSSI_8G_RX_PCS");
  drive(pcs1, 4778, fx0, 3353, 5);   // moves to 86
  drive(pcs0, 4778, fx1, 3353, 10);
  drive(pcs0, 4778, fx0, 3350, 20);  // the same output on one bit of both: passes
  drive(pcs0, 4778, fx1, 3350, 20);
  fx1->add_iterm(ip(3353), 11);      // declared but open, and open in fx0 too
  m_rotation->fixup_fxmm_interface();
  for (const CDB_ATOM_NODE* fx : {fx0, fx1}) {
    SCOPED_TRACE(fx->get_string_hpath());
    EXPECT_EQ(source_of(fx, 3353, 86), "r|ch1|rx_pcs");
    EXPECT_EQ(source_of(fx, 3353, 10), "r|ch0|rx_pcs");
    EXPECT_EQ(source_of(fx, 3353, 11), "");
    EXPECT_EQ(driven_bits(fx, 3353), (std::vector<int>{10, 86}));
    EXPECT_EQ(driven_bits(fx, 3350), (std::vector<int>{20}));
  }
  // An interface at another location is left alone.
  EXPECT_TRUE(driven_bits(fx_other, 3353).empty());
}

TEST_F(TvFixupTest, UnionRefusesTwoSourcesOnOneBitAndBitsBeyondThePort) {
  CDB_ATOM_NODE* fx0 = placed(k_fxmm, "r|fx0", "S0_CH0_HSSI_FXMM_INTERFACE");
  CDB_ATOM_NODE* fx1 = placed(k_fxmm, "r|fx1", "S0_CH0_HSSI_FXMM_INTERFACE");
  CDB_ATOM_NODE* pcs0 = placed(k_rx_pcs, "r|ch0|rx_pcs", "S0_CH0_HSSI_8G_RX_PCS");
  CDB_ATOM_NODE* pcs1 = placed(k_rx_pcs, "r|ch1|rx_pcs", "S0_CH1_HSSI_8G_RX_PCS");
  const std::vector<FPP_CELL*> cells = {cell_of(fx0), cell_of(fx1)};
  drive(pcs0, 4778, fx0, 3353, 3);
  drive(pcs1, 4778, fx1, 3353, 3);
  EXPECT_EQ(expect_internal_error([&] { m_module->unify_fxmm_interface_inputs(cells, ip(3353)); }).text(),
            "Multiple sources are mapped to the same input of an FXMM interface atom");
  // A bit at or beyond the port's 270 bits has no slot: an internal error, not a write past the end.
  drive(pcs0, 4778, fx0, 3350, 270);
  EXPECT_EQ(expect_internal_error([&] { m_module->unify_fxmm_interface_inputs(cells, ip(3350)); }).text(),
            "Input r|fx0:3350/270 lies beyond the 270 bits of the FXMM interface port");
  // A port the atom type lacks.
  EXPECT_EQ(expect_internal_error([&] { m_module->unify_fxmm_interface_inputs(cells, ip(6353)); }).text(),
            "input_port_map != NULL && input_port_map->size > 0");
}

}  // namespace
