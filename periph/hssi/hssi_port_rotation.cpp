/*
 * Turns a user family into a rotation object for a module, through a table of rotators keyed by
 * family number. A lookup first fills in missing entries, then asks the matching rotator for a new
 * object. The table owns its rotators, while the rotation object goes to the caller.
 */
#include "periph/hssi/hssi_port_rotation.h"

#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_port_rotation_tv.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_port_rotation"

HSSI_PORT_ROTATOR::HSSI_PORT_ROTATOR() { hssi_debug_printf(" FTV_PORT_ROTATOR constructor..."); }

HSSI_PORT_ROTATOR::~HSSI_PORT_ROTATOR() {
  for (auto& entry : m_family_rotators) hssi_delete(entry.second);
  m_family_rotators.clear();
}

// Null makes get_port_rotation fail, so a usable family rotator has to override this.
HSSI_PORT_ROTATION* HSSI_PORT_ROTATOR::create_port_rotation(HSSI_MODULE*) { return nullptr; }

// Must stay out of the constructor: family rotators derive from this class, so building one there
// would build others without end. The count checks keep later calls from overwriting, and so
// leaking, owned rotators.
void HSSI_PORT_ROTATOR::register_family_rotators() {
  if (m_family_rotators.count(DEV_FAMILY_TERMOLAV) == 0) {
    m_family_rotators[DEV_FAMILY_TERMOLAV] = hssi_new<HSSI_TERMOLAV_PORT_ROTATOR>(HSSI_SOURCE);
  }
  // Family 9 gets its own instance of the same class, since the destructor deletes every entry and
  // would delete a shared one twice.
  if (m_family_rotators.count(9) == 0) m_family_rotators[9] = hssi_new<HSSI_TERMOLAV_PORT_ROTATOR>(HSSI_SOURCE);
  if (m_family_rotators.count(DEV_FAMILY_KOLVANEV) == 0) {
    m_family_rotators[DEV_FAMILY_KOLVANEV] = hssi_new<HSSI_KOLVANEV_PORT_ROTATOR>(HSSI_SOURCE);
  }
}

HSSI_PORT_ROTATION* HSSI_PORT_ROTATOR::get_port_rotation(HSSI_MODULE* module, int user_family) {
  register_family_rotators();
  const auto it = m_family_rotators.find(user_family);
  if (it != m_family_rotators.end()) {
    if (HSSI_PORT_ROTATION* rotation = it->second->create_port_rotation(module)) return rotation;
  }
  // Reached for an unregistered family as well as for a rotator that made nothing.
  hssi_internal_error("family_specific_port_rotator != NULL", HSSI_SOURCE, __LINE__);
}

HSSI_TERMOLAV_PORT_ROTATOR::HSSI_TERMOLAV_PORT_ROTATOR() { hssi_debug_printf(" FTV_TermolaV_PORT_ROTATOR constructor..."); }

HSSI_PORT_ROTATION* HSSI_TERMOLAV_PORT_ROTATOR::create_port_rotation(HSSI_MODULE* module) {
  return hssi_new<HSSI_TERMOLAV_PORT_ROTATION>(HSSI_SOURCE, module);
}

HSSI_KOLVANEV_PORT_ROTATOR::HSSI_KOLVANEV_PORT_ROTATOR() { hssi_debug_printf(" HSSI_KOLVANEV_PORT_ROTATOR constructor..."); }

HSSI_PORT_ROTATION* HSSI_KOLVANEV_PORT_ROTATOR::create_port_rotation(HSSI_MODULE* module) {
  return hssi_new<HSSI_KOLVANEV_PORT_ROTATION>(HSSI_SOURCE, module);
}

// The module is dereferenced for its handles here, so it must not be null.
HSSI_PORT_ROTATION::HSSI_PORT_ROTATION(HSSI_MODULE* module)
    : m_hssi_module(module),
      m_module(module),
      m_design(module->get_fpp_design()),
      m_symbol_table(module->get_symbol_table()),
      m_amu(module->get_amu()) {
  hssi_debug_printf(" HSSI_PORT_ROTATION Base class constructor called...");
}

HSSI_PORT_ROTATION::HSSI_PORT_ROTATION(PCC_MODULE* module, FPP_DESIGN* design, HSSI_MODULE_SYMBOL_TABLE* symbol_table, AMM_ATOM_MOD_UTILITY* amu)
    : m_hssi_module(nullptr), m_module(module), m_design(design), m_symbol_table(symbol_table), m_amu(amu) {}

HSSI_PORT_ROTATION::~HSSI_PORT_ROTATION() {
  hssi_debug_printf(" HSSI_PORT_ROTATION destructor...");
  // Moves still buffered here are dropped, not committed; unbuffer_swaps has to run earlier.
  m_buffered_swaps.clear();
}

HSSI_KOLVANEV_PORT_ROTATION::HSSI_KOLVANEV_PORT_ROTATION(HSSI_MODULE* module) : HSSI_PORT_ROTATION(module) {
  hssi_debug_printf(" HSSI_KOLVANEV_PORT_ROTATION constructor...");
}

HSSI_KOLVANEV_PORT_ROTATION::~HSSI_KOLVANEV_PORT_ROTATION() { hssi_debug_printf(" HSSI_KOLVANEV_PORT_ROTATION destructor..."); }
