// The placer's failures: the notes of how far each candidate got, the dead ends kept, and the
// report the user sees when the search runs out or gives up.
#include <algorithm>
#include <unordered_map>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer_internal.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_user_descriptions.h"

#define FPP_SOURCE "host/fpp/fpp_placer_failure"

namespace {

// The placer's own message, registered while the library is loaded.
const uint32_t k_placer_msg_ids[] = {170001u, 170004u, 170005u, 170007u, 170008u};
const MSG_POST_TYPE k_placer_msg_types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_INFO, MSG_POST_TYPE_ERROR, MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO};
const MSG_ID_REGISTRAR k_placer_msg_registrar(k_placer_msg_ids, k_placer_msg_types, 5);

// IFPP_LOCATIONS_TRIED: the locations the placer tried for the cell, each once, in the order
// tried (the first eight, then how many more), by their user names; null when it tried none.
MSG_POST* make_locations_tried_msg(const std::vector<FPP_LOCATION*>& tried) {
  constexpr std::size_t k_shown = 8;
  std::vector<const FPP_LOCATION*> once;
  for (const FPP_LOCATION* l : tried) {
    if (std::find(once.begin(), once.end(), l) == once.end()) once.push_back(l);
  }
  if (once.empty()) return nullptr;
  std::string names;
  for (std::size_t i = 0; i < once.size() && i < k_shown; ++i) names += (i == 0 ? "" : ", ") + fpp_location_user_name(once[i]);
  if (once.size() > k_shown) names += " and " + std::to_string(once.size() - k_shown) + " more";
  MSG_POST* msg = new MSG_I(nullptr);
  msg->fill_args("Locations tried: %1!s!/IFPP_LOCATIONS_TRIED", names.c_str());
  msg->set_id(170004u);
  return msg;
}

}  // namespace

namespace fpp_placer_internal {

void PLACER::snapshot_failure(FIRST_FAILURE& into, FPP_CELL* root) {
  into.set = true;
  into.root = root;
  into.stage = m_stage;
  into.failure = m_failure;
  into.holders = m_holders;
  into.reason = m_reason;
  into.tried = m_tried;
  into.refusal = m_refusal;
  m_refusal = nullptr;
  for (const DECISION& d : m_decisions) {
    if (d.root != root) into.placed.emplace_back(d.root, d.root->location());
  }
  record_layout(into);
}

void PLACER::record_layout(FIRST_FAILURE& into) {
  into.layout.clear();
  std::vector<FPP_CELL*> cells;
  for (const auto& [root, location] : into.placed) {
    cells.clear();
    root->get_descendants(FPP_NULL, cells);
    for (const FPP_CELL* c : cells) {
      if (c->location() != nullptr) into.layout.emplace_back(c, c->location());
    }
  }
}

bool PLACER::restore_placed(const FIRST_FAILURE& shown, std::string* in_way) {
  const std::unordered_map<const FPP_CELL*, FPP_LOCATION*> layout(shown.layout.begin(), shown.layout.end());
  m_layout = &layout;
  bool all = true;
  for (const auto& [root, location] : shown.placed) {
    if (!attempt(root, location)) {
      all = false;
      continue;
    }
    const auto id = static_cast<std::size_t>(root->id());
    m_done[id] = 1;
    m_order[id] = ++m_placed_count;
    if (in_way != nullptr) {
      // The instance at the place of the cell its name stands for (a PLL at its PLL block, not at
      // the first block of its cluster's location).
      const std::string name = m_module->user_name(root, false);
      const FPP_LOCATION* at = location;
      std::vector<FPP_CELL*> cells;
      root->get_descendants(FPP_NULL, cells);
      for (const FPP_CELL* c : cells) {
        if (c->location() != nullptr && (c->name() == name || pcc_user_atom_name(c->name()) == name)) {
          at = c->location();
          break;
        }
      }
      *in_way += (in_way->empty() ? "" : ", ") + name + " at " + fpp_location_user_name(at);
    }
  }
  m_layout = nullptr;
  return all;
}

// No choice is left to change: the design cannot be placed. The clusters go back to where they
// were at the dead end reported (the first one the module explained as its refusal, else the
// first one), and that dead end's failure is reported, as things then stood.
bool PLACER::fail_exhausted() {
  FIRST_FAILURE& shown = m_refused.set ? m_refused : m_first;
  while (!m_decisions.empty()) {
    if (done(m_decisions.back().root)) unplace_root(m_decisions.back().root);
    m_decisions.pop_back();
  }
  if (!restore_placed(shown, nullptr)) MSG_INTERNAL_ERROR::report("a cluster cannot return to its location: " + shown.root->name(), "FPP", FPP_SOURCE, __LINE__);
  m_stage = shown.stage;
  m_failure = shown.failure;
  m_holders = shown.holders;
  m_count_reason = shown.reason;
  m_tried = shown.tried;
  delete m_refusal;
  m_refusal = shown.refusal;
  shown.refusal = nullptr;
  report_failure(shown.root);
  return false;
}

// The last choice ran out for reasons that rest on places alone: the conflict that ended the
// search holds whatever the other clusters do, and it is the one reported, with the clusters in
// its way where they were (named in the info under the failure; they were placed together, so
// with the others off the device each fits again).
bool PLACER::fail_proved(const FIRST_FAILURE& shown) {
  while (!m_decisions.empty()) {
    if (done(m_decisions.back().root)) unplace_root(m_decisions.back().root);
    m_decisions.pop_back();
  }
  std::string in_way;
  restore_placed(shown, &in_way);
  m_stage = shown.stage;
  m_failure = shown.failure;
  m_holders = shown.holders;
  m_count_reason = shown.reason;
  m_tried = shown.tried;
  delete m_refusal;
  m_refusal = nullptr;
  if (!in_way.empty()) m_count_info = "In its way: " + in_way + "; the search found that no placement avoids such a conflict";
  report_failure(shown.root);
  return false;
}

// The budget is spent: the placer says it gave up, which is not saying that the design cannot be
// placed, so the module is not asked to explain a failure.
bool PLACER::fail_gave_up() {
  if (m_probe) return false;
  FPP_CELL* root = m_first.root;
  const std::string name = m_module->user_name(root, true);
  MSG_POST* message = new MSG_E(nullptr);
  message->fill_args(
      "Placement gave up on %1!s! after %2!d! attempts: the search's budget ran out before it found a placement or ruled one out, so the design "
      "may still have a legal placement; the option \"fpp_placer_search_budget\" sets a larger budget/EFPP_GAVE_UP",
      name.c_str(), static_cast<int>(m_attempt_budget));
  message->set_id(170005u);
  message->post();
  delete message;
  if (m_result != nullptr) {
    m_result->failed = true;
    m_result->gave_up = true;
    m_result->failure = m_first.failure;
    m_result->failed_cell = root->name();
    m_result->failed_cell_user_name = name;
  }
  return false;
}

void PLACER::note(STAGE stage, const FPP_FAILED_CONSTRAINT& failure) {
  std::string holders = std::move(m_pending_holders);
  std::string reason = std::move(m_pending_reason);
  m_pending_holders.clear();
  m_pending_reason.clear();
  if (stage <= m_stage) return;
  m_stage = stage;
  m_failure = failure;
  m_holders = std::move(holders);
  m_reason = std::move(reason);
}

bool PLACER::note_taken(FPP_CELL* cell, const FPP_LOCATION* location) {
  const FPP_SYMBOL merge = merge_conflict(location, cell);
  if (!merge) {
    note(STAGE_OCCUPIED, cell, FPP_DETAIL_NO_FREE_LOCATION);
    return false;
  }
  FPP_FAILED_CONSTRAINT f;
  f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
  f.requirement = merge;
  if (const FPP_REQUIREMENT* own = requirement_named(cell, merge)) f.requirement_value = own->value.symbol();
  f.cell = cell;
  f.detail = FPP_DETAIL_MERGE_CONFLICT;
  note(STAGE_MERGE, f);
  return true;
}

void PLACER::note(STAGE stage, FPP_CELL* cell, int detail) {
  if (stage <= m_stage) return;
  FPP_FAILED_CONSTRAINT f;
  f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
  f.cell = cell;
  f.detail = detail;
  note(stage, f);
}

std::string PLACER::own_text(const FPP_FAILED_CONSTRAINT& f) {
  const std::string type = type_text(f.cell->type());
  switch (f.detail) {
    case FPP_DETAIL_REQUIREMENT:
      return "no free " + type + " location offers " + requirement_text(f.requirement) +
             (f.requirement_value ? "=" + pcc_user_text(f.requirement_value) : std::string()) + assigned_offers(f);
    case FPP_DETAIL_NO_FREE_LOCATION:
      return "no free " + type + " location";
    case FPP_DETAIL_REGION:
      return "no free " + type + " location lies in its region";
    case FPP_DETAIL_MODULE_REFUSED:
      return "the placement module refused every " + type + " location";
    case FPP_DETAIL_CLUSTER_SHAPE:
      return "its cluster does not fit any " + type + " location";
    case FPP_DETAIL_MERGE_CONFLICT:
      return "no " + type + " location can hold it with the cells placed there: they differ in " + requirement_text(f.requirement);
    case FPP_DETAIL_MACROCELL:
      return "no free " + type + " location lies " +
             (in_contiguous_macrocell(f.cell->top_ancestor()) ? "next to the cells of its macrocell in their column" : "in the column of the cells of its macrocell");
    case FPP_DETAIL_FIXED_TOGETHER:
      return "it and " + m_module->user_name(const_cast<FPP_CELL*>(m_fixed_with), true) + " are both fixed to " +
             fpp_location_user_name(f.cell->location()) + ", which cannot hold both";
    default:
      break;
  }
  // A link: its ends by the user's names and where they were placed; the framework's port names
  // go to the debug channel only.
  fpp_debug_line("cannot route %s", f.link->cname());
  const auto end = [this](FPP_CELL* c) {
    return m_module->user_name(c, false) + (c->location() != nullptr ? " at " + fpp_location_user_name(c->location()) : std::string());
  };
  const std::string route = "cannot route the connection from " + end(f.link->source_cell()) + " to " + end(f.link->destination_cell());
  switch (f.detail) {
    case FPP_DETAIL_RESTRICTED:
      return route + ": only routing its port restrictions exclude leads there";
    case FPP_DETAIL_NO_PORT_NODE:
      return route + ": a location has no routing for the connection";
    default:
      return route + (m_holders.empty() ? std::string() : ": the routing it needs is held by the connections of " + m_holders);
  }
}

// Under a requirement failure of a cell assigned to one location (it tried that one alone), what that location offers
// instead (the requirements that have a user's word): " (the one it is assigned to, S0_REFCLK_P,
// offers transceiver I/O)", where the user chose a pin of the wrong kind.
std::string PLACER::assigned_offers(const FPP_FAILED_CONSTRAINT& f) {
  // Assigned: in a region, or in a cluster with a cell placed before the run (a pad on its pin).
  const auto top = static_cast<std::size_t>(f.cell->top_ancestor()->id());
  bool assigned = top < m_cluster_fixed.size() && m_cluster_fixed[top] != 0;
  for (const FPP_CELL* a = f.cell; a != nullptr; a = a->parent()) assigned = assigned || a->region() != nullptr;
  if (!assigned || f.tried_locations.size() != 1) return std::string();
  const FPP_LOCATION* location = f.tried_locations.front();
  std::vector<std::string> offers;
  for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
    const FPP_SYMBOL name = ref.resource->name();
    std::string text;
    if (name == f.requirement || !(m_module->user_requirement(name, &text) || pcc_user_description(name, &text))) continue;
    if (std::find(offers.begin(), offers.end(), text) == offers.end()) offers.push_back(std::move(text));
  }
  if (offers.empty()) return std::string();
  std::string joined;
  for (const std::string& o : offers) joined += (joined.empty() ? "" : ", ") + o;
  return " (the one it is assigned to, " + fpp_location_user_name(location) + ", offers " + joined + ")";
}

// The cell whose user name a failure gives: the cell itself, or, when it holds no atom of the
// user's (a cell the module made, such as the core interface) and a link failed, the link's other
// end, so that the text names the user's instance.
FPP_CELL* PLACER::named_cell(FPP_CELL* cell) const {
  if (cell == nullptr || pcc_user_atom_cell(cell) != nullptr || m_failure.kind != FPP_FAILED_CONSTRAINT::LINK || m_failure.link == nullptr) {
    return cell;
  }
  FPP_CELL* source = m_failure.link->source_cell();
  FPP_CELL* other = source != nullptr && !cell->is_ancestor_of(source) ? source : m_failure.link->destination_cell();
  return other != nullptr && pcc_user_atom_cell(other) != nullptr ? other : cell;
}

void PLACER::report_failure(FPP_CELL* cell) {
  if (m_probe) return;
  if (m_stage == STAGE_NONE) note(STAGE_OCCUPIED, cell, FPP_DETAIL_NO_FREE_LOCATION);
  m_failure.tried_locations = m_tried;
  // The framework's names of the cells the texts below name by the user's.
  if (m_failure.cell != nullptr) fpp_debug_line("failed: %s in %s", m_failure.cell->cname(), cell->cname());
  FPP_MSG_OVERRIDE override;
  m_module->user_error(m_failure, override);
  // Under the module's text of a failed link, the instances whose routes hold what it needed.
  if (override.message != nullptr && m_count_info.empty() && m_count_reason.empty() && m_failure.kind == FPP_FAILED_CONSTRAINT::LINK &&
      !m_holders.empty()) {
    m_count_info = "The routing it needs is held by the connections of " + m_holders;
  }
  // The instance the error names: the placer's own texts name the cell that failed (it may lie
  // inside the cluster, as a PLL inside a six-pack), a module's text its own choice, so the
  // result names the cluster then.
  FPP_CELL* named = override.message == nullptr ? named_cell(m_failure.cell != nullptr ? m_failure.cell : cell) : named_cell(cell);
  MSG_POST* count = nullptr;
  if (!m_count_info.empty() || (!m_count_reason.empty() && override.message != nullptr)) {
    // Under the module's own text the count's reason goes into the info too.
    std::string text = m_count_info;
    if (override.message != nullptr && !m_count_reason.empty()) text = m_count_reason + (m_count_info.empty() ? "" : ". " + m_count_info);
    count = new MSG_I(nullptr);
    count->fill_args("%1!s!/IFPP_COUNT", text.c_str());
    count->set_id(170007u);
  }
  if (m_refusal != nullptr && m_refusal->type() == MSG_POST_TYPE_ERROR) {
    // The module refused a location at this dead end and said why: its rule is what kept the
    // cell out, so its error leads; the cell and the explanation of the failure noted go under it.
    MSG_POST* top = m_refusal;
    m_refusal = nullptr;
    if (override.message != nullptr) {
      top->add_msg(override.message);
      override.message = nullptr;
    } else {
      MSG_POST* cant = new MSG_I(nullptr);
      const std::string name = m_module->user_name(named_cell(m_failure.cell), true);
      const std::string reason = m_count_reason.empty() ? own_text(m_failure) : m_count_reason;
      cant->fill_args("%1!s! could not be placed: %2!s!/IFPP_REFUSED_CELL", name.c_str(), reason.c_str());
      cant->set_id(170008u);
      top->add_msg(cant);
    }
    if (count != nullptr) top->add_msg(count);
    count = nullptr;
    if (MSG_POST* tried = make_locations_tried_msg(m_failure.tried_locations)) top->add_msg(tried);
    top->post();
    delete top;
  } else if (override.message != nullptr) {
    if (m_refusal != nullptr) override.message->add_msg(m_refusal);
    m_refusal = nullptr;
    if (count != nullptr) override.message->add_msg(count);
    count = nullptr;
    if (MSG_POST* tried = make_locations_tried_msg(m_failure.tried_locations)) override.message->add_msg(tried);
    override.message->post();
    delete override.message;
  } else if (!override.suppress_placer_text) {
    MSG_POST* message = new MSG_E(nullptr);
    const std::string name = m_module->user_name(named_cell(m_failure.cell), true);
    const std::string reason = m_count_reason.empty() ? own_text(m_failure) : m_count_reason;
    message->fill_args("Can't place %1!s!: %2!s!/EFPP_CANT_PLACE", name.c_str(), reason.c_str());
    message->set_id(170001u);
    if (m_refusal != nullptr) message->add_msg(m_refusal);
    m_refusal = nullptr;
    if (count != nullptr) message->add_msg(count);
    count = nullptr;
    if (MSG_POST* tried = make_locations_tried_msg(m_failure.tried_locations)) message->add_msg(tried);
    message->post();
    delete message;
  }
  delete count;
  bool handled = false;
  if (MSG_POST* signal = m_module->user_error_port_signal(m_failure.cell, 0, &handled)) {
    signal->post();
    delete signal;
  }
  if (m_result != nullptr) {
    m_result->failed = true;
    m_result->failure = m_failure;
    m_result->failed_cell = cell->name();
    m_result->failed_cell_user_name = m_module->user_name(named, true);
  }
}

}  // namespace fpp_placer_internal
