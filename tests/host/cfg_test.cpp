/*
 * Checks the configuration options through free functions that share one store of set values and
 * one log of reads. The first tests set raw strings and read them back as a truth value, an
 * integer or text, with the caller's default standing in for a missing or malformed value. The
 * later ones check a proposed setting against the table of known options, then scan the source
 * tree so that the table and the code reading options stay in step.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "host/base/cfg.h"
#include "tests/support/host_fixture.h"

namespace {

class CfgTest : public HostTest {};

TEST_F(CfgTest, DefaultsApplyUntilAValueIsSet) {
  EXPECT_FALSE(cfg_is_on("ftv_module_hssi_debug", false));
  EXPECT_TRUE(cfg_is_on("ftv_module_hssi_debug", true));
  EXPECT_EQ(cfg_get_int_value("hssi_limit", 17), 17);
  EXPECT_EQ(cfg_get_value("fkv_merge_plls", "x"), "x");
  // Each stored value differs from the default passed below, so a reader that ignored the store
  // would fail: -3 is expected where the default is 17.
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
  // One string is judged separately by each reader: "0x10" is the integer 16 but no truth value,
  // so the boolean read gives its default. Trailing text, as in "12abc", and a number too large
  // for an int also give the default.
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
  // A repeated read neither adds a second entry nor moves the first one.
  cfg_is_on("b_opt");
  EXPECT_EQ(cfg_read_log(), (std::vector<std::string>{"b_opt", "a_opt"}));
  EXPECT_TRUE(cfg_was_read("a_opt"));
  EXPECT_FALSE(cfg_was_read("c_opt"));
  cfg_reset();
  EXPECT_TRUE(cfg_read_log().empty());
}

// A setting names an option that some reader reads, with a value of its kind and range.
TEST_F(CfgTest, SettingsAreCheckedAgainstTheKnownOptions) {
  struct CASE {
    const char* name;
    const char* value;
    const char* why;  // "" when accepted
  };
  // Both ends of a range matter here: index 2 passes while 3 and -1 are refused with the same
  // message as a non-number.
  const CASE cases[] = {
      {"ftv_module_hssi_debug", "on", ""},
      {"ftv_module_hssi_debug", "No", ""},
      {"ftv_module_hssi_debug", "maybe", "expected a truth value (on, off, true, false, yes, no, 1 or 0)"},
      {"ftv_module_hssi_debg", "on", "unknown option"},
      {"ftv_module_hssi_pcie_hip_x4_lc_pll_index", "2", ""},
      {"ftv_module_hssi_pcie_hip_x4_lc_pll_index", "3", "expected an integer from 0 to 2"},
      {"ftv_module_hssi_pcie_hip_x4_lc_pll_index", "-1", "expected an integer from 0 to 2"},
      {"ftv_module_hssi_pcie_hip_x4_lc_pll_index", "one", "expected an integer from 0 to 2"},
      {"fpp_placer_search_budget", "0x100", ""},
      {"fpp_placer_search_budget", "99999999999", "expected an integer from 0 to 2147483647"},
      {"ftv_module_hssi_10g_tx_pcs_control_plane_bonding_latency_per_channel", "65536", "expected an integer from 0 to 65535"},
      {"fkv_merge_plls", "a|pll,b|pll", ""},
  };
  for (const CASE& c : cases) {
    // Declared inside the loop so that a message left by an earlier case cannot satisfy a later
    // one.
    std::string why;
    EXPECT_EQ(cfg_check_setting(c.name, c.value, &why), *c.why == '\0') << c.name << "=" << c.value;
    if (*c.why != '\0') {
      EXPECT_EQ(why, c.why) << c.name << "=" << c.value;
    }
  }
}

// Every option that the sources read by name is known, as the kind its reader takes: a new
// option read anywhere fails here until it joins the table.
TEST_F(CfgTest, EveryOptionReadInTheSourcesIsKnown) {
  const char* root = std::getenv("HSSI_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  // Matches only a quoted name directly after the parenthesis; names built at run time escape it.
  // The raw string needs its own delimiter because the pattern itself contains a parenthesis
  // followed by a quote.
  const std::regex read(R"re(\b(cfg_is_on|show_option|option_enabled|cached_option|cfg_get_int_value|cfg_get_value)\("([A-Za-z0-9_]+)")re");
  std::set<std::string> seen;
  // The tests directory is not scanned, so made-up names such as "opt" need no table entry.
  for (const char* dir : {"periph", "host", "tools"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(root) / dir)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(e.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (std::sregex_iterator m(text.begin(), text.end(), read), end; m != end; ++m) {
        const std::string reader = (*m)[1];
        const std::string name = (*m)[2];
        const CFG_OPTION_INFO* option = cfg_find_known_option(name);
        ASSERT_NE(option, nullptr) << name << " read in " << e.path();
        // Readers other than the integer and text getters count as boolean.
        const CFG_KIND kind = reader == "cfg_get_int_value" ? CFG_INT : reader == "cfg_get_value" ? CFG_TEXT : CFG_BOOL;
        EXPECT_EQ(option->kind, kind) << name << " read in " << e.path();
        seen.insert(name);
      }
    }
  }
  // The hard-IP LC PLL indexes are read through a table of names.
  for (const char* w : {"x1", "x2", "x4", "x8"}) {
    const CFG_OPTION_INFO* option = cfg_find_known_option(std::string("ftv_module_hssi_pcie_hip_") + w + "_lc_pll_index");
    ASSERT_NE(option, nullptr) << w;
    EXPECT_EQ(option->kind, CFG_INT);
    seen.insert(option->name);
  }
  // Each name in the set was found in the table, so equal sizes mean that no table entry is left
  // unread.
  EXPECT_EQ(seen.size(), cfg_known_option_count()) << "the table knows an option that nothing reads";
}

}  // namespace
