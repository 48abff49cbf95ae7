// hssi-fit: runs one transceiver placement compilation the way the host's fitter does and prints
// the posted messages and a report.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/flow/flow.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cdb_ram.h"
#include "host/netlist/cga.h"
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
    "  --part NAME          the part to compile for (N strips of six channels, N from 1 to 1024):\n"
    "                       TV-S<N> (TERMOLAV; TV-S<N>-2C in two columns, TV-S<N>-NA without PMA\n"
    "                       AUX blocks), KV-S<N> (KOLVANEV; KV-S<N>-F17 as family 17, KV-S<N>-ES as\n"
    "                       an engineering-sample part), RW-S<N> (RW; its strips are six-channel\n"
    "                       tiles in two columns from N = 2), RK-S<N> (RK), and the\n"
    "                       engineering-sample parts TV-S1-ES and TV-S4-ES, and KV-S2-780\n"
    "                       (KOLVANEV, two strips in one power region)\n"
    "  --design FILE        the design to compile; its design line names the part, and --part,\n"
    "                       when given too, must name the same part\n"
    "  --set OPTION=VALUE   set a developer option before the plug-in loads (repeatable); the option\n"
    "                       must be one the system reads, with a value of its kind and range\n"
    "  --list-options       print the options that --set and a design file's option lines take, with\n"
    "                       their values, and exit\n"
    "  --report FILE.json   also write the report as JSON: steps with their times, placements,\n"
    "                       routes, every posted message with its sub-messages, and the verdict\n"
    "  --db-dir DIR         the database directory for debug dumps (default: ./db)\n"    "  --dump-device-db FILE\n"
    "                       write the part's device database and transceiver tables as text\n"
    "  --dump-device FILE   write the placer's device as text after the create_device step\n"
    "  --dump-design FILE   write the placer's design as text after the create_design step\n"
    "  --debug-log FILE     write the plug-in's debug lines to FILE\n"
    "  --write-netlist FILE write the final atom netlist as a design file\n"
    "  --plugin FILE        the plug-in to load (default: $HSSI_PLUGIN, else libhssi.so of this build)\n"
    "  --design-time-limit SECONDS\n"
    "                       the time the design script may run, and reading it from a pipe may\n"
    "                       take (default: 300); a script busy in one command that the\n"
    "                       interpreter cannot stop is stopped after at most twice the limit and 2 s\n"
    "  --design-memory-limit MB\n"
    "                       the memory the design script may use, and the largest design file, up\n"
    "                       to 2047 MB (default: 4096)\n"
    "  --verbose            also print each phase's time (reading the design, each step, the\n"
    "                       verifier, the outputs, ...), each round's, the total and the peak memory\n"
    "  --help               print this text and exit\n"
    "\n"
    "Exit status: 0 success; 1 the design failed a check, a step or the placement; 2 bad input\n"
    "(unknown part, unreadable or unwritable file, bad option syntax); 3 internal error.\n";

struct VALUE_OPTION {
  const char* name;
  std::string* value;
  bool output;  // a file the run writes
};

int usage_error(const std::string& reason, const char* see = "--help") {
  std::fprintf(stderr, "hssi-fit: %s (see hssi-fit %s)\n", reason.c_str(), see);
  return FLOW_EXIT_BAD_INPUT;
}

// Prints each option that the system reads, in name order, with the values it takes.
int list_options() {
  std::vector<const CFG_OPTION_INFO*> options;
  for (std::size_t i = 0; i < cfg_known_option_count(); ++i) options.push_back(&cfg_known_option(i));
  std::sort(options.begin(), options.end(), [](const CFG_OPTION_INFO* a, const CFG_OPTION_INFO* b) { return std::strcmp(a->name, b->name) < 0; });
  for (const CFG_OPTION_INFO* option : options) std::printf("%s  %s\n", option->name, cfg_describe_values(*option).c_str());
  return std::fflush(stdout) == 0 ? FLOW_EXIT_SUCCESS : FLOW_EXIT_BAD_INPUT;
}

// Reads a design file through the host's safe design-file reader and hands its netlist, chip
// entry and boundary-port manager to the flow. An output that is one of the design's memory
// files is refused, and its path goes to `refused_output` so that nothing is written there.
bool read_design_file(const std::string& path, const DESIGN_FILE_LIMITS& limits, const std::vector<std::pair<std::string, std::string>>& outputs,
                      const std::string& db_dir, FLOW_DESIGN* design, std::string* error, std::string* refused_output) {
  DESIGN_FILE file;
  if (!hssi_design_file_read(path, &file, error, limits)) return false;
  // The memory files that the design's RAM atoms read are inputs too: no output replaces one, and
  // no file that the run writes into the database directory replaces one or the design file. A
  // memory file inside the database directory is the system's own copy from an earlier run,
  // which the run brings up to date there.
  fio_claim_input(path, "the design file " + path);
  std::error_code ec;
  const std::filesystem::path db = std::filesystem::weakly_canonical(db_dir, ec);
  const CGA_INTERFACE* cga = cga_current_interface();
  for (CDB_ATOM_NODE* atom : file.netlist->nodes(CDB_TRAVERSE)) {
    std::string mif;
    if (!atom->is_ram() || !cga->get_string_data(atom, CGA_STRING_RAM_MIF_FILE, &mif) || mif.empty()) continue;
    for (const auto& [option, output] : outputs) {
      FIO_OUTPUT_TARGET target;
      std::string why;
      if (fio_resolve_output(output, &target, &why) && fio_output_is_input(target, mif)) {
        *error = option + " " + output + " is the memory file of " + atom->get_string_hpath() + ": an output never replaces an input";
        *refused_output = output;
        return false;
      }
    }
    std::error_code mif_ec;
    if (!ec && std::filesystem::weakly_canonical(mif, mif_ec).parent_path() == db && !mif_ec) continue;
    fio_claim_input(mif, "the memory file " + mif + " of " + atom->get_string_hpath());
  }
  design->name = file.name;
  design->part = file.part;
  design->netlist = std::move(file.netlist);
  design->chip = std::move(file.chip);
  design->bpm = std::move(file.bpm);
  design->atom_count = file.atom_count;
  design->assignment_count = file.assignments.size();
  design->assignments = std::move(file.assignments);
  design->options = std::move(file.options);
  design->hand_over_seconds = file.hand_over_seconds;
  return true;
}

bool parse_limit(const std::string& text, long min, long max, int* value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *value = static_cast<int>(v);
  return true;
}

// An output never replaces an input or another output, and its directory must take it. Outputs
// are followed through their links: what counts is the file they lead to, whether it exists yet
// or not. Checked before anything is opened. `outputs` and `inputs` hold (option or what, path).
bool check_outputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                   const std::vector<std::pair<std::string, std::string>>& inputs, std::string* error) {
  std::vector<FIO_OUTPUT_TARGET> targets;
  for (const auto& [option, path] : outputs) {
    FIO_OUTPUT_TARGET target;
    std::string why;
    if (!fio_resolve_output(path, &target, &why)) {
      *error = "cannot write " + option + " " + path + ": " + (why == std::strerror(EISDIR) ? "it is a directory" : why);
      return false;
    }
    for (const auto& [what, input] : inputs) {
      if (!input.empty() && fio_output_is_input(target, input)) {
        *error = option + " " + path + " is the " + what + ": an output never replaces an input";
        return false;
      }
    }
    for (std::size_t j = 0; j < targets.size(); ++j) {
      if (fio_same_output(target, targets[j])) {
        *error = option + " " + path + " is the same file as " + outputs[j].first + " " + outputs[j].second;
        return false;
      }
    }
    if (target.kind == FIO_OUTPUT_TARGET::NEW_FILE || target.kind == FIO_OUTPUT_TARGET::REGULAR_FILE) {
      const std::string dir = std::filesystem::path(target.path).parent_path().string();
      if (::access(dir.c_str(), W_OK) != 0) {
        *error = "cannot write " + option + " " + path + ": " + std::strerror(errno);
        return false;
      }
    }
    targets.push_back(target);
  }
  // Files the run writes into the database directory (debug dumps, memory copies) never replace
  // one of these.
  for (std::size_t j = 0; j < targets.size(); ++j) fio_claim_output(targets[j], "the output " + outputs[j].first + " " + outputs[j].second);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard stream would be taken by the next file opened, and the report or a message
  // would land in it: each is held on /dev/null instead, and a closed standard output, where the
  // report goes, stops the run.
  bool stdout_closed = false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_closed = true;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
  if (stdout_closed) {
    std::fprintf(stderr, "hssi-fit: standard output is closed: the report would be lost\n");
    return FLOW_EXIT_BAD_INPUT;
  }
  FLOW_OPTIONS options;
  std::string report_path;
  std::string time_limit;
  std::string memory_limit;
  std::string debug_log_path;
  // Options that take one value and may be given once. Outputs are checked against the design
  // and each other; a new output option joins with one line here.
  const VALUE_OPTION value_options[] = {
      {"--part", &options.part, false},
      {"--design", &options.design_path, false},
      {"--db-dir", &options.db_dir, false},
      {"--plugin", &options.plugin_path, false},
      {"--design-time-limit", &time_limit, false},
      {"--design-memory-limit", &memory_limit, false},
      {"--report", &report_path, true},
      {"--dump-device-db", &options.dump_device_db_path, true},
      {"--dump-device", &options.dump_device_path, true},
      {"--dump-design", &options.dump_design_path, true},
      {"--debug-log", &debug_log_path, true},
      {"--write-netlist", &options.write_netlist_path, true},
  };
  std::vector<std::pair<std::string, std::string>> outputs;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(k_usage, stdout);
      return std::fflush(stdout) == 0 ? FLOW_EXIT_SUCCESS : FLOW_EXIT_BAD_INPUT;
    }
    if (arg == "--list-options") return list_options();
    if (arg == "--verbose") {
      verbose = true;
      continue;
    }
    const VALUE_OPTION* option = nullptr;
    for (const VALUE_OPTION& o : value_options) {
      if (arg == o.name) option = &o;
    }
    if (option == nullptr && arg != "--set") return usage_error("unknown argument '" + arg + "'");
    if (i + 1 >= argc) return usage_error(arg + " needs a value");
    const std::string value = argv[++i];
    if (value.empty()) return usage_error(arg + " needs a value, got an empty one");
    if (option == nullptr) {
      const std::size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return usage_error("--set needs OPTION=VALUE, got '" + value + "'");
      options.settings.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      continue;
    }
    if (!option->value->empty()) return usage_error(arg + " is given twice");
    *option->value = value;
    if (option->output) outputs.emplace_back(arg, value);
  }
  if (options.part.empty() && options.design_path.empty()) return usage_error("no design or part given (use --design FILE or --part NAME)");
  // Every setting names an option the system reads, with a value of its kind and range. Another
  // plug-in (--plugin, $HSSI_PLUGIN) may read options of its own: their names pass unchecked.
  const char* plugin_env = std::getenv("HSSI_PLUGIN");
  const bool own_plugin = options.plugin_path.empty() && (plugin_env == nullptr || *plugin_env == '\0');
  for (const auto& [name, value] : options.settings) {
    std::string why;
    if (!cfg_check_setting(name, value, &why) && (own_plugin || cfg_find_known_option(name) != nullptr))
      return usage_error("--set " + name + "=" + value + ": " + why, "--list-options");
  }
  std::string error;
  const std::string plugin = options.plugin_path.empty() ? flow_default_plugin_path() : options.plugin_path;
  if (!check_outputs(outputs, {{"design file", options.design_path}, {"plug-in", plugin}}, &error)) {
    std::fprintf(stderr, "hssi-fit: %s\n", error.c_str());
    return FLOW_EXIT_BAD_INPUT;
  }
  DESIGN_FILE_LIMITS limits;
  if (!time_limit.empty() && !parse_limit(time_limit, 1, 86400, &limits.seconds)) {
    return usage_error("--design-time-limit needs a number of seconds from 1 to 86400, got '" + time_limit + "'");
  }
  if (!memory_limit.empty() && !parse_limit(memory_limit, 64, 1 << 20, &limits.memory_mb)) {
    return usage_error("--design-memory-limit needs a number of MB from 64 to 1048576, got '" + memory_limit + "'");
  }
  const std::string db_dir = options.db_dir.empty() ? gen_get_db_dir_path().get_full_path() : options.db_dir;
  std::string refused_output;
  options.design_reader = [limits, outputs, db_dir, &refused_output](const std::string& path, FLOW_DESIGN* design, std::string* why) {
    return read_design_file(path, limits, outputs, db_dir, design, why, &refused_output);
  };

  msg_set_output(stdout);
  // The debug lines gather in a temporary file and replace the log whole once the run is over, so
  // that an existing log is kept when the run stops on bad input before compiling.
  std::FILE* debug_log = nullptr;
  if (!debug_log_path.empty()) {
    debug_log = std::tmpfile();
    if (debug_log == nullptr) {
      std::fprintf(stderr, "hssi-fit: cannot write --debug-log %s: %s\n", debug_log_path.c_str(), std::strerror(errno));
      return FLOW_EXIT_BAD_INPUT;
    }
    msg_debug_set_output(debug_log);
    msg_debug_enable("HSSI", 2);
    msg_debug_enable("FPP", 1);
  }
  FLOW_REPORT report;
  FLOW_EXIT_STATUS status = flow_run(options, &report);
  std::string log_error;
  if (debug_log != nullptr) {
    msg_debug_set_output(nullptr);
    std::string text;
    if (std::fflush(debug_log) != 0 || std::fseek(debug_log, 0, SEEK_SET) != 0) {
      log_error = std::strerror(errno);
    } else {
      char buffer[1 << 16];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, debug_log)) > 0;) text.append(buffer, n);
      if (std::ferror(debug_log)) log_error = std::strerror(errno);
    }
    std::fclose(debug_log);
    if (log_error.empty() && status != FLOW_EXIT_BAD_INPUT) fio_write_output(debug_log_path, text, &log_error);
  }
  if (status == FLOW_EXIT_BAD_INPUT) {
    std::fprintf(stderr, "hssi-fit: %s\n", report.error.c_str());
  } else {
    // The text report's own time is known only once it is printed: the verbose lines follow it.
    const double start = flow_now();
    flow_write_report(report, msg_log(), [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    flow_add_phase(&report, "text_report", flow_now() - start);
    if (verbose) std::fputs(flow_format_times(report).c_str(), stdout);
    if (status == FLOW_EXIT_INTERNAL_ERROR) std::fprintf(stderr, "%s\n", report.error.c_str());
  }
  if (!log_error.empty()) {
    std::fprintf(stderr, "hssi-fit: cannot write --debug-log %s: %s\n", debug_log_path.c_str(), log_error.c_str());
    if (status != FLOW_EXIT_INTERNAL_ERROR) status = FLOW_EXIT_BAD_INPUT;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "hssi-fit: cannot write the report to standard output: %s\n", std::strerror(errno));
    status = FLOW_EXIT_BAD_INPUT;
  }
  // Written last and whole, so that neither a failed run nor a failed write leaves half a file;
  // not at all where the report's path was refused as an input of the design.
  const auto json = [&report](const FIO_PIECE_SINK& sink) { flow_write_json_report(report, msg_log(), sink); };
  if (!report_path.empty() && report_path != refused_output && !fio_write_output(report_path, json, &error)) {
    std::fprintf(stderr, "hssi-fit: cannot write the report file %s: %s\n", report_path.c_str(), error.c_str());
    status = FLOW_EXIT_BAD_INPUT;
  }
  return status;
}
