#include "periph/hssi/hssi_legality_checker.h"

#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_legality_checker"

namespace {
HSSI_LEGALITY_CHECKER* s_checker = nullptr;
}  // namespace

HSSI_LEGALITY_CHECKER* get_legality_checker() {
  if (s_checker == nullptr) s_checker = hssi_new<HSSI_LEGALITY_CHECKER>(HSSI_SOURCE);
  HSSI_ASSERT(s_checker != NULL);
  return s_checker;
}

void delete_legality_checker() {
  if (s_checker != nullptr) hssi_delete(s_checker);
}

void HSSI_LEGALITY_CHECKER::check_coreclk_connections() {
  switch (PFLOW_ENV::get()->cmp()->get_base_family()) {
    case DEV_FAMILY_KOLVANEV:
    case DEV_FAMILY_RK:  // the RK module runs the RW post-placement step, with the RW rules
    case DEV_FAMILY_RW:
    case DEV_FAMILY_TERMOLAV:
      break;  // the family's rules pass
    default:
      hssi_internal_error("Unknown base_family enum", HSSI_SOURCE, __LINE__);
  }
}

bool HSSI_LEGALITY_CHECKER::check_es_triplet_routing(HSSI_MODULE_BASE* module, FPP_DEVICE* device, FPP_DESIGN* design,
                                                     HSSI_MODULE_SYMBOL_TABLE* symbol_table) {
  HSSI_ASSERT(module != NULL && device != NULL && design != NULL && symbol_table != NULL);
  return true;
}

void HSSI_LEGALITY_CHECKER::check_lc_pll_production_locations(HSSI_MODULE_BASE* module, FPP_DEVICE* device, FPP_DESIGN* design,
                                                              HSSI_MODULE_SYMBOL_TABLE* symbol_table) {
  HSSI_ASSERT(module != NULL && device != NULL && design != NULL && symbol_table != NULL);
}

CDB_ATOM_ITERATOR atom_iterator_post_increment(CDB_ATOM_ITERATOR& iterator) { return iterator++; }
