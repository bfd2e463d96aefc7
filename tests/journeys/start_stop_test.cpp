// Starting and stopping the library many times leaves the process as it found it.
#include <optional>

#include <gmock/gmock.h>

#include "tests/journeys/process_levels.h"
#include "tests/support/directory/sample_tree.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using namespace sample;

constexpr int kRounds = 1000;
// By then the heap has its arenas and caches, and is to grow no further.
constexpr int kSettledRound = kRounds / 4;

class StartStopTest : public testing::Test {
 protected:
  StartStopTest() : tree{{.wrq = {.record = false}}} { tree.configure(config); }

  // A start, a context with a connection, a read, and a stop.
  void round() const {
    ASSERT_EQ(DDSInit(ownModule()), 0);
    ContextHandle context = VTX_NO_HANDLE;
    ASSERT_EQ(DDCCreateContext(ownModule(), &context), 0);
    EXPECT_EQ(DDCSetContextFlags(context, CTX_UNICODE, 0), 0);
    const Bytes address = tree.alpha.address();
    EXPECT_EQ(DDCConnectToAddress(context, 0, TRANSPORT_TCP, address.size(), address.data()), 0);
    EXPECT_EQ(DDCResolveName(context, RESOLVE_READABLE, kAdmin), 0);
    std::u16string surname;
    EXPECT_EQ(DDCReadToCB(context, nullptr, INFO_VALUES, 512, collectSurname, &surname), 0);
    EXPECT_EQ(surname, u"Keeper");
    // The stop would free it too, but only after a pause.
    DDCFreeContext(context);
    DDSExit();
  }

  static int32_t collectSurname(ContextHandle, const DCVALUE* value, void* user) {
    if (std::u16string_view{static_cast<const char16_t*>(value->attribute)} == u"Surname")
      *static_cast<std::u16string*>(user) = static_cast<const char16_t*>(value->value);
    return 0;
  }

  LoopbackConfig config;
  SampleTree tree;
};

TEST_F(StartStopTest, LeavesNoDescriptorThreadOrMemoryBehind) {
  const Levels before;
  std::optional<Levels> settled;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    if (round == kSettledRound) settled.emplace();
    ASSERT_NO_FATAL_FAILURE(this->round());
    ASSERT_EQ(liveBlocks(), before.blocks) << "after round " << round;
  }
  // The servers' side of each connection ends on a thread of its own, a little later.
  EXPECT_TRUE(eventually([&] {
    const Levels now;
    return now.descriptors == before.descriptors && now.threads == before.threads;
  }));
  const Levels after;
  std::cout << "before:  " << before << "\nsettled: " << *settled << "\nafter:   " << after << "\n";
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_EQ(after.blocks, before.blocks);
  // A sanitizer keeps freed memory for a while, and counts the heap as its own; an emulator's pages
  // are mostly its own.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LE(after.heapBytes, settled->heapBytes + 16 * 1024);
  if (sizeof(void*) == 8) {
    EXPECT_LE(after.residentBytes, settled->residentBytes + 1024 * 1024);
  }
#endif
}

}  // namespace
}  // namespace vtx::test
