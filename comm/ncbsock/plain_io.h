// Waiting, sending and receiving on a bare socket, whether or not it blocks. Errors are errno
// values.
#pragma once

#include <sys/socket.h>

#include "comm/ncbsock/pieces.h"
#include "dsutil/time/deadline.h"

namespace vtx {

// The deadline of an exported call that takes no time-out.
inline Deadline defaultIoDeadline() { return Deadline::inMs(30'000); }

// The waits between the attempts at one operation. ETIMEDOUT ends it.
class SocketWait {
 public:
  SocketWait(int socket, const Deadline& deadline) : socket_(socket), deadline_(deadline) {}

  [[nodiscard]] int untilReadable();
  [[nodiscard]] int untilWritable();

 private:
  int until(short events);

  int socket_;
  Deadline deadline_;
  int lateAttempts_ = 0;
};

// Sends all pieces of the message, to its address if it has one.
Transfer plainSend(int socket, const msghdr& message, int flags, const Deadline& deadline);

// One recvmsg of at most `limit` bytes.
Transfer plainReceiveOnce(int socket, msghdr& message, int flags, size_t limit);

// The same, as soon as there is something to receive.
Transfer plainReceive(int socket, msghdr& message, int flags, size_t limit,
                      const Deadline& deadline);

inline Pieces piecesOf(const msghdr& message) { return {message.msg_iov, message.msg_iovlen}; }

// The message neither changes the list nor, when it is sent, the address.
inline msghdr messageOf(Pieces pieces, const void* address = nullptr, socklen_t length = 0) {
  return {.msg_name = const_cast<void*>(address),
          .msg_namelen = address != nullptr ? length : 0,
          .msg_iov = const_cast<iovec*>(pieces.data()),
          .msg_iovlen = pieces.size()};
}

}  // namespace vtx
