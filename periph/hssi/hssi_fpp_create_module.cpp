/*
 * Picks and allocates the transceiver placement module, giving null as soon as one condition
 * fails: a current device, the enabling option, a supported base family.
 */
#include "periph/hssi/hssi_fpp_create_module.h"

#include "host/base/cfg.h"
#include "host/device/dev_device.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_rk_fpp_module.h"
#include "periph/hssi/hssi_rw_fpp_module.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_create_module"

PCC_MODULE* hssi_fpp_create_module(DEV_FAMILY_ENUM family) {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr) return nullptr;

  // A device record without basic information has no traits: the module is off by default.
  const DEV_BASIC_INFO* basic = device->get_basic_info();
  // The null test has to come first, since the trait lookup reads the device enum through the same
  // pointer.
  const bool enabled_by_default =
      basic != nullptr && DEV_PART_MANAGER::test_device_trait_of(basic->get_device_enum(), DEV_DEVICE_TRAIT_HSSI_PLACEMENT_MODULE);
  // The trait supplies just the default, so the option can still decide either way.
  if (!cfg_is_on("ftv_periphery_placement_module_hssi_enable", enabled_by_default)) return nullptr;

  // Switching on the base family lets derived families share its module; the choice rests on the
  // argument, not on the current device.
  switch (DEV_FAMILY_MANAGER::get_base_family_enum(family)) {
    case DEV_FAMILY_KOLVANEV:
      return hssi_new<HSSI_MODULE_KV>(HSSI_SOURCE);
    case DEV_FAMILY_RK:
      return hssi_new<HSSI_RK_FPP_MODULE>(HSSI_SOURCE);
    case DEV_FAMILY_RW:
      return hssi_new<HSSI_RW_FPP_MODULE>(HSSI_SOURCE);
    case DEV_FAMILY_TERMOLAV:
      return hssi_new<HSSI_MODULE>(HSSI_SOURCE);
    default:
      return nullptr;
  }
}
