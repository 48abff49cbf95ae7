#pragma once
// A stable text dump of the placement framework's device, for golden tests and for people. One
// line per location in creation order, beginning "location <type> <name>", followed by its
// children and resources on lines of their own; then one line per routing node in creation
// order, beginning "rrnode <id>". Objects refer to each other by id.

#include <string>

class FPP_DEVICE;

std::string fpp_dump_device(const FPP_DEVICE& device);
