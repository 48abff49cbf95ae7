// The FXMM interface utility: the variant by base family, the classification of interfaces by what
// their output reaches, the FXMM-related atoms, the path walk, location assignments and the
// location check of merged interfaces.
#include "periph/hssi/hssi_fxmm_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"
#include "tests/hssi/hssi_rw_design_fixture.h"

namespace {

CDB_ATOM_TYPE T(int t) { return static_cast<CDB_ATOM_TYPE>(t); }

}  // namespace

class HssiFxmmUtilTest : public HssiRwDesignTest {
 protected:
  // An FXMM interface whose output reaches one atom of each type given (input 3361).
  CDB_ATOM_NODE* interface_to(const std::vector<int>& types) {
    CDB_ATOM_NODE* fxmm = wys_create_atom(&netlist, "fxmm" + std::to_string(++m_count), T(119));
    if (types.empty()) return fxmm;
    CDB_ATOM_OTERM* out = fxmm->add_oterm(DB_OPORT_FXMM_OUT);
    for (int type : types) {
      CDB_ATOM_NODE* target = netlist.create_atom("t" + std::to_string(++m_count), T(type), static_cast<CDB_ATOM_BASIC_TYPE>(type),
                                                  DEV_ELEMENT_INVALID);
      out->insert_fanout(target->add_iterm(DB_IPORT_RECONFIG_IN));
    }
    return fxmm;
  }

  CDB_ATOM_NETLIST netlist;
  int m_count = 0;
};

// What an interface reconfigures, by the categories its output reaches (CDR PLL 152, receive 161,
// transmit 168, master CGB 154, LC PLL 157, other 51), with the debug line.
TEST_F(HssiFxmmUtilTest, ClassificationByWhatTheOutputReaches) {
  const struct {
    std::vector<int> types;
    HSSI_FXMM_IF_TYPE kind;
  } cases[] = {
      {{161, 152, 154, 157}, HSSI_FXMM_IF_TYPE_RX_ONLY},  // receive and CDR PLL without transmit wins over the PLLs
      {{154, 157}, HSSI_FXMM_IF_TYPE_MCGB_AND_LCPLL},
      {{154}, HSSI_FXMM_IF_TYPE_MCGB_ONLY},
      {{157}, HSSI_FXMM_IF_TYPE_LCPLL_ONLY},
      {{152}, HSSI_FXMM_IF_TYPE_CDRPLL_ONLY},
      {{152, 168}, HSSI_FXMM_IF_TYPE_CDRPLL_AND_TX},
      {{152, 168, 161}, HSSI_FXMM_IF_TYPE_TX_AND_RX},
      {{161}, HSSI_FXMM_IF_TYPE_RX_ONLY},
      {{161, 168}, HSSI_FXMM_IF_TYPE_TX_AND_RX},
      {{168}, HSSI_FXMM_IF_TYPE_TX_ONLY},
      {{51}, HSSI_FXMM_IF_TYPE_NONE},
      {{}, HSSI_FXMM_IF_TYPE_NONE},  // no output 4620
  };
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  HSSI_FXMM_UTIL_RW rw;
  for (const auto& k : cases) {
    msg_debug_clear_captured();
    CDB_ATOM_NODE* fxmm = interface_to(k.types);
    EXPECT_EQ(rw.classify_fxmm_interface(fxmm), k.kind) << ::testing::PrintToString(k.types);
    EXPECT_NE(msg_debug_captured().find(std::string("fxmmif_type is ") + hssi_fxmm_if_type_name(k.kind) + ", atom_id = " +
                                        std::to_string(fxmm->get_id())),
              std::string::npos);
  }
  // An input of a reached atom that the interface no longer drives does not count.
  CDB_ATOM_NODE* fxmm = interface_to({168, 161});
  CDB_ATOM_ITERM* first = *fxmm->get_output_term_by_type(DB_OPORT_FXMM_OUT)->iterm_fanout().begin();
  first->disconnect();
  EXPECT_EQ(rw.classify_fxmm_interface(fxmm), HSSI_FXMM_IF_TYPE_RX_ONLY);

  for (const std::vector<int>& bad : {std::vector<int>{154, 168}, std::vector<int>{157, 152}}) {
    CDB_ATOM_NODE* broken = interface_to(bad);
    EXPECT_EQ(expect_internal_error([&] { rw.classify_fxmm_interface(broken); }).text(),
              "!fxmmif_has_rxchnl && !fxmmif_has_txchnl && !fxmmif_has_cdrpll");
  }
  CDB_ATOM_NODE* not_fxmm = wys_create_atom(&netlist, "pad", T(207));
  EXPECT_EQ(expect_internal_error([&] { rw.classify_fxmm_interface(not_fxmm); }).text(), "hssi_fxmm_if_atom->is_hssi_fxmm_if()");
}

// The variant follows the base family; the TV variant answers neutrally; other families are an
// internal error naming both families.
TEST_F(HssiFxmmUtilTest, VariantByBaseFamily) {
  for (DEV_FAMILY_ENUM rw_family : {DEV_FAMILY_RW, DEV_FAMILY_RK}) {
    use_families(rw_family, rw_family);
    EXPECT_NE(dynamic_cast<HSSI_FXMM_UTIL_RW*>(HSSI_FXMM_UTIL::get_instance()), nullptr);
    HSSI_FXMM_UTIL::delete_instance();
  }
  HSSI_FXMM_UTIL::delete_instance();  // nothing to delete
  use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  HSSI_FXMM_UTIL* tv = HSSI_FXMM_UTIL::get_instance();
  EXPECT_EQ(HSSI_FXMM_UTIL::get_instance(), tv);
  CDB_ATOM_NODE* fxmm = interface_to({168});
  bool flag = false;
  EXPECT_EQ(tv->find_fxmm_related_atom(fxmm, &flag), nullptr);
  EXPECT_EQ(tv->classify_fxmm_interface(fxmm), HSSI_FXMM_IF_TYPE_NONE);
  std::vector<CDB_ATOM_NODE*> atoms;
  EXPECT_TRUE(tv->get_atom_nodes(fxmm, nullptr, 0, &atoms));
  EXPECT_TRUE(atoms.empty());
  int location = 7;
  EXPECT_EQ(tv->get_location_assignment(info.get(), fxmm, &location), "");
  EXPECT_EQ(location, 7);
  HSSI_FXMM_UTIL::delete_instance();
  use_families(static_cast<DEV_FAMILY_ENUM>(5), DEV_FAMILY_RW);
  EXPECT_EQ(expect_internal_error([] { HSSI_FXMM_UTIL::get_instance(); }).text(), "Unsupported base family FAMILY_5 for user family RW");
}

// FXMM-related atoms: the I/O kinds 189, 190, 319 and 320 are returned; an input buffer (201)
// whose reference-voltage type is 4 or 5 only sets the flag.
TEST_F(HssiFxmmUtilTest, RelatedAtoms) {
  HSSI_FXMM_UTIL_RW rw;
  for (int type : {189, 190, 319, 320}) {
    CDB_ATOM_NODE* a = netlist.create_atom("r" + std::to_string(type), T(type), static_cast<CDB_ATOM_BASIC_TYPE>(type), DEV_ELEMENT_INVALID);
    bool flag = false;
    EXPECT_EQ(rw.find_fxmm_related_atom(a, &flag), a);
    EXPECT_FALSE(flag);
  }
  for (const auto& [vref, sets] : {std::pair{4, true}, std::pair{5, true}, std::pair{3, false}, std::pair{-2, false}}) {
    CDB_ATOM_NODE* ibuf = wys_create_atom(&netlist, "ibuf" + std::to_string(++m_count), T(201));
    if (vref != -2) cga_current_interface()->set_enum_data(ibuf, static_cast<CGA_ENUM_DATA_ENUM>(40), vref);
    bool flag = false;
    EXPECT_EQ(rw.find_fxmm_related_atom(ibuf, &flag), nullptr);
    EXPECT_EQ(flag, sets) << vref;
  }
  EXPECT_EQ(expect_internal_error([&] { rw.find_fxmm_related_atom(nullptr, nullptr); }).text(), "atom");
}

// The path walk behind an interface and the location assignments of what it reaches.
TEST_F(HssiFxmmUtilTest, PathsAndLocations) {
  read_text(
      "design t -part RW-S1\nrw_refclk ref0\nrw_txpll pll0 ref0\nrw_duplex ch0 ref0 pll0\nfxmm ch0|fxmm ch0|rx_buf\n"
      "assign ch0|rx_pad LOCATION PIN_S0_CH3_RXP\nassign ch0|rx_ibuf LOCATION NOWHERE\n");
  HSSI_FXMM_UTIL_RW rw;
  const HSSI_FXMM_PATH rows = hssi_fxmm_receive_path(DEV_FAMILY_RW);
  std::vector<CDB_ATOM_NODE*> atoms;
  EXPECT_TRUE(rw.get_atom_nodes(atom("ch0|fxmm"), rows.data(), HSSI_FXMM_PATH_STEPS, &atoms));
  EXPECT_EQ(atoms, (std::vector<CDB_ATOM_NODE*>{atom("ch0|rx_buf"), atom("ch0|rx_ibuf"), atom("ch0|rx_pad")}));

  int location = 0;
  EXPECT_EQ(rw.get_location_assignment(info.get(), atom("ch0|rx_pad"), &location), "PIN_S0_CH3_RXP");
  EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_die_info()->get_name(location), "S0_CH3_RXP");
  EXPECT_EQ(rw.get_location_assignment(info.get(), atom("ch0|rx_ibuf"), &location), "NOWHERE");  // does not parse
  EXPECT_EQ(location, -1);
  location = 0;
  EXPECT_EQ(rw.get_location_assignment(info.get(), atom("ch0|rx_buf"), &location), "");
  EXPECT_EQ(location, -1);
  // The transmit path runs from the TX buffer's pin output to the pad, as the RW channel wires it.
  read_text("design t -part RW-S1\nrw_refclk ref0\nrw_txpll pll0 ref0\nrw_duplex ch0 ref0 pll0\nfxmm ch0|fxmm ch0|tx_buf\n");
  const HSSI_FXMM_PATH tx_rows = hssi_fxmm_transmit_path(DEV_FAMILY_RW);
  atoms.clear();
  EXPECT_TRUE(rw.get_atom_nodes(atom("ch0|fxmm"), tx_rows.data(), HSSI_FXMM_PATH_STEPS, &atoms));
  EXPECT_EQ(atoms, (std::vector<CDB_ATOM_NODE*>{atom("ch0|tx_buf"), atom("ch0|tx_obuf"), atom("ch0|tx_pad")}));
}

// The location check of an interface merged by its reconfiguration group. Every case reads a design
// on RW-S1 with two duplex channels and one FXMM interface ch0|fxmm: "duplex" reaches ch0's receive
// and transmit buffers (TX_AND_RX), "cdr" an RW CDR PLL and the transmit buffer (CDRPLL_AND_TX).
class HssiFxmmMergedLocationsTest : public HssiFxmmUtilTest {
 protected:
  // The check's answer and what it posted.
  std::pair<bool, std::vector<std::string>> check(const std::string& shape, const std::string& assignments) {
    std::string text = "design t -part RW-S1\nrw_refclk ref0\nrw_txpll pll0 ref0\nrw_duplex ch0 ref0 pll0\nrw_duplex ch1 ref0 pll0\n";
    if (shape == "duplex") text += "fxmm ch0|fxmm ch0|rx_buf ch0|tx_buf\n";
    if (shape == "cdr") text += "atom ch0|cdr_rw hssi_pma_cdr_pll_rw\nfxmm ch0|fxmm ch0|cdr_rw ch0|tx_buf\n";
    if (shape == "rx") text += "fxmm ch0|fxmm ch0|rx_buf\n";
    if (shape == "tx") text += "fxmm ch0|fxmm ch0|tx_buf\n";
    if (shape == "unused") text += "atom ch0|fxmm hssi_fxmm_interface\n";
    read_text(text + assignments);
    hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), design.netlist.get(), true, true);
    msg_log_clear();
    const bool result = HSSI_FXMM_UTIL::get_instance()->check_merged_interface_locations(atom("ch0|fxmm"));
    return {result, posted()};
  }

  static std::string tx_rx(const std::string& group, const std::string& instance) {
    return "EHSSI_HSSI_TX_RX_CH_MERGED_MISMATCH_LOCATION: The Fitter merged transceiver Ferrox Memory-Mapped interface group "
           "assignments with same group name \"" + group + "\" for simplex TX and simplex RX channel into instance \"" + instance +
           "\". Correct the following conflicting TX channel and RX channel location assignments by ensuring the assignments are in "
           "the same channel:";
  }
  static std::string tx_cdr(const std::string& group, const std::string& instance) {
    return "EHSSI_HSSI_TX_CDR_CH_MERGED_MISMATCH_LOCATION: The Fitter merged transceiver Ferrox Memory-Mapped interface group "
           "assignments with same group name \"" + group + "\" for simplex TX channel and CDR PLL into instance \"" + instance +
           "\". Correct the following conflicting TX channel and CDR PLL location assignments by ensuring the assignments are in "
           "the same channel:";
  }
  static std::string location(const std::string& value, const std::string& instance) {
    return "IHSSI_HSSI_INVALID_FXMM_LOCATION_ASSIGNMENT: Conflicting location assignment " + value + " is specified for instance " +
           instance + ".";
  }
};

// With a string group on the merged interface: the mismatch error of its kind (group, interface),
// listing under it one info per atom behind it whose location names a site, receive side first. A
// location that names no site gives no info; without locations the error has no sub-messages.
TEST_F(HssiFxmmMergedLocationsTest, GroupOnTheInterface) {
  const std::string pins = "assign ch0|rx_pad LOCATION PIN_S0_CH0_RXP\nassign ch0|tx_pad LOCATION PIN_S0_CH1_TXP\n";
  const struct {
    const char* shape;
    std::string assignments;
    std::vector<std::string> expected;
  } cases[] = {
      {"duplex", "assign ch0|fxmm XCVR_RECONFIG_GROUP g1\nassign ch0|rx_ibuf LOCATION NOWHERE\n" + pins,
       {tx_rx("g1", "ch0|fxmm"), "  " + location("PIN_S0_CH0_RXP", "ch0|rx_pad"), "  " + location("PIN_S0_CH1_TXP", "ch0|tx_pad")}},
      {"duplex", "assign ch0|fxmm XCVR_RECONFIG_GROUP g2\n", {tx_rx("g2", "ch0|fxmm")}},
      {"cdr", "assign ch0|fxmm XCVR_RECONFIG_GROUP g3\n" + pins, {tx_cdr("g3", "ch0|fxmm"), "  " + location("PIN_S0_CH1_TXP", "ch0|tx_pad")}},
  };
  for (const auto& c : cases) {
    const auto [result, messages] = check(c.shape, c.assignments);
    EXPECT_TRUE(result) << c.assignments;
    EXPECT_EQ(messages, c.expected) << c.assignments;
  }
}

// Without a group on the interface, the group sits behind it: a duplex interface names the receive
// side's atom that carries it (one error for a group on both pins; none for a group on the
// transmit pin alone), a CDR PLL interface names itself. The locations follow as messages of their
// own. An interface that no group merged reports nothing, even with its pins assigned.
TEST_F(HssiFxmmMergedLocationsTest, GroupBehindTheInterface) {
  const struct {
    const char* shape;
    std::string assignments;
    bool result;
    std::vector<std::string> expected;
  } cases[] = {
      {"duplex",
       "assign ch0|rx_pad XCVR_RECONFIG_GROUP g\nassign ch0|tx_pad XCVR_RECONFIG_GROUP g\nassign ch0|rx_pad LOCATION PIN_S0_CH0_RXP\n",
       true,
       {tx_rx("g", "ch0|rx_pad"), location("PIN_S0_CH0_RXP", "ch0|rx_pad")}},
      {"duplex", "assign ch0|rx_buf XCVR_RECONFIG_GROUP b\n", true, {tx_rx("b", "ch0|rx_buf")}},
      {"duplex", "assign ch0|tx_pad XCVR_RECONFIG_GROUP t\nassign ch0|tx_pad LOCATION PIN_S0_CH0_TXP\n", true,
       {location("PIN_S0_CH0_TXP", "ch0|tx_pad")}},
      {"cdr", "assign ch0|cdr_rw XCVR_RECONFIG_GROUP c\nassign ch0|tx_pad LOCATION PIN_S0_CH2_TXP\n", true,
       {tx_cdr("c", "ch0|fxmm"), location("PIN_S0_CH2_TXP", "ch0|tx_pad")}},
      {"duplex", "assign ch0|rx_pad LOCATION PIN_S0_CH0_RXP\nassign ch0|tx_pad LOCATION PIN_S0_CH1_TXP\n", false, {}},
  };
  for (const auto& c : cases) {
    const auto [result, messages] = check(c.shape, c.assignments);
    EXPECT_EQ(result, c.result) << c.assignments;
    EXPECT_EQ(messages, c.expected) << c.assignments;
  }
}

// A group whose value is not a string, an interface of another kind (receive or transmit only, or
// one that reaches nothing) and the TV variant give false and post nothing.
TEST_F(HssiFxmmMergedLocationsTest, NothingToReport) {
  const std::string pins = "assign ch0|rx_pad LOCATION PIN_S0_CH0_RXP\nassign ch0|tx_pad LOCATION PIN_S0_CH1_TXP\n";
  const std::string group = "assign ch0|fxmm XCVR_RECONFIG_GROUP g\n";
  const struct {
    const char* shape;
    std::string assignments;
  } cases[] = {
      {"duplex", "assign ch0|fxmm XCVR_RECONFIG_GROUP 3 -type int\nassign ch0|rx_pad XCVR_RECONFIG_GROUP g\n" + pins},
      {"duplex", "assign ch0|rx_pad XCVR_RECONFIG_GROUP 1 -type bool\n" + pins},
      {"rx", group + pins},
      {"tx", group + pins},
      {"unused", group},
  };
  for (const auto& c : cases) {
    const auto [result, messages] = check(c.shape, c.assignments);
    EXPECT_FALSE(result) << c.shape << "\n" << c.assignments;
    EXPECT_EQ(messages, std::vector<std::string>{}) << c.shape << "\n" << c.assignments;
  }
  // The interface that the RW variant reports gets the neutral answer of the TV variant.
  ASSERT_TRUE(check("duplex", group + pins).first);
  msg_log_clear();
  EXPECT_FALSE(HSSI_FXMM_UTIL_TV().check_merged_interface_locations(atom("ch0|fxmm")));
  EXPECT_TRUE(msg_log().empty());
}

TEST_F(HssiFxmmMergedLocationsTest, NullInterfaceIsAnInternalError) {
  HSSI_FXMM_UTIL_RW rw;
  EXPECT_EQ(expect_internal_error([&] { rw.check_merged_interface_locations(nullptr); }).text(), "hssi_fxmm_if_atom != 0");
  EXPECT_EQ(expect_internal_error([&] { rw.check_group_assignment_locations(info.get(), nullptr, HSSI_FXMM_IF_TYPE_TX_AND_RX); }).text(),
            "hssi_fxmm_if_atom != 0");
}
