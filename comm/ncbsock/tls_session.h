#pragma once

#include <memory>

#include <openssl/types.h>

#include "comm/ncbsock/verification.h"
#include "dsutil/memory/vector.h"
#include "dsutil/time/deadline.h"

namespace vtx {

// Gives back a reference to an object of OpenSSL's.
struct FreeTls {
  void operator()(SSL* session) const;
  void operator()(SSL_CTX* context) const;
};
template <class T>
using TlsOwned = std::unique_ptr<T, FreeTls>;

// The TLS session of one connection, used under that connection's lock; a Channel moves its data.
// It ends before CTLSFinalize. Destroying it does not touch the socket.
class TlsSession {
 public:
  // Runs the handshake on a connected socket, which stays the caller's. Without verification data
  // the peer is not verified. Any failure is traced and is ERR_TLS_FAILURE; the stream is then of
  // no further use.
  [[nodiscard]] int32_t start(int socket, Verification verification, const Deadline& deadline);

  // Verifies the peer of an active session against further data, unless it already was or there is
  // none. ERR_TLS_FAILURE leaves the session as it was.
  [[nodiscard]] int32_t verify(Verification verification);

  // Ends the session, if there is one, after which the stream goes on in the clear.
  void shutdown(const Deadline& deadline);

  bool active() const { return session_ != nullptr; }

  SSL* get() const { return session_.get(); }

 private:
  void remember(Verification verification);

  TlsOwned<SSL> session_;
  Vector<Verification> passed_;
};

}  // namespace vtx
