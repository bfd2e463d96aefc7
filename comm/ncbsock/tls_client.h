// The process-wide side of TLS. Each way of verifying a peer is a context of its own, so that no
// session ever trusts what was loaded for another.
#pragma once

#include "comm/ncbsock/tls_session.h"

namespace vtx {

// A context that trusts what `verification` names and nothing else, or without data one that does
// not verify. Null when there is nothing to trust, and while TLS is not started.
TlsOwned<SSL_CTX> tlsContextFor(const Verification& verification);

// Runs the handshake of a new session. Returns an errno value: ENOBUFS when none could be set up.
[[nodiscard]] int tlsConnect(SSL_CTX* context, int socket, const Deadline& deadline,
                             TlsOwned<SSL>& session);

}  // namespace vtx
