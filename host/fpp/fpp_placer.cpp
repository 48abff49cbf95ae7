#include "host/fpp/fpp_placer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_internal.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_module.h"

#define FPP_SOURCE "host/fpp/fpp_placer"

// ---------------------------------------------------------------------------------------------
// Placer

namespace {

// The placer's own message, registered while the library is loaded.
const uint32_t k_placer_msg_ids[] = {170001u, 170004u, 170005u};
const MSG_POST_TYPE k_placer_msg_types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_INFO, MSG_POST_TYPE_ERROR};
const MSG_ID_REGISTRAR k_placer_msg_registrar(k_placer_msg_ids, k_placer_msg_types, 3);

// A location as the user knows it: a location that holds one pin is named by that pin (its one
// I/O pad that is not the negative pad of a pair), as the user assigns pins; a cluster without
// pins that holds one device block (such as a CDR PLL's cluster) by that block; any other
// location by its own name.
std::string location_user_name(const FPP_LOCATION* location) {
  static const FPP_SYMBOL io_pad = FPP_SYMBOL::use("IO_PAD");
  static const FPP_SYMBOL negative_pad = FPP_SYMBOL::use("NEGATIVE_PAD");
  if (location->type() == io_pad) return location->name();
  const FPP_LOCATION* pin = nullptr;
  for (const FPP_LOCATION* pad : location->descendants(io_pad)) {
    if (pad->has_resource(negative_pad)) continue;
    if (pin != nullptr) return location->name();
    pin = pad;
  }
  if (pin != nullptr) return pin->name();
  if (location->payload() != FPP_NO_GID) return location->name();
  const FPP_LOCATION* block = nullptr;
  for (const FPP_LOCATION* inside : location->descendants(FPP_NULL)) {
    if (inside == location || inside->payload() == FPP_NO_GID) continue;
    if (block != nullptr) return location->name();
    block = inside;
  }
  return block != nullptr ? block->name() : location->name();
}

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
  for (std::size_t i = 0; i < once.size() && i < k_shown; ++i) names += (i == 0 ? "" : ", ") + location_user_name(once[i]);
  if (once.size() > k_shown) names += " and " + std::to_string(once.size() - k_shown) + " more";
  MSG_POST* msg = new MSG_I(nullptr);
  msg->fill_args("Locations tried: %1!s!/IFPP_LOCATIONS_TRIED", names.c_str());
  msg->set_id(170004u);
  return msg;
}

}  // namespace

namespace {

// How far a candidate got before it failed; the furthest failure of a cell is the one reported.
// How far a candidate got, in the order in which failures are preferred for the report: a
// location that the cells placed there would share, but for a merge requirement, got further than
// a location that is simply taken.
enum STAGE : int { STAGE_NONE = -1, STAGE_OCCUPIED, STAGE_MERGE, STAGE_REGION, STAGE_REFUSED, STAGE_SHAPE, STAGE_REQUIREMENT, STAGE_ROUTING };

// Cluster matching tries at most this many (cell, location) pairs per candidate.
constexpr int k_match_budget = 20000;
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

bool has_merge_resource(const FPP_LOCATION* location) {
  for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
    if (ref.resource->kind() == FPP_RESOURCE::MERGE) return true;
  }
  return false;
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
  if (!has_merge_resource(location)) return FPP_NULL;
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

class PLACER {
 public:
  PLACER(PCC_MODULE* module, FPP_DEVICE* device, FPP_DESIGN* design, FPP_PLACE_RESULT* result)
      : m_module(module), m_device(device), m_design(design), m_result(result), m_router(*device),
        m_core_routing(FPP_SYMBOL::use("CORE_ROUTING")) {}
  ~PLACER() {
    delete m_refusal;
    delete m_first.refusal;
    delete m_refused.refusal;
  }
  PLACER(const PLACER&) = delete;
  PLACER& operator=(const PLACER&) = delete;

  bool run();
  // A probe run (the constraint propagation's trial) posts nothing and does not tell the module
  // about its moves.
  bool m_probe = false;

 private:
  struct TYPE_INDEX {
    std::vector<FPP_LOCATION*> locations;  // device order
    std::set<std::size_t> free;            // positions of the locations that hold no cell or may merge
  };
  struct RESOURCE_STATE {
    int used = 0;
    FPP_SYMBOL narrowed;  // an option resource's value once a placed cell chose it
    int narrowed_users = 0;
    std::vector<int> excluded;  // a multi-value resource's placed requirements that exclude each value
    std::vector<const FPP_CELL*> users;  // the placed cells that hold it
  };
  struct RESOURCE_USE {
    const FPP_RESOURCE* resource;
    int count;
    bool narrows;
    const FPP_REQUIREMENT* values = nullptr;  // the requirement that narrows a multi-value resource
  };
  struct MARK {
    std::size_t placed;
    std::size_t applied;
  };
  // The depth-first order's stack: a placed cluster and the unplaced clusters its links lead to.
  struct OPEN {
    FPP_CELL* root;
    std::vector<FPP_CELL*> successors;
  };
  // A change to the depth-first stack. Going back to a choice undoes the changes made since it
  // was picked: copying the stack, which grows with the design, at every choice made placement
  // quadratic in the design's size.
  struct OPEN_CHANGE {
    enum KIND : uint8_t { PUSHED, POPPED, FILTERED } kind;
    OPEN entry;  // POPPED: the entry popped; FILTERED: the top entry before its placed successors left it
  };
  // A choice of the search: the cluster, its candidates in the module's order, the next one to
  // try, the length of the depth-first stack's change log when the cluster was picked, and the
  // placed clusters whose places or routes may have made it or the choices after it fail (all of
  // them when the module's answers, which the placer cannot see through, took part).
  struct DECISION {
    FPP_CELL* root = nullptr;
    std::vector<FPP_LOCATION*> candidates;
    std::size_t next = 0;
    std::size_t open_changes = 0;
    std::vector<FPP_CELL*> conflicts;
    bool conflicts_all = false;
    bool narrowed = false;  // the candidates are those its placed links reach
  };
  // The first dead end: what failed and why, and where the clusters placed then were.
  struct FIRST_FAILURE {
    bool set = false;
    FPP_CELL* root = nullptr;
    STAGE stage = STAGE_NONE;
    FPP_FAILED_CONSTRAINT failure;
    std::vector<FPP_LOCATION*> tried;
    MSG_POST* refusal = nullptr;
    std::vector<std::pair<FPP_CELL*, FPP_LOCATION*>> placed;
  };

  bool check_fixed_company();
  bool done(const FPP_CELL* cell) const { return m_done[static_cast<std::size_t>(cell->id())] != 0; }
  int flexibility(FPP_CELL* cell);
  bool offers_requirements(const std::vector<FPP_CELL*>& cells, const FPP_LOCATION* location) const;
  bool pinned_locations(FPP_CELL* cell, std::vector<FPP_LOCATION*>& out) const;
  std::vector<FPP_CELL*> suggestions(FPP_CELL* last) const;
  bool skips_downstream(const FPP_CELL* cell) const;

  // Macrocells: their members are placed one after another, in one transceiver column, nearest
  // the members placed first.
  void index_macrocells(std::size_t ids);
  void count_macrocell_members(const FPP_CELL* root, bool placed);
  FPP_CELL* next_macrocell_member() const;
  // The placed (or pre-placed) members of the root's macrocells that fix its column, and that
  // column (-1: none).
  int macrocell_column(const FPP_CELL* root, std::vector<const FPP_CELL*>& placed) const;
  bool in_macrocell_column(const FPP_CELL* root, const FPP_LOCATION* location) const;
  void keep_near_macrocell(const FPP_CELL* root, std::vector<FPP_LOCATION*>& locations);

  // The search.
  FPP_CELL* pick();
  void restore_open(std::size_t changes);
  void ask_flexibility(FPP_CELL* root);
  void ask_neighbours_flexibility(FPP_CELL* root);
  void candidates(DECISION& d);
  bool reach(FPP_CELL* root, std::vector<FPP_LOCATION*>& out);
  bool try_next(DECISION& d);
  bool try_location(FPP_CELL* cell, FPP_LOCATION* location);
  // The module's quick answer for a cell at a location; a refusal keeps the module's message for
  // the failure report and may have been caused by any earlier choice.
  bool module_accepts(FPP_CELL* cell, FPP_LOCATION* location);
  void consider(FPP_CELL* cell, FPP_LOCATION* location, bool blocks_all, std::vector<FPP_LOCATION*>& out);
  void placed_root(FPP_CELL* root);
  void unplace_root(FPP_CELL* root);
  void block(const FPP_CELL* cell);
  void block_all();
  void snapshot_failure(FIRST_FAILURE& into, FPP_CELL* root);
  bool fail_exhausted();
  bool fail_gave_up();
  void place(FPP_CELL* cell, FPP_LOCATION* location);
  void linked_roots(FPP_CELL* cell, std::vector<FPP_CELL*>& out) const;

  bool attempt(FPP_CELL* root, FPP_LOCATION* location);
  bool place_cell(FPP_CELL* cell, FPP_LOCATION* location);
  bool match_children(FPP_CELL* cell, FPP_LOCATION* location, std::size_t i);
  bool may_hold(const FPP_LOCATION* location, const FPP_CELL* cell) const;
  bool in_regions(const FPP_CELL* cell, const FPP_LOCATION* location) const;
  bool apply_requirements(FPP_CELL* cell, FPP_LOCATION* location);
  void revert_requirements(const FPP_CELL* cell);
  void give_back(const FPP_CELL* cell, const RESOURCE_USE& use);
  // Whether a multi-value resource keeps a value that the requirement accepts with a count of at
  // least 1 once the requirement is placed; and counting (sign 1) or uncounting (-1) the values
  // the requirement excludes.
  bool multivalue_fits(const FPP_RESOURCE* r, const FPP_REQUIREMENT& req);
  void exclude(const FPP_RESOURCE* r, const FPP_REQUIREMENT& req, int sign);
  bool route_attempt(FPP_CELL* root);
  bool route_link(FPP_CELL* root, FPP_LINK* link);
  int net_of(const FPP_CELL* cell, FPP_SYMBOL port);
  MARK mark() const { return {m_placed.size(), m_applied.size()}; }
  void rollback(const MARK& to);
  void undo_attempt();

  void note(STAGE stage, const FPP_FAILED_CONSTRAINT& failure);
  void note(STAGE stage, FPP_CELL* cell, int detail);
  // Notes that the location may not take the cell: a merge conflict naming the merge resource, or
  // a location taken; true for a merge conflict.
  bool note_taken(FPP_CELL* cell, const FPP_LOCATION* location);
  void report_failure(FPP_CELL* cell);
  FPP_CELL* named_cell(FPP_CELL* cell) const;
  std::string own_text(const FPP_FAILED_CONSTRAINT& failure);

  PCC_MODULE* m_module;
  FPP_DEVICE* m_device;
  FPP_DESIGN* m_design;
  FPP_PLACE_RESULT* m_result;
  FPP_ROUTER m_router;
  FPP_SYMBOL m_core_routing;

  std::unordered_map<FPP_SYMBOL, TYPE_INDEX> m_by_type;
  std::vector<std::size_t> m_index_pos;  // a location's position in its type's index, by location id
  // Per cell, by its id (dense in a design): whether its cluster is placed (roots), and the
  // resources its requirements hold.
  std::vector<uint8_t> m_done;
  std::vector<std::vector<RESOURCE_USE>> m_uses;
  std::unordered_map<const FPP_RESOURCE*, RESOURCE_STATE> m_resources;
  // The nets (a source cell's port) by cell id, each cell's few ports in a short list; the
  // source cell of each net. A port of a location with a merge resource is one net whichever of
  // the cells placed there drives it (listed by location id); such a net has no source cell but
  // its location. Whether a location has a merge resource, by location id.
  std::vector<std::vector<std::pair<FPP_SYMBOL, int>>> m_nets;
  std::vector<std::vector<std::pair<FPP_SYMBOL, int>>> m_location_nets;
  std::vector<uint8_t> m_merge_location;
  std::vector<const FPP_CELL*> m_net_cell;
  std::vector<const FPP_LOCATION*> m_net_location;
  int m_net_count = 0;
  std::vector<FPP_RR_NODE*> m_path;         // the router's answer, reused
  std::vector<int> m_blocking_nets;         // the router's blockers, reused
  // Flexibility by cluster shape: the root's type, then per cell with requirements its type and
  // each requirement's name and value. Clusters of one shape outside regions share their count.
  std::map<std::vector<uint32_t>, int> m_flexibility_by_shape;
  mutable std::vector<FPP_CELL*> m_cluster;  // a cluster's cells, reused

  // The order: the roots in design order, each root's index there, its flexibility before the
  // module's adjustment and after its latest one; the unplaced roots by (adjusted flexibility,
  // design order); the depth-first stack.
  std::vector<FPP_CELL*> m_roots;
  std::vector<std::size_t> m_root_index;
  std::vector<int> m_base_flexibility;
  std::vector<int> m_flexibility;
  std::set<std::pair<int, std::size_t>> m_queue;
  std::vector<OPEN> m_open;
  std::vector<OPEN_CHANGE> m_open_changes;
  // Macrocells: each one's member roots (once each, in its order) and how many are placed; by
  // root id the macrocells that hold it; the macrocells begun and not finished.
  std::vector<std::vector<FPP_CELL*>> m_macro_members;
  std::vector<std::size_t> m_macro_placed;
  std::vector<std::vector<std::size_t>> m_macros_of;
  std::set<std::size_t> m_macro_open;

  // The search: its choices, the attempts made and allowed, the first dead end.
  std::vector<DECISION> m_decisions;
  long m_attempts = 0;
  long m_attempt_budget = 0;
  FIRST_FAILURE m_first;
  // The first dead end at which the module refused the cluster every location left to it, with
  // its explanation: when the search runs out, the module's rule is what kept the design out,
  // while the first dead end may be only the search's own order, which it went on to undo.
  FIRST_FAILURE m_refused;
  std::vector<uint32_t> m_order;  // per root id, when the run placed it (0: not placed)
  uint32_t m_placed_count = 0;
  std::vector<uint8_t> m_fixed;   // per cell id: placed before the run
  std::vector<uint32_t> m_stamp;  // per cell id, marks of the conflict sets
  uint32_t m_stamp_now = 0;

  // The current attempt: cells it placed and cells whose requirements it applied (pre-placed
  // cells included), in order, and the links it routed.
  std::vector<FPP_CELL*> m_placed;
  std::vector<FPP_CELL*> m_applied;
  std::vector<FPP_LINK*> m_routed;
  int m_budget = 0;
  FPP_CELL* m_attempt_root = nullptr;  // the root of the cluster being placed
  bool m_refused_inside = false;       // the module refused a cell below the root in this attempt

  // The furthest failure of the cell being placed, the locations tried, the module's last refusal.
  STAGE m_stage = STAGE_NONE;
  FPP_FAILED_CONSTRAINT m_failure;
  std::vector<FPP_LOCATION*> m_tried;
  MSG_POST* m_refusal = nullptr;
  const FPP_CELL* m_fixed_with = nullptr;  // the other cell of a FPP_DETAIL_FIXED_TOGETHER failure
  // The search's own message when it runs out of its budget.
  bool m_gave_up = false;
};

bool PLACER::run() {
  for (FPP_LINK* link : m_design->get_links()) link->set_route({});
  std::size_t location_ids = 0;
  for (const FPP_LOCATION* location : m_device->locations()) location_ids = std::max(location_ids, static_cast<std::size_t>(location->id()) + 1);
  m_index_pos.assign(location_ids, 0);
  m_merge_location.assign(location_ids, 0);
  m_location_nets.resize(location_ids);
  for (FPP_LOCATION* location : m_device->locations()) {
    TYPE_INDEX& index = m_by_type[location->type()];
    m_index_pos[static_cast<std::size_t>(location->id())] = index.locations.size();
    m_merge_location[static_cast<std::size_t>(location->id())] = has_merge_resource(location) ? 1 : 0;
    if (location->get_cells().empty() || m_merge_location[static_cast<std::size_t>(location->id())] != 0) index.free.insert(index.locations.size());
    index.locations.push_back(location);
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
  m_uses.resize(ids);
  m_nets.resize(ids);
  index_macrocells(ids);
  if (!check_fixed_company()) return false;
  m_attempt_budget = cfg_get_int_value("fpp_placer_search_budget", 0);
  if (m_attempt_budget <= 0) m_attempt_budget = k_search_budget + k_search_budget_per_cluster * static_cast<long>(m_roots.size());

  // Fewest candidates first (ties in design order), as the module adjusts each count: every
  // root before anything is placed, then again whenever a cluster linked to it is placed or
  // taken off.
  for (std::size_t i = 0; i < m_roots.size(); ++i) {
    const auto id = static_cast<std::size_t>(m_roots[i]->id());
    m_root_index[id] = i;
    m_base_flexibility[id] = flexibility(m_roots[i]);
  }
  for (FPP_CELL* root : m_roots) ask_flexibility(root);

  std::size_t left = m_roots.size();
  while (left != 0) {
    DECISION d;
    d.root = pick();
    d.open_changes = m_open_changes.size();
    m_stage = STAGE_NONE;
    m_failure = FPP_FAILED_CONSTRAINT();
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
      if (target == 0) return fail_exhausted();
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
      restore_open(e.open_changes);
      m_stage = STAGE_NONE;
      m_failure = FPP_FAILED_CONSTRAINT();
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
    std::vector<FPP_LOCATION*> near;
    if (reach(cell, near)) {
      d.narrowed = true;
      for (FPP_LOCATION* l : near) consider(cell, l, false, out);
    } else {
      // Every free location of the type: the others are taken, by clusters the search cannot
      // tell apart cheaply.
      if (index.free.size() < index.locations.size()) {
        note(STAGE_OCCUPIED, cell, FPP_DETAIL_NO_FREE_LOCATION);
        block_all();
      }
      for (std::size_t pos : index.free) consider(cell, index.locations[pos], true, out);
    }
  }
  if (out.empty()) return;
  std::vector<FPP_LOCATION*> before = out;
  m_module->sort_locations(cell, out);
  std::vector<FPP_LOCATION*> after = out;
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
  const std::vector<FPP_CELL*> cells = m_cluster;
  std::unordered_map<const FPP_LOCATION*, std::size_t> hits;
  std::size_t links = 0;
  std::vector<const FPP_RR_NODE*> stack;
  std::unordered_set<const FPP_RR_NODE*> seen;
  std::vector<FPP_LOCATION*> above;
  for (const FPP_CELL* c : cells) {
    for (const FPP_LINK* link : c->links()) {
      if (links == k_reach_links) break;
      const bool from_here = link->source_cell() == c;
      const FPP_CELL* other = from_here ? link->destination_cell() : link->source_cell();
      if (other->location() == nullptr || other->top_ancestor() == root || !done(other->top_ancestor())) continue;
      const FPP_RR_NODE* start = other->location()->rr_node(from_here ? link->destination_port() : link->source_port());
      if (start == nullptr) continue;
      const FPP_SYMBOL port = from_here ? link->source_port() : link->destination_port();
      stack.assign(1, start);
      seen.clear();
      seen.insert(start);
      std::unordered_set<const FPP_LOCATION*> found;
      bool too_far = false;
      while (!stack.empty() && !too_far) {
        const FPP_RR_NODE* n = stack.back();
        stack.pop_back();
        for (const FPP_RR_NODE* next : from_here ? n->fanin() : n->fanout()) {
          if (!seen.insert(next).second) continue;
          if (seen.size() > k_reach_nodes) {
            too_far = true;
            break;
          }
          if (next->location() == nullptr) {
            stack.push_back(next);
          } else if (next->port() == port && next->location()->type() == c->type()) {
            above.clear();
            next->location()->get_ancestors_with_type(root->type(), above);
            found.insert(above.begin(), above.end());
          }
        }
      }
      if (too_far) continue;
      ++links;
      for (const FPP_LOCATION* l : found) ++hits[l];
    }
  }
  if (links == 0) return false;
  for (const auto& [l, n] : hits) {
    if (n == links) out.push_back(const_cast<FPP_LOCATION*>(l));
  }
  std::sort(out.begin(), out.end(), [this](const FPP_LOCATION* a, const FPP_LOCATION* b) {
    return m_index_pos[static_cast<std::size_t>(a->id())] < m_index_pos[static_cast<std::size_t>(b->id())];
  });
  return true;
}

// Tries the choice's candidates from its next on until one places (the cluster and its routes);
// false when none is left or the search's budget is spent.
bool PLACER::try_next(DECISION& d) {
  FPP_CELL* cell = d.root;
  while (d.next < d.candidates.size()) {
    if (++m_attempts > m_attempt_budget) {
      m_gave_up = true;
      return false;
    }
    FPP_LOCATION* location = d.candidates[d.next++];
    if (try_location(cell, location)) return true;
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
          !in_regions(cell, location) || !in_macrocell_column(cell, location)) {
        continue;
      }
      ++shown;
      ++m_attempts;
      if (try_location(cell, location)) return true;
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
bool PLACER::try_location(FPP_CELL* cell, FPP_LOCATION* location) {
  m_tried.push_back(location);
  if (!module_accepts(cell, location)) return false;
  if (!attempt(cell, location)) return false;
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

void PLACER::snapshot_failure(FIRST_FAILURE& into, FPP_CELL* root) {
  into.set = true;
  into.root = root;
  into.stage = m_stage;
  into.failure = m_failure;
  into.tried = m_tried;
  into.refusal = m_refusal;
  m_refusal = nullptr;
  for (const DECISION& d : m_decisions) {
    if (d.root != root) into.placed.emplace_back(d.root, d.root->location());
  }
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
  for (const auto& [root, location] : shown.placed) {
    if (!attempt(root, location)) MSG_INTERNAL_ERROR::report("a cluster cannot return to its location: " + root->name(), "FPP", FPP_SOURCE, __LINE__);
    const auto id = static_cast<std::size_t>(root->id());
    m_done[id] = 1;
    m_order[id] = ++m_placed_count;
  }
  m_stage = shown.stage;
  m_failure = shown.failure;
  m_tried = shown.tried;
  delete m_refusal;
  m_refusal = shown.refusal;
  shown.refusal = nullptr;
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
  message->fill_args("Placement gave up on %1!s! after %2!d! attempts: the design may still have a legal placement/EFPP_GAVE_UP", name.c_str(),
                     static_cast<int>(m_attempt_budget));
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

// Places or unplaces a cell, keeping the index of free locations.
void PLACER::place(FPP_CELL* cell, FPP_LOCATION* location) {
  FPP_LOCATION* from = cell->location();
  m_design->place(cell, location);
  for (const FPP_LOCATION* l : {static_cast<const FPP_LOCATION*>(from), static_cast<const FPP_LOCATION*>(location)}) {
    if (l == nullptr) continue;
    auto it = m_by_type.find(l->type());
    if (it == m_by_type.end()) continue;
    const std::size_t pos = m_index_pos[static_cast<std::size_t>(l->id())];
    if (l->get_cells().empty() || has_merge_resource(l)) {
      it->second.free.insert(pos);
    } else {
      it->second.free.erase(pos);
    }
  }
}

// Cells placed before the run stay where they are (location assignments, an earlier round): two
// of them on one location that may not hold both fail the later one in design order, naming the
// other, before anything is placed.
bool PLACER::check_fixed_company() {
  for (FPP_CELL* cell : m_design->get_cells()) {
    const FPP_LOCATION* location = cell->location();
    if (location == nullptr || location->get_cells().size() < 2) continue;
    for (const FPP_CELL* other : location->get_cells()) {
      if (other->id() >= cell->id() || (has_merge_resource(location) && merge_compatible(cell, other, location))) continue;
      m_stage = STAGE_SHAPE;
      m_failure = FPP_FAILED_CONSTRAINT();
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
bool PLACER::offers_requirements(const std::vector<FPP_CELL*>& cells, const FPP_LOCATION* location) const {
  std::vector<FPP_LOCATION*> spots;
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

// ---------------------------------------------------------------------------------------------
// Macrocells

// The member roots of every macrocell of two or more clusters (a member is placed with its
// cluster, so a member's root stands for it).
void PLACER::index_macrocells(std::size_t ids) {
  m_macros_of.assign(ids, {});
  for (const FPP_MACROCELL* macrocell : m_design->get_macrocells()) {
    std::vector<FPP_CELL*> members;
    for (FPP_CELL* cell : macrocell->children()) {
      FPP_CELL* root = cell->top_ancestor();
      if (std::find(members.begin(), members.end(), root) == members.end()) members.push_back(root);
    }
    if (members.size() < 2) continue;
    for (const FPP_CELL* root : members) m_macros_of[static_cast<std::size_t>(root->id())].push_back(m_macro_members.size());
    m_macro_members.push_back(std::move(members));
  }
  m_macro_placed.assign(m_macro_members.size(), 0);
}

// A macrocell is open while some but not all of its members are placed.
void PLACER::count_macrocell_members(const FPP_CELL* root, bool placed) {
  for (const std::size_t m : m_macros_of[static_cast<std::size_t>(root->id())]) {
    std::size_t& count = m_macro_placed[m];
    count = placed ? count + 1 : count - 1;
    if (count == 0 || count == m_macro_members[m].size()) {
      m_macro_open.erase(m);
    } else {
      m_macro_open.insert(m);
    }
  }
}

// The first unplaced member of the first open macrocell, or null.
FPP_CELL* PLACER::next_macrocell_member() const {
  if (m_macro_open.empty()) return nullptr;
  for (FPP_CELL* member : m_macro_members[*m_macro_open.begin()]) {
    if (!done(member)) return member;
  }
  return nullptr;
}

int PLACER::macrocell_column(const FPP_CELL* root, std::vector<const FPP_CELL*>& placed) const {
  placed.clear();
  int column = -1;
  for (const std::size_t m : m_macros_of[static_cast<std::size_t>(root->id())]) {
    for (const FPP_CELL* member : m_macro_members[m]) {
      const FPP_LOCATION* at = member->location();
      const bool fixed = m_fixed[static_cast<std::size_t>(member->id())] != 0;
      if (member == root || (!done(member) && !fixed) || at == nullptr || !at->has_exact_coordinate()) continue;
      if (column == -1) column = at->x();
      if (at->x() == column && std::find(placed.begin(), placed.end(), member) == placed.end()) placed.push_back(member);
    }
  }
  return column;
}

bool PLACER::in_macrocell_column(const FPP_CELL* root, const FPP_LOCATION* location) const {
  if (m_macros_of[static_cast<std::size_t>(root->id())].empty() || !location->has_exact_coordinate()) return true;
  std::vector<const FPP_CELL*> placed;
  const int column = macrocell_column(root, placed);
  return column == -1 || location->x() == column;
}

// Once members of the root's macrocells are placed, its candidates are those in their column (a
// location without a coordinate lies in every column), nearest their rows first; equal distances
// keep the module's order. What the column leaves out, the placed members left out.
void PLACER::keep_near_macrocell(const FPP_CELL* root, std::vector<FPP_LOCATION*>& locations) {
  if (m_macros_of[static_cast<std::size_t>(root->id())].empty()) return;
  std::vector<const FPP_CELL*> placed;
  const int column = macrocell_column(root, placed);
  if (column == -1) return;
  const std::size_t before = locations.size();
  std::erase_if(locations, [&](const FPP_LOCATION* l) { return l->has_exact_coordinate() && l->x() != column; });
  if (locations.size() < before) {
    note(STAGE_REGION, const_cast<FPP_CELL*>(root), FPP_DETAIL_MACROCELL);
    for (const FPP_CELL* member : placed) block(member);
  }
  std::vector<std::pair<int, std::size_t>> keys;
  keys.reserve(locations.size());
  for (std::size_t i = 0; i < locations.size(); ++i) {
    int distance = std::numeric_limits<int>::max();
    if (locations[i]->has_exact_coordinate()) {
      for (const FPP_CELL* member : placed) distance = std::min(distance, std::abs(locations[i]->y() - member->location()->y()));
    }
    keys.emplace_back(distance, i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FPP_LOCATION*> sorted;
  sorted.reserve(locations.size());
  for (const auto& key : keys) sorted.push_back(locations[key.second]);
  locations.swap(sorted);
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

bool PLACER::attempt(FPP_CELL* root, FPP_LOCATION* location) {
  m_placed.clear();
  m_applied.clear();
  m_routed.clear();
  m_budget = k_match_budget;
  m_attempt_root = root;
  m_refused_inside = false;
  if (!place_cell(root, location) || !route_attempt(root)) {
    undo_attempt();
    return false;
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
  const std::vector<FPP_CELL*>& children = cell->children();
  if (i == children.size()) return true;
  FPP_CELL* child = children[i];
  std::vector<FPP_LOCATION*> candidates;
  if (child->location() != nullptr) {
    std::vector<FPP_LOCATION*> above;
    child->location()->get_ancestors_with_type(location->type(), above);
    if (std::find(above.begin(), above.end(), location) != above.end()) candidates.push_back(child->location());
  } else {
    location->get_descendants(child->type(), candidates);
  }
  for (FPP_LOCATION* candidate : candidates) {
    const MARK before = mark();
    if (place_cell(child, candidate) && match_children(cell, location, i + 1)) return true;
    rollback(before);
    if (m_budget < 0) break;
  }
  // Whatever stopped the children (company, regions), the cluster does not fit here; a child the
  // module refused is reported as that refusal.
  if (!m_refused_inside) note(STAGE_SHAPE, cell, FPP_DETAIL_CLUSTER_SHAPE);
  return false;
}

bool PLACER::may_hold(const FPP_LOCATION* location, const FPP_CELL* cell) const {
  bool merging = false;
  for (const FPP_CELL* other : location->get_cells()) {
    if (other == cell) continue;
    if (!merging && !has_merge_resource(location)) return false;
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
      // The cells that hold the resources of the name here.
      for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
        if (ref.resource->name() != req.name) continue;
        const auto held = m_resources.find(ref.resource);
        if (held == m_resources.end()) continue;
        for (const FPP_CELL* user : held->second.users) block(user);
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
  m_uses[static_cast<std::size_t>(cell->id())] = std::move(uses);
  return true;
}

void PLACER::revert_requirements(const FPP_CELL* cell) {
  std::vector<RESOURCE_USE>& uses = m_uses[static_cast<std::size_t>(cell->id())];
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
  const bool merged = location != nullptr && (at < m_merge_location.size() ? m_merge_location[at] != 0 : has_merge_resource(location));
  if (merged && at >= m_location_nets.size()) m_location_nets.resize(at + 1);
  std::vector<std::pair<FPP_SYMBOL, int>>& nets = merged ? m_location_nets[at] : m_nets[static_cast<std::size_t>(cell->id())];
  for (const auto& [p, net] : nets) {
    if (p == port) return net;
  }
  nets.emplace_back(port, m_net_count);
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
    // The clusters whose routes hold the nodes it could not pass, and the link's other end.
    for (const int blocking : m_blocking_nets) {
      if (const FPP_LOCATION* at = m_net_location[static_cast<std::size_t>(blocking)]) {
        for (const FPP_CELL* cell : at->get_cells()) block(cell);
      } else {
        block(m_net_cell[static_cast<std::size_t>(blocking)]);
      }
    }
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

void PLACER::note(STAGE stage, const FPP_FAILED_CONSTRAINT& failure) {
  if (stage <= m_stage) return;
  m_stage = stage;
  m_failure = failure;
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
  std::string type;
  if (!m_module->user_type(f.cell->type(), &type)) type = f.cell->type().text();
  switch (f.detail) {
    case FPP_DETAIL_REQUIREMENT:
      return "no free location of type " + type + " offers its requirement " + f.requirement.text() +
             (f.requirement_value ? "=" + f.requirement_value.text() : std::string());
    case FPP_DETAIL_NO_FREE_LOCATION:
      return "no free location of type " + type;
    case FPP_DETAIL_REGION:
      return "no free location of type " + type + " lies in its region";
    case FPP_DETAIL_MODULE_REFUSED:
      return "the placement module refused every location of type " + type;
    case FPP_DETAIL_CLUSTER_SHAPE:
      return "its cluster does not fit any location of type " + type;
    case FPP_DETAIL_MERGE_CONFLICT:
      return "no location of type " + type + " can hold it with the cells placed there: they differ in the requirement " +
             f.requirement.text();
    case FPP_DETAIL_MACROCELL:
      return "no free location of type " + type + " lies in the column of the cells of its macrocell";
    case FPP_DETAIL_FIXED_TOGETHER:
      return "it and " + m_module->user_name(const_cast<FPP_CELL*>(m_fixed_with), true) + " are both fixed to " +
             location_user_name(f.cell->location()) + ", which cannot hold both";
    case FPP_DETAIL_RESTRICTED:
      return std::string("cannot route ") + f.link->cname() + ": only nodes its port restrictions exclude lead there";
    case FPP_DETAIL_NO_PORT_NODE:
      return std::string("cannot route ") + f.link->cname() + ": a location has no routing node for the port";
    default:
      return std::string("cannot route ") + f.link->cname();
  }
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
  FPP_MSG_OVERRIDE override;
  m_module->user_error(m_failure, override);
  if (override.message != nullptr) {
    if (MSG_POST* tried = make_locations_tried_msg(m_failure.tried_locations)) override.message->add_msg(tried);
    override.message->post();
    delete override.message;
  } else if (!override.suppress_placer_text) {
    MSG_POST* message = new MSG_E(nullptr);
    const std::string name = m_module->user_name(named_cell(m_failure.cell), true);
    const std::string reason = own_text(m_failure);
    message->fill_args("Can't place %1!s!: %2!s!/EFPP_CANT_PLACE", name.c_str(), reason.c_str());
    message->set_id(170001u);
    if (m_refusal != nullptr) message->add_msg(m_refusal);
    m_refusal = nullptr;
    if (MSG_POST* tried = make_locations_tried_msg(m_failure.tried_locations)) message->add_msg(tried);
    message->post();
    delete message;
  }
  bool handled = false;
  if (MSG_POST* signal = m_module->user_error_port_signal(m_failure.cell, 0, &handled)) {
    signal->post();
    delete signal;
  }
  if (m_result != nullptr) {
    m_result->failed = true;
    m_result->failure = m_failure;
    m_result->failed_cell = cell->name();
    m_result->failed_cell_user_name = m_module->user_name(named_cell(cell), true);
  }
}

}  // namespace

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
