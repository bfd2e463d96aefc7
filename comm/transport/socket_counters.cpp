/*
 * Counts open connections and sockets per transport, and recycled and refused connections over all
 * of them. An opening connection gets its parameters from _ConnOpenSetup, which only checks the
 * limit; the count changes in _ConnIncConnection and _ConnDecConnection, which must be called in
 * pairs with the same number of sockets.
 */
#include "comm/transport/socket_counters.h"

#include <algorithm>

#include "comm/transport/address_types.h"
#include "dsutil/error.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

// The average idle time gives a new sample at least the weight of one in this many.
constexpr uint32_t kAverageSpan = 100;

// A transport this close to its limit sheds this many connections, or up to twice as many.
constexpr uint32_t kReduction = 10;

// Under NCMiscSem. The open connections and sockets are counted per transport instead.
constinit SocketCounters history{};

void countOpen(const char* action, TransportType type, int32_t connections, int32_t sockets) {
  const Lock lock{NCMiscSem};
  TransportParameters& transport = transportParameters(type);
  transport[PARM_OPEN_CONNECTIONS] += connections;
  transport[PARM_OPEN_SOCKETS] += sockets;
  trace(TAG_CONN, TraceLevel::Detail, "%s: %s - open conns: %u, open sockets: %u", action,
        AddrTypeStr(type), transport[PARM_OPEN_CONNECTIONS], transport[PARM_OPEN_SOCKETS]);
}

}  // namespace

SocketCounters socketCounters() {
  const Lock lock{NCMiscSem};
  // The two open counts in history stay 0, so the sums below start from nothing.
  SocketCounters counters = history;
  for (TransportType type = 0; type < kTransportCount; ++type) {
    counters.openConnections += transportParameters(type)[PARM_OPEN_CONNECTIONS];
    counters.openSockets += transportParameters(type)[PARM_OPEN_SOCKETS];
  }
  return counters;
}

void resetSocketCounters() {
  const Lock lock{NCMiscSem};
  history = {};
}

int32_t _ConnOpenSetup(TransportType type, TransportParameters& parameters) {
  const Lock lock{NCMiscSem};
  const TransportParameters& transport = transportParameters(type);
  const int32_t limit = transport[PARM_MAX_CONNECTIONS];
  // A negative limit means none, and a limit of 0 refuses every connection.
  if (limit >= 0 && transport[PARM_OPEN_CONNECTIONS] >= limit)
    return DSMakeError(ERR_INSUFFICIENT_SOCKETS);
  parameters = transport;
  return 0;
}

void _ConnIncConnection(TransportType type, uint32_t sockets) {
  countOpen("ConnOpen", type, 1, static_cast<int32_t>(sockets));
}

void _ConnDecConnection(TransportType type, uint32_t sockets) {
  countOpen("ConnClose", type, -1, -static_cast<int32_t>(sockets));
}

void countRefusal() {
  const Lock lock{NCMiscSem};
  ++history.refused;
}

void countRecycle(uint32_t idleSeconds) {
  const Lock lock{NCMiscSem};
  // A plain mean for the first 100 samples: 10 and then 20 give 15. After that each sample weighs
  // one in 100, so 250 moves an average of 50 to 52. The lower bound avoids a division by 0 should
  // the counter wrap, and 64 bits keep the product from overflowing.
  const uint64_t span = std::clamp(++history.recycled, 1U, kAverageSpan);
  history.averageRecycleIdle =
      static_cast<uint32_t>((idleSeconds + (span - 1) * history.averageRecycleIdle) / span);
}

uint32_t surplusConnections(TransportType type) {
  const Lock lock{NCMiscSem};
  TransportParameters& transport = transportParameters(type);
  // With 100 connections open, the new limit is 75, and _ConnOpenSetup refuses more until fewer
  // than 75 remain.
  if (transport[PARM_MAX_CONNECTIONS] == kNoConnectionLimit)
    transport[PARM_MAX_CONNECTIONS] = transport[PARM_OPEN_CONNECTIONS] * 3 / 4;

  const uint32_t open = transport[PARM_OPEN_CONNECTIONS];
  const uint32_t limit = transport[PARM_MAX_CONNECTIONS];
  // The first test also keeps the unsigned subtraction from wrapping. With a limit of 100, the
  // result is 0 up to 90 open connections.
  if (limit < kReduction || open <= limit - kReduction) return 0;
  const uint32_t excess = open > limit ? open - limit : 0;
  // With a limit of 100, 91 open connections give 10, 115 give 15, and 120 give 10 again.
  return excess >= kReduction && excess < 2 * kReduction ? excess : kReduction;
}

}  // namespace vtx
