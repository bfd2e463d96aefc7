#include "comm/ncbsock/channel.h"

#include <algorithm>
#include <array>

#include <openssl/ssl.h>

#include "comm/ncbsock/plain_io.h"
#include "comm/ncbsock/tls_io.h"

namespace vtx {
namespace {

Transfer receiveFrom(int socket, Pieces pieces, int flags, OVP_AddrBuf_t* sender,
                     const Deadline& deadline) {
  msghdr message = messageOf(pieces, sender, sizeof *sender);
  return plainReceive(socket, message, flags, SIZE_MAX, deadline);
}

}  // namespace

Transfer Channel::send(Pieces pieces, const Deadline& deadline,
                       const OVP_AddrBuf_t* recipient) const {
  if (session_ != nullptr) return tlsSend(session_, pieces, deadline);
  const bool ipv6 = recipient != nullptr && recipient->any.sa_family == AF_INET6;
  const socklen_t length = ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  return plainSend(socket_, messageOf(pieces, recipient, length), 0, deadline);
}

int Channel::await(const Deadline& deadline) const {
  if (session_ != nullptr && SSL_pending(session_) > 0) return 0;
  return SocketWait{socket_, deadline}.untilReadable();
}

Transfer Channel::receive(Pieces pieces, const Deadline& deadline, OVP_AddrBuf_t* sender) const {
  if (session_ != nullptr) return tlsReceive(session_, pieces, SIZE_MAX, deadline);
  return receiveFrom(socket_, pieces, 0, sender, deadline);
}

Transfer Channel::peek(ByteSpan buffer, const Deadline& deadline, OVP_AddrBuf_t* sender) const {
  if (session_ != nullptr) return tlsPeek(session_, buffer, deadline);
  return receiveFrom(socket_, std::array{piece(buffer)}, MSG_PEEK, sender, deadline);
}

Transfer Channel::receiveExactly(Pieces pieces, size_t count, const Deadline& deadline) const {
  PieceCursor cursor;
  Transfer total{.error = cursor.start(pieces, count)};
  while (total.error == 0 && !cursor.done()) {
    const Transfer step = receive(cursor.rest(), deadline);
    const bool ended = step.bytes == 0 && step.error == 0;
    total = {total.bytes + step.bytes, ended ? ECONNRESET : step.error};
    cursor.advance(step.bytes);
  }
  return total;
}

Transfer Channel::skip(size_t count, const Deadline& deadline) const {
  SecretArray<4096> dropped;
  Transfer total;
  while (total.error == 0 && total.bytes < count) {
    const Transfer step = receiveExactly(std::array{piece(dropped)}, count - total.bytes, deadline);
    total = {total.bytes + step.bytes, step.error};
  }
  return total;
}

}  // namespace vtx
