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
  if (st.net == -1 ? st.capacity <= 0 : !has_room(m_device.rr_nodes()[id], net)) {
    if (m_blocking_nets != nullptr && st.net != -1) {
      m_blocking_nets->push_back(st.net);
      if (st.more != 0) {
        for (const USE& u : m_more_nets.at(id)) m_blocking_nets->push_back(u.net);
      }
    }
    return false;
  }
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
