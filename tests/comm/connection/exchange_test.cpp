#include <poll.h>

#include <gmock/gmock.h>

#include "comm/connection/framing.h"
#include "tests/comm/connection/connection_fixture.h"
#include "tests/support/trace_capture.h"

namespace {
thread_local int socketCalls = 0;
}

extern "C" {
decltype(poll) __real_poll;
decltype(recvmsg) __real_recvmsg;
decltype(sendmsg) __real_sendmsg;

int __wrap_poll(pollfd* watched, nfds_t count, int timeout) {
  ++socketCalls;
  return __real_poll(watched, count, timeout);
}
ssize_t __wrap_recvmsg(int socket, msghdr* message, int flags) {
  ++socketCalls;
  return __real_recvmsg(socket, message, flags);
}
ssize_t __wrap_sendmsg(int socket, const msghdr* message, int flags) {
  ++socketCalls;
  return __real_sendmsg(socket, message, flags);
}
}

namespace vtx::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// Runs `action` on the server and then sends the reply.
WrqFault precededBy(std::function<void(WrqConnection&)> action) {
  return [action](WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
    action(connection);
    connection.send(reply);
  };
}

WrqFault replacedBy(const Bytes& bytes) {
  return [bytes](WrqConnection& connection, auto&&...) { connection.send(bytes); };
}

WrqHandler answering(const WrqReply& reply) {
  return [reply](auto&&...) { return reply; };
}

class ExchangeTest : public ConnectionTest {
 protected:
  ConnHandle connectSigned(TransportType transport) {
    const Bytes key = hex("11 22 33 44 55 66 77 88");
    const ConnHandle handle = connect(server, {transport, 0, addIdentity().index});
    server.onEachConnection([&](WrqConnection& connection) { connection.setSessionKey(key); });
    EXPECT_EQ(NCSetConnectionAuthentic(handle), 0);
    EXPECT_EQ(NCSetSessionKey(handle, key.data()), 0);
    return handle;
  }

  WrqServer server{{.negotiationFlags = kWrqSigning}};
};

class AnyTransport : public ExchangeTest, public testing::WithParamInterface<TransportType> {
 protected:
  ConnHandle open() { return connect(server, {GetParam()}); }
};

INSTANTIATE_TEST_SUITE_P(Exchange, AnyTransport,
                         testing::Values(TRANSPORT_TCP, TRANSPORT_TCP6, TRANSPORT_UDP),
                         [](const auto& row) { return AddrTypeStr(row.param); });

TEST_F(ExchangeTest, PacketsHaveTheirWireForm) {
  WrqServer plain;
  connect(plain);
  const ConnHandle stream = connect(plain, {.module = module(2)});
  EXPECT_EQ(ask(stream, hex("aa bb"), 10), (Answer{0, hex("aa bb")}));
  const auto frame = [](uint32_t maxReply, std::string_view packet) {
    return Bytes{}
        .chars("DmdT")
        .be32(16 + hex(packet).size())
        .be32(1)
        .be32(maxReply)
        .raw(hex(packet));
  };
  EXPECT_EQ(plain.requests().at(0).wire, frame(16, "1111 00 ff 00 ff 00"));
  EXPECT_EQ(plain.requests().at(1).wire, frame(21, "2222 01 02 00 01 61 0000 00"));
  EXPECT_EQ(plain.requests().at(2).wire, frame(26, "2222 02 02 01 01 2a aabb"));

  const ConnHandle datagrams = connect(plain, {TRANSPORT_UDP});
  EXPECT_EQ(plain.requests().at(3).wire, hex("1111 00 ff 00 ff 00"));
  NCDisconnect(datagrams, kNoIdentity, true);
  EXPECT_EQ(plain.lastRequest().wire, hex("5555 02 03 00 01 61"));
}

TEST_P(AnyTransport, GathersAndScattersFragments) {
  const ConnHandle handle = open();
  Bytes sent = pattern(300);
  Bytes received(400, 0xEE);
  const NCFRAGMENT request[] = {{&sent[0], 1}, {nullptr, 0}, {&sent[1], 200}, {&sent[201], 99}, {}};
  const NCFRAGMENT reply[] = {
      {&received[0], 7}, {&received[7], 100}, {}, {&received[107], 293}, {}};
  uint32_t length = 0;
  ASSERT_EQ(NCRequest(handle, kFunction, 4, request, 4, reply, &length), 0);
  EXPECT_EQ(length, 300U);
  EXPECT_EQ(received, Bytes{sent}.fill(100, 0xEE));

  const size_t packets = server.packetCount();
  EXPECT_EQ(NCRequest(handle, kFunction, 5, request, 4, reply, &length), ERR_INVALID_PARAMETER);
  EXPECT_EQ(NCRequest(handle, kFunction, 4, request, 5, reply, &length), ERR_INVALID_PARAMETER);
  EXPECT_EQ(server.packetCount(), packets);
}

TEST_P(AnyTransport, NeitherPacketMayExceedTheMaximumSize) {
  const ConnHandle handle = open();
  server.setHandler(answering({}));
  const size_t limit = NCConnectionMaxPacketSize(handle);
  const size_t payload = limit - (GetParam() == TRANSPORT_UDP ? 7 : 23);
  const size_t room = limit - (GetParam() == TRANSPORT_UDP ? 8 : 16);
  EXPECT_EQ(ask(handle, pattern(payload), room).result, 0);
  EXPECT_EQ(ask(handle, pattern(payload + 1), room).result, ERR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(ask(handle, pattern(payload), room + 1).result, ERR_INSUFFICIENT_BUFFER);

  const NCFRAGMENT wrapsToOne[] = {{&server, UINT32_MAX}, {&server, 2}};
  EXPECT_EQ(NCRequest(handle, kFunction, 2, wrapsToOne, 0, nullptr, nullptr),
            ERR_INSUFFICIENT_BUFFER);
}

TEST_P(AnyTransport, PlainExchangeAllocatesNothingAndMakesAtMostFourSystemCalls) {
  const ConnHandle handle = open();
  const size_t allocations = allocationCount();
  // Long enough for the sequence number to wrap.
  for (int round = 0; round < 300; ++round) {
    socketCalls = 0;
    ASSERT_TRUE(echoes(handle, pattern(round % 100)));
    ASSERT_THAT(socketCalls, testing::AllOf(testing::Ge(3), testing::Le(4)));
  }
  EXPECT_EQ(allocationCount(), allocations);
}

TEST_P(AnyTransport, CompletionCodeFailsTheRequestButDeadStatusTheConnection) {
  const ConnHandle handle = open();
  server.setHandler(answering({hex("05"), 0x89}));
  EXPECT_EQ(ask(handle), (Answer{-0x89, hex("05")}));
  const uint8_t sequence = server.lastRequest().sequence;

  server.setHandler(answering({.status = kWrqDead}));
  EXPECT_EQ(ask(handle).result, ERR_TRANSPORT_FAILURE);
  EXPECT_EQ(server.lastRequest().sequence, sequence + 1);
  EXPECT_TRUE(broken(handle));

  const size_t packets = server.packetCount();
  EXPECT_EQ(ask(handle).result, ERR_TRANSPORT_FAILURE);
  release(handle);
  EXPECT_EQ(server.packetCount(), packets);
}

TEST_P(AnyTransport, SkipsStraysAndFetchesAnAnnouncedBroadcast) {
  const ConnHandle handle = open();
  const size_t numberAt = GetParam() == TRANSPORT_UDP ? 3 : 11;
  server.faultNext(precededBy([=](WrqConnection& connection) {
    const WrqReply wrong{hex("ba d0")};
    connection.send(connection.packet(WrqType::Reply, wrong, -1));
    connection.send(connection.packet(WrqType::Request, wrong));
    for (const size_t at : {numberAt, numberAt + 2}) {
      Bytes foreign = connection.packet(WrqType::Reply, wrong);
      foreign[at] ^= 1;
      connection.send(foreign);
    }
    if (connection.transport() == TRANSPORT_UDP) {
      connection.send({});
      connection.send(connection.packet(WrqType::Reply).slice(0, 7));
    }
    connection.sendWatchdog();
    connection.sendBroadcastNotice();
  }));
  EXPECT_TRUE(echoes(handle));
  EXPECT_EQ(server.lastRequest().function, 21);
  EXPECT_EQ(server.lastRequest().payload, hex("00 01 01"));

  EXPECT_TRUE(echoes(handle));
  EXPECT_EQ(server.lastRequest().function, kFunction);
}

TEST_P(AnyTransport, AcknowledgementsKeepARequestAliveUpToTheirLimit) {
  const ConnHandle handle = open();
  ASSERT_EQ(NCSetConnectionParm(handle, PARM_MAX_ACKNOWLEDGEMENTS, 6), 0);
  const TraceCapture trace;
  server.faultNext(faults::acknowledgeFirst(6));
  EXPECT_TRUE(echoes(handle));
  EXPECT_THAT(trace.text(), HasSubstr("still going . . .( 1 rips before death)"));
  server.faultNext(faults::acknowledgeFirst(7));
  EXPECT_EQ(ask(handle).result, ERR_TRANSPORT_FAILURE);
}

TEST_P(AnyTransport, SilenceUsesUpTheTriesAndOnlyDatagramsAreSentAgain) {
  const ConnHandle handle = open();
  server.faultAlways(faults::drop());
  hurry(handle);
  const TraceCapture trace;
  const size_t before = server.packetCount();
  EXPECT_EQ(ask(handle).result, ERR_TRANSPORT_FAILURE);
  EXPECT_THAT(trace.text(), HasSubstr("Setting 30 timeout, retriesAvailable: 1"));

  const size_t sent = GetParam() == TRANSPORT_UDP ? 3 : 1;
  EXPECT_TRUE(eventually([&] { return server.packetCount() == before + sent; }));
  EXPECT_EQ(record(handle).requestsSent, before + sent);
  EXPECT_TRUE(broken(handle));
  EXPECT_TRUE(knownBad(server, GetParam()));
}

TEST_P(AnyTransport, ReplyLongerThanItsRoomIsCutAndTheNextOneIsInStep) {
  const ConnHandle handle = open();
  for (const size_t room : {0, 5}) {
    EXPECT_EQ(ask(handle, pattern(3000), room), (Answer{0, pattern(3000).slice(0, room)}));
    EXPECT_TRUE(echoes(handle));
  }
}

TEST_P(AnyTransport, SignsAChainOfRequestsOnceAuthenticated) {
  const ConnHandle handle = connectSigned(GetParam());
  EXPECT_FALSE(server.lastRequest().isSigned);
  for (const size_t size : {0, 1, 47, 48, 49, 200, 3}) EXPECT_TRUE(echoes(handle, pattern(size)));
  server.setHandler(answering({hex("07"), 0x89, 0x40}));
  EXPECT_EQ(ask(handle), (Answer{-0x89, hex("07")}));

  NCDisconnect(handle, kNoIdentity, true);
  EXPECT_EQ(server.lastRequest().type, WrqType::Destroy);
  EXPECT_TRUE(server.lastRequest().isSigned);
  EXPECT_THAT(server.violations(), IsEmpty());
}

TEST_P(AnyTransport, ForgedReplyIsRefusedAndDoesNotAdvanceTheChain) {
  const ConnHandle handle = connectSigned(GetParam());
  const bool datagram = GetParam() == TRANSPORT_UDP;
  const ptrdiff_t completion = datagram ? 6 : 22;
  const ptrdiff_t signature = datagram ? -1 : 15;
  for (const ptrdiff_t offset : {signature, completion, completion + 2, completion + 49}) {
    server.faultNext(faults::corrupt(offset));
    EXPECT_EQ(ask(handle, pattern(60)), (Answer{ERR_SECURE_WRQ_VIOLATION, {}})) << offset;
    EXPECT_TRUE(echoes(handle));
  }
  EXPECT_THAT(server.violations(), IsEmpty());
}

TEST_F(ExchangeTest, SignedDatagramIsResentUnchangedAndNeedsItsSignature) {
  const ConnHandle handle = connectSigned(TRANSPORT_UDP);
  ASSERT_EQ(NCSetConnectionParm(handle, PARM_RETRIES, 20), 0);
  record(handle).receiveTimeoutMs = 20;
  server.faultNext(faults::drop());
  EXPECT_TRUE(echoes(handle));
  EXPECT_TRUE(server.lastRequest().resent);
  EXPECT_EQ(record(handle).receiveTimeoutMs, 2500U);

  for (const size_t size : {8, 15}) {
    server.faultNext([=](WrqConnection& connection, const WrqRequest&, const Bytes& reply) {
      connection.send(reply.slice(0, size));
    });
    EXPECT_EQ(ask(handle).result, ERR_SECURE_WRQ_VIOLATION);
  }
}

TEST_F(ExchangeTest, SignedFrameLongerThanItsRoomStillVerifies) {
  const ConnHandle handle = connectSigned(TRANSPORT_TCP);
  EXPECT_EQ(ask(handle, pattern(500), 4), (Answer{0, pattern(500).slice(0, 4)}));
  EXPECT_TRUE(echoes(handle));
}

TEST_F(ExchangeTest, DatagramFromAnotherSenderIsIgnored) {
  const ConnHandle handle = connect(server, {TRANSPORT_UDP});
  sockaddr_in client{};
  socklen_t size = sizeof client;
  getsockname(record(handle).socket.get(), reinterpret_cast<sockaddr*>(&client), &size);
  client.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.faultNext(precededBy([=](WrqConnection& connection) {
    const Bytes forged = connection.packet(WrqType::Reply, {hex("ba d0")});
    const FileDescriptor stranger{socket(AF_INET, SOCK_DGRAM, 0)};
    EXPECT_GT(sendto(stranger.get(), forged.data(), forged.size(), 0,
                     reinterpret_cast<const sockaddr*>(&client), size),
              0);
  }));
  EXPECT_TRUE(echoes(handle));
}

TEST_F(ExchangeTest, FrameMayArriveInAnyPieces) {
  const ConnHandle handle = connectSigned(TRANSPORT_TCP);
  for (const size_t piece : {1, 7, 13}) {
    server.faultNext(faults::split(piece));
    EXPECT_TRUE(echoes(handle, pattern(20))) << piece;
  }
}

TEST_F(ExchangeTest, DamagedStreamBreaksTheConnection) {
  const auto frame = [](std::string_view magic, uint32_t length) {
    return replacedBy(Bytes{}.chars(magic).be32(length).fill(8));
  };
  const struct {
    WrqFault fault;
    bool badFrame;
  } cases[] = {
      {frame("DmdT", 16), true},      {frame("tWrQ", 15), true},
      {frame("tWrQ", 0x10000), true}, {frame("tWrQ", UINT32_MAX), true},
      {frame("tWrQ", 17), false},     {replacedBy(Bytes{}.chars("tWr")), false},
      {faults::cut(), false},         {faults::cutAfter(5), false},
      {faults::cutAfter(18), false},
  };
  for (const auto& [fault, badFrame] : cases) {
    const ConnHandle handle = connect(server, {.flags = CONNECT_DESPITE_BAD_ADDRESS});
    ASSERT_EQ(NCSetConnectionParm(handle, PARM_RETRIES, 20), 0);
    hurry(handle, 100);
    server.faultNext(fault);
    EXPECT_EQ(ask(handle, pattern(9)), (Answer{ERR_TRANSPORT_FAILURE, {}}));
    EXPECT_TRUE(broken(handle));
    EXPECT_EQ(hasAny(NCConnectionFlags(handle), CONN_BAD_FRAME), badFrame);
    release(handle);
  }
}

TEST_F(ExchangeTest, AcknowledgementRestoresTheTries) {
  const ConnHandle handle = connect(server, {TRANSPORT_UDP});
  ASSERT_EQ(NCSetConnectionParm(handle, PARM_RETRIES, 2), 0);
  hurry(handle);
  forcedTimeoutMs = 700;
  server.faultNext(faults::drop());
  server.faultNext([](WrqConnection& connection, auto&&...) { connection.acknowledge(); });
  EXPECT_TRUE(echoes(handle));
}

TEST_F(ExchangeTest, AcknowledgementsDoNotOutlastTheRequestTimeLimit) {
  const ConnHandle handle = connect(server);
  const auto acknowledgingAfter = [](uint32_t seconds) {
    return precededBy([=](WrqConnection& connection) {
      secondsUp += seconds;
      connection.acknowledge();
    });
  };
  server.faultNext(acknowledgingAfter(7200));
  EXPECT_TRUE(echoes(handle));
  server.faultNext(acknowledgingAfter(7201));
  EXPECT_EQ(ask(handle).result, ERR_TRANSPORT_FAILURE);
}

TEST_F(ExchangeTest, TimeOutsFollowTheParametersAndTheEnvironment) {
  const ConnHandle handle = connect(server);
  EXPECT_EQ(record(handle).receiveTimeoutMs, 11000U);
  EXPECT_EQ(forcedTimeoutMs, 300000U);
  ASSERT_EQ(NCSetConnectionParm(handle, PARM_TIMEOUT_FACTOR, 60), 0);
  ASSERT_TRUE(echoes(handle));
  EXPECT_EQ(record(handle).receiveTimeoutMs, 60000U);
  ASSERT_EQ(NCSetConnectionParm(handle, PARM_TIMEOUT_CEILING, 4000), 0);
  EXPECT_EQ(record(handle).receiveTimeoutMs, 4000U);

  // A stray leaves the rest of the wait, and a little when that is used up.
  uint32_t seconds = 0;
  uint32_t milliseconds = 0;
  TMHiResTime(&seconds, &milliseconds);
  uint32_t waits[] = {4000, 900};
  for (uint32_t& wait : waits) {
    SetDeltaConnectionTimeout(&record(handle), seconds - 1, milliseconds, &wait);
  }
  EXPECT_THAT(waits,
              testing::ElementsAre(testing::AllOf(testing::Le(3000U), testing::Gt(100U)), 100));

  // Without a forced time-out, each silence quadruples the wait.
  hurry(handle, 2);
  forcedTimeoutMs = 0;
  server.faultNext(faults::drop());
  EXPECT_EQ(ask(handle).result, ERR_TRANSPORT_FAILURE);
  EXPECT_EQ(record(handle).receiveTimeoutMs, 128U);

  const ScopedVariable timeout{"WRQCLIENT_REQ_TIMEOUT", "7"};
  restart();
  EXPECT_EQ(forcedTimeoutMs, 7000U);
}

TEST_F(ExchangeTest, FailureSparesTheAddressAfterASingleTryOrABadResponse) {
  const ConnHandle probe = connect(server);
  ASSERT_EQ(NCSetConnectionParm(probe, PARM_RETRIES, 1), 0);
  server.faultNext(faults::cut());
  EXPECT_EQ(ask(probe).result, ERR_TRANSPORT_FAILURE);
  EXPECT_FALSE(knownBad(server));

  const WrqFault nonsense = [](WrqConnection& connection, auto&&...) {
    connection.send(connection.packet(WrqType::Request));
    connection.cut();
  };
  const ConnHandle confused = connect(server);
  server.faultNext(nonsense);
  EXPECT_EQ(ask(confused).result, ERR_TRANSPORT_FAILURE);
  EXPECT_FALSE(knownBad(server));

  server.faultNext(nonsense);
  EXPECT_EQ(tryConnect(server), ERR_TRANSPORT_FAILURE);
  EXPECT_TRUE(knownBad(server));
}

TEST_F(ExchangeTest, HostGetsListsThatPointAtItsOwnFragments) {
  CONNECTION& connection = record(connectSigned(TRANSPORT_TCP));
  Bytes data = pattern(10);
  const NCFRAGMENT fragments[] = {{}, {data.data(), 10}};
  iovec request[6];
  iovec reply[8];
  uint32_t counts[] = {2, 1};
  uint32_t totals[2];
  bool signs = false;
  bool stream = false;
  ASSERT_EQ(InitWSReqRspFrags(&connection, fragments, &counts[0], fragments, &counts[1], request,
                              reply, &totals[0], &totals[1], &signs, &stream),
            0);
  EXPECT_THAT(counts, testing::ElementsAre(3, 2));
  EXPECT_THAT(totals, testing::ElementsAre(41, 24));
  EXPECT_TRUE(signs && stream);
  EXPECT_EQ(request[2].iov_base, data.data());

  Bytes gathered(20, 0xEE);
  ConnGatherFrags(2, &request[1], 19, gathered.data());
  EXPECT_EQ(gathered.slice(7), data.fill(2).u8(0xEE));
}

}  // namespace
}  // namespace vtx::test
