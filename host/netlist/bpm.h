#pragma once
// The boundary-port manager: the design partitions (by hierarchy path), opened around netlist walks
// that may change partition boundaries, and told when the source of a signal is replaced.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CDB_ATOM_OTERM;

class BPM_BOUNDARY_PORT_MANAGER {
 public:
  // Opens and closes a session; sessions nest. Closing without an open session is an internal
  // error.
  void open();
  void close();
  bool is_open() const { return m_open_depth > 0; }

  // Adds a partition rooted at `hpath` ("top|ch0"); returns its index.
  int add_partition(const std::string& hpath, int kind);
  // The partition of an instance: the one with the longest root that is the instance's path or
  // an ancestor of it; -1 when none.
  int get_partition_index(const std::string& short_hpath) const;
  // The kind of a partition; -1 for an unknown index.
  int get_partition_kind(int index) const;
  std::size_t partition_count() const { return m_partitions.size(); }

  // Records that `new_src` takes over the signal that `old_src` drove.
  void notify_source_replaced(const CDB_ATOM_OTERM* old_src, const CDB_ATOM_OTERM* new_src);
  // "open", "close", "source_replaced A -> B", in order.
  const std::vector<std::string>& journal() const { return m_journal; }

 private:
  struct PARTITION {
    std::string root;
    int kind;
  };
  int m_open_depth = 0;
  struct ROOT_HASH {
    using is_transparent = void;
    std::size_t operator()(std::string_view root) const { return std::hash<std::string_view>()(root); }
  };
  std::vector<PARTITION> m_partitions;
  // Partition index by root, for lookups in time of the path's depth.
  std::unordered_map<std::string, int, ROOT_HASH, std::equal_to<>> m_index_by_root;
  std::vector<std::string> m_journal;
};
