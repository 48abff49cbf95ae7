/*
 * Gives transceiver placement modules their common ground: translating device elements and ports
 * into placer symbols, searching the routing graph, clustering connected atoms, dumping netlists
 * and wording placement failures for the user. The module constructor fixes the symbols that the
 * lookup methods rely on and takes a reference on a shared symbol table, which the destructor
 * gives back. Port translation prefers the current family's transceiver view and falls back to the
 * general translator. Free functions take the module, or the failure, as an argument, so code
 * outside the class can use them too. Functions that build a message return null when they have
 * nothing to add, and that null lets an earlier message stand.
 */
#include "periph/hssi/hssi_module_base.h"

#include <algorithm>

#include "host/assign/zhd_root.h"
#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/base/gen.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_module.h"
#include "host/fpp/fpp_placer.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_atom_dumper.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_device_builder_if.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_base"

namespace {

// Marks the negative pad of a differential pad pair.
FPP_SYMBOL negative_pad_symbol() {
  // A function-local static, so the symbol is created on the first call rather than while globals
  // are being initialised.
  static const FPP_SYMBOL symbol = FPP_SYMBOL::use("NEGATIVE_PAD");
  return symbol;
}

// A name that cannot leave the directory it is written to: characters other than letters,
// digits, '_', '.' and '-' become '_', and so do leading dots (no "." or ".." names).
std::string file_name_safe(const std::string& text) {
  std::string safe = text;
  // Stays true until the first character that is not a dot, so "..a.b" becomes "__a.b": the two
  // leading dots are replaced, the inner one is kept.
  bool leading = true;
  for (char& c : safe) {
    const bool dot = c == '.';
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                         (dot && !leading);
    if (!allowed) c = '_';
    // Tests the saved flag, not c, because c may just have been turned into '_'. Testing c would
    // end the leading run after one dot and let the second dot of ".." through.
    if (!dot) leading = false;
  }
  return safe;
}

// The transceiver view of the current family; every caller needs one.
HSSI_DEVICE_INFO* required_device_info() {
  // Asserts where the port translators below test for null: they have a general translator to fall
  // back on, callers of this function do not.
  HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  HSSI_ASSERT(device_info != NULL);
  return device_info;
}

}  // namespace

DEV_ELEMENT_ENUM hssi_symbol_to_dev_element(FPP_SYMBOL symbol) { return PCC_TRANSLATOR::get()->symbol_to_dev_element_enum(symbol); }

// The families are stored at construction so that the destructor reports the same pair, even if
// the environment has switched to another family in between.
HSSI_MODULE_BASE::HSSI_MODULE_BASE()
    : m_made_for_base_family(PFLOW_ENV::get()->base_family()), m_made_for_user_family(PFLOW_ENV::get()->user_family()) {
  hssi_module_lifetime(true, m_made_for_base_family, m_made_for_user_family);
}

HSSI_MODULE_BASE::~HSSI_MODULE_BASE() { hssi_module_lifetime(false, m_made_for_base_family, m_made_for_user_family); }

// Goes by way of the element's symbol because iport_enum_to_symbol identifies the cell by type
// symbol, not by element.
FPP_SYMBOL_PAIR HSSI_MODULE_BASE::element_iport_to_symbol(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) {
  return iport_enum_to_symbol(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element), type, index);
}

FPP_SYMBOL_PAIR HSSI_MODULE_BASE::element_oport_to_symbol(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  return oport_enum_to_symbol(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element), type, index);
}

// The symbol table reference is taken in the initialiser list, before the try block, so the
// handler always has exactly one reference to return. IO_PAD and the two buffer symbols must
// translate to something; a null one raises an internal error here instead of surfacing later as a
// search that finds no pads.
HSSI_MODULE_BASE_TV_RW::HSSI_MODULE_BASE_TV_RW()
    : m_data(hssi_get_device_data()), m_symbol_table(HSSI_MODULE_SYMBOL_TABLE::acquire()) {
  // An internal error leaves the constructor without running the destructor: give the
  // reference back first.
  try {
    PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
    MERGE_GROUP = FPP_SYMBOL::use("MERGE_GROUP");
    HSSI_FXMM_INTERFACE_GROUP = FPP_SYMBOL::use("HSSI_FXMM_INTERFACE_GROUP");
    IO_CLUSTER = FPP_SYMBOL::lookup("IO_CLUSTER");
    IO_PAD = translator->dev_element_enum_to_symbol(DEV_ELEMENT_IO_PAD);
    if (!IO_PAD) hssi_internal_error("IO_PAD", HSSI_SOURCE, __LINE__);
    IO_OUTPUT_BUFFER = translator->dev_element_enum_to_symbol(DEV_ELEMENT_IO_OUTPUT_BUFFER);
    if (!IO_OUTPUT_BUFFER) hssi_internal_error("IO_OUTPUT_BUFFER", HSSI_SOURCE, __LINE__);
    IO_INPUT_BUFFER = translator->dev_element_enum_to_symbol(DEV_ELEMENT_IO_INPUT_BUFFER);
    if (!IO_INPUT_BUFFER) hssi_internal_error("IO_INPUT_BUFFER", HSSI_SOURCE, __LINE__);
    IO_FUNCTION = FPP_SYMBOL::use("IO_FUNCTION");
    GPIO = FPP_SYMBOL::lookup("GPIO");
  } catch (...) {
    HSSI_MODULE_SYMBOL_TABLE::release();
    throw;
  }
}

// Balances the acquire of a constructor that ran to its end; a constructor that threw has already
// released its own reference.
HSSI_MODULE_BASE_TV_RW::~HSSI_MODULE_BASE_TV_RW() { HSSI_MODULE_SYMBOL_TABLE::release(); }

// With a transceiver view present, the pair is resolved against that view and the module's
// m_common_symbols. Without one, the general translator answers, so a null device info is a normal
// case here.
FPP_SYMBOL_PAIR HSSI_MODULE_BASE_TV_RW::iport_enum_to_symbol(FPP_SYMBOL cell_type, DB_INPUT_PORT_TYPE type, uint16_t index) {
  const DEV_ELEMENT_ENUM element = hssi_symbol_to_dev_element(cell_type);
  HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  if (device_info != nullptr) return hssi_iport_enum_to_symbol_pair(device_info, &m_common_symbols, element, type, index);
  return PCC_TRANSLATOR::get()->iport_enum_to_symbol_pair(element, type, index);
}

FPP_SYMBOL_PAIR HSSI_MODULE_BASE_TV_RW::oport_enum_to_symbol(FPP_SYMBOL cell_type, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  const DEV_ELEMENT_ENUM element = hssi_symbol_to_dev_element(cell_type);
  HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  if (device_info != nullptr) return hssi_oport_enum_to_symbol_pair(device_info, &m_common_symbols, element, type, index);
  return PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(element, type, index);
}

int HSSI_MODULE_BASE_TV_RW::map_dev_element(DEV_ELEMENT_ENUM) { return 810; }

FPP_CELL* HSSI_MODULE_BASE_TV_RW::get_paired_channel_cell(FPP_CELL*) { return hssi_return_null(); }

// Returns the first pad below the cell that does not carry the negative pad mark, so a
// differential pair yields its other pad whatever order the descendants come in. Null comes back
// for a null cell, and when there is no pad or only negative ones.
FPP_CELL* HSSI_MODULE_BASE_TV_RW::get_channel_io_pad_cell(FPP_CELL* cell) {
  if (cell == nullptr) return nullptr;
  std::vector<FPP_CELL*> pads;
  cell->get_descendants(IO_PAD, pads);
  for (FPP_CELL* pad : pads) {
    if (pad != nullptr && !pad->has_requirement(negative_pad_symbol(), FPP_NULL)) return pad;
  }
  return nullptr;
}

FPP_LOCATION* HSSI_MODULE_BASE_TV_RW::get_paired_channel_location(FPP_LOCATION*) { return hssi_return_null(); }

HSSI_DESIGN_ELEMENT_GROUP* HSSI_MODULE_BASE_TV_RW::get_design_element_group(FPP_DESIGN_ELEMENT*) { return hssi_return_null(); }

// Writes to the database directory as context_tag_id.nld. Context and tag are cleaned separately,
// so context "top", tag "a/b" and id 3 give "top_a_b_3.nld"; without a context the name starts
// with '_'. The id is what keeps dumps with the same tag apart, so callers should not reuse one.
void hssi_dump_atom_netlist(PCC_MODULE* module, const std::string& tag, int id) {
  FIO_PATH path = gen_get_db_dir_path();
  const std::string context = module->get_context() != nullptr ? module->get_context()->get_name() : std::string();
  path.set_base_name(file_name_safe(context) + "_" + file_name_safe(tag) + "_" + gen_itoa(id));
  path.set_extension("nld");
  const std::string full_path = path.get_full_path();
  hssi_debug_printf("Dumping atom netlist for %s with id %d to %s", tag.c_str(), id, full_path.c_str());
  CUT_ATOM_DUMPER dumper(module->get_chip_db_entry());
  dumper.dump_current_atom_netlist(full_path, true);
}

void HSSI_MODULE_BASE_TV_RW::dump_atom_netlist(const std::string& tag, int id) { hssi_dump_atom_netlist(this, tag, id); }

// Appends to out without clearing it, so results of several searches can be gathered in one
// vector. A location with no routing node for the port leaves out untouched and is not an error.
void HSSI_MODULE_BASE_TV_RW::find_rr_destinations(FPP_LOCATION* src_loc, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_loc_type,
                                                  FPP_SYMBOL dst_port_type, std::vector<FPP_LOCATION*>& out, int max_rr_depth) {
  HSSI_ASSERT(src_loc != NULL);
  HSSI_ASSERT(src_port_type != FPP_NULL);
  HSSI_ASSERT(dst_loc_type != FPP_NULL && dst_port_type != FPP_NULL);
  HSSI_ASSERT(max_rr_depth > 0);
  FPP_RR_NODE* start = src_loc->rr_node(src_port_type);
  if (start == nullptr) return;
  hssi_collect_rr_destinations(start, dst_loc_type, dst_port_type, out, max_rr_depth);
}

// Follows fanout depth first, with max_rr_depth counting edges from the start node. A limit of 2
// finds start, wire, location, but not start, wire, wire, location. Visited nodes are not
// remembered: a location reached along two paths is added twice, and the depth limit is what ends
// a walk around a loop.
void hssi_collect_rr_destinations(FPP_RR_NODE* rr, FPP_SYMBOL dst_loc_type, FPP_SYMBOL dst_port_type, std::vector<FPP_LOCATION*>& out,
                                  int max_rr_depth) {
  // The lambda receives itself as its first argument, since it has no name to call within its own
  // body.
  const auto visit = [&](auto&& self, FPP_RR_NODE* node, int depth, bool is_start) -> void {
    HSSI_ASSERT(node != NULL);
    HSSI_ASSERT(depth >= 0);
    FPP_LOCATION* location = node->location();
    // A location ends the path whether it matches or not, so the search never runs through one
    // block to reach another. The start node is exempt because it normally belongs to the source
    // location itself. This test comes before the depth test, so a location exactly at the limit
    // still counts.
    if (!is_start && location != nullptr) {
      if (location->type() == dst_loc_type && node->port() == dst_port_type) out.push_back(location);
      return;
    }
    if (depth == 0) return;
    for (FPP_RR_NODE* dst_rr : node->fanout()) {
      HSSI_ASSERT(dst_rr != NULL);
      self(self, dst_rr, depth - 1, false);
    }
  };
  HSSI_ASSERT(dst_loc_type != FPP_NULL && dst_port_type != FPP_NULL);
  visit(visit, rr, max_rr_depth, true);
}

// One partition failing its test does not stand in the way; it takes two. Results true, false,
// false give a count of 2 and the answer true, while true, true, false gives false. A module with
// no partition list is never held back.
bool hssi_partitions_prevent_merging(PCC_MODULE* module) {
  const PCC_PARTITION_LIST* partitions = module->get_partition_list();
  if (partitions == nullptr) return false;
  int failing = 0;
  for (int i = 0; i < partitions->get_count(); ++i) failing += partitions->test(i) ? 0 : 1;
  return failing > 1;
}

// For types that must have a user name: a missing one is an internal error, not an empty string in
// a message.
std::string hssi_user_type_text(PCC_MODULE* module, FPP_SYMBOL type) {
  std::string text;
  if (!module->user_type(type, &text)) hssi_internal_error("user_type(type, type_name)", HSSI_SOURCE, __LINE__);
  return text;
}

// A cell with a payload stands for a netlist atom and carries its own description; for other cells
// the module has to supply a name.
std::string hssi_user_description(PCC_MODULE* module, FPP_CELL* cell) {
  if (cell->payload() != FPP_NO_PAYLOAD) return cell->user_cdesc();
  return module->user_name(cell, true);
}

// False means the requirement is not one of the listed supplies, or text is null; text is then
// left as it was. The first entry with a matching name decides.
bool hssi_user_supply_text(const HSSI_SUPPLY_REQUIREMENTS& supplies, FPP_SYMBOL name, std::string* text) {
  const auto supply = std::find_if(supplies.begin(), supplies.end(), [&](const auto& s) { return s.first == name; });
  if (supply == supplies.end() || text == nullptr) return false;
  *text = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_user_string_for_power_supply(supply->second);
  return true;
}

// Tries the causes in a fixed order: merge group, interface group, power supply, then
// family_message, which is called only if none of the others matched and may be empty. The merge
// group branch does not check the cell here, whereas the interface and supply branches need one
// for their wording.
void hssi_explain_resource_failure(PCC_MODULE* module, const HSSI_RESOURCE_FAILURE_RULES& rules, const FPP_FAILED_CONSTRAINT& failure,
                                   FPP_MSG_OVERRIDE& msg_override, const std::function<MSG_POST*()>& family_message) {
  FPP_CELL* cell = failure.cell;
  const FPP_SYMBOL requirement = failure.requirement;
  MSG_POST* msg = nullptr;
  bool merging = false;
  if (requirement == rules.merge_group) {
    msg = rules.merge_groups->create_error_msg(module, failure);
    msg_override.merge_group_failure = true;
    merging = true;
  } else if (requirement == rules.fxmm_interface_group) {
    HSSI_ASSERT(cell != NULL);
    msg = hssi_make_msg_cannot_merge_fxmm_atoms(hssi_user_type_text(module, cell->type()));
    merging = true;
  } else {
    std::string supply;
    if (hssi_user_supply_text(rules.supplies, requirement, &supply)) {
      HSSI_ASSERT(cell != NULL);
      // The voltage as the user wrote it ("1.1V"), not the symbol's name.
      const FPP_VAL& value = failure.requirement_value;
      const std::string voltage = value.kind() == FPP_VAL::SYMBOL ? pcc_user_text(value.symbol()) : value.text();
      msg = hssi_make_msg_power_requirement_not_met(hssi_user_description(module, cell), supply, voltage);
    } else if (family_message) {
      msg = family_message();
    }
  }
  // Merging across partitions is what the user must hear about.
  if (merging && msg != nullptr && hssi_partitions_prevent_merging(module)) {
    // The more specific message is discarded, but merge_group_failure keeps the value set above,
    // so the failure is still known as a merge group failure.
    delete msg;
    msg = hssi_make_msg_zic_cannot_merge_across_partitions();
  }
  if (msg != nullptr) {
    // The override owns its message, so the old one is deleted before the pointer is replaced.
    // When no new message was made, the old one stays.
    delete msg_override.message;
    msg_override.message = msg;
  }
}

// Looks for a cell that could have shared a location had merging been on. Either the failing cell
// itself found no free location, or a cluster's shape failed and one of its members is the cause.
// Null means merging is not to blame, so the caller can keep its own explanation. The message
// names the failing cell but gives the type of the blocked one.
MSG_POST* hssi_merging_off_failure_msg(PCC_MODULE* module, const std::vector<DEV_ELEMENT_ENUM>& mergeable, const FPP_FAILED_CONSTRAINT& failure) {
  FPP_CELL* cell = failure.cell;
  if (cell == nullptr) return nullptr;
  // Only netlist atoms of a mergeable element count; a cell without a payload has nothing to
  // merge.
  const auto merges = [&](const FPP_CELL* c) {
    return c->payload() != FPP_NO_PAYLOAD && std::find(mergeable.begin(), mergeable.end(), hssi_symbol_to_dev_element(c->type())) != mergeable.end();
  };
  const FPP_CELL* blocked = nullptr;
  if (failure.detail == FPP_DETAIL_NO_FREE_LOCATION && merges(cell)) {
    blocked = cell;
  } else if (failure.detail == FPP_DETAIL_CLUSTER_SHAPE) {
    // The location must lie in the region of the cell and of each ancestor that has one, since a
    // limit on the cluster binds its members too. A location without an exact coordinate cannot be
    // tested and counts as inside.
    const auto inside = [](const FPP_CELL* c, const FPP_LOCATION* l) {
      if (!l->has_exact_coordinate()) return true;
      for (const FPP_CELL* a = c; a != nullptr; a = a->parent()) {
        if (a->region() != nullptr && !a->region()->box.contains(l->x(), l->y())) return false;
      }
      return true;
    };
    std::vector<FPP_CELL*> cells;
    cell->get_descendants(FPP_NULL, cells);
    for (const FPP_CELL* c : cells) {
      // Members that already have a location are not what holds the cluster back.
      if (c->location() != nullptr || !merges(c)) continue;
      // Blocked means that locations exist within the regions and each of them is occupied. With
      // two such locations, both in use, the member is blocked; with one empty it is not. With
      // none at all, the regions are the obstacle rather than sharing, so the member is passed
      // over.
      bool any = false;
      bool free = false;
      for (const FPP_LOCATION* l : module->get_fpp_device()->get_locations(c->type())) {
        if (!inside(c, l)) continue;
        any = true;
        free = free || l->get_cells().empty();
      }
      if (any && !free) {
        blocked = c;
        break;
      }
    }
  }
  if (blocked == nullptr) return nullptr;
  std::string type;
  // Falls back from the module's user name to the general description and last to the symbol's own
  // text, so the message has a type even where hssi_user_type_text would raise an internal error.
  if (!module->user_type(blocked->type(), &type) && !pcc_user_description(blocked->type(), &type)) type = blocked->type().text();
  return hssi_make_msg_no_shared_location_with_merging_off(module->user_name(cell, true), type);
}

// Speaks up only for an interface cell in a partitioned design whose partitions really prevent
// merging; in other cases null leaves the error to the caller.
MSG_POST* hssi_user_error_port_signal(PCC_MODULE* module, FPP_CELL* cell) {
  if (module->get_partition_list() == nullptr || cell == nullptr || cell->type() != PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_FXMM_INTERFACE)) {
    return nullptr;
  }
  return hssi_partitions_prevent_merging(module) ? hssi_make_msg_zic_cannot_merge_across_partitions() : nullptr;
}

// A cell that is itself a cluster is returned directly, and only a member_type cell is traced
// upwards. The order of cluster_types decides, not nearness: with types A and B and a member
// inside B inside A, the result is A.
FPP_CELL* hssi_link_end_cluster(FPP_CELL* cell, std::initializer_list<FPP_SYMBOL> cluster_types, FPP_SYMBOL member_type) {
  for (FPP_SYMBOL t : cluster_types) {
    if (cell->type() == t) return cell;
  }
  if (cell->type() != member_type) return nullptr;
  for (FPP_SYMBOL t : cluster_types) {
    if (FPP_CELL* cluster = cell->ancestor(t)) return cluster;
  }
  return nullptr;
}

// Reports each tried location to the user together with the cells already sitting there. Both
// failure.cell and, once a location was tried, pad_cell are dereferenced and must not be null. The
// returned message has not been posted; that is left to the caller.
MSG_POST* hssi_make_perstn_failure_report(const FPP_FAILED_CONSTRAINT& failure, const FPP_CELL* pad_cell,
                                          const std::map<int, std::string>& pad_names) {
  MSG_POST* msg = hssi_make_msg_pcie_hip_unable_to_route_pin_perstn_msg();
  hssi_debug_printf("ERROR: Unable to place cell %s %d", failure.cell->type().text().c_str(), failure.cell->id());
  std::string empty_locations = "\tLocation(s) with no cells placed:";
  for (FPP_LOCATION* location : failure.tried_locations) {
    msg->add_msg(hssi_make_msg_pcie_hip_pin_perstn_not_connected_to_dedicated_io_msg(fpp_location_user_name(location), pad_cell->user_cdesc()));
    // Empty locations are collected into one debug line, printed at the end, so they do not break
    // up the list of occupied ones.
    if (location->get_cells().empty()) {
      empty_locations += " " + std::string(location->name());
      continue;
    }
    hssi_debug_printf("\tAlready placed at location: %s", location->cname());
    for (const FPP_CELL* placed : location->get_cells()) {
      hssi_debug_printf("\t\t%s %d", placed->type().text().c_str(), placed->id());
      msg->add_msg(hssi_make_msg_already_placed_at_this_location(pcc_cell_user_name(placed)));
    }
  }
  if (!pad_names.empty()) {
    // The map is ordered by its integer key, so the names come out in the same order on each run.
    // Two entries A1 and B2 give "2 potential locations for I/O pad: A1, B2."
    std::string names;
    for (const auto& [gid, pad_name] : pad_names) names += (names.empty() ? "" : ", ") + pad_name;
    const int count = static_cast<int>(pad_names.size());
    msg->add_msg(hssi_make_msg_print_msg(stl_sprintf("%d potential location%s for I/O pad: %s.", count, count == 1 ? "" : "s", names.c_str())));
  }
  hssi_debug_printf("%s", empty_locations.c_str());
  return msg;
}

// The result is true whether or not an error message singleton exists, so it says nothing about
// the placement.
bool hssi_failed_placement_postop() {
  if (HSSI_ERROR_MESSAGE* floorplanner = HSSI_ERROR_MESSAGE::get_singleton()) floorplanner->failed_placement_postop();
  return true;
}

// The reverse of find_rr_destinations: starts at the destination port and walks fanin. It likewise
// appends to out and returns quietly when the port has no routing node.
void HSSI_MODULE_BASE_TV_RW::find_rr_sources(FPP_LOCATION* dst_loc, FPP_SYMBOL dst_port_type, FPP_SYMBOL src_loc_type,
                                             FPP_SYMBOL src_port_type, std::vector<FPP_LOCATION*>& out, int max_rr_depth) {
  HSSI_ASSERT(dst_loc != NULL);
  HSSI_ASSERT(dst_port_type != FPP_NULL);
  HSSI_ASSERT(src_loc_type != FPP_NULL && src_port_type != FPP_NULL);
  HSSI_ASSERT(max_rr_depth > 0);
  FPP_RR_NODE* start = dst_loc->rr_node(dst_port_type);
  if (start == nullptr) return;
  visit_rr_sources(start, src_loc_type, src_port_type, out, max_rr_depth, true);
}

// Keeps the same rules as hssi_collect_rr_destinations, and a change to one should be matched in
// the other. A limit of 1 looks at direct fanin only: those nodes arrive with depth 0, are checked
// for a location, and go no further.
void HSSI_MODULE_BASE_TV_RW::visit_rr_sources(FPP_RR_NODE* rr, FPP_SYMBOL src_loc_type, FPP_SYMBOL src_port_type,
                                              std::vector<FPP_LOCATION*>& out, int max_rr_depth, bool is_start) {
  HSSI_ASSERT(rr != NULL);
  HSSI_ASSERT(src_loc_type != FPP_NULL && src_port_type != FPP_NULL);
  HSSI_ASSERT(max_rr_depth >= 0);
  FPP_LOCATION* location = rr->location();
  if (!is_start && location != nullptr) {
    if (location->type() == src_loc_type && rr->port() == src_port_type) out.push_back(location);
    return;
  }
  if (max_rr_depth == 0) return;
  for (FPP_RR_NODE* src_rr : rr->fanin()) {
    HSSI_ASSERT(src_rr != NULL);
    visit_rr_sources(src_rr, src_loc_type, src_port_type, out, max_rr_depth - 1, false);
  }
}

bool HSSI_MODULE_BASE_TV_RW::register_can_likely_place_feature(FPP_CELL*, HSSI_FPP_FEATURE*) { return hssi_return_true(); }

void HSSI_MODULE_BASE_TV_RW::register_design_element_group(const HSSI_DESIGN_ELEMENT_GROUP&) { hssi_do_nothing(); }

// In zhd mode one unplaced cell of whatever type gives false; otherwise only unplaced transceiver
// elements do. The mode is tested first, so the type lookup, which requires device info, is
// skipped in zhd mode. A design without cells counts as placed.
bool HSSI_MODULE_BASE_TV_RW::are_all_cells_placed() {
  const bool zhd_mode = ZHD_ROOT::get()->is_zhd_mode();
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    if (cell->location() != nullptr) continue;
    if (zhd_mode || is_hssi_element_type(cell->type())) return false;
  }
  return true;
}

// Atoms are matched to cells by using the atom id as payload. Without a source cell there is
// nothing to cluster, while a missing destination cell costs only its own connection and the
// remaining inputs are still handled.
void HSSI_MODULE_BASE_TV_RW::cluster_oterm_with_iterms(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& iterms) {
  HSSI_ASSERT(oterm != NULL);
  FPP_CELL* src_cell = m_fpp_design->get_cell_by_payload(oterm->get_atom()->get_id());
  if (src_cell == nullptr) return;
  const DB_OUTPUT_PORT_TYPE oport = oterm->get_any_usage_as();
  const uint16_t oindex = oterm->get_literal_index();
  for (CDB_ATOM_ITERM* iterm : iterms) {
    HSSI_ASSERT(iterm != NULL);
    FPP_CELL* dst_cell = m_fpp_design->get_cell_by_payload(iterm->get_atom()->get_id());
    if (dst_cell == nullptr) continue;
    const DB_INPUT_PORT_TYPE iport = iterm->get_any_usage_as();
    const uint16_t iindex = iterm->get_literal_index();
    const PCC_CLUSTERING_CONNECTION connection(src_cell->type(), oport, oindex, dst_cell->type(), iport, iindex, true);
    cluster_pair(src_cell, oport, oindex, dst_cell, iport, iindex, FPP_NULL, connection, nullptr, nullptr);
  }
}

// Requires the transceiver view and asserts without it, unlike the port translators.
bool HSSI_MODULE_BASE_TV_RW::is_hssi_element_type(FPP_SYMBOL type) {
  const DEV_ELEMENT_ENUM element = hssi_symbol_to_dev_element(type);
  return required_device_info()->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI);
}

// The location counterpart of get_channel_io_pad_cell. Here the negative pad mark is a resource of
// the location, where on a cell it is a requirement.
FPP_LOCATION* HSSI_MODULE_BASE_TV_RW::get_channel_io_pad_location(FPP_LOCATION* location) {
  if (location == nullptr) return nullptr;
  std::vector<FPP_LOCATION*> pads;
  location->get_descendants(IO_PAD, pads);
  for (FPP_LOCATION* pad : pads) {
    if (pad != nullptr && !pad->has_resource(negative_pad_symbol())) return pad;
  }
  return nullptr;
}

namespace {
int s_merge_dump_counter = 0;  // numbers the netlist dumps around the merges, process-wide
}  // namespace

// Runs the merges with one log that passes entries on to both the database log and the
// reconfiguration log. The logs live on this stack frame, so the callback must not keep the
// pointer after it returns. The dump setting is read once, on the first call, and later changes to
// it have no effect.
void hssi_run_logged_merges(HSSI_MODULE_BASE* module, const std::function<void(PCC_MERGE_LOG* log)>& merges) {
  static const bool dump_netlist = cfg_is_on("ftv_module_hssi_merge_dump_netlist", false);
  PCC_LOGDB_MERGE_LOG logdb_log;
  HSSI_RECONFIG_MERGE_LOG reconfig_log;
  // Declared after the two logs it points to, so it is destroyed before them.
  PCC_MERGE_LOG_GROUP log_group;
  log_group.add_log(&logdb_log);
  log_group.add_log(&reconfig_log);
  // The counter moves once before and once after the merges, so the first dumped run gets 1 and 2
  // and the next 3 and 4, and later runs do not overwrite earlier files.
  if (dump_netlist) module->dump_atom_netlist("hssi_before_merge_atoms", ++s_merge_dump_counter);
  merges(&log_group);
  if (dump_netlist) module->dump_atom_netlist("hssi_after_merge_atoms", ++s_merge_dump_counter);
}
