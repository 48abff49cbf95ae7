/*
 * Turns a Tcl design script into a DESIGN_FILE and an opened project, in two passes. First,
 * evaluate runs the script in a restricted interpreter, where a RECORDER keeps the changes that
 * succeed. Then apply_records replays those records, without running a script, onto a fresh design
 * through the same command code and checks, and take_design writes options and assignments into
 * the project. Both passes share their state in a READER, and compact records name an atom by its
 * place in the order of declaration, so the two passes must declare atoms in the same order. A
 * mistake in either pass ends as an OUTCOME with a message and, where known, a line.
 */
#include "host/netlist/design_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/assign/acf.h"
#include "host/base/big_time.h"
#include "host/base/gen.h"
#include "host/base/cfg.h"
#include "host/devices/kv_generator.h"
#include "host/devices/part_table.h"
#include "host/netlist/cdb_ram.h"
#include "host/netlist/cga.h"
#include "host/netlist/design_file_internal.h"
#include "host/netlist/mio_file.h"
#include "host/netlist/wys_info.h"

namespace {

using design_file_detail::OUTCOME;
using design_file_detail::RECORDER;

// Commands that could reach the machine. The interpreter has none of them; a file that names one
// where a command stands is refused before it runs, with a clearer message than Tcl's.
constexpr const char* k_forbidden[] = {"cd",   "encoding", "exec", "exit",   "fconfigure", "file",   "glob",
                                       "interp", "load",   "open", "pwd",    "socket",     "source", "unload"};

// Commands whose braced words may be scripts; the braced words of any other command are data.
constexpr const char* k_script_commands[] = {"after", "apply", "catch",     "coroutine", "dict",   "eval",  "for",
                                             "foreach", "if",  "lmap",      "namespace", "proc",   "switch", "time",
                                             "try",   "uplevel", "while"};


// Whether a frame of `info frame` is the file's own: a script frame whose command's first line
// stands at the frame's line of the file. Procedures and scripts built at run time fail this.
int of_file_cmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

int line_at(const char* base, const char* p) {
  return 1 + static_cast<int>(std::count(base, p, '\n'));
}

bool one_of(const std::string& word, const char* const* list, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (word == list[i]) return true;
  return false;
}

// Looks for a forbidden command name in the script and, recursively, in its command substitutions
// and in the braced words of commands that may take scripts. Stops quietly at a syntax error,
// which the evaluation then reports.
bool find_forbidden(const char* base, const char* script, int length, int depth, std::string* name, int* line) {
  // Bounds the recursion, and with it the C++ stack, for deeply nested braces or brackets. The
  // empty name tells evaluate to report the nesting instead of a forbidden command.
  if (depth > 200) {
    *name = "";
    *line = line_at(base, script);
    return true;
  }
  const char* p = script;
  int remaining = length;
  while (remaining > 0) {
    Tcl_Parse parse;
    // Tcl releases the parse itself when it reports an error, so this return needs no
    // Tcl_FreeParse.
    if (Tcl_ParseCommand(nullptr, p, remaining, 0, &parse) != TCL_OK) return false;
    bool found = false;
    bool script_command = false;
    bool body_last = false;  // foreach and lmap: the lists before the body are data
    Tcl_Token* word = parse.tokenPtr;
    for (int w = 0; w < parse.numWords && !found; ++w) {
      // A simple word has one text token at word[1], without its quotes or braces, so exec, "exec"
      // and {exec} compare alike. Leading "::" is taken off before the comparison, which makes
      // ::exec the same name too.
      if (w == 0 && word->type == TCL_TOKEN_SIMPLE_WORD) {
        std::string command(word[1].start, static_cast<std::size_t>(word[1].size));
        while (command.rfind("::", 0) == 0) command.erase(0, 2);
        if (one_of(command, k_forbidden, std::size(k_forbidden))) {
          *name = command;
          *line = line_at(base, word->start);
          found = true;
          break;
        }
        script_command = one_of(command, k_script_commands, std::size(k_script_commands));
        body_last = command == "foreach" || command == "lmap";
      }
      // The outer braces are cut off (start + 1, size - 2) and the rest is scanned as a script.
      // For foreach and lmap this applies to the last word alone: in "foreach x {open close}
      // {...}" the list may hold the word open as plain data.
      if (script_command && (!body_last || w == parse.numWords - 1) && word->type == TCL_TOKEN_SIMPLE_WORD && word->size >= 2 && word->start[0] == '{')
        found = find_forbidden(base, word->start + 1, word->size - 2, depth + 1, name, line);
      // The components of a word include its nested tokens, so substitutions inside quoted words
      // and array indexes are reached as well. A command token's text includes its brackets, which
      // + 1 and - 2 remove.
      for (int i = 1; i <= word->numComponents && !found; ++i) {
        const Tcl_Token& c = word[i];
        if (c.type == TCL_TOKEN_COMMAND && c.size >= 2)
          found = find_forbidden(base, c.start + 1, c.size - 2, depth + 1, name, line);
      }
      // A word's token is followed by its components, so the next word lies that many tokens and
      // one further. For a[b]c there are three components (text, command, text), and the next word
      // is at + 4.
      word += 1 + word->numComponents;
    }
    // The command's size includes its terminator, so this points at the start of the next command.
    // The parse is freed after `next` is computed and before the returns below, so none of them
    // leaks it.
    const char* next = parse.commandStart + parse.commandSize;
    Tcl_FreeParse(&parse);
    if (found) return true;
    // Without progress the loop would not end, so a parse that consumed nothing stops the scan.
    if (next <= p) return false;
    remaining -= static_cast<int>(next - p);
    p = next;
  }
  return false;
}


// FNV-1a, extended one byte at a time along a path.
constexpr uint64_t k_fnv_basis = 14695981039346656037ull;
uint64_t fnv_step(uint64_t h, unsigned char c) { return (h ^ c) * 1099511628211ull; }

// State that the commands share during one pass. While a script runs, text, line_starts and
// recorder are set and atom_places fills up; while records are applied, text and recorder stay
// null and atoms fills up instead. Code that behaves differently in the two passes tests text or
// recorder for null. command_error lets evaluate tell a design command's own message from an error
// that Tcl raised.
struct READER {
  Tcl_Interp* interp = nullptr;
  DESIGN_FILE* design = nullptr;
  bool have_design = false;
  const PART_RECORD* part = nullptr;  // the design's part, once named
  std::string command_error;  // the last mistake a design command reported, and its line
  int command_error_line = 0;
  RECORDER* recorder = nullptr;              // null while replaying
  int record_line = 0;                       // the line a command keeps in its record
  const char* text = nullptr;                // the file's text, for the line of a frame
  std::vector<std::size_t> line_starts;      // offsets of the lines of `text`
  // The black boxes by the hash of their path, to find the innermost one above a path in one pass.
  std::unordered_multimap<uint64_t, CDB_ATOM_NODE*> black_boxes;
  std::string helper_changed;  // the reader's own command that the script renamed or deleted
  // A record names an atom by its place in the order of declaration: running the script, the
  // place of each atom; applying records, the atoms in that order.
  std::unordered_map<const CDB_ATOM_NODE*, uint32_t> atom_places;
  std::vector<CDB_ATOM_NODE*> atoms;
};

std::string helper_changed_text(const std::string& name) {
  return "expected the design script to leave the design reader's own command \"" + name + "\" as it is";
}

// A script that renames or deletes one of the reader's own commands (also by defining a proc of
// its name, or by deleting its namespace) is stopped there, through any catch: the reader's line
// bookkeeping and shapes stay the reader's.
void helper_changed(ClientData data, Tcl_Interp* interp, const char* old_name, const char*, int flags) {
  auto* r = static_cast<READER*>(data);
  // Deleting the interpreter deletes its commands too and so sets off these traces; that is no act
  // of the script. The first change is kept, so the message names the command that was touched
  // first.
  if ((flags & TCL_INTERP_DESTROYED) != 0 || Tcl_InterpDeleted(interp) || !r->helper_changed.empty()) return;
  r->helper_changed = old_name;
  Tcl_CancelEval(interp, Tcl_NewStringObj(helper_changed_text(old_name).c_str(), -1), nullptr, TCL_CANCEL_UNWIND);
}

// Puts the traces of helper_changed on the reader's own commands: those of its namespace and the
// proc that records where procedures start.
bool guard_helpers(READER* r) {
  // Lists the commands of the namespace as they stand now, so this must run after the prelude has
  // defined them. An empty list counts as a failure, since then there would be nothing to guard.
  if (Tcl_EvalEx(r->interp, "info commands ::hssi_design::*", -1, TCL_EVAL_GLOBAL) != TCL_OK) return false;
  Tcl_Obj* names = Tcl_GetObjResult(r->interp);
  // The list is the interpreter's result, which later calls may replace; the reference keeps it
  // and the `items` array alive through the loop.
  Tcl_IncrRefCount(names);
  int count = 0;
  Tcl_Obj** items = nullptr;
  bool ok = Tcl_ListObjGetElements(r->interp, names, &count, &items) == TCL_OK && count > 0;
  for (int i = 0; ok && i < count; ++i)
    ok = Tcl_TraceCommand(r->interp, Tcl_GetString(items[i]), TCL_TRACE_RENAME | TCL_TRACE_DELETE, helper_changed, r) == TCL_OK;
  Tcl_DecrRefCount(names);
  return ok && Tcl_TraceCommand(r->interp, "::proc", TCL_TRACE_RENAME | TCL_TRACE_DELETE, helper_changed, r) == TCL_OK;
}

// Takes the dictionary of a frame and answers with a boolean. A wrong number of words, a missing
// key, a line outside the file or a replaying reader give false and not a Tcl error, so the
// calling proc can go on to the next frame.
int of_file_cmd(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  READER* r = static_cast<READER*>(data);
  bool of_file = false;
  if (objc == 2 && r->text != nullptr) {
    Tcl_Obj* line_obj = nullptr;
    Tcl_Obj* cmd_obj = nullptr;
    Tcl_Obj* line_key = Tcl_NewStringObj("line", -1);
    Tcl_Obj* cmd_key = Tcl_NewStringObj("cmd", -1);
    Tcl_IncrRefCount(line_key);
    Tcl_IncrRefCount(cmd_key);
    int line = 0;
    // The null interpreter keeps failed look-ups from leaving an error message in the
    // interpreter's result.
    if (Tcl_DictObjGet(nullptr, objv[1], line_key, &line_obj) == TCL_OK && line_obj != nullptr &&
        Tcl_DictObjGet(nullptr, objv[1], cmd_key, &cmd_obj) == TCL_OK && cmd_obj != nullptr &&
        Tcl_GetIntFromObj(nullptr, line_obj, &line) == TCL_OK && line >= 1 &&
        static_cast<std::size_t>(line) <= r->line_starts.size()) {
      std::string cmd = Tcl_GetString(cmd_obj);
      // A command may span lines, while the frame's line is that of its start, so the first line
      // of its text is what must be found there.
      cmd = cmd.substr(0, cmd.find('\n'));
      const std::size_t begin = r->line_starts[static_cast<std::size_t>(line) - 1];
      const std::size_t end = static_cast<std::size_t>(line) < r->line_starts.size()
                                  ? r->line_starts[static_cast<std::size_t>(line)]
                                  : std::strlen(r->text);
      // The command may stand anywhere in the line, after an indent or another command, so a
      // substring match is enough.
      of_file = !cmd.empty() && std::string_view(r->text + begin, end - begin).find(cmd) != std::string_view::npos;
    }
    Tcl_DecrRefCount(line_key);
    Tcl_DecrRefCount(cmd_key);
  }
  Tcl_SetObjResult(interp, Tcl_NewBooleanObj(of_file));
  return TCL_OK;
}

// Asks the prelude's proc for the line of the file now being run, and gives 0 when the proc fails.
// The evaluation overwrites the interpreter's result, so call this before setting a result of your
// own.
int where(READER* r) {
  if (r->text == nullptr) return 0;  // replaying: no script runs
  int line = 0;
  if (Tcl_EvalEx(r->interp, "::hssi_design::where", -1, TCL_EVAL_GLOBAL) == TCL_OK)
    Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(r->interp), &line);
  return line;
}

// Common exit for the mistakes of commands. The same text goes into command_error, which
// apply_records and evaluate read, and into the interpreter's result, which a script's catch can
// see. It returns TCL_ERROR so that callers can write "return fail(...)".
int fail(READER* r, const std::string& text) {
  // Comes before Tcl_SetObjResult, because finding the line replaces the interpreter's result.
  r->command_error_line = where(r);
  r->command_error = text;
  Tcl_SetObjResult(r->interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
  return TCL_ERROR;
}

std::string arg(Tcl_Obj* obj) { return Tcl_GetString(obj); }

int usage(READER* r, const char* form) { return fail(r, std::string("expected \"") + form + "\""); }

int need_design(READER* r) {
  return fail(r, "expected \"design NAME -part PART\" before this command");
}

// Names joined by "|", without ":", white space or control characters (the interpreter's NUL,
// C0 80, and the C1 controls, C2 80 to C2 9F, included).
// White space is the C locale's: blank and the controls 09 to 0D, which the C0 test covers.
bool valid_path(std::string_view path) {
  // A separator at either end would make an empty name, as "|a" or "a|" would.
  if (path.empty() || path.front() == '|' || path.back() == '|') return false;
  const std::size_t n = path.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    // Letters, brackets and "_" lie above ":" and leave here. Digits, "-" and "." lie below it and
    // pass the tests that follow; bytes from 0x80 up go there for the check of two-byte controls.
    if (c > ':' && c < 0x7f && c != '|') continue;  // the common case: a letter, a bracket, "_"
    const auto next = i + 1 < n ? static_cast<unsigned char>(path[i + 1]) : 0;
    // Refuses the term separator ":", blanks and controls, and a doubled "|", which would be an
    // empty name in the middle, as in "a||b".
    if (c == ':' || c <= ' ' || c == 0x7f || (c == '|' && next == '|')) return false;
    if ((c == 0xc0 && next == 0x80) || (c == 0xc2 && next >= 0x80 && next <= 0x9f)) return false;
  }
  return true;
}

// The whole text must be a number within min and max, both included. On failure *value keeps what
// it had, so callers can preset a default, as tcl_error_line does with 0.
bool parse_int(const std::string& text, long long min, long long max, long long* value) {
  if (text.empty()) return false;
  // Plain decimal digits, as most numbers of a design are: read here, as strtoll would.
  if (text.size() <= 18 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // At most 18 digits stay below 10^18, which a long long holds, so this sum cannot overflow.
    // Signed or longer numbers go to strtoll below.
    long long v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    if (v < min || v > max) return false;
    *value = v;
    return true;
  }
  // strtoll sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *value = v;
  return true;
}

struct TERM_REF {
  std::string path;
  int port = 0;
  int index = 0;
};

// "top|pll:3156/1" gives the path "top|pll", port 3156 and index 1; without "/1" the index is 0.
// When it returns false, *ref may be partly filled and must not be used.
bool parse_term(const std::string& text, TERM_REF* ref) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  ref->path.assign(text, 0, colon);
  std::string port(text, colon + 1);
  std::string index = "0";
  std::size_t slash = port.find('/');
  if (slash != std::string::npos) {
    index = port.substr(slash + 1);
    port.erase(slash);
  }
  long long p = 0, i = 0;
  // The index ends at 0xffff because terms take it as a uint16_t.
  if (!valid_path(ref->path) || !parse_int(port, 0, 0x7fffffff, &p) || !parse_int(index, 0, 0xffff, &i)) return false;
  ref->port = static_cast<int>(p);
  ref->index = static_cast<int>(i);
  return true;
}

const char* k_term_form = "a term \"ATOM_PATH:PORT\" or \"ATOM_PATH:PORT/BIT\"";

// The atom of `path`, or a reported mistake (null).
CDB_ATOM_NODE* find_atom(READER* r, const std::string& path, int* rc) {
  // Here and in the helpers below, *rc is written on failure alone. Callers start it at TCL_OK and
  // return it when they get a null pointer.
  CDB_ATOM_NODE* atom = r->design->netlist->find_atom(path);
  if (atom == nullptr) *rc = fail(r, "expected the path of an atom declared before, no atom \"" + path + "\"");
  return atom;
}

// The term as a record gives it, for messages about a record.
std::string term_text(const CDB_ATOM_NODE* atom, int port, int index) {
  // Bit 0 is left out, as a script may write it: index 0 of port 7018 shows as ":7018", index 2 as
  // ":7018/2".
  return atom->get_string_hpath() + ":" + std::to_string(port) + (index != 0 ? "/" + std::to_string(index) : "");
}

// The input term of `atom`, made when missing; null with a reported mistake, which names the term
// by the script's `text` of it (null: made from the atom's path).
CDB_ATOM_ITERM* input_term_at(READER* r, CDB_ATOM_NODE* atom, int port, int index, const std::string* text, int* rc) {
  // The port is checked against the atom's type first, because add_iterm below would otherwise
  // make a term for a port that the type does not have.
  if (!WYS_INFO::accepts_input(atom->get_atom_type(), port, index)) {
    *rc = fail(r, "expected an input port of " + std::string(WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type())) +
                      ", \"" + (text != nullptr ? *text : term_text(atom, port, index)) + "\" is none");
    return nullptr;
  }
  // The cast loses nothing: parse_term and apply_compact both refuse an index above 0xffff before
  // it gets here.
  return atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
}

CDB_ATOM_OTERM* output_term_at(READER* r, CDB_ATOM_NODE* atom, int port, int index, const std::string* text, int* rc) {
  if (!WYS_INFO::accepts_output(atom->get_atom_type(), port, index)) {
    *rc = fail(r, "expected an output port of " + std::string(WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type())) +
                      ", \"" + (text != nullptr ? *text : term_text(atom, port, index)) + "\" is none");
    return nullptr;
  }
  return atom->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(port), static_cast<uint16_t>(index));
}

// The atom a term names; null with a reported mistake.
CDB_ATOM_NODE* term_atom(READER* r, const std::string& text, TERM_REF* ref, int* rc) {
  if (!parse_term(text, ref)) {
    *rc = fail(r, std::string("expected ") + k_term_form + ", got \"" + text + "\"");
    return nullptr;
  }
  return find_atom(r, ref->path, rc);
}

// The input term of a reference, made when missing; null with a reported mistake.
CDB_ATOM_ITERM* input_term(READER* r, Tcl_Obj* obj, int* rc) {
  TERM_REF ref;
  const std::string text = arg(obj);
  CDB_ATOM_NODE* atom = term_atom(r, text, &ref, rc);
  return atom != nullptr ? input_term_at(r, atom, ref.port, ref.index, &text, rc) : nullptr;
}

CDB_ATOM_OTERM* output_term(READER* r, Tcl_Obj* obj, int* rc) {
  TERM_REF ref;
  const std::string text = arg(obj);
  CDB_ATOM_NODE* atom = term_atom(r, text, &ref, rc);
  return atom != nullptr ? output_term_at(r, atom, ref.port, ref.index, &text, rc) : nullptr;
}

// The place of an atom in the order of declaration, which records name it by.
uint32_t place_of(const READER* r, const CDB_ATOM_NODE* atom) { return r->atom_places.at(atom); }

// An input term that nothing drives yet; a reported mistake otherwise.
bool check_undriven(READER* r, const CDB_ATOM_ITERM* iterm, int* rc) {
  // An input has one driver, be it a net or a tie, so a second one is refused and the message
  // names the first. A term that exists but has neither passes.
  if (!iterm->is_connected()) return true;
  std::string driver = iterm->get_source() != nullptr ? iterm->get_source()->get_string_hpath()
                       : iterm->is_gnd()               ? "gnd"
                       : iterm->is_vcc()               ? "vcc"
                                                       : "logical_gnd";
  *rc = fail(r, "expected an undriven input term, " + iterm->get_string_hpath() + " is already driven by " + driver);
  return false;
}

// The netlist an atom of `path` belongs in: the child netlist of the innermost black box above it.
// One pass over the path: each prefix's hash extends the last one's.
CDB_ATOM_NETLIST* netlist_for(READER* r, const std::string& path) {
  // A black box must be declared before the atoms below it: those declared earlier have gone into
  // an outer netlist already.
  CDB_ATOM_NODE* innermost = nullptr;
  if (!r->black_boxes.empty()) {
    uint64_t h = k_fnv_basis;
    for (std::size_t i = 0; i < path.size(); ++i) {
      // At a "|" at position i, h covers the i characters before it. For "a|b|c" the look-ups are
      // "a" and then "a|b"; a later match replaces an earlier one, which leaves the innermost box.
      // The full path is not looked up, so an atom is not placed inside itself.
      if (path[i] == '|') {
        auto [first, last] = r->black_boxes.equal_range(h);
        for (auto it = first; it != last; ++it) {
          const std::string& box = it->second->get_string_hpath();
          // Different paths can share a hash, so the text itself decides.
          if (box.size() == i && path.compare(0, i, box) == 0) innermost = it->second;
        }
      }
      h = fnv_step(h, static_cast<unsigned char>(path[i]));
    }
  }
  if (innermost != nullptr) return innermost->get_netlist()->get_or_create_child_netlist(innermost);
  return r->design->netlist.get();
}

// Must start and step exactly as the walk in netlist_for does, or boxes stored under this hash
// would not be found there.
uint64_t path_hash(const std::string& path) {
  uint64_t h = k_fnv_basis;
  for (char c : path) h = fnv_step(h, static_cast<unsigned char>(c));
  return h;
}

// The kinds of a parameter, in the order records number them.
enum PARAM_KIND : uint32_t { PARAM_ENUM, PARAM_INT, PARAM_BOOL, PARAM_STRING, PARAM_TIME, PARAM_BITS, PARAM_KIND_END };
// The order must match PARAM_KIND: cmd_param turns a name's position here into the kind, and
// records carry that number.
constexpr std::string_view k_param_kinds[PARAM_KIND_END] = {"enum", "int", "bool", "string", "time", "bits"};

// The changes of the netlist once their words are read: what a script's command and a record
// both make, each recorded when it succeeds while the script runs.
int declare_atom(READER* r, const std::string& path, const WYS_ATOM_TYPE_INFO* info);
int join(READER* r, CDB_ATOM_OTERM* src, CDB_ATOM_ITERM* dst, bool invert, int global);
int tie_term(READER* r, CDB_ATOM_ITERM* dst, CDB_ITERM_TIE_ENUM tie);
int leave_unconnected(READER* r, CDB_ATOM_NODE* atom, int port, int index, const std::string* text);
int set_param(READER* r, CDB_ATOM_NODE* atom, PARAM_KIND kind, int pid, const std::string& value);

// Has the signature that Tcl calls for object commands. The interpreter is left unnamed because
// the bodies use r->interp, which is the same in both passes.
#define READER_CMD(name) int name(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[])
#define THE_READER READER* r = static_cast<READER*>(data)

READER_CMD(cmd_design) {
  THE_READER;
  const char* form = "design NAME -part PART ?-default_io_standard N?";
  if (r->have_design) return fail(r, "expected one design command, the design is named already");
  // The words after the name come in pairs of option and value, so their count must be even; this
  // also makes objv[i + 1] in the loop below exist.
  if (objc < 2 || (objc - 2) % 2 != 0) return usage(r, form);
  std::string name = arg(objv[1]);
  if (name.empty()) return usage(r, form);
  std::string part;
  long long io_std = 0;
  bool have_part = false, have_io_std = false;
  for (int i = 2; i < objc; i += 2) {
    std::string opt = arg(objv[i]);
    // Flags record that an option was seen, since its value cannot tell: -default_io_standard 0
    // equals the preset.
    if ((opt == "-part" && have_part) || (opt == "-default_io_standard" && have_io_std))
      return fail(r, "expected " + opt + " once, it is given twice");
    have_part = have_part || opt == "-part";
    have_io_std = have_io_std || opt == "-default_io_standard";
    if (opt == "-part") {
      part = arg(objv[i + 1]);
    } else if (opt == "-default_io_standard") {
      if (!parse_int(arg(objv[i + 1]), 0, 0x7fffffff, &io_std))
        return fail(r, "expected an I/O standard number, got \"" + arg(objv[i + 1]) + "\"");
    } else {
      return usage(r, form);
    }
  }
  if (part.empty()) return fail(r, std::string("expected the part of the design: \"") + form + "\"");
  const PART_RECORD* record = find_part(part);
  if (record == nullptr) {
    return fail(r, "expected a known part (" + known_part_names() + "), got \"" + part + "\"");
  }
  // The reader changes here, after the words have been checked. A design command that failed
  // inside a script's catch therefore leaves nothing half set, and the script may give a correct
  // one later.
  r->design->name = name;
  r->design->part = part;
  r->part = record;
  r->design->chip->set_default_io_standard(static_cast<int>(io_std));
  r->have_design = true;
  return TCL_OK;
}

READER_CMD(cmd_atom) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 3) return usage(r, "atom PATH TYPE");
  std::string path = arg(objv[1]);
  std::string type = arg(objv[2]);
  if (!valid_path(path))
    return fail(r, "expected an atom path of names joined by \"|\" (no spaces or \":\"), got \"" + path + "\"");
  const WYS_ATOM_TYPE_INFO* info = WYS_INFO::find_type_by_name(type);
  if (info == nullptr) {
    std::string known;
    for (const WYS_ATOM_TYPE_INFO& t : WYS_INFO::get_types()) known += (known.empty() ? "" : ", ") + std::string(t.name);
    return fail(r, "expected an atom type (" + known + "), got \"" + type + "\"");
  }
  return declare_atom(r, path, info);
}

// A new atom of a valid path: refused where the path is taken or the part lacks the type's block.
int declare_atom(READER* r, const std::string& path, const WYS_ATOM_TYPE_INFO* info) {
  // Shared by the script's command and by the replay. The callers have checked the path's form;
  // the rules that depend on the design so far are checked here.
  const std::string type = info->name;
  if (r->design->netlist->find_atom(path) != nullptr)
    return fail(r, "expected a new atom path, \"" + path + "\" is declared already");
  // A KOLVANEV part has none of the TERMOLAV-only blocks, so their atoms would place nowhere.
  const PART_RECORD* part = r->part;
  const std::vector<DEV_ELEMENT_ENUM>& absent = kv_termolav_only_elements();
  if (part != nullptr && DEV_FAMILY_MANAGER::get_base_family_enum(part->family) == DEV_FAMILY_KOLVANEV &&
      std::find(absent.begin(), absent.end(), info->element) != absent.end()) {
    return fail(r, "expected an atom type of a KOLVANEV block, \"" + type + "\" is a TERMOLAV block that the part " + r->design->part + " does not have");
  }
  CDB_ATOM_NODE* atom = wys_create_atom(netlist_for(r, path), path, info->type);
  // From now on netlist_for sends atoms whose path continues this one into the box's child
  // netlist.
  if (atom != nullptr && atom->is_black_box()) r->black_boxes.emplace(path_hash(path), atom);
  // Parameters that synthesis gives every atom of the type, with the value it gives when the
  // design sets none: the PCS blocks' bonding roles and the PIPE interface's bonding consumption
  // (0, not bonded). A later "param" overrides.
  static const std::pair<DEV_ELEMENT_ENUM, int> k_carried_enums[] = {{DEV_ELEMENT_HSSI_8G_TX_PCS, 4889},
                                                                     {DEV_ELEMENT_HSSI_8G_RX_PCS, 4832},
                                                                     {DEV_ELEMENT_HSSI_10G_TX_PCS, 7913},
                                                                     {static_cast<DEV_ELEMENT_ENUM>(1886), 4952}};
  // These defaults are neither recorded nor counted as parameters: the replay comes through this
  // function again and sets them anew. They are set before a script can name the atom, so a
  // "param" on it wins.
  for (const auto& [element, parameter] : k_carried_enums) {
    if (atom != nullptr && info->element == element) atom->params().set(CGA_KIND_ENUM, parameter, 0);
  }
  ++r->design->atom_count;
  if (r->recorder != nullptr) {
    // The place is the map's size before the insertion, so the first atom is 0, the next 1. In the
    // replay the same number is the atom's index in r->atoms.
    r->atom_places.emplace(atom, static_cast<uint32_t>(r->atom_places.size()));
    r->recorder->add(design_file_detail::RECORD_ATOM, {static_cast<uint32_t>(info->type)}, path);
  } else {
    r->atoms.push_back(atom);
  }
  return TCL_OK;
}

READER_CMD(cmd_connect) {
  THE_READER;
  const char* form = "connect SRC DST ?-invert? ?-global 0|1|2?";
  if (!r->have_design) return need_design(r);
  if (objc < 3) return usage(r, form);
  bool invert = false, have_global = false;
  long long global = 0;
  // "-invert" stands alone while "-global" takes the next word, so the loop steps by one and moves
  // on itself for the value. A "-global" at the end, with no value, falls through to the usage
  // message.
  for (int i = 3; i < objc; ++i) {
    std::string opt = arg(objv[i]);
    if ((opt == "-invert" && invert) || (opt == "-global" && have_global))
      return fail(r, "expected " + opt + " once, it is given twice");
    have_global = have_global || opt == "-global";
    if (opt == "-invert") {
      invert = true;
    } else if (opt == "-global" && i + 1 < objc) {
      if (!parse_int(arg(objv[++i]), 0, 2, &global))
        return fail(r, "expected a global type 0, 1 or 2, got \"" + arg(objv[i]) + "\"");
    } else {
      return usage(r, form);
    }
  }
  int rc = TCL_OK;
  // The source is resolved first, so when both terms are wrong the message is about the source.
  CDB_ATOM_OTERM* src = output_term(r, objv[1], &rc);
  if (src == nullptr) return rc;
  CDB_ATOM_ITERM* dst = input_term(r, objv[2], &rc);
  if (dst == nullptr) return rc;
  return join(r, src, dst, invert, static_cast<int>(global));
}

// Connects an undriven input term to an output term of its netlist.
int join(READER* r, CDB_ATOM_OTERM* src, CDB_ATOM_ITERM* dst, bool invert, int global) {
  int rc = TCL_OK;
  if (!check_undriven(r, dst, &rc)) return rc;
  // A net stays within one netlist; the terms on the two sides of a black box's boundary are
  // paired by cdb_hier_set_equivalent instead.
  if (src->get_atom()->get_netlist() != dst->get_atom()->get_netlist())
    return fail(r, "expected terms of one netlist (a black box's boundary is crossed with hierport), got " +
                       src->get_string_hpath() + " and " + dst->get_string_hpath());
  src->insert_fanout(dst);
  dst->set_inverted(invert);
  dst->set_global(static_cast<CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM>(global));
  ++r->design->connection_count;
  // The record holds seven numbers: place, port and index of the source, the same of the
  // destination, and one that packs the flags. An inverted connection of global type 2 is stored
  // as 1 + 2 * 2 = 5; apply_compact takes 5 & 1 as the inversion and 5 >> 1 as the type.
  if (r->recorder != nullptr) {
    r->recorder->add(design_file_detail::RECORD_CONNECT,
                     {place_of(r, src->get_atom()), static_cast<uint32_t>(src->get_port_type()), src->get_literal_index(),
                      place_of(r, dst->get_atom()), static_cast<uint32_t>(dst->get_any_usage_as()), dst->get_literal_index(),
                      (invert ? 1u : 0u) + 2u * static_cast<uint32_t>(global)});
  }
  return TCL_OK;
}

READER_CMD(cmd_tie) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 3) return usage(r, "tie DST gnd|vcc|logical_gnd|logical_vcc");
  std::string value = arg(objv[2]);
  // CDB_ITERM_TIE_NONE stands for a word that is none of the four, which the next check reports.
  CDB_ITERM_TIE_ENUM tie = value == "gnd"           ? CDB_ITERM_TIE_GND
                           : value == "vcc"         ? CDB_ITERM_TIE_VCC
                           : value == "logical_gnd" ? CDB_ITERM_TIE_LOGICAL_GND
                           : value == "logical_vcc" ? CDB_ITERM_TIE_LOGICAL_VCC
                                                    : CDB_ITERM_TIE_NONE;
  if (tie == CDB_ITERM_TIE_NONE) return fail(r, "expected gnd, vcc, logical_gnd or logical_vcc, got \"" + value + "\"");
  int rc = TCL_OK;
  CDB_ATOM_ITERM* dst = input_term(r, objv[1], &rc);
  return dst != nullptr ? tie_term(r, dst, tie) : rc;
}

// Ties an undriven input term to a constant.
int tie_term(READER* r, CDB_ATOM_ITERM* dst, CDB_ITERM_TIE_ENUM tie) {
  int rc = TCL_OK;
  if (!check_undriven(r, dst, &rc)) return rc;
  dst->set_tie(tie);
  // A tie counts as a connection, as a net and a hierarchy port do.
  ++r->design->connection_count;
  if (r->recorder != nullptr) {
    r->recorder->add(design_file_detail::RECORD_TIE, {place_of(r, dst->get_atom()), static_cast<uint32_t>(dst->get_any_usage_as()),
                                                      dst->get_literal_index(), static_cast<uint32_t>(tie)});
  }
  return TCL_OK;
}

READER_CMD(cmd_unconnected) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 2) return usage(r, "unconnected TERM");
  int rc = TCL_OK;
  TERM_REF ref;
  const std::string text = arg(objv[1]);
  CDB_ATOM_NODE* atom = term_atom(r, text, &ref, &rc);
  return atom != nullptr ? leave_unconnected(r, atom, ref.port, ref.index, &text) : rc;
}

// An output port of the atom's type makes an output term without loads (a pad's output that
// the transmit clock walk ends on); any other port an undriven input term.
int leave_unconnected(READER* r, CDB_ATOM_NODE* atom, int port, int index, const std::string* text) {
  int rc = TCL_OK;
  // Input and output port numbers are separate enumerations that can share a value, so a number
  // that fits both is taken as an input. A number that fits neither also goes to the input branch,
  // whose check reports it.
  if (!WYS_INFO::accepts_input(atom->get_atom_type(), port, index) && WYS_INFO::accepts_output(atom->get_atom_type(), port, index)) {
    if (output_term_at(r, atom, port, index, text, &rc) == nullptr) return rc;
  } else {
    CDB_ATOM_ITERM* dst = input_term_at(r, atom, port, index, text, &rc);
    // Marking a driven input as unconnected is a mistake and not a request to disconnect it.
    if (dst == nullptr || !check_undriven(r, dst, &rc)) return rc;
  }
  if (r->recorder != nullptr)
    r->recorder->add(design_file_detail::RECORD_UNCONNECTED, {place_of(r, atom), static_cast<uint32_t>(port), static_cast<uint32_t>(index)});
  return TCL_OK;
}

READER_CMD(cmd_hierport) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 3) return usage(r, "hierport IN OUT");
  int rc = TCL_OK;
  CDB_ATOM_ITERM* in = input_term(r, objv[1], &rc);
  if (in == nullptr) return rc;
  CDB_ATOM_OTERM* out = output_term(r, objv[2], &rc);
  if (out == nullptr) return rc;
  const CDB_ATOM_NODE* a = in->get_atom();
  const CDB_ATOM_NODE* b = out->get_atom();
  // Two directions are allowed. Inward, a box's input is paired with an output of an atom in the
  // box's own child netlist; outward, an input in the child netlist is paired with the box's
  // output. Comparing netlists admits the direct contents alone, so a term two boxes deep is
  // refused.
  bool inward = a->is_black_box() && a->get_child_netlist() != nullptr && b->get_netlist() == a->get_child_netlist();
  bool outward = b->is_black_box() && b->get_child_netlist() != nullptr && a->get_netlist() == b->get_child_netlist();
  if (!inward && !outward)
    return fail(r, "expected a black box's input and an output directly inside it, or an input directly inside a "
                   "black box and the black box's output; got " +
                       in->get_string_hpath() + " and " + out->get_string_hpath());
  // The pairing is one to one: a term that already has a partner on either side is refused, so an
  // earlier pair is not overwritten.
  if (in->get_hier_equivalent_oterm() != nullptr || out->get_hier_equivalent_iterm() != nullptr)
    return fail(r, "expected terms without a hierarchy port, " + in->get_string_hpath() + " or " +
                       out->get_string_hpath() + " has one already");
  cdb_hier_set_equivalent(in, out);
  ++r->design->connection_count;
  return TCL_OK;
}

// "8'b00001000" or "00001000": the last character is bit 0.
// The longest bit string a parameter takes: no atom parameter is longer.
constexpr long long k_max_bits = 4096;

// In "8'b00001000" the part before "'b" is the width 8, which must equal the count of digits that
// follow. Without a prefix, width stays -1 and the digits' own count holds. A bare "'b01" is
// refused, because the empty width is no number.
bool parse_bits(const std::string& text, ZTL_BOOL_VECTOR* bits) {
  std::string digits = text;
  std::size_t tick = text.find("'b");
  long long width = -1;
  if (tick != std::string::npos) {
    if (!parse_int(text.substr(0, tick), 1, k_max_bits, &width)) return false;
    digits = text.substr(tick + 2);
  }
  // The length limit applies to digits without a width too. An empty string and characters other
  // than 0 and 1 are refused here.
  if (digits.empty() || static_cast<long long>(digits.size()) > k_max_bits || digits.find_first_not_of("01") != std::string::npos)
    return false;
  if (width >= 0 && static_cast<std::size_t>(width) != digits.size()) return false;
  *bits = digits.c_str();
  return true;
}

READER_CMD(cmd_param) {
  THE_READER;
  const char* form = "param PATH enum|int|bool|string|time|bits ID VALUE";
  if (!r->have_design) return need_design(r);
  if (objc != 5) return usage(r, form);
  int rc = TCL_OK;
  CDB_ATOM_NODE* atom = find_atom(r, arg(objv[1]), &rc);
  if (atom == nullptr) return rc;
  std::string kind = arg(objv[2]);
  long long id = 0;
  // Parameter numbers start at 1; the replay in apply_compact keeps to the same range.
  if (!parse_int(arg(objv[3]), 1, 0x7fffffff, &id))
    return fail(r, "expected a parameter number, got \"" + arg(objv[3]) + "\"");
  const auto known = std::find(std::begin(k_param_kinds), std::end(k_param_kinds), kind);
  if (known == std::end(k_param_kinds))
    return fail(r, "expected a parameter kind (enum, int, bool, string, time or bits), got \"" + kind + "\"");
  // The position of the name in k_param_kinds is the PARAM_KIND value.
  return set_param(r, atom, static_cast<PARAM_KIND>(known - std::begin(k_param_kinds)), static_cast<int>(id), arg(objv[4]));
}

// Sets a parameter of the atom from its value's text, checked as the kind needs.
int set_param(READER* r, CDB_ATOM_NODE* atom, PARAM_KIND kind, int pid, const std::string& value) {
  // Reached both from the script and from a record, with the value still as text, so the two
  // passes apply the same checks. A value that fails its check returns before the store, the count
  // and the record change.
  CGA_PARAM_STORE& params = atom->params();
  if (kind == PARAM_ENUM || kind == PARAM_INT) {
    long long v = 0;
    // The bounds are those of a signed 32-bit integer, -2147483648 to 2147483647; the lower one is
    // written as a difference so that its value is formed as a long long.
    if (!parse_int(value, -0x7fffffffLL - 1, 0x7fffffff, &v)) return fail(r, "expected an integer, got \"" + value + "\"");
    params.set(kind == PARAM_ENUM ? CGA_KIND_ENUM : CGA_KIND_INT, pid, v);
  } else if (kind == PARAM_BOOL) {
    int b = 0;
    // Tcl's own reading of truth values, so 1, yes, on and true mean the same; the store keeps 0
    // or 1.
    if (Tcl_GetBoolean(nullptr, value.c_str(), &b) != TCL_OK)
      return fail(r, "expected a truth value, got \"" + value + "\"");
    params.set(CGA_KIND_BOOL, pid, static_cast<long long>(b != 0));
  } else if (kind == PARAM_STRING) {
    params.set(CGA_KIND_STRING, pid, value);
  } else if (kind == PARAM_TIME) {
    BIG_TIME t(value, false);
    // A letter anywhere in the text is taken as the sign of a unit, so a plain "5000" is refused
    // and its scale does not have to be guessed.
    bool has_unit = std::any_of(value.begin(), value.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    if (!t.is_valid() || !has_unit)
      return fail(r, "expected a time, frequency or data rate with its unit (\"5000 MHz\"), got \"" + value + "\"");
    if (t.get_time_value() < 0)
      return fail(r, "expected a time, frequency or data rate of 0 or more, got \"" + value + "\"");
    params.set(CGA_KIND_TIME, pid, t);
  } else {
    ZTL_BOOL_VECTOR bits;
    if (!parse_bits(value, &bits)) {
      // A value above 64 characters is cut in the message, since a refused bit string may be very
      // long.
      return fail(r, "expected a bit string of at most " + std::to_string(k_max_bits) + " bits (\"8'b00001000\"), got \"" +
                         (value.size() > 64 ? value.substr(0, 64) + "..." : value) + "\"");
    }
    params.set(CGA_KIND_BITS, pid, std::move(bits));
  }
  ++r->design->param_count;
  // The original text is kept rather than the parsed value, so the replay parses it again by the
  // same route.
  if (r->recorder != nullptr)
    r->recorder->add(design_file_detail::RECORD_PARAM, {place_of(r, atom), static_cast<uint32_t>(kind), static_cast<uint32_t>(pid)}, value);
  return TCL_OK;
}

READER_CMD(cmd_active_low) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 3) return usage(r, "active_low PATH PORT");
  int rc = TCL_OK;
  CDB_ATOM_NODE* atom = find_atom(r, arg(objv[1]), &rc);
  if (atom == nullptr) return rc;
  long long port = 0;
  // The upper bound keeps out DB_MAX_INPUT_PORT_TYPE, which is no real port. The port must accept
  // bit 0; the flag is set for the port as a whole and not for one bit.
  if (!parse_int(arg(objv[2]), 0, DB_MAX_INPUT_PORT_TYPE - 1, &port) ||
      !WYS_INFO::accepts_input(atom->get_atom_type(), static_cast<int>(port), 0))
    return fail(r, "expected an input port of " + std::string(WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type())) +
                       ", got \"" + arg(objv[2]) + "\"");
  atom->set_active_low(static_cast<DB_INPUT_PORT_TYPE>(port), true);
  return TCL_OK;
}

READER_CMD(cmd_assign) {
  THE_READER;
  const char* form = "assign PATH|-global VARIABLE VALUE ?-type string|int|bool?";
  if (!r->have_design) return need_design(r);
  if (objc != 4 && objc != 6) return usage(r, form);
  DESIGN_ASSIGNMENT a;
  // Running the script, the line is found here and recorded; replaying, it comes with the record.
  a.line = r->text != nullptr ? where(r) : r->record_line;
  // script_command stores record_line with the words of this command, and apply_records puts it
  // back before the replay. That is how an assignment keeps its line although no script runs the
  // second time.
  r->record_line = a.line;
  std::string target = arg(objv[1]);
  // For -global the target stays empty, which take_design reads as a global assignment. An
  // instance target must be an atom declared before.
  if (target != "-global") {
    int rc = TCL_OK;
    if (find_atom(r, target, &rc) == nullptr) return rc;
    a.target = target;
  }
  std::string variable = arg(objv[2]);
  a.variable = acf_variable_by_name(variable);
  long long number = 0;
  // The name is tried first and a number second, so a variable without a known name can still be
  // given by its number.
  if (a.variable == ACF_VARIABLE_NONE && parse_int(variable, 1, 0x7fffffff, &number))
    a.variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
  if (a.variable == ACF_VARIABLE_NONE)
    return fail(r, "expected an assignment variable (LOCATION, IO_STANDARD, XCVR_RECONFIG_GROUP, ... or a number), got \"" +
                       variable + "\"");
  a.value = arg(objv[3]);
  if (objc == 6) {
    std::string type = arg(objv[5]);
    if (arg(objv[4]) != "-type") return usage(r, form);
    if (type == "string") {
      a.value_type = HDB_VALUE_STRING;
    } else if (type == "int") {
      a.value_type = HDB_VALUE_INT;
      long long v = 0;
      // The number is parsed to check it; the assignment keeps the text as the script wrote it.
      if (!parse_int(a.value, -0x7fffffffffffffffLL, 0x7fffffffffffffffLL, &v))
        return fail(r, "expected an integer value, got \"" + a.value + "\"");
    } else if (type == "bool") {
      a.value_type = HDB_VALUE_BOOL;
      bool b = false;
      if (!cfg_parse_bool(a.value, &b)) return fail(r, "expected a truth value, got \"" + a.value + "\"");
    } else {
      return fail(r, "expected a value type string, int or bool, got \"" + type + "\"");
    }
  }
  // Assignments gather in the design and reach the project in take_design, after the whole script
  // has succeeded.
  r->design->assignments.push_back(std::move(a));
  return TCL_OK;
}

READER_CMD(cmd_option) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 3) return usage(r, "option NAME VALUE");
  std::string name = arg(objv[1]);
  if (name.empty() || name.find_first_of("=, \t\n") != std::string::npos)
    return fail(r, "expected an option name, got \"" + name + "\"");
  // Checked as a --set setting is: an option the system reads, with a value of its kind and range.
  std::string value = arg(objv[2]), why;
  // A failed check has two causes with different messages: a name that is no known option, and a
  // known option with a bad value, for which `why` holds the reason.
  if (!cfg_check_setting(name, value, &why)) {
    if (cfg_find_known_option(name) == nullptr) return fail(r, "expected an option that the system reads, got \"" + name + "\"");
    return fail(r, why + " for option " + name + ", got \"" + value + "\"");
  }
  // The option is stored and not yet set, so a script that fails later leaves the settings
  // unchanged. take_design sets the stored options in order, which puts a later value for the same
  // name last.
  r->design->options.emplace_back(name, std::move(value));
  return TCL_OK;
}

READER_CMD(cmd_unit) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 3) return usage(r, "unit PATH UNIT");
  const std::string path = arg(objv[1]);
  const std::string unit = arg(objv[2]);
  if (!valid_path(path)) return fail(r, "expected a hierarchy path, got \"" + path + "\"");
  // valid_path alone would allow "a|b", a path of two names. A unit is a single name, so the
  // separator is refused as well.
  if (unit.empty() || unit.find_first_of("|: \t\r\n") != std::string::npos || !valid_path(unit))
    return fail(r, "expected a unit name (no \"|\", \":\" or white space), got \"" + unit + "\"");
  // The unit goes to the object that HDB_INSTANCE_NAME::get returns for the path and not into
  // r->design. The path need not be that of a declared atom.
  HDB_INSTANCE_NAME::get(path)->set_unit_name(unit);
  return TCL_OK;
}

READER_CMD(cmd_partition) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 3) return usage(r, "partition PATH KIND");
  std::string path = arg(objv[1]);
  long long kind = 0;
  if (!valid_path(path)) return fail(r, "expected a hierarchy path, got \"" + path + "\"");
  if (!parse_int(arg(objv[2]), 0, 0x7fffffff, &kind))
    return fail(r, "expected a partition kind number, got \"" + arg(objv[2]) + "\"");
  r->design->bpm->add_partition(path, static_cast<int>(kind));
  return TCL_OK;
}

READER_CMD(cmd_exists) {
  THE_READER;
  if (objc != 2) return usage(r, "exists PATH");
  // A path without an atom is an answer here and not a mistake, so a script can test before it
  // declares. The command also works before "design", when the netlist is empty.
  Tcl_SetObjResult(r->interp, Tcl_NewBooleanObj(r->design->netlist->find_atom(arg(objv[1])) != nullptr));
  return TCL_OK;
}

READER_CMD(cmd_atom_type) {
  THE_READER;
  if (objc != 2) return usage(r, "atom_type PATH");
  int rc = TCL_OK;
  CDB_ATOM_NODE* atom = find_atom(r, arg(objv[1]), &rc);
  // Unlike exists, this reports a missing atom as a mistake, because there is no type to return.
  if (atom == nullptr) return rc;
  Tcl_SetObjResult(r->interp, Tcl_NewStringObj(WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type()), -1));
  return TCL_OK;
}

READER_CMD(cmd_driven) {
  THE_READER;
  if (objc != 2) return usage(r, "driven TERM");
  TERM_REF ref;
  if (!parse_term(arg(objv[1]), &ref)) return fail(r, std::string("expected ") + k_term_form + ", got \"" + arg(objv[1]) + "\"");
  const CDB_ATOM_NODE* atom = r->design->netlist->find_atom(ref.path);
  // Looks the term up without making it, so asking does not change the netlist. A missing atom or
  // term counts as not driven; only a text that is no term is a mistake.
  const CDB_ATOM_ITERM* iterm =
      atom != nullptr ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ref.port),
                                                     static_cast<uint16_t>(ref.index))
                      : nullptr;
  Tcl_SetObjResult(r->interp, Tcl_NewBooleanObj(iterm != nullptr && iterm->is_connected()));
  return TCL_OK;
}

// The family of the design's part (TERMOLAV, RW, KOLVANEV or RK), which the shape procs follow.
READER_CMD(cmd_family) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  (void)objv;
  if (objc != 1) return usage(r, "family");
  const PART_RECORD* part = r->part;
  const char* family = part != nullptr ? DEV_FAMILY_MANAGER::get_user_string_name(part->family) : "";
  Tcl_SetObjResult(r->interp, Tcl_NewStringObj(family, -1));
  return TCL_OK;
}

READER_CMD(cmd_expected) {
  THE_READER;
  if (objc != 2) return usage(r, "expected TEXT");
  // Lets a script report a mistake of its own in the same form as the built-in commands, with the
  // line that fail finds. It returns an error, so it also ends the script unless the script
  // catches it.
  return fail(r, "expected " + arg(objv[1]));
}

enum COMMAND_RECORD {
  QUERY,          // changes nothing
  WORD_RECORD,    // recorded and applied as its words
  COMPACT_RECORD  // records its change itself as a compact record
};
struct COMMAND {
  const char* name;
  Tcl_ObjCmdProc* proc;
  COMMAND_RECORD record;
};
// The kind of record decides whether a command's effect survives, since the design handed out is
// built from the records. A command that changes the design must not be a QUERY, or its change
// would be lost. A COMPACT_RECORD command must add its record itself, and the replay calls a
// command by its words only when it is a WORD_RECORD.
constexpr COMMAND k_commands[] = {
    {"design", cmd_design, WORD_RECORD},           {"atom", cmd_atom, COMPACT_RECORD},
    {"connect", cmd_connect, COMPACT_RECORD},      {"tie", cmd_tie, COMPACT_RECORD},
    {"unconnected", cmd_unconnected, COMPACT_RECORD}, {"hierport", cmd_hierport, WORD_RECORD},
    {"param", cmd_param, COMPACT_RECORD},          {"active_low", cmd_active_low, WORD_RECORD},
    {"assign", cmd_assign, WORD_RECORD},           {"option", cmd_option, WORD_RECORD},
    {"partition", cmd_partition, WORD_RECORD},     {"unit", cmd_unit, WORD_RECORD},
    {"exists", cmd_exists, QUERY},
    {"atom_type", cmd_atom_type, QUERY},           {"driven", cmd_driven, QUERY},
    {"expected", cmd_expected, QUERY},             {"family", cmd_family, QUERY},
};

// A design command as the script calls it: the command, then its record when it succeeded.
struct SCRIPT_COMMAND {
  READER* reader;
  const COMMAND* command;
};

int script_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  const SCRIPT_COMMAND* c = static_cast<const SCRIPT_COMMAND*>(data);
  // Cleared for each command, so the line that an earlier assign left does not end up in this
  // command's record.
  c->reader->record_line = 0;
  const int rc = c->command->proc(c->reader, interp, objc, objv);
  // A failed command leaves no word record, even when the script catches the error and goes on.
  // Compact commands have already recorded their change by now, and a second record would apply it
  // twice.
  if (rc == TCL_OK && c->command->record == WORD_RECORD && c->reader->recorder != nullptr) {
    // The record names the command as the table does, whatever name the script called it by.
    std::vector<Tcl_Obj*> words(objv, objv + objc);
    words[0] = Tcl_NewStringObj(c->command->name, -1);
    // A new Tcl object starts without a reference. This one holds it while the recorder reads it,
    // and the release below frees it.
    Tcl_IncrRefCount(words[0]);
    c->reader->recorder->add(c->reader->record_line, objc, words.data());
    Tcl_DecrRefCount(words[0]);
  }
  return rc;
}

// A missing key gives an empty string, which parse_int refuses, so the caller's preset number
// stays.
std::string dict_value(Tcl_Obj* dict, const char* key) {
  Tcl_Obj* k = Tcl_NewStringObj(key, -1);
  Tcl_IncrRefCount(k);
  Tcl_Obj* v = nullptr;
  std::string result;
  if (Tcl_DictObjGet(nullptr, dict, k, &v) == TCL_OK && v != nullptr) result = Tcl_GetString(v);
  Tcl_DecrRefCount(k);
  return result;
}

// The line of an error that Tcl itself raised: inside a procedure of the file when the error
// trace passes one, else the file's command that was running.
int tcl_error_line(READER* r, int rc) {
  Tcl_Obj* options = Tcl_GetReturnOptions(r->interp, rc);
  Tcl_IncrRefCount(options);
  std::string info = dict_value(options, "-errorinfo");
  long long line = 0;
  // The line from Tcl serves as the fallback and stays 0 when the option is missing or no number.
  parse_int(dict_value(options, "-errorline"), 0, 0x7fffffff, &line);
  Tcl_DecrRefCount(options);
  static constexpr char k_mark[] = "(procedure \"";
  // Tcl adds to the error trace while it unwinds, so the innermost procedure comes first. The
  // first one whose starting line is known decides; others, such as the prelude's, are passed
  // over.
  for (std::size_t at = info.find(k_mark); at != std::string::npos; at = info.find(k_mark, at + 1)) {
    std::size_t name_begin = at + sizeof(k_mark) - 1;
    std::size_t name_end = info.find('"', name_begin);
    if (name_end == std::string::npos) break;
    std::string name = info.substr(name_begin, name_end - name_begin);
    while (name.rfind("::", 0) == 0) name.erase(0, 2);
    long long in_body = 0;
    std::size_t line_at_text = info.find(" line ", name_end);
    if (line_at_text == std::string::npos) break;
    std::string digits;
    // The digits start six characters after the match, which is the length of " line ".
    for (std::size_t i = line_at_text + 6; i < info.size() && std::isdigit(static_cast<unsigned char>(info[i])); ++i)
      digits += info[i];
    const char* body_line = Tcl_GetVar2(r->interp, "::hssi_design::proc_line", name.c_str(), TCL_GLOBAL_ONLY);
    long long start = 0;
    if (body_line != nullptr && parse_int(body_line, 1, 0x7fffffff, &start) && parse_int(digits, 1, 0x7fffffff, &in_body))
      return static_cast<int>(start + in_body - 1);
  }
  return static_cast<int>(line);
}

// What still reaches the process or its files once the interpreter is made safe: the encoding
// commands (they set the system encoding and open encoding files by name), the clock's
// environment reader, channel pipes, channel creation and stacking, the bytecode assembler, the
// host name and the process id.
constexpr const char* k_removed_commands[] = {
    "::tcl::encoding::system", "::tcl::encoding::dirs", "::tcl::encoding::names", "::tcl::encoding::convertto",
    "::tcl::encoding::convertfrom", "::tcl::clock::getenv", "::tcl::chan::pipe", "::tcl::chan::create",
    "::tcl::chan::push", "::tcl::chan::pop", "::tcl::unsupported::assemble", "::tcl::info::hostname", "::pid"};
// Deleting an implementation command leaves its entry in the ensemble's map, so the subcommands
// are taken out of the maps of chan and info as well. The last line removes the loop's global
// variables, so the design script does not find them set.
constexpr const char* k_removed_subcommands = R"TCL(
foreach {ensemble subcommands} {::chan {pipe create push pop} ::info {hostname}} {
  set map [namespace ensemble configure $ensemble -map]
  foreach sub $subcommands { dict unset map $sub }
  namespace ensemble configure $ensemble -map $map
}
unset ensemble subcommands map sub
)TCL";

// Owns a Tcl interpreter and deletes it at the end of its life. Copying is ruled out because two
// owners would delete the same interpreter twice.
class INTERP {
 public:
  INTERP() : m_interp(Tcl_CreateInterp()) {}
  ~INTERP() { Tcl_DeleteInterp(m_interp); }
  INTERP(const INTERP&) = delete;
  INTERP& operator=(const INTERP&) = delete;
  Tcl_Interp* get() const { return m_interp; }

 private:
  Tcl_Interp* m_interp;
};


// The file's bytes as the interpreter's text: UTF-8 whatever the locale, a NUL as C0 80.
std::string interpreter_text(const std::string& raw) {
  Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
  Tcl_DString ds;
  // This call initialises `ds` itself, but the caller must free it. The text is then copied by its
  // length, so the copy does not depend on a terminator.
  Tcl_ExternalToUtfDString(utf8, raw.data(), static_cast<int>(raw.size()), &ds);
  std::string text(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  Tcl_FreeEncoding(utf8);
  return text;
}

}  // namespace

// Runs the script and fills the recorder. The design built here is scratch that lets the commands
// check one another (paths taken, inputs driven); what leaves the function is the OUTCOME and the
// records. The order matters: names are scanned first, then the interpreter is restricted, the
// commands and the prelude are loaded and guarded, and the time limit starts just before the
// script.
OUTCOME design_file_detail::evaluate(const std::string& raw, const DESIGN_FILE_LIMITS& limits, RECORDER* recorder, bool keep_interp) {
  OUTCOME out;
  // Initialises the Tcl library, including its encodings, and so has to come before
  // interpreter_text asks for one.
  Tcl_FindExecutable(nullptr);
  const std::string text = interpreter_text(raw);
  // The parser and the evaluation take the length as an int, so a larger text could not be passed
  // on whole.
  if (text.size() > 0x7fffffffu) {
    out.line = 1;
    out.message = "expected a design file below 2 GB";
    return out;
  }
  std::string forbidden;
  int forbidden_line = 0;
  if (find_forbidden(text.c_str(), text.c_str(), static_cast<int>(text.size()), 0, &forbidden, &forbidden_line)) {
    out.line = forbidden_line;
    out.message = forbidden.empty() ? "expected scripts nested less deeply"
                                    : "expected design commands only: \"" + forbidden +
                                          "\" reaches beyond the design script and is not allowed in a design file";
    return out;
  }

  DESIGN_FILE design;
  design.netlist = std::make_unique<CDB_ATOM_NETLIST>();
  design.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(design.netlist.get());
  design.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
  // Made with new and not as a local, so that the keep_interp path can leave it alone without its
  // destructor running.
  auto* interp = new INTERP;
  Tcl_Interp* in = interp->get();
  READER reader;
  reader.interp = in;
  reader.design = &design;
  reader.recorder = recorder;
  reader.text = text.c_str();
  reader.line_starts.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') reader.line_starts.push_back(i + 1);
  // Tcl keeps the address of each element as the command's data, so the vector is filled
  // completely before a command is created and must not grow or go away while the interpreter
  // lives.
  std::vector<SCRIPT_COMMAND> script_commands;
  for (const COMMAND& c : k_commands) script_commands.push_back({&reader, &c});

  // A lambda, so that its early returns all lead to the one clean-up below. Where it returns
  // false, it has set out.message first.
  auto run = [&]() -> bool {
    if (Tcl_MakeSafe(in) != TCL_OK) {
      out.line = 1;
      out.message = "expected a safe Tcl interpreter (the Tcl library refused one)";
      return false;
    }
    // Tcl_MakeSafe leaves "interp" available, with which a script could create further
    // interpreters, so it is hidden separately.
    Tcl_HideCommand(in, "interp", "interp");
    // Deleting a command that this Tcl library does not have just returns an error code, which is
    // ignored, so the list may name commands that some releases lack.
    for (const char* name : k_removed_commands) Tcl_DeleteCommand(in, name);
    for (const SCRIPT_COMMAND& c : script_commands)
      Tcl_CreateObjCommand(in, c.command->name, script_command, const_cast<SCRIPT_COMMAND*>(&c), nullptr);
    Tcl_CreateObjCommand(in, "::hssi_design::of_file", of_file_cmd, &reader, nullptr);
    // The three steps depend on their order. The map clean-up needs Tcl's own commands as they
    // came, the prelude then defines the reader's procs, and the traces go on last, so that the
    // prelude's own definitions do not set them off.
    if (Tcl_EvalEx(in, k_removed_subcommands, -1, TCL_EVAL_GLOBAL) != TCL_OK ||
        Tcl_EvalEx(in, design_file_detail::k_prelude, -1, TCL_EVAL_GLOBAL) != TCL_OK || !guard_helpers(&reader)) {
      out.line = 1;
      out.message = std::string("expected the design language to load: ") + Tcl_GetStringResult(in);
      return false;
    }
    Tcl_Time deadline;
    Tcl_GetTime(&deadline);
    // The limit is a point in time and not a duration. It is taken after the prelude has loaded,
    // so the allowed seconds go to the design script alone.
    deadline.sec += limits.seconds;
    Tcl_LimitSetTime(in, &deadline);
    // Setting the deadline does not switch it on; the limit works once its type is enabled here.
    Tcl_LimitTypeSet(in, TCL_LIMIT_TIME);

    const int rc = Tcl_EvalEx(in, text.c_str(), static_cast<int>(text.size()), TCL_EVAL_GLOBAL);
    if (rc != TCL_OK) {
      std::string message = Tcl_GetStringResult(in);
      // The causes are tested from the strongest down. An exceeded limit or a changed helper stops
      // the script from outside, so whatever message Tcl left is secondary.
      if (Tcl_LimitExceeded(in)) {
        out.line = tcl_error_line(&reader, rc);
        out.message = "expected the design script to finish within " + std::to_string(limits.seconds) + " seconds";
      } else if (!reader.helper_changed.empty()) {
        out.line = tcl_error_line(&reader, rc);
        out.message = helper_changed_text(reader.helper_changed);
      } else if (!reader.command_error.empty() && message == reader.command_error) {
        out.line = reader.command_error_line;
        out.message = message;
      } else {
        out.line = tcl_error_line(&reader, rc);
        out.message = message;
      }
      return false;
    }
    // The cancellation takes effect when more code runs. After the script's last command there is
    // none, so the evaluation can return TCL_OK although a helper was changed.
    if (!reader.helper_changed.empty()) {  // by the script's last command
      out.message = helper_changed_text(reader.helper_changed);
      return false;
    }
    if (!reader.have_design) {
      out.line = 1;
      out.message = "expected \"design NAME -part PART\"";
      return false;
    }
    return true;
  };
  out.ok = run();
  // With keep_interp the interpreter and the three parts of the design are deliberately not torn
  // down, which saves the time of freeing a large netlist just before the process exits.
  if (keep_interp) {
    design.netlist.release();  // the process ends next
    design.chip.release();
    design.bpm.release();
  } else {
    // Deleting the interpreter sets off the traces, which read `reader`, so it must happen while
    // reader and script_commands still exist.
    delete interp;
  }
  return out;
}

namespace {

using design_file_detail::k_compact_record;
using design_file_detail::k_record_numbers;
using design_file_detail::k_record_text;
using design_file_detail::RECORD_KIND_END;

// Reads the records in order.
struct RECORD_CURSOR {
  const std::string& records;
  std::size_t at = 0;
  bool get(uint32_t* v) {
    // Compares the bytes that remain with the size needed, so a cut-off record is noticed before
    // the copy. memcpy is used because numbers that follow texts need not be aligned.
    if (records.size() - at < sizeof(*v)) return false;
    std::memcpy(v, records.data() + at, sizeof(*v));
    at += sizeof(*v);
    return true;
  }
  // A length, then as many bytes.
  bool text(std::string_view* t) {
    uint32_t length = 0;
    // The returned view points into the records' bytes and is good only while that string lives
    // unchanged.
    if (!get(&length) || records.size() - at < length) return false;
    *t = std::string_view(records.data() + at, length);
    at += length;
    return true;
  }
};

constexpr std::size_t k_most_record_numbers = 7;
// Stops the build when a record kind needs more numbers than COMPACT holds; read_compact writes
// into that array without a check of its own. A connection, with seven, needs the full size.
static_assert(*std::max_element(std::begin(k_record_numbers), std::end(k_record_numbers)) <= k_most_record_numbers);

struct COMPACT {
  uint32_t kind = 0;
  uint32_t numbers[k_most_record_numbers] = {};
  std::string_view text;
};

bool known_compact(uint32_t tag) {
  // Must be checked before read_compact, which uses the kind as an index into the tables of
  // numbers and texts. The flag bit alone, with kind 0, is refused.
  const uint32_t kind = tag & ~k_compact_record;
  return kind != 0 && kind < RECORD_KIND_END;
}

// The rest of a compact record of a known kind whose tag was read; false when it is incomplete.
bool read_compact(RECORD_CURSOR* cursor, uint32_t tag, COMPACT* record) {
  record->kind = tag & ~k_compact_record;
  for (uint32_t i = 0; i < k_record_numbers[record->kind]; ++i)
    if (!cursor->get(&record->numbers[i])) return false;
  return !k_record_text[record->kind] || cursor->text(&record->text);
}

// The outcome at the end of the records, found by skipping over the records without reading
// them. False when the records are incomplete.
bool recorded_outcome(const std::string& records, OUTCOME* outcome) {
  RECORD_CURSOR cursor{records};
  for (;;) {
    // The first number tells what follows: 0 ends the records, one with the k_compact_record bit
    // is a compact record, and another value is the count of words of a command, whose line comes
    // next.
    uint32_t tag = 0, line = 0;
    if (!cursor.get(&tag)) return false;
    if (tag == 0) break;
    if ((tag & k_compact_record) != 0) {
      COMPACT record;
      if (!known_compact(tag) || !read_compact(&cursor, tag, &record)) return false;
      continue;
    }
    if (!cursor.get(&line)) return false;
    std::string_view word;
    for (uint32_t i = 0; i < tag; ++i)
      if (!cursor.text(&word)) return false;
  }
  uint32_t ok = 0, line = 0;
  std::string_view message;
  // The outcome must end exactly at the last byte, so leftover bytes count as incomplete as well.
  if (!cursor.get(&ok) || !cursor.get(&line) || !cursor.text(&message) || cursor.at != records.size()) return false;
  outcome->ok = ok == 1;
  outcome->line = static_cast<int>(line);
  outcome->message = std::string(message);
  return true;
}

// Applies a compact record, checking it as the script's command checked its words: the atoms it
// names must be declared before, the numbers in the ranges the command reads.
int apply_compact(READER* r, const COMPACT& c) {
  const uint32_t* n = c.numbers;
  int rc = TCL_OK;
  // Places are checked against the atoms declared so far, so a record cannot refer to an atom that
  // comes later. The helper sets rc, which the cases return when they get null.
  auto atom_at = [&](uint32_t place) -> CDB_ATOM_NODE* {
    if (place < r->atoms.size()) return r->atoms[place];
    rc = fail(r, "expected an atom declared before, got atom number " + std::to_string(place));
    return nullptr;
  };
  // Keeps the later casts exact: the port must fit a non-negative int and the index a uint16_t,
  // the same ranges that parse_term allows.
  auto term_fits = [&](uint32_t port, uint32_t index) {
    if (port <= 0x7fffffffu && index <= 0xffffu) return true;
    rc = fail(r, "expected a port and bit of a term, got " + std::to_string(port) + "/" + std::to_string(index));
    return false;
  };
  const auto i = [](uint32_t v) { return static_cast<int>(v); };
  switch (c.kind) {
    case design_file_detail::RECORD_ATOM: {
      const std::string path(c.text);
      const WYS_ATOM_TYPE_INFO* info = WYS_INFO::get_type_info(static_cast<CDB_ATOM_TYPE>(n[0]));
      // The path comes straight from the records here, so its form is checked again before
      // declare_atom, which relies on it.
      if (!valid_path(path)) return fail(r, "expected an atom path, got \"" + path + "\"");
      if (info == nullptr) return fail(r, "expected an atom type, got type number " + std::to_string(n[0]));
      return declare_atom(r, path, info);
    }
    case design_file_detail::RECORD_CONNECT: {
      CDB_ATOM_NODE* a = atom_at(n[0]);
      // The second atom is looked up only when the first was found, so rc and the message stay
      // those of the first failure.
      CDB_ATOM_NODE* b = a != nullptr ? atom_at(n[3]) : nullptr;
      if (b == nullptr || !term_fits(n[1], n[2]) || !term_fits(n[4], n[5])) return rc;
      // The bits above the inversion are the global type: 5 is type 2 and inverted, while 6 would
      // be type 3 and is refused.
      if ((n[6] >> 1) > 2) return fail(r, "expected an inversion and a global type 0, 1 or 2, got " + std::to_string(n[6]));
      CDB_ATOM_OTERM* src = output_term_at(r, a, i(n[1]), i(n[2]), nullptr, &rc);
      CDB_ATOM_ITERM* dst = src != nullptr ? input_term_at(r, b, i(n[4]), i(n[5]), nullptr, &rc) : nullptr;
      return dst != nullptr ? join(r, src, dst, (n[6] & 1) != 0, i(n[6] >> 1)) : rc;
    }
    case design_file_detail::RECORD_TIE: {
      CDB_ATOM_NODE* a = atom_at(n[0]);
      if (a == nullptr || !term_fits(n[1], n[2])) return rc;
      const auto tie = static_cast<CDB_ITERM_TIE_ENUM>(n[3]);
      // The cast accepts any number, so the result is compared with the four ties that a script
      // can name; CDB_ITERM_TIE_NONE is refused as well.
      if (tie != CDB_ITERM_TIE_GND && tie != CDB_ITERM_TIE_VCC && tie != CDB_ITERM_TIE_LOGICAL_GND && tie != CDB_ITERM_TIE_LOGICAL_VCC)
        return fail(r, "expected gnd, vcc, logical_gnd or logical_vcc, got tie number " + std::to_string(n[3]));
      CDB_ATOM_ITERM* dst = input_term_at(r, a, i(n[1]), i(n[2]), nullptr, &rc);
      return dst != nullptr ? tie_term(r, dst, tie) : rc;
    }
    case design_file_detail::RECORD_UNCONNECTED: {
      CDB_ATOM_NODE* a = atom_at(n[0]);
      if (a == nullptr || !term_fits(n[1], n[2])) return rc;
      return leave_unconnected(r, a, i(n[1]), i(n[2]), nullptr);
    }
    case design_file_detail::RECORD_PARAM: {
      CDB_ATOM_NODE* a = atom_at(n[0]);
      if (a == nullptr) return rc;
      // Comes before the cast to PARAM_KIND, because set_param treats a kind it does not recognise
      // as bits.
      if (n[1] >= PARAM_KIND_END) return fail(r, "expected a parameter kind, got kind number " + std::to_string(n[1]));
      if (n[2] < 1 || n[2] > 0x7fffffffu) return fail(r, "expected a parameter number, got " + std::to_string(n[2]));
      return set_param(r, a, static_cast<PARAM_KIND>(n[1]), i(n[2]), std::string(c.text));
    }
    default:
      return fail(r, "expected a record of a known kind");
  }
}

}  // namespace

// Applies the records in one pass. A script that failed is not applied: its outcome is read first
// and is the answer.
bool design_file_detail::apply_records(const std::string& records, DESIGN_FILE* design, OUTCOME* outcome) {
  OUTCOME recorded;
  // When the outcome cannot be read, the loop below still runs and reports where the records
  // break. A failed script returns here, before `design` is touched.
  if (recorded_outcome(records, &recorded) && !recorded.ok) {
    *outcome = recorded;
    return false;
  }
  Tcl_FindExecutable(nullptr);
  // This interpreter runs no script. It holds the result that commands set, and reader.text stays
  // null, so where answers 0 without asking it.
  INTERP interp;
  READER reader;
  reader.interp = interp.get();
  reader.design = design;
  RECORD_CURSOR cursor{records};
  // Shared exit for records that do not read or check. The design may be partly filled by then, so
  // a caller must drop it when false comes back.
  auto broken = [&](const std::string& what) {
    outcome->ok = false;
    outcome->line = 0;
    outcome->message = "the design reader handed back " + what;
    return false;
  };
  std::vector<Tcl_Obj*> words;
  auto drop_words = [&]() {
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    words.clear();
  };
  for (;;) {
    uint32_t tag = 0;
    if (!cursor.get(&tag)) return broken("an incomplete result");
    if (tag == 0) break;
    if ((tag & k_compact_record) != 0) {
      COMPACT record;
      if (!known_compact(tag)) return broken("a record of an unknown kind (" + std::to_string(tag & ~k_compact_record) + ")");
      if (!read_compact(&cursor, tag, &record)) return broken("an incomplete result");
      // One refused change ends the replay, since later records count on the atoms and terms of
      // the earlier ones.
      if (apply_compact(&reader, record) != TCL_OK) return broken("a change that does not check: " + reader.command_error);
      continue;
    }
    uint32_t line = 0;
    if (!cursor.get(&line)) return broken("an incomplete result");
    reader.record_line = static_cast<int>(line);
    for (uint32_t i = 0; i < tag; ++i) {
      std::string_view word;
      if (!cursor.text(&word)) {
        drop_words();
        return broken("an incomplete result");
      }
      words.push_back(Tcl_NewStringObj(word.data(), static_cast<int>(word.size())));
      // The vector holds one reference to each word, which drop_words gives back on the way out of
      // this pass, whether the record was read whole or cut off.
      Tcl_IncrRefCount(words.back());
    }
    // The first word exists, because a tag of 0 has ended the loop above. The name is copied out,
    // so it can still be used in the message after the words are dropped.
    const std::string name = Tcl_GetString(words[0]);
    const COMMAND* command = nullptr;
    // Commands that are queries or have compact records are not accepted by their words, so they
    // count as unknown here.
    for (const COMMAND& c : k_commands)
      if (name == c.name && c.record == WORD_RECORD) command = &c;
    const int rc = command == nullptr ? TCL_ERROR
                                      : command->proc(&reader, reader.interp, static_cast<int>(words.size()), words.data());
    drop_words();
    if (rc != TCL_OK) {
      const std::string why = command == nullptr ? "an unknown command \"" + name + "\"" : reader.command_error;
      return broken("a change that does not check: " + why);
    }
  }
  uint32_t ok = 0, line = 0;
  std::string_view message;
  if (!cursor.get(&ok) || !cursor.get(&line) || !cursor.text(&message) || cursor.at != records.size())
    return broken("an incomplete result");
  outcome->ok = ok == 1 && reader.have_design;
  outcome->line = static_cast<int>(line);
  outcome->message = std::string(message);
  // A recorded success is not enough: the replay itself must have met the design command, or name
  // and part would be empty.
  if (ok == 1 && !reader.have_design) return broken("a design without its design command");
  return outcome->ok;
}

namespace {

// Sets the design's options and writes its assignments into a newly opened project.
// RAM atoms name their memory-initialisation files relative to the design file: the names become
// paths from the design file's directory.
void resolve_memory_files(DESIGN_FILE* design, const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const CGA_INTERFACE* cga = cga_current_interface();
  for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE)) {
    std::string file;
    // Atoms that are no RAM, have no file or an empty name, or name an absolute path stay as they
    // are.
    if (!atom->is_ram() || !cga->get_string_data(atom, CGA_STRING_RAM_MIF_FILE, &file) || file.empty() || file.front() == '/') continue;
    // For the design file proj/top.tcl the name ram/init.mif becomes proj/ram/init.mif before
    // mio_resolve_path; a design file given without a directory passes the name on unchanged.
    cga->set_string_data(atom, CGA_STRING_RAM_MIF_FILE, mio_resolve_path(dir.empty() ? file : dir + "/" + file));
  }
}

// Called once the records have been applied without a mistake, so settings and project are touched
// only for a design that checked completely. *design is moved from at the end and must not be used
// afterwards.
void take_design(DESIGN_FILE* design, const std::string& path, DESIGN_FILE* out) {
  design->path = path;
  // Options are set in the order of the script and before the project is opened.
  for (const auto& option : design->options) cfg_set_value(option.first, option.second);
  ACF_REVISION_MANAGER* revision = ACF_MANAGER::create_acf_manager()->open_project(design->name);
  for (const DESIGN_ASSIGNMENT& a : design->assignments) {
    // An empty target is how cmd_assign marks a global assignment. Both kinds get the design
    // file's path and the script's line as their source.
    if (a.target.empty()) {
      revision->set_global_assignment(a.variable, a.value, a.value_type)->set_source(path, a.line);
    } else {
      HDB_ASSIGNMENT* assignment = revision->set_instance_assignment(HDB_INSTANCE_NAME::get(a.target), a.variable, a.value, a.value_type);
      assignment->set_source(path, a.line);
      // These flags are set for instance assignments; the global branch above sets none.
      assignment->set_flag(HDB_ASSIGNMENT_FLAG_ENABLED);
      assignment->set_flag(HDB_ASSIGNMENT_FLAG_INSTANCE);
    }
  }
  *out = std::move(*design);
}

// A message of the script, clipped at a character's start after 4096 bytes, so that a huge value
// quoted in it (a script's own `expected` text, say) cannot flood the terminal or the report.
std::string clipped(const std::string& message) {
  constexpr std::size_t k_max = 4096;
  if (message.size() <= k_max) return message;
  // message[cut] exists because the message is longer than k_max. Bytes of the form 10xxxxxx
  // continue a UTF-8 character, so the cut moves back to its first byte: for a three-byte
  // character that starts at 4095, the cut goes from 4096 to 4095.
  std::size_t cut = k_max;
  while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xc0) == 0x80) --cut;
  return message.substr(0, cut) + "... (" + std::to_string(message.size() - cut) + " bytes more)";
}

}  // namespace

// Reads a design from text that is already in memory. `path` gives messages, sources and memory
// files their place and is not opened here. *out is written on success alone, and `error` may be
// null.
bool hssi_design_file_read_text(const std::string& text, const std::string& path, DESIGN_FILE* out, std::string* error,
                                const DESIGN_FILE_LIMITS& limits, bool isolated) {
  std::string records;
  OUTCOME outcome;
  bool finished = true;
  const auto started = std::chrono::steady_clock::now();
  // In both modes the outcome and the design come from records: from the child process when
  // isolated, else from a recorder in this process. The second pass below is therefore the same
  // for both.
  if (isolated) {
    finished = design_file_detail::evaluate_in_child(text, limits, &records, &outcome);
  } else {
    RECORDER recorder;
    const OUTCOME evaluated = design_file_detail::evaluate(text, limits, &recorder, false);
    // The outcome is appended after the last change; without it apply_records would find the
    // records incomplete.
    recorder.finish(evaluated.ok, evaluated.line, evaluated.message);
    records = recorder.bytes();
  }
  DESIGN_FILE design;
  design.netlist = std::make_unique<CDB_ATOM_NETLIST>();
  design.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(design.netlist.get());
  design.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
  const auto evaluated = std::chrono::steady_clock::now();
  // When the child did not finish, the records are not applied and `outcome` already holds the
  // reason.
  if (finished && design_file_detail::apply_records(records, &design, &outcome)) {
    // Memory files and times must be settled before take_design, which moves the design into *out.
    resolve_memory_files(&design, path);
    design.script_seconds = std::chrono::duration<double>(evaluated - started).count();
    design.hand_over_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - evaluated).count();
    take_design(&design, path, out);
    return true;
  }
  if (error != nullptr) {
    std::string where = outcome.line > 0 ? path + ":" + std::to_string(outcome.line) : path;
    *error = gen_printable(where + ": " + clipped(outcome.message));
  }
  return false;
}

bool hssi_design_file_read(const std::string& path, DESIGN_FILE* out, std::string* error,
                           const DESIGN_FILE_LIMITS& limits) {
  std::string text;
  std::string reason;
  // A file that cannot be read fails before an evaluation starts, and the reason is passed on
  // without a line.
  if (!design_file_detail::read_text(path, limits, &text, &reason)) {
    if (error != nullptr) *error = gen_printable(reason);
    return false;
  }
  // Designs read from a file are evaluated in a child process; a caller that wants the evaluation
  // in its own process uses hssi_design_file_read_text.
  return hssi_design_file_read_text(text, path, out, error, limits, true);
}

bool hssi_design_file_valid_atom_path(const std::string& path) { return valid_path(path); }
