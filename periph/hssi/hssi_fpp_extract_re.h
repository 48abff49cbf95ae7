// HSSI_FPP_EXTRACT_RE: the RW placement feature for routing-element extraction: after placement,
// the routing-element paths between core and transceivers. Not built yet: every operation keeps the
// feature base's default, so its place in the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_FPP_EXTRACT_RE : public HSSI_FPP_FEATURE {};
