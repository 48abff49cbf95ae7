#include "periph/hssi/hssi_rw_fpp_module.h"

#include "host/base/gen.h"
#include "periph/hssi/hssi_fxmm_util.h"
#include "periph/hssi/hssi_netlist_util.h"
#include "periph/hssi/hssi_parameter_solver.h"
#include "periph/hssi/hssi_util.h"

HSSI_RW_FPP_MODULE::HSSI_RW_FPP_MODULE() : m_name("HSSI_RW_FPP_MODULE") {
  GEN_PROFILER profiler("HSSI_RW_FPP_MODULE::HSSI_RW_FPP_MODULE");
  hssi_install_netlist_util_factory();
}

HSSI_RW_FPP_MODULE::~HSSI_RW_FPP_MODULE() {
  HSSI_PARAMETER_SOLVER::destroy_solver();
  HSSI_FXMM_UTIL::delete_instance();
  hssi_destroy_util();
}
