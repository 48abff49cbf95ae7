// The placer's router: least-cost routes over the device's routing nodes within capacities.
#include <algorithm>
#include <unordered_map>

#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_internal.h"
#include "host/fpp/fpp_placer.h"

#define FPP_SOURCE "host/fpp/fpp_placer_router"

// ---------------------------------------------------------------------------------------------
// Router

namespace {
// The stamp bit of a settled node.
constexpr uint32_t k_settled = 0x80000000u;
// A node with more edges than this (a hub such as the core routing node) is numbered where it is
// reached but not walked through when the records are ordered: walking through it would put
// unrelated nodes side by side.
constexpr std::size_t k_hub_degree = 64;
// How far and how many nodes the ordering gathers around each node.
constexpr int k_near = 4;
constexpr std::size_t k_near_count = 64;
}  // namespace

FPP_ROUTER::FPP_ROUTER(const FPP_DEVICE& device) : m_device(device) {}

// Copies what searches read of the device's nodes into records in the order below; nets
// already committed stay with their nodes.
void FPP_ROUTER::load() {
  const std::vector<FPP_RR_NODE*>& nodes = m_device.rr_nodes();
  const std::size_t n = nodes.size();
  NODE_ARRAY<int32_t> old_record = std::move(m_record);
  NODE_ARRAY<NODE_STATE> old_nodes = std::move(m_nodes);

  m_record.assign(n, -1);
  m_id_of.clear();
  m_id_of.reserve(n);
  auto take = [&](const FPP_RR_NODE* node) {
    m_record[static_cast<std::size_t>(node->id())] = static_cast<int32_t>(m_id_of.size());
    m_id_of.push_back(node->id());
  };
  // Device order, except that each node is followed by the nodes near it that are not numbered
  // yet: those within k_near edges (either way) through routing nodes without a location, at most
  // k_near_count of them. A port node thus lies beside the routing nodes behind it and the ports
  // they reach, and records still follow the device's order wherever the device's order is local.
  std::vector<std::pair<FPP_RR_NODE*, int>> near;
  for (FPP_RR_NODE* first : nodes) {
    if (m_record[static_cast<std::size_t>(first->id())] != -1) continue;
    take(first);
    near.assign(1, {first, 0});
    std::size_t taken = 1;
    for (std::size_t next = 0; next < near.size() && taken < k_near_count; ++next) {
      const auto [u, depth] = near[next];
      if (depth == k_near || (u != first && u->location() != nullptr)) continue;
      if (u->fanout().size() + u->fanin().size() > k_hub_degree) continue;
      for (const FPP_RR_NODE_LIST* side : {&u->fanout(), &u->fanin()}) {
        for (FPP_RR_NODE* v : *side) {
          if (m_record[static_cast<std::size_t>(v->id())] != -1 || taken == k_near_count) continue;
          take(v);
          ++taken;
          near.emplace_back(v, depth + 1);
        }
      }
    }
  }

  m_nodes.assign(n, NODE_STATE{});
  m_first_fanout.assign(n + 1, 0);
  m_fanout.clear();
  for (std::size_t r = 0; r < n; ++r) {
    const FPP_RR_NODE* node = node_of(static_cast<int32_t>(r));
    NODE_STATE& st = m_nodes[r];
    st.base_cost = static_cast<uint16_t>(node->base_cost());
    st.capacity = node->capacity();
    st.located = node->location() != nullptr;
    st.attributed = !node->attributes().empty();
    m_first_fanout[r] = static_cast<int32_t>(m_fanout.size());
    for (const FPP_RR_NODE* next : node->fanout()) m_fanout.push_back(m_record[static_cast<std::size_t>(next->id())]);
  }
  m_first_fanout[n] = static_cast<int32_t>(m_fanout.size());

  // Nodes of the earlier load keep their nets (and search stamps) under their new records.
  std::vector<int32_t> moved(old_nodes.size(), -1);
  for (std::size_t id = 0; id < old_record.size(); ++id) {
    const int32_t from = old_record[id];
    const int32_t to = m_record[id];
    moved[static_cast<std::size_t>(from)] = to;
    NODE_STATE& st = m_nodes[static_cast<std::size_t>(to)];
    const NODE_STATE& old = old_nodes[static_cast<std::size_t>(from)];
    st.cost = old.cost;
    st.stamp = old.stamp;
    st.net = old.net;
    st.refs = old.refs;
    st.more = old.more;
  }
  std::unordered_map<int32_t, std::vector<USE>> more_nets;
  for (auto& [record, uses] : m_more_nets) more_nets.emplace(moved[static_cast<std::size_t>(record)], std::move(uses));
  m_more_nets = std::move(more_nets);
  for (int32_t& record : m_used) record = moved[static_cast<std::size_t>(record)];
  m_found.clear();
}

inline FPP_RR_NODE* FPP_ROUTER::node_of(int32_t record) const {
  return m_device.rr_nodes()[static_cast<std::size_t>(m_id_of[static_cast<std::size_t>(record)])];
}

inline int32_t FPP_ROUTER::record_of(const FPP_RR_NODE* node) const { return m_record[static_cast<std::size_t>(node->id())]; }

inline bool FPP_ROUTER::has_room(int32_t record, int net) const {
  const NODE_STATE& st = m_nodes[static_cast<std::size_t>(record)];
  if (st.net == -1) return st.capacity > 0;
  if (st.net == net) return true;
  if (st.more != 0) {
    for (const USE& u : m_more_nets.at(record)) {
      if (u.net == net) return true;
    }
  }
  return 1 + st.more < st.capacity;
}

bool FPP_ROUTER::has_room(const FPP_RR_NODE* node, int net) const {
  const auto id = static_cast<std::size_t>(node->id());
  if (id >= m_record.size()) return node->capacity() > 0;
  return has_room(m_record[id], net);
}

inline bool FPP_ROUTER::usable(int32_t record, int net, const std::vector<FPP_SYMBOL>& avoid) const {
  const NODE_STATE& st = m_nodes[static_cast<std::size_t>(record)];
  if (!has_room(record, net)) {
    if (m_blocking_nets != nullptr && st.net != -1) {
      m_blocking_nets->push_back(st.net);
      if (st.more != 0) {
        for (const USE& u : m_more_nets.at(record)) m_blocking_nets->push_back(u.net);
      }
    }
    return false;
  }
  if (st.attributed) {
    for (FPP_SYMBOL a : avoid) {
      if (node_of(record)->has_attribute(a)) return false;
    }
  }
  return true;
}

bool FPP_ROUTER::find(const FPP_RR_NODE* from, const FPP_RR_NODE* to, int net, const std::vector<FPP_SYMBOL>& avoid,
                      const FPP_RR_NODE* via, std::vector<FPP_RR_NODE*>& path) {
  return find(from->id(), to->id(), net, avoid, via == nullptr ? -1 : via->id(), path);
}

bool FPP_ROUTER::find(int from, int to, int net, const std::vector<FPP_SYMBOL>& avoid, int via, std::vector<FPP_RR_NODE*>& path) {
  path.clear();
  m_found.clear();
  if (m_nodes.size() != m_device.rr_nodes().size()) load();
  const auto record = [this](int id) { return m_record[static_cast<std::size_t>(id)]; };
  bool found = false;
  if (via == -1 || via == from || via == to) {
    found = search(record(from), record(to), net, avoid, m_found);
  } else {
    const int32_t middle = record(via);
    found = search(record(from), middle, net, avoid, m_found);
    if (found) {
      m_found.pop_back();  // the second leg starts at the via node again
      found = search(middle, record(to), net, avoid, m_found);
    }
  }
  if (!found) {
    m_found.clear();
    return false;
  }
  path.reserve(m_found.size());
  for (const int32_t record : m_found) path.push_back(node_of(record));
  return true;
}

bool FPP_ROUTER::search(int32_t origin, int32_t goal, int net, const std::vector<FPP_SYMBOL>& avoid,
                        std::vector<int32_t>& records) {
  if (!usable(origin, net, avoid) || !usable(goal, net, avoid)) return false;
  if (origin == goal) {
    records.push_back(origin);
    return true;
  }
  if (++m_search == k_settled) {  // the stamps wrapped: start them again
    for (NODE_STATE& st : m_nodes) st.stamp = 0;
    m_search = 1;
  }
  const uint32_t settled = m_search | k_settled;
  // Least total cost first; ties by the device's node id, so that routes do not vary between runs.
  auto later = [](const QUEUED& a, const QUEUED& b) {
    return a.cost != b.cost ? a.cost > b.cost : a.node_id > b.node_id;
  };
  const auto node_id = [this](int32_t record) { return m_id_of[static_cast<std::size_t>(record)]; };
  m_heap.clear();
  NODE_STATE& start = m_nodes[static_cast<std::size_t>(origin)];
  start.stamp = m_search;
  start.cost = 0;
  start.prev = -1;
  m_heap.push_back({0, node_id(origin), origin});
  bool reached = false;
  while (!m_heap.empty()) {
    std::pop_heap(m_heap.begin(), m_heap.end(), later);
    const QUEUED top = m_heap.back();
    m_heap.pop_back();
    NODE_STATE& st = m_nodes[static_cast<std::size_t>(top.record)];
    if (st.stamp == settled || top.cost != st.cost) continue;
    st.stamp = settled;
    if (top.record == goal) {
      reached = true;
      break;
    }
    for (int32_t k = m_first_fanout[static_cast<std::size_t>(top.record)]; k < m_first_fanout[static_cast<std::size_t>(top.record) + 1]; ++k) {
      const int32_t next = m_fanout[static_cast<std::size_t>(k)];
      NODE_STATE& n = m_nodes[static_cast<std::size_t>(next)];
      // Only free routing nodes lie between the two ports.
      if (next != goal && (n.located || !usable(next, net, avoid))) continue;
      const int32_t c = top.cost + n.base_cost;
      if ((n.stamp & ~k_settled) != m_search) {
        n.stamp = m_search;
      } else if (n.stamp == settled || c >= n.cost) {
        continue;
      }
      n.cost = c;
      n.prev = top.record;
      m_heap.push_back({c, node_id(next), next});
      std::push_heap(m_heap.begin(), m_heap.end(), later);
    }
  }
  if (!reached) return false;
  const std::size_t first = records.size();
  for (int32_t r = goal; r != -1; r = m_nodes[static_cast<std::size_t>(r)].prev) records.push_back(r);
  std::reverse(records.begin() + static_cast<std::ptrdiff_t>(first), records.end());
  return true;
}

const std::vector<int32_t>& FPP_ROUTER::records_of(const std::vector<FPP_RR_NODE*>& path) {
  if (path.size() == m_found.size()) {
    bool same = true;
    for (std::size_t i = 0; i < path.size() && same; ++i) same = node_of(m_found[i]) == path[i];
    if (same) return m_found;
  }
  m_lookup.clear();
  for (const FPP_RR_NODE* node : path) m_lookup.push_back(record_of(node));
  return m_lookup;
}

void FPP_ROUTER::commit(int net, const std::vector<FPP_RR_NODE*>& path) {
  if (m_nodes.size() != m_device.rr_nodes().size()) load();
  for (const int32_t record : records_of(path)) {
    NODE_STATE& st = m_nodes[static_cast<std::size_t>(record)];
    if (st.net == -1 || st.net == net) {
      if (st.net == -1) {
        if (m_used.size() < m_nodes.size()) {
          m_used.push_back(record);
        } else {
          m_used_overflow = true;
        }
      }
      st.net = net;
      ++st.refs;
      continue;
    }
    std::vector<USE>& more = m_more_nets[record];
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
  for (const int32_t record : records_of(path)) {
    NODE_STATE& st = m_nodes[static_cast<std::size_t>(record)];
    if (st.net == net) {
      if (--st.refs > 0) continue;
      st.net = -1;
      if (st.more == 0) continue;
      // The first further net takes the node's own slot.
      std::vector<USE>& more = m_more_nets.at(record);
      st.net = more.front().net;
      st.refs = more.front().refs;
      more.erase(more.begin());
      --st.more;
      continue;
    }
    std::vector<USE>& more = m_more_nets.at(record);
    auto it = std::find_if(more.begin(), more.end(), [net](const USE& u) { return u.net == net; });
    FPP_ASSERT(it != more.end(), FPP_SOURCE);
    if (--it->refs == 0) {
      more.erase(it);
      --st.more;
    }
  }
}

void FPP_ROUTER::clear() {
  auto reset = [](NODE_STATE& st) {
    st.net = -1;
    st.refs = 0;
    st.more = 0;
  };
  if (m_used_overflow) {
    for (NODE_STATE& st : m_nodes) reset(st);
  } else {
    for (const int32_t record : m_used) reset(m_nodes[static_cast<std::size_t>(record)]);
  }
  m_used.clear();
  m_used_overflow = false;
  // The lists stay allocated for the next routing (a node's list is read only while its count of
  // further nets is not 0).
  for (auto& entry : m_more_nets) entry.second.clear();
}

const std::vector<FPP_RR_NODE*>& fpp_get_route(const FPP_LINK* link) {
  FPP_ASSERT(link != nullptr, FPP_SOURCE);
  return link->route();
}
