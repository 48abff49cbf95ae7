// HSSI_TERMOLAV_PORT_ROTATION: the TERMOLAV family's rotation steps. Clock-input rotation follows
// every placed link into a rotatable input group to the physical port its route enters, moves the
// atom's input term there (at once, or buffered per atom and committed in a conflict-free order),
// rewrites the select parameter that names the port and records the move in the
// logical-to-physical mapping.
#pragma once

#include "periph/hssi/hssi_port_rotation.h"

class HSSI_TERMOLAV_PORT_ROTATION : public HSSI_PORT_ROTATION {
 public:
  explicit HSSI_TERMOLAV_PORT_ROTATION(HSSI_MODULE* module);
  ~HSSI_TERMOLAV_PORT_ROTATION() override;

  void fixup_netlist_for_clock_input_rotation() override;
  void fixup_netlist_for_link_routing_in_input_port_rotation(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type,
                                                             uint16_t src_port_index, DEV_ELEMENT_ENUM dst_dev_type,
                                                             DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_port_index) override;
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
  void fixup_output_port_links(DEV_ELEMENT_ENUM src_dev_type, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_port_index,
                               DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_port_index);

  // FXMM interface fix-up. The sources count as placed when every FXMM interface cell is placed
  // and every design cell that drives its bus inputs 3353 and 3350 is placed (true without FXMM
  // interfaces).
  bool are_fxmm_interface_sources_placed() override;
  // Moves every bus bit of the placed FXMM interfaces into the slice of the channel where its
  // source was placed, then gives the interfaces at each location the same connections.
  void fixup_fxmm_interface() override;
  // One interface's bus port: the bit with literal index i of a source in channel k moves to
  // 27 * b * k + i mod (27 * b), b being the port's width / 90.
  void remap_fxmm_interface_bus(FPP_CELL* cell, DB_INPUT_PORT_TYPE port);
};
