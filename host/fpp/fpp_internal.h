// Internal errors of the placement framework stand-in.
#pragma once

#include "host/msg/msg.h"

#define FPP_ASSERT(cond, source)                                                   \
  do {                                                                             \
    if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "FPP", source, __LINE__);       \
  } while (0)
