// Constants and small conversions shared by the TERMOLAV module's source files.
#pragma once

#include "host/device/dev_device.h"
#include "host/device/dev_element.h"
#include "host/netlist/db_port_types.h"

namespace hssi_module_internal {

constexpr DEV_ELEMENT_ENUM element(int value) { return static_cast<DEV_ELEMENT_ENUM>(value); }
constexpr DB_INPUT_PORT_TYPE iport(int value) { return static_cast<DB_INPUT_PORT_TYPE>(value); }
constexpr DB_OUTPUT_PORT_TYPE oport(int value) { return static_cast<DB_OUTPUT_PORT_TYPE>(value); }

constexpr DEV_POWER_SUPPLY_ENUM supply(int value) { return static_cast<DEV_POWER_SUPPLY_ENUM>(value); }

// The TX PLL that drives a CGB directly, and its clock output.
inline constexpr DEV_ELEMENT_ENUM k_tx_pll_1902 = element(1902);
inline constexpr DB_OUTPUT_PORT_TYPE k_tx_pll_1902_clock = oport(7916);

// The PLL kinds that may drive a CGB's clock input, in the order they are tried.
struct PLL_SOURCE {
  DEV_ELEMENT_ENUM element;
  DB_OUTPUT_PORT_TYPE port;
};
inline constexpr PLL_SOURCE k_pll_sources[] = {{DEV_ELEMENT_CDR_PLL, DB_OPORT_CLKCDR}, {DEV_ELEMENT_LC_PLL, DB_OPORT_LC_PLL_CLK},
                                               {k_tx_pll_1902, k_tx_pll_1902_clock}};

}  // namespace hssi_module_internal
