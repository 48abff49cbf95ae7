// hssi-fit: runs one transceiver placement compilation the way the host's fitter does and prints
// the posted messages and a report.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "host/flow/flow.h"
#include "host/netlist/design_file.h"
#include "host/msg/msg.h"

namespace {

const char* const k_usage =
    "Usage: hssi-fit --part NAME [options]\n"
    "       hssi-fit --design FILE [options]\n"
    "\n"
    "Runs the transceiver placement flow for one part: loads the plug-in (libhssi.so), makes the\n"
    "part's device current, asks the plug-in's factory for the family's placement module, runs the\n"
    "module's steps in the host's order, and prints the posted messages and a report that starts\n"
    "with the lines \"part: NAME\", \"family: N\" and \"module: NAME\".\n"
    "\n"
    "Options:\n"
    "  --part NAME          the part to compile for: TV-S<N> (a TERMOLAV device of N strips of six\n"
    "                       channels, N from 1 to 1024), KV-S1, RW-S1 or RK-S1\n"
    "  --design FILE        the design to compile; it may name the part instead of --part\n"
    "  --set OPTION=VALUE   set a developer option before the plug-in loads (repeatable)\n"
    "  --report FILE.json   also write the report, with every posted message, as JSON\n"
    "  --db-dir DIR         the database directory for debug dumps (default: ./db)\n"    "  --dump-device-db FILE\n"
    "                       write the part's device database and transceiver tables as text\n"
    "  --dump-device FILE   write the placer's device as text after the create_device step\n"
    "  --plugin FILE        the plug-in to load (default: $HSSI_PLUGIN, else libhssi.so of this build)\n"
    "  --help               print this text and exit\n"
    "\n"
    "Exit status: 0 success; 1 the design failed a check, a step or the placement; 2 bad input\n"
    "(unknown part, unreadable or unwritable file, bad option syntax); 3 internal error.\n";

int usage_error(const std::string& reason) {
  std::fprintf(stderr, "hssi-fit: %s (see hssi-fit --help)\n", reason.c_str());
  return FLOW_EXIT_BAD_INPUT;
}

}  // namespace

namespace {

// Reads a design file through the host's safe design-file reader and hands its netlist, chip
// entry and boundary-port manager to the flow.
bool read_design_file(const std::string& path, FLOW_DESIGN* design, std::string* error) {
  DESIGN_FILE file;
  if (!hssi_design_file_read(path, &file, error)) return false;
  design->name = file.name;
  design->part = file.part;
  design->netlist = std::move(file.netlist);
  design->chip = std::move(file.chip);
  design->bpm = std::move(file.bpm);
  design->atom_count = file.atom_count;
  design->assignment_count = file.assignments.size();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  FLOW_OPTIONS options;
  std::string report_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(k_usage, stdout);
      return FLOW_EXIT_SUCCESS;
    }
    const bool takes_value = arg == "--part" || arg == "--design" || arg == "--set" || arg == "--report" || arg == "--db-dir" || arg == "--plugin" ||
                             arg == "--dump-device-db" || arg == "--dump-device";
    if (!takes_value) return usage_error("unknown argument '" + arg + "'");
    if (i + 1 >= argc) return usage_error(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--part") {
      options.part = value;
    } else if (arg == "--design") {
      options.design_path = value;
    } else if (arg == "--set") {
      const std::size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return usage_error("--set needs OPTION=VALUE, got '" + value + "'");
      options.settings.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (arg == "--report") {
      report_path = value;
    } else if (arg == "--db-dir") {
      options.db_dir = value;
    } else if (arg == "--dump-device-db") {
      options.dump_device_db_path = value;
    } else if (arg == "--dump-device") {
      options.dump_device_path = value;
    } else {
      options.plugin_path = value;
    }
  }
  if (options.part.empty() && options.design_path.empty()) return usage_error("no part given (use --part NAME)");
  options.design_reader = read_design_file;

  // The report file is opened before the run, so that a bad path fails before any work.
  std::ofstream report_file;
  if (!report_path.empty()) {
    report_file.open(report_path, std::ios::out | std::ios::trunc);
    if (!report_file) return usage_error("cannot write the report file " + report_path);
  }

  msg_set_output(stdout);
  FLOW_REPORT report;
  const FLOW_EXIT_STATUS status = flow_run(options, &report);
  if (status == FLOW_EXIT_BAD_INPUT) {
    std::fprintf(stderr, "hssi-fit: %s\n", report.error.c_str());
  } else {
    std::fputs(flow_format_report(report, msg_log()).c_str(), stdout);
    if (status == FLOW_EXIT_INTERNAL_ERROR) std::fprintf(stderr, "%s\n", report.error.c_str());
  }
  if (report_file.is_open()) {
    report_file << flow_format_json_report(report, msg_log());
    if (!report_file.flush()) return usage_error("cannot write the report file " + report_path);
  }
  return status;
}
