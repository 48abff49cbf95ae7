// HSSI_MODULE_DEVICE_CREATOR: builds the placer's device for a TERMOLAV compilation. The TV
// module's create_device makes one on the stack and runs it once. The family-independent device
// builder first turns the transceiver device model into block locations, cluster locations and
// routing nodes; the creator then adds what the generic model does not express: PLL channel
// clusters, duplex and control-plane bonding routing, clock outputs into the core, PCI Express
// hard-IP width locations, xN six-packs and xN line attributes, the IQTXRX device side, merge-group
// resources, the dedicated reference-clock constraint and the power-restriction locations.
#pragma once

#include <map>
#include <unordered_map>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_symbol.h"
#include "host/netlist/db_port_types.h"

class DEV_DIE_INFO;
class DYGR_DIE_INFO;
class DYGR_PLACE_BLOCK_HIERARCHY_INFO;
class DYGR_PLACE_INFO;
class FPP_DEVICE;
class FPP_LOCATION;
class FPP_RESOURCE;
class HSSI_MODULE;
class HSSI_MODULE_SYMBOL_TABLE;

// The first of the nine channel positions of a PCI Express hard IP (its first lane at 0) that the
// LC PLL of its site of `lanes` lanes clocks: the hard IP's site takes the LC PLL of one of the
// three triplets that its positions span ("ftv_module_hssi_pcie_hip_x<N>_lc_pll_index").
int hssi_hip_lc_pll_first_position(int lanes);

class HSSI_MODULE_DEVICE_CREATOR {
 public:
  explicit HSSI_MODULE_DEVICE_CREATOR(HSSI_MODULE* module);
  virtual ~HSSI_MODULE_DEVICE_CREATOR();
  HSSI_MODULE_DEVICE_CREATOR(const HSSI_MODULE_DEVICE_CREATOR&) = delete;
  HSSI_MODULE_DEVICE_CREATOR& operator=(const HSSI_MODULE_DEVICE_CREATOR&) = delete;

  // Builds the placer's device; true (failures are internal errors).
  virtual bool create_device();

 private:
  // Tests run single steps on a device that the whole step cannot produce.
  friend class HSSI_MODULE_DEVICE_CREATOR_TEST_PEER;

  // Steps of create_device, in order.
  void create_superblock_locations();
  void create_clustered_locations();
  void create_routing_networks();
  void create_special_locations_for_pcie_hip();
  void create_lc_pll_channel_clusters();
  void create_pll_channel_cluster_port_routing(FPP_SYMBOL pll_cluster_type);
  void add_merge_group_resources(FPP_SYMBOL location_type, bool merge);
  void add_dedicated_refclk_constraint();
  void create_special_locations_for_xn_restrictions();
  void create_routing_xn_attributes();
  void create_special_locations_for_power_restrictions();

  // Routing networks.
  void create_routing_for_duplex_channels();
  void create_routing_for_8g_pcs_bonding(DEV_ELEMENT_ENUM pcs_blk_type);
  void link_8g_pcs_bonding_hubs(int hssi_8g_pcs_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type, DEV_ELEMENT_ENUM dst_dev_type,
                                DB_INPUT_PORT_TYPE dst_port_type);
  FPP_LOCATION* pcs_channel_cluster(FPP_LOCATION* pcs_location) const;
  void create_cp_bonding_groups();
  void create_cp_bonding_group(DEV_ELEMENT_ENUM element, const HINF_CP_BONDING_PORTS& ports, FPP_SYMBOL group_symbol);
  void connect_clock_outputs_to_core();
  void prune_rotated_oport_fanouts(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE port_type, uint16_t index);

  // PCI Express hard IP.
  void create_pcie_hip_clusters(int pcie_hip_gid, int hip_index);
  void add_lbt_hip_resource(int pcie_hip_gid);
  void create_pcie_hip_reset_routing(int pcie_hip_gid);
  // Finds the reset pads of the enabled hard IPs by name, in one pass over the pads.
  void find_hip_reset_pads();
  FPP_LOCATION* pcie_hip_location(int pcie_hip_gid) const;
  // TX channel-cluster location id -> the LC PLL location that feeds the channel's CGB.
  const std::map<int, FPP_LOCATION*>& tx_cgb_to_lc_pll_map();

  // PLL channel clusters.
  void copy_channel_ports(FPP_LOCATION* pll_channel_cluster_location, FPP_LOCATION* hssi_channel_cluster_location);
  // The duplex RX partner of a TX channel cluster (internal error unless there is exactly one).
  FPP_LOCATION* adjacent_rx_channel(FPP_LOCATION* tx_channel_cluster_loc);

  // Power restrictions: the locations of a restricted type grouped by the strip of the block
  // that decides their supply, each group in the framework's order.
  const std::unordered_map<int, std::vector<FPP_LOCATION*>>& restricted_locations_by_strip(std::size_t type_index);
  int deciding_block_of(FPP_SYMBOL location_type, FPP_LOCATION* location) const;

  FPP_SYMBOL element_symbol(DEV_ELEMENT_ENUM element) const;
  bool is_enabled(int gid) const;

  HSSI_MODULE* m_module;
  DYGR_DIE_INFO* m_die_info;
  DYGR_PLACE_INFO* m_place_info;
  DEV_DIE_INFO* m_dev_die_info;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* m_block_hierarchy_info;
  FPP_DEVICE* m_fpp_device;
  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table;
  bool m_debug;

  // The enabled hard IPs' reset pads by IC design name (null until found); the last pad of a
  // name wins. Only these few names are kept, not a table of every pad.
  std::map<std::string, const DEV_PAD*> m_hip_reset_pads;
  bool m_have_lc_pll_map = false;
  std::map<int, FPP_LOCATION*> m_tx_cgb_to_lc_pll;
  std::vector<bool> m_have_restricted_locations;
  std::vector<std::unordered_map<int, std::vector<FPP_LOCATION*>>> m_restricted_locations;
};
