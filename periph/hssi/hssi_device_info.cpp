#include "periph/hssi/hssi_device_info.h"

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_fpp_common_symbols.h"

#define HSSI_SOURCE "periph/hssi/hssi_device_info"

HSSI_DEVICE_INFO::HSSI_DEVICE_INFO(DEV_DEVICE* device, HINF_DEVICE_DATA* device_data, bool rw_mode, bool logical_port_bundles)
    : m_device(device),
      m_device_data(device_data),
      m_rw_mode(rw_mode),
      m_logical_port_bundles(cfg_is_on("hssi_device_info_enable_logical_port_bundles", logical_port_bundles)) {}

HSSI_DEVICE_INFO::~HSSI_DEVICE_INFO() = default;

void HSSI_DEVICE_INFO::init(const ZTL_BOOL_VECTOR& enabled_elements) {
  GEN_PROFILER profiler("HSSI_DEVICE_INFO::init");
  m_enabled_elements = enabled_elements;
  // Element sections as the device data lists them; an element keeps the first section given.
  m_element_section.assign(DEV_ELEMENT_MAX, -1);
  if (m_device_data != nullptr) {
    for (int s = 0; s < HINF_DEVICE_SECTION_MAX; ++s) {
      for (DEV_ELEMENT_ENUM e : m_device_data->get_section_elements(static_cast<HINF_DEVICE_SECTION_ENUM>(s))) {
        if (e > DEV_ELEMENT_INVALID && e < DEV_ELEMENT_MAX && m_element_section[e] < 0) m_element_section[e] = static_cast<int8_t>(s);
      }
    }
  }
  m_built = true;
}

bool HSSI_DEVICE_INFO::is_element_in_section(DEV_ELEMENT_ENUM element, HINF_DEVICE_SECTION_ENUM section) const {
  HSSI_ASSERT(section >= 0 && section < HINF_DEVICE_SECTION_MAX);
  if (element < 0 || element >= static_cast<int>(m_element_section.size())) return false;
  return m_element_section[element] == section;
}

bool HSSI_DEVICE_INFO::is_iport_in_logical_bundle(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) const {
  return m_logical_port_bundles && m_bundle_iports.count({element, type, index}) != 0;
}

bool HSSI_DEVICE_INFO::is_oport_in_logical_bundle(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) const {
  return m_logical_port_bundles && m_bundle_oports.count({element, type, index}) != 0;
}

void HSSI_DEVICE_INFO::add_bundle_iport(const HINF_ELEMENT_IPORT_INFO& port) {
  m_bundle_iports.insert({port.element, port.port_type, port.index});
}

void HSSI_DEVICE_INFO::add_bundle_oport(const HINF_ELEMENT_OPORT_INFO& port) {
  m_bundle_oports.insert({port.element, port.port_type, port.index});
}

FPP_SYMBOL_PAIR hssi_iport_enum_to_symbol_pair(const HSSI_DEVICE_INFO* device_info, const HSSI_FPP_COMMON_SYMBOLS* symbols,
                                               DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) {
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  if (device_info->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI) &&
      device_info->is_iport_in_logical_bundle(element, type, index)) {
    return {translator->dev_element_enum_to_symbol(element), symbols->HSSI_IPORT_LOGICAL_BUNDLE};
  }
  return translator->iport_enum_to_symbol_pair(element, type, index);
}

FPP_SYMBOL_PAIR hssi_oport_enum_to_symbol_pair(const HSSI_DEVICE_INFO* device_info, const HSSI_FPP_COMMON_SYMBOLS* symbols,
                                               DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  if (device_info->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI) &&
      device_info->is_oport_in_logical_bundle(element, type, index)) {
    return {translator->dev_element_enum_to_symbol(element), symbols->HSSI_OPORT_LOGICAL_BUNDLE};
  }
  return translator->oport_enum_to_symbol_pair(element, type, index);
}
