// HSSI_FPP_OPORT_ROTATION: the RW placement feature for output-port rotation: rotators per block
// location, port restrictions, and the rotation after placement. Not built yet: every operation
// keeps the feature base's default, so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_OPORT_ROTATION : public HSSI_FPP_FEATURE {};
