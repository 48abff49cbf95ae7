/*
 * Keeps a graph of typed clusters, linked through separate parent and child lists, and searches it
 * upwards and downwards. The add methods record one direction only, so a full link takes both
 * add_child and add_parent, while adopt rewires both sides. The lists hold plain pointers and own
 * nothing. The static methods of the utility class forward creation and destruction to a single
 * installed factory.
 */
#include "host/netlist/cut_hssi_netlist_util.h"

#include <algorithm>

#include "host/netlist/cdb.h"

namespace {

template <class T>
void add_once(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Keeps the list free of duplicates: with old A and new B, {A, C} becomes {B, C}, but {A, B}
// becomes {B}. Replacing in place preserves the order, which matters because find_top follows the
// first parent.
template <class T>
void replace_or_drop(std::vector<T*>& list, T* old_item, T* new_item) {
  auto it = std::find(list.begin(), list.end(), old_item);
  if (it == list.end()) return;
  if (std::find(list.begin(), list.end(), new_item) != list.end()) {
    list.erase(it);
  } else {
    *it = new_item;
  }
}

// Shared by the whole process and not owned; it must be set before create can return a utility.
CUT_HSSI_NETLIST_UTIL_FACTORY* g_factory = nullptr;

}  // namespace

void CUT_HSSI_CLUSTER::add_child(CDB_ATOM_NODE* atom) { add_once(m_atoms, atom); }

void CUT_HSSI_CLUSTER::add_child(CUT_HSSI_CLUSTER* child) {
  if (child != this) add_once(m_children, child);
}

void CUT_HSSI_CLUSTER::add_parent(CUT_HSSI_CLUSTER* parent) {
  if (parent != this) add_once(m_parents, parent);
}

// Only clusters named in the other's lists are rewired, so a link recorded on one side alone would
// go on naming the other. The emptied cluster is not deleted.
void CUT_HSSI_CLUSTER::adopt(CUT_HSSI_CLUSTER* other) {
  if (other == nullptr || other == this) return;
  for (CDB_ATOM_NODE* atom : other->m_atoms) add_once(m_atoms, atom);
  for (CUT_HSSI_CLUSTER* child : other->m_children) {
    // If the child is this cluster, this writes it into its own parent list; the erase below takes
    // it out again.
    replace_or_drop(child->m_parents, other, this);
    add_child(child);
  }
  for (CUT_HSSI_CLUSTER* parent : other->m_parents) {
    replace_or_drop(parent->m_children, other, this);
    add_parent(parent);
  }
  // A cluster never holds itself: links between the two become nothing.
  m_children.erase(std::remove(m_children.begin(), m_children.end(), this), m_children.end());
  m_parents.erase(std::remove(m_parents.begin(), m_parents.end(), this), m_parents.end());
  other->m_atoms.clear();
  other->m_children.clear();
  other->m_parents.clear();
}

const CUT_HSSI_CLUSTER* CUT_HSSI_CLUSTER::find_ancestor(HINF_CLUSTER_TYPE_ENUM type) const {
  // The cluster itself and its parents first, without allocating: most answers lie there.
  if (m_type == type) return this;
  // Same answer as the search below, which would also visit the cluster and then its parents in
  // this order.
  for (const CUT_HSSI_CLUSTER* p : m_parents) {
    if (p->m_type == type) return p;
  }
  // Breadth first over the rest; `order` is the queue and the visited set at once.
  std::vector<const CUT_HSSI_CLUSTER*> order{this};
  // Indexing keeps working while push_back grows the vector.
  for (std::size_t head = 0; head < order.size(); ++head) {
    const CUT_HSSI_CLUSTER* c = order[head];
    if (c->m_type == type) return c;
    for (const CUT_HSSI_CLUSTER* p : c->m_parents) {
      if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
    }
  }
  return nullptr;
}

CUT_HSSI_CLUSTER* CUT_HSSI_CLUSTER::find_ancestor(HINF_CLUSTER_TYPE_ENUM type) {
  return const_cast<CUT_HSSI_CLUSTER*>(static_cast<const CUT_HSSI_CLUSTER*>(this)->find_ancestor(type));
}

CUT_HSSI_CLUSTER* CUT_HSSI_CLUSTER::find_top() {
  CUT_HSSI_CLUSTER* c = this;
  std::vector<const CUT_HSSI_CLUSTER*> seen;
  // The seen list ends the walk on a cycle; the cluster returned then still has parents.
  while (!c->m_parents.empty() && std::find(seen.begin(), seen.end(), c) == seen.end()) {
    seen.push_back(c);
    c = c->m_parents.front();
  }
  return c;
}

// Depth first, since a yes or no answer does not depend on the visiting order. Clusters are marked
// when pushed, so one shared by several parents is searched once.
bool CUT_HSSI_CLUSTER::find_atom(const CDB_ATOM_NODE* atom) const {
  std::vector<const CUT_HSSI_CLUSTER*> stack{this};
  std::vector<const CUT_HSSI_CLUSTER*> seen{this};
  while (!stack.empty()) {
    const CUT_HSSI_CLUSTER* c = stack.back();
    stack.pop_back();
    if (std::find(c->m_atoms.begin(), c->m_atoms.end(), atom) != c->m_atoms.end()) return true;
    for (const CUT_HSSI_CLUSTER* child : c->m_children) {
      if (std::find(seen.begin(), seen.end(), child) != seen.end()) continue;
      seen.push_back(child);
      stack.push_back(child);
    }
  }
  return false;
}

CDB_ATOM_NODE* CUT_HSSI_CLUSTER::find_atom(DEV_ELEMENT_ENUM element) const {
  std::vector<const CUT_HSSI_CLUSTER*> queue{this};
  // The queue doubles as the visited set, so shared children and cycles are handled without a
  // second list.
  for (std::size_t i = 0; i < queue.size(); ++i) {
    for (CDB_ATOM_NODE* atom : queue[i]->m_atoms) {
      if (atom->get_default_dev_element() == element) return atom;
    }
    for (const CUT_HSSI_CLUSTER* child : queue[i]->m_children) {
      if (std::find(queue.begin(), queue.end(), child) == queue.end()) queue.push_back(child);
    }
  }
  return nullptr;
}

CUT_HSSI_NETLIST_UTIL* CUT_HSSI_NETLIST_UTIL::create(CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family) {
  return g_factory != nullptr ? g_factory->create(netlist, base_family, user_family) : nullptr;
}

// Uses the factory installed now, not the one that made the utility, so the factory should stay in
// place between create and destroy.
void CUT_HSSI_NETLIST_UTIL::destroy(CUT_HSSI_NETLIST_UTIL* util) {
  if (util == nullptr) return;
  if (g_factory != nullptr) {
    g_factory->destroy(util);
  } else {
    delete util;
  }
}

void CUT_HSSI_NETLIST_UTIL::set_factory(CUT_HSSI_NETLIST_UTIL_FACTORY* factory) { g_factory = factory; }

CUT_HSSI_NETLIST_UTIL_FACTORY* CUT_HSSI_NETLIST_UTIL::get_factory() { return g_factory; }
