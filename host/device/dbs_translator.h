// The device database's names of atom port types.
#pragma once

#include "host/netlist/db_port_types.h"

class DBS_TRANSLATOR {
 public:
  // "IPORT_<n>" and "OPORT_<n>": stable for the process, unique per port type and direction.
  static const char* get_iport_type_name(DB_INPUT_PORT_TYPE type);
  static const char* get_oport_type_name(DB_OUTPUT_PORT_TYPE type);
};
