// The operations on a session of OpenSSL's, each within a deadline. Errors are errno values: the
// end of the session is ECONNRESET, and a failure of TLS itself ECONNABORTED.
#pragma once

#include <openssl/types.h>

#include "comm/ncbsock/pieces.h"
#include "comm/ncbsock/tls.h"
#include "dsutil/time/deadline.h"

namespace vtx {

[[nodiscard]] int tlsHandshake(SSL* session, const Deadline& deadline);
int tlsShutdown(SSL* session, const Deadline& deadline);

// Sends everything, in as few records as will hold it.
Transfer tlsSend(SSL* session, Pieces pieces, const Deadline& deadline);

// Fills piece after piece, until one read brings less than it asked for.
Transfer tlsReceive(SSL* session, Pieces pieces, size_t limit, const Deadline& deadline);

Transfer tlsPeek(SSL* session, ByteSpan buffer, const Deadline& deadline);

// The calling thread's pending OpenSSL errors, which it takes, as text for a trace.
class TlsErrorText {
 public:
  TlsErrorText() { BuildTLSErrorStack(text_); }
  const char* get() const { return text_; }

 private:
  char text_[kTlsErrorTextSize];
};

}  // namespace vtx
