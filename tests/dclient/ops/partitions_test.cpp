#include <gmock/gmock.h>

#include "tests/support/directory/sample_tree.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;

constexpr uint32_t kLast = VTX_NO_ITERATION;

class Partitions : public ConnectedTest {
 protected:
  struct Record {
    uint32_t returned;
    uint32_t rootID;
    const char* dn;
    uint32_t boolean;
  };
  static constexpr uint32_t kMask = 0x143;

  // Each partition also has a time stamp and a last number, for which nobody asks.
  static Bytes page(uint32_t next, std::initializer_list<uint32_t> rootIDs) {
    Bytes reply = Bytes{}.u32(next).string(u"\\T\\S").align().u32(rootIDs.size());
    for (const uint32_t id : rootIDs) {
      reply.align().words({0x34B, id, 7, 7}).string(u"\\T\\" + widen(std::to_string(id)));
      reply.align().u8(9).align().u32(7);
    }
    return reply;
  }

  static std::string describe(const Record& record) {
    EXPECT_EQ(record.returned, kMask);
    EXPECT_EQ(record.boolean, 1U);
    return std::to_string(record.rootID) + " " + record.dn;
  }
};

TEST_F(Partitions, AreChangedByOneRequestEach) {
  const auto with = [](uint32_t version, uint32_t word) {
    return Bytes{}.words({version, word, kEntryID});
  };
  expectCalls({
      {"split", [&] { return DDCSplitPartition(context, 5); }, Verb::SplitPartition, with(0, 5)},
      {"join", [&] { return DDCJoinPartitions(context, 5); }, Verb::JoinPartitions, with(0, 5)},
      {"repair", [&] { return DDCRepairTimeStamps(context, 5); }, Verb::RepairTimestamps,
       with(0, 5)},
      {"abort", [&] { return DDCAbortPartitionOperation(context, 5); },
       Verb::AbortPartitionOperation, with(3, 5)},
      {"send all", [&] { return DDCSendAllUpdates(context); }, Verb::PartitionFunction, with(0, 2)},
      {"add", [&] { return DDCAddReplica(context, 5, "T", 2); }, Verb::AddReplica,
       with(0, 5).u32(2).string(u"\\T")},
      {"retype", [&] { return DDCChangeReplicaType(context, 5, "T", 2); }, Verb::ChangeReplicaType,
       with(0, 5).u32(2).string(u"\\T")},
      {"remove", [&] { return DDCRemoveReplica(context, 5, "T"); }, Verb::RemoveReplica,
       with(0, 5).string(u"\\T")},
      {"orphan", [&] { return DDCCreateOrphanPartition(context, "T"); },
       Verb::CreateOrphanPartition, Bytes{}.words({0, 1}).string(u"\\T")},
      {"no orphan", [&] { return DDCRemoveOrphanPartition(context); }, Verb::RemoveOrphanPartition,
       Bytes{}.words({0, 0, 8, 6, kEntryID})},
      {"sync", [&] { return DDCRequestPartitionSync(context, 5); }, Verb::SyncPartition,
       Bytes{}.words({1, 0, 5, kEntryID})},
  });
}

TEST_F(Partitions, ReceivingAllUpdatesKeepsTheCurrentEntry) {
  server.reply(Bytes{}.words({1, 77}));
  server.reply();
  ASSERT_EQ(DDCReceiveAllUpdates(context, "TREE\\S"), 0);
  EXPECT_EQ(server.lastVerb().data, Bytes{}.words({0, 1, kEntryID, 77}));
  EXPECT_EQ(DDCContextEntryID(context), kEntryID);

  server.refuse(ERR_NO_ACCESS);
  EXPECT_EQ(DDCReceiveAllUpdates(context, "TREE\\S"), ERR_NO_ACCESS);
  EXPECT_EQ(DDCContextEntryID(context), kEntryID);
}

TEST_F(Partitions, AreListedToACallbackUntilItStops) {
  std::vector<std::string> seen;
  const auto note = [](ContextHandle, const void* serverDN, const void* record, void* user) {
    auto& lines = *static_cast<std::vector<std::string>*>(user);
    lines.push_back(describe(*static_cast<const Record*>(record)) + " on " +
                    static_cast<const char*>(serverDN));
    return lines.size() == 3 ? 7 : 0;
  };
  EXPECT_EQ(
      run([&] { return DDCListPartitionsToCB(context, 0x6, kMask, note, &seen); },
          {{Verb::ListPartitions, Bytes{}.words({1, 0x64, kLast, kMask}), 16384, page(5, {1, 2})},
           {Verb::ListPartitions, Bytes{}.words({1, 0x64, 5, kMask}), 16384, page(6, {3, 4})},
           closing(6, Verb::ListPartitions)}),
      7);
  EXPECT_THAT(seen, ElementsAre("1 T\\1 on T\\S", "2 T\\2 on T\\S", "3 T\\3 on T\\S"));
}

TEST_F(Partitions, AreListedAlikeAtEveryBufferSizeThatHoldsOne) {
  for (uint32_t size = sizeof(Record) + 4; size < 4 * sizeof(Record); ++size) {
    server.reply(page(5, {1, 2}));
    server.reply(page(kLast, {3}));
    std::vector<std::string> seen;
    for (uint32_t count = 1; count > 0;) {
      Bytes buffer(size);
      ASSERT_EQ(DDCListPartitionsToBuffer(context, 0, kMask, size, buffer.data(), &count, nullptr),
                0);
      for (const Record& record : std::span{reinterpret_cast<Record*>(buffer.data()), count})
        seen.push_back(describe(record));
    }
    ASSERT_THAT(seen, ElementsAre("1 T\\1", "2 T\\2", "3 T\\3")) << size;
  }
}

TEST_F(Partitions, OnlyTheOneAtTheCurrentEntryIsDescribed) {
  struct {
    uint32_t number;
    const char* dn;
  } record{9, "none"};
  char serverDN[VTX_TUNED_NAME_SIZE];
  const auto get = [&] {
    return DDCGetPartitionInfo(context, 0x44, sizeof record, &record, serverDN);
  };
  const Bytes newest = Bytes{}.words({2, 0x6, kLast, 0x47, kEntryID});

  EXPECT_EQ(run(get, {{Verb::ListPartitions, newest, 16384, page(kLast, {1, 2})}}),
            ERR_NO_SUCH_PARTITION);
  EXPECT_EQ(run(get, {{Verb::ListPartitions, newest, 16384, page(kLast, {1}).slice(0, 40)}}),
            ERR_INVALID_RESPONSE);
  EXPECT_EQ(record.number, 9U);

  const Bytes bare = Bytes{}.u32(6).string(u"\\T\\S").align().words({1, 0x3, kEntryID});
  EXPECT_EQ(
      run(get, {{Verb::ListPartitions, newest, 16384, {}, ERR_INVALID_API_VERSION},
                {Verb::ListPartitions, Bytes{}.words({1, 0x6, kLast, 0x47}), 16384, page(5, {1})},
                {Verb::ListPartitions, Bytes{}.words({1, 0x6, 5, 0x47}), 16384, bare},
                closing(6, Verb::ListPartitions)}),
      0);
  EXPECT_EQ(record.number, 0U);
  EXPECT_EQ(record.dn, nullptr);
  EXPECT_STREQ(serverDN, "T\\S");
}

class Moves : public LibraryTest {
 protected:
  Moves() { tree.configure(config); }

  SampleTree tree;
};

TEST_F(Moves, TakeAnEntryToAnotherServerWhateverFormsTheContextsHave) {
  const ContextHandle parent = newContext();
  ASSERT_EQ(DDCSetContextBaseDN(parent, ".O=Servers.ACME.", DotDelims), 0);
  ASSERT_EQ(DDCSetContextFlags(parent, CTX_UNICODE, 0), 0);
  ASSERT_EQ(DDCResolveName(parent, RESOLVE_MASTER, u".OU=East.O=Sales.ACME."), 0);
  ASSERT_EQ(DDCResolveName(context, RESOLVE_MASTER, "ACME\\CN=Admin"), 0);

  ASSERT_EQ(DDCMoveEntry(context, parent, 0, nullptr), 0);
  EXPECT_EQ(tree.find(sample::kAdmin), nullptr);
  EXPECT_NE(tree.find(u"\\ACME\\O=Sales\\OU=East\\CN=Admin"), nullptr);
  EXPECT_EQ(tree.gamma.verbsServed().back(), Verb::BeginMoveEntry);
  EXPECT_EQ(tree.alpha.verbsServed().back(), Verb::FinishMoveEntry);
}

TEST_F(Moves, AreNotFinishedWhenTheyCannotBegin) {
  const ContextHandle parent = newContext();
  ASSERT_EQ(DDCResolveName(parent, RESOLVE_MASTER, "ACME\\O=Sales"), 0);
  ASSERT_EQ(DDCResolveName(context, RESOLVE_MASTER, "ACME\\CN=Admin"), 0);
  tree.on(Verb::BeginMoveEntry, [](VerbCall&) { throw Refusal{ERR_NO_ACCESS}; });

  EXPECT_EQ(DDCMoveEntry(context, parent, 0, "CN=Chief"), ERR_NO_ACCESS);
  EXPECT_NE(tree.alpha.verbsServed().back(), Verb::FinishMoveEntry);
}

}  // namespace
}  // namespace vtx::test
