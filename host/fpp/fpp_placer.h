// The host's placer: places every cell of a design on a legal location of its device and routes
// every link over the routing nodes, asking the module along the way as the host's placer does
// (adjust_flexibility, next_cell_to_place, sort_locations, can_likely_place, move) and, when a
// cell cannot be placed, letting the module explain the failure (user_error, user texts,
// user_error_port_signal). Depth first along the links; a cluster that finds no location sends
// the search back to the most recent choice that may have blocked it, which tries its next
// candidate, within a budget past which the placer says it gave up.
//
// Legality: a cell goes to a location of its own type; a cluster's cells go to descendant
// locations of their parent's location; a location holds one cell unless merging allows several;
// every requirement is met by a resource of the location (amounts; an option is a setting that
// cells agree on, narrowed by the first, taking no units); a cell lies in its own and its
// ancestors' regions; pre-placed cells stay; the clusters of a macrocell's cells lie in one column
// (of the locations with a coordinate), placed one after another, nearest rows first. A link is
// routed from its source location's port node to its destination location's port node through
// nodes without a location, by least total base cost, within node capacities (one use per
// distinct source net), avoiding nodes that carry an attribute named by a restriction of either
// port, and through the device's core routing node when a port is restricted to CORE_ROUTING. host/README.md holds the details.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_large_pages.h"
#include "host/fpp/fpp_module.h"
#include "host/fpp/fpp_symbol.h"

class FPP_DESIGN;
class FPP_DEVICE;
class FPP_LINK;
class FPP_RR_NODE;
class PCC_MODULE;

// The placer's detail codes of a failed constraint.
enum FPP_FAILURE_DETAIL : int {
  FPP_DETAIL_REQUIREMENT = 1,        // kind 0: no candidate offered the requirement
  FPP_DETAIL_NO_FREE_LOCATION = 2,   // kind 0: no location of the type is free
  FPP_DETAIL_REGION = 3,             // kind 0: no free location lies in the cell's regions
  FPP_DETAIL_MODULE_REFUSED = 4,     // kind 0: the module refused every candidate
  FPP_DETAIL_CLUSTER_SHAPE = 5,      // kind 0: the cluster's cells do not fit under any candidate
  FPP_DETAIL_FROM_CELL = 6,          // kind 1: the cell being placed is the link's source
  FPP_DETAIL_TO_CELL = 7,            // kind 1: the cell being placed is the link's destination
  FPP_DETAIL_RESTRICTED = 8,         // kind 1: a route exists, but only through restricted nodes
  FPP_DETAIL_NO_PORT_NODE = 9,       // kind 1: a location lacks the node of the link's port
  FPP_DETAIL_FIXED_TOGETHER = 10,    // kind 0: placed before the run with another cell that may not share the location
  FPP_DETAIL_MACROCELL = 11,         // kind 0: no free location lies in the column (or rows) of its macrocell's placed members
  FPP_DETAIL_MERGE_CONFLICT = 12,    // kind 0: the locations it may take hold cells it may not share them with; the
                                     // requirement names the merge resource on which they differ
};

struct FPP_PLACE_RESULT {
  bool placed = false;
  int cells_placed = 0;    // cells the run placed (pre-placed cells not counted)
  int links_routed = 0;
  bool failed = false;     // a cell could not be placed; `failure` says why
  bool gave_up = false;    // the search ran out of its budget before it found a placement or ruled one out
  FPP_FAILED_CONSTRAINT failure;
  std::string failed_cell;  // the name of the root cell that could not be placed
  std::string failed_cell_user_name;  // that cell as the module names it for the user, with its type
};

// Places the module's design on its device. On failure the module's explanation (or the placer's
// own message) is posted and the answer is false; what was placed before stays placed. Every link
// routed has its route set (FPP_LINK::route); routes of an earlier run are dropped first.
bool fpp_place_design(PCC_MODULE* module, FPP_PLACE_RESULT* result = nullptr);
bool fpp_place_design(PCC_MODULE* module, FPP_DEVICE* device, FPP_DESIGN* design, FPP_PLACE_RESULT* result = nullptr);

// The routing nodes of a routed link, source to destination (empty when not routed).
FPP_ROUTE fpp_get_route(const FPP_LINK* link);

// The placer's router over a device's routing nodes: least total base cost (the cost of every
// node entered) from a source node to a target node, through nodes without a location, within
// the capacities of what it committed so far. Searches touch only the nodes they reach, and the
// router keeps state only for those: its memory follows the links it routed, not the device.
class FPP_ROUTER {
 public:
  explicit FPP_ROUTER(const FPP_DEVICE& device);

  // The cheapest path for `net` from `from` to `to` (both ends included) that avoids nodes
  // carrying any of the `avoid` attributes; false when there is none. With `via` set the path
  // passes through it. Nothing is committed.
  bool find(const FPP_RR_NODE* from, const FPP_RR_NODE* to, int net, const std::vector<FPP_SYMBOL>& avoid,
            const FPP_RR_NODE* via, std::vector<FPP_RR_NODE*>& path);
  // The same by the nodes' ids (`via` -1: none), for callers that keep the ids of their links'
  // ends: the router then reads none of the node objects.
  bool find(int from, int to, int net, const std::vector<FPP_SYMBOL>& avoid, int via, std::vector<FPP_RR_NODE*>& path);
  // Takes and gives back one use of every node of the path for the net.
  void commit(int net, FPP_ROUTE path);
  void release(int net, FPP_ROUTE path);
  // Whether the node has room for the net (the net uses it already, or it is below capacity).
  bool has_room(const FPP_RR_NODE* node, int net) const;
  // Forgets every commitment.
  void clear();
  // While set, searches add to the list the nets that hold each node they could not enter for
  // want of room (what blocked them).
  void collect_blocking_nets(std::vector<int>* nets) { m_blocking_nets = nets; }
  // How many of the device's nodes the router keeps a record of: those its searches met.
  std::size_t records() const { return m_nodes.size(); }

 private:
  // Appends the records of the cheapest path to `records` (source first).
  bool search(int32_t origin, int32_t goal, int net, const std::vector<FPP_SYMBOL>& avoid, std::vector<int32_t>& records);

  const FPP_DEVICE& m_device;
  // Everything a search reads of a node, in one record per node, so that a node costs one cache
  // line: the device's data (copied when a search first meets the node), the search state (valid
  // when its stamp is the current search's) and the node's first net; further nets of a node go
  // to `m_more_nets`. A node's fan-outs are kept as record indexes (its `EDGES` range of
  // `m_fanout`), copied when a search first leaves the node.
  //
  // Records are made in the order searches meet the nodes, so a search and the commit after it
  // touch neighbouring records, and a node's record never moves to another index.
  struct NODE_STATE {
    int32_t cost = 0;
    uint32_t stamp = 0;  // the search that reached it; the top bit marks it settled
    int32_t prev = -1;   // the record it was reached from
    int32_t net = -1;    // the first net using the node, -1 when none
    int32_t refs = 0;    // its uses
    int32_t more = 0;    // how many further nets use it
    int32_t capacity = 1;
    uint16_t base_cost = 1;
    bool located = false;     // a port node of a location
    bool attributed = false;  // carries attributes
  };
  static_assert(sizeof(NODE_STATE) == 32, "measure before growing the router's node record");
  // A record's fan-outs in `m_fanout`; `begin` is -1 until a search leaves the node.
  struct EDGES {
    int32_t begin = -1;
    int32_t end = -1;
  };
  struct USE {
    int net;
    int refs;
  };
  // A heap entry: total cost, then the device's node id (ties go to the lower id, so that routes
  // do not depend on the record order), then the record.
  struct QUEUED {
    int32_t cost;
    int32_t node_id;
    int32_t record;
  };
  // Reads the device's data of every record again and forgets their fan-outs when the device
  // has more nodes than when the router last read it; makes room for a record of every node.
  void sync();
  // The record of a device node id, -1 when no search met it; `touch` makes it when missing.
  int32_t record_of(int id) const;
  int32_t touch(int id);
  // Copies a record's fan-outs (making the records of the nodes they reach).
  void expand(int32_t record);
  // A record's node, through its device id (the device's nodes are numbered by their index).
  FPP_RR_NODE* node_of(int32_t record) const;
  bool has_room(int32_t record, int net) const;
  bool usable(int32_t record, int net, const std::vector<FPP_SYMBOL>& avoid) const;
  // The records of a path: those of the last path found when it is that path (no node is read),
  // else looked up.
  const std::vector<int32_t>& records_of(FPP_ROUTE path);
  // The arrays indexed by record live on large pages once they are large (see fpp_large_pages.h).
  template <class T>
  using NODE_ARRAY = std::vector<T, FPP_LARGE_PAGE_ALLOCATOR<T>>;
  NODE_ARRAY<NODE_STATE> m_nodes;
  NODE_ARRAY<int32_t> m_id_of;  // record -> device node id
  NODE_ARRAY<EDGES> m_edges;
  NODE_ARRAY<int32_t> m_fanout;
  // Device node id -> 1 + record (0: none), in pages of 2^k_page_bits ids, each made when a search
  // first meets one of its nodes.
  static constexpr unsigned k_page_bits = 10;
  std::vector<std::unique_ptr<int32_t[]>> m_record_pages;
  std::size_t m_device_nodes = 0;  // the device's node count when the router last read it
  std::unordered_map<int32_t, std::vector<USE>> m_more_nets;  // by record
  // Records whose first net was set since the last clear (clear resets only those); past
  // `m_nodes.size()` entries clear sweeps every record instead.
  std::vector<int32_t> m_used;
  bool m_used_overflow = false;
  uint32_t m_search = 0;
  std::vector<QUEUED> m_heap;
  std::vector<int32_t> m_found;   // records of the last path found, source first
  std::vector<int32_t> m_lookup;  // records of a path not last found
  std::vector<int>* m_blocking_nets = nullptr;
};
