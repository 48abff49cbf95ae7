#include "host/fpp/fpp_verifier.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"

namespace {

// Whether `inner` is `outer` or lies below it, by a walk up the parents (along a single line of
// parents without bookkeeping, which is the common shape).
bool lies_in(const FPP_LOCATION* inner, const FPP_LOCATION* outer) {
  while (inner != outer && inner->parents().size() == 1) inner = inner->parents().front();
  if (inner == outer) return true;
  if (inner->parents().empty()) return false;
  std::vector<const FPP_LOCATION*> stack{inner};
  std::set<const FPP_LOCATION*> seen;
  while (!stack.empty()) {
    const FPP_LOCATION* l = stack.back();
    stack.pop_back();
    if (l == outer) return true;
    if (!seen.insert(l).second) continue;
    for (const FPP_LOCATION* p : l->parents()) stack.push_back(p);
  }
  return false;
}

bool value_offered(const FPP_RESOURCE& r, const FPP_VAL& v) {
  if (v.is_null()) return true;
  if (v.kind() == FPP_VAL::INT) return r.kind() != FPP_RESOURCE::OPTION && !r.value();
  if (r.kind() == FPP_RESOURCE::OPTION || r.kind() == FPP_RESOURCE::MULTIVALUE) {
    return std::find(r.options().begin(), r.options().end(), v.symbol()) != r.options().end();
  }
  return !r.value() || r.value() == v.symbol();
}

const FPP_REQUIREMENT* find_named(const FPP_CELL* cell, FPP_SYMBOL name) {
  for (const FPP_REQUIREMENT& r : cell->requirements()) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// A requirement of a placed cell and the resources of its location that could meet it.
struct DEMAND {
  const FPP_CELL* cell;
  const FPP_REQUIREMENT* req;
  std::vector<const FPP_RESOURCE*> candidates;
};

// Units taken per resource, and the values chosen per option resource (an option is a setting
// that cells agree on: naming one of its values takes no units).
struct TALLY {
  std::vector<const FPP_RESOURCE*> order;  // first use
  std::unordered_map<const FPP_RESOURCE*, int> units;
  std::unordered_map<const FPP_RESOURCE*, std::map<FPP_SYMBOL, int>> settings;

  static bool is_setting(const FPP_RESOURCE* r, const FPP_REQUIREMENT& req) {
    return r->kind() == FPP_RESOURCE::OPTION && req.value.kind() == FPP_VAL::SYMBOL;
  }
  void note(const FPP_RESOURCE* r) {
    if (units.try_emplace(r, 0).second) order.push_back(r);
  }
  bool fits(const FPP_RESOURCE* r, const FPP_REQUIREMENT& req) {
    if (!is_setting(r, req)) return units[r] + req.count <= r->units();
    for (const auto& [value, users] : settings[r]) {
      if (users > 0 && value != req.value.symbol()) return false;
    }
    return true;
  }
  void take(const FPP_RESOURCE* r, const FPP_REQUIREMENT& req, int sign) {
    note(r);
    if (is_setting(r, req)) {
      settings[r][req.value.symbol()] += sign;
    } else {
      units[r] += sign * req.count;
    }
  }
  // Charges every demand: those with one candidate to it, the others where all fit (a search of
  // bounded size); when none is found, each of those goes to its first candidate that fits as
  // things stand (its first otherwise), so the overflow shows.
  void assign(const std::vector<DEMAND>& demands) {
    std::vector<const DEMAND*> open;
    for (const DEMAND& d : demands) {
      for (const FPP_RESOURCE* r : d.candidates) note(r);
      if (d.candidates.size() == 1) {
        take(d.candidates[0], *d.req, 1);
      } else {
        open.push_back(&d);
      }
    }
    constexpr long k_budget = 100000;
    std::vector<std::size_t> choice(open.size(), 0);
    std::size_t i = 0;
    long steps = 0;
    while (i < open.size() && steps++ < k_budget) {
      const DEMAND& d = *open[i];
      std::size_t& k = choice[i];
      while (k < d.candidates.size() && !fits(d.candidates[k], *d.req)) ++k;
      if (k < d.candidates.size()) {
        take(d.candidates[k], *d.req, 1);
        ++i;
        continue;
      }
      // No candidate fits: back to the previous demand's next candidate.
      k = 0;
      if (i == 0) break;
      --i;
      take(open[i]->candidates[choice[i]], *open[i]->req, -1);
      ++choice[i];
    }
    if (i == open.size()) return;
    for (std::size_t j = 0; j < i; ++j) take(open[j]->candidates[choice[j]], *open[j]->req, -1);
    for (const DEMAND* d : open) {
      const auto it = std::find_if(d->candidates.begin(), d->candidates.end(), [&](const FPP_RESOURCE* r) { return fits(r, *d->req); });
      take(it != d->candidates.end() ? *it : d->candidates.front(), *d->req, 1);
    }
  }
};

std::string where(const FPP_CELL* cell) { return cell->name() + " at " + (cell->location() ? std::string(cell->location()->name()) : "-"); }

}  // namespace

void FPP_PLACEMENT_VERIFIER::record_fixed(const FPP_DESIGN& design) {
  m_fixed.clear();
  for (const FPP_CELL* cell : design.get_cells()) {
    if (cell->location() != nullptr) m_fixed.emplace(cell, cell->location());
  }
}

std::vector<FPP_VIOLATION> FPP_PLACEMENT_VERIFIER::verify(const FPP_DEVICE& device, const FPP_DESIGN& design) const {
  std::vector<FPP_VIOLATION> out;
  auto add = [&out](const char* kind, std::string text) { out.push_back({kind, std::move(text)}); };

  // Requirements against resources. A requirement that names a resource the location offers
  // once is charged to it; one that several resources of the name could meet (two resources of
  // one name on a location) is charged where an assignment of all of them fits, found by a
  // bounded search, as the placer may have chosen either. Violations are reported in
  // first-use order, never in address order.
  std::vector<std::pair<int, const FPP_CELL*>> at;  // (location id, cell), in design order
  std::vector<DEMAND> demands;
  std::unordered_map<const FPP_RESOURCE*, std::vector<const FPP_REQUIREMENT*>> narrowing;
  std::vector<const FPP_RESOURCE*> narrowed_order;
  for (const FPP_CELL* cell : design.get_cells()) {
    const FPP_LOCATION* loc = cell->location();
    if (auto it = m_fixed.find(cell); it != m_fixed.end() && it->second != loc) {
      add("fixed", cell->name() + " was pre-placed at " + std::string(it->second->name()) + " but is at " + (loc ? std::string(loc->name()) : "-"));
    }
    if (loc == nullptr) {
      add("unplaced", cell->name());
      continue;
    }
    at.emplace_back(loc->id(), cell);
    if (loc->type() != cell->type()) add("type", where(cell) + ": cell type " + cell->type().text() + ", location type " + loc->type().text());
    if (const FPP_CELL* parent = cell->parent(); parent != nullptr && parent->location() != nullptr && !lies_in(loc, parent->location())) {
      add("shape", where(cell) + " lies outside its parent " + where(parent));
    }
    if (loc->has_exact_coordinate()) {
      for (const FPP_CELL* a = cell; a != nullptr; a = a->parent()) {
        if (a->region() != nullptr && !a->region()->box.contains(loc->x(), loc->y())) {
          add("region", where(cell) + " lies outside the region " + a->region()->name + " of " + a->name());
        }
      }
    }
    for (const FPP_REQUIREMENT& req : cell->requirements()) {
      DEMAND d{cell, &req, {}};
      bool offered = false;
      bool merged = false;
      for (const FPP_LOCATION::RESOURCE_REF& ref : loc->resources()) {
        const FPP_RESOURCE& r = *ref.resource;
        if (r.name() != req.name || !value_offered(r, req.value)) continue;
        offered = true;
        if (r.kind() == FPP_RESOURCE::MERGE) {
          merged = true;
          break;
        }
        d.candidates.push_back(&r);
      }
      if (!offered) {
        add("requirement", where(cell) + ": no resource offers " + req.name.text() + (req.value.is_null() ? "" : "=" + req.value.text()));
        continue;
      }
      // A multi-value resource is narrowed by every requirement of its name placed on its
      // locations; it takes no units.
      const auto multivalue = std::find_if(d.candidates.begin(), d.candidates.end(),
                                           [](const FPP_RESOURCE* r) { return r->kind() == FPP_RESOURCE::MULTIVALUE; });
      if (multivalue != d.candidates.end()) {
        auto& list = narrowing[*multivalue];
        if (list.empty()) narrowed_order.push_back(*multivalue);
        list.push_back(&req);
        continue;
      }
      if (!merged) demands.push_back(std::move(d));
    }
  }
  for (const FPP_RESOURCE* r : narrowed_order) {
    const std::vector<const FPP_REQUIREMENT*>& reqs = narrowing[r];
    const bool kept = std::any_of(r->values().begin(), r->values().end(), [&](FPP_SYMBOL v) {
      const auto excluding = std::count_if(reqs.begin(), reqs.end(), [&](const FPP_REQUIREMENT* q) { return !q->accepts(v); });
      return r->amount() - excluding >= 1;
    });
    if (!kept) add("multivalue", r->name().text() + ": the " + std::to_string(reqs.size()) + " placed requirements leave no common value");
  }
  TALLY tally;
  tally.assign(demands);
  for (const FPP_RESOURCE* r : tally.order) {
    if (const int units = tally.units[r]; units > r->units()) add("amount", r->name().text() + ": " + std::to_string(units) + " units taken of " + std::to_string(r->units()));
  }
  for (const FPP_RESOURCE* r : tally.order) {
    std::set<std::string> values;
    for (const auto& [value, users] : tally.settings[r]) {
      if (users > 0) values.insert(value.text());
    }
    if (values.size() > 1) {
      std::string list;
      for (const std::string& v : values) list += (list.empty() ? "" : ", ") + v;
      add("option", r->name().text() + " takes several values: " + list);
    }
  }

  // Company on a location: every pair must share a merge resource with equal requirements. By
  // location id, each location's cells in design order.
  std::stable_sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t first = 0, end = 0; first < at.size(); first = end) {
    end = first + 1;
    while (end < at.size() && at[end].first == at[first].first) ++end;
    const FPP_CELL* holder = at[first].second;
    const FPP_LOCATION* loc = holder->location();
    for (std::size_t i = first + 1; i < end; ++i) {
      const FPP_CELL* other = at[i].second;
      bool shared = false;
      bool clash = false;
      for (const FPP_LOCATION::RESOURCE_REF& ref : loc->resources()) {
        if (ref.resource->kind() != FPP_RESOURCE::MERGE) continue;
        const FPP_REQUIREMENT* a = find_named(holder, ref.resource->name());
        const FPP_REQUIREMENT* b = find_named(other, ref.resource->name());
        if (a == nullptr && b == nullptr) continue;
        if (a == nullptr || b == nullptr || a->value != b->value || a->group != b->group) clash = true;
        shared = true;
      }
      if (!shared || clash) add("occupancy", std::string(loc->name()) + " holds " + holder->name() + " and " + other->name() + ", which may not share it");
    }
  }

  // Routes.
  const FPP_RR_NODE* core = device.core_routing_node();
  const FPP_SYMBOL core_routing = FPP_SYMBOL::lookup("CORE_ROUTING");
  // Every (node, signal) a route passes: a signal is a source cell's or location's port.
  struct USE {
    const FPP_RR_NODE* node;
    int node_id;
    int owner;
    uint32_t port;
  };
  std::vector<USE> uses;
  for (const FPP_LINK* link : design.get_links()) {
    const FPP_CELL* src = link->source_cell();
    const FPP_CELL* dst = link->destination_cell();
    if (src->location() == nullptr || dst->location() == nullptr) continue;
    const FPP_ROUTE route = link->route();
    // The link's name only for a finding.
    const auto name = [link] { return link->name(); };
    if (route.empty()) {
      add("route", name() + " is not routed");
      continue;
    }
    if (route.front() != src->location()->rr_node(link->source_port())) add("route", name() + " does not start at its source port's node");
    if (route.back() != dst->location()->rr_node(link->destination_port())) add("route", name() + " does not end at its destination port's node");
    for (std::size_t i = 1; i < route.size(); ++i) {
      const std::vector<FPP_RR_NODE*>& fanout = route[i - 1]->fanout();
      if (std::find(fanout.begin(), fanout.end(), route[i]) == fanout.end()) {
        add("route", name() + " jumps from node " + std::to_string(route[i - 1]->id()) + " to node " + std::to_string(route[i]->id()));
      }
      if (i + 1 < route.size() && route[i]->location() != nullptr) {
        add("route", name() + " passes through the port node " + std::to_string(route[i]->id()) + " of " + std::string(route[i]->location()->name()));
      }
    }
    bool needs_core = false;
    std::vector<FPP_PORT_RESTRICTION> restrictions = src->port_restrictions(link->source_port());
    for (const FPP_PORT_RESTRICTION& r : dst->port_restrictions(link->destination_port())) restrictions.push_back(r);
    for (const FPP_PORT_RESTRICTION& r : restrictions) {
      if (core_routing && r.restriction == core_routing) {
        needs_core = true;
        continue;
      }
      for (const FPP_RR_NODE* n : route) {
        if (n->has_attribute(r.restriction)) add("restriction", name() + " uses node " + std::to_string(n->id()) + " with attribute " + r.restriction.text());
      }
    }
    if (needs_core && std::find(route.begin(), route.end(), core) == route.end()) add("restriction", name() + " does not pass through the core routing node");
    // A signal is the source cell's port; at a location with a merge resource, the location's
    // port (the cells there become one atom), told apart from cells by a negative number.
    const FPP_LOCATION* at = src->location();
    const bool merged = std::any_of(at->resources().begin(), at->resources().end(),
                                    [](const FPP_LOCATION::RESOURCE_REF& ref) { return ref.resource->kind() == FPP_RESOURCE::MERGE; });
    const int owner = merged ? -1 - at->id() : src->id();
    for (const FPP_RR_NODE* n : route) uses.push_back({n, n->id(), owner, link->source_port().id()});
  }
  // Macrocells: the clusters of a macrocell's cells lie in one column (those with a coordinate).
  for (const FPP_MACROCELL* macrocell : design.get_macrocells()) {
    const FPP_CELL* first = nullptr;
    for (const FPP_CELL* cell : macrocell->children()) {
      const FPP_CELL* root = cell;
      while (root->parent() != nullptr) root = root->parent();
      const FPP_LOCATION* loc = root->location();
      if (loc == nullptr || !loc->has_exact_coordinate()) continue;
      if (first == nullptr) {
        first = root;
      } else if (loc->x() != first->location()->x()) {
        add("macrocell", macrocell->name() + ": " + where(root) + " lies in column " + std::to_string(loc->x()) + ", " + where(first) +
                             " in column " + std::to_string(first->location()->x()));
      }
    }
  }
  // Location chains: a chain joins locations of one type, and no location follows two others.
  std::map<const FPP_LOCATION*, const FPP_LOCATION*> chain_before;
  for (const FPP_LOCATION* loc : device.get_locations()) {
    const FPP_LOCATION* next = loc->next_chain();
    if (next == nullptr) continue;
    if (next->type() != loc->type()) add("chain", std::string(loc->name()) + " of type " + loc->type().text() + " chains to " + std::string(next->name()) + " of type " + next->type().text());
    const auto [it, fresh] = chain_before.emplace(next, loc);
    if (!fresh) add("chain", std::string(next->name()) + " follows both " + std::string(it->second->name()) + " and " + std::string(loc->name()));
  }
  // Distinct signals per node, by node id.
  std::sort(uses.begin(), uses.end(), [](const USE& a, const USE& b) {
    return std::tie(a.node_id, a.owner, a.port) < std::tie(b.node_id, b.owner, b.port);
  });
  for (std::size_t first = 0, end = 0; first < uses.size(); first = end) {
    int64_t signals = 1;
    for (end = first + 1; end < uses.size() && uses[end].node_id == uses[first].node_id; ++end) {
      if (uses[end].owner != uses[end - 1].owner || uses[end].port != uses[end - 1].port) ++signals;
    }
    const FPP_RR_NODE* node = uses[first].node;
    if (signals > node->capacity()) {
      add("capacity", "node " + std::to_string(node->id()) + " carries " + std::to_string(signals) + " signals, capacity " +
                          std::to_string(node->capacity()));
    }
  }
  return out;
}

std::string fpp_format_violations(const std::vector<FPP_VIOLATION>& violations) {
  std::string out;
  for (const FPP_VIOLATION& v : violations) out += v.kind + ": " + v.text + "\n";
  return out;
}
