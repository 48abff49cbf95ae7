// HSSI_FPP_EXTRACT_RE: the RW placement feature for routing-element extraction. Some connections
// between the transceivers and the core run over fixed routing elements that the placer's design
// does not model as links. After placement the feature finds, for every placed transceiver atom,
// the two-element routing paths of these connections in the transceiver routing graph, checks
// that it found as many as the design model counted when it made the core links, and hands the
// paths to the periphery layer for the router.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fpp_feature.h"

class HSSI_ROUTING_GRAPH_VISITED_SET;

class HSSI_FPP_EXTRACT_RE : public HSSI_FPP_FEATURE {
 public:
  // Collects and hands over the paths of every placed transceiver atom; an internal error when
  // the paths found disagree with the design model's counts. True.
  bool post_process_legal_placement() override;

  // What the last call found (the paths themselves are handed over and emptied).
  int get_in_path_cnt() const { return m_in_path_cnt; }
  int get_out_path_cnt() const { return m_out_path_cnt; }

 private:
  void collect_atom_paths(FPP_CELL* cell, CDB_ATOM_NODE* atom, uint32_t blk_gid);
  void collect_oport_paths(CDB_ATOM_NODE* atom, uint32_t blk_gid);
  void collect_iport_paths(FPP_CELL* cell, CDB_ATOM_NODE* atom, uint32_t blk_gid);
  // The records of the block, a range of a list sorted by block first.
  static std::pair<const HSSI_PORT_RECORD*, const HSSI_PORT_RECORD*> block_records(const std::vector<HSSI_PORT_RECORD>& records,
                                                                                   uint32_t blk_gid);

  // Copies of the device info's port records for one call: the output records sorted by block,
  // port, bit and routing element; the input records sorted by block (their order within a block
  // kept), so that each atom finds its block's records by binary search.
  std::vector<HSSI_PORT_RECORD> m_oport_records;
  std::vector<HSSI_PORT_RECORD> m_iport_records;
  std::vector<std::vector<unsigned>> m_paths;
  int m_in_path_cnt = 0;
  int m_out_path_cnt = 0;
  std::unique_ptr<HSSI_ROUTING_GRAPH_VISITED_SET> m_visited;
};
