// The KOLVANEV transmit-clock deskew on a placed bonded group across two strips: the delays from
// the routes' segments, the settings written to the serializers, the groups it skips, the setting's
// rounding and cap, and the routes it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/device/dev_die_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_utils.h"
#include "tests/hssi/hssi_kv_module_fixture.h"

namespace {

// ch0 (the group's master, whose CGB clocks the others' bonding inputs) and ch1 sit at the top of
// strip 0, ch2 and ch3 at the bottom of strip 1, all on the CDR PLL pll0, which ch0's serializer
// feeds back.
const char* const k_design = R"(design d -part KV-S2
kv_txpll d|pll0 d|rc0 cdr
kv_bonded_group d|g d|rc0 d|pll0 4
foreach {ch pin} {ch0 S0_CH4 ch1 S0_CH5 ch2 S1_CH0 ch3 S1_CH1} {
  assign d|g|$ch|rx_pad LOCATION PIN_${pin}_RXP
  assign d|g|$ch|tx_pad LOCATION PIN_${pin}_TXP
}
)";

constexpr CGA_INT_DATA_ENUM k_deskew = static_cast<CGA_INT_DATA_ENUM>(523);

}  // namespace

class KvDeskewTest : public KvDesignTest {
 protected:
  // Reads, builds and places the design; the verifier must accept the placement.
  void place() {
    load(k_design);
    ASSERT_TRUE(design_step());
    CIO_PERIPH_MODULE::place_assigned_pads(design(), module->get_fpp_device());
    FPP_PLACE_RESULT result;
    ASSERT_TRUE(fpp_place_design(module.get(), &result)) << result.failed_cell;
    const std::vector<FPP_VIOLATION> violations = FPP_PLACEMENT_VERIFIER().verify(*module->get_fpp_device(), *design());
    ASSERT_TRUE(violations.empty()) << fpp_format_violations(violations);
  }
  // The serializer's setting, -1 without one.
  int setting(const std::string& channel) const {
    int value = -1;
    return cga_current_interface()->get_int_data(atom("d|g|" + channel + "|tx_ser"), k_deskew, &value) ? value : -1;
  }
  std::vector<int> settings() const { return {setting("ch0"), setting("ch1"), setting("ch2"), setting("ch3")}; }
  void clear_settings() {
    for (const char* ch : {"ch0", "ch1", "ch2", "ch3"}) atom(std::string("d|g|") + ch + "|tx_ser")->params().erase(CGA_KIND_INT, k_deskew);
  }
  FPP_CELL* channel(const std::string& ch) const { return cell("d|g|" + ch + "|cgb")->ancestor(FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER")); }
  DYGR_ROUTE_INFO* route_info() const { return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info(); }
  // The route of the master CGB's bonding clock into the channel's CGB.
  FPP_LINK* bonding_link(const std::string& ch) const {
    FPP_CELL* master = cell("d|g|ch0|cgb");
    for (FPP_LINK* link : master->links()) {
      if (link->source_cell() == master && link->destination_cell() == cell("d|g|" + ch + "|cgb")) return link;
    }
    return nullptr;
  }
  // The route's nodes whose routing element is named `name` (cut at "[").
  std::vector<FPP_RR_NODE*> nodes_named(const std::vector<FPP_RR_NODE*>& route, const std::string& name) const {
    std::vector<FPP_RR_NODE*> found;
    for (FPP_RR_NODE* node : route) {
      const int gid = PCC_MODULE::get_gid_from_fpp_rr_node(node);
      if (gid < 0) continue;
      const DYGR_ROUTE_RECORD r = route_info()->get_route_record(gid);
      if (r && route_info()->get_blc_identifiers(r.get_element_type(), r.get_index()).rfind(name, 0) == 0) found.push_back(node);
    }
    return found;
  }
  // The routing element kind (element, index) of a node.
  std::pair<DEV_ELEMENT_ENUM, int> kind_of(const FPP_RR_NODE* node) const {
    const DYGR_ROUTE_RECORD r = route_info()->get_route_record(PCC_MODULE::get_gid_from_fpp_rr_node(node));
    return {r.get_element_type(), r.get_index()};
  }
  // The reference-clock route into pll0's mux.
  std::vector<FPP_RR_NODE*> reference_route() const {
    const FPP_SYMBOL mux_port = PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6728), 0);
    for (FPP_LINK* link : hssi_links_entering(cell("d|pll0|pll")->ancestor(FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER")), mux_port)) return fpp_get_route(link);
    return {};
  }
};

// Strip 1's channels take their bonding clock over one x6 segment (82) that strip 0's do not; every
// channel's PLL reference crosses one reference segment (131). ch0 and ch1 get skew 82, setting
// (82 + 33) / 66 = 1; the latest channels setting 0. ch0's CGB is the group's master and its own.
TEST_F(KvDeskewTest, DelaysEarlierChannelsToTheLatest) {
  place();
  ASSERT_NE(bonding_link("ch2"), nullptr);
  EXPECT_EQ(nodes_named(fpp_get_route(bonding_link("ch2")), "CPULSE_X6_UP_IN").size(), 1u);
  EXPECT_TRUE(nodes_named(fpp_get_route(bonding_link("ch1")), "CPULSE_X6_UP_IN").empty());
  EXPECT_EQ(nodes_named(reference_route(), "REF_IQCLK_RE").size(), 1u);
  EXPECT_TRUE(module->compute_clk_divtx_deskew());
  EXPECT_EQ(settings(), (std::vector<int>{1, 1, 0, 0}));
  // The estimates themselves (the settings round them): the reference segment for every channel,
  // one x6 segment more for strip 1's.
  FPP_CELL* mux_cluster = cell("d|pll0|pll")->ancestor(FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER"));
  bool flag = false;
  EXPECT_EQ(module->estimate_iqclk_delay(&flag, mux_cluster, cell("d|g|ch0|cgb"), cell("d|g|ch1|cgb")), 131);
  EXPECT_EQ(module->estimate_iqclk_delay(&flag, mux_cluster, cell("d|g|ch0|cgb"), cell("d|g|ch2|cgb")), 131 + 82);
  EXPECT_TRUE(flag);

  // A routing element named in lower case with an index counts the same.
  clear_settings();
  const std::pair<DEV_ELEMENT_ENUM, int> up_in = kind_of(nodes_named(fpp_get_route(bonding_link("ch2")), "CPULSE_X6_UP_IN").front());
  route_info()->set_blc_identifier(up_in.first, up_in.second, "cpulse_x6_up_in[7]");
  EXPECT_TRUE(module->compute_clk_divtx_deskew());
  EXPECT_EQ(settings(), (std::vector<int>{1, 1, 0, 0}));
}

// The setting rounds to the nearest step of 66 and stops at 12.
TEST_F(KvDeskewTest, SettingRoundsAndCaps) {
  place();
  const std::pair<int, int> cases[] = {{0, 0}, {32, 0}, {33, 1}, {164, 2}, {791, 12}, {1000, 12}};
  for (const auto& [skew, expected] : cases) {
    module->set_clk_divtx_deskew(channel("ch1"), skew);
    EXPECT_EQ(setting("ch1"), expected) << "skew " << skew;
  }
  // The two strips' CGBs lie in powered regions; a CGB location without one (here none: the cell
  // unplaced) gets no setting and, as a master, no delay.
  const DEV_POWER_SUPPLY_ENUM supply_19 = static_cast<DEV_POWER_SUPPLY_ENUM>(19);
  EXPECT_NE(module->power_region_of_supply_at_location(cell("d|g|ch0|cgb")->location(), supply_19), 0);
  EXPECT_NE(module->power_region_of_supply_at_location(cell("d|g|ch2|cgb")->location(), supply_19), 0);
  ASSERT_TRUE(cell("d|g|ch3|cgb")->place(nullptr));
  EXPECT_EQ(module->power_region_of_supply_at_location(cell("d|g|ch3|cgb")->location(), supply_19), 0);
  module->set_clk_divtx_deskew(channel("ch3"), 100);
  EXPECT_EQ(setting("ch3"), -1);
  bool flag = true;
  FPP_CELL* mux_cluster = cell("d|pll0|pll")->ancestor(FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER"));
  EXPECT_EQ(module->estimate_iqclk_delay(&flag, mux_cluster, cell("d|g|ch3|cgb"), cell("d|g|ch3|cgb")), 0);
  EXPECT_FALSE(flag);
}

// Groups that cannot be estimated keep their serializers' settings: without the PLL's reference
// link on 3169, and when a master's CGB takes its clock from two transmit PLLs.
TEST_F(KvDeskewTest, SkipsGroupsItCannotEstimate) {
  place();
  FPP_CELL* pll = cell("d|pll0|pll");
  const FPP_SYMBOL reference_in = PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(3169), 0);
  std::vector<FPP_LINK*> feedback;
  for (FPP_LINK* link : pll->links()) {
    if (link->destination_cell() == pll && link->destination_port() == reference_in) feedback.push_back(link);
  }
  ASSERT_EQ(feedback.size(), 1u);
  FPP_CELL* source = feedback.front()->source_cell();
  const FPP_SYMBOL source_port = feedback.front()->source_port();
  design()->remove_link(feedback.front());
  EXPECT_TRUE(module->compute_clk_divtx_deskew());
  EXPECT_EQ(settings(), (std::vector<int>{-1, -1, -1, -1}));

  // The reference link back, and a second CDR PLL's clock into the master's x1 input.
  FPP_LINK::create(source, source_port, pll, reference_in, 0);
  FPP_CELL* other_pll = cell("d|g|ch1|cdr");
  FPP_LINK::create(other_pll, PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(6890), 0), cell("d|g|ch0|cgb"),
                   PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6801), 0), 0);
  EXPECT_TRUE(module->compute_clk_divtx_deskew());
  EXPECT_EQ(settings(), (std::vector<int>{-1, -1, -1, -1}));
}

// A route over both reference segment kinds, or over both x6 directions, has no one delay: an
// internal error.
TEST_F(KvDeskewTest, RouteOverBothSegmentKindsIsAnInternalError) {
  place();
  FPP_LINK* x6 = bonding_link("ch2");
  ASSERT_NE(x6, nullptr);
  const std::vector<FPP_RR_NODE*> reference = reference_route();
  const std::vector<FPP_RR_NODE*> ref_nodes = nodes_named(reference, "REF_IQCLK_RE");
  ASSERT_EQ(ref_nodes.size(), 1u);
  // The reference segment's kind renamed to the x6 entry from above, and put on the x6 route.
  const std::pair<DEV_ELEMENT_ENUM, int> ref_kind = kind_of(ref_nodes.front());
  const std::string ref_name = route_info()->get_blc_identifiers(ref_kind.first, ref_kind.second);
  route_info()->set_blc_identifier(ref_kind.first, ref_kind.second, "CPULSE_X6_DN_IN");
  std::vector<FPP_RR_NODE*> both = fpp_get_route(x6);
  both.insert(both.end() - 1, ref_nodes.front());
  const std::vector<FPP_RR_NODE*> original = fpp_get_route(x6);
  x6->set_route(both);
  EXPECT_THROW(
      {
        try {
          module->estimate_x6_delay(cell("d|g|ch0|cgb"), cell("d|g|ch2|cgb"), 82);
        } catch (const HOST_INTERNAL_ERROR& e) {
          EXPECT_NE(e.text().find("number_of_x6_up_ins == 0 || number_of_x6_dn_ins == 0"), std::string::npos) << e.what();
          throw;
        }
      },
      HOST_INTERNAL_ERROR);
  x6->set_route(original);
  route_info()->set_blc_identifier(ref_kind.first, ref_kind.second, ref_name);

  // The x6 entry's kind renamed to the other reference segment, and put on the reference route.
  const std::pair<DEV_ELEMENT_ENUM, int> up_kind = kind_of(nodes_named(original, "CPULSE_X6_UP_IN").front());
  route_info()->set_blc_identifier(up_kind.first, up_kind.second, "FFPLL_REF_IQCLK_RE[0]");
  FPP_CELL* mux_cluster = cell("d|pll0|pll")->ancestor(FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER"));
  FPP_LINK* reference_link =
      hssi_links_entering(mux_cluster, PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6728), 0)).front();
  std::vector<FPP_RR_NODE*> mixed = reference;
  mixed.insert(mixed.end() - 1, nodes_named(original, "FFPLL_REF_IQCLK_RE").front());
  reference_link->set_route(mixed);
  bool flag = false;
  EXPECT_THROW(
      {
        try {
          module->estimate_iqclk_delay(&flag, mux_cluster, cell("d|g|ch0|cgb"), cell("d|g|ch1|cgb"));
        } catch (const HOST_INTERNAL_ERROR& e) {
          EXPECT_NE(e.text().find("number_of_ref_iqclks == 0 || number_of_ffpll_ref_iqclks == 0"), std::string::npos) << e.what();
          throw;
        }
      },
      HOST_INTERNAL_ERROR);
  EXPECT_THROW(module->estimate_iqclk_delay(&flag, nullptr, cell("d|g|ch0|cgb"), cell("d|g|ch1|cgb")), HOST_INTERNAL_ERROR);
}
