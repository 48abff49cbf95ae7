#pragma once
// Pieces that the device generators share: part names of the form "<PREFIX>-S<N>", and the table of
// port routing elements (one per routed port bit of a block, at the block's position).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"

// "<prefix>S<N>" with 1 <= N <= max_strips and no leading zero gives N in *strips; false for
// anything else (strips untouched).
bool gen_parse_strip_part_name(const std::string& name, const std::string& prefix, int max_strips, int* strips);

// The routing elements of the routed port bits of every block, made in block and port order.
class GEN_PORT_RE_TABLE {
 public:
  // Whether a port of the block (by index) gets routing elements, and the gid window of a block.
  using HAS_RE = std::function<bool(uint32_t block_index, const DYGR_BLK_PORT_INFO& port)>;
  using WINDOW_OF = std::function<int(const DYGR_PLACE_BLOCK& block)>;

  // One routing element per routed port bit of each block for which has_re holds, at the block's
  // position (its x, y and sub-location), with the port's element and index, of rank class `rank`.
  void build(const DYGR_PLACE_INFO& place, DYGR_ROUTE_INFO* route, const HAS_RE& has_re, const WINDOW_OF& window_of, int rank);
  // The routing-element handle of a port bit of a block, or -1 when the block is -1, or the port
  // or its element is missing. `same_direction` false also finds a port whose kind is neither
  // input nor output by its type alone.
  int get(const DYGR_PLACE_INFO& place, int gid, DYGR_PORT_KIND kind, int type, int bit = 0, bool same_direction = true) const;

 private:
  std::vector<int> m_first;  // by block index: first slot in m_res
  std::vector<int> m_res;    // handle per port bit slot, -1 when none
};
