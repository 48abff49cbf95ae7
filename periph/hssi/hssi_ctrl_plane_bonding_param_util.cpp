/*
 * Translates bonding roles to and from the enum parameters stored on PCS atoms, using the current
 * CGA interface. The three classes keep no state: is_master and is_bonded go through read_role,
 * the setters go through write, and the classes differ only in parameter ids and values. The 10G
 * kind writes 2 for the first slave side and 3 for the second, while both 8G kinds write 3 and 2,
 * so a raw role value cannot be carried from one kind to another.
 */
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"

#include <initializer_list>
#include <utility>

#include "host/netlist/cga.h"
#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_ctrl_plane_bonding_param_util"

HSSI_CTRL_PLANE_BONDING_PARAM_UTIL::~HSSI_CTRL_PLANE_BONDING_PARAM_UTIL() = default;

namespace {

// The bonding role parameters and the settings written with them. Role values: 0 not bonded,
// 1 master, 2 and 3 the two slave sides.
constexpr int k_10g_tx_role = 7913;
constexpr int k_10g_tx_side = 7907;
constexpr int k_10g_tx_setting_a = 7921;
constexpr int k_10g_tx_setting_b = 7923;
constexpr int k_8g_rx_consumption = 4832;
constexpr int k_8g_rx_flag = 4831;
constexpr int k_8g_tx_consumption = 4889;
constexpr int k_8g_tx_flag = 4891;

int read_role(CDB_ATOM_NODE* atom, int parameter) {
  int value = 0;
  // The atom has to carry the parameter, so a utility must be given atoms of its own kind; 0, the
  // starting value, would read as not bonded.
  const bool found_consumption = cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), &value);
  HSSI_ASSERT(found_consumption);
  return value;
}

// Writes the parameters in the order given.
void write(CDB_ATOM_NODE* atom, std::initializer_list<std::pair<int, int>> values) {
  for (const auto& [parameter, value] : values) {
    cga_current_interface()->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), value);
  }
}

}  // namespace

bool HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_master(CDB_ATOM_NODE* atom) const { return read_role(atom, k_10g_tx_role) == 1; }
bool HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_bonded(CDB_ATOM_NODE* atom) const { return read_role(atom, k_10g_tx_role) != 0; }
void HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_first_side(CDB_ATOM_NODE* atom) const {
  // The side setting mirrors the role and must change with it: role 2 goes with side 1, role 3
  // with side 2, and the master with side 0. Settings a and b are left as they were.
  write(atom, {{k_10g_tx_role, 2}, {k_10g_tx_side, 1}});
}
void HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_second_side(CDB_ATOM_NODE* atom) const {
  write(atom, {{k_10g_tx_role, 3}, {k_10g_tx_side, 2}});
}
void HSSI_10G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_master(CDB_ATOM_NODE* atom, bool master) const {
  if (master) {
    write(atom, {{k_10g_tx_role, 1}, {k_10g_tx_setting_b, 0}, {k_10g_tx_setting_a, 0}, {k_10g_tx_side, 0}});
  } else {
    // Dropping the master role makes the atom a second-side slave, with the same role 3 and side 2
    // as set_slave_second_side, and also turns settings a and b to 1. To end on the first side,
    // call set_slave_first_side afterwards; calling it alone on a former master would leave both
    // settings at 0.
    write(atom, {{k_10g_tx_role, 3}, {k_10g_tx_setting_b, 1}, {k_10g_tx_setting_a, 1}, {k_10g_tx_side, 2}});
  }
}

bool HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_master(CDB_ATOM_NODE* atom) const { return read_role(atom, k_8g_rx_consumption) == 1; }
bool HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_bonded(CDB_ATOM_NODE* atom) const { return read_role(atom, k_8g_rx_consumption) != 0; }
void HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_first_side(CDB_ATOM_NODE* atom) const { write(atom, {{k_8g_rx_consumption, 3}}); }
void HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_second_side(CDB_ATOM_NODE* atom) const { write(atom, {{k_8g_rx_consumption, 2}}); }
void HSSI_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_master(CDB_ATOM_NODE* atom, bool master) const {
  // With master false the role becomes 2, the second-side value, and the flag becomes 1. The slave
  // setters do not touch the flag.
  write(atom, {{k_8g_rx_consumption, master ? 1 : 2}, {k_8g_rx_flag, master ? 0 : 1}});
}

bool HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_master(CDB_ATOM_NODE* atom) const { return read_role(atom, k_8g_tx_consumption) == 1; }
bool HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_bonded(CDB_ATOM_NODE* atom) const { return read_role(atom, k_8g_tx_consumption) != 0; }
void HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_first_side(CDB_ATOM_NODE* atom) const { write(atom, {{k_8g_tx_consumption, 3}}); }
void HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_second_side(CDB_ATOM_NODE* atom) const { write(atom, {{k_8g_tx_consumption, 2}}); }
void HSSI_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_master(CDB_ATOM_NODE* atom, bool master) const {
  // Same scheme as 8G RX on the TX parameters: master writes role 1 and flag 0, otherwise role 2
  // and flag 1.
  write(atom, {{k_8g_tx_consumption, master ? 1 : 2}, {k_8g_tx_flag, master ? 0 : 1}});
}
