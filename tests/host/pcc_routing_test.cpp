// The periphery layer's route-data operations on a small hand-made die: a CDR PLL whose output
// reaches two CGB inputs through plain wires (one of them on a ring) and through a direct element.
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/pcc/pcc_module.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr DEV_ELEMENT_ENUM RE_IN = static_cast<DEV_ELEMENT_ENUM>(1910);
constexpr DEV_ELEMENT_ENUM RE_OUT = static_cast<DEV_ELEMENT_ENUM>(1911);
constexpr DEV_ELEMENT_ENUM RE_WIRE = static_cast<DEV_ELEMENT_ENUM>(1912);
constexpr DEV_ELEMENT_ENUM RE_DIRECT = static_cast<DEV_ELEMENT_ENUM>(46);
constexpr DB_OUTPUT_PORT_TYPE PLL_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(6890);
constexpr DB_INPUT_PORT_TYPE CGB_IN = static_cast<DB_INPUT_PORT_TYPE>(6801);

class ROUTE_MODULE : public PCC_MODULE {
 public:
  const std::string& name() const override { return m_name; }
  std::string m_name = "ROUTE_MODULE";
};

// Blocks: PLL A at row 0, CGB B at row 3, CGB C at row 4. Routing: a -> w1 -> w2 -> b;
// w2 -> w3 -> c; w3 -> w1 (a ring); a -> d (direct, type 46) -> c.
class PccRouting : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    auto device = std::make_unique<DEV_DEVICE>("ROUTE-TEST", std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(9001), DEV_FAMILY_KOLVANEV),
                                               std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(90011)));
    auto die = std::make_unique<DEV_DIE_INFO>();
    DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
    place->add_block_type(DEV_ELEMENT_CDR_PLL)->add_physical_implementation()->port_info_list().emplace_back(
        DYGR_PORT_OUTPUT, PLL_OUT, RE_OUT, 1, 0, DYGR_ROUTE_TYPE_ROUTED);
    place->add_block_type(DEV_ELEMENT_HSSI_PMA_TX_CGB)->add_physical_implementation()->port_info_list().emplace_back(
        DYGR_PORT_INPUT, CGB_IN, RE_IN, 1, 0, DYGR_ROUTE_TYPE_ROUTED);
    place->set_grid(1, 8);
    a = place->add_block(DEV_ELEMENT_CDR_PLL, 0, 0, 0, -1);
    b = place->add_block(DEV_ELEMENT_HSSI_PMA_TX_CGB, 0, 3, 0, -1);
    c = place->add_block(DEV_ELEMENT_HSSI_PMA_TX_CGB, 0, 4, 0, -1);
    place->finish();
    DYGR_ROUTE_INFO* route = die->get_dygr_die_info()->route_info_data();
    const int ha = route->add_re(0, RE_OUT, 0, 0, 0, 0);
    const int hw1 = route->add_re(0, RE_WIRE, 0, 1, 0, 0);
    const int hw2 = route->add_re(0, RE_WIRE, 0, 2, 0, 0);
    const int hw3 = route->add_re(0, RE_WIRE, 0, 5, 0, 0);
    const int hd = route->add_re(0, RE_DIRECT, 0, 6, 0, 0);
    const int hb = route->add_re(0, RE_IN, 0, 3, 0, 0);
    const int hc = route->add_re(0, RE_IN, 0, 4, 0, 0);
    for (auto [from, to] : {std::pair{ha, hw1}, {hw1, hw2}, {hw2, hb}, {hw2, hw3}, {hw3, hc}, {hw3, hw1}, {ha, hd}, {hd, hc}}) route->add_fanout(from, to);
    route->finish();
    a_out = route->gid_of_handle(ha), w1 = route->gid_of_handle(hw1), w2 = route->gid_of_handle(hw2), w3 = route->gid_of_handle(hw3);
    d = route->gid_of_handle(hd), b_in = route->gid_of_handle(hb), c_in = route->gid_of_handle(hc);
    die->get_dygr_die_info()->load_data(DYGR_DATA_ROUTE);
    device->set_die_info(std::move(die));
    DMGR_UTILITY::set_current_device(std::move(device));
    module = new ROUTE_MODULE();
    loc_a = module->create_location_with_gid(FPP_SYMBOL::use("CDR_PLL"), a, true);
    loc_b = module->create_location_with_gid(FPP_SYMBOL::use("HSSI_PMA_TX_CGB"), b, true);
    loc_c = module->create_location_with_gid(FPP_SYMBOL::use("HSSI_PMA_TX_CGB"), c, true);
  }
  void TearDown() override {
    delete static_cast<PCC_MODULE*>(module);
    DMGR_UTILITY::set_current_device(nullptr);
    HostTest::TearDown();
  }

  FPP_RR_NODE* port_node(FPP_LOCATION* location, bool input) const {
    return location->rr_node(input ? PCC_TRANSLATOR::get()->iport_enum_to_symbol(CGB_IN, 0) : PCC_TRANSLATOR::get()->oport_enum_to_symbol(PLL_OUT, 0));
  }
  // Whether `to` is reachable from `from` over fan-outs.
  static bool reaches(const FPP_RR_NODE* from, const FPP_RR_NODE* to) {
    std::vector<const FPP_RR_NODE*> stack{from};
    std::unordered_set<const FPP_RR_NODE*> seen{from};
    while (!stack.empty()) {
      const FPP_RR_NODE* n = stack.back();
      stack.pop_back();
      if (n == to) return true;
      for (const FPP_RR_NODE* f : n->fanout()) {
        if (seen.insert(f).second) stack.push_back(f);
      }
    }
    return false;
  }

  ROUTE_MODULE* module = nullptr;
  int a = -1, b = -1, c = -1;
  int a_out = -1, w1 = -1, w2 = -1, w3 = -1, d = -1, b_in = -1, c_in = -1;
  FPP_LOCATION *loc_a = nullptr, *loc_b = nullptr, *loc_c = nullptr;
};

TEST_F(PccRouting, BlockToBlockFollowsDepthAndDirectElements) {
  // Depth 3 reaches B through the wires, and C only through the direct element.
  EXPECT_EQ(module->create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_CDR_PLL, PLL_OUT, 0,
                                                       {{DEV_ELEMENT_HSSI_PMA_TX_CGB, CGB_IN, 0}}, 3, true, false),
            1);
  FPP_RR_NODE* src = port_node(loc_a, false);
  ASSERT_NE(src, nullptr);
  ASSERT_NE(port_node(loc_b, true), nullptr);
  EXPECT_TRUE(reaches(src, port_node(loc_b, true)));
  EXPECT_EQ(port_node(loc_c, true), nullptr);
  // The path's routing elements carry their gids: a -> w1 -> w2 -> B's port.
  FPP_DEVICE* device = module->get_fpp_device();
  ASSERT_NE(device->get_rr_node_by_payload(w2), nullptr);
  EXPECT_EQ(device->get_rr_node_by_payload(w2)->fanout(), std::vector<FPP_RR_NODE*>{port_node(loc_b, true)});
  EXPECT_EQ(device->get_rr_node_by_payload(d), nullptr);
  EXPECT_EQ(device->get_rr_node_by_payload(w3), nullptr);

  // Without the stop, the direct element leads to C as well; a second call adds no edge twice.
  module->create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_CDR_PLL, PLL_OUT, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, CGB_IN, 0, 3, false, false);
  module->create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_CDR_PLL, PLL_OUT, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, CGB_IN, 0, 3, false, false);
  ASSERT_NE(port_node(loc_c, true), nullptr);
  EXPECT_TRUE(reaches(src, port_node(loc_c, true)));
  EXPECT_EQ(src->fanout().size(), 1u);
  EXPECT_EQ(device->get_rr_node_by_payload(a_out)->fanout().size(), 2u);  // w1 and d
}

TEST_F(PccRouting, RingEndsTheWalkAndElementNodesOnRequest) {
  // Depth 10 goes round the ring w1 -> w2 -> w3 -> w1 and still ends; C is reached through w3.
  module->create_blk_to_blk_routing_from_mcf(DEV_ELEMENT_CDR_PLL, PLL_OUT, 0, {{DEV_ELEMENT_HSSI_PMA_TX_CGB, CGB_IN, 0}}, 10, true, true);
  FPP_DEVICE* device = module->get_fpp_device();
  // With element nodes the destinations are the input elements' own nodes, not port nodes.
  EXPECT_EQ(port_node(loc_b, true), nullptr);
  FPP_RR_NODE* nb = device->get_rr_node_by_payload(b_in);
  FPP_RR_NODE* nc = device->get_rr_node_by_payload(c_in);
  ASSERT_NE(nb, nullptr);
  ASSERT_NE(nc, nullptr);
  EXPECT_TRUE(reaches(port_node(loc_a, false), nb));
  EXPECT_TRUE(reaches(port_node(loc_a, false), nc));
  ASSERT_NE(device->get_rr_node_by_payload(w3), nullptr);
  EXPECT_EQ(device->get_rr_node_by_payload(w3)->fanout(), std::vector<FPP_RR_NODE*>{nc});  // not back into w1
}

TEST_F(PccRouting, DisabledDestinationAndElementStarts) {
  DMGR_UTILITY::get_current_device()->get_die_info()->set_enabled(b, false);
  // B is disabled: the walks pass its input and end only at C.
  const std::vector<MCF_DESTINATION_PORT> to_b{{DEV_ELEMENT_HSSI_PMA_TX_CGB, CGB_IN, 0}};
  EXPECT_EQ(module->create_re_to_blk_routing_from_mcf(RE_WIRE, to_b, 2, false, false, nullptr), 2);  // w2 and w3 reach C
  EXPECT_EQ(port_node(loc_b, true), nullptr);
  DMGR_UTILITY::get_current_device()->get_die_info()->set_enabled(b, true);
  EXPECT_EQ(module->create_re_to_blk_routing_from_mcf(RE_WIRE, to_b, 2, false, false, nullptr), 3);  // w1, w2; w3 -> C
  const std::vector<int> other_index{5};
  EXPECT_EQ(module->create_re_to_blk_routing_from_mcf(RE_WIRE, to_b, 2, false, false, &other_index), 0);
  EXPECT_EQ(expect_internal_error([&] {
              module->create_re_to_blk_routing_from_mcf(RE_WIRE, {{DEV_ELEMENT_INVALID, CGB_IN, 0}}, 2, false, false, nullptr);
            }).text(),
            "itr->dst_dev_type != DEV_ELEMENT_INVALID && itr->dst_port_type != DB_MAX_INPUT_PORT_TYPE");
  EXPECT_EQ(module->create_rr_node_for_re(w1), module->create_rr_node_for_re(w1));
}

TEST_F(PccRouting, FaninByTypeAndPortQueries) {
  std::vector<int> found;
  std::unordered_set<int> visited;
  // b_in <- w2 <- w1 <- a_out (and <- w3 <- w2 on the ring): three steps back.
  module->collect_res_in_fanin_by_type_recur(b_in, RE_OUT, 1, 2, found, visited);
  EXPECT_TRUE(found.empty());
  visited.clear();
  module->collect_res_in_fanin_by_type_recur(b_in, RE_OUT, 1, 3, found, visited);
  EXPECT_EQ(found, std::vector<int>{a_out});
  found.clear();
  visited.clear();
  module->collect_res_in_fanin_by_type_recur(c_in, RE_WIRE, 1, 10, found, visited);
  std::sort(found.begin(), found.end());
  std::vector<int> wires{w1, w2, w3};
  std::sort(wires.begin(), wires.end());
  EXPECT_EQ(found, wires);  // each once, although the ring reaches them again

  EXPECT_EQ(module->output_re_gid_to_output_port_index_pair(a, a_out), std::make_pair(PLL_OUT, uint16_t{0}));
  EXPECT_EQ(module->output_re_gid_to_output_port_index_pair(a, w1), std::make_pair(DB_MAX_OUTPUT_PORT_TYPE, uint16_t{0}));
  EXPECT_EQ(module->input_re_gid_to_input_port_index_pair(b, b_in), std::make_pair(CGB_IN, uint16_t{0}));
  EXPECT_TRUE(module->is_blk_port_re_dev_type(a, RE_OUT, DYGR_PORT_OUTPUT));
  EXPECT_FALSE(module->is_blk_port_re_dev_type(a, RE_OUT, DYGR_PORT_INPUT));
  EXPECT_TRUE(module->is_blk_input_re_dev_type(b, RE_IN));
  // The single-bit form of the input list: B's bit 0 is b_in; not C's, not a bit past the port,
  // not a port the block lacks, and -1 only where the list holds it.
  EXPECT_TRUE(module->is_blk_input_re_gid(b, CGB_IN, 0, b_in));
  EXPECT_TRUE(module->is_blk_input_re_gid(c, CGB_IN, 0, c_in));
  EXPECT_FALSE(module->is_blk_input_re_gid(c, CGB_IN, 0, b_in));
  EXPECT_FALSE(module->is_blk_input_re_gid(b, CGB_IN, 1, b_in));
  EXPECT_FALSE(module->is_blk_input_re_gid(a, CGB_IN, 0, a_out));
  EXPECT_FALSE(module->is_blk_input_re_gid(b, CGB_IN, 0, -1));
}

}  // namespace
