/*
 * Builds and stores a graph of timing nodes and edges, and sums delays along paths through it. The
 * netlist owns its nodes and edges, while the maps from atom terms and the fan-in and fan-out
 * lists only point to them. The builder walks the atoms, requests nodes by term and links them
 * with the delays that the model's callbacks supply. The accessories pointer is a separate global,
 * null until it is set.
 */
#include "host/periph/tdb.h"

#include "host/netlist/cdb.h"

// of(1, 2) gives 1 in values 0 to 3 and 2 in values 4 to 7.
TAPI_TIMING_EDGE_DELAYS TAPI_TIMING_EDGE_DELAYS::of(float early, float late) {
  TAPI_TIMING_EDGE_DELAYS d;
  for (int i = 0; i < 4; ++i) {
    d.values[i] = early;
    d.values[i + 4] = late;
  }
  return d;
}

TAPI_TIMING_EDGE_DELAYS TAPI_TIMING_EDGE_DELAYS::unknown() { return of(TDB_NO_DELAY, TDB_NO_DELAY); }

TDB_NODE* TDB_NETLIST::add_node(TDB_NODE::KIND kind, std::string name) {
  // The size before the push is the new node's id, which node() uses as an index, so nodes must
  // never be removed or reordered. A deque keeps earlier nodes in place as it grows, so pointers
  // to them stay valid.
  m_nodes.push_back(TDB_NODE(static_cast<unsigned>(m_nodes.size()), kind, std::move(name)));
  return &m_nodes.back();
}

TDB_NODE* TDB_NETLIST::get_or_create_node(const CDB_ATOM_OTERM* oterm) {
  // The reference to the map's slot lets one lookup both find and fill it; a new key starts as
  // null.
  TDB_NODE*& slot = m_by_oterm[oterm];
  if (slot == nullptr) {
    slot = add_node(TDB_NODE::OTERM, oterm->get_string_hpath());
    slot->m_oterm = oterm;
  }
  return slot;
}

TDB_NODE* TDB_NETLIST::get_or_create_node(const CDB_ATOM_ITERM* iterm) {
  TDB_NODE*& slot = m_by_iterm[iterm];
  if (slot == nullptr) {
    slot = add_node(TDB_NODE::ITERM, iterm->get_string_hpath());
    slot->m_iterm = iterm;
  }
  return slot;
}

TDB_NODE* TDB_NETLIST::create_intermediate_node(const std::string& name) { return add_node(TDB_NODE::INTERMEDIATE, name); }

TDB_EDGE* TDB_NETLIST::create_edge(TDB_NODE* src, TDB_NODE* dst, const TAPI_TIMING_EDGE_DELAYS& delays) {
  // Always adds an edge, even between nodes that already have one. Both nodes must be non-null and
  // belong to this netlist.
  m_edges.push_back(TDB_EDGE(src, dst, delays));
  TDB_EDGE* edge = &m_edges.back();
  src->m_fanout.push_back(edge);
  dst->m_fanin.push_back(edge);
  return edge;
}

TDB_NODE* TDB_NETLIST::get_tdb_node_from_oterm(const CDB_ATOM_OTERM* oterm) const {
  const auto it = m_by_oterm.find(oterm);
  return it == m_by_oterm.end() ? nullptr : it->second;
}

TDB_NODE* TDB_NETLIST::get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) const {
  const auto it = m_by_iterm.find(iterm);
  return it == m_by_iterm.end() ? nullptr : it->second;
}

TAPI_TIMING_EDGE_DELAYS TDB_UTILITY::sum_delays_on_path(const std::vector<TDB_EDGE*>& path) const {
  TAPI_TIMING_EDGE_DELAYS sum;
  for (const TDB_EDGE* edge : path) {
    for (int i = 0; i < TAPI_TIMING_EDGE_DELAY_COUNT; ++i) {
      const float v = edge->get_delays().values[i];
      // The marker is tested, not added: two markers would overflow a float to minus infinity and
      // no longer compare equal to it. Each of the eight values is handled on its own, and an
      // empty path sums to zeros.
      if (sum.values[i] == TDB_NO_DELAY || v == TDB_NO_DELAY) {
        sum.values[i] = TDB_NO_DELAY;
      } else {
        sum.values[i] += v;
      }
    }
  }
  return sum;
}

namespace {
TDC_ACCESSORIES* s_accessories = nullptr;
}

TDC_ACCESSORIES* tdc_get_accessories() { return s_accessories; }
void tdc_set_accessories(TDC_ACCESSORIES* accessories) { s_accessories = accessories; }

// Terms already in the netlist keep their nodes, but edges are added again, so building twice into
// one netlist doubles them.
void tdb_build_from_atom_netlist(const CDB_ATOM_NETLIST* atoms, const TDB_BUILD_MODEL& model, TDB_NETLIST* timing) {
  for (const CDB_ATOM_NODE* atom : atoms->nodes(CDB_TRAVERSE)) {
    if (atom->is_black_box()) continue;
    for (const CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
      if (oterm != nullptr) timing->get_or_create_node(oterm);
    }
    for (const CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE);
      // An unconnected input term gets neither a node nor cell edges.
      if (source == nullptr) continue;
      TDB_NODE* in = timing->get_or_create_node(iterm);
      if (model.cell_delay) {
        for (const CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
          TAPI_TIMING_EDGE_DELAYS delays;
          if (oterm != nullptr && model.cell_delay(iterm, oterm, &delays)) timing->create_edge(in, timing->get_or_create_node(oterm), delays);
        }
      }
      if (!model.route_delays) continue;
      const std::vector<TAPI_TIMING_EDGE_DELAYS> hops = model.route_delays(source, iterm);
      TDB_NODE* from = timing->get_or_create_node(source);
      for (std::size_t h = 0; h < hops.size(); ++h) {
        // The last hop ends at the input term's node, the others at new intermediate nodes. Three
        // hops run from the source through #0 and #1 to the input; a single hop links the two
        // directly.
        TDB_NODE* to = h + 1 == hops.size() ? in
                                            : timing->create_intermediate_node(source->get_string_hpath() + "->" + iterm->get_string_hpath() +
                                                                               "#" + std::to_string(h));
        timing->create_edge(from, to, hops[h]);
        from = to;
      }
    }
  }
}
