#include "host/netlist/design_file.h"

#include <tcl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/assign/acf.h"
#include "host/base/big_time.h"
#include "host/base/cfg.h"
#include "host/devices/part_table.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"

namespace {

// Commands that could reach the machine. The safe interpreter has none of them; a file that
// names one is refused before it runs.
constexpr const char* k_forbidden[] = {"cd",   "encoding", "exec", "exit",   "fconfigure", "file",   "glob",
                                       "interp", "load",   "open", "pwd",    "socket",     "source", "unload"};

// Design commands take data, never scripts: their braced words are not scanned as scripts.
constexpr const char* k_data_commands[] = {"design",     "atom",   "connect",   "tie",    "unconnected",
                                           "hierport",   "param",  "active_low", "assign", "option",
                                           "partition",  "exists", "atom_type", "driven", "expected"};

// Procs of the design language and the line bookkeeping. Errors raised in these procs are
// reported at the line of the file that called them.
constexpr const char* k_prelude = R"TCL(
namespace eval ::hssi_design {}

# The line of the file where the running design command stands: the innermost frame of the file
# itself or of a procedure defined in it.
proc ::hssi_design::where {} {
  for {set level [expr {[info frame] - 1}]} {$level > 0} {incr level -1} {
    set f [info frame $level]
    if {[dict exists $f file]} { return [dict get $f line] }
    if {[dict get $f type] eq "proc" && [dict exists $f proc]} {
      set name [string trimleft [dict get $f proc] :]
      if {[info exists ::hssi_design::proc_line($name)]} {
        return [expr {$::hssi_design::proc_line($name) + [dict get $f line] - 1}]
      }
    }
  }
  return 0
}

# A reference clock input: pad, input buffer and divider.
proc refclk {path} {
  atom $path|pad io_pad
  atom $path|ibuf io_ibuf
  atom $path|div hssi_refclk_divider
  connect $path|pad:116 $path|ibuf:10
  connect $path|ibuf:114 $path|div:2102
}

# A transmit PLL behind its reference-clock mux, fed by a reference clock (made when missing):
# kind "lc" for an LC PLL, "cdr" for a CDR PLL used as transmit PLL.
proc txpll {path refclk {kind lc}} {
  if {![exists $refclk|div]} { refclk $refclk }
  switch -- $kind {
    lc {
      atom $path|mux hssi_pma_lc_refclk_select_mux
      atom $path|pll hssi_lc_pll
      connect $refclk|div:7790 $path|mux:2105/0
      connect $path|mux:5103 $path|pll:2106
    }
    cdr {
      atom $path|mux hssi_pma_cdr_refclk_select_mux
      atom $path|pll hssi_pma_cdr_pll
      connect $refclk|div:7790 $path|mux:2103/0
      connect $path|mux:5102 $path|pll:3156
    }
    default { expected "a PLL kind (lc or cdr), got \"$kind\"" }
  }
}

# A duplex channel: receive pad to receive PLD interface, transmit PLD interface to transmit pad,
# its receive CDR fed by the reference clock and its CGB fed by the transmit PLL (both made when
# missing; -pll lc|cdr chooses the kind of a new PLL). With -master CGB the channel's CGB takes
# its clock from that master CGB instead.
proc duplex {path refclk txpll args} {
  if {[llength $args] % 2} { expected "a value after \"[lindex $args end]\"" }
  set kind lc
  set master ""
  foreach {opt value} $args {
    switch -- $opt {
      -pll { set kind $value }
      -master { set master $value }
      default { expected "an option of duplex (-pll or -master), got \"$opt\"" }
    }
  }
  if {![exists $refclk|div]} { refclk $refclk }
  if {$master eq "" && ![exists $txpll|pll]} { txpll $txpll $refclk $kind }
  foreach {name type} {
    rx_pad io_pad  rx_ibuf io_ibuf  rx_buf hssi_pma_rx_buf  rx_deser hssi_pma_rx_deser
    cdrmux hssi_pma_cdr_refclk_select_mux  cdr hssi_pma_cdr_pll  rx_pcspma hssi_rx_pcs_pma_interface
    rx_pcs hssi_8g_rx_pcs  rx_pldif hssi_rx_pld_pcs_interface  tx_pldif hssi_tx_pld_pcs_interface
    tx_pcs hssi_8g_tx_pcs  tx_pcspma hssi_tx_pcs_pma_interface  cgb hssi_pma_tx_cgb  tx_ser hssi_pma_tx_ser
    tx_buf hssi_pma_tx_buf  tx_obuf io_obuf  tx_pad io_pad
  } {
    atom $path|$name $type
  }
  foreach {src dst} {
    rx_pad:116 rx_ibuf:10  rx_ibuf:114 rx_buf:2897  rx_buf:5104 rx_deser:2107  cdr:6890 rx_deser:2104
    cdrmux:5102 cdr:3156  rx_deser:7765 rx_pcspma:2108  rx_pcspma:7795/0 rx_pcs:2109
    rx_pcs:5105 rx_pldif:2110  tx_pldif:5106 tx_pcs:2111  tx_pcs:5107 tx_pcspma:2112
    tx_pcspma:5108 tx_ser:2113  cgb:4194 tx_ser:3077  tx_ser:5109 tx_buf:2114  tx_buf:9546 tx_obuf:9
    tx_obuf:114 tx_pad:2101
    tx_pcspma:7791 rx_pcs:6473  tx_pcs:7576 rx_pcs:6509  rx_pcs:7522 tx_pcs:6575  tx_ser:7788 rx_buf:6781
  } {
    connect $path|$src $path|$dst
  }
  connect $refclk|div:7790 $path|cdrmux:2103/0
  if {$master ne ""} {
    connect $master:7776 $path|cgb:6813
    return
  }
  set pll $txpll|pll
  switch -- [atom_type $pll] {
    hssi_lc_pll { set clock 10644; set feedback 5432 }
    hssi_pma_cdr_pll { set clock 6890; set feedback 3169 }
    default { expected "a transmit PLL at \"$pll\"" }
  }
  connect $pll:$clock $path|cgb:6801/0
  if {![driven $pll:$feedback]} { connect $path|tx_ser:7787 $pll:$feedback }
}

# COUNT duplex channels PATH|ch0 ... on one transmit PLL: ch0's CGB is the master that clocks
# the others, and the 8G TX PCSs form one control-plane bonding chain (parameter 4889: 1 master,
# 2 slave).
proc bonded_group {path refclk txpll count args} {
  if {![string is integer -strict $count] || $count < 2} {
    expected "a channel count of at least 2, got \"$count\""
  }
  duplex $path|ch0 $refclk $txpll {*}$args
  param $path|ch0|tx_pcs enum 4889 1
  for {set i 1} {$i < $count} {incr i} {
    duplex $path|ch$i $refclk $txpll -master $path|ch0|cgb {*}$args
    param $path|ch$i|tx_pcs enum 4889 2
    connect $path|ch[expr {$i - 1}]|tx_pcs:5111 $path|ch$i|tx_pcs:2116
  }
}

# An FXMM reconfiguration interface that drives the reconfiguration input of each target atom.
proc fxmm {path args} {
  if {[llength $args] == 0} { expected "at least one atom for the FXMM interface \"$path\" to reconfigure" }
  atom $path hssi_fxmm_interface
  foreach target $args { connect $path:4620 $target:3361 }
}

# Procedures of the file record where their bodies start, so that lines inside them can be told.
rename proc ::hssi_design::builtin_proc
::hssi_design::builtin_proc proc {name arglist body} {
  set f [info frame -1]
  if {[dict exists $f file]} {
    set ::hssi_design::proc_line([string trimleft $name :]) \
        [expr {[dict get $f line] + [regexp -all {\n} [dict get $f cmd]] - [regexp -all {\n} $body]}]
  }
  uplevel 1 [list ::hssi_design::builtin_proc $name $arglist $body]
}
)TCL";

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
  if (depth > 200) {
    *name = "";
    *line = line_at(base, script);
    return true;
  }
  const char* p = script;
  int remaining = length;
  while (remaining > 0) {
    Tcl_Parse parse;
    if (Tcl_ParseCommand(nullptr, p, remaining, 0, &parse) != TCL_OK) return false;
    bool found = false;
    bool data_command = false;
    Tcl_Token* word = parse.tokenPtr;
    for (int w = 0; w < parse.numWords && !found; ++w) {
      if (w == 0 && word->type == TCL_TOKEN_SIMPLE_WORD) {
        std::string command(word[1].start, static_cast<std::size_t>(word[1].size));
        while (command.rfind("::", 0) == 0) command.erase(0, 2);
        if (one_of(command, k_forbidden, std::size(k_forbidden))) {
          *name = command;
          *line = line_at(base, word->start);
          found = true;
          break;
        }
        data_command = one_of(command, k_data_commands, std::size(k_data_commands));
      }
      if (!data_command && word->type == TCL_TOKEN_SIMPLE_WORD && word->size >= 2 && word->start[0] == '{')
        found = find_forbidden(base, word->start + 1, word->size - 2, depth + 1, name, line);
      for (int i = 1; i <= word->numComponents && !found; ++i) {
        const Tcl_Token& c = word[i];
        if (c.type == TCL_TOKEN_COMMAND && c.size >= 2)
          found = find_forbidden(base, c.start + 1, c.size - 2, depth + 1, name, line);
      }
      word += 1 + word->numComponents;
    }
    const char* next = parse.commandStart + parse.commandSize;
    Tcl_FreeParse(&parse);
    if (found) return true;
    if (next <= p) return false;
    remaining -= static_cast<int>(next - p);
    p = next;
  }
  return false;
}

struct READER {
  std::string path;
  Tcl_Interp* interp = nullptr;
  DESIGN_FILE* design = nullptr;
  bool have_design = false;
  std::string command_error;  // the last mistake a design command reported, and its line
  int command_error_line = 0;
};

int where(READER* r) {
  int line = 0;
  if (Tcl_EvalEx(r->interp, "::hssi_design::where", -1, TCL_EVAL_GLOBAL) == TCL_OK)
    Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(r->interp), &line);
  return line;
}

int fail(READER* r, const std::string& text) {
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

bool valid_path(const std::string& path) {
  if (path.empty() || path.front() == '|' || path.back() == '|' || path.find("||") != std::string::npos) return false;
  for (char c : path)
    if (c == ':' || std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
      return false;
  return true;
}

bool parse_int(const std::string& text, long long min, long long max, long long* value) {
  if (text.empty()) return false;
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

bool parse_term(const std::string& text, TERM_REF* ref) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  ref->path = text.substr(0, colon);
  std::string port = text.substr(colon + 1);
  std::string index = "0";
  std::size_t slash = port.find('/');
  if (slash != std::string::npos) {
    index = port.substr(slash + 1);
    port.erase(slash);
  }
  long long p = 0, i = 0;
  if (!valid_path(ref->path) || !parse_int(port, 0, 0x7fffffff, &p) || !parse_int(index, 0, 0xffff, &i)) return false;
  ref->port = static_cast<int>(p);
  ref->index = static_cast<int>(i);
  return true;
}

const char* k_term_form = "a term \"ATOM_PATH:PORT\" or \"ATOM_PATH:PORT/BIT\"";

// The atom of `path`, or a reported mistake (null).
CDB_ATOM_NODE* find_atom(READER* r, const std::string& path, int* rc) {
  CDB_ATOM_NODE* atom = r->design->netlist->find_atom(path);
  if (atom == nullptr) *rc = fail(r, "expected the path of an atom declared before, no atom \"" + path + "\"");
  return atom;
}

std::string term_text(const CDB_ATOM_NODE* atom, int port, int index) {
  return atom->get_string_hpath() + ":" + std::to_string(port) + "/" + std::to_string(index);
}

// The input term of a reference, made when missing; null with a reported mistake.
CDB_ATOM_ITERM* input_term(READER* r, Tcl_Obj* obj, int* rc) {
  TERM_REF ref;
  if (!parse_term(arg(obj), &ref)) {
    *rc = fail(r, std::string("expected ") + k_term_form + ", got \"" + arg(obj) + "\"");
    return nullptr;
  }
  CDB_ATOM_NODE* atom = find_atom(r, ref.path, rc);
  if (atom == nullptr) return nullptr;
  if (!WYS_INFO::accepts_input(atom->get_atom_type(), ref.port, ref.index)) {
    *rc = fail(r, "expected an input port of " + std::string(WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type())) +
                      ", \"" + arg(obj) + "\" is none");
    return nullptr;
  }
  return atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(ref.port), static_cast<uint16_t>(ref.index));
}

CDB_ATOM_OTERM* output_term(READER* r, Tcl_Obj* obj, int* rc) {
  TERM_REF ref;
  if (!parse_term(arg(obj), &ref)) {
    *rc = fail(r, std::string("expected ") + k_term_form + ", got \"" + arg(obj) + "\"");
    return nullptr;
  }
  CDB_ATOM_NODE* atom = find_atom(r, ref.path, rc);
  if (atom == nullptr) return nullptr;
  if (!WYS_INFO::accepts_output(atom->get_atom_type(), ref.port, ref.index)) {
    *rc = fail(r, "expected an output port of " + std::string(WYS_INFO::get_wysiwyg_string_name(atom->get_atom_type())) +
                      ", \"" + arg(obj) + "\" is none");
    return nullptr;
  }
  return atom->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(ref.port), static_cast<uint16_t>(ref.index));
}

// An input term that nothing drives yet; a reported mistake otherwise.
bool check_undriven(READER* r, const CDB_ATOM_ITERM* iterm, int* rc) {
  if (!iterm->is_connected()) return true;
  std::string driver = iterm->get_source() != nullptr ? iterm->get_source()->get_string_hpath()
                       : iterm->is_gnd()               ? "gnd"
                       : iterm->is_vcc()               ? "vcc"
                                                       : "logical_gnd";
  *rc = fail(r, "expected an undriven input term, " + iterm->get_string_hpath() + " is already driven by " + driver);
  return false;
}

// The netlist an atom of `path` belongs in: the child netlist of the innermost black box above it.
CDB_ATOM_NETLIST* netlist_for(READER* r, const std::string& path) {
  std::size_t bar = path.rfind('|');
  while (bar != std::string::npos) {
    CDB_ATOM_NODE* above = r->design->netlist->find_atom(path.substr(0, bar));
    if (above != nullptr && above->is_black_box()) return above->get_netlist()->get_or_create_child_netlist(above);
    bar = bar == 0 ? std::string::npos : path.rfind('|', bar - 1);
  }
  return r->design->netlist.get();
}

#define READER_CMD(name) int name(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[])
#define THE_READER READER* r = static_cast<READER*>(data)

READER_CMD(cmd_design) {
  THE_READER;
  const char* form = "design NAME -part PART ?-default_io_standard N?";
  if (r->have_design) return fail(r, "expected one design command, the design is named already");
  if (objc < 2 || (objc - 2) % 2 != 0) return usage(r, form);
  std::string name = arg(objv[1]);
  if (name.empty()) return usage(r, form);
  std::string part;
  long long io_std = 0;
  for (int i = 2; i < objc; i += 2) {
    std::string opt = arg(objv[i]);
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
  if (find_part(part) == nullptr) {
    std::string known;
    for (const PART_RECORD& p : all_parts()) known += (known.empty() ? "" : ", ") + std::string(p.name);
    return fail(r, "expected a known part (" + known + "), got \"" + part + "\"");
  }
  r->design->name = name;
  r->design->part = part;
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
  if (r->design->netlist->find_atom(path) != nullptr)
    return fail(r, "expected a new atom path, \"" + path + "\" is declared already");
  wys_create_atom(netlist_for(r, path), path, info->type);
  ++r->design->atom_count;
  return TCL_OK;
}

READER_CMD(cmd_connect) {
  THE_READER;
  const char* form = "connect SRC DST ?-invert? ?-global 0|1|2?";
  if (!r->have_design) return need_design(r);
  if (objc < 3) return usage(r, form);
  bool invert = false;
  long long global = 0;
  for (int i = 3; i < objc; ++i) {
    std::string opt = arg(objv[i]);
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
  CDB_ATOM_OTERM* src = output_term(r, objv[1], &rc);
  if (src == nullptr) return rc;
  CDB_ATOM_ITERM* dst = input_term(r, objv[2], &rc);
  if (dst == nullptr || !check_undriven(r, dst, &rc)) return rc;
  if (src->get_atom()->get_netlist() != dst->get_atom()->get_netlist())
    return fail(r, "expected terms of one netlist (a black box's boundary is crossed with hierport), got " +
                       src->get_string_hpath() + " and " + dst->get_string_hpath());
  src->insert_fanout(dst);
  dst->set_inverted(invert);
  dst->set_global(static_cast<CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM>(global));
  ++r->design->connection_count;
  return TCL_OK;
}

READER_CMD(cmd_tie) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 3) return usage(r, "tie DST gnd|vcc|logical_gnd");
  std::string value = arg(objv[2]);
  CDB_ITERM_TIE_ENUM tie = value == "gnd"           ? CDB_ITERM_TIE_GND
                           : value == "vcc"         ? CDB_ITERM_TIE_VCC
                           : value == "logical_gnd" ? CDB_ITERM_TIE_LOGICAL_GND
                                                    : CDB_ITERM_TIE_NONE;
  if (tie == CDB_ITERM_TIE_NONE) return fail(r, "expected gnd, vcc or logical_gnd, got \"" + value + "\"");
  int rc = TCL_OK;
  CDB_ATOM_ITERM* dst = input_term(r, objv[1], &rc);
  if (dst == nullptr || !check_undriven(r, dst, &rc)) return rc;
  dst->set_tie(tie);
  ++r->design->connection_count;
  return TCL_OK;
}
