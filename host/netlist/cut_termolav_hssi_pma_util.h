#pragma once
// Transceiver PMA utility of the compiler utility library for the TERMOLAV family: what the
// current device allows of the PMA's power supplies.

#include <vector>

#include "host/device/dev_device.h"

class CUT_TERMOLAV_HSSI_PMA_UTIL {
 public:
  // The process-wide utility.
  static CUT_TERMOLAV_HSSI_PMA_UTIL* get_util();

  // The voltages the supply may take on the current device, in the device database's order; none
  // without a current device or its basic information.
  std::vector<DEV_VOLTAGE_ENUM> get_legal_voltages_for_current_device(DEV_POWER_SUPPLY_ENUM supply) const;
};
