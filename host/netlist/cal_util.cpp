/*
 * Walks the netlist breadth-first, one step at a time: the atoms reached by one step form the
 * starting set of the next, while the output list gathers them over the whole walk.
 */
#include "host/netlist/cal_util.h"

#include <algorithm>

bool cal_util_get_atom_nodes(const CDB_ATOM_NODE* start, std::deque<CAL_UTIL_PATH_STEP>& steps, std::vector<CDB_ATOM_NODE*>* out) {
  if (start == nullptr || out == nullptr) return false;
  std::vector<const CDB_ATOM_NODE*> current = {start};
  for (const CAL_UTIL_PATH_STEP& step : steps) {
    std::vector<const CDB_ATOM_NODE*> next;
    // Two separate duplicate tests: an atom met in an earlier step is not listed again in out, but
    // it still joins next, so the walk can continue through it. Entries the caller already had in
    // out count as listed.
    const auto reach = [&](CDB_ATOM_NODE* atom) {
      if (atom == nullptr || atom->get_atom_type() != step.atom_type) return;
      if (std::find(next.begin(), next.end(), atom) != next.end()) return;
      next.push_back(atom);
      if (std::find(out->begin(), out->end(), atom) == out->end()) out->push_back(atom);
    };
    const uint16_t index = static_cast<uint16_t>(step.index);
    for (const CDB_ATOM_NODE* atom : current) {
      if (step.iport == DB_MAX_INPUT_PORT_TYPE) {
        const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(step.oport, index);
        if (oterm == nullptr) continue;
        for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) reach(iterm->get_atom());
      } else {
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(step.iport, index);
        // An open or tied input has no source and adds nothing.
        const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(CDB_TRAVERSE) : nullptr;
        if (source != nullptr) reach(source->get_atom());
      }
    }
    if (next.empty()) break;
    current = std::move(next);
  }
  return true;
}
