#include "periph/hssi/hssi_module.h"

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

namespace {

constexpr DEV_ELEMENT_ENUM element(int value) { return static_cast<DEV_ELEMENT_ENUM>(value); }
constexpr DB_INPUT_PORT_TYPE iport(int value) { return static_cast<DB_INPUT_PORT_TYPE>(value); }
constexpr DB_OUTPUT_PORT_TYPE oport(int value) { return static_cast<DB_OUTPUT_PORT_TYPE>(value); }

constexpr DEV_POWER_SUPPLY_ENUM supply(int value) { return static_cast<DEV_POWER_SUPPLY_ENUM>(value); }

// The TX PLL that drives a CGB directly, and its clock output.
constexpr DEV_ELEMENT_ENUM k_tx_pll_1902 = element(1902);
constexpr DB_OUTPUT_PORT_TYPE k_tx_pll_1902_clock = oport(7916);

// The PLL kinds that may drive a CGB's clock input, in the order they are tried.
struct PLL_SOURCE {
  DEV_ELEMENT_ENUM element;
  DB_OUTPUT_PORT_TYPE port;
};
constexpr PLL_SOURCE k_pll_sources[] = {{DEV_ELEMENT_CDR_PLL, DB_OPORT_CLKCDR}, {DEV_ELEMENT_LC_PLL, DB_OPORT_LC_PLL_CLK},
                                        {k_tx_pll_1902, k_tx_pll_1902_clock}};

// The debug prefix "HSSI_MODULE ::" and one tab per indentation level, and the tabs alone.
int s_debug_level = 0;
std::string& debug_prefix_buffer() {
  static std::string buffer = "HSSI_MODULE ::";
  return buffer;
}
std::string& debug_tabs_buffer() {
  static std::string buffer;
  return buffer;
}
void rewrite_debug_buffers() {
  const std::string tabs(static_cast<std::size_t>(std::max(s_debug_level, 0)), '\t');
  debug_tabs_buffer() = tabs;
  debug_prefix_buffer() = "HSSI_MODULE ::" + tabs;
}

}  // namespace

std::array<FPP_SYMBOL, 5> HSSI_MODULE::s_power_supply_symbols{};
bool HSSI_MODULE::s_tx_channel_duplicated = false;

const std::array<DEV_POWER_SUPPLY_ENUM, 5>& HSSI_MODULE::power_supplies() {
  static const std::array<DEV_POWER_SUPPLY_ENUM, 5> supplies = {supply(18), supply(9), supply(23), supply(22), supply(21)};
  return supplies;
}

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

  for (std::size_t i = 0; i < s_power_supply_symbols.size(); ++i) {
    s_power_supply_symbols[i] = FPP_SYMBOL::create(astr_get_debug_string(power_supplies()[i]));
  }

  m_power_restricted_types.clear();
  for (DEV_ELEMENT_ENUM restricted : {DEV_ELEMENT_HSSI_PMA_TX_BUF, DEV_ELEMENT_HSSI_PMA_RX_BUF, DEV_ELEMENT_CDR_PLL, DEV_ELEMENT_LC_PLL,
                                      DEV_ELEMENT_HSSI_GEN3_PCIE_HIP}) {
    m_power_restricted_types.push_back(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(restricted));
  }
  m_power_restricted_types.push_back(HSSI_REFCLK_CLUSTER);
  m_power_restricted_types.push_back(HSSI_TX_CHANNEL_CLUSTER);
  m_power_restricted_types.push_back(HSSI_RX_CHANNEL_CLUSTER);

  m_pads_by_name.clear();
  if (const DEV_PAD_INFO* pads = get_pad_info()) {
    for (int i = 0; i < pads->get_num_pads(); ++i) {
      const DEV_PAD* dev_pad = pads->get_pad(i);
      HSSI_ASSERT(dev_pad != 0);
      HSSI_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME));
      m_pads_by_name[dev_pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME)] = dev_pad;
    }
  }

  if (m_enable_builder_iqtxrx_pclk) {
    m_builder_iqtxrx_pclk = hssi_new<HSSI_BUILDER_IQTXRX_PCLK>(
        HSSI_SOURCE, m_symbol_table, m_data, &HSSI_RX_CHANNEL_CLUSTER, &HSSI_TX_CHANNEL_CLUSTER,
        m_data->find_first_oport_rotation_info(HINF_CLUSTER_TYPE_RX_CHANNEL), m_data->find_first_oport_rotation_info(HINF_CLUSTER_TYPE_TX_CHANNEL));
  }

  m_num_refclk_locations = INT_MAX;
  hssi_debug_printf("%s constructor .. DONE", debug_prefix());
}

HSSI_MODULE::~HSSI_MODULE() {
  m_power_restricted_types.clear();
  m_pads_by_name.clear();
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
  static constexpr DUPLEX_IPORT k_duplex_iports[] = {{6509, DEV_ELEMENT_HSSI_8G_RX_PCS, true},   {6575, DEV_ELEMENT_HSSI_8G_TX_PCS, false},
                                                     {6781, DEV_ELEMENT_HSSI_PMA_RX_BUF, true},  {DB_IPORT_LPBKDATAIN, DEV_ELEMENT_HSSI_10G_RX_PCS, true},
                                                     {DB_IPORT_LPBKDATAIN, DEV_ELEMENT_HSSI_TX_PCS_3, false},
                                                     {9491, DEV_ELEMENT_HSSI_RX_PCS_3, true}};
  for (const DUPLEX_IPORT& d : k_duplex_iports) {
    if (d.port != type || d.element != element) continue;
    if (index != 0) hssi_internal_error("index == 0", HSSI_SOURCE, __LINE__);
    return d.rx ? rx : tx;
  }
  if (element == DEV_ELEMENT_CORE_CLOCK_BUFFER || element == 1853 || element == 1907) return PCC_MODULE::iport_enum_to_symbol(cell_type, type, index);
  if (element != DEV_ELEMENT_INVALID) {
    if (const HINF_IPORT_ROTATION_INFO* group = m_data->find_iport_rotation_info(static_cast<DEV_ELEMENT_ENUM>(element), type, index)) {
      const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT> ports(group->iports.data(), static_cast<uint32_t>(group->iports.size()));
      return {cell_type, m_symbol_table->lookup_logical_iport(ports)};
    }
  }
  return {cell_type, PCC_TRANSLATOR::get()->iport_enum_to_symbol(type, index)};
}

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
  auto push_fanouts = [&stack](FPP_RR_NODE* rr, int depth) {
    const std::vector<FPP_RR_NODE*>& fanout = rr->fanout();
    for (auto it = fanout.rbegin(); it != fanout.rend(); ++it) {
      HSSI_ASSERT(*it != NULL);
      stack.emplace_back(*it, depth);
    }
  };
  push_fanouts(src_port_rr, max_rr_depth - 1);
  while (!stack.empty()) {
    const auto [rr, depth] = stack.back();
    stack.pop_back();
    if (FPP_LOCATION* location = rr->location()) {
      if (location->type() == dst_loc_type && rr->port() == dst_port_type) out.push_back(location);
      continue;
    }
    if (depth > 0) push_fanouts(rr, depth - 1);
  }
}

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
  m_hssi_clkout_core_routing_node = nullptr;
  return true;
}

bool HSSI_MODULE::cleanup_design() {
  release_bonded_groups();
  if (HSSI_RECONFIG_OP::get_op() != nullptr) HSSI_RECONFIG_OP::destroy();
  if (m_hssi_err_msg != nullptr) {
    HSSI_ERROR_MESSAGE::release();
    m_hssi_err_msg = nullptr;
  }
  return true;
}

bool HSSI_MODULE::add_optional_constraints() { return m_hssi_err_msg != nullptr ? m_hssi_err_msg->add_optional_constraints() : true; }

void HSSI_MODULE::adjust_flexibility(FPP_CELL* cell, int& flexibility) {
  if (cell == nullptr || cell->type() != HSSI_REFCLK_CLUSTER || flexibility <= m_num_refclk_locations) return;
  const auto any_placed = [](const std::vector<FPP_CELL*>& cells) {
    return std::any_of(cells.begin(), cells.end(), [](const FPP_CELL* c) { return c->location() != nullptr; });
  };
  int adjusted = flexibility;
  const auto rx = m_refclk_rx_clusters.find(cell->id());
  const auto tx = m_refclk_tx_clusters.find(cell->id());
  if (rx != m_refclk_rx_clusters.end() && any_placed(rx->second)) {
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
  if (changer != nullptr) {
    const FPP_SYMBOL channel_types[] = {HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER,
                                        HSSI_RX_ATT_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER};
    std::vector<FPP_CELL*> pads;
    for (FPP_CELL* cell : m_fpp_design->get_cells()) {
      HSSI_ASSERT(cell != NULL);
      if (std::find(std::begin(channel_types), std::end(channel_types), cell->type()) == std::end(channel_types)) continue;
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

void HSSI_MODULE::release_cp_bonding_utils() {
  m_location_to_cp_bonding_util.clear();
  for (HSSI_CP_BONDING_UTIL*& util : m_cp_bonding_utils) hssi_delete(util);
  m_cp_bonding_utils.clear();
}

void HSSI_MODULE::release_bonded_groups() {
  m_cell_to_bonded_group.clear();
  for (std::vector<FPP_CELL*>*& group : m_bonded_groups) hssi_delete(group);
  m_bonded_groups.clear();
}

// ---------------------------------------------------------------------------------------------
// The die

DEV_DIE_INFO* HSSI_MODULE::get_dev_die_info() const { return m_device != nullptr ? m_device->get_die_info() : nullptr; }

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
// Pre-placement checks

bool HSSI_MODULE::pre_placement_legality_checks() {
  GEN_PROFILER profiler("HSSI_MODULE::pre_placement_legality_checks");
  hssi_debug_printf("%s pre_placement_legality_checks", debug_prefix());
  static const bool enable_cdr_lc_pll_pldclk = cfg_is_on("ftv_module_hssi_enable_cdr_lc_pll_pldclk", false);
  static const bool enable_cdr_pll_pldclk = cfg_is_on("ftv_module_hssi_enable_cdr_pll_pldclk", false);
  static const bool enable_lc_pll_pldclk = cfg_is_on("ftv_module_hssi_enable_lc_pll_pldclk", false);

  bool ok = check_for_unclustered_cells();
  if (cfg_is_on("ftv_module_hssi_skip_pre_placement_legality_checks", false)) {
    hssi_debug_printf("%s pre_placement_legality_checks .. SKIPPED", debug_prefix());
    hssi_debug_printf("%s pre_placement_legality_checks .. DONE", debug_prefix());
    return ok;
  }
  CUT_MSGR msgr(0);
  // The checks in order; the first that fails ends them.
  const auto run_checks = [&]() {
    if (!ok) return false;
    if (!check_block_capacities(&msgr)) return false;
    if (!enable_cdr_lc_pll_pldclk) {
      bool sources_ok = true;
      if (!enable_cdr_pll_pldclk) {
        sources_ok = check_pll_refclk_sources(&msgr, DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX, m_data->get_cdr_refclk_select_mux_rotated_iports());
      }
      if (!enable_lc_pll_pldclk) {
        // Both kinds are checked, so that every illegal source is reported at once.
        const bool lc_mux_ok =
            check_pll_refclk_sources(&msgr, DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX, m_data->get_lc_refclk_select_mux_rotated_iports());
        const bool lc_pll_ok = check_pll_refclk_sources(&msgr, DEV_ELEMENT_LC_PLL, m_data->get_lc_pll_refclk_rotated_iports());
        sources_ok = sources_ok && lc_mux_ok && lc_pll_ok;
      }
      if (!sources_ok) return false;
    }
    const bool connected = check_connectivity_to_pld(m_chip_db_entry);
    hssi_debug_printf("%s check_connectivity_to_pld .. DONE", debug_prefix());
    if (!connected) return false;
    if (cfg_is_on("ftv_module_hssi_enable_channel_placement_planner_checks", false)) {
      run_channel_placement_planner({this, m_fpp_design.get(), m_fpp_device.get()});
    }
    // Before create_design has taken the floorplanner there is no floorplan to check.
    if (!cfg_is_on("ftv_module_hssi_disable_error_message", false) && m_hssi_err_msg != nullptr) return m_hssi_err_msg->pre_placement_checks();
    return true;
  };
  ok = run_checks();
  msgr.post();
  hssi_debug_printf("%s pre_placement_legality_checks .. DONE", debug_prefix());
  return ok;
}

bool HSSI_MODULE::check_for_unclustered_cells() {
  static const bool ie_if_no_io_in_clusters = cfg_is_on("hssi_ie_if_no_io_in_clusters", false);
  hssi_debug_printf("%s check_for_unclustered_cells", debug_prefix());
  HSSI_ASSERT(m_fpp_design != NULL);
  const FPP_SYMBOL not_clustered[] = {m_symbol_table->lookup(DEV_ELEMENT_LC_PLL),
                                      m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX),
                                      m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX),
                                      m_symbol_table->lookup(DEV_ELEMENT_HSSI_FXMM_INTERFACE),
                                      m_symbol_table->lookup(element(1060)),
                                      m_symbol_table->lookup(element(1881))};
  const FPP_SYMBOL cluster_types[] = {HSSI_TX_CHANNEL_CLUSTER,     HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER,
                                      HSSI_RX_ATT_CHANNEL_CLUSTER, CDR_PLL_MUX_CLUSTER,     HSSI_REFCLK_CLUSTER,
                                      m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), CDR_PLL_CHANNEL_CLUSTER,
                                      LC_PLL_CHANNEL_CLUSTER};
  const FPP_SYMBOL padded_types[] = {HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER,
                                     HSSI_RX_ATT_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER};
  const auto listed = [](FPP_SYMBOL type, const auto& list) { return std::find(std::begin(list), std::end(list), type) != std::end(list); };
  bool result = true;
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    HSSI_ASSERT(cell != NULL);
    const FPP_SYMBOL type = cell->type();
    if (is_hssi_element_type(type) && !listed(type, not_clustered) && !is_cgb_fed_by_pll_1902(cell) &&
        std::none_of(std::begin(cluster_types), std::end(cluster_types), [cell](FPP_SYMBOL t) { return cell->ancestor(t) != nullptr; })) {
      hssi_debug_printf("%s %s cell %s (ID %d) is not clustered", debug_prefix(), type.text().c_str(), cell->cname(), cell->id());
      result = false;
    }
    if (listed(type, padded_types) && cell->descendant(IO_PAD) == nullptr && cell->ancestor(HSSI_PCIE_HIP_X8_CLUSTER) == nullptr &&
        cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) == nullptr && cell->ancestor(HSSI_RX_CHANNEL_CLUSTER) == nullptr) {
      hssi_debug_printf("%s %s cell %s (ID %d) has no HSSI IOs !!", debug_prefix(), type.text().c_str(), cell->cname(), cell->id());
      debug_indent();
      for (FPP_CELL* child_cell : cell->children()) {
        HSSI_ASSERT(child_cell != NULL);
        hssi_debug_printf("%s %s cell %s (ID %d)", debug_prefix(), child_cell->type().text().c_str(), child_cell->cname(), child_cell->id());
      }
      debug_unindent();
      if (ie_if_no_io_in_clusters) result = false;
    }
  }
  if (!result) hssi_internal_error("Unclustered or incorrectly clustered HSSI cells in design", HSSI_SOURCE, __LINE__);
  hssi_debug_printf("%s check_for_unclustered_cells .. DONE", debug_prefix());
  return true;
}

bool HSSI_MODULE::check_block_capacities(CUT_MSGR* msgr) {
  hssi_debug_printf("%s check_block_capacities", debug_prefix());
  bool result = true;
  for (FPP_SYMBOL blk_type : {m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), HSSI_RX_CHANNEL_CLUSTER, HSSI_TX_CHANNEL_CLUSTER,
                              HSSI_RX_ATT_CHANNEL_CLUSTER, HSSI_TX_ATT_CHANNEL_CLUSTER, HSSI_REFCLK_CLUSTER}) {
    result = check_block_capacity(blk_type, msgr) && result;
  }
  hssi_debug_printf("%s check_block_capacities .. DONE", debug_prefix());
  return result;
}

bool HSSI_MODULE::check_block_capacity(FPP_SYMBOL blk_type, CUT_MSGR* msgr) {
  const std::vector<FPP_CELL*>& cells = m_fpp_design->get_cells(blk_type);
  for (const FPP_CELL* cell : cells) HSSI_ASSERT(cell != NULL);
  const int needed = static_cast<int>(cells.size());
  if (needed == 0) return true;
  const int available = static_cast<int>(m_fpp_device->get_locations(blk_type).size());
  if (available >= needed) return true;
  std::string blk_type_name;
  if (!user_type(blk_type, &blk_type_name)) hssi_internal_error("user_type(blk_type, blk_type_name)", HSSI_SOURCE, __LINE__);
  hssi_debug_printf("Design requires %d %s but the device only has %d locations", needed, blk_type_name.c_str(), available);
  if (msgr != nullptr) msgr->add(hssi_make_msg_block_capacity_exceeded(needed, blk_type_name, available));
  return false;
}

bool HSSI_MODULE::check_pll_refclk_sources(CUT_MSGR* msgr, DEV_ELEMENT_ENUM dev_element,
                                           const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& iports) {
  bool result = true;
  const FPP_SYMBOL cdr_pll = m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL);
  for (FPP_CELL* cell : m_fpp_design->get_cells(m_symbol_table->lookup(dev_element))) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    if (atom == nullptr) continue;
    for (const HINF_ROTATED_IPORT& port : iports) {
      const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port.port_type, port.index);
      const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
      if (source == nullptr) continue;
      const bool legal = is_pll_refclk_source_oterm(source);
      if (!legal && msgr != nullptr) {
        // The CDR mux is named by the CDR PLL it feeds.
        FPP_CELL* named = cell;
        if (dev_element == DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX) {
          FPP_CELL* parent_cell = cell->parent();
          HSSI_ASSERT(parent_cell != NULL);
          std::vector<FPP_CELL*> cdr_pll_cells;
          parent_cell->get_descendants(cdr_pll, cdr_pll_cells);
          HSSI_ASSERT(!(cdr_pll_cells.empty()));
          named = cdr_pll_cells.front();
        }
        msgr->add(hssi_make_msg_pll_refclk_illegal_source(source->get_string_hpath(), user_name(named, false)));
      }
      result = result && legal;
    }
  }
  return result;
}

bool HSSI_MODULE::check_connectivity_to_pld(CDB_CHIP_DB_ENTRY* cdb_chip) {
  HSSI_ASSERT(cdb_chip != 0);
  HSSI_CONNECTIVITY_CHECK_TV check(m_data, hssi_get_util()->get_device_info(), cdb_chip->get_atom_netlist());
  return check.run();
}

// ---------------------------------------------------------------------------------------------
// Placer callbacks and module services

FPP_CELL* HSSI_MODULE::next_cell_to_place(FPP_CELL* placed, const std::vector<FPP_CELL*>& suggested) {
  static const bool enabled = cfg_is_on("ftv_module_hssi_enable_next_cell_to_place", true);
  if (!enabled || placed == nullptr) return nullptr;
  FPP_CELL* tx_cell = placed;
  if (placed->type() == HSSI_RX_CHANNEL_CLUSTER) {
    tx_cell = get_paired_channel_cell(placed);
  } else if (placed->type() != HSSI_TX_CHANNEL_CLUSTER) {
    return nullptr;
  }
  if (tx_cell == nullptr) return nullptr;
  const auto group = m_cell_to_bonded_group.find(tx_cell->id());
  if (group == m_cell_to_bonded_group.end() || group->second->empty() || group->second->front()->type() != HSSI_TX_CHANNEL_CLUSTER ||
      std::find(group->second->begin(), group->second->end(), tx_cell) == group->second->end()) {
    return nullptr;
  }
  FPP_CELL* cgb = find_unique_descendant_of_element(tx_cell, DEV_ELEMENT_HSSI_PMA_TX_CGB);
  std::vector<FPP_CELL*> sources;
  hssi_find_link_sources(cgb, cgb_clkcdr_iport(), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB),
                         m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE), sources);
  if (sources.empty()) return nullptr;
  FPP_CELL* master_channel = sources.front()->parent();
  if (master_channel == nullptr || master_channel->location() != nullptr || master_channel->type() != HSSI_TX_CHANNEL_CLUSTER) return nullptr;
  const bool found = std::find(suggested.begin(), suggested.end(), master_channel) != suggested.end();
  hssi_debug_printf("FTV next_cell_to_place: next_cell_to_place to place was %s in the suggested cells list.", found ? "found" : "not found");
  return master_channel;
}

void HSSI_MODULE::sort_locations(FPP_CELL* sample_cell, std::vector<FPP_LOCATION*>& candidates) {
  static const bool sort_enabled = cfg_is_on("ftv_module_hssi_enable_sort_locations", true);
  static const bool sort_refclk_enabled = cfg_is_on("ftv_module_hssi_enable_sort_refclk_locations", true);
  if (sort_enabled || sort_refclk_enabled) HSSI_ASSERT(sample_cell != NULL);
  if (sort_refclk_enabled && sample_cell->type() == HSSI_REFCLK_CLUSTER) {
    const auto any_placed = [&](const std::map<int, std::vector<FPP_CELL*>>& clusters) {
      const auto it = clusters.find(sample_cell->id());
      return it != clusters.end() && std::any_of(it->second.begin(), it->second.end(), [](const FPP_CELL* c) { return c->location() != nullptr; });
    };
    sort_io_locations_for_refclk(candidates, any_placed(m_refclk_rx_clusters) || any_placed(m_refclk_tx_clusters));
  }
  if (!sort_enabled) return;

  const bool is_rx = sample_cell->type() == HSSI_RX_CHANNEL_CLUSTER;
  FPP_CELL* partner = is_rx || sample_cell->type() == HSSI_TX_CHANNEL_CLUSTER ? get_paired_channel_cell(sample_cell) : nullptr;
  bool through_partner = false;
  auto group_it = m_cell_to_bonded_group.find(sample_cell->id());
  if (group_it == m_cell_to_bonded_group.end() && is_rx && partner != nullptr) {
    group_it = m_cell_to_bonded_group.find(partner->id());
    through_partner = true;
  }
  HSSI_ERROR_MESSAGE* floorplanner = HSSI_ERROR_MESSAGE::get_singleton();
  const auto floorplanner_sort = [&]() {
    if (floorplanner == nullptr || floorplanner->m_active == 0) return;
    floorplanner->set_sort_sample_cell(sample_cell);
    floorplanner->sort_locations(candidates);
  };
  if (group_it == m_cell_to_bonded_group.end()) {
    floorplanner_sort();
    return;
  }
  const std::vector<FPP_CELL*>& group = *group_it->second;

  // The bonding utilities' channel bits describe this sample only.
  for (HSSI_CP_BONDING_UTIL* util : m_cp_bonding_utils) util->clear_channel_flags();
  for (const FPP_CELL* cell : group) {
    if (cell->location() == nullptr) continue;
    if (HSSI_CP_BONDING_UTIL* util = get_cp_bonding_util_of_location(cell->location()->id())) util->set_channel_used(cell->location()->id());
  }
  if (!group.empty() && group.front()->type() == HSSI_TX_CHANNEL_CLUSTER) {
    const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
    const FPP_SYMBOL to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
    const FPP_SYMBOL clkcdr = cgb_clkcdr_iport();
    std::vector<FPP_CELL*> sources;
    for (FPP_CELL* cell : group) {
      FPP_CELL* cgb = find_unique_descendant_cell(cell, cgb_type);
      sources.clear();
      hssi_find_link_sources(cgb, clkcdr, cgb_type, to_slave, sources);
      if (sources.empty() || sources.front()->location() == nullptr) continue;
      const FPP_CELL* master = sources.front();
      const bool in_cdr_pll_channel = master->ancestor(CDR_PLL_CHANNEL_CLUSTER) != nullptr;
      if (!in_cdr_pll_channel && master->ancestor(LC_PLL_CHANNEL_CLUSTER) == nullptr) continue;
      const FPP_LOCATION* channel = master->location()->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      HSSI_CP_BONDING_UTIL* util = channel != nullptr ? get_cp_bonding_util_of_location(channel->id()) : nullptr;
      if (util == nullptr) continue;
      util->set_channel_hosts_master(channel->id());
      // A channel whose CDR PLL serves as the master's PLL has no receiver left for a duplex
      // channel.
      if (partner == nullptr || !in_cdr_pll_channel) util->set_channel_master_usable(channel->id());
    }
  }
  floorplanner_sort();
  // Each candidate's cost once, then a stable sort: equal costs keep the floorplanner's order.
  std::vector<std::pair<int, std::size_t>> keys;
  keys.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) keys.emplace_back(get_channel_location_cost(candidates[i], through_partner), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FPP_LOCATION*> sorted;
  sorted.reserve(candidates.size());
  for (const auto& key : keys) sorted.push_back(candidates[key.second]);
  candidates.swap(sorted);
}

void HSSI_MODULE::sort_io_locations_for_refclk(std::vector<FPP_LOCATION*>& candidates, bool driven_channel_placed) {
  std::vector<FPP_LOCATION*> rx_pin_locations;
  std::vector<FPP_LOCATION*> dedicated_locations;
  for (FPP_LOCATION* candidate : candidates) {
    const FPP_LOCATION* io = candidate->child(IO_CLUSTER);
    if (io == nullptr) continue;
    if (io->ancestor(HSSI_RX_CHANNEL_CLUSTER) != nullptr) {
      rx_pin_locations.push_back(candidate);
    } else if (io->ancestor(HSSI_REFCLK_CLUSTER) != nullptr) {
      dedicated_locations.push_back(candidate);
    } else {
      hssi_internal_error("HSSI_MODULE::sort_io_locations_for_refclk Incorrect HSSI_REFCLK_CLUSTER found.", HSSI_SOURCE, __LINE__);
    }
  }
  if (rx_pin_locations.empty() || dedicated_locations.empty()) return;
  candidates = dedicated_locations;
  if (!driven_channel_placed) candidates.insert(candidates.end(), rx_pin_locations.begin(), rx_pin_locations.end());
}

bool HSSI_MODULE::failed_placement_postop() {
  if (HSSI_ERROR_MESSAGE* floorplanner = HSSI_ERROR_MESSAGE::get_singleton()) floorplanner->failed_placement_postop();
  return true;
}

FPP_CELL* HSSI_MODULE::get_paired_channel_cell(FPP_CELL* cell) {
  if (cell == nullptr) return nullptr;
  std::vector<FPP_CELL*> partners;
  const FPP_SYMBOL type = cell->type();
  if (type == HSSI_RX_CHANNEL_CLUSTER || type == HSSI_TX_CHANNEL_CLUSTER) {
    const bool rx = type == HSSI_RX_CHANNEL_CLUSTER;
    hssi_find_link_destinations(cell, rx ? OPORT_RX_DUPLEX_OUT : OPORT_TX_DUPLEX_OUT, rx ? HSSI_TX_CHANNEL_CLUSTER : HSSI_RX_CHANNEL_CLUSTER,
                                rx ? IPORT_TX_DUPLEX_IN : IPORT_RX_DUPLEX_IN, partners);
    if (partners.empty()) return nullptr;
    if (partners.size() > 1) {
      hssi_internal_error(rx ? "Unable to find unique TX from the RX of a duplex channel cell" : "Unable to find unique RX from the TX of a duplex channel cell",
                          HSSI_SOURCE, __LINE__);
    }
    return partners.front();
  }
  // Attenuated channels pair through the RX block's link into the TX block.
  const FPP_SYMBOL att_rx_block = m_symbol_table->lookup(element(1967));
  const FPP_SYMBOL att_tx_block = m_symbol_table->lookup(element(1969));
  const FPP_SYMBOL att_out = m_symbol_table->lookup(oport(7764));
  const FPP_SYMBOL att_in = m_symbol_table->lookup(iport(9600));
  if (type == HSSI_TX_ATT_CHANNEL_CLUSTER) {
    FPP_CELL* block = cell->descendant(att_tx_block);
    if (block != nullptr) hssi_find_link_sources(block, att_in, att_rx_block, att_out, partners);
    return partners.size() == 1 ? partners.front()->ancestor(HSSI_RX_ATT_CHANNEL_CLUSTER) : nullptr;
  }
  if (type == HSSI_RX_ATT_CHANNEL_CLUSTER) {
    FPP_CELL* block = cell->descendant(att_rx_block);
    if (block != nullptr) hssi_find_link_destinations(block, att_out, att_tx_block, att_in, partners);
    return partners.size() == 1 ? partners.front()->ancestor(HSSI_TX_ATT_CHANNEL_CLUSTER) : nullptr;
  }
  return nullptr;
}

FPP_CELL* HSSI_MODULE::get_channel_io_pad_cell(FPP_CELL* channel_cell) {
  HSSI_ASSERT(channel_cell != NULL);
  const FPP_SYMBOL type = channel_cell->type();
  if (!(type == HSSI_TX_CHANNEL_CLUSTER || type == HSSI_RX_CHANNEL_CLUSTER || type == HSSI_TX_ATT_CHANNEL_CLUSTER ||
        type == HSSI_RX_ATT_CHANNEL_CLUSTER || type == HSSI_REFCLK_CLUSTER)) {
    hssi_internal_error(
        "channel_cell->type() == HSSI_TX_CHANNEL_CLUSTER || channel_cell->type() == HSSI_RX_CHANNEL_CLUSTER || channel_cell->type() == "
        "HSSI_TX_ATT_CHANNEL_CLUSTER || channel_cell->type() == HSSI_RX_ATT_CHANNEL_CLUSTER || channel_cell->type() == HSSI_REFCLK_CLUSTER",
        HSSI_SOURCE, __LINE__);
  }
  static const FPP_SYMBOL NEGATIVE_PAD = FPP_SYMBOL::use("NEGATIVE_PAD");
  std::vector<FPP_CELL*> pads;
  channel_cell->get_descendants(IO_PAD, pads);
  for (FPP_CELL* pad : pads) {
    if (!pad->has_requirement(NEGATIVE_PAD)) return pad;
  }
  if (pads.empty()) {
    HSSI_ASSERT(channel_cell->ancestor(HSSI_PCIE_HIP_X8_CLUSTER) || channel_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER));
  }
  return nullptr;
}

FPP_LOCATION* HSSI_MODULE::get_paired_channel_location(FPP_LOCATION* src_loc) {
  HSSI_ASSERT(src_loc != NULL);
  const bool rx = src_loc->type() == HSSI_RX_CHANNEL_CLUSTER;
  if (!rx && src_loc->type() != HSSI_TX_CHANNEL_CLUSTER) hssi_internal_error("src_loc->type() == HSSI_TX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
  std::vector<FPP_LOCATION*> partners;
  find_rr_destinations(src_loc, rx ? OPORT_RX_DUPLEX_OUT : OPORT_TX_DUPLEX_OUT, rx ? HSSI_TX_CHANNEL_CLUSTER : HSSI_RX_CHANNEL_CLUSTER,
                       rx ? IPORT_TX_DUPLEX_IN : IPORT_RX_DUPLEX_IN, partners, 1);
  if (partners.empty()) return nullptr;
  if (partners.size() > 1) {
    hssi_internal_error(rx ? "Unable to find unique TX from the RX of a duplex channel location"
                           : "Unable to find unique RX from the TX of a duplex channel location",
                        HSSI_SOURCE, __LINE__);
  }
  return partners.front();
}

HSSI_DESIGN_ELEMENT_GROUP* HSSI_MODULE::get_design_element_group(FPP_DESIGN_ELEMENT* design_element) {
  if (design_element == nullptr) return nullptr;
  const auto it = m_cell_to_bonded_group.find(design_element->id());
  if (it == m_cell_to_bonded_group.end() || it->second == nullptr) return nullptr;
  m_design_element_group_view.assign(it->second->begin(), it->second->end());
  return &m_design_element_group_view;
}

// ---------------------------------------------------------------------------------------------
// User texts and failure explanations

std::string HSSI_MODULE::user_ip_name(FPP_CELL* cell) { return PCC_MODULE::user_ip_name(cell); }

bool HSSI_MODULE::user_type(FPP_SYMBOL type, std::string* name) {
  HSSI_ASSERT(name != NULL);
  const std::pair<FPP_SYMBOL, const char*> table[] = {
      {HSSI_TX_CHANNEL_CLUSTER, "Transmitter channel"},
      {HSSI_RX_CHANNEL_CLUSTER, "Receiver channel"},
      {HSSI_TX_ATT_CHANNEL_CLUSTER, "ATT Transmitter channel"},
      {HSSI_RX_ATT_CHANNEL_CLUSTER, "ATT Receiver channel"},
      {HSSI_REFCLK_CLUSTER, "HSSI reference clock input"},
      {HSSI_SIX_PACK_CLUSTER, "Bonded channel group"},
      {m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL), "Channel PLL"},
      {CDR_PLL_MUX_CLUSTER, "Channel PLL"},
      {CDR_PLL_CHANNEL_CLUSTER, "Channel PLL"},
      {HSSI_PCIE_HIP_X1_CLUSTER, "PCI Express HIP (in x1 mode)"},
      {HSSI_PCIE_HIP_X2_CLUSTER, "PCI Express HIP (in x2 mode)"},
      {HSSI_PCIE_HIP_X4_CLUSTER, "PCI Express HIP (in x4 mode)"},
      {HSSI_PCIE_HIP_X8_CLUSTER, "PCI Express HIP (in x8 mode)"},
      {m_symbol_table->lookup(DEV_ELEMENT_HSSI_FXMM_INTERFACE), "HSSI FXMM Interface"},
  };
  for (const auto& [row_type, text] : table) {
    if (row_type == type) {
      *name = text;
      return true;
    }
  }
  const DEV_ELEMENT_ENUM dev_element = hssi_symbol_to_dev_element(type);
  if (dev_element == DEV_ELEMENT_INVALID || !is_hssi_element_type(type)) return false;
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DEV_BASIC_INFO* basic = device != nullptr ? device->get_basic_info() : nullptr;
  const DEV_ELEMENT_DESC* desc = basic != nullptr ? basic->get_element_by_enum(dev_element) : nullptr;
  constexpr int k_element_user_string = 2;
  if (desc == nullptr || !desc->is_valid_string_enum(k_element_user_string)) return false;
  *name = desc->get_string_data(k_element_user_string);
  return true;
}

std::string HSSI_MODULE::user_type_text(FPP_SYMBOL type) {
  std::string type_name;
  if (!user_type(type, &type_name)) hssi_internal_error("user_type(type, type_name)", HSSI_SOURCE, __LINE__);
  return type_name;
}

std::string HSSI_MODULE::user_name(FPP_CELL* cell, bool with_type) {
  if (cell == nullptr) return PCC_MODULE::user_name(cell, with_type);
  const FPP_SYMBOL type = cell->type();
  std::string type_text;
  std::string name;
  if (type == HSSI_TX_CHANNEL_CLUSTER || type == HSSI_RX_CHANNEL_CLUSTER || type == HSSI_TX_ATT_CHANNEL_CLUSTER ||
      type == HSSI_RX_ATT_CHANNEL_CLUSTER) {
    if (FPP_CELL* pad = get_channel_io_pad_cell(cell)) {
      type_text = user_type_text(type) + " for I/O";
      name = pad->name();
    } else {
      // The framework's name carries the type already when asked for it.
      return PCC_MODULE::user_name(cell, with_type);
    }
  } else if (type == CDR_PLL_MUX_CLUSTER || type == CDR_PLL_CHANNEL_CLUSTER) {
    std::vector<FPP_CELL*> cdr_pll_cells;
    cell->get_descendants(m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL), cdr_pll_cells);
    HSSI_ASSERT(cdr_pll_cells.size() == 1);
    FPP_CELL* pll = cdr_pll_cells.front();
    name = pll->name();
    // A CDR PLL that clocks a TX CGB serves as a transmit PLL (CMU). The link leaves the cluster
    // or, as the design builder makes it, its PLL.
    const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
    std::vector<FPP_CELL*> cgbs;
    for (const FPP_CELL* source : {static_cast<const FPP_CELL*>(cell), static_cast<const FPP_CELL*>(pll)}) {
      hssi_find_link_destinations(source, m_symbol_table->lookup(DB_OPORT_CLKCDR), cgb_type, cgb_clkcdr_iport(), cgbs);
      if (source == pll) break;
    }
    type_text = user_type_text(type) + (cgbs.empty() ? " (CDR) " : " (CMU) ");
  } else if (type == HSSI_SIX_PACK_CLUSTER) {
    std::vector<FPP_CELL*> tx_channel_cells;
    cell->get_descendants(HSSI_TX_CHANNEL_CLUSTER, tx_channel_cells);
    HSSI_ASSERT(tx_channel_cells.size() > 0);
    FPP_CELL* slave_cgb_cell = tx_channel_cells.front()->descendant(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB));
    HSSI_ASSERT(slave_cgb_cell != NULL);
    FPP_CELL* master_cgb_cell = find_master_cgb(slave_cgb_cell);
    HSSI_ASSERT(master_cgb_cell != NULL);
    name = master_cgb_cell->name();
    type_text = user_type_text(type) + " with Central Clock Divider";
  } else if (type == HSSI_PCIE_HIP_X1_CLUSTER || type == HSSI_PCIE_HIP_X2_CLUSTER || type == HSSI_PCIE_HIP_X4_CLUSTER ||
             type == HSSI_PCIE_HIP_X8_CLUSTER) {
    std::vector<FPP_CELL*> pcie_hip_cells;
    cell->get_descendants(m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP), pcie_hip_cells);
    HSSI_ASSERT(pcie_hip_cells.size() == 1);
    name = pcie_hip_cells.front()->name();
    type_text = user_type_text(type);
  } else {
    return PCC_MODULE::user_name(cell, with_type);
  }
  return with_type ? type_text + " " + name : name;
}

bool HSSI_MODULE::partitions_prevent_merging() {
  const PCC_PARTITION_LIST* partitions = get_partition_list();
  if (partitions == nullptr) return false;
  int failing = 0;
  for (int i = 0; i < partitions->get_count(); ++i) failing += partitions->test(i) ? 0 : 1;
  return failing > 1;
}

MSG_POST* HSSI_MODULE::user_error_port_signal(FPP_CELL* cell, int, bool*) {
  if (get_partition_list() == nullptr || cell == nullptr || cell->type() != m_symbol_table->lookup(DEV_ELEMENT_HSSI_FXMM_INTERFACE)) return nullptr;
  return partitions_prevent_merging() ? hssi_make_msg_zic_cannot_merge_across_partitions() : nullptr;
}

void HSSI_MODULE::user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  if (failure.kind == FPP_FAILED_CONSTRAINT::REQUIREMENT) {
    explain_resource_failure(failure, msg_override);
  } else if (failure.kind == FPP_FAILED_CONSTRAINT::LINK) {
    explain_routing_failure(failure, msg_override);
  }
}

namespace {

// A cell as the user knows it: a cell made from an atom by the atom's name (its user
// description); a cluster the design step made, which has no atom and whose own name is the
// clustering's ("HSSI_TX_CHANNEL_CLUSTER~0"), by the module's user name with its kind, which
// names the user's pad or block inside it.
std::string user_description(HSSI_MODULE* module, FPP_CELL* cell) {
  if (cell->payload() != FPP_NO_PAYLOAD) return cell->user_cdesc();
  return module->user_name(cell, true);
}

}  // namespace

void HSSI_MODULE::explain_resource_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  const CUT_TERMOLAV_HSSI_MERGE_LEGALITY checker;
  const std::vector<DEV_ELEMENT_ENUM>& merge_elements = m_data->get_mergeable_elements();
  const PCC_MERGE_ATOM_GROUPS groups("HSSI", &checker, merge_elements.data(), merge_elements.data() + merge_elements.size());
  FPP_CELL* cell = failure.cell;
  const FPP_SYMBOL requirement = failure.requirement;
  MSG_POST* msg = nullptr;
  bool merging = false;
  if (requirement == MERGE_GROUP) {
    msg = groups.create_error_msg(this, failure);
    msg_override.merge_group_failure = true;
    merging = true;
  } else if (requirement == HSSI_FXMM_INTERFACE_GROUP) {
    HSSI_ASSERT(cell != NULL);
    msg = hssi_make_msg_cannot_merge_fxmm_atoms(user_type_text(cell->type()));
    merging = true;
  } else if (requirement == LBT_HIP) {
    HSSI_ASSERT(cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP));
    if (failure.detail != 1) hssi_internal_error("Unexpected resource failure for LBT_HIP", HSSI_SOURCE, __LINE__);
    msg = hssi_make_msg_lbt_hip_not_available(cell->user_cdesc());
  } else {
    for (std::size_t s = 0; s < s_power_supply_symbols.size(); ++s) {
      if (requirement != s_power_supply_symbols[s]) continue;
      HSSI_ASSERT(cell != NULL);
      msg = hssi_make_msg_power_requirement_not_met(
          user_description(this, cell), CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_user_string_for_power_supply(power_supplies()[s]),
          failure.requirement_value.text());
      break;
    }
  }
  // Merging across partitions is what the user must hear about.
  if (merging && msg != nullptr && partitions_prevent_merging()) {
    delete msg;
    msg = hssi_make_msg_zic_cannot_merge_across_partitions();
  }
  if (msg != nullptr) {
    delete msg_override.message;
    msg_override.message = msg;
  }
}

void HSSI_MODULE::explain_routing_failure(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) {
  static const bool verify_error_overrides = cfg_is_on("fpp_verify_error_overrides", false);
  const FPP_LINK* link = failure.link;
  FPP_CELL* src = link != nullptr && link->source_cell() != nullptr ? link->source_cell() : failure.cell;
  FPP_CELL* dst = link != nullptr && link->destination_cell() != nullptr ? link->destination_cell() : failure.cell;
  HSSI_ASSERT(src && dst);
  HSSI_ASSERT(link != NULL);
  const std::string src_text = (src == failure.cell ? "the " : "source ") + user_description(this, src);
  const std::string dst_text = (dst == failure.cell ? "the " : "destination ") + user_description(this, dst);
  const int detail = failure.detail;
  const bool link_side = detail == 6 || detail == 7;
  // A failure the explanations do not expect. It was an internal error; now the placer's own
  // message stands unless "fpp_verify_error_overrides" asks for the internal error.
  const auto unexpected = [&](const char* text) {
    if (verify_error_overrides) hssi_internal_error(text, HSSI_SOURCE, __LINE__);
  };
  // An end of the link is a cluster cell of the kind, or (as the design builder links member
  // cells) the member block of the element inside such a cluster: the answer is that cluster.
  const auto end_of = [](FPP_CELL* c, std::initializer_list<FPP_SYMBOL> cluster_types, FPP_SYMBOL member_type) -> FPP_CELL* {
    for (FPP_SYMBOL t : cluster_types) {
      if (c->type() == t) return c;
    }
    if (c->type() != member_type) return nullptr;
    for (FPP_SYMBOL t : cluster_types) {
      if (FPP_CELL* cluster = c->ancestor(t)) return cluster;
    }
    return nullptr;
  };
  const FPP_SYMBOL cdr_pll_type = m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL);
  const auto channel_of = [&](FPP_CELL* c) -> FPP_CELL* {
    return c->type() == HSSI_TX_CHANNEL_CLUSTER || c->type() == HSSI_RX_CHANNEL_CLUSTER ? c : nullptr;
  };
  const auto add_pll_location = [&](MSG_POST* msg, FPP_CELL* pll_cluster) {
    FPP_CELL* cdr_pll_cell = pll_cluster->descendant(cdr_pll_type);
    HSSI_ASSERT(cdr_pll_cell != NULL);
    if (cdr_pll_cell->location() != nullptr) msg->add_msg(hssi_make_msg_cell_location(cdr_pll_cell->user_cdesc(), cdr_pll_cell->location()->name()));
  };
  // The ends of a transmit clock line as the user knows them: the PLL (a channel PLL by its
  // cluster, an LC PLL by its type and name) and the transmitter channel by its pad, not the CGB
  // inside it that the link enters; "the" marks the end that holds the cell being placed.
  const auto clock_end_text = [&](FPP_CELL* end, const char* other_word) {
    return (end->is_ancestor_of(failure.cell) ? "the " : other_word) + user_name(end, true);
  };
  const FPP_SYMBOL src_port = link->source_port();
  const FPP_SYMBOL dst_port = link->destination_port();
  const FPP_SYMBOL to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  MSG_POST* msg = nullptr;

  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  FPP_CELL* src_pll = end_of(src, {CDR_PLL_MUX_CLUSTER, CDR_PLL_CHANNEL_CLUSTER}, cdr_pll_type);
  FPP_CELL* dst_tx = end_of(dst, {HSSI_TX_CHANNEL_CLUSTER}, cgb_type);
  FPP_CELL* src_refclk = end_of(src, {HSSI_REFCLK_CLUSTER}, m_symbol_table->lookup(DEV_ELEMENT_HSSI_REFCLK_DIVIDER));
  FPP_CELL* dst_pll = end_of(dst, {CDR_PLL_MUX_CLUSTER, CDR_PLL_CHANNEL_CLUSTER}, m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX));
  FPP_CELL* src_channel = channel_of(src);
  if (src_pll != nullptr && dst_tx != nullptr && src_port != OPORT_X6_ONLY_BONDING && src_port != to_slave) {
    // The transmit PLL's clock into a channel's CGB.
    if (src_port != m_symbol_table->lookup(DB_OPORT_CLKCDR)) {
      hssi_internal_error("link.src_port() == m_symbol_table->lookup(DB_OPORT_CLKCDR)", HSSI_SOURCE, __LINE__);
    }
    if (dst_port != cgb_clkcdr_iport()) {
      hssi_internal_error("link.dst_port() == m_symbol_table->lookup_logical_iport(m_data->get_tx_cgb_clkcdr_rotated_iports())", HSSI_SOURCE,
                          __LINE__);
    }
    if (link_side) {
      msg = hssi_make_msg_x1_clock_no_route(clock_end_text(src_pll, "source "), clock_end_text(dst_tx, "destination "));
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
      add_pll_location(msg, src_pll);
      add_cell_location_submessage(msg, dst_tx);
    } else if (detail == 1 || detail == 9) {
      unexpected("Unexpected routing failure from TX-PLL");
    }
  } else if ((src->type() == m_symbol_table->lookup(DEV_ELEMENT_LC_PLL) || src->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_TX_PLL_3)) &&
             dst_tx != nullptr && dst_port == cgb_clkcdr_iport()) {
    // The clock of a transmit PLL block (an LC PLL or the third kind) into a channel's CGB runs
    // on its triplet's x1 line: told as a channel PLL's is. Other codes leave the placer's
    // message.
    if (link_side) {
      msg = hssi_make_msg_x1_clock_no_route(clock_end_text(src, "source "), clock_end_text(dst_tx, "destination "));
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
      if (src->location() != nullptr) msg->add_msg(hssi_make_msg_cell_location(src->user_cdesc(), src->location()->name()));
      add_cell_location_submessage(msg, dst_tx);
    }
  } else if (src_refclk != nullptr && dst_pll != nullptr) {
    // A reference clock into a channel PLL's reference-clock mux.
    if (src_port != m_symbol_table->lookup(DB_OPORT_REFCLKOUT)) {
      hssi_internal_error("link.src_port() == m_symbol_table->lookup(DB_OPORT_REFCLKOUT)", HSSI_SOURCE, __LINE__);
    }
    if (dst_port != m_symbol_table->lookup_logical_iport(m_data->get_cdr_refclk_select_mux_rotated_iports())) {
      hssi_internal_error("link.dst_port() == m_symbol_table->lookup_logical_iport(m_data->get_cdr_refclk_select_mux_rotated_iports())",
                          HSSI_SOURCE, __LINE__);
    }
    if (link_side || detail == 1) {
      msg = hssi_make_msg_ref_iqclk_no_route(src_text, dst_text);
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
      add_cell_location_submessage(msg, src_refclk);
      add_pll_location(msg, dst_pll);
    } else if (detail == 8) {
      msg_override.suppress_placer_text = true;
    } else if (detail == 9) {
      unexpected("Unexpected routing failure from REF_IQCLK");
    }
  } else if (src_channel != nullptr && ((src_channel->type() == HSSI_TX_CHANNEL_CLUSTER && src_port == OPORT_TX_DUPLEX_OUT) ||
                                        (src_channel->type() == HSSI_RX_CHANNEL_CLUSTER && src_port == OPORT_RX_DUPLEX_OUT))) {
    // The two halves of a duplex channel.
    FPP_CELL* dst_channel = channel_of(dst);
    if (dst_channel == nullptr) {
      hssi_internal_error("dst->type() == HSSI_TX_CHANNEL_CLUSTER || dst->type() == HSSI_RX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    }
    if (dst_port != IPORT_TX_DUPLEX_IN && dst_port != IPORT_RX_DUPLEX_IN) {
      hssi_internal_error("link.dst_port() == IPORT_TX_DUPLEX_IN || link.dst_port() == IPORT_RX_DUPLEX_IN", HSSI_SOURCE, __LINE__);
    }
    if (link_side) {
      msg = hssi_make_msg_duplex_no_route(src_text, dst_text);
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
      add_cell_location_submessage(msg, src_channel);
      add_cell_location_submessage(msg, dst_channel);
    } else if (detail == 1 || detail == 9) {
      unexpected("Unexpected routing failure for duplex channels");
    }
  } else if (dst->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP) && src->type() == IO_PAD) {
    // The hard IP's reset pin from a pad that cannot reach it.
    msg = hssi_make_msg_pcie_hip_unable_to_route_pin_perstn_msg();
    hssi_debug_printf("ERROR: Unable to place cell %s %d", failure.cell->type().text().c_str(), failure.cell->id());
    std::string empty_locations = "\tLocation(s) with no cells placed:";
    for (FPP_LOCATION* location : failure.tried_locations) {
      msg->add_msg(hssi_make_msg_pcie_hip_pin_perstn_not_connected_to_dedicated_io_msg(location->name(), src->user_cdesc()));
      if (location->get_cells().empty()) {
        empty_locations += " " + location->name();
        continue;
      }
      hssi_debug_printf("\tAlready placed at location: %s", location->name().c_str());
      for (const FPP_CELL* placed : location->get_cells()) {
        hssi_debug_printf("\t\t%s %d", placed->type().text().c_str(), placed->id());
        msg->add_msg(hssi_make_msg_already_placed_at_this_location(placed->type().text()));
      }
    }
    if (!m_hip_pad_location_names.empty()) {
      std::string names;
      for (const auto& [gid, pad_name] : m_hip_pad_location_names) names += (names.empty() ? "" : ", ") + pad_name;
      const int count = static_cast<int>(m_hip_pad_location_names.size());
      msg->add_msg(hssi_make_msg_print_msg(std::to_string(count) + " potential location" + (count == 1 ? "" : "s") + " for I/O pad: " + names + "."));
    }
    hssi_debug_printf("%s", empty_locations.c_str());
  } else if (detail == 1 || detail == 6 || detail == 7 || detail == 9) {
    // Bonding clocks and control-plane bonding.
    if (src_port == to_slave || src_port == OPORT_X6_ONLY_BONDING) {
      if (src_port == to_slave && dst_port != cgb_clkcdr_iport()) {
        hssi_internal_error("link.dst_port() == m_symbol_table->lookup_logical_iport(m_data->get_tx_cgb_clkcdr_rotated_iports())", HSSI_SOURCE,
                            __LINE__);
      }
      if (src_port == OPORT_X6_ONLY_BONDING && dst_port != IPORT_X6_ONLY_BONDING) {
        hssi_internal_error("link.dst_port() == IPORT_X6_ONLY_BONDING", HSSI_SOURCE, __LINE__);
      }
      msg = hssi_make_msg_bonding_clk_no_route(dst_text);
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
    } else if (src_port == OPORT_CP_BONDING) {
      FPP_CELL* dst_channel = channel_of(dst);
      if (src_channel == nullptr) {
        hssi_internal_error("src->type() == HSSI_TX_CHANNEL_CLUSTER || src->type() == HSSI_RX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
      }
      if (dst_channel == nullptr) {
        hssi_internal_error("dst->type() == HSSI_TX_CHANNEL_CLUSTER || dst->type() == HSSI_RX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
      }
      if (dst_port != IPORT_CP_BONDING) hssi_internal_error("link.dst_port() == IPORT_CP_BONDING", HSSI_SOURCE, __LINE__);
      msg = dst_channel == src_channel ? hssi_make_msg_cp_bonding_no_route_one_arg(src_text)
                                       : hssi_make_msg_cp_bonding_no_route_two_args(src_text, dst_text);
      fpp_add_link_submsg_describing_src_or_dst(msg, failure.cell, link);
      add_cell_location_submessage(msg, src_channel);
      if (dst_channel != src_channel) add_cell_location_submessage(msg, dst_channel);
    }
  }
  if (msg != nullptr) {
    delete msg_override.message;
    msg_override.message = msg;
  }
}

// ---------------------------------------------------------------------------------------------
// Device-side operations

FPP_RR_NODE* HSSI_MODULE::get_or_create_port_rr_node(FPP_LOCATION* location, FPP_SYMBOL port) {
  if (FPP_RR_NODE* existing = location->rr_node(port)) return existing;
  FPP_RR_NODE* port_rr_node = FPP_RR_NODE::create(location, port);
  HSSI_ASSERT(port_rr_node != NULL);
  return port_rr_node;
}

void HSSI_MODULE::count_refclk_divider_locations() {
  m_num_refclk_locations = 0;
  const DYGR_PLACE_INFO* place_info = get_place_info();
  const int count = place_info != nullptr ? place_info->get_num_element(DEV_ELEMENT_HSSI_REFCLK_BLOCK) : 0;
  for (int i = 0; i < count; ++i) {
    if (get_refclk_divider_location(i) != nullptr) ++m_num_refclk_locations;
  }
}

void HSSI_MODULE::collect_flagged_pad_ids() {
  const DEV_PAD_INFO* pads = get_pad_info();
  if (pads == nullptr) return;
  for (int i = 0; i < pads->get_num_pads(); ++i) {
    const DEV_PAD* pad = pads->get_pad(i);
    if (pad == nullptr) continue;
    if (pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID) && pad->is_valid_bool_enum(DEV_PAD_BOOL_REFCLK_CAPABLE) &&
        pad->get_bool_data(DEV_PAD_BOOL_REFCLK_CAPABLE) && pad->is_valid_bool_enum(DEV_PAD_BOOL_DEDICATED_REFCLK) &&
        !pad->get_bool_data(DEV_PAD_BOOL_DEDICATED_REFCLK)) {
      m_rx_pin_refclk_pad_ids.insert(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    }
  }
}

bool HSSI_MODULE::is_location_type_on_power_supply(DEV_POWER_SUPPLY_ENUM power_supply, FPP_SYMBOL location_type) const {
  HSSI_ASSERT(power_supply != DEV_POWER_SUPPLY_INVALID);
  HSSI_ASSERT(location_type != FPP_NULL);
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  const bool tx_buffer = location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_BUF);
  const bool rx_buffer = location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_RX_BUF);
  const bool channel = location_type == HSSI_TX_CHANNEL_CLUSTER || location_type == HSSI_RX_CHANNEL_CLUSTER;
  switch (static_cast<int>(power_supply)) {
    case 9:
      return tx_buffer || rx_buffer || channel;
    case 18:
      return location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP);
    case 21:
    case 22:
    case 23:
      return tx_buffer || rx_buffer || channel || location_type == HSSI_REFCLK_CLUSTER ||
             location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_CDR_PLL) ||
             location_type == translator->dev_element_enum_to_symbol(DEV_ELEMENT_LC_PLL);
    default:
      hssi_internal_error("Unknown power_type", HSSI_SOURCE, __LINE__);
  }
}

// ---------------------------------------------------------------------------------------------
// Routing-resource searches

void HSSI_MODULE::find_dst_blocks_from_block_port(int src_blk_gid, DB_OUTPUT_PORT_TYPE src_port_type, uint16_t src_index,
                                                  DEV_ELEMENT_ENUM dst_dev_type, DB_INPUT_PORT_TYPE dst_port_type, uint16_t dst_index,
                                                  int max_rr_depth, std::vector<int>& dst_blk_gids) {
  HSSI_ASSERT(src_blk_gid != DEV_ILLEGAL_GLOBAL_ID);
  HSSI_ASSERT(src_port_type != DB_MAX_OUTPUT_PORT_TYPE);
  HSSI_ASSERT(dst_dev_type != DEV_ELEMENT_INVALID && dst_port_type != DB_MAX_INPUT_PORT_TYPE);
  HSSI_ASSERT(max_rr_depth > 0);
  get_blk_output_re_gids(src_blk_gid, src_port_type, m_search.re_gids);
  if (m_search.re_gids.empty()) return;
  HSSI_ASSERT(src_index < m_search.re_gids.size());
  const DYGR_DIE_INFO* die = get_dygr_die_info();
  m_search.route_info = die != nullptr ? die->get_route_info() : nullptr;
  HSSI_ASSERT(m_search.route_info != NULL);
  m_search.place_info = die->get_place_info();
  m_search.die = get_dev_die_info();
  m_search.dst_dev_type = dst_dev_type;
  m_search.dst_port_type = dst_port_type;
  m_search.dst_index = dst_index;
  m_search.found = &dst_blk_gids;
  m_search.path.clear();
  search_dst_blocks(m_search.re_gids[src_index], max_rr_depth, true);
}

// One step of the block search. Only a block of the destination element ends a branch: a disabled
// one without being taken, an enabled one after its input port was tested; positions without such
// a block are passed through until the depth runs out.
void HSSI_MODULE::search_dst_blocks(int re_gid, int max_rr_depth, bool is_start) {
  HSSI_ASSERT(max_rr_depth >= 0);
  const DYGR_ROUTE_RECORD re = m_search.route_info->get_route_record(re_gid);
  HSSI_ASSERT(re);
  const int blk_gid = m_search.place_info->get_global_id(m_search.dst_dev_type, re.get_x(), re.get_y(), re.get_sub_position());
  if (blk_gid != DEV_ILLEGAL_GLOBAL_ID && !m_search.die->is_global_id_enabled(blk_gid)) return;
  if (!is_start && blk_gid != DEV_ILLEGAL_GLOBAL_ID) {
    if (get_blk_input_re_dev_type(blk_gid, m_search.dst_port_type) == re.get_element_type()) {
      std::vector<int>& input_re_gids = m_search.input_re_gids;
      get_blk_input_re_gids(blk_gid, m_search.dst_port_type, input_re_gids);
      if (input_re_gids.size() > m_search.dst_index && input_re_gids[m_search.dst_index] == re_gid) m_search.found->push_back(blk_gid);
    }
    return;
  }
  if (max_rr_depth == 0) return;
  for (uint32_t i = 0; i < re.get_num_fanouts(); ++i) {
    const int dst_re_gid = static_cast<int>(re.get_fanout_gid(i));
    HSSI_ASSERT(dst_re_gid != DEV_ILLEGAL_GLOBAL_ID);
    std::vector<int>& path = m_search.path;
    if (std::find(path.begin(), path.end(), dst_re_gid) != path.end()) continue;
    path.push_back(dst_re_gid);
    search_dst_blocks(dst_re_gid, max_rr_depth - 1, false);
    path.pop_back();
  }
}

void HSSI_MODULE::collect_chained_block_gids(std::vector<int>* chained_gid_list, DEV_ELEMENT_ENUM dst_dev_type, int blk_gid,
                                             DB_OUTPUT_PORT_TYPE oport_type, DB_INPUT_PORT_TYPE iport_type) {
  HSSI_ASSERT(chained_gid_list != NULL);
  // A chain that comes back to a block it passed would never end.
  std::unordered_set<int> passed{blk_gid};
  std::vector<int> dst_blk_gid_list;
  for (int current = blk_gid;;) {
    dst_blk_gid_list.clear();
    find_dst_blocks_from_block_port(current, oport_type, 0, dst_dev_type, iport_type, 0, 7, dst_blk_gid_list);
    if (dst_blk_gid_list.empty()) return;
    HSSI_ASSERT(dst_blk_gid_list.size() == 1);
    current = dst_blk_gid_list.front();
    if (!passed.insert(current).second) {
      const DEV_DIE_INFO* die = get_dev_die_info();
      hssi_internal_error(stl_sprintf("Chain of %s blocks from %s returns to %s", dstr_get_debug_string(dst_dev_type), die->get_name(blk_gid).c_str(),
                                      die->get_name(current).c_str()),
                          HSSI_SOURCE, __LINE__);
    }
    chained_gid_list->push_back(current);
  }
}

FPP_LOCATION* HSSI_MODULE::get_refclk_divider_location(int i) {
  const DYGR_PLACE_INFO* place_info = get_place_info();
  const DEV_DIE_INFO* die = get_dev_die_info();
  if (place_info == nullptr || die == nullptr) return nullptr;
  const int refclk_gid = place_info->get_global_id(DEV_ELEMENT_HSSI_REFCLK_BLOCK, i);
  if (refclk_gid == DEV_ILLEGAL_GLOBAL_ID || !die->is_global_id_enabled(refclk_gid)) return nullptr;
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = get_block_hierarchy_info();
  const FPP_SYMBOL divider_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  for (int child = hierarchy->get_first_child(refclk_gid); child != DEV_ILLEGAL_GLOBAL_ID; child = hierarchy->get_next_sibling(child)) {
    if (!die->is_global_id_enabled(child)) continue;
    FPP_LOCATION* location = m_fpp_device->get_location_by_payload(child);
    if (location != nullptr && location->type() == divider_type) return location;
  }
  return nullptr;
}

FPP_RR_NODE* HSSI_MODULE::get_clkout_core_routing_node() {
  if (m_hssi_clkout_core_routing_node == nullptr) {
    m_hssi_clkout_core_routing_node = hssi_create_and_connect_hssi_clkout_core_routing_node(m_fpp_device.get());
    HSSI_ASSERT(m_hssi_clkout_core_routing_node != NULL);
  }
  return m_hssi_clkout_core_routing_node;
}

FPP_SYMBOL HSSI_MODULE::lookup_or_create_symbol(const char* symbol_name) {
  HSSI_ASSERT(symbol_name != NULL);
  const FPP_SYMBOL symbol = FPP_SYMBOL::lookup(symbol_name);
  return symbol != FPP_NULL ? symbol : FPP_SYMBOL::create(symbol_name);
}

HSSI_CP_BONDING_UTIL* HSSI_MODULE::get_cp_bonding_util_of_location(int location_id) const {
  const auto it = m_location_to_cp_bonding_util.find(location_id);
  return it == m_location_to_cp_bonding_util.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Cell helpers

FPP_SYMBOL HSSI_MODULE::cgb_clkcdr_iport() const { return m_symbol_table->lookup_logical_iport(m_data->get_tx_cgb_clkcdr_rotated_iports()); }

FPP_CELL* HSSI_MODULE::find_unique_descendant_cell(FPP_CELL* cell, FPP_SYMBOL type) {
  std::vector<FPP_CELL*> cells;
  cell->get_descendants(type, cells);
  HSSI_ASSERT(cells.size() == 1);
  return cells.front();
}

FPP_CELL* HSSI_MODULE::find_unique_descendant_of_element(FPP_CELL* cell, DEV_ELEMENT_ENUM dev_element) {
  return find_unique_descendant_cell(cell, m_symbol_table->lookup(dev_element));
}

FPP_CELL* HSSI_MODULE::find_master_cgb(FPP_CELL* slave_cgb) {
  std::vector<FPP_CELL*> src_cell_list;
  hssi_find_link_sources(slave_cgb, cgb_clkcdr_iport(), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB),
                         m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE), src_cell_list);
  HSSI_ASSERT(src_cell_list.size() == 1);
  return src_cell_list.front();
}

void HSSI_MODULE::find_slave_cgbs(FPP_CELL* master_cgb, std::vector<FPP_CELL*>& slave_cgbs) {
  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const FPP_SYMBOL to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  // Rotatable inputs share their group's logical port: each port is searched once, so that a
  // slave is not listed once per input that maps to its port.
  std::vector<FPP_SYMBOL> searched;
  for (int input : {6816, 6815, 6814, 6813}) {
    const FPP_SYMBOL port = element_iport_to_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB, iport(input), 0).second;
    if (std::find(searched.begin(), searched.end(), port) != searched.end()) continue;
    searched.push_back(port);
    hssi_find_link_destinations(master_cgb, to_slave, cgb_type, port, slave_cgbs);
  }
}

bool HSSI_MODULE::is_cgb_fed_by_pll_1902(FPP_CELL* cell) {
  if (!cell) hssi_internal_error("cell", HSSI_SOURCE, __LINE__);
  if (cell->type() != m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB)) return false;
  std::vector<FPP_CELL*> sources;
  hssi_find_link_sources(cell, cgb_clkcdr_iport(), m_symbol_table->lookup(k_tx_pll_1902), m_symbol_table->lookup(k_tx_pll_1902_clock), sources);
  return !sources.empty();
}

void HSSI_MODULE::find_tx_pll_cells_of_cgb(FPP_CELL* tx_cgb_cell, std::vector<FPP_CELL*>* tx_pll_cell_list) {
  HSSI_ASSERT(tx_cgb_cell != NULL && tx_pll_cell_list != NULL);
  HSSI_ASSERT(tx_cgb_cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB));
  const FPP_SYMBOL clkcdr = cgb_clkcdr_iport();
  for (const PLL_SOURCE& kind : k_pll_sources) {
    std::vector<FPP_CELL*> sources;
    hssi_find_link_sources(tx_cgb_cell, clkcdr, m_symbol_table->lookup(kind.element), m_symbol_table->lookup(kind.port), sources);
    if (sources.empty()) continue;
    if (kind.element == DEV_ELEMENT_CDR_PLL) hssi_replace_cells_by_ancestors(&sources, CDR_PLL_MUX_CLUSTER);
    tx_pll_cell_list->insert(tx_pll_cell_list->end(), sources.begin(), sources.end());
    return;
  }
}

void HSSI_MODULE::find_tx_pll_sources_of_cell(FPP_CELL* cell, std::vector<FPP_CELL*>& sources) {
  sources.clear();
  const FPP_SYMBOL clkcdr = cgb_clkcdr_iport();
  for (const PLL_SOURCE& kind : k_pll_sources) {
    hssi_find_link_sources(cell, clkcdr, m_symbol_table->lookup(kind.element), m_symbol_table->lookup(kind.port), sources);
  }
}

FPP_CELL* HSSI_MODULE::find_master_channel_of_group(const std::vector<FPP_CELL*>& group, FPP_SYMBOL pcs_symbol,
                                                    HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util) {
  HSSI_ASSERT(param_util != NULL);
  for (FPP_CELL* channel : group) {
    FPP_CELL* pcs_cell = channel->descendant(pcs_symbol);
    HSSI_ASSERT(pcs_cell != NULL);
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(pcs_cell);
    if (atom != nullptr && param_util->is_master(atom)) return channel;
  }
  return nullptr;
}

HSSI_CP_BONDING_UTIL* HSSI_MODULE::find_cp_bonding_util_of_group(const std::vector<FPP_CELL*>& group) const {
  for (const FPP_CELL* cell : group) {
    if (cell->location() == nullptr) continue;
    if (HSSI_CP_BONDING_UTIL* util = get_cp_bonding_util_of_location(cell->location()->id())) return util;
  }
  return nullptr;
}

void HSSI_MODULE::mark_group_channels_used(const std::vector<FPP_CELL*>& group) const {
  for (const FPP_CELL* cell : group) {
    if (cell->location() == nullptr) continue;
    if (HSSI_CP_BONDING_UTIL* util = get_cp_bonding_util_of_location(cell->location()->id())) util->set_channel_used(cell->location()->id());
  }
}

int HSSI_MODULE::get_power_region_of_location(const FPP_LOCATION* location, DEV_POWER_SUPPLY_ENUM power_supply) {
  if (location == nullptr || location->gid() == DEV_ILLEGAL_GLOBAL_ID) return 0;
  const int strip = get_block_hierarchy_info()->find_parent(location->gid(), DEV_ELEMENT_HSSI_STRIP);
  if (strip == DEV_ILLEGAL_GLOBAL_ID) return 0;
  // Supply 19 follows supply 21.
  if (power_supply == supply(19)) power_supply = supply(21);
  for (std::size_t s = 0; s < power_supplies().size(); ++s) {
    if (power_supplies()[s] != power_supply) continue;
    for (const FPP_LOCATION* supply_location : m_fpp_device->get_locations(s_power_supply_symbols[s])) {
      if (supply_location->gid() == strip) return supply_location->x() != 0 ? 2 : 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Netlist helpers

CDB_ATOM_NODE* HSSI_MODULE::follow_bonding_chain(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport_type, FPP_SYMBOL cell_type,
                                                 std::vector<FPP_CELL*>* cells) {
  if (atom == nullptr) hssi_internal_error("Expect valid atom", HSSI_SOURCE, __LINE__);
  // A chain that comes back to an atom it passed would never end.
  std::unordered_set<const CDB_ATOM_NODE*> passed{atom};
  for (;;) {
    if (cells != nullptr) {
      FPP_CELL* cell = m_fpp_design->get_cell_by_payload(atom->get_id());
      if (cell == nullptr) hssi_internal_error("Expect PCS atom to have a corresponding FPP_CELL", HSSI_SOURCE, __LINE__);
      FPP_CELL* ancestor = cell->ancestor(cell_type);
      if (ancestor == nullptr) hssi_internal_error("Expect PCS atom to have a ancestor FPP_CELL of type " + cell_type.text(), HSSI_SOURCE, __LINE__);
      cells->push_back(ancestor);
    }
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(iport_type, 0);
    const CDB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_atom() : nullptr;
    if (source_atom == nullptr) return atom;
    if (source_atom == atom) {
      hssi_internal_error(stl_sprintf("Atom %s (id %d) drives itself on iterm %s", atom->get_string_hpath().c_str(), static_cast<int>(atom->get_id()),
                                      DBS_TRANSLATOR::get_iport_type_name(iport_type)),
                          HSSI_SOURCE, __LINE__);
    }
    if (!passed.insert(source_atom).second) {
      hssi_internal_error(stl_sprintf("Bonding chain on iterm %s returns to atom %s (id %d)", DBS_TRANSLATOR::get_iport_type_name(iport_type),
                                      source_atom->get_string_hpath().c_str(), static_cast<int>(source_atom->get_id())),
                          HSSI_SOURCE, __LINE__);
    }
    atom = source_atom;
  }
}

bool HSSI_MODULE::is_pll_refclk_source_oterm(const CDB_ATOM_OTERM* oterm) {
  if (oterm == nullptr || oterm->get_atom() == nullptr) return false;
  switch (oterm->get_atom()->get_default_dev_element()) {
    case DEV_ELEMENT_HSSI_REFCLK_DIVIDER:
      return oterm->is_used_as(DB_OPORT_REFCLKOUT);
    case DEV_ELEMENT_PLL_OUTPUT_COUNTER:
      return oterm->is_used_as(oport(4427));
    case DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX:
      return oterm->is_used_as(oport(4513));
    default:
      return false;
  }
}

bool HSSI_MODULE::is_duplication_boundary_port(DB_INPUT_PORT_TYPE iport_type) const {
  for (const HINF_ROTATED_IPORT& rotated : m_data->get_tx_cgb_clkcdr_rotated_iports()) {
    if (rotated.port_type == iport_type) return true;
  }
  const int port = static_cast<int>(iport_type);
  if (port >= 6805 && port <= 6828) return true;
  static const std::unordered_set<int> boundary_ports = {788,  3051, 3076, 3078, 3156, 3169, 3261, 3365, 3612, 6493, 6556,
                                                         6582, 6704, 6705, 6728, 6770, 6801, 6831, 6832, 6833, 6842, 6888,
                                                         6894, 9309, 9327, 9573, 9615, 9663, 9665, 9680, 9681};
  return boundary_ports.count(port) != 0;
}

void HSSI_MODULE::reconnect_fanout(CDB_ATOM_ITERM* fanout_iterm, CDB_ATOM_NODE* new_src_atom, DB_OUTPUT_PORT_TYPE new_src_port_type,
                                   uint16_t new_src_index) {
  if (fanout_iterm == nullptr || new_src_atom == nullptr || new_src_port_type == DB_MAX_OUTPUT_PORT_TYPE) {
    hssi_internal_error("fanout_iterm != NULL && new_src_atom != NULL && new_src_port_type != DB_MAX_OUTPUT_PORT_TYPE", HSSI_SOURCE,
                        __LINE__);
  }
  CDB_ATOM_OTERM* new_src_oterm = new_src_atom->get_output_term_by_type(new_src_port_type, new_src_index);
  if (new_src_oterm == nullptr) new_src_oterm = get_amu()->create_oterm(new_src_atom, new_src_port_type, new_src_index);
  if (new_src_oterm == nullptr) hssi_internal_error("new_src_oterm != NULL", HSSI_SOURCE, __LINE__);
  if (fanout_iterm->get_source() != new_src_oterm) get_amu()->connect(new_src_oterm, fanout_iterm);
}

// ---------------------------------------------------------------------------------------------
// FXMM interfaces

int HSSI_MODULE::get_fxmm_channel_id(const FPP_LOCATION* location, int modulus) {
  static const bool use_pad_channel_id = cfg_is_on("ftv_module_hssi_fxmm_use_pad_hssi_channel_id", false);
  if (location == nullptr) return -1;
  if (use_pad_channel_id) {
    const FPP_LOCATION* channel = location->ancestor(HSSI_RX_CHANNEL_CLUSTER);
    if (channel == nullptr) channel = location->ancestor(HSSI_TX_CHANNEL_CLUSTER);
    if (channel == nullptr) return -1;
    const std::vector<FPP_LOCATION*> pads = channel->descendants(IO_PAD);
    if (pads.empty()) return -1;
    const int pad_gid = pads.front()->gid();
    if (pad_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("pad_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
    const DEV_PAD_INFO* pad_info = get_pad_info();
    const DEV_PAD* pad = pad_info != nullptr ? pad_info->get_pad_by_global_id(pad_gid) : nullptr;
    if (pad == nullptr) hssi_internal_error("pad != NULL", HSSI_SOURCE, __LINE__);
    if (!pad->is_valid_int_enum(DEV_PAD_INT_CHANNEL_NUMBER)) return -1;
    return pad->get_int_data(DEV_PAD_INT_CHANNEL_NUMBER) % modulus;
  }
  const int gid = location->gid();
  if (gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = get_block_hierarchy_info();
  const DYGR_PLACE_INFO* place_info = get_place_info();
  HSSI_ASSERT(hierarchy != NULL && place_info != NULL);
  for (const DEV_ELEMENT_ENUM channel_element : {element(830), element(831)}) {
    const int channel_gid = hierarchy->find_parent(gid, channel_element);
    if (channel_gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    const int triplet_gid = hierarchy->get_parent(channel_gid);
    if (triplet_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("triplet_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
    // The channel's number is the count of the triplet's blocks of its element that come before it.
    int channel_id = 0;
    for (int child_gid = hierarchy->get_first_child(triplet_gid); child_gid != channel_gid; child_gid = hierarchy->get_next_sibling(child_gid)) {
      if (child_gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("child_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
      const DYGR_PLACE_BLOCK* child = place_info->get_block(child_gid);
      if (child != nullptr && child->element == channel_element) ++channel_id;
    }
    return channel_id;
  }
  return -1;
}

void HSSI_MODULE::unify_fxmm_interface_inputs(const std::vector<FPP_CELL*>& cells, DB_INPUT_PORT_TYPE port) {
  if (cells.empty()) return;
  const CDB_ATOM_NODE* first_atom = get_atom_from_fpp_cell(cells.front());
  if (first_atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
  const CDB_ATOM_TYPE atom_type = first_atom->get_atom_type();
  const WYS_PORT_MAP_ENTRY* input_port_map = WYS_INFO::get_input_port(atom_type, port);
  if (input_port_map == nullptr || input_port_map->size <= 0) {
    hssi_internal_error("input_port_map != NULL && input_port_map->size > 0", HSSI_SOURCE, __LINE__);
  }
  const std::size_t max_port_width = static_cast<std::size_t>(input_port_map->size);
  // A bit beyond the port's width has no slot.
  auto slot_of = [&](const CDB_ATOM_ITERM* iterm) {
    const std::size_t iterm_index = iterm->get_literal_index();
    if (iterm_index >= max_port_width) {
      hssi_internal_error(stl_sprintf("Input %s lies beyond the %d bits of the FXMM interface port", iterm->get_string_hpath().c_str(),
                                      static_cast<int>(max_port_width)),
                          HSSI_SOURCE, __LINE__);
    }
    return iterm_index;
  };

  // The union of the group's driven bits.
  std::vector<CDB_ATOM_ITERM*> unified(max_port_width, nullptr);
  for (FPP_CELL* cell : cells) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
    if (atom->get_atom_type() != atom_type) hssi_internal_error("atom_type == atom->get_atom_type()", HSSI_SOURCE, __LINE__);
    for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (iterm == nullptr || !iterm->is_used_as(port) || iterm->get_source() == nullptr) continue;
      const std::size_t slot = slot_of(iterm);
      // One output driving the bit of several interfaces is one source wherever it is placed.
      if (unified[slot] != nullptr && unified[slot]->get_source() != iterm->get_source() &&
          !same_source_and_location(m_fpp_design.get(), unified[slot], iterm)) {
        hssi_internal_error("Multiple sources are mapped to the same input of an FXMM interface atom", HSSI_SOURCE, __LINE__);
      }
      unified[slot] = iterm;
    }
  }

  // Every atom takes the union's driver on each bit it leaves undriven. An atom keeps no term for
  // a bit it never used, which counts as an undriven bit.
  std::vector<CDB_ATOM_ITERM*> atom_iterm_list;
  for (FPP_CELL* cell : cells) {
    CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    atom_iterm_list.assign(max_port_width, nullptr);
    std::vector<bool> driven(max_port_width, false);
    for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (iterm == nullptr || !iterm->is_used_as(port)) continue;
      const std::size_t slot = slot_of(iterm);
      if (iterm->get_source() != nullptr) {
        driven[slot] = true;
        continue;
      }
      if (atom_iterm_list.at(slot) != nullptr) hssi_internal_error("atom_iterm_list.at(iterm_index) == NULL", HSSI_SOURCE, __LINE__);
      atom_iterm_list[slot] = iterm;
    }
    for (std::size_t i = 0; i < max_port_width; ++i) {
      if (driven[i] || unified[i] == nullptr || unified[i]->get_atom() == atom) continue;
      get_amu()->copy_driver(unified[i], atom, port, static_cast<uint16_t>(i));
    }
  }
}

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

const char* HSSI_MODULE::debug_prefix() { return debug_prefix_buffer().c_str(); }
const char* HSSI_MODULE::debug_tabs() { return debug_tabs_buffer().c_str(); }

// ---------------------------------------------------------------------------------------------
// Design-side operations

void HSSI_MODULE::collect_hssi_atoms() {
  m_hssi_atoms.clear();
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  if (netlist == nullptr) return;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    const FPP_SYMBOL symbol = get_atom_symbol(atom);
    if (is_hssi_element_type(symbol)) m_hssi_atoms.emplace_back(atom, symbol);
  }
}

void HSSI_MODULE::collect_channel_refclk_mappings() {
  m_refclk_tx_clusters.clear();
  m_refclk_rx_clusters.clear();
  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const FPP_SYMBOL cdr_type = m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL);
  // The channel clusters by type (each map keeps the design's order of its clusters).
  std::vector<FPP_CELL*> plls;
  std::vector<FPP_CELL*> cgbs;
  for (FPP_CELL* cell : m_fpp_design->get_cells(HSSI_TX_CHANNEL_CLUSTER)) {
    HSSI_ASSERT(cell != NULL);
    cgbs.clear();
    cell->get_descendants(cgb_type, cgbs);
    if (cgbs.size() != 1) hssi_internal_error("No CGB in channel", HSSI_SOURCE, __LINE__);
    FPP_CELL* tx_cgb_cell = cgbs.front();
    HSSI_ASSERT(tx_cgb_cell != NULL);
    find_tx_pll_sources_of_cell(tx_cgb_cell, plls);
    for (FPP_CELL* pll : plls) record_pll_refclk_sources(pll, cell, false);
  }
  for (FPP_CELL* cell : m_fpp_design->get_cells(HSSI_RX_CHANNEL_CLUSTER)) {
    HSSI_ASSERT(cell != NULL);
    if (FPP_CELL* cdr = cell->descendant(cdr_type)) record_pll_refclk_sources(cdr, cell, true);
  }
  for (const auto& [id, clusters] : m_refclk_tx_clusters) {
    hssi_debug_printf("INFO:collect_channel_refclk_mappings REFCLK ID %d drives %d TX cls.", id, static_cast<int>(clusters.size()));
  }
  for (const auto& [id, clusters] : m_refclk_rx_clusters) {
    hssi_debug_printf("INFO:collect_channel_refclk_mappings REFCLK ID %d drives %d RX cls.", id, static_cast<int>(clusters.size()));
  }
}

void HSSI_MODULE::add_dedicated_refclk_constraint() {
  static const bool enabled = cfg_is_on("hssi_module_add_dedicated_refclk_constraint", true);
  if (!enabled) return;
  const FPP_SYMBOL negative_pad = FPP_SYMBOL::use("NEGATIVE_PAD");
  for (FPP_CELL* cluster : m_fpp_design->get_cells(HSSI_REFCLK_CLUSTER)) {
    std::vector<FPP_CELL*> pads;
    cluster->get_descendants(IO_PAD, pads);
    for (FPP_CELL* io_pad_cell : pads) {
      HSSI_ASSERT(io_pad_cell != NULL);
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(io_pad_cell);
      if (atom == nullptr) hssi_internal_error("IO_PAD Cell with no IO_PAD atom", HSSI_SOURCE, __LINE__);
      if (HDB_OPTION::generic_placement_resolution(atom->get_instance_name(), ACF_LOCATION, false, 1) != nullptr) continue;
      if (io_pad_cell->has_requirement(negative_pad, FPP_NULL)) continue;
      std::vector<FPP_CELL*> dividers;
      cluster->get_descendants(m_symbol_table->lookup(DEV_ELEMENT_HSSI_REFCLK_DIVIDER), dividers);
      FPP_CELL* refclk_divider_cell = dividers.empty() ? nullptr : find_unique_descendant_of_element(cluster, DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
      HSSI_ASSERT(refclk_divider_cell != NULL);
      refclk_divider_cell->add_requirement(HSSI_DEDICATED_REFCLK, FPP_NULL, 1);
    }
  }
}

bool HSSI_MODULE::add_pma_aux_merge_groups(PCC_MERGE_ATOM_GROUPS* groups) {
  const FPP_SYMBOL divider_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  const FPP_SYMBOL aux_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_AUX);
  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  const FPP_SYMBOL cdr_type = m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL);
  const FPP_SYMBOL lc_type = m_symbol_table->lookup(DEV_ELEMENT_LC_PLL);
  const FPP_SYMBOL refclk_out = m_symbol_table->lookup(DB_OPORT_REFCLKOUT);
  const FPP_SYMBOL aux_out = m_symbol_table->lookup(DB_OPORT_PMA_AUX_OUT);
  const FPP_SYMBOL aux_in = m_symbol_table->lookup(DB_IPORT_REFCLK_AUX_IN);
  const FPP_SYMBOL mux_in = m_symbol_table->lookup_logical_iport(m_data->get_cdr_refclk_select_mux_rotated_iports());
  const FPP_SYMBOL lc_in = m_symbol_table->lookup_logical_iport(m_data->get_lc_pll_refclk_rotated_iports());
  const FPP_SYMBOL clkcdr = cgb_clkcdr_iport();
  // The clusters are listed first: the copies made below are new cells.
  const std::vector<FPP_CELL*> refclk_clusters = m_fpp_design->get_cells(HSSI_REFCLK_CLUSTER);
  for (FPP_CELL* refclk : refclk_clusters) {
    std::vector<FPP_CELL*> cells;
    refclk->get_descendants(divider_type, cells);
    HSSI_ASSERT(cells.size() == 1);
    FPP_CELL* divider = cells.front();
    CDB_ATOM_NODE* refclk_divider_atom = PCC_MODULE::get_atom_from_fpp_cell(divider);
    HSSI_ASSERT(refclk_divider_atom != NULL);
    if (const CDB_ATOM_ITERM* in = refclk_divider_atom->get_input_term_by_type(DB_IPORT_REFCLK_AUX_IN, 0); in != nullptr && in->get_source() != nullptr) {
      continue;
    }
    // Links stay on the member cells of clusters: the clock leaves through the divider and
    // enters the members of the mux clusters and the PLLs.
    std::vector<FPP_CELL*> mux_cells;
    std::vector<FPP_CELL*> pll_cells;
    for (const FPP_LINK* link : divider->get_links(refclk_out)) {
      if (link->source_cell() != divider) continue;
      FPP_CELL* dst = link->destination_cell();
      if (link->destination_port() == mux_in) {
        if (FPP_CELL* mux = dst->ancestor(CDR_PLL_MUX_CLUSTER)) mux_cells.push_back(mux);
      } else if (link->destination_port() == lc_in && dst->type() == lc_type) {
        pll_cells.push_back(dst);
      }
    }
    std::vector<FPP_CELL*> channels;
    hssi_collect_ancestor_cells(&channels, mux_cells, HSSI_RX_CHANNEL_CLUSTER);
    std::vector<FPP_CELL*> cdr_cells;
    for (FPP_CELL* mux : mux_cells) mux->get_descendants(cdr_type, cdr_cells);
    std::vector<FPP_CELL*> cgbs;
    hssi_find_link_destinations_of_cells(cdr_cells, m_symbol_table->lookup(DB_OPORT_CLKCDR), cgb_type, clkcdr, cgbs);
    hssi_find_link_destinations_of_cells(pll_cells, m_symbol_table->lookup(DB_OPORT_LC_PLL_CLK), cgb_type, clkcdr, cgbs);
    hssi_collect_ancestor_cells(&channels, cgbs, HSSI_TX_CHANNEL_CLUSTER);
    // The aux block's links enter the channels' buffers (the stand-in keeps links on the member
    // cells of clusters) or the channel clusters themselves.
    std::vector<FPP_CELL*> members;
    for (FPP_CELL* channel : channels) channel->get_descendants(FPP_NULL, members);
    std::vector<FPP_CELL*> aux_cells;
    hssi_find_link_sources_of_cells(members, aux_in, aux_type, aux_out, aux_cells);
    if (aux_cells.empty()) continue;

    FPP_CELL* aux = aux_cells.front();
    CDB_ATOM_NODE* hssi_pma_aux_atom = PCC_MODULE::get_atom_from_fpp_cell(aux);
    HSSI_ASSERT(hssi_pma_aux_atom != NULL);
    CDB_ATOM_NODE* copy = duplicate_pma_aux_atom(hssi_pma_aux_atom, refclk_divider_atom);
    FPP_CELL* copy_cell = create_cell(aux_type, copy);
    // Links into the aux block come to the copy too, with the same port restrictions.
    const std::vector<FPP_LINK*> aux_links = aux->links();
    for (const FPP_LINK* link : aux_links) {
      if (link->destination_cell() != aux) continue;
      FPP_LINK::create_unless_exists(link->source_cell(), link->source_port(), copy_cell, link->destination_port(), 0);
      copy_cell->set_compatible_port_restrictions(link->destination_port(), aux->port_restrictions(link->destination_port()));
    }
    FPP_LINK::create_unless_exists(copy_cell, aux_out, refclk, aux_in, 0);
    if (groups != nullptr) groups->add_requirement(copy_cell, hssi_pma_aux_atom, 1);
  }
  return true;
}

CDB_ATOM_NODE* HSSI_MODULE::duplicate_pma_aux_atom(CDB_ATOM_NODE* hssi_pma_aux_atom, CDB_ATOM_NODE* refclk_divider_atom) {
  std::vector<CDB_ATOM_NODE*> dup_atom_list;
  duplicate_atoms({hssi_pma_aux_atom}, dup_atom_list);
  HSSI_ASSERT(dup_atom_list.size() == 1);
  CDB_ATOM_NODE* copy = dup_atom_list.front();
  CDB_ATOM_OTERM* out = copy->get_output_term_by_type(DB_OPORT_PMA_AUX_OUT, 0);
  if (out == nullptr) out = get_amu()->create_oterm(copy, DB_OPORT_PMA_AUX_OUT, 0);
  get_amu()->connect(out, refclk_divider_atom, DB_IPORT_REFCLK_AUX_IN, 0);
  return copy;
}

bool HSSI_MODULE::create_special_cells_for_power_restrictions() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_power_restrictions", debug_prefix());
  CUT_TERMOLAV_HSSI_PMA_UTIL* util = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util();
  const std::size_t supply_count = power_supplies().size();
  std::vector<std::vector<DEV_VOLTAGE_ENUM>> legal(supply_count);
  for (std::size_t s = 0; s < supply_count; ++s) {
    HSSI_ASSERT(power_supplies()[s] != DEV_POWER_SUPPLY_INVALID);
    legal[s] = util->get_legal_voltages_for_current_device(power_supplies()[s]);
  }
  std::vector<DEV_VOLTAGE_ENUM> acceptable_power_values;  // reused from cell to cell
  // Each cell is visited once, its supplies in order, so that its requirements come in supply
  // order as a walk per supply would add them.
  for (FPP_SYMBOL loc_type : m_power_restricted_types) {
    HSSI_ASSERT(loc_type != FPP_NULL);
    if (loc_type == HSSI_REFCLK_CLUSTER) continue;
    std::vector<std::size_t> supplies;
    for (std::size_t s = 0; s < supply_count; ++s) {
      if (is_location_type_on_power_supply(power_supplies()[s], loc_type)) supplies.push_back(s);
    }
    if (supplies.empty()) continue;
    for (FPP_CELL* cell : m_fpp_design->get_cells(loc_type)) {
      HSSI_ASSERT(cell != NULL);
      CDB_ATOM_NODE* power_atom = nullptr;
      if (loc_type == HSSI_TX_CHANNEL_CLUSTER || loc_type == HSSI_RX_CHANNEL_CLUSTER) {
        const DEV_ELEMENT_ENUM buffer = loc_type == HSSI_TX_CHANNEL_CLUSTER ? DEV_ELEMENT_HSSI_PMA_TX_BUF : DEV_ELEMENT_HSSI_PMA_RX_BUF;
        if (FPP_CELL* b = cell->descendant(m_symbol_table->lookup(buffer))) power_atom = PCC_MODULE::get_atom_from_fpp_cell(b);
      } else {
        power_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
      }
      if (power_atom == nullptr) continue;
      for (std::size_t s : supplies) add_power_requirement(cell, power_atom, s, legal[s], acceptable_power_values);
    }
  }
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_power_restrictions .. DONE", debug_prefix());
  return true;
}

void HSSI_MODULE::add_power_requirement(FPP_CELL* cell, CDB_ATOM_NODE* power_atom, std::size_t supply_index,
                                        const std::vector<DEV_VOLTAGE_ENUM>& legal, std::vector<DEV_VOLTAGE_ENUM>& acceptable_power_values) {
  const DEV_POWER_SUPPLY_ENUM power_supply = power_supplies()[supply_index];
  if (!CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_power_supply_voltage_for_hssi_atom(power_atom, power_supply, acceptable_power_values)) {
    hssi_internal_error(
        "CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_power_supply_voltage_for_hssi_atom(power_atom, power_supply, acceptable_power_values)",
        HSSI_SOURCE, __LINE__);
  }
  if (acceptable_power_values.empty()) return;
  // The first legal voltage that the atom accepts, and whether it accepts them all.
  bool accepts_all = true;
  DEV_VOLTAGE_ENUM chosen = DEV_VOLTAGE_INVALID;
  for (DEV_VOLTAGE_ENUM valid_voltage : legal) {
    HSSI_ASSERT(valid_voltage != DEV_VOLTAGE_INVALID);
    const bool accepted = std::find(acceptable_power_values.begin(), acceptable_power_values.end(), valid_voltage) != acceptable_power_values.end();
    accepts_all = accepts_all && accepted;
    if (accepted && chosen == DEV_VOLTAGE_INVALID) chosen = valid_voltage;
  }
  if (accepts_all) return;
  // One requirement names one voltage. An atom that accepts several (but not all) legal voltages
  // is held to the first of them in the device's order, so that it never lands on a strip at a
  // voltage it refuses; an atom that accepts none of the legal voltages is held to its own first
  // voltage, which no location offers, and the placer reports it.
  if (chosen == DEV_VOLTAGE_INVALID) chosen = acceptable_power_values.front();
  if (acceptable_power_values.size() > 1 && is_debug()) {
    hssi_debug_printf("%s %s accepts %d voltages of %s, held to %s", debug_prefix(), power_atom->get_string_hpath().c_str(),
                      static_cast<int>(acceptable_power_values.size()), astr_get_debug_string(power_supply), dstr_get_debug_string(chosen));
  }
  cell->add_requirement(s_power_supply_symbols[supply_index], lookup_or_create_symbol(dstr_get_debug_string(chosen)), 1);
}

CDB_ATOM_NODE* HSSI_MODULE::duplicate_tx_channel_cluster(CDB_ATOM_NODE* master_cgb_atom, const FPP_BBOX& region, FPP_CELL* first_neighbour,
                                                         FPP_CELL* second_neighbour) {
  s_tx_channel_duplicated = true;
  hssi_debug_printf("%s duplicating TX channel cluster", debug_prefix());
  FPP_CELL* channel = second_neighbour != nullptr ? second_neighbour : first_neighbour;
  if (channel == nullptr) hssi_internal_error("Cannot duplicate a NULL channel", HSSI_SOURCE, __LINE__);

  const FPP_SYMBOL tx_buf_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_BUF);
  const FPP_SYMBOL io_input_buffer = m_symbol_table->lookup(DEV_ELEMENT_IO_INPUT_BUFFER);
  const FPP_SYMBOL io_output_buffer = m_symbol_table->lookup(DEV_ELEMENT_IO_OUTPUT_BUFFER);
  std::vector<CDB_ATOM_NODE*> atoms;
  std::vector<FPP_CELL*> cells;
  channel->get_descendants(FPP_NULL, cells);
  for (FPP_CELL* fpp_cell : cells) {
    HSSI_ASSERT(fpp_cell != NULL);
    if (fpp_cell == channel) continue;
    const FPP_SYMBOL type = fpp_cell->type();
    if (type == IO_PAD || type == io_input_buffer || type == io_output_buffer || type == tx_buf_type) continue;
    if (CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(fpp_cell)) atoms.push_back(atom);
  }
  if (atoms.empty()) hssi_internal_error("Empty channel cannot be duplicated", HSSI_SOURCE, __LINE__);
  std::vector<CDB_ATOM_NODE*> copies;
  duplicate_atoms(atoms, copies);
  if (copies.empty()) hssi_internal_error("Channel just duplicated expected to have multiple atoms", HSSI_SOURCE, __LINE__);

  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  const std::unordered_set<const CDB_ATOM_NODE*> copy_set(copies.begin(), copies.end());
  CDB_ATOM_NODE* tx_8g_pcs = nullptr;
  CDB_ATOM_NODE* tx_10g_pcs = nullptr;
  CDB_ATOM_NODE* tx_pld_interface = nullptr;
  CDB_ATOM_ITERM* pld_clock_inputs[2] = {nullptr, nullptr};
  for (CDB_ATOM_NODE* copy : copies) {
    const DEV_ELEMENT_ENUM kind = copy->get_default_dev_element();
    if (kind == DEV_ELEMENT_HSSI_PMA_TX_CGB) m_tx_channel_duplicates[static_cast<int>(copy->get_id())] = {copy, region};

    // The copy keeps its clocks and what other copies feed it; its data and control inputs are cut.
    std::vector<CDB_ATOM_ITERM*> cut;
    for (CDB_ATOM_ITERM* in : copy->get_iterms()) {
      const DB_INPUT_PORT_TYPE port = in->get_any_usage_as();
      if (kind == DEV_ELEMENT_HSSI_PMA_TX_CGB || (kind == DEV_ELEMENT_HSSI_PMA_TX_SER && port == iport(6353))) {
        cut.push_back(in);
        continue;
      }
      if (kind == DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE && (port == iport(6888) || port == iport(9680))) {
        pld_clock_inputs[port == iport(6888) ? 0 : 1] = in;
        cut.push_back(in);
        continue;
      }
      const CDB_ATOM_OTERM* source = in->get_source();
      if (source == nullptr || in->is_vcc() || in->is_gnd() || is_duplication_boundary_port(port) || copy_set.count(source->get_atom()) != 0) continue;
      cut.push_back(in);
    }
    for (CDB_ATOM_ITERM* in : cut) amu->disconnect(in);

    switch (kind) {
      case DEV_ELEMENT_HSSI_PMA_TX_CGB:
        for (const CDB_ATOM_ITERM* master_in : master_cgb_atom->get_iterms()) {
          CDB_ATOM_ITERM* copy_in = get_or_create_input_term(copy, master_in->get_any_usage_as(), master_in->get_literal_index());
          if (master_in->get_source() != nullptr) {
            amu->copy_driver(master_in, copy, master_in->get_any_usage_as(), master_in->get_literal_index());
          } else if (master_in->get_tie() == CDB_ITERM_TIE_LOGICAL_GND || master_in->get_tie() == CDB_ITERM_TIE_LOGICAL_VCC) {
            copy_in->set_tie(master_in->get_tie());
          }
        }
        break;
      case DEV_ELEMENT_HSSI_8G_TX_PCS:
        if (tx_8g_pcs != nullptr) hssi_internal_error("Multiple HSSI_8G_TX_PCS atoms not expected in one channel", HSSI_SOURCE, __LINE__);
        tx_8g_pcs = copy;
        get_or_create_input_term(copy, iport(6545), 0)->set_tie(CDB_ITERM_TIE_LOGICAL_VCC);
        break;
      case DEV_ELEMENT_HSSI_10G_TX_PCS:
        if (tx_10g_pcs != nullptr) hssi_internal_error("Multiple HSSI_10G_TX_PCS atoms not expected in one channel", HSSI_SOURCE, __LINE__);
        tx_10g_pcs = copy;
        break;
      case DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE:
        tx_pld_interface = copy;
        get_or_create_input_term(copy, iport(6879), 0)->set_tie(CDB_ITERM_TIE_LOGICAL_VCC);
        break;
      case DEV_ELEMENT_HSSI_PMA_TX_SER:
        amu->set_enum_data(copy, static_cast<CGA_ENUM_DATA_ENUM>(668), 1);
        break;
      default:
        break;
    }
  }

  // The copy's PCS joins the bonding chain between the neighbours, as a slave.
  for (auto [pcs, pcs_element] : {std::pair{tx_8g_pcs, DEV_ELEMENT_HSSI_8G_TX_PCS}, std::pair{tx_10g_pcs, DEV_ELEMENT_HSSI_10G_TX_PCS}}) {
    if (pcs == nullptr) continue;
    CDB_ATOM_NODE* prev = nullptr;
    CDB_ATOM_NODE* next = nullptr;
    if (first_neighbour != nullptr) prev = PCC_MODULE::get_atom_from_fpp_cell(find_unique_descendant_of_element(first_neighbour, pcs_element));
    if (second_neighbour != nullptr) next = PCC_MODULE::get_atom_from_fpp_cell(find_unique_descendant_of_element(second_neighbour, pcs_element));
    if (prev != nullptr && next != nullptr) {
      const HINF_CP_BONDING_INFO* cp_bonding_info = m_data->find_cp_bonding_info(pcs_element);
      HSSI_ASSERT(cp_bonding_info != NULL);
      connect_cp_bonding_ports(prev, pcs, next, cp_bonding_info, amu);
    }
    if (prev != nullptr || next != nullptr) {
      HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* param_util = hssi_get_util()->find_ctrl_plane_bonding_param_util(pcs_element);
      HSSI_ASSERT(param_util != NULL);
      param_util->set_master(pcs, false);
    }
  }

  // The copy's PLD-interface clocks come from where a slave channel of the master takes them.
  if (tx_pld_interface != nullptr && (pld_clock_inputs[0] != nullptr || pld_clock_inputs[1] != nullptr)) {
    FPP_CELL* master_cgb_cell = m_fpp_design->get_cell_by_payload(master_cgb_atom->get_id());
    FPP_CELL* slave = nullptr;
    if (master_cgb_cell != nullptr) {
      for (const FPP_LINK* link : master_cgb_cell->get_links(m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE))) {
        if (link->source_cell() == master_cgb_cell && link->destination_cell() != master_cgb_cell) {
          slave = link->destination_cell();
          break;
        }
      }
    }
    if (slave != nullptr) {
      FPP_CELL* slave_tx_channel_cell = slave->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      HSSI_ASSERT(slave_tx_channel_cell != NULL);
      FPP_CELL* tx_pld_interface_cell = slave_tx_channel_cell->descendant(m_symbol_table->lookup(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE));
      HSSI_ASSERT(tx_pld_interface_cell != NULL);
      CDB_ATOM_NODE* slave_interface = PCC_MODULE::get_atom_from_fpp_cell(tx_pld_interface_cell);
      for (const DB_INPUT_PORT_TYPE port : {iport(6888), iport(9680)}) {
        const CDB_ATOM_ITERM* slave_in = slave_interface != nullptr ? slave_interface->get_input_term_by_type(port, 0) : nullptr;
        if (slave_in != nullptr) amu->copy_driver(slave_in, tx_pld_interface, port, 0);
      }
    }
  }
  return copies.front();
}

CDB_ATOM_ITERM* HSSI_MODULE::get_or_create_input_term(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport_type, int literal_index) {
  // An atom implements a port that it has a term on or that its atom type declares.
  HSSI_ASSERT(atom != NULL && (atom->implements(iport_type) || WYS_INFO::get_input_port(atom->get_atom_type(), iport_type) != nullptr) &&
              literal_index <= USHRT_MAX);
  if (CDB_ATOM_ITERM* existing = atom->get_input_term_by_type(iport_type, static_cast<uint16_t>(literal_index))) return existing;
  return atom->add_iterm(iport_type, static_cast<uint16_t>(literal_index));
}

void HSSI_MODULE::connect_cp_bonding_ports(CDB_ATOM_NODE* prev, CDB_ATOM_NODE* x, CDB_ATOM_NODE* next, const HINF_CP_BONDING_INFO* cp_bonding_info,
                                           AMM_ATOM_MOD_UTILITY* amu) {
  const HINF_CP_BONDING_PORTS& ports = cp_bonding_info->get_ports()[0];
  // Columns: 0 the output along the chain, 1 the input it feeds, 2 the output back, 3 its input.
  const std::vector<DB_OUTPUT_PORT_TYPE> col0 = {ports.oport1};
  const std::vector<DB_INPUT_PORT_TYPE> col1 = {ports.iport1};
  const std::vector<DB_OUTPUT_PORT_TYPE> col2 = {ports.oport2};
  const std::vector<DB_INPUT_PORT_TYPE> col3 = {ports.iport2};
  amu->declare_iports(x, col1);
  if (next != nullptr) amu->declare_iports(next, col1);
  amu->declare_iports(x, col3);
  if (prev != nullptr) amu->declare_iports(prev, col3);
  if (prev != nullptr) amu->connect_bus(prev, col0, x, col1);
  if (next != nullptr) {
    amu->connect_bus(x, col0, next, col1);
    amu->connect_bus(next, col2, x, col3);
  }
  if (prev != nullptr) amu->connect_bus(x, col2, prev, col3);
}

// ---------------------------------------------------------------------------------------------
// Bonded-channel and channel-location queries

int HSSI_MODULE::get_channel_location_cost(FPP_LOCATION* location, bool use_paired) {
  int id = location->id();
  if (use_paired) {
    if (FPP_LOCATION* paired = get_paired_channel_location(location)) id = paired->id();
  }
  HSSI_CP_BONDING_UTIL* util = get_cp_bonding_util_of_location(id);
  return util == nullptr ? 10000 : util->get_channel_cost(id);
}

void HSSI_MODULE::collect_non_contiguous_bonded_groups(std::vector<CDB_ATOM_NODE*>& out, FPP_SYMBOL cluster_type, DEV_ELEMENT_ENUM pcs_element,
                                                       DB_INPUT_PORT_TYPE along_iport, DB_INPUT_PORT_TYPE head_iport) {
  HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* ctrl_plane_bonding_param_util = hssi_get_util()->find_ctrl_plane_bonding_param_util(pcs_element);
  HSSI_ASSERT(ctrl_plane_bonding_param_util != NULL);
  std::unordered_set<const CDB_ATOM_NODE*> handled;
  for (FPP_CELL* pcs_cell : m_fpp_design->get_cells(m_symbol_table->lookup(pcs_element))) {
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(pcs_cell);
    if (atom == nullptr) hssi_internal_error("Expect to find a ATOM for pcs_cell", HSSI_SOURCE, __LINE__);
    if (!ctrl_plane_bonding_param_util->is_bonded(atom)) continue;
    CDB_ATOM_NODE* head = follow_bonding_chain(atom, head_iport, cluster_type, nullptr);
    if (handled.count(head) != 0) continue;
    std::vector<FPP_CELL*> group;
    follow_bonding_chain(head, along_iport, cluster_type, &group);
    HSSI_CP_BONDING_UTIL* util = find_cp_bonding_util_of_group(group);
    if (util == nullptr) continue;
    util->clear_channel_flags();
    mark_group_channels_used(group);
    const int span = util->get_used_channel_span();
    if (span != static_cast<int>(group.size())) {
      hssi_debug_printf("BONDED CHANNEL COUNT Netlist %d, Device %d", static_cast<int>(group.size()), span);
      out.push_back(head);
    }
    handled.insert(head);
  }
}

bool HSSI_MODULE::channel_location_has_master_cgb(FPP_LOCATION* channel_cluster_location) {
  HSSI_ASSERT(channel_cluster_location != NULL);
  const FPP_SYMBOL_PAIR pair = oport_enum_to_symbol(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB), DB_OPORT_TX_CGB_TO_SLAVE, 0);
  const FPP_LOCATION* tx_cgb_location = channel_cluster_location->child(pair.first);
  HSSI_ASSERT(tx_cgb_location != NULL);
  for (const FPP_CELL* cell : tx_cgb_location->get_cells()) {
    for (const FPP_LINK* link : cell->get_links(pair.second)) {
      if (link->source_cell() == cell) return true;
    }
  }
  return false;
}

void HSSI_MODULE::add_cell_location_submessage(MSG_POST* msg, FPP_CELL* channel_cell) {
  HSSI_ASSERT(channel_cell != NULL);
  FPP_CELL* cell = get_channel_io_pad_cell(channel_cell);
  if (cell == nullptr) {
    cell = channel_cell;
    HSSI_ASSERT(channel_cell->ancestor(HSSI_PCIE_HIP_X8_CLUSTER) || channel_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER));
  }
  if (cell->location() == nullptr) return;
  msg->add_msg(hssi_make_msg_cell_location(cell->user_cdesc(), cell->location()->name()));
}

void HSSI_MODULE::record_pll_refclk_sources(FPP_CELL* pll_cell, FPP_CELL* channel_cell, bool is_rx) {
  CDB_ATOM_NODE* pll_atom = PCC_MODULE::get_atom_from_fpp_cell(pll_cell);
  if (pll_atom == nullptr) return;
  // The cells that drive `cell` at the inputs of the list.
  std::vector<FPP_CELL*> sources;
  auto add_sources = [&](FPP_CELL* cell, const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& inputs) {
    // Rotatable inputs share their group's logical port: each port is searched once.
    std::vector<FPP_SYMBOL> searched;
    for (const HINF_ROTATED_IPORT& input : inputs) {
      const FPP_SYMBOL port = iport_enum_to_symbol(cell->type(), input.port_type, 0).second;
      if (std::find(searched.begin(), searched.end(), port) != searched.end()) continue;
      searched.push_back(port);
      for (const FPP_LINK* link : cell->get_links(port)) {
        if (link->destination_cell() == cell && link->destination_port() == port && link->source_cell() != cell) sources.push_back(link->source_cell());
      }
    }
  };
  auto driver_of = [](const CDB_ATOM_ITERM* in) -> CDB_ATOM_NODE* {
    if (in == nullptr || !in->is_connected() || in->is_tied() || in->get_source() == nullptr) return nullptr;
    return in->get_source()->get_atom();
  };
  if (pll_atom->get_default_dev_element() == DEV_ELEMENT_LC_PLL) {
    for (const HINF_ROTATED_IPORT& input : m_data->get_lc_pll_refclk_rotated_iports()) {
      CDB_ATOM_NODE* source = driver_of(pll_atom->get_input_term_by_type(input.port_type, 0));
      if (source == nullptr) continue;
      FPP_CELL* mux_cell = source->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX
                               ? m_fpp_design->get_cell_by_payload(source->get_id())
                               : nullptr;
      if (mux_cell != nullptr) {
        add_sources(mux_cell, m_data->get_lc_refclk_select_mux_rotated_iports());
      } else {
        const FPP_SYMBOL port = iport_enum_to_symbol(pll_cell->type(), input.port_type, 0).second;
        for (const FPP_LINK* link : pll_cell->get_links(port)) {
          if (link->destination_cell() == pll_cell && link->destination_port() == port) sources.push_back(link->source_cell());
        }
      }
    }
  } else if (pll_atom->get_default_dev_element() == DEV_ELEMENT_CDR_PLL) {
    CDB_ATOM_NODE* source = driver_of(pll_atom->get_input_term_by_type(DB_IPORT_CDR_PLL_REFCLK, 0));
    FPP_CELL* mux_cell = source != nullptr ? m_fpp_design->get_cell_by_payload(source->get_id()) : nullptr;
    if (mux_cell != nullptr) add_sources(mux_cell, m_data->get_cdr_refclk_select_mux_rotated_iports());
  }
  for (const FPP_CELL* source : sources) {
    const FPP_CELL* refclk = source != nullptr ? source->ancestor(HSSI_REFCLK_CLUSTER) : nullptr;
    if (refclk == nullptr) continue;
    (is_rx ? m_refclk_rx_clusters : m_refclk_tx_clusters)[refclk->id()].push_back(channel_cell);
  }
}

// ---------------------------------------------------------------------------------------------
// PCI Express hard IP

bool HSSI_MODULE::create_special_cells_for_pcie_hip() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_pcie_hip", debug_prefix());
  const FPP_SYMBOL hip_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP);
  // A copy: the hard-IP clusters made below are new cells.
  const std::vector<FPP_CELL*> cells = m_fpp_design->get_cells(hip_type);
  bool result = true;
  int index = 0;
  for (FPP_CELL* cell : cells) {
    HSSI_ASSERT(cell != NULL);
    if (cell->type() != hip_type) continue;
    if (result) {
      result = check_autonomous_hip_reset(cell) && create_pcie_hip_cluster(cell, index) && add_lbt_hip_requirement(cell) &&
               connect_hip_pinperstn(cell);
    }
    ++index;
  }
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_pcie_hip .. DONE", debug_prefix());
  return result;
}

bool HSSI_MODULE::check_autonomous_hip_reset(FPP_CELL* cell) {
  bool is_set = false;
  bool value = false;
  hssi_get_global_assignment_flags(ACF_AUTONOMOUS_PCIE_HIP, is_set, value);
  if (!is_set || !value) return true;
  CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  if (atom != nullptr && find_hip_reset_controller(atom) != nullptr) return true;
  MSG_POST* msg = hssi_make_msg_hssi_autonomous_hip_with_soft_hip_rst(atom != nullptr ? atom->get_string_hpath() : cell->name());
  msg->post();
  delete msg;
  return false;
}

bool HSSI_MODULE::create_pcie_hip_cluster(FPP_CELL* cell, int hip_index) {
  HSSI_ASSERT(cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP));
  const FPP_SYMBOL rx_pld = m_symbol_table->lookup(DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE);
  const FPP_SYMBOL tx_pld = m_symbol_table->lookup(DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE);
  std::vector<FPP_CELL*> rx_channels;
  std::vector<FPP_CELL*> tx_channels;
  for (int lane = 0; lane < 8; ++lane) {
    hssi_find_link_sources(cell, m_symbol_table->lookup(iport(6009 + lane)), rx_pld, m_symbol_table->lookup(oport(7801)), rx_channels);
    hssi_find_link_destinations(cell, m_symbol_table->lookup(oport(7047 + lane)), tx_pld, m_symbol_table->lookup(iport(6883)), tx_channels);
  }
  hssi_replace_cells_by_ancestors(&rx_channels, HSSI_RX_CHANNEL_CLUSTER);
  hssi_replace_cells_by_ancestors(&tx_channels, HSSI_TX_CHANNEL_CLUSTER);
  if (rx_channels.size() != tx_channels.size()) {
    hssi_internal_error(stl_sprintf("Different number of RX (%d) and TX (%d) connected to HIP", static_cast<int>(rx_channels.size()),
                                    static_cast<int>(tx_channels.size())),
                        HSSI_SOURCE, __LINE__);
  }
  FPP_SYMBOL type;
  switch (rx_channels.size()) {
    case 1: type = HSSI_PCIE_HIP_X1_CLUSTER; break;
    case 2: type = HSSI_PCIE_HIP_X2_CLUSTER; break;
    case 4: type = HSSI_PCIE_HIP_X4_CLUSTER; break;
    case 8: type = HSSI_PCIE_HIP_X8_CLUSTER; break;
    default: hssi_internal_error("Unexpected number of RX/TX connected to HIP, must be either 1/2/4/8", HSSI_SOURCE, __LINE__);
  }
  FPP_CELL* cluster = create_cell(type, stl_sprintf("%s_%d", type.text().c_str(), hip_index));
  hssi_debug_printf("%s Created %s cluster for HIP %s", debug_prefix(), type.text().c_str(), cell->cname());
  hssi_add_children_to_cluster(cluster, {cell});
  hssi_add_children_to_cluster(cluster, rx_channels);
  hssi_add_children_to_cluster(cluster, tx_channels);

  FPP_CELL* tx_channel_cluster0_cell = tx_channels.front();
  HSSI_ASSERT(tx_channel_cluster0_cell != NULL);
  std::vector<FPP_CELL*> cgbs;
  tx_channel_cluster0_cell->get_descendants(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB), cgbs);
  if (cgbs.size() != 1) hssi_internal_error("No CGB in channel", HSSI_SOURCE, __LINE__);
  FPP_CELL* master_tx_cgb_cell = type == HSSI_PCIE_HIP_X1_CLUSTER ? cgbs.front() : find_master_cgb(cgbs.front());
  HSSI_ASSERT(master_tx_cgb_cell != NULL);
  FPP_CELL* master_channel = master_tx_cgb_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
  if (master_channel == nullptr) hssi_internal_error("Master CGB is not clustered", HSSI_SOURCE, __LINE__);
  std::vector<FPP_CELL*> tx_cgb_src_cells;
  find_tx_pll_cells_of_cgb(master_tx_cgb_cell, &tx_cgb_src_cells);
  HSSI_ASSERT(tx_cgb_src_cells.size() == 1);
  FPP_CELL* pll = tx_cgb_src_cells.front();
  if (pll->type() == m_symbol_table->lookup(k_tx_pll_1902)) return true;
  if (type == HSSI_PCIE_HIP_X8_CLUSTER) {
    cluster->add_child(master_channel);
    std::vector<FPP_CELL*> rx;
    hssi_find_link_destinations(master_channel, OPORT_TX_DUPLEX_OUT, HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN, rx);
    if (rx.size() != 1) hssi_internal_error("Unable to find RX part of dummy x8 channel", HSSI_SOURCE, __LINE__);
    cluster->add_child(rx.front());
    if (pll->type() == m_symbol_table->lookup(DEV_ELEMENT_LC_PLL)) {
      cluster->add_child(pll);
    } else {
      rx.front()->add_child(pll);
    }
  } else {
    cluster->add_child(pll);
  }
  return true;
}

bool HSSI_MODULE::add_lbt_hip_requirement(FPP_CELL* cell) {
  HSSI_ASSERT(cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP));
  CDB_ATOM_NODE* pcie_hip_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  HSSI_ASSERT(pcie_hip_atom != 0 && pcie_hip_atom->is_hssi_gen3_pcie_hip());
  int lbt_mode = 0;
  if (!cga_current_interface()->get_enum_data(pcie_hip_atom, static_cast<CGA_ENUM_DATA_ENUM>(12398), &lbt_mode)) {
    hssi_internal_error("Failed getting CGA enum data for CGB atom", HSSI_SOURCE, __LINE__);
  }
  if (lbt_mode == 1) {
    cell->add_requirement(LBT_HIP, FPP_NULL, 1);
    set_lbt_reset_controller(pcie_hip_atom);
  }
  return true;
}

void HSSI_MODULE::set_lbt_reset_controller(CDB_ATOM_NODE* pcie_hip_atom) {
  HSSI_ASSERT(pcie_hip_atom != 0 && pcie_hip_atom->is_hssi_gen3_pcie_hip());
  int lbt_mode = 0;
  if (!cga_current_interface()->get_enum_data(pcie_hip_atom, static_cast<CGA_ENUM_DATA_ENUM>(12398), &lbt_mode)) {
    hssi_internal_error("Error: Unable to read PCIe HIP LBT mode parameter.", HSSI_SOURCE, __LINE__);
  }
  if (lbt_mode != 1) return;
  int protocol_mode = 3;
  if (!cga_current_interface()->get_enum_data(pcie_hip_atom, static_cast<CGA_ENUM_DATA_ENUM>(12070), &protocol_mode)) {
    hssi_internal_error("Error: Unable to read PCIe HIP protocol mode parameter.", HSSI_SOURCE, __LINE__);
  }
  if (protocol_mode >= 2) return;
  if (CDB_ATOM_NODE* controller = find_hip_reset_controller(pcie_hip_atom)) {
    get_amu()->set_enum_data(controller, static_cast<CGA_ENUM_DATA_ENUM>(637), 1);
    return;
  }
  MSG_POST* msg = hssi_make_msg_hssi_lbt_tx_pll_not_connect_to_hip_rst(pcie_hip_atom->get_string_hpath());
  msg->post();
  delete msg;
}

CDB_ATOM_NODE* HSSI_MODULE::find_hip_reset_controller(const CDB_ATOM_NODE* pcie_hip_atom) const {
  static constexpr int k_reset_outputs[] = {6994, 6995, 6996, 6997, 6998, 6999, 7000, 7001, 7002, 10384, 10382, 10383};
  auto atom_search_predicate = [](const CDB_ATOM_NODE* atom) { return atom != nullptr && atom->is_hssi_hip_reset_controller(); };
  for (int output : k_reset_outputs) {
    HSSI_ATOM_SET found;
    hssi_get_atom_destinations(pcie_hip_atom, found, oport(output), iport(5925), atom_search_predicate);
    if (!found.empty()) return *found.begin();
  }
  return nullptr;
}

bool HSSI_MODULE::connect_hip_pinperstn(FPP_CELL* cell) {
  HSSI_ASSERT(cell->type() == m_symbol_table->lookup(DEV_ELEMENT_HSSI_GEN3_PCIE_HIP));
  CDB_ATOM_NODE* pcie_hip_atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
  HSSI_ASSERT(pcie_hip_atom != 0 && pcie_hip_atom->is_hssi_gen3_pcie_hip());
  const CDB_ATOM_ITERM* perst = pcie_hip_atom->get_input_term_by_type(iport(5996), 0);
  int hard_reset_controller = 0;
  if (!cga_current_interface()->get_enum_data(pcie_hip_atom, static_cast<CGA_ENUM_DATA_ENUM>(12457), &hard_reset_controller)) {
    hssi_internal_error("Illegal state - hrdrstctrl_en", HSSI_SOURCE, __LINE__);
  }
  const std::string name = WYS_INFO::get_wysiwyg_string_name(pcie_hip_atom->get_atom_type(), PFLOW_ENV::get()->user_family());
  auto post = [&](MSG_POST* msg) {
    msg->post();
    delete msg;
    return false;
  };
  if (perst == nullptr || !perst->is_connected()) return true;
  if (perst->is_vcc() || perst->is_gnd()) {
    if (hard_reset_controller == 1) return post(hssi_make_msg_pcie_hip_hrc_mode_pinperstn_incorrectly_connected_msg(name, pcie_hip_atom->get_string_hpath()));
    return true;
  }
  const CDB_ATOM_OTERM* oterm = perst->get_source();
  HSSI_ASSERT(oterm != 0);
  const CDB_ATOM_NODE* src_atom = oterm->get_atom();
  HSSI_ASSERT(src_atom != 0);
  if (src_atom->is_io_ibuf()) {
    CDB_ATOM_NODE* pad_atom = CUT_ATOM_IO::get_pad_from_buffer(src_atom, true);
    HSSI_ASSERT(pad_atom != 0);
    FPP_CELL* pad_cell = m_fpp_design->get_cell_by_payload(pad_atom->get_id());
    HSSI_ASSERT(pad_cell != 0 && pad_cell->type() == IO_PAD);
    FPP_LINK::create(pad_cell, OPORT_PINPERSTN, cell, m_symbol_table->lookup(iport(5996)), 0);
    return true;
  }
  if (hard_reset_controller == 1) return post(hssi_make_msg_pcie_hip_hrc_mode_pinperstn_incorrectly_connected_msg(name, pcie_hip_atom->get_string_hpath()));
  return post(hssi_make_msg_pcie_hip_pinperstn_incorrectly_connected_msg(name, pcie_hip_atom->get_string_hpath()));
}

// ---------------------------------------------------------------------------------------------
// Post-placement pass: supply voltages, transmit-clock deskew, atom merging, verifications

namespace {

// The atom types of the TERMOLAV PMA RX and TX buffers.
constexpr CDB_ATOM_TYPE CDB_ATOM_TERMOLAV_HSSI_PMA_RX_BUF_ENUM = static_cast<CDB_ATOM_TYPE>(161);
constexpr CDB_ATOM_TYPE CDB_ATOM_TERMOLAV_HSSI_PMA_TX_BUF_ENUM = static_cast<CDB_ATOM_TYPE>(168);

// A supply strip during one voltage run.
struct SUPPLY_STRIP {
  FPP_LOCATION* location = nullptr;
  int region = 0;
  bool used = false;
  DEV_VOLTAGE_ENUM voltage = DEV_VOLTAGE_AUTO;
  FPP_CELL* requiring_cell = nullptr;  // the first placed cell that named the voltage
  std::vector<CDB_ATOM_NODE*> buffers;
};

int voltage_value(DEV_VOLTAGE_ENUM voltage) {
  int value = 0;
  if (!CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(voltage, &value)) {
    hssi_internal_error("CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(required_voltage, &required_voltage_value)", HSSI_SOURCE, __LINE__);
  }
  return value;
}

}  // namespace

void HSSI_MODULE::set_voltage_database_entries() {
  hssi_debug_printf("%s set_voltage_database_entries", debug_prefix());
  CUT_TERMOLAV_HSSI_PMA_UTIL* util = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util();
  CDB_CHIP_DB_ENTRY* chip = get_chip_db_entry();
  HSSI_ASSERT(chip != NULL);
  const FPP_SYMBOL tx_buf_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_BUF);
  const FPP_SYMBOL rx_buf_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_RX_BUF);
  const DYGR_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = get_block_hierarchy_info();
  for (std::size_t s = 0; s < power_supplies().size(); ++s) {
    const DEV_POWER_SUPPLY_ENUM power_supply = power_supplies()[s];
    HSSI_ASSERT(power_supply != DEV_POWER_SUPPLY_INVALID);
    std::vector<SUPPLY_STRIP> strips;
    std::unordered_map<int, std::size_t> strip_of_gid;
    for (FPP_LOCATION* power_supply_loc : m_fpp_device->get_locations(s_power_supply_symbols[s])) {
      HSSI_ASSERT(power_supply_loc != NULL);
      HSSI_ASSERT(power_supply_loc->gid() != DEV_ILLEGAL_GLOBAL_ID);
      SUPPLY_STRIP strip;
      strip.location = power_supply_loc;
      strip.region = power_supply_loc->x() != 0 ? 2 : 1;
      strip_of_gid.emplace(power_supply_loc->gid(), strips.size());
      strips.push_back(strip);
    }
    // Each location of a fed type is looked at once and handed to its strip, so that a strip sees
    // its locations in type order, then device order.
    for (FPP_SYMBOL loc_type : m_power_restricted_types) {
      HSSI_ASSERT(loc_type != FPP_NULL);
      if (!is_location_type_on_power_supply(power_supply, loc_type)) continue;
      const bool by_own_gid = loc_type != HSSI_REFCLK_CLUSTER && loc_type != HSSI_TX_CHANNEL_CLUSTER && loc_type != HSSI_RX_CHANNEL_CLUSTER;
      if (!by_own_gid && loc_type != HSSI_REFCLK_CLUSTER) continue;
      for (FPP_LOCATION* loc : m_fpp_device->get_locations(loc_type)) {
        HSSI_ASSERT(loc != NULL);
        int gid = DEV_ILLEGAL_GLOBAL_ID;
        if (by_own_gid) {
          gid = loc->gid();
        } else {
          // A reference-clock location counts by its first pad.
          const std::vector<FPP_LOCATION*> child_locs = loc->descendants(IO_PAD);
          if (!child_locs.empty()) {
            HSSI_ASSERT(child_locs.size() == 2);
            gid = child_locs.front()->gid();
          }
        }
        if (gid == DEV_ILLEGAL_GLOBAL_ID) continue;
        const auto found = strip_of_gid.find(hierarchy->find_parent(gid, DEV_ELEMENT_HSSI_STRIP));
        if (found == strip_of_gid.end() || loc->get_cells().empty()) continue;
        SUPPLY_STRIP& strip = strips[found->second];
        strip.used = true;
        for (FPP_CELL* placed_cell : loc->get_cells()) {
          HSSI_ASSERT(placed_cell != NULL);
          if (power_supply == supply(21) && (placed_cell->type() == rx_buf_type || placed_cell->type() == tx_buf_type)) {
            CDB_ATOM_NODE* placed_atom = PCC_MODULE::get_atom_from_fpp_cell(placed_cell);
            HSSI_ASSERT(placed_atom != NULL);
            if (placed_cell->type() == rx_buf_type) {
              HSSI_ASSERT(placed_atom->get_atom_type() == CDB_ATOM_TERMOLAV_HSSI_PMA_RX_BUF_ENUM);
            } else {
              HSSI_ASSERT(placed_atom->get_atom_type() == CDB_ATOM_TERMOLAV_HSSI_PMA_TX_BUF_ENUM);
            }
            strip.buffers.push_back(placed_atom);
          }
          // A channel's voltage requirement sits on its channel cluster, not on the buffer.
          const FPP_REQUIREMENT* found_requirement = nullptr;
          for (const FPP_CELL* holder = placed_cell; holder != nullptr && found_requirement == nullptr; holder = holder->parent()) {
            for (const FPP_REQUIREMENT& requirement : holder->requirements()) {
              if (requirement.name == s_power_supply_symbols[s]) {
                found_requirement = &requirement;
                break;
              }
            }
          }
          if (found_requirement != nullptr) {
            const FPP_REQUIREMENT& requirement = *found_requirement;
            const DEV_VOLTAGE_ENUM required_voltage = dstr_get_dev_voltage_enum_by_string(requirement.value.text());
            if (strip.voltage == DEV_VOLTAGE_AUTO) {
              HSSI_ASSERT(required_voltage != DEV_VOLTAGE_AUTO);
              strip.voltage = required_voltage;
              strip.requiring_cell = placed_cell;
            } else if (required_voltage != strip.voltage) {
              hssi_internal_error("Placement inconsistent with HSSI power requirements", HSSI_SOURCE, __LINE__);
            }
          }
        }
      }
    }
    // The chip database holds one voltage per supply and region: the first strip of a region that
    // names a voltage sets it, strips without one follow it, and a strip that names another is
    // reported instead of overwriting it.
    std::map<int, const SUPPLY_STRIP*> region_setter;
    for (const SUPPLY_STRIP& strip : strips) {
      if (strip.used && strip.voltage != DEV_VOLTAGE_AUTO) region_setter.emplace(strip.region, &strip);
    }
    for (SUPPLY_STRIP& strip : strips) {
      const char* region_name = strip.region == 2 ? "POWER_REGION_2" : "POWER_REGION_1";
      if (!strip.used) {
        if (is_debug()) hssi_debug_printf("%s Power supply %s <%s> OFF", debug_prefix(), strip.location->name().c_str(), region_name);
        if (is_debug()) hssi_debug_printf("%s ---------------------------", debug_prefix());
        continue;
      }
      if (is_debug()) hssi_debug_printf("%s Power supply %s <%s> ON", debug_prefix(), strip.location->name().c_str(), region_name);
      const auto setter = region_setter.find(strip.region);
      if (strip.voltage != DEV_VOLTAGE_AUTO && setter != region_setter.end() && setter->second->voltage != strip.voltage) {
        CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(strip.requiring_cell);
        MSG_POST* msg = hssi_make_msg_power_requirement_not_met(atom != nullptr ? atom->get_string_hpath() : strip.requiring_cell->name(),
                                                               astr_get_debug_string(power_supply), dstr_get_debug_string(strip.voltage));
        msg->post();
        delete msg;
        if (is_debug()) hssi_debug_printf("%s ---------------------------", debug_prefix());
        continue;
      }
      DEV_VOLTAGE_ENUM required_voltage = strip.voltage;
      if (required_voltage == DEV_VOLTAGE_AUTO && setter != region_setter.end()) required_voltage = setter->second->voltage;
      if (required_voltage == DEV_VOLTAGE_AUTO) {
        required_voltage = util->get_default_voltage_for_current_part(power_supply, strip.region);
        if (is_debug()) hssi_debug_printf("%s --> DEFAULT to %s", debug_prefix(), dstr_get_debug_string(required_voltage));
      } else if (is_debug()) {
        hssi_debug_printf("%s --> USER-SET to %s", debug_prefix(), dstr_get_debug_string(required_voltage));
      }
      for (CDB_ATOM_NODE* buffer : strip.buffers) util->set_supply_voltage_dependent_parameters(buffer, power_supply, required_voltage);
      const int required_voltage_value = voltage_value(required_voltage);
      chip->set_power_region_voltage(power_supply, strip.region, required_voltage_value);
      if (power_supply == supply(21)) chip->set_power_region_voltage(19, strip.region, required_voltage_value);
      if (is_debug()) hssi_debug_printf("%s ---------------------------", debug_prefix());
    }
  }
  hssi_debug_printf("%s set_voltage_database_entries .. DONE", debug_prefix());
}

namespace {

// Delays and deskew steps of a transceiver supply voltage class.
struct DESKEW_CLASS {
  int delay_per_ref_segment;
  int delay_per_x6_segment;
  int deskew_step;
  int max_setting;
};

DESKEW_CLASS deskew_class_of(int voltage) {
  int low = 0;
  int high = 0;
  if (!CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(static_cast<DEV_VOLTAGE_ENUM>(10), &low) ||
      !CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(static_cast<DEV_VOLTAGE_ENUM>(14), &high)) {
    hssi_internal_error("converted_voltage_enum_to_value", HSSI_SOURCE, __LINE__);
  }
  if (voltage <= low) return {117, 55, 96, 6};
  if (voltage <= high) return {91, 43, 81, 12};
  return {91, 43, 70, 12};
}

// The voltage of supply 19 written for the region; the part's default when none was written.
int transceiver_voltage(const CDB_CHIP_DB_ENTRY* chip, int region) {
  int value = 0;
  if (chip != nullptr && chip->get_power_region_voltage(19, region, &value)) return value;
  const DEV_VOLTAGE_ENUM fallback = CUT_TERMOLAV_HSSI_PMA_UTIL::get_util()->get_default_voltage_for_current_part(supply(21), region);
  return CUT_VOLTAGE_UTIL::get_int_voltage_from_dev_enum(fallback, &value) ? value : 0;
}

// The links that enter the cell, or a cell inside it, at the port (the stand-in keeps links on
// the member cells of a cluster).
std::vector<FPP_LINK*> links_entering(FPP_CELL* cell, FPP_SYMBOL port) {
  std::vector<FPP_LINK*> out;
  std::vector<FPP_CELL*> members;
  cell->get_descendants(FPP_NULL, members);
  for (FPP_CELL* member : members) {
    for (FPP_LINK* link : member->get_links(port)) {
      if (link->destination_cell() == member && link->destination_port() == port) out.push_back(link);
    }
  }
  return out;
}

const char* const k_ref_iqclk = "REF_IQCLK_RE";
const char* const k_ffpll_ref_iqclk = "FFPLL_REF_IQCLK_RE";
const char* const k_x6_up_in = "HFCLKP_X6_UP_IN";
const char* const k_x6_dn_in = "HFCLKP_X6_DN_IN";
constexpr DEV_ELEMENT_ENUM k_refclk_re_element = element(827);

}  // namespace

void HSSI_MODULE::compute_clk_divtx_deskew() {
  if (is_debug()) hssi_debug_printf("%s compute_clk_divtx_deskew", debug_prefix());
  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  std::vector<int> delays;
  for (const std::vector<FPP_CELL*>* group : m_bonded_groups) {
    if (group == nullptr || group->empty()) continue;
    delays.assign(group->size(), 0);
    bool fed_back = false;
    bool several_plls = false;
    if (group->front()->type() != HSSI_TX_CHANNEL_CLUSTER) continue;
    for (std::size_t i = 0; i < group->size(); ++i) {
      std::vector<FPP_CELL*> cells;
      (*group)[i]->get_descendants(cgb_type, cells);
      HSSI_ASSERT(cells.size() == 1);
      FPP_CELL* slave_cgb_cell = cells.front();
      // A CGB that a PLL drives directly is the group's master: it is its own master CGB.
      std::vector<FPP_CELL*> masters;
      hssi_find_link_sources(slave_cgb_cell, cgb_clkcdr_iport(), cgb_type, m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE), masters);
      std::vector<FPP_CELL*> plls;
      if (masters.empty()) find_tx_pll_sources_of_cell(slave_cgb_cell, plls);
      FPP_CELL* master_cgb_cell = masters.size() == 1 ? masters.front() : (masters.empty() && !plls.empty() ? slave_cgb_cell : nullptr);
      HSSI_ASSERT(master_cgb_cell != NULL);
      std::vector<FPP_CELL*> tx_pll_cell_list;
      find_tx_pll_cells_of_cgb(master_cgb_cell, &tx_pll_cell_list);
      HSSI_ASSERT(tx_pll_cell_list.size() > 0);
      if (tx_pll_cell_list.size() > 1) several_plls = true;
      bool is_fed_back = false;
      delays[i] = estimate_tx_clock_delay(&is_fed_back, tx_pll_cell_list.front(), master_cgb_cell, slave_cgb_cell);
      if (is_fed_back) fed_back = true;
    }
    if (!fed_back || several_plls) continue;
    const int slowest = *std::max_element(delays.begin(), delays.end());
    for (std::size_t i = 0; i < group->size(); ++i) {
      const int skew = slowest - delays[i];
      if (is_debug()) hssi_debug_printf("%s %s has skew of %d", debug_prefix(), (*group)[i]->name().c_str(), skew);
      if (skew >= 0) set_clk_divtx_deskew((*group)[i], skew);
    }
  }
  if (is_debug()) hssi_debug_printf("%s compute_clk_divtx_deskew .. DONE", debug_prefix());
}

int HSSI_MODULE::estimate_tx_clock_delay(bool* fed_back, FPP_CELL* tx_pll_cell, FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell) {
  if (tx_pll_cell == nullptr || master_cgb_cell == nullptr || slave_cgb_cell == nullptr) {
    hssi_internal_error("tx_pll_cell != NULL && master_cgb_cell != NULL && slave_cgb_cell != NULL", HSSI_SOURCE, __LINE__);
  }
  *fed_back = false;
  const int region = get_power_region_of_location(master_cgb_cell->location(), supply(19));
  if (region == 0) return 0;
  const DESKEW_CLASS delays = deskew_class_of(transceiver_voltage(get_chip_db_entry(), region));
  FPP_SYMBOL refclk_port = FPP_NULL;
  FPP_SYMBOL feedback_port = FPP_NULL;
  if (tx_pll_cell->type() == CDR_PLL_MUX_CLUSTER) {
    refclk_port = m_symbol_table->lookup_logical_iport(m_data->get_cdr_refclk_select_mux_rotated_iports());
    feedback_port = element_iport_to_symbol(DEV_ELEMENT_CDR_PLL, iport(3169), 0).second;
  } else if (tx_pll_cell->type() == m_symbol_table->lookup(DEV_ELEMENT_LC_PLL)) {
    refclk_port = m_symbol_table->lookup_logical_iport(m_data->get_lc_refclk_select_mux_rotated_iports());
    feedback_port = element_iport_to_symbol(DEV_ELEMENT_LC_PLL, iport(5432), 0).second;
  }
  int ref_part = 0;
  if (refclk_port != FPP_NULL) {
    *fed_back = !links_entering(tx_pll_cell, feedback_port).empty();
    const FPP_CELL* channel = slave_cgb_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
    for (const FPP_LINK* link : links_entering(tx_pll_cell, refclk_port)) {
      const std::vector<FPP_RR_NODE*>& route = fpp_get_route(link);
      const int g = count_route_segments(route, k_refclk_re_element, k_ref_iqclk);
      const int h = count_route_segments(route, k_refclk_re_element, k_ffpll_ref_iqclk);
      // A route over both kinds of segment counts them all: its delay is still their sum.
      ref_part = (g + h) * delays.delay_per_ref_segment;
      if (is_debug()) {
        hssi_debug_printf("%s %s with PLL %s uses %d ref_iqclk segments and %d ffpll_ref_iqclk segments, total estimated delay is %d",
                          debug_prefix(), channel != nullptr ? channel->name().c_str() : "", tx_pll_cell->name().c_str(), g, h, ref_part);
      }
    }
  }
  return ref_part + estimate_x6_delay(master_cgb_cell, slave_cgb_cell, delays.delay_per_x6_segment);
}

int HSSI_MODULE::estimate_x6_delay(FPP_CELL* master_cgb_cell, FPP_CELL* slave_cgb_cell, int delay_per_x6_segment) {
  if (master_cgb_cell == nullptr || slave_cgb_cell == nullptr) {
    hssi_internal_error("master_cgb_cell != NULL && slave_cgb_cell != NULL", HSSI_SOURCE, __LINE__);
    return 0;
  }
  const FPP_SYMBOL to_slave = m_symbol_table->lookup(DB_OPORT_TX_CGB_TO_SLAVE);
  const FPP_CELL* channel = slave_cgb_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
  int delay = 0;
  for (const FPP_LINK* link : master_cgb_cell->get_links(to_slave)) {
    if (link->source_cell() != master_cgb_cell || link->source_port() != to_slave || link->destination_cell() != slave_cgb_cell) continue;
    const std::vector<FPP_RR_NODE*>& route = fpp_get_route(link);
    const int u = count_route_segments(route, k_refclk_re_element, k_x6_up_in);
    const int d = count_route_segments(route, k_refclk_re_element, k_x6_dn_in);
    delay += (u + d) * delay_per_x6_segment;
    if (is_debug()) {
      hssi_debug_printf("%s %s uses %d x6 up in segments and %d x6 dn in segments from the master CGB, total estimated delay is %d",
                        debug_prefix(), channel != nullptr ? channel->name().c_str() : "", u, d, delay);
    }
  }
  return delay;
}

int HSSI_MODULE::count_route_segments(const std::vector<FPP_RR_NODE*>& route, DEV_ELEMENT_ENUM dev_element, const char* re_type_name) const {
  if (re_type_name == nullptr) hssi_internal_error("re_type_name != NULL", HSSI_SOURCE, __LINE__);
  const DYGR_DIE_INFO* die = get_dygr_die_info();
  const DYGR_ROUTE_INFO* route_info = die != nullptr ? die->get_route_info() : nullptr;
  if (route_info == nullptr) return 0;
  int count = 0;
  for (const FPP_RR_NODE* node : route) {
    const int gid = PCC_MODULE::get_gid_from_fpp_rr_node(node);
    if (gid == FPP_NO_GID || gid == DEV_ILLEGAL_GLOBAL_ID) continue;
    const DYGR_ROUTE_RECORD record = route_info->get_route_record(gid);
    if (!record || route_info->get_blc_element(record.get_element_type()) != dev_element) continue;
    std::string name = route_info->get_blc_identifiers(record.get_element_type(), record.get_index());
    const std::size_t bracket = name.find('[');
    if (bracket != std::string::npos) name.resize(bracket);
    if (gen_stricmp(name.c_str(), re_type_name) == 0) ++count;
  }
  return count;
}

void HSSI_MODULE::set_clk_divtx_deskew(FPP_CELL* channel_cell, int skew) {
  FPP_CELL* ser_cell = find_unique_descendant_of_element(channel_cell, DEV_ELEMENT_HSSI_PMA_TX_SER);
  CDB_ATOM_NODE* ser_atom = PCC_MODULE::get_atom_from_fpp_cell(ser_cell);
  if (ser_atom == nullptr) return;
  FPP_CELL* slave_cgb_cell = channel_cell->descendant(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB));
  if (slave_cgb_cell == nullptr) hssi_internal_error("slave_cgb_cell != NULL", HSSI_SOURCE, __LINE__);
  const int region = get_power_region_of_location(slave_cgb_cell->location(), supply(19));
  if (region == 0) return;
  const DESKEW_CLASS deskew = deskew_class_of(transceiver_voltage(get_chip_db_entry(), region));
  const int setting = std::min((skew + deskew.deskew_step / 2) / deskew.deskew_step, deskew.max_setting);
  get_amu()->set_int_data(ser_atom, static_cast<CGA_INT_DATA_ENUM>(523), setting);
  if (is_debug()) hssi_debug_printf("%s %s has clk_divtx_deskew setting of %d", debug_prefix(), channel_cell->name().c_str(), setting);
}

namespace {
int s_merge_dump_counter = 0;  // numbers the netlist dumps around the merges, process-wide

constexpr int k_cgb_mode_parameter = 5023;
constexpr int k_cgb_copied_parameters[] = {5027, 5028, 5029, 5030, 5031, 5032, 5033, 5034};
constexpr DB_OUTPUT_PORT_TYPE k_ser_to_pll_reference = oport(7787);
}  // namespace

void HSSI_MODULE::merge_hssi_atoms() {
  static const bool dump_netlist = cfg_is_on("ftv_module_hssi_merge_dump_netlist", false);
  CUT_TERMOLAV_HSSI_MERGE_LEGALITY checker;
  PCC_LOGDB_MERGE_LOG logdb_log;
  HSSI_RECONFIG_MERGE_LOG reconfig_log;
  PCC_MERGE_LOG_GROUP log_group;
  log_group.add_log(&logdb_log);
  log_group.add_log(&reconfig_log);
  if (dump_netlist) dump_atom_netlist("hssi_before_merge_atoms", ++s_merge_dump_counter);
  copy_master_cgb_settings();
  reconnect_pll_reference_inputs(CDR_PLL_CHANNEL_CLUSTER, DEV_ELEMENT_CDR_PLL, iport(3169));
  reconnect_pll_reference_inputs(LC_PLL_CHANNEL_CLUSTER, DEV_ELEMENT_LC_PLL, iport(5432));
  for (DEV_ELEMENT_ENUM mergeable : m_data->get_mergeable_elements()) {
    // Serializers that share a block stay apart.
    if (mergeable == DEV_ELEMENT_HSSI_PMA_TX_SER) continue;
    const FPP_SYMBOL location_symbol = m_symbol_table->lookup(mergeable);
    if (location_symbol == FPP_NULL) hssi_internal_error("location_symbol != FPP_NULL", HSSI_SOURCE, __LINE__);
    merge_atoms_with_custom_checker(location_symbol, &checker, &log_group, nullptr, mergeable == DEV_ELEMENT_HSSI_FXMM_INTERFACE);
  }
  if (dump_netlist) dump_atom_netlist("hssi_after_merge_atoms", ++s_merge_dump_counter);
}

void HSSI_MODULE::copy_master_cgb_settings() {
  const CGA_INTERFACE* cga = cga_current_interface();
  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  for (FPP_LOCATION* location : m_fpp_device->get_locations(m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB))) {
    const std::vector<FPP_CELL*>& cells = location->get_cells();
    if (cells.size() < 2) continue;
    FPP_CELL* master = nullptr;
    for (FPP_CELL* cell : cells) {
      if (cell->ancestor(CDR_PLL_CHANNEL_CLUSTER) != nullptr || cell->ancestor(LC_PLL_CHANNEL_CLUSTER) != nullptr || is_cgb_fed_by_pll_1902(cell)) {
        master = cell;
        break;
      }
    }
    if (master == nullptr) continue;
    CDB_ATOM_NODE* master_atom = PCC_MODULE::get_atom_from_fpp_cell(master);
    if (master_atom == nullptr) hssi_internal_error("master_atom != NULL", HSSI_SOURCE, __LINE__);
    for (FPP_CELL* cell : cells) {
      if (cell == master || cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) == nullptr) continue;
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
      if (atom == nullptr) hssi_internal_error("atom != NULL", HSSI_SOURCE, __LINE__);
      int value = 0;
      if (cga->get_enum_data(master_atom, static_cast<CGA_ENUM_DATA_ENUM>(k_cgb_mode_parameter), &value)) {
        amu->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(k_cgb_mode_parameter), value);
      }
      for (const HINF_ROTATED_IPORT& entry : m_data->get_tx_cgb_clkcdr_rotated_iports()) {
        const CDB_ATOM_ITERM* master_term = master_atom->get_input_term_by_type(entry.port_type, entry.index);
        CDB_ATOM_OTERM* source = master_term != nullptr ? master_term->get_source() : nullptr;
        if (source == nullptr) continue;
        if (entry.index != 0) hssi_internal_error("iport_info_iter->m_info.m_index == 0", HSSI_SOURCE, __LINE__);
        if (CDB_ATOM_ITERM* own = atom->get_input_term_by_type(entry.port_type, 0)) amu->release_iterm(own);
        amu->connect(source, atom, entry.port_type, 0);
        HSSI_LOGICAL_PHYSICAL_MAPPING::get()->copy_port_mapping_from_master(master_atom->get_id(), atom->get_id(), entry.port_type);
      }
      for (int parameter : k_cgb_copied_parameters) {
        if (cga->get_enum_data(master_atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), &value)) {
          amu->set_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(parameter), value);
        }
      }
    }
  }
}

void HSSI_MODULE::reconnect_pll_reference_inputs(FPP_SYMBOL cluster_type, DEV_ELEMENT_ENUM pll_element, DB_INPUT_PORT_TYPE iport_type) {
  const FPP_SYMBOL ser_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_SER);
  AMM_ATOM_MOD_UTILITY* amu = get_amu();
  for (FPP_CELL* cell : m_fpp_design->get_cells(cluster_type)) {
    if (cell->location() == nullptr) continue;
    FPP_CELL* pll_cell = cell->descendant(m_symbol_table->lookup(pll_element));
    CDB_ATOM_NODE* pll_atom = pll_cell != nullptr ? PCC_MODULE::get_atom_from_fpp_cell(pll_cell) : nullptr;
    CDB_ATOM_ITERM* term = pll_atom != nullptr ? pll_atom->get_input_term_by_type(iport_type, 0) : nullptr;
    if (term == nullptr) continue;
    const CDB_ATOM_OTERM* old_source = term->get_source();
    if (old_source == nullptr || old_source->get_port_type() != k_ser_to_pll_reference ||
        WYS_INFO::get_default_dev_element(old_source->get_atom()->get_atom_type()) != DEV_ELEMENT_HSSI_PMA_TX_SER) {
      continue;
    }
    const std::vector<FPP_LOCATION*> ser_locations = cell->location()->descendants(ser_type);
    if (ser_locations.empty()) continue;
    for (FPP_CELL* ser_cell : ser_locations.front()->get_cells()) {
      CDB_ATOM_NODE* ser_atom = PCC_MODULE::get_atom_from_fpp_cell(ser_cell);
      if (ser_atom == nullptr) continue;
      if (ser_atom != old_source->get_atom()) {
        // A serializer without the output gets it made, as the reference must come from it.
        CDB_ATOM_OTERM* new_source = ser_atom->get_output_term_by_type(old_source->get_port_type(), old_source->get_literal_index());
        if (new_source == nullptr) new_source = amu->create_oterm(ser_atom, old_source->get_port_type(), old_source->get_literal_index());
        if (new_source == nullptr) hssi_internal_error("TX serializer output for the PLL reference cannot be made", HSSI_SOURCE, __LINE__);
        amu->connect(new_source, term);
      }
      break;
    }
  }
}

bool HSSI_MODULE::check_rx_pin_as_refclk_assignments() {
  static const bool ignore_errors = cfg_is_on("hssi_module_ignore_rx_pin_as_refclk_errors", false);
  if (ignore_errors) return true;
  bool result = true;
  bool found = false;
  std::vector<std::string> pad_names;
  const FPP_SYMBOL negative_pad = FPP_SYMBOL::use("NEGATIVE_PAD");
  for (FPP_CELL* cluster : m_fpp_design->get_cells(HSSI_REFCLK_CLUSTER)) {
    if (cluster == nullptr) continue;
    std::vector<FPP_CELL*> pads;
    cluster->get_descendants(IO_PAD, pads);
    for (FPP_CELL* io_pad_cell : pads) {
      HSSI_ASSERT(io_pad_cell != NULL);
      if (io_pad_cell->has_requirement(negative_pad) || io_pad_cell->location() == nullptr ||
          m_rx_pin_refclk_pad_ids.count(io_pad_cell->location()->gid()) == 0) {
        continue;
      }
      found = true;
      CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(io_pad_cell);
      if (atom == nullptr) hssi_internal_error("IO_PAD Cell with no IO_PAD atom", HSSI_SOURCE, __LINE__);
      const bool assigned = HDB_OPTION::generic_placement_resolution(atom->get_instance_name(), ACF_LOCATION, false, 1) != nullptr;
      const std::string name = atom->get_instance_name()->get_short_hpath();
      pad_names.push_back(name);
      if (assigned) {
        hssi_debug_printf("INFO: Found location assignment for RX Pin %s as REFCLK.", name.c_str());
      } else {
        hssi_debug_printf("ERROR: Failed to find location assignment for RX Pin as REFCLK.");
        MSG_POST* msg = hssi_make_msg_hssi_rx_pin_as_refclk_without_loc_assignment_msg(name);
        msg->post();
        delete msg;
        result = false;
      }
    }
  }
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DEV_PART_ENUM part = device != nullptr && device->get_part_info() != nullptr ? device->get_part_info()->get_part() : DEV_PART_GENERIC;
  if (found && part != DEV_PART_GENERIC && DEV_PART_MANAGER::test_part_trait_of(part, DEV_PART_TRAIT_ENGINEERING_SAMPLE) &&
      !cfg_is_on("ftv_hssi_rx_pin_as_refclk_for_es", false)) {
    for (const std::string& name : pad_names) {
      hssi_debug_printf("ERROR: RX Pin as REFCLK is not supported for ES devices.");
      MSG_POST* msg = hssi_make_msg_hssi_rx_pin_as_refclk_is_not_supported_for_es_devices_msg(name);
      msg->post();
      delete msg;
      result = false;
    }
  }
  return result;
}

bool HSSI_MODULE::verify_rotated_port_parameters() {
  static const bool verify = cfg_is_on("ftv_hssi_verify_logical_to_physical_mapping", true);
  if (!verify) return true;
  const FPP_SYMBOL cdr_mux = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX);
  const FPP_SYMBOL lc_mux = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX);
  const FPP_SYMBOL cgb = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  bool result = true;
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    HSSI_ASSERT(cell != NULL);
    if (cell->type() != cdr_mux && cell->type() != lc_mux && cell->type() != cgb) continue;
    const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (atom == nullptr) continue;
    // Every atom counts: a later atom that passes does not hide one that failed.
    if (!HSSI_LOGICAL_PHYSICAL_MAPPING::get()->verify_logical_to_physical_mapping(atom)) result = false;
  }
  return result;
}

bool HSSI_MODULE::are_channel_cells_placed() {
  const FPP_SYMBOL channel_type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element(1905));
  if (channel_type == FPP_NULL) return true;
  for (const FPP_CELL* cell : m_fpp_design->get_cells(channel_type)) {
    if (cell->location() == nullptr) return false;
  }
  return true;
}

bool HSSI_MODULE::post_process_legal_placement() {
  static const bool fixup_cp_bonding = cfg_is_on("ftv_module_hssi_enable_fixup_netlist_for_control_plane_bonding", true);
  static const bool compute_deskew = cfg_is_on("ftv_module_hssi_compute_clk_divtx_deskew", true);
  const bool all_cells_placed = are_all_cells_placed();
  HSSI_LEGALITY_CHECKER* checker = get_legality_checker();
  // A placement that left transceiver cells out cannot be written into the netlist: the pass does
  // none of its work and does not answer success.
  bool result = false;
  if (all_cells_placed && are_channel_cells_placed()) {
    GEN_PROFILER profiler("HSSI_MODULE::post_process_legal_placement");
    hssi_debug_printf("%s post_process_legal_placement", debug_prefix());
    HSSI_PORT_ROTATOR* rotator = hssi_new<HSSI_PORT_ROTATOR>(HSSI_SOURCE);
    hssi_debug_printf(" FTV_PORT_ROTATOR constructor...");
    HSSI_PORT_ROTATION* rotation = rotator->get_port_rotation(this, PFLOW_ENV::get()->user_family());
    rotation->fixup_netlist_for_clock_input_rotation();
    rotation->fixup_netlist_for_output_port_rotation();
    // The control-plane bonding fix-up ends with the dummy channels and the contiguity check.
    bool ok = true;
    if (fixup_cp_bonding) ok = rotation->fixup_netlist_for_control_plane_bonding();
    const bool fxmm_sources_placed = rotation->are_fxmm_interface_sources_placed();
    if (fxmm_sources_placed) rotation->fixup_fxmm_interface();
    if (cfg_is_on("ftv_module_hssi_enable_power_restrictions", true)) set_voltage_database_entries();
    if (ok && compute_deskew) compute_clk_divtx_deskew();
    if (m_enable_merging && fxmm_sources_placed) {
      merge_hssi_atoms();
      if (HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op()) {
        const bool worked = op->work();
        HSSI_RECONFIG_OP::destroy();
        ok = ok && worked;
      }
    }
    bool iqtxrx_ok = ok;
    if (ok && m_enable_builder_iqtxrx_pclk) {
      iqtxrx_ok = hssi_builder_iqtxrx_pclk_write_constraints(m_builder_iqtxrx_pclk, m_fpp_device.get(), m_fpp_design.get(), this);
    }
    checker->check_lc_pll_production_locations(this, m_fpp_device.get(), m_fpp_design.get(), m_symbol_table);
    if (iqtxrx_ok && checker->check_es_triplet_routing(this, m_fpp_device.get(), m_fpp_design.get(), m_symbol_table)) {
      result = verify_rotated_port_parameters();
      if (result) result = check_rx_pin_as_refclk_assignments();
    }
    hssi_delete(rotation);
    hssi_delete(rotator);
  }
  get_legality_checker()->check_coreclk_connections();
  hssi_debug_printf("%s post_process_legal_placement .. DONE", debug_prefix());
  return result;
}

// ---------------------------------------------------------------------------------------------
// Dummy channels and bonded-channel contiguity

uint32_t HSSI_MODULE::s_insert_dummy_channels_runs = 0;
uint32_t HSSI_MODULE::s_check_contiguity_runs = 0;

bool HSSI_MODULE::is_pll_channel_fed_by_tx_serializer(FPP_CELL* master_cgb) {
  FPP_CELL* pll = nullptr;
  DB_INPUT_PORT_TYPE feedback_in = DB_MAX_INPUT_PORT_TYPE;
  if (FPP_CELL* cluster = master_cgb->ancestor(CDR_PLL_CHANNEL_CLUSTER)) {
    pll = cluster->descendant(m_symbol_table->lookup(DEV_ELEMENT_CDR_PLL));
    feedback_in = DB_IPORT_CDR_PLL_FBCLK;
  } else if (FPP_CELL* lc_cluster = master_cgb->ancestor(LC_PLL_CHANNEL_CLUSTER)) {
    pll = lc_cluster->descendant(m_symbol_table->lookup(DEV_ELEMENT_LC_PLL));
    feedback_in = DB_IPORT_LC_PLL_FBCLK;
  }
  if (pll == nullptr) return false;
  std::vector<FPP_CELL*> serializers;
  hssi_find_link_sources(pll, m_symbol_table->lookup(feedback_in), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_SER),
                         m_symbol_table->lookup(DB_OPORT_TX_SER_FBCLK), serializers);
  return !serializers.empty();
}

void HSSI_MODULE::insert_dummy_channels(bool* inserted) {
  if (!cfg_is_on("ftv_module_hssi_allow_dummy_channel_insertion", true)) return;
  const bool dump_netlist = cfg_is_on("ftv_module_hssi_insert_dummy_channels_dump_netlist", false);
  const int run = static_cast<int>(++s_insert_dummy_channels_runs);
  hssi_debug_printf("%s insert_dummy_channels begin(%d)", debug_prefix(), run);
  if (dump_netlist) dump_atom_netlist("hssi_before_insert_dummy_channels", run);

  const FPP_SYMBOL cgb_type = m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
  int num_inserted = 0;
  std::vector<FPP_LOCATION*> cgb_locations;
  std::vector<FPP_CELL*> slaves;
  for (FPP_LOCATION* location : m_fpp_device->get_locations(cgb_type)) {
    cgb_locations.clear();
    location->get_descendants(cgb_type, cgb_locations);
    if (cgb_locations.size() != 1) hssi_internal_error("Expect only one DEV_ELEMENT_HSSI_PMA_TX_CGB in a *_PLL_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    FPP_LOCATION* tx_cgb_location = cgb_locations.front();
    const std::vector<FPP_CELL*> cells = tx_cgb_location->get_cells();
    if (cells.empty()) continue;

    FPP_CELL* master_cell = nullptr;
    CDB_ATOM_NODE* master_atom = nullptr;
    int pll_channel_cgbs = 0;
    int channel_cgbs = 0;
    for (FPP_CELL* cell : cells) {
      if (cell->ancestor(CDR_PLL_CHANNEL_CLUSTER) != nullptr || cell->ancestor(LC_PLL_CHANNEL_CLUSTER) != nullptr) {
        ++pll_channel_cgbs;
        CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
        if (master_atom == nullptr && atom != nullptr) {
          master_cell = cell;
          master_atom = atom;
        }
      } else if (cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) != nullptr) {
        ++channel_cgbs;
      } else if (!is_cgb_fed_by_pll_1902(cell)) {
        hssi_internal_error("Expect CGB cell to have ancestor of type [CDR_PLL_CHANNEL_CLUSTER, LC_PLL_CHANNEL_CLUSTER, HSSI_TX_CHANNEL_CLUSTER]",
                            HSSI_SOURCE, __LINE__);
      }
    }
    // Nothing to do without a PLL channel's CGB, or when a data channel shares its channel.
    if (pll_channel_cgbs == 0 || channel_cgbs > 0) continue;

    const FPP_BBOX region(tx_cgb_location->x(), tx_cgb_location->y(), tx_cgb_location->x(), tx_cgb_location->y());
    FPP_CELL* slave_above = nullptr;
    FPP_CELL* slave_below = nullptr;
    int best_above = 2147483646;
    int best_below = -2147483646;
    for (FPP_CELL* cell : cells) {
      const FPP_LOCATION* master_location = cell->location();
      if (master_location == nullptr ||
          FPP_BBOX(master_location->x(), master_location->y(), master_location->x(), master_location->y()) != region) {
        hssi_internal_error("Expect master CGB to have the same location data", HSSI_SOURCE, __LINE__);
      }
      slaves.clear();
      find_slave_cgbs(cell, slaves);
      if (slaves.empty()) hssi_internal_error("Expect master CGB cell to have at least one slave CGB", HSSI_SOURCE, __LINE__);
      for (FPP_CELL* slave : slaves) {
        if (slave == cell) continue;
        if (slave->ancestor(HSSI_TX_CHANNEL_CLUSTER) == nullptr) {
          hssi_internal_error("Expect slave CGB to have a HSSI_TX_CHANNEL_CLUSTER ancestor", HSSI_SOURCE, __LINE__);
        }
        const FPP_LOCATION* slave_location = slave->location();
        HSSI_ASSERT(slave_location != NULL);
        if (slave_location->x() != master_location->x()) {
          hssi_internal_error("Expect master and slave CGB to be on the same side of the FPGA", HSSI_SOURCE, __LINE__);
        }
        const int d = slave_location->y() - master_location->y();
        if (d == 0) {
          hssi_internal_error("Do not expected master and slave CGB to be colocated at this point in the flow", HSSI_SOURCE, __LINE__);
        }
        if (d >= 1 && d < best_above) {
          best_above = d;
          slave_above = slave;
        } else if (d < 0 && d > best_below) {
          best_below = d;
          slave_below = slave;
        }
      }
    }
    if (slave_above == nullptr && slave_below == nullptr) {
      hssi_internal_error("Expect master CGB cell to have a slave CGB in a separate channel", HSSI_SOURCE, __LINE__);
    }
    // Slaves on one side only: the master's channel needs a data channel only when its PLL takes
    // its feedback from a TX serializer.
    if ((slave_above == nullptr || slave_below == nullptr) && (master_cell == nullptr || !is_pll_channel_fed_by_tx_serializer(master_cell))) {
      continue;
    }
    FPP_CELL* channel_above = slave_above != nullptr ? slave_above->ancestor(HSSI_TX_CHANNEL_CLUSTER) : nullptr;
    FPP_CELL* channel_below = slave_below != nullptr ? slave_below->ancestor(HSSI_TX_CHANNEL_CLUSTER) : nullptr;
    if (channel_above == nullptr && channel_below == nullptr) {
      hssi_internal_error("Expect master CGB to have a slave CGB in a HSSI_TX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
    }
    if (master_atom != nullptr && CUT_TERMOLAV_HSSI_PMA_UTIL::is_tx_cgb_bonded_mode(master_atom)) {
      const CDB_ATOM_NODE* copy = duplicate_tx_channel_cluster(master_atom, region, channel_above, channel_below);
      pcc_record_dummy_channel({copy->get_string_hpath(), master_atom->get_string_hpath()});
      ++num_inserted;
    }
  }
  hssi_debug_printf("%s insert_dummy_channels end(%d) inserted %d channels", debug_prefix(), run, num_inserted);
  if (num_inserted > 0) {
    *inserted = true;
    if (dump_netlist) dump_atom_netlist("hssi_after_insert_dummy_channels", run);
  }
}

bool HSSI_MODULE::check_contiguity_of_bonded_channels() {
  if (cfg_is_on("ftv_module_hssi_allow_non_contiguous_bonded_channels", false)) return true;
  const int run = static_cast<int>(++s_check_contiguity_runs);
  hssi_debug_printf("%s check_contiguity_of_bonded_channels begin (%d)", debug_prefix(), run);
  std::vector<CDB_ATOM_NODE*> discontiguous;
  for (DEV_ELEMENT_ENUM element : {DEV_ELEMENT_HSSI_8G_TX_PCS, DEV_ELEMENT_HSSI_10G_TX_PCS}) {
    const HINF_CP_BONDING_INFO* cp_bonding_info = m_data->find_cp_bonding_info(element);
    HSSI_ASSERT(cp_bonding_info != NULL);
    const HINF_CONST_ARRAY_WRAPPER<HINF_CP_BONDING_PORTS> ports = cp_bonding_info->get_ports();
    if (ports.size() == 0) hssi_internal_error("m_size > 0", HSSI_SOURCE, __LINE__);
    collect_non_contiguous_bonded_groups(discontiguous, m_symbol_table->lookup(cp_bonding_info->get_cluster_type()), element, ports[0].iport1,
                                         ports[0].iport2);
  }
  if (!discontiguous.empty()) {
    MSG_POST* msg = hssi_make_msg_enforce_contiguity_of_bonded_channels();
    for (CDB_ATOM_NODE* atom : discontiguous) {
      FPP_CELL* atom_cell = m_fpp_design->get_cell_by_payload(atom->get_id());
      HSSI_ASSERT(atom_cell != NULL);
      FPP_CELL* channel = atom_cell->ancestor(HSSI_TX_CHANNEL_CLUSTER);
      HSSI_ASSERT(channel != NULL);
      // A dummy channel has no pad: its channel cell names it.
      FPP_CELL* pad = get_channel_io_pad_cell(channel);
      msg->add_msg(hssi_make_msg_representative_atom_in_discontiguous_bonded_channel_group(pad != nullptr ? pad->name() : channel->name()));
    }
    msg->post();
    delete msg;
  }
  hssi_debug_printf("%s check_contiguity_of_bonded_channels end (%d)", debug_prefix(), run);
  return discontiguous.empty();
}
