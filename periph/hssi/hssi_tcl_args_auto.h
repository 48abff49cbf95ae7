// The Tcl package "::ambrel::hssi" 1.0: nine commands that describe a transceiver plan. They
// check their words against their argument definitions through the host's Tcl command layer and
// return the result of that check; they keep no state.
#pragma once

#include <tcl.h>

#include <cstdint>

#include "host/tcl/vtcl.h"
#include "periph/hssi/hssi_common.h"

// Argument names; 0 names no argument, HSSI_AUTO_ARGUMENT_MAX means none.
enum HSSI_AUTO_ARGUMENT_ENUM : uint32_t {
  HSSI_AUTO_ARGUMENT_ILLEGAL = 0,
  HSSI_AUTO_ARGUMENT_H = 1,
  HSSI_AUTO_ARGUMENT_HELP = 2,
  HSSI_AUTO_ARGUMENT_LONG_HELP = 3,
  HSSI_AUTO_ARGUMENT_ALL = 4,
  HSSI_AUTO_ARGUMENT_ATTRIBUTES = 5,
  HSSI_AUTO_ARGUMENT_BONDING_TYPE = 6,
  HSSI_AUTO_ARGUMENT_CHANNEL_TYPE = 7,
  HSSI_AUTO_ARGUMENT_CHANNELS = 8,
  HSSI_AUTO_ARGUMENT_DATA_RATE = 9,
  HSSI_AUTO_ARGUMENT_JITTER = 10,
  HSSI_AUTO_ARGUMENT_PART_NAME = 11,
  HSSI_AUTO_ARGUMENT_PLL_NAME = 12,
  HSSI_AUTO_ARGUMENT_PLL_NUM = 13,
  HSSI_AUTO_ARGUMENT_PLL_TYPE = 14,
  HSSI_AUTO_ARGUMENT_PROTOCOL_NAME = 15,
  HSSI_AUTO_ARGUMENT_START_CH_NUM = 16,
  HSSI_AUTO_ARGUMENT_STRIP_NUM = 17,
  HSSI_AUTO_ARGUMENT_TO_PROTOCOLS = 18,
  HSSI_AUTO_ARGUMENT_USE_MCGB = 19,
  HSSI_AUTO_ARGUMENT_MAX = 20,
};

// Allowed values; 0 names no value, HSSI_AUTO_VALUE_MAX means none.
enum HSSI_AUTO_VALUE_ENUM : uint32_t {
  HSSI_AUTO_VALUE_ILLEGAL = 0,
  HSSI_AUTO_VALUE_0 = 1,
  HSSI_AUTO_VALUE_1 = 2,
  HSSI_AUTO_VALUE_CDR = 3,
  HSSI_AUTO_VALUE_DUPLEX = 4,
  HSSI_AUTO_VALUE_F = 5,
  HSSI_AUTO_VALUE_FBCK_COMPENSATION_BONDING = 6,
  HSSI_AUTO_VALUE_LC = 7,
  HSSI_AUTO_VALUE_N = 8,
  HSSI_AUTO_VALUE_RX = 9,
  HSSI_AUTO_VALUE_TX = 10,
  HSSI_AUTO_VALUE_X1NONBONDED = 11,
  HSSI_AUTO_VALUE_X6_XNBONDING = 12,
  HSSI_AUTO_VALUE_XNNONBONDED = 13,
  HSSI_AUTO_VALUE_Y = 14,
  HSSI_AUTO_VALUE_MAX = 15,
};

// The nine commands, in registration order.
enum HSSI_TCL_COMMAND_ENUM : uint32_t {
  HSSI_TCL_HPP_CREATE_DEVICE,
  HSSI_TCL_HPP_CREATE_PROTOCOL,
  HSSI_TCL_HPP_LOCK_PROTOCOL,
  HSSI_TCL_HPP_UNLOCK_PROTOCOL,
  HSSI_TCL_HPP_REPORT_PROTOCOL,
  HSSI_TCL_HPP_CREATE_PLL,
  HSSI_TCL_HPP_LOCK_PLL,
  HSSI_TCL_HPP_UNLOCK_PLL,
  HSSI_TCL_HPP_REPORT_PLL,
  HSSI_TCL_COMMAND_MAX,
};

// Name of an argument (1 to 19) or of a value (1 to 14); anything else is an internal error.
const char* hssi_tcl_argument_name(HSSI_AUTO_ARGUMENT_ENUM argument);
const char* hssi_tcl_value_name(HSSI_AUTO_VALUE_ENUM value);
// Exact look-ups: a null or empty text gives the "none" value, an unknown one 0.
HSSI_AUTO_ARGUMENT_ENUM hssi_tcl_argument_from_name(const char* name);
HSSI_AUTO_VALUE_ENUM hssi_tcl_value_from_name(const char* text);

// A command's definition; its argument_from_name is the command's resolution of option names
// (exact names, h/help/long_help and unique abbreviations).
const VTCL_CMD_DEFINITION& hssi_tcl_command_definition(HSSI_TCL_COMMAND_ENUM command);
// The registration table, ended by an all-null record.
const VTCL_CALLBACK* hssi_tcl_registration_table();
// The argument check of a command; its VTCL_CMD is made on first use.
int hssi_tcl_check_arguments(HSSI_TCL_COMMAND_ENUM command, VTCL_ARGS* args, int objc, Tcl_Obj* const objv[]);

extern "C" {
// Package initialiser: registers the package. Answers TCL_ERROR, with the reason in the
// interpreter's result, when the package could not be provided.
HSSI_EXPORT int Hssi_Init(Tcl_Interp* interp);
// Tcl's unload hook: unregisters the package.
HSSI_EXPORT int Hssi_Unload(Tcl_Interp* interp, int flags);
// Creates the commands in the layer's interpreter and provides the package there; answers the
// status of providing it.
HSSI_EXPORT int hssi_hssi_register_tcl();
// Deletes the commands and forgets the package; `library_stays` when the library stays loaded.
HSSI_EXPORT void hssi_hssi_unregister_tcl(bool library_stays = false);
}
