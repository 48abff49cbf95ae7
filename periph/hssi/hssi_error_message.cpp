/*
 * Builds one shared model of the transceiver channels of a design and of the device locations they
 * could take, and runs the placement checks on it. A reference-counted holder owns the model: the
 * first `get` builds it, and the `release` that matches the last `get` frees it. A checking run
 * clears the results of the run before, analyses the design, then checks clocking, bonding and
 * capacity before it tries a floorplan. Messages wait in queues until the failed-placement step
 * posts them. The usage code at the end counts what a channel group takes and merges the counts of
 * groups that share PLLs.
 */
#include "periph/hssi/hssi_error_message.h"

#include <algorithm>

#include "host/base/cfg.h"
#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_base.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_error_message"

namespace {

// Takes a plain integer so that the per-family tables in `init_symbols` can name elements by
// number.
FPP_SYMBOL element(int value) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(value)); }

// Compared with the base family in `init_symbols`, where they select the element numbers of the
// PLLs, clock blocks and hard IP.
constexpr int k_family_rw = 42;
constexpr int k_family_tv = 49;
constexpr int k_family_kv = 8;

}  // namespace

// Ordering by id rather than by address makes containers that use this comparator iterate in the
// same order from run to run. Two nodes with equal ids count as the same key, and neither pointer
// may be null.
bool HSSI_FPLAN_ATOM_LESS::operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const { return a->get_id() < b->get_id(); }

// ---------------------------------------------------------------------------------------------
// The holder

HSSI_ERROR_MESSAGE* HSSI_ERROR_MESSAGE::m_singleton = nullptr;
// Set by the model's constructor and cleared by `release_model`. `HSSI_FPLAN_USAGE::add` reads it
// to learn the PLL symbols, as a usage record holds no pointer to the model.
HSSI_FPLAN_IMPL* HSSI_FPLAN_IMPL::s_current = nullptr;

// Only stores the pointers. The model is attached by `get`, because its constructor needs a holder
// to read the module, design and device from.
HSSI_ERROR_MESSAGE::HSSI_ERROR_MESSAGE(HSSI_MODULE_BASE* module, FPP_DESIGN* design, FPP_DEVICE* device)
    : m_active(1), m_module(module), m_design(design), m_device(device) {}

HSSI_ERROR_MESSAGE::~HSSI_ERROR_MESSAGE() { hssi_delete(m_impl); }

HSSI_ERROR_MESSAGE* HSSI_ERROR_MESSAGE::get(HSSI_MODULE_BASE* module, FPP_DESIGN* design, FPP_DEVICE* device) {
  // The arguments count only when no holder exists; later calls return the existing holder
  // whatever they pass. Each call adds one to the count, the creating call included, so each needs
  // its own `release`.
  if (m_singleton == nullptr) {
    HSSI_ERROR_MESSAGE* holder = hssi_new<HSSI_ERROR_MESSAGE>(HSSI_SOURCE, module, design, device);
    // The model is built before the holder becomes the singleton: location queries during the
    // build read assignments, later ones placed locations.
    try {
      holder->m_impl = hssi_new<HSSI_FPLAN_IMPL>(HSSI_SOURCE, holder);
    } catch (...) {
      // An internal error while building leaves no half-made holder behind.
      hssi_delete(holder);
      throw;
    }
    m_singleton = holder;
  }
  ++m_singleton->m_count;
  return m_singleton;
}

HSSI_ERROR_MESSAGE* HSSI_ERROR_MESSAGE::get_singleton() { return m_singleton; }

void HSSI_ERROR_MESSAGE::release() {
  // A call without a holder does nothing. With two users the first call takes the count from 2 to
  // 1 and returns; the second reaches 0 and deletes the holder.
  if (m_singleton == nullptr) return;
  HSSI_ASSERT(m_singleton->m_count > 0);
  if (--m_singleton->m_count > 0) return;
  HSSI_ERROR_MESSAGE* holder = m_singleton;
  // Cleared before the delete, so that `get_singleton` returns null, not a dying holder, to code
  // that runs during the destruction.
  m_singleton = nullptr;
  hssi_delete(holder);
}

void HSSI_ERROR_MESSAGE::create_channel_group_macrocells() { m_impl->create_channel_group_macrocells(); }
bool HSSI_ERROR_MESSAGE::pre_placement_checks() { return m_impl->pre_placement_checks(); }
bool HSSI_ERROR_MESSAGE::add_optional_constraints() { return m_impl->add_optional_constraints(); }
void HSSI_ERROR_MESSAGE::failed_placement_postop() { m_impl->post_queued_messages(); }
void HSSI_ERROR_MESSAGE::set_sort_sample_cell(FPP_CELL* cell) { m_impl->set_sort_sample_cell(cell); }
FPP_CELL* HSSI_ERROR_MESSAGE::get_sort_sample_cell() const { return m_impl->m_sample_cell; }
void HSSI_ERROR_MESSAGE::sort_locations(std::vector<FPP_LOCATION*>& locations) { m_impl->sort_locations(locations); }

// ---------------------------------------------------------------------------------------------
// Construction

HSSI_FPLAN_IMPL::HSSI_FPLAN_IMPL(HSSI_ERROR_MESSAGE* owner) {
  // Must come before the owner is stored, because `read_options` resets `m_owner` to null. The
  // symbols in turn must exist before `build_models` runs.
  read_options();
  m_owner = owner;
  init_symbols();
  s_current = this;
  // Any missing link in this chain leaves `m_hierarchy_info` null instead of stopping the
  // construction.
  if (const DEV_DEVICE* device = DMGR_UTILITY::get_current_device()) {
    const DEV_DIE_INFO* die = device->get_die_info();
    const DYGR_DIE_INFO* dygr = die != nullptr ? die->get_dygr_die_info() : nullptr;
    const DYGR_PLACE_INFO* place = dygr != nullptr ? dygr->get_place_info() : nullptr;
    m_hierarchy_info = place != nullptr ? place->get_hierarchy_info() : nullptr;
  }
  try {
    build_models();
  } catch (...) {
    // C++ does not run the destructor of an object whose constructor throws, so what has been
    // built up to here must be freed by hand.
    release_model();
    throw;
  }
}

HSSI_FPLAN_IMPL::~HSSI_FPLAN_IMPL() { release_model(); }

void HSSI_FPLAN_IMPL::release_model() {
  // The model owns its interfaces, blocks, strips, reference clock groups and the messages not yet
  // posted, and deletes them here. Every container is emptied, so a second call finds nothing left
  // to delete.
  m_design_channels.clear();
  m_device_channels.clear();
  m_channel_records.clear();
  for (HSSI_FPLAN_INTERFACE*& g : m_interfaces) hssi_delete(g);
  for (HSSI_FPLAN_LOC*& b : m_pma_aux_blocks) hssi_delete(b);
  for (HSSI_FPLAN_LOC*& s : m_strips) hssi_delete(s);
  for (HSSI_REFCLK_TO_INTERFACE*& r : m_refclk_groups) hssi_delete(r);
  m_interfaces.clear();
  m_pma_aux_blocks.clear();
  m_strips.clear();
  m_refclk_groups.clear();
  for (MSG_POST* m : m_queued_messages) delete m;
  m_queued_messages.clear();
  for (MSG_POST* m : m_first_run_messages) delete m;
  m_first_run_messages.clear();
  // Cleared only if it still points here, so that another model that has since become current
  // stays current.
  if (s_current == this) s_current = nullptr;
}

HSSI_FPLAN_CHANNEL* HSSI_FPLAN_IMPL::keep_channel_record(HSSI_FPLAN_CHANNEL&& record) {
  // Callers keep the returned pointers, so a record must not move. Each chunk reserves its full
  // size at the start and is never filled beyond it, so `push_back` does not reallocate; the 257th
  // record opens a second chunk and leaves the first 256 where they are.
  constexpr std::size_t chunk = 256;
  if (m_channel_records.empty() || m_channel_records.back().size() == chunk) {
    m_channel_records.emplace_back();
    m_channel_records.back().reserve(chunk);
  }
  m_channel_records.back().push_back(std::move(record));
  return &m_channel_records.back().back();
}

// These three read through the owner, so they work only once the constructor has stored it. The
// design and the device may be null, which `build_models` tests for.
HSSI_MODULE_BASE* HSSI_FPLAN_IMPL::module() const { return m_owner->m_module; }
FPP_DESIGN* HSSI_FPLAN_IMPL::design() const { return m_owner->m_design; }
FPP_DEVICE* HSSI_FPLAN_IMPL::device() const { return m_owner->m_device; }

void HSSI_FPLAN_IMPL::read_options() {
  // These two bits have no configuration option below, so they are cleared by hand; the other six
  // are set or cleared from the options.
  m_options &= static_cast<uint8_t>(~(0x01 | 0x80));
  m_target_x = -1;
  m_target_y = -1;
  m_pack_size = 6;
  m_result = 0;
  m_owner = nullptr;
  m_hierarchy_info = nullptr;
  m_sample_cell = nullptr;
  m_sample_interface = nullptr;
  m_sample_channel = nullptr;
  // Writes one bit both ways, so an option that is off also clears its bit. Options named as
  // disabling something are passed negated: the bit means that the feature is on.
  const auto set = [&](uint8_t bit, bool on) { m_options = on ? (m_options | bit) : (m_options & static_cast<uint8_t>(~bit)); };
  set(0x02, !cfg_is_on("hssi_disable_detail_floorplan"));
  set(0x10, cfg_is_on("hssi_debug_msg"));
  set(0x20, cfg_is_on("hssi_debug_dump_detail_floorplan"));
  set(0x04, !cfg_is_on("hssi_disable_floorplan"));
  set(0x08, cfg_is_on("hssi_enable_directive"));
  set(0x40, !cfg_is_on("hssi_no_floorplan_with_location"));
  // Bit 0x04 is always set and bit 0x01 starts clear; the two kinds of run change 0x01 later.
  m_mode = static_cast<uint8_t>((cfg_is_on("hssi_print_pll_location") ? 0x02 : 0x00) | 0x04);
}

void HSSI_FPLAN_IMPL::init_symbols() {
  HSSI_TX_CHANNEL_CLUSTER = FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER");
  HSSI_RX_CHANNEL_CLUSTER = FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER");
  HSSI_DUPLEX_CHANNEL_CLUSTER = FPP_SYMBOL::use("HSSI_DUPLEX_CHANNEL_CLUSTER");
  HSSI_TX_ATT_CHANNEL_CLUSTER = FPP_SYMBOL::use("HSSI_TX_ATT_CHANNEL_CLUSTER");
  HSSI_RX_ATT_CHANNEL_CLUSTER = FPP_SYMBOL::use("HSSI_RX_ATT_CHANNEL_CLUSTER");
  HSSI_REFCLK_CLUSTER = FPP_SYMBOL::use("HSSI_REFCLK_CLUSTER");
  HSSI_STRIP_CLUSTER = FPP_SYMBOL::use("HSSI_STRIP_CLUSTER");
  NEGATIVE_PAD = FPP_SYMBOL::use("NEGATIVE_PAD");
  CDR_PLL_MUX_CLUSTER = FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER");
  FFPLL_GROUP = FPP_SYMBOL::use("FFPLL_GROUP");
  F_PLL_GROUP = FPP_SYMBOL::use("F_PLL_GROUP");
  HSSI_PCIE_HIP_X1_CLUSTER = FPP_SYMBOL::use("HSSI_PCIE_HIP_X1_CLUSTER");
  HSSI_PCIE_HIP_X2_CLUSTER = FPP_SYMBOL::use("HSSI_PCIE_HIP_X2_CLUSTER");
  HSSI_PCIE_HIP_X4_CLUSTER = FPP_SYMBOL::use("HSSI_PCIE_HIP_X4_CLUSTER");
  HSSI_PCIE_HIP_X8_CLUSTER = FPP_SYMBOL::use("HSSI_PCIE_HIP_X8_CLUSTER");
  HSSI_PCIE_HIP_CLUSTER = FPP_SYMBOL::use("HSSI_PCIE_HIP_CLUSTER");
  MERGE_GROUP = FPP_SYMBOL::use("MERGE_GROUP");
  CLKMUX_GROUP = FPP_SYMBOL::use("CLKMUX_GROUP");
  HSSI_SIX_PACK_CLUSTER = FPP_SYMBOL::use("HSSI_SIX_PACK_CLUSTER");
  HSSI_FXMM_INTERFACE_GROUP = FPP_SYMBOL::use("HSSI_FXMM_INTERFACE_GROUP");
  IO_CLUSTER = FPP_SYMBOL::use("IO_CLUSTER");
  HSSI_BONDED_IO_PADS = FPP_SYMBOL::use("HSSI_BONDED_IO_PADS");
  RX_BUF = element(1889);
  FXMM_INTERFACE = element(1066);
  FXMM_INTERFACE_2 = element(1938);
  IO_PAD = element(609);
  const HSSI_MODULE_SYMBOL_TABLE* table = HSSI_MODULE_SYMBOL_TABLE::get();
  // Without a symbol table the pin stays null.
  RJ_PIN = table != nullptr ? table->lookup_dev_pin(static_cast<DEV_PIN_BOOL_DATA_ENUM>(45)) : FPP_NULL;
  const int family = static_cast<int>(PFLOW_ENV::get()->base_family());
  if (family == k_family_rw) {
    LC_PLL = element(1948);
    CDR_PLL = element(1946);
    FRACTIONAL_PLL = element(1342);
    TX_CGB = element(1892);
    MASTER_CGB = element(1947);
    TX_PLL_PORT = FPP_NULL;
    PCIE_HIP = element(1941);
    // The RW placement directives have no counterpart in the stand-in placer.
    pcc_register_user_description(FPP_SYMBOL::use("CMU_FPLL_MUX_CLUSTER"), "CMU fractional PLL mux block");
    pcc_register_user_description(FPP_SYMBOL::use("LC_PLL_MUX_CLUSTER"), "LC PLL mux block");
    pcc_register_user_description(FPP_SYMBOL::use("HSSI_PLD_INTERFACE"), "HSSI core interface");
  } else {
    LC_PLL = element(819);
    CDR_PLL = element(1851);
    FRACTIONAL_PLL = element(818);
    TX_CGB = element(1892);
    // Outside the RW family the master clock block and the ordinary one are the same element, so a
    // search for either type finds both.
    MASTER_CGB = element(1892);
    TX_PLL_PORT = PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(6801), 0);
    PCIE_HIP = element(family == k_family_tv ? 1962 : 1854);
  }
  // `pll_of_cell` tries the types in this order. The third kind is appended below only when the
  // family has it, which keeps a null symbol out of the list.
  m_pll_types = {LC_PLL, FRACTIONAL_PLL, CDR_PLL};
  // The third transmit PLL kind (TERMOLAV's, and KOLVANEV's second) drives channels as the other
  // transmit PLLs do.
  TX_PLL_3 = family == k_family_tv || family == k_family_kv ? element(1902) : FPP_NULL;
  if (TX_PLL_3) m_pll_types.push_back(TX_PLL_3);
  // The order is a priority: the clock mux searches return a match of an earlier type before one
  // of a later type, even if the later one is nearer to the cell.
  m_clock_mux_types = {element(1949), element(1888), element(1937), MASTER_CGB};
  pcc_register_user_description(HSSI_REFCLK_CLUSTER, "HSSI reference clock network");
  pcc_register_user_description(HSSI_PCIE_HIP_CLUSTER, "HSSI PCIe hard IP block");
  pcc_register_user_description(HSSI_DUPLEX_CHANNEL_CLUSTER, "HSSI duplex channel");
  pcc_register_user_description(HSSI_RX_CHANNEL_CLUSTER, "HSSI receive channel");
  pcc_register_user_description(HSSI_TX_CHANNEL_CLUSTER, "HSSI transmit channel");
  pcc_register_user_description(element(1937), "CMU fractional PLL reference clock select");
  pcc_register_user_description(element(1342), "CMU fractional PLL");
  HSSI_CHANNEL_BONDED_GROUP = FPP_SYMBOL::use("HSSI_CHANNEL_BONDED_GROUP");
  HSSI_CHANNEL_UNBONDED_GROUP = FPP_SYMBOL::use("HSSI_CHANNEL_UNBONDED_GROUP");
  pcc_register_user_description(HSSI_CHANNEL_BONDED_GROUP, "HSSI bonded channel group");
  pcc_register_user_description(HSSI_CHANNEL_UNBONDED_GROUP, "HSSI unbonded channel group");
  m_xn_line_capacity = 2;
}

void HSSI_FPLAN_IMPL::build_models() {
  // The order matters: the design's channels come before the groups, and `build_device_channels`
  // is handed the channel map before `build_device_floorplan` uses it. A null design or device
  // skips only its own steps.
  if (design() != nullptr) build_design_channels(design()->get_cells());
  build_groups();
  std::map<FPP_LOCATION*, FPP_LOCATION*> channel_to_pma_aux;
  if (device() != nullptr) {
    build_device_channels(device()->get_locations(FPP_NULL), channel_to_pma_aux);
    build_device_floorplan(channel_to_pma_aux);
  }
  create_channel_group_macrocells();
}

// ---------------------------------------------------------------------------------------------
// Runs

void HSSI_FPLAN_IMPL::reset_run() {
  // Drops what a run works out and keeps the model itself. Messages still queued from the last run
  // are deleted unposted, while `m_first_run_messages` and the record of messages already posted
  // are kept.
  m_channel_to_location.clear();
  m_location_to_channel.clear();
  m_location_to_cell.clear();
  m_pll_merge_id.clear();
  m_pin_side.clear();
  m_shared_fxmm_pairs.clear();
  m_user_locations.clear();
  for (MSG_POST* m : m_queued_messages) delete m;
  m_queued_messages.clear();
  for (HSSI_FPLAN_LOC* strip : m_strips) {
    strip->m_assigned_refclk_groups.clear();
    strip->m_placed_groups.clear();
    strip->m_group_positions.clear();
  }
  for (HSSI_FPLAN_INTERFACE* g : m_interfaces) g->m_flags &= static_cast<uint8_t>(~0x04);
}


bool HSSI_FPLAN_IMPL::pre_placement_checks() {
  // The reset must precede the analysis, which would otherwise start from the maps of the previous
  // run. `m_in_run` stays true until `end_run`, so location queries may use the cache in between.
  reset_run();
  m_in_run = true;
  analyse_design();
  if (!cfg_is_on("ftv_module_hssi_disable_error_message")) {
    // Bit 0x01 tells the shared checks which run this is: clear here, set in
    // `add_optional_constraints`. Both runs leave it clear.
    m_mode &= static_cast<uint8_t>(~0x01);
    check_clock_and_bonding_rules();
    check_capacity();
    floorplan_and_report(0);
    m_mode &= static_cast<uint8_t>(~0x01);
  }
  end_run();
  // Any result but 2 lets placement go on.
  return m_result != 2;
}

bool HSSI_FPLAN_IMPL::add_optional_constraints() {
  // Same sequence as `pre_placement_checks`, but with mode bit 0x01 set and the floorplan called
  // with 1. The answer depends on whether a floorplan was reached, not on `m_result`.
  reset_run();
  m_in_run = true;
  analyse_design();
  if (!cfg_is_on("ftv_module_hssi_disable_error_message")) {
    m_mode |= 0x01;
    check_clock_and_bonding_rules();
    check_capacity();
    floorplan_and_report(1);
    m_mode &= static_cast<uint8_t>(~0x01);
  }
  end_run();
  // With the checks switched off no floorplan ran that could refuse the design: go on.
  if (cfg_is_on("ftv_module_hssi_disable_error_message")) return true;
  return m_detail_floorplan_done || m_sticky_floorplan;
}

void HSSI_FPLAN_IMPL::end_run() {
  // Later queries (placer callbacks, the failed-placement step) see placed cells: no cache.
  m_in_run = false;
  m_user_locations.clear();
  ++m_run_counter;
}

void HSSI_FPLAN_IMPL::post_queued_messages() {
  // A finished detailed floorplan means there is no failure to explain. If neither queue holds a
  // message, the capacity check runs once more to look for a cause.
  if (m_detail_floorplan_done) return;
  if (m_queued_messages.empty() && m_first_run_messages.empty()) check_capacity();
  // Errors before warnings, each in the order found (the first run's, then the last run's); a
  // finding posted before is not posted again.
  std::vector<MSG_POST*> queued;
  // Both member queues are emptied into this local list, which then owns the messages, so each is
  // deleted once. With W1, E1 from the first run and E2, W2 from the last, the stable partition
  // gives E1, E2, W1, W2.
  queued.swap(m_first_run_messages);
  queued.insert(queued.end(), m_queued_messages.begin(), m_queued_messages.end());
  m_queued_messages.clear();
  std::stable_partition(queued.begin(), queued.end(), [](const MSG_POST* m) { return m->type() == MSG_POST_TYPE_ERROR; });
  for (MSG_POST* m : queued) {
    // `emplace` reports false when the same id and text were recorded before; such a message is
    // deleted without being posted.
    if (m_posted.emplace(m->id(), m->text()).second) m->post();
    delete m;
  }
}

// ---------------------------------------------------------------------------------------------
// Shared accessors

FPP_CELL* HSSI_FPLAN_IMPL::find_positive_pad_cell(const FPP_CELL* cell) const {
  // Returns the first pad that is not required to be a negative pad, or null when there is none.
  // Unlike the location version below, it does not check that there is only one.
  std::vector<FPP_CELL*> pads;
  cell->get_descendants(IO_PAD, pads);
  for (FPP_CELL* pad : pads) {
    if (pad == nullptr) hssi_internal_error("io_pad_cell != NULL", HSSI_SOURCE, __LINE__);
    if (!pad->has_requirement(NEGATIVE_PAD)) return pad;
  }
  return nullptr;
}

FPP_LOCATION* HSSI_FPLAN_IMPL::find_positive_pad_location(const FPP_LOCATION* location) const {
  // Walks all the pads even after a match, because a second positive pad at one location is an
  // internal error. Null means that there is none.
  FPP_LOCATION* positive = nullptr;
  for (FPP_LOCATION* pad : location->descendants(IO_PAD)) {
    if (pad == nullptr) hssi_internal_error("io_pad_location != NULL", HSSI_SOURCE, __LINE__);
    if (pad->has_resource(NEGATIVE_PAD)) continue;
    if (positive != nullptr) hssi_internal_error("Cannot have multiple +ve pads at one location", HSSI_SOURCE, __LINE__);
    positive = pad;
  }
  return positive;
}

int HSSI_FPLAN_IMPL::get_tx_location_index(const FPP_LOCATION* location) const {
  // Returns -1 for a location that has no transmit index.
  auto it = m_tx_location_index.find(location);
  return it != m_tx_location_index.end() ? it->second : -1;
}

FPP_CELL* HSSI_FPLAN_IMPL::pll_of_cell(FPP_CELL* cell) const {
  for (FPP_SYMBOL type : m_pll_types) {
    // The parent test does not depend on `type`, so a cell directly inside a PLL group yields the
    // group already in the first pass, unless its own type is the first in the list. Callers may
    // thus get a group cell rather than a PLL element.
    if (cell->type() == type) return cell;
    FPP_CELL* parent = cell->parent();
    if (parent != nullptr && (parent->type() == FFPLL_GROUP || parent->type() == F_PLL_GROUP)) return parent;
  }
  return nullptr;
}

FPP_CELL* HSSI_FPLAN_IMPL::clock_mux_of_cell(FPP_CELL* cell) const {
  // Searches upward only and skips types that have no symbol. Null means that no listed type
  // encloses the cell.
  for (FPP_SYMBOL type : m_clock_mux_types) {
    if (!type) continue;
    if (FPP_CELL* found = cell->ancestor(type)) return found;
  }
  return nullptr;
}

FPP_CELL* HSSI_FPLAN_IMPL::find_clock_mux_under_top(FPP_CELL* cell) const {
  // Goes to the top of the cell's hierarchy and searches down from there, so it also finds a clock
  // mux that sits beside the cell rather than above it.
  FPP_CELL* top = cell->top_ancestor();
  for (FPP_SYMBOL type : m_clock_mux_types) {
    if (!type) continue;
    if (FPP_CELL* found = top->descendant(type)) return found;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Usage

void HSSI_FPLAN_USAGE::add(const HSSI_FPLAN_USAGE& other) {
  // Sums everything first, then takes back one for each PLL id already known. Two groups that
  // share one fractional PLL add up to 2, and the repeated id lowers this to 1. Triplets and hard
  // IP blocks are not corrected this way.
  m_tx_channels += other.m_tx_channels;
  m_rx_channels += other.m_rx_channels;
  m_tx_att_channels += other.m_tx_att_channels;
  m_rx_att_channels += other.m_rx_att_channels;
  m_cmu_plls += other.m_cmu_plls;
  m_lc_plls += other.m_lc_plls;
  m_fplls += other.m_fplls;
  m_hips += other.m_hips;
  m_triplets += other.m_triplets;
  m_lent_tx_sides += other.m_lent_tx_sides;
  m_tx_only_channels += other.m_tx_only_channels;
  if (m_rj_flag == 0) m_rj_flag = other.m_rj_flag;
  const HSSI_FPLAN_IMPL* impl = HSSI_FPLAN_IMPL::s_current;
  // Stops at zero, so a correction cannot make a count negative.
  const auto lower = [](int& counter) { counter = std::max(0, counter - 1); };
  for (std::size_t i = 0; i < other.m_ids.size(); ++i) {
    // `m_ids` and `m_pll_cells` are parallel lists and must grow together. New ids are added
    // during the loop, so an id repeated within `other` is also treated as shared.
    if (std::find(m_ids.begin(), m_ids.end(), other.m_ids[i]) == m_ids.end()) {
      m_ids.push_back(other.m_ids[i]);
      m_pll_cells.push_back(other.m_pll_cells[i]);
      continue;
    }
    const FPP_CELL* cell = other.m_pll_cells[i];
    if (impl != nullptr && cell != nullptr && cell->type() == impl->CDR_PLL) {
      // A CDR PLL used for transmit takes up a channel location as well, so a shared one gives
      // back a transmit and a receive channel along with the PLL.
      lower(m_tx_channels);
      lower(m_rx_channels);
      lower(m_cmu_plls);
      lower(m_lent_tx_sides);
    } else if (impl != nullptr && cell != nullptr && cell->type() == impl->LC_PLL) {
      lower(m_lc_plls);
    } else {
      // Also reached for a null cell, or when there is no current model to name the PLL types.
      lower(m_fplls);
    }
  }
}

int HSSI_FPLAN_IMPL::get_pll_runs(const HSSI_FPLAN_INTERFACE* group, std::vector<int>& sizes) const {
  // Splits the channels, in order, into runs with the same first PLL, and returns how many runs
  // remain after neighbours that add up to six are merged. Runs 4, 2, 3 become 6, 0, 3: the result
  // is 2 and `sizes` receives 0 and 3. `sizes` is appended to, not cleared.
  std::vector<int> runs;
  const FPP_CELL* previous = nullptr;
  bool first = true;
  for (const HSSI_FPLAN_CHANNEL* ch : group->m_channels) {
    const FPP_CELL* key = ch->m_plls.empty() ? nullptr : ch->m_plls.front();
    // `first` is needed because a channel without PLLs has a null key, which equals the initial
    // `previous`; without it the increment below would act on an empty list.
    if (first || key != previous) {
      runs.push_back(0);
      first = false;
    }
    ++runs.back();
    previous = key;
  }
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
    if (runs[i] + runs[i + 1] == 6) {
      runs[i] = 6;
      runs[i + 1] = 0;
      // Skips the run just emptied, so that it cannot be paired with the one after it.
      ++i;
    }
  }
  int positive = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i] > 0) ++positive;
    // Only partly filled packs report their size. A full or emptied run reports 0 if it is first
    // or last and nothing if it lies in between.
    if (runs[i] >= 1 && runs[i] <= 5) {
      sizes.push_back(runs[i]);
    } else if (i == 0 || i + 1 == runs.size()) {
      sizes.push_back(0);
    }
  }
  return positive;
}

void HSSI_FPLAN_IMPL::get_interface_usage(const HSSI_FPLAN_INTERFACE* group, HSSI_FPLAN_USAGE& usage) const {
  // The counts are added to what `usage` already holds. A group without a representative leaves it
  // unchanged.
  const HSSI_FPLAN_CHANNEL* rep = group->representative();
  if (rep == nullptr) return;
  const HSSI_FPLAN_CHANNEL* first = group->m_channels.front();
  // 1. The PLLs of the representative channel, its own and those met upstream.
  int c = 0;
  // Each PLL of the representative counts as one. What is neither LC nor CDR, a PLL group cell
  // included, counts as fractional.
  for (const std::vector<FPP_CELL*>* list : {&rep->m_plls, &rep->m_cascade_plls}) {
    for (const FPP_CELL* pll : *list) {
      if (pll->type() == LC_PLL) {
        ++usage.m_lc_plls;
      } else if (pll->type() == CDR_PLL) {
        ++c;
      } else {
        ++usage.m_fplls;
      }
    }
  }
  // 2. Channels by direction.
  const int n = static_cast<int>(group->m_channels.size());
  // For other directions the first channel decides: without a PLL all channels count as receive,
  // otherwise all as transmit, plus one receive for each paired cell. Eight channels with five
  // pairs give 8 transmit and 5 receive.
  int tx = 0, rx = 0, lent = 0;
  const int d = group->get_direction();
  if (d == 1) {
    rx = n;
  } else if (d == 2) {
    tx = n;
  } else if (first->m_plls.empty()) {
    rx = n;
  } else {
    tx = n;
    for (const HSSI_FPLAN_CHANNEL* ch : group->m_channels) {
      if (ch->m_paired_cell != nullptr) ++rx;
    }
  }
  // 3. CDR PLLs used as transmit PLLs take channel locations; six or more on one channel take a
  // whole six-pack each.
  const auto per_pack = [](int channels, int plls) { return plls >= 6 ? channels : (channels + (6 - plls) - 1) / (6 - plls); };
  if (c > 0 && group->m_master_cgbs.empty()) {
    if (tx == rx) {
      // With 10 duplex channels and 2 CDR PLLs, 3 packs hold 2 PLLs each, so `c` becomes 6 and
      // both directions grow to 16.
      c = c * per_pack(rx, c);
      tx += c;
      rx += c;
      lent = c;
    } else if (rx == 0) {
      // A transmit-only group needs its PLLs once per six channels: 10 channels and 1 PLL give 2,
      // which are counted as receive channels.
      c = c * ((tx + 5) / 6);
      rx = c;
    }
  } else if (c > 0) {
    if (group->is_duplex()) {
      // The channels taken come from the group's own count here, while `m_cmu_plls` still grows by
      // the number of PLLs found on the representative.
      tx += group->m_cmu_channel_count;
      rx += group->m_cmu_channel_count;
      lent = group->m_cmu_channel_count;
    } else {
      if (group->m_master_cgbs.size() >= 2) c = c * per_pack(rx, c);
      rx += c;
    }
  }
  usage.m_cmu_plls += c;
  // 4. Triplets.
  if (group->m_master_cgbs.size() >= 2 && !pma_aux_mode()) {
    std::vector<int> sizes;
    usage.m_triplets += 2 * get_pll_runs(group, sizes);
  } else {
    // Rounds up to whole triplets, so 7 channels take 3. The transmit count already includes
    // channels taken by CDR PLLs.
    const int m = d == 1 ? rx : tx;
    usage.m_triplets += (m + 2) / 3;
  }
  // 5. ATT or standard channels.
  if (first->m_class == 2) {
    // ATT channels are counted apart, without the lent and transmit-only figures that standard
    // channels carry.
    usage.m_tx_att_channels += tx;
    usage.m_rx_att_channels += rx;
  } else {
    usage.m_tx_channels += tx;
    usage.m_rx_channels += rx;
    usage.m_lent_tx_sides += lent;
    if (d == 2) usage.m_tx_only_channels += tx;
  }
  // 6. Hard IP.
  if (group->is_hip()) ++usage.m_hips;
  // 7. RJ channels on an LC PLL.
  if (usage.m_lc_plls != 0 && group->is_rj()) {
    // Unless the option lifts it, such a group is charged one extra channel in each direction.
    if (!cfg_is_on("rw_hssi_rj_can_use_all_channel")) {
      ++usage.m_tx_channels;
      ++usage.m_rx_channels;
    }
    usage.m_rj_flag = 1;
  }
  // 8. Triplets are at least the LC and fractional PLLs.
  usage.m_triplets = std::max({usage.m_triplets, usage.m_lc_plls, usage.m_fplls});
  // 9. PLL ids.
  for (std::size_t i = 0; i < first->m_plls.size(); ++i) {
    // The ids let `add` recognise a PLL shared between groups. A merge id, where one exists,
    // replaces the cell's own id, so different cells can be counted as one PLL.
    FPP_CELL* pll = first->m_plls[i];
    int id = i < first->m_pll_merge_ids.size() ? first->m_pll_merge_ids[i] : pll->id();
    if (first->m_group != nullptr) id += pll->id();
    usage.m_ids.push_back(id);
    usage.m_pll_cells.push_back(pll);
  }
}
