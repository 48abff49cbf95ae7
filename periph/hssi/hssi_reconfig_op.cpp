#include "periph/hssi/hssi_reconfig_op.h"

#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_reconfig_op"

HSSI_RECONFIG_OP* HSSI_RECONFIG_OP::s_reconfig_op = nullptr;

int HSSI_RECONFIG_CONTROLLER_GROUP::s_next_id = 0;

HSSI_RECONFIG_CONTROLLER_GROUP::HSSI_RECONFIG_CONTROLLER_GROUP() : m_id(s_next_id++) {}

HSSI_RECONFIG_OP* HSSI_RECONFIG_OP::get_op() { return s_reconfig_op; }

void HSSI_RECONFIG_OP::create() {
  if (s_reconfig_op != nullptr) return;
  s_reconfig_op = hssi_new<HSSI_RECONFIG_OP>(HSSI_SOURCE);
  HSSI_ASSERT(HSSI_RECONFIG_OP::s_reconfig_op != 0);
}

void HSSI_RECONFIG_OP::destroy() {
  HSSI_ASSERT(HSSI_RECONFIG_OP::s_reconfig_op != 0);
  hssi_delete(s_reconfig_op);
}

HSSI_RECONFIG_OP::~HSSI_RECONFIG_OP() {
  for (HSSI_RECONFIG_CONTROLLER_GROUP*& group : m_controller_groups) hssi_delete(group);
}

bool HSSI_RECONFIG_OP::build() { return true; }

HSSI_RECONFIG_CONTROLLER_GROUP* HSSI_RECONFIG_OP::find_controller_group_of_fxmm_atom(CDB_ATOM_ID atom_id) const {
  (void)atom_id;
  return nullptr;
}

bool HSSI_RECONFIG_OP::work() {
  if (m_controller_groups.empty()) {
    hssi_debug_printf("HSSI_RECONFIG_OP: Had NO work to do!\n");
    return true;
  }
  hssi_debug_printf("HSSI_RECONFIG_OP: Completed reconfiguration mappings\n");
  return true;
}

void HSSI_RECONFIG_OP::update_merged_atom(CDB_ATOM_NODE* kept, CDB_ATOM_ID removed_id, const std::string& removed_name) {
  (void)kept;
  (void)removed_id;
  (void)removed_name;
}
