// HSSI_RW_FPP_MODULE: the placement module of the RW family, a driver over placement features.
#pragma once

#include <string>

#include "periph/hssi/hssi_module_base.h"

class HSSI_RW_FPP_MODULE : public HSSI_MODULE_BASE_TV_RW {
 public:
  HSSI_RW_FPP_MODULE();
  ~HSSI_RW_FPP_MODULE() override;

  const std::string& name() const override { return m_name; }

 protected:
  std::string m_name;
};
