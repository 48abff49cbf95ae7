// The transceiver view of the current device. This is the interface that the module framework
// needs (construction, the build over an enabled-element set, the built flag, the section and
// logical-bundle queries); the full model (routing graph, port records and tables) replaces the
// build with the device-model issue.
#pragma once

#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "host/base/ztl_bool_vector.h"
#include "host/device/dev_device.h"
#include "host/device/hinf_device_data.h"
#include "host/netlist/db_port_types.h"
#include "host/pcc/pcc_translator.h"

struct HSSI_FPP_COMMON_SYMBOLS;

class HSSI_DEVICE_INFO {
 public:
  // `logical_port_bundles` is the default of the option that decides whether port bundles are
  // built.
  HSSI_DEVICE_INFO(DEV_DEVICE* device, HINF_DEVICE_DATA* device_data, bool rw_mode, bool logical_port_bundles);
  virtual ~HSSI_DEVICE_INFO();
  HSSI_DEVICE_INFO(const HSSI_DEVICE_INFO&) = delete;
  HSSI_DEVICE_INFO& operator=(const HSSI_DEVICE_INFO&) = delete;

  // Builds the view for the enabled device elements (one bit per DEV_ELEMENT_ENUM value).
  void init(const ZTL_BOOL_VECTOR& enabled_elements);

  bool is_built() const { return m_built; }
  // The owners that finish with the model mark it unbuilt, so that the next request rebuilds it.
  void set_built(bool built) { m_built = built; }
  bool is_rw_mode() const { return m_rw_mode; }
  bool has_logical_port_bundles() const { return m_logical_port_bundles; }
  DEV_DEVICE* get_device() const { return m_device; }
  HINF_DEVICE_DATA* get_device_data() const { return m_device_data; }
  // The enabled-element set the view was built with.
  const ZTL_BOOL_VECTOR& get_enabled_elements() const { return m_enabled_elements; }

  // Whether the element belongs to the section (as the device data classifies elements).
  bool is_element_in_section(DEV_ELEMENT_ENUM element, HINF_DEVICE_SECTION_ENUM section) const;

  // Ports that the routing groups into logical bundles (only with logical port bundles on).
  bool is_iport_in_logical_bundle(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) const;
  bool is_oport_in_logical_bundle(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) const;
  void add_bundle_iport(const HINF_ELEMENT_IPORT_INFO& port);
  void add_bundle_oport(const HINF_ELEMENT_OPORT_INFO& port);

 private:
  using PORT_KEY = std::tuple<int, int, uint16_t>;  // element, port type, index

  DEV_DEVICE* m_device;
  HINF_DEVICE_DATA* m_device_data;
  std::vector<int8_t> m_element_section;  // by element; -1: none
  std::set<PORT_KEY> m_bundle_oports;
  std::set<PORT_KEY> m_bundle_iports;
  ZTL_BOOL_VECTOR m_enabled_elements;
  bool m_rw_mode;
  bool m_logical_port_bundles;
  bool m_built = false;
};

// Port symbol pairs for the placement framework: (the element's symbol, the logical-bundle
// port) when the element is a transceiver block (section 2) and the port is in a logical bundle;
// the translator's pair otherwise.
FPP_SYMBOL_PAIR hssi_iport_enum_to_symbol_pair(const HSSI_DEVICE_INFO* device_info, const HSSI_FPP_COMMON_SYMBOLS* symbols,
                                               DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index);
FPP_SYMBOL_PAIR hssi_oport_enum_to_symbol_pair(const HSSI_DEVICE_INFO* device_info, const HSSI_FPP_COMMON_SYMBOLS* symbols,
                                               DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index);
