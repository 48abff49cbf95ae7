/*
 * Builds constraints and copies on the transceiver design: reference-clock maps, dedicated-clock
 * and voltage requirements, per-cluster PMA aux copies and cloned TX channels. The steps cross
 * between two views, the cells and links of m_fpp_design and the netlist atoms, through
 * get_atom_from_fpp_cell. Steps that walk clusters find their way by descendants, ancestors and
 * links, so the clusters and links must exist before they run. The aux step changes both views,
 * while TX channel duplication changes atoms only and leaves the region recorded in
 * m_tx_channel_duplicates. A cluster without its expected structure ends in an assert or an
 * internal error, not in a false return.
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

// Source name handed to hssi_internal_error together with the line, so that an internal error can
// be traced to its place.
#define HSSI_SOURCE "periph/hssi/hssi_module_design_ops"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// Design-side operations

void HSSI_MODULE::collect_hssi_atoms() {
  // The list is emptied before the netlist is checked, so a call without a netlist leaves no atoms
  // from an earlier call, and repeated calls do not double the entries.
  m_hssi_atoms.clear();
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  if (netlist == nullptr) return;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    const FPP_SYMBOL symbol = get_atom_symbol(atom);
    if (is_hssi_element_type(symbol)) m_hssi_atoms.emplace_back(atom, symbol);
  }
}

// Rebuilds both reference-clock maps from scratch. A TX channel is traced from its CGB back to the
// PLLs that feed it, an RX channel from the CDR PLL inside it; record_pll_refclk_sources then
// receives the PLL, the channel, and true for RX or false for TX. Clearing first keeps pointers to
// clusters of an earlier design out of the maps.
void HSSI_MODULE::collect_channel_refclk_mappings() {
  m_refclk_tx_clusters.clear();
  m_refclk_rx_clusters.clear();
  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const FPP_SYMBOL cdr_type = m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL);
  // The channel clusters by type (each map keeps the design's order of its clusters).
  std::vector<FPP_CELL*> plls;
  std::vector<FPP_CELL*> cgbs;
  for (FPP_CELL* cell : m_fpp_design->get_cells(HSSI_TX_CHANNEL_CLUSTER)) {
    HSSI_ASSERT(cell != NULL);
    // get_descendants adds to the vector it is given, so without this clear the second channel
    // would count two CGBs and stop at the size check.
    cgbs.clear();
    cell->get_descendants(cgb_type, cgbs);
    // The trace starts from one CGB; with none or with several the channel's clock source would be
    // undefined, so either case is an internal error.
    if (cgbs.size() != 1) hssi_internal_error("No CGB in channel", HSSI_SOURCE, __LINE__);
    FPP_CELL* tx_cgb_cell = cgbs.front();
    HSSI_ASSERT(tx_cgb_cell != NULL);
    find_tx_pll_sources_of_cell(tx_cgb_cell, plls);
    for (FPP_CELL* pll : plls) record_pll_refclk_sources(pll, cell, false);
  }
  for (FPP_CELL* cell : m_fpp_design->get_cells(HSSI_RX_CHANNEL_CLUSTER)) {
    HSSI_ASSERT(cell != NULL);
    // An RX channel without a CDR PLL is passed over quietly, unlike a TX channel without a CGB,
    // and so gets no entry.
    if (FPP_CELL* cdr = cell->descendant(cdr_type)) record_pll_refclk_sources(cdr, cell, true);
  }
  for (const auto& [id, clusters] : m_refclk_tx_clusters) {
    hssi_debug_printf("INFO:collect_channel_refclk_mappings REFCLK ID %d drives %d TX cls.", id, static_cast<int>(clusters.size()));
  }
  for (const auto& [id, clusters] : m_refclk_rx_clusters) {
    hssi_debug_printf("INFO:collect_channel_refclk_mappings REFCLK ID %d drives %d RX cls.", id, static_cast<int>(clusters.size()));
  }
}

// Requires a dedicated reference clock on the divider of a cluster when one of its pads has no
// location assignment and is not marked as a negative pad. It looks at pads but constrains the
// divider.
void HSSI_MODULE::add_dedicated_refclk_constraint() {
  // The setting is read at the first call and kept for the rest of the process, so changing it
  // later has no effect.
  static const bool enabled = cfg_is_on("hssi_module_add_dedicated_refclk_constraint", true);
  if (!enabled) return;
  const FPP_SYMBOL negative_pad = FPP_SYMBOL::use("NEGATIVE_PAD");
  for (FPP_CELL* cluster : m_fpp_design->get_cells(HSSI_REFCLK_CLUSTER)) {
    std::vector<FPP_CELL*> pads;
    cluster->get_descendants(IO_PAD, pads);
    for (FPP_CELL* io_pad_cell : pads) {
      HSSI_ASSERT(io_pad_cell != NULL);
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(io_pad_cell);
      if (atom == nullptr) hssi_internal_error("IO_PAD Cell with no IO_PAD atom", HSSI_SOURCE, __LINE__);
      // A pad for which a location assignment resolves does not trigger the requirement, and its
      // divider stays unconstrained unless another pad of the cluster asks for it.
      if (HDB_OPTION::generic_placement_resolution(atom->get_instance_name(), ACF_LOCATION, false, 1) != nullptr) continue;
      if (io_pad_cell->has_requirement(negative_pad, FPP_NULL)) continue;
      std::vector<FPP_CELL*> dividers;
      cluster->get_descendants(m_symbol_table->lookup(DEV_ELEMENT_HSSI_REFCLK_DIVIDER), dividers);
      // The list only tells whether the cluster has a divider at all. Without one the pointer is
      // null and the assert stops the run, since there would be nothing to carry the requirement.
      FPP_CELL* refclk_divider_cell = dividers.empty() ? nullptr : find_unique_descendant_of_element(cluster, DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
      HSSI_ASSERT(refclk_divider_cell != NULL);
      refclk_divider_cell->add_requirement(HSSI_DEDICATED_REFCLK, FPP_NULL, 1);
    }
  }
}

// Gives each reference-clock cluster whose channels use a PMA aux block its own copy of that
// block. The search runs from the divider through its links to CDR mux clusters and LC PLLs, on to
// the CGBs they clock, up to the RX and TX channels, and back to the aux block feeding those
// channels. The copy drives the divider's aux input in the netlist and has a matching cell and
// links in the design. The answer is true even when nothing was copied.
bool HSSI_MODULE::add_pma_aux_merge_groups(PCC_MERGE_ATOM_GROUPS* groups) {
  const FPP_SYMBOL divider_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  const FPP_SYMBOL aux_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX);
  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const FPP_SYMBOL cdr_type = m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL);
  const FPP_SYMBOL lc_type = m_symbol_table->lookup(DEV_ELEMENT_LC_PLL);
  const FPP_SYMBOL refclk_out = m_symbol_table->lookup(DB_OPORT_REFCLKOUT);
  const FPP_SYMBOL aux_out = m_symbol_table->lookup(DB_OPORT_PMA_AUX_OUT);
  const FPP_SYMBOL aux_in = m_symbol_table->lookup(DB_IPORT_REFCLK_AUX_IN);
  const FPP_SYMBOL mux_in = m_symbol_table->lookup_logical_iport(m_data->get_cdr_refclk_select_mux_rotated_iports());
  const FPP_SYMBOL lc_in = m_symbol_table->lookup_logical_iport(m_data->get_lc_pll_refclk_rotated_iports());
  const FPP_SYMBOL clkcdr = cgb_clkcdr_iport();
  // The clusters are listed first: the copies made below are new cells.
  const std::vector<FPP_CELL*> refclk_clusters = m_fpp_design->get_cells(HSSI_REFCLK_CLUSTER);
  for (FPP_CELL* refclk : refclk_clusters) {
    std::vector<FPP_CELL*> cells;
    refclk->get_descendants(divider_type, cells);
    // The search and the new connection both start from a single divider, so exactly one per
    // cluster is a precondition.
    HSSI_ASSERT(cells.size() == 1);
    FPP_CELL* divider = cells.front();
    CDB_ATOM_NODE* refclk_divider_atom = PCC_MODULE::get_atom_from_fpp_cell(divider);
    HSSI_ASSERT(refclk_divider_atom != NULL);
    // A divider whose aux input already has a driver needs no copy. This also makes the step
    // repeatable: the connection made in one run causes the cluster to be skipped in the next.
    if (const CDB_ATOM_ITERM* in = refclk_divider_atom->get_input_term_by_type(DB_IPORT_REFCLK_AUX_IN, 0); in != nullptr && in->get_source() != nullptr) {
      continue;
    }
    // Links stay on the member cells of clusters: the clock leaves through the divider and
    // enters the members of the mux clusters and the PLLs.
    std::vector<FPP_CELL*> mux_cells;
    std::vector<FPP_CELL*> pll_cells;
    for (const FPP_LINK* link : divider->get_links(refclk_out)) {
      // Only links that leave the divider are followed, so that the destination really is the
      // clocked side.
      if (link->source_cell() != divider) continue;
      FPP_CELL* dst = link->destination_cell();
      // The destination port decides the kind of consumer. A mux input counts only when its cell
      // lies in a CDR mux cluster, an LC input only on an LC PLL cell; other fan-out of the
      // divider is ignored.
      if (link->destination_port() == mux_in) {
        if (FPP_CELL* mux = dst->ancestor(CDR_PLL_MUX_CLUSTER)) mux_cells.push_back(mux);
      } else if (link->destination_port() == lc_in && dst->type() == lc_type) {
        pll_cells.push_back(dst);
      }
    }
    std::vector<FPP_CELL*> channels;
    // RX channels are direct ancestors of the muxes, so one step up is enough.
    hssi_collect_ancestor_cells(&channels, mux_cells, HSSI_RX_CHANNEL_CLUSTER);
    std::vector<FPP_CELL*> cdr_cells;
    // TX channels lie one hop further: a CDR or LC PLL clocks a CGB through a link, and the TX
    // channel is the ancestor of that CGB. A CDR PLL inside an RX channel can therefore bring in
    // TX channels as well.
    for (FPP_CELL* mux : mux_cells) mux->get_descendants(cdr_type, cdr_cells);
    std::vector<FPP_CELL*> cgbs;
    hssi_find_link_destinations_of_cells(cdr_cells, m_symbol_table->lookup(DB_OPORT_CLKCDR), cgb_type, clkcdr, cgbs);
    hssi_find_link_destinations_of_cells(pll_cells, m_symbol_table->lookup(DB_OPORT_LC_PLL_CLK), cgb_type, clkcdr, cgbs);
    hssi_collect_ancestor_cells(&channels, cgbs, HSSI_TX_CHANNEL_CLUSTER);
    // The aux block's links enter the channels' buffers (the stand-in keeps links on the member
    // cells of clusters) or the channel clusters themselves.
    std::vector<FPP_CELL*> members;
    for (FPP_CELL* channel : channels) channel->get_descendants(FPP_NULL, members);
    std::vector<FPP_CELL*> aux_cells;
    hssi_find_link_sources_of_cells(members, aux_in, aux_type, aux_out, aux_cells);
    // Channels that no aux block feeds need no copy, and the cluster is left as it was.
    if (aux_cells.empty()) continue;

    FPP_CELL* aux = aux_cells.front();
    CDB_ATOM_NODE* hssi_pma_aux_atom = PCC_MODULE::get_atom_from_fpp_cell(aux);
    HSSI_ASSERT(hssi_pma_aux_atom != NULL);
    // The atom is copied and wired before its cell is created, because the cell is built around
    // the atom.
    CDB_ATOM_NODE* copy = duplicate_pma_aux_atom(hssi_pma_aux_atom, refclk_divider_atom);
    FPP_CELL* copy_cell = create_cell(aux_type, copy);
    // Links into the aux block come to the copy too, with the same port restrictions.
    hssi_copy_incoming_links(aux, copy_cell);
    // The netlist connection ends at the divider atom, but this link ends at the cluster cell
    // itself. An identical link that already exists is not added a second time.
    FPP_LINK::create_unless_exists(copy_cell, aux_out, refclk, aux_in, 0);
    // The copy is grouped under the original atom. Without a group collection the copies are still
    // made, only without this requirement.
    if (groups != nullptr) groups->add_requirement(copy_cell, hssi_pma_aux_atom, 1);
  }
  return true;
}

// Copies one aux atom and connects output 0 of the copy to aux input 0 of the divider. It does not
// look whether that input is already driven; the caller checks that first. Only the netlist
// changes here, and the caller makes the cell and its links.
CDB_ATOM_NODE* HSSI_MODULE::duplicate_pma_aux_atom(CDB_ATOM_NODE* hssi_pma_aux_atom, CDB_ATOM_NODE* refclk_divider_atom) {
  std::vector<CDB_ATOM_NODE*> dup_atom_list;
  duplicate_atoms({hssi_pma_aux_atom}, dup_atom_list);
  HSSI_ASSERT(dup_atom_list.size() == 1);
  CDB_ATOM_NODE* copy = dup_atom_list.front();
  CDB_ATOM_OTERM* out = copy->get_output_term_by_type(DB_OPORT_PMA_AUX_OUT, 0);
  // The copy may come without this output term, and connect needs one to start from.
  if (out == nullptr) out = get_amu()->create_oterm(copy, DB_OPORT_PMA_AUX_OUT, 0);
  get_amu()->connect(out, refclk_divider_atom, DB_IPORT_REFCLK_AUX_IN, 0);
  return copy;
}

// Adds voltage requirements to existing cells, for the location types in m_power_restricted_types
// and the supplies that cover them; no cell is created. The legal voltages depend only on the
// supply, so they are fetched once before the cells are walked.
bool HSSI_MODULE::create_special_cells_for_power_restrictions() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_power_restrictions", debug_prefix());
  CUT_TERMOLAV_HSSI_PMA_UTIL* util = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util();
  const std::size_t supply_count = power_supplies().size();
  // Indexed like power_supplies(). The same index later selects the entry of
  // s_power_supply_symbols, so the three must keep the same order.
  std::vector<std::vector<DEV_VOLTAGE_ENUM>> legal(supply_count);
  for (std::size_t s = 0; s < supply_count; ++s) {
    HSSI_ASSERT(power_supplies()[s] != DEV_POWER_SUPPLY_INVALID);
    legal[s] = util->get_legal_voltages_for_current_device(power_supplies()[s]);
  }
  std::vector<DEV_VOLTAGE_ENUM> acceptable_power_values;  // reused from cell to cell
  // Each cell is visited once, its supplies in order, so that its requirements come in supply
  // order as a walk per supply would add them.
  for (FPP_SYMBOL loc_type : m_power_restricted_types) {
    HSSI_ASSERT(loc_type != FPP_NULL);
    // Reference-clock clusters get no voltage requirement in this step, even when their type is
    // listed as power restricted.
    if (loc_type == HSSI_REFCLK_CLUSTER) continue;
    std::vector<std::size_t> supplies;
    for (std::size_t s = 0; s < supply_count; ++s) {
      if (is_location_type_on_power_supply(power_supplies()[s], loc_type)) supplies.push_back(s);
    }
    if (supplies.empty()) continue;
    for (FPP_CELL* cell : m_fpp_design->get_cells(loc_type)) {
      HSSI_ASSERT(cell != NULL);
      CDB_ATOM_NODE* power_atom = nullptr;
      // For a channel cluster the voltage is read from its transmit or receive buffer atom, but
      // the requirement still goes on the cluster cell. Other types answer with their own atom. A
      // channel without a buffer leaves power_atom null and is skipped below.
      if (loc_type == HSSI_TX_CHANNEL_CLUSTER || loc_type == HSSI_RX_CHANNEL_CLUSTER) {
        const DEV_ELEMENT_ENUM buffer = loc_type == HSSI_TX_CHANNEL_CLUSTER ? DEV_ELEMENT_HSSI_PMA_TX_BUF : DEV_ELEMENT_HSSI_PMA_RX_BUF;
        if (FPP_CELL* b = cell->descendant(m_symbol_table->lookup(buffer))) power_atom = PCC_MODULE::get_atom_from_fpp_cell(b);
      } else {
        power_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
      }
      if (power_atom == nullptr) continue;
      for (std::size_t s : supplies) add_power_requirement(cell, power_atom, s, legal[s], acceptable_power_values);
    }
  }
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_power_restrictions .. DONE", debug_prefix());
  return true;
}

// Holds a cell to one voltage of one supply, or leaves it free. For example, with legal voltages
// 0.9, 1.0 and 1.1 and an atom that accepts 1.1 and 1.0, the refusal of 0.9 clears accepts_all and
// the cell is held to 1.0, the first match in legal order, although the atom lists 1.1 first. An
// atom that accepts all three gets no requirement, and one that accepts only 1.2 is held to 1.2.
void HSSI_MODULE::add_power_requirement(FPP_CELL* cell, CDB_ATOM_NODE* power_atom, std::size_t supply_index,
                                        const std::vector<DEV_VOLTAGE_ENUM>& legal, std::vector<DEV_VOLTAGE_ENUM>& acceptable_power_values) {
  const DEV_POWER_SUPPLY_ENUM power_supply = power_supplies()[supply_index];
  if (!CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_power_supply_voltage_for_hssi_atom(power_atom, power_supply, acceptable_power_values)) {
    hssi_internal_error(
        "CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_power_supply_voltage_for_hssi_atom(power_atom, power_supply, acceptable_power_values)",
        HSSI_SOURCE, __LINE__);
  }
  // An atom that names no voltage for this supply puts no restriction on the cell.
  if (acceptable_power_values.empty()) return;
  // The first legal voltage that the atom accepts, and whether it accepts them all.
  bool accepts_all = true;
  DEV_VOLTAGE_ENUM chosen = DEV_VOLTAGE_INVALID;
  for (DEV_VOLTAGE_ENUM valid_voltage : legal) {
    HSSI_ASSERT(valid_voltage != DEV_VOLTAGE_INVALID);
    const bool accepted = std::find(acceptable_power_values.begin(), acceptable_power_values.end(), valid_voltage) != acceptable_power_values.end();
    accepts_all = accepts_all && accepted;
    // Only the first match is kept; later accepted voltages still count towards accepts_all but do
    // not replace it.
    if (accepted && chosen == DEV_VOLTAGE_INVALID) chosen = valid_voltage;
  }
  // A requirement would only narrow the placer's choice here. With an empty legal list the loop
  // never runs, accepts_all stays true, and the cell is left free too.
  if (accepts_all) return;
  // One requirement names one voltage. An atom that accepts several (but not all) legal voltages
  // is held to the first of them in the device's order, so that it never lands on a strip at a
  // voltage it refuses; an atom that accepts none of the legal voltages is held to its own first
  // voltage, which no location offers, and the placer reports it.
  if (chosen == DEV_VOLTAGE_INVALID) chosen = acceptable_power_values.front();
  if (acceptable_power_values.size() > 1 && is_debug()) {
    hssi_debug_printf("%s %s accepts %d voltages of %s, held to %s", debug_prefix(), power_atom->get_string_hpath().c_str(),
                      static_cast<int>(acceptable_power_values.size()), astr_get_debug_string(power_supply), dstr_get_debug_string(chosen));
  }
  // The requirement's value is a symbol made from the voltage's printed name, so a change in that
  // text changes the requirement.
  cell->add_requirement(s_power_supply_symbols[supply_index], lookup_or_create_symbol(dstr_get_debug_string(chosen)), 1);
}

// Clones the atoms of a neighbouring TX channel and fits the clone into the bonded group of the
// master CGB. The template is the second neighbour when given, else the first; at least one must
// be present. The work runs in a fixed order: copy, cut foreign inputs, take over the master's CGB
// inputs, join the bonding chain, restore the PLD clocks. It returns the first copied atom, which
// need not be the CGB.
CDB_ATOM_NODE* HSSI_MODULE::duplicate_tx_channel_cluster(CDB_ATOM_NODE* master_cgb_atom, const FPP_BBOX& region, FPP_CELL* first_neighbour,
                                                         FPP_CELL* second_neighbour) {
  s_tx_channel_duplicated = true;
  hssi_debug_printf("%s duplicating TX channel cluster", debug_prefix());
  FPP_CELL* channel = second_neighbour != nullptr ? second_neighbour : first_neighbour;
  if (channel == nullptr) hssi_internal_error("Cannot duplicate a NULL channel", HSSI_SOURCE, __LINE__);

  const FPP_SYMBOL tx_buf_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_BUF);
  const FPP_SYMBOL io_input_buffer = m_symbol_table->lookup(DEV_ELEMENT_IO_INPUT_BUFFER);
  const FPP_SYMBOL io_output_buffer = m_symbol_table->lookup(DEV_ELEMENT_IO_OUTPUT_BUFFER);
  std::vector<CDB_ATOM_NODE*> atoms;
  std::vector<FPP_CELL*> cells;
  channel->get_descendants(FPP_NULL, cells);
  for (FPP_CELL* fpp_cell : cells) {
    HSSI_ASSERT(fpp_cell != NULL);
    if (fpp_cell == channel) continue;
    const FPP_SYMBOL type = fpp_cell->type();
    // Pads, I/O buffers and the transmit buffer are left out, so the clone gets no pad and no
    // transmit buffer of its own.
    if (type == IO_PAD || type == io_input_buffer || type == io_output_buffer || type == tx_buf_type) continue;
    if (CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(fpp_cell)) atoms.push_back(atom);
  }
  if (atoms.empty()) hssi_internal_error("Empty channel cannot be duplicated", HSSI_SOURCE, __LINE__);
  std::vector<CDB_ATOM_NODE*> copies;
  duplicate_atoms(atoms, copies);
  if (copies.empty()) hssi_internal_error("Channel just duplicated expected to have multiple atoms", HSSI_SOURCE, __LINE__);

  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  // Lets the cut below tell connections inside the clone from those that reach outside it.
  const std::unordered_set<const CDB_ATOM_NODE*> copy_set(copies.begin(), copies.end());
  CDB_ATOM_NODE* tx_8g_pcs = nullptr;
  CDB_ATOM_NODE* tx_10g_pcs = nullptr;
  CDB_ATOM_NODE* tx_pld_interface = nullptr;
  CDB_ATOM_ITERM* pld_clock_inputs[2] = {nullptr, nullptr};
  for (CDB_ATOM_NODE* copy : copies) {
    const DEV_ELEMENT_ENUM kind = copy->get_default_dev_element();
    // The region is only recorded here, under the id of the CGB copy; nothing is constrained yet.
    if (kind == DEV_ELEMENT_HSSI_PMA_TX_CGB) m_tx_channel_duplicates[static_cast<int>(copy->get_id())] = {copy, region};

    // The copy keeps its clocks and what other copies feed it; its data and control inputs are cut.
    std::vector<CDB_ATOM_ITERM*> cut;
    for (CDB_ATOM_ITERM* in : copy->get_iterms()) {
      const DB_INPUT_PORT_TYPE port = in->get_any_usage_as();
      // Every CGB input goes, because the switch below rebuilds them from the master. A serializer
      // loses this one port unconditionally and its other inputs by the general rule.
      if (kind == DEV_ELEMENT_HSSI_PMA_TX_CGB || (kind == DEV_ELEMENT_HSSI_PMA_TX_SER && port == iport(6353))) {
        cut.push_back(in);
        continue;
      }
      if (kind == DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE && (port == iport(6888) || port == iport(9680))) {
        // The two PLD clock inputs are remembered before the cut: finding either one is what makes
        // the last step look for a replacement driver.
        pld_clock_inputs[port == iport(6888) ? 0 : 1] = in;
        cut.push_back(in);
        continue;
      }
      const CDB_ATOM_OTERM* source = in->get_source();
      // An input survives when it has no source, is tied to a constant, is a boundary port, or is
      // driven by another copy. What remains is driven from outside the clone and is cut.
      if (source == nullptr || in->is_vcc() || in->is_gnd() || is_duplication_boundary_port(port) || copy_set.count(source->get_atom()) != 0) continue;
      cut.push_back(in);
    }
    // The cuts wait until the walk over the terms has ended, so that the list is not changed while
    // it is being read.
    for (CDB_ATOM_ITERM* in : cut) amu->disconnect(in);

    switch (kind) {
      case DEV_ELEMENT_HSSI_PMA_TX_CGB:
        // The CGB copy takes the master's inputs one by one, so both run from the same sources.
        // Missing terms are created first; a driven input then shares the master's driver, and an
        // undriven one takes its constant tie if it has one. This has to follow the cut, which
        // would otherwise remove the new drivers.
        for (const CDB_ATOM_ITERM* master_in : master_cgb_atom->get_iterms()) {
          CDB_ATOM_ITERM* copy_in = get_or_create_input_term(copy, master_in->get_any_usage_as(), master_in->get_literal_index());
          if (master_in->get_source() != nullptr) {
            amu->copy_driver(master_in, copy, master_in->get_any_usage_as(), master_in->get_literal_index());
          } else if (master_in->get_tie() == CDB_ITERM_TIE_LOGICAL_GND || master_in->get_tie() == CDB_ITERM_TIE_LOGICAL_VCC) {
            copy_in->set_tie(master_in->get_tie());
          }
        }
        break;
      case DEV_ELEMENT_HSSI_8G_TX_PCS:
        // The chain step below links one PCS of each kind, so a second one in the channel would
        // leave it unclear which to link.
        if (tx_8g_pcs != nullptr) hssi_internal_error("Multiple HSSI_8G_TX_PCS atoms not expected in one channel", HSSI_SOURCE, __LINE__);
        tx_8g_pcs = copy;
        // The copied atom may have no term on this port, so the term is created if needed before
        // it is tied high.
        get_or_create_input_term(copy, iport(6545), 0)->set_tie(CDB_ITERM_TIE_LOGICAL_VCC);
        break;
      case DEV_ELEMENT_HSSI_10G_TX_PCS:
        if (tx_10g_pcs != nullptr) hssi_internal_error("Multiple HSSI_10G_TX_PCS atoms not expected in one channel", HSSI_SOURCE, __LINE__);
        tx_10g_pcs = copy;
        break;
      case DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE:
        tx_pld_interface = copy;
        get_or_create_input_term(copy, iport(6879), 0)->set_tie(CDB_ITERM_TIE_LOGICAL_VCC);
        break;
      case DEV_ELEMENT_HSSI_PMA_TX_SER:
        amu->set_enum_data(copy, static_cast<CGA_ENUM_DATA_ENUM>(668), 1);
        break;
      default:
        break;
    }
  }

  // The copy's PCS joins the bonding chain between the neighbours, as a slave.
  for (auto [pcs, pcs_element] : {std::pair{tx_8g_pcs, DEV_ELEMENT_HSSI_8G_TX_PCS}, std::pair{tx_10g_pcs, DEV_ELEMENT_HSSI_10G_TX_PCS}}) {
    // The 8G and 10G chains are handled separately, and a kind that the template does not contain
    // is skipped.
    if (pcs == nullptr) continue;
    CDB_ATOM_NODE* prev = nullptr;
    CDB_ATOM_NODE* next = nullptr;
    if (first_neighbour != nullptr) prev = PCC_MODULE::get_atom_from_fpp_cell(find_unique_descendant_of_element(first_neighbour, pcs_element));
    if (second_neighbour != nullptr) next = PCC_MODULE::get_atom_from_fpp_cell(find_unique_descendant_of_element(second_neighbour, pcs_element));
    if (prev != nullptr && next != nullptr) {
      const HINF_CP_BONDING_INFO* cp_bonding_info = m_data->find_cp_bonding_info(pcs_element);
      HSSI_ASSERT(cp_bonding_info != NULL);
      connect_cp_bonding_ports(prev, pcs, next, cp_bonding_info, amu);
    }
    // This holds with a neighbour on one side as well as on both.
    if (prev != nullptr || next != nullptr) {
      HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util = hssi_get_util()->find_ctrl_plane_bonding_param_util(pcs_element);
      HSSI_ASSERT(param_util != NULL);
      // A copy taken from the master's channel could carry the master setting along, and the chain
      // would then have two masters.
      param_util->set_master(pcs, false);
    }
  }

  // The copy's PLD-interface clocks come from where a slave channel of the master takes them.
  if (tx_pld_interface != nullptr && (pld_clock_inputs[0] != nullptr || pld_clock_inputs[1] != nullptr)) {
    // The cell is looked up by the master CGB's id, and its slave link leads to a channel already
    // in the group. Links back to the master itself are passed over. When there is no slave, the
    // clock inputs cut above stay without a driver from this step.
    FPP_CELL* slave = hssi_first_link_destination_other_than_self(m_fpp_design->get_cell_by_payload(master_cgb_atom->get_id()),
                                                                  m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE));
    if (slave != nullptr) {
      FPP_CELL* slave_tx_channel_cell = slave->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      HSSI_ASSERT(slave_tx_channel_cell != NULL);
      FPP_CELL* tx_pld_interface_cell = slave_tx_channel_cell->descendant(m_symbol_table->lookup(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE));
      HSSI_ASSERT(tx_pld_interface_cell != NULL);
      CDB_ATOM_NODE* slave_interface = PCC_MODULE::get_atom_from_fpp_cell(tx_pld_interface_cell);
      for (const DB_INPUT_PORT_TYPE port : {iport(6888), iport(9680)}) {
        const CDB_ATOM_ITERM* slave_in = slave_interface != nullptr ? slave_interface->get_input_term_by_type(port, 0) : nullptr;
        // Both ports are tried whichever of them was found on the copy; one that the slave's
        // interface has no term for is left out.
        if (slave_in != nullptr) amu->copy_driver(slave_in, tx_pld_interface, port, 0);
      }
    }
  }
  return copies.front();
}

// Returns the atom's term for a port and index and adds it if absent, so callers can tie or drive
// it without checking. The index is narrowed to 16 bits, hence the upper limit: 65536 would turn
// into 0 and name a different term.
CDB_ATOM_ITERM* HSSI_MODULE::get_or_create_input_term(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport_type, int literal_index) {
  // An atom implements a port that it has a term on or that its atom type declares.
  HSSI_ASSERT(atom != NULL && (atom->implements(iport_type) || WYS_INFO::get_input_port(atom->get_atom_type(), iport_type) != nullptr) &&
              literal_index <= USHRT_MAX);
  // An existing term comes back with its driver and tie unchanged, so a caller that needs a fresh
  // input must disconnect it first.
  if (CDB_ATOM_ITERM* existing = atom->get_input_term_by_type(iport_type, static_cast<uint16_t>(literal_index))) return existing;
  return atom->add_iterm(iport_type, static_cast<uint16_t>(literal_index));
}

// Places x between prev and next in a bonding chain that runs both ways. Forward, oport1 of prev
// feeds iport1 of x, and oport1 of x feeds iport1 of next; backward, oport2 of next feeds iport2
// of x, and oport2 of x feeds iport2 of prev. A null neighbour marks an end of the chain, and the
// connections on that side are left out.
void HSSI_MODULE::connect_cp_bonding_ports(CDB_ATOM_NODE* prev, CDB_ATOM_NODE* x, CDB_ATOM_NODE* next, const HINF_CP_BONDING_INFO* cp_bonding_info,
                                           AMM_ATOM_MOD_UTILITY* amu) {
  // The first port set of the bonding info is used, so it must hold at least one.
  const HINF_CP_BONDING_PORTS& ports = cp_bonding_info->get_ports()[0];
  // Columns: 0 the output along the chain, 1 the input it feeds, 2 the output back, 3 its input.
  const std::vector<DB_OUTPUT_PORT_TYPE> col0 = {ports.oport1};
  const std::vector<DB_INPUT_PORT_TYPE> col1 = {ports.iport1};
  const std::vector<DB_OUTPUT_PORT_TYPE> col2 = {ports.oport2};
  const std::vector<DB_INPUT_PORT_TYPE> col3 = {ports.iport2};
  // The inputs on both sides are declared before any bus is connected, since an atom may not have
  // terms on its bonding ports yet.
  amu->declare_iports(x, col1);
  if (next != nullptr) amu->declare_iports(next, col1);
  amu->declare_iports(x, col3);
  if (prev != nullptr) amu->declare_iports(prev, col3);
  if (prev != nullptr) amu->connect_bus(prev, col0, x, col1);
  if (next != nullptr) {
    amu->connect_bus(x, col0, next, col1);
    amu->connect_bus(next, col2, x, col3);
  }
  if (prev != nullptr) amu->connect_bus(x, col2, prev, col3);
}
