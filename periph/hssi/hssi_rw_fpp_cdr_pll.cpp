/*
 * Tags CDR PLL cells and locations with one shared symbol, CDR_PLL_AS_CMU, so that a cell's
 * requirement has a matching resource on the device side. The design half looks only at where a
 * cell sits in the cell hierarchy. The device half walks the routing graph backwards from TX CGB
 * input ports to the output ports that feed them, then maps those ports to CDR PLL locations. It
 * takes one of two routes, depending on whether the device model has TX CGB locations, and both
 * collect sites first and add resources last.
 */
#include "periph/hssi/hssi_rw_fpp_cdr_pll.h"

#include <map>
#include <set>

#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_routing_graph.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_rw_fpp_cdr_pll"

bool HSSI_RW_FPP_CDR_PLL::create_design() {
  const FPP_SYMBOL cmu = m_module->get_common_symbols()->CDR_PLL_AS_CMU;
  const FPP_SYMBOL rx_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_RX_CHANNEL);
  for (FPP_CELL* cell : m_fpp_design->get_cells(m_symbol_table->lookup(HINF_CLUSTER_TYPE_CDR_PLL))) {
    // A CDR PLL inside an RX channel gets no requirement; one without such an ancestor asks for
    // one unit.
    if (cell->ancestor(rx_type) == nullptr) cell->add_requirement(FPP_REQUIREMENT(cmu, FPP_NULL, 1, 0));
  }
  return true;
}

bool HSSI_RW_FPP_CDR_PLL::create_device() {
  const std::vector<FPP_LOCATION*> tx_cgbs = m_fpp_device->get_locations(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB));
  // Without TX CGB locations there is no channel to compare against, so the fallback works from
  // block ids and counts instead.
  if (!tx_cgbs.empty()) {
    mark_cdr_pll_as_cmu_sites(tx_cgbs);
  } else {
    mark_cdr_pll_as_cmu_blocks();
  }
  return true;
}

// Goes from routing element to output port record, to the location carrying that block's gid, to
// its CDR PLL ancestor. Null when a step finds nothing, so callers must check.
FPP_LOCATION* HSSI_RW_FPP_CDR_PLL::site_of(uint32_t re_gid) const {
  const HSSI_PORT_RECORD* record = m_device_info->find_oport_record(re_gid);
  if (record == nullptr) return nullptr;
  FPP_LOCATION* block = m_fpp_device->get_location_by_payload(static_cast<int>(record->m_blk_gid));
  return block != nullptr ? block->ancestor(m_symbol_table->lookup(HINF_CLUSTER_TYPE_CDR_PLL)) : nullptr;
}

// Marks the sites that feed a TX CGB in a duplex channel other than their own.
void HSSI_RW_FPP_CDR_PLL::mark_cdr_pll_as_cmu_sites(const std::vector<FPP_LOCATION*>& tx_cgbs) {
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  // One visited set for every search, cleared of what each TX CGB's searches touched.
  HSSI_ROUTING_GRAPH_VISITED_SET visited(graph);
  std::vector<uint32_t> fanin;
  std::map<int, FPP_LOCATION*> sites;  // by location id: ascending id order
  const FPP_SYMBOL duplex_type = m_symbol_table->lookup(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  for (FPP_LOCATION* cgb : tx_cgbs) {
    FPP_LOCATION* duplex = cgb->ancestor(duplex_type);
    if (duplex == nullptr) continue;
    // Cleared per TX CGB, not per port: ports of one CGB share the set and list each source once,
    // while the next CGB must be able to find the same sources again.
    visited.clear();
    fanin.clear();
    for (const HINF_IPORT_INFO& port : m_device_data->get_cdr_pll_as_cmu_iports()) {
      const FPP_SYMBOL_PAIR symbols = m_module->element_iport_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB, port.port_type, port.index);
      FPP_LOCATION* holder = cgb->ancestor(symbols.first);
      const FPP_RR_NODE* node = holder != nullptr ? holder->rr_node(symbols.second) : nullptr;
      const int gid = hssi_get_rr_node_gid(node);
      if (gid != -1) graph.find_fanin_re_gids(&fanin, static_cast<uint32_t>(gid), HSSI_RG_OPORT_RE, &visited);
    }
    for (uint32_t re_gid : fanin) {
      FPP_LOCATION* site = site_of(re_gid);
      if (site == nullptr) continue;
      FPP_LOCATION* own = site->ancestor(duplex_type);
      // A site in channel A that reaches CGBs in A and B is passed over for A's CGB and kept for
      // B's. The map holds it once, so it gains one unit however many CGBs it reaches.
      if (own != nullptr && own != duplex) sites.emplace(site->id(), site);
    }
  }
  for (const auto& [id, site] : sites) {
    site->add_resource(FPP_RESOURCE::create_constant(m_module->get_common_symbols()->CDR_PLL_AS_CMU, FPP_NULL, 1), true);
  }
}

// Marks the sites that reach at least two different TX CGB blocks, judged without channel
// ancestry.
void HSSI_RW_FPP_CDR_PLL::mark_cdr_pll_as_cmu_blocks() {
  const DEV_DEVICE* device = m_device_info->get_device();
  // With no TX CGB element in the device, no site is marked.
  if (device == nullptr || device->get_basic_info() == nullptr || device->get_basic_info()->get_element_by_enum(DEV_ELEMENT_HSSI_PMA_TX_CGB) == nullptr) {
    return;
  }
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  HSSI_ROUTING_GRAPH_VISITED_SET visited(graph);
  std::vector<uint32_t> fanin;
  // By site location id (ascending): the site and the TX CGB blocks it reaches.
  std::map<int, std::pair<FPP_LOCATION*, std::set<int>>> reached;
  const DEV_DIE_INFO* die = m_device_info->get_die_info();
  const int count = die->get_num_instances(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  for (int i = 0; i < count; ++i) {
    const int block = die->get_instance_global_id(DEV_ELEMENT_HSSI_PMA_TX_CGB, i);
    visited.clear();
    fanin.clear();
    for (const HINF_IPORT_INFO& port : m_device_data->get_cdr_pll_as_cmu_iports()) {
      const int re_gid = find_block_port_re_gid(block, DYGR_PORT_INPUT, port.port_type, port.index);
      if (re_gid != -1) graph.find_fanin_re_gids(&fanin, static_cast<uint32_t>(re_gid), HSSI_RG_OPORT_RE, &visited);
    }
    for (uint32_t re_gid : fanin) {
      if (FPP_LOCATION* site = site_of(re_gid)) {
        auto& entry = reached[site->id()];
        entry.first = site;
        // A set, so several ports of one block count once: a site reaching block 7 through two
        // ports has size 1 and is not marked, while one reaching 7 and 9 is.
        entry.second.insert(block);
      }
    }
  }
  for (const auto& [id, entry] : reached) {
    if (entry.second.size() > 1) {
      FPP_LOCATION* site = entry.first;
      site->add_resource(FPP_RESOURCE::create_constant(m_module->get_common_symbols()->CDR_PLL_AS_CMU, FPP_NULL, 1), true);
    }
  }
}

// Finds the routing element of one bit of a block port by scanning the block's port entries; -1
// when the die, the block or a match is absent.
int HSSI_RW_FPP_CDR_PLL::find_block_port_re_gid(int block_gid, int kind, int port, int index) const {
  HSSI_ASSERT(block_gid != DEV_ILLEGAL_GLOBAL_ID);
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
  if (die == nullptr) return -1;
  const DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
  const DYGR_ROUTE_INFO* route = die->get_dygr_die_info()->route_info_data();
  const DYGR_PLACE_BLOCK* block = place->get_block(block_gid);
  if (block == nullptr) return -1;
  const DYGR_BLK_PHYSICAL_IMPLEMENTATION* physical_implementation = block->get_physical_implementation();
  HSSI_ASSERT(physical_implementation != NULL);
  for (const DYGR_BLK_PORT_INFO& info : physical_implementation->get_port_info_list()) {
    // The width test must precede the route type lookup, since index is a valid bit of the entry
    // only below the bus width.
    if (info.get_type() != kind || info.get_port_type_index() != port || info.get_bus_width() <= index ||
        info.get_route_type(index) != DYGR_ROUTE_TYPE_ROUTED || info.get_element() == DEV_ELEMENT_INVALID) {
      continue;
    }
    // Offsets are relative to the block and the element index counts from the entry's base: base 4
    // with index 2 asks for element 6.
    const int gid = route->get_global_id(info.get_element(), block->get_x() + info.get_x_offset(index), block->get_y() + info.get_y_offset(index),
                                         block->get_sub_location(), info.get_element_base_index() + index);
    // An entry that matches but yields no gid does not end the scan; a later one may still answer.
    if (gid != -1) return gid;
  }
  return -1;
}
