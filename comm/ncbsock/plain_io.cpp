#include "comm/ncbsock/plain_io.h"

#include <poll.h>

#include "config/host/descriptor_wait.h"
#include "dsutil/files/file_descriptor.h"

namespace vtx {
namespace {

// What has already arrived is taken even after the deadline, though it may lie behind a few TLS
// records that carry no data. A peer that sends nothing else must not keep the caller for ever.
constexpr int kMostLateAttempts = 16;

Transfer transferOf(ssize_t result) {
  return result < 0 ? Transfer{.error = errno} : Transfer{.bytes = static_cast<size_t>(result)};
}

}  // namespace

int SocketWait::until(short events) {
  const uint32_t remainingMs = deadline_.remainingMs();
  if (remainingMs == 0 && ++lateAttempts_ > kMostLateAttempts) return ETIMEDOUT;
  return waitForEvents(socket_, events, deadline_, remainingMs);
}

int SocketWait::untilReadable() { return until(POLLIN); }

int SocketWait::untilWritable() { return until(POLLOUT); }

Transfer plainSend(int socket, const msghdr& message, int flags, const Deadline& deadline) {
  SocketWait wait{socket, deadline};
  PieceCursor cursor;
  Transfer total{.error = cursor.start(piecesOf(message))};
  while (total.error == 0) {
    const msghdr rest = messageOf(cursor.rest(), message.msg_name, message.msg_namelen);
    const Transfer step = transferOf(
        retryOnSignal([&] { return sendmsg(socket, &rest, flags | MSG_NOSIGNAL | MSG_DONTWAIT); }));
    total.bytes += step.bytes;
    cursor.advance(step.bytes);
    if (step.error != 0 && step.error != EAGAIN) return {total.bytes, step.error};
    if (step.error == 0 && cursor.done()) break;
    total.error = wait.untilWritable();
  }
  return total;
}

Transfer plainReceiveOnce(int socket, msghdr& message, int flags, size_t limit) {
  PieceCursor cursor;
  if (const int error = cursor.start(piecesOf(message), limit)) return {.error = error};
  msghdr limited = messageOf(cursor.rest(), message.msg_name, message.msg_namelen);
  const Transfer received = transferOf(recvmsg(socket, &limited, flags));
  message.msg_namelen = limited.msg_namelen;
  message.msg_flags = limited.msg_flags;
  return received;
}

Transfer plainReceive(int socket, msghdr& message, int flags, size_t limit,
                      const Deadline& deadline) {
  for (SocketWait wait{socket, deadline};;) {
    const Transfer received = plainReceiveOnce(socket, message, flags | MSG_DONTWAIT, limit);
    if (received.error != EAGAIN && received.error != EINTR) return received;
    if (const int error = wait.untilReadable()) return {.error = error};
  }
}

}  // namespace vtx
