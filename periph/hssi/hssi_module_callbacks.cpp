/*
 * Steers the placer and resolves the relations between channels that this needs.
 * next_cell_to_place proposes the master channel of a bonded group once one of its slaves is
 * placed, and sort_locations reorders, and for reference clocks may shorten, the candidate list.
 * Both look groups up in m_cell_to_bonded_group by cell id and reach a receive channel's group
 * through its transmit partner. The channel flags of the bonding utilities are rebuilt in each
 * sort of a bonded sample and read back as costs, so clearing, marking and costing must stay in
 * that order.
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
#include "periph/hssi/hssi_module_device_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_port_rotation.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_callbacks"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// Placer callbacks and module services

FPP_CELL* HSSI_MODULE::next_cell_to_place(FPP_CELL* placed, const std::vector<FPP_CELL*>& suggested) {
  // The setting is read on the first call and kept for the life of the process.
  static const bool enabled = cfg_is_on("ftv_module_hssi_enable_next_cell_to_place", true);
  if (!enabled || placed == nullptr) return nullptr;
  // The groups accepted below consist of transmit channels, so a receive channel is replaced by
  // its transmit partner. Other cell types, and receive channels without a partner, give no
  // proposal.
  FPP_CELL* tx_cell = placed;
  if (placed->type() == HSSI_RX_CHANNEL_CLUSTER) {
    tx_cell = get_paired_channel_cell(placed);
  } else if (placed->type() != HSSI_TX_CHANNEL_CLUSTER) {
    return nullptr;
  }
  if (tx_cell == nullptr) return nullptr;
  const auto group = m_cell_to_bonded_group.find(tx_cell->id());
  // A map entry is not enough: the group must start with a transmit channel and contain this very
  // cell, otherwise the links followed next would not describe its bonding.
  if (group == m_cell_to_bonded_group.end() || group->second->empty() || group->second->front()->type() != HSSI_TX_CHANNEL_CLUSTER ||
      std::find(group->second->begin(), group->second->end(), tx_cell) == group->second->end()) {
    return nullptr;
  }
  FPP_CELL* cgb = find_unique_descendant_of_element(tx_cell, DEV_ELEMENT_HSSI_PMA_TX_CGB);
  std::vector<FPP_CELL*> sources;
  // The master is found by its clock link: its CGB's to-slave output drives the clkcdr input of
  // this channel's CGB. No such source means the channel is not a slave over this link, and
  // nothing is proposed.
  hssi_find_link_sources(cgb, cgb_clkcdr_iport(), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB),
                         m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE), sources);
  if (sources.empty()) return nullptr;
  FPP_CELL* master_channel = sources.front()->parent();
  // Only a master that still needs a location and sits directly in a transmit channel cluster is
  // proposed. A master under another kind of parent, such as a PLL channel cluster, gives null.
  if (master_channel == nullptr || master_channel->location() != nullptr || master_channel->type() != HSSI_TX_CHANNEL_CLUSTER) return nullptr;
  // The search only feeds the debug text; the master is returned even when it is not among the
  // suggested cells.
  const bool found = std::find(suggested.begin(), suggested.end(), master_channel) != suggested.end();
  hssi_debug_printf("FTV next_cell_to_place: next_cell_to_place to place was %s in the suggested cells list.", found ? "found" : "not found");
  return master_channel;
}

// Works in stages on the same list: reference clock candidates are regrouped first, then the
// floorplanner sorts, and for bonded samples the channel cost sorts last. The last stage therefore
// decides, and the earlier order survives only between equal costs.
void HSSI_MODULE::sort_locations(FPP_CELL* sample_cell, std::vector<FPP_LOCATION*>& candidates) {
  static const bool sort_enabled = cfg_is_on("ftv_module_hssi_enable_sort_locations", true);
  static const bool sort_refclk_enabled = cfg_is_on("ftv_module_hssi_enable_sort_refclk_locations", true);
  if (sort_enabled || sort_refclk_enabled) HSSI_ASSERT(sample_cell != NULL);
  if (sort_refclk_enabled && sample_cell->type() == HSSI_REFCLK_CLUSTER) {
    // True when at least one channel recorded for this clock has a location. A clock with no
    // recorded channels counts as driving nothing placed.
    const auto any_placed = [&](const std::map<int, std::vector<FPP_CELL*>>& clusters) {
      const auto it = clusters.find(sample_cell->id());
      return it != clusters.end() && std::any_of(it->second.begin(), it->second.end(), [](const FPP_CELL* c) { return c->location() != nullptr; });
    };
    sort_io_locations_for_refclk(candidates, any_placed(m_refclk_rx_clusters) || any_placed(m_refclk_tx_clusters));
  }
  if (!sort_enabled) return;

  const bool is_rx = sample_cell->type() == HSSI_RX_CHANNEL_CLUSTER;
  FPP_CELL* partner = is_rx || sample_cell->type() == HSSI_TX_CHANNEL_CLUSTER ? get_paired_channel_cell(sample_cell) : nullptr;
  bool through_partner = false;
  auto group_it = m_cell_to_bonded_group.find(sample_cell->id());
  // A receive channel with no group of its own borrows its transmit partner's. The marks then lie
  // on transmit locations, so through_partner makes the cost lookup translate each receive
  // candidate to its paired location.
  if (group_it == m_cell_to_bonded_group.end() && is_rx && partner != nullptr) {
    group_it = m_cell_to_bonded_group.find(partner->id());
    through_partner = true;
  }
  HSSI_ERROR_MESSAGE* floorplanner = HSSI_ERROR_MESSAGE::get_singleton();
  // The sample cell has to be set before the sort, since the call that sorts receives only the
  // candidates.
  const auto floorplanner_sort = [&]() {
    if (floorplanner == nullptr || floorplanner->m_active == 0) return;
    floorplanner->set_sort_sample_cell(sample_cell);
    floorplanner->sort_locations(candidates);
  };
  // Outside a bonded group there are no channel marks to weigh, so the floorplanner's order is
  // final.
  if (group_it == m_cell_to_bonded_group.end()) {
    floorplanner_sort();
    return;
  }
  const std::vector<FPP_CELL*>& group = *group_it->second;

  // The bonding utilities' channel bits describe this sample only.
  for (HSSI_CP_BONDING_UTIL* util : m_cp_bonding_utils) util->clear_channel_flags();
  for (const FPP_CELL* cell : group) {
    // Members without a location mark nothing, so the marks show only the part of the group placed
    // so far.
    if (cell->location() == nullptr) continue;
    if (HSSI_CP_BONDING_UTIL* util = get_cp_bonding_util_of_location(cell->location()->id())) util->set_channel_used(cell->location()->id());
  }
  // Masters are looked up only for transmit groups, because the search starts at each member's
  // CGB.
  if (!group.empty() && group.front()->type() == HSSI_TX_CHANNEL_CLUSTER) {
    const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
    const FPP_SYMBOL to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
    const FPP_SYMBOL clkcdr = cgb_clkcdr_iport();
    std::vector<FPP_CELL*> sources;
    for (FPP_CELL* cell : group) {
      FPP_CELL* cgb = find_unique_descendant_cell(cell, cgb_type);
      sources.clear();
      hssi_find_link_sources(cgb, clkcdr, cgb_type, to_slave, sources);
      // A member without a master link, or whose master is not placed yet, adds no master mark.
      if (sources.empty() || sources.front()->location() == nullptr) continue;
      const FPP_CELL* master = sources.front();
      const bool in_cdr_pll_channel = master->ancestor(CDR_PLL_CHANNEL_CLUSTER) != nullptr;
      if (!in_cdr_pll_channel && master->ancestor(LC_PLL_CHANNEL_CLUSTER) == nullptr) continue;
      // The cell hierarchy shows the master in a PLL channel cluster, but the marks need the
      // transmit channel it occupies, so this climbs from the master's location and not from its
      // cell.
      const FPP_LOCATION* channel = master->location()->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      HSSI_CP_BONDING_UTIL* util = channel != nullptr ? get_cp_bonding_util_of_location(channel->id()) : nullptr;
      if (util == nullptr) continue;
      // Two marks are kept apart here. A master in an LC PLL channel sets both; one in a CDR PLL
      // channel sets both for a sample without a partner, but only this first one for a duplex
      // sample.
      util->set_channel_hosts_master(channel->id());
      // A channel whose CDR PLL serves as the master's PLL has no receiver left for a duplex
      // channel.
      if (partner == nullptr || !in_cdr_pll_channel) util->set_channel_master_usable(channel->id());
    }
  }
  floorplanner_sort();
  // Each candidate's cost once, then a stable sort: equal costs keep the floorplanner's order.
  std::vector<std::pair<int, std::size_t>> keys;
  keys.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) keys.emplace_back(get_channel_location_cost(candidates[i], through_partner), i);
  // Only the cost is compared, not the index. Candidates A, B, C with costs 3, 1, 3 give the keys
  // (3,0), (1,1), (3,2) and come out as B, A, C.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FPP_LOCATION*> sorted;
  sorted.reserve(candidates.size());
  for (const auto& key : keys) sorted.push_back(candidates[key.second]);
  candidates.swap(sorted);
}

// Puts dedicated reference clock locations ahead of receive pin locations, keeping the order
// within each kind, and drops the receive pins once a driven channel is placed. Candidates R1, D1,
// R2, D2 become D1, D2, R1, R2 before that and D1, D2 after it.
void HSSI_MODULE::sort_io_locations_for_refclk(std::vector<FPP_LOCATION*>& candidates, bool driven_channel_placed) {
  std::vector<FPP_LOCATION*> rx_pin_locations;
  std::vector<FPP_LOCATION*> dedicated_locations;
  for (FPP_LOCATION* candidate : candidates) {
    const FPP_LOCATION* io = candidate->child(IO_CLUSTER);
    // A candidate without an IO cluster joins neither list, so it disappears if the list is
    // rewritten below.
    if (io == nullptr) continue;
    if (io->ancestor(HSSI_RX_CHANNEL_CLUSTER) != nullptr) {
      rx_pin_locations.push_back(candidate);
    } else if (io->ancestor(HSSI_REFCLK_CLUSTER) != nullptr) {
      dedicated_locations.push_back(candidate);
    } else {
      hssi_internal_error("HSSI_MODULE::sort_io_locations_for_refclk Incorrect HSSI_REFCLK_CLUSTER found.", HSSI_SOURCE, __LINE__);
    }
  }
  // With only one kind present there is nothing to prefer. Returning here leaves the candidates
  // untouched, so a list of receive pins alone is not emptied when a driven channel is already
  // placed.
  if (rx_pin_locations.empty() || dedicated_locations.empty()) return;
  candidates = dedicated_locations;
  if (!driven_channel_placed) candidates.insert(candidates.end(), rx_pin_locations.begin(), rx_pin_locations.end());
}

bool HSSI_MODULE::failed_placement_postop() { return hssi_failed_placement_postop(); }

// Follows the duplex link from the channel's own duplex output to the other side's duplex input,
// so either partner finds the other. Null means a null cell, a channel without a partner, or a
// type that is not a transmit or receive channel cluster.
FPP_CELL* HSSI_MODULE::get_paired_channel_cell(FPP_CELL* cell) {
  if (cell == nullptr) return nullptr;
  std::vector<FPP_CELL*> partners;
  const FPP_SYMBOL type = cell->type();
  if (type == HSSI_RX_CHANNEL_CLUSTER || type == HSSI_TX_CHANNEL_CLUSTER) {
    const bool rx = type == HSSI_RX_CHANNEL_CLUSTER;
    hssi_find_link_destinations(cell, rx ? OPORT_RX_DUPLEX_OUT : OPORT_TX_DUPLEX_OUT, rx ? HSSI_TX_CHANNEL_CLUSTER : HSSI_RX_CHANNEL_CLUSTER,
                                rx ? IPORT_TX_DUPLEX_IN : IPORT_RX_DUPLEX_IN, partners);
    if (partners.empty()) return nullptr;
    // Two duplex links may join the same pair (a receive path wired through two of its blocks).
    if (std::any_of(partners.begin(), partners.end(), [&](const FPP_CELL* p) { return p != partners.front(); })) {
      hssi_internal_error(rx ? "Unable to find unique TX from the RX of a duplex channel cell" : "Unable to find unique RX from the TX of a duplex channel cell",
                          HSSI_SOURCE, __LINE__);
    }
    return partners.front();
  }
  // Attenuated channels pair through the RX block's link into the TX block.
  const FPP_SYMBOL att_rx_block = m_symbol_table->lookup(element(1967));
  const FPP_SYMBOL att_tx_block = m_symbol_table->lookup(element(1969));
  const FPP_SYMBOL att_out = m_symbol_table->lookup(oport(7764));
  const FPP_SYMBOL att_in = m_symbol_table->lookup(iport(9600));
  // Both directions use the same link: the transmit side searches it backwards for its source
  // block, the receive side below searches it forwards. The block found is then lifted to its
  // channel cluster, which is what callers expect.
  if (type == HSSI_TX_ATT_CHANNEL_CLUSTER) {
    FPP_CELL* block = cell->descendant(att_tx_block);
    if (block != nullptr) hssi_find_link_sources(block, att_in, att_rx_block, att_out, partners);
    // Unlike the duplex case above, anything but exactly one entry gives null without an error.
    return partners.size() == 1 ? partners.front()->ancestor(HSSI_RX_ATT_CHANNEL_CLUSTER) : nullptr;
  }
  if (type == HSSI_RX_ATT_CHANNEL_CLUSTER) {
    FPP_CELL* block = cell->descendant(att_rx_block);
    if (block != nullptr) hssi_find_link_destinations(block, att_out, att_tx_block, att_in, partners);
    return partners.size() == 1 ? partners.front()->ancestor(HSSI_TX_ATT_CHANNEL_CLUSTER) : nullptr;
  }
  return nullptr;
}

// Searches all pads below the cluster and returns the first without the NEGATIVE_PAD requirement,
// so a channel with a pad pair is represented by its other pad. The cell must be non-null and of
// one of the five types tested; another type is an internal error, while a channel without a
// suitable pad gives null.
FPP_CELL* HSSI_MODULE::get_channel_io_pad_cell(FPP_CELL* channel_cell) {
  HSSI_ASSERT(channel_cell != NULL);
  const FPP_SYMBOL type = channel_cell->type();
  if (!(type == HSSI_TX_CHANNEL_CLUSTER || type == HSSI_RX_CHANNEL_CLUSTER || type == HSSI_TX_ATT_CHANNEL_CLUSTER ||
        type == HSSI_RX_ATT_CHANNEL_CLUSTER || type == HSSI_REFCLK_CLUSTER)) {
    hssi_internal_error(
        "channel_cell->type() == HSSI_TX_CHANNEL_CLUSTER || channel_cell->type() == HSSI_RX_CHANNEL_CLUSTER || channel_cell->type() == "
        "HSSI_TX_ATT_CHANNEL_CLUSTER || channel_cell->type() == HSSI_RX_ATT_CHANNEL_CLUSTER || channel_cell->type() == HSSI_REFCLK_CLUSTER",
        HSSI_SOURCE, __LINE__);
  }
  static const FPP_SYMBOL NEGATIVE_PAD = FPP_SYMBOL::use("NEGATIVE_PAD");
  std::vector<FPP_CELL*> pads;
  channel_cell->get_descendants(IO_PAD, pads);
  for (FPP_CELL* pad : pads) {
    if (!pad->has_requirement(NEGATIVE_PAD)) return pad;
  }
  // A channel without pads outside a hard IP or transmit channel comes from a netlist whose pad
  // went to another channel: the unclustered-cell check names it to the user.
  return nullptr;
}

// The device-side twin of get_paired_channel_cell, which follows routing nodes between locations
// instead of netlist links. It accepts only transmit and receive channel locations; any other type
// is an internal error and not a null result.
FPP_LOCATION* HSSI_MODULE::get_paired_channel_location(FPP_LOCATION* src_loc) {
  HSSI_ASSERT(src_loc != NULL);
  const bool rx = src_loc->type() == HSSI_RX_CHANNEL_CLUSTER;
  if (!rx && src_loc->type() != HSSI_TX_CHANNEL_CLUSTER) hssi_internal_error("src_loc->type() == HSSI_TX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
  std::vector<FPP_LOCATION*> partners;
  // The depth limit of 1 keeps the search to the short duplex connection.
  find_rr_destinations(src_loc, rx ? OPORT_RX_DUPLEX_OUT : OPORT_TX_DUPLEX_OUT, rx ? HSSI_TX_CHANNEL_CLUSTER : HSSI_RX_CHANNEL_CLUSTER,
                       rx ? IPORT_TX_DUPLEX_IN : IPORT_RX_DUPLEX_IN, partners, 1);
  if (partners.empty()) return nullptr;
  // Entries are counted here, not compared, so the same partner listed twice would also raise the
  // error.
  if (partners.size() > 1) {
    hssi_internal_error(rx ? "Unable to find unique TX from the RX of a duplex channel location"
                           : "Unable to find unique RX from the TX of a duplex channel location",
                        HSSI_SOURCE, __LINE__);
  }
  return partners.front();
}

// The bonded groups are stored as lists of cells while callers want a list of design elements, so
// the members are copied into a list that the module keeps for each group. Null means a null
// element or one in no group.
HSSI_DESIGN_ELEMENT_GROUP* HSSI_MODULE::get_design_element_group(FPP_DESIGN_ELEMENT* design_element) {
  if (design_element == nullptr) return nullptr;
  const auto it = m_cell_to_bonded_group.find(design_element->id());
  if (it == m_cell_to_bonded_group.end() || it->second == nullptr) return nullptr;
  HSSI_DESIGN_ELEMENT_GROUP& group = m_design_element_groups[it->second];
  // The copy is refreshed on each call, so it follows changes in the group. Members of one group
  // share the list, and a call for one of them rewrites what an earlier caller still points to.
  group.assign(it->second->begin(), it->second->end());
  return &group;
}
