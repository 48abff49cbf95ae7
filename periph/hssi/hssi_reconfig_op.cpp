// The reconfiguration operation's lifecycle, build and work, its mappers' merge steps and the
// merge decisions of the placement step.
#include "periph/hssi/hssi_reconfig_op.h"

#include <ctime>
#include <sstream>

#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/device/dev_device.h"
#include "host/msg/msg.h"
#include "host/assign/acf.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "host/pcc/pflow_netlist_utils.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_logdb_reconfig_log.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_reconfig_op"

HSSI_RECONFIG_OP* HSSI_RECONFIG_OP::s_reconfig_op = nullptr;
HSSI_RECONFIG_OP::MAKER HSSI_RECONFIG_OP::s_maker = nullptr;
// Goes up at the end of every work() call, with or without work, and numbers the debug dump that
// build() writes.
unsigned HSSI_RECONFIG_OP::s_run_counter = 0;
// Set after the first attempt to write the reconfiguration log, even a failed one, so later builds
// in the process skip the log.
bool HSSI_RECONFIG_OP::s_log_attempted = false;
bool HSSI_RECONFIG_OP::s_missing_controllers_reported = false;

namespace {
// The element symbols of the operation's table, in its order.
constexpr DEV_ELEMENT_ENUM k_symbol_elements[] = {
    DEV_ELEMENT_HSSI_PMA_RX_BUF,  DEV_ELEMENT_HSSI_PMA_TX_BUF, DEV_ELEMENT_CDR_PLL,
    DEV_ELEMENT_LC_PLL,           DEV_ELEMENT_HSSI_PMA_TX_ATT, DEV_ELEMENT_HSSI_PMA_RX_ATT,
    DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, DEV_ELEMENT_HSSI_PMA_TX_CGB};
}  // namespace

HSSI_RECONFIG_OP* HSSI_RECONFIG_OP::get_op() { return s_reconfig_op; }

// Calling this again keeps the existing operation, so a maker installed after the first call has
// no effect on it.
void HSSI_RECONFIG_OP::create() {
  if (s_reconfig_op != nullptr) return;
  s_reconfig_op = s_maker != nullptr ? s_maker() : hssi_new<HSSI_RECONFIG_OP>(HSSI_SOURCE);
  HSSI_ASSERT(HSSI_RECONFIG_OP::s_reconfig_op != 0);
}

void HSSI_RECONFIG_OP::set_maker(MAKER maker) { s_maker = maker; }

void HSSI_RECONFIG_OP::destroy() {
  HSSI_ASSERT(HSSI_RECONFIG_OP::s_reconfig_op != 0);
  hssi_delete(s_reconfig_op);
}

// Touches only the counter and the two flags. The operation, the installed maker and the settings
// cached inside the collect functions stay as they are.
void HSSI_RECONFIG_OP::reset_process_state_for_test() {
  s_run_counter = 0;
  s_log_attempted = false;
  s_missing_controllers_reported = false;
}

HSSI_RECONFIG_OP::HSSI_RECONFIG_OP()
    : m_flow_env(PFLOW_ENV::get()),
      m_base_family(PFLOW_ENV::get()->base_family()),
      m_symbol_table(HSSI_MODULE_SYMBOL_TABLE::get()) {
  m_debug_dump = cfg_is_on("ftv_hssi_reconfig_enable_debug_dump", false);
  m_fpp_debug_dump = cfg_is_on("ftv_hssi_reconfig_enable_fpp_debug_dump", false);
  m_regtest_dump = cfg_is_on("ftv_hssi_reconfig_enable_regtest_mode_dump", false);
  m_deep_debug = cfg_is_on("ftv_hssi_reconfig_deep_debug_mode", false);
  m_fake_physical_locations = cfg_is_on("ftv_hssi_reconfig_generate_fake_physical_location_mappings", false);
  m_fake_physical_interfaces = cfg_is_on("ftv_hssi_reconfig_generate_fake_physical_interface_mappings", false);
  m_strict_mode = cfg_is_on("ftv_hssi_reconfig_strict_mode", false);
  // A step of no words, or a location word outside the step, would divide by zero or make one
  // interface's words overwrite another's: such settings give way to the defaults.
  const int step = cfg_get_int_value("ftv_hssi_reconfig_mem_file_step_size", 4);
  const int relative = cfg_get_int_value("ftv_hssi_reconfig_mem_file_location_map_relative_index", 0);
  // Must be settled before the location index, which is checked against the accepted step and not
  // the configured one. With step 2000 and index 5, the step falls back to 4 and the index then
  // falls back to 0; with step 8, index 5 is kept.
  m_step_size = step >= 1 && step <= 1024 ? static_cast<unsigned>(step) : 4u;
  m_location_relative_index = relative >= 0 && static_cast<unsigned>(relative) < m_step_size ? static_cast<unsigned>(relative) : 0u;
  // The casts also catch negative settings: -1 becomes a huge unsigned value that cannot equal the
  // value in use, so the replacement is reported.
  if (m_step_size != static_cast<unsigned>(step) || m_location_relative_index != static_cast<unsigned>(relative)) {
    hssi_debug_printf("HSSI_RECONFIG_OP: Ignoring memory step size %d / location index %d: using %u / %u\n", step, relative,
                      m_step_size, m_location_relative_index);
  }
}

// clear() frees the groups and mappers but only empties the merge tables, so the tables are
// released separately.
HSSI_RECONFIG_OP::~HSSI_RECONFIG_OP() {
  clear();
  m_controller_group_vec.reset();
  delete_merge_decisions();
}

// Before the first build() there is no stored environment, so the current one is asked directly.
FPP_DESIGN* HSSI_RECONFIG_OP::get_fpp_design() const {
  return m_fpp_env != nullptr ? m_fpp_env->get_current_fpp_design() : PCC_ENV::get()->get_current_fpp_design();
}

// Works before build() too, through the flow environment's utilities. Ids above 32 bits give null,
// because the narrowing cast would otherwise turn them into the id of a different atom.
CDB_ATOM_NODE* HSSI_RECONFIG_OP::atom_of(uint64_t id) const {
  PFLOW_NETLIST_UTILS* utils = m_netlist_utils != nullptr ? m_netlist_utils : m_flow_env->netlist_utils();
  return utils != nullptr && id <= 0xffffffffu ? utils->get_atom(static_cast<CDB_ATOM_ID>(id)) : nullptr;
}

// Follows the same lookup rules as atom_of(), with an empty string as the answer when there are no
// utilities or the id is too wide.
std::string HSSI_RECONFIG_OP::atom_name(uint64_t id) const {
  PFLOW_NETLIST_UTILS* utils = m_netlist_utils != nullptr ? m_netlist_utils : m_flow_env->netlist_utils();
  return utils != nullptr && id <= 0xffffffffu ? utils->get_atom_name(static_cast<CDB_ATOM_ID>(id)) : std::string();
}

// Elements outside the table, or any element before init_symbols() has run, are translated on the
// spot, so a miss is not an error.
FPP_SYMBOL HSSI_RECONFIG_OP::symbol(DEV_ELEMENT_ENUM element) const {
  const auto it = m_element_symbols.find(element);
  return it != m_element_symbols.end() ? it->second : PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
}

// Returns the operation to the state without work. The two hashes that point at controller groups
// are emptied before the groups are deleted, so that no lookup can reach a freed group. The merge
// tables stay allocated; only delete_merge_decisions() releases them.
void HSSI_RECONFIG_OP::clear() {
  m_has_work = false;
  m_fxmm_atom_id_to_controller_group_hash.clear();
  m_ram_atom_to_group.clear();
  for (HSSI_RECONFIG_MERGE_DECISIONS* table : {m_fxmm_merge_decisions_hash.get(), m_tx_pll_merge_decisions_hash.get(),
                                               m_cdr_refclk_select_mux_merge_decisions_hash.get(),
                                               m_lc_refclk_select_mux_merge_decisions_hash.get(), m_cgb_merge_decisions_hash.get()}) {
    // The tables exist only between a successful build() and the end of work(), so each may be
    // null here.
    if (table != nullptr) table->clear();
  }
  // This index is derived from the CGB table emptied above and would otherwise still answer with
  // its old decisions.
  m_removed_cgb_index.reset();
  if (m_controller_group_vec != nullptr) {
    for (HSSI_RECONFIG_CONTROLLER_GROUP*& group : *m_controller_group_vec) {
      HSSI_ASSERT(group != 0);
      hssi_delete(group);
    }
    m_controller_group_vec.reset();
  }
  for (HSSI_RECONFIG_MAPPER*& mapper : m_mappers) {
    if (mapper != nullptr) hssi_delete(mapper);
  }
  m_mappers.clear();
}

// Fetches the environment pointers anew for each build. Missing ones are caught by the assertions,
// so the result is always true and build() does not look at it.
bool HSSI_RECONFIG_OP::init_context() {
  m_netlist_utils = m_flow_env->netlist_utils();
  HSSI_ASSERT(this->m_netlist_utils != 0);
  m_fpp_env = PCC_ENV::get();
  HSSI_ASSERT(this->m_fpp_env != 0);
  DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
  HSSI_ASSERT(dev_device != 0);
  m_pad_info = dev_device->get_pad_info();
  HSSI_ASSERT(m_pad_info != 0);
  return true;
}

void HSSI_RECONFIG_OP::init_symbols() {
  m_rx_channel_cluster = FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER");
  m_tx_channel_cluster = FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER");
  m_cdr_pll_mux_cluster = FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER");
  m_six_pack_cluster = FPP_SYMBOL::use("HSSI_SIX_PACK_CLUSTER");
  HSSI_ASSERT(m_symbol_table != 0);
  m_element_symbols.clear();
  // Translated once per build, so that symbol() can answer for these elements with a map lookup.
  for (DEV_ELEMENT_ENUM element : k_symbol_elements) {
    m_element_symbols[element] = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
  }
}

// The order of this array is the order in which work() runs the mappers. The list is only emptied
// here, not freed, so clear() must have deleted any earlier mappers first, as build() arranges.
void HSSI_RECONFIG_OP::create_mappers() {
  m_mappers.clear();
  HSSI_RECONFIG_MAPPER* mappers[] = {hssi_new<HSSI_RECONFIG_LOCATION_MAPPER>(HSSI_SOURCE), hssi_new<HSSI_RECONFIG_CDR_REFCLK_MAPPER>(HSSI_SOURCE),
                                     hssi_new<HSSI_RECONFIG_LC_REFCLK_MAPPER>(HSSI_SOURCE), hssi_new<HSSI_RECONFIG_CGB_MAPPER>(HSSI_SOURCE)};
  for (HSSI_RECONFIG_MAPPER* mapper : mappers) {
    HSSI_ASSERT(mapper != 0);
    m_mappers.push_back(mapper);
  }
}

// Requires that no table is left over: between two successful builds, delete_merge_decisions() has
// to run, which work() does at its end. Emptying the tables with clear() is not enough for these
// assertions.
void HSSI_RECONFIG_OP::create_merge_decision_hashes() {
  HSSI_ASSERT(this->m_fxmm_merge_decisions_hash == 0);
  m_fxmm_merge_decisions_hash = std::make_unique<HSSI_RECONFIG_MERGE_DECISIONS>();
  HSSI_ASSERT(this->m_tx_pll_merge_decisions_hash == 0);
  m_tx_pll_merge_decisions_hash = std::make_unique<HSSI_RECONFIG_MERGE_DECISIONS>();
  HSSI_ASSERT(this->m_cdr_refclk_select_mux_merge_decisions_hash == 0);
  m_cdr_refclk_select_mux_merge_decisions_hash = std::make_unique<HSSI_RECONFIG_MERGE_DECISIONS>();
  HSSI_ASSERT(this->m_lc_refclk_select_mux_merge_decisions_hash == 0);
  m_lc_refclk_select_mux_merge_decisions_hash = std::make_unique<HSSI_RECONFIG_MERGE_DECISIONS>();
  HSSI_ASSERT(this->m_cgb_merge_decisions_hash == 0);
  m_cgb_merge_decisions_hash = std::make_unique<HSSI_RECONFIG_MERGE_DECISIONS>();
}

// The removed-CGB index goes together with the table it was made from. From here on
// update_merge_decisions() records nothing until a build makes new tables.
void HSSI_RECONFIG_OP::delete_merge_decisions() {
  m_fxmm_merge_decisions_hash.reset();
  m_tx_pll_merge_decisions_hash.reset();
  m_cdr_refclk_select_mux_merge_decisions_hash.reset();
  m_lc_refclk_select_mux_merge_decisions_hash.reset();
  m_cgb_merge_decisions_hash.reset();
  m_removed_cgb_index.reset();
}

namespace {
// Appends the chosen cell of every interface of every controller to the controller's list.
template <class PICK>
void collect_cells(std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*>* groups, PICK pick) {
  if (groups == nullptr) return;
  for (HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : *groups) {
    HSSI_ASSERT(controller_group != 0);
    for (auto& [id, fxmm_cell_group] : controller_group->cell_groups()) {
      HSSI_ASSERT(fxmm_cell_group != 0);
      pick(controller_group, fxmm_cell_group);
    }
  }
}
}  // namespace

// Puts the cells into the group's flat list as base-class pointers, which lets the merge and
// mapping helpers treat all selector kinds alike. The cell groups keep ownership. The setting is
// read once per process; when it is off the list stays empty and the mapper has no cells to visit.
void HSSI_RECONFIG_OP::collect_cdr_refclk_cells() {
  static const bool enabled = cfg_is_on("ftv_hssi_reconfig_enable_refclk_mapping", true);
  if (!enabled) return;
  collect_cells(m_controller_group_vec.get(), [](HSSI_RECONFIG_CONTROLLER_GROUP* g, HSSI_RECONFIG_FXMM_CELL_GROUP* c) {
    // Cells are appended without a check for duplicates, so this must run once per set of groups;
    // build() makes new groups each time.
    if (c->m_cdr_refclk_cell != nullptr) g->m_cdr_refclk_cell_vec.push_back(c->m_cdr_refclk_cell);
  });
}

// Shares its setting with the CDR variant, so both reference-clock kinds are switched on or off
// together, but each function caches the value for itself.
void HSSI_RECONFIG_OP::collect_lc_refclk_cells() {
  static const bool enabled = cfg_is_on("ftv_hssi_reconfig_enable_refclk_mapping", true);
  if (!enabled) return;
  collect_cells(m_controller_group_vec.get(), [](HSSI_RECONFIG_CONTROLLER_GROUP* g, HSSI_RECONFIG_FXMM_CELL_GROUP* c) {
    if (c->m_lc_refclk_cell != nullptr) g->m_lc_refclk_cell_vec.push_back(c->m_lc_refclk_cell);
  });
}

// Has a setting of its own, so CGB mapping can be off while reference-clock mapping is on, and the
// reverse.
void HSSI_RECONFIG_OP::collect_cgb_cells() {
  static const bool enabled = cfg_is_on("ftv_hssi_reconfig_enable_cgb_mapping", true);
  if (!enabled) return;
  collect_cells(m_controller_group_vec.get(), [](HSSI_RECONFIG_CONTROLLER_GROUP* g, HSSI_RECONFIG_FXMM_CELL_GROUP* c) {
    if (c->m_cgb_cell != nullptr) g->m_cgb_cell_vec.push_back(c->m_cgb_cell);
  });
}

// Runs in stages: context and symbols, a clean state, discovery of the controller groups,
// validation, and last the merge tables and cell lists. The later stages run only if the earlier
// ones succeeded. A design without controller groups is left without work, and the result is then
// whatever discovery answered.
bool HSSI_RECONFIG_OP::build() {
  const std::time_t start = std::time(nullptr);
  CUT_MSGR msgr;
  init_context();
  if (m_fpp_debug_dump) {
    // The placer's own dump format is not part of the stand-in; the files name what they hold.
    fio_write_debug_file("hssi_reconfig_op_fpp_design_dump_at_build.fppdmp", "placement design at build\n");
    fio_write_debug_file("hssi_reconfig_op_fpp_device_dump_at_build.fppdmp", "placement device at build\n");
  }
  init_symbols();
  // Has to come before the new group list and the mappers are made, because it deletes both.
  clear();
  m_controller_group_vec = std::make_unique<std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*>>();
  HSSI_ASSERT(this->m_controller_group_vec != 0);
  create_mappers();
  bool ok = collect_controller_groups(&msgr);
  if (!m_controller_group_vec->empty()) {
    // Set even when discovery reported an error but found some groups. In that case no merge
    // tables are made, and the mappers that work() runs assert that their tables exist, so work()
    // must not follow a failed build.
    m_has_work = true;
  } else {
    // Also drops the empty group list and the mappers just made, so get_controller_group_vec()
    // gives null when there is no work.
    clear();
  }
  if (m_has_work && ok) {
    if (m_debug_dump) {
      std::ostringstream out;
      // Dumped before validation, so the file also exists for structures that validation then
      // rejects.
      dump(out, m_regtest_dump);
      fio_write_debug_file("ftv_hssi_reconfig_op_dump_at_build_" + std::to_string(s_run_counter) + ".dmp", out.str());
    }
    ok = validate_reconfig_structures(&msgr);
    if (ok && !s_log_attempted) {
      HSSI_LOGDB_RECONFIG_LOG log;
      // A failed log write fails this build, and the merge tables below are then not made.
      ok = log.write(m_controller_group_vec.get());
      s_log_attempted = true;
    }
    if (ok) {
      // The tables must exist before the placement step starts to report merges, because
      // update_merge_decisions() drops a decision that has no table.
      create_merge_decision_hashes();
      collect_cdr_refclk_cells();
      collect_lc_refclk_cells();
      collect_cgb_cells();
    }
  }
  // Posted on success and failure alike, so that messages gathered by discovery and validation
  // come out in either case.
  msgr.post();
  hssi_debug_printf("HSSI_RECONFIG_OP::build() spent %d seconds\n", static_cast<int>(std::time(nullptr) - start));
  return ok;
}

HSSI_RECONFIG_CONTROLLER_GROUP* HSSI_RECONFIG_OP::find_controller_group_of_fxmm_atom(uint64_t atom_id) const {
  const auto it = m_fxmm_atom_id_to_controller_group_hash.find(atom_id);
  return it != m_fxmm_atom_id_to_controller_group_hash.end() ? it->second : nullptr;
}

// Runs after placement, once the merges have been reported through update_merge_decisions(). Each
// mapper applies the decisions of its kind and then maps its cells; the memory files are written
// only if all of them succeed. Without work it still does the closing steps and answers true.
bool HSSI_RECONFIG_OP::work() {
  bool ok = true;
  if (m_has_work) {
    for (HSSI_RECONFIG_MAPPER* mapper : m_mappers) {
      HSSI_ASSERT(mapper != 0);
      ok = ok && mapper->map();
      // Later mappers are skipped after a failure, and so is the writing of the files below; the
      // dump still runs.
      if (!ok) break;
      mapper->finish();
    }
    HSSI_ASSERT(this->validate_reconfig_structures(0));
    ok = ok ? write_mem_files() : false;
    dump_after_work();
    hssi_debug_printf("HSSI_RECONFIG_OP: Completed reconfiguration mappings\n");
  } else {
    hssi_debug_printf("HSSI_RECONFIG_OP: Had NO work to do!\n");
    ok = true;
  }
  // Done on failure as well, so that the next build() can make new tables. The groups stay, but a
  // second work() on them needs a new build, since the mappers require the tables.
  delete_merge_decisions();
  ++s_run_counter;
  return ok;
}

// Merge decisions

void HSSI_RECONFIG_OP::record(HSSI_RECONFIG_MERGE_DECISIONS* table, uint64_t kept, uint64_t removed) {
  (*table)[kept].push_back(removed);
}

// Does two separate things: it moves the interface assignment to the survivor, then files the pair
// in the table that matches the kind of the kept atom. The kind of the removed atom is not
// examined, and a pair whose kept atom is of none of the five handled kinds is filed nowhere.
void HSSI_RECONFIG_OP::update_merge_decisions(uint64_t kept, uint64_t removed, HDB_INSTANCE_NAME* removed_name) {
  // Without controller groups no cell has to follow a merge, and the assignment is left alone as
  // well.
  if (!m_has_work) return;
  CDB_ATOM_NODE* kept_atom = atom_of(kept);
  HSSI_ASSERT(kept_atom != 0);
  // The interface-number assignment of the removed atom moves to the survivor.
  if (removed_name != nullptr) {
    ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
    ACF_REVISION_MANAGER* revision = acf != nullptr ? acf->get_revision_manager() : nullptr;
    HDB_ASSIGNMENT* assignment = revision != nullptr ? revision->find_instance_assignment(removed_name, ACF_XCVR_LOGICAL_INTERFACE) : nullptr;
    // The assignment moves only if both flags are set on it; otherwise the survivor's own
    // assignment stays untouched.
    if (assignment != nullptr && assignment->test_flag(5) && assignment->test_flag(15)) {
      HDB_INSTANCE_NAME* keep_iname = kept_atom->get_instance_name();
      HSSI_ASSERT(keep_iname);
      HDB_ASSIGNMENT* moved = revision->set_instance_assignment(keep_iname, ACF_XCVR_LOGICAL_INTERFACE, assignment->get_option()->get_value_str(),
                                                                assignment->get_option()->get_value_type(), 36);
      if (moved != nullptr) {
        // Copies cleared flags as well as set ones, so the moved assignment ends with the same
        // flag state as the source.
        for (int flag = 0; flag < HDB_ASSIGNMENT::FLAG_MAX; ++flag) moved->set_flag(flag, assignment->test_flag(flag));
      }
    }
  }
  if (!m_fxmm_merge_decisions_hash) return;  // a build that failed made no tables
  if (kept_atom->is_hssi_fxmm_if()) {
    const HSSI_RECONFIG_CONTROLLER_GROUP* kept_fxmm_controller = find_controller_group_of_fxmm_atom(kept);
    const HSSI_RECONFIG_CONTROLLER_GROUP* removed_fxmm_controller = find_controller_group_of_fxmm_atom(removed);
    // Neither interface belongs to a known controller, so no memory word depends on this merge.
    if (kept_fxmm_controller == nullptr && removed_fxmm_controller == nullptr) return;
    // Merged interfaces must share one controller, since each controller has its own memory. One
    // atom inside a group and the other outside also fails here.
    HSSI_ASSERT(kept_fxmm_controller == removed_fxmm_controller);
    record(m_fxmm_merge_decisions_hash.get(), kept, removed);
  } else if (kept_atom->get_default_dev_element() == DEV_ELEMENT_CDR_PLL || kept_atom->get_default_dev_element() == DEV_ELEMENT_LC_PLL) {
    record(m_tx_pll_merge_decisions_hash.get(), kept, removed);
  } else if (kept_atom->is_hssi_pma_cdr_refclk_select_mux()) {
    record(m_cdr_refclk_select_mux_merge_decisions_hash.get(), kept, removed);
  } else if (kept_atom->is_hssi_pma_lc_refclk_select_mux()) {
    record(m_lc_refclk_select_mux_merge_decisions_hash.get(), kept, removed);
  } else if (kept_atom->is_hssi_pma_tx_cgb()) {
    record(m_cgb_merge_decisions_hash.get(), kept, removed);
    // The index is a snapshot of the table; dropping it makes kept_cgb_atom_of() rebuild it with
    // this decision included.
    m_removed_cgb_index.reset();
  }
}

// Builds the index of removed atoms on first use and keeps it until another CGB decision arrives.
// With decisions 20 <- 21, 22 the index is 21 -> 20 and 22 -> 20, so asking for 22 gives atom 20.
// An atom that no decision removed gives null.
CDB_ATOM_NODE* HSSI_RECONFIG_OP::kept_cgb_atom_of(uint64_t removed) {
  if (m_cgb_merge_decisions_hash == nullptr) return nullptr;
  if (m_removed_cgb_index == nullptr) {
    m_removed_cgb_index = std::make_unique<HSSI_RECONFIG_REMOVED_INDEX>(hssi_reconfig_removed_index(*m_cgb_merge_decisions_hash));
  }
  const auto it = m_removed_cgb_index->find(removed);
  if (it == m_removed_cgb_index->end()) return nullptr;
  for (uint64_t kept : it->second) {
    // Skips kept atoms that no longer resolve in the netlist and goes on to the next decision.
    if (CDB_ATOM_NODE* atom = atom_of(kept)) return atom;
  }
  return nullptr;
}

// Pretends that the first interface of each controller, in insertion order, absorbed all the
// others: atoms 100, 101, 102 give the decisions (100, 101) and (100, 102). A controller with one
// interface adds nothing.
void HSSI_RECONFIG_OP::add_fake_fxmm_merge_decisions() {
  HSSI_ASSERT(m_controller_group_vec != 0);
  HSSI_ASSERT(m_fxmm_merge_decisions_hash != 0);
  for (HSSI_RECONFIG_CONTROLLER_GROUP* group : *m_controller_group_vec) {
    HSSI_ASSERT(group != 0);
    uint64_t kept = 0;
    bool first = true;
    for (auto& [id, fxmm_cell_group] : group->cell_groups()) {
      HSSI_ASSERT(fxmm_cell_group != 0);
      if (first) {
        kept = fxmm_cell_group->get_fxmm_atom_id();
        first = false;
      } else {
        // The null name keeps instance assignments from moving, since no real merge took place.
        update_merge_decisions(kept, fxmm_cell_group->get_fxmm_atom_id(), nullptr);
      }
    }
  }
}

void HSSI_RECONFIG_OP::print_fxmm_merge_decisions() const {
  if (m_fxmm_merge_decisions_hash == nullptr) return;
  for (const auto& [kept, removed] : *m_fxmm_merge_decisions_hash) {
    hssi_debug_printf("HSSI_RECONFIG_OP: FXMM atom id: %d has consumed\n", static_cast<int>(kept));
    for (uint64_t r : removed) hssi_debug_printf("HSSI_RECONFIG_OP: ---- FXMM atom id: %d\n", static_cast<int>(r));
  }
}

// Turns the table round, so that a cell can be looked up by the atom it lost. Decisions 5 <- 6, 7
// and 8 <- 6 become 6 -> 5, 8 and 7 -> 5.
HSSI_RECONFIG_REMOVED_INDEX hssi_reconfig_removed_index(const HSSI_RECONFIG_MERGE_DECISIONS& decisions) {
  HSSI_RECONFIG_REMOVED_INDEX index;
  for (const auto& [kept, removed_ids] : decisions) {
    for (uint64_t r : removed_ids) index[r].push_back(kept);
  }
  return index;
}

// Applying the decisions of one table to one controller group: the candidate cells (one atom
// each) by atom id, then every removed atom found among them gives way to its kept atoms, in
// decision order. With the index of removed atoms (made once for all groups) each group costs its
// own cells; strict mode, or no index, walks the whole table, strict mode to find removed atoms
// that no cell of the group holds.
namespace {
// The wording that differs between the four kinds of cell: the text for a wrong atom count, and
// the debug line and error used in strict mode. The calling method also passes its own line
// number, so an error points at the kind concerned.
struct APPLY_TEXTS {
  const char* size_text;
  const char* debug_line;
  const char* strict_error;
};

void apply_decisions(const std::vector<HSSI_RECONFIG_BASE_CELL*>& candidates, const HSSI_RECONFIG_MERGE_DECISIONS& decisions,
                     const HSSI_RECONFIG_REMOVED_INDEX* index, const APPLY_TEXTS& texts, int line) {
  // Keyed by the atom each cell holds on entry and not updated while replacements are made. Atom
  // ids have to be distinct among the candidates, since a later cell takes over the entry of an
  // earlier one.
  std::unordered_map<uint64_t, HSSI_RECONFIG_BASE_CELL*> cell_of_atom;
  for (HSSI_RECONFIG_BASE_CELL* cell : candidates) {
    if (cell->get_atom_ids().size() != 1) hssi_internal_error(texts.size_text, HSSI_SOURCE, line);
    cell_of_atom[cell->get_atom_ids().front()] = cell;
  }
  // The operation may be absent when a group is used on its own; that counts as not strict.
  const bool strict = HSSI_RECONFIG_OP::get_op() != nullptr && HSSI_RECONFIG_OP::get_op()->strict_mode();
  if (!strict && index != nullptr) {
    // The order of this map is unspecified, which does no harm because each cell is changed
    // independently of the others.
    for (const auto& [atom, cell] : cell_of_atom) {
      const auto it = index->find(atom);
      // Most lookups may end here: an atom that was not merged away keeps its place in the cell.
      if (it == index->end()) continue;
      for (uint64_t kept : it->second) cell->replace_atom_id(atom, kept);
    }
    return;
  }
  for (const auto& [kept, removed_ids] : decisions) {
    for (uint64_t r : removed_ids) {
      const auto it = cell_of_atom.find(r);
      // The table covers the decisions of all groups, so outside strict mode a removed atom
      // unknown to this group is simply passed over.
      if (it != cell_of_atom.end()) {
        it->second->replace_atom_id(r, kept);
      } else if (strict) {
        hssi_debug_printf("%s%d\n", texts.debug_line, static_cast<int>(r));
        hssi_internal_error(texts.strict_error, HSSI_SOURCE, line);
      }
    }
  }
}
}  // namespace

// Only the location cells of the two PLL kinds are candidates, because the table holds PLL atoms.
// Location cells of other interface kinds are thereby also exempt from the one-atom check in
// apply_decisions().
void HSSI_RECONFIG_CONTROLLER_GROUP::apply_tx_pll_merge_decisions(const HSSI_RECONFIG_MERGE_DECISIONS& decisions,
                                                                 const HSSI_RECONFIG_REMOVED_INDEX* index) {
  std::vector<HSSI_RECONFIG_BASE_CELL*> candidates;
  for (auto& [id, cell_group] : m_fxmm_cell_groups) {
    HSSI_ASSERT(cell_group != 0);
    if (cell_group->get_type() == HSSI_RECONFIG_FXMM_CELL_GROUP_CDR_TX_PLL || cell_group->get_type() == HSSI_RECONFIG_FXMM_CELL_GROUP_LC_PLL) {
      candidates.push_back(cell_group->m_location_cell);
    }
  }
  apply_decisions(candidates, decisions, index,
                  {"fxmm_cell_group_size == 1", "HSSI_RECONFIG_OP: Failed to find a Location cell for TX PLL atom id ",
                   "HSSI_RECONFIG_OP: Failed to find a Location cell for TX PLL!"},
                  __LINE__);
}

// Works on the list that build() collected, not on the cell groups, so nothing is replaced when
// reference-clock mapping is switched off.
void HSSI_RECONFIG_CONTROLLER_GROUP::apply_cdr_refclk_merge_decisions(const HSSI_RECONFIG_MERGE_DECISIONS& decisions,
                                                                 const HSSI_RECONFIG_REMOVED_INDEX* index) {
  apply_decisions(m_cdr_refclk_cell_vec, decisions, index,
                  {"cdr_refclk_cell_atom_size == 1",
                   "HSSI_RECONFIG_OP: Failed to find a CDR_REFCLK cell for CDR REFCLK SELECT MUX atom id ",
                   "HSSI_RECONFIG_OP: Failed to find a CDR_REFCLK cell for CDR REFCLK SELECT MUX!"},
                  __LINE__);
}

void HSSI_RECONFIG_CONTROLLER_GROUP::apply_lc_refclk_merge_decisions(const HSSI_RECONFIG_MERGE_DECISIONS& decisions,
                                                                 const HSSI_RECONFIG_REMOVED_INDEX* index) {
  apply_decisions(m_lc_refclk_cell_vec, decisions, index,
                  {"lc_refclk_cell_atom_size == 1",
                   "HSSI_RECONFIG_OP: Failed to find a LC_REFCLK cell for LC REFCLK SELECT MUX atom id ",
                   "HSSI_RECONFIG_OP: Failed to find a LC_REFCLK cell for LC REFCLK SELECT MUX!"},
                  __LINE__);
}

void HSSI_RECONFIG_CONTROLLER_GROUP::apply_cgb_merge_decisions(const HSSI_RECONFIG_MERGE_DECISIONS& decisions,
                                                                 const HSSI_RECONFIG_REMOVED_INDEX* index) {
  apply_decisions(m_cgb_cell_vec, decisions, index,
                  {"cgb_cell_atom_size == 1", "HSSI_RECONFIG_OP: Failed to find a CGB cell for CGB atom id ",
                   "HSSI_RECONFIG_OP: Failed to find a CGB cell for CGB!"},
                  __LINE__);
}

// The kept atom does not take over the position of the removed one: replacing 9 by 2 in [4, 9, 7]
// gives [4, 7, 2]. Only one occurrence is replaced per call.
void HSSI_RECONFIG_BASE_CELL::replace_atom_id(uint64_t removed, uint64_t kept) {
  bool found_removed_atom_id = false;
  // Counts from size down to 1 and subtracts inside, so the unsigned index cannot wrap; an empty
  // list goes straight to the assertion.
  for (std::size_t i = m_atom_id_vec.size(); i > 0; --i) {
    if (m_atom_id_vec[i - 1] == removed) {
      m_atom_id_vec.erase(m_atom_id_vec.begin() + static_cast<std::ptrdiff_t>(i - 1));
      found_removed_atom_id = true;
      break;
    }
  }
  HSSI_ASSERT(found_removed_atom_id);
  m_atom_id_vec.push_back(kept);
}

// Mappers

namespace {
// The mappers hold no reference to the groups and reach them through the process-wide operation,
// which must have been built and have found groups.
std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*>& controller_groups() {
  HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  HSSI_ASSERT(op != 0);
  std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*>* controller_group_vec = op->get_controller_group_vec();
  HSSI_ASSERT(controller_group_vec != 0);
  return *controller_group_vec;
}
// Applies one table to every controller group with `apply`, the table's removed atoms indexed once.
void apply_to_groups(const HSSI_RECONFIG_MERGE_DECISIONS& table,
                     void (HSSI_RECONFIG_CONTROLLER_GROUP::*apply)(const HSSI_RECONFIG_MERGE_DECISIONS&, const HSSI_RECONFIG_REMOVED_INDEX*)) {
  // Lives only for this call, while the groups borrow it. Building it here spares each group a
  // walk over the whole table.
  const HSSI_RECONFIG_REMOVED_INDEX index = hssi_reconfig_removed_index(table);
  for (HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : controller_groups()) {
    HSSI_ASSERT(controller_group != 0);
    (controller_group->*apply)(table, &index);
  }
}
}  // namespace

HSSI_RECONFIG_LOCATION_MAPPER::HSSI_RECONFIG_LOCATION_MAPPER()
    : m_rx_channel_cluster(FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER")), m_cdr_pll_mux_cluster(FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER")) {}

void HSSI_RECONFIG_LOCATION_MAPPER::apply_tx_pll_merge_decisions() {
  const HSSI_RECONFIG_MERGE_DECISIONS* tx_pll_merge_decisions_hash = HSSI_RECONFIG_OP::get_op()->tx_pll_merge_decisions();
  HSSI_ASSERT(tx_pll_merge_decisions_hash != 0);
  apply_to_groups(*tx_pll_merge_decisions_hash, &HSSI_RECONFIG_CONTROLLER_GROUP::apply_tx_pll_merge_decisions);
}

// The PLL replacements come first, so that the mapping sees the atoms that survived the merges.
bool HSSI_RECONFIG_LOCATION_MAPPER::map() {
  apply_tx_pll_merge_decisions();
  HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  // The made-up decisions must enter the table before map_controller_groups() reads it, or they
  // would have no effect on this run.
  if (op->fake_physical_interfaces()) {
    op->add_fake_fxmm_merge_decisions();
    op->print_fxmm_merge_decisions();
  }
  map_controller_groups();
  finish();
  return true;
}

void HSSI_RECONFIG_CDR_REFCLK_MAPPER::apply_merge_decisions() {
  const HSSI_RECONFIG_MERGE_DECISIONS* cdr_refclk_select_mux_merge_decisions_hash = HSSI_RECONFIG_OP::get_op()->cdr_refclk_merge_decisions();
  HSSI_ASSERT(cdr_refclk_select_mux_merge_decisions_hash != 0);
  apply_to_groups(*cdr_refclk_select_mux_merge_decisions_hash, &HSSI_RECONFIG_CONTROLLER_GROUP::apply_cdr_refclk_merge_decisions);
}

// As in the other selector mappers, the merges are applied before the mapping, so each cell is
// mapped through its surviving atom.
bool HSSI_RECONFIG_CDR_REFCLK_MAPPER::map() {
  apply_merge_decisions();
  map_controller_groups();
  finish();
  return true;
}

void HSSI_RECONFIG_LC_REFCLK_MAPPER::apply_merge_decisions() {
  const HSSI_RECONFIG_MERGE_DECISIONS* lc_refclk_select_mux_merge_decisions_hash = HSSI_RECONFIG_OP::get_op()->lc_refclk_merge_decisions();
  HSSI_ASSERT(lc_refclk_select_mux_merge_decisions_hash != 0);
  apply_to_groups(*lc_refclk_select_mux_merge_decisions_hash, &HSSI_RECONFIG_CONTROLLER_GROUP::apply_lc_refclk_merge_decisions);
}

bool HSSI_RECONFIG_LC_REFCLK_MAPPER::map() {
  apply_merge_decisions();
  map_controller_groups();
  finish();
  return true;
}

void HSSI_RECONFIG_CGB_MAPPER::apply_merge_decisions() {
  const HSSI_RECONFIG_MERGE_DECISIONS* cgb_merge_decisions_hash = HSSI_RECONFIG_OP::get_op()->cgb_merge_decisions();
  HSSI_ASSERT(cgb_merge_decisions_hash != 0);
  apply_to_groups(*cgb_merge_decisions_hash, &HSSI_RECONFIG_CONTROLLER_GROUP::apply_cgb_merge_decisions);
}

bool HSSI_RECONFIG_CGB_MAPPER::map() {
  apply_merge_decisions();
  map_controller_groups();
  finish();
  return true;
}

void HSSI_RECONFIG_LOCATION_MAPPER::map_controller_groups() {
  HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  const HSSI_RECONFIG_MERGE_DECISIONS* fxmm_merge_decisions_hash = op->fxmm_merge_decisions();
  HSSI_ASSERT(fxmm_merge_decisions_hash != 0);
  // The FXMM decisions by the controller group of their kept atom, in list order, so that each
  // group walks only its own.
  std::unordered_map<const HSSI_RECONFIG_CONTROLLER_GROUP*, std::vector<std::pair<uint64_t, const std::vector<uint64_t>*>>> by_group;
  for (const auto& [kept, removed] : *fxmm_merge_decisions_hash) {
    // Decisions whose kept atom is in no group are left out. The stored pointers refer to lists
    // inside the table, so the table must not change until the groups have been mapped.
    if (const HSSI_RECONFIG_CONTROLLER_GROUP* group = op->find_controller_group_of_fxmm_atom(kept)) by_group[group].emplace_back(kept, &removed);
  }
  // Stands in for groups without decisions, which still have to be mapped because unmerged
  // interfaces need physical locations too.
  static const std::vector<std::pair<uint64_t, const std::vector<uint64_t>*>> none;
  for (HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : controller_groups()) {
    HSSI_ASSERT(controller_group != 0);
    const auto it = by_group.find(controller_group);
    controller_group->map_physical_locations(it != by_group.end() ? it->second : none);
  }
}

namespace {
// Visits one kind of selector cell in every group; the callback picks the list, and the virtual
// call does the mapping proper to that kind.
template <class GET>
void map_cells(GET get) {
  for (HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : controller_groups()) {
    HSSI_ASSERT(controller_group != 0);
    for (HSSI_RECONFIG_BASE_CELL* cell : get(controller_group)) {
      HSSI_ASSERT(cell != 0);
      cell->find_physical_mapping();
    }
  }
}
}  // namespace

void HSSI_RECONFIG_CDR_REFCLK_MAPPER::map_controller_groups() {
  // The explicit reference return type avoids a copy of the list, which a lambda with a deduced
  // return type would make.
  map_cells([](HSSI_RECONFIG_CONTROLLER_GROUP* g) -> std::vector<HSSI_RECONFIG_BASE_CELL*>& { return g->m_cdr_refclk_cell_vec; });
}

void HSSI_RECONFIG_LC_REFCLK_MAPPER::map_controller_groups() {
  map_cells([](HSSI_RECONFIG_CONTROLLER_GROUP* g) -> std::vector<HSSI_RECONFIG_BASE_CELL*>& { return g->m_lc_refclk_cell_vec; });
}

void HSSI_RECONFIG_CGB_MAPPER::map_controller_groups() {
  map_cells([](HSSI_RECONFIG_CONTROLLER_GROUP* g) -> std::vector<HSSI_RECONFIG_BASE_CELL*>& { return g->m_cgb_cell_vec; });
}
