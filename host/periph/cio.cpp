/*
 * Applies I/O standards to pads and answers chip-voltage and I/O-column queries from values set
 * beforehand. The change log, the voltage state and the column state each live in a function-local
 * static, built on first use and shared by every caller in the process. Setters affect later calls
 * only, so set an answer before the code that asks for it runs.
 */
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
  // Read before the write below, which replaces the value; had tells an unset parameter from a
  // stored 0.
  const bool had = cga_current_interface()->get_enum_data(pad, CGA_ENUM_IO_STANDARD, &old);
  cga_current_interface()->set_enum_data(pad, CGA_ENUM_IO_STANDARD, standard);
  // For pad top|a with no earlier standard, standard 3 and reason 1 log "top|a unset -> 3 reason
  // 1".
  changes().push_back(pad->get_string_hpath() + " " + (had ? std::to_string(old) : std::string("unset")) + " -> " +
                      std::to_string(standard) + " reason " + std::to_string(reason));
  return true;
}

// The reference is to the live log, so copy it to keep entries past a clear.
const std::vector<std::string>& CIO_IO_STANDARD_CHANGER::change_log() { return changes(); }

void CIO_IO_STANDARD_CHANGER::clear_change_log() { changes().clear(); }

bool CIO_DEFAULT_IO_STD_CHANGER::set_io_standard(CDB_ATOM_NODE* pad, int standard) {
  constexpr int k_reason_periphery_default = 1;
  return CIO_IO_STANDARD_CHANGER::change_io_standard_and_legalize(pad, k_reason_periphery_default, nullptr, standard);
}

namespace {

struct CHIP_VOLTAGE_STATE {
  int calls = 0;
  bool result = true;
};
CHIP_VOLTAGE_STATE& chip_voltage_state() {
  static CHIP_VOLTAGE_STATE state;
  return state;
}

struct EMIF_STATE {
  bool answerable = true;
  bool left = false;
  bool right = false;
  int queries = 0;
};
EMIF_STATE& emif_state() {
  static EMIF_STATE state;
  return state;
}

}  // namespace

bool CIO::update_chip_voltage(CMP_FACADE* cmp, CDB_CHIP_DB_ENTRY* chip_db_entry, FPP_DESIGN* design, FPP_DEVICE* device) {
  (void)cmp;
  (void)chip_db_entry;
  (void)design;
  (void)device;
  ++chip_voltage_state().calls;
  return chip_voltage_state().result;
}

int CIO::update_chip_voltage_calls() { return chip_voltage_state().calls; }
void CIO::set_update_chip_voltage_result(bool result) { chip_voltage_state().result = result; }
// Restores the answer to true as well as zeroing the count.
void CIO::reset_update_chip_voltage() { chip_voltage_state() = CHIP_VOLTAGE_STATE(); }

bool EMIF::do_io_columns_require_hssi_aux(FPP_DESIGN* design, FPP_DEVICE* device, bool* left_col_needs_hssi_aux, bool* right_col_needs_hssi_aux) {
  (void)design;
  (void)device;
  EMIF_STATE& state = emif_state();
  // Counted before the answerable check, so refused queries count too; a refusal leaves both
  // outputs unwritten.
  ++state.queries;
  if (!state.answerable) return false;
  if (left_col_needs_hssi_aux != nullptr) *left_col_needs_hssi_aux = state.left;
  if (right_col_needs_hssi_aux != nullptr) *right_col_needs_hssi_aux = state.right;
  return true;
}

void EMIF::set_io_columns_require_hssi_aux(bool answerable, bool left, bool right) {
  EMIF_STATE& state = emif_state();
  // The query count is kept, so compare it before and after.
  state.answerable = answerable;
  state.left = left;
  state.right = right;
}

int EMIF::io_column_queries() { return emif_state().queries; }
