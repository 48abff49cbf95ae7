// A program that dlopens libhssi.so itself: which static package the library leaves behind, and
// what its exit step does when the library is closed.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "host/base/mem.h"
#include "host/base/gen.h"
#include "host/tcl/vtcl.h"

// Off by default; a test opts in before it opens the library.
extern "C" {
__attribute__((visibility("default"))) int vtcl_program_links_packages_statically = 0;
}

namespace {

class HssiDlopenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tcl_FindExecutable(nullptr);
    m_interp = Tcl_CreateInterp();
    vtcl_set_interpreter(m_interp);
  }
  void TearDown() override {
    if (m_interp != nullptr) Tcl_DeleteInterp(m_interp);
    gen_set_host_application(false);
  }

  std::string eval(const char* script, int expected_status = TCL_OK) {
    int status = Tcl_Eval(m_interp, script);
    std::string result = Tcl_GetStringResult(m_interp);
    EXPECT_EQ(status, expected_status) << script << ": " << result;
    return result;
  }

  // Opens the library and registers its package the way Hssi_Init does.
  void* open_and_register() {
    void* library = dlopen(HSSI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    if (library == nullptr) return nullptr;
    auto* init = reinterpret_cast<int (*)(Tcl_Interp*)>(dlsym(library, "Hssi_Init"));
    EXPECT_NE(init, nullptr);
    if (init != nullptr) {
      EXPECT_EQ(init(m_interp), TCL_OK);
    }
    EXPECT_EQ(eval("llength [info commands ::hssi::hpp_*]"), "9");
    return library;
  }

  static bool is_mapped() {
    void* handle = dlopen(HSSI_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
  }

  Tcl_Interp* m_interp = nullptr;
};

}  // namespace

TEST_F(HssiDlopenTest, DynamicLoadLeavesNoStaticPackageAndTheHostsExitStepRemovesCommands) {
  gen_set_host_application(true);
  void* library = open_and_register();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(eval("load {} Hssi", TCL_ERROR), "package \"Hssi\" isn't loaded statically");
  eval("hssi::hpp_lock_pll -pll_n 1 -strip_num 0 pll0");  // makes the name maps and a command object
  EXPECT_GT(mem_live_count("HSSI"), 0);

  dlclose(library);
  EXPECT_FALSE(is_mapped());
  EXPECT_EQ(eval("info commands ::hssi::hpp_*"), "");
  eval("package present ::ambrel::hssi", TCL_ERROR);
  EXPECT_EQ(mem_live_count("HSSI"), 0);
  EXPECT_FALSE(mem_domain_is_open("HSSI"));
}

TEST_F(HssiDlopenTest, ExitStepWithoutInterpreterDoesNothing) {
  gen_set_host_application(true);
  void* library = open_and_register();
  ASSERT_NE(library, nullptr);
  Tcl_DeleteInterp(m_interp);
  m_interp = nullptr;
  ASSERT_EQ(vtcl_get_interpreter(), nullptr);

  dlclose(library);  // an internal error here would end the process
  EXPECT_FALSE(is_mapped());
}

TEST_F(HssiDlopenTest, StaticPackageKeepsTheLibraryMapped) {
  vtcl_program_links_packages_statically = 1;
  void* library = dlopen(HSSI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  dlclose(library);

  // Tcl still holds the initialiser, so the code must still be there.
  EXPECT_TRUE(is_mapped());
  eval("load {} Hssi");
  EXPECT_EQ(eval("package present ::ambrel::hssi"), "1.0");
  EXPECT_EQ(eval("hssi::hpp_unlock_protocol pcie0"), "");
}
