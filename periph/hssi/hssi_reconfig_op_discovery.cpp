// Controller-group discovery: every FXMM interface atom is traced backwards through the
// controller's logic to its channel-map memory and its logical interface number; then its cell
// group and mapping cells are made from the placer cells it reconfigures.
#include <algorithm>
#include <cctype>

#include "host/assign/acf.h"
#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/netlist/cdb_ram.h"
#include "host/netlist/mio_file.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "host/pcc/pflow_netlist_utils.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_utils.h"

// This tag goes to the internal-error calls and to the allocations in the code below, so that a
// report names its source.
#define HSSI_SOURCE "periph/hssi/hssi_reconfig_op_discovery"

namespace {

// The walk starts at depth 0 and does not expand an atom at depth 20. A RAM or flip-flop that
// feeds an atom at depth 19 is still examined, because sources are looked at before the walk
// enters them.
constexpr int k_max_rec_depth = 20;
// The count rises when the walk enters a flip-flop through an input; the atom the walk starts from
// is not counted. The first flip-flop is therefore entered at 1 and expanded, while the second
// arrives at 2 and is not expanded, though its name has already been read for a number.
constexpr int k_max_ff_rec_depth = 2;
// Logical interface numbers beyond this are not numbers a controller can hold.
constexpr long long k_max_logical_interface = 999999;
// Flip-flops are followed through this input and the next one alone. The other inputs are left
// out, so the walk does not wander into logic that does not supply the stored value.
constexpr DB_INPUT_PORT_TYPE k_ff_data_in = static_cast<DB_INPUT_PORT_TYPE>(20);
constexpr DB_INPUT_PORT_TYPE k_ff_sload_data = static_cast<DB_INPUT_PORT_TYPE>(32);
constexpr DB_INPUT_PORT_TYPE k_fxmm_interface_number_in = static_cast<DB_INPUT_PORT_TYPE>(3360);

// The text is searched for in flip-flop names, and the logical interface number is expected in
// square brackets right behind it. A family added to the tool needs an entry here and in the RAM
// fragment below, or discovery ends in an internal error.
const char* arbiter_path_fragment(DEV_FAMILY_ENUM family) {
  if (family == DEV_FAMILY_TERMOLAV) return "tv_xcvr_reconfig_basic:t5|vel_xcvr_arbiter:pif";
  if (family == DEV_FAMILY_KOLVANEV) return "kv_xcvr_reconfig_basic:k5|vel_xcvr_arbiter:pif";
  hssi_internal_error("Unsupported family", HSSI_SOURCE, __LINE__);
}

const char* channel_map_ram_path_fragment(DEV_FAMILY_ENUM family) {
  if (family == DEV_FAMILY_TERMOLAV) return "tv_xrbasic_lif:lif";
  if (family == DEV_FAMILY_KOLVANEV) return "kv_xrbasic_lif:lif";
  hssi_internal_error("Unsupported family", HSSI_SOURCE, __LINE__);
}

// Accepts null, so a port lookup that found no terminal can be passed straight in. Unconnected and
// tied inputs count as undriven, since no source atom lies behind them to trace.
bool is_driven_signal(const CDB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected() && !iterm->is_tied(); }

// Null means there is no assignment manager, or that it has no current revision. Callers have to
// test for it, as discovery can run without user assignments.
ACF_REVISION_MANAGER* revision() {
  ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
  return acf != nullptr ? acf->get_revision_manager() : nullptr;
}

}  // namespace

// RAM cells and controller groups

uint64_t HSSI_RECONFIG_RAM_CELL::s_next_id = 0;
// Ids grow in order of creation, and find_controller_group_of_ram_cell sorts by them to visit
// groups in list order. Handing ids out in another way would break that order.
uint64_t HSSI_RECONFIG_CONTROLLER_GROUP::s_next_id = 0;

HSSI_RECONFIG_RAM_CELL::HSSI_RECONFIG_RAM_CELL() : m_mem_file(std::make_unique<MIO_FILE>(true)), m_id(s_next_id++) {
  HSSI_ASSERT(this->m_mem_file != 0);
}

HSSI_RECONFIG_RAM_CELL::~HSSI_RECONFIG_RAM_CELL() = default;

// Slices may arrive in any order, and the file is taken again whenever a new lowest id appears.
// Adding atoms 40, 12 and 30 reads the file name from 40, replaces it with the one from 12, and
// leaves it alone for 30. Adding an atom twice changes nothing, because the ids form a set.
void HSSI_RECONFIG_RAM_CELL::add_ram_atom(uint64_t atom_id) {
  m_atom_ids.insert(atom_id);
  // The memory's file is its first slice's (lowest id); every slice is checked against it before
  // the file is used (prepare_mem_file).
  if (*m_atom_ids.begin() != atom_id) return;
  const CDB_ATOM_NODE* atom = HSSI_RECONFIG_OP::get_op()->atom_of(atom_id);
  HSSI_ASSERT(atom != 0);
  std::string file;
  cga_current_interface()->get_string_data(atom, CGA_STRING_RAM_MIF_FILE, &file);
  m_mem_file->set_file_type(MIO_FILE_TYPE_MIF);
  m_mem_file->set_file_name(file);
  m_mem_file->set_address_radix(MIO_RADIX_DEC);
  m_mem_file->set_memory_radix(MIO_RADIX_BIN);
}

HSSI_RECONFIG_CONTROLLER_GROUP::HSSI_RECONFIG_CONTROLLER_GROUP() : m_id(s_next_id++) {}

// The group owns its RAM cell and its interface cell groups. A pointer handed over through
// set_ram_cell, or through a successful add_fxmm_cell_group, must not be deleted elsewhere.
HSSI_RECONFIG_CONTROLLER_GROUP::~HSSI_RECONFIG_CONTROLLER_GROUP() {
  if (m_ram_cell != nullptr) hssi_delete(m_ram_cell);
  for (auto& [id, cell_group] : m_fxmm_cell_groups) {
    HSSI_ASSERT(cell_group != 0);
    hssi_delete(cell_group);
  }
}

// Ownership of the cell moves to the group here, and the cell gets a link back to its owner.
void HSSI_RECONFIG_CONTROLLER_GROUP::set_ram_cell(HSSI_RECONFIG_RAM_CELL* cell) {
  m_ram_cell = cell;
  if (cell != nullptr) cell->set_owner(this);
}

// A logical interface number may occur once within a controller group. On success the group takes
// ownership; on false the caller still owns the cell group and has to delete it. If two interfaces
// both claim number 3, the first stays and the second is refused.
bool HSSI_RECONFIG_CONTROLLER_GROUP::add_fxmm_cell_group(HSSI_RECONFIG_FXMM_CELL_GROUP* fxmm_cell_group, CUT_MSGR* msgr) {
  HSSI_ASSERT(fxmm_cell_group != 0);
  const int64_t id = fxmm_cell_group->get_logical_interface_id();
  HSSI_RECONFIG_FXMM_CELL_GROUP** existing = m_fxmm_cell_groups.find(id);
  if (existing == nullptr) {
    m_fxmm_cell_groups.insert(id, fxmm_cell_group);
    fxmm_cell_group->set_parent(this);
    return true;
  }
  // Without a messenger the duplicate is still refused, and just the report is left out.
  if (msgr == nullptr) return false;
  HSSI_RECONFIG_FXMM_CELL_GROUP* existing_fxmm_cell_group = *existing;
  HSSI_ASSERT(existing_fxmm_cell_group != 0);
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  const uint64_t new_channel = fxmm_cell_group->get_location_atom_count() > 0 ? fxmm_cell_group->get_location_atom_id(0) : 0;
  const uint64_t old_channel =
      existing_fxmm_cell_group->get_location_atom_count() > 0 ? existing_fxmm_cell_group->get_location_atom_id(0) : 0;
  hssi_debug_printf(
      "HSSI_RECONFIG_OP: Problem in vel_xcvr_reconfig connectivity: Found 2 channels with logical interface id (%d): Channel atom(Id: %d), "
      "FXMM atom(Id: %d) and Channel atom(Id: %d), FXMM atom(Id: %d)\n",
      static_cast<int>(id), static_cast<int>(new_channel), static_cast<int>(fxmm_cell_group->get_fxmm_atom_id()), static_cast<int>(old_channel),
      static_cast<int>(existing_fxmm_cell_group->get_fxmm_atom_id()));
  // The report is a tree: one top message for the shared number, with a sub-message for the new
  // interface and another for the one already held, so the user sees both sides of the clash.
  MSG_POST* top = hssi_make_msg_reconfig_controller_group_same_logical_channel_top_msg(static_cast<int>(id));
  const CDB_ATOM_NODE* new_fxmm_atom = op->atom_of(fxmm_cell_group->get_fxmm_atom_id());
  const CDB_ATOM_NODE* new_channel_atom = op->atom_of(new_channel);
  HSSI_ASSERT(new_fxmm_atom != 0 && new_channel_atom != 0);
  top->add_msg(hssi_make_msg_reconfig_controller_group_same_logical_channel_sub_msg(
      op->atom_name(new_fxmm_atom->get_id()), op->atom_name(new_channel_atom->get_id()), static_cast<int>(id)));
  const CDB_ATOM_NODE* existing_fxmm_atom = op->atom_of(existing_fxmm_cell_group->get_fxmm_atom_id());
  const CDB_ATOM_NODE* existing_channel_atom = op->atom_of(old_channel);
  HSSI_ASSERT(existing_fxmm_atom != 0 && existing_channel_atom != 0);
  top->add_msg(hssi_make_msg_reconfig_controller_group_same_logical_channel_sub_msg(
      op->atom_name(existing_fxmm_atom->get_id()), op->atom_name(existing_channel_atom->get_id()), static_cast<int>(id)));
  msgr->add(top);
  return false;
}

// Discovery

void HSSI_RECONFIG_OP::discard_group(HSSI_RECONFIG_CONTROLLER_GROUP* group) {
  // The list, the RAM-atom map and the interface-atom hash can all hold this pointer. Each is
  // cleared before the group is deleted, because an entry left behind would dangle.
  auto& groups = *m_controller_group_vec;
  groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
  if (group->get_ram_cell() != nullptr) {
    // Dropping these entries also lets a later interface that reaches the same memory start a new
    // group instead of finding the discarded one.
    for (uint64_t id : group->get_ram_cell()->get_atom_ids()) m_ram_atom_to_group.erase(id);
  }
  // Erasing invalidates the current iterator, so the loop goes on from the one that erase returns
  // and steps forward itself only when the entry stays.
  for (auto it = m_fxmm_atom_id_to_controller_group_hash.begin(); it != m_fxmm_atom_id_to_controller_group_hash.end();) {
    it = it->second == group ? m_fxmm_atom_id_to_controller_group_hash.erase(it) : std::next(it);
  }
  hssi_delete(group);
}

// Works interface by interface: trace to the memory and number, find or make the controller group
// for that memory, then add the cell group. Memory files are prepared and read once all interfaces
// are done, since several interfaces can share one memory. Returns false at the first hard
// failure; an interface without a controller is a failure only in strict mode.
bool HSSI_RECONFIG_OP::collect_controller_groups(CUT_MSGR* msgr) {
  const bool strict = m_strict_mode || cfg_is_on("hssi_strict_reconfig_controller", false);
  m_controller_group_vec->clear();
  m_ram_atom_to_group.clear();
  int missing = 0;
  std::vector<MSG_POST*> sub_msgs;
  CDB_ATOM_NETLIST* netlist = m_flow_env->netlist();
  HSSI_ASSERT(netlist);
  const FPP_DESIGN* fpp_design = get_fpp_design();
  HSSI_ASSERT(fpp_design != 0);
  bool ok = true;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    // Branches in the loop body set ok to false and then continue, relying on this test to end the
    // loop before the next atom is examined.
    if (!ok) break;
    if (!atom->is_hssi_fxmm_if()) continue;
    hssi_debug_printf("HSSI_RECONFIG_OP: Investigating FXMM atom (id: %d)\n", static_cast<int>(atom->get_id()));
    // The lookup serves as a check that the placer knows this atom, which
    // create_cells_for_fxmm_atom depends on later.
    const FPP_CELL* child_cell = fpp_design->get_cell_by_payload(atom->get_id());
    HSSI_ASSERT(child_cell != 0);
    // A temporary cell collects the RAM slices found for this one interface. It ends either in a
    // new group, which then owns it, or deleted; every path below must do one of the two.
    HSSI_RECONFIG_RAM_CELL* map_ram_cell = hssi_new<HSSI_RECONFIG_RAM_CELL>(HSSI_SOURCE);
    HSSI_ASSERT(map_ram_cell != 0);
    int number = -1;
    ok = trace_logical_interface_number(atom, &number, map_ram_cell);
    if (!ok) {
      hssi_delete(map_ram_cell);
      break;
    }
    // No channel-map slice was reached, so no controller was recognised for this interface. It is
    // counted and skipped, and the reports are held back to be gathered under one top message at
    // the end.
    if (map_ram_cell->size() == 0) {
      hssi_debug_printf("HSSI_RECONFIG_OP: Failed to find Channel Map RAM for FXMM atom id: %d\n", static_cast<int>(atom->get_id()));
      hssi_delete(map_ram_cell);
      ++missing;
      if (msgr != nullptr) sub_msgs.push_back(hssi_make_msg_reconfig_missing_controller_sub_msg(atom_name(atom->get_id())));
      if (strict) ok = false;
      continue;
    }
    // A memory was reached but no number, so the controller is there and the interface's place in
    // it is unknown. This stops discovery, and the message is posted directly so that it appears
    // even without a messenger.
    if (number < 0) {
      MSG_POST* msg = hssi_make_msg_reconfig_found_no_if_number(atom_name(atom->get_id()));
      msg->post();
      delete msg;
      hssi_delete(map_ram_cell);
      ok = false;
      continue;
    }
    HSSI_RECONFIG_CONTROLLER_GROUP* group = find_controller_group_of_ram_cell(map_ram_cell, &ok);
    bool made = false;
    // Either an earlier interface already made the group, which has its own copy of this cell, or
    // the slices conflict with a known group. The temporary cell is not needed in either case.
    if (group != nullptr || !ok) {
      hssi_delete(map_ram_cell);
    } else if (test_mif_file(map_ram_cell->get_mem_file()) || !is_reconfig_map_name(map_ram_cell->get_mem_file()->get_file_name())) {
      // A new group is refused only when the file fails test_mif_file and its name is one that
      // is_reconfig_map_name accepts. Files with other names are let through here even if they
      // fail the test.
      group = hssi_new<HSSI_RECONFIG_CONTROLLER_GROUP>(HSSI_SOURCE);
      HSSI_ASSERT(group != 0);
      group->set_ram_cell(map_ram_cell);
      // These entries are how the next interface that reaches one of the same slices finds this
      // group.
      for (uint64_t id : map_ram_cell->get_atom_ids()) m_ram_atom_to_group[id] = group;
      m_controller_group_vec->push_back(group);
      made = true;
    } else {
      // The interface is skipped but ok stays true, so the remaining interfaces are still
      // examined. With group still null, the steps below do nothing for it.
      MSG_POST* msg = hssi_make_msg_reconfig_mif_file_unaccessible(map_ram_cell->get_mem_file()->get_file_name());
      msg->post();
      delete msg;
      hssi_delete(map_ram_cell);
    }
    if (ok && group != nullptr) {
      ok = create_cells_for_fxmm_atom(atom, number, group, msgr);
      // An interface is registered only once its group holds at least one cell group, so the hash
      // does not point at a group that is about to be discarded.
      if (ok && !group->cell_groups().empty()) register_fxmm_atom(atom->get_id(), group);
    }
    // Only a group made for this very interface is dropped. One found from an earlier interface
    // already holds cell groups and stays. Testing made first also keeps a null group from being
    // dereferenced.
    if (made && (!ok || group->cell_groups().empty())) discard_group(group);
  }
  int count = 0;
  if (ok) {
    // The files have to be prepared before read_mem_words, and the slice sets have to be complete
    // before either, so this waits until the loop over all interfaces has ended.
    ok = prepare_mem_files();
    if (ok) {
      // The count is taken before the words are read, so it is reported even if reading one of the
      // groups then fails.
      count = static_cast<int>(m_controller_group_vec->size());
      for (HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : *m_controller_group_vec) {
        HSSI_ASSERT(controller_group != 0);
        ok = controller_group->read_mem_words();
        controller_group->read_physical_locations();
        if (!ok) break;
      }
    }
  }
  if (msgr != nullptr) {
    if (count > 0) msgr->add(hssi_make_msg_reconfig_controller_groups_count(count));
    // The flag keeps later calls from repeating the missing-controller report while it is set. It
    // affects the messages only; strict mode still makes the call fail.
    if (missing > 0 && !s_missing_controllers_reported) {
      ACF_REVISION_MANAGER* rev = revision();
      if (rev != nullptr && rev->read_lock()) {
        // Controllers are recognised by name fragments of the form entity:instance. If the project
        // hides entity names, such fragments may not match, so the user is given this hint along
        // with the report.
        if (rev->has_global_assignment(ACF_PROJECT_SHOW_ENTITY_NAME) &&
            gen_stricmp(rev->get_global_assignment(ACF_PROJECT_SHOW_ENTITY_NAME).c_str(), "OFF") == 0) {
          msgr->add(hssi_make_msg_reconfig_no_entity_names_msg());
        }
        rev->read_unlock();
      }
      const std::size_t msg_vec_size = sub_msgs.size();
      HSSI_ASSERT(msg_vec_size > 0);
      MSG_POST* top = hssi_make_msg_reconfig_missing_controller_top_msg(static_cast<int>(msg_vec_size));
      for (MSG_POST* sub : sub_msgs) top->add_msg(sub);
      // The sub-messages now hang under the top message. Emptying the list keeps the clean-up loop
      // at the end from deleting them a second time.
      sub_msgs.clear();
      msgr->add(top);
      if (strict) msgr->add(hssi_make_msg_reconfig_error_out_on_missed_reconfig_controller());
      s_missing_controllers_reported = true;
    }
  }
  // Whatever is left was not handed to a top message, for example because the missing controllers
  // were reported by an earlier call.
  for (MSG_POST* sub : sub_msgs) delete sub;
  return ok;
}

// Both results come from one walk over the interface's inputs: RAM slices gather in map_ram_cell,
// and the number is the one value that all traced bits agree on. A result of true with -1 means
// that no number was found, which the caller judges. The output is written on failure too, so the
// return value has to be tested first.
bool HSSI_RECONFIG_OP::trace_logical_interface_number(CDB_ATOM_NODE* fxmm_atom, int* logical_if_number, HSSI_RECONFIG_RAM_CELL* map_ram_cell) {
  HSSI_ASSERT(fxmm_atom != 0);
  HSSI_ASSERT(logical_if_number != 0);
  HSSI_ASSERT(map_ram_cell != 0);
  if (!fxmm_atom->is_hssi_fxmm_if()) hssi_internal_error("fxmm_atom->is_hssi_fxmm_interface()", HSSI_SOURCE, __LINE__);
  int known = -1;
  bool ok = true;
  WYS_PORT_MAP_ENTRY port_map = WYS_INFO::get_input_port_map_value(fxmm_atom->get_atom_type(), DB_IPORT_FXMMADDRESS);
  HSSI_ASSERT(port_map.port_type_index == ::DB_IPORT_FXMMADDRESS);
  for (int i = 0; i < port_map.size && ok; ++i) {
    int found = -1;
    ok = trace_port_bit(fxmm_atom, &found, true, map_ram_cell, DB_IPORT_FXMMADDRESS, i);
    if (!ok) break;
    // The first number found becomes the reference and later bits are compared with it. Bits
    // yielding 4, nothing and 4 give 4; bits yielding 4 and 5 fail.
    if (known == -1 && found != -1) {
      known = found;
      if (m_deep_debug) {
        hssi_debug_printf("HSSI_RECONFIG_OP: Found logical if number %d from FXMMADDRESS[%d] port of FXMM atom (id: %d)\n", found, i,
                          static_cast<int>(fxmm_atom->get_id()));
      }
    } else {
      ok = check_logical_interface_numbers(known, found, fxmm_atom);
    }
  }
  port_map = WYS_INFO::get_input_port_map_value(fxmm_atom->get_atom_type(), DB_IPORT_FXMMWRITEDATA);
  HSSI_ASSERT(port_map.port_type_index == ::DB_IPORT_FXMMWRITEDATA);
  for (int j = 0; ok && j < port_map.size; ++j) {
    // Write-data bits are followed just to find more slices of the channel map. Any number met on
    // the way is ignored and cannot cause a mismatch.
    int unused = -1;
    ok = trace_port_bit(fxmm_atom, &unused, false, map_ram_cell, DB_IPORT_FXMMWRITEDATA, j);
  }
  if (ok) {
    // This port is a cross-check and does not supply the number itself. A value here must equal
    // the one from the address bits, and a value where those gave none counts as a mismatch.
    int found = -1;
    ok = trace_port_bit(fxmm_atom, &found, true, map_ram_cell, k_fxmm_interface_number_in, 0) &&
         check_logical_interface_numbers(known, found, fxmm_atom);
  }
  *logical_if_number = known;
  return ok;
}

bool HSSI_RECONFIG_OP::trace_port_bit(CDB_ATOM_NODE* fxmm_atom, int* logical_if_number, bool want_number, HSSI_RECONFIG_RAM_CELL* map_ram_cell,
                                      DB_INPUT_PORT_TYPE port, int index) {
  HSSI_ASSERT(fxmm_atom != 0);
  HSSI_ASSERT(logical_if_number != 0);
  HSSI_ASSERT(map_ram_cell != 0);
  if (!fxmm_atom->is_hssi_fxmm_if()) hssi_internal_error("fxmm_atom->is_hssi_fxmm_interface()", HSSI_SOURCE, __LINE__);
  // The index is narrowed to 16 bits for the lookup below, where 65536 would wrap to 0 and
  // silently trace the wrong bit.
  if (index > 65535) hssi_internal_error("iport_index argument is beyond the max value supported by atoms", HSSI_SOURCE, __LINE__);
  *logical_if_number = -1;
  const CDB_ATOM_ITERM* iterm = fxmm_atom->get_input_term_by_type(port, static_cast<uint16_t>(index));
  // An undriven bit is normal and says nothing about the controller, so it reports success with no
  // number.
  if (!is_driven_signal(iterm)) return true;
  const CDB_ATOM_OTERM* src_oterm = iterm->get_source(CDB_TRAVERSE);
  HSSI_ASSERT(src_oterm != 0);
  const CDB_ATOM_NODE* atom = src_oterm->get_atom();
  HSSI_ASSERT(atom != 0);
  // The set is fresh for each bit. If it were shared, logic already walked for an earlier bit
  // would be skipped, and numbers found there would be missing from this bit's result.
  std::unordered_set<uint64_t> visited;
  // The path is kept for the debug dump alone and does not influence the search. It leaves out the
  // atom the walk starts from.
  std::vector<const CDB_ATOM_NODE*> path;
  int number = -1;
  if (!trace_logical_interface_number_r(&visited, &path, atom, &number, want_number, map_ram_cell, port, index, fxmm_atom, 0, 0)) return false;
  *logical_if_number = want_number ? number : -1;
  return true;
}

// Walks depth first from node back through its sources. RAM slices are added to map_ram_cell as a
// side effect, while the number travels back through logical_if_number. False means that two
// different numbers were met; reaching a dead end is not a failure.
bool HSSI_RECONFIG_OP::trace_logical_interface_number_r(std::unordered_set<uint64_t>* visited, std::vector<const CDB_ATOM_NODE*>* path,
                                                        const CDB_ATOM_NODE* node, int* logical_if_number, bool want_number,
                                                        HSSI_RECONFIG_RAM_CELL* map_ram_cell, DB_INPUT_PORT_TYPE port, int index,
                                                        const CDB_ATOM_NODE* fxmm_atom, int rec_depth, int ff_rec_depth) {
  HSSI_ASSERT(node != 0);
  HSSI_ASSERT(rec_depth >= 0);
  HSSI_ASSERT(ff_rec_depth >= 0);
  HSSI_ASSERT(logical_if_number != 0);
  HSSI_ASSERT(map_ram_cell != 0);
  bool ok = true;
  int number = -1;
  int n = -1;
  // The walk passes through logic cells and flip-flops alone. Any other atom, or a depth limit,
  // ends this branch with no number and leaves the others free to go on.
  if ((!node->is_lcell() && !node->is_ff()) || rec_depth >= k_max_rec_depth || ff_rec_depth >= k_max_ff_rec_depth) {
    *logical_if_number = -1;
    return true;
  }
  // Merges the number of one input into the result for this node: the first one found is kept and
  // later ones must match it. It does nothing after a failure, so a mismatch is reported once, nor
  // when only RAM slices are wanted.
  const auto settle = [&](int found) {
    if (!ok || !want_number) return;
    if (number == -1 && found != -1) {
      number = found;
      if (m_deep_debug) {
        hssi_debug_printf(
            "HSSI_RECONFIG_OP: Found logical if number %d from ALL inputs of atom (id: %d) (recursion depth %d, ff recursion depth %d)\n",
            found, static_cast<int>(node->get_id()), rec_depth, ff_rec_depth);
      }
    } else {
      ok = check_logical_interface_numbers(number, found, fxmm_atom);
    }
  };
  for (const CDB_ATOM_ITERM* iterm : node->get_iterms()) {
    if (!ok) break;
    // Every driven input of a logic cell can shape the signal, so all are followed. For a
    // flip-flop only the two data inputs are.
    const bool follow = is_driven_signal(iterm) && (node->is_lcell() || iterm->is_used_as(k_ff_data_in) || iterm->is_used_as(k_ff_sload_data));
    if (follow) {
      const CDB_ATOM_OTERM* src_oterm = iterm->get_source(CDB_TRAVERSE);
      HSSI_ASSERT(src_oterm != 0);
      const CDB_ATOM_NODE* src_atom = src_oterm->get_atom();
      HSSI_ASSERT(src_atom != 0);
      // The source is marked before its kind is known. The mark only prevents walking into it
      // again; a RAM met twice is handled twice, which is harmless because the slices form a set.
      const bool seen = !visited->insert(src_atom->get_id()).second;
      // A RAM ends the branch whether or not it is a channel map, so the walk does not continue
      // into the logic that drives the memory.
      if (src_atom->is_ram()) {
        if (m_deep_debug) dump_trace_path(*path, rec_depth, ff_rec_depth, fxmm_atom, port, index, src_atom);
        if (is_channel_map_ram(src_atom)) map_ram_cell->add_ram_atom(src_atom->get_id());
      } else {
        int d = ff_rec_depth;
        if (src_atom->is_ff()) {
          ++d;
          // The name is read before the walk enters the flip-flop, so its number counts even if
          // the atom was seen before or lies at the depth limit.
          n = get_logical_interface_number_from_ff(src_atom);
          if (want_number) {
            if (number == -1 && n != -1) {
              number = n;
              if (m_deep_debug) {
                hssi_debug_printf(
                    "HSSI_RECONFIG_OP: Found logical if number %d from FF atom (id: %d) (recursion depth %d, ff recursion depth %d)\n", n,
                    static_cast<int>(src_atom->get_id()), rec_depth, ff_rec_depth);
              }
            } else {
              ok = ok && check_logical_interface_numbers(number, n, fxmm_atom);
            }
          }
        }
        // Sequential logic can loop back on itself. Entering an atom at most once this way ends
        // such loops and avoids walking shared logic repeatedly.
        if (!seen) {
          path->push_back(src_atom);
          // The call overwrites n with the number found further back. If the flip-flop's name gave
          // 4 and nothing lies behind it, n becomes -1 while number keeps 4; if 5 lies behind it,
          // the merge below sees 4 against 5 and fails.
          ok = ok && trace_logical_interface_number_r(visited, path, src_atom, &n, want_number, map_ram_cell, port, index, fxmm_atom,
                                                      rec_depth + 1, d);
          path->pop_back();
        }
      }
    }
    // An input that was not followed leaves n as the previous input set it. That value has already
    // been merged, so settling it again changes nothing.
    settle(n);
  }
  *logical_if_number = number;
  return ok;
}

// Reads the digits in brackets directly after the first occurrence of the family's arbiter
// fragment. A name that ends in the fragment followed by [12] gives 12, and a name without it
// gives -1.
int HSSI_RECONFIG_OP::get_logical_interface_number_from_ff(const CDB_ATOM_NODE* atom) {
  HSSI_ASSERT(atom != 0);
  if (!atom->is_ff()) return -1;
  const auto cached = m_ff_number_cache.find(atom->get_id());
  // Misses are cached as -1 as well. Each port bit starts a new walk, so the same flip-flops come
  // up repeatedly and the name search is worth saving.
  if (cached != m_ff_number_cache.end()) return cached->second;
  const std::string name = atom_name(atom->get_id());
  const std::string fragment = arbiter_path_fragment(m_base_family);
  int result = -1;
  const std::size_t at = name.find(fragment);
  if (at != std::string::npos) {
    std::size_t i = at + fragment.size();
    if (i < name.size() && name[i] == '[') {
      long long value = 0;
      bool digits = true;
      for (++i; i < name.size() && name[i] != ']'; ++i) {
        // The size test comes before the next digit is added, so value cannot overflow however
        // long the digits run. For 10000000 it reaches 1000000 after seven digits, and the eighth
        // ends the loop. For 1000000 the loop finishes normally and the test after it rejects the
        // value.
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || value > k_max_logical_interface) {
          digits = false;
          break;
        }
        value = value * 10 + (name[i] - '0');
      }
      // A number beyond what a controller can hold reads as no number.
      if (digits && value <= k_max_logical_interface) result = static_cast<int>(value);
    }
  }
  m_ff_number_cache.emplace(atom->get_id(), result);
  return result;
}

// The decision rests on the atom's name alone. It is cached because the walks for different port
// bits tend to reach the same memories.
bool HSSI_RECONFIG_OP::is_channel_map_ram(const CDB_ATOM_NODE* ram_atom) {
  HSSI_ASSERT(ram_atom != 0);
  const auto cached = m_channel_map_ram_cache.find(ram_atom->get_id());
  if (cached != m_channel_map_ram_cache.end()) return cached->second;
  const bool result = atom_name(ram_atom->get_id()).find(channel_map_ram_path_fragment(m_base_family)) != std::string::npos;
  m_channel_map_ram_cache.emplace(ram_atom->get_id(), result);
  return result;
}

// Two RAM cells are the same memory when they have identical slices and the same file name.
// Sharing some slices without being identical is a conflict, which posts a message and clears ok.
// The caller has to test ok before using the result, since a match found before a conflict is
// still returned.
HSSI_RECONFIG_CONTROLLER_GROUP* HSSI_RECONFIG_OP::find_controller_group_of_ram_cell(const HSSI_RECONFIG_RAM_CELL* ram_cell, bool* ok) {
  if (m_controller_group_vec->empty()) return nullptr;
  // Only groups that hold one of the new cell's RAM atoms can match or conflict; they are visited
  // in list order (their ids grow with it).
  std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*> candidates;
  for (uint64_t id : ram_cell->get_atom_ids()) {
    const auto it = m_ram_atom_to_group.find(id);
    if (it != m_ram_atom_to_group.end() && std::find(candidates.begin(), candidates.end(), it->second) == candidates.end()) {
      candidates.push_back(it->second);
    }
  }
  // Candidates were gathered in the order of the RAM atoms, so they are sorted back into group
  // order. This fixes which conflict is reported first.
  std::sort(candidates.begin(), candidates.end(),
            [](const HSSI_RECONFIG_CONTROLLER_GROUP* a, const HSSI_RECONFIG_CONTROLLER_GROUP* b) { return a->get_id() < b->get_id(); });
  HSSI_RECONFIG_CONTROLLER_GROUP* found_controller_group = nullptr;
  for (HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : candidates) {
    if (!*ok) break;
    HSSI_ASSERT(controller_group != 0);
    const HSSI_RECONFIG_RAM_CELL* existing = controller_group->get_ram_cell();
    // Equal sizes, together with the loop below finding every existing slice in the new cell,
    // prove the two sets equal without a second loop in the other direction.
    bool same = existing->get_mem_file()->get_file_name() == ram_cell->get_mem_file()->get_file_name() && existing->size() == ram_cell->size();
    int shared = 0;
    uint64_t last_shared = 0;
    for (uint64_t id : existing->get_atom_ids()) {
      if (ram_cell->get_atom_ids().count(id) == 0) {
        same = false;
      } else {
        ++shared;
        last_shared = id;
      }
    }
    // If a group holds slices 10, 11 and 12 and the new cell has only 10 and 11, two are shared
    // but the sizes differ, so this is a conflict. Identical slices with a different file name end
    // here too.
    if (!same && shared > 0) {
      *ok = false;
      HSSI_ASSERT(m_netlist_utils != 0);
      MSG_POST* msg = hssi_make_msg_reconfig_found_inconsistnet_netlist(atom_name(last_shared));
      msg->post();
      delete msg;
    }
    if (*ok && same) {
      // A slice maps to a single group, so two groups cannot both match the whole cell. A second
      // match would mean that the map and the groups disagree.
      HSSI_ASSERT(found_controller_group == 0);
      found_controller_group = controller_group;
    }
  }
  return found_controller_group;
}

// Finding no number agrees with anything. A found number against a known of -1 is a mismatch, so a
// caller that wants to accept a first number must store it before calling.
bool HSSI_RECONFIG_OP::check_logical_interface_numbers(int known, int found, const CDB_ATOM_NODE* fxmm_atom) {
  if (found == -1 || known == found) return true;
  MSG_POST* msg = hssi_make_msg_reconfig_found_incorrect_if_number(found, known, atom_name(fxmm_atom->get_id()));
  msg->post();
  delete msg;
  return false;
}

void HSSI_RECONFIG_OP::register_fxmm_atom(uint64_t fxmm_atom_id, HSSI_RECONFIG_CONTROLLER_GROUP* controller_group) {
  HSSI_ASSERT(controller_group != 0);
  // An interface atom belongs to one controller group, and registering it twice would silently
  // move it to another.
  HSSI_ASSERT(this->m_fxmm_atom_id_to_controller_group_hash.find(fxmm_atom_id) == this->m_fxmm_atom_id_to_controller_group_hash.end());
  m_fxmm_atom_id_to_controller_group_hash[fxmm_atom_id] = controller_group;
}

void HSSI_RECONFIG_OP::dump_trace_path(const std::vector<const CDB_ATOM_NODE*>& path, int rec_depth, int ff_rec_depth,
                                       const CDB_ATOM_NODE* fxmm_atom, DB_INPUT_PORT_TYPE port, int index, const CDB_ATOM_NODE* ram_atom) const {
  hssi_debug_printf("HSSI_RECONFIG_OP path depth:%d rec_depth:%d ff_rec_depth:%d fxmm(id:%d port:%d index;%d): %s %s ram(id:%d): %s\n",
                    static_cast<int>(path.size()), rec_depth, ff_rec_depth, static_cast<int>(fxmm_atom->get_id()), static_cast<int>(port),
                    index, fxmm_atom->get_string_hpath().c_str(), std::to_string(port).c_str(), static_cast<int>(ram_atom->get_id()),
                    ram_atom->get_string_hpath().c_str());
  // Entries run from the interface side towards the RAM, so index 0 is the atom nearest to where
  // the walk started.
  for (std::size_t k = 0; k < path.size(); ++k) {
    hssi_debug_printf("HSSI_RECONFIG_OP: fxmm(%d_%d_%d) [%d] atom(%d) name(%s) \n", static_cast<int>(fxmm_atom->get_id()), static_cast<int>(port),
                      index, static_cast<int>(k), static_cast<int>(path[k]->get_id()), path[k]->get_string_hpath().c_str());
  }
}

// Interface cell groups

bool HSSI_RECONFIG_OP::create_cells_for_fxmm_atom(CDB_ATOM_NODE* fxmm_atom, int logical_if_number, HSSI_RECONFIG_CONTROLLER_GROUP* controller_group,
                                                  CUT_MSGR* msgr) {
  // Sorts the placer cells this interface links to by logical number, then makes one cell group
  // per number and adds it to the controller group. An interface without usable destinations
  // succeeds without making a cell group, and the caller then drops a group it has just created.
  HSSI_ASSERT(fxmm_atom != 0);
  if (!fxmm_atom->is_hssi_fxmm_if()) hssi_internal_error("fxmm_atom->is_hssi_fxmm_interface()", HSSI_SOURCE, __LINE__);
  HSSI_ASSERT(controller_group != 0);
  const FPP_DESIGN* fpp_design = get_fpp_design();
  const FPP_CELL* fxmm_fpp_cell = fpp_design != nullptr ? fpp_design->get_cell_by_payload(fxmm_atom->get_id()) : nullptr;
  HSSI_ASSERT(fxmm_fpp_cell != 0);
  ACF_REVISION_MANAGER* rev = revision();
  // The key is the number from the user's assignment, or -1 for cells without one. The traced
  // number replaces -1 when the cell group is made.
  HSSI_RECONFIG_ORDERED_MAP<int64_t, std::vector<FPP_CELL*>> dests;
  bool assigned = false;
  for (const FPP_LINK* link : fxmm_fpp_cell->get_links()) {
    FPP_CELL* dst_cell = link->destination_cell();
    HSSI_ASSERT(dst_cell != 0);
    // A link back to the interface itself, or to a placer cell with no atom behind it, names
    // nothing that could be reconfigured.
    if (dst_cell == fxmm_fpp_cell || dst_cell->payload() == FPP_NO_PAYLOAD) continue;
    const CDB_ATOM_NODE* atom = atom_of(static_cast<uint64_t>(dst_cell->payload()));
    HSSI_ASSERT(atom != 0);
    const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
    HSSI_ASSERT(iname);
    const HDB_ASSIGNMENT* assignment = rev != nullptr ? rev->find_instance_assignment(iname, ACF_XCVR_LOGICAL_INTERFACE) : nullptr;
    // An assignment counts only if it is enabled and made on the instance itself; otherwise the
    // cell is treated as having none.
    if (assignment != nullptr && assignment->test_flag(HDB_ASSIGNMENT_FLAG_ENABLED) && assignment->test_flag(HDB_ASSIGNMENT_FLAG_INSTANCE)) {
      long long id = -1;
      if (!assignment->get_option()->get_int_value(&id) || id < 0 || id > k_max_logical_interface) {
        // A number no controller can hold names no interface: the user's assignment is wrong.
        MSG_POST* msg = hssi_make_msg_reconfig_found_no_if_number(atom_name(fxmm_atom->get_id()));
        msg->post();
        delete msg;
        return false;
      }
      hssi_debug_printf("Found logical_id=%d for atom %d of type %s\n", static_cast<int>(id), static_cast<int>(atom->get_id()),
                        dst_cell->type().text().c_str());
      dests[id].push_back(dst_cell);
      assigned = true;
    } else if (!assigned) {
      hssi_debug_printf("Found logical_id=%d for atom %d of type %s\n", -1, static_cast<int>(atom->get_id()), dst_cell->type().text().c_str());
      dests[-1].push_back(dst_cell);
    }
  }
  bool result = true;
  for (auto& [id, list] : dests) {
    if (!result) break;
    HSSI_RECONFIG_FXMM_CELL_GROUP* fxmm_cell_group = nullptr;
    // A user's number takes precedence over the traced one. With a traced number of 2, cells
    // assigned 7 form group 7, and cells under key -1 form group 2.
    result = create_fxmm_cell_group(list, fxmm_atom, id == -1 ? logical_if_number : static_cast<int>(id), &fxmm_cell_group);
    if (!result) break;
    result = controller_group->add_fxmm_cell_group(fxmm_cell_group, msgr);
    if (!result) {
      // A refused cell group was not taken over by the controller group, so it is still owned here
      // and has to be freed.
      hssi_delete(fxmm_cell_group);
      break;
    }
    // Without any user assignment all destinations sit under key -1, so the number written below
    // is the one this cell group was made with.
    if (!assigned) {
      // The traced number becomes the interfaces' assignment, made by the compiler for this run.
      if (rev == nullptr) rev = ACF_MANAGER::get_acf_manager() != nullptr ? revision() : nullptr;
      // With no revision to write to, one is obtained by opening a project through the manager,
      // which is created first if there is none.
      if (rev == nullptr) rev = (ACF_MANAGER::get_acf_manager() != nullptr ? ACF_MANAGER::get_acf_manager() : ACF_MANAGER::create_acf_manager())
                                    ->open_project("");
      for (const FPP_CELL* cell : list) {
        HSSI_ASSERT(cell->payload() != -1);
        const CDB_ATOM_NODE* atom = atom_of(static_cast<uint64_t>(cell->payload()));
        HSSI_ASSERT(atom != 0);
        HDB_INSTANCE_NAME* iname = atom->get_instance_name();
        HSSI_ASSERT(iname);
        HDB_ASSIGNMENT* asgn = rev->set_instance_assignment(iname, ACF_XCVR_LOGICAL_INTERFACE, stl_sprintf("%d", logical_if_number), HDB_VALUE_INT, 36);
        HSSI_ASSERT(asgn != NULL);
        // The first two flags are the ones tested when destinations are sorted above, so a later
        // pass over the same cells can take the number from this assignment.
        for (int flag : {HDB_ASSIGNMENT_FLAG_ENABLED, HDB_ASSIGNMENT_FLAG_INSTANCE, HDB_ASSIGNMENT_FLAG_COMPILER_MADE, HDB_ASSIGNMENT_FLAG_NOT_SAVED}) {
          asgn->set_flag(flag);
        }
      }
    }
  }
  return result;
}

// Collects the atoms to be reconfigured in a location cell, derives the kind of the group from
// their placer types, and adds reference-clock and CGB cells where they were found. A group has
// one kind; mixed destinations are refused. On failure everything made here is freed and out is
// null; on success the caller owns the group.
bool HSSI_RECONFIG_OP::create_fxmm_cell_group(const std::vector<FPP_CELL*>& dest_cells, CDB_ATOM_NODE* fxmm_atom, int logical_id,
                                              HSSI_RECONFIG_FXMM_CELL_GROUP** out) {
  HSSI_ASSERT(fxmm_atom != 0);
  if (!fxmm_atom->is_hssi_fxmm_if()) hssi_internal_error("fxmm_atom->is_hssi_fxmm_interface()", HSSI_SOURCE, __LINE__);
  HSSI_RECONFIG_FXMM_CELL_GROUP** fxmm_cell_group = out;
  HSSI_ASSERT(fxmm_cell_group != 0);
  HSSI_RECONFIG_FXMM_CELL_GROUP* group = hssi_new<HSSI_RECONFIG_FXMM_CELL_GROUP>(HSSI_SOURCE);
  HSSI_RECONFIG_LOCATION_CELL* location_cell = hssi_new<HSSI_RECONFIG_LOCATION_CELL>(HSSI_SOURCE);
  HSSI_ASSERT(location_cell != 0);
  // The location cell is attached before any failure exit, because those exits delete just the
  // group.
  group->m_location_cell = location_cell;
  location_cell->set_parent(group);
  group->set_fxmm_atom_id(fxmm_atom->get_id());
  group->init_symbols(m_symbol_table);
  location_cell->init_symbols(m_symbol_table);
  group->set_logical_interface_id(logical_id);

  HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE fxmm_cell_group_type = HSSI_RECONFIG_FXMM_CELL_GROUP_INVALID;
  bool result = true;
  bool rx_seen = false, tx_seen = false;
  int64_t cgb_payload = -1, cdr_refclk_payload = -1, lc_refclk_payload = -1;
  // Several links can lead to the same atom. Without this set a second link to one buffer would
  // look like a second buffer and make the group fail.
  std::unordered_set<int64_t> met;
  // Finds the one child of the given type below a parent and returns its atom. None or several
  // such children, or a child without an atom, breaks what the code assumes about the placer
  // hierarchy and is treated as an internal error.
  const auto child_atom = [&](const FPP_CELL* parent, DEV_ELEMENT_ENUM element, const char* payload_text) -> int64_t {
    std::vector<FPP_CELL*> fpp_cells;
    if (parent != nullptr) parent->get_children(symbol(element), fpp_cells);
    HSSI_ASSERT(fpp_cells.size() == 1);
    const FPP_CELL* fpp_cell = fpp_cells.front();
    HSSI_ASSERT(fpp_cell != 0);
    if (fpp_cell->payload() == -1) hssi_internal_error(payload_text, HSSI_SOURCE, __LINE__);
    return fpp_cell->payload();
  };
  // The first cell fixes the kind and any cell of another kind makes the whole group fail. The
  // return value tells the caller whether this cell fits.
  const auto single_kind = [&](HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE kind) {
    if (fxmm_cell_group_type == HSSI_RECONFIG_FXMM_CELL_GROUP_INVALID) fxmm_cell_group_type = kind;
    if (fxmm_cell_group_type != kind) result = false;
    return fxmm_cell_group_type == kind;
  };
  for (const FPP_CELL* dst_cell : dest_cells) {
    HSSI_ASSERT(dst_cell != 0);
    if (dst_cell->payload() == FPP_NO_PAYLOAD || !met.insert(dst_cell->payload()).second) continue;
    const CDB_ATOM_NODE* atom = atom_of(static_cast<uint64_t>(dst_cell->payload()));
    HSSI_ASSERT(atom != 0);
    const FPP_SYMBOL type = dst_cell->type();
    const auto join = [&]() {
      // Once the group has failed nothing more is collected, since it will be deleted after the
      // loop.
      if (result) location_cell->add_atom_id(atom->get_id());
    };
    if (type == symbol(DEV_ELEMENT_HSSI_PMA_RX_BUF) || type == symbol(DEV_ELEMENT_HSSI_PMA_TX_BUF)) {
      const bool rx = type == symbol(DEV_ELEMENT_HSSI_PMA_RX_BUF);
      bool& seen = rx ? rx_seen : tx_seen;
      // A regular group may hold one receive and one transmit buffer. Two different buffers in the
      // same direction make it ambiguous, and it is refused.
      if (seen) result = false;
      seen = true;
      if (fxmm_cell_group_type != HSSI_RECONFIG_FXMM_CELL_GROUP_INVALID && fxmm_cell_group_type != HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR) {
        hssi_internal_error("fxmm_cell_group_type == HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR", HSSI_SOURCE, __LINE__);
      }
      fxmm_cell_group_type = HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR;
      join();
      // The CGB is not among the linked cells that are handled here, so it is looked up next to
      // the transmit buffer, under the same parent. A group with only a receive buffer gets none.
      if (!rx) cgb_payload = child_atom(dst_cell->parent(), DEV_ELEMENT_HSSI_PMA_TX_CGB, "cgb_payload != -1");
    } else if (type == symbol(DEV_ELEMENT_CDR_PLL)) {
      // A CDR PLL serving as a transmit PLL is reconfigured in its own right and forms its own
      // kind of group. Otherwise it adds no location atom and does not set the kind; in both cases
      // its reference-clock mux is recorded.
      if (is_cdr_pll_used_as_tx_pll(dst_cell)) {
        join();
        single_kind(HSSI_RECONFIG_FXMM_CELL_GROUP_CDR_TX_PLL);
      }
      cdr_refclk_payload = child_atom(dst_cell->parent(), DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, "cdr_refclk_payload != -1");
    } else if (type == symbol(DEV_ELEMENT_HSSI_PMA_TX_ATT)) {
      if (single_kind(HSSI_RECONFIG_FXMM_CELL_GROUP_ATT_TX)) join();
    } else if (type == symbol(DEV_ELEMENT_HSSI_PMA_RX_ATT)) {
      if (single_kind(HSSI_RECONFIG_FXMM_CELL_GROUP_ATT_RX)) join();
    } else if (type == symbol(DEV_ELEMENT_LC_PLL)) {
      if (single_kind(HSSI_RECONFIG_FXMM_CELL_GROUP_LC_PLL)) join();
    } else if (type == symbol(DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX)) {
      // The mux marks the group as an LC PLL group but is not a location atom. A group with the
      // mux and no PLL therefore ends in the empty-location message below.
      single_kind(HSSI_RECONFIG_FXMM_CELL_GROUP_LC_PLL);
      lc_refclk_payload = dst_cell->payload();
    }
  }
  if (!result) {
    hssi_delete(group);
    *out = nullptr;
    return false;
  }
  // This happens when the links lead just to cells that add no location atom, such as a CDR PLL
  // inside a receive channel. Past this point the kind is set, because each branch that adds an
  // atom also sets it.
  if (location_cell->get_atom_ids().empty()) {
    MSG_POST* msg = hssi_make_msg_reconfig_no_valid_atoms_connected_to_fxmm(atom_name(fxmm_atom->get_id()));
    msg->post();
    delete msg;
    hssi_delete(group);
    *out = nullptr;
    return false;
  }
  group->set_type(fxmm_cell_group_type);
  // The mux may come from a receive channel's CDR PLL or from one used for transmit, hence the two
  // permitted kinds. The cell is optional and is created only when a mux was recorded.
  if (cdr_refclk_payload != -1) {
    if (fxmm_cell_group_type != HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR && fxmm_cell_group_type != HSSI_RECONFIG_FXMM_CELL_GROUP_CDR_TX_PLL) {
      hssi_internal_error(
          "(fxmm_cell_group_type == HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR) || (fxmm_cell_group_type == HSSI_RECONFIG_FXMM_CELL_GROUP_CDR_TX_PLL)",
          HSSI_SOURCE, __LINE__);
    }
    HSSI_RECONFIG_CDR_REFCLK_CELL* cdr_refclk_cell = hssi_new<HSSI_RECONFIG_CDR_REFCLK_CELL>(HSSI_SOURCE);
    HSSI_ASSERT(cdr_refclk_cell != 0);
    cdr_refclk_cell->add_atom_id(static_cast<uint64_t>(cdr_refclk_payload));
    cdr_refclk_cell->set_parent(group);
    group->m_cdr_refclk_cell = cdr_refclk_cell;
  } else if (lc_refclk_payload != -1) {
    if (fxmm_cell_group_type != HSSI_RECONFIG_FXMM_CELL_GROUP_LC_PLL) {
      hssi_internal_error("(fxmm_cell_group_type == HSSI_RECONFIG_FXMM_CELL_GROUP_LC_PLL)", HSSI_SOURCE, __LINE__);
    }
    HSSI_RECONFIG_LC_REFCLK_CELL* lc_refclk_cell = hssi_new<HSSI_RECONFIG_LC_REFCLK_CELL>(HSSI_SOURCE);
    HSSI_ASSERT(lc_refclk_cell != 0);
    lc_refclk_cell->add_atom_id(static_cast<uint64_t>(lc_refclk_payload));
    lc_refclk_cell->set_parent(group);
    group->m_lc_refclk_cell = lc_refclk_cell;
  }
  // The payload is set by a transmit buffer alone, which also makes the group regular, so any
  // other kind here means that the steps above have got out of step.
  if (cgb_payload != -1) {
    if (fxmm_cell_group_type != HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR) {
      hssi_internal_error("fxmm_cell_group_type == HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR", HSSI_SOURCE, __LINE__);
    }
    HSSI_RECONFIG_CGB_CELL* cgb_cell = hssi_new<HSSI_RECONFIG_CGB_CELL>(HSSI_SOURCE);
    HSSI_ASSERT(cgb_cell != 0);
    cgb_cell->add_atom_id(static_cast<uint64_t>(cgb_payload));
    cgb_cell->set_parent(group);
    group->m_cgb_cell = cgb_cell;
  }
  *out = group;
  return true;
}

// The use is read from the placer hierarchy and not from settings on the PLL. The PLL sits in a
// mux cluster, and if that cluster lies in a receive channel cluster the PLL belongs to the
// receiver.
bool HSSI_RECONFIG_OP::is_cdr_pll_used_as_tx_pll(const FPP_CELL* cdr_pll_cell) const {
  HSSI_ASSERT(cdr_pll_cell != 0);
  if (cdr_pll_cell->type() != symbol(DEV_ELEMENT_CDR_PLL)) hssi_internal_error("cdr_pll_cell->type() == CDR_PLL", HSSI_SOURCE, __LINE__);
  const FPP_CELL* fpp_parent_mux_cluster_cell = cdr_pll_cell->parent();
  HSSI_ASSERT(fpp_parent_mux_cluster_cell != 0);
  if (fpp_parent_mux_cluster_cell->type() != m_cdr_pll_mux_cluster) {
    hssi_internal_error("fpp_parent_mux_cluster_cell->type() == CDR_PLL_MUX_CLUSTER", HSSI_SOURCE, __LINE__);
  }
  const FPP_CELL* grand_parent = fpp_parent_mux_cluster_cell->parent();
  // A mux cluster with no parent stands outside any receive channel, so its PLL counts as a
  // transmit PLL.
  return grand_parent == nullptr || grand_parent->type() != m_rx_channel_cluster;
}
