// HSSI_MODULE_KV: the transmit-clock deskew of bonded channels after placement. A channel's clock
// delay is estimated from the placed routes, in routing segments at fixed costs: the reference IQ
// clock segments into its master CGB's transmit PLL and the x6 segments from the master CGB to the
// channel's CGB. Each serializer's clk_divtx_deskew then delays the earlier channels to the latest.
#include <algorithm>

#include "host/device/dev_die_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_placer.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_kv_deskew"

using namespace hssi_kv;

namespace {

constexpr int k_ref_iqclk_segment_cost = 131;
constexpr int k_x6_segment_cost = 82;
constexpr DEV_ELEMENT_ENUM k_segment_block = element(827);  // the block of the counted routing elements
constexpr int k_setting_step = 66;                           // skew units per setting step
constexpr int k_max_setting = 12;
constexpr CGA_INT_DATA_ENUM k_clk_divtx_deskew = static_cast<CGA_INT_DATA_ENUM>(523);
// The supply whose power region tells whether a CGB's location is powered at all.
constexpr DEV_POWER_SUPPLY_ENUM k_region_supply = static_cast<DEV_POWER_SUPPLY_ENUM>(19);

int deskew_setting(int skew) { return std::min((skew + k_setting_step / 2) / k_setting_step, k_max_setting); }

}  // namespace

bool HSSI_MODULE_KV::compute_clk_divtx_deskew() {
  if (is_debug()) hssi_debug_printf("%s compute_clk_divtx_deskew", trace_prefix());
  const FPP_SYMBOL cgb_type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  std::vector<int> delays;
  for (const HSSI_DESIGN_ELEMENT_GROUP* group : m_bonded_cell_lists) {
    if (group == nullptr || group->empty() || static_cast<FPP_CELL*>(group->front())->type() != HSSI_TX_CHANNEL_CLUSTER) continue;
    delays.assign(group->size(), 0);
    bool uses_reference_route = false;
    bool several_plls = false;
    bool unclocked = false;
    for (std::size_t i = 0; i < group->size() && !unclocked; ++i) {
      FPP_CELL* slave_cgb_cell = get_unique_descendant_cell(static_cast<FPP_CELL*>((*group)[i]), cgb_type);
      // The group's master CGB clocks the others' bonding inputs; when no CGB clocks its own, it
      // is its own master (no x6 segments to count).
      FPP_CELL* master_cgb_cell = master_cgb_of(slave_cgb_cell);
      std::vector<FPP_CELL*> tx_pll_cell_list;
      find_tx_pll_cells_of_cgb(master_cgb_cell, &tx_pll_cell_list);
      // A CGB of the group that no transmit PLL clocks (the user's netlist left it without its
      // clock, as a bonded group on an unclocked master compiles) has no delay to compare: the
      // group gets no deskew settings.
      if (tx_pll_cell_list.empty()) {
        unclocked = true;
        continue;
      }
      if (tx_pll_cell_list.size() > 1) several_plls = true;
      bool flag = false;
      delays[i] = estimate_iqclk_delay(&flag, tx_pll_cell_list.front(), master_cgb_cell, slave_cgb_cell);
      if (flag) uses_reference_route = true;
    }
    if (unclocked || !uses_reference_route || several_plls) continue;
    const int latest = *std::max_element(delays.begin(), delays.end());
    for (std::size_t i = 0; i < group->size(); ++i) {
      FPP_CELL* channel_cell = static_cast<FPP_CELL*>((*group)[i]);
      const int skew = latest - delays[i];
      if (is_debug()) hssi_debug_printf("%s %s has skew of %d", trace_prefix(), channel_cell->cname(), skew);
      if (skew >= 0) set_clk_divtx_deskew(channel_cell, skew);
    }
  }
  if (is_debug()) hssi_debug_printf("%s compute_clk_divtx_deskew .. DONE", trace_prefix());
  return true;
}

int HSSI_MODULE_KV::estimate_iqclk_delay(bool* uses_reference_route, FPP_CELL* tx_pll_cell, FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell) {
  if (tx_pll_cell == nullptr || master_cgb_cell == nullptr || slave_cgb_cell == nullptr) {
    hssi_internal_error("tx_pll_cell != NULL && master_cgb_cell != NULL && slave_cgb_cell != NULL", HSSI_SOURCE, __LINE__);
  }
  *uses_reference_route = false;
  if (power_region_of_supply_at_location(master_cgb_cell->location(), k_region_supply) == 0) return 0;
  int delay = 0;
  if (tx_pll_cell->type() == CDR_PLL_MUX_CLUSTER) {
    const FPP_SYMBOL refclk_port = iport_enum_to_symbol(element_symbol(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX), iport(6728), 0).second;
    const FPP_SYMBOL reference_port = iport_enum_to_symbol(element_symbol(DEV_ELEMENT_CDR_PLL), iport(3169), 0).second;
    *uses_reference_route = !hssi_links_entering(tx_pll_cell, reference_port).empty();
    const FPP_CELL* channel = slave_cgb_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
    for (const FPP_LINK* link : hssi_links_entering(tx_pll_cell, refclk_port)) {
      const std::vector<FPP_RR_NODE*>& route = fpp_get_route(link);
      const int r = count_route_elements(route, k_segment_block, "REF_IQCLK_RE");
      const int f = count_route_elements(route, k_segment_block, "FFPLL_REF_IQCLK_RE");
      if (r != 0 && f != 0) hssi_internal_error("number_of_ref_iqclks == 0 || number_of_ffpll_ref_iqclks == 0", HSSI_SOURCE, __LINE__);
      delay = (r + f) * k_ref_iqclk_segment_cost;
      if (is_debug()) {
        hssi_debug_printf("%s %s with PLL %s uses %d ref_iqclk segments and %d ffpll_ref_iqclk segments, total estimated delay is %d", trace_prefix(),
                          channel != nullptr ? channel->cname() : "", tx_pll_cell->cname(), r, f, delay);
      }
    }
  }
  delay += estimate_x6_delay(master_cgb_cell, slave_cgb_cell, k_x6_segment_cost);
  if (is_debug()) {
    hssi_debug_printf("%s Total estimated delay for iqclk segments and x6 up and dn in segments from the master CGB is %d", trace_prefix(), delay);
  }
  return delay;
}

int HSSI_MODULE_KV::estimate_x6_delay(FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell, int cost_per_segment) {
  if (master_cgb_cell == nullptr || slave_cgb_cell == nullptr) hssi_internal_error("master_cgb_cell != NULL && slave_cgb_cell != NULL", HSSI_SOURCE, __LINE__);
  const FPP_SYMBOL bonding_out = oport_enum_to_symbol(master_cgb_cell->type(), oport(7776), 0).second;
  int delay = 0;
  for (const FPP_LINK* link : master_cgb_cell->get_links(bonding_out)) {
    if (link->source_cell() != master_cgb_cell || link->destination_cell() != slave_cgb_cell) continue;
    const std::vector<FPP_RR_NODE*>& route = fpp_get_route(link);
    const int u = count_route_elements(route, k_segment_block, "CPULSE_X6_UP_IN");
    const int d = count_route_elements(route, k_segment_block, "CPULSE_X6_DN_IN");
    if (u != 0 && d != 0) hssi_internal_error("number_of_x6_up_ins == 0 || number_of_x6_dn_ins == 0", HSSI_SOURCE, __LINE__);
    delay += (u + d) * cost_per_segment;
    if (is_debug()) {
      hssi_debug_printf("%s %s uses %d x6 up in segments and %d x6 dn in segments from the master CGB, total estimated delay is %d", trace_prefix(),
                        slave_cgb_cell->cname(), u, d, delay);
    }
  }
  return delay;
}

int HSSI_MODULE_KV::count_route_elements(const std::vector<FPP_RR_NODE*>& route, DEV_ELEMENT_ENUM block_element, const char* re_type_name) {
  const DYGR_DIE_INFO* die = m_device != nullptr && m_device->get_die_info() != nullptr ? m_device->get_die_info()->get_dygr_die_info() : nullptr;
  return hssi_count_route_elements(die != nullptr ? die->get_route_info() : nullptr, route, block_element, re_type_name);
}

void HSSI_MODULE_KV::set_clk_divtx_deskew(FPP_CELL* channel_cell, int skew) {
  FPP_CELL* ser_cell = get_unique_descendant_cell_of_element(channel_cell, DEV_ELEMENT_HSSI_PMA_TX_SER);
  CDB_ATOM_NODE* ser_atom = get_atom_from_fpp_cell(ser_cell);
  if (ser_atom == nullptr) return;
  FPP_CELL* cgb_cell = get_unique_descendant_cell_of_element(channel_cell, DEV_ELEMENT_HSSI_PMA_TX_CGB);
  if (power_region_of_supply_at_location(cgb_cell->location(), k_region_supply) == 0) return;
  const int setting = deskew_setting(skew);
  get_amu()->set_int_data(ser_atom, k_clk_divtx_deskew, setting);
  if (is_debug()) hssi_debug_printf("%s %s has clk_divtx_deskew setting of %d", trace_prefix(), channel_cell->cname(), setting);
}
