// The design reader's fuzz target: any bytes as a design file, read in this process so that the
// fuzzer sees the code that runs. The reader answers a design, or a mistake that is one line of
// printable UTF-8 naming the file; anything else stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/assign/acf.h"
#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/netlist/design_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  DESIGN_FILE design;
  std::string error;
  DESIGN_FILE_LIMITS limits;
  limits.seconds = 2;
  if (hssi_design_file_read_text(text, "fuzz.hssi", &design, &error, limits, false)) {
    if (design.netlist == nullptr || design.name.empty() || design.part.empty() || !error.empty()) std::abort();
    ACF_MANAGER::destroy_acf_manager();
    cfg_reset();
    return 0;
  }
  if (error.rfind("fuzz.hssi", 0) != 0 || design.netlist != nullptr || ACF_MANAGER::get_acf_manager() != nullptr) std::abort();
  for (std::size_t i = 0; i < error.size();) {
    const std::size_t n = gen_utf8_sequence_length(error.data() + i, error.size() - i);
    if (n == 0 || static_cast<unsigned char>(error[i]) < 0x20 || error[i] == 0x7f) std::abort();
    i += n;
  }
  return 0;
}
