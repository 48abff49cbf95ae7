/*
 * Reads and writes transceiver parameters of atoms through the current CGA interface: the silicon
 * revision, and the voltage and power mode of each supply. Per-supply parameters are addressed as
 * a base identifier plus the supply's enum value, so the supply number selects the parameter.
 * Legal voltages and the revision come from the current device, which must be set for useful
 * answers. The propagation log and the forced-failure flag are shared by the whole process.
 */
#include "host/netlist/cut_rw_hssi_pma_util.h"

#include "host/assign/acf.h"

#include <algorithm>
#include <string>

#include "host/device/dev_power.h"

#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"

namespace {

// Without a current device or its basic information the revision is 0, the same as for
// DEV_DEVICE_NONE.
int current_silicon_rev() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_basic_info() == nullptr) return 0;
  return CUT_RW_HSSI_PMA_UTIL::get_silicon_rev(device->get_basic_info()->get_device_enum());
}

// Overwrites a revision already on the atom, unlike set_param_of_hssi_atoms_before_placement,
// which keeps it.
void set_unused_block_parameters(CDB_ATOM_NODE* atom) {
  if (atom == nullptr) return;
  cga_current_interface()->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(CUT_RW_HSSI_PARAM_SILICON_REV), current_silicon_rev());
}

}  // namespace

void CUT_RW_HSSI_PMA_UTIL::set_atom_parameters_for_hssi_pma_aux_atom(CDB_ATOM_NODE* atom) const { set_unused_block_parameters(atom); }

void CUT_RW_HSSI_PMA_UTIL::set_atom_parameters_for_hssi_pma_uc_atom(CDB_ATOM_NODE* atom) const { set_unused_block_parameters(atom); }

int CUT_RW_HSSI_PMA_UTIL::get_silicon_rev(DEV_DEVICE_ENUM device) { return device == DEV_DEVICE_NONE ? 0 : 1; }

namespace {
std::vector<const CDB_ATOM_NETLIST*>& propagated() {
  static std::vector<const CDB_ATOM_NETLIST*> log;
  return log;
}
// Stays set until fail_before_placement is called again with false.
bool g_fail_before_placement = false;
}  // namespace

void CUT_RW_HSSI_PMA_UTIL::fail_before_placement(bool fail) { g_fail_before_placement = fail; }

void CUT_RW_HSSI_PMA_UTIL::pre_solver_parameter_propagation(const CDB_ATOM_NETLIST* netlist) const { propagated().push_back(netlist); }
const std::vector<const CDB_ATOM_NETLIST*>& CUT_RW_HSSI_PMA_UTIL::propagation_log() { return propagated(); }
void CUT_RW_HSSI_PMA_UTIL::clear_propagation_log() { propagated().clear(); }

HDB_OPTION* CUT_RW_HSSI_PMA_UTIL::get_xcvr_zsf_assignment(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM setting) const {
  return atom != nullptr ? CUT_ACF_ASSIGNMENT_UTIL::get_option_from_acf(atom, setting) : nullptr;
}

bool CUT_RW_HSSI_PMA_UTIL::set_param_of_hssi_atoms_before_placement(CDB_ATOM_NETLIST* netlist) const {
  if (netlist == nullptr) return false;
  const int revision = current_silicon_rev();
  const CGA_ENUM_DATA_ENUM parameter = static_cast<CGA_ENUM_DATA_ENUM>(CUT_RW_HSSI_PARAM_SILICON_REV);
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    const std::string type = WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (type.rfind("hssi_pma_", 0) != 0) continue;
    int value = 0;
    // Fills in the revision only where the atom has none.
    if (!cga_current_interface()->get_enum_data(atom, parameter, &value)) cga_current_interface()->set_enum_data(atom, parameter, revision);
  }
  // The flag changes only the answer; the parameters have been written by now.
  return !g_fail_before_placement;
}

namespace {

// The voltages of a comma-separated list of voltage values; entries that are no value are left out.
std::vector<DEV_VOLTAGE_ENUM> voltage_list(const std::string& text) {
  std::vector<DEV_VOLTAGE_ENUM> out;
  // An end without a comma is set to the text size, so the next start lies one past it and ends
  // the loop. Empty text gives one empty item, which is skipped.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    // At most three digits are accepted, which also keeps stoi from failing: "90,abc,1200,105"
    // yields 90 and 105.
    if (!item.empty() && item.size() < 4 && item.find_first_not_of("0123456789") == std::string::npos) {
      out.push_back(static_cast<DEV_VOLTAGE_ENUM>(std::stoi(item)));
    }
    start = end + 1;
  }
  return out;
}

std::vector<DEV_VOLTAGE_ENUM> legal_voltages(DEV_POWER_SUPPLY_ENUM supply) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_basic_info() == nullptr) return {};
  return device->get_basic_info()->get_legal_voltages(supply);
}

}  // namespace

// Returns true when a usable voltage exists: the user's own if it is accepted, otherwise any
// accepted one. On a false answer the outputs still tell why, through the accepted list and the
// user's value.
bool CUT_RW_HSSI_PMA_UTIL::get_power_supply_voltage_for_hssi_atom(const CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply,
                                                                 std::vector<DEV_VOLTAGE_ENUM>& voltages, BIG_TIME& data_rate,
                                                                 DEV_VOLTAGE_ENUM& user_voltage) const {
  // Cleared before the null check, so a null atom leaves no stale voltages; the data rate is then
  // left untouched.
  voltages.clear();
  user_voltage = DEV_VOLTAGE_INVALID;
  if (atom == nullptr) return false;
  const CGA_INTERFACE* cga = cga_current_interface();
  BIG_TIME rate;
  data_rate = cga->get_time_data(atom, static_cast<CGA_TIME_DATA_ENUM>(CUT_RW_HSSI_PARAM_DATA_RATE), &rate) ? rate : BIG_TIME("0 Mbps");
  const std::vector<DEV_VOLTAGE_ENUM> legal = legal_voltages(supply);
  std::string text;
  // Without a list on the atom every legal voltage is accepted. With one, only its legal entries
  // are, in the list's order, and that may leave none.
  std::vector<DEV_VOLTAGE_ENUM> accepted = legal;
  if (cga->get_string_data(atom, static_cast<CGA_STRING_DATA_ENUM>(CUT_RW_HSSI_PARAM_ACCEPTED_VOLTAGES_BASE + supply), &text)) {
    accepted.clear();
    for (DEV_VOLTAGE_ENUM v : voltage_list(text)) {
      if (std::find(legal.begin(), legal.end(), v) != legal.end()) accepted.push_back(v);
    }
  }
  int user = 0;
  // Zero or a negative value counts as no user choice. With 3 and 5 accepted, user value 5 gives
  // {5} and true, while 4 gives {3, 5} and false, with user_voltage still reporting 4.
  if (cga->get_int_data(atom, static_cast<CGA_INT_DATA_ENUM>(CUT_RW_HSSI_PARAM_USER_VOLTAGE_BASE + supply), &user) && user > 0) {
    user_voltage = static_cast<DEV_VOLTAGE_ENUM>(user);
    if (std::find(accepted.begin(), accepted.end(), user_voltage) != accepted.end()) {
      voltages.push_back(user_voltage);
      return true;
    }
    voltages = accepted;
    return false;
  }
  voltages = accepted;
  return !accepted.empty();
}

bool CUT_RW_HSSI_PMA_UTIL::set_power_supply_voltage_param_for_hssi_atom(CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply, int millivolts) const {
  if (atom == nullptr) return false;
  return cga_current_interface()->set_int_data(atom, static_cast<CGA_INT_DATA_ENUM>(CUT_RW_HSSI_PARAM_SUPPLY_MV_BASE + supply), millivolts);
}

bool CUT_RW_HSSI_PMA_UTIL::set_power_mode_param_for_hssi_atom(CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply, int millivolts) const {
  if (atom == nullptr) return false;
  const std::vector<int> valid = DEV_VOLTAGE_INFO::get_valid_voltages_of_power_supply(nullptr, supply);
  const auto at = std::find(valid.begin(), valid.end(), millivolts);
  // The mode is the voltage's position in the supply's valid list: in {900, 950, 1100}, 950 gives
  // 1. A voltage not listed gives 0, the same mode as the first entry.
  const int mode = at != valid.end() ? static_cast<int>(at - valid.begin()) : 0;
  return cga_current_interface()->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(CUT_RW_HSSI_PARAM_POWER_MODE_BASE + supply), mode);
}
