#include "host/pcc/pcc_module.h"

#include "host/device/dev_device.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pflow_env.h"

PCC_PERIPH_MODULE::~PCC_PERIPH_MODULE() = default;

PCC_MODULE::PCC_MODULE()
    : m_device(DMGR_UTILITY::get_current_device()),
      m_fpp_device(std::make_unique<FPP_DEVICE>()),
      m_fpp_design(std::make_unique<FPP_DESIGN>()),
      m_chip_db_entry(PFLOW_ENV::get()->chip_db_entry()),
      m_amu(PFLOW_ENV::get()->amu()),
      m_context(PCC_ENV::get()->get_context()) {}

PCC_MODULE::~PCC_MODULE() {
  // The design refers to the device's locations: it goes first.
  m_fpp_design.reset();
  m_fpp_device.reset();
}

FPP_CELL* PCC_MODULE::next_cell_to_place(FPP_CELL*, const std::vector<FPP_CELL*>&) { return nullptr; }

void PCC_MODULE::sort_locations(FPP_CELL*, std::vector<FPP_LOCATION*>&) {}

std::string PCC_MODULE::user_ip_name(FPP_CELL* cell) { return cell != nullptr ? cell->name() : std::string(); }

std::string PCC_MODULE::user_name(FPP_CELL* cell, bool with_type) {
  if (cell == nullptr) return std::string();
  std::string type_text;
  if (with_type && user_type(cell->type(), &type_text)) return type_text + " " + cell->name();
  return cell->name();
}

bool PCC_MODULE::is_required() { return true; }

bool PCC_MODULE::create_device() { return true; }
bool PCC_MODULE::validate_device() { return true; }
bool PCC_MODULE::alter_device() { return true; }
bool PCC_MODULE::cleanup_device() { return true; }
bool PCC_MODULE::create_design() { return true; }
bool PCC_MODULE::validate_design() { return true; }
bool PCC_MODULE::alter_design() { return true; }
bool PCC_MODULE::cleanup_design() { return true; }
bool PCC_MODULE::netlist_read_assignments() { return true; }
bool PCC_MODULE::netlist_legalize_without_design() { return true; }
bool PCC_MODULE::netlist_legalize_with_design() { return true; }
bool PCC_MODULE::netlist_flush() { return true; }
bool PCC_MODULE::pre_placement_legality_checks() { return true; }
bool PCC_MODULE::modify_placement() { return true; }
bool PCC_MODULE::post_process_legal_placement() { return true; }
bool PCC_MODULE::post_placement_annotation_op() { return true; }
bool PCC_MODULE::generate_post_placement_report() { return true; }
bool PCC_MODULE::auto_promote_io_std() { return true; }
bool PCC_MODULE::failed_placement_postop() { return true; }
bool PCC_MODULE::add_optional_constraints() { return true; }

FPP_SYMBOL_PAIR PCC_MODULE::iport_enum_to_symbol(FPP_SYMBOL cell_type, DB_INPUT_PORT_TYPE type, uint16_t index) {
  return {cell_type, PCC_TRANSLATOR::get()->iport_enum_to_symbol(type, index)};
}

FPP_SYMBOL_PAIR PCC_MODULE::oport_enum_to_symbol(FPP_SYMBOL cell_type, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  return {cell_type, PCC_TRANSLATOR::get()->oport_enum_to_symbol(type, index)};
}

FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, const std::string& name) { return m_fpp_design->create_cell(type, name); }

FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, CDB_ATOM_NODE* atom) {
  if (atom == nullptr) return nullptr;
  return m_fpp_design->create_cell(type, atom->get_string_hpath(), static_cast<FPP_PAYLOAD>(atom->get_id()));
}

FPP_CELL* PCC_MODULE::clone_cell(FPP_CELL* cell) {
  if (cell == nullptr) return nullptr;
  return m_fpp_design->clone_cell(cell);
}

FPP_SYMBOL PCC_MODULE::get_atom_symbol(CDB_ATOM_NODE* atom) {
  if (atom == nullptr) return FPP_NULL;
  return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(atom->get_default_dev_element());
}

FPP_SYMBOL PCC_MODULE::dev_element_enum_to_symbol(DEV_ELEMENT_ENUM element) {
  return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
}

bool PCC_MODULE::cluster_pair(FPP_CELL* src_cell, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, FPP_CELL* dst_cell,
                              DB_INPUT_PORT_TYPE iport, uint16_t iindex, FPP_SYMBOL cluster_type,
                              const PCC_CLUSTERING_CONNECTION& connection, std::vector<FPP_CELL*>* cell_group,
                              PCC_CELL_CLUSTER_MAP* cluster_map) {
  m_cluster_pairs.push_back({src_cell, oport, oindex, dst_cell, iport, iindex, cluster_type, connection,
                             cell_group != nullptr, cluster_map != nullptr});
  return true;
}

CDB_ATOM_NODE* PCC_MODULE::get_atom_from_fpp_cell(const FPP_CELL* cell) {
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  if (cell == nullptr || netlist == nullptr || cell->payload() == FPP_NO_PAYLOAD) return nullptr;
  return netlist->find_atom(static_cast<CDB_ATOM_ID>(cell->payload()));
}

int PCC_MODULE::get_gid_from_fpp_rr_node(const FPP_RR_NODE* node) { return node != nullptr ? node->gid() : FPP_NO_GID; }

void PCC_MODULE::reset_design() { m_fpp_design = std::make_unique<FPP_DESIGN>(); }
