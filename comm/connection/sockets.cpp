/*
 * Opens, connects, recycles and closes the sockets of connections while keeping the count for each
 * transport. openTransport first tries for a place within the limit; if there is none, ConnRecycle
 * frees one by ending idle connections from the pool. Streams are then connected, while datagram
 * sockets are ready once bound. NCMiscSem guards the limit and the settings, and NCConnSem guards
 * the search for idle connections.
 */
#include "comm/connection/sockets.h"

#include <fcntl.h>
#include <netinet/tcp.h>

#include "comm/connection/clearing.h"
#include "comm/connection/connection_trace.h"
#include "comm/connection/negotiation.h"
#include "comm/connection/table.h"
#include "comm/ncbsock/socket_error.h"
#include "comm/transport/socket_counters.h"
#include "config/host/descriptor_wait.h"
#include "dsutil/time/clock.h"

namespace vtx {
namespace {

constexpr uint32_t kStreamPacketSize = 64512;
constexpr uint32_t kStreamRoundTripMs = 5000;
constexpr uint32_t kDatagramRoundTripMs = 750;
constexpr uint32_t kConnectSeconds = 30;

// The lock keeps two threads from taking the last place.
int32_t openWithinLimit(CONNECTION& connection) {
  // openSocket takes NCMiscSem again inside this hold, so the lock has to be recursive. The count
  // goes up in there, before another thread can check the limit.
  const Lock lock{NCMiscSem};
  TransportParameters parameters;
  VTX_TRY(_ConnOpenSetup(connection.type, parameters));
  return openSocket(connection);
}

void tuneStream(const CONNECTION& connection) {
  decltype(connection.addressBytes) local;
  if (connection.readLocalAddress(local)) {
    traceConnection("Client Address %*.*a",
                    AddressView{connection.type, {local.data(), GetAddrSize(connection.type)}});
  } else {
    traceConnection("Getting client Address failed");
  }

  const int on = 1;
  // Without Nagle's delay, a small request goes out at once instead of waiting for earlier data to
  // be acknowledged. A failure is only traced, as the connection works without it.
  if (setsockopt(connection.socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    traceConnection("Inconn %d - error setting tcp nodelay %e.", connection.serverNumber,
                    SocketToDSError(errno));
  }
}

int32_t connectStream(CONNECTION& connection) {
  const int socket = connection.socket.get();
  const int mode = fcntl(socket, F_GETFL);
  // In non-blocking mode connect returns at once, so the wait below can be limited to
  // kConnectSeconds.
  if (mode < 0 || fcntl(socket, F_SETFL, mode | O_NONBLOCK) != 0) return SocketToDSError(errno);

  if (connect(socket, &connection.server.any, sizeof connection.server) != 0) {
    // An interrupted connect carries on in the background, just like one in progress, so both go
    // on to the wait.
    if (errno != EINPROGRESS && errno != EINTR) {
      const int32_t error = SocketToDSError(errno);
      traceConnection("Inconn %d - connection error %e.", connection.serverNumber, error);
      NCAddConnAddressToBAC(&connection);
      return error;
    }
    VTX_TRY(SocketToDSError(wait_for_connect(socket, kConnectSeconds)));
  }
  // Puts back the mode that was saved before connecting.
  fcntl(socket, F_SETFL, mode);
  tuneStream(connection);
  return 0;
}

enum class Pick { Last, LongestIdle };

// Takes a connection that nobody holds or works on out of the table; null when there is none.
ConnectionRef takeIdle(TransportType type, Pick pick) {
  // The test and the removal share one hold of the lock, so nobody can get hold of the chosen
  // connection in between.
  const Lock lock{NCConnSem};
  int32_t chosen = -1;
  for (int32_t index = tableSize() - 1; index >= 0; --index) {
    const CONNECTION* candidate = connectionAt(index);
    if (candidate == nullptr || candidate->type != type || candidate->holders.held()) continue;
    // The table has one reference of its own; a second means that some thread has pinned the
    // connection.
    if (candidate->references > 1) continue;
    // The scan runs from the highest index down. If indexes 5, 3 and 1 are idle with lastAccess
    // 90, 40 and 70, LongestIdle ends with 3, while Last stops at 5. On a tie the higher index
    // stays.
    if (chosen < 0 || candidate->lastAccess < connectionAt(chosen)->lastAccess) chosen = index;
    if (pick == Pick::Last) break;
  }
  return chosen < 0 ? nullptr : removeConnection(chosen);
}

}  // namespace

int32_t openSocket(CONNECTION& connection) {
  const bool stream = connection.isStream();
  const sa_family_t family = AddrTypeToAF(connection.type);
  // The descriptor is owned from the start, so the early returns below close it.
  FileDescriptor socket{::socket(family, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0)};
  if (!socket) return SocketToDSError(errno);

  OVP_AddrBuf_t anyPort{};
  anyPort.any.sa_family = family;
  // The zero port lets the system choose one. A stream gets its local port when it connects.
  if (!stream && bind(socket.get(), &anyPort.any, sizeof anyPort) != 0) {
    return SocketToDSError(errno);
  }

  connection.socket = std::move(socket);
  connection.maxPacketSize = stream ? kStreamPacketSize : kSmallestPacketSize;
  connection.baseRoundTripMs = stream ? kStreamRoundTripMs : kDatagramRoundTripMs;
  const Lock lock{NCMiscSem};
  std::ranges::copy(transportParameters(connection.type), connection.parameters.begin());
  // Counted only when nothing can fail any more; ConnClose takes it back.
  _ConnIncConnection(connection.type, 1);
  return 0;
}

int32_t openTransport(CONNECTION& connection) {
  int32_t result = openWithinLimit(connection);
  // Only a full transport leads to recycling; other errors go straight back to the caller.
  if (result == ERR_INSUFFICIENT_SOCKETS) result = ConnRecycle(&connection);
  return result == 0 && connection.isStream() ? connectStream(connection) : result;
}

}  // namespace vtx

using namespace vtx;

void ConnClose(CONNECTION* connection) {
  // A second call finds no socket and returns, so each socket is counted down once.
  if (!connection->socket) return;
  connection->socket.reset();
  _ConnDecConnection(connection->type, 1);
}

int32_t ConnRecycle(CONNECTION* connection) {
  ConnReduceCache(connection->type);
  // If the transport is full at 10, openSocket below raises the count to 11, and it falls back to
  // 10 when `idle` is dropped on return.
  ConnectionRef idle = takeIdle(connection->type, Pick::LongestIdle);
  if (!idle) {
    // The reduction may have ended them all, and so made room.
    const int32_t result = openWithinLimit(*connection);
    if (result == ERR_INSUFFICIENT_SOCKETS) countRefusal();
    return result;
  }

  const uint32_t idleSeconds = TMSecondsUp() - idle->lastAccess;
  traceConnection("Recycling %s sockets not used for %u seconds.", AddrTypeStr(idle->type),
                  idleSeconds);
  countRecycle(idleSeconds);
  // The place passes on, not the socket, which still leads to the old server. It is filled before
  // it is vacated, so that no other thread takes it.
  return openSocket(*connection);
}

void ConnReduceCache(TransportType type) {
  // Keeps a type outside the transport range away from the lookup.
  if (type >= kTransportCount) return;
  // The surplus is worked out once. The loop below ends sooner if no idle connection is left, as
  // held ones are not taken.
  uint32_t surplus = surplusConnections(type);
  if (surplus == 0) return;
  traceConnection("Reducing connection cache by %d %s sockets.", surplus, AddrTypeStr(type));
  while (surplus > 0 && takeIdle(type, Pick::Last) != nullptr) --surplus;
}
