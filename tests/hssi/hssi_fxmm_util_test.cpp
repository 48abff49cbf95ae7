// The FXMM interface utility: the variant by base family, the classification of interfaces by what
// their output reaches, the FXMM-related atoms, the path walk and location assignments.
#include "periph/hssi/hssi_fxmm_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      "design t -part RW-S1\nrefclk ref0\ntxpll pll0 ref0\nduplex ch0 ref0 pll0\nfxmm ch0|fxmm ch0|rx_buf\n"
      "assign ch0|rx_pad LOCATION PIN_S0_CH3_RXP\nassign ch0|rx_ibuf LOCATION NOWHERE\n");
  HSSI_FXMM_UTIL_RW rw;
  const HSSI_FXMM_PATH_ROW rows[] = {{DB_MAX_INPUT_PORT_TYPE, DB_OPORT_FXMM_OUT, 0, T(161)},
                                     {static_cast<DB_INPUT_PORT_TYPE>(2897), DB_MAX_OUTPUT_PORT_TYPE, 0, T(201)},
                                     {static_cast<DB_INPUT_PORT_TYPE>(10), DB_MAX_OUTPUT_PORT_TYPE, 0, T(207)}};
  std::vector<CDB_ATOM_NODE*> atoms;
  EXPECT_TRUE(rw.get_atom_nodes(atom("ch0|fxmm"), rows, 3, &atoms));
  EXPECT_EQ(atoms, (std::vector<CDB_ATOM_NODE*>{atom("ch0|rx_buf"), atom("ch0|rx_ibuf"), atom("ch0|rx_pad")}));

  int location = 0;
  EXPECT_EQ(rw.get_location_assignment(info.get(), atom("ch0|rx_pad"), &location), "PIN_S0_CH3_RXP");
  EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_die_info()->get_name(location), "S0_CH3_RXP");
  EXPECT_EQ(rw.get_location_assignment(info.get(), atom("ch0|rx_ibuf"), &location), "NOWHERE");  // does not parse
  EXPECT_EQ(location, -1);
  location = 0;
  EXPECT_EQ(rw.get_location_assignment(info.get(), atom("ch0|rx_buf"), &location), "");
  EXPECT_EQ(location, -1);
}
