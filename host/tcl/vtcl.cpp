#include "host/tcl/vtcl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/msg/msg.h"

namespace {

constexpr const char* VTCL_SOURCE = "host/tcl/vtcl";
constexpr const char* k_other_thread_text =
    "the host's Tcl command layer serves the interpreters of one thread, and another thread uses it";

[[noreturn]] void vtcl_internal_error(const std::string& text, int line) {
  MSG_INTERNAL_ERROR::report(text, "HOST", VTCL_SOURCE, line);
}

// A command the layer created for a package. Tcl holds it as the command's client data until the
// command is deleted, under whatever name it has by then (renamed, hidden, in a deleted
// namespace): the token deletes exactly it.
struct VTCL_CREATED_CMD {
  std::string name;  // fully qualified, as created
  Tcl_ObjCmdProc* proc;
  Tcl_Interp* interp;
  std::string package;
  Tcl_Command token = nullptr;  // null once Tcl deleted the command
  bool listed = true;           // a package record still lists it
};

struct VTCL_PACKAGE {
  std::string name;
  std::vector<VTCL_CREATED_CMD*> commands;
};

struct VTCL_SETUP {
  bool open = false;
  bool unregistering = false;
  std::string package;
  std::string version;
  std::string file_name;
  std::string prefix;
};

// What the layer created in one interpreter.
struct VTCL_INTERP {
  Tcl_Interp* interp;
  std::vector<VTCL_PACKAGE> packages;  // in order of first registration
};

// A package's registration, kept while an interpreter has the package, so that the package can
// be set up again where Tcl's load calls nothing.
struct VTCL_KNOWN_PACKAGE {
  std::string name;
  std::string version;
  const VTCL_CALLBACK* table;
};

struct VTCL_STATE {
  Tcl_Interp* interp = nullptr;      // the current one: set-up creates and deletes commands there
  std::vector<VTCL_INTERP> interps;  // every interpreter the layer was given and that lives
  VTCL_SETUP setup;
  std::vector<VTCL_KNOWN_PACKAGE> known;
};

// The layer serves the interpreters of one thread at a time: the thread that handed it its first
// interpreter, until that thread's last one is deleted. Only the claim is locked; everything else
// is touched by the owning thread alone.
std::mutex& owner_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::thread::id s_owner;

// Never destroyed: commands may be unregistered by exit steps of libraries unloaded at exit.
VTCL_STATE& state() {
  static auto* s = new VTCL_STATE;
  return *s;
}

// Whether the calling thread may use the layer; claims it when no thread does.
bool claim_thread() {
  std::lock_guard<std::mutex> lock(owner_mutex());
  if (s_owner == std::thread::id()) s_owner = std::this_thread::get_id();
  return s_owner == std::this_thread::get_id();
}

bool owns_thread() {
  std::lock_guard<std::mutex> lock(owner_mutex());
  return s_owner == std::this_thread::get_id();
}

VTCL_INTERP* interp_record(Tcl_Interp* interp) {
  for (VTCL_INTERP& r : state().interps)
    if (r.interp == interp) return &r;
  return nullptr;
}

VTCL_PACKAGE& package_record(VTCL_INTERP& in, const std::string& name) {
  auto& packages = in.packages;
  auto it = std::find_if(packages.begin(), packages.end(), [&](const VTCL_PACKAGE& p) { return p.name == name; });
  if (it != packages.end()) return *it;
  packages.push_back(VTCL_PACKAGE{name, {}});
  return packages.back();
}

// A package record lets go of its commands: those Tcl deleted already are freed, the others when
// Tcl deletes them.
void drop_commands(VTCL_PACKAGE& package) {
  for (VTCL_CREATED_CMD* c : package.commands) {
    if (c->token == nullptr) {
      delete c;
    } else {
      c->listed = false;
    }
  }
  package.commands.clear();
}

void forget_package(Tcl_Interp* interp, const std::string& package);

// Tcl deletes a command of the layer's. Outside the layer's own set-up and the interpreter's
// deletion, someone else removed it (rename to "", namespace delete): the package is no longer
// whole there, so it is forgotten, and the next "package require" sets it up afresh.
void command_deleted(ClientData data) {
  auto* c = static_cast<VTCL_CREATED_CMD*>(data);
  c->token = nullptr;
  if (!c->listed) {
    delete c;
    return;
  }
  if (state().setup.open || Tcl_InterpDeleted(c->interp)) return;
  forget_package(c->interp, c->package);
}

// Its commands died with it. The thread's last interpreter gives the layer back to every thread.
void forget_interpreter(ClientData, Tcl_Interp* interp) {
  VTCL_STATE& s = state();
  if (s.interp == interp) s.interp = nullptr;
  for (VTCL_INTERP& r : s.interps) {
    if (r.interp != interp) continue;
    for (VTCL_PACKAGE& p : r.packages) drop_commands(p);
  }
  s.interps.erase(std::remove_if(s.interps.begin(), s.interps.end(), [&](const VTCL_INTERP& r) { return r.interp == interp; }),
                  s.interps.end());
  if (s.interps.empty()) {
    std::lock_guard<std::mutex> lock(owner_mutex());
    s_owner = std::thread::id();
  }
}

// "::ambrel::hssi" -> "::hssi::"
std::string command_namespace(const std::string& package) {
  std::size_t cut = package.rfind("::");
  return "::" + (cut == std::string::npos ? package : package.substr(cut + 2)) + "::";
}

const char* kind_text(uint32_t kind) {
  switch (kind) {
    case VTCL_ARG_TEXT: return "text";
    case VTCL_ARG_INTEGER: return "integer";
    case VTCL_ARG_LIST: return "list";
    default: return "";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

VTCL_CMD::VTCL_CMD(const VTCL_CMD_DEFINITION& definition) : m_definition(definition) {
  const VTCL_CMD_DEFINITION& d = m_definition;
  if (d.name_space == nullptr || d.name == nullptr || d.argument_name == nullptr || d.argument_from_name == nullptr ||
      d.arguments == nullptr) {
    vtcl_internal_error("incomplete command definition", __LINE__);
  }
  m_qualified_name = std::string(d.name_space) + "::" + d.name;
  for (const VTCL_ARG_DEFINITION* a = d.arguments; a->argument != 0; ++a) {
    bool kind_ok = a->kind == VTCL_ARG_FLAG || a->kind == VTCL_ARG_TEXT || a->kind == VTCL_ARG_INTEGER ||
                   a->kind == VTCL_ARG_LIST;
    bool flags_ok = a->flags == VTCL_ARG_REQUIRED || a->flags == VTCL_ARG_POSITIONAL || a->flags == VTCL_ARG_OPTIONAL;
    if (!kind_ok || !flags_ok) vtcl_internal_error("bad argument record in " + m_qualified_name, __LINE__);
    if (a->values != nullptr && (d.value_name == nullptr || d.value_from_name == nullptr)) {
      vtcl_internal_error("allowed values without value callbacks in " + m_qualified_name, __LINE__);
    }
    if (a->flags == VTCL_ARG_POSITIONAL) {
      if (m_positional != nullptr || a->kind == VTCL_ARG_FLAG) {
        vtcl_internal_error("bad positional argument in " + m_qualified_name, __LINE__);
      }
      m_positional = a;
    }
    m_arguments.push_back(a);
  }
  m_short_help_id = d.argument_from_name("h");
  m_help_id = d.argument_from_name("help");
  m_long_help_id = d.argument_from_name("long_help");
}

const VTCL_ARG_DEFINITION* VTCL_CMD::find_argument(uint32_t argument) const {
  if (argument == 0) return nullptr;
  for (const VTCL_ARG_DEFINITION* a : m_arguments) {
    if (a->argument == argument) return a;
  }
  return nullptr;
}

namespace {

// "<integer>", "<0|1>", or nothing for a flag.
std::string value_placeholder(const VTCL_CMD_DEFINITION& d, const VTCL_ARG_DEFINITION& a) {
  if (a.kind == VTCL_ARG_FLAG) return "";
  if (a.values == nullptr) return std::string("<") + kind_text(a.kind) + ">";
  std::string text = "<";
  for (const uint32_t* v = a.values; *v != 0; ++v) {
    if (v != a.values) text += "|";
    text += d.value_name(*v);
  }
  return text + ">";
}

std::string argument_syntax(const VTCL_CMD_DEFINITION& d, const VTCL_ARG_DEFINITION& a) {
  std::string name = d.argument_name(a.argument);
  if (a.flags == VTCL_ARG_POSITIONAL) return "<" + name + ">";
  std::string value = value_placeholder(d, a);
  return "-" + name + (value.empty() ? "" : " " + value);
}

}  // namespace

std::string VTCL_CMD::usage(bool long_form) const {
  const VTCL_CMD_DEFINITION& d = m_definition;
  std::string text = "Usage: " + m_qualified_name;
  for (const VTCL_ARG_DEFINITION* a : m_arguments) {
    std::string syntax = argument_syntax(d, *a);
    text += a->flags == VTCL_ARG_OPTIONAL ? " [" + syntax + "]" : " " + syntax;
  }
  text += "\n";
  if (!long_form) return text;
  auto line = [](const std::string& syntax, const char* meaning) {
    return "  " + syntax + std::string(syntax.size() < 40 ? 40 - syntax.size() : 1, ' ') + meaning + "\n";
  };
  for (const VTCL_ARG_DEFINITION* a : m_arguments) {
    text += line(argument_syntax(d, *a), a->flags == VTCL_ARG_OPTIONAL ? "optional" : "required");
  }
  text += line("-h, -help, -long_help", "print the usage (long: with this list)");
  text += "Option names may be shortened to any unique prefix; \"--\" ends the options.\n";
  return text;
}

// ---------------------------------------------------------------------------------------------
// Argument check

int VTCL_ARGS::fail(const VTCL_CMD& cmd, const std::string& text) {
  std::string message = cmd.qualified_name() + ": " + text;
  Tcl_SetObjResult(m_interp, Tcl_NewStringObj(message.c_str(), -1));
  return TCL_ERROR;
}

std::string VTCL_ARGS::option_error(const VTCL_CMD& cmd, const char* typed) const {
  const VTCL_CMD_DEFINITION& d = cmd.definition();
  std::string word = std::string("\"-") + typed + "\"";
  if (*typed == '\0') return "option name missing after \"-\"";
  if (cmd.positional() != nullptr && std::strcmp(typed, d.argument_name(cmd.positional()->argument)) == 0) {
    return word + " is not an option: give " + typed + " as a plain word, without option name";
  }
  // Option names the user may mean, to tell an ambiguous prefix from an unknown name.
  std::vector<std::string> names;
  for (const VTCL_ARG_DEFINITION* a : cmd.arguments()) {
    if (a->flags != VTCL_ARG_POSITIONAL) names.emplace_back(d.argument_name(a->argument));
  }
  std::vector<std::string> matches;
  std::size_t length = std::strlen(typed);
  for (const std::string& n : names) {
    if (n.compare(0, length, typed) == 0) matches.push_back("-" + n);
  }
  if (cmd.help_id() != 0 && std::strncmp("help", typed, length) == 0) matches.emplace_back("-help");
  if (cmd.long_help_id() != 0 && std::strncmp("long_help", typed, length) == 0) matches.emplace_back("-long_help");
  if (matches.size() > 1) {
    std::string text = "ambiguous option " + word + ": could be ";
    for (std::size_t i = 0; i < matches.size(); ++i) {
      text += (i == 0 ? "" : i + 1 == matches.size() ? " or " : ", ") + matches[i];
    }
    return text;
  }
  std::string text = "unknown option " + word + "; options are";
  for (const std::string& n : names) text += " -" + n;
  if (cmd.help_id() != 0) text += " -help";
  if (cmd.long_help_id() != 0) text += " -long_help";
  return text;
}

int VTCL_ARGS::check_value(const VTCL_CMD& cmd, const VTCL_ARG_DEFINITION& arg, Tcl_Obj* word,
                           const std::string& what) {
  const VTCL_CMD_DEFINITION& d = cmd.definition();
  const char* text = Tcl_GetString(word);
  if (arg.kind == VTCL_ARG_INTEGER) {
    // Tcl_GetIntFromObj takes 4294967295 as -1; the wide value is checked against int's range.
    Tcl_WideInt value = 0;
    if (Tcl_GetWideIntFromObj(nullptr, word, &value) != TCL_OK) {
      return fail(cmd, what + " expects an integer, got \"" + text + "\"");
    }
    if (value < INT_MIN || value > INT_MAX) {
      return fail(cmd, what + " expects an integer from " + std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) +
                           ", got \"" + text + "\"");
    }
  } else if (arg.kind == VTCL_ARG_LIST) {
    int length = 0;
    if (Tcl_ListObjLength(nullptr, word, &length) != TCL_OK) {
      return fail(cmd, what + " expects a Tcl list, got \"" + text + "\"");
    }
  }
  if (arg.values != nullptr) {
    uint32_t value = d.value_from_name(text);
    bool allowed = false;
    for (const uint32_t* v = arg.values; *v != 0 && !allowed; ++v) allowed = value != 0 && *v == value;
    if (!allowed) {
      std::string list;
      for (const uint32_t* v = arg.values; *v != 0; ++v) list += std::string(v == arg.values ? "" : ", ") + d.value_name(*v);
      return fail(cmd, "bad value \"" + std::string(text) + "\" for " + what + ": must be one of " + list);
    }
  }
  return TCL_OK;
}

int VTCL_ARGS::process_tcl_command_arguments(VTCL_CMD* cmd, bool* help_shown, int objc, Tcl_Obj* const objv[]) {
  if (cmd == nullptr || m_interp == nullptr) vtcl_internal_error("cmd != 0 && interp != 0", __LINE__);
  const VTCL_CMD_DEFINITION& d = cmd->definition();
  Tcl_ResetResult(m_interp);
  m_given.clear();
  auto given = [&](uint32_t id) { return std::find(m_given.begin(), m_given.end(), id) != m_given.end(); };

  const VTCL_ARG_DEFINITION* positional = cmd->positional();
  const char* positional_word = nullptr;
  bool options_ended = false;
  for (int i = 1; i < objc; ++i) {
    const char* word = Tcl_GetString(objv[i]);
    if (!options_ended && word[0] == '-') {
      if (std::strcmp(word, "--") == 0) {
        options_ended = true;
        continue;
      }
      const char* name = word + 1;
      uint32_t id = *name == '\0' ? 0 : d.argument_from_name(name);
      if (id != 0 && (id == cmd->short_help_id() || id == cmd->help_id() || id == cmd->long_help_id())) {
        std::string usage = cmd->usage(id == cmd->long_help_id());
        Tcl_Channel out = Tcl_GetChannel(m_interp, "stdout", nullptr);
        if (out != nullptr) {
          Tcl_WriteChars(out, usage.c_str(), -1);
          Tcl_Flush(out);
        } else {
          Tcl_SetObjResult(m_interp, Tcl_NewStringObj(usage.c_str(), -1));
        }
        if (help_shown != nullptr) *help_shown = true;
        return TCL_OK;
      }
      const VTCL_ARG_DEFINITION* arg = cmd->find_argument(id);
      if (arg == nullptr || arg == positional) return fail(*cmd, option_error(*cmd, name));
      std::string what = std::string("-") + d.argument_name(id);
      if (given(id)) return fail(*cmd, "option " + what + " is given more than once");
      m_given.push_back(id);
      if (arg->kind == VTCL_ARG_FLAG) continue;
      if (i + 1 >= objc) return fail(*cmd, "option " + what + " needs a value");
      ++i;
      if (check_value(*cmd, *arg, objv[i], what) != TCL_OK) return TCL_ERROR;
      continue;
    }
    if (positional == nullptr) {
      return fail(*cmd, "unexpected argument \"" + std::string(word) + "\": the command takes options only");
    }
    std::string what = std::string("<") + d.argument_name(positional->argument) + ">";
    if (positional_word != nullptr) {
      return fail(*cmd, "extra argument \"" + std::string(word) + "\": " + what + " is already given as \"" +
                            positional_word + "\"");
    }
    positional_word = word;
    m_given.push_back(positional->argument);
    if (check_value(*cmd, *positional, objv[i], what) != TCL_OK) return TCL_ERROR;
  }

  for (const VTCL_ARG_DEFINITION* a : cmd->arguments()) {
    if (a->flags == VTCL_ARG_REQUIRED && !given(a->argument)) {
      return fail(*cmd, std::string("missing required option -") + d.argument_name(a->argument));
    }
  }
  if (positional != nullptr && positional_word == nullptr) {
    return fail(*cmd, std::string("missing required argument <") + d.argument_name(positional->argument) + ">");
  }
  return TCL_OK;
}

// ---------------------------------------------------------------------------------------------
// Packages

void vtcl_begin_package_setup(const char* package, const char* version, const char* file_name,
                              const char* prefix, bool unregistering) {
  if (package == nullptr || *package == '\0') vtcl_internal_error("package != 0", __LINE__);
  VTCL_SETUP& setup = state().setup;
  setup.open = true;
  setup.unregistering = unregistering;
  setup.package = package;
  setup.version = version != nullptr ? version : "";
  setup.file_name = file_name != nullptr ? file_name : "";
  setup.prefix = prefix != nullptr ? prefix : "";
}

void vtcl_register_callbacks(const VTCL_CALLBACK* table) {
  VTCL_STATE& s = state();
  if (!s.setup.open || s.setup.unregistering) vtcl_internal_error("no package registration is open", __LINE__);
  if (table == nullptr) vtcl_internal_error("table != 0", __LINE__);
  if (s.interp == nullptr) return;  // nothing to create commands in
  auto known = std::find_if(s.known.begin(), s.known.end(), [&](const VTCL_KNOWN_PACKAGE& k) { return k.name == s.setup.package; });
  if (known == s.known.end()) {
    s.known.push_back(VTCL_KNOWN_PACKAGE{s.setup.package, s.setup.version, table});
  } else {
    known->version = s.setup.version;
    known->table = table;
  }
  VTCL_PACKAGE& package = package_record(*interp_record(s.interp), s.setup.package);
  std::string name_space = command_namespace(s.setup.package);
  for (const VTCL_CALLBACK* c = table; c->name != nullptr || c->proc != nullptr; ++c) {
    if (c->name == nullptr || c->proc == nullptr) vtcl_internal_error("incomplete callback record", __LINE__);
    std::string name = name_space + c->name;
    auto known = std::find_if(package.commands.begin(), package.commands.end(),
                              [&](const VTCL_CREATED_CMD* k) { return k->name == name; });
    VTCL_CREATED_CMD* record = nullptr;
    if (known == package.commands.end()) {
      record = new VTCL_CREATED_CMD{name, c->proc, s.interp, s.setup.package};
      package.commands.push_back(record);
    } else {
      // Registered again: the old command goes (by its token, wherever it is now), a new one
      // takes the name.
      record = *known;
      if (record->token != nullptr) Tcl_DeleteCommandFromToken(s.interp, record->token);
      record->proc = c->proc;
    }
    record->token = Tcl_CreateObjCommand(s.interp, name.c_str(), c->proc, record, command_deleted);
  }
}

void vtcl_end_package_setup() { state().setup = VTCL_SETUP(); }

void vtcl_unregister_package(Tcl_Interp* interp, bool library_stays) {
  VTCL_STATE& s = state();
  if (!s.setup.open) vtcl_internal_error("no package set-up is open", __LINE__);
  if (interp == nullptr) vtcl_internal_error("interp != 0", __LINE__);
  VTCL_INTERP* record = interp_record(interp);
  static std::vector<VTCL_PACKAGE> none;
  auto& packages = record != nullptr ? record->packages : none;
  auto it = std::find_if(packages.begin(), packages.end(), [&](const VTCL_PACKAGE& p) { return p.name == s.setup.package; });
  if (it != packages.end()) {
    // Every command the layer made, under whatever name it has now; one that someone else
    // deleted meanwhile is gone already.
    for (VTCL_CREATED_CMD* c : it->commands) {
      if (c->token != nullptr) Tcl_DeleteCommandFromToken(interp, c->token);
    }
    drop_commands(*it);
    packages.erase(it);
  }
  // With no interpreter left that has it, the library may be unloaded: its table goes, unless the
  // library stays in the process.
  if (!library_stays && vtcl_interpreters_with_package(s.setup.package.c_str()).empty()) {
    s.known.erase(std::remove_if(s.known.begin(), s.known.end(), [&](const VTCL_KNOWN_PACKAGE& k) { return k.name == s.setup.package; }),
                  s.known.end());
  }
  forget_package(interp, s.setup.package);
}

namespace {

void forget_package(Tcl_Interp* interp, const std::string& package) {
  if (Tcl_InterpDeleted(interp)) return;
  // Forget the provided package (and the index scripts, which the package index reloads on
  // the next package require), keeping the result of the command that is running.
  Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
  Tcl_Obj* forget = Tcl_NewListObj(0, nullptr);
  Tcl_IncrRefCount(forget);
  Tcl_ListObjAppendElement(nullptr, forget, Tcl_NewStringObj("package", -1));
  Tcl_ListObjAppendElement(nullptr, forget, Tcl_NewStringObj("forget", -1));
  Tcl_ListObjAppendElement(nullptr, forget, Tcl_NewStringObj(package.c_str(), -1));
  Tcl_EvalObjEx(interp, forget, TCL_EVAL_GLOBAL);
  Tcl_DecrRefCount(forget);
  Tcl_RestoreInterpState(interp, saved);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interpreter and loading

Tcl_Interp* vtcl_get_interpreter() { return state().interp; }

bool vtcl_serves_this_thread() {
  std::lock_guard<std::mutex> lock(owner_mutex());
  return s_owner == std::thread::id() || s_owner == std::this_thread::get_id();
}

void vtcl_set_interpreter(Tcl_Interp* interp) {
  VTCL_STATE& s = state();
  if (interp == nullptr) {
    if (owns_thread()) s.interp = nullptr;
    return;
  }
  if (!claim_thread()) vtcl_internal_error("the Tcl command layer serves the interpreters of another thread", __LINE__);
  s.interp = interp;
  if (interp == nullptr || interp_record(interp) != nullptr) return;
  s.interps.push_back(VTCL_INTERP{interp, {}});
  Tcl_CallWhenDeleted(interp, forget_interpreter, nullptr);
}

bool vtcl_use_interpreter(Tcl_Interp* interp) {
  if (!owns_thread() || interp == nullptr || interp_record(interp) == nullptr) return false;
  state().interp = interp;
  return true;
}

std::vector<Tcl_Interp*> vtcl_interpreters_with_package(const char* package) {
  std::vector<Tcl_Interp*> found;
  for (const VTCL_INTERP& r : state().interps) {
    for (const VTCL_PACKAGE& p : r.packages)
      if (p.name == package) found.push_back(r.interp);
  }
  return found;
}

extern "C" __attribute__((weak)) int vtcl_program_links_packages_statically;

bool vtcl_is_dynamically_loading() {
  const int* opted_in = &vtcl_program_links_packages_statically;
  return opted_in == nullptr || *opted_in == 0;
}

namespace {

// ::vtcl::restore_package NAME: sets a package up again in this interpreter from the registration
// the layer keeps. Tcl's load calls nothing where the interpreter has the library already (after
// "package forget", after its commands were deleted, and after unload while another interpreter
// holds the library), so the package index asks for this instead.
int restore_package_cmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "package");
    return TCL_ERROR;
  }
  VTCL_STATE& s = state();
  const std::string name = Tcl_GetString(objv[1]);
  auto known = std::find_if(s.known.begin(), s.known.end(), [&](const VTCL_KNOWN_PACKAGE& k) { return k.name == name; });
  if (known == s.known.end() || !vtcl_use_interpreter(interp)) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(("package " + name + " is not loaded in this process").c_str(), -1));
    return TCL_ERROR;
  }
  const VTCL_KNOWN_PACKAGE package = *known;
  vtcl_begin_package_setup(package.name.c_str(), package.version.c_str(), nullptr, nullptr, false);
  vtcl_register_callbacks(package.table);
  vtcl_end_package_setup();
  return Tcl_PkgProvideEx(interp, package.name.c_str(), package.version.c_str(), nullptr);
}

}  // namespace

extern "C" int Vtcl_Init(Tcl_Interp* interp) {
  if (!claim_thread()) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(k_other_thread_text, -1));
    return TCL_ERROR;
  }
  vtcl_set_interpreter(interp);
  Tcl_CreateObjCommand(interp, "::vtcl::restore_package", restore_package_cmd, nullptr, nullptr);
  return TCL_OK;
}
