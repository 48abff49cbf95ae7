// Test fixture that puts the stand-in host into a known state: no options, empty message log,
// no suppressed messages, no debug output, posted messages not printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/msg/msg.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Runs `body` and returns the internal error it raised; fails the test if none was raised.
template <class F>
HOST_INTERNAL_ERROR expect_internal_error(F&& body) {
  try {
    body();
  } catch (const HOST_INTERNAL_ERROR& e) {
    return e;
  }
  ADD_FAILURE() << "no internal error was raised";
  return HOST_INTERNAL_ERROR("", "", "", 0);
}

// Runs `body` in a new process of its own (the test program started again for this case alone):
// for a case that sets an option the plug-in reads once per process, so that the program also
// holds when all its cases run in one process.
template <typename BODY>
void in_own_process(BODY body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}
