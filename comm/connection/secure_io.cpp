/*
 * Passes a caller's pieces to the TLS session of a connection and reports the outcome as a result,
 * a byte count and errno. The socket argument is ignored, since the session is reached through the
 * connection.
 */
#include "comm/connection/secure_io.h"

#include "comm/connection/connection.h"
#include "comm/ncbsock/plain_io.h"
#include "comm/ncbsock/socket_io.h"
#include "comm/ncbsock/tls_io.h"

using namespace vtx;

int32_t ConnSecureRecv(int /*socket*/, const iovec* pieces, uint32_t count, uint32_t* received,
                       uint32_t timeoutMs, CONNECTION* connection, int32_t limit) {
  if (!connection->tls.active()) return resultWithErrno({.error = ENOTCONN}, received);
  // The caller's timeout bounds receiving, whereas sending takes the default deadline.
  return resultWithErrno(tlsReceive(connection->tls.get(), {pieces, count}, receiveLimit(limit),
                                    Deadline::inMs(timeoutMs)),
                         received);
}

int32_t ConnSecureSend(int /*socket*/, const iovec* pieces, uint32_t count, uint32_t* sent,
                       CONNECTION* connection) {
  if (!connection->tls.active()) return resultWithErrno({.error = ENOTCONN}, sent);
  return resultWithErrno(tlsSend(connection->tls.get(), {pieces, count}, defaultIoDeadline()),
                         sent);
}
