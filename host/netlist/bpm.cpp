/*
 * Keeps partitions in the order added and finds the one that encloses an instance by shortening
 * its path, while sessions and source changes go to a journal. A partition's index is its place in
 * the list, and a hash map leads from root path to index.
 */
#include "host/netlist/bpm.h"

#include "host/msg/msg.h"
#include "host/netlist/cdb.h"

void BPM_BOUNDARY_PORT_MANAGER::open() {
  ++m_open_depth;
  m_journal.push_back("open");
}

void BPM_BOUNDARY_PORT_MANAGER::close() {
  if (m_open_depth <= 0) MSG_INTERNAL_ERROR::report("m_open_depth > 0", "BPM", "host/netlist/bpm", __LINE__);
  --m_open_depth;
  m_journal.push_back("close");
}

int BPM_BOUNDARY_PORT_MANAGER::add_partition(const std::string& hpath, int kind) {
  m_partitions.push_back(PARTITION{hpath, kind});
  const int index = static_cast<int>(m_partitions.size()) - 1;
  // The later partition still gets an index of its own, which get_partition_kind accepts, but path
  // lookups do not lead to it.
  m_index_by_root.emplace(hpath, index);  // a root given twice keeps its first partition
  return index;
}

int BPM_BOUNDARY_PORT_MANAGER::get_partition_index(const std::string& short_hpath) const {
  // The path itself, then its ancestors from the nearest up: the first root found is the longest.
  std::string_view path = short_hpath;
  while (true) {
    // "top|ch0|rx" is tried first, then "top|ch0", then "top". Cutting at bars means a root
    // "top|ch" does not match "top|ch0".
    if (auto it = m_index_by_root.find(path); it != m_index_by_root.end()) return it->second;
    const std::size_t bar = path.rfind('|');
    if (bar == std::string_view::npos) return -1;
    path = path.substr(0, bar);
  }
}

int BPM_BOUNDARY_PORT_MANAGER::get_partition_kind(int index) const {
  // The -1 that get_partition_index returns for "none" is accepted here and gives -1 again.
  if (index < 0 || static_cast<std::size_t>(index) >= m_partitions.size()) return -1;
  return m_partitions[static_cast<std::size_t>(index)].kind;
}

void BPM_BOUNDARY_PORT_MANAGER::notify_source_replaced(const CDB_ATOM_OTERM* old_src, const CDB_ATOM_OTERM* new_src) {
  m_journal.push_back("source_replaced " + (old_src ? old_src->get_string_hpath() : std::string("(null)")) + " -> " +
                      (new_src ? new_src->get_string_hpath() : std::string("(null)")));
}
