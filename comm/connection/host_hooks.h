// What a server that hosts the library wants to hear about its local connections. Each hook gets
// the number by which that server knows the connection. Null removes a hook.
#pragma once

#include <atomic>

#include "vtx/api.h"

using LocalConnectionHook = void (*)(int32_t serverNumber);
using DisconnectHook = void (*)(int32_t serverNumber, int32_t fromClient);

// Called when a local-only connection with CONN_HOST_DISCONNECTS ends unbroken.
VTX_API void NCSetDisconnectInternalConn(DisconnectHook hook);

// Called, under the table lock, when NCConnect hands out a connection with CONN_HOST_TCB.
VTX_API void NCSetLocalSetConnectionTCB(LocalConnectionHook hook);

// Only kept; the library has no use for it.
VTX_API void NCSetLocalGetConnectionTCB(LocalConnectionHook hook);

// Called when the server has created a local connection.
VTX_API void NCSetMarkVhubConnectionLocal(LocalConnectionHook hook);

namespace vtx {

struct ConnectionHooks {
  std::atomic<DisconnectHook> disconnect;
  std::atomic<LocalConnectionHook> setTcb;
  std::atomic<LocalConnectionHook> getTcb;
  std::atomic<LocalConnectionHook> markLocal;
};

extern ConnectionHooks connectionHooks;

}  // namespace vtx
