#pragma once
// Operating conditions of the device database: the timing corners (timing models) a part is
// analysed at, the temperature of each corner, and each part's default slow and fast corner.

#include "host/device/dev_device.h"

// Timing models (corners): a speed corner at a die temperature. Open enumeration; the named ones
// are those the stand-in's parts use.
enum DEV_TIMING_MODEL_ENUM : int {
  DEV_TIMING_MODEL_NONE = 0,
  DEV_TIMING_MODEL_SLOW_100C = 1,
  DEV_TIMING_MODEL_SLOW_85C = 2,
  DEV_TIMING_MODEL_SLOW_0C = 3,
  DEV_TIMING_MODEL_SLOW_M40C = 4,
  DEV_TIMING_MODEL_FAST_100C = 5,
  DEV_TIMING_MODEL_FAST_0C = 6,
  DEV_TIMING_MODEL_FAST_M40C = 7,
};

class DEV_OPERATING_CONDITIONS {
 public:
  // The part's default corners; a part without registered conditions is analysed at the slow
  // 85-degree and the fast 0-degree corner.
  DEV_TIMING_MODEL_ENUM get_default_slow_timing_corner(DEV_PART_ENUM part) const;
  DEV_TIMING_MODEL_ENUM get_default_fast_timing_corner(DEV_PART_ENUM part) const;
  // The die temperature of a corner in degrees Celsius (0 for DEV_TIMING_MODEL_NONE and unknown
  // models).
  static int get_temperature_from_timing_model_enum(DEV_TIMING_MODEL_ENUM model);

  // Records a part's default corners (the part table does, when it makes a part current).
  static void register_part(DEV_PART_ENUM part, DEV_TIMING_MODEL_ENUM slow, DEV_TIMING_MODEL_ENUM fast);
};
