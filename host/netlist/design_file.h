#pragma once
// Design files: the user's atom netlist, assignments and option settings written in Tcl syntax,
// read through a safe Tcl interpreter (no file, process or network access, bounded run time).
//
// Commands (ports are numbers; a term is "<atom path>:<port>" or "<atom path>:<port>/<bit>"):
//   design NAME -part PART ?-default_io_standard N?   first command; names the design and part
//   atom PATH TYPE                       an atom of a type of the atom-type table; an atom whose
//                                        path lies below a black box goes into its child netlist
//   connect SRC DST ?-invert? ?-global 0|1|2?   SRC output term drives DST input term
//   tie DST gnd|vcc|logical_gnd          DST input term tied to a constant
//   unconnected TERM                     TERM exists but is not connected: an undriven input term, or an
//                                        output term without loads when TERM names an output port
//   hierport IN OUT                      a black box's input continues at an output term inside
//                                        it, or an inner input term leaves it at its output
//   param PATH enum|int|bool|string|time|bits ID VALUE   a typed atom parameter
//   active_low PATH PORT                 the input port of the atom is active low
//   assign PATH VARIABLE VALUE ?-type string|int|bool?   an instance assignment
//   assign -global VARIABLE VALUE ?-type ...?            a global assignment
//   option NAME VALUE                    a developer option
//   partition PATH KIND                  a design partition rooted at PATH
//   unit PATH UNIT                       the hierarchy level PATH is an instance of unit UNIT
//                                        (its atoms' names then read "...|UNIT:NAME|...")
//   exists PATH, atom_type PATH, driven TERM   queries for procs
//   expected TEXT                        reports a mistake at the calling line
//   family                               the family of the design's part (TERMOLAV, RW, ...)
// Procs for common shapes (see design_file.cpp):
//   refclk PATH                          a reference clock: pad, input buffer, divider
//   txpll PATH REFCLK ?KIND?             a transmit PLL behind its reference-clock mux
//   duplex PATH REFCLK TXPLL ?-pll KIND? ?-master CGB? ?-pcs 8g|10g?   a duplex channel
//   bonded_group PATH REFCLK TXPLL COUNT ?options of duplex?   COUNT bonded duplex channels
// These four build the shape of the family of the design's part: on a TERMOLAV part what
// tv_refclk, tv_txpll (KIND lc, cdr or pll3), tv_duplex and tv_bonded_group build, on a KOLVANEV
// part their kv_ forms, on an RW or RK part the rw_ forms (KIND lc for rw_txpll or fpll for
// rw_fpll; duplex and bonded_group take only the options of rw_duplex and rw_bonded_group); on a
// part of any other family they stop at the calling line. The family-neutral shapes
// ::hssi_design::neutral_refclk, neutral_txpll (KIND lc or cdr), neutral_duplex and
// neutral_bonded_group are built only where a design names them. The tv_ forms stay callable by name, on
// TERMOLAV parts only, and the kv_ forms on KOLVANEV parts only. Further procs: pma_aux, pcie_hip,
// hip_reset_controller, hip_perst_pin, core_pll (a general-purpose PLL in the core on a given reference), supply_voltages, fxmm,
// tv_reconfig_controller, tv_rx_channel PATH REFCLK (a TERMOLAV receive-only channel), tv_tx_channel
// PATH REFCLK TXPLL ?options of tv_duplex but -rx_pcs? (a TERMOLAV transmit-only channel); tv_duplex
// also takes -rx_pcs 8g|10g (the RX PCS kind). The RW shapes rw_refclk, rw_txpll, rw_duplex and
// rw_bonded_group are called by name, on RW and RK parts only.
// A RAM atom's memory-initialisation file (string parameter 1) is named relative to the design
// file; the reader makes it a path from the design file's directory.
//
// Every mistake is reported as "FILE:LINE: what was expected"; a file that calls a command which
// could reach the machine (exec, open, file, socket, source, load, cd, ...) is refused the same
// way before any of it runs. The interpreter lacks those commands in any case.
//
// The file is read once, and its text, decoded as UTF-8, is what is checked and what runs. The
// script runs in a child process bounded in CPU time, memory and wall-clock time; it hands back
// the design changes that succeeded as records (the netlist's changes compact, atoms named by
// number, each path sent once), which are applied in one pass and checked again here. A script that
// runs past a limit, or that stops the interpreter, is a mistake like any other ("FILE: the
// design script ran past its time limit (--design-time-limit N seconds)").

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/assign/hdb.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cdb.h"

struct DESIGN_ASSIGNMENT {
  std::string target;  // atom path; empty for a global assignment
  ACF_VARIABLE_TYPE_ENUM variable = ACF_VARIABLE_NONE;
  std::string value;
  HDB_OPTION_VALUE_TYPE value_type = HDB_VALUE_STRING;
  int line = 0;  // the line of the file that made it
};

struct DESIGN_FILE {
  std::string path;
  std::string name;
  std::string part;
  std::unique_ptr<CDB_ATOM_NETLIST> netlist;
  std::unique_ptr<CDB_CHIP_DB_ENTRY> chip;  // holds the netlist and the default I/O standard
  std::unique_ptr<BPM_BOUNDARY_PORT_MANAGER> bpm;
  std::vector<DESIGN_ASSIGNMENT> assignments;                 // in file order
  std::vector<std::pair<std::string, std::string>> options;  // in file order
  std::size_t atom_count = 0;
  std::size_t connection_count = 0;  // connections and ties
  std::size_t param_count = 0;
  // How long the script ran (in the reading process), and how long replaying its result into
  // this process's netlist took.
  double script_seconds = 0;
  double hand_over_seconds = 0;
};

struct DESIGN_FILE_LIMITS {
  // Time the file's script may run (CPU and wall clock), and the time that reading a pipe may take.
  int seconds = 300;
  // Memory of the process that runs the script, and the largest design file taken.
  int memory_mb = 4096;
};

// Reads the design file at `path`. On success fills `out`, sets its options (cfg_set_value) and
// writes its assignments into a newly opened project of the assignment manager (made when none
// exists), each with its source ("path", line), and returns true. On a mistake returns false with "FILE:LINE: what was expected" in
// `error` and changes nothing outside `out`.
bool hssi_design_file_read(const std::string& path, DESIGN_FILE* out, std::string* error,
                           const DESIGN_FILE_LIMITS& limits = DESIGN_FILE_LIMITS());

// Whether the reader takes the text as an atom path: names joined by "|", without white space,
// ":" or control characters.
bool hssi_design_file_valid_atom_path(const std::string& path);

// The same for a design's text, named `path` in messages. Not `isolated`, the script runs in this
// process under the time limit alone (for the fuzz target, which must see the code it runs).
bool hssi_design_file_read_text(const std::string& text, const std::string& path, DESIGN_FILE* out, std::string* error,
                                const DESIGN_FILE_LIMITS& limits = DESIGN_FILE_LIMITS(), bool isolated = true);
