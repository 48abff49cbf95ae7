// The placement symbols that every TV and RW module embeds and hands to the placement-framework
// builder adapters and the port-symbol translation.
#pragma once

#include "host/fpp/fpp_symbol.h"

struct HSSI_FPP_COMMON_SYMBOLS {
  // Fills every symbol; the three I/O element symbols must exist.
  HSSI_FPP_COMMON_SYMBOLS();

  FPP_SYMBOL MERGE_GROUP;
  FPP_SYMBOL HSSI_FXMM_INTERFACE_GROUP;
  FPP_SYMBOL HSSI_BONDED_IO_PADS;
  FPP_SYMBOL IO_CLUSTER;
  FPP_SYMBOL IO_PAD;
  FPP_SYMBOL IO_OUTPUT_BUFFER;
  FPP_SYMBOL IO_INPUT_BUFFER;
  FPP_SYMBOL HSSI_PLD_INTERFACE;
  FPP_SYMBOL HSSI_TO_PLD_IN;
  FPP_SYMBOL HSSI_IPORT_LOGICAL_BUNDLE;
  FPP_SYMBOL HSSI_OPORT_LOGICAL_BUNDLE;
  FPP_SYMBOL IO_FUNCTION;
  FPP_SYMBOL GPIO;
  FPP_SYMBOL CDR_PLL_AS_CMU;
  FPP_SYMBOL HSSI_NO_ROTATE_IPORT;
  FPP_SYMBOL HSSI_NO_ROTATE_OPORT;

  // Passed by address only.
  HSSI_FPP_COMMON_SYMBOLS(const HSSI_FPP_COMMON_SYMBOLS&) = delete;
  HSSI_FPP_COMMON_SYMBOLS& operator=(const HSSI_FPP_COMMON_SYMBOLS&) = delete;
};
