#include "tests/support/host_fixture.h"

#include "host/base/cfg.h"

void HostTest::SetUp() {
  cfg_reset();
  msg_log_clear();
  msg_set_output(nullptr);
  MSG_INDEX::get_default_index()->clear();
  msg_debug_disable_all();
  msg_debug_capture(false);
  msg_debug_clear_captured();
}

void HostTest::TearDown() { msg_set_output(stdout); }
