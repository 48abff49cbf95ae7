// An independent check of a finished placement: it re-reads the device and the design and shares
// no code with the placer. It checks that every cell is placed on a location of its type, inside
// its parent's location, alone there unless merging allows company, with every requirement met
// within the resources' amounts and option choices, inside its regions, and that pre-placed cells
// stayed; and that every link is routed from its source port's node to its destination port's node
// along routing edges, through free nodes only, within node capacities, and as its port
// restrictions demand; and that the clusters of a macrocell's cells lie in one column.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class FPP_CELL;
class FPP_DESIGN;
class FPP_DEVICE;
class FPP_LOCATION;

struct FPP_VIOLATION {
  // "unplaced", "type", "shape", "occupancy", "requirement", "amount", "option", "region", "fixed",
  // "route", "restriction", "capacity", "chain", "macrocell".
  std::string kind;
  std::string text;
};

class FPP_PLACEMENT_VERIFIER {
 public:
  // Remembers where the design's cells are placed now: verify() reports those that moved.
  void record_fixed(const FPP_DESIGN& design);
  std::vector<FPP_VIOLATION> verify(const FPP_DEVICE& device, const FPP_DESIGN& design) const;

 private:
  std::unordered_map<const FPP_CELL*, const FPP_LOCATION*> m_fixed;
};

// One line per violation, "kind: text".
std::string fpp_format_violations(const std::vector<FPP_VIOLATION>& violations);
