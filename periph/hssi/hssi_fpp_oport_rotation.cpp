/*
 * Lets the router swap equivalent outputs of a block and then brings the netlist into line with
 * the route. alter_device builds one rotator per block location from the device's rotation
 * records, create_design restricts the ports of the matching cells, and
 * post_process_legal_placement applies the rotators, which call back into on_port_rotated to
 * rewrite atom parameters. The rotators are handed raw pointers to the parameter arrays and a
 * callback that holds this object, so both must outlive them; cleanup_device frees them in that
 * order.
 */
#include "periph/hssi/hssi_fpp_oport_rotation.h"

#include <string>
#include <utility>

#include "host/assign/acf_variable_type.h"
#include "host/assign/hdb.h"
#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"
#include "periph/hssi/hssi_rw_fpp_module.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_oport_rotation"

namespace {

constexpr auto k_fpll_clock = static_cast<DB_OUTPUT_PORT_TYPE>(4541);
constexpr auto k_fpll_output_port = static_cast<ACF_VARIABLE_TYPE_ENUM>(992);

// The option is read at the first call and kept for the process, so a later change of the setting
// has no effect here.
bool rotation_disabled() {
  static const bool disabled = cfg_is_on("hssi_disable_oport_rotation", false);
  return disabled;
}

bool rotation_forced() {
  static const bool forced = cfg_is_on("hssi_force_oport_rotation", false);
  return forced;
}

// The rotator's kind of a device-data parameter kind.
int rotator_kind(int device_data_kind) {
  // The results are the case labels of update_rotated_parameters: 4 is a bit vector, 2 a bool, 3
  // an enum, 1 an integer and 0 a time. A new kind needs an entry in both switches, since each one
  // raises an internal error for a value it does not know.
  switch (device_data_kind) {
    case 0:
      return 4;
    case 1:
      return 2;
    case 2:
      return 3;
    case 7:
      return 1;
    case 22:
      return 0;
    default:
      hssi_internal_error("Unsupported parameter type in HSSI_FPP_OPORT_ROTATION::create_port_rotators()", HSSI_SOURCE, __LINE__);
  }
}

// The checks that both sides make of a record.
void check_record(const HINF_OPORT_ROTATION_INFO& oport_rotation_info) {
  if (oport_rotation_info.cluster_type != HINF_CLUSTER_TYPE_NONE) {
    hssi_internal_error("HSSI_FPP_OPORT_ROTATION::create_port_rotators() does not support multiple blocks within a cluster", HSSI_SOURCE,
                        __LINE__);
  }
  // Both callers take the front port of the record right after this check to learn the block's
  // element, which needs a list that is not empty.
  HSSI_ASSERT(!(oport_rotation_info.m_oports.empty()));
}

void check_same_element(const HINF_ELEMENT_OPORT_INFO& oport, DEV_ELEMENT_ENUM block_element) {
  if (oport.element != block_element) {
    hssi_internal_error("All output ports must be on the same element as it only supports output port rotation for ports on the same block",
                        HSSI_SOURCE, __LINE__);
  }
}

}  // namespace

HSSI_FPP_OPORT_ROTATION::HSSI_FPP_OPORT_ROTATION()
    : m_cmu_fpll_type(FPP_SYMBOL::use("CMU_FPLL")), m_fxmmclk_port(FPP_SYMBOL::use("I_FXMMCLK[0]")) {}

HSSI_FPP_OPORT_ROTATION::~HSSI_FPP_OPORT_ROTATION() = default;

bool HSSI_FPP_OPORT_ROTATION::alter_device() {
  GEN_PROFILER profiler("HSSI_FPP_OPORT_ROTATION::alter_device");
  create_port_rotators();
  return true;
}

void HSSI_FPP_OPORT_ROTATION::create_port_rotators() {
  for (const HINF_OPORT_ROTATION_INFO& oport_rotation_info : m_device_data->get_oport_rotation_infos()) {
    check_record(oport_rotation_info);
    const DEV_ELEMENT_ENUM block_element = oport_rotation_info.m_oports.front().element;
    const int count = static_cast<int>(oport_rotation_info.m_parameters.size());
    // One array serves the rotators of every location of the record. It lives on the heap, so its
    // address stays the same when its owner moves into m_parameter_arrays and when that vector
    // grows.
    auto parameters = std::make_unique<PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO[]>(oport_rotation_info.m_parameters.size());
    for (int i = 0; i < count; ++i) {
      const HINF_OPORT_ROTATION_PARAMETER& entry = oport_rotation_info.m_parameters[i];
      parameters[i] = {rotator_kind(entry.kind), entry.text1, entry.text2};
    }
    // The raw pointer has to be taken before the move, which leaves `parameters` null.
    const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* array = parameters.get();
    m_parameter_arrays.push_back(std::move(parameters));

    const FPP_SYMBOL block_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(block_element);
    if (!block_type) continue;  // the null type names no location
    for (FPP_LOCATION* location : m_fpp_device->get_locations(block_type)) {
      HSSI_ASSERT(location != NULL);
      std::vector<FPP_RR_NODE*> rr_nodes;
      std::vector<PCC_PORT_ROTATION_UTIL::OPORT> ports;
      for (const HINF_ELEMENT_OPORT_INFO& oport : oport_rotation_info.m_oports) {
        check_same_element(oport, block_element);
        const FPP_SYMBOL_PAIR pair = PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(oport.element, oport.port_type, oport.index);
        FPP_LOCATION* port_location = location->ancestor(pair.first);
        HSSI_ASSERT(port_location != NULL);
        FPP_RR_NODE* node = port_location->rr_node(pair.second);
        // A port without a routing node at this location is left out of both lists, so that entry
        // k of rr_nodes and entry k of ports keep describing the same output.
        if (node == nullptr) continue;
        rr_nodes.push_back(node);
        ports.emplace_back(oport.port_type, oport.index);
      }
      if (rr_nodes.empty()) continue;
      // The callback captures this object, so a rotator must not be applied after the feature is
      // gone.
      PCC_PORT_ROTATION_UTIL* rotator = PCC_PORT_ROTATION_UTIL::create_output_ports_rotator(
          m_env->amu(), m_env->bpm(), rr_nodes, {location}, ports, array, count,
          [this](const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                 const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* rotated_parameters,
                 int rotated_count) { on_port_rotated(old_connection, new_connection, rotated_parameters, rotated_count); });
      HSSI_ASSERT(rotator);
      m_rotators.emplace_back(rotator);
    }
  }
}

// A bad PLL assignment does not stop the loop: the remaining cells still get their restrictions
// and their own messages, and the step returns false at the end.
bool HSSI_FPP_OPORT_ROTATION::create_design() {
  bool ok = true;
  for (const HINF_OPORT_ROTATION_INFO& oport_rotation_info : m_device_data->get_oport_rotation_infos()) {
    check_record(oport_rotation_info);
    const DEV_ELEMENT_ENUM block_element = oport_rotation_info.m_oports.front().element;
    const FPP_SYMBOL block_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(block_element);
    if (!block_type) continue;
    for (FPP_CELL* cell : m_fpp_design->get_cells(block_type)) {
      const bool enabled = is_rotation_enabled(cell);
      for (const HINF_ELEMENT_OPORT_INFO& oport : oport_rotation_info.m_oports) {
        check_same_element(oport, block_element);
        const FPP_SYMBOL_PAIR pair = PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(oport.element, oport.port_type, oport.index);
        FPP_CELL* port_cell = cell->ancestor(pair.first);
        HSSI_ASSERT(port_cell != NULL);
        port_cell->add_port_restriction(pair.second, block_type, 1);
        // The cell's outputs stay where the netlist has them: a second restriction, naming the
        // rotator as the source, is added with 0 where the one above has 1.
        if (!enabled) cell->add_port_restriction(pair.second, PCC_PORT_ROTATION_UTIL::source_rotator, 0);
      }
      if (!add_output_clock_restrictions(cell)) ok = false;
    }
  }
  return ok;
}

bool HSSI_FPP_OPORT_ROTATION::is_rotation_enabled(FPP_CELL* cell) const {
  // Forcing only lifts the exception for a PLL linked on this port. The disabling option is still
  // asked below and wins over forcing.
  if (cell->type() == m_cmu_fpll_type && !rotation_forced() && cell->has_link(m_fxmmclk_port)) {
    hssi_debug_printf("Output port rotation is not enabled for %s", m_module->user_name(cell, false).c_str());
    return false;
  }
  return !rotation_disabled();
}

bool HSSI_FPP_OPORT_ROTATION::add_output_clock_restrictions(FPP_CELL* cell) const {
  // With rotation disabled there is nothing to pin, so the user's assignment is not checked
  // either.
  if (rotation_disabled() || cell->type() != m_cmu_fpll_type) return true;
  const CDB_ATOM_NODE* atom = get_atom_of_cell(cell);
  HSSI_ASSERT(atom != NULL);
  const bool applies = acf_variable_includes_family(k_fpll_output_port, m_device_data->get_user_family());
  // An output the PLL does not have would exclude all four and leave the PLL's loads unroutable:
  // the assignment is named instead.
  if (applies) {
    const int v = HDB_INT_OPTION::get_int_option(atom->get_instance_name(), k_fpll_output_port);
    // The value -1 stands for no assignment and passes. An assignment of 4 or of -2 is refused,
    // since the outputs are numbered 0 to 3.
    if (v != -1 && (v < 0 || v > 3)) {
      MSG_POST* msg = hssi_make_msg_fpll_output_port_out_of_range(atom->get_string_hpath(), v);
      msg->post();
      delete msg;
      return false;
    }
  }
  for (uint16_t i = 0; i < 4; ++i) {
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(k_fpll_clock, i);
    if (oterm == nullptr || !cdb_is_connected(oterm, CDB_TRAVERSE)) continue;
    hssi_debug_printf("Checking %s for relinking based on output clock restriction", oterm->get_string_hpath().c_str());
    if (!applies) continue;
    const int v = HDB_INT_OPTION::get_int_option(atom->get_instance_name(), k_fpll_output_port);
    if (v == -1) continue;
    // Pinning works by exclusion: with v = 2, each connected output i gets a restriction against
    // outputs 0, 1 and 3, which leaves output 2 as the one it may use.
    for (uint16_t j = 0; j < 4; ++j) {
      if (j == v) continue;
      cell->add_port_restriction(PCC_TRANSLATOR::get()->oport_enum_to_symbol(k_fpll_clock, i),
                                 PCC_TRANSLATOR::get()->oport_enum_to_symbol(k_fpll_clock, j), 0);
    }
  }
  return true;
}

void HSSI_FPP_OPORT_ROTATION::on_port_rotated(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                                              const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* parameters, int count) const {
  HSSI_ASSERT(old_connection.src_atom != NULL);
  hssi_debug_printf("HSSI_FPP_OPORT_ROTATION: Rotated atom %d oterm %s[%u] to %s[%u]", static_cast<int>(old_connection.src_atom->get_id()),
                    DBS_TRANSLATOR::get_oport_type_name(old_connection.src_port), static_cast<unsigned>(old_connection.src_index),
                    DBS_TRANSLATOR::get_oport_type_name(new_connection.src_port), static_cast<unsigned>(new_connection.src_index));
  // Only the indices go on to the parameter update; the port types are used for the debug line
  // alone. The atom is the source of the old connection.
  update_rotated_parameters(old_connection.src_atom, parameters, count, old_connection.src_index, new_connection.src_index);
}

void HSSI_FPP_OPORT_ROTATION::update_rotated_parameters(CDB_ATOM_NODE* atom, const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* parameters,
                                                        int count, int old_index, int new_index) {
  for (int i = 0; i < count; ++i) {
    HSSI_ASSERT(atom != NULL);
    const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO& entry = parameters[i];
    // The kinds here are those that rotator_kind returned when the arrays were built, not the
    // numbers of the device data. Each call gets the entry's two texts with the old and the new
    // output index.
    switch (entry.kind) {
      case 4:
        PCC_PORT_ROTATION_UTIL::on_set_atom_cga_bitvec_data(atom, entry.text1, entry.text2, old_index, new_index);
        break;
      case 2:
        PCC_PORT_ROTATION_UTIL::on_set_atom_cga_bool_data(atom, entry.text1, entry.text2, old_index, new_index);
        break;
      case 3:
        PCC_PORT_ROTATION_UTIL::on_set_atom_cga_enum_data(atom, entry.text1, entry.text2, old_index, new_index);
        break;
      case 1:
        PCC_PORT_ROTATION_UTIL::on_set_atom_cga_int_data(atom, entry.text1, entry.text2, old_index, new_index);
        break;
      case 0:
        PCC_PORT_ROTATION_UTIL::on_set_atom_cga_time_data(atom, entry.text1, entry.text2, old_index, new_index);
        break;
      default:
        hssi_internal_error("Unsupported parameter type for output port rotation", HSSI_SOURCE, __LINE__);
    }
  }
}

bool HSSI_FPP_OPORT_ROTATION::post_process_legal_placement() {
  GEN_PROFILER profiler("HSSI_FPP_OPORT_ROTATION::post_process_legal_placement");
  for (const std::unique_ptr<PCC_PORT_ROTATION_UTIL>& rotator : m_rotators) {
    // A failure ends the step at once. Rotators that came earlier in the list have already been
    // applied and are not undone here.
    if (!rotator->apply_rotation()) return false;
  }
  return true;
}

bool HSSI_FPP_OPORT_ROTATION::cleanup_device() {
  GEN_PROFILER profiler("HSSI_FPP_OPORT_ROTATION::cleanup_device");
  // The rotators go first, because they were given pointers into the arrays that the next line
  // frees.
  m_rotators.clear();
  m_parameter_arrays.clear();
  return true;
}
