#pragma once

#include "comm/ncbsock/pieces.h"
#include "comm/ncbsock/tls_session.h"
#include "dsutil/time/deadline.h"
#include "vtx/socket_address.h"

namespace vtx {

// Moves scatter/gather lists over a socket, or through the TLS session on it. It owns neither.
//
// Errors are errno values, for SocketToDSError. No call waits beyond its deadline, whether or not
// the socket blocks: it gives ETIMEDOUT then, and also when the host shuts down. Every call tries
// before it waits, so one whose deadline has passed still does what can be done at once. Lists of
// up to 16 pieces need no memory.
class Channel {
 public:
  explicit Channel(int socket) : socket_(socket) {}
  // Plain when the session is not active.
  Channel(int socket, const TlsSession& session) : socket_(socket), session_(session.get()) {}

  // Sends everything, or fails. `recipient` is for a datagram socket.
  Transfer send(Pieces pieces, const Deadline& deadline,
                const OVP_AddrBuf_t* recipient = nullptr) const;

  // Waits until there may be something to receive. Where a wait is all but certain, as for the
  // start of a reply, calling this first saves the attempt that would find nothing.
  [[nodiscard]] int await(const Deadline& deadline) const;

  // Takes one datagram, cut to fit, or some bytes of a stream. No bytes and no error is an empty
  // datagram or the end of a plain stream; the end of a session is ECONNRESET. `sender` is filled
  // in by a datagram socket only.
  Transfer receive(Pieces pieces, const Deadline& deadline, OVP_AddrBuf_t* sender = nullptr) const;

  // The same, leaving the bytes for the next call. Through TLS it sees one record at most.
  Transfer peek(ByteSpan buffer, const Deadline& deadline, OVP_AddrBuf_t* sender = nullptr) const;

  // Takes `count` bytes of a stream, or as many as the pieces hold if that is fewer. The end of the
  // stream before then is ECONNRESET.
  Transfer receiveExactly(Pieces pieces, size_t count, const Deadline& deadline) const;

  // The same, dropping the bytes.
  Transfer skip(size_t count, const Deadline& deadline) const;

 private:
  int socket_;
  SSL* session_ = nullptr;
};

}  // namespace vtx
