#include "host/device/dbs_translator.h"

#include <string>
#include <vector>

namespace {

// Names for every port type below the maximum, made once; the maximum itself names "any port".
std::vector<std::string> make_names(const char* prefix, int count) {
  std::vector<std::string> names(count + 1);
  for (int i = 0; i < count; ++i) names[i] = prefix + std::to_string(i);
  names[count] = std::string(prefix) + "ANY";
  return names;
}

}  // namespace

const char* DBS_TRANSLATOR::get_iport_type_name(DB_INPUT_PORT_TYPE type) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made = make_names("IPORT_", DB_MAX_INPUT_PORT_TYPE);
    // The CMU fractional PLL's reconfiguration clock is bit 0 of a bus by its name.
    made[DB_IPORT_FPLL_FXMMCLK] = "I_FXMMCLK[0]";
    return made;
  }();
  if (type < 0 || type > DB_MAX_INPUT_PORT_TYPE) return "IPORT_INVALID";
  return names[type].c_str();
}

const char* DBS_TRANSLATOR::get_oport_type_name(DB_OUTPUT_PORT_TYPE type) {
  static const std::vector<std::string> names = make_names("OPORT_", DB_MAX_OUTPUT_PORT_TYPE);
  if (type < 0 || type > DB_MAX_OUTPUT_PORT_TYPE) return "OPORT_INVALID";
  return names[type].c_str();
}

// A symbol's handle is its port type plus one, so that 0 stays the null symbol.
ZSYM_SCOPED_SYMBOL DBS_TRANSLATOR::get_oport_symbol_by_type(DB_OUTPUT_PORT_TYPE type) {
  if (type < 0 || type > DB_MAX_OUTPUT_PORT_TYPE) return ZSYM_SCOPED_SYMBOL();
  return ZSYM_SCOPED_SYMBOL::from_id(static_cast<int32_t>(type) + 1);
}

DB_OUTPUT_PORT_TYPE DBS_TRANSLATOR::get_output_port_type_by_symbol(ZSYM_SCOPED_SYMBOL symbol) {
  const int32_t id = symbol.get_id();
  if (id <= 0 || id > DB_MAX_OUTPUT_PORT_TYPE + 1) return DB_MAX_OUTPUT_PORT_TYPE;
  return static_cast<DB_OUTPUT_PORT_TYPE>(id - 1);
}

const char* ZSYM_SCOPED_SYMBOL::get_name() const {
  if (m_id <= 0 || m_id > DB_MAX_OUTPUT_PORT_TYPE + 1) return "";
  return DBS_TRANSLATOR::get_oport_type_name(DBS_TRANSLATOR::get_output_port_type_by_symbol(*this));
}
