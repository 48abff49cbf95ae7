#include "periph/hssi/hssi_fpp_clkout_core_routing.h"

#include <climits>
#include <vector>

#include "host/base/gen.h"
#include "host/fpp/fpp_device.h"
#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_clkout_core_routing"

namespace {

// Limits of the framework's destination search from one core routing fan-out.
constexpr int DESTINATION_SEARCH_DEPTH = 50;
constexpr int DESTINATION_SEARCH_LIMIT = 1000000;

// Whether a destination of the node is a clock mux that can drive periphery clocks. The
// destinations are examined in order up to the first such one; each must have a location.
bool reaches_pclk_mux(const FPP_RR_NODE* fanout, FPP_SYMBOL CLKMUX_GROUP, FPP_SYMBOL NOT_PCLK) {
  for (const FPP_RR_NODE* destination : fpp_get_destinations(fanout, DESTINATION_SEARCH_DEPTH, DESTINATION_SEARCH_LIMIT)) {
    const FPP_LOCATION* dest_location = destination->location();
    HSSI_ASSERT(dest_location != NULL);
    if (dest_location->has_type(CLKMUX_GROUP) && !dest_location->has_resource(NOT_PCLK)) return true;
  }
  return false;
}

}  // namespace

FPP_RR_NODE* hssi_create_and_connect_hssi_clkout_core_routing_node(FPP_DEVICE* fpp_device) {
  GEN_PROFILER profiler("hssi_create_and_connect_hssi_clkout_core_routing_node");
  HSSI_ASSERT(fpp_device != NULL);
  FPP_RR_NODE* hssi_clkout_core_node = FPP_RR_NODE::create(fpp_device, "hssi clkout core routing");
  HSSI_ASSERT(hssi_clkout_core_node != NULL);
  hssi_clkout_core_node->set_capacity(INT_MAX);
  hssi_clkout_core_node->set_base_cost(FPP_RR_NODE::max_base_cost());

  FPP_RR_NODE* core_routing = fpp_device->core_routing_node();
  HSSI_ASSERT(core_routing != NULL);
  HSSI_ASSERT(!core_routing->fanout().empty());
  const FPP_SYMBOL CLKMUX_GROUP = FPP_SYMBOL::lookup("CLKMUX_GROUP");
  const FPP_SYMBOL NOT_PCLK = FPP_SYMBOL::lookup("NOT_PCLK");
  HSSI_ASSERT(CLKMUX_GROUP != FPP_NULL);
  HSSI_ASSERT(NOT_PCLK != FPP_NULL);

  for (FPP_RR_NODE* fanout : core_routing->fanout()) {
    if (!reaches_pclk_mux(fanout, CLKMUX_GROUP, NOT_PCLK)) hssi_clkout_core_node->add_fanout(fanout);
  }
  HSSI_ASSERT(!hssi_clkout_core_node->fanout().empty());
  return hssi_clkout_core_node;
}
