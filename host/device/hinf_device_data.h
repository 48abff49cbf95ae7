// Transceiver interface data of the device database: per (base, user) family, the tables that
// describe the transceiver blocks (element sections, rotated ports, extra enabled elements, ...).
// The tables start empty; the device generators fill them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/device/dev_element.h"
#include "host/msg/msg.h"
#include "host/netlist/db_port_types.h"

// Device sections: the device data's classification of device elements.
enum HINF_DEVICE_SECTION_ENUM : int {
  HINF_DEVICE_SECTION_0 = 0,
  HINF_DEVICE_SECTION_CORE_INTERFACE = 1,
  HINF_DEVICE_SECTION_HSSI = 2,
  HINF_DEVICE_SECTION_3 = 3,
  HINF_DEVICE_SECTION_4 = 4,
  HINF_DEVICE_SECTION_5 = 5,
  HINF_DEVICE_SECTION_MAX = 6,
};

// Transceiver cluster types.
enum HINF_CLUSTER_TYPE_ENUM : int {
  HINF_CLUSTER_TYPE_NONE = 0,
  HINF_CLUSTER_TYPE_CDR_PLL = 3,
  HINF_CLUSTER_TYPE_RX_CHANNEL = 7,
  HINF_CLUSTER_TYPE_TX_CHANNEL = 8,
  HINF_CLUSTER_TYPE_DUPLEX_CHANNEL = 11,
  HINF_CLUSTER_TYPE_MAX = 15,
};

// Debug string of a cluster type ("HSSI_RX_CHANNEL_CLUSTER", ...); "HINF_CLUSTER_TYPE_<n>" for
// the types without a name here. Stable for the process.
const char* hinf_get_debug_string(HINF_CLUSTER_TYPE_ENUM type);

// Port keys: a port bit of a device element.
struct HINF_ELEMENT_IPORT_INFO {
  DEV_ELEMENT_ENUM element;
  DB_INPUT_PORT_TYPE port_type;
  uint16_t index;
};
struct HINF_ELEMENT_OPORT_INFO {
  DEV_ELEMENT_ENUM element;
  DB_OUTPUT_PORT_TYPE port_type;
  uint16_t index;
};

// One input port bit among a group of ports that rotation may choose from.
struct HINF_ROTATED_IPORT {
  DB_INPUT_PORT_TYPE port_type;
  uint16_t index;  // bit within the port's bus
};

// Read-only view of a constant table of the device data.
template <class T>
class HINF_CONST_ARRAY_WRAPPER {
 public:
  HINF_CONST_ARRAY_WRAPPER() = default;
  HINF_CONST_ARRAY_WRAPPER(const T* data, uint32_t size) : m_data(data), m_size(size) {}

  uint32_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // Entry i; the table must not be empty.
  const T& operator[](uint32_t i) const {
    if (!(m_size > 0)) MSG_INTERNAL_ERROR::report("m_size > 0", "HSSI", "hinf_const_array_wrapper_sys", __LINE__);
    if (!(i < m_size)) MSG_INTERNAL_ERROR::report("i < m_size", "HSSI", "hinf_const_array_wrapper_sys", __LINE__);
    return m_data[i];
  }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }

 private:
  const T* m_data = nullptr;
  uint32_t m_size = 0;
};

class HINF_DEVICE_DATA {
 public:
  HINF_DEVICE_DATA(DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family)
      : m_base_family(base_family), m_user_family(user_family) {}
  MEM_TRACKED_CLASS_OPERATORS

  DEV_FAMILY_ENUM get_base_family() const { return m_base_family; }
  DEV_FAMILY_ENUM get_user_family() const { return m_user_family; }

  // Elements enabled for the transceiver view in addition to those the design uses.
  const std::vector<DEV_ELEMENT_ENUM>& get_extra_enabled_elements() const { return m_extra_enabled_elements; }
  std::vector<DEV_ELEMENT_ENUM>& extra_enabled_elements() { return m_extra_enabled_elements; }

  // Section of each device element (elements not listed belong to no section).
  const std::vector<DEV_ELEMENT_ENUM>& get_section_elements(HINF_DEVICE_SECTION_ENUM section) const {
    return m_section_elements.at(section);
  }
  std::vector<DEV_ELEMENT_ENUM>& section_elements(HINF_DEVICE_SECTION_ENUM section) { return m_section_elements.at(section); }

  // The input ports of a TX CGB among which its CLKCDR input may be rotated.
  HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> get_tx_cgb_clkcdr_rotated_iports() const {
    return {m_tx_cgb_clkcdr_rotated_iports.data(), static_cast<uint32_t>(m_tx_cgb_clkcdr_rotated_iports.size())};
  }
  std::vector<HINF_ROTATED_IPORT>& tx_cgb_clkcdr_rotated_iports() { return m_tx_cgb_clkcdr_rotated_iports; }

 private:
  DEV_FAMILY_ENUM m_base_family;
  DEV_FAMILY_ENUM m_user_family;
  std::vector<DEV_ELEMENT_ENUM> m_extra_enabled_elements;
  std::array<std::vector<DEV_ELEMENT_ENUM>, HINF_DEVICE_SECTION_MAX> m_section_elements;
  std::vector<HINF_ROTATED_IPORT> m_tx_cgb_clkcdr_rotated_iports;
};

// Makes the device data of a family; the caller destroys it with hinf_device_data_destroy.
// The device generators' tables for the family, when registered, fill it.
HINF_DEVICE_DATA* hinf_device_data_create(DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family);
void hinf_device_data_destroy(HINF_DEVICE_DATA* data);

// A device generator registers how to fill the device data of its family.
using HINF_DEVICE_DATA_FILLER = void (*)(HINF_DEVICE_DATA* data);
void hinf_register_device_data_filler(DEV_FAMILY_ENUM base_family, HINF_DEVICE_DATA_FILLER filler);
// Number of device-data objects alive (tests check that none is leaked).
int hinf_device_data_live_count();
