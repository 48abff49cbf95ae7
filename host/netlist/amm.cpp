/*
 * Edits a netlist in a fixed pattern: put together a journal line, test the arguments and the atom
 * type's port rules, then change the atoms and terms and record the outcome. Refusals and
 * successes leave through log(), which hands its flag back as the result. Driver changes rest on
 * two term operations, insert_fanout and set_tie, which detach the former source themselves, so an
 * edit need not disconnect first. State carried between calls is the journal and the per-name
 * suffix counters that make_atom uses to find free names.
 */
#include "host/netlist/amm.h"

#include <algorithm>

#include "host/assign/hdb.h"
#include "host/netlist/wys_info.h"

namespace {

// The name helpers accept null, so that an edit can build its journal line before it tests its
// arguments.
std::string term_name(const CDB_ATOM_ITERM* t) { return t != nullptr ? t->get_string_hpath() : "(null)"; }
std::string term_name(const CDB_ATOM_OTERM* t) { return t != nullptr ? t->get_string_hpath() : "(null)"; }
std::string atom_name(const CDB_ATOM_NODE* a) { return a != nullptr ? a->get_string_hpath() : "(null)"; }

const char* tie_name(CDB_ITERM_TIE_ENUM tie) {
  switch (tie) {
    case CDB_ITERM_TIE_GND: return "gnd";
    case CDB_ITERM_TIE_VCC: return "vcc";
    case CDB_ITERM_TIE_LOGICAL_GND: return "logical_gnd";
    case CDB_ITERM_TIE_LOGICAL_VCC: return "logical_vcc";
    default: return "none";
  }
}

// Needs a non-null term. It must run before an edit changes the term, because it reads the live
// source and tie. An open term gives "none".
std::string driver_text(const CDB_ATOM_ITERM* t) {
  if (t->get_source() != nullptr) return t->get_source()->get_string_hpath();
  return tie_name(t->get_tie());
}

// Both halves are needed: two tied terms both have a null source, so without the tie test a term
// at gnd would count as driven like one at vcc. Sources are compared directly, without walking
// through hierarchy ports.
bool same_driver(const CDB_ATOM_ITERM* a, const CDB_ATOM_ITERM* b) {
  return a->get_source() == b->get_source() && a->get_tie() == b->get_tie();
}

CDB_ATOM_NETLIST* netlist_of(const CDB_ATOM_ITERM* t) { return t->get_atom()->get_netlist(); }
CDB_ATOM_NETLIST* netlist_of(const CDB_ATOM_OTERM* t) { return t->get_atom()->get_netlist(); }

}  // namespace

// Returns the flag it was given, so a caller can end with "return log(false, line)" and both
// record and report the refusal.
bool AMM_ATOM_MOD_UTILITY::log(bool ok, std::string line) {
  if (!ok) line += " : refused";
  m_journal.push_back(std::move(line));
  return ok;
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::make_atom(CDB_ATOM_NETLIST* netlist, const std::string& base_name,
                                               CDB_ATOM_TYPE type, const std::vector<DB_OUTPUT_PORT_TYPE>& oports) {
  // A null info means the type is unknown; it refuses the request below and also selects the
  // placeholder text for the journal.
  const WYS_ATOM_TYPE_INFO* info = WYS_INFO::get_type_info(type);
  bool ok = netlist != nullptr && info != nullptr && !base_name.empty();
  // Ports are tested before the atom exists, so one bad port in the list refuses the request and
  // nothing has to be undone.
  for (DB_OUTPUT_PORT_TYPE port : oports) ok = ok && WYS_INFO::accepts_output(type, port, 0);
  const char* type_name = info != nullptr ? info->name : "(unknown type)";
  if (!ok) {
    log(false, "create_atom " + std::string(type_name) + " " + base_name);
    return nullptr;
  }
  // The search for a free "~N" starts after the last suffix given to the same name, so making
  // many atoms of one name stays linear.
  std::string name = base_name;
  // operator[] creates the counter as 0 on first use, and the next line turns that into 1, the
  // first suffix. The reference stays valid because nothing else touches the map in this call.
  int& next = m_next_suffix[base_name];
  if (next == 0) next = 1;
  // The plain name is tried afresh on each call, so it is used again once its atom has been
  // deleted. The lookup covers the whole netlist tree, not just this netlist.
  if (netlist->find_atom(name) != nullptr) {
    while (netlist->find_atom(base_name + "~" + std::to_string(next)) != nullptr) ++next;
    // With "top|a" and "top|a~1" taken and a fresh counter, the loop stops at 2, the atom becomes
    // "top|a~2" and the counter is left at 3. Suffixes below the counter are not tried again, even
    // when their atoms are gone.
    name = base_name + "~" + std::to_string(next++);
  }
  CDB_ATOM_NODE* atom = wys_create_atom(netlist, name, type);
  // add_oterm returns an existing term for a repeated port, so a duplicate in the list makes no
  // second term.
  for (DB_OUTPUT_PORT_TYPE port : oports) atom->add_oterm(port, 0);
  log(true, "create_atom " + std::string(type_name) + " " + name);
  return atom;
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_atom(CDB_ATOM_TYPE type, DB_OUTPUT_PORT_TYPE oport,
                                                 CDB_ATOM_NODE* template_atom, const std::string& name) {
  return create_atom(type, std::vector<DB_OUTPUT_PORT_TYPE>{oport}, template_atom, name);
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_atom(CDB_ATOM_TYPE type, const std::vector<DB_OUTPUT_PORT_TYPE>& oports,
                                                 CDB_ATOM_NODE* template_atom, const std::string& name) {
  // The null netlist makes make_atom refuse, which leaves the usual journal line and returns null.
  if (template_atom == nullptr || name.empty()) return make_atom(nullptr, name, type, oports);
  std::string path;
  // For a template "top|u1|rx", "_buf" gives "top|u1|rx_buf" and "buf" gives "top|u1|buf".
  if (name[0] == '_') {
    path = template_atom->get_string_hpath() + name;
  } else {
    const std::string& t = template_atom->get_string_hpath();
    std::size_t bar = t.rfind('|');
    // The + 1 keeps the bar in the prefix. A template at the top level has no bar, so the name is
    // then used alone.
    path = bar == std::string::npos ? name : t.substr(0, bar + 1) + name;
  }
  return make_atom(template_atom->get_netlist(), path, type, oports);
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_atom(CDB_ATOM_TYPE type, DB_OUTPUT_PORT_TYPE oport,
                                                 const HDB_INSTANCE_NAME* name, int) {
  // A null instance name turns into an empty path, which make_atom refuses.
  return make_atom(m_netlist, name != nullptr ? name->get_string_hpath() : std::string(), type, {oport});
}

bool AMM_ATOM_MOD_UTILITY::delete_atom(CDB_ATOM_NODE* atom) {
  if (atom == nullptr) return log(false, "delete_atom (null)");
  // The path is copied because the atom no longer exists when the journal line is written.
  std::string name = atom->get_string_hpath();
  // Deletion goes through the atom's own netlist, which may be a child of the utility's one; the
  // netlist checks that it owns the atom.
  atom->get_netlist()->delete_atom(atom);
  return log(true, "delete_atom " + name);
}

CDB_ATOM_OTERM* AMM_ATOM_MOD_UTILITY::create_oterm(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, uint16_t index,
                                                   const std::string& name) {
  std::string line = "create_oterm " + atom_name(atom) + ":" + std::to_string(port) + "/" + std::to_string(index);
  if (!name.empty()) line += " " + name;
  // The index is checked along with the port, whereas make_atom deals with index 0 alone.
  if (atom == nullptr || !WYS_INFO::accepts_output(atom->get_atom_type(), port, index)) {
    log(false, line);
    return nullptr;
  }
  // When the atom already has this port and index, add_oterm returns that term, so a repeated
  // request succeeds with the same pointer.
  CDB_ATOM_OTERM* oterm = atom->add_oterm(port, index);
  log(true, line);
  return oterm;
}

// Writes no journal line itself; connect and copy_driver record the outcome in their own line.
// Null means a null atom or a port and index that the type does not take.
CDB_ATOM_ITERM* AMM_ATOM_MOD_UTILITY::get_or_create_iterm(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port,
                                                          uint16_t index) {
  if (atom == nullptr) return nullptr;
  // An existing term is accepted without asking the type table; the table decides only about terms
  // that would have to be made.
  if (CDB_ATOM_ITERM* existing = atom->get_input_term_by_type(port, index)) return existing;
  if (!WYS_INFO::accepts_input(atom->get_atom_type(), port, index)) return nullptr;
  return atom->add_iterm(port, index);
}

bool AMM_ATOM_MOD_UTILITY::connect(CDB_ATOM_OTERM* src, CDB_ATOM_ITERM* dst) {
  std::string line = "connect " + term_name(src) + " -> " + term_name(dst);
  // The null tests stand first because netlist_of dereferences the term.
  if (src == nullptr || dst == nullptr || netlist_of(src) != netlist_of(dst)) return log(false, line);
  // insert_fanout takes the term away from its former source and clears its tie. If src already
  // drives it, nothing changes, yet the edit still counts as done.
  src->insert_fanout(dst);
  return log(true, line);
}

bool AMM_ATOM_MOD_UTILITY::connect(CDB_ATOM_OTERM* src, CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE port,
                                   uint16_t index) {
  CDB_ATOM_ITERM* dst = get_or_create_iterm(dst_atom, port, index);
  // The refusal is logged here because there is no term to name; otherwise the term overload
  // writes the line, so the call leaves one line either way.
  if (dst == nullptr) {
    return log(false, "connect " + term_name(src) + " -> " + atom_name(dst_atom) + ":" + std::to_string(port) + "/" +
                          std::to_string(index));
  }
  return connect(src, dst);
}

bool AMM_ATOM_MOD_UTILITY::connect(CDB_ATOM_OTERM* src, const std::vector<CDB_ATOM_ITERM*>& dsts) {
  bool ok = true;
  // connect stands to the left of &&, so a refused term does not stop the later ones. Each term
  // gets its own journal line, and those that succeeded stay connected when the result is false.
  for (CDB_ATOM_ITERM* dst : dsts) ok = connect(src, dst) && ok;
  return ok;
}

bool AMM_ATOM_MOD_UTILITY::disconnect(CDB_ATOM_ITERM* iterm, AMM_CONNECTION* removed) {
  std::string line = "disconnect " + term_name(iterm);
  if (iterm == nullptr || !iterm->is_connected()) return log(false, line);
  // The former driver has to be read now, since disconnecting erases it.
  line += " (was " + driver_text(iterm) + ")";
  // A refusal returns before this point, so the caller's record is then left untouched.
  if (removed != nullptr) {
    *removed = AMM_CONNECTION();
    // A tied term has no source: the three source fields keep their "no port" values and the tie
    // field tells what drove the term.
    if (CDB_ATOM_OTERM* src = iterm->get_source()) {
      removed->src_atom = src->get_atom();
      removed->src_port = src->get_port_type();
      removed->src_index = src->get_literal_index();
    }
    removed->dst_atom = iterm->get_atom();
    removed->dst_port = iterm->get_any_usage_as();
    removed->dst_index = iterm->get_literal_index();
    removed->tie = iterm->get_tie();
  }
  iterm->disconnect();
  return log(true, line);
}

// The second argument has no effect, and the journal shows the edit as "disconnect".
bool AMM_ATOM_MOD_UTILITY::release_iterm(CDB_ATOM_ITERM* iterm, bool) { return disconnect(iterm, nullptr); }

bool AMM_ATOM_MOD_UTILITY::tie(CDB_ATOM_ITERM* iterm, CDB_ITERM_TIE_ENUM tie) {
  std::string line = "tie " + term_name(iterm) + " " + tie_name(tie);
  // CDB_ITERM_TIE_NONE would leave the term open, which is the work of disconnect, so it is
  // refused here.
  if (iterm == nullptr || tie == CDB_ITERM_TIE_NONE) return log(false, line);
  iterm->set_tie(tie);
  return log(true, line);
}

bool AMM_ATOM_MOD_UTILITY::move_fanouts(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) {
  if (from == nullptr) return log(false, "move_fanouts (null) -> " + term_name(to));
  // A copy is needed: moving a term erases it from this very fan-out list, which would upset a
  // loop running over the list itself.
  std::vector<CDB_ATOM_ITERM*> terms = from->raw_iterm_fanout();
  return move_fanouts(terms, to);
}

bool AMM_ATOM_MOD_UTILITY::move_fanouts(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* to) {
  std::string line = "move_fanouts";
  for (const CDB_ATOM_ITERM* t : iterms) line += " " + term_name(t);
  line += " -> " + term_name(to);
  bool ok = to != nullptr;
  // A refusal must come before the first move, so the whole list is tested here. Once ok is false
  // the && stops, which keeps netlist_of from seeing a null term or a null target.
  for (const CDB_ATOM_ITERM* t : iterms) ok = ok && t != nullptr && netlist_of(t) == netlist_of(to);
  if (!ok) return log(false, line);
  // Terms join the end of the target's fan-out in list order. With existing fan-out [x] and terms
  // [a, b], the result is [x, a, b]. An empty list succeeds and changes nothing.
  for (CDB_ATOM_ITERM* t : iterms) to->insert_fanout(t);
  return log(true, line);
}

bool AMM_ATOM_MOD_UTILITY::copy_driver(const CDB_ATOM_ITERM* src, CDB_ATOM_NODE* target, DB_INPUT_PORT_TYPE port,
                                       uint16_t index) {
  // Resolved before the line is built, so the journal shows the real port. The index is not
  // derived from the source term: the caller's index holds in either case.
  if (src != nullptr && port == DB_MAX_INPUT_PORT_TYPE) port = src->get_any_usage_as();
  std::string line = "copy_driver " + term_name(src) + " -> " + atom_name(target) + ":" + std::to_string(port) + "/" +
                     std::to_string(index);
  CDB_ATOM_ITERM* dst = nullptr;
  bool ok = src != nullptr && src->is_connected() && target != nullptr &&
            target->get_netlist() == src->get_atom()->get_netlist();
  // The target term is made only after the other tests pass, so a refusal for an open source or a
  // foreign netlist adds no term.
  if (ok) dst = get_or_create_iterm(target, port, index);
  if (dst == nullptr) return log(false, line);
  line += " (" + driver_text(src) + ")";
  // A connected term has either a source or a tie, so the else branch is the tied case. Both calls
  // replace whatever drove the target term before.
  if (src->get_source() != nullptr) {
    src->get_source()->insert_fanout(dst);
  } else {
    dst->set_tie(src->get_tie());
  }
  return log(true, line);
}

bool AMM_ATOM_MOD_UTILITY::merge_atoms(const std::vector<CDB_ATOM_NODE*>& atoms, CDB_ATOM_NODE* keep,
                                       CDB_ATOM_NODE** merged) {
  std::string line = "merge";
  for (const CDB_ATOM_NODE* a : atoms) line += " " + atom_name(a);
  line += " -> " + atom_name(keep);

  // Check everything first, so that a refused merge changes nothing.
  bool ok = keep != nullptr && std::find(atoms.begin(), atoms.end(), keep) != atoms.end();
  for (std::size_t i = 0; ok && i < atoms.size(); ++i) {
    // The search covers only the entries before i; finding the atom there means it is listed
    // twice, and the second pass would then reach it after its deletion. For i = 2, entries 0 and
    // 1 are searched.
    ok = atoms[i] != nullptr && atoms[i]->get_netlist() == keep->get_netlist() &&
         std::find(atoms.begin(), atoms.begin() + static_cast<long>(i), atoms[i]) == atoms.begin() + static_cast<long>(i);
  }
  // Terms of the other atoms whose drivers keep's open inputs will take over.
  std::vector<const CDB_ATOM_ITERM*> taken_over;
  // Gives the driver that keep's input would have at this stage of the check. Say keep leaves an
  // input open and atoms B and C both drive it: B's term is recorded, and C is then compared with
  // B's, not with the open input on keep.
  auto planned_driver = [&](DB_INPUT_PORT_TYPE usage, uint16_t index) -> const CDB_ATOM_ITERM* {
    for (const CDB_ATOM_ITERM* d : taken_over)
      if (d->get_any_usage_as() == usage && d->get_literal_index() == index) return d;
    const CDB_ATOM_ITERM* own = keep->get_input_term_by_type(usage, index);
    return own != nullptr && own->is_connected() ? own : nullptr;
  };
  for (const CDB_ATOM_NODE* other : atoms) {
    if (!ok) break;
    if (other == keep) continue;
    // Outputs without fan-out need no counterpart, since nothing would be lost when their atom is
    // deleted.
    for (const CDB_ATOM_OTERM* o : other->get_oterms()) {
      if (o != nullptr && !o->raw_iterm_fanout().empty() &&
          keep->get_output_term_by_type(o->get_port_type(), o->get_literal_index()) == nullptr)
        ok = false;
    }
    for (const CDB_ATOM_ITERM* t : other->get_iterms()) {
      if (!ok || !t->is_connected()) continue;
      const CDB_ATOM_ITERM* planned = planned_driver(t->get_any_usage_as(), t->get_literal_index());
      if (planned != nullptr) {
        // Already decided for this port and index, so the other atom must agree: same source term,
        // or same tie.
        ok = same_driver(planned, t);
      } else {
        // keep can take the driver over if it already has the term, or if its type permits making
        // one.
        ok = keep->get_input_term_by_type(t->get_any_usage_as(), t->get_literal_index()) != nullptr ||
             WYS_INFO::accepts_input(keep->get_atom_type(), t->get_any_usage_as(), t->get_literal_index());
        if (ok) taken_over.push_back(t);
      }
    }
  }
  if (!ok) return log(false, line);

  // The second pass changes the netlist. It relies on the checks above and has no refusal path.
  for (CDB_ATOM_NODE* other : atoms) {
    if (other == keep) continue;
    for (CDB_ATOM_ITERM* t : other->get_iterms()) {
      if (!t->is_connected()) continue;
      // Finds keep's term or makes it; the check above has established that one of the two is
      // possible.
      CDB_ATOM_ITERM* k = keep->add_iterm(t->get_any_usage_as(), t->get_literal_index());
      // The term is driven either by keep's own driver or by one taken from an earlier atom; the
      // check has shown it to be the same as this one.
      if (k->is_connected()) continue;
      if (t->get_source() != nullptr) {
        t->get_source()->insert_fanout(k);
      } else {
        k->set_tie(t->get_tie());
      }
    }
    for (CDB_ATOM_OTERM* o : other->get_oterms()) {
      if (o == nullptr || o->raw_iterm_fanout().empty()) continue;
      CDB_ATOM_OTERM* k = keep->get_output_term_by_type(o->get_port_type(), o->get_literal_index());
      // Copied for the same reason as in move_fanouts: insert_fanout shrinks the list that is
      // being read.
      std::vector<CDB_ATOM_ITERM*> terms = o->raw_iterm_fanout();
      for (CDB_ATOM_ITERM* t : terms) k->insert_fanout(t);
    }
    // Must come after the fan-out has moved, because deleting an atom leaves the terms it still
    // drives open.
    other->get_netlist()->delete_atom(other);
  }
  if (merged != nullptr) *merged = keep;
  return log(true, line);
}

// The typed setters meet here. The value goes into an entry first so that the journal can print
// it, and is moved on into the atom's store only after the text is made.
bool AMM_ATOM_MOD_UTILITY::set_param(CDB_ATOM_NODE* atom, CGA_PARAM_KIND kind, int id, CGA_PARAM_STORE::VALUE value) {
  CGA_PARAM_STORE::ENTRY entry{kind, id, std::move(value)};
  std::string line = "set " + CGA_PARAM_STORE::entry_text(entry) + " on " + atom_name(atom);
  if (atom == nullptr) return log(false, line);
  atom->params().set(kind, id, std::move(entry.value));
  return log(true, line);
}

bool AMM_ATOM_MOD_UTILITY::set_enum_data(CDB_ATOM_NODE* atom, CGA_ENUM_DATA_ENUM id, int value) {
  // Enum, integer and bool values share the long long form in the store; the kind passed along
  // tells them apart.
  return set_param(atom, CGA_KIND_ENUM, id, static_cast<long long>(value));
}
bool AMM_ATOM_MOD_UTILITY::set_int_data(CDB_ATOM_NODE* atom, CGA_INT_DATA_ENUM id, int value) {
  return set_param(atom, CGA_KIND_INT, id, static_cast<long long>(value));
}
bool AMM_ATOM_MOD_UTILITY::set_bool_data(CDB_ATOM_NODE* atom, CGA_BOOL_DATA_ENUM id, bool value) {
  // Stored as 1 or 0.
  return set_param(atom, CGA_KIND_BOOL, id, static_cast<long long>(value ? 1 : 0));
}
bool AMM_ATOM_MOD_UTILITY::set_string_data(CDB_ATOM_NODE* atom, CGA_STRING_DATA_ENUM id, const std::string& value) {
  return set_param(atom, CGA_KIND_STRING, id, value);
}
bool AMM_ATOM_MOD_UTILITY::set_time_data(CDB_ATOM_NODE* atom, CGA_TIME_DATA_ENUM id, const BIG_TIME& value) {
  return set_param(atom, CGA_KIND_TIME, id, value);
}
bool AMM_ATOM_MOD_UTILITY::set_bits_data(CDB_ATOM_NODE* atom, CGA_BITS_DATA_ENUM id, const ZTL_BOOL_VECTOR& value) {
  return set_param(atom, CGA_KIND_BITS, id, value);
}

namespace {

// {3, 7} gives "3,7"; an empty list gives an empty text.
std::string port_list(const std::vector<int>& ports) {
  std::string s;
  for (int p : ports) s += (s.empty() ? "" : ",") + std::to_string(p);
  return s;
}

}  // namespace

bool AMM_ATOM_MOD_UTILITY::declare_iports(CDB_ATOM_NODE* atom, const std::vector<DB_INPUT_PORT_TYPE>& ports) {
  const std::string line = "declare_iports " + atom_name(atom) + " " + port_list(std::vector<int>(ports.begin(), ports.end()));
  if (atom == nullptr) return log(false, line);
  // Checking and adding are separate loops, so a bad port at the end of the list does not leave
  // the earlier ones declared.
  for (DB_INPUT_PORT_TYPE port : ports) {
    if (!WYS_INFO::accepts_input(atom->get_atom_type(), port, 0)) return log(false, line);
  }
  for (DB_INPUT_PORT_TYPE port : ports) atom->add_iterm(port, 0);
  return log(true, line);
}

bool AMM_ATOM_MOD_UTILITY::connect_bus(CDB_ATOM_NODE* src, const std::vector<DB_OUTPUT_PORT_TYPE>& oports, CDB_ATOM_NODE* dst,
                                       const std::vector<DB_INPUT_PORT_TYPE>& iports) {
  const std::string line = "connect_bus " + atom_name(src) + " " + port_list(std::vector<int>(oports.begin(), oports.end())) + " -> " +
                           atom_name(dst) + " " + port_list(std::vector<int>(iports.begin(), iports.end()));
  if (src == nullptr || dst == nullptr || oports.size() != iports.size() || src->get_netlist() != dst->get_netlist()) {
    return log(false, line);
  }
  // Both ends of each pair are checked before the first term is made, so a refusal leaves neither
  // new terms nor a half-connected bus.
  for (std::size_t i = 0; i < oports.size(); ++i) {
    if (!WYS_INFO::accepts_output(src->get_atom_type(), oports[i], 0) || !WYS_INFO::accepts_input(dst->get_atom_type(), iports[i], 0)) {
      return log(false, line);
    }
  }
  // Existing terms are reused and an input that has a driver is re-sourced. If an input port is
  // listed twice the later pair wins: outputs 3,4 to inputs 7,7 leave input 7 driven by output 4.
  for (std::size_t i = 0; i < oports.size(); ++i) src->add_oterm(oports[i], 0)->insert_fanout(dst->add_iterm(iports[i], 0));
  return log(true, line);
}
