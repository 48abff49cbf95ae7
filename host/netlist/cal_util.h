#pragma once
// The calibration utility's path walk: the atoms reached from an atom along a list of steps, as
// the reconfiguration checks use it to find the channel and pin atoms behind a reconfiguration
// interface.

#include <deque>
#include <vector>

#include "host/netlist/cdb.h"

// One step: with input port DB_MAX_INPUT_PORT_TYPE, forward from output (oport, index) of the
// atoms reached so far to the atoms of `atom_type` in its fan-out (through hierarchy ports);
// otherwise backward from input (iport, index) to its driving atom, when that atom is of
// `atom_type`.
struct CAL_UTIL_PATH_STEP {
  DB_INPUT_PORT_TYPE iport;
  DB_OUTPUT_PORT_TYPE oport;
  int index;
  CDB_ATOM_TYPE atom_type;
};

// Applies the steps in order, starting from `start`; every atom reached is appended to `out`
// (each once, in the order reached) and the next step starts from the atoms of this one. The
// walk ends early when a step reaches nothing. False for a null start or output list.
bool cal_util_get_atom_nodes(const CDB_ATOM_NODE* start, std::deque<CAL_UTIL_PATH_STEP>& steps, std::vector<CDB_ATOM_NODE*>* out);
