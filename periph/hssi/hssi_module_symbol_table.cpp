/*
 * Turns database values into placement symbols, mostly by composing a text and asking the
 * framework for the symbol of that name, which is made when absent. Logical input ports go through
 * the translator instead. One shared instance serves the callers: acquire makes and counts it,
 * release counts down, and get hands it out uncounted, so a user of get depends on a reference
 * held elsewhere.
 */
#include "periph/hssi/hssi_module_symbol_table.h"

#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_symbol_table"

HSSI_MODULE_SYMBOL_TABLE* HSSI_MODULE_SYMBOL_TABLE::m_singleton = nullptr;

namespace {

// The existing symbol of the name, else a new one.
FPP_SYMBOL lookup_or_create(const std::string& name) {
  FPP_SYMBOL symbol = FPP_SYMBOL::lookup(name);
  return symbol ? symbol : FPP_SYMBOL::create(name);
}

}  // namespace

HSSI_MODULE_SYMBOL_TABLE::~HSSI_MODULE_SYMBOL_TABLE() = default;

HSSI_MODULE_SYMBOL_TABLE* HSSI_MODULE_SYMBOL_TABLE::acquire() {
  if (m_singleton == nullptr) m_singleton = hssi_new<HSSI_MODULE_SYMBOL_TABLE>(HSSI_SOURCE);
  ++m_singleton->m_count;
  return m_singleton;
}

// Two acquires bring the count to 2; the first release leaves 1 and the second deletes the table.
void HSSI_MODULE_SYMBOL_TABLE::release() {
  if (m_singleton == nullptr) return;
  HSSI_ASSERT(m_singleton->m_count > 0);
  if (--m_singleton->m_count == 0) hssi_delete(m_singleton);
}

HSSI_MODULE_SYMBOL_TABLE* HSSI_MODULE_SYMBOL_TABLE::get() { return m_singleton; }

FPP_SYMBOL HSSI_MODULE_SYMBOL_TABLE::lookup(HINF_CLUSTER_TYPE_ENUM cluster_type) const {
  if (cluster_type == HINF_CLUSTER_TYPE_NONE) return FPP_NULL;
  return lookup_or_create(hinf_get_debug_string(cluster_type));
}

FPP_SYMBOL HSSI_MODULE_SYMBOL_TABLE::lookup_logical_iport(const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& iports) const {
  // Entry 0 is read directly, so a group must hold at least one port.
  const HINF_ROTATED_IPORT& first = iports[0];
  return PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(first.port_type), first.index);
}

FPP_SYMBOL HSSI_MODULE_SYMBOL_TABLE::lookup_dev_pin(DEV_PIN_BOOL_DATA_ENUM pin_data) const {
  if (pin_data == DEV_PIN_BOOL_DATA_NONE) return FPP_NULL;
  return FPP_SYMBOL::use(std::string("HSSI_DEV_PIN_") + astr_get_debug_string(pin_data));
}

FPP_SYMBOL HSSI_MODULE_SYMBOL_TABLE::lookup_hssi_to_pld_in(const HINF_ELEMENT_OPORT_INFO& oport) const {
  return lookup_or_create(stl_sprintf("HSSI_TO_PLD_IN-%s-%s-%d", dstr_get_debug_string(oport.element),
                                      DBS_TRANSLATOR::get_oport_type_name(oport.port_type), oport.index));
}

FPP_SYMBOL HSSI_MODULE_SYMBOL_TABLE::lookup_pld_to_hssi_out(const HINF_ELEMENT_IPORT_INFO& iport, int number) const {
  // The trailing number keeps symbols of the same port apart: index 2 with numbers 0 and 1 gives
  // names ending in "-2-0" and "-2-1".
  return lookup_or_create(stl_sprintf("PLD_TO_HSSI_OUT-%s-%s-%d-%d", dstr_get_debug_string(iport.element),
                                      DBS_TRANSLATOR::get_iport_type_name(iport.port_type), iport.index, number));
}
