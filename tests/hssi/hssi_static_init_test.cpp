// What the library sets up at load.
#include "periph/hssi/hssi_static_init.h"

#include <cstdlib>
#include <cstring>

#include "tests/support/host_fixture.h"

// The option is read at load; the test runs once without it and once with it set in the
// environment before the program starts (HSSI_OPTIONS).
TEST(HssiStaticInit, RjOptionIsReadAtLoad) {
  const char* options = std::getenv("HSSI_OPTIONS");
  bool on = options != nullptr && std::strstr(options, "rw_hssi_rj_can_use_all_channel=on") != nullptr;
  EXPECT_EQ(s_rj_can_use_all_channel, on);
}
