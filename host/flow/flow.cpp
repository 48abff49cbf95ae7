#include "host/flow/flow.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/devices/part_table.h"
#include "host/device/dev_device_db_dump.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_device_dump.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/periph/cio_module.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pflow_env.h"

namespace {

using CREATE_MODULE_FN = PCC_MODULE* (*)(DEV_FAMILY_ENUM);

// The plug-in stays loaded for the rest of the process once loaded, as the host keeps its
// plug-ins: the library's process-wide objects stay valid until the process ends.
CREATE_MODULE_FN load_factory(const std::string& path, std::string* error) {
  gen_set_host_application(true);
  // A name without a directory is still a path of the user's: dlopen would search the library
  // path for it instead.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = "cannot load the plug-in " + path + ": " + (reason != nullptr ? reason : "unknown reason");
    return nullptr;
  }
  void* symbol = dlsym(handle, "hssi_fpp_create_module");
  if (symbol == nullptr) {
    *error = "the plug-in " + path + " has no hssi_fpp_create_module";
    return nullptr;
  }
  return reinterpret_cast<CREATE_MODULE_FN>(symbol);
}

// The fixed parts, with the generated TERMOLAV sizes in place of the first.
std::string known_parts() {
  std::string names;
  for (const PART_RECORD& p : all_parts()) {
    if (!names.empty()) names += ", ";
    names += p.name;
    if (&p == &all_parts().front()) names += " to TV-S1024";
  }
  return names;
}

// Runs the module's steps in the host's order and records each answer.
class STEP_RUNNER {
 public:
  STEP_RUNNER(PCC_MODULE* module, FLOW_REPORT* report, std::string* device_dump = nullptr)
      : m_module(module), m_report(report), m_device_dump(device_dump) {}

  bool step(const char* name, bool (PCC_MODULE::*op)()) {
    const bool result = (m_module->*op)();
    m_report->steps.push_back({name, result});
    return result;
  }

  // The whole compilation; false when a step failed.
  bool run() {
    if (!step("netlist_read_assignments", &PCC_MODULE::netlist_read_assignments)) return false;
    if (!step("netlist_legalize_without_design", &PCC_MODULE::netlist_legalize_without_design)) return false;
    bool ok = step("create_device", &PCC_MODULE::create_device);
    if (m_device_dump != nullptr) *m_device_dump = fpp_dump_device(*m_module->get_fpp_device());
    ok = ok && step("validate_device", &PCC_MODULE::validate_device) && step("alter_device", &PCC_MODULE::alter_device);
    if (ok) ok = run_round();
    // The device steps' state is released whatever became of them.
    const bool cleaned = step("cleanup_device", &PCC_MODULE::cleanup_device);
    return ok && cleaned;
  }

 private:
  bool run_round() {
    m_module->reset_design();
    const bool ok = run_design_steps();
    const bool cleaned = step("cleanup_design", &PCC_MODULE::cleanup_design);
    return ok && cleaned;
  }

  bool run_design_steps() {
    // The I/O module's cells come first: the transceiver module builds around them.
    CIO_PERIPH_MODULE::create_design(m_module->get_fpp_design(), PFLOW_ENV::get()->netlist());
    if (!(step("create_design", &PCC_MODULE::create_design) && step("validate_design", &PCC_MODULE::validate_design) &&
          step("alter_design", &PCC_MODULE::alter_design) &&
          step("netlist_legalize_with_design", &PCC_MODULE::netlist_legalize_with_design) &&
          step("auto_promote_io_std", &PCC_MODULE::auto_promote_io_std) &&
          step("pre_placement_legality_checks", &PCC_MODULE::pre_placement_legality_checks) &&
          step("add_optional_constraints", &PCC_MODULE::add_optional_constraints))) {
      return false;
    }
    // The placer joins the flow with its own issue; until then only a design without cells
    // counts as placed.
    const std::size_t cells = m_module->get_fpp_design()->get_cells().size();
    if (cells != 0) {
      m_report->placement = "skipped (" + std::to_string(cells) + " cells; the placer is not available)";
      return true;
    }
    m_report->placement = "nothing to place";
    return step("modify_placement", &PCC_MODULE::modify_placement) &&
           step("post_process_legal_placement", &PCC_MODULE::post_process_legal_placement) &&
           step("post_placement_annotation_op", &PCC_MODULE::post_placement_annotation_op) &&
           step("generate_post_placement_report", &PCC_MODULE::generate_post_placement_report);
  }

  PCC_MODULE* m_module;
  FLOW_REPORT* m_report;
  std::string* m_device_dump;
};

// Writes the device database of the current device with its family's transceiver tables.
bool write_device_db_dump(const std::string& path, const PART_RECORD& part, std::string* error) {
  HINF_DEVICE_DATA* data = hinf_device_data_create(DEV_FAMILY_MANAGER::get_base_family_enum(part.family), part.family);
  const std::string text = dev_dump_device_db(*DMGR_UTILITY::get_current_device(), data);
  hinf_device_data_destroy(data);
  std::string reason;
  if (flow_write_output(path, text, &reason)) return true;
  *error = "cannot write the device dump " + path + ": " + reason;
  return false;
}

FLOW_EXIT_STATUS bad_input(FLOW_REPORT* report, const std::string& reason) {
  report->error = reason;
  report->exit_status = FLOW_EXIT_BAD_INPUT;
  return report->exit_status;
}

void json_escape(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof(buf), "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

const char* type_name(MSG_POST_TYPE type) {
  switch (type) {
    case MSG_POST_TYPE_ERROR:
      return "error";
    case MSG_POST_TYPE_WARNING:
      return "warning";
    default:
      return "info";
  }
}

void json_message(std::string& out, const MSG_RECORD& m) {
  out += "{\"type\": \"";
  out += type_name(m.type);
  out += "\", \"id\": " + std::to_string(m.id) + ", \"text\": ";
  json_escape(out, m.text);
  out += ", \"sub_messages\": [";
  for (std::size_t i = 0; i < m.subs.size(); ++i) {
    if (i != 0) out += ", ";
    json_message(out, m.subs[i]);
  }
  out += "]}";
}

}  // namespace

std::string flow_default_plugin_path() {
  if (const char* env = std::getenv("HSSI_PLUGIN"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path dir = exe.parent_path();
    for (const std::filesystem::path& candidate :
         {dir / "libhssi.so", dir / ".." / "periph" / "hssi" / "libhssi.so", dir / ".." / "lib" / "libhssi.so"}) {
      if (std::filesystem::exists(candidate, ec)) return candidate.lexically_normal().string();
    }
  }
  return "libhssi.so";  // the dynamic loader's own search
}

bool flow_write_output(const std::string& path, const std::string& text, std::string* error) {
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const bool replace = !exists || S_ISREG(st.st_mode);
  std::string target = path;
  int fd = -1;
  if (replace) {
    // Beside the file, so that the rename stays on one file system.
    target = path + ".XXXXXX";
    fd = ::mkstemp(target.data());
  } else {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  }
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  int failure = 0;
  for (std::size_t done = 0; done < text.size() && failure == 0;) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) failure = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (failure == 0 && replace && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (replace) {
    // mkstemp makes the file private: give it the old file's mode, or the usual one.
    if (failure == 0 && exists && ::chmod(target.c_str(), st.st_mode & 07777) != 0) failure = errno;
    if (failure == 0 && !exists) {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      if (::chmod(target.c_str(), 0666 & ~mask) != 0) failure = errno;
    }
    if (failure == 0 && ::rename(target.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) ::unlink(target.c_str());
  }
  if (failure != 0) *error = std::strerror(failure);
  return failure == 0;
}

FLOW_DESIGN::FLOW_DESIGN() = default;
FLOW_DESIGN::~FLOW_DESIGN() = default;
FLOW_DESIGN::FLOW_DESIGN(FLOW_DESIGN&&) noexcept = default;
FLOW_DESIGN& FLOW_DESIGN::operator=(FLOW_DESIGN&&) noexcept = default;

FLOW_EXIT_STATUS flow_run(const FLOW_OPTIONS& options, FLOW_REPORT* report) {
  *report = FLOW_REPORT();
  FLOW_DESIGN design;
  if (!options.design_path.empty()) {
    std::ifstream file(options.design_path);
    if (!file) return bad_input(report, "cannot read " + options.design_path + ": " + std::strerror(errno));
    if (!options.design_reader) return bad_input(report, "cannot read " + options.design_path + ": design files are not supported yet");
    std::string error;
    if (!options.design_reader(options.design_path, &design, &error)) return bad_input(report, error);
    report->design = design.name + " (" + std::to_string(design.atom_count) + " atoms, " +
                     std::to_string(design.assignment_count) + " assignments)";
  }
  // Options before the plug-in loads, since it reads some while it loads; after the design's own,
  // so that the command line wins.
  for (const auto& [name, value] : options.settings) cfg_set_value(name, value);

  std::string part_name = options.part.empty() ? design.part : options.part;
  if (part_name.empty()) return bad_input(report, "no part given (use --part NAME)");
  if (!options.part.empty() && !design.part.empty() && design.part != options.part) {
    return bad_input(report, "the design targets part " + design.part + ", not " + options.part);
  }
  const PART_RECORD* part = find_part(part_name);
  if (part == nullptr) return bad_input(report, "unknown part '" + part_name + "' (known parts: " + known_parts() + ")");
  report->part = part->name;
  report->family = part->family;

  // The directory itself is made by whatever writes into it first.
  if (!options.db_dir.empty()) gen_set_db_dir_path(options.db_dir);

  std::string error;
  const std::string plugin = options.plugin_path.empty() ? flow_default_plugin_path() : options.plugin_path;
  CREATE_MODULE_FN create_module = load_factory(plugin, &error);
  if (create_module == nullptr) return bad_input(report, error);

  // The compilation's environment: device, families, netlist and chip entry, context name.
  make_current_device(*part);
  if (!options.dump_device_db_path.empty() && !write_device_db_dump(options.dump_device_db_path, *part, &error)) return bad_input(report, error);
  std::string device_dump;
  if (!design.netlist) design.netlist = std::make_unique<CDB_ATOM_NETLIST>();
  if (!design.chip) design.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(design.netlist.get());
  if (!design.bpm) design.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
  AMM_ATOM_MOD_UTILITY amu(design.netlist.get());
  PFLOW_ENV* env = PFLOW_ENV::get();
  env->reset();
  env->set_base_family(DEV_FAMILY_MANAGER::get_base_family_enum(part->family));
  env->set_user_family(part->family);
  env->set_netlist(design.netlist.get());
  env->set_chip_db_entry(design.chip.get());
  env->set_amu(&amu);
  env->set_bpm(design.bpm.get());
  PCC_ENV::get()->get_context()->set_name(design.name.empty() ? part->name : design.name);

  PCC_MODULE* module = nullptr;
  try {
    module = create_module(part->family);
    if (module == nullptr) {
      report->module_name = "none";
      report->placement = "no transceiver placement module for this device";
    } else {
      report->module_name = module->name();
      if (module->is_required()) {
        // The core's side of the placer's device exists before the periphery builds its own.
        fpp_make_core_routing(module->get_fpp_device());
        if (!STEP_RUNNER(module, report, options.dump_device_path.empty() ? nullptr : &device_dump).run()) {
          report->exit_status = FLOW_EXIT_DESIGN_FAILED;
        }
      } else {
        report->placement = "module not required";
      }
      delete module;
      module = nullptr;
    }
  } catch (const HOST_INTERNAL_ERROR& e) {
    report->error = e.what();
    report->exit_status = FLOW_EXIT_INTERNAL_ERROR;
    delete module;
  } catch (const CFG_BAD_VALUE& e) {
    bad_input(report, e.what());
    delete module;
  }
  env->reset();
  if (!options.dump_device_path.empty() && !device_dump.empty() &&
      !flow_write_output(options.dump_device_path, device_dump, &error)) {
    return bad_input(report, "cannot write the device dump " + options.dump_device_path + ": " + error);
  }
  return report->exit_status;
}

std::string flow_format_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages) {
  std::string out = "part: " + report.part + "\nfamily: " + std::to_string(report.family) + "\nmodule: " + report.module_name + "\n";
  if (!report.design.empty()) out += "design: " + report.design + "\n";
  for (const FLOW_STEP_RECORD& s : report.steps) out += "step " + s.name + ": " + (s.result ? "ok" : "failed") + "\n";
  if (!report.placement.empty()) out += "placement: " + report.placement + "\n";
  int counts[3] = {0, 0, 0};
  for (const MSG_RECORD& m : messages) ++counts[m.type];
  out += "messages: " + std::to_string(counts[MSG_POST_TYPE_ERROR]) + " errors, " + std::to_string(counts[MSG_POST_TYPE_WARNING]) +
         " warnings, " + std::to_string(counts[MSG_POST_TYPE_INFO]) + " infos\n";
  switch (report.exit_status) {
    case FLOW_EXIT_SUCCESS:
      out += "result: success\n";
      break;
    case FLOW_EXIT_DESIGN_FAILED:
      out += "result: failed\n";
      break;
    case FLOW_EXIT_BAD_INPUT:
      out += "result: bad input: " + report.error + "\n";
      break;
    case FLOW_EXIT_INTERNAL_ERROR:
      out += "result: " + report.error + "\n";
      break;
  }
  return out;
}

std::string flow_format_json_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages) {
  std::string out = "{\n  \"part\": ";
  json_escape(out, report.part);
  out += ",\n  \"family\": " + std::to_string(report.family) + ",\n  \"module\": ";
  json_escape(out, report.module_name);
  if (!report.design.empty()) {
    out += ",\n  \"design\": ";
    json_escape(out, report.design);
  }
  out += ",\n  \"steps\": [";
  for (std::size_t i = 0; i < report.steps.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    out += "{\"name\": ";
    json_escape(out, report.steps[i].name);
    out += std::string(", \"result\": ") + (report.steps[i].result ? "true" : "false") + "}";
  }
  out += report.steps.empty() ? "],\n  \"placement\": " : "\n  ],\n  \"placement\": ";
  json_escape(out, report.placement);
  out += ",\n  \"messages\": [";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    json_message(out, messages[i]);
  }
  out += messages.empty() ? "],\n" : "\n  ],\n";
  out += "  \"exit_status\": " + std::to_string(report.exit_status) + ",\n  \"error\": ";
  json_escape(out, report.error);
  out += "\n}\n";
  return out;
}
