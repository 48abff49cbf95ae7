// HSSI_TERMOLAV_PORT_ROTATION: the TERMOLAV family's rotation steps. Clock-input rotation follows
// every placed link into a rotatable input group to the physical port its route enters, moves the
// atom's input term there (at once, or buffered per atom and committed in a conflict-free order),
// rewrites the select parameter that names the port and records the move in the
// logical-to-physical mapping. The control-plane bonding fix-up brings each bonded group's master,
// counters, slave sides and bonding chain into line with where its channels were placed.
#pragma once

#include "periph/hssi/hssi_port_rotation.h"

class FPP_CELL;
class HINF_CP_BONDING_INFO;
class HSSI_CP_BONDING_UTIL;
class HSSI_CTRL_PLANE_BONDING_PARAM_UTIL;

class HSSI_TERMOLAV_PORT_ROTATION : public HSSI_PORT_ROTATION {
 public:
  explicit HSSI_TERMOLAV_PORT_ROTATION(HSSI_MODULE* module);
  ~HSSI_TERMOLAV_PORT_ROTATION() override;

  void fixup_netlist_for_clock_input_rotation() override;
  // The reference-clock inputs 6726..6749, the CGB clock inputs 6799..6801, 6803, 6813..6816, 9605
  // and 9606.
  bool is_buffered_iport_type(DB_INPUT_PORT_TYPE iport_type) override;
  // Identity pairs in the logical-to-physical mapping for every connected listed input of the
  // block type's atoms; true.
  bool record_connected_iports(FPP_SYMBOL blk_type, const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& iports) override;
  // Whether the x1 clock-source value selects two sources at once (no single input port).
  bool is_cgb_clock_source_without_iport(int x1_clock_source_sel) override;

  // Output-port rotation: for every output port of the device data's output rotation groups and
  // every input port it can drive, the placed links whose route leaves from another output port
  // than the netlist names move their destination input onto that port of the atom placed there.
  void fixup_netlist_for_output_port_rotation() override;
  // A destination without links on its port: the links on the other ports of its rotated group.
  void output_rotation_fallback_links(FPP_CELL* dst_parent_cell, FPP_SYMBOL dst_blk_type, std::vector<FPP_LINK*>& links) override;

  // FXMM interface fix-up. The sources count as placed when every FXMM interface cell is placed
  // and every design cell that drives its bus inputs 3353 and 3350 is placed (true without FXMM
  // interfaces).
  bool are_fxmm_interface_sources_placed() override;
  // Moves every bus bit of the placed FXMM interfaces into the slice of the channel where its
  // source was placed, then gives the interfaces at each location the same connections.
  void fixup_fxmm_interface() override;

  // ---- Control-plane bonding fix-up

  // Brings the bonded groups' netlist into line with their placement: the 10G TX PCS master and
  // compensation counters, the slaves' sides, the PIPE interfaces' consumption and the bonding
  // chains in placement order; then dummy channels, or the contiguity check when none was
  // inserted. False when a group spans more channels than the bonding budget allows.
  bool fixup_netlist_for_control_plane_bonding() override;
  // Moves each group's 10G TX PCS master to the channel nearest the middle of the used span (a
  // channel whose TX CGB is in use first) and sets every member's compensation counter from its
  // distance to it. False when a group's span is over budget (reported, other groups go on).
  bool set_10g_tx_pcs_control_plane_bonding_master();
  // Tells each slave of the PCS kind on which side of its master it is placed.
  void set_control_plane_bonding_slave_sides(const HINF_CP_BONDING_INFO& entry);
  // A PIPE interface that consumes bonding signals takes its channel's 8G RX PCS consumption.
  void fixup_8g_rx_pcs_control_plane_bonding_consumption();
  // Re-chains each group's bonding connections in placement order (only when every chained atom
  // sits on a block of the master's chain).
  void fixup_control_plane_bonding_chain(const HINF_CP_BONDING_INFO& entry);

  // The atoms that follow `start` in the netlist through (oport, iport), nearest first; the start
  // is not appended. A chain that comes back to an atom it passed is an internal error.
  static void collect_chained_atoms(CDB_ATOM_NODE* start, DB_OUTPUT_PORT_TYPE oport, DB_INPUT_PORT_TYPE iport,
                                    std::vector<CDB_ATOM_NODE*>& out);
  // Connects input (port, bit) of each atom of the list to the same output of the atom before it,
  // for every port of the bundle; the first atom's input is released.
  void rewire_ordered_atoms(const std::vector<CDB_ATOM_NODE*>& ordered, const std::vector<DB_INPUT_PORT_TYPE>& iport_bundle);

 private:
  void post_cannot_compute_comp_cnt(const std::vector<FPP_CELL*>& group, HSSI_CP_BONDING_UTIL* util);
  // The parameter utility of the entry's PCS kind and its first port quadruple (an entry without
  // ports is an internal error).
  static HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* cp_bonding_entry_util(const HINF_CP_BONDING_INFO& entry, const HINF_CP_BONDING_PORTS** first);
};
