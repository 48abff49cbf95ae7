/*
 * Brings the netlist in line with the input ports that the placer's routes reached. For each
 * rotation group of a transceiver element it visits the cells of that element, reads the physical
 * port of each routed link and maps logical ports to physical ones. The map is completed with
 * return moves, then used to adapt the selector parameter, rewire the atom and log the moves. The
 * moves are gathered while the atom still has its old connections, but logged with the selector
 * value set afterwards.
 */
#include "periph/hssi/hssi_fpp_iport_rotation.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/netlist/amm.h"
#include "host/netlist/amm_manager.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_port_rotation_log.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_rw_fpp_module.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_iport_rotation"

namespace {

using PORT_KEY = HSSI_FPP_IPORT_ROTATION::PORT_KEY;

// Whether the atom-modification manager lets the atom's ports rotate (no manager: yes).
bool may_rotate(const CDB_ATOM_NODE* atom) {
  const AMM_ATOM_MOD_MANAGER* manager = PFLOW_ENV::get()->amm();
  return manager == nullptr || manager->can_modify(atom, AMM_MODIFICATION_ROTATE_PORTS);
}

// The cell's ancestor of the type, the cell itself included.
FPP_CELL* carrying_cell(FPP_CELL* cell, FPP_SYMBOL type) { return cell->type() == type ? cell : cell->ancestor(type); }

// Reconnects what `removed` described at the atom's input (port, index): its source, or its tie.
void reconnect(AMM_ATOM_MOD_UTILITY* amu, CDB_ATOM_NODE* atom, const AMM_CONNECTION& removed, const PORT_KEY& port) {
  // Finds the driver's terminal from its atom, port and index; a connection with neither driver
  // nor tie leaves the port as it is.
  if (removed.src_atom != nullptr) {
    CDB_ATOM_OTERM* src = removed.src_atom->get_output_term_by_type(removed.src_port, static_cast<uint16_t>(removed.src_index));
    HSSI_ASSERT(src != NULL);
    amu->connect(src, atom, port.first, port.second);
  } else if (removed.tie != CDB_ITERM_TIE_NONE) {
    amu->tie(amu->get_or_create_iterm(atom, port.first, port.second), removed.tie);
  }
}

}  // namespace

bool HSSI_FPP_IPORT_ROTATION::post_process_legal_placement() {
  bool result = true;
  for (const HINF_IPORT_ROTATION_INFO& entry : m_device_data->get_iport_rotation_infos()) {
    if (!m_device_info->is_element_in_section(entry.element, HINF_DEVICE_SECTION_HSSI)) continue;
    const FPP_SYMBOL type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(entry.element);
    if (!type) continue;
    // A copy: the rewiring edits atoms, not cells, but the list must not move under the walk.
    const std::vector<FPP_CELL*> cells = m_fpp_design->get_cells(type);
    for (FPP_CELL* cell : cells) {
      if (!rotate_cell_iports(cell, entry)) result = false;
    }
  }
  return result;
}

// Compares each rotatable input's logical port with the port where its route ends, and edits the
// atom only if at least one differs. Inputs without a driver, or whose cells are unplaced or not
// in the design, stay out of the map.
bool HSSI_FPP_IPORT_ROTATION::rotate_cell_iports(FPP_CELL* cell, const HINF_IPORT_ROTATION_INFO& entry) {
  HSSI_ASSERT(cell != NULL);
  CDB_ATOM_NODE* atom = get_atom_of_cell(cell);
  if (atom == nullptr || !may_rotate(atom)) return true;

  ROTATION_MAP rotation_map;
  std::vector<PORT_KEY> unchanged;
  for (const HINF_ROTATED_IPORT& rotatable : entry.iports) {
    const PORT_KEY port{rotatable.port_type, rotatable.index};
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(rotatable.port_type, rotatable.index);
    const CDB_ATOM_OTERM* src_oterm = iterm != nullptr ? iterm->get_source(CDB_TRAVERSE) : nullptr;
    if (src_oterm == nullptr) continue;
    CDB_ATOM_NODE* src_atom = src_oterm->get_atom();
    HSSI_ASSERT(src_atom != NULL);
    FPP_CELL* src_cell = m_fpp_design->get_cell_by_payload(static_cast<int>(src_atom->get_id()));
    if (src_cell == nullptr) continue;

    const FPP_SYMBOL_PAIR src_pair =
        m_module->element_oport_to_symbol(src_atom->get_default_dev_element(), src_oterm->get_any_usage_as(), src_oterm->get_literal_index());
    const FPP_SYMBOL_PAIR port_symbol_pair = m_module->element_iport_to_symbol(atom->get_default_dev_element(), rotatable.port_type, rotatable.index);
    // The port symbol belongs to a location type that may be the block's own or that of a cluster
    // around it, so links are sought on the cell itself or on its ancestor of that type.
    FPP_CELL* src_cluster_cell = carrying_cell(src_cell, src_pair.first);
    HSSI_ASSERT(src_cluster_cell != NULL);
    FPP_CELL* cluster_cell = carrying_cell(cell, port_symbol_pair.first);
    HSSI_ASSERT(cluster_cell != NULL);
    if (src_cell->location() == nullptr || src_cluster_cell->location() == nullptr || cell->location() == nullptr ||
        cluster_cell->location() == nullptr) {
      continue;
    }

    for (const FPP_LINK* link : cluster_cell->get_links(port_symbol_pair.second)) {
      HSSI_ASSERT(link->destination_cell() == cluster_cell && link->destination_port() == port_symbol_pair.second);
      const FPP_CELL* link_src = link->source_cell();
      // A different source cell also counts when it has the same type and sits at the same
      // location, since both then stand for the same placed source.
      const bool from_source = link_src == src_cluster_cell ||
                               (link_src->location() != nullptr && link_src->type() == src_cluster_cell->type() &&
                                link_src->location() == src_cluster_cell->location());
      if (!from_source || link->source_port() != src_pair.second) continue;

      const std::vector<FPP_RR_NODE*>& rr_nodes = fpp_get_route(link);
      HSSI_ASSERT(rr_nodes.size() >= 2);
      HSSI_ASSERT(rr_nodes.front()->location() == src_cluster_cell->location() && rr_nodes.back()->location() == cluster_cell->location());
      // The physical input is the last routing element of the route: the nodes after it are the
      // block's own port nodes.
      int physical_port_gid = DEV_ILLEGAL_GLOBAL_ID;
      // Walks back from the end of the route to the first node with a gid: for gids 100, 200,
      // none, none it stops at 200.
      for (auto it = rr_nodes.rbegin(); it != rr_nodes.rend() && physical_port_gid == DEV_ILLEGAL_GLOBAL_ID; ++it) {
        physical_port_gid = PCC_MODULE::get_gid_from_fpp_rr_node(*it);
      }
      HSSI_ASSERT(physical_port_gid != DEV_ILLEGAL_GLOBAL_ID);
      const HSSI_PORT_RECORD* iport_re_info = m_device_info->find_iport_record(static_cast<uint32_t>(physical_port_gid));
      HSSI_ASSERT(iport_re_info != NULL);
      const PORT_KEY physical{iport_re_info->get_iport_type(), iport_re_info->m_index};
      if (physical == port) {
        unchanged.push_back(port);
      } else {
        rotation_map[port] = physical;
      }
    }
  }
  if (!rotation_map.empty()) {
    complete_rotation_map(rotation_map, unchanged);
    // The moves for the fitter's rotation record: each connected input that goes to another port,
    // with the selector's new value when it changes.
    std::vector<std::pair<PORT_KEY, PORT_KEY>> moves;
    // Return moves of undriven ports and entries that map a port to itself are not logged. This
    // must run before the relinking, which changes the sources.
    for (const auto& [logical, physical] : rotation_map) {
      const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(logical.first, logical.second);
      if (logical != physical && iterm != nullptr && iterm->get_source(CDB_TRAVERSE) != nullptr) moves.emplace_back(logical, physical);
    }
    const auto selector = static_cast<CGA_ENUM_DATA_ENUM>(entry.select_parameter);
    int select_before = 0;
    const bool had_select = entry.select_parameter != 0 && cga_current_interface()->get_enum_data(atom, selector, &select_before);
    update_select_parameters(atom, entry, rotation_map);
    relink_input_ports(atom, rotation_map);
    int select_after = select_before;
    if (had_select) cga_current_interface()->get_enum_data(atom, selector, &select_after);
    for (const auto& [logical, physical] : moves) {
      PCC_PORT_ROTATION rotation;
      rotation.instance = atom->get_string_hpath();
      rotation.logical_port = stl_sprintf("%s/%d", DBS_TRANSLATOR::get_iport_type_name(logical.first), logical.second);
      rotation.physical_port = stl_sprintf("%s/%d", DBS_TRANSLATOR::get_iport_type_name(physical.first), physical.second);
      if (select_after != select_before) rotation.parameters.push_back(stl_sprintf("enum %d = %d", entry.select_parameter, select_after));
      pcc_record_port_rotation(std::move(rotation));
    }
  }
  return true;
}

// Adds return moves, so that a port displaced by a rotation gets a place. For 0 to 2 alone, the
// keys are {0} and the targets {2}; 0 is freed and 2 is taken, which adds 2 to 0, a swap. For 0 to
// 1 and 1 to 2 it adds 2 to 0 and closes the cycle.
void HSSI_FPP_IPORT_ROTATION::complete_rotation_map(ROTATION_MAP& rotation_map, const std::vector<PORT_KEY>& unchanged) {
  std::set<PORT_KEY> targets;
  for (const auto& [logical, physical] : rotation_map) targets.insert(physical);
  for (const PORT_KEY& port : unchanged) {
    // An unmoved port that is also a target maps to itself. Were it missing, 0 to 1 with 1
    // unchanged would count 1 as taken and send its signal to 0.
    if (targets.count(port) != 0 && rotation_map.count(port) == 0) rotation_map[port] = port;
  }
  std::set<PORT_KEY> keys;
  for (const auto& [logical, physical] : rotation_map) keys.insert(logical);
  std::vector<PORT_KEY> freed;
  std::vector<PORT_KEY> taken;
  std::set_difference(keys.begin(), keys.end(), targets.begin(), targets.end(), std::back_inserter(freed));
  std::set_difference(targets.begin(), targets.end(), keys.begin(), keys.end(), std::back_inserter(taken));
  // Two inputs on one port free more than they take: 0 to 2 and 1 to 2 give {0, 1} against {2}, so
  // just 2 to 0 is added and the shorter list sets the limit.
  for (std::size_t i = 0; i < std::min(freed.size(), taken.size()); ++i) rotation_map[taken[i]] = freed[i];
}

void HSSI_FPP_IPORT_ROTATION::update_select_parameters(CDB_ATOM_NODE* atom, const HINF_IPORT_ROTATION_INFO& entry,
                                                       const ROTATION_MAP& rotation_map) {
  CGA_INTERFACE* cga = cga_current_interface();
  auto port_of_value = [&](int value) -> const HINF_ROTATED_IPORT* {
    for (std::size_t i = 0; i < entry.iports.size() && i < entry.select_values.size(); ++i) {
      if (entry.select_values[i] == value) return &entry.iports[i];
    }
    return nullptr;
  };
  // The device data's rotation groups name at most one selector parameter (0: none).
  if (entry.select_parameter != 0) {
    const int parameter = entry.select_parameter;
    const auto id = static_cast<CGA_ENUM_DATA_ENUM>(parameter);
    int value = 0;
    if (!cga->get_enum_data(atom, id, &value)) return;
    const HINF_ROTATED_IPORT* logical = port_of_value(value);
    if (logical == nullptr) return;
    // The selector has to follow its signal to the new port. With ports 0, 1, 2 and values 4, 5,
    // 6, a value of 4 means port 0; if 0 maps to 2, the value becomes 6. A selected port outside
    // the map did not move, so its value stays.
    const auto mapped = rotation_map.find({logical->port_type, logical->index});
    if (mapped == rotation_map.end()) return;
    for (std::size_t i = 0; i < entry.iports.size() && i < entry.select_values.size(); ++i) {
      if (PORT_KEY{entry.iports[i].port_type, entry.iports[i].index} != mapped->second) continue;
      cga->set_enum_data(atom, id, entry.select_values[i]);
      break;
    }
  }
}

// Works in two passes over the same map: the mapped inputs are first disconnected and remembered,
// then connected again at their physical ports. In a swap of 0 and 2, moving one signal at a time
// would meet the other still in place.
void HSSI_FPP_IPORT_ROTATION::relink_input_ports(CDB_ATOM_NODE* atom, const ROTATION_MAP& rotation_map) {
  AMM_ATOM_MOD_UTILITY* amu = PFLOW_ENV::get()->amu();
  HSSI_ASSERT(amu != NULL);
  std::map<PORT_KEY, AMM_CONNECTION> removed;
  for (const auto& [logical, physical] : rotation_map) {
    CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(logical.first, logical.second);
    if (iterm == nullptr || !iterm->is_connected()) continue;
    AMM_CONNECTION connection;
    amu->disconnect(iterm, &connection);
    removed[logical] = connection;
  }
  for (const auto& [logical, physical] : rotation_map) {
    CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(physical.first, physical.second);
    if (iterm != nullptr && iterm->is_connected()) {
      // The port may hold a driver because it was not a key of the map or because an earlier entry
      // has filled it, as when two inputs share one port; the driver already there stays.
      if (iterm->get_source() != nullptr) continue;  // still driven by a signal of its own
      amu->disconnect(iterm);
    }
    // A logical port that was not connected has nothing stored, so its physical port is left open.
    const auto stored = removed.find(logical);
    if (stored != removed.end()) reconnect(amu, atom, stored->second, physical);
  }
}
