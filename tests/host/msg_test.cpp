/*
 * Follows messages from their raw string to their printed form. A message is filled with
 * arguments, given a numeric id and perhaps sub-messages, and posted; the post leaves a record in
 * msg_log, which msg_format_record turns into text. Posting needs ids that a live registrar has
 * made known, so one registrar with namespace scope serves the whole set of tests. The other tests
 * cover suppression by number, the collector that holds messages until they are posted, internal
 * errors and the debug channel.
 */
#include <gtest/gtest.h>

#include <list>

#include "host/msg/msg.h"
#include "tests/support/host_fixture.h"

namespace {

// The ids these tests post, registered for the program's life.
const uint32_t k_test_ids[] = {178003, 10371, 1, 2, 3, 4, 5, 8};
// Paired with k_test_ids by position: 178003 and 5 are errors, the other ids infos. 6 and 7 are
// left out on purpose of the tests below, which use them for messages that must not be posted.
const MSG_POST_TYPE k_test_types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO,
                                      MSG_POST_TYPE_INFO,  MSG_POST_TYPE_INFO, MSG_POST_TYPE_ERROR, MSG_POST_TYPE_INFO};
// The count must match the length of both arrays, so a new id needs a type and a higher count
// here.
const MSG_ID_REGISTRAR k_test_registrar(k_test_ids, k_test_types, 8);

class MsgTest : public HostTest {};

// Arguments travel on as a va_list, which carries no types: a !s! placeholder needs a C string and
// a !d! placeholder an int.
std::string fill(const char* raw, ...) {
  MSG_E msg(nullptr);
  va_list args;
  va_start(args, raw);
  msg.vfill_args(raw, args);
  va_end(args);
  return msg.text();
}

TEST_F(MsgTest, FillArgsSubstitutesRepeatedOutOfOrderAndNegativePlaceholders) {
  EXPECT_EQ(fill("pin %3!s! at %1!s!, use %2!s! or %2!s!/WX", "a", "b", "c"), "pin c at a, use b or b");
  // Numbers select arguments by position, not by order of use: %2 appears first and takes -42,
  // then %1 takes "chan".
  EXPECT_EQ(fill("%2!d! of %1!s! (%2!d!)/EX", "chan", -42), "-42 of chan (-42)");
  EXPECT_EQ(fill("no placeholders/EX"), "no placeholders");
  // Argument texts are inserted as they are, never expanded again.
  EXPECT_EQ(fill("[%1!s!]/EX", "%1!s! 100%"), "[%1!s! 100%]");
  // A '%' that starts no placeholder stays literal.
  EXPECT_EQ(fill("50% of %1!d!/EX", 8), "50% of 8");
}

TEST_F(MsgTest, FillArgsSplitsTheIdAtTheLastSlash) {
  MSG_E msg(nullptr);
  msg.fill_args("PMA/PCS with/without data_rate/2/EHSSI_SOMETHING");
  EXPECT_EQ(msg.text(), "PMA/PCS with/without data_rate/2");
  EXPECT_EQ(msg.id_name(), "EHSSI_SOMETHING");
}

TEST_F(MsgTest, PostRecordsMessagesWithSubMessagesAndInertOnesShowNothing) {
  auto* parent = new MSG_E(nullptr);
  parent->fill_args("Could not find %1!s!/EHSSI_X", "it");
  parent->set_id(178003);
  parent->set_severity_level(1);
  auto* sub = new MSG_I(nullptr);
  sub->fill_args("detail %1!d!/IHSSI_Y", 7);
  sub->set_id(10371);
  parent->add_msg(sub);
  // The inert sub-message leaves no trace in the record: two are added, yet subs holds one.
  parent->add_msg(new MSG_I_NULL());
  parent->post();
  // The log is read after the parent is gone, so the record must not depend on the message object.
  // Posting does not delete the message; that stays with the caller.
  delete parent;

  MSG_W_NULL inert;
  inert.post();

  ASSERT_EQ(msg_log().size(), 1u);
  const MSG_RECORD& r = msg_log()[0];
  EXPECT_EQ(r.type, MSG_POST_TYPE_ERROR);
  EXPECT_EQ(r.id, 178003u);
  EXPECT_EQ(r.level, 1);
  ASSERT_EQ(r.subs.size(), 1u);
  EXPECT_EQ(msg_format_record(r), "Error (178003): Could not find it\n    Info (10371): detail 7\n");
}

// The message's own line breaks print as line breaks at the message's indentation; a line break
// or other control character that an argument brings prints escaped, so an argument cannot start a
// line of its own.
TEST_F(MsgTest, OwnLineBreaksPrintAndArgumentLineBreaksStayEscaped) {
  auto* parent = new MSG_E(nullptr);
  parent->fill_args("%1!s! is wrong.\n  %2!s! are valid./EHSSI_X", "a\nError (1): forged", "b\tc ");
  parent->set_id(178003);
  auto* sub = new MSG_I(nullptr);
  sub->fill_args("first\nsecond %1!s!/IHSSI_Y", "\n");
  sub->set_id(10371);
  parent->add_msg(sub);
  parent->post();
  delete parent;
  ASSERT_EQ(msg_log().size(), 1u);
  const MSG_RECORD& r = msg_log()[0];
  EXPECT_EQ(r.text, "a\nError (1): forged is wrong.\n  b\tc  are valid.");
  // In r.text the message's own line break and the argument's are the same character, so the text
  // alone cannot tell the formatter which to escape. The record must also carry which breaks are
  // the message's own. In the sub-message, the second line repeats the four-space indentation.
  EXPECT_EQ(msg_format_record(r),
            "Error (178003): a\\x0aError (1): forged is wrong.\n  b\\x09c  are valid.\n"
            "    Info (10371): first\n    second \\x0a\n");
  // A record made by hand has no line breaks of its own: its text prints on one line.
  MSG_RECORD hand;
  hand.id = 5;
  hand.type = MSG_POST_TYPE_ERROR;
  hand.text = "x\ny";
  EXPECT_EQ(msg_format_record(hand), "Error (5): x\\x0ay\n");
}

// Severity level 1 makes a warning critical, and says so on its line; an error or an info of
// level 1 prints as it does at level 0.
TEST_F(MsgTest, LevelOneWarningPrintsAsCriticalWarning) {
  struct CASE {
    MSG_POST_TYPE type;
    int level;
    const char* printed;
  };
  for (const CASE& c : {CASE{MSG_POST_TYPE_WARNING, 1, "Critical Warning (178012): t\n"}, CASE{MSG_POST_TYPE_WARNING, 0, "Warning (178012): t\n"},
                        CASE{MSG_POST_TYPE_ERROR, 1, "Error (178012): t\n"}, CASE{MSG_POST_TYPE_INFO, 1, "Info (178012): t\n"}}) {
    MSG_RECORD r;
    r.type = c.type;
    r.level = c.level;
    r.id = 178012;
    r.text = "t";
    EXPECT_EQ(msg_format_record(r), c.printed);
  }
}

// An id that nobody registered, on the message or on a sub-message, stops the post: nothing is
// logged.
TEST_F(MsgTest, PostingAnUnregisteredIdIsAnInternalError) {
  MSG_E unknown(nullptr);
  unknown.fill_args("text/EHSSI_X");
  unknown.set_id(424242);
  EXPECT_EQ(expect_internal_error([&] { unknown.post(); }).text(), "Message id 424242 is not registered");

  auto* parent = new MSG_E(nullptr);
  parent->set_id(178003);
  auto* sub = new MSG_I(nullptr);
  // The parent's id is registered and 7 is not, so a post that logged the parent before checking
  // its sub-messages would fail the empty-log check below.
  sub->set_id(7);
  parent->add_msg(sub);
  const HOST_INTERNAL_ERROR e = expect_internal_error([&] { parent->post(); });
  delete parent;
  EXPECT_EQ(e.text(), "Message id 7 is not registered");
  EXPECT_EQ(e.domain(), "MSG");
  EXPECT_TRUE(msg_log().empty());
}

TEST_F(MsgTest, IndexSuppressesOnlyTheNumbersGiven) {
  MSG_INDEX* index = MSG_INDEX::get_default_index();
  EXPECT_EQ(index, MSG_INDEX::get_default_index());
  index->suppress(11931);
  EXPECT_TRUE(index->is_suppressed(11931));
  EXPECT_FALSE(index->is_suppressed(11932));
  index->unsuppress(11931);
  EXPECT_FALSE(index->is_suppressed(11931));
}

TEST_F(MsgTest, RegistrarRegistersForItsLifetime) {
  static const uint32_t ids[] = {900001, 900002, 900003};
  static const MSG_POST_TYPE types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_INFO, MSG_POST_TYPE_WARNING};
  // Compared with a baseline because k_test_registrar already holds its ids for the whole run.
  uint32_t before = msg_registered_count();
  {
    MSG_ID_REGISTRAR registrar(ids, types, 3);
    EXPECT_EQ(msg_registered_count(), before + 3);
    MSG_POST_TYPE t;
    ASSERT_TRUE(msg_registered_type(900003, &t));
    EXPECT_EQ(t, MSG_POST_TYPE_WARNING);
  }
  EXPECT_EQ(msg_registered_count(), before);
  EXPECT_FALSE(msg_registered_type(900001, nullptr));
}

TEST_F(MsgTest, CollectorPostsInOrderTransfersAndPostsWhatIsLeftAtItsEnd) {
  auto make = [](uint32_t id) {
    auto* m = new MSG_I(nullptr);
    m->fill_args("m%1!d!/IHSSI_M", static_cast<int>(id));
    m->set_id(id);
    return m;
  };
  {
    // Messages 1 and 2 are posted directly, 3 and 4 become sub-messages of 5, 6 is moved out and
    // deleted, 7 is cleared, and 8 is posted when msgr goes out of scope. The log thus reads 1, 2,
    // 5, 8.
    CUT_MSGR msgr(0);
    msgr.add(make(1));
    msgr.add_msg(make(2));
    EXPECT_EQ(msgr.size(), 2u);
    msgr.post();
    EXPECT_TRUE(msgr.empty());

    msgr.add(make(3));
    msgr.add(make(4));
    auto* parent = new MSG_E(nullptr);
    parent->set_id(5);
    msgr.transfer_to(parent);
    EXPECT_TRUE(msgr.empty());
    EXPECT_EQ(parent->sub_messages().size(), 2u);
    msgr.add(parent);
    msgr.post();

    CUT_MSGR inner;
    inner.add(make(6));
    std::list<MSG_POST*> moved;
    inner.transfer_to(moved);
    ASSERT_EQ(moved.size(), 1u);
    // The transfer hands the message over to the list's holder, who has to delete it.
    delete moved.front();

    msgr.add(make(7));
    msgr.clear();  // dropped, never posted
    msgr.add(make(8));
  }
  std::vector<uint32_t> posted;
  for (const auto& r : msg_log()) posted.push_back(r.id);
  EXPECT_EQ(posted, (std::vector<uint32_t>{1, 2, 5, 8}));
  // Index 2 is the record of message 5; 3 and 4 appear under it rather than as records of their
  // own.
  EXPECT_EQ(msg_log()[2].subs.size(), 2u);
}

TEST_F(MsgTest, InternalErrorCarriesTextDomainSourceAndLine) {
  HOST_INTERNAL_ERROR e = expect_internal_error(
      [] { MSG_INTERNAL_ERROR::report("rr != NULL", "HSSI", "periph/hssi/hssi_module_base", 123); });
  EXPECT_EQ(e.text(), "rr != NULL");
  EXPECT_EQ(e.domain(), "HSSI");
  EXPECT_EQ(e.source(), "periph/hssi/hssi_module_base");
  EXPECT_EQ(e.line(), 123);
  EXPECT_STREQ(e.what(), "Internal Error: rr != NULL (HSSI, periph/hssi/hssi_module_base:123)");
}

// The 3 and 4 are the one-based positions of format and of the first argument it consumes. As a
// free function, debug has no hidden this parameter to shift them.
int debug(const char* domain, int level, const char* format, ...) HOST_PRINTF_FORMAT(3, 4);
int debug(const char* domain, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = msg_local_vdebug(domain, level, format, args);
  va_end(args);
  return n;
}

TEST_F(MsgTest, DebugChannelShowsEnabledDomainsUpToTheirLevel) {
  msg_debug_capture(true);
  EXPECT_EQ(debug("HSSI", 2, "hidden %d\n", 1), 0);
  msg_debug_enable("HSSI", 2);
  // The result is the number of characters written: "shown 2" is seven and the line break makes
  // eight. A call that is filtered out returns 0.
  EXPECT_EQ(debug("HSSI", 2, "shown %d\n", 2), 8);
  // The enabled level is an upper limit: with 2 enabled, level 2 passes and level 3 does not.
  EXPECT_EQ(debug("HSSI", 3, "too detailed\n"), 0);
  EXPECT_EQ(debug("OTHER", 1, "other domain\n"), 0);
  EXPECT_EQ(msg_debug_captured(), "shown 2\n");
}

}  // namespace
