// Test fixture that puts the stand-in host into a known state: no options, empty message log,
// no suppressed messages, no debug output, posted messages not printed.
#pragma once

#include <gtest/gtest.h>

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
