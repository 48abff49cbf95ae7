// The RW module's post-placement features on generated RW devices: input-port rotation (the
// routed port taken into the netlist, the permutation completed, the selector rewritten), output-
// port rotation (the CMU fractional PLL's clock moved to the output its route left by, with the
// parameters that name the output), the divider's core-clock setting, routing-element
// extraction and the xN check's data-rate and span warnings. Each
// placed test reads a design, builds the module's device and design as the flow does, places it,
// checks the placement with the verifier and runs the post-placement step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/base/big_time.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/amm_manager.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pcc_port_rotation_log.h"
#include "host/pcc/pcc_re_paths.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_iport_rotation.h"
#include "periph/hssi/hssi_fpp_oport_rotation.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_util.h"
#include "tests/hssi/hssi_framework_fixture.h"

namespace {

constexpr auto k_cgb_select = static_cast<CGA_ENUM_DATA_ENUM>(8951);

DB_INPUT_PORT_TYPE ip(int v) { return static_cast<DB_INPUT_PORT_TYPE>(v); }

class RwPostFeaturesTest : public HssiFrameworkTest {
 protected:
  void TearDown() override {
    PFLOW_ENV::get()->set_amm(nullptr);
    if (m_module) {
      m_module->cleanup_design();
      m_module->cleanup_device();
    }
    m_module.reset();
    while (HSSI_ERROR_MESSAGE::get_singleton() != nullptr) HSSI_ERROR_MESSAGE::release();
    HssiFrameworkTest::TearDown();
  }

  // Reads the design and makes its part current, with an atom-modification utility on it.
  void read(const std::string& text) {
    std::string error;
    ASSERT_TRUE(hssi_design_file_read_text(text, "test.hssi", &m_design, &error)) << error;
    use_part(m_design.part);
    PFLOW_ENV::get()->set_netlist(m_design.netlist.get());
    PFLOW_ENV::get()->set_chip_db_entry(m_design.chip.get());
    m_amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(m_design.netlist.get());
    PFLOW_ENV::get()->set_amu(m_amu.get());
  }
  // Reads the design, runs the module's steps up to the placement, places the design and checks
  // it with the verifier (the post-placement step is the test's).
  void place(const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(read(text));
    m_module.reset(new HSSI_RW_FPP_MODULE());
    fpp_make_core_routing(m_module->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(m_module->get_fpp_device(), DMGR_UTILITY::get_current_device());
    ASSERT_TRUE(m_module->netlist_read_assignments());
    ASSERT_TRUE(m_module->create_device());
    ASSERT_TRUE(m_module->alter_device());
    CIO_PERIPH_MODULE::create_design(m_module->get_fpp_design(), m_design.netlist.get());
    ASSERT_TRUE(m_module->create_design());
    CIO_PERIPH_MODULE::place_assigned_pads(m_module->get_fpp_design(), m_module->get_fpp_device());
    FPP_PLACEMENT_VERIFIER verifier;
    verifier.record_fixed(*m_module->get_fpp_design());
    ASSERT_TRUE(fpp_place_design(m_module.get()));
    const std::vector<FPP_VIOLATION> violations = verifier.verify(*m_module->get_fpp_device(), *m_module->get_fpp_design());
    ASSERT_TRUE(violations.empty()) << fpp_format_violations(violations);
  }

  CDB_ATOM_NODE* atom(const std::string& path) const { return m_design.netlist->find_atom(path); }
  // "atom:port" of what drives the atom's input, "" when it is open or missing.
  std::string driver(const std::string& path, int port) const {
    const CDB_ATOM_ITERM* iterm = atom(path)->get_input_term_by_type(ip(port), 0);
    const CDB_ATOM_OTERM* src = iterm != nullptr ? iterm->get_source() : nullptr;
    return src == nullptr ? "" : src->get_atom()->get_string_hpath() + ":" + std::to_string(static_cast<int>(src->get_any_usage_as()));
  }
  int select(const std::string& path) const {
    int value = -1;
    cga_current_interface()->get_enum_data(atom(path), k_cgb_select, &value);
    return value;
  }

  DESIGN_FILE m_design;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
  MODULE_PTR<HSSI_RW_FPP_MODULE> m_module;
};

// The LC PLL's line reaches a TX CGB only at input 9605. A clock the netlist puts on another
// input of the group moves to 9605 with its selector (8951: 0 names 6801, 2 names 9605); one on
// 9605 stays; a selector that names no port stays as it is; a protected atom keeps all.
struct ROTATION_CASE {
  const char* name;
  const char* clock_input;
  int select_before;
  bool protect;
  int expected_port;
  int expected_select;
};

class RwClockInputRotationTest : public RwPostFeaturesTest, public ::testing::WithParamInterface<ROTATION_CASE> {};

TEST_P(RwClockInputRotationTest, ClockInputMovesToTheRoutedPort) {
  const ROTATION_CASE& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(place(std::string("design r -part RW-S1\nrw_duplex r|ch0 r|rc0 r|lc0 -clock_input ") + c.clock_input +
                                "\nparam r|ch0|cgb enum 8951 " + std::to_string(c.select_before) + "\n"));
  AMM_ATOM_MOD_MANAGER manager;
  if (c.protect) manager.preserve(atom("r|ch0|cgb")->get_id());
  PFLOW_ENV::get()->set_amm(&manager);
  ASSERT_TRUE(m_module->post_process_legal_placement());
  PFLOW_ENV::get()->set_amm(nullptr);
  EXPECT_EQ(driver("r|ch0|cgb", c.expected_port), "r|lc0|pll:10644");
  for (int port : {6801, 6799, 9605, 6813}) {
    if (port != c.expected_port) {
      EXPECT_EQ(driver("r|ch0|cgb", port), "") << port;
    }
  }
  EXPECT_EQ(select("r|ch0|cgb"), c.expected_select);
}

INSTANTIATE_TEST_SUITE_P(Cases, RwClockInputRotationTest,
                         ::testing::Values(ROTATION_CASE{"unchanged_port", "9605", 2, false, 9605, 2},
                                           ROTATION_CASE{"routed_to_an_unconnected_port", "6801", 0, false, 9605, 2},
                                           ROTATION_CASE{"selector_matching_no_port", "6801", 7, false, 9605, 7},
                                           ROTATION_CASE{"protected_atom", "6801", 0, true, 6801, 0}),
                         [](const ::testing::TestParamInfo<ROTATION_CASE>& info) { return std::string(info.param.name); });

using PORT_KEY = HSSI_FPP_IPORT_ROTATION::PORT_KEY;
using ROTATION_MAP = HSSI_FPP_IPORT_ROTATION::ROTATION_MAP;

TEST(RwIportRotationMap, CompletionMakesAPermutation) {
  const PORT_KEY a{ip(6801), 0}, b{ip(6799), 0}, c{ip(9605), 0}, d{ip(6813), 0};
  struct CASE {
    const char* name;
    ROTATION_MAP map;
    std::vector<PORT_KEY> unchanged;
    ROTATION_MAP expected;
  };
  const CASE cases[] = {
      {"move to a free port", {{a, b}}, {}, {{a, b}, {b, a}}},
      {"swap", {{a, b}, {b, a}}, {}, {{a, b}, {b, a}}},
      {"two moves fill the freed ports in order", {{a, d}, {b, c}}, {}, {{a, d}, {b, c}, {c, a}, {d, b}}},
      {"an unchanged target keeps its port", {{a, b}}, {b, c}, {{a, b}, {b, b}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    ROTATION_MAP map = c.map;
    HSSI_FPP_IPORT_ROTATION::complete_rotation_map(map, c.unchanged);
    EXPECT_EQ(map, c.expected);
  }
}

class RwIportRotationNetlistTest : public RwPostFeaturesTest {
 protected:
  // A TX CGB with the LC PLL's clock on 6813 and, when `master`, a master CGB's clock on 9605.
  void make(bool master) {
    std::string text =
        "design t -part RW-S1\n"
        "atom t|pll hssi_pma_lc_pll_rw\natom t|cgb hssi_pma_tx_cgb\nconnect t|pll:10644 t|cgb:6813\n";
    if (master) text += "atom t|m hssi_pma_master_cgb_rw\nconnect t|m:7776 t|cgb:9605\n";
    ASSERT_NO_FATAL_FAILURE(read(text));
  }
};

TEST_F(RwIportRotationNetlistTest, SwappedSignalsMoveToEachOthersPort) {
  ASSERT_NO_FATAL_FAILURE(make(true));
  HSSI_FPP_IPORT_ROTATION::relink_input_ports(atom("t|cgb"), {{{ip(6813), 0}, {ip(9605), 0}}, {{ip(9605), 0}, {ip(6813), 0}}});
  EXPECT_EQ(driver("t|cgb", 9605), "t|pll:10644");
  EXPECT_EQ(driver("t|cgb", 6813), "t|m:7776");
}

// The completed map of a move to a free port: the moved signal takes the port, the port it left
// stays open (nothing was stored under the free port).
TEST_F(RwIportRotationNetlistTest, MoveToAFreePortLeavesTheOldPortOpen) {
  ASSERT_NO_FATAL_FAILURE(make(false));
  HSSI_FPP_IPORT_ROTATION::relink_input_ports(atom("t|cgb"), {{{ip(6813), 0}, {ip(9605), 0}}, {{ip(9605), 0}, {ip(6813), 0}}});
  EXPECT_EQ(driver("t|cgb", 9605), "t|pll:10644");
  EXPECT_EQ(driver("t|cgb", 6813), "");
}

// A map that sends a signal onto a port still driven by a signal of its own (a port that is no
// key of the map, as when more ports are taken than freed): that entry is skipped, the port keeps
// its signal.
TEST_F(RwIportRotationNetlistTest, StillDrivenPortKeepsItsSignal) {
  ASSERT_NO_FATAL_FAILURE(make(true));
  HSSI_FPP_IPORT_ROTATION::relink_input_ports(atom("t|cgb"), {{{ip(6813), 0}, {ip(9605), 0}}});
  EXPECT_EQ(driver("t|cgb", 9605), "t|m:7776");
}

TEST_F(RwIportRotationNetlistTest, SelectorFollowsTheRotatedLogicalPort) {
  ASSERT_NO_FATAL_FAILURE(make(false));
  HINF_IPORT_ROTATION_INFO entry{DEV_ELEMENT_HSSI_PMA_TX_CGB, {{ip(6801), 0}, {ip(6799), 0}, {ip(9605), 0}, {ip(6813), 0}}, {ip(6801), 0}};
  entry.select_parameter = k_cgb_select;
  entry.select_values = {0, 1, 2, 3};
  const ROTATION_MAP map = {{{ip(6813), 0}, {ip(9605), 0}}, {{ip(9605), 0}, {ip(6813), 0}}};
  struct CASE {
    int before;
    int after;
  };
  for (const CASE& c : {CASE{3, 2}, CASE{2, 3}, CASE{1, 1}, CASE{9, 9}}) {
    cga_current_interface()->set_enum_data(atom("t|cgb"), k_cgb_select, c.before);
    HSSI_FPP_IPORT_ROTATION::update_select_parameters(atom("t|cgb"), entry, map);
    EXPECT_EQ(select("t|cgb"), c.after) << c.before;
  }
  // No value to read: nothing is written.
  CDB_ATOM_NODE* pll = atom("t|pll");
  HSSI_FPP_IPORT_ROTATION::update_select_parameters(pll, entry, map);
  int value = 0;
  EXPECT_FALSE(cga_current_interface()->get_enum_data(pll, k_cgb_select, &value));
}

}  // namespace

namespace {

constexpr auto k_core_clock = static_cast<CGA_ENUM_DATA_ENUM>(8983);

// The divider of r|rc0 clocks a channel's CDR PLL and the LC PLL (its model destinations); the
// case adds a core register clocked by it, or a second reference clock without any load (whose
// divider has no clock output term, unless the case adds one), and may preserve the divider.
struct CORE_CLOCK_CASE {
  const char* name;
  const char* extra;
  const char* divider;
  int before;  // -1: unset
  bool preserve;
  bool add_term;
  int expected;
};

class RwCoreClockTest : public RwPostFeaturesTest, public ::testing::WithParamInterface<CORE_CLOCK_CASE> {};

TEST_P(RwCoreClockTest, ParameterFollowsTheDividersFanOut) {
  const CORE_CLOCK_CASE& c = GetParam();
  std::string text = "design r -part RW-S1\nrw_duplex r|ch0 r|rc0 r|lc0\n" + std::string(c.extra);
  if (c.before >= 0) text += "param " + std::string(c.divider) + " enum 8983 " + std::to_string(c.before) + "\n";
  ASSERT_NO_FATAL_FAILURE(place(text));
  if (c.preserve) atom(c.divider)->set_modifiable(false);
  if (c.add_term) atom(c.divider)->add_oterm(DB_OPORT_REFCLKOUT);
  ASSERT_TRUE(m_module->post_process_legal_placement());
  int value = -1;
  EXPECT_TRUE(cga_current_interface()->get_enum_data(atom(c.divider), k_core_clock, &value));
  EXPECT_EQ(value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RwCoreClockTest,
    ::testing::Values(CORE_CLOCK_CASE{"model_destinations_only", "", "r|rc0|div", 1, false, false, 0},
                      CORE_CLOCK_CASE{"core_register", "atom r|ff reg\nconnect r|rc0|div:7790 r|ff:21\n", "r|rc0|div", -1, false, false, 1},
                      CORE_CLOCK_CASE{"core_register_and_set", "atom r|ff reg\nconnect r|rc0|div:7790 r|ff:21\n", "r|rc0|div", 0, false, false, 1},
                      CORE_CLOCK_CASE{"no_output_term_is_skipped", "rw_refclk r|rc1\n", "r|rc1|div", 1, false, false, 1},
                      CORE_CLOCK_CASE{"output_without_fan_out", "rw_refclk r|rc1\n", "r|rc1|div", 1, false, true, 0},
                      CORE_CLOCK_CASE{"preserved_with_the_right_value", "", "r|rc0|div", 0, true, false, 0}),
    [](const ::testing::TestParamInfo<CORE_CLOCK_CASE>& info) { return std::string(info.param.name); });

// A core register that the device model lists among the divider's destinations (the stand-in's
// lists name transceiver elements only, so the list is widened here) is still a core load.
TEST_F(RwPostFeaturesTest, ListedLoadOutsideTheTransceiversIsACoreLoad) {
  ASSERT_NO_FATAL_FAILURE(place("design r -part RW-S1\nrw_duplex r|ch0 r|rc0 r|lc0\natom r|ff reg\nconnect r|rc0|div:7790 r|ff:21\n"));
  const CDB_ATOM_NODE* div = atom("r|rc0|div");
  const CDB_ATOM_OTERM* out = div->get_output_term_by_type(DB_OPORT_REFCLKOUT, 0);
  ASSERT_NE(out, nullptr);
  const HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
  auto* listed = const_cast<HSSI_DEVICE_INFO::IPORT_SET*>(
      info->find_oport_dst_iport_set({div->get_default_dev_element(), out->get_any_usage_as(), out->get_literal_index()}));
  ASSERT_NE(listed, nullptr);
  const DEV_ELEMENT_ENUM reg = atom("r|ff")->get_default_dev_element();
  ASSERT_FALSE(info->is_element_in_section(reg, HINF_DEVICE_SECTION_HSSI));
  listed->insert({reg, static_cast<DB_INPUT_PORT_TYPE>(21), 0});
  ASSERT_TRUE(m_module->post_process_legal_placement());
  int value = -1;
  EXPECT_TRUE(cga_current_interface()->get_enum_data(div, k_core_clock, &value));
  EXPECT_EQ(value, 1);
}

// A preserved divider whose saved value disagrees with its placed fan-out stops the compilation.
TEST_F(RwPostFeaturesTest, PreservedDividerWithAWrongCoreClockSettingIsAnInternalError) {
  ASSERT_NO_FATAL_FAILURE(place("design r -part RW-S1\nrw_duplex r|ch0 r|rc0 r|lc0\nparam r|rc0|div enum 8983 1\n"));
  atom("r|rc0|div")->set_modifiable(false);
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { m_module->post_process_legal_placement(); });
  EXPECT_EQ(e.text(), "Unable to set CGA_ENUM_PM_LVPECL_CORE_CLK_LVPECL parameter in ZHD mode and the saved setting is incorrect.");
}

}  // namespace

namespace {

// What each handed-over path joins: a transceiver output to a transceiver input (a logical
// bundle, not counted), a transceiver output to the core (counted out) or the core to a
// transceiver input (counted in).
struct PATH_KINDS {
  int bundled = 0;
  int out = 0;
  int in = 0;
};

class RwExtractReTest : public RwPostFeaturesTest {
 protected:
  PATH_KINDS kinds() const {
    const HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
    PATH_KINDS k;
    for (const std::vector<unsigned>& path : pcc_extracted_re_paths()) {
      EXPECT_EQ(path.size(), 2u);
      const bool from_port = info->find_oport_record(path.front()) != nullptr;
      const bool to_port = info->find_iport_record(path.back()) != nullptr;
      EXPECT_TRUE(from_port || to_port);
      if (from_port && to_port) ++k.bundled;
      else if (from_port) ++k.out;
      else ++k.in;
    }
    return k;
  }
  // Whether a path leaves (enters) the atom's block at the output (input) port.
  bool has_path_at(const std::string& path, int port, bool output) const {
    const HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
    const FPP_CELL* cell = m_module->get_fpp_design()->get_cell_by_payload(static_cast<int>(atom(path)->get_id()));
    const uint32_t blk = static_cast<uint32_t>(cell->location()->gid());
    for (const std::vector<unsigned>& p : pcc_extracted_re_paths()) {
      const HSSI_PORT_RECORD* r = output ? info->find_oport_record(p.front()) : info->find_iport_record(p.back());
      if (r == nullptr || r->m_blk_gid != blk) continue;
      if (output ? r->get_oport_type() == static_cast<DB_OUTPUT_PORT_TYPE>(port) : r->get_iport_type() == static_cast<DB_INPUT_PORT_TYPE>(port)) {
        return true;
      }
    }
    return false;
  }
};

// A channel's data path between its blocks runs over logical bundles (paths, not counted); a core
// register on the RX PLD interface's status output (which reaches the core over a path of its own)
// and a logic cell into the TX PLD interface add one counted path each, which agree with the design model's counts (the step checks them). A second
// call starts again from nothing.
TEST_F(RwExtractReTest, BundledPathsAreHandedOverUncountedAndCorePathsCounted) {
  ASSERT_NO_FATAL_FAILURE(place(
      "design r -part RW-S1\nrw_duplex r|ch0 r|rc0 r|lc0\n"
      "atom r|f reg\nconnect r|ch0|rx_pldif:7801 r|f:20\natom r|l lcell\nconnect r|l:12 r|ch0|tx_pldif:6888\n"));
  pcc_clear_extracted_re_paths();
  ASSERT_TRUE(m_module->post_process_legal_placement());
  const PATH_KINDS k = kinds();
  const HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
  EXPECT_GT(k.bundled, 0);
  EXPECT_EQ(k.out, static_cast<int>(info->get_hssi_to_pld_path_cnt()));
  EXPECT_EQ(k.in, static_cast<int>(info->get_pld_to_hssi_path_cnt()));
  EXPECT_TRUE(has_path_at("r|ch0|tx_ser", 4778, true));       // serializer into the TX buffer: bundled
  EXPECT_TRUE(has_path_at("r|ch0|rx_pldif", 7801, true));     // to the core register
  EXPECT_TRUE(has_path_at("r|ch0|tx_pldif", 6888, false));    // from the logic cell
  EXPECT_FALSE(has_path_at("r|ch0|tx_pldif", 9680, false));   // not connected
  const std::size_t first = pcc_extracted_re_paths().size();
  ASSERT_TRUE(m_module->post_process_legal_placement());
  EXPECT_EQ(pcc_extracted_re_paths().size(), 2 * first);  // the same paths again, handed over once more
}

// An input from the core that the design model linked in the placer's design (instead of
// counting it) gives no path and is not counted: here the logic cell's input 6888 of the TX PLD
// interface, linked by hand and taken off the design model's count.
TEST_F(RwExtractReTest, LinkedCoreInputGivesNoPath) {
  ASSERT_NO_FATAL_FAILURE(place("design r -part RW-S1\nrw_duplex r|ch0 r|rc0 r|lc0\natom r|l lcell\nconnect r|l:12 r|ch0|tx_pldif:6888\n"));
  HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
  ASSERT_EQ(info->get_pld_to_hssi_path_cnt(), 1u);
  FPP_DESIGN* design = m_module->get_fpp_design();
  FPP_CELL* pldif = design->get_cell_by_payload(static_cast<int>(atom("r|ch0|tx_pldif")->get_id()));
  FPP_CELL* source = design->get_cell_by_payload(static_cast<int>(atom("r|ch0|rx_pldif")->get_id()));
  ASSERT_NE(pldif, nullptr);
  ASSERT_NE(source, nullptr);
  const FPP_SYMBOL_PAIR pair = m_module->element_iport_to_symbol(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, static_cast<DB_INPUT_PORT_TYPE>(6888), 0);
  FPP_CELL* carrier = pldif->type() == pair.first ? pldif : pldif->ancestor(pair.first);
  ASSERT_NE(carrier, nullptr);
  design->create_link(source, pair.second, carrier, pair.second);
  info->set_pld_to_hssi_path_cnt(0);
  pcc_clear_extracted_re_paths();
  ASSERT_TRUE(m_module->post_process_legal_placement());
  EXPECT_EQ(kinds().in, 0);
  EXPECT_FALSE(has_path_at("r|ch0|tx_pldif", 6888, false));
}

// Without the core loads neither counted path is there, and the counts still agree.
TEST_F(RwExtractReTest, AChannelWithoutCoreLoadsHasNoCorePaths) {
  ASSERT_NO_FATAL_FAILURE(place("design r -part RW-S1\nrw_duplex r|ch0 r|rc0 r|lc0\n"));
  pcc_clear_extracted_re_paths();
  ASSERT_TRUE(m_module->post_process_legal_placement());
  const PATH_KINDS k = kinds();
  EXPECT_EQ(k.out, static_cast<int>(hssi_get_util()->get_device_info()->get_hssi_to_pld_path_cnt()));
  EXPECT_EQ(k.in, static_cast<int>(hssi_get_util()->get_device_info()->get_pld_to_hssi_path_cnt()));
  EXPECT_FALSE(has_path_at("r|ch0|rx_pldif", 7801, true));
  EXPECT_FALSE(has_path_at("r|ch0|tx_pldif", 6888, false));
}

}  // namespace

namespace {

// The CMU fractional PLL o|fp|pll of tile 0 clocks channels over its four interchangeable outputs;
// output k reaches only the CGB of the tile's channel k (at input 6799). Its parameters naming an
// output: integer 9100 + k, time 9120 + k, truth value 9130 + k, bits 9140 + k, and the selector
// enumeration 9110 (an output index).
class RwOutputRotationTest : public RwPostFeaturesTest {
 protected:
  // A channel o|NAME on output `output`, its pins assigned to channel `row` when row >= 0.
  static std::string channel(const std::string& name, int output, int row) {
    std::string text = "rw_duplex o|" + name + " o|rc0 o|fp -fpll_output " + std::to_string(output) + "\n";
    if (row >= 0) text += "assign o|" + name + "|rx_pad LOCATION PIN_S0_CH" + std::to_string(row) + "_RXP\n";
    return text;
  }
  // The design: the channels, then each output k's parameters set to 10 + k (integer), 100 + k
  // MHz (time), k odd (truth value), the bits of k (bits) and the selector's value.
  static std::string design(const std::string& channels, int selector, const std::string& extra = "") {
    std::string text = "design o -part RW-S1\n" + channels;
    for (int k = 0; k < 4; ++k) {
      const std::string n = std::to_string(k);
      text += "param o|fp|pll int 910" + n + " " + std::to_string(10 + k) + "\n";
      text += "param o|fp|pll time 912" + n + " " + std::to_string(100 + k) + "MHz\n";
      text += "param o|fp|pll bool 913" + n + " " + std::to_string(k % 2) + "\n";
      text += "param o|fp|pll bits 914" + n + " " + std::string(k == 0 ? "00" : k == 1 ? "01" : k == 2 ? "10" : "11") + "\n";
    }
    return text + "param o|fp|pll enum 9110 " + std::to_string(selector) + "\n" + extra;
  }
  // The output of o|fp|pll that drives the channel's CGB, -1 when none does.
  int clock_output(const std::string& name) const {
    const CDB_ATOM_ITERM* iterm = atom("o|" + name + "|cgb")->get_input_term_by_type(ip(6799), 0);
    const CDB_ATOM_OTERM* src = iterm != nullptr ? iterm->get_source() : nullptr;
    if (src == nullptr || src->get_atom() != atom("o|fp|pll") || src->get_any_usage_as() != DB_OPORT_FPLL_CLK) return -1;
    return src->get_literal_index();
  }
  // "int a/b/c/d": the four outputs' integer parameters, and likewise for the other kinds.
  std::string per_output(CGA_PARAM_KIND kind, int base) const {
    std::string text = cga_kind_name(kind);
    for (int k = 0; k < 4; ++k) {
      const CGA_PARAM_STORE::ENTRY* entry = atom("o|fp|pll")->params().find(kind, base + k);
      std::string value = entry != nullptr ? CGA_PARAM_STORE::entry_text(*entry) : "-";
      value = value.substr(value.find('=') + 2);
      text += (k == 0 ? " " : "/") + value;
    }
    return text;
  }
  int selector() const {
    int value = -1;
    cga_current_interface()->get_enum_data(atom("o|fp|pll"), static_cast<CGA_ENUM_DATA_ENUM>(9110), &value);
    return value;
  }
  const HSSI_FPP_OPORT_ROTATION* feature() const {
    for (const HSSI_FPP_FEATURE* f : m_module->features()) {
      if (const auto* rotation = dynamic_cast<const HSSI_FPP_OPORT_ROTATION*>(f)) return rotation;
    }
    return nullptr;
  }
};

// Each case places channels with their pins fixed, runs the post-placement step and reads the
// netlist: which output drives each channel's CGB, and the parameters of the four outputs.
struct OUTPUT_ROTATION_CASE {
  const char* name;
  const char* channels;  // "NAME OUTPUT ROW;..."
  int selector_before;
  bool protect;
  const char* outputs_after;  // "NAME OUTPUT;..."
  const char* ints_after;
  const char* bools_after;
  int selector_after;
};

class RwOutputRotationCaseTest : public RwOutputRotationTest, public ::testing::WithParamInterface<OUTPUT_ROTATION_CASE> {};

std::vector<std::vector<std::string>> rows(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    std::size_t f = start;
    while (f < end) {
      std::size_t blank = text.find(' ', f);
      if (blank == std::string::npos || blank > end) blank = end;
      fields.push_back(text.substr(f, blank - f));
      f = blank + 1;
    }
    out.push_back(fields);
    start = end + 1;
  }
  return out;
}

TEST_P(RwOutputRotationCaseTest, ClockMovesToTheRoutedOutput) {
  const OUTPUT_ROTATION_CASE& c = GetParam();
  std::string channels;
  for (const std::vector<std::string>& row : rows(c.channels)) channels += channel(row[0], std::stoi(row[1]), std::stoi(row[2]));
  ASSERT_NO_FATAL_FAILURE(place(design(channels, c.selector_before)));
  ASSERT_EQ(feature()->rotators().size(), 1u);  // one fractional PLL location on RW-S1
  AMM_ATOM_MOD_MANAGER manager;
  if (c.protect) manager.preserve(atom("o|fp|pll")->get_id());
  PFLOW_ENV::get()->set_amm(&manager);
  pcc_clear_port_rotations();
  ASSERT_TRUE(m_module->post_process_legal_placement());
  PFLOW_ENV::get()->set_amm(nullptr);
  int moved = 0;
  for (const std::vector<std::string>& row : rows(c.outputs_after)) {
    EXPECT_EQ(clock_output(row[0]), std::stoi(row[1])) << row[0];
  }
  for (const std::vector<std::string>& row : rows(c.channels)) moved += clock_output(row[0]) != std::stoi(row[1]) ? 1 : 0;
  EXPECT_EQ(pcc_port_rotations().size(), static_cast<std::size_t>(moved));
  EXPECT_EQ(per_output(CGA_KIND_INT, 9100), c.ints_after);
  EXPECT_EQ(per_output(CGA_KIND_BOOL, 9130), c.bools_after);
  EXPECT_EQ(selector(), c.selector_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RwOutputRotationCaseTest,
    ::testing::Values(
        OUTPUT_ROTATION_CASE{"unchanged_port", "a 0 0", 0, false, "a 0", "int 10/11/12/13", "bool 0/1/0/1", 0},
        // Output 0's clock leaves by output 2 (unused): output 2 takes output 0's settings,
        // output 0 keeps its own (it drives nothing now), the selector follows.
        OUTPUT_ROTATION_CASE{"routed_to_an_unconnected_port", "a 0 2", 0, false, "a 2", "int 10/11/10/13", "bool 0/1/0/1", 2},
        OUTPUT_ROTATION_CASE{"swap", "a 0 1;b 1 0", 1, false, "a 1;b 0", "int 11/10/12/13", "bool 1/0/0/1", 0},
        OUTPUT_ROTATION_CASE{"selector_matching_no_port", "a 0 2", 7, false, "a 2", "int 10/11/10/13", "bool 0/1/0/1", 7},
        OUTPUT_ROTATION_CASE{"protected_atom", "a 0 2", 0, true, "a 0", "int 10/11/12/13", "bool 0/1/0/1", 0}),
    [](const ::testing::TestParamInfo<OUTPUT_ROTATION_CASE>& info) { return std::string(info.param.name); });

// Every kind of parameter follows a move, time and bits included, and the fitter's record names
// the atom, both outputs and what was written.
TEST_F(RwOutputRotationTest, EveryParameterKindFollowsAMoveAndTheMoveIsRecorded) {
  ASSERT_NO_FATAL_FAILURE(place(design(channel("a", 1, 3), 1)));
  pcc_clear_port_rotations();
  ASSERT_TRUE(m_module->post_process_legal_placement());
  EXPECT_EQ(clock_output("a"), 3);
  EXPECT_EQ(per_output(CGA_KIND_TIME, 9120), "time 100 MHz/101 MHz/102 MHz/101 MHz");
  EXPECT_EQ(per_output(CGA_KIND_BITS, 9140), "bits 00/01/10/01");
  ASSERT_EQ(pcc_port_rotations().size(), 1u);
  const PCC_PORT_ROTATION& r = pcc_port_rotations().front();
  EXPECT_EQ(r.instance, "o|fp|pll");
  EXPECT_EQ(r.logical_port, "OPORT_4541/1");
  EXPECT_EQ(r.physical_port, "OPORT_4541/3");
  EXPECT_EQ(r.parameters, (std::vector<std::string>{"int 9103 = 11", "time 9123 = 101 MHz", "bool 9133 = 1", "bits 9143 = 01", "enum 9110 = 3"}));
}

// The assignment fixes an output: with the PLL's outputs fixed to output 1, the placer puts the
// unpinned channel where output 1 reaches (channel 1), and the clock moves there.
TEST_F(RwOutputRotationTest, AssignedOutputPinsTheClock) {
  ASSERT_NO_FATAL_FAILURE(place(design(channel("a", 0, -1), 0, "assign o|fp|pll XCVR_FPLL_OUTPUT_PORT 1 -type int\n")));
  const FPP_CELL* pll = m_module->get_fpp_design()->get_cell_by_payload(static_cast<int>(atom("o|fp|pll")->get_id()));
  const FPP_SYMBOL port0 = PCC_TRANSLATOR::get()->oport_enum_to_symbol(DB_OPORT_FPLL_CLK, 0);
  std::vector<std::string> excluded;
  for (const FPP_PORT_RESTRICTION& r : pll->port_restrictions(port0)) {
    if (r.flags == 0) excluded.push_back(r.restriction.text());
  }
  EXPECT_EQ(excluded, (std::vector<std::string>{"OPORT_4541", "OPORT_4541[2]", "OPORT_4541[3]"}));
  ASSERT_TRUE(m_module->post_process_legal_placement());
  EXPECT_EQ(clock_output("a"), 1);
}

// A value of -1 fixes nothing; a connected output is checked, an open one is not.
TEST_F(RwOutputRotationTest, AssignedMinusOneAddsNoRestriction) {
  ASSERT_NO_FATAL_FAILURE(place(design(channel("a", 2, 2), 0, "assign o|fp|pll XCVR_FPLL_OUTPUT_PORT -1 -type int\n")));
  const FPP_CELL* pll = m_module->get_fpp_design()->get_cell_by_payload(static_cast<int>(atom("o|fp|pll")->get_id()));
  for (int k = 0; k < 4; ++k) {
    for (const FPP_PORT_RESTRICTION& r : pll->port_restrictions(PCC_TRANSLATOR::get()->oport_enum_to_symbol(DB_OPORT_FPLL_CLK, k))) {
      EXPECT_EQ(r.flags, 1) << k;  // only the block's own mark
      EXPECT_EQ(r.restriction.text(), "CMU_FPLL") << k;
    }
  }
}

// An output whose connections were routed out of two different outputs cannot be followed by the
// netlist: the step fails with an error naming the PLL, and nothing moves.
TEST_F(RwOutputRotationTest, OneOutputRoutedOutOfTwoFailsNamingThePll) {
  std::string channels = channel("a", 0, 1) + channel("b", 0, 2);
  ASSERT_NO_FATAL_FAILURE(place(design(channels, 0)));
  EXPECT_FALSE(m_module->post_process_legal_placement());
  ASSERT_FALSE(msg_log().empty());
  EXPECT_EQ(msg_log().back().id, 170006u);
  EXPECT_EQ(msg_log().back().text, "Can't rotate output 4541/0 of o|fp|pll: its connections were routed out of outputs 4541/1 and 4541/2");
  EXPECT_EQ(clock_output("a"), 0);
  EXPECT_EQ(clock_output("b"), 0);
}

// A fractional PLL with its reconfiguration clock (I_FXMMCLK[0]) linked, here from core logic,
// keeps its outputs unless rotation is forced:
// with rotation off for the cell, its outputs carry the source-rotator restriction, so the
// channel can only go where output 0 reaches.
struct LINKED_CASE {
  const char* name;
  const char* options;
  bool rotates;
};

class RwOutputRotationLinkedTest : public RwOutputRotationTest, public ::testing::WithParamInterface<LINKED_CASE> {};

TEST_P(RwOutputRotationLinkedTest, FxmmClockedPllRotatesOnlyWhenForced) {
  // The options its cases set are read once per process.
  in_own_process([&] {
    const LINKED_CASE& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(place(design(channel("a", 0, -1), 0, std::string("atom o|l lcell\nconnect o|l:12 o|fp|pll:3384\n") + c.options)));
    const FPP_CELL* pll = m_module->get_fpp_design()->get_cell_by_payload(static_cast<int>(atom("o|fp|pll")->get_id()));
    bool source_rotator = false;
    for (const FPP_PORT_RESTRICTION& r : pll->port_restrictions(PCC_TRANSLATOR::get()->oport_enum_to_symbol(DB_OPORT_FPLL_CLK, 0))) {
      source_rotator = source_rotator || r.restriction == PCC_PORT_ROTATION_UTIL::source_rotator;
    }
    EXPECT_EQ(source_rotator, !c.rotates);
    ASSERT_TRUE(m_module->post_process_legal_placement());
    if (!c.rotates) {
      EXPECT_EQ(clock_output("a"), 0);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, RwOutputRotationLinkedTest,
                         ::testing::Values(LINKED_CASE{"not_forced", "", false},
                                           LINKED_CASE{"forced", "option hssi_force_oport_rotation on\n", true},
                                           LINKED_CASE{"disabled", "option hssi_force_oport_rotation on\noption hssi_disable_oport_rotation on\n", false}),
                         [](const ::testing::TestParamInfo<LINKED_CASE>& info) { return std::string(info.param.name); });

// With rotation disabled every output of the block carries the source-rotator restriction and no
// output is fixed by the assignment; the device keeps its rotator, and cleanup frees it.
TEST_F(RwOutputRotationTest, DisabledRotationRestrictsEveryOutputAndFixesNone) {
  // The option it sets is read once per process.
  in_own_process([&] {
    ASSERT_NO_FATAL_FAILURE(place(design(channel("a", 0, 0), 0,
                                         "option hssi_disable_oport_rotation on\nassign o|fp|pll XCVR_FPLL_OUTPUT_PORT 0 -type int\n")));
    const FPP_CELL* pll = m_module->get_fpp_design()->get_cell_by_payload(static_cast<int>(atom("o|fp|pll")->get_id()));
    for (int k = 0; k < 4; ++k) {
      std::vector<std::string> restrictions;
      for (const FPP_PORT_RESTRICTION& r : pll->port_restrictions(PCC_TRANSLATOR::get()->oport_enum_to_symbol(DB_OPORT_FPLL_CLK, k))) {
        restrictions.push_back(r.restriction.text() + "/" + std::to_string(r.flags));
      }
      EXPECT_EQ(restrictions, (std::vector<std::string>{"CMU_FPLL/1", "SOURCE_ROTATOR/0"})) << k;
    }
    ASSERT_TRUE(m_module->post_process_legal_placement());
    EXPECT_EQ(clock_output("a"), 0);
    m_module->cleanup_design();
    ASSERT_TRUE(m_module->cleanup_device());
    EXPECT_TRUE(feature()->rotators().empty());
    m_module.reset();
  });
}

}  // namespace

namespace {

// The feature alone, on device data it is given.
class OportRotationFeatureTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    use_part("RW-S1");
    m_feature.m_device_data = &m_data;
    m_feature.m_fpp_device = &m_device;
    m_feature.m_env = PFLOW_ENV::get();
  }
  HINF_DEVICE_DATA m_data{DEV_FAMILY_RW, DEV_FAMILY_RW};
  FPP_DEVICE m_device;
  HSSI_FPP_OPORT_ROTATION m_feature;
};

TEST_F(OportRotationFeatureTest, NoRecordsNoRotatorsAndPostPlacementSucceeds) {
  EXPECT_TRUE(m_feature.alter_device());
  EXPECT_TRUE(m_feature.rotators().empty());
  EXPECT_TRUE(m_feature.post_process_legal_placement());
}

TEST_F(OportRotationFeatureTest, MalformedRecordsAreInternalErrors) {
  const auto op = [](int e, int k) { return HINF_ELEMENT_OPORT_INFO{static_cast<DEV_ELEMENT_ENUM>(e), DB_OPORT_FPLL_CLK, static_cast<uint16_t>(k)}; };
  struct CASE {
    HINF_OPORT_ROTATION_INFO record;
    const char* text;
  };
  const CASE cases[] = {
      {{HINF_CLUSTER_TYPE_TX_CHANNEL, {op(1342, 0)}, {}},
       "HSSI_FPP_OPORT_ROTATION::create_port_rotators() does not support multiple blocks within a cluster"},
      {{HINF_CLUSTER_TYPE_NONE, {}, {}}, "!(oport_rotation_info.m_oports.empty())"},
      {{HINF_CLUSTER_TYPE_NONE, {op(1342, 0)}, {{5, "1", "1"}}}, "Unsupported parameter type in HSSI_FPP_OPORT_ROTATION::create_port_rotators()"},
  };
  for (const CASE& c : cases) {
    m_data.oport_rotation_infos() = {c.record};
    const HOST_INTERNAL_ERROR e = expect_internal_error([&] { m_feature.alter_device(); });
    EXPECT_EQ(e.text(), c.text);
  }
}

TEST_F(OportRotationFeatureTest, UnsupportedRotatorKindIsAnInternalError) {
  CDB_ATOM_NETLIST netlist;
  CDB_ATOM_NODE* atom = netlist.create_atom("p", static_cast<CDB_ATOM_TYPE>(14), static_cast<CDB_ATOM_BASIC_TYPE>(14), DEV_ELEMENT_CMU_FPLL);
  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO entries[] = {{5, "1", "1"}};
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { HSSI_FPP_OPORT_ROTATION::update_rotated_parameters(atom, entries, 1, 0, 1); });
  EXPECT_EQ(e.text(), "Unsupported parameter type for output port rotation");
}

}  // namespace

namespace {

// The xN check after placement, on a bonded group of six channels in tile 0 of RW-S4 whose master
// CGB sits in no channel of the group. The data-rate warning: once per master CGB (not once per
// channel it drives), only when the rate exceeds the limit of the channels' transmit supply
// voltage (14: 15000 Mbps), and never at a voltage without a limit (10).
struct XN_RATE_CASE {
  const char* name;
  const char* rate;
  int voltage;
  int warnings;
};

class RwXnDatarateTest : public RwPostFeaturesTest, public ::testing::WithParamInterface<XN_RATE_CASE> {};

std::vector<const MSG_RECORD*> posted(uint32_t id) {
  std::vector<const MSG_RECORD*> out;
  for (const MSG_RECORD& r : msg_log()) {
    if (r.id == id) out.push_back(&r);
  }
  return out;
}

std::string bonded_six(const std::string& rate, int voltage, const std::string& part = "RW-S4") {
  std::string text = "design x -part " + part + " -default_io_standard 7\nrw_bonded_group x|g x|rc0 x|lc0 6\nparam x|g|mcgb time 90 {" + rate + "}\n";
  for (int i = 0; i < 6; ++i) text += "supply_voltages x|g|ch" + std::to_string(i) + "|tx_buf 19 " + std::to_string(voltage) + "\n";
  return text;
}

TEST_P(RwXnDatarateTest, WarnsOncePerMasterCgbAboveTheVoltagesLimit) {
  const XN_RATE_CASE& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(place(bonded_six(c.rate, c.voltage)));
  msg_log_clear();
  ASSERT_TRUE(m_module->post_process_legal_placement());
  const std::vector<const MSG_RECORD*> warnings = posted(16548);
  ASSERT_EQ(static_cast<int>(warnings.size()), c.warnings);
  if (c.warnings > 0) {
    EXPECT_EQ(warnings[0]->type, MSG_POST_TYPE_WARNING);
    EXPECT_EQ(warnings[0]->text, std::string("Transceiver PLL \"x|g|mcgb\" has illegal data rate of ") + c.rate +
                                     " -- the maximum data rate when using the xN transmitter clock network to drive bonded transmitter channels cannot exceed 15000 Mbps");
  }
  // The data-rate finding leaves the run result alone.
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton()->get_fplan()->result(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RwXnDatarateTest,
                         ::testing::Values(XN_RATE_CASE{"above_limit", "16000 Mbps", 14, 1}, XN_RATE_CASE{"at_limit", "15000 Mbps", 14, 0},
                                           XN_RATE_CASE{"voltage_without_limit", "16000 Mbps", 10, 0}),
                         [](const ::testing::TestParamInfo<XN_RATE_CASE>& i) { return std::string(i.param.name); });

// The span: a channel more than two tiles from the tile that the master CGB's LC PLL reaches is
// warned of by name and distance and sets the run result to a warning; one within two tiles is
// not. The far channel (tile 3, in the group's column of four tiles on RW-S8) has its own clocks
// and the same transmit voltage.
TEST_F(RwPostFeaturesTest, XnSpanWarnsOfAChannelMoreThanTwoTilesAway) {
  ASSERT_NO_FATAL_FAILURE(place(bonded_six("10000 Mbps", 14, "RW-S8") +
                                "rw_duplex x|far x|rc1 x|lc1\nsupply_voltages x|far|tx_buf 19 14\nassign x|far|tx_pad LOCATION PIN_S3_CH0_TXP\n"
                                "rw_duplex x|near x|rc2 x|lc2\nsupply_voltages x|near|tx_buf 19 14\nassign x|near|tx_pad LOCATION PIN_S2_CH0_TXP\n"));
  ASSERT_TRUE(m_module->post_process_legal_placement());
  HSSI_FPLAN_IMPL* f = HSSI_ERROR_MESSAGE::get_singleton()->get_fplan();
  EXPECT_TRUE(posted(16583).empty());  // the group's own channels are all in tile 0
  ASSERT_EQ(f->result(), 0);
  FPP_DESIGN* d = m_module->get_fpp_design();
  FPP_CELL* mcgb = d->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom("x|g|mcgb")->get_id()));
  ASSERT_NE(mcgb, nullptr);
  const auto channel_location = [&](const std::string& path) {
    return d->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom(path + "|tx_buf")->get_id()))->ancestor(f->HSSI_TX_CHANNEL_CLUSTER)->location();
  };
  const BIG_TIME rate(10000, BIG_TIME::MBPS);
  EXPECT_TRUE(f->check_xn_span(rate, atom("x|g|mcgb"), mcgb, channel_location("x|near"), "near", true));
  EXPECT_TRUE(posted(16583).empty());
  EXPECT_EQ(f->result(), 0);
  EXPECT_FALSE(f->check_xn_span(rate, atom("x|g|mcgb"), mcgb, channel_location("x|far"), "far", true));
  const std::vector<const MSG_RECORD*> warnings = posted(16583);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0]->text, "The distance between master cgb and channel for xN Transceiver Group \"far\"  is 3 tiles. The maximum distance allowed is 2 tiles to meet xN clock network jitter specification.");
  EXPECT_EQ(f->result(), 1);
  EXPECT_TRUE(posted(16548).empty());
}

}  // namespace
