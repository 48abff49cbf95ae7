#include <gtest/gtest.h>

#include "host/base/cfg.h"
#include "tests/support/host_fixture.h"

namespace {

class CfgTest : public HostTest {};

TEST_F(CfgTest, DefaultsApplyUntilAValueIsSet) {
  EXPECT_FALSE(cfg_is_on("ftv_module_hssi_debug", false));
  EXPECT_TRUE(cfg_is_on("ftv_module_hssi_debug", true));
  EXPECT_EQ(cfg_get_int_value("hssi_limit", 17), 17);
  EXPECT_EQ(cfg_get_value("fkv_merge_plls", "x"), "x");
  cfg_set_value("ftv_module_hssi_debug", "on");
  cfg_set_value("hssi_limit", "-3");
  cfg_set_value("fkv_merge_plls", "a,b");
  EXPECT_TRUE(cfg_is_on("ftv_module_hssi_debug", false));
  EXPECT_EQ(cfg_get_int_value("hssi_limit", 17), -3);
  EXPECT_EQ(cfg_get_value("fkv_merge_plls", "x"), "a,b");
}

TEST_F(CfgTest, MalformedValuesFallBackToTheDefault) {
  struct CASE {
    const char* value;
    bool as_bool;  // with default true
    int as_int;    // with default 5
  };
  const CASE cases[] = {
      {"OFF", false, 5}, {"True", true, 5}, {"maybe", true, 5}, {"0x10", true, 16},
      {"12abc", true, 5}, {"", true, 5},    {"0", false, 0},    {"99999999999", true, 5},
  };
  for (const CASE& c : cases) {
    cfg_set_value("opt", c.value);
    EXPECT_EQ(cfg_is_on("opt", true), c.as_bool) << c.value;
    EXPECT_EQ(cfg_get_int_value("opt", 5), c.as_int) << c.value;
  }
}

TEST_F(CfgTest, ReadLogKeepsFirstReadOrder) {
  cfg_is_on("b_opt");
  cfg_get_int_value("a_opt");
  cfg_is_on("b_opt");
  EXPECT_EQ(cfg_read_log(), (std::vector<std::string>{"b_opt", "a_opt"}));
  EXPECT_TRUE(cfg_was_read("a_opt"));
  EXPECT_FALSE(cfg_was_read("c_opt"));
  cfg_reset();
  EXPECT_TRUE(cfg_read_log().empty());
}

}  // namespace
