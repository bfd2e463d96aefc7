#include "comm/identity/identity_table.h"

#include <thread>

#include <gmock/gmock.h>

#include "comm/connection/clearing.h"
#include "dsutil/memory/owned.h"
#include "tests/comm/tables_fixture.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;

template <class Base>
struct Counted : Base {
  void use() override { EXPECT_FALSE(references++ == 0 && released); }
  void unuse() override { released = --references == 0; }

  std::atomic<int> references = 0;
  std::atomic<bool> released = false;
};
// One of a host's own, say.
using CountedCredential = Counted<ICredential>;

OVP_ModHandle_t* module(uintptr_t number) { return reinterpret_cast<OVP_ModHandle_t*>(number); }

class Identities : public TablesTest {
 protected:
  static IdentityHandle add(ICredential* credential = nullptr, uint32_t kind = 0) {
    IdentityHandle handle = VTX_NO_HANDLE;
    EXPECT_EQ(NCAddIdentity(module(1), kind, credential, &handle), 0);
    return handle;
  }

  // These two give the handle, or else the error.
  static int32_t open(int32_t index, uintptr_t holder) {
    IdentityHandle handle = VTX_NO_HANDLE;
    const int32_t error = NCOpenIdentityWithReference(index, module(holder), &handle);
    return error != 0 ? error : handle;
  }
  static int32_t openDefault(uint32_t kind) {
    IdentityHandle handle = VTX_NO_HANDLE;
    const int32_t error = NCOpenDefaultIdentity(module(1), kind, &handle);
    return error != 0 ? error : handle;
  }

  static std::vector<int32_t> listed() {
    std::vector<int32_t> indexes;
    IdentityHandle handle = VTX_NO_HANDLE;
    int32_t error = NCOpenFirstIdentity(module(999), &handle);
    for (; error == 0; error = NCOpenNextIdentity(&handle))
      EXPECT_EQ(NCGetIdentityReference(handle, &indexes.emplace_back()), 0);
    EXPECT_EQ(error, ERR_INVALID_IDENTITY);
    EXPECT_EQ(handle, VTX_NO_HANDLE);
    return indexes;
  }

  CountedCredential credential;
};

TEST_F(Identities, TakeTheHighestFreeIndexAndAreListedInOrder) {
  std::vector<IdentityHandle> handles(10);
  for (IdentityHandle& handle : handles) handle = add();
  EXPECT_THAT(handles,
              ElementsAre(0, 0x700, 0x600, 0x500, 0x400, 0x300, 0x200, 0x100, 0x800, 0xf00));
  EXPECT_THAT(listed(), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 15));

  for (const IdentityHandle handle : handles) NCCloseIdentity(handle);
  EXPECT_THAT(listed(), ElementsAre());
}

TEST_F(Identities, EndWithTheirLastHandle) {
  const IdentityHandle handle = add(&credential);
  IdentityHandle copy = VTX_NO_HANDLE;
  ASSERT_EQ(NCDuplicateIdentityHandle(handle, &copy), 0);
  EXPECT_EQ(copy, handle);
  for (const IdentityHandle stale : {-1, handle + 1, handle + 255, 0x100, 0x7fffff00}) {
    EXPECT_EQ(NCRemoveIdentity(stale), ERR_INVALID_IDENTITY);
    NCCloseIdentity(stale);
  }

  NCCloseIdentity(handle);
  EXPECT_EQ(credential.references, 1);
  NCCloseIdentity(copy);
  EXPECT_EQ(credential.references, 0);
  EXPECT_EQ(open(0, 1), ERR_INVALID_IDENTITY);
}

TEST_F(Identities, AreSharedByUpTo224Modules) {
  add();
  for (int32_t slot = 1; slot < 224; ++slot) ASSERT_EQ(open(0, slot + 1), slot);
  EXPECT_EQ(open(0, 225), ERR_SYSTEM_FAILURE);
  EXPECT_EQ(open(0, 40), 39);
  EXPECT_EQ(open(0, 0), ERR_INVALID_TASK);
  NCCloseIdentity(0);
  EXPECT_EQ(open(0, 225), 0);
}

TEST_F(Identities, StayWithTheirOtherHoldersAfterRemoval) {
  const IdentityHandle first = add(&credential, 2);
  const IdentityHandle second = open(0, 2);
  ASSERT_EQ(NCRemoveIdentity(first), 0);

  uint32_t kind = 0;
  uint32_t flags = 0;
  ASSERT_EQ(NCGetIdentityInfo(second, &kind, &flags, nullptr), 0);
  EXPECT_EQ(std::pair(kind, flags), std::pair(2U, IDENTITY_REMOVED));
  EXPECT_THAT(listed(), ElementsAre(0));
  EXPECT_EQ(openDefault(2), ERR_INVALID_IDENTITY);

  NCCloseIdentity(second);
  EXPECT_EQ(credential.references, 0);
}

TEST_F(Identities, ThatAreDefaultsLastUntilTheStop) {
  add(nullptr, 0);
  const IdentityHandle chosen = add(&credential, 1);
  const IdentityHandle lower = add(nullptr, 1);
  EXPECT_EQ(openDefault(1), lower);
  EXPECT_EQ(openDefault(3), ERR_INVALID_PARAMETER);
  EXPECT_EQ(NCSetDefaultIdentity(3, chosen), ERR_INVALID_PARAMETER);

  ASSERT_EQ(NCSetDefaultIdentity(1, chosen), 0);
  NCCloseIdentity(chosen);
  ASSERT_EQ(openDefault(1), chosen);
  ASSERT_EQ(NCRemoveIdentity(chosen), 0);
  EXPECT_THAT(listed(), ElementsAre(0, 6, 7));

  stop();
  EXPECT_EQ(credential.references, 1);
  EXPECT_EQ(openDefault(1), ERR_INVALID_IDENTITY);
  IdentityHandle handle = VTX_NO_HANDLE;
  EXPECT_NE(NCAddIdentity(module(1), 0, nullptr, &handle), 0);
}

TEST_F(Identities, LetGoOfTheLibrarysOwnCredentialsAtTheStopButOfNoOthers) {
  Counted<LibraryCredential> own;
  add(&credential);
  ASSERT_EQ(NCUpdateIdentity(add(), &own), 0);
  stop();
  EXPECT_EQ(credential.references, 1);
  EXPECT_EQ(own.references, 0);
}

TEST_F(Identities, HoldOneReferenceToTheirCredential) {
  const IdentityHandle handle = add();
  ICredential* read = &credential;
  ASSERT_EQ(NCGetIdentityInfo(handle, nullptr, nullptr, &read), 0);
  EXPECT_EQ(read, nullptr);

  ASSERT_EQ(NCUpdateIdentity(handle, &credential), 0);
  ASSERT_EQ(NCUpdateIdentity(handle, &credential), 0);
  ASSERT_EQ(NCGetIdentityInfo(handle, nullptr, nullptr, &read), 0);
  ASSERT_EQ(NCUpdateIdentity(handle, nullptr), 0);
  EXPECT_EQ(read, &credential);
  EXPECT_EQ(credential.references, 1);
}

TEST_F(Identities, ReportTheirHoldersInSlotOrder) {
  secondsUp = 5;
  const IdentityHandle handle = add();
  for (const uintptr_t holder : {2, 3, 3}) open(0, holder);
  NCCloseIdentity(1);
  NCDecIdentityConnUseCount(0);
  for (const int32_t index : {0, 0, 0, -1, 1, 99}) NCIncIdentityConnUseCount(index);
  NCDecIdentityConnUseCount(0);

  uint32_t words[4] = {};
  Owned<OVP_ModHandle_t*[]> modules;
  Owned<uint32_t[]> uses;
  const auto read = [&] {
    return NCGetIdentityTaskList(handle, &words[0], &words[1], &words[2], &words[3],
                                 OutPointer{modules}, OutPointer{uses});
  };
  {
    const FailingAllocation failure{1};
    EXPECT_EQ(read(), ERR_INSUFFICIENT_MEMORY);
    EXPECT_EQ(modules, nullptr);
  }
  ASSERT_EQ(read(), 0);
  ASSERT_THAT(words, ElementsAre(kBootTime + 5, 0, 2, 2));
  EXPECT_THAT(std::tie(modules[0], uses[0], modules[1], uses[1]),
              testing::FieldsAre(module(1), 1, module(3), 2));
}

TEST_F(Identities, AreClosedForAModuleThatEnds) {
  add();
  open(0, 1);
  add();
  open(7, 2);
  const TraceCapture capture;
  EXPECT_EQ(NCEndOfModuleNotification(module(1)), 0);
  EXPECT_THAT(listed(), ElementsAre(7));
  EXPECT_THAT(capture.text(), testing::HasSubstr("Module 1 unloaded with  3 open identities"));
}

TEST_F(Identities, LeaveNothingBehindWhenMemoryRunsOut) {
  for (size_t successes = 0;; ++successes) {
    NCCommonExit();
    CountedCredential own;
    const FailingAllocation failure{successes};
    IdentityHandle handle = VTX_NO_HANDLE;
    int32_t error = NCCommonInit(nullptr);
    if (error == 0) error = NCAddIdentity(module(1), 0, &own, &handle);
    NCCloseIdentity(handle);
    EXPECT_EQ(own.references, 0);
    if (!failure.happened()) break;
    EXPECT_EQ(error, ERR_INSUFFICIENT_MEMORY);
    EXPECT_THAT(listed(), ElementsAre());
  }
}

TEST_F(Identities, MayBeListedWhileOthersEndThem) {
  std::vector<std::jthread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([] {
      for (int round = 0; round < 200; ++round) {
        const IdentityHandle handle = add();
        EXPECT_THAT(listed(), testing::Contains(handle >> 8));
        EXPECT_EQ(NCRemoveIdentity(handle), 0);
      }
    });
  }
  threads.clear();
  EXPECT_THAT(listed(), ElementsAre());
}

}  // namespace
}  // namespace vtx::test
