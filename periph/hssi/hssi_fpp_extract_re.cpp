/*
 * Turns placed transceiver atoms into pairs of routing-element gids in signal order, one pair per
 * fixed connection. The entry step sorts copies of the port records by block and visits the placed
 * cells; the terminals of each atom select records, and the routing graph supplies the other end
 * of each pair. Both collectors append to one path list but raise separate counters, which are
 * compared with the device info's counts before the list goes to PCC.
 */
#include "periph/hssi/hssi_fpp_extract_re.h"

#include <algorithm>
#include <tuple>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_re_paths.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_routing_graph.h"
#include "periph/hssi/hssi_rw_fpp_module.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_extract_re"

namespace {

// Routing-graph flags at which the searches stop: the core side of a path.
constexpr uint32_t k_drives_core = 0x2000000;
constexpr uint32_t k_driven_by_core = 0x1000000;

// Looks at the block gid alone, so it serves both to sort the input records and to find a block's
// range in either list; the output list fits because its sort key starts with the block.
bool by_block(const HSSI_PORT_RECORD& a, const HSSI_PORT_RECORD& b) { return a.m_blk_gid < b.m_blk_gid; }

}  // namespace

bool HSSI_FPP_EXTRACT_RE::post_process_legal_placement() {
  m_in_path_cnt = 0;
  m_out_path_cnt = 0;
  // Without bundles the step succeeds with both counters at zero, and neither the count check nor
  // the handover runs.
  if (!m_device_info->has_logical_port_bundles()) return true;

  m_oport_records = m_device_info->get_oport_records();
  // Port type and index must follow the block, since the output collector does a binary search on
  // that pair; the routing element as last key makes the lowest gid win when a port has several
  // records.
  std::sort(m_oport_records.begin(), m_oport_records.end(), [](const HSSI_PORT_RECORD& a, const HSSI_PORT_RECORD& b) {
    return std::tie(a.m_blk_gid, a.m_port_type, a.m_index, a.m_re_gid) < std::tie(b.m_blk_gid, b.m_port_type, b.m_index, b.m_re_gid);
  });
  m_iport_records = m_device_info->get_iport_records();
  std::stable_sort(m_iport_records.begin(), m_iport_records.end(), by_block);
  m_visited = std::make_unique<HSSI_ROUTING_GRAPH_VISITED_SET>(m_device_info->get_routing_graph());

  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (atom == nullptr || !m_device_info->is_element_in_section(atom->get_default_dev_element(), HINF_DEVICE_SECTION_HSSI)) continue;
    if (cell->location() == nullptr) continue;
    const int gid = cell->location()->gid();
    // Tested before the cast, as the marker for no gid must not be searched for as a block.
    if (gid == FPP_NO_GID) continue;
    collect_atom_paths(cell, atom, static_cast<uint32_t>(gid));
  }
  m_oport_records.clear();
  m_iport_records.clear();
  m_visited.reset();

  if (static_cast<int>(m_device_info->get_pld_to_hssi_path_cnt()) != m_in_path_cnt) {
    hssi_internal_error("m_device_info->get_pld_to_hssi_path_cnt() == m_in_path_cnt", HSSI_SOURCE, __LINE__);
  }
  // Bundle links are left out of this counter: three core outputs and two bundled ones give five
  // paths but a count of three.
  if (static_cast<int>(m_device_info->get_hssi_to_pld_path_cnt()) != m_out_path_cnt) {
    hssi_internal_error("m_device_info->get_hssi_to_pld_path_cnt() == m_out_path_cnt", HSSI_SOURCE, __LINE__);
  }
  PCC::extract_simple_re_paths(m_paths, m_chip_db_entry);
  m_paths.clear();
  return true;
}

std::pair<const HSSI_PORT_RECORD*, const HSSI_PORT_RECORD*> HSSI_FPP_EXTRACT_RE::block_records(const std::vector<HSSI_PORT_RECORD>& records,
                                                                                              uint32_t blk_gid) {
  HSSI_PORT_RECORD key;
  key.m_blk_gid = blk_gid;
  const auto [first, last] = std::equal_range(records.begin(), records.end(), key, by_block);
  return {records.data() + (first - records.begin()), records.data() + (last - records.begin())};
}

void HSSI_FPP_EXTRACT_RE::collect_atom_paths(FPP_CELL* cell, CDB_ATOM_NODE* atom, uint32_t blk_gid) {
  collect_oport_paths(atom, blk_gid);
  collect_iport_paths(cell, atom, blk_gid);
}

void HSSI_FPP_EXTRACT_RE::collect_oport_paths(CDB_ATOM_NODE* atom, uint32_t blk_gid) {
  const auto [first, last] = block_records(m_oport_records, blk_gid);
  if (first == last) return;
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  const DEV_ELEMENT_ENUM element = atom->get_default_dev_element();
  for (const CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
    if (oterm == nullptr || !oterm->has_fanout()) continue;
    const DB_OUTPUT_PORT_TYPE type = oterm->get_any_usage_as();
    const int32_t symbol = DBS_TRANSLATOR::get_oport_symbol_by_type(type).get_id();
    const uint16_t bit = oterm->get_literal_index();
    // Finds the first record not below (type, bit), which need not be a match. With records (5,1)
    // and (7,0), a search for (5,2) lands on (7,0), so both fields are compared again afterwards.
    const HSSI_PORT_RECORD* record = std::lower_bound(first, last, std::make_pair(symbol, bit), [](const HSSI_PORT_RECORD& r, const auto& k) {
      return std::tie(r.m_port_type, r.m_index) < std::tie(k.first, k.second);
    });
    if (record == last || record->m_port_type != symbol || record->m_index != bit) continue;
    const bool bundled = m_device_info->is_oport_in_logical_bundle(element, type, bit);
    if (!bundled && !m_device_info->is_oport_unique_to_core({element, type, bit})) continue;
    const uint32_t node = graph.find_node_id(record->m_re_gid);
    if (graph.get_fanout_size(node) != 1) {
      hssi_internal_error("m_device_info->get_routing_graph().get_fanout_size(oport_re_node_id) == 1", HSSI_SOURCE, __LINE__);
    }
    // A bundled port's single fan-out is already the input at the other end, so one hop gives the
    // path; it is not counted as a path to the core.
    if (bundled) {
      const uint32_t next = graph.get_fanout_gid(node, 0);
      if (m_device_info->find_iport_record(next) == nullptr) hssi_internal_error("iport_re_info != NULL", HSSI_SOURCE, __LINE__);
      m_paths.push_back({record->m_re_gid, next});
      continue;
    }
    std::vector<uint32_t> found;
    // One visited set serves all the searches, so the marks of the previous search have to go
    // first.
    m_visited->clear();
    graph.find_fanout_re_gids(&found, record->m_re_gid, k_drives_core, m_visited.get());
    if (found.size() != 1) hssi_internal_error("fanout_re_gid_list.size() == 1", HSSI_SOURCE, __LINE__);
    m_paths.push_back({record->m_re_gid, found.front()});
    ++m_out_path_cnt;
  }
}

void HSSI_FPP_EXTRACT_RE::collect_iport_paths(FPP_CELL* cell, CDB_ATOM_NODE* atom, uint32_t blk_gid) {
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  const DEV_ELEMENT_ENUM element = atom->get_default_dev_element();
  const HSSI_PORT_RECORD* first = nullptr;
  const HSSI_PORT_RECORD* last = nullptr;
  bool collected = false;
  for (const CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
    if (iterm == nullptr || (iterm->get_source() == nullptr && !iterm->is_connected())) continue;
    const HINF_ELEMENT_IPORT_INFO port = {element, iterm->get_any_usage_as(), iterm->get_literal_index()};
    const HINF_ELEMENT_IPORT_INFO& shared = m_device_info->get_shared_pld_iport(port);
    if (iterm->is_logical_gnd() && m_device_data->is_ignored_if_gnd_pld_iport(port)) continue;
    if (!m_device_info->is_iport_unique_from_core(shared)) continue;
    if (!collected) {
      std::tie(first, last) = block_records(m_iport_records, blk_gid);
      collected = true;
    }
    // A linear search, because the input list is ordered by block alone. The record is that of the
    // atom's own port, while the uniqueness test and the link lookup use the shared port.
    const HSSI_PORT_RECORD* record =
        std::find_if(first, last, [&](const HSSI_PORT_RECORD& r) { return r.m_port_type == port.port_type && r.m_index == port.index; });
    if (record == last) continue;
    const FPP_SYMBOL_PAIR pair = m_module->element_iport_to_symbol(shared.element, shared.port_type, shared.index);
    const FPP_CELL* carrier = cell->type() == pair.first ? cell : cell->ancestor(pair.first);
    // A link at this port means that the placer's design carries the connection itself, so it is
    // no fixed path and is not counted.
    if (carrier != nullptr && !carrier->get_links(pair.second).empty()) continue;

    ++m_in_path_cnt;
    const uint32_t node = graph.find_node_id(record->m_re_gid);
    if (graph.get_fanin_size(node) != 1) {
      hssi_internal_error("m_device_info->get_routing_graph().get_fanin_size(iport_re_node_id) == 1", HSSI_SOURCE, __LINE__);
    }
    std::vector<uint32_t> found;
    m_visited->clear();
    graph.find_fanin_re_gids(&found, record->m_re_gid, k_driven_by_core, m_visited.get());
    if (found.size() != 1) hssi_internal_error("fanin_re_gid_list.size() == 1", HSSI_SOURCE, __LINE__);
    // The search ran backwards from the port, so the core side it found goes first to keep the
    // pair in signal order.
    m_paths.push_back({found.front(), record->m_re_gid});
  }
}
