// HSSI_MODULE_KV: the placement module of the KOLVANEV family. It derives from HSSI_MODULE_BASE
// directly, keeps its own state and builds its device model from the device database and the
// die's routing data.
#pragma once

#include <climits>
#include <functional>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_module_base.h"

class AMM_ATOM_MOD_UTILITY;
class BIG_TIME;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CUT_MSGR;
class PCC_CLUSTER_INFO;
class PCC_MERGE_ATOM_GROUPS;
class CDB_ATOM_NODE;
class DEV_PAD;
class DYGR_PLACE_BLOCK_HIERARCHY_INFO;
class DYGR_PLACE_INFO;
class FPP_DESIGN;
class FPP_LINK;
class HSSI_CP_BONDING_UTIL;
class HSSI_ERROR_MESSAGE;
class HSSI_KV_PORT_ROTATION;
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

// The element and port enumerations of the KOLVANEV module's numbered elements and ports.
namespace hssi_kv {
constexpr DEV_ELEMENT_ENUM element(int e) { return static_cast<DEV_ELEMENT_ENUM>(e); }
constexpr DB_INPUT_PORT_TYPE iport(int p) { return static_cast<DB_INPUT_PORT_TYPE>(p); }
constexpr DB_OUTPUT_PORT_TYPE oport(int p) { return static_cast<DB_OUTPUT_PORT_TYPE>(p); }
}  // namespace hssi_kv

// The reference-clock select mux's inputs, in the order the clustering rules and the checks use
// them.
inline constexpr int HSSI_KV_REFCLK_MUX_INPUTS[] = {6728, 6729, 6731, 6732, 6733, 6734, 6735, 6736, 6737, 6738,
                                                    6730, 6726, 6727, 6739, 6740, 6742, 6743, 6744, 6745};
// The transceiver power supplies (DEV_POWER_SUPPLY_ENUM values) in the order of the module's
// power-supply symbols.
inline constexpr int HSSI_KV_POWER_SUPPLIES[] = {18, 9, 23, 22, 21};
inline DEV_POWER_SUPPLY_ENUM hssi_kv_power_supply(int i) { return static_cast<DEV_POWER_SUPPLY_ENUM>(HSSI_KV_POWER_SUPPLIES[i]); }
// The reference IQ clock inputs of the PMA aux block.
inline constexpr int HSSI_KV_NUMBER_OF_REF_IQCLKS = 11;
// KV_LEAF_ELEMENT_REFERENCE_LIST: the leaf elements the scanned table is expected to hold.
const std::vector<int>& hssi_kv_leaf_element_reference_list();

// The control-plane bonding role of an 8G PCS atom: its consumption parameter (0 not bonded,
// 1 master, 2 a slave fed on its top inputs by a master above it, 3 a slave fed on its bottom
// inputs by a master below it) and a flag parameter. Reads go through the parameter interface,
// writes through the module's atom-modification utility. One class per PCS kind.
class HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL {
 public:
  explicit HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL(AMM_ATOM_MOD_UTILITY* amu) : m_amu(amu) {}
  virtual ~HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL();
  virtual bool is_master(CDB_ATOM_NODE* atom) = 0;
  virtual bool is_bonded(CDB_ATOM_NODE* atom) = 0;
  virtual void set_slave_down(CDB_ATOM_NODE* atom) = 0;
  virtual void set_slave_up(CDB_ATOM_NODE* atom) = 0;
  virtual void set_type(CDB_ATOM_NODE* atom, bool master) = 0;

 protected:
  // The consumption read (internal error "found_consumption" when the atom has none).
  int consumption(CDB_ATOM_NODE* atom, int parameter) const;
  void write(CDB_ATOM_NODE* atom, int parameter, int value) const;

 private:
  AMM_ATOM_MOD_UTILITY* m_amu;
};

#define HSSI_DECLARE_KV_CP_BONDING_PARAM_UTIL(NAME)                                 \
  class NAME : public HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL {                      \
   public:                                                                       \
    using HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL::HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL; \
    bool is_master(CDB_ATOM_NODE* atom) override;                                \
    bool is_bonded(CDB_ATOM_NODE* atom) override;                                \
    void set_slave_down(CDB_ATOM_NODE* atom) override;                           \
    void set_slave_up(CDB_ATOM_NODE* atom) override;                             \
    void set_type(CDB_ATOM_NODE* atom, bool master) override;                    \
  };

HSSI_DECLARE_KV_CP_BONDING_PARAM_UTIL(HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL)
HSSI_DECLARE_KV_CP_BONDING_PARAM_UTIL(HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL)

#undef HSSI_DECLARE_KV_CP_BONDING_PARAM_UTIL

class HSSI_MODULE_KV : public HSSI_MODULE_BASE {
 public:
  HSSI_MODULE_KV();
  ~HSSI_MODULE_KV() override;

  const std::string& name() const override;
  bool is_required() override;
  bool create_device() override;
  bool create_design() override;
  bool pre_placement_legality_checks() override;
  bool post_process_legal_placement() override;
  bool user_type(FPP_SYMBOL type, std::string* text) override;
  // A power supply's requirement by the supply's user name.
  bool user_requirement(FPP_SYMBOL name, std::string* text) override;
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
  void create_cp_bonding_utils();
  void create_cp_bonding_utils_for_pcs(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE first_oport, DB_INPUT_PORT_TYPE first_iport,
                                       DB_OUTPUT_PORT_TYPE second_oport, DB_INPUT_PORT_TYPE second_iport, FPP_SYMBOL cluster_type);

  // Routing networks.
  void create_routing_networks();
  void create_blk_routing_from_mcf(DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_port, uint16_t src_index,
                                   const std::vector<MCF_DESTINATION_PORT>& destinations, int max_rr_depth, bool stop_at_direct, bool re_nodes);
  void create_blk_to_pclk_clkbuf_routing_from_mcf(DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_port, uint16_t src_index,
                                                  const std::vector<MCF_DESTINATION_PORT>& destinations, int max_rr_depth, bool stop_at_direct,
                                                  bool re_nodes);
  // The module's own walk from a routing element to the destinations (see the source for how it
  // is memoised); the node of `re_gid`, or null.
  FPP_RR_NODE* create_re_routing_recur(int re_gid, const std::vector<MCF_DESTINATION_PORT>& destinations, int max_rr_depth, std::vector<int>& path,
                                       bool start, bool stop_at_direct, bool re_nodes);
  // Whether clock-buffer routing elements of both kinds of a pair drive the element (cached per
  // element for the device step).
  bool find_re_blocks(int re_gid);
  void collect_fanin_blocks_of_element(int re_gid, DEV_ELEMENT_ENUM re_type, int max_depth, std::vector<int>& out, DEV_ELEMENT_ENUM child_element);
  void collect_fanin_blocks_of_type(int gid, DEV_ELEMENT_ENUM re_type, int max_depth, std::vector<int>& out);
  void create_pll_output_counter_routing(DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_port, uint16_t src_index,
                                         const std::vector<MCF_DESTINATION_PORT>& destinations, int max_rr_depth);
  void set_tx_cgb_capacity(DB_INPUT_PORT_TYPE port);
  void set_refclk_mux_capacity();

  // Channel-level routing.
  void create_routing_for_duplex_channels();
  void create_routing_for_clkout_to_core();
  void create_routing_for_pll_channels(FPP_SYMBOL cluster_type);
  void connect_pll_channel_to_channel(FPP_LOCATION* pll_channel_cluster_location, FPP_LOCATION* hssi_channel_cluster_location);
  void create_re_to_blk_routing();
  void collect_re_to_blk_sources(const DYGR_PLACE_INFO* place, DEV_ELEMENT_ENUM element, std::set<int>& rows);
  FPP_RR_NODE* hssi_clkout_core_routing_node() const { return m_hssi_clkout_core_routing_node; }

  // Control-plane bonding: the device's routing and the design's links.
  void create_routing_for_control_plane_bonding();
  void create_cp_bonding_routing_for_pcs(DEV_ELEMENT_ENUM pcs_blk_type);
  void create_cp_bonding_rr_node(unsigned hssi_8g_pcs_blk_gid);
  void connect_cp_bonding_neighbours(unsigned hssi_8g_pcs_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index, DEV_ELEMENT_ENUM dst_dev_type,
                                     DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_index);
  bool create_links_for_control_plane_bonding(DEV_ELEMENT_ENUM pcs_type, DB_OUTPUT_PORT_TYPE up_oport, DB_INPUT_PORT_TYPE up_iport,
                                              DB_OUTPUT_PORT_TYPE down_oport, DB_INPUT_PORT_TYPE down_iport,
                                              HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util);
  // False (178023 posted) when the chain comes back to a PCS it passed.
  bool link_slave_channel_clusters(CDB_ATOM_NODE* master_atom, FPP_CELL* master_channel_cluster_cell, DB_OUTPUT_PORT_TYPE oport_type,
                                   DB_INPUT_PORT_TYPE iport_type, HSSI_DESIGN_ELEMENT_GROUP* group);
  const std::vector<HSSI_DESIGN_ELEMENT_GROUP*>& bonded_cell_lists() const { return m_bonded_cell_lists; }
  const std::vector<HSSI_CP_BONDING_UTIL*>& cp_bonding_utils() const { return m_cp_bonding_utils; }
  HSSI_CP_BONDING_UTIL* cp_bonding_util_of_location(int location_id) const;

  // The device sides of the restrictions.
  bool device_has_pcie_hip();
  void create_special_locations_for_pcie_hip();
  void create_special_locations_for_xn_restrictions();
  void create_special_locations_for_cpri();
  void create_special_locations_for_pma_direct();
  void create_special_locations_for_power_restrictions();
  void create_special_locations_for_iqtxrx_pclk_restrictions();
  // Marks the routing node of each channel clock output of an output rotation group with the
  // symbol of the output's block element (hssi_module_kv_rotation.cpp).
  void mark_output_rotation_exits();

  // Device scans.
  void map_channel_indexes(FPP_SYMBOL cluster_type, DEV_ELEMENT_ENUM interface_element, int num_channel_clusters);
  int channel_index_of_cluster(FPP_SYMBOL cluster_type, int location_id) const;
  bool is_in_bottom_triplet(FPP_LOCATION* chan_cluster_location) const;
  void count_refclk_blocks();
  void scan_pads();
  void add_resources_for_dedicated_refclk();

  // The design step (hssi_module_kv_design.cpp): the manual PLL merge, the cells, clusters and
  // links, and the design-side constraints.
  bool apply_manual_pll_merge(const std::string& text);
  void prepare_fxmm_for_pll_merge(const std::vector<CDB_ATOM_NODE*>& fxmm_atoms, const std::vector<CDB_ATOM_NODE*>& merge_list);
  void merge_pll_pair(CDB_ATOM_NODE* kept, CDB_ATOM_NODE* other);
  void disconnect_and_delete_atom(CDB_ATOM_NODE* atom);
  void duplicate_bonded_tx_plls();
  void collect_hssi_atoms();
  bool create_leaf_cells(PCC_MERGE_ATOM_GROUPS* groups);
  bool create_clustered_and_linked_cells(PCC_MERGE_ATOM_GROUPS* groups);
  void init_clustering_rules(std::vector<PCC_CLUSTER_INFO>* cluster_infos);
  void create_duplex_links(FPP_SYMBOL cluster_type);
  void copy_merge_group_requirement_from_child(FPP_SYMBOL parent_type, FPP_SYMBOL child_type);
  bool create_pll_channel_clusters();
  void link_pll_channel_cluster(FPP_CELL* pll_channel_cluster_cell, FPP_CELL* hssi_channel_cluster_cell);
  bool channel_pcs_is_bonded(FPP_CELL* channel_cell, DEV_ELEMENT_ENUM pcs_type, HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util);
  bool create_hssi_pma_aux_cells(PCC_MERGE_ATOM_GROUPS* groups);
  CDB_ATOM_NODE* duplicate_atom(CDB_ATOM_NODE* atom, CDB_ATOM_NODE* user);
  bool assign_reconfig_groups();
  bool remove_gpio_requirement_from_hssi_pads();
  bool apply_region_constraints();
  void collect_channel_refclk_mappings();
  void collect_channel_refclk_mappings_for_cell(FPP_CELL* pll_cell, FPP_CELL* channel_cell, bool tx);
  void add_requirements_for_dedicated_refclk();
  // The design sides of the restrictions.
  bool create_special_cells_for_pcie_hip();
  bool create_special_cells_for_xn_restrictions();
  bool create_special_cells_for_cpri();
  bool create_special_cells_for_pma_direct();
  bool create_special_cells_for_power_restrictions();
  bool create_special_cells_for_iqtxrx_pclk_restrictions();
  // Keeps the links of a channel's rotatable clock output off each member of its output rotation
  // group that the channel holds no cell of (hssi_module_kv_rotation.cpp).
  void add_output_rotation_restrictions();
  const std::map<int, std::set<FPP_CELL*>>& tx_refclk_channels() const { return m_tx_refclk_channels; }
  const std::map<int, std::set<FPP_CELL*>>& rx_refclk_channels() const { return m_rx_refclk_channels; }
  // Bounding boxes for atoms that the next design step gives their cells as regions.
  void add_region_constraint(CDB_ATOM_NODE* atom, const FPP_BBOX& box);

  // The pre-placement checks (hssi_module_kv_checks.cpp).
  bool check_for_unclustered_cells();
  // The leaf blocks a design may hold outside every cluster (PMA aux, FXMM interface, superblock,
  // element 1881, PLL aux).
  bool may_stand_alone(FPP_SYMBOL type) const;
  // After a clustering rule failed: names each block that a rule puts in a cluster but that stands
  // alone (178021); true when it named one.
  bool refuse_lone_clustered_cells(const std::vector<PCC_CLUSTER_INFO>& infos);
  bool check_block_capacities(CUT_MSGR* msgr);
  bool check_block_capacity(FPP_SYMBOL blk_type, CUT_MSGR* msgr);
  bool check_cdr_pll_pldclk(CUT_MSGR* msgr, DEV_ELEMENT_ENUM dev_element, const int* ports, int count);
  // Whether a TX CGB cell's output 7776 is linked into a bonding input of another TX CGB.
  bool has_slave_cgb_links(FPP_CELL* cgb_cell);
  bool element_user_string(std::string* text, DEV_ELEMENT_ENUM element);

  // The post-placement step and its passes; the passes that later work builds are named calls
  // that trace their names.
  bool all_hssi_cells_placed();
  bool fixup_netlist_for_clock_input_rotation();
  bool fixup_netlist_for_output_port_rotation();
  bool fixup_netlist_for_control_plane_bonding();
  bool fxmm_cells_placed();
  bool fixup_fxmm_interface();
  bool set_voltage_database_entries();
  // Whether the supply powers blocks of the location type (hssi_module_kv_voltages.cpp).
  bool location_type_uses_power_supply(DEV_POWER_SUPPLY_ENUM power_supply, FPP_SYMBOL location_type) const;
  // The power region of a supply location: 13 on the 780-pin parts of devices 37, 40 and 45,
  // else 1 at x 0 and 2 elsewhere.
  int power_region_of_location(const FPP_LOCATION* location) const;
  // The transmit-clock deskew (hssi_module_kv_deskew.cpp): per bonded TX group whose master's
  // transmit PLL takes a reference over a route, each channel's estimated clock delay and the
  // serializer setting that delays it to the group's latest channel.
  bool compute_clk_divtx_deskew();
  // A channel's delay: the reference IQ clock segments into the PLL (a CDR PLL's mux cluster only)
  // and the x6 segments from the master CGB; `uses_reference_route` tells whether the PLL has a
  // link on its reference input 3169. 0 when the master's location has no power region.
  int estimate_iqclk_delay(bool* uses_reference_route, FPP_CELL* tx_pll_cell, FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell);
  int estimate_x6_delay(FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell, int cost_per_segment);
  int count_route_elements(const std::vector<FPP_RR_NODE*>& route, DEV_ELEMENT_ENUM block_element, const char* re_type_name);
  // Writes the setting (skew + 33) / 66, at most 12, to the channel's serializer, unless the
  // channel's CGB location has no power region.
  void set_clk_divtx_deskew(FPP_CELL* channel_cell, int skew);
  bool merge_atoms();
  // TX CGB atoms placed with a master CGB take its clock selection before the merge.
  void fixup_merged_atom_mappings();
  bool write_iqtxrx_pclk_routing_constraints();
  bool check_rx_pin_as_refclk();
  bool check_cpri_six_pack_speed();

  // The rotation passes (hssi_module_kv_rotation.cpp).
  void fixup_atom_iterm_rotation(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_port_index,
                                 DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_port_index);
  // Whether a move off the port of the atom waits until all moves of the atom are known.
  bool port_needs_post_processing(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port);
  bool update_logical_physical_mapping(FPP_SYMBOL cell_type, const int* ports, int count);
  // A TX CGB fed on its xN inputs by another CGB, drives none itself and selects its xN clock
  // source 4 (xN non-bonded).
  bool is_xn_non_bonded_slave_cgb(CDB_ATOM_NODE* atom);
  bool disable_xn_non_bonded_fixup() const { return m_disable_xn_non_bonded_fixup; }
  void fixup_output_rotation_for_pair(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                      DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_index);
  // The descendant of the location (itself included) whose block port the routing element serves
  // in the direction (DYGR_PORT_OUTPUT or DYGR_PORT_INPUT), or null.
  FPP_LOCATION* find_location_of_routing_element(FPP_LOCATION* top_level_location, int direction, int re_gid);
  CDB_ATOM_NODE* atom_placed_at(const FPP_LOCATION* location);
  // For each link from the source parent's port: when its route leaves another output of the
  // source location than (src_port_type, src_index), the destination input moves to that output
  // of the atom placed at the routed block.
  void fixup_netlist_for_link_routing_in_output_port_rotation(const std::vector<FPP_LINK*>& links, CDB_ATOM_NODE* src_atom,
                                                              FPP_CELL* src_parent_cell, FPP_SYMBOL src_port_symbol,
                                                              DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index, FPP_CELL* dst_parent_cell,
                                                              CDB_ATOM_ITERM* dst_iterm);
  void reconnect_to_rotated_output(CDB_ATOM_ITERM* fanout_iterm, CDB_ATOM_NODE* new_src_atom, DB_OUTPUT_PORT_TYPE new_src_port_type,
                                   uint16_t new_src_index);

  // Bonding after placement (hssi_module_kv_bonding_post.cpp): the control-plane bonding fix-up
  // and the bonded-channel contiguity check.
  void set_slave_positions(DEV_ELEMENT_ENUM pcs_type, DB_OUTPUT_PORT_TYPE up_oport, DB_INPUT_PORT_TYPE up_iport, DB_OUTPUT_PORT_TYPE down_oport,
                           DB_INPUT_PORT_TYPE down_iport, HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util);
  bool is_block_reachable_along_chain(int start_blk_gid, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, int target_blk_gid, DEV_ELEMENT_ENUM element,
                                      DB_INPUT_PORT_TYPE iport, uint16_t iindex);
  void collect_chained_atoms(std::vector<CDB_ATOM_NODE*>* chained_atom_list, CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport, DB_INPUT_PORT_TYPE iport);
  void fixup_pipe_ctrl_plane_bonding_consumption();
  void rewire_control_plane_bonding_chain(DEV_ELEMENT_ENUM pcs_type, DB_OUTPUT_PORT_TYPE dn_oport, int dn_bundle_size, const DB_INPUT_PORT_TYPE* dn_bundle,
                                          DB_OUTPUT_PORT_TYPE up_oport, int up_bundle_size, const DB_INPUT_PORT_TYPE* up_bundle,
                                          HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util);
  // The atoms placed on the master block's device chain, from the lowest channel up (atoms of one
  // block in the list's order); atoms off that chain, or unplaced, are left out.
  void order_atoms_by_chain_location(std::vector<CDB_ATOM_NODE*>* ordered_atom_list, DEV_ELEMENT_ENUM element, int master_blk_gid,
                                     const std::vector<CDB_ATOM_NODE*>& atoms);
  void rewire_bonding_bundle(const std::vector<CDB_ATOM_NODE*>& ordered_atom_list, int iport_bundle_size, const DB_INPUT_PORT_TYPE* iport_bundle);
  void chain_bonding_signal(const std::vector<CDB_ATOM_NODE*>& ordered_atom_list, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, DB_INPUT_PORT_TYPE iport,
                            uint16_t iindex);
  bool check_contiguity_of_bonded_channels();
  void check_contiguity_of_bonded_chains(std::vector<CDB_ATOM_NODE*>* reported, FPP_SYMBOL cluster_type, HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util,
                                         DEV_ELEMENT_ENUM pcs_element, DB_INPUT_PORT_TYPE chain_iport, DB_INPUT_PORT_TYPE head_iport);
  static unsigned atom_channel_number(const CDB_ATOM_NODE* atom);
  static bool channel_number_less(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b);
  HSSI_CP_BONDING_UTIL* find_group_cp_bonding_util(const std::vector<FPP_CELL*>& cells) const;
  FPP_CELL* get_unique_descendant_cell_of_element(FPP_CELL* cell, DEV_ELEMENT_ENUM element);
  CDB_ATOM_NODE* collect_chain_clusters(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE chain_iport, FPP_SYMBOL cluster_type, std::vector<FPP_CELL*>* cluster_list);

  // Dummy channels (hssi_module_kv_dummy_channels.cpp).
  void insert_dummy_channels(bool* inserted);
  // The copy's serializer feeds back the CDR PLL of the master CGB's PLL channel.
  void take_pll_channel_feedback(CDB_ATOM_NODE* master_cgb_atom, CDB_ATOM_NODE* serializer, AMM_ATOM_MOD_UTILITY* amu);
  // The copy of the channel below (else above) that fills the master CGB's channel; its first atom.
  CDB_ATOM_NODE* duplicate_tx_channel_cluster(CDB_ATOM_NODE* master_cgb_atom, const FPP_BBOX& box, FPP_CELL* channel_above, FPP_CELL* channel_below,
                                         AMM_ATOM_MOD_UTILITY* amu);
  void reconnect_cp_bonding_ports(CDB_ATOM_NODE* pcs_above, CDB_ATOM_NODE* pcs, CDB_ATOM_NODE* pcs_below, const DB_INPUT_PORT_TYPE* bottom_inputs,
                                  int num_bottom_inputs, const DB_OUTPUT_PORT_TYPE* top_outputs, int num_top_outputs,
                                  const DB_OUTPUT_PORT_TYPE* bottom_outputs, int num_bottom_outputs, const DB_INPUT_PORT_TYPE* top_inputs,
                                  int num_top_inputs, AMM_ATOM_MOD_UTILITY* amu);
  CDB_ATOM_ITERM* insert_ordered_iterm(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport, int literal_index);
  static bool is_kept_dummy_channel_input(DB_INPUT_PORT_TYPE iport);
  // Whether this module inserted dummy channels into the current netlist (the PLL channel
  // clusters of its later design steps stop linking slave channels).
  bool dummy_channels_inserted() const;

  // Bonded TX PLL duplication (hssi_module_kv_tx_pll_dup.cpp).
  void collect_bonded_cgb_atoms(std::vector<CDB_ATOM_NODE*>* bonded_atom_list, CDB_ATOM_NODE* master_atom);
  bool is_pll_duplication_candidate(CDB_ATOM_NODE* cgb_atom);
  CDB_ATOM_ITERM* follow_atom_path(CDB_ATOM_NODE* atom);
  void move_bonded_clock_inputs_to_master(const std::vector<CDB_ATOM_NODE*>& slice, CDB_ATOM_NODE* new_master);
  void connect_new_masters_to_pll(const std::vector<CDB_ATOM_NODE*>& new_masters, CDB_ATOM_NODE* master_atom);
  void duplicate_tx_pll_for_cgb(CDB_ATOM_NODE* cgb_atom);
  void close_copied_pll_feedback(CDB_ATOM_NODE* pll_copy, CDB_ATOM_NODE* cgb_atom);
  CDB_ATOM_OTERM* build_and_lut_for_bonded_signals(const std::vector<CDB_ATOM_OTERM*>& oterm_list, CDB_ATOM_OTERM* original_oterm);
  CDB_ATOM_OTERM* create_and_lut(const std::vector<CDB_ATOM_OTERM*>& oterm_list, CDB_ATOM_OTERM* original_oterm);
  void transfer_fanouts(const std::vector<CDB_ATOM_ITERM*>& iterm_list, CDB_ATOM_OTERM* new_oterm);
  void find_tx_pll_atoms_of_cgbs(std::vector<CDB_ATOM_NODE*>* pll_atom_list, const std::vector<CDB_ATOM_NODE*>& cgb_atoms);
  CDB_ATOM_OTERM* get_pll_output_term(CDB_ATOM_NODE* atom, bool create);
  void get_pll_output_terms(std::vector<CDB_ATOM_OTERM*>* oterm_list, const std::vector<CDB_ATOM_NODE*>& pll_atoms, bool create);

  // Clock-source queries.
  CDB_ATOM_NODE* find_tx_pll_atom_of_cgb(CDB_ATOM_NODE* atom);
  std::vector<FPP_CELL*> find_slave_cgb_cells(FPP_CELL* cell, bool bonding_input_only);
  CDB_ATOM_NODE* find_input_source_atom(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port_type);

  // The restrictions (hssi_module_kv_restrictions.cpp): CPRI, PMA direct, xN six-packs, power.
  void add_restriction_resource(DEV_ELEMENT_ENUM pld_pcs_interface_type, FPP_SYMBOL cluster_type, FPP_SYMBOL resource_name, const char* component_name,
                                bool use_die_property);
  bool is_cpri_speed_channel(FPP_CELL* cell, const BIG_TIME& threshold, bool inclusive);
  void create_pma_direct_routing();
  // An enabled CDR PLL's location (internal error without one); null for a disabled PLL.
  FPP_LOCATION* enabled_cdr_pll_location(int cdr_pll_gid);
  // The TX CGBs a CDR PLL's clock output reaches at their inputs 6799, then 6800.
  std::vector<int> cdr_pll_tx_cgbs(int cdr_pll_gid);
  void find_pma_triplet_tx_cgb(int cdr_pll_gid, std::vector<FPP_LOCATION*>& out);
  void add_pma_direct_rr_node(FPP_LOCATION* pll_location, FPP_SYMBOL oport_symbol, const std::vector<FPP_LOCATION*>& cgb_locations,
                              FPP_SYMBOL iport_symbol);
  void check_pma_direct_channel(FPP_CELL* cgb_cell);
  FPP_SYMBOL voltage_symbol(DEV_VOLTAGE_ENUM voltage) const;
  // The block whose strip powers a powered location: its own, or for a reference-clock cluster
  // its first of two pads (-1 without pads).
  int powered_block_gid(FPP_LOCATION* location) const;

  // The PCI Express hard-IP restriction (hssi_module_kv_pcie_hip.cpp).
  bool find_hip_tx_channel_zero(int pcie_hip_gid);
  void create_pcie_hip_locations(int pcie_hip_gid, int index);
  void add_lbt_hip_resource(int pcie_hip_gid);
  void add_pcie_hip_perstn_routing(int pcie_hip_gid);
  bool create_pcie_hip_cluster(FPP_CELL* cell, int index);
  bool add_lbt_hip_requirement(FPP_CELL* cell);
  void check_lbt_tx_pll_reset_connection(CDB_ATOM_NODE* atom);
  bool add_pcie_hip_perstn_links(FPP_CELL* cell);
  // Appends the transmit PLL cells that feed the TX CGB's x1 clock input (CDR PLLs as their mux
  // clusters, else PLLs of element 1902).
  void find_tx_pll_cells_of_cgb(FPP_CELL* tx_cgb_cell, std::vector<FPP_CELL*>* tx_pll_cell_list);
  const std::map<int, std::string>& perstn_pad_names() const { return m_perstn_pad_names; }

  // Placer hooks (hssi_module_kv_hooks.cpp).
  bool can_likely_place(FPP_CELL* cell, FPP_LOCATION* location, int* cost, MSG_POST** message) override;
  void adjust_flexibility(FPP_CELL* cell, int& flexibility) override;
  using PCC_MODULE::adjust_flexibility;
  void sort_locations(FPP_CELL* sample_cell, std::vector<FPP_LOCATION*>& candidates) override;
  bool auto_promote_io_std() override;
  void sort_io_locations_for_refclk(std::vector<FPP_LOCATION*>& candidates, bool drives_placed_channel);
  int location_channel_key(FPP_LOCATION* location, bool use_paired_location);
  bool any_cell_placed(int id, const std::map<int, std::set<FPP_CELL*>>& map) const;
  // The paired channel location, found once per location for the device's life.
  FPP_LOCATION* paired_channel_location(FPP_LOCATION* location);
  // A six-pack's channels as the CPRI rule counts them: its transmit locations, each with the
  // cells at it and at its paired receive location. A channel counts as fast by its transmit
  // cell when that has the CPRI requirement, else by its receive cell, and at 6.144 Gbps or more.
  struct CPRI_SIX_PACK_USE {
    int limit = 0;      // channels it may hold with a fast CPRI channel: 3 of six, else 1
    int fast = 0;       // fast CPRI channels placed in it
    int occupied = 0;   // channels with a cell placed on either half
    bool same_channel = false;  // the candidate location is the free half of an occupied channel
    std::vector<FPP_CELL*> cells;  // the cells placed in it, by channel
  };
  CPRI_SIX_PACK_USE cpri_six_pack_use(FPP_LOCATION* six_pack, const FPP_LOCATION* candidate);
  bool is_fast_cpri_channel(FPP_CELL* cell);
  // EHSSI_HSSI_CPRI_6G_OVER_CAPACITY for the six-pack, naming where each of the cells sits.
  MSG_POST* make_cpri_over_capacity_msg(FPP_LOCATION* six_pack, const std::vector<FPP_CELL*>& cells);
  // Bonding-group and power-region queries.
  void mark_group_channels_used(const std::vector<FPP_CELL*>& cells);
  int power_region_of_supply_at_location(FPP_LOCATION* location, DEV_POWER_SUPPLY_ENUM supply);

  // User texts (hssi_module_kv_user_texts.cpp).
  std::string user_ip_name(FPP_CELL* cell) override;
  std::string user_name(FPP_CELL* cell, bool with_type) override;
  void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) override;
  void explain_resource_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override);
  // Each supply requirement's name with its supply.
  static HSSI_SUPPLY_REQUIREMENTS supply_requirements();
  void explain_routing_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override);
  void add_channel_info_to_error(MSG_POST* message, FPP_CELL* channel_cell);
  // The user_type text of a type (internal error without one).
  std::string user_type_text(FPP_SYMBOL type);
  // A cell in the user's words: an atom's cell by its name, a cluster by its user name with type.
  std::string user_description(FPP_CELL* cell);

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
  void note_marked_util(HSSI_CP_BONDING_UTIL* util);
  // The TX PLD-PCS interface block that the hard IP's lane 0 reaches (internal error unless one).
  int hip_lane0_tx_interface(int pcie_hip_gid);
  FPP_LOCATION* enabled_hip_location(int pcie_hip_gid);
  FPP_SYMBOL element_symbol(int element) const;
  DEV_ELEMENT_ENUM element_of(FPP_SYMBOL type) const;
  bool is_enabled(int gid) const;
  const DYGR_PLACE_INFO* place_info() const;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy() const;
  void visit_block(int gid);
  void build_leaf_table();
  // The first enabled child of a reference-clock block with a divider location, or -1.
  int first_divider_child(int refclk_blk_gid) const;
  void route_block_outputs(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index, int max_rr_depth,
                           const std::function<FPP_RR_NODE*(int re_gid)>& walk);
  void for_each_source_re(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                          const std::function<void(int src_blk_gid, int re_gid)>& body);
  // The port node of a location, made when missing.
  static FPP_RR_NODE* port_node(FPP_LOCATION* location, FPP_SYMBOL port);
  // The channel cluster of an 8G PCS block's location: RX for an 8G RX PCS, TX otherwise.
  FPP_LOCATION* pcs_channel_cluster(FPP_LOCATION* pcs_location) const;

  std::vector<FPP_SYMBOL> m_power_restriction_types;
  // The bonding utilities whose flags the last sort set (cleared by the next sort).
  std::vector<HSSI_CP_BONDING_UTIL*> m_sort_marked_utils;
  // What a reference-clock candidate location holds, by location id (filled as sorts meet them).
  enum class REFCLK_PAD_KIND : uint8_t { UNKNOWN, NO_PAD, RX_PAD, DEDICATED, OTHER };
  REFCLK_PAD_KIND refclk_pad_kind(FPP_LOCATION* location);
  std::vector<REFCLK_PAD_KIND> m_refclk_pad_kinds;
  std::unordered_map<int, FPP_LOCATION*> m_paired_locations;
  // Hard-IP id to the location name of its reset pad.
  std::map<int, std::string> m_perstn_pad_names;
  std::map<std::string, const DEV_PAD*> m_pad_by_name;
  bool m_enable_merging = true;
  bool m_enable_hssi_pma_aux_duplication = true;
  bool m_enable_hssi_to_clkbuf = true;
  bool m_enable_pma_clock_to_clkbuf = false;
  bool m_enable_all_clkbuf_to_hssi = true;
  bool m_pcie_support = true;
  // Set by the design step when it refused the netlist's shape (a transmit channel without its
  // CGB, a bonding chain that closes into a ring): the design is not modelled further.
  bool m_netlist_shape_refused = false;
  bool m_debug_is_xn_non_bonded_slave_cgb = false;
  bool m_disable_xn_non_bonded_fixup = false;
  FPP_RR_NODE* m_hssi_clkout_core_routing_node = nullptr;
  HSSI_KV_PORT_ROTATION* m_rotation = nullptr;  // the term moves of the running rotation pass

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
  // Reference-clock cluster id to the channel clusters it drives.
  std::map<int, std::set<FPP_CELL*>> m_tx_refclk_channels, m_rx_refclk_channels;
  // Atom id to (atom, box), applied and emptied by the next design step.
  std::map<unsigned, std::pair<CDB_ATOM_NODE*, FPP_BBOX>> m_region_constraints;
  // The atoms that the manual merge of one call deleted (by id), so that later groups skip them.
  std::set<unsigned> m_merge_deleted;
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
  // The walk of create_re_routing_recur, memoised per device step: per (routing element,
  // remaining depth) its node and what it left the clock-buffer flag at; find_re_blocks per element.
  struct RE_WALK {
    FPP_RR_NODE* node;
    int flag;  // -1: the walk recognised no destination and left the flag as it was
  };
  static uint64_t re_walk_key(int re_gid, int depth) { return (uint64_t{static_cast<uint32_t>(re_gid)} << 32) | static_cast<uint32_t>(depth); }
  std::unordered_map<uint64_t, RE_WALK> m_re_walks;
  std::unordered_map<int, bool> m_re_blocks;
  // The device's control-plane bonding chains as one post-placement fix-up sees them: per PCS
  // block, its chain (the lowest block) and its position from the lowest channel up. A chain is
  // walked once, when one of its blocks is first asked for.
  struct CHAIN_POSITION {
    int chain;
    int position;
  };
  std::unordered_map<int, CHAIN_POSITION> m_chain_positions;
  const CHAIN_POSITION& chain_position(DEV_ELEMENT_ENUM element, int blk_gid);
  // The channels from the first to the last of the cells placed on the utility's chain (0: none).
  int group_channel_span(const HSSI_CP_BONDING_UTIL* util, const std::vector<FPP_CELL*>& cells) const;
  // The CGB that clocks the CGB's bonding input, or the CGB itself when none does.
  FPP_CELL* master_cgb_of(FPP_CELL* cgb_cell);
  // Per supply (in power_supply_symbols order): the power region of each strip's supply location,
  // by strip gid; built on the first region query of a device, cleared with the device.
  std::vector<std::unordered_map<int, int>> m_supply_regions;
  // The serial of the netlist into which this module inserted dummy channels (0: none).
  uint64_t m_dummy_channels_netlist = 0;

  FPP_SYMBOL IPORT_IQTXRX_A_DRIVER_ENABLE, IPORT_IQTXRX_A_DRIVER_DISABLE, IPORT_IQTXRX_B_DRIVER_ENABLE, IPORT_IQTXRX_B_DRIVER_DISABLE,
      HSSI_NO_IQTXRX_ROUTE;
};
