#pragma once
// Where each grid cell's entries start in a list sorted by grid cell first (x, then y), so that a
// look-up by position searches one cell's entries instead of the whole list, and the making of a
// list in that order cell by cell. Coordinates are the unsigned 16-bit values the lists'
// keys hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class DYGR_CELL_INDEX {
 public:
  // `cell_of(i)` gives entry i's (x, y) as a pair of 16-bit values. No index is built when the
  // grid the entries span holds many more cells than there are entries.
  template <class CELL_OF>
  void build(std::size_t count, CELL_OF cell_of) {
    m_first.clear();
    m_rows = 0;
    if (count == 0) return;
    uint64_t columns = 0;
    uint64_t rows = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const auto [x, y] = cell_of(i);
      columns = std::max<uint64_t>(columns, uint64_t{x} + 1);
      rows = std::max<uint64_t>(rows, uint64_t{y} + 1);
    }
    if (columns * rows > 4 * count + 4096) return;
    m_rows = static_cast<uint32_t>(rows);
    m_first.assign(columns * rows + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
      const auto [x, y] = cell_of(i);
      ++m_first[uint64_t{x} * rows + y + 1];
    }
    for (std::size_t c = 1; c < m_first.size(); ++c) m_first[c] += m_first[c - 1];
  }
  // Makes a list of `count` entries (`make(i)` gives entry i) in the index's order and builds the
  // index, with no second copy of the list: entries are made twice, once to count each cell's
  // entries and once to place them, and each cell's entries are then sorted with `less` (which
  // must order entries by grid cell first). Without an index the whole list is sorted.
  template <class T, class MAKE, class CELL_OF, class LESS>
  void fill(std::vector<T>& items, std::size_t count, MAKE make, CELL_OF cell_of, LESS less) {
    build(count, [&](std::size_t i) { return cell_of(make(i)); });
    items.clear();
    items.shrink_to_fit();
    if (m_first.empty()) {
      items.reserve(count);
      for (std::size_t i = 0; i < count; ++i) items.push_back(make(i));
      std::sort(items.begin(), items.end(), less);
      return;
    }
    // Each cell's start serves as its fill cursor, ending at the next cell's start; the starts
    // then move up by one cell.
    items.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      T item = make(i);
      const auto [x, y] = cell_of(item);
      items[m_first[uint64_t{x} * m_rows + y]++] = item;
    }
    for (std::size_t c = m_first.size() - 1; c-- > 1;) m_first[c] = m_first[c - 1];
    m_first[0] = 0;
    for (std::size_t c = 0; c + 1 < m_first.size(); ++c) {
      std::sort(items.begin() + static_cast<std::ptrdiff_t>(m_first[c]), items.begin() + static_cast<std::ptrdiff_t>(m_first[c + 1]), less);
    }
  }
  // The cell's entries [*first, *last); false when there is no index (every entry may match).
  bool range(uint16_t x, uint16_t y, std::size_t* first, std::size_t* last) const {
    if (m_first.empty()) return false;
    const uint64_t cell = uint64_t{x} * m_rows + y;
    if (y >= m_rows || cell + 1 >= m_first.size()) {
      *first = *last = 0;
    } else {
      *first = m_first[cell];
      *last = m_first[cell + 1];
    }
    return true;
  }

 private:
  std::vector<uint32_t> m_first;  // one entry more than there are cells
  uint32_t m_rows = 0;
};
