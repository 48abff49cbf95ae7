#include "periph/hssi/hssi_module.h"

#include "host/base/cfg.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module"

namespace {

constexpr const char* k_debug_prefix = "HSSI_MODULE ::";

// The power supplies whose symbols s_power_supply_symbols holds, in order.
constexpr DEV_POWER_SUPPLY_ENUM k_power_supplies[] = {
    static_cast<DEV_POWER_SUPPLY_ENUM>(18), static_cast<DEV_POWER_SUPPLY_ENUM>(9), static_cast<DEV_POWER_SUPPLY_ENUM>(23),
    static_cast<DEV_POWER_SUPPLY_ENUM>(22), static_cast<DEV_POWER_SUPPLY_ENUM>(21)};

}  // namespace

std::array<FPP_SYMBOL, 5> HSSI_MODULE::s_power_supply_symbols{};

HSSI_MODULE::HSSI_MODULE()
    : m_enable_merging(cfg_is_on("ftv_module_hssi_enable_merging", true)),
      m_enable_pma_aux_duplication(cfg_is_on("ftv_module_hssi_enable_hssi_pma_aux_duplication", true)),
      m_enable_builder_iqtxrx_pclk(cfg_is_on("ftv_module_hssi_enable_builder_iqtxrx_pclk", true)) {
  hssi_debug_printf("%s constructor", k_debug_prefix);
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
    s_power_supply_symbols[i] = FPP_SYMBOL::create(astr_get_debug_string(k_power_supplies[i]));
  }

  m_power_restricted_types.clear();
  for (DEV_ELEMENT_ENUM element : {DEV_ELEMENT_HSSI_PMA_TX_BUF, DEV_ELEMENT_HSSI_PMA_RX_BUF, DEV_ELEMENT_CDR_PLL,
                                   DEV_ELEMENT_LC_PLL, DEV_ELEMENT_HSSI_GEN3_PCIE_HIP}) {
    m_power_restricted_types.push_back(PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element));
  }
  m_power_restricted_types.push_back(HSSI_REFCLK_CLUSTER);
  m_power_restricted_types.push_back(HSSI_TX_CHANNEL_CLUSTER);
  m_power_restricted_types.push_back(HSSI_RX_CHANNEL_CLUSTER);

  m_num_refclk_locations = INT_MAX;
  hssi_debug_printf("%s constructor .. DONE", k_debug_prefix);
}

HSSI_MODULE::~HSSI_MODULE() {
  m_power_restricted_types.clear();
  hssi_destroy_util();
}

const std::string& HSSI_MODULE::name() const {
  static const std::string name("HSSI_MODULE");
  return name;
}

bool HSSI_MODULE::is_required() { return hssi_return_true(); }

int HSSI_MODULE::map_dev_element(DEV_ELEMENT_ENUM element) {
  switch (static_cast<int>(element)) {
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
