// The family factory and the module classes it makes.
#include "periph/hssi/hssi_fpp_create_module.h"

#include <gtest/gtest.h>

#include "host/base/cfg.h"
#include "host/devices/tv_generator.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_rk_fpp_module.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "tests/hssi/hssi_framework_fixture.h"

namespace {

// One spelling for both uses below: the tests set the option by this name and ask cfg_was_read
// about the same name, so the two cannot drift apart.
constexpr const char* k_enable_option = "ftv_periphery_placement_module_hssi_enable";

// A current device of the family whose device trait 13 is as given.
void make_device(DEV_FAMILY_ENUM family, bool trait_13) {
  // Each call reuses device number 900, so registering it again has to replace the earlier traits.
  // OptionDefaultFollowsDeviceTrait13 depends on this: it registers false, then true, and expects
  // a module the second time.
  const auto device = static_cast<DEV_DEVICE_ENUM>(900);
  DEV_PART_MANAGER::TRAITS traits;
  traits.set(DEV_DEVICE_TRAIT_HSSI_PLACEMENT_MODULE, trait_13);
  DEV_PART_MANAGER::register_device(device, traits);
  // The basic information ties the device number to the family, and through it the factory reaches
  // the traits registered above.
  auto basic = std::make_unique<DEV_BASIC_INFO>(device, family);
  auto part = std::make_unique<DEV_PART_INFO>(DEV_PART_GENERIC);
  // A TERMOLAV module needs the transceiver blocks of its device from construction on.
  DMGR_UTILITY::set_current_device(family == DEV_FAMILY_TERMOLAV ? tv_generate_device(TV_CONFIG(), "test", std::move(basic), std::move(part))
                                                                 : std::make_unique<DEV_DEVICE>("test", std::move(basic), std::move(part)));
  // The user family is the one given, while the base family is derived from it; the factory
  // chooses the module class by base family.
  PFLOW_ENV::get()->set_base_family(DEV_FAMILY_MANAGER::get_base_family_enum(family));
  PFLOW_ENV::get()->set_user_family(family);
}

}  // namespace

class HssiFactoryTest : public HssiFrameworkTest {};

// No make_device call here on purpose: the factory must return before it gets as far as looking up
// the option.
TEST_F(HssiFactoryTest, NoCurrentDeviceGivesNullWithoutReadingTheOption) {
  EXPECT_EQ(hssi_fpp_create_module(DEV_FAMILY_TERMOLAV), nullptr);
  EXPECT_FALSE(cfg_was_read(k_enable_option));
}

TEST_F(HssiFactoryTest, OptionDefaultFollowsDeviceTrait13) {
  // The option stays unset throughout, so its default decides. The read check after the null
  // result shows that the factory got as far as the option and did not leave early as it does
  // without a device.
  make_device(DEV_FAMILY_RW, false);
  EXPECT_EQ(hssi_fpp_create_module(DEV_FAMILY_RW), nullptr);
  EXPECT_TRUE(cfg_was_read(k_enable_option));

  make_device(DEV_FAMILY_RW, true);
  MODULE_PTR<PCC_MODULE> module(hssi_fpp_create_module(DEV_FAMILY_RW));
  EXPECT_NE(module, nullptr);
}

TEST_F(HssiFactoryTest, OptionOverridesTheTrait) {
  // Trait and option disagree in both halves, so each result can come only from the option.
  make_device(DEV_FAMILY_RW, true);
  cfg_set_value(k_enable_option, "off");
  EXPECT_EQ(hssi_fpp_create_module(DEV_FAMILY_RW), nullptr);

  make_device(DEV_FAMILY_RW, false);
  cfg_set_value(k_enable_option, "on");
  MODULE_PTR<PCC_MODULE> module(hssi_fpp_create_module(DEV_FAMILY_RW));
  EXPECT_NE(module, nullptr);
}

// A device record without basic information has no traits to read: the module is off by default.
TEST_F(HssiFactoryTest, DeviceWithoutBasicInfoIsOffByDefault) {
  DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>("bare", nullptr, nullptr));
  EXPECT_EQ(hssi_fpp_create_module(DEV_FAMILY_TERMOLAV), nullptr);
}

TEST_F(HssiFactoryTest, BaseFamilyChoosesTheModuleClass) {
  struct CASE {
    DEV_FAMILY_ENUM family;
    const char* name;
  };
  // Taken before the loop and compared after it. Each module is owned inside the loop body and so
  // is destroyed before the next family's device is made.
  const long live_before = mem_live_count(HSSI_DOMAIN);
  for (const CASE& c : {CASE{DEV_FAMILY_KOLVANEV, "HSSI_MODULE_KV"}, CASE{DEV_FAMILY_RK, "HSSI_RK_FPP_MODULE"},
                        CASE{DEV_FAMILY_RW, "HSSI_RW_FPP_MODULE"}, CASE{DEV_FAMILY_TERMOLAV, "HSSI_MODULE"}}) {
    SCOPED_TRACE(c.name);
    make_device(c.family, true);
    MODULE_PTR<PCC_MODULE> module(hssi_fpp_create_module(c.family));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->name(), c.name);
    switch (c.family) {
      case DEV_FAMILY_KOLVANEV:
        EXPECT_NE(dynamic_cast<HSSI_MODULE_KV*>(module.get()), nullptr);
        break;
      case DEV_FAMILY_RK:
        EXPECT_NE(dynamic_cast<HSSI_RK_FPP_MODULE*>(module.get()), nullptr);
        break;
      case DEV_FAMILY_RW:
        EXPECT_NE(dynamic_cast<HSSI_RW_FPP_MODULE*>(module.get()), nullptr);
        // The cast above would also succeed for a class derived from HSSI_RW_FPP_MODULE, so this
        // one rules out the RK class.
        EXPECT_EQ(dynamic_cast<HSSI_RK_FPP_MODULE*>(module.get()), nullptr);
        break;
      default:
        EXPECT_NE(dynamic_cast<HSSI_MODULE*>(module.get()), nullptr);
        break;
    }
  }
  // Each module released what it made (the TV and RW modules also the family utility).
  EXPECT_EQ(mem_live_count(HSSI_DOMAIN), live_before);
}

TEST_F(HssiFactoryTest, UnsupportedBaseFamilyGivesNull) {
  for (int family : {9, 40, 43}) {
    // With the trait on and the option unset the factory is enabled, so the null result comes from
    // the family alone.
    make_device(static_cast<DEV_FAMILY_ENUM>(family), true);
    EXPECT_EQ(hssi_fpp_create_module(static_cast<DEV_FAMILY_ENUM>(family)), nullptr) << family;
  }
  // Turning down a family is silent: none of the three calls may leave a message.
  EXPECT_TRUE(msg_log().empty());
}

TEST_F(HssiFactoryTest, RkDeviceAndDesignStepsDoNothing) {
  make_device(DEV_FAMILY_RK, true);
  MODULE_PTR<PCC_MODULE> module(hssi_fpp_create_module(DEV_FAMILY_RK));
  ASSERT_NE(module, nullptr);
  // True means only that the step did not fail; the device still ends up without locations and the
  // design without cells.
  EXPECT_TRUE(module->create_device());
  EXPECT_TRUE(module->alter_device());
  EXPECT_TRUE(module->create_design());
  EXPECT_TRUE(module->cleanup_design());
  EXPECT_TRUE(module->cleanup_device());
  EXPECT_TRUE(module->get_fpp_device()->get_locations().empty());
  EXPECT_TRUE(module->get_fpp_design()->get_cells().empty());
}

// Each module holds one reference for its whole life; the last one out deletes the table.
TEST_F(HssiFactoryTest, ModulesShareOneSymbolTable) {
  make_device(DEV_FAMILY_TERMOLAV, true);
  MODULE_PTR<PCC_MODULE> first(hssi_fpp_create_module(DEV_FAMILY_TERMOLAV));
  // get() takes no reference of its own: the count checked below is 1, held by the first module.
  HSSI_MODULE_SYMBOL_TABLE* table = HSSI_MODULE_SYMBOL_TABLE::get();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->reference_count(), 1);

  MODULE_PTR<PCC_MODULE> second(hssi_fpp_create_module(DEV_FAMILY_TERMOLAV));
  EXPECT_EQ(HSSI_MODULE_SYMBOL_TABLE::get(), table);
  EXPECT_EQ(table->reference_count(), 2);

  first.reset();
  // Fatal on mismatch, because the next line reads through the pointer and the table must still be
  // alive for that.
  ASSERT_EQ(HSSI_MODULE_SYMBOL_TABLE::get(), table);
  EXPECT_EQ(table->reference_count(), 1);

  // The count drops from 1 to 0 here, so the saved pointer must not be used any more; only get()
  // is asked.
  second.reset();
  EXPECT_EQ(HSSI_MODULE_SYMBOL_TABLE::get(), nullptr);
}

TEST_F(HssiFactoryTest, KvModuleHoldsItsOwnSymbolTableReference) {
  make_device(DEV_FAMILY_KOLVANEV, true);
  MODULE_PTR<PCC_MODULE> kv(hssi_fpp_create_module(DEV_FAMILY_KOLVANEV));
  ASSERT_NE(HSSI_MODULE_SYMBOL_TABLE::get(), nullptr);
  // Exactly 1: building a KV module takes a single reference, and destroying it is enough to
  // remove the table.
  EXPECT_EQ(HSSI_MODULE_SYMBOL_TABLE::get()->reference_count(), 1);
  kv.reset();
  EXPECT_EQ(HSSI_MODULE_SYMBOL_TABLE::get(), nullptr);
}
