// HSSI_RW_FPP_RX_PIN_REF: the RW placement feature for RX pin as reference clock: after placement,
// the loop-back of clock-only RX channels. Not built yet: every operation keeps the feature base's
// default, so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_RW_FPP_RX_PIN_REF : public HSSI_FPP_FEATURE {};
