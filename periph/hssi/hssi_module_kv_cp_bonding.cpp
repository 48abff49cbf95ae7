// HSSI_MODULE_KV: the control-plane bonding parameters of the 8G PCS atoms and the design's
// control-plane bonding links and bonded groups.
#include <unordered_set>

#include "host/base/gen.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Turns the bonding chains that a user wired between PCS atoms into floorplan links and groups of
// channel clusters, and reads and writes the bonding role kept on each atom. The role tells the
// link builder where a chain starts: from each master it follows the netlist upwards and
// downwards, adding each slave's cluster to the master's group. The groups are shared through
// m_bonded_cell_lists and m_bonded_cells_by_element. A netlist that cannot be followed sets
// m_netlist_shape_refused and makes the builder answer false.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_cp_bonding"

namespace {

// Parameter ids for the two PCS kinds. The consumption parameter holds the role: 0 not bonded, 1
// master, 2 slave above, 3 slave below. The flag is written beside it, 0 for a master and 1 for a
// slave.
constexpr int k_tx_consumption = 4889;
constexpr int k_tx_flag = 4891;
constexpr int k_rx_consumption = 4832;
constexpr int k_rx_flag = 4831;

}  // namespace

HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL::~HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL() = default;

// Reads the role that is_master and is_bonded test. The atom must carry the parameter, so these
// helpers may be used only on atoms of the matching PCS kind.
int HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL::consumption(CDB_ATOM_NODE* atom, int parameter) const {
  int value = 0;
  const bool found_consumption = cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), &value);
  HSSI_ASSERT(found_consumption);
  return value;
}

// The write's answer is not used: a refused write leaves the atom as it was.
void HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL::write(CDB_ATOM_NODE* atom, int parameter, int value) const {
  m_amu->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), value);
}

bool HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_master(CDB_ATOM_NODE* atom) { return consumption(atom, k_tx_consumption) == 1; }
bool HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_bonded(CDB_ATOM_NODE* atom) { return consumption(atom, k_tx_consumption) != 0; }
void HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_down(CDB_ATOM_NODE* atom) { write(atom, k_tx_consumption, 3); }
void HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_up(CDB_ATOM_NODE* atom) { write(atom, k_tx_consumption, 2); }
// A slave starts as 2, the same value set_slave_up writes. For a slave below the master,
// set_slave_down must come after this call: the other way round, its 3 would be overwritten with
// 2. The two slave setters leave the flag alone, so only this method keeps it in step with the
// role.
void HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_type(CDB_ATOM_NODE* atom, bool master) {
  write(atom, k_tx_consumption, master ? 1 : 2);
  write(atom, k_tx_flag, master ? 0 : 1);
}

// The receiver side uses the same role values and the same call order as the transmitter side, on
// its own pair of parameters.
bool HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_master(CDB_ATOM_NODE* atom) { return consumption(atom, k_rx_consumption) == 1; }
bool HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::is_bonded(CDB_ATOM_NODE* atom) { return consumption(atom, k_rx_consumption) != 0; }
void HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_down(CDB_ATOM_NODE* atom) { write(atom, k_rx_consumption, 3); }
void HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_slave_up(CDB_ATOM_NODE* atom) { write(atom, k_rx_consumption, 2); }
void HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL::set_type(CDB_ATOM_NODE* atom, bool master) {
  write(atom, k_rx_consumption, master ? 1 : 2);
  write(atom, k_rx_flag, master ? 0 : 1);
}

// ---------------------------------------------------------------------------------------------
// Links of the design.

bool HSSI_MODULE_KV::create_links_for_control_plane_bonding(DEV_ELEMENT_ENUM pcs_type, DB_OUTPUT_PORT_TYPE up_oport, DB_INPUT_PORT_TYPE up_iport,
                                                            DB_OUTPUT_PORT_TYPE down_oport, DB_INPUT_PORT_TYPE down_iport,
                                                            HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util) {
  HSSI_ASSERT(param_util != NULL);
  if (is_debug()) hssi_debug_printf("%s create_links_for_control_plane_bonding", trace_prefix());
  // A PCS written without the rest of its channel sits in no channel cluster: the user is told
  // (178021, each such PCS) and the design refused before any chain is followed.
  bool lone = false;
  for (const FPP_CELL* cell : m_fpp_design->get_cells(element_symbol(pcs_type))) {
    HSSI_ASSERT(cell != NULL);
    if (cell->parent() != nullptr) continue;
    lone = true;
    const CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom != nullptr ? atom->get_string_hpath() : cell->name(), pcc_user_text(cell->type()));
    msg->post();
    delete msg;
    m_netlist_shape_refused = true;
  }
  if (lone) return false;
  if (!hssi_check_pcs_bonding_self_drive(m_fpp_design.get(), element_symbol(pcs_type), up_iport, down_iport)) {
    m_netlist_shape_refused = true;
    return false;
  }
  // The loop walks its own copy of the list, so a change to the design's cells while links are
  // made cannot upset the iteration.
  for (FPP_CELL* cell : std::vector<FPP_CELL*>(m_fpp_design->get_cells(element_symbol(pcs_type)))) {
    HSSI_ASSERT(cell != NULL);
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    const bool master = param_util->is_master(atom);
    // Slaves, with role 2 or 3, are skipped because their master's walk reaches them. Unbonded
    // cells and masters go on.
    if (param_util->is_bonded(atom) && !master) continue;
    FPP_CELL* master_channel_cluster_cell = cell->parent();
    HSSI_ASSERT(master_channel_cluster_cell != NULL);
    // A cluster that is unbonded or a master gets a link to itself, so it too has a bonding
    // source. A master with two slaves above and one below ends up with four links, one to itself
    // and three to slaves, and a group of four clusters.
    FPP_LINK::create(master_channel_cluster_cell, OPORT_CP_BONDING, master_channel_cluster_cell, IPORT_CP_BONDING, 0);
    if (!master) continue;
    auto* group = hssi_new<HSSI_DESIGN_ELEMENT_GROUP>(HSSI_SOURCE);
    // The list and the map hold the same pointer, and the map has one entry for each member, so a
    // group must be freed through the list only. It is listed before its chains are followed and
    // stays there if one of them is refused.
    m_bonded_cell_lists.push_back(group);
    group->push_back(master_channel_cluster_cell);
    m_bonded_cells_by_element[master_channel_cluster_cell->id()] = group;
    // The upward chain is followed first, so the group's order is the master, the slaves above
    // from nearest to farthest, then those below. If the upward chain is refused, the downward one
    // is not tried.
    if (!link_slave_channel_clusters(atom, master_channel_cluster_cell, up_oport, up_iport, group) ||
        !link_slave_channel_clusters(atom, master_channel_cluster_cell, down_oport, down_iport, group)) {
      return false;
    }
  }
  if (is_debug()) hssi_debug_printf("%s create_links_for_control_plane_bonding .. DONE", trace_prefix());
  return true;
}

// A miswired netlist chain may come back to a PCS it passed (it would never end) or fork into two
// PCS inputs (one branch would be taken silently): the user is told (178023, 178024) and the
// design refused.
bool HSSI_MODULE_KV::link_slave_channel_clusters(CDB_ATOM_NODE* master_atom, FPP_CELL* master_channel_cluster_cell, DB_OUTPUT_PORT_TYPE oport_type,
                                                 DB_INPUT_PORT_TYPE iport_type, HSSI_DESIGN_ELEMENT_GROUP* group) {
  // The master is entered at the start, so a chain that leads straight back to it is caught as
  // well.
  std::unordered_set<const CDB_ATOM_NODE*> passed{master_atom};
  CDB_ATOM_NODE* atom = master_atom;
  for (;;) {
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(oport_type, 0);
    // A chain ends normally in two ways: the atom lacks the output, or nothing on its fanout uses
    // the wanted input. Both answer true, so a master without slaves in this direction is fine.
    if (oterm == nullptr) return true;
    CDB_ATOM_NODE* slave = nullptr;
    for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
      if (!iterm->is_used_as(iport_type)) continue;
      // Only a second, different atom makes a fork. One atom reached twice through the same kind
      // of input is still a single slave.
      if (slave != nullptr && slave != iterm->get_atom()) {
        MSG_POST* msg = hssi_make_msg_pcs_bonding_chain_fork(atom->get_string_hpath(), slave->get_string_hpath(), iterm->get_atom()->get_string_hpath());
        msg->post();
        delete msg;
        m_netlist_shape_refused = true;
        return false;
      }
      slave = iterm->get_atom();
    }
    if (slave == nullptr) return true;
    // The insert fails if the atom was passed before. For master M with the chain M, A, B, A, the
    // set holds M, A and B when A comes up again, and the chain is refused. The links already made
    // to A and B stay.
    if (!passed.insert(slave).second) {
      hssi_post_pcs_bonding_chain_ring(master_atom, slave);
      m_netlist_shape_refused = true;
      return false;
    }
    // The floorplan cell is found by the atom's id, which serves as the cell's payload.
    FPP_CELL* slave_pcs_cell = m_fpp_design->get_cell_by_payload(static_cast<int>(slave->get_id()));
    HSSI_ASSERT(slave_pcs_cell != NULL);
    FPP_CELL* slave_channel_cluster_cell = slave_pcs_cell->parent();
    HSSI_ASSERT(slave_channel_cluster_cell != NULL);
    // The link starts at the master's cluster, not at the previous slave's: the netlist is a
    // chain, but the floorplan links fan out from the master.
    FPP_LINK::create(master_channel_cluster_cell, OPORT_CP_BONDING, slave_channel_cluster_cell, IPORT_CP_BONDING, 0);
    group->push_back(slave_channel_cluster_cell);
    m_bonded_cells_by_element[slave_channel_cluster_cell->id()] = group;
    atom = slave;
  }
}
