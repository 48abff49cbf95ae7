// Fixture of the device-builder tests: a generated TERMOLAV device made current with its
// transceiver view built through the family utility, and a minimal module of the shared TV-RW
// layer whose port mappings are the layer's own.
#pragma once

#include <memory>
#include <string>

#include "host/device/dev_device.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_device_dump.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_device_builder.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fpp_common_symbols.h"
#include "periph/hssi/hssi_fpp_device_builder_if.h"
#include "periph/hssi/hssi_module_base.h"
#include "periph/hssi/hssi_util.h"
#include "tests/hssi/hssi_device_fixtures.h"
#include "tests/hssi/hssi_framework_fixture.h"

class BUILDER_TEST_MODULE : public HSSI_MODULE_BASE_TV_RW {
 public:
  const std::string& name() const override {
    static const std::string name = "BUILDER_TEST_MODULE";
    return name;
  }
};

class HssiDeviceBuilderTest : public HssiFrameworkTest {
 protected:
  // Makes a generated TERMOLAV device current (its table faults applied to the family's device
  // data, then `edit_tables`) and builds its transceiver view: TV mode, or RW mode with logical
  // port bundles.
  template <class EDIT = void (*)(HINF_DEVICE_DATA*)>
  void use_tv(const TV_CONFIG& config, bool rw, EDIT edit_tables = [](HINF_DEVICE_DATA*) {}) {
    DMGR_UTILITY::set_current_device(generate_tv_device(config));
    use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
    data = hssi_get_device_data();
    tv_apply_device_data_faults(config, data);
    edit_tables(data);
    hssi_get_util()->init_device_info(DMGR_UTILITY::get_current_device(), nullptr, rw, rw);
    info = hssi_get_util()->get_device_info();
  }

  // Runs the builder over an adapter of the view. Without a module the adapter works alone on
  // `fpp_device`; with one it works on the module's device. `rw` sets the adapter's three mode
  // flags.
  void build(FPP_DEVICE* fpp_device, PCC_MODULE* module, bool rw, bool use_common_hssi_to_pld_in = false) {
    HSSI_FPP_DEVICE_BUILDER_IF adapter(data, info, module, &symbols, fpp_device, rw, rw, rw);
    HSSI_DEVICE_BUILDER(data, info, &adapter, use_common_hssi_to_pld_in).build();
  }

  // The device the adapter builds alone, with the core's routing made first (as the flow does).
  // The core's routing and the I/O module's clusters come first, as in the host's flow.
  FPP_DEVICE* own_device() {
    fpp_make_core_routing(&own);
    CIO_PERIPH_MODULE::create_device(&own, DMGR_UTILITY::get_current_device());
    return &own;
  }

  // A module of the shared layer, its device with the core's routing and the I/O clusters.
  BUILDER_TEST_MODULE* make_module() {
    module.reset(new BUILDER_TEST_MODULE());
    fpp_make_core_routing(module->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
    return module.get();
  }

  FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) const { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }
  DEV_ELEMENT_ENUM element_of(uint32_t gid) const { return hssi_get_element_of_gid(info->get_die_info(), gid); }

  void TearDown() override {
    module.reset();
    HssiFrameworkTest::TearDown();
  }

  HINF_DEVICE_DATA* data = nullptr;
  HSSI_DEVICE_INFO* info = nullptr;
  HSSI_FPP_COMMON_SYMBOLS symbols;
  FPP_DEVICE own;
  MODULE_PTR<BUILDER_TEST_MODULE> module;
};
