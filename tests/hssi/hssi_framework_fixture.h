// Fixture of the module-framework tests: the stand-in host in its initial state (no device, no
// families, every element placeable, default directories), with helpers to make a part current.
#pragma once

#include <memory>
#include <string>

#include "host/assign/zhd_root.h"
#include "host/base/fio.h"
#include "host/device/dev_device.h"
#include "host/devices/part_table.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_util.h"
#include "tests/support/host_fixture.h"

// Deletes a module as the host does.
struct MODULE_DELETER {
  void operator()(PCC_MODULE* module) const { delete module; }
};
template <class T>
using MODULE_PTR = std::unique_ptr<T, MODULE_DELETER>;

class HssiFrameworkTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    PFLOW_ENV::get()->reset();
    PCC_ENV::get()->reset();
    PCC_TRANSLATOR::get()->reset();
    ZHD_ROOT::get()->set_zhd_mode(false);
    DMGR_UTILITY::set_current_device(nullptr);
    gen_reset_dir_paths();
  }

  void TearDown() override {
    hssi_destroy_util();
    hssi_destroy_device_data();
    DMGR_UTILITY::set_current_device(nullptr);
    PFLOW_ENV::get()->reset();
    HostTest::TearDown();
  }

  // Makes the part's device current and its family the compilation's base and user family.
  static void use_part(const std::string& name) {
    const PART_RECORD* part = find_part(name);
    ASSERT_NE(part, nullptr) << name;
    make_current_device(*part);
    use_families(DEV_FAMILY_MANAGER::get_base_family_enum(part->family), part->family);
  }

  static void use_families(DEV_FAMILY_ENUM base, DEV_FAMILY_ENUM user) {
    PFLOW_ENV::get()->set_base_family(base);
    PFLOW_ENV::get()->set_user_family(user);
  }
};
