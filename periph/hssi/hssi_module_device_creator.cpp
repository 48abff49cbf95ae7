/*
 * Builds the transceiver part of a placement device: a general builder makes the block locations
 * and routing, and the steps after it add cluster locations, port nodes, resources and attributes
 * on top. The steps pass results on through the shared device graph rather than through return
 * values, so their order is part of the design. Duplex links between TX and RX channels come early
 * because later steps follow them from a TX channel to its RX partner, and hard-IP locations
 * precede the LC PLL clusters, which test for them as parents. Blocks are mostly found by index,
 * turned into a global id, checked for being enabled, and then looked up as a location by that id.
 * The creator itself holds little more than caches: reset pads by name, the LC PLL of each
 * channel, and restricted locations by strip.
 */
#include "periph/hssi/hssi_module_device_creator.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_device_builder.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fpp_device_builder_if.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

// Names this source in internal errors and in the hssi_new allocation below.
#define HSSI_SOURCE "periph/hssi/hssi_module_device_creator"

namespace {

constexpr const char* k_prefix = "HSSI_MODULE ::";

// These three casts let the tables and calls below use plain numbers as enumerators. They accept
// any int without a check, so a number has to match the device database's own enumeration.
constexpr DEV_ELEMENT_ENUM element(int value) { return static_cast<DEV_ELEMENT_ENUM>(value); }
constexpr DB_INPUT_PORT_TYPE iport(int value) { return static_cast<DB_INPUT_PORT_TYPE>(value); }
constexpr DB_OUTPUT_PORT_TYPE oport(int value) { return static_cast<DB_OUTPUT_PORT_TYPE>(value); }

// Clock outputs that may reach the core: TX and RX PCS-PMA interfaces, the serializer's clock, the
// deserializer's clock and two further clock-output elements.
const HINF_ELEMENT_OPORT_INFO k_clock_oports[] = {
    {element(1897), oport(7837), 0}, {element(1895), oport(7795), 0}, {element(1893), oport(7787), 0},
    {element(1890), oport(7765), 0}, {element(1968), oport(10546), 0}, {element(1966), oport(7765), 0},
};

// The fixed core input that clocks entering the core through the no-PCLK node reach.
const HINF_ELEMENT_IPORT_INFO k_core_clock_iport = {DEV_ELEMENT_CORE_CLOCK_BUFFER, DB_IPORT_CLKBUF_IN, 0};

// Input ports of the TX and RX PLD-PCS interfaces that receive signals from the core.
const HINF_ELEMENT_IPORT_INFO k_channel_core_iports[] = {
    {DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, iport(6888), 0},
    {DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, iport(9680), 0},
    {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, iport(6867), 0},
    {DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, iport(9653), 0},
};

// The hard IP's channel positions along the bonding chain, and the link widths whose locations
// take each position: positions 0 and 1 all four, 2 and 3 x4 and x8, 4 x2, x4 and x8, 5 to 8 x8.
constexpr int k_hip_positions = 9;
// The values double as subscripts: the configuration names, the defaults, the width types and the
// width locations are all laid out in this order. HIP_WIDTHS is the count, so a new width goes
// before it and needs an entry in each of those arrays.
enum HIP_WIDTH : int { HIP_X1 = 0, HIP_X2, HIP_X4, HIP_X8, HIP_WIDTHS };
// Each width takes one channel position more than its lane count: x1 has 0 and 1, x2 has 0, 1 and
// 4, x4 has 0 to 4, x8 has 0 to 8. The x2 set is not a contiguous run, so a simple upper bound
// would not do. Any width other than the first three is treated as x8, and the position itself is
// not range checked.
bool hip_position_in_width(int position, int width) {
  switch (width) {
    case HIP_X1:
      return position <= 1;
    case HIP_X2:
      return position <= 1 || position == 4;
    case HIP_X4:
      return position <= 4;
    default:
      return true;
  }
}

// The LC PLL each hard-IP width location takes among the three met along the channel walk,
// read once per process. An index outside 0..2 is refused.
const std::array<int, HIP_WIDTHS>& hip_lc_pll_indexes() {
  // The lambda runs on the first call and its result is kept, so a setting changed after that has
  // no effect on the indexes.
  static const std::array<int, HIP_WIDTHS> indexes = [] {
    const char* const names[HIP_WIDTHS] = {"ftv_module_hssi_pcie_hip_x1_lc_pll_index", "ftv_module_hssi_pcie_hip_x2_lc_pll_index",
                                           "ftv_module_hssi_pcie_hip_x4_lc_pll_index", "ftv_module_hssi_pcie_hip_x8_lc_pll_index"};
    // Without configuration x1 takes the first LC PLL of the walk and the wider locations take the
    // second.
    const int defaults[HIP_WIDTHS] = {0, 1, 1, 1};
    std::array<int, HIP_WIDTHS> values{};
    for (int w = 0; w < HIP_WIDTHS; ++w) {
      values[w] = cfg_get_int_value(names[w], defaults[w]);
      // The value later subscripts a list of exactly three PLLs in create_pcie_hip_clusters, hence
      // the bound of 2.
      if (values[w] < 0 || values[w] > 2) {
        cfg_refuse_value(names[w], "an LC PLL index of a PCI Express hard-IP location is 0, 1 or 2");
      }
    }
    return values;
  }();
  return indexes;
}

}  // namespace

// Turns the PLL index into a channel position by counting three positions per LC PLL. With the
// defaults, lanes 1 gives 3 * 0 = 0 and lanes 2 gives 3 * 1 = 3. Any lane count other than 1, 2 or
// 4 is read as x8. The unnamed namespace is closed around this function so that code elsewhere can
// link to it.
int hssi_hip_lc_pll_first_position(int lanes) {
  const int width = lanes == 1 ? HIP_X1 : lanes == 2 ? HIP_X2 : lanes == 4 ? HIP_X4 : HIP_X8;
  return 3 * hip_lc_pll_indexes()[static_cast<std::size_t>(width)];
}

namespace {

// On unless configured otherwise, and read once per process like the PLL indexes above.
bool add_dedicated_refclk_constraint_option() {
  static const bool on = cfg_is_on("hssi_module_add_dedicated_refclk_constraint", true);
  return on;
}

}  // namespace

// Keeps the pointers the module hands out and later calls back into the module, so the module has
// to outlive this object. The die information may be null, which create_device tests for. The
// debug flag is sampled here and does not follow later configuration changes.
HSSI_MODULE_DEVICE_CREATOR::HSSI_MODULE_DEVICE_CREATOR(HSSI_MODULE* module)
    : m_module(module),
      m_die_info(module->get_dygr_die_info()),
      m_place_info(module->get_place_info()),
      m_dev_die_info(module->get_dev_die_info()),
      m_block_hierarchy_info(module->get_block_hierarchy_info()),
      m_fpp_device(module->get_fpp_device()),
      m_symbol_table(module->get_symbol_table()),
      m_debug(cfg_is_on("ftv_module_hssi_debug", false)) {}

HSSI_MODULE_DEVICE_CREATOR::~HSSI_MODULE_DEVICE_CREATOR() = default;

FPP_SYMBOL HSSI_MODULE_DEVICE_CREATOR::element_symbol(DEV_ELEMENT_ENUM dev_element) const { return m_symbol_table->lookup(dev_element); }

// Asks the die record, not the device graph: an enabled block can still have no location, which is
// why callers test or assert the location separately.
bool HSSI_MODULE_DEVICE_CREATOR::is_enabled(int gid) const { return m_dev_die_info->is_global_id_enabled(gid); }

// Runs the whole construction and returns true on every path; failures surface through assertions
// and internal errors instead. With the GPIO-only setting, or without a die, the transceiver steps
// are skipped, but the route data is still loaded when there is a die, and the two counting steps
// at the end still run.
bool HSSI_MODULE_DEVICE_CREATOR::create_device() {
  GEN_PROFILER profiler("HSSI_MODULE::create_device");
  hssi_debug_printf("%s create_device", k_prefix);
  const bool gpio_resource_only = cfg_is_on("ftv_periphery_placement_module_hssi_enable_gpio_resource_only", false);
  // A device record without a die has no transceiver blocks to build.
  if (m_die_info != nullptr && !m_die_info->is_data_loaded(DYGR_DATA_ROUTE)) {
    hssi_debug_printf("%s Loading ROUTE info", k_prefix);
    // Loaded on demand and before the builder runs. The test does not look at the GPIO-only
    // setting, so that mode loads the data too.
    m_die_info->load_data(DYGR_DATA_ROUTE);
  }
  if (gpio_resource_only) {
    hssi_debug_printf("%s skipped non gpio resource steps", k_prefix);
  } else if (m_die_info != nullptr) {
    HSSI_UTIL* util = hssi_get_util();
    // Prepares the shared device information that the builder fills and that
    // connect_clock_outputs_to_core fetches again through hssi_get_util.
    util->init_device_info(m_module->get_device(), nullptr, false, false);
    HSSI_DEVICE_INFO* device_info = util->get_device_info();
    HSSI_ASSERT(device_info != NULL);
    HINF_DEVICE_DATA* data = m_module->get_device_data();
    {
      // The inner block bounds the life of both builder objects. The builder holds a pointer to
      // the interface, and being declared second it is destroyed first; both are gone before the
      // port records are released.
      HSSI_FPP_DEVICE_BUILDER_IF builder_if(data, device_info, m_module, m_module->get_common_symbols(), m_fpp_device, false, false, false);
      HSSI_DEVICE_BUILDER builder(data, device_info, &builder_if, false);
      builder.build();
      create_superblock_locations();
      create_clustered_locations();
      // Must precede the hard-IP step, the port copying and the six-pack step: all three call
      // adjacent_rx_channel, which follows the duplex nodes made here.
      create_routing_networks();
      create_special_locations_for_pcie_hip();
      // Comes after the hard-IP locations because it asks whether a channel has an x2 location as
      // parent. Run earlier, that test would find no such parent and each PLL would get at most
      // one cluster.
      create_lc_pll_channel_clusters();
      // Needs the clusters of both kinds in place: the CDR PLL ones come from
      // create_clustered_locations, the LC PLL ones from the step just before.
      create_pll_channel_cluster_port_routing(m_module->CDR_PLL_CHANNEL_CLUSTER);
      create_pll_channel_cluster_port_routing(m_module->LC_PLL_CHANNEL_CLUSTER);
      add_merge_group_resources(m_module->CDR_PLL_MUX_CLUSTER, false);
      add_merge_group_resources(m_module->CDR_PLL_CHANNEL_CLUSTER, false);
      add_merge_group_resources(m_module->LC_PLL_CHANNEL_CLUSTER, false);
      add_dedicated_refclk_constraint();
      create_special_locations_for_xn_restrictions();
      create_routing_xn_attributes();
      // The flag and the builder object are both required; either one missing leaves this step
      // out.
      if (m_module->m_enable_builder_iqtxrx_pclk && m_module->m_builder_iqtxrx_pclk != nullptr) {
        hssi_builder_iqtxrx_pclk_create_device(m_module->m_builder_iqtxrx_pclk, m_fpp_device, m_module);
      }
      create_special_locations_for_power_restrictions();
      // The graph is the largest structure of the model: free it now; the next device step
      // rebuilds the model.
      device_info->get_routing_graph().clear();
      // Goes together with clearing the graph: a device record still marked as built would claim a
      // model whose graph is empty.
      device_info->set_built(false);
    }
    // The port records too: the design steps seldom ask for them, and then get them collected
    // again.
    device_info->release_port_records();
  }
  // These two work on the module as it now stands, whether or not the transceiver steps ran.
  m_module->count_refclk_divider_locations();
  m_module->collect_flagged_pad_ids();
  hssi_debug_printf("%s create_device .. DONE", k_prefix);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Small steps

void HSSI_MODULE_DEVICE_CREATOR::create_superblock_locations() {
  const FPP_SYMBOL type = element_symbol(DEV_ELEMENT_HSSI_SUPERBLOCK);
  const int count = m_place_info->get_num_element(DEV_ELEMENT_HSSI_SUPERBLOCK);
  for (int i = 0; i < count; ++i) {
    const int gid = m_place_info->get_global_id(DEV_ELEMENT_HSSI_SUPERBLOCK, i);
    HSSI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
    // The index runs over disabled superblocks as well, so the count of elements can be larger
    // than the number of locations made.
    if (is_enabled(gid)) m_module->create_location_with_gid(type, gid, true);
  }
}

void HSSI_MODULE_DEVICE_CREATOR::create_clustered_locations() {
  GEN_PROFILER profiler("HSSI_MODULE::create_clustered_locations");
  if (m_debug) hssi_debug_printf("%s create_clustered_locations", k_prefix);
  int count = 0;
  // Both calls add to the same cluster type and are handed the same count variable. The first
  // starts at the CDR PLL's clock output and leads to a CGB clock input, naming the mux cluster on
  // the PLL's side; the second starts at a CGB output and leads to the serializer.
  m_module->create_clustered_locations_from_mcf(m_module->CDR_PLL_CHANNEL_CLUSTER, count, DEV_ELEMENT_CDR_PLL, DB_OPORT_CLKCDR, 0,
                                                m_module->CDR_PLL_MUX_CLUSTER, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(6801), 0, FPP_NULL, 3);
  m_module->create_clustered_locations_from_mcf(m_module->CDR_PLL_CHANNEL_CLUSTER, count, DEV_ELEMENT_HSSI_PMA_TX_CGB, oport(4194), 0,
                                                FPP_NULL, DEV_ELEMENT_HSSI_PMA_TX_SER, iport(3077), 0, FPP_NULL, 3);
  if (m_debug) hssi_debug_printf("%s create_clustered_locations .. DONE", k_prefix);
}

// Puts a merge resource on every location of one type. The caller picks the location type and
// whether merging is allowed; create_device passes false for all three cluster types.
void HSSI_MODULE_DEVICE_CREATOR::add_merge_group_resources(FPP_SYMBOL location_type, bool merge) {
  const FPP_SYMBOL merge_group = FPP_SYMBOL::use("MERGE_GROUP");
  for (FPP_LOCATION* location : m_fpp_device->get_locations(location_type)) {
    // A location that already has a merge resource keeps it unchanged, whatever the merge argument
    // says, so calling this again does not pile up resources.
    if (location->has_resource(m_module->MERGE_GROUP)) continue;
    location->add_resource(PCC_MERGE_ATOM_GROUPS::create_resource_for_merging(merge, merge_group), true);
  }
}

// Marks each reference clock divider location with a constant resource of amount 1. Block indexes
// for which the module knows no divider location give null and are passed over.
void HSSI_MODULE_DEVICE_CREATOR::add_dedicated_refclk_constraint() {
  if (!add_dedicated_refclk_constraint_option()) return;
  const int count = m_place_info->get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK);
  for (int i = 0; i < count; ++i) {
    if (FPP_LOCATION* divider = m_module->get_refclk_divider_location(i)) {
      divider->add_resource(FPP_RESOURCE::create_constant(m_module->HSSI_DEDICATED_REFCLK, FPP_NULL, 1), true);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Routing networks

void HSSI_MODULE_DEVICE_CREATOR::create_routing_networks() {
  // Builds the links in an order that the last steps rely on. Connecting the clock outputs can
  // leave a port with two fan-outs, an intermediate node and a routing element; pruning then
  // removes the intermediate one. Pruning first would take away the single fan-out that the
  // connecting step expects to find.
  GEN_PROFILER profiler("HSSI_MODULE::create_routing_networks");
  if (m_debug) hssi_debug_printf("%s create_routing_networks", k_prefix);
  create_routing_for_duplex_channels();
  if (m_debug) hssi_debug_printf("%s create_routing_for_control_plane_bonding", k_prefix);
  // The TX and RX PCS types get separate sets of hubs, each chained among blocks of its own type.
  create_routing_for_8g_pcs_bonding(DEV_ELEMENT_HSSI_8G_TX_PCS);
  create_routing_for_8g_pcs_bonding(DEV_ELEMENT_HSSI_8G_RX_PCS);
  if (m_debug) hssi_debug_printf("%s create_routing_for_control_plane_bonding .. DONE", k_prefix);
  create_cp_bonding_groups();
  connect_clock_outputs_to_core();
  // The two pruned ports are the RX and TX PCS-PMA interface entries of k_clock_oports; both must
  // belong to a rotation group, or the call raises an internal error.
  prune_rotated_oport_fanouts(DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE, oport(7795), 0);
  prune_rotated_oport_fanouts(DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, oport(7837), 0);
  if (m_debug) hssi_debug_printf("%s create_routing_networks .. DONE", k_prefix);
}

// Pairs the two channel clusters of each enabled PCS channel with one link per direction. It finds
// them from below: it looks through the channel's child blocks for the 8G RX and TX PCS, then
// climbs from each to the cluster around it. Both must be found exactly once.
void HSSI_MODULE_DEVICE_CREATOR::create_routing_for_duplex_channels() {
  if (m_debug) hssi_debug_printf("%s create_routing_for_duplex_channels", k_prefix);
  const FPP_SYMBOL rx_pcs_type = element_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS);
  const FPP_SYMBOL tx_pcs_type = element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS);
  const int count = m_place_info->get_num_element(DEV_ELEMENT_HSSI_PCS_CHANNEL);
  for (int i = 0; i < count; ++i) {
    const int pcs_channel_gid = m_place_info->get_global_id(DEV_ELEMENT_HSSI_PCS_CHANNEL, i);
    HSSI_ASSERT(pcs_channel_gid != DEV_ILLEGAL_GLOBAL_ID);
    if (!is_enabled(pcs_channel_gid)) continue;
    FPP_LOCATION* rx_channel_cluster_loc = nullptr;
    FPP_LOCATION* tx_channel_cluster_loc = nullptr;
    for (int subblk_gid = m_block_hierarchy_info->get_first_child(pcs_channel_gid); subblk_gid != DEV_ILLEGAL_GLOBAL_ID;
         subblk_gid = m_block_hierarchy_info->get_next_sibling(subblk_gid)) {
      // An enabled PCS channel is expected to have no disabled child, so this is an assertion and
      // not a skip.
      HSSI_ASSERT(m_dev_die_info->is_global_id_enabled(subblk_gid));
      const DEV_ELEMENT_DESC* element_desc = m_dev_die_info->get_element_desc(subblk_gid);
      HSSI_ASSERT(element_desc != NULL);
      FPP_LOCATION* location = m_fpp_device->get_location_by_payload(subblk_gid);
      // Children for which the device has no location are of no interest here; the two PCS blocks
      // are checked for after the loop.
      if (location == nullptr) continue;
      if (location->type() == rx_pcs_type) {
        HSSI_ASSERT(rx_channel_cluster_loc == NULL);
        rx_channel_cluster_loc = m_module->get_ancestor(location, m_module->HSSI_RX_CHANNEL_CLUSTER);
        HSSI_ASSERT(rx_channel_cluster_loc != NULL);
      } else if (location->type() == tx_pcs_type) {
        HSSI_ASSERT(tx_channel_cluster_loc == NULL);
        tx_channel_cluster_loc = m_module->get_ancestor(location, m_module->HSSI_TX_CHANNEL_CLUSTER);
        HSSI_ASSERT(tx_channel_cluster_loc != NULL);
      }
    }
    HSSI_ASSERT(rx_channel_cluster_loc != NULL);
    HSSI_ASSERT(tx_channel_cluster_loc != NULL);
    // TX output to RX input is the link that adjacent_rx_channel follows later to find the one RX
    // partner of a TX channel.
    FPP_RR_NODE* tx_out_rr = FPP_RR_NODE::create(tx_channel_cluster_loc, m_module->OPORT_TX_DUPLEX_OUT);
    HSSI_ASSERT(tx_out_rr != NULL);
    FPP_RR_NODE* rx_in_rr = FPP_RR_NODE::create(rx_channel_cluster_loc, m_module->IPORT_RX_DUPLEX_IN);
    HSSI_ASSERT(rx_in_rr != NULL);
    tx_out_rr->add_fanout(rx_in_rr);
    // The opposite direction needs its own pair of nodes because a fan-out edge leads one way.
    FPP_RR_NODE* rx_out_rr = FPP_RR_NODE::create(rx_channel_cluster_loc, m_module->OPORT_RX_DUPLEX_OUT);
    HSSI_ASSERT(rx_out_rr != NULL);
    FPP_RR_NODE* tx_in_rr = FPP_RR_NODE::create(tx_channel_cluster_loc, m_module->IPORT_TX_DUPLEX_IN);
    HSSI_ASSERT(tx_in_rr != NULL);
    rx_out_rr->add_fanout(tx_in_rr);
  }
  if (m_debug) hssi_debug_printf("%s create_routing_for_duplex_channels .. DONE", k_prefix);
}

// The RX channel cluster of an 8G RX PCS location, the TX channel cluster of any other.
FPP_LOCATION* HSSI_MODULE_DEVICE_CREATOR::pcs_channel_cluster(FPP_LOCATION* pcs_location) const {
  const bool rx = pcs_location->type() == element_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS);
  return m_module->get_ancestor(pcs_location, rx ? m_module->HSSI_RX_CHANNEL_CLUSTER : m_module->HSSI_TX_CHANNEL_CLUSTER);
}

// Works in two passes over the same blocks. All hubs have to exist before any are linked: in a
// single pass, block 0 would look for the hub of its neighbour before that neighbour had been
// visited.
void HSSI_MODULE_DEVICE_CREATOR::create_routing_for_8g_pcs_bonding(DEV_ELEMENT_ENUM pcs_blk_type) {
  HSSI_ASSERT(pcs_blk_type == DEV_ELEMENT_HSSI_8G_TX_PCS || pcs_blk_type == DEV_ELEMENT_HSSI_8G_RX_PCS);
  const int count = m_place_info->get_num_element(pcs_blk_type);
  // Every enabled PCS's channel cluster gets a bonding hub: bonding signals leave the channel
  // through OPORT_CP_BONDING, travel along the hubs and enter through IPORT_CP_BONDING (or the
  // CDR PLL mux cluster's own pair).
  for (int i = 0; i < count; ++i) {
    const int hssi_8g_pcs_blk_gid = m_place_info->get_global_id(pcs_blk_type, i);
    HSSI_ASSERT(hssi_8g_pcs_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
    // Disabled blocks get no hub, and the linking pass skips them both as source and as
    // destination.
    if (!is_enabled(hssi_8g_pcs_blk_gid)) continue;
    FPP_LOCATION* hssi_8g_pcs_loc = m_fpp_device->get_location_by_payload(hssi_8g_pcs_blk_gid);
    HSSI_ASSERT(hssi_8g_pcs_loc != NULL);
    FPP_LOCATION* channel_cluster_loc = pcs_channel_cluster(hssi_8g_pcs_loc);
    HSSI_ASSERT(channel_cluster_loc != NULL);
    FPP_RR_NODE* bonding_in = FPP_RR_NODE::create(channel_cluster_loc, m_module->IPORT_CP_BONDING);
    FPP_RR_NODE* bonding_out = FPP_RR_NODE::create(channel_cluster_loc, m_module->OPORT_CP_BONDING);
    // The hub is created on the device itself and has no port. Since the channel's output leads
    // into it and its input leads out of it, a signal can enter the channel it came from as well
    // as travel on to neighbours.
    FPP_RR_NODE* hub = FPP_RR_NODE::create(m_fpp_device);
    hub->add_fanout(bonding_in);
    bonding_out->add_fanout(hub);
    // Where the channel cluster has a mux cluster as child, that cluster joins the same hub
    // through its own two ports. Its port nodes are fetched if they exist, so no second node is
    // made for the same port.
    if (FPP_LOCATION* mux_cluster = channel_cluster_loc->child(m_module->CDR_PLL_MUX_CLUSTER)) {
      FPP_RR_NODE* mux_in = HSSI_MODULE::get_or_create_port_rr_node(mux_cluster, m_module->IPORT_CDR_PLL_CP_BONDING);
      FPP_RR_NODE* mux_out = HSSI_MODULE::get_or_create_port_rr_node(mux_cluster, m_module->OPORT_CDR_PLL_CP_BONDING);
      hub->add_fanout(mux_in);
      mux_out->add_fanout(hub);
    }
  }
  // Each hub links to the hub of the next channel up and of the next channel down.
  for (int i = 0; i < count; ++i) {
    const int gid = m_place_info->get_global_id(pcs_blk_type, i);
    if (!is_enabled(gid)) continue;
    // Port 7569 into 6553 is the step up, the same pair that the hard-IP walk follows; 7568 into
    // 6554 is the step down. Together they give two neighbouring hubs an edge in each direction,
    // one from each block's own turn.
    link_8g_pcs_bonding_hubs(gid, oport(7569), pcs_blk_type, iport(6553));
    link_8g_pcs_bonding_hubs(gid, oport(7568), pcs_blk_type, iport(6554));
  }
}

// Adds one directed edge from this block's hub to the hub of the block its bonding output reaches.
// The hubs are not stored anywhere: they are found again through the bonding output port of the
// channel cluster around each block, so the first pass of the caller must have run.
void HSSI_MODULE_DEVICE_CREATOR::link_8g_pcs_bonding_hubs(int hssi_8g_pcs_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type,
                                                          DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type) {
  HSSI_ASSERT(hssi_8g_pcs_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
  HSSI_ASSERT(src_port_type != DB_MAX_OUTPUT_PORT_TYPE);
  HSSI_ASSERT(dst_dev_type != DEV_ELEMENT_INVALID && dst_port_type != DB_MAX_INPUT_PORT_TYPE);
  const auto cluster_of = [this](FPP_LOCATION* pcs_location) { return pcs_channel_cluster(pcs_location); };
  FPP_RR_NODE* src_hub = hssi_cp_bonding_hub_of_block(m_fpp_device, hssi_8g_pcs_blk_gid, cluster_of, m_module->OPORT_CP_BONDING, true);
  std::vector<int> dst_blk_gids;
  m_module->find_dst_blocks_from_block_port(hssi_8g_pcs_blk_gid, src_port_type, 0, dst_dev_type, dst_port_type, 0, 7, dst_blk_gids);
  // A bonding output leads to at most one neighbour.
  HSSI_ASSERT(dst_blk_gids.size() == 0 || dst_blk_gids.size() == 1);
  // At the end of a chain there is no neighbour, and a disabled neighbour was given no hub; in
  // both cases the chain simply stops here.
  if (dst_blk_gids.empty() || !is_enabled(dst_blk_gids.front())) return;
  src_hub->add_fanout(hssi_cp_bonding_hub_of_block(m_fpp_device, dst_blk_gids.front(), cluster_of, m_module->OPORT_CP_BONDING, false));
}

void HSSI_MODULE_DEVICE_CREATOR::create_cp_bonding_groups() {
  for (const HINF_CP_BONDING_INFO& record : m_module->get_device_data()->get_cp_bonding_infos()) {
    // Takes the first port set of each record, which holds the port pairs for both directions
    // along the chain.
    const HINF_CP_BONDING_PORTS& ports = record.get_ports()[0];
    create_cp_bonding_group(record.get_element(), ports, m_symbol_table->lookup(record.get_cluster_type()));
  }
}

// Finds each bonding chain once, from whichever member comes first, and gives all its cluster
// locations one shared utility object. The visited set belongs to this call, so each record of the
// caller starts with a fresh one.
void HSSI_MODULE_DEVICE_CREATOR::create_cp_bonding_group(DEV_ELEMENT_ENUM pcs_element, const HINF_CP_BONDING_PORTS& ports,
                                                         FPP_SYMBOL group_symbol) {
  std::unordered_set<int> visited;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(element_symbol(pcs_element))) {
    // The set is also passed to the helper that turns the chain into cluster ids, so members it
    // enters there are skipped when the loop reaches them.
    if (!visited.insert(location->id()).second) continue;
    // The chain from the far end of the first side to the far end of the second side.
    std::vector<int> chain;
    m_module->collect_chained_block_gids(&chain, pcs_element, location->gid(), ports.oport1, ports.iport1);
    // The first side is gathered outward from the starting block, so it is turned round before the
    // block and the second side are appended. For a chain A B C D E entered at C, the first side
    // gives B A, reversed A B; adding C and then D E restores the chain order.
    std::reverse(chain.begin(), chain.end());
    chain.push_back(location->gid());
    std::vector<int> second_side;
    m_module->collect_chained_block_gids(&second_side, pcs_element, location->gid(), ports.oport2, ports.iport2);
    chain.insert(chain.end(), second_side.begin(), second_side.end());

    const std::vector<int> group = hssi_cp_bonding_chain_cluster_ids(m_fpp_device, m_dev_die_info, chain, group_symbol, &visited);
    HSSI_CP_BONDING_UTIL* util = hssi_new<HSSI_CP_BONDING_UTIL>(HSSI_SOURCE, group);
    // The list holds each utility once, while the map below can hold the same pointer under many
    // ids. Anything that frees the utilities has to go by the list.
    m_module->m_cp_bonding_utils.push_back(util);
    // If a location id turns up in groups of several records, the last one assigned is what the
    // map returns.
    for (int id : group) m_module->m_location_to_cp_bonding_util[id] = util;
  }
}

// Gives clock outputs that can reach the core an edge to one of two core nodes. It first settles
// which port kinds count, then goes through all output port records of the device and handles
// those that match, creating a node for the routing element where none exists yet.
void HSSI_MODULE_DEVICE_CREATOR::connect_clock_outputs_to_core() {
  FPP_RR_NODE* no_pclk_core_rr_node = m_module->get_clkout_core_routing_node();
  HSSI_ASSERT(no_pclk_core_rr_node != NULL);
  FPP_RR_NODE* all_clks_core_rr_node = m_fpp_device->core_routing_node();
  HSSI_ASSERT(all_clks_core_rr_node != NULL);
  HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  HSSI_ASSERT(device_info != NULL);

  // The clock outputs that the core drives, each rotation group taken whole.
  std::set<std::tuple<int, int, int>> clock_ports;
  // A set removes duplicates, which matters because table entries of the same rotation group would
  // each add the whole group.
  auto add_if_driven_by_core = [&](const HINF_ELEMENT_OPORT_INFO& port) {
    if (device_info->is_oport_driven_by_core(port.element, port.port_type, port.index)) clock_ports.emplace(port.element, port.port_type, port.index);
  };
  for (const HINF_ELEMENT_OPORT_INFO& entry : k_clock_oports) {
    // When a table entry belongs to a rotation group, each port of the group is tested by itself,
    // so the group can contribute ports that the table does not list.
    if (const HINF_OPORT_ROTATION_INFO* group = m_module->get_device_data()->find_oport_rotation_info(entry.element, entry.port_type, entry.index)) {
      for (const HINF_ELEMENT_OPORT_INFO& port : group->m_oports) add_if_driven_by_core(port);
    } else {
      add_if_driven_by_core(entry);
    }
  }

  // Records of other port types cannot be clock ports: they are passed over before their block is
  // looked at.
  std::set<int> clock_port_types;
  // The type alone is a quick first filter and does not settle the match: type 7765 appears in the
  // table under two elements. The full test of element, type and index follows once the block's
  // description is known.
  for (const auto& port : clock_ports) clock_port_types.insert(std::get<1>(port));
  for (const HSSI_PORT_RECORD& record : device_info->get_oport_records()) {
    if (clock_port_types.count(record.get_oport_type()) == 0) continue;
    const DEV_ELEMENT_DESC* desc = m_dev_die_info->get_element_desc(static_cast<int>(record.m_blk_gid));
    // Records whose block has no description, or further down no location, are skipped rather than
    // treated as errors.
    if (desc == nullptr) continue;
    const HINF_ELEMENT_OPORT_INFO port = {desc->get_element_enum(), record.get_oport_type(), record.m_index};
    if (clock_ports.count({port.element, port.port_type, port.index}) == 0) continue;
    FPP_LOCATION* block_location = m_fpp_device->get_location_by_payload(static_cast<int>(record.m_blk_gid));
    if (block_location == nullptr) continue;
    FPP_RR_NODE* re_node = m_fpp_device->get_rr_node_by_payload(static_cast<int>(record.m_re_gid));
    if (re_node == nullptr) {
      // The port has no node of its own: hang the routing element behind the port node of the
      // location that stands for it.
      const FPP_SYMBOL_PAIR pair = PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(port.element, port.port_type, port.index);
      // The translated pair names a location type and a port on it. That location may lie above
      // the block, so the search climbs; if there is none, or it lacks the port node, the record
      // is left alone.
      FPP_LOCATION* ancestor = block_location->ancestor(pair.first);
      FPP_RR_NODE* logical_port_rr_node = ancestor != nullptr ? ancestor->rr_node(pair.second) : nullptr;
      if (logical_port_rr_node == nullptr) continue;
      re_node = m_module->create_or_get_node(static_cast<int>(record.m_re_gid), nullptr, FPP_NULL);
      // At this point the port is expected to lead to a single intermediate node. The routing
      // element is attached behind that node and also directly behind the port, which gives the
      // port two fan-outs. For the two ports that create_routing_networks prunes, the direct edge
      // then remains.
      HSSI_ASSERT(logical_port_rr_node->fanout().size() == 1);
      FPP_RR_NODE* logical_fanout = logical_port_rr_node->fanout().front();
      logical_fanout->add_fanout(re_node);
      logical_port_rr_node->add_fanout(re_node);
    }
    const HSSI_DEVICE_INFO::IPORT_SET* destinations = device_info->find_oport_dst_iport_set(port);
    // Ports that can reach the fixed core clock input go to the module's no-PCLK node. All others
    // go to the device's general core node, including those for which no destination set is found.
    const bool reaches_core_clock = destinations != nullptr && destinations->count(k_core_clock_iport) != 0;
    re_node->add_fanout(reaches_core_clock ? no_pclk_core_rr_node : all_clks_core_rr_node);
  }
}

// Removes the intermediate nodes from the fan-out of one rotated output port, on every location
// that has that port. A node without a global id stands for no routing element. A port leading to
// one such node and to a routing element ends up with the routing element alone.
void HSSI_MODULE_DEVICE_CREATOR::prune_rotated_oport_fanouts(DEV_ELEMENT_ENUM dev_element, DB_OUTPUT_PORT_TYPE port_type, uint16_t index) {
  if (m_module->get_device_data()->find_oport_rotation_info(dev_element, port_type, index) == nullptr) {
    hssi_internal_error("The request port must be part of a rotated output port group", HSSI_SOURCE, __LINE__);
  }
  const FPP_SYMBOL_PAIR pair = m_module->oport_enum_to_symbol(element_symbol(dev_element), port_type, index);
  for (FPP_LOCATION* location : m_fpp_device->get_locations(pair.first)) {
    FPP_RR_NODE* port_node = location->rr_node(pair.second);
    if (port_node == nullptr) continue;
    // A copy of the list, since removing a fan-out while walking the node's own list would disturb
    // the loop.
    const std::vector<FPP_RR_NODE*> fanout_rr_nodes = port_node->fanout();
    // Two is the most that connect_clock_outputs_to_core leaves when it adds one routing element
    // beside the original fan-out.
    HSSI_ASSERT(fanout_rr_nodes.size() <= 2);
    for (FPP_RR_NODE* fanout : fanout_rr_nodes) {
      if (fanout->payload() == FPP_NO_GID) port_node->remove_fanout(fanout);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// PCI Express hard IP

void HSSI_MODULE_DEVICE_CREATOR::create_special_locations_for_pcie_hip() {
  if (m_debug) hssi_debug_printf("%s create_special_locations_for_pcie_hip", k_prefix);
  find_hip_reset_pads();
  const int count = m_place_info->get_num_element(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP);
  for (int i = 0; i < count; ++i) {
    const int pcie_hip_gid = m_place_info->get_global_id(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, i);
    HSSI_ASSERT(pcie_hip_gid != DEV_ILLEGAL_GLOBAL_ID);
    if (!is_enabled(pcie_hip_gid)) continue;
    create_pcie_hip_clusters(pcie_hip_gid, i);
    add_lbt_hip_resource(pcie_hip_gid);
    create_pcie_hip_reset_routing(pcie_hip_gid);
  }
  // The pad map is needed only while this step runs and is emptied again at the end.
  m_hip_reset_pads.clear();
  if (m_debug) hssi_debug_printf("%s create_special_locations_for_pcie_hip .. DONE", k_prefix);
}

// Works in two passes: the first enters the wanted pad names with a null pad, the second walks all
// pads and fills in those whose name is wanted. Hard IPs that name the same pad share one entry. A
// name that no pad carries stays null, which create_pcie_hip_reset_routing asserts against.
void HSSI_MODULE_DEVICE_CREATOR::find_hip_reset_pads() {
  m_hip_reset_pads.clear();
  const int count = m_place_info->get_num_element(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP);
  for (int i = 0; i < count; ++i) {
    const int gid = m_place_info->get_global_id(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, i);
    // The string is requested only after the die says it can give it; a hard IP without a reset
    // pad name adds nothing to the map.
    if (gid == DEV_ILLEGAL_GLOBAL_ID || !is_enabled(gid) || !m_dev_die_info->can_give_string_data(gid, DEV_DIE_STRING_HIP_RESET_PAD_NAME)) continue;
    m_hip_reset_pads.emplace(m_dev_die_info->get_string_data(gid, DEV_DIE_STRING_HIP_RESET_PAD_NAME), nullptr);
  }
  const DEV_PAD_INFO* pads = m_module->get_pad_info();
  // Without wanted names there is nothing to search for, and without pad information the names
  // keep their null pads.
  if (m_hip_reset_pads.empty() || pads == nullptr) return;
  for (int i = 0; i < pads->get_num_pads(); ++i) {
    const DEV_PAD* pad = pads->get_pad(i);
    HSSI_ASSERT(pad != 0);
    HSSI_ASSERT(pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME));
    const auto found = m_hip_reset_pads.find(pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME));
    if (found != m_hip_reset_pads.end()) found->second = pad;
  }
}

// Callers may rely on a non-null result: the hard IP must be enabled and must already have a
// location from the builder.
FPP_LOCATION* HSSI_MODULE_DEVICE_CREATOR::pcie_hip_location(int pcie_hip_gid) const {
  HSSI_ASSERT(m_dev_die_info->is_global_id_enabled(pcie_hip_gid));
  FPP_LOCATION* pcie_hip_loc = m_fpp_device->get_location_by_payload(pcie_hip_gid);
  HSSI_ASSERT(pcie_hip_loc != NULL);
  return pcie_hip_loc;
}

// Finds the RX channel by following the TX channel's duplex output, so
// create_routing_for_duplex_channels must have run. Anything but exactly one partner is an
// internal error, which lets callers use the result without a test.
FPP_LOCATION* HSSI_MODULE_DEVICE_CREATOR::adjacent_rx_channel(FPP_LOCATION* tx_channel_cluster_loc) {
  std::vector<FPP_LOCATION*> rx_locations;
  m_module->find_rr_destinations(tx_channel_cluster_loc, m_module->OPORT_TX_DUPLEX_OUT, m_module->HSSI_RX_CHANNEL_CLUSTER,
                                 m_module->IPORT_RX_DUPLEX_IN, rx_locations, 1);
  if (rx_locations.size() != 1) hssi_internal_error("Unable to find unique adjacent RX-channel loc", HSSI_SOURCE, __LINE__);
  return rx_locations.front();
}

// Despite the name, the key is the id of the TX channel cluster around the CGB and not the CGB's
// own id. If two PLLs reach the same channel, the one with the higher index replaces the other.
const std::map<int, FPP_LOCATION*>& HSSI_MODULE_DEVICE_CREATOR::tx_cgb_to_lc_pll_map() {
  // The map depends only on the device, so it is made once for all hard IPs.
  if (m_have_lc_pll_map) return m_tx_cgb_to_lc_pll;
  // A separate flag marks the map as made, because an empty map is a possible result and must not
  // cause another search.
  m_have_lc_pll_map = true;
  const int count = m_place_info->get_num_element(DEV_ELEMENT_LC_PLL);
  for (int i = 0; i < count; ++i) {
    const int gid = m_place_info->get_global_id(DEV_ELEMENT_LC_PLL, i);
    HSSI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
    if (!is_enabled(gid)) continue;
    FPP_LOCATION* location = m_fpp_device->get_location_by_payload(gid);
    HSSI_ASSERT(location != NULL);
    std::vector<int> tx_cgb_blk_gids;
    m_module->find_dst_blocks_from_block_port(gid, DB_OPORT_LC_PLL_CLK, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(9605), 0, 2, tx_cgb_blk_gids);
    // The second CGB input is tried only when the first one leads nowhere, so the CGBs of one PLL
    // all come from the same input port.
    if (tx_cgb_blk_gids.empty()) {
      m_module->find_dst_blocks_from_block_port(gid, DB_OPORT_LC_PLL_CLK, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(9606), 0, 2, tx_cgb_blk_gids);
    }
    // At most three channels per PLL agrees with the three positions per PLL that
    // hssi_hip_lc_pll_first_position counts.
    HSSI_ASSERT(tx_cgb_blk_gids.size() <= 3);
    for (int cgb_gid : tx_cgb_blk_gids) {
      FPP_LOCATION* cgb_location = m_fpp_device->get_location_by_payload(cgb_gid);
      // A CGB without a location or outside a TX channel cluster has no key to be filed under and
      // is dropped.
      FPP_LOCATION* tx_channel = cgb_location != nullptr ? cgb_location->ancestor(m_module->HSSI_TX_CHANNEL_CLUSTER) : nullptr;
      if (tx_channel != nullptr) m_tx_cgb_to_lc_pll[tx_channel->id()] = location;
    }
  }
  return m_tx_cgb_to_lc_pll;
}

// Makes four overlapping locations for one hard IP, one per link width, and fills them during a
// single walk up the channels. The walk starts at the channel the hard IP's own output leads to
// and moves the TX and RX side up together, one bonding step at a time. The LC PLLs met on the way
// are collected in order, and each width then takes one of them.
void HSSI_MODULE_DEVICE_CREATOR::create_pcie_hip_clusters(int pcie_hip_gid, int hip_index) {
  FPP_LOCATION* pcie_hip_loc = pcie_hip_location(pcie_hip_gid);
  const FPP_SYMBOL width_types[HIP_WIDTHS] = {m_module->HSSI_PCIE_HIP_X1_CLUSTER, m_module->HSSI_PCIE_HIP_X2_CLUSTER,
                                              m_module->HSSI_PCIE_HIP_X4_CLUSTER, m_module->HSSI_PCIE_HIP_X8_CLUSTER};
  FPP_LOCATION* width_locs[HIP_WIDTHS];
  for (int w = 0; w < HIP_WIDTHS; ++w) {
    // The hard IP's index makes the names distinct: index 0 gives the type's text followed by _0
    // for each of the four widths.
    width_locs[w] = m_module->create_location(width_types[w], stl_sprintf("%s_%d", width_types[w].text().c_str(), hip_index), true);
    // The hard IP becomes a child of all four locations, as do the channels at shared positions,
    // so a location here can have several parents.
    width_locs[w]->add_child(pcie_hip_loc);
  }

  std::vector<int> dst_blk_gids;
  // The single TX interface behind this port fixes position 0; with none or several the walk would
  // have no defined start.
  m_module->find_dst_blocks_from_block_port(pcie_hip_gid, oport(7047), 0, DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, iport(6883), 0, 5, dst_blk_gids);
  if (dst_blk_gids.size() != 1) hssi_internal_error("Unable to find unique TX-channel 0 from PCIE HIP", HSSI_SOURCE, __LINE__);
  HSSI_ASSERT(dst_blk_gids[0] != DEV_ILLEGAL_GLOBAL_ID);
  FPP_LOCATION* tx_pld_if_loc = m_fpp_device->get_location_by_payload(dst_blk_gids[0]);
  FPP_LOCATION* tx_channel_cluster_loc = tx_pld_if_loc != nullptr ? tx_pld_if_loc->ancestor(m_module->HSSI_TX_CHANNEL_CLUSTER) : nullptr;
  HSSI_ASSERT(tx_channel_cluster_loc != NULL);
  FPP_LOCATION* rx_channel_cluster_loc = adjacent_rx_channel(tx_channel_cluster_loc);

  std::vector<FPP_LOCATION*> child_locs;
  tx_channel_cluster_loc->get_descendants(element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS), child_locs);
  // One 8G PCS per channel cluster is required, because its global id is what the walk steps
  // along.
  HSSI_ASSERT(child_locs.size() == 1);
  int hssi_8g_tx_pcs_blk_gid = child_locs.front()->gid();
  child_locs.clear();
  rx_channel_cluster_loc->get_descendants(element_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS), child_locs);
  HSSI_ASSERT(child_locs.size() == 1);
  int hssi_8g_rx_pcs_blk_gid = child_locs.front()->gid();

  // Obtained before the walk and looked up by TX channel cluster id at each position.
  const std::map<int, FPP_LOCATION*>& lc_pll_of_channel = tx_cgb_to_lc_pll_map();
  std::vector<FPP_LOCATION*> lc_pll_locs;
  for (int position = 0; position < k_hip_positions; ++position) {
    HSSI_ASSERT(hssi_8g_tx_pcs_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
    HSSI_ASSERT(hssi_8g_rx_pcs_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
    FPP_LOCATION* hssi_8g_tx_pcs_loc = m_fpp_device->get_location_by_payload(hssi_8g_tx_pcs_blk_gid);
    HSSI_ASSERT(hssi_8g_tx_pcs_loc != NULL);
    FPP_LOCATION* hssi_8g_rx_pcs_loc = m_fpp_device->get_location_by_payload(hssi_8g_rx_pcs_blk_gid);
    HSSI_ASSERT(hssi_8g_rx_pcs_loc != NULL);
    tx_channel_cluster_loc = hssi_8g_tx_pcs_loc->ancestor(m_module->HSSI_TX_CHANNEL_CLUSTER);
    HSSI_ASSERT(tx_channel_cluster_loc != NULL);
    rx_channel_cluster_loc = hssi_8g_rx_pcs_loc->ancestor(m_module->HSSI_RX_CHANNEL_CLUSTER);
    HSSI_ASSERT(rx_channel_cluster_loc != NULL);

    const auto lc_pll = lc_pll_of_channel.find(tx_channel_cluster_loc->id());
    // Neighbouring channels on the same PLL add it once, because only a change from the last entry
    // is recorded. If positions 0 to 2 belong to PLL A, 3 to 5 to B and 6 to 8 to C, the list
    // becomes A, B, C. A channel without a PLL adds nothing.
    if (lc_pll != lc_pll_of_channel.end() && (lc_pll_locs.empty() || lc_pll_locs.back() != lc_pll->second)) {
      lc_pll_locs.push_back(lc_pll->second);
    }
    for (int w = 0; w < HIP_WIDTHS; ++w) {
      // Position 3, for example, goes to x4 and x8 and is passed over for x1 and x2.
      if (!hip_position_in_width(position, w)) continue;
      width_locs[w]->add_child(tx_channel_cluster_loc);
      width_locs[w]->add_child(rx_channel_cluster_loc);
    }
    // The last position needs no channel above it.
    if (position + 1 == k_hip_positions) break;
    std::vector<int> up;
    // The TX and RX blocks advance separately along the same port pair. Each side must find
    // exactly one block above, or the two would no longer describe a defined channel.
    m_module->find_dst_blocks_from_block_port(hssi_8g_tx_pcs_blk_gid, oport(7569), 0, DEV_ELEMENT_HSSI_8G_TX_PCS, iport(6553), 0, 7, up);
    if (up.size() != 1) hssi_internal_error("Unable to find unique TX-channel bonding up", HSSI_SOURCE, __LINE__);
    hssi_8g_tx_pcs_blk_gid = up.front();
    up.clear();
    m_module->find_dst_blocks_from_block_port(hssi_8g_rx_pcs_blk_gid, oport(7569), 0, DEV_ELEMENT_HSSI_8G_RX_PCS, iport(6553), 0, 7, up);
    if (up.size() != 1) hssi_internal_error("Unable to find unique RX-channel bonding up", HSSI_SOURCE, __LINE__);
    hssi_8g_rx_pcs_blk_gid = up.front();
  }

  const std::array<int, HIP_WIDTHS>& indexes = hip_lc_pll_indexes();
  // The configured indexes run from 0 to 2, so three collected PLLs make each of them a valid
  // subscript.
  HSSI_ASSERT(lc_pll_locs.size() == 3);
  // With the default indexes 0, 1, 1, 1 the x1 location takes the first PLL of the walk and the
  // other three share the second.
  for (int w = 0; w < HIP_WIDTHS; ++w) width_locs[w]->add_child(lc_pll_locs[static_cast<std::size_t>(indexes[w])]);
}

// Marks a hard IP that can configure the device with a constant resource of amount 1. Others get
// no such resource at all, rather than one with amount zero.
void HSSI_MODULE_DEVICE_CREATOR::add_lbt_hip_resource(int pcie_hip_gid) {
  FPP_LOCATION* pcie_hip_loc = pcie_hip_location(pcie_hip_gid);
  // The order of the two tests matters: the value is read only if the die record can give it.
  if (m_dev_die_info->can_give_bool_data(pcie_hip_gid, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE) &&
      m_dev_die_info->get_bool_data(pcie_hip_gid, DEV_DIE_BOOL_HIP_CAN_CONFIGURE_DEVICE)) {
    pcie_hip_loc->add_resource(FPP_RESOURCE::create_constant(m_module->LBT_HIP, FPP_NULL, 1), true);
  }
}

// Links the dedicated reset pad to the hard IP's reset input, so that the connection exists as
// routing. It reads the pad map and therefore works only between find_hip_reset_pads and the
// clearing of that map.
void HSSI_MODULE_DEVICE_CREATOR::create_pcie_hip_reset_routing(int pcie_hip_gid) {
  FPP_LOCATION* pcie_hip_loc = pcie_hip_location(pcie_hip_gid);
  // Having no pad name is accepted and leaves the hard IP without this link; a name without a
  // matching pad is not.
  if (!m_dev_die_info->can_give_string_data(pcie_hip_gid, DEV_DIE_STRING_HIP_RESET_PAD_NAME)) return;
  const std::string pad_name = m_dev_die_info->get_string_data(pcie_hip_gid, DEV_DIE_STRING_HIP_RESET_PAD_NAME);
  const auto found = m_hip_reset_pads.find(pad_name);
  const DEV_PAD* pad = found != m_hip_reset_pads.end() ? found->second : nullptr;
  HSSI_ASSERT(pad != 0);
  HSSI_ASSERT(pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
  FPP_LOCATION* pad_loc = m_fpp_device->get_location_by_payload(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
  HSSI_ASSERT(pad_loc != NULL);
  // Remembers the pad's location name under the hard IP's global id. An entry already there is
  // kept, as emplace does not overwrite.
  m_module->m_hip_pad_location_names.emplace(pcie_hip_gid, pad_loc->name());
  FPP_RR_NODE* perst_out = FPP_RR_NODE::create(pad_loc, m_module->OPORT_PINPERSTN);
  FPP_RR_NODE* reset_in = FPP_RR_NODE::create(pcie_hip_loc, PCC_TRANSLATOR::get()->iport_enum_to_symbol(iport(5996), 0));
  perst_out->add_fanout(reset_in);
}

// ---------------------------------------------------------------------------------------------
// Transmit PLL channel clusters

void HSSI_MODULE_DEVICE_CREATOR::create_lc_pll_channel_clusters() {
  const FPP_SYMBOL cgb_type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const FPP_SYMBOL ser_type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_SER);
  const FPP_SYMBOL cgb_to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  const FPP_SYMBOL lc_pll_clock = m_symbol_table->lookup(DB_OPORT_LC_PLL_CLK);
  const FPP_SYMBOL cgb_clock_in = m_symbol_table->lookup(iport(6801));
  int counter = 0;
  std::vector<int> tx_cgb_gids;
  for (FPP_LOCATION* lc_pll_location : m_fpp_device->get_locations(element_symbol(DEV_ELEMENT_LC_PLL))) {
    const int lc_pll_gid = lc_pll_location->gid();
    HSSI_ASSERT(lc_pll_gid != DEV_ILLEGAL_GLOBAL_ID);
    // The PLL's parent block is taken as its triplet, and the CGBs are searched among that block's
    // children.
    const int triplet_gid = m_block_hierarchy_info->get_parent(lc_pll_gid);
    HSSI_ASSERT(triplet_gid != DEV_ILLEGAL_GLOBAL_ID);
    // The CGB of the LC PLL's own triplet that can serve as transmit clock source.
    m_block_hierarchy_info->get_child_blocks(triplet_gid, DEV_ELEMENT_HSSI_PMA_TX_CGB, tx_cgb_gids, true);
    FPP_LOCATION* first_cgb = nullptr;
    for (int gid : tx_cgb_gids) {
      FPP_LOCATION* location = m_fpp_device->get_location_by_payload(gid);
      // The output towards slaves is what makes a CGB suitable; the first one found in the triplet
      // is used.
      if (location != nullptr && location->has_port(cgb_to_slave, false)) {
        first_cgb = location;
        break;
      }
    }
    // A PLL without a clock output node cannot drive a channel and gets no cluster. The assertion
    // adds that its triplet then has no suitable CGB either.
    if (lc_pll_location->rr_node(lc_pll_clock) == nullptr) {
      FPP_LOCATION* tx_cgb_location1 = first_cgb;
      HSSI_ASSERT(tx_cgb_location1==NULL);
      continue;
    }
    std::vector<FPP_LOCATION*> found;
    m_module->find_rr_destinations(lc_pll_location, lc_pll_clock, cgb_type, cgb_clock_in, found, 5);
    std::vector<FPP_LOCATION*> candidates;
    for (FPP_LOCATION* location : found) {
      // The same port test as for the triplet, now applied to all CGBs that the PLL's clock
      // reaches.
      if (location != nullptr && location->has_port(cgb_to_slave, false)) candidates.push_back(location);
    }
    if (candidates.empty()) continue;
    // A channel of a PCI Express x2 location takes one cluster per destination CGB.
    FPP_LOCATION* first_channel = candidates.front()->ancestor(m_module->HSSI_TX_CHANNEL_CLUSTER);
    // The first candidate's channel decides for all candidates of this PLL.
    const bool all = first_channel != nullptr && first_channel->has_parent(m_module->HSSI_PCIE_HIP_X2_CLUSTER);
    for (FPP_LOCATION* cgb : candidates) {
      // Outside x2 every CGB but the triplet's own is passed over. With three usable candidates
      // that means one cluster; in the x2 case the same three give three clusters.
      if (!all && cgb != first_cgb) continue;
      FPP_RR_NODE* cgb_out = cgb->rr_node(cgb_to_slave);
      // A CGB whose slave output leads nowhere gets no cluster, and no number is used up for it.
      if (cgb_out == nullptr || cgb_out->fanout().empty()) continue;
      // Merging is permitted for the cluster only if both the PLL and the CGB permit it; one
      // refusal is enough.
      const bool no_merge = !(lc_pll_location->allows_mergable_cells() && cgb->allows_mergable_cells());
      const std::string name = stl_sprintf("%s_%d", m_module->LC_PLL_CHANNEL_CLUSTER.text().c_str(), counter);
      FPP_LOCATION* ancestor_loc = m_module->create_location(m_module->LC_PLL_CHANNEL_CLUSTER, name, no_merge);
      HSSI_ASSERT(ancestor_loc != NULL);
      // Counts the clusters made over all PLLs, so names stay distinct even when one PLL has
      // several.
      ++counter;
      // The same PLL location is added to each of its clusters and so may have several parents.
      ancestor_loc->add_child(lc_pll_location);
      ancestor_loc->add_child(cgb);
      FPP_LOCATION* tx_channel_location = cgb->ancestor(m_module->HSSI_TX_CHANNEL_CLUSTER);
      HSSI_ASSERT(tx_channel_location != NULL);
      const std::vector<FPP_LOCATION*> tx_ser_location_list = tx_channel_location->descendants(ser_type);
      // Exactly one serializer per TX channel is required, as the cluster takes it without a
      // choice.
      HSSI_ASSERT(tx_ser_location_list.size() == 1);
      ancestor_loc->add_child(tx_ser_location_list.front());
      if (!all) break;
    }
  }
}

// Gives each PLL channel cluster its own copies of the core-facing input ports of the channel it
// belongs to. The CGB child leads to the TX channel, and the duplex link from there to the RX
// channel, so both halves are covered.
void HSSI_MODULE_DEVICE_CREATOR::create_pll_channel_cluster_port_routing(FPP_SYMBOL pll_cluster_type) {
  const FPP_SYMBOL cgb_type = element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  for (FPP_LOCATION* pll_location : m_fpp_device->get_locations(pll_cluster_type)) {
    FPP_LOCATION* tx_cgb_location = pll_location->child(cgb_type);
    HSSI_ASSERT(tx_cgb_location != NULL);
    FPP_LOCATION* tx_channel = tx_cgb_location->ancestor(m_module->HSSI_TX_CHANNEL_CLUSTER);
    copy_channel_ports(pll_location, tx_channel);
    copy_channel_ports(pll_location, adjacent_rx_channel(tx_channel));
  }
}

// Creates a node of the same port name on the PLL cluster and feeds it from every source that
// feeds the channel's node. The copy reflects the sources present at this moment; sources added to
// the channel afterwards do not reach it.
void HSSI_MODULE_DEVICE_CREATOR::copy_channel_ports(FPP_LOCATION* pll_channel_cluster_location, FPP_LOCATION* hssi_channel_cluster_location) {
  HSSI_ASSERT(pll_channel_cluster_location != NULL && hssi_channel_cluster_location != NULL);
  // The first descendant of each entry's type (as FPP_LOCATION::child finds it), from one walk.
  const std::vector<FPP_LOCATION*> descendants = hssi_channel_cluster_location->descendants(FPP_NULL);
  for (const HINF_ELEMENT_IPORT_INFO& entry : k_channel_core_iports) {
    const FPP_SYMBOL type = element_symbol(entry.element);
    const auto found = std::find_if(descendants.begin(), descendants.end(), [&](const FPP_LOCATION* d) { return d->type() == type; });
    // The table lists TX and RX interfaces, and this is called once for each kind of channel
    // cluster, so entries whose type is not found under the given cluster are skipped.
    if (found == descendants.end()) continue;
    FPP_LOCATION* child = *found;
    const FPP_SYMBOL port = m_module->iport_enum_to_symbol(type, entry.port_type, entry.index).second;
    FPP_RR_NODE* channel_node = child->rr_node(port);
    if (channel_node == nullptr) continue;
    FPP_RR_NODE* copy = FPP_RR_NODE::create(pll_channel_cluster_location, port);
    const std::vector<FPP_RR_NODE*> sources = channel_node->fanin();
    // Each source keeps its edge to the channel's own port and gains a second one to the copy.
    for (FPP_RR_NODE* source : sources) source->add_fanout(copy);
  }
}

// ---------------------------------------------------------------------------------------------
// xN restrictions and attributes

void HSSI_MODULE_DEVICE_CREATOR::create_special_locations_for_xn_restrictions() {
  if (m_debug) hssi_debug_printf("%s create_special_locations_for_xn_restrictions", k_prefix);
  int counter = 0;
  const int count = m_place_info->get_num_element(DEV_ELEMENT_CDR_PLL);
  for (int i = 0; i < count; ++i) {
    const int cdr_pll_gid = m_place_info->get_global_id(DEV_ELEMENT_CDR_PLL, i);
    HSSI_ASSERT(cdr_pll_gid != DEV_ILLEGAL_GLOBAL_ID);
    if (!is_enabled(cdr_pll_gid)) continue;
    FPP_LOCATION* cdr_pll_loc = m_fpp_device->get_location_by_payload(cdr_pll_gid);
    HSSI_ASSERT(cdr_pll_loc != 0 && cdr_pll_loc->type() == m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL));
    // A CDR PLL whose channel an earlier six-pack holds is done.
    if (cdr_pll_loc->ancestor(m_module->HSSI_SIX_PACK_CLUSTER) != nullptr) continue;
    std::vector<int> cgb_gids;
    std::vector<int> second_port_cgb_gids;
    // The PLL can reach a CGB through either of two inputs; the search returns them in two lists,
    // which are joined since the input makes no difference to the grouping.
    m_module->find_dst_blocks_from_block_port(cdr_pll_gid, DB_OPORT_CLKCDR, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(6799), iport(6800), 0, 5,
                                              cgb_gids, second_port_cgb_gids);
    cgb_gids.insert(cgb_gids.end(), second_port_cgb_gids.begin(), second_port_cgb_gids.end());
    // Tested before the location is created, so a PLL that reaches no CGB leaves no empty
    // six-pack.
    if (cgb_gids.empty()) continue;
    FPP_LOCATION* six_pack = m_module->create_location(m_module->HSSI_SIX_PACK_CLUSTER,
                                                       stl_sprintf("%s_%d", m_module->HSSI_SIX_PACK_CLUSTER.text().c_str(), counter), false);
    // Numbers the groups, not the PLLs: if the PLL at index 0 opens group 0 and covers the next
    // few, the first uncovered one opens group 1.
    ++counter;
    for (int tx_cgb_gid : cgb_gids) {
      HSSI_ASSERT(tx_cgb_gid != DEV_ILLEGAL_GLOBAL_ID);
      HSSI_ASSERT(m_dev_die_info->is_global_id_enabled(tx_cgb_gid));
      FPP_LOCATION* tx_cgb_loc = m_fpp_device->get_location_by_payload(tx_cgb_gid);
      HSSI_ASSERT(tx_cgb_loc != 0 && tx_cgb_loc->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB));
      FPP_LOCATION* tx_channel_cluster_loc = tx_cgb_loc->ancestor(m_module->HSSI_TX_CHANNEL_CLUSTER);
      HSSI_ASSERT(tx_channel_cluster_loc != 0);
      six_pack->add_child(tx_channel_cluster_loc);
      six_pack->add_child(adjacent_rx_channel(tx_channel_cluster_loc));
    }
  }
  if (m_debug) hssi_debug_printf("%s create_special_locations_for_xn_restrictions .. DONE", k_prefix);
}

// Does two separate things for each CGB: it marks the sources of certain clock inputs as closed to
// xN routes, and it links the CGB to its neighbours through a pair of ports for x6 bonding.
void HSSI_MODULE_DEVICE_CREATOR::create_routing_xn_attributes() {
  if (m_debug) hssi_debug_printf("%s create_routing_xn_attributes", k_prefix);
  // The rotated clock inputs of a CGB share one logical port, so one symbol serves for all CGBs.
  const FPP_SYMBOL clkcdr = m_symbol_table->lookup_logical_iport(m_module->get_device_data()->get_tx_cgb_clkcdr_rotated_iports());
  std::vector<int> neighbours;
  std::vector<int> second_port_neighbours;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB))) {
    const int location_gid = location->gid();
    HSSI_ASSERT(location_gid != DEV_ILLEGAL_GLOBAL_ID);
    // The sources of the two clock inputs that xN lines must not use.
    if (FPP_RR_NODE* clock_in = location->rr_node(clkcdr)) {
      const std::vector<FPP_RR_NODE*> fanins = clock_in->fanin();
      for (FPP_RR_NODE* fanin : fanins) {
        const int re_gid = PCC_MODULE::get_gid_from_fpp_rr_node(fanin);
        if (re_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
        // Because the logical port stands for several inputs, the routing element's id is
        // translated back to the input it really serves. Only sources of inputs 6815 and 6816 are
        // marked. The mark sits on the source node, not on the CGB's port.
        const DB_INPUT_PORT_TYPE served = m_module->input_re_gid_to_input_port_index_pair(location_gid, re_gid).first;
        if (served == iport(6815) || served == iport(6816)) fanin->add_attribute(m_module->HSSI_NO_XN_ROUTE);
      }
    }
    // Both lists live outside the loop for reuse and have to be emptied, or the neighbours of the
    // previous CGB would be linked to this one.
    neighbours.clear();
    second_port_neighbours.clear();
    m_module->find_dst_blocks_from_block_port(location_gid, DB_OPORT_TX_CGB_TO_SLAVE, 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(6814), iport(6813),
                                              0, 40, neighbours, second_port_neighbours);
    neighbours.insert(neighbours.end(), second_port_neighbours.begin(), second_port_neighbours.end());
    // A CGB without neighbours gets no x6 output node from here.
    if (neighbours.empty()) continue;
    FPP_RR_NODE* x6_out = HSSI_MODULE::get_or_create_port_rr_node(location, m_module->OPORT_X6_ONLY_BONDING);
    for (int gid : neighbours) {
      if (FPP_LOCATION* neighbour = m_fpp_device->get_location_by_payload(gid)) {
        // Several CGBs can reach the same neighbour, so its input node is fetched if an earlier
        // turn has made it.
        x6_out->add_fanout(HSSI_MODULE::get_or_create_port_rr_node(neighbour, m_module->IPORT_X6_ONLY_BONDING));
      }
    }
  }
  if (m_debug) hssi_debug_printf("%s create_routing_xn_attributes .. DONE", k_prefix);
}

// ---------------------------------------------------------------------------------------------
// Power restrictions

int HSSI_MODULE_DEVICE_CREATOR::deciding_block_of(FPP_SYMBOL location_type, FPP_LOCATION* location) const {
  for (DEV_ELEMENT_ENUM own : {DEV_ELEMENT_HSSI_PMA_TX_BUF, DEV_ELEMENT_HSSI_PMA_RX_BUF, DEV_ELEMENT_CDR_PLL, DEV_ELEMENT_LC_PLL,
                               DEV_ELEMENT_HSSI_GEN3_PCIE_HIP}) {
    if (location_type == element_symbol(own)) return location->gid();
  }
  if (location_type == m_module->HSSI_REFCLK_CLUSTER) {
    std::vector<FPP_LOCATION*> child_locs;
    location->get_descendants(m_module->IO_PAD, child_locs);
    if (child_locs.empty()) return DEV_ILLEGAL_GLOBAL_ID;
    // A reference clock cluster holds either no pad or two; the first one found speaks for both.
    HSSI_ASSERT(child_locs.size() == 2);
    return child_locs.front()->gid();
  }
  DEV_ELEMENT_ENUM buffer = DEV_ELEMENT_INVALID;
  if (location_type == m_module->HSSI_TX_CHANNEL_CLUSTER) buffer = DEV_ELEMENT_HSSI_PMA_TX_BUF;
  if (location_type == m_module->HSSI_RX_CHANNEL_CLUSTER) buffer = DEV_ELEMENT_HSSI_PMA_RX_BUF;
  if (buffer == DEV_ELEMENT_INVALID) return DEV_ILLEGAL_GLOBAL_ID;
  FPP_LOCATION* block = location->child(element_symbol(buffer));
  return block != nullptr ? block->gid() : DEV_ILLEGAL_GLOBAL_ID;
}

// Sorts all locations of one restricted type by the global id of their strip. The returned
// reference points into m_restricted_locations, so that vector must not be resized while it is in
// use; create_special_locations_for_power_restrictions sizes it before the first call.
const std::unordered_map<int, std::vector<FPP_LOCATION*>>& HSSI_MODULE_DEVICE_CREATOR::restricted_locations_by_strip(std::size_t type_index) {
  // Found once per type, so that every strip visits only its own locations.
  if (m_have_restricted_locations[type_index]) return m_restricted_locations[type_index];
  // The flag records that the search was made, so a type without a single restricted location is
  // not searched again for each strip.
  m_have_restricted_locations[type_index] = true;
  const FPP_SYMBOL type = m_module->m_power_restricted_types[type_index];
  std::unordered_map<int, std::vector<FPP_LOCATION*>>& by_strip = m_restricted_locations[type_index];
  for (FPP_LOCATION* loc : m_fpp_device->get_locations(type)) {
    HSSI_ASSERT(loc != NULL);
    const int block = deciding_block_of(type, loc);
    if (block == DEV_ILLEGAL_GLOBAL_ID) continue;
    // Climbs the block hierarchy from the deciding block. A location whose block lies in no strip
    // is left out and gets no voltage resource.
    const int strip = m_block_hierarchy_info->find_parent(block, DEV_ELEMENT_HSSI_STRIP);
    if (strip != DEV_ILLEGAL_GLOBAL_ID) by_strip[strip].push_back(loc);
  }
  return by_strip;
}

// Creates one location per pair of power supply and strip and gives it a resource offering the
// supply's legal voltages. The same resource object is then added to the restricted locations of
// that strip that are fed by the supply, which ties them to one common choice.
void HSSI_MODULE_DEVICE_CREATOR::create_special_locations_for_power_restrictions() {
  if (m_debug) hssi_debug_printf("%s create_special_locations_for_power_restrictions", k_prefix);
  const std::vector<FPP_SYMBOL>& restricted_types = m_module->m_power_restricted_types;
  // Sizes both caches to the list of restricted types and drops earlier contents, as
  // restricted_locations_by_strip indexes them without a bounds check.
  m_have_restricted_locations.assign(restricted_types.size(), false);
  m_restricted_locations.assign(restricted_types.size(), {});
  const int strips = m_place_info->get_num_element(DEV_ELEMENT_HSSI_STRIP);
  for (std::size_t s = 0; s < HSSI_MODULE::power_supplies().size(); ++s) {
    const DEV_POWER_SUPPLY_ENUM power_supply = HSSI_MODULE::power_supplies()[s];
    // Supplies and their symbols are parallel arrays read with the same index, so they must keep
    // the same order and length.
    const FPP_SYMBOL supply_symbol = HSSI_MODULE::s_power_supply_symbols[s];
    HSSI_ASSERT(power_supply != DEV_POWER_SUPPLY_INVALID);
    for (int i = 0; i < strips; ++i) {
      const int hssi_strip_gid = m_place_info->get_global_id(DEV_ELEMENT_HSSI_STRIP, i);
      HSSI_ASSERT(hssi_strip_gid != DEV_ILLEGAL_GLOBAL_ID);
      // The strip's index ends the name, so the strip at index 1 gets the supply's symbol text
      // followed by _1; the strip's global id is then attached as well.
      FPP_LOCATION* power_location = m_module->create_location(supply_symbol, stl_sprintf("%s_%d", supply_symbol.text().c_str(), i), false);
      m_module->set_gid_on_location(power_location, hssi_strip_gid);

      std::vector<FPP_SYMBOL> voltages;
      for (DEV_VOLTAGE_ENUM voltage : CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_legal_voltages_for_current_device(power_supply)) {
        HSSI_ASSERT(voltage != DEV_VOLTAGE_INVALID);
        // Each voltage is known in the resource by the symbol made from its debug string, so code
        // that names a voltage for it must use the same text.
        voltages.push_back(HSSI_MODULE::lookup_or_create_symbol(dstr_get_debug_string(voltage)));
      }
      FPP_RESOURCE* resource = FPP_RESOURCE::create_option(supply_symbol, voltages, 1);
      power_location->add_resource(resource, true);

      for (std::size_t t = 0; t < restricted_types.size(); ++t) {
        const FPP_SYMBOL loc_type = restricted_types[t];
        HSSI_ASSERT(loc_type != FPP_NULL);
        // Tested before the cache is asked, so a type that no supply feeds is never searched for.
        if (!m_module->is_location_type_on_power_supply(power_supply, loc_type)) continue;
        const std::unordered_map<int, std::vector<FPP_LOCATION*>>& by_strip = restricted_locations_by_strip(t);
        const auto in_strip = by_strip.find(hssi_strip_gid);
        // A strip with no location of this type is normal and has no entry in the map; find is
        // used so that none is added.
        if (in_strip == by_strip.end()) continue;
        // Adds the existing resource, not a new one per location: separate resources would leave
        // the blocks of a strip free to differ in voltage.
        for (FPP_LOCATION* loc : in_strip->second) loc->add_resource(resource, false);
      }
    }
  }
  if (m_debug) hssi_debug_printf("%s create_special_locations_for_power_restrictions .. DONE", k_prefix);
}
