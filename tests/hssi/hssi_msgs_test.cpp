/*
 * Checks the HSSI message factories, their registration and the debug output. A generated table
 * supplies one row per factory, and several tests walk it, make each message through the row's
 * callable and compare the result with the row. The expected text is worked out from the row's raw
 * text, while a separate test uses literal texts, so a mistake in that calculation cannot hide a
 * wrong message. A test owns each message it makes and must hand it to hssi_delete_msg, because
 * live allocations are counted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <regex>

#include "host/base/mem.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"
#include "tests/support/host_fixture.h"

namespace {

struct CATALOGUE_ENTRY {
  // The first letter decides the expected type: E is an error, W a warning and anything else an
  // info.
  const char* id;
  const char* factory;
  // Serves both as the id() of a live message and as the key in the registrar and the suppression
  // index.
  uint32_t number;
  bool level1;
  const char* kinds;  // one letter per parameter: s or d
  const char* raw;
  // Each call makes a new message that the caller must delete.
  std::function<MSG_POST*()> make;
};

const std::vector<CATALOGUE_ENTRY>& catalogue() {
  static const std::vector<CATALOGUE_ENTRY> entries = {
#include "periph/hssi/hssi_msgs_test_table.inc"
  };
  return entries;
}

// What the generated test call passes: text i is "<i>", integer i is -7 * i.
std::string expected_text(const CATALOGUE_ENTRY& e) {
  std::string raw = e.raw;
  // Cuts at the last slash only, so earlier slashes stay in the text; without a slash rfind gives
  // npos and the whole string is kept.
  std::string body = raw.substr(0, raw.rfind('/'));
  static const std::regex placeholder("%([0-9]+)!([sd])!");
  std::string out;
  auto begin = std::sregex_iterator(body.begin(), body.end(), placeholder);
  std::size_t at = 0;
  // For "Pin %2!s! at %1!d!." the first match at 4 adds "Pin <2>" and moves at to 9, the second at
  // 13 adds " at -7" and moves it to 18, and the tail gives "Pin <2> at -7.".
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    int n = std::stoi((*it)[1]);
    out += body.substr(at, static_cast<std::size_t>(it->position()) - at);
    // The value depends on the parameter number, not on the order in the text, so swapped
    // arguments show up as a mismatch.
    out += (*it)[2] == "s" ? "<" + std::to_string(n) + ">" : std::to_string(-7 * n);
    at = static_cast<std::size_t>(it->position() + it->length());
  }
  return out + body.substr(at);
}

class MsgsTest : public HostTest {};

TEST_F(MsgsTest, EveryFactoryBuildsItsMessageInFull) {
  ASSERT_EQ(catalogue().size(), 190u);
  // Taken as a baseline, so allocations that already exist do not disturb the leak checks.
  long live_before = mem_live_count("HSSI");
  int level1 = 0;
  std::map<char, int> by_letter;
  for (const CATALOGUE_ENTRY& e : catalogue()) {
    SCOPED_TRACE(e.id);
    MSG_POST* msg = e.make();
    ASSERT_NE(msg, nullptr);
    EXPECT_FALSE(msg->is_null());
    const MSG_POST_TYPE type = e.id[0] == 'E' ? MSG_POST_TYPE_ERROR : e.id[0] == 'W' ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_INFO;
    EXPECT_EQ(msg->type(), type);
    EXPECT_EQ(msg->id(), e.number);
    EXPECT_EQ(msg->id_name(), e.id);
    EXPECT_EQ(msg->text(), expected_text(e));
    EXPECT_EQ(msg->severity_level(), e.level1 ? 1 : 0);
    level1 += e.level1 ? 1 : 0;
    ++by_letter[e.id[0]];
    EXPECT_EQ(mem_live_count("HSSI"), live_before + 1);  // tracked under the plug-in's domain
    // Also clears the caller's pointer, which the next check relies on.
    hssi_delete_msg(msg);
    EXPECT_EQ(msg, nullptr);
  }
  EXPECT_EQ(level1, 86);
  // The three letter counts add up to the table size, 139 + 20 + 31 = 190, so no id starts with
  // another letter.
  EXPECT_EQ(by_letter['E'], 139);
  EXPECT_EQ(by_letter['W'], 20);
  EXPECT_EQ(by_letter['I'], 31);
  EXPECT_EQ(mem_live_count("HSSI"), live_before);
}

TEST_F(MsgsTest, FactoryNamesFollowTheIdAndTheSixPackTwinsCarryTheirLetter) {
  for (const CATALOGUE_ENTRY& e : catalogue()) {
    std::string id = e.id;
    std::string name = "hssi_make_msg_";
    // Dropping six characters removes the type letter too: WHSSI_HSSI_CONSTRAINT_CHECK_6PACK_MSG
    // becomes hssi_make_msg_hssi_constraint_check_6pack_msg, which its E twin would share without
    // the suffix added below. The cast is needed because tolower is undefined for negative char
    // values.
    for (char c : id.substr(6)) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (id.find("CONSTRAINT_CHECK_6PACK_MSG") != std::string::npos) {
      name += id[0] == 'E' ? "_e" : "_w";
    }
    EXPECT_EQ(e.factory, name);
  }
}

TEST_F(MsgsTest, TextsAreByteExact) {
  struct CASE {
    std::function<MSG_POST*()> make;
    const char* text;
  };
  // Odd spacing, such as the double blank in "only  2 channels" or a blank at the end, is part of
  // the comparison and must not be tidied.
  const CASE cases[] = {
      {[] { return hssi_make_msg_hssi_att_refclk_loc_msg("L1", "L2", "pin"); },
       "Reference clock pin pin for ATT channel is locked to L1, lock to L2 to use direct route between L2 and the RX channel."},
      {[] { return hssi_make_msg_hssi_illegal_rj_location("ch", "X", "A B"); },
       "ch is a RJ channel, and is assigned to location X, which is a non-RJ location.\n  A B are valid RJ channel locations."},
      {[] { return hssi_make_msg_hssi_valid_input_connection_info("p", -1, "e"); },
       "    Port \"p[-1]\" of \"e\""},
      {[] { return hssi_make_msg_hssi_invalid_vccer_vccet_voltage_instance("1G", "i"); },
       "    data-rate: 1G  instance: i"},
      {[] { return hssi_make_msg_hssi_cdr_pll_tx_ch_mismatch_location("a", "b", "c"); },
       "CDR PLL \"a\" is assigned to illegal location \"b\". Change the location assignment to \"c\". "},
      {[] { return hssi_make_msg_hssi_channel_not_conn_to_top(4, 2, "d"); },
       "Transceiver group with data pin < d > has 4 channels, but only  2 channels are connected to top-level ports. Connect all data pins to a top-level port."},
      {[] { return hssi_make_msg_hssi_data_rate_mismatch("p", "c", 100, 200); },
       "Data rate of driving PLL PLL:< p > and HSSI channel < c > do not match. The PLL output frequency must match the HSSI channel data rate or the design may fail on the device. Change either the PLL output frequency to 100 MHz, or the HSSI channel data rate to 200 Mbps.(pll_freq == data_rate/2 * cgb_div_factor * master_div_factor)"},
      {[] { return hssi_make_msg_hssi_constraint_check_6pack_msg_w("a", "b"); },
       "a. Illegal constraint in six pack: b"},
  };
  for (const CASE& c : cases) {
    MSG_POST* msg = c.make();
    EXPECT_EQ(msg->text(), c.text);
    hssi_delete_msg(msg);
  }
  MSG_POST* e = hssi_make_msg_hssi_constraint_check_6pack_msg_e("a", "b");
  MSG_POST* w = hssi_make_msg_hssi_constraint_check_6pack_msg_w("a", "b");
  EXPECT_EQ(e->type(), MSG_POST_TYPE_ERROR);
  EXPECT_EQ(w->type(), MSG_POST_TYPE_WARNING);
  EXPECT_NE(e->id(), w->id());
  hssi_delete_msg(e);
  hssi_delete_msg(w);
}

TEST_F(MsgsTest, SuppressedWarningsAndInfosAreInertWhileErrorsNeverAre) {
  MSG_INDEX* index = MSG_INDEX::get_default_index();
  // Errors are suppressed here as well, to show that they ignore it.
  for (const CATALOGUE_ENTRY& e : catalogue()) index->suppress(e.number);
  for (const CATALOGUE_ENTRY& e : catalogue()) {
    SCOPED_TRACE(e.id);
    MSG_POST* msg = e.make();
    if (e.id[0] == 'E') {
      EXPECT_FALSE(msg->is_null());
      EXPECT_EQ(msg->text(), expected_text(e));
      EXPECT_EQ(msg->id(), e.number);
    } else {
      EXPECT_TRUE(msg->is_null());
      // An inert message still reports its type, although its text, id and level are blank or
      // zero.
      EXPECT_EQ(msg->type(), e.id[0] == 'W' ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_INFO);
      EXPECT_EQ(msg->text(), "");
      EXPECT_EQ(msg->id(), 0u);
      EXPECT_EQ(msg->severity_level(), 0);
      // Only inert messages are posted, so the empty log checked after the loop speaks for them
      // alone.
      msg->post();
    }
    hssi_delete_msg(msg);
  }
  EXPECT_TRUE(msg_log().empty());  // inert messages show nothing
}

TEST_F(MsgsTest, RegistrarHoldsTheCatalogueAndTheIdsWithoutFactories) {
  // The stand-in host registers its own messages beside the plug-in's.
  const std::set<uint32_t> host_ids = {170001, 170002, 170003, 170004, 170005, 170006, 170007, 170008, 170101, 170102, 170103, 170110, 170201, 170202};
  uint32_t host_registered = 0;
  // Counts just the host ids that are really registered, so the subtraction below stays right if
  // some are absent.
  for (uint32_t id : host_ids) host_registered += msg_registered_type(id, nullptr) ? 1 : 0;
  // 190 numbers with a factory plus the 20 listed below without one.
  EXPECT_EQ(msg_registered_count() - host_registered, 210u);
  std::map<MSG_POST_TYPE, int> by_type;
  for (const CATALOGUE_ENTRY& e : catalogue()) {
    MSG_POST_TYPE type;
    ASSERT_TRUE(msg_registered_type(e.number, &type)) << e.id;
  }
  const uint32_t without_factory[] = {10099, 11688, 11804, 11932, 11939, 11995, 11996, 12834, 12835, 12836,
                                      16414, 16543, 178009, 184047, 184059, 10100, 11087, 12823, 13122, 13121};
  for (uint32_t id : without_factory) EXPECT_TRUE(msg_registered_type(id, nullptr)) << id;
  MSG_POST_TYPE t;
  ASSERT_TRUE(msg_registered_type(13121, &t));
  EXPECT_EQ(t, MSG_POST_TYPE_INFO);
  ASSERT_TRUE(msg_registered_type(10100, &t));
  EXPECT_EQ(t, MSG_POST_TYPE_WARNING);
  ASSERT_TRUE(msg_registered_type(178003, &t));  // EHSSI_DUPLEX_NO_ROUTE
  EXPECT_EQ(t, MSG_POST_TYPE_ERROR);
  // The scan's totals, 154 + 24 + 32, again make 210. Compared with the factory counts, the ids
  // without a factory are 15 errors, 4 warnings and 1 info.
  for (uint32_t id = 0; id < 200000; ++id) {
    MSG_POST_TYPE type;
    if (host_ids.count(id) == 0 && msg_registered_type(id, &type)) ++by_type[type];
  }
  EXPECT_EQ(by_type[MSG_POST_TYPE_ERROR], 154);
  EXPECT_EQ(by_type[MSG_POST_TYPE_WARNING], 24);
  EXPECT_EQ(by_type[MSG_POST_TYPE_INFO], 32);
}

// The test itself opens nothing, so the domain must already be open when the body starts.
TEST_F(MsgsTest, MemoryDomainIsOpenWhileTheLibraryIsLoaded) { EXPECT_TRUE(mem_domain_is_open("HSSI")); }

TEST_F(MsgsTest, DebugPrintfGoesToTheHssiDomainAtLevelTwo) {
  // Capture starts before the calls that should print nothing, so the exact comparison at the end
  // also proves them silent.
  msg_debug_capture(true);
  EXPECT_EQ(hssi_debug_printf("%s create_design\n", "HSSI_MODULE ::"), 0);
  msg_debug_enable("HSSI", 1);
  EXPECT_EQ(hssi_debug_printf("level one only\n"), 0);
  msg_debug_enable("HSSI", 2);
  // The percent sign sits in an argument, not in the format, and must come out unchanged.
  const std::string user_name = "inst|100%s";
  hssi_debug_printf("%s\n", user_name.c_str());
  EXPECT_EQ(msg_debug_captured(), "inst|100%s\n");
}

}  // namespace
