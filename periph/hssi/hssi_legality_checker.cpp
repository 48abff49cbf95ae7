/*
 * Checks placed and routed transceiver designs against device limits: core-clock connections, PLL
 * frequency against data rate, LC PLL frequency by position, and routes through tiles of disabled
 * PMA triplets. A single checker object, built on first use or installed by the caller, holds the
 * device pointers the checks share. The LC PLL and triplet checks look at the placement first and
 * leave without a verdict while cells they depend on have no location. Return values differ in
 * sense: the data-rate and triplet checks return true for a pass, while the LC PLL maximum check
 * returns true for a violation.
 */
#include "periph/hssi/hssi_legality_checker.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "host/base/cfg.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_kolvanev_coreclk.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_module_base.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_legality_checker"

namespace {

// The one shared checker, either made on demand by get_legality_checker() or handed over through
// install_legality_checker(). It is released with hssi_delete, so an installed object has to be
// allocated to match.
HSSI_LEGALITY_CHECKER* s_checker = nullptr;
// Set once the production-location check has run to its end; it belongs to one compilation and
// is cleared with the checker when the module goes.
bool s_production_check_done = false;

constexpr DEV_ELEMENT_ENUM k_pma_triplet = static_cast<DEV_ELEMENT_ENUM>(827);
constexpr DEV_ELEMENT_ENUM k_pma_channel = static_cast<DEV_ELEMENT_ENUM>(830);
constexpr DEV_ELEMENT_ENUM k_triplet_re_type = static_cast<DEV_ELEMENT_ENUM>(945);
constexpr int k_param_cgb_div_m_sel = 8947;
// Read from the CGB, not from the PLL; the fallback below is read from the PLL when its output
// clock frequency is missing or 0.
constexpr int k_param_data_rate = 90;
constexpr int k_param_pll_frequency_fallback = 40;
// Whether this output is connected decides if the maximum-frequency check multiplies the output
// clock by the L counter.
constexpr DB_OUTPUT_PORT_TYPE k_lc_pll_fb_out = static_cast<DB_OUTPUT_PORT_TYPE>(10645);

// The CGB's x1 divider factor by its select value.
long long cgb_divider(CDB_ATOM_NODE* cgb) {
  // Selects 1, 2 and 3 give 2, 4 and 8. A null CGB, an unset parameter and any other select give
  // 1, so the result can be multiplied or divided by without a zero check.
  int select = 0;
  if (cgb == nullptr || !cga_current_interface()->get_enum_data(cgb, static_cast<CGA_ENUM_DATA_ENUM>(k_param_cgb_div_m_sel), &select)) return 1;
  switch (select) {
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 8;
    default:
      return 1;
  }
}

// The raw value (Hz or bps) of a time parameter; 0 when the atom lacks it.
long long raw_time(CDB_ATOM_NODE* atom, int id) {
  BIG_TIME value;
  if (!cga_current_interface()->get_time_data(atom, static_cast<CGA_TIME_DATA_ENUM>(id), &value)) return 0;
  return value.get_time_value();
}

// MHz text of a frequency at the unit's full precision, without the unit.
std::string mhz_text(const BIG_TIME& time) { return time.to_string_without_unit(BIG_TIME::MHZ, -1); }

}  // namespace

// Each pointer is obtained from the one before it, so the order of the steps matters and each is
// asserted before use. The device and the base family are captured once here, so the checker must
// be built after the current device is set and describes that device for its whole life.
HSSI_LEGALITY_CHECKER::HSSI_LEGALITY_CHECKER() {
  m_dev_device = DMGR_UTILITY::get_current_device();
  HSSI_ASSERT(m_dev_device != NULL);
  m_dev_die_info = m_dev_device->get_die_info();
  HSSI_ASSERT(m_dev_die_info != NULL);
  m_die_info = m_dev_die_info->get_dygr_die_info();
  HSSI_ASSERT(m_die_info != NULL);
  m_place_info = m_die_info->get_place_info();
  HSSI_ASSERT(m_place_info != NULL);
  m_block_hierarchy_info = m_place_info->get_hierarchy_info();
  HSSI_ASSERT(m_block_hierarchy_info != NULL);
  m_base_family = PFLOW_ENV::get()->cmp()->get_base_family();
}

// Builds the checker on the first call, unless one was installed earlier, in which case that one
// is returned.
HSSI_LEGALITY_CHECKER* get_legality_checker() {
  if (s_checker == nullptr) s_checker = hssi_new<HSSI_LEGALITY_CHECKER>(HSSI_SOURCE);
  HSSI_ASSERT(s_checker != NULL);
  return s_checker;
}

// Resets the production-check flag even when no checker exists, so the next compilation runs the
// location check again.
void delete_legality_checker() {
  if (s_checker != nullptr) hssi_delete(s_checker);
  s_production_check_done = false;
}

// Takes over the given checker and releases the previous one. The comparison matters: installing
// the current checker again would otherwise free the very object that is about to be stored.
// Replacing it with a different one also clears the production-check flag.
void install_legality_checker(HSSI_LEGALITY_CHECKER* checker) {
  if (s_checker != checker) delete_legality_checker();
  s_checker = checker;
}

// Returns for other families before get_legality_checker() is called, so no checker is built for
// them here.
void HSSI::hssi_legality_checker_are_coreclk_connections_valid() {
  if (PFLOW_ENV::get()->cmp()->get_base_family() != DEV_FAMILY_KOLVANEV) return;
  get_legality_checker()->check_coreclk_connections();
}

// Dispatches on the family captured at construction; a family without a case is an internal error,
// so a new family needs an entry here.
void HSSI_LEGALITY_CHECKER::check_coreclk_connections() {
  switch (m_base_family) {
    case DEV_FAMILY_KOLVANEV: {
      CUT_KOLVANEV_HSSI_PCS_CORECLK_LEGALITY legality(PFLOW_ENV::get()->netlist());
      legality.are_coreclk_connections_valid();
      break;
    }
    // The RK module runs the RW steps, and so the RW rules.
    case DEV_FAMILY_RK:
    case DEV_FAMILY_RW:
    case DEV_FAMILY_TERMOLAV:
      check_pcs_coreclk_connections();
      break;
    default:
      hssi_internal_error("Unknown base_family enum", HSSI_SOURCE, __LINE__);
  }
}

// ---------------------------------------------------------------------------------------------
// PLL frequency rules

bool HSSI_LEGALITY_CHECKER::check_refclk_pll_frequency(CDB_ATOM_NODE* pll, const std::string& channel_name, CDB_ATOM_NODE* cgb,
                                                       CDB_ATOM_NODE* master_cgb) {
  // A missing PLL or CGB counts as a failure, but no message is posted for it.
  if (pll == nullptr || cgb == nullptr) return false;
  // Data rates of tens of Gbps and frequencies of GHz in bps and Hz: 64-bit arithmetic throughout.
  const long long b = cgb_divider(cgb);
  // Without a master CGB its factor is 1, leaving only the local divider in the product.
  const long long c = master_cgb != nullptr ? cgb_divider(master_cgb) : 1;
  const long long rate = raw_time(cgb, k_param_data_rate);
  long long frequency = raw_time(pll, CGA_TIME_OUTPUT_CLOCK_FREQUENCY);
  if (frequency == 0) frequency = raw_time(pll, k_param_pll_frequency_fallback);
  // With no data rate there is nothing to compare, so the check passes.
  if (rate <= 0) return true;
  // The PLL must run at half the data rate times both dividers; dividing by 2000 also turns bps
  // into kHz. For 10,000,000,000 bps with c = 1 and b = 2, the expected value is 10,000,000 kHz,
  // that is 10 GHz.
  const long long expected = (rate / 2000) * c * b;
  // Accepts a deviation of up to 1 percent: for 10,000,000 kHz expected, 100,000 kHz either way. A
  // PLL whose two frequency parameters are both unset is compared as 0 and so is reported as a
  // mismatch at normal data rates.
  if (std::llabs(frequency / 1000 - expected) <= expected / 100) return true;
  // The message carries the expected PLL frequency in MHz and the data rate in Mbps that the
  // actual frequency would give. A 6 GHz PLL on a 10 Gbps channel with both dividers 1 yields 5000
  // and 12000.
  MSG_POST* warning = hssi_make_msg_hssi_data_rate_mismatch(pll->get_string_hpath(), channel_name, static_cast<int>(expected / 1000),
                                                           static_cast<int>((2 * frequency) / (c * b * 1000000)));
  warning->post();
  delete warning;
  return false;
}

// Looks up the limit in the timing data, with the key chosen by position and, for the restricted
// variant, also by side. Returns false and leaves the result untouched when there is no timing
// data or the entry is negative, so callers must test the return value first.
bool HSSI_LEGALITY_CHECKER::get_lc_pll_max_frequency(BIG_TIME& result, BIG_TIME::TIME_UNIT unit, bool bottom, bool left, bool restricted_variant) {
  const DTM_TIMING_INFO* timing = hssi_get_timing_info();
  if (timing == nullptr) return false;
  const DTM_TIMING_INFO::KEY key = {494, 1, 20, bottom ? 385 : 384, restricted_variant ? 381 : 0, restricted_variant ? (left ? 386 : 387) : 0,
                                    0, 0, 0, 0, 0, 0};
  const int value = timing->get_integer_node_delay(key);
  if (value < 0) return false;
  result = BIG_TIME(value, unit);
  // The configured overrides below apply only outside the restricted variant. They carry their own
  // unit, so the unit argument affects only the looked-up value. When both apply, the second wins
  // and the limit is 15100 MHz.
  if (restricted_variant) return true;
  if (cfg_is_on("hssi_enable_14p1g_for_all_dash_one_hrb_plls", false) && hssi_is_dash_one_speed_grade(false)) result = BIG_TIME("14100 Mhz");
  if (cfg_is_on("hssi_enable_extended_hrb_pll_range", false) && hssi_speed_grade_allows_extended_hrb_range()) result = BIG_TIME("15100 Mhz");
  return true;
}

// Returns true when the PLL exceeds the limit for its position. False covers both a PLL within the
// limit and a check that could not or should not be made: the bypass setting is on, or no limit is
// known. A null message collector suppresses the report but not the result.
bool HSSI_LEGALITY_CHECKER::check_lc_pll_max_frequency(CDB_ATOM_NODE* atom, FPP_CELL* cell, CUT_MSGR* msgr, bool bottom, bool left,
                                                       bool restricted_variant) {
  if (cfg_is_on("ftv_module_hssi_bypass_lc_pll_production_location_warning", false)) return false;
  BIG_TIME clock_frequency;
  if (!cga_current_interface()->get_time_data(atom, CGA_TIME_OUTPUT_CLOCK_FREQUENCY, &clock_frequency)) {
    hssi_internal_error("cga_current_interface()->get_time_data(atom, CGA_TIME_OUTPUT_CLOCK_FREQUENCY, &clock_frequency)", HSSI_SOURCE, __LINE__);
  }
  int l_value = 0;
  if (!cga_current_interface()->get_int_data(atom, CGA_INT_L_COUNTER, &l_value)) {
    hssi_internal_error("cga_current_interface()->get_int_data(atom, CGA_INT_L_COUNTER, &l_value)", HSSI_SOURCE, __LINE__);
  }
  hssi_convert_big_time_unit(clock_frequency);
  // Without its feedback output in use, the PLL's VCO runs at the output frequency times L.
  const CDB_ATOM_OTERM* feedback = atom->get_output_term_by_type(k_lc_pll_fb_out);
  BIG_TIME frequency = clock_frequency;
  // For example, a 2500 MHz output with L = 2 is checked as 5000 MHz, while with the feedback
  // output connected it is checked as 2500 MHz.
  if (feedback == nullptr || !cdb_is_connected(feedback, CDB_TRAVERSE)) {
    frequency = BIG_TIME::from_base(clock_frequency.get_time_value() * static_cast<long long>(l_value), clock_frequency.get_unit());
  }
  BIG_TIME maximum;
  if (!get_lc_pll_max_frequency(maximum, BIG_TIME::MHZ, bottom, left, restricted_variant)) return false;
  // Running exactly at the maximum is allowed.
  if (!(frequency > maximum)) return false;
  if (msgr != nullptr) report_lc_pll_max_frequency(cell, msgr, frequency, maximum, bottom, left, restricted_variant);
  return true;
}

// Only adds the error to the collector; the caller posts it once all locations are done. The
// restricted variant's message also names the side, as its limit depends on it.
void HSSI_LEGALITY_CHECKER::report_lc_pll_max_frequency(FPP_CELL* cell, CUT_MSGR* msgr, const BIG_TIME& frequency, const BIG_TIME& maximum,
                                                        bool bottom, bool left, bool restricted_variant) {
  std::string speed_grade;
  hssi_get_speed_grade_string(speed_grade);
  const std::string name = cell != nullptr ? cell->name() : std::string();
  const char* position = bottom ? "Bottom" : "Top";
  MSG_POST* error = restricted_variant
                        ? hssi_make_msg_hssi_rj_lc_pll_exceeds_max_frequency_for_placed_location_err(
                              name, mhz_text(frequency), mhz_text(maximum), speed_grade, position, left ? "Left" : "Right")
                        : hssi_make_msg_hssi_lc_pll_exceeds_max_frequency_for_placed_location_err(name, mhz_text(frequency), mhz_text(maximum),
                                                                                                   speed_grade, position);
  msgr->add(error);
}

void HSSI_LEGALITY_CHECKER::warn_es_even_lc_pll(CDB_ATOM_NODE* atom, const std::vector<FPP_CELL*>& cells, const FPP_LOCATION* location) {
  int lcvco_sel = 0;
  if (!cga_current_interface()->get_enum_data(atom, CGA_ENUM_LCVCO_SEL, &lcvco_sel)) {
    hssi_internal_error("cga_current_interface()->get_enum_data(atom, CGA_ENUM_LCVCO_SEL, &lcvco_sel)", HSSI_SOURCE, __LINE__);
  }
  // Only a select of 0 leads to the warning; it is then posted once for each cell at the location.
  if (lcvco_sel != 0) return;
  for (const FPP_CELL* cell : cells) {
    MSG_POST* warning = hssi_make_msg_lc_pll_placed_on_even_localation(cell->name(), location->x(), location->y());
    warning->post();
    delete warning;
  }
}

void HSSI_LEGALITY_CHECKER::check_lc_pll_production_locations(HSSI_MODULE_BASE* module, FPP_DEVICE* device, FPP_DESIGN* design,
                                                              HSSI_MODULE_SYMBOL_TABLE* symbol_table) {
  HSSI_ASSERT(module != NULL && device != NULL && design != NULL && symbol_table != NULL);
  const bool es = hssi_is_affected_es_device();
  const bool production = hssi_is_tv_production_part();
  const bool restricted_variant = hssi_is_restricted_family_variant();
  // Setting the flag only at the end of the function lets a call that stops early, such as one
  // made before placement is complete, be repeated later with effect.
  if (s_production_check_done || (!es && !production)) return;

  const FPP_SYMBOL lc_pll = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_LC_PLL);
  for (const FPP_CELL* cell : design->get_cells()) {
    // A single unplaced LC PLL postpones the whole check, so the messages cover the full set in
    // one go.
    if (cell->type() == lc_pll && cell->location() == nullptr) return;
  }

  // The LC PLL positions by column: x 0 is the left column. Both columns hold their PLLs at the
  // same rows; a right column shorter than the left (or none) is compared as far as it goes.
  const std::vector<FPP_LOCATION*> locations = device->get_locations(lc_pll);
  std::vector<int> left_y;
  std::vector<int> right_y;
  for (const FPP_LOCATION* location : locations) (location->x() == 0 ? left_y : right_y).push_back(location->y());
  std::sort(left_y.begin(), left_y.end());
  std::sort(right_y.begin(), right_y.end());
  for (std::size_t i = 0; i < left_y.size() && i < right_y.size(); ++i) {
    if (left_y[i] != right_y[i]) hssi_internal_error("loc1_y_vec[i] == loc2_y_vec[i]", HSSI_SOURCE, __LINE__);
  }
  // Even and odd refer to the rank in the sorted left column, not to the coordinate itself. With
  // rows 10, 40 and 70, the even positions are 10 and 70, and the count is odd, so 70 is also the
  // top row. The same set serves the right column, whose rows must match.
  const bool odd_left_count = left_y.size() % 2 == 1;
  const int top_y = left_y.empty() ? -1 : left_y.back();
  std::set<int> even_positions;
  for (std::size_t i = 0; i < left_y.size(); i += 2) even_positions.insert(left_y[i]);

  CUT_MSGR msgr(0);
  bool exceeded = false;
  for (const FPP_LOCATION* location : locations) {
    const std::vector<FPP_CELL*>& cells = location->get_cells();
    FPP_CELL* cell = nullptr;
    CDB_ATOM_NODE* atom = nullptr;
    // The first cell with an atom stands for the location; a location without one is skipped.
    for (FPP_CELL* c : cells) {
      atom = PCC_MODULE::get_atom_from_fpp_cell(c);
      if (atom != nullptr) {
        cell = c;
        break;
      }
    }
    if (atom == nullptr) continue;
    const int y = location->y();
    if (even_positions.count(y) == 0) {
      // The call stands before the || so that it still runs after an earlier violation; the other
      // way round, only the first offending PLL would be reported.
      exceeded = check_lc_pll_max_frequency(atom, cell, &msgr, false, false, restricted_variant) || exceeded;
    } else if (es) {
      warn_es_even_lc_pll(atom, cells, location);
    } else {
      // An even position counts as bottom unless it is the last row of an odd-sized column. With
      // rows 10, 40 and 70, row 10 is bottom and row 70 is top; with a fourth row at 100, both 10
      // and 70 are bottom.
      const bool bottom = !(odd_left_count && y == top_y);
      exceeded = check_lc_pll_max_frequency(atom, cell, &msgr, bottom, location->x() == 0, restricted_variant) || exceeded;
    }
  }
  if (exceeded) msgr.post();
  s_production_check_done = true;
}

// ---------------------------------------------------------------------------------------------
// Engineering-sample triplet routing

std::vector<int> HSSI_LEGALITY_CHECKER::find_dead_pma_triplets(int expected) const {
  std::vector<int> dead;
  const DEV_ELEMENT_DESC* desc = m_dev_die_info->get_element_desc_by_enum(k_pma_triplet);
  for (int index = 0; index < m_place_info->get_num_element(k_pma_triplet); ++index) {
    const int pma_triplet_gid = m_place_info->get_global_id(k_pma_triplet, index);
    if (pma_triplet_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("pma_triplet_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
    if (desc == nullptr || !desc->get_bool_data(DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS)) {
      hssi_internal_error("pma_triplet_desc->get_bool_data(DEV_ELEMENT_DESC_BOOL_IS_COMPOSITE)", HSSI_SOURCE, __LINE__);
    }
    std::vector<int> channels;
    m_block_hierarchy_info->get_child_blocks(pma_triplet_gid, k_pma_channel, channels, false);
    const auto disabled = std::count_if(channels.begin(), channels.end(), [&](int gid) { return !m_dev_die_info->is_global_id_enabled(gid); });
    if (disabled == 0) continue;
    // A triplet is either fully enabled or has exactly three disabled channels; one or two
    // disabled means the die data is inconsistent.
    if (disabled != 3) hssi_internal_error("The three channels in the PMA triplet should be same status: enabled or disabled.", HSSI_SOURCE, __LINE__);
    dead.push_back(pma_triplet_gid);
  }
  if (static_cast<int>(dead.size()) != expected) hssi_internal_error("In W7RB 9TKXPB3 device, 4 or 8 PMA Triplet should be disabled", HSSI_SOURCE, __LINE__);
  return dead;
}

// Prefers the hierarchical paths of the atoms found below the cells at the node's location, and
// falls back to the cell names when there are none. A null node or one without a location gives an
// empty string, which the caller leaves out of its list.
std::string HSSI_LEGALITY_CHECKER::describe_rr_node_location(HSSI_MODULE_BASE* /*module*/, const FPP_RR_NODE* node) {
  const FPP_LOCATION* location = node != nullptr ? node->location() : nullptr;
  if (location == nullptr) return std::string();
  std::string atoms;
  std::string cells;
  for (FPP_CELL* cell : location->get_cells()) {
    std::vector<FPP_CELL*> hierarchy;
    cell->get_descendants(FPP_NULL, hierarchy);
    for (const FPP_CELL* member : hierarchy) {
      if (const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(member)) atoms += (atoms.empty() ? "" : ", ") + atom->get_string_hpath();
    }
    cells += (cells.empty() ? "" : ", ") + cell->name();
  }
  return atoms.empty() ? cells : atoms;
}

bool HSSI_LEGALITY_CHECKER::check_es_triplet_routing(HSSI_MODULE_BASE* module, FPP_DEVICE* device, FPP_DESIGN* design,
                                                     HSSI_MODULE_SYMBOL_TABLE* symbol_table) {
  HSSI_ASSERT(module != NULL && device != NULL && design != NULL && symbol_table != NULL);
  const DEV_PART_INFO* part_info = m_dev_device->get_part_info();
  const DEV_PART_ENUM part = part_info != nullptr ? part_info->get_part() : DEV_PART_GENERIC;
  const int pin_count = DEV_PART_MANAGER::get_pin_count_of(part);
  const std::string suffix = DEV_PART_MANAGER::get_ddb_package_file_suffix_of(part);
  if (!hssi_is_affected_es_device()) return true;
  // The expected count depends on pin count and package suffix together; any other combination
  // stays at 0 and passes unchecked.
  int expected = 0;
  if (pin_count == 1517 && suffix == "A") expected = 4;
  if (pin_count == 1152 && suffix == "A") expected = 8;
  if (pin_count == 1152 && suffix == "B") expected = 4;
  if (expected == 0) return true;

  const FPP_SYMBOL refclk_cluster = FPP_SYMBOL::use("HSSI_REFCLK_CLUSTER");
  for (const FPP_CELL* cell : design->get_cells()) {
    if (cell->type() != refclk_cluster) continue;
    // An unplaced reference-clock cluster, or an unplaced destination of one, ends the check with
    // a pass, since the routes are not final yet.
    if (cell->location() == nullptr) return true;
    for (const FPP_LINK* link : cell->links()) {
      if (link->source_cell() == cell && link->destination_cell()->location() == nullptr) return true;
    }
  }

  const std::vector<int> dead = find_dead_pma_triplets(expected);
  hssi_debug_printf("Checking the routing of the engineering-sample part's %d dead PMA triplets", expected);
  // Triplets and routing elements are matched by tile coordinates, as their global ids name
  // different kinds of objects.
  std::set<std::pair<int, int>> dead_tiles;
  for (int gid : dead) {
    const DYGR_PLACE_BLOCK* block = m_place_info->get_block(gid);
    if (block != nullptr) dead_tiles.insert({block->get_x(), block->get_y()});
  }

  // What the placer routed through each node: the routes' first and last nodes.
  struct USE {
    std::vector<const FPP_RR_NODE*> sources, destinations;
  };
  std::unordered_map<const FPP_RR_NODE*, USE> uses;
  for (const FPP_CELL* cell : design->get_cells()) {
    for (const FPP_LINK* link : cell->links()) {
      // Each route is taken only from its source cell, so a link also listed at its destination is
      // not recorded twice. Links without a route are skipped, which keeps front() and back()
      // valid.
      if (link->source_cell() != cell || link->route().empty()) continue;
      for (const FPP_RR_NODE* node : link->route()) {
        USE& use = uses[node];
        use.sources.push_back(link->route().front());
        use.destinations.push_back(link->route().back());
      }
    }
  }

  const DYGR_ROUTE_INFO* route_info = m_die_info->get_route_info();
  std::vector<const FPP_RR_NODE*> sources;
  std::vector<const FPP_RR_NODE*> destinations;
  bool failed = false;
  // Several routes can cross the same dead tile, and one route can cross several; keeping each end
  // once, in order of discovery, avoids repeated names in the message.
  auto add_unique = [](std::vector<const FPP_RR_NODE*>& list, const FPP_RR_NODE* node) {
    if (std::find(list.begin(), list.end(), node) == list.end()) list.push_back(node);
  };
  if (route_info != nullptr) {
    for (int index = 0; index < route_info->get_num_instances(k_triplet_re_type); ++index) {
      const int re_gid = route_info->get_instance_global_id(k_triplet_re_type, index);
      const DYGR_LOCATION location = route_info->get_driver_location(re_gid, false);
      // The location of the element's driver decides whether it belongs to a dead tile. Such an
      // element is a failure only if some route uses its node, so unused ones pass.
      if (dead_tiles.count({location.x, location.y}) == 0) continue;
      const FPP_RR_NODE* node = device->get_rr_node_by_payload(re_gid);
      const auto it = node != nullptr ? uses.find(node) : uses.end();
      if (it == uses.end()) continue;
      failed = true;
      for (const FPP_RR_NODE* s : it->second.sources) add_unique(sources, s);
      for (const FPP_RR_NODE* d : it->second.destinations) add_unique(destinations, d);
    }
  }
  if (!failed) return true;
  auto describe = [&](const std::vector<const FPP_RR_NODE*>& nodes) {
    std::string text;
    for (const FPP_RR_NODE* node : nodes) {
      const std::string d = describe_rr_node_location(module, node);
      if (d.empty()) continue;
      text += (text.empty() ? "" : ", ") + d;
    }
    return text;
  };
  // All offending routes are gathered into one error that lists their sources and destinations,
  // instead of one error per node.
  MSG_POST* error = hssi_make_msg_route_from_hssi_refclk_to_gclk_qclk_will_use_non_functional_iqclk_network(describe(sources), describe(destinations));
  error->post();
  delete error;
  return false;
}

// Advances the caller's iterator and returns a copy of its position before the step.
CDB_ATOM_ITERATOR atom_iterator_post_increment(CDB_ATOM_ITERATOR& iterator) { return iterator++; }
