// Getting a context the connection that a login or an authentication needs.
#pragma once

#include "comm/connection/table.h"
#include "dclient/core/context/context.h"
#include "vtx/login.h"

VTX_API decltype(DDCConnectForIdentity) DCConnectForIdentity;

// Sets CTX_PRIVATE_CONNECTION, and sees to it that a context which is connected has its connection
// to itself. `*savedFlags` gets the general flags as they were.
VTX_API int32_t DCSetConnectionForLogin(ContextHandle context, uint32_t* savedFlags);

namespace vtx {

// Runs `authenticate` unless the connection is authenticated already, and keeps every other thread
// off the connection meanwhile. A second exchange would replace the session key under the first,
// and any request between the server's last reply and the arrival of that key would lack its
// signature.
template <class Action>
int32_t authenticateOnce(ConnHandle handle, Action authenticate) {
  return withLockedConnection(handle, [&](const CONNECTION& connection) {
    return connection.has(CONN_AUTHENTICATED) ? checkUsable(connection) : authenticate();
  });
}

}  // namespace vtx
