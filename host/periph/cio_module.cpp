#include "host/periph/cio_module.h"

#include "host/assign/acf_variable_type.h"
#include "host/assign/dloc.h"
#include "host/assign/hdb.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/periph/cclk.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "host/pcc/pflow_env.h"

namespace {

constexpr DEV_ELEMENT_ENUM k_core_clock_buffer = static_cast<DEV_ELEMENT_ENUM>(518);
// The enumerated parameter of a core clock buffer or mux that names its clock type
// (CDB_CLKBUF_CLOCK_TYPE_ENUM).
constexpr int k_clock_type_parameter = 41;

// A pad assigned to a pin that the part has but the placer cannot use.
constexpr uint32_t k_unusable_pin_msg_id = 170110u;
const uint32_t k_cio_msg_ids[] = {k_unusable_pin_msg_id};
const MSG_POST_TYPE k_cio_msg_types[] = {MSG_POST_TYPE_ERROR};
const MSG_ID_REGISTRAR k_cio_msg_registrar(k_cio_msg_ids, k_cio_msg_types, 1);

// The port's node of the location: the one it has, else a new one.
FPP_RR_NODE* port_node(FPP_DEVICE* device, FPP_LOCATION* location, FPP_SYMBOL port) {
  FPP_RR_NODE* node = location->rr_node(port);
  return node != nullptr ? node : device->create_rr_node(location, port);
}

// The I/O standards a pin group's pins take, as placement symbols of their debug strings: the
// device's list, else every standard the stand-in names (a device without lists restricts nothing).
std::vector<FPP_SYMBOL> io_standards_of(const DEV_DIE_INFO* die, int group) {
  std::vector<FPP_SYMBOL> out;
  if (!die->can_give_string_data(group, DEV_DIE_STRING_IO_STANDARDS)) {
    for (DEV_IO_STANDARD_ENUM s : {DEV_IO_STANDARD_LVCMOS_1_8V, DEV_IO_STANDARD_LVDS, DEV_IO_STANDARD_HCSL, DEV_IO_STANDARD_HSSI_DIFFERENTIAL_IO}) {
      out.push_back(FPP_SYMBOL::use(dstr_get_debug_string(s)));
    }
    return out;
  }
  const std::string list = die->get_string_data(group, DEV_DIE_STRING_IO_STANDARDS);
  for (std::size_t begin = 0; begin <= list.size();) {
    const std::size_t end = std::min(list.find(',', begin), list.size());
    if (end > begin) out.push_back(FPP_SYMBOL::use(list.substr(begin, end - begin)));
    begin = end + 1;
  }
  return out;
}

// A pin group's own wiring between its pads and buffers, which the transceiver routing does not
// model (its ends are no transceiver ports): the k-th pad's output 116 into bit k of the input
// buffer's input 10, bit k of the output buffer's output 114 into the k-th pad's input 2101.
void wire_pin_group(FPP_DEVICE* device, FPP_LOCATION* ibuf, FPP_LOCATION* obuf, const std::vector<FPP_LOCATION*>& pads) {
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  for (std::size_t k = 0; k < pads.size(); ++k) {
    FPP_LOCATION* pad = pads[k];
    const int bit = static_cast<int>(k);
    if (ibuf != nullptr) {
      device->connect(port_node(device, pad, translator->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(116), 0)),
                      port_node(device, ibuf, translator->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(10), bit)));
    }
    if (obuf != nullptr) {
      device->connect(port_node(device, obuf, translator->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(114), bit)),
                      port_node(device, pad, translator->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(2101), 0)));
    }
  }
}

// The routing element of bit 0 of the block's port of the kind and type, or -1.
int port_re(const DYGR_PLACE_INFO* place, const DYGR_ROUTE_INFO* route, int gid, DYGR_PORT_KIND kind, int type) {
  const DYGR_PLACE_BLOCK* block = place->get_block(gid);
  if (route == nullptr || block == nullptr || block->implementation == nullptr) return -1;
  for (const DYGR_BLK_PORT_INFO& port : block->implementation->get_port_info_list()) {
    if (port.get_type() != kind || port.get_port_type_index() != type || port.get_route_type(0) != DYGR_ROUTE_TYPE_ROUTED) continue;
    return route->get_global_id(port.get_element(), block->x + port.get_x_offset(0), block->y + port.get_y_offset(0), block->sub_location,
                                port.get_element_base_index());
  }
  return -1;
}

// The periphery clock side of a KOLVANEV device: each enabled core clock buffer gets its location
// and its clock input's node, which carries the input's routing element, so that the transceiver
// module's routing to the clock buffers ends at it. Its clock output's node fans into the nodes of
// the routing elements that the output drives (the strip's clock network), which the transceiver
// module's routing from that network then extends to the transceiver clock inputs.
template <class LOCATED>
void add_clock_buffer_inputs(FPP_DEVICE* device, const DEV_DIE_INFO* die, LOCATED&& located) {
  const DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
  const DYGR_ROUTE_INFO* route = die->get_dygr_die_info()->route_info_data();
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  const FPP_SYMBOL type = translator->dev_element_enum_to_symbol(k_core_clock_buffer);
  const FPP_SYMBOL clock_in = translator->iport_enum_to_symbol(DB_IPORT_CLKBUF_IN, 0);
  const FPP_SYMBOL clock_out = translator->oport_enum_to_symbol(DB_OPORT_CLKBUF_OUT, 0);
  for (int i = 0; i < place->get_num_element(k_core_clock_buffer); ++i) {
    const int buffer = place->get_global_id(k_core_clock_buffer, i);
    if (!die->is_global_id_enabled(buffer)) continue;
    const int re = port_re(place, route, buffer, DYGR_PORT_INPUT, DB_IPORT_CLKBUF_IN);
    if (re == DEV_ILLEGAL_GLOBAL_ID) continue;
    FPP_LOCATION* location = located(buffer, type);
    if (location->rr_node(clock_in) == nullptr && device->get_rr_node_by_payload(re) == nullptr) device->create_rr_node(location, clock_in, re);
    const int out_re = port_re(place, route, buffer, DYGR_PORT_OUTPUT, DB_OPORT_CLKBUF_OUT);
    if (out_re == DEV_ILLEGAL_GLOBAL_ID || location->rr_node(clock_out) != nullptr || device->get_rr_node_by_payload(out_re) != nullptr) continue;
    FPP_RR_NODE* out = device->create_rr_node(location, clock_out, out_re);
    const DYGR_ROUTE_RECORD record = route->get_route_record(out_re);
    for (uint32_t f = 0; f < record.get_num_fanouts(); ++f) {
      const int next = static_cast<int>(record.get_fanout_gid(f));
      FPP_RR_NODE* node = device->get_rr_node_by_payload(next);
      if (node == nullptr) {
        node = FPP_RR_NODE::create(device);
        node->set_payload(next);
        node->set_name(die->get_name(next));
        const DYGR_LOCATION driver = route->get_driver_location(next, false);
        node->set_coords(driver.x, driver.y, driver.sub_position);
      }
      out->add_fanout(node);
    }
  }
}

}  // namespace

int CIO_PERIPH_MODULE::create_device(FPP_DEVICE* device, const DEV_DEVICE* dev_device) {
  const FPP_SYMBOL io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
  const DEV_DIE_INFO* die = dev_device != nullptr ? dev_device->get_die_info() : nullptr;
  if (device == nullptr || die == nullptr || die->get_dygr_die_info() == nullptr) return 0;
  const DYGR_PLACE_INFO* place = die->get_dygr_die_info()->get_place_info();
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place->get_hierarchy_info();
  const DYGR_ROUTE_INFO* route = die->get_dygr_die_info()->route_info_data();
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  const FPP_SYMBOL hssi = FPP_SYMBOL::use("HSSI");
  const FPP_SYMBOL gpio = FPP_SYMBOL::use("GPIO");
  // What a pin offers, as placement messages name it to a user.
  pcc_register_user_description(gpio, "general-purpose I/O");
  pcc_register_user_description(hssi, "transceiver I/O");
  const FPP_SYMBOL diff_io_in = FPP_SYMBOL::use("DIFF_IO_IN");
  const FPP_SYMBOL diff_io_out = FPP_SYMBOL::use("DIFF_IO_OUT");
  const FPP_SYMBOL negative_pad = FPP_SYMBOL::use("NEGATIVE_PAD");
  const FPP_SYMBOL iostd = FPP_SYMBOL::use("IOSTD");
  // The block's location: the one it has, else a new one of the type given.
  auto located = [&](int gid, FPP_SYMBOL type) {
    FPP_LOCATION* location = device->get_location_by_payload(gid);
    if (location == nullptr) {
      const DYGR_PLACE_BLOCK* block = place->get_block(gid);
      location = device->create_location(type, die->get_name(gid), gid);
      location->set_exact_coordinate(block->x, block->y, block->sub_location);
    }
    return location;
  };

  int made = 0;
  const int groups = place->get_num_element(DEV_ELEMENT_IO_PIN_GROUP);
  for (int i = 0; i < groups; ++i) {
    const int group = place->get_global_id(DEV_ELEMENT_IO_PIN_GROUP, i);
    if (!die->is_global_id_enabled(group)) continue;
    FPP_LOCATION* cluster = located(group, io_cluster);
    if (cluster->type() != io_cluster) continue;
    ++made;
    std::vector<FPP_LOCATION*> pads;
    FPP_LOCATION* ibuf = nullptr;
    FPP_LOCATION* obuf = nullptr;
    for (int block = hierarchy->get_first_child(group); block != DEV_ILLEGAL_GLOBAL_ID; block = hierarchy->get_next_sibling(block)) {
      if (!die->is_global_id_enabled(block)) continue;
      const DEV_ELEMENT_ENUM element = place->get_block(block)->element;
      FPP_LOCATION* location = located(block, translator->dev_element_enum_to_symbol(element));
      cluster->add_child(location);
      if (element == DEV_ELEMENT_IO_PAD) pads.push_back(location);
      if (element == DEV_ELEMENT_IO_INPUT_BUFFER && ibuf == nullptr) ibuf = location;
      if (element == DEV_ELEMENT_IO_OUTPUT_BUFFER && obuf == nullptr) obuf = location;
    }
    const bool in_strip = hierarchy->find_parent(group, DEV_ELEMENT_HSSI_STRIP) != DEV_ILLEGAL_GLOBAL_ID;
    cluster->add_resource(in_strip ? hssi : gpio);
    cluster->add_resource(FPP_RESOURCE::create_option(iostd, io_standards_of(die, group), 1), true);
    wire_pin_group(device, ibuf, obuf, pads);
    // Outside the strips the I/O module owns the cluster's ports: where its input buffer's output
    // goes on into the device's routing (a hard IP's reset pin), that routing element's node is
    // the cluster's, so that a search of the routing back from its destination meets the cluster.
    if (!in_strip && ibuf != nullptr) {
      const int re = port_re(place, route, ibuf->payload(), DYGR_PORT_OUTPUT, 114);
      if (re != -1 && device->get_rr_node_by_payload(re) == nullptr) {
        device->create_rr_node(cluster, translator->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(114), 0), re);
      }
    }
    if (pads.size() == 2) {
      if (ibuf != nullptr) cluster->add_resource(diff_io_in);
      if (obuf != nullptr) cluster->add_resource(diff_io_out);
      pads[1]->add_resource(negative_pad);
    }
  }
  // The core clock muxes (CLKMUX_GROUP) that drive periphery clock inputs: a mux of the large
  // periphery clock network offers NOT_LARGE_PCLK, a low-power one nothing. The transceiver
  // module's device builder gives them their port nodes.
  const FPP_SYMBOL not_large_pclk = FPP_SYMBOL::use("NOT_LARGE_PCLK");
  for (int i = 0; i < place->get_num_element(DEV_ELEMENT_CLKMUX_GROUP); ++i) {
    const int mux = place->get_global_id(DEV_ELEMENT_CLKMUX_GROUP, i);
    if (!die->is_global_id_enabled(mux)) continue;
    FPP_LOCATION* location = located(mux, translator->dev_element_enum_to_symbol(DEV_ELEMENT_CLKMUX_GROUP));
    if (die->can_give_bool_data(mux, DEV_DIE_BOOL_LARGE_PERIPHERY_CLOCK) && die->get_bool_data(mux, DEV_DIE_BOOL_LARGE_PERIPHERY_CLOCK)) {
      location->add_resource(not_large_pclk);
    }
  }
  // A pad outside every pin group (a hard IP's reset pad) gets a location of its own.
  const FPP_SYMBOL io_pad = translator->dev_element_enum_to_symbol(DEV_ELEMENT_IO_PAD);
  const int pads = place->get_num_element(DEV_ELEMENT_IO_PAD);
  for (int i = 0; i < pads; ++i) {
    const int pad = place->get_global_id(DEV_ELEMENT_IO_PAD, i);
    if (die->is_global_id_enabled(pad) && hierarchy->find_parent(pad, DEV_ELEMENT_IO_PIN_GROUP) == DEV_ILLEGAL_GLOBAL_ID) located(pad, io_pad);
  }
  // On a KOLVANEV device, whose module models no reference-clock clusters, each enabled
  // reference-clock divider gets its location under an HSSI_REFCLK_CLUSTER location that also
  // holds the I/O clusters (with their pads) of the pin groups beside it, as a design's
  // reference-clock cluster holds its pad's I/O cluster and its divider.
  const DEV_BASIC_INFO* basic = dev_device->get_basic_info();
  if (basic != nullptr && DEV_FAMILY_MANAGER::get_base_family_enum(basic->get_family_enum()) == DEV_FAMILY_KOLVANEV) {
    add_clock_buffer_inputs(device, die, located);
    const FPP_SYMBOL refclk_cluster = FPP_SYMBOL::use("HSSI_REFCLK_CLUSTER");
    for (int i = 0; i < place->get_num_element(DEV_ELEMENT_HSSI_REFCLK_DIVIDER); ++i) {
      const int divider = place->get_global_id(DEV_ELEMENT_HSSI_REFCLK_DIVIDER, i);
      if (!die->is_global_id_enabled(divider) || device->get_location_by_payload(divider) != nullptr) continue;
      FPP_LOCATION* cluster = device->create_location(refclk_cluster, die->get_name(divider) + "~HSSI_REFCLK_CLUSTER", FPP_NO_GID);
      cluster->add_child(located(divider, translator->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_REFCLK_DIVIDER)));
      const int parent = hierarchy->get_parent(divider);
      for (int sibling = hierarchy->get_first_child(parent); sibling != DEV_ILLEGAL_GLOBAL_ID; sibling = hierarchy->get_next_sibling(sibling)) {
        if (place->get_block(sibling)->element != DEV_ELEMENT_IO_PIN_GROUP || !die->is_global_id_enabled(sibling)) continue;
        FPP_LOCATION* group = device->get_location_by_payload(sibling);
        if (group != nullptr && group->type() == io_cluster) cluster->add_child(group);
      }
    }
  }
  return made;
}

int CIO_PERIPH_MODULE::create_design(FPP_DESIGN* design, CDB_ATOM_NETLIST* netlist) {
  const FPP_SYMBOL io_cluster = FPP_SYMBOL::use("IO_CLUSTER");
  const FPP_SYMBOL gpio = FPP_SYMBOL::use("GPIO");
  const FPP_SYMBOL diff_io_in = FPP_SYMBOL::use("DIFF_IO_IN");
  const FPP_SYMBOL iostd = FPP_SYMBOL::use("IOSTD");
  FPP_SYMBOL::use("HSSI");
  if (design == nullptr || netlist == nullptr) return 0;
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  int made = 0;
  auto cell_of = [&](CDB_ATOM_NODE* atom) {
    if (FPP_CELL* cell = design->get_cell_by_payload(atom->get_id())) return cell;
    const FPP_SYMBOL type = translator->dev_element_enum_to_symbol(atom->get_default_dev_element());
    if (!type) return static_cast<FPP_CELL*>(nullptr);
    ++made;
    return design->create_cell(type, atom->get_string_hpath(), atom->get_id());
  };

  for (CDB_ATOM_NODE* pad : netlist->nodes(CDB_TRAVERSE)) {
    if (pad == nullptr || !pad->is_io_pad() || design->get_cell_by_payload(pad->get_id()) != nullptr) continue;
    std::vector<CDB_ATOM_NODE*> buffers;
    for (CDB_ATOM_OTERM* out : pad->get_oterms()) {
      for (CDB_ATOM_ITERM* in : out->iterm_fanout(CDB_TRAVERSE)) {
        if (in->get_atom()->is_io_ibuf()) buffers.push_back(in->get_atom());
      }
    }
    for (CDB_ATOM_ITERM* in : pad->get_iterms()) {
      CDB_ATOM_OTERM* src = in->get_source(CDB_TRAVERSE);
      if (src != nullptr && src->get_atom()->is_io_obuf()) buffers.push_back(src->get_atom());
    }
    FPP_CELL* pad_cell = cell_of(pad);
    if (pad_cell == nullptr) continue;
    FPP_CELL* cluster = nullptr;
    for (CDB_ATOM_NODE* buffer : buffers) {
      FPP_CELL* buffer_cell = design->get_cell_by_payload(buffer->get_id());
      if (buffer_cell != nullptr && buffer_cell->parent() != nullptr && buffer_cell->parent()->type() == io_cluster) {
        cluster = buffer_cell->parent();
        if (!cluster->has_requirement(diff_io_in, FPP_NULL)) cluster->add_requirement(FPP_REQUIREMENT(diff_io_in, FPP_NULL, 1, 0));
      }
    }
    if (cluster == nullptr) {
      cluster = design->create_cell(io_cluster, pad->get_string_hpath() + "~IO_CLUSTER");
      ++made;
      cluster->add_requirement(FPP_REQUIREMENT(gpio, FPP_NULL, 1, 0));
    }
    cluster->add_child(pad_cell);
    // The pad's I/O standard assignment: its pin group must take that standard. A standard the
    // stand-in does not name is left to the I/O module of the host.
    if (const HDB_OPTION* option = HDB_OPTION::generic_placement_resolution(pad->get_instance_name(), ACF_IO_STANDARD)) {
      const DEV_IO_STANDARD_ENUM standard = dstr_get_dev_io_standard_enum_by_user_text(option->get_value_str());
      const FPP_SYMBOL value = standard != DEV_IO_STANDARD_INVALID ? FPP_SYMBOL::use(dstr_get_debug_string(standard)) : FPP_NULL;
      if (value && !cluster->has_requirement(iostd, value)) cluster->add_requirement(FPP_REQUIREMENT(iostd, value, 1, 0));
    }
    for (CDB_ATOM_NODE* buffer : buffers) {
      FPP_CELL* buffer_cell = cell_of(buffer);
      if (buffer_cell != nullptr && buffer_cell->parent() == nullptr) cluster->add_child(buffer_cell);
    }
  }
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    if (atom != nullptr && atom->get_default_dev_element() == k_core_clock_buffer) cell_of(atom);
  }
  // A core clock mux whose clock type (parameter 41) is global must sit on the large periphery
  // clock network; any other takes the first mux that reaches its loads.
  const FPP_SYMBOL not_large_pclk = FPP_SYMBOL::use("NOT_LARGE_PCLK");
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    if (atom == nullptr || atom->get_default_dev_element() != DEV_ELEMENT_CLKMUX_GROUP) continue;
    FPP_CELL* cell = cell_of(atom);
    int clock_type = CDB_CLKBUF_CLOCK_TYPE_NONE;
    if (cell == nullptr || !cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(k_clock_type_parameter), &clock_type)) continue;
    if (clock_type == CDB_CLKBUF_CLOCK_TYPE_GLOBAL && !cell->has_requirement(not_large_pclk, FPP_NULL)) {
      cell->add_requirement(FPP_REQUIREMENT(not_large_pclk, FPP_NULL, 1, 0));
    }
  }
  // On a KOLVANEV design each reference-clock divider and the I/O clusters of the input buffers
  // that feed it form an HSSI_REFCLK_CLUSTER cell ("<divider>~HSSI_REFCLK_CLUSTER"): the
  // family's module clusters neither.
  const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
  const DEV_BASIC_INFO* basic = dev_device != nullptr ? dev_device->get_basic_info() : nullptr;
  if (basic != nullptr && DEV_FAMILY_MANAGER::get_base_family_enum(basic->get_family_enum()) == DEV_FAMILY_KOLVANEV) {
    const FPP_SYMBOL refclk_cluster = FPP_SYMBOL::use("HSSI_REFCLK_CLUSTER");
    for (CDB_ATOM_NODE* divider : netlist->nodes(CDB_TRAVERSE)) {
      if (divider == nullptr || divider->get_default_dev_element() != DEV_ELEMENT_HSSI_REFCLK_DIVIDER) continue;
      FPP_CELL* divider_cell = cell_of(divider);
      if (divider_cell == nullptr || divider_cell->parent() != nullptr) continue;
      FPP_CELL* cluster = design->create_cell(refclk_cluster, divider->get_string_hpath() + "~HSSI_REFCLK_CLUSTER");
      ++made;
      for (CDB_ATOM_ITERM* in : divider->get_iterms()) {
        CDB_ATOM_OTERM* src = in->get_source(CDB_TRAVERSE);
        if (src == nullptr || !src->get_atom()->is_io_ibuf()) continue;
        FPP_CELL* buffer_cell = design->get_cell_by_payload(src->get_atom()->get_id());
        FPP_CELL* io = buffer_cell != nullptr ? buffer_cell->parent() : nullptr;
        if (io != nullptr && io->type() == io_cluster && io->parent() == nullptr) cluster->add_child(io);
      }
      cluster->add_child(divider_cell);
    }
  }
  return made;
}

int CIO_PERIPH_MODULE::place_assigned_pads(FPP_DESIGN* design, FPP_DEVICE* device) {
  const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
  if (design == nullptr || device == nullptr || dev_device == nullptr || dev_device->get_part_info() == nullptr) return 0;
  const DLOC_TRANSLATOR* pins = dloc_get_translator(dev_device->get_part_info()->get_part());
  const FPP_SYMBOL io_pad = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_IO_PAD);
  const CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  int placed = 0;
  for (FPP_CELL* cell : design->get_cells(io_pad)) {
    const CDB_ATOM_NODE* atom = netlist != nullptr && cell->payload() != FPP_NO_PAYLOAD ? netlist->find_atom(static_cast<CDB_ATOM_ID>(cell->payload())) : nullptr;
    if (atom == nullptr || cell->location() != nullptr) continue;
    const HDB_OPTION* option = HDB_OPTION::generic_placement_resolution(atom->get_instance_name(), ACF_LOCATION, false, 1);
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
    int gid = -1;
    if (option == nullptr || !pins->parse(option->get_value_str(), &element, &gid)) continue;
    FPP_LOCATION* location = device->get_location_by_payload(gid);
    if (location == nullptr || location->type() != io_pad) {
      // The pin exists but has no pad location (a disabled channel's pin): placing the pad
      // anywhere else would drop the user's assignment without a word.
      MSG_E message(nullptr);
      message.fill_args("Cannot place %1!s! on pin %2!s!: the pin is not usable on part %3!s!/ECIO_UNUSABLE_PIN_ASSIGNMENT",
                        atom->get_instance_name()->get_string_hpath().c_str(), option->get_value_str().c_str(), dev_device->get_name().c_str());
      message.set_id(k_unusable_pin_msg_id);
      message.post();
      continue;
    }
    cell->place(location);
    ++placed;
  }
  return placed;
}
