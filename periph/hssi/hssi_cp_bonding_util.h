// HSSI_CP_BONDING_UTIL: one control-plane bonded channel group over the ordered channel-cluster
// locations it could occupy. Channels are numbered by their position in the list given to the
// constructor; per channel it keeps three flags (used by a placed member, hosts the group's
// placed master, master channel still usable) and answers cost, distance and span questions for
// the placer's location ordering and the bonding checks. Its users clear and set the flags before
// every use, so no state carries from one use to the next.
#pragma once

#include <functional>
#include <map>
#include <unordered_set>
#include <vector>

#include "host/fpp/fpp_symbol.h"

class HSSI_CP_BONDING_UTIL {
 public:
  // Cost of a channel that the group cannot use.
  static constexpr int UNUSABLE_COST = 10000;

  // `location_ids`: the channel-cluster location ids in channel order. A repeated id is an
  // internal error.
  explicit HSSI_CP_BONDING_UTIL(const std::vector<int>& location_ids);
  virtual ~HSSI_CP_BONDING_UTIL();

  int num_channels() const { return static_cast<int>(m_channel_used.size()); }
  // The channel index of a location, -1 when the group does not hold it.
  int channel_index(int location_id) const;

  void clear_channel_flags();
  // Each sets the channel's flag; a location the group does not hold changes nothing.
  void set_channel_used(int location_id);
  void set_channel_hosts_master(int location_id);
  void set_channel_master_usable(int location_id);

  // Lower is better; UNUSABLE_COST for a location outside the group, a used channel, or a channel
  // that hosts the master without the usable mark. Otherwise twice the distance to the used run
  // (1 when nothing is used), plus 1 unless the channel hosts a usable master.
  int get_channel_cost(int location_id) const;
  // |index a - index b|; -1 when the group lacks either location.
  int get_channel_distance(int location_id_a, int location_id_b) const;
  // last used - index; -1 outside the group or with nothing used.
  int get_distance_to_last_used(int location_id) const;
  // index - first used (first used is n with nothing used); -1 outside the group.
  int get_distance_from_first_used(int location_id) const;
  // The first used channel from `start` towards `end` (upwards when end >= start, downwards
  // otherwise), `end` when there is none; `start` when start == end.
  int find_used_channel(int start, int end) const;
  // Channels from the first used to the last used, 0 when none is used.
  int get_used_channel_span() const;

 private:
  std::map<int, int> m_channel_index;  // location id -> channel index
  std::vector<bool> m_channel_used;
  std::vector<bool> m_channel_hosts_master;
  std::vector<bool> m_channel_master_usable;
  // The first and last used channel (n and -1 when none), kept with the used flags so that a
  // cost query needs no scan.
  int m_first_used = 0;
  int m_last_used = -1;
};

class DEV_DIE_INFO;
class FPP_DEVICE;
class FPP_LOCATION;
class FPP_RR_NODE;

// The bonding hub of a PCS block's channel cluster (`cluster_of` gives the cluster of the block's
// location): the one fan-out of the cluster's bonding output node. The internal errors name the
// source (`source` true) or the destination side of a chain link.
FPP_RR_NODE* hssi_cp_bonding_hub_of_block(const FPP_DEVICE* device, int pcs_blk_gid, const std::function<FPP_LOCATION*(FPP_LOCATION*)>& cluster_of,
                                          FPP_SYMBOL oport_cp_bonding, bool source);

// The channel-cluster location ids of one control-plane bonding chain of the device: for each
// enabled block of `chain` (in order), the id of its location's ancestor of `cluster_type`; each
// block location's id joins `visited`. A missing location or ancestor is an internal error.
std::vector<int> hssi_cp_bonding_chain_cluster_ids(const FPP_DEVICE* device, const DEV_DIE_INFO* die, const std::vector<int>& chain,
                                                   FPP_SYMBOL cluster_type, std::unordered_set<int>* visited);
