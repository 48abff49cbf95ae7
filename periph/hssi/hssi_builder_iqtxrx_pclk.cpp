#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"

#include <algorithm>
#include <unordered_set>

#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_util.h"

#define HSSI_SOURCE "periph/hssi/hssi_builder_iqtxrx_pclk"

namespace {

// Clock-driver output ports: the PCS-PMA interfaces, the serializer, the deserializer's clock
// output and the CGB.
const HINF_ELEMENT_OPORT_INFO k_driver_oports[] = {
    {static_cast<DEV_ELEMENT_ENUM>(1897), static_cast<DB_OUTPUT_PORT_TYPE>(7837), 0},
    {static_cast<DEV_ELEMENT_ENUM>(1895), static_cast<DB_OUTPUT_PORT_TYPE>(7795), 0},
    {static_cast<DEV_ELEMENT_ENUM>(1893), static_cast<DB_OUTPUT_PORT_TYPE>(7787), 0},
    {static_cast<DEV_ELEMENT_ENUM>(1890), static_cast<DB_OUTPUT_PORT_TYPE>(7765), 0},
    {static_cast<DEV_ELEMENT_ENUM>(1892), static_cast<DB_OUTPUT_PORT_TYPE>(10551), 0},
};

// IQTXRX clock inputs.
const HINF_ELEMENT_IPORT_INFO iqtxrx_destination_array[] = {
    {static_cast<DEV_ELEMENT_ENUM>(1907), DB_IPORT_IQTXRXCLKIN, 0},
    {static_cast<DEV_ELEMENT_ENUM>(1853), static_cast<DB_INPUT_PORT_TYPE>(5928), 0},
    {static_cast<DEV_ELEMENT_ENUM>(1851), static_cast<DB_INPUT_PORT_TYPE>(3169), 0},
    {static_cast<DEV_ELEMENT_ENUM>(819), static_cast<DB_INPUT_PORT_TYPE>(5432), 0},
};

constexpr const char* k_line_name = "IQTXRXCLK_RE";
constexpr const char* k_driver_formats[] = {"CH%d_IQTXRXCLK_A_RE", "CH%d_IQTXRXCLK_B_RE"};

// The die of the device that the current transceiver view describes, or null.
DEV_DIE_INFO* current_die() {
  HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  if (device_info == nullptr || device_info->get_device() == nullptr) return nullptr;
  return device_info->get_device()->get_die_info();
}

DYGR_ROUTE_INFO* current_route_info() {
  DEV_DIE_INFO* die = current_die();
  return die != nullptr && die->get_dygr_die_info() != nullptr ? die->get_dygr_die_info()->get_route_info() : nullptr;
}

// The routing element's name, cut before its first '['.
std::string routing_element_base_name(const DYGR_ROUTE_INFO* route_info, int re_gid) {
  if (re_gid == DEV_ILLEGAL_GLOBAL_ID || route_info == nullptr) return std::string();
  const DYGR_ROUTE_RECORD record = route_info->get_route_record(re_gid);
  if (!record) return std::string();
  std::string name = route_info->get_blc_identifiers(record.get_element_type(), record.get_index());
  const std::size_t bracket = name.find('[');
  if (bracket != std::string::npos) name.resize(bracket);
  return name;
}

// A driver name: the format ("CH%d_IQTXRXCLK_A_RE") with its "%d" replaced by the channel.
std::string driver_name(const char* format, int channel) {
  std::string name = format;
  const std::size_t at = name.find("%d");
  if (at != std::string::npos) name.replace(at, 2, std::to_string(channel));
  return name;
}

bool routing_element_named(const DYGR_ROUTE_INFO* route_info, int re_gid, const std::string& name) {
  if (re_gid == DEV_ILLEGAL_GLOBAL_ID) return false;
  return gen_stricmp(routing_element_base_name(route_info, re_gid).c_str(), name.c_str()) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The helper

HSSI_BUILDER_IQTXRX_PCLK_HELPER::HSSI_BUILDER_IQTXRX_PCLK_HELPER(HSSI_MODULE_BASE* module)
    : m_tv_module(dynamic_cast<HSSI_MODULE*>(module)), m_kv_module(dynamic_cast<HSSI_MODULE_KV*>(module)) {}

HSSI_BUILDER_IQTXRX_PCLK_HELPER::~HSSI_BUILDER_IQTXRX_PCLK_HELPER() = default;

FPP_SYMBOL_PAIR HSSI_BUILDER_IQTXRX_PCLK_HELPER::iport_enum_to_symbol(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) {
  if (m_kv_module != nullptr) return m_kv_module->element_iport_to_symbol(element, type, index);
  HSSI_ASSERT(m_tv_module != NULL);
  return m_tv_module->element_iport_to_symbol(element, type, index);
}

FPP_SYMBOL_PAIR HSSI_BUILDER_IQTXRX_PCLK_HELPER::oport_enum_to_symbol(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  if (m_kv_module != nullptr) return m_kv_module->element_oport_to_symbol(element, type, index);
  return PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(element, type, index);
}

FPP_CELL* HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_paired_channel_cell(FPP_CELL* cell) {
  if (m_kv_module != nullptr) return m_kv_module->get_paired_channel_cell(cell);
  HSSI_ASSERT(m_tv_module != NULL);
  return m_tv_module->get_paired_channel_cell(cell);
}

const HINF_ELEMENT_OPORT_INFO* HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_driver_oports() const { return k_driver_oports; }
int HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_driver_oport_count() const { return static_cast<int>(std::size(k_driver_oports)); }
const HINF_ELEMENT_IPORT_INFO* HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_receiver_iports() const { return iqtxrx_destination_array; }
int HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_receiver_iport_count() const { return static_cast<int>(std::size(iqtxrx_destination_array)); }

FPP_RR_NODE* HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_clkout_core_routing_node() {
  if (m_kv_module != nullptr) return hssi_create_and_connect_hssi_clkout_core_routing_node(m_kv_module->get_fpp_device());
  HSSI_ASSERT(m_tv_module != NULL);
  return m_tv_module->get_clkout_core_routing_node();
}

// ---------------------------------------------------------------------------------------------
// The builder

HSSI_BUILDER_IQTXRX_PCLK::HSSI_BUILDER_IQTXRX_PCLK(HSSI_MODULE_SYMBOL_TABLE* symbol_table, HINF_DEVICE_DATA* device_data,
                                                   const FPP_SYMBOL* rx_channel_cluster_symbol, const FPP_SYMBOL* tx_channel_cluster_symbol,
                                                   const HINF_OPORT_ROTATION_INFO* rx_pcs_clock_oport_rotation_info,
                                                   const HINF_OPORT_ROTATION_INFO* tx_pcs_clock_oport_rotation_info)
    : m_iport_a_driver_enable(FPP_SYMBOL::use("IPORT_IQTXRX_A_DRIVER_ENABLE")),
      m_iport_a_driver_disable(FPP_SYMBOL::use("IPORT_IQTXRX_A_DRIVER_DISABLE")),
      m_iport_b_driver_enable(FPP_SYMBOL::use("IPORT_IQTXRX_B_DRIVER_ENABLE")),
      m_iport_b_driver_disable(FPP_SYMBOL::use("IPORT_IQTXRX_B_DRIVER_DISABLE")),
      m_no_iqtxrx_route(FPP_SYMBOL::use("HSSI_NO_IQTXRX_ROUTE")),
      m_clkena(FPP_SYMBOL::use("CLKENA")),
      m_pll_refclk_select(FPP_SYMBOL::use("PLL_REFCLK_SELECT")),
      m_symbol_table(symbol_table),
      m_data(device_data),
      m_rx_channel_cluster_symbol(rx_channel_cluster_symbol),
      m_tx_channel_cluster_symbol(tx_channel_cluster_symbol),
      m_rx_pcs_clock_oport_rotation_info(rx_pcs_clock_oport_rotation_info),
      m_tx_pcs_clock_oport_rotation_info(tx_pcs_clock_oport_rotation_info) {
  HSSI_ASSERT(rx_pcs_clock_oport_rotation_info != NULL && tx_pcs_clock_oport_rotation_info != NULL);
}

HSSI_BUILDER_IQTXRX_PCLK::~HSSI_BUILDER_IQTXRX_PCLK() = default;

void HSSI_BUILDER_IQTXRX_PCLK::create_device(FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) {
  GEN_PROFILER profiler("HSSI_BUILDER_IQTXRX_PCLK::create_device");
  // Names are read from the current device.
  m_re_names.clear();
  m_stop_node = helper->get_clkout_core_routing_node();
  add_driver_enable_nodes(fpp_device, helper, *m_rx_channel_cluster_symbol, m_iport_a_driver_enable, m_iport_a_driver_disable,
                          k_driver_formats[0]);
  add_driver_enable_nodes(fpp_device, helper, *m_tx_channel_cluster_symbol, m_iport_b_driver_enable, m_iport_b_driver_disable,
                          k_driver_formats[1]);
  // The nodes of the line elements: found through the names the device database gives, rather
  // than by asking every node of the device for its name.
  if (const DYGR_ROUTE_INFO* route_info = current_route_info()) {
    for (const auto& [key, name] : route_info->get_blc_identifier_table()) {
      const auto [element, index] = key;
      if (gen_stricmp(name.substr(0, name.find('[')).c_str(), k_line_name) != 0) continue;
      const int count = route_info->get_num_instances(static_cast<DEV_ELEMENT_ENUM>(element));
      for (int i = 0; i < count; ++i) {
        const int re_gid = route_info->get_instance_global_id(static_cast<DEV_ELEMENT_ENUM>(element), i);
        const DYGR_ROUTE_RECORD record = route_info->get_route_record(re_gid);
        if (!record || record.get_index() != index) continue;
        if (FPP_RR_NODE* node = fpp_device->get_rr_node_by_payload(re_gid)) node->add_attribute(m_no_iqtxrx_route);
      }
    }
  }
  m_stop_node = nullptr;
}

std::vector<HINF_ELEMENT_OPORT_INFO> HSSI_BUILDER_IQTXRX_PCLK::expand_driver_oports(HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) const {
  std::vector<HINF_ELEMENT_OPORT_INFO> ports;
  const HINF_ELEMENT_OPORT_INFO* drivers = helper->get_driver_oports();
  for (int i = 0; i < helper->get_driver_oport_count(); ++i) {
    const HINF_ELEMENT_OPORT_INFO& row = drivers[i];
    if (const HINF_OPORT_ROTATION_INFO* group = m_data->find_oport_rotation_info(row.element, row.port_type, row.index)) {
      ports.insert(ports.end(), group->m_oports.begin(), group->m_oports.end());
    } else {
      ports.push_back(row);
    }
  }
  return ports;
}

FPP_RR_NODE* HSSI_BUILDER_IQTXRX_PCLK::get_or_create_pseudo_node(FPP_LOCATION* location, FPP_SYMBOL symbol) {
  FPP_SYMBOL& port = m_pseudo_ports[{location->type(), symbol}];
  if (!port) port = FPP_SYMBOL::use(stl_sprintf("%s.%s", location->type().text().c_str(), symbol.text().c_str()));
  FPP_RR_NODE* node = location->rr_node(port);
  return node != nullptr ? node : FPP_RR_NODE::create(location, port);
}

void HSSI_BUILDER_IQTXRX_PCLK::add_driver_enable_nodes(FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper,
                                                       FPP_SYMBOL cluster_type, FPP_SYMBOL enable_symbol, FPP_SYMBOL disable_symbol,
                                                       const char* format) {
  const std::vector<HINF_ELEMENT_OPORT_INFO> driver_ports = expand_driver_oports(helper);
  for (FPP_LOCATION* channel_location : fpp_device->get_locations(cluster_type)) {
    FPP_RR_NODE* driver = find_iqtxrx_drv_rr_node_for_channel(fpp_device, channel_location, format);
    FPP_RR_NODE* line = nullptr;
    if (driver != nullptr) {
      if (driver->fanout().size() != 1) {
        hssi_internal_error("Each IQTXRX driver can only drive one line due to assumptions in the blockage model", HSSI_SOURCE, __LINE__);
      }
      line = driver->fanout().front();
    }
    // The first descendant of each port's type (as FPP_LOCATION::child finds it), from one walk.
    m_descendants.clear();
    channel_location->get_descendants(FPP_NULL, m_descendants);
    for (const HINF_ELEMENT_OPORT_INFO& port : driver_ports) {
      const FPP_SYMBOL_PAIR symbols = helper->oport_enum_to_symbol(port.element, port.port_type, port.index);
      const auto found = std::find_if(m_descendants.begin(), m_descendants.end(), [&](const FPP_LOCATION* d) { return d->type() == symbols.first; });
      if (found == m_descendants.end()) continue;
      FPP_LOCATION* port_location = *found;
      FPP_RR_NODE* enable = get_or_create_pseudo_node(port_location, enable_symbol);
      FPP_RR_NODE* disable = get_or_create_pseudo_node(port_location, disable_symbol);
      if (driver != nullptr) {
        line->add_fanout(enable);
        driver->add_fanout(disable);
      } else if (FPP_RR_NODE* port_node = port_location->rr_node(symbols.second)) {
        port_node->add_fanout(enable);
        port_node->add_fanout(disable);
      }
    }
  }
}

FPP_RR_NODE* HSSI_BUILDER_IQTXRX_PCLK::find_iqtxrx_drv_rr_node_for_channel(FPP_DEVICE* fpp_device, FPP_LOCATION* channel_location,
                                                                          const char* format) {
  GEN_PROFILER profiler("HSSI_BUILDER_IQTXRX_PCLK::find_iqtxrx_drv_rr_node_for_channel");
  DEV_ELEMENT_ENUM element = DEV_ELEMENT_HSSI_PMA_RX_DESER;
  DB_OUTPUT_PORT_TYPE port_type = static_cast<DB_OUTPUT_PORT_TYPE>(7765);
  if (channel_location->type() != *m_rx_channel_cluster_symbol) {
    HSSI_ASSERT(channel_location->type() == *m_tx_channel_cluster_symbol);
    element = DEV_ELEMENT_HSSI_PMA_TX_SER;
    port_type = static_cast<DB_OUTPUT_PORT_TYPE>(7787);
  }
  FPP_LOCATION* pma_location = channel_location->child(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element));
  HSSI_ASSERT(pma_location != NULL);
  const int pma_gid = pma_location->gid();
  HSSI_ASSERT(pma_gid != DEV_ILLEGAL_GLOBAL_ID);
  FPP_RR_NODE* pma_clk_port_rr_node = fpp_device->get_rr_node_by_payload(port_global_id(pma_gid, DYGR_PORT_OUTPUT, port_type, 0));
  HSSI_ASSERT(pma_clk_port_rr_node != NULL);

  // The names CH0.., CH1.., CH2.. are tried in turn, each by a depth-first search in fan-out order
  // (pre-order, each node once) that does not pass the core routing node or the stop node. The
  // searches walk the same nodes in the same order, so one walk answers all three: the first node
  // of the walk with name 0, else the first with name 1, else the first with name 2.
  const std::string names[3] = {driver_name(format, 0), driver_name(format, 1), driver_name(format, 2)};
  FPP_RR_NODE* first[3] = {nullptr, nullptr, nullptr};
  const FPP_RR_NODE* core_routing = fpp_device->core_routing_node();
  m_visited_list.clear();
  m_visited_set.clear();
  m_stack.assign(1, pma_clk_port_rr_node);
  while (!m_stack.empty()) {
    FPP_RR_NODE* node = m_stack.back();
    m_stack.pop_back();
    if (!visit(node)) continue;
    if (const std::string* name = node_base_name(node)) {
      for (int i = 0; i < 3; ++i) {
        if (first[i] == nullptr && gen_stricmp(name->c_str(), names[i].c_str()) == 0) first[i] = node;
      }
    }
    if (first[0] != nullptr) return first[0];
    if (node == core_routing || node == m_stop_node) continue;
    const std::vector<FPP_RR_NODE*>& fanout = node->fanout();
    for (auto it = fanout.rbegin(); it != fanout.rend(); ++it) {
      if (!visited(*it)) m_stack.push_back(*it);
    }
  }
  return first[1] != nullptr ? first[1] : first[2];
}

bool HSSI_BUILDER_IQTXRX_PCLK::visited(const FPP_RR_NODE* node) const {
  if (!m_visited_set.empty()) return m_visited_set.count(node) != 0;
  return std::find(m_visited_list.begin(), m_visited_list.end(), node) != m_visited_list.end();
}

bool HSSI_BUILDER_IQTXRX_PCLK::visit(const FPP_RR_NODE* node) {
  // A driver lies a few nodes from its port: a short list serves; a search that spreads further
  // moves to a set.
  constexpr std::size_t k_list_limit = 64;
  if (visited(node)) return false;
  if (m_visited_set.empty() && m_visited_list.size() < k_list_limit) {
    m_visited_list.push_back(node);
  } else {
    if (m_visited_set.empty()) m_visited_set.insert(m_visited_list.begin(), m_visited_list.end());
    m_visited_set.insert(node);
  }
  return true;
}

const std::string* HSSI_BUILDER_IQTXRX_PCLK::node_base_name(const FPP_RR_NODE* node) {
  const int re_gid = PCC_MODULE::get_gid_from_fpp_rr_node(node);
  if (re_gid == DEV_ILLEGAL_GLOBAL_ID) return nullptr;
  const DYGR_ROUTE_INFO* route_info = current_route_info();
  const DYGR_ROUTE_RECORD record = route_info != nullptr ? route_info->get_route_record(re_gid) : DYGR_ROUTE_RECORD();
  if (!record) return nullptr;
  const uint64_t key = static_cast<uint64_t>(record.get_element_type()) << 32 | static_cast<uint32_t>(record.get_index());
  auto found = m_re_names.find(key);
  if (found == m_re_names.end()) found = m_re_names.emplace(key, routing_element_base_name(route_info, re_gid)).first;
  return &found->second;
}

bool HSSI_BUILDER_IQTXRX_PCLK::is_routing_element_named(int re_gid, const std::string& name) {
  return routing_element_named(current_route_info(), re_gid, name);
}

bool HSSI_BUILDER_IQTXRX_PCLK::is_iqtxrx_driver_element(int re_gid) {
  if (re_gid == DEV_ILLEGAL_GLOBAL_ID) return false;
  const std::string base = routing_element_base_name(current_route_info(), re_gid);
  for (const char* format : k_driver_formats) {
    for (int i = 0; i < 3; ++i) {
      if (gen_stricmp(base.c_str(), driver_name(format, i).c_str()) == 0) return true;
    }
  }
  return false;
}

int HSSI_BUILDER_IQTXRX_PCLK::port_global_id(int block_gid, int port_kind, int port_type, int bit) {
  HSSI_ASSERT(block_gid != DEV_ILLEGAL_GLOBAL_ID);
  DEV_DIE_INFO* die = current_die();
  const DYGR_PLACE_INFO* place_info = die != nullptr && die->get_dygr_die_info() != nullptr ? die->get_dygr_die_info()->get_place_info() : nullptr;
  const DYGR_PLACE_BLOCK* block = place_info != nullptr ? place_info->get_block(block_gid) : nullptr;
  const DYGR_BLK_PHYSICAL_IMPLEMENTATION* physical_implementation = block != nullptr ? block->get_physical_implementation() : nullptr;
  HSSI_ASSERT(physical_implementation != NULL);
  const DYGR_ROUTE_INFO* route_info = current_route_info();
  if (route_info == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
  for (const DYGR_BLK_PORT_INFO& port : physical_implementation->get_port_info_list()) {
    if (port.get_type() != port_kind || port.get_port_type_index() != port_type || bit >= port.get_bus_width()) continue;
    if (port.get_route_type(bit) != DYGR_ROUTE_TYPE_ROUTED || port.get_element() == DEV_ELEMENT_INVALID) continue;
    return route_info->get_global_id(port.get_element(), block->get_x() + port.get_x_offset(bit), block->get_y() + port.get_y_offset(bit),
                                     block->get_sub_location(), bit + port.get_element_base_index());
  }
  return DEV_ILLEGAL_GLOBAL_ID;
}

void hssi_builder_iqtxrx_pclk_create_device(HSSI_BUILDER_IQTXRX_PCLK* builder, FPP_DEVICE* fpp_device, HSSI_MODULE_BASE* module) {
  HSSI_BUILDER_IQTXRX_PCLK_HELPER helper(module);
  builder->create_device(fpp_device, &helper);
}

void hssi_element_to_symbol(HSSI_MODULE_SYMBOL_TABLE*, FPP_SYMBOL& symbol, DEV_ELEMENT_ENUM element) {
  symbol = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
}
