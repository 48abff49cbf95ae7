// Strip distribution and fit: which strip each reference-clock group goes to, whether a
// reference-clock group fits a strip and its PMA AUX blocks, the triplet-sharing estimate and the
// supply-voltage rule. A strip keeps the usage of the groups assigned to it, so that a fit test
// adds only the candidate's groups.
#include <algorithm>

#include "host/base/cfg.h"
#include "host/device/dev_device.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_error_message_fit"

namespace {

bool has_channels(const HSSI_FPLAN_USAGE& u) { return u.m_tx_channels != 0 || u.m_rx_channels != 0; }

// Adds u's counters into total as HSSI_FPLAN_USAGE::add does, with the PLL ids that total counts
// in `known` and `added` (hashed, so that a strip's sum costs its groups' PLLs, not their square);
// new ids go into `added`. The id list of total is not kept.
void add_counters(HSSI_FPLAN_USAGE& total, const HSSI_FPLAN_USAGE& u, const std::unordered_set<int>& known, std::unordered_set<int>& added,
                  const HSSI_FPLAN_IMPL* impl) {
  // The plain sums come first and count a PLL shared between groups once per group; the loop below
  // takes the duplicates back. m_triplets has no such correction and stays the sum over the
  // groups.
  total.m_tx_channels += u.m_tx_channels;
  total.m_rx_channels += u.m_rx_channels;
  total.m_tx_att_channels += u.m_tx_att_channels;
  total.m_rx_att_channels += u.m_rx_att_channels;
  total.m_cmu_plls += u.m_cmu_plls;
  total.m_lc_plls += u.m_lc_plls;
  total.m_fplls += u.m_fplls;
  total.m_hips += u.m_hips;
  total.m_triplets += u.m_triplets;
  // The first nonzero flag wins, so later groups cannot change it.
  if (total.m_rj_flag == 0) total.m_rj_flag = u.m_rj_flag;
  const auto lower = [](int& counter) { counter = std::max(0, counter - 1); };
  for (std::size_t i = 0; i < u.m_ids.size(); ++i) {
    // `known` is only read, so a fit test can pass the strip's own id set and collect the
    // candidate's ids apart. An id new to both sets keeps its count.
    if (!known.count(u.m_ids[i]) && added.insert(u.m_ids[i]).second) continue;
    // m_pll_cells runs parallel to m_ids but may be shorter; an id without a cell falls to the
    // last branch and lowers the fPLL count.
    const FPP_CELL* cell = i < u.m_pll_cells.size() ? u.m_pll_cells[i] : nullptr;
    // A repeated CDR PLL gives back a transmit and a receive channel along with its CMU PLL count.
    // Two groups of 3 transmit channels sharing one such PLL sum to 6 and are lowered to 5.
    if (cell != nullptr && cell->type() == impl->CDR_PLL) {
      lower(total.m_tx_channels);
      lower(total.m_rx_channels);
      lower(total.m_cmu_plls);
    } else if (cell != nullptr && cell->type() == impl->LC_PLL) {
      lower(total.m_lc_plls);
    } else {
      lower(total.m_fplls);
    }
  }
}

// Unlike the strip's m_total, a merge total is a full copy that keeps its id list, so that add()
// can still recognise PLLs it already counts.
void add_to_merge_total(std::map<int, HSSI_FPLAN_USAGE>& totals, int id, const HSSI_FPLAN_USAGE& u) {
  auto it = totals.find(id);
  if (it == totals.end()) {
    totals.emplace(id, u);
  } else {
    it->second.add(u);
  }
}

// FXMM sharing order: ascending FXMM key, transmitting before receive-only, hard IP first,
// bonded first, more channels first.
bool fxmm_sharing_less(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) {
  // The unsigned comparison puts negative keys after all others: -1 becomes the largest 64-bit
  // value.
  const uint64_t ka = static_cast<uint64_t>(a->fxmm_key()), kb = static_cast<uint64_t>(b->fxmm_key());
  if (ka != kb) return ka < kb;
  const bool ra = a->get_direction() == 1, rb = b->get_direction() == 1;
  if (ra != rb) return rb;
  if (a->is_hip() != b->is_hip()) return a->is_hip();
  if (a->is_bonded() != b->is_bonded()) return a->is_bonded();
  // Equal sizes compare false, as a strict order requires; the stable sort then leaves such groups
  // in the order they were collected.
  return a->m_channels.size() > b->m_channels.size();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Group and strip state

int HSSI_FPLAN_INTERFACE::pma_aux_merge_id() const {
  const HSSI_FPLAN_CHANNEL* key = key_channel();
  return key != nullptr ? key->m_pma_aux_merge_id : -1;
}

// Both a missing receive/transmit partner and a missing parent cell are required, so a receive
// channel inside a larger cluster does not count as receive-only. A group without a representative
// gives false.
bool HSSI_FPLAN_INTERFACE::is_rx_only() const {
  const HSSI_FPLAN_CHANNEL* rep = representative();
  return rep != nullptr && rep->m_paired_cell == nullptr && rep->m_cell->parent() == nullptr && rep->m_direction == 1;
}

// Each group is judged by the cell of its last channel alone. Only two stated values that differ
// are a conflict; an empty group, or a supply that one side does not state, is compatible with
// anything.
bool HSSI_FPLAN_INTERFACE::same_supply_voltages(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) {
  if (a->m_channels.empty() || b->m_channels.empty()) return true;
  const FPP_CELL* ca = a->m_channels.back()->m_cell;
  const FPP_CELL* cb = b->m_channels.back()->m_cell;
  // The first value of the cell's requirement of the supply, or none.
  const auto first_value = [](const FPP_CELL* cell, FPP_SYMBOL type, FPP_VAL& out) {
    for (const FPP_REQUIREMENT& r : cell->requirements()) {
      if (r.name != type) continue;
      // When a requirement carries a list, its first entry is compared and the single value is
      // ignored.
      out = r.values.empty() ? r.value : FPP_VAL(r.values.front());
      return true;
    }
    return false;
  };
  for (int supply : {21, 22, 23}) {
    const char* name = astr_get_debug_string(static_cast<DEV_POWER_SUPPLY_ENUM>(supply));
    if (name == nullptr || *name == '\0') continue;
    const FPP_SYMBOL type = FPP_SYMBOL::use(name);
    FPP_VAL va, vb;
    if (first_value(ca, type, va) && first_value(cb, type, vb) && va != vb) return false;
  }
  return true;
}

// These fields must be reset together: m_total is only correct with the ids in m_total_ids, which
// decide whether a later PLL is a duplicate. The groups' m_placed flags are not touched here; the
// distribution resets them itself.
void HSSI_FPLAN_LOC::clear_assignments() {
  m_assigned_refclk_groups.clear();
  m_total = HSSI_FPLAN_USAGE();
  m_total_ids.clear();
  m_merge_totals.clear();
  m_first_group = nullptr;
}

// Appends to `out` in assignment order without clearing it; a merge_id of -1 selects all assigned
// groups.
void HSSI_FPLAN_LOC::collect_interfaces(std::vector<HSSI_FPLAN_INTERFACE*>& out, int merge_id) const {
  for (const HSSI_REFCLK_TO_INTERFACE* r : m_assigned_refclk_groups) {
    for (HSSI_FPLAN_INTERFACE* g : r->m_interfaces) {
      if (merge_id == -1 || g->pma_aux_merge_id() == merge_id) out.push_back(g);
    }
  }
}

// Returns 0 when the usage does not fit, 1 when it does, and 2 when only the triplets exceed the
// capacity, which the caller may still resolve by sharing.
int HSSI_FPLAN_LOC::fits_usage(const HSSI_FPLAN_USAGE& usage, bool half) const {
  int b = num_channels();
  // Half mode: transmit and receive records alternate; a strip with more ATT channels than half
  // its records has no room for others (never a negative capacity).
  if (half) b = std::max(0, b / 2 - m_tx_att_count);
  if (usage.m_tx_channels > b || usage.m_rx_channels > b) return 0;
  if (usage.m_hips > static_cast<int>(m_hip_locations.size())) return 0;
  if (usage.m_tx_att_channels > m_tx_att_count || usage.m_rx_att_channels > m_tx_att_count) return 0;
  // The triplet capacity, also used as the limit for LC and fractional PLLs. With 12 alternating
  // records and 2 ATT channels, b is 6 - 2 = 4 and e is (4 + 8) / 3 = 4.
  const int e = (b + 4 * m_tx_att_count) / 3;
  if (usage.m_lc_plls > e || usage.m_fplls > e) return 0;
  return e < usage.m_triplets ? 2 : 1;
}

// Computed once per group and kept until detail_floorplan clears the cache, so a group must not
// change its channels or PLLs in between. Callers hold two returned references at once, which
// requires a cache whose elements do not move on insertion.
const HSSI_FPLAN_USAGE& HSSI_FPLAN_IMPL::usage_of(const HSSI_FPLAN_INTERFACE* group) {
  auto it = m_usage_cache.find(group);
  if (it != m_usage_cache.end()) return it->second;
  HSSI_FPLAN_USAGE usage;
  get_interface_usage(group, usage);
  return m_usage_cache.emplace(group, std::move(usage)).first->second;
}

// The one place where a group enters a strip: list, totals, ids and merge totals have to advance
// together, because check_pma_aux_capacity relies on them instead of summing the assigned groups
// again.
void HSSI_FPLAN_IMPL::assign_to_strip(HSSI_FPLAN_LOC* strip, HSSI_REFCLK_TO_INTERFACE* group) {
  strip->m_assigned_refclk_groups.push_back(group);
  group->m_placed = true;
  for (HSSI_FPLAN_INTERFACE* g : group->m_interfaces) {
    const HSSI_FPLAN_USAGE& u = usage_of(g);
    static const std::unordered_set<int> k_none;
    add_counters(strip->m_total, u, k_none, strip->m_total_ids, this);
    // A group without channels claims no PMA AUX block, so it must not add a merge id.
    if (has_channels(u)) add_to_merge_total(strip->m_merge_totals, g->pma_aux_merge_id(), u);
    // The first group stands for the whole strip in the supply-voltage test.
    if (strip->m_first_group == nullptr) strip->m_first_group = g;
  }
}

// ---------------------------------------------------------------------------------------------
// Distribution over the strips

void HSSI_FPLAN_IMPL::assign_refclk_groups_to_strips(std::vector<HSSI_REFCLK_TO_INTERFACE*>& groups) {
  const auto assign_fixed = [&] {
    // All flags are cleared before any group is looked at, since a flag left from an earlier pass
    // would make the loops below skip a group that no strip holds.
    for (HSSI_REFCLK_TO_INTERFACE* r : groups) r->m_placed = false;
    for (HSSI_REFCLK_TO_INTERFACE* r : groups) {
      // A group with a pinned reference clock goes to its side without a capacity test; its usage
      // then counts against the groups tested later.
      const int side = get_refclk_group_strip(r);
      if (side >= 0 && side < static_cast<int>(m_strips.size())) assign_to_strip(m_strips[static_cast<std::size_t>(side)], r);
    }
  };
  const auto clear = [&] {
    for (HSSI_FPLAN_LOC* strip : m_strips) {
      strip->clear_assignments();
      strip->m_placed_groups.clear();
      strip->m_group_positions.clear();
    }
  };
  clear();
  assign_fixed();
  // First pass: each remaining group takes the first strip with room. One group without a strip
  // abandons the whole pass, and the distribution starts again from empty strips.
  bool first_pass = true;
  for (HSSI_REFCLK_TO_INTERFACE* r : groups) {
    if (r->m_placed) continue;
    HSSI_FPLAN_LOC* chosen = nullptr;
    for (HSSI_FPLAN_LOC* strip : m_strips) {
      if (check_pma_aux_capacity(strip, r) != 0) {
        chosen = strip;
        break;
      }
    }
    if (chosen == nullptr) {
      first_pass = false;
      break;
    }
    assign_to_strip(chosen, r);
  }
  if (first_pass) return;
  // Fallback: every group in turn, on the strip with the smaller transmit load.
  clear();
  assign_fixed();
  std::size_t cursor = 0;
  for (HSSI_REFCLK_TO_INTERFACE* r : groups) {
    if (r->m_placed) continue;
    if (m_strips.empty()) {
      set_result(1);
      return;
    }
    if (m_strips.size() >= 2) {
      // Only the next strip is compared, and a tie keeps the current one: loads 0 and 0 stay on
      // strip 0, loads 6 and 0 move to strip 1.
      const std::size_t next = (cursor + 1) % m_strips.size();
      if (m_strips[next]->get_tx_load() < m_strips[cursor]->get_tx_load()) cursor = next;
    }
    if (check_pma_aux_capacity(m_strips[cursor], r) == 0) {
      // No other strip is tried here. The groups assigned so far stay, but detail_floorplan lays
      // out strips only while m_result is 0.
      set_result(1);
      return;
    }
    assign_to_strip(m_strips[cursor], r);
  }
}

// Returns 0 for the left strip, 1 for the right one and -1 when no pin decides. The first atom
// with a known side settles it, and m_placed is set whenever a side is returned.
int HSSI_FPLAN_IMPL::get_refclk_group_strip(HSSI_REFCLK_TO_INTERFACE* group) {
  for (CDB_ATOM_NODE* atom : group->m_refclk_atoms) {
    auto it = m_pin_side.find(static_cast<int>(atom->get_id()));
    if (it == m_pin_side.end()) {
      // An RJ group goes to strip 0 at its first atom without a known side; its later atoms are
      // not consulted.
      if (group->m_usage.m_rj_flag != 0) {
        group->m_placed = true;
        return 0;
      }
      continue;
    }
    group->m_placed = true;
    // The left strip is the one at x 0, or the column of the floorplan's first strip; a
    // floorplan of one strip has no right side.
    int left_x = 0, y0 = 0, y1 = 0;
    if (!m_strips.empty()) m_strips.front()->get_extent(left_x, y0, y1);
    if (it->second == 0 || it->second == left_x || m_strips.size() < 2) return 0;
    // The message says the right side has no RJ location: it is posted only when that holds.
    if (group->m_usage.m_rj_flag != 0 && !right_strip_has_rj()) report_illegal_rj_side(group, atom->get_string_hpath());
    return 1;
  }
  return -1;
}

void HSSI_FPLAN_IMPL::report_illegal_rj_side(HSSI_REFCLK_TO_INTERFACE* group, const std::string& pin) {
  // One message is enough: the loop stops at the first RJ group that has a channel to name, while
  // the result is set even if none is found.
  for (const HSSI_FPLAN_INTERFACE* g : group->m_interfaces) {
    if (!g->is_rj() || g->m_channels.empty()) continue;
    post_error(hssi_make_msg_hssi_illegal_rj_side(pin, g->m_channels.front()->m_name));
    break;
  }
  set_result(2);
}

// ---------------------------------------------------------------------------------------------
// Fit of one reference-clock group

int HSSI_FPLAN_IMPL::check_pma_aux_capacity(HSSI_FPLAN_LOC* strip, HSSI_REFCLK_TO_INTERFACE* candidate) {
  // Differing directions of the first two records mark a strip whose transmit and receive records
  // alternate, so that only half of them count for either direction.
  const int n = strip->num_channels();
  const bool half = n >= 2 && strip->get_channel(0) != nullptr && strip->get_channel(1) != nullptr &&
                    strip->get_channel(0)->m_direction != strip->get_channel(1)->m_direction;
  // The strip's kept totals with the candidate's groups added.
  HSSI_FPLAN_USAGE total = strip->m_total;  // counters only: its id list is not kept
  std::unordered_set<int> added;
  std::map<int, HSSI_FPLAN_USAGE> candidate_totals;
  const HSSI_FPLAN_INTERFACE* candidate_first = nullptr;
  for (const HSSI_FPLAN_INTERFACE* g : candidate->m_interfaces) {
    const HSSI_FPLAN_USAGE& u = usage_of(g);
    add_counters(total, u, strip->m_total_ids, added, this);
    if (has_channels(u)) add_to_merge_total(candidate_totals, g->pma_aux_merge_id(), u);
    if (candidate_first == nullptr) candidate_first = g;
  }
  if (candidate_first != nullptr) {
    // On an empty strip the candidate is compared with itself and passes.
    const HSSI_FPLAN_INTERFACE* strip_first = strip->m_first_group != nullptr ? strip->m_first_group : candidate_first;
    if (!HSSI_FPLAN_INTERFACE::same_supply_voltages(strip_first, candidate_first)) return 0;
  }
  int b = strip->fits_usage(total, half);
  if (b == 0) return 0;
  // The strip's triplets: 12 records give 4, or 2 when they alternate.
  const int t = n / (half ? 6 : 3);
  if (b == 2) {
    // A strip with its own channel locations is decided by actually building the packs, and that
    // answer is final. The packs are deleted on success and failure alike.
    if (!strip->m_channels.empty()) {
      std::vector<HSSI_FPLAN_PACK*> packs;
      const bool fits = strip->build_packs(candidate, packs, this);
      delete_packs(packs);
      return fits ? 1 : 0;
    }
    // The candidate is lent to the strip for the estimate, which reads only this list; the totals
    // are not updated, so it must be popped before any return.
    strip->m_assigned_refclk_groups.push_back(candidate);
    const int shared = estimate_shared_triplets(strip, nullptr, m_shared_fxmm_pairs, t);
    strip->m_assigned_refclk_groups.pop_back();
    // Sharing has to save at least the excess: 10 triplets on a strip of 8 need 2 shared.
    if (shared < total.m_triplets - t) return 0;
  }
  if (strip->m_children.empty()) return 1;
  const std::size_t blocks = strip->m_children.size();
  // Counts the distinct merge ids of strip and candidate together. Each needs a block of its own,
  // so more ids than blocks fail; with a block to spare the group is accepted without a test per
  // block.
  std::size_t keys = strip->m_merge_totals.size();
  for (const auto& entry : candidate_totals) {
    if (!strip->m_merge_totals.count(entry.first)) ++keys;
  }
  if (keys > blocks) return 0;
  if (keys < blocks) return 1;
  // As many merge ids as blocks: id i against block i, else against the blocks in reverse.
  std::map<int, HSSI_FPLAN_USAGE> merged = candidate_totals;
  for (auto& [id, u] : merged) {
    auto it = strip->m_merge_totals.find(id);
    if (it == strip->m_merge_totals.end()) continue;
    // The sum is built on a copy, since the strip's kept total must not change during a test.
    HSSI_FPLAN_USAGE sum = it->second;
    sum.add(u);
    u = std::move(sum);
  }
  std::vector<const HSSI_FPLAN_USAGE*> keyed;
  auto own = strip->m_merge_totals.begin();
  auto extra = merged.begin();
  // Merges the two id-ordered maps into one list, taking the combined sum where both have an id:
  // strip ids 1 and 3 with candidate id 3 give the strip's 1, then the sum for 3. The list ends up
  // with one entry per block, so keyed[i] below is in range.
  while (own != strip->m_merge_totals.end() || extra != merged.end()) {
    if (extra == merged.end() || (own != strip->m_merge_totals.end() && own->first < extra->first)) {
      keyed.push_back(&own->second);
      ++own;
    } else {
      if (own != strip->m_merge_totals.end() && own->first == extra->first) ++own;
      keyed.push_back(&extra->second);
      ++extra;
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < blocks; ++i) {
      const HSSI_FPLAN_LOC* block = strip->m_children[pass == 0 ? i : blocks - 1 - i];
      b = block->fits_usage(*keyed[i], true);
      if (b == 0) break;
    }
    if (b != 0) break;
  }
  // Holds the last block's result: 0 when both orders failed, otherwise 1 or 2, which callers both
  // take as a fit.
  return b;
}

// Estimates how many triplets the strip's groups can save by sharing, and records in `pairs` the
// groups that share one; floorplan_strip later places such partners directly after each other.
int HSSI_FPLAN_IMPL::estimate_shared_triplets(HSSI_FPLAN_LOC* strip, HSSI_REFCLK_TO_INTERFACE* candidate,
                                              std::map<int64_t, std::vector<HSSI_FPLAN_INTERFACE*>>& pairs, int t) {
  std::vector<HSSI_FPLAN_INTERFACE*> groups;
  std::set<const HSSI_FPLAN_INTERFACE*> seen;
  int s = 0;
  const auto collect = [&](const HSSI_REFCLK_TO_INTERFACE* r) {
    for (HSSI_FPLAN_INTERFACE* g : r->m_interfaces) {
      // A group can hang on several reference clocks but occupies its channels once.
      if (!seen.insert(g).second) continue;
      groups.push_back(g);
      s += g->count_plls_of_type(CDR_PLL);
    }
  };
  for (const HSSI_REFCLK_TO_INTERFACE* r : strip->m_assigned_refclk_groups) collect(r);
  if (candidate != nullptr) collect(candidate);
  std::stable_sort(groups.begin(), groups.end(), fxmm_sharing_less);
  int k = groups.empty() ? 0 : 1;
  for (std::size_t i = 1; i < groups.size(); ++i) {
    if (groups[i]->fxmm_key() != groups[i - 1]->fxmm_key()) ++k;
  }
  // With one FXMM key and no CDR PLL, the caller's test passes up to a total of 3 * t triplets.
  if (k == 1 && s == 0) return 2 * t;
  if (k == 1) {
    // Groups that fill the strip's triplets leave free slots in their six-packs; the others must
    // fit into those.
    std::vector<int> free_slots;
    std::size_t i = 0;
    int sum = 0;
    for (; i < groups.size(); ++i) {
      const HSSI_FPLAN_USAGE& u = usage_of(groups[i]);
      if (sum + u.m_triplets > t) break;
      sum += u.m_triplets;
      // 4 transmit channels leave 2 slots; a multiple of six enters 6.
      free_slots.push_back(6 - u.m_tx_channels % 6);
    }
    // Smallest gaps are used first, and the cursor never goes back, so each gap serves one group
    // at most.
    std::sort(free_slots.begin(), free_slots.end());
    std::size_t cursor = 0;
    for (; i < groups.size(); ++i) {
      const HSSI_FPLAN_INTERFACE* g = groups[i];
      const int tx = usage_of(g).m_tx_channels;
      const int cdr = g->count_plls_of_type(CDR_PLL);
      if (cdr == 1 && tx == 1) continue;
      // Needs one gap of exactly 2 for every transmit channel but the first; gaps of other sizes
      // passed on the way are used up.
      if (cdr == 1) {
        int twos = 0;
        while (twos < tx - 1) {
          if (cursor >= free_slots.size()) return 0;
          if (free_slots[cursor++] == 2) ++twos;
        }
      } else if (cdr == 0) {
        // Whole six-packs need no gap, only the remainder does: 8 channels leave 2, which gaps of
        // 1 and 4 cover.
        int rest = tx % 6;
        while (rest >= 1) {
          if (cursor >= free_slots.size()) return 0;
          rest -= free_slots[cursor++];
        }
      }
    }
    return 8;
  }
  int answer = 0;
  std::size_t i = 1;
  while (i < groups.size()) {
    HSSI_FPLAN_INTERFACE* g = groups[i];
    HSSI_FPLAN_INTERFACE* p = groups[i - 1];
    bool paired = false;
    if (g->fxmm_key() == p->fxmm_key()) {
      const HSSI_FPLAN_USAGE& ug = usage_of(g);
      const HSSI_FPLAN_USAGE& up = usage_of(p);
      const int u = ug.m_tx_channels, r = up.m_tx_channels;
      // A group without transmit channels saves all its triplets beside a neighbour of the same
      // key. It is not recorded in `pairs`.
      if (u == 0 && ug.m_rx_channels > 0) {
        answer += ug.m_triplets;
        // The partly filled triplets of both groups must fit into one: 4 and 5 channels leave 1 +
        // 2 = 3 and share, 5 and 5 leave 4 and do not. If both groups together fill no more than
        // one triplet, they may also bring at most one LC and one fractional PLL between them.
        paired = true;
      } else if (u != 0 && r != 0 && u % 3 != 0 && r % 3 != 0 && u % 3 + r % 3 <= 3 &&
                 (u + r > 3 || (ug.m_lc_plls + up.m_lc_plls <= 1 && ug.m_fplls + up.m_fplls <= 1))) {
        pairs[g->fxmm_key()] = {p, g};
        ++answer;
        paired = true;
      }
    }
    // Skipping two after a match keeps a group from being counted in a second pair.
    i += paired ? 2 : 1;
  }
  return answer;
}
