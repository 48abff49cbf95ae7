/*
 * Builds a model of the transceiver side of a device and answers queries from it: which section an
 * element belongs to, which output ports reach which input ports, and which ports are tied to the
 * core interface. init sorts elements into sections and adds their routing nodes to one graph.
 * build_routing_tables then connects the nodes, flags them, collects one record per routed port
 * bit and searches the graph from those records to fill the port tables. The steps share the
 * graph's node flags, the records and the facts about them, so their order matters. The queries
 * read the finished tables.
 */
#include "periph/hssi/hssi_device_info.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <tuple>
#include <unordered_map>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_device_info"

namespace {

// Elements of the routing fabric that do not count as branches of a chain to or from the core.
constexpr DEV_ELEMENT_ENUM IGNORED_CHAIN_FANOUT_ELEMENT = static_cast<DEV_ELEMENT_ENUM>(1505);
constexpr DEV_ELEMENT_ENUM IGNORED_CHAIN_FANIN_ELEMENT = static_cast<DEV_ELEMENT_ENUM>(1506);
// Compared with kind_of in mark_te_test_element_nodes. A descriptor without a kind reads as 0
// there, so it cannot match this value by accident.
constexpr int TE_TEST_ROUTING_ELEMENT_KIND = 8;
// From this placement-grid side on, the core-interface location bits would be too many to keep.
constexpr int MAX_GRID_SIDE = 0x4000;

// Reads a listing option; each caller keeps the answer in a static of its own, so that every
// option is read once per process.
bool show_option(const char* name) { return cfg_is_on(name, false); }

// A null descriptor, or one that lacks the property, counts as not direct, so callers may pass the
// result of a look-up without testing it. The validity test has to come before the read.
bool is_direct(const DEV_ELEMENT_DESC* desc) {
  return desc != nullptr && desc->is_valid_bool_enum(DEV_ELEMENT_BOOL_DIRECT) && desc->get_bool_data(DEV_ELEMENT_BOOL_DIRECT);
}

bool has_child_blocks(const DEV_ELEMENT_DESC* desc) {
  return desc != nullptr && desc->is_valid_bool_enum(DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS) &&
         desc->get_bool_data(DEV_ELEMENT_BOOL_HAS_CHILD_BLOCKS);
}

// Gives 0 both for a null descriptor and for one that has no kind. A section table kind of 0 would
// therefore also take in the direct elements without a kind.
int kind_of(const DEV_ELEMENT_DESC* desc) {
  return desc != nullptr && desc->is_valid_int_enum(DEV_ELEMENT_INT_KIND) ? desc->get_int_data(DEV_ELEMENT_INT_KIND) : 0;
}

bool is_valid_section(int section_enum) { return section_enum >= 0 && section_enum < HINF_DEVICE_SECTION_MAX; }

// The line is the caller's, so the message points at the function that was handed the bad section
// and not at this helper.
void check_section(int section_enum, int line) {
  if (!is_valid_section(section_enum)) {
    hssi_internal_error("section_enum >= 0 && section_enum < HINF_DEVICE_SECTION_MAX", HSSI_SOURCE, line);
  }
}

// An element outside the vector reads as not set, and an empty vector answers false for every
// element. The sign is tested before the cast because -1 would turn into 4294967295.
bool test_element_bit(const ZTL_BOOL_VECTOR& bits, int element) {
  return element >= 0 && static_cast<uint32_t>(element) < bits.size() && bits.test(static_cast<uint32_t>(element));
}

const char* element_name(DEV_ELEMENT_ENUM element) { return dstr_get_debug_string(element); }
const char* iport_name(DB_INPUT_PORT_TYPE type) { return DBS_TRANSLATOR::get_iport_type_name(type); }
const char* oport_name(DB_OUTPUT_PORT_TYPE type) { return DBS_TRANSLATOR::get_oport_type_name(type); }

// "(element, port, index) -> (element, port, index)" of an output port and an input port.
void print_oport_to_iport(const HINF_ELEMENT_OPORT_INFO& o, const HINF_ELEMENT_IPORT_INFO& i, bool indent) {
  if (indent) {
    hssi_debug_printf("  (%s, %s, %d) -> (%s, %s, %d)", element_name(o.element), oport_name(o.port_type), o.index, element_name(i.element),
                      iport_name(i.port_type), i.index);
  } else {
    hssi_debug_printf("(%s, %s, %d) -> (%s, %s, %d)", element_name(o.element), oport_name(o.port_type), o.index, element_name(i.element),
                      iport_name(i.port_type), i.index);
  }
}

// Reads the fan-outs of routing elements from the device's route records.
class DEVICE_ROUTE_RECORDS : public HSSI_ROUTE_RECORD_READER {
 public:
  explicit DEVICE_ROUTE_RECORDS(const DYGR_ROUTE_INFO* route_info) : m_route_info(route_info) {}
  HSSI_ROUTE_FANOUTS get_fanouts(uint32_t record_index) const override {
    if (m_route_info == nullptr) return {};
    // A record's base gid is its own gid, so only the fan-out arrays are read.
    const DYGR_FANOUT_RANGE fanouts = m_route_info->get_fanouts(static_cast<int>(record_index));
    return {record_index, fanouts.offsets, fanouts.count};
  }

 private:
  // Borrowed, not owned. The reader is a temporary in build_routing_tables and lives only for the
  // call that builds the graph.
  const DYGR_ROUTE_INFO* m_route_info;
};

}  // namespace

// The transient data of one init: which grid locations may hold a core interface, and which
// elements have their instances filtered by location.
struct HSSI_DEVICE_INFO::HSSI_DEVICE_INIT_DATA {
  int32_t m_nx = 0;
  int32_t m_ny = 0;
  ZTL_BOOL_VECTOR m_core_interface_locations;  // bit x * m_ny + y
  ZTL_BOOL_VECTOR m_core_interface_elements;   // by element

  // Coordinates outside the grid name no valid location.
  bool is_valid_location(int x, int y) const {
    // The range test has to come before the bit is computed. In a grid with m_ny = 10, location
    // (3, 4) is bit 34, but the bad location (3, 10) would give bit 40, which belongs to (4, 0).
    if (x < 0 || y < 0 || x >= m_nx || y >= m_ny) return false;
    return m_core_interface_locations.test(static_cast<uint32_t>(x) * static_cast<uint32_t>(m_ny) + static_cast<uint32_t>(y));
  }
};

// A port record with its sort keys: the element and the translated element of its block, its port
// (input type, or output symbol) and index; its node, and its index among the port records.
struct HSSI_DEVICE_INFO::SORTED_RECORD {
  DEV_ELEMENT_ENUM element;
  // Differs from element only for a test atom, where it is the element that the atom's string data
  // names.
  DEV_ELEMENT_ENUM translated;
  int32_t port;
  uint16_t index;
  uint32_t node_id;
  // The position in the unsorted record list, which is in gid order. search_groups uses it to get
  // from the key order of the sorted list back to gid order.
  uint32_t record;

  // Nothing in the record says whether it came from the input or the output list, so the caller
  // must choose the matching accessor. An output record's port is a symbol id and makes no sense
  // as an input port type.
  DB_INPUT_PORT_TYPE iport_type() const { return static_cast<DB_INPUT_PORT_TYPE>(port); }
  ZSYM_SCOPED_SYMBOL oport_symbol() const { return ZSYM_SCOPED_SYMBOL::from_id(port); }
  DB_OUTPUT_PORT_TYPE oport_type() const { return DBS_TRANSLATOR::get_output_port_type_by_symbol(oport_symbol()); }
};

// ---------------------------------------------------------------------------------------------
// Free functions

HSSI_PORT_RECORD hssi_default_oport_record() {
  // Output records hold a symbol id in m_port_type, not a port type, so even the value for no port
  // type has to pass through the translator.
  HSSI_PORT_RECORD record;
  record.m_port_type = DBS_TRANSLATOR::get_oport_symbol_by_type(DB_MAX_OUTPUT_PORT_TYPE).get_id();
  return record;
}

DEV_ELEMENT_ENUM hssi_get_element_of_gid(const DEV_DIE_INFO* die, uint32_t gid) {
  if (die == nullptr) return DEV_ELEMENT_INVALID;
  const DEV_ELEMENT_DESC* desc = die->get_element_desc(static_cast<int>(gid));
  return desc != nullptr ? desc->get_element_enum() : DEV_ELEMENT_INVALID;
}

// Only a test atom is translated; other elements come back as they are, and so does a test atom
// that cannot give the string. The die needs no null test of its own: a null die has already made
// the element DEV_ELEMENT_INVALID, which returns at the first test.
DEV_ELEMENT_ENUM hssi_translate_element_of_gid(const DEV_DIE_INFO* die, uint32_t gid) {
  const DEV_ELEMENT_ENUM element = hssi_get_element_of_gid(die, gid);
  if (element != DEV_ELEMENT_TEST_ATOM) return element;
  if (!die->can_give_string_data(static_cast<int>(gid), DEV_DIE_STRING_TEST_ATOM_ELEMENT)) return element;
  return dstr_get_dev_element_enum_by_string(die->get_string_data(static_cast<int>(gid), DEV_DIE_STRING_TEST_ATOM_ELEMENT));
}

// ---------------------------------------------------------------------------------------------
// Construction and build

HSSI_DEVICE_INFO::HSSI_DEVICE_INFO(DEV_DEVICE* device, HINF_DEVICE_DATA* device_data, bool rw_mode, bool logical_port_bundles)
    : m_device(device),
      m_device_data(device_data),
      m_rw_mode(rw_mode),
      m_logical_port_bundles(cfg_is_on("hssi_device_info_enable_logical_port_bundles", logical_port_bundles)),
      m_disable_re_reduction(cfg_is_on("hssi_disable_re_reduction", false)) {}

HSSI_DEVICE_INFO::~HSSI_DEVICE_INFO() = default;

// Runs the whole build. Both functions that fill a section return early for an element that is
// already mapped, so the order of the steps decides who gets it: the core interface section
// elements first, then the test atom, then the section table in its own order, and the core
// interface elements last.
void HSSI_DEVICE_INFO::init(const ZTL_BOOL_VECTOR& enabled_elements) {
  GEN_PROFILER profiler("HSSI_DEVICE_INFO::init");
  m_enabled_elements = enabled_elements;
  DEV_DIE_INFO* die = get_die_info();
  DYGR_DIE_INFO* dygr = die != nullptr ? die->get_dygr_die_info() : nullptr;
  // The route data has to be loaded before the sections are filled: the location filter, the
  // graph's edges and the port records all read it.
  if (dygr != nullptr && !dygr->is_data_loaded(DYGR_DATA_ROUTE)) {
    hssi_debug_printf("HSSI: Loading ROUTE info...");
    dygr->load_data(DYGR_DATA_ROUTE);
  }

  HSSI_DEVICE_INIT_DATA init_data;
  build_init_data(&init_data, m_device_data);

  if (m_device_data != nullptr) {
    // These elements are only mapped and listed here; no nodes are added for them. The mapping is
    // enough to make add_element_to_section and add_section_elements pass over them later on.
    for (DEV_ELEMENT_ENUM element : m_device_data->get_core_interface_section_elements()) {
      m_element_section_map[element] = HINF_DEVICE_SECTION_CORE_INTERFACE;
      m_section_re_types[HINF_DEVICE_SECTION_CORE_INTERFACE].insert(element);
    }
  }
  const DEV_BASIC_INFO* basic = get_basic_info();
  const auto device_element = [basic](DEV_ELEMENT_ENUM element) {
    return basic != nullptr ? basic->get_element_by_enum(element) : nullptr;
  };
  const bool te_test_atom_in_use = test_element_bit(enabled_elements, DEV_ELEMENT_TEST_ATOM);
  if (te_test_atom_in_use && device_element(DEV_ELEMENT_TEST_ATOM) != nullptr) {
    add_section_elements(DEV_ELEMENT_TEST_ATOM, HINF_DEVICE_SECTION_HSSI);
  }
  if (m_device_data != nullptr) {
    for (const HINF_SECTION_INFO& entry : m_device_data->get_section_table()) {
      for (DEV_ELEMENT_ENUM element : entry.elements) {
        // A direct element names routing nodes itself, so its instances go straight into the
        // graph. Any other element names blocks, and its routing elements have to be found through
        // the blocks' ports.
        if (is_direct(device_element(element))) {
          add_element_to_section(element, entry.section, 0, init_data);
        } else {
          add_section_elements(element, entry.section);
        }
      }
      for (int kind : entry.kinds) add_core_interface_elements(kind, entry.section, 0, init_data);
    }
    // An element that an earlier step has mapped is skipped here too, so the sink flag reaches
    // only the nodes of elements that this loop is the first to map.
    for (DEV_ELEMENT_ENUM element : m_device_data->get_core_interface_info().core_interface_elements) {
      add_element_to_section(element, HINF_DEVICE_SECTION_CORE_INTERFACE, HSSI_RG_CORE_INTERFACE_SINK, init_data);
    }
  }
  // Has to stand between the two phases: it reads the element list of the HSSI section, which is
  // complete only now, and build_port_records asks for its result to leave out eliminated
  // elements.
  compute_eliminated_elements(enabled_elements);
  build_routing_tables(m_device_data, te_test_atom_in_use);
}

// Prepares the filter that add_element_to_section applies: one bit for each grid location that may
// hold a core interface, and one bit for each element whose instances have to lie on such a
// location.
void HSSI_DEVICE_INFO::build_init_data(HSSI_DEVICE_INIT_DATA* transient_data, const HINF_DEVICE_DATA* device_data) const {
  HSSI_ASSERT(transient_data != NULL && device_data != NULL);
  transient_data->m_nx = 0;
  transient_data->m_ny = 0;
  transient_data->m_core_interface_locations.clear();
  transient_data->m_core_interface_elements = ZTL_BOOL_VECTOR(DEV_ELEMENT_MAX);
  const DYGR_PLACE_INFO* place = get_place_info();
  const DYGR_BLK_INTERFACES_INFO* interfaces = place != nullptr ? place->get_blk_interfaces_info() : nullptr;
  // Without interface data the grid stays 0 by 0 and no element bit is set, so
  // add_element_to_section filters nothing and keeps the instances of every element it is given.
  if (interfaces == nullptr) return;

  transient_data->m_nx = place->get_nx();
  transient_data->m_ny = place->get_ny();
  HSSI_ASSERT(transient_data->m_nx > 0 && transient_data->m_ny > 0);
  // Sides up to 16383 pass, so nx * ny is at most 268402689 and the product below fits an int.
  if (transient_data->m_nx >= MAX_GRID_SIDE || transient_data->m_ny >= MAX_GRID_SIDE) {
    hssi_internal_error("Device dimensions are too big for a bitset to be effective", HSSI_SOURCE, __LINE__);
  }
  const HINF_CORE_INTERFACE_INFO& core = device_data->get_core_interface_info();
  const int nx = transient_data->m_nx;
  const int ny = transient_data->m_ny;
  transient_data->m_core_interface_locations.resize(static_cast<uint32_t>(nx * ny));
  for (int x = 0; x < nx; ++x) {
    for (int y = 0; y < ny; ++y) {
      const char* name = interfaces->get_interface_name(x, y, DYGR_INTERFACE_TYPE_CORE);
      // A location without an interface name counts as valid. Only a name that the device data
      // does not list rules a location out.
      const bool valid = name == nullptr || name[0] == '\0' ||
                         std::find(core.interface_names.begin(), core.interface_names.end(), name) != core.interface_names.end();
      if (valid) transient_data->m_core_interface_locations.set(static_cast<uint32_t>(x * ny + y));
    }
  }
  ZTL_BOOL_VECTOR& elements = transient_data->m_core_interface_elements;
  const DEV_BASIC_INFO* basic = get_basic_info();
  if (basic != nullptr) {
    for (const DEV_ELEMENT_DESC* desc : basic->get_element_descs()) {
      // Only direct elements can be chosen by kind, since only their instances pass through the
      // location filter.
      if (!is_direct(desc)) continue;
      if (std::find(core.kinds.begin(), core.kinds.end(), kind_of(desc)) == core.kinds.end()) continue;
      const int element = desc->get_element_enum();
      if (element >= 0 && element < DEV_ELEMENT_MAX) elements.set(static_cast<uint32_t>(element));
    }
  }
  for (DEV_ELEMENT_ENUM element : core.exclude_elements) {
    if (element >= 0 && element < DEV_ELEMENT_MAX) elements.set(static_cast<uint32_t>(element), false);
  }
  // The order of the three steps sets the priority: kinds first, then exclusions, then inclusions.
  // An element on both lists ends up filtered.
  for (DEV_ELEMENT_ENUM element : core.include_elements) {
    if (element >= 0 && element < DEV_ELEMENT_MAX) elements.set(static_cast<uint32_t>(element));
  }
  dump_init_data(*transient_data);
}

void HSSI_DEVICE_INFO::dump_init_data(const HSSI_DEVICE_INIT_DATA& transient_data) const {
  static const bool show = show_option("hssi_device_info_show_transient_data_for_init");
  if (!show) return;
  hssi_debug_printf("Valid locations for core interface:");
  int valid = 0;
  // Rows are printed from the highest y down, so that the listing looks like the grid with
  // location (0, 0) at the bottom left.
  for (int y = transient_data.m_ny - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < transient_data.m_nx; ++x) {
      const bool on = transient_data.is_valid_location(x, y);
      row += on ? '1' : '0';
      valid += on ? 1 : 0;
    }
    hssi_debug_printf("  %s", row.c_str());
  }
  hssi_debug_printf("  nx: %d ny: %d valid location count: %d", transient_data.m_nx, transient_data.m_ny, valid);
  hssi_debug_printf("Valid core interface elements:");
  for (uint32_t e = 0; e < transient_data.m_core_interface_elements.size(); ++e) {
    if (transient_data.m_core_interface_elements.test(e)) hssi_debug_printf("  %s", element_name(static_cast<DEV_ELEMENT_ENUM>(e)));
  }
}

// The first section wins, because emplace leaves an existing entry alone. map_routing_element does
// the opposite.
void HSSI_DEVICE_INFO::map_block_element(DEV_ELEMENT_ENUM element, HINF_DEVICE_SECTION_ENUM section) {
  m_element_section_map.emplace(element, section);
}

// The last section wins. A routing element used by blocks of two sections is mapped to the one
// handled later, while the type sets of both sections keep listing it.
void HSSI_DEVICE_INFO::map_routing_element(DEV_ELEMENT_ENUM element, HINF_DEVICE_SECTION_ENUM section) {
  m_element_section_map[element] = section;
}

// Adds the instances of a routing element that was found through blocks. The location filter does
// not apply here; it works only on elements that go through add_element_to_section.
void HSSI_DEVICE_INFO::add_instance_nodes(DEV_ELEMENT_ENUM element, uint32_t flags) {
  const DEV_DIE_INFO* die = get_die_info();
  if (die == nullptr) return;
  const int count = die->get_num_instances(element);
  for (int i = 0; i < count; ++i) {
    const int gid = die->get_instance_global_id(element, i);
    if (gid != DEV_ILLEGAL_GLOBAL_ID) m_routing_graph.add_node(static_cast<uint32_t>(gid), flags);
  }
}

void HSSI_DEVICE_INFO::add_element_to_section(DEV_ELEMENT_ENUM element, int section_enum, uint32_t extra_flags,
                                              const HSSI_DEVICE_INIT_DATA& transient_data) {
  check_section(section_enum, __LINE__);
  const auto section = static_cast<HINF_DEVICE_SECTION_ENUM>(section_enum);
  // A mapped element is left as it is: neither a second section nor new extra flags can be added
  // to its nodes by a later call.
  if (m_element_section_map.count(element) != 0) return;
  m_section_re_types[section].insert(element);
  const DEV_DIE_INFO* die = get_die_info();
  const DYGR_ROUTE_INFO* route = get_route_info();
  const bool filtered = test_element_bit(transient_data.m_core_interface_elements, element);
  // The section's node flag is the bit with the section's number; a section numbered 3 would give
  // 8. This has to agree with the HSSI_RG_SECTION masks that the marks and searches test.
  const uint32_t flags = (1u << section) | extra_flags;
  const int count = die != nullptr ? die->get_num_instances(element) : 0;
  for (int i = 0; i < count; ++i) {
    const int gid = die->get_instance_global_id(element, i);
    if (gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    if (filtered && route != nullptr) {
      const DYGR_ROUTE_RECORD record = route->get_route_record(gid);
      // Only a known location outside the valid set drops an instance. One that has no route
      // record is kept.
      if (record && !transient_data.is_valid_location(record.get_x(), record.get_y())) continue;
    }
    m_routing_graph.add_node(static_cast<uint32_t>(gid), flags);
  }
  // Mapped even when the filter has dropped every instance, so that a later entry with the same
  // element does not try again.
  map_block_element(element, section);
}

// Lets one entry of the section table stand for a whole kind. Elements of that kind that have been
// mapped before keep their section, since add_element_to_section skips them.
void HSSI_DEVICE_INFO::add_core_interface_elements(int kind, int section_enum, uint32_t extra_flags, const HSSI_DEVICE_INIT_DATA& transient_data) {
  const DEV_BASIC_INFO* basic = get_basic_info();
  if (basic == nullptr) return;
  for (const DEV_ELEMENT_DESC* desc : basic->get_element_descs()) {
    if (is_direct(desc) && kind_of(desc) == kind) add_element_to_section(desc->get_element_enum(), section_enum, extra_flags, transient_data);
  }
}

void HSSI_DEVICE_INFO::add_section_elements(DEV_ELEMENT_ENUM element, int section_enum) {
  check_section(section_enum, __LINE__);
  const auto section = static_cast<HINF_DEVICE_SECTION_ENUM>(section_enum);
  if (m_element_section_map.count(element) != 0) return;
  std::set<DEV_ELEMENT_ENUM> re_types;
  std::set<DEV_ELEMENT_ENUM> port_re_types;
  const DYGR_PLACE_INFO* place = get_place_info();
  const int count = place != nullptr ? place->get_num_element(element) : 0;
  for (int i = 0; i < count; ++i) {
    const int blk_gid = place->get_global_id(element, i);
    // The hierarchy has to be mapped before the routing elements are collected, because
    // add_block_routing_elements passes over a block whose element is not mapped to this section.
    add_block_hierarchy_to_section(blk_gid, section);
    add_block_routing_elements(re_types, port_re_types, blk_gid, section);
  }
  m_section_re_types[section].insert(re_types.begin(), re_types.end());
  m_section_port_re_types[section].insert(port_re_types.begin(), port_re_types.end());
  // The nodes are added after the loop over the blocks. The sets have removed duplicates by then,
  // so the instances of a type used by thousands of blocks are not walked again for each block.
  for (const std::set<DEV_ELEMENT_ENUM>* types : {&re_types, &port_re_types}) {
    for (DEV_ELEMENT_ENUM type : *types) {
      add_instance_nodes(type, 1u << section);
      map_routing_element(type, section);
    }
  }
  // Needed for an element that has no block in the device: nothing has mapped it so far. For the
  // others emplace keeps the entry made while walking the blocks.
  map_block_element(element, section);
}

// Walks down to the blocks without children. Only their elements enter m_section_elements, the
// list from which the port records are made; an element with child blocks is mapped to the section
// but not listed.
void HSSI_DEVICE_INFO::add_block_hierarchy_to_section(int blk_gid, HINF_DEVICE_SECTION_ENUM section) {
  const DEV_DIE_INFO* die = get_die_info();
  const DEV_ELEMENT_DESC* desc = die != nullptr ? die->get_element_desc(blk_gid) : nullptr;
  if (desc == nullptr) return;
  const DEV_ELEMENT_ENUM element = desc->get_element_enum();
  if (has_child_blocks(desc)) {
    const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = get_block_hierarchy_info();
    if (hierarchy != nullptr) {
      for (int child = hierarchy->get_first_child(blk_gid); child != DEV_ILLEGAL_GLOBAL_ID; child = hierarchy->get_next_sibling(child)) {
        add_block_hierarchy_to_section(child, section);
      }
    }
    // An element that an earlier section has taken keeps that section, so its element is listed in
    // one section only and its ports are not collected twice.
    map_block_element(element, section);
  } else if (m_element_section_map.count(element) == 0) {
    m_section_elements[section].insert(element);
    map_block_element(element, section);
  }
}

void HSSI_DEVICE_INFO::add_block_routing_elements(std::set<DEV_ELEMENT_ENUM>& re_types, std::set<DEV_ELEMENT_ENUM>& port_re_types, int blk_gid,
                                                  HINF_DEVICE_SECTION_ENUM section) {
  const DYGR_PLACE_INFO* place = get_place_info();
  const DYGR_PLACE_BLOCK* block = place != nullptr ? place->get_block(blk_gid) : nullptr;
  if (block == nullptr) return;
  const auto mapped = m_element_section_map.find(block->get_element_enum());
  // A block that belongs to another section is skipped together with everything below it, so its
  // routing elements are not counted for this section.
  if (mapped == m_element_section_map.end() || mapped->second != section) return;
  if (const DYGR_BLK_PHYSICAL_IMPLEMENTATION* impl = block->get_physical_implementation(); impl != nullptr) {
    const DYGR_BLK_TYPE_INFO* block_type = place->get_block_type(impl->get_element_enum());
    const DEV_ELEMENT_ENUM re_type = block_type != nullptr ? block_type->get_blc_re_type() : DEV_ELEMENT_INVALID;
    if (re_type != DEV_ELEMENT_INVALID) {
      re_types.insert(re_type);
      map_routing_element(re_type, section);
    }
    for (const DYGR_BLK_PORT_INFO& port : impl->get_port_info_list()) {
      // The same conditions as in visit_port_bits, so the routing element types gathered here are
      // those of ports that can get records.
      if (!port.matches_wysiwyg_port() || port.get_element() == DEV_ELEMENT_INVALID || port.get_bus_width() <= 0) continue;
      bool routed = false;
      // One routed bit is enough to take the port's routing element, and the loop stops there. A
      // bus without a routed bit adds nothing.
      for (int bit = 0; bit < port.get_bus_width() && !routed; ++bit) routed = port.get_route_type(bit) == DYGR_ROUTE_TYPE_ROUTED;
      if (!routed) continue;
      port_re_types.insert(port.get_element());
      map_routing_element(port.get_element(), section);
    }
  }
  // Cannot be null at this point: get_place_info reaches the place info through the die, and the
  // block came from there.
  const DEV_DIE_INFO* die = get_die_info();
  if (!has_child_blocks(die->get_element_desc(blk_gid))) return;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = get_block_hierarchy_info();
  for (int child = hierarchy->get_first_child(blk_gid); child != DEV_ILLEGAL_GLOBAL_ID; child = hierarchy->get_next_sibling(child)) {
    add_block_routing_elements(re_types, port_re_types, child, section);
  }
}

// Marks the listed elements of the HSSI section that the caller did not enable. build_port_records
// makes no records for them, so their ports are absent from the port tables. Elements of other
// sections are kept whatever the enabled set says.
void HSSI_DEVICE_INFO::compute_eliminated_elements(const ZTL_BOOL_VECTOR& enabled_elements) {
  m_eliminated_elements = ZTL_BOOL_VECTOR(DEV_ELEMENT_MAX);
  for (DEV_ELEMENT_ENUM element : m_section_elements[HINF_DEVICE_SECTION_HSSI]) {
    if (element < 0 || element >= DEV_ELEMENT_MAX) continue;
    if (!test_element_bit(enabled_elements, element)) m_eliminated_elements.set(static_cast<uint32_t>(element));
  }
}

bool HSSI_DEVICE_INFO::is_element_eliminated(DEV_ELEMENT_ENUM element) const { return test_element_bit(m_eliminated_elements, element); }

// ---------------------------------------------------------------------------------------------
// Graph, records and marks

void HSSI_DEVICE_INFO::build_routing_tables(const HINF_DEVICE_DATA* device_data, bool te_test_atom_in_use) {
  static const bool remove_wire_routing = cfg_is_on("hssi_device_info_remove_wire_routing", true);
  // The edges come from this model's own device, like its nodes and records, not from whichever
  // device is current: a graph mixing two devices would be silently wrong.
  m_routing_graph.build(DEVICE_ROUTE_RECORDS(get_route_info()));
  // These marks look only at direct neighbours, so they have to be set on the full graph, before
  // the reduction takes wires out and changes who is next to whom.
  if (m_rw_mode) {
    mark_nodes_driven_by_core();
    mark_nodes_driving_core();
  }
  // The port records and the test-atom marks flag their routing elements before the wires are
  // reduced: the reduction never bypasses a port or a test-atom routing element, even one that
  // passes its signal on.
  build_port_records();
  // Needs the finished, sorted records. The facts store node ids that are used again after the
  // reduction, so reduce has to leave the ids of port nodes unchanged.
  build_record_facts();
  if (te_test_atom_in_use) mark_te_test_element_nodes();
  if (remove_wire_routing) m_routing_graph.reduce(HSSI_RG_SECTION_HSSI);

  std::vector<SORTED_RECORD> records = sorted_records(true);
  // The driving ports come first because the other steps read them: both test-atom maps ask
  // is_te_test_driving_oport, and build_oports_driven_by_core adds them to its own table.
  if (te_test_atom_in_use) {
    build_te_test_driving_oports(records);
    build_te_test_oport_dst_iport_sets(records);
  }
  build_oport_dst_iport_sets(records);
  build_oports_driven_by_core(records);

  // From here on the list holds input records, whose port field is a port type and no longer a
  // symbol id. The output steps above must not be moved below this line.
  records = sorted_records(false);
  if (te_test_atom_in_use) {
    build_te_test_iport_src_oport_sets(records);
    dump_te_test_atom_port_maps();
  }
  build_iport_src_oport_sets(records);
  build_iports_driven_by_core(records);
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<SORTED_RECORD>().swap(records);

  // Has to run before the two section cone marks, which leave out bundled ports and ports with a
  // unique chain to or from the core.
  build_logical_port_bundles(device_data);
  mark_section_port_iport_fanin_cones();
  mark_section_port_oport_fanout_cones();
  mark_iport_fanin_cones();
  mark_oport_fanout_cones();
  if (m_rw_mode) build_shared_pld_iports();
  // The facts and port keys serve the build alone. Once they are gone, iport_key, oport_key and
  // sorted_records have nothing to index, so no step that uses them may be placed after this
  // point.
  std::vector<RECORD_FACTS>().swap(m_iport_facts);
  std::vector<RECORD_FACTS>().swap(m_oport_facts);
  std::vector<PORT_KEYS>().swap(m_iport_ports);
  std::vector<PORT_KEYS>().swap(m_oport_ports);
  std::vector<uint32_t>().swap(m_iport_port_of_node);
  std::vector<uint32_t>().swap(m_oport_port_of_node);
  m_built = true;
}

namespace {

// Calls visit(record, port) for each routed bit of a port of the element's blocks, with the
// record's gids, bit index and routing element set; the caller sets the port type.
template <class VISIT>
void visit_port_bits(const DYGR_PLACE_INFO* place, const DYGR_ROUTE_INFO* route, DEV_ELEMENT_ENUM element, VISIT&& visit) {
  if (place == nullptr || route == nullptr) return;
  const int count = place->get_num_element(element);
  for (int i = 0; i < count; ++i) {
    const int blk_gid = place->get_global_id(element, i);
    const DYGR_PLACE_BLOCK* block = place->get_block(blk_gid);
    // A block without a physical implementation has no port list to read, so it yields no records.
    if (block == nullptr || block->get_physical_implementation() == nullptr) continue;
    for (const DYGR_BLK_PORT_INFO& port : block->get_physical_implementation()->get_port_info_list()) {
      const int width = port.get_bus_width();
      if (!port.matches_wysiwyg_port() || port.get_element() == DEV_ELEMENT_INVALID || width <= 0) continue;
      for (int bit = 0; bit < width; ++bit) {
        if (port.get_route_type(bit) != DYGR_ROUTE_TYPE_ROUTED) continue;
        // The routing element sits at the block's location plus the bit's own offset, and its
        // index is the port's base index plus the bit: with base 32, bit 5 has index 37.
        const int re_gid = route->get_global_id(port.get_element(), block->get_x() + port.get_x_offset(bit),
                                                block->get_y() + port.get_y_offset(bit), block->get_sub_location(),
                                                port.get_element_base_index() + bit);
        if (re_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
        HSSI_PORT_RECORD record;
        record.m_re_gid = static_cast<uint32_t>(re_gid);
        record.m_blk_gid = static_cast<uint32_t>(blk_gid);
        // Bit index and element are held in 16 bits each to keep a record at 16 bytes, so both
        // have to stay below 65536.
        record.m_index = static_cast<uint16_t>(bit);
        record.m_re_element = static_cast<uint16_t>(port.get_element());
        visit(record, port);
      }
    }
  }
}

// Records per run between two fences: 16 records of 16 bytes, four cache lines.
constexpr std::size_t k_fence_stride = 16;

// Orders the records by gid, keeps the first of each gid and gives back the spare room (the
// records are held as long as the model); lists the first gid of every run of records.
void sort_port_records(std::vector<HSSI_PORT_RECORD>& records, std::vector<uint32_t>& fences) {
  const auto by_gid = [](const HSSI_PORT_RECORD& a, const HSSI_PORT_RECORD& b) { return a.m_re_gid < b.m_re_gid; };
  const auto same_gid = [](const HSSI_PORT_RECORD& a, const HSSI_PORT_RECORD& b) { return a.m_re_gid == b.m_re_gid; };
  // The sort has to be stable: among records of one gid the first one filed is kept, so the result
  // follows the order in which sections and elements were visited. collect_port_records_again
  // visits them in the same order and so keeps the same records.
  std::stable_sort(records.begin(), records.end(), by_gid);
  records.erase(std::unique(records.begin(), records.end(), same_gid), records.end());
  records.shrink_to_fit();
  fences.clear();
  // Rounded up, so that a last, shorter run gets its fence as well: 33 records give (33 + 15) / 16
  // = 3 fences, taken from records 0, 16 and 32.
  fences.reserve((records.size() + k_fence_stride - 1) / k_fence_stride);
  for (std::size_t i = 0; i < records.size(); i += k_fence_stride) fences.push_back(records[i].m_re_gid);
}

}  // namespace

void HSSI_DEVICE_INFO::build_port_records() {
  m_port_records_released = false;
  for (int section = 0; section < HINF_DEVICE_SECTION_MAX; ++section) {
    for (DEV_ELEMENT_ENUM element : m_section_elements[section]) {
      if (!is_element_eliminated(element)) build_port_route_info(element);
    }
  }
  // Sorting waits until every section has been filed, because the fences and the look-ups need one
  // list in gid order over all elements.
  sort_port_records(m_iport_records, m_iport_fences);
  sort_port_records(m_oport_records, m_oport_fences);
}

// Files a record for each routed bit of the element's ports and flags the bit's routing element in
// the graph. The port flags set here are the stop masks of the later searches, so a routing
// element without them would not be found as a source or a destination.
void HSSI_DEVICE_INFO::build_port_route_info(DEV_ELEMENT_ENUM element) {
  const bool section2 = is_section2_element(element);
  visit_port_bits(get_place_info(), get_route_info(), element, [&](HSSI_PORT_RECORD& record, const DYGR_BLK_PORT_INFO& port) {
    if (!file_port_record(record, port)) hssi_internal_error("Unknown port type", HSSI_SOURCE, __LINE__);
    uint32_t flag = 0;
    if (port.get_type() == DYGR_PORT_OUTPUT) {
      // Only elements that is_section2_element accepts enter this set. It is filled from the loop
      // variables, not from the record, because the record holds the output port as a symbol id.
      if (section2) m_oports_with_route_info.insert({element, static_cast<DB_OUTPUT_PORT_TYPE>(port.get_port_type_index()), record.m_index});
      flag = HSSI_RG_OPORT_RE;
    } else {
      if (section2) m_iports_with_route_info.insert({element, static_cast<DB_INPUT_PORT_TYPE>(port.get_port_type_index()), record.m_index});
      flag = HSSI_RG_IPORT_RE;
    }
    // Each bit of a port with at least two bits carries this flag on its own routing element; the
    // routing element of a one-bit port does not.
    if (port.get_bus_width() >= 2) flag |= HSSI_RG_BUS_PORT_RE;
    m_routing_graph.add_node_flags(record.m_re_gid, flag);
  });
  dump_ports_with_route_info();
}

// Output ports are stored by symbol id and input ports by port type, which is why they go to
// separate lists. It is const because collect_port_records_again calls it after the build. A port
// that is neither input nor output is not filed and gives false.
bool HSSI_DEVICE_INFO::file_port_record(HSSI_PORT_RECORD& record, const DYGR_BLK_PORT_INFO& port) const {
  if (port.get_type() == DYGR_PORT_OUTPUT) {
    record.m_port_type = DBS_TRANSLATOR::get_oport_symbol_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port.get_port_type_index())).get_id();
    m_oport_records.push_back(record);
    return true;
  }
  if (port.get_type() == DYGR_PORT_INPUT) {
    record.m_port_type = port.get_port_type_index();
    m_iport_records.push_back(record);
    return true;
  }
  return false;
}

// Pointers returned by find_iport_record and find_oport_record point into these vectors and are
// invalid after this call. The flag tells a released list from one that is empty because the
// device has no such ports.
void HSSI_DEVICE_INFO::release_port_records() {
  std::vector<HSSI_PORT_RECORD>().swap(m_iport_records);
  std::vector<HSSI_PORT_RECORD>().swap(m_oport_records);
  std::vector<uint32_t>().swap(m_iport_fences);
  std::vector<uint32_t>().swap(m_oport_fences);
  m_port_records_released = true;
}

// The records as build_port_records made them, without its marks: the sections, the eliminated
// elements and the device do not change after the build.
void HSSI_DEVICE_INFO::collect_port_records_again() const {
  m_port_records_released = false;
  for (int section = 0; section < HINF_DEVICE_SECTION_MAX; ++section) {
    for (DEV_ELEMENT_ENUM element : m_section_elements[section]) {
      if (is_element_eliminated(element)) continue;
      // The return value is not needed: an unknown port type was reported when the build visited
      // the same ports. Records are appended, so the lists have to be empty on entry, as
      // release_port_records leaves them.
      visit_port_bits(get_place_info(), get_route_info(), element, [&](HSSI_PORT_RECORD& record, const DYGR_BLK_PORT_INFO& port) { file_port_record(record, port); });
    }
  }
  sort_port_records(m_iport_records, m_iport_fences);
  sort_port_records(m_oport_records, m_oport_fences);
}

namespace {

using RECORD_KEY = std::tuple<DEV_ELEMENT_ENUM, DEV_ELEMENT_ENUM, int32_t, uint16_t>;

struct RECORD_KEY_HASH {
  size_t operator()(const RECORD_KEY& k) const {
    // The casts to uint32_t keep a negative part from being sign-extended into the upper half of
    // the 64-bit sum.
    uint64_t h = static_cast<uint32_t>(std::get<0>(k));
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(std::get<1>(k));
    h = h * 0x9E3779B97F4A7C15ull + static_cast<uint32_t>(std::get<2>(k));
    h = h * 0x9E3779B97F4A7C15ull + std::get<3>(k);
    // Brings high bits down into the low ones, which would otherwise get little of the mixing done
    // by the multiplications.
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

}  // namespace

// Numbers the distinct port bits and gives each record its node, its port number and its enabled
// state. The facts are pushed in record order, so facts[i] describes records[i]; the later steps
// rely on that shared index.
void HSSI_DEVICE_INFO::build_record_facts() {
  const DEV_DIE_INFO* die = get_die_info();
  const HSSI_ROUTING_GRAPH& g = m_routing_graph;
  for (const bool oports : {false, true}) {
    const std::vector<HSSI_PORT_RECORD>& records = oports ? m_oport_records : m_iport_records;
    std::vector<RECORD_FACTS>& facts = oports ? m_oport_facts : m_iport_facts;
    std::vector<PORT_KEYS>& ports = oports ? m_oport_ports : m_iport_ports;
    std::vector<uint32_t>& port_of_node = oports ? m_oport_port_of_node : m_iport_port_of_node;
    std::unordered_map<RECORD_KEY, uint32_t, RECORD_KEY_HASH> port_ids;
    facts.clear();
    facts.reserve(records.size());
    ports.clear();
    // UINT32_MAX stands for a node that belongs to no port of this direction.
    port_of_node.assign(g.get_num_nodes(), UINT32_MAX);
    for (const HSSI_PORT_RECORD& r : records) {
      // Every record's gid got its flag on a node when the record was made.
      const uint32_t node_id = g.find_node_id(r.m_re_gid);
      HSSI_ASSERT(node_id != HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID);
      const DEV_ELEMENT_ENUM element = element_of_gid(r.m_blk_gid);
      // Test atoms that stand for different elements get different port numbers, although they
      // share the element DEV_ELEMENT_TEST_ATOM.
      const DEV_ELEMENT_ENUM translated = element == DEV_ELEMENT_TEST_ATOM ? translated_element_of_gid(r.m_blk_gid) : element;
      // A new key takes the current size of ports as its number: the first gets 0, the next new
      // one 1. The push_back below has to follow for every fresh key, or numbers and positions
      // drift apart.
      const auto [it, fresh] = port_ids.try_emplace(RECORD_KEY{element, translated, r.m_port_type, r.m_index}, static_cast<uint32_t>(ports.size()));
      if (fresh) {
        // An output's symbol id is turned back into a port type once per port here, not once per
        // record; the key keeps the id and the port type side by side.
        const int32_t port_type = oports ? static_cast<int32_t>(r.get_oport_type()) : r.m_port_type;
        ports.push_back({element, translated, r.m_port_type, r.m_index, port_type});
      }
      port_of_node[node_id] = it->second;
      // Only the cone marks look at the enabled state. The port tables are built from the records
      // of disabled blocks as well.
      facts.push_back({node_id, it->second, die != nullptr && die->is_global_id_enabled(static_cast<int>(r.m_blk_gid))});
    }
  }
}

void HSSI_DEVICE_INFO::dump_ports_with_route_info() const {
  static const bool show = show_option("hssi_device_info_show_port_with_route_info");
  if (!show) return;
  for (const HINF_ELEMENT_OPORT_INFO& o : m_oports_with_route_info) {
    if (o.element != DEV_ELEMENT_INVALID) hssi_debug_printf("OPORT has route info (%s, %s, %d)", element_name(o.element), oport_name(o.port_type), o.index);
  }
  for (const HINF_ELEMENT_IPORT_INFO& i : m_iports_with_route_info) {
    if (i.element != DEV_ELEMENT_INVALID) hssi_debug_printf("IPORT has route info (%s, %s, %d)", element_name(i.element), iport_name(i.port_type), i.index);
  }
}

// Flags the instances of the direct elements of one kind. build_te_test_driving_oports later
// searches the fan-outs of test atoms for this flag.
void HSSI_DEVICE_INFO::mark_te_test_element_nodes() {
  const DEV_BASIC_INFO* basic = get_basic_info();
  const DEV_DIE_INFO* die = get_die_info();
  if (basic == nullptr || die == nullptr) return;
  for (const DEV_ELEMENT_DESC* desc : basic->get_element_descs()) {
    if (!is_direct(desc) || kind_of(desc) != TE_TEST_ROUTING_ELEMENT_KIND) continue;
    const int count = die->get_num_instances(desc->get_element_enum());
    for (int i = 0; i < count; ++i) {
      const int gid = die->get_instance_global_id(desc->get_element_enum(), i);
      if (gid != DEV_ILLEGAL_GLOBAL_ID) m_routing_graph.add_node_flags(static_cast<uint32_t>(gid), HSSI_RG_TE_TEST_RE);
    }
  }
}

// Marks the first nodes outside the core interface, those with a direct fan-in inside it. The
// interface's own nodes are left out, so that build_shared_pld_iports and the fan-out cones start
// right behind the interface.
void HSSI_DEVICE_INFO::mark_nodes_driven_by_core() {
  HSSI_ROUTING_GRAPH& g = m_routing_graph;
  const uint32_t n = g.get_num_nodes();
  for (uint32_t id = 0; id < n; ++id) {
    if (g.get_node_flags(id) & HSSI_RG_SECTION_CORE_INTERFACE) continue;
    for (uint32_t i = 0; i < g.get_fanin_size(id); ++i) {
      if (g.get_node_flags(g.get_fanin(id, i)) & HSSI_RG_SECTION_CORE_INTERFACE) {
        g.add_node_flags_by_id(id, HSSI_RG_DRIVEN_BY_CORE | HSSI_RG_NEXT_TO_CORE);
        break;
      }
    }
  }
}

// The same on the other side: nodes outside the interface with a direct fan-out inside it. A node
// that lies between two interface nodes gets the marks of both functions.
void HSSI_DEVICE_INFO::mark_nodes_driving_core() {
  HSSI_ROUTING_GRAPH& g = m_routing_graph;
  const uint32_t n = g.get_num_nodes();
  for (uint32_t id = 0; id < n; ++id) {
    if (g.get_node_flags(id) & HSSI_RG_SECTION_CORE_INTERFACE) continue;
    for (uint32_t i = 0; i < g.get_fanout_size(id); ++i) {
      if (g.get_node_flags(g.get_fanout(id, i)) & HSSI_RG_SECTION_CORE_INTERFACE) {
        g.add_node_flags_by_id(id, HSSI_RG_DRIVES_CORE | HSSI_RG_NEXT_TO_CORE);
        break;
      }
    }
  }
}

// An element unknown to the die becomes DEV_ELEMENT_INVALID. That value is kept out of the port
// type sets when they are filled, so the callers' look-up then fails and the record is passed
// over.
DEV_ELEMENT_ENUM HSSI_DEVICE_INFO::known_element(DEV_ELEMENT_ENUM element) const {
  const DEV_DIE_INFO* die = get_die_info();
  const DEV_ELEMENT_DESC* desc = die != nullptr ? die->get_element_desc_by_enum(element) : nullptr;
  return desc != nullptr ? desc->get_element_enum() : DEV_ELEMENT_INVALID;
}

void HSSI_DEVICE_INFO::mark_section_port_iport_fanin_cones() {
  HSSI_ROUTING_GRAPH_VISITED_SET visited(m_routing_graph);
  // Cleared once and then shared by all records. Every walk sets the same flag, so a node that an
  // earlier cone has reached need not be entered again, and overlapping cones cost one walk in
  // total.
  visited.clear();
  const std::set<DEV_ELEMENT_ENUM>& port_types = m_section_port_re_types[HINF_DEVICE_SECTION_HSSI];
  for (uint32_t i = 0; i < m_iport_records.size(); ++i) {
    const RECORD_FACTS& facts = m_iport_facts[i];
    if (!facts.enabled) continue;
    if (port_types.count(known_element(m_iport_records[i].get_re_element())) == 0) continue;
    const HINF_ELEMENT_IPORT_INFO key = iport_key(i);
    // Bundled ports and ports with a unique chain from the core are left out, so this flag marks
    // only the cones of ports that neither rule covers.
    if (m_bundle_iports.count(key) != 0 || m_iports_unique_from_core.count(key) != 0) continue;
    m_routing_graph.mark_fanin_cone_of_node(facts.node_id, HSSI_RG_SECTION_IPORT_FANIN_CONE, &visited);
  }
}

// Works like the fan-in version, but starts at output ports, walks along the fan-outs and leaves
// out ports with a unique chain to the core.
void HSSI_DEVICE_INFO::mark_section_port_oport_fanout_cones() {
  HSSI_ROUTING_GRAPH_VISITED_SET visited(m_routing_graph);
  visited.clear();
  const std::set<DEV_ELEMENT_ENUM>& port_types = m_section_port_re_types[HINF_DEVICE_SECTION_HSSI];
  for (uint32_t i = 0; i < m_oport_records.size(); ++i) {
    const RECORD_FACTS& facts = m_oport_facts[i];
    if (!facts.enabled) continue;
    if (port_types.count(known_element(m_oport_records[i].get_re_element())) == 0) continue;
    const HINF_ELEMENT_OPORT_INFO key = oport_key(i);
    if (m_bundle_oports.count(key) != 0 || m_oports_unique_to_core.count(key) != 0) continue;
    m_routing_graph.mark_fanout_cone_of_node(facts.node_id, HSSI_RG_SECTION_OPORT_FANOUT_CONE, &visited);
  }
}

void HSSI_DEVICE_INFO::mark_iport_fanin_cones() {
  HSSI_ROUTING_GRAPH_VISITED_SET visited(m_routing_graph);
  visited.clear();
  for (const RECORD_FACTS& facts : m_iport_facts) {
    if (facts.enabled) m_routing_graph.mark_fanin_cone_of_node(facts.node_id, HSSI_RG_IPORT_FANIN_CONE, &visited);
  }
  if (!m_rw_mode) return;
  const uint32_t n = m_routing_graph.get_num_nodes();
  for (uint32_t id = 0; id < n; ++id) {
    // In this mode a node that drives the core is an end point like an input port, so its fan-in
    // cone gets the same flag. The visited set carries over from the loop above for that reason.
    if (m_routing_graph.get_node_flags(id) & HSSI_RG_DRIVES_CORE) {
      m_routing_graph.mark_fanin_cone_of_node(id, HSSI_RG_IPORT_FANIN_CONE, &visited);
    }
  }
}

// Counterpart of mark_iport_fanin_cones: enabled output ports are the starting points, joined in
// rw mode by the nodes that the core drives.
void HSSI_DEVICE_INFO::mark_oport_fanout_cones() {
  HSSI_ROUTING_GRAPH_VISITED_SET visited(m_routing_graph);
  visited.clear();
  for (const RECORD_FACTS& facts : m_oport_facts) {
    if (facts.enabled) m_routing_graph.mark_fanout_cone_of_node(facts.node_id, HSSI_RG_OPORT_FANOUT_CONE, &visited);
  }
  if (!m_rw_mode) return;
  const uint32_t n = m_routing_graph.get_num_nodes();
  for (uint32_t id = 0; id < n; ++id) {
    if (m_routing_graph.get_node_flags(id) & HSSI_RG_DRIVEN_BY_CORE) {
      m_routing_graph.mark_fanout_cone_of_node(id, HSSI_RG_OPORT_FANOUT_CONE, &visited);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Port tables

HINF_ELEMENT_IPORT_INFO HSSI_DEVICE_INFO::iport_key(uint32_t record) const { return m_iport_ports[m_iport_facts[record].port].iport(); }

HINF_ELEMENT_OPORT_INFO HSSI_DEVICE_INFO::oport_key(uint32_t record) const { return m_oport_ports[m_oport_facts[record].port].oport(); }

std::vector<HSSI_DEVICE_INFO::SORTED_RECORD> HSSI_DEVICE_INFO::sorted_records(bool oports) const {
  const std::vector<RECORD_FACTS>& facts = oports ? m_oport_facts : m_iport_facts;
  const std::vector<PORT_KEYS>& ports = oports ? m_oport_ports : m_iport_ports;
  // Ordered by key (element, translated element, port, index), each key's records in gid order.
  // Many records share few keys (their port bits), so only the keys are sorted and the records,
  // already in gid order, are laid out by key in one pass.
  const auto key = [&ports](uint32_t i) { return std::tie(ports[i].element, ports[i].translated, ports[i].port, ports[i].index); };
  std::vector<uint32_t> order(ports.size());
  std::iota(order.begin(), order.end(), 0u);
  // The keys are distinct, so there are no ties and an unstable sort will do.
  std::sort(order.begin(), order.end(), [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
  std::vector<uint32_t> next(ports.size(), 0);
  for (const RECORD_FACTS& f : facts) ++next[f.port];
  uint32_t start = 0;
  // Turns the counts into start positions in key order. With counts 2, 3 and 1 the starts become
  // 0, 2 and 5: exchange stores the running start and returns the old count, which is then added.
  for (uint32_t k : order) start += std::exchange(next[k], start);
  std::vector<SORTED_RECORD> sorted(facts.size());
  for (size_t i = 0; i < facts.size(); ++i) {
    const PORT_KEYS& p = ports[facts[i].port];
    // The key's position moves on after each write. As the facts are read in gid order, the
    // records of one key stay in that order too. The index i is kept so that a sorted record can
    // be traced to its original place.
    sorted[next[facts[i].port]++] = {p.element, p.translated, p.port, p.index, facts[i].node_id, static_cast<uint32_t>(i)};
  }
  return sorted;
}

namespace {

// Walks the records in runs that share a key: `in_group` says whether a record may take part,
// `same` whether two records share the key. Calls `group(first, last)` for each run.
template <class RECORD, class IN_GROUP, class SAME, class GROUP>
void for_each_group(const std::vector<RECORD>& records, IN_GROUP&& in_group, SAME&& same, GROUP&& group) {
  // Equal keys have to be adjacent, as sorted_records leaves them; otherwise one key would come
  // out as several runs. A run covers first up to but not including last, and a record that may
  // not take part ends it.
  size_t i = 0;
  while (i < records.size()) {
    if (!in_group(records[i])) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < records.size() && in_group(records[j]) && same(records[i], records[j])) ++j;
    group(i, j);
    i = j;
  }
}

using GROUPS = std::vector<std::pair<size_t, size_t>>;

template <class RECORD, class IN_GROUP, class SAME>
GROUPS key_groups(const std::vector<RECORD>& records, IN_GROUP&& in_group, SAME&& same) {
  GROUPS groups;
  for_each_group(records, in_group, same, [&groups](size_t first, size_t last) { groups.emplace_back(first, last); });
  return groups;
}

// A record's search that visits more nodes than this hands its key to the key-by-key walk.
constexpr uint32_t RECORD_SEARCH_LIMIT = 256;

// The searches of the keyed tables: each key (a run `groups[i]` of `records`) gets, through
// `found(i, node_id)`, every stop node that one of its records reaches, some more than once.
// The records are searched one at a time in gid order, the device's order, so that the searches
// of one region of the device run together while its nodes are in the cache; the key-by-key
// order would sweep the whole graph once per key. A region that many records of one key reach
// would then be walked once per record: a key with a search that visits more than
// RECORD_SEARCH_LIMIT nodes is searched again at the end with one visited set for all its
// records, which walks each node once per key.
template <class RECORD, class FOUND>
void search_groups(const HSSI_ROUTING_GRAPH& g, const std::vector<RECORD>& records, const GROUPS& groups, size_t num_records, bool fanouts,
                   uint32_t stop_mask, FOUND&& found) {
  HSSI_ROUTING_GRAPH_VISITED_SET visited(g);
  std::vector<uint32_t> ids;
  const auto search = [&](uint32_t node_id) {
    if (fanouts) {
      g.find_fanout_node_ids(&ids, node_id, stop_mask, &visited);
    } else {
      g.find_fanin_node_ids(&ids, node_id, stop_mask, &visited);
    }
  };
  // Each record's group and node, in gid order.
  struct START {
    uint32_t group = UINT32_MAX;
    uint32_t node_id = 0;
  };
  // Indexed by a record's original position, so num_records has to be the size of the full record
  // list and not that of the groups. Records outside every group, such as test atoms in the plain
  // tables, keep UINT32_MAX and are skipped.
  std::vector<START> starts(num_records);
  for (size_t i = 0; i < groups.size(); ++i) {
    for (size_t k = groups[i].first; k < groups[i].second; ++k) starts[records[k].record] = {static_cast<uint32_t>(i), records[k].node_id};
  }
  std::vector<bool> by_key(groups.size(), false);
  for (const START& start : starts) {
    if (start.group == UINT32_MAX || by_key[start.group]) continue;
    visited.clear();
    ids.clear();
    search(start.node_id);
    // The finds of this long search are dropped, and the key's remaining records are skipped here.
    // Finds of its earlier records have been reported already and come again in the second pass,
    // so found has to tolerate repeats; the callers only insert into a set or set a bit.
    if (visited.size() > RECORD_SEARCH_LIMIT) {
      by_key[start.group] = true;
      continue;
    }
    for (const uint32_t id : ids) found(start.group, id);
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!by_key[i]) continue;
    // Cleared once per key and not between its records, so that a region which several of them
    // reach is entered only once.
    visited.clear();
    ids.clear();
    for (size_t k = groups[i].first; k < groups[i].second; ++k) search(records[k].node_id);
    for (const uint32_t id : ids) found(i, id);
  }
}

}  // namespace

void HSSI_DEVICE_INFO::build_oport_dst_iport_sets(const std::vector<SORTED_RECORD>& records) {
  static const bool show = show_option("hssi_device_info_show_oport_dst_iport_set");
  m_oport_dst_iport_map.clear();
  // The key leaves out the translated element, since it equals the element for every record that
  // is not a test atom's.
  const GROUPS groups = key_groups(
      records, [](const SORTED_RECORD& r) { return r.element != DEV_ELEMENT_TEST_ATOM; },
      [](const SORTED_RECORD& a, const SORTED_RECORD& b) { return a.element == b.element && a.port == b.port && a.index == b.index; });
  std::vector<IPORT_SET*> entries;
  // An entry is made even for a port whose search finds nothing, so a known port that reaches no
  // input has an empty set and not a missing one. The addresses are kept while further entries are
  // added, so the map has to be of a kind that does not move its values.
  for (const auto& [first, last] : groups) entries.push_back(&m_oport_dst_iport_map[{records[first].element, records[first].oport_type(), records[first].index}]);
  search_groups(m_routing_graph, records, groups, m_oport_records.size(), true, HSSI_RG_IPORT_RE, [&](size_t group, uint32_t id) {
    const PORT_KEYS* port = iport_of_node(id);
    if (port == nullptr) return;
    const HINF_ELEMENT_IPORT_INFO dst = port->iport();
    // Test atoms are left out at both ends here; their connections go to the test-atom maps.
    if (dst.element != DEV_ELEMENT_TEST_ATOM) entries[group]->insert(dst);
  });
  if (!show) return;
  for (const auto& [first, last] : groups) {
    const HINF_ELEMENT_OPORT_INFO key = {records[first].element, records[first].oport_type(), records[first].index};
    for (const HINF_ELEMENT_IPORT_INFO& dst : m_oport_dst_iport_map[key]) {
      if (dst.element != DEV_ELEMENT_INVALID) print_oport_to_iport(key, dst, false);
    }
  }
}

// The same table from the other side: fan-in searches from the input ports stop at output port
// nodes. Ports without a source get an empty entry here too.
void HSSI_DEVICE_INFO::build_iport_src_oport_sets(const std::vector<SORTED_RECORD>& records) {
  static const bool show = show_option("hssi_device_info_show_iport_src_oport_set");
  m_iport_src_oport_map.clear();
  const GROUPS groups = key_groups(
      records, [](const SORTED_RECORD& r) { return r.element != DEV_ELEMENT_TEST_ATOM; },
      [](const SORTED_RECORD& a, const SORTED_RECORD& b) { return a.element == b.element && a.port == b.port && a.index == b.index; });
  std::vector<OPORT_SET*> entries;
  for (const auto& [first, last] : groups) entries.push_back(&m_iport_src_oport_map[{records[first].element, records[first].iport_type(), records[first].index}]);
  search_groups(m_routing_graph, records, groups, m_iport_records.size(), false, HSSI_RG_OPORT_RE, [&](size_t group, uint32_t id) {
    const PORT_KEYS* port = oport_of_node(id);
    if (port == nullptr) return;
    const HINF_ELEMENT_OPORT_INFO src = port->oport();
    if (src.element != DEV_ELEMENT_TEST_ATOM) entries[group]->insert(src);
  });
  if (!show) return;
  for (const auto& [first, last] : groups) {
    const HINF_ELEMENT_IPORT_INFO key = {records[first].element, records[first].iport_type(), records[first].index};
    for (const HINF_ELEMENT_OPORT_INFO& src : m_iport_src_oport_map[key]) {
      if (src.element == DEV_ELEMENT_INVALID) continue;
      // The listing starts with the key, so its arrow runs from the input port back to its source,
      // against the signal.
      hssi_debug_printf("(%s, %s, %d) -> (%s, %s, %d)", element_name(key.element), iport_name(key.port_type), key.index,
                        element_name(src.element), oport_name(src.port_type), src.index);
    }
  }
}

namespace {

// Records that share their element, translated element, port and index.
template <class RECORD>
GROUPS translated_key_groups(const std::vector<RECORD>& records) {
  return key_groups(
      records, [](const RECORD&) { return true; },
      [](const RECORD& a, const RECORD& b) { return a.element == b.element && a.translated == b.translated && a.port == b.port && a.index == b.index; });
}

}  // namespace

// A port bit counts as driven when any one of its blocks has a fan-in path from a core interface
// node. Entries are filed under the translated element, so a test atom's ports join those of the
// element it stands for.
void HSSI_DEVICE_INFO::build_iports_driven_by_core(const std::vector<SORTED_RECORD>& records) {
  static const bool show = show_option("hssi_device_info_show_port_driven_by_core");
  m_iports_driven_by_core.clear();
  const GROUPS groups = translated_key_groups(records);
  std::vector<bool> driven(groups.size(), false);
  search_groups(m_routing_graph, records, groups, m_iport_records.size(), false, HSSI_RG_SECTION_CORE_INTERFACE,
                [&driven](size_t group, uint32_t) { driven[group] = true; });
  for (size_t i = 0; i < groups.size(); ++i) {
    const SORTED_RECORD& r = records[groups[i].first];
    if (driven[i]) m_iports_driven_by_core[r.translated].insert({r.iport_type(), r.index});
  }
  if (!show) return;
  hssi_debug_printf("Input ports driven by core routing elements");
  for (const auto& [element, ports] : m_iports_driven_by_core) {
    if (element == DEV_ELEMENT_INVALID) continue;
    hssi_debug_printf("  %s:", element_name(element));
    for (const HINF_IPORT_INFO& p : ports) hssi_debug_printf("    (%s, %d)", iport_name(p.port_type), p.index);
  }
}

// The search runs along the fan-outs: an output port enters this table when one of its records
// reaches a core interface node. Ports are kept by symbol, so is_oport_driven_by_core has to
// translate its port type before it looks.
void HSSI_DEVICE_INFO::build_oports_driven_by_core(const std::vector<SORTED_RECORD>& records) {
  static const bool show = show_option("hssi_device_info_show_port_driven_by_core");
  m_oports_driven_by_core.clear();
  const GROUPS groups = translated_key_groups(records);
  std::vector<bool> driven(groups.size(), false);
  search_groups(m_routing_graph, records, groups, m_oport_records.size(), true, HSSI_RG_SECTION_CORE_INTERFACE,
                [&driven](size_t group, uint32_t) { driven[group] = true; });
  for (size_t i = 0; i < groups.size(); ++i) {
    const SORTED_RECORD& r = records[groups[i].first];
    if (driven[i]) m_oports_driven_by_core[r.translated].insert({r.oport_symbol(), r.index});
  }
  // Output ports of test atoms that reach a test routing element count as well, even when no path
  // to the core interface was found for them.
  for (const auto& [element, ports] : m_te_test_driving_oports) m_oports_driven_by_core[element].insert(ports.begin(), ports.end());
  if (!show) return;
  hssi_debug_printf("Output ports driven by core routing elements");
  for (const auto& [element, ports] : m_oports_driven_by_core) {
    if (element == DEV_ELEMENT_INVALID) continue;
    hssi_debug_printf("  %s:", element_name(element));
    for (const HINF_OPORT_INFO& p : ports) hssi_debug_printf("    (%s, %d)", p.symbol.get_name(), p.index);
  }
}

// Lists the output ports whose test atoms reach a node flagged HSSI_RG_TE_TEST_RE. A record takes
// part only when its translated element differs from its own, which leaves out real elements and
// test atoms that could not be translated.
void HSSI_DEVICE_INFO::build_te_test_driving_oports(const std::vector<SORTED_RECORD>& records) {
  m_te_test_driving_oports.clear();
  HSSI_ROUTING_GRAPH_VISITED_SET visited(m_routing_graph);
  std::vector<uint32_t> ids;
  for_each_group(
      records, [](const SORTED_RECORD& r) { return r.element != r.translated; },
      [](const SORTED_RECORD& a, const SORTED_RECORD& b) {
        return a.element == b.element && a.translated == b.translated && a.port == b.port && a.index == b.index;
      },
      [&](size_t first, size_t last) {
        visited.clear();
        ids.clear();
        for (size_t k = first; k < last; ++k) m_routing_graph.find_fanout_node_ids(&ids, records[k].node_id, HSSI_RG_TE_TEST_RE, &visited);
        if (!ids.empty()) m_te_test_driving_oports[records[first].translated].insert({records[first].oport_symbol(), records[first].index});
      });
}

void HSSI_DEVICE_INFO::build_te_test_oport_dst_iport_sets(const std::vector<SORTED_RECORD>& records) {
  m_te_test_oport_dst_iport_map.clear();
  HSSI_ROUTING_GRAPH_VISITED_SET visited(m_routing_graph);
  std::vector<uint32_t> ids;
  // Only test-atom records start or join a group, so that no block of a real element that follows
  // in the order adds its reach to the test atom's table.
  for_each_group(
      records, [](const SORTED_RECORD& r) { return r.element == DEV_ELEMENT_TEST_ATOM; },
      [](const SORTED_RECORD& a, const SORTED_RECORD& b) { return a.translated == b.translated && a.port == b.port && a.index == b.index; },
      [&](size_t first, size_t last) {
        visited.clear();
        ids.clear();
        for (size_t k = first; k < last; ++k) m_routing_graph.find_fanout_node_ids(&ids, records[k].node_id, HSSI_RG_IPORT_RE, &visited);
        // A port without finds gets no entry here, unlike in build_oport_dst_iport_sets, so a
        // missing entry in this map can also mean that nothing was reached.
        if (ids.empty()) return;
        const SORTED_RECORD& r = records[first];
        const bool driving = is_te_test_driving_oport(r.translated, r.oport_type(), r.index);
        IPORT_SET& entry = m_te_test_oport_dst_iport_map[{r.translated, r.oport_type(), r.index}];
        for (uint32_t id : ids) {
          const PORT_KEYS* port = iport_of_node(id);
          if (port == nullptr) continue;
          // For a driving output port only destinations accepted by is_section2_element are kept.
          // The test uses the destination block's own element, while the entry stores the
          // translated one.
          if (driving && !is_section2_element(port->element)) continue;
          entry.insert({port->translated, port->iport().port_type, port->index});
        }
      });
}

// Fan-in counterpart of the table above. Keys and sources are stored by translated element, so the
// map can be asked with the real element's name and never needs DEV_ELEMENT_TEST_ATOM for a
// translated atom.
void HSSI_DEVICE_INFO::build_te_test_iport_src_oport_sets(const std::vector<SORTED_RECORD>& records) {
  m_te_test_iport_src_oport_map.clear();
  HSSI_ROUTING_GRAPH_VISITED_SET visited(m_routing_graph);
  std::vector<uint32_t> ids;
  for_each_group(
      records, [](const SORTED_RECORD& r) { return r.element == DEV_ELEMENT_TEST_ATOM; },
      [](const SORTED_RECORD& a, const SORTED_RECORD& b) { return a.translated == b.translated && a.port == b.port && a.index == b.index; },
      [&](size_t first, size_t last) {
        visited.clear();
        ids.clear();
        for (size_t k = first; k < last; ++k) m_routing_graph.find_fanin_node_ids(&ids, records[k].node_id, HSSI_RG_OPORT_RE, &visited);
        if (ids.empty()) return;
        const SORTED_RECORD& r = records[first];
        OPORT_SET& entry = m_te_test_iport_src_oport_map[{r.translated, r.iport_type(), r.index}];
        for (uint32_t id : ids) {
          const PORT_KEYS* port = oport_of_node(id);
          if (port == nullptr) continue;
          const HINF_ELEMENT_OPORT_INFO src = {port->translated, port->oport().port_type, port->index};
          // The driving test needs the translated element, under which the driving ports are
          // filed; the section test needs the block's own element.
          if (is_te_test_driving_oport(src.element, src.port_type, src.index) && !is_section2_element(port->element)) continue;
          entry.insert(src);
        }
      });
}

// Despite its name this changes both maps: every pair found from one side is added to the other,
// so that afterwards they hold the same pairs. It has to run after both searches, and the queries
// depend on it even when no listing is asked for.
void HSSI_DEVICE_INFO::dump_te_test_atom_port_maps() {
  static const bool show_dst = show_option("hssi_device_info_show_te_test_atom_oport_dst_iport_set");
  static const bool show_src = show_option("hssi_device_info_show_te_test_atom_iport_src_oport_set");
  for (const auto& [o, dsts] : m_te_test_oport_dst_iport_map) {
    for (const HINF_ELEMENT_IPORT_INFO& i : dsts) m_te_test_iport_src_oport_map[i].insert(o);
  }
  // Printed before the second merge, so this listing shows only the pairs found from the output
  // side. The source listing further down is complete.
  if (show_dst) {
    hssi_debug_printf("TE_TEST_ATOM source output port type to destination input port type mapping:");
    for (const auto& [o, dsts] : m_te_test_oport_dst_iport_map) {
      for (const HINF_ELEMENT_IPORT_INFO& i : dsts) print_oport_to_iport(o, i, true);
    }
  }
  for (const auto& [i, srcs] : m_te_test_iport_src_oport_map) {
    for (const HINF_ELEMENT_OPORT_INFO& o : srcs) m_te_test_oport_dst_iport_map[o].insert(i);
  }
  if (show_src) {
    hssi_debug_printf("TE_TEST_ATOM destination input port type to source output port type mapping:");
    for (const auto& [i, srcs] : m_te_test_iport_src_oport_map) {
      for (const HINF_ELEMENT_OPORT_INFO& o : srcs) {
        if (o.element == DEV_ELEMENT_INVALID) continue;
        hssi_debug_printf("  (%s, %s, %d) -> (%s, %s, %d)", element_name(i.element), iport_name(i.port_type), i.index, element_name(o.element),
                          oport_name(o.port_type), o.index);
      }
    }
  }
}

void HSSI_DEVICE_INFO::build_logical_port_bundles(const HINF_DEVICE_DATA* device_data) {
  // With bundles off, the two sets of ports with a unique chain to or from the core stay unfilled
  // too, because only the functions called below fill them. The section cone marks then leave no
  // port out.
  if (!m_logical_port_bundles) return;
  OPORT_TO_IPORT_MAP unique_oports;
  IPORT_TO_OPORT_MAP unique_iports;
  build_unique_oport_to_dst_iport_map(&unique_oports);
  build_unique_iport_to_src_oport_map(&unique_iports);
  for (const auto& [o, i] : unique_oports) {
    // There is no need to compare the input's source with o. The input node reached from o has a
    // single fan-in, which can only be o's node, so the unique source of i is o.
    if (unique_iports.count(i) == 0) continue;
    // A rotatable port can be exchanged for another port of its group, so its partner is not
    // fixed. One such port at either end is enough to keep the pair out of the bundles.
    if (device_data != nullptr && device_data->find_oport_rotation_info(o.element, o.port_type, o.index) != nullptr) continue;
    if (device_data != nullptr && device_data->find_iport_rotation_info(i.element, i.port_type, i.index) != nullptr) continue;
    m_bundle_oports.insert(o);
    m_bundle_iports.insert(i);
  }
}

void HSSI_DEVICE_INFO::build_unique_oport_to_dst_iport_map(OPORT_TO_IPORT_MAP* oport_to_dst_iport_map) {
  HSSI_ASSERT(oport_to_dst_iport_map != NULL);
  static const bool show = show_option("hssi_device_info_show_unique_oport_to_dst_iport_map");
  oport_to_dst_iport_map->clear();
  OPORT_SET rejected;
  const HSSI_ROUTING_GRAPH& g = m_routing_graph;
  HSSI_ROUTING_GRAPH_VISITED_SET chain_visited(g);
  for (uint32_t r = 0; r < m_oport_records.size(); ++r) {
    const HINF_ELEMENT_OPORT_INFO k = oport_key(r);
    const uint32_t id = m_oport_facts[r].node_id;
    // No fan-out at all rejects the port just as two or more do.
    if (g.get_fanout_size(id) != 1) {
      rejected.insert(k);
      continue;
    }
    const uint32_t fanout = g.get_fanout(id, 0);
    if (g.get_node_flags(fanout) & HSSI_RG_IPORT_RE) {
      const PORT_KEYS* port = iport_of_node(fanout);
      if (port == nullptr) {
        rejected.insert(k);
        continue;
      }
      const HINF_ELEMENT_IPORT_INFO j = port->iport();
      const auto [it, inserted] = oport_to_dst_iport_map->emplace(k, j);
      // Another block of the same element leads this port bit to a different input port, so the
      // mapping does not hold for the element as a whole.
      if (!inserted && !(it->second == j)) rejected.insert(k);
    } else if (k.element != DEV_ELEMENT_TEST_ATOM && is_unique_fanout_chain_to_core(id, &chain_visited)) {
      m_oports_unique_to_core.insert(k);
    } else {
      rejected.insert(k);
    }
  }
  // Rejections are applied only after all records have been seen. If a key were erased at its
  // first failing record, a later record of the same key could put it back.
  for (const HINF_ELEMENT_OPORT_INFO& k : rejected) {
    oport_to_dst_iport_map->erase(k);
    m_oports_unique_to_core.erase(k);
  }
  // Only the ports with a unique chain to the core are dropped; the port-to-port mapping remains.
  // The section fan-out cones then cover the dropped ports again.
  if (m_disable_re_reduction) m_oports_unique_to_core.clear();
  if (!show) return;
  hssi_debug_printf("Output port to input port unique mappings:");
  for (const auto& [o, i] : *oport_to_dst_iport_map) print_oport_to_iport(o, i, false);
  hssi_debug_printf("Output port to core unique mappings:");
  for (const HINF_ELEMENT_OPORT_INFO& o : m_oports_unique_to_core) {
    hssi_debug_printf("(%s, %s %d)", element_name(o.element), oport_name(o.port_type), o.index);
  }
}

// Runs the same tests over fan-ins. The opposite port has to be the direct neighbour, whereas the
// chain from the core may be many nodes long. One failing record again rejects the port for all
// blocks of the element.
void HSSI_DEVICE_INFO::build_unique_iport_to_src_oport_map(IPORT_TO_OPORT_MAP* iport_to_src_oport_map) {
  HSSI_ASSERT(iport_to_src_oport_map != NULL);
  static const bool show = show_option("hssi_device_info_show_unique_iport_to_src_oport_map");
  iport_to_src_oport_map->clear();
  IPORT_SET rejected;
  const HSSI_ROUTING_GRAPH& g = m_routing_graph;
  HSSI_ROUTING_GRAPH_VISITED_SET chain_visited(g);
  for (uint32_t r = 0; r < m_iport_records.size(); ++r) {
    const HINF_ELEMENT_IPORT_INFO k = iport_key(r);
    const uint32_t id = m_iport_facts[r].node_id;
    if (g.get_fanin_size(id) != 1) {
      rejected.insert(k);
      continue;
    }
    const uint32_t fanin = g.get_fanin(id, 0);
    if (g.get_node_flags(fanin) & HSSI_RG_OPORT_RE) {
      const PORT_KEYS* port = oport_of_node(fanin);
      if (port == nullptr) {
        rejected.insert(k);
        continue;
      }
      const HINF_ELEMENT_OPORT_INFO j = port->oport();
      const auto [it, inserted] = iport_to_src_oport_map->emplace(k, j);
      if (!inserted && !(it->second == j)) rejected.insert(k);
    } else if (k.element != DEV_ELEMENT_TEST_ATOM && is_unique_fanin_chain_to_core(id, &chain_visited)) {
      m_iports_unique_from_core.insert(k);
    } else {
      rejected.insert(k);
    }
  }
  for (const HINF_ELEMENT_IPORT_INFO& k : rejected) {
    iport_to_src_oport_map->erase(k);
    m_iports_unique_from_core.erase(k);
  }
  if (m_disable_re_reduction) m_iports_unique_from_core.clear();
  if (!show) return;
  hssi_debug_printf("Input port to output port unique mappings:");
  for (const auto& [i, o] : *iport_to_src_oport_map) {
    hssi_debug_printf("(%s, %s, %d) -> (%s, %s, %d)", element_name(i.element), iport_name(i.port_type), i.index, element_name(o.element),
                      oport_name(o.port_type), o.index);
  }
}

// Returns 0, 1 or 2, where 2 means two or more, since the loop stops at the second neighbour that
// counts. A node with five fan-ins, four of them of the ignored element, gives 1.
uint32_t HSSI_DEVICE_INFO::count_up_to_two(const HSSI_ROUTING_GRAPH& g, uint32_t node_id, DEV_ELEMENT_ENUM ignored, bool fanouts) const {
  const uint32_t size = fanouts ? g.get_fanout_size(node_id) : g.get_fanin_size(node_id);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < size && kept < 2; ++i) {
    const uint32_t other = fanouts ? g.get_fanout(node_id, i) : g.get_fanin(node_id, i);
    if (element_of_gid(g.get_node_gid(other)) != ignored) ++kept;
  }
  return kept;
}

// Follows a single line of nodes from an output port until a node without fan-outs, which has to
// lie in the core interface. A branch, a second driver or a loop on the way makes the answer
// false.
bool HSSI_DEVICE_INFO::is_unique_fanout_chain_to_core(uint32_t node_id, HSSI_ROUTING_GRAPH_VISITED_SET* visited) const {
  const HSSI_ROUTING_GRAPH& g = m_routing_graph;
  if ((g.get_node_flags(node_id) & HSSI_RG_SECTION_HSSI) == 0) return false;
  visited->clear();
  uint32_t current = node_id;
  while (true) {
    if (visited->test_and_insert(current)) {
      hssi_debug_printf("node id %d is  in a loop", static_cast<int>(current));
      return false;
    }
    const uint32_t m = g.get_fanout_size(current);
    // A sole fan-out is followed whatever its element is. The ignored element is left out only
    // where there are several fan-outs to choose from.
    uint32_t next = m == 1 ? g.get_fanout(current, 0) : HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID;
    if (m > 1) {
      // The walk ends at the second fan-out that counts, so a node with thousands of fan-outs
      // costs no more than one with two.
      uint32_t kept = 0;
      for (uint32_t i = 0; i < m; ++i) {
        const uint32_t f = g.get_fanout(current, i);
        if (element_of_gid(g.get_node_gid(f)) == IGNORED_CHAIN_FANOUT_ELEMENT) continue;
        if (++kept > 1) return false;
        next = f;
      }
      if (kept != 1) return false;
    }
    const uint32_t n = g.get_fanin_size(current);
    // Where a node has several fan-ins, exactly one has to remain once the ignored element is left
    // out; a node whose fan-ins are all ignored fails as well.
    if (n > 1 && count_up_to_two(g, current, IGNORED_CHAIN_FANIN_ELEMENT, false) != 1) return false;
    // Tested after the fan-ins, so the last node of the chain may not have a second driver either.
    if (m == 0) return (g.get_node_flags(current) & HSSI_RG_SECTION_CORE_INTERFACE) != 0;
    current = next;
  }
}

bool HSSI_DEVICE_INFO::is_unique_fanin_chain_to_core(uint32_t node_id, HSSI_ROUTING_GRAPH_VISITED_SET* visited) const {
  const HSSI_ROUTING_GRAPH& g = m_routing_graph;
  if ((g.get_node_flags(node_id) & HSSI_RG_SECTION_HSSI) == 0) return false;
  visited->clear();
  uint32_t current = node_id;
  while (true) {
    if (visited->test_and_insert(current)) {
      hssi_debug_printf("node id %d is  in a loop", static_cast<int>(current));
      return false;
    }
    // The walk ends at the first core interface node, and that node's own neighbours are not
    // examined. The fan-out walk differs: it goes on until there is no fan-out left.
    if (g.get_node_flags(current) & HSSI_RG_SECTION_CORE_INTERFACE) return true;
    const uint32_t n = g.get_fanin_size(current);
    uint32_t next = n == 1 ? g.get_fanin(current, 0) : HSSI_ROUTING_GRAPH_ILLEGAL_NODE_ID;
    if (n > 1) {
      uint32_t kept = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t f = g.get_fanin(current, i);
        if (element_of_gid(g.get_node_gid(f)) == IGNORED_CHAIN_FANIN_ELEMENT) continue;
        if (++kept > 1) return false;
        next = f;
      }
      if (kept != 1) return false;
    }
    const uint32_t m = g.get_fanout_size(current);
    if (m > 1 && count_up_to_two(g, current, IGNORED_CHAIN_FANOUT_ELEMENT, true) != 1) return false;
    // The chain has run out before it met the core interface, so its source is something other
    // than the core.
    if (n == 0) return false;
    current = next;
  }
}

void HSSI_DEVICE_INFO::build_shared_pld_iports() {
  static const bool show = show_option("hssi_device_info_show_shared_iport_info_set_from_pld");
  const HSSI_ROUTING_GRAPH& g = m_routing_graph;
  const uint32_t n = g.get_num_nodes();
  HSSI_ROUTING_GRAPH_VISITED_SET visited(g);
  std::vector<uint32_t> ids;
  IPORT_SET ports;
  // The groups grow by union: a port that two core-driven nodes feed joins their groups. The
  // groups are kept as a disjoint-set forest over the ports and written out once at the end, so
  // that each join costs about as much as its own ports, not as much as the groups it joins.
  std::map<HINF_ELEMENT_IPORT_INFO, uint32_t> index_of;
  std::vector<uint32_t> parent;
  const auto root = [&parent](uint32_t i) {
    while (parent[i] != i) {
      // Points the node at its grandparent on the way up, which shortens the path for the next
      // look-up.
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  for (uint32_t id = 0; id < n; ++id) {
    if ((g.get_node_flags(id) & HSSI_RG_DRIVEN_BY_CORE) == 0) continue;
    visited.clear();
    ids.clear();
    ports.clear();
    g.find_fanout_node_ids(&ids, id, HSSI_RG_IPORT_RE, &visited);
    for (uint32_t found : ids) {
      const PORT_KEYS* port = iport_of_node(found);
      if (port != nullptr) ports.insert({port->translated, port->iport().port_type, port->index});
    }
    // A node that feeds fewer than two ports shares nothing and makes no entry. A port without an
    // entry is on its own, and get_shared_pld_iport hands it back unchanged.
    if (ports.size() < 2) continue;
    uint32_t joined = UINT32_MAX;
    for (const HINF_ELEMENT_IPORT_INFO& p : ports) {
      const auto [it, fresh] = index_of.emplace(p, static_cast<uint32_t>(parent.size()));
      // A new port starts as its own root. Its number is the old size of parent, so the number and
      // the position stay equal.
      if (fresh) parent.push_back(it->second);
      const uint32_t r = root(it->second);
      if (joined == UINT32_MAX) {
        joined = r;
      } else if (r != joined) {
        // If one node feeds ports a and b and another feeds b and c, then b's root is a when the
        // second node is handled, c is hung under a, and all three end in one group.
        parent[r] = joined;
      }
    }
  }
  m_shared_pld_iports.clear();
  m_shared_pld_iport_groups.clear();
  std::vector<uint32_t> group_of_root(parent.size(), UINT32_MAX);
  // The ports come in ascending order, so inserting at the end is the right hint for both
  // containers. Groups are numbered by their lowest port.
  for (const auto& [port, i] : index_of) {
    uint32_t& group = group_of_root[root(i)];
    if (group == UINT32_MAX) {
      group = static_cast<uint32_t>(m_shared_pld_iport_groups.size());
      m_shared_pld_iport_groups.emplace_back();
    }
    m_shared_pld_iport_groups[group].insert(m_shared_pld_iport_groups[group].end(), port);
    m_shared_pld_iports.emplace_hint(m_shared_pld_iports.end(), port, group);
  }
  if (!show) return;
  hssi_debug_printf("Shared input port types that driven from the PLD:");
  for (const auto& [key, group] : m_shared_pld_iports) {
    hssi_debug_printf("    (%s, %s, %d) ->", element_name(key.element), iport_name(key.port_type), key.index);
    for (const HINF_ELEMENT_IPORT_INFO& p : m_shared_pld_iport_groups[group]) {
      hssi_debug_printf("        (%s, %s, %d)", element_name(p.element), iport_name(p.port_type), p.index);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Queries

bool HSSI_DEVICE_INFO::is_element_in_section(DEV_ELEMENT_ENUM element, HINF_DEVICE_SECTION_ENUM section) const {
  // Looks only at the listed elements, those without child blocks. An element with children, or a
  // routing element, may be mapped to the section and still give false here.
  check_section(section, __LINE__);
  return m_section_elements[section].count(element) != 0;
}

const std::set<DEV_ELEMENT_ENUM>& HSSI_DEVICE_INFO::get_section_elements(HINF_DEVICE_SECTION_ENUM section) const {
  check_section(section, __LINE__);
  return m_section_elements[section];
}

// Direct elements and the block types' own routing elements. Those found through the blocks' ports
// are kept apart, in get_section_port_re_types.
const std::set<DEV_ELEMENT_ENUM>& HSSI_DEVICE_INFO::get_section_re_types(HINF_DEVICE_SECTION_ENUM section) const {
  check_section(section, __LINE__);
  return m_section_re_types[section];
}

const std::set<DEV_ELEMENT_ENUM>& HSSI_DEVICE_INFO::get_section_port_re_types(HINF_DEVICE_SECTION_ENUM section) const {
  check_section(section, __LINE__);
  return m_section_port_re_types[section];
}

namespace {

// A look-up searches the fences, small enough to stay cached, for the last run that starts at or
// before the gid, and then that run alone.
const HSSI_PORT_RECORD* find_record(const std::vector<HSSI_PORT_RECORD>& records, const std::vector<uint32_t>& fences, uint32_t re_gid) {
  // The number of fences at or below the gid. With fences 100, 200 and 300, gid 250 gives 2, so
  // the second run, records 16 to 31, is searched. 0 means that the gid lies below the first
  // record or that there are no records.
  const auto run = static_cast<std::size_t>(std::upper_bound(fences.begin(), fences.end(), re_gid) - fences.begin());
  if (run == 0) return nullptr;
  const auto first = records.begin() + static_cast<std::ptrdiff_t>((run - 1) * k_fence_stride);
  // The last run may hold fewer than 16 records, so its end is capped at the end of the list.
  const auto last = records.end() - first > static_cast<std::ptrdiff_t>(k_fence_stride) ? first + static_cast<std::ptrdiff_t>(k_fence_stride) : records.end();
  const auto it = std::lower_bound(first, last, re_gid, [](const HSSI_PORT_RECORD& r, uint32_t gid) { return r.m_re_gid < gid; });
  return it != last && it->m_re_gid == re_gid ? &*it : nullptr;
}

template <class MAP>
const typename MAP::mapped_type* find_entry(const MAP& map, const typename MAP::key_type& key) {
  const auto it = map.find(key);
  return it != map.end() ? &it->second : nullptr;
}

}  // namespace

// The fences are passed by reference, so if get_iport_records has to collect the records again,
// the search still reads the refilled fences. The returned pointer is good until the records are
// released.
const HSSI_PORT_RECORD* HSSI_DEVICE_INFO::find_iport_record(uint32_t re_gid) const {
  return find_record(get_iport_records(), m_iport_fences, re_gid);
}
const HSSI_PORT_RECORD* HSSI_DEVICE_INFO::find_oport_record(uint32_t re_gid) const {
  return find_record(get_oport_records(), m_oport_fences, re_gid);
}

// Null means that the port has no records in this model, for instance because its element was
// eliminated; an empty set means that it is known but reaches no input port.
const HSSI_DEVICE_INFO::IPORT_SET* HSSI_DEVICE_INFO::find_oport_dst_iport_set(const HINF_ELEMENT_OPORT_INFO& oport) const {
  return find_entry(m_oport_dst_iport_map, oport);
}

const HSSI_DEVICE_INFO::OPORT_SET* HSSI_DEVICE_INFO::find_iport_src_oport_set(const HINF_ELEMENT_IPORT_INFO& iport) const {
  return find_entry(m_iport_src_oport_map, iport);
}

// Says that both ports were examined in the build, not that they are connected. It lets a caller
// tell a missing connection from missing knowledge about a port.
bool HSSI_DEVICE_INFO::has_port_connection_info(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport) const {
  return m_oport_dst_iport_map.count(oport) != 0 && m_iport_src_oport_map.count(iport) != 0;
}

namespace {

// The input port's rotation group when the group lists the port itself; null otherwise.
const HINF_IPORT_ROTATION_INFO* listed_iport_rotation(const HINF_DEVICE_DATA* data, const HINF_ELEMENT_IPORT_INFO& iport) {
  const HINF_IPORT_ROTATION_INFO* info = data != nullptr ? data->find_iport_rotation_info(iport.element, iport.port_type, iport.index) : nullptr;
  // The group carries one element for all its input ports, so that element is compared once here
  // and the loop needs only port type and index.
  if (info == nullptr || info->element != iport.element) return nullptr;
  for (const HINF_ROTATED_IPORT& p : info->iports) {
    if (p.port_type == iport.port_type && p.index == iport.index) return info;
  }
  return nullptr;
}

const HINF_OPORT_ROTATION_INFO* listed_oport_rotation(const HINF_DEVICE_DATA* data, const HINF_ELEMENT_OPORT_INFO& oport) {
  const HINF_OPORT_ROTATION_INFO* info = data != nullptr ? data->find_oport_rotation_info(oport.element, oport.port_type, oport.index) : nullptr;
  if (info == nullptr) return nullptr;
  for (const HINF_ELEMENT_OPORT_INFO& p : info->m_oports) {
    // Output groups name an element with each port, so the whole triple is compared here.
    if (p == oport) return info;
  }
  return nullptr;
}

}  // namespace

// A port unknown to the table gives false before its rotation group is looked at. Otherwise the
// output has to be a source of the port itself or of any port in its group, looked up on the same
// element.
bool HSSI_DEVICE_INFO::can_iport_be_driven_by_oport(const HINF_ELEMENT_IPORT_INFO& iport, const HINF_ELEMENT_OPORT_INFO& oport) const {
  const OPORT_SET* sources = find_iport_src_oport_set(iport);
  if (sources == nullptr) return false;
  if (sources->count(oport) != 0) return true;
  const HINF_IPORT_ROTATION_INFO* rotation = listed_iport_rotation(m_device_data, iport);
  if (rotation == nullptr) return false;
  for (const HINF_ROTATED_IPORT& p : rotation->iports) {
    const OPORT_SET* alt = find_iport_src_oport_set({iport.element, p.port_type, p.index});
    if (alt != nullptr && alt->count(oport) != 0) return true;
  }
  return false;
}

// Tries the plain connection first, then any input port of the destination's rotation group, and
// at last, if allowed, the same for each output port of the source's group. An output port without
// an entry gives false at once, even when it is rotatable.
bool HSSI_DEVICE_INFO::can_oport_reach_iport(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport,
                                             bool use_output_rotation) const {
  const IPORT_SET* dsts = find_oport_dst_iport_set(oport);
  if (dsts == nullptr) return false;
  if (dsts->count(iport) != 0) return true;
  const HINF_IPORT_ROTATION_INFO* irotation = listed_iport_rotation(m_device_data, iport);
  // Whether the set holds the input port or, when it is rotatable, any port of its group.
  const auto reaches = [&](const IPORT_SET& set) {
    if (irotation == nullptr) return set.count(iport) != 0;
    for (const HINF_ROTATED_IPORT& p : irotation->iports) {
      if (set.count({iport.element, p.port_type, p.index}) != 0) return true;
    }
    return false;
  };
  // Without an input group this would only repeat the direct test above.
  if (irotation != nullptr && reaches(*dsts)) return true;
  if (!use_output_rotation) return false;
  const HINF_OPORT_ROTATION_INFO* orotation = listed_oport_rotation(m_device_data, oport);
  if (orotation == nullptr) return false;
  // Each interchangeable port type is looked up on the output port's own element, whatever
  // element the group lists it with.
  for (const HINF_ELEMENT_OPORT_INFO& alt : orotation->m_oports) {
    const IPORT_SET* alt_dsts = find_oport_dst_iport_set({oport.element, alt.port_type, alt.index});
    if (alt_dsts != nullptr && reaches(*alt_dsts)) return true;
  }
  return false;
}

// Expects the translated element: the ports of a translated test atom are filed under the element
// it stands for and not under DEV_ELEMENT_TEST_ATOM.
bool HSSI_DEVICE_INFO::is_iport_driven_by_core(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) const {
  const auto it = m_iports_driven_by_core.find(element);
  return it != m_iports_driven_by_core.end() && it->second.count({type, index}) != 0;
}

bool HSSI_DEVICE_INFO::is_oport_driven_by_core(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) const {
  const auto it = m_oports_driven_by_core.find(element);
  return it != m_oports_driven_by_core.end() && it->second.count({DBS_TRANSLATOR::get_oport_symbol_by_type(type), index}) != 0;
}

bool HSSI_DEVICE_INFO::is_iport_in_logical_bundle(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) const {
  return m_bundle_iports.count({element, type, index}) != 0;
}

bool HSSI_DEVICE_INFO::is_oport_in_logical_bundle(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) const {
  return m_bundle_oports.count({element, type, index}) != 0;
}

const HSSI_DEVICE_INFO::IPORT_SET* HSSI_DEVICE_INFO::find_shared_pld_iport_group(const HINF_ELEMENT_IPORT_INFO& iport) const {
  const auto it = m_shared_pld_iports.find(iport);
  return it != m_shared_pld_iports.end() ? &m_shared_pld_iport_groups[it->second] : nullptr;
}

// Lets one port stand for its whole group: the lowest in set order, so all members give the same
// answer. A port that shares nothing comes back as a reference to the argument itself, so a caller
// that passes a temporary must not keep the result.
const HINF_ELEMENT_IPORT_INFO& HSSI_DEVICE_INFO::get_shared_pld_iport(const HINF_ELEMENT_IPORT_INFO& iport) const {
  const IPORT_SET* shared_iport_info_set = find_shared_pld_iport_group(iport);
  if (shared_iport_info_set == nullptr) return iport;
  if (shared_iport_info_set->empty()) hssi_internal_error("!(shared_iport_info_set_iter->second.empty())", HSSI_SOURCE, __LINE__);
  return *shared_iport_info_set->begin();
}

const HSSI_DEVICE_INFO::IPORT_SET* HSSI_DEVICE_INFO::find_te_test_oport_dst_iport_set(const HINF_ELEMENT_OPORT_INFO& oport) const {
  return find_entry(m_te_test_oport_dst_iport_map, oport);
}

const HSSI_DEVICE_INFO::OPORT_SET* HSSI_DEVICE_INFO::find_te_test_iport_src_oport_set(const HINF_ELEMENT_IPORT_INFO& iport) const {
  return find_entry(m_te_test_iport_src_oport_map, iport);
}

// Also used during the build by both test-atom searches, so it gives a meaningful answer there
// only after build_te_test_driving_oports has run.
bool HSSI_DEVICE_INFO::is_te_test_driving_oport(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) const {
  const auto it = m_te_test_driving_oports.find(element);
  return it != m_te_test_driving_oports.end() && it->second.count({DBS_TRANSLATOR::get_oport_symbol_by_type(type), index}) != 0;
}

// Reads the source map alone. A driving output port gets no special treatment here, unlike in
// te_test_oport_reaches_iport.
bool HSSI_DEVICE_INFO::te_test_iport_has_src_oport(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport) const {
  const OPORT_SET* sources = find_te_test_iport_src_oport_set(iport);
  return sources != nullptr && sources->count(oport) != 0;
}

// A driving output port is taken to reach every input port, without a look at its table. For the
// others a missing entry means no connection.
bool HSSI_DEVICE_INFO::te_test_oport_reaches_iport(const HINF_ELEMENT_OPORT_INFO& oport, const HINF_ELEMENT_IPORT_INFO& iport) const {
  if (is_te_test_driving_oport(oport.element, oport.port_type, oport.index)) return true;
  const IPORT_SET* dsts = find_te_test_oport_dst_iport_set(oport);
  return dsts != nullptr && dsts->count(iport) != 0;
}

// ---------------------------------------------------------------------------------------------
// Device accessors

DEV_BASIC_INFO* HSSI_DEVICE_INFO::get_basic_info() const { return m_device != nullptr ? m_device->get_basic_info() : nullptr; }
// Without a device this is null, and the place and route accessors below then return null in turn,
// so their callers have to test the result.
DEV_DIE_INFO* HSSI_DEVICE_INFO::get_die_info() const { return m_device != nullptr ? m_device->get_die_info() : nullptr; }
DEV_PAD_INFO* HSSI_DEVICE_INFO::get_pad_info() const { return m_device != nullptr ? m_device->get_pad_info() : nullptr; }
DEV_PART_INFO* HSSI_DEVICE_INFO::get_part_info() const { return m_device != nullptr ? m_device->get_part_info() : nullptr; }

DYGR_PLACE_INFO* HSSI_DEVICE_INFO::get_place_info() const {
  const DEV_DIE_INFO* die = get_die_info();
  const DYGR_DIE_INFO* dygr = die != nullptr ? die->get_dygr_die_info() : nullptr;
  return dygr != nullptr ? dygr->get_place_info() : nullptr;
}

const DYGR_PLACE_BLOCK_HIERARCHY_INFO* HSSI_DEVICE_INFO::get_block_hierarchy_info() const {
  const DYGR_PLACE_INFO* place = get_place_info();
  return place != nullptr ? place->get_hierarchy_info() : nullptr;
}

// The object can exist before its data does: init loads the route data first when it is missing,
// and code that runs earlier must not rely on the records.
DYGR_ROUTE_INFO* HSSI_DEVICE_INFO::get_route_info() const {
  const DEV_DIE_INFO* die = get_die_info();
  const DYGR_DIE_INFO* dygr = die != nullptr ? die->get_dygr_die_info() : nullptr;
  return dygr != nullptr ? dygr->get_route_info() : nullptr;
}
