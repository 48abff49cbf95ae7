#include "host/fpp/fpp_device.h"

#include <deque>
#include <unordered_set>

#include "host/fpp/fpp_internal.h"

#define FPP_SOURCE "host/fpp/fpp_device"

namespace {

const std::vector<FPP_LOCATION*>& empty_locations() {
  static const std::vector<FPP_LOCATION*> empty;
  return empty;
}

}  // namespace

void FPP_LOCATION::add_child(FPP_LOCATION* child) {
  FPP_ASSERT(child != nullptr && child != this, FPP_SOURCE);
  m_children.push_back(child);
  child->m_parents.push_back(this);
}

FPP_LOCATION* FPP_LOCATION::parent(FPP_SYMBOL type) const {
  // Breadth-first, so the nearest ancestor wins; a visited set keeps shared ancestors once.
  std::deque<const FPP_LOCATION*> queue{this};
  std::unordered_set<const FPP_LOCATION*> seen{this};
  while (!queue.empty()) {
    const FPP_LOCATION* loc = queue.front();
    queue.pop_front();
    if (!type || loc->m_type == type) return const_cast<FPP_LOCATION*>(loc);
    for (FPP_LOCATION* p : loc->m_parents) {
      if (seen.insert(p).second) queue.push_back(p);
    }
  }
  return nullptr;
}

FPP_LOCATION* FPP_LOCATION::child(FPP_SYMBOL type) const {
  std::vector<const FPP_LOCATION*> stack{this};
  std::unordered_set<const FPP_LOCATION*> seen{this};
  while (!stack.empty()) {
    const FPP_LOCATION* loc = stack.back();
    stack.pop_back();
    if (!type || loc->m_type == type) return const_cast<FPP_LOCATION*>(loc);
    for (auto it = loc->m_children.rbegin(); it != loc->m_children.rend(); ++it) {
      if (seen.insert(*it).second) stack.push_back(*it);
    }
  }
  return nullptr;
}

void FPP_LOCATION::get_descendants(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const {
  std::vector<const FPP_LOCATION*> stack{this};
  std::unordered_set<const FPP_LOCATION*> seen{this};
  while (!stack.empty()) {
    const FPP_LOCATION* loc = stack.back();
    stack.pop_back();
    if (!type || loc->m_type == type) out.push_back(const_cast<FPP_LOCATION*>(loc));
    for (auto it = loc->m_children.rbegin(); it != loc->m_children.rend(); ++it) {
      if (seen.insert(*it).second) stack.push_back(*it);
    }
  }
}

void FPP_LOCATION::get_ancestors_with_type(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const {
  std::deque<const FPP_LOCATION*> queue{this};
  std::unordered_set<const FPP_LOCATION*> seen{this};
  while (!queue.empty()) {
    const FPP_LOCATION* loc = queue.front();
    queue.pop_front();
    if (!type || loc->m_type == type) out.push_back(const_cast<FPP_LOCATION*>(loc));
    for (FPP_LOCATION* p : loc->m_parents) {
      if (seen.insert(p).second) queue.push_back(p);
    }
  }
}

void FPP_LOCATION::add_resource(FPP_SYMBOL name, FPP_SYMBOL value, int amount) {
  FPP_ASSERT(name, FPP_SOURCE);
  m_resources.push_back({name, value, amount});
}

bool FPP_LOCATION::has_resource(FPP_SYMBOL name) const {
  for (const RESOURCE& r : m_resources) {
    if (r.name == name) return true;
  }
  return false;
}

bool FPP_LOCATION::has_resource(FPP_SYMBOL name, FPP_SYMBOL value) const {
  for (const RESOURCE& r : m_resources) {
    if (r.name == name && r.value == value) return true;
  }
  return false;
}

FPP_RR_NODE* FPP_LOCATION::rr_node(FPP_SYMBOL port) const {
  auto it = m_rr_nodes.find(port);
  return it == m_rr_nodes.end() ? nullptr : it->second;
}

FPP_DEVICE::FPP_DEVICE() = default;
FPP_DEVICE::~FPP_DEVICE() = default;

FPP_LOCATION* FPP_DEVICE::create_location(FPP_SYMBOL type, const std::string& name, int gid) {
  FPP_ASSERT(type, FPP_SOURCE);
  auto* loc = new FPP_LOCATION(static_cast<int>(m_locations.size()), type, name, gid);
  m_location_store.emplace_back(loc);
  m_locations.push_back(loc);
  m_locations_by_type[type].push_back(loc);
  if (gid != FPP_NO_GID) m_locations_by_gid.emplace(gid, loc);
  return loc;
}

FPP_RR_NODE* FPP_DEVICE::create_rr_node(FPP_LOCATION* location, FPP_SYMBOL port, int gid) {
  FPP_ASSERT(location == nullptr || (port && location->rr_node(port) == nullptr), FPP_SOURCE);
  auto* node = new FPP_RR_NODE(static_cast<int>(m_rr_nodes.size()), location, port, gid);
  m_rr_node_store.emplace_back(node);
  m_rr_nodes.push_back(node);
  if (location != nullptr) location->m_rr_nodes.emplace(port, node);
  return node;
}

void FPP_DEVICE::connect(FPP_RR_NODE* from, FPP_RR_NODE* to) {
  FPP_ASSERT(from != nullptr && to != nullptr, FPP_SOURCE);
  from->m_fanout.push_back(to);
  to->m_fanin.push_back(from);
}

const std::vector<FPP_LOCATION*>& FPP_DEVICE::get_locations(FPP_SYMBOL type) const {
  if (!type) return m_locations;
  auto it = m_locations_by_type.find(type);
  return it == m_locations_by_type.end() ? empty_locations() : it->second;
}

FPP_LOCATION* FPP_DEVICE::find_location_by_gid(int gid) const {
  auto it = m_locations_by_gid.find(gid);
  return it == m_locations_by_gid.end() ? nullptr : it->second;
}
