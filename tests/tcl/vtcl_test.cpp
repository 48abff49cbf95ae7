// The host's Tcl command layer: definition checks, help, package registration in an embedded
// interpreter. The parsing of option words is shown through the plug-in's commands in
// hssi_package_test.tcl.
#include <tcl.h>

#include <cstring>
#include <string>

#include "host/tcl/vtcl.h"
#include "tests/support/host_fixture.h"

namespace {

// A small command: "demo::probe [-flag] -count <integer> [-mode <a|b>] <name>".
const char* const s_names[] = {nullptr, "h", "help", "long_help", "count", "mode", "name", "flag"};
// Entry 0 is a null placeholder, because id 0 means "none" in the lookups and ends the id lists.
// The loops below therefore start at 1, and a text that is not found gives 0.
const char* const s_values[] = {nullptr, "a", "b"};

const char* name_of(uint32_t id) { return s_names[id]; }
uint32_t id_of(const char* name) {
  for (uint32_t i = 1; i < std::size(s_names); ++i) {
    if (std::strcmp(s_names[i], name) == 0) return i;
  }
  return 0;
}
const char* value_of(uint32_t id) { return s_values[id]; }
uint32_t value_id_of(const char* text) {
  for (uint32_t i = 1; i < std::size(s_values); ++i) {
    if (std::strcmp(s_values[i], text) == 0) return i;
  }
  return 0;
}

// Value ids ended by 0; 1 and 2 are "a" and "b" in s_values, which makes the usage text show
// <a|b>.
const uint32_t s_modes[] = {1, 2, 0};
// The first number is an index into s_names: 7 is flag, 4 count, 5 mode and 6 name. The usage text
// and the list of options in error messages follow the order of these records, so moving one
// changes the strings expected below. The all-zero record ends the table.
const VTCL_ARG_DEFINITION s_probe_args[] = {{7, VTCL_ARG_FLAG, VTCL_ARG_OPTIONAL, 0, nullptr},
                                            {4, VTCL_ARG_INTEGER, VTCL_ARG_REQUIRED, 0, nullptr},
                                            {5, VTCL_ARG_TEXT, VTCL_ARG_OPTIONAL, 0, s_modes},
                                            {6, VTCL_ARG_TEXT, VTCL_ARG_POSITIONAL, 0, nullptr},
                                            {0, 0, 0, 0, nullptr}};
const VTCL_CMD_DEFINITION s_probe = {"demo", "probe", name_of, id_of, value_of, value_id_of, s_probe_args, nullptr, nullptr};

int probe_routine(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  // Built and checked on the first call, then kept for the life of the process. The argument
  // object is made anew for every call because it belongs to one interpreter.
  static VTCL_CMD cmd(s_probe);
  VTCL_ARGS args(interp);
  return args.process_tcl_command_arguments(&cmd, nullptr, objc, objv);
}

class VtclTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Tcl wants this call before the first interpreter is created in a program that embeds it.
    Tcl_FindExecutable(nullptr);
    m_interp = Tcl_CreateInterp();
    vtcl_set_interpreter(m_interp);
  }
  void TearDown() override {
    // A case that deletes the interpreter itself sets the pointer to null, which avoids a second
    // deletion here.
    if (m_interp != nullptr) Tcl_DeleteInterp(m_interp);
    HostTest::TearDown();
  }

  std::string eval(const char* script, int expected_status = TCL_OK) {
    int status = Tcl_Eval(m_interp, script);
    // Copied at once, since the next script run in the interpreter replaces its result.
    std::string result = Tcl_GetStringResult(m_interp);
    EXPECT_EQ(status, expected_status) << script << ": " << result;
    return result;
  }

  // Opens a set-up that the caller must close with vtcl_end_package_setup. The flag decides
  // whether it is for registering or for removing.
  static void set_up_package(bool unregistering) {
    vtcl_begin_package_setup("::pkg::demo", "2.0", nullptr, nullptr, unregistering);
  }

  Tcl_Interp* m_interp = nullptr;
};

}  // namespace

TEST_F(VtclTest, FaultyDefinitionsAreInternalErrors) {
  const VTCL_ARG_DEFINITION two_positionals[] = {{4, VTCL_ARG_TEXT, VTCL_ARG_POSITIONAL, 0, nullptr},
                                                 {6, VTCL_ARG_TEXT, VTCL_ARG_POSITIONAL, 0, nullptr},
                                                 {0, 0, 0, 0, nullptr}};
  const VTCL_ARG_DEFINITION positional_flag[] = {{7, VTCL_ARG_FLAG, VTCL_ARG_POSITIONAL, 0, nullptr}, {0, 0, 0, 0, nullptr}};
  const VTCL_ARG_DEFINITION unknown_kind[] = {{4, 2, VTCL_ARG_REQUIRED, 0, nullptr}, {0, 0, 0, 0, nullptr}};
  const VTCL_ARG_DEFINITION unknown_flags[] = {{4, VTCL_ARG_TEXT, 2, 0, nullptr}, {0, 0, 0, 0, nullptr}};
  struct CASE {
    VTCL_CMD_DEFINITION definition;
    // The last row also has allowed values without value callbacks, yet it reports the missing id
    // callback, so that check comes before the look at the arguments.
    const char* text;
  } cases[] = {
      {{"demo", "x", name_of, id_of, nullptr, nullptr, two_positionals, nullptr, nullptr}, "bad positional argument in demo::x"},
      {{"demo", "x", name_of, id_of, nullptr, nullptr, positional_flag, nullptr, nullptr}, "bad positional argument in demo::x"},
      {{"demo", "x", name_of, id_of, nullptr, nullptr, unknown_kind, nullptr, nullptr}, "bad argument record in demo::x"},
      {{"demo", "x", name_of, id_of, nullptr, nullptr, unknown_flags, nullptr, nullptr}, "bad argument record in demo::x"},
      {{"demo", "x", name_of, id_of, nullptr, nullptr, s_probe_args, nullptr, nullptr},
       "allowed values without value callbacks in demo::x"},
      {{"demo", "x", name_of, nullptr, nullptr, nullptr, s_probe_args, nullptr, nullptr}, "incomplete command definition"},
  };
  for (const CASE& c : cases) {
    // The constructor does the checking, so a faulty table shows up when the command object is
    // built and not at its first use.
    HOST_INTERNAL_ERROR e = expect_internal_error([&] { VTCL_CMD cmd(c.definition); });
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.source(), "host/tcl/vtcl");
  }
}

TEST_F(VtclTest, HelpEndsTheCheckAndSaysSo) {
  VTCL_CMD cmd(s_probe);
  Tcl_Obj* words[] = {Tcl_NewStringObj("demo::probe", -1), Tcl_NewStringObj("-mode", -1), Tcl_NewStringObj("c", -1)};
  // New Tcl objects start with a count of zero. Taking a reference keeps them alive through both
  // calls, until they are released at the end.
  for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
  bool help_shown = false;
  VTCL_ARGS args(m_interp);
  // The required -count and the name are missing too, but the bad value is what gets reported:
  // values are checked as the words are read.
  EXPECT_EQ(args.process_tcl_command_arguments(&cmd, &help_shown, 3, words), TCL_ERROR);
  EXPECT_FALSE(help_shown);
  EXPECT_STREQ(Tcl_GetStringResult(m_interp), "demo::probe: bad value \"c\" for -mode: must be one of a, b");

  Tcl_SetStringObj(words[1], "-help", -1);  // no value needed and the required ones are not asked for
  testing::internal::CaptureStdout();
  // A count of 2 leaves out the third word, so the command line is "demo::probe -help". The usage
  // goes to standard output and the Tcl result stays empty, so a caller learns of the help through
  // help_shown alone.
  EXPECT_EQ(args.process_tcl_command_arguments(&cmd, &help_shown, 2, words), TCL_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Usage: demo::probe [-flag] -count <integer> [-mode <a|b>] <name>\n");
  EXPECT_TRUE(help_shown);
  EXPECT_STREQ(Tcl_GetStringResult(m_interp), "");
  for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
}

TEST_F(VtclTest, PackageCommandsLiveInTheNamespaceOfTheLastNamePart) {
  const VTCL_CALLBACK table[] = {{nullptr, "probe", probe_routine}, {nullptr, "other", probe_routine}, {nullptr, nullptr, nullptr}};
  // The package name ends in "demo", so its commands appear in ::demo and not in ::pkg::demo.
  set_up_package(false);
  vtcl_register_callbacks(table);
  vtcl_end_package_setup();
  eval("package provide ::pkg::demo 2.0");
  EXPECT_EQ(eval("lsort [info commands ::demo::*]"), "::demo::other ::demo::probe");
  // After "--" the word "-x" is taken as the name. Without it, as in the next check, the same word
  // is read as an option and refused.
  EXPECT_EQ(eval("demo::probe -flag -count 2 -- -x"), "");
  EXPECT_EQ(eval("demo::probe -count 2 -flag -x", TCL_ERROR),
            "demo::probe: unknown option \"-x\"; options are -flag -count -mode -help -long_help");

  // Unregistering deletes what the layer made and is still its own, and forgets the package.
  eval("proc ::demo::other {} { return mine }");
  // By now ::demo::other is a procedure of the user's with the same name. Removal must take away
  // probe alone and leave that procedure working.
  set_up_package(true);
  vtcl_unregister_package(m_interp);
  vtcl_unregister_package(m_interp);  // again: nothing left to do
  vtcl_end_package_setup();
  EXPECT_EQ(eval("info commands ::demo::*"), "::demo::other");
  EXPECT_EQ(eval("::demo::other"), "mine");
  eval("package present ::pkg::demo", TCL_ERROR);
}

TEST_F(VtclTest, WithoutInterpreterNothingIsCreatedAndDeletedInterpretersAreForgotten) {
  const VTCL_CALLBACK table[] = {{nullptr, "probe", probe_routine}, {nullptr, nullptr, nullptr}};
  // The interpreter still exists but the layer no longer knows it, so registering must pass
  // quietly and create nothing. The check below asks m_interp directly.
  vtcl_set_interpreter(nullptr);
  set_up_package(false);
  vtcl_register_callbacks(table);
  vtcl_end_package_setup();
  EXPECT_EQ(eval("info commands ::demo::*"), "");

  vtcl_set_interpreter(m_interp);
  // Deleting the interpreter is enough for the layer to drop its pointer; nobody calls
  // vtcl_set_interpreter(nullptr) here.
  Tcl_DeleteInterp(m_interp);
  m_interp = nullptr;
  EXPECT_EQ(vtcl_get_interpreter(), nullptr);
}

TEST_F(VtclTest, PackageCallsOutsideASetUpAreInternalErrors) {
  const VTCL_CALLBACK table[] = {{nullptr, nullptr, nullptr}};
  // Registering needs a set-up opened for registering, while removal accepts no call outside a
  // set-up; hence the two different texts. A set-up opened for removal still refuses callbacks.
  EXPECT_EQ(expect_internal_error([&] { vtcl_register_callbacks(table); }).text(), "no package registration is open");
  EXPECT_EQ(expect_internal_error([&] { vtcl_unregister_package(m_interp); }).text(), "no package set-up is open");
  set_up_package(true);
  EXPECT_EQ(expect_internal_error([&] { vtcl_register_callbacks(table); }).text(), "no package registration is open");
  // Closes the set-up, which would otherwise stay open for whatever case runs next in this
  // process.
  vtcl_end_package_setup();
}
