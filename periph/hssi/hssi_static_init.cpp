// Every file-scope object of the plug-in, in one translation unit so that they are constructed in
// this order at load and destroyed in the reverse order at unload.
#include <cstdint>

#include "host/msg/msg.h"
#include "periph/hssi/hssi_common.h"

namespace {

#include "periph/hssi/hssi_msgs_table.inc"

// 1. The memory-tracking domain: constructed first, destroyed last.
MEM_INITIALIZER s_hssi_mem_domain(HSSI_DOMAIN);

// 7. The message-id registrar with every catalogue id and its post type.
MSG_ID_REGISTRAR s_hssi_msg_registrar(s_hssi_msg_ids, s_hssi_msg_types, HSSI_MSG_REGISTERED_COUNT);

}  // namespace
