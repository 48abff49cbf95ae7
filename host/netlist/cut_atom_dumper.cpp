/*
 * Builds a text block for each atom and writes the result as a debug dump. atom_text produces one
 * block, netlist_text joins the blocks in the order the netlist yields its nodes, and both dump
 * methods pass their text to write_file. An atom therefore reads the same in a single-atom dump as
 * in a netlist dump. The text builders are static and use no dumper state; the stored chip entry
 * only decides which netlist gets dumped.
 */
#include "host/netlist/cut_atom_dumper.h"

#include <filesystem>

#include "host/base/fio.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"

namespace {

const char* tie_text(CDB_ITERM_TIE_ENUM tie) {
  switch (tie) {
    case CDB_ITERM_TIE_GND: return "gnd";
    case CDB_ITERM_TIE_VCC: return "vcc";
    case CDB_ITERM_TIE_LOGICAL_GND: return "logical_gnd";
    case CDB_ITERM_TIE_LOGICAL_VCC: return "logical_vcc";
    // An input without a constant lands here, as does any tie value not listed above.
    default: return "open";
  }
}

// A debug dump: into the database directory under the path's base name, whatever directory the
// path names, since the options that ask for dumps may come from a design file.
bool write_file(const std::string& path, const std::string& text) {
  return fio_write_debug_file(std::filesystem::path(path).filename().string(), text);
}

}  // namespace

CUT_ATOM_DUMPER::CUT_ATOM_DUMPER(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}

// The atom must not be null; dump_atom checks that before calling.
std::string CUT_ATOM_DUMPER::atom_text(const CDB_ATOM_NODE* atom) {
  std::string s = "atom " + atom->get_string_hpath() + " " + WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type()) +
                  " element " + std::to_string(atom->get_default_dev_element()) + "\n";
  for (const CGA_PARAM_STORE::ENTRY& e : atom->params().entries) s += "  param " + CGA_PARAM_STORE::entry_text(e) + "\n";
  for (const CDB_ATOM_ITERM* t : atom->get_iterms()) {
    s += "  in " + std::to_string(t->get_any_usage_as()) + "/" + std::to_string(t->get_literal_index()) + " <- ";
    // A driver takes precedence over a constant: the tie is printed only when the term has no
    // source.
    s += t->get_source() != nullptr ? t->get_source()->get_string_hpath() : tie_text(t->get_tie());
    if (t->is_inverted()) s += " inverted";
    if (t->get_global() != CDB_ITERM_GLOBAL_NONE) s += " global " + std::to_string(t->get_global());
    if (t->get_hier_equivalent_oterm() != nullptr) s += " continues at " + t->get_hier_equivalent_oterm()->get_string_hpath();
    s += "\n";
  }
  for (const CDB_ATOM_OTERM* o : atom->get_oterms()) {
    // The output-term list can hold null slots, so every walk over it has to skip them.
    if (o == nullptr) continue;
    s += "  out " + std::to_string(o->get_port_type()) + "/" + std::to_string(o->get_literal_index()) + " ->";
    // The raw fan-out is listed here; where the signal carries on across hierarchy is shown by the
    // separate "continues" note.
    for (const CDB_ATOM_ITERM* t : o->raw_iterm_fanout()) s += " " + t->get_string_hpath();
    if (o->get_hier_equivalent_iterm() != nullptr) s += " (continues " + o->get_hier_equivalent_iterm()->get_string_hpath() + ")";
    s += "\n";
  }
  return s;
}

std::string CUT_ATOM_DUMPER::netlist_text(const CDB_ATOM_NETLIST* netlist, bool traverse) {
  std::string s;
  // A null netlist yields empty text rather than an error.
  if (netlist == nullptr) return s;
  for (const CDB_ATOM_NODE* atom : netlist->nodes(traverse ? CDB_TRAVERSE : CDB_RAW)) s += atom_text(atom);
  return s;
}

bool CUT_ATOM_DUMPER::dump_current_atom_netlist(const std::string& path, bool traverse) {
  const CDB_ATOM_NETLIST* netlist = m_chip != nullptr ? m_chip->get_atom_netlist() : nullptr;
  // The fallback also serves a dumper built with a null chip entry.
  if (netlist == nullptr) netlist = PFLOW_ENV::get()->netlist();
  if (netlist == nullptr) return false;
  return write_file(path, netlist_text(netlist, traverse));
}

bool CUT_ATOM_DUMPER::dump_atom(const CDB_ATOM_NODE* atom, const std::string& path) {
  if (atom == nullptr) return false;
  return write_file(path, atom_text(atom));
}
