#include "dsutil/sync/critical_section.h"

#include <future>

#include <gtest/gtest.h>

#include "vtx/errors.h"

namespace vtx::test {
namespace {

class CriticalSections : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SYInit(nullptr), 0); }
  void TearDown() override { SYExit(); }

  static CritSecHandle allocate() {
    CritSecHandle handle = 0;
    EXPECT_EQ(SYAllocCritSec(&handle, "test"), 0);
    return handle;
  }
};

TEST_F(CriticalSections, HandOutTheLowestFreeHandleUntilAllAreTaken) {
  for (CritSecHandle expected = 0; expected < 32768; ++expected) ASSERT_EQ(allocate(), expected);
  CritSecHandle handle = 0;
  EXPECT_EQ(SYAllocCritSec(&handle, "test"), ERR_INSUFFICIENT_MEMORY);

  SYFreeCritSec(1);
  SYFreeCritSec(300);
  EXPECT_EQ(allocate(), 1U);
  EXPECT_EQ(allocate(), 300U);
}

TEST_F(CriticalSections, AreRecursiveAndKnowTheirOwner) {
  const CritSecHandle handle = allocate();
  SYBeginCritSec(handle);
  SYBeginCritSec(handle);
  SYEndCritSec(handle);
  EXPECT_TRUE(SYIsLockedCritSecV2(handle));
  EXPECT_TRUE(std::async(SYIsLockedCritSec, handle).get());
  EXPECT_FALSE(std::async(SYIsLockedCritSecV2, handle).get());
  SYEndCritSec(handle);
  EXPECT_FALSE(SYIsLockedCritSec(handle));
}

TEST_F(CriticalSections, ExcludeOtherThreads) {
  CriticalSection section;
  ASSERT_EQ(section.create("test"), 0);
  int counter = 0;
  const auto count = [&] {
    for (int i = 0; i < 20000; ++i) {
      const Lock lock{section};
      ++counter;
    }
  };
  std::future other = std::async(std::launch::async, count);
  count();
  other.get();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
}  // namespace vtx::test
