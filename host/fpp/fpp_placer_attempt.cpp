// An attempt to place a cluster at a location: its cells on the location and its descendants,
// their requirements on the resources there, the routes of their links; and taking it back.
#include <algorithm>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer_internal.h"
#include "host/pcc/pcc_module.h"

namespace fpp_placer_internal {

// Cluster matching tries at most this many (cell, location) pairs per candidate.
constexpr int k_match_budget = 20000;

bool offers(const FPP_RESOURCE* r, const FPP_VAL& value) {
  switch (value.kind()) {
    case FPP_VAL::NONE:
      return true;
    case FPP_VAL::SYMBOL:
      return r->offers(value.symbol());
    case FPP_VAL::INT:
      return r->kind() != FPP_RESOURCE::OPTION && !r->value();
  }
  return false;
}

const FPP_REQUIREMENT* requirement_named(const FPP_CELL* cell, FPP_SYMBOL name) {
  for (const FPP_REQUIREMENT& r : cell->requirements()) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Two cells may share a location when, for every merge resource of it, both or neither require
// it with one value and group, and they share at least one.
bool merge_compatible(const FPP_CELL* a, const FPP_CELL* b, const FPP_LOCATION* location) {
  bool shared = false;
  for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
    if (ref.resource->kind() != FPP_RESOURCE::MERGE) continue;
    const FPP_REQUIREMENT* ra = requirement_named(a, ref.resource->name());
    const FPP_REQUIREMENT* rb = requirement_named(b, ref.resource->name());
    if (ra == nullptr && rb == nullptr) continue;
    if (ra == nullptr || rb == nullptr || ra->value != rb->value || ra->group != rb->group) return false;
    shared = true;
  }
  return shared;
}

// The merge resource of the location on which the cell and a cell placed there disagree (one of
// them requires it and the other not, or they require it with another value or group); null when
// the location has no merge resource or the cells placed there agree with the cell on every one.
FPP_SYMBOL merge_conflict(const FPP_LOCATION* location, const FPP_CELL* cell) {
  if (!location->has_merge_resource()) return FPP_NULL;
  for (const FPP_CELL* other : location->get_cells()) {
    if (other == cell) continue;
    for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
      if (ref.resource->kind() != FPP_RESOURCE::MERGE) continue;
      const FPP_REQUIREMENT* ra = requirement_named(cell, ref.resource->name());
      const FPP_REQUIREMENT* rb = requirement_named(other, ref.resource->name());
      if (ra == nullptr && rb == nullptr) continue;
      if (ra == nullptr || rb == nullptr || ra->value != rb->value || ra->group != rb->group) return ref.resource->name();
    }
  }
  return FPP_NULL;
}

// Places or unplaces a cell, keeping the index of free locations.
void PLACER::place(FPP_CELL* cell, FPP_LOCATION* location) {
  FPP_LOCATION* from = cell->location();
  m_design->place(cell, location);
  for (const FPP_LOCATION* l : {static_cast<const FPP_LOCATION*>(from), static_cast<const FPP_LOCATION*>(location)}) {
    if (l == nullptr) continue;
    auto it = m_by_type.find(l->type());
    if (it == m_by_type.end()) continue;
    const std::size_t pos = m_index_pos[static_cast<std::size_t>(l->id())];
    if (l->get_cells().empty() || l->has_merge_resource()) {
      it->second.free.insert(pos);
      it->second.taken.erase(pos);
    } else {
      it->second.free.erase(pos);
      it->second.taken.insert(pos);
    }
  }
}

bool PLACER::attempt(FPP_CELL* root, FPP_LOCATION* location, std::size_t arrangement) {
  m_placed.clear();
  m_applied.clear();
  m_routed.clear();
  m_budget = k_match_budget;
  m_attempt_root = root;
  m_refused_inside = false;
  m_skip = arrangement;
  m_arranged = false;
  // Passing over the earlier arrangements meets again the failures that the tries of those noted;
  // when no such arrangement is left, the walk's own end is no failure of the cluster.
  const STAGE stage = m_stage;
  const FPP_FAILED_CONSTRAINT failure = m_failure;
  const std::string holders = m_holders;
  const std::string reason = m_reason;
  if (!place_cell(root, location)) {
    if (arrangement > 0 && !m_arranged) {
      m_stage = stage;
      m_failure = failure;
      m_holders = holders;
      m_reason = reason;
    }
    undo_attempt();
    return false;
  }
  if (!attempt_reaches_enough() || !route_attempt(root)) {
    undo_attempt();
    return false;
  }
  // A place that repeats a conflict learned before fails as that conflict did.
  if (!m_decisions.empty() && m_decisions.back().root == root) {
    if (const NOGOOD* n = repeated_conflict(root)) {
      note(n->dead_end.stage, n->dead_end.failure);
      undo_attempt();
      return false;
    }
  }
  for (std::size_t i = 0; i < m_placed.size(); ++i) {
    if (m_probe || m_module->move(m_placed[i], nullptr, m_placed[i]->location())) continue;
    for (std::size_t j = 0; j < i; ++j) m_module->move(m_placed[j], m_placed[j]->location(), nullptr);
    note(STAGE_REFUSED, m_placed[i], FPP_DETAIL_MODULE_REFUSED);
    block_all();
    undo_attempt();
    return false;
  }
  if (m_result != nullptr) m_result->cells_placed += static_cast<int>(m_placed.size());
  return true;
}

bool PLACER::place_cell(FPP_CELL* cell, FPP_LOCATION* location) {
  if (--m_budget < 0) {
    note(STAGE_SHAPE, cell, FPP_DETAIL_CLUSTER_SHAPE);
    block_all();
    return false;
  }
  if (cell->type() != location->type() || (cell->location() != nullptr && cell->location() != location)) {
    note(STAGE_SHAPE, cell, FPP_DETAIL_CLUSTER_SHAPE);
    return false;
  }
  if (!may_hold(location, cell)) {
    note_taken(cell, location);
    for (const FPP_CELL* other : location->get_cells()) block(other);
    return false;
  }
  if (!in_regions(cell, location)) {
    note(STAGE_REGION, cell, FPP_DETAIL_REGION);
    return false;
  }
  // The cells below the root are put to the module too (the root was, before the attempt), so
  // that a module answering for the cells inside a cluster is asked where they would go.
  if (cell != m_attempt_root && !module_accepts(cell, location)) {
    m_refused_inside = true;
    return false;
  }
  if (!apply_requirements(cell, location)) return false;
  m_applied.push_back(cell);
  if (cell->location() == nullptr) {
    place(cell, location);
    m_placed.push_back(cell);
  }
  return match_children(cell, location, 0);
}

// Places the children from the i-th on, each on a descendant location of its type, trying the
// next location when a later sibling does not fit.
bool PLACER::match_children(FPP_CELL* cell, FPP_LOCATION* location, std::size_t i) {
  const auto& children = cell->children();
  if (i == children.size()) {
    // A complete arrangement of the cluster: the one asked for, or one passed over on the way.
    if (cell != m_attempt_root) return true;
    if (m_skip > 0) {
      --m_skip;
      return false;
    }
    m_arranged = true;
    return true;
  }
  FPP_CELL* child = children[i];
  std::vector<FPP_LOCATION*> candidates;
  const auto laid = m_layout != nullptr ? m_layout->find(child) : decltype(m_layout->end()){};
  if (m_layout != nullptr && laid != m_layout->end()) {
    candidates.push_back(laid->second);
  } else if (child->location() != nullptr) {
    std::vector<FPP_LOCATION*> above;
    child->location()->get_ancestors_with_type(location->type(), above);
    if (std::find(above.begin(), above.end(), location) != above.end()) candidates.push_back(child->location());
  } else {
    location->get_descendants(child->type(), candidates);
  }
  // A candidate on which a link between the child and a cell that this attempt placed before it
  // has no route is tried last: in a cluster whose members' places only their routes tell apart
  // (a hard IP's lanes), the first free place of a member may be another member's.
  std::vector<FPP_LOCATION*> unroutable;
  for (FPP_LOCATION* candidate : candidates) {
    const MARK before = mark();
    if (place_cell(child, candidate)) {
      if (!attempt_links_routable(before)) {
        unroutable.push_back(candidate);
        rollback(before);
        if (m_budget < 0) break;
        continue;
      }
      if (match_children(cell, location, i + 1)) return true;
    }
    rollback(before);
    if (m_budget < 0) break;
  }
  for (FPP_LOCATION* candidate : unroutable) {
    if (m_budget < 0) break;
    const MARK before = mark();
    if (place_cell(child, candidate) && match_children(cell, location, i + 1)) return true;
    rollback(before);
  }
  // Whatever stopped the children (company, regions), the cluster does not fit here; a child the
  // module refused is reported as that refusal.
  if (!m_refused_inside) note(STAGE_SHAPE, cell, FPP_DETAIL_CLUSTER_SHAPE);
  return false;
}

bool PLACER::attempt_links_routable(const MARK& since) {
  for (std::size_t k = since.applied; k < m_applied.size(); ++k) {
    FPP_CELL* cell = m_applied[k];
    for (FPP_LINK* link : cell->links()) {
      FPP_CELL* src = link->source_cell();
      FPP_CELL* dst = link->destination_cell();
      FPP_CELL* other = src == cell ? dst : src;
      if (other == nullptr || other->location() == nullptr || !m_attempt_root->is_ancestor_of(other)) continue;
      bool core = false;
      for (const auto& [end, port] : {std::pair<FPP_CELL*, FPP_SYMBOL>(src, link->source_port()), {dst, link->destination_port()}}) {
        for (const FPP_PORT_RESTRICTION& r : end->port_restrictions(port)) core = core || r.restriction == m_core_routing;
      }
      if (core) continue;  // routed through the core's node: left to the attempt's routing
      const FPP_RR_NODE* from = src->location()->rr_node(link->source_port());
      const FPP_RR_NODE* to = dst->location()->rr_node(link->destination_port());
      if (from == nullptr || to == nullptr || !m_router.find(from, to, net_of(src, link->source_port()), {}, nullptr, m_path)) return false;
    }
  }
  return true;
}

bool PLACER::may_hold(const FPP_LOCATION* location, const FPP_CELL* cell) const {
  bool merging = false;
  for (const FPP_CELL* other : location->get_cells()) {
    if (other == cell) continue;
    if (!merging && !location->has_merge_resource()) return false;
    merging = true;
    if (!merge_compatible(cell, other, location)) return false;
  }
  return true;
}

bool PLACER::in_regions(const FPP_CELL* cell, const FPP_LOCATION* location) const {
  if (!location->has_exact_coordinate()) return true;
  for (const FPP_CELL* a = cell; a != nullptr; a = a->parent()) {
    if (a->region() != nullptr && !a->region()->box.contains(location->x(), location->y())) return false;
  }
  return true;
}

bool PLACER::apply_requirements(FPP_CELL* cell, FPP_LOCATION* location) {
  std::vector<RESOURCE_USE> uses;
  for (const FPP_REQUIREMENT& req : cell->requirements()) {
    const FPP_RESOURCE* chosen = nullptr;
    bool narrows = false;
    for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
      const FPP_RESOURCE* r = ref.resource;
      if (r->name() != req.name) continue;
      if (r->kind() == FPP_RESOURCE::MERGE) {  // sharing is decided by may_hold
        chosen = r;
        break;
      }
      if (!offers(r, req.value)) continue;
      if (r->kind() == FPP_RESOURCE::MULTIVALUE) {
        if (!multivalue_fits(r, req)) continue;
        chosen = r;
        break;
      }
      const RESOURCE_STATE& st = m_resources[r];
      const bool narrowing = r->kind() == FPP_RESOURCE::OPTION && req.value.kind() == FPP_VAL::SYMBOL;
      if (narrowing && st.narrowed && st.narrowed != req.value.symbol()) continue;
      // Cells that name one of an option's values agree on a setting; they take no units.
      if (!narrowing && st.used + req.count > r->units()) continue;
      chosen = r;
      narrows = narrowing;
      break;
    }
    if (chosen == nullptr) {
      for (const RESOURCE_USE& u : uses) give_back(cell, u);
      // The cells that hold the resources of the name here; one that had several of the name
      // at its location to choose from took this one because of the order of the choices.
      for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
        if (ref.resource->name() != req.name) continue;
        const auto held = m_resources.find(ref.resource);
        if (held == m_resources.end()) continue;
        for (const FPP_CELL* user : held->second.users) {
          block(user);
          if (user->location() == nullptr) continue;
          const auto& theirs = user->location()->resources();
          if (std::count_if(theirs.begin(), theirs.end(), [&](const FPP_LOCATION::RESOURCE_REF& r) { return r.resource->name() == req.name; }) > 1) {
            order_dependent();
          }
        }
      }
      FPP_FAILED_CONSTRAINT f;
      f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
      f.requirement = req.name;
      f.requirement_value = req.value.symbol();
      f.cell = cell;
      f.detail = FPP_DETAIL_REQUIREMENT;
      note(STAGE_REQUIREMENT, f);
      return false;
    }
    if (chosen->kind() == FPP_RESOURCE::MULTIVALUE) {
      RESOURCE_STATE& st = m_resources[chosen];
      st.users.push_back(cell);
      exclude(chosen, req, 1);
      uses.push_back({chosen, 0, false, &req});
      continue;
    }
    if (chosen->kind() != FPP_RESOURCE::MERGE) {
      RESOURCE_STATE& st = m_resources[chosen];
      st.users.push_back(cell);
      if (!narrows) st.used += req.count;
      if (narrows) {
        if (!st.narrowed) st.narrowed = req.value.symbol();
        ++st.narrowed_users;
      }
    }
    uses.push_back({chosen, chosen->kind() == FPP_RESOURCE::MERGE || narrows ? 0 : req.count, narrows});
  }
  int& slot = m_use_slot[static_cast<std::size_t>(cell->id())];
  if (slot < 0) {
    if (uses.empty()) return true;
    slot = static_cast<int>(m_uses.size());
    m_uses.emplace_back();
  }
  m_uses[static_cast<std::size_t>(slot)] = std::move(uses);
  return true;
}

void PLACER::revert_requirements(const FPP_CELL* cell) {
  const int slot = m_use_slot[static_cast<std::size_t>(cell->id())];
  if (slot < 0) return;
  std::vector<RESOURCE_USE>& uses = m_uses[static_cast<std::size_t>(slot)];
  for (const RESOURCE_USE& u : uses) give_back(cell, u);
  uses.clear();
}

void PLACER::give_back(const FPP_CELL* cell, const RESOURCE_USE& use) {
  RESOURCE_STATE& st = m_resources[use.resource];
  const auto user = std::find(st.users.begin(), st.users.end(), cell);
  if (user != st.users.end()) st.users.erase(user);
  st.used -= use.count;
  if (use.narrows && --st.narrowed_users == 0) st.narrowed = FPP_NULL;
  if (use.values != nullptr) exclude(use.resource, *use.values, -1);
}

bool PLACER::multivalue_fits(const FPP_RESOURCE* r, const FPP_REQUIREMENT& req) {
  RESOURCE_STATE& st = m_resources[r];
  st.excluded.resize(r->values().size(), 0);
  for (std::size_t i = 0; i < r->values().size(); ++i) {
    if (req.accepts(r->values()[i]) && r->amount() - st.excluded[i] >= 1) return true;
  }
  return false;
}

void PLACER::exclude(const FPP_RESOURCE* r, const FPP_REQUIREMENT& req, int sign) {
  RESOURCE_STATE& st = m_resources[r];
  st.excluded.resize(r->values().size(), 0);
  for (std::size_t i = 0; i < r->values().size(); ++i) {
    if (!req.accepts(r->values()[i])) st.excluded[i] += sign;
  }
}

void PLACER::rollback(const MARK& to) {
  while (m_applied.size() > to.applied) {
    revert_requirements(m_applied.back());
    m_applied.pop_back();
  }
  while (m_placed.size() > to.placed) {
    place(m_placed.back(), nullptr);
    m_placed.pop_back();
  }
}

void PLACER::undo_attempt() {
  for (FPP_LINK* link : m_routed) {
    m_router.release(net_of(link->source_cell(), link->source_port()), link->route());
    link->set_route({});
  }
  m_routed.clear();
  rollback({0, 0});
}

int PLACER::net_of(const FPP_CELL* cell, FPP_SYMBOL port) {
  // Cells that share a location with a merge resource become one atom after placement, so their
  // port is one signal. A cell keeps its location from the commit of its routes to their release.
  const FPP_LOCATION* location = cell->location();
  const auto at = location != nullptr ? static_cast<std::size_t>(location->id()) : 0;
  const bool merged = location != nullptr && (at < m_merge_location.size() ? m_merge_location[at] != 0 : location->has_merge_resource());
  if (merged && at >= m_location_last_net.size()) m_location_last_net.resize(at + 1, -1);
  int& last = merged ? m_location_last_net[at] : m_cell_last_net[static_cast<std::size_t>(cell->id())];
  for (int net = last; net >= 0; net = m_net_earlier[static_cast<std::size_t>(net)]) {
    if (m_net_port[static_cast<std::size_t>(net)] == port) return net;
  }
  m_net_port.push_back(port);
  m_net_earlier.push_back(last);
  last = m_net_count;
  m_net_cell.push_back(merged ? nullptr : cell);
  m_net_location.push_back(merged ? location : nullptr);
  return m_net_count++;
}

// Routes every link of the attempt's cells whose two ends are placed.
bool PLACER::route_attempt(FPP_CELL* root) {
  for (FPP_CELL* cell : m_applied) {
    for (FPP_LINK* link : cell->links()) {
      if (!link->route().empty() || link->source_cell()->location() == nullptr || link->destination_cell()->location() == nullptr) continue;
      if (!route_link(root, link)) return false;
    }
  }
  return true;
}

bool PLACER::route_link(FPP_CELL* root, FPP_LINK* link) {
  FPP_CELL* src = link->source_cell();
  FPP_CELL* dst = link->destination_cell();
  FPP_FAILED_CONSTRAINT f;
  f.kind = FPP_FAILED_CONSTRAINT::LINK;
  f.link = link;
  f.cell = root->is_ancestor_of(src) ? src : dst;
  f.detail = root->is_ancestor_of(src) ? FPP_DETAIL_FROM_CELL : FPP_DETAIL_TO_CELL;

  const FPP_RR_NODE* from = src->location()->rr_node(link->source_port());
  const FPP_RR_NODE* to = dst->location()->rr_node(link->destination_port());
  const FPP_RR_NODE* via = nullptr;
  std::vector<FPP_SYMBOL> avoid;
  for (const auto& [cell, port] : {std::pair<FPP_CELL*, FPP_SYMBOL>(src, link->source_port()), {dst, link->destination_port()}}) {
    for (const FPP_PORT_RESTRICTION& r : cell->port_restrictions(port)) {
      if (r.restriction == m_core_routing) {
        via = m_device->core_routing_node();
        if (via == nullptr) from = nullptr;  // the device offers no way to the core
      } else if (std::find(avoid.begin(), avoid.end(), r.restriction) == avoid.end()) {
        avoid.push_back(r.restriction);
      }
    }
  }
  if (from == nullptr || to == nullptr) {
    f.detail = FPP_DETAIL_NO_PORT_NODE;
    note(STAGE_ROUTING, f);
    return false;
  }
  const int net = net_of(src, link->source_port());
  m_blocking_nets.clear();
  m_router.collect_blocking_nets(&m_blocking_nets);
  const bool found = m_router.find(from, to, net, avoid, via, m_path);
  m_router.collect_blocking_nets(nullptr);
  if (!found) {
    // The clusters whose routes hold the nodes it could not pass, and the link's other end. The
    // paths those routes took depend on the order in which they were routed.
    if (!m_blocking_nets.empty()) order_dependent();
    std::vector<std::string> holders;
    const auto held_by = [&](const FPP_CELL* cell) {
      block(cell);
      std::string name = m_module->user_name(const_cast<FPP_CELL*>(cell), false);
      if (std::find(holders.begin(), holders.end(), name) == holders.end()) holders.push_back(std::move(name));
    };
    for (const int blocking : m_blocking_nets) {
      if (const FPP_LOCATION* at = m_net_location[static_cast<std::size_t>(blocking)]) {
        for (const FPP_CELL* cell : at->get_cells()) held_by(cell);
      } else {
        held_by(m_net_cell[static_cast<std::size_t>(blocking)]);
      }
    }
    m_pending_holders.clear();
    for (std::size_t i = 0; i < holders.size() && i < 8; ++i) m_pending_holders += (i == 0 ? "" : ", ") + holders[i];
    if (holders.size() > 8) m_pending_holders += " and " + std::to_string(holders.size() - 8) + " more";
    block(root->is_ancestor_of(src) ? dst : src);
    if (!avoid.empty() && m_router.find(from, to, net, {}, via, m_path)) f.detail = FPP_DETAIL_RESTRICTED;
    note(STAGE_ROUTING, f);
    return false;
  }
  m_router.commit(net, m_path);
  link->set_route(m_path);
  m_routed.push_back(link);
  return true;
}

}  // namespace fpp_placer_internal
