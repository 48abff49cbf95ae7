// The placer's router: least-cost routes over the device's routing nodes within capacities.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_internal.h"
#include "host/fpp/fpp_placer.h"

// Runs Dijkstra searches over the device's routing nodes and keeps count of the nets that occupy
// each node. Nodes get a compact record the first time a search or a committed path meets them, so
// the work follows the nodes reached rather than the size of the device. A search reads the
// occupancy that commit and release maintain but does not change it: a found path takes no room
// until it is committed. A release must name the same net and path as an earlier commit, because
// uses are counted per net and node.
#define FPP_SOURCE "host/fpp/fpp_placer_router"

// ---------------------------------------------------------------------------------------------
// Router

namespace {
// The stamp bit of a settled node.
constexpr uint32_t k_settled = 0x80000000u;
}  // namespace

FPP_ROUTER::FPP_ROUTER(const FPP_DEVICE& device) : m_device(device) {}

// Brings the records up to date after the device's node count has changed. Record numbers and
// occupancy stay, while the copied node properties are read again. All edge lists are dropped
// together, since they index the shared m_fanout that is emptied here; expand rebuilds each one
// when a search next needs it.
void FPP_ROUTER::sync() {
  m_device_nodes = m_device.rr_nodes().size();
  // Room for a record of every node: the arrays are mapped once and never copied as searches
  // add records (their pages are only made as records fill them).
  m_nodes.reserve(m_device_nodes);
  m_id_of.reserve(m_device_nodes);
  m_edges.reserve(m_device_nodes);
  for (std::size_t r = 0; r < m_nodes.size(); ++r) {
    const FPP_RR_NODE* node = node_of(static_cast<int32_t>(r));
    NODE_STATE& st = m_nodes[r];
    st.base_cost = static_cast<uint16_t>(node->base_cost());
    st.capacity = node->capacity();
    st.located = node->location() != nullptr;
    st.attributed = !node->attributes().empty();
    m_edges[r] = EDGES{};
  }
  m_fanout.clear();
}

// Pages hold the record number plus one, so a zero entry means the node has no record yet: record
// 0 is stored as 1, and an untouched entry comes back as -1.
inline int32_t FPP_ROUTER::record_of(int id) const {
  const auto index = static_cast<std::size_t>(id);
  const std::size_t page = index >> k_page_bits;
  if (page >= m_record_pages.size() || m_record_pages[page] == nullptr) return -1;
  return m_record_pages[page][index & ((std::size_t(1) << k_page_bits) - 1)] - 1;
}

// Returns the node's record, making it on first sight. The three arrays m_nodes, m_id_of and
// m_edges grow together, so one record number indexes them all. Adding a record may move m_nodes,
// so a reference into it should not be kept across this call.
int32_t FPP_ROUTER::touch(int id) {
  const auto index = static_cast<std::size_t>(id);
  const std::size_t page = index >> k_page_bits;
  if (page >= m_record_pages.size()) m_record_pages.resize(page + 1);
  std::unique_ptr<int32_t[]>& ids = m_record_pages[page];
  if (ids == nullptr) ids = std::make_unique<int32_t[]>(std::size_t(1) << k_page_bits);
  int32_t& entry = ids[index & ((std::size_t(1) << k_page_bits) - 1)];
  if (entry != 0) return entry - 1;
  const FPP_RR_NODE* node = m_device.rr_nodes()[index];
  const auto record = static_cast<int32_t>(m_nodes.size());
  NODE_STATE st;
  st.base_cost = static_cast<uint16_t>(node->base_cost());
  st.capacity = node->capacity();
  st.located = node->location() != nullptr;
  st.attributed = !node->attributes().empty();
  m_nodes.push_back(st);
  m_id_of.push_back(id);
  m_edges.emplace_back();
  entry = record + 1;
  return record;
}

// Appends the node's successors to m_fanout as one contiguous run and stores its bounds. A node
// without successors gets begin equal to end, not -1, so it is not expanded again.
void FPP_ROUTER::expand(int32_t record) {
  const FPP_RR_NODE* node = node_of(record);
  const auto begin = static_cast<int32_t>(m_fanout.size());
  for (const uint32_t next : node->fanout().ids()) m_fanout.push_back(touch(static_cast<int>(next)));
  m_edges[static_cast<std::size_t>(record)] = {begin, static_cast<int32_t>(m_fanout.size())};
}

inline FPP_RR_NODE* FPP_ROUTER::node_of(int32_t record) const {
  return m_device.rr_nodes()[static_cast<std::size_t>(m_id_of[static_cast<std::size_t>(record)])];
}

// Capacity counts distinct nets, and a net already on the node may pass again even when it is
// full. With capacity 2 and one other net there, 1 + 0 < 2 admits a newcomer; with two others, 1 +
// 1 < 2 fails.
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
  const int32_t record = record_of(node->id());
  if (record == -1) return node->capacity() > 0;  // no search met it: nothing uses it
  return has_room(record, net);
}

// When m_blocking_nets is set, a full node also reports the nets that hold it, so the caller can
// learn what stood in the way. The same net may be reported more than once.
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
  if (m_device_nodes != m_device.rr_nodes().size()) sync();
  const auto record = [this](int id) { return touch(id); };
  bool found = false;
  // A via node that is also an end needs no second leg.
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
  // Stamps spare a reset of every node per search: a node whose low 31 bits differ from m_search
  // holds cost and prev from an earlier search, and the top bit marks it settled in this one.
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
    // Entries are not removed from the heap when a cheaper way is found. If a node was queued at 9
    // and then at 7, the entry at 7 settles it and the one at 9 is dropped here.
    if (st.stamp == settled || top.cost != st.cost) continue;
    st.stamp = settled;
    if (top.record == goal) {
      reached = true;
      break;
    }
    if (m_edges[static_cast<std::size_t>(top.record)].begin == -1) expand(top.record);  // may move the records
    const EDGES edges = m_edges[static_cast<std::size_t>(top.record)];
    for (int32_t k = edges.begin; k < edges.end; ++k) {
      const int32_t next = m_fanout[static_cast<std::size_t>(k)];
      NODE_STATE& n = m_nodes[static_cast<std::size_t>(next)];
      // Only free routing nodes lie between the two ports.
      if (next != goal && (n.located || !usable(next, net, avoid))) continue;
      // A node's cost is paid on entering it, so the origin's own cost is left out: entering nodes
      // of cost 3 and 5 gives 8.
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
  // The origin's prev of -1 ends the walk back. Only the part added here is reversed, as records
  // may already hold the first leg.
  for (int32_t r = goal; r != -1; r = m_nodes[static_cast<std::size_t>(r)].prev) records.push_back(r);
  std::reverse(records.begin() + static_cast<std::ptrdiff_t>(first), records.end());
  return true;
}

// Reuses the records of the last search when the path is the one it found, which saves the
// lookups. The result refers to a member that later calls overwrite.
const std::vector<int32_t>& FPP_ROUTER::records_of(FPP_ROUTE path) {
  if (path.size() == m_found.size()) {
    bool same = true;
    for (std::size_t i = 0; i < path.size() && same; ++i) same = node_of(m_found[i]) == path[i];
    if (same) return m_found;
  }
  m_lookup.clear();
  for (const FPP_RR_NODE* node : path) m_lookup.push_back(touch(node->id()));
  return m_lookup;
}

// Adds one use of the net to each node of the path, without checking capacity. The first net sits
// in the record itself and further ones in m_more_nets; since -1 marks a free slot, it cannot
// serve as a net id.
void FPP_ROUTER::commit(int net, FPP_ROUTE path) {
  if (m_device_nodes != m_device.rr_nodes().size()) sync();
  for (const int32_t record : records_of(path)) {
    NODE_STATE& st = m_nodes[static_cast<std::size_t>(record)];
    if (st.net == -1 || st.net == net) {
      if (st.net == -1) {
        // A node released and taken again is listed again, so the list is capped at the number of
        // records; past that, clear resets every record instead.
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

void FPP_ROUTER::release(int net, FPP_ROUTE path) {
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

// Frees all nodes but keeps the records and edge lists, which do not depend on occupancy.
// Resetting a record listed twice does no harm.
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

FPP_ROUTE fpp_get_route(const FPP_LINK* link) {
  FPP_ASSERT(link != nullptr, FPP_SOURCE);
  return link->route();
}
