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
};
