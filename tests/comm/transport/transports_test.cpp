#include <gmock/gmock.h>

#include "comm/transport/parameters.h"
#include "tests/comm/tables_fixture.h"

namespace vtx::test {
namespace {

using testing::ElementsAre;
using Transports = TablesTest;

TransportParameters valuesOf(TransportType type) {
  TransportParameters values;
  for (TransParm index = 0; index < values.size(); ++index)
    values[index] = NCGetTransportParm(type, index);
  return values;
}

std::vector<TransportType> enabledTypes(uint32_t room, int32_t expectedResult = 0) {
  std::vector<TransportType> types(room);
  uint32_t count = 99;
  EXPECT_EQ(NCGetTransportTypes(room, &count, types.data()), expectedResult);
  types.resize(count);
  return types;
}

TEST_F(Transports, StartWithTheirDefaults) {
  EXPECT_THAT(valuesOf(TRANSPORT_TCP6),
              ElementsAre(1, 1, 1, -1, 0, 0, 0, 0, 3, 20, 1, 7200, 30000, 60000, 256, 480));
  EXPECT_THAT(valuesOf(TRANSPORT_UDP),
              ElementsAre(1, 0, -1, -1, 0, 0, 0, 0, 3, 20, 1, 7200, 30000, 60000, 256, 0));

  restartWith("v2k.kpa.wrq-retries", "4");
  EXPECT_EQ(NCGetTransportParm(TRANSPORT_TCP, PARM_RETRIES), 4);
  restartWith("v2k.kpa.wrq-retries", "0");
  EXPECT_GT(NCGetTransportParm(TRANSPORT_TCP, PARM_RETRIES), 0);
}

TEST_F(Transports, SettersCorrectValuesOutOfRange) {
  constexpr int32_t kOwn = 1500;  // the transport's value while the connection's setter runs
  const struct {
    TransportType type;
    TransParm index;
    int32_t given, forTransport, forConnection;
  } cases[] = {
      {TRANSPORT_TCP, 6, -7, 1, 1},
      {TRANSPORT_TCP, 6, 0, 0, 0},
      {TRANSPORT_TCP, 7, INT32_MIN, INT32_MIN, INT32_MIN},
      {TRANSPORT_TCP, 8, 0, 3, 20},
      {TRANSPORT_TCP, 8, 25, 20, 20},
      {TRANSPORT_TCP, 10, 60, 60, 60},
      {TRANSPORT_TCP6, 10, 61, 240, 240},
      {TRANSPORT_UDP, 10, 31, 30, 30},
      {TRANSPORT_TCP, 11, 1199, 7200, 1199},
      {TRANSPORT_TCP, 11, 86401, 7200, 86401},
      {TRANSPORT_TCP, 12, -1, 1000, -1},
      {TRANSPORT_TCP, 13, 999, 1000, kOwn},
      {TRANSPORT_TCP, 13, 60001, 60001, kOwn},
      {TRANSPORT_TCP, 14, 19, 256, 19},
      {TRANSPORT_TCP, 14, 2001, 256, 2001},
      {TRANSPORT_UDP, 15, 19, 20, 20},
  };
  for (const auto& [type, index, given, forTransport, forConnection] : cases) {
    SCOPED_TRACE(testing::Message() << index << " = " << given);
    TransportParameters connection{};
    ASSERT_EQ(NCSetTransportParm(type, index, kOwn), 0);
    ASSERT_EQ(setConnectionParameter(connection, type, index, given), 0);
    EXPECT_EQ(connection[index], forConnection);
    ASSERT_EQ(NCSetTransportParm(type, index, given), 0);
    EXPECT_EQ(NCGetTransportParm(type, index), forTransport);
  }
}

TEST_F(Transports, AreSetAndRestoredSinglyOrAllAtOnce) {
  ASSERT_EQ(NCSetTransportParm(TRANSPORT_ALL, PARM_HOST_INTERVAL, 33), 0);
  ASSERT_EQ(NCSetDefaultTransportParm(TRANSPORT_TCP, PARM_HOST_INTERVAL), 0);
  EXPECT_EQ(NCGetTransportParm(TRANSPORT_TCP, PARM_HOST_INTERVAL), 480);
  EXPECT_EQ(NCGetTransportParm(TRANSPORT_DNS, PARM_HOST_INTERVAL), 33);

  ASSERT_EQ(NCSetDefaultTransportParm(TRANSPORT_ALL, PARM_HOST_INTERVAL), 0);
  EXPECT_EQ(NCGetTransportParm(TRANSPORT_TCP6, PARM_HOST_INTERVAL), 480);
  EXPECT_EQ(NCGetTransportParm(TRANSPORT_DNS, PARM_HOST_INTERVAL), 0);
}

TEST_F(Transports, RefuseBadIndexesAndAreInertWhileStopped) {
  TransportParameters connection{};
  for (const TransParm index : {PARM_OPEN_CONNECTIONS, PARM_OPEN_SOCKETS, PARM_COUNT}) {
    EXPECT_EQ(NCSetTransportParm(TRANSPORT_TCP, index, 1), ERR_INVALID_REQUEST);
    EXPECT_EQ(NCSetDefaultTransportParm(TRANSPORT_TCP, index), ERR_INVALID_REQUEST);
    EXPECT_EQ(setConnectionParameter(connection, TRANSPORT_TCP, index, 1), ERR_INVALID_REQUEST);
  }
  EXPECT_EQ(NCSetTransportParm(TRANSPORT_ALL + 1, PARM_KNOWN, 1), ERR_INVALID_REQUEST);
  EXPECT_EQ(NCGetTransportParm(TRANSPORT_ALL, PARM_KNOWN), 0);

  stop();
  EXPECT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_RETRIES, 9), 0);
  EXPECT_EQ(NCRefreshProtocolList(), 0);
  EXPECT_EQ(valuesOf(TRANSPORT_TCP), TransportParameters{});
}

TEST_F(Transports, IncludeDatagramsOnlyWhenConfigured) {
  bool known = false;
  EXPECT_THAT(enabledTypes(3), ElementsAre(TRANSPORT_TCP, TRANSPORT_TCP6));
  EXPECT_FALSE(ProtocolSupported(TRANSPORT_UDP, &known));
  EXPECT_TRUE(known);
  EXPECT_FALSE(ProtocolSupported(TRANSPORT_ALL, &known));
  EXPECT_FALSE(known);

  restartWith("v2k.base.dclient.use-udp", "1");
  std::vector<int32_t> priorities;
  for (const TransportType type : {8, 9, 10, 11, 0, 15})
    priorities.push_back(TransportPriority(type));
  EXPECT_THAT(priorities, ElementsAre(1, 0, 3, 2, -1, -1));
  EXPECT_THAT(enabledTypes(2, ERR_INSUFFICIENT_BUFFER), ElementsAre(TRANSPORT_UDP));
  EXPECT_THAT(enabledTypes(0, ERR_INSUFFICIENT_BUFFER), ElementsAre());

  ASSERT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_KNOWN, 0), 0);
  EXPECT_THAT(enabledTypes(15), ElementsAre(TRANSPORT_UDP, TRANSPORT_UDP6, TRANSPORT_TCP6));
}

TEST_F(Transports, CountSocketsAgainstTheirLimit) {
  TransportParameters connection{};
  ASSERT_EQ(NCSetTransportParm(TRANSPORT_TCP, PARM_MAX_CONNECTIONS, 1), 0);
  _ConnIncConnection(TRANSPORT_UDP, 3);
  _ConnIncConnection(TRANSPORT_TCP, 1);
  EXPECT_EQ(_ConnOpenSetup(TRANSPORT_TCP, connection), ERR_INSUFFICIENT_SOCKETS);
  EXPECT_EQ(_ConnOpenSetup(TRANSPORT_UDP, connection), 0);
  countRefusal();
  for (const uint32_t idle : {10, 20, 60}) countRecycle(idle);
  EXPECT_THAT(socketCounters(), testing::FieldsAre(2, 4, 3, 1, 30));

  _ConnDecConnection(TRANSPORT_TCP, 1);
  EXPECT_EQ(_ConnOpenSetup(TRANSPORT_TCP, connection), 0);
  EXPECT_EQ(connection, valuesOf(TRANSPORT_TCP));
}

TEST_F(Transports, ShedConnectionsNearTheirLimit) {
  const struct {
    int32_t limit, open;
    uint32_t surplus;
  } cases[] = {{100, 90, 0},   {100, 91, 10}, {100, 105, 10}, {100, 119, 19},
               {100, 120, 10}, {9, 50, 0},    {-1, 60, 15}};
  for (const auto& [limit, open, surplus] : cases) {
    transportParameters(TRANSPORT_TCP)[PARM_MAX_CONNECTIONS] = limit;
    transportParameters(TRANSPORT_TCP)[PARM_OPEN_CONNECTIONS] = open;
    EXPECT_EQ(surplusConnections(TRANSPORT_TCP), surplus) << open << " of " << limit;
  }
  EXPECT_EQ(NCGetTransportParm(TRANSPORT_TCP, PARM_MAX_CONNECTIONS), 45);
}

using CostFile = TablesTest;

TEST_F(CostFile, GivesTheCostOfTheFirstMatchingLine) {
  const auto padded = [](std::string line, size_t length) {
    return line.insert(0, length - line.size(), ' ') + "\n";
  };
  config.writeConfigFile("refaddrcost.vtx",
                         "# tcp:10.0.0.1 1\n\n10.0.0.1 2\nTCP:10.0.0.1 3\nudp:10.0.0.1 4\n"
                         " \ttcp:10.0.0.1 25 # site: north\n"
                         "tcp:10.0.0.1 5\ntcp:10.0.0.2:600\t26\r\ntcp:10.0.0.2:0 27\n"
                         "tcp6:[fe80::1] 28\ntcp6:[fe80::1]:600 29\n" +
                             padded("tcp:10.0.0.3 30", 127) + padded("tcp:10.0.0.4 31", 128) +
                             std::string(127, '#') + "tcp:10.0.0.5 32\ntcp:10.0.0.6 33");
  SetAddrRefCost();

  const struct {
    TransportType type;
    const char* address;
    int32_t cost;
  } cases[] = {
      {TRANSPORT_TCP, "020c 0a000001", 25},
      {TRANSPORT_TCP, "0258 0a000001", 0},
      {TRANSPORT_UDP, "020c 0a000001", 0},
      {TRANSPORT_TCP, "020c 0a00000a", 0},
      {TRANSPORT_TCP, "0258 0a000002", 26},
      {TRANSPORT_TCP, "0001 0a000002", 27},
      {TRANSPORT_TCP6, "020c fe800000 00000000 00000000 00000001", 28},
      {TRANSPORT_TCP6, "0258 fe800000 00000000 00000000 00000001", 29},
      {TRANSPORT_TCP, "020c 0a000003", 30},
      {TRANSPORT_TCP, "020c 0a000004", 0},
      {TRANSPORT_TCP, "020c 0a000005", 0},
      {TRANSPORT_TCP, "020c 0a000006", 33},
  };
  for (const auto& [type, address, cost] : cases)
    EXPECT_EQ(AddrForCost(type, hex(address).data()), cost) << address;
}

TEST_F(CostFile, IsReadOncePerStart) {
  SetAddrRefCost();
  for (const char* contents : {"tcp:10.0.0.1 1", "tcp:10.0.0.1 2"}) {
    config.writeConfigFile("refaddrcost.vtx", contents);
    SetAddrRefCost();
    EXPECT_EQ(AddrForCost(TRANSPORT_TCP, server(1).data()), 1);
  }
  freeAddressCosts();
  SetAddrRefCost();
  EXPECT_EQ(AddrForCost(TRANSPORT_TCP, server(1).data()), 2);
}

}  // namespace
}  // namespace vtx::test
