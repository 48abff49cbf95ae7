#pragma once
// The fitter's record of the input ports that a periphery module moved after placement to match
// what was placed and routed, for the placement report: one entry per port moved, in the order
// the moves were made. The flow empties it before each placement round.

#include <string>
#include <vector>

struct PCC_PORT_ROTATION {
  std::string instance;                 // the atom's hierarchical name
  std::string logical_port;             // the input the user's netlist named ("IPORT_6801/0")
  std::string physical_port;            // the input the route reaches ("IPORT_9605/0")
  std::vector<std::string> parameters;  // the atom's parameters the move rewrote ("enum 5023 = 4")
};

void pcc_record_port_rotation(PCC_PORT_ROTATION rotation);
const std::vector<PCC_PORT_ROTATION>& pcc_port_rotations();
void pcc_clear_port_rotations();
