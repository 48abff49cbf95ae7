// Macrocells: their members are placed one after another, in one transceiver column, nearest the
// members placed first; the members of a contiguous macrocell in neighbouring rows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer_internal.h"

namespace fpp_placer_internal {

namespace {

int64_t row_key(int x, int y) { return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 | static_cast<uint32_t>(y)); }

}  // namespace

// The member roots of every macrocell of two or more clusters (a member is placed with its
// cluster, so a member's root stands for it).
void PLACER::index_macrocells(std::size_t ids) {
  for (const FPP_MACROCELL* macrocell : m_design->get_macrocells()) {
    std::vector<FPP_CELL*> members;
    for (FPP_CELL* cell : macrocell->children()) {
      FPP_CELL* root = cell->top_ancestor();
      if (std::find(members.begin(), members.end(), root) == members.end()) members.push_back(root);
    }
    if (members.size() < 2) continue;
    m_macro_members.push_back(std::move(members));
    m_macro_contiguous.push_back(fpp_directive_type2bool_get(m_design, FPP_PLACER::MACROCELL_CONTIGUOUS, macrocell->type()) ? 1 : 0);
  }
  m_macro_placed.assign(m_macro_members.size(), 0);
  // By root id the macrocells that hold it, in macrocell order: counted, then filled.
  m_macros_at.assign(ids + 1, 0);
  for (const std::vector<FPP_CELL*>& members : m_macro_members) {
    for (const FPP_CELL* root : members) ++m_macros_at[static_cast<std::size_t>(root->id()) + 1];
  }
  for (std::size_t i = 0; i < ids; ++i) m_macros_at[i + 1] += m_macros_at[i];
  m_macros_pool.resize(m_macros_at[ids]);
  std::vector<uint32_t> next(m_macros_at.begin(), m_macros_at.end() - 1);
  for (std::size_t m = 0; m < m_macro_members.size(); ++m) {
    for (const FPP_CELL* root : m_macro_members[m]) m_macros_pool[next[static_cast<std::size_t>(root->id())]++] = static_cast<uint32_t>(m);
  }
}

std::span<const uint32_t> PLACER::macros_of(const FPP_CELL* root) const {
  const auto id = static_cast<std::size_t>(root->id());
  if (id + 1 >= m_macros_at.size()) return {};
  return {m_macros_pool.data() + m_macros_at[id], m_macros_at[id + 1] - m_macros_at[id]};
}

// A macrocell is open while some but not all of its members are placed.
void PLACER::count_macrocell_members(const FPP_CELL* root, bool placed) {
  for (const std::size_t m : macros_of(root)) {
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
  for (const std::size_t m : macros_of(root)) {
    for (const FPP_CELL* member : m_macro_members[m]) {
      const FPP_LOCATION* at = member->location();
      if (member == root || !macrocell_member_placed(member) || at == nullptr || !at->has_exact_coordinate()) continue;
      if (column == -1) column = at->x();
      if (at->x() == column && std::find(placed.begin(), placed.end(), member) == placed.end()) placed.push_back(member);
    }
  }
  return column;
}

bool PLACER::macrocell_member_placed(const FPP_CELL* member) const { return done(member) || m_fixed[static_cast<std::size_t>(member->id())] != 0; }

bool PLACER::in_contiguous_macrocell(const FPP_CELL* root) const {
  const std::span<const uint32_t> macros = macros_of(root);
  return std::any_of(macros.begin(), macros.end(), [this](std::size_t m) { return m_macro_contiguous[m] != 0; });
}

// The location of the type at a column and row, from an index of the type's locations made on
// first use.
const FPP_LOCATION* PLACER::location_at(FPP_SYMBOL type, int x, int y) const {
  auto [rows, fresh] = m_rows_by_type.try_emplace(type);
  if (fresh) {
    const auto it = m_by_type.find(type);
    if (it != m_by_type.end()) {
      for (const FPP_LOCATION* l : it->second.locations) {
        if (l->has_exact_coordinate()) rows->second.emplace(row_key(l->x(), l->y()), l);
      }
    }
  }
  const auto found = rows->second.find(row_key(x, y));
  return found == rows->second.end() ? nullptr : found->second;
}

// Whether the row, between the members a and b of a macrocell, holds in its location of the
// type a cell of another cluster that links to both: a clock source of the group inside it (a
// PLL channel whose clock generation block drives the channels on either side) leaves its row to
// the group. Its cluster joins `fixing`.
bool PLACER::bridges(FPP_SYMBOL type, int column, int row, const FPP_CELL* a, const FPP_CELL* b, std::vector<const FPP_CELL*>* fixing) const {
  const FPP_LOCATION* at = location_at(type, column, row);
  if (at == nullptr) return false;
  std::vector<FPP_LOCATION*> below;
  at->get_descendants(FPP_NULL, below);
  for (const FPP_LOCATION* l : below) {
    for (const FPP_CELL* c : l->get_cells()) {
      bool to_a = false;
      bool to_b = false;
      for (const FPP_LINK* link : c->links()) {
        const FPP_CELL* other = (link->source_cell() == c ? link->destination_cell() : link->source_cell())->top_ancestor();
        to_a = to_a || other == a;
        to_b = to_b || other == b;
      }
      if (to_a && to_b) {
        if (fixing != nullptr) fixing->push_back(c->top_ancestor());
        return true;
      }
    }
  }
  return false;
}

// The rows of the column that keep the root's contiguous macrocells contiguous: next to the
// lowest and the highest of their placed members' rows (beyond a row that bridges to the root),
// `preferred` those on the side where the macrocell's order continues from a neighbour of the
// root in it, and the clusters that fix them in `fixing`. False when no contiguous macrocell
// narrows the root's rows: none has members placed, or its placed members lie apart (fixed so by
// the design), or the root's own cluster holds a cell placed before the run (its place is given).
bool PLACER::macrocell_rows(const FPP_CELL* root, int column, std::vector<int>& rows, std::vector<int>& preferred,
                            std::vector<const FPP_CELL*>* fixing) const {
  rows.clear();
  preferred.clear();
  if (cluster_fixed(root)) return false;
  bool narrowed = false;
  std::vector<std::pair<int, const FPP_CELL*>> placed;
  for (const std::size_t m : macros_of(root)) {
    if (m_macro_contiguous[m] == 0) continue;
    const std::vector<FPP_CELL*>& members = m_macro_members[m];
    placed.clear();
    for (const FPP_CELL* member : members) {
      const FPP_LOCATION* at = member->location();
      if (member == root || !macrocell_member_placed(member) || at == nullptr || !at->has_exact_coordinate() || at->x() != column) continue;
      placed.emplace_back(at->y(), member);
    }
    if (placed.empty()) continue;
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool together = true;
    for (std::size_t i = 1; i < placed.size() && together; ++i) {
      const int gap = placed[i].first - placed[i - 1].first;
      together = gap == 1 || (gap == 2 && bridges(root->type(), column, placed[i].first - 1, placed[i - 1].second, placed[i].second, fixing));
    }
    if (!together) continue;
    const int low = placed.front().first;
    const int high = placed.back().first;
    std::vector<int> here{low - 1, high + 1};
    if (bridges(root->type(), column, low - 1, placed.front().second, root, fixing)) here.push_back(low - 2);
    if (bridges(root->type(), column, high + 1, placed.back().second, root, fixing)) here.push_back(high + 2);
    if (fixing != nullptr) {
      for (const auto& entry : placed) fixing->push_back(entry.second);
    }
    // The order continues past the end that holds the root's predecessor in the macrocell, else
    // its successor.
    const auto index = static_cast<std::size_t>(std::find(members.begin(), members.end(), root) - members.begin());
    for (const std::size_t neighbour : {index - 1, index + 1}) {
      if (neighbour >= members.size() || low == high || !preferred.empty()) continue;
      const FPP_LOCATION* at = members[neighbour]->location();
      if (!macrocell_member_placed(members[neighbour]) || at == nullptr || !at->has_exact_coordinate() || at->x() != column) continue;
      for (const int r : here) {
        if ((at->y() == high && r > high) || (at->y() == low && r < low)) preferred.push_back(r);
      }
    }
    if (narrowed) {
      std::erase_if(rows, [&](int r) { return std::find(here.begin(), here.end(), r) == here.end(); });
    } else {
      rows = std::move(here);
    }
    narrowed = true;
  }
  return narrowed;
}

bool PLACER::fits_macrocell(const FPP_CELL* root, const FPP_LOCATION* location) const {
  if (macros_of(root).empty() || !location->has_exact_coordinate()) return true;
  std::vector<const FPP_CELL*> placed;
  const int column = macrocell_column(root, placed);
  if (column == -1) return true;
  if (location->x() != column) return false;
  std::vector<int> rows;
  std::vector<int> preferred;
  return !macrocell_rows(root, column, rows, preferred, nullptr) || std::find(rows.begin(), rows.end(), location->y()) != rows.end();
}

// Once members of the root's macrocells are placed, its candidates are those in their column (a
// location without a coordinate lies in every column), in a contiguous macrocell only those in
// the rows that keep it contiguous; the rows where its order continues first, then nearest the
// placed members' rows; equal ones keep the module's order. What the column and the rows leave
// out, the placed members (and a cell that bridges a row) left out.
void PLACER::keep_near_macrocell(const FPP_CELL* root, std::vector<FPP_LOCATION*>& locations) {
  if (macros_of(root).empty()) return;
  std::vector<const FPP_CELL*> placed;
  const int column = macrocell_column(root, placed);
  if (column == -1) return;
  std::vector<int> rows;
  std::vector<int> preferred;
  std::vector<const FPP_CELL*> fixing;
  const bool by_row = macrocell_rows(root, column, rows, preferred, &fixing);
  const auto in = [](const std::vector<int>& v, int r) { return std::find(v.begin(), v.end(), r) != v.end(); };
  const std::size_t before = locations.size();
  std::erase_if(locations, [&](const FPP_LOCATION* l) { return l->has_exact_coordinate() && (l->x() != column || (by_row && !in(rows, l->y()))); });
  if (locations.size() < before) {
    note(STAGE_REGION, const_cast<FPP_CELL*>(root), FPP_DETAIL_MACROCELL);
    for (const FPP_CELL* member : placed) block(member);
    for (const FPP_CELL* cell : fixing) block(cell);
  }
  std::vector<std::pair<std::pair<int, int>, std::size_t>> keys;
  keys.reserve(locations.size());
  for (std::size_t i = 0; i < locations.size(); ++i) {
    int distance = std::numeric_limits<int>::max();
    int side = 1;
    if (locations[i]->has_exact_coordinate()) {
      for (const FPP_CELL* member : placed) distance = std::min(distance, std::abs(locations[i]->y() - member->location()->y()));
      if (in(preferred, locations[i]->y())) side = 0;
    }
    keys.emplace_back(std::make_pair(side, distance), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FPP_LOCATION*> sorted;
  sorted.reserve(locations.size());
  for (const auto& key : keys) sorted.push_back(locations[key.second]);
  locations.swap(sorted);
}

}  // namespace fpp_placer_internal
