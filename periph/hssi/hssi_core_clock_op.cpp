/*
 * Plans clock promotion for transceiver outputs on top of a netlist walk that descends into black
 * boxes. work() makes fixed rules for two reference-clock muxes, then handles the outputs that
 * feed the core clock buffer directly, then the device's auto-promoted outputs, and last the
 * transceiver inputs that the buffer's output cannot reach. For a clock output, the loads are
 * compared with a cached set of routable input ports, and the strategy chosen at construction acts
 * on the result. Pass order matters when terms are changed in place: the two output passes fill in
 * only unset global types, while the last pass overwrites.
 */
#include "periph/hssi/hssi_core_clock_op.h"

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/periph/cclk.h"
#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_core_clock_op"

namespace {

constexpr HINF_ELEMENT_IPORT_INFO CORE_CLOCK_IN = {DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_IPORT_CLKBUF_IN, 0};
constexpr HINF_ELEMENT_OPORT_INFO CORE_CLOCK_OUT = {DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_OPORT_CLKBUF_OUT, 0};
// A rule whose only clock type is NONE; used for terms that must stay off the promoted clock
// networks.
const std::vector<int> NO_CLOCK_TYPE = {CDB_CLKBUF_CLOCK_TYPE_NONE};

// The three option readers keep their value in a function-local static, so each option is read
// once per process and a later change to it has no effect.
bool option_enable_core_clock_op() {
  static const bool on = cfg_is_on("hssi_enable_core_clock_op", true);
  return on;
}

bool option_enable_auto_promoted_clocks() {
  static const bool on = cfg_is_on("hssi_core_clock_op_enable_auto_promoted_clocks", true);
  return on;
}

bool option_disable_illegal_iterms() {
  static const bool on = cfg_is_on("hssi_core_clock_op_disable_illegal_iterms", true);
  return on;
}

HINF_ELEMENT_IPORT_INFO iport_key(const CDB_ATOM_ITERM* iterm) {
  return {iterm->get_atom()->get_default_dev_element(), iterm->get_any_usage_as(), iterm->get_literal_index()};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Walk

HSSI_NETLIST_WALK::HSSI_NETLIST_WALK(const CDB_ATOM_NETLIST* netlist) : m_top(netlist) {
  m_current.netlist = netlist;
  m_current.it = 0;
}

CDB_ATOM_NODE* HSSI_NETLIST_WALK::next() {
  // A walk made on a null netlist ends at once, before at_end() would dereference it.
  if (m_current.netlist == nullptr) return nullptr;
  for (;;) {
    if (at_end()) {
      if (m_stack.empty()) return nullptr;
      // at_end() also accepts an index beyond the end, so this catches a netlist that lost atoms
      // while it was being walked.
      HSSI_ASSERT(m_current.it == m_current.netlist->raw_node_list().size());
      m_current = m_stack.back();
      m_stack.pop_back();
      // The saved position still names the black box that was entered, so it must be inside the
      // parent's list.
      HSSI_ASSERT(!at_end());
      ++m_current.it;  // past the black box just left
      continue;
    }
    CDB_ATOM_NODE* atom = m_current.netlist->raw_node_list()[m_current.it];
    if (atom == nullptr) {
      ++m_current.it;
      continue;
    }
    const CDB_ATOM_NETLIST* child = atom->is_black_box() ? atom->get_child_netlist() : nullptr;
    if (child != nullptr && !child->empty()) {
      // The position is saved without advancing it; the step past the black box happens when its
      // child has been walked. Black boxes nested in the child stack up in the same way.
      m_stack.push_back(m_current);
      m_current.netlist = child;
      m_current.it = 0;
      continue;
    }
    // Advancing before the return leaves the walk ready for the next call. The position is an
    // index and the list size is read afresh, so a visitor may append atoms even if the list
    // reallocates.
    ++m_current.it;
    // The test comes after the descent, so a top-only black box with a non-empty child netlist
    // still has its contents walked.
    if (atom->get_kind() == CDB_ATOM_KIND_TOP_ONLY && m_current.netlist != m_top) continue;
    return atom;
  }
}

DB_OUTPUT_PORT_TYPE hssi_get_output_port_type(ZSYM_SCOPED_SYMBOL symbol) { return DBS_TRANSLATOR::get_output_port_type_by_symbol(symbol); }

// ---------------------------------------------------------------------------------------------
// Strategies

HSSI_CORE_CLOCK_PROMOTE_IF::~HSSI_CORE_CLOCK_PROMOTE_IF() = default;

// HSSI_CORE_CLOCK_PROMOTE_IF_ATOM inherits this empty version, so the rule step that closes
// handle_clock_output() does nothing for it.
void HSSI_CORE_CLOCK_PROMOTE_IF::add_promotion_rule(const CDB_ATOM_OTERM*, bool, const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO*, int) {}

bool HSSI_CORE_CLOCK_PROMOTE_IF::promote_clock_iterm(CDB_ATOM_ITERM*, bool, bool, bool) { return false; }

void HSSI_CORE_CLOCK_PROMOTE_IF::promote_clock_iterms(const std::vector<CDB_ATOM_ITERM*>&) {}

// A global type that is already set is kept and only reported. For an unset one, direct gives
// REGIONAL; otherwise `direct` is false, so the comparison below means "not driven by core".
// Example: direct=false, driven_by_core=true, candidate=false leaves NONE and returns false; with
// candidate=true the term becomes GLOBAL and the result is true.
bool HSSI_CORE_CLOCK_PROMOTE_IF_ATOM::promote_clock_iterm(CDB_ATOM_ITERM* iterm, bool candidate, bool direct, bool driven_by_core) {
  if (iterm->get_global() == CDB_ITERM_GLOBAL_NONE) {
    if (direct) {
      iterm->set_global(CDB_ITERM_GLOBAL_REGIONAL);
    } else if (driven_by_core == direct || candidate) {
      iterm->set_global(CDB_ITERM_GLOBAL_GLOBAL);
    }
  }
  const CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM global = iterm->get_global();
  return global != CDB_ITERM_GLOBAL_NONE && global != CDB_ITERM_GLOBAL_REGIONAL;
}

// Unlike promote_clock_iterm(), this replaces whatever type is set, including a GLOBAL given by an
// earlier pass.
void HSSI_CORE_CLOCK_PROMOTE_IF_ATOM::promote_clock_iterms(const std::vector<CDB_ATOM_ITERM*>& iterms) {
  for (CDB_ATOM_ITERM* iterm : iterms) iterm->set_global(CDB_ITERM_GLOBAL_REGIONAL);
}

void HSSI_CORE_CLOCK_PROMOTE_IF_CCLK::add_promotion_rule(const CDB_ATOM_OTERM* oterm, bool driven_by_core,
                                                         const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO* record, int priority) {
  // This is a local copy, so appending NONE below leaves the device record unchanged. Without a
  // record the core-clock module's ordered default list is used.
  std::vector<int> clock_types =
      record != nullptr ? record->clock_types : CCLK_PROMOTION_RULE::get_ordered_clock_type_vector(true);
  if (!m_use_priority) {
    priority = -1;
  } else if (driven_by_core) {
    // NONE goes last, after the real clock types; this happens only with priorities on and an
    // output driven by the core.
    clock_types.push_back(CDB_CLKBUF_CLOCK_TYPE_NONE);
  }
  CCLK_PROMOTION_RULE::create(oterm, HSSI_DOMAIN, driven_by_core, clock_types, priority, -1);
}

// Returns true, with no rule for the term, in the same cases where the atom strategy would set an
// unset term to GLOBAL. Direct terms, and core-driven terms that are no candidates, get a
// NONE-only rule.
bool HSSI_CORE_CLOCK_PROMOTE_IF_CCLK::promote_clock_iterm(CDB_ATOM_ITERM* iterm, bool candidate, bool direct, bool driven_by_core) {
  if (!direct && (!driven_by_core || candidate)) return true;
  CCLK_PROMOTION_RULE::create(iterm, HSSI_DOMAIN, true, NO_CLOCK_TYPE, -1, -1);
  return false;
}

void HSSI_CORE_CLOCK_PROMOTE_IF_CCLK::promote_clock_iterms(const std::vector<CDB_ATOM_ITERM*>& iterms) {
  if (iterms.empty()) return;
  CCLK_PROMOTION_RULE::create(iterms, HSSI_DOMAIN, false, NO_CLOCK_TYPE, -1, -1);
}

// ---------------------------------------------------------------------------------------------
// The operation

HSSI_CORE_CLOCK_OP::HSSI_CORE_CLOCK_OP(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist,
                                       bool allow_cclk)
    : m_device_data(device_data),
      m_device_info(device_info),
      m_netlist(netlist),
      m_use_cclk(allow_cclk && cfg_is_on("hssi_enable_core_clock_promote_if_cclk", true)),
      m_use_priority(cfg_is_on("hssi_core_clock_promote_if_cclk_use_priority", false)) {
  // Both flags are already initialised here. m_use_priority is read whichever strategy is made,
  // because handle_atoms() depends on it too.
  if (m_use_cclk) {
    m_strategy = hssi_new<HSSI_CORE_CLOCK_PROMOTE_IF_CCLK>(HSSI_SOURCE, m_use_priority);
  } else {
    m_strategy = hssi_new<HSSI_CORE_CLOCK_PROMOTE_IF_ATOM>(HSSI_SOURCE);
  }
}

HSSI_CORE_CLOCK_OP::~HSSI_CORE_CLOCK_OP() { hssi_delete(m_strategy); }

const HSSI_CORE_CLOCK_OP::PORT_SET& HSSI_CORE_CLOCK_OP::collect_rotated_destinations(const HINF_ELEMENT_OPORT_INFO& oport) {
  auto [it, fresh] = m_destinations.try_emplace(oport);
  PORT_SET* destinations = &it->second;
  HSSI_ASSERT(destinations != NULL);
  // An entry that already exists is returned as it is, even if empty. References handed out stay
  // valid while other outputs are added, since std::map does not move its elements, but not past
  // the clear() in work().
  if (!fresh) return *destinations;
  const HINF_OPORT_ROTATION_INFO* rotation = m_device_data->find_oport_rotation_info(oport.element, oport.port_type, oport.index);
  // With rotation information the result is the union over the listed outputs; without it, the
  // output stands alone.
  const std::vector<HINF_ELEMENT_OPORT_INFO> ports =
      rotation != nullptr ? rotation->m_oports : std::vector<HINF_ELEMENT_OPORT_INFO>{oport};
  for (const HINF_ELEMENT_OPORT_INFO& port : ports) {
    if (const HSSI_DEVICE_INFO::IPORT_SET* set = m_device_info->find_oport_dst_iport_set(port)) {
      m_device_data->add_rotated_iports(destinations, *set);
    }
  }
  return *destinations;
}

bool HSSI_CORE_CLOCK_OP::handle_clock_output(CDB_ATOM_NODE* atom, const HINF_ELEMENT_OPORT_INFO& oport, bool auto_promoted) {
  const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(oport.port_type, oport.index);
  if (oterm == nullptr || !oterm->has_fanout(CDB_TRAVERSE)) return false;
  const PORT_SET& destinations = collect_rotated_destinations(oport);
  const bool core = m_device_info->is_oport_driven_by_core(oport.element, oport.port_type, oport.index);
  const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO* clock_oport_info =
      m_device_data->find_auto_promoted_clock_oport_info(oport.element, oport.port_type, oport.index);
  // Auto-promoted outputs come from the device's own record list, so the lookup by the same
  // element, port and index must find a record.
  if (auto_promoted) HSSI_ASSERT(clock_oport_info != NULL);

  // The fan-out is collected first: the strategy changes the terms it is given.
  std::vector<CDB_ATOM_ITERM*> fanout;
  for (CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) fanout.push_back(iterm);
  bool taken = false;
  for (CDB_ATOM_ITERM* iterm : fanout) {
    const CDB_ATOM_NODE* load = iterm->get_atom();
    // Without the core-clock module, every load except an I/O output buffer counts as a candidate.
    const bool candidate = (!m_use_cclk || CCLK::is_iterm_valid_clock_autopromotion_candidate(iterm)) &&
                           load->get_default_dev_element() != DEV_ELEMENT_IO_OUTPUT_BUFFER;
    const bool direct = destinations.count(iport_key(iterm)) != 0;
    const bool r = m_strategy->promote_clock_iterm(iterm, candidate, direct, core);
    // The clock buffer's input counts even when the strategy returns false, as it does for a
    // direct term that it has just made REGIONAL.
    if (r || (iterm->is_used_as(DB_IPORT_CLKBUF_IN) && load->get_default_dev_element() == DEV_ELEMENT_CORE_CLOCK_BUFFER)) taken = true;
  }
  // Runs once per output after its loads, whether or not one was taken; -1 stands in when there is
  // no record.
  m_strategy->add_promotion_rule(oterm, core, clock_oport_info, clock_oport_info != nullptr ? clock_oport_info->priority : -1);
  return taken;
}

void HSSI_CORE_CLOCK_OP::handle_atoms(const OUTPUTS& outputs, bool auto_promoted) {
  if (outputs.empty()) return;
  // Without priorities, an atom's auto-promoted outputs compete in device list order: if the
  // second of three is taken, the third is not handled at all. With priorities each one is handled
  // and passes on its own priority. The break ends only this atom's loop, not the walk.
  const bool stop_at_first = auto_promoted && !m_use_priority;
  hssi_for_each_atom(m_netlist, [&](CDB_ATOM_NODE* atom) {
    const auto it = outputs.find(atom->get_default_dev_element());
    if (it == outputs.end()) return;
    for (const HINF_ELEMENT_OPORT_INFO& oport : it->second) {
      if (handle_clock_output(atom, oport, auto_promoted) && stop_at_first) break;
    }
  });
}

bool HSSI_CORE_CLOCK_OP::work() {
  GEN_PROFILER profiler("HSSI_CORE_CLOCK_OP::work");
  // Switched off counts as success, and the netlist is left as it was.
  if (!option_enable_core_clock_op()) return true;
  m_destinations.clear();

  for (DEV_ELEMENT_ENUM mux : {DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX}) {
    // These rules go straight to the core-clock module, whichever strategy is in use.
    CCLK_PROMOTION_RULE::create(std::set<DB_INPUT_PORT_TYPE>(), mux, HSSI_DOMAIN, true, NO_CLOCK_TYPE, -1, -1);
  }

  // Transceiver outputs that reach the core clock buffer's clock input without passing the core.
  OUTPUTS direct_outputs;
  // If nothing drives the buffer input, the map stays empty and handle_atoms() returns without
  // walking the netlist.
  if (const HSSI_DEVICE_INFO::OPORT_SET* sources = m_device_info->find_iport_src_oport_set(CORE_CLOCK_IN)) {
    for (const HINF_ELEMENT_OPORT_INFO& src : *sources) {
      if (m_device_info->is_element_in_section(src.element, HINF_DEVICE_SECTION_HSSI) &&
          !m_device_info->is_oport_driven_by_core(src.element, src.port_type, src.index)) {
        direct_outputs[src.element].push_back(src);
      }
    }
  }
  handle_atoms(direct_outputs, false);

  if (option_enable_auto_promoted_clocks()) {
    OUTPUTS auto_outputs;
    for (const HINF_AUTO_PROMOTED_CLOCK_OPORT_INFO& info : m_device_data->get_auto_promoted_clock_oport_infos()) {
      auto_outputs[info.element].push_back({info.element, info.port_type, info.index});
    }
    handle_atoms(auto_outputs, true);
  }

  if (option_disable_illegal_iterms()) {
    const PORT_SET& reachable = collect_rotated_destinations(CORE_CLOCK_OUT);
    std::vector<CDB_ATOM_ITERM*> unreachable;
    hssi_for_each_atom(m_netlist, [&](CDB_ATOM_NODE* atom) {
      if (!m_device_info->is_element_in_section(atom->get_default_dev_element(), HINF_DEVICE_SECTION_HSSI)) return;
      for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
        // Only the port decides, not what drives the term now. Terms are gathered first and handed
        // over together, so the strategy acts after the walk has ended.
        if (iterm != nullptr && reachable.count(iport_key(iterm)) == 0) unreachable.push_back(iterm);
      }
    });
    m_strategy->promote_clock_iterms(unreachable);
  }
  return true;
}
