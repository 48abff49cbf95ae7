#include "host/fpp/fpp_design.h"

#include <algorithm>

#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_internal.h"

#define FPP_SOURCE "host/fpp/fpp_design"

void FPP_CELL::add_child(FPP_CELL* child) {
  FPP_ASSERT(child != nullptr && child != this && child->m_parent == nullptr, FPP_SOURCE);
  for (const FPP_CELL* a = this; a != nullptr; a = a->m_parent) FPP_ASSERT(a != child, FPP_SOURCE);
  child->m_parent = this;
  m_children.push_back(child);
}

FPP_CELL* FPP_CELL::ancestor(FPP_SYMBOL type) const {
  for (const FPP_CELL* c = this; c != nullptr; c = c->m_parent) {
    if (!type || c->m_type == type) return const_cast<FPP_CELL*>(c);
  }
  return nullptr;
}

FPP_CELL* FPP_CELL::descendant(FPP_SYMBOL type) const {
  std::vector<const FPP_CELL*> stack{this};
  while (!stack.empty()) {
    const FPP_CELL* c = stack.back();
    stack.pop_back();
    if (!type || c->m_type == type) return const_cast<FPP_CELL*>(c);
    stack.insert(stack.end(), c->m_children.rbegin(), c->m_children.rend());
  }
  return nullptr;
}

void FPP_CELL::get_descendants(FPP_SYMBOL type, std::vector<FPP_CELL*>& out) const {
  std::vector<const FPP_CELL*> stack{this};
  while (!stack.empty()) {
    const FPP_CELL* c = stack.back();
    stack.pop_back();
    if (!type || c->m_type == type) out.push_back(const_cast<FPP_CELL*>(c));
    stack.insert(stack.end(), c->m_children.rbegin(), c->m_children.rend());
  }
}

void FPP_CELL::add_requirement(FPP_SYMBOL name, FPP_SYMBOL value, int count) {
  FPP_ASSERT(name, FPP_SOURCE);
  m_requirements.push_back({name, value, count});
}

bool FPP_CELL::has_requirement(FPP_SYMBOL name, FPP_SYMBOL value) const {
  return std::any_of(m_requirements.begin(), m_requirements.end(),
                     [&](const REQUIREMENT& r) { return r.name == name && r.value == value; });
}

std::vector<FPP_LINK*> FPP_CELL::get_links(FPP_SYMBOL port) const {
  std::vector<FPP_LINK*> out;
  for (FPP_LINK* l : m_links) {
    if ((l->source_cell() == this && l->source_port() == port) ||
        (l->destination_cell() == this && l->destination_port() == port)) {
      out.push_back(l);
    }
  }
  return out;
}

FPP_DESIGN::FPP_DESIGN() = default;

FPP_DESIGN::~FPP_DESIGN() {
  // Unplace so that the device's locations hold no pointers into a design that is gone.
  for (FPP_CELL* c : m_cells) place(c, nullptr);
}

FPP_CELL* FPP_DESIGN::create_cell(FPP_SYMBOL type, const std::string& name, FPP_PAYLOAD payload) {
  FPP_ASSERT(type, FPP_SOURCE);
  auto* cell = new FPP_CELL(next_id(), type, name, payload);
  m_store.emplace_back(cell);
  m_cells.push_back(cell);
  if (payload != FPP_NO_PAYLOAD) {
    bool inserted = m_cells_by_payload.emplace(payload, cell).second;
    FPP_ASSERT(inserted, FPP_SOURCE);
  }
  return cell;
}

FPP_CELL* FPP_DESIGN::clone_cell(const FPP_CELL* cell) {
  FPP_ASSERT(cell != nullptr, FPP_SOURCE);
  FPP_CELL* copy = create_cell(cell->m_type, cell->m_name);
  copy->m_requirements = cell->m_requirements;
  return copy;
}

FPP_LINK* FPP_DESIGN::create_link(FPP_CELL* src, FPP_SYMBOL src_port, FPP_CELL* dst, FPP_SYMBOL dst_port, int type) {
  FPP_ASSERT(src != nullptr && dst != nullptr && src_port && dst_port, FPP_SOURCE);
  auto* link = new FPP_LINK(next_id(), src, src_port, dst, dst_port, type);
  m_store.emplace_back(link);
  m_links.push_back(link);
  src->m_links.push_back(link);
  if (dst != src) dst->m_links.push_back(link);
  return link;
}

FPP_CELL* FPP_DESIGN::get_cell_by_payload(FPP_PAYLOAD payload) const {
  auto it = m_cells_by_payload.find(payload);
  return it == m_cells_by_payload.end() ? nullptr : it->second;
}

void FPP_DESIGN::place(FPP_CELL* cell, FPP_LOCATION* location) {
  FPP_ASSERT(cell != nullptr, FPP_SOURCE);
  if (cell->m_location == location) return;
  if (cell->m_location != nullptr) {
    auto& cells = cell->m_location->m_cells;
    cells.erase(std::find(cells.begin(), cells.end(), cell));
  }
  cell->m_location = location;
  if (location != nullptr) location->m_cells.push_back(cell);
}
