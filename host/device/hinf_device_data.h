// Transceiver interface data of the device database: per (base, user) family, the tables that
// describe the transceiver blocks (element sections, rotated ports, extra enabled elements, ...).
// The tables start empty; the device generators fill them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/device/dbs_translator.h"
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
  HINF_CLUSTER_TYPE_CDR_PLL = 3,  // the CDR PLL with its reference-clock select mux
  HINF_CLUSTER_TYPE_IO_INPUT = 4,  // a pad with its I/O input buffer
  HINF_CLUSTER_TYPE_REFCLK = 5,   // a reference-clock divider with its two pads
  HINF_CLUSTER_TYPE_IO = 6,       // the I/O module's cluster of a pin (pair) and its buffer; no cluster info builds it
  HINF_CLUSTER_TYPE_RX_CHANNEL = 7,
  HINF_CLUSTER_TYPE_TX_CHANNEL = 8,
  HINF_CLUSTER_TYPE_DUPLEX_CHANNEL = 11,
  HINF_CLUSTER_TYPE_TX_ATT_CHANNEL = 12,
  HINF_CLUSTER_TYPE_RX_ATT_CHANNEL = 13,
  HINF_CLUSTER_TYPE_MAX = 15,
};

// Debug string of a cluster type ("CDR_PLL_MUX_CLUSTER", "HSSI_IO_INPUT_CLUSTER", "HSSI_REFCLK_CLUSTER",
// "IO_CLUSTER", "HSSI_RX_CHANNEL_CLUSTER", "HSSI_TX_CHANNEL_CLUSTER", "HSSI_DUPLEX_CHANNEL_CLUSTER",
// "HSSI_TX_ATT_CHANNEL_CLUSTER", "HSSI_RX_ATT_CHANNEL_CLUSTER");
// "HINF_CLUSTER_TYPE_<n>" for the types without a name here. The placement symbols of cluster
// locations are made from these texts. Stable for the process.
const char* hinf_get_debug_string(HINF_CLUSTER_TYPE_ENUM type);

// Port keys: a port bit of a device element. They order by element, port type, then index.
struct HINF_ELEMENT_IPORT_INFO {
  DEV_ELEMENT_ENUM element;
  DB_INPUT_PORT_TYPE port_type;
  uint16_t index;

  friend bool operator==(const HINF_ELEMENT_IPORT_INFO&, const HINF_ELEMENT_IPORT_INFO&) = default;
  friend auto operator<=>(const HINF_ELEMENT_IPORT_INFO&, const HINF_ELEMENT_IPORT_INFO&) = default;
};
struct HINF_ELEMENT_OPORT_INFO {
  DEV_ELEMENT_ENUM element;
  DB_OUTPUT_PORT_TYPE port_type;
  uint16_t index;

  friend bool operator==(const HINF_ELEMENT_OPORT_INFO&, const HINF_ELEMENT_OPORT_INFO&) = default;
  friend auto operator<=>(const HINF_ELEMENT_OPORT_INFO&, const HINF_ELEMENT_OPORT_INFO&) = default;
};

// A port bit without its element: an input port by type, an output port by its symbol. They
// order by port, then index.
struct HINF_IPORT_INFO {
  DB_INPUT_PORT_TYPE port_type;
  uint16_t index;

  friend bool operator==(const HINF_IPORT_INFO&, const HINF_IPORT_INFO&) = default;
  friend auto operator<=>(const HINF_IPORT_INFO&, const HINF_IPORT_INFO&) = default;
};
struct HINF_OPORT_INFO {
  ZSYM_SCOPED_SYMBOL symbol;
  uint16_t index;

  friend bool operator==(const HINF_OPORT_INFO& a, const HINF_OPORT_INFO& b) { return a.symbol == b.symbol && a.index == b.index; }
  friend bool operator<(const HINF_OPORT_INFO& a, const HINF_OPORT_INFO& b) {
    return a.symbol < b.symbol || (a.symbol == b.symbol && a.index < b.index);
  }
};

// One input port bit among a group of ports that rotation may choose from.
struct HINF_ROTATED_IPORT {
  DB_INPUT_PORT_TYPE port_type;
  uint16_t index;  // bit within the port's bus
};

// An output port whose clock the core-clock operation promotes on its own, with the promotion's
// priority and the clock types it may take, in order of preference.
struct HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO {
  DEV_ELEMENT_ENUM element;
  DB_OUTPUT_PORT_TYPE port_type;
  uint16_t index;
  int priority;
  std::vector<int> clock_types;  // CDB_CLKBUF_CLOCK_TYPE_ENUM values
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

// One entry of the section table: the elements and element kinds that belong to a section. The
// table's order decides which section an element listed twice belongs to (the first).
struct HINF_SECTION_INFO {
  int section;  // HINF_DEVICE_SECTION_ENUM; a table may hold a bad value, which its readers reject
  std::vector<DEV_ELEMENT_ENUM> elements;
  std::vector<int> kinds;
};

// The core interface: which direct elements sit at the boundary to the core, and where.
struct HINF_CORE_INTERFACE_INFO {
  std::vector<int> kinds;                                   // direct elements of these kinds are filtered by location
  std::vector<DEV_ELEMENT_ENUM> exclude_elements;
  std::vector<DEV_ELEMENT_ENUM> include_elements;
  std::vector<DEV_ELEMENT_ENUM> core_interface_elements;   // core-interface sinks
  std::vector<std::string> interface_names;                 // grid positions with these names hold the core interface
};

// A group of input ports of one element that rotation may exchange. The first port is the
// group's logical port; `preferred` has port type DB_MAX_INPUT_PORT_TYPE when the group has none.
struct HINF_IPORT_ROTATION_INFO {
  DEV_ELEMENT_ENUM element;
  std::vector<HINF_ROTATED_IPORT> iports;
  HINF_ROTATED_IPORT preferred;
  // In an input-select group (find_iport_rotation_info by parameter): the enumerated parameter
  // that selects one of the ports, and per port the value that selects it.
  int select_parameter = 0;
  std::vector<int> select_values;
};

// The four port types of the transmit PCS bonding chain: entry 0 the output toward the channel
// below, entry 1 its matching input, entry 2 the output toward the channel above, entry 3 its
// matching input.
struct HINF_BONDING_CHAIN_PORT_RECORD {
  int port_types[4];
};

enum CGA_ENUM_DATA_ENUM : int;

// The bonding tables of a family: the bonding elements (master CGB, TX CGB, 8G TX PCS, 8G RX
// PCS, in that order), every PLL element and the PLL elements that may drive a master CGB, the TX
// CGB's clock-pulse x6/xN inputs, the PLL feedback ports (inputs fed from one output type) and the
// block element that makes a tile (six-pack).
struct HINF_BONDING_TABLES {
  std::vector<DEV_ELEMENT_ENUM> elements;
  std::vector<DEV_ELEMENT_ENUM> pll_elements;
  std::vector<DEV_ELEMENT_ENUM> mcgb_pll_elements;
  std::vector<HINF_ROTATED_IPORT> tx_cgb_cpulse_iports;
  DB_OUTPUT_PORT_TYPE pll_feedback_oport = DB_MAX_OUTPUT_PORT_TYPE;
  std::vector<HINF_ROTATED_IPORT> pll_feedback_iports;
  DEV_ELEMENT_ENUM tile_element = DEV_ELEMENT_INVALID;
};

// An atom parameter that names an output of an output-rotation group: its kind (0 bit vector,
// 1 truth value, 2 enumeration, 7 integer, 22 time) and the two texts the periphery layer's
// rotator reads it by (PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO).
struct HINF_OPORT_ROTATION_PARAMETER {
  int kind = 0;
  std::string text1;
  std::string text2;
};

// A group of output ports (possibly of several elements) of one cluster type (0: none) that
// rotation may exchange, with the parameters that a rotation within the group updates.
struct HINF_OPORT_ROTATION_INFO {
  HINF_CLUSTER_TYPE_ENUM cluster_type;
  std::vector<HINF_ELEMENT_OPORT_INFO> m_oports;
  std::vector<HINF_OPORT_ROTATION_PARAMETER> m_parameters;
};

// The clock channel of an FXMM interface: its output that must feed the transmit PLLs and their
// reference-clock muxes of a channel (PLL and mux pairs, in order), the input by which each PLL
// and mux is fed from it, and per element the mux's output that drives its PLL and the PLL's input
// that its mux drives. Elements a family lacks are DEV_ELEMENT_INVALID.
struct HINF_FXMM_CLOCK_INFO {
  DEV_ELEMENT_ENUM plls[3] = {DEV_ELEMENT_INVALID, DEV_ELEMENT_INVALID, DEV_ELEMENT_INVALID};
  DEV_ELEMENT_ENUM muxes[3] = {DEV_ELEMENT_INVALID, DEV_ELEMENT_INVALID, DEV_ELEMENT_INVALID};
  DB_OUTPUT_PORT_TYPE fxmm_oport = DB_MAX_OUTPUT_PORT_TYPE;
  DB_INPUT_PORT_TYPE fed_iport = DB_MAX_INPUT_PORT_TYPE;
  std::map<DEV_ELEMENT_ENUM, DB_OUTPUT_PORT_TYPE> mux_to_pll_oport;
  std::map<DEV_ELEMENT_ENUM, DB_INPUT_PORT_TYPE> pll_from_mux_iport;
};

// An element with input ports whose fan-in cones the router should use less readily.
struct HINF_RR_COST_INFO {
  DEV_ELEMENT_ENUM element;
  std::vector<HINF_IPORT_INFO> iports;
};

// One connection that binds two blocks into a cluster; a parent cluster type of 0 means none.
struct HINF_CLUSTER_CONNECTION {
  DEV_ELEMENT_ENUM src_element;
  DB_OUTPUT_PORT_TYPE src_oport;
  HINF_CLUSTER_TYPE_ENUM src_parent_type;
  DEV_ELEMENT_ENUM dst_element;
  DB_INPUT_PORT_TYPE dst_iport;
  HINF_CLUSTER_TYPE_ENUM dst_parent_type;
};

struct HINF_CLUSTER_INFO {
  HINF_CLUSTER_TYPE_ENUM type;
  std::vector<HINF_CLUSTER_CONNECTION> connections;
};

// The ports of a control-plane bonding chain: (oport1, iport1) reach the neighbour on one side,
// (oport2, iport2) the neighbour on the other side.
struct HINF_CP_BONDING_PORTS {
  DB_OUTPUT_PORT_TYPE oport1;
  DB_INPUT_PORT_TYPE iport1;
  DB_OUTPUT_PORT_TYPE oport2;
  DB_INPUT_PORT_TYPE iport2;
};

class HINF_CP_BONDING_INFO {
 public:
  HINF_CP_BONDING_INFO(DEV_ELEMENT_ENUM element, HINF_CLUSTER_TYPE_ENUM cluster_type, std::vector<HINF_CP_BONDING_PORTS> ports)
      : m_element(element), m_cluster_type(cluster_type), m_ports(std::move(ports)) {}
  DEV_ELEMENT_ENUM get_element() const { return m_element; }
  HINF_CLUSTER_TYPE_ENUM get_cluster_type() const { return m_cluster_type; }
  // The port table; reading an entry of an empty table is an internal error.
  HINF_CONST_ARRAY_WRAPPER<HINF_CP_BONDING_PORTS> get_ports() const {
    return {m_ports.data(), static_cast<uint32_t>(m_ports.size())};
  }
  std::vector<HINF_CP_BONDING_PORTS>& ports() { return m_ports; }

 private:
  DEV_ELEMENT_ENUM m_element;
  HINF_CLUSTER_TYPE_ENUM m_cluster_type;
  std::vector<HINF_CP_BONDING_PORTS> m_ports;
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

  // The section table, in order.
  const std::vector<HINF_SECTION_INFO>& get_section_table() const { return m_section_table; }
  std::vector<HINF_SECTION_INFO>& section_table() { return m_section_table; }
  // The elements of the section's first table entry (none when the section has no entry).
  const std::vector<DEV_ELEMENT_ENUM>& get_section_elements(HINF_DEVICE_SECTION_ENUM section) const;
  // The elements of the section's first table entry, made at the end of the table when missing.
  std::vector<DEV_ELEMENT_ENUM>& section_elements(HINF_DEVICE_SECTION_ENUM section);

  // Elements that belong to the core-interface section without entering the routing graph.
  const std::vector<DEV_ELEMENT_ENUM>& get_core_interface_section_elements() const { return m_core_interface_section_elements; }
  std::vector<DEV_ELEMENT_ENUM>& core_interface_section_elements() { return m_core_interface_section_elements; }
  const HINF_CORE_INTERFACE_INFO& get_core_interface_info() const { return m_core_interface; }
  HINF_CORE_INTERFACE_INFO& core_interface_info() { return m_core_interface; }

  // The FXMM interface's clock channel (the connectivity check's FXMM rule).
  const HINF_FXMM_CLOCK_INFO& get_fxmm_clock_info() const { return m_fxmm_clock_info; }
  HINF_FXMM_CLOCK_INFO& fxmm_clock_info() { return m_fxmm_clock_info; }

  // Input-port rotation groups; the group of an element's port, or null when it is not rotatable.
  const std::vector<HINF_IPORT_ROTATION_INFO>& get_iport_rotation_infos() const { return m_iport_rotation_infos; }
  std::vector<HINF_IPORT_ROTATION_INFO>& iport_rotation_infos() { return m_iport_rotation_infos; }
  const HINF_IPORT_ROTATION_INFO* find_iport_rotation_info(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) const;
  // Makes the look-up of one port answer with the group at `group_index` of the list, whether or
  // not that group lists the port: the host's look-up tables may, so callers check the list.
  void set_iport_rotation_lookup(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index, std::size_t group_index) {
    m_iport_rotation_lookups[{element, type, index}] = group_index;
  }

  // Input-select groups: which input of an element an enumerated parameter selects. The group of
  // (element, parameter), or null.
  const std::vector<HINF_IPORT_ROTATION_INFO>& get_iport_select_infos() const { return m_iport_select_infos; }
  std::vector<HINF_IPORT_ROTATION_INFO>& iport_select_infos() { return m_iport_select_infos; }
  const HINF_IPORT_ROTATION_INFO* find_iport_rotation_info(DEV_ELEMENT_ENUM element, CGA_ENUM_DATA_ENUM parameter) const;

  // The bonding tables (empty lists when the family has none).
  const HINF_BONDING_TABLES& get_bonding_tables() const { return m_bonding_tables; }
  HINF_BONDING_TABLES& bonding_tables() { return m_bonding_tables; }

  // The transmit PCS bonding chain's port types, or null when the tables give none.
  const HINF_BONDING_CHAIN_PORT_RECORD* get_bonding_chain_port_record() const {
    return m_has_bonding_chain_ports ? &m_bonding_chain_ports : nullptr;
  }
  void set_bonding_chain_port_record(const HINF_BONDING_CHAIN_PORT_RECORD& record) {
    m_bonding_chain_ports = record;
    m_has_bonding_chain_ports = true;
  }

  // The input ports of a TX CGB among which its CLKCDR input may be rotated.
  HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> get_tx_cgb_clkcdr_rotated_iports() const {
    return {m_tx_cgb_clkcdr_rotated_iports.data(), static_cast<uint32_t>(m_tx_cgb_clkcdr_rotated_iports.size())};
  }
  std::vector<HINF_ROTATED_IPORT>& tx_cgb_clkcdr_rotated_iports() { return m_tx_cgb_clkcdr_rotated_iports; }
  // How many of the TX CGB's rotatable clock inputs (the first of get_tx_cgb_clkcdr_rotated_iports)
  // the block switches between dynamically; 0 when the tables do not say.
  int get_max_dynamically_switched_iports() const { return m_max_dynamically_switched_iports; }
  void set_max_dynamically_switched_iports(int count) { m_max_dynamically_switched_iports = count; }

  // The rotatable reference-clock inputs of the CDR and LC reference-clock select muxes, and the
  // reference-clock inputs of the LC PLL; the first of each list is its logical port.
  HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> get_cdr_refclk_select_mux_rotated_iports() const {
    return {m_cdr_refclk_select_mux_rotated_iports.data(), static_cast<uint32_t>(m_cdr_refclk_select_mux_rotated_iports.size())};
  }
  std::vector<HINF_ROTATED_IPORT>& cdr_refclk_select_mux_rotated_iports() { return m_cdr_refclk_select_mux_rotated_iports; }
  HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> get_lc_refclk_select_mux_rotated_iports() const {
    return {m_lc_refclk_select_mux_rotated_iports.data(), static_cast<uint32_t>(m_lc_refclk_select_mux_rotated_iports.size())};
  }
  std::vector<HINF_ROTATED_IPORT>& lc_refclk_select_mux_rotated_iports() { return m_lc_refclk_select_mux_rotated_iports; }
  HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> get_lc_pll_refclk_rotated_iports() const {
    return {m_lc_pll_refclk_rotated_iports.data(), static_cast<uint32_t>(m_lc_pll_refclk_rotated_iports.size())};
  }
  std::vector<HINF_ROTATED_IPORT>& lc_pll_refclk_rotated_iports() { return m_lc_pll_refclk_rotated_iports; }

  // Output-port rotation groups; the group of a port, or null; the first group of a cluster type.
  const std::vector<HINF_OPORT_ROTATION_INFO>& get_oport_rotation_infos() const { return m_oport_rotation_infos; }
  std::vector<HINF_OPORT_ROTATION_INFO>& oport_rotation_infos() { return m_oport_rotation_infos; }
  const HINF_OPORT_ROTATION_INFO* find_oport_rotation_info(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) const;
  // The output-port twin of set_iport_rotation_lookup.
  void set_oport_rotation_lookup(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index, std::size_t group_index) {
    m_oport_rotation_lookups[{element, type, index}] = group_index;
  }
  const HINF_OPORT_ROTATION_INFO* find_first_oport_rotation_info(HINF_CLUSTER_TYPE_ENUM cluster_type) const;

  // Cluster infos of the device (placer locations) and of the netlist clustering, in order.
  const std::vector<HINF_CLUSTER_INFO>& get_cluster_infos() const { return m_cluster_infos; }
  std::vector<HINF_CLUSTER_INFO>& cluster_infos() { return m_cluster_infos; }
  const std::vector<HINF_CLUSTER_INFO>& get_netlist_clustering_infos() const { return m_netlist_clustering_infos; }
  std::vector<HINF_CLUSTER_INFO>& netlist_clustering_infos() { return m_netlist_clustering_infos; }
  // The first cluster info of a type, or null.
  const HINF_CLUSTER_INFO* find_cluster_info(HINF_CLUSTER_TYPE_ENUM type) const;
  // The first cluster info with a connection from (src element, output port) to (dst element,
  // input port), or null.
  const HINF_CLUSTER_INFO* find_cluster_info(DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE oport, DEV_ELEMENT_ENUM dst_element,
                                             DB_INPUT_PORT_TYPE iport) const;

  // Adds the other ports of the port's input rotation group (the ports rotation may exchange it
  // with); nothing when it has none.
  void add_rotated_iports(std::set<HINF_ELEMENT_IPORT_INFO>& out, const HINF_ELEMENT_IPORT_INFO& port) const;

  // Whether the output port type of the element is a port of its control-plane bonding chain.
  bool is_cp_bonding_oport_type(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE oport) const;

  // Core-driven input ports that count as unused when tied to logical ground.
  bool is_ignored_if_gnd_pld_iport(const HINF_ELEMENT_IPORT_INFO& port) const;
  std::vector<HINF_ELEMENT_IPORT_INFO>& ignored_if_gnd_pld_iports() { return m_ignored_if_gnd_pld_iports; }

  // Control-plane bonding chains; the record of an element, or null.
  const std::vector<HINF_CP_BONDING_INFO>& get_cp_bonding_infos() const { return m_cp_bonding_infos; }
  std::vector<HINF_CP_BONDING_INFO>& cp_bonding_infos() { return m_cp_bonding_infos; }
  const HINF_CP_BONDING_INFO* find_cp_bonding_info(DEV_ELEMENT_ENUM element) const;

  // Elements whose cells may share a location.
  bool is_mergeable(DEV_ELEMENT_ENUM element) const;
  const std::vector<DEV_ELEMENT_ENUM>& get_mergeable_elements() const { return m_mergeable_elements; }
  std::vector<DEV_ELEMENT_ENUM>& mergeable_elements() { return m_mergeable_elements; }

  // Auto-promoted clock outputs, in order; the record of a port bit, or null.
  const std::vector<HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO>& get_auto_promoted_clock_oport_infos() const { return m_auto_promoted_clocks; }
  std::vector<HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO>& auto_promoted_clock_oport_infos() { return m_auto_promoted_clocks; }
  const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO* find_auto_promoted_clock_oport_info(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type,
                                                                                uint16_t index) const;

  // Fills `result` with the ports of `ports` and every port that input-port rotation may exchange
  // with one of them (the other members of its rotation group).
  void add_rotated_iports(std::set<HINF_ELEMENT_IPORT_INFO>* result, const std::set<HINF_ELEMENT_IPORT_INFO>& ports) const;

  // The I/O standards (DEV_IO_STANDARD_ENUM) that pins of transceiver inputs and outputs take by
  // default; 0 when the family has none.
  int get_hssi_input_io_standard() const { return m_hssi_input_io_standard; }
  int get_hssi_output_io_standard() const { return m_hssi_output_io_standard; }
  void set_hssi_io_standards(int input, int output) {
    m_hssi_input_io_standard = input;
    m_hssi_output_io_standard = output;
  }

  // Atom insertion: the divider's reference-clock input and its clock output, the elements that
  // never need a divider in front of them, the PMA RX buffer's pin input and its clock output, and
  // the elements that take a transceiver pin through an RX buffer.
  HINF_IPORT_INFO get_refclk_divider_refclk_iport() const { return m_divider_refclk_iport; }
  HINF_OPORT_INFO get_refclk_divider_clock_oport() const { return m_divider_clock_oport; }
  const std::vector<DEV_ELEMENT_ENUM>& get_no_refclk_divider_elements() const { return m_no_divider_elements; }
  std::vector<DEV_ELEMENT_ENUM>& no_refclk_divider_elements() { return m_no_divider_elements; }
  HINF_IPORT_INFO get_rx_buf_iport() const { return m_rx_buf_iport; }
  HINF_OPORT_INFO get_rx_buf_oport() const { return m_rx_buf_oport; }
  const std::vector<DEV_ELEMENT_ENUM>& get_rx_pin_refclk_elements() const { return m_rx_pin_refclk_elements; }
  std::vector<DEV_ELEMENT_ENUM>& rx_pin_refclk_elements() { return m_rx_pin_refclk_elements; }
  void set_refclk_insertion_ports(HINF_IPORT_INFO divider_in, HINF_OPORT_INFO divider_out, HINF_IPORT_INFO rx_buf_in,
                                  HINF_OPORT_INFO rx_buf_out) {
    m_divider_refclk_iport = divider_in;
    m_divider_clock_oport = divider_out;
    m_rx_buf_iport = rx_buf_in;
    m_rx_buf_oport = rx_buf_out;
  }

  // What the RW placement features read. The PCI Express hard-IP element (0: none); the
  // transceiver tile element; the output ports whose links mark their transmit channel as RJ;
  // the TX CGB inputs a CDR PLL used as transmit PLL may drive; per element the input ports whose
  // fan-in cones cost the router more; the elements of PMA aux merging and the PM_UC element.
  DEV_ELEMENT_ENUM get_pcie_hip_element() const { return m_pcie_hip_element; }
  DEV_ELEMENT_ENUM get_transceiver_tile_element() const { return m_tile_element; }
  const std::vector<HINF_ELEMENT_OPORT_INFO>& get_rj_tx_oports() const { return m_rj_tx_oports; }
  const std::vector<HINF_IPORT_INFO>& get_cdr_pll_as_cmu_iports() const { return m_cdr_pll_as_cmu_iports; }
  const std::vector<HINF_RR_COST_INFO>& get_rr_cost_infos() const { return m_rr_cost_infos; }
  const std::vector<DEV_ELEMENT_ENUM>& get_pma_aux_merge_elements() const { return m_pma_aux_merge_elements; }
  DEV_ELEMENT_ENUM get_pm_uc_element() const { return m_pm_uc_element; }
  void set_pcie_hip_element(DEV_ELEMENT_ENUM element) { m_pcie_hip_element = element; }
  void set_transceiver_tile_element(DEV_ELEMENT_ENUM element) { m_tile_element = element; }
  std::vector<HINF_ELEMENT_OPORT_INFO>& rj_tx_oports() { return m_rj_tx_oports; }
  std::vector<HINF_IPORT_INFO>& cdr_pll_as_cmu_iports() { return m_cdr_pll_as_cmu_iports; }
  std::vector<HINF_RR_COST_INFO>& rr_cost_infos() { return m_rr_cost_infos; }
  std::vector<DEV_ELEMENT_ENUM>& pma_aux_merge_elements() { return m_pma_aux_merge_elements; }
  void set_pm_uc_element(DEV_ELEMENT_ENUM element) { m_pm_uc_element = element; }
  // The reference-clock divider's output that can carry its clock into the core (no symbol: none).
  HINF_OPORT_INFO get_lvpecl_core_clock_oport() const { return m_lvpecl_core_clock_oport; }
  void set_lvpecl_core_clock_oport(HINF_OPORT_INFO port) { m_lvpecl_core_clock_oport = port; }

  // The power-supply feature's data: the supplies that must agree along xN clock lines
  // (DEV_POWER_SUPPLY_ENUM values); the xN destinations (an element and rows of equal length of
  // its input-port types that xN clock lines reach); the supply that feeds a whole strip; the
  // PMA aux element (the PM_UC element is the one above).
  struct XN_DESTINATION_TABLE {
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
    std::vector<std::vector<DB_INPUT_PORT_TYPE>> rows;
  };
  const std::vector<int>& get_xn_power_supplies() const { return m_xn_power_supplies; }
  const XN_DESTINATION_TABLE& get_xn_destination_table() const { return m_xn_destinations; }
  int get_strip_power_supply() const { return m_strip_power_supply; }
  DEV_ELEMENT_ENUM get_pma_aux_element() const { return m_pma_aux_element; }
  std::vector<int>& xn_power_supplies() { return m_xn_power_supplies; }
  XN_DESTINATION_TABLE& xn_destination_table() { return m_xn_destinations; }
  void set_strip_power_supply(int supply) { m_strip_power_supply = supply; }
  void set_pma_aux_element(DEV_ELEMENT_ENUM element) { m_pma_aux_element = element; }

  // The reference-clock divider's input port from the PMA auxiliary block and its clock output.
  DB_INPUT_PORT_TYPE get_refclk_divider_iport() const { return m_refclk_divider_iport; }
  ZSYM_SCOPED_SYMBOL get_refclk_divider_oport() const { return m_refclk_divider_oport; }
  void set_refclk_divider_ports(DB_INPUT_PORT_TYPE iport, ZSYM_SCOPED_SYMBOL oport) {
    m_refclk_divider_iport = iport;
    m_refclk_divider_oport = oport;
  }

 private:
  DEV_FAMILY_ENUM m_base_family;
  DEV_FAMILY_ENUM m_user_family;
  std::vector<DEV_ELEMENT_ENUM> m_extra_enabled_elements;
  std::vector<HINF_SECTION_INFO> m_section_table;
  std::vector<DEV_ELEMENT_ENUM> m_core_interface_section_elements;
  HINF_CORE_INTERFACE_INFO m_core_interface;
  HINF_FXMM_CLOCK_INFO m_fxmm_clock_info;
  std::vector<HINF_IPORT_ROTATION_INFO> m_iport_rotation_infos;
  std::vector<HINF_IPORT_ROTATION_INFO> m_iport_select_infos;
  HINF_BONDING_CHAIN_PORT_RECORD m_bonding_chain_ports{};
  bool m_has_bonding_chain_ports = false;
  HINF_BONDING_TABLES m_bonding_tables;
  std::vector<HINF_ROTATED_IPORT> m_tx_cgb_clkcdr_rotated_iports;
  int m_max_dynamically_switched_iports = 0;
  std::vector<HINF_ROTATED_IPORT> m_cdr_refclk_select_mux_rotated_iports;
  std::vector<HINF_ROTATED_IPORT> m_lc_refclk_select_mux_rotated_iports;
  std::vector<HINF_ROTATED_IPORT> m_lc_pll_refclk_rotated_iports;
  std::vector<HINF_OPORT_ROTATION_INFO> m_oport_rotation_infos;
  std::map<std::tuple<int, int, int>, std::size_t> m_iport_rotation_lookups;
  std::map<std::tuple<int, int, int>, std::size_t> m_oport_rotation_lookups;
  std::vector<HINF_CLUSTER_INFO> m_cluster_infos;
  std::vector<HINF_CLUSTER_INFO> m_netlist_clustering_infos;
  std::vector<HINF_CP_BONDING_INFO> m_cp_bonding_infos;
  std::vector<DEV_ELEMENT_ENUM> m_mergeable_elements;
  std::vector<HINF_ELEMENT_IPORT_INFO> m_ignored_if_gnd_pld_iports;
  DB_INPUT_PORT_TYPE m_refclk_divider_iport = DB_MAX_INPUT_PORT_TYPE;
  ZSYM_SCOPED_SYMBOL m_refclk_divider_oport;
  std::vector<HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO> m_auto_promoted_clocks;
  int m_hssi_input_io_standard = 0;
  int m_hssi_output_io_standard = 0;
  HINF_IPORT_INFO m_divider_refclk_iport{DB_MAX_INPUT_PORT_TYPE, 0};
  HINF_OPORT_INFO m_divider_clock_oport{};
  std::vector<DEV_ELEMENT_ENUM> m_no_divider_elements;
  HINF_IPORT_INFO m_rx_buf_iport{DB_MAX_INPUT_PORT_TYPE, 0};
  HINF_OPORT_INFO m_rx_buf_oport{};
  std::vector<DEV_ELEMENT_ENUM> m_rx_pin_refclk_elements;
  DEV_ELEMENT_ENUM m_pcie_hip_element = DEV_ELEMENT_INVALID;
  DEV_ELEMENT_ENUM m_tile_element = DEV_ELEMENT_INVALID;
  std::vector<HINF_ELEMENT_OPORT_INFO> m_rj_tx_oports;
  std::vector<HINF_IPORT_INFO> m_cdr_pll_as_cmu_iports;
  std::vector<HINF_RR_COST_INFO> m_rr_cost_infos;
  std::vector<DEV_ELEMENT_ENUM> m_pma_aux_merge_elements;
  DEV_ELEMENT_ENUM m_pm_uc_element = DEV_ELEMENT_INVALID;
  HINF_OPORT_INFO m_lvpecl_core_clock_oport{};
  std::vector<int> m_xn_power_supplies;
  XN_DESTINATION_TABLE m_xn_destinations;
  int m_strip_power_supply = 0;
  DEV_ELEMENT_ENUM m_pma_aux_element = DEV_ELEMENT_INVALID;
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
