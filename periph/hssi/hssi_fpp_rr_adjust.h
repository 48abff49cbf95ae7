// HSSI_FPP_RR_ADJUST: the RW placement feature for routing cost adjustment. The device data lists
// per element some input ports; every placer routing node in the fan-in cone of those ports, on
// every location of the element, costs the router 200 more, once however many cones hold it.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_RR_ADJUST : public HSSI_FPP_FEATURE {
 public:
  static constexpr int k_cost_step = 200;

  // Marks the cones in one bit vector over the routing graph's nodes, then raises the base cost
  // of each marked node's placer routing node. A graph without nodes is an internal error.
  // Always true.
  bool create_device() override;
};
