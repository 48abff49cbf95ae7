/*
 * Answers questions about placed transceiver cells and about the netlist behind them. The cell
 * searches start at a cell's clock input or output and follow links to the blocks that drive it or
 * are driven by it, with types and ports translated through the module's symbol table. The group
 * helpers go from cells to their locations and on to the bonding utility registered there, passing
 * over cells that have no location yet. The netlist helpers work on atoms instead: one walks a
 * bonding chain to its head, others classify ports, and the last moves a fanout to a new source.
 */
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_internal.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/msg/msg.h"
#include "host/fpp/fpp_placer.h"
#include "host/assign/hdb.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/assign/acf_variable_type.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_merge_log.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_channel_placement_planner.h"
#include "periph/hssi/hssi_connectivity_check.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_design_creator.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_device_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_port_rotation.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_helpers"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// Cell helpers

FPP_SYMBOL HSSI_MODULE::cgb_clkcdr_iport() const { return m_symbol_table->lookup_logical_iport(m_data->get_tx_cgb_clkcdr_rotated_iports()); }

// The caller must know that exactly one such descendant exists: zero or several trip the
// assertion, so this is no way to test for presence.
FPP_CELL* HSSI_MODULE::find_unique_descendant_cell(FPP_CELL* cell, FPP_SYMBOL type) {
  std::vector<FPP_CELL*> cells;
  cell->get_descendants(type, cells);
  HSSI_ASSERT(cells.size() == 1);
  return cells.front();
}

FPP_CELL* HSSI_MODULE::find_unique_descendant_of_element(FPP_CELL* cell, DEV_ELEMENT_ENUM dev_element) {
  return find_unique_descendant_cell(cell, m_symbol_table->lookup(dev_element));
}

// Walks backwards from the slave's clock input to the CGB whose to-slave output drives it. A CGB
// without such a driver trips the assertion, so callers must already know that the cell is a
// slave.
FPP_CELL* HSSI_MODULE::find_master_cgb(FPP_CELL* slave_cgb) {
  std::vector<FPP_CELL*> src_cell_list;
  hssi_find_link_sources(slave_cgb, cgb_clkcdr_iport(), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB),
                         m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE), src_cell_list);
  HSSI_ASSERT(src_cell_list.size() == 1);
  return src_cell_list.front();
}

// Results are added to the caller's list, which is not emptied here; pass an empty one to get this
// master's slaves alone.
void HSSI_MODULE::find_slave_cgbs(FPP_CELL* master_cgb, std::vector<FPP_CELL*>& slave_cgbs) {
  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const FPP_SYMBOL to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  // Rotatable inputs share their group's logical port: each port is searched once, so that a
  // slave is not listed once per input that maps to its port.
  std::vector<FPP_SYMBOL> searched;
  for (int input : {6816, 6815, 6814, 6813}) {
    // If, for example, 6816 and 6815 translate to one symbol, the second is skipped and the link
    // search runs once for both.
    const FPP_SYMBOL port = element_iport_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(input), 0).second;
    if (std::find(searched.begin(), searched.end(), port) != searched.end()) continue;
    searched.push_back(port);
    hssi_find_link_destinations(master_cgb, to_slave, cgb_type, port, slave_cgbs);
  }
}

// A null cell is an internal error, while a cell of another type is a valid question with the
// answer false.
bool HSSI_MODULE::is_cgb_fed_by_pll_1902(FPP_CELL* cell) {
  if (!cell) hssi_internal_error("cell", HSSI_SOURCE, __LINE__);
  if (cell->type() != m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB)) return false;
  std::vector<FPP_CELL*> sources;
  hssi_find_link_sources(cell, cgb_clkcdr_iport(), m_symbol_table->lookup(k_tx_pll_1902), m_symbol_table->lookup(k_tx_pll_1902_clock), sources);
  return !sources.empty();
}

// Lists the PLLs of one kind: the kinds are tried in the order of k_pll_sources and the first with
// a source ends the search. A CGB linked to both a CDR PLL and an LC PLL therefore reports the CDR
// PLL's cluster alone. Use find_tx_pll_sources_of_cell to see the sources of every kind.
void HSSI_MODULE::find_tx_pll_cells_of_cgb(FPP_CELL* tx_cgb_cell, std::vector<FPP_CELL*>* tx_pll_cell_list) {
  HSSI_ASSERT(tx_cgb_cell != NULL && tx_pll_cell_list != NULL);
  HSSI_ASSERT(tx_cgb_cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB));
  const FPP_SYMBOL clkcdr = cgb_clkcdr_iport();
  for (const PLL_SOURCE& kind : k_pll_sources) {
    std::vector<FPP_CELL*> sources;
    hssi_find_link_sources(tx_cgb_cell, clkcdr, m_symbol_table->lookup(kind.element), m_symbol_table->lookup(kind.port), sources);
    if (sources.empty()) continue;
    if (kind.element == DEV_ELEMENT_CDR_PLL) {
      // A CDR PLL stands in by its mux cluster. One written without its reference-clock mux has
      // none: it feeds no PLL here, and the design checks name it as a block outside its cluster.
      hssi_collect_ancestor_cells(tx_pll_cell_list, sources, CDR_PLL_MUX_CLUSTER);
      // Returns even if no cluster was collected, so a CDR PLL source keeps the later kinds from
      // being tried.
      return;
    }
    tx_pll_cell_list->insert(tx_pll_cell_list->end(), sources.begin(), sources.end());
    return;
  }
}

// Unlike find_tx_pll_cells_of_cgb, this goes on through the whole table and lists the PLL cells
// themselves, without replacing a CDR PLL by its cluster. The list is emptied once, before the
// loop, so the kinds share it.
void HSSI_MODULE::find_tx_pll_sources_of_cell(FPP_CELL* cell, std::vector<FPP_CELL*>& sources) {
  sources.clear();
  const FPP_SYMBOL clkcdr = cgb_clkcdr_iport();
  for (const PLL_SOURCE& kind : k_pll_sources) {
    hssi_find_link_sources(cell, clkcdr, m_symbol_table->lookup(kind.element), m_symbol_table->lookup(kind.port), sources);
  }
}

// Returns the first channel in group order whose PCS atom the bonding parameters call master, or
// null if there is none. Each channel examined must have a PCS cell, but that cell may lack an
// atom and is then passed over.
FPP_CELL* HSSI_MODULE::find_master_channel_of_group(const std::vector<FPP_CELL*>& group, FPP_SYMBOL pcs_symbol,
                                                    HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util) {
  HSSI_ASSERT(param_util != NULL);
  for (FPP_CELL* channel : group) {
    FPP_CELL* pcs_cell = channel->descendant(pcs_symbol);
    HSSI_ASSERT(pcs_cell != NULL);
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(pcs_cell);
    if (atom != nullptr && param_util->is_master(atom)) return channel;
  }
  return nullptr;
}

// The first placed cell whose location has a utility decides for the whole group; null means that
// no cell is placed or that no location is registered with one.
HSSI_CP_BONDING_UTIL* HSSI_MODULE::find_cp_bonding_util_of_group(const std::vector<FPP_CELL*>& group) const {
  for (const FPP_CELL* cell : group) {
    if (cell->location() == nullptr) continue;
    if (HSSI_CP_BONDING_UTIL* util = get_cp_bonding_util_of_location(cell->location()->id())) return util;
  }
  return nullptr;
}

// Goes through the whole group and looks up the utility per cell, so a group that spans several
// utilities is marked in each of them.
void HSSI_MODULE::mark_group_channels_used(const std::vector<FPP_CELL*>& group) const {
  for (const FPP_CELL* cell : group) {
    if (cell->location() == nullptr) continue;
    if (HSSI_CP_BONDING_UTIL* util = get_cp_bonding_util_of_location(cell->location()->id())) util->set_channel_used(cell->location()->id());
  }
}

// Returns 0 when no region applies, 1 when the supply's location for the enclosing strip is at x =
// 0, and 2 when it is at another x. A location outside a strip gives 0.
int HSSI_MODULE::get_power_region_of_location(const FPP_LOCATION* location, DEV_POWER_SUPPLY_ENUM power_supply) {
  if (location == nullptr || location->gid() == DEV_ILLEGAL_GLOBAL_ID) return 0;
  const int strip = get_block_hierarchy_info()->find_parent(location->gid(), DEV_ELEMENT_HSSI_STRIP);
  if (strip == DEV_ILLEGAL_GLOBAL_ID) return 0;
  // Supply 19 follows supply 21.
  if (power_supply == supply(19)) power_supply = supply(21);
  // The index s ties the two lists together: power_supplies()[s] and s_power_supply_symbols[s]
  // must describe the same supply, so they have to be changed in step.
  for (std::size_t s = 0; s < power_supplies().size(); ++s) {
    if (power_supplies()[s] != power_supply) continue;
    for (const FPP_LOCATION* supply_location : m_fpp_device->get_locations(s_power_supply_symbols[s])) {
      if (supply_location->gid() == strip) return supply_location->x() != 0 ? 2 : 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Netlist helpers

CDB_ATOM_NODE* HSSI_MODULE::follow_bonding_chain(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport_type, FPP_SYMBOL cell_type,
                                                 std::vector<FPP_CELL*>* cells) {
  if (atom == nullptr) hssi_internal_error("Expect valid atom", HSSI_SOURCE, __LINE__);
  // A chain that comes back to an atom it passed would never end.
  std::unordered_set<const CDB_ATOM_NODE*> passed{atom};
  for (;;) {
    // Cells are listed in walking order, the start first. If A is driven by B and B by C, the list
    // receives the ancestors of A, B and C, and C is returned.
    if (cells != nullptr) {
      FPP_CELL* cell = m_fpp_design->get_cell_by_payload(atom->get_id());
      if (cell == nullptr) hssi_internal_error("Expect PCS atom to have a corresponding FPP_CELL", HSSI_SOURCE, __LINE__);
      FPP_CELL* ancestor = cell->ancestor(cell_type);
      if (ancestor == nullptr) hssi_internal_error("Expect PCS atom to have a ancestor FPP_CELL of type " + cell_type.text(), HSSI_SOURCE, __LINE__);
      cells->push_back(ancestor);
    }
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport_type, 0);
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_atom() : nullptr;
    // The head of the chain is the atom whose input is absent, unconnected or without a source
    // atom.
    if (source_atom == nullptr) return atom;
    // The set would catch this case too, as it holds the start and every atom passed; testing it
    // first gives a self-loop its own message.
    if (source_atom == atom) {
      hssi_internal_error(stl_sprintf("Atom %s (id %d) drives itself on iterm %s", atom->get_string_hpath().c_str(), static_cast<int>(atom->get_id()),
                                      DBS_TRANSLATOR::get_iport_type_name(iport_type)),
                          HSSI_SOURCE, __LINE__);
    }
    if (!passed.insert(source_atom).second) {
      hssi_internal_error(stl_sprintf("Bonding chain on iterm %s returns to atom %s (id %d)", DBS_TRANSLATOR::get_iport_type_name(iport_type),
                                      source_atom->get_string_hpath().c_str(), static_cast<int>(source_atom->get_id())),
                          HSSI_SOURCE, __LINE__);
    }
    atom = source_atom;
  }
}

// The port must fit the element: a divider output used as something other than DB_OPORT_REFCLKOUT
// does not count.
bool HSSI_MODULE::is_pll_refclk_source_oterm(const CDB_ATOM_OTERM* oterm) {
  if (oterm == nullptr || oterm->get_atom() == nullptr) return false;
  switch (oterm->get_atom()->get_default_dev_element()) {
    case DEV_ELEMENT_HSSI_REFCLK_DIVIDER:
      return oterm->is_used_as(DB_OPORT_REFCLKOUT);
    case DEV_ELEMENT_PLL_OUTPUT_COUNTER:
      return oterm->is_used_as(oport(4427));
    case DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX:
      return oterm->is_used_as(oport(4513));
    default:
      return false;
  }
}

bool HSSI_MODULE::is_duplication_boundary_port(DB_INPUT_PORT_TYPE iport_type) const {
  // The rotated clock inputs come from the module's data and are asked first; the fixed numbers
  // below add to them. Port 6814, for instance, is a boundary by the range 6805 to 6828 whatever
  // the rotated list holds.
  for (const HINF_ROTATED_IPORT& rotated : m_data->get_tx_cgb_clkcdr_rotated_iports()) {
    if (rotated.port_type == iport_type) return true;
  }
  const int port = static_cast<int>(iport_type);
  if (port >= 6805 && port <= 6828) return true;
  static const std::unordered_set<int> boundary_ports = {788,  3051, 3076, 3078, 3156, 3169, 3261, 3365, 3612, 6493, 6556,
                                                         6582, 6704, 6705, 6728, 6770, 6801, 6831, 6832, 6833, 6842, 6888,
                                                         6894, 9309, 9327, 9573, 9615, 9663, 9665, 9680, 9681};
  return boundary_ports.count(port) != 0;
}

void HSSI_MODULE::reconnect_fanout(CDB_ATOM_ITERM* fanout_iterm, CDB_ATOM_NODE* new_src_atom, DB_OUTPUT_PORT_TYPE new_src_port_type,
                                   uint16_t new_src_index) {
  if (fanout_iterm == nullptr || new_src_atom == nullptr || new_src_port_type == DB_MAX_OUTPUT_PORT_TYPE) {
    hssi_internal_error("fanout_iterm != NULL && new_src_atom != NULL && new_src_port_type != DB_MAX_OUTPUT_PORT_TYPE", HSSI_SOURCE,
                        __LINE__);
  }
  // An existing output terminal is reused and one is created only when the lookup finds none, so
  // repeated calls for several fanouts share a terminal.
  CDB_ATOM_OTERM* new_src_oterm = new_src_atom->get_output_term_by_type(new_src_port_type, new_src_index);
  if (new_src_oterm == nullptr) new_src_oterm = get_amu()->create_oterm(new_src_atom, new_src_port_type, new_src_index);
  if (new_src_oterm == nullptr) hssi_internal_error("new_src_oterm != NULL", HSSI_SOURCE, __LINE__);
  // A fanout already on the wanted terminal is left alone, which makes a repeated call harmless.
  if (fanout_iterm->get_source() != new_src_oterm) get_amu()->connect(new_src_oterm, fanout_iterm);
}
