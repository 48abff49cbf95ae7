// Device database: the current device, its basic and part information, the part manager's traits,
// the family manager, and the debug and user strings of device enumerations.
#pragma once

#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/device/dev_die_info.h"
#include "host/device/dev_element.h"

enum DEV_DEVICE_ENUM : int { DEV_DEVICE_NONE = 0 };
enum DEV_PART_ENUM : int { DEV_PART_GENERIC = 0 };
enum DEV_SPEED_GRADE_ENUM : int { DEV_SPEED_GRADE_NONE = 0 };
enum DEV_FAMILY_VARIANT_ENUM : int { DEV_FAMILY_VARIANT_NONE = 0 };

inline constexpr int DEV_TRAIT_MAX = 64;
enum DEV_DEVICE_TRAIT_ENUM : int {
  // The device has a transceiver periphery placement module.
  DEV_DEVICE_TRAIT_HSSI_PLACEMENT_MODULE = 13,
};
enum DEV_PART_TRAIT_ENUM : int {
  DEV_PART_TRAIT_ENGINEERING_SAMPLE = 13,
};

// Power supplies of the device; -1 is invalid.
enum DEV_POWER_SUPPLY_ENUM : int { DEV_POWER_SUPPLY_INVALID = -1, DEV_POWER_SUPPLY_NONE = 0 };

class DEV_BASIC_INFO {
 public:
  DEV_BASIC_INFO(DEV_DEVICE_ENUM device_enum, DEV_FAMILY_ENUM family) : m_device_enum(device_enum), m_family(family) {}
  DEV_DEVICE_ENUM get_device_enum() const { return m_device_enum; }
  DEV_FAMILY_ENUM get_family_enum() const { return m_family; }

  // The descriptor of an element of the device, or null when the device lacks the element.
  const DEV_ELEMENT_DESC* get_element_by_enum(DEV_ELEMENT_ENUM element) const;
  // Every element descriptor of the device, in the device's order.
  const std::vector<const DEV_ELEMENT_DESC*>& get_element_descs() const;

  // The voltages a supply may take on this device, in the database's order; none when unlisted.
  const std::vector<DEV_VOLTAGE_ENUM>& get_legal_voltages(DEV_POWER_SUPPLY_ENUM supply) const;
  void set_legal_voltages(DEV_POWER_SUPPLY_ENUM supply, std::vector<DEV_VOLTAGE_ENUM> voltages) { m_voltages[supply] = std::move(voltages); }
  // Every supply with its legal voltages, by supply.
  const std::map<int, std::vector<DEV_VOLTAGE_ENUM>>& legal_voltages() const { return m_voltages; }

 private:
  friend class DEV_DEVICE;
  DEV_DEVICE_ENUM m_device_enum;
  DEV_FAMILY_ENUM m_family;
  const DEV_DIE_INFO* m_die = nullptr;
  std::map<int, std::vector<DEV_VOLTAGE_ENUM>> m_voltages;
};

class DEV_PART_INFO {
 public:
  explicit DEV_PART_INFO(DEV_PART_ENUM part) : m_part(part) {}
  DEV_PART_ENUM get_part() const { return m_part; }

  // A supply's default voltage that the part records of its own; DEV_VOLTAGE_AUTO when it
  // records none (the part then takes the device's default).
  DEV_VOLTAGE_ENUM get_default_voltage(DEV_POWER_SUPPLY_ENUM supply) const;
  void set_default_voltage(DEV_POWER_SUPPLY_ENUM supply, DEV_VOLTAGE_ENUM voltage) { m_default_voltages[supply] = voltage; }

 private:
  DEV_PART_ENUM m_part;
  std::map<int, DEV_VOLTAGE_ENUM> m_default_voltages;
};

// Timing data of the device: integer node delays keyed by twelve integers (the timing model's
// node, its conditions and its position words). The device generators fill the entries their
// family's rules read.
class DTM_TIMING_INFO {
 public:
  using KEY = std::array<int, 12>;
  // The entry of the key; -1 when the model has none.
  int get_integer_node_delay(const KEY& key) const;
  void set_integer_node_delay(const KEY& key, int value) { m_integer_delays[key] = value; }

 private:
  std::map<KEY, int> m_integer_delays;
};

class DEV_DEVICE {
 public:
  // `basic` and `part` may be null: a device record may lack either.
  DEV_DEVICE(std::string name, std::unique_ptr<DEV_BASIC_INFO> basic, std::unique_ptr<DEV_PART_INFO> part);
  ~DEV_DEVICE();
  DEV_DEVICE(const DEV_DEVICE&) = delete;
  DEV_DEVICE& operator=(const DEV_DEVICE&) = delete;

  const std::string& get_name() const { return m_name; }
  DEV_BASIC_INFO* get_basic_info() const { return m_basic.get(); }
  DEV_PART_INFO* get_part_info() const { return m_part.get(); }
  DTM_TIMING_INFO* get_timing_info() const { return m_timing.get(); }
  // The die and the pads; a device record without blocks has neither (null).
  DEV_DIE_INFO* get_die_info() const { return m_die.get(); }
  DEV_PAD_INFO* get_pad_info() const { return m_pads.get(); }

  // Gives the device its die and pads (device generators).
  void set_die_info(std::unique_ptr<DEV_DIE_INFO> die);
  void set_pad_info(std::unique_ptr<DEV_PAD_INFO> pads) { m_pads = std::move(pads); }

 private:
  std::string m_name;
  std::unique_ptr<DEV_BASIC_INFO> m_basic;
  std::unique_ptr<DEV_PART_INFO> m_part;
  std::unique_ptr<DTM_TIMING_INFO> m_timing;
  std::unique_ptr<DEV_DIE_INFO> m_die;
  std::unique_ptr<DEV_PAD_INFO> m_pads;
};

// The current device of the compilation. The utility owns it.
class DMGR_UTILITY {
 public:
  static DEV_DEVICE* get_current_device();
  // Replaces (and destroys) the current device; null clears it.
  static void set_current_device(std::unique_ptr<DEV_DEVICE> device);
};

// Traits, family variant and speed grade per device and part, as the device database records
// them. Unregistered devices and parts have no traits, variant 0 and speed grade 0.
class DEV_PART_MANAGER {
 public:
  using TRAITS = std::bitset<DEV_TRAIT_MAX>;
  struct PART_RECORD {
    TRAITS traits;
    DEV_FAMILY_VARIANT_ENUM family_variant = DEV_FAMILY_VARIANT_NONE;
    DEV_SPEED_GRADE_ENUM speed_grade = DEV_SPEED_GRADE_NONE;
    int pin_count = 0;           // pins of the part's package; 0 when unknown
    std::string package_suffix;  // the package file's suffix ("A", "B"); "" when unknown
  };

  static void register_device(DEV_DEVICE_ENUM device, TRAITS traits);
  static void register_part(DEV_PART_ENUM part, const PART_RECORD& record);

  static bool test_device_trait_of(DEV_DEVICE_ENUM device, DEV_DEVICE_TRAIT_ENUM trait);
  static bool test_part_trait_of(DEV_PART_ENUM part, DEV_PART_TRAIT_ENUM trait);
  static DEV_FAMILY_VARIANT_ENUM get_family_variant_of(DEV_PART_ENUM part);
  static DEV_SPEED_GRADE_ENUM get_speed_of(DEV_PART_ENUM part);
  // The package's pin count and package-file suffix of a part (0 and "" when unregistered).
  static int get_pin_count_of(DEV_PART_ENUM part);
  static std::string get_ddb_package_file_suffix_of(DEV_PART_ENUM part);
  // The device of a part: the current device's number when the part is the current device's
  // part, DEV_DEVICE_NONE otherwise (the stand-in keeps no part-to-device table).
  static DEV_DEVICE_ENUM get_device_of(DEV_PART_ENUM part);
  // The ordering code of a part: the current device's name when the part is the current
  // device's part, "" otherwise.
  static std::string get_ordering_code_of(DEV_PART_ENUM part);
};

// Device families: the base family that a (user) family belongs to, and its user-visible name.
// A family the database does not list is its own base family.
class DEV_FAMILY_MANAGER {
 public:
  static DEV_FAMILY_ENUM get_base_family_enum(DEV_FAMILY_ENUM family);
  static const char* get_user_string_name(DEV_FAMILY_ENUM family);
};

// Boolean pin data of the device database (what a pin can be used for); -1 is none.
enum DEV_PIN_BOOL_DATA_ENUM : int { DEV_PIN_BOOL_DATA_NONE = -1 };

// Debug strings of pin data and power supplies: "PIN_BOOL_DATA_<n>", "POWER_SUPPLY_<n>".
const char* astr_get_debug_string(DEV_PIN_BOOL_DATA_ENUM data);
const char* astr_get_debug_string(DEV_POWER_SUPPLY_ENUM supply);

// Debug string of a device element: its enumerator name without the "DEV_ELEMENT_" prefix
// ("IO_PAD", "HSSI_PMA_TX_CGB"), "ELEMENT_<n>" for elements without a name here. Stable for the
// process.
const char* dstr_get_debug_string(DEV_ELEMENT_ENUM element);
// The element whose debug string is `text`; DEV_ELEMENT_INVALID when none.
DEV_ELEMENT_ENUM dstr_get_dev_element_enum_by_string(const std::string& text);
// Debug string of a voltage: "1_0V" (10), "1_1V" (14), "AUTO" (36), "INVALID" (0), else
// "VOLTAGE_<n>"; and the voltage of such a text (DEV_VOLTAGE_INVALID for any other text).
const char* dstr_get_debug_string(DEV_VOLTAGE_ENUM voltage);
DEV_VOLTAGE_ENUM dstr_get_dev_voltage_enum_by_string(const std::string& text);
// I/O standards (`DEV_IO_STANDARD_ENUM`, an open enumeration of the device database): the few
// that the stand-in's pins name, with a debug string ("HSSI_DIFFERENTIAL_IO") and a user string
// ("High Speed Differential I/O"). Any other value's debug string is "IO_STANDARD_<n>" and its user
// string the same.
enum DEV_IO_STANDARD_ENUM : int {
  DEV_IO_STANDARD_INVALID = 0,
  DEV_IO_STANDARD_LVCMOS_1_8V = 2,
  DEV_IO_STANDARD_LVDS = 3,
  DEV_IO_STANDARD_HCSL = 4,
  DEV_IO_STANDARD_HSSI_DIFFERENTIAL_IO = 61,
};
const char* dstr_get_debug_string(DEV_IO_STANDARD_ENUM standard);
const char* dstr_get_user_string(DEV_IO_STANDARD_ENUM standard);
// The standard whose debug string is `text` ("IO_STANDARD_<n>" too); DEV_IO_STANDARD_INVALID when
// none.
DEV_IO_STANDARD_ENUM dstr_get_dev_io_standard_enum_by_string(const std::string& text);
// The standard a user names by its user string, its debug string (any case) or its number;
// DEV_IO_STANDARD_INVALID when the text names none of the named standards.
DEV_IO_STANDARD_ENUM dstr_get_dev_io_standard_enum_by_user_text(const std::string& text);
// User string of a speed grade: its number, "" for none.
const char* dstr_get_user_string(DEV_SPEED_GRADE_ENUM speed_grade);
