/*
 * Models the IQTXRX clock lines of the transceivers for placement and routing, in three stages.
 * create_device adds enable and disable pseudo nodes at the clock-driver ports and marks the nodes
 * of the lines. create_design sorts the links that leave those ports: IQTXRX links may gain a
 * companion link to a pseudo port, and the destinations of the others get a restriction.
 * write_routing_constraints reads the finished routes and writes the drivers they pass as RCF
 * text, which may go to the router. A helper hides which of two module kinds answers symbol
 * queries, and prepare_run rebuilds the design-side tables from it for each run.
 */
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_device.h"
#include "host/device/dygr_route_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_placer.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/rcf.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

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

// The reference-clock mux whose IQTXRX input is also reached as input 3300.
constexpr DEV_ELEMENT_ENUM k_iqtxrx_refclk_mux = static_cast<DEV_ELEMENT_ENUM>(1907);

// IQTXRX clock inputs.
const HINF_ELEMENT_IPORT_INFO iqtxrx_destination_array[] = {
    {k_iqtxrx_refclk_mux, DB_IPORT_IQTXRXCLKIN, 0},
    {static_cast<DEV_ELEMENT_ENUM>(1853), static_cast<DB_INPUT_PORT_TYPE>(5928), 0},
    {static_cast<DEV_ELEMENT_ENUM>(1851), static_cast<DB_INPUT_PORT_TYPE>(3169), 0},
    {static_cast<DEV_ELEMENT_ENUM>(819), static_cast<DB_INPUT_PORT_TYPE>(5432), 0},
};

// Compared without regard to case, and only with the part of an element's name before its first
// '['.
constexpr const char* k_line_name = "IQTXRXCLK_RE";
// Entry 0 (A) goes with the receive channel clusters and entry 1 (B) with the transmit ones;
// create_device relies on this order.
constexpr const char* k_driver_formats[] = {"CH%d_IQTXRXCLK_A_RE", "CH%d_IQTXRXCLK_B_RE"};

// The die of the device that the current transceiver view describes, or null.
DEV_DIE_INFO* current_die() {
  HSSI_DEVICE_INFO* device_info = hssi_get_util()->get_device_info();
  // The KOLVANEV module builds no transceiver view before placement: the current device serves.
  const DEV_DEVICE* device = device_info != nullptr && device_info->get_device() != nullptr ? device_info->get_device() : DMGR_UTILITY::get_current_device();
  return device != nullptr ? device->get_die_info() : nullptr;
}

// Null as soon as one step of the chain is missing. The name lookups then yield empty names and
// port_global_id yields an illegal id.
DYGR_ROUTE_INFO* current_route_info() {
  DEV_DIE_INFO* die = current_die();
  return die != nullptr && die->get_dygr_die_info() != nullptr ? die->get_dygr_die_info()->get_route_info() : nullptr;
}

// The routing element's name, cut before its first '['.
std::string routing_element_base_name(const DYGR_ROUTE_INFO* route_info, int re_gid) {
  // An illegal id, a missing route info and an id without a record all give an empty name, which
  // matches none of the driver or line names. A name such as "CH1_IQTXRXCLK_A_RE[3]" comes back as
  // "CH1_IQTXRXCLK_A_RE".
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

// The early return matters when the name asked for is empty: an illegal id has an empty base name
// too, and the two would compare equal.
bool routing_element_named(const DYGR_ROUTE_INFO* route_info, int re_gid, const std::string& name) {
  if (re_gid == DEV_ILLEGAL_GLOBAL_ID) return false;
  return gen_stricmp(routing_element_base_name(route_info, re_gid).c_str(), name.c_str()) == 0;
}

// The option is read once, on the first call, and kept in a static; a later change of the setting
// is not seen. The same holds for load_rcf_for_router.
bool write_rcf_to_file() {
  static const bool on = cfg_is_on("ftv_hssi_builder_iqtxrx_pclk_write_rcf_to_file", false);
  return on;
}

bool load_rcf_for_router() {
  static const bool on = cfg_is_on("ftv_hssi_builder_iqtxrx_pclk_load_rcf_for_vpr", false);
  return on;
}

// The routing-constraint text: a header, then one block per driven signal. Names from the user's
// design are written as the router's syntax quotes them, so that no name can change the text's
// structure.
class HSSI_BUILDER_IQTXRX_PCLK_RCF_WRITER {
 public:
  virtual ~HSSI_BUILDER_IQTXRX_PCLK_RCF_WRITER() = default;

  // Must come first and once. Then each signal takes open_signal, its write_destination calls and
  // close_signal, in that order; nothing here checks the order.
  void write_header(const std::string& ordering_code) {
    m_out << "section global_data {\n";
    m_out << "\tdevice = " << rcf_quote_name(ordering_code) << ";\n";
    m_out << "}\n";
    line_end();
  }
  // Resets the destination count, on which both the branch separator and the tally in close_signal
  // depend.
  void open_signal(const CDB_ATOM_OTERM* src_oterm) {
    m_out << "signal_name = " << rcf_quote_name(src_oterm->get_string_hpath()) << " {\n";
    count = 0;
  }
  // Writes one path: free routing, the named driver, free routing, then the destination pin. From
  // the second destination on, a branch_anywhere statement separates it from the path before, so
  // three destinations give two separators.
  void write_destination(const std::string& driver_name, const CDB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE dst_port) {
    if (count != 0) m_out << "\tbranch_anywhere;\n";
    m_out << "\tzero_or_more, *;\n";
    m_out << "\t" << rcf_quote_name(driver_name) << ";\n";
    m_out << "\tzero_or_more, *;\n";
    m_out << "\tdest = ( " << rcf_quote_name(dst_atom->get_string_hpath()) << " , " << DBS_TRANSLATOR::get_iport_type_name(dst_port)
          << " );\n";
    line_end();
    ++count;
  }
  // A block without destinations is closed but not counted, so signal_count tells
  // write_routing_constraints whether the text constrains anything at all.
  void close_signal() {
    m_out << "}\n";
    line_end();
    if (count != 0) ++signal_count;
  }
  std::string text() const { return m_out.str(); }

  int count = 0;         // destinations in the open block
  int signal_count = 0;  // blocks with a destination

 private:
  // Called after text that already ends in a newline, so it leaves a blank line between entries.
  void line_end() { m_out << std::endl; }
  std::ostringstream m_out;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The helper

HSSI_BUILDER_IQTXRX_PCLK_HELPER::HSSI_BUILDER_IQTXRX_PCLK_HELPER(HSSI_MODULE_BASE* module)
    : m_tv_module(dynamic_cast<HSSI_MODULE*>(module)), m_kv_module(dynamic_cast<HSSI_MODULE_KV*>(module)) {}

HSSI_BUILDER_IQTXRX_PCLK_HELPER::~HSSI_BUILDER_IQTXRX_PCLK_HELPER() = default;

// The constructor tries both casts on the one module pointer. The KV module is asked first if its
// cast succeeded; otherwise the other cast must have, which the assertion checks.
FPP_SYMBOL_PAIR HSSI_BUILDER_IQTXRX_PCLK_HELPER::iport_enum_to_symbol(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index) {
  if (m_kv_module != nullptr) return m_kv_module->element_iport_to_symbol(element, type, index);
  HSSI_ASSERT(m_tv_module != NULL);
  return m_tv_module->element_iport_to_symbol(element, type, index);
}

// Unlike the input-side lookup, the fallback goes to the global translator, so it needs no module
// pointer and no assertion.
FPP_SYMBOL_PAIR HSSI_BUILDER_IQTXRX_PCLK_HELPER::oport_enum_to_symbol(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  if (m_kv_module != nullptr) return m_kv_module->element_oport_to_symbol(element, type, index);
  return PCC_TRANSLATOR::get()->oport_enum_to_symbol_pair(element, type, index);
}

// A null result means that there is no paired channel; channel_usage then counts the channel
// alone.
FPP_CELL* HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_paired_channel_cell(FPP_CELL* cell) {
  if (m_kv_module != nullptr) return m_kv_module->get_paired_channel_cell(cell);
  HSSI_ASSERT(m_tv_module != NULL);
  return m_tv_module->get_paired_channel_cell(cell);
}

// The counts below come from std::size of the same arrays, so a row added to a table is picked up
// without further change.
const HINF_ELEMENT_OPORT_INFO* HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_driver_oports() const { return k_driver_oports; }
int HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_driver_oport_count() const { return static_cast<int>(std::size(k_driver_oports)); }
const HINF_ELEMENT_IPORT_INFO* HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_receiver_iports() const { return iqtxrx_destination_array; }
int HSSI_BUILDER_IQTXRX_PCLK_HELPER::get_receiver_iport_count() const { return static_cast<int>(std::size(iqtxrx_destination_array)); }

// For the KV module this call creates and connects the node in the device, so it changes the
// routing graph rather than merely looking something up.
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
  // port_in_rotation_info dereferences both pointers without a check. The two cluster symbols are
  // likewise kept as pointers and read only when used, so what they point to must outlive the
  // builder and hold its value before create_device runs.
  HSSI_ASSERT(rx_pcs_clock_oport_rotation_info != NULL && tx_pcs_clock_oport_rotation_info != NULL);
}

HSSI_BUILDER_IQTXRX_PCLK::~HSSI_BUILDER_IQTXRX_PCLK() = default;

void HSSI_BUILDER_IQTXRX_PCLK::create_device(FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) {
  GEN_PROFILER profiler("HSSI_BUILDER_IQTXRX_PCLK::create_device");
  // Names are read from the current device.
  m_re_names.clear();
  // Must be set before the calls below: the driver search in find_iqtxrx_drv_rr_node_for_channel
  // does not go on past this node.
  m_stop_node = helper->get_clkout_core_routing_node();
  // Receive channels get the A driver and transmit channels the B driver, each with its own pair
  // of pseudo symbols. classify_link and restriction_symbol use the same pairing on the design
  // side, so the two must change together.
  add_driver_enable_nodes(fpp_device, helper, *m_rx_channel_cluster_symbol, m_iport_a_driver_enable, m_iport_a_driver_disable,
                          k_driver_formats[0]);
  add_driver_enable_nodes(fpp_device, helper, *m_tx_channel_cluster_symbol, m_iport_b_driver_enable, m_iport_b_driver_disable,
                          k_driver_formats[1]);
  // The nodes of the line elements: found through the names the device database gives, rather
  // than by asking every node of the device for its name.
  if (const DYGR_ROUTE_INFO* route_info = current_route_info()) {
    // The table maps an (element, index) pair to a name. An element can have instances under
    // several indexes, so for each line name found, all instances of the element are walked and
    // only those with the named index are kept.
    for (const auto& [key, name] : route_info->get_blc_identifier_table()) {
      const auto [element, index] = key;
      // For a name without '[' find returns npos, and substr then gives the whole name.
      if (gen_stricmp(name.substr(0, name.find('[')).c_str(), k_line_name) != 0) continue;
      const int count = route_info->get_num_instances(static_cast<DEV_ELEMENT_ENUM>(element));
      for (int i = 0; i < count; ++i) {
        const int re_gid = route_info->get_instance_global_id(static_cast<DEV_ELEMENT_ENUM>(element), i);
        const DYGR_ROUTE_RECORD record = route_info->get_route_record(re_gid);
        // With a key of index 2, for example, an instance whose record has index 3 is passed over
        // here; if its own name is a line name, it is handled under its own key.
        if (!record || record.get_index() != index) continue;
        // This is the symbol that create_design puts as a port restriction on the destinations of
        // links that are not IQTXRX links. An element that has no node in this device is skipped.
        if (FPP_RR_NODE* node = fpp_device->get_rr_node_by_payload(re_gid)) node->add_attribute(m_no_iqtxrx_route);
      }
    }
  }
  // The node belongs to the device just built; cleared so that the pointer is not kept beyond this
  // call.
  m_stop_node = nullptr;
}

// Replaces a table row by its whole rotation group when it has one, since a rotated clock may
// leave through a different port of the group than the one listed. A row without a group stays as
// it is. Nothing is made unique here; prepare_run filters the cell types itself.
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

// The port symbol is "<location type>.<symbol>", built on first use and cached under the same key
// that pseudo_port uses. Both sides must form the same name, because the links of create_design
// end at the ports whose nodes are made here. An existing node is returned again, so a location
// has one node per symbol.
FPP_RR_NODE* HSSI_BUILDER_IQTXRX_PCLK::get_or_create_pseudo_node(FPP_LOCATION* location, FPP_SYMBOL symbol) {
  FPP_SYMBOL& port = m_pseudo_ports[{location->type(), symbol}];
  if (!port) port = FPP_SYMBOL::use(stl_sprintf("%s.%s", location->type().text().c_str(), symbol.text().c_str()));
  FPP_RR_NODE* node = location->rr_node(port);
  return node != nullptr ? node : FPP_RR_NODE::create(location, port);
}

// Hangs an enable and a disable node on each driver port found in each channel of the cluster
// type. The enable node is fed by the line and the disable node by the driver, so by these edges a
// route to the enable node passes driver and line, while one to the disable node passes the driver
// alone.
void HSSI_BUILDER_IQTXRX_PCLK::add_driver_enable_nodes(FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper,
                                                       FPP_SYMBOL cluster_type, FPP_SYMBOL enable_symbol, FPP_SYMBOL disable_symbol,
                                                       const char* format) {
  const std::vector<HINF_ELEMENT_OPORT_INFO> driver_ports = expand_driver_oports(helper);
  for (FPP_LOCATION* channel_location : fpp_device->get_locations(cluster_type)) {
    FPP_RR_NODE* driver = find_iqtxrx_drv_rr_node_for_channel(fpp_device, channel_location, format);
    FPP_RR_NODE* line = nullptr;
    if (driver != nullptr) {
      // Must be checked, and the line taken, before the loop below: each disable node added there
      // becomes a further fan-out of the driver, and the line would no longer be its only one.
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
      // The same port list serves receive and transmit channels, so a channel may lack the element
      // of a port; that port is skipped.
      if (found == m_descendants.end()) continue;
      FPP_LOCATION* port_location = *found;
      FPP_RR_NODE* enable = get_or_create_pseudo_node(port_location, enable_symbol);
      FPP_RR_NODE* disable = get_or_create_pseudo_node(port_location, disable_symbol);
      if (driver != nullptr) {
        line->add_fanout(enable);
        driver->add_fanout(disable);
      } else if (FPP_RR_NODE* port_node = port_location->rr_node(symbols.second)) {
        // A channel without an IQTXRX driver gets both pseudo nodes directly behind the port, so
        // the links that create_design adds to them still have a path.
        port_node->add_fanout(enable);
        port_node->add_fanout(disable);
      }
    }
  }
}

// Starts from the clock output of the channel's deserializer or serializer and walks the fan-out
// until a driver name turns up. The channel must be of one of the two cluster types, and its PMA
// block, that block's id and the port's node must exist, or an assertion fires. Null means that no
// name matched, which the caller accepts.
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
  // List and set are members reused between searches. Both must be emptied, since a set left with
  // entries would make visited() ignore the list.
  m_visited_list.clear();
  m_visited_set.clear();
  m_stack.assign(1, pma_clk_port_rr_node);
  while (!m_stack.empty()) {
    FPP_RR_NODE* node = m_stack.back();
    m_stack.pop_back();
    // A node can be pushed by two parents before it is popped, so the test on popping is what
    // keeps each node to one visit; the test before pushing only keeps the stack short.
    if (!visit(node)) continue;
    if (const std::string* name = node_base_name(node)) {
      for (int i = 0; i < 3; ++i) {
        if (first[i] == nullptr && gen_stricmp(name->c_str(), names[i].c_str()) == 0) first[i] = node;
      }
    }
    // Only CH0 can end the walk early. A CH1 or CH2 match has to wait, because a CH0 node may
    // still follow: if the walk meets CH2, then CH1 and then ends, the CH1 node is returned.
    if (first[0] != nullptr) return first[0];
    // The name is tested before this line, so a stop node can itself be a match; only its fan-out
    // is left alone.
    if (node == core_routing || node == m_stop_node) continue;
    const FPP_RR_NODE_LIST& fanout = node->fanout();
    // Pushed in reverse so that the first fan-out is popped first: for fan-outs a, b the stack
    // receives b, then a, and a with all that lies behind it is walked before b.
    for (auto it = fanout.rbegin(); it != fanout.rend(); ++it) {
      if (!visited(*it)) m_stack.push_back(*it);
    }
  }
  return first[1] != nullptr ? first[1] : first[2];
}

// An empty set means that the search still uses the list; once the set has entries, it alone
// answers.
bool HSSI_BUILDER_IQTXRX_PCLK::visited(const FPP_RR_NODE* node) const {
  if (!m_visited_set.empty()) return m_visited_set.count(node) != 0;
  return std::find(m_visited_list.begin(), m_visited_list.end(), node) != m_visited_list.end();
}

bool HSSI_BUILDER_IQTXRX_PCLK::visit(const FPP_RR_NODE* node) {
  // A driver lies a few nodes from its port: a short list serves; a search that spreads further
  // moves to a set.
  constexpr std::size_t k_list_limit = 64;
  if (visited(node)) return false;
  // The first 64 nodes go to the list. The 65th finds it full, copies all 64 into the set and
  // joins them there; from then on the set is not empty and the list no longer grows.
  if (m_visited_set.empty() && m_visited_list.size() < k_list_limit) {
    m_visited_list.push_back(node);
  } else {
    if (m_visited_set.empty()) m_visited_set.insert(m_visited_list.begin(), m_visited_list.end());
    m_visited_set.insert(node);
  }
  return true;
}

// Null when the node has no routing element or no record. Otherwise the result points into
// m_re_names, which create_device clears, so it should be used at once and not stored.
const std::string* HSSI_BUILDER_IQTXRX_PCLK::node_base_name(const FPP_RR_NODE* node) {
  const int re_gid = PCC_MODULE::get_gid_from_fpp_rr_node(node);
  if (re_gid == DEV_ILLEGAL_GLOBAL_ID) return nullptr;
  const DYGR_ROUTE_INFO* route_info = current_route_info();
  const DYGR_ROUTE_RECORD record = route_info != nullptr ? route_info->get_route_record(re_gid) : DYGR_ROUTE_RECORD();
  if (!record) return nullptr;
  // A name depends only on element type and index, so all instances that share them share one
  // entry. Type 3 with index 5 gives 0x0000000300000005; the cast to 32 bits keeps a negative
  // index from spilling into the type half.
  const uint64_t key = static_cast<uint64_t>(record.get_element_type()) << 32 | static_cast<uint32_t>(record.get_index());
  auto found = m_re_names.find(key);
  if (found == m_re_names.end()) found = m_re_names.emplace(key, routing_element_base_name(route_info, re_gid)).first;
  return &found->second;
}

bool HSSI_BUILDER_IQTXRX_PCLK::is_routing_element_named(int re_gid, const std::string& name) {
  return routing_element_named(current_route_info(), re_gid, name);
}

// Tests the name against six candidates, CH0 to CH2 for both A and B. It has to stay callable
// without an object, since write_routing_constraints calls it from a lambda that captures nothing.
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

// Finds the routing element behind one bit of a block's port and returns its global id, or the
// illegal id if no routed entry fits. The block must have a physical implementation, or the
// assertion fires.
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
    // An entry covers bits 0 up to its bus width less one. The scan goes on after a mismatch, and
    // also after an entry that is not routed or has no element, because a later entry may fit.
    if (port.get_type() != port_kind || port.get_port_type_index() != port_type || bit >= port.get_bus_width()) continue;
    if (port.get_route_type(bit) != DYGR_ROUTE_TYPE_ROUTED || port.get_element() == DEV_ELEMENT_INVALID) continue;
    // The position is that of the block plus an offset for each bit, and the index is shifted by
    // the entry's base. With the block at x = 10, offset 2, bit 1 and base index 4, the element
    // lies at x = 12 with index 5.
    return route_info->get_global_id(port.get_element(), block->get_x() + port.get_x_offset(bit), block->get_y() + port.get_y_offset(bit),
                                     block->get_sub_location(), bit + port.get_element_base_index());
  }
  return DEV_ILLEGAL_GLOBAL_ID;
}

// ---------------------------------------------------------------------------------------------
// Design side

void HSSI_BUILDER_IQTXRX_PCLK::prepare_run(HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) {
  // Remembers for which helper the tables below were built. is_driver_port, find_receiver_iport
  // and channel_usage compare this pointer and rebuild the tables if it differs.
  m_prepared_for = helper;
  // The cached answers depend on the device's locations, so they must not carry over into a run on
  // another device.
  m_in_cluster.clear();
  m_driver_ports.clear();
  m_driver_cell_types.clear();
  for (const HINF_ELEMENT_OPORT_INFO& port : expand_driver_oports(helper)) {
    const FPP_SYMBOL_PAIR symbols = helper->oport_enum_to_symbol(port.element, port.port_type, port.index);
    m_driver_ports.push_back({port, symbols});
    // Several ports can sit on one element. Keeping each cell type once makes create_design and
    // channel_usage visit a cell once rather than once per port.
    if (std::find(m_driver_cell_types.begin(), m_driver_cell_types.end(), symbols.first) == m_driver_cell_types.end()) {
      m_driver_cell_types.push_back(symbols.first);
    }
  }
  m_receiver_symbols.clear();
  const HINF_ELEMENT_IPORT_INFO* receivers = helper->get_receiver_iports();
  for (int i = 0; i < helper->get_receiver_iport_count(); ++i) {
    // Entry i belongs to row i of the helper's table; find_receiver_iport indexes both with the
    // same i, so no row may be skipped here.
    m_receiver_symbols.push_back(helper->iport_enum_to_symbol(receivers[i].element, receivers[i].port_type, receivers[i].index));
  }
  // The second way into the reference-clock mux. It has no table row of its own, and
  // find_receiver_iport maps it to the row of that mux.
  m_receiver_1907_alternative = helper->iport_enum_to_symbol(k_iqtxrx_refclk_mux, static_cast<DB_INPUT_PORT_TYPE>(3300), 0);
}

// Shares its cache with get_or_create_pseudo_node, so a design link and the device node it should
// reach carry the same symbol. A new entry starts out as a null symbol, which is how the first use
// is noticed.
FPP_SYMBOL HSSI_BUILDER_IQTXRX_PCLK::pseudo_port(FPP_SYMBOL type, FPP_SYMBOL symbol) {
  FPP_SYMBOL& port = m_pseudo_ports[{type, symbol}];
  if (!port) port = FPP_SYMBOL::use(stl_sprintf("%s.%s", type.text().c_str(), symbol.text().c_str()));
  return port;
}

bool HSSI_BUILDER_IQTXRX_PCLK::is_driver_port(FPP_SYMBOL cell_type, FPP_SYMBOL port, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) {
  if (m_prepared_for != helper) prepare_run(helper);
  for (const DRIVER_PORT& driver : m_driver_ports) {
    if (driver.symbols.first == cell_type && driver.symbols.second == port) return true;
  }
  return false;
}

// Returns the table row that a link's destination matches, or null if it is no IQTXRX input. A
// link into the mux's input 3300 gets the row with DB_IPORT_IQTXRXCLKIN, so the caller sees that
// port type and not 3300.
const HINF_ELEMENT_IPORT_INFO* HSSI_BUILDER_IQTXRX_PCLK::find_receiver_iport(FPP_SYMBOL cell_type, FPP_SYMBOL port,
                                                                            HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) {
  if (m_prepared_for != helper) prepare_run(helper);
  const HINF_ELEMENT_IPORT_INFO* rows = helper->get_receiver_iports();
  for (int i = 0; i < helper->get_receiver_iport_count(); ++i) {
    const FPP_SYMBOL_PAIR& symbols = m_receiver_symbols[i];
    if (symbols.first == cell_type && symbols.second == port) return &rows[i];
    if (rows[i].element != k_iqtxrx_refclk_mux) continue;
    // The alternative input stands for this one port. A mux row with any other port type would
    // make it report the wrong input.
    if (rows[i].port_type != DB_IPORT_IQTXRXCLKIN) {
      hssi_internal_error("iqtxrx_destination_array[iqtxrx_dst_index].m_port_type == DB_IPORT_IQTXRXCLKIN", HSSI_SOURCE, __LINE__);
    }
    if (m_receiver_1907_alternative.first == cell_type && m_receiver_1907_alternative.second == port) return &rows[i];
  }
  return nullptr;
}

// Asks about the cell type, not a particular cell: one location of the type inside the cluster is
// enough. The entry is first stored as false and turned to true when a location is found, so a
// negative answer is remembered too and the scan runs once per pair.
bool HSSI_BUILDER_IQTXRX_PCLK::cell_type_in_cluster(FPP_DEVICE* fpp_device, FPP_SYMBOL cell_type, FPP_SYMBOL cluster) {
  const auto [it, inserted] = m_in_cluster.try_emplace({cell_type, cluster}, false);
  if (!inserted) return it->second;
  for (const FPP_LOCATION* location : fpp_device->get_locations(cell_type)) {
    if (location->type() == cluster || location->ancestor(cluster) != nullptr) return it->second = true;
  }
  return false;
}

// Compares port symbols only and not the cell type; classify_link has already made sure that the
// link leaves a driver port.
bool HSSI_BUILDER_IQTXRX_PCLK::port_in_rotation_info(const FPP_LINK* link, const HINF_OPORT_ROTATION_INFO* rotation_info,
                                                     HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) {
  for (const HINF_ELEMENT_OPORT_INFO& port : rotation_info->m_oports) {
    if (helper->oport_enum_to_symbol(port.element, port.port_type, port.index).second == link->source_port()) return true;
  }
  return false;
}

// Gives a link exactly one class. It must leave a driver port and enter a receiver input, or it is
// LINK_NONE. The receive cluster is tested first, so a cell type found in both clusters counts as
// A. The classes are combined with |= into a usage set, so each needs a bit of its own.
int HSSI_BUILDER_IQTXRX_PCLK::classify_link(const FPP_LINK* link, FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) {
  const FPP_CELL* src = link->source_cell();
  const FPP_CELL* dst = link->destination_cell();
  if (src == nullptr || dst == nullptr) return LINK_NONE;
  if (!is_driver_port(src->type(), link->source_port(), helper)) return LINK_NONE;
  if (find_receiver_iport(dst->type(), link->destination_port(), helper) == nullptr) return LINK_NONE;
  if (cell_type_in_cluster(fpp_device, src->type(), *m_rx_channel_cluster_symbol)) {
    return port_in_rotation_info(link, m_rx_pcs_clock_oport_rotation_info, helper) ? LINK_A_ROTATED : LINK_A;
  }
  if (cell_type_in_cluster(fpp_device, src->type(), *m_tx_channel_cluster_symbol)) {
    return port_in_rotation_info(link, m_tx_pcs_clock_oport_rotation_info, helper) ? LINK_B_ROTATED : LINK_B;
  }
  return LINK_NONE;
}

// Collects the classes of all links that leave the driver cells of a channel and, on request, of
// its paired channel. A receive channel with an A link whose pair has a B link thus yields LINK_A
// | LINK_B for both directions.
int HSSI_BUILDER_IQTXRX_PCLK::channel_usage(FPP_CELL* channel, FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper,
                                            bool with_paired) {
  if (m_prepared_for != helper) prepare_run(helper);
  int usage = 0;
  std::vector<FPP_CELL*> cells;
  for (FPP_SYMBOL type : m_driver_cell_types) {
    cells.clear();
    channel->get_descendants(type, cells);
    for (const FPP_CELL* cell : cells) {
      for (const FPP_LINK* link : cell->get_links()) usage |= classify_link(link, fpp_device, helper);
    }
  }
  if (with_paired) {
    // The inner call passes false: two channels that name each other as their pair would otherwise
    // call back and forth without end.
    if (FPP_CELL* paired = helper->get_paired_channel_cell(channel)) usage |= channel_usage(paired, fpp_device, helper, false);
  }
  return usage;
}

// Picks the pseudo port for a link from its class, in the light of what the whole channel uses.
// The class must be a single one and must be part of the usage.
FPP_SYMBOL HSSI_BUILDER_IQTXRX_PCLK::restriction_symbol(int link_class, int usage) const {
  if (link_class != LINK_A && link_class != LINK_A_ROTATED && link_class != LINK_B && link_class != LINK_B_ROTATED) {
    hssi_internal_error("There can only be one output source for a link", HSSI_SOURCE, __LINE__);
  }
  if ((usage & link_class) == 0) {
    hssi_internal_error("The output for the link must be included in the output set for the channel", HSSI_SOURCE, __LINE__);
  }
  // With unrotated links on both A and B, no link of the channel gets a pseudo port. Rotated links
  // do not count here: a usage of LINK_A | LINK_B_ROTATED gives the A enable symbol for the first
  // class and the B disable symbol for the second.
  if ((usage & LINK_A) != 0 && (usage & LINK_B) != 0) return FPP_NULL;
  switch (link_class) {
    case LINK_A:
      return m_iport_a_driver_enable;
    case LINK_A_ROTATED:
      return m_iport_a_driver_disable;
    case LINK_B:
      return m_iport_b_driver_enable;
    default:
      return m_iport_b_driver_disable;
  }
}

// The helper lives on the stack for this call only, so nothing may hold on to it; the overload
// below drops its pointer before it returns.
bool HSSI_BUILDER_IQTXRX_PCLK::create_design(FPP_DEVICE* fpp_device, FPP_DESIGN* fpp_design, HSSI_MODULE_BASE* module) {
  HSSI_BUILDER_IQTXRX_PCLK_HELPER helper(module);
  return create_design(fpp_device, fpp_design, &helper);
}

// Goes over each driver cell twice. The first pass classifies its links and removes those that are
// not IQTXRX links; the second adds the pseudo links and puts the removed ones back with a
// restriction.
bool HSSI_BUILDER_IQTXRX_PCLK::create_design(FPP_DEVICE* fpp_device, FPP_DESIGN* fpp_design, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) {
  prepare_run(helper);
  std::vector<FPP_LINK*> links;
  std::vector<int> classes;
  // Each driver element's cells once: ports of one element share its cells.
  for (FPP_SYMBOL cell_type : m_driver_cell_types) {
    const std::vector<FPP_CELL*> cells = fpp_design->get_cells(cell_type);
    for (FPP_CELL* cell : cells) {
      // The enclosing receive cluster is tried first, then the transmit one. Its usage covers the
      // paired channel too, because the A and B drivers of a pair are judged together in
      // restriction_symbol.
      FPP_CELL* channel = cell->ancestor(*m_rx_channel_cluster_symbol);
      if (channel == nullptr) channel = cell->ancestor(*m_tx_channel_cluster_symbol);
      // A cell outside every channel takes the usage of its own links only.
      int usage = channel != nullptr ? channel_usage(channel, fpp_device, helper, true) : 0;
      // A copy, because the loops below remove and create links on this cell while they go through
      // it. classes[i] stays the class of links[i].
      links = cell->get_links();
      classes.clear();
      for (const FPP_LINK* link : links) {
        const int link_class = classify_link(link, fpp_device, helper);
        classes.push_back(link_class);
        // For a cell without a channel, the usage is complete only after all its links are
        // classified. That is why restrictions are chosen in a second loop.
        if (channel == nullptr) usage |= link_class;
        // Removal goes by the two port symbols, not by the single link, so it can take along an
        // IQTXRX link that has the same ports; the next loop restores it.
        if (link_class == LINK_NONE) cell->remove_all_links(link->source_port(), link->destination_port());
      }
      for (std::size_t i = 0; i < links.size(); ++i) {
        const FPP_LINK* link = links[i];
        if (classes[i] != LINK_NONE) {
          // An IQTXRX link that shared its ports with a removed one went with it: it comes back.
          if (link->is_removed()) {
            FPP_LINK::create_unless_exists(link->source_cell(), link->source_port(), link->destination_cell(), link->destination_port(),
                                           link->type());
          }
          const FPP_SYMBOL restriction = restriction_symbol(classes[i], usage);
          // The companion link runs from the driver port to a pseudo port of the same cell, so it
          // has to be routed to the enable or disable node that create_device made. A null
          // restriction adds none.
          if (restriction) FPP_LINK::create_unless_exists(cell, link->source_port(), cell, pseudo_port(cell->type(), restriction), 0);
        } else {
          // The link returns with type 0 in place of its former type, and its destination port
          // gets the symbol with which create_device marked the nodes of the IQTXRX lines.
          FPP_LINK::create_unless_exists(link->source_cell(), link->source_port(), link->destination_cell(), link->destination_port(), 0);
          link->destination_cell()->add_port_restriction(link->destination_port(), m_no_iqtxrx_route, 0);
        }
      }
    }
  }
  // The helper may be a local of the caller, and a later one can lie at the same address. Without
  // this reset the pointer comparison could take old tables for current ones.
  m_prepared_for = nullptr;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Routing constraints

CDB_ATOM_OTERM* HSSI_BUILDER_IQTXRX_PCLK::source_oterm(FPP_DEVICE* fpp_device, const DRIVER_PORT& port, CDB_ATOM_NODE* src_atom,
                                                       const FPP_LINK* link) {
  // Finds the output term whose path names the signal in the constraint text. The link must
  // already be routed, since a port with a rotation group is resolved from the first node of the
  // route; the caller has found a driver in that route by then.
  CDB_ATOM_OTERM* src_oterm = nullptr;
  if (m_data->find_oport_rotation_info(port.port.element, port.port.port_type, port.port.index) != nullptr) {
    // The port may have been rotated: the signal leaves the block where the route starts.
    const int physical_port_gid = hssi_get_first_rr_node_gid(fpp_get_route(link));
    HSSI_ASSERT(physical_port_gid != DEV_ILLEGAL_GLOBAL_ID);
    const HSSI_PORT_RECORD* oport_re_info = hssi_get_util()->get_device_info()->find_oport_record(static_cast<uint32_t>(physical_port_gid));
    HSSI_ASSERT(oport_re_info != NULL);
    const FPP_LOCATION* src_location = fpp_device->get_location_by_payload(static_cast<int>(oport_re_info->m_blk_gid));
    HSSI_ASSERT(src_location != NULL);
    CDB_ATOM_NODE* new_src_atom = hssi_get_atom_at_location(src_location);
    HSSI_ASSERT(new_src_atom != NULL);
    // Port type and index come from the record of the physical port, and the atom from the block
    // that owns it, so all three can differ from those of the logical source.
    src_oterm = new_src_atom->get_output_term_by_type(oport_re_info->get_oport_type(), oport_re_info->m_index);
  } else {
    src_oterm = src_atom->get_output_term_by_type(port.port.port_type, port.port.index);
  }
  HSSI_ASSERT(src_oterm != NULL);
  return src_oterm;
}

bool HSSI_BUILDER_IQTXRX_PCLK::write_routing_constraints(FPP_DEVICE* fpp_device, FPP_DESIGN* fpp_design,
                                                         HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) {
  // Builds the tables afresh whatever helper was used before; m_driver_ports is read directly
  // below, without the pointer check.
  prepare_run(helper);
  HSSI_BUILDER_IQTXRX_PCLK_RCF_WRITER writer;
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  // Without a current device or its part info, the header names the ordering code of the generic
  // part.
  const DEV_PART_ENUM part = device != nullptr && device->get_part_info() != nullptr ? device->get_part_info()->get_part() : DEV_PART_GENERIC;
  writer.write_header(DEV_PART_MANAGER::get_ordering_code_of(part));
  const DYGR_ROUTE_INFO* route_info = current_route_info();
  const FPP_SYMBOL pseudo_symbols[] = {m_iport_a_driver_enable, m_iport_a_driver_disable, m_iport_b_driver_enable, m_iport_b_driver_disable};
  std::vector<FPP_LINK*> links;
  for (const DRIVER_PORT& port : m_driver_ports) {
    const FPP_SYMBOL cell_type = port.symbols.first;
    for (FPP_CELL* cell : fpp_design->get_cells(cell_type)) {
      const FPP_CELL* src_cell = cell->descendant(cell_type);
      CDB_ATOM_NODE* src_atom = src_cell != nullptr ? PCC_MODULE::get_atom_from_fpp_cell(src_cell) : nullptr;
      if (src_atom == nullptr) continue;
      links = cell->get_links(port.symbols.second);
      // Cells placed at the same location can share the serializer's output. Their links from the
      // same port are added here, so their destinations end up in the block of this cell's signal.
      if (port.port.element == DEV_ELEMENT_HSSI_PMA_TX_SER && cell->location() != nullptr) {
        for (const FPP_CELL* other : cell->location()->get_cells()) {
          if (other == cell) continue;
          const std::vector<FPP_LINK*> more = other->get_links(port.symbols.second);
          links.insert(links.end(), more.begin(), more.end());
        }
      }
      // The block is opened only at the first link with a usable destination. Cells without one
      // leave no trace in the text, and the signal name is taken from that first link.
      bool open = false;
      for (const FPP_LINK* link : links) {
        const FPP_SYMBOL src_type = link->source_cell()->type();
        // The companion links of create_design are skipped first. Their routes can pass a driver
        // as well, but a pseudo port is no receiver input, so they would trip the assertion below.
        if (std::any_of(std::begin(pseudo_symbols), std::end(pseudo_symbols),
                        [&](FPP_SYMBOL s) { return link->destination_port() == pseudo_port(src_type, s); })) {
          continue;
        }
        const std::vector<FPP_RR_NODE*>& route = fpp_get_route(link);
        const auto driver = std::find_if(route.begin(), route.end(), [](const FPP_RR_NODE* n) { return is_iqtxrx_driver_element(n->gid()); });
        // A route without a driver element does not use an IQTXRX line and gets no constraint.
        if (driver == route.end()) continue;
        const HINF_ELEMENT_IPORT_INFO* iport_info = find_receiver_iport(link->destination_cell()->type(), link->destination_port(), helper);
        HSSI_ASSERT(iport_info != NULL);
        const FPP_CELL* dst_cell = link->destination_cell();
        // For the reference-clock mux, the destination atom is taken from the cell's
        // PLL_REFCLK_SELECT descendant and not from the cell itself. If there is none, the link is
        // skipped.
        if (iport_info->element == k_iqtxrx_refclk_mux) dst_cell = dst_cell->descendant(m_pll_refclk_select);
        const CDB_ATOM_NODE* dst_atom = dst_cell != nullptr ? PCC_MODULE::get_atom_from_fpp_cell(dst_cell) : nullptr;
        if (dst_atom == nullptr) continue;
        if (!open) {
          writer.open_signal(source_oterm(fpp_device, port, src_atom, link));
          open = true;
        }
        // route_info cannot be null here: a driver was recognised by its name, and names come only
        // from the route info.
        const DYGR_ROUTE_RECORD record = route_info->get_route_record((*driver)->gid());
        // The full name is written, with any bracketed index, and not the shortened one used for
        // matching: the constraint has to name one particular element.
        writer.write_destination(route_info->get_blc_identifiers(record.get_element_type(), record.get_index()), dst_atom,
                                 iport_info->port_type);
      }
      if (open) writer.close_signal();
    }
  }
  m_prepared_for = nullptr;
  // Kept in the builder whether or not it is written to a file or passed on.
  m_rcf_text = writer.text();
  // Into the database directory: the option may come from a design file.
  if (write_rcf_to_file()) fio_write_debug_file("ftv_hssi_iqtxrx_pclk.rcf", m_rcf_text);
  // Nothing to constrain counts as success, and so does a switched-off option; only a text the
  // router refuses makes the result false.
  if (writer.signal_count == 0 || !load_rcf_for_router()) return true;
  return hand_to_router(m_rcf_text);
}

// Returns false if the text does not parse, after posting a message with the parser's last error.
// The message must be posted before it is deleted.
bool HSSI_BUILDER_IQTXRX_PCLK::hand_to_router(const std::string& text) {
  RCF_INTERFACE_WRAPPER* hard_rcf = PFLOW_ENV::get()->dynamic_router_constraints();
  HSSI_ASSERT(hard_rcf != NULL);
  if (hard_rcf->parse_rcf_string(text)) return true;
  // The text names the user's instances: a text the router refuses is the design's problem to
  // report, not a fault of the fitter.
  MSG_POST* msg = hssi_make_msg_hssi_instance_name("Cannot parse auto-generated RCF constraints for IQTXRX: " + hard_rcf->last_error());
  msg->post();
  hssi_delete_msg(msg);
  return false;
}

// The helper is built from the module for this one call. write_routing_constraints clears its
// stored pointer before it returns, so none is left to the local object.
bool hssi_builder_iqtxrx_pclk_write_constraints(HSSI_BUILDER_IQTXRX_PCLK* builder, FPP_DEVICE* fpp_device, FPP_DESIGN* fpp_design,
                                                HSSI_MODULE_BASE* module) {
  HSSI_BUILDER_IQTXRX_PCLK_HELPER helper(module);
  return builder->write_routing_constraints(fpp_device, fpp_design, &helper);
}

// The helper serves only while the graph is built; create_device passes it down but does not store
// it.
void hssi_builder_iqtxrx_pclk_create_device(HSSI_BUILDER_IQTXRX_PCLK* builder, FPP_DEVICE* fpp_device, HSSI_MODULE_BASE* module) {
  HSSI_BUILDER_IQTXRX_PCLK_HELPER helper(module);
  builder->create_device(fpp_device, &helper);
}

// Takes the symbol from the global translator, the same source that
// find_iqtxrx_drv_rr_node_for_channel uses to find a channel's PMA block.
void hssi_element_to_symbol(HSSI_MODULE_SYMBOL_TABLE*, FPP_SYMBOL& symbol, DEV_ELEMENT_ENUM element) {
  symbol = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
}
