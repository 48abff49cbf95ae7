#include "periph/hssi/hssi_connectivity_check.h"

#include "host/base/cfg.h"

bool HSSI_CONNECTIVITY_CHECK::run() {
  if (!is_enabled() || m_netlist == nullptr) return true;
  // The rules over the netlist's transceiver atoms are not built yet: nothing fails.
  return true;
}

bool HSSI_CONNECTIVITY_CHECK_TV::is_enabled() const {
  static const bool enabled = cfg_is_on("hssi_enable_connectivity_check_tv", true);
  return enabled;
}

bool HSSI_CONNECTIVITY_CHECK_RW::is_enabled() const {
  static const bool enabled = cfg_is_on("hssi_enable_connectivity_check_rw", true);
  return enabled;
}
