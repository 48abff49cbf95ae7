#include "periph/hssi/hssi_utils.h"

#include <cstdarg>

#include "periph/hssi/hssi_common.h"

#define HSSI_SOURCE "periph/hssi/hssi_utils"

int hssi_debug_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = msg_local_vdebug(HSSI_DOMAIN, 2, format, args);
  va_end(args);
  return result;
}

void hssi_delete_msg(MSG_POST*& msg) {
  delete msg;
  msg = nullptr;
}
