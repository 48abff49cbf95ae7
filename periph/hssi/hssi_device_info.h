// HSSI_DEVICE_INFO: the transceiver view of the current device. Built once per device from the
// device database and the transceiver device data, it holds which elements belong to which device
// section, the routing graph over every routing-element instance of the sections (marked and
// reduced), one record per port routing element of the blocks, and the port-to-port tables that
// answer which output ports reach which input ports, which ports the core drives or reaches, which
// form logical bundles, and the same for the test atom. After `init` nothing changes but the path
// counters, the design builder's atom set and the owners' clearing of the graph.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "host/base/ztl_bool_vector.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/device/hinf_device_data.h"
#include "host/netlist/db_port_types.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_routing_graph.h"

class DYGR_BLK_PORT_INFO;

// One routed port bit of a transceiver block. In input form the port type is a
// DB_INPUT_PORT_TYPE; in output form it is the output-port type's symbol.
struct HSSI_PORT_RECORD {
  uint32_t m_re_gid = 0;
  uint32_t m_blk_gid = 0;
  int32_t m_port_type = 0;
  uint16_t m_index = 0;
  // The routing element's own element (a DEV_ELEMENT_ENUM), kept so that the build's walks over
  // the records need not read the element back from the device's route records.
  uint16_t m_re_element = 0;

  DB_INPUT_PORT_TYPE get_iport_type() const { return static_cast<DB_INPUT_PORT_TYPE>(m_port_type); }
  ZSYM_SCOPED_SYMBOL get_oport_symbol() const { return ZSYM_SCOPED_SYMBOL::from_id(m_port_type); }
  DB_OUTPUT_PORT_TYPE get_oport_type() const { return DBS_TRANSLATOR::get_output_port_type_by_symbol(get_oport_symbol()); }
  DEV_ELEMENT_ENUM get_re_element() const { return static_cast<DEV_ELEMENT_ENUM>(m_re_element); }
};
static_assert(sizeof(HSSI_PORT_RECORD) == 16, "port records are walked whole by the build");

// An output record made by default: no port (the unset output-port type), index 0.
HSSI_PORT_RECORD hssi_default_oport_record();

// The element of the die's descriptor of a gid; DEV_ELEMENT_INVALID when the die has none.
DEV_ELEMENT_ENUM hssi_get_element_of_gid(const DEV_DIE_INFO* die, uint32_t gid);
// The element a gid stands for: for a test-atom block the element that its string datum 15 names
// (the test atom itself when the datum is absent), otherwise the gid's own element.
DEV_ELEMENT_ENUM hssi_translate_element_of_gid(const DEV_DIE_INFO* die, uint32_t gid);

class HSSI_DEVICE_INFO {
 public:
  using IPORT_SET = std::set<HINF_ELEMENT_IPORT_INFO>;
  using OPORT_SET = std::set<HINF_ELEMENT_OPORT_INFO>;
  using OPORT_DST_IPORT_MAP = std::map<HINF_ELEMENT_OPORT_INFO, IPORT_SET>;
  using IPORT_SRC_OPORT_MAP = std::map<HINF_ELEMENT_IPORT_INFO, OPORT_SET>;
  using OPORT_TO_IPORT_MAP = std::map<HINF_ELEMENT_OPORT_INFO, HINF_ELEMENT_IPORT_INFO>;
  using IPORT_TO_OPORT_MAP = std::map<HINF_ELEMENT_IPORT_INFO, HINF_ELEMENT_OPORT_INFO>;

  // `logical_port_bundles` is the default of the option "hssi_device_info_enable_logical_port_bundles".
  HSSI_DEVICE_INFO(DEV_DEVICE* device, HINF_DEVICE_DATA* device_data, bool rw_mode, bool logical_port_bundles);
  virtual ~HSSI_DEVICE_INFO();
  HSSI_DEVICE_INFO(const HSSI_DEVICE_INFO&) = delete;
  HSSI_DEVICE_INFO& operator=(const HSSI_DEVICE_INFO&) = delete;

  // Builds the view; `enabled_elements` has one bit per DEV_ELEMENT_ENUM value.
  void init(const ZTL_BOOL_VECTOR& enabled_elements);

  // State.
  bool is_built() const { return m_built; }
  // The owners that finish with the model clear its graph and mark it unbuilt, so that the next
  // request rebuilds it.
  void set_built(bool built) { m_built = built; }
  bool is_rw_mode() const { return m_rw_mode; }
  bool has_logical_port_bundles() const { return m_logical_port_bundles; }
  bool is_re_reduction_disabled() const { return m_disable_re_reduction; }
  DEV_DEVICE* get_device() const { return m_device; }
  HINF_DEVICE_DATA* get_device_data() const { return m_device_data; }
  const ZTL_BOOL_VECTOR& get_enabled_elements() const { return m_enabled_elements; }
  // Section-2 elements that the enabled elements leave out.
  const ZTL_BOOL_VECTOR& get_eliminated_elements() const { return m_eliminated_elements; }
  bool is_element_eliminated(DEV_ELEMENT_ENUM element) const;
  HSSI_ROUTING_GRAPH& get_routing_graph() { return m_routing_graph; }
  const HSSI_ROUTING_GRAPH& get_routing_graph() const { return m_routing_graph; }

  // Counters and the atom set of the design builder.
  uint32_t get_pld_to_hssi_path_cnt() const { return m_pld_to_hssi_path_cnt; }
  uint32_t get_hssi_to_pld_path_cnt() const { return m_hssi_to_pld_path_cnt; }
  void set_pld_to_hssi_path_cnt(uint32_t count) { m_pld_to_hssi_path_cnt = count; }
  void set_hssi_to_pld_path_cnt(uint32_t count) { m_hssi_to_pld_path_cnt = count; }
  std::set<uint32_t>& get_unique_core_iport_source_atoms() { return m_unique_core_iport_source_atoms; }

  // Elements and sections.
  bool is_element_in_section(DEV_ELEMENT_ENUM element, HINF_DEVICE_SECTION_ENUM section) const;
  const std::set<DEV_ELEMENT_ENUM>& get_section_elements(HINF_DEVICE_SECTION_ENUM section) const;
  bool is_section2_element(DEV_ELEMENT_ENUM element) const { return is_element_in_section(element, HINF_DEVICE_SECTION_HSSI); }
  // Every element the build assigned to a section.
  const std::map<DEV_ELEMENT_ENUM, HINF_DEVICE_SECTION_ENUM>& get_element_section_map() const { return m_element_section_map; }
  const std::set<DEV_ELEMENT_ENUM>& get_section_re_types(HINF_DEVICE_SECTION_ENUM section) const;
  const std::set<DEV_ELEMENT_ENUM>& get_section_port_re_types(HINF_DEVICE_SECTION_ENUM section) const;

  // Port records, sorted by routing-element gid.
  const std::vector<HSSI_PORT_RECORD>& get_iport_records() const {
    ensure_port_records();
    return m_iport_records;
  }
  const std::vector<HSSI_PORT_RECORD>& get_oport_records() const {
    ensure_port_records();
    return m_oport_records;
  }
  // Frees the port records, the largest tables after the graph, once the device is built: the
  // next request collects them again from the device, the same records in the same order.
  // Records found before are no longer valid.
  void release_port_records();
  const HSSI_PORT_RECORD* find_iport_record(uint32_t re_gid) const;
  const HSSI_PORT_RECORD* find_oport_record(uint32_t re_gid) const;

  // Reachability between ports.
  const IPORT_SET* find_oport_dst_iport_set(const HINF_ELEMENT_OPORT_INFO& oport) const;
  const OPORT_SET* find_iport_src_oport_set(const HINF_ELEMENT_IPORT_INFO& iport) const;
  bool has_port_connection_info(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport) const;
  bool can_iport_be_driven_by_oport(const HINF_ELEMENT_IPORT_INFO& iport, const HINF_ELEMENT_OPORT_INFO& oport) const;
  bool can_oport_reach_iport(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport, bool use_output_rotation) const;
  bool iport_lacks_route_info(const HINF_ELEMENT_IPORT_INFO& iport) const { return m_iports_with_route_info.count(iport) == 0; }
  bool oport_lacks_route_info(const HINF_ELEMENT_OPORT_INFO& oport) const { return m_oports_with_route_info.count(oport) == 0; }

  // Core and bundle classification.
  bool is_iport_driven_by_core(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) const;
  bool is_oport_driven_by_core(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) const;
  bool is_iport_in_logical_bundle(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) const;
  bool is_oport_in_logical_bundle(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) const;
  bool is_oport_unique_to_core(const HINF_ELEMENT_OPORT_INFO& oport) const { return m_oports_unique_to_core.count(oport) != 0; }
  bool is_iport_unique_from_core(const HINF_ELEMENT_IPORT_INFO& iport) const { return m_iports_unique_from_core.count(iport) != 0; }
  // The least port of the port's shared core-input group, or the argument itself when it has none.
  const HINF_ELEMENT_IPORT_INFO& get_shared_pld_iport(const HINF_ELEMENT_IPORT_INFO& iport) const;

  // Test atom.
  const IPORT_SET* find_te_test_oport_dst_iport_set(const HINF_ELEMENT_OPORT_INFO& oport) const;
  const OPORT_SET* find_te_test_iport_src_oport_set(const HINF_ELEMENT_IPORT_INFO& iport) const;
  bool is_te_test_driving_oport(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) const;
  bool te_test_iport_has_src_oport(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport) const;
  bool te_test_oport_reaches_iport(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport) const;

  // The tables themselves (device builders, checks and their tests read them whole).
  const OPORT_DST_IPORT_MAP& get_oport_dst_iport_map() const { return m_oport_dst_iport_map; }
  const IPORT_SRC_OPORT_MAP& get_iport_src_oport_map() const { return m_iport_src_oport_map; }
  const OPORT_DST_IPORT_MAP& get_te_test_oport_dst_iport_map() const { return m_te_test_oport_dst_iport_map; }
  const IPORT_SRC_OPORT_MAP& get_te_test_iport_src_oport_map() const { return m_te_test_iport_src_oport_map; }
  const std::map<DEV_ELEMENT_ENUM, std::set<HINF_IPORT_INFO>>& get_iports_driven_by_core() const { return m_iports_driven_by_core; }
  const std::map<DEV_ELEMENT_ENUM, std::set<HINF_OPORT_INFO>>& get_oports_driven_by_core() const { return m_oports_driven_by_core; }
  const std::map<DEV_ELEMENT_ENUM, std::set<HINF_OPORT_INFO>>& get_te_test_driving_oports() const { return m_te_test_driving_oports; }
  const OPORT_SET& get_bundle_oports() const { return m_bundle_oports; }
  const IPORT_SET& get_bundle_iports() const { return m_bundle_iports; }
  const IPORT_SET& get_iports_with_route_info() const { return m_iports_with_route_info; }
  const OPORT_SET& get_oports_with_route_info() const { return m_oports_with_route_info; }
  // The shared core-input group of a port (the port included), or null; and how many ports have one.
  const IPORT_SET* find_shared_pld_iport_group(const HINF_ELEMENT_IPORT_INFO& iport) const;
  std::size_t get_num_shared_pld_iports() const { return m_shared_pld_iports.size(); }
  const OPORT_SET& get_oports_unique_to_core() const { return m_oports_unique_to_core; }
  const IPORT_SET& get_iports_unique_from_core() const { return m_iports_unique_from_core; }

  // Device accessors: the device database's objects of the device (not owned; null when absent).
  DEV_BASIC_INFO* get_basic_info() const;
  DEV_DIE_INFO* get_die_info() const;
  DEV_PAD_INFO* get_pad_info() const;
  DEV_PART_INFO* get_part_info() const;
  DYGR_PLACE_INFO* get_place_info() const;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* get_block_hierarchy_info() const;
  DYGR_ROUTE_INFO* get_route_info() const;

 private:
  void ensure_port_records() const {
    if (m_port_records_released) collect_port_records_again();
  }
  void collect_port_records_again() const;

  struct HSSI_DEVICE_INIT_DATA;
  struct SORTED_RECORD;
  // What the build reads of a port record, resolved once: its node, its port bit (the entry in
  // the list of port bits, PORT_KEYS), and whether its block is enabled.
  struct RECORD_FACTS {
    uint32_t node_id;
    uint32_t port;
    bool enabled;
  };
  // A port bit of the records: its block's element and translated element, its port (input type,
  // or output symbol) and index, and the port type the keys carry (the input type, or the output
  // symbol's output type). The records of one port bit share one entry, so that the searches'
  // look-ups by node read a short list rather than the records.
  struct PORT_KEYS {
    DEV_ELEMENT_ENUM element;
    DEV_ELEMENT_ENUM translated;
    int32_t port;
    uint16_t index;
    int32_t port_type;

    HINF_ELEMENT_IPORT_INFO iport() const { return {element, static_cast<DB_INPUT_PORT_TYPE>(port_type), index}; }
    HINF_ELEMENT_OPORT_INFO oport() const { return {element, static_cast<DB_OUTPUT_PORT_TYPE>(port_type), index}; }
  };

  // Sections and graph nodes.
  void build_init_data(HSSI_DEVICE_INIT_DATA* transient_data, const HINF_DEVICE_DATA* device_data) const;
  void dump_init_data(const HSSI_DEVICE_INIT_DATA& transient_data) const;
  void add_element_to_section(DEV_ELEMENT_ENUM element, int section_enum, uint32_t extra_flags, const HSSI_DEVICE_INIT_DATA& transient_data);
  void add_core_interface_elements(int kind, int section_enum, uint32_t extra_flags, const HSSI_DEVICE_INIT_DATA& transient_data);
  void add_section_elements(DEV_ELEMENT_ENUM element, int section_enum);
  void add_block_hierarchy_to_section(int blk_gid, HINF_DEVICE_SECTION_ENUM section);
  void add_block_routing_elements(std::set<DEV_ELEMENT_ENUM>& re_types, std::set<DEV_ELEMENT_ENUM>& port_re_types, int blk_gid,
                                  HINF_DEVICE_SECTION_ENUM section);
  void map_block_element(DEV_ELEMENT_ENUM element, HINF_DEVICE_SECTION_ENUM section);
  void map_routing_element(DEV_ELEMENT_ENUM element, HINF_DEVICE_SECTION_ENUM section);
  void add_instance_nodes(DEV_ELEMENT_ENUM element, uint32_t flags);
  void compute_eliminated_elements(const ZTL_BOOL_VECTOR& enabled_elements);

  // Graph, records and marks.
  void build_routing_tables(const HINF_DEVICE_DATA* device_data, bool te_test_atom_in_use);
  void build_port_records();
  void build_port_route_info(DEV_ELEMENT_ENUM element);
  // Adds the record, with its port type, to the output or the input ports' records by the port's
  // direction; false for a port of neither.
  bool file_port_record(HSSI_PORT_RECORD& record, const DYGR_BLK_PORT_INFO& port) const;
  void build_record_facts();
  void dump_ports_with_route_info() const;
  void mark_te_test_element_nodes();
  void mark_nodes_driven_by_core();
  void mark_nodes_driving_core();
  void mark_section_port_iport_fanin_cones();
  void mark_section_port_oport_fanout_cones();
  void mark_iport_fanin_cones();
  void mark_oport_fanout_cones();

  // Port tables.
  std::vector<SORTED_RECORD> sorted_records(bool oports) const;
  void build_te_test_driving_oports(const std::vector<SORTED_RECORD>& records);
  void build_te_test_oport_dst_iport_sets(const std::vector<SORTED_RECORD>& records);
  void build_oport_dst_iport_sets(const std::vector<SORTED_RECORD>& records);
  void build_oports_driven_by_core(const std::vector<SORTED_RECORD>& records);
  void build_te_test_iport_src_oport_sets(const std::vector<SORTED_RECORD>& records);
  void dump_te_test_atom_port_maps();
  void build_iport_src_oport_sets(const std::vector<SORTED_RECORD>& records);
  void build_iports_driven_by_core(const std::vector<SORTED_RECORD>& records);
  void build_logical_port_bundles(const HINF_DEVICE_DATA* device_data);
  void build_unique_oport_to_dst_iport_map(OPORT_TO_IPORT_MAP* oport_to_dst_iport_map);
  void build_unique_iport_to_src_oport_map(IPORT_TO_OPORT_MAP* iport_to_src_oport_map);
  bool is_unique_fanout_chain_to_core(uint32_t node_id, HSSI_ROUTING_GRAPH_VISITED_SET* visited) const;
  bool is_unique_fanin_chain_to_core(uint32_t node_id, HSSI_ROUTING_GRAPH_VISITED_SET* visited) const;
  // The node's fan-outs (or fan-ins) whose element is not `ignored`, counted up to two.
  uint32_t count_up_to_two(const HSSI_ROUTING_GRAPH& g, uint32_t node_id, DEV_ELEMENT_ENUM ignored, bool fanouts) const;
  void build_shared_pld_iports();

  DEV_ELEMENT_ENUM element_of_gid(uint32_t gid) const { return hssi_get_element_of_gid(get_die_info(), gid); }
  // The element as element_of_gid gives it for a gid of that element: DEV_ELEMENT_INVALID when
  // the die has no descriptor of it.
  DEV_ELEMENT_ENUM known_element(DEV_ELEMENT_ENUM element) const;
  DEV_ELEMENT_ENUM translated_element_of_gid(uint32_t gid) const { return hssi_translate_element_of_gid(get_die_info(), gid); }
  // The keys of the port records with these indexes.
  HINF_ELEMENT_IPORT_INFO iport_key(uint32_t record) const;
  HINF_ELEMENT_OPORT_INFO oport_key(uint32_t record) const;
  // The port bit of the port record of a node's gid, or null when the gid has none.
  const PORT_KEYS* iport_of_node(uint32_t node_id) const {
    const uint32_t port = m_iport_port_of_node[node_id];
    return port == UINT32_MAX ? nullptr : &m_iport_ports[port];
  }
  const PORT_KEYS* oport_of_node(uint32_t node_id) const {
    const uint32_t port = m_oport_port_of_node[node_id];
    return port == UINT32_MAX ? nullptr : &m_oport_ports[port];
  }

  DEV_DEVICE* m_device;
  HINF_DEVICE_DATA* m_device_data;
  std::map<DEV_ELEMENT_ENUM, HINF_DEVICE_SECTION_ENUM> m_element_section_map;
  std::set<DEV_ELEMENT_ENUM> m_section_elements[HINF_DEVICE_SECTION_MAX];
  std::set<DEV_ELEMENT_ENUM> m_section_re_types[HINF_DEVICE_SECTION_MAX];
  std::set<DEV_ELEMENT_ENUM> m_section_port_re_types[HINF_DEVICE_SECTION_MAX];
  HSSI_ROUTING_GRAPH m_routing_graph;
  // Mutable: released records are collected again on a const request.
  mutable std::vector<HSSI_PORT_RECORD> m_iport_records;
  mutable std::vector<HSSI_PORT_RECORD> m_oport_records;
  // The first gid of every run of 16 records of each list, for the look-ups by gid.
  mutable std::vector<uint32_t> m_iport_fences;
  mutable std::vector<uint32_t> m_oport_fences;
  mutable bool m_port_records_released = false;
  // Built with the tables and released after them: the facts of each record (same index), the
  // port bits of the records, and the port bit of each node, so that the tables' searches look
  // nothing up by gid.
  std::vector<RECORD_FACTS> m_iport_facts;
  std::vector<RECORD_FACTS> m_oport_facts;
  std::vector<PORT_KEYS> m_iport_ports;
  std::vector<PORT_KEYS> m_oport_ports;
  std::vector<uint32_t> m_iport_port_of_node;
  std::vector<uint32_t> m_oport_port_of_node;
  OPORT_DST_IPORT_MAP m_oport_dst_iport_map;
  IPORT_SRC_OPORT_MAP m_iport_src_oport_map;
  OPORT_DST_IPORT_MAP m_te_test_oport_dst_iport_map;
  IPORT_SRC_OPORT_MAP m_te_test_iport_src_oport_map;
  std::map<DEV_ELEMENT_ENUM, std::set<HINF_IPORT_INFO>> m_iports_driven_by_core;
  std::map<DEV_ELEMENT_ENUM, std::set<HINF_OPORT_INFO>> m_oports_driven_by_core;
  std::map<DEV_ELEMENT_ENUM, std::set<HINF_OPORT_INFO>> m_te_test_driving_oports;
  OPORT_SET m_bundle_oports;
  IPORT_SET m_bundle_iports;
  IPORT_SET m_iports_with_route_info;
  OPORT_SET m_oports_with_route_info;
  // Each port with a shared core-input group maps to its group's index: the members of a group
  // share one set rather than holding a copy each.
  std::map<HINF_ELEMENT_IPORT_INFO, uint32_t> m_shared_pld_iports;
  std::vector<IPORT_SET> m_shared_pld_iport_groups;
  OPORT_SET m_oports_unique_to_core;
  IPORT_SET m_iports_unique_from_core;
  std::set<uint32_t> m_unique_core_iport_source_atoms;
  ZTL_BOOL_VECTOR m_eliminated_elements;
  ZTL_BOOL_VECTOR m_enabled_elements;
  bool m_rw_mode;
  bool m_logical_port_bundles;
  bool m_built = false;
  bool m_disable_re_reduction;
  uint32_t m_pld_to_hssi_path_cnt = 0;
  uint32_t m_hssi_to_pld_path_cnt = 0;
};
