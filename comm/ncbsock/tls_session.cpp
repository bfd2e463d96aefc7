/*
 * Manages one connection's TLS session and the list of verifications its peer has passed. `start`
 * has the handshake do the verifying. `verify` can add further demands later, without a new
 * handshake, by checking the certificates the peer showed against another context's trust. Both
 * note a success through `remember`, which spares the same check next time.
 */
#include "comm/ncbsock/tls_session.h"

#include <algorithm>

#include <openssl/ssl.h>

#include "comm/ncbsock/tls_client.h"
#include "comm/ncbsock/tls_io.h"
#include "dsutil/trace/trace.h"

namespace vtx {
namespace {

// Judges the certificates that the peer showed as a handshake under `context` would have.
// Returns an X509_V_ code.
int judgePeer(const SSL* session, SSL_CTX* context) {
  const std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> check{X509_STORE_CTX_new(),
                                                                              X509_STORE_CTX_free};
  // Borrowed from the session, so it is not freed here.
  X509* peer = SSL_get0_peer_certificate(session);
  // The context's store holds what is trusted; the peer's chain only offers intermediate
  // certificates. A peer without a certificate fails here.
  if (!check || peer == nullptr ||
      X509_STORE_CTX_init(check.get(), SSL_CTX_get_cert_store(context), peer,
                          SSL_get_peer_cert_chain(session)) != 1 ||
      X509_STORE_CTX_set_default(check.get(), "ssl_server") != 1)
    return X509_V_ERR_UNSPECIFIED;

  // A handshake would apply the context's security level to key sizes and digests, so this check
  // has to be given it explicitly.
  X509_VERIFY_PARAM_set_auth_level(X509_STORE_CTX_get0_param(check.get()),
                                   SSL_CTX_get_security_level(context));
  if (X509_verify_cert(check.get()) == 1) return X509_V_OK;
  // A failed check may leave the code at X509_V_OK, which is 0; the maximum makes that 1. A real
  // code, such as 10 for an expired certificate, stays as it is.
  return std::max(X509_STORE_CTX_get_error(check.get()), X509_V_ERR_UNSPECIFIED);
}

int32_t findContext(const Verification& verification, TlsOwned<SSL_CTX>& context) {
  context = tlsContextFor(verification);
  if (context) return 0;
  trace(TAG_CONN, TraceLevel::Error, "TLS Reconfigure failed error %d", ERR_TLS_FAILURE);
  return DSMakeError(ERR_TLS_FAILURE);
}

}  // namespace

int32_t TlsSession::start(int socket, Verification verification, const Deadline& deadline) {
  *this = {};
  TlsOwned<SSL_CTX> context;
  VTX_TRY(findContext(verification, context));
  // `session_` is set only on success, so after a failure active() is false.
  if (const int error = tlsConnect(context.get(), socket, deadline, session_)) {
    trace(TAG_CONN, TraceLevel::Error, "DoCTLS Connect failed error %d", error);
    return DSMakeError(ERR_TLS_FAILURE);
  }
  remember(std::move(verification));
  return 0;
}

int32_t TlsSession::verify(Verification verification) {
  if (!active()) return DSMakeError(ERR_TLS_FAILURE);
  if (!verification || std::find(passed_.begin(), passed_.end(), verification) != passed_.end())
    return 0;

  TlsOwned<SSL_CTX> context;
  VTX_TRY(findContext(verification, context));
  // The context only lends its trusted certificates; the session keeps the one it was started
  // with.
  if (const int verdict = judgePeer(get(), context.get()); verdict != X509_V_OK) {
    trace(TAG_CONN, TraceLevel::Error, "TLS peer verification failed for socket %d, err=%s ",
          SSL_get_fd(get()), X509_verify_cert_error_string(verdict));
    return DSMakeError(ERR_TLS_FAILURE);
  }
  remember(std::move(verification));
  return 0;
}

// A failed shutdown is ignored, and the session is dropped in any case. The list of passed
// verifications goes too, since it holds for this peer only.
void TlsSession::shutdown(const Deadline& deadline) {
  if (active()) tlsShutdown(get(), deadline);
  *this = {};
}

void TlsSession::remember(Verification verification) {
  // Without memory for the note, the peer is merely verified again next time.
  if (verification) static_cast<void>(passed_.push(std::move(verification)));
}

}  // namespace vtx
