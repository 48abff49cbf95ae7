// HSSI_MODULE_KV: the placement module of the KOLVANEV family. It derives from HSSI_MODULE_BASE
// directly, keeps its own state and builds its device model from the device database and the
// die's routing data.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "periph/hssi/hssi_module_base.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class DEV_PAD;
class DYGR_PLACE_BLOCK_HIERARCHY_INFO;
class DYGR_PLACE_INFO;
class FPP_DESIGN;
class HSSI_CP_BONDING_UTIL;
class HSSI_ERROR_MESSAGE;
class PCC_MODULE;
class PZIC_MODULE;

// The first of the host's periphery modules (through the module's manager) that is the
// incremental-compilation module, or null.
PZIC_MODULE* find_zic_module(PCC_MODULE* module);

// Whether two input terms carry one signal from one block: both are driven, b's source is used as
// a's source's port with the same bit, the two source atoms are of one atom type, and their cells
// in `design` are placed at one location that allows mergeable cells (so that the sources merge
// into one atom). The TERMOLAV and KOLVANEV modules accept two FXMM interface inputs on one bus bit
// when this holds.
bool same_source_and_location(const FPP_DESIGN* design, const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b);

// The reference IQ clock inputs of the PMA aux block.
inline constexpr int HSSI_KV_NUMBER_OF_REF_IQCLKS = 11;
// KV_LEAF_ELEMENT_REFERENCE_LIST: the leaf elements the scanned table is expected to hold.
const std::vector<int>& hssi_kv_leaf_element_reference_list();

class HSSI_MODULE_KV : public HSSI_MODULE_BASE {
 public:
  HSSI_MODULE_KV();
  ~HSSI_MODULE_KV() override;

  const std::string& name() const override;
  bool is_required() override;
  bool create_device() override;
  bool cleanup_device() override;
  bool cleanup_design() override;
  bool add_optional_constraints() override;
  bool failed_placement_postop() override;
  MSG_POST* user_error_port_signal(FPP_CELL* cell, int port, bool* handled) override;

  FPP_SYMBOL_PAIR iport_enum_to_symbol(FPP_SYMBOL cell_type, DB_INPUT_PORT_TYPE type, uint16_t index) override;
  FPP_SYMBOL_PAIR oport_enum_to_symbol(FPP_SYMBOL cell_type, DB_OUTPUT_PORT_TYPE type, uint16_t index) override;

  int map_dev_element(DEV_ELEMENT_ENUM element) override;
  FPP_CELL* get_paired_channel_cell(FPP_CELL* cell) override;
  FPP_CELL* get_channel_io_pad_cell(FPP_CELL* cell) override;
  FPP_LOCATION* get_paired_channel_location(FPP_LOCATION* location) override;
  HSSI_DESIGN_ELEMENT_GROUP* get_design_element_group(FPP_DESIGN_ELEMENT* element) override;
  void dump_atom_netlist(const std::string& tag, int id) override;
  void find_rr_destinations(FPP_LOCATION* src_loc, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_loc_type, FPP_SYMBOL dst_port_type,
                            std::vector<FPP_LOCATION*>& out, int max_rr_depth) override;

  // Services of the module.
  bool is_leaf_element(FPP_SYMBOL type);
  // The blocks of element `dst_element` whose input (dst_port, dst_index) the block's output
  // (src_port, src_index) reaches through the routing data within `max_rr_depth` elements.
  // Each (routing element, remaining depth) is walked once, and a destination is appended once per
  // routing element that reaches it (not once per path), so the search is linear in the data.
  void find_blk_destinations(int src_blk_gid, DB_OUTPUT_PORT_TYPE src_port, uint16_t src_index, DEV_ELEMENT_ENUM dst_element,
                             DB_INPUT_PORT_TYPE dst_port, uint16_t dst_index, int max_rr_depth, std::vector<int>& out);
  // The chain of blocks that the output-to-input connection leads to from `start` (not included);
  // a block already on the chain ends it (a ring in the device data).
  void find_chained_blocks(std::vector<int>* chained_gid_list, DEV_ELEMENT_ENUM element, int start_blk_gid, DB_OUTPUT_PORT_TYPE oport,
                           DB_INPUT_PORT_TYPE iport);
  static void indent_trace_prefix();
  static void outdent_trace_prefix();
  static const char* trace_prefix();
  FPP_CELL* get_unique_descendant_cell(FPP_CELL* cell, FPP_SYMBOL type);
  FPP_CELL* get_driving_tx_cgb_cell(FPP_CELL* cell);
  PZIC_MODULE* find_zic_module();

  // The device step's parts.
  void create_leaf_locations();
  void create_clustered_locations();
  void create_clustered_locations_from_blk_list(DEV_ELEMENT_ENUM leaf_element, FPP_SYMBOL cluster_type, const std::vector<int>& siblings);
  void create_pll_aux_locations();
  void add_merge_group_resources(FPP_SYMBOL cluster_type, bool flag);
  // Steps that later work fills in; each traces its name and does nothing yet.
  void create_routing_networks();
  void create_re_to_blk_routing();
  void create_routing_for_pll_channels(FPP_SYMBOL cluster_type);
  bool device_has_pcie_hip();
  void create_special_locations_for_pcie_hip();
  void create_special_locations_for_xn_restrictions();
  void create_special_locations_for_cpri();
  void create_special_locations_for_pma_direct();
  void create_special_locations_for_power_restrictions();
  void create_special_locations_for_iqtxrx_pclk_restrictions();

  // Device scans.
  void map_channel_indexes(FPP_SYMBOL cluster_type, DEV_ELEMENT_ENUM interface_element, int num_channel_clusters);
  int channel_index_of_cluster(FPP_SYMBOL cluster_type, int location_id) const;
  bool is_in_bottom_triplet(FPP_LOCATION* chan_cluster_location) const;
  void count_refclk_blocks();
  void scan_pads();
  void add_resources_for_dedicated_refclk();

  // Read-only views for the device dump and tests.
  HSSI_MODULE_SYMBOL_TABLE* get_symbol_table() const { return m_symbol_table; }
  const std::map<std::string, const DEV_PAD*>& pad_by_name() const { return m_pad_by_name; }
  const std::set<unsigned>& rx_pin_refclk_pad_gids() const { return m_rx_pin_refclk_pad_gids; }
  int refclk_block_count() const { return m_refclk_block_count; }
  const std::vector<FPP_SYMBOL>& power_restriction_types() const { return m_power_restriction_types; }
  static const std::vector<FPP_SYMBOL>& power_supply_symbols();
  // The channel indexes written as "<location> <index>" lines, RX then TX, in device order.
  std::string channel_index_report() const;
  // The channel indexes, the reference-clock block count and the RX-pin pads.
  std::string device_dump_notes() const override;

 private:
  FPP_SYMBOL element_symbol(int element) const;
  DEV_ELEMENT_ENUM element_of(FPP_SYMBOL type) const;
  bool is_enabled(int gid) const;
  const DYGR_PLACE_INFO* place_info() const;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy() const;
  void visit_block(int gid);
  void build_leaf_table();
  // The first enabled child of a reference-clock block with a divider location, or -1.
  int first_divider_child(int refclk_blk_gid) const;

  std::vector<FPP_SYMBOL> m_power_restriction_types;
  std::map<std::string, const DEV_PAD*> m_pad_by_name;
  bool m_enable_merging = true;
  bool m_enable_hssi_pma_aux_duplication = true;
  bool m_enable_hssi_to_clkbuf = true;
  bool m_enable_pma_clock_to_clkbuf = false;
  bool m_enable_all_clkbuf_to_hssi = true;
  bool m_pcie_support = true;
  bool m_debug_is_xn_non_bonded_slave_cgb = false;
  bool m_disable_xn_non_bonded_fixup = false;

  // Placement symbols, named by their texts.
  FPP_SYMBOL TYPE, IO_CLUSTER, IO_PAD, JTAG_PAD, PROGRAMMING_PAD, DUAL_PURPOSE_PROGRAMMING_PAD, IO_OUTPUT_BUFFER, IO_INPUT_BUFFER;
  FPP_SYMBOL HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, CDR_PLL_MUX_CLUSTER, HSSI_REFCLK_CLUSTER, HSSI_SIX_PACK_CLUSTER,
      CDR_PLL_CHANNEL_CLUSTER;
  FPP_SYMBOL DIFF_IO_OUT, DIFF_IO_IN, OPORT_TX_PCS_CLOCK_OUT, OPORT_RX_PCS_CLOCK_OUT, OPORT_TX_DUPLEX_OUT, OPORT_RX_DUPLEX_OUT,
      IPORT_TX_DUPLEX_IN, IPORT_RX_DUPLEX_IN;
  FPP_SYMBOL HSSI_PCIE_HIP_X1_CLUSTER, HSSI_PCIE_HIP_X2_CLUSTER, HSSI_PCIE_HIP_X4_CLUSTER, HSSI_PCIE_HIP_X8_CLUSTER;
  FPP_SYMBOL IPORT_CP_BONDING, OPORT_CP_BONDING, OPORT_PINPERSTN, GPIO, HSSI, MERGE_GROUP, HSSI_FXMM_INTERFACE_GROUP, LBT_HIP,
      HSSI_DEDICATED_REFCLK, CPRI_CHANNEL_RESTRICTION, PLL_AUX, PMA_DIRECT_CHANNEL, OPORT_10G_CLOCK_OUT, IPORT_10G_CLOCK_IN;

  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table = nullptr;  // one counted reference
  bool m_leaf_elements_built = false;
  std::vector<uint8_t> m_leaf_elements;
  std::vector<std::pair<CDB_ATOM_NODE*, FPP_SYMBOL>> m_hssi_atoms;
  std::vector<HSSI_CP_BONDING_UTIL*> m_cp_bonding_utils;
  std::map<int, HSSI_CP_BONDING_UTIL*> m_cp_bonding_util_by_location;
  // One owned cell list per bonded group, master first (as design elements, the type that
  // get_design_element_group hands out), and the list of each master channel cluster's id.
  std::vector<HSSI_DESIGN_ELEMENT_GROUP*> m_bonded_cell_lists;
  std::map<int, HSSI_DESIGN_ELEMENT_GROUP*> m_bonded_cells_by_element;
  std::map<int, int> m_rx_channel_index, m_tx_channel_index;
  std::set<unsigned> m_rx_pin_refclk_pad_gids;
  HSSI_ERROR_MESSAGE* m_hssi_err_msg = nullptr;
  int m_refclk_block_count = INT_MAX;
  FPP_SYMBOL IPORT_IQTXRX_A_DRIVER_ENABLE, IPORT_IQTXRX_A_DRIVER_DISABLE, IPORT_IQTXRX_B_DRIVER_ENABLE, IPORT_IQTXRX_B_DRIVER_DISABLE,
      HSSI_NO_IQTXRX_ROUTE;
};
