/*
 * Lets routing choose which of several outputs a signal leaves by, then makes the netlist agree.
 * The factory puts a shared crossbar and one exit node per output between the outputs and their
 * former fan-outs. Once links are routed, apply_rotation reads the exit each one passes, moves the
 * atom's connections to that output and runs the callback, and the on_set functions carry
 * parameters over. These steps share one global rotation state, so only one atom can be in
 * rotation at a time.
 */
#include "host/pcc/pcc_port_rotation_util.h"

#include <map>
#include <unordered_map>

#include "host/base/gen.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/msg/msg.h"
#include "host/netlist/amm_manager.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_port_rotation_log.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"

#define PCC_SOURCE "host/pcc/pcc_port_rotation_util"
#define PCC_ASSERT(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "PCC", PCC_SOURCE, __LINE__); \
  } while (0)

const FPP_SYMBOL PCC_PORT_ROTATION_UTIL::source_rotator = FPP_SYMBOL::use("SOURCE_ROTATOR");

namespace {

const uint32_t k_rotation_msg_ids[] = {170006u};
const MSG_POST_TYPE k_rotation_msg_types[] = {MSG_POST_TYPE_ERROR};
const MSG_ID_REGISTRAR k_rotation_msg_registrar(k_rotation_msg_ids, k_rotation_msg_types, 1);

// The atom being rotated: its parameter values before its first move, which every update reads,
// so that the updates of a swap see each other's old values; and the rotation record that the
// updates add their writes to.
struct ROTATION_IN_PROGRESS {
  const CDB_ATOM_NODE* atom = nullptr;
  CGA_PARAM_STORE before;
  PCC_PORT_ROTATION* record = nullptr;
};
// Filled only while rotate_cell runs the callbacks of one atom; outside that time atom and record
// are null.
ROTATION_IN_PROGRESS g_in_progress;

std::string port_text(DB_OUTPUT_PORT_TYPE type, int index) {
  return stl_sprintf("OPORT_%d/%d", static_cast<int>(type), index);
}
// An output as the user's design file names it in a connect line ("4541/0").
std::string user_port_text(DB_OUTPUT_PORT_TYPE type, int index) { return stl_sprintf("%d/%d", static_cast<int>(type), index); }

// The whole text must be a number. Text such as "12x" parses 2 of 3 characters and is reported,
// and an empty text makes stoi throw, which ends in the same report.
int parse_number(const std::string& text) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size()) {
    MSG_INTERNAL_ERROR::report("Unreadable output-rotation parameter text \"" + text + "\"", "PCC", PCC_SOURCE, __LINE__);
  }
  return value;
}

void write(CDB_ATOM_NODE* atom, CGA_PARAM_KIND kind, int id, CGA_PARAM_STORE::VALUE value) {
  atom->params().set(kind, id, std::move(value));
  // Only writes to the atom being rotated are logged. The text is taken after the value is set, so
  // it shows the new value.
  if (g_in_progress.record != nullptr && g_in_progress.atom == atom) {
    g_in_progress.record->parameters.push_back(CGA_PARAM_STORE::entry_text(*atom->params().find(kind, id)));
  }
}

// Handles two layouts. With an empty text2, the parameter text1 holds an output index and is
// changed if it names the old output. Otherwise there is one parameter per output at base + index
// * step: with base 100, step 4 and a move from 1 to 3, the value of 104 is written to 112. The
// parameter at the old position is not cleared.
void update(CDB_ATOM_NODE* atom, CGA_PARAM_KIND kind, const std::string& text1, const std::string& text2, int old_index, int new_index) {
  PCC_ASSERT(atom != NULL);
  const CGA_PARAM_STORE& before = g_in_progress.atom == atom ? g_in_progress.before : atom->params();
  const int base = parse_number(text1);
  if (text2.empty()) {
    if (kind != CGA_KIND_INT && kind != CGA_KIND_ENUM) {
      MSG_INTERNAL_ERROR::report("An output-rotation selector must be an integer or enumerated parameter", "PCC", PCC_SOURCE, __LINE__);
    }
    const CGA_PARAM_STORE::ENTRY* entry = before.find(kind, base);
    // Comparing with the old values keeps a swap of 0 and 1 right. A selector of 0 becomes 1 in
    // the first update, and the second, from 1 to 0, still sees 0 and leaves it alone. Read from
    // the current values, it would be turned back.
    if (entry != nullptr && std::get_if<long long>(&entry->value) != nullptr && *std::get_if<long long>(&entry->value) == old_index) write(atom, kind, base, static_cast<long long>(new_index));
    return;
  }
  const int step = parse_number(text2);
  const CGA_PARAM_STORE::ENTRY* entry = before.find(kind, base + old_index * step);
  // Without an entry for the old output there is nothing to carry over, and the new output's
  // parameter keeps its value.
  if (entry != nullptr) write(atom, kind, base + new_index * step, entry->value);
}

}  // namespace

// rr_nodes and ports must be in the same order, as entry k of each describes one output. An output
// A that drove X ends up driving its exit, which drives X, and also the crossbar, which drives
// every exit. Empty or unequal lists give null and leave the graph untouched. The parameters
// pointer is stored, not copied, so its array must outlive the rotator.
PCC_PORT_ROTATION_UTIL* PCC_PORT_ROTATION_UTIL::create_output_ports_rotator(
    AMM_ATOM_MOD_UTILITY* amu, BPM_BOUNDARY_PORT_MANAGER* bpm, const std::vector<FPP_RR_NODE*>& rr_nodes,
    const std::vector<FPP_LOCATION*>& locations, const std::vector<OPORT>& ports, const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* parameters,
    int count, ROTATED_CALLBACK callback) {
  if (rr_nodes.empty() || locations.empty() || rr_nodes.size() != ports.size()) return nullptr;
  auto* rotator = new PCC_PORT_ROTATION_UTIL();
  rotator->m_amu = amu;
  rotator->m_bpm = bpm;
  rotator->m_locations = locations;
  rotator->m_ports = ports;
  rotator->m_parameters = parameters;
  rotator->m_parameter_count = count;
  rotator->m_callback = std::move(callback);

  FPP_DEVICE* device = locations.front()->device();
  const std::string name(locations.front()->name());
  rotator->m_crossbar = FPP_RR_NODE::create(device, name + "_oport_rotator");
  // One unit of capacity per output lets all of them cross at the same time.
  rotator->m_crossbar->set_capacity(static_cast<int>(ports.size()));
  rotator->m_crossbar->add_attribute(source_rotator);
  for (std::size_t k = 0; k < ports.size(); ++k) {
    const FPP_SYMBOL port = PCC_TRANSLATOR::get()->oport_enum_to_symbol(ports[k].first, ports[k].second);
    rotator->m_port_symbols.push_back(port);
    FPP_RR_NODE* exit = FPP_RR_NODE::create(device, name + "_oport_rotator_" + port.text());
    exit->add_attribute(port);
    // Taken as a copy, because remove_fanout changes the node's own list during the loop.
    const std::vector<FPP_RR_NODE*> fanouts = rr_nodes[k]->fanout();
    for (FPP_RR_NODE* fanout : fanouts) {
      rr_nodes[k]->remove_fanout(fanout);
      exit->add_fanout(fanout);
    }
    // The direct edge lets an output keep its place without using the crossbar.
    rr_nodes[k]->add_fanout(exit);
    rr_nodes[k]->add_fanout(rotator->m_crossbar);
    rotator->m_exits.push_back(exit);
  }
  for (FPP_RR_NODE* exit : rotator->m_exits) rotator->m_crossbar->add_fanout(exit);
  return rotator;
}

// Stops at the first cell that fails; cells rotated before it keep their changes.
bool PCC_PORT_ROTATION_UTIL::apply_rotation() {
  for (FPP_LOCATION* location : m_locations) {
    const std::vector<FPP_CELL*> cells = location->get_cells();
    for (FPP_CELL* cell : cells) {
      if (!rotate_cell(cell)) return false;
    }
  }
  return true;
}

// False means only that one output was routed through two different exits. A cell without an atom,
// one whose ports may not be rotated, or one with nothing to move counts as success.
bool PCC_PORT_ROTATION_UTIL::rotate_cell(FPP_CELL* cell) {
  CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  if (atom == nullptr) return true;
  const AMM_ATOM_MOD_MANAGER* manager = PFLOW_ENV::get()->amm();
  if (manager != nullptr && !manager->can_modify(atom, AMM_MODIFICATION_ROTATE_PORTS)) return true;

  std::unordered_map<const FPP_RR_NODE*, std::size_t> exit_index;
  for (std::size_t j = 0; j < m_exits.size(); ++j) exit_index[m_exits[j]] = j;
  // Logical output (position in m_ports) to the output its routes leave by.
  std::map<std::size_t, std::size_t> moves;
  for (std::size_t k = 0; k < m_ports.size(); ++k) {
    for (const FPP_LINK* link : cell->get_links(m_port_symbols[k])) {
      // Keeps only the links this cell drives from this very port.
      if (link->source_cell() != cell || link->source_port() != m_port_symbols[k]) continue;
      for (const FPP_RR_NODE* node : fpp_get_route(link)) {
        const auto it = exit_index.find(node);
        if (it == exit_index.end()) continue;
        // The output's whole fan-out moves to a single output, so all its links must agree on the
        // exit. The first link sets it, and a later one that differs raises the error.
        const auto [known, inserted] = moves.emplace(k, it->second);
        if (!inserted && known->second != it->second) {
          MSG_POST* message = new MSG_E(nullptr);
          message->fill_args("Can't rotate output %1!s! of %2!s!: its connections were routed out of outputs %3!s! and %4!s!/EPCC_OPORT_ROTATION_SPLIT",
                             user_port_text(m_ports[k].first, m_ports[k].second).c_str(), atom->get_string_hpath().c_str(),
                             user_port_text(m_ports[known->second].first, m_ports[known->second].second).c_str(),
                             user_port_text(m_ports[it->second].first, m_ports[it->second].second).c_str());
          message->set_id(170006u);
          message->post();
          delete message;
          return false;
        }
        break;
      }
    }
  }
  // Unmoved outputs are dropped only now, because the check above needs them: one link leaving
  // straight and another crossing over is also a split.
  std::erase_if(moves, [](const auto& move) { return move.first == move.second; });
  if (moves.empty()) return true;

  AMM_ATOM_MOD_UTILITY* amu = m_amu != nullptr ? m_amu : PFLOW_ENV::get()->amu();
  PCC_ASSERT(amu != NULL);
  // Every moved output's fan-out is taken before any moves, so that a swap keeps both.
  std::map<std::size_t, std::vector<CDB_ATOM_ITERM*>> fanouts;
  for (const auto& [k, j] : moves) {
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(m_ports[k].first, m_ports[k].second);
    if (oterm != nullptr) fanouts[k] = oterm->raw_iterm_fanout();
  }
  if (m_bpm != nullptr) m_bpm->open();
  for (const auto& [k, j] : moves) {
    CDB_ATOM_OTERM* to = atom->get_output_term_by_type(m_ports[j].first, m_ports[j].second);
    // The target output may have no terminal on this atom yet, so one is created to receive the
    // fan-out.
    if (to == nullptr) to = amu->create_oterm(atom, m_ports[j].first, m_ports[j].second);
    PCC_ASSERT(to != NULL);
    if (!fanouts[k].empty()) amu->move_fanouts(fanouts[k], to);
    // Sent even when no fan-out was moved, and within the open and close calls around this loop.
    if (m_bpm != nullptr) m_bpm->notify_source_replaced(atom->get_output_term_by_type(m_ports[k].first, m_ports[k].second), to);
  }
  if (m_bpm != nullptr) m_bpm->close();

  g_in_progress.atom = atom;
  // The copy must be made before the first callback, since every update of this atom reads its old
  // values from it.
  g_in_progress.before = atom->params();
  for (const auto& [k, j] : moves) {
    PCC_PORT_ROTATION record{atom->get_string_hpath(), port_text(m_ports[k].first, m_ports[k].second),
                             port_text(m_ports[j].first, m_ports[j].second), {}};
    g_in_progress.record = &record;
    AMM_CONNECTION old_connection;
    old_connection.src_atom = atom;
    old_connection.src_port = m_ports[k].first;
    old_connection.src_index = m_ports[k].second;
    AMM_CONNECTION new_connection = old_connection;
    new_connection.src_port = m_ports[j].first;
    new_connection.src_index = m_ports[j].second;
    if (m_callback) m_callback(old_connection, new_connection, m_parameters, m_parameter_count);
    // Detached before the record is moved into the log, so that no write can go to a moved-from
    // object.
    g_in_progress.record = nullptr;
    pcc_record_port_rotation(std::move(record));
  }
  // Drops the saved values, so later updates of this atom read its current parameters again.
  g_in_progress = ROTATION_IN_PROGRESS();
  return true;
}

// Bit vectors have no selector form, so text2 must give a step; an empty one is reported as an
// internal error. The same holds for the bool and time variants.
void PCC_PORT_ROTATION_UTIL::on_set_atom_cga_bitvec_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index,
                                                         int new_index) {
  update(atom, CGA_KIND_BITS, text1, text2, old_index, new_index);
}

void PCC_PORT_ROTATION_UTIL::on_set_atom_cga_bool_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index,
                                                       int new_index) {
  update(atom, CGA_KIND_BOOL, text1, text2, old_index, new_index);
}

// Like the integer variant, accepts an empty text2, in which case the parameter itself stores the
// output index.
void PCC_PORT_ROTATION_UTIL::on_set_atom_cga_enum_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index,
                                                       int new_index) {
  update(atom, CGA_KIND_ENUM, text1, text2, old_index, new_index);
}

void PCC_PORT_ROTATION_UTIL::on_set_atom_cga_int_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index,
                                                      int new_index) {
  update(atom, CGA_KIND_INT, text1, text2, old_index, new_index);
}

void PCC_PORT_ROTATION_UTIL::on_set_atom_cga_time_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index,
                                                       int new_index) {
  update(atom, CGA_KIND_TIME, text1, text2, old_index, new_index);
}
