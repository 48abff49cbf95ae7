// Threads that each load the package into an interpreter of their own: the host's command layer
// serves one thread at a time and refuses the others with a Tcl error.
#include <gtest/gtest.h>
#include <tcl.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

struct THREAD_RESULT {
  int status = -1;
  std::string text;
  std::string commands;
};

// Two threads load the package at once and hold their interpreters until both have tried. One
// gets every command, the other a clean refusal and none; neither crashes. Once the first
// thread's interpreter is gone, the next round may go to either thread.
TEST(HssiTclThreads, OneThreadLoadsTheOtherIsRefused) {
  Tcl_FindExecutable(nullptr);
  const std::string load = std::string("load ") + HOST_LIBRARY + " Vtcl; load " + HSSI_LIBRARY + " Hssi";
  for (int round = 0; round < 20; ++round) {
    THREAD_RESULT results[2];
    std::atomic<int> created{0};
    std::atomic<int> tried{0};
    auto run = [&](THREAD_RESULT* result) {
      Tcl_Interp* interp = Tcl_CreateInterp();
      for (created.fetch_add(1); created.load() < 2;) std::this_thread::yield();
      result->status = Tcl_Eval(interp, load.c_str());
      result->text = Tcl_GetStringResult(interp);
      Tcl_Eval(interp, "lsort [info commands ::hssi::*]");
      result->commands = Tcl_GetStringResult(interp);
      for (tried.fetch_add(1); tried.load() < 2;) std::this_thread::yield();
      Tcl_DeleteInterp(interp);
      Tcl_FinalizeThread();
    };
    std::thread first(run, &results[0]);
    std::thread second(run, &results[1]);
    first.join();
    second.join();
    int loaded = 0;
    for (const THREAD_RESULT& r : results) {
      SCOPED_TRACE(testing::Message() << "round " << round << ": " << r.text);
      if (r.status == TCL_OK) {
        ++loaded;
        EXPECT_EQ(r.commands,
                  "::hssi::hpp_create_device ::hssi::hpp_create_pll ::hssi::hpp_create_protocol ::hssi::hpp_lock_pll "
                  "::hssi::hpp_lock_protocol ::hssi::hpp_report_pll ::hssi::hpp_report_protocol ::hssi::hpp_unlock_pll "
                  "::hssi::hpp_unlock_protocol");
      } else {
        EXPECT_EQ(r.text, "the host's Tcl command layer serves the interpreters of one thread, and another thread uses it");
        EXPECT_EQ(r.commands, "");
      }
    }
    EXPECT_EQ(loaded, 1) << "round " << round;
  }
}

}  // namespace
