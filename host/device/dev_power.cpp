/*
 * Converts power regions, supplies and voltages between their numbers and text or millivolts, and
 * collects the configured instance names of the current device. Voltage conversions scan one
 * constant table in either direction, while region and supply names are parsed as a prefix
 * followed by a decimal number. The valid voltages and the instance map both come from the current
 * device, so a device must be current before either is asked for.
 */
#include "host/device/dev_power.h"

#include <unordered_map>

#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"

namespace {

struct VOLTAGE_VALUE {
  int voltage;
  int millivolts;
  const char* user;
};
// Millivolt values must stay distinct, since the reverse look-up takes the first match. A voltage
// without a row converts to 0 mV and is left out of a supply's valid voltages.
constexpr VOLTAGE_VALUE k_voltage_values[] = {{8, 900, "0.9V"},   {10, 1000, "1.0V"}, {12, 1030, "1.03V"}, {14, 1100, "1.1V"}, {17, 950, "0.95V"},
                                              {16, 1120, "1.12V"}, {22, 1800, "1.8V"}, {26, 2500, "2.5V"}};

// The number after a prefix of a whole text, or -1.
int number_after(const std::string& text, const std::string& prefix) {
  // At most six digits may follow the prefix, which keeps std::stoi from overflowing; a bare
  // prefix is refused too.
  if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size() || text.size() > prefix.size() + 6) return -1;
  // Refuses signs and blanks, which std::stoi would accept, and trailing text, which it would
  // ignore.
  if (text.find_first_not_of("0123456789", prefix.size()) != std::string::npos) return -1;
  return std::stoi(text.substr(prefix.size()));
}

}  // namespace

const char* astr_get_debug_string(DEV_POWER_REGION_ENUM region) {
  // The names are kept for the life of the process because callers get a bare pointer into them; a
  // rehash of the map does not move its elements.
  static std::unordered_map<int, std::string> names;
  auto [it, inserted] = names.try_emplace(region);
  if (inserted) {
    const int r = region;
    if (r == 17) {
      it->second = "HSSI_LEFT";
    } else if (r == 18) {
      it->second = "HSSI_RIGHT";
    } else if (r >= DEV_POWER_REGION_FIRST_TILE && r < DEV_POWER_REGION_FIRST_TILE + DEV_POWER_REGION_TILE_COUNT) {
      it->second = "HSSI_TILE_" + std::to_string(r - DEV_POWER_REGION_FIRST_TILE);
    } else {
      it->second = "POWER_REGION_" + std::to_string(r);
    }
  }
  return it->second.c_str();
}

DEV_POWER_REGION_ENUM astr_get_dev_power_region_enum_by_string(const std::string& text) {
  if (text == "HSSI_LEFT") return static_cast<DEV_POWER_REGION_ENUM>(17);
  if (text == "HSSI_RIGHT") return static_cast<DEV_POWER_REGION_ENUM>(18);
  // "HSSI_TILE_5" gives region 25. "HSSI_TILE_130" is past the last tile, fails the next prefix as
  // well and ends as no region.
  if (const int k = number_after(text, "HSSI_TILE_"); k >= 0 && k < DEV_POWER_REGION_TILE_COUNT) {
    return static_cast<DEV_POWER_REGION_ENUM>(DEV_POWER_REGION_FIRST_TILE + k);
  }
  const int n = number_after(text, "POWER_REGION_");
  // Numbers that have a name of their own are refused in the generic form: "POWER_REGION_25" gives
  // no region, because region 25 is written "HSSI_TILE_5".
  const bool named_otherwise = n == 17 || n == 18 || (n >= DEV_POWER_REGION_FIRST_TILE && n < DEV_POWER_REGION_FIRST_TILE + DEV_POWER_REGION_TILE_COUNT);
  return n > 0 && !named_otherwise ? static_cast<DEV_POWER_REGION_ENUM>(n) : DEV_POWER_REGION_NONE;
}

DEV_POWER_SUPPLY_ENUM astr_get_dev_power_supply_enum_by_string(const std::string& text) {
  const int n = number_after(text, "POWER_SUPPLY_");
  // Both 0 and the -1 of a failed parse become no supply. User names such as "VCCT_TRB" are not
  // understood here.
  return n > 0 ? static_cast<DEV_POWER_SUPPLY_ENUM>(n) : DEV_POWER_SUPPLY_NONE;
}

const char* astr_get_user_string(DEV_POWER_SUPPLY_ENUM supply) {
  switch (static_cast<int>(supply)) {
    case 19:
      return "VCCT_TRB";
    case 21:
      return "VCCR_TRB";
    case 22:
      return "VCCH_TRB";
    case 23:
      return "VCCA_TRB";
    default:
      return astr_get_debug_string(supply);
  }
}

const char* dstr_get_user_string(DEV_VOLTAGE_ENUM voltage) {
  for (const VOLTAGE_VALUE& v : k_voltage_values) {
    if (v.voltage == voltage) return v.user;
  }
  return dstr_get_debug_string(voltage);
}

int DEV_VOLTAGE_INFO::voltage_enum_to_mv(DEV_VOLTAGE_ENUM voltage) {
  for (const VOLTAGE_VALUE& v : k_voltage_values) {
    if (v.voltage == voltage) return v.millivolts;
  }
  return 0;
}

DEV_VOLTAGE_ENUM DEV_VOLTAGE_INFO::voltage_mv_to_enum(int millivolts) {
  for (const VOLTAGE_VALUE& v : k_voltage_values) {
    if (v.millivolts == millivolts) return static_cast<DEV_VOLTAGE_ENUM>(v.voltage);
  }
  return DEV_VOLTAGE_INVALID;
}

std::vector<int> DEV_VOLTAGE_INFO::get_valid_voltages_of_power_supply(const DEV_PART_INFO* part, DEV_POWER_SUPPLY_ENUM supply) {
  (void)part;  // the stand-in's parts of a device share its voltages
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  std::vector<int> out;
  if (device == nullptr || device->get_basic_info() == nullptr) return out;
  for (DEV_VOLTAGE_ENUM v : device->get_basic_info()->get_legal_voltages(supply)) {
    // Legal voltages 10, 36 and 16 would give 1000 and 1120: 36 has no row in the table, so it is
    // skipped.
    if (const int mv = voltage_enum_to_mv(v); mv > 0) out.push_back(mv);
  }
  return out;
}

DBCM_DEVICE* DBCM_DEVICE::read_from_pdb(int part_number) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_basic_info() == nullptr || device->get_die_info() == nullptr ||
      static_cast<int>(device->get_basic_info()->get_device_enum()) != part_number) {
    return nullptr;
  }
  const DEV_DIE_INFO* die = device->get_die_info();
  const DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
  auto* out = new DBCM_DEVICE();
  for (const auto& [key, text] : die->string_data()) {
    if (key.second != DEV_DIE_STRING_CONFIG_INSTANCE_NAME) continue;
    const DYGR_PLACE_BLOCK* block = place->get_block(static_cast<int>(key.first));
    // Keys hold the gid unsigned; the cast restores the signed form that look-ups take, negative
    // for a block because bit 31 is set.
    if (block == nullptr) continue;
    // If two named blocks share a position, the one with the higher unsigned gid wins, as the map
    // is walked in ascending key order.
    out->m_instances.insert_or_assign({block->x, block->y, block->sub_location}, DBCM_INTENT_INSTANCE(text));
  }
  return out;
}

// The pointer refers into this object's map, so it must not be used after the object is deleted.
const DBCM_INTENT_INSTANCE* DBCM_DEVICE::get_instance_new(int x, int y, int z) const {
  const auto it = m_instances.find({x, y, z});
  return it != m_instances.end() ? &it->second : nullptr;
}
