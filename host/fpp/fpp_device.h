// The placement framework's device: locations (a DAG by containment, each with a type, resources
// and routing nodes per port) and the routing graph. The device is built once by the module and
// read by the placer; placement state lives with the design's cells.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/fpp/fpp_symbol.h"

class FPP_CELL;
class FPP_DEVICE;
class FPP_RR_NODE;

inline constexpr int FPP_NO_GID = -1;

class FPP_LOCATION {
 public:
  int id() const { return m_id; }
  FPP_SYMBOL type() const { return m_type; }
  const std::string& name() const { return m_name; }
  int gid() const { return m_gid; }  // device global id, FPP_NO_GID when none

  // Containment. Locations form a DAG: a location may sit in more than one parent.
  const std::vector<FPP_LOCATION*>& parents() const { return m_parents; }
  const std::vector<FPP_LOCATION*>& children() const { return m_children; }
  void add_child(FPP_LOCATION* child);

  // Ancestor and descendant queries include the location itself. `parent(type)` is the nearest
  // ancestor of the type (breadth-first over parents in order); `child(type)` the first
  // descendant of the type in pre-order. A null type matches every location.
  FPP_LOCATION* parent(FPP_SYMBOL type) const;
  FPP_LOCATION* child(FPP_SYMBOL type) const;
  // Appends every descendant of the type, each once, in pre-order (children in order).
  void get_descendants(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const;
  void get_ancestors_with_type(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const;

  // Resources: a name with an optional value and an amount.
  void add_resource(FPP_SYMBOL name, FPP_SYMBOL value = FPP_NULL, int amount = 1);
  bool has_resource(FPP_SYMBOL name) const;
  bool has_resource(FPP_SYMBOL name, FPP_SYMBOL value) const;

  // The routing node of a port of this location, or null.
  FPP_RR_NODE* rr_node(FPP_SYMBOL port) const;

  // Whether several cells may share this location (merging).
  bool allows_mergeable_cells() const { return m_mergeable; }
  void set_allows_mergeable_cells(bool on) { m_mergeable = on; }

  // Cells placed here, in order of placement.
  const std::vector<FPP_CELL*>& get_cells() const { return m_cells; }

 private:
  friend class FPP_DEVICE;
  friend class FPP_DESIGN;
  FPP_LOCATION(int id, FPP_SYMBOL type, std::string name, int gid) : m_id(id), m_type(type), m_name(std::move(name)), m_gid(gid) {}

  struct RESOURCE {
    FPP_SYMBOL name;
    FPP_SYMBOL value;
    int amount;
  };

  int m_id;
  FPP_SYMBOL m_type;
  std::string m_name;
  int m_gid;
  bool m_mergeable = false;
  std::vector<FPP_LOCATION*> m_parents;
  std::vector<FPP_LOCATION*> m_children;
  std::vector<RESOURCE> m_resources;
  std::unordered_map<FPP_SYMBOL, FPP_RR_NODE*> m_rr_nodes;
  std::vector<FPP_CELL*> m_cells;
};

// A routing node: a port of a location, or a free routing element when it has no location.
class FPP_RR_NODE {
 public:
  int id() const { return m_id; }
  FPP_LOCATION* location() const { return m_location; }
  FPP_SYMBOL port() const { return m_port; }
  int gid() const { return m_gid; }
  int capacity() const { return m_capacity; }
  void set_capacity(int capacity) { m_capacity = capacity; }
  const std::vector<FPP_RR_NODE*>& fanout() const { return m_fanout; }
  const std::vector<FPP_RR_NODE*>& fanin() const { return m_fanin; }

 private:
  friend class FPP_DEVICE;
  FPP_RR_NODE(int id, FPP_LOCATION* location, FPP_SYMBOL port, int gid) : m_id(id), m_location(location), m_port(port), m_gid(gid) {}

  int m_id;
  FPP_LOCATION* m_location;
  FPP_SYMBOL m_port;
  int m_gid;
  int m_capacity = 1;
  std::vector<FPP_RR_NODE*> m_fanout;
  std::vector<FPP_RR_NODE*> m_fanin;
};

class FPP_DEVICE {
 public:
  FPP_DEVICE();
  ~FPP_DEVICE();
  FPP_DEVICE(const FPP_DEVICE&) = delete;
  FPP_DEVICE& operator=(const FPP_DEVICE&) = delete;

  FPP_LOCATION* create_location(FPP_SYMBOL type, const std::string& name, int gid = FPP_NO_GID);
  // A routing node, for a port of `location` when given (a port has one node per location).
  FPP_RR_NODE* create_rr_node(FPP_LOCATION* location, FPP_SYMBOL port, int gid = FPP_NO_GID);
  // Adds the edge from -> to. Parallel edges are kept: each is a path of its own.
  void connect(FPP_RR_NODE* from, FPP_RR_NODE* to);

  // Locations of a type (all locations for the null type), in creation order.
  const std::vector<FPP_LOCATION*>& get_locations(FPP_SYMBOL type = FPP_NULL) const;
  FPP_LOCATION* find_location_by_gid(int gid) const;
  const std::vector<FPP_RR_NODE*>& rr_nodes() const { return m_rr_nodes; }

 private:
  std::vector<std::unique_ptr<FPP_LOCATION>> m_location_store;
  std::vector<std::unique_ptr<FPP_RR_NODE>> m_rr_node_store;
  std::vector<FPP_LOCATION*> m_locations;
  std::vector<FPP_RR_NODE*> m_rr_nodes;
  std::unordered_map<FPP_SYMBOL, std::vector<FPP_LOCATION*>> m_locations_by_type;
  std::unordered_map<int, FPP_LOCATION*> m_locations_by_gid;
};
