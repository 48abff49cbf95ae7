#pragma once
// The fitter's record of the input ports that a periphery module moved after placement to match
// what was placed and routed, for the placement report: one entry per port moved, in the order
// the moves were made; and, apart from them, the bus bits of reconfiguration (FXMM) interfaces
// moved into the slice of the channel where their source was placed. The flow empties both
// before each placement round.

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

// One bus bit of an FXMM interface moved to its source's channel slice.
struct PCC_FXMM_BIT_MOVE {
  std::string instance;  // the interface atom's hierarchical name
  std::string source;    // the source atom's hierarchical name
  std::string port;      // the bus port ("IPORT_3353")
  int from_bit = 0;
  int to_bit = 0;
};

void pcc_record_fxmm_bit_move(PCC_FXMM_BIT_MOVE move);
const std::vector<PCC_FXMM_BIT_MOVE>& pcc_fxmm_bit_moves();
