/*
 * Models the package's power nets for the transceiver blocks and settles one voltage per supply
 * and power region. create_device turns the package data into HSSI_POWER_REGION locations whose
 * resources hold the possible voltages, and hands those resources to the blocks they feed.
 * create_design asks the netlist rules which voltages each atom accepts and adds them as
 * requirements, so that placement matches the two. After a complete placement,
 * post_process_legal_placement collects the atoms per region, runs the solver, and writes the
 * voltages to the chip database entry and to the atoms. The later steps read the maps that
 * create_device filled, so it must run first.
 */
#include "periph/hssi/hssi_fpp_power_supply.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "host/assign/acf_variable_type.h"
#include "host/base/big_time.h"
#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dev_pkg_info.h"
#include "host/device/dygr_place_info.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/fpp/fpp_module.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/periph/cio.h"
#include "host/netlist/cut_hssi_netlist_util.h"
#include "host/netlist/cut_rw_hssi_pma_util.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_module_base.h"
#include "periph/hssi/hssi_fpp_power_supply_xn.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_power_supply"

namespace {

HSSI_FPP_POWER_SUPPLY* s_instance = nullptr;

constexpr int k_named_tile_elements[] = {1288, 1552, 1556};
constexpr int k_max_strip_ids = 2;
constexpr std::size_t k_max_net_supplies = 5;

// Flattens a (region, supply) pair into an index of the vectors with one flag per pair. The supply
// must stay below HSSI_POWER_SUPPLY_COUNT, or the index would land in the next region's row.
int pair_index(int region, int supply) { return region * HSSI_POWER_SUPPLY_COUNT + supply; }
// A map key rather than a vector index: region 2 with supply 19 gives 2 * 65536 + 19 = 131091.
// Keys stay distinct as long as the supply is between 0 and 65535.
int region_supply_key(int region, int supply) { return region * 65536 + supply; }

std::string join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : separator) + item;
  return out;
}

}  // namespace

// Gives the most recently constructed feature that has not been destroyed since, or null, so
// callers have to test the result.
HSSI_FPP_POWER_SUPPLY* hssi_fpp_power_supply_instance() { return s_instance; }

HSSI_FPP_POWER_SUPPLY::HSSI_FPP_POWER_SUPPLY()
    : m_power_region_symbol(FPP_SYMBOL::use("HSSI_POWER_REGION")),
      m_package_region_supplies(static_cast<std::size_t>(HSSI_POWER_REGION_COUNT * HSSI_POWER_SUPPLY_COUNT), false) {
  s_instance = this;
}

HSSI_FPP_POWER_SUPPLY::~HSSI_FPP_POWER_SUPPLY() {
  // Only this object's own publication is withdrawn: a newer feature stays published.
  if (s_instance == this) s_instance = nullptr;
}

FPP_SYMBOL HSSI_FPP_POWER_SUPPLY::power_supply_symbol(int supply) {
  if (supply < 0 || supply >= HSSI_POWER_SUPPLY_COUNT) return FPP_NULL;
  const std::string name = astr_get_debug_string(static_cast<DEV_POWER_SUPPLY_ENUM>(supply));
  // Looks the name up before creating it, so repeated calls give one symbol per supply. Resources
  // and requirements are matched by comparing these symbols.
  const FPP_SYMBOL found = FPP_SYMBOL::lookup(name);
  return found ? found : FPP_SYMBOL::create(name);
}

int HSSI_FPP_POWER_SUPPLY::supply_of_symbol(FPP_SYMBOL name) {
  for (int s = 0; s < HSSI_POWER_SUPPLY_COUNT; ++s) {
    // Uses lookup alone, so that asking about a foreign name creates no symbols. The test of
    // `name` keeps a null symbol from matching a supply whose symbol does not exist yet.
    if (name && FPP_SYMBOL::lookup(astr_get_debug_string(static_cast<DEV_POWER_SUPPLY_ENUM>(s))) == name) return s;
  }
  return -1;
}

FPP_SYMBOL HSSI_FPP_POWER_SUPPLY::voltage_symbol(int voltage) {
  if (voltage < 0 || voltage >= HSSI_VOLTAGE_COUNT) return FPP_NULL;
  const std::string name = dstr_get_debug_string(static_cast<DEV_VOLTAGE_ENUM>(voltage));
  const FPP_SYMBOL found = FPP_SYMBOL::lookup(name);
  return found ? found : FPP_SYMBOL::create(name);
}

int HSSI_FPP_POWER_SUPPLY::find_tile_gid(int gid) const {
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = m_device_info != nullptr ? m_device_info->get_block_hierarchy_info() : nullptr;
  // Starts with the block itself and climbs through its parents until it meets a named tile.
  // Without hierarchy data only the block itself is tested. The illegal id means that no named
  // tile contains the block, and callers use this to skip it.
  for (int g = gid; g != DEV_ILLEGAL_GLOBAL_ID; g = hierarchy != nullptr ? hierarchy->get_parent(g) : DEV_ILLEGAL_GLOBAL_ID) {
    if (m_tile_gid_to_name.count(g) != 0) return g;
  }
  return DEV_ILLEGAL_GLOBAL_ID;
}

FPP_RESOURCE* HSSI_FPP_POWER_SUPPLY::supply_resource(const FPP_LOCATION* location, int supply, const char* what) const {
  const FPP_SYMBOL name = power_supply_symbol(supply);
  FPP_RESOURCE* found = nullptr;
  int count = 0;
  for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
    if (ref.resource->name() != name) continue;
    found = ref.resource;
    ++count;
  }
  // A location may hold at most one resource per supply. With two, the voltage read would depend
  // on their order, so this is an internal error under the caller's text. None at all is normal
  // and gives null.
  if (count > 1) hssi_internal_error(what, HSSI_SOURCE, __LINE__);
  return found;
}

const HSSI_FPP_POWER_NET* HSSI_FPP_POWER_SUPPLY::net_of(const FPP_LOCATION* location) const {
  const auto name = m_location_net_names.find(location);
  if (name == m_location_net_names.end()) return nullptr;
  const auto net = m_power_nets.find(name->second);
  // Null also covers a location that was created for a net which read_power_nets did not store
  // because it has no pins.
  return net != m_power_nets.end() ? &net->second : nullptr;
}

int HSSI_FPP_POWER_SUPPLY::strip_id_of(int gid) const {
  return m_device_info->get_die_info()->get_location(gid).get_item(DEV_LOCATION_STRIP_ID);
}

int HSSI_FPP_POWER_SUPPLY::region_of_tile(int tile_gid) const {
  const auto name = m_tile_gid_to_name.find(tile_gid);
  // Region 0 is the answer for a tile without a name; read_power_nets likewise treats 0 as no
  // region.
  return name != m_tile_gid_to_name.end() ? astr_get_dev_power_region_enum_by_string(name->second) : 0;
}

// ---------------------------------------------------------------------------------------------
// The device step

void HSSI_FPP_POWER_SUPPLY::clear_device_state() {
  m_element_supplies.clear();
  m_used_supplies.clear();
  m_tile_gid_to_name.clear();
  m_name_to_tile_gid.clear();
  m_side_region_strips.clear();
  m_region_locations.clear();
  m_region_location_blocks.clear();
  m_power_nets.clear();
  m_location_net_names.clear();
  m_region_names.clear();
  m_package_supplies.clear();
  m_package_region_supplies.assign(static_cast<std::size_t>(HSSI_POWER_REGION_COUNT * HSSI_POWER_SUPPLY_COUNT), false);
}

bool HSSI_FPP_POWER_SUPPLY::create_device() {
  GEN_PROFILER profiler("HSSI_FPP_POWER_SUPPLY::create_device");
  // The order of the steps matters. Tiles are named first because read_power_nets drops regions
  // that name no tile; the nets must exist before blocks can be linked to their resources; and
  // clusters come last because they copy what their children received.
  clear_device_state();
  m_device_built = true;
  collect_named_tiles();
  read_power_nets();
  dump_power_nets();
  // Blocks: the transceiver leaf elements that the device describes.
  const DEV_DIE_INFO* die = m_device_info->get_die_info();
  const DYGR_PLACE_INFO* place = m_device_info->get_place_info();
  for (DEV_ELEMENT_ENUM element : m_device_info->get_section_elements(HINF_DEVICE_SECTION_HSSI)) {
    const DEV_ELEMENT_DESC* desc = m_device_info->get_basic_info() != nullptr ? die->get_element_desc_by_enum(element) : nullptr;
    if (desc == nullptr) continue;
    for (int i = 0, n = place->get_num_element(element); i < n; ++i) {
      const int gid = place->get_global_id(element, i);
      if (die->is_global_id_enabled(gid)) link_block_to_regions(gid, desc);
    }
  }
  share_cluster_resources();
  return true;
}

void HSSI_FPP_POWER_SUPPLY::collect_named_tiles() {
  const DEV_DEVICE* device = m_device_info->get_device();
  std::unique_ptr<DBCM_DEVICE> dbcm(DBCM_DEVICE::read_from_pdb(static_cast<int>(device->get_basic_info()->get_device_enum())));
  HSSI_ASSERT(dbcm != nullptr);
  const DEV_DIE_INFO* die = m_device_info->get_die_info();
  const DYGR_PLACE_INFO* place = m_device_info->get_place_info();
  std::set<int> strip_ids;
  for (int element : k_named_tile_elements) {
    const auto e = static_cast<DEV_ELEMENT_ENUM>(element);
    for (int i = 0, n = place->get_num_element(e); i < n; ++i) {
      const int hssi_tile_gid = place->get_global_id(e, i);
      HSSI_ASSERT(hssi_tile_gid != DEV_ILLEGAL_GLOBAL_ID);
      const DEV_ELEMENT_DESC* element_desc = die->get_element_desc(hssi_tile_gid);
      HSSI_ASSERT(element_desc != NULL);
      const DEV_ELEMENT_ENUM element_enum = element_desc->get_element_enum();
      HSSI_ASSERT(element_enum != DEV_ELEMENT_INVALID);
      // A disabled tile gets no name, so package rows that name it are ignored, and blocks below
      // it are not linked unless a tile further up is named.
      if (!die->is_global_id_enabled(hssi_tile_gid)) continue;
      const DYGR_PLACE_BLOCK* block = place->get_block(hssi_tile_gid);
      const int x = block->x, y = block->y, z = block->sub_location;
      if (!dbcm->instance_exists(x, y, z)) hssi_internal_error("dbcm_dev->instance_exists(x, y, z)", HSSI_SOURCE, __LINE__);
      const std::string name = dbcm->get_instance_new(x, y, z)->get_name();
      m_tile_gid_to_name[hssi_tile_gid] = name;
      m_name_to_tile_gid[name] = hssi_tile_gid;
      strip_ids.insert(strip_id_of(hssi_tile_gid));
    }
  }
  // The side regions pair with the strips; the model knows two sides, so a device with more
  // strips is refused here rather than half-way through a post-placement step.
  if (strip_ids.size() > static_cast<std::size_t>(k_max_strip_ids)) {
    hssi_internal_error(stl_sprintf("The power-supply model handles at most %d transceiver strips; the device has %d", k_max_strip_ids,
                                    static_cast<int>(strip_ids.size())),
                        HSSI_SOURCE, __LINE__);
  }
  // The set is ordered, so the smallest strip id goes with power region 17 and the next with 18.
  // Strips 0 and 3 give region 17 strip 0 and region 18 strip 3; a single strip fills region 17
  // alone.
  int side = 17;
  for (int strip : strip_ids) m_side_region_strips[astr_get_debug_string(static_cast<DEV_POWER_REGION_ENUM>(side++))] = strip;
}

// Turns each package net into one record per supply it carries. A record joins the net's pins with
// the regions it feeds and with the placement location that holds its voltage resource. Without
// package data there are no nets, and the later steps find nothing to link.
void HSSI_FPP_POWER_SUPPLY::read_power_nets() {
  const DEV_PKG_INFO* package = dev_get_pkg_info(m_device_info->get_device());
  if (package == nullptr) return;
  // The HSSI_POWER_REGION locations by name: a search of the list per record would be quadratic
  // in the nets.
  std::map<std::string, FPP_LOCATION*> locations_by_name;
  for (FPP_LOCATION* l : m_fpp_device->get_locations(m_power_region_symbol)) locations_by_name.emplace(l->name(), l);
  for (const std::string& net_name : package->get_list_of_pkg_net_names()) {
    const std::string base = package->get_pkg_net_string_data(net_name, 0);
    const std::vector<std::string> pins = package->get_pkg_net_vec_string_data(net_name, 0);
    // Runs parallel to `pins`. The region of the first pin serves as the net's root region, where
    // later steps read and write its voltage.
    std::vector<DEV_POWER_REGION_ENUM> pin_regions;
    for (const std::string& pin : pins) {
      pin_regions.push_back(static_cast<DEV_POWER_REGION_ENUM>(package->get_pin_int_data(package->get_pin_id_by_string(pin), DEV_PIN_INT_POWER_REGION)));
    }
    // The net's records, one per supply in order of first appearance.
    std::vector<HSSI_FPP_POWER_NET> records;
    std::vector<std::string> record_names;
    for (const std::vector<std::string>& row : package->get_pkg_net_2d_string_data(net_name, 0)) {
      if (row.size() < 2) continue;
      const std::string& region_name = row[0];
      const int region = astr_get_dev_power_region_enum_by_string(region_name);
      if (region == 0) continue;
      const int supply = astr_get_dev_power_supply_enum_by_string(row[1]);
      // These supply values end the reading of this net's rows, while the tests around them drop a
      // single row. Records made from earlier rows are kept.
      if (supply == 0 || supply == 1 || supply == 74) break;
      if (supply < 0 || supply >= HSSI_POWER_SUPPLY_COUNT || region >= HSSI_POWER_REGION_COUNT) continue;
      if (m_name_to_tile_gid.count(region_name) == 0) continue;
      m_region_names[region] = region_name;
      // Rows of one supply share a record, so a net with rows for two regions and one supply ends
      // up with one record and two fanout regions.
      auto record = std::find_if(records.begin(), records.end(), [&](const HSSI_FPP_POWER_NET& r) { return r.power_supply == supply; });
      if (record == records.end()) {
        const std::size_t k = records.size();
        if (k == k_max_net_supplies) {
          hssi_internal_error(stl_sprintf("Package net %s carries more than %d supplies", net_name.c_str(), static_cast<int>(k_max_net_supplies)),
                              HSSI_SOURCE, __LINE__);
        }
        // For a base name N the records are called N, N_1, N_2 and so on up to N_4, as a sixth
        // supply is refused above.
        const std::string name = k == 0 ? base : stl_sprintf("%s_%d", base.c_str(), static_cast<int>(k));
        // A reference into the map: an unknown name gets a null slot, and the assignment below
        // fills it. A later record with the same name then finds this location instead of creating
        // a second one.
        FPP_LOCATION*& location = locations_by_name[name];
        if (location == nullptr) {
          location = m_module->create_location(m_power_region_symbol, name, false);
          location->set_exact_coordinate(0, 0, 0);
        }
        add_supply_resource(supply, location);
        HSSI_FPP_POWER_NET net;
        net.location = location;
        net.power_supply = static_cast<DEV_POWER_SUPPLY_ENUM>(supply);
        net.pins = pins;
        net.pin_regions = pin_regions;
        records.push_back(net);
        record_names.push_back(name);
        // push_back may have moved the records, which leaves the earlier iterator invalid, so it
        // is set again to the new last element before use.
        record = records.end() - 1;
      }
      m_package_supplies.insert(supply);
      record->fanout_regions.push_back(region_name);
      m_region_locations[region_name].push_back(record->location);
      m_package_region_supplies[static_cast<std::size_t>(pair_index(region, supply))] = true;
    }
    for (std::size_t k = 0; k < records.size(); ++k) {
      // Because pin_regions is as long as pins, this test guarantees that each stored net has at
      // least one pin region. The many uses of pin_regions.front() in this class depend on it.
      if (records[k].fanout_regions.empty() || records[k].pins.empty()) continue;
      m_power_nets[record_names[k]] = records[k];
      m_location_net_names[records[k].location] = record_names[k];
    }
  }
}

FPP_RESOURCE* HSSI_FPP_POWER_SUPPLY::add_supply_resource(int supply, FPP_LOCATION* location) {
  HSSI_ASSERT(location != NULL);
  // Several rows or nets can lead to the same location. Returning the existing resource keeps the
  // rule of one resource per supply that supply_resource enforces.
  if (FPP_RESOURCE* existing = supply_resource(location, supply, "resources.size() == 1")) return existing;
  std::vector<FPP_SYMBOL> values;
  for (int mv : DEV_VOLTAGE_INFO::get_valid_voltages_of_power_supply(m_device_info->get_part_info(), static_cast<DEV_POWER_SUPPLY_ENUM>(supply))) {
    values.push_back(voltage_symbol(DEV_VOLTAGE_INFO::voltage_mv_to_enum(mv)));
  }
  // The values are the voltages that the part allows for the supply, so the placer can settle on a
  // voltage that the cells sharing this resource accept.
  FPP_RESOURCE* resource = FPP_RESOURCE::create_multivalue(power_supply_symbol(supply), values, 1);
  location->add_resource(resource, true);
  return resource;
}

void HSSI_FPP_POWER_SUPPLY::dump_power_nets() const {
  for (const auto& [name, net] : m_power_nets) {
    std::vector<std::string> regions;
    hssi_debug_printf("Power Region %s Power Supply %s:", name.c_str(), power_supply_symbol(net.power_supply).text().c_str());
    hssi_debug_printf("Pins: %s", join(net.pins, ",").c_str());
    hssi_debug_printf("Root Region : %s", astr_get_debug_string(net.pin_regions.front()));
    hssi_debug_printf("Fanout: %s", join(net.fanout_regions, ",").c_str());
    hssi_debug_printf("=============================");
  }
}

void HSSI_FPP_POWER_SUPPLY::link_block_to_regions(int gid, const DEV_ELEMENT_DESC* desc) {
  const DEV_ELEMENT_ENUM element = desc->get_element_enum();
  if (static_cast<int>(element) == 1941) return;
  FPP_LOCATION* block_location = m_fpp_device->get_location_by_payload(gid);
  if (block_location == nullptr) return;
  const int tile = find_tile_gid(gid);
  if (tile == DEV_ILLEGAL_GLOBAL_ID) return;
  for (const std::vector<int>& row : desc->get_2d_int_data(DEV_ELEMENT_2D_INT_POWER_SUPPLIES)) {
    HSSI_ASSERT(row.size() == 2);
    const int supply = row[0];
    // A supply that no usable package row named has no resource anywhere, so the block's need for
    // it is left out of the model.
    if (m_package_supplies.count(supply) == 0) continue;
    const auto locations = m_region_locations.find(m_tile_gid_to_name.at(tile));
    if (locations == m_region_locations.end()) {
      hssi_debug_printf("gid %d has no power supply source", tile);
      continue;
    }
    for (FPP_LOCATION* l : locations->second) {
      FPP_RESOURCE* resource = supply_resource(l, supply, "resources.size() == 1");
      if (resource == nullptr) continue;
      // The block is handed the region location's own resource, so that blocks on one net compete
      // for the same voltage. explain_supply_failure depends on this when it compares resource
      // pointers to find cells on a common net.
      block_location->add_resource(resource, false);
      m_used_supplies.insert(supply);
      m_element_supplies[element].insert(supply);
      // This reverse list is what collect_region_atoms walks after placement to find the atoms
      // that hang on a net.
      m_region_location_blocks[l].push_back(block_location);
    }
  }
}

void HSSI_FPP_POWER_SUPPLY::share_cluster_resources() {
  for (const HINF_CLUSTER_INFO& info : m_device_data->get_cluster_infos()) {
    const FPP_SYMBOL type = m_symbol_table->lookup(info.type);
    for (FPP_LOCATION* cluster : m_fpp_device->get_locations(type)) {
      for (int supply : m_used_supplies) {
        const FPP_SYMBOL name = power_supply_symbol(supply);
        for (FPP_LOCATION* child : cluster->children()) {
          // The first child that has the supply provides the cluster's resources, and the search
          // ends there. A cluster cell is then held to the same nets as the cells in it, as
          // create_design also gives it a child's requirement.
          if (!child->has_resource(name)) continue;
          for (const FPP_LOCATION::RESOURCE_REF& ref : child->resources()) {
            if (ref.resource->name() == name) cluster->add_resource(ref.resource, false);
          }
          break;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The design step

bool HSSI_FPP_POWER_SUPPLY::create_design() {
  // Messages are gathered here and posted together at the end, so one run reports the problems of
  // many atoms. A failed atom does not stop the loop, but a single failure makes the step return
  // false.
  CUT_MSGR msgr(0);
  BIG_TIME data_rate("0 Mbps");
  PFLOW_ENV* env = m_env != nullptr ? m_env : PFLOW_ENV::get();
  CUT_HSSI_NETLIST_UTIL* netlist_util = CUT_HSSI_NETLIST_UTIL::create(env->netlist(), env->base_family(), env->user_family());
  CUT_RW_HSSI_PMA_UTIL rules(netlist_util);
  const DEV_PART_INFO* part = m_device_info->get_part_info();
  // Tells whether the general heading still has to be printed before the next instance message.
  // Instance messages in a row share one heading; an error about a user's voltage sets the flag
  // again, so that the ones after it get a new heading.
  bool header = true;
  int failures = 0;
  std::vector<DEV_VOLTAGE_ENUM> valid_voltages;
  for (const auto& [element, supplies] : m_element_supplies) {
    const FPP_SYMBOL type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
    for (FPP_CELL* cell : m_fpp_design->get_cells(type)) {
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
      if (atom == nullptr) continue;  // a cell without atom has no voltage rules to ask
      for (int supply : supplies) {
        const auto power_supply = static_cast<DEV_POWER_SUPPLY_ENUM>(supply);
        // With fewer than two voltages there is nothing to choose, so no requirement is needed.
        if (DEV_VOLTAGE_INFO::get_valid_voltages_of_power_supply(part, power_supply).size() < 2) continue;
        DEV_VOLTAGE_ENUM user_voltage = DEV_VOLTAGE_INVALID;
        if (rules.get_power_supply_voltage_for_hssi_atom(atom, power_supply, valid_voltages, data_rate, user_voltage)) {
          std::vector<FPP_SYMBOL> values;
          for (DEV_VOLTAGE_ENUM v : valid_voltages) values.push_back(voltage_symbol(v));
          // The accepted voltages are added as alternatives of one requirement with count 1: the
          // cell needs one of them, not each of them.
          cell->add_requirement(FPP_REQUIREMENT(power_supply_symbol(supply), values, 1, 0));
          continue;
        }
        ++failures;
        const std::string hpath = atom->get_string_hpath();
        // Supplies 19, 21 and 22 are the ones for which the user can be told which assignment to
        // look at. A failure on another supply is an internal error.
        if (supply != 19 && supply != 21 && supply != 22) {
          hssi_internal_error(
              "power_supply == DEV_POWER_SUPPLY_VCCET || power_supply == DEV_POWER_SUPPLY_VCCER || power_supply == DEV_POWER_SUPPLY_VCCEH", HSSI_SOURCE,
              __LINE__);
        }
        const std::string pin = acf_get_variable_ui_name_string(supply == 22 ? ACF_XCVR_VCCH_VOLTAGE : ACF_XCVR_VCCR_VCCT_VOLTAGE);
        if (user_voltage != DEV_VOLTAGE_INVALID) {
          header = true;
          MSG_POST* error = hssi_make_msg_hssi_invalid_vccr_vcct_zsf_value(dstr_get_user_string(user_voltage), pin, hpath);
          if (!valid_voltages.empty()) {
            HSSI_ASSERT(valid_voltages.size() == 1 || valid_voltages.size() == 2);
            std::string valid = dstr_get_user_string(valid_voltages[0]);
            if (valid_voltages.size() == 2) valid += std::string(" or ") + dstr_get_user_string(valid_voltages[1]);
            error->add_msg(hssi_make_msg_hssi_valid_vccr_vcct_zsf_values(valid, data_rate.to_string(2)));
            msgr.add_msg(error);
          } else {
            msgr.add(error);
          }
        } else if (supply == 19) {
          if (header) {
            msgr.add(hssi_make_msg_hssi_valid_vccer_vccet_voltage_not_found());
            header = false;
          }
          msgr.add(hssi_make_msg_hssi_invalid_vccer_vccet_voltage_instance(data_rate.to_string(2), hpath));
        }
      }
    }
  }
  // Clusters take the first child's requirement of each supply.
  for (const HINF_CLUSTER_INFO& info : m_device_data->get_cluster_infos()) {
    const FPP_SYMBOL type = m_symbol_table->lookup(info.type);
    for (FPP_CELL* cell : m_fpp_design->get_cells(type)) {
      for (int supply : m_used_supplies) {
        const FPP_SYMBOL name = power_supply_symbol(supply);
        for (FPP_CELL* child : cell->children()) {
          const FPP_REQUIREMENT* req = nullptr;
          for (const FPP_REQUIREMENT& r : child->requirements()) {
            if (r.name == name) {
              req = &r;
              break;
            }
          }
          if (req == nullptr) continue;
          // The copy keeps the child's supply and voltages, while count, flags and group are
          // reset, so that the cluster gets a plain requirement of its own. The child's
          // requirement is left as it was.
          FPP_REQUIREMENT copy = *req;
          copy.count = 1;
          copy.flags = 0;
          copy.group = -1;
          cell->add_requirement(copy);
          break;
        }
      }
    }
  }
  CUT_HSSI_NETLIST_UTIL::destroy(netlist_util);
  msgr.post();
  return failures == 0;
}

// ---------------------------------------------------------------------------------------------
// Voltage queries

DEV_VOLTAGE_ENUM HSSI_FPP_POWER_SUPPLY::lowest_admitted_voltage(DEV_POWER_SUPPLY_ENUM supply, const FPP_RESOURCE* resource) const {
  std::vector<int> valid_voltages_in_mv;
  for (FPP_SYMBOL value : resource->values()) {
    if (resource->value_count(value) >= 1) {
      valid_voltages_in_mv.push_back(DEV_VOLTAGE_INFO::voltage_enum_to_mv(dstr_get_dev_voltage_enum_by_string(value.text())));
    }
  }
  if (valid_voltages_in_mv.empty()) {
    valid_voltages_in_mv = DEV_VOLTAGE_INFO::get_valid_voltages_of_power_supply(m_device_info->get_part_info(), supply);
  }
  HSSI_ASSERT(!(valid_voltages_in_mv.empty()));
  std::sort(valid_voltages_in_mv.begin(), valid_voltages_in_mv.end());
  return DEV_VOLTAGE_INFO::voltage_mv_to_enum(valid_voltages_in_mv.front());
}

// Answers for the first net, in name order, that carries the supply and has a pin in the region of
// the block's tile. Fanout regions are not looked at. The result is invalid before create_device
// has run, for a block outside the named tiles, and when no net matches.
DEV_VOLTAGE_ENUM HSSI_FPP_POWER_SUPPLY::get_block_supply_voltage(DEV_POWER_SUPPLY_ENUM supply, int gid) const {
  if (!m_device_built) return DEV_VOLTAGE_INVALID;
  const int tile = find_tile_gid(gid);
  if (tile == DEV_ILLEGAL_GLOBAL_ID) return DEV_VOLTAGE_INVALID;
  const int region = region_of_tile(tile);
  for (const auto& [name, net] : m_power_nets) {
    const FPP_RESOURCE* resource = supply_resource(net.location, supply, "resources.size() == 1");
    if (resource == nullptr) continue;
    if (std::find(net.pin_regions.begin(), net.pin_regions.end(), region) != net.pin_regions.end()) {
      return lowest_admitted_voltage(supply, resource);
    }
  }
  return DEV_VOLTAGE_INVALID;
}

// Finds the region at whose voltage the block is fed, which can differ from its own when the net's
// first pin lies elsewhere. Gives -1 for a block outside the named tiles, and the tile's own
// region when no stored net brings the supply.
int HSSI_FPP_POWER_SUPPLY::block_root_region(int gid, int supply) const {
  const int tile = find_tile_gid(gid);
  if (tile == DEV_ILLEGAL_GLOBAL_ID) return -1;
  const std::string& name = m_tile_gid_to_name.at(tile);
  const auto locations = m_region_locations.find(name);
  if (locations != m_region_locations.end()) {
    for (const FPP_LOCATION* l : locations->second) {
      if (supply_resource(l, supply, "resources.size() == 1") == nullptr) continue;
      if (const HSSI_FPP_POWER_NET* net = net_of(l)) return net->pin_regions.front();
    }
  }
  return astr_get_dev_power_region_enum_by_string(name);
}

std::vector<int> HSSI_FPP_POWER_SUPPLY::region_voltages(int supply, int region) const {
  std::vector<int> out;
  const auto name = m_region_names.find(region);
  const auto locations = name != m_region_names.end() ? m_region_locations.find(name->second) : m_region_locations.end();
  if (locations != m_region_locations.end()) {
    const FPP_LOCATION* last = nullptr;
    for (const FPP_LOCATION* l : locations->second) {
      // The search does not stop at the first match, so the last location with the supply is used,
      // where block_root_region takes the first one with a stored net.
      if (supply_resource(l, supply, "resources.size() == 1") != nullptr) last = l;
    }
    if (const HSSI_FPP_POWER_NET* net = last != nullptr ? net_of(last) : nullptr) {
      const FPP_RESOURCE* resource = supply_resource(net->location, supply, "resources.size() == 1");
      HSSI_ASSERT(resource != NULL);
      for (FPP_SYMBOL value : resource->values()) {
        if (resource->value_count(value) > 0) out.push_back(DEV_VOLTAGE_INFO::voltage_enum_to_mv(dstr_get_dev_voltage_enum_by_string(value.text())));
      }
    }
  }
  // Reached when the region has no net for the supply or when its resource has no value left; the
  // part's full list then stands in.
  if (out.empty()) out = DEV_VOLTAGE_INFO::get_valid_voltages_of_power_supply(m_device_info->get_part_info(), static_cast<DEV_POWER_SUPPLY_ENUM>(supply));
  return out;
}

// ---------------------------------------------------------------------------------------------
// After placement

namespace {

// The cache starts at -1, meaning not read yet, and then holds 0 or 1 for the rest of the process.
// An option that is not set counts as on.
bool option_cached(const char* name, int& cache) {
  if (cache < 0) cache = cfg_is_on(name, true) ? 1 : 0;
  return cache == 1;
}
int s_pm_uc_power_down = -1;
int s_pm_aux_power_down = -1;
int s_update_atom_parameters = -1;

}  // namespace

bool HSSI_FPP_POWER_SUPPLY::post_process_legal_placement() {
  option_cached("hssi_fpp_power_supply_pm_uc_power_down", s_pm_uc_power_down);
  option_cached("hssi_fpp_power_supply_pm_aux_power_down", s_pm_aux_power_down);
  auto solver = std::make_unique<HSSI_POWER_SUPPLY_XN_SOLVER>(this);
  // Without a complete placement, or without the device step (a module that skips it), there is
  // no power model to settle.
  if (!are_all_cells_placed() || !m_device_built) return true;
  // The steps from here build on each other. The atoms per region must be known before the
  // power-down decisions, and those decide which nets count as used. The lowest voltages are
  // written before the solver runs, and idle pairs are cleared only after it has chosen.
  collect_region_atoms();
  if (s_pm_uc_power_down == 1) set_pm_uc_power_down();
  // Cleared even when the option is off. The maps then stay empty, and a strip or tile without an
  // entry is not held to be powered down.
  m_strip_powered_up.clear();
  m_aux_tile_powered_up.clear();
  if (s_pm_aux_power_down == 1) decide_pma_aux_strips();
  collect_strip_tiles();
  set_initial_region_voltages();
  solver->build_tiles();
  solver->build_groups();
  solver->propagate();
  // A failed choice does not stop the step: the voltages are still written and printed, and the
  // failure shows in the return value.
  const bool solved = solver->choose();
  std::vector<bool> enabled(static_cast<std::size_t>(HSSI_POWER_REGION_COUNT * HSSI_POWER_SUPPLY_COUNT), false);
  mark_used_nets(enabled);
  mark_used_strips(enabled);
  write_idle_pairs(enabled);
  update_atom_parameters();
  spread_net_voltages();
  write_absent_pairs();
  print_region_voltages();
  PFLOW_ENV* env = m_env != nullptr ? m_env : PFLOW_ENV::get();
  const bool updated = CIO::update_chip_voltage(env->cmp(), m_chip_db_entry, m_fpp_design, m_fpp_device);
  // The lists hold plain atom pointers for the length of this step; after it, region_atoms finds
  // nothing.
  m_region_supply_atoms.clear();
  return solved && updated;
}

// True when the package supplies the voltage and the description of the atom's element lists it.
// An element without a description draws nothing.
bool HSSI_FPP_POWER_SUPPLY::draws_supply(const CDB_ATOM_NODE* atom, int supply) const {
  if (m_package_supplies.count(supply) == 0) return false;
  const DEV_ELEMENT_DESC* desc = m_device_info->get_die_info()->get_element_desc_by_enum(atom->get_default_dev_element());
  if (desc == nullptr) return false;
  for (const std::vector<int>& row : desc->get_2d_int_data(DEV_ELEMENT_2D_INT_POWER_SUPPLIES)) {
    if (row.size() != 2) hssi_internal_error("power_supply_region_iter->size() == 2", HSSI_SOURCE, __LINE__);
    if (row[0] == supply) return true;
  }
  return false;
}

void HSSI_FPP_POWER_SUPPLY::collect_region_atoms() {
  m_strip_supply_atoms.clear();
  m_strip_aux_atoms.clear();
  m_region_supply_atoms.clear();
  const int strip_supply = m_device_data->get_strip_power_supply();
  for (const FPP_LOCATION* l : m_fpp_device->get_locations(m_power_region_symbol)) {
    const auto blocks = m_region_location_blocks.find(l);
    if (blocks == m_region_location_blocks.end() || blocks->second.empty()) continue;
    // The strip supply is handled apart from the others because its atoms are also sorted by
    // strip, which the power-down decisions need. The other supplies are recorded per region only.
    if (supply_resource(l, strip_supply, "resources.size() == 1") != nullptr) collect_block_atoms(l, strip_supply, true);
    for (int supply : m_package_supplies) {
      if (supply == strip_supply) continue;
      if (supply_resource(l, supply, "non_strip_resources.size() == 1") != nullptr) collect_block_atoms(l, supply, false);
    }
  }
}

void HSSI_FPP_POWER_SUPPLY::collect_block_atoms(const FPP_LOCATION* region_location, int supply, bool strips) {
  for (const FPP_LOCATION* block : m_region_location_blocks.at(region_location)) {
    const int block_gid = find_tile_gid(block->gid());
    HSSI_ASSERT(block_gid != DEV_ILLEGAL_GLOBAL_ID);
    const int region = region_of_tile(block_gid);
    const int strip = strip_id_of(block_gid);
    std::vector<CDB_ATOM_NODE*> kept;
    for (const FPP_CELL* cell : block->get_cells()) {
      CDB_ATOM_NODE* atom = get_atom_of_cell(cell);
      if (atom == nullptr) continue;
      const bool draws = draws_supply(atom, supply);
      if (draws) kept.push_back(atom);
      if (!strips) continue;
      const DEV_ELEMENT_ENUM element = atom->get_default_dev_element();
      // Aux and microcontroller atoms are listed whether or not they draw the supply, while the
      // list below takes atoms of any element that do. The power-down decisions compare the sizes
      // of the two lists.
      if (element == m_device_data->get_pma_aux_element() || element == m_device_data->get_pm_uc_element()) m_strip_aux_atoms[strip].push_back(atom);
      if (draws) m_strip_supply_atoms[strip].push_back(atom);
    }
    // Makes an entry even when no atom was kept, which is why region_atoms treats an empty list
    // like a missing one.
    std::vector<CDB_ATOM_NODE*>& list = m_region_supply_atoms[region_supply_key(region, supply)];
    list.insert(list.end(), kept.begin(), kept.end());
  }
}

void HSSI_FPP_POWER_SUPPLY::set_pm_uc_power_down() {
  constexpr auto k_pm_uc_powerdown_mode = static_cast<CGA_ENUM_DATA_ENUM>(8967);
  for (const auto& [strip, supply_atoms] : m_strip_supply_atoms) {
    const auto aux = m_strip_aux_atoms.find(strip);
    if (aux == m_strip_aux_atoms.end()) continue;
    // Equal sizes mean that nothing but aux blocks and microcontrollers uses the strip's supply.
    // With 4 atoms in each list the microcontrollers are set to mode 1, powered down; with 6
    // supply atoms against 4 they are set to 0.
    const bool no_other_user = supply_atoms.size() == aux->second.size();
    for (CDB_ATOM_NODE* atom : aux->second) {
      if (atom->get_default_dev_element() != m_device_data->get_pm_uc_element()) continue;
      // Stays -1 if the parameter cannot be read. That differs from both wanted values, so the
      // mode is then written, provided the atom may be modified.
      int mode = -1;
      cga_current_interface()->get_enum_data(atom, k_pm_uc_powerdown_mode, &mode);
      const int wanted = no_other_user ? 1 : 0;
      if (mode != wanted && atom->is_modifiable()) cga_current_interface()->set_enum_data(atom, k_pm_uc_powerdown_mode, wanted);
    }
  }
}

// Decides per strip whether the PMA aux blocks must be powered, either because other transceiver
// atoms use the strip or because the I/O columns need them. Requires placed I/O cells, since the
// query about the columns fails without them. The results go to m_strip_powered_up and
// m_aux_tile_powered_up.
void HSSI_FPP_POWER_SUPPLY::decide_pma_aux_strips() {
  const int number_of_strips = static_cast<int>(m_strip_supply_atoms.size());
  bool left_col_needs_hssi_aux = true;
  bool right_col_needs_hssi_aux = true;
  if (number_of_strips == 0) return;
  // The map is ordered by strip id, so the first key stands for the left strip and the last for
  // the right. With a single strip both are the same.
  const int smallest = m_strip_supply_atoms.begin()->first;
  const int largest = m_strip_supply_atoms.rbegin()->first;
  if (!EMIF::do_io_columns_require_hssi_aux(m_fpp_design, m_fpp_device, &left_col_needs_hssi_aux, &right_col_needs_hssi_aux)) {
    hssi_internal_error("EMIF::do_io_columns_require_hssi_aux() called before all the I/O cells were placed", HSSI_SOURCE, __LINE__);
  }
  if (left_col_needs_hssi_aux) hssi_debug_printf("EMIF NEEDS PMA_AUX left_col_needs_hssi_aux, hssi_strips: %d", number_of_strips);
  if (right_col_needs_hssi_aux) hssi_debug_printf("EMIF NEEDS PMA_AUX right_col_needs_hssi_aux, number_of_strips");
  for (const auto& [strip, supply_atoms] : m_strip_supply_atoms) {
    // Each strip that has supply atoms starts as not powered and stays so if it has no aux atoms.
    // This differs from having no entry, which strip_counts_as_powered takes as powered.
    m_strip_powered_up[strip] = false;
    const auto aux = m_strip_aux_atoms.find(strip);
    if (aux == m_strip_aux_atoms.end()) continue;
    const bool other_users = supply_atoms.size() != aux->second.size();
    for (CDB_ATOM_NODE* atom : aux->second) {
      if (atom->get_default_dev_element() != m_device_data->get_pma_aux_element()) continue;
      const FPP_CELL* cell = m_fpp_design->get_cell_by_payload(atom->get_id());
      if (cell == nullptr || cell->location() == nullptr) continue;
      const int tile = find_tile_gid(cell->location()->gid());
      // A second aux atom on the same tile resets this entry and then reaches the same value
      // again, because the decision below depends on the strip and not on the atom.
      m_aux_tile_powered_up[tile] = false;
      auto power_up = [&] {
        m_strip_powered_up[strip] = true;
        m_aux_tile_powered_up[tile] = true;
      };
      if (other_users) {
        power_up();
        if (strip == smallest) {
          hssi_debug_printf("HSSI NEEDS PMA_AUX LEFT STRIP POWERED UP, strip_id: %d", strip);
        } else if (strip == largest) {
          hssi_debug_printf("HSSI NEEDS PMA_AUX RIGHT STRIP POWERED UP, strip_id: %d", strip);
        }
      } else if (number_of_strips == 2) {
        if (strip == smallest && left_col_needs_hssi_aux) {
          hssi_debug_printf("EMIF NEEDS PMA_AUX LEFT STRIP POWERED UP, strip_id: %d", strip);
          power_up();
        } else if (strip != smallest && strip == largest && right_col_needs_hssi_aux) {
          hssi_debug_printf("EMIF NEEDS PMA_AUX RIGHT STRIP POWERED UP, strip_id: %d", strip);
          power_up();
        }
      } else if (number_of_strips == 1) {
        // A single strip has to serve both columns, so a need on either side is enough.
        if (left_col_needs_hssi_aux || right_col_needs_hssi_aux) {
          hssi_debug_printf("EMIF NEEDS PMA_AUX LEFT STRIP POWERED UP, strip_id: %d", strip);
          power_up();
        }
      } else {
        // The device step refuses devices with more strips; this is a broken model.
        hssi_internal_error("number_of_strips == 1", HSSI_SOURCE, __LINE__);
      }
    }
  }
  for (const auto& [strip, up] : m_strip_powered_up) {
    hssi_debug_printf(up ? "PMA_AUX IN STRIP %d MUST BE POWERED UP, hssi_strips: %d" : "PMA_AUX IN STRIP %d MUST BE POWERED DOWN, hssi_strips: %d", strip,
                      number_of_strips);
  }
  for (const auto& [tile, up] : m_aux_tile_powered_up) hssi_debug_printf(up ? "PMA_AUX GID %d MUST BE POWERED UP" : "PMA_AUX GID %d MUST BE POWERED DOWN", tile);
}

void HSSI_FPP_POWER_SUPPLY::collect_strip_tiles() {
  m_strip_tiles.clear();
  const DEV_ELEMENT_ENUM tile_element = m_device_data->get_transceiver_tile_element();
  const DYGR_PLACE_INFO* place = m_device_info->get_place_info();
  if (m_device_info->get_die_info()->get_element_desc_by_enum(tile_element) == nullptr) return;
  for (int i = 0, n = place->get_num_element(tile_element); i < n; ++i) {
    const int gid = place->get_global_id(tile_element, i);
    m_strip_tiles[strip_id_of(gid)].push_back(gid);
  }
  for (auto& [strip, tiles] : m_strip_tiles) {
    // Sorted by block location, so that the order of a strip's tiles does not depend on how the
    // device data numbers them.
    std::sort(tiles.begin(), tiles.end(), [&](int a, int b) { return hssi_block_location_less(place, a, b); });
  }
}

void HSSI_FPP_POWER_SUPPLY::set_initial_region_voltages() {
  for (const auto& [name, net] : m_power_nets) {
    for (int supply = 0; supply < HSSI_POWER_SUPPLY_COUNT; ++supply) {
      const FPP_RESOURCE* resource = supply_resource(net.location, supply, "resources.size() == 1");
      if (resource == nullptr) continue;
      const int mv = DEV_VOLTAGE_INFO::voltage_enum_to_mv(lowest_admitted_voltage(static_cast<DEV_POWER_SUPPLY_ENUM>(supply), resource));
      // Several pins of a net often lie in one region; the set makes sure that each region is
      // written once per supply.
      std::set<int> written;
      for (DEV_POWER_REGION_ENUM region : net.pin_regions) {
        if (written.insert(region).second) m_chip_db_entry->set_power_region_voltage(supply, region, mv, 0);
      }
    }
  }
}

const std::vector<CDB_ATOM_NODE*>* HSSI_FPP_POWER_SUPPLY::region_atoms(int region, int supply) const {
  const auto it = m_region_supply_atoms.find(region_supply_key(region, supply));
  // Null stands for both a missing and an empty list, so callers can take a non-null result to
  // mean that at least one atom draws the supply there.
  return it != m_region_supply_atoms.end() && !it->second.empty() ? &it->second : nullptr;
}

void HSSI_FPP_POWER_SUPPLY::mark_used_nets(std::vector<bool>& enabled) const {
  for (const auto& [name, net] : m_power_nets) {
    for (const std::string& fanout : net.fanout_regions) {
      // An unknown region name names no tile (gid 0 is a real block).
      const auto tile = m_name_to_tile_gid.find(fanout);
      if (tile == m_name_to_tile_gid.end()) continue;
      const auto aux = m_aux_tile_powered_up.find(tile->second);
      // An aux block that is to be powered down does not count as a user of the net, even though
      // its atom draws the supply.
      if (aux != m_aux_tile_powered_up.end() && !aux->second) continue;
      if (region_atoms(region_of_tile(tile->second), net.power_supply) != nullptr) {
        // The first fanout region with a user settles the matter: the net's root region and that
        // region are marked, and the search ends. Further fanout regions of the net are not marked
        // here.
        enabled[static_cast<std::size_t>(pair_index(net.pin_regions.front(), net.power_supply))] = true;
        enabled[static_cast<std::size_t>(pair_index(astr_get_dev_power_region_enum_by_string(fanout), net.power_supply))] = true;
        break;
      }
    }
  }
}

void HSSI_FPP_POWER_SUPPLY::mark_used_strips(std::vector<bool>& enabled) const {
  const DEV_ELEMENT_ENUM tile_element = m_device_data->get_transceiver_tile_element();
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = m_device_info->get_block_hierarchy_info();
  // The (supply, root region) rows of a transceiver tile's power nets.
  auto tile_rows = [&](int tile_gid) {
    std::vector<std::pair<int, int>> rows;
    const int named = find_tile_gid(tile_gid);
    HSSI_ASSERT(named != DEV_ILLEGAL_GLOBAL_ID);
    const auto locations = m_region_locations.find(m_tile_gid_to_name.at(named));
    if (locations == m_region_locations.end()) return rows;
    for (const FPP_LOCATION* l : locations->second) {
      const HSSI_FPP_POWER_NET* net = net_of(l);
      if (net == nullptr) continue;
      for (int supply : m_package_supplies) {
        if (supply_resource(l, supply, "resources.size() == 1") != nullptr) rows.emplace_back(supply, net->pin_regions.front());
      }
    }
    return rows;
  };
  std::set<int> marked;
  for (const FPP_CELL* cell : m_fpp_design->get_cells()) {
    if (cell->location() == nullptr || !m_device_info->is_element_in_section(hssi_symbol_to_dev_element(cell->type()), HINF_DEVICE_SECTION_HSSI)) continue;
    const int gid = cell->location()->gid();
    const auto aux = m_aux_tile_powered_up.find(gid);
    if (aux != m_aux_tile_powered_up.end() && !aux->second) continue;
    const int tile = hierarchy->find_parent(gid, tile_element);
    if (tile == DEV_ILLEGAL_GLOBAL_ID) continue;
    const int strip = strip_id_of(tile);
    // The work below covers the whole strip, so it is done once, for the first placed transceiver
    // cell found on it.
    if (!marked.insert(strip).second) continue;
    std::set<int> supplies;
    const auto tiles = m_strip_tiles.find(strip);
    if (tiles == m_strip_tiles.end()) continue;
    for (int t : tiles->second) {
      for (const auto& [supply, root] : tile_rows(t)) {
        // Two passes over the tiles: this one gathers the supplies that are on at some root region
        // of the strip, the next switches them on at the root regions of its other tiles. If
        // supply 19 is marked for a tile rooted in region 3, a tile of the strip whose supply 19
        // is rooted in region 4 gets it too.
        if (enabled[static_cast<std::size_t>(pair_index(root, supply))]) supplies.insert(supply);
      }
    }
    for (int t : tiles->second) {
      for (const auto& [supply, root] : tile_rows(t)) {
        if (supplies.count(supply) != 0) enabled[static_cast<std::size_t>(pair_index(root, supply))] = true;
      }
    }
  }
}

bool HSSI_FPP_POWER_SUPPLY::is_net_used(const HSSI_FPP_POWER_NET& net) const {
  for (const std::string& fanout : net.fanout_regions) {
    const auto tile = m_name_to_tile_gid.find(fanout);
    if (tile == m_name_to_tile_gid.end()) continue;
    const auto aux = m_aux_tile_powered_up.find(tile->second);
    // An aux decision for a fanout tile is final, whether true or false, and the fanout regions
    // after it are not looked at. Without such a decision, a region with atoms that draw the
    // supply makes the net used.
    if (aux != m_aux_tile_powered_up.end()) return aux->second;
    if (region_atoms(region_of_tile(tile->second), net.power_supply) != nullptr) return true;
  }
  return false;
}

bool HSSI_FPP_POWER_SUPPLY::strip_counts_as_powered(int strip) const {
  const auto it = m_strip_powered_up.find(strip);
  // A missing entry means that no decision was made, either because the option is off or because
  // no atom on the strip draws the strip supply. Such a strip counts as powered.
  return it == m_strip_powered_up.end() || it->second;
}

// Writes 0 for each pair whose net exists but is idle. Pairs without a net are left to
// write_absent_pairs, which writes -1, so the database entry can tell a switched-off supply from
// one that is not there.
void HSSI_FPP_POWER_SUPPLY::write_idle_pairs(const std::vector<bool>& enabled) {
  const int strip_supply = m_device_data->get_strip_power_supply();
  for (int region = 0; region < HSSI_POWER_REGION_COUNT; ++region) {
    const auto region_name = m_region_names.find(region);
    const auto locations = region_name != m_region_names.end() ? m_region_locations.find(region_name->second) : m_region_locations.end();
    for (int supply = 0; supply < HSSI_POWER_SUPPLY_COUNT; ++supply) {
      const HSSI_FPP_POWER_NET* net = nullptr;
      if (locations != m_region_locations.end()) {
        for (const FPP_LOCATION* l : locations->second) {
          if (supply_resource(l, supply, "resources.size() == 1") != nullptr) {
            net = net_of(l);
            break;
          }
        }
      }
      if (net != nullptr) {
        const int root = net->pin_regions.front();
        const auto root_name = m_region_names.find(root);
        if (root_name == m_region_names.end() || root_name->second.empty()) continue;
        const std::string& name = root_name->second;
        const auto side = m_side_region_strips.find(name);
        const bool powered = strip_counts_as_powered(side != m_side_region_strips.end() ? side->second : 0);
        // The voltage survives if the net has a user on a powered strip, or if the marking steps
        // enabled its root region. The test looks at the root, while the 0 goes to the region at
        // hand, so each region the net feeds is cleared by its own turn of the loop.
        if (!(is_net_used(*net) && powered) && !enabled[static_cast<std::size_t>(pair_index(root, supply))]) {
          m_chip_db_entry->set_power_region_voltage(supply, region, 0, 0);
        }
      } else if (supply == strip_supply) {
        const auto side = m_side_region_strips.find(astr_get_debug_string(static_cast<DEV_POWER_REGION_ENUM>(region)));
        if (side == m_side_region_strips.end()) continue;
        const bool powered = strip_counts_as_powered(side->second);
        for (const auto& [n, candidate] : m_power_nets) {
          if (candidate.pin_regions.front() != region) continue;
          if (static_cast<int>(candidate.power_supply) == strip_supply && !(is_net_used(candidate) && powered) &&
              !enabled[static_cast<std::size_t>(pair_index(region, supply))]) {
            m_chip_db_entry->set_power_region_voltage(supply, region, 0, 0);
          }
          break;
        }
      }
    }
  }
}

void HSSI_FPP_POWER_SUPPLY::update_atom_parameters() {
  CUT_RW_HSSI_PMA_UTIL rules(nullptr);
  for (const auto& [name, net] : m_power_nets) {
    const int voltage = m_chip_db_entry->get_power_region_voltage(net.power_supply, net.pin_regions.front(), 0);
    // Nets switched off by write_idle_pairs hold 0 here, so their atoms keep the parameters they
    // have. This is why the idle pairs must be written first.
    if (voltage <= 0) continue;
    for (const std::string& fanout : net.fanout_regions) {
      const auto tile = m_name_to_tile_gid.find(fanout);
      if (tile == m_name_to_tile_gid.end()) continue;
      const std::vector<CDB_ATOM_NODE*>* atoms = region_atoms(region_of_tile(tile->second), net.power_supply);
      if (atoms == nullptr) continue;
      for (CDB_ATOM_NODE* atom : *atoms) {
        if (!option_cached("hssi_fpp_power_supply_update_atom_parameters", s_update_atom_parameters)) continue;
        // Both parameters follow from the voltage at the net's root region, so atoms in different
        // fanout regions of one net are set alike.
        rules.set_power_supply_voltage_param_for_hssi_atom(atom, net.power_supply, voltage);
        rules.set_power_mode_param_for_hssi_atom(atom, net.power_supply, voltage);
      }
    }
  }
}

void HSSI_FPP_POWER_SUPPLY::spread_net_voltages() {
  const int strip_supply = m_device_data->get_strip_power_supply();
  for (const auto& [name, net] : m_power_nets) {
    if (static_cast<int>(net.power_supply) == strip_supply) continue;
    const int root = net.pin_regions.front();
    const int voltage = m_chip_db_entry->get_power_region_voltage(net.power_supply, root, 0);
    if (voltage <= 0) continue;
    for (const std::string& fanout : net.fanout_regions) {
      const int region = astr_get_dev_power_region_enum_by_string(fanout);
      // A net rooted in region 3 at 900 mV that feeds regions 3, 4 and 5 has 900 written for 4 and
      // 5. The strip supply is left out above, and nets without a positive voltage spread nothing.
      if (region != root) m_chip_db_entry->set_power_region_voltage(net.power_supply, region, voltage, 0);
    }
  }
}

void HSSI_FPP_POWER_SUPPLY::write_absent_pairs() {
  for (int region = 0; region < HSSI_POWER_REGION_COUNT; ++region) {
    // Regions that the package never names are skipped whole, so their entries are not turned into
    // -1.
    bool named = false;
    for (int supply = 0; supply < HSSI_POWER_SUPPLY_COUNT && !named; ++supply) named = m_package_region_supplies[static_cast<std::size_t>(pair_index(region, supply))];
    if (!named) continue;
    for (int supply = 0; supply < HSSI_POWER_SUPPLY_COUNT; ++supply) {
      // Has to come after the voltages were spread, so that a value written to a pair the package
      // does not supply is replaced by -1 in the end.
      if (m_chip_db_entry->get_power_region_voltage(supply, region, 0) >= 0 && !m_package_region_supplies[static_cast<std::size_t>(pair_index(region, supply))]) {
        m_chip_db_entry->set_power_region_voltage(supply, region, -1, 0);
      }
    }
  }
}

void HSSI_FPP_POWER_SUPPLY::print_region_voltages() const {
  hssi_debug_printf("Power region settings:");
  for (const auto& [key, voltage] : m_chip_db_entry->power_region_voltages()) {
    // Negative values mark pairs that do not exist, so they are not printed; a pair that is
    // switched off appears with 0.
    if (voltage < 0) continue;
    hssi_debug_printf("%s %s", stl_sprintf("HSSI_VOLTAGE_%s_%s", astr_get_debug_string(static_cast<DEV_POWER_SUPPLY_ENUM>(key.first)),
                                           astr_get_debug_string(static_cast<DEV_POWER_REGION_ENUM>(key.second)))
                                   .c_str(),
                      stl_sprintf("%d", voltage).c_str());
  }
  hssi_debug_printf("===================");
}

// Tries to name the cell that keeps the failing one from being placed. Null means that this
// feature has no explanation: the failure is not about a requirement, the requirement is not a
// supply, or no placed cell conflicts.
MSG_POST* HSSI_FPP_POWER_SUPPLY::explain_supply_failure(const FPP_FAILED_CONSTRAINT& failure) const {
  if (failure.kind != FPP_FAILED_CONSTRAINT::REQUIREMENT || failure.cell == nullptr || m_fpp_design == nullptr) return nullptr;
  const int supply = supply_of_symbol(failure.requirement);
  if (supply < 0) return nullptr;
  auto requirement_of = [&](const FPP_CELL* cell) -> const FPP_REQUIREMENT* {
    for (const FPP_REQUIREMENT& r : cell->requirements()) {
      if (r.name == failure.requirement && !r.values.empty()) return &r;
    }
    return nullptr;
  };
  const FPP_REQUIREMENT* own = requirement_of(failure.cell);
  if (own == nullptr) return nullptr;
  // Builds the text for the message by finding each symbol among the known voltages, joined as "a
  // or b". A value that matches none of them is left out.
  auto voltages = [](const FPP_REQUIREMENT& r) {
    std::string text;
    for (FPP_SYMBOL value : r.values) {
      for (int v = 0; v < HSSI_VOLTAGE_COUNT; ++v) {
        if (voltage_symbol(v) != value) continue;
        text += (text.empty() ? "" : " or ") + std::string(dstr_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(v)));
        break;
      }
    }
    return text;
  };
  // The supply's resources (power nets) of the locations the placer tried.
  std::set<const FPP_RESOURCE*> nets;
  for (const FPP_LOCATION* location : failure.tried_locations) {
    for (const FPP_LOCATION::RESOURCE_REF& ref : location->resources()) {
      if (ref.resource->name() == failure.requirement) nets.insert(ref.resource);
    }
  }
  // A placed cell of the failing cell's type on one of those nets that accepts none of its
  // voltages stands in the way.
  for (FPP_CELL* other : m_fpp_design->get_cells(failure.cell->type())) {
    if (other == failure.cell || other->location() == nullptr) continue;
    const FPP_REQUIREMENT* theirs = requirement_of(other);
    if (theirs == nullptr) continue;
    bool on_net = false;
    // Nets are matched by the identity of the resource object, not by name, since each net has its
    // own resource under the same supply name.
    for (const FPP_LOCATION::RESOURCE_REF& ref : other->location()->resources()) on_net = on_net || nets.count(ref.resource) != 0;
    if (!on_net) continue;
    bool shared = false;
    // One common voltage is enough for two cells to share a net: a cell that accepts 900 and 1100
    // is not in the way of one that needs 1100. The first cell without a common value is the one
    // reported.
    for (FPP_SYMBOL value : own->values) shared = shared || theirs->accepts(value);
    if (shared) continue;
    return hssi_make_msg_power_supply_conflict(hssi_user_description(m_module, failure.cell), voltages(*own),
                                               astr_get_user_string(static_cast<DEV_POWER_SUPPLY_ENUM>(supply)),
                                               hssi_user_description(m_module, other), voltages(*theirs));
  }
  return nullptr;
}
