// The device database's names of atom port types, and its translation between output port types
// and their scoped symbols.
#pragma once

#include <cstdint>

#include "host/netlist/db_port_types.h"

// A symbol of the database's output-port-type name space (DB_OUTPUT_PORT_TYPE_NAMESPACE): a
// 32-bit handle that the translator gives for a port type. Symbols order by their place in the
// name space; the default symbol is the null symbol.
class ZSYM_SCOPED_SYMBOL {
 public:
  constexpr ZSYM_SCOPED_SYMBOL() = default;

  // The handle, and the symbol of a handle (records keep symbols as 32-bit values).
  constexpr int32_t get_id() const { return m_id; }
  static constexpr ZSYM_SCOPED_SYMBOL from_id(int32_t id) { return ZSYM_SCOPED_SYMBOL(id); }
  constexpr bool is_null() const { return m_id == 0; }
  // The name of the port type ("OPORT_<n>"); "" for the null symbol.
  const char* get_name() const;

  friend constexpr bool operator==(ZSYM_SCOPED_SYMBOL a, ZSYM_SCOPED_SYMBOL b) { return a.m_id == b.m_id; }
  friend constexpr bool operator<(ZSYM_SCOPED_SYMBOL a, ZSYM_SCOPED_SYMBOL b) { return a.m_id < b.m_id; }

 private:
  explicit constexpr ZSYM_SCOPED_SYMBOL(int32_t id) : m_id(id) {}
  int32_t m_id = 0;
};

class DBS_TRANSLATOR {
 public:
  // "IPORT_<n>" and "OPORT_<n>": stable for the process, unique per port type and direction.
  static const char* get_iport_type_name(DB_INPUT_PORT_TYPE type);
  static const char* get_oport_type_name(DB_OUTPUT_PORT_TYPE type);

  // The symbol of an output port type (0 to DB_MAX_OUTPUT_PORT_TYPE; the null symbol for any
  // other value) and back (DB_MAX_OUTPUT_PORT_TYPE for the null symbol).
  static ZSYM_SCOPED_SYMBOL get_oport_symbol_by_type(DB_OUTPUT_PORT_TYPE type);
  static DB_OUTPUT_PORT_TYPE get_output_port_type_by_symbol(ZSYM_SCOPED_SYMBOL symbol);
};
