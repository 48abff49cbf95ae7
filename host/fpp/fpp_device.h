// The placement framework's device: locations (a DAG by containment, each with a type, a payload,
// resources and routing nodes per port) and the routing graph (nodes with capacity, base cost,
// attributes, ordered fan-outs and mirrored fan-ins). The device is built once by the modules and
// read by the placer; placement state lives with the design's cells.
//
// Payloads tie framework objects to the device database: a location made for a place block
// carries the block's gid, a routing node made for a routing element the element's gid. Several
// locations may carry one payload (for example every power-supply location of a strip carries
// the strip's gid); `get_location_by_payload` gives the first that was given it. A routing node's
// payload is unique in its device.
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/fpp/fpp_arena.h"
#include "host/fpp/fpp_symbol.h"

class FPP_CELL;
class FPP_DEVICE;
class FPP_LOCATION;
class FPP_RR_NODE;

inline constexpr int FPP_NO_GID = -1;

// A resource that a location offers the cells placed there. A location that adds a resource with
// the add flag owns it; the same resource added to other locations without the flag is shared by
// them (one constraint over all of them). The device frees every resource added to its locations.
class FPP_RESOURCE {
 public:
  enum KIND : int { CONSTANT, OPTION, SIMPLE, MERGE, MULTIVALUE };

  // A named resource with a value (null: any) and an amount.
  static FPP_RESOURCE* create_constant(FPP_SYMBOL name, FPP_SYMBOL value, int amount);
  // A named resource that takes one of the options (for example the legal voltages of a supply).
  static FPP_RESOURCE* create_option(FPP_SYMBOL name, const std::vector<FPP_SYMBOL>& options, int amount);
  // A named resource with a value, a count of units, and an amount.
  static FPP_RESOURCE* create_simple(FPP_SYMBOL name, FPP_SYMBOL value, int count, int amount);
  // The merge resource of the periphery layer's merge groups.
    static FPP_RESOURCE* create_merge(FPP_SYMBOL name, bool merge_flag);
  // A named resource with a list of values that the cells on its locations narrow: each placed
  // requirement of its name lists the values it accepts, and a value keeps a count of `capacity`
  // less the placed requirements that exclude it. A cell fits while some value keeps a count of at
  // least 1. It takes no units.
  static FPP_RESOURCE* create_multivalue(FPP_SYMBOL name, const std::vector<FPP_SYMBOL>& values, int capacity);

  KIND kind() const { return static_cast<KIND>(m_kind); }
  FPP_SYMBOL name() const { return m_name; }
  FPP_SYMBOL value() const { return m_value; }
  const std::vector<FPP_SYMBOL>& options() const { return m_options; }
  int count() const { return m_count; }
  int amount() const { return m_amount; }
  // The units that the cells placed on its locations may take together: a simple resource holds
  // its count of units for each of its amount (a cluster location's bonded pads: count pads,
  // amount 1), any other its amount.
  int units() const { return m_kind == SIMPLE ? m_count * m_amount : m_amount; }
  bool merge_flag() const { return m_merge_flag; }
  // A multi-value resource's values (its options) and the count of a value as the cells placed on
  // its locations leave it (see create_multivalue); 0 for a value it does not list. Any other
  // resource lists no values.
  const std::vector<FPP_SYMBOL>& values() const { return m_options; }
  int value_count(FPP_SYMBOL value) const;
  // The locations that were given the resource, in the order given: a view of their ids in the
  // device's pool, valid until the resource is given to another location.
  static const FPP_LOCATION* location_at(const FPP_DEVICE* device, const uint32_t* id);
  using LOCATION_LIST = FPP_MAPPED_LIST<const FPP_LOCATION*, FPP_DEVICE, uint32_t, &FPP_RESOURCE::location_at>;
  LOCATION_LIST locations() const;
  // Whether the resource can give the value: its own value (a constant or simple resource with
  // the null value gives any), or one of its options.
  bool offers(FPP_SYMBOL value) const;

 private:
  friend class FPP_DEVICE;
  friend class FPP_LOCATION;
  FPP_RESOURCE(KIND kind, FPP_SYMBOL name) : m_name(name), m_kind(static_cast<uint8_t>(kind)) {}
  // Resources are numerous and small: they are cut from slabs shared by every device instead of
  // taking a heap block each (see fpp_device.cpp).
  static void* operator new(std::size_t size);
  static void operator delete(void* object) noexcept;

  std::vector<FPP_SYMBOL> m_options;
  const FPP_DEVICE* m_device = nullptr;  // the device that frees it, once added to a location
  FPP_SYMBOL m_name;
  FPP_SYMBOL m_value;
  uint32_t m_id = 0;  // its index among its device's resources
  // The ids of the locations that were given it, in the device's pool.
  uint32_t m_locations_at = 0;
  uint32_t m_locations_size = 0;
  int m_count = 0;
  int m_amount = 0;
  uint8_t m_kind;
  bool m_merge_flag = false;
};
static_assert(sizeof(FPP_RESOURCE) <= 64, "resources are numerous: measure before growing them");

class FPP_LOCATION;

// A list of a device's objects held as their ids: a routing node's fan-outs or fan-ins, a
// location's parents or children, in the order added (a parallel edge is listed twice). A view of
// the owner's list in its device's id pool that yields the objects. Like a reference to the list,
// it sees the entries added and removed later. Its iterators are valid until the owner's list
// changes: a caller that changes the list while it walks it takes a copy
// (`std::vector<FPP_RR_NODE*> copy = list;`).
template <class T>
class FPP_ID_LIST {
 public:
  static T* get(const FPP_DEVICE* device, const uint32_t* at) { return T::from_id(device, *at); }
  using iterator = FPP_VALUE_ITERATOR<T*, FPP_DEVICE, const uint32_t*, &FPP_ID_LIST::get>;
  using value_type = T*;
  using size_type = std::size_t;
  using const_iterator = iterator;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = reverse_iterator;

  iterator begin() const { return iterator(m_owner->device(), ids().data()); }
  iterator end() const { return begin() + static_cast<std::ptrdiff_t>(size()); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }
  std::size_t size() const { return T::list_size(m_owner, m_second); }
  bool empty() const { return size() == 0; }
  T* operator[](std::size_t i) const { return begin()[static_cast<std::ptrdiff_t>(i)]; }
  T* front() const { return *begin(); }
  T* back() const { return *(end() - 1); }
  // The objects' ids, in the same order.
  std::span<const uint32_t> ids() const { return T::list_ids(m_owner, m_second); }
  operator std::vector<T*>() const { return std::vector<T*>(begin(), end()); }
  friend bool operator==(const FPP_ID_LIST& a, const std::vector<T*>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  friend T;
  FPP_ID_LIST(const T* owner, bool second) : m_owner(owner), m_second(second) {}
  const T* m_owner;
  bool m_second;
};

using FPP_LOCATION_LIST = FPP_ID_LIST<FPP_LOCATION>;

// A location of the device. Locations are numerous, so the record is small: its id and device
// come from its address in the device's location arena, its name lives in the device's name
// store, and its parents, children and type are kept by id in the device's dense tree arrays, which
// the containment walks read without touching the locations themselves.
class FPP_LOCATION {
 public:
  // A new location of the device (the framework's form of FPP_DEVICE::create_location).
  static FPP_LOCATION* create(FPP_DEVICE* device, std::string_view name, FPP_SYMBOL type);

  int id() const { return static_cast<int>(FPP_OWNED_ARENA<FPP_LOCATION, FPP_DEVICE>::index_of(this)); }
  FPP_SYMBOL type() const;
  bool has_type(FPP_SYMBOL type) const { return this->type() == type; }
  // The name, held by the device for as long as it lasts; `cname` is the same text as a C string.
  std::string_view name() const { return m_name; }
  const char* cname() const { return m_name.data(); }
  FPP_DEVICE* device() const { return FPP_OWNED_ARENA<FPP_LOCATION, FPP_DEVICE>::owner_of(this); }

  // The payload (a gid), FPP_NO_GID when none; `gid` is the same value.
  int payload() const { return m_gid; }
  int gid() const { return m_gid; }
  void set_payload(int gid);

  // The location's exact coordinate, when it has one.
  void set_exact_coordinate(int x, int y, int z);
  bool has_exact_coordinate() const { return m_has_coordinate; }
  int x() const { return m_x; }
  int y() const { return m_y; }
  int z() const { return m_z; }

  // Containment. Locations form a DAG: a location may sit in more than one parent. Adding a child
  // that the location already has changes nothing; adding the location itself or one of its
  // ancestors (a cycle) is an internal error.
  FPP_LOCATION_LIST parents() const { return FPP_LOCATION_LIST(this, false); }
  FPP_LOCATION_LIST children() const { return FPP_LOCATION_LIST(this, true); }
  void add_child(FPP_LOCATION* child);

  // Ancestor and descendant queries include the location itself. `parent(type)` (or
  // `ancestor(type)`) is the nearest ancestor of the type (breadth-first over parents in order);
  // `child(type)` the first descendant of the type in pre-order. A null type matches every
  // location. `has_parent(type)` asks about the direct parents only.
  FPP_LOCATION* parent(FPP_SYMBOL type) const;
  FPP_LOCATION* ancestor(FPP_SYMBOL type) const { return parent(type); }
  FPP_LOCATION* child(FPP_SYMBOL type) const;
  bool has_parent(FPP_SYMBOL type) const;
  // Every descendant of the type, each once, in pre-order (children in order).
  void get_descendants(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const;
  std::vector<FPP_LOCATION*> descendants(FPP_SYMBOL type) const;
  // Every ancestor of the type, each once, breadth-first (parents in order).
  void get_ancestors_with_type(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const;

  // Resources. `add_resource(resource, true)` makes the location the resource's owner; false
  // shares a resource that another location owns.
  void add_resource(FPP_RESOURCE* resource, bool add);
  // A constant resource of the location's own.
  void add_resource(FPP_SYMBOL name, FPP_SYMBOL value = FPP_NULL, int amount = 1);
  bool has_resource(FPP_SYMBOL name) const;
  // A resource of the name that offers the value (FPP_RESOURCE::offers).
  bool has_resource(FPP_SYMBOL name, FPP_SYMBOL value) const;
  struct RESOURCE_REF {
    FPP_RESOURCE* resource;
    bool owned;
  };
  // The location's resources in the order added, each kept in 4 bytes as the resource's index in
  // its device and the owner flag. A view, valid until the location is given another resource.
  static RESOURCE_REF resource_ref(const FPP_DEVICE* device, const uint32_t* entry);
  using RESOURCE_LIST = FPP_MAPPED_LIST<RESOURCE_REF, FPP_DEVICE, uint32_t, &FPP_LOCATION::resource_ref>;
  RESOURCE_LIST resources() const;

  // The routing node of a port of this location, or null. `has_port` with `deep` also looks at
  // the descendants.
  FPP_RR_NODE* rr_node(FPP_SYMBOL port) const;
  bool has_port(FPP_SYMBOL port, bool deep) const;
  // The location's port nodes, (port, node) in creation order. Each is kept as the port and the
  // node's id, in 8 bytes.
  using PORT_NODE = std::pair<FPP_SYMBOL, FPP_RR_NODE*>;
  struct PORT_ENTRY {
    FPP_SYMBOL port;
    uint32_t node;
  };
  static PORT_NODE port_node(const FPP_DEVICE* device, const PORT_ENTRY* entry);
  using PORT_NODE_LIST = FPP_MAPPED_LIST<PORT_NODE, FPP_DEVICE, PORT_ENTRY, &FPP_LOCATION::port_node>;
  PORT_NODE_LIST port_nodes() const;

  // Location chains: the next location of the chain this location belongs to (the channel above
  // along a bonding chain), or null. Setting it again replaces it; a location of another device,
  // the location itself, or a next that leads back to this location is an internal error.
  void set_next_chain(FPP_LOCATION* next);
  FPP_LOCATION* next_chain() const;

  // Whether several cells may share this location (merging). Off for a new location.
  bool allows_mergable_cells() const { return m_mergeable; }
  void allow_mergable_cells(bool on) { m_mergeable = on; }
  // Whether one of its resources is a merge resource (kept as resources are added, so that the
  // placer's question reads the location alone).
  bool has_merge_resource() const { return m_has_merge_resource; }

  // Cells placed here, in order of placement.
  const FPP_POOL_LIST<FPP_CELL*>& get_cells() const { return m_cells; }

 private:
  friend class FPP_DEVICE;
  friend class FPP_DESIGN;
  friend class FPP_ID_LIST<FPP_LOCATION>;
  explicit FPP_LOCATION(std::string_view name) : m_name(name) {}
  static FPP_LOCATION* from_id(const FPP_DEVICE* device, uint32_t id);
  static std::span<const uint32_t> list_ids(const FPP_LOCATION* location, bool children);
  static std::size_t list_size(const FPP_LOCATION* location, bool children);
  // Placement bookkeeping for the design.
  void add_cell(FPP_CELL* cell);
  void remove_cell(FPP_CELL* cell);

  std::string_view m_name;
  int m_gid = FPP_NO_GID;
  uint32_t m_next_chain = 0;  // 1 + the next location's id, 0 for none
  int16_t m_x = 0, m_y = 0, m_z = 0;
  bool m_mergeable : 1 = false;
  bool m_has_coordinate : 1 = false;
  bool m_has_merge_resource : 1 = false;
  // The lists live in the device's list pools; the resources as offset and size in its id pool.
  uint32_t m_resources_at = 0;
  uint32_t m_resources_size = 0;
  // The port nodes in creation order, offset and size in the device's pool (a location has few
  // ports: a scan beats a hash map).
  uint32_t m_ports_at = 0;
  uint32_t m_ports_size = 0;
  FPP_POOL_LIST<FPP_CELL*> m_cells;
};
static_assert(sizeof(FPP_LOCATION) <= 64, "locations are numerous: measure before growing them");

using FPP_RR_NODE_LIST = FPP_ID_LIST<FPP_RR_NODE>;

// A routing node: a port of a location, or a free routing element when it has no location.
// Nodes are the device's most numerous objects, so the record is small and holds no pointer: the
// node's id and its device come from its address in the device's node arena, its location is an
// id, its edges are lists of node ids in the device's edge pool, and its name, a capacity other
// than 1 and its attributes live in the device's tables.
class FPP_RR_NODE {
 public:
  // A new node for a port of a location (a location has at most one node per port).
  static FPP_RR_NODE* create(FPP_LOCATION* location, FPP_SYMBOL port);
  // A new node of the device without location, optionally named.
  static FPP_RR_NODE* create(FPP_DEVICE* device, const std::string& name = std::string());

  // The largest base cost a node can have.
  static constexpr int max_base_cost() { return 1000; }

  int id() const { return static_cast<int>(FPP_OWNED_ARENA<FPP_RR_NODE, FPP_DEVICE>::index_of(this)); }
  FPP_LOCATION* location() const;
  FPP_SYMBOL port() const { return m_port; }
  // The node's name: the one set, or, for a node named after its payload, the device's name of
  // the payload (see FPP_DEVICE::set_payload_namer); "" for none.
  const std::string& name() const;
  void set_name(const std::string& name);
  // Names the node after its payload: the name is the device's payload namer's name of the
  // payload, made when first asked for. A later set_payload keeps the name of the payload it had.
  void name_after_payload();

  // The payload (a routing-element gid), FPP_NO_GID when none; unique among the device's nodes.
  int payload() const { return m_gid; }
  int gid() const { return m_gid; }
  void set_payload(int gid);

  void set_coords(int x, int y, int z);
  bool has_coords() const { return m_has_coords; }
  int x() const { return m_x; }
  int y() const { return m_y; }
  int z() const { return m_z; }

  // How many signals may use the node at once; 1 for a new node.
  int capacity() const;
  void set_capacity(int capacity);
  // The router's cost of using the node: 1 for a new node, at most max_base_cost().
  int base_cost() const { return m_base_cost; }
  void set_base_cost(int cost);

  // Attributes: a set of symbols, kept in the order first added. A view, valid until the node is
  // given another attribute.
  void add_attribute(FPP_SYMBOL attribute);
  bool has_attribute(FPP_SYMBOL attribute) const;
  std::span<const FPP_SYMBOL> attributes() const;

  // Fan-outs in the order added; fan-ins mirror them (a parallel edge is listed twice).
  FPP_RR_NODE_LIST fanout() const { return FPP_RR_NODE_LIST(this, false); }
  FPP_RR_NODE_LIST fanin() const { return FPP_RR_NODE_LIST(this, true); }
  void add_fanout(FPP_RR_NODE* to);
  // Removes every edge to the node (and the matching fan-ins).
  void remove_fanout(FPP_RR_NODE* to);

 private:
  friend class FPP_DEVICE;
  friend class FPP_ID_LIST<FPP_RR_NODE>;
  enum NAME_KIND : uint8_t { NAME_NONE, NAME_SET, NAME_OF_PAYLOAD };
  FPP_RR_NODE(uint32_t location, FPP_SYMBOL port) : m_location(location), m_port(port) {}
  // The device that made the node: the owner of the device's node arena chunk that holds it.
  FPP_DEVICE* device() const { return FPP_OWNED_ARENA<FPP_RR_NODE, FPP_DEVICE>::owner_of(this); }
  static FPP_RR_NODE* from_id(const FPP_DEVICE* device, uint32_t id);
  static std::span<const uint32_t> list_ids(const FPP_RR_NODE* node, bool fanin);
  static std::size_t list_size(const FPP_RR_NODE* node, bool fanin) {
    const uint16_t size = fanin ? node->m_fanin_size : node->m_fanout_size;
    return size != k_long_list ? size : node->long_list_size(fanin);
  }
  // An edge list's size is kept in the node below k_long_list, in the device's table of long
  // lists from there on (a node that many edges is rare: the core's routing node).
  static constexpr uint16_t k_long_list = UINT16_MAX;
  uint32_t long_list_size(bool fanin) const;
  void set_list_size(bool fanin, uint32_t size);
  // Adds the id to, or removes every entry equal to it from, the fan-ins or fan-outs.
  void append_edge(bool fanin, uint32_t id);
  void remove_edges(bool fanin, uint32_t id);
  // The node's record in the device's table of capacities and attributes, made when first
  // needed; its attributes are a list in the device's pool.
  struct EXTRA {
    uint32_t node;
    int capacity = 1;
    uint32_t attributes_at = 0;
    uint32_t attributes_size = 0;
  };
  EXTRA& extra();
  const EXTRA* find_extra() const;

  uint32_t m_location;  // 1 + the location's id, 0 for none
  FPP_SYMBOL m_port;
  int m_gid = FPP_NO_GID;
  // The edge lists: offset in the device's edge pool and size (see k_long_list).
  uint32_t m_fanout_at = 0;
  uint32_t m_fanin_at = 0;
  uint16_t m_fanout_size = 0;
  uint16_t m_fanin_size = 0;
  int16_t m_x = 0, m_y = 0, m_z = 0;
  uint16_t m_base_cost : 10 = 1;
  uint16_t m_has_coords : 1 = 0;
  uint16_t m_name_kind : 2 = NAME_NONE;
  uint16_t m_has_extra : 1 = 0;  // the device holds an EXTRA for the node
};
static_assert(FPP_RR_NODE::max_base_cost() < 1024, "the base cost has 10 bits");
static_assert(sizeof(FPP_RR_NODE) <= 32, "routing nodes are the device's most numerous objects: measure before growing them");

class FPP_DEVICE {
 public:
  FPP_DEVICE();
  ~FPP_DEVICE();
  FPP_DEVICE(const FPP_DEVICE&) = delete;
  FPP_DEVICE& operator=(const FPP_DEVICE&) = delete;

  FPP_LOCATION* create_location(FPP_SYMBOL type, std::string_view name, int gid = FPP_NO_GID);
  // A routing node, for a port of `location` when given (a location has at most one node per
  // port: a second is an internal error); `gid` must not be another node's payload.
  FPP_RR_NODE* create_rr_node(FPP_LOCATION* location, FPP_SYMBOL port, int gid = FPP_NO_GID);
  // Adds the edge from -> to. Parallel edges are kept: each is a path of its own.
  void connect(FPP_RR_NODE* from, FPP_RR_NODE* to);

  // Locations of a type (all locations for the null type), in creation order. A copy, so that a
  // caller may add locations while it walks the list.
  std::vector<FPP_LOCATION*> get_locations(FPP_SYMBOL type = FPP_NULL) const;
  // Every location, and every routing node, by id: views that see objects added later.
  FPP_ARENA_VIEW<FPP_LOCATION, FPP_DEVICE> locations() const { return FPP_ARENA_VIEW<FPP_LOCATION, FPP_DEVICE>(m_location_store); }
  // The first location given the payload, or null.
  FPP_LOCATION* get_location_by_payload(int gid) const;
  FPP_LOCATION* find_location_by_gid(int gid) const { return get_location_by_payload(gid); }
  // The node that carries the payload, or null.
  FPP_RR_NODE* get_rr_node_by_payload(int gid) const;
  FPP_ARENA_VIEW<FPP_RR_NODE, FPP_DEVICE> rr_nodes() const { return FPP_ARENA_VIEW<FPP_RR_NODE, FPP_DEVICE>(m_rr_node_store); }

  // Marks of the location queries' long walks: a new walk's mark, and the test-and-set and the
  // test of a location's mark, by the location's id.
  uint32_t begin_walk() const;
  bool visit(uint32_t location, uint32_t walk) const;
  bool marked(uint32_t location, uint32_t walk) const { return m_tree[location].walk_mark == walk; }
  // The location tree by id: a location's type, parents and children.
  FPP_SYMBOL location_type(uint32_t location) const { return m_tree[location].type; }
  std::span<const uint32_t> parent_ids(uint32_t location) const;
  std::span<const uint32_t> child_ids(uint32_t location) const;

  // The core's routing node, through which periphery outputs reach the core routing; null until
  // the core's routing network is made.
  FPP_RR_NODE* core_routing_node() const { return m_core_routing_node; }
  void set_core_routing_node(FPP_RR_NODE* node) { m_core_routing_node = node; }

  // The names of payloads, for the nodes named after theirs (FPP_RR_NODE::name_after_payload):
  // set by the module that makes the nodes, before it names one so; whatever it reads must last
  // as long as the device.
  void set_payload_namer(std::function<std::string(int gid)> namer) { m_payload_namer = std::move(namer); }

 private:
  friend class FPP_RESOURCE;
  friend class FPP_LOCATION;
  friend class FPP_RR_NODE;
  // Give the object the payload and index it under it.
  void set_location_payload(FPP_LOCATION* location, int gid);
  void set_node_payload(FPP_RR_NODE* node, int gid);
  void adopt_resource(FPP_RESOURCE* resource);

  // The blocks of the nodes' edge lists and of the locations' lists. Declared before the stores
  // of the objects whose lists they hold.
  FPP_ID_POOL m_edge_pool;
  FPP_ID_POOL m_tree_pool;
  FPP_ID_POOL m_resource_lists;      // the locations' resources: index * 2 + 1 when owned
  FPP_ID_POOL m_resource_locations;  // the resources' locations, by id
  FPP_OFFSET_POOL<FPP_LOCATION::PORT_ENTRY> m_port_lists;
  FPP_LIST_POOL<FPP_CELL*> m_cell_lists;
  FPP_OWNED_ARENA<FPP_LOCATION, FPP_DEVICE> m_location_store{this};
  FPP_TEXT_STORE m_location_names;
  // The location tree by location id, dense so that the walks read few cache lines: each
  // location's type, its parents and children (offset and size in m_tree_pool), and the mark of
  // the last long walk that visited it.
  struct TREE_ENTRY {
    FPP_SYMBOL type;
    uint32_t walk_mark = 0;
    uint32_t parents_at = 0;
    uint32_t parents_size = 0;
    uint32_t children_at = 0;
    uint32_t children_size = 0;
  };
  mutable FPP_PAGED_VECTOR<TREE_ENTRY, 12> m_tree;
  FPP_OWNED_ARENA<FPP_RR_NODE, FPP_DEVICE> m_rr_node_store{this};
  // Every resource added to a location, by index: the device frees them.
  FPP_PAGED_VECTOR<FPP_RESOURCE*, 12> m_resources;
  std::unordered_map<FPP_SYMBOL, std::vector<uint32_t>> m_location_ids_by_type;
  // Indexes by payload: 1 + the object's id (0 for none) by gid. Gids come in dense runs (place
  // blocks with bit 31 set, routing elements in windows with gaps between them), so each half of
  // the gid space has a table of pages of 256 slots by the gid's low 31 bits, a page made only
  // where a gid was indexed: nearby gids share a page, so a device build that looks up a block's
  // payloads one after another reads few cache lines. Gids past the tables' reach go to a map.
  class GID_INDEX {
   public:
    // The slot of the gid's object, or null.
    uint32_t* find(int gid) {
      const uint32_t key = static_cast<uint32_t>(gid) & 0x7fffffffu;
      uint32_t* slot = nullptr;
      if (key < k_table_reach) {
        const std::vector<uint32_t>& pages = m_pages[static_cast<uint32_t>(gid) >> 31];
        const uint32_t at = key >> k_page_bits;
        if (at >= pages.size() || pages[at] == 0) return nullptr;
        slot = page(pages[at] - 1) + (key & (k_page_size - 1));
      } else {
        const auto far = m_far.find(gid);
        if (far == m_far.end()) return nullptr;
        slot = &far->second;
      }
      return *slot == 0 ? nullptr : slot;
    }
    // Indexes the object of the id under `gid`, which has none.
    void insert(int gid, uint32_t id);
    // Removes the entry of the slot (one that find gave).
    static void erase(uint32_t* slot) { *slot = 0; }

   private:
    static constexpr unsigned k_page_bits = 8;
    static constexpr uint32_t k_page_size = 1u << k_page_bits;
    static constexpr uint32_t k_chunk_pages = 64;
    // Low 31 bits below this go to the tables (their page lists take at most 4 MB each).
    static constexpr uint32_t k_table_reach = 1u << 28;
    uint32_t* page(uint32_t number) const { return m_chunks[number / k_chunk_pages].get() + (number % k_chunk_pages) * k_page_size; }
    std::vector<uint32_t> m_pages[2];  // by bit 31, by the low bits' page: 1 + page number, 0 for none
    std::vector<std::unique_ptr<uint32_t[]>> m_chunks;  // k_chunk_pages pages each, never moved
    uint32_t m_page_count = 0;
    std::unordered_map<int, uint32_t> m_far;
  };
  // The index of the node extras by node id: open addressing over 1 + the extra's index (0 for
  // an empty slot), so a slot takes 4 bytes whatever the spread of the keys. A slot's key is read
  // from its object (KEY(device, index)), so it is not stored twice. Linear probing, at most three
  // quarters full; an extra, once made, stays for the device's life.
  template <int (*KEY)(const FPP_DEVICE*, uint32_t)>
  class EXTRA_INDEX {
   public:
    // The slot of the key's object, or null.
    uint32_t* find(const FPP_DEVICE* device, int key) {
      if (m_size == 0) return nullptr;
      for (std::size_t i = home(key);; i = (i + 1) & m_mask) {
        if (m_slots[i] == 0) return nullptr;
        if (KEY(device, m_slots[i] - 1) == key) return &m_slots[i];
      }
    }
    // Adds the object of the index, whose key is `key`; no other object is indexed under it.
    void insert(const FPP_DEVICE* device, int key, uint32_t id) {
      if (m_slots == nullptr || (m_size + 1) * 4 > (m_mask + 1) * 3) grow(device);
      std::size_t i = home(key);
      while (m_slots[i] != 0) i = (i + 1) & m_mask;
      m_slots[i] = id + 1;
      ++m_size;
    }
   private:
    // Multiplicative hashing: the top bits of the product, so that runs of keys spread out.
    std::size_t home(int key) const { return static_cast<std::size_t>((uint64_t{static_cast<uint32_t>(key)} * 0x9E3779B97F4A7C15ull) >> m_shift); }
    void grow(const FPP_DEVICE* device) {
      const std::size_t capacity = m_slots == nullptr ? 16 : 2 * (m_mask + 1);
      std::unique_ptr<uint32_t[]> old = std::move(m_slots);
      const std::size_t old_capacity = old == nullptr ? 0 : m_mask + 1;
      m_slots = std::make_unique<uint32_t[]>(capacity);
      m_mask = capacity - 1;
      m_shift = 64 - static_cast<unsigned>(std::countr_zero(capacity));
      for (std::size_t i = 0; i < old_capacity; ++i) {
        if (old[i] == 0) continue;
        std::size_t j = home(KEY(device, old[i] - 1));
        while (m_slots[j] != 0) j = (j + 1) & m_mask;
        m_slots[j] = old[i];
      }
    }
    std::unique_ptr<uint32_t[]> m_slots;
    std::size_t m_mask = 0;
    unsigned m_shift = 63;
    std::size_t m_size = 0;
  };
  // The first location given each payload, and the later ones in the order given.
  mutable GID_INDEX m_locations_by_payload;
  std::unordered_map<int, std::vector<FPP_LOCATION*>> m_more_locations_by_payload;
  mutable GID_INDEX m_rr_nodes_by_payload;
  FPP_RR_NODE* m_core_routing_node = nullptr;
  // Names of nodes: the ones set by id, the ones made from payloads (when first asked for), and
  // the namer of payloads.
  std::unordered_map<int, std::string> m_node_names;
  mutable std::unordered_map<int, std::string> m_payload_names;
  std::function<std::string(int gid)> m_payload_namer;
  // Capacities other than 1 and attributes of the few nodes that have them: the records in the
  // order made, found by node id through an open-addressed index.
  static int extra_node(const FPP_DEVICE* device, uint32_t index) { return static_cast<int>(device->m_node_extras[index].node); }
  FPP_PAGED_VECTOR<FPP_RR_NODE::EXTRA, 10> m_node_extras;
  mutable EXTRA_INDEX<&FPP_DEVICE::extra_node> m_node_extra_index;
  FPP_OFFSET_POOL<FPP_SYMBOL> m_node_attributes;
  // The sizes of edge lists too long for a node's own field, by node id * 2 + 1 for fan-ins.
  std::unordered_map<uint64_t, uint32_t> m_long_lists;
  // Walks over the location DAG mark what they visited with a number of their own.
  mutable uint32_t m_walk_count = 0;
};

inline FPP_SYMBOL FPP_LOCATION::type() const { return device()->m_tree[static_cast<uint32_t>(id())].type; }

inline FPP_LOCATION* FPP_LOCATION::next_chain() const { return m_next_chain == 0 ? nullptr : device()->m_location_store.at(m_next_chain - 1); }

inline FPP_LOCATION* FPP_LOCATION::from_id(const FPP_DEVICE* device, uint32_t id) { return device->m_location_store.at(id); }

inline std::span<const uint32_t> FPP_DEVICE::parent_ids(uint32_t location) const {
  const TREE_ENTRY& entry = m_tree[location];
  return {m_tree_pool.data(entry.parents_at, entry.parents_size), entry.parents_size};
}

inline std::span<const uint32_t> FPP_DEVICE::child_ids(uint32_t location) const {
  const TREE_ENTRY& entry = m_tree[location];
  return {m_tree_pool.data(entry.children_at, entry.children_size), entry.children_size};
}

inline std::span<const uint32_t> FPP_LOCATION::list_ids(const FPP_LOCATION* location, bool children) {
  const auto id = static_cast<uint32_t>(location->id());
  return children ? location->device()->child_ids(id) : location->device()->parent_ids(id);
}

inline std::size_t FPP_LOCATION::list_size(const FPP_LOCATION* location, bool children) {
  const FPP_DEVICE::TREE_ENTRY& entry = location->device()->m_tree[static_cast<uint32_t>(location->id())];
  return children ? entry.children_size : entry.parents_size;
}

inline FPP_LOCATION::PORT_NODE_LIST FPP_LOCATION::port_nodes() const {
  const FPP_DEVICE* dev = device();
  return PORT_NODE_LIST(dev, dev->m_port_lists.data(m_ports_at, m_ports_size), m_ports_size);
}

inline FPP_LOCATION::PORT_NODE FPP_LOCATION::port_node(const FPP_DEVICE* device, const PORT_ENTRY* entry) {
  return {entry->port, device->m_rr_node_store.at(entry->node)};
}

inline FPP_LOCATION::RESOURCE_REF FPP_LOCATION::resource_ref(const FPP_DEVICE* device, const uint32_t* entry) {
  return {device->m_resources[*entry >> 1], (*entry & 1u) != 0};
}

inline FPP_LOCATION::RESOURCE_LIST FPP_LOCATION::resources() const {
  const FPP_DEVICE* dev = device();
  return RESOURCE_LIST(dev, dev->m_resource_lists.data(m_resources_at, m_resources_size), m_resources_size);
}

inline const FPP_LOCATION* FPP_RESOURCE::location_at(const FPP_DEVICE* device, const uint32_t* id) { return device->m_location_store.at(*id); }

inline FPP_RESOURCE::LOCATION_LIST FPP_RESOURCE::locations() const {
  if (m_device == nullptr) return LOCATION_LIST(nullptr, nullptr, 0);
  return LOCATION_LIST(m_device, m_device->m_resource_locations.data(m_locations_at, m_locations_size), m_locations_size);
}

inline FPP_LOCATION* FPP_RR_NODE::location() const { return m_location == 0 ? nullptr : device()->m_location_store.at(m_location - 1); }

inline const FPP_RR_NODE::EXTRA* FPP_RR_NODE::find_extra() const {
  if (m_has_extra == 0) return nullptr;
  const FPP_DEVICE* dev = device();
  return &dev->m_node_extras[*dev->m_node_extra_index.find(dev, id()) - 1];
}

inline int FPP_RR_NODE::capacity() const {
  const EXTRA* extra = find_extra();
  return extra == nullptr ? 1 : extra->capacity;
}

inline FPP_RR_NODE* FPP_RR_NODE::from_id(const FPP_DEVICE* device, uint32_t id) { return device->m_rr_node_store.at(id); }

inline std::span<const uint32_t> FPP_RR_NODE::list_ids(const FPP_RR_NODE* node, bool fanin) {
  const uint32_t at = fanin ? node->m_fanin_at : node->m_fanout_at;
  const auto size = static_cast<uint32_t>(list_size(node, fanin));
  return {node->device()->m_edge_pool.data(at, size), size};
}

// The nodes with a location that the node reaches through at most `max_depth` edges, passing only
// through nodes without a location (a node with a location ends its branch). Depth-first in
// fan-out order, each node once, at most `limit` nodes.
std::vector<FPP_RR_NODE*> fpp_get_destinations(const FPP_RR_NODE* node, int max_depth, int limit);

// Makes the core's side of the device that the periphery modules connect to: the symbols
// "CLKMUX_GROUP" and "NOT_PCLK", two clock-mux locations CLKMUX_0 and CLKMUX_1 (type
// CLKMUX_GROUP; CLKMUX_1 holds the resource NOT_PCLK, so it cannot drive periphery clocks), a
// logic location LAB_0 (type "LAB"), and the core routing node "core routing" with three
// fan-outs: the first reaches CLKMUX_0's "CLK_IN" node through a second free node, the second
// reaches CLKMUX_1's, the third LAB_0's "DATA_IN". A device holds it once: when the device already
// has a core routing node, that node is returned and nothing is made.
FPP_RR_NODE* fpp_make_core_routing(FPP_DEVICE* device);
