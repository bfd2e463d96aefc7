#include "dsutil/dsutil.h"

#include <gtest/gtest.h>

#include "dsutil/component.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/text/local_code_set.h"
#include "tests/support/allocations.h"
#include "vtx/errors.h"

namespace vtx::test {
namespace {

std::string calls;

template <char kName, int32_t kResult = 0>
constexpr Component kLogged = {[](OVP_ModHandle_t*) {
                                 calls += {'+', kName};
                                 return kResult;
                               },
                               [] {
                                 calls += {'-', kName};
                               }};

TEST(Components, ThoseBeforeAFailureStopInReverse) {
  const Component table[] = {kLogged<'a'>, kLogged<'b'>, kLogged<'c', -7>, kLogged<'d'>};
  EXPECT_EQ(startComponents(table, nullptr), -7);
  EXPECT_EQ(calls, "+a+b+c-b-a");
}

TEST(Utilities, StartAndStopWithoutALeak) {
  const ptrdiff_t before = liveBlocks();
  {
    const FailingAllocation failure;
    EXPECT_EQ(DSUtilInit(nullptr), ERR_INSUFFICIENT_MEMORY);
  }
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(DSUtilInit(nullptr), 0);
    EXPECT_STREQ(SlashDelimLocal, "\\");
    CriticalSection section;
    EXPECT_EQ(section.create("test"), 0);
    section.destroy();
    DSUtilExit();
    EXPECT_EQ(liveBlocks(), before);
  }
}

}  // namespace
}  // namespace vtx::test
