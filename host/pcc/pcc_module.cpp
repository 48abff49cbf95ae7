/*
 * Builds the placer's device of locations and routing nodes and its design of cells from the chip
 * database and the atom netlist, then clusters or links them. Global ids and atom ids are stored
 * as payloads, by which locations, nodes and cells are found again. Clustering locations along
 * routing needs the block locations to exist first. Cell clustering runs from cluster_cells or
 * cluster_pair through join, which groups two cells or links their ports. The source index that
 * cluster_cells reuses between calls belongs to one design and netlist state and is dropped with
 * the design.
 */
#include "host/pcc/pcc_module.h"

#include <algorithm>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pflow_env.h"

#define PCC_SOURCE "host/pcc/pcc_module"

// Internal errors of the periphery layer name the broken condition.
#define PCC_CHECK(cond, text)                                                  \
  do {                                                                         \
    if (!(cond)) MSG_INTERNAL_ERROR::report(text, "PCC", PCC_SOURCE, __LINE__); \
  } while (0)

namespace {

// The setting is read on the first call and kept for the process, so a later configuration change
// has no effect.
bool relax_merging_restrictions() {
  static const bool relax = cfg_is_on("relax_periphery_merging_restrictions", true);
  return relax;
}

// The single ancestor of the type (the location itself when it has none or the type is null).
FPP_LOCATION* clustered_child(FPP_LOCATION* location, FPP_SYMBOL parent_type, const char* text, int line) {
  if (!parent_type) return location;
  std::vector<FPP_LOCATION*> parents;
  location->get_ancestors_with_type(parent_type, parents);
  // Text and line come from the caller, so the report names the caller's condition and place
  // instead of this helper's.
  if (parents.size() > 1) MSG_INTERNAL_ERROR::report(text, "PCC", PCC_SOURCE, line);
  if (!parents.empty()) return parents.front();
  // The stand-in has no I/O side locations: an I/O cluster that offers the side's resource
  // (DIFF_IO_IN, DIFF_IO_OUT) stands for its side, so the pad cluster joins the transceiver cluster.
  static const FPP_SYMBOL io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
  if (parent_type == FPP_SYMBOL::use("DIFF_IO_IN") || parent_type == FPP_SYMBOL::use("DIFF_IO_OUT")) {
    FPP_LOCATION* io = location->ancestor(io_cluster);
    if (io != nullptr && io->has_resource(parent_type)) return io;
  }
  return location;
}

// With relaxed restrictions the ancestor keeps its merge flag. Otherwise one non-mergeable side
// turns the ancestor's flag off, and nothing here turns it back on, so the result doesn't depend
// on the order in which children join.
void add_clustered_child(FPP_LOCATION* ancestor, FPP_LOCATION* child) {
  if (!relax_merging_restrictions() && (!ancestor->allows_mergable_cells() || !child->allows_mergable_cells())) {
    ancestor->allow_mergable_cells(false);
  }
  ancestor->add_child(child);
}

}  // namespace

PCC_PERIPH_MODULE::~PCC_PERIPH_MODULE() = default;

PCC_MODULE_MANAGER* PCC_MODULE_MANAGER::get() {
  static PCC_MODULE_MANAGER manager;
  return &manager;
}

// The manager stores plain pointers and owns none of them; a module adds itself in its constructor
// and takes itself out in its destructor.
void PCC_MODULE_MANAGER::add_module(PCC_MODULE* module) { m_modules.push_back(module); }

void PCC_MODULE_MANAGER::remove_module(PCC_MODULE* module) {
  m_modules.erase(std::remove(m_modules.begin(), m_modules.end(), module), m_modules.end());
}

// Designs are compared by address, so a design that reset_design has replaced no longer leads to
// its module.
PCC_MODULE* PCC_MODULE_MANAGER::find_module_of(const FPP_DESIGN* design) const {
  for (PCC_MODULE* module : m_modules) {
    if (module->get_fpp_design() == design) return module;
  }
  return nullptr;
}

std::string pcc_cell_user_name(const FPP_CELL* cell) {
  if (cell == nullptr) return std::string();
  PCC_MODULE* module = PCC_MODULE_MANAGER::get()->find_module_of(cell->design());
  // The module's user texts take a mutable cell; they only read it.
  return module != nullptr ? module->user_name(const_cast<FPP_CELL*>(cell), true) : cell->name();
}

// The device, chip database entry, atom utility and context are taken from the environments once,
// here. The environments must therefore be set up before a module is constructed; later changes
// there don't reach these members.
PCC_MODULE::PCC_MODULE()
    : m_device(DMGR_UTILITY::get_current_device()),
      m_fpp_device(std::make_unique<FPP_DEVICE>()),
      m_fpp_design(std::make_unique<FPP_DESIGN>()),
      m_chip_db_entry(PFLOW_ENV::get()->chip_db_entry()),
      m_amu(PFLOW_ENV::get()->amu()),
      m_context(PCC_ENV::get()->get_context()) {
  PCC_MODULE_MANAGER::get()->add_module(this);
  // Routing nodes made for routing elements carry the database's names of their elements, made
  // when asked for rather than held by every node.
  if (const DEV_DEVICE* device = m_device; device != nullptr) {
    // The lambda captures the device pointer, not the module, and asks for the die at each call;
    // without a die the name is empty.
    m_fpp_device->set_payload_namer([device](int gid) {
      const DEV_DIE_INFO* die = device->get_die_info();
      return die != nullptr ? die->get_name(gid) : std::string();
    });
  }
}

PCC_MODULE::~PCC_MODULE() {
  // Unregistering comes first so that find_module_of can't return a module whose design is already
  // gone.
  PCC_MODULE_MANAGER::get()->remove_module(this);
  // The design refers to the device's locations: it goes first.
  m_fpp_design.reset();
  m_fpp_device.reset();
}

int PCC_PARTITION_LIST::get_count() const { return m_bpm != nullptr ? static_cast<int>(m_bpm->partition_count()) : 0; }

// Without a manager the count is 0 and any index tests false.
bool PCC_PARTITION_LIST::test(int index) const { return m_bpm != nullptr && m_bpm->get_partition_kind(index) == 0; }

// The list is rebuilt from the current manager at each call and lives in the module. A returned
// pointer therefore sees the contents change with the next successful call, and it must not
// outlive the module. Null means there is no manager or it has no partitions.
const PCC_PARTITION_LIST* PCC_MODULE::get_partition_list() {
  const BPM_BOUNDARY_PORT_MANAGER* bpm = PFLOW_ENV::get()->bpm();
  if (bpm == nullptr || bpm->partition_count() == 0) return nullptr;
  m_partition_list = PCC_PARTITION_LIST(bpm);
  return &m_partition_list;
}

FPP_CELL* PCC_MODULE::next_cell_to_place(FPP_CELL*, const std::vector<FPP_CELL*>&) { return nullptr; }

void PCC_MODULE::sort_locations(FPP_CELL*, std::vector<FPP_LOCATION*>&) {}

std::string PCC_MODULE::user_ip_name(FPP_CELL* cell) { return cell != nullptr ? cell->name() : std::string(); }

// Picks the cell whose atom represents a cluster in user texts. A cell with a payload stands for
// itself; otherwise the first IO_PAD descendant with a payload wins, even over an earlier payload
// cell of another type, which serves as the fallback. The result is null when nothing inside has a
// payload.
FPP_CELL* pcc_user_atom_cell(FPP_CELL* cell) {
  if (cell == nullptr || cell->payload() != FPP_NO_PAYLOAD) return cell;
  std::vector<FPP_CELL*> inside;
  cell->get_descendants(FPP_NULL, inside);
  FPP_CELL* first = nullptr;
  for (FPP_CELL* c : inside) {
    if (c->payload() == FPP_NO_PAYLOAD) continue;
    if (c->type() == FPP_SYMBOL::use("IO_PAD")) return c;
    if (first == nullptr) first = c;
  }
  return first;
}

// The name comes from the representative atom cell, but the type text comes from the cell passed
// in: a cluster with type text "T" around an atom named "a" reads "T a". If the cluster contains
// no atom cell, its own name is used, and if user_type gives no text, the name stands alone.
std::string PCC_MODULE::user_name(FPP_CELL* cell, bool with_type) {
  if (cell == nullptr) return std::string();
  const FPP_CELL* atom_cell = pcc_user_atom_cell(cell);
  const std::string name = atom_cell != nullptr ? pcc_user_atom_name(atom_cell->name()) : cell->name();
  std::string type_text;
  if (with_type && user_type(cell->type(), &type_text)) return type_text + " " + name;
  return name;
}

bool PCC_MODULE::is_required() { return true; }

// These default steps do nothing and report success.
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

// The pair names the cell type that carries the port and the port's symbol. join looks for an
// ancestor of the first and links on the second, so a module that models a port on an enclosing
// cell returns that cell's type here.
FPP_SYMBOL_PAIR PCC_MODULE::iport_enum_to_symbol(FPP_SYMBOL cell_type, DB_INPUT_PORT_TYPE type, uint16_t index) {
  return {cell_type, PCC_TRANSLATOR::get()->iport_enum_to_symbol(type, index)};
}

FPP_SYMBOL_PAIR PCC_MODULE::oport_enum_to_symbol(FPP_SYMBOL cell_type, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  return {cell_type, PCC_TRANSLATOR::get()->oport_enum_to_symbol(type, index)};
}

FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, const std::string& name) { return m_fpp_design->create_cell(type, name); }

// The atom id becomes the payload, which is what get_atom_from_fpp_cell and cluster_cells use to
// get from cell to atom and back. A null atom gives a null cell.
FPP_CELL* PCC_MODULE::create_cell(FPP_SYMBOL type, CDB_ATOM_NODE* atom) {
  if (atom == nullptr) return nullptr;
  // An atom's hpath is interned for the process: the cell refers to it.
  return m_fpp_design->create_cell_with_lasting_name(type, atom->get_string_hpath(), static_cast<FPP_PAYLOAD>(atom->get_id()));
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

// The argument is the inverse of the stored flag: no_merge true means the location doesn't allow
// mergeable cells.
FPP_LOCATION* PCC_MODULE::create_location(FPP_SYMBOL type, const std::string& name, bool no_merge) {
  FPP_LOCATION* location = FPP_LOCATION::create(m_fpp_device.get(), name, type);
  location->allow_mergable_cells(!no_merge);
  return location;
}

// Returns the existing location when the global id already has one; type and no_merge are then
// ignored, so the first caller decides both. A new location takes its name from the die and its
// coordinates from the placement block.
FPP_LOCATION* PCC_MODULE::create_location_with_gid(FPP_SYMBOL type, int gid, bool no_merge) {
  PCC_CHECK(gid != DEV_ILLEGAL_GLOBAL_ID, "gid != DEV_ILLEGAL_GLOBAL_ID");
  if (FPP_LOCATION* location = m_fpp_device->get_location_by_payload(gid); location != nullptr) return location;
  const DEV_DIE_INFO* die = m_device != nullptr ? m_device->get_die_info() : nullptr;
  PCC_CHECK(die != nullptr, "die_info != NULL");
  const DYGR_PLACE_BLOCK* place_block = die->get_dygr_die_info()->get_place_info()->get_block(gid);
  PCC_CHECK(place_block != nullptr, "place_block != NULL");
  FPP_LOCATION* location = create_location(type, die->get_name(gid), no_merge);
  // The payload is what makes the location findable by global id; without it the next call for
  // this id would create a second one.
  location->set_payload(gid);
  location->set_exact_coordinate(place_block->get_x(), place_block->get_y(), place_block->get_sub_location());
  return location;
}

// Keeps one node per global id: an existing node is returned as it is, even if location or port
// differ from those it was made with. A null location makes a node that belongs to the device
// alone, and the port is then unused.
FPP_RR_NODE* PCC_MODULE::create_or_get_node(int gid, FPP_LOCATION* location, FPP_SYMBOL port) {
  if (FPP_RR_NODE* node = m_fpp_device->get_rr_node_by_payload(gid); node != nullptr) return node;
  FPP_RR_NODE* node = location != nullptr ? FPP_RR_NODE::create(location, port) : FPP_RR_NODE::create(m_fpp_device.get());
  node->set_payload(gid);
  if (const DEV_DIE_INFO* die = m_device != nullptr ? m_device->get_die_info() : nullptr; die != nullptr) {
    // The name is derived from the payload, so the payload has to be set first. Without a die the
    // node keeps its default name and coordinates.
    node->name_after_payload();
    if (const DYGR_ROUTE_INFO* route_info = die->get_dygr_die_info()->get_route_info(); route_info != nullptr) {
      const DYGR_LOCATION driver = route_info->get_driver_location(gid, false);
      node->set_coords(driver.x, driver.y, driver.sub_position);
    }
  }
  return node;
}

// The cluster takes x and y from its first child that has exact coordinates, with sub-location 0.
// If no child has them, the cluster's position is left alone.
void PCC_MODULE::set_cluster_coordinate(FPP_LOCATION* cluster) {
  for (const FPP_LOCATION* child : cluster->children()) {
    if (!child->has_exact_coordinate()) continue;
    cluster->set_exact_coordinate(child->x(), child->y(), 0);
    return;
  }
}

// Puts two locations, or their parents of the given types, under a common ancestor of the cluster
// type. If neither has such an ancestor, one is created, returned and flagged in created. If one
// side has ancestors, the other side's child is added to each of them. If both do, nothing changes
// beyond a consistency check. Null is returned in the last two cases, so it doesn't signal
// failure.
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
  // Ancestors are looked up from the original locations, not from the children chosen above, so an
  // existing cluster is found wherever it sits over them.
  first_loc->get_ancestors_with_type(type, first_ancestors);
  second_loc->get_ancestors_with_type(type, second_ancestors);
  if (first_ancestors.empty() && second_ancestors.empty()) {
    const bool mergeable = first_child->allows_mergable_cells() && second_child->allows_mergable_cells();
    // The index makes the name distinct: type "X" with index 3 gives "X_3". The new cluster is
    // mergeable only if both children are, whatever the relaxed setting says.
    FPP_LOCATION* ancestor = create_location(type, stl_sprintf("%s_%d", type.text().c_str(), index), !mergeable);
    ancestor->add_child(first_child);
    ancestor->add_child(second_child);
    // The children must already be attached, since the coordinate is taken from them.
    set_cluster_coordinate(ancestor);
    created = true;
    return ancestor;
  }
  if (second_ancestors.empty()) {
    for (FPP_LOCATION* ancestor : first_ancestors) add_clustered_child(ancestor, second_child);
  } else if (first_ancestors.empty()) {
    for (FPP_LOCATION* ancestor : second_ancestors) add_clustered_child(ancestor, first_child);
  } else {
    for (FPP_LOCATION* ancestor : first_ancestors) {
      // Both sides are already clustered, so the first side's clusters must also be ancestors of
      // the second; two separate clusters are reported here, not merged.
      PCC_CHECK(std::find(second_ancestors.begin(), second_ancestors.end(), ancestor) != second_ancestors.end(),
                "Non-matching Parents for blocks to be clustered");
    }
  }
  return nullptr;
}

namespace {

const DYGR_PLACE_INFO* place_info_of(const DEV_DEVICE* device) {
  const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
  return die != nullptr ? die->get_dygr_die_info()->get_place_info() : nullptr;
}

const DYGR_ROUTE_INFO* route_info_of(const DEV_DEVICE* device) {
  const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
  return die != nullptr ? die->get_dygr_die_info()->get_route_info() : nullptr;
}

// The port of the block's implementation of that kind and type, or null.
const DYGR_BLK_PORT_INFO* find_block_port(const DEV_DEVICE* device, int blk_gid, int kind, int type) {
  const DYGR_PLACE_INFO* place = place_info_of(device);
  const DYGR_PLACE_BLOCK* block = place != nullptr ? place->get_block(blk_gid) : nullptr;
  // A block without a physical implementation has no port list, and callers see that as a missing
  // port.
  if (block == nullptr || block->get_physical_implementation() == nullptr) return nullptr;
  for (const DYGR_BLK_PORT_INFO& port : block->get_physical_implementation()->get_port_info_list()) {
    // Input and output port types are separate enumerations compared here as plain numbers, so the
    // kind has to match as well.
    if (port.get_type() == kind && port.get_port_type_index() == type) return &port;
  }
  return nullptr;
}

// Lists the routing element of each bit of a block port, indexed by bit. Unrouted bits keep their
// place as illegal ids: a port of width 3 where bit 1 alone resolves, to 57, gives illegal, 57,
// illegal. The list is empty when the port or the routing data is missing, or when no bit
// resolves.
void block_port_re_gids(const DEV_DEVICE* device, int blk_gid, int kind, int type, std::vector<int>& re_gids) {
  re_gids.clear();
  const DYGR_BLK_PORT_INFO* port = find_block_port(device, blk_gid, kind, type);
  const DYGR_ROUTE_INFO* route = route_info_of(device);
  if (port == nullptr || route == nullptr) return;
  const DYGR_PLACE_BLOCK* block = place_info_of(device)->get_block(blk_gid);
  bool any = false;
  for (int bit = 0; bit < port->get_bus_width(); ++bit) {
    int re = DEV_ILLEGAL_GLOBAL_ID;
    if (port->get_route_type(bit) == DYGR_ROUTE_TYPE_ROUTED) {
      // The element lies at the block's position plus the bit's own offset, and its index is the
      // port's base index plus the bit. With the block at x 10, offset 2, base 4 and bit 3, the
      // lookup uses x 12 and index 7. is_blk_input_re_gid repeats this formula and must stay in
      // step with it.
      re = route->get_global_id(port->get_element(), block->get_x() + port->get_x_offset(bit), block->get_y() + port->get_y_offset(bit),
                                block->get_sub_location(), port->get_element_base_index() + bit);
    }
    any = any || re != DEV_ILLEGAL_GLOBAL_ID;
    re_gids.push_back(re);
  }
  // A list made up of illegal ids is reduced to an empty one, so callers can treat an empty list
  // as "no routed bit".
  if (!any) re_gids.clear();
}

}  // namespace

void PCC_MODULE::get_blk_output_re_gids(int blk_gid, DB_OUTPUT_PORT_TYPE port, std::vector<int>& re_gids) const {
  block_port_re_gids(m_device, blk_gid, DYGR_PORT_OUTPUT, port, re_gids);
}

void PCC_MODULE::get_blk_input_re_gids(int blk_gid, DB_INPUT_PORT_TYPE port, std::vector<int>& re_gids) const {
  block_port_re_gids(m_device, blk_gid, DYGR_PORT_INPUT, port, re_gids);
}

// Answers whether the bit's entry in get_blk_input_re_gids equals re_gid, without building the
// list for ordinary ids. The search in create_clustered_locations_from_mcf asks this for candidate
// elements as it walks the routing.
bool PCC_MODULE::is_blk_input_re_gid(int blk_gid, DB_INPUT_PORT_TYPE port_type, uint16_t bit, int re_gid) const {
  if (re_gid < 0) {
    // An unrouted bit of a port that has a routed one lists -1: let the list decide.
    std::vector<int> re_gids;
    get_blk_input_re_gids(blk_gid, port_type, re_gids);
    return bit < re_gids.size() && re_gids[bit] == re_gid;
  }
  const DYGR_BLK_PORT_INFO* port = find_block_port(m_device, blk_gid, DYGR_PORT_INPUT, port_type);
  const DYGR_ROUTE_INFO* route = route_info_of(m_device);
  // The bit range is tested before the route type, so get_route_type isn't asked about a bit
  // beyond the bus.
  if (port == nullptr || route == nullptr || bit >= port->get_bus_width() || port->get_route_type(bit) != DYGR_ROUTE_TYPE_ROUTED) return false;
  const DYGR_PLACE_BLOCK* block = place_info_of(m_device)->get_block(blk_gid);
  return route->is_global_id_at(re_gid, port->get_element(), block->get_x() + port->get_x_offset(bit), block->get_y() + port->get_y_offset(bit),
                                block->get_sub_location(), port->get_element_base_index() + bit);
}

DEV_ELEMENT_ENUM PCC_MODULE::get_blk_input_re_dev_type(int blk_gid, DB_INPUT_PORT_TYPE port) const {
  const DYGR_BLK_PORT_INFO* info = find_block_port(m_device, blk_gid, DYGR_PORT_INPUT, port);
  return info != nullptr ? info->get_element() : DEV_ELEMENT_INVALID;
}

FPP_LOCATION* PCC_MODULE::get_ancestor(FPP_LOCATION* location, FPP_SYMBOL type) const {
  return location != nullptr ? location->ancestor(type) : nullptr;
}

// The payload is set even if the id has no placement block; in that case the coordinates stay as
// they were.
void PCC_MODULE::set_gid_on_location(FPP_LOCATION* location, int gid) const {
  PCC_CHECK(location != nullptr, "location != NULL");
  location->set_payload(gid);
  const DYGR_PLACE_INFO* place = place_info_of(m_device);
  if (const DYGR_PLACE_BLOCK* block = place != nullptr ? place->get_block(gid) : nullptr) {
    location->set_exact_coordinate(block->get_x(), block->get_y(), block->get_sub_location());
  }
}

// Follows the device's routing from one output bit of each enabled source block to the given input
// bit of destination blocks, and clusters the pairs it finds. Locations for the blocks must
// already exist with their global ids as payloads, since pairs without them are skipped. The
// counter numbers new clusters and carries on across calls.
void PCC_MODULE::create_clustered_locations_from_mcf(FPP_SYMBOL type, int& counter, DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_port,
                                                     uint16_t src_index, FPP_SYMBOL src_parent_type, DEV_ELEMENT_ENUM dst_element,
                                                     DB_INPUT_PORT_TYPE dst_port, uint16_t dst_index, FPP_SYMBOL dst_parent_type,
                                                     int max_depth) {
  const DEV_DIE_INFO* die = m_device != nullptr ? m_device->get_die_info() : nullptr;
  const DYGR_PLACE_INFO* place = place_info_of(m_device);
  const DYGR_ROUTE_INFO* route = route_info_of(m_device);
  PCC_CHECK(die != nullptr && place != nullptr && route != nullptr, "route information of the die");
  std::vector<int> re_gids;
  std::vector<int> path;
  std::vector<int> found;
  // Depth-first from routing element `re`; `path` holds the elements entered after the start.
  auto search = [&](auto&& self, int re, int depth, bool is_start) -> void {
    const DYGR_ROUTE_RECORD record = route->get_route_record(re);
    if (!record) return;
    // Asks whether a destination-type block sits at the position of this routing element; an
    // illegal id means there is none.
    const int blk = place->get_global_id(dst_element, record.get_x(), record.get_y(), record.get_sub_position());
    // A disabled destination block ends this branch, so no path is followed through its position.
    if (blk != DEV_ILLEGAL_GLOBAL_ID && !die->is_global_id_enabled(blk)) return;
    if (!is_start && blk != DEV_ILLEGAL_GLOBAL_ID) {
      // The element type is compared first, as the cheaper test. Match or not, the search stops at
      // a destination block and doesn't route on through it.
      if (get_blk_input_re_dev_type(blk, dst_port) == record.get_element_type()) {
        if (is_blk_input_re_gid(blk, dst_port, dst_index, re)) found.push_back(blk);
      }
      return;
    }
    // The depth is tested after the destination check, so elements exactly max_depth steps away
    // still count: with 2, the start's fanouts and their fanouts are examined, but nothing beyond.
    if (depth == 0) return;
    for (uint32_t i = 0; i < record.get_num_fanouts(); ++i) {
      const int next = static_cast<int>(record.get_fanout_gid(i));
      // Skipping elements on the current path stops the search from running round a loop. An
      // element reachable by two separate routes is still visited on both, so found can hold the
      // same block twice.
      if (std::find(path.begin(), path.end(), next) != path.end()) continue;
      path.push_back(next);
      self(self, next, depth - 1, false);
      path.pop_back();
    }
  };
  for (int i = 0; i < place->get_num_element(src_element); ++i) {
    const int src_blk = place->get_global_id(src_element, i);
    if (src_blk == DEV_ILLEGAL_GLOBAL_ID || !die->is_global_id_enabled(src_blk)) continue;
    FPP_LOCATION* src_location = m_fpp_device->get_location_by_payload(src_blk);
    if (src_location == nullptr) continue;
    get_blk_output_re_gids(src_blk, src_port, re_gids);
    // The list may be empty or shorter than the index asked for, so the size has to be tested
    // before the entry.
    if (src_index >= re_gids.size() || re_gids[src_index] == DEV_ILLEGAL_GLOBAL_ID) continue;
    found.clear();
    search(search, re_gids[src_index], max_depth, true);
    for (int dst_blk : found) {
      FPP_LOCATION* dst_location = m_fpp_device->get_location_by_payload(dst_blk);
      if (dst_location == nullptr) continue;
      bool created = false;
      // A repeated destination does no harm: by then both locations share the cluster, so the call
      // makes no new one.
      create_clustered_location(type, src_location, dst_location, counter, src_parent_type, dst_parent_type, created);
      // The number advances only when a cluster was made, which keeps the numbering free of gaps
      // when pairs join existing clusters.
      if (created) ++counter;
    }
  }
}

// Joins two cells chosen by the caller, where cluster_cells finds its pairs in the netlist. The
// ports matter only for a null cluster type, when join makes a link. Both cells enter cell_group,
// without duplicates, even if the join then fails.
bool PCC_MODULE::cluster_pair(FPP_CELL* src_cell, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, FPP_CELL* dst_cell,
                              DB_INPUT_PORT_TYPE iport, uint16_t iindex, FPP_SYMBOL cluster_type,
                              const PCC_CLUSTERING_CONNECTION& connection, std::vector<FPP_CELL*>* cell_group,
                              PCC_CELL_CLUSTER_MAP* cluster_map) {
  // Each call is recorded before anything is checked or changed; for the group and the map, the
  // record keeps only whether they were passed.
  m_cluster_pairs.push_back({src_cell, oport, oindex, dst_cell, iport, iindex, cluster_type, connection,
                             cell_group != nullptr, cluster_map != nullptr});
  PCC_CHECK(src_cell != nullptr && dst_cell != nullptr, "src_cell != NULL && dst_cell != NULL");
  if (cell_group != nullptr) {
    for (FPP_CELL* cell : {src_cell, dst_cell}) {
      if (std::find(cell_group->begin(), cell_group->end(), cell) == cell_group->end()) cell_group->push_back(cell);
    }
  }
  return join(src_cell, oport, oindex, dst_cell, iport, iindex, cluster_type, connection.src_type, connection.dst_type, cluster_map);
}

// Returns the output terms of a port on the cells of one type, from an index filled on demand:
// first the atoms of the type, then the terms per port. The reference points into the index, so it
// must not be used after a rebuild, release_source_index or reset_design.
const std::vector<PCC_MODULE::SOURCE_TERM>& PCC_MODULE::source_terms(CDB_ATOM_NETLIST* netlist, FPP_SYMBOL type,
                                                                     DB_OUTPUT_PORT_TYPE oport) {
  SOURCE_INDEX& index = m_source_index;
  // The index holds raw cell, atom and term pointers, so it is discarded once the design or
  // netlist is a different one or either revision has moved. The serial tells netlists apart,
  // while the revision shows changes within one.
  if (index.design != m_fpp_design.get() || index.design_revision != m_fpp_design->payload_cell_revision() ||
      index.netlist_serial != netlist->get_serial() || index.netlist_revision != netlist->get_term_revision()) {
    index.by_type.clear();
    index.design = m_fpp_design.get();
    index.design_revision = m_fpp_design->payload_cell_revision();
    index.netlist_serial = netlist->get_serial();
    index.netlist_revision = netlist->get_term_revision();
  }
  auto [type_entry, type_new] = index.by_type.try_emplace(type);
  TYPE_SOURCES& sources = type_entry->second;
  // An entry is filled once, when it is first made. A type without matching atoms keeps an empty
  // entry, so it isn't searched again until the index is rebuilt.
  if (type_new) {
    for (FPP_CELL* cell : m_fpp_design->get_cells(type)) {
      if (!cell->is_alive() || cell->payload() == FPP_NO_PAYLOAD) continue;
      CDB_ATOM_NODE* atom = netlist->find_atom(static_cast<CDB_ATOM_ID>(cell->payload()));
      if (atom != nullptr) sources.atoms.push_back({cell, atom, atom->get_oport_bits()});
    }
  }
  auto [port_entry, port_new] = sources.by_port.try_emplace(oport);
  std::vector<SOURCE_TERM>& terms = port_entry->second;
  if (port_new) {
    // The stored port bits rule out atoms without this port before their terms are walked; the
    // exact port comparison below still decides.
    const uint64_t bit = CDB_ATOM_NODE::port_bit(oport);
    for (const SOURCE_ATOM& source : sources.atoms) {
      if ((source.oport_bits & bit) == 0) continue;
      for (CDB_ATOM_OTERM* oterm : source.atom->get_oterms()) {
        if (oterm != nullptr && oterm->get_any_usage_as() == oport) terms.push_back({source.cell, oterm});
      }
    }
  }
  return terms;
}

// Frees the index. A later source_terms call finds no matching design and rebuilds it, so
// releasing costs time but not correctness.
void PCC_MODULE::release_source_index() { m_source_index = SOURCE_INDEX(); }

// Finds netlist connections that match the rule and passes their cell pairs to join. Without a
// netlist there is nothing to cluster, and the result is true. A failed join makes the result
// false, but the remaining connections are still processed.
bool PCC_MODULE::cluster_cells(const PCC_CLUSTER_INFO& info) {
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  if (netlist == nullptr) return true;
  // Connections that leave one (source type, port, index) are matched in one walk of the source
  // terms on that port. Those come from an index kept across calls, so the calls of a design build
  // (one per linked device port) together walk each atom's terms once, not once per port.
  std::vector<bool> done(info.connections().size(), false);
  std::vector<const PCC_CLUSTERING_CONNECTION*> group;
  bool result = true;
  for (std::size_t first = 0; first < info.connections().size(); ++first) {
    if (done[first]) continue;
    const PCC_CLUSTERING_CONNECTION& lead = info.connections()[first];
    group.clear();
    for (std::size_t i = first; i < info.connections().size(); ++i) {
      const PCC_CLUSTERING_CONNECTION& c = info.connections()[i];
      // The index is compared literally: a connection for any index and one for index 3 on the
      // same port form two groups and are walked separately.
      if (!done[i] && c.src_type == lead.src_type && c.oport == lead.oport && c.oindex == lead.oindex) {
        group.push_back(&c);
        done[i] = true;
      }
    }
    // Clustering makes and removes only cells without a payload (clusters), so the terms fetched
    // here stay as they are during the walk; a cell removed meanwhile is skipped.
    for (const SOURCE_TERM& source : source_terms(netlist, lead.src_type, lead.oport)) {
      FPP_CELL* src_cell = source.cell;
      CDB_ATOM_OTERM* oterm = source.oterm;
      if (!src_cell->is_alive()) continue;
      if (lead.oindex != PCC_ANY_INDEX && oterm->get_literal_index() != lead.oindex) continue;
      for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
        for (const PCC_CLUSTERING_CONNECTION* c : group) {
          if (iterm->get_any_usage_as() != c->iport) continue;
          if (c->iindex != PCC_ANY_INDEX && iterm->get_literal_index() != c->iindex) continue;
          // The receiving atom may have no cell in this design, or one of another type than the
          // connection asks for; both are passed over without counting as failure.
          FPP_CELL* dst_cell = m_fpp_design->get_cell_by_payload(iterm->get_atom()->get_id());
          if (dst_cell == nullptr || dst_cell->type() != c->dst_type) continue;
          // The join stands on the left of && so that it still runs after an earlier one has
          // failed; the other way round, the first failure would suppress the rest.
          result = join(src_cell, oterm->get_any_usage_as(), oterm->get_literal_index(), dst_cell, iterm->get_any_usage_as(),
                        iterm->get_literal_index(), info.type(), c->src_type, c->dst_type, nullptr) &&
                   result;
        }
      }
    }
  }
  return result;
}

// Takes one of two paths by cluster type: a non-null type groups the cells and fills the map, a
// null type links their ports and leaves the map untouched. Null source or destination types in
// the connection are replaced by the cells' own types.
bool PCC_MODULE::join(FPP_CELL* src_cell, DB_OUTPUT_PORT_TYPE oport, uint16_t oindex, FPP_CELL* dst_cell, DB_INPUT_PORT_TYPE iport,
                      uint16_t iindex, FPP_SYMBOL cluster_type, FPP_SYMBOL src_type, FPP_SYMBOL dst_type, PCC_CELL_CLUSTER_MAP* cluster_map) {
  if (cluster_type) return cluster_two(src_cell, dst_cell, cluster_type, cluster_map);
  // Linking: the module names the cell types that carry the two ports.
  const FPP_SYMBOL_PAIR src_pair = oport_enum_to_symbol(src_type ? src_type : src_cell->type(), oport, oindex);
  const FPP_SYMBOL_PAIR dst_pair = iport_enum_to_symbol(dst_type ? dst_type : dst_cell->type(), iport, iindex);
  FPP_CELL* src_holder = src_cell->ancestor(src_pair.first);
  FPP_CELL* dst_holder = dst_cell->ancestor(dst_pair.first);
  // A link needs a carrying cell and a port symbol on both sides; if one of the four is missing,
  // nothing is linked and the result is false.
  if (src_holder == nullptr || dst_holder == nullptr || !src_pair.second || !dst_pair.second) return false;
  // Several matching connections can lead to the same pair of ports, so the link is made just
  // once.
  FPP_LINK::create_unless_exists(src_holder, src_pair.second, dst_holder, dst_pair.second, 0);
  return true;
}

// Names are the type text, "~" and a count per type: "X~0", then "X~1". Removing a cluster doesn't
// lower the count, so a name isn't reused until reset_design clears the counts.
FPP_CELL* PCC_MODULE::new_cluster_cell(FPP_SYMBOL type) {
  const int n = m_cluster_counts[type]++;
  return create_cell(type, type.text() + "~" + std::to_string(n));
}

// Brings two cells under one cluster of the type by one of three routes: fold two clusters into
// one, extend the existing cluster, or make a new one. Chained connections therefore grow a single
// cluster: joining a with b and then b with c leaves all three in the first. False means the pair
// couldn't be clustered.
bool PCC_MODULE::cluster_two(FPP_CELL* a, FPP_CELL* b, FPP_SYMBOL type, PCC_CELL_CLUSTER_MAP* cluster_map) {
  FPP_CELL* cluster_a = a->ancestor(type);
  FPP_CELL* cluster_b = b->ancestor(type);
  FPP_CELL* cluster = nullptr;
  if (cluster_a != nullptr && cluster_b != nullptr) {
    cluster = cluster_a;
    if (cluster_a != cluster_b) {
      // Two clusters of the type: the second, a top-level cluster, is folded into the first.
      if (cluster_a->is_ancestor_of(cluster_b) || cluster_b->is_ancestor_of(cluster_a) || cluster_b->parent() != nullptr ||
          !cluster_b->links().empty()) {
        // Nested clusters, or a second cluster that has a parent or links, can't be folded.
        // Nothing has been changed at this point, so both clusters stay as they were.
        return false;
      }
      // The list is copied because moving a child to cluster_a can change cluster_b's own list
      // during the walk.
      const std::vector<FPP_CELL*> children = cluster_b->children();
      for (FPP_CELL* child : children) cluster_a->add_child(child);
      // Requirements go over before cluster_b is removed; otherwise they would be lost with it.
      for (const FPP_REQUIREMENT& r : cluster_b->requirements()) cluster_a->add_requirement(r);
      m_fpp_design->remove_cell(cluster_b);
    }
  } else if (cluster_a != nullptr || cluster_b != nullptr) {
    cluster = cluster_a != nullptr ? cluster_a : cluster_b;
    // The whole hierarchy over the unclustered cell moves in, not the cell alone, so groupings
    // made earlier under other types are kept.
    FPP_CELL* top = (cluster_a != nullptr ? b : a)->top_ancestor();
    if (top->is_ancestor_of(cluster)) return false;  // the cluster would hold its own ancestor
    cluster->add_child(top);
  } else {
    FPP_CELL* top_a = a->top_ancestor();
    FPP_CELL* top_b = b->top_ancestor();
    cluster = new_cluster_cell(type);
    if (cluster == nullptr) return false;
    cluster->add_child(top_a);
    // Both cells can already sit under one top cell, which must then be added only once.
    if (top_b != top_a) cluster->add_child(top_b);
  }
  if (cluster_map != nullptr) {
    (*cluster_map)[a] = cluster;
    (*cluster_map)[b] = cluster;
  }
  return true;
}

// Restrictions nest: each init_restrict needs its own remove_restrict, and the depth returns to 0
// only after the last one. An unmatched removal is reported.
void PCC_MODULE::init_restrict() { ++m_restrict_depth; }

void PCC_MODULE::remove_restrict() {
  PCC_CHECK(m_restrict_depth > 0, "m_restrict_depth > 0");
  --m_restrict_depth;
}

// Copies a set of atoms in two passes: first the atoms with their outputs and parameters, then the
// inputs. A driver inside the set is replaced by its copy, while a driver outside it also feeds
// the copy. Copying a and b, where a drives b, gives a copy of a that drives the copy of b. Copies
// are appended to the caller's list, and a failed creation returns false at once.
bool PCC_MODULE::duplicate_atoms(const std::vector<CDB_ATOM_NODE*>& atoms, std::vector<CDB_ATOM_NODE*>& copies) {
  PCC_CHECK(m_amu != nullptr, "m_amu != NULL");
  std::unordered_map<const CDB_ATOM_NODE*, CDB_ATOM_NODE*> copy_of;
  std::vector<CDB_ATOM_NODE*> made;
  // The caller's list may already hold atoms, so the first copy of this call is at this index, not
  // at 0; it is passed along with each recorded copy.
  const std::size_t first = copies.size();
  for (CDB_ATOM_NODE* atom : atoms) {
    PCC_CHECK(atom != nullptr, "atom != NULL");
    // An atom listed twice is copied once, so copies can be shorter than the input and the two
    // lists needn't match by position.
    if (copy_of.count(atom) != 0) continue;
    std::vector<DB_OUTPUT_PORT_TYPE> ports;
    for (const CDB_ATOM_OTERM* o : atom->get_oterms()) {
      // Ports are passed to create_atom by their bit 0, and the other bits are added afterwards.
      // For a port with bits 0 to 3, that is one entry here and three create_oterm calls.
      if (o->get_literal_index() == 0) ports.push_back(o->get_port_type());
    }
    CDB_ATOM_NODE* copy = m_amu->create_atom(atom->get_atom_type(), ports, atom, "_DUP");
    if (copy == nullptr) return false;
    for (const CDB_ATOM_OTERM* o : atom->get_oterms()) {
      if (o->get_literal_index() != 0) m_amu->create_oterm(copy, o->get_port_type(), o->get_literal_index());
    }
    copy->params() = atom->params();
    copy_of.emplace(atom, copy);
    made.push_back(atom);
    copies.push_back(copy);
    pcc_record_atom_copy(copy->get_string_hpath(), atom->get_string_hpath(), copies[first]->get_string_hpath());
  }
  // Inputs once every copy exists, so connections inside the set go between copies.
  for (CDB_ATOM_NODE* atom : made) {
    CDB_ATOM_NODE* copy = copy_of.at(atom);
    for (const CDB_ATOM_ITERM* in : atom->get_iterms()) {
      CDB_ATOM_ITERM* copy_in = m_amu->get_or_create_iterm(copy, in->get_any_usage_as(), in->get_literal_index());
      if (copy_in == nullptr) continue;
      copy_in->set_inverted(in->is_inverted());
      if (CDB_ATOM_OTERM* src = in->get_source(); src != nullptr) {
        auto it = copy_of.find(src->get_atom());
        // The copied driver is found by port type and literal index, which works because the first
        // pass gave each copy the same outputs as its original.
        CDB_ATOM_OTERM* copy_src = it == copy_of.end() ? src : it->second->get_output_term_by_type(src->get_port_type(), src->get_literal_index());
        m_amu->connect(copy_src, copy_in);
      } else if (in->is_tied()) {
        m_amu->tie(copy_in, in->get_tie());
      }
    }
  }
  return true;
}

// The reverse of create_cell for an atom: the payload is looked up as an atom id in the current
// netlist. Clusters have no payload and give null, as does a missing netlist.
CDB_ATOM_NODE* PCC_MODULE::get_atom_from_fpp_cell(const FPP_CELL* cell) {
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  if (cell == nullptr || netlist == nullptr || cell->payload() == FPP_NO_PAYLOAD) return nullptr;
  return netlist->find_atom(static_cast<CDB_ATOM_ID>(cell->payload()));
}

int PCC_MODULE::get_gid_from_fpp_rr_node(const FPP_RR_NODE* node) { return node != nullptr ? node->gid() : FPP_NO_GID; }

void PCC_MODULE::reset_design() {
  // The index goes first, since its pointers belong to the old design. Comparing addresses alone
  // wouldn't be enough to detect the change, because a new design may be allocated at the old
  // address.
  m_source_index = SOURCE_INDEX();
  m_fpp_design = std::make_unique<FPP_DESIGN>();
  // With the counts cleared, cluster names in the new design start at "~0" again.
  m_cluster_counts.clear();
}
