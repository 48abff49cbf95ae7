/*
 * Decides by atom id alone: null passes, and the kind is ignored.
 */
#include "host/netlist/amm_manager.h"

bool AMM_ATOM_MOD_MANAGER::can_modify(const CDB_ATOM_NODE* atom, int) const {
  return atom == nullptr || m_preserved.count(atom->get_id()) == 0;
}
