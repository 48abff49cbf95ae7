// The flow's timing step after a legal placement of an RW design: a timing netlist built from the
// placed routes, handed out through the timing accessories, and the plug-in's exported
// transmit-deskew operation run over it.
#pragma once

#include <string>
#include <vector>

#include "host/flow/flow.h"

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_NETLIST;
class FPP_DESIGN;
class TDB_NETLIST;

// Builds the timing netlist of the atom netlist as placed: per atom, an arc from every driven input
// to every output; per connection, the hops of the routed link that carries it, each with the delay
// of the routing node it enters (a connection that no routed link carries is one direct hop). The
// option "host_timing_unknown_delay_locations" names device locations (comma-separated) whose
// timing data the model lacks: a hop into one of their ports has an unknown delay.
void flow_build_placed_timing_netlist(const CDB_ATOM_NETLIST& atoms, const FPP_DESIGN& design, TDB_NETLIST* timing);

// Runs the plug-in's transmit-deskew operation as the host's timing flow does (construct with the
// netlist, init, work, destroy) with `timing` as the accessories' timing netlist, and gives the
// settings it wrote through the atom-modification utility (serializer, clk_divtx_deskew), in order. False with a reason when the
// plug-in does not export the operation.
bool flow_run_tx_deskew(void* plugin, CDB_ATOM_NETLIST* atoms, TDB_NETLIST* timing, AMM_ATOM_MOD_UTILITY* amu,
                        std::vector<FLOW_DESKEW>* written, std::string* error);
