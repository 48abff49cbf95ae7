/*
 * Answers each device and design step with the result of hssi_return_true(), doing no other work
 * in them.
 */
#include "periph/hssi/hssi_rk_fpp_module.h"

#include "host/base/gen.h"

HSSI_RK_FPP_MODULE::HSSI_RK_FPP_MODULE() {
  // The base constructor has already run, so these assignments replace whatever it left in the
  // inherited members.
  m_hssi_err_msg = nullptr;
  m_name = "HSSI_RK_FPP_MODULE";
  GEN_PROFILER profiler("HSSI_RK_FPP_MODULE::HSSI_RK_FPP_MODULE");
}

bool HSSI_RK_FPP_MODULE::create_device() { return hssi_return_true(); }
bool HSSI_RK_FPP_MODULE::alter_device() { return hssi_return_true(); }
bool HSSI_RK_FPP_MODULE::cleanup_device() { return hssi_return_true(); }
bool HSSI_RK_FPP_MODULE::create_design() { return hssi_return_true(); }
bool HSSI_RK_FPP_MODULE::cleanup_design() { return hssi_return_true(); }
