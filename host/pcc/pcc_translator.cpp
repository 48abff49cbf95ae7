#include "host/pcc/pcc_translator.h"

#include <string>

#include "host/device/dbs_translator.h"
#include "host/device/dev_device.h"

namespace {

uint32_t port_key(int type, uint16_t index) { return (static_cast<uint32_t>(type) << 16) | index; }

FPP_SYMBOL port_symbol(const char* name, uint16_t index) {
  if (index == 0) return FPP_SYMBOL::use(name);
  return FPP_SYMBOL::use(std::string(name) + "[" + std::to_string(index) + "]");
}

}  // namespace

PCC_TRANSLATOR::PCC_TRANSLATOR() : m_element_symbols(DEV_ELEMENT_MAX), m_withdrawn(DEV_ELEMENT_MAX, false) {}

PCC_TRANSLATOR* PCC_TRANSLATOR::get() {
  static PCC_TRANSLATOR translator;
  return &translator;
}

FPP_SYMBOL PCC_TRANSLATOR::dev_element_enum_to_symbol(DEV_ELEMENT_ENUM element) {
  if (element <= DEV_ELEMENT_INVALID || element >= DEV_ELEMENT_MAX || m_withdrawn[element]) return FPP_NULL;
  FPP_SYMBOL& s = m_element_symbols[element];
  if (!s) s = FPP_SYMBOL::use(dstr_get_debug_string(element));
  return s;
}

DEV_ELEMENT_ENUM PCC_TRANSLATOR::symbol_to_dev_element_enum(FPP_SYMBOL symbol) {
  if (!symbol) return DEV_ELEMENT_INVALID;
  DEV_ELEMENT_ENUM element = dstr_get_dev_element_enum_by_string(symbol.text());
  if (element == DEV_ELEMENT_INVALID || m_withdrawn[element]) return DEV_ELEMENT_INVALID;
  return element;
}

FPP_SYMBOL PCC_TRANSLATOR::iport_enum_to_symbol(DB_INPUT_PORT_TYPE type, uint16_t index) {
  auto [it, inserted] = m_iport_symbols.try_emplace(port_key(type, index));
  if (inserted) it->second = port_symbol(DBS_TRANSLATOR::get_iport_type_name(type), index);
  return it->second;
}

FPP_SYMBOL PCC_TRANSLATOR::oport_enum_to_symbol(DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  auto [it, inserted] = m_oport_symbols.try_emplace(port_key(type, index));
  if (inserted) it->second = port_symbol(DBS_TRANSLATOR::get_oport_type_name(type), index);
  return it->second;
}

FPP_SYMBOL_PAIR PCC_TRANSLATOR::iport_enum_to_symbol_pair(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) {
  return {dev_element_enum_to_symbol(element), iport_enum_to_symbol(type, index)};
}

FPP_SYMBOL_PAIR PCC_TRANSLATOR::oport_enum_to_symbol_pair(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  return {dev_element_enum_to_symbol(element), oport_enum_to_symbol(type, index)};
}

void PCC_TRANSLATOR::set_element_placeable(DEV_ELEMENT_ENUM element, bool placeable) {
  if (element <= DEV_ELEMENT_INVALID || element >= DEV_ELEMENT_MAX) return;
  m_withdrawn[element] = !placeable;
}

void PCC_TRANSLATOR::reset() { m_withdrawn.assign(DEV_ELEMENT_MAX, false); }
