/*
 * Answers questions about an FXMM interface atom by following the netlist from its output.
 * classify_fxmm_interface looks at the loads of that output and turns their basic types into one
 * interface kind. check_merged_interface_locations uses the kind to pick the paths behind the
 * interface, gathers the atoms on them with get_atom_nodes, and reads their group and location
 * assignments to build messages. Callers reach the variant for the base family through
 * get_instance.
 */
#include "periph/hssi/hssi_fxmm_util.h"

#include <cstdio>
#include <deque>

#include "host/assign/acf.h"
#include "host/assign/dloc.h"
#include "host/assign/hdb.h"
#include "host/device/dev_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_fxmm_util"

HSSI_FXMM_UTIL* HSSI_FXMM_UTIL::s_instance = nullptr;

namespace {

bool one_of(int value, std::initializer_list<int> values) {
  for (int v : values) {
    if (v == value) return true;
  }
  return false;
}

constexpr DEV_ELEMENT_ENUM CDR_PLL_ELEMENT = static_cast<DEV_ELEMENT_ENUM>(1946);

bool is_receive_channel_type(int basic) { return one_of(basic, {110, 117, 130, 133, 139, 161, 162, 163, 164, 165, 177, 178}); }
bool is_receive_channel(const CDB_ATOM_NODE* atom) { return is_receive_channel_type(cdb_get_atom_basic_type(atom->get_atom_type())); }

// An atom of the receive side behind a merged duplex interface: the receive buffer, its input
// buffer, or the pin that drives an input buffer. The group error of a merged TX_AND_RX interface
// names the receive side only, so that a group on both pins gives one error.
bool is_receive_side(const CDB_ATOM_NODE* atom) {
  if (is_receive_channel(atom) || atom->is_io_ibuf()) return true;
  // Pads end both the receive and the transmit path, so being a pad says nothing about the side;
  // it counts only if its output 0 leads to an input buffer.
  return atom->is_io_pad() &&
         CUT_ATOM_UTIL::get_atom_via_atom_oterm(atom, DB_MAX_OUTPUT_PORT_TYPE, 0, [](const CDB_ATOM_NODE* a) { return a->is_io_ibuf(); }) !=
             nullptr;
}

// The numbers are cast to port types here, and the basic type becomes the atom type of the given
// family, so the same path numbers serve different families.
HSSI_FXMM_PATH_ROW path_row(DEV_FAMILY_ENUM family, int iport, int oport, int index, int basic_type) {
  return {static_cast<DB_INPUT_PORT_TYPE>(iport), static_cast<DB_OUTPUT_PORT_TYPE>(oport), index,
          cdb_get_atom_type(family, static_cast<CDB_ATOM_BASIC_TYPE>(basic_type), false)};
}

// The atom's XCVR_RECONFIG_GROUP assignment (its value is the group name), or null.
const HDB_OPTION* group_assignment(const CDB_ATOM_NODE* atom) {
  return CUT_ACF_ASSIGNMENT_UTIL::get_option_from_acf(atom, ACF_XCVR_RECONFIG_GROUP);
}
bool is_string(const HDB_OPTION* option) { return CUT_ACF_ASSIGNMENT_UTIL::get_option_value_type(option) == HDB_VALUE_STRING; }

}  // namespace

// The receive pin's I/O input buffer drives the RX buffer's pin input 2897; the TX buffer's pin
// output 9546 drives the transmit pin's I/O output buffer.
HSSI_FXMM_PATH hssi_fxmm_receive_path(DEV_FAMILY_ENUM family) {
  // The first row goes forward, from the interface's output 4620 to input 9698 of the type 161
  // atom. The other two go backward, against the data: from input 2897 to its type 201 driver,
  // then from that atom's input 10 to its type 207 driver.
  return {path_row(family, 9698, 4620, 0, 161), path_row(family, 2897, 10655, 0, 201), path_row(family, 10, 10655, 0, 207)};
}

HSSI_FXMM_PATH hssi_fxmm_transmit_path(DEV_FAMILY_ENUM family) {
  // Here each row goes forward, from an output to a load: 4620 to the type 168 atom, its 9546 to
  // type 202, and that one's 114 to type 207.
  return {path_row(family, 9698, 4620, 0, 168), path_row(family, 9698, 9546, 0, 202), path_row(family, 9698, 114, 0, 207)};
}

const char* hssi_fxmm_if_type_name(HSSI_FXMM_IF_TYPE type) {
  // The order must follow the enum values, because the type is the index: 3 gives TX_AND_RX.
  static const char* const names[] = {"NONE",      "TX_ONLY",        "RX_ONLY",     "TX_AND_RX",    "LCPLL_ONLY",
                                      "MCGB_ONLY", "MCGB_AND_LCPLL", "CDRPLL_ONLY", "CDRPLL_AND_TX"};
  return type >= 0 && type <= HSSI_FXMM_IF_TYPE_CDRPLL_AND_TX ? names[type] : "NONE";
}

HSSI_FXMM_UTIL* HSSI_FXMM_UTIL::get_instance() {
  // The base family is read only while there is no instance, so a later call returns the same
  // object even if the family has changed since.
  if (s_instance != nullptr) return s_instance;
  const DEV_FAMILY_ENUM base = PFLOW_ENV::get()->cmp()->get_base_family();
  switch (base) {
    case DEV_FAMILY_KOLVANEV:
    case DEV_FAMILY_TERMOLAV:
      s_instance = hssi_new<HSSI_FXMM_UTIL_TV>(HSSI_SOURCE);
      break;
    case DEV_FAMILY_RW:
    case DEV_FAMILY_RK:  // the RK module runs the RW module's netlist steps
      s_instance = hssi_new<HSSI_FXMM_UTIL_RW>(HSSI_SOURCE);
      break;
    default: {
      char text[256];
      std::snprintf(text, sizeof text, "Unsupported base family %s for user family %s", DEV_FAMILY_MANAGER::get_user_string_name(base),
                    DEV_FAMILY_MANAGER::get_user_string_name(PFLOW_ENV::get()->user_family()));
      hssi_internal_error(text, HSSI_SOURCE, __LINE__);
    }
  }
  return s_instance;
}

void HSSI_FXMM_UTIL::delete_instance() {
  if (s_instance == nullptr) return;
  hssi_delete(s_instance);
}

CDB_ATOM_NODE* HSSI_FXMM_UTIL_RW::find_fxmm_related_atom(CDB_ATOM_NODE* atom, bool* flag, const void*) const {
  HSSI_ASSERT(atom);
  const int basic = cdb_get_atom_basic_type(atom->get_atom_type());
  // These types are handed back unchanged. Type 201 can set the flag but still returns null, so a
  // caller has to look at both results. *flag is written only with true and must start as false.
  if (one_of(basic, {189, 190, 319, 320})) return atom;
  if (basic == 201) {
    // The start value -1 matches neither 4 nor 5, so a query that leaves the variable untouched
    // does not set the flag.
    int vref_type = -1;
    cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(40), &vref_type);
    if ((vref_type == 4 || vref_type == 5) && flag != nullptr) *flag = true;
  }
  return nullptr;
}

HSSI_FXMM_IF_TYPE HSSI_FXMM_UTIL_RW::classify_fxmm_interface(CDB_ATOM_NODE* fxmm_if_atom) const {
  if (!fxmm_if_atom->is_hssi_fxmm_if()) hssi_internal_error("hssi_fxmm_if_atom->is_hssi_fxmm_if()", HSSI_SOURCE, __LINE__);
  // Each load sets a flag by its basic type, and the set of flags picks the kind. Loads of type
  // 152 and 168 give cdr and tx, hence CDRPLL_AND_TX; one more of type 161 adds rx and makes it
  // TX_AND_RX. No output, or no load that counts, leaves NONE.
  bool cdr = false, rx = false, tx = false, mcgb = false, lcpll = false;
  if (const CDB_ATOM_OTERM* out = fxmm_if_atom->get_output_term_by_type(DB_OPORT_FXMM_OUT)) {
    for (CDB_ATOM_ITERM* iterm : out->iterm_fanout(CDB_TRAVERSE)) {
      if (!iterm->is_connected() || iterm->is_vcc() || iterm->is_gnd()) continue;
      const int basic = cdb_get_atom_basic_type(iterm->get_atom()->get_atom_type());
      cdr |= one_of(basic, {10, 152});
      rx |= is_receive_channel_type(basic);
      tx |= one_of(basic, {111, 118, 131, 134, 140, 168, 169, 170, 183, 184});
      mcgb |= basic == 154;
      lcpll |= one_of(basic, {157, 227});
    }
  }
  HSSI_FXMM_IF_TYPE type = HSSI_FXMM_IF_TYPE_NONE;
  // This case has to come before the cdr branch, which without tx answers CDRPLL_ONLY and would
  // lose the receive channel.
  if (rx && cdr && !tx) {
    type = HSSI_FXMM_IF_TYPE_RX_ONLY;
  } else if (mcgb) {
    if (rx || tx || cdr) hssi_internal_error("!fxmmif_has_rxchnl && !fxmmif_has_txchnl && !fxmmif_has_cdrpll", HSSI_SOURCE, __LINE__);
    type = lcpll ? HSSI_FXMM_IF_TYPE_MCGB_AND_LCPLL : HSSI_FXMM_IF_TYPE_MCGB_ONLY;
  } else if (lcpll) {
    if (rx || tx || cdr) hssi_internal_error("!fxmmif_has_rxchnl && !fxmmif_has_txchnl && !fxmmif_has_cdrpll", HSSI_SOURCE, __LINE__);
    type = HSSI_FXMM_IF_TYPE_LCPLL_ONLY;
  } else if (cdr) {
    type = tx ? (rx ? HSSI_FXMM_IF_TYPE_TX_AND_RX : HSSI_FXMM_IF_TYPE_CDRPLL_AND_TX) : HSSI_FXMM_IF_TYPE_CDRPLL_ONLY;
  } else if (rx) {
    type = tx ? HSSI_FXMM_IF_TYPE_TX_AND_RX : HSSI_FXMM_IF_TYPE_RX_ONLY;
  } else if (tx) {
    type = HSSI_FXMM_IF_TYPE_TX_ONLY;
  }
  hssi_debug_printf("fxmmif_type is %s, atom_id = %d", hssi_fxmm_if_type_name(type), static_cast<int>(fxmm_if_atom->get_id()));
  hssi_debug_printf("FXMM_IF id name: %d, %s", static_cast<int>(fxmm_if_atom->get_id()), fxmm_if_atom->get_string_hpath().c_str());
  return type;
}

bool HSSI_FXMM_UTIL_RW::check_merged_interface_locations(CDB_ATOM_NODE* fxmm_if_atom) const {
  if (fxmm_if_atom == nullptr) hssi_internal_error("hssi_fxmm_if_atom != 0", HSSI_SOURCE, __LINE__);
  const HSSI_FXMM_IF_TYPE kind = classify_fxmm_interface(fxmm_if_atom);
  // Just these two kinds join a transmit side to a receive or CDR side. The return value says
  // whether messages were posted, so true is not a pass.
  if (kind != HSSI_FXMM_IF_TYPE_TX_AND_RX && kind != HSSI_FXMM_IF_TYPE_CDRPLL_AND_TX) return false;
  return check_group_assignment_locations(hssi_get_util()->get_device_info(), fxmm_if_atom, kind);
}

bool HSSI_FXMM_UTIL_RW::check_group_assignment_locations(const HSSI_DEVICE_INFO* device_info, CDB_ATOM_NODE* fxmm_if_atom,
                                                         HSSI_FXMM_IF_TYPE kind) const {
  if (fxmm_if_atom == nullptr) hssi_internal_error("hssi_fxmm_if_atom != 0", HSSI_SOURCE, __LINE__);
  // Messages gather in msgr and are posted together at the end. A group on the interface itself
  // takes precedence over groups on the atoms behind it.
  CUT_MSGR msgr;
  bool result = false;
  const DEV_BASIC_INFO* basic = device_info != nullptr ? device_info->get_basic_info() : nullptr;
  const DEV_FAMILY_ENUM family = basic != nullptr ? basic->get_family_enum() : DEV_FAMILY_NONE;
  const HSSI_FXMM_PATH rx_path = hssi_fxmm_receive_path(family);
  const HSSI_FXMM_PATH tx_path = hssi_fxmm_transmit_path(family);

  std::vector<CDB_ATOM_NODE*> atoms;
  if (kind == HSSI_FXMM_IF_TYPE_TX_AND_RX) {
    get_atom_nodes(fxmm_if_atom, rx_path.data(), HSSI_FXMM_PATH_STEPS, &atoms);
    get_atom_nodes(fxmm_if_atom, tx_path.data(), HSSI_FXMM_PATH_STEPS, &atoms);
  } else if (kind == HSSI_FXMM_IF_TYPE_CDRPLL_AND_TX) {
    // This kind has no receive channel, so the CDR PLL fed by the interface takes the place of the
    // receive path.
    if (CDB_ATOM_NODE* cdr = CUT_ATOM_UTIL::get_atom_via_driver_atom_iterm(fxmm_if_atom, DB_OPORT_FXMM_OUT, CDR_PLL_ELEMENT, DB_IPORT_RECONFIG_IN)) {
      atoms.push_back(cdr);
    }
    get_atom_nodes(fxmm_if_atom, tx_path.data(), HSSI_FXMM_PATH_STEPS, &atoms);
  }
  const bool tx_and_rx = kind == HSSI_FXMM_IF_TYPE_TX_AND_RX;
  const std::string& path = fxmm_if_atom->get_string_hpath();
  auto mismatch = [&](const std::string& group, const std::string& instance) {
    return tx_and_rx ? hssi_make_msg_hssi_tx_rx_ch_merged_mismatch_location(group, instance)
                     : hssi_make_msg_hssi_tx_cdr_ch_merged_mismatch_location(group, instance);
  };
  // The infos naming every location assignment behind the interface, handed to `add`.
  auto add_locations = [&](const auto& add) {
    for (const CDB_ATOM_NODE* atom : atoms) {
      if (atom == nullptr) continue;
      int location = -1;
      // An assignment whose text does not translate to a place leaves location at -1; it is not
      // listed and does not set result.
      const std::string value = get_location_assignment(device_info, atom, &location);
      if (location == -1) continue;
      add(hssi_make_msg_hssi_invalid_fxmm_location_assignment(value, atom->get_instance_name()->get_short_hpath()));
      result = true;
    }
  };

  if (const HDB_OPTION* group = group_assignment(fxmm_if_atom)) {
    // A group on the interface that is not a string ends the check without messages; the atoms
    // behind it are not searched for groups then.
    if (is_string(group)) {
      // The error ends in "Correct the following ...:"; the locations it means are listed under it.
      MSG_POST* error = mismatch(group->get_value_str(), path);
      result = true;
      add_locations([&](MSG_POST* info) { error->add_msg(info); });
      msgr.add(error);
    }
  } else {
    // Without a group of its own, a merged interface was merged by the group of an atom behind it.
    // One that no group merged has nothing to report, whatever its locations.
    bool merged_by_group = false;
    for (const CDB_ATOM_NODE* atom : atoms) {
      if (atom == nullptr) continue;
      const HDB_OPTION* member_group = group_assignment(atom);
      if (!is_string(member_group)) continue;
      // Set before the receive-side test, so a group found just on the transmit side still gets
      // the locations listed, though no mismatch message.
      merged_by_group = true;
      if (tx_and_rx && !is_receive_side(atom)) continue;
      // For TX_AND_RX the message names the atom that carries the group; for CDRPLL_AND_TX it
      // names the interface, and each atom with a group gives its own message.
      msgr.add_msg(mismatch(member_group->get_value_str(), tx_and_rx ? atom->get_instance_name()->get_short_hpath() : path));
      result = true;
    }
    if (merged_by_group) add_locations([&](MSG_POST* info) { msgr.add_msg(info); });
  }
  msgr.post();
  return result;
}

bool HSSI_FXMM_UTIL_RW::get_atom_nodes(const CDB_ATOM_NODE* atom, const HSSI_FXMM_PATH_ROW* rows, int row_count,
                                       std::vector<CDB_ATOM_NODE*>* atoms) const {
  // A zero or negative count makes an empty step list instead of an invalid range.
  std::deque<CAL_UTIL_PATH_STEP> steps(rows, rows + (row_count > 0 ? row_count : 0));
  return cal_util_get_atom_nodes(atom, steps, atoms);
}

// The text and the gid are separate answers: an assignment that exists but cannot be translated
// returns its text with *location at -1, so a caller that needs a place must test the gid, not the
// string. The location pointer must not be null, as it is written even for a null atom.
std::string HSSI_FXMM_UTIL_RW::get_location_assignment(const HSSI_DEVICE_INFO* device_info, const CDB_ATOM_NODE* atom, int* location) const {
  std::string result;
  *location = -1;
  if (atom == nullptr) return result;
  const HDB_OPTION* option = HDB_LOCATION_OPTION::get_option(atom->get_instance_name());
  if (option == nullptr) return result;
  result = HDB_LOCATION_OPTION::get_value(option);
  const DEV_DEVICE* device = device_info != nullptr ? device_info->get_device() : nullptr;
  if (device == nullptr || device->get_part_info() == nullptr) return result;
  DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
  int gid = -1;
  if (dloc_get_translator(device->get_part_info()->get_part())->parse(HDB_LOCATION_OPTION::create_asgn_string(result), &element, &gid) &&
      element != DEV_ELEMENT_INVALID) {
    *location = gid;
  }
  return result;
}
