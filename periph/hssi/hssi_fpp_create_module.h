// The family factory: the entry point through which the host obtains the transceiver placement
// module for the current device.
#pragma once

#include "host/device/dev_element.h"
#include "periph/hssi/hssi_common.h"

class PCC_MODULE;

// The module for the family's base family (8 KOLVANEV, 41 RK, 42 RW, 49 TERMOLAV), or null when
// there is no current device, the option "ftv_periphery_placement_module_hssi_enable" is off or
// the family is not supported. The host owns the module and deletes it.
extern "C" HSSI_EXPORT PCC_MODULE* hssi_fpp_create_module(DEV_FAMILY_ENUM family);
