#pragma once
// Power data of the device database: power regions, the parsing and user strings of supplies and
// regions, the valid voltages of a supply on a part with their millivolt values, and the
// block-configuration device whose instance names name the power regions of the transceiver
// tiles.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/device/dev_device.h"

// Power regions; 0 is no region. The stand-in names region 17 "HSSI_LEFT", 18 "HSSI_RIGHT",
// 20 + k "HSSI_TILE_<k>" (k < DEV_POWER_REGION_TILE_COUNT) and any other "POWER_REGION_<n>".
enum DEV_POWER_REGION_ENUM : int { DEV_POWER_REGION_NONE = 0 };
inline constexpr int DEV_POWER_REGION_FIRST_TILE = 20;
inline constexpr int DEV_POWER_REGION_TILE_COUNT = 130;

const char* astr_get_debug_string(DEV_POWER_REGION_ENUM region);
// The region of a debug name; 0 for any other text.
DEV_POWER_REGION_ENUM astr_get_dev_power_region_enum_by_string(const std::string& text);
// The supply of a debug name ("POWER_SUPPLY_<n>"); 0 for any other text.
DEV_POWER_SUPPLY_ENUM astr_get_dev_power_supply_enum_by_string(const std::string& text);
// The name a user knows a supply by: the RW transceiver supplies 19 "VCCT_TRB", 21 "VCCR_TRB",
// 22 "VCCH_TRB", 23 "VCCA_TRB"; the debug name for any other.
const char* astr_get_user_string(DEV_POWER_SUPPLY_ENUM supply);
// A voltage as a user reads it ("1.0V", "1.12V"); the debug name for a voltage without a value.
const char* dstr_get_user_string(DEV_VOLTAGE_ENUM voltage);

class DEV_VOLTAGE_INFO {
 public:
  // Millivolts of a voltage, 0 for one without a value; the voltage of a millivolt value,
  // DEV_VOLTAGE_INVALID for none.
  static int voltage_enum_to_mv(DEV_VOLTAGE_ENUM voltage);
  static DEV_VOLTAGE_ENUM voltage_mv_to_enum(int millivolts);
  // The valid voltages of a supply on the part, in millivolts, in the device database's order
  // (the current device's legal voltages of the supply); none without a current device.
  static std::vector<int> get_valid_voltages_of_power_supply(const DEV_PART_INFO* part, DEV_POWER_SUPPLY_ENUM supply);
};

// The block-configuration data of a part: an intent instance per configured block position. The
// stand-in reads the instance names that the device generator gave the current device's blocks
// (die string datum DEV_DIE_STRING_CONFIG_INSTANCE_NAME).
inline constexpr int DEV_DIE_STRING_CONFIG_INSTANCE_NAME = 40;

class DBCM_INTENT_INSTANCE {
 public:
  explicit DBCM_INTENT_INSTANCE(std::string name) : m_name(std::move(name)) {}
  const std::string& get_name() const { return m_name; }

 private:
  std::string m_name;
};

class DBCM_DEVICE {
 public:
  // The configuration data of a part, owned by the caller; null when the part is not the current
  // device's (the stand-in knows no other).
  static DBCM_DEVICE* read_from_pdb(int part_number);
  bool instance_exists(int x, int y, int z) const { return m_instances.count({x, y, z}) != 0; }
  // The instance at a position, or null.
  const DBCM_INTENT_INSTANCE* get_instance_new(int x, int y, int z) const;

 private:
  std::map<std::tuple<int, int, int>, DBCM_INTENT_INSTANCE> m_instances;
};
