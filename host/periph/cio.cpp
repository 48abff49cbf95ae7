#include "host/periph/cio.h"

#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"

namespace {

std::vector<std::string>& changes() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace

bool CIO_IO_STANDARD_CHANGER::change_io_standard_and_legalize(CDB_ATOM_NODE* pad, int reason, CUT_MSGR*, int standard) {
  if (pad == nullptr || !pad->is_io_pad()) return false;
  int old = 0;
  const bool had = cga_current_interface()->get_enum_data(pad, CGA_ENUM_IO_STANDARD, &old);
  cga_current_interface()->set_enum_data(pad, CGA_ENUM_IO_STANDARD, standard);
  changes().push_back(pad->get_string_hpath() + " " + (had ? std::to_string(old) : std::string("unset")) + " -> " +
                      std::to_string(standard) + " reason " + std::to_string(reason));
  return true;
}

const std::vector<std::string>& CIO_IO_STANDARD_CHANGER::change_log() { return changes(); }

void CIO_IO_STANDARD_CHANGER::clear_change_log() { changes().clear(); }

bool CIO_DEFAULT_IO_STD_CHANGER::set_io_standard(CDB_ATOM_NODE* pad, int standard) {
  constexpr int k_reason_periphery_default = 1;
  return CIO_IO_STANDARD_CHANGER::change_io_standard_and_legalize(pad, k_reason_periphery_default, nullptr, standard);
}
