#include "periph/hssi/hssi_channel_placement_planner.h"

namespace {
bool s_ran = false;
}  // namespace

void run_channel_placement_planner(const HSSI_CHANNEL_PLACEMENT_PLANNER_ARGS& args) {
  (void)args;
  if (s_ran) return;
  s_ran = true;
}
