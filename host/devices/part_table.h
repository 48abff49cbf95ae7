// The synthetic parts that the stand-in host knows, one table for every family. A part names its
// device (with the device database's traits) and family; the device generators grow the devices
// behind the names. TERMOLAV parts "TV-S<N>" (N strips, 1 to TV_MAX_STRIPS) and RW parts "RW-S<N>"
// (1 to RW_MAX_STRIPS) are generated on request; the table lists TV-S1 and RW-S1 as their
// representatives.
#pragma once

#include <string>
#include <vector>

#include "host/device/dev_device.h"

struct PART_RECORD {
  const char* name;  // "TV-S1"
  DEV_FAMILY_ENUM family;
  DEV_DEVICE_ENUM device;
  DEV_PART_ENUM part;
  DEV_PART_MANAGER::TRAITS device_traits;
  DEV_PART_MANAGER::PART_RECORD part_record;
  int strips = 0;  // TERMOLAV and RW: strips of the generated device; 0: a device without blocks
};

const std::vector<PART_RECORD>& all_parts();
// Every part name that find_part takes, as a user reads it: "TV-S<N>, TV-S<N>-2C, ... (N from 1 to
// 1024), TV-S1-ES, TV-S4-ES".
std::string known_part_names();
// The part of that name (exact, case-sensitive), or null.
const PART_RECORD* find_part(const std::string& name);
// Registers the part's traits with the part manager and makes its device current (generating it
// for a TERMOLAV or RW part, whose pads then name locations for assignments).
void make_current_device(const PART_RECORD& part);
