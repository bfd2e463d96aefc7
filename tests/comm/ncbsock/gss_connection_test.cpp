#include "tests/comm/connection/connection_fixture.h"
#include "tests/support/certificates.h"
#include "tests/support/wrq_gss.h"

namespace vtx::test {
namespace {

constexpr uint32_t kTokens = SecurityContext::kHeaderRoom + SecurityContext::kTrailerRoom;

// A base, because the realm must come before any thread does.
struct InRealm {
  KerberosRealm realm;
};

using Protection = std::tuple<TransportType, bool>;

class GssConnection : protected InRealm,
                      public ConnectionTest,
                      public testing::WithParamInterface<Protection> {
 protected:
  ConnHandle protectedConnection(std::optional<bool> repliesConfidential = {}) {
    const ConnHandle handle = connect(server, {transport, CONNECT_NEVER_REUSE});
    ContextPair ends = realm.establish();
    const auto gss =
        std::make_shared<WrqGss>(std::move(ends.acceptor), confidential, repliesConfidential);
    atServer(handle, [&](WrqConnection& connection) { connection.setProtection(gss); });
    EXPECT_EQ(NCSetGssCtx(handle, ends.initiator.release()), 0);
    EXPECT_EQ(NCSetConnectionFlags(handle,
                                   confidential ? CONN_GSS_CONFIDENTIALITY : CONN_GSS_INTEGRITY, 0),
              0);
    return handle;
  }

  void atServer(ConnHandle handle, const std::function<void(WrqConnection&)>& action) {
    const int32_t number = record(handle).serverNumber;
    server.onEachConnection([&](WrqConnection& connection) {
      if (connection.number() == number) action(connection);
    });
  }

  void startSigning(ConnHandle handle) {
    const Bytes key = pattern(8);
    atServer(handle, [&](WrqConnection& connection) { connection.setSessionKey(key); });
    ASSERT_EQ(NCSetConnectionIdentity(handle, addIdentity().handle), 0);
    ASSERT_EQ(NCSetSessionKey(handle, key.data()), 0);
    ASSERT_EQ(NCSetConnectionAuthentic(handle), 0);
  }

  // Echoes a payload of three pieces into a room of three.
  static Answer askInPieces(ConnHandle handle, Bytes payload) {
    const uint32_t third = size32(payload) / 3;
    Bytes room(100);
    const NCFRAGMENT request[] = {
        {payload.data(), third}, {nullptr, 0}, {payload.data() + third, size32(payload) - third}};
    const NCFRAGMENT reply[] = {{&room[0], 10}, {&room[10], 50}, {&room[60], 40}};
    uint32_t length = 0;
    const int32_t result = NCRequest(handle, kFunction, 3, request, 3, reply, &length);
    return {result, room.slice(0, length)};
  }

  const TransportType transport = std::get<0>(GetParam());
  const bool confidential = std::get<1>(GetParam());
  const bool stream = transport == TRANSPORT_TCP;
  WrqServer server{
      {.negotiationFlags = kWrqSigning, .tls = Certificate::root("server").serverContext()}};
};

TEST_P(GssConnection, ProtectsEveryPacketWhereverItsTrailerFalls) {
  const ConnHandle handle = protectedConnection();
  const auto echoAllSizes = [&] {
    for (const size_t size : {0, 1, 10, 45, 60, 72, 73, 99, 100})
      EXPECT_EQ(askInPieces(handle, pattern(size)), (Answer{0, pattern(size)})) << size;
  };
  echoAllSizes();
  const WrqRequest seen = server.lastRequest();
  EXPECT_EQ(std::ranges::search(seen.wire, seen.payload).empty(), confidential);
  EXPECT_EQ(seen.maxReplyLength, stream ? 16 + kTokens + 100 : 0);

  startSigning(handle);
  echoAllSizes();
  if (stream) {
    ASSERT_EQ(NCSetConnectionFlags(handle, CONN_TLS_WANTED, 0), 0);
    echoAllSizes();
  }

  NCDisconnect(handle, kNoIdentity, true);
  EXPECT_EQ(server.lastRequest().type, WrqType::Destroy);
  EXPECT_EQ(server.violations(), std::vector<std::string>{});
}

TEST_P(GssConnection, LeavesRoomForTheTokensAndSurvivesDelays) {
  const ConnHandle handle = protectedConnection();
  uint32_t usable = 0;
  ASSERT_EQ(NCGetConnectionInfo(handle, nullptr, nullptr, nullptr, &usable), 0);
  EXPECT_EQ(usable, NCConnectionMaxPacketSize(handle) - 24 - 8 - kTokens);
  EXPECT_EQ(ask(handle, pattern(usable), usable), (Answer{0, pattern(usable)}));
  EXPECT_EQ(ask(handle, pattern(usable + kTokens)).result, ERR_INSUFFICIENT_BUFFER);

  server.faultNext(faults::acknowledgeFirst(2));
  EXPECT_TRUE(echoes(handle));

  server.faultNext(stream ? faults::split(7) : faults::drop());
  if (!stream) record(handle).receiveTimeoutMs = 30;
  EXPECT_TRUE(echoes(handle));

  server.setHandler([](WrqConnection&, const WrqRequest&) { return WrqReply{{1, 2}, 0xFB}; });
  EXPECT_EQ(ask(handle), (Answer{NCMakeRemoteError(0xFB), {1, 2}}));
  {
    const FailingAllocation failure;
    EXPECT_EQ(ask(handle).result, ERR_NO_WRAP_BUFFER);
  }
  EXPECT_EQ(server.violations(), std::vector<std::string>{});
}

TEST_P(GssConnection, RefusesAReplyThatIsNotGenuineOrAtTheOtherLevel) {
  const ptrdiff_t header = stream ? 8 : 0;
  const ptrdiff_t body = header + 8;
  const auto unwrapped = [&](size_t size) -> WrqFault {
    return [=](WrqConnection& connection, const WrqRequest&, const Bytes&) {
      Bytes reply = connection.packet(WrqType::Acknowledgement, {pattern(size)});
      reply[header] = reply[header + 1] = 0x33;
      connection.send(reply);
    };
  };
  const std::pair<const char*, WrqFault> cases[] = {
      {"completion code", faults::corrupt(header + 6)},
      {"header token", faults::corrupt(body + 12)},
      {"data", faults::corrupt(body + SecurityContext::kHeaderRoom)},
      {"trailer token", faults::corrupt(-static_cast<ptrdiff_t>(SecurityContext::kTrailerRoom))},
      {"no tokens", unwrapped(0)},
      {"short of tokens", unwrapped(kTokens - 1)},
      {"not wrapped", unwrapped(kTokens + 9)},
  };
  for (const auto& [name, fault] : cases) {
    const ConnHandle handle = protectedConnection();
    server.faultNext(fault);
    EXPECT_EQ(ask(handle, pattern(9)), Answer{ERR_INVALID_RESPONSE}) << name;
    EXPECT_FALSE(broken(handle)) << name;
  }

  EXPECT_EQ(ask(protectedConnection(), pattern(101), 100), Answer{ERR_INVALID_RESPONSE});
  EXPECT_EQ(ask(protectedConnection(!confidential), pattern(9)), Answer{ERR_SECURE_WRQ_VIOLATION});
}

INSTANTIATE_TEST_SUITE_P(At, GssConnection,
                         testing::Combine(testing::Values(TRANSPORT_TCP, TRANSPORT_UDP),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<Protection>& test) {
                           return std::string{std::get<0>(test.param) == TRANSPORT_TCP ? "Tcp"
                                                                                       : "Udp"} +
                                  (std::get<1>(test.param) ? "Confidentiality" : "Integrity");
                         });

}  // namespace
}  // namespace vtx::test
