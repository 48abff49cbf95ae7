// The family utility, the transceiver view's enabled elements and the device data.
#include "periph/hssi/hssi_util.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/base/cfg.h"
#include "host/netlist/cdb.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fpp_create_module.h"
#include "periph/hssi/hssi_module_base.h"
#include "tests/hssi/hssi_framework_fixture.h"

class HssiUtilTest : public HssiFrameworkTest {};

TEST_F(HssiUtilTest, BaseFamilyChoosesTheVariant) {
  struct CASE {
    DEV_FAMILY_ENUM base;
    bool tv;
  };
  for (const CASE& c : {CASE{DEV_FAMILY_KOLVANEV, false}, CASE{DEV_FAMILY_RK, true}, CASE{DEV_FAMILY_RW, true},
                        CASE{DEV_FAMILY_TERMOLAV, true}}) {
    use_families(c.base, c.base);
    HSSI_UTIL* util = hssi_get_util();
    EXPECT_EQ(dynamic_cast<HSSI_UTIL_TV*>(util) != nullptr, c.tv) << c.base;
    EXPECT_EQ(dynamic_cast<HSSI_UTIL_KV*>(util) != nullptr, !c.tv) << c.base;
    EXPECT_EQ(hssi_get_util(), util);
    hssi_destroy_util();
  }
}

TEST_F(HssiUtilTest, UnsupportedBaseFamilyNamesBothFamilies) {
  use_families(static_cast<DEV_FAMILY_ENUM>(40), DEV_FAMILY_TERMOLAV);
  HOST_INTERNAL_ERROR e = expect_internal_error([] { hssi_get_util(); });
  EXPECT_EQ(e.text(), "Unsupported base family FAMILY_40 for user family TERMOLAV");
  EXPECT_EQ(e.domain(), "HSSI");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_util");
}

// 49 and 42 share the TV variant, so a change between them keeps the object; a change to the
// other variant replaces it, so that no family runs on the other family's rules.
TEST_F(HssiUtilTest, FamilyChangeKeepsTheObjectOfTheSameVariant) {
  use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  HSSI_UTIL* tv = hssi_get_util();
  use_families(DEV_FAMILY_RW, DEV_FAMILY_RW);
  EXPECT_EQ(hssi_get_util(), tv);
  use_families(static_cast<DEV_FAMILY_ENUM>(40), static_cast<DEV_FAMILY_ENUM>(40));
  EXPECT_EQ(hssi_get_util(), tv);
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  EXPECT_NE(dynamic_cast<HSSI_UTIL_KV*>(hssi_get_util()), nullptr);
}

TEST_F(HssiUtilTest, DeviceDataIsKeptPerFamilies) {
  use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  HINF_DEVICE_DATA* tv = hssi_get_device_data();
  EXPECT_EQ(hssi_get_device_data(), tv);
  EXPECT_EQ(hinf_device_data_live_count(), 1);
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  HINF_DEVICE_DATA* kv = hssi_get_device_data();
  EXPECT_EQ(kv->get_base_family(), DEV_FAMILY_KOLVANEV);
  EXPECT_EQ(hinf_device_data_live_count(), 1);
  hssi_destroy_device_data();
  hssi_destroy_device_data();
  EXPECT_EQ(hinf_device_data_live_count(), 0);
}

TEST_F(HssiUtilTest, ControlPlaneBondingParameterUtilities) {
  use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  HSSI_UTIL* tv = hssi_get_util();
  EXPECT_NE(dynamic_cast<HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL*>(tv->find_ctrl_plane_bonding_param_util(DEV_ELEMENT_HSSI_10G_TX_PCS)), nullptr);
  EXPECT_NE(dynamic_cast<HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL*>(tv->find_ctrl_plane_bonding_param_util(DEV_ELEMENT_HSSI_8G_RX_PCS)), nullptr);
  EXPECT_NE(dynamic_cast<HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL*>(tv->find_ctrl_plane_bonding_param_util(DEV_ELEMENT_HSSI_8G_TX_PCS)), nullptr);
  EXPECT_EQ(expect_internal_error([&] { tv->find_ctrl_plane_bonding_param_util(DEV_ELEMENT_HSSI_PMA_TX_CGB); }).text(),
            "Unknown PCS type in HSSI_UTIL_TV::find_ctrl_plane_bonding_param_util()");

  hssi_destroy_util();
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  EXPECT_EQ(expect_internal_error([] { hssi_get_util()->find_ctrl_plane_bonding_param_util(DEV_ELEMENT_HSSI_10G_TX_PCS); }).text(),
            "HSSI_UTIL::find_ctrl_plane_bonding_param_util() needs to be overriden by the derived class");
}

TEST_F(HssiUtilTest, EngineeringSamplePart) {
  use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
  HSSI_UTIL* tv = hssi_get_util();
  EXPECT_FALSE(tv->is_engineering_sample_part());  // no current device

  const auto part = static_cast<DEV_PART_ENUM>(7001);
  DEV_PART_MANAGER::PART_RECORD record;
  record.traits.set(DEV_PART_TRAIT_ENGINEERING_SAMPLE);
  DEV_PART_MANAGER::register_part(part, record);
  auto make = [&](bool basic, bool part_info) {
    DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>(
        "es", basic ? std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV) : nullptr,
        part_info ? std::make_unique<DEV_PART_INFO>(part) : nullptr));
  };
  make(true, true);
  EXPECT_TRUE(tv->is_engineering_sample_part());
  make(false, true);
  EXPECT_FALSE(tv->is_engineering_sample_part());
  make(true, false);
  EXPECT_FALSE(tv->is_engineering_sample_part());

  hssi_destroy_util();
  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  make(true, true);
  EXPECT_FALSE(hssi_get_util()->is_engineering_sample_part());
}

// The enabled-element sets of the transceiver view.
class HssiEnabledElementsTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    use_part("RW-S1");
    auto atom = [&](CDB_ATOM_NETLIST* n, const char* name, int element) {
      return n->create_atom(name, CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, static_cast<DEV_ELEMENT_ENUM>(element),
                            CDB_ATOM_KIND_NORMAL);
    };
    atom(&netlist, "pcs", DEV_ELEMENT_HSSI_8G_TX_PCS);
    atom(&netlist, "big", 2500);  // outside the element range: ignored
    atom(&netlist, "unplaced_kind", DEV_ELEMENT_INVALID);
    CDB_ATOM_NODE* black_box =
        netlist.create_atom("sub", CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_INVALID, CDB_ATOM_KIND_BLACK_BOX);
    atom(netlist.get_or_create_child_netlist(black_box), "sub|cgb", DEV_ELEMENT_HSSI_PMA_TX_CGB);
    hssi_get_device_data()->extra_enabled_elements().push_back(DEV_ELEMENT_HSSI_PMA_AUX);
  }

  // The set the view was built with, as the list of set bits.
  static std::vector<int> enabled_bits() {
    const ZTL_BOOL_VECTOR& bits = hssi_get_util()->get_device_info()->get_enabled_elements();
    EXPECT_EQ(bits.size(), static_cast<uint32_t>(DEV_ELEMENT_MAX));
    std::vector<int> out;
    for (uint32_t i = 0; i < bits.size(); ++i) {
      if (bits.test(i)) out.push_back(static_cast<int>(i));
    }
    return out;
  }

  static std::vector<int> all_but(std::initializer_list<int> missing) {
    std::vector<int> out;
    for (int e = 0; e < DEV_ELEMENT_MAX; ++e) {
      if (std::find(missing.begin(), missing.end(), e) == missing.end()) out.push_back(e);
    }
    return out;
  }

  CDB_ATOM_NETLIST netlist;
};

TEST_F(HssiEnabledElementsTest, NetlistElementsAndExtras) {
  hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), &netlist, true, true);
  // The atoms' elements (child netlists included, in place of their black box) and the extras:
  // the RW tables' elements of inserted atoms (1887, 1889, 1894, 1946, 1953) and the one added.
  EXPECT_EQ(enabled_bits(), (std::vector<int>{DEV_ELEMENT_INVALID, DEV_ELEMENT_HSSI_8G_TX_PCS, DEV_ELEMENT_HSSI_PMA_AUX,
                                               DEV_ELEMENT_HSSI_PMA_RX_BUF, DEV_ELEMENT_HSSI_PMA_TX_CGB, DEV_ELEMENT_HSSI_REFCLK_DIVIDER, 1946,
                                               DEV_ELEMENT_HSSI_PMA_UC}));
  EXPECT_TRUE(hssi_get_util()->get_device_info()->is_rw_mode());
}

TEST_F(HssiEnabledElementsTest, PeripheryEnvironmentEnablesAllButTheTestAtom) {
  PCC_ENV::get()->set_enable_all_elements(true);
  hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), &netlist, true, true);
  EXPECT_EQ(enabled_bits(), all_but({DEV_ELEMENT_TEST_ATOM}));
}

TEST_F(HssiEnabledElementsTest, TestAtomInTheNetlistIsEnabledAgain) {
  PCC_ENV::get()->set_enable_all_elements(true);
  netlist.create_atom("te", CDB_ATOM_TYPE_NONE, CDB_ATOM_BASIC_TYPE_NONE, DEV_ELEMENT_TEST_ATOM, CDB_ATOM_KIND_NORMAL);
  hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), &netlist, true, true);
  EXPECT_EQ(enabled_bits(), all_but({}));
}

TEST_F(HssiEnabledElementsTest, NoNetlistEnablesEverything) {
  hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, false, false);
  EXPECT_EQ(enabled_bits(), all_but({}));
}

// The option wins over the periphery environment, which would leave the test atom out.
TEST_F(HssiEnabledElementsTest, OptionEnablesEverything) {
  // The option it sets is read once per process.
  in_own_process([&] {
    cfg_set_value("hssi_enable_all_elements", "on");
    PCC_ENV::get()->set_enable_all_elements(true);
    hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), &netlist, true, true);
    EXPECT_EQ(enabled_bits(), all_but({}));
  });
}

// A built view is kept; one marked unbuilt is replaced; the option is read once per process.
TEST_F(HssiEnabledElementsTest, BuildsOnceUntilMarkedUnbuilt) {
  // It tests the option's first reading, which a process makes once.
  in_own_process([&] {
    HSSI_UTIL* util = hssi_get_util();
    util->init_device_info(DMGR_UTILITY::get_current_device(), &netlist, true, true);
    HSSI_DEVICE_INFO* first = util->get_device_info();
    cfg_set_value("hssi_enable_all_elements", "on");
    util->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, false, false);
    EXPECT_EQ(util->get_device_info(), first);
    EXPECT_TRUE(first->is_rw_mode());

    first->set_built(false);
    util->init_device_info(DMGR_UTILITY::get_current_device(), &netlist, false, false);
    EXPECT_TRUE(util->get_device_info()->is_built());
    EXPECT_FALSE(util->get_device_info()->is_rw_mode());
    EXPECT_EQ(enabled_bits().size(), 8u);  // the option's first reading (off) still holds
  });
}

// The view points into the device data: destroying or replacing the data drops the view built on
// it, and the next build uses the new data.
TEST_F(HssiEnabledElementsTest, DeviceDataGoesWithTheViewBuiltOnIt) {
  HSSI_UTIL* util = hssi_get_util();
  util->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, true, true);
  ASSERT_EQ(util->get_device_info()->get_device_data(), hssi_get_device_data());

  hssi_destroy_device_data();
  EXPECT_EQ(expect_internal_error([&] { util->get_device_info(); }).text(), "m_device_info != NULL");
  util->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, true, true);
  EXPECT_EQ(util->get_device_info()->get_device_data(), hssi_get_device_data());

  // Another user family of the same utility variant gets its own data, and a new view with it.
  use_families(DEV_FAMILY_RW, DEV_FAMILY_TERMOLAV);
  HINF_DEVICE_DATA* replaced = hssi_get_device_data();
  EXPECT_EQ(replaced->get_user_family(), DEV_FAMILY_TERMOLAV);
  EXPECT_EQ(hssi_get_util(), util);
  util->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, true, true);
  EXPECT_EQ(util->get_device_info()->get_device_data(), replaced);
}

// A live module holds the device data it was made with: a change of families must not free it
// under the module (AddressSanitizer would report the module's next read), so both replacements
// are refused until the module ends.
TEST_F(HssiUtilTest, FamiliesDoNotChangeUnderALiveModule) {
  use_part("RW-S1");
  MODULE_PTR<PCC_MODULE> module(hssi_fpp_create_module(DEV_FAMILY_RW));
  auto* rw = dynamic_cast<HSSI_MODULE_BASE_TV_RW*>(module.get());
  ASSERT_NE(rw, nullptr);
  ASSERT_EQ(rw->get_device_data(), hssi_get_device_data());
  hssi_get_util();
  EXPECT_EQ(hssi_live_module_count(), 1);

  use_families(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  EXPECT_EQ(expect_internal_error([] { hssi_get_device_data(); }).text(),
            "The device data of families RW/RW cannot change to KOLVANEV/KOLVANEV while a module lives");
  EXPECT_EQ(expect_internal_error([] { hssi_get_util(); }).text(),
            "The family utility cannot change to base family KOLVANEV while a module lives");
  EXPECT_EQ(rw->get_device_data()->get_base_family(), DEV_FAMILY_RW);
  EXPECT_EQ(rw->get_device_data()->get_user_family(), DEV_FAMILY_RW);

  module.reset();
  EXPECT_EQ(hssi_live_module_count(), 0);
  EXPECT_EQ(hssi_get_device_data()->get_base_family(), DEV_FAMILY_KOLVANEV);
  EXPECT_NE(dynamic_cast<HSSI_UTIL_KV*>(hssi_get_util()), nullptr);
}
