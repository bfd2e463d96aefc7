#include "comm/connection/lifecycle.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <gmock/gmock.h>

#include "comm/connection/clearing.h"
#include "comm/connection/diagnostics.h"
#include "comm/connection/sockets.h"
#include "comm/statistics/interaction_reports.h"
#include "config/store/store.h"
#include "dsutil/scope_exit.h"
#include "tests/comm/connection/connection_fixture.h"

namespace vtx::test {
namespace {

class LifecycleTest : public ConnectionTest {
 protected:
  ConnHandle connectAnew() { return connect(server, {.flags = CONNECT_NEVER_REUSE}); }

  void poolIdleConnections(int count) {
    for (int made = 0; made < count; ++made) release(connectAnew());
  }

  static ConnTableInfo tableInfo() {
    ConnTableInfo info{};
    EXPECT_EQ(NCConnTableInfo(&info), 0);
    return info;
  }

  size_t destroys() const { return server.requests(WrqType::Destroy).size(); }

  WrqServer server;
};

TEST_F(LifecycleTest, NegotiatesPacketSizeAndSigning) {
  const struct {
    TransportType transport;
    uint8_t serverOptions;
    uint16_t serverSize;
    size_t rounds;
    uint32_t flags;
    uint32_t packetSize;
    uint32_t usableSize;
  } cases[] = {
      {TRANSPORT_TCP, 0x00, 300, 1, 0, 64512, 64488},
      {TRANSPORT_TCP, 0x02, 300, 2, CONN_SIGNING, 64512, 64480},
      {TRANSPORT_UDP, 0x00, 1400, 1, CONN_BASIC_DATAGRAMS, 1400, 1376},
      {TRANSPORT_UDP, 0x01, 1400, 2, 0, 1400, 1376},
      {TRANSPORT_UDP, 0x02, 300, 2, CONN_SIGNING | CONN_BASIC_DATAGRAMS, 546, 514},
      {TRANSPORT_UDP, 0x10, 547, 1, CONN_BASIC_DATAGRAMS, 547, 523},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    const WrqServer peer{{.negotiationFlags = row.serverOptions, .packetSize = row.serverSize}};
    const ConnHandle handle = connect(peer, {row.transport, CONNECT_NEVER_REUSE});
    EXPECT_EQ(peer.requests(WrqType::Request).size(), row.rounds);
    EXPECT_EQ(peer.lastRequest().payload.at(2), row.serverOptions & 0x0F);
    EXPECT_EQ(NCConnectionMaxPacketSize(handle), row.packetSize);

    int32_t number = 0;
    uint32_t flags = 0;
    uint32_t usable = 0;
    EXPECT_EQ(NCGetConnectionInfo(handle, &number, nullptr, &flags, &usable), 0);
    EXPECT_EQ(number, peer.lastRequest().connection);
    EXPECT_EQ(flags, row.flags);
    EXPECT_EQ(usable, row.usableSize);
    EXPECT_EQ(fcntl(record(handle).socket.get(), F_GETFD), FD_CLOEXEC);
  }
}

TEST_F(LifecycleTest, RefusesAddressesThatItCannotOpen) {
  const Bytes address(65);
  CONNECTION* connection = nullptr;
  for (const auto& [type, length] : {std::pair{TRANSPORT_UDP6, 18},
                                     {TRANSPORT_IPX, 12},
                                     {TRANSPORT_TCP, 65},
                                     {TRANSPORT_TCP6, 6}}) {
    EXPECT_EQ(ConnStart(0, type, length, address.data(), &connection), ERR_INVALID_TRANSPORT);
    ConnHandle handle = 0;
    EXPECT_EQ(NCConnect(module(), 0, kNoIdentity, type, length, address.data(), &handle),
              ERR_INVALID_TRANSPORT);
    EXPECT_EQ(handle, VTX_NO_HANDLE);
  }
  EXPECT_EQ(tryConnect(server, {.module = nullptr}), ERR_INVALID_TASK);
}

TEST_F(LifecycleTest, FailedStartLeavesNothingOpenAndIsCounted) {
  const Wish wish{.flags = CONNECT_DESPITE_BAD_ADDRESS};
  for (const size_t packet : {1, 2}) {
    server.faultAt(packet, [](WrqConnection& connection, auto&&...) {
      connection.send(connection.packet(WrqType::Reply, {.completion = 0x96}));
    });
    EXPECT_EQ(tryConnect(server, wish), -0x96);
  }
  EXPECT_EQ(destroys(), 0U);

  // Only a server whose create reply is no frame may hold a connection that it must be told of.
  server.faultNext(faults::corrupt(0));
  EXPECT_EQ(tryConnect(server, wish), ERR_TRANSPORT_FAILURE);
  EXPECT_TRUE(eventually([&] { return destroys() == 1; }));

  server.stop();
  EXPECT_EQ(tryConnect(server, wish), ECONNREFUSED);
  EXPECT_EQ(tableInfo().openSockets, 0U);

  NCInteractionInfo info{};
  uint32_t count = 1;
  NCGetInteractionInfo(&info, &count);
  EXPECT_EQ(info.failures, 4U);
}

TEST_F(LifecycleTest, UnreachableAddressGoesIntoTheBadAddressCache) {
  VTX_REQUIRE_NAMESPACE();
  const Bytes address = hex("020c c0000201");
  ConnHandle handle = 0;
  for (const int32_t expected : {int32_t{ENETUNREACH}, int32_t{ERR_TRANSPORT_FAILURE}}) {
    EXPECT_EQ(NCConnect(module(), 0, kNoIdentity, TRANSPORT_TCP, 6, address.data(), &handle),
              expected);
  }
}

TEST_F(LifecycleTest, EndAsksASilentServerOnlyOnce) {
  const ConnHandle handle = connect(server, {TRANSPORT_UDP});
  server.faultAlways(faults::drop());
  NCDisconnect(handle, kNoIdentity, true);
  EXPECT_EQ(destroys(), 1U);
  EXPECT_EQ(openConnections(TRANSPORT_UDP), 0);
}

TEST_F(LifecycleTest, AtTheLimitTheLongestIdleConnectionMakesRoom) {
  ASSERT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_MAX_CONNECTIONS, 3), 0);
  const ConnHandle handles[] = {connectAnew(), connectAnew(), connectAnew()};
  const WrqServer other;
  EXPECT_EQ(tryConnect(other), ERR_INSUFFICIENT_SOCKETS);

  secondsUp += 40;
  EXPECT_TRUE(echoes(handles[2]));
  const int32_t oldest = record(handles[1]).serverNumber;
  release(handles[1]);
  release(handles[2]);

  const ConnHandle recycled = connect(other);
  EXPECT_EQ(server.lastRequest().type, WrqType::Destroy);
  EXPECT_EQ(server.lastRequest().connection, oldest);
  EXPECT_EQ(ask(recycled, pattern(5000), 5000).payload, pattern(5000));
  EXPECT_EQ(other.lastRequest().function, kFunction);

  const ConnTableInfo info = tableInfo();
  EXPECT_THAT((std::array{info.openConnections, info.openSockets, info.recycled, info.refused,
                          info.averageRecycleIdle}),
              testing::ElementsAre(3, 3, 1, 1, 40));
}

TEST_F(LifecycleTest, CacheNearItsLimitIsReduced) {
  const ConnHandle held = connectAnew();
  poolIdleConnections(39);
  ASSERT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_MAX_CONNECTIONS, 25), 0);
  for (const int32_t left : {25, 15, 15}) {
    ConnReduceCache(TRANSPORT_TCP);
    EXPECT_EQ(openConnections(), left);
  }
  EXPECT_TRUE(echoes(held));
}

TEST_F(LifecycleTest, ReductionThatEndsEveryIdleConnectionIsRoomEnough) {
  ASSERT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_MAX_CONNECTIONS, 10), 0);
  poolIdleConnections(10);
  EXPECT_TRUE(echoes(connectAnew()));
  EXPECT_EQ(openConnections(), 1);
}

TEST_F(LifecycleTest, StopClosesConnectionsWithoutAWordAndInvalidatesHandles) {
  const ConnHandle handle = connectAnew();
  poolIdleConnections(1);
  NCExit();
  EXPECT_TRUE(eventually([&] { return server.openConnections() == 0; }));
  EXPECT_EQ(destroys(), 0U);

  ConnHandle none = 0;
  EXPECT_EQ(ask(handle).result, ERR_INVALID_CONN_HANDLE);
  EXPECT_NE(tryConnect(server), 0);
  EXPECT_NE(NCAllocLocalOnlyConn(7, module(), CONN_LOCAL, kNoIdentity, &none), 0);
  EXPECT_EQ(tableInfo().tableSize, 0U);

  restart();
  EXPECT_TRUE(echoes(connect(server)));
}

TEST_F(LifecycleTest, SurvivesEachFailingAllocation) {
  NCExit();
  // Held open, or each setting would be worth a reading of the whole configuration.
  ASSERT_EQ(CfgInit(module(), 0), 0);
  const ScopeExit closeConfiguration{CfgExit};
  const ptrdiff_t blocks = liveBlocks();
  for (size_t successes = 0;; ++successes) {
    const FailingAllocation failure{successes};
    ConnHandle handle = VTX_NO_HANDLE;
    int32_t result = NCInit(module());
    if (result == 0) result = tryConnect(server, {}, &handle);
    EXPECT_TRUE(result == 0 ? echoes(handle) : failure.happened());
    NCExit();
    ASSERT_EQ(liveBlocks(), blocks) << successes;
    if (!failure.happened()) break;
  }
}

// The child's verdict is its exit status.
template <class Child>
bool succeedsInChild(Child child) {
  const pid_t process = fork();
  if (process == 0) _exit(child() ? 0 : 1);
  int status = -1;
  return waitpid(process, &status, 0) == process && status == 0;
}

TEST_F(LifecycleTest, ForkedChildLeavesTheConnectionsToItsParent) {
  // Unlike others, a local connection would be destroyed by a stop.
  const ConnHandle handle = connect(server, {.flags = CONN_LOCAL});
  EXPECT_EQ(NCCheckFork(), 0);
  server.onEachConnection([](WrqConnection&) {});

  EXPECT_TRUE(
      succeedsInChild([&] { return NCCheckFork() == 1 && broken(handle) && NCCheckFork() == 0; }));
  EXPECT_TRUE(succeedsInChild([] {
    NCExit();
    return true;
  }));
  EXPECT_EQ(NCCheckFork(), 0);
  EXPECT_TRUE(echoes(handle));
  NCExit();
  EXPECT_EQ(destroys(), 1U);
}

}  // namespace
}  // namespace vtx::test
