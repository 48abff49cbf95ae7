#include "tests/support/host_fixture.h"

#include "host/base/cfg.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_merge_log.h"
#include "host/pcc/pcc_port_rotation_log.h"
#include "host/pcc/pcc_re_paths.h"

void HostTest::SetUp() {
  cfg_reset();
  msg_log_clear();
  msg_set_output(nullptr);
  MSG_INDEX::get_default_index()->clear();
  msg_debug_disable_all();
  msg_debug_capture(false);
  msg_debug_clear_captured();
  // The logs that the flow clears before each compile, so a case reads only what it made.
  pcc_clear_port_rotations();
  pcc_clear_extracted_re_paths();
  PCC_LOGDB_MERGE_LOG::records().clear();
  pcc_clear_bonded_groups();
  pcc_clear_dummy_channels();
}

void HostTest::TearDown() { msg_set_output(stdout); }
