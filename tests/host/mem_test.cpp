/*
 * Checks the per-domain accounting of the memory wrappers: how the live count follows allocations
 * and deletes, and how a domain is open just while its MEM_INITIALIZER is in scope.
 */
#include <gtest/gtest.h>

#include "host/base/mem.h"
#include "tests/support/host_fixture.h"

namespace {

struct BASE {
  virtual ~BASE() = default;
  int b = 1;
};
struct SECOND {
  virtual ~SECOND() = default;
  int s = 2;
};
struct DERIVED : BASE, SECOND {
  explicit DERIVED(int* destroyed) : m_destroyed(destroyed) {}
  ~DERIVED() override { ++*m_destroyed; }
  int* m_destroyed;
};

TEST(MemTest, LiveCountsFollowNewAndDeleteThroughAnyBase) {
  const char* domain = "MEMTEST";
  int destroyed = 0;
  EXPECT_EQ(mem_live_count(domain), 0);
  DERIVED* d = mem_new_wrapper<DERIVED>(MEM_TRACKER_THUNK<DERIVED>::get(domain), "test", &destroyed);
  int* arr = mem_new_array_wrapper<int>(MEM_TRACKER_THUNK<int>::get(domain), "test", 10);
  EXPECT_EQ(arr[9], 0);
  EXPECT_EQ(mem_live_count(domain), 2);
  SECOND* through_second = d;  // not the start of the object
  // The virtual destructor leads to ~DERIVED from this inner pointer, and the wrapper must still
  // find the allocation it belongs to.
  mem_delete_wrapper(through_second);
  EXPECT_EQ(destroyed, 1);
  mem_delete_array_wrapper(arr);
  EXPECT_EQ(mem_live_count(domain), 0);
  // Deleting does not lower total: it stays 1 after the live count has returned to 0.
  EXPECT_EQ(MEM_TRACKER_THUNK<DERIVED>::get(domain)->total, 1);
}

TEST(MemTest, DomainsOpenAndClose) {
  EXPECT_FALSE(mem_domain_is_open("MEMTEST2"));
  {
    MEM_INITIALIZER domain("MEMTEST2");
    EXPECT_TRUE(mem_domain_is_open("MEMTEST2"));
  }
  EXPECT_FALSE(mem_domain_is_open("MEMTEST2"));
}

}  // namespace
