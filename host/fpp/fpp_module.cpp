#include "host/fpp/fpp_module.h"

#include <cstdarg>

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_user_descriptions.h"

namespace {

const uint32_t k_link_msg_ids[] = {170002u};
const MSG_POST_TYPE k_link_msg_types[] = {MSG_POST_TYPE_INFO};
const MSG_ID_REGISTRAR k_link_msg_registrar(k_link_msg_ids, k_link_msg_types, 1);

}  // namespace

// A location as the user knows it: a location that holds one pin is named by that pin (its one
// I/O pad that is not the negative pad of a pair), as the user assigns pins; a location of a
// device block by its own name; a cluster of several pins or none by its first direct child that
// is a device block (a hard IP's cluster by the hard IP, a CDR PLL's by its reference-clock
// mux), else a cluster of several pins by the span of its pins ("the pins S0_CH0_TXP to
// S0_CH5_RXP" for a six-pack), else by the first device block inside it; a location without any
// by its own name. The placer's own cluster names so reach the user only where the device has no
// block to name.
std::string fpp_location_user_name(const FPP_LOCATION* location) {
  static const FPP_SYMBOL io_pad = FPP_SYMBOL::use("IO_PAD");
  static const FPP_SYMBOL negative_pad = FPP_SYMBOL::use("NEGATIVE_PAD");
  if (location->type() == io_pad) return std::string(location->name());
  const FPP_LOCATION* first = nullptr;
  const FPP_LOCATION* pin = nullptr;
  bool several = false;
  for (const FPP_LOCATION* pad : location->descendants(io_pad)) {
    if (pad->has_resource(negative_pad)) continue;
    several = several || pin != nullptr;
    if (first == nullptr) first = pad;
    pin = pad;
  }
  if (pin != nullptr && !several) return std::string(pin->name());
  if (location->payload() != FPP_NO_GID) return std::string(location->name());
  for (const FPP_LOCATION* child : location->children()) {
    if (child->payload() != FPP_NO_GID && child->type() != io_pad) return std::string(child->name());
  }
  if (several) return "the pins " + std::string(first->name()) + " to " + std::string(pin->name());
  for (const FPP_LOCATION* inside : location->descendants(FPP_NULL)) {
    if (inside != location && inside->payload() != FPP_NO_GID && inside->type() != io_pad) return std::string(inside->name());
  }
  return std::string(location->name());
}

void fpp_debug_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  msg_local_vdebug("FPP", 1, format, args);
  va_end(args);
}

FPP_MODULE::~FPP_MODULE() = default;

bool FPP_MODULE::can_likely_place(FPP_CELL*, FPP_LOCATION*, int*, MSG_POST**) { return true; }

void FPP_MODULE::adjust_flexibility(FPP_CELL*, int&) {}

void FPP_MODULE::adjust_flexibility(FPP_DESIGN_ELEMENT*, int&) {}

bool FPP_MODULE::user_type(FPP_SYMBOL type, std::string* text) {
  if (!type || text == nullptr) return false;
  if (!pcc_user_description(type, text)) *text = type.text();
  return true;
}

bool FPP_MODULE::user_requirement(FPP_SYMBOL, std::string*) { return false; }

MSG_POST* FPP_MODULE::user_error_port_signal(FPP_CELL*, int, bool*) { return nullptr; }

void FPP_MODULE::user_error(const FPP_FAILED_CONSTRAINT&, FPP_MSG_OVERRIDE&) {}

bool FPP_MODULE::move(FPP_CELL*, FPP_LOCATION*, FPP_LOCATION*) { return true; }

void fpp_add_link_submsg_describing_src_or_dst(MSG_POST* msg, const FPP_CELL* cell, const FPP_LINK* link) {
  if (msg == nullptr || link == nullptr) return;
  const bool from_cell = link->source_cell() == cell;
  const FPP_CELL* other = from_cell ? link->destination_cell() : link->source_cell();
  const FPP_SYMBOL port = from_cell ? link->destination_port() : link->source_port();
  if (other == nullptr) return;
  const std::string where = other->location() != nullptr ? "placed in location " + fpp_location_user_name(other->location()) : std::string("not placed");
  // The port is the framework's name, which the user never wrote: it goes to the debug channel.
  fpp_debug_line("link end %s: %s.%s", from_cell ? "to" : "from", other->cname(), port.text().c_str());
  MSG_POST* sub = new MSG_I(nullptr);
  sub->fill_args("The connection %1!s! %2!s! (%3!s!)/IFPP_LINK_END", from_cell ? "goes to" : "comes from", pcc_cell_user_name(other).c_str(),
                 where.c_str());
  sub->set_id(170002u);
  msg->add_msg(sub);
}
