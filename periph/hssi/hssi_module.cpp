/*
 * Sets up and tears down the placement module for the transceiver blocks of a die, and translates
 * netlist ports into the symbols the floorplanner places and routes by. The constructor creates
 * the symbols, and the port mappings, the fan-out search and the pad walk later compare cell and
 * port types against them. The device and design steps run in short-lived creator objects that
 * work on this module, and the matching clean-up methods release the bonding groups and other
 * state those steps leave behind. The destructor runs the same releases again, so they have to
 * work on state that is already empty. The power-supply symbols and the debug indentation are
 * static and therefore shared by every module in the process.
 */
#include "periph/hssi/hssi_module.h"
#include "periph/hssi/hssi_module_internal.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/device/dbs_translator.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/msg/msg.h"
#include "host/fpp/fpp_placer.h"
#include "host/assign/hdb.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/assign/acf_variable_type.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/cut_termolav_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pcc_merge_log.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_channel_placement_planner.h"
#include "periph/hssi/hssi_connectivity_check.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_cp_bonding_util.h"
#include "periph/hssi/hssi_ctrl_plane_bonding_param_util.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"
#include "periph/hssi/hssi_legality_checker.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_module_design_creator.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_device_creator.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_port_rotation.h"
#include "periph/hssi/hssi_reconfig_merge_log.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module"

using namespace hssi_module_internal;

namespace {

// The debug prefix "HSSI_MODULE ::" and one tab per indentation level, and the tabs alone.
int s_debug_level = 0;
// The buffer is a function-local static, so it exists from the first call on and the pointer
// debug_prefix() hands out has storage behind it even before any indentation.
std::string& debug_prefix_buffer() {
  static std::string buffer = "HSSI_MODULE ::";
  return buffer;
}
std::string& debug_tabs_buffer() {
  static std::string buffer;
  return buffer;
}
// Builds both strings anew from the level: level 2 gives "HSSI_MODULE ::" followed by two tabs. A
// negative level counts as zero tabs here, but the counter itself stays negative, so after one
// surplus unindent the next indent returns to level 0 and not to 1.
void rewrite_debug_buffers() {
  const std::string tabs(static_cast<std::size_t>(std::max(s_debug_level, 0)), '\t');
  debug_tabs_buffer() = tabs;
  debug_prefix_buffer() = "HSSI_MODULE ::" + tabs;
}

}  // namespace

// Entry i belongs to power_supplies()[i]. The entries stay default symbols until a constructor has
// run.
std::array<FPP_SYMBOL, 5> HSSI_MODULE::s_power_supply_symbols{};
bool HSSI_MODULE::s_tx_channel_duplicated = false;

// The order is significant: the constructor names s_power_supply_symbols by position in this
// array, so an index stands for the same supply in both.
const std::array<DEV_POWER_SUPPLY_ENUM, 5>& HSSI_MODULE::power_supplies() {
  static const std::array<DEV_POWER_SUPPLY_ENUM, 5> supplies = {supply(18), supply(9), supply(23), supply(22), supply(21)};
  return supplies;
}

// The order of the steps matters. The cluster symbols must be assigned before the restricted-type
// list copies them and before the builder receives their addresses. The three options are on
// unless the configuration turns them off.
HSSI_MODULE::HSSI_MODULE()
    : m_enable_merging(cfg_is_on("ftv_module_hssi_enable_merging", true)),
      m_enable_pma_aux_duplication(cfg_is_on("ftv_module_hssi_enable_hssi_pma_aux_duplication", true)),
      m_enable_builder_iqtxrx_pclk(cfg_is_on("ftv_module_hssi_enable_builder_iqtxrx_pclk", true)) {
  hssi_debug_printf("%s constructor", debug_prefix());
  set_debug(cfg_is_on("ftv_module_hssi_debug", false));
  hssi_get_util()->init_device_info(m_device, nullptr, false, false);

  JTAG_PAD = FPP_SYMBOL::use("JTAG_PAD");
  PROGRAMMING_PAD = FPP_SYMBOL::use("PROGRAMMING_PAD");
  DUAL_PURPOSE_PROGRAMMING_PAD = FPP_SYMBOL::use("DUAL_PURPOSE_PROGRAMMING_PAD");
  HSSI_TX_CHANNEL_CLUSTER = FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER");
  HSSI_RX_CHANNEL_CLUSTER = FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER");
  HSSI_TX_ATT_CHANNEL_CLUSTER = FPP_SYMBOL::use("HSSI_TX_ATT_CHANNEL_CLUSTER");
  HSSI_RX_ATT_CHANNEL_CLUSTER = FPP_SYMBOL::use("HSSI_RX_ATT_CHANNEL_CLUSTER");
  CDR_PLL_MUX_CLUSTER = FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER");
  HSSI_REFCLK_CLUSTER = FPP_SYMBOL::use("HSSI_REFCLK_CLUSTER");
  HSSI_SIX_PACK_CLUSTER = FPP_SYMBOL::use("HSSI_SIX_PACK_CLUSTER");
  CDR_PLL_CHANNEL_CLUSTER = FPP_SYMBOL::use("CDR_PLL_CHANNEL_CLUSTER");
  LC_PLL_CHANNEL_CLUSTER = FPP_SYMBOL::use("LC_PLL_CHANNEL_CLUSTER");
  OPORT_TX_PCS_CLOCK_OUT = FPP_SYMBOL::use("OPORT_TX_PCS_CLOCK_OUT");
  OPORT_RX_PCS_CLOCK_OUT = FPP_SYMBOL::use("OPORT_RX_PCS_CLOCK_OUT");
  OPORT_TX_DUPLEX_OUT = FPP_SYMBOL::use("OPORT_TX_DUPLEX_OUT");
  OPORT_RX_DUPLEX_OUT = FPP_SYMBOL::use("OPORT_RX_DUPLEX_OUT");
  IPORT_TX_DUPLEX_IN = FPP_SYMBOL::use("IPORT_TX_DUPLEX_IN");
  IPORT_RX_DUPLEX_IN = FPP_SYMBOL::use("IPORT_RX_DUPLEX_IN");
  HSSI_PCIE_HIP_X1_CLUSTER = FPP_SYMBOL::use("HSSI_PCIE_HIP_X1_CLUSTER");
  HSSI_PCIE_HIP_X2_CLUSTER = FPP_SYMBOL::use("HSSI_PCIE_HIP_X2_CLUSTER");
  HSSI_PCIE_HIP_X4_CLUSTER = FPP_SYMBOL::use("HSSI_PCIE_HIP_X4_CLUSTER");
  HSSI_PCIE_HIP_X8_CLUSTER = FPP_SYMBOL::use("HSSI_PCIE_HIP_X8_CLUSTER");
  IPORT_CP_BONDING = FPP_SYMBOL::use("IPORT_CP_BONDING");
  OPORT_CP_BONDING = FPP_SYMBOL::use("OPORT_CP_BONDING");
  IPORT_CDR_PLL_CP_BONDING = FPP_SYMBOL::use("IPORT_CDR_PLL_CP_BONDING");
  OPORT_CDR_PLL_CP_BONDING = FPP_SYMBOL::use("OPORT_CDR_PLL_CP_BONDING");
  IPORT_X6_ONLY_BONDING = FPP_SYMBOL::use("IPORT_X6_ONLY_BONDING");
  OPORT_X6_ONLY_BONDING = FPP_SYMBOL::use("OPORT_X6_ONLY_BONDING");
  OPORT_PINPERSTN = FPP_SYMBOL::use("OPORT_PINPERSTN");
  LBT_HIP = FPP_SYMBOL::use("LBT_HIP");
  HSSI_DEDICATED_REFCLK = FPP_SYMBOL::use("HSSI_DEDICATED_REFCLK");
  HSSI_NO_XN_ROUTE = FPP_SYMBOL::use("HSSI_NO_XN_ROUTE");
  CORE_ROUTING = FPP_SYMBOL::use("CORE_ROUTING");

  // Each supply's symbol takes its name from the debug string of the supply's enumerator. The
  // array is static, so constructing another module writes the same slots again.
  for (std::size_t i = 0; i < s_power_supply_symbols.size(); ++i) {
    s_power_supply_symbols[i] = FPP_SYMBOL::create(astr_get_debug_string(power_supplies()[i]));
  }

  // The list ends up with eight entries: five device elements translated to their symbols, then
  // three cluster types. Clusters are named by symbol here because they group blocks and are not
  // looked up through the element translator.
  m_power_restricted_types.clear();
  for (DEV_ELEMENT_ENUM restricted : {DEV_ELEMENT_HSSI_PMA_TX_BUF, DEV_ELEMENT_HSSI_PMA_RX_BUF, DEV_ELEMENT_CDR_PLL, DEV_ELEMENT_LC_PLL,
                                      DEV_ELEMENT_HSSI_GEN3_PCIE_HIP}) {
    m_power_restricted_types.push_back(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(restricted));
  }
  m_power_restricted_types.push_back(HSSI_REFCLK_CLUSTER);
  m_power_restricted_types.push_back(HSSI_TX_CHANNEL_CLUSTER);
  m_power_restricted_types.push_back(HSSI_RX_CHANNEL_CLUSTER);

  // Every pad has a design name: the device step finds the hard IPs' reset pads by it.
  if (const DEV_PAD_INFO* pads = get_pad_info()) {
    for (int i = 0; i < pads->get_num_pads(); ++i) {
      const DEV_PAD* dev_pad = pads->get_pad(i);
      HSSI_ASSERT(dev_pad != 0);
      HSSI_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME));
    }
  }

  // The builder gets the addresses of two symbol members, not copies, so it must not outlive this
  // module; the destructor deletes it. With the option off the pointer stays null, and users of
  // get_builder_iqtxrx_pclk() have to expect that.
  if (m_enable_builder_iqtxrx_pclk) {
    m_builder_iqtxrx_pclk = hssi_new<HSSI_BUILDER_IQTXRX_PCLK>(
        HSSI_SOURCE, m_symbol_table, m_data, &HSSI_RX_CHANNEL_CLUSTER, &HSSI_TX_CHANNEL_CLUSTER,
        m_data->find_first_oport_rotation_info(HINF_CLUSTER_TYPE_RX_CHANNEL), m_data->find_first_oport_rotation_info(HINF_CLUSTER_TYPE_TX_CHANNEL));
  }

  // INT_MAX means that the reference-clock locations have not been counted. Until a real count
  // replaces it, adjust_flexibility returns early, because no int exceeds this value.
  m_num_refclk_locations = INT_MAX;
  hssi_debug_printf("%s constructor .. DONE", debug_prefix());
}

// Releases what the clean-up steps may already have released. That works because those steps empty
// their containers and null their pointers, so a second run finds nothing to delete. The call to
// cleanup_design() is bound to this class's version, as virtual calls in a destructor are.
HSSI_MODULE::~HSSI_MODULE() {
  m_power_restricted_types.clear();
  hssi_destroy_util();
  delete_legality_checker();
  hssi_delete(m_builder_iqtxrx_pclk);
  // A host that ends the module without its clean-up steps (after an internal error) leaves
  // these behind.
  release_cp_bonding_utils();
  cleanup_design();
  HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();
}

const std::string& HSSI_MODULE::name() const {
  static const std::string name("HSSI_MODULE");
  return name;
}

bool HSSI_MODULE::is_required() { return hssi_return_true(); }

// Accepts three elements and treats any other as an internal error. The default case returns no
// value, so it depends on hssi_internal_error not coming back.
int HSSI_MODULE::map_dev_element(DEV_ELEMENT_ENUM dev_element) {
  switch (static_cast<int>(dev_element)) {
    case 173:
      return 185;
    case 294:
      return 192;
    case DEV_ELEMENT_HSSI_PMA_AUX:
      return 780;
    default:
      hssi_internal_error("Unsupported DEV_ELEMENT_*", HSSI_SOURCE, __LINE__);
  }
}

// Tries the mappings from the most specific to the most general: the duplex bus bit, the duplex
// table, the base class for three elements, the rotation groups, and last the port's own symbol.
// Only the duplex cases change the cell type of the answer, lifting the connection from the block
// to the channel cluster around it. For example, port 6509, index 0, of an 8G RX PCS becomes
// IPORT_RX_DUPLEX_IN of HSSI_RX_CHANNEL_CLUSTER.
FPP_SYMBOL_PAIR HSSI_MODULE::iport_enum_to_symbol(FPP_SYMBOL cell_type, DB_INPUT_PORT_TYPE type, uint16_t index) {
  const int element = hssi_symbol_to_dev_element(cell_type);
  const FPP_SYMBOL_PAIR rx = {HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN};
  const FPP_SYMBOL_PAIR tx = {HSSI_TX_CHANNEL_CLUSTER, IPORT_TX_DUPLEX_IN};
  // The duplex inputs of the channel's blocks. 6473 of the RX PCS carries a bus whose other bits
  // keep their own ports.
  if (type == 6473 && (element == DEV_ELEMENT_HSSI_8G_RX_PCS || element == DEV_ELEMENT_HSSI_10G_RX_PCS) && index == 0) return rx;
  struct DUPLEX_IPORT {
    int port;
    int element;
    bool rx;
  };
  // Port and element must both match, since the port alone does not settle the direction:
  // DB_IPORT_LPBKDATAIN is an RX input on the 10G RX PCS and a TX input on HSSI_TX_PCS_3.
  static constexpr DUPLEX_IPORT k_duplex_iports[] = {{6509, DEV_ELEMENT_HSSI_8G_RX_PCS, true},   {6575, DEV_ELEMENT_HSSI_8G_TX_PCS, false},
                                                     {6781, DEV_ELEMENT_HSSI_PMA_RX_BUF, true},  {DB_IPORT_LPBKDATAIN, DEV_ELEMENT_HSSI_10G_RX_PCS, true},
                                                     {DB_IPORT_LPBKDATAIN, DEV_ELEMENT_HSSI_TX_PCS_3, false},
                                                     {9491, DEV_ELEMENT_HSSI_RX_PCS_3, true}};
  for (const DUPLEX_IPORT& d : k_duplex_iports) {
    if (d.port != type || d.element != element) continue;
    if (index != 0) hssi_internal_error("index == 0", HSSI_SOURCE, __LINE__);
    return d.rx ? rx : tx;
  }
  // These elements leave before the rotation lookup, so their inputs get the base class's mapping
  // even if rotation data should list them.
  if (element == DEV_ELEMENT_CORE_CLOCK_BUFFER || element == 1853 || element == 1907) return PCC_MODULE::iport_enum_to_symbol(cell_type, type, index);
  // A cell type without a device element has no rotation data to search and goes straight to the
  // port's own symbol.
  if (element != DEV_ELEMENT_INVALID) {
    if (const HINF_IPORT_ROTATION_INFO* group = m_data->find_iport_rotation_info(static_cast<DEV_ELEMENT_ENUM>(element), type, index)) {
      // The symbol is looked up by the whole group, so the inputs of one group share it. In a
      // group of three, the first and the third input both give the same logical port, which lets
      // the router reach whichever physical input is free.
      const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> ports(group->iports.data(), static_cast<uint32_t>(group->iports.size()));
      return {cell_type, m_symbol_table->lookup_logical_iport(ports)};
    }
  }
  return {cell_type, PCC_TRANSLATOR::get()->iport_enum_to_symbol(type, index)};
}

// Works like the input mapping but without a rotation step: a duplex output moves to its channel
// cluster, and anything else is left to the base class. Several block outputs may share one
// cluster port; 7791 and 10609 of the TX PCS-PMA interface both become OPORT_TX_DUPLEX_OUT.
FPP_SYMBOL_PAIR HSSI_MODULE::oport_enum_to_symbol(FPP_SYMBOL cell_type, DB_OUTPUT_PORT_TYPE type, uint16_t index) {
  const int element = hssi_symbol_to_dev_element(cell_type);
  struct DUPLEX_OPORT {
    int port;
    int element;
    bool rx;
  };
  static constexpr DUPLEX_OPORT k_duplex_oports[] = {
      {7522, DEV_ELEMENT_HSSI_8G_RX_PCS, true},           {7576, DEV_ELEMENT_HSSI_8G_TX_PCS, false},
      {7788, DEV_ELEMENT_HSSI_PMA_TX_SER, false},         {7791, DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, false},
      {10609, DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE, false}, {10228, DEV_ELEMENT_HSSI_10G_TX_PCS, false},
      {10469, DEV_ELEMENT_HSSI_RX_PCS_3, true},       {10477, DEV_ELEMENT_HSSI_TX_PCS_3, false}};
  for (const DUPLEX_OPORT& d : k_duplex_oports) {
    if (d.port != type || d.element != element) continue;
    if (index != 0) hssi_internal_error("index == 0", HSSI_SOURCE, __LINE__);
    return d.rx ? FPP_SYMBOL_PAIR{HSSI_RX_CHANNEL_CLUSTER, OPORT_RX_DUPLEX_OUT} : FPP_SYMBOL_PAIR{HSSI_TX_CHANNEL_CLUSTER, OPORT_TX_DUPLEX_OUT};
  }
  return PCC_MODULE::oport_enum_to_symbol(cell_type, type, index);
}

void HSSI_MODULE::find_rr_destinations(FPP_LOCATION* src_loc, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_loc_type, FPP_SYMBOL dst_port_type,
                                       std::vector<FPP_LOCATION*>& out, int max_rr_depth) {
  HSSI_ASSERT(src_loc != NULL);
  HSSI_ASSERT(src_port_type != FPP_NULL);
  HSSI_ASSERT(dst_loc_type != FPP_NULL && dst_port_type != FPP_NULL);
  HSSI_ASSERT(max_rr_depth > 0);
  FPP_RR_NODE* src_port_rr = src_loc->rr_node(src_port_type);
  HSSI_ASSERT(src_port_rr != NULL);
  // Depth first in fan-out order, with an explicit stack. A node with a location ends its branch,
  // and no visited set is kept: the depth bounds the walk, and a location reached over two paths
  // is appended twice.
  std::vector<std::pair<FPP_RR_NODE*, int>> stack;
  // Pushes the fan-outs in reverse, because the stack hands back the last one first; this way they
  // are visited in their listed order, and so are the results.
  auto push_fanouts = [&stack](FPP_RR_NODE* rr, int depth) {
    const FPP_RR_NODE_LIST& fanout = rr->fanout();
    for (auto it = fanout.rbegin(); it != fanout.rend(); ++it) {
      HSSI_ASSERT(*it != NULL);
      stack.emplace_back(*it, depth);
    }
  };
  // The depth stored with a node is the number of further steps allowed beyond it. With
  // max_rr_depth 2, the direct fan-outs carry 1 and their fan-outs carry 0; the latter are still
  // tested for a location but not expanded, so the farthest match lies two steps from the source.
  push_fanouts(src_port_rr, max_rr_depth - 1);
  while (!stack.empty()) {
    // The entry is copied, not referenced, because it is popped at once and later pushes may move
    // the stack's storage.
    const auto [rr, depth] = stack.back();
    stack.pop_back();
    if (FPP_LOCATION* location = rr->location()) {
      if (location->type() == dst_loc_type && rr->port() == dst_port_type) out.push_back(location);
      continue;
    }
    if (depth > 0) push_fanouts(rr, depth - 1);
  }
}

// The creator lives just for this call and is a friend of the module, so whatever later passes
// need must be stored in the module's own members.
bool HSSI_MODULE::create_device() {
  HSSI_MODULE_DEVICE_CREATOR creator(this);
  return creator.create_device();
}

bool HSSI_MODULE::create_design() {
  HSSI_MODULE_DESIGN_CREATOR creator(this);
  return creator.create_design();
}

bool HSSI_MODULE::cleanup_device() {
  release_cp_bonding_utils();
  // The node is forgotten, not deleted here. The next call of get_clkout_core_routing_node makes a
  // fresh one, so a pointer to the old node must not be carried into another device step.
  m_hssi_clkout_core_routing_node = nullptr;
  return true;
}

// May run twice, as it does when the destructor follows a normal clean-up: the group lists are
// then empty, the reconfiguration operation is tested before it is destroyed, and the
// error-message pointer is null.
bool HSSI_MODULE::cleanup_design() {
  release_bonded_groups();
  if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
  // The pointer doubles as the record that this module holds one reference. Nulling it after the
  // release keeps a second clean-up from giving back a reference it does not own.
  if (m_hssi_err_msg != nullptr) {
    HSSI_ERROR_MESSAGE::release();
    m_hssi_err_msg = nullptr;
  }
  return true;
}

bool HSSI_MODULE::add_optional_constraints() { return m_hssi_err_msg != nullptr ? m_hssi_err_msg->add_optional_constraints() : true; }

// Can lower the flexibility but never raise it. Other cell types, and values already within the
// number of reference-clock locations, are left alone. RX channels are considered first, and TX
// channels count only when no RX channel of this cluster is placed.
void HSSI_MODULE::adjust_flexibility(FPP_CELL* cell, int& flexibility) {
  if (cell == nullptr || cell->type() != HSSI_REFCLK_CLUSTER || flexibility <= m_num_refclk_locations) return;
  const auto any_placed = [](const std::vector<FPP_CELL*>& cells) {
    return std::any_of(cells.begin(), cells.end(), [](const FPP_CELL* c) { return c->location() != nullptr; });
  };
  int adjusted = flexibility;
  const auto rx = m_refclk_rx_clusters.find(cell->id());
  const auto tx = m_refclk_tx_clusters.find(cell->id());
  if (rx != m_refclk_rx_clusters.end() && any_placed(rx->second)) {
    // The map has one entry per reference-clock cluster, so its size is the number of clusters
    // competing for locations, not the number of this cell's channels. One is added back for the
    // cell itself: with 12 locations and 4 clusters the result is 12 - 4 + 1 = 9. With 14 clusters
    // it would be -1, which the limit below turns into 1.
    adjusted = m_num_refclk_locations - static_cast<int>(m_refclk_rx_clusters.size()) + 1;
  } else if (tx != m_refclk_tx_clusters.end() && any_placed(tx->second)) {
    adjusted = m_num_refclk_locations - static_cast<int>(m_refclk_tx_clusters.size()) + 1;
  }
  flexibility = std::max(adjusted, 1);
}

bool HSSI_MODULE::auto_promote_io_std() {
  // The I/O standard of transceiver pads in the host's enumeration.
  constexpr int k_hssi_io_standard = 61;
  hssi_debug_printf("%s auto_promote_io_std", debug_prefix());
  HSSI_ASSERT(m_fpp_design != NULL);
  CIO_DEFAULT_IO_STD_CHANGER* changer = PFLOW_ENV::get()->default_io_std_changer();
  // Without a changer there is nothing to update, and the step still succeeds.
  if (changer != nullptr) {
    const FPP_SYMBOL channel_types[] = {HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER,
                                        HSSI_RX_ATT_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER};
    std::vector<FPP_CELL*> pads;
    for (FPP_CELL* cell : m_fpp_design->get_cells()) {
      HSSI_ASSERT(cell != NULL);
      if (std::find(std::begin(channel_types), std::end(channel_types), cell->type()) == std::end(channel_types)) continue;
      // One list serves all the cells, so it is emptied first; otherwise pads of an earlier
      // cluster could be handled again.
      pads.clear();
      cell->get_descendants(IO_PAD, pads);
      for (FPP_CELL* io_pad_cell : pads) {
        HSSI_ASSERT(io_pad_cell != NULL);
        CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(io_pad_cell);
        if (atom == nullptr) hssi_internal_error("IO_PAD Cell with no IO_PAD atom", HSSI_SOURCE, __LINE__);
        changer->set_io_standard(atom, k_hssi_io_standard);
      }
    }
  }
  hssi_debug_printf("%s auto_promote_io_std .. DONE", debug_prefix());
  return true;
}

// The location map points to the same objects as the owning list, so it is cleared before they are
// deleted and no lookup can return a dead group.
void HSSI_MODULE::release_cp_bonding_utils() {
  m_location_to_cp_bonding_util.clear();
  for (HSSI_CP_BONDING_UTIL*& util : m_cp_bonding_utils) hssi_delete(util);
  m_cp_bonding_utils.clear();
}

// Both maps refer to the group vectors without owning them. The design-element groups are keyed by
// a vector's address, so they must go together with the vectors: a later group allocated at the
// same address would otherwise find the old entry.
void HSSI_MODULE::release_bonded_groups() {
  m_cell_to_bonded_group.clear();
  m_design_element_groups.clear();
  for (std::vector<FPP_CELL*>*& group : m_bonded_groups) hssi_delete(group);
  m_bonded_groups.clear();
}

// ---------------------------------------------------------------------------------------------
// The die

DEV_DIE_INFO* HSSI_MODULE::get_dev_die_info() const { return m_device != nullptr ? m_device->get_die_info() : nullptr; }

// The accessors from here to the hierarchy info build on one another, and a missing link anywhere
// gives null instead of a crash. Callers therefore have one pointer to test, whichever level is
// absent.
DYGR_DIE_INFO* HSSI_MODULE::get_dygr_die_info() const {
  DEV_DIE_INFO* die = get_dev_die_info();
  return die != nullptr ? die->get_dygr_die_info() : nullptr;
}

DYGR_PLACE_INFO* HSSI_MODULE::get_place_info() const {
  DYGR_DIE_INFO* die = get_dygr_die_info();
  return die != nullptr ? die->get_place_info() : nullptr;
}

const DYGR_PLACE_BLOCK_HIERARCHY_INFO* HSSI_MODULE::get_block_hierarchy_info() const {
  DYGR_PLACE_INFO* place = get_place_info();
  return place != nullptr ? place->get_hierarchy_info() : nullptr;
}

DEV_PAD_INFO* HSSI_MODULE::get_pad_info() const { return m_device != nullptr ? m_device->get_pad_info() : nullptr; }

// ---------------------------------------------------------------------------------------------
// Debug indentation

void HSSI_MODULE::debug_indent() {
  ++s_debug_level;
  rewrite_debug_buffers();
}

void HSSI_MODULE::debug_unindent() {
  --s_debug_level;
  rewrite_debug_buffers();
}

// The pointer is good until the next indent or unindent rewrites the buffer, so use it at once and
// do not store it.
const char* HSSI_MODULE::debug_prefix() { return debug_prefix_buffer().c_str(); }
const char* HSSI_MODULE::debug_tabs() { return debug_tabs_buffer().c_str(); }
