// The detail floorplan: the reference-clock groups are distributed over the strips, each strip
// decides where its groups start (packs on a strip of its own channel locations, else per PMA AUX
// merge id by running position or into a slot array around the user's location constraints), and
// the result is committed to the placer's design as placements, region constraints and target
// locations under one checkpoint, which a refused constraint propagation undoes.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "host/assign/dloc.h"
#include "host/device/dev_device.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_module_base.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_error_message_floorplan"

namespace {

FPP_SYMBOL iport(int value) { return PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(value), 0); }
FPP_SYMBOL oport(int value) { return PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(value), 0); }
FPP_SYMBOL element(int value) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(value)); }

// The reserved marker of a slot array: a position held for a group without naming a channel.
char g_marker_byte;
HSSI_FPLAN_CHANNEL* const k_marker = reinterpret_cast<HSSI_FPLAN_CHANNEL*>(&g_marker_byte);
bool is_record(const HSSI_FPLAN_CHANNEL* slot) { return slot != nullptr && slot != k_marker; }

// Group placement order: hard IP first, bonded first, receive-only last (equal among
// themselves), more channels first.
bool placement_less(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) {
  if (a->is_hip() != b->is_hip()) return a->is_hip();
  if (a->is_bonded() != b->is_bonded()) return a->is_bonded();
  const bool ra = a->get_direction() == 1, rb = b->get_direction() == 1;
  if (ra != rb) return rb;
  if (ra) return false;
  return a->m_channels.size() > b->m_channels.size();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Small operations

FPP_LOCATION* HSSI_FPLAN_IMPL::get_triplet_location(int strip, int i) const {
  if (strip < 0 || strip >= static_cast<int>(m_strips.size()) || i < 0) return nullptr;
  const HSSI_FPLAN_LOC* s = m_strips[static_cast<std::size_t>(strip)];
  const int n = s->num_channels();
  int index = 6 * (i / 3) + 2;
  if (index >= n) index = n - 2;
  if (index < 0 || index >= n) return nullptr;
  const HSSI_FPLAN_CHANNEL* ch = s->get_channel(index);
  return ch != nullptr ? ch->m_location : nullptr;
}

// The line is the design file's location assignment of the pad, so that it can be pasted as it
// stands; it is kept until the attempt is committed (an undone attempt suggests nothing).
void HSSI_FPLAN_IMPL::print_location_assignment(const std::string& name, const FPP_LOCATION* location) {
  const DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  const std::string pin = dev != nullptr && location->gid() != FPP_NO_GID ? dloc_get_translator(dev->get_part_info()->get_part())->location_text(location->gid()) : "";
  m_suggestions.push_back("assign " + name + " LOCATION " + (pin.empty() ? std::string(location->name()) : pin));
}

int HSSI_FPLAN_IMPL::location_position(const FPP_LOCATION* location) const { return location != nullptr ? get_tx_location_index(location) : -1; }

void HSSI_FPLAN_LOC::get_extent(int& x, int& y0, int& y1) const {
  x = -1;
  y0 = 0;
  y1 = 0;
  const auto walk = [&](const HSSI_FPLAN_LOC* node) {
    for (const HSSI_FPLAN_CHANNEL* ch : node->m_channels) {
      if (ch->m_location == nullptr) continue;
      if (x == -1) x = ch->m_location->x();
      y1 = std::max(y1, ch->m_location->y());
    }
  };
  if (m_children.empty()) {
    walk(this);
  } else {
    for (const HSSI_FPLAN_LOC* child : m_children) walk(child);
  }
}

// ---------------------------------------------------------------------------------------------
// The attempt

void HSSI_FPLAN_IMPL::detail_floorplan(std::vector<HSSI_REFCLK_TO_INTERFACE*>& groups, bool mode) {
  m_usage_cache.clear();
  assign_refclk_groups_to_strips(groups);
  if (debug_on()) {
    hssi_debug_printf("%s", m_location_constraint_found ? "Location constraint is found in HSSI Error Message Check\n"
                                                        : "No location constraint is found in HSSI Error Message Check\n");
  }
  if ((m_options & 0x04) == 0) {
    if (debug_on()) hssi_debug_printf("HSSI Floorplan disabled\n");
    return;
  }
  if ((m_options & 0x02) == 0 && debug_on()) hssi_debug_printf("HSSI Detail Floorplan disabled\n");
  const bool eligible = m_result == 0 && (!m_location_constraint_found || (m_options & 0x40) != 0) && (m_options & 0x02) != 0;
  if (eligible) {
    // In placer-guide mode the strips may already place cells (hard IPs, master CGBs) while
    // they enter the constraints: the checkpoint comes first, so that an attempt that is not
    // committed leaves nothing behind.
    const bool applying = mode && !m_detail_floorplan_done && !m_sticky_floorplan;
    FPP_MEMENTO_MANAGER* memento = FPP_MEMENTO_MANAGER::get_instance();
    const int handle = applying ? memento->checkpoint() : 0;
    m_suggestions.clear();
    int succeeded = 0;
    for (std::size_t i = 0; i < m_strips.size(); ++i) {
      if (floorplan_strip(m_strips[i], static_cast<int>(i))) ++succeeded;
    }
    if (applying) {
      bool committed = false;
      if (succeeded == static_cast<int>(m_strips.size())) {
        if (debug_on()) hssi_debug_printf("Setup FPP Placer Guide\nDetail floorplan for HSSI\n");
        for (std::size_t i = 0; i < m_strips.size(); ++i) m_strips[i]->apply_floorplan(static_cast<int>(i), this);
        committed = fpp_propagate_constraints(design(), device(), false);
        if (!committed && debug_on()) hssi_debug_printf("Undo detail floorplan for HSSI\n");
        if (!committed && (m_options & 0x20) != 0) {
          hssi_debug_printf("Detail floorplan for HSSI undone: the placer refused its constraints, so no location assignment is suggested\n");
        }
        m_detail_floorplan_done = true;
      }
      if (committed) {
        memento->commit(handle);
        for (const std::string& line : m_suggestions) hssi_debug_printf("%s", line.c_str());
      } else {
        memento->undo(handle);
        m_name_to_location.clear();
      }
    }
  }
  pin_located_xn_groups();
}

// ---------------------------------------------------------------------------------------------
// One strip

bool HSSI_FPLAN_IMPL::floorplan_strip(HSSI_FPLAN_LOC* strip, int index) {
  if (m_sticky_floorplan) return true;
  int f = strip->num_channels();
  if ((m_mode & 0x04) != 0) f /= 2;
  std::vector<HSSI_FPLAN_CHANNEL*> slots(static_cast<std::size_t>(std::max(0, f)), nullptr);
  std::map<int, int> halves;
  std::vector<HSSI_FPLAN_INTERFACE*> groups;
  strip->collect_interfaces(groups, -1);
  const int half = !strip->m_children.empty() ? strip->m_children.front()->num_channels() / 2 : f;
  const bool fixed = apply_location_constraints(slots, half, groups, halves, index);
  const std::size_t n = strip->m_merge_totals.size();
  if (n == 1) halves.clear();
  const bool spread = strip->m_total.m_triplets <= f / 3;
  int pref[2] = {-1, -1};
  {
    int j = 0;
    for (const auto& entry : strip->m_merge_totals) {
      if (j >= 2) break;
      auto it = halves.find(entry.first);
      if (it != halves.end()) pref[j] = it->second;
      ++j;
    }
    if (pref[0] == -1 && (pref[1] == 0 || pref[1] == 1)) {
      pref[0] = 1 - pref[1];
    } else if (pref[1] == -1 && (pref[0] == 0 || pref[0] == 1)) {
      pref[1] = 1 - pref[0];
    }
  }
  if (!strip->m_channels.empty() && !fixed) {
    std::vector<HSSI_FPLAN_PACK*> packs;
    const bool ok = strip->build_packs(nullptr, packs, this) && strip->assign_pack_positions(packs, this);
    delete_packs(packs);
    return ok;
  }
  std::set<const HSSI_FPLAN_INTERFACE*> placed_set;
  std::vector<int> acc_positions;
  std::vector<HSSI_FPLAN_INTERFACE*> acc_groups;
  bool overflow = false;
  bool done[2] = {false, false};
  int last_half = -1;
  int j = 0;
  for (const auto& entry : strip->m_merge_totals) {
    const int key = entry.first;
    const int preference = j < 2 ? pref[j] : -1;
    ++j;
    std::vector<HSSI_FPLAN_INTERFACE*> v;
    strip->collect_interfaces(v, key);
    std::stable_sort(v.begin(), v.end(), placement_less);
    int pos = 0;
    std::vector<int> positions;
    std::vector<HSSI_FPLAN_INTERFACE*> placed;
    for (HSSI_FPLAN_INTERFACE* g : v) {
      if (placed_set.count(g) || (g->m_flags & 0x04) != 0) continue;
      if (g->is_rx_only()) {
        placed.push_back(g);
        positions.push_back(-1);
      } else {
        if (n > 1) last_half = halves.emplace(key, 0).first->second;
        placed_set.insert(g);
        strip->place_group(g, pos, positions, false, spread, placed, slots, fixed, preference, this);
        placed.push_back(g);
        auto shared = m_shared_fxmm_pairs.find(g->fxmm_key());
        if (shared != m_shared_fxmm_pairs.end()) {
          for (HSSI_FPLAN_INTERFACE* w : shared->second) {
            if (!placed_set.insert(w).second) continue;
            strip->place_group(w, pos, positions, true, spread, placed, slots, fixed, preference, this);
            placed.push_back(w);
          }
        }
      }
      if (pos > f) {
        if (!positions.empty()) {
          positions.pop_back();
          placed.pop_back();
        }
        overflow = true;
        break;
      }
    }
    if (n == 1) {
      if (pos > f && fixed) {
        overflow = true;
      } else {
        acc_positions = positions;
        acc_groups = placed;
      }
      continue;
    }
    int chosen = -1;
    for (int i = 0; i < 2 && i < static_cast<int>(strip->m_children.size()); ++i) {
      if (!done[i] && pos <= strip->m_children[static_cast<std::size_t>(i)]->num_channels() / 2 && (last_half == -1 || last_half == i)) {
        chosen = i;
        break;
      }
    }
    if (chosen < 0) {
      overflow = true;
      continue;
    }
    if (chosen == 1 && !fixed) {
      const int offset = strip->m_children.front()->num_channels() / 2;
      for (int& p : positions) {
        if (p >= 0) p += offset;
      }
    }
    acc_positions.insert(acc_positions.end(), positions.begin(), positions.end());
    acc_groups.insert(acc_groups.end(), placed.begin(), placed.end());
    done[chosen] = true;
  }
  if (overflow && fixed) return false;
  if (!acc_positions.empty()) {
    strip->m_group_positions = acc_positions;
    strip->m_placed_groups = acc_groups;
  }
  return true;
}

void HSSI_FPLAN_LOC::place_group(HSSI_FPLAN_INTERFACE* g, int& pos, std::vector<int>& positions, bool follower, bool spread,
                                 std::vector<HSSI_FPLAN_INTERFACE*>& placed, std::vector<HSSI_FPLAN_CHANNEL*>& slots, bool slot_mode, int half,
                                 HSSI_FPLAN_IMPL* impl) {
  HSSI_FPLAN_LOC* strip = this;
  const HSSI_FPLAN_USAGE& u = impl->usage_of(g);
  const int tx = u.m_tx_channels;
  if (!slot_mode) {
    if (pos == 0 || follower) {
      positions.push_back(pos);
      pos += tx;
      return;
    }
    static const HSSI_FPLAN_USAGE k_none;
    const HSSI_FPLAN_INTERFACE* last = placed.empty() ? nullptr : placed.back();
    const HSSI_FPLAN_USAGE& p = last != nullptr ? impl->usage_of(last) : k_none;
    const bool tight = u.m_cmu_plls + p.m_cmu_plls > 2 || u.m_lc_plls + p.m_lc_plls > 2 || u.m_fplls + p.m_fplls > 2;
    const bool pad = spread || tight || u.m_cmu_plls != 0;
    const int m = pos % 3 == 0 ? 0 : 3 - pos % 3;
    const bool other_key = last == nullptr || last->fxmm_key() != g->fxmm_key();
    if (other_key || pad) {
      pos += m;
      if (pad && (u.m_triplets % 2 == 0 || tight) && pos % 6 == 3) pos += 3;
    }
    positions.push_back(pos);
    pos += tx;
    return;
  }
  const int size = static_cast<int>(slots.size());
  const int first_child = !strip->m_children.empty() ? strip->m_children.front()->num_channels() : 2 * size;
  int lo = 0, hi = size;
  if (half == 0) {
    hi = std::min(size, first_child / 2);
  } else if (half == 1) {
    lo = first_child / 2;
  } else if (half != -1) {
    hssi_internal_error("Wrong pma_aux_index", HSSI_SOURCE, __LINE__);
  }
  std::vector<int> runs;
  if (!strip->m_channels.empty() && g->m_master_cgbs.size() >= 2) impl->get_pll_runs(g, runs);
  const auto enter = [&](int start, int end) {
    std::size_t c = 0;
    for (int s = start; s < end; ++s) {
      if (slots[static_cast<std::size_t>(s)] != nullptr) continue;
      slots[static_cast<std::size_t>(s)] = c < g->m_channels.size() ? g->m_channels[c++] : k_marker;
    }
  };
  const auto other_group_in_triplet = [&](int s, int h) {
    if (s < 0 || s >= size || s / 3 != h / 3) return false;
    const HSSI_FPLAN_CHANNEL* ch = slots[static_cast<std::size_t>(s)];
    return is_record(ch) && ch->m_interface != nullptr && ch->m_interface->fxmm_key() != g->fxmm_key();
  };
  for (int h = lo; h < hi; ++h) {
    const int e = h + tx;
    if (g->m_master_cgbs.empty() && tx <= 6 && tx > 0 && h / 6 != (e - 1) / 6) continue;
    if (e > size) break;
    bool taken = false;
    for (int s = h; s < e && !taken; ++s) taken = slots[static_cast<std::size_t>(s)] != nullptr;
    if (taken) continue;
    if (!runs.empty() && runs.front() > 0 && (h + runs.front()) % 6 != 0) continue;
    if (other_group_in_triplet(h - 1, h) || other_group_in_triplet(e, h)) continue;
    positions.push_back(h);
    enter(h, e);
    return;
  }
  if (g->m_master_cgbs.empty() || g->m_channels.front()->m_group != nullptr) {
    pos = 2 * size;
    return;
  }
  // Spread from the start of the range over the free slots.
  int end = lo + tx;
  for (int s = lo; s < end; ++s) {
    if (end > hi) break;
    if (slots[static_cast<std::size_t>(s)] != nullptr) ++end;
  }
  if (end > hi) {
    pos = 2 * size;
    return;
  }
  positions.push_back(lo);
  enter(lo, end);
}

bool HSSI_FPLAN_IMPL::apply_location_constraints(std::vector<HSSI_FPLAN_CHANNEL*>& slots, int half, const std::vector<HSSI_FPLAN_INTERFACE*>& groups,
                                                 std::map<int, int>& halves, int index) {
  const int size = static_cast<int>(slots.size());
  const bool guide = (m_mode & 0x01) != 0;
  bool fixed = false;
  const auto fill = [&](int x, HSSI_FPLAN_CHANNEL* value) {
    if (x >= 0 && x < size) slots[static_cast<std::size_t>(x)] = value;
  };
  for (HSSI_FPLAN_INTERFACE* g : groups) {
    if (g->m_region_x != -1 && g->m_region_y != -1) {
      g->m_flags |= 0x04;
      fixed = true;
      continue;
    }
    int lo = 1000, hi = -1, c = 0;
    for (HSSI_FPLAN_CHANNEL* ch : g->m_channels) {
      auto it = m_channel_to_location.find(ch);
      if (it == m_channel_to_location.end()) continue;
      ++c;
      const int x = location_position(it->second);
      if (x < 0 || x >= size) continue;
      slots[static_cast<std::size_t>(x)] = ch;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    if (c > 0) {
      g->m_flags |= 0x04;
      fixed = true;
      if (hi < half) {
        halves[g->pma_aux_merge_id()] = 0;
      } else if (lo >= half) {
        halves[g->pma_aux_merge_id()] = 1;
      }
      if (c == static_cast<int>(g->m_channels.size())) {
        if (guide && hi >= lo) {
          FPP_LOCATION* target = get_triplet_location(index, lo + (hi - lo + 1) / 2);
          if (target != nullptr) {
            set_group_target_location(g, target);
            try_master_cgb_at(g, target);
          }
        }
      } else if (hi >= lo) {
        // The group's span holds its free positions; a group that needs more than its span
        // reserves the rest next to it.
        for (int x = lo + 1; x < hi; ++x) {
          if (slots[static_cast<std::size_t>(x)] == nullptr) slots[static_cast<std::size_t>(x)] = k_marker;
        }
        const int need = static_cast<int>(g->m_channels.size()) + g->count_plls_of_type(CDR_PLL);
        const int span = hi - lo + 1;
        const int d = need - span;
        if (d > 0) {
          const bool below = lo - d >= 0 && (lo - d) % 6 == 0;
          for (int k = 1; k <= d; ++k) {
            const int x = below ? lo - k : hi + k;
            if (x < 0 || x >= size) continue;
            if (slots[static_cast<std::size_t>(x)] == nullptr) {
              slots[static_cast<std::size_t>(x)] = k_marker;
            } else {
              m_options &= static_cast<uint8_t>(~0x02);
            }
          }
        }
      }
      if (!g->m_master_cgbs.empty() && g->m_channels.front()->m_group == nullptr && hi >= lo) {
        const int m = static_cast<int>(g->m_master_cgbs.size());
        const bool one_pack = lo / 6 == hi / 6;
        if ((one_pack && m > m_xn_line_capacity + 2) || (!one_pack && m > m_xn_line_capacity)) {
          post_error(hssi_make_msg_hssi_xn_congestion(g->m_channels.front()->m_name, m));
          set_result(2);
        }
      }
      continue;
    }
    if (g->is_hip() && !pma_aux_mode() && index >= 0 && index < static_cast<int>(m_strips.size())) {
      if (place_hip_group(g, slots, half, index)) fixed = true;
    }
  }
  // Groups whose PLL or master CGB the user located: from the lowest channel that location
  // reaches. Entries in location order, so that every run enters them alike.
  std::vector<std::pair<const FPP_LOCATION*, HSSI_FPLAN_CHANNEL*>> located(m_location_to_channel.begin(), m_location_to_channel.end());
  std::sort(located.begin(), located.end(), [](const auto& a, const auto& b) { return a.first->id() < b.first->id(); });
  // Holds the group's positions from x on and leaves the group to the placer.
  const auto hold_from = [&](HSSI_FPLAN_INTERFACE* g, int x) {
    if (x < 0 || x >= 100000) return;
    const int need = static_cast<int>(g->m_channels.size()) + g->count_plls_of_type(CDR_PLL);
    if (x + need > size) return;
    bool free = true;
    for (int s = x; s < x + need && free; ++s) free = slots[static_cast<std::size_t>(s)] == nullptr;
    if (!free) return;
    g->m_flags |= 0x04;
    fixed = true;
    for (int s = 0; s < need; ++s) fill(x + s, s < static_cast<int>(g->m_channels.size()) ? g->m_channels[static_cast<std::size_t>(s)] : k_marker);
  };
  for (const auto& [location, channel] : located) {
    HSSI_FPLAN_INTERFACE* g = channel != nullptr ? channel->m_interface : nullptr;
    if (g == nullptr || (g->m_flags & 0x04) != 0 || std::find(groups.begin(), groups.end(), g) == groups.end()) continue;
    std::vector<FPP_LOCATION*> reached;
    hold_from(g, lowest_reached_tx_index(const_cast<FPP_LOCATION*>(location), reached, index));
  }
  // Groups whose reference clock the user pinned where it does not reach the strip's first
  // channels (a column of several device strips): from the lowest channel its PLLs reach.
  for (HSSI_FPLAN_INTERFACE* g : groups) {
    if ((g->m_flags & 0x04) != 0) continue;
    const int x = lowest_refclk_reached_tx_index(g, index);
    if (x > 0) hold_from(g, x);
  }
  check_hclk_sharing(slots);
  return fixed;
}

// The lowest transmit position of the strip that a PLL of the group's transmit PLL kinds reaches
// from the group's pinned reference clock: the trace goes from the pin's cluster block by block
// (input buffer, divider, reference-clock line, select mux) to the PLLs. 100000 when no reference
// clock is pinned or nothing is reached.
int HSSI_FPLAN_IMPL::lowest_refclk_reached_tx_index(const HSSI_FPLAN_INTERFACE* g, int index) {
  constexpr int k_none = 100000;
  if (g->m_channels.empty() || g->m_channels.front()->m_plls.empty()) return k_none;
  std::set<FPP_SYMBOL> kinds;
  for (const FPP_CELL* pll : g->m_channels.front()->m_plls) kinds.insert(pll->type());
  std::vector<FPP_LOCATION*> frontier;
  for (CDB_ATOM_NODE* atom : g->m_refclk_atoms) {
    FPP_CELL* cell = design()->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom->get_id()));
    FPP_LOCATION* pin = cell != nullptr ? find_user_location(cell, nullptr, nullptr, nullptr, nullptr) : nullptr;
    if (pin == nullptr) continue;
    FPP_LOCATION* cluster = pin->ancestor(HSSI_REFCLK_CLUSTER);
    if (cluster == nullptr) cluster = pin->ancestor(IO_CLUSTER);
    (cluster != nullptr ? cluster : pin)->get_descendants(FPP_NULL, frontier);
  }
  std::unordered_set<int> seen_locations, seen_nodes;
  for (const FPP_LOCATION* l : frontier) seen_locations.insert(l->id());
  std::vector<FPP_LOCATION*> plls;
  // Five blocks deep: the pin's buffer, the divider, a select mux and the PLL, with one to spare.
  for (int hop = 0; hop < 5 && !frontier.empty(); ++hop) {
    std::vector<FPP_LOCATION*> next;
    for (const FPP_LOCATION* from : frontier) {
      for (const auto& [port_unused, out] : from->port_nodes()) {
        if (!out->fanin().empty()) continue;
        std::vector<const FPP_RR_NODE*> stack(out->fanout().begin(), out->fanout().end());
        while (!stack.empty()) {
          const FPP_RR_NODE* node = stack.back();
          stack.pop_back();
          if (!seen_nodes.insert(node->id()).second) continue;
          FPP_LOCATION* to = node->location();
          if (to == nullptr) {
            stack.insert(stack.end(), node->fanout().begin(), node->fanout().end());
          } else if (seen_locations.insert(to->id()).second) {
            (kinds.count(to->type()) != 0 ? plls : next).push_back(to);
          }
        }
      }
    }
    frontier.swap(next);
  }
  int lowest = k_none;
  for (FPP_LOCATION* pll : plls) {
    std::vector<FPP_LOCATION*> reached;
    const int x = lowest_reached_tx_index(pll, reached, index);
    if (x >= 0) lowest = std::min(lowest, x);
  }
  return lowest;
}

FPP_CELL* HSSI_FPLAN_IMPL::hclk_source(const HSSI_FPLAN_CHANNEL* channel) const {
  if (channel->m_paired_cell == nullptr) return nullptr;
  std::vector<FPP_CELL*> pipes;
  channel->m_paired_cell->get_descendants(element(1884), pipes);
  if (pipes.empty()) return nullptr;
  std::vector<FPP_CELL*> sources;
  hssi_find_link_sources(pipes.front(), iport(8093), LC_PLL, oport(8347), sources);
  if (sources.empty()) hssi_find_link_sources(pipes.front(), iport(8093), FRACTIONAL_PLL, oport(8347), sources);
  return sources.empty() ? nullptr : sources.front();
}

// The outer channels of a triplet, held by two groups that each clock a PIPE interface (a hard
// IP's, or a PLL channel's), share the triplet's HCLK line: both must take it from one PLL.
void HSSI_FPLAN_IMPL::check_hclk_sharing(const std::vector<HSSI_FPLAN_CHANNEL*>& slots) {
  const auto clocks_pipe = [](const HSSI_FPLAN_INTERFACE* g) { return g != nullptr && (g->is_hip() || g->m_pll_channel >= 0); };
  for (std::size_t t = 0; 3 * t + 2 < slots.size(); ++t) {
    const HSSI_FPLAN_CHANNEL* a = slots[3 * t];
    const HSSI_FPLAN_CHANNEL* b = slots[3 * t + 2];
    if (!is_record(a) || !is_record(b) || a->m_interface == b->m_interface) continue;
    if (!clocks_pipe(a->m_interface) || !clocks_pipe(b->m_interface)) continue;
    const FPP_CELL* hclk_a = hclk_source(a);
    const FPP_CELL* hclk_b = hclk_source(b);
    if (hclk_a == nullptr || hclk_b == nullptr || hclk_a == hclk_b) continue;
    post_error(hssi_make_msg_hssi_hclk_share_hip_pipe(a->m_interface->m_ip_name, b->m_interface->m_ip_name));
    set_result(2);
  }
}

void HSSI_FPLAN_IMPL::try_master_cgb_at(HSSI_FPLAN_INTERFACE* g, FPP_LOCATION* target) {
  if (g->m_master_cgbs.size() != 1 || g->m_channels.front()->m_plls.size() != 1) return;
  FPP_CELL* cgb = g->m_master_cgbs.front();
  std::vector<FPP_LOCATION*> cgbs = target->descendants(TX_CGB);
  if (cgbs.empty() || cgbs.front()->type() != cgb->type() || cgb->location() != nullptr) return;
  std::vector<FPP_CELL*> plls;
  g->collect_master_cgb_plls(plls);
  for (const FPP_CELL* pll : plls) {
    if (pll->location() != nullptr) return;
  }
  FPP_MEMENTO_MANAGER* memento = FPP_MEMENTO_MANAGER::get_instance();
  const int handle = memento->checkpoint();
  if (cgb->place(cgbs.front())) {
    memento->commit(handle);
  } else {
    memento->undo(handle);
  }
}

bool HSSI_FPLAN_IMPL::place_hip_group(HSSI_FPLAN_INTERFACE* g, std::vector<HSSI_FPLAN_CHANNEL*>& slots, int half, int index) {
  HSSI_FPLAN_CHANNEL* first = g->m_channels.front();
  FPP_CELL* cell = first->m_cell;
  if (first->m_group != nullptr && !first->m_group->empty()) {
    if (auto* member = static_cast<FPP_CELL*>(first->m_group->front())) {
      cell = member;
      if (cell->type() != HSSI_TX_CHANNEL_CLUSTER) {
        std::vector<FPP_CELL*> tx;
        cell->get_children(HSSI_TX_CHANNEL_CLUSTER, tx);
        if (!tx.empty()) cell = tx.front();
      }
    }
  }
  const HSSI_FPLAN_LOC* strip = m_strips[static_cast<std::size_t>(index)];
  const int n = static_cast<int>(g->m_channels.size());
  for (FPP_LOCATION* location : strip->m_hip_locations) {
    if (!location->get_cells().empty()) continue;
    FPP_LOCATION* at = cell->location() != nullptr ? cell->location() : location;
    const int x = location_position(at);
    if (x + n - 1 >= half && strip->m_hip_locations.size() == 1) {
      const FPP_LOCATION* parent = at->parents().empty() ? nullptr : at->parents().front();
      const FPP_LOCATION* grandparent = parent != nullptr && !parent->parents().empty() ? parent->parents().front() : nullptr;
      const std::vector<FPP_LOCATION*> hips = grandparent != nullptr ? grandparent->descendants(PCIE_HIP) : std::vector<FPP_LOCATION*>{};
      if (!hips.empty()) post_error(hssi_make_msg_hssi_hip_not_enough_channel(std::string(hips.front()->name())));
      set_result(2);
    }
    if (cell->location() == nullptr && ((m_mode & 0x01) == 0 || !cell->place(location))) continue;
    g->m_flags |= 0x04;
    for (int s = x; s < x + n; ++s) {
      if (s >= 0 && s < static_cast<int>(slots.size())) slots[static_cast<std::size_t>(s)] = first;
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Committing a strip's floorplan

void HSSI_FPLAN_LOC::apply_floorplan(int index, HSSI_FPLAN_IMPL* impl) {
  if (impl->sticky_floorplan()) return;
  const bool separate = (impl->m_mode & 0x04) != 0;
  const int records = num_channels();
  const int limit = separate ? records / 2 : records;
  // Positions count the strip's transmit locations: with separate TX locations, record 2p of a
  // strip whose TX and RX records alternate, in general its p-th TX record.
  std::vector<FPP_LOCATION*> tx_locations;
  if (separate) {
    for (int i = 0; i < records; ++i) {
      const HSSI_FPLAN_CHANNEL* ch = get_channel(i);
      if (ch != nullptr && ch->m_direction == 2) tx_locations.push_back(ch->m_location);
    }
  }
  const auto record_location = [&](int r) -> FPP_LOCATION* {
    if (separate) {
      const int p = r / 2;
      return p >= 0 && p < static_cast<int>(tx_locations.size()) ? tx_locations[static_cast<std::size_t>(p)] : nullptr;
    }
    if (r < 0 || r >= records) return nullptr;
    const HSSI_FPLAN_CHANNEL* ch = get_channel(r);
    return ch != nullptr ? ch->m_location : nullptr;
  };
  // What the current group's walk placed (each cell with where it was before) and the pad
  // assignments it would suggest: a bonded group is committed whole or not at all.
  std::vector<std::pair<FPP_CELL*, FPP_LOCATION*>> committed;
  std::vector<std::pair<const FPP_CELL*, const FPP_LOCATION*>> suggested;
  const auto commit = [&](FPP_CELL* cell, FPP_LOCATION* location) {
    FPP_LOCATION* was = cell->location();
    if (!cell->place(location)) return false;
    committed.emplace_back(cell, was);
    return true;
  };
  const auto place = [&](FPP_CELL* cell, FPP_LOCATION* location, FPP_CELL* pad, FPP_LOCATION* pad_location) {
    if (!commit(cell, location)) return false;
    suggested.emplace_back(pad, pad_location);
    return true;
  };
  for (std::size_t i = 0; i < m_placed_groups.size() && i < m_group_positions.size(); ++i) {
    committed.clear();
    suggested.clear();
    HSSI_FPLAN_INTERFACE* g = m_placed_groups[i];
    int a = m_group_positions[i];
    if (g->m_channels.empty()) continue;
    const HSSI_FPLAN_CHANNEL* first = g->m_channels.front();
    if ((g->is_rx_only() || first->m_plls.empty()) && separate) {
      int x = 0, y0 = 0, y1 = 0;
      get_extent(x, y0, y1);
      const FPP_REGION_CONSTRAINT region(FPP_BBOX(x, y0, x + 10, y1 + 30), "");
      const auto constrain = [&](FPP_CELL* cell) {
        FPP_CELL* top = cell->top_ancestor();
        if (top->region() == nullptr || top->region()->box == FPP_BBOX::huge_box()) top->set_region(region);
      };
      for (const HSSI_FPLAN_CHANNEL* ch : g->m_channels) constrain(ch->m_cell);
      for (const CDB_ATOM_NODE* atom : g->m_refclk_atoms) {
        if (FPP_CELL* cell = impl->design()->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom->get_id()))) constrain(cell);
      }
      continue;
    }
    // A receive-only group without a position has no triplet to aim at.
    if (a < 0) continue;
    const int n = static_cast<int>(g->m_channels.size());
    if ((g->m_flags & 0x08) == 0 && g->m_master_cgbs.size() >= 4 && a == 0) a = 6;
    if (g->is_hip()) continue;
    const HSSI_FPLAN_CHANNEL* rep = g->representative();
    const bool txonly = rep->m_paired_cell == nullptr && rep->m_cell->parent() == nullptr && rep->m_direction == 2;
    const bool single = g->m_master_cgbs.size() == 1;
    int c = g->count_plls_of_type(impl->CDR_PLL);
    int d = a + n / 2;
    if (d % 3 == 0) d += 1;
    if (d % 3 == 2) d -= 1;
    if (FPP_LOCATION* target = impl->get_triplet_location(index, d)) impl->set_group_target_location(g, target);
    const int mc = g->m_master_channel;
    FPP_CELL* master_cell = mc >= 0 && mc < n ? g->m_channels[static_cast<std::size_t>(mc)]->m_cell : nullptr;
    // The cell that the walk places for channel j: the bonded group's cell when the group's list
    // is used, a duplex channel cluster by its transmit channel.
    const auto walk_cell = [&](const HSSI_DESIGN_ELEMENT_GROUP* cells, int j) {
      FPP_CELL* cell = g->m_channels[static_cast<std::size_t>(j)]->m_cell;
      if (cells != nullptr && j < static_cast<int>(cells->size())) {
        if (auto* member = static_cast<FPP_CELL*>((*cells)[static_cast<std::size_t>(j)])) {
          cell = member;
          if (cell->type() == impl->HSSI_DUPLEX_CHANNEL_CLUSTER) {
            if (FPP_CELL* tx = cell->descendant(impl->HSSI_TX_CHANNEL_CLUSTER)) cell = tx;
          }
        }
      }
      return cell;
    };
    // Where PCS-bonded channels must be constrained in their chain's order (no PMA AUX blocks), a
    // group without CDR PLLs whose chain holds the master channel is laid out in that order from
    // its first position, the master with the others, so that the same pins given as assignments
    // pass that rule. The devices bond upward, so a master below its slaves still clocks them.
    bool chain_order = false;
    if (master_cell != nullptr && !impl->pma_aux_mode() && c == 0 && first->m_group != nullptr) {
      for (int j = 0; j < n && !chain_order; ++j) chain_order = walk_cell(first->m_group, j) == master_cell;
    }
    // Whether the walk left a channel of the group without a place: it stopped at the strip's end
    // before the channel, or placing a channel failed.
    bool unfinished = false;
    if (master_cell != nullptr && !chain_order) {
      FPP_LOCATION* location = record_location(2 * d);
      FPP_LOCATION* pad_location = location != nullptr ? impl->find_positive_pad_location(location) : nullptr;
      FPP_CELL* pad = impl->find_positive_pad_cell(master_cell);
      if (pad_location != nullptr && pad != nullptr && !place(master_cell, location, pad, pad_location)) unfinished = true;
      if (single && c > 0 && location != nullptr && !first->m_plls.empty()) {
        // The CDR PLL that feeds the master CGB goes next to the group.
        std::vector<FPP_LOCATION*> found;
        if (FPP_LOCATION* cgb = location->child(impl->TX_CGB)) {
          impl->trace_rr_from_location_type(cgb, iport(6801), element(1851), oport(6890), found, false);
        }
        // The CGB's clock inputs are one rotation group in the placer's graph, so the trace also
        // meets every CDR PLL on the strip's x6 line: only those of the master's triplet are beside
        // the group.
        const auto outside_triplet = [&](FPP_LOCATION* pll) {
          FPP_LOCATION* rx = pll->ancestor(impl->HSSI_RX_CHANNEL_CLUSTER);
          FPP_LOCATION* tx = rx != nullptr ? impl->find_paired_channel_location(rx) : nullptr;
          const int x = tx != nullptr ? impl->get_tx_location_index(tx) : -1;
          return x < 0 || x / 3 != d / 3;
        };
        found.erase(std::remove_if(found.begin(), found.end(), outside_triplet), found.end());
        if (found.size() >= 2) {
          FPP_LOCATION* partner = impl->find_paired_channel_location(location);
          // A master channel without a receiver leaves its own receive side free: its PLL goes
          // there, and the group keeps its place around the master's position (a dummy channel
          // that took the master CGB, placed between the channels it joins).
          const bool own_receiver_free = g->m_channels[static_cast<std::size_t>(mc)]->m_paired_cell == nullptr;
          const auto on_partner = [&](FPP_LOCATION* pll) { return partner != nullptr && pll->ancestor(impl->HSSI_RX_CHANNEL_CLUSTER) == partner; };
          FPP_LOCATION* chosen = found[0];
          if (own_receiver_free) {
            const auto it = std::find_if(found.begin(), found.end(), on_partner);
            if (it != found.end()) chosen = *it;
          } else if (on_partner(found[0])) {
            chosen = found[1];
          }
          commit(first->m_plls.front(), chosen);
          FPP_LOCATION* rx = chosen->ancestor(impl->HSSI_RX_CHANNEL_CLUSTER);
          FPP_LOCATION* tx = rx != nullptr ? impl->find_paired_channel_location(rx) : nullptr;
          const int x = tx != nullptr ? impl->get_tx_location_index(tx) : -1;
          if (x >= 0 && a - 1 + n >= x && !on_partner(chosen)) a = x + 1;
          c = 0;
        }
      }
    }
    if (txonly) c = 0;
    const HSSI_DESIGN_ELEMENT_GROUP* cells = c == 0 ? first->m_group : nullptr;
    int p = a, r = 2 * a, left = c;
    for (int j = 0; j < n; ++j) {
      const HSSI_FPLAN_CHANNEL* ch = g->m_channels[static_cast<std::size_t>(j)];
      if ((ch->m_flags & 0x08) != 0) continue;
      if (p == d && mc >= 0 && !chain_order) {
        ++p;
        r += 2;
      }
      const int t = p % 6;
      if (t == 0) left = txonly ? 0 : (g->m_master_cgbs.empty() ? c : left);
      if (left > 0 && (t == 1 || t == 4)) {
        ++p;
        r += 2;
        --left;
      }
      if (p >= limit) {
        unfinished = true;
        break;
      }
      FPP_CELL* cell = walk_cell(cells, j);
      if (master_cell != nullptr && cell == master_cell && !chain_order) continue;
      FPP_LOCATION* location = record_location(separate ? r : p);
      // A taken location (for a group with master CGBs), or a site of another kind that the
      // numbering counts (an ATT channel), passes to the next position.
      if (location != nullptr && ((!location->get_cells().empty() && !g->m_master_cgbs.empty()) || location->type() != cell->type())) {
        ++p;
        r += 2;
        location = record_location(separate ? r : p);
      }
      FPP_CELL* pad = impl->find_positive_pad_cell(cell);
      if (pad != nullptr && location != nullptr) {
        FPP_LOCATION* pad_location = impl->find_positive_pad_location(location);
        if (PCC_MODULE::get_atom_from_fpp_cell(pad) != nullptr && pad_location != nullptr && !place(cell, location, pad, pad_location)) unfinished = true;
      }
      ++p;
      r += 2;
    }
    // A bonded group that the walk could not finish (the strip's end came first, or a channel found
    // no place) would leave the placer only places around the part placed, and no contiguous one
    // may be among them: none of it is committed, and the placer places the whole group, where it
    // keeps a bonded group's channels contiguous (the TERMOLAV design step's directive). Without
    // that rule the part committed is the group's only guide.
    if (first->m_group != nullptr && unfinished &&
        fpp_directive_type2bool_get(impl->design(), FPP_PLACER::MACROCELL_CONTIGUOUS, impl->HSSI_CHANNEL_BONDED_GROUP)) {
      for (auto it = committed.rbegin(); it != committed.rend(); ++it) it->first->place(it->second);
      continue;
    }
    if ((impl->m_options & 0x20) != 0) {
      for (const auto& [pad, pad_location] : suggested) impl->print_location_assignment(pad->name(), pad_location);
    }
  }
}
