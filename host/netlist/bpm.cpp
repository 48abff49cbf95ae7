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
  return static_cast<int>(m_partitions.size()) - 1;
}

int BPM_BOUNDARY_PORT_MANAGER::get_partition_index(const std::string& short_hpath) const {
  int best = -1;
  std::size_t best_length = 0;
  for (std::size_t i = 0; i < m_partitions.size(); ++i) {
    const std::string& root = m_partitions[i].root;
    bool inside = short_hpath == root ||
                  (short_hpath.size() > root.size() && short_hpath.compare(0, root.size(), root) == 0 &&
                   short_hpath[root.size()] == '|');
    if (inside && (best < 0 || root.size() > best_length)) {
      best = static_cast<int>(i);
      best_length = root.size();
    }
  }
  return best;
}

int BPM_BOUNDARY_PORT_MANAGER::get_partition_kind(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_partitions.size()) return -1;
  return m_partitions[static_cast<std::size_t>(index)].kind;
}

void BPM_BOUNDARY_PORT_MANAGER::notify_source_replaced(const CDB_ATOM_OTERM* old_src, const CDB_ATOM_OTERM* new_src) {
  m_journal.push_back("source_replaced " + (old_src ? old_src->get_string_hpath() : std::string("(null)")) + " -> " +
                      (new_src ? new_src->get_string_hpath() : std::string("(null)")));
}
