#pragma once
// The compiler utility library's transceiver netlist clustering: a forest of clusters of atoms
// (CUT_HSSI_CLUSTER), the abstract clustering utility that the host's transceiver rule classes ask
// which atoms belong together (CUT_HSSI_NETLIST_UTIL), and the creation hook through which a
// plug-in supplies the implementation (CUT_HSSI_NETLIST_UTIL_FACTORY).

#include <vector>

#include "host/device/dev_element.h"
#include "host/device/hinf_device_data.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

// A cluster of one cluster type: its parent clusters, its child clusters and the atoms it holds
// directly, each in the order they were added (nothing is added twice).
class CUT_HSSI_CLUSTER {
 public:
  explicit CUT_HSSI_CLUSTER(HINF_CLUSTER_TYPE_ENUM type) : m_type(type) {}
  MEM_TRACKED_CLASS_OPERATORS
  CUT_HSSI_CLUSTER(const CUT_HSSI_CLUSTER&) = delete;
  CUT_HSSI_CLUSTER& operator=(const CUT_HSSI_CLUSTER&) = delete;

  HINF_CLUSTER_TYPE_ENUM get_type() const { return m_type; }
  const std::vector<CUT_HSSI_CLUSTER*>& get_parents() const { return m_parents; }
  const std::vector<CUT_HSSI_CLUSTER*>& get_children() const { return m_children; }
  const std::vector<CDB_ATOM_NODE*>& get_atoms() const { return m_atoms; }

  void add_child(CDB_ATOM_NODE* atom);
  // Adds a child cluster (not its parent link: see add_parent).
  void add_child(CUT_HSSI_CLUSTER* child);
  void add_parent(CUT_HSSI_CLUSTER* parent);
  // Takes over the other cluster's atoms, children and parents: every child and parent of the other
  // then names this cluster instead; the other is left empty.
  void adopt(CUT_HSSI_CLUSTER* other);

  // This cluster when it has the type, else the nearest ancestor of the type (breadth first over
  // parents in order), or null.
  CUT_HSSI_CLUSTER* find_ancestor(HINF_CLUSTER_TYPE_ENUM type);
  const CUT_HSSI_CLUSTER* find_ancestor(HINF_CLUSTER_TYPE_ENUM type) const;
  // The cluster reached by following first parents up to one without parents.
  CUT_HSSI_CLUSTER* find_top();
  // Whether the atom is held by this cluster or one of its descendants.
  bool find_atom(const CDB_ATOM_NODE* atom) const;
  // The first atom of the element held by this cluster, else by its descendants (breadth first,
  // children in order), or null.
  CDB_ATOM_NODE* find_atom(DEV_ELEMENT_ENUM element) const;

 private:
  HINF_CLUSTER_TYPE_ENUM m_type;
  std::vector<CUT_HSSI_CLUSTER*> m_parents;
  std::vector<CUT_HSSI_CLUSTER*> m_children;
  std::vector<CDB_ATOM_NODE*> m_atoms;
};

class CUT_HSSI_NETLIST_UTIL {
 public:
  virtual ~CUT_HSSI_NETLIST_UTIL() = default;
  MEM_TRACKED_CLASS_OPERATORS

  // The clusters of a type in creation order, or null when there are none.
  virtual const std::vector<CUT_HSSI_CLUSTER*>* get_clusters(HINF_CLUSTER_TYPE_ENUM type) const = 0;
  // The first cluster of the type at or above a cluster that holds the atom, or null.
  virtual CUT_HSSI_CLUSTER* find_ancestor_cluster(HINF_CLUSTER_TYPE_ENUM type, const CDB_ATOM_NODE* atom) const = 0;
  // Writes the clusters to a debug file named with the tag.
  virtual void dump(const char* tag) const = 0;

  // Makes a utility for the netlist through the installed factory; null when none is installed.
  static CUT_HSSI_NETLIST_UTIL* create(CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family);
  // Destroys a utility through the installed factory (null is ignored).
  static void destroy(CUT_HSSI_NETLIST_UTIL* util);
  static void set_factory(class CUT_HSSI_NETLIST_UTIL_FACTORY* factory);
  static CUT_HSSI_NETLIST_UTIL_FACTORY* get_factory();
};

class CUT_HSSI_NETLIST_UTIL_FACTORY {
 public:
  virtual CUT_HSSI_NETLIST_UTIL* create(CDB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family) = 0;
  virtual void destroy(CUT_HSSI_NETLIST_UTIL* util) = 0;

 protected:
  ~CUT_HSSI_NETLIST_UTIL_FACTORY() = default;
};
