// HSSI_FPP_MERGE_PMA_AUX: the RW placement feature for PMA aux merging: merge-group requirements of
// the PMA auxiliary blocks. Not built yet: every operation keeps the feature base's default, so its
// place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_MERGE_PMA_AUX : public HSSI_FPP_FEATURE {};
