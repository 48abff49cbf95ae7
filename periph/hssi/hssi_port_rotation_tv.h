// HSSI_TERMOLAV_PORT_ROTATION: the TERMOLAV family's rotation steps.
#pragma once

#include "periph/hssi/hssi_port_rotation.h"

class HSSI_TERMOLAV_PORT_ROTATION : public HSSI_PORT_ROTATION {
 public:
  explicit HSSI_TERMOLAV_PORT_ROTATION(HSSI_MODULE* module);
  ~HSSI_TERMOLAV_PORT_ROTATION() override;
};
