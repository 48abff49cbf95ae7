// The legality checker's core-clock rules: the clock that the core feeds into a PCS block through
// its PLD interface must have the zero-ppm source of the PCS's own clock (a clock output of the
// same channel or transceiver group, or a PLL referenced from there), unless the user's 0PPM
// core-clock assignment on the clock source accepts it. Findings are critical warnings, one per
// PCS; the rules never fail the placement.
#include <string>
#include <unordered_map>

#include "host/assign/acf.h"
#include "host/base/cfg.h"
#include "host/device/dygr_place_info.h"
#include "host/fpp/fpp_design.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Walks the placed netlist and sends each 8G or 10G PCS atom to the rule for its kind. A rule asks
// the floorplan for the PLD interface beside the PCS, follows that interface's core-clock input
// back to its driver, and compares the channel groups of the two. When the groups differ, or the
// driver is of a kind that needs approval, the 0PPM assignment is the last resort. The floorplan
// comes from the HSSI_ERROR_MESSAGE singleton; without it no PLD interface is found. The member
// map from parent block to 10G TX PCS is rebuilt by each walk, because 10G RX PCS atoms in one
// FIFO mode are judged through it.
#define HSSI_SOURCE "periph/hssi/hssi_legality_checker_coreclk"

namespace {

// Port types are written as plain numbers in this code; these two casts turn them into the
// netlist's input and output port enums.
DB_INPUT_PORT_TYPE ip(int value) { return static_cast<DB_INPUT_PORT_TYPE>(value); }
DB_OUTPUT_PORT_TYPE op(int value) { return static_cast<DB_OUTPUT_PORT_TYPE>(value); }

// The callers here drop the result, so each one sets its variable to 0 before the call and goes on
// with whatever it holds afterwards.
bool enum_param(const CDB_ATOM_NODE* atom, int id, int* value) {
  return cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(id), value);
}

// A boolean parameter of the PLD interface that, when true or unreadable, lets the rule pass.
bool passes_by_option(const CDB_ATOM_NODE* pld, int id) {
  bool value = false;
  return !cga_current_interface()->get_bool_data(pld, static_cast<CGA_BOOL_DATA_ENUM>(id), &value) || value;
}

// A rule's passing verdict with its debug line.
bool pass(const char* line) {
  hssi_debug_printf("%s", line);
  return true;
}

// Both tests accept null, so the result of pld_interface_of or find_coreclk_driver can be passed
// in without a check of its own.
bool is_rx_pld(const CDB_ATOM_NODE* a) { return a != nullptr && a->is_hssi_rx_pld_pcs_interface(); }
bool is_tx_pld(const CDB_ATOM_NODE* a) { return a != nullptr && a->is_hssi_tx_pld_pcs_interface(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The walk

void HSSI_LEGALITY_CHECKER::check_pcs_coreclk_connections() {
  // Runs in two passes: the first only collects the placed 10G TX PCS atoms by parent block, the
  // second judges the atoms and posts the warnings. The collecting pass must finish first, since
  // an RX PCS may come before its TX PCS in netlist order.
  hssi_debug_printf("Start checking core clk connections.....");
  // Atoms of an earlier pass may have been merged or deleted since: the map describes this pass.
  m_tx_pcs_by_parent.clear();
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  if (netlist != nullptr) {
    // The 10G TX PCS of every channel, for a FIFO-mode-7 RX PCS met before its TX PCS: one pass
    // over the netlist instead of a scan per RX PCS.
    std::unordered_map<int, CDB_ATOM_NODE*> first_tx_by_parent;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
      // An unplaced atom has location index -1 and no parent block to look up, so it is left out
      // of the map.
      if (!atom->is_hssi_10g_tx_pcs() || atom->get_location_index() == -1) continue;
      const int parent = m_block_hierarchy_info->get_parent(atom->get_location_index());
      if (parent == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("tx_parent_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
      // emplace keeps the first TX PCS seen for a parent; a later one under the same parent is
      // ignored. record_tx_pcs_parent follows the same rule, so both maps agree on the atom.
      first_tx_by_parent.emplace(parent, atom);
    }
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
      std::string reason;
      std::string kind;
      bool verdict = true;
      if (atom->is_hssi_8g_rx_pcs()) {
        kind = "8G RX PCS";
        verdict = check_8g_rx_pcs_coreclk(atom, reason);
      } else if (atom->is_hssi_8g_tx_pcs()) {
        kind = "8G TX PCS";
        verdict = check_8g_tx_pcs_coreclk(atom, reason);
      } else if (atom->is_hssi_10g_tx_pcs()) {
        kind = "10G TX PCS";
        // Recorded before the verdict, so the atom is available to a later RX PCS of the channel
        // even when its own check fails.
        record_tx_pcs_parent(atom);
        int out = 0;
        verdict = check_10g_tx_pcs_coreclk(atom, reason, out);
      } else if (atom->is_hssi_10g_rx_pcs()) {
        kind = "10G RX PCS";
        int mode = 0;
        enum_param(atom, 7898, &mode);
        // A 10G RX PCS in mode 7 is not judged by its own core clock: it takes the verdict of the
        // TX PCS under the same parent block. Any other mode goes through the ordinary 10G RX
        // rule, which reads the same parameter again.
        if (mode == 7) {
          verdict = check_10g_rx_pcs_by_tx_pcs(atom, reason, first_tx_by_parent);
        } else {
          verdict = check_10g_rx_pcs_coreclk(atom, reason);
        }
      } else {
        continue;
      }
      if (verdict) continue;
      // The message object belongs to this loop once it is made, so it has to be deleted after
      // posting.
      MSG_POST* warning = hssi_make_msg_coreclk_connection_legality_check(kind, atom->get_string_hpath(), reason);
      warning->post();
      delete warning;
    }
  }
  hssi_debug_printf("End checking core clk connections.....");
}

// Looks first among the TX PCS atoms that the walk has already passed, then in the map collected
// beforehand, which also covers those still to come. With neither, the check fails and the reason
// says that the channel has no 10G TX PCS.
bool HSSI_LEGALITY_CHECKER::check_10g_rx_pcs_by_tx_pcs(CDB_ATOM_NODE* atom, std::string& reason,
                                                      const std::unordered_map<int, CDB_ATOM_NODE*>& first_tx_by_parent) {
  const int parent = atom->get_location_index() != -1 ? m_block_hierarchy_info->get_parent(atom->get_location_index()) : -1;
  if (parent == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("rx_parent_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
  CDB_ATOM_NODE* tx = nullptr;
  auto known = m_tx_pcs_by_parent.find(static_cast<uint32_t>(parent));
  if (known != m_tx_pcs_by_parent.end()) {
    tx = known->second;
    hssi_debug_printf("10G tx pcs atom %s is having same parent id as 10G rx pcs atom", tx->get_string_hpath().c_str());
  } else if (auto later = first_tx_by_parent.find(parent); later != first_tx_by_parent.end()) {
    tx = later->second;
  }
  if (tx == nullptr) {
    reason = "10g RX PCS atom " + atom->get_string_hpath() + " did not find any 10G TX PCS atom from same channel";
    hssi_debug_printf("fail->critical warning");
    return false;
  }
  int out = 0;
  // The reason filled here names the TX PCS, while the warning itself is headed by the RX PCS. A
  // failing TX PCS can therefore show up twice: once for itself and once for the RX PCS that
  // borrows its verdict.
  return check_10g_tx_pcs_coreclk(tx, reason, out);
}

void HSSI_LEGALITY_CHECKER::record_tx_pcs_parent(CDB_ATOM_NODE* atom) {
  hssi_debug_printf("mapping tx pcs atom with gid");
  // An unplaced TX PCS is not mapped: gid 0 is a real block.
  if (atom->get_location_index() == -1) return;
  const int parent = m_block_hierarchy_info->get_parent(atom->get_location_index());
  if (parent == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("tx_parent_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
  m_tx_pcs_by_parent.emplace(static_cast<uint32_t>(parent), atom);
}

// ---------------------------------------------------------------------------------------------
// Supporting operations

CDB_ATOM_NODE* HSSI_LEGALITY_CHECKER::find_coreclk_driver(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const {
  // A null atom is accepted and gives null, so callers can chain hops and test only the last
  // result.
  const CDB_ATOM_ITERM* iterm = atom != nullptr ? atom->get_input_term_by_type(port, 0) : nullptr;
  if (iterm == nullptr || !iterm->is_connected() || iterm->is_vcc() || iterm->is_gnd()) return nullptr;
  const CDB_ATOM_OTERM* source = iterm->get_source();
  if (source == nullptr) hssi_internal_error("oterm!=0", HSSI_SOURCE, __LINE__);
  CDB_ATOM_NODE* driver = source->get_atom();
  // Only one clock buffer is looked through. If its input comes from a second buffer, that second
  // buffer is returned as the driver.
  if (!driver->is_core_clock_buffer()) return driver;
  const CDB_ATOM_ITERM* clock_in = driver->get_input_term_by_type(ip(71), 0);
  // A buffer with an open input has nothing behind it, so the buffer itself is reported as the
  // driver instead of null.
  if (clock_in == nullptr || !clock_in->is_connected()) return driver;
  const CDB_ATOM_OTERM* buffered = clock_in->get_source();
  if (buffered == nullptr) hssi_internal_error("clkbuf_connecting_oterm!=0", HSSI_SOURCE, __LINE__);
  return buffered->get_atom();
}

// Follows four hops upstream: the first port depends on whether the PCS is 8G or 10G, and the next
// three are the same for both. An atom of another kind leaves the start null, and so does a broken
// hop, which ends the walk with null.
CDB_ATOM_NODE* HSSI_LEGALITY_CHECKER::find_rx_upstream_atom(const CDB_ATOM_NODE* atom) const {
  CDB_ATOM_NODE* current = nullptr;
  if (atom->is_hssi_8g_rx_pcs()) {
    current = find_coreclk_driver(atom, ip(6353));
  } else if (atom->is_hssi_10g_rx_pcs()) {
    current = find_coreclk_driver(atom, ip(9295));
  }
  for (int port : {6833, 6784, 2897}) {
    if (current == nullptr) return nullptr;
    current = find_coreclk_driver(current, ip(port));
  }
  return current;
}

// The channel record of an atom's placed cell, or null; an RX channel whose transceiver group is
// its transmit partner's answers with the partner's.
namespace {

// Tries the channel's own group, then its partner's, then that of the channel holding the paired
// cell. The result may still be null, which the caller must tell apart from a real group.
const HSSI_FPLAN_INTERFACE* group_of(HSSI_FPLAN_IMPL* fplan, const HSSI_FPLAN_CHANNEL* ch) {
  if (ch == nullptr) return nullptr;
  if (ch->m_interface != nullptr) return ch->m_interface;
  if (ch->m_partner != nullptr && ch->m_partner->m_interface != nullptr) return ch->m_partner->m_interface;
  if (ch->m_paired_cell != nullptr) {
    auto it = fplan->m_cell_to_channel.find(ch->m_paired_cell);
    if (it != fplan->m_cell_to_channel.end()) return it->second->m_interface;
  }
  return nullptr;
}

}  // namespace

bool HSSI_LEGALITY_CHECKER::are_in_same_channel_group(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  HSSI_ERROR_MESSAGE* holder = HSSI_ERROR_MESSAGE::get_singleton();
  // Without the floorplanner nothing can be proved: the rules pass.
  if (holder == nullptr || holder->get_fplan() == nullptr) return true;
  HSSI_FPLAN_IMPL* fplan = holder->get_fplan();
  FPP_DESIGN* design = fplan->design();
  // The atom's id serves as the payload of its floorplan cell; pld_interface_of relies on the same
  // link. An atom without a cell cannot be shown to share a group, so the answer below is false.
  FPP_CELL* ca = design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(a->get_id()));
  FPP_CELL* cb = design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(b->get_id()));
  if (ca == nullptr || cb == nullptr) return false;
  // Channels are registered under the parent of the atom's cell, not under the cell itself, so the
  // lookup goes one level up.
  const auto channel = [&](const FPP_CELL* cell) -> const HSSI_FPLAN_CHANNEL* {
    if (cell->parent() == nullptr) return nullptr;
    auto it = fplan->m_cell_to_channel.find(cell->parent());
    return it != fplan->m_cell_to_channel.end() ? it->second : nullptr;
  };
  const HSSI_FPLAN_CHANNEL* x = channel(ca);
  const HSSI_FPLAN_CHANNEL* y = channel(cb);
  if (x == y) return true;
  // Different channels still belong together when they resolve to one group. The null test
  // matters: without it, two channels with no group would compare equal.
  const HSSI_FPLAN_INTERFACE* gx = group_of(fplan, x);
  return gx != nullptr && gx == group_of(fplan, y);
}

// Finds the PLD interface as a neighbour in the floorplan: it goes up to the parent cell of the
// PCS and down to the descendant of the wanted element type. Null is an ordinary result and the
// rules treat it differently: both 8G rules pass, while 10G RX in mode 8 and 10G TX in mode 5
// fail.
CDB_ATOM_NODE* HSSI_LEGALITY_CHECKER::pld_interface_of(const CDB_ATOM_NODE* pcs, bool receive) const {
  HSSI_ERROR_MESSAGE* holder = HSSI_ERROR_MESSAGE::get_singleton();
  if (holder == nullptr || holder->get_fplan() == nullptr) return nullptr;
  const FPP_CELL* cell = holder->get_fplan()->design()->get_cell_by_payload(static_cast<FPP_PAYLOAD>(pcs->get_id()));
  if (cell == nullptr || cell->parent() == nullptr) return nullptr;
  const FPP_SYMBOL type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(receive ? DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE
                                                                                      : DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE);
  const FPP_CELL* pld = type ? cell->parent()->descendant(type) : nullptr;
  return pld != nullptr ? PCC_MODULE::get_atom_from_fpp_cell(pld) : nullptr;
}

// TERMOLAV has a separate core-clock port for each direction and speed; the other families use one
// port per direction and ignore the speed. For example, a 10G receive clock is port 9653 on
// TERMOLAV and 1456 elsewhere, where an 8G receive clock is 1456 too.
DB_INPUT_PORT_TYPE HSSI_LEGALITY_CHECKER::coreclk_port(bool receive, bool ten_g) const {
  if (m_base_family == DEV_FAMILY_TERMOLAV) return ip(receive ? (ten_g ? 9653 : 6867) : (ten_g ? 9680 : 6888));
  return ip(receive ? 1456 : 2578);
}

// ---------------------------------------------------------------------------------------------
// The 0PPM core-clock assignment

bool HSSI_LEGALITY_CHECKER::check_coreclk_group_assignment(const std::vector<CDB_ATOM_OTERM*>& terminals, const CDB_ATOM_NODE* pld) {
  // Static, so the option is read once, on the first call; a later change in the same process has
  // no effect.
  static const bool dump = cfg_is_on("ftv_dump_generated_0ppm_asgns");
  hssi_debug_printf("check_coreclk_group_assignment");
  const CDB_ATOM_OTERM* source = nullptr;
  if (pld->is_hssi_rx_pld_pcs_interface()) {
    CDB_ATOM_NODE* pcs = find_coreclk_driver(pld, ip(6842));
    if (pcs != nullptr && !pcs->is_hssi_8g_rx_pcs()) pcs = nullptr;
    // The 10G port is tried only when the 8G port is missing or open. A connected 8G port whose
    // driver is not an 8G RX PCS leaves pcs null, and the 10G port is not consulted; the source
    // then stays null and the check passes.
    if (pld->get_input_term_by_type(ip(6842), 0) == nullptr || !pld->get_input_term_by_type(ip(6842), 0)->is_connected()) {
      pcs = find_coreclk_driver(pld, ip(9615));
      if (pcs != nullptr && !pcs->is_hssi_10g_rx_pcs()) pcs = nullptr;
    }
    const CDB_ATOM_NODE* upstream = pcs != nullptr ? find_rx_upstream_atom(pcs) : nullptr;
    const CDB_ATOM_ITERM* in = upstream != nullptr ? upstream->get_input_term_by_type(ip(6353), 0) : nullptr;
    if (in != nullptr && in->is_connected()) {
      source = in->get_source();
      if (source == nullptr) hssi_internal_error("potential_oterm!=0", HSSI_SOURCE, __LINE__);
      const CDB_ATOM_NODE* buffer = source->get_atom();
      // When the clock comes through an I/O buffer, the terminal feeding that buffer is used
      // instead, so the assignment is looked up on what drives the buffer. If that input is open
      // or has no source, the buffer's own output stays the source.
      const CDB_ATOM_ITERM* pad_in = buffer->is_io_ibuf() || buffer->is_io_obuf() ? buffer->get_input_term_by_type(ip(10), 0) : nullptr;
      if (pad_in != nullptr && pad_in->is_connected() && pad_in->get_source() != nullptr) source = pad_in->get_source();
    }
  } else if (pld->is_hssi_tx_pld_pcs_interface()) {
    source = find_tx_zero_ppm_terminal(pld);
  } else {
    hssi_debug_printf("ERROR: Passing in invalid atom...");
    return true;
  }
  // Without a source there is nothing to look the assignment up on, and the clock is accepted
  // instead of reported.
  if (source == nullptr) return true;
  std::vector<std::pair<const CDB_ATOM_OTERM*, bool>> found =
      CUT_ACF_ASSIGNMENT_UTIL::get_acf_assignments(ACF_TRB_0PPM_CORE_CLOCK, true, terminals, source);
  // One enabled assignment among those found is enough; entries that are switched off do not
  // outweigh it.
  for (const auto& [terminal, set] : found) {
    if (set) return true;
  }
  // Reached only when the assignment is absent or off. With the option on, the debug output then
  // holds the assignment line that would cover this source.
  if (dump) {
    hssi_debug_printf("1ST OTERM Dumping 0PPM assignment from check_rx_tx_coreclk_for_clock_group_asgn()");
    hssi_debug_printf("set_instance_assignment -name TRB_0PPM_CORE_CLOCK ON -to %s", source->get_atom()->get_string_hpath().c_str());
  }
  return false;
}

// Traces from the PLD interface to its TX PCS, then through the clock-output source and the clock
// stage to the clock root, checking the atom kind at each step. A step that does not match returns
// null, which check_coreclk_group_assignment turns into acceptance.
const CDB_ATOM_OTERM* HSSI_LEGALITY_CHECKER::find_tx_zero_ppm_terminal(const CDB_ATOM_NODE* pld) const {
  CDB_ATOM_NODE* pcs = find_coreclk_driver(pld, ip(6842));
  int out_port = 4778, in_port = 6843;
  // The port pair used for the next hop must match the PCS kind: 4778 to 6843 for 8G, 10239 to
  // 9616 for 10G. As on the receive side, the 10G port counts only when the 8G one is missing or
  // open.
  if (pld->get_input_term_by_type(ip(6842), 0) == nullptr || !pld->get_input_term_by_type(ip(6842), 0)->is_connected()) {
    pcs = find_coreclk_driver(pld, ip(9615));
    if (pcs == nullptr || !pcs->is_hssi_10g_tx_pcs()) return nullptr;
    out_port = 10239;
    in_port = 9616;
  } else if (pcs == nullptr || !pcs->is_hssi_8g_tx_pcs()) {
    return nullptr;
  }
  const CDB_ATOM_NODE* stage = nullptr;
  std::vector<CDB_ATOM_NODE*> reached;
  CUT_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(pcs, op(out_port), ip(in_port), static_cast<CDB_ATOM_BASIC_TYPE>(183), reached);
  if (!reached.empty()) stage = reached.front();
  if (stage == nullptr || !stage->is_hssi_tx_clkout_source()) return nullptr;
  const CDB_ATOM_NODE* k2 = hssi_get_atom_via_atom_iterm_oterm(stage, ip(6833), op(7787), false, 0);
  if (k2 == nullptr || !k2->is_hssi_tx_clock_stage()) return nullptr;
  reached.clear();
  CUT_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(k2, op(4778), ip(6353), static_cast<CDB_ATOM_BASIC_TYPE>(168), reached);
  const CDB_ATOM_NODE* k3 = reached.empty() ? nullptr : reached.front();
  if (k3 == nullptr || !k3->is_hssi_tx_clock_root()) return nullptr;
  const CDB_ATOM_OTERM* terminal = k3->get_output_term_by_type(op(4778), 0);
  if (terminal == nullptr || !terminal->has_fanout()) {
    hssi_debug_printf("cannot find dataout..");
    return terminal;
  }
  // Only the first fanout that is connected and not tied decides, because the loop breaks after
  // it. If it enters an I/O buffer and the atom beyond has an output terminal, that terminal
  // replaces the clock root's own; otherwise the root's terminal is returned.
  for (CDB_ATOM_ITERM* fanout : terminal->iterm_fanout()) {
    if (!fanout->is_connected() || fanout->is_vcc() || fanout->is_gnd()) continue;
    const CDB_ATOM_NODE* next = fanout->get_atom();
    hssi_debug_printf("dataout_name.c_str() %s", next->get_string_hpath().c_str());
    if (next->is_io_ibuf() || next->is_io_obuf()) {
      const CDB_ATOM_NODE* pad = hssi_get_atom_via_atom_oterm(next, op(114));
      const CDB_ATOM_OTERM* pad_out = pad != nullptr ? pad->get_output_term_by_type(op(116), 0) : nullptr;
      if (pad_out != nullptr) terminal = pad_out;
    }
    break;
  }
  return terminal;
}

// ---------------------------------------------------------------------------------------------
// The rules per PCS kind

bool HSSI_LEGALITY_CHECKER::zero_ppm(const CDB_ATOM_NODE* pld, const char* rescued) {
  // Called with no extra terminals, so only the traced source counts. True also covers the case
  // where no source could be traced, so a rule that ends here fails only if a source was found and
  // its assignment is not on. The text is printed when the assignment step turns a failure into a
  // pass.
  if (!check_coreclk_group_assignment({}, pld)) return false;
  hssi_debug_printf("%s", rescued);
  return true;
}

bool HSSI_LEGALITY_CHECKER::check_8g_rx_pcs_coreclk(CDB_ATOM_NODE* pcs, std::string& reason) {
  hssi_debug_printf("checking 8g rx pcs connection....");
  int rate_match = 0, fifo = 0;
  enum_param(pcs, 4799, &rate_match);
  enum_param(pcs, 4810, &fifo);
  const std::string name = pcs->get_string_hpath();
  const CDB_ATOM_NODE* pld = pld_interface_of(pcs, true);
  // The rule has nothing to judge without an RX PLD interface, and parameter 676 can switch it off
  // for this interface.
  if (!is_rx_pld(pld) || passes_by_option(pld, 676)) return true;
  const CDB_ATOM_NODE* driver = find_coreclk_driver(pld, coreclk_port(true, false));
  if (driver == nullptr) return true;
  bool verdict = true;
  // With rate matching on, the kind of driver does not matter: it must share a group with the PLD
  // interface or be covered by the assignment. With it off, only a receive clock output or a PLL
  // is examined, and other drivers pass.
  if (rate_match != 0) {
    hssi_debug_printf("rate match on");
    if (!are_in_same_channel_group(pld, driver) && !zero_ppm(pld, "test case 2.4 fail->pass")) {
      hssi_debug_printf("testcase 2.3 fail- rx_clk_out feeds own's rx_pld_clk");
      reason = "Input port coreclk from atom " + name + " is fed by output port clkout from different channel with rate match turn on";
      verdict = false;
    }
  } else if (is_rx_pld(driver) || driver->is_hssi_rx_clkout_source()) {
    if (are_in_same_channel_group(pcs, driver)) {
      hssi_debug_printf("testcase 7.2 pass");
    } else if (!zero_ppm(pld, "test case 1.3 fail->pass")) {
      hssi_debug_printf("testcase 1.2 - rx_clk_out of not feeding own's rx_pld_clk");
      reason = "Input port coreclk from atom " + name + " is fed by output port clkout from different channel";
      verdict = false;
    }
  } else if (driver->is_pll()) {
    // Goes back from the PLL through its reference-clock stage and reference selector to the atom
    // that supplies the reference. A link that is missing or of another kind leaves x null, and
    // the PLL is then accepted without a finding.
    const CDB_ATOM_NODE* r1 = find_coreclk_driver(driver, ip(7001));
    const CDB_ATOM_NODE* select = r1 != nullptr && r1->is_pll_refclk_stage() ? find_coreclk_driver(r1, ip(3261)) : nullptr;
    const CDB_ATOM_NODE* x = select != nullptr && select->is_pll_refclk_select() ? hssi_get_atom_via_atom_iterm_oterm(select, ip(3300), op(7829), false, 0) : nullptr;
    if (x != nullptr) {
      // A PLL is fine when its reference comes from an RX PLD interface in the PCS's own group,
      // since its output is then derived from that group's receive clock.
      if (is_rx_pld(x) && are_in_same_channel_group(pcs, x)) {
        hssi_debug_printf("Test case 1.4 pass ->refclk_sel connect to pldrxclkout of pld_if atom");
      } else if (!zero_ppm(pld, "test case 1.5 fail->pass")) {
        hssi_debug_printf("Test case 1.4 fail ->refclk_sel not connect to pld8grxclkout of pld_if atom");
        reason = "vel_pll ? feeds rx_pld_clk from 8g_rx_pcs atom " + name + " and the refclk source is not from rx_clk_out";
        verdict = false;
      }
    }
  }
  // Overrides a failure found above. With rate match 0, FIFO value 2 and a receive clock from
  // another group that no assignment covers, verdict is false and reason is filled, yet the rule
  // returns true. The reason therefore means something only when the result is false.
  if (fifo == 2) {
    hssi_debug_printf("testcase 3.1 & 3.2 - pass. ok to dc / connect to anything");
    return true;
  }
  return verdict;
}

bool HSSI_LEGALITY_CHECKER::check_8g_tx_pcs_coreclk(CDB_ATOM_NODE* pcs, std::string& reason) {
  hssi_debug_printf("checking 8g tx pcs connection....");
  int fifo = 0;
  enum_param(pcs, 4871, &fifo);
  const CDB_ATOM_NODE* pld = pld_interface_of(pcs, false);
  if (!is_tx_pld(pld) || passes_by_option(pld, 676)) return true;
  const CDB_ATOM_NODE* driver = find_coreclk_driver(pld, coreclk_port(false, false));
  if (driver == nullptr) {
    if (fifo == 2) hssi_debug_printf("5.1 pass");
    return true;
  }
  bool verdict = true;
  // The whole 8G transmit rule is this group test with the assignment as fallback; the kind of
  // driver is not looked at.
  if (are_in_same_channel_group(pcs, driver)) {
    hssi_debug_printf("testcase 4.2 pass");
  } else {
    hssi_debug_printf("DIFF pll source");
    if (!zero_ppm(pld, "test case 4.4 fail->pass")) {
      hssi_debug_printf("test case 4.3 fail->critical warning");
      reason = "Input port coreclk of 8G TX PCS atom " + pcs->get_string_hpath() +
               " is connected to 8G TX PCS atom from different channel which are not sharing same TX PLL";
      verdict = false;
    }
  }
  // As in the receive rule, FIFO value 2 accepts the clock even after a failure has filled the
  // reason.
  if (fifo == 2) {
    hssi_debug_printf("5.2 pass");
    return true;
  }
  return verdict;
}

bool HSSI_LEGALITY_CHECKER::check_10g_rx_pcs_coreclk(CDB_ATOM_NODE* pcs, std::string& reason) {
  hssi_debug_printf("checking 10g rx pcs connection....");
  int mode = 0, a = 0, b = 0;
  enum_param(pcs, 7898, &mode);
  enum_param(pcs, 7873, &a);
  enum_param(pcs, 7874, &b);
  const std::string name = pcs->get_string_hpath();
  const CDB_ATOM_NODE* pld = pld_interface_of(pcs, true);
  // A missing PLD interface is a finding only in mode 8; in other modes the PCS passes.
  if (pld == nullptr) {
    if (mode != 8) return true;
    hssi_debug_printf("10.1 fail-> critical warning..?");
    reason = "Input port pld10grxpldclk from RX_PLD_PCS_IF atom  is not connected";
    return false;
  }
  if (!is_rx_pld(pld) || passes_by_option(pld, 941)) return true;
  const CDB_ATOM_NODE* driver = find_coreclk_driver(pld, coreclk_port(true, true));
  if (driver == nullptr) return true;
  if (is_rx_pld(driver) || driver->is_hssi_rx_clkout_source()) {
    // A receive clock output as driver is examined further only in mode 4; the other modes accept
    // it from whichever channel it comes.
    if (mode != 4) return true;
    // The pair a and b decides how strict the rule is. Equal values, or 0 with 5, accept a clock
    // from the same group. For another pair, such as 4 with 0, even the channel's own clock output
    // fails unless the assignment step accepts it.
    if (a == b) {
      if (are_in_same_channel_group(pcs, driver)) return pass("testcase 7.2 pass");
      if (zero_ppm(pld, "test case 1.3 fail->pass")) return true;
      hssi_debug_printf("testcase 1.2 - rx_clk_out of not feeding own's rx_pld_clk");
      reason = "Input port coreclk from atom " + name + " is fed by output port clkout from different channel";
      return false;
    }
    if (a == 0 && b == 5) {
      if (are_in_same_channel_group(pcs, driver)) return pass("testcase 11.1 pass");
      if (zero_ppm(pld, "test case 11.3 fail->pass")) return true;
      hssi_debug_printf("test case 11.2 fail->critical_warning");
      reason = "rx_pld_clk of 10G_RX_PCS atom " + name + " is fed from " + driver->get_string_hpath();
      return false;
    }
    if (zero_ppm(pld, "test case 12.1 fail->pass")) return true;
    hssi_debug_printf("test case 12.1 fail->critical_warning");
    reason = "rx_clk_out from 10G_RX_PCS atom " + name + " fed its own input port rx_pld_clk";
    return false;
  }
  // This test comes before the mode test below, so a driver that is neither a receive clock output
  // nor a PLL needs the assignment in every mode that gets this far. A PLL is questioned in mode 4
  // only.
  if (!driver->is_pll()) {
    if (zero_ppm(pld, "test case 12.5 fail->pass")) return true;
    hssi_debug_printf("test case 12.5 fail->citical warning");
    reason = "rx_pld_clk source of 10G RX PCS atom " + name + " is not derived from a GPLL with rx_clk_out as reference clock";
    return false;
  }
  if (mode != 4) return true;
  const CDB_ATOM_NODE* r1 = find_coreclk_driver(driver, ip(7001));
  if (r1 == nullptr || !r1->is_pll_refclk_stage()) return true;
  const CDB_ATOM_NODE* select = hssi_get_atom_via_atom_iterm_oterm(r1, ip(3261), op(4513), false, 0);
  if (select == nullptr || !select->is_pll_refclk_select()) return true;
  const CDB_ATOM_NODE* t = find_coreclk_driver(select, ip(3300));
  // An open or tied reference input needs the assignment here. The 8G receive rule differs: there,
  // a reference that cannot be traced passes.
  if (t == nullptr) {
    if (zero_ppm(pld, "test case 11.5 fail->pass")) return true;
    hssi_debug_printf("Test case 11.4 fail ->refclk_sel not connect to pld8grxclkout of pld_if atom");
    reason = "VELMAR_PLL feeds rx_pld_clk from 10g_rx_pcs atom " + name + " but the refclk source is not from rx_clk_out";
    return false;
  }
  if (is_rx_pld(t) && are_in_same_channel_group(pcs, t)) return pass("testcase 11.4 pass");
  if (zero_ppm(pld, "test case 11.5 fail->pass")) return true;
  hssi_debug_printf("testcase 11.4 fail->critical warning");
  reason = "refclk source of PLL atom " + t->get_string_hpath() + " is not connected to input port rxpldclk from " + name;
  return false;
}

bool HSSI_LEGALITY_CHECKER::check_10g_tx_pcs_coreclk(CDB_ATOM_NODE* pcs, std::string& reason, int& out) {
  hssi_debug_printf("checking 10g tx pcs connection....");
  out = 0;
  int mode = 0, a = 0, b = 0;
  enum_param(pcs, 7974, &mode);
  enum_param(pcs, 7943, &a);
  enum_param(pcs, 7944, &b);
  const std::string name = pcs->get_string_hpath();
  const CDB_ATOM_NODE* pld = pld_interface_of(pcs, false);
  // Without a TX PLD interface only mode 5 fails. When there is one, mode 5 passes with any
  // driver, and mode 3 alone goes on to the tests below.
  if (!is_tx_pld(pld)) {
    if (mode == 5) {
      hssi_debug_printf("testcase 6.1 - fail->end with error??");
      reason = "Input port pld10gtxpldclk from TX_HSSI_PLD_PCS atom which connected to 10g_TX_PCS atom" + name + "is not connected.";
      return false;
    }
    if (mode == 0) hssi_debug_printf("pass");
    return true;
  }
  if (passes_by_option(pld, 941)) return true;
  const CDB_ATOM_NODE* driver = find_coreclk_driver(pld, coreclk_port(false, true));
  if (driver == nullptr) return true;
  if (mode == 5) return pass("testcase 6.1 - pass");
  if (mode != 3) return true;
  // Only the pairs 0/0 and 1/1 count as equal here, unlike the receive rule's plain a == b. A pair
  // such as 4/4 is therefore treated as unequal, and a transmit clock output then needs the
  // assignment.
  const bool same_widths = (a == 0 && b == 0) || (a == 1 && b == 1);
  if (is_tx_pld(driver) || driver->is_hssi_tx_clkout_source()) {
    if (same_widths) {
      if (are_in_same_channel_group(pcs, driver)) return pass("testcase 7.2 pass");
      if (zero_ppm(pld, "testcase 7.4 fail -> pass")) return true;
      hssi_debug_printf("test case 7.3 fail->critical warning");
      reason = "Input port coreclk of 10G TX PCS " + name + "is connected to 10G TX PCS atom from different channel which are not sharing the same TX PLL";
      return false;
    }
    // For a transmit clock output with unequal values, the group is not consulted: the assignment
    // step alone can accept it. This branch and the one after it differ only in the reason they
    // give.
    if (a == 4 && b == 0) {
      if (zero_ppm(pld, "testcase 8.4 fail -> pass")) return true;
      hssi_debug_printf("test case 8.4 fail->critical warning");
      reason = "gearbox ratio is 32:64";
      return false;
    }
    if (zero_ppm(pld, "testcase 8.1 fail -> pass")) return true;
    hssi_debug_printf("test case 8.1 fail->critical warning");
    reason = "output port tx_clk_out from 10G TX PCS atom" + name + "is connected to TX_PLL";
    return false;
  }
  if (!driver->is_pll()) {
    if (zero_ppm(pld, "testcase 8.5 fail -> pass")) return true;
    hssi_debug_printf("test case 8.5 fail->critical warning");
    reason = "Output port tx_clk_out from 10G TX PCS atom " + name + " is fed by " + driver->get_string_hpath();
    return false;
  }
  // The pair 4/0 that fails above for a clock output is accepted when a PLL drives the clock.
  if (a == 4 && b == 0) return pass("do nothing");
  // Each exit of this branch accepts the clock; the trace through the reference selector only
  // chooses the debug line.
  if (!same_widths) {
    const CDB_ATOM_NODE* r1 = find_coreclk_driver(driver, ip(7001));
    if (r1 == nullptr || !r1->is_pll_refclk_stage()) return true;
    hssi_debug_printf("pll name is %s", r1->get_string_hpath().c_str());
    const CDB_ATOM_NODE* select = hssi_get_atom_via_atom_iterm_oterm(r1, ip(3261), op(4513), false, 0);
    if (select == nullptr || !select->is_pll_refclk_select()) return pass("!(refclk_sel_atom!=0 && refclk_sel_atom->is_pll_refclk_select())");
    const CDB_ATOM_NODE* connecting = find_coreclk_driver(select, ip(5936));
    if (connecting == nullptr) return pass("refclk_sel_connecting_atom==0");
    if (!is_tx_pld(connecting) || !are_in_same_channel_group(pcs, connecting)) return pass("This is !is_hssi_tx_pld_pcs_interface ");
    hssi_debug_printf("pass 8.2");
    return true;
  }
  // The PLL's source parameter tells which reference input is in use: 0 selects port 7001, 1
  // selects port 7002. Another value is an internal error, because no port could be chosen for it.
  int source = 0;
  enum_param(driver, 5047, &source);
  if (source != 0 && source != 1) hssi_internal_error("Invalid CGA_ENUM_CNT_FPLL_SRC enum data", HSSI_SOURCE, __LINE__);
  const CDB_ATOM_NODE* r1 = find_coreclk_driver(driver, ip(source == 0 ? 7001 : 7002));
  if (r1 == nullptr || !r1->is_pll_refclk_stage()) return true;
  const CDB_ATOM_NODE* select = hssi_get_atom_via_atom_iterm_oterm(r1, ip(3261), op(4513), false, 0);
  if (select == nullptr || !select->is_pll_refclk_select()) return true;
  // The source terminal is read directly, not through find_coreclk_driver, so a core clock buffer
  // on this input is taken as the source itself.
  const CDB_ATOM_ITERM* in = select->get_input_term_by_type(ip(3300), 0);
  if (in == nullptr || !in->is_connected()) return true;
  if (in->get_source() == nullptr) hssi_internal_error("refclk_sel_oterm!=0", HSSI_SOURCE, __LINE__);
  const CDB_ATOM_NODE* s = in->get_source()->get_atom();
  if (!are_in_same_channel_group(pcs, s)) return true;
  // For a source inside the PCS's own group, a 10G TX PCS is accepted at once, while another kind
  // of atom depends on the assignment.
  if (s->is_hssi_10g_tx_pcs()) return pass("pass 7.5");
  if (zero_ppm(pld, "test case 7.6 fail->pass")) return true;
  hssi_debug_printf("testcase 7.5 fail->critical warning");
  reason = "refclk source of PLL atom " + s->get_string_hpath() + " is not from input port txpldclk from " + name;
  return false;
}
