/*
 * Makes, fills and destroys the per-family transceiver tables and answers look-ups on them. A
 * filler is registered under a base family, and creating an object runs the filler registered at
 * that moment, so registration has to come first. The look-ups scan their tables in order and the
 * first match wins, so the order in which entries are added matters. Port rotation look-ups
 * consult a map of explicit answers before they scan. The record pointers they return point into
 * the object's own vectors, so they last only until that vector grows or the object is destroyed.
 */
#include "host/device/hinf_device_data.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// The table is built on the first call, so a filler can be registered during static initialization
// of another source file, whatever the order in which the files are initialized.
std::unordered_map<int, HINF_DEVICE_DATA_FILLER>& fillers() {
  static std::unordered_map<int, HINF_DEVICE_DATA_FILLER> table;
  return table;
}

// Counts only objects that go through the create and destroy functions below; a direct new or
// delete leaves it unchanged.
int g_live_count = 0;

}  // namespace

const char* hinf_get_debug_string(HINF_CLUSTER_TYPE_ENUM type) {
  switch (type) {
    case HINF_CLUSTER_TYPE_NONE:
      return "HINF_CLUSTER_TYPE_NONE";
    case HINF_CLUSTER_TYPE_CDR_PLL:
      return "CDR_PLL_MUX_CLUSTER";
    case HINF_CLUSTER_TYPE_IO_INPUT:
      return "HSSI_IO_INPUT_CLUSTER";
    case HINF_CLUSTER_TYPE_REFCLK:
      return "HSSI_REFCLK_CLUSTER";
    case HINF_CLUSTER_TYPE_IO:
      return "IO_CLUSTER";
    case HINF_CLUSTER_TYPE_RX_CHANNEL:
      return "HSSI_RX_CHANNEL_CLUSTER";
    case HINF_CLUSTER_TYPE_TX_CHANNEL:
      return "HSSI_TX_CHANNEL_CLUSTER";
    case HINF_CLUSTER_TYPE_DUPLEX_CHANNEL:
      return "HSSI_DUPLEX_CHANNEL_CLUSTER";
    case HINF_CLUSTER_TYPE_TX_ATT_CHANNEL:
      return "HSSI_TX_ATT_CHANNEL_CLUSTER";
    case HINF_CLUSTER_TYPE_RX_ATT_CHANNEL:
      return "HSSI_RX_ATT_CHANNEL_CLUSTER";
    default:
      break;
  }
  // Generated names are kept for the life of the process because callers hold the bare pointer.
  // The map's nodes do not move when it rehashes, and a text is written only on first insertion,
  // so earlier pointers stay valid. Type 9, for example, gives "HINF_CLUSTER_TYPE_9".
  static std::unordered_map<int, std::string> others;
  auto [it, inserted] = others.try_emplace(type);
  if (inserted) it->second = "HINF_CLUSTER_TYPE_" + std::to_string(static_cast<int>(type));
  return it->second.c_str();
}

const std::vector<DEV_ELEMENT_ENUM>& HINF_DEVICE_DATA::get_section_elements(HINF_DEVICE_SECTION_ENUM section) const {
  for (const HINF_SECTION_INFO& entry : m_section_table) {
    if (entry.section == section) return entry.elements;
  }
  // A static empty list, so that the returned reference outlives the call.
  static const std::vector<DEV_ELEMENT_ENUM> none;
  return none;
}

std::vector<DEV_ELEMENT_ENUM>& HINF_DEVICE_DATA::section_elements(HINF_DEVICE_SECTION_ENUM section) {
  for (HINF_SECTION_INFO& entry : m_section_table) {
    if (entry.section == section) return entry.elements;
  }
  // Appending can move the whole table, so a reference obtained earlier for another section must
  // not be used after this. The new entry goes last and thus ranks behind the existing ones.
  m_section_table.push_back({section, {}, {}});
  return m_section_table.back().elements;
}

// Searches the input-select groups, not the rotation groups that the overload by port searches.
const HINF_IPORT_ROTATION_INFO* HINF_DEVICE_DATA::find_iport_rotation_info(DEV_ELEMENT_ENUM element, CGA_ENUM_DATA_ENUM parameter) const {
  for (const HINF_IPORT_ROTATION_INFO& info : m_iport_select_infos) {
    if (info.element == element && info.select_parameter == static_cast<int>(parameter)) return &info;
  }
  return nullptr;
}

const HINF_IPORT_ROTATION_INFO* HINF_DEVICE_DATA::find_iport_rotation_info(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type,
                                                                          uint16_t index) const {
  if (const auto it = m_iport_rotation_lookups.find({element, type, index}); it != m_iport_rotation_lookups.end()) {
    // An explicit entry is final: when its index lies past the end of the list the answer is null,
    // with no fall-back to the scan. With 3 groups, an entry of 5 gives null even if one of the
    // groups lists the port.
    return it->second < m_iport_rotation_infos.size() ? &m_iport_rotation_infos[it->second] : nullptr;
  }
  for (const HINF_IPORT_ROTATION_INFO& info : m_iport_rotation_infos) {
    if (info.element != element) continue;
    for (const HINF_ROTATED_IPORT& port : info.iports) {
      if (port.port_type == type && port.index == index) return &info;
    }
  }
  return nullptr;
}

const HINF_OPORT_ROTATION_INFO* HINF_DEVICE_DATA::find_oport_rotation_info(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type,
                                                                          uint16_t index) const {
  if (const auto it = m_oport_rotation_lookups.find({element, type, index}); it != m_oport_rotation_lookups.end()) {
    return it->second < m_oport_rotation_infos.size() ? &m_oport_rotation_infos[it->second] : nullptr;
  }
  for (const HINF_OPORT_ROTATION_INFO& info : m_oport_rotation_infos) {
    // One group may span several elements, so the element is compared per port here, unlike in the
    // input groups, which have one element each.
    for (const HINF_ELEMENT_OPORT_INFO& port : info.m_oports) {
      if (port.element == element && port.port_type == type && port.index == index) return &info;
    }
  }
  return nullptr;
}

const HINF_OPORT_ROTATION_INFO* HINF_DEVICE_DATA::find_first_oport_rotation_info(HINF_CLUSTER_TYPE_ENUM cluster_type) const {
  for (const HINF_OPORT_ROTATION_INFO& info : m_oport_rotation_infos) {
    if (info.cluster_type == cluster_type) return &info;
  }
  return nullptr;
}

const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO* HINF_DEVICE_DATA::find_auto_promoted_clock_oport_info(DEV_ELEMENT_ENUM element,
                                                                                              DB_OUTPUT_PORT_TYPE type,
                                                                                              uint16_t index) const {
  for (const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO& info : m_auto_promoted_clocks) {
    if (info.element == element && info.port_type == type && info.index == index) return &info;
  }
  return nullptr;
}

// Adds to `result` without clearing it. Each given port is kept even when it has no group, and
// ports added from a group are not looked up in turn.
void HINF_DEVICE_DATA::add_rotated_iports(std::set<HINF_ELEMENT_IPORT_INFO>* result, const std::set<HINF_ELEMENT_IPORT_INFO>& ports) const {
  for (const HINF_ELEMENT_IPORT_INFO& port : ports) {
    result->insert(port);
    const HINF_IPORT_ROTATION_INFO* group = find_iport_rotation_info(port.element, port.port_type, port.index);
    if (group == nullptr) continue;
    for (const HINF_ROTATED_IPORT& other : group->iports) result->insert({port.element, other.port_type, other.index});
  }
}

const HINF_CLUSTER_INFO* HINF_DEVICE_DATA::find_cluster_info(HINF_CLUSTER_TYPE_ENUM type) const {
  for (const HINF_CLUSTER_INFO& info : m_cluster_infos) {
    if (info.type == type) return &info;
  }
  return nullptr;
}

// The parent cluster types of a connection take no part in the match.
const HINF_CLUSTER_INFO* HINF_DEVICE_DATA::find_cluster_info(DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE oport,
                                                        DEV_ELEMENT_ENUM dst_element, DB_INPUT_PORT_TYPE iport) const {
  for (const HINF_CLUSTER_INFO& info : m_cluster_infos) {
    for (const HINF_CLUSTER_CONNECTION& c : info.connections) {
      if (c.src_element == src_element && c.src_oport == oport && c.dst_element == dst_element && c.dst_iport == iport) return &info;
    }
  }
  return nullptr;
}

void HINF_DEVICE_DATA::add_rotated_iports(std::set<HINF_ELEMENT_IPORT_INFO>& out, const HINF_ELEMENT_IPORT_INFO& port) const {
  const HINF_IPORT_ROTATION_INFO* group = find_iport_rotation_info(port.element, port.port_type, port.index);
  if (group == nullptr) return;
  for (const HINF_ROTATED_IPORT& p : group->iports) {
    // Leaves out the port itself, where the overload above includes it. A copy already in `out` is
    // not removed.
    if (p.port_type != port.port_type || p.index != port.index) out.insert({port.element, p.port_type, p.index});
  }
}


bool HINF_DEVICE_DATA::is_cp_bonding_oport_type(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE oport) const {
  const HINF_CP_BONDING_INFO* info = find_cp_bonding_info(element);
  if (info == nullptr) return false;
  for (const HINF_CP_BONDING_PORTS& p : info->get_ports()) {
    // Outputs toward either neighbour count; the bit index is not considered.
    if (p.oport1 == oport || p.oport2 == oport) return true;
  }
  return false;
}

// Element, port type and index must all be equal, so each bit of a bus needs its own entry.
bool HINF_DEVICE_DATA::is_ignored_if_gnd_pld_iport(const HINF_ELEMENT_IPORT_INFO& port) const {
  return std::find(m_ignored_if_gnd_pld_iports.begin(), m_ignored_if_gnd_pld_iports.end(), port) != m_ignored_if_gnd_pld_iports.end();
}

const HINF_CP_BONDING_INFO* HINF_DEVICE_DATA::find_cp_bonding_info(DEV_ELEMENT_ENUM element) const {
  for (const HINF_CP_BONDING_INFO& info : m_cp_bonding_infos) {
    if (info.get_element() == element) return &info;
  }
  return nullptr;
}

bool HINF_DEVICE_DATA::is_mergeable(DEV_ELEMENT_ENUM element) const {
  for (DEV_ELEMENT_ENUM e : m_mergeable_elements) {
    if (e == element) return true;
  }
  return false;
}

HINF_DEVICE_DATA* hinf_device_data_create(DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family) {
  auto* data = new HINF_DEVICE_DATA(base_family, user_family);
  ++g_live_count;
  auto it = fillers().find(base_family);
  // The filler is chosen by base family alone; one that depends on the user family can read it
  // from the object. Without a filler the tables stay empty.
  if (it != fillers().end()) it->second(data);
  return data;
}

void hinf_device_data_destroy(HINF_DEVICE_DATA* data) {
  // Returning before the decrement keeps a null argument from lowering the live count.
  if (data == nullptr) return;
  --g_live_count;
  delete data;
}

void hinf_register_device_data_filler(DEV_FAMILY_ENUM base_family, HINF_DEVICE_DATA_FILLER filler) {
  // A second registration for the same family replaces the first; objects already created keep
  // their contents.
  fillers()[base_family] = filler;
}

int hinf_device_data_live_count() { return g_live_count; }
