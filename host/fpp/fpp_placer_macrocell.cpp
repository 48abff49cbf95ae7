// Macrocells: their members are placed one after another, in one transceiver column, nearest the
// members placed first.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer_internal.h"

namespace fpp_placer_internal {

// The member roots of every macrocell of two or more clusters (a member is placed with its
// cluster, so a member's root stands for it).
void PLACER::index_macrocells(std::size_t ids) {
  m_macros_of.assign(ids, {});
  for (const FPP_MACROCELL* macrocell : m_design->get_macrocells()) {
    std::vector<FPP_CELL*> members;
    for (FPP_CELL* cell : macrocell->children()) {
      FPP_CELL* root = cell->top_ancestor();
      if (std::find(members.begin(), members.end(), root) == members.end()) members.push_back(root);
    }
    if (members.size() < 2) continue;
    for (const FPP_CELL* root : members) m_macros_of[static_cast<std::size_t>(root->id())].push_back(m_macro_members.size());
    m_macro_members.push_back(std::move(members));
  }
  m_macro_placed.assign(m_macro_members.size(), 0);
}

// A macrocell is open while some but not all of its members are placed.
void PLACER::count_macrocell_members(const FPP_CELL* root, bool placed) {
  for (const std::size_t m : m_macros_of[static_cast<std::size_t>(root->id())]) {
    std::size_t& count = m_macro_placed[m];
    count = placed ? count + 1 : count - 1;
    if (count == 0 || count == m_macro_members[m].size()) {
      m_macro_open.erase(m);
    } else {
      m_macro_open.insert(m);
    }
  }
}

// The first unplaced member of the first open macrocell, or null.
FPP_CELL* PLACER::next_macrocell_member() const {
  if (m_macro_open.empty()) return nullptr;
  for (FPP_CELL* member : m_macro_members[*m_macro_open.begin()]) {
    if (!done(member)) return member;
  }
  return nullptr;
}

int PLACER::macrocell_column(const FPP_CELL* root, std::vector<const FPP_CELL*>& placed) const {
  placed.clear();
  int column = -1;
  for (const std::size_t m : m_macros_of[static_cast<std::size_t>(root->id())]) {
    for (const FPP_CELL* member : m_macro_members[m]) {
      const FPP_LOCATION* at = member->location();
      const bool fixed = m_fixed[static_cast<std::size_t>(member->id())] != 0;
      if (member == root || (!done(member) && !fixed) || at == nullptr || !at->has_exact_coordinate()) continue;
      if (column == -1) column = at->x();
      if (at->x() == column && std::find(placed.begin(), placed.end(), member) == placed.end()) placed.push_back(member);
    }
  }
  return column;
}

bool PLACER::in_macrocell_column(const FPP_CELL* root, const FPP_LOCATION* location) const {
  if (m_macros_of[static_cast<std::size_t>(root->id())].empty() || !location->has_exact_coordinate()) return true;
  std::vector<const FPP_CELL*> placed;
  const int column = macrocell_column(root, placed);
  return column == -1 || location->x() == column;
}

// Once members of the root's macrocells are placed, its candidates are those in their column (a
// location without a coordinate lies in every column), nearest their rows first; equal distances
// keep the module's order. What the column leaves out, the placed members left out.
void PLACER::keep_near_macrocell(const FPP_CELL* root, std::vector<FPP_LOCATION*>& locations) {
  if (m_macros_of[static_cast<std::size_t>(root->id())].empty()) return;
  std::vector<const FPP_CELL*> placed;
  const int column = macrocell_column(root, placed);
  if (column == -1) return;
  const std::size_t before = locations.size();
  std::erase_if(locations, [&](const FPP_LOCATION* l) { return l->has_exact_coordinate() && l->x() != column; });
  if (locations.size() < before) {
    note(STAGE_REGION, const_cast<FPP_CELL*>(root), FPP_DETAIL_MACROCELL);
    for (const FPP_CELL* member : placed) block(member);
  }
  std::vector<std::pair<int, std::size_t>> keys;
  keys.reserve(locations.size());
  for (std::size_t i = 0; i < locations.size(); ++i) {
    int distance = std::numeric_limits<int>::max();
    if (locations[i]->has_exact_coordinate()) {
      for (const FPP_CELL* member : placed) distance = std::min(distance, std::abs(locations[i]->y() - member->location()->y()));
    }
    keys.emplace_back(distance, i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FPP_LOCATION*> sorted;
  sorted.reserve(locations.size());
  for (const auto& key : keys) sorted.push_back(locations[key.second]);
  locations.swap(sorted);
}

}  // namespace fpp_placer_internal
