#include "periph/hssi/hssi_rw_fpp_module.h"

#include "host/base/gen.h"
#include "periph/hssi/hssi_netlist_util.h"
#include "periph/hssi/hssi_util.h"

HSSI_RW_FPP_MODULE::HSSI_RW_FPP_MODULE() : m_name("HSSI_RW_FPP_MODULE") {
  GEN_PROFILER profiler("HSSI_RW_FPP_MODULE::HSSI_RW_FPP_MODULE");
  hssi_install_netlist_util_factory();
}

HSSI_RW_FPP_MODULE::~HSSI_RW_FPP_MODULE() { hssi_destroy_util(); }
