// HSSI_RK_FPP_MODULE: the placement module of the RK family. It runs the RW module's netlist and
// post-placement steps, and builds no device or design model of its own.
#pragma once

#include "periph/hssi/hssi_rw_fpp_module.h"

class HSSI_RK_FPP_MODULE : public HSSI_RW_FPP_MODULE {
 public:
  HSSI_RK_FPP_MODULE();

  bool create_device() override;
  bool alter_device() override;
  bool cleanup_device() override;
  bool create_design() override;
  bool cleanup_design() override;
};
