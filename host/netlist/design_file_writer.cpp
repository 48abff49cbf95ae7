/*
 * Turns an atom netlist into the text of a script of Tcl-style commands, built up in one local
 * string. The atoms are first flattened into one list, child netlists of black boxes included, and
 * the later passes walk that same list, so an atom is declared before the lines that refer to it.
 * Small helpers render names, terms, parameter values and ties as words. An unwritable path or
 * type ends the work during the declaration pass, and the caller's text is assigned only at the
 * end, so a failure leaves it as it was.
 */
#include "host/netlist/design_file_writer.h"

#include <tcl.h>

#include <unordered_set>
#include <vector>

#include "host/assign/acf_variable_type.h"
#include "host/assign/hdb.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/design_file.h"
#include "host/netlist/wys_info.h"

namespace {

// The text as one Tcl word that reads back as exactly the text.
std::string word(const std::string& text) {
  // The scan returns an upper bound on the quoted size and chooses the quoting flags, which the
  // conversion must be given back. The extra byte holds the terminating null that the conversion
  // writes, and the resize cuts the buffer to the bytes really used. Empty text becomes {}, so it
  // still counts as one word.
  int flags = 0;
  const int length = static_cast<int>(text.size());
  const int room = Tcl_ScanCountedElement(text.data(), length, &flags);
  std::string out(static_cast<std::size_t>(room) + 1, '\0');
  const int used = Tcl_ConvertCountedElement(text.data(), length, out.data(), flags | TCL_DONT_QUOTE_HASH);
  out.resize(static_cast<std::size_t>(used));
  // '#' is left bare: no command starts with a name, and elsewhere it is an ordinary character.
  return out;
}

// Index 0 is left off: path a with port 3 gives a:3 at index 0 and a:3/2 at index 2. Quoting comes
// last, over the joined text, so a path with special characters still yields a single word.
std::string term(const std::string& path, int port, int index) {
  std::string t = path + ":" + std::to_string(port);
  if (index != 0) t += "/" + std::to_string(index);
  return word(t);
}

std::string param_value(const CGA_PARAM_STORE::ENTRY& entry) {
  if (const long long* v = std::get_if<long long>(&entry.value)) return std::to_string(*v);
  if (const std::string* s = std::get_if<std::string>(&entry.value)) return *s;
  if (const BIG_TIME* t = std::get_if<BIG_TIME>(&entry.value)) return t->to_string();
  std::string bits;
  if (const ZTL_BOOL_VECTOR* b = std::get_if<ZTL_BOOL_VECTOR>(&entry.value)) {
    // Goes from the top bit down, so four bits with bits 0 and 2 set give 4'b0101. The index runs
    // from the size to 1 and is used as i - 1, because a test of i >= 0 would hold forever on an
    // unsigned value.
    for (uint32_t i = b->size(); i > 0; --i) bits += b->test(i - 1) ? '1' : '0';
    bits = std::to_string(b->size()) + "'b" + bits;
  }
  return bits;
}

// Atoms in the order they must be declared: each black box before its child netlist's atoms.
void collect(const CDB_ATOM_NETLIST& netlist, std::vector<const CDB_ATOM_NODE*>& out) {
  for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_RAW)) {
    out.push_back(atom);
    if (atom->is_black_box() && atom->get_child_netlist() != nullptr) collect(*atom->get_child_netlist(), out);
  }
}

// Null stands for a term without a tie to write; the caller then leaves out the tie line.
const char* tie_name(CDB_ITERM_TIE_ENUM tie) {
  switch (tie) {
    case CDB_ITERM_TIE_GND:
      return "gnd";
    case CDB_ITERM_TIE_VCC:
      return "vcc";
    case CDB_ITERM_TIE_LOGICAL_GND:
      return "logical_gnd";
    case CDB_ITERM_TIE_LOGICAL_VCC:
      return "logical_vcc";
    default:
      return nullptr;
  }
}

}  // namespace

bool hssi_design_file_write_text(const CDB_ATOM_NETLIST& netlist, const std::string& name, const std::string& part, int default_io_standard,
                                 const std::vector<DESIGN_ASSIGNMENT>& assignments,
                                 const std::vector<std::pair<std::string, std::string>>& options, std::string* text,
                                 std::string* error) {
  std::vector<const CDB_ATOM_NODE*> atoms;
  collect(netlist, atoms);
  std::string out = "design " + word(name.empty() ? std::string("design") : name) + " -part " + word(part) + " -default_io_standard " +
                    std::to_string(default_io_standard) + "\n";
  for (const auto& [option, value] : options) out += "option " + word(option) + " " + word(value) + "\n";
  for (const CDB_ATOM_NODE* atom : atoms) {
    const std::string& path = atom->get_string_hpath();
    const WYS_ATOM_TYPE_INFO* info = WYS_INFO::get_type_info(atom->get_atom_type());
    // The later passes write paths without testing them again, so this pass has to go over the
    // whole list before they start.
    if (!hssi_design_file_valid_atom_path(path)) {
      *error = "atom path \"" + path + "\" cannot be written in a design file";
      return false;
    }
    if (info == nullptr) {
      *error = "atom " + path + " has a type (" + std::to_string(atom->get_atom_type()) + ") that a design file cannot name";
      return false;
    }
    out += "atom " + word(path) + " " + word(info->name) + "\n";
  }
  // The units of the hierarchy levels above the atoms, each level once, outermost first.
  std::unordered_set<const HDB_INSTANCE_NAME*> unit_levels;
  for (const CDB_ATOM_NODE* atom : atoms) {
    std::vector<const HDB_INSTANCE_NAME*> levels;
    // The walk goes from the inside out and the reverse loop below turns it round. A level already
    // in the set is skipped, but the walk still goes on to the root. If one atom has written top
    // and top|u, a later one under top|v adds only top|v.
    for (const HDB_INSTANCE_NAME* l = atom->get_instance_name(); l != nullptr; l = l->get_parent()) {
      if (!l->get_unit_name_str().empty() && unit_levels.insert(l).second) levels.push_back(l);
    }
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
      out += "unit " + word((*it)->get_string_hpath()) + " " + word((*it)->get_unit_name_str()) + "\n";
    }
  }
  for (const CDB_ATOM_NODE* atom : atoms) {
    const std::string p = word(atom->get_string_hpath());
    for (const CGA_PARAM_STORE::ENTRY& entry : atom->params().entries) {
      out += "param " + p + " " + cga_kind_name(entry.kind) + " " + std::to_string(entry.id) + " " + word(param_value(entry)) + "\n";
    }
    // Written by port usage alone, without an index, unlike the terms below.
    for (DB_INPUT_PORT_TYPE usage : atom->active_low_usages()) out += "active_low " + p + " " + std::to_string(usage) + "\n";
  }
  // Input terms first, each atom's in its order, so that the terms are made in that order; then
  // the connections by driver, each output's loads in their order, so that output terms and
  // fan-outs keep theirs; then ties and hierarchy ports.
  auto iterm_word = [](const CDB_ATOM_ITERM* iterm) {
    return term(iterm->get_atom()->get_string_hpath(), iterm->get_any_usage_as(), iterm->get_literal_index());
  };
  for (const CDB_ATOM_NODE* atom : atoms) {
    for (const CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (iterm != nullptr) out += "unconnected " + iterm_word(iterm) + "\n";
    }
  }
  for (const CDB_ATOM_NODE* atom : atoms) {
    for (const CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
      if (oterm == nullptr) continue;
      const std::string src = term(atom->get_string_hpath(), oterm->get_port_type(), oterm->get_literal_index());
      // An output without loads still gets a line of its own; one with loads is introduced by its
      // connect lines.
      if (oterm->raw_iterm_fanout().empty()) out += "unconnected " + src + "\n";
      for (const CDB_ATOM_ITERM* iterm : oterm->raw_iterm_fanout()) {
        out += "connect " + src + " " + iterm_word(iterm);
        // The options appear only when they differ from the default, so a plain connection is just
        // the two terms, and an inverted one with global value 1 ends in -invert -global 1.
        if (iterm->is_inverted()) out += " -invert";
        if (iterm->get_global() != 0) out += " -global " + std::to_string(static_cast<int>(iterm->get_global()));
        out += "\n";
      }
    }
  }
  for (const CDB_ATOM_NODE* atom : atoms) {
    for (const CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (iterm == nullptr) continue;
      if (const char* tie = tie_name(iterm->get_tie())) out += "tie " + iterm_word(iterm) + " " + tie + "\n";
      // Pairs an input term with its equivalent output term, which may sit on another atom. This
      // comes after the passes over inputs and outputs, which have by then named the terms of the
      // listed atoms.
      if (const CDB_ATOM_OTERM* inner = iterm->get_hier_equivalent_oterm()) {
        out += "hierport " + iterm_word(iterm) + " " + term(inner->get_atom()->get_string_hpath(), inner->get_port_type(), inner->get_literal_index()) + "\n";
      }
    }
  }
  for (const DESIGN_ASSIGNMENT& a : assignments) {
    if (!a.target.empty() && netlist.find_atom(a.target) == nullptr) continue;
    const char* variable = acf_variable_name(a.variable);
    // An empty target marks a global assignment. A variable without a known name is written as its
    // number, so the assignment is kept rather than lost.
    out += "assign " + (a.target.empty() ? std::string("-global") : word(a.target)) + " " +
           (variable != nullptr ? std::string(variable) : std::to_string(static_cast<int>(a.variable))) + " " + word(a.value);
    if (a.value_type == HDB_VALUE_INT) out += " -type int";
    if (a.value_type == HDB_VALUE_BOOL) out += " -type bool";
    out += "\n";
  }
  *text = std::move(out);
  return true;
}
