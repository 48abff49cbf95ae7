// HSSI_MODULE: the placement module of the TERMOLAV family.
#pragma once

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "periph/hssi/hssi_module_base.h"

class HSSI_MODULE : public HSSI_MODULE_BASE_TV_RW {
 public:
  HSSI_MODULE();
  ~HSSI_MODULE() override;

  const std::string& name() const override;
  bool is_required() override;
  int map_dev_element(DEV_ELEMENT_ENUM element) override;

  // One symbol per power supply, made by every constructor.
  static std::array<FPP_SYMBOL, 5> s_power_supply_symbols;

  const std::vector<FPP_SYMBOL>& get_power_restricted_types() const { return m_power_restricted_types; }

 protected:
  FPP_SYMBOL JTAG_PAD;
  FPP_SYMBOL PROGRAMMING_PAD;
  FPP_SYMBOL DUAL_PURPOSE_PROGRAMMING_PAD;
  FPP_SYMBOL HSSI_TX_CHANNEL_CLUSTER;
  FPP_SYMBOL HSSI_RX_CHANNEL_CLUSTER;
  FPP_SYMBOL CDR_PLL_MUX_CLUSTER;
  FPP_SYMBOL HSSI_REFCLK_CLUSTER;
  FPP_SYMBOL HSSI_SIX_PACK_CLUSTER;
  FPP_SYMBOL HSSI_TX_ATT_CHANNEL_CLUSTER;
  FPP_SYMBOL HSSI_RX_ATT_CHANNEL_CLUSTER;
  FPP_SYMBOL CDR_PLL_CHANNEL_CLUSTER;
  FPP_SYMBOL LC_PLL_CHANNEL_CLUSTER;
  FPP_SYMBOL HSSI_PCIE_HIP_X1_CLUSTER;
  FPP_SYMBOL HSSI_PCIE_HIP_X2_CLUSTER;
  FPP_SYMBOL HSSI_PCIE_HIP_X4_CLUSTER;
  FPP_SYMBOL HSSI_PCIE_HIP_X8_CLUSTER;
  FPP_SYMBOL OPORT_TX_PCS_CLOCK_OUT;
  FPP_SYMBOL OPORT_RX_PCS_CLOCK_OUT;
  FPP_SYMBOL OPORT_TX_DUPLEX_OUT;
  FPP_SYMBOL OPORT_RX_DUPLEX_OUT;
  FPP_SYMBOL IPORT_TX_DUPLEX_IN;
  FPP_SYMBOL IPORT_RX_DUPLEX_IN;
  FPP_SYMBOL IPORT_CP_BONDING;
  FPP_SYMBOL OPORT_CP_BONDING;
  FPP_SYMBOL IPORT_CDR_PLL_CP_BONDING;
  FPP_SYMBOL OPORT_CDR_PLL_CP_BONDING;
  FPP_SYMBOL IPORT_X6_ONLY_BONDING;
  FPP_SYMBOL OPORT_X6_ONLY_BONDING;
  FPP_SYMBOL OPORT_PINPERSTN;
  FPP_SYMBOL LBT_HIP;
  FPP_SYMBOL HSSI_DEDICATED_REFCLK;
  FPP_SYMBOL HSSI_NO_XN_ROUTE;
  FPP_SYMBOL CORE_ROUTING;

  std::vector<FPP_SYMBOL> m_power_restricted_types;
  bool m_enable_merging = true;
  bool m_enable_pma_aux_duplication = true;
  bool m_enable_builder_iqtxrx_pclk = true;
  int m_num_refclk_locations = INT_MAX;
};
