/*
 * Walks from an atom or term to neighbouring atoms along fan-outs and sources, and compares the
 * signals on two input terms. The walks share one pattern: find the term, test its port type and
 * the atom behind it, then return the first match or collect the distinct ones. Null arguments end
 * a walk quietly with null or with no atoms added. The pad lookup for I/O buffers is built on
 * these walks, going backwards for input buffers and forwards for output buffers.
 */
#include "host/netlist/cut_atom_util.h"

#include <algorithm>

#include "host/pcc/pflow_env.h"

namespace {

// The emptiness test must come first, because calling an empty std::function throws
// std::bad_function_call.
bool accepts(const CUT_ATOM_FILTER& filter, const CDB_ATOM_NODE* atom) { return !filter || filter(atom); }

// The caller passes the enumeration's maximum as `any`, which turns the comparison into a
// wildcard.
bool port_matches(int port, int wanted, int any) { return wanted == any || port == wanted; }

}  // namespace

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_atom_iterm_oterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport,
                                                            DB_OUTPUT_PORT_TYPE oport, uint16_t index, bool traverse,
                                                            const CUT_ATOM_FILTER& filter) {
  if (atom == nullptr) return nullptr;
  const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport, index);
  if (iterm == nullptr) return nullptr;
  // Without `traverse` only the raw source is looked at, so the port test below applies to that
  // term and not to a driver beyond a hierarchy port.
  const CDB_ATOM_OTERM* src = iterm->get_source(traverse ? CDB_TRAVERSE : CDB_RAW);
  if (src == nullptr || !port_matches(src->get_port_type(), oport, DB_MAX_OUTPUT_PORT_TYPE)) return nullptr;
  return accepts(filter, src->get_atom()) ? src->get_atom() : nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_atom_oterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport,
                                                      uint16_t index, const CUT_ATOM_FILTER& filter) {
  if (atom == nullptr) return nullptr;
  for (const CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
    if (oterm == nullptr) continue;
    // The index counts only together with a specific port type. With DB_MAX_OUTPUT_PORT_TYPE each
    // output term is walked and `index` is ignored, so passing 1 there does not narrow the search.
    if (oport != DB_MAX_OUTPUT_PORT_TYPE && (oterm->get_port_type() != oport || oterm->get_literal_index() != index))
      continue;
    for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE))
      if (accepts(filter, iterm->get_atom())) return iterm->get_atom();
  }
  return nullptr;
}

void CUT_ATOM_UTIL::get_atoms_via_atom_oterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport,
                                             std::vector<CDB_ATOM_NODE*>* out) {
  if (atom == nullptr || out == nullptr) return;
  // Duplicates are removed within this call only. An atom that `out` already held is appended
  // again, unlike in get_atoms_via_atom_oterm_iterm_type, so callers that accumulate over several
  // calls must expect repeats.
  std::vector<CDB_ATOM_NODE*> found;
  for (const CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
    if (oterm == nullptr || !port_matches(oterm->get_port_type(), oport, DB_MAX_OUTPUT_PORT_TYPE)) continue;
    for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE))
      if (std::find(found.begin(), found.end(), iterm->get_atom()) == found.end()) found.push_back(iterm->get_atom());
  }
  out->insert(out->end(), found.begin(), found.end());
}

void CUT_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport, DB_INPUT_PORT_TYPE iport,
                                                         CDB_ATOM_BASIC_TYPE basic, std::vector<CDB_ATOM_NODE*>& out) {
  if (atom == nullptr) return;
  for (const CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
    // The output type is compared exactly here; DB_MAX_OUTPUT_PORT_TYPE does not act as a wildcard
    // as it does in the neighbouring walks.
    if (oterm == nullptr || oterm->get_port_type() != oport) continue;
    for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
      CDB_ATOM_NODE* reached = iterm->get_atom();
      if (!iterm->is_used_as(iport) || reached->get_basic_type() != basic) continue;
      // The search covers everything in `out`, including atoms from earlier calls, so a vector
      // reused across calls gathers each atom once. The search is linear, so its cost grows with
      // the length of `out`.
      if (std::find(out.begin(), out.end(), reached) == out.end()) out.push_back(reached);
    }
  }
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_driver_atom_iterm(const CDB_ATOM_NODE* driver, DB_OUTPUT_PORT_TYPE oport,
                                                             DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE iport) {
  if (driver == nullptr) return nullptr;
  for (const CDB_ATOM_OTERM* oterm : driver->get_oterms()) {
    if (oterm == nullptr || !port_matches(oterm->get_port_type(), oport, DB_MAX_OUTPUT_PORT_TYPE)) continue;
    for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
      // Both conditions must hold for the same term: an atom of the right element that is reached
      // through another input does not match, and the walk goes on.
      if (iterm->get_atom()->get_default_dev_element() == element &&
          port_matches(iterm->get_any_usage_as(), iport, DB_MAX_INPUT_PORT_TYPE))
        return iterm->get_atom();
    }
  }
  return nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_driver_atom_oterm(const CDB_ATOM_NODE* atom, DEV_ELEMENT_ENUM element,
                                                             DB_OUTPUT_PORT_TYPE oport) {
  if (atom == nullptr) return nullptr;
  // This looks backwards, from the atom's inputs to their drivers. When several drivers qualify,
  // the order of the input terms decides which is returned.
  for (const CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
    const CDB_ATOM_OTERM* src = iterm->get_source(CDB_TRAVERSE);
    if (src != nullptr && src->get_atom()->get_default_dev_element() == element &&
        port_matches(src->get_port_type(), oport, DB_MAX_OUTPUT_PORT_TYPE))
      return src->get_atom();
  }
  return nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_iterm_oterm(const CDB_ATOM_ITERM* iterm, DB_OUTPUT_PORT_TYPE oport) {
  if (iterm == nullptr) return nullptr;
  const CDB_ATOM_OTERM* src = iterm->get_source(CDB_TRAVERSE);
  if (src == nullptr || !port_matches(src->get_port_type(), oport, DB_MAX_OUTPUT_PORT_TYPE)) return nullptr;
  return src->get_atom();
}

CDB_ATOM_NODE* CUT_ATOM_UTIL::get_atom_via_oterm_iterm(const CDB_ATOM_OTERM* oterm, DB_INPUT_PORT_TYPE iport,
                                                       const CUT_ATOM_FILTER& filter) {
  if (oterm == nullptr) return nullptr;
  for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
    if (port_matches(iterm->get_any_usage_as(), iport, DB_MAX_INPUT_PORT_TYPE) && accepts(filter, iterm->get_atom()))
      return iterm->get_atom();
  }
  return nullptr;
}

CDB_ATOM_NODE* CUT_ATOM_IO::get_pad_from_buffer(const CDB_ATOM_NODE* buffer, bool positive) {
  if (buffer == nullptr) return nullptr;
  // The pad side is expressed as a port index: bit 0 is the positive pad and bit 1 the negative
  // one, for input and output buffers alike.
  const uint16_t bit = positive ? 0 : 1;
  if (buffer->is_io_ibuf()) {
    const CDB_ATOM_ITERM* pad_in = buffer->get_input_term_by_type(DB_IPORT_IO_IBUF_IN, bit);
    // `pad_in` may be null when the buffer lacks that bit; the callee turns that into a null pad,
    // which the next line tests.
    CDB_ATOM_NODE* pad = CUT_ATOM_UTIL::get_atom_via_iterm_oterm(pad_in);
    return pad != nullptr && pad->is_io_pad() ? pad : nullptr;
  }
  if (buffer->is_io_obuf()) {
    // The pad test is passed as the filter, so fan-out atoms that are not pads are stepped over
    // instead of ending the search at the first one.
    return CUT_ATOM_UTIL::get_atom_via_atom_oterm(buffer, DB_OPORT_BUFFER_OUT, bit,
                                                  [](const CDB_ATOM_NODE* a) { return a->is_io_pad(); });
  }
  return nullptr;
}

CUT_SIGNAL::CUT_SIGNAL(const CDB_ATOM_ITERM* iterm) {
  // A null term keeps the member defaults, which makes it an open signal that equals nothing, not
  // even another open one.
  if (iterm == nullptr) return;
  m_source = iterm->get_source(CDB_TRAVERSE);
  m_inverted = iterm->is_inverted();
  m_tie = iterm->get_tie();
}

bool CUT_SIGNAL::is_equal_to(const CUT_SIGNAL& other) const {
  // Once this side has a source, constants play no part: the other side must have the very same
  // output term and the same inversion.
  if (m_source != nullptr) return m_source == other.m_source && m_inverted == other.m_inverted;
  // Constants are compared only when neither side is driven. Testing the other source keeps the
  // result the same whichever signal is asked, and excluding CDB_ITERM_TIE_NONE keeps two open
  // terms from counting as equal.
  return m_tie != CDB_ITERM_TIE_NONE && m_tie == other.m_tie && other.m_source == nullptr;
}

BPM_BOUNDARY_PORT_MANAGER* CUT_UTIL::get_boundary_port_manager(bool) { return PFLOW_ENV::get()->bpm(); }
