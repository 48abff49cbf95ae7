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
  static const std::vector<std::string> names = make_names("IPORT_", DB_MAX_INPUT_PORT_TYPE);
  if (type < 0 || type > DB_MAX_INPUT_PORT_TYPE) return "IPORT_INVALID";
  return names[type].c_str();
}

const char* DBS_TRANSLATOR::get_oport_type_name(DB_OUTPUT_PORT_TYPE type) {
  static const std::vector<std::string> names = make_names("OPORT_", DB_MAX_OUTPUT_PORT_TYPE);
  if (type < 0 || type > DB_MAX_OUTPUT_PORT_TYPE) return "OPORT_INVALID";
  return names[type].c_str();
}
