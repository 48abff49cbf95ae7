/*
 * Cross-checks the elements and ports that the transceiver device data refers to against the
 * placement model, and reports mismatches as debug messages. run() goes through the cluster
 * connections, the input rotation groups and the reference clock divider without stopping at the
 * first problem. Missing ports are printed as they are found, whereas missing elements are
 * collected in two members and printed afterwards. Two configuration options add a connectivity
 * test and a Tcl dump of the cluster connections; neither changes the result.
 */
#include "periph/hssi/hssi_device_data_checker.h"

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dygr_place_info.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_device_data_checker"

namespace {

const char* const CLUSTERING_CONNECTIONS_DICT = "clustering_connections_dict";

// The option is read on the first call and kept for the rest of the process, so a later change to
// it has no effect.
bool test_cluster_connections_option() {
  static const bool on = cfg_is_on("hssi_device_data_checker_test_cluster_connections", false);
  return on;
}

bool dump_cluster_connections_option() {
  static const bool on = cfg_is_on("hssi_device_data_checker_dump_cluster_connections_tcl_script", false);
  return on;
}

const char* element_name(DEV_ELEMENT_ENUM element) { return dstr_get_debug_string(element); }

}  // namespace

HSSI_DEVICE_DATA_CHECKER::HSSI_DEVICE_DATA_CHECKER(const HINF_DEVICE_DATA* device_data, const HSSI_DEVICE_INFO* device_info)
    : m_device_data(device_data), m_device_info(device_info) {}

// An element counts as existing when its block type has a physical implementation and the device
// holds at least one instance; a known type with zero instances is reported as missing. Without
// placement information, every element is missing.
bool HSSI_DEVICE_DATA_CHECKER::element_exists(DEV_ELEMENT_ENUM element) const {
  const DYGR_PLACE_INFO* place = m_device_info->get_place_info();
  if (place == nullptr) return false;
  const DYGR_BLK_TYPE_INFO* block_type = place->get_block_type(element);
  return block_type != nullptr && !block_type->get_physical_implementation_list().empty() && place->get_num_element(element) > 0;
}

// Returns the widest match over all implementations, so widths 1 and 4 give 4, and 0 when the port
// is not found. The kind is compared along with the type index because input and output port types
// are numbered by separate enums.
int HSSI_DEVICE_DATA_CHECKER::port_bus_width(DEV_ELEMENT_ENUM element, int port_kind, int port_type) const {
  const DYGR_PLACE_INFO* place = m_device_info->get_place_info();
  const DYGR_BLK_TYPE_INFO* block_type = place != nullptr ? place->get_block_type(element) : nullptr;
  if (block_type == nullptr) return 0;
  int width = 0;
  bool found = false;
  for (const DYGR_BLK_PHYSICAL_IMPLEMENTATION* impl : block_type->get_physical_implementation_list()) {
    for (const DYGR_BLK_PORT_INFO& port : impl->get_port_info_list()) {
      if (!port.matches_wysiwyg_port() || port.get_type() != port_kind || port.get_port_type_index() != port_type) continue;
      found = true;
      width = std::max(width, port.get_bus_width());
    }
  }
  return found ? width : 0;
}

bool HSSI_DEVICE_DATA_CHECKER::is_port_defined(DEV_ELEMENT_ENUM element, int port_kind, int port_type) const {
  const DYGR_PLACE_INFO* place = m_device_info->get_place_info();
  const DYGR_BLK_TYPE_INFO* block_type = place != nullptr ? place->get_block_type(element) : nullptr;
  if (block_type == nullptr) return false;
  for (const DYGR_BLK_PHYSICAL_IMPLEMENTATION* impl : block_type->get_physical_implementation_list()) {
    for (const DYGR_BLK_PORT_INFO& port : impl->get_port_info_list()) {
      if (port.matches_wysiwyg_port() && port.get_type() == port_kind && port.get_port_type_index() == port_type) return true;
    }
  }
  return false;
}

// The bit vector cannot hold a negative number or one past its size, so those go to a separate
// container and are still reported.
void HSSI_DEVICE_DATA_CHECKER::mark_missing(DEV_ELEMENT_ENUM element) {
  if (element >= 0 && static_cast<uint32_t>(element) < m_missing_elements.size()) {
    m_missing_elements.set(static_cast<uint32_t>(element));
  } else {
    m_missing_out_of_range.insert(element);
  }
}

bool HSSI_DEVICE_DATA_CHECKER::run() {
  GEN_PROFILER profiler("HSSI_DEVICE_DATA_CHECKER::run");
  const bool test_connections = test_cluster_connections_option();
  const bool dump_connections = dump_cluster_connections_option();
  // Sized before the first mark_missing() call, which uses the size to choose where an element is
  // recorded; the reset also keeps an earlier run's findings out of this one.
  m_missing_elements = ZTL_BOOL_VECTOR(DEV_ELEMENT_MAX);
  m_missing_out_of_range.clear();
  bool result = true;

  for (const HINF_CLUSTER_INFO& info : m_device_data->get_cluster_infos()) {
    const char* cluster_name = hinf_get_debug_string(info.type);
    for (const HINF_CLUSTER_CONNECTION& c : info.connections) {
      // A missing element suppresses the check of its port. The two ends are checked
      // independently, so one connection can yield two reports.
      if (!element_exists(c.dst_element)) {
        mark_missing(c.dst_element);
        result = false;
      } else if (!is_port_defined(c.dst_element, DYGR_PORT_INPUT, c.dst_iport)) {
        hssi_debug_printf("  Input port %s on element %s found in cluster info %s is not defined in the device model",
                          DBS_TRANSLATOR::get_iport_type_name(c.dst_iport), element_name(c.dst_element), cluster_name);
        result = false;
      }
      if (!element_exists(c.src_element)) {
        mark_missing(c.src_element);
        result = false;
      } else if (!is_port_defined(c.src_element, DYGR_PORT_OUTPUT, c.src_oport)) {
        hssi_debug_printf("  Output port %s on element %s found in cluster info %s is not defined in the device model",
                          DBS_TRANSLATOR::get_oport_type_name(c.src_oport), element_name(c.src_element), cluster_name);
        result = false;
      }
    }
  }

  for (const HINF_IPORT_ROTATION_INFO& group : m_device_data->get_iport_rotation_infos()) {
    if (!element_exists(group.element)) {
      mark_missing(group.element);
      result = false;
      continue;
    }
    for (const HINF_ROTATED_IPORT& port : group.iports) {
      if (is_port_defined(group.element, DYGR_PORT_INPUT, port.port_type)) continue;
      hssi_debug_printf("  Rotated input port %s on element %s is not defined in the device model",
                        DBS_TRANSLATOR::get_iport_type_name(port.port_type), element_name(group.element));
      result = false;
    }
  }

  const DEV_ELEMENT_ENUM divider = DEV_ELEMENT_HSSI_REFCLK_DIVIDER;
  if (!element_exists(divider)) {
    mark_missing(divider);
    result = false;
  } else {
    const DB_INPUT_PORT_TYPE iport = m_device_data->get_refclk_divider_iport();
    if (!is_port_defined(divider, DYGR_PORT_INPUT, iport)) {
      hssi_debug_printf("  Input port %s on element %s is not defined in the device model", DBS_TRANSLATOR::get_iport_type_name(iport),
                        element_name(divider));
      result = false;
    }
    // The output port comes as a symbol, unlike the input port, and has to be converted to a port
    // type for the lookup; the message prints the symbol's own name.
    const ZSYM_SCOPED_SYMBOL oport = m_device_data->get_refclk_divider_oport();
    if (!is_port_defined(divider, DYGR_PORT_OUTPUT, DBS_TRANSLATOR::get_output_port_type_by_symbol(oport))) {
      hssi_debug_printf("  Output port %s on element %s is not defined in the device model", oport.get_name(), element_name(divider));
      result = false;
    }
  }

  const auto print_missing = [&](int element) {
    hssi_debug_printf("  Element %s is not defined in the device model or there are no elements of this type on the device",
                      element_name(static_cast<DEV_ELEMENT_ENUM>(element)));
    result = false;
  };
  // Three passes print negative numbers, then those inside the bit vector, then larger ones:
  // missing elements -1, 7 and one beyond the vector come out in that order, and 7 appears once
  // however many connections name it.
  for (int element : m_missing_out_of_range) {
    if (element < 0) print_missing(element);
  }
  for (uint32_t element = 0; element < m_missing_elements.size(); ++element) {
    if (m_missing_elements.test(element)) print_missing(static_cast<int>(element));
  }
  for (int element : m_missing_out_of_range) {
    if (element >= 0) print_missing(element);
  }

  if (test_connections) test_cluster_connections();
  if (dump_connections) {
    // The script first sets the variable to an empty dictionary, and both dumps then fill it. A
    // cluster type present in both lists ends up with the connections from get_cluster_infos(),
    // because a later dict set replaces the value under the same key.
    hssi_debug_printf("set %s [dict create]", CLUSTERING_CONNECTIONS_DICT);
    dump_cluster_connections(CLUSTERING_CONNECTIONS_DICT, m_device_data->get_netlist_clustering_infos());
    dump_cluster_connections(CLUSTERING_CONNECTIONS_DICT, m_device_data->get_cluster_infos());
  }
  if (!result) {
    hssi_debug_printf(
        "HSSI device data checks failed, either the device model needs to be updated or the HSSI pre-fitter device data needs to be "
        "updated");
  }
  return result;
}

void HSSI_DEVICE_DATA_CHECKER::test_cluster_connections() const {
  for (const HINF_CLUSTER_INFO& info : m_device_data->get_cluster_infos()) {
    hssi_debug_printf("Cluster type: %s", hinf_get_debug_string(info.type));
    for (const HINF_CLUSTER_CONNECTION& c : info.connections) {
      // Both ends are looked up at bit index 0, as the connection is given here without a bit. A
      // source with no destination set at all is reported just like one whose set lacks the
      // destination.
      const HSSI_DEVICE_INFO::IPORT_SET* dsts = m_device_info->find_oport_dst_iport_set({c.src_element, c.src_oport, 0});
      if (dsts != nullptr && dsts->count({c.dst_element, c.dst_iport, 0}) != 0) continue;
      hssi_debug_printf("\tMissing cluster connection from (%s, %s) to (%s, %s)", element_name(c.src_element),
                        DBS_TRANSLATOR::get_oport_type_name(c.src_oport), element_name(c.dst_element),
                        DBS_TRANSLATOR::get_iport_type_name(c.dst_iport));
    }
  }
}

std::string HSSI_DEVICE_DATA_CHECKER::port_triple(DEV_ELEMENT_ENUM element, int port_kind, int port_type,
                                                  HINF_CLUSTER_TYPE_ENUM parent_type) const {
  const char* port_name = port_kind == DYGR_PORT_INPUT ? DBS_TRANSLATOR::get_iport_type_name(static_cast<DB_INPUT_PORT_TYPE>(port_type))
                                                       : DBS_TRANSLATOR::get_oport_type_name(static_cast<DB_OUTPUT_PORT_TYPE>(port_type));
  // A width of 0, meaning the port was not found, prints the plain name like a width of 1; a port
  // P of width 8 prints as P\[0\]. The backslashes keep Tcl from taking the brackets as command
  // substitution.
  if (port_bus_width(element, port_kind, port_type) < 2) {
    return stl_sprintf("{ \"%s\" \"%s\" \"%s\" }", element_name(element), port_name, hinf_get_debug_string(parent_type));
  }
  return stl_sprintf("{ \"%s\" \"%s\\[%d\\]\" \"%s\" }", element_name(element), port_name, 0, hinf_get_debug_string(parent_type));
}

void HSSI_DEVICE_DATA_CHECKER::dump_cluster_connections(const char* dict_name, const std::vector<HINF_CLUSTER_INFO>& cluster_infos) const {
  // Each cluster becomes one dict set command whose value is a braced list of source and
  // destination pairs. A cluster with no connections still gets its key, with an empty list.
  for (const HINF_CLUSTER_INFO& info : cluster_infos) {
    hssi_debug_printf("dict set %s \"%s\" { \\", dict_name, hinf_get_debug_string(info.type));
    for (const HINF_CLUSTER_CONNECTION& c : info.connections) {
      const std::string src = port_triple(c.src_element, DYGR_PORT_OUTPUT, c.src_oport, c.src_parent_type);
      const std::string dst = port_triple(c.dst_element, DYGR_PORT_INPUT, c.dst_iport, c.dst_parent_type);
      hssi_debug_printf("\t{ %s %s } \\", src.c_str(), dst.c_str());
    }
    hssi_debug_printf("}");
  }
}
