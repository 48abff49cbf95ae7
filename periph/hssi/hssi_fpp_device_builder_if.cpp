/*
 * Turns transceiver blocks, routing elements and ports into the placement framework's locations
 * and routing nodes, using device global ids as payloads. Later calls find earlier results through
 * those payloads, so block locations come before port nodes, and nodes before the edges that join
 * them; where an end is not found, the edge calls return quietly. With a module, creation, symbol
 * mapping and clustering go through it; without one, local fallbacks do the work. Rotation, core
 * links and bundles are modelled with additional nodes, and connected blocks are gathered under
 * cluster locations. Output crossbars come late, since they copy edges and search cluster
 * locations that must already exist.
 */
#include "periph/hssi/hssi_fpp_device_builder_if.h"

#include <algorithm>
#include <climits>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fpp_common_symbols.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_routing_graph.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_device_builder_if"

// An internal error whose text is not the failed condition itself.
#define HSSI_CHECK(cond, text)                                 \
  do {                                                         \
    if (!(cond)) hssi_internal_error(text, HSSI_SOURCE, __LINE__); \
  } while (0)

namespace {

// The base cost of a routing element that feeds a rotation group through another port than the
// group's preferred one, so that the router takes the preferred port when it can.
constexpr int NON_PREFERRED_PORT_BASE_COST = 5;

// "relax_periphery_merging_restrictions", read once per process.
bool relax_merging_restrictions() {
  static const bool relax = cfg_is_on("relax_periphery_merging_restrictions", true);
  return relax;
}

// The node of a location's port, made when missing.
FPP_RR_NODE* get_or_create_port_node(FPP_LOCATION* location, FPP_SYMBOL port) {
  // An existing node comes back with its capacity and edges untouched. A caller that must set a
  // capacity on a new node alone does its own lookup first, as create_logical_bundle_link does for
  // its destination.
  FPP_RR_NODE* node = location->rr_node(port);
  return node != nullptr ? node : FPP_RR_NODE::create(location, port);
}

// Looks at direct edges only, by a linear search. Callers use it before adding an edge that a
// repeated visit could otherwise duplicate.
bool has_fanout(const FPP_RR_NODE* from, const FPP_RR_NODE* to) {
  return std::find(from->fanout().begin(), from->fanout().end(), to) != from->fanout().end();
}

}  // namespace

// The pair is the location type that carries the port, then the port's symbol on it. Bundle ports
// of the HSSI section collapse to one symbol: if indices 0 to 3 of a type are in the bundle, all
// four give the same pair, so they share one node per location.
FPP_SYMBOL_PAIR hssi_iport_enum_to_symbol_pair(const HSSI_DEVICE_INFO* device_info, const HSSI_FPP_COMMON_SYMBOLS* symbols,
                                               DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) {
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  if (device_info->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI) &&
      device_info->is_iport_in_logical_bundle(element, type, index)) {
    return {translator->dev_element_enum_to_symbol(element), symbols->HSSI_IPORT_LOGICAL_BUNDLE};
  }
  return translator->iport_enum_to_symbol_pair(element, type, index);
}

// The output mirror of the function above, with the output bundle symbol. create_oport_rr_node
// does not come through here; it asks the translator directly.
FPP_SYMBOL_PAIR hssi_oport_enum_to_symbol_pair(const HSSI_DEVICE_INFO* device_info, const HSSI_FPP_COMMON_SYMBOLS* symbols,
                                               DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  if (device_info->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI) &&
      device_info->is_oport_in_logical_bundle(element, type, index)) {
    return {translator->dev_element_enum_to_symbol(element), symbols->HSSI_OPORT_LOGICAL_BUNDLE};
  }
  return translator->oport_enum_to_symbol_pair(element, type, index);
}

// ---------------------------------------------------------------------------------------------
// Construction and shared helpers

HSSI_FPP_DEVICE_BUILDER_IF::HSSI_FPP_DEVICE_BUILDER_IF(const HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info,
                                                       PCC_MODULE* module, const HSSI_FPP_COMMON_SYMBOLS* common_symbols,
                                                       FPP_DEVICE* fpp_device, bool use_input_crossbars, bool skip_sibling_blocks,
                                                       bool add_bonded_io_pad_resources)
    : m_device_data(device_data),
      m_device_info(device_info),
      m_module(module),
      m_common_symbols(common_symbols),
      m_fpp_device(fpp_device),
      m_symbol_table(HSSI_MODULE_SYMBOL_TABLE::acquire()),
      m_use_input_crossbars(use_input_crossbars),
      m_skip_sibling_blocks(skip_sibling_blocks),
      m_add_bonded_io_pad_resources(add_bonded_io_pad_resources),
      m_enable_core_routing_node(cfg_is_on("hssi_enable_core_routing_node", true)) {}

// Gives back the reference the constructor took on the shared symbol table. The locations and
// nodes made through this object are not touched here.
HSSI_FPP_DEVICE_BUILDER_IF::~HSSI_FPP_DEVICE_BUILDER_IF() { HSSI_MODULE_SYMBOL_TABLE::release(); }

DEV_DIE_INFO* HSSI_FPP_DEVICE_BUILDER_IF::die_info() const { return m_device_info->get_die_info(); }

DEV_ELEMENT_ENUM HSSI_FPP_DEVICE_BUILDER_IF::element_of_gid(uint32_t gid) const {
  return hssi_get_element_of_gid(die_info(), gid);
}

// Null means the block was given no location, for instance because its element is invalid. Callers
// read that as "not part of this device model" and skip the port or edge.
FPP_LOCATION* HSSI_FPP_DEVICE_BUILDER_IF::location_of(uint32_t block_gid) const {
  return m_fpp_device->get_location_by_payload(static_cast<int>(block_gid));
}

// Finds plain routing nodes and also port nodes that stand for a routing element, because
// create_oport_rr_node stores the element's id as the port node's payload.
FPP_RR_NODE* HSSI_FPP_DEVICE_BUILDER_IF::rr_node_of(uint32_t re_gid) const {
  return m_fpp_device->get_rr_node_by_payload(static_cast<int>(re_gid));
}

// With a module, its own port mapping decides, so that names agree with the locations it makes;
// the free function above serves only when there is no module.
FPP_SYMBOL_PAIR HSSI_FPP_DEVICE_BUILDER_IF::iport_symbol_pair(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) {
  if (m_module != nullptr) return m_module->iport_enum_to_symbol(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element), type, index);
  return hssi_iport_enum_to_symbol_pair(m_device_info, m_common_symbols, element, type, index);
}

FPP_SYMBOL_PAIR HSSI_FPP_DEVICE_BUILDER_IF::oport_symbol_pair(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  if (m_module != nullptr) return m_module->oport_enum_to_symbol(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element), type, index);
  return hssi_oport_enum_to_symbol_pair(m_device_info, m_common_symbols, element, type, index);
}

// The parameter is the negative of the framework's flag: no_merge true leaves allow_mergable_cells
// uncalled on a location made here.
FPP_LOCATION* HSSI_FPP_DEVICE_BUILDER_IF::create_block_location(FPP_SYMBOL type, uint32_t block_gid, bool no_merge) {
  if (m_module != nullptr) return m_module->create_location_with_gid(type, static_cast<int>(block_gid), no_merge);
  const int gid = static_cast<int>(block_gid);
  HSSI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
  FPP_LOCATION* location = FPP_LOCATION::create(m_fpp_device, die_info()->get_name(gid), type);
  if (!no_merge) location->allow_mergable_cells(true);
  const DYGR_PLACE_BLOCK* place_block = m_device_info->get_place_info()->get_block(gid);
  HSSI_ASSERT(place_block != NULL);
  // This payload is what location_of searches by. Without it the block could not be found again,
  // and its ports and clusters would be skipped.
  location->set_payload(gid);
  location->set_exact_coordinate(place_block->get_x(), place_block->get_y(), place_block->get_sub_location());
  return location;
}

// The routing element's id is the key, so location and port count only when the node is new.
// Asking again with another location returns the first node and does not move it.
FPP_RR_NODE* HSSI_FPP_DEVICE_BUILDER_IF::create_or_get_rr_node(uint32_t re_gid, FPP_LOCATION* location, FPP_SYMBOL port) {
  if (m_module != nullptr) return m_module->create_or_get_node(static_cast<int>(re_gid), location, port);
  const int gid = static_cast<int>(re_gid);
  if (FPP_RR_NODE* node = m_fpp_device->get_rr_node_by_payload(gid); node != nullptr) return node;
  FPP_RR_NODE* node = location != nullptr ? FPP_RR_NODE::create(location, port) : FPP_RR_NODE::create(m_fpp_device);
  node->set_payload(gid);
  node->set_name(die_info()->get_name(gid));
  // Coordinates are those of the element's driver. Without route information the node is still
  // made and usable, but has no coordinates set here.
  if (const DYGR_ROUTE_INFO* route_info = m_device_info->get_route_info(); route_info != nullptr) {
    const DYGR_LOCATION driver = route_info->get_driver_location(gid, false);
    node->set_coords(driver.x, driver.y, driver.sub_position);
  }
  return node;
}

// ---------------------------------------------------------------------------------------------
// Locations and routing nodes

void HSSI_FPP_DEVICE_BUILDER_IF::create_location(uint32_t block_gid) {
  const int gid = static_cast<int>(block_gid);
  HSSI_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
  // A repeated call for the same block changes nothing, so its resources are not added twice.
  if (location_of(block_gid) != nullptr) return;
  const DEV_ELEMENT_ENUM element = element_of_gid(block_gid);
  // A block of no known element gets no location; the port calls for it then find null and return
  // early.
  if (element == DEV_ELEMENT_INVALID) return;
  const FPP_SYMBOL type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
  const bool mergeable = m_device_data->is_mergeable(element);
  // Note the negation: the element table says "mergeable", the callee takes "no merge".
  FPP_LOCATION* location = create_block_location(type, block_gid, !mergeable);
  if (mergeable) location->add_resource(PCC_MERGE_ATOM_GROUPS::create_resource_for_merging(false, FPP_SYMBOL::use("MERGE_GROUP")), true);
  // Tested apart from mergeability, so an interface block that is also mergeable ends up with two
  // merge resources, each under its own group symbol.
  if (element == DEV_ELEMENT_HSSI_FXMM_INTERFACE) {
    location->add_resource(PCC_MERGE_ATOM_GROUPS::create_resource_for_merging(true, m_common_symbols->HSSI_FXMM_INTERFACE_GROUP), true);
  }
}

// Makes a node tied to no location. It has to follow the port calls for the same element: both of
// them return at once when the element already has a node, so a plain node made first would leave
// the port unattached.
void HSSI_FPP_DEVICE_BUILDER_IF::create_rr_node(uint32_t re_gid) { create_or_get_rr_node(re_gid, nullptr, FPP_NULL); }

// Attaches a routing element to an input port in one of three ways: a rotatable port gets a
// separate element node that feeds the group, a port with one ancestor of the carrying type
// becomes a node on it, and with several ancestors the one still lacking the port receives it.
void HSSI_FPP_DEVICE_BUILDER_IF::create_iport_rr_node(uint32_t block_gid, uint32_t re_gid, DB_INPUT_PORT_TYPE port_type, uint16_t index,
                                                      bool /*is_bus*/) {
  if (rr_node_of(re_gid) != nullptr) return;
  FPP_LOCATION* location = location_of(block_gid);
  if (location == nullptr) return;
  const DEV_ELEMENT_ENUM element = element_of_gid(block_gid);

  // Rotation is looked up for HSSI section elements only; an input port of another section takes
  // the plain path below even if the table were to list it.
  const HINF_IPORT_ROTATION_INFO* rotation_info =
      m_device_info->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI) ? m_device_data->find_iport_rotation_info(element, port_type, index)
                                                                              : nullptr;
  if (rotation_info != nullptr) {
    // A rotatable port: the router may take any port of the group.
    FPP_RR_NODE* logical_rr_node = nullptr;
    FPP_RR_NODE* crossbar = nullptr;
    // A group of four ports becomes one node of capacity 4, fed by the four element nodes. The
    // first port to arrive makes it and the other three find it, because the group's symbol does
    // not depend on which port is asked for.
    if (!m_use_input_crossbars) {
      // One node for the whole group, named by the group's first port.
      const FPP_SYMBOL port = m_symbol_table->lookup_logical_iport(
          HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>(rotation_info->iports.data(), static_cast<uint32_t>(rotation_info->iports.size())));
      logical_rr_node = location->rr_node(port);
      if (logical_rr_node == nullptr) {
        logical_rr_node = FPP_RR_NODE::create(location, port);
        logical_rr_node->set_capacity(static_cast<int>(rotation_info->iports.size()));
      }
    } else {
      // One node per port behind a crossbar that feeds them all.
      const FPP_SYMBOL_PAIR pair = iport_symbol_pair(element, port_type, index);
      // The ancestor serves as a check that the carrying location exists. The port nodes
      // themselves are looked up on the block's location, where create_input_crossbar puts them.
      FPP_LOCATION* ancestor_location = location->ancestor(pair.first);
      HSSI_ASSERT(ancestor_location != NULL);
      logical_rr_node = location->rr_node(pair.second);
      if (logical_rr_node == nullptr) {
        // This makes the nodes of all ports in the group at once, so the crossbar is built for the
        // group's first port and the later ports find their node ready.
        create_input_crossbar(location, *rotation_info);
        logical_rr_node = location->rr_node(pair.second);
      }
      // The crossbar is taken as the port node's front fanin, so it must be the sole one at this
      // point. The element's own edge, added below, makes a second fanin; another routing element
      // for the same port would therefore stop here.
      HSSI_CHECK(logical_rr_node != nullptr && logical_rr_node->fanin().size() == 1, "logical_rr_node->fanin().size() == 1");
      crossbar = logical_rr_node->fanin().front();
    }
    FPP_RR_NODE* re_node = create_or_get_rr_node(re_gid, nullptr, FPP_NULL);
    // The element reaches its own port directly, and through the crossbar any other port of the
    // group. Without a crossbar the single group node already covers both.
    re_node->add_fanout(logical_rr_node);
    if (crossbar != nullptr) re_node->add_fanout(crossbar);
    const HINF_ROTATED_IPORT& preferred = rotation_info->preferred;
    // DB_MAX_INPUT_PORT_TYPE marks a group with no preference. If index 0 is preferred, the
    // element entering at index 2 of the same type gets base cost 5, while the one at index 0
    // keeps the default.
    if (preferred.port_type != DB_MAX_INPUT_PORT_TYPE && (preferred.port_type != port_type || preferred.index != index)) {
      re_node->set_base_cost(NON_PREFERRED_PORT_BASE_COST);
    }
    return;
  }

  const FPP_SYMBOL_PAIR pair = iport_symbol_pair(element, port_type, index);
  std::vector<FPP_LOCATION*>& ancestors = m_ancestors;
  ancestors.clear();
  location->get_ancestors_with_type(pair.first, ancestors);
  // The port node and the routing element's node are one and the same here. When the port already
  // has a node, that node stays as it is and this element gets none from this call.
  if (ancestors.size() == 1) {
    if (ancestors.front()->rr_node(pair.second) == nullptr) create_or_get_rr_node(re_gid, ancestors.front(), pair.second);
    return;
  }
  // Several ancestors of the type: the port's node goes to the one that lacks it; at most one may.
  FPP_LOCATION* parent_with_missing_inclk = nullptr;
  // With three ancestors of which two already have the port, the third gets the node. Two lacking
  // it would be ambiguous and trip the assertion; when none lacks it, or there is no ancestor at
  // all, nothing is made.
  bool found_parent_with_missing_inclk = false;
  for (FPP_LOCATION* ancestor : ancestors) {
    if (ancestor->rr_node(pair.second) != nullptr) continue;
    HSSI_ASSERT(!found_parent_with_missing_inclk);
    found_parent_with_missing_inclk = true;
    parent_with_missing_inclk = ancestor;
  }
  if (parent_with_missing_inclk != nullptr) create_or_get_rr_node(re_gid, parent_with_missing_inclk, pair.second);
}

// Builds one shared node that feeds each port of the group, with a capacity equal to the group's
// size so that all its ports can be in use together. The running count keeps names distinct when
// one location has several groups.
void HSSI_FPP_DEVICE_BUILDER_IF::create_input_crossbar(FPP_LOCATION* location, const HINF_IPORT_ROTATION_INFO& rotation_info) {
  FPP_RR_NODE* crossbar = FPP_RR_NODE::create(m_fpp_device, stl_sprintf("%s_input_crossbar_%d", location->cname(), m_input_crossbar_count));
  ++m_input_crossbar_count;
  crossbar->set_capacity(static_cast<int>(rotation_info.iports.size()));
  crossbar->add_attribute(m_common_symbols->HSSI_NO_ROTATE_IPORT);
  for (const HINF_ROTATED_IPORT& iport : rotation_info.iports) {
    const FPP_SYMBOL_PAIR pair = iport_symbol_pair(rotation_info.element, iport.port_type, iport.index);
    crossbar->add_fanout(get_or_create_port_node(location, pair.second));
  }
}

// The edge direction is the reverse of the input side: port nodes feed the routing element. Either
// the port's node itself carries the element's id, or a separate element node collects the port
// nodes of all ancestors.
void HSSI_FPP_DEVICE_BUILDER_IF::create_oport_rr_node(uint32_t block_gid, uint32_t re_gid, DB_OUTPUT_PORT_TYPE port_type, uint16_t index,
                                                      bool /*is_bus*/) {
  if (rr_node_of(re_gid) != nullptr) return;
  FPP_LOCATION* location = location_of(block_gid);
  if (location == nullptr) return;
  const DEV_ELEMENT_ENUM element = element_of_gid(block_gid);
  // Goes to the translator directly, even with a module, so a bundle port keeps its own symbol
  // here instead of the shared bundle symbol.
  const FPP_SYMBOL_PAIR pair = PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(element, port_type, index);
  const HINF_OPORT_ROTATION_INFO* rotation_info = m_device_data->find_oport_rotation_info(element, port_type, index);
  std::vector<FPP_LOCATION*>& ancestors = m_ancestors;
  ancestors.clear();
  location->get_ancestors_with_type(pair.first, ancestors);
  HSSI_ASSERT(!ancestors.empty());
  if (ancestors.size() == 1 && rotation_info == nullptr) {
    // The port's own node stands for the routing element.
    FPP_RR_NODE* port_rr_node = get_or_create_port_node(ancestors.front(), pair.second);
    // A node that already stands for another routing element would lose that element's edges.
    HSSI_ASSERT(port_rr_node->gid() == FPP_NO_GID);
    // From now on rr_node_of returns the port's node for this element, so add_fanout hangs the
    // element's outgoing edges straight on the port.
    port_rr_node->set_payload(static_cast<int>(re_gid));
    return;
  }
  // Rotation or several ancestors need a node between port and routing. With three ancestors,
  // three port nodes each get an edge to this one node; create_output_crossbars can later place
  // those edges behind a crossbar.
  FPP_RR_NODE* re_node = create_or_get_rr_node(re_gid, nullptr, FPP_NULL);
  for (FPP_LOCATION* ancestor : ancestors) get_or_create_port_node(ancestor, pair.second)->add_fanout(re_node);
}

// Both nodes must exist already: an edge to an element without a node is dropped and not
// remembered, so adding that node later does not bring it back. Duplicates are not checked here.
void HSSI_FPP_DEVICE_BUILDER_IF::add_fanout(uint32_t src_re_gid, uint32_t dst_re_gid) {
  FPP_RR_NODE* src = rr_node_of(src_re_gid);
  FPP_RR_NODE* dst = rr_node_of(dst_re_gid);
  if (src != nullptr && dst != nullptr) src->add_fanout(dst);
}

// ---------------------------------------------------------------------------------------------
// The core side (RW mode)

void HSSI_FPP_DEVICE_BUILDER_IF::create_pld_interface() {
  // Must run before the methods that link to the core, since they do nothing while the interface
  // location or its input node is null. It needs a module; without one the assertion fires.
  HSSI_ASSERT(m_module != NULL);
  const FPP_SYMBOL type = m_common_symbols->HSSI_PLD_INTERFACE;
  m_pld_interface_location = m_module->create_location(type, type.text(), true);
  m_pld_interface_location->set_exact_coordinate(0, 0, 0);
  m_hssi_to_pld_in_node = FPP_RR_NODE::create(m_pld_interface_location, m_common_symbols->HSSI_TO_PLD_IN);
  // Many transceiver outputs may end in this one node at the same time, so its capacity must not
  // limit the router.
  m_hssi_to_pld_in_node->set_capacity(INT_MAX);
}

// Offers the core as a driver of an input port. Elements that share a port share a crossbar, and
// each call adds a numbered source pin on the core's location. For three calls with one port the
// sources are 0, 1 and 2 and the crossbar's capacity ends at 3; any source can then reach any of
// the three elements.
void HSSI_FPP_DEVICE_BUILDER_IF::create_pld_to_hssi_input(uint32_t re_gid, const HINF_ELEMENT_IPORT_INFO& iport) {
  if (m_pld_interface_location == nullptr) return;
  FPP_RR_NODE* re_node = rr_node_of(re_gid);
  if (re_node == nullptr) return;
  // One crossbar per shared input port; the k-th core-driven element that shares it adds source k.
  FPP_RR_NODE* pld_to_hssi_crossbar_rr_node = nullptr;
  int source = 0;
  auto it = m_pld_to_hssi_crossbars.find(iport);
  if (it == m_pld_to_hssi_crossbars.end()) {
    pld_to_hssi_crossbar_rr_node = FPP_RR_NODE::create(
        m_fpp_device, stl_sprintf("PLD_TO_HSSI_OUT-%s-%s-%d-crossbar", dstr_get_debug_string(iport.element),
                                  DBS_TRANSLATOR::get_iport_type_name(iport.port_type), iport.index));
    // The capacity doubles as the count of sources so far. A new node must start at 1, matching
    // source 0, or the numbers taken from it below would be off.
    HSSI_ASSERT(pld_to_hssi_crossbar_rr_node->capacity() == 1);
    m_pld_to_hssi_crossbars.emplace(iport, pld_to_hssi_crossbar_rr_node);
  } else {
    pld_to_hssi_crossbar_rr_node = it->second;
    // Read before the increase: capacity 2 means sources 0 and 1 exist, so this one is number 2
    // and the capacity becomes 3.
    source = pld_to_hssi_crossbar_rr_node->capacity();
    pld_to_hssi_crossbar_rr_node->set_capacity(source + 1);
  }
  // The symbol joins the port and the source number, which gives each source its own pin on the
  // core's location.
  FPP_RR_NODE* source_node = FPP_RR_NODE::create(m_pld_interface_location, m_symbol_table->lookup_pld_to_hssi_out(iport, source));
  source_node->add_fanout(pld_to_hssi_crossbar_rr_node);
  pld_to_hssi_crossbar_rr_node->add_fanout(re_node);
}

// Elements with the same output port end in one shared pin on the core's location, unlike the
// numbered sources of the input direction. Its capacity is unlimited in effect, because several
// elements may drive it at once.
void HSSI_FPP_DEVICE_BUILDER_IF::create_hssi_to_pld_output(uint32_t re_gid, const HINF_ELEMENT_OPORT_INFO& oport) {
  if (m_pld_interface_location == nullptr) return;
  FPP_RR_NODE* re_node = rr_node_of(re_gid);
  if (re_node == nullptr) return;
  // The null placeholder allows one map search for both cases; it is replaced at once when the key
  // is new, so the edge below gets a real node.
  auto [it, inserted] = m_hssi_to_pld_nodes.try_emplace(oport, nullptr);
  if (inserted) {
    it->second = FPP_RR_NODE::create(m_pld_interface_location, m_symbol_table->lookup_hssi_to_pld_in(oport));
    it->second->set_capacity(INT_MAX);
  }
  re_node->add_fanout(it->second);
}

// Joins the core's general input, which names no particular output port. Without
// create_pld_interface that node is null and no edge is made.
void HSSI_FPP_DEVICE_BUILDER_IF::connect_to_pld_interface(uint32_t re_gid) {
  FPP_RR_NODE* re_node = rr_node_of(re_gid);
  if (m_hssi_to_pld_in_node != nullptr && re_node != nullptr) re_node->add_fanout(m_hssi_to_pld_in_node);
}

// Uses the device's own core routing node, so it works without a module and without the core
// interface location. The configuration switch turns these edges off altogether.
void HSSI_FPP_DEVICE_BUILDER_IF::connect_to_core_routing(uint32_t re_gid) {
  if (!m_enable_core_routing_node) return;
  FPP_RR_NODE* re_node = rr_node_of(re_gid);
  FPP_RR_NODE* core_routing = m_fpp_device->core_routing_node();
  if (re_node != nullptr && core_routing != nullptr) re_node->add_fanout(core_routing);
}

// One edge between two blocks stands for their whole bundle instead of an edge per bit. It may be
// called once for each bit: the port nodes are reused and has_fanout keeps the edge single.
void HSSI_FPP_DEVICE_BUILDER_IF::create_logical_bundle_link(uint32_t src_block_gid, uint32_t dst_block_gid) {
  FPP_LOCATION* src_location = location_of(src_block_gid);
  FPP_LOCATION* dst_location = location_of(dst_block_gid);
  if (src_location == nullptr || dst_location == nullptr) return;
  FPP_RR_NODE* src_node = get_or_create_port_node(src_location, m_common_symbols->HSSI_OPORT_LOGICAL_BUNDLE);
  FPP_RR_NODE* dst_node = dst_location->rr_node(m_common_symbols->HSSI_IPORT_LOGICAL_BUNDLE);
  // Looked up by hand so that the capacity is set when the node is made. Bundles from several
  // source blocks may arrive at it, hence the large value.
  if (dst_node == nullptr) {
    dst_node = FPP_RR_NODE::create(dst_location, m_common_symbols->HSSI_IPORT_LOGICAL_BUNDLE);
    dst_node->set_capacity(INT_MAX);
  }
  if (!has_fanout(src_node, dst_node)) src_node->add_fanout(dst_node);
}

// ---------------------------------------------------------------------------------------------
// Output crossbars

void HSSI_FPP_DEVICE_BUILDER_IF::create_output_crossbars() {
  // Run this after the routing edges and the cluster locations are in place. The crossbar copies
  // the port nodes' edges as they are now, and a cluster type that has no location yet yields no
  // crossbar.
  int crossbar_count = 0;
  for (auto oport_rotation_info_iter = m_device_data->get_oport_rotation_infos().begin();
       oport_rotation_info_iter != m_device_data->get_oport_rotation_infos().end(); ++oport_rotation_info_iter) {
    const std::vector<HINF_ELEMENT_OPORT_INFO>& oports = oport_rotation_info_iter->m_oports;
    // A group of a cluster type rotates across the cluster's blocks through a crossbar; a group
    // without one only gets its port nodes on the locations of its first port's element.
    const bool with_crossbar = oport_rotation_info_iter->cluster_type != HINF_CLUSTER_TYPE_NONE;
    FPP_SYMBOL location_type;
    if (with_crossbar) {
      location_type = m_symbol_table->lookup(oport_rotation_info_iter->cluster_type);
    } else {
      // Without a cluster type the first port's element decides the location type, so the group
      // must not be empty.
      HSSI_ASSERT(!(oport_rotation_info_iter->m_oports.empty()));
      location_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(oports.front().element);
    }
    if (!location_type) continue;  // the null type names no location
    for (FPP_LOCATION* location : m_fpp_device->get_locations(location_type)) {
      FPP_RR_NODE* crossbar = nullptr;
      if (with_crossbar) {
        crossbar = FPP_RR_NODE::create(m_fpp_device, stl_sprintf("%s_output_crossbar_%d", location->cname(), crossbar_count));
        ++crossbar_count;
        // As many signals may cross as the group has ports.
        crossbar->set_capacity(static_cast<int>(oports.size()));
        crossbar->add_attribute(m_common_symbols->HSSI_NO_ROTATE_OPORT);
      }
      for (const HINF_ELEMENT_OPORT_INFO& oport : oports) {
        const FPP_SYMBOL_PAIR pair = oport_symbol_pair(oport.element, oport.port_type, oport.index);
        // The ports may belong to different blocks in the cluster, so the search goes down from
        // the cluster location to those of the type that carries the port.
        for (FPP_LOCATION* descendant : location->descendants(pair.first)) {
          FPP_RR_NODE* port_node = get_or_create_port_node(descendant, pair.second);
          // A port node joined already (two group ports with one symbol) would feed the crossbar
          // back into itself.
          if (crossbar == nullptr || has_fanout(port_node, crossbar)) continue;
          // With ports A feeding x and B feeding y, the crossbar ends up feeding x and y, so A
          // reaches y through it while keeping its direct edge to x. The edges are taken before
          // the port joins the crossbar; in the other order the crossbar would become its own
          // target.
          const std::vector<FPP_RR_NODE*> fanouts = port_node->fanout();
          for (FPP_RR_NODE* fanout : fanouts) crossbar->add_fanout(fanout);
          port_node->add_fanout(crossbar);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Cluster locations

void HSSI_FPP_DEVICE_BUILDER_IF::create_cluster_location(const HINF_CLUSTER_INFO& cluster_info) {
  // Finds the pairs of blocks joined by the cluster type's connections, by tracing output ports
  // through the routing graph to input ports, and puts each pair under one cluster location.
  // Sibling blocks and pad counts follow, as both need the finished pairs. Block locations must
  // exist before this.
  const FPP_SYMBOL cluster_type = m_symbol_table->lookup(cluster_info.type);
  DEV_DIE_INFO* die = die_info();
  const HSSI_ROUTING_GRAPH& graph = m_device_info->get_routing_graph();
  HSSI_ROUTING_GRAPH_VISITED_SET visited_set(graph);
  std::vector<uint32_t> dst_re_gids;
  // Names restart for every cluster type: a new location is "<type>_<counter>".
  int counter = 0;
  std::vector<DEV_ELEMENT_ENUM> sibling_elements;

  // A block qualifies as one end of a connection when it is of the element, enabled and placed.
  auto block_location = [&](uint32_t block_gid, DEV_ELEMENT_ENUM element) -> FPP_LOCATION* {
    // Disabled blocks and blocks without a location are dropped here, so a partly usable device
    // gives smaller clusters or none.
    if (element_of_gid(block_gid) != element || !die->is_global_id_enabled(static_cast<int>(block_gid))) return nullptr;
    return location_of(block_gid);
  };

  // Every connection starts at bit 0 of an output port: its records are listed once by port type
  // rather than every record read again for each connection.
  if (m_bit0_oport_records.empty()) {
    // The list is kept for later cluster types and holds pointers into the device information's
    // records, which must therefore stay in place while this object is used.
    for (const HSSI_PORT_RECORD& oport_record : m_device_info->get_oport_records()) {
      if (oport_record.m_index == 0) m_bit0_oport_records[oport_record.get_oport_type()].push_back(&oport_record);
    }
  }
  for (const HINF_CLUSTER_CONNECTION& connection : cluster_info.connections) {
    const FPP_SYMBOL src_parent_type = m_symbol_table->lookup(connection.src_parent_type);
    const FPP_SYMBOL dst_parent_type = m_symbol_table->lookup(connection.dst_parent_type);
    const auto records = m_bit0_oport_records.find(connection.src_oport);
    const std::size_t record_count = records == m_bit0_oport_records.end() ? 0 : records->second.size();
    for (std::size_t r = 0; r < record_count; ++r) {
      const HSSI_PORT_RECORD& oport_record = *records->second[r];
      FPP_LOCATION* src_location = block_location(oport_record.m_blk_gid, connection.src_element);
      if (src_location == nullptr) continue;
      // Both containers are reused between searches to save allocation. Left uncleared, targets of
      // the previous output would be paired with this source block.
      visited_set.clear();
      dst_re_gids.clear();
      graph.find_fanout_re_gids(&dst_re_gids, oport_record.m_re_gid, HSSI_RG_IPORT_RE, &visited_set);
      for (uint32_t dst_re_gid : dst_re_gids) {
        const HSSI_PORT_RECORD* iport_record = m_device_info->find_iport_record(dst_re_gid);
        // Bit 0 stands for the whole port: an eight-bit bus between two blocks gives one pairing,
        // not eight.
        if (iport_record == nullptr || iport_record->get_iport_type() != connection.dst_iport || iport_record->m_index != 0) continue;
        FPP_LOCATION* dst_location = block_location(iport_record->m_blk_gid, connection.dst_element);
        if (dst_location == nullptr) continue;
        bool created = false;
        clustered_location_rule(cluster_type, src_location, dst_location, counter, src_parent_type, dst_parent_type, created);
        // The number moves on only when a location was made. If the first pair makes "<type>_0"
        // and the second extends it, the next new location is "<type>_1", without a gap.
        if (created) ++counter;
      }
    }
    // An end without a parent type joins the cluster as a bare block, so blocks of its element are
    // candidates for adoption. An end with a parent type is expected to come in through that
    // parent, and this connection does not list its element.
    if (connection.src_parent_type == HINF_CLUSTER_TYPE_NONE) sibling_elements.push_back(connection.src_element);
    if (connection.dst_parent_type == HINF_CLUSTER_TYPE_NONE) sibling_elements.push_back(connection.dst_element);
  }

  if (!m_skip_sibling_blocks) {
    // adopt_sibling_blocks uses a binary search on this list, which fails without the sort.
    std::sort(sibling_elements.begin(), sibling_elements.end());
    sibling_elements.erase(std::unique(sibling_elements.begin(), sibling_elements.end()), sibling_elements.end());
    adopt_sibling_blocks(cluster_type, sibling_elements);
  }
  // Comes last because adopted siblings can bring further pads under the cluster, and these must
  // be counted too.
  if (m_add_bonded_io_pad_resources) add_bonded_io_pad_resources(cluster_type);
}

void HSSI_FPP_DEVICE_BUILDER_IF::clustered_location_rule(FPP_SYMBOL common_ancestor_cluster_type, FPP_LOCATION* first_loc,
                                                               FPP_LOCATION* second_loc, int index, FPP_SYMBOL first_parent_type,
                                                               FPP_SYMBOL second_parent_type, bool& created) {
  if (m_module != nullptr) {
    m_module->create_clustered_location(common_ancestor_cluster_type, first_loc, second_loc, index, first_parent_type, second_parent_type,
                                        created);
    return;
  }
  own_clustered_location_rule(common_ancestor_cluster_type, first_loc, second_loc, index, first_parent_type, second_parent_type, created);
}

// The adapter's own form of the rule: put both blocks (or their parent-type ancestors) under one
// location of the cluster type, making it when neither has one, extending it when one has.
void HSSI_FPP_DEVICE_BUILDER_IF::own_clustered_location_rule(FPP_SYMBOL common_ancestor_cluster_type, FPP_LOCATION* first_loc,
                                                           FPP_LOCATION* second_loc, int index, FPP_SYMBOL first_parent_type,
                                                           FPP_SYMBOL second_parent_type, bool& created) {
  // Four cases follow from which block already has a cluster of this type: neither makes one,
  // either one alone extends it with the other block, and both must agree on it. Only the first
  // case sets created, which moves the caller's counter on.
  HSSI_ASSERT(common_ancestor_cluster_type != FPP_NULL);
  HSSI_ASSERT(first_loc);
  HSSI_ASSERT(second_loc);
  created = false;

  // Each block joins through its single ancestor of its parent type, when it has one.
  FPP_LOCATION* first_child = first_loc;
  // A block in a smaller cluster brings that whole cluster along instead of being pulled out of
  // it. If it has no ancestor of the parent type, the block itself joins.
  if (first_parent_type) {
    std::vector<FPP_LOCATION*> first_parent_locs;
    first_loc->get_ancestors_with_type(first_parent_type, first_parent_locs);
    HSSI_ASSERT(first_parent_locs.size() <= 1);
    if (!first_parent_locs.empty()) first_child = first_parent_locs.front();
  }
  FPP_LOCATION* second_child = second_loc;
  if (second_parent_type) {
    std::vector<FPP_LOCATION*> second_parent_locs;
    second_loc->get_ancestors_with_type(second_parent_type, second_parent_locs);
    HSSI_ASSERT(second_parent_locs.size() <= 1);
    if (!second_parent_locs.empty()) second_child = second_parent_locs.front();
  }

  std::vector<FPP_LOCATION*> first_ancestors;
  std::vector<FPP_LOCATION*> second_ancestors;
  // The search starts at the blocks, not at the children chosen above, so a cluster that holds a
  // block through its parent is found as well.
  first_loc->get_ancestors_with_type(common_ancestor_cluster_type, first_ancestors);
  second_loc->get_ancestors_with_type(common_ancestor_cluster_type, second_ancestors);

  if (first_ancestors.empty() && second_ancestors.empty()) {
    FPP_LOCATION* ancestor_loc =
        FPP_LOCATION::create(m_fpp_device, stl_sprintf("%s_%d", common_ancestor_cluster_type.text().c_str(), index), common_ancestor_cluster_type);
    HSSI_ASSERT(ancestor_loc != NULL);
    // A new cluster allows mergeable cells when both members do, whatever the relaxation setting
    // says; that setting matters only when a cluster is extended.
    ancestor_loc->allow_mergable_cells(first_child->allows_mergable_cells() && second_child->allows_mergable_cells());
    ancestor_loc->add_child(first_child);
    ancestor_loc->add_child(second_child);
    // Called with both first members in place. Members that join later through
    // add_child_with_merge_rule do not cause another call.
    PCC_MODULE::set_cluster_coordinate(ancestor_loc);
    created = true;
  } else if (second_ancestors.empty()) {
    for (FPP_LOCATION* ancestor : first_ancestors) add_child_with_merge_rule(ancestor, second_child);
  } else if (first_ancestors.empty()) {
    for (FPP_LOCATION* ancestor : second_ancestors) add_child_with_merge_rule(ancestor, first_child);
  } else {
    // Nothing is added here: blocks joined by a second connection of the type normally share a
    // cluster already. Two separate clusters are not merged; a cluster of the first block that the
    // second lacks is an internal error.
    for (FPP_LOCATION* ancestor : first_ancestors) {
      HSSI_CHECK(std::find(second_ancestors.begin(), second_ancestors.end(), ancestor) != second_ancestors.end(),
                 "Non-matching Parents for blocks to be clustered");
    }
  }
}

// Unless merging restrictions are relaxed, a cluster that takes in a block forbidding mergeable
// cells forbids them too.
void HSSI_FPP_DEVICE_BUILDER_IF::add_child_with_merge_rule(FPP_LOCATION* ancestor, FPP_LOCATION* location) {
  // The permission can only be withdrawn here, not granted again: a cluster that forbids mergeable
  // cells still does so after a permissive block joins. With restrictions relaxed the flag is left
  // alone.
  if (!relax_merging_restrictions() && (!ancestor->allows_mergable_cells() || !location->allows_mergable_cells())) {
    ancestor->allow_mergable_cells(false);
  }
  ancestor->add_child(location);
}

// A cluster location also takes in the blocks of the listed elements that share a device parent
// block with one of its leaf blocks and belong to no cluster of its type yet.
void HSSI_FPP_DEVICE_BUILDER_IF::adopt_sibling_blocks(FPP_SYMBOL cluster_type, const std::vector<DEV_ELEMENT_ENUM>& sibling_elements) {
  HSSI_ASSERT(cluster_type != FPP_NULL);
  DEV_DIE_INFO* die = die_info();
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = m_device_info->get_block_hierarchy_info();
  std::vector<int> parent_blocks;
  for (FPP_LOCATION* cluster : m_fpp_device->get_locations(cluster_type)) {
    HSSI_ASSERT(cluster != NULL);
    // A copy is needed because add_child below extends this cluster while the loop is running.
    const std::vector<FPP_LOCATION*> children = cluster->children();
    // Leaves of one parent block share their siblings: after the first leaf's pass every sibling
    // is in this cluster, in another of its type, or not taken, so a second pass adds nothing.
    parent_blocks.clear();
    for (const FPP_LOCATION* child : children) {
      // Nested clusters and locations that carry no device id have no parent block to look up, so
      // only plain blocks directly under the cluster lead to siblings.
      if (!child->children().empty() || child->payload() == FPP_NO_GID) continue;
      const int parent_block = hierarchy->get_parent(child->payload());
      if (parent_block == DEV_ILLEGAL_GLOBAL_ID) continue;
      if (std::find(parent_blocks.begin(), parent_blocks.end(), parent_block) != parent_blocks.end()) continue;
      parent_blocks.push_back(parent_block);
      // Walks all children of the parent block, including the leaf it started from; the ancestor
      // test below then rejects that leaf as already clustered.
      for (int block = hierarchy->get_first_child(parent_block); block != DEV_ILLEGAL_GLOBAL_ID; block = hierarchy->get_next_sibling(block)) {
        if (!die->is_global_id_enabled(block)) continue;
        const DEV_ELEMENT_ENUM element = element_of_gid(static_cast<uint32_t>(block));
        if (element == DEV_ELEMENT_INVALID || !std::binary_search(sibling_elements.begin(), sibling_elements.end(), element)) continue;
        FPP_LOCATION* block_location = m_fpp_device->get_location_by_payload(block);
        // Each block goes to one cluster of a type at most. If two clusters have leaves under the
        // same parent block, the one visited first takes the free siblings and the second finds
        // them taken.
        if (block_location != nullptr && block_location->ancestor(cluster->type()) == nullptr) cluster->add_child(block_location);
      }
    }
  }
}

// Each cluster location with bonded pads among its pad descendants offers their count.
void HSSI_FPP_DEVICE_BUILDER_IF::add_bonded_io_pad_resources(FPP_SYMBOL cluster_type) {
  // Pad information may be null; no pad then counts as bonded and no cluster gets the resource.
  const DEV_PAD_INFO* pad_info = m_device_info->get_pad_info();
  for (FPP_LOCATION* cluster : m_fpp_device->get_locations(cluster_type)) {
    int bonded_pads = 0;
    for (const FPP_LOCATION* pad_location : cluster->descendants(m_common_symbols->IO_PAD)) {
      const DEV_PAD* pad = pad_info != nullptr ? pad_info->get_pad_by_global_id(pad_location->payload()) : nullptr;
      // The flag's value is read only when the pad has one; a pad without it counts as not bonded.
      // A cluster with eight pads of which six are bonded offers 6.
      if (pad != nullptr && pad->is_valid_bool_enum(DEV_PAD_BOOL_BONDED) && pad->get_bool_data(DEV_PAD_BOOL_BONDED)) ++bonded_pads;
    }
    // A cluster without bonded pads gets no resource at all instead of one with the amount 0.
    if (bonded_pads > 0) {
      cluster->add_resource(FPP_RESOURCE::create_simple(m_common_symbols->HSSI_BONDED_IO_PADS, FPP_NULL, bonded_pads, 1), true);
    }
  }
}
