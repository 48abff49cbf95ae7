// HSSI_FPP_IPORT_ROTATION: the RW placement feature for input-port rotation: after placement, moves
// each rotatable input to the physical port its route reached. Not built yet: every operation keeps
// the feature base's default, so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_IPORT_ROTATION : public HSSI_FPP_FEATURE {};
