#include "periph/hssi/hssi_module_kv.h"

#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_module.h"
#include "host/periph/pzic_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_symbol_table.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_kv"

namespace {

[[noreturn]] void not_available(const char* operation, int line) {
  hssi_internal_error(std::string("HSSI_MODULE_KV::") + operation + " is not available yet", HSSI_SOURCE, line);
}

}  // namespace

PZIC_MODULE* find_zic_module(PCC_MODULE* module) {
  if (module == nullptr) return nullptr;
  for (PCC_MODULE* candidate : module->get_manager()->get_modules()) {
    if (auto* zic = dynamic_cast<PZIC_MODULE*>(candidate)) return zic;
  }
  return nullptr;
}

bool same_source_and_location(const FPP_DESIGN* design, const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) {
  if (design == nullptr || a == nullptr || b == nullptr) return false;
  const CDB_ATOM_OTERM* a_src = a->get_source();
  const CDB_ATOM_OTERM* b_src = b->get_source();
  if (a_src == nullptr || b_src == nullptr) return false;
  if (!b_src->is_used_as(a_src->get_any_usage_as()) || a_src->get_literal_index() != b_src->get_literal_index()) return false;
  const CDB_ATOM_NODE* a_atom = a_src->get_atom();
  const CDB_ATOM_NODE* b_atom = b_src->get_atom();
  if (a_atom->get_atom_type() != b_atom->get_atom_type()) return false;
  const FPP_CELL* a_cell = design->get_cell_by_payload(static_cast<int>(a_atom->get_id()));
  const FPP_CELL* b_cell = design->get_cell_by_payload(static_cast<int>(b_atom->get_id()));
  if (a_cell == nullptr || b_cell == nullptr || a_cell->location() == nullptr) return false;
  return a_cell->location() == b_cell->location() && a_cell->location()->allows_mergable_cells();
}

HSSI_MODULE_KV::HSSI_MODULE_KV() : m_symbol_table(HSSI_MODULE_SYMBOL_TABLE::acquire()) {}

HSSI_MODULE_KV::~HSSI_MODULE_KV() {
  HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();
  HSSI_MODULE_SYMBOL_TABLE::release();
}

const std::string& HSSI_MODULE_KV::name() const {
  static const std::string name("HSSI_MODULE_KV");
  return name;
}

int HSSI_MODULE_KV::map_dev_element(DEV_ELEMENT_ENUM) { not_available("map_dev_element", __LINE__); }
FPP_CELL* HSSI_MODULE_KV::get_paired_channel_cell(FPP_CELL*) { not_available("get_paired_channel_cell", __LINE__); }
FPP_CELL* HSSI_MODULE_KV::get_channel_io_pad_cell(FPP_CELL*) { not_available("get_channel_io_pad_cell", __LINE__); }
FPP_LOCATION* HSSI_MODULE_KV::get_paired_channel_location(FPP_LOCATION*) { not_available("get_paired_channel_location", __LINE__); }
HSSI_DESIGN_ELEMENT_GROUP* HSSI_MODULE_KV::get_design_element_group(FPP_DESIGN_ELEMENT*) {
  not_available("get_design_element_group", __LINE__);
}
void HSSI_MODULE_KV::dump_atom_netlist(const std::string&, int) { not_available("dump_atom_netlist", __LINE__); }
void HSSI_MODULE_KV::find_rr_destinations(FPP_LOCATION*, FPP_SYMBOL, FPP_SYMBOL, FPP_SYMBOL, std::vector<FPP_LOCATION*>&, int) {
  not_available("find_rr_destinations", __LINE__);
}
