#pragma once
// Port-type enumerations of the atom database. Both are open enumerations: any value below the
// maximum is a port type. Only the ports that the plug-in and the stand-in name are listed; the
// maximum values also stand for "any port" in fan-out walks and atom look-ups, and for "no port"
// in records.

enum DB_INPUT_PORT_TYPE : int {
  DB_IPORT_BUFFER_IN = 9,            // I/O output buffer: data in
  DB_IPORT_IO_IBUF_IN = 10,          // I/O input buffer: from the pad
  DB_IPORT_CLKBUF_IN = 71,           // core clock buffer: clock in
  DB_IPORT_PAD_IN = 2101,            // I/O pad: from the output buffer
  DB_IPORT_CDR_PLL_REFCLK = 3156,    // CDR PLL: reference clock
  DB_IPORT_CDR_PLL_FBCLK = 3169,     // CDR PLL: feedback from the TX serializer
  DB_IPORT_FXMM_BUS_1 = 3351,        // FXMM interface bus inputs
  DB_IPORT_FXMMADDRESS = 3354,
  DB_IPORT_FXMM_BUS_3 = 3360,
  DB_IPORT_FXMMWRITEDATA = 3362,
  DB_IPORT_FXMM_BUS_5 = 3363,
  DB_IPORT_FXMM_BUS_6 = 3383,
  DB_IPORT_RECONFIG_IN = 3361,       // reconfigured blocks: from the FXMM interface
  DB_IPORT_FPLL_FXMMCLK = 3384,      // CMU fractional PLL: its reconfiguration clock ("I_FXMMCLK[0]")
  DB_IPORT_LC_PLL_FBCLK = 5432,      // LC PLL: feedback from the TX serializer
  DB_IPORT_REFCLK_AUX_IN = 6782,     // reference-clock divider: from the PMA auxiliary block
  DB_IPORT_IQTXRXCLKIN = 7018,
  DB_IPORT_CORE_REG_IN = 7439,       // core register: data in
  DB_IPORT_LPBKDATAIN = 9284,
  DB_MAX_INPUT_PORT_TYPE = 9698,
};

enum DB_OUTPUT_PORT_TYPE : int {
  DB_OPORT_CLKBUF_OUT = 22,          // core clock buffer: clock out
  DB_OPORT_BUFFER_OUT = 114,         // I/O buffers: data out
  DB_OPORT_PAD_OUT = 116,            // I/O pad: to the input buffer
  DB_OPORT_FXMM_OUT = 4620,          // FXMM interface: to the reconfigured blocks
  DB_OPORT_CLKCDR = 6890,            // CDR PLL clock out
  DB_OPORT_FPLL_CLK = 4541,          // CMU fractional PLL: its four clock outputs (indexes 0-3)
  DB_OPORT_PMA_AUX_OUT = 7731,       // PMA auxiliary block: to dividers and channel clusters
  DB_OPORT_TX_CGB_TO_SLAVE = 7776,   // TX CGB: to the CGBs of other channels (master to slave)
  DB_OPORT_TX_SER_FBCLK = 7787,      // TX serializer: to the feedback input of a PLL
  DB_OPORT_REFCLKOUT = 7790,         // reference-clock divider: clock out
  DB_OPORT_LC_PLL_CLK = 10644,       // LC PLL clock out
  DB_MAX_OUTPUT_PORT_TYPE = 10655,
};
