// Fixture of the TERMOLAV module tests: a generated device made current for a TERMOLAV
// compilation, and a TV module on it whose placer device already holds the core's side.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/devices/tv_generator.h"
#include "host/fpp/fpp_device.h"
#include "host/periph/cio_module.h"
#include "periph/hssi/hssi_module.h"
#include "tests/hssi/hssi_framework_fixture.h"

// The module with the state the tests look at made public.
class TEST_TV_MODULE : public HSSI_MODULE {
 public:
  using HSSI_MODULE::m_hip_pad_location_names;
  using HSSI_MODULE::m_location_to_cp_bonding_util;
  using HSSI_MODULE::m_hssi_err_msg;
  using HSSI_MODULE::m_num_refclk_locations;
  using HSSI_MODULE::m_refclk_rx_clusters;
  using HSSI_MODULE::m_refclk_tx_clusters;

  // A fresh placer device with the core's side, as for another compilation.
  void replace_fpp_device() {
    m_fpp_device = std::make_unique<FPP_DEVICE>();
    fpp_make_core_routing(m_fpp_device.get());
    CIO_PERIPH_MODULE::create_device(m_fpp_device.get(), DMGR_UTILITY::get_current_device());
  }
};

class TvModuleTest : public HssiFrameworkTest {
 protected:
  void TearDown() override {
    m_module.reset();
    HssiFrameworkTest::TearDown();
  }

  // Makes the generated device of the configuration current, its interface-table faults applied
  // to the compilation's device data.
  static void use_config(const TV_CONFIG& config) {
    DMGR_UTILITY::set_current_device(tv_generate_device(config, "TV-TEST",
                                                        std::make_unique<DEV_BASIC_INFO>(static_cast<DEV_DEVICE_ENUM>(601), DEV_FAMILY_TERMOLAV),
                                                        std::make_unique<DEV_PART_INFO>(static_cast<DEV_PART_ENUM>(6011))));
    use_families(DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV);
    tv_apply_device_data_faults(config, hssi_get_device_data());
  }
  static TV_CONFIG config(int strips, std::vector<TV_FAULT> faults = {}) {
    TV_CONFIG c;
    c.strips = strips;
    c.faults = std::move(faults);
    return c;
  }

  TEST_TV_MODULE* make_module() {
    m_module.reset(new TEST_TV_MODULE());
    fpp_make_core_routing(m_module->get_fpp_device());
    CIO_PERIPH_MODULE::create_device(m_module->get_fpp_device(), DMGR_UTILITY::get_current_device());
    return m_module.get();
  }
  // A module on a device of the configuration, after its device step.
  TEST_TV_MODULE* create_device(const TV_CONFIG& c) {
    use_config(c);
    TEST_TV_MODULE* module = make_module();
    EXPECT_TRUE(module->create_device());
    return module;
  }

  FPP_DEVICE* device() const { return m_module->get_fpp_device(); }
  static FPP_SYMBOL sym(const std::string& name) { return FPP_SYMBOL::lookup(name); }
  std::vector<FPP_LOCATION*> locations(const std::string& type) const { return device()->get_locations(sym(type)); }
  FPP_LOCATION* location(const std::string& name) const {
    for (FPP_LOCATION* l : device()->locations()) {
      if (l->name() == name) return l;
    }
    ADD_FAILURE() << "no location " << name;
    return nullptr;
  }
  // The names of the location's children, in order.
  static std::vector<std::string> child_names(const FPP_LOCATION* l) {
    std::vector<std::string> names;
    for (const FPP_LOCATION* c : l->children()) names.push_back(std::string(c->name()));
    return names;
  }
  // The name of the block location of an element under a cluster location ("" when none).
  static std::string block_under(const FPP_LOCATION* cluster, DEV_ELEMENT_ENUM element) {
    const FPP_LOCATION* block = cluster->child(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element));
    return block != nullptr ? std::string(block->name()) : std::string();
  }
  // How many resources of the name the location holds.
  static int resources_named(const FPP_LOCATION* l, const std::string& name) {
    int n = 0;
    for (const FPP_LOCATION::RESOURCE_REF& r : l->resources()) n += r.resource->name().text() == name ? 1 : 0;
    return n;
  }

  MODULE_PTR<TEST_TV_MODULE> m_module;
};
