#include "host/fpp/fpp_module.h"

#include "host/fpp/fpp_design.h"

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
