// HSSI_FPP_MERGE_PMA_AUX: the RW placement feature for PMA aux merging. The PMA aux blocks and PMA
// microcontrollers are shared: atoms fixed to one device location must end up as one placed
// block. create_design gives every cell of those elements a MERGE_GROUP requirement whose value
// the cells of one location share and that is unique for a cell without a location; after
// placement the feature reports the placed cells and each microcontroller's power-down state on
// the debug channel.
#pragma once

#include <map>

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_MERGE_PMA_AUX : public HSSI_FPP_FEATURE {
 public:
  // The first group number of the cells with a location; cells without one count from 1.
  static constexpr int k_first_located_group = 21;

  // Cells with location index L share (MERGE_GROUP, group of L, count of L's cells); groups are
  // numbered from 21 in order of first appearance. Each cell without a location index gets
  // (MERGE_GROUP, k, 1) with k counting such cells from 1, past the located groups' numbers once
  // k reaches 21, so that the two kinds never share a value. Always true.
  bool create_design() override;
  // With "hssi_rw_fpp_module_enable_a2c" on (read once per process), prints the placed cells and
  // the power-down state of each microcontroller. Changes nothing; true.
  bool post_process_legal_placement() override;

  // The value of the k-th cell without a location index (k from 1) when `located_groups` groups
  // have a location.
  static int unlocated_group_value(int k, int located_groups);

 private:
  // Scratch of one call: cells per location index and the location index's group number.
  std::map<int, int> m_location_count;
  std::map<int, int> m_location_group;
};
