// Packs: on a strip that holds its channel locations itself, groups whose channels do not fill
// whole triplets are paired so that they share triplets and six-packs within a six-pack's PLL
// limits; the packs are then laid out along the strip. Every group usage comes from the
// floorplanner's cache and every pack keeps the usage of its groups, so a pack test costs the
// size of two usages, not a walk over the groups.
#include <algorithm>

#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_utils.h"

// Turns the reference-clock groups of a strip into packs and gives every group in them a position.
// build_packs sorts the groups into lists by kind, lets make_pack choose partners, merges or
// splits packs, and compares the triplets used with the strip's capacity. assign_pack_positions
// then works on the finished packs, because it reads their usage, triplet count and group order.
// Packs are raw pointers held in the caller's vector: merging frees the pack taken in, and
// delete_packs frees what remains. The groups are only referenced, never freed here.
#define HSSI_SOURCE "periph/hssi/hssi_error_message_pack"

namespace {

bool is_xn(const HSSI_FPLAN_INTERFACE* g) { return !g->m_master_cgbs.empty(); }
// Every group that passes this test also passes is_xn, so code that tells the two kinds apart has
// to ask this question first.
bool is_multi_cgb(const HSSI_FPLAN_INTERFACE* g) { return g->m_master_cgbs.size() >= 2; }
int channel_count(const HSSI_FPLAN_INTERFACE* g) { return static_cast<int>(g->m_channels.size()); }
int cdr_count(const HSSI_FPLAN_INTERFACE* g) { return g->count_plls_of_type(g->m_impl->CDR_PLL); }
// A missing run counts as zero, which lets callers ask for both end runs without checking how many
// were filled in.
int run_size(const std::vector<int>& runs, std::size_t h) { return h < runs.size() ? runs[h] : 0; }

// Removes list[i], keeping the order of the rest.
template <typename T>
T take(std::vector<T>& list, std::size_t i) {
  T item = list[i];
  // Erasing moves the later elements down by one, so any index above i that a caller still holds
  // is out of date afterwards.
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  return item;
}

// Merge pass: each pack takes in the later packs it can merge with, last first.
void merge_pass(std::vector<HSSI_FPLAN_PACK*>& packs, bool strict, HSSI_FPLAN_IMPL* impl) {
  for (std::size_t i = 0; i < packs.size(); ++i) {
    // Going from the back keeps the indexes still to be visited valid when an element is erased.
    // Each merge also enlarges packs[i], so the next test already sees the combined usage.
    for (std::size_t j = packs.size() - 1; j > i; --j) {
      if (!packs[i]->can_merge(packs[j], strict, impl)) continue;
      HSSI_FPLAN_PACK* other = take(packs, j);
      packs[i]->merge(other, impl);
    }
  }
}

int total_triplets(const std::vector<HSSI_FPLAN_PACK*>& packs) {
  int total = 0;
  for (const HSSI_FPLAN_PACK* p : packs) total += p->m_triplets;
  return total;
}

}  // namespace

void delete_packs(std::vector<HSSI_FPLAN_PACK*>& packs) {
  // hssi_delete frees the packs only; the vector is emptied afterwards so that the caller keeps no
  // pointers to freed packs.
  for (HSSI_FPLAN_PACK*& p : packs) hssi_delete(p);
  packs.clear();
}

// ---------------------------------------------------------------------------------------------
// Packs

void HSSI_FPLAN_PACK::add_group(HSSI_FPLAN_INTERFACE* group, HSSI_FPLAN_IMPL* impl) {
  m_groups.push_back(group);
  m_usage.add(impl->usage_of(group));
  if (is_xn(group)) ++m_bonded;
}

bool HSSI_FPLAN_PACK::can_merge(const HSSI_FPLAN_PACK* other, bool strict, HSSI_FPLAN_IMPL* /*impl*/) const {
  // A pack without bonded groups whose channels already fill whole six-packs takes nothing in.
  // Zero channels also pass the modulo test, so an empty pack is refused as well. Only this pack
  // is tested, so the result can depend on which side asks.
  if (m_usage.m_tx_channels % 6 == 0 && m_bonded == 0) return false;
  HSSI_FPLAN_USAGE u = m_usage;
  u.add(other->m_usage);
  const int bonded = m_bonded + other->m_bonded;
  // Despite its name, strict loosens the rule: with it set, two or more bonded groups may share a
  // pack. More than six channels are accepted only when a bonded group is present, so unbonded
  // packs of 4 and 2 channels can merge while 4 and 3 cannot.
  if (!((bonded < 2 || strict) && (u.m_tx_channels < 7 || bonded >= 1))) return false;
  if (bonded == 0) return u.m_lc_plls <= 2 && u.m_cmu_plls <= 2 && u.m_fplls <= 2;
  // With a bonded group the limits are those of two six-packs, twice the values used for unbonded
  // packs.
  return u.m_tx_channels <= 12 && u.m_lc_plls <= 4 && u.m_cmu_plls <= 4 && u.m_fplls <= 4;
}

void HSSI_FPLAN_PACK::merge(HSSI_FPLAN_PACK* other, HSSI_FPLAN_IMPL* impl) {
  for (HSSI_FPLAN_INTERFACE* g : other->m_groups) m_groups.push_back(g);
  m_usage.add(other->m_usage);
  m_bonded += other->m_bonded;
  // The other pack is freed once its groups, usage and bonded count have been taken over; the
  // caller must already have removed it from its list and must not use it again.
  hssi_delete(other);
  int idle = 0;
  for (const HSSI_FPLAN_INTERFACE* g : m_groups) idle += g->count_shared_fxmm_channels();
  // Shared FXMM channels need no place of their own. With 7 channels of which 1 is shared, (7 - 1
  // + 2) / 3 gives 2 triplets, where all 7 would need 3. The lower bound keeps the count from
  // going negative.
  m_triplets = std::max(0, (m_usage.m_tx_channels - idle + 2) / 3);
  m_rj_flag = m_usage.m_rj_flag;
  if (m_bonded == 0) return;
  // Bonded groups go where the unbonded ones would overflow one six-pack.
  std::vector<HSSI_FPLAN_INTERFACE*> ordered;
  std::vector<HSSI_FPLAN_INTERFACE*> bonded;
  for (HSSI_FPLAN_INTERFACE* g : m_groups) {
    if (is_xn(g)) bonded.push_back(g);
  }
  bool bonded_placed = false;
  HSSI_FPLAN_USAGE running;
  for (HSSI_FPLAN_INTERFACE* g : m_groups) {
    if (is_xn(g)) continue;
    running.add(impl->usage_of(g));
    // With unbonded groups of 4 and 3 channels the running count reaches 7 at the second one, so
    // the bonded groups are put between the two. When no limit is crossed they go to the end.
    if (!bonded_placed && (running.m_tx_channels > 6 || running.m_lc_plls > 2 || running.m_fplls > 2)) {
      ordered.insert(ordered.end(), bonded.begin(), bonded.end());
      bonded_placed = true;
    }
    ordered.push_back(g);
  }
  if (!bonded_placed) ordered.insert(ordered.end(), bonded.begin(), bonded.end());
  m_groups.swap(ordered);
}

// The caller owns the new pack. Its triplets come from the group's cached usage, and several
// callers overwrite them with a count of their own.
HSSI_FPLAN_PACK* HSSI_FPLAN_IMPL::single_pack(HSSI_FPLAN_INTERFACE* group) {
  HSSI_FPLAN_PACK* pack = hssi_new<HSSI_FPLAN_PACK>(HSSI_SOURCE);
  pack->add_group(group, this);
  pack->m_triplets = usage_of(group).m_triplets;
  pack->m_rj_flag = usage_of(group).m_rj_flag;
  return pack;
}

HSSI_FPLAN_PACK* HSSI_FPLAN_IMPL::make_refclk_pack(HSSI_REFCLK_TO_INTERFACE* group) {
  // Only a reference-clock group that needs exactly three transmit channels over at least two
  // interfaces, such as 1 and 2, shares one triplet as a whole. Null tells the caller to sort its
  // interfaces one by one.
  if (group->m_usage.m_tx_channels != 3 || group->m_interfaces.size() < 2) return nullptr;
  HSSI_FPLAN_PACK* pack = hssi_new<HSSI_FPLAN_PACK>(HSSI_SOURCE);
  for (HSSI_FPLAN_INTERFACE* g : group->m_interfaces) pack->add_group(g, this);
  pack->m_triplets = 1;
  pack->m_rj_flag = group->m_usage.m_rj_flag;
  return pack;
}

// Returns the triplets two groups need together, or 0 when sharing saves nothing or breaks a
// limit. Groups of 2 and 1 channels with a triplet each and no PLLs need 1 instead of 2. Two
// unbonded groups of 4 channels would need 3 instead of 4, but their 8 channels exceed a six-pack,
// so the result is 0.
int HSSI_FPLAN_IMPL::merged_triplets(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) {
  const HSSI_FPLAN_USAGE& ua = usage_of(a);
  const HSSI_FPLAN_USAGE& ub = usage_of(b);
  const int c = ua.m_tx_channels + ub.m_tx_channels;
  const int r = (c + 2) / 3;
  const int d = ua.m_triplets + ub.m_triplets;
  const int l = ua.m_lc_plls + ub.m_lc_plls;
  const int f = ua.m_fplls + ub.m_fplls;
  const int k = ua.m_cmu_plls + ub.m_cmu_plls;
  if (r == d || l >= d || f >= d) return 0;
  if (is_xn(a) || is_xn(b)) return k > d || f > d ? 0 : r;
  return c > 6 || k > 2 || l > 2 || f > 2 ? 0 : r;
}

// The excess is the number of triplets to win back, and zero skips the splitting and only merges.
// A non-negative index names the one pack to split and also lets bonded groups merge with each
// other in the pass at the end.
void HSSI_FPLAN_IMPL::repack(std::vector<HSSI_FPLAN_PACK*>& packs, int excess, int index) {
  if (excess != 0) {
    // Split small packs (or the one named) into packs of one group each. A named pack is split
    // once: the packs its split appends are not split again.
    std::size_t i = 0;
    bool named_done = false;
    while (i < packs.size()) {
      HSSI_FPLAN_PACK* p = packs[i];
      const bool skip = index >= 0 ? (named_done || static_cast<int>(i) != index) : (p->m_triplets > 2 || p->m_groups.size() < 2);
      if (skip) {
        ++i;
        continue;
      }
      // The index is not advanced after a split, because the next pack has moved into this slot.
      // The single packs appended at the end hold one group each and are therefore skipped when no
      // pack is named, so the loop ends.
      take(packs, i);
      named_done = true;
      excess -= p->m_triplets;
      for (HSSI_FPLAN_INTERFACE* g : p->m_groups) packs.push_back(single_pack(g));
      hssi_delete(p);
      if (excess <= 0) break;
    }
  }
  merge_pass(packs, index >= 0, this);
}

// The group g must already be out of the three lists, and a partner chosen here is taken out of
// its list, so no group can land in two packs. A group with several master CGBs may get a partner
// for each of its two end runs; any other group gets one at most.
HSSI_FPLAN_PACK* HSSI_FPLAN_LOC::make_pack(HSSI_FPLAN_INTERFACE* g, std::vector<HSSI_FPLAN_INTERFACE*>& face,
                                           std::vector<HSSI_FPLAN_INTERFACE*>& single, std::vector<HSSI_FPLAN_INTERFACE*>& whole,
                                           HSSI_FPLAN_IMPL* impl) {
  HSSI_FPLAN_PACK* pack = hssi_new<HSSI_FPLAN_PACK>(HSSI_SOURCE);
  const auto tx = [&](const HSSI_FPLAN_INTERFACE* m) { return impl->usage_of(m).m_tx_channels; };
  if (is_multi_cgb(g)) {
    std::vector<int> runs;
    const int n = impl->get_pll_runs(g, runs);
    // Each run occupies a six-pack of two triplets, so 3 runs take 6 triplets.
    pack->m_triplets = 2 * n;
    int extra = 0;
    for (std::size_t h = 0; h < 2; ++h) {
      const int rh = run_size(runs, h);
      if (rh != 0) {
        int best1 = -1, bestv = 0;
        for (std::size_t i = 0; i < face.size(); ++i) {
          // Looks for the largest partner that still fits beside the run in its six-pack; the
          // first of equals wins. Beside a run of 4 channels a group of 2 fits and one of 4 does
          // not.
          if (rh + tx(face[i]) <= 6 && tx(face[i]) > bestv) {
            best1 = static_cast<int>(i);
            bestv = tx(face[i]);
          }
        }
        bool done = false;
        // A run that ends inside a triplet takes the partner at once. A run of 3 leaves a whole
        // triplet free, so the whole groups are tried first; bestv still holds the size found
        // here, and only a larger whole group wins.
        if (best1 >= 0 && rh % 3 != 0) {
          pack->add_group(take(face, static_cast<std::size_t>(best1)), impl);
          done = true;
        } else if (best1 < 0) {
          int best = -1, e = 0;
          for (std::size_t i = 0; i < single.size(); ++i) {
            // Only the remainder beyond full six-packs has to fit beside the run. A group of 8
            // channels has remainder 2, and its full six-pack adds 2 triplets through e.
            const int rem = tx(single[i]) % 6;
            if (rh + rem <= 6 && rem > bestv) {
              best = static_cast<int>(i);
              bestv = rem;
              e = 2 * (tx(single[i]) / 6);
            }
          }
          if (best >= 0) {
            pack->add_group(take(single, static_cast<std::size_t>(best)), impl);
            extra += e;
            done = true;
          }
        }
        if (!done) {
          int best = -1;
          for (std::size_t i = 0; i < whole.size(); ++i) {
            if (rh + tx(whole[i]) <= 6 && tx(whole[i]) > bestv) {
              best = static_cast<int>(i);
              bestv = tx(whole[i]);
            }
          }
          if (best >= 0) {
            pack->add_group(take(whole, static_cast<std::size_t>(best)), impl);
          } else if (best1 >= 0) {
            if (!(best1 < static_cast<int>(face.size()))) hssi_internal_error("old_best_index < face_size", HSSI_SOURCE, __LINE__);
            pack->add_group(take(face, static_cast<std::size_t>(best1)), impl);
          }
        }
      }
      // Adding g between the two passes puts it after the partner of its first run and before the
      // partner of its second, the order in which the pack is later laid out.
      if (h == 0) pack->add_group(g, impl);
    }
    pack->m_triplets += extra;
    pack->m_rj_flag = pack->m_usage.m_rj_flag;
    return pack;
  }
  pack->add_group(g, impl);
  const int tg = tx(g);
  int best = -1, bestv = 0;
  for (std::size_t i = 0; i < face.size(); ++i) {
    if (tx(face[i]) > bestv && impl->merged_triplets(g, face[i]) != 0) {
      best = static_cast<int>(i);
      bestv = tx(face[i]);
    }
  }
  if (best >= 0) {
    // Two groups of one channel each are not paired here. The group then stays alone in its pack,
    // since the other lists are searched only when no candidate was found at all.
    if (bestv + tg > 2) pack->add_group(take(face, static_cast<std::size_t>(best)), impl);
  } else {
    for (std::size_t i = 0; i < single.size(); ++i) {
      // Scores a bonded group by the channels it has beyond full triplets, plus one when both
      // together end on a six-pack boundary. For a group of 2 channels, a partner of 4 scores 1 +
      // 1 = 2 and one of 7 scores 1.
      const int v = tx(single[i]) % 3 + ((tg + tx(single[i])) % 6 == 0 ? 1 : 0);
      if (v > bestv && impl->merged_triplets(g, single[i]) != 0) {
        best = static_cast<int>(i);
        bestv = v;
      }
    }
    if (best >= 0) {
      pack->add_group(take(single, static_cast<std::size_t>(best)), impl);
    } else {
      for (std::size_t i = 0; i < whole.size(); ++i) {
        if (tx(whole[i]) + tg <= 6 && tx(whole[i]) > bestv && impl->merged_triplets(g, whole[i]) != 0) {
          best = static_cast<int>(i);
          bestv = tx(whole[i]);
        }
      }
      if (best >= 0) {
        // The whole group goes first.
        HSSI_FPLAN_INTERFACE* m = take(whole, static_cast<std::size_t>(best));
        pack->add_group(m, impl);
        std::rotate(pack->m_groups.begin(), pack->m_groups.end() - 1, pack->m_groups.end());
      }
    }
  }
  pack->m_triplets = pack->m_groups.size() == 1 ? impl->usage_of(g).m_triplets : impl->merged_triplets(pack->m_groups[0], pack->m_groups[1]);
  pack->m_rj_flag = pack->m_usage.m_rj_flag;
  return pack;
}

// Tests the strip with an extra candidate without recording it, since only a local copy of the
// assigned list is extended. Packs are appended even when the result is false, so the caller has
// to release them in both cases.
bool HSSI_FPLAN_LOC::build_packs(HSSI_REFCLK_TO_INTERFACE* candidate, std::vector<HSSI_FPLAN_PACK*>& packs, HSSI_FPLAN_IMPL* impl) {
  if (m_channels.empty()) return false;
  std::vector<HSSI_REFCLK_TO_INTERFACE*> refclks = m_assigned_refclk_groups;
  if (candidate != nullptr) refclks.push_back(candidate);
  // The channel list holds two entries per channel: 48 entries are 24 channels, and (24 + 2) / 3
  // gives 8 triplets.
  const int capacity = (static_cast<int>(m_channels.size()) / 2 + 2) / 3;
  HSSI_FPLAN_USAGE total;
  std::vector<HSSI_FPLAN_INTERFACE*> face, multi, single, whole;
  for (HSSI_REFCLK_TO_INTERFACE* r : refclks) {
    if (HSSI_FPLAN_PACK* p = impl->make_refclk_pack(r)) {
      packs.push_back(p);
      continue;
    }
    for (HSSI_FPLAN_INTERFACE* g : r->m_interfaces) {
      const HSSI_FPLAN_USAGE& u = impl->usage_of(g);
      total.add(u);
      // The order of the tests matters: RJ groups go to the whole list whatever their size, and
      // groups with several master CGBs must be caught before the wider is_xn test.
      if (g->is_rj()) {
        whole.push_back(g);
      } else if (is_multi_cgb(g)) {
        multi.push_back(g);
      } else if (is_xn(g)) {
        single.push_back(g);
      } else if (u.m_tx_channels % 3 != 0) {
        face.push_back(g);
      } else {
        whole.push_back(g);
      }
    }
  }
  // Group packing order: fewer channels plus CDR PLLs first. Taking a member keeps the order of
  // the rest, so the list stays sorted.
  std::stable_sort(face.begin(), face.end(), [](const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) {
    return channel_count(a) + cdr_count(a) < channel_count(b) + cdr_count(b);
  });
  for (HSSI_FPLAN_INTERFACE* g : multi) packs.push_back(make_pack(g, face, single, whole, impl));
  while (!face.empty()) {
    // The list is sorted upwards, so the back is the largest group. It is removed before make_pack
    // runs, which keeps it from being chosen as its own partner.
    HSSI_FPLAN_INTERFACE* g = face.back();
    face.pop_back();
    packs.push_back(make_pack(g, face, single, whole, impl));
  }
  merge_pass(packs, false, impl);
  bool merged = false;
  std::vector<HSSI_FPLAN_INTERFACE*> remaining;
  for (HSSI_FPLAN_INTERFACE* s : single) {
    // This pack exists only to be tested. An accepted one is freed by merge, a refused one below,
    // and its group then stays in the single list for the later steps.
    HSSI_FPLAN_PACK* q = impl->single_pack(s);
    HSSI_FPLAN_PACK* target = nullptr;
    for (HSSI_FPLAN_PACK* p : packs) {
      if (p->can_merge(q, false, impl)) {
        target = p;
        break;
      }
    }
    if (target != nullptr) {
      target->merge(q, impl);
      merged = true;
    } else {
      hssi_delete(q);
      remaining.push_back(s);
    }
  }
  single.swap(remaining);
  if (merged) impl->repack(packs, 0, -1);
  // Each hard IP counted in the total allows one triplet beyond the strip's capacity.
  const int bonus = total.m_hips;
  int sum = total_triplets(packs);
  if (sum > capacity + bonus) impl->repack(packs, sum - capacity - bonus, -1);
  for (HSSI_FPLAN_INTERFACE* g : whole) packs.push_back(impl->single_pack(g));
  std::vector<HSSI_FPLAN_INTERFACE*> x, y, z;
  for (HSSI_FPLAN_INTERFACE* g : single) {
    if (g->m_pll_channel >= 0) {
      x.push_back(g);
    } else if (g->count_plls_of_type(impl->LC_PLL) > 2 || g->count_plls_of_type(impl->FRACTIONAL_PLL) > 2) {
      HSSI_FPLAN_PACK* p = impl->single_pack(g);
      p->m_triplets = 2;
      packs.push_back(p);
    } else if (channel_count(g) < 3) {
      y.push_back(g);
    } else {
      z.push_back(g);
    }
  }
  HSSI_FPLAN_PACK* w = hssi_new<HSSI_FPLAN_PACK>(HSSI_SOURCE);
  int channels = 0;
  const auto join = [&](HSSI_FPLAN_INTERFACE* g) {
    w->add_group(g, impl);
    channels += channel_count(g);
  };
  // Small bonded groups alternate with larger ones in one shared pack. With three small and one
  // larger, the pack holds small, larger, small, and the third small group gets a triplet of its
  // own in the loop further down.
  for (std::size_t k = 0; k < z.size(); ++k) {
    if (k < y.size()) join(y[k]);
    join(z[k]);
  }
  if (y.size() > z.size()) join(y[z.size()]);
  w->m_triplets = (channels + 2) / 3;
  w->m_rj_flag = w->m_usage.m_rj_flag;
  if (w->m_triplets != 0) {
    packs.push_back(w);
  } else {
    hssi_delete(w);
  }
  for (std::size_t k = z.size() + (y.size() > z.size() ? 1 : 0); k < y.size(); ++k) {
    HSSI_FPLAN_PACK* p = impl->single_pack(y[k]);
    p->m_triplets = 1;
    packs.push_back(p);
  }
  for (HSSI_FPLAN_INTERFACE* g : x) {
    HSSI_FPLAN_PACK* p = impl->single_pack(g);
    p->m_triplets = (channel_count(g) + 2) / 3;
    packs.push_back(p);
  }
  sum = total_triplets(packs);
  if (sum > capacity + bonus && !single.empty()) {
    // As a last attempt the final pack is split and merged again under the looser bonded rule. The
    // total has to be taken anew, because splitting and merging both change the triplet counts.
    impl->repack(packs, sum - capacity - bonus, static_cast<int>(packs.size()) - 1);
    sum = total_triplets(packs);
  }
  return sum <= capacity + bonus;
}

// Lays out RJ packs first, then packs with an even number of triplets, then the odd ones. When
// false is returned, the groups recorded so far stay in the two parallel lists.
bool HSSI_FPLAN_LOC::assign_pack_positions(std::vector<HSSI_FPLAN_PACK*>& packs, HSSI_FPLAN_IMPL* impl) {
  const bool interleaved = m_channels.size() > 1 && m_channels[0]->m_direction != m_channels[1]->m_direction;
  std::vector<HSSI_FPLAN_PACK*> flagged, even, odd;
  for (HSSI_FPLAN_PACK* p : packs) {
    if (p->m_rj_flag != 0) {
      flagged.push_back(p);
    } else if (p->m_triplets % 2 == 0) {
      even.push_back(p);
    } else {
      odd.push_back(p);
    }
  }
  const auto record = [&](HSSI_FPLAN_INTERFACE* g, int pos) {
    m_placed_groups.push_back(g);
    m_group_positions.push_back(pos);
  };
  // A group laid out at pos: past the channel its PLL sits in, then its channels and CDR PLLs.
  const auto step_g = [&](HSSI_FPLAN_PACK* pack, HSSI_FPLAN_INTERFACE* g, int& pos) {
    const int c = g->m_pll_channel;
    // A PLL channel of 0 to 2 moves the group on by one, 6 to 8 by two, and 3 to 5 not at all. The
    // sign has to be tested too, because -1 / 3 is also 0.
    if (c >= 0 && c / 3 == 0) pos += 1;
    if (c >= 0 && c / 3 == 2) pos += 2;
    record(g, pos);
    pos += cdr_count(g) - g->count_shared_fxmm_channels() + channel_count(g);
    // This can raise the pack's triplet count during the layout, so the callers work out the
    // pack's end only after all its groups have been stepped through.
    if (!g->m_channels.empty() && g->m_channels.front()->m_plls.empty()) pack->m_triplets += channel_count(g) / 3;
  };
  const int start = first_rj_channel_pair();
  int pos = start;
  for (HSSI_FPLAN_PACK* p : flagged) {
    const int base = pos;
    for (HSSI_FPLAN_INTERFACE* g : p->m_groups) {
      record(g, pos);
      pos += impl->usage_of(g).m_tx_channels;
    }
    const int end = base + 3 * p->m_triplets;
    if (pos > end) return false;
    pos = end;
  }
  const int flagged_end = pos;
  const auto past_flagged = [&](int& at, bool round) {
    // Jumps over the RJ range. If that range ends at 9, rounding moves the position to 12, the
    // next six-pack, while without rounding it becomes 9. With no RJ packs the range is empty and
    // nothing moves.
    if (start <= at && at < flagged_end) at = flagged_end + (round && flagged_end % 6 != 0 ? 3 : 0);
  };
  pos = 0;
  for (std::size_t k = 0; k < even.size(); ++k) {
    HSSI_FPLAN_PACK* p = even[k];
    int base = pos;
    if (k > 0) {
      // Neighbouring packs may use one LC or fractional PLL per triplet: two packs of 2 triplets
      // allow 4, and a fifth pushes the second pack on by a whole six-pack.
      const int s = (even[k - 1]->m_triplets + p->m_triplets) / 2 * 2;
      HSSI_FPLAN_USAGE u = p->m_usage;
      u.add(even[k - 1]->m_usage);
      if (u.m_lc_plls > s || u.m_fplls > s) {
        pos += 6;
        base = pos;
      }
    }
    for (HSSI_FPLAN_INTERFACE* g : p->m_groups) {
      if (!is_multi_cgb(g)) {
        step_g(p, g, pos);
        continue;
      }
      std::vector<int> runs;
      const int n = impl->get_pll_runs(g, runs);
      const int r0 = run_size(runs, 0), r1 = run_size(runs, 1);
      // Aligns the first run so that it ends on a six-pack boundary. With a run of 4 both position
      // 0 and position 2 give 6 - 4 = 2, so a partner of 2 channels laid out before it fits
      // exactly.
      if (r0 != 0) pos = (pos / 6 + 1) * 6 - r0;
      record(g, pos);
      // The full runs are those left after the partial end runs: with 3 runs, 4 channels in the
      // first and 2 in the second entry, the advance is 2 + 6 + 4 = 12.
      pos += r1 + 6 * (n - (r0 != 0 ? 1 : 0) - (r1 != 0 ? 1 : 0)) + r0;
    }
    const int end = base + 3 * p->m_triplets;
    if (pos > end) return false;
    pos = end;
    past_flagged(pos, true);
  }
  int previous_base = -1;
  for (std::size_t k = 0; k < odd.size(); ++k) {
    HSSI_FPLAN_PACK* p = odd[k];
    // Two one-triplet packs that may not merge must not share a six-pack either. With the previous
    // base at 6 and the position at 9 both lie in the second six-pack, so the position moves to
    // 12.
    if (k > 0 && p->m_triplets == 1 && odd[k - 1]->m_triplets == 1 && previous_base / 6 == pos / 6 && !p->can_merge(odd[k - 1], false, impl)) {
      pos += 3;
    }
    const int base = pos;
    if (p->m_groups.size() >= 2 && base % 3 != 0 && p->m_triplets > 1 && !is_xn(p->m_groups[0]) &&
        cdr_count(p->m_groups[0]) + channel_count(p->m_groups[0]) > 3) {
      std::swap(p->m_groups[0], p->m_groups[1]);
    }
    for (HSSI_FPLAN_INTERFACE* g : p->m_groups) step_g(p, g, pos);
    pos = base + 3 * p->m_triplets;
    past_flagged(pos, false);
    previous_base = base;
  }
  // Positions count channel pairs when the list alternates directions, so 48 entries then offer 24
  // positions.
  const int cap = interleaved ? static_cast<int>(m_channels.size()) / 2 : static_cast<int>(m_channels.size());
  return pos <= cap;
}
