// Terms of test atoms by port number, made when missing.
#pragma once

#include "host/netlist/cdb.h"

// Both helpers look a term up by port and index and add it only when the lookup gives null, so
// repeated calls can share one term; the index is narrowed to 16 bits.
inline CDB_ATOM_OTERM* out(CDB_ATOM_NODE* a, int port, int index = 0) {
  CDB_ATOM_OTERM* o = a->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
  return o != nullptr ? o : a->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
}
inline CDB_ATOM_ITERM* in(CDB_ATOM_NODE* a, int port, int index = 0) {
  CDB_ATOM_ITERM* i = a->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
  return i != nullptr ? i : a->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
}
