// Clock-input rotation after a real placement: TERMOLAV designs go through the module's design
// step, the host's placer and its verifier, and the rotation then rewires what the router reached
// through other ports of a rotation group. Afterwards every routed link into a rotation group ends
// on the atom's input term of the physical port its route enters, driven by the link's source.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/netlist/amm_manager.h"
#include "host/netlist/cut_clk_sel_mapper.h"
#include "host/pcc/pcc_port_rotation_log.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_port_rotation_tv.h"
#include "periph/hssi/hssi_util.h"
#include "tests/hssi/hssi_tv_design_fixture.h"

namespace {

DB_INPUT_PORT_TYPE ip(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }

// A routed link into a rotatable input group, with the physical port its route enters.
struct ROUTED_INPUT {
  CDB_ATOM_NODE* src;
  CDB_ATOM_NODE* dst;
  DB_INPUT_PORT_TYPE physical;
  uint16_t index;
};

class TvRotationDesignTest : public TvDesignTest {
 protected:
  void TearDown() override {
    HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();
    TvDesignTest::TearDown();
  }

  // The flow's design step and placement; the verifier must accept the placement.
  void place(const std::string& text) {
    load(text);
    m_module->reset_design();
    CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
    ASSERT_TRUE(m_module->create_design());
    FPP_PLACE_RESULT result;
    ASSERT_TRUE(fpp_place_design(m_module.get(), &result)) << result.failed_cell;
    FPP_PLACEMENT_VERIFIER verifier;
    EXPECT_EQ(fpp_format_violations(verifier.verify(*m_module->get_fpp_device(), *design())), "");
  }

  void rotate() {
    HSSI_PORT_ROTATOR rotator;
    HSSI_PORT_ROTATION* rotation = rotator.get_port_rotation(m_module.get(), DEV_FAMILY_TERMOLAV);
    rotation->fixup_netlist_for_clock_input_rotation();
    delete rotation;
  }

  // Every routed link whose destination atom has a rotatable input group, with the port its route
  // enters (the routing element before the destination's node, as the router reached it).
  std::vector<ROUTED_INPUT> routed_inputs() const {
    std::vector<ROUTED_INPUT> out;
    const HINF_DEVICE_DATA* data = m_module->get_device_data();
    for (FPP_LINK* link : design()->get_links()) {
      const std::vector<FPP_RR_NODE*>& route = fpp_get_route(link);
      CDB_ATOM_NODE* dst = PCC_MODULE::get_atom_from_fpp_cell(link->destination_cell());
      CDB_ATOM_NODE* src = PCC_MODULE::get_atom_from_fpp_cell(link->source_cell());
      if (route.size() < 2 || dst == nullptr || src == nullptr) continue;
      const int re_gid = PCC_MODULE::get_gid_from_fpp_rr_node(route[route.size() - 2]);
      const int blk_gid = link->destination_cell()->location()->gid();
      const auto physical = m_module->input_re_gid_to_input_port_index_pair(blk_gid, re_gid);
      if (physical.first == DB_MAX_INPUT_PORT_TYPE) continue;
      if (data->find_iport_rotation_info(dst->get_default_dev_element(), physical.first, physical.second) == nullptr) continue;
      out.push_back({src, dst, physical.first, physical.second});
    }
    return out;
  }

  // The atom's input term that the source drives, as "port/bit" ("" when none).
  static std::string term_from(const CDB_ATOM_NODE* dst, const CDB_ATOM_NODE* src) {
    for (const CDB_ATOM_ITERM* t : dst->get_iterms()) {
      const CDB_ATOM_OTERM* s = t->get_source(CDB_TRAVERSE);
      if (s != nullptr && s->get_atom() == src) return std::to_string(t->get_any_usage_as()) + "/" + std::to_string(t->get_literal_index());
    }
    return "";
  }
  static int param(const CDB_ATOM_NODE* atom, int id) {
    int value = -1;
    EXPECT_TRUE(cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(id), &value));
    return value;
  }
  // How many routed inputs the netlist reaches through another port than the route.
  int mismatches() const {
    int n = 0;
    for (const ROUTED_INPUT& r : routed_inputs()) {
      n += term_from(r.dst, r.src) != std::to_string(r.physical) + "/" + std::to_string(r.index) ? 1 : 0;
    }
    return n;
  }
};

// Seven channels on one reference clock over two strips of six: at least one channel's CDR mux
// sits on the other strip and is reached through its neighbour-strip input. Every LC PLL's clock
// reaches its CGBs on input 9605, not on the 6801 that the design uses.
constexpr const char* k_two_strip_design = R"(design r -part TV-S2
tv_refclk r|rc0
foreach i {0 1 2 3 4 5 6} {
  tv_duplex r|ch$i r|rc0 r|lc[expr {$i / 3}]
}
)";

TEST_F(TvRotationDesignTest, RoutesThroughOtherPortsAreRewiredAndRecorded) {
  place(k_two_strip_design);
  const std::vector<ROUTED_INPUT> before = routed_inputs();
  ASSERT_FALSE(before.empty());
  const int moved = mismatches();
  ASSERT_GT(moved, 0);

  // Which muxes the router reached through another input than 6726.
  std::vector<CDB_ATOM_NODE*> rotated_muxes;
  for (const ROUTED_INPUT& r : before) {
    if (r.dst->is_hssi_pma_cdr_refclk_select_mux() && r.physical != 6726) rotated_muxes.push_back(r.dst);
  }
  ASSERT_FALSE(rotated_muxes.empty()) << "no channel left the reference clock's strip";

  rotate();
  EXPECT_EQ(mismatches(), 0);
  EXPECT_EQ(routed_inputs().size(), before.size());

  HSSI_LOGICAL_PHYSICAL_MAPPING* mapping = HSSI_LOGICAL_PHYSICAL_MAPPING::get();
  EXPECT_FALSE(mapping->is_recording());
  for (CDB_ATOM_NODE* mux : rotated_muxes) {
    SCOPED_TRACE(mux->get_string_hpath());
    const std::string now = term_from(mux, atom("r|rc0|div"));
    ASSERT_NE(now, "");
    const int physical = std::stoi(now);
    // The select followed the user's input to its physical port, and the mapping recorded it.
    EXPECT_EQ(param(mux, 4958), CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_from_input_port(
                                    static_cast<CDB_CDR_REFCLK_SELECT_ENUM*>(nullptr), mux->get_atom_type(), 7, ip(physical), 0));
    const auto& pairs = mapping->get_previously_updated_atoms().at(mux->get_id());
    EXPECT_EQ(pairs.front(), (std::pair<int, int>{6726, physical}));
    EXPECT_TRUE(mapping->verify_logical_to_physical_mapping(mux));
  }
  // Every CGB now takes its LC PLL on 9605, its x1 select names 9605, and 6801 is gone.
  const int x1_9605 = CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_from_input_port_for_logical_to_physical_params(
      CDB_ATOM_TYPE_NONE, 7, ip(9605), 0);
  for (int i = 0; i < 7; ++i) {
    CDB_ATOM_NODE* cgb = atom("r|ch" + std::to_string(i) + "|cgb");
    SCOPED_TRACE(cgb->get_string_hpath());
    EXPECT_EQ(term_from(cgb, atom("r|lc" + std::to_string(i / 3) + "|pll")), "9605/0");
    EXPECT_EQ(cgb->get_input_term_by_type(ip(6801)), nullptr);
    EXPECT_EQ(param(cgb, 5023), x1_9605);
    EXPECT_TRUE(mapping->verify_logical_to_physical_mapping(cgb));
  }

  // The placement report lists each input moved, with the parameters rewritten.
  const std::vector<PCC_PORT_ROTATION> rotations = pcc_port_rotations();
  EXPECT_EQ(static_cast<int>(rotations.size()), moved);
  for (int i = 0; i < 7; ++i) {
    const std::string cgb = "r|ch" + std::to_string(i) + "|cgb";
    const auto it = std::find_if(rotations.begin(), rotations.end(), [&](const PCC_PORT_ROTATION& r) { return r.instance == cgb; });
    ASSERT_NE(it, rotations.end()) << cgb;
    EXPECT_EQ(it->logical_port, "IPORT_6801/0");
    EXPECT_EQ(it->physical_port, "IPORT_9605/0");
    EXPECT_NE(std::find(it->parameters.begin(), it->parameters.end(), "enum 5023 = " + std::to_string(x1_9605)), it->parameters.end());
  }

  // A second pass finds nothing left to move.
  pcc_clear_port_rotations();
  rotate();
  EXPECT_EQ(mismatches(), 0);
  EXPECT_TRUE(pcc_port_rotations().empty());
}

// Port restrictions of the reference-clock select muxes' inputs that exclude every routing node into
// the muxes' input 6726 (the own strip's reference clock) send the PLL and the channel to the other
// strip, whose muxes the reference clock reaches on 6727; the rotation then moves both inputs there.
TEST_F(TvRotationDesignTest, RestrictedPreferredInputForcesARotation) {
  load(R"(design r -part TV-S2
tv_refclk r|rc0
tv_duplex r|ch0 r|rc0 r|lc0
assign r|rc0|pad LOCATION PIN_S0_REFCLK_P
)");
  m_module->reset_design();
  CIO_PERIPH_MODULE::create_design(design(), m_design.netlist.get());
  ASSERT_TRUE(m_module->create_design());
  const FPP_SYMBOL no_6726 = FPP_SYMBOL::use("TEST_NO_IPORT_6726");
  int marked = 0;
  for (const char* mux : {"r|ch0|cdrmux", "r|lc0|mux"}) {
    const FPP_SYMBOL mux_type = cell(mux)->type();
    for (const HSSI_PORT_RECORD& r : hssi_get_util()->get_device_info()->get_iport_records()) {
      const FPP_LOCATION* block = m_module->get_fpp_device()->get_location_by_payload(static_cast<int>(r.m_blk_gid));
      if (block == nullptr || block->type() != mux_type || r.get_iport_type() != 6726) continue;
      if (FPP_RR_NODE* node = m_module->get_fpp_device()->get_rr_node_by_payload(static_cast<int>(r.m_re_gid))) {
        node->add_attribute(no_6726);
        ++marked;
      }
    }
    const FPP_SYMBOL_PAIR refclk_port = m_module->iport_enum_to_symbol(mux_type, ip(6726), 0);
    cell(mux)->ancestor(refclk_port.first)->add_port_restriction(refclk_port.second, no_6726);
  }
  ASSERT_GT(marked, 0);
  // The reference clock's pad stays on its assigned pin, as the flow places it.
  ASSERT_EQ(CIO_PERIPH_MODULE::place_assigned_pads(design(), m_module->get_fpp_device()), 1);
  FPP_PLACE_RESULT result;
  ASSERT_TRUE(fpp_place_design(m_module.get(), &result)) << result.failed_cell;
  FPP_PLACEMENT_VERIFIER verifier;
  EXPECT_EQ(fpp_format_violations(verifier.verify(*m_module->get_fpp_device(), *design())), "");
  // The user's netlist still takes the reference clock on 6726; the routes enter 6727.
  ASSERT_EQ(term_from(atom("r|ch0|cdrmux"), atom("r|rc0|div")), "6726/0");
  // The two muxes, and the CGB that takes its LC PLL on 9605 as on every placement.
  ASSERT_EQ(mismatches(), 3);
  rotate();
  EXPECT_EQ(mismatches(), 0);
  for (const char* mux : {"r|ch0|cdrmux", "r|lc0|mux"}) {
    SCOPED_TRACE(mux);
    EXPECT_EQ(term_from(atom(mux), atom("r|rc0|div")), "6727/0");
    EXPECT_TRUE(HSSI_LOGICAL_PHYSICAL_MAPPING::get()->verify_logical_to_physical_mapping(atom(mux)));
  }
  EXPECT_EQ(param(atom("r|ch0|cdrmux"), 4958), CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_from_input_port(
                                                   static_cast<CDB_CDR_REFCLK_SELECT_ENUM*>(nullptr), atom("r|ch0|cdrmux")->get_atom_type(),
                                                   7, ip(6727), 0));
}

TEST_F(TvRotationDesignTest, PreservedPostFitAtomIsReportedNotRewired) {
  place(R"(design r -part TV-S1
tv_refclk r|rc0
tv_duplex r|ch0 r|rc0 r|lc0
)");
  AMM_ATOM_MOD_MANAGER manager;
  manager.preserve(atom("r|ch0|cgb")->get_id());
  manager.preserve(atom("r|ch0|cdrmux")->get_id());
  PFLOW_ENV::get()->set_amm(&manager);
  msg_log_clear();
  rotate();
  PFLOW_ENV::get()->set_amm(nullptr);
  // The CGB keeps its post-fit netlist; the user learns why the fix-up could not be made.
  EXPECT_EQ(term_from(atom("r|ch0|cgb"), atom("r|lc0|pll")), "6801/0");
  ASSERT_EQ(msg_log().size(), 1u);
  EXPECT_EQ(msg_log()[0].id_name, "EHSSI_ZIC_CANNOT_MERGE_ACROSS_PARTITIONS");
  ASSERT_EQ(msg_log()[0].subs.size(), 1u);
  EXPECT_NE(msg_log()[0].subs[0].text.find("r|ch0|cgb"), std::string::npos);
  EXPECT_EQ(mismatches(), 1);
  EXPECT_TRUE(pcc_port_rotations().empty());
  // A preserved atom routed as its netlist says is skipped too; the LC mux beside it is recorded.
  const int mapping_6726 = CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().get_refclk_input_mapping_parameter(nullptr, ip(6726));
  EXPECT_EQ(param(atom("r|ch0|cdrmux"), mapping_6726), CDB_CDR_REFCLK_SELECT_NONE);
  EXPECT_EQ(param(atom("r|lc0|mux"), mapping_6726), CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER().map_from_input_port(
                                                        static_cast<CDB_CDR_REFCLK_SELECT_ENUM*>(nullptr), CDB_ATOM_TYPE_NONE, 7, ip(6726), 0));
}

}  // namespace
