// The TERMOLAV module object: construction, the clean-up of the device step, and the services the
// device creator and the later passes call: block searches over the die's routing elements, port
// nodes, the power-supply relation, pads, cell and netlist helpers and the debug indentation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "host/base/cfg.h"
#include "host/base/mem.h"
#include "host/device/dygr_route_info.h"
#include "host/netlist/cdb.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_util.h"
#include "tests/hssi/hssi_tv_module_fixture.h"

namespace {

constexpr DB_OUTPUT_PORT_TYPE oport(int port) { return static_cast<DB_OUTPUT_PORT_TYPE>(port); }
constexpr DB_INPUT_PORT_TYPE iport(int port) { return static_cast<DB_INPUT_PORT_TYPE>(port); }
FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }
FPP_SYMBOL oport_symbol(int port) { return PCC_TRANSLATOR::get()->oport_enum_to_symbol(oport(port), 0); }
FPP_SYMBOL iport_symbol(int port) { return PCC_TRANSLATOR::get()->iport_enum_to_symbol(iport(port), 0); }

// The gid of the i-th block of the element on the current device.
int block(DEV_ELEMENT_ENUM element, int i) {
  return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info()->get_global_id(element, i);
}
std::string name_of(int gid) { return DMGR_UTILITY::get_current_device()->get_die_info()->get_name(gid); }
std::vector<std::string> names_of(const std::vector<int>& gids) {
  std::vector<std::string> names;
  for (int gid : gids) names.push_back(name_of(gid));
  return names;
}

}  // namespace

class TvModuleObjectTest : public TvModuleTest {};

TEST_F(TvModuleObjectTest, Construction) {
  use_config(config(1));
  TEST_TV_MODULE* module = make_module();
  // The IQTXRX builder, the power-restricted types in order.
  EXPECT_NE(module->get_builder_iqtxrx_pclk(), nullptr);
  std::vector<std::string> restricted;
  for (FPP_SYMBOL s : module->get_power_restricted_types()) restricted.push_back(s.text());
  EXPECT_EQ(restricted, (std::vector<std::string>{"HSSI_PMA_TX_BUF", "HSSI_PMA_RX_BUF", "CDR_PLL", "LC_PLL", "HSSI_GEN3_PCIE_HIP",
                                                  "HSSI_REFCLK_CLUSTER", "HSSI_TX_CHANNEL_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER"}));
  std::vector<std::string> supplies;
  for (FPP_SYMBOL s : HSSI_MODULE::s_power_supply_symbols) supplies.push_back(s.text());
  EXPECT_EQ(supplies, (std::vector<std::string>{"POWER_SUPPLY_18", "POWER_SUPPLY_9", "POWER_SUPPLY_23", "POWER_SUPPLY_22", "POWER_SUPPLY_21"}));
  EXPECT_EQ(module->get_num_refclk_locations(), INT_MAX);
}

// A device record without a die has nothing to build; without the device data's rotation groups
// the module needs the IQTXRX builder off.
TEST_F(TvModuleObjectTest, DeviceWithoutDie) {
  cfg_set_value("ftv_module_hssi_enable_builder_iqtxrx_pclk", "off");
  auto basic = std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV);
  DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>("bare", std::move(basic), std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011))));
  use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  TEST_TV_MODULE* module = make_module();
  const std::size_t locations_before = device()->locations().size();
  EXPECT_TRUE(module->create_device());
  EXPECT_EQ(device()->locations().size(), locations_before);
  EXPECT_EQ(module->get_num_refclk_locations(), 0);
  EXPECT_TRUE(module->cleanup_device());
}

TEST_F(TvModuleObjectTest, PadWithoutDesignNameIsAnInternalError) {
  use_config(config(1));
  DMGR_UTILITY::get_current_device()->get_pad_info()->add_pad(DEV_PAD());
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { make_module(); });
  EXPECT_EQ(e.text(), "dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME)");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_module");
  // Nothing is left behind: the base gave its symbol-table reference back.
  EXPECT_EQ(HSSI_MODULE_SYMBOL_TABLE::get(), nullptr);
}

// The device step's state goes with cleanup_device, or with the module when the host ends it
// without its clean-up steps (after an internal error, for example).
TEST_F(TvModuleObjectTest, CleanupAndDestructionRelease) {
  const long live_before = mem_live_count(HSSI_DOMAIN);
  TEST_TV_MODULE* module = create_device(config(1));
  FPP_RR_NODE* clkout = module->get_clkout_core_routing_node();
  EXPECT_EQ(module->get_clkout_core_routing_node(), clkout);
  EXPECT_TRUE(module->cleanup_device());
  EXPECT_TRUE(module->get_cp_bonding_utils().empty());
  EXPECT_TRUE(module->m_location_to_cp_bonding_util.empty());
  // After the clean-up the node is made again on the next request.
  EXPECT_NE(module->get_clkout_core_routing_node(), clkout);
  EXPECT_TRUE(module->cleanup_device());

  module->replace_fpp_device();
  module->create_device();
  EXPECT_FALSE(module->get_cp_bonding_utils().empty());
  m_module.reset();
  EXPECT_EQ(mem_live_count(HSSI_DOMAIN), live_before);
}

TEST_F(TvModuleObjectTest, PortNodeGetOrCreate) {
  TEST_TV_MODULE* module = create_device(config(1));
  FPP_LOCATION* cgb = locations("HSSI_PMA_TX_CGB").front();
  const std::size_t nodes = device()->rr_nodes().size();
  FPP_RR_NODE* made = HSSI_MODULE::get_or_create_port_rr_node(cgb, sym("IPORT_CDR_PLL_CP_BONDING"));
  EXPECT_EQ(made->location(), cgb);
  EXPECT_EQ(HSSI_MODULE::get_or_create_port_rr_node(cgb, sym("IPORT_CDR_PLL_CP_BONDING")), made);
  EXPECT_EQ(device()->rr_nodes().size(), nodes + 1);
  // An existing node is answered as it is.
  EXPECT_EQ(HSSI_MODULE::get_or_create_port_rr_node(cgb, iport_symbol(6801)), cgb->rr_node(iport_symbol(6801)));
  (void)module;
}

// The block search passes through routing elements at positions without a block of the
// destination element and ends at one that holds such a block.
TEST_F(TvModuleObjectTest, BlockSearch) {
  use_config(config(1, {TV_FAULT::WIRE_SELF_LOOP}));
  TEST_TV_MODULE* module = make_module();
  const int tx_pcs0 = block(DEV_ELEMENT_HSSI_8G_TX_PCS, 0);
  std::vector<int> found;
  // One wire between the bonding output and the next channel's input: depth 2 reaches it, depth 1
  // does not. The wire's loop to itself is not followed again on the same path.
  module->find_dst_blocks_from_block_port(tx_pcs0, oport(7569), 0, DEV_ELEMENT_HSSI_8G_TX_PCS, iport(6553), 0, 1, found);
  EXPECT_TRUE(found.empty());
  module->find_dst_blocks_from_block_port(tx_pcs0, oport(7569), 0, DEV_ELEMENT_HSSI_8G_TX_PCS, iport(6553), 0, 7, found);
  EXPECT_EQ(names_of(found), (std::vector<std::string>{"S0_CH1_HSSI_8G_TX_PCS"}));
  // Another input of the reached block is not taken.
  found.clear();
  module->find_dst_blocks_from_block_port(tx_pcs0, oport(7569), 0, DEV_ELEMENT_HSSI_8G_TX_PCS, iport(6554), 0, 7, found);
  EXPECT_TRUE(found.empty());
  // A line reaches several blocks, appended to what the list holds.
  module->find_dst_blocks_from_block_port(block(DEV_ELEMENT_LC_PLL, 1), DB_OPORT_LC_PLL_CLK, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(9605), 0, 2,
                                          found);
  EXPECT_EQ(names_of(found), (std::vector<std::string>{"S0_CH3_HSSI_PMA_TX_CGB", "S0_CH4_HSSI_PMA_TX_CGB", "S0_CH5_HSSI_PMA_TX_CGB"}));
  // A port without routing elements finds nothing.
  found.clear();
  module->find_dst_blocks_from_block_port(block(DEV_ELEMENT_HSSI_PMA_TX_CGB, 0), oport(10551), 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(6813), 0, 7,
                                          found);
  EXPECT_TRUE(found.empty());

  struct BAD {
    int gid;
    int src_port;
    DEV_ELEMENT_ENUM dst;
    int dst_port;
    int depth;
    const char* text;
  };
  for (const BAD& b : {BAD{-1, 7569, DEV_ELEMENT_HSSI_8G_TX_PCS, 6553, 7, "src_blk_gid != DEV_ILLEGAL_GLOBAL_ID"},
                       BAD{tx_pcs0, DB_MAX_OUTPUT_PORT_TYPE, DEV_ELEMENT_HSSI_8G_TX_PCS, 6553, 7, "src_port_type != DB_MAX_OUTPUT_PORT_TYPE"},
                       BAD{tx_pcs0, 7569, DEV_ELEMENT_INVALID, 6553, 7,
                           "dst_dev_type != DEV_ELEMENT_INVALID && dst_port_type != DB_MAX_INPUT_PORT_TYPE"},
                       BAD{tx_pcs0, 7569, DEV_ELEMENT_HSSI_8G_TX_PCS, 6553, 0, "max_rr_depth > 0"}}) {
    const HOST_INTERNAL_ERROR e = expect_internal_error([&] {
      module->find_dst_blocks_from_block_port(b.gid, oport(b.src_port), 0, b.dst, iport(b.dst_port), 0, b.depth, found);
    });
    EXPECT_EQ(e.text(), b.text);
  }
}

// The search for two input ports makes each port's list as its own search does: the xN bonding
// lines of a two-strip part reach both inputs of other CGBs, each over several paths.
TEST_F(TvModuleObjectTest, BlockSearchForTwoPorts) {
  use_config(config(2));
  TEST_TV_MODULE* module = make_module();
  std::size_t found_any = 0;
  for (const auto& [src_port, first, second] : {std::tuple{DB_OPORT_TX_CGB_TO_SLAVE, 6814, 6813}, std::tuple{DB_OPORT_TX_CGB_TO_SLAVE, 6813, 6814},
                                                std::tuple{DB_OPORT_TX_CGB_TO_SLAVE, 6814, 6814}}) {
    for (int cgb = 0; cgb < 12; ++cgb) {
      const int src = block(DEV_ELEMENT_HSSI_PMA_TX_CGB, cgb);
      std::vector<int> first_alone;
      std::vector<int> second_alone;
      module->find_dst_blocks_from_block_port(src, src_port, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(first), 0, 40, first_alone);
      module->find_dst_blocks_from_block_port(src, src_port, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(second), 0, 40, second_alone);
      std::vector<int> first_found = {-7};  // appended to, as the one-port search does
      std::vector<int> second_found;
      module->find_dst_blocks_from_block_port(src, src_port, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(first), iport(second), 0, 40, first_found,
                                              second_found);
      first_alone.insert(first_alone.begin(), -7);
      EXPECT_EQ(first_found, first_alone) << cgb;
      EXPECT_EQ(second_found, second_alone) << cgb;
      found_any += second_alone.size();
    }
  }
  EXPECT_GT(found_any, 0u);
  std::vector<int> a;
  std::vector<int> b;
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] {
    module->find_dst_blocks_from_block_port(block(DEV_ELEMENT_HSSI_PMA_TX_CGB, 0), DB_OPORT_TX_CGB_TO_SLAVE, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB,
                                            iport(6814), DB_MAX_INPUT_PORT_TYPE, 0, 40, a, b);
  });
  EXPECT_EQ(e.text(), "dst_dev_type != DEV_ELEMENT_INVALID && dst_port_type != DB_MAX_INPUT_PORT_TYPE");
}

// A position that holds a disabled block of the destination element ends the branch unseen.
TEST_F(TvModuleObjectTest, BlockSearchStopsAtADisabledBlock) {
  use_config(config(1, {TV_FAULT::DISABLED_TX_PCS}));
  TEST_TV_MODULE* module = make_module();
  std::vector<int> found;
  module->find_dst_blocks_from_block_port(block(DEV_ELEMENT_HSSI_8G_TX_PCS, 0), oport(7569), 0, DEV_ELEMENT_HSSI_8G_TX_PCS, iport(6553), 0, 7,
                                          found);
  EXPECT_TRUE(found.empty());
}

TEST_F(TvModuleObjectTest, ChainedBlocks) {
  use_config(config(1));
  TEST_TV_MODULE* module = make_module();
  std::vector<int> chain;
  module->collect_chained_block_gids(&chain, DEV_ELEMENT_HSSI_8G_RX_PCS, block(DEV_ELEMENT_HSSI_8G_RX_PCS, 3), oport(7569), iport(6553));
  EXPECT_EQ(names_of(chain), (std::vector<std::string>{"S0_CH4_HSSI_8G_RX_PCS", "S0_CH5_HSSI_8G_RX_PCS"}));
  chain.clear();
  module->collect_chained_block_gids(&chain, DEV_ELEMENT_HSSI_8G_RX_PCS, block(DEV_ELEMENT_HSSI_8G_RX_PCS, 0), oport(7568), iport(6554));
  EXPECT_TRUE(chain.empty());
  EXPECT_EQ(expect_internal_error([&] {
              module->collect_chained_block_gids(nullptr, DEV_ELEMENT_HSSI_8G_RX_PCS, block(DEV_ELEMENT_HSSI_8G_RX_PCS, 0), oport(7569), iport(6553));
            }).text(),
            "chained_gid_list != NULL");
}

// A branch in a chain, and a chain that closes into a ring, stop the walk.
TEST_F(TvModuleObjectTest, BrokenChains) {
  use_config(config(1, {TV_FAULT::DUPLICATE_BONDING_PATH}));
  TEST_TV_MODULE* module = make_module();
  std::vector<int> chain;
  EXPECT_EQ(expect_internal_error([&] {
              module->collect_chained_block_gids(&chain, DEV_ELEMENT_HSSI_8G_TX_PCS, block(DEV_ELEMENT_HSSI_8G_TX_PCS, 0), oport(7569), iport(6553));
            }).text(),
            "dst_blk_gid_list.size() == 1");

  m_module.reset();
  hssi_destroy_device_data();
  use_config(config(1, {TV_FAULT::BONDING_RING}));
  module = make_module();
  chain.clear();
  // From channel 3 up: 4, 5, then around the ring to 0, 1, 2 and back to 3.
  EXPECT_EQ(expect_internal_error([&] {
              module->collect_chained_block_gids(&chain, DEV_ELEMENT_HSSI_8G_TX_PCS, block(DEV_ELEMENT_HSSI_8G_TX_PCS, 3), oport(7569), iport(6553));
            }).text(),
            "Chain of HSSI_8G_TX_PCS blocks from S0_CH3_HSSI_8G_TX_PCS returns to S0_CH3_HSSI_8G_TX_PCS");
  EXPECT_EQ(names_of(chain),
            (std::vector<std::string>{"S0_CH4_HSSI_8G_TX_PCS", "S0_CH5_HSSI_8G_TX_PCS", "S0_CH0_HSSI_8G_TX_PCS", "S0_CH1_HSSI_8G_TX_PCS",
                                      "S0_CH2_HSSI_8G_TX_PCS"}));
}

TEST_F(TvModuleObjectTest, PowerSupplyRelation) {
  use_config(config(1));
  TEST_TV_MODULE* module = make_module();
  const std::vector<FPP_SYMBOL> types = {element_symbol(DEV_ELEMENT_HSSI_PMA_TX_BUF), element_symbol(DEV_ELEMENT_HSSI_PMA_RX_BUF),
                                         element_symbol(DEV_ELEMENT_CDR_PLL),         element_symbol(DEV_ELEMENT_LC_PLL),
                                         element_symbol(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), sym("HSSI_REFCLK_CLUSTER"),
                                         sym("HSSI_TX_CHANNEL_CLUSTER"),               sym("HSSI_RX_CHANNEL_CLUSTER"),
                                         element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB)};
  // Per supply, which of the types above it feeds.
  const std::pair<int, std::string> feeds[] = {
      {9, "110000110"}, {18, "000010000"}, {21, "111101110"}, {22, "111101110"}, {23, "111101110"}};
  for (const auto& [supply, expected] : feeds) {
    std::string got;
    for (FPP_SYMBOL type : types) got += module->is_location_type_on_power_supply(static_cast<DEV_POWER_SUPPLY_ENUM>(supply), type) ? '1' : '0';
    EXPECT_EQ(got, expected) << supply;
  }
  EXPECT_EQ(expect_internal_error([&] { module->is_location_type_on_power_supply(static_cast<DEV_POWER_SUPPLY_ENUM>(19), types[3]); }).text(),
            "Unknown power_type");
  EXPECT_EQ(expect_internal_error([&] { module->is_location_type_on_power_supply(DEV_POWER_SUPPLY_INVALID, types[3]); }).text(),
            "power_supply != DEV_POWER_SUPPLY_INVALID");
  EXPECT_EQ(expect_internal_error([&] { module->is_location_type_on_power_supply(static_cast<DEV_POWER_SUPPLY_ENUM>(9), FPP_NULL); }).text(),
            "location_type != FPP_NULL");
}

// RX-pin reference clocks: pads that can take a reference clock and are not dedicated ones. The
// set is not emptied first.
TEST_F(TvModuleObjectTest, FlaggedPads) {
  use_config(config(1));
  DEV_PAD_INFO* pads = DMGR_UTILITY::get_current_device()->get_pad_info();
  DEV_PAD without_flag_9;
  without_flag_9.set_string_data(DEV_PAD_STRING_IC_DESIGN_NAME, "EXTRA");
  without_flag_9.set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, 12345);
  without_flag_9.set_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE, true);
  pads->add_pad(without_flag_9);
  TEST_TV_MODULE* module = make_module();
  module->collect_flagged_pad_ids();
  std::vector<std::string> names;
  for (int gid : module->get_rx_pin_refclk_pad_ids()) names.push_back(name_of(gid));
  EXPECT_EQ(names, (std::vector<std::string>{"S0_CH0_RXP", "S0_CH1_RXP", "S0_CH2_RXP", "S0_CH3_RXP", "S0_CH4_RXP", "S0_CH5_RXP"}));
  module->collect_flagged_pad_ids();
  EXPECT_EQ(module->get_rx_pin_refclk_pad_ids().size(), 6u);
}

TEST_F(TvModuleObjectTest, PowerRegionOfLocation) {
  TEST_TV_MODULE* module = create_device(config(1));
  // The strip lies in column 1: region 2; supply 19 is looked up as 21.
  const FPP_LOCATION* cdr_pll = location("S0_CH2_CDR_PLL");
  EXPECT_EQ(module->get_power_region_of_location(cdr_pll, static_cast<DEV_POWER_SUPPLY_ENUM>(21)), 2);
  EXPECT_EQ(module->get_power_region_of_location(cdr_pll, static_cast<DEV_POWER_SUPPLY_ENUM>(19)), 2);
  EXPECT_EQ(module->get_power_region_of_location(nullptr, static_cast<DEV_POWER_SUPPLY_ENUM>(21)), 0);
  // A location outside every strip, and one without gid.
  EXPECT_EQ(module->get_power_region_of_location(location("SUPERBLOCK_0"), static_cast<DEV_POWER_SUPPLY_ENUM>(21)), 0);
  EXPECT_EQ(module->get_power_region_of_location(location("HSSI_TX_CHANNEL_CLUSTER_0"), static_cast<DEV_POWER_SUPPLY_ENUM>(21)), 0);
}

TEST_F(TvModuleObjectTest, PortClassification) {
  use_config(config(1));
  TEST_TV_MODULE* module = make_module();
  for (int port : {6801, 6799, 6816, 6805, 6828, 788, 9681, 6888}) EXPECT_TRUE(module->is_duplication_boundary_port(iport(port))) << port;
  for (int port : {6804, 6829, 6353, 9682}) EXPECT_FALSE(module->is_duplication_boundary_port(iport(port))) << port;

  CDB_ATOM_NETLIST netlist;
  struct SOURCE {
    DEV_ELEMENT_ENUM element;
    int port;
    bool legal;
  };
  for (const SOURCE& s : {SOURCE{DEV_ELEMENT_HSSI_REFCLK_DIVIDER, 7790, true}, SOURCE{DEV_ELEMENT_HSSI_REFCLK_DIVIDER, 4513, false},
                          SOURCE{DEV_ELEMENT_PLL_OUTPUT_COUNTER, 4427, true}, SOURCE{DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, 4513, true},
                          SOURCE{DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, 4513, false}}) {
    CDB_ATOM_NODE* atom = netlist.create_atom("a" + std::to_string(s.element) + "_" + std::to_string(s.port), CDB_ATOM_TYPE_NONE,
                                              CDB_ATOM_BASIC_TYPE_NONE, s.element);
    EXPECT_EQ(HSSI_MODULE::is_pll_refclk_source_oterm(atom->add_oterm(oport(s.port))), s.legal) << s.element << " " << s.port;
  }
  EXPECT_FALSE(HSSI_MODULE::is_pll_refclk_source_oterm(nullptr));
}

TEST_F(TvModuleObjectTest, DebugIndentation) {
  EXPECT_STREQ(HSSI_MODULE::debug_prefix(), "HSSI_MODULE ::");
  HSSI_MODULE::debug_indent();
  HSSI_MODULE::debug_indent();
  HSSI_MODULE::debug_unindent();
  EXPECT_STREQ(HSSI_MODULE::debug_prefix(), "HSSI_MODULE ::\t");
  EXPECT_STREQ(HSSI_MODULE::debug_tabs(), "\t");
  HSSI_MODULE::debug_unindent();
  HSSI_MODULE::debug_unindent();
  EXPECT_STREQ(HSSI_MODULE::debug_prefix(), "HSSI_MODULE ::");
}

// ---------------------------------------------------------------------------------------------
// Cell helpers over a small design

class TvModuleCellTest : public TvModuleTest {
 protected:
  void SetUp() override {
    TvModuleTest::SetUp();
    use_config(config(1));
    make_module();
    m_clkcdr = HSSI_MODULE_SYMBOL_TABLE::get()->lookup_logical_iport(hssi_get_device_data()->get_tx_cgb_clkcdr_rotated_iports());
  }
  FPP_DESIGN* design() const { return m_module->get_fpp_design(); }
  FPP_CELL* cell(DEV_ELEMENT_ENUM element, const std::string& name) { return design()->create_cell(element_symbol(element), name); }
  // A link from the source's output port into the CGB's clock input.
  void clock(FPP_CELL* source, int port, FPP_CELL* cgb) { design()->create_link(source, oport_symbol(port), cgb, m_clkcdr); }

  FPP_SYMBOL m_clkcdr;
};

TEST_F(TvModuleCellTest, PllsAndCgbs) {
  FPP_CELL* mux = design()->create_cell(sym("CDR_PLL_MUX_CLUSTER"), "mux");
  FPP_CELL* cdr = cell(DEV_ELEMENT_CDR_PLL, "cdr");
  mux->add_child(cdr);
  FPP_CELL* lc = cell(DEV_ELEMENT_LC_PLL, "lc");
  FPP_CELL* master = cell(DEV_ELEMENT_HSSI_PMA_TX_CGB, "master");
  FPP_CELL* slave = cell(DEV_ELEMENT_HSSI_PMA_TX_CGB, "slave");
  clock(cdr, 6890, master);
  clock(lc, 10644, master);
  clock(master, 7776, slave);
  design()->create_link(master, oport_symbol(7776), slave, iport_symbol(6815));

  // The CDR PLL kind comes first: only its mux cluster is the master's PLL.
  std::vector<FPP_CELL*> plls;
  m_module->find_tx_pll_cells_of_cgb(master, &plls);
  EXPECT_EQ(plls, (std::vector<FPP_CELL*>{mux}));
  std::vector<FPP_CELL*> sources{slave};
  m_module->find_tx_pll_sources_of_cell(master, sources);
  EXPECT_EQ(sources, (std::vector<FPP_CELL*>{cdr, lc}));
  EXPECT_EQ(m_module->find_master_cgb(slave), master);
  std::vector<FPP_CELL*> slaves;
  m_module->find_slave_cgbs(master, slaves);
  EXPECT_EQ(slaves, (std::vector<FPP_CELL*>{slave}));
  EXPECT_FALSE(m_module->is_cgb_fed_by_pll_1902(master));
  FPP_CELL* tx_pll = cell(static_cast<DEV_ELEMENT_ENUM>(1902), "tx_pll");
  clock(tx_pll, 7916, slave);
  EXPECT_TRUE(m_module->is_cgb_fed_by_pll_1902(slave));

  EXPECT_EQ(expect_internal_error([&] { m_module->find_master_cgb(master); }).text(), "src_cell_list.size() == 1");
  EXPECT_EQ(expect_internal_error([&] { m_module->find_tx_pll_cells_of_cgb(lc, &plls); }).text(),
            "tx_cgb_cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB)");
  EXPECT_EQ(m_module->find_unique_descendant_of_element(mux, DEV_ELEMENT_CDR_PLL), cdr);
  EXPECT_EQ(expect_internal_error([&] { m_module->find_unique_descendant_of_element(mux, DEV_ELEMENT_LC_PLL); }).text(), "cells.size() == 1");
}

TEST_F(TvModuleCellTest, BondedGroups) {
  m_module->create_device();
  // Three TX channel cells of one group, two of them placed on channels 1 and 2.
  std::vector<FPP_CELL*> group;
  for (int i = 0; i < 3; ++i) {
    FPP_CELL* channel = design()->create_cell(sym("HSSI_TX_CHANNEL_CLUSTER"), "ch" + std::to_string(i), 100 + i);
    FPP_CELL* pcs = cell(DEV_ELEMENT_HSSI_8G_TX_PCS, "pcs" + std::to_string(i));
    channel->add_child(pcs);
    group.push_back(channel);
  }
  design()->place(group[1], location("HSSI_TX_CHANNEL_CLUSTER_1"));
  design()->place(group[2], location("HSSI_TX_CHANNEL_CLUSTER_2"));
  HSSI_CP_BONDING_UTIL* util = m_module->find_cp_bonding_util_of_group(group);
  ASSERT_NE(util, nullptr);
  EXPECT_EQ(util, m_module->get_cp_bonding_util_of_location(location("HSSI_TX_CHANNEL_CLUSTER_0")->id()));
  util->clear_channel_flags();
  m_module->mark_group_channels_used(group);
  EXPECT_EQ(util->get_used_channel_span(), 2);
  EXPECT_EQ(util->get_channel_cost(location("HSSI_TX_CHANNEL_CLUSTER_1")->id()), HSSI_CP_BONDING_UTIL::UNUSABLE_COST);
  EXPECT_EQ(util->get_channel_cost(location("HSSI_TX_CHANNEL_CLUSTER_0")->id()), 3);
  // No group cell placed: no utility.
  EXPECT_EQ(m_module->find_cp_bonding_util_of_group({group[0]}), nullptr);

  // The master is the first channel whose PCS atom the parameter utility calls a master; cells
  // without atoms are not.
  HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL param_util;
  EXPECT_EQ(m_module->find_master_channel_of_group(group, element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS), &param_util), nullptr);
  const FPP_SYMBOL rx_pcs = element_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS);
  EXPECT_EQ(expect_internal_error([&] { m_module->find_master_channel_of_group(group, rx_pcs, &param_util); }).text(), "pcs_cell != NULL");
}

TEST_F(TvModuleCellTest, FollowBondingChain) {
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  CDB_ATOM_NETLIST local;
  if (netlist == nullptr) {
    PFLOW_ENV::get()->set_netlist(&local);
    netlist = &local;
  }
  const DB_INPUT_PORT_TYPE bonding_in = iport(6553);
  const DB_OUTPUT_PORT_TYPE bonding_out = oport(7569);
  // c <- b <- a: following 6553 from c reaches a.
  std::vector<CDB_ATOM_NODE*> atoms;
  for (const char* name : {"a", "b", "c"}) {
    atoms.push_back(netlist->create_atom(name, CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_HSSI_8G_TX_PCS));
  }
  auto drive = [&](CDB_ATOM_NODE* from, CDB_ATOM_NODE* to) {
    CDB_ATOM_OTERM* out = from->get_output_term_by_type(bonding_out);
    if (out == nullptr) out = from->add_oterm(bonding_out);
    out->insert_fanout(to->add_iterm(bonding_in));
  };
  drive(atoms[0], atoms[1]);
  drive(atoms[1], atoms[2]);
  EXPECT_EQ(m_module->follow_bonding_chain(atoms[2], bonding_in, FPP_NULL, nullptr), atoms[0]);

  // With a cell list, every atom's ancestor of the type is listed, the end atom's too.
  std::vector<FPP_CELL*> channels;
  for (CDB_ATOM_NODE* atom : atoms) {
    FPP_CELL* channel = design()->create_cell(sym("HSSI_TX_CHANNEL_CLUSTER"), "ch_" + atom->get_string_hpath());
    channel->add_child(design()->create_cell(element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS), atom->get_string_hpath(), atom->get_id()));
    channels.push_back(channel);
  }
  std::vector<FPP_CELL*> listed;
  m_module->follow_bonding_chain(atoms[2], bonding_in, sym("HSSI_TX_CHANNEL_CLUSTER"), &listed);
  EXPECT_EQ(listed, (std::vector<FPP_CELL*>{channels[2], channels[1], channels[0]}));

  // A ring a -> b -> c -> a never ends: stopped where it returns.
  drive(atoms[2], atoms[0]);
  EXPECT_EQ(expect_internal_error([&] { m_module->follow_bonding_chain(atoms[2], bonding_in, FPP_NULL, nullptr); }).text(),
            "Bonding chain on iterm IPORT_6553 returns to atom c (id " + std::to_string(atoms[2]->get_id()) + ")");
  CDB_ATOM_NODE* self = netlist->create_atom("self", CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_HSSI_8G_TX_PCS);
  drive(self, self);
  EXPECT_EQ(expect_internal_error([&] { m_module->follow_bonding_chain(self, bonding_in, FPP_NULL, nullptr); }).text(),
            "Atom self (id " + std::to_string(self->get_id()) + ") drives itself on iterm IPORT_6553");
  EXPECT_EQ(expect_internal_error([&] { m_module->follow_bonding_chain(nullptr, bonding_in, FPP_NULL, nullptr); }).text(), "Expect valid atom");
  PFLOW_ENV::get()->set_netlist(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Port mappings and the routing-node search the device creator uses

// The duplex ports of the PCS and PMA blocks map to the channel clusters' duplex ports (index 0
// only); a rotatable CGB clock input maps to its group's logical port; other ports keep the
// element and their own symbol.
TEST_F(TvModuleObjectTest, PortMappings) {
  use_config(config(1));
  TEST_TV_MODULE* module = make_module();
  const FPP_SYMBOL rx = sym("HSSI_RX_CHANNEL_CLUSTER"), tx = sym("HSSI_TX_CHANNEL_CLUSTER");
  const FPP_SYMBOL rx_in = sym("IPORT_RX_DUPLEX_IN"), tx_in = sym("IPORT_TX_DUPLEX_IN");
  const FPP_SYMBOL rx_out = sym("OPORT_RX_DUPLEX_OUT"), tx_out = sym("OPORT_TX_DUPLEX_OUT");
  struct IN_CASE {
    int element, port, index;
    FPP_SYMBOL_PAIR expected;
  };
  const FPP_SYMBOL rx_pcs = element_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS);
  const FPP_SYMBOL cgb = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const IN_CASE inputs[] = {
      {1882, 6473, 0, {rx, rx_in}},
      {833, 6473, 0, {rx, rx_in}},
      {1882, 6473, 1, {rx_pcs, PCC_TRANSLATOR::get()->iport_enum_to_symbol(iport(6473), 1)}},  // other bits keep their port
      {1882, 6509, 0, {rx, rx_in}},
      {1883, 6575, 0, {tx, tx_in}},
      {1889, 6781, 0, {rx, rx_in}},
      {833, 9284, 0, {rx, rx_in}},
      {837, 9284, 0, {tx, tx_in}},
      {834, 9491, 0, {rx, rx_in}},
      {1883, 6509, 0, {element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS), iport_symbol(6509)}},  // a duplex port of another element
      {1892, 6816, 0, {cgb, iport_symbol(6801)}},                                           // rotatable: the logical port
      {1892, 6813, 0, {cgb, iport_symbol(6801)}},
      {1892, 6803, 0, {cgb, iport_symbol(6803)}},                                           // outside the group: its own port
      {518, 71, 0, {element_symbol(DEV_ELEMENT_CORE_CLOCK_BUFFER), iport_symbol(71)}},
  };
  for (const IN_CASE& c : inputs) {
    EXPECT_EQ(module->iport_enum_to_symbol(element_symbol(static_cast<DEV_ELEMENT_ENUM>(c.element)), iport(c.port), c.index), c.expected)
        << c.element << "." << c.port << "[" << c.index << "]";
  }
  struct OUT_CASE {
    int element, port;
    FPP_SYMBOL_PAIR expected;
  };
  const OUT_CASE outputs[] = {
      {1882, 7522, {rx, rx_out}},  {1883, 7576, {tx, tx_out}},  {1893, 7788, {tx, tx_out}},  {1897, 7791, {tx, tx_out}},
      {1897, 10609, {tx, tx_out}}, {836, 10228, {tx, tx_out}},  {834, 10469, {rx, rx_out}}, {837, 10477, {tx, tx_out}},
      {1883, 7522, {element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS), oport_symbol(7522)}},
      {1892, 7776, {cgb, oport_symbol(7776)}},
  };
  for (const OUT_CASE& c : outputs) {
    EXPECT_EQ(module->oport_enum_to_symbol(element_symbol(static_cast<DEV_ELEMENT_ENUM>(c.element)), oport(c.port), 0), c.expected)
        << c.element << "." << c.port;
  }
  for (auto call : std::vector<std::function<void()>>{
           [&] { module->iport_enum_to_symbol(rx_pcs, iport(6509), 1); },
           [&] { module->oport_enum_to_symbol(element_symbol(DEV_ELEMENT_HSSI_10G_TX_PCS), oport(10228), 2); }}) {
    const HOST_INTERNAL_ERROR e = expect_internal_error(call);
    EXPECT_EQ(e.text(), "index == 0");
    EXPECT_EQ(e.source(), "periph/hssi/hssi_module");
  }
}

// The search ends a branch at the first node with a location, lists a location once per path,
// counts depth in routing nodes, and needs the source port's node.
TEST_F(TvModuleObjectTest, RoutingNodeSearch) {
  use_config(config(1));
  TEST_TV_MODULE* module = make_module();
  FPP_DEVICE* dev = module->get_fpp_device();
  const FPP_SYMBOL A = FPP_SYMBOL::use("A"), B = FPP_SYMBOL::use("B"), C = FPP_SYMBOL::use("C");
  const FPP_SYMBOL P = FPP_SYMBOL::use("P"), Q = FPP_SYMBOL::use("Q");
  FPP_LOCATION* S = dev->create_location(A, "S");
  FPP_LOCATION* D1 = dev->create_location(B, "D1");
  FPP_LOCATION* D2 = dev->create_location(B, "D2");
  FPP_LOCATION* D3 = dev->create_location(B, "D3");
  FPP_LOCATION* W = dev->create_location(C, "W");
  // s -> n1 -> d1; s -> w(C) -> d2; s -> n2 -> n3 -> d3; s -> n4 -> d1
  FPP_RR_NODE* s = dev->create_rr_node(S, P);
  FPP_RR_NODE* n1 = dev->create_rr_node(nullptr, FPP_NULL);
  FPP_RR_NODE* n2 = dev->create_rr_node(nullptr, FPP_NULL);
  FPP_RR_NODE* n3 = dev->create_rr_node(nullptr, FPP_NULL);
  FPP_RR_NODE* n4 = dev->create_rr_node(nullptr, FPP_NULL);
  FPP_RR_NODE* w = dev->create_rr_node(W, Q);
  dev->connect(s, n1);
  dev->connect(s, w);
  dev->connect(s, n2);
  dev->connect(s, n4);
  dev->connect(n1, dev->create_rr_node(D1, Q));
  dev->connect(w, dev->create_rr_node(D2, Q));
  dev->connect(n2, n3);
  dev->connect(n3, dev->create_rr_node(D3, Q));
  dev->connect(n4, D1->rr_node(Q));
  struct CASE {
    int depth;
    std::vector<FPP_LOCATION*> expected;
  };
  for (const CASE& c : {CASE{1, {}}, CASE{2, {D1, D1}}, CASE{3, {D1, D3, D1}}}) {
    // The list is appended to: what it held stays in front.
    std::vector<FPP_LOCATION*> out{W};
    module->find_rr_destinations(S, P, B, Q, out, c.depth);
    std::vector<FPP_LOCATION*> expected{W};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected) << "depth " << c.depth;
  }
  std::vector<FPP_LOCATION*> out;
  module->find_rr_destinations(S, P, C, Q, out, 1);
  EXPECT_EQ(out, std::vector<FPP_LOCATION*>{W});
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { module->find_rr_destinations(S, Q, B, Q, out, 1); });
  EXPECT_EQ(e.text(), "src_port_rr != NULL");
}

// On a generated device each TX channel cluster finds exactly its own RX partner at depth 1.
TEST_F(TvModuleObjectTest, DuplexPartnersOnTheDevice) {
  TEST_TV_MODULE* module = create_device(config(2));
  const std::vector<FPP_LOCATION*> tx = locations("HSSI_TX_CHANNEL_CLUSTER");
  ASSERT_EQ(tx.size(), 12u);
  for (FPP_LOCATION* channel : tx) {
    std::vector<FPP_LOCATION*> out;
    module->find_rr_destinations(channel, sym("OPORT_TX_DUPLEX_OUT"), sym("HSSI_RX_CHANNEL_CLUSTER"), sym("IPORT_RX_DUPLEX_IN"), out, 1);
    ASSERT_EQ(out.size(), 1u) << channel->name();
    EXPECT_EQ(block_under(out.front(), DEV_ELEMENT_HSSI_8G_RX_PCS).substr(0, 7), block_under(channel, DEV_ELEMENT_HSSI_8G_TX_PCS).substr(0, 7));
  }
}
