// HSSI_MODULE: the placement module of the TERMOLAV family: its placement symbols and state, the
// device step (through HSSI_MODULE_DEVICE_CREATOR) and the device-side services the creator and
// the later passes call: port routing nodes, block searches over the die's routing elements,
// reference-clock counts, the power-supply relation, the control-plane bonding groups, and the
// cell and debug helpers.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/device/dev_device.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "periph/hssi/hssi_module_base.h"

class AMM_ATOM_MOD_UTILITY;
class CDB_CHIP_DB_ENTRY;
class CUT_MSGR;
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class HINF_CP_BONDING_INFO;
class MSG_POST;
class PCC_MERGE_ATOM_GROUPS;
class DYGR_DIE_INFO;
class DYGR_PLACE_BLOCK_HIERARCHY_INFO;
class DYGR_PLACE_INFO;
class DYGR_ROUTE_INFO;
class HSSI_BUILDER_IQTXRX_PCLK;
class HSSI_CP_BONDING_UTIL;
class HSSI_ERROR_MESSAGE;
class HSSI_CTRL_PLANE_BONDING_PARAM_UTIL;

class HSSI_MODULE : public HSSI_MODULE_BASE_TV_RW {
 public:
  HSSI_MODULE();
  ~HSSI_MODULE() override;

  const std::string& name() const override;
  bool is_required() override;
  int map_dev_element(DEV_ELEMENT_ENUM element) override;

  // Port mappings: the duplex ports of the PCS and PMA blocks map to the channel clusters' duplex
  // ports; a rotatable input maps to its group's logical port; anything else to the element's own
  // port.
  FPP_SYMBOL_PAIR iport_enum_to_symbol(FPP_SYMBOL cell_type, DB_INPUT_PORT_TYPE type, uint16_t index) override;
  FPP_SYMBOL_PAIR oport_enum_to_symbol(FPP_SYMBOL cell_type, DB_OUTPUT_PORT_TYPE type, uint16_t index) override;
  // Appends the locations of `dst_loc_type` whose `dst_port_type` node the source port's node
  // reaches through at most `max_rr_depth` routing nodes; the source port must have a node.
  void find_rr_destinations(FPP_LOCATION* src_loc, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_loc_type, FPP_SYMBOL dst_port_type,
                            std::vector<FPP_LOCATION*>& out, int max_rr_depth) override;

  // Lifecycle: the device step runs the TV device creator; its clean-up releases the control-plane
  // bonding groups and the clock-output core routing node.
  bool create_device() override;
  bool cleanup_device() override;
  // The design step runs the TV design creator; its answer is the creator's.
  bool create_design() override;
  // The design's clean-up: the bonded groups, the reconfiguration operation and the module's
  // reference to the floorplanner holder go. Always true.
  bool cleanup_design() override;
  // The floorplanner's optional constraints; before create_design has taken the holder there is
  // no floorplan, so no constraint is added and the answer is true.
  bool add_optional_constraints() override;
  // A reference-clock cluster whose channels are partly placed has as many candidate locations
  // as the reference-clock blocks left for it (at least 1).
  void adjust_flexibility(FPP_CELL* cell, int& flexibility) override;
  using HSSI_MODULE_BASE_TV_RW::adjust_flexibility;
  // Asks the fitter's default I/O-standard changer (when there is one) to give every pad inside a
  // transceiver channel or reference-clock cluster the transceiver pads' standard. Always true.
  bool auto_promote_io_std() override;

  // One symbol per power supply (18, 9, 23, 22, 21), made by every constructor.
  static std::array<FPP_SYMBOL, 5> s_power_supply_symbols;
  // The power supplies of s_power_supply_symbols, in order.
  static const std::array<DEV_POWER_SUPPLY_ENUM, 5>& power_supplies();

  // ---- Pre-placement checks, placer callbacks, module services and user texts

  // Before placement: every transceiver cell clustered, enough locations for the channels,
  // reference clocks and hard IP, legal reference-clock sources of the PLLs, the connections to
  // the core, then the floorplanner's checks. False (messages posted) when placement cannot go on.
  bool pre_placement_legality_checks() override;
  // True; an unclustered transceiver cell is an internal error.
  bool check_for_unclustered_cells();
  bool check_block_capacities(CUT_MSGR* msgr);
  bool check_block_capacity(FPP_SYMBOL blk_type, CUT_MSGR* msgr);
  // Whether every listed reference-clock input of the element's cells is fed by a reference-clock
  // divider, a PLL counter or the LC reference-clock mux; each illegal source adds an error to
  // `msgr` (when given).
  bool check_pll_refclk_sources(CUT_MSGR* msgr, DEV_ELEMENT_ENUM element, const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& iports);
  bool check_connectivity_to_pld(CDB_CHIP_DB_ENTRY* cdb_chip);

  // After a TX (or RX) channel of a bonded group is placed: its master channel when that is still
  // unplaced, else null.
  FPP_CELL* next_cell_to_place(FPP_CELL* placed, const std::vector<FPP_CELL*>& suggested) override;
  // Dedicated reference-clock pins first; bonded channels by their bonding cost, after the
  // floorplanner's order.
  void sort_locations(FPP_CELL* sample_cell, std::vector<FPP_LOCATION*>& candidates) override;
  // Dedicated pins, then (only while no channel it drives is placed) RX pins; unchanged unless
  // both kinds are among the candidates.
  void sort_io_locations_for_refclk(std::vector<FPP_LOCATION*>& candidates, bool driven_channel_placed);
  // Lets the floorplanner post what it queued; true.
  bool failed_placement_postop() override;
  FPP_CELL* get_paired_channel_cell(FPP_CELL* cell) override;
  FPP_CELL* get_channel_io_pad_cell(FPP_CELL* cell) override;
  FPP_LOCATION* get_paired_channel_location(FPP_LOCATION* location) override;
  // The bonded group of the element; the answer is valid until the next call.
  HSSI_DESIGN_ELEMENT_GROUP* get_design_element_group(FPP_DESIGN_ELEMENT* element) override;

  std::string user_ip_name(FPP_CELL* cell) override;
  bool user_type(FPP_SYMBOL type, std::string* text) override;
  // A power supply's requirement by the supply's user name.
  bool user_requirement(FPP_SYMBOL name, std::string* text) override;
  // Channels by their pad, PLLs by their PLL atom, bonded groups by the master CGB, hard IP by
  // the hard-IP atom; the type's words in front when asked. Never starts with a blank.
  std::string user_name(FPP_CELL* cell, bool with_type) override;
  // An FXMM interface cell that may not merge because partitions stand in the way.
  MSG_POST* user_error_port_signal(FPP_CELL* cell, int port, bool* handled) override;
  // Explains a failed requirement or route in the user's terms through `msg_override`.
  void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) override;

 protected:
  void explain_resource_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override);
  // Each supply requirement's name with its supply.
  static HSSI_SUPPLY_REQUIREMENTS supply_requirements();
  void explain_routing_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override);
  void explain_hip_routing_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override);
  // The user's name of the type; an internal error when there is none.
  std::string user_type_text(FPP_SYMBOL type);
  // The design-element form of each bonded group, one object per group for the module's life
  // of the groups (callers keep the pointer as the group's identity).
  std::map<const std::vector<FPP_CELL*>*, HSSI_DESIGN_ELEMENT_GROUP> m_design_element_groups;

 public:
  // ---- Device-side operations

  // The location's node of the port, created when missing.
  static FPP_RR_NODE* get_or_create_port_rr_node(FPP_LOCATION* location, FPP_SYMBOL port);
  // Counts the reference-clock blocks that have a reference-clock divider location.
  void count_refclk_divider_locations();
  // Adds the pads that can serve as RX-pin reference clocks.
  void collect_flagged_pad_ids();
  // Whether the supply feeds locations of the type.
  bool is_location_type_on_power_supply(DEV_POWER_SUPPLY_ENUM power_supply, FPP_SYMBOL location_type) const;

  // ---- Routing-resource searches over the die

  // Appends the blocks of `dst_dev_type` whose input (dst_port_type, dst_index) the source
  // block's output (src_port_type, src_index) reaches within `max_rr_depth` routing elements, in
  // the order found (a block reached over several paths once per path).
  void find_dst_blocks_from_block_port(int src_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                       DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_index,
                                       int max_rr_depth, std::vector<int>& dst_blk_gids);
  // The same search for two input ports of the destination element in one walk (the walk does not
  // depend on the port): the blocks of the first port go to `first_blk_gids` and those of the
  // second to `second_blk_gids`, each list as the search for its port alone makes it.
  void find_dst_blocks_from_block_port(int src_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                       DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE first_port_type,
                                       DB_INPUT_PORT_TYPE second_port_type, uint16_t dst_index, int max_rr_depth,
                                       std::vector<int>& first_blk_gids, std::vector<int>& second_blk_gids);
  // Follows the chain of blocks of `dst_dev_type` from the block through (oport, iport), nearest
  // first; the start block is not appended. A branch, or a chain that returns to a block it
  // passed, is an internal error.
  void collect_chained_block_gids(std::vector<int>* chained_gid_list, DEV_ELEMENT_ENUM dst_dev_type, int blk_gid,
                                  DB_OUTPUT_PORT_TYPE oport_type, DB_INPUT_PORT_TYPE iport_type);
  // The divider location under the i-th reference-clock block, or null.
  FPP_LOCATION* get_refclk_divider_location(int i);
  // The shared clock-output core routing node, made on first use and kept until cleanup_device.
  FPP_RR_NODE* get_clkout_core_routing_node();
  static FPP_SYMBOL lookup_or_create_symbol(const char* symbol_name);

  // ---- Control-plane bonding groups of the device (made by the device creator)

  const std::vector<HSSI_CP_BONDING_UTIL*>& get_cp_bonding_utils() const { return m_cp_bonding_utils; }
  // The design's control-plane bonded groups: channel-cluster cells, the master's first.
  const std::vector<std::vector<FPP_CELL*>*>& get_bonded_groups() const { return m_bonded_groups; }
  // The group that covers a channel-cluster location, or null.
  HSSI_CP_BONDING_UTIL* get_cp_bonding_util_of_location(int location_id) const;

  // ---- Cell helpers

  // The cell's only descendant of the type (internal error unless there is exactly one).
  FPP_CELL* find_unique_descendant_cell(FPP_CELL* cell, FPP_SYMBOL type);
  FPP_CELL* find_unique_descendant_of_element(FPP_CELL* cell, DEV_ELEMENT_ENUM element);
  // The master CGB that drives the slave CGB's clock input.
  FPP_CELL* find_master_cgb(FPP_CELL* slave_cgb);
  // Appends the slave CGBs that the master drives, by their inputs 6816, 6815, 6814, 6813.
  void find_slave_cgbs(FPP_CELL* master_cgb, std::vector<FPP_CELL*>& slave_cgbs);
  bool is_cgb_fed_by_pll_1902(FPP_CELL* cell);
  // Appends the PLL cells of the first PLL kind that drives the CGB (CDR PLLs as their mux clusters).
  void find_tx_pll_cells_of_cgb(FPP_CELL* tx_cgb_cell, std::vector<FPP_CELL*>* tx_pll_cell_list);
  // Replaces the list with the PLL sources of every kind that drive the cell's clock input.
  void find_tx_pll_sources_of_cell(FPP_CELL* cell, std::vector<FPP_CELL*>& sources);
  FPP_CELL* find_master_channel_of_group(const std::vector<FPP_CELL*>& group, FPP_SYMBOL pcs_symbol,
                                         HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util);
  HSSI_CP_BONDING_UTIL* find_cp_bonding_util_of_group(const std::vector<FPP_CELL*>& group) const;
  void mark_group_channels_used(const std::vector<FPP_CELL*>& group) const;
  // 0 outside every transceiver strip, else 2 on a strip at a non-zero x, 1 otherwise.
  int get_power_region_of_location(const FPP_LOCATION* location, DEV_POWER_SUPPLY_ENUM power_supply);

  // ---- Netlist helpers

  // Follows the atom's input (port, index 0) to its source repeatedly; with `cells`, appends the
  // ancestor of `cell_type` of each atom's cell. A chain that returns to an atom is an internal
  // error.
  CDB_ATOM_NODE* follow_bonding_chain(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport, FPP_SYMBOL cell_type,
                                      std::vector<FPP_CELL*>* cells);
  static bool is_pll_refclk_source_oterm(const CDB_ATOM_OTERM* oterm);
  bool is_duplication_boundary_port(DB_INPUT_PORT_TYPE iport) const;
  // Connects the input term to the source atom's output (port, index), making that output term
  // when the atom lacks it; nothing changes when the term is already driven by it.
  void reconnect_fanout(CDB_ATOM_ITERM* fanout_iterm, CDB_ATOM_NODE* new_src_atom, DB_OUTPUT_PORT_TYPE new_src_port_type,
                        uint16_t new_src_index);

  // ---- FXMM interfaces

  // The number of the channel that holds the location, modulo `modulus` for the pad rule: the
  // channel number of the pad of the location's RX (else TX) channel cluster when the option
  // "ftv_module_hssi_fxmm_use_pad_hssi_channel_id" is on, else the place of the location's PMA
  // (830) or PCS (831) channel block among its triplet's blocks of that element; -1 when there is
  // none.
  int get_fxmm_channel_id(const FPP_LOCATION* location, int modulus);
  // Gives every listed FXMM interface atom the union of the group's connections on the bus port,
  // so that the atoms, placed at one location, merge into one. Two different sources on one bit,
  // or a bit beyond the port's width, are internal errors.
  void unify_fxmm_interface_inputs(const std::vector<FPP_CELL*>& cells, DB_INPUT_PORT_TYPE port);

  // ---- Design-side operations

  // Refills the list of transceiver atoms, in netlist order.
  void collect_hssi_atoms();
  // Refills which reference-clock clusters drive which TX and RX channel clusters.
  void collect_channel_refclk_mappings();
  // Each unassigned positive reference-clock pad ties its divider to a dedicated reference clock.
  void add_dedicated_refclk_constraint();
  // Gives each reference-clock divider without an auxiliary input a copy of the PMA auxiliary
  // block of the channels it drives, to be merged back; true.
  bool add_pma_aux_merge_groups(PCC_MERGE_ATOM_GROUPS* groups);
  CDB_ATOM_NODE* duplicate_pma_aux_atom(CDB_ATOM_NODE* hssi_pma_aux_atom, CDB_ATOM_NODE* refclk_divider_atom);
  // Records the channel under each reference clock that drives the PLL.
  void record_pll_refclk_sources(FPP_CELL* pll_cell, FPP_CELL* channel_cell, bool is_rx);
  // PCI Express hard IP: each hard IP with its channels in a hard-IP cluster, its LbT
  // requirement and reset controller setting, and its PINPERSTN link; false (message posted) at
  // the first hard IP with illegal reset wiring.
  bool create_special_cells_for_pcie_hip();
  bool check_autonomous_hip_reset(FPP_CELL* cell);
  bool create_pcie_hip_cluster(FPP_CELL* cell, int hip_index);
  bool add_lbt_hip_requirement(FPP_CELL* cell);
  bool connect_hip_pinperstn(FPP_CELL* cell);
  void set_lbt_reset_controller(CDB_ATOM_NODE* pcie_hip_atom);
  // The hard reset controller that the hard IP's reset outputs feed, or null.
  CDB_ATOM_NODE* find_hip_reset_controller(const CDB_ATOM_NODE* pcie_hip_atom) const;
  // Supply-voltage requirements of cells whose atoms accept only some of a supply's legal
  // voltages; true.
  bool create_special_cells_for_power_restrictions();
  // Copies the TX channel next to the neighbours into the netlist as a bonded slave and records
  // the region of its CGB; the copy's first atom.
  CDB_ATOM_NODE* duplicate_tx_channel_cluster(CDB_ATOM_NODE* master_cgb_atom, const FPP_BBOX& region, FPP_CELL* first_neighbour,
                                              FPP_CELL* second_neighbour);
  CDB_ATOM_ITERM* get_or_create_input_term(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport, int literal_index);
  // Splices X into the control-plane bonding chain between `prev` and `next` (either may be null).
  void connect_cp_bonding_ports(CDB_ATOM_NODE* prev, CDB_ATOM_NODE* x, CDB_ATOM_NODE* next, const HINF_CP_BONDING_INFO* cp_bonding_info,
                                AMM_ATOM_MOD_UTILITY* amu);

  // ---- Bonded-channel and channel-location queries

  // The bonding cost of a channel location (10000: no bonding group covers it).
  int get_channel_location_cost(FPP_LOCATION* location, bool use_paired);
  struct CHANNEL_COST_LESS {
    HSSI_MODULE* module;
    bool use_paired;
    bool operator()(FPP_LOCATION* a, FPP_LOCATION* b) const {
      return module->get_channel_location_cost(a, use_paired) < module->get_channel_location_cost(b, use_paired);
    }
  };
  // Appends the master atom of every bonded group whose placed channels are not contiguous.
  void collect_non_contiguous_bonded_groups(std::vector<CDB_ATOM_NODE*>& out, FPP_SYMBOL cluster_type, DEV_ELEMENT_ENUM pcs_element,
                                            DB_INPUT_PORT_TYPE along_iport, DB_INPUT_PORT_TYPE head_iport);
  // The atom that names a bonded group to the user: the first master on the chain from `head`
  // along `along_iport`, or `head` when no atom of the chain is a master. After placement the
  // chain runs in placement order, so its head need not be the master the user made.
  CDB_ATOM_NODE* bonding_group_master(CDB_ATOM_NODE* head, DB_INPUT_PORT_TYPE along_iport, const HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* util);
  bool channel_location_has_master_cgb(FPP_LOCATION* channel_cluster_location);
  // Adds "... was placed in location ..." for the channel's pad (or the channel) when placed.
  void add_cell_location_submessage(MSG_POST* msg, FPP_CELL* channel_cell);

  // Whether a TX channel cluster was duplicated in this process (never cleared).
  static bool has_duplicated_tx_channel() { return s_tx_channel_duplicated; }

  // ---- Debug lines: "HSSI_MODULE ::" and one tab per level.

  static void debug_indent();
  static void debug_unindent();
  static const char* debug_prefix();
  static const char* debug_tabs();

  // State the device step fills.
  int get_num_refclk_locations() const { return m_num_refclk_locations; }
  const std::set<int>& get_rx_pin_refclk_pad_ids() const { return m_rx_pin_refclk_pad_ids; }
  const std::map<int, std::string>& get_hip_pad_location_names() const { return m_hip_pad_location_names; }
  const std::vector<FPP_SYMBOL>& get_power_restricted_types() const { return m_power_restricted_types; }
  HSSI_BUILDER_IQTXRX_PCLK* get_builder_iqtxrx_pclk() const { return m_builder_iqtxrx_pclk; }

  // The die's data that the device step reads.
  DEV_DIE_INFO* get_dev_die_info() const;
  DYGR_DIE_INFO* get_dygr_die_info() const;
  DYGR_PLACE_INFO* get_place_info() const;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* get_block_hierarchy_info() const;
  DEV_PAD_INFO* get_pad_info() const;

 protected:
  friend class HSSI_MODULE_DEVICE_CREATOR;
  friend class HSSI_MODULE_DESIGN_CREATOR;

  FPP_SYMBOL JTAG_PAD;
  FPP_SYMBOL PROGRAMMING_PAD;
  FPP_SYMBOL DUAL_PURPOSE_PROGRAMMING_PAD;
  FPP_SYMBOL HSSI_TX_CHANNEL_CLUSTER;
  FPP_SYMBOL HSSI_RX_CHANNEL_CLUSTER;
  FPP_SYMBOL CDR_PLL_MUX_CLUSTER;
  FPP_SYMBOL HSSI_REFCLK_CLUSTER;
  FPP_SYMBOL HSSI_SIX_PACK_CLUSTER;
  FPP_SYMBOL HSSI_TX_ATT_CHANNEL_CLUSTER;
  FPP_SYMBOL HSSI_RX_ATT_CHANNEL_CLUSTER;
  FPP_SYMBOL CDR_PLL_CHANNEL_CLUSTER;
  FPP_SYMBOL LC_PLL_CHANNEL_CLUSTER;
  FPP_SYMBOL HSSI_PCIE_HIP_X1_CLUSTER;
  FPP_SYMBOL HSSI_PCIE_HIP_X2_CLUSTER;
  FPP_SYMBOL HSSI_PCIE_HIP_X4_CLUSTER;
  FPP_SYMBOL HSSI_PCIE_HIP_X8_CLUSTER;
  FPP_SYMBOL OPORT_TX_PCS_CLOCK_OUT;
  FPP_SYMBOL OPORT_RX_PCS_CLOCK_OUT;
  FPP_SYMBOL OPORT_TX_DUPLEX_OUT;
  FPP_SYMBOL OPORT_RX_DUPLEX_OUT;
  FPP_SYMBOL IPORT_TX_DUPLEX_IN;
  FPP_SYMBOL IPORT_RX_DUPLEX_IN;
  FPP_SYMBOL IPORT_CP_BONDING;
  FPP_SYMBOL OPORT_CP_BONDING;
  FPP_SYMBOL IPORT_CDR_PLL_CP_BONDING;
  FPP_SYMBOL OPORT_CDR_PLL_CP_BONDING;
  FPP_SYMBOL IPORT_X6_ONLY_BONDING;
  FPP_SYMBOL OPORT_X6_ONLY_BONDING;
  FPP_SYMBOL OPORT_PINPERSTN;
  FPP_SYMBOL LBT_HIP;
  FPP_SYMBOL HSSI_DEDICATED_REFCLK;
  FPP_SYMBOL HSSI_NO_XN_ROUTE;
  FPP_SYMBOL CORE_ROUTING;

  std::vector<FPP_SYMBOL> m_power_restricted_types;
  bool m_enable_merging = true;
  bool m_enable_pma_aux_duplication = true;
  bool m_enable_builder_iqtxrx_pclk = true;
  std::vector<std::pair<CDB_ATOM_NODE*, FPP_SYMBOL>> m_hssi_atoms;
  std::vector<HSSI_CP_BONDING_UTIL*> m_cp_bonding_utils;          // owned
  std::map<int, HSSI_CP_BONDING_UTIL*> m_location_to_cp_bonding_util;  // by channel-cluster location id
  std::vector<std::vector<FPP_CELL*>*> m_bonded_groups;           // owned
  std::map<int, std::vector<FPP_CELL*>*> m_cell_to_bonded_group;  // by design element id
  HSSI_BUILDER_IQTXRX_PCLK* m_builder_iqtxrx_pclk = nullptr;      // owned
  FPP_RR_NODE* m_hssi_clkout_core_routing_node = nullptr;
  std::map<int, std::string> m_hip_pad_location_names;  // hard-IP gid -> pad location name
  std::map<int, std::vector<FPP_CELL*>> m_refclk_rx_clusters;
  std::map<int, std::vector<FPP_CELL*>> m_refclk_tx_clusters;
  std::set<int> m_rx_pin_refclk_pad_ids;
  int m_num_refclk_locations = INT_MAX;
  HSSI_ERROR_MESSAGE* m_hssi_err_msg = nullptr;  // one reference, from create_design to cleanup_design
  static bool s_tx_channel_duplicated;
  // Region of the cell of each duplicated TX CGB, by atom id.
  std::map<int, std::pair<CDB_ATOM_NODE*, FPP_BBOX>> m_tx_channel_duplicates;

 private:
  // The block search in progress, with lists kept from one search to the next.
  struct BLOCK_SEARCH {
    const DYGR_ROUTE_INFO* route_info = nullptr;
    const DYGR_PLACE_INFO* place_info = nullptr;
    const DEV_DIE_INFO* die = nullptr;
    DEV_ELEMENT_ENUM dst_dev_type = DEV_ELEMENT_INVALID;
    // The input ports searched for (one or two) and the list of each.
    DB_INPUT_PORT_TYPE dst_port_types[2] = {DB_MAX_INPUT_PORT_TYPE, DB_MAX_INPUT_PORT_TYPE};
    std::vector<int>* found[2] = {nullptr, nullptr};
    int ports = 0;
    uint16_t dst_index = 0;
    std::vector<int> path;  // the routing elements entered after the start
    std::vector<int> re_gids;
  };
  BLOCK_SEARCH m_search;

  void release_cp_bonding_utils();
  // The requirement of one supply for a cell whose power atom accepts only some legal voltages.
  // `acceptable_power_values` is scratch space kept from call to call.
  void add_power_requirement(FPP_CELL* cell, CDB_ATOM_NODE* power_atom, std::size_t supply_index, const std::vector<DEV_VOLTAGE_ENUM>& legal,
                             std::vector<DEV_VOLTAGE_ENUM>& acceptable_power_values);
  void release_bonded_groups();
  void start_dst_block_search(int src_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index, DEV_ELEMENT_ENUM dst_dev_type,
                              uint16_t dst_index, int max_rr_depth);
  void search_dst_blocks(int re_gid, int max_rr_depth, bool is_start);
  // The symbol of the CGB's logical clock input (CLKCDR).
  FPP_SYMBOL cgb_clkcdr_iport() const;

  // ---- Post-placement pass: supply voltages, transmit-clock deskew, atom merging, verifications
 public:
  // Turns the placement into netlist changes and runs the post-placement rules: clock-input
  // rotation, the control-plane bonding fix-up (under its option), supply voltages, deskew, merging with the reconfiguration work, the IQTXRX routing
  // constraints and the final checks. False when a rule failed, and when a transceiver cell is
  // unplaced (then nothing but the core-clock check runs).
  bool post_process_legal_placement() override;
  // Whether every cell of element 1905 is placed (true without any).
  bool are_channel_cells_placed();
  // The select parameters of every placed reference-clock select mux and TX CGB still match their
  // rotated inputs; false when any of them fails.
  bool verify_rotated_port_parameters();
  // Writes the voltage of every supply strip that holds placed transceiver blocks into the chip
  // database (the cells' required voltage, else the part's default) and the TX and RX buffers'
  // voltage-dependent parameters. A power region takes one voltage per supply: a strip that asks
  // for another voltage than an earlier strip of its region is reported (EHSSI_POWER_REQUIREMENT_NOT_MET)
  // and its voltage is not written; a strip without a requirement follows its region's.
  void set_voltage_database_entries();
  // Sets clk_divtx_deskew of the channels of each bonded group fed back from a channel, from the
  // clock delay estimated along the placed routes, so that they line up with the slowest.
  void compute_clk_divtx_deskew();
  int estimate_tx_clock_delay(bool* fed_back, FPP_CELL* tx_pll_cell, FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell);
  int estimate_x6_delay(FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell, int delay_per_x6_segment);
  // Routing nodes of the route whose routing element is of the element and named `re_type_name`
  // (up to its first '[', any case).
  int count_route_segments(const std::vector<FPP_RR_NODE*>& route, DEV_ELEMENT_ENUM element, const char* re_type_name) const;
  void set_clk_divtx_deskew(FPP_CELL* channel_cell, int skew);
  // Makes the atoms that share a block agree (master CGB settings, PLL feedback inputs) and merges
  // them, block kind by block kind, recording the merges in the log database and for the
  // reconfiguration operation.
  void merge_hssi_atoms();
  void copy_master_cgb_settings();
  void reconnect_pll_reference_inputs(FPP_SYMBOL cluster_type, DEV_ELEMENT_ENUM pll_element, DB_INPUT_PORT_TYPE iport_type);
  // Reference-clock pins placed on RX data-channel pins: an error for each without a location
  // assignment, and for each on an engineering-sample part; false when an error was posted.
  bool check_rx_pin_as_refclk_assignments();

  // ---- Dummy channels and bonded-channel contiguity (after the control-plane bonding fix-up)

  // Copies a TX channel into the channel of each bonded master CGB that sits alone in a PLL
  // channel (slaves on both sides, or on one side with the PLL fed back from a TX serializer);
  // the copies become cells when the design is built again. Sets `inserted` when it copied one.
  void insert_dummy_channels(bool* inserted);
  // False (error posted, one sub-message per group, 8G groups first) when a bonded group's
  // channels are not placed next to each other.
  bool check_contiguity_of_bonded_channels();
  // Runs of the two operations in this process.
  static uint32_t dummy_channel_insertion_runs() { return s_insert_dummy_channels_runs; }
  static uint32_t contiguity_check_runs() { return s_check_contiguity_runs; }

 private:
  static uint32_t s_insert_dummy_channels_runs;
  static uint32_t s_check_contiguity_runs;
  // Whether the PLL of a master CGB in a PLL channel is fed back from a TX serializer.
  bool is_pll_channel_fed_by_tx_serializer(FPP_CELL* master_cgb);
};
