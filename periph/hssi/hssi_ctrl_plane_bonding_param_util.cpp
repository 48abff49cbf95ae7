#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"

#include <string>

#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_ctrl_plane_bonding_param_util"

HSSI_CTRL_PLANE_BONDING_PARAM_UTIL::~HSSI_CTRL_PLANE_BONDING_PARAM_UTIL() = default;

namespace {

[[noreturn]] void not_available(const char* operation, int line) {
  hssi_internal_error(std::string(operation) + " is not available yet", HSSI_SOURCE, line);
}

}  // namespace

#define HSSI_DEFINE_CP_BONDING_PARAM_UTIL(NAME)                                                              \
  bool NAME::is_master(CDB_ATOM_NODE*) const { not_available(#NAME "::is_master", __LINE__); }               \
  bool NAME::is_bonded(CDB_ATOM_NODE*) const { not_available(#NAME "::is_bonded", __LINE__); }               \
  void NAME::set_slave_first_side(CDB_ATOM_NODE*) const { not_available(#NAME "::set_slave_first_side", __LINE__); } \
  void NAME::set_slave_second_side(CDB_ATOM_NODE*) const { not_available(#NAME "::set_slave_second_side", __LINE__); } \
  void NAME::set_master(CDB_ATOM_NODE*, bool) const { not_available(#NAME "::set_master", __LINE__); }

HSSI_DEFINE_CP_BONDING_PARAM_UTIL(HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL)
HSSI_DEFINE_CP_BONDING_PARAM_UTIL(HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL)
HSSI_DEFINE_CP_BONDING_PARAM_UTIL(HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL)
