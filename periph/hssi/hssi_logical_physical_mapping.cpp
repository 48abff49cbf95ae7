/*
 * Keeps, per atom, pairs of logical and physical input ports while clock inputs are rotated, and
 * rewrites select parameters to match. A swap enters through record_port_swap(), which filters the
 * port, finds its logical port, updates the pair and then sets the parameter that belongs to the
 * logical port. The recording flag decides how pairs are treated: while it is set they are
 * appended, afterwards they are looked up and changed in place, so they must exist before it is
 * cleared. The final check reads only the atom's parameters, not the pairs.
 */
#include "periph/hssi/hssi_logical_physical_mapping.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/device/dbs_translator.h"
#include "host/device/hinf_device_data.h"
#include "host/assign/hdb.h"
#include "host/netlist/amm.h"
#include "host/netlist/cut_clk_sel_mapper.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_logical_physical_mapping"

namespace {

HSSI_LOGICAL_PHYSICAL_MAPPING* s_mapping = nullptr;

// The port group of the clock inputs, as the mapper numbers it.
constexpr int k_clock_port_group = 7;

// The order matters to written_logical_port(), which returns the first listed port that fits: 6730
// is tried only after 6738. The numbers also have a gap at 6741, so a range test cannot replace
// the list.
constexpr int k_kv_cdr_refclk_mux_ports[] = {6728, 6729, 6731, 6732, 6733, 6734, 6735, 6736, 6737, 6738,
                                             6730, 6726, 6727, 6739, 6740, 6742, 6743, 6744, 6745};
// Used for membership only, so order is free here; 6805 to 6812 are absent.
constexpr int k_kv_tx_cgb_ports[] = {6801, 6799, 6800, 6803, 6802, 6804, 6814, 6813, 6815, 6816};

template <std::size_t N>
bool listed(const int (&ports)[N], DB_INPUT_PORT_TYPE port) {
  return std::find(std::begin(ports), std::end(ports), static_cast<int>(port)) != std::end(ports);
}

const char* port_name(int port) { return DBS_TRANSLATOR::get_iport_type_name(static_cast<DB_INPUT_PORT_TYPE>(port)); }

// Looks up index 0 only. Without device data the answer is false, so no TERMOLAV port counts as
// mapped.
bool has_rotation_record(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE port) {
  const HINF_DEVICE_DATA* data = hssi_get_device_data();
  return data != nullptr && data->find_iport_rotation_info(element, port, 0) != nullptr;
}

AMM_ATOM_MOD_UTILITY* amu() {
  AMM_ATOM_MOD_UTILITY* utility = PFLOW_ENV::get()->amu();
  HSSI_ASSERT(utility != NULL);
  return utility;
}

}  // namespace

HSSI_LOGICAL_PHYSICAL_MAPPING* HSSI_LOGICAL_PHYSICAL_MAPPING::get() {
  if (s_mapping == nullptr) s_mapping = hssi_new<HSSI_LOGICAL_PHYSICAL_MAPPING>(HSSI_SOURCE);
  return s_mapping;
}

void HSSI_LOGICAL_PHYSICAL_MAPPING::destroy() {
  if (s_mapping != nullptr) hssi_delete(s_mapping);
}

HSSI_LOGICAL_PHYSICAL_MAPPING::HSSI_LOGICAL_PHYSICAL_MAPPING() { m_atom_intermediate_port_param_map.reserve(61); }

HSSI_LOGICAL_PHYSICAL_MAPPING::~HSSI_LOGICAL_PHYSICAL_MAPPING() = default;

// Returns a reference so that update_port_mapping() can edit pairs in place. The atom must already
// have a non-empty entry; callers that cannot be sure test count() first. The code after each
// check relies on the error call not returning.
std::vector<std::pair<int, int>>& HSSI_LOGICAL_PHYSICAL_MAPPING::touched_ports(CDB_ATOM_ID atom_id) {
  const auto it = m_previously_updated_atoms.find(atom_id);
  if (it == m_previously_updated_atoms.end()) {
    hssi_internal_error("m_previously_updated_atoms.find(atom_id) != m_previously_updated_atoms.end()", HSSI_SOURCE, __LINE__);
  }
  if (it->second.empty()) hssi_internal_error("!already_touched_ports.empty()", HSSI_SOURCE, __LINE__);
  return it->second;
}

// Example after recording, from pair (6728, 6728): a move from 6728 to 6731 makes it (6728, 6731)
// and sets the parameter of 6728 to the value that selects 6731. A further move from 6731 to 6733
// finds logical port 6728 again and gives (6728, 6733).
void HSSI_LOGICAL_PHYSICAL_MAPPING::record_port_swap(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE old_iport, DB_INPUT_PORT_TYPE new_iport) {
  if (!atom->is_hssi_pma_cdr_refclk_select_mux() && !atom->is_hssi_pma_lc_refclk_select_mux() && !atom->is_hssi_pma_tx_cgb()) {
    hssi_debug_printf("The atom type is not supported for logical_to_physical_mapping");
    return;
  }
  if (!is_mapped_port(atom, old_iport)) return;
  // While recording there may be no pair yet, so the logical port is read from the atom's
  // parameters; afterwards the pairs are the authority.
  const DB_INPUT_PORT_TYPE logical = m_recording ? written_logical_port(atom, old_iport) : find_logical_port(atom->get_id(), old_iport);
  // False means the pair already held this physical port, and the parameter is left alone.
  if (!update_port_mapping(atom->get_id(), logical, new_iport)) return;
  if (atom->is_hssi_pma_cdr_refclk_select_mux()) {
    remap_cdr_refclk_select(atom, logical, new_iport);
  } else if (atom->is_hssi_pma_lc_refclk_select_mux()) {
    remap_lc_refclk_select(atom, logical, new_iport);
  } else {
    remap_tx_cgb_select(atom, logical, new_iport);
  }
}

bool HSSI_LOGICAL_PHYSICAL_MAPPING::is_mapped_port(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport) const {
  const CDB_ATOM_TYPE type = atom->get_atom_type();
  // Matters for TX CGBs only: once recording is over, one without pairs is skipped here instead of
  // running into the internal error of touched_ports(). The muxes have no such filter.
  const bool has_entry = m_previously_updated_atoms.count(atom->get_id()) != 0;
  if (type == CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM) {
    return has_rotation_record(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, iport);
  }
  if (type == CDB_ATOM_TERMOLAV_HSSI_PMA_LC_REFCLK_SELECT_MUX_ENUM) {
    return has_rotation_record(DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, iport);
  }
  if (type == CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM) {
    return has_rotation_record(DEV_ELEMENT_HSSI_PMA_TX_CGB, iport) && (m_recording || has_entry);
  }
  if (type == CDB_ATOM_KOLVANEV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM) return listed(k_kv_cdr_refclk_mux_ports, iport);
  if (type == CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM) return listed(k_kv_tx_cgb_ports, iport) && (m_recording || has_entry);
  return false;
}

// Searches by physical port in insertion order, first match wins. A port that no pair holds comes
// back unchanged; update_port_mapping() then needs a pair with that logical port and raises an
// internal error without one.
DB_INPUT_PORT_TYPE HSSI_LOGICAL_PHYSICAL_MAPPING::find_logical_port(CDB_ATOM_ID atom_id, DB_INPUT_PORT_TYPE physical) {
  if (m_recording) return physical;
  for (const std::pair<int, int>& pair : touched_ports(atom_id)) {
    if (pair.second != physical) continue;
    hssi_debug_printf("For Atom Id %d found logical port %s for old port %s", static_cast<int>(atom_id), port_name(pair.first),
                      port_name(physical));
    return static_cast<DB_INPUT_PORT_TYPE>(pair.first);
  }
  return physical;
}

// The logical half is the key and stays fixed; only the physical half moves. With pair (6728,
// 6731), a request for 6731 returns false and one for 6733 returns true.
bool HSSI_LOGICAL_PHYSICAL_MAPPING::update_port_mapping(CDB_ATOM_ID atom_id, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical) {
  if (m_recording) return add_port_mapping(atom_id, logical, new_physical);
  for (std::pair<int, int>& pair : touched_ports(atom_id)) {
    if (pair.first != logical) continue;
    hssi_debug_printf("For Atom Id %d updating %s to %s", static_cast<int>(atom_id), port_name(logical), port_name(new_physical));
    const bool changed = pair.second != new_physical;
    pair.second = new_physical;
    return changed;
  }
  hssi_internal_error("Logical to Physical mappings was not found.", HSSI_SOURCE, __LINE__);
}

// Appends without looking for duplicates, so callers that need one pair per logical port must
// check first, as ensure_port_mapping() does. The map entry and its first pair are created
// together, which keeps the rule that an entry is not empty.
bool HSSI_LOGICAL_PHYSICAL_MAPPING::add_port_mapping(CDB_ATOM_ID atom_id, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE physical) {
  const auto it = m_previously_updated_atoms.find(atom_id);
  if (logical == physical && m_recording && it != m_previously_updated_atoms.end() && it->second.empty()) {
    hssi_internal_error("!already_touched_ports.empty()", HSSI_SOURCE, __LINE__);
  }
  m_previously_updated_atoms[atom_id].emplace_back(logical, physical);
  return true;
}

void HSSI_LOGICAL_PHYSICAL_MAPPING::ensure_port_mapping(CDB_ATOM_ID atom_id, DB_INPUT_PORT_TYPE iport) {
  if (m_previously_updated_atoms.count(atom_id) != 0) {
    for (const std::pair<int, int>& pair : touched_ports(atom_id))
      if (pair.first == iport) return;
  }
  add_port_mapping(atom_id, iport, iport);
}

// For a netlist that was already rotated: an input on 6731 that the parameter of 6728 selects is
// recorded as (6728, 6731), not (6731, 6731). The physical half is compared as well, so that this
// path adds no second pair for the same physical port.
void HSSI_LOGICAL_PHYSICAL_MAPPING::ensure_port_mapping(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport) {
  const DB_INPUT_PORT_TYPE logical = written_logical_port(atom, iport);
  if (logical == iport) return ensure_port_mapping(atom->get_id(), iport);
  if (m_previously_updated_atoms.count(atom->get_id()) != 0) {
    for (const std::pair<int, int>& pair : touched_ports(atom->get_id()))
      if (pair.first == logical || pair.second == iport) return;
  }
  add_port_mapping(atom->get_id(), logical, iport);
}

// Works backwards from the select value of the physical port to the port whose own parameter holds
// that value. Falls back to the physical port for other atom kinds, without device data, for an
// unknown value and when no candidate fits.
DB_INPUT_PORT_TYPE HSSI_LOGICAL_PHYSICAL_MAPPING::written_logical_port(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE physical) const {
  const bool cdr_mux = atom->is_hssi_pma_cdr_refclk_select_mux();
  if (!cdr_mux && !atom->is_hssi_pma_lc_refclk_select_mux()) return physical;
  const HINF_DEVICE_DATA* data = hssi_get_device_data();
  if (data == nullptr) return physical;
  CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER mapper;
  const int value = mapper.map_from_input_port(static_cast<CDB_CDR_REFCLK_SELECT_ENUM*>(nullptr), atom->get_atom_type(), k_clock_port_group,
                                               physical, 0);
  if (value == CDB_CDR_REFCLK_SELECT_UNKNOWN) return physical;
  // A port without a mapping parameter, or with one that cannot be read, does not match.
  auto selects = [&](DB_INPUT_PORT_TYPE port) {
    const CGA_ENUM_DATA_ENUM parameter = mapper.get_refclk_input_mapping_parameter(atom, port);
    int selected = 0;
    return parameter != CGA_ENUM_DATA_MAX && cga_current_interface()->get_enum_data(atom, parameter, &selected) && selected == value;
  };
  // The port's own parameter is tried first, so an input that was not moved keeps its identity
  // before others are searched.
  if (selects(physical)) return physical;
  // The other inputs whose mapping parameter may send to `physical`: the device's rotated inputs,
  // or the KOLVANEV mux's fixed list (its devices record no rotated inputs).
  std::vector<DB_INPUT_PORT_TYPE> candidates;
  if (atom->get_atom_type() == CDB_ATOM_KOLVANEV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM) {
    for (int port : k_kv_cdr_refclk_mux_ports) candidates.push_back(static_cast<DB_INPUT_PORT_TYPE>(port));
  } else {
    const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> iports =
        cdr_mux ? data->get_cdr_refclk_select_mux_rotated_iports() : data->get_lc_refclk_select_mux_rotated_iports();
    for (const HINF_ROTATED_IPORT& iport : iports)
      if (iport.index == 0) candidates.push_back(iport.port_type);
  }
  for (DB_INPUT_PORT_TYPE port : candidates) {
    if (port == physical) continue;
    const CDB_ATOM_ITERM* term = atom->get_input_term_by_type(port, 0);
    // A connected candidate carries an input of its own and cannot be the place this one came
    // from. A missing terminal counts as unconnected.
    if (term != nullptr && term->is_connected()) continue;
    if (selects(port)) return port;
  }
  return physical;
}

// Does nothing unless both atoms have pairs. The master must hold the physical port, or an
// internal error follows; the new pair goes behind the slave's own pairs, which stay as they are.
void HSSI_LOGICAL_PHYSICAL_MAPPING::copy_port_mapping_from_master(CDB_ATOM_ID master_id, CDB_ATOM_ID slave_id, DB_INPUT_PORT_TYPE iport) {
  if (m_previously_updated_atoms.count(master_id) == 0 || m_previously_updated_atoms.count(slave_id) == 0) return;
  for (const std::pair<int, int>& pair : touched_ports(master_id)) {
    if (pair.second != iport) continue;
    const DB_INPUT_PORT_TYPE logical = static_cast<DB_INPUT_PORT_TYPE>(pair.first);
    add_port_mapping(slave_id, logical, iport);
    return;
  }
  hssi_internal_error("Port type not found on master atom during logical to physical mapping.", HSSI_SOURCE, __LINE__);
}

void HSSI_LOGICAL_PHYSICAL_MAPPING::remap_cdr_refclk_select(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical) {
  HSSI_ASSERT(atom->is_hssi_pma_cdr_refclk_select_mux());
  remap_refclk_select(atom, logical, new_physical);
}

void HSSI_LOGICAL_PHYSICAL_MAPPING::remap_lc_refclk_select(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical) {
  HSSI_ASSERT(atom->is_hssi_pma_lc_refclk_select_mux());
  remap_refclk_select(atom, logical, new_physical);
}

// The logical port picks which parameter to write, the physical port picks the value. Swapping the
// two roles would overwrite the setting of another input.
void HSSI_LOGICAL_PHYSICAL_MAPPING::remap_refclk_select(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical) {
  // Only a debug line: the write below still happens, and it is needed when an input returns home.
  // Going from (6728, 6731) back to 6728 must make the parameter select 6728 again.
  if (logical == new_physical) hssi_debug_printf("The old_iport and new_iport are the same, this is not a swap/move.");
  CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER mapper;
  const CGA_ENUM_DATA_ENUM parameter = mapper.get_refclk_input_mapping_parameter(atom, logical);
  const int value = mapper.map_from_input_port(static_cast<CDB_CDR_REFCLK_SELECT_ENUM*>(nullptr), atom->get_atom_type(), k_clock_port_group,
                                               new_physical, 0);
  if (value == CDB_CDR_REFCLK_SELECT_UNKNOWN) hssi_internal_error("Unrecognised port type", HSSI_SOURCE, __LINE__);
  hssi_debug_printf("The parameter we are going to change = %d and new_enum_value = %s", static_cast<int>(parameter),
                    astr_get_debug_string(parameter, value).c_str());
  amu()->set_enum_data(atom, parameter, value);
}

void HSSI_LOGICAL_PHYSICAL_MAPPING::remap_tx_cgb_select(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE logical, DB_INPUT_PORT_TYPE new_physical) {
  HSSI_ASSERT(atom->is_hssi_pma_tx_cgb());
  // Between two fixed ports no select parameter is involved, so only the pair changes. If just one
  // of them is fixed, the parameter is still rewritten.
  if (is_cgb_fixed_port(atom, logical) && is_cgb_fixed_port(atom, new_physical)) return;
  if (logical == new_physical) hssi_debug_printf("The old_iport and new_iport are the same, this is not a swap/move.");
  const CGA_ENUM_DATA_ENUM parameter = get_cgb_select_parameter(atom, logical);
  hssi_debug_printf("The old parameter we are going to change = %d", static_cast<int>(parameter));
  // The old value serves only the debug line below, yet failing to read it is an internal error.
  int autil_old_enum_value = 0;
  if (!cga_current_interface()->get_enum_data(atom, CGA_ENUM_X1_CLOCK_SOURCE_SEL, &autil_old_enum_value)) {
    hssi_internal_error("cga_iface->get_enum_data(atom, CGA_ENUM_X1_CLOCK_SOURCE_SEL, &autil_old_enum_value)", HSSI_SOURCE, __LINE__);
  }
  CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER mapper;
  const int value = mapper.map_from_input_port_for_logical_to_physical_params(atom->get_atom_type(), k_clock_port_group, new_physical, 0);
  if (value == CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_UNKNOWN) hssi_internal_error("Unrecognised port type", HSSI_SOURCE, __LINE__);
  hssi_debug_printf("The parameter we are going to change = %d and new_enum_value = %s (old_enum_value = %s)", static_cast<int>(parameter),
                    astr_get_debug_string(parameter, value).c_str(),
                    astr_get_debug_string(CGA_ENUM_X1_CLOCK_SOURCE_SEL, autil_old_enum_value).c_str());
  amu()->set_enum_data(atom, parameter, value);
}

// Ports 6805 to 6828 are fixed, except that 6813 to 6816 depend on the clocking mode. So 6804 is
// not fixed, 6812 and 6817 are, and 6814 is decided by the tests inside.
bool HSSI_LOGICAL_PHYSICAL_MAPPING::is_cgb_fixed_port(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport) const {
  HSSI_ASSERT(atom->is_hssi_pma_tx_cgb());
  if (iport < 6805 || iport > 6828) return false;
  if (iport >= 6813 && iport <= 6816) {
    // A KOLVANEV CGB's xN inputs carry a bonded clock unless it selects its xN source 4 (xN
    // non-bonded), whose input the x1 select names.
    if (atom->get_atom_type() == CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM) {
      int xn_source = 0;
      // A source that cannot be read also counts as fixed; only a value of 4 that was read makes
      // the port selectable.
      return !(cga_current_interface()->get_enum_data(atom, CGA_ENUM_XN_CLOCK_SOURCE_SEL, &xn_source) && xn_source == 4);
    }
    if (!CUT_TERMOLAV_HSSI_PMA_UTIL::is_tx_cgb_bonded_mode(atom)) return false;
  }
  return true;
}

// Reads the current parameters rather than the cached map, so the answer can change after a remap.
// Unlike get_cgb_select_parameter(), it skips a parameter it cannot read.
bool HSSI_LOGICAL_PHYSICAL_MAPPING::is_cgb_input_selectable(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport) const {
  if (is_cgb_fixed_port(atom, iport)) return true;
  CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER mapper;
  if (mapper.get_cgb_input_mapping_parameter(atom, iport) != CGA_ENUM_DATA_MAX) return true;
  for (int parameter = CGA_ENUM_CGB_INPUT_SEL_FIRST; parameter < CGA_ENUM_CGB_INPUT_SEL_FIRST + 8; ++parameter) {
    int value = 0;
    if (!cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), &value)) continue;
    if (value != CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_NONE && mapper.map_to_input_port(atom->get_atom_type(), k_clock_port_group, value) == iport) {
      return true;
    }
  }
  return false;
}

// The map is built once per atom and must be filled before the first rewrite, because a rewritten
// parameter names the new physical port. If a parameter named 6801 at first and was then set to
// select 6803, logical port 6801 still leads to it. Parameter changes made after the first call
// are not seen.
CGA_ENUM_DATA_ENUM HSSI_LOGICAL_PHYSICAL_MAPPING::get_cgb_select_parameter(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport) {
  HSSI_ASSERT(atom->is_hssi_pma_tx_cgb());
  CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER mapper;
  auto it = m_atom_intermediate_port_param_map.find(atom->get_id());
  if (it == m_atom_intermediate_port_param_map.end()) {
    std::map<int, int> port_params;
    // Relies on the eight select parameters having consecutive enum values.
    for (int parameter = CGA_ENUM_CGB_INPUT_SEL_FIRST; parameter < CGA_ENUM_CGB_INPUT_SEL_FIRST + 8; ++parameter) {
      int value = 0;
      if (!cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), &value)) {
        hssi_internal_error("Failed to get parameter", HSSI_SOURCE, __LINE__);
      }
      if (value == CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_NONE) continue;
      // If two parameters name the same port, the later one replaces the earlier.
      port_params[mapper.map_to_input_port(atom->get_atom_type(), k_clock_port_group, value)] = parameter;
    }
    it = m_atom_intermediate_port_param_map.emplace(atom->get_id(), std::move(port_params)).first;
  }
  const auto found = it->second.find(iport);
  if (found != it->second.end() && found->second != CGA_ENUM_DATA_MAX) return static_cast<CGA_ENUM_DATA_ENUM>(found->second);
  // No parameter named the port at first, so the one that belongs to the port itself is used; a
  // port without either is an internal error.
  const CGA_ENUM_DATA_ENUM enum_to_change = mapper.get_cgb_input_mapping_parameter(atom, iport);
  if (enum_to_change == CGA_ENUM_DATA_MAX) hssi_internal_error("enum_to_change != CGA_ENUM_DATA_MAX", HSSI_SOURCE, __LINE__);
  return enum_to_change;
}

bool HSSI_LOGICAL_PHYSICAL_MAPPING::verify_logical_to_physical_mapping(const CDB_ATOM_NODE* atom) const {
  const HINF_DEVICE_DATA* data = hssi_get_device_data();
  HSSI_ASSERT(data != NULL);
  HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> rotated_iports;
  int max_rotated_iports = 0;
  int none_value = 0;
  bool is_refclk_mux = true;
  if (atom->is_hssi_pma_cdr_refclk_select_mux() || atom->is_hssi_pma_lc_refclk_select_mux()) {
    rotated_iports = atom->is_hssi_pma_cdr_refclk_select_mux() ? data->get_cdr_refclk_select_mux_rotated_iports()
                                                               : data->get_lc_refclk_select_mux_rotated_iports();
    max_rotated_iports = static_cast<int>(rotated_iports.size());
    none_value = CDB_CDR_REFCLK_SELECT_NONE;
  } else if (atom->is_hssi_pma_tx_cgb()) {
    rotated_iports = data->get_tx_cgb_clkcdr_rotated_iports();
    // For a CGB only this many entries from the front of the list are checked; for the muxes it is
    // the whole list.
    max_rotated_iports = data->get_max_dynamically_switched_iports();
    if (max_rotated_iports <= 0) hssi_internal_error("max_dynamically_switched_iports > 0", HSSI_SOURCE, __LINE__);
    none_value = CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_NONE;
    is_refclk_mux = false;
  } else {
    return true;
  }
  // Guards the indexing in the loop below.
  if (max_rotated_iports > static_cast<int>(rotated_iports.size())) {
    hssi_internal_error("max_rotated_iports <= rotated_iports.size()", HSSI_SOURCE, __LINE__);
  }
  const CDB_ATOM_TYPE type = atom->get_atom_type();
  const bool refclk_type = type == CDB_ATOM_TERMOLAV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM ||
                           type == CDB_ATOM_TERMOLAV_HSSI_PMA_LC_REFCLK_SELECT_MUX_ENUM ||
                           type == CDB_ATOM_KOLVANEV_HSSI_PMA_CDR_REFCLK_SELECT_MUX_ENUM;
  const bool cgb_type = type == CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM || type == CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM;
  CUT_TERMOLAV_HSSI_CLK_SEL_TO_INPUT_PORT_MAPPER mapper;
  std::set<int> seen_values;
  bool ok = true;
  for (int i = 0; i < max_rotated_iports; ++i) {
    const DB_INPUT_PORT_TYPE port = rotated_iports[static_cast<uint32_t>(i)].port_type;
    CGA_ENUM_DATA_ENUM enum_to_verify = CGA_ENUM_DATA_MAX;
    if (is_refclk_mux && refclk_type) {
      enum_to_verify = mapper.get_refclk_input_mapping_parameter(atom, port);
    } else if (!is_refclk_mux && cgb_type) {
      enum_to_verify = mapper.get_cgb_input_mapping_parameter(atom, port);
    } else {
      hssi_internal_error("Unsupported atom type", HSSI_SOURCE, __LINE__);
    }
    int autil_enum_type = 0;
    if (!cga_current_interface()->get_enum_data(atom, enum_to_verify, &autil_enum_type)) {
      hssi_internal_error("cga_iface->get_enum_data(atom, enum_to_verify, &autil_enum_type)", HSSI_SOURCE, __LINE__);
    }
    // Several inputs may be unselected at once, so this value must not count as a duplicate.
    if (autil_enum_type == none_value) continue;
    // With values 3, 5, 3 the third insert fails and the result is false. The loop carries on, so
    // each further repeat is logged too.
    if (seen_values.insert(autil_enum_type).second) continue;
    // Two logical inputs on one physical port: the rotated parameters disagree with the netlist.
    const HDB_INSTANCE_NAME* instance_name = atom->get_instance_name();
    if (instance_name == nullptr) hssi_internal_error("instance_name!=0", HSSI_SOURCE, __LINE__);
    hssi_debug_printf("ERROR: Atom %s selects port value %d twice (parameter %d of port %s).", atom->get_string_hpath().c_str(),
                      autil_enum_type, static_cast<int>(enum_to_verify), port_name(port));
    ok = false;
  }
  return ok;
}
