// How many connections and sockets are open, and the limit on them. Every call takes NCMiscSem,
// and every type is below kTransportCount.
#pragma once

#include "comm/transport/parameters.h"

namespace vtx {

// Over all transports.
struct SocketCounters {
  uint32_t openConnections;
  uint32_t openSockets;
  uint32_t recycled;            // idle connections ended to make room for a new one
  uint32_t refused;             // opens for which there was no room
  uint32_t averageRecycleIdle;  // seconds
};

SocketCounters socketCounters();

// Forgets the recycled and refused connections of an earlier start.
void resetSocketCounters();

// Gives a connection that is about to open the parameters of its transport, or
// ERR_INSUFFICIENT_SOCKETS when the transport is at its limit.
[[nodiscard]] int32_t _ConnOpenSetup(TransportType type, TransportParameters& parameters);

// Count and trace one connection more or less, with its sockets.
void _ConnIncConnection(TransportType type, uint32_t sockets);
void _ConnDecConnection(TransportType type, uint32_t sockets);

void countRefusal();
void countRecycle(uint32_t idleSeconds);

// How many idle connections to end now that a transport has run short of sockets; 0 while it is
// well below its limit. A transport without a limit gets one, for good.
uint32_t surplusConnections(TransportType type);

}  // namespace vtx
