// The placement framework's design: cells (a tree by clustering), links between cell ports,
// requirements, port restrictions, region constraints, placer directives and macrocells. A cell
// carries a payload, the id of the atom it stands for, found again in O(1).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/base/id_index.h"
#include "host/fpp/fpp_arena.h"
#include "host/fpp/fpp_design_list.h"
#include "host/fpp/fpp_symbol.h"

class FPP_DESIGN;
class FPP_DEVICE;
class FPP_LINK;
class FPP_LOCATION;
class FPP_RR_NODE;

using FPP_PAYLOAD = int64_t;
inline constexpr FPP_PAYLOAD FPP_NO_PAYLOAD = -1;

// A requirement's value: none, a symbol, or an integer.
class FPP_VAL {
 public:
  enum KIND : int { NONE, SYMBOL, INT };
  constexpr FPP_VAL() = default;
  FPP_VAL(FPP_SYMBOL symbol) : m_kind(symbol ? SYMBOL : NONE), m_symbol(symbol) {}  // NOLINT: implicit by design
  explicit FPP_VAL(int value) : m_kind(INT), m_int(value) {}

  KIND kind() const { return m_kind; }
  bool is_null() const { return m_kind == NONE; }
  FPP_SYMBOL symbol() const { return m_symbol; }
  int int_value() const { return m_int; }
  // "" for none, the symbol's name, or the integer in decimal.
  std::string text() const;

  friend bool operator==(const FPP_VAL& a, const FPP_VAL& b) {
    return a.m_kind == b.m_kind && a.m_symbol == b.m_symbol && a.m_int == b.m_int;
  }
  friend bool operator!=(const FPP_VAL& a, const FPP_VAL& b) { return !(a == b); }

 private:
  KIND m_kind = NONE;
  FPP_SYMBOL m_symbol;
  int m_int = 0;
};

// What a cell needs of the location it is placed on: a named resource with a value, a count of
// units, and flags. A merge-group requirement also carries its group (see host/README.md).
// A requirement that lists several values (of a multi-value resource) has the null value and
// accepts any of its values.
struct FPP_REQUIREMENT {
  FPP_REQUIREMENT(FPP_SYMBOL name, FPP_VAL value, int count = 1, int flags = 0)
      : name(name), value(value), count(count), flags(flags) {}
  FPP_REQUIREMENT(FPP_SYMBOL name, std::vector<FPP_SYMBOL> values, int count, int flags)
      : name(name), count(count), flags(flags), values(std::move(values)) {}
  // Whether the requirement accepts a value of its resource: one of its values, or its own value
  // (the null value accepts any).
  bool accepts(FPP_SYMBOL v) const {
    if (!values.empty()) {
      for (FPP_SYMBOL a : values) {
        if (a == v) return true;
      }
      return false;
    }
    return value.is_null() || (value.kind() == FPP_VAL::SYMBOL && value.symbol() == v);
  }
  FPP_SYMBOL name;
  FPP_VAL value;
  int count;
  int flags;
  std::vector<FPP_SYMBOL> values;
  int group = -1;  // merge group; -1: none
};

// One recorded restriction of a cell port.
struct FPP_PORT_RESTRICTION {
  FPP_SYMBOL restriction;
  int flags = 0;
  friend bool operator==(const FPP_PORT_RESTRICTION&, const FPP_PORT_RESTRICTION&) = default;
};

// A rectangle of the placement grid, corners included.
struct FPP_BBOX {
  FPP_BBOX() = default;
  FPP_BBOX(int x1, int y1, int x2, int y2) : x1(x1), y1(y1), x2(x2), y2(y2) {}
  // The box that holds every coordinate.
  static FPP_BBOX huge_box() { return {INT_MIN, INT_MIN, INT_MAX, INT_MAX}; }
  bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  friend bool operator==(const FPP_BBOX&, const FPP_BBOX&) = default;
};

// Where a cell may be placed: inside the box. The name and the message location only serve
// the placer's texts.
struct FPP_REGION_CONSTRAINT {
  FPP_REGION_CONSTRAINT(const FPP_BBOX& box, std::string name, const FPP_LOCATION* message_location = nullptr)
      : box(box), name(std::move(name)), message_location(message_location) {}
  FPP_BBOX box;
  std::string name;
  const FPP_LOCATION* message_location;
};

// Anything of the design that has an id: cells, links and macrocells. Ids are unique in their
// design and follow creation order. Not polymorphic, so that the numerous cells and links carry
// no table pointer: each kind has its own `cname`.
class FPP_DESIGN_ELEMENT {
 public:
  int id() const { return m_id; }

 protected:
  explicit FPP_DESIGN_ELEMENT(int id) : m_id(id) {}

 private:
  int m_id;
};

class FPP_CELL : public FPP_DESIGN_ELEMENT {
 public:
  FPP_DESIGN* design() const { return STORE::owner_of(this); }
  FPP_SYMBOL type() const { return m_type; }
  const std::string& name() const { return *m_name; }
  const char* cname() const { return m_name->c_str(); }
  // The user's description of the cell: its name.
  const std::string& user_cdesc() const { return *m_name; }
  FPP_PAYLOAD payload() const { return m_payload; }
  // False once the design removed the cell.
  bool is_alive() const { return m_alive; }

  // Clustering: cells form a tree. `add_child` moves a child that has a parent from it to this
  // cell; a cell of another design, the cell itself or one of its ancestors is an internal error.
  FPP_CELL* parent() const { return m_parent; }
  const FPP_DESIGN_LIST<FPP_CELL*>& children() const { return m_children; }
  // The direct children of the type (null: all), in order.
  void get_children(FPP_SYMBOL type, std::vector<FPP_CELL*>& out) const;
  void add_child(FPP_CELL* child);
  // The root of the cell's tree (the cell itself when it has no parent).
  FPP_CELL* top_ancestor() const;

  // Ancestor and descendant queries include the cell itself; a null type matches every cell.
  // `ancestor` walks up to the nearest cell of the type; `descendant` is the first in pre-order.
  FPP_CELL* ancestor(FPP_SYMBOL type) const;
  FPP_CELL* descendant(FPP_SYMBOL type) const;
  void get_descendants(FPP_SYMBOL type, std::vector<FPP_CELL*>& out) const;
  // Whether `cell` is this cell or lies below it.
  bool is_ancestor_of(const FPP_CELL* cell) const;

  // The location the cell is placed at, or null; `place` places it (null unplaces) and answers
  // false, changing nothing, for a location of another type.
  FPP_LOCATION* location() const { return m_location; }
  bool place(FPP_LOCATION* location);

  // Requirements, one record per (name, value) in first-added order. Adding a record that
  // exists adds its count (and takes the newer merge group); removing subtracts and drops the
  // record at zero.
  void add_requirement(const FPP_REQUIREMENT& requirement);
  void add_requirement(FPP_SYMBOL name, FPP_SYMBOL value = FPP_NULL, int count = 1);
  bool has_requirement(FPP_SYMBOL name, const FPP_VAL& value) const;
  // Any value.
  bool has_requirement(FPP_SYMBOL name) const;
  // The record of (name, value), or null.
  const FPP_REQUIREMENT* find_requirement(FPP_SYMBOL name, const FPP_VAL& value) const;
  // A copy of the record of (name, value); count 0 when there is none.
  FPP_REQUIREMENT requirement(FPP_SYMBOL name, const FPP_VAL& value) const;
  // False when the cell has no record of (name, value).
  bool remove_requirement(const FPP_REQUIREMENT& requirement);
  const FPP_DESIGN_LIST<FPP_REQUIREMENT>& requirements() const { return m_requirements; }

  // Port restrictions: every call is recorded, in order, per port (ports in first-restricted
  // order). `set_compatible_port_restrictions` replaces a port's list.
  void add_port_restriction(FPP_SYMBOL port, FPP_SYMBOL restriction, int flags = 0);
  std::vector<FPP_PORT_RESTRICTION> port_restrictions(FPP_SYMBOL port) const;
  void set_compatible_port_restrictions(FPP_SYMBOL port, const std::vector<FPP_PORT_RESTRICTION>& restrictions);
  using PORT_RESTRICTIONS = std::vector<std::pair<FPP_SYMBOL, std::vector<FPP_PORT_RESTRICTION>>>;
  const PORT_RESTRICTIONS& restricted_ports() const;

  // The region constraint, or null. `clear_region` takes it away.
  void set_region(const FPP_REGION_CONSTRAINT& region);
  void clear_region();
  const FPP_REGION_CONSTRAINT* region() const;

  // Every link with this cell at one end, in creation order (a self link once).
  const FPP_DESIGN_LIST<FPP_LINK*>& links() const { return m_links; }
  const FPP_DESIGN_LIST<FPP_LINK*>& get_links() const { return m_links; }
  // Links that leave or enter this cell at `port`, in creation order.
  std::vector<FPP_LINK*> get_links(FPP_SYMBOL port) const;
  bool has_link(FPP_SYMBOL port) const;
  // Removes every link of the cell, in either direction, whose source port is `src_port` and
  // destination port `dst_port`. Returns how many it removed.
  int remove_all_links(FPP_SYMBOL src_port, FPP_SYMBOL dst_port);

 private:
  friend class FPP_DESIGN;
  friend class FPP_MEMENTO_MANAGER;
  // Cells live in their design's arena, which finds the design from a cell's address.
  using STORE = FPP_OWNED_ARENA<FPP_CELL, FPP_DESIGN>;
  FPP_CELL(int id, FPP_SYMBOL type, const std::string* name, FPP_PAYLOAD payload)
      : FPP_DESIGN_ELEMENT(id), m_type(type), m_payload(payload), m_name(name) {}
  void detach_from_parent();

  // What walks over cells and the tree queries read comes first, in one cache line. Port
  // restrictions and regions, which few cells have, are kept by the design (see the flags).
  FPP_SYMBOL m_type;
  FPP_PAYLOAD m_payload;
  FPP_CELL* m_parent = nullptr;
  FPP_DESIGN_LIST<FPP_CELL*> m_children;
  const std::string* m_name;  // in the design's name store, or a lasting text the creator named
  FPP_LOCATION* m_location = nullptr;
  FPP_DESIGN_LIST<FPP_REQUIREMENT> m_requirements;
  FPP_DESIGN_LIST<FPP_LINK*> m_links;
  bool m_alive : 1 = true;
  bool m_has_restrictions : 1 = false;  // the design holds an entry of the cell's restrictions
  bool m_has_region : 1 = false;        // the design holds the cell's region
};
static_assert(sizeof(FPP_CELL) <= 96, "a cell fits 96 bytes");

// A link's route: its routing nodes, source to destination, in the design's route pool. Valid
// until the next route set on a link of the design.
class FPP_ROUTE {
 public:
  using value_type = FPP_RR_NODE*;
  using iterator = FPP_RR_NODE* const*;
  using const_iterator = FPP_RR_NODE* const*;
  FPP_ROUTE() = default;
  FPP_ROUTE(FPP_RR_NODE* const* nodes, std::size_t size) : m_nodes(nodes), m_size(size) {}
  FPP_ROUTE(const std::vector<FPP_RR_NODE*>& nodes) : m_nodes(nodes.data()), m_size(nodes.size()) {}  // NOLINT: implicit by design
  // A copy, for callers that keep a route across changes.
  operator std::vector<FPP_RR_NODE*>() const { return std::vector<FPP_RR_NODE*>(begin(), end()); }  // NOLINT: implicit by design
  FPP_RR_NODE* const* begin() const { return m_nodes; }
  FPP_RR_NODE* const* end() const { return m_nodes + m_size; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  FPP_RR_NODE* operator[](std::size_t i) const { return m_nodes[i]; }
  FPP_RR_NODE* front() const { return m_nodes[0]; }
  FPP_RR_NODE* back() const { return m_nodes[m_size - 1]; }
  friend bool operator==(const FPP_ROUTE& a, const FPP_ROUTE& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
  friend bool operator==(const FPP_ROUTE& a, const std::vector<FPP_RR_NODE*>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  FPP_RR_NODE* const* m_nodes = nullptr;
  std::size_t m_size = 0;
};

// A connection from a source cell's port to a destination cell's port that the placer routes.
class FPP_LINK : public FPP_DESIGN_ELEMENT {
 public:
  // A new link in the cells' design (both cells must be of one design).
  static FPP_LINK* create(FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type = 0);
  // The first live link with the same four ends, else a new one.
  static FPP_LINK* create_unless_exists(FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type = 0);

  FPP_CELL* source_cell() const { return m_src; }
  FPP_SYMBOL source_port() const { return m_src_port; }
  FPP_CELL* destination_cell() const { return m_dst; }
  FPP_SYMBOL destination_port() const { return m_dst_port; }
  int type() const { return m_type; }
  bool is_removed() const { return m_removed; }
  // The link's name, "<source>.<port> -> <destination>.<port>", made on each call; its length.
  std::string name() const;
  std::size_t name_size() const;
  // The same for messages: kept by the design once asked for, until the design ends.
  const char* cname() const;
  // The routing nodes of the link's route, source to destination; empty while it is not routed.
  // The placer sets it.
  FPP_ROUTE route() const;
  void set_route(const FPP_RR_NODE* const* nodes, std::size_t size);
  void set_route(const std::vector<FPP_RR_NODE*>& route) { set_route(route.data(), route.size()); }

 private:
  friend class FPP_DESIGN;
  FPP_LINK(int id, FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type)
      : FPP_DESIGN_ELEMENT(id), m_src_port(src_port), m_src(src), m_dst(dst), m_dst_port(dst_port), m_type(type) {}

  FPP_SYMBOL m_src_port;
  FPP_CELL* m_src;
  FPP_CELL* m_dst;
  FPP_SYMBOL m_dst_port;
  int m_type;
  uint32_t m_route_at = 0;  // the route's first node in the design's route pool
  uint32_t m_route_size = 0;
  bool m_removed = false;
};
static_assert(sizeof(FPP_LINK) <= 48, "a link fits 48 bytes");

// A group of cells that the placer keeps together.
class FPP_MACROCELL : public FPP_DESIGN_ELEMENT {
 public:
  static FPP_MACROCELL* create(FPP_DESIGN* design, const std::string& name = std::string());
  const char* cname() const { return m_name.c_str(); }
  const std::string& name() const { return m_name; }
  void set_name(const std::string& name) { m_name = name; }
  FPP_SYMBOL type() const { return m_type; }
  void set_type(FPP_SYMBOL type) { m_type = type; }
  // A cell of the macrocell's design, once.
  void add_child(FPP_CELL* cell);
  const std::vector<FPP_CELL*>& children() const { return m_children; }

 private:
  friend class FPP_DESIGN;
  FPP_MACROCELL(FPP_DESIGN* design, int id, std::string name) : FPP_DESIGN_ELEMENT(id), m_design(design), m_name(std::move(name)) {}
  FPP_DESIGN* m_design;
  std::string m_name;
  FPP_SYMBOL m_type;
  std::vector<FPP_CELL*> m_children;
};

// Placer directives that a module sets on a design.
struct FPP_PLACER {
  enum DIRECTIVE : int {
    // The depth-first cell ordering does not follow links downstream of cells of the symbol's type.
    DFS_SKIP_DOWNSTREAM = 0,
    // The clusters of a macrocell of the symbol's type lie in neighbouring rows of their column.
    MACROCELL_CONTIGUOUS = 1,
    DIRECTIVE_COUNT
  };
};

// A design goes before the device its cells are placed on: it unplaces its cells when it ends.
class FPP_DESIGN {
 public:
  FPP_DESIGN();
  ~FPP_DESIGN();
  FPP_DESIGN(const FPP_DESIGN&) = delete;
  FPP_DESIGN& operator=(const FPP_DESIGN&) = delete;

  // A cell; a payload other than FPP_NO_PAYLOAD must be unused in the design.
  FPP_CELL* create_cell(FPP_SYMBOL type, const std::string& name, FPP_PAYLOAD payload = FPP_NO_PAYLOAD);
  // The same, naming the cell by `name` itself instead of a copy: the text must not change and
  // must outlive the design (an interned instance name).
  FPP_CELL* create_cell_with_lasting_name(FPP_SYMBOL type, const std::string& name, FPP_PAYLOAD payload = FPP_NO_PAYLOAD);
  // A new cell of the same type, name and requirements, without payload, relatives or links.
  FPP_CELL* clone_cell(const FPP_CELL* cell);
  // Removes the cell: its links go, it leaves its parent, its children lose theirs, it is
  // unplaced. The object stays allocated (and `is_alive` false) until the design ends.
  void remove_cell(FPP_CELL* cell);
  FPP_LINK* create_link(FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type = 0);
  // The first live link with the four ends, or null.
  FPP_LINK* find_link(const FPP_CELL* src, FPP_SYMBOL src_port, const FPP_CELL* dst, FPP_SYMBOL dst_port) const;
  // Removes the link from the design and its cells; the object stays allocated until the
  // design ends.
  void remove_link(FPP_LINK* link);

  // Every live cell in creation order; the cells of a type in creation order.
  const std::vector<FPP_CELL*>& get_cells() const { return m_cells.live(); }
  const std::vector<FPP_CELL*>& get_cells(FPP_SYMBOL type) const;
  // Every live link in creation order.
  const std::vector<FPP_LINK*>& get_links() const;
  FPP_CELL* get_cell_by_payload(FPP_PAYLOAD payload) const;
  // Changes whenever a cell with a payload is made or removed: a cache of the payload cells is
  // valid while it stays the same.
  uint64_t payload_cell_revision() const { return m_payload_cell_revision; }
  const std::vector<FPP_MACROCELL*>& get_macrocells() const { return m_macrocells; }

  // Placement state: places the cell at the location (null unplaces it).
  void place(FPP_CELL* cell, FPP_LOCATION* location);

  // Directives: symbols set for a directive, in first-set order.
  void set_directive(FPP_PLACER::DIRECTIVE directive, FPP_SYMBOL symbol);
  const std::vector<FPP_SYMBOL>& get_directive(FPP_PLACER::DIRECTIVE directive) const;

 private:
  friend class FPP_CELL;
  friend class FPP_LINK;
  friend class FPP_MACROCELL;
  friend class FPP_MEMENTO_MANAGER;
  // A list of cells in creation order; removed cells are dropped on the next read, so that a
  // removal costs O(1) and the list is compacted once however many cells go.
  struct CELL_LIST {
    mutable std::vector<FPP_CELL*> cells;
    mutable bool dirty = false;
    const std::vector<FPP_CELL*>& live() const;
  };
  int next_id() { return m_next_id++; }

  int m_next_id = 0;
  FPP_CELL* make_cell(FPP_SYMBOL type, const std::string* name, FPP_PAYLOAD payload);

  void set_route(FPP_LINK* link, const FPP_RR_NODE* const* nodes, std::size_t size);
  void compact_routes();

  FPP_CELL::STORE m_cell_store{this};
  std::deque<std::string> m_cell_names;  // names of the cells made with a copy of their name
  FPP_ARENA<FPP_LINK> m_link_store;
  std::vector<std::unique_ptr<FPP_MACROCELL>> m_macrocell_store;
  CELL_LIST m_cells;
  std::unordered_map<FPP_SYMBOL, CELL_LIST> m_cells_by_type;
  FPP_SYMBOL m_last_type;  // the type of the last cell made and its list: cells come in runs
  CELL_LIST* m_last_type_list = nullptr;
  mutable std::vector<FPP_LINK*> m_links;  // removed links are dropped on the next read
  mutable bool m_links_dirty = false;
  ID_INDEX<FPP_CELL> m_cells_by_payload;
  uint64_t m_payload_cell_revision = 0;
  std::vector<FPP_MACROCELL*> m_macrocells;
  std::vector<std::vector<FPP_SYMBOL>> m_directives;
  // What few cells have, by cell.
  std::unordered_map<const FPP_CELL*, FPP_CELL::PORT_RESTRICTIONS> m_restrictions;
  std::unordered_map<const FPP_CELL*, FPP_REGION_CONSTRAINT> m_regions;
  // The names of the links that were asked for as texts for messages.
  mutable std::unordered_map<const FPP_LINK*, std::string> m_link_names;
  // Every link's route, each a run of the pool. A route that changes size moves to the end and
  // leaves its old run unused; the pool is compacted when more than half of it is unused. Links
  // removed with a route keep it, and are listed so that a compaction keeps it.
  std::vector<FPP_RR_NODE*> m_route_pool;
  std::size_t m_route_unused = 0;
  std::vector<FPP_LINK*> m_removed_routed_links;
};

// The placer's constraint propagation before a run: true when the placed cells and region
// constraints leave every cell of the design a location it may take (its type, inside its region,
// not held by a placed cell it cannot share with). The stand-in's option
// "host_refuse_constraint_propagation" makes it answer false.
bool fpp_propagate_constraints(FPP_DESIGN* design, FPP_DEVICE* device, bool verbose);

// Sets a directive on the design for the symbol (once per symbol).
void fpp_directive_type2bool_set(FPP_DESIGN* design, FPP_PLACER::DIRECTIVE directive, FPP_SYMBOL symbol);
bool fpp_directive_type2bool_get(const FPP_DESIGN* design, FPP_PLACER::DIRECTIVE directive, FPP_SYMBOL symbol);

// Checkpoints of the placement state. While a checkpoint is open every placement change and every
// region constraint set on a cell of any design is recorded; `undo` takes the placements and
// regions back to the checkpoint and closes it and every later one; `commit` closes them and keeps
// the changes. A design that ends drops its records.
class FPP_MEMENTO_MANAGER {
 public:
  static FPP_MEMENTO_MANAGER* get_instance();
  // A handle of the new checkpoint (handles count up from 1).
  int checkpoint();
  void commit(int handle);
  void undo(int handle);
  // Open checkpoints.
  int open_count() const { return static_cast<int>(m_marks.size()); }

  // The design's hooks.
  void record(FPP_DESIGN* design, FPP_CELL* cell, FPP_LOCATION* before);
  // The cell's region before a change (null: none).
  void record_region(FPP_DESIGN* design, FPP_CELL* cell, const FPP_REGION_CONSTRAINT* before);
  void forget(const FPP_DESIGN* design);

 private:
  FPP_MEMENTO_MANAGER() = default;
  // One record per change, 8 bytes: a design places every cell under the constraint
  // propagation's checkpoint. A record holds the cell's index in its design and the id of the
  // location before (plus one; 0: none); the design and device of each run of records are kept
  // aside, as records rarely change design. A region change is a record with the same position in
  // `m_regions`, where the old region (or none) is kept.
  struct CHANGE {
    uint32_t cell;
    uint32_t before;
  };
  // The records from `at` on, up to the next run, are of the design's cells and name locations
  // of the device (null while none of them names a location).
  struct RUN {
    std::size_t at;
    FPP_DESIGN* design;
    FPP_DEVICE* device;
  };
  // The records in pages that never move, so that a long journal is not copied as it grows.
  class JOURNAL {
   public:
    void push_back(const CHANGE& change);
    CHANGE& operator[](std::size_t i) { return m_pages[i >> k_page_bits][i & k_page_mask]; }
    std::size_t size() const { return m_size; }
    void pop_back() { --m_size; }
    // Keeps one page for the next checkpoint.
    void clear();
    void swap(JOURNAL& other) noexcept {
      m_pages.swap(other.m_pages);
      std::swap(m_size, other.m_size);
    }

   private:
    static constexpr unsigned k_page_bits = 13;
    static constexpr std::size_t k_page_mask = (std::size_t(1) << k_page_bits) - 1;
    std::vector<std::unique_ptr<CHANGE[]>> m_pages;
    std::size_t m_size = 0;
  };
  struct REGION_CHANGE {
    std::size_t at;  // the record's position in the journal
    std::unique_ptr<const FPP_REGION_CONSTRAINT> before;
  };
  struct MARK {
    int handle;
    std::size_t journal_size;
  };
  // Appends a record of the cell, starting a run when the design or the device changes.
  void append(FPP_DESIGN* design, FPP_CELL* cell, FPP_LOCATION* before);
  void clear_journal();
  std::size_t close_from(int handle);
  JOURNAL m_journal;
  std::vector<RUN> m_runs;               // in journal order, the first at 0 while there are records
  std::vector<REGION_CHANGE> m_regions;  // in journal order
  std::vector<MARK> m_marks;
  int m_next_handle = 1;
  bool m_undoing = false;
};
