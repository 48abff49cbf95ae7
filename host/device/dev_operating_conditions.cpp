/*
 * Answers timing-corner questions from one process-wide table, which register_part fills and both
 * default look-ups read, so the object a look-up is called on makes no difference.
 */
#include "host/device/dev_operating_conditions.h"

#include <map>
#include <utility>

namespace {

// Each pair holds the slow corner first, then the fast one.
std::map<int, std::pair<DEV_TIMING_MODEL_ENUM, DEV_TIMING_MODEL_ENUM>>& part_corners() {
  static std::map<int, std::pair<DEV_TIMING_MODEL_ENUM, DEV_TIMING_MODEL_ENUM>> corners;
  return corners;
}

}  // namespace

DEV_TIMING_MODEL_ENUM DEV_OPERATING_CONDITIONS::get_default_slow_timing_corner(DEV_PART_ENUM part) const {
  const auto it = part_corners().find(part);
  return it == part_corners().end() ? DEV_TIMING_MODEL_SLOW_85C : it->second.first;
}

DEV_TIMING_MODEL_ENUM DEV_OPERATING_CONDITIONS::get_default_fast_timing_corner(DEV_PART_ENUM part) const {
  const auto it = part_corners().find(part);
  return it == part_corners().end() ? DEV_TIMING_MODEL_FAST_0C : it->second.second;
}

// The two 0-degree corners reach their 0 through the default, so a result of 0 does not tell them
// from an unknown model.
int DEV_OPERATING_CONDITIONS::get_temperature_from_timing_model_enum(DEV_TIMING_MODEL_ENUM model) {
  switch (model) {
    case DEV_TIMING_MODEL_SLOW_100C:
    case DEV_TIMING_MODEL_FAST_100C:
      return 100;
    case DEV_TIMING_MODEL_SLOW_85C:
      return 85;
    case DEV_TIMING_MODEL_SLOW_M40C:
    case DEV_TIMING_MODEL_FAST_M40C:
      return -40;
    default:
      return 0;
  }
}

// Registering a part again replaces both its corners.
void DEV_OPERATING_CONDITIONS::register_part(DEV_PART_ENUM part, DEV_TIMING_MODEL_ENUM slow, DEV_TIMING_MODEL_ENUM fast) {
  part_corners()[part] = {slow, fast};
}
