// HSSI_RW_FPP_CORE_CLOCK: the RW placement feature for core clock: after placement, the reference-
// clock divider's core-clock output setting. Not built yet: every operation keeps the feature
// base's default, so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_RW_FPP_CORE_CLOCK : public HSSI_FPP_FEATURE {};
