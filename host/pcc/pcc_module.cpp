#include "host/pcc/pcc_module.h"

#include <algorithm>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pflow_env.h"

#define PCC_SOURCE "host/pcc/pcc_module"

// Internal errors of the periphery layer name the broken condition.
#define PCC_CHECK(cond, text)                                                  \
  do {                                                                         \
    if (!(cond)) MSG_INTERNAL_ERROR::report(text, "PCC", PCC_SOURCE, __LINE__); \
  } while (0)

namespace {

bool relax_merging_restrictions() {
  static const bool relax = cfg_is_on("relax_periphery_merging_restrictions", true);
  return relax;
}

// The single ancestor of the type (the location itself when it has none or the type is null).
FPP_LOCATION* clustered_child(FPP_LOCATION* location, FPP_SYMBOL parent_type, const char* text, int line) {
  if (!parent_type) return location;
  std::vector<FPP_LOCATION*> parents;
  location->get_ancestors_with_type(parent_type, parents);
  if (parents.size() > 1) MSG_INTERNAL_ERROR::report(text, "PCC", PCC_SOURCE, line);
  return parents.empty() ? location : parents.front();
}

void add_clustered_child(FPP_LOCATION* ancestor, FPP_LOCATION* child) {
  if (!relax_merging_restrictions() && (!ancestor->allows_mergable_cells() || !child->allows_mergable_cells())) {
    ancestor->allow_mergable_cells(false);
  }
  ancestor->add_child(child);
}

}  // namespace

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

FPP_LOCATION* PCC_MODULE::create_location(FPP_SYMBOL type, const std::string& name, bool no_merge) {
  FPP_LOCATION* location = FPP_LOCATION::create(m_fpp_device.get(), name, type);
  location->allow_mergable_cells(!no_merge);
  return location;
}

FPP_LOCATION* PCC_MODULE::create_location_with_gid(FPP_SYMBOL type, int gid, bool no_merge) {
  PCC_CHECK(gid != DEV_ILLEGAL_GLOBAL_ID, "gid != DEV_ILLEGAL_GLOBAL_ID");
  if (FPP_LOCATION* location = m_fpp_device->get_location_by_payload(gid); location != nullptr) return location;
  const DEV_DIE_INFO* die = m_device != nullptr ? m_device->get_die_info() : nullptr;
  PCC_CHECK(die != nullptr, "die_info != NULL");
  const DYGR_PLACE_BLOCK* place_block = die->get_dygr_die_info()->get_place_info()->get_block(gid);
  PCC_CHECK(place_block != nullptr, "place_block != NULL");
  FPP_LOCATION* location = create_location(type, die->get_name(gid), no_merge);
  location->set_payload(gid);
  location->set_exact_coordinate(place_block->get_x(), place_block->get_y(), place_block->get_sub_location());
  return location;
}

FPP_RR_NODE* PCC_MODULE::create_or_get_node(int gid, FPP_LOCATION* location, FPP_SYMBOL port) {
  if (FPP_RR_NODE* node = m_fpp_device->get_rr_node_by_payload(gid); node != nullptr) return node;
  FPP_RR_NODE* node = location != nullptr ? FPP_RR_NODE::create(location, port) : FPP_RR_NODE::create(m_fpp_device.get());
  node->set_payload(gid);
  if (const DEV_DIE_INFO* die = m_device != nullptr ? m_device->get_die_info() : nullptr; die != nullptr) {
    node->set_name(die->get_name(gid));
    if (const DYGR_ROUTE_INFO* route_info = die->get_dygr_die_info()->get_route_info(); route_info != nullptr) {
      const DYGR_LOCATION driver = route_info->get_driver_location(gid, false);
      node->set_coords(driver.x, driver.y, driver.sub_position);
    }
  }
  return node;
}

FPP_LOCATION* PCC_MODULE::create_clustered_location(FPP_SYMBOL type, FPP_LOCATION* first_loc, FPP_LOCATION* second_loc, int index,
                                                    FPP_SYMBOL first_parent_type, FPP_SYMBOL second_parent_type, bool& created) {
  PCC_CHECK(type, "common_ancestor_cluster_type != FPP_NULL");
  PCC_CHECK(first_loc != nullptr, "first_loc");
  PCC_CHECK(second_loc != nullptr, "second_loc");
  created = false;
  FPP_LOCATION* first_child = clustered_child(first_loc, first_parent_type, "first_parent_locs.size() <= 1", __LINE__);
  FPP_LOCATION* second_child = clustered_child(second_loc, second_parent_type, "second_parent_locs.size() <= 1", __LINE__);
  std::vector<FPP_LOCATION*> first_ancestors;
  std::vector<FPP_LOCATION*> second_ancestors;
  first_loc->get_ancestors_with_type(type, first_ancestors);
  second_loc->get_ancestors_with_type(type, second_ancestors);
  if (first_ancestors.empty() && second_ancestors.empty()) {
    const bool mergeable = first_child->allows_mergable_cells() && second_child->allows_mergable_cells();
    FPP_LOCATION* ancestor = create_location(type, stl_sprintf("%s_%d", type.text().c_str(), index), !mergeable);
    ancestor->add_child(first_child);
    ancestor->add_child(second_child);
    created = true;
    return ancestor;
  }
  if (second_ancestors.empty()) {
    for (FPP_LOCATION* ancestor : first_ancestors) add_clustered_child(ancestor, second_child);
  } else if (first_ancestors.empty()) {
    for (FPP_LOCATION* ancestor : second_ancestors) add_clustered_child(ancestor, first_child);
  } else {
    for (FPP_LOCATION* ancestor : first_ancestors) {
      PCC_CHECK(std::find(second_ancestors.begin(), second_ancestors.end(), ancestor) != second_ancestors.end(),
                "Non-matching Parents for blocks to be clustered");
    }
  }
  return nullptr;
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
