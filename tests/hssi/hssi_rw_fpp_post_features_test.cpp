// The RW module's post-placement features on generated RW devices: input-port rotation (the
// routed port taken into the netlist, the permutation completed, the selector rewritten), the
// divider's core-clock setting and routing-element extraction. Each
// placed test reads a design, builds the module's device and design as the flow does, places it,
// checks the placement with the verifier and runs the post-placement step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/netlist/amm.h"
#include "host/netlist/amm_manager.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/design_file.h"
#include "host/pcc/pcc_re_paths.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_iport_rotation.h"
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
    CIO_PERIPH_MODULE::create_design(m_module->get_fpp_design(), m_design.netlist.get());
    ASSERT_TRUE(m_module->create_design());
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
