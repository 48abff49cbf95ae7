#include "host/fpp/fpp_placer.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_internal.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_module.h"

#define FPP_SOURCE "host/fpp/fpp_placer"

// ---------------------------------------------------------------------------------------------
// Router

namespace {
// The stamp bit of a settled node.
constexpr uint32_t k_settled = 0x80000000u;
}  // namespace

FPP_ROUTER::FPP_ROUTER(const FPP_DEVICE& device) : m_device(device) {}

// Copies what searches read of the device's nodes; nets already committed stay.
void FPP_ROUTER::load() {
  const std::vector<FPP_RR_NODE*>& nodes = m_device.rr_nodes();
  m_nodes.resize(nodes.size());
  m_first_fanout.assign(nodes.size() + 1, 0);
  m_fanout.clear();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const FPP_RR_NODE* node = nodes[i];
    NODE_STATE& st = m_nodes[i];
    st.base_cost = static_cast<uint16_t>(node->base_cost());
    st.capacity = node->capacity();
    st.located = node->location() != nullptr;
    st.attributed = !node->attributes().empty();
    m_first_fanout[i] = static_cast<int32_t>(m_fanout.size());
    for (const FPP_RR_NODE* next : node->fanout()) m_fanout.push_back(next->id());
  }
  m_first_fanout[nodes.size()] = static_cast<int32_t>(m_fanout.size());
}

bool FPP_ROUTER::has_room(const FPP_RR_NODE* node, int net) const {
  const auto id = static_cast<std::size_t>(node->id());
  if (id >= m_nodes.size() || m_nodes[id].net == -1) return node->capacity() > 0;
  const NODE_STATE& st = m_nodes[id];
  if (st.net == net) return true;
  if (st.more != 0) {
    for (const USE& u : m_more_nets.at(node->id())) {
      if (u.net == net) return true;
    }
  }
  return 1 + st.more < node->capacity();
}

bool FPP_ROUTER::usable(int32_t id, int net, const std::vector<FPP_SYMBOL>& avoid) const {
  const NODE_STATE& st = m_nodes[id];
  if (st.net == -1 ? st.capacity <= 0 : !has_room(m_device.rr_nodes()[id], net)) return false;
  if (st.attributed) {
    for (FPP_SYMBOL a : avoid) {
      if (m_device.rr_nodes()[id]->has_attribute(a)) return false;
    }
  }
  return true;
}

bool FPP_ROUTER::find(const FPP_RR_NODE* from, const FPP_RR_NODE* to, int net, const std::vector<FPP_SYMBOL>& avoid,
                      const FPP_RR_NODE* via, std::vector<FPP_RR_NODE*>& path) {
  path.clear();
  if (via == nullptr || via == from || via == to) return search(from, to, net, avoid, path);
  std::vector<FPP_RR_NODE*> tail;
  if (!search(from, via, net, avoid, path) || !search(via, to, net, avoid, tail)) {
    path.clear();
    return false;
  }
  path.insert(path.end(), tail.begin() + 1, tail.end());
  return true;
}

bool FPP_ROUTER::search(const FPP_RR_NODE* from, const FPP_RR_NODE* to, int net, const std::vector<FPP_SYMBOL>& avoid,
                        std::vector<FPP_RR_NODE*>& path) {
  const std::vector<FPP_RR_NODE*>& nodes = m_device.rr_nodes();
  if (m_nodes.size() != nodes.size()) load();
  const int32_t origin = from->id();
  const int32_t goal = to->id();
  if (!usable(origin, net, avoid) || !usable(goal, net, avoid)) return false;
  if (from == to) {
    path.push_back(const_cast<FPP_RR_NODE*>(from));
    return true;
  }
  if (++m_search == k_settled) {  // the stamps wrapped: start them again
    for (NODE_STATE& st : m_nodes) st.stamp = 0;
    m_search = 1;
  }
  const uint32_t settled = m_search | k_settled;
  // Least total cost first; ties by node id, so that routes do not vary between runs.
  auto later = [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a > b; };
  m_heap.clear();
  NODE_STATE& start = m_nodes[origin];
  start.stamp = m_search;
  start.cost = 0;
  start.prev = -1;
  m_heap.emplace_back(0, origin);
  bool reached = false;
  while (!m_heap.empty()) {
    std::pop_heap(m_heap.begin(), m_heap.end(), later);
    const auto [cost, id] = m_heap.back();
    m_heap.pop_back();
    NODE_STATE& st = m_nodes[id];
    if (st.stamp == settled || cost != st.cost) continue;
    st.stamp = settled;
    if (id == goal) {
      reached = true;
      break;
    }
    for (int32_t k = m_first_fanout[id]; k < m_first_fanout[id + 1]; ++k) {
      const int32_t next = m_fanout[k];
      NODE_STATE& n = m_nodes[next];
      // Only free routing nodes lie between the two ports.
      if (next != goal && (n.located || !usable(next, net, avoid))) continue;
      const int32_t c = cost + n.base_cost;
      if ((n.stamp & ~k_settled) != m_search) {
        n.stamp = m_search;
      } else if (n.stamp == settled || c >= n.cost) {
        continue;
      }
      n.cost = c;
      n.prev = id;
      m_heap.emplace_back(c, next);
      std::push_heap(m_heap.begin(), m_heap.end(), later);
    }
  }
  if (!reached) return false;
  const std::size_t first = path.size();
  for (int32_t id = goal; id != -1; id = m_nodes[id].prev) path.push_back(nodes[id]);
  std::reverse(path.begin() + static_cast<std::ptrdiff_t>(first), path.end());
  return true;
}

void FPP_ROUTER::commit(int net, const std::vector<FPP_RR_NODE*>& path) {
  if (m_nodes.size() != m_device.rr_nodes().size()) load();
  for (const FPP_RR_NODE* node : path) {
    NODE_STATE& st = m_nodes[node->id()];
    if (st.net == -1 || st.net == net) {
      st.net = net;
      ++st.refs;
      continue;
    }
    std::vector<USE>& more = m_more_nets[node->id()];
    auto it = std::find_if(more.begin(), more.end(), [net](const USE& u) { return u.net == net; });
    if (it != more.end()) {
      ++it->refs;
    } else {
      more.push_back({net, 1});
      ++st.more;
    }
  }
}

void FPP_ROUTER::release(int net, const std::vector<FPP_RR_NODE*>& path) {
  for (const FPP_RR_NODE* node : path) {
    NODE_STATE& st = m_nodes[node->id()];
    if (st.net == net) {
      if (--st.refs > 0) continue;
      st.net = -1;
      if (st.more == 0) continue;
      // The first further net takes the node's own slot.
      std::vector<USE>& more = m_more_nets.at(node->id());
      st.net = more.front().net;
      st.refs = more.front().refs;
      more.erase(more.begin());
      --st.more;
      continue;
    }
    std::vector<USE>& more = m_more_nets.at(node->id());
    auto it = std::find_if(more.begin(), more.end(), [net](const USE& u) { return u.net == net; });
    FPP_ASSERT(it != more.end(), FPP_SOURCE);
    if (--it->refs == 0) {
      more.erase(it);
      --st.more;
    }
  }
}

void FPP_ROUTER::clear() {
  for (NODE_STATE& st : m_nodes) {
    st.net = -1;
    st.refs = 0;
    st.more = 0;
  }
  m_more_nets.clear();
}

const std::vector<FPP_RR_NODE*>& fpp_get_route(const FPP_LINK* link) {
  FPP_ASSERT(link != nullptr, FPP_SOURCE);
  return link->route();
}

// ---------------------------------------------------------------------------------------------
// Placer

namespace {

// The placer's own message, registered while the library is loaded.
const uint32_t k_placer_msg_ids[] = {170001u, 170004u};
const MSG_POST_TYPE k_placer_msg_types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_INFO};
const MSG_ID_REGISTRAR k_placer_msg_registrar(k_placer_msg_ids, k_placer_msg_types, 2);

// A location as the user knows it: a location that holds one pin is named by that pin (its one
// I/O pad that is not the negative pad of a pair), as the user assigns pins; any other location
// by its own name.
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
  return pin != nullptr ? pin->name() : location->name();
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
enum STAGE : int { STAGE_NONE = -1, STAGE_OCCUPIED, STAGE_REGION, STAGE_REFUSED, STAGE_SHAPE, STAGE_REQUIREMENT, STAGE_ROUTING };

// Candidates are offered to the module in batches of this many locations, in device order.
constexpr std::size_t k_batch = 64;
// Cluster matching tries at most this many (cell, location) pairs per candidate.
constexpr int k_match_budget = 20000;
// A cluster that does not place moves clusters it links to: the most recently placed few, each
// to at most a few other locations, through at most this many links (each move may in turn move
// the moved cluster's own neighbours). Each try looks at one batch of candidates.
constexpr int k_move_depth = 2;
constexpr std::size_t k_moved_neighbours = 2;
constexpr int k_moves_per_neighbour = 4;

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

class PLACER {
 public:
  PLACER(PCC_MODULE* module, FPP_DEVICE* device, FPP_DESIGN* design, FPP_PLACE_RESULT* result)
      : m_module(module), m_device(device), m_design(design), m_result(result), m_router(*device),
        m_core_routing(FPP_SYMBOL::use("CORE_ROUTING")) {}
  ~PLACER() { delete m_refusal; }
  PLACER(const PLACER&) = delete;
  PLACER& operator=(const PLACER&) = delete;

  bool run();

 private:
  struct TYPE_INDEX {
    std::vector<FPP_LOCATION*> locations;  // device order
    std::size_t cursor = 0;                // locations before it are full for good
    bool by_y = false;                     // every location has coordinates, y never falls
  };
  struct RESOURCE_STATE {
    int used = 0;
    FPP_SYMBOL narrowed;  // an option resource's value once a placed cell chose it
    int narrowed_users = 0;
  };
  struct RESOURCE_USE {
    const FPP_RESOURCE* resource;
    int count;
    bool narrows;
  };
  struct MARK {
    std::size_t placed;
    std::size_t applied;
  };

  bool check_fixed_company();
  bool done(const FPP_CELL* cell) const { return m_done[static_cast<std::size_t>(cell->id())] != 0; }
  int flexibility(FPP_CELL* cell);
  bool offers_requirements(const std::vector<FPP_CELL*>& cells, const FPP_LOCATION* location) const;
  bool pinned_locations(FPP_CELL* cell, std::vector<FPP_LOCATION*>& out) const;
  std::vector<FPP_CELL*> suggestions(FPP_CELL* last) const;
  bool skips_downstream(const FPP_CELL* cell) const;

  bool place_root(FPP_CELL* cell);
  bool place_moving_neighbours(FPP_CELL* cell, int depth);
  void linked_roots(FPP_CELL* cell, std::vector<FPP_CELL*>& out) const;
  void unplace_root(FPP_CELL* root);
  void restore_journal(std::size_t mark);
  bool excluded(const FPP_LOCATION* location) const;
  bool collect_batch(TYPE_INDEX& index, std::size_t& pos, std::size_t end, FPP_CELL* cell, std::vector<FPP_LOCATION*>& batch);
  std::size_t start_near_neighbour(const TYPE_INDEX& index, FPP_CELL* cell);
  bool try_batch(FPP_CELL* cell, std::vector<FPP_LOCATION*>& batch);
  bool attempt(FPP_CELL* root, FPP_LOCATION* location);
  bool place_cell(FPP_CELL* cell, FPP_LOCATION* location);
  bool match_children(FPP_CELL* cell, FPP_LOCATION* location, std::size_t i);
  bool may_hold(const FPP_LOCATION* location, const FPP_CELL* cell) const;
  bool in_regions(const FPP_CELL* cell, const FPP_LOCATION* location) const;
  bool apply_requirements(FPP_CELL* cell, FPP_LOCATION* location);
  void revert_requirements(const FPP_CELL* cell);
  void give_back(const RESOURCE_USE& use);
  bool route_attempt(FPP_CELL* root);
  bool route_link(FPP_CELL* root, FPP_LINK* link);
  int net_of(const FPP_CELL* cell, FPP_SYMBOL port);
  MARK mark() const { return {m_placed.size(), m_applied.size()}; }
  void rollback(const MARK& to);
  void undo_attempt();

  void note(STAGE stage, const FPP_FAILED_CONSTRAINT& failure);
  void note(STAGE stage, FPP_CELL* cell, int detail);
  void report_failure(FPP_CELL* cell);
  std::string own_text(const FPP_FAILED_CONSTRAINT& failure);

  PCC_MODULE* m_module;
  FPP_DEVICE* m_device;
  FPP_DESIGN* m_design;
  FPP_PLACE_RESULT* m_result;
  FPP_ROUTER m_router;
  FPP_SYMBOL m_core_routing;

  std::unordered_map<FPP_SYMBOL, TYPE_INDEX> m_by_type;
  // Per cell, by its id (dense in a design): whether its cluster is placed (roots), and the
  // resources its requirements hold.
  std::vector<uint8_t> m_done;
  std::vector<std::vector<RESOURCE_USE>> m_uses;
  std::unordered_map<const FPP_RESOURCE*, RESOURCE_STATE> m_resources;
  // The nets (a source cell's port) by cell id, each cell's few ports in a short list.
  std::vector<std::vector<std::pair<FPP_SYMBOL, int>>> m_nets;
  int m_net_count = 0;
  std::vector<FPP_RR_NODE*> m_path;         // the router's answer, reused
  // Flexibility by cluster shape: the root's type, then per cell with requirements its type and
  // each requirement's name and value. Clusters of one shape outside regions share their count.
  std::map<std::vector<uint32_t>, int> m_flexibility_by_shape;
  mutable std::vector<FPP_CELL*> m_cluster;  // a cluster's cells, reused

  // The current attempt: cells it placed and cells whose requirements it applied (pre-placed
  // cells included), in order, and the links it routed.
  std::vector<FPP_CELL*> m_placed;
  std::vector<FPP_CELL*> m_applied;
  std::vector<FPP_LINK*> m_routed;
  int m_budget = 0;

  // Clusters moved to let a cluster place: per root id the order in which the run placed it
  // (0: not placed, or pre-placed and never moved); per cell id whether it was placed before the
  // run. While a cluster is retried, the locations it may not take again and how many batches
  // of candidates a try may look at.
  std::vector<uint32_t> m_order;
  uint32_t m_placed_count = 0;
  std::vector<uint8_t> m_fixed;
  std::vector<FPP_LOCATION*> m_excluded;
  std::size_t m_batch_limit = SIZE_MAX;
  std::vector<std::size_t> m_index_pos;
  std::vector<std::pair<FPP_CELL*, FPP_LOCATION*>> m_journal;  // clusters moved, and from where  // a location's position in its type's index, by location id

  // The furthest failure of the cell being placed, the locations tried, the module's last refusal.
  STAGE m_stage = STAGE_NONE;
  FPP_FAILED_CONSTRAINT m_failure;
  std::vector<FPP_LOCATION*> m_tried;
  MSG_POST* m_refusal = nullptr;
  const FPP_CELL* m_fixed_with = nullptr;  // the other cell of a FPP_DETAIL_FIXED_TOGETHER failure
};

bool PLACER::run() {
  for (FPP_LINK* link : m_design->get_links()) link->set_route({});
  for (FPP_LOCATION* location : m_device->locations()) m_by_type[location->type()].locations.push_back(location);

  std::vector<FPP_CELL*> roots;
  std::size_t ids = 0;
  for (FPP_CELL* cell : m_design->get_cells()) {
    if (cell->parent() == nullptr) roots.push_back(cell);
    ids = std::max(ids, static_cast<std::size_t>(cell->id()) + 1);
  }
  m_done.assign(ids, 0);
  m_order.assign(ids, 0);
  m_fixed.assign(ids, 0);
  for (FPP_CELL* cell : m_design->get_cells()) m_fixed[static_cast<std::size_t>(cell->id())] = cell->location() != nullptr ? 1 : 0;
  std::size_t location_ids = 0;
  for (const FPP_LOCATION* location : m_device->locations()) location_ids = std::max(location_ids, static_cast<std::size_t>(location->id()) + 1);
  m_index_pos.assign(location_ids, 0);
  for (auto& [type, index] : m_by_type) {
    index.by_y = true;
    for (std::size_t i = 0; i < index.locations.size(); ++i) {
      const FPP_LOCATION* l = index.locations[i];
      m_index_pos[static_cast<std::size_t>(l->id())] = i;
      if (!l->has_exact_coordinate() || (i > 0 && l->y() < index.locations[i - 1]->y())) index.by_y = false;
    }
  }
  m_uses.resize(ids);
  m_nets.resize(ids);
  if (!check_fixed_company()) return false;
  // Fewest candidates first (ties in design order); the module may adjust each count once.
  std::vector<std::pair<int, std::size_t>> order;
  order.reserve(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    int f = flexibility(roots[i]);
    m_module->adjust_flexibility(roots[i], f);
    order.emplace_back(f, i);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // Depth first: the next cluster is one that a link from the most recent placed cluster with
  // unplaced successors leads to (the module may name another), else the least flexible left.
  struct OPEN {
    FPP_CELL* root;
    std::vector<FPP_CELL*> successors;
  };
  std::vector<OPEN> open;
  std::size_t next = 0;
  std::size_t left = roots.size();
  while (left != 0) {
    FPP_CELL* cell = nullptr;
    while (cell == nullptr && !open.empty()) {
      OPEN& top = open.back();
      std::erase_if(top.successors, [this](const FPP_CELL* c) { return done(c); });
      FPP_CELL* hint = m_module->next_cell_to_place(top.root, top.successors);
      if (hint != nullptr && hint->is_alive() && hint->design() == m_design && !done(hint->top_ancestor())) {
        cell = hint->top_ancestor();
      } else if (!top.successors.empty()) {
        cell = top.successors.front();
      } else {
        open.pop_back();
      }
    }
    if (cell == nullptr) {
      while (done(roots[order[next].second])) ++next;
      cell = roots[order[next].second];
    }
    if (!place_root(cell) && !place_moving_neighbours(cell, k_move_depth)) {
      report_failure(cell);
      return false;
    }
    m_done[static_cast<std::size_t>(cell->id())] = 1;
    m_order[static_cast<std::size_t>(cell->id())] = ++m_placed_count;
    --left;
    open.push_back({cell, suggestions(cell)});
  }
  if (m_result != nullptr) {
    m_result->placed = true;
    for (const FPP_LINK* link : m_design->get_links()) m_result->links_routed += link->route().empty() ? 0 : 1;
  }
  return true;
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

bool PLACER::place_root(FPP_CELL* cell) {
  m_stage = STAGE_NONE;
  m_failure = FPP_FAILED_CONSTRAINT();
  m_tried.clear();
  delete m_refusal;
  m_refusal = nullptr;

  std::vector<FPP_LOCATION*> pinned;
  if (pinned_locations(cell, pinned)) {
    std::erase_if(pinned, [this](const FPP_LOCATION* l) { return excluded(l); });
    if (pinned.empty()) note(STAGE_SHAPE, cell, FPP_DETAIL_CLUSTER_SHAPE);
    return !pinned.empty() && try_batch(cell, pinned);
  }

  auto it = m_by_type.find(cell->type());
  if (it == m_by_type.end()) return false;
  TYPE_INDEX& index = it->second;
  while (index.cursor < index.locations.size()) {
    const FPP_LOCATION* l = index.locations[index.cursor];
    if (l->get_cells().empty() || has_merge_resource(l)) break;
    ++index.cursor;
  }
  // From the placed neighbour on to the end, then from the first free location up to it.
  const std::size_t start = std::max(index.cursor, start_near_neighbour(index, cell));
  std::vector<FPP_LOCATION*> batch;
  std::size_t n = 0;
  for (std::size_t pos = start; n < m_batch_limit && collect_batch(index, pos, index.locations.size(), cell, batch); ++n) {
    if (try_batch(cell, batch)) return true;
  }
  for (std::size_t pos = index.cursor; n < m_batch_limit && collect_batch(index, pos, start, cell, batch); ++n) {
    if (try_batch(cell, batch)) return true;
  }
  return false;
}

// Where a cluster's candidates start: at the first location of its type level with (same y or
// above) the cluster it links to that was placed last, when the type's locations run by y; a
// cluster's location without coordinates lends the first of its descendants'. 0 otherwise. So a
// cell finds the locations its placed neighbour can reach first, not after every free location
// before them.
std::size_t PLACER::start_near_neighbour(const TYPE_INDEX& index, FPP_CELL* cell) {
  if (!index.by_y) return 0;
  std::vector<FPP_CELL*> neighbours;
  linked_roots(cell, neighbours);
  if (neighbours.empty()) return 0;
  const FPP_LOCATION* anchor = neighbours.front()->location();
  for (int depth = 0; anchor != nullptr && !anchor->has_exact_coordinate() && depth < 4; ++depth) {
    anchor = anchor->children().empty() ? nullptr : anchor->children().front();
  }
  if (anchor == nullptr || !anchor->has_exact_coordinate()) return 0;
  const int y = anchor->y();
  const auto it = std::lower_bound(index.locations.begin(), index.locations.end(), y, [](const FPP_LOCATION* l, int v) { return l->y() < v; });
  return static_cast<std::size_t>(it - index.locations.begin());
}

bool PLACER::excluded(const FPP_LOCATION* location) const {
  return std::find(m_excluded.begin(), m_excluded.end(), location) != m_excluded.end();
}

// The clusters that this run placed (and may move) which links join to the cluster, the most
// recently placed first.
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
// (the module is told of each move); cells placed before the run stay.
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
    m_module->move(cell, location, nullptr);
    m_design->place(cell, nullptr);
    ++freed;
    // The location is free again: its type's scan starts no later than it.
    auto index = m_by_type.find(location->type());
    if (index != m_by_type.end()) index->second.cursor = std::min(index->second.cursor, m_index_pos[static_cast<std::size_t>(location->id())]);
  }
  if (m_result != nullptr) m_result->cells_placed -= freed;
  m_done[static_cast<std::size_t>(root->id())] = 0;
}

// Places a cluster that found no location as things stand, by moving the clusters it links to:
// the most recently placed neighbour goes to its next candidates (itself allowed to move its own
// neighbours while depth lasts), and after each move the cluster is tried again. When nothing
// works, every cluster moved on the way returns to where it was, in the order the run first
// placed them, and the cluster's own failure is the one reported.
bool PLACER::place_moving_neighbours(FPP_CELL* cell, int depth) {
  if (depth == 0) return false;
  std::vector<FPP_CELL*> neighbours;
  linked_roots(cell, neighbours);
  if (neighbours.empty()) return false;
  if (neighbours.size() > k_moved_neighbours) neighbours.resize(k_moved_neighbours);

  // The cell's own failure, kept for the report.
  const STAGE stage = m_stage;
  const FPP_FAILED_CONSTRAINT failure = m_failure;
  const std::vector<FPP_LOCATION*> tried = m_tried;
  MSG_POST* refusal = m_refusal;
  m_refusal = nullptr;
  const std::vector<FPP_LOCATION*> outer_excluded = m_excluded;
  const std::size_t outer_limit = m_batch_limit;
  m_batch_limit = 1;

  const std::size_t journal_mark = m_journal.size();
  bool placed = false;
  for (FPP_CELL* neighbour : neighbours) {
    if (!done(neighbour)) continue;  // moved by an earlier neighbour's try
    std::vector<FPP_LOCATION*> excluded{neighbour->location()};
    const std::size_t mark = m_journal.size();
    m_journal.emplace_back(neighbour, neighbour->location());
    unplace_root(neighbour);
    for (int k = 0; k < k_moves_per_neighbour && !placed; ++k) {
      m_excluded = excluded;
      const bool moved = place_root(neighbour) || place_moving_neighbours(neighbour, depth - 1);
      m_excluded = outer_excluded;
      if (!moved) break;
      m_done[static_cast<std::size_t>(neighbour->id())] = 1;
      if (place_root(cell)) {
        placed = true;
        break;
      }
      excluded.push_back(neighbour->location());
      unplace_root(neighbour);
    }
    if (!placed) restore_journal(mark);
    if (placed) break;
  }
  m_batch_limit = outer_limit;
  m_excluded = outer_excluded;
  if (placed) {
    delete refusal;
    return true;
  }
  restore_journal(journal_mark);
  m_stage = stage;
  m_failure = failure;
  m_tried = tried;
  delete m_refusal;
  m_refusal = refusal;
  return false;
}

// Puts the clusters moved since the journal's `mark` back where they were: all of them off the
// device first, then each on its old location in the order the run first placed them.
void PLACER::restore_journal(std::size_t mark) {
  if (m_journal.size() == mark) return;
  std::vector<std::pair<FPP_CELL*, FPP_LOCATION*>> moved(m_journal.begin() + static_cast<std::ptrdiff_t>(mark), m_journal.end());
  m_journal.resize(mark);
  for (const auto& [root, location] : moved) {
    if (done(root)) unplace_root(root);
  }
  std::sort(moved.begin(), moved.end(), [this](const auto& a, const auto& b) {
    return m_order[static_cast<std::size_t>(a.first->id())] < m_order[static_cast<std::size_t>(b.first->id())];
  });
  moved.erase(std::unique(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first == b.first; }), moved.end());
  const std::vector<FPP_LOCATION*> excluded = std::move(m_excluded);
  m_excluded.clear();
  for (const auto& [root, location] : moved) {
    std::vector<FPP_LOCATION*> back{location};
    if (!try_batch(root, back)) MSG_INTERNAL_ERROR::report("a moved cluster cannot return to its location: " + root->name(), "FPP", FPP_SOURCE, __LINE__);
    m_done[static_cast<std::size_t>(root->id())] = 1;
  }
  m_excluded = excluded;
}

bool PLACER::collect_batch(TYPE_INDEX& index, std::size_t& pos, std::size_t end, FPP_CELL* cell, std::vector<FPP_LOCATION*>& batch) {
  batch.clear();
  while (pos < end && batch.size() < k_batch) {
    FPP_LOCATION* l = index.locations[pos++];
    if (!m_excluded.empty() && excluded(l)) continue;
    if (!may_hold(l, cell)) {
      note(STAGE_OCCUPIED, cell, FPP_DETAIL_NO_FREE_LOCATION);
    } else if (!in_regions(cell, l)) {
      note(STAGE_REGION, cell, FPP_DETAIL_REGION);
    } else {
      batch.push_back(l);
    }
  }
  return !batch.empty();
}

bool PLACER::try_batch(FPP_CELL* cell, std::vector<FPP_LOCATION*>& batch) {
  std::vector<FPP_LOCATION*> before = batch;
  m_module->sort_locations(cell, batch);
  // The module may reorder the candidates and leave some out (they are not tried), but not add
  // one or name one twice.
  std::vector<FPP_LOCATION*> after = batch;
  auto by_id = [](const FPP_LOCATION* a, const FPP_LOCATION* b) { return a->id() < b->id(); };
  std::sort(before.begin(), before.end(), by_id);
  std::sort(after.begin(), after.end(), by_id);
  if (std::adjacent_find(after.begin(), after.end()) != after.end() ||
      !std::includes(before.begin(), before.end(), after.begin(), after.end(), by_id)) {
    MSG_INTERNAL_ERROR::report("sort_locations changed the set of candidate locations of " + cell->name(), "FPP", FPP_SOURCE, __LINE__);
  }
  for (FPP_LOCATION* location : batch) {
    m_tried.push_back(location);
    int cost = 0;
    MSG_POST* message = nullptr;
    const bool likely = m_module->can_likely_place(cell, location, &cost, &message);
    if (!likely) {
      if (message != nullptr) {
        delete m_refusal;
        m_refusal = message;
      }
      note(STAGE_REFUSED, cell, FPP_DETAIL_MODULE_REFUSED);
      continue;
    }
    delete message;
    if (attempt(cell, location)) return true;
  }
  return false;
}

bool PLACER::attempt(FPP_CELL* root, FPP_LOCATION* location) {
  m_placed.clear();
  m_applied.clear();
  m_routed.clear();
  m_budget = k_match_budget;
  if (!place_cell(root, location) || !route_attempt(root)) {
    undo_attempt();
    return false;
  }
  for (std::size_t i = 0; i < m_placed.size(); ++i) {
    if (m_module->move(m_placed[i], nullptr, m_placed[i]->location())) continue;
    for (std::size_t j = 0; j < i; ++j) m_module->move(m_placed[j], m_placed[j]->location(), nullptr);
    note(STAGE_REFUSED, m_placed[i], FPP_DETAIL_MODULE_REFUSED);
    undo_attempt();
    return false;
  }
  if (m_result != nullptr) m_result->cells_placed += static_cast<int>(m_placed.size());
  return true;
}

bool PLACER::place_cell(FPP_CELL* cell, FPP_LOCATION* location) {
  if (--m_budget < 0) {
    note(STAGE_SHAPE, cell, FPP_DETAIL_CLUSTER_SHAPE);
    return false;
  }
  if (cell->type() != location->type() || (cell->location() != nullptr && cell->location() != location)) {
    note(STAGE_SHAPE, cell, FPP_DETAIL_CLUSTER_SHAPE);
    return false;
  }
  if (!may_hold(location, cell)) {
    note(STAGE_OCCUPIED, cell, FPP_DETAIL_NO_FREE_LOCATION);
    return false;
  }
  if (!in_regions(cell, location)) {
    note(STAGE_REGION, cell, FPP_DETAIL_REGION);
    return false;
  }
  if (!apply_requirements(cell, location)) return false;
  m_applied.push_back(cell);
  if (cell->location() == nullptr) {
    m_design->place(cell, location);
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
  // Whatever stopped the children (company, regions), the cluster does not fit here.
  note(STAGE_SHAPE, cell, FPP_DETAIL_CLUSTER_SHAPE);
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
      const RESOURCE_STATE& st = m_resources[r];
      const bool narrowing = r->kind() == FPP_RESOURCE::OPTION && req.value.kind() == FPP_VAL::SYMBOL;
      if (narrowing && st.narrowed && st.narrowed != req.value.symbol()) continue;
      // Cells that name one of an option's values agree on a setting; they take no units.
      if (!narrowing && st.used + req.count > r->amount()) continue;
      chosen = r;
      narrows = narrowing;
      break;
    }
    if (chosen == nullptr) {
      for (const RESOURCE_USE& u : uses) give_back(u);
      FPP_FAILED_CONSTRAINT f;
      f.kind = FPP_FAILED_CONSTRAINT::REQUIREMENT;
      f.requirement = req.name;
      f.requirement_value = req.value.symbol();
      f.cell = cell;
      f.detail = FPP_DETAIL_REQUIREMENT;
      note(STAGE_REQUIREMENT, f);
      return false;
    }
    if (chosen->kind() != FPP_RESOURCE::MERGE) {
      RESOURCE_STATE& st = m_resources[chosen];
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
  for (const RESOURCE_USE& u : uses) give_back(u);
  uses.clear();
}

void PLACER::give_back(const RESOURCE_USE& use) {
  RESOURCE_STATE& st = m_resources[use.resource];
  st.used -= use.count;
  if (use.narrows && --st.narrowed_users == 0) st.narrowed = FPP_NULL;
}

void PLACER::rollback(const MARK& to) {
  while (m_applied.size() > to.applied) {
    revert_requirements(m_applied.back());
    m_applied.pop_back();
  }
  while (m_placed.size() > to.placed) {
    m_design->place(m_placed.back(), nullptr);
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
  std::vector<std::pair<FPP_SYMBOL, int>>& nets = m_nets[static_cast<std::size_t>(cell->id())];
  for (const auto& [p, net] : nets) {
    if (p == port) return net;
  }
  nets.emplace_back(port, m_net_count);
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
  if (!m_router.find(from, to, net, avoid, via, m_path)) {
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
      return "no location of type " + type + " offers its requirement " + f.requirement.text() +
             (f.requirement_value ? "=" + f.requirement_value.text() : std::string());
    case FPP_DETAIL_NO_FREE_LOCATION:
      return "no free location of type " + type;
    case FPP_DETAIL_REGION:
      return "no free location of type " + type + " lies in its region";
    case FPP_DETAIL_MODULE_REFUSED:
      return "the placement module refused every location of type " + type;
    case FPP_DETAIL_CLUSTER_SHAPE:
      return "its cluster does not fit any location of type " + type;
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

void PLACER::report_failure(FPP_CELL* cell) {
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
    const std::string name = m_module->user_name(m_failure.cell, true);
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
    m_result->failed_cell_user_name = m_module->user_name(cell, true);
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
