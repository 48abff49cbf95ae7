#pragma once
// Numbers that only the stand-in's TERMOLAV devices use: device elements, port types, element
// kinds and power supplies that the device database needs but the plug-in never names. They are
// kept here, in one place, so that they can change without touching anything else. Every other
// number the generator uses is the plug-in's own (host/device/dev_element.h,
// host/netlist/db_port_types.h).

#include "host/device/dev_element.h"
#include "host/netlist/db_port_types.h"

namespace tv {

// Composite place blocks between the strip and the leaf blocks. The PMA triplet is the host's
// element 827: three PMA channel blocks with their LC PLL and, in a strip's first triplet, the
// strip's reference-clock divider and pins. Its own routing elements (type E_TRIPLET_RE) are the
// reference-clock segments into its muxes and the x6 clock's entry from the strip below.
inline constexpr DEV_ELEMENT_ENUM E_PMA_TRIPLET = DEV_ELEMENT_HSSI_REFCLK_BLOCK;
inline constexpr DEV_ELEMENT_ENUM E_PMA_RX_CHANNEL = static_cast<DEV_ELEMENT_ENUM>(1901);
inline constexpr DEV_ELEMENT_ENUM E_PMA_TX_CHANNEL = static_cast<DEV_ELEMENT_ENUM>(1903);
// A channel's PMA channel block inside its triplet: its PMA RX and TX channels and FXMM interface.
inline constexpr DEV_ELEMENT_ENUM E_PMA_CHANNEL = static_cast<DEV_ELEMENT_ENUM>(830);
// A six-pack block: two triplets of a strip, on the parts without PMA AUX blocks (the floorplanner
// groups their channels by it).
inline constexpr DEV_ELEMENT_ENUM E_SIX_PACK = static_cast<DEV_ELEMENT_ENUM>(1288);

// Routing-element types.
inline constexpr DEV_ELEMENT_ENUM E_IPIN2 = static_cast<DEV_ELEMENT_ENUM>(1910);   // input-port RE of a transceiver block
inline constexpr DEV_ELEMENT_ENUM E_OPIN2 = static_cast<DEV_ELEMENT_ENUM>(1911);   // output-port RE of a transceiver block
inline constexpr DEV_ELEMENT_ENUM E_HWIRE = static_cast<DEV_ELEMENT_ENUM>(1912);   // wires and muxes
inline constexpr DEV_ELEMENT_ENUM E_HLINE = static_cast<DEV_ELEMENT_ENUM>(1913);   // multi-drop lines
inline constexpr DEV_ELEMENT_ENUM E_CSRC = static_cast<DEV_ELEMENT_ENUM>(1914);    // core-interface source (direct)
inline constexpr DEV_ELEMENT_ENUM E_CSINK = static_cast<DEV_ELEMENT_ENUM>(1915);   // core-interface sink (direct)
inline constexpr DEV_ELEMENT_ENUM E_TRIPLET_RE = static_cast<DEV_ELEMENT_ENUM>(945);  // a PMA triplet's own REs (its IQCLK segments)
inline constexpr DEV_ELEMENT_ENUM E_IQDRV = static_cast<DEV_ELEMENT_ENUM>(1917);   // IQTXRX line drivers
inline constexpr DEV_ELEMENT_ENUM E_IPIN0 = static_cast<DEV_ELEMENT_ENUM>(1918);   // input-port RE of the core input element
inline constexpr DEV_ELEMENT_ENUM E_CORE_MAPPED = static_cast<DEV_ELEMENT_ENUM>(1919);  // core element that is only mapped
inline constexpr DEV_ELEMENT_ENUM E_IPIN3 = static_cast<DEV_ELEMENT_ENUM>(1929);   // input-port RE of an I/O pad or buffer
inline constexpr DEV_ELEMENT_ENUM E_OPIN3 = static_cast<DEV_ELEMENT_ENUM>(1930);   // output-port RE of an I/O pad or buffer

// Element kinds (element datum 23) of the core-interface routing elements.
inline constexpr int KIND_CORE_SOURCE = 3;
inline constexpr int KIND_CORE_SINK = 4;

// Port types. Pads and I/O buffers use the atom database's ports: a pad's input 2101 and output 116,
// an input buffer's two-bit input 10 (P, N) and output 114, an output buffer's input 9 and two-bit
// output 114 (P, N).
inline constexpr DB_INPUT_PORT_TYPE IPORT_PAD_IN = DB_IPORT_PAD_IN;
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_PAD_OUT = DB_OPORT_PAD_OUT;
inline constexpr DB_INPUT_PORT_TYPE IPORT_IBUF_IN = static_cast<DB_INPUT_PORT_TYPE>(10);
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_IBUF_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(114);
inline constexpr DB_INPUT_PORT_TYPE IPORT_OBUF_IN = static_cast<DB_INPUT_PORT_TYPE>(9);
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_OBUF_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(114);
inline constexpr DB_INPUT_PORT_TYPE IPORT_REFCLK_DIV_IN = static_cast<DB_INPUT_PORT_TYPE>(9622);  // divider: from its pins' input buffer
inline constexpr DB_INPUT_PORT_TYPE IPORT_LC_PLL_REFCLK0 = static_cast<DB_INPUT_PORT_TYPE>(9625);  // LC PLL: from its triplet's LC mux
inline constexpr DB_INPUT_PORT_TYPE IPORT_LC_PLL_REFCLK1 = static_cast<DB_INPUT_PORT_TYPE>(9626);  // LC PLL: from its strip's divider

// Power supplies with their legal voltages (DEV_VOLTAGE_ENUM 10 and 14).
inline constexpr int SUPPLY_DUAL_VOLTAGE[] = {18, 9};
inline constexpr int SUPPLY_SINGLE_VOLTAGE[] = {23, 22, 21};
inline constexpr int VOLTAGE_LOW = 10;
inline constexpr int VOLTAGE_HIGH = 14;

// The timing model's LC PLL maximum output frequency, in MHz, by the key words the legality rules
// use: node 494, condition 1, entry 20, then the position (385 bottom, 384 top), then for the
// restricted family variants 381 and the side (386 left, 387 right), for the others 0 and 0.
inline constexpr int TIMING_NODE_LC_PLL = 494;
inline constexpr int TIMING_LC_PLL_FMAX = 20;
struct TIMING_ROW {
  int position, restricted, side, mhz;
};
inline constexpr TIMING_ROW k_lc_pll_max_mhz[] = {
    {385, 0, 0, 12500},     {384, 0, 0, 14100},     // production parts: bottom, top
    {385, 381, 386, 10312}, {385, 381, 387, 10312},  // restricted variants: bottom left, right
    {384, 381, 386, 12500}, {384, 381, 387, 11300},  // top left, right
};

}  // namespace tv
