// Objects by integer id, for ids that mostly come in a dense run (atom ids, payloads that are
// atom ids): those are found in a vector indexed by the id's offset from the first id indexed,
// one memory access and no allocation per entry; any other id (below the first, or so far above
// that the vector would grow out of proportion to the entries) is kept in a map.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

template <class T>
class ID_INDEX {
 public:
  T* find(int64_t id) const {
    if (const std::size_t slot = offset(id); slot < m_dense.size() && m_dense[slot] != nullptr) return m_dense[slot];
    if (m_sparse.empty()) return nullptr;
    auto it = m_sparse.find(id);
    return it == m_sparse.end() ? nullptr : it->second;
  }

  // `id` must not be indexed yet; `value` is not null.
  void insert(int64_t id, T* value) {
    if (m_size == 0 && m_dense.empty()) m_first = id;
    ++m_size;
    const std::size_t slot = offset(id);
    // The vector stays within a few slots per entry (and a fixed floor).
    if (slot < 8 * m_size + 65536) {
      if (slot >= m_dense.size()) m_dense.resize(std::max(slot + 1, 2 * m_dense.size()), nullptr);
      m_dense[slot] = value;
    } else {
      m_sparse.emplace(id, value);
    }
  }

  void erase(int64_t id) {
    if (const std::size_t slot = offset(id); slot < m_dense.size() && m_dense[slot] != nullptr) {
      m_dense[slot] = nullptr;
      --m_size;
    } else if (m_sparse.erase(id) != 0) {
      --m_size;
    }
  }

 private:
  // The slot of an id; ids below the first map past every slot.
  std::size_t offset(int64_t id) const {
    return id >= m_first ? static_cast<std::size_t>(static_cast<uint64_t>(id) - static_cast<uint64_t>(m_first)) : SIZE_MAX;
  }

  int64_t m_first = 0;
  std::size_t m_size = 0;
  std::vector<T*> m_dense;
  std::unordered_map<int64_t, T*> m_sparse;
};
