// A stand-in plug-in for the flow's failure paths: its module fails the pre-placement checks
// (with a posted error) when the option "test_plugin_fail_checks" is on, and raises an internal
// error from create_device when "test_plugin_internal_error" is on.
#include <string>

#include "host/base/cfg.h"
#include "host/device/dev_element.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_module.h"

namespace {

class TEST_PLUGIN_MODULE : public PCC_MODULE {
 public:
  const std::string& name() const override {
    static const std::string name("TEST_PLUGIN_MODULE");
    return name;
  }
  bool create_device() override {
    if (cfg_is_on("test_plugin_internal_error")) MSG_INTERNAL_ERROR::report("device model broken", "TEST", "tests/flows/test_plugin", __LINE__);
    return true;
  }
  bool pre_placement_legality_checks() override {
    if (!cfg_is_on("test_plugin_fail_checks")) return true;
    MSG_E* message = new MSG_E(nullptr);
    message->fill_args("Design needs %1!d! channels but the device has none/178001", 4);
    message->set_id(178001);
    message->post();
    delete message;
    return false;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PCC_MODULE* hssi_fpp_create_module(DEV_FAMILY_ENUM) {
  return new TEST_PLUGIN_MODULE();
}
