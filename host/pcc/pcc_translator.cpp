/*
 * Turns device elements and ports into placement symbols and back, and finds the text a user sees
 * for a symbol. One process-wide translator builds each symbol on first request and caches it,
 * while a separate withdrawn flag decides whether an element is visible. The descriptions sit in
 * their own process-wide map and do not pass through the translator, so withdrawing an element
 * leaves its user text intact. A description lookup goes from registered text through elements and
 * voltages to cluster types and stops at the first kind that matches.
 */
#include "host/pcc/pcc_translator.h"

#include <string>
#include <unordered_map>

#include "host/device/dbs_translator.h"
#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/device/dev_power.h"
#include "host/device/hinf_device_data.h"
#include "host/pcc/pcc_user_descriptions.h"

namespace {

// Packs type and index into one map key: type 3 with index 5 gives 3 * 65536 + 5 = 196613. Keys
// stay distinct only while the type fits in 16 bits, because higher bits are shifted out.
uint32_t port_key(int type, uint16_t index) { return (static_cast<uint32_t>(type) << 16) | index; }

FPP_SYMBOL port_symbol(const char* name, uint16_t index) {
  // Bit 0 keeps the bare name, so a single-bit port and the first bit of a bus are written alike;
  // index 2 of a port named P gives P[2].
  if (index == 0) return FPP_SYMBOL::use(name);
  return FPP_SYMBOL::use(std::string(name) + "[" + std::to_string(index) + "]");
}

}  // namespace

// Both tables have one slot per element number below DEV_ELEMENT_MAX, so an element serves
// directly as the index once its range is known to be good.
PCC_TRANSLATOR::PCC_TRANSLATOR() : m_element_symbols(DEV_ELEMENT_MAX), m_withdrawn(DEV_ELEMENT_MAX, false) {}

// Withdrawals made through this shared instance are seen by every caller until they are undone or
// reset() runs.
PCC_TRANSLATOR* PCC_TRANSLATOR::get() {
  static PCC_TRANSLATOR translator;
  return &translator;
}

FPP_SYMBOL PCC_TRANSLATOR::dev_element_enum_to_symbol(DEV_ELEMENT_ENUM element) {
  // The range tests must come before the element is used as an index. The withdrawn test comes
  // before the cache, so a symbol built earlier is hidden as well.
  if (element <= DEV_ELEMENT_INVALID || element >= DEV_ELEMENT_MAX || m_withdrawn[element]) return FPP_NULL;
  FPP_SYMBOL& s = m_element_symbols[element];
  if (!s) s = FPP_SYMBOL::use(dstr_get_debug_string(element));
  return s;
}

DEV_ELEMENT_ENUM PCC_TRANSLATOR::symbol_to_dev_element_enum(FPP_SYMBOL symbol) {
  if (!symbol) return DEV_ELEMENT_INVALID;
  DEV_ELEMENT_ENUM element = dstr_get_dev_element_enum_by_string(symbol.text());
  // The invalid value is tested first so that it is never used as an index. A withdrawn element
  // reads as invalid, which keeps this direction in step with dev_element_enum_to_symbol.
  if (element == DEV_ELEMENT_INVALID || m_withdrawn[element]) return DEV_ELEMENT_INVALID;
  return element;
}

FPP_SYMBOL PCC_TRANSLATOR::iport_enum_to_symbol(DB_INPUT_PORT_TYPE type, uint16_t index) {
  // try_emplace leaves an existing entry alone and otherwise adds a null symbol, which the next
  // line fills, so the name is built once per type and index.
  auto [it, inserted] = m_iport_symbols.try_emplace(port_key(type, index));
  if (inserted) it->second = port_symbol(DBS_TRANSLATOR::get_iport_type_name(type), index);
  return it->second;
}

FPP_SYMBOL PCC_TRANSLATOR::oport_enum_to_symbol(DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  // Outputs need their own map, since an input type and an output type with the same number would
  // give the same key.
  auto [it, inserted] = m_oport_symbols.try_emplace(port_key(type, index));
  if (inserted) it->second = port_symbol(DBS_TRANSLATOR::get_oport_type_name(type), index);
  return it->second;
}

// For a withdrawn or out-of-range element the first half is null while the port symbol is still
// filled in, so a caller has to test the first half.
FPP_SYMBOL_PAIR PCC_TRANSLATOR::iport_enum_to_symbol_pair(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) {
  return {dev_element_enum_to_symbol(element), iport_enum_to_symbol(type, index)};
}

FPP_SYMBOL_PAIR PCC_TRANSLATOR::oport_enum_to_symbol_pair(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  return {dev_element_enum_to_symbol(element), oport_enum_to_symbol(type, index)};
}

void PCC_TRANSLATOR::set_element_placeable(DEV_ELEMENT_ENUM element, bool placeable) {
  if (element <= DEV_ELEMENT_INVALID || element >= DEV_ELEMENT_MAX) return;
  m_withdrawn[element] = !placeable;
}

// Cached symbols are kept, because an element's name does not depend on its withdrawn flag; a
// restored element gets the same symbol back.
void PCC_TRANSLATOR::reset() { m_withdrawn.assign(DEV_ELEMENT_MAX, false); }

namespace {

// The database's user names of elements.
struct ELEMENT_USER_NAME {
  // Held as int so that the table can mix named enumerators with plain numbers.
  int element;
  const char* name;
};
// Several elements share one name, such as "PCI Express hard IP", so a name cannot be turned back
// into an element.
constexpr ELEMENT_USER_NAME k_element_user_names[] = {
    {DEV_ELEMENT_CORE_CLOCK_BUFFER, "core clock buffer"},
    {DEV_ELEMENT_CLKMUX_GROUP, "core clock mux"},
    {DEV_ELEMENT_IO_INPUT_BUFFER, "I/O input buffer"},
    {DEV_ELEMENT_IO_OUTPUT_BUFFER, "I/O output buffer"},
    {DEV_ELEMENT_IO_PAD, "I/O pin"},
    {DEV_ELEMENT_IO_PIN_GROUP, "I/O pin group"},
    {DEV_ELEMENT_HSSI_STRIP, "transceiver strip"},
    {DEV_ELEMENT_LC_PLL, "LC PLL"},
    {818, "fractional PLL"},
    {DEV_ELEMENT_HSSI_REFCLK_BLOCK, "reference clock block"},
    {DEV_ELEMENT_HSSI_PCS_CHANNEL, "PCS channel"},
    {DEV_ELEMENT_HSSI_10G_RX_PCS, "10G receive PCS"},
    {DEV_ELEMENT_HSSI_RX_PCS_3, "receive PCS"},
    {DEV_ELEMENT_HSSI_10G_TX_PCS, "10G transmit PCS"},
    {DEV_ELEMENT_HSSI_TX_PCS_3, "transmit PCS"},
    {DEV_ELEMENT_HSSI_SUPERBLOCK, "transceiver block"},
    {DEV_ELEMENT_HSSI_FXMM_INTERFACE, "HSSI FXMM Interface"},
    {DEV_ELEMENT_HSSI_PLL_AUX, "PLL auxiliary block"},
    {DEV_ELEMENT_RAM_SLICE, "RAM slice"},
    {DEV_ELEMENT_LCELL, "logic cell"},
    {DEV_ELEMENT_CORE_REGISTER, "core register"},
    {DEV_ELEMENT_CMU_FPLL, "CMU fractional PLL"},
    {DEV_ELEMENT_CDR_PLL, "Channel PLL"},
    {DEV_ELEMENT_HD_VELPE2_HIP_TOP, "PCI Express hard IP"},
    {DEV_ELEMENT_HSSI_8G_RX_PCS, "8G receive PCS"},
    {DEV_ELEMENT_HSSI_8G_TX_PCS, "8G transmit PCS"},
    {DEV_ELEMENT_HSSI_PMA_AUX, "transceiver auxiliary block"},
    {DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, "Channel PLL reference clock select"},
    {DEV_ELEMENT_HSSI_PMA_RX_BUF, "receive buffer"},
    {DEV_ELEMENT_HSSI_PMA_RX_DESER, "deserializer"},
    {DEV_ELEMENT_HSSI_PMA_TX_BUF, "transmit buffer"},
    {DEV_ELEMENT_HSSI_PMA_TX_CGB, "transmit clock divider"},
    {DEV_ELEMENT_HSSI_PMA_TX_SER, "serializer"},
    {DEV_ELEMENT_HSSI_REFCLK_DIVIDER, "reference clock divider"},
    {DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, "receive PCS-PMA interface"},
    {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, "receive core-PCS interface"},
    {DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, "transmit PCS-PMA interface"},
    {DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, "transmit core-PCS interface"},
    {DEV_ELEMENT_HSSI_TX_PLL_3, "transmit PLL"},
    {DEV_ELEMENT_PLL_OUTPUT_COUNTER, "PLL output counter"},
    {1937, "CMU fractional PLL reference clock select"},
    {1938, "HSSI FXMM Interface"},
    {1941, "PCI Express hard IP"},
    {DEV_ELEMENT_HSSI_PMA_CDR_PLL_RW, "Channel PLL"},
    {DEV_ELEMENT_HSSI_PMA_MASTER_CGB_RW, "master clock divider"},
    {DEV_ELEMENT_HSSI_PMA_LC_PLL_RW, "LC PLL"},
    {DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, "LC PLL reference clock select"},
    {DEV_ELEMENT_HSSI_PMA_UC, "transceiver microcontroller"},
    {DEV_ELEMENT_TEST_ATOM, "test block"},
    {DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, "PCI Express hard IP"},
    {DEV_ELEMENT_HSSI_PCIE_HIP_RW, "PCI Express hard IP"},
    {DEV_ELEMENT_HSSI_CDR_ATT_REFCLK_SELECT_MUX, "ATT reference clock select"},
    {DEV_ELEMENT_HSSI_PMA_RX_ATT, "ATT receive buffer"},
    {DEV_ELEMENT_HSSI_ATT_TX_ELEMENT, "ATT transmitter"},
    {DEV_ELEMENT_HSSI_PMA_TX_ATT, "ATT transmit buffer"},
    {1884, "PIPE receive clock"},
    {1885, "PIPE receive stage"},
    {1886, "PIPE interface"},
    {1907, "transmit PLL reference clock select"},
    {1853, "IQTXRX clock input"},
};

// The database's user name of an element; null for one without.
const char* element_user_name(DEV_ELEMENT_ENUM element) {
  // The first matching row wins, so a second row for the same element would have no effect.
  for (const ELEMENT_USER_NAME& e : k_element_user_names) {
    if (e.element == element) return e.name;
  }
  return nullptr;
}

// The user's name of a cluster type of the transceiver interface data (the floorplanner's words
// where it registers the type too, so that a text reads the same before and after it did); null
// for one without.
const char* cluster_user_name(HINF_CLUSTER_TYPE_ENUM type) {
  switch (type) {
    case HINF_CLUSTER_TYPE_CDR_PLL:
      return "Channel PLL";
    case HINF_CLUSTER_TYPE_IO_INPUT:
      return "transceiver input pin";
    case HINF_CLUSTER_TYPE_REFCLK:
      return "HSSI reference clock network";
    case HINF_CLUSTER_TYPE_IO:
      return "I/O pin";
    case HINF_CLUSTER_TYPE_RX_CHANNEL:
      return "HSSI receive channel";
    case HINF_CLUSTER_TYPE_TX_CHANNEL:
      return "HSSI transmit channel";
    case HINF_CLUSTER_TYPE_DUPLEX_CHANNEL:
      return "HSSI duplex channel";
    case HINF_CLUSTER_TYPE_TX_ATT_CHANNEL:
      return "HSSI ATT transmit channel";
    case HINF_CLUSTER_TYPE_RX_ATT_CHANNEL:
      return "HSSI ATT receive channel";
    default:
      return nullptr;
  }
}

// The map is built on first use, so a registration made during another file's static
// initialisation still finds it ready.
std::unordered_map<uint32_t, std::string>& descriptions() {
  static std::unordered_map<uint32_t, std::string> by_symbol;
  return by_symbol;
}

}  // namespace

void pcc_register_user_description(FPP_SYMBOL symbol, const std::string& text) {
  if (!symbol) return;
  if (text.empty()) {
    // Removing the entry, rather than storing an empty text, lets the lookup fall back to the
    // built-in names.
    descriptions().erase(symbol.id());
  } else {
    descriptions()[symbol.id()] = text;
  }
}

bool pcc_user_description(FPP_SYMBOL symbol, std::string* text) {
  // The output text is written only on paths that return true, so a failed lookup leaves the
  // caller's string as it was.
  if (!symbol || text == nullptr) return false;
  const auto registered = descriptions().find(symbol.id());
  if (registered != descriptions().end()) {
    *text = registered->second;
    return true;
  }
  const DEV_ELEMENT_ENUM element = dstr_get_dev_element_enum_by_string(symbol.text());
  if (element != DEV_ELEMENT_INVALID) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic = device != nullptr ? device->get_basic_info() : nullptr;
    // With no current device, or no entry for the element on it, the chain ends in null and the
    // fixed name table is tried next.
    const DEV_ELEMENT_DESC* desc = basic != nullptr ? basic->get_element_by_enum(element) : nullptr;
    if (desc != nullptr && desc->is_valid_string_enum(DEV_ELEMENT_STRING_USER_NAME)) {
      *text = desc->get_string_data(DEV_ELEMENT_STRING_USER_NAME);
      return true;
    }
    if (const char* name = element_user_name(element)) {
      *text = name;
      return true;
    }
    // A symbol that names an element stops here even when it has no user name; it is not tried as
    // a voltage or cluster type.
    return false;
  }
  const DEV_VOLTAGE_ENUM voltage = dstr_get_dev_voltage_enum_by_string(symbol.text());
  if (voltage != DEV_VOLTAGE_INVALID) {
    *text = dstr_get_user_string(voltage);
    return true;
  }
  // Each cluster type is tried in turn by its debug string. Types without a user name are skipped
  // before the comparison, so such a symbol ends with false.
  for (int type = HINF_CLUSTER_TYPE_NONE + 1; type < HINF_CLUSTER_TYPE_MAX; ++type) {
    const auto cluster = static_cast<HINF_CLUSTER_TYPE_ENUM>(type);
    const char* name = cluster_user_name(cluster);
    if (name != nullptr && symbol.text() == hinf_get_debug_string(cluster)) {
      *text = name;
      return true;
    }
  }
  return false;
}

std::string pcc_user_text(FPP_SYMBOL symbol) {
  std::string text;
  return pcc_user_description(symbol, &text) ? text : symbol.text();
}
