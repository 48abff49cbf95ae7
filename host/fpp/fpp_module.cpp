#include "host/fpp/fpp_module.h"

#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/pcc/pcc_module.h"

namespace {

const uint32_t k_link_msg_ids[] = {170002u};
const MSG_POST_TYPE k_link_msg_types[] = {MSG_POST_TYPE_INFO};
const MSG_ID_REGISTRAR k_link_msg_registrar(k_link_msg_ids, k_link_msg_types, 1);

}  // namespace

FPP_MODULE::~FPP_MODULE() = default;

bool FPP_MODULE::can_likely_place(FPP_CELL*, FPP_LOCATION*, int*, MSG_POST**) { return true; }

void FPP_MODULE::adjust_flexibility(FPP_CELL*, int&) {}

void FPP_MODULE::adjust_flexibility(FPP_DESIGN_ELEMENT*, int&) {}

bool FPP_MODULE::user_type(FPP_SYMBOL type, std::string* text) {
  if (!type || text == nullptr) return false;
  *text = type.text();
  return true;
}

MSG_POST* FPP_MODULE::user_error_port_signal(FPP_CELL*, int, bool*) { return nullptr; }

void FPP_MODULE::user_error(const FPP_FAILED_CONSTRAINT&, FPP_MSG_OVERRIDE&) {}

bool FPP_MODULE::move(FPP_CELL*, FPP_LOCATION*, FPP_LOCATION*) { return true; }

void fpp_add_link_submsg_describing_src_or_dst(MSG_POST* msg, const FPP_CELL* cell, const FPP_LINK* link) {
  if (msg == nullptr || link == nullptr) return;
  const bool from_cell = link->source_cell() == cell;
  const FPP_CELL* other = from_cell ? link->destination_cell() : link->source_cell();
  const FPP_SYMBOL port = from_cell ? link->destination_port() : link->source_port();
  if (other == nullptr) return;
  const std::string where = other->location() != nullptr ? "placed in location " + other->location()->name() : std::string("not placed");
  MSG_POST* sub = new MSG_I(nullptr);
  sub->fill_args("The connection %1!s! %2!s! at port %3!s! (%4!s!)/IFPP_LINK_END", from_cell ? "goes to" : "comes from",
                 pcc_cell_user_name(other).c_str(), port.text().c_str(), where.c_str());
  sub->set_id(170002u);
  msg->add_msg(sub);
}
