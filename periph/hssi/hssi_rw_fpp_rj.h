// HSSI_RW_FPP_RJ: the RW placement feature for RJ channels: channel-type resources and
// requirements, and the per-triplet RJ limit. Not built yet: every lifecycle and placer operation
// keeps the feature base's default, so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"
#include "periph/hssi/hssi_static_init.h"

class HSSI_RW_FPP_RJ : public HSSI_FPP_FEATURE {
 public:
  // The channels a triplet with an RJ channel may use: 3 when "rw_hssi_rj_can_use_all_channel"
  // is on, else 2. The option is the one value read at load, which the floorplanner's RJ rule
  // reads too, so the two never disagree.
  static int triplet_channel_limit() { return s_rj_can_use_all_channel ? 3 : 2; }
};
