#include "periph/hssi/hssi_port_rotation_tv.h"

#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_port_rotation_tv"

HSSI_TERMOLAV_PORT_ROTATION::HSSI_TERMOLAV_PORT_ROTATION(HSSI_MODULE* module) : HSSI_PORT_ROTATION(module) {
  hssi_debug_printf(" HSSI_TERMOLAV_PORT_ROTATION constructor...");
}

HSSI_TERMOLAV_PORT_ROTATION::~HSSI_TERMOLAV_PORT_ROTATION() { hssi_debug_printf(" HSSI_TERMOLAV_PORT_ROTATION destructor..."); }
