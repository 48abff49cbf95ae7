// HSSI_FPP_BONDING: the RW placement feature for bonding: the bonding device and design models,
// placer hooks, and the deskew settings after placement. Not built yet: every operation keeps the
// feature base's default, so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_BONDING : public HSSI_FPP_FEATURE {};
