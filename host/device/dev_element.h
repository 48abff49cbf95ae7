#pragma once
// Device element and family numbers of the device database.
//
// DEV_ELEMENT_ENUM is an open enumeration: any value in [0, DEV_ELEMENT_MAX) is
// a device element; only the elements the plug-in names are listed here.

enum DEV_ELEMENT_ENUM : int {
  DEV_ELEMENT_INVALID = 0,
  DEV_ELEMENT_CORE_CLOCK_BUFFER = 518,  // the fixed core input element: core clocks enter at input 71
  // Stand-in number: a clock mux of the core's clock network (input 71, output 22) that drives
  // periphery clock inputs; its placer type is "CLKMUX_GROUP".
  DEV_ELEMENT_CLKMUX_GROUP = 520,
  DEV_ELEMENT_IO_INPUT_BUFFER = 606,
  DEV_ELEMENT_IO_OUTPUT_BUFFER = 607,
  DEV_ELEMENT_IO_PAD = 609,
  // Stand-in number: a place block that groups one pin, or the two pins of a differential pair,
  // with its I/O buffer; the I/O module makes one IO_CLUSTER location of each.
  DEV_ELEMENT_IO_PIN_GROUP = 611,
  DEV_ELEMENT_HSSI_STRIP = 706,
  DEV_ELEMENT_LC_PLL = 819,
  // Stand-in numbers of core blocks: a RAM slice (one bit column of a memory), a logic cell and a
  // core register.
  DEV_ELEMENT_RAM_SLICE = 1335,
  DEV_ELEMENT_LCELL = 1336,
  DEV_ELEMENT_CORE_REGISTER = 1338,
  DEV_ELEMENT_HSSI_REFCLK_BLOCK = 827,
  DEV_ELEMENT_HSSI_PCS_CHANNEL = 831,
  DEV_ELEMENT_HSSI_10G_RX_PCS = 833,
  DEV_ELEMENT_HSSI_RX_PCS_3 = 834,  // the third RX PCS kind
  DEV_ELEMENT_HSSI_10G_TX_PCS = 836,
  DEV_ELEMENT_HSSI_TX_PCS_3 = 837,  // the third TX PCS kind
  DEV_ELEMENT_HSSI_SUPERBLOCK = 1060,
  DEV_ELEMENT_HSSI_FXMM_INTERFACE = 1066,
  DEV_ELEMENT_HSSI_PLL_AUX = 1157,
  DEV_ELEMENT_CMU_FPLL = 1342,
  DEV_ELEMENT_CDR_PLL = 1851,
  DEV_ELEMENT_HD_VELPE2_HIP_TOP = 1854,
  DEV_ELEMENT_HSSI_8G_RX_PCS = 1882,
  DEV_ELEMENT_HSSI_8G_TX_PCS = 1883,
  DEV_ELEMENT_HSSI_PMA_AUX = 1887,
  DEV_ELEMENT_HSSI_PMA_CDR_REFCLK_SELECT_MUX = 1888,
  DEV_ELEMENT_HSSI_PMA_RX_BUF = 1889,
  DEV_ELEMENT_HSSI_PMA_RX_DESER = 1890,
  DEV_ELEMENT_HSSI_PMA_TX_BUF = 1891,
  DEV_ELEMENT_HSSI_PMA_TX_CGB = 1892,
  DEV_ELEMENT_HSSI_PMA_TX_SER = 1893,
  DEV_ELEMENT_HSSI_REFCLK_DIVIDER = 1894,
  DEV_ELEMENT_HSSI_RX_PCS_PMA_INTERFACE = 1895,
  DEV_ELEMENT_HSSI_RX_PLD_PCS_INTERFACE = 1896,
  DEV_ELEMENT_HSSI_TX_PCS_PMA_INTERFACE = 1897,
  DEV_ELEMENT_HSSI_TX_PLD_PCS_INTERFACE = 1898,
  DEV_ELEMENT_HSSI_TX_PLL_3 = 1902,  // the third transmit PLL kind, beside the CDR PLL and the LC PLL
  DEV_ELEMENT_PLL_OUTPUT_COUNTER = 1905,
  DEV_ELEMENT_HSSI_PMA_CDR_PLL_RW = 1946,    // the RW family's CDR PLL with its reference-clock mux
  DEV_ELEMENT_HSSI_PMA_MASTER_CGB_RW = 1947,  // the RW family's master CGB, clocking a tile's xN line
  DEV_ELEMENT_HSSI_PMA_LC_PLL_RW = 1948,      // the RW family's LC PLL
  DEV_ELEMENT_HSSI_PMA_LC_REFCLK_SELECT_MUX = 1949,
  DEV_ELEMENT_HSSI_PMA_UC = 1953,
  DEV_ELEMENT_TEST_ATOM = 1954,
  DEV_ELEMENT_HSSI_GEN3_PCIE_HIP = 1962,
  DEV_ELEMENT_HSSI_PCIE_HIP_RW = 1963,  // the RW family's PCI Express hard IP
  DEV_ELEMENT_HSSI_CDR_ATT_REFCLK_SELECT_MUX = 1965,  // reference-clock select of an ATT receiver
  DEV_ELEMENT_HSSI_PMA_RX_ATT = 1967,                 // ATT receive buffer
  DEV_ELEMENT_HSSI_ATT_TX_ELEMENT = 1968,             // ATT transmitter: the transmit PLL's clock on 6801
  DEV_ELEMENT_HSSI_PMA_TX_ATT = 1969,                 // ATT transmit buffer
  DEV_ELEMENT_MAX = 1971,
};

// Base (and user) family numbers of the device families the plug-in handles.
enum DEV_FAMILY_ENUM : int {
  DEV_FAMILY_NONE = 0,
  DEV_FAMILY_KOLVANEV = 8,
  DEV_FAMILY_KOLVANEV_F17 = 17,  // a KOLVANEV member family (base family 8)
  DEV_FAMILY_RK = 41,
  DEV_FAMILY_RW = 42,
  DEV_FAMILY_TERMOLAV = 49,
};
