/*
 * Finishes a placement by writing what depends on the chosen locations into the netlist and the
 * chip database, then checking the outcome. post_process_legal_placement drives the pass: port
 * rotation and bonding fix-ups, supply voltages, transmit-clock deskew, atom merging, closing
 * checks. The chip database ties two steps together: set_voltage_database_entries stores a voltage
 * per supply and region, and the deskew code reads the one of supply 19 to choose its delays and
 * step size, so voltages have to be written first. Merging comes after both and starts by aligning
 * CGB settings and moving PLL reference inputs to the serializers at the placed locations.
 */
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_internal.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_die_info.h"
#include "host/device/dev_power.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/msg/msg.h"
#include "host/fpp/fpp_placer.h"
#include "host/assign/hdb.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/assign/acf_variable_type.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_merge_log.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_channel_placement_planner.h"
#include "periph/hssi/hssi_connectivity_check.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_design_creator.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_shared.h"
#include "periph/hssi/hssi_module_device_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_port_rotation.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_post_placement"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// Post-placement pass: supply voltages, transmit-clock deskew, atom merging, verifications

namespace {

// The atom types of the TERMOLAV PMA RX and TX buffers.
constexpr CDB_ATOM_TYPE CDB_ATOM_TERMOLAV_HSSI_PMA_RX_BUF_ENUM = static_cast<CDB_ATOM_TYPE>(161);
constexpr CDB_ATOM_TYPE CDB_ATOM_TERMOLAV_HSSI_PMA_TX_BUF_ENUM = static_cast<CDB_ATOM_TYPE>(168);

// A supply strip during one voltage run.
struct SUPPLY_STRIP {
  // The supply location itself; its gid is the key by which placed blocks find this strip.
  FPP_LOCATION* location = nullptr;
  // 1 for a supply location at x 0, otherwise 2; the chip database is written under this number.
  int region = 0;
  // Becomes true once a location under this strip holds a cell; an unused strip writes nothing to
  // the database.
  bool used = false;
  // DEV_VOLTAGE_AUTO stands for "no placed cell has named a voltage yet".
  DEV_VOLTAGE_ENUM voltage = DEV_VOLTAGE_AUTO;
  FPP_CELL* requiring_cell = nullptr;  // the first placed cell that named the voltage
  // Filled for supply 21 only; these atoms get their voltage-dependent parameters once the strip's
  // voltage is settled.
  std::vector<CDB_ATOM_NODE*> buffers;
};

// Turns the enum into the integer the chip database stores. A voltage that cannot be converted is
// an internal error, so no placeholder 0 is meant to reach the database.
int voltage_value(DEV_VOLTAGE_ENUM voltage) {
  int value = 0;
  if (!CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(voltage, &value)) {
    hssi_internal_error("CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(required_voltage, &required_voltage_value)", HSSI_SOURCE, __LINE__);
  }
  return value;
}

}  // namespace

// Works supply by supply in three steps: collect the strips, let the placed cells mark them as
// used and name voltages, then settle one voltage per region and write it. Nothing is written
// until all the strips of a supply are known, because a strip without a voltage may take it from a
// strip that comes later in the list.
void HSSI_MODULE::set_voltage_database_entries() {
  hssi_debug_printf("%s set_voltage_database_entries", debug_prefix());
  CUT_TERMOLAV_HSSI_PMA_UTIL* util = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util();
  CDB_CHIP_DB_ENTRY* chip = get_chip_db_entry();
  HSSI_ASSERT(chip != NULL);
  const FPP_SYMBOL tx_buf_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_BUF);
  const FPP_SYMBOL rx_buf_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_RX_BUF);
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = get_block_hierarchy_info();
  // The index s also selects the entry of s_power_supply_symbols, so the two tables must keep the
  // same order.
  for (std::size_t s = 0; s < power_supplies().size(); ++s) {
    const DEV_POWER_SUPPLY_ENUM power_supply = power_supplies()[s];
    HSSI_ASSERT(power_supply != DEV_POWER_SUPPLY_INVALID);
    std::vector<SUPPLY_STRIP> strips;
    // Holds indexes rather than pointers, because strips may reallocate while it is being filled.
    std::unordered_map<int, std::size_t> strip_of_gid;
    for (FPP_LOCATION* power_supply_loc : m_fpp_device->get_locations(s_power_supply_symbols[s])) {
      HSSI_ASSERT(power_supply_loc != NULL);
      HSSI_ASSERT(power_supply_loc->gid() != DEV_ILLEGAL_GLOBAL_ID);
      SUPPLY_STRIP strip;
      strip.location = power_supply_loc;
      strip.region = power_supply_loc->x() != 0 ? 2 : 1;
      strip_of_gid.emplace(power_supply_loc->gid(), strips.size());
      strips.push_back(strip);
    }
    // Each location of a fed type is looked at once and handed to its strip, so that a strip sees
    // its locations in type order, then device order.
    for (FPP_SYMBOL loc_type : m_power_restricted_types) {
      HSSI_ASSERT(loc_type != FPP_NULL);
      if (!is_location_type_on_power_supply(power_supply, loc_type)) continue;
      // Reference-clock clusters are found through their pads instead of their own gid, and the
      // two channel cluster types are passed over altogether by the next test.
      const bool by_own_gid = loc_type != HSSI_REFCLK_CLUSTER && loc_type != HSSI_TX_CHANNEL_CLUSTER && loc_type != HSSI_RX_CHANNEL_CLUSTER;
      if (!by_own_gid && loc_type != HSSI_REFCLK_CLUSTER) continue;
      for (FPP_LOCATION* loc : m_fpp_device->get_locations(loc_type)) {
        HSSI_ASSERT(loc != NULL);
        int gid = DEV_ILLEGAL_GLOBAL_ID;
        if (by_own_gid) {
          gid = loc->gid();
        } else {
          // A reference-clock location counts by its first pad.
          const std::vector<FPP_LOCATION*> child_locs = loc->descendants(IO_PAD);
          // A reference-clock location without pads keeps the illegal gid and is skipped below;
          // one that has pads must have exactly two.
          if (!child_locs.empty()) {
            HSSI_ASSERT(child_locs.size() == 2);
            gid = child_locs.front()->gid();
          }
        }
        if (gid == DEV_ILLEGAL_GLOBAL_ID) continue;
        // The enclosing strip's gid leads from a block to its supply. An empty location, or one
        // whose strip has no location for this supply, does not turn the supply on.
        const auto found = strip_of_gid.find(hierarchy->find_parent(gid, DEV_ELEMENT_HSSI_STRIP));
        if (found == strip_of_gid.end() || loc->get_cells().empty()) continue;
        // The reference stays valid because strips no longer grows after the first loop.
        SUPPLY_STRIP& strip = strips[found->second];
        strip.used = true;
        for (FPP_CELL* placed_cell : loc->get_cells()) {
          HSSI_ASSERT(placed_cell != NULL);
          // Buffers are gathered for supply 21 alone, so the parameter update further down has
          // nothing to do for the other supplies.
          if (power_supply == supply(21) && (placed_cell->type() == rx_buf_type || placed_cell->type() == tx_buf_type)) {
            CDB_ATOM_NODE* placed_atom = PCC_MODULE::get_atom_from_fpp_cell(placed_cell);
            HSSI_ASSERT(placed_atom != NULL);
            if (placed_cell->type() == rx_buf_type) {
              HSSI_ASSERT(placed_atom->get_atom_type() == CDB_ATOM_TERMOLAV_HSSI_PMA_RX_BUF_ENUM);
            } else {
              HSSI_ASSERT(placed_atom->get_atom_type() == CDB_ATOM_TERMOLAV_HSSI_PMA_TX_BUF_ENUM);
            }
            strip.buffers.push_back(placed_atom);
          }
          // A channel's voltage requirement sits on its channel cluster, not on the buffer.
          const FPP_REQUIREMENT* found_requirement = nullptr;
          // Climbs from the placed cell through its parents and stops at the nearest holder with a
          // requirement for this supply, so a requirement on the cell itself wins over one on its
          // cluster.
          for (const FPP_CELL* holder = placed_cell; holder != nullptr && found_requirement == nullptr; holder = holder->parent()) {
            for (const FPP_REQUIREMENT& requirement : holder->requirements()) {
              if (requirement.name == s_power_supply_symbols[s]) {
                found_requirement = &requirement;
                break;
              }
            }
          }
          if (found_requirement != nullptr) {
            const FPP_REQUIREMENT& requirement = *found_requirement;
            const DEV_VOLTAGE_ENUM required_voltage = dstr_get_dev_voltage_enum_by_string(requirement.value.text());
            // The first cell to name a voltage sets it for the strip and is remembered for the
            // message. Later cells may repeat it; a different one inside the same strip is an
            // internal error, unlike a difference between strips, which is reported to the user.
            if (strip.voltage == DEV_VOLTAGE_AUTO) {
              HSSI_ASSERT(required_voltage != DEV_VOLTAGE_AUTO);
              strip.voltage = required_voltage;
              strip.requiring_cell = placed_cell;
            } else if (required_voltage != strip.voltage) {
              hssi_internal_error("Placement inconsistent with HSSI power requirements", HSSI_SOURCE, __LINE__);
            }
          }
        }
      }
    }
    // The chip database holds one voltage per supply and region: the first strip of a region that
    // names a voltage sets it, strips without one follow it, and a strip that names another is
    // reported instead of overwriting it.
    std::map<int, const SUPPLY_STRIP*> region_setter;
    // emplace keeps the first entry for a region, so the earliest strip in device order wins. The
    // stored pointers hold because strips is not resized from here on.
    for (const SUPPLY_STRIP& strip : strips) {
      if (strip.used && strip.voltage != DEV_VOLTAGE_AUTO) region_setter.emplace(strip.region, &strip);
    }
    for (SUPPLY_STRIP& strip : strips) {
      const char* region_name = strip.region == 2 ? "POWER_REGION_2" : "POWER_REGION_1";
      if (!strip.used) {
        if (is_debug()) hssi_debug_printf("%s Power supply %s <%s> OFF", debug_prefix(), strip.location->cname(), region_name);
        if (is_debug()) hssi_debug_printf("%s ---------------------------", debug_prefix());
        continue;
      }
      if (is_debug()) hssi_debug_printf("%s Power supply %s <%s> ON", debug_prefix(), strip.location->cname(), region_name);
      const auto setter = region_setter.find(strip.region);
      // A strip that loses to its region's setter is reported and left out: neither its buffers
      // nor the database take its voltage. The setter compares equal to itself and passes. For
      // example, if strips A and B of region 1 name different voltages and A comes first, A's is
      // written and B gets the message.
      if (strip.voltage != DEV_VOLTAGE_AUTO && setter != region_setter.end() && setter->second->voltage != strip.voltage) {
        CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(strip.requiring_cell);
        MSG_POST* msg = hssi_make_msg_power_requirement_not_met(atom != nullptr ? atom->get_string_hpath() : strip.requiring_cell->name(),
                                                               util->get_user_string_for_power_supply(power_supply), dstr_get_user_string(strip.voltage));
        msg->post();
        delete msg;
        if (is_debug()) hssi_debug_printf("%s ---------------------------", debug_prefix());
        continue;
      }
      DEV_VOLTAGE_ENUM required_voltage = strip.voltage;
      // The order of choice is the strip's own voltage, then the one its region's setter named,
      // then the part's default for the region.
      if (required_voltage == DEV_VOLTAGE_AUTO && setter != region_setter.end()) required_voltage = setter->second->voltage;
      if (required_voltage == DEV_VOLTAGE_AUTO) {
        required_voltage = util->get_default_voltage_for_current_part(power_supply, strip.region);
        if (is_debug()) hssi_debug_printf("%s --> DEFAULT to %s", debug_prefix(), dstr_get_debug_string(required_voltage));
      } else if (is_debug()) {
        hssi_debug_printf("%s --> USER-SET to %s", debug_prefix(), dstr_get_debug_string(required_voltage));
      }
      // Has to wait until the voltage is final, since the buffers' parameters depend on the value
      // chosen, defaults included.
      for (CDB_ATOM_NODE* buffer : strip.buffers) util->set_supply_voltage_dependent_parameters(buffer, power_supply, required_voltage);
      const int required_voltage_value = voltage_value(required_voltage);
      chip->set_power_region_voltage(power_supply, strip.region, required_voltage_value);
      // Supply 19 carries the same value as supply 21. transceiver_voltage reads it back for the
      // deskew, so dropping this write would send the deskew to the default voltage.
      if (power_supply == supply(21)) chip->set_power_region_voltage(19, strip.region, required_voltage_value);
      if (is_debug()) hssi_debug_printf("%s ---------------------------", debug_prefix());
    }
  }
  hssi_debug_printf("%s set_voltage_database_entries .. DONE", debug_prefix());
}

namespace {

// Delays and deskew steps of a transceiver supply voltage class.
struct DESKEW_CLASS {
  // Delay counted for one reference-clock segment, in the same unit as deskew_step.
  int delay_per_ref_segment;
  // Delay counted for one x6 segment between a master CGB and a slave, whether it runs up or down.
  int delay_per_x6_segment;
  // Delay that one step of the deskew setting makes up for.
  int deskew_step;
  // Largest setting that may be written; greater skews are capped to it.
  int max_setting;
};

// Picks the class by comparing the voltage with the values of two device voltages, both bounds
// inclusive: a voltage equal to low gets the first row, one just above it the second. The second
// and third rows share their segment delays and differ only in the step, 81 against 70.
DESKEW_CLASS deskew_class_of(int voltage) {
  int low = 0;
  int high = 0;
  if (!CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(static_cast<DEV_VOLTAGE_ENUM>(10), &low) ||
      !CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(static_cast<DEV_VOLTAGE_ENUM>(14), &high)) {
    hssi_internal_error("converted_voltage_enum_to_value", HSSI_SOURCE, __LINE__);
  }
  if (voltage <= low) return {117, 55, 96, 6};
  if (voltage <= high) return {91, 43, 81, 12};
  return {91, 43, 70, 12};
}

// The voltage of supply 19 written for the region; the part's default when none was written.
int transceiver_voltage(const CDB_CHIP_DB_ENTRY* chip, int region) {
  int value = 0;
  // Finds a value only if set_voltage_database_entries, or an earlier writer, has stored supply 19
  // for this region.
  if (chip != nullptr && chip->find_power_region_voltage(19, region, &value)) return value;
  // Asks for the default of supply 21, the supply whose value is also written for 19, so the
  // fallback matches what a defaulted strip would have stored.
  const DEV_VOLTAGE_ENUM fallback = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_default_voltage_for_current_part(supply(21), region);
  return CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(fallback, &value) ? value : 0;
}

// These four names select the routing elements to count: the first two are charged at
// delay_per_ref_segment, the two x6 ones at delay_per_x6_segment.
const char* const k_ref_iqclk = "REF_IQCLK_RE";
const char* const k_ffpll_ref_iqclk = "FFPLL_REF_IQCLK_RE";
const char* const k_x6_up_in = "HFCLKP_X6_UP_IN";
const char* const k_x6_dn_in = "HFCLKP_X6_DN_IN";
constexpr DEV_ELEMENT_ENUM k_refclk_re_element = element(827);

}  // namespace

// Lines up the transmit clocks inside each bonded group: it estimates every channel's clock delay,
// takes the slowest as the target and gives the others a deskew setting for the difference. A
// group is left alone as a whole if a channel has no clock, if no PLL has its feedback input
// connected, or if some channel is clocked by more than one PLL.
void HSSI_MODULE::compute_clk_divtx_deskew() {
  if (is_debug()) hssi_debug_printf("%s compute_clk_divtx_deskew", debug_prefix());
  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  std::vector<int> delays;
  for (const std::vector<FPP_CELL*>* group : m_bonded_groups) {
    if (group == nullptr || group->empty()) continue;
    // Resized per group, so delays[i] belongs to channel i of the current group and nothing
    // carries over from the previous one.
    delays.assign(group->size(), 0);
    bool fed_back = false;
    bool several_plls = false;
    // Only the first member's type is tested; it stands for the whole group.
    if (group->front()->type() != HSSI_TX_CHANNEL_CLUSTER) continue;
    bool unclocked = false;
    for (std::size_t i = 0; i < group->size() && !unclocked; ++i) {
      std::vector<FPP_CELL*> cells;
      (*group)[i]->get_descendants(cgb_type, cells);
      HSSI_ASSERT(cells.size() == 1);
      FPP_CELL* slave_cgb_cell = cells.front();
      // A CGB that a PLL drives directly is the group's master: it is its own master CGB.
      std::vector<FPP_CELL*> masters;
      // Looks for CGBs whose to-slave output drives this CGB's clock inputs; an empty result means
      // it is no slave of another CGB.
      hssi_find_link_sources(slave_cgb_cell, cgb_clkcdr_iport(), cgb_type, m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE), masters);
      std::vector<FPP_CELL*> plls;
      if (masters.empty()) find_tx_pll_sources_of_cell(slave_cgb_cell, plls);
      // One master is used as it is. With no master but a PLL driving it, the CGB takes the role
      // itself. Several masters, or neither source, give null, which leaves the PLL list empty and
      // the channel unclocked.
      FPP_CELL* master_cgb_cell = masters.size() == 1 ? masters.front() : (masters.empty() && !plls.empty() ? slave_cgb_cell : nullptr);
      std::vector<FPP_CELL*> tx_pll_cell_list;
      if (master_cgb_cell != nullptr) find_tx_pll_cells_of_cgb(master_cgb_cell, &tx_pll_cell_list);
      // A channel whose CGB no master CGB or transmit PLL clocks has no clock delay to line up.
      if (tx_pll_cell_list.empty()) {
        // Ends the loop and drops the whole group, because skew is measured against the slowest of
        // all its channels and one unknown delay would leave that maximum undefined.
        unclocked = true;
        continue;
      }
      if (tx_pll_cell_list.size() > 1) several_plls = true;
      bool is_fed_back = false;
      // The delay is estimated from the first PLL only; a group where a channel has several is
      // discarded below, so this choice never reaches a setting.
      delays[i] = estimate_tx_clock_delay(&is_fed_back, tx_pll_cell_list.front(), master_cgb_cell, slave_cgb_cell);
      if (is_fed_back) fed_back = true;
    }
    if (unclocked || !fed_back || several_plls) continue;
    // With delays of 0, 55 and 165 the slowest is 165 and the skews are 165, 110 and 0: the
    // earliest clock gets the most added delay.
    const int slowest = *std::max_element(delays.begin(), delays.end());
    for (std::size_t i = 0; i < group->size(); ++i) {
      const int skew = slowest - delays[i];
      if (is_debug()) hssi_debug_printf("%s %s has skew of %d", debug_prefix(), (*group)[i]->name().c_str(), skew);
      // The slowest channel is passed on as well, with skew 0, so that its setting is written as 0
      // instead of keeping an older value.
      if (skew >= 0) set_clk_divtx_deskew((*group)[i], skew);
    }
  }
  if (is_debug()) hssi_debug_printf("%s compute_clk_divtx_deskew .. DONE", debug_prefix());
}

// Adds two parts: the reference-clock segments leading into the PLL and the x6 segments from the
// master CGB to the slave. Whether the PLL's feedback input is driven comes back through fed_back,
// which is reset first and so is defined on each normal return.
int HSSI_MODULE::estimate_tx_clock_delay(bool* fed_back, FPP_CELL* tx_pll_cell, FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell) {
  if (tx_pll_cell == nullptr || master_cgb_cell == nullptr || slave_cgb_cell == nullptr) {
    hssi_internal_error("tx_pll_cell != NULL && master_cgb_cell != NULL && slave_cgb_cell != NULL", HSSI_SOURCE, __LINE__);
  }
  *fed_back = false;
  // Region 0 means no power region: the delay is then 0 and fed_back stays false, so such a
  // channel cannot by itself make its group eligible for deskew.
  const int region = get_power_region_of_location(master_cgb_cell->location(), supply(19));
  if (region == 0) return 0;
  const DESKEW_CLASS delays = deskew_class_of(transceiver_voltage(get_chip_db_entry(), region));
  FPP_SYMBOL refclk_port = FPP_NULL;
  FPP_SYMBOL feedback_port = FPP_NULL;
  // Each PLL kind has its own reference and feedback ports. For any other type both stay FPP_NULL,
  // which leaves the reference part at 0 and fed_back false.
  if (tx_pll_cell->type() == CDR_PLL_MUX_CLUSTER) {
    refclk_port = m_symbol_table->lookup_logical_iport(m_data->get_cdr_refclk_select_mux_rotated_iports());
    feedback_port = element_iport_to_symbol(DEV_ELEMENT_CDR_PLL, iport(3169), 0).second;
  } else if (tx_pll_cell->type() == m_symbol_table->lookup(DEV_ELEMENT_LC_PLL)) {
    refclk_port = m_symbol_table->lookup_logical_iport(m_data->get_lc_refclk_select_mux_rotated_iports());
    feedback_port = element_iport_to_symbol(DEV_ELEMENT_LC_PLL, iport(5432), 0).second;
  }
  int ref_part = 0;
  if (refclk_port != FPP_NULL) {
    *fed_back = !hssi_links_entering(tx_pll_cell, feedback_port).empty();
    const FPP_CELL* channel = slave_cgb_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
    for (const FPP_LINK* link : hssi_links_entering(tx_pll_cell, refclk_port)) {
      const std::vector<FPP_RR_NODE*>& route = fpp_get_route(link);
      // In the lowest voltage class, a route with 2 segments of the first kind and 1 of the second
      // gives (2 + 1) * 117 = 351.
      const int g = count_route_segments(route, k_refclk_re_element, k_ref_iqclk);
      const int h = count_route_segments(route, k_refclk_re_element, k_ffpll_ref_iqclk);
      // A route over both kinds of segment counts them all: its delay is still their sum.
      ref_part = (g + h) * delays.delay_per_ref_segment;
      if (is_debug()) {
        hssi_debug_printf("%s %s with PLL %s uses %d ref_iqclk segments and %d ffpll_ref_iqclk segments, total estimated delay is %d",
                          debug_prefix(), channel != nullptr ? channel->name().c_str() : "", tx_pll_cell->name().c_str(), g, h, ref_part);
      }
    }
  }
  // A CGB that is its own master adds no x6 delay unless a link leads from its output back to
  // itself.
  return ref_part + estimate_x6_delay(master_cgb_cell, slave_cgb_cell, delays.delay_per_x6_segment);
}

// Sums the x6 segments over the links that run from the master's to-slave output to this one
// slave. Without such a link the result is 0.
int HSSI_MODULE::estimate_x6_delay(FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell, int delay_per_x6_segment) {
  if (master_cgb_cell == nullptr || slave_cgb_cell == nullptr) {
    hssi_internal_error("master_cgb_cell != NULL && slave_cgb_cell != NULL", HSSI_SOURCE, __LINE__);
    return 0;
  }
  const FPP_SYMBOL to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  const FPP_CELL* channel = slave_cgb_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
  int delay = 0;
  for (const FPP_LINK* link : master_cgb_cell->get_links(to_slave)) {
    // One master output can feed several slaves, so links to the other channels of the group must
    // be left out of this channel's delay.
    if (link->source_cell() != master_cgb_cell || link->source_port() != to_slave || link->destination_cell() != slave_cgb_cell) continue;
    const std::vector<FPP_RR_NODE*>& route = fpp_get_route(link);
    const int u = count_route_segments(route, k_refclk_re_element, k_x6_up_in);
    const int d = count_route_segments(route, k_refclk_re_element, k_x6_dn_in);
    // Up and down segments cost the same: 3 segments in the lowest voltage class give 3 * 55 =
    // 165.
    delay += (u + d) * delay_per_x6_segment;
    if (is_debug()) {
      hssi_debug_printf("%s %s uses %d x6 up in segments and %d x6 dn in segments from the master CGB, total estimated delay is %d",
                        debug_prefix(), channel != nullptr ? channel->name().c_str() : "", u, d, delay);
    }
  }
  return delay;
}

int HSSI_MODULE::count_route_segments(const std::vector<FPP_RR_NODE*>& route, DEV_ELEMENT_ENUM dev_element, const char* re_type_name) const {
  const DYGR_DIE_INFO* die = get_dygr_die_info();
  return hssi_count_route_elements(die != nullptr ? die->get_route_info() : nullptr, route, dev_element, re_type_name);
}

// Turns a skew into a setting on the channel's serializer atom. A channel whose serializer has no
// atom is passed over silently, while a missing CGB is an internal error.
void HSSI_MODULE::set_clk_divtx_deskew(FPP_CELL* channel_cell, int skew) {
  FPP_CELL* ser_cell = find_unique_descendant_of_element(channel_cell, DEV_ELEMENT_HSSI_PMA_TX_SER);
  CDB_ATOM_NODE* ser_atom = PCC_MODULE::get_atom_from_fpp_cell(ser_cell);
  if (ser_atom == nullptr) return;
  FPP_CELL* slave_cgb_cell = channel_cell->descendant(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB));
  if (slave_cgb_cell == nullptr) hssi_internal_error("slave_cgb_cell != NULL", HSSI_SOURCE, __LINE__);
  // The step size follows the region of the channel's own CGB, whereas the delays were estimated
  // with the region of the master CGB.
  const int region = get_power_region_of_location(slave_cgb_cell->location(), supply(19));
  if (region == 0) return;
  const DESKEW_CLASS deskew = deskew_class_of(transceiver_voltage(get_chip_db_entry(), region));
  // Adding half a step rounds to the nearest setting before the cap. In the lowest class, with
  // step 96 and maximum 6, a skew of 165 gives (165 + 48) / 96 = 2, 47 gives 0, and 700 gives 7,
  // which is capped to 6.
  const int setting = std::min((skew + deskew.deskew_step / 2) / deskew.deskew_step, deskew.max_setting);
  get_amu()->set_int_data(ser_atom, static_cast<CGA_INT_DATA_ENUM>(523), setting);
  if (is_debug()) hssi_debug_printf("%s %s has clk_divtx_deskew setting of %d", debug_prefix(), channel_cell->name().c_str(), setting);
}

namespace {
// The serializer output that can drive a PLL reference input; inputs fed from another port are not
// reconnected.
constexpr DB_OUTPUT_PORT_TYPE k_ser_to_pll_reference = oport(7787);
}  // namespace

// Prepares the netlist before merging: CGBs are aligned with their masters and PLL reference
// inputs moved to the placed serializers, so the merge works on the final settings and
// connections. All three steps run inside the logged run, in this order.
void HSSI_MODULE::merge_hssi_atoms() {
  CUT_TERMOLAV_HSSI_MERGE_LEGALITY checker;
  hssi_run_logged_merges(this, [&](PCC_MERGE_LOG* log) {
    copy_master_cgb_settings();
    reconnect_pll_reference_inputs(CDR_PLL_CHANNEL_CLUSTER, DEV_ELEMENT_CDR_PLL, iport(3169));
    reconnect_pll_reference_inputs(LC_PLL_CHANNEL_CLUSTER, DEV_ELEMENT_LC_PLL, iport(5432));
    // Serializers that share a block stay apart.
    std::vector<FPP_SYMBOL> types;
    // The type list is built from the device data, so which kinds of atom may merge is decided
    // there, apart from the serializers removed here.
    for (DEV_ELEMENT_ENUM mergeable : m_data->get_mergeable_elements()) {
      if (mergeable != DEV_ELEMENT_HSSI_PMA_TX_SER) types.push_back(m_symbol_table->lookup(mergeable));
    }
    hssi_merge_atoms_of_types(this, checker, log, types, m_symbol_table->lookup(DEV_ELEMENT_HSSI_FXMM_INTERFACE));
  });
}

void HSSI_MODULE::copy_master_cgb_settings() {
  std::vector<DB_INPUT_PORT_TYPE> inputs;
  // Only the port type is handed on, so an entry with an index other than 0 would lose information
  // and is refused.
  for (const HINF_ROTATED_IPORT& entry : m_data->get_tx_cgb_clkcdr_rotated_iports()) {
    if (entry.index != 0) hssi_internal_error("iport_info_iter->m_info.m_index == 0", HSSI_SOURCE, __LINE__);
    inputs.push_back(entry.port_type);
  }
  // The master: a CGB of a PLL channel or one that the third transmit PLL kind clocks.
  hssi_align_cgbs_with_masters(m_fpp_device.get(), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB), HSSI_TX_CHANNEL_CLUSTER, get_amu(), inputs,
                               [&](FPP_CELL* cell) {
                                 return cell->ancestor(CDR_PLL_CHANNEL_CLUSTER) != nullptr || cell->ancestor(LC_PLL_CHANNEL_CLUSTER) != nullptr ||
                                        is_cgb_fed_by_pll_1902(cell);
                               });
}

// After placement, the serializer at a PLL's location can differ from the one that drives its
// reference input in the netlist. This moves the input to the serializer placed under the
// cluster's location. It is called once per PLL kind, with that kind's cluster, element and input
// port.
void HSSI_MODULE::reconnect_pll_reference_inputs(FPP_SYMBOL cluster_type, DEV_ELEMENT_ENUM pll_element, DB_INPUT_PORT_TYPE iport_type) {
  const FPP_SYMBOL ser_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_SER);
  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  for (FPP_CELL* cell : m_fpp_design->get_cells(cluster_type)) {
    // An unplaced cluster has no location to look for a serializer in.
    if (cell->location() == nullptr) continue;
    FPP_CELL* pll_cell = cell->descendant(m_symbol_table->lookup(pll_element));
    CDB_ATOM_NODE* pll_atom = pll_cell != nullptr ? PCC_MODULE::get_atom_from_fpp_cell(pll_cell) : nullptr;
    CDB_ATOM_ITERM* term = pll_atom != nullptr ? pll_atom->get_input_term_by_type(iport_type, 0) : nullptr;
    if (term == nullptr) continue;
    const CDB_ATOM_OTERM* old_source = term->get_source();
    // Leaves the input alone if it is undriven or if its driver is anything but the reference
    // output of a TX serializer.
    if (old_source == nullptr || old_source->get_port_type() != k_ser_to_pll_reference ||
        WYS_INFO::get_default_dev_element(old_source->get_atom()->get_atom_type()) != DEV_ELEMENT_HSSI_PMA_TX_SER) {
      continue;
    }
    // Only the first serializer location under the cluster's location is considered.
    const std::vector<FPP_LOCATION*> ser_locations = cell->location()->descendants(ser_type);
    if (ser_locations.empty()) continue;
    // Cells without an atom are passed over; the first one with an atom decides, and the loop ends
    // there even if the input already had the right source.
    for (FPP_CELL* ser_cell : ser_locations.front()->get_cells()) {
      CDB_ATOM_NODE* ser_atom = PCC_MODULE::get_atom_from_fpp_cell(ser_cell);
      if (ser_atom == nullptr) continue;
      if (ser_atom != old_source->get_atom()) {
        // A serializer without the output gets it made, as the reference must come from it.
        CDB_ATOM_OTERM* new_source = ser_atom->get_output_term_by_type(old_source->get_port_type(), old_source->get_literal_index());
        // The new output takes the old source's port type and literal index, so the PLL input sees
        // the same kind of signal from the new serializer.
        if (new_source == nullptr) new_source = amu->create_oterm(ser_atom, old_source->get_port_type(), old_source->get_literal_index());
        if (new_source == nullptr) hssi_internal_error("TX serializer output for the PLL reference cannot be made", HSSI_SOURCE, __LINE__);
        amu->connect(new_source, term);
      }
      break;
    }
  }
}

bool HSSI_MODULE::check_rx_pin_as_refclk_assignments() {
  // The callback answers whether a pad's gid is among the RX pins recorded as reference-clock pads
  // in m_rx_pin_refclk_pad_ids.
  return hssi_check_rx_pin_as_refclk(m_fpp_design.get(), HSSI_REFCLK_CLUSTER, IO_PAD, [&](int gid) { return m_rx_pin_refclk_pad_ids.count(gid) != 0; });
}

// Checks the logical-to-physical port mapping of the two reference-clock select muxes and the
// CGBs. The switch is read on the first call and kept; when it is off, the answer is true without
// looking at a cell.
bool HSSI_MODULE::verify_rotated_port_parameters() {
  static const bool verify = cfg_is_on("ftv_hssi_verify_logical_to_physical_mapping", true);
  if (!verify) return true;
  const FPP_SYMBOL cdr_mux = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX);
  const FPP_SYMBOL lc_mux = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX);
  const FPP_SYMBOL cgb = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  bool result = true;
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    HSSI_ASSERT(cell != NULL);
    if (cell->type() != cdr_mux && cell->type() != lc_mux && cell->type() != cgb) continue;
    const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    // Cells without an atom have no mapping to check and do not fail the result.
    if (atom == nullptr) continue;
    // Every atom counts: a later atom that passes does not hide one that failed.
    if (!HSSI_LOGICAL_PHYSICAL_MAPPING::get()->verify_logical_to_physical_mapping(atom)) result = false;
  }
  return result;
}

// Answers true when the device has no symbol for this element or the design has no such cell, so a
// design without these channels is not held back.
bool HSSI_MODULE::are_channel_cells_placed() {
  const FPP_SYMBOL channel_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element(1905));
  if (channel_type == FPP_NULL) return true;
  for (const FPP_CELL* cell : m_fpp_design->get_cells(channel_type)) {
    if (cell->location() == nullptr) return false;
  }
  return true;
}

// Runs the steps in a fixed order, since later ones read what earlier ones wrote. The answer is
// true only if the placement was complete and the bonding fix-up, the reconfiguration work, the
// constraint writing and the final checks that ran all succeeded.
bool HSSI_MODULE::post_process_legal_placement() {
  // Both switches are static: they are read on the first call and keep their value, unlike the
  // power restriction switch below, which is read on each call.
  static const bool fixup_cp_bonding = cfg_is_on("ftv_module_hssi_enable_fixup_netlist_for_control_plane_bonding", true);
  static const bool compute_deskew = cfg_is_on("ftv_module_hssi_compute_clk_divtx_deskew", true);
  const bool all_cells_placed = are_all_cells_placed();
  HSSI_LEGALITY_CHECKER* checker = get_legality_checker();
  // A placement that left transceiver cells out cannot be written into the netlist: the pass does
  // none of its work and does not answer success.
  bool result = false;
  // The channel test comes second and runs only if the general placement test passed.
  if (all_cells_placed && are_channel_cells_placed()) {
    GEN_PROFILER profiler("HSSI_MODULE::post_process_legal_placement");
    hssi_debug_printf("%s post_process_legal_placement", debug_prefix());
    HSSI_PORT_ROTATOR* rotator = hssi_new<HSSI_PORT_ROTATOR>(HSSI_SOURCE);
    hssi_debug_printf(" FTV_PORT_ROTATOR constructor...");
    HSSI_PORT_ROTATION* rotation = rotator->get_port_rotation(this, PFLOW_ENV::get()->user_family());
    rotation->fixup_netlist_for_clock_input_rotation();
    rotation->fixup_netlist_for_output_port_rotation();
    // The control-plane bonding fix-up ends with the dummy channels and the contiguity check.
    bool ok = true;
    if (fixup_cp_bonding) ok = rotation->fixup_netlist_for_control_plane_bonding();
    // This one answer gates two steps, the interface fix-up and later the merging; neither is done
    // while an interface source is unplaced.
    const bool fxmm_sources_placed = rotation->are_fxmm_interface_sources_placed();
    if (fxmm_sources_placed) rotation->fixup_fxmm_interface();
    // Must come before the deskew, which reads supply 19 from the chip database. It does not
    // depend on ok, so voltages are written even after a failed bonding fix-up.
    if (cfg_is_on("ftv_module_hssi_enable_power_restrictions", true)) set_voltage_database_entries();
    if (ok && compute_deskew) compute_clk_divtx_deskew();
    if (m_enable_merging && fxmm_sources_placed) {
      merge_hssi_atoms();
      if (HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op()) {
        // The operation is destroyed right after its work, successful or not. Its result is kept
        // apart first, so work() runs even if ok is already false.
        const bool worked = op->work();
        HSSI_RECONFIG_OP::destroy();
        ok = ok && worked;
      }
    }
    // Starts from ok, so an earlier failure also blocks the triplet check and the verifications
    // below.
    bool iqtxrx_ok = ok;
    if (ok && m_enable_builder_iqtxrx_pclk) {
      iqtxrx_ok = hssi_builder_iqtxrx_pclk_write_constraints(m_builder_iqtxrx_pclk, m_fpp_device.get(), m_fpp_design.get(), this);
    }
    // Runs whatever the earlier steps returned, and its outcome does not enter the result.
    checker->check_lc_pll_production_locations(this, m_fpp_device.get(), m_fpp_design.get(), m_symbol_table);
    if (iqtxrx_ok && checker->check_es_triplet_routing(this, m_fpp_device.get(), m_fpp_design.get(), m_symbol_table)) {
      result = verify_rotated_port_parameters();
      // Runs only after the port mapping passed, so a mapping failure means the pin assignments
      // are not checked in this call.
      if (result) result = check_rx_pin_as_refclk_assignments();
    }
    // The rotation was obtained from the rotator, so it is deleted first.
    hssi_delete(rotation);
    hssi_delete(rotator);
  }
  // Stands outside the placement test and so also runs for an incomplete placement; the returned
  // result does not depend on it.
  get_legality_checker()->check_coreclk_connections();
  hssi_debug_printf("%s post_process_legal_placement .. DONE", debug_prefix());
  return result;
}
