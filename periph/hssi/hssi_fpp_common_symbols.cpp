/*
 * Gathers the placement symbols in one constructor. Most are taken by name, but the three I/O
 * element symbols come from the PCC translator, which must therefore be available before an object
 * is constructed.
 */
#include "periph/hssi/hssi_fpp_common_symbols.h"

#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_common_symbols"

namespace {

// The translator's symbol of an I/O element; a missing one is an internal error named after the
// member.
FPP_SYMBOL required_element_symbol(DEV_ELEMENT_ENUM element, const char* member, int line) {
  FPP_SYMBOL symbol = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element);
  // The caller passes its own line, so the error points at the assignment of the missing member
  // and not at this helper.
  if (!symbol) hssi_internal_error(member, HSSI_SOURCE, line);
  return symbol;
}

}  // namespace

HSSI_FPP_COMMON_SYMBOLS::HSSI_FPP_COMMON_SYMBOLS() {
  MERGE_GROUP = FPP_SYMBOL::use("MERGE_GROUP");
  HSSI_FXMM_INTERFACE_GROUP = FPP_SYMBOL::use("HSSI_FXMM_INTERFACE_GROUP");
  HSSI_BONDED_IO_PADS = FPP_SYMBOL::use("HSSI_BONDED_IO_PADS");
  IO_CLUSTER = FPP_SYMBOL::use("IO_CLUSTER");
  // Taken from the translator so that it equals the type given to cells made from I/O pad atoms;
  // the design builder finds the pads of a cluster by comparing with this symbol.
  IO_PAD = required_element_symbol(DEV_ELEMENT_IO_PAD, "IO_PAD", __LINE__);
  IO_OUTPUT_BUFFER = required_element_symbol(DEV_ELEMENT_IO_OUTPUT_BUFFER, "IO_OUTPUT_BUFFER", __LINE__);
  IO_INPUT_BUFFER = required_element_symbol(DEV_ELEMENT_IO_INPUT_BUFFER, "IO_INPUT_BUFFER", __LINE__);
  HSSI_PLD_INTERFACE = FPP_SYMBOL::use("HSSI_PLD_INTERFACE");
  HSSI_TO_PLD_IN = FPP_SYMBOL::use("HSSI_TO_PLD_IN");
  HSSI_IPORT_LOGICAL_BUNDLE = FPP_SYMBOL::use("HSSI_IPORT_LOGICAL_BUNDLE");
  HSSI_OPORT_LOGICAL_BUNDLE = FPP_SYMBOL::use("HSSI_OPORT_LOGICAL_BUNDLE");
  IO_FUNCTION = FPP_SYMBOL::use("IO_FUNCTION");
  GPIO = FPP_SYMBOL::use("GPIO");
  CDR_PLL_AS_CMU = FPP_SYMBOL::use("CDR_PLL_AS_CMU");
  HSSI_NO_ROTATE_IPORT = FPP_SYMBOL::use("HSSI_NO_ROTATE_IPORT");
  HSSI_NO_ROTATE_OPORT = FPP_SYMBOL::use("HSSI_NO_ROTATE_OPORT");
}
