/*
 * Interns hierarchy paths, translates between assignment variables and their names, and reads
 * option values. HDB_INSTANCE_NAME::get() files a new path once in a process-wide table; find()
 * only looks there, while get_parent() and create_child() build a path and hand it to get(), so
 * equal paths give equal pointers. Option lookups pass such a pointer to the open revision's
 * manager, and HDB_INT_OPTION and HDB_LOCATION_OPTION turn the option found into a number or a
 * text.
 */
#include "host/assign/hdb.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "host/assign/acf.h"
#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dev_element.h"

namespace {

struct VARIABLE_NAME {
  ACF_VARIABLE_TYPE_ENUM variable;
  const char* name;
};
// Both directions of lookup scan this table, so a variable without a row has no name and cannot be
// found by one.
constexpr VARIABLE_NAME k_variable_names[] = {
    {ACF_PROJECT_SHOW_ENTITY_NAME, "PROJECT_SHOW_ENTITY_NAME"},
    {ACF_LOCATION, "LOCATION"},
    {ACF_IO_STANDARD, "IO_STANDARD"},
    {ACF_TRB_0PPM_CORE_CLOCK, "TRB_0PPM_CORE_CLOCK"},
    {ACF_XCVR_LOGICAL_INTERFACE, "XCVR_LOGICAL_INTERFACE"},
    {ACF_XCVR_RECONFIG_GROUP, "XCVR_RECONFIG_GROUP"},
    {ACF_AUTONOMOUS_PCIE_HIP, "AUTONOMOUS_PCIE_HIP"},
    {ACF_XCVR_VCCR_VCCT_VOLTAGE, "XCVR_VCCR_VCCT_VOLTAGE"},
    {ACF_XCVR_VCCH_VOLTAGE, "XCVR_VCCH_VOLTAGE"},
    {ACF_XCVR_FPLL_OUTPUT_PORT, "XCVR_FPLL_OUTPUT_PORT"},
};

// Every name made, for the life of the process: the names sit in a deque's blocks by serial (a
// name never moves; one allocation per block of names rather than one per name). The index is
// an open-addressed table of serial + 1 (0: empty slot), hashed by path and at most half full,
// so a path is held once and a name costs 8 bytes of index.
struct NAME_TABLE {
  std::deque<HDB_INSTANCE_NAME> names;
  // The size must stay a power of two, because slot_of() masks the hash with size - 1. Starting
  // with 64 zeroed slots lets a lookup run before any name exists.
  std::vector<uint32_t> slots = std::vector<uint32_t>(64, 0);
  std::unordered_map<const HDB_INSTANCE_NAME*, std::string> units;  // looked up, never iterated

  // The slot of `path`: the one holding its name, or the empty one where it would go.
  uint32_t& slot_of(std::string_view path) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = std::hash<std::string_view>()(path) & mask;; i = (i + 1) & mask) {
      uint32_t& slot = slots[i];
      if (slot == 0 || names[slot - 1].get_string_hpath() == path) return slot;
    }
  }
  void grow() {
    std::vector<uint32_t> old(slots.size() * 2, 0);
    old.swap(slots);
    // A serial is the name's position in the deque, so the index can be rebuilt from the names
    // alone. No path occurs twice, so each one lands in an empty slot.
    for (uint32_t serial = 0; serial < names.size(); ++serial) slot_of(names[serial].get_string_hpath()) = serial + 1;
  }
};

NAME_TABLE& name_table() {
  static NAME_TABLE table;
  return table;
}

}  // namespace

const char* acf_variable_name(ACF_VARIABLE_TYPE_ENUM variable) {
  for (const VARIABLE_NAME& v : k_variable_names)
    if (v.variable == variable) return v.name;
  return nullptr;
}

const char* acf_get_variable_ui_name_string(ACF_VARIABLE_TYPE_ENUM variable) {
  // The two pin texts are not in k_variable_names, so acf_variable_by_name() does not read them
  // back.
  switch (static_cast<int>(variable)) {
    case ACF_XCVR_VCCR_VCCT_VOLTAGE:
      return "VCCR_TRB/VCCT_TRB";
    case ACF_XCVR_VCCH_VOLTAGE:
      return "VCCH_TRB";
    default: {
      const char* name = acf_variable_name(variable);
      return name != nullptr ? name : "";
    }
  }
}

ACF_VARIABLE_TYPE_ENUM acf_variable_by_name(const std::string& name) {
  for (const VARIABLE_NAME& v : k_variable_names)
    if (gen_stricmp(v.name, name.c_str()) == 0) return v.variable;
  return ACF_VARIABLE_NONE;
}

bool acf_variable_includes_family(ACF_VARIABLE_TYPE_ENUM variable, int family) {
  if (variable != ACF_XCVR_FPLL_OUTPUT_PORT) return true;
  return family == DEV_FAMILY_RW || family == DEV_FAMILY_RK;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::get(const std::string& hpath) {
  if (hpath.empty()) return nullptr;
  NAME_TABLE& table = name_table();
  if (uint32_t slot = table.slot_of(hpath); slot != 0) return &table.names[slot - 1];
  const auto serial = static_cast<uint32_t>(table.names.size());
  HDB_INSTANCE_NAME* result = &table.names.emplace_back(hpath, serial);
  // The new name is in the deque by now, so grow() files it with the others and only the other
  // branch writes its slot. The 33rd name gives 66 > 64 and doubles the index to 128.
  if ((table.names.size()) * 2 > table.slots.size()) {
    table.grow();
  } else {
    table.slot_of(hpath) = serial + 1;
  }
  return result;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::find(std::string_view hpath) {
  if (hpath.empty()) return nullptr;
  NAME_TABLE& table = name_table();
  const uint32_t slot = table.slot_of(hpath);
  return slot != 0 ? &table.names[slot - 1] : nullptr;
}

const std::string& HDB_INSTANCE_NAME::get_unit_name_str() const {
  // Gives the method something to return by reference when the name has no entry.
  static const std::string none;
  const NAME_TABLE& table = name_table();
  const auto it = table.units.find(this);
  return it != table.units.end() ? it->second : none;
}

void HDB_INSTANCE_NAME::set_unit_name(const std::string& unit) {
  NAME_TABLE& table = name_table();
  // An empty unit removes the entry, so the table holds only names that have a unit.
  if (unit.empty()) {
    table.units.erase(this);
  } else {
    table.units[this] = unit;
  }
}

std::string HDB_INSTANCE_NAME::get_name() const {
  std::size_t bar = m_hpath.rfind('|');
  return bar == std::string::npos ? m_hpath : m_hpath.substr(bar + 1);
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::get_parent() const {
  std::size_t bar = m_hpath.rfind('|');
  // The prefix is interned if it was not yet: asking "top|ch0" for its parent may make the name
  // "top" and use up a serial.
  return bar == std::string::npos ? nullptr : get(m_hpath.substr(0, bar));
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_child(const HDB_INSTANCE_NAME* parent, const std::string& name, HDB_INSTANCE_NAME_FLAG,
                                                   int, bool, const HDB_SOURCE_COMPONENTS&) {
  // The flag, the unnamed arguments and the components play no part in the name; a null parent
  // makes `name` the whole path.
  if (parent == nullptr) return get(name);
  return parent->create_child(name);
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_child(const std::string& name) const {
  if (name.empty()) return nullptr;
  return get(m_hpath + "|" + name);
}

bool HDB_OPTION::get_int_value(long long* value) const {
  // Without this test an empty text would pass as 0, since strtoll() would leave `end` at the
  // terminator.
  if (m_value.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 reads "0x10" as 16 and "010" as 8. Overflow shows only in errno, hence the reset before
  // the call, and trailing text as in "5x" fails the test of `end`.
  long long v = std::strtoll(m_value.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  *value = v;
  return true;
}

bool HDB_OPTION::get_bool_value(bool* value) const { return cfg_parse_bool(m_value, value); }

HDB_OPTION* HDB_OPTION::generic_placement_resolution(const HDB_INSTANCE_NAME* instance,
                                                     ACF_VARIABLE_TYPE_ENUM variable, bool, int) {
  ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
  if (acf == nullptr || acf->get_revision_manager() == nullptr || instance == nullptr) return nullptr;
  return acf->get_revision_manager()->find_instance_option(instance, variable);
}

int HDB_INT_OPTION::get_int_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable) {
  const HDB_OPTION* option = HDB_OPTION::generic_placement_resolution(instance, variable);
  long long value = 0;
  // The range is tested on the long long, before the cast could change the value. An assigned -1
  // gives the same answer as no assignment.
  if (option == nullptr || !option->get_int_value(&value) || value < INT_MIN || value > INT_MAX) return -1;
  return static_cast<int>(value);
}

HDB_OPTION* HDB_LOCATION_OPTION::get_option(const HDB_INSTANCE_NAME* instance) {
  return HDB_OPTION::generic_placement_resolution(instance, ACF_LOCATION);
}

std::string HDB_LOCATION_OPTION::get_value(const HDB_OPTION* option) {
  return option != nullptr ? option->get_value_str() : std::string();
}
