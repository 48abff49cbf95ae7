#include "host/netlist/cut_termolav_hssi_pma_util.h"

CUT_TERMOLAV_HSSI_PMA_UTIL* CUT_TERMOLAV_HSSI_PMA_UTIL::get_util() {
  static CUT_TERMOLAV_HSSI_PMA_UTIL util;
  return &util;
}

std::vector<DEV_VOLTAGE_ENUM> CUT_TERMOLAV_HSSI_PMA_UTIL::get_legal_voltages_for_current_device(DEV_POWER_SUPPLY_ENUM supply) const {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_basic_info() == nullptr) return {};
  return device->get_basic_info()->get_legal_voltages(supply);
}
