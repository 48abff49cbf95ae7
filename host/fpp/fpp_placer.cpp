// The placer's entry points and its search: the order in which clusters are placed, their
// candidates, the choices and going back to one; constraint propagation's trial run.
#include "host/fpp/fpp_placer.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_internal.h"
#include "host/fpp/fpp_placer_internal.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_module.h"

#define FPP_SOURCE "host/fpp/fpp_placer"

// ---------------------------------------------------------------------------------------------
// Placer

namespace fpp_placer_internal {

// The search's budget: this many candidate attempts, and this many more per cluster.
constexpr long k_search_budget = 20000;
constexpr long k_search_budget_per_cluster = 200;
// A link's reach (the locations a placed end's node leads to) is looked for through at most this
// many routing nodes; a link that leads further does not narrow the candidates. The bound keeps
// the look-up's cost from growing with the device: a control-plane bonding line runs past every
// channel of the device (two nodes a channel), and walking it for each bonded channel made the
// placement of a design quadratic in the device's size. The links that do narrow (transmit
// clocks, reference clocks, duplex partners) reach their locations through a few dozen nodes.
constexpr std::size_t k_reach_nodes = 256;
// The placed links whose reach narrows a cluster's candidates.
constexpr std::size_t k_reach_links = 4;
// At the first dead end, the free locations beyond a narrowed cluster's reach that are tried
// (as many as the failure message shows), among at most this many looked at.
constexpr std::size_t k_shown_beyond = 8;
constexpr std::size_t k_batch_beyond = 64;
// A cluster that finds locations of its type taken blocks the clusters there when they are at
// most this many (else every earlier choice), so that the cost stays bounded per choice.
constexpr std::size_t k_blocked_taken = 64;
// Learned conflicts kept, and the most clusters one may name: a longer one is seldom met again.
constexpr std::size_t k_nogoods = 4096;
constexpr std::size_t k_nogood_clusters = 16;
// The arrangements of a cluster's cells below one location that a choice tries; past them what
// else might fit there is not known, so every earlier choice may have blocked the cluster.
constexpr std::size_t k_arrangements = 64;

bool PLACER::run() {
  for (FPP_LINK* link : m_design->get_links()) link->set_route({});
  std::size_t location_ids = 0;
  for (const FPP_LOCATION* location : m_device->locations()) location_ids = std::max(location_ids, static_cast<std::size_t>(location->id()) + 1);
  m_index_pos.assign(location_ids, 0);
  m_merge_location.assign(location_ids, 0);
  m_location_last_net.assign(location_ids, -1);
  for (FPP_LOCATION* location : m_device->locations()) {
    TYPE_INDEX& index = m_by_type[location->type()];
    m_index_pos[static_cast<std::size_t>(location->id())] = static_cast<uint32_t>(index.locations.size());
    m_merge_location[static_cast<std::size_t>(location->id())] = location->has_merge_resource() ? 1 : 0;
    if (location->get_cells().empty() || m_merge_location[static_cast<std::size_t>(location->id())] != 0) {
      index.free.insert(index.locations.size());
    } else {
      index.taken.insert(index.locations.size());
    }
    index.locations.push_back(location);
  }
  for (auto& [type, index] : m_by_type) {
    index.free.fit(index.locations.size());
    index.taken.fit(index.locations.size());
  }

  std::size_t ids = 0;
  for (FPP_CELL* cell : m_design->get_cells()) {
    if (cell->parent() == nullptr) m_roots.push_back(cell);
    ids = std::max(ids, static_cast<std::size_t>(cell->id()) + 1);
  }
  m_done.assign(ids, 0);
  m_order.assign(ids, 0);
  m_fixed.assign(ids, 0);
  m_stamp.assign(ids, 0);
  m_root_index.assign(ids, 0);
  m_base_flexibility.assign(ids, 0);
  m_flexibility.assign(ids, 0);
  for (FPP_CELL* cell : m_design->get_cells()) m_fixed[static_cast<std::size_t>(cell->id())] = cell->location() != nullptr ? 1 : 0;
  m_use_slot.assign(ids, -1);
  m_cell_last_net.assign(ids, -1);
  index_macrocells(ids);
  if (!check_fixed_company()) return false;
  if (!check_counts()) return false;
  m_attempt_budget = cfg_get_int_value("fpp_placer_search_budget", 0);
  if (m_attempt_budget <= 0) m_attempt_budget = k_search_budget + k_search_budget_per_cluster * static_cast<long>(m_roots.size());

  // Fewest candidates first (ties in design order), as the module adjusts each count: every
  // root before anything is placed, then again whenever a cluster linked to it is placed or
  // taken off.
  for (std::size_t i = 0; i < m_roots.size(); ++i) {
    const auto id = static_cast<std::size_t>(m_roots[i]->id());
    m_root_index[id] = static_cast<uint32_t>(i);
    m_base_flexibility[id] = flexibility(m_roots[i]);
  }
  for (FPP_CELL* root : m_roots) ask_flexibility(root);

  // Every placed cluster keeps its choice: the stack reaches the roots' count.
  m_decisions.reserve(m_roots.size());
  std::size_t left = m_roots.size();
  while (left != 0) {
    DECISION d;
    d.root = pick();
    d.open_changes = static_cast<uint32_t>(m_open_changes.size());
    m_stage = STAGE_NONE;
    m_failure = FPP_FAILED_CONSTRAINT();
    m_holders.clear();
    m_reason.clear();
    m_tried.clear();
    delete m_refusal;
    m_refusal = nullptr;
    m_decisions.push_back(std::move(d));
    candidates(m_decisions.back());
    // Until a choice holds: a cluster that finds no location goes back to the most recent choice
    // that may have blocked it, which tries its next candidate.
    while (!try_next(m_decisions.back())) {
      const bool refused = m_stage == STAGE_REFUSED && m_refusal != nullptr;
      if (!m_first.set) {
        snapshot_failure(m_first, m_decisions.back().root);
      } else if (refused && !m_refused.set) {
        snapshot_failure(m_refused, m_decisions.back().root);
      }
      if (m_gave_up) return fail_gave_up();
      learn(m_decisions.back());
      FIRST_FAILURE handed = explained(m_decisions.back());
      DECISION failed = std::move(m_decisions.back());
      m_decisions.pop_back();
      ++m_stamp_now;
      for (const FPP_CELL* c : failed.conflicts) m_stamp[static_cast<std::size_t>(c->id())] = m_stamp_now;
      std::size_t target = m_decisions.size();
      while (target > 0) {
        const DECISION& e = m_decisions[target - 1];
        if (failed.conflicts_all || m_stamp[static_cast<std::size_t>(e.root->id())] == m_stamp_now) break;
        --target;
      }
      if (target == 0) return !failed.conflicts_all && !failed.order_dependent ? fail_proved(handed) : fail_exhausted();
      while (m_decisions.size() > target) {
        unplace_root(m_decisions.back().root);
        ++left;
        m_decisions.pop_back();
      }
      DECISION& e = m_decisions.back();
      unplace_root(e.root);
      ++left;
      for (FPP_CELL* c : failed.conflicts) {
        if (c != e.root && std::find(e.conflicts.begin(), e.conflicts.end(), c) == e.conflicts.end()) e.conflicts.push_back(c);
      }
      e.conflicts_all = e.conflicts_all || failed.conflicts_all;
      e.order_dependent = e.order_dependent || failed.order_dependent;
      if (e.handed == nullptr || handed.stage > e.handed->stage) e.handed = std::make_unique<FIRST_FAILURE>(std::move(handed));
      restore_open(e.open_changes);
      m_stage = STAGE_NONE;
      m_failure = FPP_FAILED_CONSTRAINT();
      m_holders.clear();
      m_reason.clear();
      m_tried.clear();
      delete m_refusal;
      m_refusal = nullptr;
    }
    --left;
  }
  if (m_result != nullptr) {
    m_result->placed = true;
    for (const FPP_LINK* link : m_design->get_links()) m_result->links_routed += link->route().empty() ? 0 : 1;
  }
  return true;
}

// The next cluster: the next unplaced member of a macrocell begun; else one that a link from the
// most recent placed cluster with unplaced successors leads to (the module may name another),
// else the least flexible left.
FPP_CELL* PLACER::pick() {
  if (FPP_CELL* member = next_macrocell_member()) return member;
  while (!m_open.empty()) {
    OPEN& top = m_open.back();
    const auto placed = [this](const FPP_CELL* c) { return done(c); };
    if (std::any_of(top.successors.begin(), top.successors.end(), placed)) {
      m_open_changes.push_back({OPEN_CHANGE::FILTERED, top});
      std::erase_if(top.successors, placed);
    }
    FPP_CELL* hint = m_module->next_cell_to_place(top.root, top.successors);
    if (hint != nullptr && hint->is_alive() && hint->design() == m_design && !done(hint->top_ancestor())) return hint->top_ancestor();
    if (!top.successors.empty()) return top.successors.front();
    m_open_changes.push_back({OPEN_CHANGE::POPPED, std::move(top)});
    m_open.pop_back();
  }
  FPP_ASSERT(!m_queue.empty(), FPP_SOURCE);
  return m_roots[m_queue.begin()->second];
}

// Puts the depth-first stack back as it was when its change log was `changes` long.
void PLACER::restore_open(std::size_t changes) {
  while (m_open_changes.size() > changes) {
    OPEN_CHANGE& change = m_open_changes.back();
    switch (change.kind) {
      case OPEN_CHANGE::PUSHED:
        m_open.pop_back();
        break;
      case OPEN_CHANGE::POPPED:
        m_open.push_back(std::move(change.entry));
        break;
      case OPEN_CHANGE::FILTERED:
        m_open.back() = std::move(change.entry);
        break;
    }
    m_open_changes.pop_back();
  }
}

// Asks the module for an unplaced root's flexibility and files it in the queue.
void PLACER::ask_flexibility(FPP_CELL* root) {
  const auto id = static_cast<std::size_t>(root->id());
  m_queue.erase({m_flexibility[id], m_root_index[id]});
  if (done(root)) return;
  int f = m_base_flexibility[id];
  m_module->adjust_flexibility(root, f);
  m_flexibility[id] = f;
  m_queue.emplace(f, m_root_index[id]);
}

// The unplaced roots that links join to the cluster are asked again: its placement may change
// what the module makes of them.
void PLACER::ask_neighbours_flexibility(FPP_CELL* root) {
  m_cluster.clear();
  root->get_descendants(FPP_NULL, m_cluster);
  std::vector<FPP_CELL*> others;
  for (const FPP_CELL* c : m_cluster) {
    for (const FPP_LINK* link : c->links()) {
      FPP_CELL* other = (link->source_cell() == c ? link->destination_cell() : link->source_cell())->top_ancestor();
      if (other != root && !done(other) && std::find(others.begin(), others.end(), other) == others.end()) others.push_back(other);
    }
  }
  for (FPP_CELL* other : others) ask_flexibility(other);
}

// The cluster's candidates: the locations above its pre-placed cell when it has one; else the
// free locations of its type in its regions, in device order, only those that each placed
// cluster it links to can reach through the routing when it links to any. The module orders
// the whole list and may leave candidates out, but not add one or name one twice.
void PLACER::candidates(DECISION& d) {
  FPP_CELL* cell = d.root;
  std::vector<FPP_LOCATION*>& out = d.candidates;
  if (!pinned_locations(cell, out)) {
    auto it = m_by_type.find(cell->type());
    if (it == m_by_type.end()) return;
    TYPE_INDEX& index = it->second;
    if (reach(cell, m_near)) {
      d.narrowed = true;
      for (FPP_LOCATION* l : m_near) consider(cell, l, false, out);
    } else {
      // Every free location of the type: the clusters on the others that could take it keep
      // it out of them (when there are many, every earlier choice may have).
      if (!index.taken.empty()) {
        note(STAGE_OCCUPIED, cell, FPP_DETAIL_NO_FREE_LOCATION);
        if (index.taken.size() > k_blocked_taken) {
          block_all();
        } else {
          m_cluster.clear();
          cell->get_descendants(FPP_NULL, m_cluster);
          const std::vector<FPP_CELL*> cells = m_cluster;
          for (std::size_t pos : index.taken) {
            const FPP_LOCATION* at = index.locations[pos];
            if (!in_regions(cell, at) || !offers_requirements(cells, at)) continue;
            for (const FPP_CELL* other : at->get_cells()) block(other);
          }
        }
      }
      for (std::size_t pos : index.free) consider(cell, index.locations[pos], true, out);
    }
  }
  if (out.empty()) return;
  std::vector<FPP_LOCATION*>& before = m_sort_before;
  std::vector<FPP_LOCATION*>& after = m_sort_after;
  before.assign(out.begin(), out.end());
  m_module->sort_locations(cell, out);
  after.assign(out.begin(), out.end());
  auto by_id = [](const FPP_LOCATION* a, const FPP_LOCATION* b) { return a->id() < b->id(); };
  std::sort(before.begin(), before.end(), by_id);
  std::sort(after.begin(), after.end(), by_id);
  if (std::adjacent_find(after.begin(), after.end()) != after.end() ||
      !std::includes(before.begin(), before.end(), after.begin(), after.end(), by_id)) {
    MSG_INTERNAL_ERROR::report("sort_locations changed the set of candidate locations of " + cell->name(), "FPP", FPP_SOURCE, __LINE__);
  }
  // What the module left out it left out for reasons of its own, which the search cannot see.
  if (after.size() < before.size()) block_all();
  keep_near_macrocell(cell, out);
}

// A free location of the cluster's type that may take it (company, regions) is a candidate; what
// holds one that may not blocks the cluster (when it cannot be told, every earlier choice does).
void PLACER::consider(FPP_CELL* cell, FPP_LOCATION* location, bool blocks_all, std::vector<FPP_LOCATION*>& out) {
  if (!may_hold(location, cell)) {
    // A location refused for its company's merge requirements was tried with the cell's own.
    if (note_taken(cell, location)) m_tried.push_back(location);
    if (blocks_all) block_all();
    for (const FPP_CELL* other : location->get_cells()) block(other);
  } else if (!in_regions(cell, location)) {
    note(STAGE_REGION, cell, FPP_DETAIL_REGION);
  } else {
    out.push_back(location);
  }
}

// The locations of the root's type that the routing joins to the placed clusters it links to:
// for each link to a placed cluster (a few), from the placed end's port node through nodes
// without a location (down the fan-outs from a source, up the fan-ins to a destination) to the
// nodes of the link's port on this side, whose locations' ancestors of the root's type may take
// it. Only locations every such link reaches, in device order. False when no link narrows the
// candidates (none placed, or one leads too far).
bool PLACER::reach(FPP_CELL* root, std::vector<FPP_LOCATION*>& out) {
  out.clear();
  m_cluster.clear();
  root->get_descendants(FPP_NULL, m_cluster);
  m_walk_cells.assign(m_cluster.begin(), m_cluster.end());
  // Each link's locations once each; a location every link reaches shows as many times.
  m_walk_hits.clear();
  std::size_t links = 0;
  for (const FPP_CELL* c : m_walk_cells) {
    for (const FPP_LINK* link : c->links()) {
      if (links == k_reach_links) break;
      const bool from_here = link->source_cell() == c;
      const FPP_CELL* other = from_here ? link->destination_cell() : link->source_cell();
      if (other->location() == nullptr || other->top_ancestor() == root || !done(other->top_ancestor())) continue;
      const FPP_RR_NODE* start = other->location()->rr_node(from_here ? link->destination_port() : link->source_port());
      if (start == nullptr) continue;
      const FPP_SYMBOL port = from_here ? link->source_port() : link->destination_port();
      m_walk_stack.assign(1, start);
      m_walk_seen.clear();
      m_walk_seen.insert(start);
      m_walk_found.clear();
      bool too_far = false;
      while (!m_walk_stack.empty() && !too_far) {
        const FPP_RR_NODE* n = m_walk_stack.back();
        m_walk_stack.pop_back();
        for (const FPP_RR_NODE* next : from_here ? n->fanin() : n->fanout()) {
          if (!m_walk_seen.insert(next)) continue;
          if (m_walk_seen.size() > k_reach_nodes) {
            too_far = true;
            break;
          }
          if (next->location() == nullptr) {
            m_walk_stack.push_back(next);
          } else if (next->port() == port && next->location()->type() == c->type()) {
            m_walk_above.clear();
            next->location()->get_ancestors_with_type(root->type(), m_walk_above);
            m_walk_found.insert(m_walk_found.end(), m_walk_above.begin(), m_walk_above.end());
          }
        }
      }
      if (too_far) continue;
      ++links;
      std::sort(m_walk_found.begin(), m_walk_found.end());
      m_walk_hits.insert(m_walk_hits.end(), m_walk_found.begin(), std::unique(m_walk_found.begin(), m_walk_found.end()));
    }
  }
  if (links == 0) return false;
  std::sort(m_walk_hits.begin(), m_walk_hits.end());
  for (auto it = m_walk_hits.begin(); it != m_walk_hits.end();) {
    const auto run_end = std::upper_bound(it, m_walk_hits.end(), *it);
    if (static_cast<std::size_t>(run_end - it) == links) out.push_back(const_cast<FPP_LOCATION*>(*it));
    it = run_end;
  }
  std::sort(out.begin(), out.end(), [this](const FPP_LOCATION* a, const FPP_LOCATION* b) {
    return m_index_pos[static_cast<std::size_t>(a->id())] < m_index_pos[static_cast<std::size_t>(b->id())];
  });
  return true;
}

// Tries the choice's candidates from its next on until one places (the cluster and its routes),
// each in its arrangements one after another, beginning with the one after the arrangement that
// placed last; false when none is left or the search's budget is spent.
bool PLACER::try_next(DECISION& d) {
  FPP_CELL* cell = d.root;
  while (d.more_arrangements || d.next < d.candidates.size()) {
    if (++m_attempts > m_attempt_budget) {
      m_gave_up = true;
      return false;
    }
    FPP_LOCATION* location = nullptr;
    if (d.more_arrangements) {
      location = d.candidates[d.next - 1];
      ++d.arrangement;
    } else {
      location = d.candidates[d.next++];
      d.arrangement = 0;
    }
    const bool placed = try_location(cell, location, d.arrangement);
    // A cluster of one cell has one arrangement.
    d.more_arrangements = m_arranged && !cell->children().empty();
    if (d.more_arrangements && d.arrangement + 1 >= k_arrangements) {
      d.more_arrangements = false;
      block_all();
    }
    if (placed) return true;
  }
  // At the first dead end, a cluster whose candidates were narrowed to what its placed links
  // reach is also tried on a few free locations beyond them (their routes fail), so that the
  // failure reported names what stood in the way and the locations the user would think of. A
  // merge conflict at the locations reached already names it: the cells there and the
  // requirement on which they differ.
  if (!m_first.set && d.narrowed && !m_gave_up && m_stage != STAGE_MERGE) {
    const TYPE_INDEX& index = m_by_type.at(cell->type());
    // The batch is taken before any is tried: a try takes its location out of the free set and
    // puts it back, which would leave an iterator into the set dangling.
    std::vector<FPP_LOCATION*> batch;
    for (auto it = index.free.begin(); it != index.free.end() && batch.size() < k_batch_beyond; ++it) batch.push_back(index.locations[*it]);
    std::size_t shown = 0;
    for (FPP_LOCATION* location : batch) {
      if (shown >= k_shown_beyond) break;
      if (std::find(d.candidates.begin(), d.candidates.end(), location) != d.candidates.end() || !may_hold(location, cell) ||
          !in_regions(cell, location) || !fits_macrocell(cell, location)) {
        continue;
      }
      ++shown;
      ++m_attempts;
      if (try_location(cell, location, 0)) return true;
    }
  }
  // The placed clusters it links to fix where its routes can go.
  std::vector<FPP_CELL*> neighbours;
  linked_roots(cell, neighbours);
  for (const FPP_CELL* n : neighbours) block(n);
  if (d.candidates.empty() && m_stage == STAGE_NONE) note(STAGE_OCCUPIED, cell, FPP_DETAIL_NO_FREE_LOCATION);
  return false;
}

// One candidate: the module's quick answer, then the cluster with its routes.
bool PLACER::try_location(FPP_CELL* cell, FPP_LOCATION* location, std::size_t arrangement) {
  m_arranged = false;
  // A later arrangement is tried as things stood when the module accepted the first one.
  if (arrangement == 0) {
    m_tried.push_back(location);
    if (!module_accepts(cell, location)) return false;
  }
  if (!attempt(cell, location, arrangement)) return false;
  placed_root(cell);
  return true;
}

bool PLACER::module_accepts(FPP_CELL* cell, FPP_LOCATION* location) {
  int cost = 0;
  MSG_POST* message = nullptr;
  if (!m_module->can_likely_place(cell, location, &cost, &message)) {
    if (message != nullptr) {
      delete m_refusal;
      m_refusal = message;
    }
    note(STAGE_REFUSED, cell, FPP_DETAIL_MODULE_REFUSED);
    block_all();
    return false;
  }
  delete message;
  return true;
}

void PLACER::placed_root(FPP_CELL* root) {
  const auto id = static_cast<std::size_t>(root->id());
  m_done[id] = 1;
  m_order[id] = ++m_placed_count;
  m_queue.erase({m_flexibility[id], m_root_index[id]});
  count_macrocell_members(root, true);
  ask_neighbours_flexibility(root);
  m_open.push_back({root, suggestions(root)});
  m_open_changes.push_back({OPEN_CHANGE::PUSHED, {}});
}

// Adds the cluster of a placed cell to the conflicts of the choice being tried.
void PLACER::block(const FPP_CELL* cell) {
  if (m_decisions.empty()) return;
  DECISION& d = m_decisions.back();
  FPP_CELL* root = cell->top_ancestor();
  if (root == d.root || !done(root)) return;
  if (std::find(d.conflicts.begin(), d.conflicts.end(), root) == d.conflicts.end()) d.conflicts.push_back(root);
}

void PLACER::block_all() {
  if (!m_decisions.empty()) m_decisions.back().conflicts_all = true;
}

void PLACER::order_dependent() {
  if (!m_decisions.empty()) m_decisions.back().order_dependent = true;
}

// A choice that ran out of candidates for reasons that rest on where its conflicts' clusters are
// teaches that no placement keeps them all there.
void PLACER::learn(const DECISION& failed) {
  if (failed.conflicts_all || failed.order_dependent || failed.conflicts.size() > k_nogood_clusters || m_nogoods.size() >= k_nogoods) return;
  if (failed.conflicts.empty()) return;
  NOGOOD n;
  n.dead_end = explained(failed);
  for (FPP_CELL* root : failed.conflicts) {
    m_cluster.clear();
    root->get_descendants(FPP_NULL, m_cluster);
    for (const FPP_CELL* c : m_cluster) n.cells.emplace_back(c, c->location());
    m_nogoods_of[root].push_back(m_nogoods.size());
  }
  m_nogoods.push_back(std::move(n));
}

PLACER::FIRST_FAILURE PLACER::explained(const DECISION& failed) const {
  FIRST_FAILURE f;
  if (failed.handed != nullptr) {
    f = *failed.handed;
  } else {
    f.set = true;
    f.root = failed.root;
    f.stage = m_stage;
    f.failure = m_failure;
    f.holders = m_holders;
    f.reason = m_reason;
    f.tried = m_tried;
    for (FPP_CELL* root : failed.conflicts) f.placed.emplace_back(root, root->location());
    std::sort(f.placed.begin(), f.placed.end(), [this](const auto& a, const auto& b) {
      return m_order[static_cast<std::size_t>(a.first->id())] < m_order[static_cast<std::size_t>(b.first->id())];
    });
    record_layout(f);
  }
  f.refusal = nullptr;
  return f;
}

// The learned conflict that the cluster just put in place completes (every cell of its
// clusters where it was), if any; the other clusters it names block the choice.
const PLACER::NOGOOD* PLACER::repeated_conflict(const FPP_CELL* root) {
  const auto of = m_nogoods_of.find(root);
  if (of == m_nogoods_of.end()) return nullptr;
  for (const std::size_t i : of->second) {
    NOGOOD& n = m_nogoods[i];
    if (!std::all_of(n.cells.begin(), n.cells.end(), [](const auto& at) { return at.first->location() == at.second; })) continue;
    for (const auto& [member, location] : n.dead_end.placed) block(member);
    return &n;
  }
  return nullptr;
}

// Cells placed before the run stay where they are (location assignments, an earlier round): two
// of them on one location that may not hold both fail the later one in design order, naming the
// other, before anything is placed.
bool PLACER::check_fixed_company() {
  for (FPP_CELL* cell : m_design->get_cells()) {
    const FPP_LOCATION* location = cell->location();
    if (location == nullptr || location->get_cells().size() < 2) continue;
    for (const FPP_CELL* other : location->get_cells()) {
      if (other->id() >= cell->id() || (location->has_merge_resource() && merge_compatible(cell, other, location))) continue;
      m_stage = STAGE_SHAPE;
      m_failure = FPP_FAILED_CONSTRAINT();
      m_holders.clear();
      m_reason.clear();
      m_failure.cell = cell;
      m_failure.detail = FPP_DETAIL_FIXED_TOGETHER;
      m_fixed_with = other;
      report_failure(cell->top_ancestor());
      return false;
    }
  }
  return true;
}

// How many locations the cluster could go to: those of its type above a pre-placed cell of it,
// else those of its type (in its regions) where every cell's requirements name resources that the
// location or one of its descendants of the cell's type offers. Units in use are not counted, so
// the bound does not change while the run places; a location that lacks a required resource can
// never take the cluster and would make it look more flexible than it is.
int PLACER::flexibility(FPP_CELL* cell) {
  std::vector<FPP_LOCATION*> pinned;
  if (pinned_locations(cell, pinned)) return static_cast<int>(pinned.size());
  auto it = m_by_type.find(cell->type());
  if (it == m_by_type.end()) return 0;
  bool regions = false;
  for (const FPP_CELL* a = cell; a != nullptr; a = a->parent()) regions = regions || a->region() != nullptr;
  std::vector<FPP_CELL*> cells;
  cell->get_descendants(FPP_NULL, cells);
  std::vector<uint32_t> shape{cell->type().id()};
  for (const FPP_CELL* c : cells) {
    if (c->requirements().empty()) continue;
    shape.push_back(c->type().id());
    for (const FPP_REQUIREMENT& r : c->requirements()) {
      shape.insert(shape.end(), {r.name.id(), static_cast<uint32_t>(r.value.kind()), r.value.symbol().id(), static_cast<uint32_t>(r.value.int_value())});
    }
  }
  const std::vector<FPP_LOCATION*>& locations = it->second.locations;
  if (shape.size() == 1 && !regions) return static_cast<int>(locations.size());
  if (!regions) {
    auto cached = m_flexibility_by_shape.find(shape);
    if (cached != m_flexibility_by_shape.end()) return cached->second;
  }
  const int count = static_cast<int>(std::count_if(locations.begin(), locations.end(), [&](const FPP_LOCATION* l) {
    return (!regions || in_regions(cell, l)) && offers_requirements(cells, l);
  }));
  if (!regions) m_flexibility_by_shape.emplace(std::move(shape), count);
  return count;
}

// Whether each of the cluster's cells that has requirements finds, on the location or a
// descendant of its type, a resource of every required name that offers the required value.
bool PLACER::offers_requirements(std::span<FPP_CELL* const> cells, const FPP_LOCATION* location) const {
  std::vector<FPP_LOCATION*>& spots = m_spots;
  for (const FPP_CELL* c : cells) {
    if (c->requirements().empty()) continue;
    spots.clear();
    location->get_descendants(c->type(), spots);
    const bool found = std::any_of(spots.begin(), spots.end(), [&](const FPP_LOCATION* spot) {
      return std::all_of(c->requirements().begin(), c->requirements().end(), [&](const FPP_REQUIREMENT& req) {
        return std::any_of(spot->resources().begin(), spot->resources().end(), [&](const FPP_LOCATION::RESOURCE_REF& ref) {
          return ref.resource->name() == req.name && (ref.resource->kind() == FPP_RESOURCE::MERGE || offers(ref.resource, req.value));
        });
      });
    });
    if (!found) return false;
  }
  return true;
}

// A cluster with a pre-placed cell may only go where that cell already is: the locations of the
// cluster's type above the first pre-placed cell. False when no cell of it is placed.
bool PLACER::pinned_locations(FPP_CELL* cell, std::vector<FPP_LOCATION*>& out) const {
  m_cluster.clear();
  cell->get_descendants(FPP_NULL, m_cluster);
  for (const FPP_CELL* c : m_cluster) {
    if (c->location() == nullptr) continue;
    c->location()->get_ancestors_with_type(cell->type(), out);
    return true;
  }
  return false;
}

bool PLACER::skips_downstream(const FPP_CELL* cell) const {
  for (const FPP_CELL* a = cell; a != nullptr; a = a->parent()) {
    if (fpp_directive_type2bool_get(m_design, FPP_PLACER::DFS_SKIP_DOWNSTREAM, a->type())) return true;
  }
  return false;
}

// The unplaced clusters that links leaving the cluster just placed lead to, in link order: the
// depth-first ordering's next steps.
std::vector<FPP_CELL*> PLACER::suggestions(FPP_CELL* last) const {
  std::vector<FPP_CELL*> out;
  m_cluster.clear();
  last->get_descendants(FPP_NULL, m_cluster);
  for (FPP_CELL* cell : m_cluster) {
    if (skips_downstream(cell)) continue;
    for (FPP_LINK* link : cell->links()) {
      if (link->source_cell() != cell) continue;
      FPP_CELL* top = link->destination_cell()->top_ancestor();
      if (!done(top) && std::find(out.begin(), out.end(), top) == out.end()) out.push_back(top);
    }
  }
  return out;
}

// The clusters that this run placed which links join to the cluster, the most recently placed
// first.
void PLACER::linked_roots(FPP_CELL* cell, std::vector<FPP_CELL*>& out) const {
  out.clear();
  m_cluster.clear();
  cell->get_descendants(FPP_NULL, m_cluster);
  for (const FPP_CELL* c : m_cluster) {
    for (const FPP_LINK* link : c->links()) {
      FPP_CELL* other = (link->source_cell() == c ? link->destination_cell() : link->source_cell())->top_ancestor();
      if (other == cell || !done(other) || m_order[static_cast<std::size_t>(other->id())] == 0) continue;
      if (std::find(out.begin(), out.end(), other) == out.end()) out.push_back(other);
    }
  }
  std::sort(out.begin(), out.end(), [this](const FPP_CELL* a, const FPP_CELL* b) {
    return m_order[static_cast<std::size_t>(a->id())] > m_order[static_cast<std::size_t>(b->id())];
  });
}

// Takes a placed cluster off the device: its routes, resources and the cells the run placed
// (the module is told of each move); cells placed before the run stay. The module is asked
// again for its flexibility and its unplaced neighbours'.
void PLACER::unplace_root(FPP_CELL* root) {
  std::vector<FPP_CELL*> cells;
  root->get_descendants(FPP_NULL, cells);
  for (FPP_CELL* cell : cells) {
    for (FPP_LINK* link : cell->links()) {
      if (link->route().empty()) continue;
      m_router.release(net_of(link->source_cell(), link->source_port()), link->route());
      link->set_route({});
    }
  }
  int freed = 0;
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
    FPP_CELL* cell = *it;
    revert_requirements(cell);
    FPP_LOCATION* location = cell->location();
    if (location == nullptr || m_fixed[static_cast<std::size_t>(cell->id())] != 0) continue;
    if (!m_probe) m_module->move(cell, location, nullptr);
    place(cell, nullptr);
    ++freed;
  }
  if (m_result != nullptr) m_result->cells_placed -= freed;
  const auto id = static_cast<std::size_t>(root->id());
  m_done[id] = 0;
  m_order[id] = 0;
  count_macrocell_members(root, false);
  ask_flexibility(root);
  ask_neighbours_flexibility(root);
}

}  // namespace fpp_placer_internal

using fpp_placer_internal::PLACER;

bool fpp_place_design(PCC_MODULE* module, FPP_PLACE_RESULT* result) {
  FPP_ASSERT(module != nullptr, FPP_SOURCE);
  return fpp_place_design(module, module->get_fpp_device(), module->get_fpp_design(), result);
}

bool fpp_place_design(PCC_MODULE* module, FPP_DEVICE* device, FPP_DESIGN* design, FPP_PLACE_RESULT* result) {
  FPP_ASSERT(module != nullptr && device != nullptr && design != nullptr, FPP_SOURCE);
  if (result != nullptr) *result = FPP_PLACE_RESULT();
  PLACER placer(module, device, design, result);
  return placer.run();
}

// Each (type, effective region) is checked once against the locations of the type, so the cost
// is the design's cells plus, per distinct key, the locations of its type; then one trial run of
// the placer.
bool fpp_propagate_constraints(FPP_DESIGN* design, FPP_DEVICE* device, bool /*verbose*/) {
  FPP_ASSERT(design != nullptr && device != nullptr, FPP_SOURCE);
  if (cfg_is_on("host_refuse_constraint_propagation")) return false;
  // The boxes of the cell and its ancestors; a location fits when it lies in all of them.
  const auto boxes_of = [](const FPP_CELL* cell) {
    std::vector<FPP_BBOX> boxes;
    for (const FPP_CELL* a = cell; a != nullptr; a = a->parent()) {
      if (a->region() != nullptr) boxes.push_back(a->region()->box);
    }
    return boxes;
  };
  const auto inside = [](const std::vector<FPP_BBOX>& boxes, const FPP_LOCATION* location) {
    if (!location->has_exact_coordinate()) return true;
    for (const FPP_BBOX& b : boxes) {
      if (!b.contains(location->x(), location->y())) return false;
    }
    return true;
  };
  std::map<FPP_SYMBOL, std::vector<FPP_LOCATION*>> by_type;
  std::set<std::pair<FPP_SYMBOL, std::vector<std::array<int, 4>>>> checked;
  for (const FPP_CELL* cell : design->get_cells()) {
    const std::vector<FPP_BBOX> boxes = boxes_of(cell);
    if (cell->location() != nullptr) {
      if (cell->location()->type() != cell->type() || !inside(boxes, cell->location())) return false;
      continue;
    }
    if (boxes.empty()) continue;
    std::vector<std::array<int, 4>> key;
    for (const FPP_BBOX& b : boxes) key.push_back({b.x1, b.y1, b.x2, b.y2});
    if (!checked.emplace(cell->type(), key).second) continue;
    auto it = by_type.find(cell->type());
    if (it == by_type.end()) it = by_type.emplace(cell->type(), device->get_locations(cell->type())).first;
    bool any = false;
    for (const FPP_LOCATION* location : it->second) {
      if (inside(boxes, location)) {
        any = true;
        break;
      }
    }
    if (!any) return false;
  }
  // Then the placer itself, as a trial under a checkpoint that is undone: the constraints pass
  // when it finds a placement (the stand-in's placer is deterministic, so the run after the
  // propagation finds the same one).
  PCC_MODULE* module = PCC_MODULE_MANAGER::get()->find_module_of(design);
  if (module == nullptr) return true;
  FPP_MEMENTO_MANAGER* memento = FPP_MEMENTO_MANAGER::get_instance();
  const int handle = memento->checkpoint();
  bool placed = false;
  {
    PLACER probe(module, device, design, nullptr);
    probe.m_probe = true;
    placed = probe.run();
  }
  memento->undo(handle);
  for (FPP_LINK* link : design->get_links()) link->set_route({});
  return placed;
}
