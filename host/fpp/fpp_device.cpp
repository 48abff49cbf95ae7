/*
 * Models a device as a graph of typed locations that carry resources, and as routing nodes joined
 * by directed edges. The device creates locations and nodes, numbers them and keeps their
 * children, ports, edges and resource references in shared pools, which the objects address by
 * position and size. Searches over locations go through WALK, which remembers what was met, since
 * a location can have several parents. Payload numbers lead back to locations and nodes through
 * indexes that must change together with the objects. The last part searches the routing graph for
 * nodes at locations and builds a small graph for the core.
 */
#include "host/fpp/fpp_device.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_internal.h"

// A list of location ids that keeps its first entries inline.
class SMALL_LIST {
 public:
  // The first 16 entries sit in m_inline. The 17th copies those 16 to m_more and joins them there,
  // so that begin() can still return one contiguous range.
  void push_back(uint32_t l) {
    if (m_size < k_inline) {
      m_inline[m_size] = l;
    } else {
      if (m_size == k_inline) m_more.assign(m_inline, m_inline + k_inline);
      m_more.push_back(l);
    }
    ++m_size;
  }
  // Going from 17 entries to 16 sends reads back to m_inline. Its entries are still right, because
  // pushes and pops touch only the end of the list. The list must not be empty.
  void pop_back() {
    --m_size;
    if (m_size >= k_inline) m_more.pop_back();
  }
  uint32_t back() const { return (*this)[m_size - 1]; }
  uint32_t operator[](std::size_t i) const { return m_size > k_inline ? m_more[i] : m_inline[i]; }
  bool empty() const { return m_size == 0; }
  std::size_t size() const { return m_size; }
  const uint32_t* begin() const { return m_size > k_inline ? m_more.data() : m_inline; }
  const uint32_t* end() const { return begin() + m_size; }

 private:
  static constexpr std::size_t k_inline = 16;
  uint32_t m_inline[k_inline];
  std::vector<uint32_t> m_more;
  std::size_t m_size = 0;
};

#define FPP_SOURCE "host/fpp/fpp_device"

// ---------------------------------------------------------------------------------------------
// Resources

namespace {

// The slabs that resources are cut from, shared by every device: a freed slot is reused by the
// next resource, and the slabs are freed when the last resource is.
struct RESOURCE_SLABS {
  static constexpr std::size_t k_per_slab = 1024;
  std::vector<std::unique_ptr<std::byte[]>> slabs;
  // Starting at a full count makes the first allocation open a slab, although none exists yet.
  std::size_t used = k_per_slab;  // slots taken from the last slab
  std::size_t live = 0;
  void* free = nullptr;  // freed slots, chained through their first bytes
};

RESOURCE_SLABS& resource_slabs() {
  static RESOURCE_SLABS* slabs = new RESOURCE_SLABS;  // never destroyed: resources may outlive statics
  return *slabs;
}

}  // namespace

// A freed slot is taken first, then the next slot of the last slab, and after 1024 slots a new
// slab is opened. The size check keeps out a larger derived type, which would run over its slot.
void* FPP_RESOURCE::operator new(std::size_t size) {
  FPP_ASSERT(size == sizeof(FPP_RESOURCE), FPP_SOURCE);
  RESOURCE_SLABS& pool = resource_slabs();
  ++pool.live;
  if (void* slot = pool.free; slot != nullptr) {
    // The slot's first bytes hold the next free slot, which becomes the head of the chain.
    std::memcpy(&pool.free, slot, sizeof(void*));
    return slot;
  }
  if (pool.used == RESOURCE_SLABS::k_per_slab) {
    pool.slabs.emplace_back(new std::byte[RESOURCE_SLABS::k_per_slab * sizeof(FPP_RESOURCE)]);
    pool.used = 0;
  }
  return pool.slabs.back().get() + pool.used++ * sizeof(FPP_RESOURCE);
}

// Puts the slot at the head of the free chain, so the slot freed last is reused first.
void FPP_RESOURCE::operator delete(void* object) noexcept {
  if (object == nullptr) return;
  RESOURCE_SLABS& pool = resource_slabs();
  std::memcpy(object, &pool.free, sizeof(void*));
  pool.free = object;
  // With no resource left the slabs go. The free chain points into them and must be dropped at the
  // same time, and the full count makes the next allocation open a new slab.
  if (--pool.live == 0) {
    pool.slabs.clear();
    pool.used = RESOURCE_SLABS::k_per_slab;
    pool.free = nullptr;
  }
}

// A null value is allowed: offers() then answers true for whatever value is asked.
FPP_RESOURCE* FPP_RESOURCE::create_constant(FPP_SYMBOL name, FPP_SYMBOL value, int amount) {
  FPP_ASSERT(name, FPP_SOURCE);
  auto* r = new FPP_RESOURCE(CONSTANT, name);
  r->m_value = value;
  r->m_amount = amount;
  return r;
}

FPP_RESOURCE* FPP_RESOURCE::create_option(FPP_SYMBOL name, const std::vector<FPP_SYMBOL>& options, int amount) {
  FPP_ASSERT(name, FPP_SOURCE);
  auto* r = new FPP_RESOURCE(OPTION, name);
  r->m_options = options;
  r->m_amount = amount;
  return r;
}

FPP_RESOURCE* FPP_RESOURCE::create_simple(FPP_SYMBOL name, FPP_SYMBOL value, int count, int amount) {
  FPP_ASSERT(name, FPP_SOURCE);
  auto* r = new FPP_RESOURCE(SIMPLE, name);
  r->m_value = value;
  r->m_count = count;
  r->m_amount = amount;
  return r;
}

FPP_RESOURCE* FPP_RESOURCE::create_merge(FPP_SYMBOL name, bool merge_flag) {
  FPP_ASSERT(name, FPP_SOURCE);
  auto* r = new FPP_RESOURCE(MERGE, name);
  r->m_merge_flag = merge_flag;
  r->m_amount = 1;
  return r;
}

// The capacity is shared by the values: value_count() starts from it for whichever listed value is
// asked about.
FPP_RESOURCE* FPP_RESOURCE::create_multivalue(FPP_SYMBOL name, const std::vector<FPP_SYMBOL>& values, int capacity) {
  FPP_ASSERT(name, FPP_SOURCE);
  auto* r = new FPP_RESOURCE(MULTIVALUE, name);
  r->m_options = values;
  r->m_amount = capacity;
  return r;
}

// How much capacity is left for cells that want this value. Each requirement of this name, on a
// cell at one of the resource's locations, that does not accept the value takes one away: capacity
// 10 with three such requirements gives 7. Requirements that accept the value cost nothing. The
// result is 0 for other kinds and unlisted values, and it has no floor, so it can go below zero.
int FPP_RESOURCE::value_count(FPP_SYMBOL value) const {
  if (m_kind != MULTIVALUE || std::find(m_options.begin(), m_options.end(), value) == m_options.end()) return 0;
  int count = m_amount;
  for (const FPP_LOCATION* location : locations()) {
    for (const FPP_CELL* cell : location->get_cells()) {
      for (const FPP_REQUIREMENT& req : cell->requirements()) {
        if (req.name == m_name && !req.accepts(value)) --count;
      }
    }
  }
  return count;
}

// For the two kinds with a list the value must be in it, so an empty list offers nothing. For the
// other kinds a null m_value matches whatever is asked.
bool FPP_RESOURCE::offers(FPP_SYMBOL value) const {
  if (m_kind == OPTION || m_kind == MULTIVALUE) return std::find(m_options.begin(), m_options.end(), value) != m_options.end();
  return !m_value || m_value == value;
}

// ---------------------------------------------------------------------------------------------
// Locations

FPP_LOCATION* FPP_LOCATION::create(FPP_DEVICE* device, std::string_view name, FPP_SYMBOL type) {
  FPP_ASSERT(device != nullptr, FPP_SOURCE);
  return device->create_location(type, name);
}

// The change goes through the device, because its payload index must follow m_gid. Writing m_gid
// alone would leave the location under its old number.
void FPP_LOCATION::set_payload(int gid) {
  if (gid != m_gid) device()->set_location_payload(this, gid);
}

void FPP_LOCATION::set_exact_coordinate(int x, int y, int z) {
  m_has_coordinate = true;
  // Coordinates are kept in 16 bits, so callers must stay within -32768 to 32767.
  m_x = static_cast<int16_t>(x);
  m_y = static_cast<int16_t>(y);
  m_z = static_cast<int16_t>(z);
}

namespace {
// Declared ahead because add_child() uses it before WALK, on which it is built, is defined.
bool is_ancestor_or_self(const FPP_DEVICE* device, uint32_t ancestor, uint32_t location);
}  // namespace

// Links the two locations in both directions, as walks down read the child list and walks up read
// the parent list. Adding the same child again changes nothing. A location may have several
// parents, but a child that is already above this location, or is the location itself, fails the
// assertion.
void FPP_LOCATION::add_child(FPP_LOCATION* child) {
  FPP_DEVICE* dev = device();
  FPP_ASSERT(child != nullptr && child->device() == dev, FPP_SOURCE);
  const auto child_id = static_cast<uint32_t>(child->id());
  const auto self = static_cast<uint32_t>(id());
  const std::span<const uint32_t> children = dev->child_ids(self);
  if (std::find(children.begin(), children.end(), child_id) != children.end()) return;
  FPP_ASSERT(!is_ancestor_or_self(dev, child_id, self), FPP_SOURCE);  // no cycles
  FPP_DEVICE::TREE_ENTRY& parent_entry = dev->m_tree[self];
  dev->m_tree_pool.append(parent_entry.children_at, parent_entry.children_size, child_id);
  FPP_DEVICE::TREE_ENTRY& child_entry = dev->m_tree[child_id];
  dev->m_tree_pool.append(child_entry.parents_at, child_entry.parents_size, self);
}

void FPP_LOCATION::set_next_chain(FPP_LOCATION* next) {
  FPP_ASSERT(next == nullptr || (next->device() == device() && next != this), FPP_SOURCE);
  // No ring: the chain after `next` must not come back here (chains are built bottom up, so this
  // walk is short).
  for (const FPP_LOCATION* l = next; l != nullptr; l = l->next_chain()) FPP_ASSERT(l != this, FPP_SOURCE);
  // Stored as id plus one, so that 0 can mean the end of the chain: location 4 is kept as 5.
  m_next_chain = next == nullptr ? 0 : static_cast<uint32_t>(next->id()) + 1;
}

void FPP_LOCATION::add_cell(FPP_CELL* cell) { device()->m_cell_lists.append(m_cells, cell); }

void FPP_LOCATION::remove_cell(FPP_CELL* cell) { device()->m_cell_lists.remove(m_cells, cell); }

namespace {

// The location ids of one walk over the location DAG, in the order met: kept inline while the walk
// is short (most are), so that a walk neither allocates nor writes to the device's marks. Longer
// walks switch to the device's walk marks.
class WALK {
 public:
  explicit WALK(const FPP_DEVICE* device) : m_device(device) {}
  // Adds the location unless the walk met it already; true when added.
  bool add(uint32_t location) {
    // Mark 0 means the walk is still short and the list itself is searched. begin_walk() does not
    // return 0, so the two states cannot be confused.
    if (m_mark != 0) {
      if (!m_device->visit(location, m_mark)) return false;
    } else if (std::find(m_list.begin(), m_list.end(), location) != m_list.end()) {
      return false;
    } else if (m_list.size() == k_short) {
      // The 17th location starts the marks, and the 16 already listed are marked too, or they
      // would be taken for new ones. A location has room for one mark only, so a second long walk
      // on the same device must not start before this one is finished.
      m_mark = m_device->begin_walk();
      for (uint32_t l : m_list) m_device->visit(l, m_mark);
      m_device->visit(location, m_mark);
    }
    m_list.push_back(location);
    return true;
  }
  bool met(uint32_t location) const {
    if (m_mark != 0) return m_device->marked(location, m_mark);
    return std::find(m_list.begin(), m_list.end(), location) != m_list.end();
  }
  // The locations in the order met.
  uint32_t at(std::size_t i) const { return m_list[i]; }
  std::size_t size() const { return m_list.size(); }

 private:
  static constexpr std::size_t k_short = 16;
  const FPP_DEVICE* m_device;
  uint32_t m_mark = 0;
  SMALL_LIST m_list;
};

// Whether `ancestor` is the location or one of its ancestors: a walk up that lists nothing.
bool is_ancestor_or_self(const FPP_DEVICE* device, uint32_t ancestor, uint32_t location) {
  WALK walk(device);
  walk.add(location);
  // The list serves as queue and as memory at once: add() appends behind head while the loop reads
  // on, and the search ends when head catches up.
  for (std::size_t head = 0; head < walk.size(); ++head) {
    const uint32_t loc = walk.at(head);
    if (loc == ancestor) return true;
    for (uint32_t p : device->parent_ids(loc)) walk.add(p);
  }
  return false;
}

}  // namespace

// The search starts with the location itself, so a location of the wanted type, or a null type,
// returns this location. Null is returned when nothing above matches.
FPP_LOCATION* FPP_LOCATION::parent(FPP_SYMBOL type) const {
  // Breadth-first, so the nearest ancestor wins; shared ancestors are met once.
  const FPP_DEVICE* dev = device();
  WALK walk(dev);
  walk.add(static_cast<uint32_t>(id()));
  for (std::size_t head = 0; head < walk.size(); ++head) {
    const uint32_t loc = walk.at(head);
    if (!type || dev->location_type(loc) == type) return dev->m_location_store.at(loc);
    for (uint32_t p : dev->parent_ids(loc)) walk.add(p);
  }
  return nullptr;
}

FPP_LOCATION* FPP_LOCATION::child(FPP_SYMBOL type) const {
  // Depth-first pre-order, children in order; a location reached again is not entered again.
  const FPP_DEVICE* dev = device();
  WALK walk(dev);
  SMALL_LIST stack;
  stack.push_back(static_cast<uint32_t>(id()));
  walk.add(stack.back());
  while (!stack.empty()) {
    const uint32_t loc = stack.back();
    stack.pop_back();
    if (!type || dev->location_type(loc) == type) return dev->m_location_store.at(loc);
    const std::span<const uint32_t> children = dev->child_ids(loc);
    // Children are pushed in reverse, so that the first child is popped first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (walk.add(*it)) stack.push_back(*it);
    }
  }
  return nullptr;
}

// Looks at direct parents only, unlike parent(), and leaves out the location itself. With a null
// type it tells whether there is a parent at all.
bool FPP_LOCATION::has_parent(FPP_SYMBOL type) const {
  const FPP_DEVICE* dev = device();
  const std::span<const uint32_t> parents = dev->parent_ids(static_cast<uint32_t>(id()));
  return std::any_of(parents.begin(), parents.end(), [&](uint32_t p) { return !type || dev->location_type(p) == type; });
}

void FPP_LOCATION::get_descendants(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const {
  // Pre-order: a node is listed when first popped; a location reached again is skipped.
  const FPP_DEVICE* dev = device();
  WALK walk(dev);
  SMALL_LIST stack;
  stack.push_back(static_cast<uint32_t>(id()));
  while (!stack.empty()) {
    const uint32_t loc = stack.back();
    stack.pop_back();
    // A location is recorded when popped, not when pushed, so it may wait on the stack more than
    // once and its first pop sets its place. With children B, C, D and D also below B, the order
    // is B, D, C.
    if (!walk.add(loc)) continue;
    if (!type || dev->location_type(loc) == type) out.push_back(dev->m_location_store.at(loc));
    const std::span<const uint32_t> children = dev->child_ids(loc);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (!walk.met(*it)) stack.push_back(*it);
    }
  }
}

std::vector<FPP_LOCATION*> FPP_LOCATION::descendants(FPP_SYMBOL type) const {
  std::vector<FPP_LOCATION*> out;
  get_descendants(type, out);
  return out;
}

// Breadth-first upwards, nearest first, starting with the location itself if its type matches.
// Results are appended; what `out` already holds stays.
void FPP_LOCATION::get_ancestors_with_type(FPP_SYMBOL type, std::vector<FPP_LOCATION*>& out) const {
  const FPP_DEVICE* dev = device();
  WALK walk(dev);
  walk.add(static_cast<uint32_t>(id()));
  for (std::size_t head = 0; head < walk.size(); ++head) {
    const uint32_t loc = walk.at(head);
    if (!type || dev->location_type(loc) == type) out.push_back(dev->m_location_store.at(loc));
    for (uint32_t p : dev->parent_ids(loc)) walk.add(p);
  }
}

void FPP_LOCATION::add_resource(FPP_RESOURCE* resource, bool add) {
  FPP_ASSERT(resource != nullptr, FPP_SOURCE);
  FPP_DEVICE* dev = device();
  // Must come first: a new resource gets its m_id here, and the lines below use it.
  dev->adopt_resource(resource);
  const uint32_t* refs = dev->m_resource_lists.data(m_resources_at, m_resources_size);
  // Worked out before the append, which would make the answer true each time and may move the
  // storage that refs points into.
  const bool known = std::any_of(refs, refs + m_resources_size, [&](uint32_t ref) { return ref >> 1 == resource->m_id; });
  // The reference packs the resource's index and the flag into one number: index 5 with the flag
  // set is stored as 11, without it as 10.
  dev->m_resource_lists.append(m_resources_at, m_resources_size, resource->m_id << 1 | (add ? 1u : 0u));
  if (resource->kind() == FPP_RESOURCE::MERGE) m_has_merge_resource = true;
  // Adding a resource twice gives this location two references, but the resource lists the
  // location once. Otherwise value_count() would count the location's cells twice.
  if (!known) dev->m_resource_locations.append(resource->m_locations_at, resource->m_locations_size, static_cast<uint32_t>(id()));
}

void FPP_LOCATION::add_resource(FPP_SYMBOL name, FPP_SYMBOL value, int amount) {
  add_resource(FPP_RESOURCE::create_constant(name, value, amount), true);
}

bool FPP_LOCATION::has_resource(FPP_SYMBOL name) const {
  const RESOURCE_LIST refs = resources();
  return std::any_of(refs.begin(), refs.end(), [&](const RESOURCE_REF& r) { return r.resource->name() == name; });
}

bool FPP_LOCATION::has_resource(FPP_SYMBOL name, FPP_SYMBOL value) const {
  const RESOURCE_LIST refs = resources();
  return std::any_of(refs.begin(), refs.end(),
                     [&](const RESOURCE_REF& r) { return r.resource->name() == name && r.resource->offers(value); });
}

// A plain scan of the location's ports. create_rr_node() allows one node per port, so the first
// match is the only one.
FPP_RR_NODE* FPP_LOCATION::rr_node(FPP_SYMBOL port) const {
  const FPP_DEVICE* dev = device();
  const PORT_ENTRY* entries = dev->m_port_lists.data(m_ports_at, m_ports_size);
  for (const PORT_ENTRY* entry = entries; entry != entries + m_ports_size; ++entry) {
    if (entry->port == port) return dev->m_rr_node_store.at(entry->node);
  }
  return nullptr;
}

bool FPP_LOCATION::has_port(FPP_SYMBOL port, bool deep) const {
  if (rr_node(port) != nullptr) return true;
  if (!deep) return false;
  for (const FPP_LOCATION* d : descendants(FPP_NULL)) {
    if (d->rr_node(port) != nullptr) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Routing nodes

FPP_RR_NODE* FPP_RR_NODE::create(FPP_LOCATION* location, FPP_SYMBOL port) {
  FPP_ASSERT(location != nullptr, FPP_SOURCE);
  return location->device()->create_rr_node(location, port);
}

// A node made this way has no location, so fpp_get_destinations() passes through it instead of
// reporting it.
FPP_RR_NODE* FPP_RR_NODE::create(FPP_DEVICE* device, const std::string& name) {
  FPP_ASSERT(device != nullptr, FPP_SOURCE);
  FPP_RR_NODE* node = device->create_rr_node(nullptr, FPP_NULL);
  node->set_name(name);
  return node;
}

// A name made from the payload is built on first request and then cached. The reference leads into
// a stored entry that set_name() and name_after_payload() may erase, so copy the name before
// calling them.
const std::string& FPP_RR_NODE::name() const {
  static const std::string none;
  switch (static_cast<NAME_KIND>(m_name_kind)) {
    case NAME_SET:
      // The result of find() is used unchecked: NAME_SET promises an entry, which is why the kind
      // and the map must change together.
      return device()->m_node_names.find(id())->second;
    case NAME_OF_PAYLOAD: {
      auto [it, made] = device()->m_payload_names.try_emplace(id());
      if (made && device()->m_payload_namer) it->second = device()->m_payload_namer(m_gid);
      return it->second;
    }
    case NAME_NONE:
      break;
  }
  return none;
}

void FPP_RR_NODE::set_name(const std::string& name) {
  // Erased before `name` is read, so the argument must not refer to the cached payload name.
  // set_payload() passes a copy for this reason.
  if (m_name_kind == NAME_OF_PAYLOAD) device()->m_payload_names.erase(id());
  if (name.empty()) {
    if (m_name_kind == NAME_SET) device()->m_node_names.erase(id());
    m_name_kind = NAME_NONE;
    return;
  }
  device()->m_node_names[id()] = name;
  m_name_kind = NAME_SET;
}

// Drops a set name and a cached one, so that the next name() call builds it from the present
// payload. Without a payload the node has no name.
void FPP_RR_NODE::name_after_payload() {
  if (m_name_kind == NAME_SET) device()->m_node_names.erase(id());
  device()->m_payload_names.erase(id());
  m_name_kind = m_gid == FPP_NO_GID ? NAME_NONE : NAME_OF_PAYLOAD;
}

void FPP_RR_NODE::set_payload(int gid) {
  if (gid == m_gid) return;
  // A node named after its payload keeps the name of the payload it had.
  if (m_name_kind == NAME_OF_PAYLOAD) set_name(std::string(name()));
  // Has to follow the naming step: name() may still have to build the old name from m_gid, which
  // changes here.
  device()->set_node_payload(this, gid);
}

void FPP_RR_NODE::set_coords(int x, int y, int z) {
  m_has_coords = 1;
  m_x = static_cast<int16_t>(x);
  m_y = static_cast<int16_t>(y);
  m_z = static_cast<int16_t>(z);
}

void FPP_RR_NODE::set_base_cost(int cost) {
  FPP_ASSERT(cost >= 0 && cost <= max_base_cost(), FPP_SOURCE);
  m_base_cost = static_cast<uint16_t>(cost);
}

FPP_RR_NODE::EXTRA& FPP_RR_NODE::extra() {
  FPP_DEVICE* dev = device();
  // The index holds the record's position plus one, hence the subtraction.
  if (m_has_extra != 0) return dev->m_node_extras[*dev->m_node_extra_index.find(dev, id()) - 1];
  m_has_extra = 1;
  const auto index = static_cast<uint32_t>(dev->m_node_extras.size());
  dev->m_node_extras.push_back({.node = static_cast<uint32_t>(id())});
  dev->m_node_extra_index.insert(dev, id(), index);
  return dev->m_node_extras[index];
}

void FPP_RR_NODE::set_capacity(int capacity) {
  // Capacity 1 is what a node without a record stands for, so no record is made for it. Once a
  // record exists even 1 is written, as when a capacity of 4 goes back to 1.
  if (m_has_extra == 0 && capacity == 1) return;
  extra().capacity = capacity;
}

void FPP_RR_NODE::add_attribute(FPP_SYMBOL attribute) {
  // The null symbol is no attribute: a node marked with it carries nothing more.
  if (!attribute || has_attribute(attribute)) return;
  EXTRA& record = extra();
  device()->m_node_attributes.append(record.attributes_at, record.attributes_size, attribute);
}

std::span<const FPP_SYMBOL> FPP_RR_NODE::attributes() const {
  const EXTRA* record = find_extra();
  if (record == nullptr) return {};
  return {device()->m_node_attributes.data(record->attributes_at, record->attributes_size), record->attributes_size};
}

bool FPP_RR_NODE::has_attribute(FPP_SYMBOL attribute) const {
  const std::span<const FPP_SYMBOL> set = attributes();
  return std::find(set.begin(), set.end(), attribute) != set.end();
}

void FPP_RR_NODE::add_fanout(FPP_RR_NODE* to) { device()->connect(this, to); }

// An edge is kept at both ends, so both lists are cut. Removing one side only would leave the
// other node pointing at an edge that is gone.
void FPP_RR_NODE::remove_fanout(FPP_RR_NODE* to) {
  FPP_ASSERT(to != nullptr, FPP_SOURCE);
  remove_edges(false, static_cast<uint32_t>(to->id()));
  to->remove_edges(true, static_cast<uint32_t>(id()));
}

// The lowest bit of the key picks the list: node 3 uses 6 for fan-out and 7 for fan-in. Call it
// only when the size field holds k_long_list, since the entry is assumed to exist.
uint32_t FPP_RR_NODE::long_list_size(bool fanin) const {
  return device()->m_long_lists.find((uint64_t{static_cast<uint32_t>(id())} << 1) | (fanin ? 1u : 0u))->second;
}

// Sizes below k_long_list fit the 16-bit field. The value k_long_list itself is a marker that the
// true size is in m_long_lists. A list that shrinks below the limit gives up its map entry and
// returns to the field.
void FPP_RR_NODE::set_list_size(bool fanin, uint32_t size) {
  uint16_t& field = fanin ? m_fanin_size : m_fanout_size;
  if (size < k_long_list && field != k_long_list) {
    field = static_cast<uint16_t>(size);
    return;
  }
  const uint64_t key = (uint64_t{static_cast<uint32_t>(id())} << 1) | (fanin ? 1u : 0u);
  if (size >= k_long_list) {
    device()->m_long_lists[key] = size;
    field = k_long_list;
  } else {
    device()->m_long_lists.erase(key);
    field = static_cast<uint16_t>(size);
  }
}

void FPP_RR_NODE::append_edge(bool fanin, uint32_t id) {
  // The pool works on a 32-bit copy, because the node's own field may hold just the marker.
  // set_list_size() then puts the new size where it belongs.
  auto size = static_cast<uint32_t>(list_size(this, fanin));
  device()->m_edge_pool.append(fanin ? m_fanin_at : m_fanout_at, size, id);
  set_list_size(fanin, size);
}

void FPP_RR_NODE::remove_edges(bool fanin, uint32_t id) {
  auto size = static_cast<uint32_t>(list_size(this, fanin));
  device()->m_edge_pool.remove(fanin ? m_fanin_at : m_fanout_at, size, id);
  set_list_size(fanin, size);
}

// ---------------------------------------------------------------------------------------------
// The device

FPP_DEVICE::FPP_DEVICE() = default;

uint32_t FPP_DEVICE::begin_walk() const {
  // On wrap-around every mark is cleared, so that no old mark can pass for the new walk's.
  if (++m_walk_count == 0) {
    m_tree.for_each([](TREE_ENTRY& entry) { entry.walk_mark = 0; });
    // Restarts at 1, because 0 is the cleared mark and also WALK's sign for a short walk.
    m_walk_count = 1;
  }
  return m_walk_count;
}

// Marks the location for this walk and tells whether it was new. An older walk's number counts as
// unmarked, so nothing has to be cleared between walks.
bool FPP_DEVICE::visit(uint32_t location, uint32_t walk) const {
  uint32_t& mark = m_tree[location].walk_mark;
  if (mark == walk) return false;
  mark = walk;
  return true;
}
FPP_DEVICE::~FPP_DEVICE() {
  // The device owns the resources it took in through adopt_resource(), so callers must not delete
  // them.
  m_resources.for_each([](FPP_RESOURCE* resource) { delete resource; });
}

FPP_LOCATION* FPP_DEVICE::create_location(FPP_SYMBOL type, std::string_view name, int gid) {
  FPP_ASSERT(type, FPP_SOURCE);
  void* room = m_location_store.next();
  FPP_LOCATION* loc = m_location_store.add(new (room) FPP_LOCATION(m_location_names.add(name)));
  // m_tree is indexed by location id, so it has to grow by exactly one entry for each location, in
  // the same order.
  m_tree.push_back({.type = type});
  m_location_ids_by_type[type].push_back(static_cast<uint32_t>(loc->id()));
  // Comes last, because the payload index stores the id that the location received above.
  loc->set_payload(gid);
  return loc;
}

FPP_RR_NODE* FPP_DEVICE::create_rr_node(FPP_LOCATION* location, FPP_SYMBOL port, int gid) {
  // A node at a location needs a port that has no node there yet. A node without a location may
  // have a null port.
  FPP_ASSERT(location == nullptr || (location->device() == this && port && location->rr_node(port) == nullptr), FPP_SOURCE);
  FPP_RR_NODE* node = m_rr_node_store.add(
      new (m_rr_node_store.next()) FPP_RR_NODE(location == nullptr ? 0 : static_cast<uint32_t>(location->id()) + 1, port));
  if (location != nullptr) {
    m_port_lists.append(location->m_ports_at, location->m_ports_size, {port, static_cast<uint32_t>(node->id())});
  }
  node->set_payload(gid);
  return node;
}

void FPP_DEVICE::connect(FPP_RR_NODE* from, FPP_RR_NODE* to) {
  FPP_ASSERT(from != nullptr && to != nullptr && from->device() == this && to->device() == this, FPP_SOURCE);
  from->append_edge(false, static_cast<uint32_t>(to->id()));
  to->append_edge(true, static_cast<uint32_t>(from->id()));
}

// A null type returns the device's whole list, a type not seen so far an empty one. Locations of
// one type come in creation order.
std::vector<FPP_LOCATION*> FPP_DEVICE::get_locations(FPP_SYMBOL type) const {
  if (!type) return locations();
  std::vector<FPP_LOCATION*> out;
  auto it = m_location_ids_by_type.find(type);
  if (it == m_location_ids_by_type.end()) return out;
  out.reserve(it->second.size());
  for (uint32_t id : it->second) out.push_back(m_location_store.at(id));
  return out;
}

// Slots hold the id plus one, so 1 is subtracted again. FPP_NO_GID is never indexed and is
// answered without a lookup. Where several locations share the payload, the one at the front is
// returned.
FPP_LOCATION* FPP_DEVICE::get_location_by_payload(int gid) const {
  const uint32_t* slot = gid == FPP_NO_GID ? nullptr : m_locations_by_payload.find(gid);
  return slot == nullptr ? nullptr : m_location_store.at(*slot - 1);
}

FPP_RR_NODE* FPP_DEVICE::get_rr_node_by_payload(int gid) const {
  const uint32_t* slot = gid == FPP_NO_GID ? nullptr : m_rr_nodes_by_payload.find(gid);
  return slot == nullptr ? nullptr : m_rr_node_store.at(*slot - 1);
}

// The sign bit picks one of two page tables and the other 31 bits are the key; keys beyond
// k_table_reach go to a map. For gid 0 and id 9 the key is 0, and 10 is written to the first entry
// of the first table's page 0. The added one keeps 0 free to mean an empty slot.
void FPP_DEVICE::GID_INDEX::insert(int gid, uint32_t id) {
  const uint32_t key = static_cast<uint32_t>(gid) & 0x7fffffffu;
  if (key >= k_table_reach) {
    m_far[gid] = id + 1;
    return;
  }
  std::vector<uint32_t>& pages = m_pages[static_cast<uint32_t>(gid) >> 31];
  const uint32_t at = key >> k_page_bits;
  if (at >= pages.size()) pages.resize(at + 1, 0);
  if (pages[at] == 0) {
    // Pages are cut from zeroed chunks, and a new chunk is made when the pages handed out fill the
    // previous ones. Page numbers start at 1, as 0 in the table means no page yet.
    if (m_page_count % k_chunk_pages == 0) m_chunks.push_back(std::make_unique<uint32_t[]>(std::size_t{k_chunk_pages} * k_page_size));
    pages[at] = ++m_page_count;
  }
  page(pages[at] - 1)[key & (k_page_size - 1)] = id + 1;
}

// Several locations may share a payload. If A, B and C were given payload 7 in that order, the
// index holds A while B and C wait. Moving A away puts B in the index and leaves C waiting; moving
// C away only shortens the waiting list.
void FPP_DEVICE::set_location_payload(FPP_LOCATION* location, int gid) {
  const int old_gid = location->m_gid;
  const auto id = static_cast<uint32_t>(location->id());
  if (old_gid != FPP_NO_GID) {
    // The index holds the first location of each payload; the others wait in order.
    uint32_t* first = m_locations_by_payload.find(old_gid);
    auto more = m_more_locations_by_payload.find(old_gid);
    if (*first == id + 1) {
      if (more != m_more_locations_by_payload.end()) {
        *first = static_cast<uint32_t>(more->second.front()->id()) + 1;
        more->second.erase(more->second.begin());
      } else {
        GID_INDEX::erase(first);
      }
    } else if (more != m_more_locations_by_payload.end()) {
      more->second.erase(std::find(more->second.begin(), more->second.end(), location));
    }
    // An empty waiting list is removed at once, since the code above calls front() on a list it
    // finds without checking its size.
    if (more != m_more_locations_by_payload.end() && more->second.empty()) m_more_locations_by_payload.erase(more);
  }
  location->m_gid = gid;
  if (gid != FPP_NO_GID) {
    if (m_locations_by_payload.find(gid) == nullptr) {
      m_locations_by_payload.insert(gid, id);
    } else {
      m_more_locations_by_payload[gid].push_back(location);
    }
  }
}

// Unlike locations, nodes never share a payload. The node's own present number would fail the
// check too, which is why set_payload() returns early when nothing changes.
void FPP_DEVICE::set_node_payload(FPP_RR_NODE* node, int gid) {
  // A second node for one routing element would lose the first node's connections.
  FPP_ASSERT(gid == FPP_NO_GID || m_rr_nodes_by_payload.find(gid) == nullptr, FPP_SOURCE);
  if (node->m_gid != FPP_NO_GID) GID_INDEX::erase(m_rr_nodes_by_payload.find(node->m_gid));
  node->m_gid = gid;
  if (gid != FPP_NO_GID) m_rr_nodes_by_payload.insert(gid, static_cast<uint32_t>(node->id()));
}

void FPP_DEVICE::adopt_resource(FPP_RESOURCE* resource) {
  // A resource may be added to several locations of one device; it keeps the index from the first
  // time.
  if (resource->m_device == this) return;
  FPP_ASSERT(resource->m_device == nullptr, FPP_SOURCE);  // a resource belongs to one device
  // A location's list keeps the index with the owner flag in 32 bits.
  FPP_ASSERT(m_resources.size() < (std::size_t(1) << 31), FPP_SOURCE);
  resource->m_device = this;
  resource->m_id = static_cast<uint32_t>(m_resources.size());
  m_resources.push_back(resource);
}

// ---------------------------------------------------------------------------------------------
// Destinations and the core's routing

std::vector<FPP_RR_NODE*> fpp_get_destinations(const FPP_RR_NODE* node, int max_depth, int limit) {
  // Nodes with a location are results and end their path; nodes without one are passed through.
  // The depth counts edges from the start, so max_depth 1 looks at direct fan-outs only and 0
  // finds nothing.
  std::vector<FPP_RR_NODE*> out;
  if (node == nullptr || limit <= 0) return out;
  // Depth-first in fan-out order. A free node is expanded again only when reached by a shorter
  // path, so that the depth limit is measured along the shortest path.
  std::unordered_map<const FPP_RR_NODE*, int> best_depth;
  std::unordered_set<const FPP_RR_NODE*> found;
  struct FRAME {
    const FPP_RR_NODE* node;
    int depth;
  };
  std::vector<FRAME> stack;
  auto push_fanouts = [&](const FPP_RR_NODE* n, int depth) {
    if (depth >= max_depth) return;
    // Pushed in reverse, so that the first fan-out is popped first.
    for (auto it = n->fanout().rbegin(); it != n->fanout().rend(); ++it) stack.push_back({*it, depth + 1});
  };
  push_fanouts(node, 0);
  while (!stack.empty() && static_cast<int>(out.size()) < limit) {
    const FRAME f = stack.back();
    stack.pop_back();
    if (f.node->location() != nullptr) {
      // A destination reached over several paths is listed once, at its first place.
      if (found.insert(f.node).second) out.push_back(const_cast<FPP_RR_NODE*>(f.node));
      continue;
    }
    // With max_depth 4, a free node first met at depth 3 can lead one step further. Met again at
    // depth 1 it can lead three steps, so it is expanded again. Meeting it at the same or a
    // greater depth adds nothing, which also ends loops.
    auto [it, inserted] = best_depth.try_emplace(f.node, f.depth);
    if (!inserted) {
      if (it->second <= f.depth) continue;
      it->second = f.depth;
    }
    push_fanouts(f.node, f.depth);
  }
  return out;
}

// Builds the graph once per device; later calls return the node recorded at the end.
FPP_RR_NODE* fpp_make_core_routing(FPP_DEVICE* device) {
  FPP_ASSERT(device != nullptr, FPP_SOURCE);
  if (device->core_routing_node() != nullptr) return device->core_routing_node();
  const FPP_SYMBOL clkmux = FPP_SYMBOL::use("CLKMUX_GROUP");
  const FPP_SYMBOL not_pclk = FPP_SYMBOL::use("NOT_PCLK");
  const FPP_SYMBOL clk_in = FPP_SYMBOL::use("CLK_IN");
  FPP_LOCATION* mux0 = device->create_location(clkmux, "CLKMUX_0");
  FPP_LOCATION* mux1 = device->create_location(clkmux, "CLKMUX_1");
  // The null value makes this resource match whatever value is asked for.
  mux1->add_resource(FPP_RESOURCE::create_constant(not_pclk, FPP_NULL, 1), true);
  FPP_LOCATION* lab = device->create_location(FPP_SYMBOL::use("LAB"), "LAB_0");
  FPP_RR_NODE* core = FPP_RR_NODE::create(device, "core routing");
  // The largest 32-bit int, so that sharing this node does not run into its capacity.
  core->set_capacity(2147483647);
  FPP_RR_NODE* to_mux0 = FPP_RR_NODE::create(device, "core routing to CLKMUX_0");
  FPP_RR_NODE* via = FPP_RR_NODE::create(device, "core routing to CLKMUX_0 stage 2");
  FPP_RR_NODE* to_mux1 = FPP_RR_NODE::create(device, "core routing to CLKMUX_1");
  FPP_RR_NODE* to_lab = FPP_RR_NODE::create(device, "core routing to LAB_0");
  core->add_fanout(to_mux0);
  core->add_fanout(to_mux1);
  core->add_fanout(to_lab);
  // The way to CLKMUX_0 has one more stage: its CLK_IN is three edges from the core node, the
  // other two destinations are two. A search from the core with max_depth 2 finds CLKMUX_1 and
  // LAB_0 but not CLKMUX_0.
  to_mux0->add_fanout(via);
  via->add_fanout(FPP_RR_NODE::create(mux0, clk_in));
  to_mux1->add_fanout(FPP_RR_NODE::create(mux1, clk_in));
  to_lab->add_fanout(FPP_RR_NODE::create(lab, FPP_SYMBOL::use("DATA_IN")));
  // Recorded last, when the graph is complete, as the check at the top returns this node as
  // finished.
  device->set_core_routing_node(core);
  return core;
}
