// HSSI_FPP_TE_TEST: the RW placement feature for test atoms: the IP-type resources of test sites
// and requirements of test cells. Not built yet: every operation keeps the feature base's default,
// so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_TE_TEST : public HSSI_FPP_FEATURE {};
