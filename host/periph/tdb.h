#pragma once
// The timing netlist: nodes for atom output terms, atom input terms and intermediate points (routing
// and cell-internal nodes), edges between them with their delays, the path-delay sum, and the
// timing accessories through which the compiler hands its timing netlist to other parts.
//
// Delays are single-precision seconds. An edge carries eight values: 0 to 3 are the early delays
// (the fast corner's rise-rise, rise-fall, fall-rise and fall-fall transitions) and 4 to 7 the late
// ones (the slow corner's, same order). TDB_NO_DELAY marks a transition whose delay is unknown.

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class TDB_EDGE;

inline constexpr float TDB_NO_DELAY = -3e38f;
inline constexpr int TAPI_TIMING_EDGE_DELAY_COUNT = 8;

struct TAPI_TIMING_EDGE_DELAYS {
  float values[TAPI_TIMING_EDGE_DELAY_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0};

  // Every early value `early`, every late value `late`.
  static TAPI_TIMING_EDGE_DELAYS of(float early, float late);
  // Every value the no-delay marker.
  static TAPI_TIMING_EDGE_DELAYS unknown();
};

class TDB_NODE {
 public:
  enum KIND { OTERM, ITERM, INTERMEDIATE };

  // Dense number of the node in its netlist (0, 1, ...), in creation order.
  unsigned get_id() const { return m_id; }
  KIND get_kind() const { return m_kind; }
  // The atom term the node stands for; null for the other kind and for intermediate nodes.
  const CDB_ATOM_ITERM* get_iterm() const { return m_kind == ITERM ? m_iterm : nullptr; }
  const CDB_ATOM_OTERM* get_oterm() const { return m_kind == OTERM ? m_oterm : nullptr; }
  const std::string& get_name() const { return m_name; }

  // Edges in the order they were made.
  const std::vector<TDB_EDGE*>& fanin() const { return m_fanin; }
  const std::vector<TDB_EDGE*>& fanout() const { return m_fanout; }

 private:
  friend class TDB_NETLIST;
  TDB_NODE(unsigned id, KIND kind, std::string name) : m_id(id), m_kind(kind), m_name(std::move(name)) {}

  unsigned m_id;
  KIND m_kind;
  const CDB_ATOM_ITERM* m_iterm = nullptr;
  const CDB_ATOM_OTERM* m_oterm = nullptr;
  std::string m_name;
  std::vector<TDB_EDGE*> m_fanin;
  std::vector<TDB_EDGE*> m_fanout;
};

class TDB_EDGE {
 public:
  TDB_NODE* get_src() const { return m_src; }
  TDB_NODE* get_dst() const { return m_dst; }
  const TAPI_TIMING_EDGE_DELAYS& get_delays() const { return m_delays; }

 private:
  friend class TDB_NETLIST;
  TDB_EDGE(TDB_NODE* src, TDB_NODE* dst, const TAPI_TIMING_EDGE_DELAYS& delays) : m_src(src), m_dst(dst), m_delays(delays) {}

  TDB_NODE* m_src;
  TDB_NODE* m_dst;
  TAPI_TIMING_EDGE_DELAYS m_delays;
};

// Walks a node's fan-in or fan-out edges in their order.
class TDB_EDGE_ITER {
 public:
  enum DIRECTION { FANIN, FANOUT };
  TDB_EDGE_ITER(const TDB_NODE* node, DIRECTION direction)
      : m_edges(direction == FANIN ? &node->fanin() : &node->fanout()) {}
  bool done() const { return m_index >= m_edges->size(); }
  TDB_EDGE* operator*() const { return (*m_edges)[m_index]; }
  TDB_EDGE_ITER& operator++() {
    ++m_index;
    return *this;
  }

 private:
  const std::vector<TDB_EDGE*>* m_edges;
  std::size_t m_index = 0;
};

class TDB_NETLIST {
 public:
  TDB_NETLIST() = default;
  TDB_NETLIST(const TDB_NETLIST&) = delete;
  TDB_NETLIST& operator=(const TDB_NETLIST&) = delete;

  // The node of an atom term, made on first request (named by the term's path).
  TDB_NODE* get_or_create_node(const CDB_ATOM_OTERM* oterm);
  TDB_NODE* get_or_create_node(const CDB_ATOM_ITERM* iterm);
  // A new intermediate node.
  TDB_NODE* create_intermediate_node(const std::string& name);
  TDB_EDGE* create_edge(TDB_NODE* src, TDB_NODE* dst, const TAPI_TIMING_EDGE_DELAYS& delays);

  // The node of an atom term, or null.
  TDB_NODE* get_tdb_node_from_oterm(const CDB_ATOM_OTERM* oterm) const;
  TDB_NODE* get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) const;

  std::size_t node_count() const { return m_nodes.size(); }
  std::size_t edge_count() const { return m_edges.size(); }
  const TDB_NODE* node(unsigned id) const { return &m_nodes[id]; }

 private:
  TDB_NODE* add_node(TDB_NODE::KIND kind, std::string name);

  std::deque<TDB_NODE> m_nodes;
  std::deque<TDB_EDGE> m_edges;
  std::unordered_map<const CDB_ATOM_OTERM*, TDB_NODE*> m_by_oterm;
  std::unordered_map<const CDB_ATOM_ITERM*, TDB_NODE*> m_by_iterm;
};

// The path-delay utility. Its one setting is kept as given; the stand-in's sum does not use it.
class TDB_UTILITY {
 public:
  explicit TDB_UTILITY(int setting) : m_setting(setting) {}
  int get_setting() const { return m_setting; }
  // Per value, the sum over the path's edges (in any order); a value that is the no-delay marker
  // on any edge is the marker in the sum.
  TAPI_TIMING_EDGE_DELAYS sum_delays_on_path(const std::vector<TDB_EDGE*>& path) const;

 private:
  int m_setting;
};

// What the compiler's timing step hands out once its timing netlist exists.
class TDC_ACCESSORIES {
 public:
  explicit TDC_ACCESSORIES(TDB_NETLIST* netlist = nullptr) : m_netlist(netlist) {}
  TDB_NETLIST* get_tdb_netlist() const { return m_netlist; }

 private:
  TDB_NETLIST* m_netlist;
};

// The current accessories, or null before the timing step ran (the flow and tests set them; the
// caller keeps ownership).
TDC_ACCESSORIES* tdc_get_accessories();
void tdc_set_accessories(TDC_ACCESSORIES* accessories);

// Builds a timing netlist over an atom netlist (all atoms, through black boxes): a node per output
// and per connected input term; per atom, an edge from each connected input term to each output
// term with the cell delay; per connection, the route from the driver to the input term: the
// connection's route gives the intermediate hops, each edge with the hop delay. A callback answers
// nothing (an empty function) to leave the edge or the route out.
struct TDB_BUILD_MODEL {
  // Delay from an input term to an output term of the same atom; false leaves the edge out.
  std::function<bool(const CDB_ATOM_ITERM*, const CDB_ATOM_OTERM*, TAPI_TIMING_EDGE_DELAYS*)> cell_delay;
  // The hops of a connection: the delay of each edge along the route, driver first (one entry
  // for a direct edge); empty leaves the connection out.
  std::function<std::vector<TAPI_TIMING_EDGE_DELAYS>(const CDB_ATOM_OTERM*, const CDB_ATOM_ITERM*)> route_delays;
};
void tdb_build_from_atom_netlist(const CDB_ATOM_NETLIST* atoms, const TDB_BUILD_MODEL& model, TDB_NETLIST* timing);
