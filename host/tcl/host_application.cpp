/*
 * Keeps one plain, unlocked flag that reads false until the setter runs.
 */
#include "host/tcl/host_application.h"

namespace {
bool s_is_host_application = false;
}

bool gen_is_host_application() { return s_is_host_application; }

void gen_set_host_application(bool is_host) { s_is_host_application = is_host; }
