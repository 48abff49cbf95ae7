// HSSI_DEVICE_DATA_CHECKER: cross-checks the transceiver interface data against the device's
// placement model before the placer's device is built. Every element and port that the interface
// data names (clustering connections, rotated input ports, the reference-clock divider's ports)
// must exist in the device. Findings go to the debug channel; the caller gets a truth value and
// does not stop on false. Two options add a test of the clustering connections against the port
// tables and a Tcl-script dump of the connections.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/base/ztl_bool_vector.h"
#include "host/device/hinf_device_data.h"

class HSSI_DEVICE_INFO;

class HSSI_DEVICE_DATA_CHECKER {
 public:
  HSSI_DEVICE_DATA_CHECKER(const HINF_DEVICE_DATA* device_data, const HSSI_DEVICE_INFO* device_info);

  // True when every check passed.
  bool run();

 private:
  // Whether the place info has a block type with an implementation and at least one block of it.
  bool element_exists(DEV_ELEMENT_ENUM element) const;
  // Whether an implementation of the element's block type has the netlist port of that kind
  // (DYGR_PORT_INPUT or DYGR_PORT_OUTPUT) and port type.
  bool is_port_defined(DEV_ELEMENT_ENUM element, int port_kind, int port_type) const;
  // The widest bus among those ports; 0 when none.
  int port_bus_width(DEV_ELEMENT_ENUM element, int port_kind, int port_type) const;
  // Remembers an element that the device lacks, to be reported once.
  void mark_missing(DEV_ELEMENT_ENUM element);
  void test_cluster_connections() const;
  void dump_cluster_connections(const char* dict_name, const std::vector<HINF_CLUSTER_INFO>& cluster_infos) const;
  std::string port_triple(DEV_ELEMENT_ENUM element, int port_kind, int port_type, HINF_CLUSTER_TYPE_ENUM parent_type) const;

  const HINF_DEVICE_DATA* m_device_data;
  const HSSI_DEVICE_INFO* m_device_info;
  // Elements missing from the device, by DEV_ELEMENT_ENUM; values outside the enumeration's range
  // are kept apart so that no bit is written out of range.
  ZTL_BOOL_VECTOR m_missing_elements;
  std::set<int> m_missing_out_of_range;
};
