/*
 * Calls the control and console functions and checks the words that each sends and what it makes
 * of the reply. Most cases are rows of a table with the call, its verb and its request, followed
 * where it matters by the reply room, the reply and the result. Calls that must fail without a
 * request run against an empty script. Outputs are often shared by the rows of a table and checked
 * after it, so the order of the rows matters. The last test makes and breaks real connections to
 * the scripted server.
 */
#include <numeric>

#include <gmock/gmock.h>

#include "comm/transport/bad_address_cache.h"
#include "dclient/ops/control/replica_control.h"
#include "dsutil/memory/owned.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;

using ServerControl = ConnectedTest;

// After the version word, which is always 0.
Bytes message(std::initializer_list<uint32_t> words) { return Bytes{}.u32(0).words(words); }

TEST_F(ServerControl, ControlFunctionsSendTheirWords) {
  const DCPARTCNTL state{{1, 2, 3, 4}};
  // Names go out in full, with a leading backslash: T\S is sent as \T\S.
  const DCREPLICA replica{"T\\S", {7, 8, 9}};
  // VTX_NO_ID ends the list and is not sent; the request has the count 2 before the two IDs.
  const uint32_t ids[] = {5, 6, VTX_NO_ID};
  const Verb verb = Verb::Control;
  expectCalls({
      {"any", [&] { return DCCntlVerb(context, 1, 2); }, verb, message({1, 2})},
      {"one ID", [&] { return DCCntlID(context, 1, 2, 3); }, verb, message({1, 2, 3})},
      {"ID and value", [&] { return DCCntlID2(context, 1, 2, 3, 4); }, verb, message({1, 2, 3, 4})},
      {"state", [&] { return DCCntlSetControlState(context, 8, &state); }, verb,
       message({0, 9, 8, 1, 2, 3, 4})},
      {"lock", [&] { return DCCntlLockPartition(context, 8, &state); }, verb,
       message({0, 12, 8, 1, 2, 3, 4})},
      {"replica state", [&] { return DCCntlSetReplicaState(context, 1, 2, 3); }, verb,
       message({0, 10, 1, 2, 3})},
      {"skulk action", [&] { return DCCntlAddSkulkAction(context, 1, 2, 3, 4, "T"); }, verb,
       message({0, 11, 1, 2, 3, 4}).string(u"\\T")},
      {"restrictions", [&] { return DCAuxSetSyncRestrictions(context, ids); }, verb,
       message({0, 1001, 2, 5, 6})},
      {"ring", [&] { return DCAuxModifyRing(context, 1, 2, 3, &replica); }, verb,
       message({1, 1008, 2, 3}).counted(Bytes{}.string(u"\\T\\S").align().words({7, 8, 9}))},
  });
}

TEST_F(ServerControl, ControlRepliesMustBeJustAsLongAsTheirWords) {
  // Each output has a slot of its own, so the final comparison also shows that the refused
  // replies, which are partly zeros, have overwritten nothing.
  uint32_t words[6] = {};
  const auto result = [&] { return DCCntlIDRes(context, 1, 2, 3, &words[0]); };
  const auto check = [&] {
    return DCCntlCheckSchemaSyncList(context, 5, &words[1], &words[2], &words[3]);
  };
  const auto status = [&] { return DCAuxGetTraceStatus(context, &words[4], &words[5]); };
  // The room is larger than a correct reply, so that one that is too long still arrives and can be
  // refused: 12 bytes of room for the 8 of a status. The check must also repeat the 5 that was
  // asked for.
  const Verb verb = Verb::Control;
  expectCalls({
      {"no result", result, verb, message({1, 2, 3}), 16, Bytes(3), ERR_INVALID_RESPONSE},
      {"result", result, verb, message({1, 2, 3}), 16, Bytes{}.u32(10)},
      {"check", check, verb, message({0, 17, 5}), 32, Bytes{}.words({5, 11, 12, 13})},
      {"wrong echo", check, verb, message({0, 17, 5}), 32, Bytes{}.words({6, 0, 0, 0}),
       ERR_INVALID_RESPONSE},
      {"status", status, verb, message({0, 1014}), 12, Bytes{}.words({14, 15})},
      {"long status", status, verb, message({0, 1014}), 12, Bytes(12), ERR_INVALID_RESPONSE},
  });
  EXPECT_THAT(words, ElementsAre(10, 11, 12, 13, 14, 15));
}

TEST_F(ServerControl, IDListsComeWholeOrNotAtAll) {
  uint32_t count = 0;
  Owned<uint32_t[]> first;
  Owned<uint32_t[]> second;
  const auto read = [&] {
    return DCAuxReadServerList(context, &count, OutPointer{first}, OutPointer{second});
  };
  // The count of 2 promises two pairs, but the fourth word is missing, so neither list is handed
  // out.
  EXPECT_EQ(run(read, {{Verb::Control, message({0, 1004}), 64512, Bytes{}.words({2, 1, 2, 3})}}),
            ERR_INVALID_RESPONSE);
  EXPECT_FALSE(first || second);

  // The pairs (1, 2) and (3, 4) are dealt out into two lists, {1, 3} and {2, 4}. Each ends with
  // VTX_NO_ID, which the count leaves out.
  ASSERT_EQ(run(read, {{Verb::Control, message({0, 1004}), 64512, Bytes{}.words({2, 1, 2, 3, 4})}}),
            0);
  EXPECT_EQ(count, 2U);
  EXPECT_THAT(std::vector(&first[0], &first[3]), ElementsAre(1, 3, VTX_NO_ID));
  EXPECT_THAT(std::vector(&second[0], &second[3]), ElementsAre(2, 4, VTX_NO_ID));

  // A caller may pass null for the list; the request goes out all the same and the call succeeds.
  expectCalls({
      {"restrictions", [&] { return DCAuxGetSyncRestrictions(context, nullptr); }, Verb::Control,
       message({0, 1002}), 400, Bytes{}.words({1, 5})},
      {"schema", [&] { return DCAuxReadSchemaSyncList(context, 1, 2, nullptr); }, Verb::Control,
       message({1, 1027, 2}), 64512, Bytes(4)},
  });
}

TEST_F(ServerControl, ConsoleFunctionsEachCountTheirDataTheirOwnWay) {
  const void* names[] = {"ab", "c"};
  const DCServerState state{SERVER_STATE_VALUE | SERVER_STATE_NAMES, 7, 2, 8, names};
  uint32_t versions[] = {5, 6};
  // Going in, the count tells how many versions to send; when reading, it gives the room in the
  // array.
  uint32_t count = 2;
  DCTransportParameters transport{0x482, {1, 2, 3, 4, 5, 6, 7}};
  DCProcessParameters process{0x1020600};
  // Each value is its index plus 1, so the words sent tell which were picked: the 17 in the
  // process row is values[16].
  std::iota(std::begin(process.values), std::end(process.values), 1);
  const Verb verb = Verb::Console;
  // The third word after the version is a length, and what it covers differs: the 8 of "schedule"
  // is exactly the two words after it, while the 16 of "transport" stands before three words, or
  // 12 bytes. In the last row the request itself succeeds and the error comes from inside the
  // reply.
  expectCalls({
      {"reload", [&] { return DDCExplicitReload(context, nullptr); }, verb, message({0, 0, 0})},
      {"reload one", [&] { return DDCExplicitReload(context, "T"); }, verb,
       message({0, 1, 28, 16, ESPEC_NAME, 0}).string(u"T")},
      {"schedule", [&] { return DDCScheduleProcess(context, 4, 9, 1); }, verb,
       message({1, 1, 8, 4, 9})},
      {"schedule entry", [&] { return DDCScheduleProcess(context, 4, 9, 0); }, verb,
       message({1, 0, 20, 4, 9, 8, ESPEC_ENTRY_ID, kEntryID})},
      {"state", [&] { return DDCServerStateControl(context, &state); }, verb,
       message({3, 3, 36, 7, 2, 8}).string(u"ab").align().string(u"c")},
      {"versions", [&] { return DDCVersionControl(context, 0, &count, versions); }, verb,
       message({4, 0, 8, 5, 6})},
      {"schema sync", [&] { return DDCSchemaSyncControl(context, 9, 1, 7); }, verb,
       message({5, 1, 4, 7})},
      {"transport", [&] { return DDCTransportControl(context, 9, &transport); }, verb,
       message({6, 0x482, 16, 9, 1, 7})},
      {"cache", [&] { return DDCChangeCacheControl(context, "T"); }, verb,
       message({8, 0, 18}).string(u"\\T")},
      {"process", [&] { return DDCProcessControl(context, 9, &process); }, verb,
       message({9, 0x1020600, 16, 9, 10, 17, 18})},
      {"boolean", [&] { return DDCWriteParmControl(context, 5, SYNTAX_BOOLEAN, 1, 6, 0); }, verb,
       message({13, 0, 29, 0, 1, 5, 0, 6, 7, 1}).u8(1), 1024, Bytes(8)},
      {"refused number", [&] { return DDCWriteParmControl(context, 5, SYNTAX_NUMBER_4, 9, 6, 0); },
       verb, message({13, 0, 32, 0, 1, 5, 0, 6, 27, 4, 9}), 1024,
       Bytes{}.words({0, 2, 0, 0}).u32(ERR_NO_ACCESS).u32(0), ERR_NO_ACCESS},
  });

  // Each selector has a bit that its function does not take, and the call fails before anything is
  // sent, as does a write with a syntax that it does not support.
  transport.selector = 0x800;
  process.selector = 0x2000000;
  EXPECT_EQ(run([&] { return DDCTransportControl(context, 0, &transport); }, {}),
            ERR_INVALID_REQUEST);
  EXPECT_EQ(run([&] { return DDCProcessControl(context, 0, &process); }, {}), ERR_INVALID_REQUEST);
  EXPECT_EQ(run([&] { return DDCWriteParmControl(context, 5, SYNTAX_DN, 0, 0, 0); }, {}),
            ERR_REQUEST_NOT_SUPPORTED);
}

TEST_F(ServerControl, ReadsEverySelectedParameter) {
  // Bit n of the selector stands for values[n - 1]: 0x4 fills values[1] and 0x80 fills values[6].
  // Values that were not selected keep their 0.
  DCTransportParameters transport{PARAMETERS_READ | 0x4 | 0x80};
  EXPECT_EQ(run([&] { return DDCTransportControl(context, 9, &transport); },
                {{Verb::Console, message({6, 0x85, 0, 9}), 40, Bytes{}.words({5, 6})}}),
            0);
  EXPECT_THAT(transport.values, ElementsAre(0, 5, 0, 0, 0, 0, 6));

  // The selector asks for all 24 values, which make 96 bytes. A reply that is one word short is
  // refused as a whole.
  DCProcessParameters process{0x1FFFFFF};
  const auto read = [&] { return DDCProcessControl(context, 0, &process); };
  EXPECT_EQ(run(read, {{Verb::Console, message({9, 0x1FFFFFF, 0}), 96, pattern(92)}}),
            ERR_INVALID_RESPONSE);
  EXPECT_EQ(run(read, {{Verb::Console, message({9, 0x1FFFFFF, 0}), 96, pattern(96)}}), 0);
  EXPECT_EQ(Bytes(process.values, sizeof process.values), pattern(96));
}

TEST_F(ServerControl, ReadsOnlyVersionsThatArrivedAndFit) {
  // The first reply announces more versions than the array holds, the second more than it brings.
  // Both leave the array alone but still set the count, so after ERR_INSUFFICIENT_BUFFER the
  // caller knows how many there are.
  const std::tuple<Bytes, int32_t, uint32_t> cases[] = {
      {Bytes{}.words({3, 5, 6, 7}), ERR_INSUFFICIENT_BUFFER, 3},
      {Bytes{}.words({2, 5}), ERR_INVALID_RESPONSE, 2},
      {Bytes{}.words({1, 5}), 0, 1},
  };
  for (const auto& [reply, result, announced] : cases) {
    uint32_t versions[2] = {};
    uint32_t count = 2;
    EXPECT_EQ(run([&] { return DDCVersionControl(context, 1, &count, versions); },
                  {{Verb::Console, message({4, 1, 0}), 256, reply}}),
              result);
    EXPECT_EQ(count, announced);
    EXPECT_THAT(versions, ElementsAre(result == 0 ? 5 : 0, 0));
  }
}

TEST_F(ServerControl, MarksAndClearsEveryAddressOfAReferral) {
  // The start closes the cache and BAC_OPEN does not reopen it, so the test has to force it.
  NCSetDisableBAC(BAC_FORCE_OPEN);
  const Bytes address = server.address();
  // A referral as it arrives: a count, then a type and a counted address for each. The server
  // comes second, so a function that stopped at the first address would fail the test. The
  // referral only points into these bytes, which must outlive it.
  const Bytes bytes = Bytes{}
                          .words({2, TRANSPORT_TCP})
                          .counted(hex("0001 7f000002"))
                          .align()
                          .u32(TRANSPORT_TCP)
                          .counted(address);
  const auto* referral = reinterpret_cast<const Referral*>(bytes.data());

  ASSERT_EQ(DDCClearReferralConns(referral), 0);
  // Clearing has closed the connection that the context was using, so its next request fails.
  EXPECT_EQ(DCCntlVerb(context, 0, 0), ERR_TRANSPORT_FAILURE);
  ASSERT_EQ(DDCAddReferralToBAC(referral), 0);
  // While the address is in the cache even a new connection is refused; once it is removed, the
  // same call succeeds.
  EXPECT_EQ(connect(context, server), ERR_TRANSPORT_FAILURE);
  ASSERT_EQ(DDCRemoveReferralFromBAC(referral), 0);
  EXPECT_EQ(connect(context, server), 0);
}

}  // namespace
}  // namespace vtx::test
