/*
 * Renders a device as text by passing one string by reference through a chain of helpers, which
 * append to it in a fixed section order. The entry function writes the device line, then counts,
 * grid and voltages, and calls the die, pad and family-table helpers for the parts that are
 * present. Place and route data are fetched once from the die and handed down, so the die helpers
 * run only when there is a die. Global ids are printed in one hex form throughout, which lets a
 * parent, fanout or pad reference be searched for as text.
 */
#include "host/device/dev_device_db_dump.h"

#include <cinttypes>
#include <cstdio>

#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/device/hinf_device_data.h"

namespace {

// The unsigned cast keeps the bit pattern of block gids, which have the top bit set and are
// therefore negative as int: block 5 prints as 0x80000005.
std::string hex(int gid) { return stl_sprintf("0x%08x", static_cast<uint32_t>(gid)); }

// Without this test an absent parent (-1) would print as 0xffffffff and look like a real id.
std::string gid_or_none(int gid) { return gid == -1 ? std::string("-") : hex(gid); }

// An empty list becomes "-", so the field stays visible between the labels of a line; {3, 7}
// becomes "3 7".
template <class T>
std::string join(const std::vector<T>& values) {
  std::string out;
  for (const T& v : values) out += (out.empty() ? "" : " ") + std::to_string(static_cast<int>(v));
  return out.empty() ? "-" : out;
}

// Each entry starts with a space because it extends a line that the caller has begun and will end.
// The cast to int makes a true bool print as 1, as in " bool:4=1".
template <class ITEMS>
void items(std::string& out, const char* kind, const ITEMS& list) {
  for (const auto& [id, value] : list.items()) out += stl_sprintf(" %s:%d=%d", kind, id, static_cast<int>(value));
}

void dump_descriptors(std::string& out, const DEV_DIE_INFO& die) {
  for (const DEV_ELEMENT_DESC* d : die.get_element_descs()) {
    out += stl_sprintf("element %d %s", d->get_element_enum(), dstr_get_debug_string(d->get_element_enum()));
    items(out, "bool", d->bool_items());
    items(out, "int", d->int_items());
    // Strings need their own loop, since items() casts each value to int.
    for (const auto& [id, value] : d->string_items().items()) out += stl_sprintf(" string:%d=%s", id, value.c_str());
    out += "\n";
  }
}

void dump_block_types(std::string& out, const DYGR_PLACE_INFO& place) {
  for (DEV_ELEMENT_ENUM e : place.get_block_type_elements()) {
    const DYGR_BLK_TYPE_INFO* type = place.get_block_type(e);
    out += stl_sprintf("blocktype %d re_type %d\n", e, type->get_blc_re_type());
    for (const DYGR_BLK_PHYSICAL_IMPLEMENTATION* impl : type->get_physical_implementation_list()) {
      for (const DYGR_BLK_PORT_INFO& p : impl->get_port_info_list()) {
        // A port that is neither input nor output is still listed, marked "kind?", so an
        // unexpected type shows up in the dump.
        const char* kind = p.get_type() == DYGR_PORT_INPUT ? "in" : p.get_type() == DYGR_PORT_OUTPUT ? "out" : "kind?";
        out += stl_sprintf("  port %s %d width %d element %d base %d route", kind, p.get_port_type_index(), p.get_bus_width(), p.get_element(),
                           p.get_element_base_index());
        // One route type per bit of the bus, in bit order. The offset follows only when it is not
        // zero in both axes; %+d forces the signs, which also separate the two numbers, so x 1 and
        // y -2 give "@+1-2".
        for (int bit = 0; bit < p.get_bus_width(); ++bit) {
          out += stl_sprintf(" %d", p.get_route_type(bit));
          if (p.get_x_offset(bit) != 0 || p.get_y_offset(bit) != 0) out += stl_sprintf("@%+d%+d", p.get_x_offset(bit), p.get_y_offset(bit));
        }
        if (!p.matches_wysiwyg_port()) out += " not-wysiwyg";
        out += "\n";
      }
    }
  }
}

void dump_interfaces(std::string& out, const DYGR_PLACE_INFO& place) {
  const DYGR_BLK_INTERFACES_INFO* names = place.get_blk_interfaces_info();
  if (names == nullptr) return;
  // Runs of rows with one name, column by column.
  for (int x = 0; x < place.get_nx(); ++x) {
    int first = 0;
    // y runs one past the last row so that the final run is written too; the y < ny test comes
    // first and keeps that extra step from looking up a row outside the grid. With ny 5 and names
    // A A B B B, y = 2 writes rows 0..1 as A, and y = 5 writes rows 2..4 as B.
    for (int y = 1; y <= place.get_ny(); ++y) {
      const std::string name = names->get_interface_name(x, first, DYGR_INTERFACE_TYPE_CORE);
      if (y < place.get_ny() && name == names->get_interface_name(x, y, DYGR_INTERFACE_TYPE_CORE)) continue;
      out += stl_sprintf("interface %d %d..%d %s\n", x, first, y - 1, name.empty() ? "-" : name.c_str());
      first = y;
    }
  }
}

void dump_blocks(std::string& out, const DEV_DIE_INFO& die, const DYGR_PLACE_INFO& place) {
  // Walks block indices and turns each into its gid. The record is used without a null test, so
  // each index below block_count() must have a block.
  for (uint32_t b = 0; b < place.block_count(); ++b) {
    const int gid = DYGR_PLACE_INFO::gid_of(b);
    const DYGR_PLACE_BLOCK* blk = place.get_block(gid);
    out += stl_sprintf("block %s %d %s at %d,%d,%d parent %s", hex(gid).c_str(), blk->element, die.get_name(gid).c_str(), blk->x, blk->y,
                       blk->sub_location, gid_or_none(blk->parent).c_str());
    // Disabled blocks stay in the list with a mark, so the number of block lines still equals the
    // block count.
    if (!die.is_global_id_enabled(gid)) out += " disabled";
    out += "\n";
  }
}

void dump_routing(std::string& out, const DYGR_ROUTE_INFO& route) {
  // Records are numbered from 0, but their data is looked up by gid, hence the two steps from
  // number to gid to record.
  for (int r = 0; r < route.get_num_records(); ++r) {
    const int gid = route.get_record_global_id(r);
    const DYGR_ROUTE_RECORD rec = route.get_route_record(gid);
    out += stl_sprintf("re %s %d %d,%d,%d #%d", hex(gid).c_str(), rec.get_element_type(), rec.get_x(), rec.get_y(), rec.get_sub_position(),
                       rec.get_index());
    const std::string name = route.get_blc_identifiers(rec.get_element_type(), rec.get_index());
    if (!name.empty()) out += " " + name;
    if (rec.get_num_fanouts() != 0) out += " ->";
    // The cast to int and the cast back to unsigned inside hex() keep the bits, so a fanout prints
    // just like the gid that opens its target's own line.
    for (uint32_t i = 0; i < rec.get_num_fanouts(); ++i) out += " " + hex(static_cast<int>(rec.get_fanout_gid(i)));
    out += "\n";
  }
}

void dump_die_data(std::string& out, const DEV_DIE_INFO& die) {
  // The key is a pair of unsigned gid and data id, so a gid with several data items gets one line
  // for each.
  for (const auto& [key, value] : die.bool_data()) out += stl_sprintf("diedata %s bool:%d=%d\n", hex(static_cast<int>(key.first)).c_str(), key.second, value);
  for (const auto& [key, value] : die.string_data()) {
    out += stl_sprintf("diedata %s string:%d=%s\n", hex(static_cast<int>(key.first)).c_str(), key.second, value.c_str());
  }
}

void dump_pads(std::string& out, const DEV_PAD_INFO& pads) {
  for (int i = 0; i < pads.get_num_pads(); ++i) {
    const DEV_PAD* pad = pads.get_pad(i);
    out += stl_sprintf("pad %d %s", i, pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME).c_str());
    for (const auto& [id, value] : pad->int_items().items()) {
      // The pad's element gid is printed in hex to match the block and routing lines; other
      // integers stay decimal.
      out += id == DEV_PAD_INT_ELEMENT_GLOBAL_ID ? stl_sprintf(" int:%d=%s", id, hex(value).c_str()) : stl_sprintf(" int:%d=%d", id, value);
    }
    items(out, "bool", pad->bool_items());
    out += "\n";
  }
}

// Carries the element along with the port, for groups whose ports may belong to different
// elements. The input rotation groups name their element once and list only (type, index) pairs.
std::string iport(DEV_ELEMENT_ENUM e, int type, int index) { return stl_sprintf("(%d,%d,%d)", e, type, index); }

void dump_device_data(std::string& out, const HINF_DEVICE_DATA& data) {
  out += stl_sprintf("hinf base %d user %d\n", data.get_base_family(), data.get_user_family());
  for (const HINF_SECTION_INFO& s : data.get_section_table()) {
    out += stl_sprintf("hinf section %d elements %s kinds %s\n", s.section, join(s.elements).c_str(), join(s.kinds).c_str());
  }
  out += "hinf core_interface_section_elements " + join(data.get_core_interface_section_elements()) + "\n";
  const HINF_CORE_INTERFACE_INFO& core = data.get_core_interface_info();
  out += "hinf core_interface kinds " + join(core.kinds) + " exclude " + join(core.exclude_elements) + " include " +
         join(core.include_elements) + " sinks " + join(core.core_interface_elements) + " names";
  for (const std::string& n : core.interface_names) out += " " + n;
  out += "\n";
  out += "hinf extra_enabled " + join(data.get_extra_enabled_elements()) + "\n";
  out += "hinf mergeable " + join(data.get_mergeable_elements()) + "\n";
  for (const HINF_IPORT_ROTATION_INFO& g : data.get_iport_rotation_infos()) {
    out += stl_sprintf("hinf iport_rotation %d preferred (%d,%d) ports", g.element, g.preferred.port_type, g.preferred.index);
    for (const HINF_ROTATED_IPORT& p : g.iports) out += stl_sprintf(" (%d,%d)", p.port_type, p.index);
    out += "\n";
  }
  out += "hinf tx_cgb_clkcdr_rotated_iports";
  for (const HINF_ROTATED_IPORT& p : data.get_tx_cgb_clkcdr_rotated_iports()) out += stl_sprintf(" (%d,%d)", p.port_type, p.index);
  out += "\n";
  for (const HINF_OPORT_ROTATION_INFO& g : data.get_oport_rotation_infos()) {
    out += stl_sprintf("hinf oport_rotation cluster %d ports", g.cluster_type);
    for (const HINF_ELEMENT_OPORT_INFO& p : g.m_oports) out += " " + iport(p.element, p.port_type, p.index);
    out += "\n";
  }
  // Both cluster lists have the same record type, so one lambda prints them and `what` tells the
  // lines apart. In a connection line, "3.0 parent 1 -> 4.2 parent 5" means output port 0 of
  // element 3 drives input port 2 of element 4, with parent types 1 and 5.
  auto clusters = [&](const char* what, const std::vector<HINF_CLUSTER_INFO>& list) {
    for (const HINF_CLUSTER_INFO& info : list) {
      out += stl_sprintf("hinf %s %d %s\n", what, info.type, hinf_get_debug_string(info.type));
      for (const HINF_CLUSTER_CONNECTION& c : info.connections) {
        out += stl_sprintf("  connection %d.%d parent %d -> %d.%d parent %d\n", c.src_element, c.src_oport, c.src_parent_type, c.dst_element,
                           c.dst_iport, c.dst_parent_type);
      }
    }
  };
  clusters("cluster", data.get_cluster_infos());
  clusters("netlist_cluster", data.get_netlist_clustering_infos());
  for (const HINF_CP_BONDING_INFO& b : data.get_cp_bonding_infos()) {
    out += stl_sprintf("hinf cp_bonding %d cluster %d ports", b.get_element(), b.get_cluster_type());
    const auto ports = b.get_ports();
    // Each tuple is written as output and input port of the first pair, then of the second.
    for (uint32_t i = 0; i < ports.size(); ++i) out += stl_sprintf(" (%d,%d,%d,%d)", ports[i].oport1, ports[i].iport1, ports[i].oport2, ports[i].iport2);
    out += "\n";
  }
}

}  // namespace

std::string dev_dump_device_db(const DEV_DEVICE& device, const HINF_DEVICE_DATA* device_data) {
  std::string out = "device " + device.get_name();
  if (const DEV_BASIC_INFO* basic = device.get_basic_info(); basic != nullptr) {
    out += stl_sprintf(" family %d device %d", basic->get_family_enum(), basic->get_device_enum());
  }
  if (const DEV_PART_INFO* part = device.get_part_info(); part != nullptr) out += stl_sprintf(" part %d", part->get_part());
  out += "\n";
  const DEV_DIE_INFO* die = device.get_die_info();
  const DEV_PAD_INFO* pads = device.get_pad_info();
  // Both pointers are null when there is no die. The die section below tests only `die` before
  // dereferencing them, so a die must supply both place and route data.
  const DYGR_PLACE_INFO* place = die != nullptr ? die->get_dygr_die_info()->get_place_info() : nullptr;
  const DYGR_ROUTE_INFO* route = die != nullptr ? die->get_dygr_die_info()->route_info_data() : nullptr;
  long long fanouts = 0;
  if (route != nullptr) {
    // The counts line precedes the routing lines, so the fanouts are summed in a separate pass
    // over the records, in a long long because the total may exceed what one record's count
    // suggests.
    for (int r = 0; r < route->get_num_records(); ++r) fanouts += route->get_route_record(route->get_record_global_id(r)).get_num_fanouts();
  }
  // A missing die or pad table counts as 0, which keeps the shape of this line the same for all
  // devices.
  out += stl_sprintf("counts elements %zu blocks %zu routing_elements %d fanouts %lld pads %d\n",
                     die != nullptr ? die->get_element_descs().size() : 0, place != nullptr ? place->block_count() : 0,
                     route != nullptr ? route->get_num_records() : 0, fanouts, pads != nullptr ? pads->get_num_pads() : 0);
  if (place != nullptr) out += stl_sprintf("grid nx %d ny %d\n", place->get_nx(), place->get_ny());
  if (const DEV_BASIC_INFO* basic = device.get_basic_info(); basic != nullptr) {
    // Voltages belong to the basic information, so they are listed even for a device without a
    // die.
    for (const auto& [supply, voltages] : basic->legal_voltages()) {
      out += stl_sprintf("voltages supply %d", supply);
      for (DEV_VOLTAGE_ENUM v : voltages) out += std::string(" ") + dstr_get_debug_string(v);
      out += "\n";
    }
  }
  if (die != nullptr) {
    dump_descriptors(out, *die);
    dump_block_types(out, *place);
    dump_interfaces(out, *place);
    dump_blocks(out, *die, *place);
    dump_routing(out, *route);
    dump_die_data(out, *die);
  }
  if (pads != nullptr) dump_pads(out, *pads);
  if (device_data != nullptr) dump_device_data(out, *device_data);
  return out;
}
