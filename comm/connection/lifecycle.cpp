/*
 * Brings a connection to life and ends it. ConnStart() fills in a new one, and establish() then
 * opens the transport, has the server create the connection and negotiates, in that order, since
 * negotiation travels under the number that creation yields. Ending goes by reference count:
 * whoever drops the last reference runs end(), which says goodbye and then releases what the
 * connection holds. A failed start ends the same way, and the flags that abandon() leaves decide
 * whether the server hears of it.
 */
#include "comm/connection/lifecycle.h"

#include "comm/connection/connection_trace.h"
#include "comm/connection/exchange.h"
#include "comm/connection/host_hooks.h"
#include "comm/connection/negotiation.h"
#include "comm/connection/sockets.h"
#include "comm/statistics/interactions.h"
#include "dsutil/net/port_ip.h"

namespace vtx {
namespace {

constexpr uint32_t kLongestAddress = 64;
constexpr uint8_t kUnassignedNumber = 0xFF;
constexpr uint32_t kFarewellMs = 1000;

void setServer(CONNECTION& connection, TransportType type, const void* address) {
  connection.type = type;
  copyBytes(connection.addressBytes.data(), byteView(address, GetAddrSize(type)));
  connection.server.any.sa_family = AddrTypeToAF(type);
  PortIPbufToSockaddr(AddrTypeToAF(type), GetAddrSize(type), connection.addressBytes.data(),
                      &connection.server.any);
}

int32_t create(CONNECTION& connection) {
  WRQRequestHeader& header = connection.request;
  header.connectionLow = header.connectionHigh = kUnassignedNumber;
  if (const int32_t error = exchangeControlPacket(connection, PacketType::Create); error != 0) {
    traceConnection("Allocate WRQ slot at address %*.*a %E", connection.address(),
                    connection.has(CONN_BAD_FRAME) ? ERR_INVALID_RESPONSE : error);
    return error;
  }
  // negotiate() sends with this same header, so the number that the server assigned must replace
  // the placeholder first.
  header.connectionLow = connection.reply.connectionLow;
  header.connectionHigh = connection.reply.connectionHigh;

  // Read once, so that the test and the call see the same hook even if the host changes it in
  // between.
  const LocalConnectionHook markLocal = connectionHooks.markLocal;
  if (markLocal != nullptr && connection.has(CONN_LOCAL)) markLocal(connection.serverNumber);
  return 0;
}

int32_t establish(CONNECTION& connection) {
  if (connection.type == TRANSPORT_UDP6) return DSMakeError(ERR_INVALID_TRANSPORT);
  VTX_TRY(openTransport(connection));
  UpdateTimeStat(connection.interaction, INTERACTION_CONNECTED);
  restoreReceiveTimeout(connection);
  VTX_TRY(create(connection));
  return negotiate(connection);
}

// A server that answered the create packet with a bad frame may have made the connection anyway, so
// it alone is told of the end.
void abandon(CONNECTION& connection) {
  // end() says goodbye only when CONN_BROKEN is clear, so taking the bit off again is what gets
  // the Destroy packet sent.
  connection.markBroken();
  if (connection.has(CONN_BAD_FRAME) && connection.serverNumber == CONNECTION::kNoServerNumber) {
    connection.flags &= ~CONN_BROKEN;
  }
}

void tellHost(const CONNECTION& connection) {
  const DisconnectHook disconnect = connectionHooks.disconnect;
  if (disconnect != nullptr && connection.serverNumber != 0 &&
      connection.has(CONN_HOST_DISCONNECTS)) {
    disconnect(connection.serverNumber, 1);
  }
}

// A failure is only traced, since the connection goes either way; the short time-out limits the
// wait for a silent server.
void tellServer(CONNECTION& connection) {
  ConnSetReceiveTimeOut(&connection, kFarewellMs, false);
  const int32_t error = exchangeControlPacket(connection, PacketType::Destroy);
  if (error != 0 && error != ERR_TRANSPORT_FAILURE) {
    traceConnection("Deallocate WRQ slot %E", error);
  }
}

// No other thread can reach the connection any more, so this takes none of its locks.
void end(Owned<CONNECTION> connection) {
  // The farewell still needs the security context and the transport, so it comes before their
  // release.
  if (!connection->has(CONN_BROKEN)) {
    connection->isLocalOnly() ? tellHost(*connection) : tellServer(*connection);
  }
  deleteGssContext(connection->gssContext);
  connection->tls.shutdown(Deadline::inMs(kFarewellMs));
  ConnClose(connection.get());
  UpdateInActiveIntr(connection->interaction);
}

}  // namespace

void DropConnection::operator()(CONNECTION* connection) const {
  if (--connection->references == 0) end(Owned<CONNECTION>{connection});
}

}  // namespace vtx

using namespace vtx;

int32_t ConnStart(uint32_t flags, TransportType type, uint32_t length, const void* address,
                  CONNECTION** connection) {
  *connection = nullptr;
  // A length beyond the type's own size passes, up to 64, because setServer() copies only
  // GetAddrSize(type) bytes; a shorter one would make it read past the caller's data.
  if (AddrTypeToAF(type) == AF_UNSPEC || length < GetAddrSize(type) || length > kLongestAddress) {
    return DSMakeError(ERR_INVALID_TRANSPORT);
  }
  ConnectionRef fresh = newConnection();
  VTX_TRY(allocated(fresh));
  setServer(*fresh, type, address);
  fresh->flags = flags & CONN_LOCAL;
  if (!fresh->has(CONN_LOCAL)) fresh->interaction = NewServerInteraction(&fresh->server, type);

  const int32_t error = establish(*fresh);
  UpdateTimeStat(fresh->interaction, error == 0 ? INTERACTION_ANSWERED : INTERACTION_FAILED);
  if (error != 0) {
    // Must precede the return, where dropping `fresh` runs end() and its look at the flags.
    abandon(*fresh);
    return error;
  }
  *connection = fresh.release();
  return 0;
}

void ConnEnd(CONNECTION* connection, CONNECTION* recipient) {
  const ConnectionRef ending{connection};
  if (recipient != nullptr && !recipient->socket && openSocket(*recipient) != 0) {
    recipient->markBroken();
  }
}
