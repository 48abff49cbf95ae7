/*
 * Drives the family's placement by fanning each placer step out to an ordered feature list. The
 * netlist steps build the device info and prepare the atoms, create_device lets the features mark
 * sites, and create_design checks connectivity, lets them add requirements and then obtains the
 * floorplanner held in m_hssi_err_msg. The placement hooks consult that floorplanner, or the two
 * registries that features fill during create_design, and fall back to a permissive answer when
 * there is nothing to consult. After placement, the features run once more and the parameter
 * solver finishes the atoms.
 */
#include "periph/hssi/hssi_rw_fpp_module.h"

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_module.h"
#include "host/device/dev_power.h"
#include "host/netlist/cut_hssi_netlist_util.h"
#include "host/netlist/cut_rw_hssi_pma_util.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_connectivity_check.h"
#include "periph/hssi/hssi_core_clock_op.h"
#include "periph/hssi/hssi_default_io_std_op.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_basic_model.h"
#include "periph/hssi/hssi_fpp_bonding.h"
#include "periph/hssi/hssi_fpp_extract_re.h"
#include "periph/hssi/hssi_fpp_iport_rotation.h"
#include "periph/hssi/hssi_fpp_merge_pma_aux.h"
#include "periph/hssi/hssi_fpp_oport_rotation.h"
#include "periph/hssi/hssi_fpp_power_supply.h"
#include "periph/hssi/hssi_fpp_rr_adjust.h"
#include "periph/hssi/hssi_fpp_te_test.h"
#include "periph/hssi/hssi_fxmm_util.h"
#include "periph/hssi/hssi_insert_atoms_op.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_utils.h"
#include "periph/hssi/hssi_netlist_util.h"
#include "periph/hssi/hssi_parameter_solver.h"
#include "periph/hssi/hssi_preprocess_netlist.h"
#include "periph/hssi/hssi_rw_fpp_cdr_pll.h"
#include "periph/hssi/hssi_rw_fpp_core_clock.h"
#include "periph/hssi/hssi_rw_fpp_pcie_hip.h"
#include "periph/hssi/hssi_rw_fpp_rj.h"
#include "periph/hssi/hssi_rw_fpp_rx_pin_ref.h"
#include "periph/hssi/hssi_util.h"

#define HSSI_SOURCE "periph/hssi/hssi_rw_fpp_module"

namespace {

// The two options that shape the feature list, read at the first construction of the process.
struct FEATURE_LIST_OPTIONS {
  bool allow_rj_on_any_part;
  bool enable_cdr_pll_place_checks;
};

const FEATURE_LIST_OPTIONS& feature_list_options() {
  // The function-local static is initialised once, so a configuration change after the first
  // module was built has no effect on modules built later in the same process.
  static const FEATURE_LIST_OPTIONS options{cfg_is_on("cut_rw_hssi_allow_rj_on_any_part", false),
                                            cfg_is_on("hssi_rw_enable_cdr_pll_place_checks", true)};
  return options;
}

// The family utility's device info for the current netlist, built when none is held or the held
// one was marked unbuilt (RW mode, logical port bundles on).
void ensure_device_info(DEV_DEVICE* device) {
  hssi_get_util()->init_device_info(device, PFLOW_ENV::get()->netlist(), true, true);
}

}  // namespace

HSSI_RW_FPP_MODULE::HSSI_RW_FPP_MODULE() : m_name("HSSI_RW_FPP_MODULE") {
  GEN_PROFILER profiler("HSSI_RW_FPP_MODULE::HSSI_RW_FPP_MODULE");
  const FEATURE_LIST_OPTIONS& options = feature_list_options();
  // List position is execution order for every step, and a feature that answers false keeps the
  // later ones from running. The first entry is also the one post_placement_annotation_op asks
  // whether a design is known and placed.
  m_features.push_back(hssi_new<HSSI_FPP_BASIC_MODEL>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_FPP_IPORT_ROTATION>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_FPP_OPORT_ROTATION>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_FPP_POWER_SUPPLY>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_FPP_BONDING>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_RW_FPP_CORE_CLOCK>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_FPP_MERGE_PMA_AUX>(HSSI_SOURCE));
  if (!options.allow_rj_on_any_part) m_features.push_back(hssi_new<HSSI_RW_FPP_RJ>(HSSI_SOURCE));
  if (options.enable_cdr_pll_place_checks) m_features.push_back(hssi_new<HSSI_RW_FPP_CDR_PLL>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_RW_FPP_PCIE_HIP>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_FPP_TE_TEST>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_FPP_EXTRACT_RE>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_FPP_RR_ADJUST>(HSSI_SOURCE));
  m_features.push_back(hssi_new<HSSI_RW_FPP_RX_PIN_REF>(HSSI_SOURCE));
  hssi_install_netlist_util_factory();
}

HSSI_RW_FPP_MODULE::~HSSI_RW_FPP_MODULE() {
  // Features go first, newest to oldest. Each may still hold the device info pointer obtained from
  // hssi_get_util(), so the utility is destroyed only at the very end, after the solver and the
  // legality checker.
  for (auto it = m_features.rbegin(); it != m_features.rend(); ++it) hssi_delete(*it);
  m_features.clear();
  clear_design_state();
  HSSI_FXMM_UTIL::delete_instance();
  HSSI_PARAMETER_SOLVER::destroy_solver();
  delete_legality_checker();
  hssi_destroy_util();
}

bool HSSI_RW_FPP_MODULE::ELEMENT_LESS::operator()(const FPP_DESIGN_ELEMENT* a, const FPP_DESIGN_ELEMENT* b) const {
  // Null sorts before any element and is not less than itself, which keeps this a strict weak
  // ordering as std::map requires. Ordering by id rather than by address also keeps iteration the
  // same from run to run; two elements with equal ids would count as one key.
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  return a->id() < b->id();
}

// The feature only borrows these pointers. They are written again before each call made through
// run_features because the design and the device info can change between steps, and a feature must
// not work from those of an earlier one.
void HSSI_RW_FPP_MODULE::set_feature_context(HSSI_FPP_FEATURE* feature) {
  feature->m_env = PFLOW_ENV::get();
  feature->m_fpp_device = get_fpp_device();
  feature->m_fpp_design = get_fpp_design();
  feature->m_module = this;
  feature->m_device_data = m_data;
  feature->m_device_info = hssi_get_util()->get_device_info();
  feature->m_symbol_table = m_symbol_table;
  feature->m_chip_db_entry = get_chip_db_entry();
}

bool HSSI_RW_FPP_MODULE::run_features(bool (HSSI_FPP_FEATURE::*step)()) {
  bool result = true;
  for (HSSI_FPP_FEATURE* feature : m_features) {
    HSSI_ASSERT(feature != NULL);
    set_feature_context(feature);
    result = (feature->*step)();
    if (!result) break;
  }
  return result;
}

bool HSSI_RW_FPP_MODULE::create_device() {
  GEN_PROFILER profiler("HSSI_RW_FPP_MODULE::create_device");
  // This has to precede the features, because set_feature_context hands them the device info of
  // the utility and they read places, dies and clusters through it.
  ensure_device_info(get_device());
  return run_features(&HSSI_FPP_FEATURE::create_device);
}

bool HSSI_RW_FPP_MODULE::alter_device() { return run_features(&HSSI_FPP_FEATURE::alter_device); }

bool HSSI_RW_FPP_MODULE::cleanup_device() {
  HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
  // The graph is emptied and the info marked unbuilt together. Without the mark, the next
  // ensure_device_info would keep the held info and later steps would search an empty routing
  // graph.
  info->get_routing_graph().clear();
  info->set_built(false);
  // The features keep the context of their last refreshed call.
  bool result = true;
  for (HSSI_FPP_FEATURE* feature : m_features) {
    HSSI_ASSERT(feature != NULL);
    result = feature->cleanup_device();
    if (!result) break;
  }
  return result;
}

bool HSSI_RW_FPP_MODULE::create_design() {
  GEN_PROFILER profiler("HSSI_RW_FPP_MODULE::create_design");
  static const bool dump_clusters = cfg_is_on("hssi_netlist_util_enable_clustering", false);
  // The registries must be empty before the features run: register_can_likely_place_feature
  // asserts that a cell is not yet known, so entries left from an earlier create_design could trip
  // it.
  clear_design_state();
  PFLOW_ENV* env = PFLOW_ENV::get();
  CDB_ATOM_NETLIST* netlist = env->netlist();
  if (dump_clusters) {
    CUT_HSSI_NETLIST_UTIL* util = CUT_HSSI_NETLIST_UTIL::create(netlist, env->base_family(), env->user_family());
    if (util != nullptr) {
      util->dump("create_design");
      CUT_HSSI_NETLIST_UTIL::destroy(util);
    }
  }
  HSSI_CONNECTIVITY_CHECK_RW check(m_data, hssi_get_util()->get_device_info(), netlist);
  bool result = check.run();
  // A failed connectivity check skips the features altogether, so no requirement is added to the
  // cells and no feature registers for can_likely_place.
  if (result) result = run_features(&HSSI_FPP_FEATURE::create_design);
  // A reference still held from a create_design without cleanup_design is given back first, so
  // the module never holds more than one and the floorplanner of an earlier design ends.
  if (m_hssi_err_msg != nullptr) {
    HSSI_ERROR_MESSAGE::release();
    m_hssi_err_msg = nullptr;
  }
  // A design refused for a transmit channel without exactly one CGB (named by the basic model)
  // gets no floorplanner: its model reads every transmit channel's one CGB.
  const bool incomplete = !result && !hssi_tx_channels_without_one_cgb(get_fpp_design(), m_symbol_table->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL),
                                                                    m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB))
                                          .empty();
  // A failed design still gets a floorplanner as long as each transmit channel has its one CGB;
  // the step's own answer stays false either way. When it is withheld, the pointer remains null
  // and the hooks below take their null branch.
  if (!incomplete) m_hssi_err_msg = HSSI_ERROR_MESSAGE::get(this, get_fpp_design(), get_fpp_device());
  return result;
}

bool HSSI_RW_FPP_MODULE::cleanup_design() {
  // Setting the pointer to null after the release keeps the reference count balanced: a second
  // cleanup_design, or a create_design that follows, does not release it again.
  if (m_hssi_err_msg != nullptr) {
    HSSI_ERROR_MESSAGE::release();
    m_hssi_err_msg = nullptr;
  }
  clear_design_state();
  return true;
}

bool HSSI_RW_FPP_MODULE::netlist_read_assignments() {
  GEN_PROFILER profiler("HSSI_RW_FPP_MODULE::netlist_read_assignments");
  // Only the device info is prepared here. netlist_legalize_without_design asks for it again,
  // which costs little when it is already built and covers the case where this step did not run.
  ensure_device_info(get_device());
  return true;
}

bool HSSI_RW_FPP_MODULE::netlist_legalize_without_design() {
  GEN_PROFILER profiler("HSSI_RW_FPP_MODULE::netlist_legalize_without_design");
  PFLOW_ENV* env = PFLOW_ENV::get();
  CDB_ATOM_NETLIST* netlist = env->netlist();
  ensure_device_info(get_device());
  // Every operation runs whatever the earlier ones answered; the step answers their conjunction.
  HSSI_INSERT_ATOMS_OP insert_atoms(m_data, hssi_get_util()->get_device_info(), netlist, env->amu(), env->bpm());
  const bool inserted = insert_atoms.work();
  HSSI_DEFAULT_IO_STD_OP default_io_std(m_data, env->chip_db_entry(), netlist, env->amu(), false);
  const bool io_standards = default_io_std.work();
  HSSI_CORE_CLOCK_OP core_clock(m_data, hssi_get_util()->get_device_info(), netlist, true);
  const bool core_clocks = core_clock.work();
  HSSI_PREPROCESS_NETLIST preprocess(m_data, hssi_get_util()->get_device_info(), netlist, env->amu(), env->bpm());
  const bool preprocessed = preprocess.work();
  CUT_RW_HSSI_PMA_UTIL pma_util(nullptr);
  const bool pma_parameters = pma_util.set_param_of_hssi_atoms_before_placement(netlist);
  return inserted && io_standards && core_clocks && preprocessed && pma_parameters;
}

bool HSSI_RW_FPP_MODULE::pre_placement_legality_checks() {
  // Without a floorplanner there is nothing to check against, so the step passes instead of
  // failing the flow; add_optional_constraints follows the same rule.
  return m_hssi_err_msg != nullptr ? m_hssi_err_msg->pre_placement_checks() : true;
}

bool HSSI_RW_FPP_MODULE::add_optional_constraints() {
  return m_hssi_err_msg != nullptr ? m_hssi_err_msg->add_optional_constraints() : true;
}

bool HSSI_RW_FPP_MODULE::post_process_legal_placement() {
  GEN_PROFILER profiler("HSSI_RW_FPP_MODULE::post_process_legal_placement");
  bool result = true;
  // The features derive settings from final sites, so they are skipped while any cell is unplaced,
  // and the step then answers true. The core-clock connection check runs in both cases, even after
  // a feature failed, and its outcome does not enter the result.
  if (are_all_cells_placed()) result = run_features(&HSSI_FPP_FEATURE::post_process_legal_placement);
  get_legality_checker()->check_coreclk_connections();
  return result;
}

bool HSSI_RW_FPP_MODULE::post_placement_annotation_op() {
  GEN_PROFILER profiler("HSSI_RW_FPP_MODULE::post_placement_annotation_op");
  // A first feature that was never given a design (an RK module whose placement was incomplete,
  // or a call before any context was written) knows of no placement: nothing to solve.
  if (m_features.empty() || m_features.front()->m_fpp_design == nullptr) return true;
  // An incomplete placement also counts as success, since the solver works on post-fit atoms.
  if (!m_features.front()->are_all_cells_placed()) return true;
  return HSSI_PARAMETER_SOLVER::get_solver()->solve_post_fit_atom_parameters();
}

bool HSSI_RW_FPP_MODULE::can_likely_place(FPP_CELL* cell, FPP_LOCATION* location, int* cost, MSG_POST** message) {
  auto it = m_can_likely_place_map.find(cell);
  // A cell that no feature claimed is acceptable anywhere as far as this hook is concerned; cost
  // and message are then left untouched.
  if (it == m_can_likely_place_map.end()) return true;
  return it->second->can_likely_place(cell, location, cost, message);
}

bool HSSI_RW_FPP_MODULE::register_can_likely_place_feature(FPP_CELL* cell, HSSI_FPP_FEATURE* feature) {
  auto it = m_can_likely_place_map.find(cell);
  HSSI_ASSERT(it == m_can_likely_place_map.end());
  m_can_likely_place_map.emplace(cell, feature);
  return true;
}

void HSSI_RW_FPP_MODULE::sort_locations(FPP_CELL* sample, std::vector<FPP_LOCATION*>& candidates) {
  if (m_hssi_err_msg == nullptr) return;
  // The sample cell has to be set before the sort, because sort_locations receives only the
  // candidates and has no other way to learn which cell they are meant for.
  m_hssi_err_msg->set_sort_sample_cell(sample);
  m_hssi_err_msg->sort_locations(candidates);
}

FPP_CELL* HSSI_RW_FPP_MODULE::get_paired_channel_cell(FPP_CELL* cell) {
  const FPP_SYMBOL duplex_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  const FPP_SYMBOL tx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL);
  const FPP_SYMBOL rx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL);
  FPP_CELL* duplex = cell->ancestor(duplex_type);
  if (duplex == nullptr) return nullptr;
  // A receive cell thus yields its transmit half and the reverse, with null when the duplex
  // cluster has no such half. A PLL cell inside the cluster matches neither test and yields the
  // duplex cluster itself.
  if (cell->type() == tx_type) return duplex->descendant(rx_type);
  if (cell->type() == rx_type) return duplex->descendant(tx_type);
  return duplex;
}

FPP_LOCATION* HSSI_RW_FPP_MODULE::get_paired_channel_location(FPP_LOCATION* location) {
  const FPP_SYMBOL duplex_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  const FPP_SYMBOL tx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL);
  const FPP_SYMBOL rx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL);
  FPP_LOCATION* duplex = location->parent(duplex_type);
  if (duplex == nullptr) return nullptr;
  if (location->type() == tx_type) return duplex->child(rx_type);
  if (location->type() == rx_type) return duplex->child(tx_type);
  return duplex;
}

void HSSI_RW_FPP_MODULE::register_design_element_group(const HSSI_DESIGN_ELEMENT_GROUP& group) {
  // The whole group is checked before anything is stored, so a clash on the third element does not
  // leave the first two registered. An element listed twice within the same group passes this
  // check, and emplace keeps its first map entry.
  for (FPP_DESIGN_ELEMENT* element : group) {
    auto cell_map_iter = m_design_element_group_map.find(element);
    auto map_iter_end = m_design_element_group_map.end();
    HSSI_ASSERT(cell_map_iter == map_iter_end);
  }
  // The caller's group is copied into an object the module owns. The map values are plain pointers
  // to that copy, valid until clear_design_state.
  HSSI_DESIGN_ELEMENT_GROUP* stored = hssi_new<HSSI_DESIGN_ELEMENT_GROUP>(HSSI_SOURCE);
  m_design_element_groups.push_back(stored);
  for (FPP_DESIGN_ELEMENT* element : group) {
    stored->push_back(element);
    m_design_element_group_map.emplace(element, stored);
  }
}

HSSI_DESIGN_ELEMENT_GROUP* HSSI_RW_FPP_MODULE::get_design_element_group(FPP_DESIGN_ELEMENT* element) {
  auto it = m_design_element_group_map.find(element);
  return it != m_design_element_group_map.end() ? it->second : nullptr;
}

void HSSI_RW_FPP_MODULE::clear_design_state() {
  m_can_likely_place_map.clear();
  // Deleting the groups leaves the map's values dangling, so both containers are emptied in the
  // same call. Pointers handed out earlier by get_design_element_group end here too.
  for (HSSI_DESIGN_ELEMENT_GROUP*& group : m_design_element_groups) hssi_delete(group);
  m_design_element_groups.clear();
  m_design_element_group_map.clear();
}

// Requirements as the user reads them: a supply by its user string, a channel PLL's transmit use
// and a reference-jitter channel's pin by what they ask for.
bool HSSI_RW_FPP_MODULE::user_requirement(FPP_SYMBOL name, std::string* text) {
  if (text == nullptr) return false;
  const HSSI_MODULE_SYMBOL_TABLE* table = HSSI_MODULE_SYMBOL_TABLE::get();
  if (name == get_common_symbols()->CDR_PLL_AS_CMU) {
    *text = "use as a transmit PLL (CMU)";
    return true;
  }
  // The symbol table may be absent, in which case the pin test is skipped and the name can still
  // be recognised as a supply.
  if (table != nullptr && name == table->lookup_dev_pin(static_cast<DEV_PIN_BOOL_DATA_ENUM>(45))) {
    *text = "an RJ-capable pin";
    return true;
  }
  const int supply = HSSI_FPP_POWER_SUPPLY::supply_of_symbol(name);
  // A negative index means the symbol belongs to no supply; returning false here leaves the text
  // unwritten and keeps the index from being cast to a supply enumerator.
  if (supply < 0) return false;
  *text = astr_get_user_string(static_cast<DEV_POWER_SUPPLY_ENUM>(supply));
  return true;
}

void HSSI_RW_FPP_MODULE::user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  const HSSI_FPP_POWER_SUPPLY* power = hssi_fpp_power_supply_instance();
  MSG_POST* msg = power != nullptr ? power->explain_supply_failure(failure) : nullptr;
  if (msg == nullptr) return;
  // The override owns its message. The old one is deleted only once a replacement exists, so a
  // failure that the power feature cannot explain keeps its original text.
  delete msg_override.message;
  msg_override.message = msg;
}
