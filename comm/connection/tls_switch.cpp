#include "comm/connection/tls_switch.h"

#include "comm/connection/exchange.h"
#include "comm/connection/table.h"
#include "comm/ncbsock/host_process.h"

namespace vtx {
namespace {

int32_t announce(CONNECTION& connection, PacketType change, uint8_t task) {
  connection.request.task = task;
  return exchangeControlPacket(connection, change);
}

PendingVerifications takeVerifications(CONNECTION& connection) {
  const Lock lock{NCConnSem};
  return std::exchange(connection.pendingVerifications, {});
}

Deadline switchDeadline(const CONNECTION& connection) {
  return Deadline::inMs(patienceMs(connection));
}

int32_t secure(CONNECTION& connection, uint8_t task, Verification first) {
  if (!connection.isStream()) return DSMakeError(ERR_TLS_FAILURE);
  TlsSession& tls = connection.tls;
  if (!tls.active()) VTX_TRY(announce(connection, PacketType::EnterTls, task));

  // A failed verification breaks the connection too. It may have been given by a caller whose
  // request is still waiting for the lock, and who must not get the session that has failed it.
  PendingVerifications pending = takeVerifications(connection);
  if (!first) first = pending.take();
  int32_t error = tls.active() ? tls.verify(std::move(first))
                               : tls.start(connection.socket.get(), std::move(first),
                                           switchDeadline(connection));
  while (error == 0 && !pending.empty()) error = tls.verify(pending.take());
  if (error != 0) connection.markBroken();
  return error;
}

}  // namespace

int32_t alignTls(CONNECTION& connection, uint8_t task, const TlsDemand* demand) {
  if (!tlsAvailable()) return 0;
  Verification demanded;
  if (demand != nullptr) {
    if (demand->kind != SECURITY_INFO_NONE) VTX_TRY(demanded.assign(demand->kind, demand->data));
    connection.flags |= CONN_TLS_WANTED;
  }
  if (connection.has(CONN_TLS_WANTED)) return secure(connection, task, std::move(demanded));
  return connection.tls.active() ? leaveTls(connection, task) : 0;
}

int32_t leaveTls(CONNECTION& connection, uint8_t task) {
  if (connection.tls.active()) VTX_TRY(announce(connection, PacketType::LeaveTls, task));
  connection.tls.shutdown(switchDeadline(connection));
  takeVerifications(connection);
  return 0;
}

}  // namespace vtx
