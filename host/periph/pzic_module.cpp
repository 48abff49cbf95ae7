/*
 * Appends what it is given to two lists in call order, keeping duplicates and checking nothing.
 */
#include "host/periph/pzic_module.h"

const std::string& PZIC_MODULE::name() const {
  static const std::string name("PZIC_MODULE");
  return name;
}

void PZIC_MODULE::register_cell(FPP_CELL* cell) { m_cells.push_back(cell); }

void PZIC_MODULE::register_ignored_iport(FPP_SYMBOL element, DB_INPUT_PORT_TYPE port) { m_ignored_iports.emplace_back(element, port); }
