// The periphery layer's translator between the device database's enumerations (device elements,
// port types) and the placement framework's symbols.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/device/dev_element.h"
#include "host/fpp/fpp_symbol.h"
#include "host/netlist/db_port_types.h"

using FPP_SYMBOL_PAIR = std::pair<FPP_SYMBOL, FPP_SYMBOL>;

class PCC_TRANSLATOR {
 public:
  static PCC_TRANSLATOR* get();

  // Element to symbol: the symbol named by the element's debug string; null for
  // DEV_ELEMENT_INVALID, elements out of range and elements that have no placement type.
  FPP_SYMBOL dev_element_enum_to_symbol(DEV_ELEMENT_ENUM element);
  // Symbol to element: the element whose symbol it is, DEV_ELEMENT_INVALID when none.
  DEV_ELEMENT_ENUM symbol_to_dev_element_enum(FPP_SYMBOL symbol);
  // Port symbols: the port type's name, with "[index]" for bits other than 0.
  FPP_SYMBOL iport_enum_to_symbol(DB_INPUT_PORT_TYPE type, uint16_t index);
  FPP_SYMBOL oport_enum_to_symbol(DB_OUTPUT_PORT_TYPE type, uint16_t index);
  // Port pairs: (the element's symbol as location type, the port's symbol).
  FPP_SYMBOL_PAIR iport_enum_to_symbol_pair(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index);
  FPP_SYMBOL_PAIR oport_enum_to_symbol_pair(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index);

  // Whether the device database gives the element a placement type (every element does unless
  // it is withdrawn here).
  void set_element_placeable(DEV_ELEMENT_ENUM element, bool placeable);
  // Restores every element.
  void reset();

 private:
  PCC_TRANSLATOR();

  std::vector<FPP_SYMBOL> m_element_symbols;  // by element; null until first asked
  std::vector<bool> m_withdrawn;              // by element
  std::unordered_map<uint32_t, FPP_SYMBOL> m_iport_symbols;  // (type << 16 | index)
  std::unordered_map<uint32_t, FPP_SYMBOL> m_oport_symbols;
};
