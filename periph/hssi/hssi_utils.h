// Shared helper functions: debug output, walks over the atom netlist's fan-out, queries of the
// current part, small operations on placement-framework cells, links and routing nodes, a read of
// global assignments and a time-value normalisation. None keeps data between calls.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/assign/acf_variable_type.h"
#include "host/base/big_time.h"
#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/fpp/fpp_symbol.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_atom_util.h"
#include "host/pcc/pcc_merge_log.h"

class AMM_ATOM_MOD_UTILITY;
class DYGR_PLACE_INFO;
class DYGR_ROUTE_INFO;
class FPP_LINK;
class FPP_CELL;
class FPP_DESIGN;
class FPP_DEVICE;
class FPP_MODULE;
class FPP_LOCATION;
class FPP_RR_NODE;

// Debug output into the host's local debug channel, domain "HSSI", level 2. The format is always
// a literal: text built from user names goes in as an argument ("%s"), never as the format.
int hssi_debug_printf(const char* format, ...) HOST_PRINTF_FORMAT(1, 2);

// Deletes the message (through its virtual destructor) when not null, then nulls the pointer.
void hssi_delete_msg(MSG_POST*& msg);

// The placement symbol of a device element (the periphery translator's).
FPP_SYMBOL hssi_dev_element_to_symbol(DEV_ELEMENT_ENUM element);

// The element's user text (its description's string item 2) on the device; false when the
// device, the description or the text is missing.
bool hssi_element_user_string(const DEV_DEVICE* device, DEV_ELEMENT_ENUM element, std::string* text);

// ---------------------------------------------------------------------------------------------
// Atom netlist walks

// Atoms, each once, in the order they were first inserted.
class HSSI_ATOM_SET {
 public:
  // True when the atom was not in the set yet.
  bool insert(CDB_ATOM_NODE* atom) {
    if (!m_index.insert(atom).second) return false;
    m_atoms.push_back(atom);
    return true;
  }
  bool contains(const CDB_ATOM_NODE* atom) const { return m_index.count(atom) != 0; }
  bool empty() const { return m_atoms.empty(); }
  std::size_t size() const { return m_atoms.size(); }
  void clear() {
    m_atoms.clear();
    m_index.clear();
  }
  std::vector<CDB_ATOM_NODE*>::const_iterator begin() const { return m_atoms.begin(); }
  std::vector<CDB_ATOM_NODE*>::const_iterator end() const { return m_atoms.end(); }
  const std::vector<CDB_ATOM_NODE*>& atoms() const { return m_atoms; }

 private:
  std::vector<CDB_ATOM_NODE*> m_atoms;
  std::unordered_set<const CDB_ATOM_NODE*> m_index;
};

// Fills `atom_dsts` (which must be empty) with every atom that an output of `current_atom` feeds,
// through hierarchy ports: outputs used as `oport_type` (DB_MAX_OUTPUT_PORT_TYPE: any), feeding
// input terms used as `iport_type` (DB_MAX_INPUT_PORT_TYPE: any) that are connected and not tied,
// whose atoms the filter accepts (an empty filter accepts all).
void hssi_get_atom_destinations(const CDB_ATOM_NODE* current_atom, HSSI_ATOM_SET& atom_dsts,
                                DB_OUTPUT_PORT_TYPE oport_type, DB_INPUT_PORT_TYPE iport_type,
                                const CUT_ATOM_FILTER& filter = CUT_ATOM_FILTER());

// Forwarders to the host's atom utility; each returns the atom found or null.
CDB_ATOM_NODE* hssi_get_atom_via_atom_iterm_oterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport_type,
                                                  DB_OUTPUT_PORT_TYPE oport_type, bool traverse = false,
                                                  uint16_t iport_index = 0);
CDB_ATOM_NODE* hssi_get_atom_via_atom_oterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport_type);
CDB_ATOM_NODE* hssi_get_atom_via_driver_atom_iterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport_type,
                                                   DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE iport_type);
CDB_ATOM_NODE* hssi_get_atom_via_iterm_oterm(const CDB_ATOM_ITERM* iterm);
CDB_ATOM_NODE* hssi_get_atom_via_oterm_iterm(const CDB_ATOM_OTERM* oterm, DB_INPUT_PORT_TYPE iport_type,
                                             const CUT_ATOM_FILTER& filter = CUT_ATOM_FILTER());

// ---------------------------------------------------------------------------------------------
// Queries of the current part

// 0 without a current device, its basic or part information, or for the generic part.
DEV_FAMILY_VARIANT_ENUM hssi_get_family_variant();
DEV_SPEED_GRADE_ENUM hssi_get_speed_grade();
// The user string of the current speed grade ("" when there is none).
void hssi_get_speed_grade_string(std::string& speed_grade);
// The current device's timing information, or null.
DTM_TIMING_INFO* hssi_get_timing_info();
bool hssi_speed_grade_allows_extended_hrb_range();
// False when `skip`; else whether the speed grade is a dash-one grade.
bool hssi_is_dash_one_speed_grade(bool skip);
bool hssi_is_restricted_family_variant();
// Needs a current device with basic information (internal error otherwise).
bool hssi_is_affected_es_device();
bool hssi_is_tv_production_part();

// ---------------------------------------------------------------------------------------------
// Cells, links and routing nodes

void hssi_add_children_to_cluster(FPP_CELL* cluster_cell, const std::vector<FPP_CELL*>& cells);
// Replaces every cell of the list by its ancestor of `type` (internal error when one has none).
void hssi_replace_cells_by_ancestors(std::vector<FPP_CELL*>* cell_list, FPP_SYMBOL type);
// Appends the ancestor of `type` of every cell of `cell_list` that has one, in order, duplicates
// kept.
void hssi_collect_ancestor_cells(std::vector<FPP_CELL*>* cluster_cell_list, const std::vector<FPP_CELL*>& cell_list,
                                 FPP_SYMBOL type);

// Appends the destination cells (of type `dst_cell_type`) of the links that leave `src_cell` at
// `src_port_type` and enter `dst_port_type`, in link order.
void hssi_find_link_destinations(const FPP_CELL* src_cell, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_cell_type,
                                 FPP_SYMBOL dst_port_type, std::vector<FPP_CELL*>& dst_cells);
void hssi_find_link_destinations_of_cells(const std::vector<FPP_CELL*>& src_cells, FPP_SYMBOL src_port_type,
                                          FPP_SYMBOL dst_cell_type, FPP_SYMBOL dst_port_type,
                                          std::vector<FPP_CELL*>& dst_cells);
// The source twin: source cells (of type `src_cell_type`) of the links that enter `dst_cell` at
// `dst_port_type` from `src_port_type`.
void hssi_find_link_sources(const FPP_CELL* dst_cell, FPP_SYMBOL dst_port_type, FPP_SYMBOL src_cell_type,
                            FPP_SYMBOL src_port_type, std::vector<FPP_CELL*>& src_cells);
void hssi_find_link_sources_of_cells(const std::vector<FPP_CELL*>& dst_cells, FPP_SYMBOL dst_port_type,
                                     FPP_SYMBOL src_cell_type, FPP_SYMBOL src_port_type,
                                     std::vector<FPP_CELL*>& src_cells);

// The links that enter the cell, or a cell inside it, at the port (a cluster's links stay on its
// member cells).
std::vector<FPP_LINK*> hssi_links_entering(FPP_CELL* cell, FPP_SYMBOL port);
// The nodes of the route whose routing element belongs to the block element and is named `name`
// (ignoring case and anything from the first "["), counted; 0 without routing information.
int hssi_count_route_elements(const DYGR_ROUTE_INFO* route_info, const std::vector<FPP_RR_NODE*>& route, DEV_ELEMENT_ENUM element, const char* name);

// The block-capacity check of the pre-placement checks: true when the device has at least as
// many locations of the type as the design has cells; otherwise the debug line and the
// capacity error (into `msgr` when given, named by the module's user type of the block) and
// false. A type without a user text is an internal error of `source`.
bool hssi_check_block_capacity(FPP_MODULE* module, const FPP_DESIGN* design, const FPP_DEVICE* device, FPP_SYMBOL blk_type, CUT_MSGR* msgr,
                               const char* source);

// A transmit channel cluster without a TX CGB comes from a user's netlist that lacks the
// channel's clock generation block; one with several, from a netlist whose connections join the
// transmitters of several channels (a PLD-PCS interface driving two transmit PCSs). Every later
// step reads the channel's one CGB, the model of the channels' reference clocks and the
// floorplanner too. The clusters of `tx_channel_type` without exactly one cell of `cgb_type`, in
// design order.
std::vector<const FPP_CELL*> hssi_tx_channels_without_one_cgb(const FPP_DESIGN* design, FPP_SYMBOL tx_channel_type, FPP_SYMBOL cgb_type);
// Posts an error for each of those channels: 178021 for a channel without a CGB, naming its
// serializer (of `ser_type`; else its first block with an atom), 178060 for a channel with
// several, naming the channel and two of them; answers whether there was none.
bool hssi_check_tx_channels_have_cgb(const FPP_DESIGN* design, FPP_SYMBOL tx_channel_type, FPP_SYMBOL cgb_type, FPP_SYMBOL ser_type);
// A transmit channel with one CGB may still hold the serializers or PCSs of two transmitters (a
// CGB that drives another channel's serializer as well): posts 178061 for each channel with two
// blocks of one of `block_types`, naming the channel and two of them; answers whether there was
// none.
bool hssi_check_tx_channels_hold_one_transmitter(const FPP_DESIGN* design, FPP_SYMBOL tx_channel_type,
                                                 std::initializer_list<FPP_SYMBOL> block_types);
// A receive channel may likewise hold the buffers or PCSs of two receivers (a pin's input buffer
// that drives another channel's receiver buffer as well): posts 178062 for each channel with two
// blocks of one of `block_types`, naming the channel and two of them; answers whether there was
// none.
bool hssi_check_rx_channels_hold_one_receiver(const FPP_DESIGN* design, FPP_SYMBOL rx_channel_type,
                                              std::initializer_list<FPP_SYMBOL> block_types);

// A duplex channel pairs one transmit cluster with one receive cluster: a netlist whose duplex
// connections join a cluster to two of the other kind (a connection moved to another channel) is
// the user's. Posts 178025 for each such cluster, naming an atom of it and of two partners, and
// answers whether there was none. `tx_out`/`rx_in` and `rx_out`/`tx_in` are the duplex ports.
bool hssi_check_duplex_partners(const FPP_DESIGN* design, FPP_SYMBOL tx_type, FPP_SYMBOL rx_type, FPP_SYMBOL tx_out, FPP_SYMBOL rx_in,
                                FPP_SYMBOL rx_out, FPP_SYMBOL tx_in);

// Posts 178023: the PCS bonding chain that a walk started at `start` came back to `back_to`.
void hssi_post_pcs_bonding_chain_ring(const CDB_ATOM_NODE* start, const CDB_ATOM_NODE* back_to);

// A hard IP's lane interface that sits in no channel cluster of `type` (its channel's connection to
// it dropped) comes from the user's netlist: posts 178021 for each such cell of `cells` and
// answers whether there was none.
bool hssi_check_lanes_in_channels(const std::vector<FPP_CELL*>& cells, FPP_SYMBOL type);

// A PCS whose bonding input (`iport1` or `iport2`) its own output drives makes a chain of one that
// never ends, and so does a chain whose drivers along one input lead back to a PCS they passed
// (whatever the PCS's bonding parameters say): posts 178023 for each such PCS or ring, naming the
// PCS the walk started at and the one it came back to, and answers whether there was none.
bool hssi_check_pcs_bonding_self_drive(const FPP_DESIGN* design, FPP_SYMBOL pcs_type, DB_INPUT_PORT_TYPE iport1, DB_INPUT_PORT_TYPE iport2);

// The destination of the first link that leaves `cell` at `port` for another cell (a master
// CGB's first slave), or null.
FPP_CELL* hssi_first_link_destination_other_than_self(const FPP_CELL* cell, FPP_SYMBOL port);

// The slave CGB cells nearest to a master CGB cell above and below it (row distances from the
// master's location; the bounds start at +-2147483646).
struct HSSI_NEAREST_SLAVE_CGBS {
  FPP_CELL* above = nullptr;
  FPP_CELL* below = nullptr;
  int above_distance = 2147483646;
  int below_distance = -2147483646;
};
// Takes in the slaves of a placed master (the master itself is skipped): each must lie inside a
// cell of `tx_channel_type`, be placed on the master's column and not on its row (internal errors
// of `source` otherwise); a nearer slave replaces the one found so far on its side.
void hssi_find_nearest_slave_cgbs(const FPP_CELL* master, const std::vector<FPP_CELL*>& slaves, FPP_SYMBOL tx_channel_type, const char* source,
                                  HSSI_NEAREST_SLAVE_CGBS* nearest);

// Gives `copy` every link that enters `original` (from the same source cell and port, into the
// same port) with the port restrictions `original` has on that port.
void hssi_copy_incoming_links(FPP_CELL* original, FPP_CELL* copy);

// The atom of the first cell placed at the location that has one, or null.
CDB_ATOM_NODE* hssi_get_atom_at_location(const FPP_LOCATION* location);

// The position (0 to modulus - 1) of the channel that holds the location within its PMA triplet:
// by the block hierarchy (the channel's rank among the triplet's blocks of its element), or, with
// "ftv_module_hssi_fxmm_use_pad_hssi_channel_id" on, by the channel number of the first pad of
// the location's channel cluster; -1 when there is none.
int hssi_get_fxmm_channel_id(const DEV_DEVICE* device, const FPP_LOCATION* location, int modulus);
// The FXMM interface atoms placed at one location drive one block: every atom takes, on each bit
// of the port that it leaves undriven, the driver that another of them has there. Two different
// drivers on one bit are an internal error unless they merge (same_source_and_location).
void hssi_unify_fxmm_interface_inputs(const FPP_DESIGN* design, AMM_ATOM_MOD_UTILITY* amu, const std::vector<FPP_CELL*>& cells,
                                      DB_INPUT_PORT_TYPE port);

// Before a merge a TX CGB atom that shares its block with a master CGB takes the master's x1
// clock source (5023), the master's drivers of the clock inputs (each input's logical-to-physical
// mapping copied) and its input selects 5027 to 5034, so that the two atoms merge into the master.
void hssi_align_cgb_with_master(AMM_ATOM_MOD_UTILITY* amu, const CDB_ATOM_NODE* master_atom, CDB_ATOM_NODE* atom,
                                const std::vector<DB_INPUT_PORT_TYPE>& inputs);

// The post-placement check of reference-clock pins on receiver data pins (the pads for which
// `is_rx_pin_pad` holds): each such pin needs a location assignment (error 11619 naming it
// otherwise), and on an engineering-sample part none is allowed unless
// "ftv_hssi_rx_pin_as_refclk_for_es" is on (error 11640 per pin). Every offending pin is posted;
// true when none was. "hssi_module_ignore_rx_pin_as_refclk_errors" skips the check.
bool hssi_check_rx_pin_as_refclk(FPP_DESIGN* design, FPP_SYMBOL refclk_cluster_type, FPP_SYMBOL io_pad_type,
                                 const std::function<bool(int pad_gid)>& is_rx_pin_pad);
// The first device global id other than -1 among the nodes, else -1.
int hssi_get_first_rr_node_gid(const std::vector<FPP_RR_NODE*>& rr_nodes);
// The node's own global id, else the first of its fan-in nodes' ids, else -1.
int hssi_get_rr_node_gid(const FPP_RR_NODE* rr_node);
// Orders place blocks by their first, then second, then third coordinate.
bool hssi_block_location_less(const DYGR_PLACE_INFO* place_info, int gid_a, int gid_b);

// ---------------------------------------------------------------------------------------------
// Assignments and values

// Reads a global assignment of the open project under the revision's read lock (taken and given
// back when not held already). `is_set`: assigned and not empty; `value`: its truth value. Both
// stay untouched without an assignment manager, an open project or a read lock.
void hssi_get_global_assignment_flags(ACF_VARIABLE_TYPE_ENUM variable, bool& is_set, bool& value);

// Normalises a frequency or data rate to MHz: a data rate (Kbps, Mbps, Gbps) becomes the clock of
// half its rate; a frequency in Hz, kHz or GHz is shown in MHz. Other values are left as they are.
void hssi_convert_big_time_unit(BIG_TIME& time);

// ---------------------------------------------------------------------------------------------
// Merge-log group: one log for the host's atom merging that hands every update, unchanged, to
// each member log in the order the members were added. Members are not owned.
class PCC_MERGE_LOG_GROUP : public PCC_MERGE_LOG {
 public:
  PCC_MERGE_LOG_GROUP() = default;
  ~PCC_MERGE_LOG_GROUP() override = default;
  PCC_MERGE_LOG_GROUP(const PCC_MERGE_LOG_GROUP&) = delete;
  PCC_MERGE_LOG_GROUP& operator=(const PCC_MERGE_LOG_GROUP&) = delete;

  void add_log(PCC_MERGE_LOG* log);
  const std::vector<PCC_MERGE_LOG*>& logs() const { return m_logs; }

  void update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) override;
  void update_merged_cell(PCC_MODULE* module, FPP_CELL* merged) override;

 private:
  std::vector<PCC_MERGE_LOG*> m_logs;
};

// ---------------------------------------------------------------------------------------------
// Manual PLL merging

class AMM_ATOM_MOD_UTILITY;

// Moves the fan-out of every output term of `other` to `kept`'s output term of the same port and
// index; loads on `other` itself, and loads for which `kept` has no such term, are disconnected.
void hssi_move_pll_fanouts(AMM_ATOM_MOD_UTILITY* amu, CDB_ATOM_NODE* kept, CDB_ATOM_NODE* other);
// Whether every load of every output term of `driver` is an input of `load`.
bool hssi_drives_only(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load);
// Disconnects every load of every output term of the atom.
void hssi_disconnect_fanouts(AMM_ATOM_MOD_UTILITY* amu, const CDB_ATOM_NODE* atom);
// Detaches the FXMM interface atoms that reach the listed atoms: an FXMM atom is detached when one
// of its outputs feeds a listed atom or a transceiver atom (`is_transceiver`) that a listed atom
// feeds; then the connections between it and those atoms (every transceiver atom when
// `cut_all_transceiver_terms`) are cut, both ways (inputs tied to VCC or GND stay).
void hssi_detach_fxmm_interfaces(AMM_ATOM_MOD_UTILITY* amu, const std::vector<CDB_ATOM_NODE*>& fxmm_atoms,
                                 const std::vector<CDB_ATOM_NODE*>& listed_atoms, const std::function<bool(const CDB_ATOM_NODE*)>& is_transceiver,
                                 bool cut_all_transceiver_terms);

// The cell that names a CDR reference-clock select mux for the user: the first CDR PLL (of type
// `cdr_pll`) under the mux's parent cluster (internal errors when the mux has no parent or the
// parent no CDR PLL).
FPP_CELL* hssi_cdr_pll_of_refclk_mux_cell(FPP_CELL* mux_cell, FPP_SYMBOL cdr_pll);

// Gives each FXMM interface cell of the design (of type `fxmm_type`) the requirement `group_type`
// with its reconfiguration controller group's number in the process-wide reconfiguration
// operation, or INT_MAX when it is in no group (internal error without an operation).
void hssi_add_fxmm_interface_group_requirements(FPP_DESIGN* design, FPP_SYMBOL fxmm_type, FPP_SYMBOL group_type);
