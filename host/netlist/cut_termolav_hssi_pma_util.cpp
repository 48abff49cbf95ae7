/*
 * Answers questions about transceiver supply voltages from two sources: the current device's
 * tables and the parameters stored on atoms. The legal voltages of a supply give the device's
 * default, and that default backs up the part's, so without a device the chain ends in an empty
 * list and DEV_VOLTAGE_AUTO. Atom parameters are reached through cga_current_interface(), with ids
 * formed as a base plus the supply's number. The utility object has no fields, so its answers
 * follow whatever device is current at the call.
 */
#include "host/netlist/cut_termolav_hssi_pma_util.h"

#include <cstdlib>
#include <string>

#include "host/netlist/cga.h"

// The function-local static is built on the first call and lives until the process exits, so
// callers must not delete the pointer.
CUT_TERMOLAV_HSSI_PMA_UTIL* CUT_TERMOLAV_HSSI_PMA_UTIL::get_util() {
  static CUT_TERMOLAV_HSSI_PMA_UTIL util;
  return &util;
}

std::vector<DEV_VOLTAGE_ENUM> CUT_TERMOLAV_HSSI_PMA_UTIL::get_legal_voltages_for_current_device(DEV_POWER_SUPPLY_ENUM supply) const {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_basic_info() == nullptr) return {};
  return device->get_basic_info()->get_legal_voltages(supply);
}

bool CUT_TERMOLAV_HSSI_PMA_UTIL::get_power_supply_voltage_for_hssi_atom(const CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply,
                                                                       std::vector<DEV_VOLTAGE_ENUM>& acceptable) const {
  // Cleared before the null check, so a failed call leaves none of the caller's earlier voltages
  // in the list.
  acceptable.clear();
  if (atom == nullptr) return false;
  std::string text;
  // Supply 18 reads string parameter 7018.
  const auto id = static_cast<CGA_STRING_DATA_ENUM>(CGA_STRING_HSSI_SUPPLY_VOLTAGES_BASE + static_cast<int>(supply));
  if (!cga_current_interface()->get_string_data(atom, id, &text)) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device != nullptr && device->get_basic_info() != nullptr) acceptable = device->get_basic_info()->get_legal_voltages(supply);
    // Still true when no device is current; the list is then empty.
    return true;
  }
  // "10,14" gives "10" (start 0, end 2), then "14" (start 3, end 5), and start 6 ends the loop. An
  // empty text makes one pass whose empty item is skipped.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    char* stop = nullptr;
    const long value = std::strtol(item.c_str(), &stop, 10);
    // strtol must stop at the item's end, so "14x" is dropped, as are 0 and 1000, which lie
    // outside 1 to 999.
    if (!item.empty() && stop != nullptr && *stop == '\0' && value > 0 && value < 1000) acceptable.push_back(static_cast<DEV_VOLTAGE_ENUM>(value));
    start = end + 1;
  }
  return true;
}

bool CUT_TERMOLAV_HSSI_PMA_UTIL::is_tx_cgb_bonded_mode(const CDB_ATOM_NODE* atom) {
  int mode = 0;
  return atom != nullptr && cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(5020), &mode) && mode == 1;
}

std::string CUT_TERMOLAV_HSSI_PMA_UTIL::get_user_string_for_power_supply(DEV_POWER_SUPPLY_ENUM supply) const {
  switch (static_cast<int>(supply)) {
    case 18:
      return "VCC_HSSI_RX";
    case 9:
      return "VCC_HSSI_TX";
    case 23:
      return "VCC_HSSI_PLL";
    case 22:
      return "VCC_HSSI_AUX";
    case 21:
      return "VCC_HSSI_CORE";
    default:
      return "power supply " + std::to_string(static_cast<int>(supply));
  }
}

DEV_VOLTAGE_ENUM CUT_TERMOLAV_HSSI_PMA_UTIL::get_default_voltage_for_current_part(DEV_POWER_SUPPLY_ENUM supply, int power_region) const {
  (void)power_region;  // the stand-in's parts have one default per supply
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DEV_PART_INFO* part = device != nullptr ? device->get_part_info() : nullptr;
  // DEV_VOLTAGE_AUTO marks a part without a default of its own.
  const DEV_VOLTAGE_ENUM own = part != nullptr ? part->get_default_voltage(supply) : DEV_VOLTAGE_AUTO;
  return own != DEV_VOLTAGE_AUTO ? own : get_default_voltage_for_current_device(supply);
}

bool CUT_TERMOLAV_HSSI_PMA_UTIL::set_supply_voltage_dependent_parameters(CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply,
                                                                        DEV_VOLTAGE_ENUM voltage) const {
  if (atom == nullptr) return false;
  // Supply 9 writes integer parameter 7109, apart from the list of accepted voltages at 7009.
  const auto id = static_cast<CGA_INT_DATA_ENUM>(CGA_INT_HSSI_SUPPLY_VOLTAGE_SETTING_BASE + static_cast<int>(supply));
  return cga_current_interface()->set_int_data(atom, id, static_cast<int>(voltage));
}

// The enum's numbers are no scale of the voltage (14 is 1100 mV, 17 is 950 mV), hence the table.
// When it returns false, *value is left as it was.
bool CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(DEV_VOLTAGE_ENUM voltage, int* value) {
  switch (static_cast<int>(voltage)) {
    case 10:
      *value = 1000;
      return true;
    case 14:
      *value = 1100;
      return true;
    case 17:
      *value = 950;
      return true;
    default:
      return false;
  }
}

DEV_VOLTAGE_ENUM CUT_TERMOLAV_HSSI_PMA_UTIL::get_default_voltage_for_current_device(DEV_POWER_SUPPLY_ENUM supply) const {
  const std::vector<DEV_VOLTAGE_ENUM> legal = get_legal_voltages_for_current_device(supply);
  return legal.empty() ? DEV_VOLTAGE_AUTO : legal.front();
}

bool CUT_TERMOLAV_HSSI_PMA_UTIL::is_power_based_on_data_rate() const {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  return device != nullptr && device->get_basic_info() != nullptr &&
         DEV_FAMILY_MANAGER::get_base_family_enum(device->get_basic_info()->get_family_enum()) == DEV_FAMILY_KOLVANEV;
}

BIG_TIME CUT_TERMOLAV_HSSI_PMA_UTIL::get_data_rate_from_hssi_buffer(const CDB_ATOM_NODE* atom) const {
  BIG_TIME rate;
  if (atom == nullptr || !cga_current_interface()->get_time_data(atom, static_cast<CGA_TIME_DATA_ENUM>(CUT_HSSI_BUFFER_DATA_RATE), &rate)) {
    return BIG_TIME("0 Mbps", true);
  }
  return rate;
}
