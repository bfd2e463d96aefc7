/*
 * Holds the process-wide TLS state and turns verification data into OpenSSL contexts and connected
 * sessions. tlsContextFor shares or builds a context, and tlsConnect makes a session from it over
 * the socket BIO and runs the handshake. C callers reach the same path in two steps: CTLSReconfig
 * stores a context for the calling thread, and DoCTLSConnect takes it out again. CTLSInitialize
 * has to succeed before any of this works, as contexts come back null until then.
 */
#include "comm/ncbsock/tls_client.h"

#include <pthread.h>

#include <cerrno>

#include <openssl/ssl.h>

#include "comm/ncbsock/host_process.h"
#include "comm/ncbsock/plain_io.h"
#include "comm/ncbsock/socket_bio.h"
#include "comm/ncbsock/tls_io.h"
#include "dsutil/bits.h"
#include "dsutil/memory/started.h"
#include "dsutil/sync/critical_section.h"
#include "dsutil/trace/trace.h"
#include "platform/rutel/rutel.h"

namespace vtx {
namespace {

constexpr unsigned char kSessionIdContext[] = "Zelvor WRQ Server";

// What CTLSReconfig chose for a thread's next DoCTLSConnect.
struct Choice {
  pthread_t thread;
  TlsOwned<SSL_CTX> context;
};

// What lives from start to stop. `socketBio` and `unverified` are set before the client is adopted
// and do not change afterwards, so they are read without tlsLock; the other fields are used under
// it.
struct TlsClient {
  std::unique_ptr<BIO_METHOD, decltype(&BIO_meth_free)> socketBio{nullptr, BIO_meth_free};
  TlsOwned<SSL_CTX> unverified;
  // The names that `lastNamesContext` was loaded for.
  Verification lastNames;
  TlsOwned<SSL_CTX> lastNamesContext;
  Vector<Choice> choices;
};

// Guards the last names and the choices. No other lock is taken under it.
constinit CriticalSection tlsLock;
constinit Started<TlsClient> client;

// Traces an error and gives nullptr, so that a function returning an owning pointer can trace and
// fail in one statement.
template <class... Arguments>
std::nullptr_t failed(const char* format, Arguments... arguments) {
  trace(TAG_CONN, TraceLevel::Error, format, arguments...);
  return nullptr;
}

// Makes a second owner of the same context by raising its reference count; each owner's FreeTls
// drops one reference.
TlsOwned<SSL_CTX> share(const TlsOwned<SSL_CTX>& context) {
  return TlsOwned<SSL_CTX>{SSL_CTX_up_ref(context.get()) == 1 ? context.get() : nullptr};
}

// With no minimum configured the getter gives 0, and TLS 1.2 is set. With TLS 1.3 configured the
// first test already holds, so the stricter minimum is kept.
bool refuseOldVersions(SSL_CTX* context) {
  // The host's OpenSSL configuration may already ask for more.
  return SSL_CTX_get_min_proto_version(context) >= TLS1_2_VERSION ||
         SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1;
}

// The settings that all contexts here have in common. On its own the result does not verify the
// peer.
TlsOwned<SSL_CTX> newContext() {
  const SSL_METHOD* method = TLS_client_method();
  if (method == nullptr) return failed("SSLv23_client_method returned NULL. ");
  TlsOwned<SSL_CTX> context{SSL_CTX_new(method)};
  if (!context) return failed("SSL_CTX_new returned NULL.");
  if (!refuseOldVersions(context.get()))
    return failed("SSLv2 & SSLv3 could not be disabled for secure WRQ connections.");
  // The terminating zero is left out, which makes 17 bytes; OpenSSL accepts at most 32.
  if (!SSL_CTX_set_session_id_context(context.get(), kSessionIdContext,
                                      sizeof kSessionIdContext - 1))
    return failed("SSL_CTX_session_id_context session context exceeded maximum allowed length.");

  // Renegotiation could replace a peer that was verified after its handshake.
  SSL_CTX_set_options(context.get(), SSL_OP_ALL | SSL_OP_NO_SSLv3 | SSL_OP_NO_RENEGOTIATION);
  // A read comes back after each record without data, so that its deadline is looked at.
  SSL_CTX_clear_mode(context.get(), SSL_MODE_AUTO_RETRY);
  // The stream goes on in the clear after a session: no closing alert may be left in it.
  SSL_CTX_set_quiet_shutdown(context.get(), 1);
  return context;
}

// With SSL_VERIFY_PEER the handshake itself fails on an untrusted certificate. The store is still
// empty here, so the caller has to load what is to be trusted.
TlsOwned<SSL_CTX> newVerifyingContext() {
  TlsOwned<SSL_CTX> context = newContext();
  if (context) SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  return context;
}

// Reads the file anew on each call, so a changed file takes effect with the next context.
TlsOwned<SSL_CTX> contextForCaFile(const char* path) {
  TlsOwned<SSL_CTX> context = newVerifyingContext();
  if (context && SSL_CTX_load_verify_file(context.get(), path) != 1)
    return failed("Error setting file:%s, err=%d%s", path, ERR_TLS_FAILURE, TlsErrorText{}.get());
  return context;
}

// The lock is held while the names are loaded, so that a second thread asking for the same names
// waits and then shares the cached context.
TlsOwned<SSL_CTX> contextForNames(const Verification& verification) {
  const Lock lock{tlsLock};
  if (client->lastNames == verification) return share(client->lastNamesContext);

  const ConnSecurityInfo& names = verification.names();
  TlsOwned<SSL_CTX> context = newVerifyingContext();
  if (!context || SSL_CTX_use_KMO(context.get(), names.certificateName, names.serverDN,
                                  names.treeName, names.cacheFile, 0) == 0)
    return nullptr;

  // Only names with all three texts are cached. With an empty treeName, for instance, the context
  // is used once and loaded again on the next call.
  const bool complete = names.certificateName[0] && names.serverDN[0] && names.treeName[0];
  // A failed assign leaves `lastNames` as it was, so without memory the earlier names and their
  // context stay paired and the new context is merely not cached.
  if (complete && client->lastNames.assign(SECURITY_INFO_NAMES, &names) == 0)
    client->lastNamesContext = share(context);
  return context;
}

// Null when the calling thread has made none.
TlsOwned<SSL_CTX> takeChoice() {
  // This test comes before the lock, which exists only between CTLSInitialize and CTLSFinalize.
  if (!client) return nullptr;
  const Lock lock{tlsLock};
  for (Choice& choice : client->choices) {
    if (!pthread_equal(choice.thread, pthread_self())) continue;
    // Moved out first, because erasing destroys the entry. The loop must not go on after the
    // erase, which shifts the entries under it.
    TlsOwned<SSL_CTX> context = std::move(choice.context);
    client->choices.erase(&choice);
    return context;
  }
  return nullptr;
}

// Gives a complete client or null; whatever was made before a failure is freed with `started`.
Owned<TlsClient> newClient() {
  if (const int result = SSL_library_init_ex(); result != 1)
    return failed("SSL_library_init failed, err = %d. ", result);
  SSL_load_error_strings_ex();

  Owned<TlsClient> started = makeOwned<TlsClient>();
  if (!started) return nullptr;
  started->socketBio.reset(newSocketBioMethod());
  started->unverified = newContext();
  if (!started->socketBio || !started->unverified) return nullptr;
  return started;
}

void traceStart() {
  if (WeAreInsideNode()) {
    trace(TAG_CONN, TraceLevel::Detail,
          "We are inside NodeJS. SSLv2 & SSLv3 are already disabled for secure WRQ connections.");
  } else {
    trace(TAG_CONN, TraceLevel::Detail,
          "SSLv2 & SSLv3 disabled for secure WRQ connections. flags = %x",
          static_cast<uint32_t>(SSL_CTX_get_options(client->unverified.get())));
  }
  trace(TAG_CONN, TraceLevel::Detail, "TLS initialized successfully");
}

// The session takes its own reference to the context, so the caller may let go of its one at once.
TlsOwned<SSL> newSession(SSL_CTX* context, int socket) {
  TlsOwned<SSL> session{SSL_new(context)};
  if (!session) return failed("SSL_new failed , setting err = %d.", ENOBUFS);
  BIO* bio = newSocketBio(client->socketBio.get(), socket);
  if (bio == nullptr) return failed("TLS BIO new failed , setting err = %d.", ENOBUFS);
  // The session now owns the BIO. Passing the same one for both directions uses up just one
  // reference.
  SSL_set_bio(session.get(), bio, bio);
  return session;
}

}  // namespace

void FreeTls::operator()(SSL* session) const { SSL_free(session); }
void FreeTls::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }

TlsOwned<SSL_CTX> tlsContextFor(const Verification& verification) {
  if (!client) return nullptr;
  if (verification.kind() == SECURITY_INFO_NAMES) return contextForNames(verification);
  if (verification.kind() == SECURITY_INFO_CA_FILE) return contextForCaFile(verification.caFile());
  return share(client->unverified);
}

// `session` is assigned only after a complete handshake. On failure the new session is freed, the
// socket stays open, and `session` keeps what it had. A null context ends in ENOBUFS, too.
int tlsConnect(SSL_CTX* context, int socket, const Deadline& deadline, TlsOwned<SSL>& session) {
  TlsOwned<SSL> fresh = context != nullptr ? newSession(context, socket) : nullptr;
  if (!fresh) return ENOBUFS;
  if (const int error = tlsHandshake(fresh.get(), deadline)) {
    failed("TLS Handshake failed for socket %d, err=%s ", socket, TlsErrorText{}.get());
    return error;
  }
  trace(TAG_CONN, TraceLevel::Detail, "Completed TLS handshake.");
  session = std::move(fresh);
  return 0;
}

}  // namespace vtx

using namespace vtx;

// A further call while TLS is started changes nothing and returns 0.
int32_t CTLSInitialize() {
  if (client) return 0;
  if (const int32_t error = tlsLock.create("DS_ctlsSemSyncPrimv")) {
    failed("alloc critsec failed, err = %d. ", error);
    return -1;
  }
  client.adopt(newClient());
  if (!client) {
    // Undoes the library setup and destroys the lock created above.
    CTLSFinalize();
    return -1;
  }
  traceStart();
  return 0;
}

// Goes in the reverse order of the start: the client's OpenSSL objects come before the library's
// cleanup, and the lock that guards the client comes last.
void CTLSFinalize() {
  client.stop();
  SSL_free_error_strings();
  SSL_library_cleanup();
  tlsLock.destroy();
}

int32_t CTLSReconfig(uint32_t kindBits, const void* data) {
  // Discards the thread's earlier choice, so that a thread has at most one entry in the list.
  takeChoice();
  Verification verification;
  const bool caFile = hasAny(kindBits, SECURITY_INFO_CA_FILE);
  VTX_TRY(verification.assign(caFile ? uint32_t{SECURITY_INFO_CA_FILE} : kindBits, data));
  TlsOwned<SSL_CTX> context = tlsContextFor(verification);
  // Also the way out while TLS is not started, before the lock is touched.
  if (!context) return DSMakeError(ERR_TLS_FAILURE);
  const Lock lock{tlsLock};
  return client->choices.push({pthread_self(), std::move(context)});
}

// Uses up the thread's choice, even if the handshake then fails. Without a choice the shared
// context that does not verify is taken. On failure `*session` becomes null.
int32_t DoCTLSConnect(int socket, SSL** session) {
  TlsOwned<SSL_CTX> context = takeChoice();
  if (!context) context = tlsContextFor({});
  TlsOwned<SSL> connected;
  const int error = tlsConnect(context.get(), socket, defaultIoDeadline(), connected);
  *session = connected.release();
  return resultWithErrno(error);
}
