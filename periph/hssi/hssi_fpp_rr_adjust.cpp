/*
 * Makes the router pay more for chosen nodes in two passes. The first goes from each cost info
 * through its locations and input ports to a placer node and marks that node's fan-in cone; the
 * second turns the marked graph ids back into placer nodes and raises their cost.
 */
#include "periph/hssi/hssi_fpp_rr_adjust.h"

#include "host/base/ztl_bool_vector.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_routing_graph.h"
#include "periph/hssi/hssi_utils.h"

bool HSSI_FPP_RR_ADJUST::create_device() {
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  // get_num_nodes stops with "!(m_nodes.empty())" on a graph that was never built.
  ZTL_BOOL_VECTOR marked(graph.get_num_nodes());
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  for (const HINF_RR_COST_INFO& info : m_device_data->get_rr_cost_infos()) {
    if (!m_device_info->is_element_in_section(info.element, HINF_DEVICE_SECTION_HSSI)) continue;
    for (FPP_LOCATION* location : m_fpp_device->get_locations(translator->dev_element_enum_to_symbol(info.element))) {
      for (const HINF_IPORT_INFO& port : info.iports) {
        const FPP_RR_NODE* node = location->rr_node(translator->iport_enum_to_symbol(port.port_type, port.index));
        if (node == nullptr) continue;
        const int gid = hssi_get_rr_node_gid(node);
        // Marking and charging are separate because cones can overlap: a node in three cones sets
        // one bit three times and costs 200 more, not 600.
        if (gid != -1) graph.collect_fanin_cone(static_cast<uint32_t>(gid), &marked);
      }
    }
  }
  const uint32_t count = graph.get_num_nodes();
  for (uint32_t id = 0; id < count; ++id) {
    if (!marked.test(id)) continue;
    const uint32_t gid = graph.get_node_gid(id);
    // The gid is unsigned here, so -1 has to be cast to compare equal to 4294967295.
    if (gid == static_cast<uint32_t>(-1)) continue;
    FPP_RR_NODE* node = m_fpp_device->get_rr_node_by_payload(static_cast<int>(gid));
    if (node != nullptr) node->set_base_cost(node->base_cost() + k_cost_step);
  }
  return true;
}
