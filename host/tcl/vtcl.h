// The host's Tcl command layer over the Tcl 8.6 C API: packages register tables of command
// routines, and each routine checks its words against a static command definition (options
// written "-name value", unique abbreviations, kinds, required options, one positional argument,
// allowed-value lists, -h/-help/-long_help).
//
// The layer knows every interpreter it was handed: a Tcl shell hands one over by loading the host
// library as the package "Vtcl" (load libhost.so Vtcl), an embedding program by
// vtcl_set_interpreter. It keeps a record per interpreter of the commands it created there, and
// forgets an interpreter when Tcl deletes it. One of them is the current one, where package
// set-up creates and deletes commands.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <string>
#include <vector>

// Kinds of an argument's value.
enum VTCL_ARG_KIND : uint32_t {
  VTCL_ARG_FLAG = 0,     // an option without value
  VTCL_ARG_TEXT = 1,
  VTCL_ARG_INTEGER = 4,  // a Tcl integer
  VTCL_ARG_LIST = 5,     // a well-formed Tcl list
};

// How an argument is given.
enum VTCL_ARG_FLAGS : uint32_t {
  VTCL_ARG_REQUIRED = 0,     // an option that must be given
  VTCL_ARG_POSITIONAL = 1,   // a word without option name; must be given
  VTCL_ARG_OPTIONAL = 0x100, // an option that may be left out
};

// One argument of a command; a list of them ends with a record whose argument is 0.
struct VTCL_ARG_DEFINITION {
  uint32_t argument;       // the command's argument enumeration, never 0 in a used record
  uint32_t kind;           // VTCL_ARG_KIND
  uint32_t flags;          // VTCL_ARG_FLAGS
  uint32_t padding;
  const uint32_t* values;  // allowed values (0-terminated value enumerations) or null
};
static_assert(sizeof(VTCL_ARG_DEFINITION) == 24);

using VTCL_ENUM_TO_NAME = const char* (*)(uint32_t);
using VTCL_NAME_TO_ENUM = uint32_t (*)(const char*);

// A command's static definition. The name-to-argument callback gets the option name without its
// "-" and answers 0 when it names no argument of the command (unknown or ambiguous).
struct VTCL_CMD_DEFINITION {
  const char* name_space;             // namespace the command lives in ("hssi")
  const char* name;                   // command name without namespace
  VTCL_ENUM_TO_NAME argument_name;
  VTCL_NAME_TO_ENUM argument_from_name;
  VTCL_ENUM_TO_NAME value_name;       // null when no argument has allowed values
  VTCL_NAME_TO_ENUM value_from_name;  // null likewise
  const VTCL_ARG_DEFINITION* arguments;
  const void* reserved1;
  const void* reserved2;
};

// One record of a package's registration table; the table ends with an all-null record.
struct VTCL_CALLBACK {
  const void* reserved;
  const char* name;
  Tcl_ObjCmdProc* proc;
};

// A command made from its definition: the argument list and the ids of the help options.
class VTCL_CMD {
 public:
  explicit VTCL_CMD(const VTCL_CMD_DEFINITION& definition);

  const VTCL_CMD_DEFINITION& definition() const { return m_definition; }
  // "hssi::hpp_create_pll": the name in messages and usage.
  const std::string& qualified_name() const { return m_qualified_name; }
  // The argument record of an id, or null when the command has no such argument.
  const VTCL_ARG_DEFINITION* find_argument(uint32_t argument) const;
  const VTCL_ARG_DEFINITION* positional() const { return m_positional; }
  const std::vector<const VTCL_ARG_DEFINITION*>& arguments() const { return m_arguments; }
  uint32_t help_id() const { return m_help_id; }
  uint32_t short_help_id() const { return m_short_help_id; }
  uint32_t long_help_id() const { return m_long_help_id; }

  // "Usage: hssi::cmd [-opt <kind>] -req <kind> <positional>"; the long form adds one line per
  // argument.
  std::string usage(bool long_form) const;

 private:
  VTCL_CMD_DEFINITION m_definition;
  std::string m_qualified_name;
  std::vector<const VTCL_ARG_DEFINITION*> m_arguments;
  const VTCL_ARG_DEFINITION* m_positional = nullptr;
  uint32_t m_short_help_id = 0;  // "h"
  uint32_t m_help_id = 0;        // "help"
  uint32_t m_long_help_id = 0;   // "long_help"
};

// The arguments of one command call, made on the stack by the command routine.
class VTCL_ARGS {
 public:
  explicit VTCL_ARGS(Tcl_Interp* interp) : m_interp(interp) {}

  // Checks objv[1..objc-1] against the command. Help options print the usage to the
  // interpreter's standard output, set *help_shown and end the check with TCL_OK. A mistake
  // leaves a message naming the command and the offending word in the interpreter's result and
  // answers TCL_ERROR; success answers TCL_OK with an empty result.
  int process_tcl_command_arguments(VTCL_CMD* cmd, bool* help_shown, int objc, Tcl_Obj* const objv[]);

 private:
  int fail(const VTCL_CMD& cmd, const std::string& text);
  int check_value(const VTCL_CMD& cmd, const VTCL_ARG_DEFINITION& arg, Tcl_Obj* word, const std::string& what);
  std::string option_error(const VTCL_CMD& cmd, const char* typed) const;

  Tcl_Interp* m_interp;
  std::vector<uint32_t> m_given;
};

// Package set-up. Between begin and end, a package registers its commands or unregisters them.
void vtcl_begin_package_setup(const char* package, const char* version, const char* file_name,
                              const char* prefix, bool unregistering);
// Creates each command of the table as ::<last part of the package name>::<name> in the
// layer's interpreter (none when there is no interpreter) and records it with the package.
void vtcl_register_callbacks(const VTCL_CALLBACK* table);
void vtcl_end_package_setup();
// Deletes the commands recorded for the package being set up (those still present and still
// ours) and forgets the package in the interpreter, so that it can be provided again later. The
// layer keeps the package's registration while an interpreter has the package or while the
// library stays in the process (`library_stays`: unloaded with -keeplibrary), so that the package
// index can set it up again where Tcl's load calls nothing.
void vtcl_unregister_package(Tcl_Interp* interp, bool library_stays = false);

// The layer serves the interpreters of one thread: the thread that hands it an interpreter first,
// until that thread's last one is deleted. Whether the calling thread may use it now. Handing over
// an interpreter from another thread is refused (Vtcl_Init answers a Tcl error,
// vtcl_set_interpreter raises an internal error, vtcl_use_interpreter answers false).
bool vtcl_serves_this_thread();

// The current interpreter (null for none).
Tcl_Interp* vtcl_get_interpreter();
// Makes `interp` known and current; null makes none current.
void vtcl_set_interpreter(Tcl_Interp* interp);
// Makes a known interpreter current; false (and no change) for one the layer was never handed.
bool vtcl_use_interpreter(Tcl_Interp* interp);
// The living interpreters where the package has commands of the layer's, in the order they were
// handed over.
std::vector<Tcl_Interp*> vtcl_interpreters_with_package(const char* package);

// Whether libraries are being loaded dynamically, which is always so unless the program opted in
// to static packages: it defines vtcl_program_links_packages_statically (VTCL_STATIC_PACKAGES)
// and it is not zero when a library asks. A static package must not be registered while Tcl's
// load command is loading the library (Tcl holds its package lock across the dlopen, so the
// registration would wait for ever), so only a program that links its plug-ins, or dlopens them
// itself, may opt in.
bool vtcl_is_dynamically_loading();

// Put once at file scope in such a program.
#define VTCL_STATIC_PACKAGES                                                              \
  extern "C" {                                                                            \
  __attribute__((visibility("default"))) int vtcl_program_links_packages_statically = 1; \
  }                                                                                       \
  static_assert(true)

// The Tcl package initialiser of the layer itself: stores the interpreter.
extern "C" int Vtcl_Init(Tcl_Interp* interp);
