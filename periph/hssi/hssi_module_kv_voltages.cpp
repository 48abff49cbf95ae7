// The KOLVANEV module's supply voltages after placement: for every transceiver supply and power
// region, whether a placed block needs the supply and at which voltage (the cells' power
// requirements, else the device's default; a reduced voltage for supply 21 when no buffer of the
// region runs above 3.2 Gbps on a device that allows it), written into the chip database.
#include "periph/hssi/hssi_module_kv.h"

#include <map>
#include <string>
#include <vector>

#include "host/assign/acf.h"
#include "host/base/big_time.h"
#include "host/device/dev_device.h"
#include "host/device/dev_power.h"
#include "host/device/dygr_place_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_module.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_kv_voltages"

namespace {

constexpr DEV_POWER_SUPPLY_ENUM supply(int s) { return static_cast<DEV_POWER_SUPPLY_ENUM>(s); }
constexpr int k_supplies[] = {18, 9, 23, 22, 21};  // KV_POWER_SUPPLY_SYMBOLS order
constexpr DEV_VOLTAGE_ENUM k_reduced_voltage = static_cast<DEV_VOLTAGE_ENUM>(17);
// A voltage assignment on a buffer keeps its strip off the reduced supply.
constexpr ACF_VARIABLE_TYPE_ENUM k_voltage_assignment = static_cast<ACF_VARIABLE_TYPE_ENUM>(987);

int voltage_value(DEV_VOLTAGE_ENUM voltage) {
  int value = 0;
  if (!CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(voltage, &value)) {
    hssi_internal_error("CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(required_voltage, &required_voltage_value)", HSSI_SOURCE, __LINE__);
  }
  return value;
}

// What the strips of one power region ask of one supply.
struct REGION_NEED {
  bool need = false;
  bool low = true;  // no buffer of the region runs above the threshold or has a voltage assignment
  DEV_VOLTAGE_ENUM voltage = DEV_VOLTAGE_AUTO;
  const FPP_CELL* requiring_cell = nullptr;  // the first cell that named the voltage
  bool conflict = false;
  std::string names;  // the region's supply locations, for the trace
};

// Where a placed cell sits, in the user's words: the one pin of the nearest cluster around it or
// of the nearest location around its own that holds pins (a buffer's channel), else its
// location's name.
std::string user_place(const FPP_CELL* cell) {
  static const FPP_SYMBOL io_pad = FPP_SYMBOL::use("IO_PAD");
  static const FPP_SYMBOL negative_pad = FPP_SYMBOL::use("NEGATIVE_PAD");
  // The location's pins without the negative pads: empty, one, or more.
  const auto pins = [](const FPP_LOCATION* l) {
    std::vector<const FPP_LOCATION*> out;
    for (const FPP_LOCATION* pad : l->descendants(io_pad)) {
      if (!pad->has_resource(negative_pad)) out.push_back(pad);
    }
    return out;
  };
  for (const FPP_CELL* c = cell; c != nullptr; c = c->parent()) {
    if (c->location() != nullptr && !pins(c->location()).empty()) return fpp_location_user_name(c->location());
  }
  if (cell->location() == nullptr) return cell->name();
  std::vector<FPP_LOCATION*> around;
  cell->location()->get_ancestors_with_type(FPP_NULL, around);
  for (const FPP_LOCATION* l : around) {
    const std::vector<const FPP_LOCATION*> found = pins(l);
    if (found.size() == 1) return std::string(found.front()->name());
    if (found.size() > 1) break;
  }
  return fpp_location_user_name(cell->location());
}

}  // namespace

bool HSSI_MODULE_KV::location_type_uses_power_supply(DEV_POWER_SUPPLY_ENUM power_supply, FPP_SYMBOL location_type) const {
  if (static_cast<int>(power_supply) == -1) hssi_internal_error("power_supply != DEV_POWER_SUPPLY_INVALID", HSSI_SOURCE, __LINE__);
  if (location_type == FPP_NULL) hssi_internal_error("location_type != FPP_NULL", HSSI_SOURCE, __LINE__);
  const bool buffer = location_type == element_symbol(1891) || location_type == element_symbol(1889);
  switch (static_cast<int>(power_supply)) {
    case 9:
      return buffer;
    case 18:
      return location_type == element_symbol(1854);
    case 21:
    case 22:
    case 23:
      return buffer || location_type == element_symbol(1851) || location_type == HSSI_REFCLK_CLUSTER;
    default:
      hssi_internal_error("Unknown power_type", HSSI_SOURCE, __LINE__);
  }
}

int HSSI_MODULE_KV::power_region_of_location(const FPP_LOCATION* location) const {
  if (location == nullptr) hssi_internal_error("loc != 0", HSSI_SOURCE, __LINE__);
  const int device_value = static_cast<int>(m_device->get_basic_info()->get_device_enum());
  const DEV_PART_ENUM part = m_device->get_part_info() != nullptr ? m_device->get_part_info()->get_part() : DEV_PART_GENERIC;
  if ((device_value == 37 || device_value == 40 || device_value == 45) && DEV_PART_MANAGER::get_pin_count_of(part) == 780) return 13;
  return location->x() != 0 ? 2 : 1;
}

bool HSSI_MODULE_KV::set_voltage_database_entries() {
  hssi_debug_printf("%s set_voltage_database_entries", trace_prefix());
  CUT_TERMOLAV_HSSI_PMA_UTIL* util = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util();
  CDB_CHIP_DB_ENTRY* chip = get_chip_db_entry();
  HSSI_ASSERT(chip != NULL);
  static const BIG_TIME threshold("3200 Mbps", true);
  const bool data_rate_based = util->is_power_based_on_data_rate();
  const FPP_SYMBOL tx_buf_type = element_symbol(1891);
  const FPP_SYMBOL rx_buf_type = element_symbol(1889);
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* blocks = hierarchy();
  const int family = static_cast<int>(m_device->get_basic_info()->get_family_enum());
  bool ok = true;
  for (std::size_t s = 0; s < std::size(k_supplies); ++s) {
    const DEV_POWER_SUPPLY_ENUM power_supply = supply(k_supplies[s]);
    const FPP_SYMBOL supply_symbol = power_supply_symbols()[s];
    // The supply locations (one per strip) by strip, and what each power region needs. The chip
    // database holds one voltage per supply and region, so the strips of a region are decided
    // together: a region needs the supply when one of its strips does, takes the voltage its
    // cells ask for, and gets the reduced voltage only when none of its strips has a fast buffer.
    std::map<int, int> region_of_strip;
    std::map<int, REGION_NEED> regions;
    for (FPP_LOCATION* power_supply_loc : m_fpp_device->get_locations(supply_symbol)) {
      if (power_supply_loc == nullptr) hssi_internal_error("power_supply_loc != NULL", HSSI_SOURCE, __LINE__);
      const int strip = power_supply_loc->gid();
      if (strip == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("hssi_strip_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
      const int region = power_region_of_location(power_supply_loc);
      if (region == DEV_POWER_REGION_NONE) hssi_internal_error("power_region != DEV_POWER_REGION_INVALID", HSSI_SOURCE, __LINE__);
      region_of_strip[strip] = region;
      REGION_NEED& need = regions[region];
      need.names += (need.names.empty() ? "" : ",") + std::string(power_supply_loc->name());
    }
    // Each powered location is looked at once and handed to its strip's region.
    for (FPP_SYMBOL loc_type : m_power_restriction_types) {
      if (loc_type == FPP_NULL) hssi_internal_error("loc_type != FPP_NULL", HSSI_SOURCE, __LINE__);
      if (!location_type_uses_power_supply(power_supply, loc_type)) continue;
      const bool buffer = loc_type == tx_buf_type || loc_type == rx_buf_type;
      for (FPP_LOCATION* loc : m_fpp_device->get_locations(loc_type)) {
        if (loc == nullptr) hssi_internal_error("loc != NULL", HSSI_SOURCE, __LINE__);
        int block = loc->gid();
        if (loc_type == HSSI_REFCLK_CLUSTER) {
          const std::vector<FPP_LOCATION*> child_locs = loc->descendants(IO_PAD);
          if (child_locs.empty()) continue;
          if (child_locs.size() != 2) hssi_internal_error("child_locs.size() == 2", HSSI_SOURCE, __LINE__);
          block = child_locs.front()->gid();
        }
        if (block == DEV_ILLEGAL_GLOBAL_ID || loc->get_cells().empty()) continue;
        const auto strip = region_of_strip.find(blocks->find_parent(block, static_cast<DEV_ELEMENT_ENUM>(706)));
        if (strip == region_of_strip.end()) continue;
        REGION_NEED& need = regions[strip->second];
        if (is_debug()) hssi_debug_printf("need power");
        need.need = true;
        for (const FPP_CELL* placed_cell : loc->get_cells()) {
          if (placed_cell == nullptr) hssi_internal_error("placed_cell != NULL", HSSI_SOURCE, __LINE__);
          if (buffer) {
            const CDB_ATOM_NODE* placed_atom = PCC_MODULE::get_atom_from_fpp_cell(placed_cell);
            if (placed_atom == nullptr) hssi_internal_error("placed_atom != NULL", HSSI_SOURCE, __LINE__);
            const int buffer_element = placed_atom->get_default_dev_element();
            if (buffer_element != 1889 && buffer_element != 1891) {
              hssi_internal_error(
                  "(placed_atom->get_atom_type() == CDB_ATOM_KOLVANEV_HSSI_PMA_RX_BUF_ENUM) || (placed_atom->get_atom_type() == "
                  "CDB_ATOM_KOLVANEV_HSSI_PMA_TX_BUF_ENUM)",
                  HSSI_SOURCE, __LINE__);
            }
            if (CUT_ACF_ASSIGNMENT_UTIL::get_option_from_acf(placed_atom, k_voltage_assignment) != nullptr ||
                util->get_data_rate_from_hssi_buffer(placed_atom) > threshold) {
              need.low = false;
            }
          }
          const FPP_REQUIREMENT* requirement = nullptr;
          for (const FPP_REQUIREMENT& r : placed_cell->requirements()) {
            if (r.name == supply_symbol) requirement = &r;
          }
          if (requirement == nullptr) continue;
          const DEV_VOLTAGE_ENUM required_voltage = dstr_get_dev_voltage_enum_by_string(requirement->value.text());
          if (need.voltage == DEV_VOLTAGE_AUTO) {
            if (required_voltage == DEV_VOLTAGE_AUTO) hssi_internal_error("required_voltage != DEV_VOLTAGE_AUTO", HSSI_SOURCE, __LINE__);
            need.voltage = required_voltage;
            need.requiring_cell = placed_cell;
          } else if (required_voltage != need.voltage && !need.conflict) {
            // Two strips of one region (a strip on its own cannot: the power restriction keeps
            // its cells on one voltage) ask for two voltages the region cannot give both.
            need.conflict = true;
            const auto name = [](const FPP_CELL* cell) {
              const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
              return atom != nullptr ? atom->get_string_hpath() : cell->name();
            };
            // The region by the pins of the two buffers, which the user knows (the device's
            // region name is no name of the part's).
            const std::string region_text = "the power region of " + user_place(placed_cell) + " and " + user_place(need.requiring_cell);
            MSG_POST* msg = hssi_make_msg_power_region_voltage_conflict(
                util->get_user_string_for_power_supply(power_supply), region_text,
                name(placed_cell), dstr_get_user_string(required_voltage), name(need.requiring_cell), dstr_get_user_string(need.voltage));
            msg->post();
            delete msg;
            ok = false;
          }
        }
      }
    }
    for (auto& [region, need] : regions) {
      const char* region_name = astr_get_debug_string(static_cast<DEV_POWER_REGION_ENUM>(region));
      DEV_VOLTAGE_ENUM voltage = need.voltage;
      if (data_rate_based && need.low && power_supply == supply(21)) {
        const int value = voltage_value(k_reduced_voltage);
        for (int s21 : {21, 19, 20}) chip->set_power_region_voltage(s21, region, value, 0);
        if (is_debug()) hssi_debug_printf("%s --> OPTIMIZED to %s", need.names.c_str(), dstr_get_debug_string(k_reduced_voltage));
        voltage = k_reduced_voltage;
      }
      if (need.need && !need.conflict) {
        if (is_debug()) hssi_debug_printf("%s Power supply %s <%s> ON", trace_prefix(), need.names.c_str(), region_name);
        if (voltage == DEV_VOLTAGE_AUTO) {
          const bool device_default = (family == 8 && power_supply == supply(9)) || (family == 17 && (power_supply == supply(9) || power_supply == supply(23)));
          voltage = device_default ? util->get_default_voltage_for_current_device(power_supply)
                                   : util->get_default_voltage_for_current_part(power_supply, region);
          hssi_debug_printf("%s --> DEFAULT to %s", need.names.c_str(), dstr_get_debug_string(voltage));
        } else if (is_debug()) {
          hssi_debug_printf("%s --> USER-SET to %s", need.names.c_str(), dstr_get_debug_string(voltage));
        }
        const int value = voltage_value(voltage);
        chip->set_power_region_voltage(power_supply, region, value, 0);
        if (power_supply == supply(21)) {
          chip->set_power_region_voltage(19, region, value, 0);
          chip->set_power_region_voltage(20, region, value, 0);
        }
      } else if (!need.need && is_debug()) {
        hssi_debug_printf("%s Power supply %s <%s> OFF", trace_prefix(), need.names.c_str(), region_name);
      }
      if (is_debug()) hssi_debug_printf("%s ---------------------------", trace_prefix());
    }
  }
  hssi_debug_printf("%s set_voltage_database_entries .. DONE", trace_prefix());
  return ok;
}
