#pragma once
// Numbers that only the stand-in's RW devices use: composite blocks, routing-element types, element
// kinds and port types that the device database needs but the plug-in never names, and the RW
// elements the plug-in names only by value. They are kept here, in one place, so that they can
// change without touching anything else.

#include "host/device/dev_element.h"
#include "host/netlist/db_port_types.h"

namespace rw {

// RW transceiver elements.
inline constexpr DEV_ELEMENT_ENUM E_CDR_PLL = static_cast<DEV_ELEMENT_ENUM>(1946);     // CDR PLL with its reference-clock mux
inline constexpr DEV_ELEMENT_ENUM E_MASTER_CGB = static_cast<DEV_ELEMENT_ENUM>(1947);
inline constexpr DEV_ELEMENT_ENUM E_LC_PLL = static_cast<DEV_ELEMENT_ENUM>(1948);
// The receive channel's pair blocks (atom types 699 and 700): netlist clustering only, no sites.
inline constexpr DEV_ELEMENT_ENUM E_RX_PAIR_SOURCE = static_cast<DEV_ELEMENT_ENUM>(1955);
inline constexpr DEV_ELEMENT_ENUM E_RX_PAIR_SINK = static_cast<DEV_ELEMENT_ENUM>(1956);

// A tile's named power tile (one of the element types whose configuration instances name power
// regions), the parent of its strip block.
inline constexpr DEV_ELEMENT_ENUM E_POWER_TILE = static_cast<DEV_ELEMENT_ENUM>(1288);

// Composite place blocks between the strip and the leaf blocks.
inline constexpr DEV_ELEMENT_ENUM E_CHANNEL = static_cast<DEV_ELEMENT_ENUM>(1920);      // one transceiver channel
inline constexpr DEV_ELEMENT_ENUM E_REFCLK_INPUT = static_cast<DEV_ELEMENT_ENUM>(1921); // pads, input buffer and divider

// Routing-element types.
inline constexpr DEV_ELEMENT_ENUM E_IPIN = static_cast<DEV_ELEMENT_ENUM>(1922);   // input-port RE of a block
inline constexpr DEV_ELEMENT_ENUM E_OPIN = static_cast<DEV_ELEMENT_ENUM>(1923);   // output-port RE of a block
inline constexpr DEV_ELEMENT_ENUM E_WIRE = static_cast<DEV_ELEMENT_ENUM>(1924);   // wires
inline constexpr DEV_ELEMENT_ENUM E_LINE = static_cast<DEV_ELEMENT_ENUM>(1925);   // multi-drop lines of a strip
inline constexpr DEV_ELEMENT_ENUM E_CSRC = static_cast<DEV_ELEMENT_ENUM>(1926);   // core-interface source (direct)
inline constexpr DEV_ELEMENT_ENUM E_CSINK = static_cast<DEV_ELEMENT_ENUM>(1927);  // core-interface sink (direct)
inline constexpr DEV_ELEMENT_ENUM E_CORE_IPIN = static_cast<DEV_ELEMENT_ENUM>(1928);  // port REs of the core clock buffer

// Element kinds (element datum 23) of the core-interface routing elements.
inline constexpr int KIND_CORE_SOURCE = 3;
inline constexpr int KIND_CORE_SINK = 4;

// Port types of the stand-in's RW blocks (the atom database's numbers where it names them).
inline constexpr DB_INPUT_PORT_TYPE IPORT_PAD_IN = DB_IPORT_PAD_IN;
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_PAD_OUT = DB_OPORT_PAD_OUT;
inline constexpr DB_INPUT_PORT_TYPE IPORT_IBUF_IN = DB_IPORT_IO_IBUF_IN;
inline constexpr DB_INPUT_PORT_TYPE IPORT_OBUF_IN = DB_IPORT_BUFFER_IN;
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_BUF_OUT = DB_OPORT_BUFFER_OUT;
inline constexpr DB_INPUT_PORT_TYPE IPORT_RECONFIG = DB_IPORT_RECONFIG_IN;         // 3361, from the FXMM interface
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_FXMM = DB_OPORT_FXMM_OUT;               // 4620
inline constexpr DB_INPUT_PORT_TYPE IPORT_DATA_IN = static_cast<DB_INPUT_PORT_TYPE>(6353);
// The RX buffer takes its receive pin (the pin's input buffer) on 2897, as its RX rule reads it.
inline constexpr DB_INPUT_PORT_TYPE IPORT_RX_PIN = static_cast<DB_INPUT_PORT_TYPE>(2897);
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_DATA_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(4778);
// The TX buffer drives its transmit pin (the pin's output buffer) from 9546, as its TX rule reads it.
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_TX_PIN = static_cast<DB_OUTPUT_PORT_TYPE>(9546);
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_RDLPBKP = static_cast<DB_OUTPUT_PORT_TYPE>(7764);  // RX buffer: loop-back clock
inline constexpr DB_INPUT_PORT_TYPE IPORT_CDR_RX_DATA = static_cast<DB_INPUT_PORT_TYPE>(2897);
inline constexpr DB_INPUT_PORT_TYPE IPORT_CDR_REFCLK = DB_IPORT_CDR_PLL_REFCLK;    // 3156
inline constexpr DB_INPUT_PORT_TYPE IPORT_CDR_FBCLK = DB_IPORT_CDR_PLL_FBCLK;      // 3169
inline constexpr DB_INPUT_PORT_TYPE IPORT_CDR_RDLPBKP = static_cast<DB_INPUT_PORT_TYPE>(8471);
inline constexpr DB_INPUT_PORT_TYPE IPORT_LC_REFCLK = static_cast<DB_INPUT_PORT_TYPE>(3156);  // LC and CMU fractional PLL, as the CDR PLL
inline constexpr DB_INPUT_PORT_TYPE IPORT_DIVIDER_REFCLK = static_cast<DB_INPUT_PORT_TYPE>(9632);  // divider: from the input buffer
inline constexpr DB_INPUT_PORT_TYPE IPORT_MCGB_CLK = static_cast<DB_INPUT_PORT_TYPE>(9633);        // master CGB: from the LC PLL line
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_PMA_UC = static_cast<DB_OUTPUT_PORT_TYPE>(9562);
// Bonding: the master CGB's clock-pulse output (to the TX CGBs' clock-pulse input) and its
// feedback output (into its LC PLL's feedback input, for a feedback-compensation PLL).
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_MCGB_CPULSE = static_cast<DB_OUTPUT_PORT_TYPE>(9471);
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_CGB_CLOCK = static_cast<DB_OUTPUT_PORT_TYPE>(9471);  // TX CGB: its serial clock into the serializer
inline constexpr DB_OUTPUT_PORT_TYPE OPORT_MCGB_FBCLK = static_cast<DB_OUTPUT_PORT_TYPE>(9472);
inline constexpr DB_INPUT_PORT_TYPE IPORT_CGB_CPULSE = static_cast<DB_INPUT_PORT_TYPE>(8600);
// The PLD-PCS interfaces' FIFO clock inputs (transmit and receive), which the tile's core clock
// muxes drive.
inline constexpr DB_INPUT_PORT_TYPE IPORT_TX_FIFO_CLOCK = static_cast<DB_INPUT_PORT_TYPE>(2578);
inline constexpr DB_INPUT_PORT_TYPE IPORT_RX_FIFO_CLOCK = static_cast<DB_INPUT_PORT_TYPE>(1456);
// The TX buffer's input that matches no netlist port (RW_CONFIG::unmatched_ports).
inline constexpr DB_INPUT_PORT_TYPE IPORT_UNMATCHED = static_cast<DB_INPUT_PORT_TYPE>(6355);

}  // namespace rw
