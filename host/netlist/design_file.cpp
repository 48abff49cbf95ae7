#include "host/netlist/design_file.h"

#include <tcl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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
  bool have_part = false, have_io_std = false;
  for (int i = 2; i < objc; i += 2) {
    std::string opt = arg(objv[i]);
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
  bool invert = false, have_global = false;
  long long global = 0;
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

READER_CMD(cmd_unconnected) {
  THE_READER;
  if (!r->have_design) return need_design(r);
  if (objc != 2) return usage(r, "unconnected DST");
  int rc = TCL_OK;
  CDB_ATOM_ITERM* dst = input_term(r, objv[1], &rc);
  if (dst == nullptr || !check_undriven(r, dst, &rc)) return rc;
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
  bool inward = a->is_black_box() && a->get_child_netlist() != nullptr && b->get_netlist() == a->get_child_netlist();
  bool outward = b->is_black_box() && b->get_child_netlist() != nullptr && a->get_netlist() == b->get_child_netlist();
  if (!inward && !outward)
    return fail(r, "expected a black box's input and an output directly inside it, or an input directly inside a "
                   "black box and the black box's output; got " +
                       in->get_string_hpath() + " and " + out->get_string_hpath());
  if (in->get_hier_equivalent_oterm() != nullptr || out->get_hier_equivalent_iterm() != nullptr)
    return fail(r, "expected terms without a hierarchy port, " + in->get_string_hpath() + " or " +
                       out->get_string_hpath() + " has one already");
  cdb_hier_set_equivalent(in, out);
  ++r->design->connection_count;
  return TCL_OK;
}

// "8'b00001000" or "00001000": the last character is bit 0.
bool parse_bits(const std::string& text, ZTL_BOOL_VECTOR* bits) {
  std::string digits = text;
  std::size_t tick = text.find("'b");
  long long width = -1;
  if (tick != std::string::npos) {
    if (!parse_int(text.substr(0, tick), 1, 1 << 20, &width)) return false;
    digits = text.substr(tick + 2);
  }
  if (digits.empty() || digits.find_first_not_of("01") != std::string::npos) return false;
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
  if (!parse_int(arg(objv[3]), 1, 0x7fffffff, &id))
    return fail(r, "expected a parameter number, got \"" + arg(objv[3]) + "\"");
  std::string value = arg(objv[4]);
  CGA_PARAM_STORE& params = atom->params();
  const int pid = static_cast<int>(id);
  if (kind == "enum" || kind == "int") {
    long long v = 0;
    if (!parse_int(value, -0x7fffffffLL - 1, 0x7fffffff, &v)) return fail(r, "expected an integer, got \"" + value + "\"");
    params.set(kind == "enum" ? CGA_KIND_ENUM : CGA_KIND_INT, pid, v);
  } else if (kind == "bool") {
    int b = 0;
    if (Tcl_GetBoolean(nullptr, value.c_str(), &b) != TCL_OK)
      return fail(r, "expected a truth value, got \"" + value + "\"");
    params.set(CGA_KIND_BOOL, pid, static_cast<long long>(b != 0));
  } else if (kind == "string") {
    params.set(CGA_KIND_STRING, pid, value);
  } else if (kind == "time") {
    BIG_TIME t(value, false);
    bool has_unit = std::any_of(value.begin(), value.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    if (!t.is_valid() || !has_unit)
      return fail(r, "expected a time, frequency or data rate with its unit (\"5000 MHz\"), got \"" + value + "\"");
    params.set(CGA_KIND_TIME, pid, t);
  } else if (kind == "bits") {
    ZTL_BOOL_VECTOR bits;
    if (!parse_bits(value, &bits)) return fail(r, "expected a bit string (\"8'b00001000\"), got \"" + value + "\"");
    params.set(CGA_KIND_BITS, pid, std::move(bits));
  } else {
    return fail(r, "expected a parameter kind (enum, int, bool, string, time or bits), got \"" + kind + "\"");
  }
  ++r->design->param_count;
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
  std::string target = arg(objv[1]);
  if (target != "-global") {
    int rc = TCL_OK;
    if (find_atom(r, target, &rc) == nullptr) return rc;
    a.target = target;
  }
  std::string variable = arg(objv[2]);
  a.variable = acf_variable_by_name(variable);
  long long number = 0;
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
  r->design->options.emplace_back(name, arg(objv[2]));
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
  Tcl_SetObjResult(r->interp, Tcl_NewBooleanObj(r->design->netlist->find_atom(arg(objv[1])) != nullptr));
  return TCL_OK;
}

READER_CMD(cmd_atom_type) {
  THE_READER;
  if (objc != 2) return usage(r, "atom_type PATH");
  int rc = TCL_OK;
  CDB_ATOM_NODE* atom = find_atom(r, arg(objv[1]), &rc);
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
  const CDB_ATOM_ITERM* iterm =
      atom != nullptr ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ref.port),
                                                     static_cast<uint16_t>(ref.index))
                      : nullptr;
  Tcl_SetObjResult(r->interp, Tcl_NewBooleanObj(iterm != nullptr && iterm->is_connected()));
  return TCL_OK;
}

READER_CMD(cmd_expected) {
  THE_READER;
  if (objc != 2) return usage(r, "expected TEXT");
  return fail(r, "expected " + arg(objv[1]));
}

struct COMMAND {
  const char* name;
  Tcl_ObjCmdProc* proc;
};
constexpr COMMAND k_commands[] = {
    {"design", cmd_design},       {"atom", cmd_atom},           {"connect", cmd_connect},
    {"tie", cmd_tie},             {"unconnected", cmd_unconnected}, {"hierport", cmd_hierport},
    {"param", cmd_param},         {"active_low", cmd_active_low}, {"assign", cmd_assign},
    {"option", cmd_option},       {"partition", cmd_partition}, {"exists", cmd_exists},
    {"atom_type", cmd_atom_type}, {"driven", cmd_driven},       {"expected", cmd_expected},
};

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
  parse_int(dict_value(options, "-errorline"), 0, 0x7fffffff, &line);
  Tcl_DecrRefCount(options);
  static constexpr char k_mark[] = "(procedure \"";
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
    for (std::size_t i = line_at_text + 6; i < info.size() && std::isdigit(static_cast<unsigned char>(info[i])); ++i)
      digits += info[i];
    const char* body_line = Tcl_GetVar2(r->interp, "::hssi_design::proc_line", name.c_str(), TCL_GLOBAL_ONLY);
    long long start = 0;
    if (body_line != nullptr && parse_int(body_line, 1, 0x7fffffff, &start) && parse_int(digits, 1, 0x7fffffff, &in_body))
      return static_cast<int>(start + in_body - 1);
  }
  return static_cast<int>(line);
}

bool read_text(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return static_cast<bool>(in) || in.eof();
}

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

}  // namespace

bool hssi_design_file_read(const std::string& path, DESIGN_FILE* out, std::string* error,
                           const DESIGN_FILE_LIMITS& limits) {
  auto report = [&](int line, const std::string& what) {
    if (error != nullptr) *error = path + ":" + std::to_string(line) + ": " + what;
    return false;
  };
  std::string text;
  if (!read_text(path, &text)) {
    if (error != nullptr) *error = path + ": cannot read the design file: " + std::strerror(errno);
    return false;
  }
  if (text.size() > 0x7fffffffu) return report(1, "expected a design file below 2 GB");

  std::string forbidden;
  int forbidden_line = 0;
  if (find_forbidden(text.c_str(), text.c_str(), static_cast<int>(text.size()), 0, &forbidden, &forbidden_line)) {
    if (forbidden.empty()) return report(forbidden_line, "expected scripts nested less deeply");
    return report(forbidden_line, "expected design commands only: \"" + forbidden +
                                      "\" would reach the machine and is not allowed in a design file");
  }

  DESIGN_FILE design;
  design.path = path;
  design.netlist = std::make_unique<CDB_ATOM_NETLIST>();
  design.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(design.netlist.get());
  design.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();

  Tcl_FindExecutable(nullptr);
  INTERP interp;
  Tcl_Interp* in = interp.get();
  if (Tcl_MakeSafe(in) != TCL_OK) return report(1, "expected a safe Tcl interpreter (the Tcl library refused one)");
  Tcl_HideCommand(in, "interp", "interp");
  READER reader;
  reader.interp = in;
  reader.design = &design;
  for (const COMMAND& c : k_commands) Tcl_CreateObjCommand(in, c.name, c.proc, &reader, nullptr);
  if (Tcl_EvalEx(in, k_prelude, -1, TCL_EVAL_GLOBAL) != TCL_OK)
    return report(1, std::string("expected the design language to load: ") + Tcl_GetStringResult(in));

  Tcl_Time deadline;
  Tcl_GetTime(&deadline);
  deadline.sec += limits.seconds;
  Tcl_LimitSetTime(in, &deadline);
  Tcl_LimitTypeSet(in, TCL_LIMIT_TIME);

  int rc = Tcl_EvalFile(in, path.c_str());
  if (rc != TCL_OK) {
    std::string message = Tcl_GetStringResult(in);
    if (Tcl_LimitExceeded(in))
      return report(tcl_error_line(&reader, rc),
                    "expected the design script to finish within " + std::to_string(limits.seconds) + " seconds");
    if (!reader.command_error.empty() && message == reader.command_error)
      return report(reader.command_error_line, message);
    return report(tcl_error_line(&reader, rc), message);
  }
  if (!reader.have_design) return report(1, "expected \"design NAME -part PART\"");

  for (const auto& option : design.options) cfg_set_value(option.first, option.second);
  ACF_REVISION_MANAGER* revision = ACF_MANAGER::create_acf_manager()->open_project(design.name);
  for (const DESIGN_ASSIGNMENT& a : design.assignments) {
    if (a.target.empty()) {
      revision->set_global_assignment(a.variable, a.value, a.value_type);
    } else {
      revision->set_instance_assignment(HDB_INSTANCE_NAME::get(a.target), a.variable, a.value, a.value_type);
    }
  }
  *out = std::move(design);
  return true;
}
