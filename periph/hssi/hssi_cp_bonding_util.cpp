/*
 * Maps channel-cluster location ids to consecutive indices and answers placement questions on
 * those indices. Callers mark channels through the setters; set_channel_used also widens a running
 * first/last pair, which the cost and distance queries read, while the span query scans the flags
 * again. Marks only accumulate, so clear_channel_flags has to come before a new set of them. The
 * two free functions work on the device instead: one turns a chain of blocks into cluster location
 * ids, the other follows a block to its bonding hub node.
 */
#include "periph/hssi/hssi_cp_bonding_util.h"

#include <algorithm>
#include <cstdlib>

#include "host/device/dev_device.h"
#include "host/fpp/fpp_device.h"
#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_cp_bonding_util"

HSSI_CP_BONDING_UTIL::HSSI_CP_BONDING_UTIL(const std::vector<int>& location_ids) {
  // A repeated id overwrites its earlier entry, so the map ends up smaller than the list: ids 40,
  // 41, 40 leave two entries for three positions, which is what the size check catches.
  for (std::size_t i = 0; i < location_ids.size(); ++i) m_channel_index[location_ids[i]] = static_cast<int>(i);
  if (m_channel_index.size() < location_ids.size()) {
    hssi_internal_error("Duplicate location entries found during HSSI_CP_BONDING_UTIL initialization", HSSI_SOURCE, __LINE__);
  }
  const std::size_t n = m_channel_index.size();
  m_channel_used.assign(n, false);
  m_channel_hosts_master.assign(n, false);
  m_channel_master_usable.assign(n, false);
  // The empty run is stored as first = n and last = -1, so that min and max in set_channel_used
  // take the first marked channel without a special case.
  m_first_used = static_cast<int>(n);
  m_last_used = -1;
}

HSSI_CP_BONDING_UTIL::~HSSI_CP_BONDING_UTIL() = default;

int HSSI_CP_BONDING_UTIL::channel_index(int location_id) const {
  const auto it = m_channel_index.find(location_id);
  return it == m_channel_index.end() ? -1 : it->second;
}

void HSSI_CP_BONDING_UTIL::clear_channel_flags() {
  std::fill(m_channel_used.begin(), m_channel_used.end(), false);
  std::fill(m_channel_hosts_master.begin(), m_channel_hosts_master.end(), false);
  std::fill(m_channel_master_usable.begin(), m_channel_master_usable.end(), false);
  m_first_used = num_channels();
  m_last_used = -1;
}

void HSSI_CP_BONDING_UTIL::set_channel_used(int location_id) {
  const int i = channel_index(location_id);
  if (i == -1) return;
  m_channel_used[i] = true;
  m_first_used = std::min(m_first_used, i);
  m_last_used = std::max(m_last_used, i);
}

void HSSI_CP_BONDING_UTIL::set_channel_hosts_master(int location_id) {
  const int i = channel_index(location_id);
  if (i != -1) m_channel_hosts_master[i] = true;
}

void HSSI_CP_BONDING_UTIL::set_channel_master_usable(int location_id) {
  const int i = channel_index(location_id);
  if (i != -1) m_channel_master_usable[i] = true;
}

int HSSI_CP_BONDING_UTIL::get_channel_cost(int location_id) const {
  const int i = channel_index(location_id);
  if (i == -1 || m_channel_used[i]) return UNUSABLE_COST;
  const bool usable_master = m_channel_hosts_master[i] && m_channel_master_usable[i];
  // A channel hosting the master is ruled out unless its master channel is usable; a channel
  // hosting no master stays eligible and just pays the extra 1 below.
  if (m_channel_hosts_master[i] && !usable_master) return UNUSABLE_COST;
  int distance = 0;
  // last < first holds only while nothing is used; every free channel then gets the same distance,
  // leaving the master to decide between them.
  if (m_last_used < m_first_used) {
    distance = 1;
  } else if (i < m_first_used) {
    distance = m_first_used - i;
  } else if (i > m_last_used) {
    distance = i - m_last_used;
  }
  // Doubling the distance keeps the master bonus a tie-breaker that cannot outweigh one channel
  // step. With channels 2 to 4 used, channel 6 costs 2 * 2 + 1 = 5, or 4 with a usable master; a
  // free channel inside the run has distance 0 and costs 1 or 0.
  return 2 * distance + (usable_master ? 0 : 1);
}

int HSSI_CP_BONDING_UTIL::get_channel_distance(int location_id_a, int location_id_b) const {
  const int a = channel_index(location_id_a);
  const int b = channel_index(location_id_b);
  if (a == -1 || b == -1) return -1;
  return std::abs(a - b);
}

int HSSI_CP_BONDING_UTIL::get_distance_to_last_used(int location_id) const {
  const int i = channel_index(location_id);
  if (i == -1 || m_last_used == -1) return -1;
  // Signed: a channel beyond the last used one gives a negative result.
  return m_last_used - i;
}

int HSSI_CP_BONDING_UTIL::get_distance_from_first_used(int location_id) const {
  const int i = channel_index(location_id);
  if (i == -1) return -1;
  return i - m_first_used;
}

int HSSI_CP_BONDING_UTIL::find_used_channel(int start, int end) const {
  const int n = num_channels();
  HSSI_ASSERT(start >= 0 && start < static_cast<int>(m_channel_used.size()));
  if (end >= start) {
    HSSI_ASSERT(end <= static_cast<int>(m_channel_used.size()));
  } else {
    HSSI_ASSERT(end >= -1);
  }
  // An empty range returns before any flag is read, yet start must still be a valid index because
  // the assertion above has already run.
  if (start == end) return start;
  const int step = end >= start ? 1 : -1;
  for (int i = start; i != end && i >= 0 && i < n; i += step) {
    if (m_channel_used[i]) return i;
  }
  return end;
}

int HSSI_CP_BONDING_UTIL::get_used_channel_span() const {
  const int n = num_channels();
  // Scans from both ends, with the exclusive ends n and -1 as the "none" results. Channels 2 and 4
  // used out of 6 give 4 - 2 + 1 = 3, so the free channel 3 counts; none used gives last = -1 <
  // first = 6, hence 0. At least one channel is required, since both scans assert their start
  // index.
  const int first = find_used_channel(0, n);
  const int last = find_used_channel(n - 1, -1);
  return last < first ? 0 : last - first + 1;
}

std::vector<int> hssi_cp_bonding_chain_cluster_ids(const FPP_DEVICE* device, const DEV_DIE_INFO* die, const std::vector<int>& chain,
                                                   FPP_SYMBOL cluster_type, std::unordered_set<int>* visited) {
  std::vector<int> ids;
  for (int gid : chain) {
    // Disabled blocks are dropped and also stay out of visited, so positions in the result need
    // not match positions in the chain.
    if (!die->is_global_id_enabled(gid)) continue;
    FPP_LOCATION* bonded_location = device->get_location_by_payload(gid);
    HSSI_ASSERT(bonded_location != NULL);
    visited->insert(bonded_location->id());
    FPP_LOCATION* bonded_channel_cluster_location = bonded_location->ancestor(cluster_type);
    HSSI_ASSERT(bonded_channel_cluster_location != NULL);
    // Ids are not deduplicated: two blocks under one cluster put its id in the list twice, which
    // the HSSI_CP_BONDING_UTIL constructor would reject.
    ids.push_back(bonded_channel_cluster_location->id());
  }
  return ids;
}

FPP_RR_NODE* hssi_cp_bonding_hub_of_block(const FPP_DEVICE* device, int pcs_blk_gid, const std::function<FPP_LOCATION*(FPP_LOCATION*)>& cluster_of,
                                          FPP_SYMBOL oport_cp_bonding, bool source) {
  FPP_LOCATION* pcs_loc = device->get_location_by_payload(pcs_blk_gid);
  // The source flag selects only the message text here and below; the lookup is the same for both
  // sides.
  if (pcs_loc == nullptr) hssi_internal_error(source ? "hssi_8g_pcs_loc != NULL" : "dst_hssi_8g_pcs_loc != NULL", HSSI_SOURCE, __LINE__);
  FPP_LOCATION* channel_cluster_loc = cluster_of(pcs_loc);
  if (channel_cluster_loc == nullptr) hssi_internal_error(source ? "src_channel_cluster_loc != NULL" : "dst_channel_cluster_loc != NULL", HSSI_SOURCE, __LINE__);
  FPP_RR_NODE* oport_rr = channel_cluster_loc->rr_node(oport_cp_bonding);
  if (oport_rr == nullptr) hssi_internal_error(source ? "src_channel_oport_rr != NULL" : "dst_channel_oport_rr != NULL", HSSI_SOURCE, __LINE__);
  // The hub is defined as the single fan-out, so no fan-out and several fan-outs are both errors;
  // front() below depends on this.
  if (oport_rr->fanout().size() != 1) {
    hssi_internal_error(source ? "src_channel_rr_fanouts.size() == 1" : "dst_channel_rr_fanouts.size() == 1", HSSI_SOURCE, __LINE__);
  }
  return oport_rr->fanout().front();
}
