// HSSI_FPP_DEVICE_BUILDER_IF: the device builder's interface over the placement framework. It
// turns each call of HSSI_DEVICE_BUILDER into objects of the placer's device: block locations
// with their merge resources, clustered locations, routing nodes with capacities, costs,
// attributes and fan-outs, and the crossbar nodes through which the router may exchange
// equivalent ports.
//
// Given a module, locations and routing nodes are made, and ports mapped to symbols, through the
// module's own operations; without one the adapter applies the same rules itself with the
// framework's primitives. The TV family runs it with its three mode flags off, the RW family with
// all three on.
//
// Payloads tie the objects to the device database: a block's location carries the block's gid,
// a routing element's node the element's gid. Every operation handed a gid looks its object up by
// payload first and does nothing when the object to be made exists already, or when an object it
// needs is missing.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/device/dev_element.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_symbol.h"
#include "host/netlist/db_port_types.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_device_builder_if.h"

class DEV_DIE_INFO;
class FPP_DEVICE;
class FPP_LOCATION;
class FPP_RR_NODE;
class HSSI_DEVICE_INFO;
class HSSI_MODULE_SYMBOL_TABLE;
struct HSSI_PORT_RECORD;
class PCC_MODULE;
struct HSSI_FPP_COMMON_SYMBOLS;

// Port symbol pairs (location type, port symbol) for the placement framework: for a transceiver
// block's port (device section 2) in a logical bundle, the element's symbol and the bundle port;
// otherwise the translator's pair.
FPP_SYMBOL_PAIR hssi_iport_enum_to_symbol_pair(const HSSI_DEVICE_INFO* device_info, const HSSI_FPP_COMMON_SYMBOLS* symbols,
                                               DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index);
FPP_SYMBOL_PAIR hssi_oport_enum_to_symbol_pair(const HSSI_DEVICE_INFO* device_info, const HSSI_FPP_COMMON_SYMBOLS* symbols,
                                               DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index);

class HSSI_FPP_DEVICE_BUILDER_IF : public HSSI_DEVICE_BUILDER_IF {
 public:
  // `module` may be null. `use_input_crossbars`: rotatable input ports get a crossbar and one
  // node per port (RW) instead of one shared node for the group (TV). `skip_sibling_blocks`:
  // cluster locations do not take in the sibling blocks of their leaves. `add_bonded_io_pad_resources`:
  // cluster locations count their bonded pads in a resource.
  HSSI_FPP_DEVICE_BUILDER_IF(const HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, PCC_MODULE* module,
                             const HSSI_FPP_COMMON_SYMBOLS* common_symbols, FPP_DEVICE* fpp_device, bool use_input_crossbars,
                             bool skip_sibling_blocks, bool add_bonded_io_pad_resources);
  ~HSSI_FPP_DEVICE_BUILDER_IF() override;

  void create_location(uint32_t block_gid) override;
  void create_rr_node(uint32_t re_gid) override;
  void create_iport_rr_node(uint32_t block_gid, uint32_t re_gid, DB_INPUT_PORT_TYPE port_type, uint16_t index, bool is_bus) override;
  void create_oport_rr_node(uint32_t block_gid, uint32_t re_gid, DB_OUTPUT_PORT_TYPE port_type, uint16_t index, bool is_bus) override;
  void add_fanout(uint32_t src_re_gid, uint32_t dst_re_gid) override;
  void create_pld_interface() override;
  void create_pld_to_hssi_input(uint32_t re_gid, const HINF_ELEMENT_IPORT_INFO& iport) override;
  void create_hssi_to_pld_output(uint32_t re_gid, const HINF_ELEMENT_OPORT_INFO& oport) override;
  void connect_to_pld_interface(uint32_t re_gid) override;
  void connect_to_core_routing(uint32_t re_gid) override;
  void create_logical_bundle_link(uint32_t src_block_gid, uint32_t dst_block_gid) override;
  void create_output_crossbars() override;
  void create_cluster_location(const HINF_CLUSTER_INFO& cluster_info) override;

 private:
  DEV_DIE_INFO* die_info() const;
  DEV_ELEMENT_ENUM element_of_gid(uint32_t gid) const;
  FPP_LOCATION* location_of(uint32_t block_gid) const;
  FPP_RR_NODE* rr_node_of(uint32_t re_gid) const;
  FPP_SYMBOL_PAIR iport_symbol_pair(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index);
  FPP_SYMBOL_PAIR oport_symbol_pair(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index);

  // The location of a block, through the module or by the adapter's own rule.
  FPP_LOCATION* create_block_location(FPP_SYMBOL type, uint32_t gid, bool no_merge);
  // The node of a routing element: the existing one, else a new one under the location with the
  // port (or in the device when no location is given).
  FPP_RR_NODE* create_or_get_rr_node(uint32_t re_gid, FPP_LOCATION* location, FPP_SYMBOL port);
  // The crossbar in front of the nodes of a rotation group's ports (RW).
  void create_input_crossbar(FPP_LOCATION* location, const HINF_IPORT_ROTATION_INFO& rotation_info);

  // The clustered-location rule for one pair of connected blocks, through the module or by the
  // adapter's own form; `created` tells whether a new cluster location was made.
  void clustered_location_rule(FPP_SYMBOL common_ancestor_cluster_type, FPP_LOCATION* first_loc, FPP_LOCATION* second_loc, int index,
                               FPP_SYMBOL first_parent_type, FPP_SYMBOL second_parent_type, bool& created);
  void own_clustered_location_rule(FPP_SYMBOL common_ancestor_cluster_type, FPP_LOCATION* first_loc, FPP_LOCATION* second_loc, int index,
                                   FPP_SYMBOL first_parent_type, FPP_SYMBOL second_parent_type, bool& created);
  void add_child_with_merge_rule(FPP_LOCATION* ancestor, FPP_LOCATION* location);
  void adopt_sibling_blocks(FPP_SYMBOL cluster_type, const std::vector<DEV_ELEMENT_ENUM>& sibling_elements);
  void add_bonded_io_pad_resources(FPP_SYMBOL cluster_type);

  const HINF_DEVICE_DATA* m_device_data;
  HSSI_DEVICE_INFO* m_device_info;
  PCC_MODULE* m_module;
  const HSSI_FPP_COMMON_SYMBOLS* m_common_symbols;
  FPP_DEVICE* m_fpp_device;
  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table;
  FPP_LOCATION* m_pld_interface_location = nullptr;
  FPP_RR_NODE* m_hssi_to_pld_in_node = nullptr;
  // Output-port records of bit 0 by port type, in record order, made at the first cluster location.
  std::map<DB_OUTPUT_PORT_TYPE, std::vector<const HSSI_PORT_RECORD*>> m_bit0_oport_records;
  // Scratch list of a port node's ancestor locations.
  std::vector<FPP_LOCATION*> m_ancestors;
  std::map<HINF_ELEMENT_IPORT_INFO, FPP_RR_NODE*> m_pld_to_hssi_crossbars;
  std::map<HINF_ELEMENT_OPORT_INFO, FPP_RR_NODE*> m_hssi_to_pld_nodes;
  int32_t m_input_crossbar_count = 0;
  bool m_use_input_crossbars;
  bool m_skip_sibling_blocks;
  bool m_add_bonded_io_pad_resources;
  bool m_enable_core_routing_node;
};
