// Counting before the search: conditions that every placement must meet and that can be counted
// without searching. A design that fails one cannot place whatever the search tries, and the
// count names the real conflict (what is short, how many the design needs, how many the part
// has, and who needs it), where an exhausted or spent search would name only its last dead end.
//
// Each count is a relaxation of placement, so a design that fails it has no legal placement:
// - sites: every cell needs a location of its type of its own (unless the location merges cells),
//   under ancestors of its ancestors' types, offering its requirements, in its regions and not
//   held by a cell placed before the run; a set of cells that together can use fewer locations
//   than they are is short (Hall's condition, by a flow over cells and locations grouped by
//   their shape and by the shapes a location takes);
// - reach: the clusters that one source port links to each need a location of their own that the
//   routing joins to the source's location, so the source needs a location that reaches as many;
// - settings: an option resource takes one value, so the values that cells ask of resources of
//   one name need as many distinct resources that their cells can use.
// Clusters with a cell placed before the run are left out of what is needed (their cells are
// where they are); a walk that leads too far proves nothing.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer_internal.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_user_descriptions.h"

namespace fpp_placer_internal {

namespace {

// As many names as a count shows before "and <n> more".
constexpr std::size_t k_count_shown = 8;
// Routing nodes a reach walk looks through before it proves nothing (as the search's reach).
constexpr std::size_t k_count_reach_nodes = 256;

std::string instances(std::size_t n) { return n == 1 ? "1 instance needs" : std::to_string(n) + " instances need"; }

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < k_count_shown; ++i) out += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > k_count_shown) out += " and " + std::to_string(names.size() - k_count_shown) + " more";
  return out;
}

// Max flow over a small bipartite graph (left nodes with demands, right nodes with capacities,
// edges of unbounded capacity); on a shortfall `short_left` and `short_right` are the left
// nodes of a set whose demand exceeds what its neighbours offer, and those neighbours.
bool saturates(const std::vector<int>& demand, const std::vector<int>& capacity, const std::vector<std::vector<int>>& edges,
               std::vector<int>& short_left, std::vector<int>& short_right) {
  const int nl = static_cast<int>(demand.size());
  const int nr = static_cast<int>(capacity.size());
  std::vector<int> left_flow(static_cast<std::size_t>(nl), 0);
  std::vector<int> right_flow(static_cast<std::size_t>(nr), 0);
  std::map<std::pair<int, int>, int> flow;  // left, right -> units
  std::vector<std::vector<int>> back(static_cast<std::size_t>(nr));
  for (int l = 0; l < nl; ++l) {
    for (int r : edges[static_cast<std::size_t>(l)]) back[static_cast<std::size_t>(r)].push_back(l);
  }
  // Breadth-first augmenting paths in the residual graph: source -> left (room in demand),
  // left -> right (any edge), right -> left (flow to undo), right -> sink (room in capacity).
  std::vector<int> from_left;
  std::vector<int> from_right;
  std::vector<uint8_t> seen_left;
  std::vector<uint8_t> seen_right;
  const auto search = [&](bool augment) {
    from_left.assign(static_cast<std::size_t>(nl), -1);
    from_right.assign(static_cast<std::size_t>(nr), -1);
    seen_left.assign(static_cast<std::size_t>(nl), 0);
    seen_right.assign(static_cast<std::size_t>(nr), 0);
    std::vector<int> queue;
    for (int l = 0; l < nl; ++l) {
      if (left_flow[static_cast<std::size_t>(l)] < demand[static_cast<std::size_t>(l)]) {
        seen_left[static_cast<std::size_t>(l)] = 1;
        queue.push_back(l);
      }
    }
    for (std::size_t i = 0; i < queue.size(); ++i) {
      const int l = queue[i];
      for (int r : edges[static_cast<std::size_t>(l)]) {
        if (seen_right[static_cast<std::size_t>(r)] != 0) continue;
        seen_right[static_cast<std::size_t>(r)] = 1;
        from_right[static_cast<std::size_t>(r)] = l;
        if (augment && right_flow[static_cast<std::size_t>(r)] < capacity[static_cast<std::size_t>(r)]) {
          // One unit along the path back to a left node with room.
          int rr = r;
          ++right_flow[static_cast<std::size_t>(rr)];
          while (true) {
            const int ll = from_right[static_cast<std::size_t>(rr)];
            ++flow[{ll, rr}];
            const int prev = from_left[static_cast<std::size_t>(ll)];
            if (prev < 0) {
              ++left_flow[static_cast<std::size_t>(ll)];
              break;
            }
            if (--flow[{ll, prev}] == 0) flow.erase({ll, prev});
            rr = prev;
          }
          return true;
        }
        for (int l2 : back[static_cast<std::size_t>(r)]) {
          if (seen_left[static_cast<std::size_t>(l2)] != 0) continue;
          const auto f = flow.find({l2, r});
          if (f == flow.end() || f->second == 0) continue;
          seen_left[static_cast<std::size_t>(l2)] = 1;
          from_left[static_cast<std::size_t>(l2)] = r;
          queue.push_back(l2);
        }
      }
    }
    return false;
  };
  while (search(true)) {
  }
  bool full = true;
  for (int l = 0; l < nl; ++l) full = full && left_flow[static_cast<std::size_t>(l)] == demand[static_cast<std::size_t>(l)];
  if (full) return true;
  search(false);
  short_left.clear();
  short_right.clear();
  for (int l = 0; l < nl; ++l) {
    if (seen_left[static_cast<std::size_t>(l)] != 0) short_left.push_back(l);
  }
  for (int r = 0; r < nr; ++r) {
    if (seen_right[static_cast<std::size_t>(r)] != 0) short_right.push_back(r);
  }
  return false;
}

}  // namespace

bool PLACER::check_counts() {
  m_cluster_fixed.assign(m_fixed.size(), 0);
  m_forced.clear();
  std::vector<FPP_LOCATION*> above;
  for (FPP_CELL* cell : m_design->get_cells()) {
    if (cell->location() == nullptr) continue;
    m_cluster_fixed[static_cast<std::size_t>(cell->top_ancestor()->id())] = 1;
    // An ancestor of a placed cell goes to an ancestor location of its type: when there is one,
    // that location is as good as held (a reference clock's cluster on a receive pin holds the
    // pin's I/O cluster).
    for (const FPP_CELL* a = cell->parent(); a != nullptr && a->location() == nullptr; a = a->parent()) {
      above.clear();
      cell->location()->get_ancestors_with_type(a->type(), above);
      if (above.size() == 1) m_forced.emplace(above.front(), cell);
    }
  }
  return count_sites() && count_reach() && count_settings();
}

bool PLACER::cluster_fixed(const FPP_CELL* cell) const {
  return m_cluster_fixed[static_cast<std::size_t>(cell->top_ancestor()->id())] != 0;
}

// A type or a requirement as the user reads it: the module's word, else the translator's user
// description (the device's and the periphery's names), and the symbol's name only for a symbol
// that has neither.
std::string PLACER::type_text(FPP_SYMBOL type) {
  std::string text;
  if (m_module->user_type(type, &text) && text != type.text()) return text;
  if (pcc_user_description(type, &text)) return text;
  return type.text();
}

std::string PLACER::requirement_text(FPP_SYMBOL name) {
  std::string text;
  if (m_module->user_requirement(name, &text)) return text;
  if (pcc_user_description(name, &text)) return text;
  return name.text();
}

// Cells of one type, grouped by shape (ancestor types, requirements, regions): each shape's cells
// against the locations of the type, grouped by the set of shapes they take.
bool PLACER::count_sites() {
  struct SHAPE {
    FPP_CELL* sample;
    std::vector<FPP_CELL*> cells;
    bool unbounded = false;  // it may take a location that merges cells
  };
  std::map<FPP_SYMBOL, std::map<std::vector<int64_t>, SHAPE>> by_type;
  std::vector<int64_t> key;  // a cell's shape; copied only for a new shape
  for (FPP_CELL* cell : m_design->get_cells()) {
    if (cluster_fixed(cell)) continue;
    key.clear();
    for (const FPP_CELL* a = cell->parent(); a != nullptr; a = a->parent()) key.push_back(a->type().id());
    key.push_back(-1);
    for (const FPP_REQUIREMENT& r : cell->requirements()) {
      key.insert(key.end(), {r.name.id(), r.value.kind(), r.value.symbol().id(), r.value.int_value(), static_cast<int64_t>(r.values.size())});
      for (FPP_SYMBOL v : r.values) key.push_back(v.id());
    }
    key.push_back(-1);
    for (const FPP_CELL* a = cell; a != nullptr; a = a->parent()) {
      if (a->region() != nullptr) key.insert(key.end(), {a->region()->box.x1, a->region()->box.y1, a->region()->box.x2, a->region()->box.y2});
    }
    auto& shapes = by_type[cell->type()];
    auto it = shapes.find(key);
    if (it == shapes.end()) it = shapes.emplace(key, SHAPE{cell, {}}).first;
    it->second.cells.push_back(cell);
  }
  std::vector<FPP_LOCATION*> above;
  for (auto& [type, shapes] : by_type) {
    const auto index = m_by_type.find(type);
    std::vector<SHAPE*> list;
    for (auto& [key, shape] : shapes) list.push_back(&shape);
    // Per location, the shapes it may take; locations that merge cells or are held by a cell
    // placed before the run take none (the shapes that could merge are not counted).
    std::map<std::vector<uint8_t>, std::vector<FPP_LOCATION*>> classes;
    // The locations that cells placed before the run hold, with the shapes that could take them.
    std::vector<std::pair<const FPP_LOCATION*, std::vector<uint8_t>>> held;
    std::vector<uint8_t> takes;  // the shapes a location takes; copied only for a new class
    if (index != m_by_type.end()) {
      for (FPP_LOCATION* location : index->second.locations) {
        const bool merges = m_merge_location[static_cast<std::size_t>(location->id())] != 0;
        const bool taken = !merges && (!location->get_cells().empty() || m_forced.count(location) != 0);
        takes.assign(list.size(), 0);
        bool any = false;
        for (std::size_t s = 0; s < list.size(); ++s) {
          const FPP_CELL* sample = list[s]->sample;
          FPP_CELL* const one = const_cast<FPP_CELL*>(sample);
          bool fits = in_regions(sample, location) && offers_requirements(std::span<FPP_CELL* const>(&one, 1), location);
          for (const FPP_CELL* a = sample->parent(); fits && a != nullptr; a = a->parent()) {
            above.clear();
            location->get_ancestors_with_type(a->type(), above);
            fits = !above.empty();
          }
          if (!fits) continue;
          if (merges) {
            list[s]->unbounded = true;
          } else {
            takes[s] = 1;
            any = true;
          }
        }
        if (any && taken) {
          held.emplace_back(location, takes);
        } else if (any) {
          auto c = classes.find(takes);
          if (c == classes.end()) c = classes.emplace(takes, std::vector<FPP_LOCATION*>()).first;
          c->second.push_back(location);
        }
      }
    }
    std::vector<int> demand;
    std::vector<std::size_t> shape_of;
    for (std::size_t s = 0; s < list.size(); ++s) {
      if (list[s]->unbounded) continue;
      demand.push_back(static_cast<int>(list[s]->cells.size()));
      shape_of.push_back(s);
    }
    if (demand.empty()) continue;
    std::vector<int> capacity;
    std::vector<const std::vector<FPP_LOCATION*>*> class_locations;
    std::vector<std::vector<int>> edges(demand.size());
    for (const auto& [takes, locations] : classes) {
      const int c = static_cast<int>(capacity.size());
      capacity.push_back(static_cast<int>(locations.size()));
      class_locations.push_back(&locations);
      for (std::size_t i = 0; i < shape_of.size(); ++i) {
        if (takes[shape_of[i]] != 0) edges[i].push_back(c);
      }
    }
    std::vector<int> short_shapes;
    std::vector<int> short_classes;
    if (saturates(demand, capacity, edges, short_shapes, short_classes)) continue;

    std::vector<FPP_CELL*> cells;
    for (int i : short_shapes) {
      const SHAPE* shape = list[shape_of[static_cast<std::size_t>(i)]];
      cells.insert(cells.end(), shape->cells.begin(), shape->cells.end());
    }
    std::vector<const FPP_LOCATION*> locations;
    for (int c : short_classes) locations.insert(locations.end(), class_locations[static_cast<std::size_t>(c)]->begin(), class_locations[static_cast<std::size_t>(c)]->end());
    std::sort(cells.begin(), cells.end(), [](const FPP_CELL* a, const FPP_CELL* b) { return a->id() < b->id(); });
    std::sort(locations.begin(), locations.end(), [this](const FPP_LOCATION* a, const FPP_LOCATION* b) {
      return m_index_pos[static_cast<std::size_t>(a->id())] < m_index_pos[static_cast<std::size_t>(b->id())];
    });
    // The requirements of the shapes that are short, as the user reads them.
    std::vector<std::string> wanted;
    for (int i : short_shapes) {
      for (const FPP_REQUIREMENT& r : list[shape_of[static_cast<std::size_t>(i)]]->sample->requirements()) {
        const std::string text = requirement_text(r.name) + (r.value.symbol() ? "=" + pcc_user_text(r.value.symbol()) : std::string());
        if (std::find(wanted.begin(), wanted.end(), text) == wanted.end()) wanted.push_back(text);
      }
    }
    // Cells kept to a region count the locations there only.
    bool in_region = false;
    for (int i : short_shapes) {
      for (const FPP_CELL* a = list[shape_of[static_cast<std::size_t>(i)]]->sample; a != nullptr && !in_region; a = a->parent()) in_region = a->region() != nullptr;
    }
    const std::string what = type_text(type) + " locations" + (wanted.empty() ? std::string() : " offering " + listed(wanted)) +
                             (in_region ? (cells.size() == 1 ? " in its region" : " in their regions") : std::string());
    std::vector<std::string> have;
    for (const FPP_LOCATION* l : locations) have.push_back(fpp_location_user_name(l));
    std::vector<std::string> holders;
    for (const auto& [l, takes] : held) {
      if (std::none_of(short_shapes.begin(), short_shapes.end(), [&](int i) { return takes[shape_of[static_cast<std::size_t>(i)]] != 0; })) continue;
      const auto forced = m_forced.find(l);
      FPP_CELL* holder = forced != m_forced.end() ? const_cast<FPP_CELL*>(forced->second) : l->get_cells().front();
      holders.push_back(fpp_location_user_name(l) + " (" + m_module->user_name(holder, false) + ")");
    }
    FPP_FAILED_CONSTRAINT f;
    f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
    f.cell = cells.back();
    const FPP_REQUIREMENT* first = f.cell->requirements().empty() ? nullptr : &f.cell->requirements().front();
    f.detail = first != nullptr ? FPP_DETAIL_REQUIREMENT : FPP_DETAIL_NO_FREE_LOCATION;
    if (first != nullptr) {
      f.requirement = first->name;
      f.requirement_value = first->value.symbol();
    }
    // Locations held by instances placed before are the part's too, but not free to these.
    const std::string has = holders.empty() ? std::to_string(locations.size())
                                            : std::to_string(locations.size()) + " free ones and " + std::to_string(holders.size()) +
                                                  (holders.size() == 1 ? " held by an instance" : " held by instances") + " placed before";
    report_count(f, cells, instances(cells.size()) + " " + what + ", and the part has " + has,
                 "The part's " + what + ": " + (have.empty() ? std::string(holders.empty() ? "none" : "none free") : listed(have)) +
                     (holders.empty() ? std::string() : "; held by instances placed before: " + listed(holders)));
    return false;
  }
  return true;
}

// The locations of the destination root's type that a source port at a location leads to, through
// nodes without a location, at ports of the destination's type; -1 when the walk leads too far.
int PLACER::reach_count(const FPP_LOCATION* from, FPP_SYMBOL port, FPP_SYMBOL to_port, FPP_SYMBOL to_type, FPP_SYMBOL root_type) {
  const FPP_RR_NODE* start = from->rr_node(port);
  if (start == nullptr) return 0;
  m_walk_stack.assign(1, start);
  m_walk_seen.clear();
  m_walk_seen.insert(start);
  m_walk_found.clear();
  while (!m_walk_stack.empty()) {
    const FPP_RR_NODE* n = m_walk_stack.back();
    m_walk_stack.pop_back();
    for (const FPP_RR_NODE* next : n->fanout()) {
      if (!m_walk_seen.insert(next)) continue;
      if (m_walk_seen.size() > k_count_reach_nodes) return -1;
      if (next->location() == nullptr) {
        m_walk_stack.push_back(next);
      } else if (next->port() == to_port && next->location()->type() == to_type) {
        m_walk_above.clear();
        next->location()->get_ancestors_with_type(root_type, m_walk_above);
        for (const FPP_LOCATION* l : m_walk_above) {
          if (m_merge_location[static_cast<std::size_t>(l->id())] != 0) return -1;
          m_walk_found.push_back(l);
        }
      }
    }
  }
  std::sort(m_walk_found.begin(), m_walk_found.end());
  return static_cast<int>(std::unique(m_walk_found.begin(), m_walk_found.end()) - m_walk_found.begin());
}

// Per source port, the distinct clusters of one kind (destination type and port, root type) its
// links lead to, against the most such locations one location of the source reaches.
bool PLACER::count_reach() {
  struct BEST {
    int best = 0;
    std::size_t next = 0;
    bool unbounded = false;
  };
  std::map<std::vector<uint32_t>, BEST> cache;
  std::map<std::vector<uint32_t>, std::size_t> keys;
  m_reach_groups.clear();
  m_reach_cells.clear();
  for (FPP_CELL* cell : m_design->get_cells()) {
    if (cell->location() == nullptr && cluster_fixed(cell)) continue;
    // (source port, destination port, destination type, root type) -> the destination roots.
    std::map<std::vector<uint32_t>, std::vector<FPP_LINK*>> groups;
    for (FPP_LINK* link : cell->links()) {
      if (link->source_cell() != cell) continue;
      const FPP_CELL* dst = link->destination_cell();
      const FPP_CELL* root = dst->top_ancestor();
      if (root == cell->top_ancestor()) continue;
      std::vector<FPP_LINK*>& links = groups[{link->source_port().id(), link->destination_port().id(), dst->type().id(), root->type().id()}];
      const bool again = std::any_of(links.begin(), links.end(), [&](const FPP_LINK* l) { return l->destination_cell()->top_ancestor() == root; });
      if (!again) links.push_back(link);
    }
    for (const auto& [key, links] : groups) {
      const int needed = static_cast<int>(links.size());
      if (needed < 2) continue;
      const FPP_SYMBOL port = links.front()->source_port();
      const FPP_SYMBOL to_port = links.front()->destination_port();
      const FPP_SYMBOL to_type = links.front()->destination_cell()->type();
      const FPP_SYMBOL root_type = links.front()->destination_cell()->top_ancestor()->type();
      const std::size_t id = keys.try_emplace(key, keys.size()).first->second;
      const auto first = static_cast<uint32_t>(m_reach_groups.size());
      m_reach_groups.push_back({port, to_port, to_type, root_type, id, needed});
      if (m_reach_cells.empty() || m_reach_cells.back().cell != static_cast<uint32_t>(cell->id())) {
        m_reach_cells.push_back({static_cast<uint32_t>(cell->id()), first, first});
      }
      m_reach_cells.back().end = first + 1;
      int best = 0;
      if (cell->location() != nullptr) {
        best = reach_count(cell->location(), port, to_port, to_type, root_type);
        if (best < 0) continue;
      } else {
        std::vector<uint32_t> at{cell->type().id()};
        at.insert(at.end(), key.begin(), key.end());
        BEST& b = cache[at];
        const auto index = m_by_type.find(cell->type());
        if (index == m_by_type.end()) continue;
        const std::vector<FPP_LOCATION*>& locations = index->second.locations;
        while (!b.unbounded && b.best < needed && b.next < locations.size()) {
          const int n = reach_count(locations[b.next++], port, to_port, to_type, root_type);
          if (n < 0) b.unbounded = true;
          b.best = std::max(b.best, n);
        }
        if (b.unbounded) continue;
        best = b.best;
      }
      if (best >= needed) continue;
      std::vector<FPP_CELL*> cells;
      for (const FPP_LINK* l : links) cells.push_back(l->destination_cell());
      FPP_FAILED_CONSTRAINT f;
      f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
      f.cell = cells.back();
      f.detail = FPP_DETAIL_NO_FREE_LOCATION;
      const std::string source = m_module->user_name(cell, false);
      report_count(f, cells,
                   std::to_string(needed) + " instances fed by " + source + " need " + type_text(to_type) + " locations of their own that " +
                       source + " reaches, and " + (cell->location() != nullptr ? "it reaches " : "it reaches at most ") + std::to_string(best) +
                       (cell->location() != nullptr ? " from " + fpp_location_user_name(cell->location()) : std::string()),
                   "");
      return false;
    }
  }
  m_reach_keys = keys.size();
  // The design lists its cells in creation order, which is id order: sorted already, but a
  // lookup must not depend on it.
  std::sort(m_reach_cells.begin(), m_reach_cells.end(), [](const REACH_CELL& a, const REACH_CELL& b) { return a.cell < b.cell; });
  return true;
}

bool PLACER::attempt_reaches_enough() {
  for (FPP_CELL* cell : m_applied) {
    if (cell->location() == nullptr) continue;
    const auto id = static_cast<uint32_t>(cell->id());
    const auto at = std::lower_bound(m_reach_cells.begin(), m_reach_cells.end(), id, [](const REACH_CELL& r, uint32_t c) { return r.cell < c; });
    if (at == m_reach_cells.end() || at->cell != id) continue;
    const FPP_LOCATION* location = cell->location();
    for (uint32_t i = at->begin; i < at->end; ++i) {
      const REACH_GROUP& g = m_reach_groups[i];
      // What a location reaches does not change while the run places: each is walked once.
      const uint64_t at = static_cast<uint64_t>(location->id()) * m_reach_keys + g.key;
      auto it = m_reach_at.find(at);
      if (it == m_reach_at.end()) it = m_reach_at.emplace(at, reach_count(location, g.port, g.to_port, g.to_type, g.root_type)).first;
      if (it->second < 0 || it->second >= g.needed) continue;
      fpp_debug_line("reach short: %s at %s reaches %d of %d", cell->cname(), location->cname(), it->second, g.needed);
      const std::string source = m_module->user_name(cell, false);
      m_pending_reason = std::to_string(g.needed) + " instances fed by " + source + " need " + type_text(g.to_type) +
                         " locations of their own that " + source + " reaches, and it reaches " + std::to_string(it->second) + " from " +
                         fpp_location_user_name(location);
      FPP_FAILED_CONSTRAINT f;
      f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
      f.cell = cell;
      f.detail = FPP_DETAIL_NO_FREE_LOCATION;
      note(STAGE_REQUIREMENT, f);
      return false;
    }
  }
  return true;
}

// The values the cells ask of option resources of one name, against the distinct resources of
// that name their locations offer: each resource takes one value.
bool PLACER::count_settings() {
  struct VALUE {
    std::vector<FPP_CELL*> cells;
    std::unordered_set<const FPP_RESOURCE*> resources;
  };
  std::map<FPP_SYMBOL, std::map<FPP_SYMBOL, VALUE>> by_name;
  // Per (cell type, name, value) of cells outside regions, the resources its locations offer.
  std::map<std::vector<uint32_t>, std::vector<const FPP_RESOURCE*>> offered;
  const auto collect = [](const FPP_LOCATION* l, const FPP_REQUIREMENT& r, std::vector<const FPP_RESOURCE*>& out) {
    for (const FPP_LOCATION::RESOURCE_REF& ref : l->resources()) {
      if (ref.resource->kind() == FPP_RESOURCE::OPTION && ref.resource->name() == r.name && offers(ref.resource, r.value)) out.push_back(ref.resource);
    }
  };
  for (FPP_CELL* cell : m_design->get_cells()) {
    if (cell->location() == nullptr && cluster_fixed(cell)) continue;
    bool regions = false;
    for (const FPP_CELL* a = cell; a != nullptr; a = a->parent()) regions = regions || a->region() != nullptr;
    for (const FPP_REQUIREMENT& r : cell->requirements()) {
      if (r.value.kind() != FPP_VAL::SYMBOL || !r.values.empty()) continue;
      std::vector<const FPP_RESOURCE*> own;
      const std::vector<const FPP_RESOURCE*>* resources = &own;
      if (cell->location() != nullptr) {
        collect(cell->location(), r, own);
      } else {
        const auto index = m_by_type.find(cell->type());
        if (index == m_by_type.end()) continue;
        const std::vector<uint32_t> key{cell->type().id(), r.name.id(), r.value.symbol().id()};
        auto it = regions ? offered.end() : offered.find(key);
        if (it == offered.end()) {
          for (const FPP_LOCATION* l : index->second.locations) {
            if (!regions || in_regions(cell, l)) collect(l, r, own);
          }
          std::sort(own.begin(), own.end());
          own.erase(std::unique(own.begin(), own.end()), own.end());
          if (!regions) it = offered.emplace(key, std::move(own)).first;
        }
        if (it != offered.end()) resources = &it->second;
      }
      // A name no option resource carries is a plain requirement, counted with the sites.
      if (resources->empty() && cell->location() == nullptr) continue;
      VALUE& v = by_name[r.name][r.value.symbol()];
      v.cells.push_back(cell);
      v.resources.insert(resources->begin(), resources->end());
    }
  }
  for (const auto& [name, values] : by_name) {
    if (values.size() < 2) continue;
    std::vector<int> demand;
    std::vector<const VALUE*> value_of;
    std::vector<FPP_SYMBOL> symbol_of;
    std::unordered_map<const FPP_RESOURCE*, int> resource_index;
    std::vector<std::vector<int>> edges;
    for (const auto& [symbol, value] : values) {
      demand.push_back(1);
      value_of.push_back(&value);
      symbol_of.push_back(symbol);
      edges.emplace_back();
      for (const FPP_RESOURCE* r : value.resources) {
        const int at = resource_index.try_emplace(r, static_cast<int>(resource_index.size())).first->second;
        edges.back().push_back(at);
      }
      std::sort(edges.back().begin(), edges.back().end());
    }
    const std::vector<int> capacity(resource_index.size(), 1);
    std::vector<int> short_values;
    std::vector<int> short_resources;
    if (saturates(demand, capacity, edges, short_values, short_resources)) continue;
    std::vector<FPP_CELL*> cells;
    std::vector<std::string> asked;
    for (int i : short_values) {
      const VALUE* v = value_of[static_cast<std::size_t>(i)];
      cells.insert(cells.end(), v->cells.begin(), v->cells.end());
      std::vector<std::string> names;
      for (FPP_CELL* c : v->cells) names.push_back(m_module->user_name(c, false));
      asked.push_back(pcc_user_text(symbol_of[static_cast<std::size_t>(i)]) + " by " + listed(names));
    }
    FPP_FAILED_CONSTRAINT f;
    f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
    f.cell = value_of[static_cast<std::size_t>(short_values.back())]->cells.back();
    f.detail = FPP_DETAIL_REQUIREMENT;
    f.requirement = name;
    f.requirement_value = symbol_of[static_cast<std::size_t>(short_values.back())];
    std::string joined;
    for (const std::string& a : asked) joined += (joined.empty() ? "" : "; ") + a;
    report_count(f, {},
                 std::to_string(short_values.size()) + " settings of " + requirement_text(name) + " are asked for (" + joined + "), and the places they may go have " +
                     std::to_string(short_resources.size()) + ", each of which takes one setting",
                 "");
    return false;
  }
  return true;
}

// A count that fails: the module explains the failure as it would the search's, and the count
// goes with it (the placer's own text when the module has none), naming the instances.
void PLACER::report_count(const FPP_FAILED_CONSTRAINT& failure, const std::vector<FPP_CELL*>& cells, const std::string& reason,
                          const std::string& detail) {
  m_stage = STAGE_REQUIREMENT;
  m_failure = failure;
  m_tried.clear();
  m_count_reason = reason;
  m_count_info.clear();
  if (!cells.empty()) {
    std::vector<std::string> names;
    for (FPP_CELL* c : cells) {
      std::string n = m_module->user_name(c, false);
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(std::move(n));
    }
    m_count_info = "Instances that need one: " + listed(names);
  }
  if (!detail.empty()) m_count_info += (m_count_info.empty() ? "" : ". ") + detail;
  report_failure(failure.cell->top_ancestor());
}

}  // namespace fpp_placer_internal
