// HSSI_FPP_POWER_SUPPLY: the RW placement feature for power supplies: power regions, voltage
// requirements, and the voltage settings after placement. Not built yet: every operation keeps the
// feature base's default, so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_POWER_SUPPLY : public HSSI_FPP_FEATURE {};
