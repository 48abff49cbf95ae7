// The placer's class and the types its sources share: the search (fpp_placer.cpp), an attempt to
// place a cluster (fpp_placer_attempt.cpp), macrocells (fpp_placer_macrocell.cpp) and failures
// (fpp_placer_failure.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_placer.h"
#include "host/msg/msg.h"

namespace fpp_placer_internal {

// How far a candidate got before it failed; the furthest failure of a cell is the one reported.
// How far a candidate got, in the order in which failures are preferred for the report: a
// location that the cells placed there would share, but for a merge requirement, got further than
// a location that is simply taken.
enum STAGE : int { STAGE_NONE = -1, STAGE_OCCUPIED, STAGE_MERGE, STAGE_REGION, STAGE_REFUSED, STAGE_SHAPE, STAGE_REQUIREMENT, STAGE_ROUTING };

// Resources and merging, shared by the attempt, the search's counts and the failure notes.
bool offers(const FPP_RESOURCE* r, const FPP_VAL& value);
const FPP_REQUIREMENT* requirement_named(const FPP_CELL* cell, FPP_SYMBOL name);
bool merge_compatible(const FPP_CELL* a, const FPP_CELL* b, const FPP_LOCATION* location);
FPP_SYMBOL merge_conflict(const FPP_LOCATION* location, const FPP_CELL* cell);

// A set of pointers for the placer's short walks of the routing graph: open addressing over a
// table kept at least twice the entries, emptied by clearing the slots it used, so that a walk
// allocates nothing once the table has grown to the walks' size.
class WALK_SET {
 public:
  // False when the pointer was in already.
  bool insert(const void* p) {
    if ((m_used.size() + 1) * 2 > m_slots.size()) grow();
    std::size_t i = slot_of(p);
    while (m_slots[i] != nullptr) {
      if (m_slots[i] == p) return false;
      i = (i + 1) & (m_slots.size() - 1);
    }
    m_slots[i] = p;
    m_used.push_back(static_cast<uint32_t>(i));
    return true;
  }
  std::size_t size() const { return m_used.size(); }
  void clear() {
    for (uint32_t i : m_used) m_slots[i] = nullptr;
    m_used.clear();
  }

 private:
  std::size_t slot_of(const void* p) const {
    const auto h = (reinterpret_cast<std::uintptr_t>(p) >> 3) * UINT64_C(0x9E3779B97F4A7C15);
    return static_cast<std::size_t>(h >> 32) & (m_slots.size() - 1);
  }
  void grow() {
    std::vector<const void*> old;
    for (uint32_t i : m_used) old.push_back(m_slots[i]);
    m_slots.assign(m_slots.empty() ? 64 : m_slots.size() * 2, nullptr);
    m_used.clear();
    for (const void* p : old) insert(p);
  }
  std::vector<const void*> m_slots;
  std::vector<uint32_t> m_used;
};

class PLACER {
 public:
  PLACER(PCC_MODULE* module, FPP_DEVICE* device, FPP_DESIGN* design, FPP_PLACE_RESULT* result)
      : m_module(module), m_device(device), m_design(design), m_result(result), m_router(*device),
        m_core_routing(FPP_SYMBOL::use("CORE_ROUTING")) {}
  ~PLACER() {
    delete m_refusal;
    delete m_first.refusal;
    delete m_refused.refusal;
  }
  PLACER(const PLACER&) = delete;
  PLACER& operator=(const PLACER&) = delete;

  bool run();
  // A probe run (the constraint propagation's trial) posts nothing and does not tell the module
  // about its moves.
  bool m_probe = false;

 private:
  // A set of positions in a type's index, one bit each, walked in ascending order: a tree node
  // per location made the placer's state on a whole device larger than its routing.
  class POSITION_SET {
   public:
    class iterator {
     public:
      iterator(const POSITION_SET* set, std::size_t pos) : m_set(set), m_pos(set->next_from(pos)) {}
      std::size_t operator*() const { return m_pos; }
      iterator& operator++() {
        m_pos = m_set->next_from(m_pos + 1);
        return *this;
      }
      bool operator!=(const iterator& other) const { return m_pos != other.m_pos; }
      bool operator==(const iterator& other) const { return m_pos == other.m_pos; }

     private:
      const POSITION_SET* m_set;
      std::size_t m_pos;
    };
    // Room for positions below `positions`, so that inserting never moves the end of a walk.
    void fit(std::size_t positions) {
      if ((positions + 63) / 64 > m_words.size()) m_words.resize((positions + 63) / 64, 0);
    }
    void insert(std::size_t pos) {
      fit(pos + 1);
      const uint64_t bit = uint64_t{1} << (pos % 64);
      if ((m_words[pos / 64] & bit) == 0) ++m_size;
      m_words[pos / 64] |= bit;
    }
    void erase(std::size_t pos) {
      if (pos / 64 >= m_words.size()) return;
      const uint64_t bit = uint64_t{1} << (pos % 64);
      if ((m_words[pos / 64] & bit) != 0) --m_size;
      m_words[pos / 64] &= ~bit;
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, m_words.size() * 64); }
    // The first position in the set at or after `pos`, else the end's.
    std::size_t next_from(std::size_t pos) const {
      std::size_t w = pos / 64;
      if (w >= m_words.size()) return m_words.size() * 64;
      uint64_t bits = m_words[w] & (~uint64_t{0} << (pos % 64));
      while (bits == 0) {
        if (++w == m_words.size()) return m_words.size() * 64;
        bits = m_words[w];
      }
      return w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    }

   private:
    std::vector<uint64_t> m_words;
    std::size_t m_size = 0;
  };
  struct TYPE_INDEX {
    std::vector<FPP_LOCATION*> locations;  // device order
    POSITION_SET free;                     // positions of the locations that hold no cell or may merge
    POSITION_SET taken;                    // the others
  };
  struct RESOURCE_STATE {
    int used = 0;
    FPP_SYMBOL narrowed;  // an option resource's value once a placed cell chose it
    int narrowed_users = 0;
    std::vector<int> excluded;  // a multi-value resource's placed requirements that exclude each value
    std::vector<const FPP_CELL*> users;  // the placed cells that hold it
  };
  struct RESOURCE_USE {
    const FPP_RESOURCE* resource;
    int count;
    bool narrows;
    const FPP_REQUIREMENT* values = nullptr;  // the requirement that narrows a multi-value resource
  };
  struct MARK {
    std::size_t placed;
    std::size_t applied;
  };
  // The depth-first order's stack: a placed cluster and the unplaced clusters its links lead to.
  struct OPEN {
    FPP_CELL* root;
    std::vector<FPP_CELL*> successors;
  };
  // A change to the depth-first stack. Going back to a choice undoes the changes made since it
  // was picked: copying the stack, which grows with the design, at every choice made placement
  // quadratic in the design's size.
  struct OPEN_CHANGE {
    enum KIND : uint8_t { PUSHED, POPPED, FILTERED } kind;
    OPEN entry;  // POPPED: the entry popped; FILTERED: the top entry before its placed successors left it
  };
  // The first dead end: what failed and why, and where the clusters placed then were.
  struct FIRST_FAILURE {
    bool set = false;
    FPP_CELL* root = nullptr;
    STAGE stage = STAGE_NONE;
    FPP_FAILED_CONSTRAINT failure;
    std::vector<FPP_LOCATION*> tried;
    MSG_POST* refusal = nullptr;
    std::string holders;
    std::string reason;
    std::vector<std::pair<FPP_CELL*, FPP_LOCATION*>> placed;
    // Where each cell of those clusters was: a cluster goes back to the arrangement it had.
    std::vector<std::pair<const FPP_CELL*, FPP_LOCATION*>> layout;
  };
  // A choice of the search: the cluster, its candidates in the module's order, the next one to
  // try, the length of the depth-first stack's change log when the cluster was picked, and the
  // placed clusters whose places or routes may have made it or the choices after it fail (all of
  // them when the module's answers, which the placer cannot see through, took part), and whether
  // a failure among them rests on more than where those clusters are: on the paths their routes
  // took, or on which of several resources of one name a cell took, which the order of the
  // choices decided.
  // Every placed cluster keeps its choice on the stack: 32-bit positions keep it small.
  struct DECISION {
    FPP_CELL* root = nullptr;
    std::vector<FPP_LOCATION*> candidates;
    std::vector<FPP_CELL*> conflicts;
    // The furthest dead end of the later choices that went back to it (null: none). Few choices
    // get one.
    std::unique_ptr<FIRST_FAILURE> handed;
    uint32_t next = 0;
    uint32_t open_changes = 0;
    // Which arrangement of the cluster's cells below the current candidate is tried (they come in
    // the order in which the cells are matched), and whether a later one may follow: a cluster
    // whose cells could sit elsewhere under the same location is not ruled out there by its first
    // arrangement alone.
    uint32_t arrangement = 0;
    bool more_arrangements = false;
    bool conflicts_all = false;
    bool order_dependent = false;
    bool narrowed = false;  // the candidates are those its placed links reach
  };

  // A learned conflict: the cells of clusters where they were when a choice ran out of
  // candidates for reasons that rest on those places alone (locations held, resources of one
  // choice, regions, the routing's reach), so that no placement keeps all of them there; and the
  // dead end that taught it, with those clusters (`placed`, in the order they were placed).
  struct NOGOOD {
    std::vector<std::pair<const FPP_CELL*, const FPP_LOCATION*>> cells;
    FIRST_FAILURE dead_end;
  };

  bool check_fixed_company();
  // Counting before the search (fpp_placer_count.cpp): false, with the failure posted, when a
  // count shows that the design cannot place.
  bool check_counts();
  bool cluster_fixed(const FPP_CELL* cell) const;
  bool count_sites();
  bool count_reach();
  bool count_settings();
  int reach_count(const FPP_LOCATION* from, FPP_SYMBOL port, FPP_SYMBOL to_port, FPP_SYMBOL to_type, FPP_SYMBOL root_type);
  // Forward checking of reach: whether each cell the attempt placed that feeds several clusters
  // through one port reaches, from where it is, as many locations of theirs as there are of them
  // (count_reach's condition at the location chosen). A location that does not can never serve,
  // whatever else is placed, so the choice learns it there rather than from the clusters it feeds.
  bool attempt_reaches_enough();
  void report_count(const FPP_FAILED_CONSTRAINT& failure, const std::vector<FPP_CELL*>& cells, const std::string& reason,
                    const std::string& detail);
  // The user's words for a cell or location type and for a requirement's name.
  std::string type_text(FPP_SYMBOL type);
  std::string requirement_text(FPP_SYMBOL name);
  bool done(const FPP_CELL* cell) const { return m_done[static_cast<std::size_t>(cell->id())] != 0; }
  int flexibility(FPP_CELL* cell);
  bool offers_requirements(std::span<FPP_CELL* const> cells, const FPP_LOCATION* location) const;
  bool pinned_locations(FPP_CELL* cell, std::vector<FPP_LOCATION*>& out) const;
  std::vector<FPP_CELL*> suggestions(FPP_CELL* last) const;
  bool skips_downstream(const FPP_CELL* cell) const;

  // Macrocells: their members are placed one after another, in one transceiver column, nearest
  // the members placed first; the members of a contiguous macrocell (the directive
  // MACROCELL_CONTIGUOUS on its type) in neighbouring rows.
  void index_macrocells(std::size_t ids);
  // The macrocells that hold the root, in order (none for a cell made during the run).
  std::span<const uint32_t> macros_of(const FPP_CELL* root) const;
  void count_macrocell_members(const FPP_CELL* root, bool placed);
  FPP_CELL* next_macrocell_member() const;
  bool macrocell_member_placed(const FPP_CELL* member) const;
  bool in_contiguous_macrocell(const FPP_CELL* root) const;
  // The placed (or pre-placed) members of the root's macrocells that fix its column, and that
  // column (-1: none).
  int macrocell_column(const FPP_CELL* root, std::vector<const FPP_CELL*>& placed) const;
  const FPP_LOCATION* location_at(FPP_SYMBOL type, int x, int y) const;
  bool bridges(FPP_SYMBOL type, int column, int row, const FPP_CELL* a, const FPP_CELL* b, std::vector<const FPP_CELL*>* fixing) const;
  bool macrocell_rows(const FPP_CELL* root, int column, std::vector<int>& rows, std::vector<int>& preferred,
                      std::vector<const FPP_CELL*>* fixing) const;
  // Whether the location keeps the root in its macrocells' column and, for a contiguous one, rows.
  bool fits_macrocell(const FPP_CELL* root, const FPP_LOCATION* location) const;
  void keep_near_macrocell(const FPP_CELL* root, std::vector<FPP_LOCATION*>& locations);

  // The search.
  FPP_CELL* pick();
  void restore_open(std::size_t changes);
  void ask_flexibility(FPP_CELL* root);
  void ask_neighbours_flexibility(FPP_CELL* root);
  void candidates(DECISION& d);
  bool reach(FPP_CELL* root, std::vector<FPP_LOCATION*>& out);
  bool try_next(DECISION& d);
  bool try_location(FPP_CELL* cell, FPP_LOCATION* location, std::size_t arrangement);
  // The module's quick answer for a cell at a location; a refusal keeps the module's message for
  // the failure report and may have been caused by any earlier choice.
  bool module_accepts(FPP_CELL* cell, FPP_LOCATION* location);
  void consider(FPP_CELL* cell, FPP_LOCATION* location, bool blocks_all, std::vector<FPP_LOCATION*>& out);
  void placed_root(FPP_CELL* root);
  void unplace_root(FPP_CELL* root);
  void block(const FPP_CELL* cell);
  void block_all();
  void order_dependent();
  // Learned conflicts: recording one from a choice that ran out, the one the cluster just put in
  // place would repeat (its clusters then block the choice), and the report of the conflict that
  // ended the search.
  void learn(const DECISION& failed);
  // The dead end of a choice whose candidates ran out: the furthest dead end that later choices
  // handed back when they went back to it (the first of those as far; a candidate that placed got
  // further than any of its own that failed), else its own furthest failure, with its conflicts
  // where they are.
  FIRST_FAILURE explained(const DECISION& failed) const;
  const NOGOOD* repeated_conflict(const FPP_CELL* root);
  bool fail_proved(const FIRST_FAILURE& shown);
  void snapshot_failure(FIRST_FAILURE& into, FPP_CELL* root);
  static void record_layout(FIRST_FAILURE& into);
  // Puts the clusters of a dead end back where they were, each cell as it was; false when one
  // cannot return.
  bool restore_placed(const FIRST_FAILURE& shown, std::string* in_way);
  bool fail_exhausted();
  bool fail_gave_up();
  void place(FPP_CELL* cell, FPP_LOCATION* location);
  void linked_roots(FPP_CELL* cell, std::vector<FPP_CELL*>& out) const;

  // Places the cluster at the location in its arrangement-th arrangement (0: the first that fits).
  bool attempt(FPP_CELL* root, FPP_LOCATION* location, std::size_t arrangement = 0);
  bool place_cell(FPP_CELL* cell, FPP_LOCATION* location);
  bool match_children(FPP_CELL* cell, FPP_LOCATION* location, std::size_t i);
  // Whether every link between a cell placed since the mark and a cell of the attempt that is
  // placed has a path in the routing graph as the committed routes leave it (nothing committed).
  bool attempt_links_routable(const MARK& since);
  bool may_hold(const FPP_LOCATION* location, const FPP_CELL* cell) const;
  bool in_regions(const FPP_CELL* cell, const FPP_LOCATION* location) const;
  bool apply_requirements(FPP_CELL* cell, FPP_LOCATION* location);
  void revert_requirements(const FPP_CELL* cell);
  void give_back(const FPP_CELL* cell, const RESOURCE_USE& use);
  // Whether a multi-value resource keeps a value that the requirement accepts with a count of at
  // least 1 once the requirement is placed; and counting (sign 1) or uncounting (-1) the values
  // the requirement excludes.
  bool multivalue_fits(const FPP_RESOURCE* r, const FPP_REQUIREMENT& req);
  void exclude(const FPP_RESOURCE* r, const FPP_REQUIREMENT& req, int sign);
  bool route_attempt(FPP_CELL* root);
  bool route_link(FPP_CELL* root, FPP_LINK* link);
  int net_of(const FPP_CELL* cell, FPP_SYMBOL port);
  MARK mark() const { return {m_placed.size(), m_applied.size()}; }
  void rollback(const MARK& to);
  void undo_attempt();

  void note(STAGE stage, const FPP_FAILED_CONSTRAINT& failure);
  void note(STAGE stage, FPP_CELL* cell, int detail);
  // Notes that the location may not take the cell: a merge conflict naming the merge resource, or
  // a location taken; true for a merge conflict.
  bool note_taken(FPP_CELL* cell, const FPP_LOCATION* location);
  void report_failure(FPP_CELL* cell);
  FPP_CELL* named_cell(FPP_CELL* cell) const;
  std::string own_text(const FPP_FAILED_CONSTRAINT& failure);
  std::string assigned_offers(const FPP_FAILED_CONSTRAINT& failure);

  PCC_MODULE* m_module;
  FPP_DEVICE* m_device;
  FPP_DESIGN* m_design;
  FPP_PLACE_RESULT* m_result;
  FPP_ROUTER m_router;
  FPP_SYMBOL m_core_routing;

  std::unordered_map<FPP_SYMBOL, TYPE_INDEX> m_by_type;
  std::vector<uint32_t> m_index_pos;  // a location's position in its type's index, by location id
  // Per cell, by its id (dense in a design): whether its cluster is placed (roots), and the
  // resources its requirements hold.
  std::vector<uint8_t> m_done;
  std::vector<int> m_use_slot;  // by cell id: its list in m_uses, given at its first held resource (-1: none)
  std::vector<std::vector<RESOURCE_USE>> m_uses;
  std::unordered_map<const FPP_RESOURCE*, RESOURCE_STATE> m_resources;
  // The nets (a source cell's port): by cell id the cell's latest net (-1: none), and per net
  // its port, the same owner's earlier net, and its source cell. A port of a location with a merge
  // resource is one net whichever of the cells placed there drives it (owned by the location, by
  // location id); such a net has no source cell but its location. Whether a location has a merge
  // resource, by location id.
  std::vector<int> m_cell_last_net;
  std::vector<int> m_location_last_net;
  std::vector<FPP_SYMBOL> m_net_port;
  std::vector<int> m_net_earlier;
  std::vector<uint8_t> m_merge_location;
  std::vector<const FPP_CELL*> m_net_cell;
  std::vector<const FPP_LOCATION*> m_net_location;
  int m_net_count = 0;
  std::vector<FPP_RR_NODE*> m_path;         // the router's answer, reused
  std::vector<int> m_blocking_nets;         // the router's blockers, reused
  // Flexibility by cluster shape: the root's type, then per cell with requirements its type and
  // each requirement's name and value. Clusters of one shape outside regions share their count.
  std::map<std::vector<uint32_t>, int> m_flexibility_by_shape;
  mutable std::vector<FPP_CELL*> m_cluster;  // a cluster's cells, reused
  // The walks' working storage (reach, reach_count), reused: the cluster's cells, the nodes to
  // visit and seen, the ancestors of a node's location, the locations one link reaches and those
  // of every link.
  std::vector<FPP_CELL*> m_walk_cells;
  std::vector<const FPP_RR_NODE*> m_walk_stack;
  WALK_SET m_walk_seen;
  std::vector<FPP_LOCATION*> m_walk_above;
  std::vector<const FPP_LOCATION*> m_walk_found;
  std::vector<const FPP_LOCATION*> m_walk_hits;
  // candidates' storage, reused: the locations the placed links reach, and the candidates before
  // and after the module sorted them.
  std::vector<FPP_LOCATION*> m_near;
  std::vector<FPP_LOCATION*> m_sort_before;
  std::vector<FPP_LOCATION*> m_sort_after;
  mutable std::vector<FPP_LOCATION*> m_spots;  // offers_requirements' locations of a cell's type

  // The order: the roots in design order, each root's index there, its flexibility before the
  // module's adjustment and after its latest one; the unplaced roots by (adjusted flexibility,
  // design order); the depth-first stack.
  std::vector<FPP_CELL*> m_roots;
  std::vector<uint32_t> m_root_index;
  std::vector<int> m_base_flexibility;
  std::vector<int> m_flexibility;
  std::set<std::pair<int, std::size_t>> m_queue;
  std::vector<OPEN> m_open;
  std::vector<OPEN_CHANGE> m_open_changes;
  // Macrocells: each one's member roots (once each, in its order) and how many are placed; by
  // root id the macrocells that hold it; the macrocells begun and not finished.
  std::vector<std::vector<FPP_CELL*>> m_macro_members;
  std::vector<std::size_t> m_macro_placed;
  std::vector<uint32_t> m_macros_at;    // by root id, where its macrocells begin in the pool (ids + 1)
  std::vector<uint32_t> m_macros_pool;
  std::set<std::size_t> m_macro_open;
  std::vector<uint8_t> m_macro_contiguous;  // per macrocell: its members lie in neighbouring rows
  // Per location type used by a contiguous macrocell, its locations by column and row.
  mutable std::unordered_map<FPP_SYMBOL, std::unordered_map<int64_t, const FPP_LOCATION*>> m_rows_by_type;

  // The search: its choices, the attempts made and allowed, the first dead end.
  std::vector<DECISION> m_decisions;
  long m_attempts = 0;
  long m_attempt_budget = 0;
  FIRST_FAILURE m_first;
  // The first dead end at which the module refused the cluster every location left to it, with
  // its explanation: when the search runs out, the module's rule is what kept the design out,
  // while the first dead end may be only the search's own order, which it went on to undo.
  FIRST_FAILURE m_refused;
  std::vector<NOGOOD> m_nogoods;
  std::unordered_map<const FPP_CELL*, std::vector<std::size_t>> m_nogoods_of;  // by member root
  std::vector<uint32_t> m_order;  // per root id, when the run placed it (0: not placed)
  uint32_t m_placed_count = 0;
  std::vector<uint8_t> m_fixed;   // per cell id: placed before the run
  std::vector<uint32_t> m_stamp;  // per cell id, marks of the conflict sets
  uint32_t m_stamp_now = 0;

  // The current attempt: cells it placed and cells whose requirements it applied (pre-placed
  // cells included), in order, and the links it routed.
  std::vector<FPP_CELL*> m_placed;
  std::vector<FPP_CELL*> m_applied;
  std::vector<FPP_LINK*> m_routed;
  int m_budget = 0;
  FPP_CELL* m_attempt_root = nullptr;  // the root of the cluster being placed
  bool m_refused_inside = false;       // the module refused a cell below the root in this attempt
  std::size_t m_skip = 0;              // complete arrangements the attempt still passes over
  bool m_arranged = false;             // the attempt reached the arrangement it was asked for
  // While set, each cell it names goes only to its location there (a dead end being restored).
  const std::unordered_map<const FPP_CELL*, FPP_LOCATION*>* m_layout = nullptr;

  // The furthest failure of the cell being placed, the locations tried, the module's last refusal.
  STAGE m_stage = STAGE_NONE;
  FPP_FAILED_CONSTRAINT m_failure;
  // The instances whose routes hold the routing a failed link needed (the failure's), and those
  // of the link being noted.
  std::string m_holders;
  std::string m_pending_holders;
  // The placer's own reason for the failure noted, in place of its detail's text (a reach that
  // falls short), and that of the failure being noted.
  std::string m_reason;
  std::string m_pending_reason;
  std::vector<FPP_LOCATION*> m_tried;
  MSG_POST* m_refusal = nullptr;
  const FPP_CELL* m_fixed_with = nullptr;  // the other cell of a FPP_DETAIL_FIXED_TOGETHER failure
  // The search's own message when it runs out of its budget.
  bool m_gave_up = false;
  // A failed count: the reason the placer's own text gives, and what its info lists.
  std::string m_count_reason;
  std::string m_count_info;
  std::vector<uint8_t> m_cluster_fixed;  // per root id: a cell of the cluster was placed before the run
  std::map<const FPP_LOCATION*, const FPP_CELL*> m_forced;  // the only locations left to ancestors of cells placed before the run
  // The groups of clusters that one of a cell's source ports feeds (two or more, from
  // count_reach): the ports and types of the group, its key, and how many clusters it holds.
  // Few cells have any: the pool holds them by cell, and the cells that have any are listed in id
  // order with their run of the pool, so that no list is kept per cell of the design.
  struct REACH_GROUP {
    FPP_SYMBOL port;
    FPP_SYMBOL to_port;
    FPP_SYMBOL to_type;
    FPP_SYMBOL root_type;
    std::size_t key;
    int needed;
  };
  struct REACH_CELL {
    uint32_t cell;  // the cell's id
    uint32_t begin;
    uint32_t end;
  };
  std::vector<REACH_GROUP> m_reach_groups;
  std::vector<REACH_CELL> m_reach_cells;
  std::size_t m_reach_keys = 0;
  std::unordered_map<uint64_t, int> m_reach_at;  // (location id, group key) -> reach_count
};

}  // namespace fpp_placer_internal
