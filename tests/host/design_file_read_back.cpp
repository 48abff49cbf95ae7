// Reads each design file named on the command line and writes it again: a netlist that hssi-fit
// wrote must read back as the same netlist, so writing what was read gives the file's own bytes.
// Exits 1 naming the first file that differs, with the first line where it does.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "host/assign/acf.h"
#include "host/base/cfg.h"
#include "host/netlist/amm.h"
#include "host/netlist/design_file.h"
#include "host/netlist/design_file_writer.h"
#include "host/netlist/wys_info.h"

namespace {

// The first line where `a` and `b` differ, both sides shown.
std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(sa, la));
    const bool more_b = static_cast<bool>(std::getline(sb, lb));
    if (!more_a && !more_b) return "line endings differ";
    if (!more_a || !more_b || la != lb)
      return "line " + std::to_string(line) + ":\n  file:    " + (more_a ? la : "(end)") + "\n  written: " + (more_b ? lb : "(end)");
  }
}

bool read_back(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", path);
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DESIGN_FILE design;
  std::string error;
  if (!hssi_design_file_read(path, &design, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::string text;
  const bool written = hssi_design_file_write_text(*design.netlist, design.name, design.part, design.chip->get_default_io_standard(),
                                                   design.assignments, design.options, &text, &error);
  ACF_MANAGER::destroy_acf_manager();
  cfg_reset();
  if (!written) {
    std::fprintf(stderr, "%s: cannot be written again: %s\n", path, error.c_str());
    return false;
  }
  if (text != bytes) {
    std::fprintf(stderr, "%s: read back and written again, it differs at %s\n", path, first_difference(bytes, text).c_str());
    return false;
  }
  std::printf("%s: %zu atoms, %zu connections, %zu parameters, %zu assignments read back unchanged\n", path, design.atom_count,
              design.connection_count, design.param_count, design.assignments.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: design_file_read_back FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i)
    if (!read_back(argv[i])) return 1;
  return 0;
}
