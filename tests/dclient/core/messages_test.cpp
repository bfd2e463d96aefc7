#include <atomic>
#include <cstring>

#include <gmock/gmock.h>

#include "comm/connection/properties.h"
#include "comm/transport/parameters.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/messages/request.h"
#include "tests/support/certificates.h"
#include "tests/support/library_fixtures.h"
#include "vtx/vtx.h"

namespace vtx::test {
namespace {

using testing::Each;
using testing::Field;

constexpr uint32_t kLast = 0xFFFFFFFF;

struct Outcome {
  int32_t result;
  Bytes reply;
};

// Request and reply share a buffer, as they do in every operation.
Outcome ask(ContextHandle context, Bytes request, uint32_t room) {
  const uint32_t requestLength = size32(request);
  request.resize(std::max(requestLength, room));
  uint32_t length = 0;
  const int32_t result = DDCRequest(context, number(Verb::Read), requestLength, request.data(),
                                    room, &length, request.data());
  return {result, request.slice(0, length)};
}

Bytes packet(uint32_t handle, const Bytes& data) {
  return Bytes{}.words({4 + size32(data), handle}).raw(data);
}

using Messages = ConnectedTest;

TEST_F(Messages, CarryTheirHeaderInEitherForm) {
  server.reply();
  setFlags(CTX_MESSAGE_OPTION);
  ASSERT_EQ(ask(context, hex("aabb"), 7).result, 0);
  EXPECT_EQ(server.lastRequest().payload.slice(0, 21),
            Bytes{}.u8(2).words({kLast, 64480, 22, 0xC0000000, 254}));
  EXPECT_EQ(server.lastRequest().payload.slice(25), Bytes{}.words({3, 7}).u16(0xBBAA));

  server.queue(VerbReply{hex("0102"), ERR_NO_ACCESS});
  setFlags(0, CTX_CRC | CTX_MESSAGE_OPTION);
  const Outcome outcome = ask(context, hex("aabb"), 7);
  EXPECT_EQ(outcome.result, ERR_NO_ACCESS);
  EXPECT_EQ(outcome.reply, hex("0102"));
  EXPECT_EQ(server.lastRequest().payload,
            Bytes{}.u8(2).words({kLast, 64480, 14, 0, 3, 7}).u16(0xBBAA));
}

TEST_F(Messages, OfSeveralPacketsEachWayArriveWholeOverTcpAndUdp) {
  config.set("v2k.base.dclient.use-udp", "1");
  restart();
  const Bytes request = pattern(150001);
  const Bytes reply = pattern(200000).slice(3);
  for (const TransportType transport : {TRANSPORT_TCP, TRANSPORT_UDP}) {
    ASSERT_EQ(connect(context, server, transport), 0);
    server.reply(reply);
    const Outcome outcome = ask(context, request, size32(reply));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.reply, reply);
    EXPECT_EQ(server.lastVerb().data, request);
  }
}

TEST_F(Messages, SpreadOverFourPiecesEachWay) {
  const Bytes bytes = pattern(40);
  Bytes received(40);
  NCFRAGMENT out[5];
  NCFRAGMENT in[4];
  for (size_t i = 0; i < 4; ++i) {
    out[i] = fragmentOf({&bytes[10 * i], 10});
    in[i] = {&received[10 * i], 10};
  }
  uint32_t length = 0;
  server.reply(bytes.slice(0, 35));
  ASSERT_EQ(DCFragRequest(context, 3, 4, out, 4, in, &length), 0);
  EXPECT_EQ(server.lastVerb().data, bytes);
  EXPECT_EQ(received.slice(0, length), bytes.slice(0, 35));
  EXPECT_EQ(DCFragRequest(context, 3, 5, out, 4, in, &length), ERR_FATAL);
}

TEST_F(Messages, LeaveNoHoleAfterAShortPacket) {
  setFlags(0, CTX_CRC);
  server.replyRaw(kWrqDirectory, packet(1, hex("0000")));
  server.replyRaw(kWrqDirectory, packet(1, hex("0000 01")));
  server.replyRaw(kWrqDirectory, packet(kLast, hex("0203")));
  EXPECT_EQ(ask(context, {}, 100).reply, hex("010203"));
}

TEST_F(Messages, ThatAreMalformedAreARemoteFailure) {
  setFlags(0, CTX_CRC);
  const std::pair<const char*, std::vector<Bytes>> cases[] = {
      {"no packet header", {hex("04000000 ffff")}},
      {"length without the handle", {Bytes{}.words({3, kLast, 0})}},
      {"length beyond the packet", {Bytes{}.words({9, kLast, 0})}},
      {"no completion code", {packet(kLast, hex("0000"))}},
      {"more than the room", {packet(kLast, Bytes(4 + 9))}},
      {"more than the room, later", {packet(1, Bytes(4 + 8)), packet(kLast, Bytes(1))}},
      {"no progress", {packet(1, Bytes(4)), packet(1, {})}},
  };
  for (const auto& [name, packets] : cases) {
    for (const Bytes& payload : packets) server.replyRaw(kWrqDirectory, payload);
    EXPECT_EQ(ask(context, {}, 8).result, ERR_REMOTE_FAILURE) << name;
    EXPECT_EQ(server.unusedReplies(), 0U) << name;
  }
}

TEST_F(Messages, StopWhenTheServerAnswersEarly) {
  setFlags(0, CTX_CRC);
  for (const auto& [code, result] :
       {std::pair<int32_t, int32_t>{ERR_NO_ACCESS, ERR_NO_ACCESS}, {0, ERR_REMOTE_FAILURE}}) {
    server.clear();
    server.replyRaw(kWrqDirectory, packet(kLast, Bytes{}.u32(code)));
    EXPECT_EQ(ask(context, pattern(100000), 0).result, result);
    EXPECT_EQ(server.rawRequests(kWrqDirectory).size(), 1U);
  }
}

TEST_F(Messages, ThatFailTheirChecksumAreCounted) {
  const uint32_t before = ClientCRCErrors;
  server.reply(hex("01020304"));
  server.faultNext(faults::corrupt(-1));
  EXPECT_EQ(ask(context, {}, 8).result, ERR_CRC_FAILURE);
  EXPECT_EQ(ClientCRCErrors, before + 1);
}

TEST_F(Messages, FallBackFromTheCrcFormForGood) {
  ScriptedServer old{{.knowsCrc = false}};
  old.otherwise([](WrqConnection&, const VerbRequest& request) { return VerbReply{request.data}; });
  ASSERT_EQ(connect(context, old), 0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ask(context, pattern(70000), 70000).reply, pattern(70000));
  EXPECT_FALSE(hasAny(DDCContextFlags(context), CTX_CRC));
  EXPECT_EQ(old.verbs().size(), 2U);
}

TEST_F(Messages, AllocateNothingOnAPlainConnection) {
  server.reply(pattern(100));
  Request request{context, vtx::Verb::Read, 200};
  const size_t before = allocationCount();
  EXPECT_EQ(request.version(0).send(), 0);
  EXPECT_EQ(allocationCount(), before);
}

TEST_F(Messages, AreNotSentAfterAnErrorInBuildingThem) {
  Request full{context, vtx::Verb::Read, 4};
  full.version(0).u8(1);
  EXPECT_EQ(full.send(), ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(full.growBy(kMaxGrownSize), ERR_INSUFFICIENT_BUFFER);

  const FailingAllocation failure;
  Request large{context, vtx::Verb::Read, 5000};
  EXPECT_EQ(large.version(0).send(), ERR_INSUFFICIENT_MEMORY);
  EXPECT_EQ(server.verbs().size(), 0U);
}

TEST_F(Messages, LendTheContextsTimeOutToTheConnection) {
  const ConnHandle connection = findContext(context)->connection;
  const auto ceiling = [&] {
    int32_t milliseconds = 0;
    NCGetConnectionParm(connection, PARM_TIMEOUT_CEILING, &milliseconds);
    return milliseconds;
  };
  ASSERT_EQ(DDCSetContextTimeOut(context, 5000), 0);
  server.queue(
      [&](WrqConnection&, const VerbRequest&) { return VerbReply{Bytes{}.u32(ceiling())}; });
  EXPECT_EQ(ask(context, {}, 4).reply, Bytes{}.u32(5000));
  EXPECT_EQ(ceiling(), 60000);
}

TEST_F(Messages, OfALocalContextGoToTheHostsAgent) {
  ASSERT_EQ(DCForceContextLocal(context, 42), 0);
  EXPECT_EQ(ask(context, {}, 8).result, ERR_SYSTEM_FAILURE);

  DCSetLocalAgentShortcut([](int32_t connection, int32_t, uint32_t, uint32_t verb, uint32_t,
                             const NCFRAGMENT*, uint32_t, const NCFRAGMENT* reply,
                             uint32_t* length) -> int32_t {
    const Bytes answer = Bytes{}.u32(connection).u32(verb);
    *length = size32(answer);
    if (reply[0].length < answer.size()) return ERR_INSUFFICIENT_BUFFER;
    std::memcpy(reply[0].data, answer.data(), answer.size());
    return 0;
  });
  EXPECT_EQ(ask(context, {}, 8).reply, Bytes{}.words({42, 3}));
  EXPECT_EQ(ask(context, {}, 7).reply, Bytes{});
  DCSetLocalAgentShortcut(nullptr);
  EXPECT_EQ(server.verbs().size(), 0U);
}

TEST_F(Messages, OfOtherWrqFunctionsHaveTheirOwnLayouts) {
  const ConnHandle connection = findContext(context)->connection;
  uint32_t value = 0;
  server.replyRaw(kWrqNegotiatePacketSize, Bytes{}.be32(2000).fill(3));
  ASSERT_EQ(DCWRQNegotiatePacketSize(context, 3000, &value), 0);
  EXPECT_EQ(server.lastRequest().payload, Bytes{}.be32(3000));
  EXPECT_EQ(NCConnectionMaxPacketSize(connection), 2000U);

  server.replyRaw(kWrqStationServices, Bytes{}.be32(0x1234));
  ASSERT_EQ(NCGetConnectionEntryID(connection, 7, &value), 0);
  EXPECT_EQ(server.lastRequest().payload, hex("0005 1c 07000000"));
  EXPECT_EQ(value, 0x1234U);
}

class SecureMessages : public LibraryTest {
 protected:
  void demandTls(const Certificate& trusted) {
    const std::string file = folder.write(std::to_string(++files), trusted.pem());
    ASSERT_EQ(DDCSetSecurityInfo(context, SECURITY_INFO_CA_FILE, file.c_str()), 0);
    ASSERT_EQ(DDCSetContextFlagSet(context, CTX_SET_SECURITY, CTXS_TLS, 0), 0);
  }

  TempDir folder;
  int files = 0;
  const Certificate authority = Certificate::root("ours");
  ScriptedServer server{{}, {.tls = authority.issueServer("server").serverContext()}};
};

TEST_F(SecureMessages, NeverGoInTheClearWhateverOtherHoldersOfTheConnectionDo) {
  server.otherwise([](WrqConnection&, const VerbRequest&) { return VerbReply{}; });
  const ContextHandle other = newContext();
  ASSERT_EQ(connect(other, server), 0);
  ASSERT_EQ(connect(context, server), 0);
  demandTls(authority);
  {
    const std::jthread meddler{[&](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        DDCSetContextFlagSet(other, CTX_SET_SECURITY, 0, CTXS_TLS);
        std::this_thread::yield();
      }
    }};
    for (int i = 0; i < 20; ++i) ASSERT_EQ(ask(context, pattern(70000), 0).result, 0);
  }
  std::vector<WrqRequest> packets = server.requests(WrqType::Request);
  std::erase_if(packets,
                [](const WrqRequest& request) { return request.function != kWrqDirectory; });
  ASSERT_GE(packets.size(), 20U);
  EXPECT_THAT(packets, Each(Field(&WrqRequest::tls, true)));
}

TEST_F(SecureMessages, AreNotSentToAServerThatFailsTheContextsVerification) {
  ASSERT_EQ(connect(context, server), 0);
  demandTls(authority);
  server.reply();
  ASSERT_EQ(ask(context, {}, 0).result, 0);

  demandTls(Certificate::root("another"));
  EXPECT_EQ(ask(context, {}, 0).result, ERR_TLS_FAILURE);
  EXPECT_EQ(server.verbs().size(), 1U);
}

using Pings = ConnectedTest;

const Bytes kFixedPing =
    Bytes{}.u32(9).counted(Bytes{}.chars("TREE____").fill(3)).align().words({1, 2, 3});

TEST_F(Pings, GiveTheirSummaryFromEitherFormOfReply) {
  const Bytes fieldForm =
      Bytes{}.words({10, 1, 2, 3}).counted(Bytes{}.chars("TREE").u8(0)).align().string(u"TREE");
  for (const Bytes& reply : {kFixedPing, fieldForm}) {
    uint32_t numbers[3] = {};
    char name8[33];
    char16_t name[33];
    server.replyRaw(kWrqDirectory, reply);
    ASSERT_EQ(DDCPing(context, &numbers[1], &numbers[0], name8, &numbers[2], name), 0);
    EXPECT_EQ(server.lastRequest().payload, Bytes{}.u8(1).words({0, 0x3000E}));
    EXPECT_THAT(numbers, testing::ElementsAre(1, 2, 3));
    EXPECT_STREQ(name8, "TREE");
    EXPECT_EQ(narrow(name), "TREE");
  }
}

TEST_F(Pings, RefuseATreeNameThatIsEmptyOrTooLong) {
  const std::pair<Bytes, int32_t> cases[] = {
      {Bytes{}.u32(10).counted(Bytes(32, 'x')), 0},
      {Bytes{}.u32(10).counted(Bytes(33, 'x')), ERR_REMOTE_FAILURE},
      {Bytes{}.u32(9).counted(Bytes(33, 'x')).align().words({1, 2, 3}), ERR_REMOTE_FAILURE},
      {Bytes{}.u32(10).counted(Bytes(1)), ERR_DS_LOCKED},
      {Bytes{}.words({10, 5}), ERR_REMOTE_FAILURE},
      {Bytes{}.words({11, 0}), ERR_REMOTE_FAILURE},
  };
  for (const auto& [reply, result] : cases) {
    char name[33];
    server.replyRaw(kWrqDirectory, reply);
    EXPECT_EQ(DDCPing(context, nullptr, nullptr, name, nullptr, nullptr), result) << reply;
  }
}

TEST_F(Pings, FillARecordAndStandInForWhatTheServerLeavesOut) {
  struct {
    uint32_t returned, build, number3, triple[3];
    const char* treeName8;
    const char* treeName;
    const char* string;
    char room[16];
  } record;
  constexpr uint32_t kMask = 0x1 | PING_BUILD | PING_NUMBER_3 | PING_TRIPLE_2 | PING_TREE_NAME_8 |
                             PING_TREE_NAME | PING_STRING_1;

  const Bytes reply = Bytes{}.words({10, 0x60015, 7, 8}).string(u"Tree").align().string(u"x");
  server.replyRaw(kWrqDirectory, reply);
  ASSERT_EQ(DDCPingEx(context, kMask, sizeof record, &record), 0);
  EXPECT_EQ(Bytes(&record, 24), Bytes{}.words({0x60015, 7, 8, kLast, kLast, kLast}));
  EXPECT_STREQ(record.treeName8, "");
  EXPECT_STREQ(record.treeName, "Tree");
  EXPECT_STREQ(record.string, "x");

  server.replyRaw(kWrqDirectory, {}, kWrqUnsupported);
  server.replyRaw(kWrqDirectory, kFixedPing);
  ASSERT_EQ(DDCPingEx(context, kMask, sizeof record, &record), 0);
  EXPECT_EQ(server.lastRequest().payload, Bytes{}.u8(1).words({0, kMask & ~PING_NUMBER_3}));
  EXPECT_EQ(Bytes(&record, 12), Bytes{}.words({0x1000E, 2, 0}));
  EXPECT_STREQ(record.treeName8, "TREE");
  EXPECT_EQ(record.treeName, nullptr);

  server.replyRaw(kWrqDirectory, reply);
  EXPECT_EQ(DDCPingEx(context, kMask, sizeof record - 9, &record), ERR_INSUFFICIENT_BUFFER);
  server.replyRaw(kWrqDirectory, reply.slice(0, 14));
  EXPECT_EQ(DDCPingEx(context, kMask, sizeof record, &record), ERR_INVALID_RESPONSE);
}

}  // namespace
}  // namespace vtx::test
