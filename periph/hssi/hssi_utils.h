// Shared helper functions.
#pragma once

#include "host/base/gen.h"
#include "host/msg/msg.h"

// Debug output into the host's local debug channel, domain "HSSI", level 2. The format is always
// a literal: text built from user names goes in as an argument ("%s"), never as the format.
int hssi_debug_printf(const char* format, ...) HOST_PRINTF_FORMAT(1, 2);

// Deletes the message (through its virtual destructor) when not null, then nulls the pointer.
void hssi_delete_msg(MSG_POST*& msg);
