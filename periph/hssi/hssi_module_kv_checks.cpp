// HSSI_MODULE_KV: the pre-placement checks, the post-placement step with its passes, the user's
// type names and the clock-source queries.
#include <algorithm>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_kolvanev_hssi.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_channel_placement_planner.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

// Decides whether a design may go to placement, finishes the netlist once it is placed, and
// answers naming and clock-source questions. Before placement, the unclustered-cell check comes
// first, and the capacity, clock-source and error-message checks each run only while everything
// before them has passed. After placement, the step does nothing until each leaf cell has a
// location, then runs its netlist passes, the parameter solver, merging and the last checks in a
// fixed order. A false answer means that the step is refused. Some findings are gathered in a
// shared messenger and posted together, others are posted where they are found.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_checks"

using namespace hssi_kv;

namespace {

// Bound as a reference so that the array keeps its length: a plain auto copy would decay to a
// pointer, and std::size on it would not compile.
constexpr const auto& k_refclk_mux_inputs = HSSI_KV_REFCLK_MUX_INPUTS;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pre-placement checks.

bool HSSI_MODULE_KV::pre_placement_legality_checks() {
  GEN_PROFILER profiler("HSSI_MODULE_KV::pre_placement_legality_checks");
  hssi_debug_printf("%s pre_placement_legality_checks", trace_prefix());
  // Being static, this setting is read on the first call and kept for the life of the process,
  // unlike the settings tested directly in the conditions below, which are read on each call.
  static const bool enable_cdr_lc_pll_pldclk = cfg_is_on("ftv_module_hssi_enable_cdr_lc_pll_pldclk", false);
  // This check runs even when the setting below skips the others, so a design with a refused
  // cluster fails in either case.
  bool result = check_for_unclustered_cells();
  if (cfg_is_on("ftv_module_hssi_skip_pre_placement_legality_checks", false)) {
    hssi_debug_printf("%s pre_placement_legality_checks .. SKIPPED", trace_prefix());
  } else {
    // Collects the messages of the capacity and clock-source checks. They go out in the single
    // post at the end of the block, which is reached whether or not a check failed.
    CUT_MSGR msgr(0);
    if (result) result = check_block_capacities(&msgr);
    if (result && !enable_cdr_lc_pll_pldclk) {
      // The table is passed as a plain pointer, which loses its length, hence the separate count.
      result = check_cdr_pll_pldclk(&msgr, DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, k_refclk_mux_inputs, static_cast<int>(std::size(k_refclk_mux_inputs)));
    }
    if (result) {
      if (cfg_is_on("ftv_module_hssi_enable_channel_placement_planner_checks", false)) {
        // The planner runs for its own effects: nothing it returns enters the result here.
        run_channel_placement_planner({this, m_fpp_design.get(), m_fpp_device.get()});
      }
      // Without a design step there is no floorplanner and nothing of it to check.
      if (!cfg_is_on("ftv_module_hssi_disable_error_message", false) && m_hssi_err_msg != nullptr) result = m_hssi_err_msg->pre_placement_checks();
    }
    msgr.post();
  }
  hssi_debug_printf("%s pre_placement_legality_checks .. DONE", trace_prefix());
  return result;
}

// Lists the leaf element types that the unclustered-cell check accepts outside a cluster. A type
// added here is no longer refused there for lacking one.
bool HSSI_MODULE_KV::may_stand_alone(FPP_SYMBOL type) const {
  for (const int e : {1887, 1066, 1060, 1881, 1157}) {
    if (type == element_symbol(e)) return true;
  }
  return false;
}

// Asks about all four slave inputs, not just the bonding one, so a link into any of them counts.
bool HSSI_MODULE_KV::has_slave_cgb_links(FPP_CELL* cgb_cell) { return !find_slave_cgb_cells(cgb_cell, false).empty(); }

// A cell that the checks find unclustered, or a channel or reference-clock cluster without its
// pad, comes from a user's netlist that lacks part of its channel (a dropped pad or connection):
// the user is told which instance (178021, the cluster's first atom), and the step fails.
bool HSSI_MODULE_KV::check_for_unclustered_cells() {
  hssi_debug_printf("%s check_for_unclustered_cells", trace_prefix());
  HSSI_ASSERT(m_fpp_design != NULL);
  const FPP_SYMBOL clustered[] = {HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, CDR_PLL_MUX_CLUSTER,
                                  HSSI_REFCLK_CLUSTER,     element_symbol(1854),    CDR_PLL_CHANNEL_CLUSTER};
  const FPP_SYMBOL cgb_type = element_symbol(1892);
  const auto refuse = [](FPP_CELL* named) {
    // The message needs a netlist path, which only an atom has, so the walk goes down through
    // first children until a cell has an atom. For a cluster whose first child is a leaf with an
    // atom, it stops after one step. If it ends at a childless cell without an atom, the cell's
    // own name is used instead of a path.
    FPP_CELL* leaf = named;
    while (get_atom_from_fpp_cell(leaf) == nullptr && !leaf->children().empty()) leaf = leaf->children().front();
    const CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(leaf);
    MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom != nullptr ? atom->get_string_hpath() : leaf->name(), pcc_user_text(leaf->type()));
    msg->post();
    delete msg;
  };
  // Failures are only recorded during the loop, so that one run reports each refused instance
  // instead of stopping at the first.
  bool ok = true;
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    HSSI_ASSERT(cell != NULL);
    const FPP_SYMBOL type = cell->type();
    if (is_leaf_element(type) && !may_stand_alone(type) &&
        std::none_of(std::begin(clustered), std::end(clustered), [cell](FPP_SYMBOL t) { return cell->ancestor(t) != nullptr; }) &&
        type == cgb_type && !has_slave_cgb_links(cell)) {
      hssi_debug_printf("%s %s cell %s (ID %d) is not clustered", trace_prefix(), type.text().c_str(), cell->cname(), cell->id());
      refuse(cell);
      ok = false;
    }
    // A cluster inside the x8 hard IP cluster or inside a channel cluster is exempt, so a
    // reference-clock cluster nested in a channel needs no pad of its own. A pad at any depth that
    // descendant reaches is enough.
    if ((type == HSSI_TX_CHANNEL_CLUSTER || type == HSSI_RX_CHANNEL_CLUSTER || type == HSSI_REFCLK_CLUSTER) && cell->descendant(IO_PAD) == nullptr &&
        cell->ancestor(HSSI_PCIE_HIP_X8_CLUSTER) == nullptr && cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) == nullptr &&
        cell->ancestor(HSSI_RX_CHANNEL_CLUSTER) == nullptr) {
      ok = false;
      hssi_debug_printf("%s %s cell %s (ID %d) has no HSSI IOs !!", trace_prefix(), type.text().c_str(), cell->cname(), cell->id());
      indent_trace_prefix();
      // Traces what the cluster does contain, which shows in the debug log which part of the
      // channel is absent.
      for (FPP_CELL* child_cell : cell->children()) {
        HSSI_ASSERT(child_cell != NULL);
        hssi_debug_printf("%s %s cell %s (ID %d)", trace_prefix(), child_cell->type().text().c_str(), child_cell->cname(), child_cell->id());
      }
      outdent_trace_prefix();
      refuse(cell);
    }
  }
  if (!ok) return false;
  hssi_debug_printf("%s check_for_unclustered_cells .. DONE", trace_prefix());
  return true;
}

bool HSSI_MODULE_KV::check_block_capacities(CUT_MSGR* msgr) {
  hssi_debug_printf("%s check_block_capacities", trace_prefix());
  bool result = true;
  for (FPP_SYMBOL blk_type : {element_symbol(1854), HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER}) {
    // The call stands left of && on purpose: with result first, one failure would skip the
    // remaining types. If the first of the four types fails, the other three are still checked and
    // can add their messages, while result stays false.
    result = check_block_capacity(blk_type, msgr) && result;
  }
  hssi_debug_printf("%s check_block_capacities .. DONE", trace_prefix());
  return result;
}

bool HSSI_MODULE_KV::check_block_capacity(FPP_SYMBOL blk_type, CUT_MSGR* msgr) {
  return hssi_check_block_capacity(this, m_fpp_design.get(), m_fpp_device.get(), blk_type, msgr, HSSI_SOURCE);
}

// For each cell of the given element, looks at index 0 of each listed input port and follows it to
// its driver. A cell without an atom and a port without a driver are passed over as legal. With a
// null msgr the method still gives the right verdict but reports nothing. It goes on after a bad
// port, so each illegal source gets its own message.
bool HSSI_MODULE_KV::check_cdr_pll_pldclk(CUT_MSGR* msgr, DEV_ELEMENT_ENUM dev_element, const int* ports, int count) {
  bool result = true;
  const FPP_SYMBOL cdr_pll = element_symbol(1851);
  for (FPP_CELL* cell : m_fpp_design->get_cells(element_symbol(dev_element))) {
    HSSI_ASSERT(cell != NULL);
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    if (atom == nullptr) continue;
    for (int i = 0; i < count; ++i) {
      const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport(ports[i]), 0);
      const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
      if (source == nullptr) continue;
      const DEV_ELEMENT_ENUM source_element = source->get_atom()->get_default_dev_element();
      // Element and output port must match as a pair: a driver of element 1894 is legal through
      // port 7790 only, and one of element 1905 through port 4427 only. The right element with the
      // other pair's port is refused.
      const bool legal = (source_element == element(1894) && source->is_used_as(oport(7790))) ||
                         (source_element == element(1905) && source->is_used_as(oport(4427)));
      if (legal) continue;
      result = false;
      if (msgr == nullptr) continue;
      // The mux is named by the CDR PLL it feeds.
      FPP_CELL* named = dev_element == DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX ? hssi_cdr_pll_of_refclk_mux_cell(cell, cdr_pll) : cell;
      // The text names the driver by its path and the PLL or cell by its user name, while the two
      // atoms handed over are the driver's and the checked cell's own.
      msgr->add(hssi_make_msg_pll_refclk_illegal_source(source->get_string_hpath(), user_name(named, false)), source->get_atom(), atom);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// The user's type names.

bool HSSI_MODULE_KV::user_type(FPP_SYMBOL type, std::string* text) {
  struct ROW {
    FPP_SYMBOL type;
    const char* text;
  };
  // The table is built on each call because element_symbol supplies some of its keys at run time.
  // Several types may share a text: the PLL element and both of its clusters read "Channel PLL" to
  // the user.
  const ROW rows[] = {
      {HSSI_TX_CHANNEL_CLUSTER, "Transmitter channel"},
      {HSSI_RX_CHANNEL_CLUSTER, "Receiver channel"},
      {HSSI_SIX_PACK_CLUSTER, "Bonded channel group"},
      {element_symbol(1851), "Channel PLL"},
      {CDR_PLL_MUX_CLUSTER, "Channel PLL"},
      {CDR_PLL_CHANNEL_CLUSTER, "Channel PLL"},
      {HSSI_PCIE_HIP_X1_CLUSTER, "PCI Express HIP (in x1 mode)"},
      {HSSI_PCIE_HIP_X2_CLUSTER, "PCI Express HIP (in x2 mode)"},
      {HSSI_PCIE_HIP_X4_CLUSTER, "PCI Express HIP (in x4 mode)"},
      {HSSI_PCIE_HIP_X8_CLUSTER, "PCI Express HIP (in x8 mode)"},
      {element_symbol(1066), "HSSI FXMM Interface"},
  };
  HSSI_ASSERT(text != NULL);
  for (const ROW& row : rows) {
    if (row.type == type) {
      *text = row.text;
      return true;
    }
  }
  // The capacity check names reference-clock clusters too: without a text it would stop the
  // compilation on a user error.
  if (type == HSSI_REFCLK_CLUSTER) {
    *text = "HSSI reference clock input";
    return true;
  }
  // A leaf element is named by the element's user string; so is the hard IP on a part without
  // one (no leaf of it there), which the capacity check names.
  const DEV_ELEMENT_ENUM e = element_of(type);
  // A zero element means that the type stands for no device element, as for a pure cluster type,
  // and it is tested first so that no string is looked up for it.
  return e != 0 && (is_leaf_element(type) || e == element(1854)) && element_user_string(text, e);
}

bool HSSI_MODULE_KV::element_user_string(std::string* text, DEV_ELEMENT_ENUM e) {
  if (text == nullptr) hssi_internal_error("name != NULL", HSSI_SOURCE, __LINE__);
  return hssi_element_user_string(m_device, e, text);
}

// ---------------------------------------------------------------------------------------------
// The post-placement step.

bool HSSI_MODULE_KV::all_hssi_cells_placed() {
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    HSSI_ASSERT(cell != NULL);
    if (is_leaf_element(cell->type()) && cell->location() == nullptr) return false;
  }
  return true;
}

bool HSSI_MODULE_KV::post_process_legal_placement() {
  static const bool fixup_cp_bonding = cfg_is_on("ftv_module_hssi_enable_fixup_netlist_for_control_plane_bonding", true);
  static const bool compute_deskew = cfg_is_on("ftv_module_hssi_compute_clk_divtx_deskew", true);
  // Unplaced cells are not an error: the step answers true and leaves the netlist untouched, so a
  // true answer alone does not prove that the passes ran.
  if (!all_hssi_cells_placed()) {
    hssi_debug_printf("%s post_process_legal_placement .. DONE", trace_prefix());
    return true;
  }
  GEN_PROFILER profiler("HSSI_MODULE_KV::post_process_legal_placement");
  hssi_debug_printf("%s post_process_legal_placement", trace_prefix());
  fixup_netlist_for_clock_input_rotation();
  fixup_netlist_for_output_port_rotation();
  // A pass that posted an error answers false, and so does the step (after its remaining passes,
  // which report what else is wrong).
  bool passes_ok = true;
  // The pass is called before passes_ok is read, so it runs whatever happened earlier. Swapping
  // the operands would let one failed pass silence the next, as with the voltage pass below.
  if (fixup_cp_bonding) passes_ok = fixup_netlist_for_control_plane_bonding() && passes_ok;
  // Asked once and used twice: both the interface fixup here and the atom merging further down
  // depend on it.
  const bool fxmm_placed = fxmm_cells_placed();
  if (fxmm_placed) fixup_fxmm_interface();
  if (cfg_is_on("ftv_module_hssi_enable_power_restrictions", true)) passes_ok = set_voltage_database_entries() && passes_ok;
  if (compute_deskew) compute_clk_divtx_deskew();
  // The solver comes from a factory and must go back through destroy_solver. It runs after the
  // fixups above, so it solves on the netlist as they left it, and before merging changes the
  // atoms.
  CUT_HSSI_PARAMETER_SOLVER* solver = CUT_HSSI_PARAMETER_SOLVER::create_solver(get_chip_db_entry());
  solver->solve(true);
  CUT_HSSI_PARAMETER_SOLVER::destroy_solver(solver);
  bool result = true;
  if (m_enable_merging && fxmm_placed) {
    merge_atoms();
    // The operation is optional: without one, merging alone leaves the result true. It is
    // destroyed once its work is done, so op must not be used after that.
    if (HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op()) {
      result = op->work();
      HSSI_RECONFIG_OP::destroy();
    }
  }
  if (cfg_is_on("ftv_module_hssi_kv_iqtxrx_pclk_restrictions", true) && cfg_is_on("ftv_hssi_builder_iqtxrx_pclk_load_rcf_for_vpr", false)) {
    result = write_iqtxrx_pclk_routing_constraints();
  }
  // The second check runs only if the first one passes, so a design that breaks both rules hears
  // about the receiver pin first.
  if (result) result = check_rx_pin_as_refclk() && check_cpri_six_pack_speed();
  // Pass failures are folded in only here, so that a failed pass does not keep the two checks
  // above from reporting.
  result = result && passes_ok;
  hssi_debug_printf("%s post_process_legal_placement .. DONE", trace_prefix());
  return result;
}

bool HSSI_MODULE_KV::check_rx_pin_as_refclk() {
  // The helper walks the design, and the lambda tells it which pads this module has recorded as
  // receiver pins used for a reference clock. The id is cast to unsigned for the lookup in that
  // set.
  return hssi_check_rx_pin_as_refclk(m_fpp_design.get(), HSSI_REFCLK_CLUSTER, IO_PAD,
                                     [&](int gid) { return m_rx_pin_refclk_pad_gids.count(static_cast<unsigned>(gid)) != 0; });
}

// ---------------------------------------------------------------------------------------------
// Clock-source queries.

CDB_ATOM_NODE* HSSI_MODULE_KV::find_tx_pll_atom_of_cgb(CDB_ATOM_NODE* atom) {
  HSSI_ASSERT(atom != NULL);
  CDB_ATOM_NODE* found = nullptr;
  for (int port : {6801, 6799, 6800, 6803}) {
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport(port), 0);
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(CDB_TRAVERSE) : nullptr;
    if (source != nullptr) found = source->get_atom();
  }
  return found;
}

// Follows floorplan links, not netlist connections, from output 7776 of the given cell to inputs
// of cells of the same type. With bonding_input_only set, just input 6814 counts. The destinations
// for all chosen inputs are gathered in one vector, which is empty when there are no links.
std::vector<FPP_CELL*> HSSI_MODULE_KV::find_slave_cgb_cells(FPP_CELL* cell, bool bonding_input_only) {
  const FPP_SYMBOL cgb_type = element_symbol(1892);
  const FPP_SYMBOL out = oport_enum_to_symbol(cgb_type, oport(7776), 0).second;
  std::vector<FPP_CELL*> result;
  const std::vector<int> inputs = bonding_input_only ? std::vector<int>{6814} : std::vector<int>{6816, 6815, 6814, 6813};
  for (int p : inputs) hssi_find_link_destinations(cell, out, cgb_type, iport_enum_to_symbol(cgb_type, iport(p), 0).second, result);
  return result;
}

CDB_ATOM_NODE* HSSI_MODULE_KV::find_input_source_atom(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port_type) {
  HSSI_ASSERT(atom != NULL);
  const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port_type, 0);
  // An input tied to VCC or GND has no clock source, so it answers null just like an absent or
  // unconnected one. Callers cannot tell these cases apart.
  if (iterm == nullptr || !iterm->is_connected() || iterm->is_vcc() || iterm->is_gnd()) return nullptr;
  const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE);
  return source != nullptr ? source->get_atom() : nullptr;
}
