// The message catalogue: one factory per message, named hssi_make_msg_<id in lower case without
// its severity letter and its first "HSSI_">. Each returns a new message that the caller owns.
// Warning and info factories return an inert message when the default message index suppresses
// the number; error factories always build the full message.
#pragma once

#include "periph/hssi/hssi_msgs_gen.h"
