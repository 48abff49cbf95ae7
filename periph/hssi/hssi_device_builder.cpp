/*
 * Walks the transceiver device model and reports it as a sequence of calls on a builder interface,
 * which does the actual making. build() goes through block locations, cluster locations and then
 * routing, where nodes are announced before the edges that join them and the core links come after
 * both. The graph is scanned by node id but the interface is told gids, so a node, its edges and
 * its core links meet under the same gid. Node flags decide which routing elements take part, and
 * the port records tie a port routing element back to its block, port type and bit index.
 */
#include "periph/hssi/hssi_device_builder.h"

#include <algorithm>
#include <set>
#include <vector>

#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_device.h"
#include "host/device/hinf_device_data.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_builder_if.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_routing_graph.h"

#define HSSI_SOURCE "periph/hssi/hssi_device_builder"

namespace {

// The core's fixed clock input (element 518, input 71): an output port among its sources drives the
// core routing.
constexpr HINF_ELEMENT_IPORT_INFO CORE_CLOCK_INPUT = {DEV_ELEMENT_CORE_CLOCK_BUFFER, static_cast<DB_INPUT_PORT_TYPE>(71), 0};

// A null set counts as empty, so a lookup that found no sources for the core clock input simply
// answers false for each port.
bool contains(const HSSI_DEVICE_INFO::OPORT_SET* set, const HINF_ELEMENT_OPORT_INFO& oport) { return set != nullptr && set->count(oport) != 0; }

}  // namespace

// Both bits of a pair must be set, hence the comparison with the whole mask instead of a non-zero
// test. A node with only HSSI_RG_OPORT_FANOUT_CONE and HSSI_RG_IPORT_FANIN_CONE has one bit from
// each pair and is dropped.
bool hssi_device_builder_keeps_node(uint32_t flags) {
  constexpr uint32_t output_to_kept_input = HSSI_RG_OPORT_FANOUT_CONE | HSSI_RG_SECTION_IPORT_FANIN_CONE;
  constexpr uint32_t kept_output_to_input = HSSI_RG_IPORT_FANIN_CONE | HSSI_RG_SECTION_OPORT_FANOUT_CONE;
  return (flags & output_to_kept_input) == output_to_kept_input || (flags & kept_output_to_input) == kept_output_to_input;
}

HSSI_DEVICE_BUILDER::HSSI_DEVICE_BUILDER(const HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info,
                                         HSSI_DEVICE_BUILDER_IF* builder_if, bool use_common_hssi_to_pld_in)
    : m_device_data(device_data), m_device_info(device_info), m_builder_if(builder_if), m_use_common_hssi_to_pld_in(use_common_hssi_to_pld_in) {}

HSSI_DEVICE_BUILDER::~HSSI_DEVICE_BUILDER() = default;

bool HSSI_DEVICE_BUILDER::build() {
  GEN_PROFILER profiler("HSSI_DEVICE_BUILDER::build");
  create_locations();
  create_cluster_locations();
  create_routing();
  return true;
}

void HSSI_DEVICE_BUILDER::create_locations() {
  GEN_PROFILER profiler("HSSI_DEVICE_BUILDER::create_locations");
  const DEV_BASIC_INFO* basic_info = m_device_info->get_basic_info();
  const DEV_DIE_INFO* die_info = m_device_info->get_die_info();
  if (basic_info == nullptr || die_info == nullptr) return;
  const ZTL_BOOL_VECTOR& eliminated = m_device_info->get_eliminated_elements();
  for (DEV_ELEMENT_ENUM element : m_device_info->get_section_elements(HINF_DEVICE_SECTION_HSSI)) {
    if (eliminated.test(element)) continue;
    if (basic_info->get_element_by_enum(element) == nullptr) continue;
    const int count = die_info->get_num_instances(element);
    // The loop covers all instances and filters by gid, because a disabled instance still holds
    // its index: with four instances and the third disabled, the gids of indices 0, 1 and 3 are
    // announced.
    for (int i = 0; i < count; ++i) {
      const int gid = die_info->get_instance_global_id(element, i);
      if (die_info->is_global_id_enabled(gid)) m_builder_if->create_location(static_cast<uint32_t>(gid));
    }
  }
}

void HSSI_DEVICE_BUILDER::create_cluster_locations() {
  GEN_PROFILER profiler("HSSI_DEVICE_BUILDER::create_cluster_locations");
  for (const HINF_CLUSTER_INFO& cluster_info : m_device_data->get_cluster_infos()) m_builder_if->create_cluster_location(cluster_info);
}

void HSSI_DEVICE_BUILDER::create_routing() {
  GEN_PROFILER profiler("HSSI_DEVICE_BUILDER::create_routing");
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  const uint32_t num_nodes = graph.get_num_nodes();  // an empty graph is an internal error

  // Routing elements between ports.
  for (uint32_t node_id = 0; node_id < num_nodes; ++node_id) {
    const uint32_t flags = graph.get_node_flags(node_id);
    // Port routing elements are held back here, since their nodes also need a block, a port type
    // and a bit index, which come from the port records below.
    if (hssi_device_builder_keeps_node(flags) && (flags & (HSSI_RG_IPORT_RE | HSSI_RG_OPORT_RE)) == 0) {
      m_builder_if->create_rr_node(graph.get_node_gid(node_id));
    }
  }

  // Port nodes of the kept port routing elements. The input and output records (both in gid
  // order) are taken in turns, a run of input records and then the output records below the next
  // run's first gid: a block's input and output routing elements have neighbouring gids, so the
  // outputs find the block locations and ancestors the inputs just read still in the cache. An
  // element listed both ways becomes an input port node, as its input record comes first.
  auto kept_node = [&](uint32_t re_gid, uint32_t* flags) {
    const uint32_t node_id = graph.find_node_id(re_gid);
    if (node_id == HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID) return false;
    *flags = graph.get_node_flags(node_id);
    return hssi_device_builder_keeps_node(*flags);
  };
  const std::vector<HSSI_PORT_RECORD>& iport_records = m_device_info->get_iport_records();
  const std::vector<HSSI_PORT_RECORD>& oport_records = m_device_info->get_oport_records();
  constexpr std::size_t run_length = 256;
  std::size_t o = 0;
  for (std::size_t i = 0; i < iport_records.size() || o < oport_records.size();) {
    // With 600 input records the runs are 0 to 255, 256 to 511 and 512 to 599. With none, run_end
    // is 0, which already equals the size, so the first pass is the last run and takes all the
    // outputs.
    const std::size_t run_end = std::min(iport_records.size(), i + run_length);
    for (; i < run_end; ++i) {
      const HSSI_PORT_RECORD& record = iport_records[i];
      uint32_t flags = 0;
      if (!kept_node(record.m_re_gid, &flags)) continue;
      m_builder_if->create_iport_rr_node(record.m_blk_gid, record.m_re_gid, record.get_iport_type(), record.m_index,
                                         (flags & HSSI_RG_BUS_PORT_RE) != 0);
    }
    const bool last_run = run_end == iport_records.size();
    // last_run is tested first because iport_records[run_end] would lie past the end in the last
    // run. The comparison is strict, so an output record whose gid equals the next run's first
    // input gid waits until that input has been handled. The last run drains the remaining
    // outputs, which is what lets the outer loop end.
    for (; o < oport_records.size() && (last_run || oport_records[o].m_re_gid < iport_records[run_end].m_re_gid); ++o) {
      const HSSI_PORT_RECORD& record = oport_records[o];
      uint32_t flags = 0;
      if (!kept_node(record.m_re_gid, &flags)) continue;
      m_builder_if->create_oport_rr_node(record.m_blk_gid, record.m_re_gid, record.get_oport_type(), record.m_index,
                                         (flags & HSSI_RG_BUS_PORT_RE) != 0);
    }
  }

  // Edges of every kept node, port nodes included. A fan-out may lead to a node that was not kept;
  // the interface ignores such edges.
  for (uint32_t node_id = 0; node_id < num_nodes; ++node_id) {
    // Edges get a separate pass over the graph because a fan-out can have a higher node id than
    // its source; announced while nodes were still being made, such an edge would look like one to
    // a node that was not kept.
    if (!hssi_device_builder_keeps_node(graph.get_node_flags(node_id))) continue;
    const uint32_t gid = graph.get_node_gid(node_id);
    const uint32_t fanouts = graph.get_fanout_size(node_id);
    for (uint32_t i = 0; i < fanouts; ++i) m_builder_if->add_fanout(gid, graph.get_fanout_gid(node_id, i));
  }

  if (m_device_info->is_rw_mode()) {
    m_builder_if->create_pld_interface();
    create_pld_to_hssi_inputs();
    create_hssi_to_pld_outputs();
  }
  if (m_device_info->has_logical_port_bundles()) create_logical_bundle_links();
  m_builder_if->create_output_crossbars();
}

// Each core-driven node gets at most one PLD-to-HSSI input: the first input port behind it, in
// search order, that the core does not reach by a unique path.
void HSSI_DEVICE_BUILDER::create_pld_to_hssi_inputs() {
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  DEV_DIE_INFO* die_info = m_device_info->get_die_info();
  HSSI_ROUTING_GRAPH_VISITED_SET visited_set(graph);
  std::vector<uint32_t> iport_re_gids;
  const uint32_t num_nodes = graph.get_num_nodes();
  constexpr uint32_t marks = HSSI_RG_DRIVEN_BY_CORE | HSSI_RG_SECTION_IPORT_FANIN_CONE;
  for (uint32_t node_id = 0; node_id < num_nodes; ++node_id) {
    if ((graph.get_node_flags(node_id) & marks) != marks) continue;
    const uint32_t gid = graph.get_node_gid(node_id);
    // The visited set and the result vector are reused across nodes, so both must be emptied
    // first; leftover marks would hide ports that an earlier node also reached.
    visited_set.clear();
    iport_re_gids.clear();
    graph.find_fanout_re_gids(&iport_re_gids, gid, HSSI_RG_IPORT_RE, &visited_set);
    for (uint32_t iport_re_gid : iport_re_gids) {
      const HSSI_PORT_RECORD* record = m_device_info->find_iport_record(iport_re_gid);
      if (record == nullptr) continue;
      const uint32_t block_gid = record->m_blk_gid;
      if (!m_device_info->is_element_in_section(hssi_get_element_of_gid(die_info, block_gid), HINF_DEVICE_SECTION_HSSI)) continue;
      const HINF_ELEMENT_IPORT_INFO iport = {hssi_translate_element_of_gid(die_info, block_gid), record->get_iport_type(),
                                             record->m_index};
      // The port is first mapped to its shared port, and both the uniqueness test and the
      // announcement use that. If the search yields A, B and C and A's shared port is unique from
      // the core, B is announced when its own is not, and C is never examined.
      const HINF_ELEMENT_IPORT_INFO& shared = m_device_info->get_shared_pld_iport(iport);
      if (!m_device_info->is_iport_unique_from_core(shared)) {
        m_builder_if->create_pld_to_hssi_input(gid, shared);
        break;
      }
    }
  }
}

void HSSI_DEVICE_BUILDER::create_hssi_to_pld_outputs() {
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  DEV_DIE_INFO* die_info = m_device_info->get_die_info();
  const HSSI_DEVICE_INFO::OPORT_SET* core_input_sources = m_device_info->find_iport_src_oport_set(CORE_CLOCK_INPUT);
  const HSSI_DEVICE_INFO::OPORT_SET* te_test_core_input_sources = m_device_info->find_te_test_iport_src_oport_set(CORE_CLOCK_INPUT);
  HSSI_ROUTING_GRAPH_VISITED_SET visited_set(graph);
  std::vector<uint32_t> oport_re_gids;
  std::set<HINF_ELEMENT_OPORT_INFO> handled;
  const uint32_t num_nodes = graph.get_num_nodes();
  constexpr uint32_t marks = HSSI_RG_DRIVES_CORE | HSSI_RG_SECTION_OPORT_FANOUT_CONE;
  for (uint32_t node_id = 0; node_id < num_nodes; ++node_id) {
    if ((graph.get_node_flags(node_id) & marks) != marks) continue;
    const uint32_t gid = graph.get_node_gid(node_id);
    visited_set.clear();
    oport_re_gids.clear();
    graph.find_fanin_re_gids(&oport_re_gids, gid, HSSI_RG_OPORT_RE, &visited_set);
    if (m_use_common_hssi_to_pld_in) m_builder_if->connect_to_pld_interface(gid);
    // Duplicates are suppressed per node, not across nodes: two blocks of the same translated
    // element reaching this node through the same port type and index give one output, while the
    // next node may announce that port again.
    handled.clear();
    bool drives_core_input = false;
    for (uint32_t oport_re_gid : oport_re_gids) {
      const HSSI_PORT_RECORD* record = m_device_info->find_oport_record(oport_re_gid);
      if (record == nullptr) continue;
      const uint32_t block_gid = record->m_blk_gid;
      const DEV_ELEMENT_ENUM element = hssi_get_element_of_gid(die_info, block_gid);
      if (!m_device_info->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI)) continue;
      const DEV_ELEMENT_ENUM translated = hssi_translate_element_of_gid(die_info, block_gid);
      const HINF_ELEMENT_OPORT_INFO oport = {translated, record->get_oport_type(), record->m_index};
      // The test-atom sources are consulted just when translation changed the element, so an
      // ordinary block is judged by the normal sources alone.
      const bool candidate_drives_core_input =
          contains(core_input_sources, oport) || (translated != element && contains(te_test_core_input_sources, oport));
      if (m_use_common_hssi_to_pld_in) {
        // All that is left to learn in this mode is whether one of the outputs feeds the core
        // clock input, so the first hit ends the loop. Ports unique to the core count here too,
        // since the uniqueness test comes later.
        if (candidate_drives_core_input) {
          m_builder_if->connect_to_core_routing(gid);
          break;
        }
        continue;
      }
      // A port that reaches the core by a unique path is dropped before drives_core_input is
      // updated, so it neither gets an output node nor connects this node to the core routing.
      if (m_device_info->is_oport_unique_to_core(oport)) continue;
      drives_core_input = drives_core_input || candidate_drives_core_input;
      if (handled.insert(oport).second) m_builder_if->create_hssi_to_pld_output(gid, oport);
    }
    if (!m_use_common_hssi_to_pld_in && drives_core_input) m_builder_if->connect_to_core_routing(gid);
  }
}

// Links between the blocks of output and input ports that belong to logical port bundles. One
// pair may be announced more than once; the interface makes one link.
void HSSI_DEVICE_BUILDER::create_logical_bundle_links() {
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  DEV_DIE_INFO* die_info = m_device_info->get_die_info();
  HSSI_ROUTING_GRAPH_VISITED_SET visited_set(graph);
  std::vector<uint32_t> iport_re_gids;
  for (const HSSI_PORT_RECORD& oport_record : m_device_info->get_oport_records()) {
    const DEV_ELEMENT_ENUM src_element = hssi_get_element_of_gid(die_info, oport_record.m_blk_gid);
    if (!m_device_info->is_element_in_section(src_element, HINF_DEVICE_SECTION_HSSI)) continue;
    const DB_OUTPUT_PORT_TYPE oport_type = oport_record.get_oport_type();
    if (!m_device_info->is_oport_in_logical_bundle(src_element, oport_type, oport_record.m_index)) continue;
    visited_set.clear();
    iport_re_gids.clear();
    graph.find_fanout_re_gids(&iport_re_gids, oport_record.m_re_gid, HSSI_RG_IPORT_RE, &visited_set);
    for (uint32_t iport_re_gid : iport_re_gids) {
      const HSSI_PORT_RECORD* iport_record = m_device_info->find_iport_record(iport_re_gid);
      if (iport_record == nullptr) continue;
      const DEV_ELEMENT_ENUM dst_element = hssi_get_element_of_gid(die_info, iport_record->m_blk_gid);
      if (!m_device_info->is_element_in_section(dst_element, HINF_DEVICE_SECTION_HSSI)) continue;
      if (!m_device_info->is_iport_in_logical_bundle(dst_element, iport_record->get_iport_type(), iport_record->m_index)) {
        continue;
      }
      // Just the block gids are passed on, so two output bits of one block that reach the same
      // destination block announce the same pair twice.
      m_builder_if->create_logical_bundle_link(oport_record.m_blk_gid, iport_record->m_blk_gid);
    }
  }
}
