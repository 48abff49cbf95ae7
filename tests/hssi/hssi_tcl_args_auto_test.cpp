// The plug-in's Tcl package: name and value maps, per-command option resolution, the command
// definitions, and the package entries in an embedded interpreter.
#include "periph/hssi/hssi_tcl_args_auto.h"

#include <tcl.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/host_fixture.h"

namespace {

// Internal errors raised by the package must report this text as their source. It has no file
// extension and is compared exactly.
constexpr const char* SOURCE = "periph/hssi/hssi_tcl_args_auto";

// Indexed by the numeric value of HSSI_AUTO_ARGUMENT_ENUM, so the order must follow the
// enumeration. Slot 0 is null because the valid values start at 1; the 19 names fill slots 1 to
// 19.
const char* const s_argument_names[] = {nullptr,         "h",        "help",         "long_help",    "all",
                                        "attributes",    "bonding_type", "channel_type", "channels", "data_rate",
                                        "jitter",        "part_name", "pll_name",    "pll_num",      "pll_type",
                                        "protocol_name", "start_ch_num", "strip_num", "to_protocols", "use_MCGB"};
// Indexed by HSSI_AUTO_VALUE_ENUM in the same way, with valid values 1 to 14. The texts "0" and
// "1" are themselves names: "0" sits at index 1 and "1" at index 2.
const char* const s_value_names[] = {nullptr, "0",  "1", "cdr", "duplex", "f", "fbck_compensation_bonding", "lc",
                                     "n",     "rx", "tx", "x1nonbonded", "x6_xnbonding", "xnnonbonded", "y"};

// The options each command takes by name, in registration order.
const std::vector<std::vector<const char*>> s_command_options = {
    {"part_name"},
    {"attributes", "bonding_type", "channel_type", "channels", "data_rate", "jitter"},
    {"start_ch_num", "strip_num"},
    {},
    {"all"},
    {"pll_type", "to_protocols", "use_MCGB"},
    {"pll_num", "strip_num"},
    {},
    {"all"}};

// Resolves through the look-up function in the command's own definition, not through the
// package-wide name map. The result stays a plain uint32_t because it may be 0 or
// HSSI_AUTO_ARGUMENT_MAX as well as a real argument.
uint32_t resolve(HSSI_TCL_COMMAND_ENUM command, const char* name) {
  return hssi_tcl_command_definition(command).argument_from_name(name);
}

// Gives each test its own Tcl interpreter and makes it the one the host's command layer works on,
// so commands and packages registered by one test do not reach the next.
class HssiTclTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Initialises the Tcl library, so it has to run before the first interpreter is created.
    Tcl_FindExecutable(nullptr);
    m_interp = Tcl_CreateInterp();
    vtcl_set_interpreter(m_interp);
  }
  void TearDown() override {
    // Deletes through the member, so this also works after a test that has set the command layer's
    // interpreter to null.
    Tcl_DeleteInterp(m_interp);
    HostTest::TearDown();
  }

  // Runs a script and returns the interpreter's result, which is the error message when the script
  // fails. An unexpected status is a non-fatal failure, so the test goes on. The result is copied
  // because the next evaluation replaces it.
  std::string eval(const char* script, int expected_status = TCL_OK) {
    int status = Tcl_Eval(m_interp, script);
    std::string result = Tcl_GetStringResult(m_interp);
    EXPECT_EQ(status, expected_status) << script << ": " << result;
    return result;
  }

  Tcl_Interp* m_interp = nullptr;
};

}  // namespace

TEST_F(HssiTclTest, NameMapsGoBothWays) {
  // Starts at 1: slot 0 has no name. Each name is checked in both directions, so two entries
  // swapped in the table or the enumeration show up here.
  for (uint32_t a = 1; a < HSSI_AUTO_ARGUMENT_MAX; ++a) {
    auto argument = static_cast<HSSI_AUTO_ARGUMENT_ENUM>(a);
    EXPECT_STREQ(hssi_tcl_argument_name(argument), s_argument_names[a]);
    EXPECT_EQ(hssi_tcl_argument_from_name(s_argument_names[a]), argument);
  }
  for (uint32_t v = 1; v < HSSI_AUTO_VALUE_MAX; ++v) {
    auto value = static_cast<HSSI_AUTO_VALUE_ENUM>(v);
    EXPECT_STREQ(hssi_tcl_value_name(value), s_value_names[v]);
    EXPECT_EQ(hssi_tcl_value_from_name(s_value_names[v]), value);
  }
  // Null and empty texts give "none"; look-ups are exact.
  EXPECT_EQ(hssi_tcl_argument_from_name(nullptr), HSSI_AUTO_ARGUMENT_MAX);
  EXPECT_EQ(hssi_tcl_argument_from_name(""), HSSI_AUTO_ARGUMENT_MAX);
  // Near misses of real names: wrong case, a shared beginning, a leading dash and a trailing
  // space. This map does not expand abbreviations; only the per-command look-up does.
  for (const char* name : {"HELP", "channel", "-all", "use_mcgb", "help "}) {
    EXPECT_EQ(hssi_tcl_argument_from_name(name), HSSI_AUTO_ARGUMENT_ILLEGAL) << name;
  }
  EXPECT_EQ(hssi_tcl_value_from_name(nullptr), HSSI_AUTO_VALUE_MAX);
  EXPECT_EQ(hssi_tcl_value_from_name(""), HSSI_AUTO_VALUE_MAX);
  // "x1" begins exactly one value name, x1nonbonded, and is still illegal, because values are not
  // abbreviated by this map either.
  for (const char* text : {"Y", "2", "x1", "lcpll"}) EXPECT_EQ(hssi_tcl_value_from_name(text), HSSI_AUTO_VALUE_ILLEGAL) << text;
}

TEST_F(HssiTclTest, EnumerationsOutOfRangeAreInternalErrors) {
  // The values just outside both ends of the valid range 1 to 19, one further up, and the largest
  // 32-bit value.
  for (uint32_t a : {0u, 20u, 21u, 0xFFFFFFFFu}) {
    HOST_INTERNAL_ERROR e = expect_internal_error([&] { hssi_tcl_argument_name(static_cast<HSSI_AUTO_ARGUMENT_ENUM>(a)); });
    EXPECT_EQ(e.text(), "The calling function has passed an illegal HSSI_AUTO_ARGUMENT_ENUM") << a;
    EXPECT_EQ(e.domain(), "HSSI");
    EXPECT_EQ(e.source(), SOURCE);
  }
  // The same edges for values, whose valid range is 1 to 14.
  for (uint32_t v : {0u, 15u, 16u}) {
    HOST_INTERNAL_ERROR e = expect_internal_error([&] { hssi_tcl_value_name(static_cast<HSSI_AUTO_VALUE_ENUM>(v)); });
    EXPECT_EQ(e.text(), "The calling function has passed an illegal HSSI_AUTO_VALUE_ENUM") << v;
    EXPECT_EQ(e.source(), SOURCE);
  }
}

TEST_F(HssiTclTest, OptionNamesResolvePerCommand) {
  struct CASE {
    HSSI_TCL_COMMAND_ENUM command;
    const char* name;
    // 0 stands for a refused name, whether unknown or ambiguous; HSSI_AUTO_ARGUMENT_MAX means that
    // no name was given, either null or empty.
    uint32_t expected;
  } cases[] = {
      // channels and channel_type share "c" to "channel".
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "c", 0},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "chan", 0},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "channel", 0},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "channels", HSSI_AUTO_ARGUMENT_CHANNELS},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "channel_", HSSI_AUTO_ARGUMENT_CHANNEL_TYPE},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "channel_t", HSSI_AUTO_ARGUMENT_CHANNEL_TYPE},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "a", HSSI_AUTO_ARGUMENT_ATTRIBUTES},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "bonding_typ", HSSI_AUTO_ARGUMENT_BONDING_TYPE},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "d", HSSI_AUTO_ARGUMENT_DATA_RATE},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "jitte", HSSI_AUTO_ARGUMENT_JITTER},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "he", HSSI_AUTO_ARGUMENT_HELP},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "long_hel", HSSI_AUTO_ARGUMENT_LONG_HELP},
      // Positional names, other commands' options, longer or differently cased names are refused.
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "protocol_name", 0},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "p", 0},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "part_name", 0},
      {HSSI_TCL_HPP_CREATE_PROTOCOL, "channelsx", 0},
      {HSSI_TCL_HPP_REPORT_PLL, "pll_name", 0},
      {HSSI_TCL_HPP_REPORT_PLL, "a", HSSI_AUTO_ARGUMENT_ALL},
      {HSSI_TCL_HPP_LOCK_PLL, "p", HSSI_AUTO_ARGUMENT_PLL_NUM},
      {HSSI_TCL_HPP_LOCK_PLL, "pll_name", 0},
      {HSSI_TCL_HPP_LOCK_PROTOCOL, "s", 0},
      {HSSI_TCL_HPP_LOCK_PROTOCOL, "st", 0},
      {HSSI_TCL_HPP_LOCK_PROTOCOL, "sta", HSSI_AUTO_ARGUMENT_START_CH_NUM},
      {HSSI_TCL_HPP_LOCK_PROTOCOL, "str", HSSI_AUTO_ARGUMENT_STRIP_NUM},
      {HSSI_TCL_HPP_CREATE_PLL, "use_MCG", HSSI_AUTO_ARGUMENT_USE_MCGB},
      {HSSI_TCL_HPP_CREATE_PLL, "use_mcgb", 0},
      {HSSI_TCL_HPP_CREATE_PLL, "all", 0},
      {HSSI_TCL_HPP_UNLOCK_PROTOCOL, "p", 0},
      {HSSI_TCL_HPP_CREATE_DEVICE, "", HSSI_AUTO_ARGUMENT_MAX},
      {HSSI_TCL_HPP_CREATE_DEVICE, nullptr, HSSI_AUTO_ARGUMENT_MAX},
  };
  for (const CASE& c : cases) {
    // A null name is replaced in the message because streaming a null character pointer is not
    // valid.
    EXPECT_EQ(resolve(c.command, c.name), c.expected) << "command " << c.command << ", name " << (c.name ? c.name : "(null)");
  }
  // The three help options work for every command, including those with no options of their own.
  // "h" also begins "help", yet resolves to its own argument: an exact name wins over an
  // abbreviation.
  for (uint32_t c = 0; c < HSSI_TCL_COMMAND_MAX; ++c) {
    auto command = static_cast<HSSI_TCL_COMMAND_ENUM>(c);
    EXPECT_EQ(resolve(command, "h"), HSSI_AUTO_ARGUMENT_H);
    EXPECT_EQ(resolve(command, "help"), HSSI_AUTO_ARGUMENT_HELP);
    EXPECT_EQ(resolve(command, "long_help"), HSSI_AUTO_ARGUMENT_LONG_HELP);
  }
}

// Every command's whole abbreviation table: a proper prefix of help, long_help or an option name
// resolves when it begins exactly one of them and is not an argument name itself; every other
// argument name is refused.
TEST_F(HssiTclTest, AbbreviationTableOfEveryCommand) {
  for (uint32_t c = 0; c < HSSI_TCL_COMMAND_MAX; ++c) {
    auto command = static_cast<HSSI_TCL_COMMAND_ENUM>(c);
    // The help options compete with the command's own options for abbreviations, so they belong in
    // the list. "h" is left out because the expectation below treats it separately.
    std::vector<const char*> names = {"help", "long_help"};
    names.insert(names.end(), s_command_options[c].begin(), s_command_options[c].end());
    for (const char* name : names) {
      std::string full(name);
      // Stops one short of the full length, so only proper prefixes are tried here; full option
      // names are covered by the second loop.
      for (std::size_t length = 1; length < full.size(); ++length) {
        std::string prefix = full.substr(0, length);
        int begun = 0;
        // rfind with position 0 tests whether the name starts with the prefix. The count includes
        // the name itself, so it is at least 1. For hpp_lock_protocol, "st" begins start_ch_num
        // and strip_num, giving 2 and a refusal, while "sta" gives 1 and resolves.
        for (const char* other : names) begun += std::string(other).rfind(prefix, 0) == 0 ? 1 : 0;
        // "h" is the only prefix that is an argument name itself.
        uint32_t expected = prefix == "h" ? HSSI_AUTO_ARGUMENT_H
                            : begun == 1  ? static_cast<uint32_t>(hssi_tcl_argument_from_name(name))
                                          : 0u;
        EXPECT_EQ(resolve(command, prefix.c_str()), expected) << "command " << c << ", prefix " << prefix;
      }
    }
    // Begins after h, help and long_help, which every command accepts. Names of positional
    // arguments are expected to give 0 too, since they are not in the command's option list.
    for (uint32_t a = HSSI_AUTO_ARGUMENT_ALL; a < HSSI_AUTO_ARGUMENT_MAX; ++a) {
      bool named = false;
      for (const char* option : s_command_options[c]) named = named || std::strcmp(option, s_argument_names[a]) == 0;
      EXPECT_EQ(resolve(command, s_argument_names[a]), named ? a : 0u) << "command " << c << ", " << s_argument_names[a];
    }
  }
}

// The usage line shows each definition: argument order, kinds, required or optional, values.
TEST_F(HssiTclTest, CommandDefinitions) {
  // Indexed by HSSI_TCL_COMMAND_ENUM, so a new command needs its line at the matching position, as
  // in s_command_options.
  const char* usages[] = {
      "hpp_create_device -part_name <text>",
      "hpp_create_protocol [-attributes <list>] "
      "[-bonding_type <x1nonbonded|xnnonbonded|x6_xnbonding|fbck_compensation_bonding>] "
      "[-channel_type <duplex|tx|rx>] -channels <integer> [-data_rate <text>] [-jitter <text>] <protocol_name>",
      "hpp_lock_protocol -start_ch_num <integer> -strip_num <0|1> <protocol_name>",
      "hpp_unlock_protocol <protocol_name>",
      "hpp_report_protocol [-all] <protocol_name>",
      "hpp_create_pll [-pll_type <lc|cdr|f>] -to_protocols <list> [-use_MCGB <n|y>] <pll_name>",
      "hpp_lock_pll -pll_num <integer> -strip_num <0|1> <pll_name>",
      "hpp_unlock_pll <pll_name>",
      "hpp_report_pll [-all] <pll_name>",
  };
  const VTCL_CALLBACK* table = hssi_tcl_registration_table();
  for (uint32_t c = 0; c < HSSI_TCL_COMMAND_MAX; ++c) {
    const VTCL_CMD_DEFINITION& d = hssi_tcl_command_definition(static_cast<HSSI_TCL_COMMAND_ENUM>(c));
    EXPECT_STREQ(d.name_space, "hssi");
    EXPECT_STREQ(table[c].name, d.name);
    EXPECT_EQ(table[c].reserved, nullptr);
    // A bar appears in a usage line only where an argument has a fixed set of values. Such a
    // command needs both value look-ups; hpp_create_device, for instance, has none and must leave
    // both null.
    bool has_values = std::strchr(usages[c], '|') != nullptr;
    EXPECT_EQ(d.value_name != nullptr, has_values) << d.name;
    EXPECT_EQ(d.value_from_name != nullptr, has_values) << d.name;
    EXPECT_EQ(VTCL_CMD(d).usage(false), std::string("Usage: hssi::") + usages[c] + "\n");
  }
  // The registration table has one entry more than there are commands: a terminator with null name
  // and null procedure.
  EXPECT_EQ(table[HSSI_TCL_COMMAND_MAX].name, nullptr);
  EXPECT_EQ(table[HSSI_TCL_COMMAND_MAX].proc, nullptr);
}

TEST_F(HssiTclTest, ArgumentCheckNeedsItsArguments) {
  // With both pointers null the check is an internal error, and its text spells out the condition
  // that failed.
  HOST_INTERNAL_ERROR e = expect_internal_error([] { hssi_tcl_check_arguments(HSSI_TCL_HPP_LOCK_PLL, nullptr, 0, nullptr); });
  EXPECT_EQ(e.text(), "args != 0");
  EXPECT_EQ(e.source(), SOURCE);
}

TEST_F(HssiTclTest, RegisteringAndUnregisteringNeedAnInterpreter) {
  // Undoes what SetUp set. The two functions called next take no interpreter argument and depend
  // on the one held by the command layer.
  vtcl_set_interpreter(nullptr);
  HOST_INTERNAL_ERROR reg = expect_internal_error([] { hssi_hssi_register_tcl(); });
  EXPECT_EQ(reg.text(), "A Tcl interpreter must exist before registering ::ambrel::hssi!");
  EXPECT_EQ(reg.domain(), "HSSI");
  EXPECT_EQ(reg.source(), SOURCE);
  HOST_INTERNAL_ERROR unreg = expect_internal_error([] { hssi_hssi_unregister_tcl(); });
  EXPECT_EQ(unreg.text(), "A Tcl interpreter must exist before unregistering ::ambrel::hssi!");

  // Called by Tcl, the entries act on the interpreter Tcl passes: one that the command layer was
  // never given is a plain Tcl error to load into, and has nothing to unload.
  Tcl_Interp* bare = Tcl_CreateInterp();
  EXPECT_EQ(Hssi_Init(bare), TCL_ERROR);
  EXPECT_STREQ(Tcl_GetStringResult(bare),
               "::ambrel::hssi needs the host's Tcl command layer in this interpreter: load the host library as the "
               "package Vtcl first");
  // 2 is the value of TCL_UNLOAD_DETACH_FROM_PROCESS. Unloading succeeds here although the load
  // into this interpreter failed.
  EXPECT_EQ(Hssi_Unload(bare, 2), TCL_OK);
  // TearDown deletes only m_interp, so this second interpreter has to be deleted here.
  Tcl_DeleteInterp(bare);
  // The interpreter the layer knows still takes the package.
  EXPECT_EQ(Hssi_Init(m_interp), TCL_OK) << Tcl_GetStringResult(m_interp);
  // The layer's interpreter was set to null above, so this shows that a successful load makes the
  // passed interpreter current again.
  EXPECT_EQ(vtcl_get_interpreter(), m_interp);
}

TEST_F(HssiTclTest, InitFailsWhenThePackageCannotBeProvided) {
  // Claims the package name with another version first, so that Tcl itself refuses the 1.0 that
  // the load provides. The load must then fail and leave Tcl's message as the result.
  eval("package provide ::ambrel::hssi 2.0");
  EXPECT_EQ(Hssi_Init(m_interp), TCL_ERROR);
  EXPECT_STREQ(Tcl_GetStringResult(m_interp), "conflicting versions provided for package \"::ambrel::hssi\": 2.0, then 1.0");
}

TEST_F(HssiTclTest, PackageCanBeRegisteredAndUnregisteredRepeatedly) {
  // The second round shows that unloading leaves nothing behind that would block a new
  // registration.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Hssi_Init(m_interp), TCL_OK) << Tcl_GetStringResult(m_interp);
    EXPECT_EQ(eval("package present ::ambrel::hssi"), "1.0");
    EXPECT_EQ(eval("llength [info commands ::hssi::hpp_*]"), "9");
    // "-chan" begins both channel options, so the look-up gives 0 and the command layer reports
    // the candidates. One more step, "-channel_t" below, is unique and the command succeeds with
    // an empty result.
    EXPECT_EQ(eval("hssi::hpp_create_protocol -channels 2 -chan duplex p", TCL_ERROR),
              "hssi::hpp_create_protocol: ambiguous option \"-chan\": could be -channel_type or -channels");
    EXPECT_EQ(eval("hssi::hpp_create_protocol -channels 2 -channel_t duplex p"), "");
    EXPECT_EQ(Hssi_Unload(m_interp, TCL_UNLOAD_DETACH_FROM_PROCESS), TCL_OK);
    EXPECT_EQ(eval("info commands ::hssi::*"), "");
    // Only the error status matters here: after unloading, Tcl must no longer regard the package
    // as provided.
    eval("package present ::ambrel::hssi", TCL_ERROR);
  }
}
