// HSSI_MODULE_KV: the CPRI, PMA-direct, xN and power restrictions. Each joins a device side (a
// resource on the locations that allow it, or cluster locations) and a design side (a
// requirement on the cells that need it, or cluster cells) through one placement symbol.
#include <algorithm>
#include <unordered_map>

#include "host/base/big_time.h"
#include "host/base/cfg.h"
#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_utils.h"

// Turns electrical and clocking rules into placement constraints by matching named resources on
// device locations against requirements on design cells. For CPRI and PMA-direct, a channel
// cluster location that breaks the rule goes without the resource, so a cell that asks for it has
// to land elsewhere. The xN part instead builds matching six-pack clusters on both sides, and the
// power part shares one voltage resource among the blocks of a strip. The two sides meet through
// symbols alone, so a resource name, port symbol or enabling condition changed on one side must
// change on the other. The design walks run over copied cell lists.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_restrictions"

using namespace hssi_kv;

// The PMA-direct triplet rate, made when the library is loaded (hssi_static_init.cpp).
extern const BIG_TIME s_hssi_kv_pma_direct_triplet_rate;

namespace {

// The function-local static is built on the first call, so the threshold does not depend on the
// order in which library statics are initialised.
const BIG_TIME& cpri_design_threshold() {
  static const BIG_TIME threshold("4.9152 Gbps");
  return threshold;
}

// The cells of the design as a copy: the restrictions add cells while they walk.
std::vector<FPP_CELL*> cells_copy(const FPP_DESIGN* design) { return design->get_cells(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared by the CPRI and PMA-direct restrictions.

void HSSI_MODULE_KV::add_restriction_resource(DEV_ELEMENT_ENUM pld_pcs_interface_type, FPP_SYMBOL cluster_type, FPP_SYMBOL resource_name,
                                              const char* component_name, bool use_die_property) {
  // Visits the interface elements of one type, climbs from each to its enclosing cluster and gives
  // that cluster one unit of the resource unless the channel is restricted. Nothing marks a
  // restricted channel except the missing resource, so skipping a cluster here by mistake forbids
  // it to the cells that carry the matching requirement.
  HSSI_ASSERT(component_name != NULL);
  const DYGR_PLACE_INFO* place = place_info();
  const DEV_DIE_INFO* die = m_device->get_die_info();
  const FPP_SYMBOL interface_symbol = m_symbol_table->lookup(pld_pcs_interface_type);
  const FPP_SYMBOL cgb_type = element_symbol(1892);
  for (int i = 0; i < place->get_num_element(pld_pcs_interface_type); ++i) {
    const int pld_pcs_if_gid = place->get_global_id(pld_pcs_interface_type, i);
    HSSI_ASSERT(pld_pcs_if_gid != DEV_ILLEGAL_GLOBAL_ID);
    // Disabled elements are dropped before the lookup, because the check below treats an enabled
    // element without a location of the expected type as an internal error.
    if (!is_enabled(pld_pcs_if_gid)) continue;
    FPP_LOCATION* pld_pcs_if_loc = m_fpp_device->get_location_by_payload(pld_pcs_if_gid);
    if (!(pld_pcs_if_loc != 0 && pld_pcs_if_loc->type() == interface_symbol)) {
      hssi_internal_error("pld_pcs_if_loc != 0 && pld_pcs_if_loc->type() == m_symbol_table->lookup(pld_pcs_interface_type)", HSSI_SOURCE, __LINE__);
    }
    FPP_LOCATION* cluster = pld_pcs_if_loc->ancestor(cluster_type);
    // An interface that lies outside a cluster of this type has nothing to carry the resource and
    // is passed over silently.
    if (cluster == nullptr) continue;
    FPP_LOCATION* second = nullptr;
    // For PMA direct on the TX side the channel's CGB location gets the resource as well.
    // create_special_cells_for_pma_direct puts the requirement on a driving CGB cell in addition
    // to the channel cluster, and that cell needs a location that can satisfy it.
    if (resource_name == PMA_DIRECT_CHANNEL && cluster->type() == HSSI_TX_CHANNEL_CLUSTER) {
      const std::vector<FPP_LOCATION*> cgbs = cluster->descendants(cgb_type);
      if (cgbs.size() != 1) hssi_internal_error("Expect only one DEV_ELEMENT_HSSI_PMA_TX_CGB in a *_PLL_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
      second = cgbs.front();
    }
    bool restricted;
    if (use_die_property) {
      // The availability test comes first, so a block for which the die has no such property
      // counts as unrestricted.
      restricted = die->can_give_bool_data(pld_pcs_if_gid, DEV_DIE_BOOL_CHANNEL_RESTRICTED) && die->get_bool_data(pld_pcs_if_gid, DEV_DIE_BOOL_CHANNEL_RESTRICTED);
    } else {
      // Without the die property the position of the channel decides: indexes 0, 1 and 2 are
      // restricted, while index 3 and above receive the resource. A cluster that is neither an RX
      // nor a TX channel gets -1, which fails the index >= 0 test and so counts as unrestricted.
      const int index = (cluster->type() == HSSI_RX_CHANNEL_CLUSTER || cluster->type() == HSSI_TX_CHANNEL_CLUSTER)
                            ? channel_index_of_cluster(cluster->type(), cluster->id())
                            : -1;
      restricted = index >= 0 && index < 3;
    }
    if (restricted) {
      if (is_debug()) {
        hssi_debug_printf("%s Added %s restriction", cluster->cname(), component_name);
        if (second != nullptr) hssi_debug_printf("%s Added %s restriction", second->cname(), component_name);
      }
      continue;
    }
    // Each cluster gets a resource object of its own with one unit, which matches the single unit
    // that the channel requirement asks for.
    cluster->add_resource(FPP_RESOURCE::create_constant(resource_name, FPP_SYMBOL::NULL_VALUE, 1), true);
    if (second != nullptr) second->add_resource(FPP_RESOURCE::create_constant(resource_name, FPP_SYMBOL::NULL_VALUE, 1), true);
  }
}

// ---------------------------------------------------------------------------------------------
// CPRI.

void HSSI_MODULE_KV::create_special_locations_for_cpri() {
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_cpri", trace_prefix());
  // The last argument selects the die property for CPRI in both directions, so the channel index
  // rule plays no part here.
  add_restriction_resource(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, HSSI_RX_CHANNEL_CLUSTER, CPRI_CHANNEL_RESTRICTION, "CPRI", true);
  add_restriction_resource(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, HSSI_TX_CHANNEL_CLUSTER, CPRI_CHANNEL_RESTRICTION, "CPRI", true);
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_cpri .. DONE", trace_prefix());
}

// Finds the PCS cells whose mode is 2 or 3 and puts the CPRI requirement on their channel cluster
// if is_cpri_speed_channel agrees. The requirement goes on the cluster and not on the PCS cell
// because add_restriction_resource placed the resource on cluster locations.
bool HSSI_MODULE_KV::create_special_cells_for_cpri() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_cpri", trace_prefix());
  const FPP_SYMBOL rx_pcs = element_symbol(1882);
  const FPP_SYMBOL tx_pcs = element_symbol(1883);
  for (FPP_CELL* cell : cells_copy(m_fpp_design.get())) {
    HSSI_ASSERT(cell != NULL);
    const bool rx = cell->type() == rx_pcs;
    if (!rx && cell->type() != tx_pcs) continue;
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    int mode = 0;
    const auto parameter = static_cast<CGA_ENUM_DATA_ENUM>(rx ? 4784 : 4867);
    // The order of the tests matters: the mode is looked at only after the atom exists and the
    // read has succeeded. Cells that fail any of them are left unrestricted.
    if (atom == nullptr || !cga_current_interface()->get_enum_data(atom, parameter, &mode) || (mode != 2 && mode != 3)) continue;
    FPP_CELL* channel_cluster_cell = cell->parent();
    // The cluster has to be the direct parent of the PCS cell. A PCS nested any deeper stops here
    // with an internal error and does not slip through unrestricted.
    if (rx && !(channel_cluster_cell != nullptr && channel_cluster_cell->type() == HSSI_RX_CHANNEL_CLUSTER)) {
      hssi_internal_error("channel_cluster_cell->type() == HSSI_RX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    }
    if (!rx && !(channel_cluster_cell != nullptr && channel_cluster_cell->type() == HSSI_TX_CHANNEL_CLUSTER)) {
      hssi_internal_error("channel_cluster_cell->type() == HSSI_TX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    }
    // The comparison is strict here. Where the rate test applies, a channel at exactly 4.9152 Gbps
    // gets no requirement, while one at 6.144 Gbps does.
    if (is_cpri_speed_channel(channel_cluster_cell, cpri_design_threshold(), false)) {
      channel_cluster_cell->add_requirement(FPP_REQUIREMENT(CPRI_CHANNEL_RESTRICTION, FPP_SYMBOL::NULL_VALUE, 1, 0));
    }
  }
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_cpri .. DONE", trace_prefix());
  return true;
}

// Decides whether a channel is fast enough to be restricted. The answer starts as true, so on
// another device family, or with the speed setting off, the rate is not consulted and the channel
// is treated as restricted. With the rate test active, the buffer inside the cluster supplies the
// data rate.
bool HSSI_MODULE_KV::is_cpri_speed_channel(FPP_CELL* cell, const BIG_TIME& threshold, bool inclusive) {
  bool result = true;
  if (m_device->get_basic_info()->get_family_enum() == DEV_FAMILY_KOLVANEV_F17 &&
      cfg_is_on("ftv_module_hssi_kv_apply_cpri_channel_speed_based_restriction", true)) {
    FPP_SYMBOL buffer_type;
    if (cell->type() == HSSI_TX_CHANNEL_CLUSTER) {
      buffer_type = element_symbol(1891);
    } else if (cell->type() == HSSI_RX_CHANNEL_CLUSTER) {
      buffer_type = element_symbol(1889);
    } else {
      hssi_internal_error("Channel cluster is of unexpected type", HSSI_SOURCE, __LINE__);
    }
    FPP_CELL* buffer = cell->descendant(buffer_type);
    CDB_ATOM_NODE* buffer_atom = buffer != nullptr ? get_atom_from_fpp_cell(buffer) : nullptr;
    // A channel without its buffer (a netlist whose buffer went to another channel) has no rate to
    // restrict it by; the checks of the channel's shape refuse it.
    if (buffer_atom == nullptr) {
      result = false;
    } else {
      const BIG_TIME rate = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_data_rate_from_hssi_buffer(buffer_atom);
      // The inclusive flag only matters when the rate equals the threshold: the result is then
      // true if the flag is set and false if it is not.
      result = inclusive ? rate >= threshold : rate > threshold;
    }
  }
  // The force setting is applied last so that it overrides both a slow rate and a missing buffer.
  // The message is printed only when it really changes the answer.
  if (cfg_is_on("ftv_module_hssi_kv_force_apply_cpri_channel_speed_based_restriction", false)) {
    if (!result) hssi_debug_printf("%s Forcing CPRI channel speed based restrictions", trace_prefix());
    return true;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// PMA direct.

void HSSI_MODULE_KV::create_special_locations_for_pma_direct() {
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_pma_direct", trace_prefix());
  const bool family8 = PFLOW_ENV::get()->user_family() == DEV_FAMILY_KOLVANEV;
  // The die property is used only when the setting is on and the user family matches. In the
  // default case the setting is off, so add_restriction_resource withholds the resource from
  // channel indexes 0 to 2.
  const bool use_die = cfg_is_on("ftv_module_hssi_kv_rj_pma_direct_enable_channel_zero", false) && family8;
  add_restriction_resource(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE, HSSI_RX_CHANNEL_CLUSTER, PMA_DIRECT_CHANNEL, "PMA Direct", use_die);
  add_restriction_resource(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE, HSSI_TX_CHANNEL_CLUSTER, PMA_DIRECT_CHANNEL, "PMA Direct", use_die);
  // This condition is the same as the one in create_special_cells_for_pma_direct that leads to
  // links on the 10G ports. Those links need the routing nodes made here, so the two conditions
  // have to stay equal.
  if (cfg_is_on("ftv_module_hssi_kv_rj_pma_direct_placement_support", true) && family8) create_pma_direct_routing();
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_pma_direct .. DONE", trace_prefix());
}

// Returns null for a disabled PLL, which callers take as a signal to skip it. An enabled PLL must
// have a location of the CDR PLL type.
FPP_LOCATION* HSSI_MODULE_KV::enabled_cdr_pll_location(int cdr_pll_gid) {
  HSSI_ASSERT(cdr_pll_gid != DEV_ILLEGAL_GLOBAL_ID);
  if (!is_enabled(cdr_pll_gid)) return nullptr;
  FPP_LOCATION* cdr_pll_loc = m_fpp_device->get_location_by_payload(cdr_pll_gid);
  HSSI_ASSERT(cdr_pll_loc != 0 && cdr_pll_loc->type() == m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL));
  return cdr_pll_loc;
}

// Collects the TX CGBs that the PLL output reaches through either of two CGB input ports into one
// list. Disabled CGBs are not filtered out, so a caller that needs locations has to check each id
// itself.
std::vector<int> HSSI_MODULE_KV::cdr_pll_tx_cgbs(int cdr_pll_gid) {
  std::vector<int> cgbs;
  find_blk_destinations(cdr_pll_gid, oport(6890), 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(6799), 0, 5, cgbs);
  find_blk_destinations(cdr_pll_gid, oport(6890), 0, DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(6800), 0, 5, cgbs);
  return cgbs;
}

void HSSI_MODULE_KV::create_pma_direct_routing() {
  const DYGR_PLACE_INFO* place = place_info();
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_CDR_PLL); ++i) {
    const int cdr_pll_gid = place->get_global_id(DEV_ELEMENT_CDR_PLL, i);
    FPP_LOCATION* cdr_pll_loc = enabled_cdr_pll_location(cdr_pll_gid);
    if (cdr_pll_loc == nullptr) continue;
    const std::vector<int> cgbs = cdr_pll_tx_cgbs(cdr_pll_gid);
    // The count of reachable CGBs only qualifies the PLL. The CGBs that are then wired come from
    // the hierarchy search in find_pma_triplet_tx_cgb, so a PLL that reaches six is still
    // connected just to the enabled ones under its own parent block.
    if (cgbs.size() != 6 && cgbs.size() != 3) continue;
    std::vector<FPP_LOCATION*> triplet_cgbs;
    find_pma_triplet_tx_cgb(cdr_pll_gid, triplet_cgbs);
    add_pma_direct_rr_node(cdr_pll_loc, OPORT_10G_CLOCK_OUT, triplet_cgbs, IPORT_10G_CLOCK_IN);
  }
}

// Climbs from the PLL to its enclosing block of element 827 and appends the locations of the
// enabled TX CGBs found below it. The output vector is not cleared, so the caller passes an empty
// one.
void HSSI_MODULE_KV::find_pma_triplet_tx_cgb(int cdr_pll_gid, std::vector<FPP_LOCATION*>& out) {
  HSSI_ASSERT(cdr_pll_gid != DEV_ILLEGAL_GLOBAL_ID);
  if (!is_enabled(cdr_pll_gid)) hssi_internal_error("m_dev_die_info->is_global_id_enabled(cdr_pll_gid)", HSSI_SOURCE, __LINE__);
  const int pma_triplet_gid = hierarchy()->find_parent(cdr_pll_gid, element(827));
  HSSI_ASSERT(pma_triplet_gid != DEV_ILLEGAL_GLOBAL_ID);
  std::vector<int> children;
  hierarchy()->get_child_blocks(pma_triplet_gid, DEV_ELEMENT_HSSI_PMA_TX_CGB, children, true);
  for (int gid : children) {
    // Leaving out disabled CGBs here also keeps them out of the port capacity that
    // add_pma_direct_rr_node derives from the list size.
    if (!is_enabled(gid)) continue;
    FPP_LOCATION* tx_cgb_location = m_fpp_device->get_location_by_payload(gid);
    HSSI_ASSERT(tx_cgb_location != NULL);
    out.push_back(tx_cgb_location);
  }
}

// Connects one PLL output node to the input node of each given CGB location. The symbols passed in
// must be the ones that check_pma_direct_channel uses for its links, or those links find no route
// on the device.
void HSSI_MODULE_KV::add_pma_direct_rr_node(FPP_LOCATION* pll_location, FPP_SYMBOL oport_symbol, const std::vector<FPP_LOCATION*>& cgb_locations,
                                            FPP_SYMBOL iport_symbol) {
  FPP_RR_NODE* oport_rr = port_node(pll_location, oport_symbol);
  HSSI_ASSERT(oport_rr != NULL);
  // The capacity equals the number of fanouts, so the output can serve all its CGBs at once: three
  // locations give a capacity of 3.
  oport_rr->set_capacity(static_cast<int>(cgb_locations.size()));
  for (FPP_LOCATION* cgb : cgb_locations) {
    FPP_RR_NODE* current_iport_rr = port_node(cgb, iport_symbol);
    HSSI_ASSERT(current_iport_rr != NULL);
    oport_rr->add_fanout(current_iport_rr);
  }
}

// Puts the PMA-direct requirement on the channel clusters of direct deserializers and serializers.
// A direct serializer may also pull in its CGB: the CGB's rate can be checked for a 10G link, and
// the CGB that drives it over the bonding ports gets the requirement too.
bool HSSI_MODULE_KV::create_special_cells_for_pma_direct() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_pma_direct", trace_prefix());
  const FPP_SYMBOL deser = element_symbol(1890);
  const FPP_SYMBOL ser = element_symbol(1893);
  const FPP_SYMBOL cgb_type = element_symbol(1892);
  const auto is_direct = static_cast<CGA_BOOL_DATA_ENUM>(671);
  const FPP_REQUIREMENT requirement(PMA_DIRECT_CHANNEL, FPP_SYMBOL::NULL_VALUE, 1, 0);
  for (FPP_CELL* cell : cells_copy(m_fpp_design.get())) {
    HSSI_ASSERT(cell != NULL);
    if (cell->type() != deser && cell->type() != ser) continue;
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    if (atom == nullptr) continue;
    bool direct = false;
    const bool read = cga_current_interface()->get_bool_data(atom, is_direct, &direct);
    if (cell->type() == deser) {
      // This fallback exists for deserializers only. A serializer whose flag is unset or cannot be
      // read is skipped further down.
      if (!(read && direct)) {
        // Without the flag, a deserializer whose clock output feeds a core output buffer is direct.
        std::vector<CDB_ATOM_NODE*> readers;
        CUT_ATOM_UTIL::get_atoms_via_atom_oterm(atom, oport(7765), &readers);
        for (CDB_ATOM_NODE* reader : readers) {
          HSSI_ASSERT(reader != NULL);
          const int e = reader->get_default_dev_element();
          if (e == DEV_ELEMENT_IO_OUTPUT_BUFFER || e == 515) direct = true;
        }
      }
      if (!direct) continue;
      FPP_CELL* channel_cluster_cell = cell->parent();
      if (!(channel_cluster_cell != nullptr && channel_cluster_cell->type() == HSSI_RX_CHANNEL_CLUSTER)) {
        hssi_internal_error("channel_cluster_cell->type() == HSSI_RX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
      }
      channel_cluster_cell->add_requirement(requirement);
      // The rest of the loop body handles serializers, because only the TX side has a CGB to
      // follow.
      continue;
    }
    if (!(read && direct)) continue;
    FPP_CELL* channel_cluster_cell = cell->parent();
    if (!(channel_cluster_cell != nullptr && channel_cluster_cell->type() == HSSI_TX_CHANNEL_CLUSTER)) {
      hssi_internal_error("channel_cluster_cell->type() == HSSI_TX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    }
    channel_cluster_cell->add_requirement(requirement);
    if (!(cfg_is_on("ftv_module_hssi_kv_rj_pma_direct_placement_support", true) && PFLOW_ENV::get()->user_family() == DEV_FAMILY_KOLVANEV)) continue;
    std::vector<FPP_CELL*> cgbs;
    channel_cluster_cell->get_descendants(cgb_type, cgbs);
    if (cgbs.size() != 1) hssi_internal_error("cgb_cell", HSSI_SOURCE, __LINE__);
    FPP_CELL* cgb_cell = cgbs.front();
    // Despite its name this call can change the design: it may add a link to the CGB cell.
    if (cfg_is_on("ftv_module_hssi_kv_rj_triplet_restriciton", false)) check_pma_direct_channel(cgb_cell);
    std::vector<FPP_CELL*> drivers;
    hssi_find_link_sources(cgb_cell, iport_enum_to_symbol(cgb_type, iport(6814), 0).second, cgb_type,
                           oport_enum_to_symbol(cgb_type, oport(7776), 0).second, drivers);
    // Several direct channels can share one driving CGB, so the requirement is added only if it is
    // not there yet. With three bonded channels the driver still asks for one unit, which is what
    // its location offers.
    if (!drivers.empty() && !drivers.front()->has_requirement(PMA_DIRECT_CHANNEL, FPP_SYMBOL::NULL_VALUE)) drivers.front()->add_requirement(requirement);
  }
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_pma_direct .. DONE", trace_prefix());
  return true;
}

// Looks at the rate of a direct channel's CGB and, when it is above the triplet rate, adds a
// second link from a fast enough CDR PLL through the 10G clock ports. That ties the pair to the
// routes made by create_pma_direct_routing, which stay within one triplet block.
void HSSI_MODULE_KV::check_pma_direct_channel(FPP_CELL* cgb_cell) {
  HSSI_ASSERT(cgb_cell != NULL);
  CDB_ATOM_NODE* cgb_atom = get_atom_from_fpp_cell(cgb_cell);
  if (cgb_atom == nullptr) hssi_internal_error("cgb_atom", HSSI_SOURCE, __LINE__);
  HSSI_ASSERT(cgb_atom->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_TX_CGB);
  BIG_TIME rate;
  if (!cga_current_interface()->get_time_data(cgb_atom, static_cast<CGA_TIME_DATA_ENUM>(21), &rate)) {
    hssi_internal_error("Unable to retrieve data rate from TX CGB", HSSI_SOURCE, __LINE__);
  }
  // A rate equal to the triplet rate is not above it, so such a channel keeps its normal clock
  // link alone.
  if (!(rate > s_hssi_kv_pma_direct_triplet_rate)) return;
  const FPP_SYMBOL x1_input = iport_enum_to_symbol(cgb_cell->type(), iport(6801), 0).second;
  const FPP_SYMBOL cdr_type = element_symbol(1851);
  // The list is copied because the loop creates links on this same cell, and growing the cell's
  // own list during the walk could invalidate the iteration.
  const std::vector<FPP_LINK*> links = cgb_cell->links();
  for (const FPP_LINK* link : links) {
    // The cell's list can hold links in both directions and on other ports, so only those that end
    // at this CGB's x1 input are kept.
    if (link->destination_cell() != cgb_cell || link->destination_port() != x1_input) continue;
    FPP_CELL* pll_cell = link->source_cell();
    if (pll_cell == nullptr) hssi_internal_error("pll_cell", HSSI_SOURCE, __LINE__);
    if (pll_cell->type() != cdr_type) continue;
    CDB_ATOM_NODE* pll_atom = get_atom_from_fpp_cell(pll_cell);
    if (pll_atom == nullptr) hssi_internal_error("Associated 10GB PLL atom is NULL", HSSI_SOURCE, __LINE__);
    BIG_TIME pll_rate;
    // A PLL without a readable rate is passed over, whereas a CGB without one is an internal error
    // above.
    if (!cga_current_interface()->get_time_data(pll_atom, static_cast<CGA_TIME_DATA_ENUM>(5), &pll_rate)) continue;
    hssi_convert_big_time_unit(pll_rate);
    // Twice the PLL's rate above the triplet rate: the rate above half of it.
    static const BIG_TIME half_triplet_rate("3.2768 Gbps");
    // The new link is added beside the existing x1 link and does not replace it. A PLL at 5 Gbps
    // gets one, while a PLL at exactly 3.2768 Gbps does not.
    if (pll_rate > half_triplet_rate) FPP_LINK::create(pll_cell, OPORT_10G_CLOCK_OUT, cgb_cell, IPORT_10G_CLOCK_IN);
  }
}

// ---------------------------------------------------------------------------------------------
// xN six-packs.

void HSSI_MODULE_KV::create_special_locations_for_xn_restrictions() {
  // Builds one six-pack location per qualifying CDR PLL from the TX channels whose CGBs that PLL
  // can clock, together with the RX channel next to each. The counter advances only when a
  // six-pack is created, so the names are numbered without gaps.
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_xn_restrictions", trace_prefix());
  const DYGR_PLACE_INFO* place = place_info();
  int counter = 0;
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_CDR_PLL); ++i) {
    const int cdr_pll_gid = place->get_global_id(DEV_ELEMENT_CDR_PLL, i);
    FPP_LOCATION* cdr_pll_loc = enabled_cdr_pll_location(cdr_pll_gid);
    if (cdr_pll_loc == nullptr) continue;
    // A PLL that already sits below a six-pack must not found another one, since its channels
    // would then be gathered twice.
    if (cdr_pll_loc->ancestor(HSSI_SIX_PACK_CLUSTER) != nullptr) continue;
    const std::vector<int> cgbs = cdr_pll_tx_cgbs(cdr_pll_gid);
    if (cgbs.empty()) continue;
    FPP_LOCATION* six_pack = create_location(HSSI_SIX_PACK_CLUSTER, stl_sprintf("%s_%d", HSSI_SIX_PACK_CLUSTER.text().c_str(), counter++), false);
    for (int tx_cgb_gid : cgbs) {
      HSSI_ASSERT(tx_cgb_gid != DEV_ILLEGAL_GLOBAL_ID);
      // The reachable list may contain disabled CGBs. They are left out, so a six-pack can hold
      // fewer than six TX channels.
      if (!is_enabled(tx_cgb_gid)) continue;
      FPP_LOCATION* tx_cgb_loc = m_fpp_device->get_location_by_payload(tx_cgb_gid);
      HSSI_ASSERT(tx_cgb_loc != 0 && tx_cgb_loc->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB));
      FPP_LOCATION* tx_channel_cluster_loc = tx_cgb_loc->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      HSSI_ASSERT(tx_channel_cluster_loc != 0);
      six_pack->add_child(tx_channel_cluster_loc);
      std::vector<FPP_LOCATION*> rx;
      find_rr_destinations(tx_channel_cluster_loc, OPORT_TX_DUPLEX_OUT, HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN, rx, 1);
      // On the device a TX channel must have exactly one RX neighbour over the duplex connection.
      // The design side is looser and accepts a TX channel with none.
      if (rx.size() != 1) hssi_internal_error("Unable to find unique adjacent RX-channel loc", HSSI_SOURCE, __LINE__);
      six_pack->add_child(rx.front());
    }
  }
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_xn_restrictions .. DONE", trace_prefix());
}

// Treats each CGB cell as a possible bonding master, follows its xN output to the CGBs it drives
// and gathers their channels in a six-pack cell, which can then be matched with the six-pack
// locations. The master's own channel is not added for being the master; it joins if it is among
// the driven ones.
bool HSSI_MODULE_KV::create_special_cells_for_xn_restrictions() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_xn_restrictions", trace_prefix());
  const FPP_SYMBOL cgb_type = element_symbol(1892);
  const FPP_SYMBOL cdr_type = element_symbol(1851);
  const FPP_SYMBOL xn_out = oport_enum_to_symbol(cgb_type, oport(7776), 0).second;
  const FPP_SYMBOL xn_in = iport_enum_to_symbol(cgb_type, iport(6814), 0).second;
  const FPP_SYMBOL x1_in = iport_enum_to_symbol(cgb_type, iport(6801), 0).second;
  const FPP_SYMBOL pll_out = oport_enum_to_symbol(cdr_type, oport(6890), 0).second;
  int counter = 0;
  for (FPP_CELL* cell : cells_copy(m_fpp_design.get())) {
    HSSI_ASSERT(cell != NULL);
    if (cell->type() != cgb_type) continue;
    // CGBs inside the PCIe HIP clusters are skipped, so no six-pack is built with one of them as
    // master.
    if (cell->ancestor(HSSI_PCIE_HIP_X2_CLUSTER) || cell->ancestor(HSSI_PCIE_HIP_X4_CLUSTER) || cell->ancestor(HSSI_PCIE_HIP_X8_CLUSTER)) continue;
    std::vector<FPP_CELL*> slaves;
    hssi_find_link_destinations(cell, xn_out, cgb_type, xn_in, slaves);
    const auto in_pll_channel = [&](const FPP_CELL* c) { return c->parent() != nullptr && c->parent()->type() == CDR_PLL_CHANNEL_CLUSTER; };
    // One CGB directly inside a PLL channel cluster, whether master or slave, rules out the whole
    // group and not just that member.
    if (in_pll_channel(cell) || std::any_of(slaves.begin(), slaves.end(), in_pll_channel)) continue;
    // A CGB outside every channel (a master that no PLL clocks, on its own bonding input) has no
    // channel to gather: the six-pack takes the channels of the others.
    slaves.erase(std::remove_if(slaves.begin(), slaves.end(), [&](const FPP_CELL* s) { return s->ancestor(HSSI_TX_CHANNEL_CLUSTER) == nullptr; }),
                 slaves.end());
    // From here on the list holds TX channel clusters in place of CGBs, which is what the size
    // limit and the six-pack children refer to.
    hssi_replace_cells_by_ancestors(&slaves, HSSI_TX_CHANNEL_CLUSTER);
    // An empty list means that the CGB drives no other channel. A group of seven cannot fit into
    // one six-pack, so it gets no cluster at all and is not split.
    if (slaves.empty() || slaves.size() > 6) continue;
    FPP_CELL* six_pack = create_cell(HSSI_SIX_PACK_CLUSTER, stl_sprintf("%s_%d", HSSI_SIX_PACK_CLUSTER.text().c_str(), counter++));
    for (FPP_CELL* tx_channel_cell : slaves) {
      HSSI_ASSERT(tx_channel_cell != NULL && tx_channel_cell->type() == HSSI_TX_CHANNEL_CLUSTER);
      // A channel that is already a child of this six-pack is not added again, which covers a
      // channel listed twice.
      if (tx_channel_cell->parent() == six_pack) continue;
      six_pack->add_child(tx_channel_cell);
      std::vector<FPP_CELL*> dst_cells;
      hssi_find_link_destinations(tx_channel_cell, OPORT_TX_DUPLEX_OUT, HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN, dst_cells);
      HSSI_ASSERT(dst_cells.size() <= 1);
      if (dst_cells.size() == 1) six_pack->add_child(dst_cells.front());
    }
    // The master's PLL: through the master channel's CGB, or the master's own input when it stands
    // outside every channel.
    FPP_CELL* master_cgb = cell;
    if (FPP_CELL* master_tx_channel_cell = cell->ancestor(HSSI_TX_CHANNEL_CLUSTER)) {
      std::vector<FPP_CELL*> master_cgbs;
      master_tx_channel_cell->get_descendants(cgb_type, master_cgbs);
      if (master_cgbs.size() != 1) hssi_internal_error("No CGB in master channel", HSSI_SOURCE, __LINE__);
      master_cgb = master_cgbs.front();
    }
    std::vector<FPP_CELL*> plls;
    hssi_find_link_sources(master_cgb, x1_in, cdr_type, pll_out, plls);
    for (FPP_CELL* pll : plls) {
      // Checked before the replacement below, which needs a mux cluster above every PLL in the
      // list.
      if (pll->ancestor(CDR_PLL_MUX_CLUSTER) == nullptr) hssi_internal_error("cluster_cell != NULL", HSSI_SOURCE, __LINE__);
    }
    hssi_replace_cells_by_ancestors(&plls, CDR_PLL_MUX_CLUSTER);
    // The PLL's mux cluster joins only when the choice is unambiguous and it is still free. With
    // two clusters neither is added, and one already inside a six-pack stays with the group that
    // took it first.
    if (plls.size() == 1 && plls.front()->ancestor(HSSI_SIX_PACK_CLUSTER) == nullptr) six_pack->add_child(plls.front());
  }
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_xn_restrictions .. DONE", trace_prefix());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Power.

FPP_SYMBOL HSSI_MODULE_KV::voltage_symbol(DEV_VOLTAGE_ENUM voltage) const {
  // Both power methods name voltages through this function. The option symbols on a strip and the
  // symbol in a cell's requirement therefore agree for the same voltage.
  const char* symbol_name = dstr_get_debug_string(voltage);
  HSSI_ASSERT(symbol_name != NULL);
  return FPP_SYMBOL::use(symbol_name);
}

// Gives the block id used to find a location's strip. A reference clock cluster is represented by
// the first of its two pads; one without pads yields the illegal id, which the caller skips.
int HSSI_MODULE_KV::powered_block_gid(FPP_LOCATION* location) const {
  if (location->type() != HSSI_REFCLK_CLUSTER) return location->payload();
  const std::vector<FPP_LOCATION*> child_locs = location->descendants(IO_PAD);
  if (child_locs.empty()) return DEV_ILLEGAL_GLOBAL_ID;
  HSSI_ASSERT(child_locs.size() == 2);
  return child_locs.front()->payload();
}

// Creates, for each supply, one location per strip with a resource whose options are the supply's
// legal voltages, then hands that same resource to the powered locations in the strip. Sharing the
// object is what makes blocks on one strip compete for a single voltage setting.
void HSSI_MODULE_KV::create_special_locations_for_power_restrictions() {
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_power_restrictions", trace_prefix());
  const DYGR_PLACE_INFO* place = place_info();
  const int strips = place->get_num_element(DEV_ELEMENT_HSSI_STRIP);
  // Each powered location's strip, found once: the supplies and strips then cost one pass each.
  struct POWERED {
    FPP_LOCATION* location;
    FPP_SYMBOL type;
    int strip;
  };
  std::vector<POWERED> powered;
  for (FPP_SYMBOL loc_type : m_power_restriction_types) {
    HSSI_ASSERT(loc_type != FPP_NULL);
    for (FPP_LOCATION* loc : m_fpp_device->get_locations(loc_type)) {
      HSSI_ASSERT(loc != NULL);
      const int gid = powered_block_gid(loc);
      if (gid == DEV_ILLEGAL_GLOBAL_ID) continue;
      powered.push_back({loc, loc_type, hierarchy()->find_parent(gid, DEV_ELEMENT_HSSI_STRIP)});
    }
  }
  // The index ties two lists together: entry s of the symbols must describe the same supply as
  // hssi_kv_power_supply(s). The design side relies on the same pairing.
  for (std::size_t s = 0; s < power_supply_symbols().size(); ++s) {
    const DEV_POWER_SUPPLY_ENUM power_supply = hssi_kv_power_supply(static_cast<int>(s));
    HSSI_ASSERT(power_supply != DEV_POWER_SUPPLY_INVALID);
    const FPP_SYMBOL supply_symbol = power_supply_symbols()[s];
    std::vector<FPP_SYMBOL> options;
    for (DEV_VOLTAGE_ENUM voltage : CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_legal_voltages_for_current_device(power_supply)) {
      HSSI_ASSERT(voltage != DEV_VOLTAGE_INVALID);
      options.push_back(voltage_symbol(voltage));
    }
    // Rebuilt for every supply, so that a location receives the resource of its own strip for the
    // supply at hand and not one left from the previous supply.
    std::unordered_map<int, FPP_RESOURCE*> resource_of_strip;
    for (int i = 0; i < strips; ++i) {
      const int hssi_strip_gid = place->get_global_id(DEV_ELEMENT_HSSI_STRIP, i);
      HSSI_ASSERT(hssi_strip_gid != DEV_ILLEGAL_GLOBAL_ID);
      FPP_LOCATION* supply = create_location(supply_symbol, stl_sprintf("%s_%d", supply_symbol.text().c_str(), i), false);
      set_gid_on_location(supply, hssi_strip_gid);
      FPP_RESOURCE* resource = FPP_RESOURCE::create_option(supply_symbol, options, 1);
      supply->add_resource(resource, true);
      resource_of_strip[hssi_strip_gid] = resource;
    }
    for (const POWERED& p : powered) {
      if (!location_type_uses_power_supply(power_supply, p.type)) continue;
      const auto it = resource_of_strip.find(p.strip);
      // The pointer stored above is added here, not a new resource. A location whose block has no
      // strip finds no entry in the map and gets nothing.
      if (it != resource_of_strip.end()) p.location->add_resource(it->second, false);
    }
  }
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_power_restrictions .. DONE", trace_prefix());
}

// Adds a voltage requirement to the cells that can run at just one of several legal voltages of a
// supply. Cells without an atom, or with no stated voltage, remain free.
bool HSSI_MODULE_KV::create_special_cells_for_power_restrictions() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_power_restrictions", trace_prefix());
  CUT_TERMOLAV_HSSI_PMA_UTIL* util = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util();
  for (std::size_t s = 0; s < power_supply_symbols().size(); ++s) {
    const DEV_POWER_SUPPLY_ENUM power_supply = hssi_kv_power_supply(static_cast<int>(s));
    HSSI_ASSERT(power_supply != DEV_POWER_SUPPLY_INVALID);
    const std::vector<DEV_VOLTAGE_ENUM> legal = util->get_legal_voltages_for_current_device(power_supply);
    for (FPP_SYMBOL loc_type : m_power_restriction_types) {
      HSSI_ASSERT(loc_type != FPP_NULL);
      // Reference clock clusters can carry the strip's resource on the device side, but their
      // cells state no voltage of their own here.
      if (!location_type_uses_power_supply(power_supply, loc_type) || loc_type == HSSI_REFCLK_CLUSTER) continue;
      for (FPP_CELL* cell : std::vector<FPP_CELL*>(m_fpp_design->get_cells(loc_type))) {
        HSSI_ASSERT(cell != NULL);
        CDB_ATOM_NODE* power_atom = get_atom_from_fpp_cell(cell);
        if (power_atom == nullptr) continue;
        std::vector<DEV_VOLTAGE_ENUM> acceptable_power_values;
        if (!util->get_power_supply_voltage_for_hssi_atom(power_atom, power_supply, acceptable_power_values)) {
          hssi_internal_error("CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_power_supply_voltage_for_hssi_atom(power_atom, power_supply, acceptable_power_values)",
                              HSSI_SOURCE, __LINE__);
        }
        if (acceptable_power_values.empty()) continue;
        bool accepts_all = true;
        for (DEV_VOLTAGE_ENUM valid_voltage : legal) {
          HSSI_ASSERT(valid_voltage != DEV_VOLTAGE_INVALID);
          if (std::find(acceptable_power_values.begin(), acceptable_power_values.end(), valid_voltage) == acceptable_power_values.end()) accepts_all = false;
        }
        // An atom that accepts every legal voltage needs no requirement. With legal voltages A, B
        // and C, accepting all three ends here, accepting B alone leads to a requirement for B,
        // and accepting A and B is only reported. If A is the sole legal voltage, an atom that
        // accepts A ends here too.
        if (accepts_all) continue;
        // An atom that accepts several but not all of the legal voltages cannot be expressed by
        // one requirement value: it stays unrestricted, and the user is told.
        if (acceptable_power_values.size() != 1) {
          hssi_debug_printf("%s %s accepts %d of the legal voltages of %s: no power requirement", trace_prefix(), cell->name().c_str(),
                            static_cast<int>(acceptable_power_values.size()), power_supply_symbols()[s].text().c_str());
          continue;
        }
        cell->add_requirement(FPP_REQUIREMENT(power_supply_symbols()[s], voltage_symbol(acceptable_power_values.front()), 1, 0));
      }
    }
  }
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_power_restrictions .. DONE", trace_prefix());
  return true;
}
