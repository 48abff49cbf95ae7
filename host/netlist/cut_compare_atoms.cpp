/*
 * Compares atoms by type, then parameters, then input signals, to tell whether they may be merged
 * into one. The base class runs the comparison and asks its virtual rules which parameters and
 * ports count; the family classes override rules, so one walk gives family-specific answers.
 * can_merge adds a stricter second comparison for some FXMM interfaces. merge_key skips the same
 * inputs as the family comparison, so atoms that can_merge accepts get equal keys.
 */
#include "host/netlist/cut_compare_atoms.h"

#include <algorithm>

#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_clk_sel_mapper.h"
#include "host/netlist/wys_info.h"

namespace {

constexpr CDB_ATOM_TYPE FXMM_INTERFACE = static_cast<CDB_ATOM_TYPE>(119);
constexpr CDB_ATOM_TYPE TX_CGB = static_cast<CDB_ATOM_TYPE>(154);
constexpr CDB_ATOM_TYPE TX_SER = static_cast<CDB_ATOM_TYPE>(170);

// Expects atoms of one type: each side is filtered by its own type, but the lookup in b runs over
// b's unfiltered parameters.
bool same_parameters(const CUT_COMPARE_ATOMS& rules, const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) {
  const auto compared = [&](const CDB_ATOM_NODE* atom) {
    std::vector<const CGA_PARAM_STORE::ENTRY*> entries;
    for (const CGA_PARAM_STORE::ENTRY& e : atom->params().entries) {
      if (!rules.is_ignore_param_for_compare(atom->get_atom_type(), e.kind, e.id)) entries.push_back(&e);
    }
    return entries;
  };
  const std::vector<const CGA_PARAM_STORE::ENTRY*> pa = compared(a);
  const std::vector<const CGA_PARAM_STORE::ENTRY*> pb = compared(b);
  // Only a's entries are looked up below, so without the count check an extra parameter on b would
  // go unnoticed.
  if (pa.size() != pb.size()) return false;
  for (const CGA_PARAM_STORE::ENTRY* e : pa) {
    const CGA_PARAM_STORE::ENTRY* other = b->params().find(e->kind, e->id);
    if (other == nullptr || CGA_PARAM_STORE::entry_text(*other) != CGA_PARAM_STORE::entry_text(*e)) return false;
  }
  return true;
}

bool bit_equal(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) {
  // A missing term and an unconnected one both count as open. Signals are built only once both
  // terms are known to be connected.
  const bool a_open = a == nullptr || !a->is_connected();
  const bool b_open = b == nullptr || !b->is_connected();
  if (a_open || b_open) return a_open && b_open;
  return CUT_SIGNAL(a).is_equal_to(CUT_SIGNAL(b));
}

bool same_inputs(const CUT_COMPARE_ATOMS& rules, const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b, int check_type) {
  const CDB_ATOM_TYPE type = a->get_atom_type();
  const auto check_term = [&](const CDB_ATOM_ITERM* t) {
    const DB_INPUT_PORT_TYPE port = t->get_any_usage_as();
    // Returning true for a port that does not count lets all_of move on to the next term.
    if (rules.is_ignore_input_for_compare(type, port) || !rules.is_valid_for_compare(type, port, 0, check_type)) return true;
    const CDB_ATOM_ITERM* ta = a->get_input_term_by_type(port, t->get_literal_index());
    const CDB_ATOM_ITERM* tb = b->get_input_term_by_type(port, t->get_literal_index());
    return bit_equal(ta, tb);
  };
  // Both lists are walked because a bit that only b has does not show up among a's terms. If b
  // alone has bit 3 connected, the first pass finds nothing and the second one fails.
  return std::all_of(a->get_iterms().begin(), a->get_iterms().end(), check_term) &&
         std::all_of(b->get_iterms().begin(), b->get_iterms().end(), check_term);
}

}  // namespace

bool CUT_COMPARE_ATOMS::are_two_atoms_equivalent(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b, int check_type, CUT_MSGR*) const {
  // Tested before identity, so two null atoms are not equivalent.
  if (a == nullptr || b == nullptr) return false;
  if (a == b) return true;
  if (a->get_atom_type() != b->get_atom_type()) return false;
  if (!same_parameters(*this, a, b)) return false;
  return check_type == 1 || same_inputs(*this, a, b, check_type);
}

bool CUT_COMPARE_ATOMS::are_atoms_equivalent(const std::vector<CDB_ATOM_NODE*>& atoms, int check_type, CUT_MSGR* msgr) const {
  // A separate pass, because the loop below does not run for a list of one atom and would accept a
  // single null.
  for (const CDB_ATOM_NODE* atom : atoms) {
    if (atom == nullptr) return false;
  }
  for (std::size_t i = 1; i < atoms.size(); ++i) {
    if (!are_two_atoms_equivalent(atoms[0], atoms[i], check_type, msgr)) return false;
  }
  return true;
}

bool CUT_COMPARE_ATOMS::is_ignore_input_for_compare(CDB_ATOM_TYPE, DB_INPUT_PORT_TYPE) const { return false; }
bool CUT_COMPARE_ATOMS::is_user_input_for_compare(CDB_ATOM_TYPE, DB_INPUT_PORT_TYPE) const { return false; }
bool CUT_COMPARE_ATOMS::is_valid_for_compare(CDB_ATOM_TYPE, DB_INPUT_PORT_TYPE, int, int) const { return true; }
bool CUT_COMPARE_ATOMS::is_ignore_param_for_compare(CDB_ATOM_TYPE, CGA_PARAM_KIND, int) const { return false; }

bool CUT_RW_HSSI_MERGE_LEGALITY::is_ignore_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const {
  return type == FXMM_INTERFACE && port == DB_IPORT_FXMM_BUS_6;
}

// The comparison methods here do not consult this rule; it only answers callers that ask it
// directly.
bool CUT_RW_HSSI_MERGE_LEGALITY::is_user_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const {
  return type == FXMM_INTERFACE && (port == DB_IPORT_FXMMADDRESS || port == DB_IPORT_FXMMWRITEDATA);
}

// The check type plays no part: whenever inputs are compared, an FXMM interface is judged on this
// one port.
bool CUT_RW_HSSI_MERGE_LEGALITY::is_valid_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port, int, int) const {
  if (type != FXMM_INTERFACE) return true;
  return port == DB_IPORT_FXMM_BUS_1;
}

bool CUT_TERMOLAV_HSSI_MERGE_LEGALITY::can_merge(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  // Success also proves that both atoms are non-null and of one type, which the lines below rely
  // on.
  if (!are_two_atoms_equivalent(a, b, 0, nullptr)) return false;
  if (a->get_atom_type() != FXMM_INTERFACE) return true;
  // The address and select inputs are excused only between interfaces that a controller's write
  // data reach (equal on both by the comparison above); otherwise they count like any input.
  const bool has_write_data = std::any_of(a->get_iterms().begin(), a->get_iterms().end(), [](const CDB_ATOM_ITERM* t) {
    return t->get_any_usage_as() == DB_IPORT_FXMMWRITEDATA && t->get_source(CDB_TRAVERSE) != nullptr;
  });
  // A plain base object ignores nothing, so this repeats the comparison with address and select
  // included. Two interfaces that differ only in address, with no driven write data, pass the
  // first comparison and fail here.
  return has_write_data || CUT_COMPARE_ATOMS().are_two_atoms_equivalent(a, b, 0, nullptr);
}

bool CUT_TERMOLAV_HSSI_MERGE_LEGALITY::is_ignore_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const {
  if (type == FXMM_INTERFACE) return port == DB_IPORT_FXMMADDRESS || port == DB_IPORT_FXMM_BUS_3;
  return type == TX_SER && (port == 6353 || port == 3077);
}

bool CUT_TERMOLAV_HSSI_MERGE_LEGALITY::is_ignore_param_for_compare(CDB_ATOM_TYPE type, CGA_PARAM_KIND kind, int id) const {
  // An identifier counts only together with its kind: 668 is skipped as an enum but still compared
  // as an integer.
  if (type == TX_SER) return (kind == CGA_KIND_ENUM && id == 668) || (kind == CGA_KIND_INT && id == 523);
  if (kind != CGA_KIND_ENUM) return false;
  // The range takes in both ends, eight identifiers in all.
  return type == TX_CGB && (id == CGA_ENUM_X1_CLOCK_SOURCE_SEL || id == CGA_ENUM_XN_CLOCK_SOURCE_SEL ||
                            (id >= CGA_ENUM_CGB_INPUT_SEL_FIRST && id <= CGA_ENUM_CGB_INPUT_SEL_FIRST + 7));
}

bool CUT_KOLVANEV_HSSI_MERGE_LEGALITY::is_ignore_input_for_compare(CDB_ATOM_TYPE type, DB_INPUT_PORT_TYPE port) const {
  return CUT_TERMOLAV_HSSI_MERGE_LEGALITY::is_ignore_input_for_compare(type, port) || (type == TX_SER && port == 3076);
}

bool CUT_KOLVANEV_HSSI_MERGE_LEGALITY::is_ignore_param_for_compare(CDB_ATOM_TYPE type, CGA_PARAM_KIND kind, int id) const {
  // Presenting the KOLVANEV CGB as the TERMOLAV one reuses the inherited clock-select rule; other
  // types pass through unchanged.
  return CUT_TERMOLAV_HSSI_MERGE_LEGALITY::is_ignore_param_for_compare(type == CDB_ATOM_KOLVANEV_HSSI_PMA_TX_CGB_ENUM ? TX_CGB : type, kind, id);
}

// Equal keys do not prove that atoms can merge: parameters are left out, and so are FXMM address
// inputs even when can_merge would compare them. Source addresses enter the key, so it has meaning
// only within one run.
std::size_t CUT_TERMOLAV_HSSI_MERGE_LEGALITY::merge_key(const CDB_ATOM_NODE* atom) const {
  // Equivalent atoms carry equal signals on the same connected bits (an open bit equals only an
  // open one), so a sum over the connected bits is the same for both.
  const auto mix = [](std::size_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ull;
    h ^= h >> 27;
    return h;
  };
  const CDB_ATOM_TYPE type = atom->get_atom_type();
  std::size_t key = static_cast<std::size_t>(type);
  for (const CDB_ATOM_ITERM* t : atom->get_iterms()) {
    const DB_INPUT_PORT_TYPE port = t->get_any_usage_as();
    // Asks the virtual rules with check type 0, as can_merge does, so a derived class's extra
    // ignored port leaves the key too.
    if (!t->is_connected() || is_ignore_input_for_compare(type, port) || !is_valid_for_compare(type, port, 0, 0)) continue;
    const CDB_ATOM_OTERM* source = t->get_source(CDB_TRAVERSE);
    // The shift keeps the low 20 bits for the bit index: port 3362, bit 5 gives 3362 * 1048576 +
    // 5.
    std::size_t h = (static_cast<std::size_t>(port) << 20) ^ static_cast<std::size_t>(t->get_literal_index());
    // Port and bit are mixed before the source joins them, and the result is mixed again before
    // the sum, so swapping two sources between ports normally changes the key. A connected bit
    // without a source contributes its tie value instead.
    h = mix(h) ^ (source != nullptr ? reinterpret_cast<std::size_t>(source) ^ (t->is_inverted() ? 1u : 0u)
                                    : 0x5bd1e995u + static_cast<std::size_t>(t->get_tie()));
    key += mix(h);
  }
  return key;
}
