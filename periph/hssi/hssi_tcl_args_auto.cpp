// Provides the nine hpp_ commands of the Tcl package and the entries by which Tcl loads and
// unloads it. Static tables, tied together by the command enum, give each command its arguments,
// permitted values and accepted option names. A call enters command_routine, which hands it to
// hssi_tcl_check_arguments; that builds the command's VTCL_CMD on first use and lets VTCL_ARGS
// parse the words against it. The name callbacks in each definition turn option and value texts
// into enum values and back. Hssi_Init must select an interpreter before it registers the
// commands, and Hssi_Unload selects each one in turn before it unregisters them.
#define HSSI_SOURCE "periph/hssi/hssi_tcl_args_auto"

#include "periph/hssi/hssi_tcl_args_auto.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "host/base/ztl_hash.h"

namespace {

// Registration, Tcl_PkgProvideEx, unregistration and the interpreter search in Hssi_Unload all use
// this one name, so they refer to the same package. Scripts ask for it by this text.
constexpr const char* HSSI_TCL_PACKAGE = "::ambrel::hssi";
constexpr const char* HSSI_TCL_VERSION = "1.0";

// Indexed by HSSI_AUTO_ARGUMENT_ENUM and HSSI_AUTO_VALUE_ENUM; entry 0 is unused.
const char* const s_argument_names[HSSI_AUTO_ARGUMENT_MAX] = {
    nullptr,     "h",         "help",        "long_help",    "all",       "attributes",    "bonding_type",
    "channel_type", "channels", "data_rate",  "jitter",       "part_name", "pll_name",      "pll_num",
    "pll_type",  "protocol_name", "start_ch_num", "strip_num", "to_protocols", "use_MCGB"};
// A name's position is its enum value, so a new name must go in at the same place here and in the
// enum. The text "0" sits at index 1, which leaves index 0 free to mean no value.
const char* const s_value_names[HSSI_AUTO_VALUE_MAX] = {
    nullptr, "0",  "1", "cdr", "duplex", "f", "fbck_compensation_bonding", "lc", "n", "rx", "tx",
    "x1nonbonded", "x6_xnbonding", "xnnonbonded", "y"};

// ---------------------------------------------------------------------------------------------
// Argument definitions

constexpr uint32_t FLAG = VTCL_ARG_FLAG;
constexpr uint32_t TEXT = VTCL_ARG_TEXT;
constexpr uint32_t INTEGER = VTCL_ARG_INTEGER;
constexpr uint32_t LIST = VTCL_ARG_LIST;
constexpr uint32_t REQUIRED = VTCL_ARG_REQUIRED;
constexpr uint32_t POSITIONAL = VTCL_ARG_POSITIONAL;
constexpr uint32_t OPTIONAL = VTCL_ARG_OPTIONAL;

// Value lists end with 0, which no real value uses because entry 0 of the name table is empty.
const uint32_t s_bonding_type_values[] = {HSSI_AUTO_VALUE_X1NONBONDED, HSSI_AUTO_VALUE_XNNONBONDED,
                                          HSSI_AUTO_VALUE_X6_XNBONDING, HSSI_AUTO_VALUE_FBCK_COMPENSATION_BONDING, 0};
const uint32_t s_channel_type_values[] = {HSSI_AUTO_VALUE_DUPLEX, HSSI_AUTO_VALUE_TX, HSSI_AUTO_VALUE_RX, 0};
// These are the texts "0" and "1". HSSI_AUTO_VALUE_0 is entry 1 of the name table, so it is not
// mistaken for the closing 0.
const uint32_t s_strip_num_values[] = {HSSI_AUTO_VALUE_0, HSSI_AUTO_VALUE_1, 0};
const uint32_t s_pll_type_values[] = {HSSI_AUTO_VALUE_LC, HSSI_AUTO_VALUE_CDR, HSSI_AUTO_VALUE_F, 0};
const uint32_t s_use_mcgb_values[] = {HSSI_AUTO_VALUE_N, HSSI_AUTO_VALUE_Y, 0};

// Each row gives the argument, its type, whether it is required, optional or positional, and the
// list of permitted values, or null where no list applies. An all-zero row ends the table. An
// argument typed with its name must also stand in the command's options list below, or
// command_argument_from_name answers ILLEGAL for it.
const VTCL_ARG_DEFINITION s_create_device_args[] = {
    {HSSI_AUTO_ARGUMENT_PART_NAME, TEXT, REQUIRED, 0, nullptr},
    {0, 0, 0, 0, nullptr}};
// The positional protocol name is in this table but not in s_create_protocol_options, so typing it
// as an option does not resolve.
const VTCL_ARG_DEFINITION s_create_protocol_args[] = {
    {HSSI_AUTO_ARGUMENT_ATTRIBUTES, LIST, OPTIONAL, 0, nullptr},
    {HSSI_AUTO_ARGUMENT_BONDING_TYPE, TEXT, OPTIONAL, 0, s_bonding_type_values},
    {HSSI_AUTO_ARGUMENT_CHANNEL_TYPE, TEXT, OPTIONAL, 0, s_channel_type_values},
    {HSSI_AUTO_ARGUMENT_CHANNELS, INTEGER, REQUIRED, 0, nullptr},
    {HSSI_AUTO_ARGUMENT_DATA_RATE, TEXT, OPTIONAL, 0, nullptr},
    {HSSI_AUTO_ARGUMENT_JITTER, TEXT, OPTIONAL, 0, nullptr},
    {HSSI_AUTO_ARGUMENT_PROTOCOL_NAME, TEXT, POSITIONAL, 0, nullptr},
    {0, 0, 0, 0, nullptr}};
const VTCL_ARG_DEFINITION s_lock_protocol_args[] = {
    {HSSI_AUTO_ARGUMENT_START_CH_NUM, INTEGER, REQUIRED, 0, nullptr},
    {HSSI_AUTO_ARGUMENT_STRIP_NUM, TEXT, REQUIRED, 0, s_strip_num_values},
    {HSSI_AUTO_ARGUMENT_PROTOCOL_NAME, TEXT, POSITIONAL, 0, nullptr},
    {0, 0, 0, 0, nullptr}};
const VTCL_ARG_DEFINITION s_unlock_protocol_args[] = {
    {HSSI_AUTO_ARGUMENT_PROTOCOL_NAME, TEXT, POSITIONAL, 0, nullptr},
    {0, 0, 0, 0, nullptr}};
const VTCL_ARG_DEFINITION s_report_protocol_args[] = {
    {HSSI_AUTO_ARGUMENT_ALL, FLAG, OPTIONAL, 0, nullptr},
    {HSSI_AUTO_ARGUMENT_PROTOCOL_NAME, TEXT, POSITIONAL, 0, nullptr},
    {0, 0, 0, 0, nullptr}};
const VTCL_ARG_DEFINITION s_create_pll_args[] = {
    {HSSI_AUTO_ARGUMENT_PLL_TYPE, TEXT, OPTIONAL, 0, s_pll_type_values},
    {HSSI_AUTO_ARGUMENT_TO_PROTOCOLS, LIST, REQUIRED, 0, nullptr},
    {HSSI_AUTO_ARGUMENT_USE_MCGB, TEXT, OPTIONAL, 0, s_use_mcgb_values},
    {HSSI_AUTO_ARGUMENT_PLL_NAME, TEXT, POSITIONAL, 0, nullptr},
    {0, 0, 0, 0, nullptr}};
const VTCL_ARG_DEFINITION s_lock_pll_args[] = {
    {HSSI_AUTO_ARGUMENT_PLL_NUM, INTEGER, REQUIRED, 0, nullptr},
    {HSSI_AUTO_ARGUMENT_STRIP_NUM, TEXT, REQUIRED, 0, s_strip_num_values},
    {HSSI_AUTO_ARGUMENT_PLL_NAME, TEXT, POSITIONAL, 0, nullptr},
    {0, 0, 0, 0, nullptr}};
const VTCL_ARG_DEFINITION s_unlock_pll_args[] = {
    {HSSI_AUTO_ARGUMENT_PLL_NAME, TEXT, POSITIONAL, 0, nullptr},
    {0, 0, 0, 0, nullptr}};
const VTCL_ARG_DEFINITION s_report_pll_args[] = {
    {HSSI_AUTO_ARGUMENT_ALL, FLAG, OPTIONAL, 0, nullptr},
    {HSSI_AUTO_ARGUMENT_PLL_NAME, TEXT, POSITIONAL, 0, nullptr},
    {0, 0, 0, 0, nullptr}};

// The options each command accepts by name (its positional argument is not one of them),
// 0-terminated, indexed by HSSI_TCL_COMMAND_ENUM.
const HSSI_AUTO_ARGUMENT_ENUM s_create_device_options[] = {HSSI_AUTO_ARGUMENT_PART_NAME, HSSI_AUTO_ARGUMENT_ILLEGAL};
// These names also decide which abbreviations are unique. Adding one can make a prefix ambiguous
// that scripts could use before: "s" would stop meaning strip_num in a command that gained
// start_ch_num.
const HSSI_AUTO_ARGUMENT_ENUM s_create_protocol_options[] = {
    HSSI_AUTO_ARGUMENT_ATTRIBUTES, HSSI_AUTO_ARGUMENT_BONDING_TYPE, HSSI_AUTO_ARGUMENT_CHANNEL_TYPE,
    HSSI_AUTO_ARGUMENT_CHANNELS,   HSSI_AUTO_ARGUMENT_DATA_RATE,    HSSI_AUTO_ARGUMENT_JITTER,
    HSSI_AUTO_ARGUMENT_ILLEGAL};
const HSSI_AUTO_ARGUMENT_ENUM s_lock_protocol_options[] = {HSSI_AUTO_ARGUMENT_START_CH_NUM, HSSI_AUTO_ARGUMENT_STRIP_NUM,
                                                           HSSI_AUTO_ARGUMENT_ILLEGAL};
// Shared by the two unlock commands, which take just a positional name. Help and its long form
// still work there, because command_argument_from_name accepts them for every command.
const HSSI_AUTO_ARGUMENT_ENUM s_no_options[] = {HSSI_AUTO_ARGUMENT_ILLEGAL};
const HSSI_AUTO_ARGUMENT_ENUM s_report_options[] = {HSSI_AUTO_ARGUMENT_ALL, HSSI_AUTO_ARGUMENT_ILLEGAL};
const HSSI_AUTO_ARGUMENT_ENUM s_create_pll_options[] = {HSSI_AUTO_ARGUMENT_PLL_TYPE, HSSI_AUTO_ARGUMENT_TO_PROTOCOLS,
                                                        HSSI_AUTO_ARGUMENT_USE_MCGB, HSSI_AUTO_ARGUMENT_ILLEGAL};
const HSSI_AUTO_ARGUMENT_ENUM s_lock_pll_options[] = {HSSI_AUTO_ARGUMENT_PLL_NUM, HSSI_AUTO_ARGUMENT_STRIP_NUM,
                                                      HSSI_AUTO_ARGUMENT_ILLEGAL};
// Must keep the order of HSSI_TCL_COMMAND_ENUM, as must s_definitions. Both are indexed by the
// command, so a swapped entry would give one command the options of another.
const HSSI_AUTO_ARGUMENT_ENUM* const s_command_options[HSSI_TCL_COMMAND_MAX] = {
    s_create_device_options, s_create_protocol_options, s_lock_protocol_options,
    s_no_options,            s_report_options,          s_create_pll_options,
    s_lock_pll_options,      s_no_options,              s_report_options};

// ---------------------------------------------------------------------------------------------
// Process-wide state, made on first use and destroyed when the library is unloaded

// A text-keyed map filled with a name table, each name mapped to its index.
struct HSSI_TCL_NAME_MAP {
  // The keys are the literals of the static name tables. The map does not own its keys, so tables
  // passed here must live at least as long as the map.
  HSSI_TCL_NAME_MAP(const char* const* names, uint32_t count) { map.insert_list(names, count); }
  ZTL_HASH<> map;
};

// Built on the first call rather than at load, so a lookup does not depend on the order in which
// file-scope objects are constructed.
ZTL_HASH<>& argument_name_map() {
  static HSSI_TCL_NAME_MAP names(s_argument_names, HSSI_AUTO_ARGUMENT_MAX - 1);
  return names.map;
}

ZTL_HASH<>& value_name_map() {
  static HSSI_TCL_NAME_MAP names(s_value_names, HSSI_AUTO_VALUE_MAX - 1);
  return names.map;
}

// The unique abbreviations of a command's option names. The map does not own its keys, so the
// texts are kept beside it.
struct HSSI_TCL_ABBREVIATIONS {
  // Must not grow once the map has been filled: short strings usually keep their characters inside
  // the string object, so moving them to new storage would leave the map's keys dangling.
  std::vector<std::string> texts;
  ZTL_HASH<> map;
};

struct HSSI_TCL_COMMAND_STATE {
  HSSI_TCL_COMMAND_STATE() = default;
  // The state owns the objects behind its raw pointers, and a copy would delete them a second
  // time.
  HSSI_TCL_COMMAND_STATE(const HSSI_TCL_COMMAND_STATE&) = delete;
  HSSI_TCL_COMMAND_STATE& operator=(const HSSI_TCL_COMMAND_STATE&) = delete;
  ~HSSI_TCL_COMMAND_STATE() {
    for (uint32_t c = 0; c < HSSI_TCL_COMMAND_MAX; ++c) {
      hssi_delete(abbreviations[c]);
      hssi_delete(commands[c]);
    }
  }

  // Both arrays are indexed by command. A slot stays null until the command first needs it and
  // then keeps its object until the library is unloaded.
  HSSI_TCL_ABBREVIATIONS* abbreviations[HSSI_TCL_COMMAND_MAX] = {};
  VTCL_CMD* commands[HSSI_TCL_COMMAND_MAX] = {};
};

HSSI_TCL_COMMAND_STATE& command_state() {
  static HSSI_TCL_COMMAND_STATE state;
  return state;
}

// Every proper prefix of "help", "long_help" and the command's option names that begins exactly
// one of these names and is not itself an argument name, mapped to the argument it begins.
HSSI_TCL_ABBREVIATIONS* make_abbreviations(HSSI_TCL_COMMAND_ENUM command) {
  // Help and long_help compete with the command's own options for prefixes, as every command
  // accepts them. The one-letter "h" is left out because it has no proper prefix and is matched
  // exactly.
  std::vector<HSSI_AUTO_ARGUMENT_ENUM> candidates = {HSSI_AUTO_ARGUMENT_HELP, HSSI_AUTO_ARGUMENT_LONG_HELP};
  for (const HSSI_AUTO_ARGUMENT_ENUM* o = s_command_options[command]; *o != HSSI_AUTO_ARGUMENT_ILLEGAL; ++o) {
    candidates.push_back(*o);
  }
  auto* result = hssi_new<HSSI_TCL_ABBREVIATIONS>(HSSI_SOURCE);
  std::vector<HSSI_AUTO_ARGUMENT_ENUM> targets;
  for (HSSI_AUTO_ARGUMENT_ENUM candidate : candidates) {
    const std::string name = s_argument_names[candidate];
    // Stops one short of the full name, which the exact lookup resolves before abbreviations are
    // consulted.
    for (std::size_t length = 1; length < name.size(); ++length) {
      std::string prefix = name.substr(0, length);
      uint32_t begun = 0;
      // The candidate counts itself, so one match means that no other name shares the prefix. In
      // hpp_create_protocol "channel" begins both channel_type and channels and is dropped, while
      // "channel_" begins just channel_type and is kept. In hpp_lock_protocol "st" is dropped, but
      // "sta" and "str" are kept.
      for (HSSI_AUTO_ARGUMENT_ENUM other : candidates) {
        if (std::strncmp(s_argument_names[other], prefix.c_str(), length) == 0) ++begun;
      }
      // A prefix that is itself an argument name keeps its own meaning: "h" begins only help here,
      // yet it is a separate argument, so the shortest abbreviation of help is "he".
      if (begun == 1 && argument_name_map().find(prefix.c_str()) == nullptr) {
        // Texts and targets grow together, so the same index in both describes one abbreviation.
        // No prefix is stored twice, since a unique prefix comes from a single candidate.
        result->texts.push_back(std::move(prefix));
        targets.push_back(candidate);
      }
    }
  }
  // The texts are complete, so their storage no longer moves.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    result->map[result->texts[i].c_str()] = static_cast<int32_t>(targets[i]);
  }
  return result;
}

// Resolution of an option name typed for a command (without its "-").
HSSI_AUTO_ARGUMENT_ENUM command_argument_from_name(HSSI_TCL_COMMAND_ENUM command, const char* name) {
  // The lookup covers the names of all commands, so a match may still belong to another command.
  // It is accepted below only if it is a help argument or stands in this command's own list.
  HSSI_AUTO_ARGUMENT_ENUM exact = hssi_tcl_argument_from_name(name);
  if (exact == HSSI_AUTO_ARGUMENT_H || exact == HSSI_AUTO_ARGUMENT_HELP || exact == HSSI_AUTO_ARGUMENT_LONG_HELP) {
    return exact;
  }
  // An unknown name comes back as ILLEGAL, which is also the list's terminator, so it cannot match
  // here and goes on to the abbreviations.
  for (const HSSI_AUTO_ARGUMENT_ENUM* o = s_command_options[command]; *o != HSSI_AUTO_ARGUMENT_ILLEGAL; ++o) {
    if (*o == exact) return exact;
  }
  // Missing or empty text gives MAX, not ILLEGAL, the same distinction that
  // hssi_tcl_argument_from_name makes.
  if (name == nullptr || *name == '\0') return HSSI_AUTO_ARGUMENT_MAX;
  // A reference to the slot itself, so the map built on the next line is kept for later calls.
  HSSI_TCL_ABBREVIATIONS*& abbreviations = command_state().abbreviations[command];
  if (abbreviations == nullptr) abbreviations = make_abbreviations(command);
  const auto* node = abbreviations->map.find(name);
  // A full name that belongs to another command ends as ILLEGAL, because argument names are kept
  // out of the abbreviations. For hpp_create_pll "pll_num" fails in this way, while "pll_"
  // resolves to pll_type.
  return node != nullptr ? static_cast<HSSI_AUTO_ARGUMENT_ENUM>(node->value) : HSSI_AUTO_ARGUMENT_ILLEGAL;
}

// ---------------------------------------------------------------------------------------------
// Callbacks of the command definitions and the command routines

const char* argument_name_callback(uint32_t argument) {
  return hssi_tcl_argument_name(static_cast<HSSI_AUTO_ARGUMENT_ENUM>(argument));
}
const char* value_name_callback(uint32_t value) { return hssi_tcl_value_name(static_cast<HSSI_AUTO_VALUE_ENUM>(value)); }
uint32_t value_from_name_callback(const char* text) { return hssi_tcl_value_from_name(text); }

// The callback receives only the typed name, so the command is fixed as a template parameter. Each
// command thus gets its own function, which can apply that command's options and abbreviations.
template <HSSI_TCL_COMMAND_ENUM COMMAND>
uint32_t argument_from_name_callback(const char* name) {
  return command_argument_from_name(COMMAND, name);
}

// Tcl calls the routines from C: every failure becomes a Tcl error rather than an exception.
template <HSSI_TCL_COMMAND_ENUM COMMAND>
int command_routine(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  try {
    VTCL_ARGS args(interp);
    return hssi_tcl_check_arguments(COMMAND, &args, objc, objv);
  } catch (const std::exception& e) {
    // Tcl copies the text into the new object, so the message outlives the exception. The length
    // -1 makes Tcl measure it up to the closing null.
    Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
    return TCL_ERROR;
  }
}

// Pass true for has_values exactly when a row of the argument table has a value list; otherwise
// the definition carries null in place of both value callbacks.
template <HSSI_TCL_COMMAND_ENUM COMMAND>
constexpr VTCL_CMD_DEFINITION definition(const char* name, const VTCL_ARG_DEFINITION* args, bool has_values) {
  return VTCL_CMD_DEFINITION{"hssi",
                             name,
                             argument_name_callback,
                             argument_from_name_callback<COMMAND>,
                             has_values ? value_name_callback : nullptr,
                             has_values ? value_from_name_callback : nullptr,
                             args,
                             nullptr,
                             nullptr};
}

// The entries must stand in enum order, since hssi_tcl_check_arguments picks a definition by
// index. The template argument, the name and the table of a row must all belong to the same
// command.
const VTCL_CMD_DEFINITION s_definitions[HSSI_TCL_COMMAND_MAX] = {
    definition<HSSI_TCL_HPP_CREATE_DEVICE>("hpp_create_device", s_create_device_args, false),
    definition<HSSI_TCL_HPP_CREATE_PROTOCOL>("hpp_create_protocol", s_create_protocol_args, true),
    definition<HSSI_TCL_HPP_LOCK_PROTOCOL>("hpp_lock_protocol", s_lock_protocol_args, true),
    definition<HSSI_TCL_HPP_UNLOCK_PROTOCOL>("hpp_unlock_protocol", s_unlock_protocol_args, false),
    definition<HSSI_TCL_HPP_REPORT_PROTOCOL>("hpp_report_protocol", s_report_protocol_args, false),
    definition<HSSI_TCL_HPP_CREATE_PLL>("hpp_create_pll", s_create_pll_args, true),
    definition<HSSI_TCL_HPP_LOCK_PLL>("hpp_lock_pll", s_lock_pll_args, true),
    definition<HSSI_TCL_HPP_UNLOCK_PLL>("hpp_unlock_pll", s_unlock_pll_args, false),
    definition<HSSI_TCL_HPP_REPORT_PLL>("hpp_report_pll", s_report_pll_args, false),
};

// The names must match those in s_definitions. The row of nulls ends the table, which is passed on
// without a length.
const VTCL_CALLBACK s_registration_table[] = {
    {nullptr, "hpp_create_device", command_routine<HSSI_TCL_HPP_CREATE_DEVICE>},
    {nullptr, "hpp_create_protocol", command_routine<HSSI_TCL_HPP_CREATE_PROTOCOL>},
    {nullptr, "hpp_lock_protocol", command_routine<HSSI_TCL_HPP_LOCK_PROTOCOL>},
    {nullptr, "hpp_unlock_protocol", command_routine<HSSI_TCL_HPP_UNLOCK_PROTOCOL>},
    {nullptr, "hpp_report_protocol", command_routine<HSSI_TCL_HPP_REPORT_PROTOCOL>},
    {nullptr, "hpp_create_pll", command_routine<HSSI_TCL_HPP_CREATE_PLL>},
    {nullptr, "hpp_lock_pll", command_routine<HSSI_TCL_HPP_LOCK_PLL>},
    {nullptr, "hpp_unlock_pll", command_routine<HSSI_TCL_HPP_UNLOCK_PLL>},
    {nullptr, "hpp_report_pll", command_routine<HSSI_TCL_HPP_REPORT_PLL>},
    {nullptr, nullptr, nullptr},
};

// The file the library was loaded from (the program itself when it is linked in).
std::string own_file_name() {
  // Looks up the address of Hssi_Init, a function of this library, to learn which loaded file
  // contains it. The result is empty when the address cannot be resolved.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Hssi_Init), &info) == 0 || info.dli_fname == nullptr) return std::string();
  return info.dli_fname;
}

// Runs a package entry called from Tcl, turning an internal error into a Tcl error.
template <class F>
int tcl_entry(Tcl_Interp* interp, F&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    // Without an interpreter there is nowhere to put the message, but the caller still receives
    // TCL_ERROR.
    if (interp != nullptr) Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
    return TCL_ERROR;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

const char* hssi_tcl_argument_name(HSSI_AUTO_ARGUMENT_ENUM argument) {
  // Index 0 lies below the first real argument, so the unused null entry is refused along with
  // values past the end.
  if (argument < HSSI_AUTO_ARGUMENT_H || argument >= HSSI_AUTO_ARGUMENT_MAX) {
    hssi_internal_error("The calling function has passed an illegal HSSI_AUTO_ARGUMENT_ENUM", HSSI_SOURCE, __LINE__);
  }
  return s_argument_names[argument];
}

const char* hssi_tcl_value_name(HSSI_AUTO_VALUE_ENUM value) {
  if (value < HSSI_AUTO_VALUE_0 || value >= HSSI_AUTO_VALUE_MAX) {
    hssi_internal_error("The calling function has passed an illegal HSSI_AUTO_VALUE_ENUM", HSSI_SOURCE, __LINE__);
  }
  return s_value_names[value];
}

HSSI_AUTO_ARGUMENT_ENUM hssi_tcl_argument_from_name(const char* name) {
  // Callers can tell absent text (MAX) from an unknown name (ILLEGAL). Abbreviations are not
  // resolved here, as they depend on the command.
  if (name == nullptr || *name == '\0') return HSSI_AUTO_ARGUMENT_MAX;
  const auto* node = argument_name_map().find(name);
  return node != nullptr ? static_cast<HSSI_AUTO_ARGUMENT_ENUM>(node->value) : HSSI_AUTO_ARGUMENT_ILLEGAL;
}

HSSI_AUTO_VALUE_ENUM hssi_tcl_value_from_name(const char* text) {
  if (text == nullptr || *text == '\0') return HSSI_AUTO_VALUE_MAX;
  const auto* node = value_name_map().find(text);
  return node != nullptr ? static_cast<HSSI_AUTO_VALUE_ENUM>(node->value) : HSSI_AUTO_VALUE_ILLEGAL;
}

// ---------------------------------------------------------------------------------------------
// Commands

const VTCL_CMD_DEFINITION& hssi_tcl_command_definition(HSSI_TCL_COMMAND_ENUM command) {
  HSSI_ASSERT(command < HSSI_TCL_COMMAND_MAX);
  return s_definitions[command];
}

const VTCL_CALLBACK* hssi_tcl_registration_table() { return s_registration_table; }

int hssi_tcl_check_arguments(HSSI_TCL_COMMAND_ENUM command, VTCL_ARGS* args, int objc, Tcl_Obj* const objv[]) {
  HSSI_ASSERT(args != 0);
  HSSI_ASSERT(command < HSSI_TCL_COMMAND_MAX);
  // Refers to the command's slot in the shared state, so the VTCL_CMD made on the first call
  // serves all later calls and is freed by the state's destructor.
  VTCL_CMD*& cmd = command_state().commands[command];
  if (cmd == nullptr) cmd = hssi_new<VTCL_CMD>(HSSI_SOURCE, s_definitions[command]);
  bool help_shown = false;
  return args->process_tcl_command_arguments(cmd, &help_shown, objc, objv);
}

// ---------------------------------------------------------------------------------------------
// Package entries

int hssi_hssi_register_tcl() {
  vtcl_begin_package_setup(HSSI_TCL_PACKAGE, HSSI_TCL_VERSION, nullptr, nullptr, false);
  vtcl_register_callbacks(s_registration_table);
  vtcl_end_package_setup();
  Tcl_Interp* interp = vtcl_get_interpreter();
  if (interp == nullptr) {
    hssi_internal_error("A Tcl interpreter must exist before registering ::ambrel::hssi!", HSSI_SOURCE, __LINE__);
  }
  // Records the package and its version in the interpreter, which is what lets package require
  // succeed. The version must agree with the one given to the setup above.
  return Tcl_PkgProvideEx(interp, HSSI_TCL_PACKAGE, HSSI_TCL_VERSION, nullptr);
}

void hssi_hssi_unregister_tcl(bool library_stays) {
  Tcl_Interp* interp = vtcl_get_interpreter();
  if (interp == nullptr) {
    hssi_internal_error("A Tcl interpreter must exist before unregistering ::ambrel::hssi!", HSSI_SOURCE, __LINE__);
  }
  // Held in a local variable so that the pointer handed to the setup stays valid until
  // vtcl_end_package_setup has returned.
  const std::string file_name = own_file_name();
  vtcl_begin_package_setup(HSSI_TCL_PACKAGE, HSSI_TCL_VERSION, file_name.c_str(), "hssi_hssi", true);
  vtcl_unregister_package(interp, library_stays);
  vtcl_end_package_setup();
}

// The package's commands go into the interpreter Tcl loads it into, which the host's command
// layer must know (load libhost.so Vtcl first).
int Hssi_Init(Tcl_Interp* interp) {
  return tcl_entry(interp, [interp] {
    if (!vtcl_serves_this_thread()) {
      const std::string text = std::string(HSSI_TCL_PACKAGE) + " is single-threaded: another thread uses it already";
      Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
      return TCL_ERROR;
    }
    // Must come before registration, because hssi_hssi_register_tcl takes no interpreter and works
    // on the one that vtcl_get_interpreter returns.
    if (!vtcl_use_interpreter(interp)) {
      const std::string text = std::string(HSSI_TCL_PACKAGE) +
                               " needs the host's Tcl command layer in this interpreter: load the host library as the "
                               "package Vtcl first";
      Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
      return TCL_ERROR;
    }
    // Reduces every other result code to TCL_ERROR, so the entry returns just these two codes.
    return hssi_hssi_register_tcl() == TCL_OK ? TCL_OK : TCL_ERROR;
  });
}

// Unloading from one interpreter removes its commands there; when the library leaves the process,
// from every interpreter that still has them, so that none is left pointing into it. A library
// that stays (unload -keeplibrary) keeps its registration for the next package require.
int Hssi_Unload(Tcl_Interp* interp, int flags) {
  return tcl_entry(interp, [interp, flags] {
    const bool leaves = flags == TCL_UNLOAD_DETACH_FROM_PROCESS;
    // A separate copy, so the loop below does not depend on the host's own records while packages
    // are being unregistered. It stays empty when the library remains in the process.
    std::vector<Tcl_Interp*> targets;
    if (leaves) targets = vtcl_interpreters_with_package(HSSI_TCL_PACKAGE);
    // Makes sure the calling interpreter is handled, and only once. If A unloads the library from
    // the process while A and B have the package, the list is already A and B; if the library
    // stays, the list becomes just A.
    if (std::find(targets.begin(), targets.end(), interp) == targets.end()) targets.push_back(interp);
    for (Tcl_Interp* target : targets) {
      // Unregistering works on the selected interpreter, so each target is selected first, and one
      // that cannot be selected is passed over.
      if (vtcl_use_interpreter(target)) hssi_hssi_unregister_tcl(!leaves);
    }
    // The loop may have left another interpreter selected, so the caller's is selected again
    // before returning to Tcl.
    vtcl_use_interpreter(interp);
    return TCL_OK;
  });
}
