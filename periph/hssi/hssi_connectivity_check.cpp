/*
 * Walks the atoms of a netlist and tests whether the device can route the connections made at its
 * section 2 elements. Both variants' run() methods lead into one walk, which judges a connection
 * from the driver's side when the driver is a section 2 element and otherwise from the driven
 * input's side. Skip hooks and route queries to the device info settle each connection, and the
 * variant hooks add rules for interface atoms, input buffers and test atoms. Messages gather in
 * one messenger that is posted at the end, and the result is true when no error was counted.
 */
#include "periph/hssi/hssi_connectivity_check.h"

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_connectivity_check"

namespace {

// The second element, next to DEV_ELEMENT_HSSI_FXMM_INTERFACE, that the RW variant passes to
// check_fxmm_interface_atom().
constexpr DEV_ELEMENT_ENUM k_fxmm_interface_2 = static_cast<DEV_ELEMENT_ENUM>(1938);
// On this element a failed input gets the HIP-and-pin message when an input buffer is its one
// legal source.
constexpr DEV_ELEMENT_ENUM k_hip_with_pins = static_cast<DEV_ELEMENT_ENUM>(1941);
// The RW RX buffer's input that a receive pin's input buffer drives.
constexpr DB_INPUT_PORT_TYPE k_rx_pin_input = static_cast<DB_INPUT_PORT_TYPE>(2897);
// Only this output of an input buffer is excused from the fan-in check when its destination uses a
// global signal.
constexpr DB_OUTPUT_PORT_TYPE k_buffer_out = static_cast<DB_OUTPUT_PORT_TYPE>(114);

// Options, each read once per process.
bool option_once(const char* name, bool default_value, int slot) {
  // A slot below 8 identifies each option. Two names sharing a slot would both get the value of
  // whichever was read first, so a new option needs a slot of its own.
  static int read[8] = {};
  static bool value[8] = {};
  if (read[slot] == 0) {
    value[slot] = cfg_is_on(name, default_value);
    read[slot] = 1;
  }
  return value[slot];
}
// Off by default, so a connection classed as THRU_PLD is accepted without a message unless this is
// turned on. It never turns such a connection into an error.
bool warn_thru_pld() { return option_once("hssi_to_hssi_connectivity_warning_thru_pld", false, 0); }
// The same kind of switch for NO_ROUTE_INFO, where the route of one end is not recorded.
bool warn_no_route() { return option_once("hssi_to_hssi_connectivity_warning_no_route", false, 1); }
// Makes the test atom rules also report the connections they accept; failures are reported either
// way.
bool show_te_test_atom_checks() { return option_once("hssi_show_te_test_atom_connectivity_check", false, 2); }

// Ports and kinds as the user's design names them: a port by the number a connect line writes
// ("4194"), an atom's kind by its type ("hssi_pma_tx_cgb", "core_ff"), and a device element no
// atom stands for by its user name ("transmit clock divider"); the database's names ("OPORT_4194",
// "ELEMENT_1338") are words the user never wrote.
std::string iport_name(DB_INPUT_PORT_TYPE port) { return std::to_string(static_cast<int>(port)); }
std::string oport_name(DB_OUTPUT_PORT_TYPE port) { return std::to_string(static_cast<int>(port)); }
// Falls back to the debug string when the element has no user description, so the message still
// names something.
std::string element_name(DEV_ELEMENT_ENUM element) {
  std::string text;
  if (pcc_user_description(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element), &text)) return text;
  return dstr_get_debug_string(element);
}
// An atom type without a name is described by its device element instead, which keeps the message
// from carrying an empty kind.
std::string user_atom_type(const CDB_ATOM_NODE* atom) {
  const std::string type = WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type());
  return type.empty() ? element_name(atom->get_default_dev_element()) : type;
}

// The pin form of a message leaves the bit index out: it is chosen for a port that is one pin of
// the atom (a port of width 1 in its type's port map).
bool is_pin_iport(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
  // A port that is absent from the type's map counts as not being a pin, so its message takes the
  // longer form with the bit indices.
  const WYS_PORT_MAP_ENTRY* entry = WYS_INFO::get_input_port(atom->get_atom_type(), port);
  return entry != nullptr && entry->size == 1;
}
bool is_pin_oport(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) {
  const WYS_PORT_MAP_ENTRY* entry = WYS_INFO::get_output_port(atom->get_atom_type(), port);
  return entry != nullptr && entry->size == 1;
}

// Inputs tied to a constant are left out because they have no route to judge.
bool is_live_input(const CDB_ATOM_ITERM* iterm) { return iterm->is_connected() && !iterm->is_vcc() && !iterm->is_gnd(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Variants

bool HSSI_CONNECTIVITY_CHECK_TV::run() {
  // The option is read on the first call and kept for the process. A disabled check and a null
  // netlist both count as a pass.
  static const bool enabled = cfg_is_on("hssi_enable_connectivity_check_tv", true);
  if (!enabled || m_netlist == nullptr) return true;
  return check_hssi_connectivity();
}

// When on, skip_fanout_connection() drops destinations that are section 2 elements. As
// skip_fanin_connection() drops such drivers anyway, connections between two section 2 elements
// then get no route check at all, apart from those judged by the test atom rules.
bool HSSI_CONNECTIVITY_CHECK_TV::skip_check_to_hssi() {
  static const bool skip = cfg_is_on("hssi_module_skip_connectivity_check_to_hssi", false);
  return skip;
}

bool HSSI_CONNECTIVITY_CHECK_RW::run() {
  // Each variant has its own switch, so turning off one leaves the other running the shared walk.
  static const bool enabled = cfg_is_on("hssi_enable_connectivity_check_rw", true);
  if (!enabled || m_netlist == nullptr) return true;
  return check_hssi_connectivity();
}

// Runs once per section 2 atom, before its connections are looked at. Elements other than the two
// interface elements have no rule of their own here and pass.
bool HSSI_CONNECTIVITY_CHECK_RW::check_hssi_atom(CUT_MSGR* msgr, CDB_ATOM_NODE* atom) {
  const DEV_ELEMENT_ENUM element = atom->get_default_dev_element();
  if (element == DEV_ELEMENT_HSSI_FXMM_INTERFACE || element == k_fxmm_interface_2) return check_fxmm_interface_atom(msgr, atom);
  return true;
}

// Asked for every atom of the netlist, ahead of the section 2 filter, so it must itself narrow the
// rule down to input buffers.
bool HSSI_CONNECTIVITY_CHECK_RW::is_io_buffer_atom_check_enabled(CDB_ATOM_NODE* atom) {
  static const bool enabled = cfg_is_on("hssi_enable_io_buffer_atom_connectivity_check_rw", true);
  return enabled && atom->get_default_dev_element() == DEV_ELEMENT_IO_INPUT_BUFFER;
}

// A true answer moves all connections of the atom from the ordinary route check to the test atom
// rules.
bool HSSI_CONNECTIVITY_CHECK_RW::is_te_test_atom_check_enabled(CDB_ATOM_NODE* atom) {
  static const bool enabled = cfg_is_on("hssi_enable_te_test_atom_connectivity_check_rw", true);
  return enabled && atom->get_default_dev_element() == DEV_ELEMENT_TEST_ATOM;
}

// ---------------------------------------------------------------------------------------------
// The walk

bool HSSI_CONNECTIVITY_CHECK::check_hssi_connectivity() {
  GEN_PROFILER profiler("HSSI_CONNECTIVITY_CHECK::check_hssi_connectivity");
  CUT_MSGR msgr(0);
  int errors = 0;
  for (CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE)) {
    const DEV_ELEMENT_ENUM element = atom->get_default_dev_element();
    // This must stay above the section 2 filter below, or a buffer that is not a section 2 element
    // would never reach its rule.
    if (is_io_buffer_atom_check_enabled(atom) && !check_io_buffer_atom(&msgr, atom)) ++errors;
    if (!m_device_info->is_section2_element(element)) continue;
    if (!check_hssi_atom(&msgr, atom)) ++errors;

    for (CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
      if (oterm == nullptr) continue;
      for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
        CDB_ATOM_NODE* dst_atom = iterm->get_atom();
        HSSI_ASSERT(dst_atom != NULL);
        const DEV_ELEMENT_ENUM dst_element = dst_atom->get_default_dev_element();
        const DB_INPUT_PORT_TYPE iport = iterm->get_any_usage_as();
        const uint16_t iindex = iterm->get_literal_index();
        const DB_OUTPUT_PORT_TYPE oport = oterm->get_port_type();
        const uint16_t oindex = oterm->get_literal_index();
        // This test has to precede skip_fanout_connection(), which drops every connection whose
        // source is a test atom. With the test atom check disabled, that skip is what happens to
        // them.
        if (is_te_test_atom_check_enabled(atom)) {
          if (!check_te_test_atom_fanout(&msgr, atom, oport, oindex, dst_atom, iport, iindex)) ++errors;
          continue;
        }
        if (skip_fanout_connection(element, oport, dst_element, iport)) continue;
        // Here "core" means any destination that is not a section 2 element.
        const bool to_core = !m_device_info->is_section2_element(dst_element);
        const HSSI_CONNECTION_ROUTE_ENUM route = classify_fanout_route({element, oport, oindex}, {dst_element, iport, iindex}, to_core);
        // Called before the route is tested because the two routes that can warn are accepted ones
        // and leave the loop on the next line.
        report_fanout_warning(&msgr, route, atom, oport, oindex, dst_atom, iport, iindex);
        if (route != HSSI_CONNECTION_ROUTE_NONE) continue;
        report_fanout_error(&msgr, to_core, is_pin_oport(atom, oport), atom, oport, oindex, dst_atom, iport, iindex);
        ++errors;
      }
    }

    // The inputs are needed as well because a driver outside section 2 never has its fan-out
    // walked. Unconnected and constant inputs, and those without a source, are passed over.
    for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (!is_live_input(iterm)) continue;
      CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE);
      if (source == nullptr) continue;
      CDB_ATOM_NODE* driver_atom = source->get_atom();
      HSSI_ASSERT(driver_atom != NULL);
      const DEV_ELEMENT_ENUM driver_element = driver_atom->get_default_dev_element();
      const DB_INPUT_PORT_TYPE iport = iterm->get_any_usage_as();
      const uint16_t iindex = iterm->get_literal_index();
      const DB_OUTPUT_PORT_TYPE oport = source->get_port_type();
      const uint16_t oindex = source->get_literal_index();
      // A connection between two test atoms is judged from each end in turn, by the fan-out rule
      // at the driver and by this fan-in rule at the receiver.
      if (is_te_test_atom_check_enabled(atom)) {
        if (!check_te_test_atom_fanin(&msgr, driver_atom, oport, oindex, atom, iport, iindex)) ++errors;
        continue;
      }
      if (skip_fanin_connection(driver_element, oport, element, iport, iterm->get_global())) continue;
      if (is_fanin_routable({driver_element, oport, oindex}, {element, iport, iindex})) continue;
      // If the device lists exactly one source for this input and it is an input buffer, the input
      // belongs to a pin, and the dedicated message replaces the general one. With two listed
      // sources, or none, the general error below is used.
      if (element == k_hip_with_pins) {
        const HSSI_DEVICE_INFO::OPORT_SET* sources = m_device_info->find_iport_src_oport_set({element, iport, iindex});
        if (sources != nullptr && sources->size() == 1 && sources->begin()->element == DEV_ELEMENT_IO_INPUT_BUFFER) {
          report_hip_and_pin_connectivity(&msgr, atom, iport, driver_element);
          ++errors;
          continue;
        }
      }
      report_fanin_error(&msgr, is_pin_iport(atom, iport), driver_atom, oport, oindex, atom, iport, iindex);
      ++errors;
    }
  }
  // Nothing is posted during the walk. Warnings leave with the errors here but are not in the
  // count, so a run with warnings alone still returns true.
  msgr.post();
  return errors == 0;
}

// True means the connection is accepted unseen, with no message and no error. The first condition
// that holds decides, and the hooks let a variant exclude destination elements, destination ports
// or whole connections.
bool HSSI_CONNECTIVITY_CHECK::skip_fanout_connection(DEV_ELEMENT_ENUM src, DB_OUTPUT_PORT_TYPE oport, DEV_ELEMENT_ENUM dst,
                                                     DB_INPUT_PORT_TYPE iport) {
  if (src == DEV_ELEMENT_TEST_ATOM) return true;
  if (skip_destination_type(dst)) return true;
  if (skip_check_to_hssi() && m_device_info->is_section2_element(dst)) return true;
  if (skip_destination_port(dst, iport)) return true;
  return skip_connection(src, oport, dst, iport);
}

// The counterpart for inputs, where the excluded element type is that of the driver rather than
// that of the destination.
bool HSSI_CONNECTIVITY_CHECK::skip_fanin_connection(DEV_ELEMENT_ENUM driver, DB_OUTPUT_PORT_TYPE oport, DEV_ELEMENT_ENUM element,
                                                    DB_INPUT_PORT_TYPE iport, CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM global) {
  if (element == DEV_ELEMENT_TEST_ATOM) return true;
  if (skip_source_type(driver)) return true;
  // The walk judges this connection in the driver's own fan-out, so checking it here too would
  // report it twice.
  if (m_device_info->is_section2_element(driver)) return true;
  if (skip_destination_port(element, iport)) return true;
  if (skip_connection(driver, oport, element, iport)) return true;
  // An input buffer feeding an input that uses a global signal is not held to the ordinary routes.
  // A regional setting does not qualify: it is checked just like an input with no global setting.
  if (driver == DEV_ELEMENT_IO_INPUT_BUFFER && oport == k_buffer_out && global != CDB_ITERM_GLOBAL_NONE && global != CDB_ITERM_GLOBAL_REGIONAL) {
    hssi_debug_printf("GLOBAL_SIGNAL is ON or USED, skipping ...");
    hssi_debug_printf("OPORT (%s, %s)", dstr_get_debug_string(driver), DBS_TRANSLATOR::get_oport_type_name(k_buffer_out));
    hssi_debug_printf("IPORT (%s, %s)", dstr_get_debug_string(element), DBS_TRANSLATOR::get_iport_type_name(iport));
    return true;
  }
  return false;
}

// Either answer is enough: the core can drive this input bit, or the device lists this very output
// bit as a source for it.
bool HSSI_CONNECTIVITY_CHECK::is_fanin_routable(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport) const {
  return m_device_info->is_iport_driven_by_core(iport.element, iport.port_type, iport.index) || m_device_info->can_iport_be_driven_by_oport(iport, oport);
}

// Sorts a connection into direct, through the core, lacking route data, or impossible; only the
// last becomes an error. The order matters, since a direct route wins over missing data, and
// missing data wins over the test for a path through the core.
HSSI_CONNECTION_ROUTE_ENUM HSSI_CONNECTIVITY_CHECK::classify_fanout_route(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport,
                                                                          bool to_core) const {
  // Lets this const method call the use_pld_connection_table() hook through a non-const object.
  HSSI_CONNECTIVITY_CHECK* self = const_cast<HSSI_CONNECTIVITY_CHECK*>(this);
  if (to_core) {
    // For a destination in the core, an output with a core connection passes whatever input it
    // feeds. The exact port pair is looked up only for the other outputs.
    const bool direct = m_device_info->is_oport_driven_by_core(oport.element, oport.port_type, oport.index) ||
                        m_device_info->can_oport_reach_iport(oport, iport, m_use_oport_rotation);
    return direct ? HSSI_CONNECTION_ROUTE_DIRECT : HSSI_CONNECTION_ROUTE_NONE;
  }
  if (m_device_info->can_oport_reach_iport(oport, iport, m_use_oport_rotation)) return HSSI_CONNECTION_ROUTE_DIRECT;
  // Missing data at one end is enough to give up judging, so the connection is let through rather
  // than called an error.
  if (m_device_info->oport_lacks_route_info(oport) || m_device_info->iport_lacks_route_info(iport)) return HSSI_CONNECTION_ROUTE_NO_ROUTE_INFO;
  // The variant picks the evidence for a path through the core: a table of port pairs, or the core
  // connections of the two ends.
  if (self->use_pld_connection_table()) {
    return m_device_info->has_port_connection_info(oport, iport) ? HSSI_CONNECTION_ROUTE_THRU_PLD : HSSI_CONNECTION_ROUTE_NONE;
  }
  // Both halves are required, out of the source into the core and from the core into the
  // destination. If the output reaches the core but the input cannot be driven from it, the result
  // is NONE and the walk reports an error.
  const bool thru_core = m_device_info->is_oport_driven_by_core(oport.element, oport.port_type, oport.index) &&
                         m_device_info->is_iport_driven_by_core(iport.element, iport.port_type, iport.index);
  return thru_core ? HSSI_CONNECTION_ROUTE_THRU_PLD : HSSI_CONNECTION_ROUTE_NONE;
}

// A test atom can stand for another element, named in its string data. The rules must look up
// routes for that element, as the atom's ports are matched against its records. Without the string
// the atom stays a plain test atom.
DEV_ELEMENT_ENUM HSSI_CONNECTIVITY_CHECK::get_effective_element(const CDB_ATOM_NODE* atom) {
  const DEV_ELEMENT_ENUM element = atom->get_default_dev_element();
  if (element != DEV_ELEMENT_TEST_ATOM) return element;
  std::string ip_type;
  if (!cga_current_interface()->get_string_data(atom, CGA_STRING_TE_TEST_ATOM_IP_TYPE, &ip_type)) return element;
  return dstr_get_dev_element_enum_by_string(ip_type.c_str());
}

// ---------------------------------------------------------------------------------------------
// Messages

void HSSI_CONNECTIVITY_CHECK::report_fanout_warning(CUT_MSGR* msgr, HSSI_CONNECTION_ROUTE_ENUM route, CDB_ATOM_NODE* src_atom,
                                                    DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE iport,
                                                    uint16_t iindex) {
  // Both options are fetched on each call, but after the first read they come from the cache.
  // DIRECT and NONE match neither branch and add nothing.
  const bool thru_pld = warn_thru_pld();
  const bool no_route = warn_no_route();
  const std::string src = user_atom_type(src_atom);
  const std::string dst = user_atom_type(dst_atom);
  if (route == HSSI_CONNECTION_ROUTE_NO_ROUTE_INFO && no_route) {
    msgr->add(hssi_make_msg_hssi_to_hssi_connection_has_no_route_msg(oport_name(oport), oindex, src, iport_name(iport), iindex, dst));
  } else if (route == HSSI_CONNECTION_ROUTE_THRU_PLD && thru_pld) {
    MSG_POST* warning = hssi_make_msg_hssi_to_hssi_connection_may_not_exist_msg(oport_name(oport), oindex, src, iport_name(iport), iindex, dst);
    add_port_connection_details(warning, src_atom, oport, oindex, dst_atom, iport, iindex);
    msgr->add(warning);
  }
}

// Two choices give four messages: core or section 2 destination, and pin or indexed form. The pin
// form follows the width of the output alone and drops both bit indices, even when the input is a
// bus; the details added below still carry them.
void HSSI_CONNECTIVITY_CHECK::report_fanout_error(CUT_MSGR* msgr, bool to_core, bool pin_form, CDB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE oport,
                                                  uint16_t oindex, CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex) {
  const std::string src = user_atom_type(src_atom);
  const std::string dst = user_atom_type(dst_atom);
  const std::string& dst_name = dst_atom->get_string_hpath();
  MSG_POST* error = nullptr;
  if (to_core) {
    error = pin_form ? hssi_make_msg_hssi_output_pin_not_connected_to_pldcore_msg(oport_name(oport), src, iport_name(iport), dst, dst_name)
                     : hssi_make_msg_hssi_output_not_connected_to_pldcore_msg(oport_name(oport), oindex, src, iport_name(iport), iindex, dst, dst_name);
  } else {
    error = pin_form ? hssi_make_msg_hssi_output_pin_not_connected_to_hssi_msg(oport_name(oport), src, iport_name(iport), dst, dst_name)
                     : hssi_make_msg_hssi_output_not_connected_to_hssi_msg(oport_name(oport), oindex, src, iport_name(iport), iindex, dst, dst_name);
  }
  add_port_connection_details(error, src_atom, oport, oindex, dst_atom, iport, iindex);
  msgr->add(error);
}

// Here the width of the input picks the form. The driver is handed on as the source atom, so the
// details list the output first, as they do for a fan-out error.
void HSSI_CONNECTIVITY_CHECK::report_fanin_error(CUT_MSGR* msgr, bool pin_form, CDB_ATOM_NODE* driver_atom, DB_OUTPUT_PORT_TYPE oport,
                                                 uint16_t oindex, CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex) {
  const std::string element = user_atom_type(atom);
  const std::string driver = user_atom_type(driver_atom);
  const std::string& driver_name = driver_atom->get_string_hpath();
  MSG_POST* error = pin_form ? hssi_make_msg_hssi_input_pin_not_connected_to_pldcore_msg(iport_name(iport), element, oport_name(oport), driver, driver_name)
                             : hssi_make_msg_hssi_input_not_connected_to_pldcore_msg(iport_name(iport), iindex, element, oport_name(oport), oindex,
                                                                                     driver, driver_name);
  add_port_connection_details(error, driver_atom, oport, oindex, atom, iport, iindex);
  msgr->add(error);
}

// Names the port and the two element kinds only; unlike the other errors it gets no connection
// details.
void HSSI_CONNECTIVITY_CHECK::report_hip_and_pin_connectivity(CUT_MSGR* msgr, CDB_ATOM_NODE* /*atom*/, DB_INPUT_PORT_TYPE iport,
                                                              DEV_ELEMENT_ENUM driver_element) {
  msgr->add(hssi_make_msg_hssi_hip_and_pin_connectivity(iport_name(iport), element_name(k_hip_with_pins), element_name(driver_element)));
}

// Attaches to a message the hierarchical names of both ends and then what the device would have
// allowed. Each list is looked up for the exact port and bit, and is left out with its heading
// when the device has no record for it.
void HSSI_CONNECTIVITY_CHECK::add_port_connection_details(MSG_POST* msg, CDB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                                                          CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex) {
  CUT_MSGR details(0);
  details.add(hssi_make_msg_hssi_oport_hdl_name(oport_name(oport), oindex, src_atom->get_string_hpath()));
  details.add(hssi_make_msg_hssi_iport_hdl_name(iport_name(iport), iindex, dst_atom->get_string_hpath()));
  const DEV_ELEMENT_ENUM src_element = src_atom->get_default_dev_element();
  const DEV_ELEMENT_ENUM dst_element = dst_atom->get_default_dev_element();
  if (const HSSI_DEVICE_INFO::IPORT_SET* destinations = m_device_info->find_oport_dst_iport_set({src_element, oport, oindex})) {
    details.add(hssi_make_msg_hssi_output_not_connected_port_info(oport_name(oport), oindex, element_name(src_element)));
    for (const HINF_ELEMENT_IPORT_INFO& record : *destinations) {
      // Records with element 0 name no element and would only print a meaningless line.
      if (record.element == 0) continue;
      details.add(hssi_make_msg_hssi_valid_input_connection_info(iport_name(record.port_type), record.index,
                                                                 element_name(record.element)));
    }
  }
  // The same listing from the other end, so the user can mend either side: choose another input
  // for the output, or another output for the input.
  if (const HSSI_DEVICE_INFO::OPORT_SET* sources = m_device_info->find_iport_src_oport_set({dst_element, iport, iindex})) {
    details.add(hssi_make_msg_hssi_input_not_connected_port_info(iport_name(iport), iindex, element_name(dst_element)));
    for (const HINF_ELEMENT_OPORT_INFO& record : *sources) {
      if (record.element == 0) continue;
      details.add(hssi_make_msg_hssi_valid_output_connection_info(oport_name(record.port_type), record.index,
                                                                  element_name(record.element)));
    }
  }
  // The details are collected first and handed over at the end, so they stay with their message in
  // the order they were added.
  details.transfer_to(msg);
}

// ---------------------------------------------------------------------------------------------
// RW rules

bool HSSI_CONNECTIVITY_CHECK::check_fxmm_interface_atom(CUT_MSGR* msgr, CDB_ATOM_NODE* atom) {
  // The atom must be an interface atom; otherwise this is an internal error, which does not
  // return.
  if (!atom->is_hssi_fxmm_if()) hssi_internal_error("atom->is_hssi_fxmm_if()", HSSI_SOURCE, __LINE__);
  const HINF_FXMM_CLOCK_INFO& info = m_device_data->get_fxmm_clock_info();
  const DB_OUTPUT_PORT_TYPE f = info.fxmm_oport;
  const DB_INPUT_PORT_TYPE k = info.fed_iport;
  const std::string& name = atom->get_string_hpath();
  // Returns false so that a caller can report and leave in a single statement.
  auto missing_connection = [&] {
    msgr->add_msg(hssi_make_msg_hssi_fxmm_if_missing_clkchnl_connection(oport_name(f), name));
    return false;
  };
  const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(f);
  if (oterm == nullptr || !oterm->has_fanout(CDB_TRAVERSE)) return missing_connection();

  // The atom of each of the six elements that the output feeds (the last one met wins).
  std::map<DEV_ELEMENT_ENUM, CDB_ATOM_NODE*> fed;
  int fanout = 0;
  for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
    ++fanout;
    if (!is_live_input(iterm)) continue;
    CDB_ATOM_NODE* dst = iterm->get_atom();
    const DEV_ELEMENT_ENUM element = dst->get_default_dev_element();
    for (int i = 0; i < 3; ++i) {
      // The invalid value is ruled out first, so an atom without a valid element cannot match a
      // table entry that holds the same value.
      if (element != DEV_ELEMENT_INVALID && (element == info.plls[i] || element == info.muxes[i])) fed[element] = dst;
    }
  }
  auto fed_atom = [&](DEV_ELEMENT_ENUM element) -> CDB_ATOM_NODE* {
    auto it = fed.find(element);
    return it != fed.end() ? it->second : nullptr;
  };
  // An element missing from the map yields the given end-of-range port value, which then goes into
  // the lookup as the port.
  auto port_of = [](const auto& map, DEV_ELEMENT_ENUM element, auto none) {
    auto it = map.find(element);
    return it != map.end() ? it->second : none;
  };
  // Each PLL is paired with the mux at the same index. The first pair found at fault is reported
  // and ends the check, so an atom gets at most one such message per run.
  for (int i = 0; i < 3; ++i) {
    CDB_ATOM_NODE* pll = fed_atom(info.plls[i]);
    CDB_ATOM_NODE* mux = fed_atom(info.muxes[i]);
    // A pair passes when both halves are fed or neither is. For example, if the output feeds
    // plls[1] but not muxes[1], the test compares false with true and the pair is examined
    // further.
    if ((pll == nullptr) == (mux == nullptr)) continue;
    const DB_OUTPUT_PORT_TYPE mux_oport = port_of(info.mux_to_pll_oport, info.muxes[i], DB_MAX_OUTPUT_PORT_TYPE);
    const DB_INPUT_PORT_TYPE pll_iport = port_of(info.pll_from_mux_iport, info.plls[i], DB_MAX_INPUT_PORT_TYPE);
    // Looks for the half that is not fed, starting from the one that is: from the PLL back to its
    // mux, or from the mux on to its PLL.
    if (pll != nullptr) {
      mux = CUT_ATOM_UTIL::get_atom_via_driver_atom_oterm(pll, info.muxes[i], mux_oport);
    } else {
      pll = CUT_ATOM_UTIL::get_atom_via_driver_atom_iterm(mux, mux_oport, info.plls[i], pll_iport);
    }
    // Finding the other half means that the PLL and mux are joined while the interface output
    // feeds just one of them, which is illegal. Not finding it means the fed half lacks its
    // partner, and the message names the port where the partner should be.
    if (pll != nullptr && mux != nullptr) {
      msgr->add(hssi_make_msg_hssi_fxmm_if_illegal_pll_refclk_mux_conn(iport_name(k), mux->get_string_hpath(), iport_name(k), pll->get_string_hpath(),
                                                                       oport_name(f), name));
    } else if (pll != nullptr) {
      msgr->add(hssi_make_msg_hssi_fxmm_if_missing_pll_to_refclk_mux_conn(iport_name(pll_iport), pll->get_string_hpath(), oport_name(f), name));
    } else {
      msgr->add_msg(hssi_make_msg_hssi_fxmm_if_missing_refclk_mux_to_pll_conn(oport_name(mux_oport), mux->get_string_hpath(), oport_name(f), name));
    }
    return false;
  }
  // Fan-out that reaches none of the six elements also ends here and passes, because every pair
  // then has neither half fed.
  if (fanout > 0) return true;
  return missing_connection();
}

// An input buffer that serves a receive pin may not drive the core as well. It takes two passes,
// since whether a core destination is wrong depends on a receiver that may come later in the
// fan-out.
bool HSSI_CONNECTIVITY_CHECK::check_io_buffer_atom_rule(CUT_MSGR* msgr, CDB_ATOM_NODE* atom) {
  const DEV_ELEMENT_ENUM element_enum = atom->get_default_dev_element();
  if (element_enum != DEV_ELEMENT_IO_INPUT_BUFFER) hssi_internal_error("element_enum == DEV_ELEMENT_IO_INPUT_BUFFER", HSSI_SOURCE, __LINE__);
  bool receiver = false;
  int core_destinations = 0;
  auto for_each_destination = [&](const auto& visit) {
    for (CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
      if (oterm == nullptr) continue;
      for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
        CDB_ATOM_NODE* dst_atom = iterm->get_atom();
        HSSI_ASSERT(dst_atom != NULL);
        visit(iterm, dst_atom);
      }
    }
  };
  for_each_destination([&](const CDB_ATOM_ITERM* iterm, const CDB_ATOM_NODE* dst_atom) {
    const DEV_ELEMENT_ENUM element = dst_atom->get_default_dev_element();
    if (!m_device_info->is_section2_element(element)) {
      // Destinations outside section 2 are counted here; a section 2 destination matters only if
      // it is the RX buffer, entered through its pin input.
      ++core_destinations;
    } else if (element == DEV_ELEMENT_HSSI_PMA_RX_BUF && iterm->is_used_as(k_rx_pin_input)) {
      receiver = true;
    }
  });
  // Either use alone is fine: a buffer with core destinations only, or one that feeds only the
  // receiver.
  if (core_destinations == 0 || !receiver) return true;
  // A buffer without its pad is named itself.
  const CDB_ATOM_NODE* pad = CUT_ATOM_IO::get_pad_from_buffer(atom, true);
  const std::string& pad_name = pad != nullptr ? pad->get_string_hpath() : atom->get_string_hpath();
  // Reports each core destination separately. A buffer that feeds the receiver and two core
  // registers gives two messages but a single false result.
  for_each_destination([&](const CDB_ATOM_ITERM* iterm, const CDB_ATOM_NODE* dst_atom) {
    const DEV_ELEMENT_ENUM element = dst_atom->get_default_dev_element();
    if (m_device_info->is_section2_element(element)) return;
    msgr->add(hssi_make_msg_io_input_buffer_invalid_connection_msg(pad_name, iport_name(iterm->get_any_usage_as()), iterm->get_literal_index(),
                                                                  user_atom_type(dst_atom), dst_atom->get_string_hpath()));
  });
  return false;
}

// Judges one connection leaving a test atom, with both ends replaced by the elements they stand
// for. It passes if the device joins this exact pair or if the output has a core connection,
// whatever the destination is.
bool HSSI_CONNECTIVITY_CHECK::check_te_test_atom_fanout_rule(CUT_MSGR* msgr, CDB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                                                             CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex) {
  const bool show = show_te_test_atom_checks();
  const DEV_ELEMENT_ENUM src = get_effective_element(src_atom);
  const DEV_ELEMENT_ENUM dst = get_effective_element(dst_atom);
  const HINF_ELEMENT_OPORT_INFO o{src, oport, oindex};
  const HINF_ELEMENT_IPORT_INFO i{dst, iport, iindex};
  if (m_device_info->te_test_oport_reaches_iport(o, i) || m_device_info->is_oport_driven_by_core(src, oport, oindex)) {
    if (show) {
      msgr->add(hssi_make_msg_te_test_atom_valid_connection_msg(oport_name(oport), oindex, element_name(src), iport_name(iport), iindex, element_name(dst)));
    }
    return true;
  }
  msgr->add(hssi_make_msg_te_test_atom_output_unconnected_msg(oport_name(oport), oindex, src_atom->get_string_hpath(), element_name(src),
                                                               iport_name(iport), iindex, element_name(dst), dst_atom->get_string_hpath()));
  return false;
}

// The mirror of the fan-out rule for a test atom's input: the pair is looked up from the receiving
// end, and a core connection of the input is enough, whatever drives it. The arguments keep the
// driver first, although the atom being checked is the second one.
bool HSSI_CONNECTIVITY_CHECK::check_te_test_atom_fanin_rule(CUT_MSGR* msgr, CDB_ATOM_NODE* driver_atom, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex,
                                                            CDB_ATOM_NODE* test_atom, DB_INPUT_PORT_TYPE iport, uint16_t iindex) {
  const bool show = show_te_test_atom_checks();
  const DEV_ELEMENT_ENUM src = get_effective_element(driver_atom);
  const DEV_ELEMENT_ENUM dst = get_effective_element(test_atom);
  const HINF_ELEMENT_OPORT_INFO o{src, oport, oindex};
  const HINF_ELEMENT_IPORT_INFO i{dst, iport, iindex};
  if (m_device_info->te_test_iport_has_src_oport(o, i) || m_device_info->is_iport_driven_by_core(dst, iport, iindex)) {
    if (show) {
      msgr->add(hssi_make_msg_te_test_atom_valid_connection_msg(oport_name(oport), oindex, element_name(src), iport_name(iport), iindex, element_name(dst)));
    }
    return true;
  }
  msgr->add(hssi_make_msg_te_test_atom_input_unconnected_msg(iport_name(iport), iindex, test_atom->get_string_hpath(), element_name(dst),
                                                              oport_name(oport), oindex, element_name(src), driver_atom->get_string_hpath()));
  return false;
}
