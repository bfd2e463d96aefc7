/*
 * Reads and changes parts of a connection found through its handle. Plain reads go through
 * readConnection, which turns a stale handle into a default value, while most other calls run a
 * lambda in withConnection and return its error code. Calls that touch live TLS, the signing chain
 * or the GSS context hold the connection's own lock through withLockedConnection, and where they
 * need the table lock too, they take it second. Where checkUsable comes last in a lambda, outputs
 * and changes stand even though the call returns an error.
 */
#include "comm/connection/properties.h"

#include "comm/connection/table.h"
#include "comm/connection/tls_switch.h"
#include "comm/ncbsock/host_process.h"
#include "dsutil/output.h"
#include "dsutil/time/clock.h"
#include "vtx/crypto.h"

namespace vtx {
namespace {

constexpr uint32_t kSwitchableFlags = CONN_TLS_WANTED | CONN_HOST_TCB | CONN_GSS_LEVEL;
constexpr uint32_t kSettableFlags = kSwitchableFlags | CONN_HOST_DISCONNECTS;
constexpr uint32_t kClearableFlags = kSwitchableFlags | CONN_PRIVATE;

// Enough for the headers of any packet that is not signed.
constexpr uint32_t kHeaderAllowance = 24;

// Under the table lock.
int32_t changeFlags(CONNECTION& connection, uint32_t set, uint32_t clear) {
  // The check works on the flags as they would become, before anything is written, so a refused
  // call leaves them as they were. Without a context, setting a level is refused; clearing the
  // whole level of a connection that has one is refused as well. Swapping one level for another in
  // a single call passes if there is a context.
  const uint32_t flags = connection.flags;
  const bool hadLevel = hasAny(flags, CONN_GSS_LEVEL);
  const bool willHaveLevel = hasAny((flags | set) & ~clear, CONN_GSS_LEVEL);
  if (willHaveLevel ? connection.gssContext == nullptr : hadLevel) {
    return DSMakeError(ERR_INVALID_PARAMETER);
  }
  connection.flags |= set & kSettableFlags;
  // Clearing comes after setting, so a bit in both `set` and `clear` ends up clear, which is also
  // how the check above reckons the level.
  connection.flags &= ~(clear & kClearableFlags);
  return 0;
}

// Under the table lock.
int32_t measureUsableSize(const CONNECTION& connection, uint32_t& size) {
  GssEnvelope envelope;
  VTX_TRY(envelope.measure(connection.gssContext));
  // The signature counts only while the connection signs, so the usable size shrinks by
  // kSignatureSize once CONN_SIGNING is on.
  const uint32_t overhead =
      kHeaderAllowance + envelope.overhead() + (connection.has(CONN_SIGNING) ? kSignatureSize : 0);
  // Without a socket there are no packets to set a limit, unless the host has given one.
  const uint32_t limit = connection.maxPacketSize;
  // The subtraction is capped so that it cannot wrap: a limit of 20 with an overhead of 24 gives
  // 0. A limit of 64512 with only the 24 header bytes gives 64488.
  size = limit == 0 && connection.isLocalOnly() ? INT32_MAX : limit - std::min(limit, overhead);
  return 0;
}

// The value that `read` gives under the table lock, or `stale`.
template <class Value, class Read>
Value readConnection(ConnHandle handle, Value stale, Read read) {
  // The lock covers both the lookup and the read, so the connection cannot leave the table in
  // between.
  const Lock lock{NCConnSem};
  const CONNECTION* connection = NCConnHandleToConn(handle);
  return connection == nullptr ? stale : read(*connection);
}

}  // namespace
}  // namespace vtx

using namespace vtx;

// A valid handle is a hold.
uint32_t NCConnectionFlags(ConnHandle handle) {
  return readConnection(handle, 0U,
                        [](const CONNECTION& connection) { return connection.flags | CONN_HELD; });
}

int32_t NCSetConnectionFlags(ConnHandle handle, uint32_t set, uint32_t clear) {
  const auto change = [&](CONNECTION& connection) { return changeFlags(connection, set, clear); };
  // The table lock is enough to change bits. Only giving up TLS has to wait for the connection's
  // own lock, because the session must not end under a running request.
  if (!tlsAvailable() || !hasAny(clear, CONN_TLS_WANTED)) return withConnection(handle, change);

  return withLockedConnection(handle, [&](CONNECTION& connection) {
    VTX_TRY(checkUsable(connection));
    // The flag is tested under the connection's lock. TLS is left before the flag is cleared, so
    // if leaveTls fails, CONN_TLS_WANTED stays set.
    if (connection.has(CONN_TLS_WANTED)) {
      VTX_TRY(leaveTls(connection, static_cast<uint8_t>(handleSlot(handle))));
    }
    return withConnection(handle, change);
  });
}

int32_t NCMonitorConnection(ConnHandle handle) {
  return withConnection(handle, [](CONNECTION& connection) {
    // The flag is set before the check, so an unusable connection is marked too, although the call
    // then fails.
    connection.flags |= CONN_MONITORED;
    return checkUsable(connection);
  });
}

uint32_t NCConnectionMaxPacketSize(ConnHandle handle) {
  return readConnection(
      handle, 0U, [](const CONNECTION& connection) { return connection.maxPacketSize.load(); });
}

int32_t NCSetConnectionMaxPacketSize(ConnHandle handle, uint32_t size) {
  return withConnection(handle, [&](CONNECTION& connection) {
    connection.maxPacketSize = size;
    return 0;
  });
}

int32_t NCGetConnectionInfo(ConnHandle handle, int32_t* serverNumber, uint32_t* slot,
                            uint32_t* flags, uint32_t* usableSize) {
  return withConnection(handle, [&](CONNECTION& connection) {
    setIfWanted(serverNumber, connection.serverNumber);
    setIfWanted(slot, handleSlot(handle));
    setIfWanted(flags, connection.flags);
    // A failed measurement returns here, with the outputs above already set and lastAccess
    // unchanged.
    if (usableSize != nullptr) VTX_TRY(measureUsableSize(connection, *usableSize));
    VTX_TRY(checkUsable(connection));
    // A successful query counts as use, which puts the connection further back when takeIdle looks
    // for the one idle longest.
    connection.lastAccess = TMSecondsUp();
    return 0;
  });
}

int32_t NCGetConnectionTransport(ConnHandle handle, TransportType* type, uint32_t size,
                                 uint32_t* length, void* address) {
  return withConnection(handle, [&](const CONNECTION& connection) {
    const ByteView bytes = connection.address().bytes;
    setIfWanted(type, connection.type);
    setIfWanted(length, size32(bytes));
    // The address is copied whole or not at all. The length is set either way, so a caller can ask
    // with size 0 and then come back with enough room.
    const bool fits = bytes.size() <= size;
    if (fits && address != nullptr) copyBytes(address, bytes);
    // This goes before the buffer error, so an unusable connection is reported as such even if the
    // address does not fit.
    VTX_TRY(checkUsable(connection));
    return fits ? 0 : DSMakeError(ERR_INSUFFICIENT_BUFFER);
  });
}

int32_t NCConnHandleToReference(ConnHandle handle) {
  // The lookup serves only to catch a stale handle; the number itself is taken from the handle. It
  // is the table index, not the slot, which tells the holders of one connection apart.
  return readConnection(handle, -1, [&](const CONNECTION&) { return handleIndex(handle); });
}

int32_t NCGetConnectionParm(ConnHandle handle, uint32_t index, int32_t* value) {
  // The index is checked first, so a bad one gives this error even with a stale handle.
  if (index >= PARM_COUNT) return DSMakeError(ERR_INVALID_REQUEST);
  return withConnection(handle, [&](const CONNECTION& connection) {
    VTX_TRY(checkUsable(connection));
    *value = connection.parameters[index];
    return 0;
  });
}

int32_t NCSetConnectionParm(ConnHandle handle, uint32_t index, int32_t value) {
  if (index >= PARM_COUNT) return DSMakeError(ERR_INVALID_REQUEST);
  return withConnection(handle, [&](CONNECTION& connection) {
    VTX_TRY(checkUsable(connection));
    // The new value goes through a scratch array, so a refused one leaves the connection
    // untouched. Only the entry at `index` is copied back, as the others in the array are still
    // zero.
    TransportParameters corrected{};
    VTX_TRY(setConnectionParameter(corrected, connection.type, index, value));
    connection.parameters[index] = corrected[index];
    // The receive timeout follows the ceiling, so both must change together.
    if (index == PARM_TIMEOUT_CEILING) connection.receiveTimeoutMs = corrected[index];
    return 0;
  });
}

int32_t NCGetConnectionIdentity(ConnHandle handle, int32_t* identity) {
  return withConnection(handle, [&](const CONNECTION& connection) {
    *identity = connection.identity;
    return checkUsable(connection);
  });
}

int32_t NCSetConnectionIdentity(ConnHandle handle, IdentityHandle identity) {
  int32_t index = kNoIdentity;
  VTX_TRY(NCGetIdentityReference(identity, &index));
  VTX_TRY(withConnection(handle, [&](CONNECTION& connection) {
    // A bound connection is refused even if it is given the same identity again. The test and the
    // assignment share one hold of the table lock, so two threads cannot both bind.
    if (connection.identity != kNoIdentity) return DSMakeError(ERR_INVALID_CONN_HANDLE);
    connection.identity = index;
    return 0;
  }));
  // The use is counted only once the binding stands; a refused call must not leave an extra use
  // behind.
  NCIncIdentityConnUseCount(index);
  return 0;
}

int32_t NCSetConnectionAuthentic(ConnHandle handle) {
  return withConnection(handle, [](CONNECTION& connection) {
    const bool bound = connection.identity != kNoIdentity;
    // Without an identity no bit is added. On an unusable connection the flag is still set if one
    // is bound, and the transport error wins over ERR_INVALID_IDENTITY.
    connection.flags |= bitsIf(bound, CONN_AUTHENTICATED);
    VTX_TRY(checkUsable(connection));
    return bound ? 0 : DSMakeError(ERR_INVALID_IDENTITY);
  });
}

int32_t NCGenerateSessionKey(void* key) { return ATGetRandom(kSessionKeySize, key); }

int32_t NCSetSessionKey(ConnHandle handle, const void* key) {
  return withLockedConnection(handle, [&](CONNECTION& connection) {
    // ConnSignRequest and ConnAuthenticateResponse use the chain under the same lock, so the key
    // cannot change between a request and its reply.
    connection.signing.restart(key);
    return checkUsable(connection);
  });
}

int32_t NCSetSecurityInfo(ConnHandle handle, uint32_t kind, const void* data) {
  if (!tlsAvailable()) return DSMakeError(ERR_INVALID_REQUEST);
  return withConnection(handle, [&](CONNECTION& connection) {
    return connection.pendingVerifications.add(kind, data);
  });
}

int32_t NCSetGssCtx(ConnHandle handle, gss_ctx_id_struct* context) {
  return withLockedConnection(handle, [&](CONNECTION& connection) {
    // Both locks are needed: the connection's lock keeps out a running request, and the table lock
    // keeps out NCGetGssCtx, changeFlags and measureUsableSize, which read the pointer under that
    // lock alone.
    const Lock lock{NCConnSem};
    // Handing over the context that is already set must not delete it.
    if (connection.gssContext != context) deleteGssContext(connection.gssContext);
    connection.gssContext = context;
    return 0;
  });
}

gss_ctx_id_struct* NCGetGssCtx(ConnHandle handle) {
  return readConnection<gss_ctx_id_struct*>(
      handle, nullptr, [](const CONNECTION& connection) { return connection.gssContext; });
}
