// The placement framework's module: the operations through which the placer asks a module about
// its cells while it places them. Every operation but `name` has a default.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/base/gen.h"
#include "host/base/mem.h"
#include "host/fpp/fpp_symbol.h"

class FPP_CELL;
class FPP_DESIGN_ELEMENT;
class FPP_LINK;
class FPP_LOCATION;
class MSG_POST;

// What the placer could not satisfy when it gave up on a cell.
struct FPP_FAILED_CONSTRAINT {
  enum KIND : int { REQUIREMENT = 0, LINK = 1 };
  int kind = REQUIREMENT;
  FPP_SYMBOL requirement;           // kind REQUIREMENT: the requirement's name
  FPP_SYMBOL requirement_value;     // and its value
  FPP_LINK* link = nullptr;         // kind LINK: the link that could not be routed
  FPP_CELL* cell = nullptr;         // the cell being placed
  std::vector<FPP_LOCATION*> tried_locations;
  int detail = 0;                   // the placer's detail code
};

// A module's explanation of a failure, posted instead of the placer's own text.
struct FPP_MSG_OVERRIDE {
  MSG_POST* message = nullptr;      // owned by the record's reader once set
  bool suppress_placer_text = false;
  bool merge_group_failure = false;
};

class FPP_MODULE {
 public:
  MEM_TRACKED_CLASS_OPERATORS
  FPP_MODULE() = default;
  virtual ~FPP_MODULE();
  FPP_MODULE(const FPP_MODULE&) = delete;
  FPP_MODULE& operator=(const FPP_MODULE&) = delete;

  virtual const std::string& name() const = 0;

  // May the cell go to the location? A module may return a message that explains a refusal.
  // Default: true, arguments untouched.
  virtual bool can_likely_place(FPP_CELL* cell, FPP_LOCATION* location, int* cost, MSG_POST** message);
  // Lets the module change how many candidate locations the placer counts for the element.
  // Default: unchanged.
  virtual void adjust_flexibility(FPP_CELL* cell, int& flexibility);
  virtual void adjust_flexibility(FPP_DESIGN_ELEMENT* element, int& flexibility);
  // The user's word for a cell or location type. Default: the symbol's name; false for the null
  // symbol.
  virtual bool user_type(FPP_SYMBOL type, std::string* text);
  // The user's word for a requirement's name (a power supply by the name the user's board gives
  // it). Default: false, and the placer shows the name itself.
  virtual bool user_requirement(FPP_SYMBOL name, std::string* text);
  // A message naming the port signal of a cell that failed; default none.
  virtual MSG_POST* user_error_port_signal(FPP_CELL* cell, int port, bool* handled);
  // Explains a failed constraint through `override`; default: nothing.
  virtual void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& override);
  // The placer moved the cell from one location (or none) to another (or none). Default: true.
  virtual bool move(FPP_CELL* cell, FPP_LOCATION* from, FPP_LOCATION* to);
};

// Adds to `msg` an info sub-message (IFPP_LINK_END, 170002) that names the other end of the link
// as seen from `cell`: the destination when `cell` is the link's source, else the source, as its
// module names it for the user (pcc_cell_user_name), with the port and where that cell is placed.
void fpp_add_link_submsg_describing_src_or_dst(MSG_POST* msg, const FPP_CELL* cell, const FPP_LINK* link);

// A location as the user knows it: a location that holds one pin by that pin, a cluster without
// pins that holds one device block by that block, any other location by its own name.
std::string fpp_location_user_name(const FPP_LOCATION* location);

// A line on the debug channel (domain "FPP", level 1): the framework's own names of ports and
// clusters, which failure messages leave out.
void fpp_debug_line(const char* format, ...) HOST_PRINTF_FORMAT(1, 2);
