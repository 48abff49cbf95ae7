// HSSI_FPP_RR_ADJUST: the RW placement feature for routing cost adjustment: the base cost of
// routing nodes in the fan-in cones of listed ports. Not built yet: every operation keeps the
// feature base's default, so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_RR_ADJUST : public HSSI_FPP_FEATURE {};
