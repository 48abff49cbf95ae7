// A program that links libhssi.so and opts in to static packages: the library registers the
// static package "Hssi" while it loads, and an interpreter loads it with "load {} Hssi".
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "host/tcl/vtcl.h"

VTCL_STATIC_PACKAGES;

namespace {

std::string eval(Tcl_Interp* interp, const char* script, int expected_status = TCL_OK) {
  int status = Tcl_Eval(interp, script);
  std::string result = Tcl_GetStringResult(interp);
  EXPECT_EQ(status, expected_status) << script << ": " << result;
  return result;
}

}  // namespace

TEST(HssiStaticPackage, LoadsFromTheProgram) {
  Tcl_FindExecutable(nullptr);
  Tcl_Interp* interp = Tcl_CreateInterp();
  vtcl_set_interpreter(interp);

  // Registered before main: listed as a static package, not yet in this interpreter.
  EXPECT_NE(eval(interp, "info loaded").find("{} Hssi"), std::string::npos);
  EXPECT_EQ(eval(interp, "info loaded {}"), "");

  eval(interp, "load {} Hssi");
  EXPECT_EQ(eval(interp, "package present ::ambrel::hssi"), "1.0");
  EXPECT_EQ(eval(interp, "llength [info commands ::hssi::hpp_*]"), "9");
  EXPECT_EQ(eval(interp, "hssi::hpp_lock_pll -pll_num 1 -strip_num 0 pll0"), "");
  EXPECT_EQ(eval(interp, "hssi::hpp_lock_pll -pll_num 1 -strip_num 2 pll0", TCL_ERROR),
            "hssi::hpp_lock_pll: bad value \"2\" for -strip_num: must be one of 0, 1");

  // The layer forgets a deleted interpreter, so nothing later uses it.
  Tcl_DeleteInterp(interp);
  EXPECT_EQ(vtcl_get_interpreter(), nullptr);
}
