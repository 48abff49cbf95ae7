/*
 * Checks the transceiver floorplan before placement and answers whether the flow may go on. The
 * entry method first looks for blocks left outside their clusters, then tests block capacities,
 * PLL reference-clock sources and connections to the core, and ends with the checks of the
 * error-message object; a failure stops the groups after it. Capacity and reference-clock findings
 * share one message collector that is posted at the end, while the cluster check posts its own
 * errors as it finds them. The floorplan design must exist already, since the cells of these
 * checks are read from it.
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
#include "host/pcc/pcc_user_descriptions.h"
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

#define HSSI_SOURCE "periph/hssi/hssi_module_checks"

using namespace hssi_module_internal;

// ---------------------------------------------------------------------------------------------
// Pre-placement checks

bool HSSI_MODULE::pre_placement_legality_checks() {
  GEN_PROFILER profiler("HSSI_MODULE::pre_placement_legality_checks");
  hssi_debug_printf("%s pre_placement_legality_checks", debug_prefix());
  // Function-local statics are read the first time the method runs, so a setting changed later in
  // the same process has no effect here. The first flag turns off both kinds of reference-clock
  // check below; the other two turn off the CDR or the LC part alone.
  static const bool enable_cdr_lc_pll_pldclk = cfg_is_on("ftv_module_hssi_enable_cdr_lc_pll_pldclk", false);
  static const bool enable_cdr_pll_pldclk = cfg_is_on("ftv_module_hssi_enable_cdr_pll_pldclk", false);
  static const bool enable_lc_pll_pldclk = cfg_is_on("ftv_module_hssi_enable_lc_pll_pldclk", false);

  // Runs before the skip setting is looked at, so skipping still reports unclustered blocks, and
  // this result is what the skipped call returns.
  bool ok = check_for_unclustered_cells();
  if (cfg_is_on("ftv_module_hssi_skip_pre_placement_legality_checks", false)) {
    hssi_debug_printf("%s pre_placement_legality_checks .. SKIPPED", debug_prefix());
    hssi_debug_printf("%s pre_placement_legality_checks .. DONE", debug_prefix());
    return ok;
  }
  CUT_MSGR msgr(0);
  // The checks in order; the first that fails ends them.
  const auto run_checks = [&]() {
    // The cluster result was taken before the lambda, so a design with a block outside its cluster
    // gets none of the checks below.
    if (!ok) return false;
    if (!check_block_capacities(&msgr)) return false;
    if (!enable_cdr_lc_pll_pldclk) {
      bool sources_ok = true;
      if (!enable_cdr_pll_pldclk) {
        // An illegal CDR source does not return here: the LC checks below still run, and the user
        // sees the findings of both PLL kinds in one go.
        sources_ok = check_pll_refclk_sources(&msgr, DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, m_data->get_cdr_refclk_select_mux_rotated_iports());
      }
      if (!enable_lc_pll_pldclk) {
        // Both kinds are checked, so that every illegal source is reported at once.
        const bool lc_mux_ok =
            check_pll_refclk_sources(&msgr, DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, m_data->get_lc_refclk_select_mux_rotated_iports());
        const bool lc_pll_ok = check_pll_refclk_sources(&msgr, DEV_ELEMENT_LC_PLL, m_data->get_lc_pll_refclk_rotated_iports());
        // The CDR result is joined in, not overwritten: with an illegal CDR source and legal LC
        // sources, sources_ok stays false.
        sources_ok = sources_ok && lc_mux_ok && lc_pll_ok;
      }
      if (!sources_ok) return false;
    }
    // The answer is held in a variable so that the DONE trace is printed for a failed check too.
    const bool connected = check_connectivity_to_pld(m_chip_db_entry);
    hssi_debug_printf("%s check_connectivity_to_pld .. DONE", debug_prefix());
    if (!connected) return false;
    if (cfg_is_on("ftv_module_hssi_enable_channel_placement_planner_checks", false)) {
      run_channel_placement_planner({this, m_fpp_design.get(), m_fpp_device.get()});
    }
    // Before create_design has taken the floorplanner there is no floorplan to check.
    if (!cfg_is_on("ftv_module_hssi_disable_error_message", false) && m_hssi_err_msg != nullptr) return m_hssi_err_msg->pre_placement_checks();
    return true;
  };
  ok = run_checks();
  // Stands outside the lambda so that the messages gathered by a check that ended the run are
  // posted as well.
  msgr.post();
  hssi_debug_printf("%s pre_placement_legality_checks .. DONE", debug_prefix());
  return ok;
}

bool HSSI_MODULE::check_for_unclustered_cells() {
  // Decides how hard a missing pad is taken: with the setting on, it also raises an internal error
  // after the loop; with it off, the default, the user error and the false answer are all that
  // follow.
  static const bool ie_if_no_io_in_clusters = cfg_is_on("hssi_ie_if_no_io_in_clusters", false);
  hssi_debug_printf("%s check_for_unclustered_cells", debug_prefix());
  HSSI_ASSERT(m_fpp_design != NULL);
  // The third-kind transmit PLL (1902) stands alone like the LC PLL: no cluster holds it, and the
  // CGBs it clocks directly are let through below, so it must be let through as well.
  const FPP_SYMBOL not_clustered[] = {m_symbol_table->lookup(DEV_ELEMENT_LC_PLL),
                                      m_symbol_table->lookup(k_tx_pll_1902),
                                      m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX),
                                      m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX),
                                      m_symbol_table->lookup(DEV_ELEMENT_HSSI_FXMM_INTERFACE),
                                      m_symbol_table->lookup(element(1060)),
                                      m_symbol_table->lookup(element(1881))};
  // One ancestor of one of these types is enough for a cell to count as clustered. The HIP entry
  // is an element type looked up in the symbol table; the others are cluster types of the module.
  const FPP_SYMBOL cluster_types[] = {HSSI_TX_CHANNEL_CLUSTER,     HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER,
                                      HSSI_RX_ATT_CHANNEL_CLUSTER, CDR_PLL_MUX_CLUSTER,     HSSI_REFCLK_CLUSTER,
                                      m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), CDR_PLL_CHANNEL_CLUSTER,
                                      LC_PLL_CHANNEL_CLUSTER};
  // These types must hold an IO_PAD. The PLL clusters and the HIP appear in the list above but not
  // here, so they are not tested for a pad.
  const FPP_SYMBOL padded_types[] = {HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER,
                                     HSSI_RX_ATT_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER};
  const auto listed = [](FPP_SYMBOL type, const auto& list) { return std::find(std::begin(list), std::end(list), type) != std::end(list); };
  // Two answers are kept apart: clustered goes back to the caller, result guards the internal
  // error. An unclustered cell clears the first alone; a missing pad clears the first and, under
  // the setting above, the second.
  bool result = true;
  bool clustered = true;
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    HSSI_ASSERT(cell != NULL);
    const FPP_SYMBOL type = cell->type();
    if (is_hssi_element_type(type) && !listed(type, not_clustered) && !is_cgb_fed_by_pll_1902(cell) &&
        std::none_of(std::begin(cluster_types), std::end(cluster_types), [cell](FPP_SYMBOL t) { return cell->ancestor(t) != nullptr; })) {
      hssi_debug_printf("%s %s cell %s (ID %d) is not clustered", debug_prefix(), type.text().c_str(), cell->cname(), cell->id());
      // A block outside every cluster comes from a netlist that lacks the rest of its channel,
      // reference clock or PLL (a hand-written atom): the user's netlist is wrong, so the user
      // is told which instance, and the step fails.
      const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
      // A cell without a netlist atom has no hierarchical path, so the floorplan name stands in
      // for it.
      MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom != nullptr ? atom->get_string_hpath() : cell->name(), pcc_user_text(type));
      msg->post();
      delete msg;
      clustered = false;
    }
    // A cluster without a pad passes when it sits inside a PCIe x8 cluster or inside another
    // transmit or receive channel cluster; the pad is asked of the outermost channel.
    if (listed(type, padded_types) && cell->descendant(IO_PAD) == nullptr && cell->ancestor(HSSI_PCIE_HIP_X8_CLUSTER) == nullptr &&
        cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) == nullptr && cell->ancestor(HSSI_RX_CHANNEL_CLUSTER) == nullptr) {
      hssi_debug_printf("%s %s cell %s (ID %d) has no HSSI IOs !!", debug_prefix(), type.text().c_str(), cell->cname(), cell->id());
      debug_indent();
      for (FPP_CELL* child_cell : cell->children()) {
        HSSI_ASSERT(child_cell != NULL);
        hssi_debug_printf("%s %s cell %s (ID %d)", debug_prefix(), child_cell->type().text().c_str(), child_cell->cname(), child_cell->id());
      }
      debug_unindent();
      if (ie_if_no_io_in_clusters) result = false;
      // A channel or reference clock without its pad (the pad's connection went to another
      // channel): the user is told which block.
      std::vector<FPP_CELL*> members;
      // The message names the first descendant that has a netlist atom, because that is an
      // instance the user can find in the design. With no such descendant, the cluster's own name
      // and type are used.
      cell->get_descendants(FPP_NULL, members);
      const auto named = std::find_if(members.begin(), members.end(), [](const FPP_CELL* m) { return PCC_MODULE::get_atom_from_fpp_cell(m) != nullptr; });
      const FPP_CELL* block = named != members.end() ? *named : cell;
      const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(block);
      MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom != nullptr ? atom->get_string_hpath() : block->name(), pcc_user_text(block->type()));
      msg->post();
      delete msg;
      clustered = false;
    }
  }
  // Comes after the loop so that the errors for all cells are posted before the internal error is
  // raised.
  if (!result) hssi_internal_error("Unclustered or incorrectly clustered HSSI cells in design", HSSI_SOURCE, __LINE__);
  hssi_debug_printf("%s check_for_unclustered_cells .. DONE", debug_prefix());
  return clustered;
}

bool HSSI_MODULE::check_block_capacities(CUT_MSGR* msgr) {
  hssi_debug_printf("%s check_block_capacities", debug_prefix());
  bool result = true;
  for (FPP_SYMBOL blk_type : {m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_CHANNEL_CLUSTER,
                              HSSI_RX_ATT_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER}) {
    // The call stands left of the && so that each block type is checked even after one has failed;
    // the other way round, the first overfull type would hide the rest.
    result = check_block_capacity(blk_type, msgr) && result;
  }
  hssi_debug_printf("%s check_block_capacities .. DONE", debug_prefix());
  return result;
}

bool HSSI_MODULE::check_block_capacity(FPP_SYMBOL blk_type, CUT_MSGR* msgr) {
  return hssi_check_block_capacity(this, m_fpp_design.get(), m_fpp_device.get(), blk_type, msgr, HSSI_SOURCE);
}

bool HSSI_MODULE::check_pll_refclk_sources(CUT_MSGR* msgr, DEV_ELEMENT_ENUM dev_element,
                                           const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& iports) {
  bool result = true;
  const FPP_SYMBOL cdr_pll = m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL);
  for (FPP_CELL* cell : m_fpp_design->get_cells(m_symbol_table->lookup(dev_element))) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    // Cells without an atom have no input terms to follow, so they are passed over and do not
    // affect the answer.
    if (atom == nullptr) continue;
    for (const HINF_ROTATED_IPORT& port : iports) {
      const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port.port_type, port.index);
      const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
      // An unconnected reference-clock input has no source to judge and counts as legal; this
      // check is about wrong drivers, not absent ones.
      if (source == nullptr) continue;
      const bool legal = is_pll_refclk_source_oterm(source);
      // A null msgr is allowed: the answer is worked out the same way, just without messages.
      if (!legal && msgr != nullptr) {
        // The CDR mux is named by the CDR PLL it feeds.
        FPP_CELL* named = dev_element == DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX ? hssi_cdr_pll_of_refclk_mux_cell(cell, cdr_pll) : cell;
        msgr->add(hssi_make_msg_pll_refclk_illegal_source(source->get_string_hpath(), user_name(named, false)));
      }
      result = result && legal;
    }
  }
  return result;
}

bool HSSI_MODULE::check_connectivity_to_pld(CDB_CHIP_DB_ENTRY* cdb_chip) {
  HSSI_ASSERT(cdb_chip != 0);
  // Works on the netlist of the chip entry passed in, not on floorplan cells as the other checks
  // do, which is why the entry must not be null.
  HSSI_CONNECTIVITY_CHECK_TV check(m_data, hssi_get_util()->get_device_info(), cdb_chip->get_atom_netlist());
  return check.run();
}
