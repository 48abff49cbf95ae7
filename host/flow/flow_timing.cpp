#include "host/flow/flow_timing.h"

#include <dlfcn.h>

#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "host/base/cfg.h"
#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_translator.h"
#include "host/periph/tdb.h"

namespace {

// The stand-in's delays in picoseconds, fast corner (early) and slow corner (late).
struct DELAY {
  float early_ps;
  float late_ps;
};
constexpr DELAY k_cell_arc = {18, 22};     // through an atom, input to output
constexpr DELAY k_direct_hop = {4, 6};     // a connection that no routed link carries
constexpr DELAY k_port_node = {0, 0};      // entering a location's port: the port RE before it counts
constexpr DELAY k_other_node = {13, 17};   // a routing node of no routing-element type below
// By routing-element type: multi-drop lines of a tile, wires, block input and output pins.
const std::map<int, DELAY> k_routing_element_delays = {{1925, {90, 110}}, {1924, {13, 17}}, {1922, {4, 6}}, {1923, {4, 6}}};

TAPI_TIMING_EDGE_DELAYS seconds(DELAY d) { return TAPI_TIMING_EDGE_DELAYS::of(d.early_ps * 1e-12f, d.late_ps * 1e-12f); }

std::set<std::string> unknown_delay_locations() {
  std::set<std::string> names;
  std::stringstream list(cfg_get_value("host_timing_unknown_delay_locations"));
  for (std::string name; std::getline(list, name, ',');) {
    if (!name.empty()) names.insert(name);
  }
  return names;
}

// The delay of a hop into the node: unknown at a location whose timing data are missing, else by
// what the node is.
TAPI_TIMING_EDGE_DELAYS node_delay(const FPP_RR_NODE* node, const DYGR_ROUTE_INFO* routes, const std::set<std::string>& unknown) {
  if (node->location() != nullptr) {
    return unknown.count(std::string(node->location()->name())) != 0 ? TAPI_TIMING_EDGE_DELAYS::unknown() : seconds(k_port_node);
  }
  if (routes != nullptr && node->payload() != FPP_NO_GID) {
    if (const DYGR_ROUTE_RECORD record = routes->get_route_record(node->payload())) {
      const auto it = k_routing_element_delays.find(static_cast<int>(record.get_element_type()));
      if (it != k_routing_element_delays.end()) return seconds(it->second);
    }
  }
  return seconds(k_other_node);
}

const DYGR_ROUTE_INFO* current_route_info() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
  return die != nullptr && die->get_dygr_die_info() != nullptr ? die->get_dygr_die_info()->route_info_data() : nullptr;
}

}  // namespace

void flow_build_placed_timing_netlist(const CDB_ATOM_NETLIST& atoms, const FPP_DESIGN& design, TDB_NETLIST* timing) {
  // The routed links between two atoms' cells, by (source atom, destination atom).
  std::map<std::pair<FPP_PAYLOAD, FPP_PAYLOAD>, std::vector<const FPP_LINK*>> links;
  for (const FPP_LINK* link : design.get_links()) {
    if (link->is_removed() || link->route().empty()) continue;
    const FPP_PAYLOAD src = link->source_cell()->payload();
    const FPP_PAYLOAD dst = link->destination_cell()->payload();
    if (src != FPP_NO_PAYLOAD && dst != FPP_NO_PAYLOAD) links[{src, dst}].push_back(link);
  }
  const DYGR_ROUTE_INFO* routes = current_route_info();
  const std::set<std::string> unknown = unknown_delay_locations();
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();

  TDB_BUILD_MODEL model;
  model.cell_delay = [](const CDB_ATOM_ITERM*, const CDB_ATOM_OTERM*, TAPI_TIMING_EDGE_DELAYS* delays) {
    *delays = seconds(k_cell_arc);
    return true;
  };
  model.route_delays = [&](const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* iterm) {
    const auto it = links.find({source->get_my_node()->get_id(), iterm->get_my_node()->get_id()});
    const FPP_LINK* link = nullptr;
    if (it != links.end()) {
      // Between two cells, the link of the connection's ports; a single link is the connection's
      // also when a port was rotated after placement.
      const FPP_SYMBOL src_port = translator->oport_enum_to_symbol(source->get_port_type(), source->get_port_index());
      const FPP_SYMBOL dst_port = translator->iport_enum_to_symbol(iterm->get_any_usage_as(), iterm->get_literal_index());
      for (const FPP_LINK* candidate : it->second) {
        if (candidate->source_port() == src_port && candidate->destination_port() == dst_port) link = candidate;
      }
      if (link == nullptr && it->second.size() == 1) link = it->second.front();
    }
    std::vector<TAPI_TIMING_EDGE_DELAYS> hops;
    if (link == nullptr || link->route().size() < 2) {
      hops.push_back(seconds(k_direct_hop));
      return hops;
    }
    for (std::size_t i = 1; i < link->route().size(); ++i) hops.push_back(node_delay(link->route()[i], routes, unknown));
    return hops;
  };
  tdb_build_from_atom_netlist(&atoms, model, timing);
}

bool flow_run_tx_deskew(void* plugin, CDB_ATOM_NETLIST* atoms, TDB_NETLIST* timing, AMM_ATOM_MOD_UTILITY* amu,
                        std::vector<FLOW_DESKEW>* written, std::string* error) {
  // The exported class's members by their linkage names (the plug-in is loaded with dlopen): the
  // object is the owner's one pointer.
  using CONSTRUCT = void (*)(void*, CDB_ATOM_NETLIST*);
  using INIT = bool (*)(void*);
  using WORK = void (*)(void*);
  const auto construct = reinterpret_cast<CONSTRUCT>(dlsym(plugin, "_ZN20HSSI_RW_TX_DESKEW_OPC1EP16CDB_ATOM_NETLIST"));
  const auto init = reinterpret_cast<INIT>(dlsym(plugin, "_ZN20HSSI_RW_TX_DESKEW_OP4initEv"));
  const auto work = reinterpret_cast<WORK>(dlsym(plugin, "_ZN20HSSI_RW_TX_DESKEW_OP4workEv"));
  const auto destroy = reinterpret_cast<WORK>(dlsym(plugin, "_ZN20HSSI_RW_TX_DESKEW_OPD1Ev"));
  if (construct == nullptr || init == nullptr || work == nullptr || destroy == nullptr) {
    *error = "the plug-in does not export HSSI_RW_TX_DESKEW_OP";
    return false;
  }
  TDC_ACCESSORIES accessories(timing);
  TDC_ACCESSORIES* previous = tdc_get_accessories();
  tdc_set_accessories(&accessories);
  // The settings written are the utility's journal entries of the serializer's parameter 8957.
  const std::size_t journal_start = amu != nullptr ? amu->journal().size() : 0;
  alignas(void*) unsigned char op[sizeof(void*)];
  construct(op, atoms);
  struct DESTROY {
    WORK destroy;
    void* op;
    TDC_ACCESSORIES* previous;
    ~DESTROY() {
      destroy(op);
      tdc_set_accessories(previous);
    }
  } guard{destroy, op, previous};
  init(op);  // the host runs work() whatever init() answers
  work(op);
  if (amu == nullptr) return true;
  static const std::string k_prefix = "set enum 8957 = ";
  for (std::size_t i = journal_start; i < amu->journal().size(); ++i) {
    const std::string& line = amu->journal()[i];
    const std::size_t on = line.find(" on ");
    if (line.rfind(k_prefix, 0) != 0 || on == std::string::npos || line.ends_with(" : refused")) continue;
    written->push_back({line.substr(on + 4), std::stoi(line.substr(k_prefix.size(), on - k_prefix.size()))});
  }
  return true;
}
