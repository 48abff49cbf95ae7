// HSSI_MODULE_KV: the placer hooks (the CPRI six-pack rule, reference-clock flexibility, the
// order of candidate locations, the I/O standard of the transceiver pads), the CPRI six-pack check
// after placement, and the bonding-group and power-region queries they and the checks share.
#include <algorithm>
#include <unordered_set>

#include "host/base/big_time.h"
#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_module.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Answers the placer's questions about transceiver cells and repeats one of its rules once
// placement is done. can_likely_place and check_cpri_six_pack_speed both take their counts from
// cpri_six_pack_use, so the early refusal and the final check agree on when a six-pack is full.
// sort_locations reorders candidates in place: reference clocks by pad kind, bonded channels by
// the cost the bonding utilities report once the group's placed channels are flagged in them.
// Those flags last until the next bonded sort clears them, while pad kinds, channel pairs and
// supply regions are cached on first use.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_hooks"

using namespace hssi_kv;

// ---------------------------------------------------------------------------------------------
// Bonding-group and power-region queries.

void HSSI_MODULE_KV::mark_group_channels_used(const std::vector<FPP_CELL*>& cells) {
  for (const FPP_CELL* cell : cells) {
    // An unplaced cell has no channel to flag yet and is passed over.
    if (cell->location() == nullptr) continue;
    if (HSSI_CP_BONDING_UTIL* util = cp_bonding_util_of_location(cell->location()->id())) {
      util->set_channel_used(cell->location()->id());
      // The utility is remembered so that the next bonded sort can clear the flag; a flag left
      // behind would distort the costs of another group.
      note_marked_util(util);
    }
  }
}

int HSSI_MODULE_KV::power_region_of_supply_at_location(FPP_LOCATION* location, DEV_POWER_SUPPLY_ENUM supply) {
  // Supply 19 is looked up as supply 21, so both get the same answer.
  if (static_cast<int>(supply) == 19) supply = static_cast<DEV_POWER_SUPPLY_ENUM>(21);
  // Zero is the answer for a null location, an illegal payload, a location outside a strip, and a
  // supply with no entry for the strip.
  if (location == nullptr || location->payload() == DEV_ILLEGAL_GLOBAL_ID) return 0;
  const int strip = hierarchy()->find_parent(location->payload(), DEV_ELEMENT_HSSI_STRIP);
  if (strip == DEV_ILLEGAL_GLOBAL_ID) return 0;
  // Each supply's strips are indexed once per device (its first location of a strip counts), so
  // that a query does not walk every strip's supply location.
  if (m_supply_regions.empty()) {
    m_supply_regions.resize(power_supply_symbols().size());
    for (std::size_t i = 0; i < power_supply_symbols().size(); ++i) {
      for (FPP_LOCATION* supply_location : m_fpp_device->get_locations(power_supply_symbols()[i])) {
        // Slot i belongs to power_supply_symbols()[i]. The key is the supply location's payload,
        // which has to be the strip's global id for the lookup below to hit.
        m_supply_regions[i].emplace(supply_location->payload(), power_region_of_location(supply_location));
      }
    }
  }
  for (std::size_t i = 0; i < power_supply_symbols().size(); ++i) {
    // The search allows for several symbols of one supply: a miss in one slot goes on to the next
    // instead of ending the loop.
    if (hssi_kv_power_supply(static_cast<int>(i)) != supply) continue;
    const auto found = m_supply_regions[i].find(strip);
    if (found != m_supply_regions[i].end()) return found->second;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Placer hooks.

bool HSSI_MODULE_KV::is_fast_cpri_channel(FPP_CELL* cell) {
  static const BIG_TIME threshold("6.144 Gbps");
  // Speed alone does not make a channel fast; without the CPRI restriction the rate is not looked
  // at.
  return cell->has_requirement(CPRI_CHANNEL_RESTRICTION, FPP_SYMBOL::NULL_VALUE) && is_cpri_speed_channel(cell, threshold, true);
}

HSSI_MODULE_KV::CPRI_SIX_PACK_USE HSSI_MODULE_KV::cpri_six_pack_use(FPP_LOCATION* six_pack, const FPP_LOCATION* candidate) {
  CPRI_SIX_PACK_USE use;
  std::vector<FPP_LOCATION*> tx_locations;
  six_pack->get_descendants(HSSI_TX_CHANNEL_CLUSTER, tx_locations);
  // Six TX locations allow 3 occupied channels; any other number allows 1.
  use.limit = tx_locations.size() == 6 ? 3 : 1;
  for (FPP_LOCATION* l : tx_locations) {
    FPP_LOCATION* p = paired_channel_location(l);
    FPP_CELL* at_l = l->get_cells().empty() ? nullptr : l->get_cells().front();
    FPP_CELL* at_p = p == nullptr || p->get_cells().empty() ? nullptr : p->get_cells().front();
    // A TX cell with the restriction decides for its channel, and the paired cell is asked only
    // when the TX side is empty or unrestricted. A channel therefore adds at most one to the fast
    // count.
    if (at_l != nullptr && at_l->has_requirement(CPRI_CHANNEL_RESTRICTION, FPP_SYMBOL::NULL_VALUE)) {
      if (is_fast_cpri_channel(at_l)) ++use.fast;
    } else if (at_p != nullptr && is_fast_cpri_channel(at_p)) {
      ++use.fast;
    }
    // True when the candidate is one half of a channel whose other half is taken, so that filling
    // it occupies no further channel. With a null candidate the flag means nothing, since p can be
    // null too; the check after placement does not read it.
    if ((at_l != nullptr && candidate == p) || (at_p != nullptr && candidate == l)) use.same_channel = true;
    if (at_l != nullptr || at_p != nullptr) ++use.occupied;
    // Both halves are listed for the message, so cells can hold up to twice as many entries as
    // occupied counts.
    for (FPP_CELL* at : {at_l, at_p}) {
      if (at != nullptr) use.cells.push_back(at);
    }
  }
  return use;
}

// A six-pack is named by the TX pins of its channels, as the user assigns them; its own name is
// the model's only.
MSG_POST* HSSI_MODULE_KV::make_cpri_over_capacity_msg(FPP_LOCATION* six_pack, const std::vector<FPP_CELL*>& cells) {
  std::vector<FPP_LOCATION*> tx_locations;
  six_pack->get_descendants(HSSI_TX_CHANNEL_CLUSTER, tx_locations);
  std::string pins;
  for (const FPP_LOCATION* l : tx_locations) pins += (pins.empty() ? "" : ", ") + fpp_location_user_name(l);
  MSG_POST* msg = hssi_make_msg_hssi_cpri_6g_over_capacity(pins.empty() ? std::string(six_pack->name()) : "of " + pins);
  for (FPP_CELL* cell : cells) add_channel_info_to_error(msg, cell);
  // The caller owns the message: can_likely_place hands it on through its out parameter,
  // check_cpri_six_pack_speed posts and deletes it.
  return msg;
}

bool HSSI_MODULE_KV::can_likely_place(FPP_CELL* cell, FPP_LOCATION* location, int*, MSG_POST** message) {
  if (m_device->get_basic_info()->get_family_enum() != DEV_FAMILY_KOLVANEV_F17) return true;
  if (cell->type() != HSSI_TX_CHANNEL_CLUSTER && cell->type() != HSSI_RX_CHANNEL_CLUSTER) return true;
  FPP_LOCATION* six_pack = location->ancestor(HSSI_SIX_PACK_CLUSTER);
  if (six_pack == nullptr) return true;
  const CPRI_SIX_PACK_USE use = cpri_six_pack_use(six_pack, location);
  // The cell being placed counts as well. A slow channel is thus held to the limit beside a fast
  // one, while a six-pack with slow channels alone has none.
  const int fast = use.fast + (is_fast_cpri_channel(cell) ? 1 : 0);
  // With a limit of 3 and two channels occupied, a third is accepted. With three occupied, a
  // fourth is refused, but the free half of one of the three still fits because the occupied count
  // stays at 3.
  if (fast == 0 || use.occupied < use.limit || (use.same_channel && use.occupied == use.limit)) return true;
  // A refusal says why, so that a placement that fails on it names the limit and the channels
  // that fill the six-pack rather than whatever the search met first.
  if (message != nullptr) {
    // The slot must hold null or a heap message that may be freed: a refusal replaces what an
    // earlier one left there.
    delete *message;
    *message = make_cpri_over_capacity_msg(six_pack, use.cells);
  }
  return false;
}

// After placement: the first six-pack over its limit with a fast CPRI channel in it fails the
// step; the six-packs after it are not examined.
bool HSSI_MODULE_KV::check_cpri_six_pack_speed() {
  if (m_device->get_basic_info()->get_family_enum() != DEV_FAMILY_KOLVANEV_F17) return true;
  for (FPP_LOCATION* six_pack : m_fpp_device->get_locations(HSSI_SIX_PACK_CLUSTER)) {
    const CPRI_SIX_PACK_USE use = cpri_six_pack_use(six_pack, nullptr);
    // Exactly at the limit passes, which matches can_likely_place letting the last free channel be
    // filled.
    if (use.fast == 0 || use.occupied <= use.limit) continue;
    MSG_POST* msg = make_cpri_over_capacity_msg(six_pack, use.cells);
    msg->post();
    delete msg;
    return false;
  }
  return true;
}

bool HSSI_MODULE_KV::any_cell_placed(int id, const std::map<int, std::set<FPP_CELL*>>& map) const {
  const auto it = map.find(id);
  // An id with no entry in the map counts as having nothing placed.
  if (it == map.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [](const FPP_CELL* c) { return c->location() != nullptr; });
}

void HSSI_MODULE_KV::adjust_flexibility(FPP_CELL* cell, int& flexibility) {
  if (cell->type() != HSSI_REFCLK_CLUSTER) return;
  const int f = m_refclk_block_count;
  // Values at or below the block count stay as they are; the code below is there to lower larger
  // ones.
  if (flexibility <= f) return;
  if (any_cell_placed(cell->id(), m_tx_refclk_channels)) {
    // With 12 blocks and 5 clocks in the map the result is 12 - 5 + 1 = 8, and it does not drop
    // below 1. The map holds this cell's own entry, so the subtraction takes off at least one
    // before the 1 is added back. TX channels are tried before RX ones.
    flexibility = std::max(1, f - static_cast<int>(m_tx_refclk_channels.size()) + 1);
  } else if (any_cell_placed(cell->id(), m_rx_refclk_channels)) {
    flexibility = std::max(1, f - static_cast<int>(m_rx_refclk_channels.size()) + 1);
  }
}

void HSSI_MODULE_KV::sort_io_locations_for_refclk(std::vector<FPP_LOCATION*>& candidates, bool drives_placed_channel) {
  std::vector<FPP_LOCATION*> dedicated, rx_pads;
  for (FPP_LOCATION* candidate : candidates) {
    const REFCLK_PAD_KIND kind = refclk_pad_kind(candidate);
    if (kind == REFCLK_PAD_KIND::RX_PAD) {
      rx_pads.push_back(candidate);
    } else if (kind == REFCLK_PAD_KIND::DEDICATED) {
      dedicated.push_back(candidate);
    } else if (kind == REFCLK_PAD_KIND::OTHER) {
      hssi_internal_error("HSSI_MODULE_KV::sort_io_locations_for_refclk Incorrect HSSI_REFCLK_CLUSTER found.", HSSI_SOURCE, __LINE__);
    }
  }
  // With one of the two kinds missing there is nothing to prefer, and the list keeps its order and
  // its candidates without a pad.
  if (dedicated.empty() || rx_pads.empty()) return;
  // The list is rebuilt from the two groups, so candidates without a pad drop out. RX1, D1, D2
  // becomes D1, D2, RX1, or just D1, D2 when the clock already drives a placed channel.
  candidates = dedicated;
  if (!drives_placed_channel) candidates.insert(candidates.end(), rx_pads.begin(), rx_pads.end());
}

// A location's kind never changes: it is classified once per device, on its first sort, so that
// a sort costs a lookup per candidate rather than a walk of its subtree.
HSSI_MODULE_KV::REFCLK_PAD_KIND HSSI_MODULE_KV::refclk_pad_kind(FPP_LOCATION* location) {
  const std::size_t id = static_cast<std::size_t>(location->id());
  // Growth at least doubles the table, so rising ids do not cause a resize each time. It must come
  // before the reference below is taken, because a resize would leave that reference dangling.
  if (id >= m_refclk_pad_kinds.size()) m_refclk_pad_kinds.resize(std::max(id + 1, m_refclk_pad_kinds.size() * 2), REFCLK_PAD_KIND::UNKNOWN);
  REFCLK_PAD_KIND& kind = m_refclk_pad_kinds[id];
  if (kind != REFCLK_PAD_KIND::UNKNOWN) return kind;
  const std::vector<FPP_LOCATION*> io_clusters = location->descendants(IO_CLUSTER);
  if (io_clusters.empty()) {
    // Having no pad is stored as a kind of its own, apart from UNKNOWN, so that such a location is
    // not walked again.
    kind = REFCLK_PAD_KIND::NO_PAD;
  } else if (io_clusters.front()->ancestor(HSSI_RX_CHANNEL_CLUSTER) != nullptr) {
    kind = REFCLK_PAD_KIND::RX_PAD;
  } else if (io_clusters.front()->ancestor(HSSI_REFCLK_CLUSTER) != nullptr) {
    kind = REFCLK_PAD_KIND::DEDICATED;
  } else {
    kind = REFCLK_PAD_KIND::OTHER;
  }
  return kind;
}

int HSSI_MODULE_KV::location_channel_key(FPP_LOCATION* location, bool use_paired_location) {
  int id = location->id();
  if (use_paired_location) {
    // A location without a partner is judged by its own id.
    if (FPP_LOCATION* paired = paired_channel_location(location)) id = paired->id();
  }
  const HSSI_CP_BONDING_UTIL* util = cp_bonding_util_of_location(id);
  return util != nullptr ? util->get_channel_cost(id) : HSSI_CP_BONDING_UTIL::UNUSABLE_COST;
}

void HSSI_MODULE_KV::note_marked_util(HSSI_CP_BONDING_UTIL* util) {
  // Keeping the list free of duplicates means each utility is cleared once per sort, however many
  // of its channels were marked.
  if (std::find(m_sort_marked_utils.begin(), m_sort_marked_utils.end(), util) == m_sort_marked_utils.end()) m_sort_marked_utils.push_back(util);
}

void HSSI_MODULE_KV::sort_locations(FPP_CELL* sample_cell, std::vector<FPP_LOCATION*>& candidates) {
  static const bool sort_channels = cfg_is_on("ftv_module_hssi_enable_sort_locations", true);
  static const bool sort_refclks = cfg_is_on("ftv_module_hssi_enable_sort_refclk_locations", true);
  if (sort_refclks) {
    HSSI_ASSERT(sample_cell != NULL);
    if (sample_cell->type() == HSSI_REFCLK_CLUSTER) {
      const bool drives = any_cell_placed(sample_cell->id(), m_tx_refclk_channels) || any_cell_placed(sample_cell->id(), m_rx_refclk_channels);
      sort_io_locations_for_refclk(candidates, drives);
    }
  }
  if (!sort_channels) return;
  HSSI_ASSERT(sample_cell != NULL);
  const bool channel = sample_cell->type() == HSSI_TX_CHANNEL_CLUSTER || sample_cell->type() == HSSI_RX_CHANNEL_CLUSTER;
  FPP_CELL* paired = channel ? get_paired_channel_cell(sample_cell) : nullptr;
  bool use_paired_location = false;
  auto group = m_bonded_cells_by_element.find(sample_cell->id());
  // An RX cell outside the bonded groups borrows the group of its paired cell. The costs then have
  // to be read at the candidates' paired locations, since the group is marked on that side.
  if (group == m_bonded_cells_by_element.end() && sample_cell->type() == HSSI_RX_CHANNEL_CLUSTER && paired != nullptr) {
    group = m_bonded_cells_by_element.find(paired->id());
    use_paired_location = group != m_bonded_cells_by_element.end();
  }
  const bool found = group != m_bonded_cells_by_element.end();
  if (found) {
    // The flags of the utilities that the previous sort marked are the only ones set: clearing
    // those keeps a sort's cost with its group, not with the device.
    for (HSSI_CP_BONDING_UTIL* util : m_sort_marked_utils) util->clear_channel_flags();
    m_sort_marked_utils.clear();
    std::vector<FPP_CELL*> cells;
    for (FPP_DESIGN_ELEMENT* element : *group->second) cells.push_back(static_cast<FPP_CELL*>(element));
    mark_group_channels_used(cells);
    if (!cells.empty() && cells.front()->type() == HSSI_TX_CHANNEL_CLUSTER) {
      const FPP_SYMBOL cgb_type = element_symbol(1892);
      const FPP_SYMBOL xn_in = iport_enum_to_symbol(cgb_type, iport(6814), 0).second;
      const FPP_SYMBOL xn_out = oport_enum_to_symbol(cgb_type, oport(7776), 0).second;
      for (FPP_CELL* cell : cells) {
        std::vector<FPP_CELL*> cgbs;
        cell->get_descendants(cgb_type, cgbs);
        HSSI_ASSERT(cgbs.size() == 1);
        std::vector<FPP_CELL*> sources;
        hssi_find_link_sources(cgbs.front(), xn_in, cgb_type, xn_out, sources);
        // Only a placed master inside a PLL channel cluster takes up a channel worth marking;
        // slaves without such a source are skipped.
        if (sources.empty() || sources.front()->location() == nullptr || sources.front()->ancestor(CDR_PLL_CHANNEL_CLUSTER) == nullptr) continue;
        FPP_LOCATION* master = sources.front()->location()->ancestor(HSSI_TX_CHANNEL_CLUSTER);
        HSSI_CP_BONDING_UTIL* util = master != nullptr ? cp_bonding_util_of_location(master->id()) : nullptr;
        if (util == nullptr) continue;
        util->set_channel_hosts_master(master->id());
        // The master's channel is opened to the sample cell only if that cell has no paired
        // channel cell.
        if (paired == nullptr) util->set_channel_master_usable(master->id());
        note_marked_util(util);
      }
    }
  }
  // This order comes first on purpose: the sort by cost below is stable, so it survives among
  // candidates of equal cost.
  if (m_hssi_err_msg != nullptr) {
    m_hssi_err_msg->set_sort_sample_cell(sample_cell);
    m_hssi_err_msg->sort_locations(candidates);
  }
  if (!found) return;
  // Each candidate's key once, then a stable sort on the keys: O(k log k).
  std::vector<std::pair<int, FPP_LOCATION*>> keyed;
  keyed.reserve(candidates.size());
  for (FPP_LOCATION* location : candidates) keyed.emplace_back(location_channel_key(location, use_paired_location), location);
  // Lower cost goes first. Costs 4, 2, 4 for A, B, C give B, A, C.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) candidates[i] = keyed[i].second;
}

bool HSSI_MODULE_KV::auto_promote_io_std() {
  hssi_debug_printf("%s auto_promote_io_std", "HSSI_MODULE ::");
  HSSI_ASSERT(m_fpp_design != NULL);
  CIO_DEFAULT_IO_STD_CHANGER* changer = PFLOW_ENV::get()->default_io_std_changer();
  // Without a changer the pads keep their standards and the step still succeeds.
  if (changer != nullptr) {
    for (FPP_CELL* cell : m_fpp_design->get_cells()) {
      HSSI_ASSERT(cell != NULL);
      if (cell->type() != HSSI_TX_CHANNEL_CLUSTER && cell->type() != HSSI_RX_CHANNEL_CLUSTER && cell->type() != HSSI_REFCLK_CLUSTER) continue;
      std::vector<FPP_CELL*> pads;
      cell->get_descendants(IO_PAD, pads);
      for (FPP_CELL* io_pad_cell : pads) {
        HSSI_ASSERT(io_pad_cell != NULL);
        CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(io_pad_cell);
        if (atom == nullptr) hssi_internal_error("IO_PAD Cell with no IO_PAD atom", HSSI_SOURCE, __LINE__);
        // The same value goes to the pads of TX, RX and reference-clock clusters alike, without
        // looking at what the atom had before.
        changer->set_io_standard(atom, 61);
      }
    }
  }
  hssi_debug_printf("%s auto_promote_io_std .. DONE", "HSSI_MODULE ::");
  return true;
}

FPP_LOCATION* HSSI_MODULE_KV::paired_channel_location(FPP_LOCATION* location) {
  const auto it = m_paired_locations.find(location->id());
  if (it != m_paired_locations.end()) return it->second;
  FPP_LOCATION* paired = get_paired_channel_location(location);
  // A null result is cached too, so a location without a partner is searched for once. The cache
  // relies on pairs staying fixed for the device.
  m_paired_locations.emplace(location->id(), paired);
  return paired;
}
