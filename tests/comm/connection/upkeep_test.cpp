// What looks at connections between requests: the checker, expiry, costs and diagnostics.
#include <poll.h>

#include <gmock/gmock.h>

#include "comm/connection/checker.h"
#include "comm/connection/clearing.h"
#include "comm/connection/costs.h"
#include "comm/connection/diagnostics.h"
#include "comm/connection/expiry.h"
#include "comm/statistics/resolve_times.h"
#include "tests/comm/connection/connection_fixture.h"
#include "tests/support/trace_capture.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class UpkeepTest : public ConnectionTest {
 protected:
  ConnHandle connectAnew() { return connect(server, {.flags = CONNECT_NEVER_REUSE}); }

  // Waits until the socket is readable without reading from it, so what arrived is left for the
  // checker or the next request.
  static void awaitInput(ConnHandle handle) {
    pollfd watched{record(handle).socket.get(), POLLIN, 0};
    ASSERT_EQ(poll(&watched, 1, 30'000), 1);
  }

  int32_t cost(TransportType transport = TRANSPORT_TCP) const {
    const Bytes address = server.address(transport);
    int32_t cost = 0;
    EXPECT_EQ(NCGetTransportCost(transport, size32(address), address.data(), &cost), 0);
    return cost;
  }

  WrqServer server;
};

TEST_F(UpkeepTest, CheckerServesWatchdogsAndBroadcastsAndLeavesTheRest) {
  for (const TransportType transport : {TRANSPORT_TCP, TRANSPORT_UDP}) {
    WrqServer peer;
    const ConnHandle handle = connect(peer, {transport});
    Bytes expected;
    // Both watchdogs must be answered although a broadcast notice comes between them, and the
    // notice has to lead to a message request from the client.
    peer.onEachConnection([&](WrqConnection& connection) {
      expected = connection.packet(WrqType::Watchdog, {Bytes{0, 'Y'}});
      connection.sendWatchdog();
      connection.sendBroadcastNotice();
      connection.sendWatchdog();
    });
    EXPECT_TRUE(eventually([&] {
      checkConnections();
      return peer.watchdogAnswers().size() >= 2;
    }));
    EXPECT_THAT(peer.watchdogAnswers(), ElementsAre(expected, expected));
    EXPECT_TRUE(eventually([&] { return peer.lastRequest().function == kWrqMessageServices; }));

    peer.onEachConnection([](WrqConnection& connection) {
      connection.send(connection.packet(WrqType::Reply, {pattern(3)}));
    });
    // The stray reply makes the socket readable. It has to be readable still after a check, which
    // shows that the checker left the reply alone, and the next request then has to skip it.
    awaitInput(handle);
    checkConnections();
    awaitInput(handle);
    EXPECT_TRUE(echoes(handle));
    EXPECT_THAT(peer.violations(), ElementsAre());
    NCDisconnect(handle, kNoIdentity, true);
  }
}

TEST_F(UpkeepTest, CheckerWaitsForTheRestOfAWatchdogFrame) {
  const ConnHandle handle = connect(server);
  // Sends 12 bytes of an 18-byte frame, then the other 6. The second round begins by checking that
  // the first part alone drew no answer.
  for (const auto& [offset, count] : {std::pair{0, 12}, {12, 6}}) {
    EXPECT_THAT(server.watchdogAnswers(), ElementsAre());
    server.onEachConnection([from = offset, size = count](WrqConnection& connection) {
      connection.send(connection.packet(WrqType::Watchdog, {Bytes(2)}).slice(from, size));
    });
    awaitInput(handle);
    checkConnections();
  }
  EXPECT_TRUE(eventually([&] {
    checkConnections();
    return server.watchdogAnswers().size() == 1;
  }));
  EXPECT_TRUE(echoes(handle));
}

TEST_F(UpkeepTest, CheckerThreadEndsTheConnectionsOfAVanishedServerOnceNobodyHoldsThem) {
  checkerPeriodMs = 5;
  restart();
  const ConnHandle held = connectAnew();
  release(connectAnew());
  server.stop();
  // The idle connection disappears by itself, while the broken one stays in the table until its
  // holder releases it.
  EXPECT_TRUE(eventually([&] { return broken(held) && openConnections() == 1; }));
  release(held);
  EXPECT_TRUE(eventually([&] { return openConnections() == 0; }));
  checkerPeriodMs = 60'000;
}

TEST_F(UpkeepTest, IdleConnectionsExpire) {
  const auto workAt = [](uint32_t second) {
    secondsUp = second;
    TPWork item{};
    NCCheckerEventHandler(&item);
    EXPECT_EQ(item.intervalSeconds, 60U);
    return std::array{static_cast<uint32_t>(openConnections()), nextExpiryCheck.load()};
  };
  const ConnHandle held = connectAnew();
  const ConnHandle monitored = connectAnew();
  ASSERT_EQ(NCMonitorConnection(monitored), 0);
  release(monitored);
  release(connectAnew());

  // A check plans the next one 1800 seconds ahead, here 1000 + 1800, unless a connection falls due
  // sooner, like the idle one at 8800. Work before the planned time, as at 2000, changes nothing.
  // Once 8800 has passed the idle connection goes, while the held and the monitored ones stay.
  EXPECT_THAT(workAt(1000), ElementsAre(3, 2800));
  EXPECT_THAT(workAt(2000), ElementsAre(3, 2800));
  EXPECT_THAT(workAt(8799), ElementsAre(3, 8800));
  EXPECT_THAT(workAt(8801), ElementsAre(2, 10601));
  EXPECT_EQ(server.lastRequest().type, WrqType::Destroy);

  // The shorter interval brings the next check forward from 10601. A held connection does not
  // expire; after the use at 9202 and the release it is due at 9202 + 400 = 9602, and at 9603 only
  // the monitored one is left.
  record(held).setExpirationInterval(400);
  EXPECT_THAT(workAt(9202), ElementsAre(2, 9302));
  ASSERT_EQ(NCGetConnectionInfo(held, nullptr, nullptr, nullptr, nullptr), 0);
  release(held);
  EXPECT_THAT(workAt(9303), ElementsAre(2, 9602));
  EXPECT_THAT(workAt(9603), ElementsAre(1, 11403));
}

TEST_F(UpkeepTest, CostFollowsWhatIsKnownOfAnAddress) {
  EXPECT_EQ(cost(), 1350);
  EXPECT_EQ(cost(TRANSPORT_TCP6), 201350);

  const ConnHandle handle = connect(server, {.flags = CONN_PRIVATE});
  // A private connection does not count for the cost of an address: 1350 applies with no
  // connection and 400 with one that can be shared. TCP6 adds 200000 to either.
  EXPECT_EQ(cost(), 1350);
  ASSERT_EQ(NCSetConnectionFlags(handle, 0, CONN_PRIVATE), 0);
  EXPECT_EQ(cost(), 400);

  // Six seconds for 40 bytes is a sample of 900, one of thirty.
  server.setHandler([](auto&&...) { return secondsUp += 6, WrqReply{}; });
  ASSERT_EQ(ask(handle, pattern(17)).result, 0);
  EXPECT_EQ(cost(), 430);
  ASSERT_EQ(NCSetConnectionIdentity(handle, addIdentity().handle), 0);
  ASSERT_EQ(NCSetConnectionAuthentic(handle), 0);
  EXPECT_EQ(cost(), 230);

  NCAddAddrToBAC(TRANSPORT_TCP, 6, server.address().data());
  // A bad address adds 5000000 to whatever else applies: 230 with the authenticated connection,
  // 1350 once that is gone.
  EXPECT_EQ(cost(), 5000230);
  NCClearOutgoingConnections(false);
  EXPECT_EQ(cost(), 5001350);
  ASSERT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_PRIORITY, kTransportOff), 0);
  EXPECT_EQ(cost(), -1);

  int32_t none = 0;
  EXPECT_EQ(NCGetTransportCost(TRANSPORT_TCP6, 6, server.address().data(), &none),
            ERR_INVALID_PARAMETER);
}

TEST_F(UpkeepTest, FixedCostHoldsUntilThereIsAConnection) {
  // The file takes effect with the restart. Its port 0 also covers the port that the server really
  // has.
  config.writeConfigFile("refaddrcost.vtx", "tcp:127.0.0.1:0 25\n");
  restart();
  EXPECT_EQ(cost(), 25);
  connect(server);
  EXPECT_EQ(cost(), 400);
}

TEST_F(UpkeepTest, ResolveTimesCountEvenOnAPrivateConnection) {
  const ConnHandle handle = connect(server, {.flags = CONN_PRIVATE});
  ResolveTimes* times = NCGetResolveTimer(handle);
  ASSERT_EQ(NCGetResolveTimer(handle), times);
  // Asking for the times twice must not count the connection twice.
  EXPECT_EQ(times->connections, 1U);
  times->tripTimes[0] = 10;

  NCSetARCValue(ARC_MODE_ON, ARC_MODE);
  // With ARC on, the measured time counts even for the private connection; making it shareable
  // lowers the cost by 200, from 640 to 440.
  EXPECT_EQ(cost(), 640);
  ASSERT_EQ(NCSetConnectionFlags(handle, 0, CONN_PRIVATE), 0);
  EXPECT_EQ(cost(), 440);
  NCSetARCValue(ARC_MODE_OFF, ARC_MODE);
}

TEST_F(UpkeepTest, ListsTheAddressesOfUsableConnections) {
  connect(server, {TRANSPORT_UDP});
  NCClearOutgoingConnections(false);
  ASSERT_EQ(NCSetConnectionAuthentic(connect(server, {.identity = addIdentity().index})), 0);
  connectAnew();
  connect(server, {TRANSPORT_TCP6});

  NCADDRESS buffer[8];
  uint32_t needed = 0;
  uint32_t count = 0;
  ASSERT_EQ(NCGetConnectedAddresses(sizeof buffer, &needed, &count, buffer), 0);
  // Two of the three usable connections go to the same TCP address, which is listed once. The tags
  // are costs: 400 - 200 for the authenticated connection, and 200000 + 400 for TCP6.
  ASSERT_EQ(count, 2U);
  EXPECT_EQ(needed, 2 * sizeof(NCADDRESS) + 6 + 18);
  EXPECT_THAT((std::array{buffer[0].tag, buffer[1].tag}), ElementsAre(200, 200400));
  EXPECT_EQ(Bytes(buffer[1].data, buffer[1].length), server.address(TRANSPORT_TCP6));
}

TEST_F(UpkeepTest, DescribesEachConnectionToACallback) {
  connectAnew();
  const ConnHandle handle = connect(server, {TRANSPORT_TCP6});
  connect(server, {.transport = TRANSPORT_TCP6, .module = module(2)});
  connect(server, {.transport = TRANSPORT_TCP6, .module = module(2)});
  release(handle);
  connectAnew();

  // Module 1 has released its use, leaving module 2 with two uses of entry 1. The thread started
  // below is joined inside the callback, so the test would hang if the table stayed locked during
  // it. The ports at the start of the addresses differ and are left out of the comparison.
  const auto inspect = [](const ConnInfoRecord* info, void* user) {
    const Bytes address = static_cast<WrqServer*>(user)->address(TRANSPORT_TCP6);
    EXPECT_EQ(info->entry, 1);
    EXPECT_EQ(info->serverNumber, 0x0103);
    EXPECT_EQ(Bytes(info->address, info->addressLength), address);
    EXPECT_EQ(Bytes(info->localAddress, info->localAddressLength).slice(2), address.slice(2));
    EXPECT_NEAR(info->lastAccess, TMTime(), 30);
    EXPECT_THAT((std::array{info->requestsSent, info->repliesReceived, info->requestBytes,
                            info->moduleCount, info->useCounts[0]}),
                ElementsAre(2, 2, 49, 1, 2));
    EXPECT_EQ(info->modules[0], module(2));
    // Another thread gets at the table meanwhile.
    std::jthread{NCClearOutgoingConnections, false}.join();
    return 7;
  };
  EXPECT_EQ(NCConnectionInfoToCB(inspect, &server, 1), 7);

  // An entry of -1 visits the whole table. The clearing done in inspect made the connections
  // unusable, but their holders keep them there, so there are still 3.
  int visits = 0;
  const auto count = [](auto, void* user) { return ++*static_cast<int*>(user), 0; };
  EXPECT_EQ(NCConnectionInfoToCB(count, &visits, -1), 0);
  EXPECT_EQ(visits, 3);
}

TEST_F(UpkeepTest, DisplaysTheTable) {
  connect(server, {.module = module(0xAB)});
  // Shows up as the 9 in both layouts of the row.
  secondsUp += 9;
  const TraceCapture trace;
  NCDisplayConnTable(true);
  NCDisplayConnTable(false);
  const std::string address = "tcp:127.0.0.1:" + std::to_string(server.port());
  for (const std::string& line : std::vector<std::string>{
           ",     0,   258,TCP:" + address + ",00000000,ffffffff,    1,      0, 64512,130,9,1000",
           "     0    258 " + address + " 00000000 ffffffff     1       0  64512 130 9 1000",
           "Task 0, id 000000ab",
           ",    31,IDLE",
           "Total   :    32  Active    :     1  Idle:    31  Maximum  :    -1",
           "TCP: Max Open:    -1  Total Open:     1  Total Sockets:     1",
       }) {
    EXPECT_THAT(trace.text(), HasSubstr(line));
  }
}

}  // namespace
}  // namespace vtx::test
