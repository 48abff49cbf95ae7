/*
 * Shared helpers for the transceiver modules: walks over the atom netlist, the cell design and the
 * routing graph, queries about the current part, rule checks that post messages, and netlist edits
 * made through AMM_ATOM_MOD_UTILITY. They are largely independent of each other and keep no state
 * beyond two configuration options cached in function statics. The design checks report what the
 * user can correct and answer false, while broken assumptions of the program go to HSSI_ASSERT or
 * hssi_internal_error. Helpers that disconnect fan-outs gather the loads first, since
 * disconnecting edits the lists being walked.
 */
#include "periph/hssi/hssi_utils.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <tuple>
#include <unordered_set>

#include "host/assign/acf.h"
#include "host/assign/hdb.h"
#include "host/base/cfg.h"
#include "host/device/dev_die_info.h"
#include "host/device/dev_device.h"
#include "host/netlist/wys_info.h"
#include "host/netlist/cga.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_kv.h"
#include "host/netlist/amm.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "host/fpp/fpp_module.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_reconfig_op.h"

#define HSSI_SOURCE "periph/hssi/hssi_utils"

// Hands the variable arguments on as a va_list, so the format and its arguments must agree as they
// do for printf.
int hssi_debug_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = msg_local_vdebug(HSSI_DOMAIN, 2, format, args);
  va_end(args);
  return result;
}

// Takes the pointer by reference and nulls it, so a second call on the same variable deletes null,
// which does nothing.
void hssi_delete_msg(MSG_POST*& msg) {
  delete msg;
  msg = nullptr;
}

FPP_SYMBOL hssi_dev_element_to_symbol(DEV_ELEMENT_ENUM element) {
  return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
}

// ---------------------------------------------------------------------------------------------
// Atom netlist walks

void hssi_get_atom_destinations(const CDB_ATOM_NODE* current_atom, HSSI_ATOM_SET& atom_dsts,
                                DB_OUTPUT_PORT_TYPE oport_type, DB_INPUT_PORT_TYPE iport_type,
                                const CUT_ATOM_FILTER& filter) {
  HSSI_ASSERT(current_atom);
  // The set must arrive empty: the answer then holds the destinations of this one atom and not
  // leftovers of an earlier call.
  HSSI_ASSERT(atom_dsts.empty());
  for (const CDB_ATOM_OTERM* oterm : current_atom->get_oterms()) {
    if (oterm == nullptr || !cdb_is_connected(oterm, CDB_TRAVERSE)) continue;
    // DB_MAX_OUTPUT_PORT_TYPE switches the output filter off, as DB_MAX_INPUT_PORT_TYPE does for
    // the loads below.
    if (oport_type != DB_MAX_OUTPUT_PORT_TYPE && !oterm->is_used_as(oport_type)) continue;
    for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
      if (!iterm->is_connected() || iterm->is_vcc() || iterm->is_gnd()) continue;
      if (iport_type != DB_MAX_INPUT_PORT_TYPE && !iterm->is_used_as(iport_type)) continue;
      CDB_ATOM_NODE* atom = iterm->get_atom();
      // An atom reached through several inputs is entered once, as the result is a set. An empty
      // filter accepts every atom; testing it first matters because calling an empty std::function
      // throws.
      if (atom != nullptr && (!filter || filter(atom))) atom_dsts.insert(atom);
    }
  }
}

CDB_ATOM_NODE* hssi_get_atom_via_atom_iterm_oterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport_type,
                                                  DB_OUTPUT_PORT_TYPE oport_type, bool traverse,
                                                  uint16_t iport_index) {
  // The index and the traverse flag change places between this signature and the called one. Both
  // types convert to each other silently, so a mix-up here would still compile.
  return CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(atom, iport_type, oport_type, iport_index, traverse);
}

CDB_ATOM_NODE* hssi_get_atom_via_atom_oterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport_type) {
  return CUT_ATOM_UTIL::get_atom_via_atom_oterm(atom, oport_type, 0);
}

CDB_ATOM_NODE* hssi_get_atom_via_driver_atom_iterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport_type,
                                                   DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE iport_type) {
  return CUT_ATOM_UTIL::get_atom_via_driver_atom_iterm(atom, oport_type, element, iport_type);
}

CDB_ATOM_NODE* hssi_get_atom_via_iterm_oterm(const CDB_ATOM_ITERM* iterm) {
  return CUT_ATOM_UTIL::get_atom_via_iterm_oterm(iterm, DB_MAX_OUTPUT_PORT_TYPE);
}

CDB_ATOM_NODE* hssi_get_atom_via_oterm_iterm(const CDB_ATOM_OTERM* oterm, DB_INPUT_PORT_TYPE iport_type,
                                             const CUT_ATOM_FILTER& filter) {
  return CUT_ATOM_UTIL::get_atom_via_oterm_iterm(oterm, iport_type, filter);
}

// ---------------------------------------------------------------------------------------------
// Queries of the current part

namespace {

// The current part when the device has basic and part information and the part is not the
// generic one.
bool current_specific_part(DEV_PART_ENUM* part) {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  // A device that is missing or only partly described counts as having no specific part, which
  // lets the callers fall back to their NONE value instead of failing.
  if (device == nullptr || device->get_basic_info() == nullptr || device->get_part_info() == nullptr) return false;
  *part = device->get_part_info()->get_part();
  return *part != DEV_PART_GENERIC;
}

// Takes plain integers so that enumerations of different types, such as speed grades and family
// variants, can share it.
bool is_one_of(int value, std::initializer_list<int> values) {
  for (int v : values)
    if (v == value) return true;
  return false;
}

}  // namespace

DEV_FAMILY_VARIANT_ENUM hssi_get_family_variant() {
  DEV_PART_ENUM part = DEV_PART_GENERIC;
  return current_specific_part(&part) ? DEV_PART_MANAGER::get_family_variant_of(part) : DEV_FAMILY_VARIANT_NONE;
}

DEV_SPEED_GRADE_ENUM hssi_get_speed_grade() {
  DEV_PART_ENUM part = DEV_PART_GENERIC;
  return current_specific_part(&part) ? DEV_PART_MANAGER::get_speed_of(part) : DEV_SPEED_GRADE_NONE;
}

void hssi_get_speed_grade_string(std::string& speed_grade) {
  const char* text = dstr_get_user_string(hssi_get_speed_grade());
  // A std::string must not be assigned from a null pointer, so a grade without a text becomes the
  // empty string.
  speed_grade = text != nullptr ? text : "";
}

DTM_TIMING_INFO* hssi_get_timing_info() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  return device != nullptr ? device->get_timing_info() : nullptr;
}

bool hssi_speed_grade_allows_extended_hrb_range() {
  // Includes both grades, 2 and 7, that hssi_is_dash_one_speed_grade() accepts; a dash-one part
  // thus passes this test too.
  return is_one_of(hssi_get_speed_grade(), {2, 3, 7, 8, 13, 17});
}

bool hssi_is_dash_one_speed_grade(bool skip) {
  // With skip set the answer is false without looking at the device at all.
  if (skip) return false;
  return is_one_of(hssi_get_speed_grade(), {2, 7});
}

bool hssi_is_restricted_family_variant() { return is_one_of(hssi_get_family_variant(), {12, 13, 15, 16}); }

// True for an engineering sample of a device in a fixed number range. A missing device or missing
// basic information is an internal error, whereas missing part information or a generic part only
// gives false.
bool hssi_is_affected_es_device() {
  const DEV_DEVICE* m_dev_device = DMGR_UTILITY::get_current_device();
  if (m_dev_device == nullptr) hssi_internal_error("m_dev_device != NULL", HSSI_SOURCE, __LINE__);
  const DEV_BASIC_INFO* m_dev_basic_info = m_dev_device->get_basic_info();
  if (m_dev_basic_info == nullptr) hssi_internal_error("m_dev_basic_info != NULL", HSSI_SOURCE, __LINE__);
  const int device = m_dev_basic_info->get_device_enum();
  // Both ends belong to the range: 493 and 503 go on to the part test, 492 and 504 do not.
  if (device < 493 || device > 503) return false;
  const DEV_PART_INFO* part_info = m_dev_device->get_part_info();
  if (part_info == nullptr || part_info->get_part() == DEV_PART_GENERIC) return false;
  return DEV_PART_MANAGER::test_part_trait_of(part_info->get_part(), DEV_PART_TRAIT_ENGINEERING_SAMPLE);
}

bool hssi_is_tv_production_part() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_part_info() == nullptr || device->get_basic_info() == nullptr) return false;
  // Compares with this single family, so the RW and RK families give false here although they
  // share the TV utility.
  if (device->get_basic_info()->get_family_enum() != DEV_FAMILY_TERMOLAV) return false;
  return !DEV_PART_MANAGER::test_part_trait_of(device->get_part_info()->get_part(), DEV_PART_TRAIT_ENGINEERING_SAMPLE);
}

// ---------------------------------------------------------------------------------------------
// Cells, links and routing nodes

void hssi_add_children_to_cluster(FPP_CELL* cluster_cell, const std::vector<FPP_CELL*>& cells) {
  HSSI_ASSERT(cluster_cell != NULL);
  for (FPP_CELL* child_cell : cells) {
    HSSI_ASSERT(child_cell != NULL);
    cluster_cell->add_child(child_cell);
  }
}

// Overwrites each entry in place, keeping length and order. Two cells below the same ancestor
// leave that ancestor in the list twice, and a cell without such an ancestor fails the assertion.
void hssi_replace_cells_by_ancestors(std::vector<FPP_CELL*>* cell_list, FPP_SYMBOL type) {
  HSSI_ASSERT(cell_list != NULL);
  for (FPP_CELL*& cell : *cell_list) {
    FPP_CELL* cluster_cell = cell != nullptr ? cell->ancestor(type) : nullptr;
    HSSI_ASSERT(cluster_cell != NULL);
    cell = cluster_cell;
  }
}

void hssi_collect_ancestor_cells(std::vector<FPP_CELL*>* cluster_cell_list, const std::vector<FPP_CELL*>& cell_list,
                                 FPP_SYMBOL type) {
  // The two lists must differ: appending to the vector being iterated could reallocate it and
  // invalidate the loop's iterators.
  HSSI_ASSERT(cluster_cell_list != NULL && cluster_cell_list != &cell_list);
  for (const FPP_CELL* cell : cell_list) {
    FPP_CELL* cluster_cell = cell != nullptr ? cell->ancestor(type) : nullptr;
    // Cells without such an ancestor are passed over here, where hssi_replace_cells_by_ancestors()
    // would assert. Found ancestors are appended without removing duplicates.
    if (cluster_cell != nullptr) cluster_cell_list->push_back(cluster_cell);
  }
}

// Appends the cells that the given port drives, restricted to one cell type and one input port.
// Existing entries of dst_cells are kept, and a cell reached by two links is entered twice, so
// callers that need distinct cells must filter the result as hssi_check_duplex_partners() does.
void hssi_find_link_destinations(const FPP_CELL* src_cell, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_cell_type,
                                 FPP_SYMBOL dst_port_type, std::vector<FPP_CELL*>& dst_cells) {
  HSSI_ASSERT(src_cell != NULL);
  HSSI_ASSERT(src_port_type != FPP_NULL);
  HSSI_ASSERT(dst_cell_type != FPP_NULL && dst_port_type != FPP_NULL);
  for (const FPP_LINK* link : src_cell->get_links(src_port_type)) {
    // The source end is compared as well, so that a link counts only when this cell and port drive
    // it.
    if (link->source_cell() == src_cell && link->source_port() == src_port_type &&
        link->destination_port() == dst_port_type && link->destination_cell()->type() == dst_cell_type)
      dst_cells.push_back(link->destination_cell());
  }
}

void hssi_find_link_destinations_of_cells(const std::vector<FPP_CELL*>& src_cells, FPP_SYMBOL src_port_type,
                                          FPP_SYMBOL dst_cell_type, FPP_SYMBOL dst_port_type,
                                          std::vector<FPP_CELL*>& dst_cells) {
  for (const FPP_CELL* cell : src_cells)
    hssi_find_link_destinations(cell, src_port_type, dst_cell_type, dst_port_type, dst_cells);
}

// Mirror image of hssi_find_link_destinations(): here the given cell must be the destination, and
// the driving cells are appended, again without removing duplicates.
void hssi_find_link_sources(const FPP_CELL* dst_cell, FPP_SYMBOL dst_port_type, FPP_SYMBOL src_cell_type,
                            FPP_SYMBOL src_port_type, std::vector<FPP_CELL*>& src_cells) {
  HSSI_ASSERT(dst_cell != NULL);
  HSSI_ASSERT(dst_port_type != FPP_NULL);
  HSSI_ASSERT(src_cell_type != FPP_NULL && src_port_type != FPP_NULL);
  for (const FPP_LINK* link : dst_cell->get_links(dst_port_type)) {
    if (link->destination_cell() == dst_cell && link->destination_port() == dst_port_type &&
        link->source_port() == src_port_type && link->source_cell()->type() == src_cell_type)
      src_cells.push_back(link->source_cell());
  }
}

void hssi_find_link_sources_of_cells(const std::vector<FPP_CELL*>& dst_cells, FPP_SYMBOL dst_port_type,
                                     FPP_SYMBOL src_cell_type, FPP_SYMBOL src_port_type,
                                     std::vector<FPP_CELL*>& src_cells) {
  for (const FPP_CELL* cell : dst_cells)
    hssi_find_link_sources(cell, dst_port_type, src_cell_type, src_port_type, src_cells);
}

std::vector<FPP_LINK*> hssi_links_entering(FPP_CELL* cell, FPP_SYMBOL port) {
  HSSI_ASSERT(cell != NULL);
  std::vector<FPP_LINK*> out;
  std::vector<FPP_CELL*> members;
  // FPP_NULL as the type asks for descendants of all types.
  cell->get_descendants(FPP_NULL, members);
  for (FPP_CELL* member : members) {
    for (FPP_LINK* link : member->get_links(port)) {
      // A link is taken at its destination member only. One that runs between two members is
      // therefore listed once, not once for each end, and links leaving the members are dropped.
      if (link->destination_cell() == member && link->destination_port() == port) out.push_back(link);
    }
  }
  return out;
}

// Counts the nodes of a route whose routing element has the given element type and base name. A
// missing name is an error even without route information, because it is tested first; without
// route information the count is 0.
int hssi_count_route_elements(const DYGR_ROUTE_INFO* route_info, const std::vector<FPP_RR_NODE*>& route, DEV_ELEMENT_ENUM element, const char* name) {
  if (name == nullptr) hssi_internal_error("re_type_name != NULL", HSSI_SOURCE, __LINE__);
  if (route_info == nullptr) return 0;
  int count = 0;
  for (const FPP_RR_NODE* node : route) {
    const int gid = PCC_MODULE::get_gid_from_fpp_rr_node(node);
    // Nodes without a global id have no route record to look up.
    if (gid == FPP_NO_GID || gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    const DYGR_ROUTE_RECORD record = route_info->get_route_record(gid);
    if (!record || route_info->get_blc_element(record.get_element_type()) != element) continue;
    std::string re_name = route_info->get_blc_identifiers(record.get_element_type(), record.get_index());
    const std::size_t bracket = re_name.find('[');
    // Drops the index part, so that all members of a bus compare equal to its base name: a name
    // like NODE[3] is cut to NODE. The comparison below ignores case.
    if (bracket != std::string::npos) re_name.resize(bracket);
    if (gen_stricmp(re_name.c_str(), name) == 0) ++count;
  }
  return count;
}

// Answers the first atom found among the location's cells, or null when no cell there has one.
CDB_ATOM_NODE* hssi_get_atom_at_location(const FPP_LOCATION* location) {
  HSSI_ASSERT(location != NULL);
  for (const FPP_CELL* cell : location->get_cells()) {
    if (CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell)) return atom;
  }
  return nullptr;
}

int hssi_get_first_rr_node_gid(const std::vector<FPP_RR_NODE*>& rr_nodes) {
  for (const FPP_RR_NODE* node : rr_nodes) {
    int gid = PCC_MODULE::get_gid_from_fpp_rr_node(node);
    if (gid != -1) return gid;
  }
  return -1;
}

int hssi_get_rr_node_gid(const FPP_RR_NODE* rr_node) {
  if (rr_node == nullptr) return -1;
  int gid = PCC_MODULE::get_gid_from_fpp_rr_node(rr_node);
  if (gid != -1) return gid;
  // Looks back one level only: a node without an id takes the id of its first fan-in node that has
  // one, and the fan-in of those nodes is not searched. The result is -1 when none has an id.
  return hssi_get_first_rr_node_gid(rr_node->fanin());
}

// Orders blocks by x, then y, then sub-location. A block at (3, 9) comes before one at (4, 1)
// because x decides first, and two blocks at equal coordinates are not less than each other, as
// sorting requires. Both ids must name existing blocks.
bool hssi_block_location_less(const DYGR_PLACE_INFO* place_info, int gid_a, int gid_b) {
  HSSI_ASSERT(place_info != NULL);
  const DYGR_PLACE_BLOCK* a = place_info->get_block(gid_a);
  const DYGR_PLACE_BLOCK* b = place_info->get_block(gid_b);
  HSSI_ASSERT(a != NULL && b != NULL);
  if (a->x != b->x) return a->x < b->x;
  if (a->y != b->y) return a->y < b->y;
  return a->sub_location < b->sub_location;
}

// ---------------------------------------------------------------------------------------------
// Assignments and values

void hssi_get_global_assignment_flags(ACF_VARIABLE_TYPE_ENUM variable, bool& is_set, bool& value) {
  ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
  // Without an open project, or when the lock cannot be had below, both outputs stay untouched, so
  // callers must initialise them.
  if (acf == nullptr || !acf->is_project_open()) return;
  ACF_REVISION_MANAGER* revision = acf->get_revision_manager();
  bool took_lock = false;
  // Locks only when nobody holds the read lock yet and remembers having done so; a lock that the
  // caller already held must survive this function.
  if (!revision->is_read_locked()) {
    took_lock = revision->read_lock();
    if (!revision->is_read_locked()) return;
  }
  // An assignment that exists but is empty counts as not set. The boolean value is read in either
  // case.
  is_set = revision->has_global_assignment(variable) && !revision->get_global_assignment(variable).empty();
  value = revision->get_global_bool_assignment(variable);
  if (took_lock) revision->read_unlock();
}

void hssi_convert_big_time_unit(BIG_TIME& time) {
  switch (time.get_unit()) {
    case BIG_TIME::KBPS:
    case BIG_TIME::MBPS:
    case BIG_TIME::GBPS: {
      // A serial data rate is clocked on both edges: the clock runs at half the rate, and a rate
      // in Mbps is the clock's frequency in MHz.
      BIG_TIME half = BIG_TIME::from_base(time.get_time_value() / 2, BIG_TIME::MBPS);
      // The halved rate is printed as a bare number in Mbps and read back as MHz. For 10 Gbps the
      // half is 5 Gbps, the text is 5000 and the result is 5000 MHz. Printing at the unit's
      // maximum precision keeps digits that a shorter text would round away.
      time = BIG_TIME(half.to_string_without_unit(BIG_TIME::MBPS, BIG_TIME::max_precision(BIG_TIME::MBPS)),
                      BIG_TIME::MHZ);
      break;
    }
    case BIG_TIME::HZ:
    case BIG_TIME::KHZ:
    case BIG_TIME::GHZ:
      // The same frequency shown in MHz (converted by value, not relabelled).
      time.set_unit(BIG_TIME::MHZ);
      break;
    // A value already in MHz lands here and stays as it is.
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Merge-log group

void PCC_MERGE_LOG_GROUP::add_log(PCC_MERGE_LOG* log) {
  HSSI_ASSERT(log != NULL);
  m_logs.push_back(log);
}

void PCC_MERGE_LOG_GROUP::update_cells_to_merge(PCC_MODULE* module, const std::vector<FPP_CELL*>& cells) {
  for (PCC_MERGE_LOG* log : m_logs) log->update_cells_to_merge(module, cells);
}

void PCC_MERGE_LOG_GROUP::update_merged_cell(PCC_MODULE* module, FPP_CELL* merged) {
  for (PCC_MERGE_LOG* log : m_logs) log->update_merged_cell(module, merged);
}

FPP_CELL* hssi_first_link_destination_other_than_self(const FPP_CELL* cell, FPP_SYMBOL port) {
  if (cell == nullptr) return nullptr;
  for (const FPP_LINK* link : cell->get_links(port)) {
    // Skips links that arrive at the cell and links that loop back to it.
    if (link->source_cell() == cell && link->destination_cell() != cell) return link->destination_cell();
  }
  return nullptr;
}

// Finds the closest slave on each side of the master along y. The caller must preset the
// distances, above to a large positive number and below to a large negative one, because they are
// only ever narrowed. With the master at y 10 and slaves at 13, 12 and 7, above ends as the slave
// at 12 with distance 2 and below as the one at 7 with distance -3. The master must already have a
// location.
void hssi_find_nearest_slave_cgbs(const FPP_CELL* master, const std::vector<FPP_CELL*>& slaves, FPP_SYMBOL tx_channel_type, const char* source,
                                  HSSI_NEAREST_SLAVE_CGBS* nearest) {
  const FPP_LOCATION* master_location = master->location();
  for (FPP_CELL* slave : slaves) {
    if (slave == master) continue;
    if (slave->ancestor(tx_channel_type) == nullptr) hssi_internal_error("Expect slave CGB to have a HSSI_TX_CHANNEL_CLUSTER ancestor", source, __LINE__);
    const FPP_LOCATION* slave_location = slave->location();
    if (slave_location == nullptr) hssi_internal_error("slave_location != NULL", source, __LINE__);
    if (slave_location->x() != master_location->x()) hssi_internal_error("Expect master and slave CGB to be on the same side of the FPGA", source, __LINE__);
    const int d = slave_location->y() - master_location->y();
    if (d == 0) hssi_internal_error("Do not expected master and slave CGB to be colocated at this point in the flow", source, __LINE__);
    // Strict comparisons let the first of two equally distant slaves win. Distances below the
    // master are negative, so the nearer slave there has the greater value.
    if (d > 0 && d < nearest->above_distance) {
      nearest->above_distance = d;
      nearest->above = slave;
    } else if (d < 0 && d > nearest->below_distance) {
      nearest->below_distance = d;
      nearest->below = slave;
    }
  }
}

void hssi_copy_incoming_links(FPP_CELL* original, FPP_CELL* copy) {
  // Works on a copy of the list, as the links created in the loop could change the original's own
  // list when a link starts at that same cell.
  const std::vector<FPP_LINK*> links = original->links();
  for (const FPP_LINK* link : links) {
    if (link->destination_cell() != original) continue;
    FPP_LINK::create_unless_exists(link->source_cell(), link->source_port(), copy, link->destination_port(), 0);
    // The restrictions on the port go along with the link, so the copy accepts the same ports as
    // the original.
    copy->set_compatible_port_restrictions(link->destination_port(), original->port_restrictions(link->destination_port()));
  }
}

bool hssi_element_user_string(const DEV_DEVICE* device, DEV_ELEMENT_ENUM element, std::string* text) {
  const DEV_BASIC_INFO* basic = device != nullptr ? device->get_basic_info() : nullptr;
  const DEV_ELEMENT_DESC* desc = basic != nullptr ? basic->get_element_by_enum(element) : nullptr;
  constexpr int k_element_user_string = 2;
  // The text is left alone when the device, the element or its string is missing; callers must
  // look at the answer before using it.
  if (desc == nullptr || !desc->is_valid_string_enum(k_element_user_string)) return false;
  *text = desc->get_string_data(k_element_user_string);
  return true;
}

namespace {

// Takes a snapshot of the fan-out, which stays valid while the caller disconnects the very loads
// it lists.
std::vector<CDB_ATOM_ITERM*> loads_of_oterm(const CDB_ATOM_OTERM* oterm) {
  std::vector<CDB_ATOM_ITERM*> loads;
  for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) loads.push_back(iterm);
  return loads;
}

}  // namespace

// Hands the loads of one PLL atom over to the matching outputs of another, matched by port type
// and index. The other atom itself is not deleted here.
void hssi_move_pll_fanouts(AMM_ATOM_MOD_UTILITY* amu, CDB_ATOM_NODE* kept, CDB_ATOM_NODE* other) {
  for (const CDB_ATOM_OTERM* oterm : std::vector<CDB_ATOM_OTERM*>(other->get_oterms())) {
    if (oterm == nullptr) continue;
    const std::vector<CDB_ATOM_ITERM*> loads = loads_of_oterm(oterm);
    CDB_ATOM_OTERM* kept_oterm = kept->get_output_term_by_type(oterm->get_port_type(), oterm->get_port_index());
    if (kept_oterm == nullptr) {
      // The kept atom has no such output, so these loads have no new driver to go to and are left
      // unconnected.
      for (CDB_ATOM_ITERM* load : loads) amu->disconnect(load);
      continue;
    }
    std::vector<CDB_ATOM_ITERM*> moved;
    for (CDB_ATOM_ITERM* load : loads) {
      if (load->get_atom() == other) {
        // A load on the other atom itself is internal feedback. Moving it would make the kept atom
        // drive the atom being replaced.
        amu->disconnect(load);
      } else {
        moved.push_back(load);
      }
    }
    if (!moved.empty()) amu->connect(kept_oterm, moved);
  }
}

// A driver without any loads also answers true, since nothing contradicts the claim.
bool hssi_drives_only(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load) {
  for (const CDB_ATOM_OTERM* oterm : driver->get_oterms()) {
    if (oterm == nullptr) continue;
    for (const CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
      if (iterm->get_atom() != load) return false;
    }
  }
  return true;
}

void hssi_disconnect_fanouts(AMM_ATOM_MOD_UTILITY* amu, const CDB_ATOM_NODE* atom) {
  for (const CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
    if (oterm == nullptr) continue;
    for (CDB_ATOM_ITERM* load : loads_of_oterm(oterm)) amu->disconnect(load);
  }
}

// Compares the number of cells of a type with the number of locations the device offers for it.
// This is a count only: it does not show that a legal placement exists. With 5 cells and 4
// locations the check fails and the message carries both numbers.
bool hssi_check_block_capacity(FPP_MODULE* module, const FPP_DESIGN* design, const FPP_DEVICE* device, FPP_SYMBOL blk_type, CUT_MSGR* msgr,
                               const char* source) {
  const std::vector<FPP_CELL*>& cells = design->get_cells(blk_type);
  for (const FPP_CELL* cell : cells) HSSI_ASSERT(cell != NULL);
  const int needed = static_cast<int>(cells.size());
  // Returns before the device is asked, so a type the design does not use passes even where the
  // device has no such location.
  if (needed == 0) return true;
  const int available = static_cast<int>(device->get_locations(blk_type).size());
  if (available >= needed) return true;
  std::string blk_type_name;
  if (!module->user_type(blk_type, &blk_type_name)) hssi_internal_error("user_type(blk_type, blk_type_name)", source, __LINE__);
  hssi_debug_printf("Design requires %d %s but the device only has %d locations", needed, blk_type_name.c_str(), available);
  // The message is added to the caller's collector when there is one; without it the shortage
  // shows only in the debug output and the answer.
  if (msgr != nullptr) msgr->add(hssi_make_msg_block_capacity_exceeded(needed, blk_type_name, available));
  return false;
}

namespace {
// The user's name of a channel cluster: the path of its first member with an atom (the cluster's
// name when none has one).
std::string channel_user_name(const FPP_CELL* channel) {
  std::vector<FPP_CELL*> members;
  channel->get_descendants(FPP_NULL, members);
  for (const FPP_CELL* member : members) {
    if (const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(member)) return atom->get_string_hpath();
  }
  return channel->name();
}

std::string cell_user_name(const FPP_CELL* cell) {
  const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  return atom != nullptr ? atom->get_string_hpath() : cell->name();
}
}  // namespace

std::vector<const FPP_CELL*> hssi_tx_channels_without_one_cgb(const FPP_DESIGN* design, FPP_SYMBOL tx_channel_type, FPP_SYMBOL cgb_type) {
  std::vector<const FPP_CELL*> channels;
  for (const FPP_CELL* channel : design->get_cells(tx_channel_type)) {
    // The design's list can still hold cells that are no longer alive, and these must not be
    // reported.
    if (!channel->is_alive()) continue;
    std::vector<FPP_CELL*> cgbs;
    channel->get_descendants(cgb_type, cgbs);
    // No CGB at all is as much an offence as two or more. hssi_check_tx_channels_have_cgb() tells
    // the cases apart by counting again.
    if (cgbs.size() != 1) channels.push_back(channel);
  }
  return channels;
}

bool hssi_check_tx_channels_have_cgb(const FPP_DESIGN* design, FPP_SYMBOL tx_channel_type, FPP_SYMBOL cgb_type, FPP_SYMBOL ser_type) {
  const std::vector<const FPP_CELL*> channels = hssi_tx_channels_without_one_cgb(design, tx_channel_type, cgb_type);
  for (const FPP_CELL* channel : channels) {
    std::vector<FPP_CELL*> cgbs;
    channel->get_descendants(cgb_type, cgbs);
    MSG_POST* msg = nullptr;
    if (cgbs.size() >= 2) {
      // A channel with three or more CGBs gets the same single message, which names the first two.
      msg = hssi_make_msg_tx_channel_two_cgbs(channel_user_name(channel), cell_user_name(cgbs[0]), cell_user_name(cgbs[1]));
    } else {
      // Chooses the cell to name in the message: the serialiser if it has an atom, else the first
      // member with an atom, else the channel cluster itself. An atom gives a path that the user
      // can find in the design.
      const FPP_CELL* named = channel->descendant(ser_type);
      if (named == nullptr || PCC_MODULE::get_atom_from_fpp_cell(named) == nullptr) {
        std::vector<FPP_CELL*> members;
        channel->get_descendants(FPP_NULL, members);
        const auto with_atom = std::find_if(members.begin(), members.end(), [](const FPP_CELL* c) { return PCC_MODULE::get_atom_from_fpp_cell(c) != nullptr; });
        named = with_atom != members.end() ? *with_atom : channel;
      }
      msg = hssi_make_msg_unclustered_hssi_cell(cell_user_name(named), pcc_user_text(named->type()));
    }
    msg->post();
    delete msg;
  }
  return channels.empty();
}

namespace {

// Posts `make`'s message for each channel of `channel_type` that holds two blocks of one of
// `block_types`, naming the channel and two of them; answers whether there was none.
bool check_channels_hold_one_of_each(const FPP_DESIGN* design, FPP_SYMBOL channel_type, std::initializer_list<FPP_SYMBOL> block_types,
                                     MSG_POST* (*make)(const std::string&, const std::string&, const std::string&, const std::string&)) {
  bool ok = true;
  for (const FPP_CELL* channel : design->get_cells(channel_type)) {
    if (!channel->is_alive()) continue;
    for (FPP_SYMBOL type : block_types) {
      std::vector<FPP_CELL*> blocks;
      channel->get_descendants(type, blocks);
      if (blocks.size() < 2) continue;
      MSG_POST* msg = make(channel_user_name(channel), pcc_user_text(type), cell_user_name(blocks[0]), cell_user_name(blocks[1]));
      msg->post();
      delete msg;
      ok = false;
      // One message per channel is enough: after the first block type found twice, the remaining
      // types of this channel are not examined.
      break;
    }
  }
  return ok;
}

}  // namespace

bool hssi_check_tx_channels_hold_one_transmitter(const FPP_DESIGN* design, FPP_SYMBOL tx_channel_type,
                                                 std::initializer_list<FPP_SYMBOL> block_types) {
  return check_channels_hold_one_of_each(design, tx_channel_type, block_types, &hssi_make_msg_tx_channel_two_transmitters);
}

bool hssi_check_rx_channels_hold_one_receiver(const FPP_DESIGN* design, FPP_SYMBOL rx_channel_type,
                                              std::initializer_list<FPP_SYMBOL> block_types) {
  return check_channels_hold_one_of_each(design, rx_channel_type, block_types, &hssi_make_msg_rx_channel_two_receivers);
}

// Checks that no channel is linked to two different partners, in both directions: transmitters
// towards receivers first, then receivers towards transmitters. A transmitter linked to receivers
// A and B is reported with both names, while two links to A alone are fine.
bool hssi_check_duplex_partners(const FPP_DESIGN* design, FPP_SYMBOL tx_type, FPP_SYMBOL rx_type, FPP_SYMBOL tx_out, FPP_SYMBOL rx_in,
                                FPP_SYMBOL rx_out, FPP_SYMBOL tx_in) {
  bool ok = true;
  for (const auto& [type, out, other, in] : {std::tuple{tx_type, tx_out, rx_type, rx_in}, std::tuple{rx_type, rx_out, tx_type, tx_in}}) {
    for (const FPP_CELL* channel : design->get_cells(type)) {
      std::vector<FPP_CELL*> partners;
      hssi_find_link_destinations(channel, out, other, in, partners);
      // Several links to the same partner collapse to one entry, and a link back to the channel
      // itself does not count.
      std::vector<const FPP_CELL*> distinct;
      for (const FPP_CELL* partner : partners)
        if (partner != channel && std::find(distinct.begin(), distinct.end(), partner) == distinct.end()) distinct.push_back(partner);
      if (distinct.size() < 2) continue;
      MSG_POST* msg = hssi_make_msg_duplex_channel_two_partners(channel_user_name(channel), channel_user_name(distinct[0]),
                                                                channel_user_name(distinct[1]));
      msg->post();
      delete msg;
      ok = false;
    }
  }
  return ok;
}

// The two atoms can differ, because the walk may enter the ring from a chain outside it: the first
// is where the walk began, the second is the atom it met again.
void hssi_post_pcs_bonding_chain_ring(const CDB_ATOM_NODE* start, const CDB_ATOM_NODE* back_to) {
  MSG_POST* msg = hssi_make_msg_pcs_bonding_chain_ring(start->get_string_hpath(), back_to->get_string_hpath());
  msg->post();
  delete msg;
}

// Reports each cell that sits in no cluster of the given type, named by its atom's path or,
// without an atom, by the cell's own name. Every offending cell gets its message before the
// function answers.
bool hssi_check_lanes_in_channels(const std::vector<FPP_CELL*>& cells, FPP_SYMBOL type) {
  bool ok = true;
  for (const FPP_CELL* cell : cells) {
    if (cell->ancestor(type) != nullptr) continue;
    const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom != nullptr ? atom->get_string_hpath() : cell->name(), pcc_user_text(cell->type()));
    msg->post();
    delete msg;
    ok = false;
  }
  return ok;
}

// Looks for rings among atoms chained through either bonding input by walking upstream from each
// atom to the driver of its input. If B drives A, C drives B and B drives C, the walk from A
// passes A, B and C, then meets B again and reports a ring starting at A and returning to B.
bool hssi_check_pcs_bonding_self_drive(const FPP_DESIGN* design, FPP_SYMBOL pcs_type, DB_INPUT_PORT_TYPE iport1, DB_INPUT_PORT_TYPE iport2) {
  bool ok = true;
  // Shared by both inputs, unlike the set of finished atoms, so that a ring found again through
  // the second input is not reported twice.
  std::unordered_set<const CDB_ATOM_NODE*> reported;
  for (const DB_INPUT_PORT_TYPE iport : {iport1, iport2}) {
    // Each atom is walked through once per input: a walk ends at a chain's end, at an atom an
    // earlier walk passed, or at an atom it passed itself (a ring).
    std::unordered_set<const CDB_ATOM_NODE*> done;
    for (const FPP_CELL* cell : design->get_cells(pcs_type)) {
      const CDB_ATOM_NODE* start = PCC_MODULE::get_atom_from_fpp_cell(cell);
      if (start == nullptr || done.count(start) != 0) continue;
      std::unordered_set<const CDB_ATOM_NODE*> walk;
      for (const CDB_ATOM_NODE* atom = start; atom != nullptr && done.count(atom) == 0;) {
        // A failed insertion means that this same walk has already passed the atom, which proves a
        // ring. Without this test the loop would never end.
        if (!walk.insert(atom).second) {
          if (reported.count(start) == 0 && reported.count(atom) == 0) hssi_post_pcs_bonding_chain_ring(start, atom);
          // The whole walk is marked, including atoms that only lead into the ring, and the check
          // fails even when the message was held back.
          reported.insert(walk.begin(), walk.end());
          ok = false;
          break;
        }
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport, 0);
        const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
        atom = source != nullptr ? source->get_atom() : nullptr;
      }
      // Added only after the walk ends. Were atoms entered during the walk, the loop condition
      // would stop at the repeated atom and miss the ring.
      done.insert(walk.begin(), walk.end());
    }
  }
  return ok;
}

void hssi_detach_fxmm_interfaces(AMM_ATOM_MOD_UTILITY* amu, const std::vector<CDB_ATOM_NODE*>& fxmm_atoms,
                                 const std::vector<CDB_ATOM_NODE*>& listed_atoms, const std::function<bool(const CDB_ATOM_NODE*)>& is_transceiver,
                                 bool cut_all_transceiver_terms) {
  // Starts as the listed atoms plus the transceiver atoms they drive directly; the search does not
  // go further downstream.
  std::unordered_set<CDB_ATOM_ID> affected;
  for (const CDB_ATOM_NODE* atom : listed_atoms) {
    affected.insert(atom->get_id());
    for (const CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
      if (oterm == nullptr) continue;
      for (const CDB_ATOM_ITERM* load : oterm->iterm_fanout(CDB_TRAVERSE)) {
        if (is_transceiver(load->get_atom())) affected.insert(load->get_atom()->get_id());
      }
    }
  }
  // Membership alone does not suffice: a listed atom that is no transceiver atom is ignored here.
  const auto in_affected = [&](const CDB_ATOM_NODE* atom) { return is_transceiver(atom) && affected.count(atom->get_id()) != 0; };
  // The flag widens what is cut, not which interfaces are touched. An interface that drives no
  // affected atom is left alone in both modes; one that does loses either its affected connections
  // only or all its connections to transceiver atoms.
  const auto to_cut = [&](const CDB_ATOM_NODE* atom) { return cut_all_transceiver_terms ? is_transceiver(atom) : in_affected(atom); };
  for (const CDB_ATOM_NODE* fxmm : fxmm_atoms) {
    bool reaches = false;
    for (const CDB_ATOM_OTERM* oterm : fxmm->get_oterms()) {
      if (oterm == nullptr || reaches) continue;
      for (const CDB_ATOM_ITERM* load : oterm->iterm_fanout(CDB_TRAVERSE)) reaches = reaches || in_affected(load->get_atom());
    }
    if (!reaches) continue;
    // Collected first: disconnecting edits the fan-out lists being walked.
    std::vector<CDB_ATOM_ITERM*> cut;
    for (const CDB_ATOM_OTERM* oterm : fxmm->get_oterms()) {
      if (oterm == nullptr) continue;
      for (CDB_ATOM_ITERM* load : oterm->iterm_fanout(CDB_TRAVERSE)) {
        if (to_cut(load->get_atom())) cut.push_back(load);
      }
    }
    for (CDB_ATOM_ITERM* iterm : fxmm->get_iterms()) {
      // Inputs tied to a constant have no transceiver behind them and stay as they are.
      if (!iterm->is_connected() || iterm->is_vcc() || iterm->is_gnd()) continue;
      const CDB_ATOM_OTERM* source = iterm->get_source();
      if (source != nullptr && to_cut(source->get_atom())) cut.push_back(iterm);
    }
    for (CDB_ATOM_ITERM* iterm : cut) amu->disconnect(iterm);
  }
}

// Goes up to the mux's parent and takes the first CDR PLL below it. The mux must have a parent,
// and that parent must contain at least one such PLL.
FPP_CELL* hssi_cdr_pll_of_refclk_mux_cell(FPP_CELL* mux_cell, FPP_SYMBOL cdr_pll) {
  FPP_CELL* parent_cell = mux_cell->parent();
  HSSI_ASSERT(parent_cell != NULL);
  std::vector<FPP_CELL*> cdr_pll_cells;
  parent_cell->get_descendants(cdr_pll, cdr_pll_cells);
  HSSI_ASSERT(!(cdr_pll_cells.empty()));
  return cdr_pll_cells.front();
}

void hssi_add_fxmm_interface_group_requirements(FPP_DESIGN* design, FPP_SYMBOL fxmm_type, FPP_SYMBOL group_type) {
  HSSI_RECONFIG_OP* reconfig_op = HSSI_RECONFIG_OP::get_op();
  HSSI_ASSERT(reconfig_op != NULL);
  for (FPP_CELL* cell : design->get_cells(fxmm_type)) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    HSSI_ASSERT(atom != NULL);
    // INT_MAX stands for an interface without a controller group, so all such cells carry the same
    // requirement value. The assertion below keeps a real group id from being mistaken for it.
    int value = INT_MAX;
    if (const HSSI_RECONFIG_CONTROLLER_GROUP* group = reconfig_op->find_controller_group_of_fxmm_atom(atom->get_id())) {
      const int reconfig_group_id = group->get_id();
      HSSI_ASSERT(reconfig_group_id < INT_MAX);
      value = reconfig_group_id;
    }
    cell->add_requirement(FPP_REQUIREMENT(group_type, FPP_VAL(value), 1, 0));
  }
}

// Makes two separate checks on reference clock pads placed on receiver pins: each needs a location
// assignment, and engineering samples do not allow them unless an option does. A pad can fail both
// and then gets two messages.
bool hssi_check_rx_pin_as_refclk(FPP_DESIGN* design, FPP_SYMBOL refclk_cluster_type, FPP_SYMBOL io_pad_type,
                                 const std::function<bool(int pad_gid)>& is_rx_pin_pad) {
  // Read once per process; with the option on, the check passes without looking at a single pad.
  static const bool ignore_errors = cfg_is_on("hssi_module_ignore_rx_pin_as_refclk_errors", false);
  if (ignore_errors) return true;
  bool result = true;
  bool found = false;
  std::vector<std::string> pad_names;
  const FPP_SYMBOL negative_pad = FPP_SYMBOL::use("NEGATIVE_PAD");
  for (FPP_CELL* cluster : design->get_cells(refclk_cluster_type)) {
    if (cluster == nullptr) continue;
    std::vector<FPP_CELL*> pads;
    cluster->get_descendants(io_pad_type, pads);
    for (FPP_CELL* io_pad_cell : pads) {
      HSSI_ASSERT(io_pad_cell != NULL);
      // Pads marked as negative are skipped, and an unplaced pad has no global id to test yet.
      if (io_pad_cell->has_requirement(negative_pad) || io_pad_cell->location() == nullptr ||
          !is_rx_pin_pad(io_pad_cell->location()->gid())) {
        continue;
      }
      found = true;
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(io_pad_cell);
      if (atom == nullptr) hssi_internal_error("IO_PAD Cell with no IO_PAD atom", HSSI_SOURCE, __LINE__);
      const bool assigned = HDB_OPTION::generic_placement_resolution(atom->get_instance_name(), ACF_LOCATION, false, 1) != nullptr;
      const std::string name = atom->get_instance_name()->get_short_hpath();
      // Remembered whether or not the pad is assigned, because the engineering sample check below
      // applies to both kinds.
      pad_names.push_back(name);
      if (assigned) {
        hssi_debug_printf("INFO: Found location assignment for RX Pin %s as REFCLK.", name.c_str());
      } else {
        hssi_debug_printf("ERROR: Failed to find location assignment for RX Pin as REFCLK.");
        MSG_POST* msg = hssi_make_msg_hssi_rx_pin_as_refclk_without_loc_assignment_msg(name);
        msg->post();
        delete msg;
        result = false;
      }
    }
  }
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  // A missing device or part counts as generic, which turns the engineering sample check off.
  const DEV_PART_ENUM part = device != nullptr && device->get_part_info() != nullptr ? device->get_part_info()->get_part() : DEV_PART_GENERIC;
  if (found && part != DEV_PART_GENERIC && DEV_PART_MANAGER::test_part_trait_of(part, DEV_PART_TRAIT_ENGINEERING_SAMPLE) &&
      !cfg_is_on("ftv_hssi_rx_pin_as_refclk_for_es", false)) {
    for (const std::string& name : pad_names) {
      hssi_debug_printf("ERROR: RX Pin as REFCLK is not supported for ES devices.");
      MSG_POST* msg = hssi_make_msg_hssi_rx_pin_as_refclk_is_not_supported_for_es_devices_msg(name);
      msg->post();
      delete msg;
      result = false;
    }
  }
  return result;
}

// Gives the channel number for an interface's location, or -1 when there is no location or no
// enclosing channel. Depending on an option that is read once, the number comes from the channel's
// pad or from the channel's position among its siblings; only the pad path uses the modulus.
int hssi_get_fxmm_channel_id(const DEV_DEVICE* device, const FPP_LOCATION* location, int modulus) {
  static const bool use_pad_channel_id = cfg_is_on("ftv_module_hssi_fxmm_use_pad_hssi_channel_id", false);
  if (location == nullptr) return -1;
  if (use_pad_channel_id) {
    // The receiver cluster is tried first and the transmitter cluster serves as the fallback.
    const FPP_LOCATION* channel = location->ancestor(FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER"));
    if (channel == nullptr) channel = location->ancestor(FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER"));
    if (channel == nullptr) return -1;
    const std::vector<FPP_LOCATION*> pads = channel->descendants(FPP_SYMBOL::use("IO_PAD"));
    if (pads.empty()) return -1;
    const int pad_gid = pads.front()->gid();
    if (pad_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("pad_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    const DEV_PAD* pad = pad_info != nullptr ? pad_info->get_pad_by_global_id(pad_gid) : nullptr;
    if (pad == nullptr) hssi_internal_error("pad != NULL", HSSI_SOURCE, __LINE__);
    if (!pad->is_valid_int_enum(DEV_PAD_INT_CHANNEL_NUMBER)) return -1;
    // Reduces the pad's number to one below the modulus: with modulus 3, channel number 7 gives 1.
    // The modulus must not be 0.
    return pad->get_int_data(DEV_PAD_INT_CHANNEL_NUMBER) % modulus;
  }
  const int gid = location->gid();
  if (gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
  HSSI_ASSERT(device != NULL && device->get_die_info() != NULL);
  const DYGR_PLACE_INFO* place_info = device->get_die_info()->get_dygr_die_info()->get_place_info();
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place_info != nullptr ? place_info->get_hierarchy_info() : nullptr;
  HSSI_ASSERT(hierarchy != NULL && place_info != NULL);
  // The first of the two elements that occurs among the location's parents decides the answer; the
  // second is tried only if the first is absent.
  for (const DEV_ELEMENT_ENUM channel_element : {static_cast<DEV_ELEMENT_ENUM>(830), static_cast<DEV_ELEMENT_ENUM>(831)}) {
    const int channel_gid = hierarchy->find_parent(gid, channel_element);
    if (channel_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    const int triplet_gid = hierarchy->get_parent(channel_gid);
    if (triplet_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("triplet_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
    // The channel's number is the count of the triplet's blocks of its element that come before it.
    int channel_id = 0;
    // Walks the siblings until the channel itself. If the children's elements are 830, 831 and 830
    // and the channel is the third child, only the first child matches, so the number is 1.
    for (int child_gid = hierarchy->get_first_child(triplet_gid); child_gid != channel_gid; child_gid = hierarchy->get_next_sibling(child_gid)) {
      // The channel must turn up among its own parent's children; reaching the end of the list
      // first means the hierarchy contradicts itself.
      if (child_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("child_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
      const DYGR_PLACE_BLOCK* child = place_info->get_block(child_gid);
      if (child != nullptr && child->element == channel_element) ++channel_id;
    }
    return channel_id;
  }
  return -1;
}

// Makes all interface atoms of a group take the same drivers on one port. A first pass collects
// the driver of every bit over the whole group and rejects conflicts; a second pass fills the
// gaps. It has to be two passes, because the first atom may need a driver that only the last one
// has.
void hssi_unify_fxmm_interface_inputs(const FPP_DESIGN* design, AMM_ATOM_MOD_UTILITY* amu, const std::vector<FPP_CELL*>& cells,
                                      DB_INPUT_PORT_TYPE port) {
  if (cells.empty()) return;
  const CDB_ATOM_NODE* first_atom = PCC_MODULE::get_atom_from_fpp_cell(cells.front());
  if (first_atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
  // The first atom sets the type for the group, and with it the port width used for all; an atom
  // of another type is an error below.
  const CDB_ATOM_TYPE atom_type = first_atom->get_atom_type();
  const WYS_PORT_MAP_ENTRY* input_port_map = WYS_INFO::get_input_port(atom_type, port);
  if (input_port_map == nullptr || input_port_map->size <= 0) {
    hssi_internal_error("input_port_map != NULL && input_port_map->size > 0", HSSI_SOURCE, __LINE__);
  }
  const std::size_t max_port_width = static_cast<std::size_t>(input_port_map->size);
  // A bit beyond the port's width has no slot.
  auto slot_of = [&](const CDB_ATOM_ITERM* iterm) {
    const std::size_t iterm_index = iterm->get_literal_index();
    if (iterm_index >= max_port_width) {
      hssi_internal_error(stl_sprintf("Input %s lies beyond the %d bits of the FXMM interface port", iterm->get_string_hpath().c_str(),
                                      static_cast<int>(max_port_width)),
                          HSSI_SOURCE, __LINE__);
    }
    return iterm_index;
  };

  // The union of the group's driven bits.
  std::vector<CDB_ATOM_ITERM*> unified(max_port_width, nullptr);
  for (FPP_CELL* cell : cells) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
    if (atom->get_atom_type() != atom_type) hssi_internal_error("atom_type == atom->get_atom_type()", HSSI_SOURCE, __LINE__);
    for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (iterm == nullptr || !iterm->is_used_as(port) || iterm->get_source() == nullptr) continue;
      const std::size_t slot = slot_of(iterm);
      // One output driving the bit of several interfaces is one source wherever it is placed.
      if (unified[slot] != nullptr && unified[slot]->get_source() != iterm->get_source() &&
          !same_source_and_location(design, unified[slot], iterm)) {
        hssi_internal_error("Multiple sources are mapped to the same input of an FXMM interface atom", HSSI_SOURCE, __LINE__);
      }
      // When several atoms drive the bit, the last one seen supplies the term. That makes no
      // difference, as the test above has established that their sources agree.
      unified[slot] = iterm;
    }
  }

  // Every atom takes the union's driver on each bit it leaves undriven. An atom keeps no term for
  // a bit it never used, which counts as an undriven bit.
  std::vector<CDB_ATOM_ITERM*> atom_iterm_list;
  for (FPP_CELL* cell : cells) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    atom_iterm_list.assign(max_port_width, nullptr);
    std::vector<bool> driven(max_port_width, false);
    for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (iterm == nullptr || !iterm->is_used_as(port)) continue;
      const std::size_t slot = slot_of(iterm);
      if (iterm->get_source() != nullptr) {
        driven[slot] = true;
        continue;
      }
      // Two undriven terms for the same bit of one atom would be ambiguous and count as an
      // internal error.
      if (atom_iterm_list.at(slot) != nullptr) hssi_internal_error("atom_iterm_list.at(iterm_index) == NULL", HSSI_SOURCE, __LINE__);
      atom_iterm_list[slot] = iterm;
    }
    // If one atom has drivers on bits 0 and 1 and another on bits 1 and 2, the first gains bit 2
    // and the second gains bit 0. A bit that nobody drives, such as bit 3, stays undriven in both.
    for (std::size_t i = 0; i < max_port_width; ++i) {
      if (driven[i] || unified[i] == nullptr || unified[i]->get_atom() == atom) continue;
      amu->copy_driver(unified[i], atom, port, static_cast<uint16_t>(i));
    }
  }
}

// Makes a CGB atom follow its master: it takes over the master's mode, the drivers of the listed
// inputs and a fixed set of further parameters. A parameter for which the master yields no value
// leaves the atom's own setting unchanged.
void hssi_align_cgb_with_master(AMM_ATOM_MOD_UTILITY* amu, const CDB_ATOM_NODE* master_atom, CDB_ATOM_NODE* atom,
                                const std::vector<DB_INPUT_PORT_TYPE>& inputs) {
  const CGA_INTERFACE* cga = cga_current_interface();
  constexpr int k_cgb_mode_parameter = 5023;
  constexpr int k_cgb_copied_parameters[] = {5027, 5028, 5029, 5030, 5031, 5032, 5033, 5034};
  int value = 0;
  if (cga->get_enum_data(master_atom, static_cast<CGA_ENUM_DATA_ENUM>(k_cgb_mode_parameter), &value)) {
    amu->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(k_cgb_mode_parameter), value);
  }
  for (const DB_INPUT_PORT_TYPE port : inputs) {
    const CDB_ATOM_ITERM* master_term = master_atom->get_input_term_by_type(port, 0);
    CDB_ATOM_OTERM* source = master_term != nullptr ? master_term->get_source() : nullptr;
    // Where the master's input is undriven, the atom keeps whatever connection it has.
    if (source == nullptr) continue;
    // The atom's old term is released before the new connection is made, so the input does not
    // keep its former driver.
    if (CDB_ATOM_ITERM* own = atom->get_input_term_by_type(port, 0)) amu->release_iterm(own);
    amu->connect(source, atom, port, 0);
    // The port mapping must follow the connection, or the atom's mapping would still describe the
    // input as it was before.
    HSSI_LOGICAL_PHYSICAL_MAPPING::get()->copy_port_mapping_from_master(master_atom->get_id(), atom->get_id(), port);
  }
  for (int parameter : k_cgb_copied_parameters) {
    if (cga->get_enum_data(master_atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), &value)) {
      amu->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), value);
    }
  }
}
