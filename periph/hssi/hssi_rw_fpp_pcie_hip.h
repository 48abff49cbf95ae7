// HSSI_RW_FPP_PCIE_HIP: the RW placement feature for PCI Express hard IP: the link-boot resource
// and requirement. Not built yet: every operation keeps the feature base's default, so its place in
// the list changes no result.
#pragma once

#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_RW_FPP_PCIE_HIP : public HSSI_FPP_FEATURE {};
