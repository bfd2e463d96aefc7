/*
 * Adapts the plain socket functions to C callers. Each call wraps the caller's pieces in a msghdr
 * without copying the data, runs one plain_io operation, and has resultWithErrno turn the Transfer
 * into a return value, errno and byte count. Only the receives that take a time-out build their
 * own deadline; sending uses the default one.
 */
#include "comm/ncbsock/socket_io.h"

#include "comm/ncbsock/plain_io.h"
#include "dsutil/output.h"

using namespace vtx;

int32_t SocketRecvMessage(int socket, msghdr* message, uint32_t flags, uint32_t* received,
                          int32_t limit) {
  return resultWithErrno(plainReceiveOnce(socket, *message, flags, receiveLimit(limit)), received);
}

int32_t ConnRecvFrom(int socket, const iovec* pieces, uint32_t count, uint32_t* received,
                     const uint32_t* flags, sockaddr* sender, socklen_t* senderLength,
                     uint32_t timeoutMs, int32_t limit) {
  // On the way in, the length is the room the caller has for the sender's address.
  msghdr message = messageOf({pieces, count}, sender, senderLength != nullptr ? *senderLength : 0);
  const Transfer transfer = plainReceive(socket, message, flags != nullptr ? *flags : 0,
                                         receiveLimit(limit), Deadline::inMs(timeoutMs));
  // recvmsg puts the address's real length into the local message, so it has to be copied out.
  setIfWanted(senderLength, message.msg_namelen);
  return resultWithErrno(transfer, received);
}

int32_t ConnRecv(int socket, const iovec* pieces, uint32_t count, uint32_t* received,
                 const uint32_t* flags, uint32_t timeoutMs, int32_t limit) {
  return ConnRecvFrom(socket, pieces, count, received, flags, nullptr, nullptr, timeoutMs, limit);
}

int32_t ConnSendTo(int socket, const iovec* pieces, uint32_t count, uint32_t* sent, uint32_t flags,
                   const sockaddr* address, socklen_t addressLength) {
  // A null address gives a message without one, which goes to the connected peer.
  const msghdr message = messageOf({pieces, count}, address, addressLength);
  return resultWithErrno(plainSend(socket, message, flags, defaultIoDeadline()), sent);
}
