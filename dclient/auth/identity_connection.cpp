#include "dclient/auth/identity_connection.h"

#include "comm/connection/pool.h"
#include "comm/connection/properties.h"
#include "dclient/core/context/connection.h"
#include "dclient/core/context/properties.h"
#include "dclient/core/context/scoped.h"
#include "dclient/core/server/connect.h"
#include "dsutil/output.h"

namespace vtx {
namespace {

// A connection that has only lost its identity still leads to a server that is worth asking.
int32_t unlessWithdrawn(ConnHandle connection, int32_t error) {
  const uint32_t state = NCConnectionFlags(connection) & (CONN_IDENTITY_WITHDRAWN | CONN_BROKEN);
  return state == CONN_IDENTITY_WITHDRAWN ? 0 : error;
}

// To the same server, and the same entry there.
int32_t reconnect(ContextHandle handle, const DContext& context, uint32_t flags) {
  PeerAddress peer;
  VTX_TRY(unlessWithdrawn(context.connection, peer.readFrom(context.connection)));
  const ScopedEntry entry{handle};
  return connectTo(handle, flags, peer.view());
}

int32_t checkLocalAgent(ContextHandle handle) {
  int32_t connection = kNoConnectionNumber;
  int32_t task = kNoConnectionNumber;
  VTX_TRY(DCGetContextRemoteInfo(handle, &connection, &task));
  const bool known = connection != kNoConnectionNumber && task != kNoConnectionNumber;
  return known ? 0 : DSMakeError(ERR_INVALID_CONTEXT);
}

int32_t moveToIdentity(ContextHandle handle, DContext& context) {
  int32_t bound = kNoIdentity;
  VTX_TRY(unlessWithdrawn(context.connection, NCGetConnectionIdentity(context.connection, &bound)));
  int32_t wanted = kNoIdentity;
  VTX_TRY(NCGetIdentityReference(context.identity, &wanted));

  const uint32_t flags = NCConnectionFlags(context.connection);
  if (hasAny(flags, CONN_HOST_TCB) == context.hasSecurity(CTXS_HOST_TCB) &&
      DCCheckConnSecurity(handle) == 0) {
    if (bound == wanted) return 0;
    // The pool would give the context its own connection back.
    if (bound == kNoIdentity && hasAny(flags, CONN_PRIVATE)) return bindConnection(context);
  }
  return reconnect(handle, context, CTX_CONNECT_FOR_IDENTITY);
}

// Waits for an authentication in progress, which may yet be taken back.
bool isAuthenticated(ConnHandle connection) {
  return hasAny(NCConnectionFlags(connection), CONN_AUTHENTICATED) &&
         authenticateOnce(connection, [] { return ERR_CONN_NOT_AUTHENTICATED; }) == 0;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

int32_t DCConnectForIdentity(ContextHandle handle, uint32_t* authenticated) {
  setIfWanted(authenticated, 0);
  return withContext(handle, [&](DContext& context) {
    const bool local = context.has(CTX_LOCAL_ONLY);
    VTX_TRY(local ? checkLocalAgent(handle) : moveToIdentity(handle, context));
    setIfWanted(authenticated, local || isAuthenticated(context.connection));
    return 0;
  });
}

int32_t DCSetConnectionForLogin(ContextHandle handle, uint32_t* savedFlags) {
  return withContext(handle, [&](const DContext& context) {
    const uint32_t flags = context.flags[CTX_SET_GENERAL];
    setIfWanted(savedFlags, flags);
    VTX_TRY(DCSetContextFlags(handle, CTX_PRIVATE_CONNECTION, 0));
    if (context.connection == VTX_NO_HANDLE) return 0;
    if (!hasAny(NCConnectionFlags(context.connection), CONN_IDENTITY_WITHDRAWN) &&
        NCSetConnectionForLogin(context.module, context.connection) == 0) {
      return 0;
    }

    const int32_t error = reconnect(handle, context, 0);
    if (error != 0) DCSetContextFlags(handle, 0, ~flags & CTX_PRIVATE_CONNECTION);
    return error;
  });
}
