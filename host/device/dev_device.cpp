/*
 * Holds the one current device and answers questions about devices, parts, families and the names
 * of enumeration values. A device owns its basic, part, timing and die data, and the basic data
 * reaches the die through a plain pointer that the device keeps up to date. Part and device traits
 * come from tables that are empty until the registration calls fill them, so those must run before
 * the queries; two part queries read the current device instead. The text functions look in
 * constant tables first and make numbered names for unlisted values, which are kept so that the
 * returned pointers stay valid.
 */
#include "host/device/dev_device.h"
#include "host/device/dev_pkg_info.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Takes over the basic and part data, either of which may be null, as the checks in later methods
// show. The timing data starts out default-made, and the die comes later through set_die_info.
DEV_DEVICE::DEV_DEVICE(std::string name, std::unique_ptr<DEV_BASIC_INFO> basic, std::unique_ptr<DEV_PART_INFO> part)
    : m_name(std::move(name)),
      m_basic(std::move(basic)),
      m_part(std::move(part)),
      m_timing(std::make_unique<DTM_TIMING_INFO>()) {}

// The body runs before the members are destroyed, so the package info is reset while the device's
// own data still exists.
DEV_DEVICE::~DEV_DEVICE() { dev_set_pkg_info(this, nullptr); }

// The device owns the die while the basic info only borrows it, so both must change together. The
// assignment destroys the former die, and the next line replaces the borrowed pointer before
// anything can read it again. A null die makes the basic info's element queries return null or an
// empty list.
void DEV_DEVICE::set_die_info(std::unique_ptr<DEV_DIE_INFO> die) {
  m_die = std::move(die);
  if (m_basic) m_basic->m_die = m_die.get();
}

const DEV_ELEMENT_DESC* DEV_BASIC_INFO::get_element_by_enum(DEV_ELEMENT_ENUM element) const {
  return m_die != nullptr ? m_die->get_element_desc_by_enum(element) : nullptr;
}

// Returns a reference, so the case without a die needs a vector that outlives the call; the static
// empty one serves.
const std::vector<const DEV_ELEMENT_DESC*>& DEV_BASIC_INFO::get_element_descs() const {
  static const std::vector<const DEV_ELEMENT_DESC*> none;
  return m_die != nullptr ? m_die->get_element_descs() : none;
}

// A supply without an entry gives a shared empty list. The lookup uses find because the method is
// const and must not add an entry.
const std::vector<DEV_VOLTAGE_ENUM>& DEV_BASIC_INFO::get_legal_voltages(DEV_POWER_SUPPLY_ENUM supply) const {
  static const std::vector<DEV_VOLTAGE_ENUM> none;
  auto it = m_voltages.find(supply);
  return it != m_voltages.end() ? it->second : none;
}

// DEV_VOLTAGE_AUTO means that no default is recorded for the supply.
DEV_VOLTAGE_ENUM DEV_PART_INFO::get_default_voltage(DEV_POWER_SUPPLY_ENUM supply) const {
  auto it = m_default_voltages.find(supply);
  return it != m_default_voltages.end() ? it->second : DEV_VOLTAGE_AUTO;
}

namespace {

// The owner is a local static: it is made on first use, and the device it holds at process end is
// destroyed with the other statics.
std::unique_ptr<DEV_DEVICE>& current_device() {
  static std::unique_ptr<DEV_DEVICE> device;
  return device;
}

// Both maps are keyed by the integer value of the enumeration. Entries are added or overwritten by
// the registration calls and are not removed here.
struct PART_TABLES {
  std::unordered_map<int, DEV_PART_MANAGER::TRAITS> devices;
  std::unordered_map<int, DEV_PART_MANAGER::PART_RECORD> parts;
};

// Made on the first call, so a registration that runs during static initialisation of another
// source file still finds the maps constructed.
PART_TABLES& part_tables() {
  static PART_TABLES tables;
  return tables;
}

// Returns null for an unregistered part. The pointer leads into the map and survives later
// registrations, since an unordered_map does not move its elements when it grows; registering the
// same part again changes the record in place.
const DEV_PART_MANAGER::PART_RECORD* find_part(DEV_PART_ENUM part) {
  const auto& parts = part_tables().parts;
  auto it = parts.find(part);
  return it == parts.end() ? nullptr : &it->second;
}

// A family that is its own base repeats itself in the base field, so a lookup needs no special
// case for it.
struct FAMILY_RECORD {
  DEV_FAMILY_ENUM family;
  DEV_FAMILY_ENUM base;
  const char* user_name;
};

// DEV_FAMILY_KOLVANEV_F17 is the one row whose base differs from the family: its base is
// DEV_FAMILY_KOLVANEV, while its user name stays "KOLVANEV F17".
constexpr FAMILY_RECORD k_families[] = {
    {DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV, "KOLVANEV"},
    {DEV_FAMILY_KOLVANEV_F17, DEV_FAMILY_KOLVANEV, "KOLVANEV F17"},
    {DEV_FAMILY_RK, DEV_FAMILY_RK, "RK"},
    {DEV_FAMILY_RW, DEV_FAMILY_RW, "RW"},
    {DEV_FAMILY_TERMOLAV, DEV_FAMILY_TERMOLAV, "TERMOLAV"},
};

const FAMILY_RECORD* find_family(DEV_FAMILY_ENUM family) {
  for (const FAMILY_RECORD& r : k_families) {
    if (r.family == family) return &r;
  }
  return nullptr;
}

struct ELEMENT_NAME {
  DEV_ELEMENT_ENUM element;
  const char* name;
};

// Builds the enumerator and its text from one word, so the two cannot drift apart: LC_PLL gives
// DEV_ELEMENT_LC_PLL and "LC_PLL".
#define HOST_ELEMENT_NAME(e) {DEV_ELEMENT_##e, #e}
// Elements left out here get a numbered name. A row's value must be at least 0 and below
// DEV_ELEMENT_MAX, because ELEMENT_STRINGS uses it as an index without a check. The row for 830 is
// written out, as it gives its element by number and not through the macro.
constexpr ELEMENT_NAME k_element_names[] = {
    HOST_ELEMENT_NAME(INVALID),
    HOST_ELEMENT_NAME(CORE_CLOCK_BUFFER),
    HOST_ELEMENT_NAME(CLKMUX_GROUP),
    HOST_ELEMENT_NAME(IO_INPUT_BUFFER),
    HOST_ELEMENT_NAME(IO_OUTPUT_BUFFER),
    HOST_ELEMENT_NAME(IO_PAD),
    HOST_ELEMENT_NAME(IO_PIN_GROUP),
    HOST_ELEMENT_NAME(HSSI_STRIP),
    HOST_ELEMENT_NAME(LC_PLL),
    HOST_ELEMENT_NAME(HSSI_REFCLK_BLOCK),
    {static_cast<DEV_ELEMENT_ENUM>(830), "HSSI_PMA_CHANNEL"},
    HOST_ELEMENT_NAME(HSSI_PCS_CHANNEL),
    HOST_ELEMENT_NAME(HSSI_10G_RX_PCS),
    HOST_ELEMENT_NAME(HSSI_RX_PCS_3),
    HOST_ELEMENT_NAME(HSSI_10G_TX_PCS),
    HOST_ELEMENT_NAME(HSSI_TX_PCS_3),
    HOST_ELEMENT_NAME(HSSI_SUPERBLOCK),
    HOST_ELEMENT_NAME(HSSI_FXMM_INTERFACE),
    HOST_ELEMENT_NAME(HSSI_PLL_AUX),
    HOST_ELEMENT_NAME(CMU_FPLL),
    HOST_ELEMENT_NAME(CDR_PLL),
    HOST_ELEMENT_NAME(HD_VELPE2_HIP_TOP),
    HOST_ELEMENT_NAME(HSSI_8G_RX_PCS),
    HOST_ELEMENT_NAME(HSSI_8G_TX_PCS),
    HOST_ELEMENT_NAME(HSSI_PMA_AUX),
    HOST_ELEMENT_NAME(HSSI_PMA_CDR_REFCLK_SELECT_MUX),
    HOST_ELEMENT_NAME(HSSI_PMA_RX_BUF),
    HOST_ELEMENT_NAME(HSSI_PMA_RX_DESER),
    HOST_ELEMENT_NAME(HSSI_PMA_TX_BUF),
    HOST_ELEMENT_NAME(HSSI_PMA_TX_CGB),
    HOST_ELEMENT_NAME(HSSI_PMA_TX_SER),
    HOST_ELEMENT_NAME(HSSI_REFCLK_DIVIDER),
    HOST_ELEMENT_NAME(HSSI_RX_PCS_PMA_INTERFACE),
    HOST_ELEMENT_NAME(HSSI_RX_PLD_PCS_INTERFACE),
    HOST_ELEMENT_NAME(HSSI_TX_PCS_PMA_INTERFACE),
    HOST_ELEMENT_NAME(HSSI_TX_PLD_PCS_INTERFACE),
    HOST_ELEMENT_NAME(HSSI_TX_PLL_3),
    HOST_ELEMENT_NAME(PLL_OUTPUT_COUNTER),
    HOST_ELEMENT_NAME(HSSI_PMA_LC_REFCLK_SELECT_MUX),
    HOST_ELEMENT_NAME(HSSI_PMA_CDR_PLL_RW),
    HOST_ELEMENT_NAME(HSSI_PMA_MASTER_CGB_RW),
    HOST_ELEMENT_NAME(HSSI_PMA_LC_PLL_RW),
    HOST_ELEMENT_NAME(HSSI_PMA_UC),
    HOST_ELEMENT_NAME(TEST_ATOM),
    HOST_ELEMENT_NAME(HSSI_GEN3_PCIE_HIP),
    HOST_ELEMENT_NAME(HSSI_PCIE_HIP_RW),
    HOST_ELEMENT_NAME(HSSI_CDR_ATT_REFCLK_SELECT_MUX),
    HOST_ELEMENT_NAME(HSSI_PMA_RX_ATT),
    HOST_ELEMENT_NAME(HSSI_ATT_TX_ELEMENT),
    HOST_ELEMENT_NAME(HSSI_PMA_TX_ATT),
};
#undef HOST_ELEMENT_NAME

// Both directions of the element names. The map is built from the finished vector, so a name that
// is printed for an element above 0 can also be read back.
struct ELEMENT_STRINGS {
  std::vector<std::string> names;  // indexed by element
  std::unordered_map<std::string, DEV_ELEMENT_ENUM> by_name;
  ELEMENT_STRINGS() : names(DEV_ELEMENT_MAX) {
    // The order of the three loops matters: numbered names fill every slot, listed names replace
    // some, and only then is the reverse map made. Element 830 is first "ELEMENT_830", then
    // "HSSI_PMA_CHANNEL", and only the second text finds it.
    for (int e = 0; e < DEV_ELEMENT_MAX; ++e) names[e] = "ELEMENT_" + std::to_string(e);
    for (const ELEMENT_NAME& n : k_element_names) names[n.element] = n.name;
    // Starts at 1, so the name of element 0 is not in the map and its lookup falls back to
    // DEV_ELEMENT_INVALID. If two elements had the same name, emplace would keep the lower one.
    for (int e = 1; e < DEV_ELEMENT_MAX; ++e) by_name.emplace(names[e], static_cast<DEV_ELEMENT_ENUM>(e));
  }
};

// Built once on first use and constant afterwards, so pointers into its strings hold until the
// statics are destroyed at process end.
const ELEMENT_STRINGS& element_strings() {
  static const ELEMENT_STRINGS strings;
  return strings;
}

}  // namespace

// Null until a device is set. The caller borrows the pointer and must not keep it across
// set_current_device.
DEV_DEVICE* DMGR_UTILITY::get_current_device() { return current_device().get(); }

// Destroys the former current device, which ends every pointer and reference taken from it.
// Passing null leaves no current device.
void DMGR_UTILITY::set_current_device(std::unique_ptr<DEV_DEVICE> device) { current_device() = std::move(device); }

// Registering a device again replaces its traits as a whole; they are not merged.
void DEV_PART_MANAGER::register_device(DEV_DEVICE_ENUM device, TRAITS traits) { part_tables().devices[device] = traits; }

void DEV_PART_MANAGER::register_part(DEV_PART_ENUM part, const PART_RECORD& record) { part_tables().parts[part] = record; }

// The trait is checked before it is used as an index. An unregistered device answers false, just
// like a registered one that lacks the trait.
bool DEV_PART_MANAGER::test_device_trait_of(DEV_DEVICE_ENUM device, DEV_DEVICE_TRAIT_ENUM trait) {
  if (trait < 0 || trait >= DEV_TRAIT_MAX) return false;
  const auto& devices = part_tables().devices;
  auto it = devices.find(device);
  return it != devices.end() && it->second.test(trait);
}

bool DEV_PART_MANAGER::test_part_trait_of(DEV_PART_ENUM part, DEV_PART_TRAIT_ENUM trait) {
  if (trait < 0 || trait >= DEV_TRAIT_MAX) return false;
  const PART_RECORD* r = find_part(part);
  return r != nullptr && r->traits.test(trait);
}

// This getter and the three after it share one pattern: an unregistered part gives a neutral value
// (NONE, 0 or an empty text), which a caller cannot tell from a record that holds the same value.
DEV_FAMILY_VARIANT_ENUM DEV_PART_MANAGER::get_family_variant_of(DEV_PART_ENUM part) {
  const PART_RECORD* r = find_part(part);
  return r != nullptr ? r->family_variant : DEV_FAMILY_VARIANT_NONE;
}

DEV_SPEED_GRADE_ENUM DEV_PART_MANAGER::get_speed_of(DEV_PART_ENUM part) {
  const PART_RECORD* r = find_part(part);
  return r != nullptr ? r->speed_grade : DEV_SPEED_GRADE_NONE;
}

int DEV_PART_MANAGER::get_pin_count_of(DEV_PART_ENUM part) {
  const PART_RECORD* r = find_part(part);
  return r != nullptr ? r->pin_count : 0;
}

std::string DEV_PART_MANAGER::get_ddb_package_file_suffix_of(DEV_PART_ENUM part) {
  const PART_RECORD* r = find_part(part);
  return r != nullptr ? r->package_suffix : std::string();
}

// A key without an entry gives -1, so that a recorded delay of 0 stays distinct; test for it
// before adding delays up.
int DTM_TIMING_INFO::get_integer_node_delay(const KEY& key) const {
  auto it = m_integer_delays.find(key);
  return it != m_integer_delays.end() ? it->second : -1;
}

// An unlisted family counts as its own base.
DEV_FAMILY_ENUM DEV_FAMILY_MANAGER::get_base_family_enum(DEV_FAMILY_ENUM family) {
  const FAMILY_RECORD* r = find_family(family);
  return r != nullptr ? r->base : family;
}

const char* DEV_FAMILY_MANAGER::get_user_string_name(DEV_FAMILY_ENUM family) {
  const FAMILY_RECORD* r = find_family(family);
  if (r != nullptr) return r->user_name;
  // Names of unlisted families are made once and kept, so the pointer stays valid.
  static std::unordered_map<int, std::string> others;
  // try_emplace adds an empty string only for a new value, and only then is the text built. Growth
  // of the map does not move its strings, so pointers handed out earlier stay good.
  auto [it, inserted] = others.try_emplace(family);
  if (inserted) it->second = "FAMILY_" + std::to_string(static_cast<int>(family));
  return it->second.c_str();
}

// The range check guards the vector index. The text for an out-of-range value is not an element
// name and reads back as DEV_ELEMENT_INVALID.
const char* dstr_get_debug_string(DEV_ELEMENT_ENUM element) {
  if (element < 0 || element >= DEV_ELEMENT_MAX) return "ELEMENT_OUT_OF_RANGE";
  return element_strings().names[element].c_str();
}

// The match is exact, including case. Unknown text gives DEV_ELEMENT_INVALID.
DEV_ELEMENT_ENUM dstr_get_dev_element_enum_by_string(const std::string& text) {
  const auto& by_name = element_strings().by_name;
  auto it = by_name.find(text);
  return it == by_name.end() ? DEV_ELEMENT_INVALID : it->second;
}

namespace {

struct VOLTAGE_NAME {
  int voltage;
  const char* name;
};
// Serves both directions. The numbers are enumeration values and do not follow the size of the
// voltage: 16 is "1_12V" but 17 is "0_95V", so they must not be compared as amounts.
constexpr VOLTAGE_NAME k_voltage_names[] = {{DEV_VOLTAGE_INVALID, "INVALID"}, {8, "0_9V"},  {10, "1_0V"}, {12, "1_03V"}, {14, "1_1V"}, {17, "0_95V"},
                                            {16, "1_12V"},  {22, "1_8V"}, {26, "2_5V"}, {DEV_VOLTAGE_AUTO, "AUTO"}};

}  // namespace

const char* dstr_get_debug_string(DEV_VOLTAGE_ENUM voltage) {
  for (const VOLTAGE_NAME& v : k_voltage_names) {
    if (v.voltage == voltage) return v.name;
  }
  static std::unordered_map<int, std::string> others;
  auto [it, inserted] = others.try_emplace(voltage);
  if (inserted) it->second = "VOLTAGE_" + std::to_string(static_cast<int>(voltage));
  return it->second.c_str();
}

DEV_VOLTAGE_ENUM dstr_get_dev_voltage_enum_by_string(const std::string& text) {
  for (const VOLTAGE_NAME& v : k_voltage_names) {
    if (text == v.name) return static_cast<DEV_VOLTAGE_ENUM>(v.voltage);
  }
  // Reads back the numbered form, such as "VOLTAGE_30" for 30. The prefix has 8 characters and the
  // text must be shorter than 17, which leaves 1 to 8 digits; 99999999 fits an int, so stoi cannot
  // overflow. Signs, spaces and a bare prefix are refused.
  if (text.rfind("VOLTAGE_", 0) == 0 && text.size() > 8 && text.find_first_not_of("0123456789", 8) == std::string::npos &&
      text.size() < 8 + 9) {
    return static_cast<DEV_VOLTAGE_ENUM>(std::stoi(text.substr(8)));
  }
  return DEV_VOLTAGE_INVALID;
}

// The debug text is the identifier-like form that can be read back; the user text is the one for
// display.
struct IO_STANDARD_NAME {
  DEV_IO_STANDARD_ENUM standard;
  const char* debug;
  const char* user;
};
constexpr IO_STANDARD_NAME k_io_standard_names[] = {{DEV_IO_STANDARD_LVCMOS_1_8V, "LVCMOS_1_8V", "1.8 V"},
                                                    {DEV_IO_STANDARD_LVDS, "LVDS", "LVDS"},
                                                    {DEV_IO_STANDARD_HCSL, "HCSL", "HCSL"},
                                                    {DEV_IO_STANDARD_HSSI_DIFFERENTIAL_IO, "HSSI_DIFFERENTIAL_IO", "High Speed Differential I/O"}};

const IO_STANDARD_NAME* io_standard_name(DEV_IO_STANDARD_ENUM standard) {
  for (const IO_STANDARD_NAME& n : k_io_standard_names) {
    if (n.standard == standard) return &n;
  }
  return nullptr;
}

const char* dstr_get_debug_string(DEV_IO_STANDARD_ENUM standard) {
  if (const IO_STANDARD_NAME* n = io_standard_name(standard)) return n->debug;
  static std::unordered_map<int, std::string> others;
  auto [it, inserted] = others.try_emplace(standard);
  if (inserted) it->second = "IO_STANDARD_" + std::to_string(static_cast<int>(standard));
  return it->second.c_str();
}

// An unlisted standard has no display text, so its numbered debug name is shown.
const char* dstr_get_user_string(DEV_IO_STANDARD_ENUM standard) {
  if (const IO_STANDARD_NAME* n = io_standard_name(standard)) return n->user;
  return dstr_get_debug_string(standard);
}

DEV_IO_STANDARD_ENUM dstr_get_dev_io_standard_enum_by_string(const std::string& text) {
  for (const IO_STANDARD_NAME& n : k_io_standard_names) {
    if (text == n.debug) return n.standard;
  }
  const std::string prefix = "IO_STANDARD_";
  // The same guard as for voltages, with a 12-character prefix: at most 8 digits follow, so stoi
  // stays in range. "IO_STANDARD_57" gives 57 whether or not that standard is listed.
  if (text.rfind(prefix, 0) == 0 && text.size() > prefix.size() && text.size() < prefix.size() + 9 &&
      text.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
    return static_cast<DEV_IO_STANDARD_ENUM>(std::stoi(text.substr(prefix.size())));
  }
  return DEV_IO_STANDARD_INVALID;
}

// Accepts three forms: the display text exactly, the debug name in either case, or the number of a
// listed standard. So "lvds" matches by its debug name, while "1.8 v" matches nothing because the
// display text "1.8 V" is compared with case.
DEV_IO_STANDARD_ENUM dstr_get_dev_io_standard_enum_by_user_text(const std::string& text) {
  const auto same = [&](const char* name) {
    const std::string n(name);
    // The sizes are compared first because std::equal reads as many characters from the text as
    // the name has. The casts are needed since toupper is undefined for negative char values.
    return n.size() == text.size() && std::equal(n.begin(), n.end(), text.begin(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
  };
  for (const IO_STANDARD_NAME& n : k_io_standard_names) {
    if (text == n.user || same(n.debug)) return n.standard;
  }
  // At most 8 digits, so stoi cannot overflow. Unlike the lookup by debug name, a number is
  // accepted only if the table lists it.
  if (!text.empty() && text.size() < 9 && text.find_first_not_of("0123456789") == std::string::npos) {
    const auto standard = static_cast<DEV_IO_STANDARD_ENUM>(std::stoi(text));
    if (io_standard_name(standard) != nullptr) return standard;
  }
  return DEV_IO_STANDARD_INVALID;
}

const char* dstr_get_user_string(DEV_SPEED_GRADE_ENUM speed_grade) {
  static std::unordered_map<int, std::string> texts;
  // Returns before the map is touched, so no number is made for the missing grade.
  if (speed_grade == DEV_SPEED_GRADE_NONE) return "";
  auto [it, inserted] = texts.try_emplace(speed_grade);
  if (inserted) it->second = std::to_string(static_cast<int>(speed_grade));
  return it->second.c_str();
}

namespace {

// Each caller passes a map of its own. The prefix is used only when a value is first seen, so two
// prefixes sharing a map would give the second caller the first one's text.
const char* numbered_name(std::unordered_map<int, std::string>& names, const char* prefix, int value) {
  auto [it, inserted] = names.try_emplace(value);
  if (inserted) it->second = prefix + std::to_string(value);
  return it->second.c_str();
}

}  // namespace

const char* astr_get_debug_string(DEV_PIN_BOOL_DATA_ENUM data) {
  static std::unordered_map<int, std::string> names;
  return numbered_name(names, "PIN_BOOL_DATA_", data);
}

const char* astr_get_debug_string(DEV_POWER_SUPPLY_ENUM supply) {
  static std::unordered_map<int, std::string> names;
  return numbered_name(names, "POWER_SUPPLY_", supply);
}

// Answers from the current device and not from the registered tables: a registered part that is
// not the current one gives DEV_DEVICE_NONE.
DEV_DEVICE_ENUM DEV_PART_MANAGER::get_device_of(DEV_PART_ENUM part) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_part_info() == nullptr || device->get_basic_info() == nullptr) return DEV_DEVICE_NONE;
  return device->get_part_info()->get_part() == part ? device->get_basic_info()->get_device_enum() : DEV_DEVICE_NONE;
}

// The current device's name serves as the ordering code, again only for its own part. Basic info
// is not needed here, unlike in get_device_of.
std::string DEV_PART_MANAGER::get_ordering_code_of(DEV_PART_ENUM part) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_part_info() == nullptr) return std::string();
  return device->get_part_info()->get_part() == part ? device->get_name() : std::string();
}
