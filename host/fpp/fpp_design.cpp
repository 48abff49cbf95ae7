/*
 * Implements the netlist side of placement: cells joined in trees and by links, where each cell
 * sits, the routes of links, and a journal that can take placement and region changes back. A
 * design owns the objects and hands out pointers to them; removal only marks an object dead, and
 * the lists that still hold it are swept on their next read. Changes of placement go through
 * FPP_DESIGN::place, which tells the process-wide FPP_MEMENTO_MANAGER the old location before it
 * changes anything. Region changes report to the same manager in the same order, so a checkpoint
 * covers both. Routes lie in one shared pool, addressed by offset and size, and the pool is
 * compacted when too much of it is abandoned.
 */
#include "host/fpp/fpp_design.h"

#include <algorithm>

#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_internal.h"

#define FPP_SOURCE "host/fpp/fpp_design"

// A value that is neither a symbol nor an integer gives an empty string.
std::string FPP_VAL::text() const {
  switch (m_kind) {
    case SYMBOL:
      return m_symbol.text();
    case INT:
      return std::to_string(m_int);
    default:
      return std::string();
  }
}

// ---------------------------------------------------------------------------------------------
// Cells

void FPP_CELL::get_children(FPP_SYMBOL type, std::vector<FPP_CELL*>& out) const {
  // A null type matches every child. Matches are appended, so what the caller already had in the
  // buffer stays.
  for (FPP_CELL* c : m_children) {
    if (!type || c->m_type == type) out.push_back(c);
  }
}

void FPP_CELL::detach_from_parent() {
  if (m_parent == nullptr) return;
  auto& siblings = m_parent->m_children;
  // The erase relies on parent and child lists mirroring each other: a cell with a parent is in
  // that parent's list exactly once. The siblings keep their order.
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  m_parent = nullptr;
}

void FPP_CELL::add_child(FPP_CELL* child) {
  FPP_ASSERT(child != nullptr && child->design() == design() && child->m_alive && m_alive, FPP_SOURCE);
  // A cell counts as its own ancestor here, so this rules out both adding a cell to itself and
  // closing a loop, which would make the walks up and down the tree endless.
  FPP_ASSERT(!child->is_ancestor_of(this), FPP_SOURCE);
  // A cell that is already a child keeps its place among its siblings instead of moving to the
  // end.
  if (child->m_parent == this) return;
  child->detach_from_parent();
  child->m_parent = this;
  m_children.push_back(child);
}

FPP_CELL* FPP_CELL::top_ancestor() const {
  const FPP_CELL* c = this;
  while (c->m_parent != nullptr) c = c->m_parent;
  return const_cast<FPP_CELL*>(c);
}

// The search starts at the cell itself, so a cell of the wanted type is its own answer, as it is
// for a null type.
FPP_CELL* FPP_CELL::ancestor(FPP_SYMBOL type) const {
  for (const FPP_CELL* c = this; c != nullptr; c = c->m_parent) {
    if (!type || c->m_type == type) return const_cast<FPP_CELL*>(c);
  }
  return nullptr;
}

bool FPP_CELL::is_ancestor_of(const FPP_CELL* cell) const {
  for (const FPP_CELL* c = cell; c != nullptr; c = c->m_parent) {
    if (c == this) return true;
  }
  return false;
}

// Pre-order walks, children in order; recursive (cell trees are shallow) so that a query makes
// no allocation.
FPP_CELL* FPP_CELL::descendant(FPP_SYMBOL type) const {
  if (!type || m_type == type) return const_cast<FPP_CELL*>(this);
  for (const FPP_CELL* child : m_children) {
    if (FPP_CELL* found = child->descendant(type)) return found;
  }
  return nullptr;
}

namespace {

// Room in a caller's buffer below which get_descendants counts before it fills.
constexpr std::size_t k_descendants_room = 16;

// Must match exactly the cells that collect_descendants appends, the root included, since its
// result sizes the buffer for that walk.
std::size_t count_descendants(const FPP_CELL* cell, FPP_SYMBOL type) {
  std::size_t n = !type || cell->type() == type ? 1 : 0;
  for (const FPP_CELL* child : cell->children()) n += count_descendants(child, type);
  return n;
}

void collect_descendants(const FPP_CELL* cell, FPP_SYMBOL type, std::vector<FPP_CELL*>& out) {
  if (!type || cell->type() == type) out.push_back(const_cast<FPP_CELL*>(cell));
  for (const FPP_CELL* child : cell->children()) collect_descendants(child, type, out);
}

}  // namespace

// The cell itself comes first if it matches. A new vector has capacity 0, so its room of 0 is
// below 16 and a counting walk precedes the filling one; a buffer of capacity 100 holding 50
// entries has room for 50 and is filled directly. A leaf skips the count, as it adds one entry at
// most.
void FPP_CELL::get_descendants(FPP_SYMBOL type, std::vector<FPP_CELL*>& out) const {
  // Most callers pass a new vector: counting first grows it once instead of step by step. A
  // reused buffer with room to spare is filled at once.
  if (!m_children.empty() && out.capacity() - out.size() < k_descendants_room) out.reserve(out.size() + count_descendants(this, type));
  collect_descendants(this, type, out);
}

bool FPP_CELL::place(FPP_LOCATION* location) {
  // A location of another type is refused; null unplaces.
  if (location != nullptr && location->type() != m_type) return false;
  // The type check above is made here and not in the design's own place(), so a caller that goes
  // straight to the design must have matched the types itself.
  design()->place(this, location);
  return true;
}

void FPP_CELL::add_requirement(const FPP_REQUIREMENT& requirement) {
  FPP_ASSERT(requirement.name, FPP_SOURCE);
  for (FPP_REQUIREMENT& r : m_requirements) {
    // Name and value together identify a requirement, so a cell holds one entry per pair. Adding a
    // count of 2 to an entry with a count of 3 leaves one entry with 5; flags accumulate, and a
    // negative group leaves the earlier group as it was.
    if (r.name == requirement.name && r.value == requirement.value) {
      r.count += requirement.count;
      r.flags |= requirement.flags;
      if (requirement.group >= 0) r.group = requirement.group;
      return;
    }
  }
  m_requirements.push_back(requirement);
}

void FPP_CELL::add_requirement(FPP_SYMBOL name, FPP_SYMBOL value, int count) { add_requirement(FPP_REQUIREMENT(name, value, count, 0)); }

const FPP_REQUIREMENT* FPP_CELL::find_requirement(FPP_SYMBOL name, const FPP_VAL& value) const {
  for (const FPP_REQUIREMENT& r : m_requirements) {
    if (r.name == name && r.value == value) return &r;
  }
  return nullptr;
}

bool FPP_CELL::has_requirement(FPP_SYMBOL name, const FPP_VAL& value) const { return find_requirement(name, value) != nullptr; }

bool FPP_CELL::has_requirement(FPP_SYMBOL name) const {
  return std::any_of(m_requirements.begin(), m_requirements.end(), [&](const FPP_REQUIREMENT& r) { return r.name == name; });
}

// Returns a copy, with a count of 0 when the cell has no such requirement, so a caller can read
// the count without a test for presence.
FPP_REQUIREMENT FPP_CELL::requirement(FPP_SYMBOL name, const FPP_VAL& value) const {
  const FPP_REQUIREMENT* r = find_requirement(name, value);
  return r != nullptr ? *r : FPP_REQUIREMENT(name, value, 0, 0);
}

// Takes the count away rather than the whole entry: removing 2 from 3 leaves 1, while removing 3
// or more erases it. The result tells whether the pair was found, not whether the entry is gone.
bool FPP_CELL::remove_requirement(const FPP_REQUIREMENT& requirement) {
  for (auto it = m_requirements.begin(); it != m_requirements.end(); ++it) {
    if (it->name == requirement.name && it->value == requirement.value) {
      it->count -= requirement.count;
      if (it->count <= 0) m_requirements.erase(it);
      return true;
    }
  }
  return false;
}

const FPP_CELL::PORT_RESTRICTIONS& FPP_CELL::restricted_ports() const {
  static const PORT_RESTRICTIONS none;
  // The restrictions live in a table of the design, and the flag spares cells without any the
  // lookup. The result of find() is used unchecked, so the flag may be set only while the table
  // has an entry for this cell.
  return m_has_restrictions ? design()->m_restrictions.find(this)->second : none;
}

void FPP_CELL::add_port_restriction(FPP_SYMBOL port, FPP_SYMBOL restriction, int flags) {
  FPP_ASSERT(port, FPP_SOURCE);
  // The null symbol names no attribute, so it excludes no node: nothing to record.
  if (!restriction) return;
  PORT_RESTRICTIONS& ports = design()->m_restrictions[this];
  m_has_restrictions = true;
  for (auto& [p, list] : ports) {
    if (p == port) {
      // Restrictions of one port add up in the order given; an equal one added twice is listed
      // twice.
      list.push_back({restriction, flags});
      return;
    }
  }
  ports.push_back({port, {{restriction, flags}}});
}

std::vector<FPP_PORT_RESTRICTION> FPP_CELL::port_restrictions(FPP_SYMBOL port) const {
  for (const auto& [p, list] : restricted_ports()) {
    if (p == port) return list;
  }
  return {};
}

// Replaces the port's whole list, unlike add_port_restriction, which extends it. An empty list
// drops the port.
void FPP_CELL::set_compatible_port_restrictions(FPP_SYMBOL port, const std::vector<FPP_PORT_RESTRICTION>& restrictions) {
  FPP_ASSERT(port, FPP_SOURCE);
  // Nothing recorded and nothing to record: returning here avoids creating an empty table entry
  // for the cell.
  if (!m_has_restrictions && restrictions.empty()) return;
  PORT_RESTRICTIONS& ports = design()->m_restrictions[this];
  m_has_restrictions = true;
  for (auto it = ports.begin(); it != ports.end(); ++it) {
    if (it->first == port) {
      if (restrictions.empty()) {
        // Even when this was the last port, the cell's table entry and its flag both stay, so
        // restricted_ports() still finds an entry, now an empty one.
        ports.erase(it);
      } else {
        it->second = restrictions;
      }
      return;
    }
  }
  if (!restrictions.empty()) ports.push_back({port, restrictions});
}

// The pointer leads into the design's table, so it must not be used after clear_region(). As with
// the port restrictions, the flag and the table entry have to change together.
const FPP_REGION_CONSTRAINT* FPP_CELL::region() const { return m_has_region ? &design()->m_regions.find(this)->second : nullptr; }

void FPP_CELL::set_region(const FPP_REGION_CONSTRAINT& region) {
  FPP_DESIGN* d = design();
  // Must come before the assignment: the manager copies the old region through a pointer to the
  // very entry that the next line overwrites. A cell without a region passes null, which undo
  // turns back into clear_region().
  FPP_MEMENTO_MANAGER::get_instance()->record_region(d, this, this->region());
  d->m_regions.insert_or_assign(this, region);
  m_has_region = true;
}

void FPP_CELL::clear_region() {
  if (!m_has_region) return;
  FPP_DESIGN* d = design();
  // The old region is copied into the journal while the table still holds it; after the erase the
  // pointer would dangle.
  FPP_MEMENTO_MANAGER::get_instance()->record_region(d, this, region());
  d->m_regions.erase(this);
  m_has_region = false;
}

// A link from the cell to itself is in m_links once, so it appears once in the answer even if both
// of its ends use this port.
std::vector<FPP_LINK*> FPP_CELL::get_links(FPP_SYMBOL port) const {
  const auto at_port = [&](const FPP_LINK* l) {
    return (l->source_cell() == this && l->source_port() == port) || (l->destination_cell() == this && l->destination_port() == port);
  };
  // Counted first, so that the answer is allocated once.
  std::vector<FPP_LINK*> out;
  out.reserve(static_cast<std::size_t>(std::count_if(m_links.begin(), m_links.end(), at_port)));
  for (FPP_LINK* l : m_links) {
    if (at_port(l)) out.push_back(l);
  }
  return out;
}

bool FPP_CELL::has_link(FPP_SYMBOL port) const {
  return std::any_of(m_links.begin(), m_links.end(), [&](const FPP_LINK* l) {
    return (l->source_cell() == this && l->source_port() == port) || (l->destination_cell() == this && l->destination_port() == port);
  });
}

// Looks at links in which this cell is either end, and both port names must match.
int FPP_CELL::remove_all_links(FPP_SYMBOL src_port, FPP_SYMBOL dst_port) {
  std::vector<FPP_LINK*> doomed;
  for (FPP_LINK* l : m_links) {
    if (l->source_port() == src_port && l->destination_port() == dst_port) doomed.push_back(l);
  }
  // The links are gathered first because remove_link erases from m_links, which would upset a walk
  // over that same list.
  for (FPP_LINK* l : doomed) design()->remove_link(l);
  return static_cast<int>(doomed.size());
}

// ---------------------------------------------------------------------------------------------
// Links and macrocells

FPP_LINK* FPP_LINK::create(FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type) {
  FPP_ASSERT(src != nullptr && dst != nullptr && src->design() == dst->design(), FPP_SOURCE);
  return src->design()->create_link(src, src_port, dst, dst_port, type);
}

FPP_LINK* FPP_LINK::create_unless_exists(FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type) {
  FPP_ASSERT(src != nullptr && dst != nullptr && src->design() == dst->design(), FPP_SOURCE);
  // The link's type takes no part in the comparison: an existing link between the same ports is
  // returned as it is, even if its type differs from the one asked for.
  if (FPP_LINK* existing = src->design()->find_link(src, src_port, dst, dst_port)) return existing;
  return src->design()->create_link(src, src_port, dst, dst_port, type);
}

std::string FPP_LINK::name() const {
  std::string name;
  name.reserve(name_size());
  name.append(m_src->name()).append(".").append(m_src_port.text()).append(" -> ").append(m_dst->name()).append(".").append(m_dst_port.text());
  return name;
}

std::size_t FPP_LINK::name_size() const { return m_src->name().size() + 1 + m_src_port.text().size() + 4 + m_dst->name().size() + 1 + m_dst_port.text().size(); }

const char* FPP_LINK::cname() const {
  // The text is built on the first call and kept by the design, so the returned pointer does not
  // refer to a temporary. An empty string can only mean a new entry, since a built name always
  // contains the arrow.
  std::string& name = m_src->design()->m_link_names[this];
  if (name.empty()) name = this->name();
  return name.c_str();
}

FPP_ROUTE FPP_LINK::route() const {
  // The address is worked out from the offset at each call, because the pool's storage moves when
  // it grows or is compacted. An address taken from it earlier does not survive such a change.
  return m_route_size == 0 ? FPP_ROUTE() : FPP_ROUTE(m_src->design()->m_route_pool.data() + m_route_at, m_route_size);
}

void FPP_LINK::set_route(const FPP_RR_NODE* const* nodes, std::size_t size) { m_src->design()->set_route(this, nodes, size); }

FPP_MACROCELL* FPP_MACROCELL::create(FPP_DESIGN* design, const std::string& name) {
  FPP_ASSERT(design != nullptr, FPP_SOURCE);
  // Macrocells draw their ids from the same counter as cells and links.
  auto* macrocell = new FPP_MACROCELL(design, design->next_id(), name);
  design->m_macrocell_store.emplace_back(macrocell);
  design->m_macrocells.push_back(macrocell);
  return macrocell;
}

void FPP_MACROCELL::add_child(FPP_CELL* cell) {
  FPP_ASSERT(cell != nullptr && cell->design() == m_design, FPP_SOURCE);
  // Adding a cell a second time changes nothing.
  if (std::find(m_children.begin(), m_children.end(), cell) == m_children.end()) m_children.push_back(cell);
}

// ---------------------------------------------------------------------------------------------
// Design

const std::vector<FPP_CELL*>& FPP_DESIGN::CELL_LIST::live() const {
  // Dead cells are swept out in one pass here, however many were removed since the last read,
  // instead of one search per removal. The order of the others is kept. The sweep shifts entries
  // in the vector that callers hold by reference, so a walk should not remove cells and read the
  // list again halfway.
  if (dirty) {
    cells.erase(std::remove_if(cells.begin(), cells.end(), [](const FPP_CELL* c) { return !c->is_alive(); }), cells.end());
    dirty = false;
  }
  return cells;
}

// Gives the link a new route. One of the same length overwrites the old in place; otherwise the
// old entries are abandoned and the new ones appended. A link going from 5 nodes to 7 adds 5 to
// m_route_unused and 7 entries to the end of the pool.
void FPP_DESIGN::set_route(FPP_LINK* link, const FPP_RR_NODE* const* nodes, std::size_t size) {
  FPP_ASSERT(size <= UINT32_MAX && (size == 0 || nodes != nullptr), FPP_SOURCE);
  const auto n = static_cast<uint32_t>(size);
  // The pool stores the nodes as the placer hands them over (routes hold non-const nodes).
  auto* const* source = const_cast<FPP_RR_NODE* const*>(nodes);
  if (n == link->m_route_size) {
    std::copy(source, source + n, m_route_pool.begin() + link->m_route_at);
    return;
  }
  // Nodes read from the pool itself are copied out before the pool grows.
  std::vector<FPP_RR_NODE*> own;
  if (n != 0 && source >= m_route_pool.data() && source < m_route_pool.data() + m_route_pool.size()) {
    own.assign(source, source + n);
    source = own.data();
  }
  // A removed link can still be given a route, and compaction then reaches it only through this
  // list. It must be listed once: a second move would apply its new offset to the old pool and
  // fetch wrong nodes.
  if (link->m_removed && n != 0 && std::find(m_removed_routed_links.begin(), m_removed_routed_links.end(), link) == m_removed_routed_links.end()) {
    m_removed_routed_links.push_back(link);
  }
  // Done before any compaction below, so that the abandoned entries are counted as unused and the
  // link, now of size 0, is not carried over.
  m_route_unused += link->m_route_size;
  link->m_route_size = 0;
  if (n == 0) {
    link->m_route_at = 0;
  } else {
    // Offsets are 32 bits wide. Compacting is tried first, and only if the live routes still leave
    // too little room does the assertion fail.
    if (m_route_pool.size() + n > UINT32_MAX) compact_routes();
    FPP_ASSERT(m_route_pool.size() + n <= UINT32_MAX, FPP_SOURCE);
    link->m_route_at = static_cast<uint32_t>(m_route_pool.size());
    link->m_route_size = n;
    m_route_pool.insert(m_route_pool.end(), source, source + n);
  }
  // Compaction waits until over 1024 entries and over half the pool are unused, which keeps its
  // cost small against the routing that caused it. With 3000 entries, 1600 unused trigger it and
  // leave 1400; 1400 unused do not, being under 1500.
  if (m_route_unused > 1024 && m_route_unused > m_route_pool.size() / 2) compact_routes();
}

void FPP_DESIGN::compact_routes() {
  std::vector<FPP_RR_NODE*> pool;
  // Exact as long as m_route_unused counts the entries that no link refers to.
  pool.reserve(m_route_pool.size() - m_route_unused);
  const auto move = [&](FPP_LINK* link) {
    if (link->m_route_size == 0) return;
    const auto first = m_route_pool.begin() + link->m_route_at;
    link->m_route_at = static_cast<uint32_t>(pool.size());
    pool.insert(pool.end(), first, first + link->m_route_size);
  };
  // get_links() first drops removed links from its list, so the two loops share no link and each
  // route is moved once. Each offset is rewritten as its nodes are copied, and is valid only once
  // the pools are swapped.
  for (FPP_LINK* link : get_links()) move(link);
  for (FPP_LINK* link : m_removed_routed_links) move(link);
  m_route_pool.swap(pool);
  m_route_unused = 0;
}

FPP_DESIGN::FPP_DESIGN() : m_directives(FPP_PLACER::DIRECTIVE_COUNT) {}

FPP_DESIGN::~FPP_DESIGN() {
  // Records of this design name cells by their index in its store, so they have to leave the
  // journal before that store is gone. Other designs' records and open checkpoints remain usable.
  FPP_MEMENTO_MANAGER::get_instance()->forget(this);
  // Unplace so that the device's locations hold no pointers into a design that is gone.
  for (FPP_CELL* c : m_cells.live()) {
    if (c->m_location != nullptr) {
      // Goes to the location directly instead of through place(), so the teardown writes no new
      // records for a design just forgotten.
      c->m_location->remove_cell(c);
      c->m_location = nullptr;
    }
  }
}

FPP_CELL* FPP_DESIGN::create_cell(FPP_SYMBOL type, const std::string& name, FPP_PAYLOAD payload) {
  FPP_ASSERT(type, FPP_SOURCE);
  // The cell keeps a pointer to its name rather than a copy, so the design stores the text first.
  // This depends on m_cell_names not moving its elements as it grows.
  m_cell_names.push_back(name);
  return make_cell(type, &m_cell_names.back(), payload);
}

// Spares the copy of the name: the caller's string must stay at its address, unchanged, for as
// long as the cell is used.
FPP_CELL* FPP_DESIGN::create_cell_with_lasting_name(FPP_SYMBOL type, const std::string& name, FPP_PAYLOAD payload) {
  FPP_ASSERT(type, FPP_SOURCE);
  return make_cell(type, &name, payload);
}

FPP_CELL* FPP_DESIGN::make_cell(FPP_SYMBOL type, const std::string* name, FPP_PAYLOAD payload) {
  // A payload identifies one cell of the design, so a second cell with the same one is refused.
  // Cells without a payload are not checked.
  if (payload != FPP_NO_PAYLOAD) FPP_ASSERT(get_cell_by_payload(payload) == nullptr, FPP_SOURCE);
  // next() gives room and add() counts the object, so a constructor that throws leaves the store
  // as it was.
  FPP_CELL* cell = m_cell_store.add(new (m_cell_store.next()) FPP_CELL(next_id(), type, name, payload));
  m_cells.cells.push_back(cell);
  // Cells tend to be made in runs of one type; remembering the last type's list saves a map lookup
  // for each further cell of the run.
  if (m_last_type_list == nullptr || m_last_type != type) {
    m_last_type = type;
    m_last_type_list = &m_cells_by_type[type];  // map nodes stay put when the map grows
  }
  m_last_type_list->cells.push_back(cell);
  if (payload != FPP_NO_PAYLOAD) {
    m_cells_by_payload.insert(payload, cell);
    ++m_payload_cell_revision;
  }
  return cell;
}

FPP_CELL* FPP_DESIGN::clone_cell(const FPP_CELL* cell) {
  FPP_ASSERT(cell != nullptr, FPP_SOURCE);
  // The copy takes over type, name and requirements only. It starts unplaced, without links,
  // parent or children, and the payload is not passed on, since two cells may not share one.
  FPP_CELL* copy = create_cell(cell->m_type, *cell->m_name);
  copy->m_requirements = cell->m_requirements;
  return copy;
}

// Undoes the cell's ties in turn and then marks it dead. The object stays in the store, so
// pointers to it and the indexes of later cells remain valid.
void FPP_DESIGN::remove_cell(FPP_CELL* cell) {
  FPP_ASSERT(cell != nullptr && cell->design() == this && cell->m_alive, FPP_SOURCE);
  while (!cell->m_links.empty()) remove_link(cell->m_links.back());
  place(cell, nullptr);
  cell->detach_from_parent();
  // The children are not removed with their parent; they become roots of their own trees.
  for (FPP_CELL* child : cell->m_children) child->m_parent = nullptr;
  cell->m_children.clear();
  cell->m_alive = false;
  // Both the list of all cells and the list of this type still hold the cell, and each is swept
  // separately when it is next read.
  m_cells.dirty = true;
  m_cells_by_type[cell->m_type].dirty = true;
  if (cell->m_payload != FPP_NO_PAYLOAD) {
    m_cells_by_payload.erase(cell->m_payload);
    ++m_payload_cell_revision;
  }
  for (FPP_MACROCELL* m : m_macrocells) {
    auto& kids = m->m_children;
    kids.erase(std::remove(kids.begin(), kids.end(), cell), kids.end());
  }
}

FPP_LINK* FPP_DESIGN::create_link(FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type) {
  FPP_ASSERT(src != nullptr && dst != nullptr && src_port && dst_port, FPP_SOURCE);
  FPP_ASSERT(src->design() == this && dst->design() == this && src->m_alive && dst->m_alive, FPP_SOURCE);
  FPP_LINK* link = m_link_store.add(new (m_link_store.next()) FPP_LINK(next_id(), src, src_port, dst, dst_port, type));
  m_links.push_back(link);
  src->m_links.push_back(link);
  // A link from a cell to itself is listed once, so that counts and walks over the cell's links do
  // not see it twice.
  if (dst != src) dst->m_links.push_back(link);
  return link;
}

FPP_LINK* FPP_DESIGN::find_link(const FPP_CELL* src, FPP_SYMBOL src_port, const FPP_CELL* dst, FPP_SYMBOL dst_port) const {
  // Both ends list the link in creation order: the shorter list finds the first live one, with
  // no index to keep per link.
  if (src->design() != this || dst->design() != this) return nullptr;
  const auto& links = src->m_links.size() <= dst->m_links.size() ? src->m_links : dst->m_links;
  for (FPP_LINK* l : links) {
    if (l->m_src == src && l->m_src_port == src_port && l->m_dst == dst && l->m_dst_port == dst_port) return l;
  }
  return nullptr;
}

void FPP_DESIGN::remove_link(FPP_LINK* link) {
  FPP_ASSERT(link != nullptr && !link->m_removed, FPP_SOURCE);
  link->m_removed = true;
  m_links_dirty = true;
  // The route of a removed link stays readable, so compaction must still find it after get_links()
  // has dropped the link.
  if (link->m_route_size != 0) m_removed_routed_links.push_back(link);
  // For a link from a cell to itself the second round finds nothing left to erase.
  for (FPP_CELL* c : {link->m_src, link->m_dst}) {
    auto& links = c->m_links;
    links.erase(std::remove(links.begin(), links.end(), link), links.end());
  }
}

const std::vector<FPP_CELL*>& FPP_DESIGN::get_cells(FPP_SYMBOL type) const {
  static const std::vector<FPP_CELL*> none;
  auto it = m_cells_by_type.find(type);
  // An unknown type gives a shared empty list, so callers always get a valid reference.
  return it == m_cells_by_type.end() ? none : it->second.live();
}

const std::vector<FPP_LINK*>& FPP_DESIGN::get_links() const {
  if (m_links_dirty) {
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [](const FPP_LINK* l) { return l->m_removed; }), m_links.end());
    m_links_dirty = false;
  }
  return m_links;
}

FPP_CELL* FPP_DESIGN::get_cell_by_payload(FPP_PAYLOAD payload) const { return m_cells_by_payload.find(payload); }

void FPP_DESIGN::place(FPP_CELL* cell, FPP_LOCATION* location) {
  FPP_ASSERT(cell != nullptr && cell->design() == this, FPP_SOURCE);
  // A cell already at the location causes no record and no calls to the location.
  if (cell->m_location == location) return;
  // The old location has to be recorded before it is overwritten. During an undo the manager
  // ignores this call, which lets undo use place() itself.
  FPP_MEMENTO_MANAGER::get_instance()->record(this, cell, cell->m_location);
  if (cell->m_location != nullptr) cell->m_location->remove_cell(cell);
  cell->m_location = location;
  if (location != nullptr) location->add_cell(cell);
}

void FPP_DESIGN::set_directive(FPP_PLACER::DIRECTIVE directive, FPP_SYMBOL symbol) {
  FPP_ASSERT(directive >= 0 && directive < FPP_PLACER::DIRECTIVE_COUNT, FPP_SOURCE);
  auto& symbols = m_directives[directive];
  // A directive holds a set of symbols in the order first given; repeats are dropped.
  if (std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) symbols.push_back(symbol);
}

const std::vector<FPP_SYMBOL>& FPP_DESIGN::get_directive(FPP_PLACER::DIRECTIVE directive) const {
  FPP_ASSERT(directive >= 0 && directive < FPP_PLACER::DIRECTIVE_COUNT, FPP_SOURCE);
  return m_directives[directive];
}

void fpp_directive_type2bool_set(FPP_DESIGN* design, FPP_PLACER::DIRECTIVE directive, FPP_SYMBOL symbol) {
  FPP_ASSERT(design != nullptr, FPP_SOURCE);
  design->set_directive(directive, symbol);
}

bool fpp_directive_type2bool_get(const FPP_DESIGN* design, FPP_PLACER::DIRECTIVE directive, FPP_SYMBOL symbol) {
  FPP_ASSERT(design != nullptr, FPP_SOURCE);
  const auto& symbols = design->get_directive(directive);
  return std::find(symbols.begin(), symbols.end(), symbol) != symbols.end();
}

// ---------------------------------------------------------------------------------------------
// Mementos

FPP_MEMENTO_MANAGER* FPP_MEMENTO_MANAGER::get_instance() {
  static FPP_MEMENTO_MANAGER manager;
  return &manager;
}

// A checkpoint is just the journal's length at this moment, so taking one copies no state.
// Checkpoints nest, and recording goes on while at least one is open.
int FPP_MEMENTO_MANAGER::checkpoint() {
  m_marks.push_back({m_next_handle, m_journal.size()});
  return m_next_handle++;
}

// Closes the checkpoint and those taken after it, and returns the journal length it marked. With
// marks at 0, 4 and 9, closing the second leaves the first alone and returns 4. The handle must
// belong to an open checkpoint.
std::size_t FPP_MEMENTO_MANAGER::close_from(int handle) {
  auto it = std::find_if(m_marks.begin(), m_marks.end(), [&](const MARK& m) { return m.handle == handle; });
  FPP_ASSERT(it != m_marks.end(), FPP_SOURCE);
  const std::size_t size = it->journal_size;
  m_marks.erase(it, m_marks.end());
  return size;
}

void FPP_MEMENTO_MANAGER::JOURNAL::push_back(const CHANGE& change) {
  // A page is made only when the next record has none, so pages left after an undo or a clear()
  // are filled again.
  if ((m_size >> k_page_bits) == m_pages.size()) m_pages.emplace_back(new CHANGE[k_page_mask + 1]);
  (*this)[m_size++] = change;
}

void FPP_MEMENTO_MANAGER::JOURNAL::clear() {
  // One page is kept, so that frequent short checkpoints do not allocate anew each time.
  if (m_pages.size() > 1) m_pages.resize(1);
  m_size = 0;
}

void FPP_MEMENTO_MANAGER::clear_journal() {
  m_journal.clear();
  m_runs.clear();
  m_regions.clear();
}

void FPP_MEMENTO_MANAGER::commit(int handle) {
  close_from(handle);
  // Keeps the changes themselves. While an outer checkpoint is open the records stay too, because
  // undoing that one must also reverse what was committed inside it.
  if (m_marks.empty()) clear_journal();
}

void FPP_MEMENTO_MANAGER::undo(int handle) {
  const std::size_t size = close_from(handle);
  // Stops place(), set_region() and clear_region() from recording. With an outer checkpoint still
  // open, each step would otherwise add a record for the one it took off and the loop would not
  // end.
  m_undoing = true;
  // Newest first, so that a cell moved several times ends where it was at the checkpoint.
  while (m_journal.size() > size) {
    const CHANGE change = m_journal[m_journal.size() - 1];
    m_journal.pop_back();
    const RUN run = m_runs.back();
    // The record just taken off was the run's first, so the run is now empty. It was copied above
    // because its design and device are still needed below.
    if (run.at == m_journal.size()) m_runs.pop_back();
    FPP_CELL* cell = run.design->m_cell_store.at(change.cell);
    // A record belongs to a region change when the newest entry of m_regions carries its position;
    // otherwise it is a placement.
    if (m_regions.empty() || m_regions.back().at != m_journal.size()) {
      // Locations are stored as id plus 1, leaving 0 for unplaced: a stored 7 means
      // locations()[6].
      run.design->place(cell, change.before == 0 ? nullptr : run.device->locations()[change.before - 1]);
      continue;
    }
    const std::unique_ptr<const FPP_REGION_CONSTRAINT> before = std::move(m_regions.back().before);
    m_regions.pop_back();
    if (before != nullptr) {
      cell->set_region(*before);
    } else {
      cell->clear_region();
    }
  }
  m_undoing = false;
  if (m_marks.empty()) clear_journal();
}

// Records hold only a cell index and a location number; the design and device they refer to are
// kept once per run of consecutive records.
void FPP_MEMENTO_MANAGER::append(FPP_DESIGN* design, FPP_CELL* cell, FPP_LOCATION* before) {
  FPP_DEVICE* device = before != nullptr ? before->device() : nullptr;
  RUN* run = m_runs.empty() ? nullptr : &m_runs.back();
  // A run has one design and at most one device. A record without a location fits a run of any
  // device, and a run begun by such records takes its device from the first one that has a
  // location. A location on a different device starts a new run.
  if (run == nullptr || run->design != design || (device != nullptr && run->device != nullptr && run->device != device)) {
    m_runs.push_back({m_journal.size(), design, device});
  } else if (device != nullptr) {
    run->device = device;
  }
  const uint32_t location = before != nullptr ? static_cast<uint32_t>(before->id()) + 1 : 0;
  m_journal.push_back({FPP_CELL::STORE::index_of(cell), location});
}

void FPP_MEMENTO_MANAGER::record(FPP_DESIGN* design, FPP_CELL* cell, FPP_LOCATION* before) {
  if (m_marks.empty() || m_undoing) return;
  FPP_ASSERT(cell->design() == design, FPP_SOURCE);
  append(design, cell, before);
}

void FPP_MEMENTO_MANAGER::record_region(FPP_DESIGN* design, FPP_CELL* cell, const FPP_REGION_CONSTRAINT* before) {
  if (m_marks.empty() || m_undoing) return;
  FPP_ASSERT(cell->design() == design, FPP_SOURCE);
  // The position is the one append() is about to fill, so this has to come before it. The record
  // itself says unplaced and merely holds the change's place in the order; the old region is
  // copied here, null if there was none.
  m_regions.push_back({m_journal.size(), before != nullptr ? std::make_unique<const FPP_REGION_CONSTRAINT>(*before) : nullptr});
  append(design, cell, nullptr);
}

// Rebuilds the journal without one design's records, then moves runs, region changes and
// checkpoints to their new positions.
void FPP_MEMENTO_MANAGER::forget(const FPP_DESIGN* design) {
  // Each checkpoint keeps its place among the records that stay, each region change its record,
  // and each run that keeps records its start.
  JOURNAL kept;
  std::vector<RUN> kept_runs;
  std::vector<REGION_CHANGE> kept_regions;
  std::vector<std::size_t> sizes(m_marks.size());
  std::size_t r = 0;
  for (std::size_t k = 0; k < m_runs.size(); ++k) {
    // Runs follow each other without gaps, so one ends where the next begins and the last ends
    // with the journal.
    const std::size_t end = k + 1 < m_runs.size() ? m_runs[k + 1].at : m_journal.size();
    const bool keep = m_runs[k].design != design;
    if (keep && m_runs[k].at < end) {
      // Runs of one design that meet once the other's are gone stay apart: their devices may
      // differ.
      kept_runs.push_back({kept.size(), m_runs[k].design, m_runs[k].device});
    }
    for (std::size_t i = m_runs[k].at; i < end; ++i) {
      for (std::size_t m = 0; m < m_marks.size(); ++m) {
        // A checkpoint moves to the number of kept records before it. For records of designs A A B
        // A B, forgetting A turns a mark at 3 into 1, as only one B comes earlier.
        if (m_marks[m].journal_size == i) sizes[m] = kept.size();
      }
      // Region changes are in journal order like the records, so one index walks along with them.
      // It also advances past those of the forgotten design, or later ones would no longer match.
      const bool region = r < m_regions.size() && m_regions[r].at == i;
      if (keep) {
        if (region) kept_regions.push_back({kept.size(), std::move(m_regions[r].before)});
        kept.push_back(m_journal[i]);
      }
      if (region) ++r;
    }
  }
  for (std::size_t k = 0; k < m_marks.size(); ++k) {
    // A checkpoint with no record after it is not met in the loop above, so it is set to the new
    // end here, while m_journal still has its old length.
    if (m_marks[k].journal_size >= m_journal.size()) sizes[k] = kept.size();
    m_marks[k].journal_size = sizes[k];
  }
  m_journal.swap(kept);
  m_runs.swap(kept_runs);
  m_regions.swap(kept_regions);
}
