// The placement framework's design: cells (a tree by clustering), links between cell ports, and
// requirements. A cell carries a payload, the id of the atom it stands for, found again in O(1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/fpp/fpp_symbol.h"

class FPP_DESIGN;
class FPP_LINK;
class FPP_LOCATION;

using FPP_PAYLOAD = int64_t;
inline constexpr FPP_PAYLOAD FPP_NO_PAYLOAD = -1;

// Anything of the design that has an id: cells and links. Ids are unique in their design and
// follow creation order.
class FPP_DESIGN_ELEMENT {
 public:
  virtual ~FPP_DESIGN_ELEMENT() = default;
  int id() const { return m_id; }

 protected:
  explicit FPP_DESIGN_ELEMENT(int id) : m_id(id) {}

 private:
  int m_id;
};

class FPP_CELL : public FPP_DESIGN_ELEMENT {
 public:
  FPP_SYMBOL type() const { return m_type; }
  const std::string& name() const { return m_name; }
  FPP_PAYLOAD payload() const { return m_payload; }

  // Clustering: cells form a tree.
  FPP_CELL* parent() const { return m_parent; }
  const std::vector<FPP_CELL*>& children() const { return m_children; }
  void add_child(FPP_CELL* child);

  // Ancestor and descendant queries include the cell itself; a null type matches every cell.
  // `ancestor` walks up to the nearest cell of the type; `descendant` is the first in pre-order.
  FPP_CELL* ancestor(FPP_SYMBOL type) const;
  FPP_CELL* descendant(FPP_SYMBOL type) const;
  void get_descendants(FPP_SYMBOL type, std::vector<FPP_CELL*>& out) const;

  // The location the cell is placed at, or null.
  FPP_LOCATION* location() const { return m_location; }

  // Requirements: a name with an optional value and a count.
  void add_requirement(FPP_SYMBOL name, FPP_SYMBOL value = FPP_NULL, int count = 1);
  bool has_requirement(FPP_SYMBOL name, FPP_SYMBOL value) const;

  // Every link with this cell at one end, in creation order (a self link once).
  const std::vector<FPP_LINK*>& get_links() const { return m_links; }
  // Links that leave or enter this cell at `port`, in creation order.
  std::vector<FPP_LINK*> get_links(FPP_SYMBOL port) const;

 private:
  friend class FPP_DESIGN;
  FPP_CELL(int id, FPP_SYMBOL type, std::string name, FPP_PAYLOAD payload)
      : FPP_DESIGN_ELEMENT(id), m_type(type), m_name(std::move(name)), m_payload(payload) {}

  struct REQUIREMENT {
    FPP_SYMBOL name;
    FPP_SYMBOL value;
    int count;
  };

  FPP_SYMBOL m_type;
  std::string m_name;
  FPP_PAYLOAD m_payload;
  FPP_CELL* m_parent = nullptr;
  std::vector<FPP_CELL*> m_children;
  FPP_LOCATION* m_location = nullptr;
  std::vector<REQUIREMENT> m_requirements;
  std::vector<FPP_LINK*> m_links;
};

class FPP_LINK : public FPP_DESIGN_ELEMENT {
 public:
  FPP_CELL* source_cell() const { return m_src; }
  FPP_SYMBOL source_port() const { return m_src_port; }
  FPP_CELL* destination_cell() const { return m_dst; }
  FPP_SYMBOL destination_port() const { return m_dst_port; }
  int type() const { return m_type; }

 private:
  friend class FPP_DESIGN;
  FPP_LINK(int id, FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type)
      : FPP_DESIGN_ELEMENT(id), m_src(src), m_src_port(src_port), m_dst(dst), m_dst_port(dst_port), m_type(type) {}

  FPP_CELL* m_src;
  FPP_SYMBOL m_src_port;
  FPP_CELL* m_dst;
  FPP_SYMBOL m_dst_port;
  int m_type;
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
  // A new cell of the same type, name and requirements, without payload, relatives or links.
  FPP_CELL* clone_cell(const FPP_CELL* cell);
  FPP_LINK* create_link(FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type = 0);

  // Every cell in creation order.
  const std::vector<FPP_CELL*>& get_cells() const { return m_cells; }
  const std::vector<FPP_LINK*>& get_links() const { return m_links; }
  FPP_CELL* get_cell_by_payload(FPP_PAYLOAD payload) const;

  // Placement state: places the cell at the location (null unplaces it).
  void place(FPP_CELL* cell, FPP_LOCATION* location);

 private:
  int next_id() { return m_next_id++; }

  int m_next_id = 0;
  std::vector<std::unique_ptr<FPP_DESIGN_ELEMENT>> m_store;
  std::vector<FPP_CELL*> m_cells;
  std::vector<FPP_LINK*> m_links;
  std::unordered_map<FPP_PAYLOAD, FPP_CELL*> m_cells_by_payload;
};
