// HSSI_RW_FPP_CDR_PLL: the RW placement feature for CDR PLL: the sites and cells of CDR PLLs used
// as transmit PLLs. Not built yet: every operation keeps the feature base's default, so its place
// in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_RW_FPP_CDR_PLL : public HSSI_FPP_FEATURE {};
