// The diagnostic channel placement planner: matches the design's channels to device locations
// once per process. Its matching and debug files are not built yet; the caller uses nothing of
// its outcome.
#pragma once

class FPP_DESIGN;
class FPP_DEVICE;
class PCC_MODULE;

struct HSSI_CHANNEL_PLACEMENT_PLANNER_ARGS {
  PCC_MODULE* module = nullptr;
  FPP_DESIGN* design = nullptr;
  FPP_DEVICE* device = nullptr;
};

// Runs the planner on the first call of the process; later calls do nothing.
void run_channel_placement_planner(const HSSI_CHANNEL_PLACEMENT_PLANNER_ARGS& args);
